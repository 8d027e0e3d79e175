// The engine host run as a user runs it, on a scene script with a sprite and a primitive: the
// screenshot of its last frame shows both where the scene puts them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/picture.h"
#include "support/run_program.h"

namespace {

TEST(HostDraw, ASpriteAndAPrimitiveShowInTheScreenshot) {
    char pattern[] = "/tmp/qen_draw_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    // Lighting off; a red box left of the view's middle and a green billboard right of it. Both
    // colours come from textures under a white colour: with lighting off a material sets the
    // current colour only when another material was bound last, and the sprite's tint sets it too.
    std::ofstream(folder + "/scene.tvs")
        << "qen(lighting) = {(enabled, false)};\n"
           "qen(materials) = {(red, {(diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)}), (texture, {(width, 2), (height, 2),"
           " (compress, false), (defaultcolour, {(r, 1.0), (a, 1.0)})})})};\n"
           "qen(sprites) = {(green, {(billboard, true), (texture, {(width, 2), (height, 2), (compress, false),"
           " (defaultcolour, {(g, 1.0), (a, 1.0)})})})};\n"
           "%define populate {\n"
           "  qen(scenes)(cur)(instances)(primitives) = {(box, {(x, -2), (z, -10), (material, qen(materials)(red))})};\n"
           "  qen(scenes)(cur)(instances)(sprites) = {(s, {(sprite, qen(sprites)(green)), (x, 2), (z, -10),"
           " (width, 1), (height, 1), (tint, {(r, 1), (g, 1), (b, 1), (a, 1)})})};\n"
           "}\n"
           "qen(core)(macros)(populate)(trigger) = qen(running);\n";
    const auto got = testsupport::runProgram(
        QEN_HOST_PATH, {"--frames", "2", "--fixed-dt", "0.02", "--screenshot", "out.png", "scene.tvs"}, "", folder);
    ASSERT_EQ(got.status, 0) << got.err;
    const testsupport::Picture picture = testsupport::readPng(folder + "/out.png");
    ASSERT_TRUE(picture.read);
    const unsigned middle = picture.height / 2;
    unsigned redLeft = 0, redRight = 0, greenLeft = 0, greenRight = 0;
    for (unsigned x = 0; x < picture.width; ++x) {
        const auto p = picture.at(x, middle);
        const bool left = x < picture.width / 2;
        if (p == std::array<unsigned char, 3>{255, 0, 0}) ++(left ? redLeft : redRight);
        if (p == std::array<unsigned char, 3>{0, 255, 0}) ++(left ? greenLeft : greenRight);
    }
    EXPECT_GT(redLeft, 10u);
    EXPECT_EQ(redRight, 0u);
    EXPECT_GT(greenRight, 10u);
    EXPECT_EQ(greenLeft, 0u);
    std::filesystem::remove_all(folder);
}

} // namespace
