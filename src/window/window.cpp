#include "window.h"

#include <GL/gl.h>

#include "objectdb/definition.h"
#include "objectdb/tstring.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/window/fseffects.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

bool GameWindow::s_hasinit = false;
GameWindow* GameWindow::s_gamewin = nullptr;
int GameWindow::s_samples = 0;
bool GameWindow::s_hasmultisample = false;
bool GameWindow::s_hasvideo = false;
std::string GameWindow::s_failure;
bool GameWindow::s_creating = false;
bool GameWindow::s_refused = false;
platform::Window GameWindow::s_window;
platform::WindowSpec GameWindow::s_made;
GameWindow::ContextSteps GameWindow::s_contextsteps;

namespace {

const char* const DEFAULT_TITLE = "QEN Default Title";
const float CLEAR_ALPHA = 0.5f;

// Keys of the handler's own object, each following one window attribute.
enum Follower { WIDTH = 0, HEIGHT = 1, COLOURDEPTH = 2, FULLSCREEN = 3, TITLE = 6, CLEAR_R = 7, CLEAR_G = 8, CLEAR_B = 9 };

const int MAX_RESOLUTIONS = 100;

OID settings() { return QEN.Get(ix::window); }

int readInt(const OID& key) { return static_cast<int>(settings().Get(key)); }

float clearComponent(const OID& key) { return static_cast<float>(settings().Get(ix::clearcolour).Get(key)); }

// The game chose its configuration by this attribute before any subsystem started.
bool serverConfiguration() { return static_cast<bool>(QEN.Get(ix::server)); }

} // namespace

GameWindow::GameWindow() {
    const struct {
        Follower key;
        tulve::Definition path;
    } followers[] = {
        {WIDTH, QEN(ix::window)(ix::width)},
        {HEIGHT, QEN(ix::window)(ix::height)},
        {COLOURDEPTH, QEN(ix::window)(ix::colourdepth)},
        {FULLSCREEN, QEN(ix::window)(ix::fullscreen)},
        {TITLE, QEN(ix::window)(ix::title)},
        {CLEAR_R, QEN(ix::window)(ix::clearcolour)(ix::r)},
        {CLEAR_G, QEN(ix::window)(ix::clearcolour)(ix::g)},
        {CLEAR_B, QEN(ix::window)(ix::clearcolour)(ix::b)},
    };
    for (const auto& f : followers) m_oid.Define(OID(static_cast<int>(f.key)), new tulve::Definition(f.path));
}

void GameWindow::initialise() {
    if (serverConfiguration()) return;
    if (!s_hasinit) {
        s_gamewin = new GameWindow;
        std::string error;
        s_hasvideo = platform::startVideo(error);
        if (!s_hasvideo) {
            s_failure = "Unable to open the display: " + error;
            cout << ERR << s_failure << "\n";
        }
        fillDefaults();
    }
    if (!s_hasvideo) {
        s_hasinit = true;
        return;
    }
    const bool outer = s_creating;
    s_creating = true;
    const std::string caption = title();
    if (fullScreen() && !platform::fullScreenModeExists(width(), height(), colourDepth())) {
        settings().Set(ix::fullscreen, tulve::False);
        cout << ERR << "Unable to change to fullscreen.";
    }
    const bool created = createWindow(caption);
    const int samples = created && !s_hasinit ? probeSamples() : 0;
    s_creating = outer;
    if (samples > 0) {
        // Made again with the multisample format, which the first pass could only look for now.
        s_window.destroy();
        s_hasmultisample = true;
        s_samples = samples;
        s_hasinit = true;
        initialise();
        return;
    }
    if (created) setGLState();
    s_hasinit = true;
}

void GameWindow::fillDefaults() {
    DB::child(QEN, ix::window);
    DB::setDefault(settings(), ix::width, OID(800));
    DB::setDefault(settings(), ix::height, OID(600));
    DB::setDefault(settings(), ix::colourdepth, OID(32));
    DB::setDefault(settings(), ix::depthbuffer, OID(16));
    if (settings().Get(ix::title) == tulve::Null) title(DEFAULT_TITLE);
    int desktopWidth = 0, desktopHeight = 0;
    if (!platform::desktopSize(desktopWidth, desktopHeight)) return;
    DB::setDefault(settings(), ix::x, OID((desktopWidth >> 1) - width() / 2));
    DB::setDefault(settings(), ix::y, OID((desktopHeight >> 1) - height() / 2));
}

bool GameWindow::createWindow(const std::string& caption) {
    platform::WindowSpec spec;
    spec.title = caption;
    spec.width = width();
    spec.height = height();
    spec.fullScreen = fullScreen();
    if (!spec.fullScreen) {
        spec.x = readInt(ix::x);
        spec.y = readInt(ix::y);
    }
    spec.colourBits = colourDepth();
    spec.depthBits = depthBuffer();
    spec.samples = s_hasmultisample ? s_samples : 0;
    std::string error;
    if (s_window.create(spec, error)) {
        s_made = spec;
        s_failure.clear();
        return true;
    }
    s_failure = "Unable to create the window: " + error;
    cout << ERR << s_failure << "\n";
    return false;
}

// None when fseffects asks for none; 4 samples a pixel when it asks for 4 and the driver has
// them, else 2, else none.
int GameWindow::probeSamples() {
    const int asked = FSEffects::sample();
    if (asked == 0) return 0;
    if (asked == 4 && platform::multisampleFormatExists(4, depthBuffer())) return 4;
    return platform::multisampleFormatExists(2, depthBuffer()) ? 2 : 0;
}

void GameWindow::setGLState() {
    evtClearCol();
    glClearDepth(1.0);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void GameWindow::finalise() {
    delete s_gamewin;
    s_gamewin = nullptr;
    // Destroying a full-screen window also gives the display its desktop mode back.
    s_window.destroy();
    if (s_hasvideo) platform::stopVideo();
    s_hasvideo = false;
    s_failure.clear();
    s_hasinit = false;
    s_hasmultisample = false;
    s_samples = 0;
    s_refused = false;
}

void GameWindow::beginFrame() {
    if (s_refused) restoreMade();
    if (!exists()) return;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GameWindow::endFrame() { s_window.swap(); }

void GameWindow::resetViewport() {
    if (exists()) glViewport(0, 0, width(), height());
}

void GameWindow::OnTrigger(const OID&, const OID& key, const OID&, const OID& newValue) {
    switch (static_cast<int>(key)) {
    case WIDTH:
    case HEIGHT:
    case COLOURDEPTH:
    case FULLSCREEN: evtResolution(); break;
    case TITLE:
        if (s_hasinit) evtTitle(newValue);
        break;
    case CLEAR_R:
    case CLEAR_G:
    case CLEAR_B: evtClearCol(); break;
    default: break;
    }
}

void GameWindow::evtResolution() {
    // Changes met while the window is being made are part of making it: a refused full screen,
    // or further changes a macro made at once, which the reads below already see.
    if (!s_hasinit || s_creating) return;
    s_creating = true;
    if (validRes()) {
        s_refused = false;
        // Every GL object dies with the context: they are released while it still exists.
        if (s_contextsteps.release) s_contextsteps.release();
        // Destroying a full-screen window also gives the display its desktop mode back.
        s_window.destroy();
        initialise();
        // The new context has GL's initial state: whatever caches GL state starts over.
        if (s_contextsteps.reset) s_contextsteps.reset();
    } else {
        cout << WARN << "Invalid resolution " << width() << "x" << height() << "\n";
        // A size on the way to an allowed one (width, then height) is refused too: the
        // attributes go back to the window's own at the start of the next frame.
        s_refused = true;
    }
    s_creating = false;
}

// The window kept its size, and so must everything that reads the attributes: viewports,
// projections, the console, the pointer's centre.
void GameWindow::restoreMade() {
    s_refused = false;
    if (!exists()) return;
    const bool outer = s_creating;
    s_creating = true;
    const OID window = settings();
    window.Set(ix::width, OID(s_made.width));
    window.Set(ix::height, OID(s_made.height));
    window.Set(ix::colourdepth, OID(s_made.colourBits));
    window.Set(ix::fullscreen, OID(s_made.fullScreen));
    s_creating = outer;
}

void GameWindow::evtClearCol() {
    const Colour colour = clearColour();
    if (exists()) glClearColor(colour.r, colour.g, colour.b, CLEAR_ALPHA);
}

void GameWindow::evtTitle(const OID& value) { s_window.title(tulve::tstring(value)); }

bool GameWindow::validRes() {
    const int depth = colourDepth();
    if (depth != 16 && depth != 32) return false;
    const int w = width(), h = height();
    const OID resolutions = settings().Get(ix::resolutions);
    for (int i = 0; i < MAX_RESOLUTIONS; ++i) {
        const OID entry = resolutions.Get(OID(i));
        if (entry == tulve::Null) return false;
        if (static_cast<int>(entry.Get(ix::width)) == w && static_cast<int>(entry.Get(ix::height)) == h) return true;
    }
    return false;
}

int GameWindow::width() { return readInt(ix::width); }

int GameWindow::height() { return readInt(ix::height); }

int GameWindow::colourDepth() { return readInt(ix::colourdepth); }

int GameWindow::depthBuffer() { return readInt(ix::depthbuffer); }

bool GameWindow::fullScreen() { return static_cast<bool>(settings().Get(ix::fullscreen)); }

std::string GameWindow::title() { return static_cast<const char*>(tulve::tstring(settings().Get(ix::title))); }

Colour GameWindow::clearColour() { return Colour(clearComponent(ix::r), clearComponent(ix::g), clearComponent(ix::b)); }

void GameWindow::clearColour(const Colour& colour) {
    const OID clear = DB::child(settings(), ix::clearcolour);
    clear.Set(ix::r, OID(colour.r));
    clear.Set(ix::g, OID(colour.g));
    clear.Set(ix::b, OID(colour.b));
}

void GameWindow::resolution(int w, int h) {
    const OID window = settings();
    window.Set(ix::width, OID(w));
    window.Set(ix::height, OID(h));
}

void GameWindow::position(int x, int y) {
    const OID window = settings();
    window.Set(ix::x, OID(x));
    window.Set(ix::y, OID(y));
}

void GameWindow::depthBuffer(int bits) { settings().Set(ix::depthbuffer, OID(bits)); }

void GameWindow::fullScreen(bool on) { settings().Set(ix::fullscreen, OID(on)); }

void GameWindow::title(const char* text) { settings().Set(ix::title, tulve::tstring::verbatim(text).oid()); }

} // namespace qen
