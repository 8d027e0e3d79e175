// Pictures the engine host draws from scene scripts, read from its screenshots: colours each
// draw asks for whatever was drawn before it, blended instances over what stands behind them,
// mipmapped textures far away, images stored top row first, text beyond ASCII, and files
// chosen by their last extension.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/ms3d_writer.h"
#include "support/picture.h"
#include "support/run_program.h"

namespace {

using Pixel = std::array<unsigned char, 3>;

// No lighting, a black background, and the populate macro that fills the current scene with
// the instances given once the engine runs.
std::string scene(const std::string& settings, const std::string& instances) {
    return "qen(lighting) = {(enabled, false)};\n" + settings + "\n%define populate {\n" + instances +
           "\n}\nqen(core)(macros)(populate)(trigger) = qen(running);\n";
}

// An uncompressed 24-bit TGA of width x height pixels given top row first, stored in the
// file top row first (with the descriptor saying so) or bottom row first.
std::string tga(int width, int height, const std::vector<Pixel>& topFirst, bool storeTopFirst) {
    std::string file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int v : {width, height}) file += {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    file += {24, static_cast<char>(storeTopFirst ? 0x20 : 0)};
    for (int row = 0; row < height; ++row) {
        const int y = storeTopFirst ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const Pixel& p = topFirst[static_cast<size_t>(y) * width + x];
            file += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
        }
    }
    return file;
}

// A checker of squares of side texels, black and white, as TGA rows.
std::vector<Pixel> checker(int size, int side) {
    std::vector<Pixel> pixels;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool white = (x / side + y / side) % 2 == 0;
            pixels.push_back(white ? Pixel{255, 255, 255} : Pixel{0, 0, 0});
        }
    }
    return pixels;
}

int difference(const Pixel& a, const Pixel& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

class HostPictures : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qen_pictures_XXXXXX";
        m_folder = mkdtemp(pattern);
    }
    // A failing test leaves its pictures to look at.
    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "pictures kept in " << m_folder << "\n";
        } else {
            std::filesystem::remove_all(m_folder);
        }
    }

    void file(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = std::filesystem::path(m_folder) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // The last of frames frames the host draws of the script, as the screenshot name.png.
    testsupport::Picture draw(const std::string& name, const std::string& script, int frames = 3) {
        file(name + ".tvs", script);
        const auto got = testsupport::runProgram(QEN_HOST_PATH,
                                                 {"--frames", std::to_string(frames), "--fixed-dt", "0.02", "--echo",
                                                  "--screenshot", name + ".png", name + ".tvs"},
                                                 "", m_folder, std::chrono::seconds(60));
        m_log = got.err;
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.err.find("@err"), std::string::npos) << got.err;
        testsupport::Picture picture = testsupport::readPng(m_folder + "/" + name + ".png");
        EXPECT_TRUE(picture.read) << name;
        return picture;
    }

    std::string m_folder;
    std::string m_log;
};

// Text and particles set the current colour as they draw; an unlit grey box drawn in a later
// frame still gets its material's grey, and so does the floor under the particles.
TEST_F(HostPictures, AnUnlitMaterialKeepsItsColourAfterTextAndParticles) {
    const testsupport::Picture picture = draw(
        "grey",
        scene("qen(materials) = {(grey, {(diffuse, {(r, 0.4), (g, 0.4), (b, 0.45), (a, 1)})})};\n"
              "qen(fonts) = {(default, {(name, \"courier\"), (size, 16)})};\n"
              "qen(particles)(default) = {(number, 1), (0, {(life, 100), (startsize, 0.2), (endsize, 0.2),"
              " (velocity, {(y, 1.0)}), (startcolour, {(r, 1), (g, 1), (b, 1), (a, 1)}),"
              " (endcolour, {(r, 1), (g, 1), (b, 1), (a, 1)})})};",
              "qen(scenes)(cur)(instances)(primitives) = {(box, {(x, -1), (z, -6), (material, qen(materials)(grey))}),"
              " (floor, {(y, -2), (z, -10), (width, 20), (height, 0.5), (depth, 8), (material, qen(materials)(grey))})};\n"
              "qen(scenes)(cur)(instances)(objects) = {(words, {(x, 20), (y, 20), (text, \"Hello\"),"
              " (colour, {(r, 1), (g, 1), (b, 1), (a, 1)})})};\n"
              "qen(scenes)(cur)(instances)(particles) = {(fountain, {(x, 3), (y, -1.8), (z, -10), (rate, 50),"
              " (enabled, true), (world, true)})};"));
    ASSERT_TRUE(picture.read);
    const Pixel grey{102, 102, 115};
    // The box, left of the middle; the floor, low in the picture.
    EXPECT_LE(difference(picture.at(picture.width / 2 - 80, picture.height / 2), grey), 3);
    EXPECT_LE(difference(picture.at(picture.width / 2 + 30, picture.height * 7 / 10), grey), 3);
}

// Two half-transparent boxes in front of a checker wall, all three where the octree draws the
// boxes first, the nearer one before the farther: on the root's middle planes, filed nearer
// box first, and each moved once, which turns the root's list round. The wall still shows
// through both, and the nearer blue box blends over the farther red one.
TEST_F(HostPictures, BlendedInstancesDrawAfterTheOthersFarthestFirst) {
    file("wall.tga", tga(32, 32, checker(32, 1), false));
    const testsupport::Picture picture = draw(
        "blend",
        scene("qen(materials) = {(wall, {(diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)}),"
              " (texture, {(filename, \"wall.tga\"), (compress, false)})}),"
              " (red, {(diffuse, {(r, 1), (a, 0.5)}), (blending, normal)}),"
              " (blue, {(diffuse, {(b, 1), (a, 0.5)}), (blending, normal)})};",
              "qen(scenes)(cur)(instances)(primitives) = {(near, {(x, 0.8), (z, -5), (width, 1), (height, 1),"
              " (depth, 0.2), (material, qen(materials)(blue))})};\n"
              "qen(scenes)(cur)(instances)(primitives)(far) = {(x, 0), (z, -7), (width, 2), (height, 2), (depth, 0.2),"
              " (material, qen(materials)(red))};\n"
              "qen(scenes)(cur)(instances)(primitives)(wall) = {(z, -12), (width, 16), (height, 16), (depth, 0.5),"
              " (material, qen(materials)(wall))};"));
    ASSERT_TRUE(picture.read);
    // Inside the red box only, left of the blue one: red over the light and the dark of the wall.
    int darkest = 255, lightest = 0, notRed = 0;
    for (unsigned y = picture.height / 2 - 40; y < picture.height / 2 + 40; ++y) {
        for (unsigned x = picture.width / 2 - 60; x < picture.width / 2 + 20; ++x) {
            const Pixel p = picture.at(x, y);
            if (p[0] < 120 || p[2] > p[0] / 2) ++notRed;
            darkest = std::min<int>(darkest, p[1]);
            lightest = std::max<int>(lightest, p[1]);
        }
    }
    EXPECT_EQ(notRed, 0);
    EXPECT_GT(lightest - darkest, 60) << "the wall shows through the red box";
    const unsigned y = picture.height / 2;
    // Where the blue box covers the red one, both show: blue over (red over the wall).
    unsigned both = 0;
    for (unsigned x = picture.width / 2 + 32; x < picture.width / 2 + 62; ++x) {
        const Pixel p = picture.at(x, y);
        if (p[0] >= 50 && p[2] >= 100) ++both;
    }
    EXPECT_EQ(both, 30u);
}

// A checker floor running to the horizon: mipmapped it fades to grey far away; without
// mipmaps the far rows are a noise of black and white texels.
TEST_F(HostPictures, MipmapsSmoothTheFarFloor) {
    file("floor.tga", tga(256, 256, checker(256, 1), false));
    const auto floor = [this](const char* name, const char* mipmap) {
        return draw(name, scene(std::string("qen(materials) = {(floor, {(diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)}),"
                                            " (texture, {(filename, \"floor.tga\"), (compress, false), (mipmap, ") +
                                    mipmap + ")})})};",
                                "qen(scenes)(cur)(instances)(primitives) = {(floor, {(y, -1), (z, -100),"
                                " (width, 200), (height, 0.01), (depth, 200), (material, qen(materials)(floor))})};"));
    };
    const testsupport::Picture plain = floor("plain", "false"), mipmapped = floor("mipmapped", "true");
    ASSERT_TRUE(plain.read && mipmapped.read);
    // The rows a little below the horizon (just below the middle), where many texels meet in a pixel.
    const auto roughness = [](const testsupport::Picture& p) {
        long sum = 0;
        for (unsigned y = p.height / 2 + 8; y < p.height / 2 + 16; ++y) {
            for (unsigned x = 1; x < p.width; ++x) sum += difference(p.at(x, y), p.at(x - 1, y));
        }
        return sum;
    };
    const long rough = roughness(plain), smooth = roughness(mipmapped);
    EXPECT_GT(rough, 4 * smooth) << rough << " against " << smooth;
    // Far away the mipmapped floor is the checker's average grey.
    const Pixel far = mipmapped.at(mipmapped.width / 2, mipmapped.height / 2 + 12);
    EXPECT_LE(difference(far, {128, 128, 128}), 12) << int(far[0]) << "," << int(far[1]) << "," << int(far[2]);
}

// The same picture from a file stored top row first and from one stored bottom row first:
// both draw the same, red at the top.
TEST_F(HostPictures, ATgaStoredTopRowFirstDrawsTheRightWayUp) {
    const std::vector<Pixel> picture = {{255, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 0, 255}}; // 2 x 2, top row red
    const auto wall = [&](const char* name, bool topFirst) {
        file(std::string(name) + ".tga", tga(2, 2, picture, topFirst));
        return draw(name, scene(std::string("qen(materials) = {(wall, {(diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)}),"
                                            " (texture, {(filename, \"") + name + ".tga\"), (compress, false)})})};",
                                "qen(scenes)(cur)(instances)(primitives) = {(wall, {(z, -6), (width, 4), (height, 4),"
                                " (depth, 0.1), (material, qen(materials)(wall))})};"));
    };
    const testsupport::Picture top = wall("top", true), bottom = wall("bottom", false);
    ASSERT_TRUE(top.read && bottom.read);
    EXPECT_EQ(top.rgb, bottom.rgb);
    // The texels' centres, a quarter of the wall from its top and from its bottom.
    const Pixel upper = top.at(top.width / 2, top.height / 2 - 75), lower = top.at(top.width / 2, top.height / 2 + 75);
    EXPECT_LE(difference(upper, {255, 0, 0}), 12) << int(upper[0]) << "," << int(upper[2]);
    EXPECT_LE(difference(lower, {0, 0, 255}), 12) << int(lower[0]) << "," << int(lower[2]);
}

// A model file in a folder whose name has another model format's extension is read by the
// loader its own last extension names.
TEST_F(HostPictures, AModelFileIsReadByItsLastExtension) {
    testsupport::Ms3dWriter square;
    square.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    testsupport::Ms3dTriangle a, b;
    a.vertices = {0, 1, 2};
    b.vertices = {0, 2, 3};
    square.triangles = {a, b};
    square.groups = {{{0, 1}, 0}};
    square.materials = {{"paint", {1, 1, 1, 1}, {0, 1, 0, 1}, {}, 0, ""}};
    file("a.x/square.ms3d", square.bytes());
    const testsupport::Picture picture = draw(
        "model", scene("qen(models) = {(square, {(filename, \"a.x/square.ms3d\")})};",
                       "qen(scenes)(cur)(instances)(models) = {(s, {(model, qen(models)(square)), (z, -5)})};"));
    ASSERT_TRUE(picture.read);
    EXPECT_NE(picture.at(picture.width / 2, picture.height / 2), (Pixel{0, 0, 0})) << m_log;
}

// "café" drawn whole: its line reaches a letter further than "caf" does.
TEST_F(HostPictures, TextBeyondAsciiIsDrawn) {
    const testsupport::Picture picture = draw(
        "text", scene("qen(fonts) = {(default, {(name, \"Liberation Sans\"), (size, 32)})};",
                      "qen(scenes)(cur)(instances)(objects) = {(whole, {(x, 20), (y, 20), (text, \"caf\xC3\xA9\"),"
                      " (colour, {(r, 1), (g, 1), (b, 1), (a, 1)})}), (part, {(x, 20), (y, 100), (text, \"caf\"),"
                      " (colour, {(r, 1), (g, 1), (b, 1), (a, 1)})})};"));
    ASSERT_TRUE(picture.read);
    // The rightmost lit column in the rows of each line.
    const auto right = [&](unsigned top, unsigned bottom) {
        unsigned found = 0;
        for (unsigned y = top; y < bottom; ++y) {
            for (unsigned x = 0; x < picture.width; ++x) {
                if (picture.at(x, y) != Pixel{0, 0, 0}) found = std::max(found, x);
            }
        }
        return found;
    };
    const unsigned whole = right(10, 70), part = right(90, 150);
    EXPECT_GT(part, 40u);
    EXPECT_GT(whole, part + 10) << "\u00e9 drawn";
}

} // namespace
