// Which GL extensions and processor features the texture, shader and effect code can count on.
#pragma once

namespace qen {

class Extensions {
public:
    // Reads the extensions of the current GL context and the processor's features, and logs them.
    static void initialise();
    static void finalise() {}

    static bool s_texcompress;
    static bool s_multitex;
    static bool s_framebuf;
    static bool s_halffloat;
    static bool s_multisample;
    static bool s_shaders;
    static bool s_anisotropic;
    static bool s_sse;
    static bool s_mmx;
};

} // namespace qen
