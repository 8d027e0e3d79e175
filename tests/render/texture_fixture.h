// Textures on a real GL context: a fresh database with the resource registry, a texture
// system started as the game starts it, files written into a directory of the test's own,
// and what GL received read back.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "objectdb/tulve.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/render/texture.h"
#include "src/window/extensions.h"
#include "src/world/resource.h"
#include "support/database_fixture.h"
#include "support/gl_context.h"
#include "support/scratch_folder.h"

namespace rendertest {

using Bytes = std::vector<unsigned char>;

// A pixel as GL hands it back in RGBA.
struct RGBA {
    unsigned char r, g, b, a;
    bool operator==(const RGBA&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const RGBA& p) {
    return out << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}

class TextureTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        m_gl = std::make_unique<testsupport::GLContext>(64, 64);
        ASSERT_TRUE(m_gl->ok()) << "no GL context: " << m_gl->error();
        m_scratch.emplace("render_test");
        qen::createIndices();
        qen::Resource::initialise();
        startTextures(true);
        m_memoryAtStart = qen::Texture::s_curmem;
        log();
    }

    void TearDown() override {
        qen::Resource::finalise();
        m_scratch.reset();
        qen::cout.str("");
        m_gl.reset();
        DatabaseTest::TearDown();
    }

    // Starts the texture system as the game does, with or without the multitexture extension.
    static void startTextures(bool multitexture) {
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        qen::Extensions::s_multitex = multitexture && std::strstr(extensions, "GL_ARB_multitexture");
        qen::Extensions::s_texcompress = std::strstr(extensions, "GL_ARB_texture_compression");
        qen::Extensions::s_anisotropic = std::strstr(extensions, "GL_EXT_texture_filter_anisotropic");
        qen::Texture::initialise();
        glActiveTexture(GL_TEXTURE0);
    }

    static void write(const std::string& name, const Bytes& bytes) {
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // What the engine logged since the last call.
    static std::string log() {
        const std::string text = qen::cout.str();
        qen::cout.str("");
        return text;
    }

    // The texture of QEN.textures.<name>, its object made by script attributes such as
    // "(filename, \"a.tga\"), (clamp, true)". Pixel tests ask for no compression.
    qen::Texture* texture(const char* name, const std::string& attributes) {
        run(("qen(textures)(" + std::string(name) + ") = {" + attributes + "};").c_str());
        return qen::Resource::get<qen::Texture>(tulve::OID(name));
    }
    qen::Texture* fileTexture(const std::string& file) {
        return texture("t", "(filename, \"" + file + "\"), (compress, false)");
    }

    // Level 0 of a GL texture as RGBA, bottom row first.
    static std::vector<RGBA> pixels(GLuint id) {
        GLint width = 0, height = 0;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        std::vector<RGBA> out(static_cast<size_t>(width) * height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    static GLint level(GLuint id, int lod, GLenum what) {
        GLint value = -1;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, lod, what, &value);
        return value;
    }
    static GLint parameter(GLuint id, GLenum what) {
        GLint value = -1;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexParameteriv(GL_TEXTURE_2D, what, &value);
        return value;
    }
    static GLint integer(GLenum what) {
        GLint value = -1;
        glGetIntegerv(what, &value);
        return value;
    }

    // Loads the texture by binding it, and returns what GL received; the texture is left unbound.
    static std::vector<RGBA> uploaded(qen::Texture* t) {
        t->bind(0);
        t->unbind();
        return t->loaded() && t->id() ? pixels(t->id()) : std::vector<RGBA>();
    }

    int64_t m_memoryAtStart = 0;

private:
    std::unique_ptr<testsupport::GLContext> m_gl;
    std::optional<testsupport::ScratchFolder> m_scratch;
};

} // namespace rendertest
