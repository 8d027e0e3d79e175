/*
 * Turns resource objects into GL 2D textures and keeps the engine's texture state in static
 * members. load picks one of three sources: levels kept by releaseGL after a lost context, a solid
 * colour when the object already gives width and height, or a file, which FileWatch then follows
 * so that reload can swap a changed picture in. Each upload goes through buildTexture, which
 * checks the size with a proxy texture and adds the texture's bytes to s_curmem. bind, unbind,
 * activate and disable keep s_bind and s_curtex in step with the GL, so a unit or binding changed
 * by other GL calls leaves them out of step.
 */
#include "texture.h"

#include <GL/glu.h>

#include <cstring>
#include <new>
#include <string>

#include "image.h"
#include "objectdb/tulve.h"
#include "src/core/db.h"
#include "src/core/file.h"
#include "src/core/filewatch.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/platform/sdl_window.h"
#include "src/window/extensions.h"
#include "src/world/registry.h"
#include "src/world/resourceorigins.h"

using tulve::Null;
using tulve::OID;
using tulve::True;

namespace qen {

PFNGLACTIVETEXTUREARBPROC QENglActiveTextureARB = nullptr;
PFNGLMULTITEXCOORD2FARBPROC QENglMultiTexCoord2fARB = nullptr;
PFNGLCLIENTACTIVETEXTUREARBPROC QENglClientActiveTextureARB = nullptr;
PFNGLCOMPRESSEDTEXIMAGE2DARBPROC QENglCompressedTexImage2DARB = nullptr;
PFNGLGETCOMPRESSEDTEXIMAGEARBPROC QENglGetCompressedTexImageARB = nullptr;

// Stays 1 without multitexture, so only unit 0 passes activate.
int Texture::s_maxtex = 1;
int Texture::s_bind = 0;
Texture* Texture::s_curtex = nullptr;
int64_t Texture::s_curmem = 0;
OID Texture::FILENAME, Texture::CLAMP, Texture::MIPMAP;

namespace {

// Casts the address the platform gives for a GL entry point to that entry point's pointer type.
template <typename Function>
void fetch(Function& pointer, const char* name) {
    pointer = reinterpret_cast<Function>(platform::glProcAddress(name));
}

const int MEGABYTE = 1048576;

} // namespace

// Reads the flags Extensions::initialise sets for the current context: they decide which entry
// points are fetched and whether s_maxtex is asked of the GL.
void Texture::initialise() {
    DB::child(tulve::QEN, ix::textures);
    // Set back to 1 here so that it is 1 whenever the multitexture query below is skipped.
    s_maxtex = 1;
    reset();
    if (Extensions::s_multitex) {
        fetch(QENglActiveTextureARB, "glActiveTextureARB");
        fetch(QENglMultiTexCoord2fARB, "glMultiTexCoord2fARB");
        fetch(QENglClientActiveTextureARB, "glClientActiveTextureARB");
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &s_maxtex);
    }
    if (Extensions::s_texcompress) {
        fetch(QENglCompressedTexImage2DARB, "glCompressedTexImage2DARB");
        fetch(QENglGetCompressedTexImageARB, "glGetCompressedTexImageARB");
    }
    FILENAME = ix::filename;
    CLAMP = ix::clamp;
    MIPMAP = ix::mipmap;
}

void Texture::reset() {
    s_bind = 0;
    s_curtex = nullptr;
}

Texture::Texture(const OID& object) : Resource(object) {
    // An unset compress attribute defaults to on; buildTexture still compresses only when the
    // driver has texture compression.
    if (object.Get(ix::compress) == Null) object.Set(ix::compress, True);
}

Texture::~Texture() {
    // The watch goes first, so a change to the file no longer reloads into this texture.
    FileWatch::forget(this);
    if (m_id) glDeleteTextures(1, &m_id);
    // A file's size goes, so that the file is read again; a solid colour keeps the size it was given.
    if (m_fromFile) {
        // load takes a non-null width and height as the size of a solid colour, so keeping the
        // file's here would make the next texture on this object a plain colour.
        getID().Set(ix::width, Null);
        getID().Set(ix::height, Null);
    }
    // Takes back exactly what buildTexture added; a texture that never uploaded added 0.
    s_curmem -= m_memory;
    // A later texture may be built at this address; it must not pass for bound.
    if (s_curtex == this) s_curtex = nullptr;
}

bool Texture::keep() const { return getID().Get(ix::keep).toBool(); }

void Texture::load() {
    if (m_loaded) return;
    // Kept levels mean the context was re-made: they are uploaded as they were, without reading
    // the file again.
    if (!m_levels.empty()) {
        restoreLevels();
        m_loaded = true;
        return;
    }
    OID size[2];
    // Both width and height set means a solid colour of that size; width 4 and height 2 give 8
    // pixels of defaultcolour.
    readAttributes(getID(), {ix::width, ix::height}, size);
    if (size[0] != Null && size[1] != Null) {
        (make(size[0].toInt(), size[1].toInt()) ? m_loaded : m_failed) = true;
        return;
    }
    const std::string name = static_cast<const char*>(tulve::tstring(getID().Get(FILENAME)));
    cout << "Loading texture '" << name << "'\n";
    // buildTexture writes this file's width and height onto the object; the destructor clears them
    // again because of this flag.
    m_fromFile = true;
    // A file that fails now may be mended while the game runs.
    FileWatch::watch(name, this, [this, name] { return reload(name); });
    const std::string why = loadFromFile(name.c_str());
    if (why.empty()) {
        m_loaded = true;
        return;
    }
    // The error is recorded against the object and the texture is failed, so bind does not try the
    // file again until reload clears m_failed.
    ResourceOrigins::error(getID(), "Failed to load texture '" + name + "': " + why);
    m_failed = true;
}

std::string Texture::loadFromFile(const char* path) {
    // An empty path is refused before the file is looked at; otherwise unreadable returns why the
    // file cannot be read, or an empty string when it can.
    const std::string unread = *path ? unreadable(path) : "it names no file";
    if (!unread.empty()) return unread;
    const ImageFormat* format = imageFormat(path);
    if (!format) return "its format is not one of the picture formats (.tga, .bmp, .png, .jpg)";
    Image image;
    // take copies size and pixels from the image whatever the reader's result, then hands that
    // result back; nonzero means the read failed.
    if (take(format->read(path, image), image) != 0) {
        return std::string("it does not read as a ") + format->name + " picture";
    }
    if (buildTexture()) return "";
    const std::string size = std::to_string(m_width) + "x" + std::to_string(m_height);
    return "its size, " + size + ", is not one the graphics card takes";
}

std::string Texture::reload(const std::string& path) {
    // Reads into a separate image first, so a file that does not read leaves id, size and pixels
    // as they were.
    const ImageFormat* format = imageFormat(path);
    Image image;
    if (!format || format->read(path.c_str(), image) != 0) return "it does not read as a picture; the old one stays";
    // The old id, memory and size are held so that a refused upload can put them back.
    const GLuint old = m_id;
    const int64_t oldMemory = m_memory;
    const int32_t size[] = {m_width, m_height, m_bpp};
    m_id = 0;
    // Cleared so that a texture which failed before can be bound once the new upload succeeds; set
    // again below when it is refused.
    m_failed = false;
    // Levels kept from an earlier context are dropped, so they cannot replace the new picture at
    // the next load.
    m_levels.clear();
    // 0 stands for success: the image is already read, so take only moves its size and pixels in.
    take(0, image);
    // The upload binds the new texture on the active unit: nothing is known bound any more.
    s_curtex = nullptr;
    // This texture now counts as bound on no unit, so unbind does nothing until the next bind.
    m_unit = -1;
    if (!buildTexture()) {
        m_id = old;
        m_width = size[0], m_height = size[1], m_bpp = size[2];
        // A texture that had never loaded stays failed; one that had keeps its old picture and
        // stays usable.
        m_failed = !m_loaded;
        return "its size cannot be a texture; the old picture stays";
    }
    if (old) glDeleteTextures(1, &old);
    // buildTexture has already added the new size, so only the old one is taken off: 256x256
    // replaced by 512x512 at 32 bits moves s_curmem by 1048576 - 262144 = 786432 bytes.
    s_curmem -= oldMemory;
    m_loaded = true;
    return "";
}

int Texture::take(int result, Image& image) {
    m_width = image.width;
    m_height = image.height;
    m_bpp = image.bpp;
    m_data = std::move(image.pixels);
    return result;
}

bool Texture::make(int width, int height) {
    m_bpp = 32;
    m_width = width;
    m_height = height;
    OID colour[4];
    const OID source = getID().Get(ix::defaultcolour);
    if (source != Null) readAttributes(source, {ix::r, ix::g, ix::b, ix::a}, colour);
    // Each channel is scaled from the 0 to 1 range and the cast drops the fraction: 0.5 gives
    // 127.5, stored as 127.
    const Colour_RGBA pixel = {static_cast<unsigned char>(colour[0].toFloat() * 255),
                               static_cast<unsigned char>(colour[1].toFloat() * 255),
                               static_cast<unsigned char>(colour[2].toFloat() * 255),
                               static_cast<unsigned char>(colour[3].toFloat() * 255)};
    // A width or height of 0 or below gives no pixels; the buffer still gets 4 spare bytes, so 2x3
    // asks for 6 * 4 + 4 = 28 bytes.
    const size_t count = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
    m_data.reset(new (std::nothrow) unsigned char[count * 4 + 4]);
    // With std::nothrow a failed allocation yields null, which fails the texture like a refused
    // size.
    if (!m_data) return refuseSize();
    for (size_t i = 0; i < count; ++i) std::memcpy(m_data.get() + i * 4, &pixel, 4);
    return buildTexture();
}

// Width and height go onto the object before any GL work, so keep textures, which skip the upload,
// get them too.
bool Texture::buildTexture() {
    const OID object = getID();
    object.Set(ix::width, OID(m_width));
    object.Set(ix::height, OID(m_height));
    // A keep texture makes no GL object and keeps m_data, but is still counted in s_curmem.
    if (!keep()) {
        glGenTextures(1, &m_id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, m_id);
        // A clamp of true stretches the edge pixels; anything else repeats the image.
        const float wrap = object.Get(CLAMP) == True ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        const bool mipmap = object.Get(MIPMAP) == True;
        filter(mipmap);
        // Compression is asked of the driver only when it has the extension and the object's
        // compress attribute is true; the internal format then has the driver compress the RGB or
        // RGBA rows at upload.
        const bool compress = Extensions::s_texcompress && object.Get(ix::compress).toBool();
        // Anything but 32 bits per pixel is uploaded as 3-byte RGB.
        const GLenum format = m_bpp == 32 ? GL_RGBA : GL_RGB;
        const GLenum internal = !compress ? format : m_bpp == 32 ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;
        // The proxy answers width 0 for a size or format the GL cannot take.
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, internal, m_width, m_height, 0, format, GL_UNSIGNED_BYTE, nullptr);
        // m_width takes the proxy's answer: the same value when the size is accepted, 0 when it is
        // refused.
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &m_width);
        if (m_width == 0) {
            // The texture object made above is deleted, so a refused size leaves no GL texture
            // behind.
            glDeleteTextures(1, &m_id);
            m_id = 0;
            return refuseSize();
        }
        if (mipmap) {
            // gluBuild2DMipmaps makes every smaller level from m_data itself.
            gluBuild2DMipmaps(GL_TEXTURE_2D, internal, m_width, m_height, format, GL_UNSIGNED_BYTE, m_data.get());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, internal, m_width, m_height, 0, format, GL_UNSIGNED_BYTE, m_data.get());
        }
        // The pixels are in the GL now; freeing m_data makes data() return null afterwards.
        release();
    }
    // Counts the uncompressed base level, even for compressed or mipmapped textures: 256x256 at 32
    // bits adds 262144 bytes, logged as 0.25Mb.
    m_memory = static_cast<int64_t>(m_width) * m_height * (m_bpp / 8);
    s_curmem += m_memory;
    cout << DBG << "Texture memory usage: " << static_cast<double>(s_curmem) / MEGABYTE << "Mb\n";
    return true;
}

// Mipmaps are blended between levels and, where the driver can, sampled along the slope of the
// surface, so that a floor seen edge-on fades to its average colour instead of shimmering.
void Texture::filter(bool mipmap) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Anisotropy is set only for mipmapped textures and only with the extension.
    if (!mipmap || !Extensions::s_anisotropic) return;
    float most = 1;
    // Uses the highest degree the driver reports.
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, most);
}

// Nothing to keep when there is no GL texture, as for a keep texture or one never uploaded.
void Texture::releaseGL() {
    if (!m_id) return;
    glBindTexture(GL_TEXTURE_2D, m_id);
    // Pack alignment 1 reads rows back without padding, matching the byte counts worked out below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const GLenum format = m_bpp == 32 ? GL_RGBA : GL_RGB;
    // Walks levels 0, 1, 2 and on until the GL reports width 0 for a level the texture lacks.
    for (GLint i = 0;; ++i) {
        Level level{};
        glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_WIDTH, &level.width);
        if (level.width == 0) break;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_HEIGHT, &level.height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_INTERNAL_FORMAT, &level.internal);
        GLint compressed = GL_FALSE, size = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_COMPRESSED_ARB, &compressed);
        // Compressed blocks are kept as they are only when the read-back entry point exists;
        // otherwise the GL hands back raw rows, which restoreLevels uploads with the level's own
        // internal format.
        level.compressed = compressed == GL_TRUE && QENglGetCompressedTexImageARB;
        if (level.compressed) {
            glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
            level.bytes.resize(static_cast<size_t>(size));
            QENglGetCompressedTexImageARB(GL_TEXTURE_2D, i, level.bytes.data());
        } else {
            // Raw size: a 64x32 level at 24 bits takes 64 * 32 * 3 = 6144 bytes.
            level.bytes.resize(static_cast<size_t>(level.width) * level.height * (m_bpp / 8));
            glGetTexImage(GL_TEXTURE_2D, i, format, GL_UNSIGNED_BYTE, level.bytes.data());
        }
        m_levels.push_back(std::move(level));
    }
    glDeleteTextures(1, &m_id);
    m_id = 0;
    // With m_loaded false the next bind goes through load, which finds m_levels and calls
    // restoreLevels.
    m_loaded = false;
    m_unit = -1;
    // Cleared so the next bind really binds the restored texture instead of returning early.
    if (s_curtex == this) s_curtex = nullptr;
}

// Runs inside load, on the unit bind has just activated; the new texture stays bound there.
void Texture::restoreLevels() {
    glGenTextures(1, &m_id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, m_id);
    const float wrap = getID().Get(CLAMP) == True ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // More than one kept level means the texture had mipmaps, so the mipmap filters come back with
    // them.
    filter(m_levels.size() > 1);
    const GLenum format = m_bpp == 32 ? GL_RGBA : GL_RGB;
    for (size_t i = 0; i < m_levels.size(); ++i) {
        const Level& l = m_levels[i];
        const auto level = static_cast<GLint>(i);
        if (l.compressed) {
            QENglCompressedTexImage2DARB(GL_TEXTURE_2D, level, l.internal, l.width, l.height, 0,
                                         static_cast<GLsizei>(l.bytes.size()), l.bytes.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, level, l.internal, l.width, l.height, 0, format, GL_UNSIGNED_BYTE,
                         l.bytes.data());
        }
    }
    // shrink_to_fit also hands the kept bytes' memory back, now that the GL holds them again.
    m_levels.clear();
    m_levels.shrink_to_fit();
}

// Also frees m_data, so a refused texture holds no pixels.
bool Texture::refuseSize() {
    m_failed = true;
    cout << ERR << "Unsupported texture resolution.\n";
    release();
    return false;
}

void Texture::activate(int unit) {
    // A refused unit leaves the active unit and s_bind unchanged, so later GL calls still go to
    // the unit already active.
    if (unit >= s_maxtex) {
        cout << ERR << "Exceeding maximum supported texture units.\n";
        return;
    }
    if (unit == s_bind) return;
    QENglActiveTextureARB(GL_TEXTURE0_ARB + unit);
    s_bind = unit;
}

void Texture::bind(int unit) {
    // s_curtex names one texture whatever its unit, so bind(1) right after bind(0) of the same
    // texture changes nothing.
    if (m_failed || s_curtex == this) return;
    // The unit comes first: a first load binds the new texture on the active unit,
    // which would otherwise take it from whatever texture an earlier unit holds.
    activate(unit);
    // A first use reads and uploads here, between choosing the unit and binding.
    if (!m_loaded) load();
    // A texture that failed to load is never bound, from its first bind on.
    if (m_failed) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_id);
    // s_bind stays with activate: after a refused unit it must name the unit really active.
    m_unit = unit;
    s_curtex = this;
}

void Texture::unbind() {
    // -1 means this texture is bound on no unit, as after releaseGL, disable or reload.
    if (m_unit == -1) return;
    activate(m_unit);
    // Undoes the GL_TEXTURE_2D enable that bind set on that unit, not just the binding.
    glDisable(GL_TEXTURE_2D);
    m_unit = -1;
    s_curtex = nullptr;
}

void Texture::disable(int unit) {
    activate(unit);
    glDisable(GL_TEXTURE_2D);
    // Only the last bound texture is tracked, so only it is marked unbound when its unit is
    // disabled; textures on other units keep their m_unit.
    if (s_curtex && s_curtex->m_unit == unit) {
        s_curtex->m_unit = -1;
        s_curtex = nullptr;
    }
}

bool Texture::setPixels(int x, int y, int width, int height, Colour_RGBA* pixels) {
    // Only a texture already uploaded with 32 bits per pixel takes RGBA rows.
    if (!m_loaded || m_bpp != 32) return false;
    if (!m_failed && s_curtex != this) bindForUpdate();
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Texturing is left off on the texture's unit and s_curtex is cleared, so a caller drawing
    // with it must bind it again.
    unbind();
    return true;
}

// Skips bind's load and failure checks; setPixels has already required m_loaded.
void Texture::bindForUpdate() {
    activate(0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_id);
    s_curtex = this;
    m_unit = 0;
}

} // namespace qen
