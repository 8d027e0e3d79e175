// The real game's menus in this process: the settings changed on their screen and kept for the
// next run, a finish that keeps the record and opens the next level, which the next start
// shows, and the pause menu's entries.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game_inprocess.h"
#include "gear.h"
#include "objectdb/tulve.h"
#include "profile.h"
#include "src/core/index.h"

namespace gametest {
namespace {

using Stage = game::MyGame::Stage;

class GameMenusTest : public InProcessGameTest {
protected:
    // Taps a key: down after frame `at`, up after the next.
    static void tap(long frame, long at, const char* name) {
        if (frame == at) key(name, true);
        if (frame == at + 1) key(name, false);
    }
    std::string readKept(const char* name) const {
        std::ifstream in(kept() / name);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(GameMenusTest, SettingsChangedOnTheirScreenAreKeptForTheNextRun) {
    Stage onSettings = Stage::MENU;
    float volume = 0;
    const std::string failure = play(0, [&](StepGame& game, long frame) {
        volume = static_cast<float>(tulve::QEN.Get(qen::ix::music).Get(qen::ix::volume));
        tap(frame, 5, "down");    // Settings
        tap(frame, 8, "return");  // its screen
        if (frame == 11) onSettings = game.stage();
        tap(frame, 12, "right");  // music 0.5 -> 0.6
        tap(frame, 14, "right");  // -> 0.7
        tap(frame, 16, "down");   // sound
        tap(frame, 18, "left");   // 0.8 -> 0.7
        tap(frame, 20, "escape"); // back to the start screen
        return frame < 24 || game.stage() != Stage::MENU;
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(onSettings, Stage::SETTINGS);
    EXPECT_NEAR(volume, 0.7f, 1e-5);
    EXPECT_NE(readKept("settings.tvs").find("(music, 0.70), (sound, 0.70), (fullscreen, false)"), std::string::npos)
        << readKept("settings.tvs");
    // The next run starts with them.
    float music = 0, sound = 0;
    play(0, [&](StepGame&, long) {
        music = static_cast<float>(tulve::QEN.Get(qen::ix::music).Get(qen::ix::volume));
        sound = game::Profile::sound();
        return false;
    });
    EXPECT_NEAR(music, 0.7f, 1e-5);
    EXPECT_NEAR(sound, 0.7f, 1e-5);
}

TEST_F(GameMenusTest, AFinishKeepsTheRecordAndOpensTheNextLevelForTheNextStart) {
    // The player put above the goal of the first level lands on it.
    float played = 0;
    Stage after = Stage::PLAYING;
    play(1, [&](StepGame& game, long frame) {
        if (frame == 3) {
            const game::Gear* goal = qen::Instance::get<game::Gear>(tulve::OID("g13"));
            player()->plane(goal->plane());
            player()->position(goal->position() + qen::Vector3D(0, 3.2f, 0));
        }
        if (game.stage() == Stage::FINISHED && played == 0) played = game.playTime();
        after = game.stage();
        return frame < 100;
    });
    EXPECT_EQ(after, Stage::FINISHED);
    ASSERT_GT(played, 0);
    const std::string records = readKept("records.tvs");
    EXPECT_NE(records.find("(1, {(time, "), std::string::npos) << records;
    EXPECT_NE(records.find("(deaths, 0)"), std::string::npos) << records;
    // The next start shows the level it opened; left goes back to the first, whose record it has.
    int shown = 0, chosen = 0;
    game::Profile::Record record;
    play(0, [&](StepGame& game, long frame) {
        if (frame == 1) shown = game.level();
        tap(frame, 2, "left");
        chosen = game.level();
        record = game::Profile::record(game.level());
        return frame < 6;
    });
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(record.kept);
    EXPECT_NEAR(record.time, played, 0.001f);
    EXPECT_EQ(record.deaths, 0);
}

TEST_F(GameMenusTest, ThePauseMenuResumesRestartsAndQuitsToTheStartScreen) {
    struct Seen {
        Stage stage;
        float x, playTime;
    };
    std::vector<Seen> seen;
    play(1, [&](StepGame& game, long frame) {
        seen.push_back({game.stage(), player()->shown().x, game.playTime()});
        if (frame == 30) key("d", true); // WASD runs too
        tap(frame, 60, "escape");        // pause
        tap(frame, 80, "return");        // Resume
        tap(frame, 100, "p");            // pause again
        tap(frame, 102, "s");            // Restart the level
        tap(frame, 104, "return");
        if (frame == 108) key("d", false);
        tap(frame, 130, "escape");
        tap(frame, 132, "down");
        tap(frame, 134, "down");         // Quit to the menu
        tap(frame, 136, "return");
        return frame < 140;
    });
    ASSERT_EQ(seen.size(), 140u);
    // Running, then held still while paused: the player and the clock.
    EXPECT_EQ(seen[59].stage, Stage::PLAYING);
    EXPECT_GT(seen[59].x, seen[30].x + 0.5f);
    EXPECT_EQ(seen[62].stage, Stage::PAUSED);
    EXPECT_FLOAT_EQ(seen[79].x, seen[62].x);
    EXPECT_FLOAT_EQ(seen[79].playTime, seen[62].playTime);
    // Resumed, it runs on.
    EXPECT_EQ(seen[84].stage, Stage::PLAYING);
    EXPECT_GT(seen[99].x, seen[84].x + 0.3f);
    // Restarted: back at the start with a fresh clock, playing.
    EXPECT_EQ(seen[107].stage, Stage::PLAYING);
    EXPECT_LT(seen[107].playTime, 0.1f);
    EXPECT_NEAR(seen[107].x, seen[0].x, 0.3f);
    EXPECT_EQ(seen.back().stage, Stage::MENU);
}

} // namespace
} // namespace gametest
