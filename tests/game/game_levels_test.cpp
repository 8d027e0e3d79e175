// Each level played through by the real game with scripted input, at 30 and 60 frames a
// second: the replays were written by playing with --trace, and a level that a change makes
// harder or easier than they allow fails here. Also: a death after a corner comes back at that
// corner, with the camera there at once.
#include <algorithm>
#include <set>

#include "game_program.h"

namespace gametest {
namespace {

// A key pressed or released, these many seconds after the level starts.
struct Press {
    double at;
    const char* key;
    bool down;
};

// Presses for a tenth of a second.
std::vector<Press> jumps(std::initializer_list<double> times) {
    std::vector<Press> out;
    for (const double t : times) out.insert(out.end(), {{t, "up", true}, {t + 0.1, "up", false}});
    return out;
}

std::vector<Press> operator+(std::vector<Press> a, const std::vector<Press>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Right held and let go: a ride on a lift or a ferry is a wait.
const std::vector<Press> LEVEL2 =
    std::vector<Press>{{0.3, "right", true}, {2.6, "right", false}, {4.0, "right", true},  {5.85, "right", false},
                       {6.3, "right", true}, {12.0, "right", false}, {13.7, "right", true}, {15.1, "right", false},
                       {16.8, "right", true}} +
    jumps({1.1, 4.5, 7.3, 14.1, 17.3, 18.65, 22.8, 26.3});
const std::vector<Press> LEVEL3 =
    std::vector<Press>{{0.3, "right", true},   {4.1, "right", false},  {5.2, "right", true},
                       {11.0, "right", false}, {14.9, "right", true},  {23.75, "right", false},
                       {26.3, "right", true}} +
    jumps({1.1, 3.0, 5.8, 6.95, 9.85, 15.45, 20.8, 22.6, 26.6, 29.55});

std::string replay(const std::vector<Press>& presses, double dt) {
    std::vector<std::pair<long, std::string>> lines;
    for (const Press& p : presses) {
        lines.emplace_back(std::max(1L, std::lround(p.at / dt)),
                           std::string(" key ") + p.key + (p.down ? " down" : " up"));
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [frame, line] : lines) out += std::to_string(frame) + line + "\n";
    return out;
}

class GameLevelsTest : public GameProgramTest {
protected:
    std::vector<Traced> playLevel(int level, const std::vector<Press>& presses, double dt, double seconds) {
        if (m_data.empty()) m_data = dataWith(SMALL_WINDOW);
        const testsupport::Outcome run =
            play(replay(presses, dt),
                 {"--data", m_data, "--level", std::to_string(level), "--frames", std::to_string(std::lround(seconds / dt))},
                 dt);
        EXPECT_EQ(run.status, 0) << run.err;
        return traced(run.err);
    }
    std::string m_data;
};

TEST_F(GameLevelsTest, EveryLevelIsFinishedByItsReplayAtThirtyAndSixtyFramesASecond) {
    const struct {
        int level;
        const std::vector<Press>* presses;
        std::set<int> planes;
        double by; // seconds
    } levels[] = {
        {2, &LEVEL2, {0, 1, 2}, 29},
        {3, &LEVEL3, {0, 1, 2, 3}, 34},
    };
    for (const auto& l : levels) {
        for (const double dt : {1 / 30.0, 1 / 60.0}) {
            SCOPED_TRACE("level " + std::to_string(l.level) + " at " + std::to_string(dt));
            const std::vector<Traced> lines = playLevel(l.level, *l.presses, dt, l.by + 0.5);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front().stage, 1) << "--level plays at once";
            EXPECT_EQ(lines.front().level, l.level);
            const auto finish = std::find_if(lines.begin(), lines.end(), [](const Traced& t) { return t.stage == 2; });
            ASSERT_NE(finish, lines.end()) << "the goal was never reached; the player ended at " << lines.back().x << " "
                                           << lines.back().y << " " << lines.back().z;
            EXPECT_EQ(finish->deaths, 0);
            std::set<int> planes;
            for (auto t = lines.begin(); t != finish; ++t) planes.insert(t->plane);
            EXPECT_EQ(planes, l.planes);
        }
    }
}

TEST_F(GameLevelsTest, ADeathAfterACornerStartsAgainAtThatCornerWithTheCameraThere) {
    // The second level's way round its first corner, then on off the first gear there.
    const std::vector<Press> presses =
        std::vector<Press>{{0.3, "right", true}, {2.6, "right", false}, {4.0, "right", true}, {5.85, "right", false},
                           {6.3, "right", true}} +
        jumps({1.1, 4.5, 7.3});
    const double dt = 1 / 30.0;
    const std::vector<Traced> lines = playLevel(2, presses, dt, 17);
    const auto died = std::find_if(lines.begin(), lines.end(), [](const Traced& t) { return t.deaths == 1; });
    ASSERT_NE(died, lines.end()) << "the player never died";
    EXPECT_EQ(died->plane, 1);
    EXPECT_EQ(died->checkpoint, 1);
    // The first frame standing again after the death: on the corner's first gear, in its plane.
    const auto back = std::find_if(died, lines.end(), [&](const Traced& t) { return t.y > died->y + 5; });
    ASSERT_NE(back, lines.end()) << "the player never came back";
    EXPECT_EQ(back->plane, 1);
    EXPECT_FLOAT_EQ(back->x, 28.5f);
    EXPECT_NEAR(back->z, -1, 0.5);
    EXPECT_GT(back->y, 1.5f);
    EXPECT_EQ(back->deaths, 1);
    // The camera cut there: it frames the player from its usual distance in that very frame,
    // rather than flying back from where the player fell.
    const double away = std::hypot(back->eye[0] - back->x, back->eye[1] - back->y, back->eye[2] - back->z);
    EXPECT_LT(away, 11.5);
    const Traced& before = *(back - 1);
    EXPECT_GT(std::hypot(before.eye[2] - back->eye[2], before.eye[1] - back->eye[1]), 5) << "no cut";
}

} // namespace
} // namespace gametest
