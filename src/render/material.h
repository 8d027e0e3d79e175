// How a surface is lit and textured: colours, shininess, a texture, a GLSL shader and a blend
// mode. The colours are read from the material's object when another material was bound last;
// the texture, shader and blend mode are kept by the material's handlers as they change.
#pragma once

#include "objectdb/object.h"
#include "src/world/colour.h"
#include "src/world/resource.h"

namespace qen {

class Texture;

class Material : public Resource, public tulve::Triggerable {
public:
    explicit Material(const tulve::OID& object);

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;

    static tulve::OID location();
    // Makes QEN.materials and its default material when missing; names the blend modes.
    static void initialise();
    static void finalise() {}

    void ambient(const Colour& c) const;
    void diffuse(const Colour& c) const;
    void specular(const Colour& c) const;
    void texture(Texture* t) const;
    // None when the texture attribute is Null.
    Texture* texture() const;

    // Material colours are sent only when another material was bound last (or none yet this
    // frame: the frame starts with s_current cleared); the current colour
    // (when unlit), texture, shader and blend function on every bind.
    void bind();
    void unbind() const;
    // Whether its blending mixes it with what is behind: normal, add or multiply.
    bool blends() const;

    // The material bound last; never cleared.
    static Material* s_current;
    // The diffuse colour s_current sent.
    static Colour s_diffuse;
    static tulve::OID BLEND_NORMAL, BLEND_ADD, BLEND_MULTIPLY, BLEND_NONE;

private:
    void sendColours() const;
    void bindTexturing() const;
    void blend() const;

    // As the handlers last saw them: the shader, texture and blending attributes.
    tulve::OID m_shader;
    tulve::OID m_texture;
    tulve::OID m_blending;
};

} // namespace qen
