// The model viewer, run as a user runs it: reports of model and picture files without a
// window, and a thumbnail rendered headless.
#include <gtest/gtest.h>

#include <unistd.h>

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
}

} // namespace
