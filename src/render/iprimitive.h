// A simple solid placed in a scene (section "primitives"): a box, a sphere or a cylinder,
// centred on its position, sized by width, height and depth and dressed by a material. The
// shape is generated again at every draw from what its handlers keep: the position, size,
// rotation, material and shape.
#pragma once

#include "src/core/index.h"
#include "src/world/instance.h"

namespace qen {

class Shader;

class IPrimitive : public Instance {
public:
    // A new primitive is a solid 1 x 1 x 1 box of the default material, colliding as a box.
    explicit IPrimitive(const tulve::OID& object);

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;
    // At the position, turned by the rotation; a shape name other than cube, sphere or cylinder draws nothing.
    void draw() override;
    // When its material blends.
    bool blended() const override;

    void size(float w, float h, float d) const;
    // Keeps the bounding box or radius in step with the size attribute that changed.
    void changeSize(int key);

    static tulve::OID location() { return ix::primitives; }
    static Instance* construct(const tulve::OID& object) { return convert<IPrimitive>(object); }

private:
    Vector3D extent() const;
    // sides, raised to 3 (and written back) when below.
    int sides() const;
    void drawBox(Shader* tangents) const;
    void drawSphere() const;
    void drawCylinder() const;

    // As the handlers last saw them: half the width, height and depth, the material and the shape.
    Vector3D m_half;
    tulve::OID m_material;
    tulve::OID m_shape;
};

} // namespace qen
