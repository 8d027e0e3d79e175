// The game's attribute and object names, interned once the database is up, so that a
// misspelt name is a compile error rather than an attribute that silently reads Null.
#pragma once

#include "objectdb/oid.h"

// One entry per name: the C++ name is the script's name.
#define GAME_NAMES(X)                                                                                  \
    X(plane) X(rvelocity) X(force) X(offset) X(speed) X(teeth) X(bite) X(taper) X(type) X(platform)   \
    X(startx) X(starty) X(startz) X(endx) X(endy) X(endz) X(goal)                                      \
    X(jumpHeight) X(gravity) X(runSpeed) X(player) X(gears) X(light0) X(menu) X(p) X(g)          \
    X(ridle) X(lidle) X(rstart) X(lstart) X(rrun) X(lrun) X(rjump) X(ljump) X(turnright) X(turnleft)  \
    X(heading) X(caption) X(jump) X(land) X(death) X(finish) X(game) X(settings) X(records) X(time)       \
    X(deaths) X(file)

namespace game {

namespace ix {

#define GAME_DECLARE_NAME(name) extern tulve::OID name;
GAME_NAMES(GAME_DECLARE_NAME)
#undef GAME_DECLARE_NAME

} // namespace ix

// Gives every game name its identifier; run once the database is up, before the level loads.
void createIndices();

} // namespace game
