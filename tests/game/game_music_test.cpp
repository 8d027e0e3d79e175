// The real game's theme, recorded through OpenAL Soft's wave backend: the start-up script
// chooses and starts it before the engine's music exists, and it is heard from the first frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/recording.h"
#include "support/run_program.h"

namespace {

TEST(GameMusic, TheThemeIsHeardFromTheStart) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need a display; run them through make test";
    const auto dir = std::filesystem::temp_directory_path() / ("game_music_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    testsupport::recordInto(dir, dir / "out.wav");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1); // the settings' music volume
    // At the display's pace the frames take a few seconds; the theme streams through them.
    const testsupport::Outcome run =
        testsupport::runProgram(GAME_PATH, {"--frames", "30"}, "", dir.string(), std::chrono::seconds(120));
    ::unsetenv("ALSOFT_CONF");
    ::unsetenv("ALSOFT_DRIVERS");
    ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(run.status, 0) << run.err;
    const testsupport::Recording played = testsupport::readRecording(dir / "out.wav");
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(played.left.empty()) << "nothing was recorded";
    const double seconds = static_cast<double>(played.left.size()) / 44100;
    EXPECT_GT(played.audible() / 44100.0, std::min(1.0, seconds / 2)) << "of " << seconds << " s recorded";
}

} // namespace
