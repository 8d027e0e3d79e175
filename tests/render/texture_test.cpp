// Textures on GL: loading on first bind, solid colours, wrap, mipmaps, compression, keep,
// the size test, memory accounting, the binding rules, setPixels and destruction.
#include <string>

#include "texture_fixture.h"

using qen::Resource;
using qen::Texture;
using rendertest::Bytes;
using rendertest::RGBA;
using tulve::Null;
using tulve::OID;
using tulve::QEN;

namespace {

// A 2 x 2 raw 24-bit TGA of one colour, given as B,G,R.
Bytes tga(unsigned char b, unsigned char g, unsigned char r) {
    // The 18 bytes before the pixels are copied into every file unchanged; only the pixel bytes
    // that follow vary with the arguments.
    Bytes file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    // Each of the four pixels is written as b, g, r in that order, so every file has 12 pixel
    // bytes after the header; tga(0, 0, 255) therefore reads back as red.
    for (int i = 0; i < 4; ++i) file.insert(file.end(), {b, g, r});
    return file;
}

// Shadows the fixture's class of the same name inside this anonymous namespace, so each TEST_F
// below gets these extra helpers as well.
class TextureTest : public rendertest::TextureTest {
protected:
    // The script object QEN.textures.<name>, read back to see what a texture wrote into it, such
    // as the width and height it sets on loading.
    static OID object(const char* name) { return QEN.Get(qen::ix::textures).Get(OID(name)); }
    // A solid texture of the given size with these further attributes.
    Texture* solid(const char* name, int width, int height, const std::string& more = "(compress, false)") {
        // For example, solid("a", 2, 2) runs "qen(textures)(a) = {(width, 2), (height, 2),
        // (compress, false)};". The default keeps compression off so that read-back pixels are
        // exact.
        return texture(name, "(width, " + std::to_string(width) + "), (height, " + std::to_string(height) + "), " + more);
    }
    // Reports a unit's 2D binding: the id when texturing is on there, minus the id when it is off,
    // and 0 when nothing is bound.
    static GLint boundOn(int unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        const GLint id = integer(GL_TEXTURE_BINDING_2D);
        const GLint enabled = glIsEnabled(GL_TEXTURE_2D);
        // Goes back to the unit the engine records as active, so the probe does not change which
        // unit later bind calls work on.
        glActiveTexture(GL_TEXTURE0 + Texture::s_bind);
        return enabled ? id : -id; // negative: bound but texturing off
    }
};

TEST_F(TextureTest, InitialiseMakesTheTexturesPlace) {
    EXPECT_NE(QEN.Get(qen::ix::textures), Null);
    EXPECT_EQ(Texture::FILENAME, OID("filename"));
    // Later tests bind on units 1 and 2, so they need more than one unit.
    EXPECT_GE(Texture::s_maxtex, 2) << "llvmpipe has several units";
}

TEST_F(TextureTest, LoadsOnFirstBind) {
    write("a.tga", tga(0, 0, 255));
    Texture* t = fileTexture("a.tga");
    // Before the first bind nothing is loaded: there is no GL name, no width in the object and no
    // log line.
    EXPECT_FALSE(t->loaded());
    EXPECT_EQ(t->id(), 0u);
    EXPECT_EQ(object("t").Get(qen::ix::width), Null);
    EXPECT_EQ(log(), "");

    t->bind(0);
    ASSERT_TRUE(t->loaded());
    EXPECT_NE(t->id(), 0u);
    EXPECT_EQ(boundOn(0), static_cast<GLint>(t->id()));
    EXPECT_EQ(Texture::s_curtex, t);
    EXPECT_EQ(object("t").Get(qen::ix::width), OID(2));
    EXPECT_EQ(object("t").Get(qen::ix::height), OID(2));
    EXPECT_EQ(t->data(), nullptr) << "the pixels are released after upload";
    // rfind with position 0 only matches at the start, so this checks that the log begins with the
    // loading line.
    EXPECT_EQ(log().rfind("Loading texture 'a.tga'\n", 0), 0u);
    EXPECT_EQ(pixels(t->id()), std::vector<RGBA>(4, RGBA{255, 0, 0, 255}));
}

TEST_F(TextureTest, SizeWithoutFileMakesASolidColour) {
    // The half colour checks truncation: g is 0.5 * 255 = 127.5, kept as 127, and a is 0.999 * 255
    // = 254.745, kept as 254.
    run("qen(red) = {(r, 1), (g, 0), (b, 0), (a, 1)}; qen(half) = {(g, 0.5), (a, 0.999)};");
    write("file.tga", tga(255, 0, 0));
    const struct {
        const char* name;
        std::string attributes;
        RGBA pixel;
        GLint format;
    } cases[] = {
        {"red", "(width, 3), (height, 2), (defaultcolour, qen(red))", {255, 0, 0, 255}, GL_RGBA},
        {"black", "(width, 3), (height, 2)", {0, 0, 0, 0}, GL_RGBA},
        {"truncated", "(width, 3), (height, 2), (defaultcolour, qen(half))", {0, 127, 0, 254}, GL_RGBA},
        // Only a width: the file is read instead.
        {"file", "(width, 3), (filename, \"file.tga\")", {0, 0, 255, 255}, GL_RGB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture* t = texture(c.name, c.attributes + ", (compress, false)");
        const std::vector<RGBA> got = uploaded(t);
        ASSERT_TRUE(t->loaded()) << log();
        EXPECT_EQ(level(t->id(), 0, GL_TEXTURE_INTERNAL_FORMAT), c.format);
        // The expected length follows got, so a wrong pixel count is reported by the next check
        // and not as a content mismatch.
        EXPECT_EQ(got, std::vector<RGBA>(got.size() == 4 ? 4 : 6, c.pixel));
        // The file case is the 2 x 2 image in GL_RGB, whatever width the script gave; the solid
        // cases are 3 x 2 in GL_RGBA.
        EXPECT_EQ(got.size(), c.format == GL_RGB ? 4u : 6u);
    }
}

// Only the last extension of the file's own name counts: not an earlier one, not a folder's.
TEST_F(TextureTest, ReaderIsChosenByTheFilesLastExtension) {
    // A folder whose name ends in .png checks that a folder's extension does not choose the
    // reader.
    std::filesystem::create_directory("maps.png");
    const struct {
        const char* file;
        bool read;
    } cases[] = {{"stone.png.tga", true}, {"maps.png/stone.TGA", true}, {"stone.tga.png", false}, {"maps.png/stone", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file, tga(0, 255, 0));
        // A texture on a fresh object outside the textures section; loadFromFile returns an empty
        // string when it reads the file and a reason when it does not.
        EXPECT_EQ(Texture(OID::Create()).loadFromFile(c.file).empty(), c.read) << log();
    }
    EXPECT_EQ(uploaded(fileTexture("maps.png/stone.TGA")), std::vector<RGBA>(4, RGBA{0, 255, 0, 255}));
}

TEST_F(TextureTest, UnknownOrMissingNameFailsTheUploadAndNeverBinds) {
    write("picture.gif", tga(0, 255, 0));
    const struct {
        const char* name;
        std::string attributes, file, why;
    } cases[] = {
        {"gif", "(filename, \"picture.gif\")", "picture.gif",
         "its format is not one of the picture formats (.tga, .bmp, .png, .jpg)"},
        {"missing", "(filename, \"missing.tga\")", "missing.tga", "there is no such file"},
        {"folder", "(filename, \".\")", ".", "it is a folder"},
        {"nameless", "(clamp, true)", "", "it names no file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture* t = texture(c.name, c.attributes);
        // Clears the log so that only the lines from this bind are compared.
        log();
        t->bind(0);
        EXPECT_TRUE(t->failed());
        EXPECT_EQ(log(), "Loading texture '" + c.file + "'\n" + qen::ERR + "Failed to load texture '" + c.file +
                             "': " + c.why + "\n");
        EXPECT_EQ(Texture::s_curtex, nullptr);
        // A second bind of a failed texture logs nothing and leaves unit 0 with no texture.
        t->bind(0);
        EXPECT_EQ(log(), "") << "a failed texture is skipped silently";
        EXPECT_EQ(boundOn(0), 0);
    }
}

// The "one" case gives 1, not true, and gets neither clamping nor mipmaps.
TEST_F(TextureTest, ClampAndMipmapOnlyWhenExactlyTrue) {
    const struct {
        const char* name;
        std::string attributes;
        GLint wrap;
        bool mipmaps;
    } cases[] = {
        {"plain", "", GL_REPEAT, false},
        {"clamped", ", (clamp, true)", GL_CLAMP_TO_EDGE, false},
        {"one", ", (clamp, 1), (mipmap, 1)", GL_REPEAT, false},
        {"mipmapped", ", (mipmap, true)", GL_REPEAT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture* t = solid(c.name, 8, 4, "(compress, false)" + c.attributes);
        t->bind(0);
        t->unbind();
        EXPECT_EQ(parameter(t->id(), GL_TEXTURE_WRAP_S), c.wrap);
        EXPECT_EQ(parameter(t->id(), GL_TEXTURE_WRAP_T), c.wrap);
        // Mipmaps are filtered between levels, and along the surface's slope where the GL can.
        EXPECT_EQ(parameter(t->id(), GL_TEXTURE_MIN_FILTER), c.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        EXPECT_EQ(parameter(t->id(), GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        float anisotropy = 0, most = 0;
        glBindTexture(GL_TEXTURE_2D, t->id());
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
        // This context is expected to offer anisotropic filtering with a maximum above 1, so the
        // mipmapped case can be told apart from the rest.
        ASSERT_TRUE(qen::Extensions::s_anisotropic);
        ASSERT_GT(most, 1.0f);
        EXPECT_EQ(anisotropy, c.mipmaps ? most : 1.0f);
        // Mipmaps: the last level, 1 x 1, holds the image's colour.
        EXPECT_EQ(level(t->id(), 3, GL_TEXTURE_WIDTH), c.mipmaps ? 1 : 0);
    }
}

TEST_F(TextureTest, CompressedUnlessTheScriptSaysOtherwise) {
    ASSERT_TRUE(qen::Extensions::s_texcompress);
    Texture* byDefault = texture("default", "(width, 8), (height, 8)");
    EXPECT_EQ(object("default").Get(qen::ix::compress), tulve::True) << "the constructor fills a Null compress";
    // Unlike clamp and mipmap, compress is switched off only by false: 1 still compresses.
    Texture* one = texture("one", "(width, 8), (height, 8), (compress, 1)");
    Texture* off = texture("off", "(width, 8), (height, 8), (compress, false)");
    EXPECT_EQ(object("off").Get(qen::ix::compress), tulve::False);
    for (Texture* t : {byDefault, one, off}) uploaded(t);
    EXPECT_EQ(level(byDefault->id(), 0, GL_TEXTURE_COMPRESSED_ARB), GL_TRUE);
    EXPECT_EQ(level(one->id(), 0, GL_TEXTURE_COMPRESSED_ARB), GL_TRUE);
    EXPECT_EQ(level(off->id(), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
    EXPECT_EQ(level(off->id(), 0, GL_TEXTURE_COMPRESSED_ARB), GL_FALSE);
}

TEST_F(TextureTest, KeptTextureHoldsItsPixelsAndMakesNoGlTexture) {
    write("k.tga", tga(10, 20, 30));
    Texture* t = texture("k", "(filename, \"k.tga\"), (keep, true)");
    // load() without a bind; with keep set the pixels stay in memory and no GL name is made.
    t->load();
    ASSERT_TRUE(t->loaded());
    EXPECT_EQ(t->id(), 0u);
    ASSERT_NE(t->data(), nullptr);
    // The file holds b, g, r = 10, 20, 30 and the kept data holds them as 30, 20, 10.
    EXPECT_EQ(Bytes(t->data(), t->data() + 12), Bytes({30, 20, 10, 30, 20, 10, 30, 20, 10, 30, 20, 10}));
    // 2 x 2 pixels x 3 bytes = 12 bytes are counted against texture memory.
    EXPECT_EQ(Texture::s_curmem - m_memoryAtStart, 12);
    Resource::destroyAll();
    EXPECT_EQ(Texture::s_curmem, m_memoryAtStart);
}

TEST_F(TextureTest, SizeRefusedByTheGlFailsTheTexture) {
    // Twice the largest size the GL reports, so the upload must be refused.
    const int tooWide = integer(GL_MAX_TEXTURE_SIZE) * 2;
    Texture* t = solid("wide", tooWide, 1);
    t->bind(0);
    EXPECT_TRUE(t->failed());
    EXPECT_EQ(t->width(), 0);
    EXPECT_EQ(t->id(), 0u) << "the GL name made for it is given back";
    EXPECT_NE(log().find(std::string(qen::ERR) + "Unsupported texture resolution.\n"), std::string::npos);
    // The refused texture leaves no bytes counted in texture memory.
    EXPECT_EQ(Texture::s_curmem, m_memoryAtStart);
    EXPECT_EQ(Texture::s_curtex, nullptr);
}

TEST_F(TextureTest, MemoryIsAccountedAndGivenBackWhenDestroyed) {
    write("rgb.tga", tga(1, 2, 3));
    uploaded(solid("rgba", 4, 4));
    // 4 x 4 pixels x 4 bytes for RGBA = 64.
    EXPECT_EQ(Texture::s_curmem - m_memoryAtStart, 64);
    log();
    uploaded(fileTexture("rgb.tga"));
    // The file is 2 x 2 in RGB: 4 pixels x 3 bytes = 12 more.
    EXPECT_EQ(Texture::s_curmem - m_memoryAtStart, 64 + 12);
    const std::string lines = log();
    EXPECT_NE(lines.find(std::string(qen::DBG) + "Texture memory usage: "), std::string::npos) << lines;
    EXPECT_NE(lines.find("Mb\n"), std::string::npos) << lines;
    Resource::destroyAll();
    EXPECT_EQ(Texture::s_curmem, m_memoryAtStart);
}

TEST_F(TextureTest, DestructionDeletesTheGlTextureAndForgetsTheSize) {
    write("d.tga", tga(0, 0, 255));
    Texture* t = fileTexture("d.tga");
    t->bind(0);
    const GLuint id = t->id();
    ASSERT_TRUE(glIsTexture(id));
    ASSERT_EQ(object("t").Get(qen::ix::width), OID(2));
    Resource::destroyAll();
    EXPECT_FALSE(glIsTexture(id));
    // Destroying the texture clears width and height in the object; otherwise the new texture made
    // below would find a size and build a solid image instead of reading the file.
    EXPECT_EQ(object("t").Get(qen::ix::width), Null);
    EXPECT_EQ(object("t").Get(qen::ix::height), Null);
    EXPECT_EQ(Texture::s_curtex, nullptr) << "a destroyed texture is no longer the one bound";
    // So a new texture for the object reads the file again, rather than making a blank image.
    EXPECT_EQ(uploaded(Resource::get<Texture>(OID("t"))), std::vector<RGBA>(4, RGBA{255, 0, 0, 255}));
}

TEST_F(TextureTest, BindSkipsTheTextureBoundLastAndTheActiveUnit) {
    Texture* a = solid("a", 2, 2);
    Texture* b = solid("b", 2, 2);
    // Loading uploads on the active unit 0, so b is bound there until a replaces it.
    b->load(); // the upload binds on the active unit
    a->bind(0);
    const GLint idA = static_cast<GLint>(a->id());
    // a is the texture bound last, so the call returns early: the active unit and a's recorded
    // unit stay 0, and unit 1 stays empty.
    a->bind(1); // the texture bound last: no GL call, whatever the unit
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(a->unit(), 0);
    EXPECT_EQ(boundOn(1), 0);

    // b is a different texture, so unit 1 is made active, Texture::s_bind records 1, and unit 0
    // keeps a.
    b->bind(1);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(Texture::s_bind, 1);
    EXPECT_EQ(boundOn(1), static_cast<GLint>(b->id()));
    EXPECT_EQ(boundOn(0), idA);

    // Activating the unit already active makes no GL call, even when GL was moved behind our back.
    glActiveTexture(GL_TEXTURE2);
    // activate compares only with Texture::s_bind, which is 1, so GL stays on unit 2; activate(0)
    // differs and does switch.
    Texture::activate(1);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    Texture::activate(0);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);

    // unbind turns texturing off on b's unit but leaves b bound there, and clears s_curtex and b's
    // unit.
    b->unbind();
    EXPECT_EQ(Texture::s_curtex, nullptr);
    EXPECT_EQ(b->unit(), -1);
    EXPECT_EQ(boundOn(1), -static_cast<GLint>(b->id())) << "texturing is off on b's unit";
    EXPECT_EQ(boundOn(0), idA);
    b->unbind(); // no longer bound anywhere: nothing happens
    EXPECT_EQ(boundOn(0), idA);
}

TEST_F(TextureTest, FirstBindsOnSeveralUnitsLeaveEachUnitItsOwnTexture) {
    // As a shader binds its textures: none loaded yet, one unit each.
    Texture* textures[] = {solid("a", 2, 2), solid("b", 2, 2), solid("c", 2, 2)};
    for (int unit = 0; unit < 3; ++unit) textures[unit]->bind(unit);
    for (int unit = 0; unit < 3; ++unit) {
        EXPECT_EQ(boundOn(unit), static_cast<GLint>(textures[unit]->id())) << "unit " << unit;
    }
}

TEST_F(TextureTest, UnitsBeyondTheGlAreRefused) {
    // Restarting without the multitexture extension leaves a single unit.
    startTextures(false); // as without the multitexture extension: one unit
    EXPECT_EQ(Texture::s_maxtex, 1);
    Texture* a = solid("a", 2, 2);
    Texture* b = solid("b", 2, 2);
    a->load();
    b->load();
    log();
    // Unit 1 is beyond the one unit: the error is logged and a is still bound, on the unit that is
    // active.
    a->bind(1);
    EXPECT_EQ(log(), std::string(qen::ERR) + "Exceeding maximum supported texture units.\n");
    EXPECT_EQ(boundOn(0), static_cast<GLint>(a->id())) << "bound on the unit that is active";
    b->bind(0);
    EXPECT_EQ(boundOn(0), static_cast<GLint>(b->id()));
    // Unbinding a, which asked for unit 1, logs the same error and turns texturing off on the
    // active unit, where b is now bound.
    a->unbind();
    EXPECT_EQ(log(), std::string(qen::ERR) + "Exceeding maximum supported texture units.\n");
    EXPECT_EQ(boundOn(0), -static_cast<GLint>(b->id())) << "unbind disables the active unit";
}

TEST_F(TextureTest, SetPixelsReplacesARectangleOfA32BitTexture) {
    Texture* t = solid("s", 4, 4);
    std::vector<qen::Colour_RGBA> green(4, qen::Colour_RGBA{0, 255, 0, 128});
    // setPixels refuses until the texture has been uploaded.
    EXPECT_FALSE(t->setPixels(0, 0, 2, 2, green.data())) << "not loaded yet";
    uploaded(t);
    // A 2 x 2 rectangle at x = 1, y = 2; with the bottom row first, pixel (x, y) is at y * 4 + x,
    // so indices 9, 10, 13 and 14 turn green.
    EXPECT_TRUE(t->setPixels(1, 2, 2, 2, green.data()));
    EXPECT_EQ(Texture::s_curtex, nullptr) << "left unbound";
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    std::vector<RGBA> expected(16, RGBA{0, 0, 0, 0});
    for (int y : {2, 3})
        for (int x : {1, 2}) expected[y * 4 + x] = {0, 255, 0, 128};
    EXPECT_EQ(pixels(t->id()), expected);

    write("rgb.tga", tga(1, 2, 3));
    Texture* rgb = fileTexture("rgb.tga");
    uploaded(rgb);
    // The file loads as 24-bit RGB, and setPixels only accepts 32-bit textures.
    EXPECT_FALSE(rgb->setPixels(0, 0, 1, 1, green.data())) << "24-bit textures take no pixels";
}

} // namespace
