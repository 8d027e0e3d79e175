// Runs the real game executable with a fixed clock, scripted input and --trace, from a folder of
// the test's own, and reads back what it traced each frame and the pictures it took.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/picture.h"
#include "support/run_program.h"

namespace gametest {

// One --trace line: the frame, the menu, where the player is seen, the stage (0 start screen,
// 1 playing, 2 finished, 3 paused, 4 settings), the deaths, the level, the plane of the last
// checkpoint, the camera, and the gear stood on when there is one.
struct Traced {
    long frame = 0;
    double time = 0;
    bool menu = false;
    float x = 0, y = 0, z = 0;
    int plane = -1;
    bool platform = false;
    int stage = -1, deaths = -1, level = 0, checkpoint = -2;
    float eye[3] = {0, 0, 0};
    float pitch = 0, yaw = 0;
    bool onGear = false;
    float gear[3] = {0, 0, 0};
    float roll = 0;
};

inline std::vector<Traced> traced(const std::string& err) {
    std::vector<Traced> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("game: frame ", 0) != 0) continue;
        std::istringstream words(line);
        std::string word;
        Traced t;
        words >> word >> word >> t.frame >> word >> t.time >> word >> t.menu >> word >> t.x >> t.y >> t.z >> word >>
            t.plane >> word >> t.platform >> word >> t.stage >> word >> t.deaths >> word >> t.level >> word >>
            t.checkpoint >> word >> t.eye[0] >> t.eye[1] >> t.eye[2] >> t.pitch >> t.yaw;
        t.onGear = static_cast<bool>(words >> word >> t.gear[0] >> t.gear[1] >> t.gear[2] >> t.roll);
        lines.push_back(t);
    }
    return lines;
}

// Start-up lines that make the window small, which keeps long runs quick.
inline const std::string SMALL_WINDOW = "qen(window)(width) = 320; qen(window)(height) = 240;";

// How many pixels of the picture's top rows match.
template <typename Match>
int pixelsInTop(const testsupport::Picture& picture, unsigned rows, Match match) {
    int n = 0;
    for (unsigned y = 0; y < rows; ++y) {
        for (unsigned x = 0; x < picture.width; ++x) n += match(picture.at(x, y)) ? 1 : 0;
    }
    return n;
}

// The golden letters of the start and finish screens.
inline bool golden(const std::array<unsigned char, 3>& p) { return p[0] > 200 && p[1] > 160 && p[2] < 120; }

class GameProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need a display; run them through make test";
        setenv("ALSOFT_DRIVERS", "null", 1); // no sound card needed
        m_dir = std::filesystem::temp_directory_path() / ("game_run_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        // The records and settings the game keeps go to the test's folder, fresh for each test.
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    }
    void TearDown() override {
        std::filesystem::remove_all(m_dir);
        unsetenv("XDG_CONFIG_HOME");
    }

    // The game's folder in the test's configuration folder.
    std::filesystem::path kept() const { return m_dir / "config" / "gears"; }

    // Runs the game with a fixed clock, the given scripted input and options, from the test's folder.
    testsupport::Outcome play(const std::string& replay, std::vector<std::string> options, double dt = 0.02) {
        const std::string script = (m_dir / "input.txt").string();
        std::ofstream(script) << replay;
        std::ostringstream step;
        step.precision(17);
        step << dt;
        options.insert(options.end(), {"--fixed-dt", step.str(), "--trace", "--replay", script});
        return testsupport::runProgram(GAME_PATH, options, "", m_dir.string(), std::chrono::seconds(300));
    }

    // A copy of the game's data folder whose start-up script ends with the given lines: a
    // smaller window keeps long runs quick.
    std::string dataWith(const std::string& lines) {
        const std::filesystem::path data = m_dir / "data";
        std::filesystem::remove_all(data);
        std::filesystem::copy(GAME_DATA, data, std::filesystem::copy_options::recursive);
        std::ofstream(data / "scripts" / "config.tvs", std::ios::app) << "\n" << lines << "\n";
        return data.string();
    }

    std::filesystem::path m_dir;
};

} // namespace gametest
