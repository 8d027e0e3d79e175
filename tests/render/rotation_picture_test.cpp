// Instances turned by their angles alone, as a script sets them: the engine host's screenshots
// of a box, a sprite and a billboard show the turn, and a turn that follows qen(time) under a
// fixed clock shows at each frame exactly the angle it has reached.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/picture.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

// Lighting off, one long red thing 10 units ahead; ANGLE is replaced by the angle's
// expression. The instance is made once the scene exists.
struct Kind {
    const char* name;
    const char* section;
    const char* instance; // attributes, with ANGLE where the angle goes
};

const Kind KINDS[] = {
    {"box", "primitives", "(primitive, cube), (width, 4), (height, 1), (depth, 0.5), (z, -10), (material, qen(materials)(red)), (yaw, ANGLE)"},
    {"sprite", "sprites", "(sprite, qen(sprites)(flat)), (width, 4), (height, 1), (z, -10), (roll, ANGLE)"},
    {"billboard", "sprites", "(sprite, qen(sprites)(facing)), (width, 4), (height, 1), (z, -10), (roll, ANGLE)"},
};

std::string scene(const Kind& kind, const std::string& angle) {
    std::string instance = kind.instance;
    instance.replace(instance.find("ANGLE"), 5, angle);
    const std::string red = "{(width, 2), (height, 2), (compress, false), (defaultcolour, {(r, 1.0), (a, 1.0)})}";
    return "qen(lighting) = {(enabled, false)};\n"
           "qen(materials) = {(red, {(diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)}), (texture, " + red + ")})};\n"
           "qen(sprites) = {(flat, {(billboard, false), (texture, " + red + ")}), (facing, {(billboard, true), (texture, " + red + ")})};\n"
           "%define populate {\n"
           "  qen(scenes)(cur)(instances)(" + kind.section + ") = {(thing, {" + instance + "})};\n"
           "}\n"
           "qen(core)(macros)(populate)(trigger) = qen(running);\n";
}

class RotationPicture : public ::testing::Test {
protected:
    // The host's last frame after frames frames of 0.1 s, with the angle given by expression.
    testsupport::Picture shot(const Kind& kind, const std::string& angle, int frames) {
        std::ofstream("scene.tvs") << scene(kind, angle);
        const auto got = testsupport::runProgram(
            QEN_HOST_PATH, {"--frames", std::to_string(frames), "--fixed-dt", "0.1", "--screenshot", "out.png", "scene.tvs"});
        EXPECT_EQ(got.status, 0) << got.err;
        testsupport::Picture picture = testsupport::readPng("out.png");
        EXPECT_TRUE(picture.read);
        return picture;
    }

    testsupport::ScratchFolder m_scratch{"qen_rotation"};
};

// A quarter turn shows the thing end on (box) or upright (sprites): far fewer red pixels across
// the middle row than at no turn.
TEST_F(RotationPicture, AnglesSetByAScriptTurnEveryKind) {
    for (const Kind& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        const testsupport::Picture still = shot(kind, "0", 2);
        const testsupport::Picture across = shot(kind, "1.5707963", 2);
        unsigned stillRow = 0, acrossRow = 0;
        for (unsigned x = 0; x < still.width; ++x) {
            stillRow += still.at(x, still.height / 2)[0] > 128;
            acrossRow += across.at(x, across.height / 2)[0] > 128;
        }
        EXPECT_GT(stillRow, 100u);
        EXPECT_LT(acrossRow * 2, stillRow) << stillRow << " " << acrossRow;
    }
}

// Turning at one radian a second by a definition on qen(time): frame 5 shows 0.5 and frame 9
// shows 0.9, exactly as a box set still at those angles shows them.
TEST_F(RotationPicture, ATurnFollowingTheClockShowsTheAngleOfEachFrame) {
    const Kind& box = KINDS[0];
    const testsupport::Picture five = shot(box, "qen(time)", 5);
    const testsupport::Picture nine = shot(box, "qen(time)", 9);
    EXPECT_NE(five.rgb, nine.rgb);
    EXPECT_EQ(five.rgb, shot(box, "0.5", 5).rgb);
    EXPECT_EQ(nine.rgb, shot(box, "0.9", 9).rgb);
}

} // namespace
