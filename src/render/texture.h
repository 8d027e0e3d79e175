// An image on a texture object: read from a TGA, BMP or PNG file (or made in one colour)
// and uploaded to a GL 2D texture the first time it is bound. Also the engine's little
// global texture state: the active unit, the texture bound last, the units the GL has
// and the texture memory in use.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objectdb/oid.h"
#include "src/core/index.h"
#include "src/world/resource.h"

namespace qen {

struct Image;

struct Colour_RGBA {
    unsigned char r, g, b, a;
};

// GL entry points fetched by Texture::initialise when the extensions are there; null otherwise.
extern PFNGLACTIVETEXTUREARBPROC QENglActiveTextureARB;
extern PFNGLMULTITEXCOORD2FARBPROC QENglMultiTexCoord2fARB;
extern PFNGLCLIENTACTIVETEXTUREARBPROC QENglClientActiveTextureARB;
extern PFNGLCOMPRESSEDTEXIMAGE2DARBPROC QENglCompressedTexImage2DARB;
extern PFNGLGETCOMPRESSEDTEXIMAGEARBPROC QENglGetCompressedTexImageARB;

class Texture : public Resource {
public:
    explicit Texture(const tulve::OID& object);
    ~Texture() override;

    // Textures live under QEN.textures.
    static tulve::OID location() { return ix::textures; }

    static void initialise();
    static void finalise() {}
    // A new GL context starts on unit 0 with nothing bound.
    static void reset();

    // Reads and uploads the image, once; a failure marks the texture failed for good. After the
    // GL context was re-made, uploads again what it kept of the old one.
    void load();
    // Keeps the GL texture's pixels, level by level as GL holds them, and deletes it.
    void releaseGL() override;
    // Reads the changed file again into this texture, for everything that uses it; empty when
    // that worked, else why not, and the old picture stays.
    std::string reload(const std::string& path);
    // Reads the file by the reader its name asks for (see imageFormat) and uploads it; empty
    // when that worked, else why not (not a format we read, unreadable, or refused by GL).
    std::string loadFromFile(const char* path);
    // A 32-bit image of the object's defaultcolour, uploaded.
    bool make(int width, int height);
    // Uploads the pixel buffer (or keeps it, for keep textures) and releases it.
    bool buildTexture();

    // Loads on first use, then binds on unit; nothing when failed or already the texture bound last.
    void bind(int unit);
    void unbind();
    static void activate(int unit);
    // Turns texturing off on unit; the texture bound there is no longer the one bound last.
    static void disable(int unit);
    // Replaces a rectangle of a loaded 32-bit texture.
    bool setPixels(int x, int y, int width, int height, Colour_RGBA* pixels);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bpp() const { return m_bpp; }
    GLuint id() const { return m_id; }
    bool loaded() const { return m_loaded; }
    bool failed() const { return m_failed; }
    int unit() const { return m_unit; }
    // The pixel buffer: bottom row first, rows packed; null once uploaded (kept textures keep it).
    const unsigned char* data() const { return m_data.get(); }

    static int s_maxtex;
    static int s_bind;
    static Texture* s_curtex;
    static int64_t s_curmem;
    static tulve::OID FILENAME, CLAMP, MIPMAP;

private:
    // Takes the pixels and size a reader produced; 0 when it succeeded.
    int take(int result, Image& image);
    void release() { m_data.reset(); }
    // The bound texture's filters: trilinear and anisotropic for mipmaps, linear without.
    static void filter(bool mipmap);
    // Fails the texture for a size that cannot be had; always false.
    bool refuseSize();
    bool keep() const;
    // Binds on unit 0 without the redundancy rules of bind, for setPixels.
    void bindForUpdate();
    // Makes the GL texture again from the levels releaseGL kept.
    void restoreLevels();

    // One level of a GL texture, read back: raw RGB(A) rows or the driver's compressed blocks.
    struct Level {
        GLint width, height, internal;
        bool compressed;
        std::vector<unsigned char> bytes;
    };

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_bpp = 0;
    std::unique_ptr<unsigned char[]> m_data;
    GLuint m_id = 0;
    bool m_loaded = false;
    bool m_failed = false;
    int32_t m_unit = -1;
    bool m_fromFile = false; // width and height were the file's, not the script's
    int64_t m_memory = 0; // what this texture added to s_curmem
    std::vector<Level> m_levels; // the GL texture while no context holds it
};

} // namespace qen
