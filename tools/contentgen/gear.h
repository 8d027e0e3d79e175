// The gear wheels: flat slabs in the x-y plane whose outline is the outline the game's gears
// collide with, for the same teeth, radius, bite and taper.
#pragma once

#include <string>
#include <vector>

namespace contentgen {

struct GearShape {
    const char* name;
    int teeth;
    float radius; // of the gaps between teeth
    float bite;   // height of a tooth above the gaps
    float taper;  // share of a tooth's top cut away, half at each side
};

extern const GearShape GEARS[3];
const float GEAR_THICKNESS = 0.5f;

struct Point2 {
    float x, y;
};

// The outline's corners in order of increasing angle, each flank the edge between a gap's
// end and a tooth top's end; a gap's arc is followed through steps straight pieces.
std::vector<Point2> gearOutline(const GearShape& gear, int steps);

// Writes every gear model into dir (which exists); false when a file cannot be written.
bool writeGears(const std::string& dir);

} // namespace contentgen
