/*
 * Fills the Extensions flags once a GL context exists: each GL flag is true when the driver's
 * extension string contains that extension's name, and the SSE and MMX flags come from the
 * processor's feature bits. The features found are then written to the log.
 */
#include "extensions.h"

#include <GL/gl.h>

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "src/core/log.h"
#include "src/window/window.h"

namespace qen {

bool Extensions::s_texcompress = false;
bool Extensions::s_multitex = false;
bool Extensions::s_framebuf = false;
bool Extensions::s_halffloat = false;
bool Extensions::s_multisample = false;
bool Extensions::s_shaders = false;
bool Extensions::s_anisotropic = false;
bool Extensions::s_sse = false;
bool Extensions::s_mmx = false;

namespace {

// Bits 25 and 23 of EDX in processor leaf 1 report SSE and MMX.
const unsigned SSE_BIT = 1u << 25, MMX_BIT = 1u << 23;

// The feature bits of processor leaf 1 (register EDX); none on other processors.
unsigned processorFeatures() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid returns 0 when leaf 1 is not available, and then no feature is reported.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return edx;
#endif
    return 0;
}

} // namespace

void Extensions::initialise() {
    const char* extensions = GameWindow::exists() ? reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)) : nullptr;
    // Without a window, or when the GL gives no string, every flag keeps its earlier value, false
    // at start.
    if (!extensions) return;
    const auto has = [extensions](const char* name) { return std::strstr(extensions, name) != nullptr; };
    s_texcompress = has("GL_ARB_texture_compression");
    s_multitex = has("GL_ARB_multitexture");
    s_framebuf = has("GL_EXT_framebuffer_object");
    s_halffloat = has("GL_ARB_half_float_pixel");
    s_multisample = has("GL_ARB_multisample");
    s_shaders = has("GL_ARB_vertex_shader");
    s_anisotropic = has("GL_EXT_texture_filter_anisotropic");
    const unsigned features = processorFeatures();
    s_sse = (features & SSE_BIT) != 0;
    s_mmx = (features & MMX_BIT) != 0;
    // Only the features present are logged, in this order.
    const struct {
        bool present;
        const char* line;
    } lines[] = {
        {s_sse, "We have SSE\n"},
        {s_mmx, "We have MMX\n"},
        {s_framebuf, "We have framebuffers\n"},
        {s_halffloat, "We have half-float\n"},
        {s_multisample, "We have antialiasing\n"},
    };
    for (const auto& l : lines) {
        if (l.present) cout << l.line;
    }
    cout << "We were compiled with SSE\n";
}

} // namespace qen
