// The real game played with a controller: an SDL virtual joystick whose stick runs, whose first
// button jumps, whose pad runs the other way and whose start button pauses, through the controls
// the data folder's controls.tvs gives.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "game_inprocess.h"

namespace gametest {
namespace {

using Stage = game::MyGame::Stage;

class GameControlsTest : public InProcessGameTest {
protected:
    void SetUp() override {
        InProcessGameTest::SetUp();
        // Our own hold on the controller system keeps the virtual device while the game starts and stops it.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 2;
        desc.nbuttons = 10;
        desc.nhats = 1;
        desc.name = "Test Pad";
        m_index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(m_index, 0) << SDL_GetError();
        m_pad = SDL_JoystickOpen(m_index);
        ASSERT_NE(m_pad, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (m_pad) SDL_JoystickClose(m_pad);
        if (m_index >= 0) SDL_JoystickDetachVirtual(m_index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        InProcessGameTest::TearDown();
    }

    SDL_Joystick* m_pad = nullptr;
    int m_index = -1;
};

struct Seen {
    float x, y;
    Stage stage;
};

TEST_F(GameControlsTest, AVirtualPadRunsJumpsAndPauses) {
    std::vector<Seen> seen;
    const std::string failure = play(1, [&](StepGame& game, long frame) {
        seen.push_back({player()->shown().x, player()->shown().y, game.stage()});
        // What the pad does after this frame; the game reads it at the start of the next.
        switch (frame) {
        case 40: SDL_JoystickSetVirtualAxis(m_pad, 0, 32767); break; // the stick right
        case 70: SDL_JoystickSetVirtualAxis(m_pad, 0, 0); break;
        case 80: SDL_JoystickSetVirtualButton(m_pad, 0, 1); break; // jump
        case 85: SDL_JoystickSetVirtualButton(m_pad, 0, 0); break;
        case 130: SDL_JoystickSetVirtualHat(m_pad, 0, SDL_HAT_LEFT); break; // the pad left
        case 160: SDL_JoystickSetVirtualHat(m_pad, 0, SDL_HAT_CENTERED); break;
        case 170: SDL_JoystickSetVirtualButton(m_pad, 7, 1); break; // start
        case 172: SDL_JoystickSetVirtualButton(m_pad, 7, 0); break;
        default: break;
        }
        return frame < 190;
    });
    EXPECT_EQ(failure, "");
    ASSERT_EQ(seen.size(), 190u);
    EXPECT_EQ(seen[30].stage, Stage::PLAYING);
    // Standing on the first gear, then the stick runs the player right at about 3.5 units a second.
    EXPECT_NEAR(seen[39].x, seen[30].x, 0.1f);
    EXPECT_GT(seen[70].x - seen[40].x, 1.5f);
    // The button jumps: well above where it stood.
    const float stood = seen[79].y;
    float top = stood;
    for (size_t i = 80; i < 130; ++i) top = std::max(top, seen[i].y);
    EXPECT_GT(top, stood + 1);
    // The pad runs it back left.
    EXPECT_LT(seen[160].x, seen[130].x - 1.5f);
    // Start pauses, and the player holds still.
    EXPECT_EQ(seen[169].stage, Stage::PLAYING);
    EXPECT_EQ(seen[175].stage, Stage::PAUSED);
    EXPECT_EQ(seen.back().stage, Stage::PAUSED);
    EXPECT_FLOAT_EQ(seen.back().x, seen[175].x);
    EXPECT_FLOAT_EQ(seen.back().y, seen[175].y);
}

} // namespace
} // namespace gametest
