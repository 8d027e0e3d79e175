// A model placed in a scene (section "models"): draws the model's meshes at the instance's
// position, rotation and scale. For a skeletal model it also plays one of the model's named
// animations: every update it follows the game clock to a key frame, poses the bones and skins
// the meshes into copies of this instance's own, listed under "transformed", which it draws.
// Naming an animation plays it (unless "animated" is false), at the instance's "fps" or, when
// that is not set, at the model's.
#pragma once

#include <cstdint>
#include <memory>

#include "src/core/index.h"
#include "src/world/instance.h"
#include "src/world/matrix.h"

namespace qen {

class BoneAnimation;
class Model;

class IModel : public Instance {
public:
    explicit IModel(const tulve::OID& object);

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;
    void draw() override;
    // When the material of one of its meshes blends.
    bool blended() const override;
    // Advances the animation to the game time and poses the model there.
    void update() override;

    static tulve::OID location() { return ix::models; }
    static Instance* construct(const tulve::OID& object) { return convert<IModel>(object); }

    // Makes a model with animations play its default animation at its own rate, unless the
    // instance names its own animation or rate; also resets the bounds to a sphere.
    void setup();
    // None when the model attribute is no model.
    Model* model() const;
    // Shows m (none: nothing changes) and sets it up.
    void model(Model* m);
    Vector3D scale() const;
    void scale(const Vector3D& s) const;
    void animation(const tulve::OID& name) const;
    tulve::OID animation() const;

    void changeAnim();
    void changefps();
    void changeSize();

    // Jumps to f frames after the animation's start and plays on from there.
    void frame(float f);
    // Poses the model at the absolute frame f.
    void calcFrame(float f);
    // The frames played so far.
    float frame() const;
    float currentFrame() const { return m_frame; }

    void calcBones();
    // depth counts the bones above; a hierarchy deeper than the joints (a cycle) stops there.
    void calcBone(const tulve::OID& name, const Matrix& parent, int depth = 0);
    // The current animation set's track of the named bone; none when it has no track.
    BoneAnimation* getBoneAnim(const tulve::OID& name) const;
    void transformMesh(int i);
    void drawModel(const tulve::OID& meshes);

    // The skinning matrix of a joint; null before the matrices are made or beyond the joints.
    const Matrix* boneMatrix(int index) const;

private:
    bool animated() const;
    // For a loop: moves the start time on by whole rounds until now lies within one.
    void wrap(float now);
    // Makes the skinning matrices and the transformed object; true when they exist.
    bool prepareSkinning();
    // Poses the bones at m_frame and skins every mesh.
    void pose();

    bool m_flipped = false;
    float m_frame = -1;
    tulve::OID m_animset;
    tulve::OID m_next;
    tulve::OID m_anims;
    float m_start = 0;
    float m_end = 0;
    float m_length = 0;
    bool m_loop = false;
    float m_startTime = 0;
    float m_fps = 0;
    // One skinning matrix per joint and one spare, identity until posed.
    std::unique_ptr<Matrix[]> m_bones;
    int m_boneCount = 0;
};

} // namespace qen
