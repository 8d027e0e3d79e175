// The game window and its GL context on the real display: what SDL and GL received, read back.
#include <GL/gl.h>

#include <array>
#include <cstring>
#include <string>

#include "src/platform/sdl_window.h"
#include "src/window/extensions.h"
#include "window_fixture.h"

using qen::GameWindow;
using tulve::OID;
using tulve::QEN;

namespace windowtest {
namespace {

// Reads the RGBA value that glClearColor last set in the current context, so tests check what the
// window actually sent to GL rather than what it stored in the script object.
std::array<float, 4> clearValue() {
    std::array<float, 4> v{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, v.data());
    return v;
}

// Returns the viewport as x, y, width and height in pixels, with GL's origin at the bottom left.
std::array<int, 4> viewport() {
    std::array<int, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

// Reads single-valued integer state, such as an enum setting like GL_DEPTH_FUNC or a count like
// GL_SAMPLES.
int glInt(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Holds either a size or a position (x in width, y in height), so one defaulted equality and the
// printer below serve both kinds of check.
struct Size {
    int width, height;
    bool operator==(const Size&) const = default;
};

// Lets gtest print a failed comparison as, say, 800x600 instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Size& s) { return out << s.width << "x" << s.height; }

// Asks SDL for the window behind the current GL context rather than using the fixture's handle, so
// a check also fails if the context belongs to some other window.
Size windowSize() {
    Size s{};
    SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &s.width, &s.height);
    return s;
}

// Works like windowSize, but reads the window's top-left corner on the desktop.
Size windowPosition() {
    Size s{};
    SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &s.width, &s.height);
    return s;
}

bool fullScreenFlag() { return (SDL_GetWindowFlags(SDL_GL_GetCurrentWindow()) & SDL_WINDOW_FULLSCREEN) != 0; }

// Copies a script string value out through tulve::tstring's const char* conversion, so EXPECT_EQ
// compares characters, not pointers.
std::string text(const OID& value) { return static_cast<const char*>(tulve::tstring(value)); }

// The resolutions a change of size may switch to, as an attribute of the window object.
const std::string RESOLUTIONS =
    "(resolutions, {(0, {(width, 640), (height, 480)}), (1, {(width, 1024), (height, 768)}),"
    " (2, {(width, 1280), (height, 1024)}), (3, {(width, 800), (height, 600)})})";
// A window script that gives only the resolutions list: size changes then have allowed targets,
// while width, height and the rest still default, and 800x600 is entry 3.
const std::string RESIZABLE = "qen(window) = {" + RESOLUTIONS + "};";

using GameWindowTest = WindowTest;

// With no script, the window comes up 800x600 with 32-bit colour and a 16-bit depth buffer,
// centred on display 0, and its context carries the GL state that later frames assume.
TEST_F(GameWindowTest, DefaultsGiveACentredWindowWithTheStateFramesRelyOn) {
    start();
    ASSERT_TRUE(GameWindow::exists()) << qen::cout.str();
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    const OID w = window();
    EXPECT_EQ(w.Get(qen::ix::width), OID(800));
    EXPECT_EQ(w.Get(qen::ix::height), OID(600));
    EXPECT_EQ(w.Get(qen::ix::colourdepth), OID(32));
    EXPECT_EQ(w.Get(qen::ix::depthbuffer), OID(16));
    EXPECT_EQ(text(w.Get(qen::ix::title)), "QEN Default Title");
    // Centred means half the desktop less half the window: on a 1280x1024 desktop, x = 640 - 400 =
    // 240 and y = 512 - 300 = 212.
    EXPECT_EQ(w.Get(qen::ix::x), OID(desktop.w / 2 - 400));
    EXPECT_EQ(w.Get(qen::ix::y), OID(desktop.h / 2 - 300));
    // An absent full screen setting stays Null; it is not written back as false.
    EXPECT_EQ(w.Get(qen::ix::fullscreen), tulve::Null);

    EXPECT_EQ(windowSize(), (Size{800, 600}));
    EXPECT_EQ(windowPosition(), (Size{desktop.w / 2 - 400, desktop.h / 2 - 300}));
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow()), "QEN Default Title");
    EXPECT_FALSE(fullScreenFlag());

    // The default clear colour is black, and GL's clear alpha is 0.5.
    EXPECT_EQ(clearValue(), (std::array<float, 4>{0, 0, 0, 0.5f}));
    GLfloat depth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 1.0f);
    // The context has at least the 16 depth bits asked for; a driver may give more.
    EXPECT_GE(glInt(GL_DEPTH_BITS), 16);
    for (GLenum capability : {GL_TEXTURE_2D, GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND}) {
        // std::hex prints the failing capability's enum value in hex, the way GL headers list
        // them.
        EXPECT_TRUE(glIsEnabled(capability)) << std::hex << capability;
    }
    EXPECT_EQ(glInt(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(glInt(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
    EXPECT_EQ(glInt(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(glInt(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
}

// The script runs before the window is made, so its size, position, title and clear colour are
// used at creation rather than changed afterwards.
TEST_F(GameWindowTest, ScriptsChooseTheWindowBeforeItExists) {
    start("qen(window) = {(width, 640), (height, 480), (x, 10), (y, 20), (title, \"Gears\"),"
          " (clearcolour, {(r, 0.25), (g, 0.5), (b, 1)})};");
    ASSERT_TRUE(GameWindow::exists()) << qen::cout.str();
    EXPECT_EQ(windowSize(), (Size{640, 480}));
    EXPECT_EQ(windowPosition(), (Size{10, 20}));
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow()), "Gears");
    // Blue, given as the integer 1, reaches GL as 1.0. GL's clear alpha is 0.5 even though the
    // stored colour's alpha reads 1 below.
    EXPECT_EQ(clearValue(), (std::array<float, 4>{0.25f, 0.5f, 1, 0.5f}));
    // Only missing attributes get defaults.
    EXPECT_EQ(window().Get(qen::ix::colourdepth), OID(32));
    EXPECT_EQ(GameWindow::clearColour().b, 1.0f);
    EXPECT_EQ(GameWindow::clearColour().a, 1.0f);
}

TEST_F(GameWindowTest, MultisampleFormatFollowsTheSampleSetting) {
    // This display offers 4-sample formats only, so asking for 2 gets at least 2; 0 asks for none.
    const struct {
        const char* script;
        // buffers is the expected GL_SAMPLE_BUFFERS, and least..most is the allowed GL_SAMPLES
        // range. The empty script behaves like a sample of 2, and a sample of 1 behaves like 0,
        // which gives no multisampling.
        int buffers, least, most;
    } cases[] = {
        {"", 1, 2, 4},
        {"qen(fseffects) = {(sample, 2)};", 1, 2, 4},
        {"qen(fseffects) = {(sample, 4)};", 1, 4, 4},
        {"qen(fseffects) = {(sample, 0)};", 0, 0, 0},
        {"qen(fseffects) = {(sample, 1)};", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        start(c.script);
        ASSERT_TRUE(GameWindow::exists()) << qen::cout.str();
        EXPECT_EQ(glInt(GL_SAMPLE_BUFFERS), c.buffers);
        EXPECT_GE(glInt(GL_SAMPLES), c.least);
        EXPECT_LE(glInt(GL_SAMPLES), c.most);
        // Dropping the game closes this window, so the next start makes a new one whose format
        // follows that case's sample setting.
        m_game.reset();
    }
}

// The clear colour given here is pure green, so the centre pixel must read 0, 255, 0 in bytes.
TEST_F(GameWindowTest, FrameClearsToTheClearColourOverTheWholeWindow) {
    start("qen(window) = {(clearcolour, {(r, 0), (g, 1), (b, 0)})};");
    // A camera may leave a smaller viewport; the frame ends over the whole window again.
    runFrames({[] { glViewport(10, 20, 30, 40); }});
    EXPECT_EQ(viewport(), (std::array<int, 4>{0, 0, 800, 600}));
    unsigned char pixel[4] = {};
    // The centre pixel (400, 300) of the 800x600 window is read from the back buffer, where the
    // frame cleared it.
    glReadBuffer(GL_BACK);
    glReadPixels(400, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);
}

// Each case sets a window up, then makes one change that must be refused. The warning names the
// would-be width x height, and the 800x600 window and its context stay untouched.
TEST_F(GameWindowTest, RefusedResolutionWarnsAndKeepsTheWindow) {
    const struct {
        std::string setup;
        const char* change;
        // The first case has no resolutions list, so no size is allowed. The colour depth case is
        // refused and still names the unchanged 800x600. The last case lists 1024x600 under index
        // 2, after a gap at 1, and that entry does not allow it.
        const char* warning;
    } cases[] = {
        {"", "qen(window)(width) = 1024;", "@war Invalid resolution 1024x600\n"},
        {RESIZABLE, "qen(window)(height) = 700;", "@war Invalid resolution 800x700\n"},
        {RESIZABLE, "qen(window)(colourdepth) = 24;", "@war Invalid resolution 800x600\n"},
        {"qen(window) = {(resolutions, {(0, {(width, 640), (height, 480)}), (2, {(width, 1024), (height, 600)})})};",
         "qen(window)(width) = 1024;", "@war Invalid resolution 1024x600\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        start(c.setup);
        ASSERT_TRUE(GameWindow::exists()) << qen::cout.str();
        // Blending is on in every fresh context, so if it is still off after the change, the
        // window was not made again.
        glDisable(GL_BLEND); // a mark in this context
        // Emptying the captured output leaves only the change's own messages for the exact
        // comparison.
        qen::cout.str("");
        script(c.change);
        EXPECT_EQ(qen::cout.str(), c.warning);
        EXPECT_EQ(windowSize(), (Size{800, 600}));
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "the context was made again";
        m_game.reset();
        // Clearing again keeps this case's output out of the next case's comparison.
        qen::cout.str("");
    }
}

// With RESIZABLE, 1024x768 is listed, but resolution sets width first. The window therefore passes
// through 1024x600, which is refused with one warning, before the height makes an allowed 1024x768
// and the window and context are made again.
TEST_F(GameWindowTest, AllowedSizeChangeMakesWindowAndContextAgain) {
    start(RESIZABLE);
    ASSERT_TRUE(GameWindow::exists()) << qen::cout.str();
    glDisable(GL_BLEND);
    // Showing the pointer first lets the check below prove that making the window again hides it.
    SDL_ShowCursor(SDL_ENABLE);
    qen::cout.str("");
    // Width first: 1024x600 is refused on the way, then 1024x768 is made.
    GameWindow::resolution(1024, 768);
    EXPECT_EQ(qen::cout.str(), "@war Invalid resolution 1024x600\n");
    ASSERT_TRUE(GameWindow::exists());
    EXPECT_EQ(windowSize(), (Size{1024, 768}));
    // Blending being on again shows that the new context was set up afresh.
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "the new context has the frame's GL state";
    EXPECT_EQ(clearValue(), (std::array<float, 4>{0, 0, 0, 0.5f}));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "the pointer is hidden again";
    runFrames({[] {}});
    // The first frame after the change spans the new 1024x768 window.
    EXPECT_EQ(viewport(), (std::array<int, 4>{0, 0, 1024, 768}));
}

// Title and clear colour changes, whether by script or by call, reach SDL and GL without making
// the window again; a later position is only stored.
TEST_F(GameWindowTest, TitleAndClearColourChangeInPlace) {
    start("qen(window) = {(x, 30), (y, 40)};");
    ASSERT_TRUE(GameWindow::exists()) << qen::cout.str();
    glDisable(GL_BLEND);
    script("qen(window)(title) = \"Renamed\"; qen(window)(clearcolour) = {(g, 0.75)};");
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow()), "Renamed");
    // Assigning a new colour object with only g leaves r and b at 0 in GL, and GL's alpha stays
    // 0.5.
    EXPECT_EQ(clearValue(), (std::array<float, 4>{0, 0.75f, 0, 0.5f}));
    // Changing one component keeps the others: g remains 0.75.
    script("qen(window)(clearcolour)(r) = 0.25;");
    EXPECT_EQ(clearValue(), (std::array<float, 4>{0.25f, 0.75f, 0, 0.5f}));
    GameWindow::title("By the writer");
    GameWindow::clearColour(qen::Colour(1, 0.5f, 0.25f, 0));
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow()), "By the writer");
    // The colour's own alpha of 0 does not reach GL, whose clear alpha stays 0.5.
    EXPECT_EQ(clearValue(), (std::array<float, 4>{1, 0.5f, 0.25f, 0.5f}));
    // The window is not moved after it was made.
    GameWindow::position(100, 200);
    EXPECT_EQ(windowPosition(), (Size{30, 40}));
    // The script object still records the new x, even though the window stayed put.
    EXPECT_EQ(window().Get(qen::ix::x), OID(100));
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "nothing was made again";
    EXPECT_EQ(qen::cout.str().find("@war"), std::string::npos) << qen::cout.str();
}

TEST_F(GameWindowTest, FullScreenNeedsADisplayModeOfThatSize) {
    // This display has one mode, its desktop's 1280x1024; a refused mode leaves a window as usual.
    const struct {
        const char* script;
        bool fullScreen;
        // position and size are what SDL must report. In full screen the window sits at 0, 0
        // whatever x and y say. The third case shows that a matching size at a colour depth of 16
        // is still refused, and the window keeps that size at the scripted place.
        Size position, size;
    } cases[] = {
        {"qen(window) = {(fullscreen, true), (width, 1280), (height, 1024), (x, 50), (y, 60)};", true, {0, 0},
         {1280, 1024}},
        {"qen(window) = {(fullscreen, true), (x, 50), (y, 60)};", false, {50, 60}, {800, 600}},
        {"qen(window) = {(fullscreen, true), (width, 1280), (height, 1024), (colourdepth, 16), (x, 5), (y, 6)};",
         false, {5, 6}, {1280, 1024}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        start(c.script);
        ASSERT_TRUE(GameWindow::exists()) << qen::cout.str();
        EXPECT_EQ(fullScreenFlag(), c.fullScreen);
        // A refused request is written back as false rather than left true.
        EXPECT_EQ(window().Get(qen::ix::fullscreen), OID(c.fullScreen));
        EXPECT_EQ(windowSize(), c.size);
        EXPECT_EQ(windowPosition(), c.position);
        // Whether full screen was refused is read from the error message, which must appear in
        // exactly the refused cases.
        const bool refused = qen::cout.str().find("@err Error: Unable to change to fullscreen.") != std::string::npos;
        EXPECT_EQ(refused, !c.fullScreen) << qen::cout.str();
        m_game.reset();
        qen::cout.str("");
    }
}

// Switching at run time makes the window again each time. A refused switch restores the old
// window, and leaving full screen returns to the scripted position.
TEST_F(GameWindowTest, FullScreenSwitchesAtRunTimeAndBack) {
    start("qen(window) = {" + RESOLUTIONS + ", (x, 50), (y, 60)};");
    ASSERT_TRUE(GameWindow::exists()) << qen::cout.str();
    // SDL's window ID is kept so that the windows made afterwards can be counted.
    const Uint32 first = SDL_GetWindowID(sdlWindow());
    script("qen(window)(fullscreen) = true;");
    // The display has no 800x600 mode: refused, and the window made again as it was, once.
    EXPECT_NE(qen::cout.str().find("@err Error: Unable to change to fullscreen."), std::string::npos);
    // The refused request is stored as false.
    EXPECT_EQ(window().Get(qen::ix::fullscreen), tulve::False);
    ASSERT_TRUE(GameWindow::exists());
    // An ID one above the first means exactly one new window was made, covering both the refused
    // attempt and the return to windowed mode.
    EXPECT_EQ(SDL_GetWindowID(sdlWindow()), first + 1) << "taking back the full screen is part of making it";
    EXPECT_FALSE(fullScreenFlag());
    EXPECT_EQ(windowPosition(), (Size{50, 60}));

    qen::cout.str("");
    // Height goes first, so the window passes through 800x1024, which is refused with a warning.
    // Width 1280 then reaches the listed 1280x1024, and full screen succeeds in the display's only
    // mode.
    script("qen(window)(height) = 1024; qen(window)(width) = 1280; qen(window)(fullscreen) = true;");
    ASSERT_TRUE(GameWindow::exists());
    EXPECT_TRUE(fullScreenFlag());
    EXPECT_EQ(windowPosition(), (Size{0, 0}));
    EXPECT_EQ(windowSize(), (Size{1280, 1024}));
    script("qen(window)(fullscreen) = false;");
    ASSERT_TRUE(GameWindow::exists());
    EXPECT_FALSE(fullScreenFlag());
    // Leaving full screen puts the window back at the scripted 50, 60.
    EXPECT_EQ(windowPosition(), (Size{50, 60}));
    EXPECT_EQ(qen::cout.str(), "@war Invalid resolution 800x1024\n") << "only the size on the way was refused";
}

// Both a window close event and SDL_QUIT stop the game loop.
TEST_F(GameWindowTest, CloseButtonAndQuitEventEndTheGame) {
    for (Uint32 type : {Uint32(SDL_WINDOWEVENT), Uint32(SDL_QUIT)}) {
        SCOPED_TRACE(type);
        start();
        ASSERT_TRUE(GameWindow::exists()) << qen::cout.str();
        int updates = 0;
        runFrames({[type] {
                       SDL_Event e{};
                       e.type = type;
                       // The window fields share SDL_Event's union with the other event kinds, so
                       // one lambda fills both events the loop sends.
                       e.window.windowID = SDL_GetWindowID(sdlWindow());
                       e.window.event = SDL_WINDOWEVENT_CLOSE;
                       SDL_PushEvent(&e);
                   },
                   [&updates] { ++updates; }, [&updates] { ++updates; }});
        // The pushed event is handled in the next frame, whose step still runs. The loop then
        // stops, so the counter reads 2, only one update step ran, and running is false.
        EXPECT_EQ(qen::Game::frame(), 2u) << "the loop ends after the frame that took the event";
        EXPECT_EQ(updates, 1);
        EXPECT_EQ(QEN.Get(qen::ix::running), tulve::False);
        m_game.reset();
    }
}

// A 99-bit depth buffer cannot be had, so making the window fails. An error is logged, no context
// is current, no extensions are reported, and frames still run their steps.
TEST_F(GameWindowTest, WindowThatCannotBeMadeLeavesTheGameRunningWithoutGL) {
    start("qen(window) = {(depthbuffer, 99)};");
    EXPECT_FALSE(GameWindow::exists());
    const std::string messages = qen::cout.str();
    EXPECT_NE(messages.find("@err Error: Unable to create the window: "), std::string::npos) << messages;
    EXPECT_EQ(messages.find("We have"), std::string::npos) << "no context, no extensions";
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    int updates = 0;
    runFrames({[&updates] { ++updates; }, [&updates] { ++updates; }});
    EXPECT_EQ(updates, 2);
}

TEST_F(GameWindowTest, ServerConfigurationOpensNoWindow) {
    start("qen(server) = true;");
    EXPECT_FALSE(GameWindow::exists());
    // The video subsystem is never started in a server configuration.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(window(), tulve::Null);
    runFrames({[] {}, [] {}});
    EXPECT_EQ(qen::Game::frame(), 2u);
    EXPECT_EQ(qen::cout.str().find("@err"), std::string::npos) << qen::cout.str();
}

// Each extension flag must be set exactly when its name appears in the context's GL_EXTENSIONS
// string.
TEST_F(GameWindowTest, ExtensionsAreReadFromTheContext) {
    start();
    ASSERT_TRUE(GameWindow::exists()) << qen::cout.str();
    const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const struct {
        bool flag;
        const char* name;
    } flags[] = {
        {qen::Extensions::s_texcompress, "GL_ARB_texture_compression"},
        {qen::Extensions::s_multitex, "GL_ARB_multitexture"},
        {qen::Extensions::s_framebuf, "GL_EXT_framebuffer_object"},
        {qen::Extensions::s_halffloat, "GL_ARB_half_float_pixel"},
        {qen::Extensions::s_multisample, "GL_ARB_multisample"},
        {qen::Extensions::s_shaders, "GL_ARB_vertex_shader"},
        {qen::Extensions::s_anisotropic, "GL_EXT_texture_filter_anisotropic"},
    };
    for (const auto& f : flags) {
        EXPECT_EQ(f.flag, extensions.find(f.name) != std::string::npos) << f.name;
    }
    // Mesa's software renderer has all of them, and the processor has SSE and MMX.
    const std::string log = qen::cout.str();
#if defined(__x86_64__)
    EXPECT_NE(log.find("We have SSE\nWe have MMX\nWe have framebuffers\nWe have half-float\n"
                       "We have antialiasing\nWe were compiled with SSE\n"),
              std::string::npos)
        << log;
#endif
    // A shader entry point resolves through the platform layer, so GL functions beyond the linked
    // ones can be loaded.
    EXPECT_NE(qen::platform::glProcAddress("glCreateShader"), nullptr);
}

} // namespace
} // namespace windowtest
