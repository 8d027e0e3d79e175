// The game's sound effects, synthesised: a rising chirp for a jump, a dull thump for a landing
// a long falling chirp for a death and a rising arpeggio for reaching the goal.
#pragma once

#include <string>

namespace contentgen {

const int SOUND_RATE = 22050;

// Writes every sound into dir (which exists); false when a file cannot be written.
bool writeSounds(const std::string& dir);

} // namespace contentgen
