// The model viewer, run as a user runs it: reports of model and picture files without a
// window, thumbnails rendered headless, the keys, animations that play, models turned upright,
// pictures, and files that cannot be loaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/picture.h"
#include "support/run_program.h"

namespace {

// A cube of 12 triangles in two material sections, its faces naming vertices file-wide.
const char* const CUBE = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                         "usemtl red\nf 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nusemtl blue\nf 2 6 7 3\nf 3 7 8 4\nf 5 1 4 8\n";

// A square on the frame "Box", and two animation sets that hold it one up or one to the side.
const char* const BOX_X = R"(xof 0303txt 0032
Frame Box {
 FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }
 Mesh Square {
  4;
  -1;-1;0;, 1;-1;0;, 1;1;0;, -1;1;0;;
  4;
  3;0,1,2;, 3;0,2,3;, 3;0,2,1;, 3;0,3,2;;
  MeshNormals { 4; 0;0;1;, 0;0;1;, 0;0;1;, 0;0;1;; 4; 3;0,1,2;, 3;0,2,3;, 3;0,2,1;, 3;0,3,2;; }
 }
}
AnimationSet Up {
 Animation { {Box} AnimationKey { 0; 2; 0;4;1,0,0,0;;, 10;4;1,0,0,0;;; } AnimationKey { 2; 2; 0;3;0,1,0;;, 10;3;0,1,0;;; } }
}
AnimationSet Side {
 Animation { {Box} AnimationKey { 0; 2; 0;4;1,0,0,0;;, 10;4;1,0,0,0;;; } AnimationKey { 2; 2; 0;3;1,0,0;;, 10;3;1,0,0;;; } }
}
)";

// A box ten long in z and one across: lying along z, or standing when z is up.
const char* const POLE = "v -0.5 -0.5 -5\nv 0.5 -0.5 -5\nv 0.5 0.5 -5\nv -0.5 0.5 -5\n"
                         "v -0.5 -0.5 5\nv 0.5 -0.5 5\nv 0.5 0.5 5\nv -0.5 0.5 5\n"
                         "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

using Pixel = std::array<unsigned char, 3>;

// The smallest rectangle holding every pixel unlike the corner's (the clear colour), below the
// overlay's line.
struct Extent {
    unsigned width = 0, height = 0;
};
Extent drawn(const testsupport::Picture& p) {
    unsigned left = p.width, right = 0, top = p.height, bottom = 0;
    const Pixel clear = p.at(p.width - 1, p.height - 1);
    for (unsigned y = 30; y < p.height; ++y) {
        for (unsigned x = 0; x < p.width; ++x) {
            if (p.at(x, y) == clear) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    return right < left ? Extent{} : Extent{right - left + 1, bottom - top + 1};
}

class ViewRun : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qen_view_XXXXXX";
        m_folder = mkdtemp(pattern);
        std::ofstream(m_folder + "/cube.obj") << CUBE;
        // A 2 × 1 TGA: raw, 24 bits.
        std::ofstream(m_folder + "/pic.tga", std::ios::binary)
            << std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\1\0\x18\0", 18) << std::string(6, '\x7f');
        std::ofstream(m_folder + "/empty.x");
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    testsupport::Outcome view(const std::vector<std::string>& arguments) {
        return testsupport::runProgram(QEN_VIEW_PATH, arguments, "", m_folder);
    }
    // The window after the given frames of a fixed clock, with the arguments before them.
    testsupport::Picture shot(std::vector<std::string> arguments, int frames, const std::string& name = "shot.png") {
        arguments.insert(arguments.end(), {"--frames", std::to_string(frames), "--fixed-dt", "0.02", "--screenshot", name});
        const testsupport::Outcome run = view(arguments);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        return testsupport::readPng(m_folder + "/" + name);
    }
    // The game's player, as the generator makes it.
    std::string player() {
        EXPECT_EQ(testsupport::runProgram(CONTENTGEN_PATH, {m_folder + "/content"}).status, 0);
        return m_folder + "/content/models/player.ms3d";
    }

    std::string m_folder;
};

TEST_F(ViewRun, InfoReportsMeshesMaterialsAndBoundsOfModelsAndTheSizeOfPictures) {
    const testsupport::Outcome run = view({"--info", "cube.obj", "pic.tga"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const char* line : {"file: cube.obj", "kind: model", "loaded: true", "meshes: 2",
                             "  vertices 18 triangles 6 material (engine material)", "joints: 0", "animations: 0",
                             "min: -1 -1 -1", "max: 1 1 1", "file: pic.tga", "format: TGA", "width: 2", "height: 1",
                             "channels: 3"}) {
        EXPECT_NE(run.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("load_ms: "), std::string::npos);
}

TEST_F(ViewRun, JsonGivesOneObjectAFileAndAFailureSetsTheStatus) {
    const testsupport::Outcome run = view({"--info", "--json", "cube.obj", "empty.x", "missing.png"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    std::istringstream lines(run.out);
    std::string cube, empty, missing;
    std::getline(lines, cube);
    std::getline(lines, empty);
    std::getline(lines, missing);
    EXPECT_EQ(cube.rfind("{\"file\":\"cube.obj\",\"kind\":\"model\",", 0), 0u) << cube;
    EXPECT_NE(cube.find("\"loaded\":true"), std::string::npos) << cube;
    EXPECT_NE(cube.find("\"meshes\":[{\"vertices\":18,\"triangles\":6,"), std::string::npos) << cube;
    EXPECT_NE(cube.find("\"min\":[-1,-1,-1]"), std::string::npos) << cube;
    EXPECT_EQ(cube.back(), '}');
    EXPECT_NE(empty.find("\"loaded\":false"), std::string::npos) << empty;
    EXPECT_NE(empty.find("Could not load empty.x"), std::string::npos) << empty;
    EXPECT_NE(missing.find("\"format\":\"PNG\""), std::string::npos) << missing;
    EXPECT_NE(missing.find("\"loaded\":false"), std::string::npos) << missing;
}

// The cube framed by its sphere fills the middle of the picture, lit, on the clear colour.
TEST_F(ViewRun, AThumbnailIsRenderedHeadless) {
    const testsupport::Outcome run = view({"cube.obj", "--frames", "3", "--fixed-dt", "0.02", "--screenshot", "thumb.png"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const testsupport::Picture p = testsupport::readPng(m_folder + "/thumb.png");
    ASSERT_EQ(p.width, 800u);
    const auto centre = p.at(400, 300), corner = p.at(5, 5);
    EXPECT_NE(centre, corner) << "the model is drawn in the middle";
    EXPECT_GT(centre[0] + centre[1] + centre[2], 60) << "and lit";
}

TEST_F(ViewRun, BadUsageIsRefused) {
    EXPECT_EQ(view({}).status, 2);
    EXPECT_EQ(view({"--anim"}).status, 2);
    EXPECT_EQ(view({"--up", "w", "cube.obj"}).status, 2);
}

// The game's player plays its animation at the file's rate, with nothing named on the command line.
TEST_F(ViewRun, AModelsAnimationPlaysAtItsOwnRate) {
    const std::string file = player();
    const auto early = shot({file}, 2, "early.png");
    const auto later = shot({file}, 60, "later.png");
    ASSERT_TRUE(early.read && later.read);
    EXPECT_NE(early.rgb, later.rgb) << "frames 2 and 60 show different poses";
}

// Each key, pressed on the first frame, changes the picture: A the animation (Up to Side), W
// wire frames, B the bones, N the normals, U another axis up.
TEST_F(ViewRun, TheKeysChangeWhatIsShown) {
    std::ofstream(m_folder + "/box.x") << BOX_X;
    const std::string hero = player();
    const struct {
        const char* key;
        std::string file;
    } cases[] = {{"a", "box.x"}, {"w", hero}, {"b", hero}, {"n", hero}, {"u", hero}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::ofstream(m_folder + "/keys.txt") << "1 key " << c.key << " down\n2 key " << c.key << " up\n";
        const auto plain = shot({c.file}, 4, "plain.png");
        const auto pressed = shot({c.file, "--replay", "keys.txt"}, 4, "pressed.png");
        ASSERT_TRUE(plain.read && pressed.read);
        EXPECT_NE(plain.rgb, pressed.rgb);
    }
}

TEST_F(ViewRun, AModelIsTurnedWithTheAxisNamedUp) {
    std::ofstream(m_folder + "/pole.obj") << POLE;
    const Extent lying = drawn(shot({"pole.obj"}, 2));
    const Extent standing = drawn(shot({"pole.obj", "--up", "z"}, 2));
    EXPECT_GT(lying.width, lying.height) << "z lies across the picture";
    EXPECT_GT(standing.height, 2 * standing.width) << "z points up the picture";
}

TEST_F(ViewRun, APictureIsShownWhole) {
    // A 2 × 1 TGA: a red pixel and a blue one, stretched across the window's middle.
    std::ofstream(m_folder + "/pair.tga", std::ios::binary)
        << std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\1\0\x18\0", 18) << std::string("\0\0\xff\xff\0\0", 6);
    const auto p = shot({"pair.tga"}, 2);
    ASSERT_TRUE(p.read);
    const Pixel left = p.at(200, 300), right = p.at(600, 300);
    EXPECT_TRUE(left[0] > 240 && left[2] < 15) << "red at the left";
    EXPECT_TRUE(right[2] > 240 && right[0] < 15) << "blue at the right";
    EXPECT_NE(p.at(400, 50), (Pixel{255, 0, 0})) << "above it, the clear colour";
}

// The reason is written on standard error and shown in red at the top of the window.
TEST_F(ViewRun, AFileThatCannotBeLoadedSaysWhy) {
    std::ofstream(m_folder + "/points.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    std::ofstream(m_folder + "/wide.obj", std::ios::binary) << std::string("\xff\xfev\0 \0001\0", 8);
    std::ofstream(m_folder + "/look.mtl") << "newmtl red\nKd 1 0 0\n";
    const struct {
        const char* file;
        const char* why;
    } cases[] = {
        {"empty.x", "Could not load empty.x: the file is empty"},
        {"points.obj", "Could not load points.obj: it holds 3 points but no faces"},
        {"wide.obj", "Could not load wide.obj: it is UTF-16 text"},
        {"look.mtl", "Could not load look.mtl: its format is not one of the model formats"},
        {"gone.obj", "Could not load gone.obj: there is no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const testsupport::Outcome run = view({c.file, "--frames", "2", "--screenshot", "why.png"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(std::string("qen-view: ") + c.why), std::string::npos) << run.err;
        const auto p = testsupport::readPng(m_folder + "/why.png");
        ASSERT_TRUE(p.read);
        bool red = false;
        for (unsigned y = 0; y < 30 && !red; ++y) {
            for (unsigned x = 0; x < 300 && !red; ++x) red = p.at(x, y)[0] > 200 && p.at(x, y)[1] < 130;
        }
        EXPECT_TRUE(red) << "the reason is on the screen";
    }
}

} // namespace
