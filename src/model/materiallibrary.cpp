/*
 * Reads a Wavefront material library into Material resources under the model's materials object.
 * read walks the text line by line and hands each line to readLine. A newmtl line first has finish
 * write out the material being built, then has start find or create the next one by name. The
 * other keys only fill the pending block, so nothing reaches a material until finish runs, at the
 * next newmtl or at the end of the text.
 */
#include "materiallibrary.h"

#include <algorithm>

#include "modelfiles.h"
#include "objectdb/tulve.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/render/material.h"
#include "src/world/registry.h"
#include "textcursor.h"

using tulve::Null;
using tulve::OID;

namespace qen {

namespace {

// The GL's sharpest highlight.
const float MAX_SHININESS = 128;

// Up to three numbers; those missing keep the value given.
Colour colour(std::string_view text, Colour c) {
    TextCursor in(text);
    // A missing or unreadable part stops the reading and leaves c's later values as they were: "Kd
    // 0.5" sets red only.
    float* parts[] = {&c.r, &c.g, &c.b};
    for (float* part : parts) {
        in.skipBlanks();
        if (!in.number(*part)) break;
    }
    return c;
}

float number(std::string_view text, float fallback) {
    TextCursor in(text);
    in.skipBlanks();
    float value = fallback;
    return in.number(value) ? value : fallback;
}

// An option's value is on, off or a token that is wholly a number, so "1x" is not one.
bool optionValue(std::string_view token) {
    if (token == "on" || token == "off") return true;
    TextCursor in(token);
    float value;
    return in.number(value) && in.end();
}

// The file name of a map line: the options before it (-s 1 1 1, -clamp on, ...) are passed over.
std::string mapFile(std::string_view text) {
    size_t at = 0;
    bool option = false;
    for (;;) {
        at = text.find_first_not_of(" \t", at);
        // The line holds only options and their values, so there is no file name.
        if (at == std::string_view::npos) return "";
        const size_t end = std::min(text.find_first_of(" \t", at), text.size());
        const std::string_view token = text.substr(at, end - at);
        // For "-s 1 1 1 tex.png", "-s" opens the options, the 1s are passed over as values and
        // "tex.png" ends the loop; the rest of the line is kept, blanks and all.
        if (token[0] == '-' && !optionValue(token)) option = true;
        else if (!option || !optionValue(token)) break;
        at = end;
    }
    return std::string(text.substr(at));
}

} // namespace

MaterialLibrary::MaterialLibrary(const OID& model, std::string path) : m_model(model), m_path(std::move(path)) {
    const size_t slash = m_path.find_last_of('/');
    // Keeps the trailing slash, so "models/a.mtl" gives "models/".
    m_dir = slash == std::string::npos ? "" : m_path.substr(0, slash + 1);
}

void MaterialLibrary::read(std::string_view text) {
    TextCursor in(text);
    while (!in.end()) {
        readLine(in);
        in.nextLine();
    }
    finish();
}

void MaterialLibrary::readLine(TextCursor& in) {
    const int line = in.line();
    const std::string_view text = in.restOfLine();
    const std::string_view key = text.substr(0, text.find_first_of(" \t"));
    const size_t first = text.find_first_not_of(" \t", key.size());
    // Empty when the key has nothing after it.
    const std::string_view v = first == std::string_view::npos ? std::string_view() : text.substr(first);
    if (key == "newmtl") {
        finish();
        start(v, line);
    } else if (!m_block.material) {
        return;
    } else if (key == "Kd") {
        m_block.diffuse = colour(v, m_block.diffuse);
    } else if (key == "Ka") {
        m_block.ambient = colour(v, m_block.ambient);
        m_block.hasAmbient = true;
    } else if (key == "Ks") {
        m_block.specular = colour(v, m_block.specular);
    } else if (key == "Ns") {
        m_block.shininess = std::clamp(number(v, 0), 0.0f, MAX_SHININESS);
    } else if (key == "d") {
        m_block.opacity = std::clamp(number(v, 1), 0.0f, 1.0f);
    } else if (key == "Tr") {
        // Tr counts transparency, so it is flipped; whichever of d and Tr comes last wins.
        m_block.opacity = 1 - std::clamp(number(v, 0), 0.0f, 1.0f);
    } else if (key == "map_Kd") {
        m_block.texture = mapFile(v);
    }
}

void MaterialLibrary::start(std::string_view name, int line) {
    const OID key = name.empty() ? Null : OID(std::string(name).c_str());
    if (key == Null) {
        cout << WARN << "The material library '" << m_path << "' names a material on line " << line
             << " with no usable name; it is left out\n";
        return;
    }
    const OID materials = DB::child(m_model, ix::materials);
    const OID known = materials.Get(key);
    // A name met again reuses its material, so the later block overwrites its fields.
    m_block.material = known != Null ? Resource::convert<Material>(known) : Resource::create<Material>(materials, key);
}

void MaterialLibrary::finish() {
    Block block = std::move(m_block);
    // Reset before the checks, so a block without a material still leaves m_block empty.
    m_block = Block();
    if (!block.material) return;
    Material& m = *block.material;
    block.diffuse.a = block.opacity;
    m.diffuse(block.diffuse);
    // Without Ka, ambient copies the diffuse colour, opacity included.
    m.ambient(block.hasAmbient ? block.ambient : block.diffuse);
    m.specular(block.specular);
    m.getID().Set(ix::shininess, OID(block.shininess));
    // A see-through material blends over what is behind it.
    if (block.opacity < 1) m.getID().Set(ix::blending, Material::BLEND_NORMAL);
    // The texture name is resolved with the library's own directory.
    if (!block.texture.empty()) attachTexture(&m, m_dir, block.texture, m_path);
}

} // namespace qen
