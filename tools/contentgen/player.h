// The player: a jointed figure of boxes, 1.6 units tall, standing on y = 0 and facing +x,
// with key frames at 24 a second for every animation the game plays.
#pragma once

#include <string>

namespace contentgen {

struct PlayerAnimation {
    const char* name;
    int first, last; // key frames, inclusive
    bool loops;
};

extern const PlayerAnimation PLAYER_ANIMATIONS[10];
const float PLAYER_FPS = 24;

// Writes models/player.ms3d's content into dir (which exists); false when it cannot be written.
bool writePlayer(const std::string& dir);

} // namespace contentgen
