// The game follows its data files with --watch: a sky texture changed on disk while the start
// screen shows is in the next pictures. Without --watch it keeps what it loaded.
#include <signal.h>

#include "game_program.h"

namespace gametest {
namespace {

using GameWatchTest = GameProgramTest;

// A 4 by 4 red picture: an uncompressed 24-bit TGA file.
std::string redTga() {
    std::string bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
    for (int i = 0; i < 16; ++i) bytes += {0, 0, static_cast<char>(255)};
    return bytes;
}

TEST_F(GameWatchTest, ASkyRepaintedOnDiskShowsOnlyWhileWatched) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "--watch" : "not watched");
        const std::filesystem::path data = dataWith(SMALL_WINDOW);
        const std::string shot = (m_dir / "shot.png").string();
        std::vector<std::string> options = {"--data", data.string(), "--fixed-dt", "0.02", "--trace", "--echo",
                                            "--screenshot", shot};
        if (watched) options.push_back("--watch");
        const testsupport::Started game = testsupport::startProgram(GAME_PATH, options, m_dir.string());
        testsupport::Outcome outcome;
        ASSERT_TRUE(testsupport::awaitError(game, "game: frame 3 ", outcome)) << outcome.err;
        // Saved as editors save: a new file renamed over the old one.
        for (const char* face : {"front", "back", "left", "right", "top", "bottom"}) {
            const std::filesystem::path file = data / "textures" / (std::string("sky_") + face + ".tga");
            std::ofstream(file.string() + ".new", std::ios::binary) << redTga();
            std::filesystem::rename(file.string() + ".new", file);
        }
        // A watched game says so; either way the game draws on for a while.
        if (watched) ASSERT_TRUE(testsupport::awaitError(game, "Reloaded textures/sky_", outcome)) << outcome.err;
        else usleep(500000);
        const size_t last = outcome.err.rfind("game: frame ");
        const long frame = std::atol(outcome.err.c_str() + last + 12);
        ASSERT_TRUE(testsupport::awaitError(game, "game: frame " + std::to_string(frame + 2) + " ", outcome))
            << outcome.err;
        close(game.in);
        kill(game.pid, SIGTERM);
        outcome = testsupport::finishProgram(game, outcome);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const testsupport::Picture picture = testsupport::readPng(shot);
        ASSERT_TRUE(picture.read);
        const auto sky = picture.at(picture.width / 4, 5);
        if (watched) EXPECT_GT(sky[0], sky[2] + 40) << "red";
        else EXPECT_GT(sky[2], sky[0] + 40) << "still blue";
        EXPECT_EQ(outcome.err.find("Reloaded") != std::string::npos, watched);
    }
}

} // namespace
} // namespace gametest
