// The mouse reaches the game through QEN.mouse: buttons True while held, the pointer's
// position, and in captured mode its movement each frame.
#pragma once

#include "objectdb/oid.h"

namespace qen {

class ISprite;
class Sprite;

class Mouse {
public:
    static tulve::OID BTN_LEFT, BTN_RIGHT, BTN_MIDDLE;
    // The screen sprite that draws the pointer, 20 pixels square unless a script resizes it.
    static ISprite* s_cursor;

    static void initialise();
    // The cursor belongs to the instance registry, which deletes it after this.
    static void finalise() { s_cursor = nullptr; }
    // Buttons: 1 left, 2 middle, 3 right; others are ignored.
    static void btnDown(int button);
    static void btnUp(int button);
    // Once a frame: the pointer's position and, while it is captured, its movement, after
    // which it goes back to the middle of the window.
    static void update();
    // Draws the pointer's sprite over the scene, centred on QEN.mouse.x and y, while the
    // pointer is free.
    static void draw();
    // Hides the system pointer again, as a new window shows it.
    static void reset();

    static int x();
    static int y();
    static int z();
    static int deltax();
    static int deltay();
    static int deltaz();
    static bool visible();
    static void visible(bool free);
    // The pointer's sheet: QEN.mouse.cursor, else the default sheet; none when neither exists.
    static Sprite* cursor();
    static void cursor(Sprite* sheet);
    static bool btnPressed(const tulve::OID& button);

private:
    static void record(int button, bool down);
};

} // namespace qen
