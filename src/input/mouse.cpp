/*
 * Keeps QEN.mouse in the object database up to date and draws the pointer. initialise builds the
 * mouse, buttons and axes children, sets the button names and hides the system pointer, so it must
 * run before the other calls, which look those children up. btnDown and btnUp store held flags.
 * update writes the pointer's position each frame and, while the pointer is captured, its movement
 * as deltas and axis values before warping it back to the window's centre; draw shows the cursor
 * sprite only while the pointer is free.
 */
#include "mouse.h"

#include "src/core/db.h"
#include "src/core/clock.h"
#include "src/core/index.h"
#include "src/platform/sdl_window.h"
#include "src/render/isprite.h"
#include "src/render/sprite.h"
#include "src/window/window.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

OID Mouse::BTN_LEFT, Mouse::BTN_RIGHT, Mouse::BTN_MIDDLE;
ISprite* Mouse::s_cursor = nullptr;

namespace {

// Pointer movement in pixels a frame, times frames a second, over this gives an axis speed.
const float AXIS_SCALE = 3000.0f;
const float CURSOR_SIZE = 20.0f;

// Looked up again on each call, so every helper works on whatever object QEN.mouse holds at the
// time.
OID settings() { return QEN.Get(ix::mouse); }

OID buttons() { return settings().Get(ix::buttons); }

int readInt(const OID& key) { return static_cast<int>(settings().Get(key)); }

} // namespace

void Mouse::initialise() {
    const OID mouse = DB::child(QEN, ix::mouse);
    DB::child(mouse, ix::buttons);
    const OID axes = DB::child(mouse, ix::axes);
    DB::child(axes, OID(0));
    DB::child(axes, OID(1));
    BTN_LEFT = ix::left;
    BTN_RIGHT = ix::right;
    BTN_MIDDLE = ix::middle;
    platform::showPointer(false);
    s_cursor = Instance::create<ISprite>();
    s_cursor->set(ix::width, OID(CURSOR_SIZE));
    s_cursor->set(ix::height, OID(CURSOR_SIZE));
    s_cursor->set(ix::world, tulve::False); // in window pixels
}

void Mouse::record(int button, bool down) {
    // Ordered to match the numbering 1 left, 2 middle, 3 right: button 2 gives names[1], the
    // middle button.
    const OID names[] = {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT};
    if (button < 1 || button > 3) return;
    const OID held = buttons();
    held.Set(names[button - 1], OID(down));
}

void Mouse::btnDown(int button) { record(button, true); }

void Mouse::btnUp(int button) { record(button, false); }

void Mouse::update() {
    if (!GameWindow::exists()) return;
    int pointerX = 0, pointerY = 0;
    platform::pointerPosition(pointerX, pointerY);
    const platform::Rect window = GameWindow::outerRect();
    const OID mouse = settings();
    // The visible flag means the pointer is free; false puts it in captured mode.
    const bool captured = !visible();
    // The centre is measured from the outer rectangle, and the pointer goes back to the same point.
    const int centreX = window.x + GameWindow::width() / 2, centreY = window.y + GameWindow::height() / 2;
    // With the window at x 100 and 800 wide the centre is 500; a pointer at 510 gives dx 10.
    const int dx = pointerX - centreX, dy = pointerY - centreY;
    if (captured) {
        mouse.Set(ix::deltax, OID(dx));
        mouse.Set(ix::deltay, OID(dy));
    }
    mouse.Set(ix::x, OID(pointerX - window.x));
    mouse.Set(ix::y, OID(pointerY - window.y));
    if (!captured) return;
    const OID axes = mouse.Get(ix::axes);
    const float fps = Clock::getFPS();
    // At 60 frames a second a dx of 10 gives 10 times 60 over 3000, an axis value of 0.2.
    axes.Get(OID(0)).Set(ix::value, OID(static_cast<float>(dx) * fps / AXIS_SCALE));
    axes.Get(OID(1)).Set(ix::value, OID(static_cast<float>(dy) * fps / AXIS_SCALE));
    // Warping back means the next frame's offset from the centre is only the movement since this
    // one.
    platform::warpPointer(centreX, centreY);
}

void Mouse::draw() {
    if (!s_cursor || !visible()) return;
    const OID sheet = settings().Get(ix::cursor);
    // A Null cursor leaves the sprite with the sheet it already had.
    if (sheet != tulve::Null) s_cursor->set(ix::sprite, sheet);
    s_cursor->position(Vector3D(static_cast<float>(x()), static_cast<float>(y()), 0));
    s_cursor->draw();
}

void Mouse::reset() { platform::showPointer(false); }

int Mouse::x() { return readInt(ix::x); }

int Mouse::y() { return readInt(ix::y); }

int Mouse::z() { return readInt(ix::z); }

int Mouse::deltax() { return readInt(ix::deltax); }

int Mouse::deltay() { return readInt(ix::deltay); }

int Mouse::deltaz() { return readInt(ix::deltaz); }

bool Mouse::visible() { return static_cast<bool>(settings().Get(ix::visible)); }

void Mouse::visible(bool free) { settings().Set(ix::visible, OID(free)); }

Sprite* Mouse::cursor() { return Resource::convert<Sprite>(settings().Get(ix::cursor)); }

void Mouse::cursor(Sprite* sheet) { settings().Set(ix::cursor, sheet ? sheet->getID() : tulve::Null); }

bool Mouse::btnPressed(const OID& button) { return static_cast<bool>(buttons().Get(button)); }

} // namespace qen
