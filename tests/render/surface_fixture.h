// Materials and shaders on a real GL context: the texture fixture plus the lighting settings,
// the material and shader systems started as the game starts them, and GLSL files to build.
#pragma once

// The tests read program state back through the GL 2.0 calls themselves.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>
#include <string>

#include "src/render/material.h"
#include "src/render/shader.h"
#include "src/world/lighting.h"
#include "texture_fixture.h"

namespace rendertest {

// A vertex program with a tangent and a weight attribute, and a fragment program with two
// samplers and two other uniforms, all in use so that the GL keeps them.
inline const char* const VERTEX_SOURCE =
    "attribute vec3 tangent;\n"
    "attribute float weight;\n"
    "varying vec4 v;\n"
    "void main() { v = vec4(tangent, weight); gl_Position = ftransform(); }\n";
inline const char* const FRAGMENT_SOURCE =
    "uniform sampler2D colourmap;\n"
    "uniform sampler2D bumpmap;\n"
    "uniform vec4 tint;\n"
    "uniform float scale;\n"
    "varying vec4 v;\n"
    "void main() { gl_FragColor = texture2D(colourmap, vec2(0.5)) * texture2D(bumpmap, vec2(0.5)) * tint * scale + v; }\n";

class SurfaceTest : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        qen::Extensions::s_shaders = std::strstr(extensions, "GL_ARB_vertex_shader") != nullptr;
        qen::Lighting::initialise();
        qen::Material::initialise();
        qen::Shader::initialise();
        // Left from an earlier test's registry, which is gone.
        qen::Material::s_current = nullptr;
        qen::Shader::s_current = nullptr;
        glUseProgram(0);
        writeText("plain.vert", VERTEX_SOURCE);
        writeText("plain.frag", FRAGMENT_SOURCE);
        log();
    }
    void TearDown() override {
        glUseProgram(0);
        qen::Lighting::finalise();
        TextureTest::TearDown();
    }

    static void writeText(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

    // A solid-colour texture under QEN.textures.
    qen::Texture* solid(const char* name) {
        return texture(name, "(width, 2), (height, 2), (compress, false), (defaultcolour, {(r, 1.0), (a, 1.0)})");
    }
    // The shader of QEN.shaders.<name> made from these files, with the given textures entries.
    qen::Shader* shader(const char* name, const char* vert = "plain.vert", const char* frag = "plain.frag",
                        const std::string& textures = "") {
        run(("qen(shaders)(" + std::string(name) + ") = {(vert, \"" + vert + "\"), (frag, \"" + frag +
             "\"), (textures, {" + textures + "})};")
                .c_str());
        return qen::Resource::get<qen::Shader>(tulve::OID(name));
    }

    static std::array<float, 4> materialColour(GLenum what) {
        std::array<float, 4> v{-1, -1, -1, -1};
        glGetMaterialfv(GL_FRONT, what, v.data());
        return v;
    }
    static std::array<float, 4> floats(GLenum what) {
        std::array<float, 4> v{};
        glGetFloatv(what, v.data());
        return v;
    }
    // The texture bound on a unit, and whether texturing is on there.
    static GLint boundOn(int unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        const GLint bound = integer(GL_TEXTURE_BINDING_2D);
        glActiveTexture(GL_TEXTURE0 + qen::Texture::s_bind);
        return bound;
    }
    static bool texturingOn(int unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        const bool on = glIsEnabled(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0 + qen::Texture::s_bind);
        return on;
    }
};

} // namespace rendertest
