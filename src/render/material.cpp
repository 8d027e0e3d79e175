/*
 * Keeps a material's shader, texture and blend mode in step with its database object, and sends
 * its colours, texture, shader and blend function to fixed-function GL when it is bound. The
 * constructor installs one definition per followed attribute under the integer keys of Follower;
 * OnTrigger receives their new values into m_shader, m_texture and m_blending. Colours are read
 * from the object itself, and only when a different material was bound last. initialise must run
 * before any bind, since blend() and blends() compare m_blending with the BLEND_ values that only
 * initialise assigns.
 */
#include "material.h"

#include <GL/gl.h>

#include "objectdb/definition.h"
#include "shader.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/render/texture.h"
#include "src/world/colours.h"
#include "src/world/lighting.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

Material* Material::s_current = nullptr;
Colour Material::s_diffuse;
OID Material::BLEND_NORMAL;
OID Material::BLEND_ADD;
OID Material::BLEND_MULTIPLY;
OID Material::BLEND_NONE;

namespace {

// Keys of the handler's object, each following one attribute.
enum Follower { SHADER = 0, TEXTURE = 1, BLENDING = 2 };

// None for Null.
Texture* textureOf(const OID& object) {
    // The Null check comes first, so an empty texture attribute gives null without a resource
    // lookup.
    return object == tulve::Null ? nullptr : Resource::convert<Texture>(object);
}

// Only front faces get the value; back-face material parameters are left as they were.
void sendMaterial(GLenum parameter, const Colour& c) {
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT, parameter, rgba);
}

} // namespace

Material::Material(const OID& object) : Resource(object) {
    // Installing a definition evaluates it: the handlers know the attributes from the start.
    m_oid.Define(OID(SHADER), new tulve::Definition(object(ix::shader)));
    m_oid.Define(OID(TEXTURE), new tulve::Definition(object(ix::texture)));
    m_oid.Define(OID(BLENDING), new tulve::Definition(object(ix::blending)));
}

// Only integer keys are handled, the three values of Follower; the old value is not needed because
// each field simply takes the new one.
void Material::OnTrigger(const OID&, const OID& key, const OID&, const OID& newValue) {
    if (!key.isInt()) return;
    const int k = key.toInt();
    if (k == SHADER) m_shader = newValue;
    if (k == TEXTURE) m_texture = newValue;
    if (k == BLENDING) m_blending = newValue;
}

OID Material::location() { return ix::materials; }

// The default material is made only when QEN.materials.default is Null, so an existing default
// keeps whatever colours it already has. A new one gets a grey ambient of 0.3, a black specular, a
// white diffuse and a shininess of 100.
void Material::initialise() {
    const OID materials = DB::child(QEN, ix::materials);
    if (materials.Get(ix::default_) == tulve::Null) {
        const Material* made = Resource::create<Material>(ix::default_);
        made->ambient(Colour(0.3f, 0.3f, 0.3f, 1));
        made->specular(Colour(0, 0, 0, 1));
        made->diffuse(Colour(1, 1, 1, 1));
        made->getID().Set(ix::shininess, OID(100.0f));
    }
    // The blend modes are compared by OID equality, so every material's blending attribute must
    // hold one of these four values to be recognised.
    BLEND_NORMAL = ix::normal;
    BLEND_ADD = ix::add;
    BLEND_NONE = ix::none;
    BLEND_MULTIPLY = ix::multiply;
}

void Material::ambient(const Colour& c) const { writeColour(getID(), ix::ambient, c); }

void Material::diffuse(const Colour& c) const { writeColour(getID(), ix::diffuse, c); }

void Material::specular(const Colour& c) const { writeColour(getID(), ix::specular, c); }

void Material::texture(Texture* t) const { getID().Set(ix::texture, t ? t->getID() : tulve::Null); }

Texture* Material::texture() const { return textureOf(getID().Get(ix::texture)); }

// s_current is set only after sendColours, so binding the same material twice in a row sends its
// colours once.
void Material::bind() {
    if (this != s_current) {
        sendColours();
        s_current = this;
    }
    // Unlit drawing takes the diffuse colour as its current colour, which text, sprites and
    // particles set too: it is sent on every bind.
    if (!Lighting::lit()) glColor4f(s_diffuse.r, s_diffuse.g, s_diffuse.b, s_diffuse.a);
    // Texturing comes before blend(); the shader chosen here may bind its own textures in place of
    // the material's.
    bindTexturing();
    blend();
}

// s_diffuse keeps the diffuse colour that was sent, so an unlit bind of the same material can set
// glColor without reading the object again.
void Material::sendColours() const {
    const OID id = getID();
    sendMaterial(GL_SPECULAR, readColour(id.Get(ix::specular)));
    s_diffuse = readColour(id.Get(ix::diffuse));
    sendMaterial(GL_DIFFUSE, s_diffuse);
    sendMaterial(GL_AMBIENT, readColour(id.Get(ix::ambient)));
    // The object's value is converted to a float; fixed-function GL accepts shininess from 0 to
    // 128, and the default of 100 lies inside that range.
    const float shininess = static_cast<float>(id.Get(ix::shininess));
    glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
}

// A working shader binds the textures it lists instead of the material's own.
void Material::bindTexturing() const {
    if (m_shader != tulve::Null) {
        Shader* shader = Resource::convert<Shader>(m_shader);
        if (shader) shader->bind();
        // The shader counts as working only when, after its bind, it is Shader::s_current;
        // otherwise the material's own texture is used.
        if (shader && Shader::s_current == shader) return;
    }
    Texture* t = textureOf(m_texture);
    if (t) t->bind(0);
    // A texture that failed to load is still bound, but unit 0 is then disabled, so the surface
    // draws untextured.
    if (!t || t->failed()) Texture::disable(0);
}

// The material sets the blend function only; whether blending is on is the drawing code's choice.
void Material::blend() const {
    const OID& mode = m_blending;
    // Multiply gives source times destination. Add gives source times alpha plus destination.
    // Normal mixes by alpha: a source of 1 with alpha 0.5 over a destination of 0 gives 0.5.
    if (mode == BLEND_MULTIPLY) {
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
    } else if (mode == BLEND_ADD) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    } else if (mode == BLEND_NORMAL) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        // BLEND_NONE and any unrecognised value land here: the source is scaled by its alpha and
        // replaces what is behind, so white at alpha 0.5 becomes 0.5 grey whatever the background.
        glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
    }
}

// Everything the else branch of blend() covers counts as not blending.
bool Material::blends() const {
    const OID& mode = m_blending;
    return mode == BLEND_NORMAL || mode == BLEND_ADD || mode == BLEND_MULTIPLY;
}

// The blend function goes back to the normal alpha mix. Colours and s_current are left alone, so
// the next bind of the same material skips sendColours.
void Material::unbind() const {
    if (Texture* t = textureOf(m_texture)) t->unbind();
    if (m_shader != tulve::Null) {
        if (Shader* shader = Resource::convert<Shader>(m_shader)) shader->unbind();
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

} // namespace qen
