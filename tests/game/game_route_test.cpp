// The real game played through as a person would: right held, up pressed once for each gap.
// The same route finishes at 30 and at 60 frames a second with the camera never in a gear nor a
// gear between it and the player; screenshots along it show the player in the frame and each
// plane's gears drawn where they collide; the jump is heard.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <regex>
#include <set>

#include "game_program.h"
#include "support/recording.h"

namespace gametest {
namespace {

// A person's way through the first level: right held from 0.3 s, up pressed for a tenth of a
// second once for each of the twelve gaps, these many seconds after space.
const double JUMPS[] = {1.1, 3.167, 4.8, 6.667, 8.3, 10.233, 12.133, 13.367, 14.9, 17.0, 19.067, 20.4};
// The level's gears less the goal: one gap after each.
constexpr size_t GAPS = 12;
// The route reaches the goal by then, and the finish has given way to the start screen.
constexpr double FINISHED_BY = 23, MENU_BY = 28;

long frameAt(double seconds, double dt) { return std::max(1L, std::lround(seconds / dt)); }

std::string route(double dt) {
    std::ostringstream out;
    out << "1 key space down\n2 key space up\n" << frameAt(0.3, dt) << " key right down\n";
    for (const double t : JUMPS) out << frameAt(t, dt) << " key up down\n" << frameAt(t + 0.1, dt) << " key up up\n";
    return out.str();
}

class GameRouteTest : public GameProgramTest {
protected:
    // Plays the route for the given seconds at dt a frame in a small window, with a screenshot
    // when shot is given.
    testsupport::Outcome walk(double dt, double seconds, const std::string& shot = "") {
        if (m_data.empty()) m_data = dataWith(SMALL_WINDOW);
        // A finish opens the second level, which the next start would show.
        std::filesystem::remove_all(kept());
        std::vector<std::string> options{"--data", m_data, "--frames", std::to_string(frameAt(seconds, dt))};
        if (!shot.empty()) options.insert(options.end(), {"--screenshot", shot});
        return play(route(dt), options, dt);
    }

    std::string m_data;
};

// A gear of the level as its script places it: a disc of its tread's radius in its plane.
struct Disc {
    double x, y, z, reach;
    int plane;
};

std::vector<Disc> levelGears() {
    std::ifstream in(std::string(GAME_DATA) + "/scripts/level1.tvs");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const std::regex gear(R"(\(models\)\((\w+)\)\), \(plane, (\d)\), \(x, ([-\d.]+)\), \(y, ([-\d.]+)\), \(z, ([-\d.]+)\))");
    const std::map<std::string, double> reach{{"gear8", 1.5}, {"gear12", 2.4}, {"gear20", 4.0}, {"goal12", 2.4}};
    std::vector<Disc> discs;
    for (std::sregex_iterator m(text.begin(), text.end(), gear), end; m != end; ++m) {
        discs.push_back({std::stod((*m)[3]), std::stod((*m)[4]), std::stod((*m)[5]), reach.at((*m)[1]), std::stoi((*m)[2])});
    }
    return discs;
}

// Where the segment from a to b crosses the disc's plane, as a fraction of the way; -1 when it
// does not cross it inside the disc shrunk by margin.
double crossing(const Disc& d, const float a[3], const float b[3], double margin) {
    const int axis = d.plane % 2 == 0 ? 2 : 0;
    const double at = axis == 2 ? d.z : d.x;
    if ((a[axis] - at) * (b[axis] - at) > 0 || a[axis] == b[axis]) return -1;
    const double t = (at - a[axis]) / (b[axis] - a[axis]);
    const int other = 2 - axis;
    const double u = a[other] + t * (b[other] - a[other]) - (other == 0 ? d.x : d.z);
    const double v = a[1] + t * (b[1] - a[1]) - d.y;
    return std::hypot(u, v) < d.reach - margin ? t : -1;
}

TEST_F(GameRouteTest, TheRouteReachesTheGoalAtThirtyAndSixtyFramesASecond) {
    ASSERT_EQ(std::size(JUMPS), GAPS);
    const std::vector<Disc> discs = levelGears();
    ASSERT_EQ(discs.size(), GAPS + 1);
    for (const double dt : {1 / 30.0, 1 / 60.0}) {
        SCOPED_TRACE(dt);
        const testsupport::Outcome run = walk(dt, MENU_BY);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<Traced> lines = traced(run.err);
        // The camera never stands in a gear, and no gear comes between it and the player's body
        // (moving gears stray a little from where the script puts them: hence the margins).
        for (const Traced& t : lines) {
            const float body[3] = {t.x, t.y + 1, t.z};
            for (const Disc& d : discs) {
                const double off = d.plane % 2 == 0 ? t.eye[2] - d.z : t.eye[0] - d.x;
                const double in = d.plane % 2 == 0 ? std::hypot(t.eye[0] - d.x, t.eye[1] - d.y)
                                                   : std::hypot(t.eye[2] - d.z, t.eye[1] - d.y);
                ASSERT_FALSE(std::fabs(off) < 0.5 && in < d.reach + 0.5) << "the camera is in a gear at " << t.time;
                ASSERT_LT(crossing(d, t.eye, body, 0.7), 0) << "a gear hides the player at " << t.time;
            }
        }
        const auto finish = std::find_if(lines.begin(), lines.end(), [](const Traced& t) { return t.stage == 2; });
        ASSERT_NE(finish, lines.end()) << "the goal was never reached";
        EXPECT_LT(finish->time, FINISHED_BY);
        EXPECT_EQ(finish->deaths, 0);
        EXPECT_TRUE(finish->onGear);
        std::set<int> planes;
        for (auto t = lines.begin(); t != finish; ++t) planes.insert(t->plane);
        EXPECT_EQ(planes, (std::set<int>{0, 1, 2}));
        // Taken round each corner without a jump: the step into the new plane is no longer
        // than the steps before it and a frame's run (3.5 units a second).
        for (size_t i = 10; i < lines.size(); ++i) {
            if (lines[i].plane == lines[i - 1].plane || lines[i].stage != 1) continue;
            const auto step = [&](size_t k) -> double {
                return std::hypot(lines[k].x - lines[k - 1].x, lines[k].y - lines[k - 1].y, lines[k].z - lines[k - 1].z);
            };
            double before = 0;
            for (size_t k = i - 9; k < i; ++k) before = std::max(before, step(k));
            EXPECT_LE(step(i), before + 3.5 * dt + 1e-3) << "into plane " << lines[i].plane << " at " << lines[i].time;
        }
        // The finish is kept as the level's record.
        std::ifstream records(kept() / "records.tvs");
        const std::string kept{std::istreambuf_iterator<char>(records), {}};
        EXPECT_NE(kept.find("(1, {(time, "), std::string::npos) << kept;
        // The finish shows for a while, then the start screen is back, showing the level the
        // finish opened.
        const Traced& last = lines.back();
        EXPECT_EQ(last.stage, 0);
        EXPECT_TRUE(last.menu);
        EXPECT_EQ(lines.front().level, 1);
        EXPECT_EQ(last.level, 2);
    }
}

// Where a world point lands in a picture taken by the traced camera, in pixels from the top left.
struct Projection {
    Projection(const Traced& t, const testsupport::Picture& p) : at(t), width(p.width), height(p.height) {
        constexpr double FOV = 67; // the level's, in degrees, divided by the aspect before use
        aspect = static_cast<double>(width) / height;
        focal = 1 / std::tan(FOV / aspect / 2 * std::numbers::pi / 180);
    }
    bool operator()(double x, double y, double z, double& px, double& py) const {
        const double dx = x - at.eye[0], dy = y - at.eye[1], dz = z - at.eye[2];
        const double cy = std::cos(at.yaw), sy = std::sin(at.yaw), cp = std::cos(at.pitch), sp = std::sin(at.pitch);
        const double x1 = cy * dx + sy * dz, z1 = -sy * dx + cy * dz;
        const double y2 = cp * dy - sp * z1, z2 = sp * dy + cp * z1;
        if (z2 > -0.1) return false;
        px = (focal / aspect * x1 / -z2 + 1) / 2 * width;
        py = (1 - focal * y2 / -z2) / 2 * height;
        return px >= 2 && py >= height * 0.35 && px < width - 2 && py < height - 2;
    }
    const Traced& at;
    unsigned width, height;
    double aspect, focal;
};

bool sky(const std::array<unsigned char, 3>& p) { return p[2] > p[0] + 25; }
bool shirt(const std::array<unsigned char, 3>& p) { return p[0] > 130 && p[1] < 90 && p[2] < 90; }

TEST_F(GameRouteTest, AlongTheRouteThePlayerIsInViewAndGearsAreDrawnWhereTheyCollide) {
    const struct {
        const char* where;
        double seconds;
        int plane;
        bool standing;
        int teeth;
        float radius, bite;
    } shots[] = {
        {"in the air over the first gap", 1.6, 0, false, 0, 0, 0},
        {"on the second gear", 2.7, 0, true, 12, 2.0f, 0.4f},
        {"round the first corner", 9.9, 1, true, 20, 3.5f, 0.5f},
        {"round the second corner", 16.6, 2, true, 20, 3.5f, 0.5f},
        {"on the goal", 22.6, 2, true, 12, 2.0f, 0.4f},
    };
    const double dt = 1 / 30.0;
    for (const auto& s : shots) {
        SCOPED_TRACE(s.where);
        const std::string shot = (m_dir / "shot.png").string();
        const testsupport::Outcome run = walk(dt, s.seconds, shot);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<Traced> lines = traced(run.err);
        ASSERT_FALSE(lines.empty());
        const Traced& t = lines.back();
        ASSERT_EQ(t.plane, s.plane);
        ASSERT_EQ(t.onGear, s.standing);
        const testsupport::Picture picture = testsupport::readPng(shot);
        ASSERT_TRUE(picture.read);
        // The player's shirt, well inside the frame with room above and below.
        unsigned left = picture.width, right = 0, top = picture.height, bottom = 0, count = 0;
        for (unsigned y = 0; y < picture.height; ++y) {
            for (unsigned x = 0; x < picture.width; ++x) {
                if (!shirt(picture.at(x, y))) continue;
                ++count;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        ASSERT_GT(count, 15u) << "no player in the picture";
        EXPECT_GT(left, picture.width / 10);
        EXPECT_LT(right, picture.width * 9 / 10);
        EXPECT_GT(top, picture.height / 10);
        EXPECT_LT(bottom, picture.height * 9 / 10);
        if (!s.standing) continue;
        // Halfway up each tooth of the gear stood on is metal; halfway up each gap is sky.
        const Projection project(t, picture);
        const bool alongZ = s.plane % 2 == 1;
        const double cu = alongZ ? t.gear[2] : t.gear[0], cv = t.gear[1];
        const double pu = alongZ ? t.z : t.x, pv = t.y;
        const double e = std::numbers::pi / s.teeth, r = s.radius + s.bite / 2;
        int teeth = 0, metal = 0, gaps = 0, open = 0, brightness = 0;
        for (int k = 0; k < 2 * s.teeth; ++k) {
            const double a = t.roll + (k + 0.5) * e;
            const double u = cu + r * std::sin(a), v = cv - r * std::cos(a);
            if (std::hypot(u - pu, v - pv) < 1) continue; // under the player's feet
            double px = 0, py = 0;
            if (!project(alongZ ? t.gear[0] : u, v, alongZ ? u : t.gear[2], px, py)) continue;
            const auto pixel = picture.at(static_cast<unsigned>(px), static_cast<unsigned>(py));
            const bool drawn = !sky(pixel);
            if (k % 2 == 0) {
                ++teeth;
                metal += drawn;
                brightness += drawn ? pixel[0] + pixel[1] + pixel[2] : 0;
            } else {
                ++gaps;
                open += !drawn;
            }
        }
        ASSERT_GE(teeth, 4);
        ASSERT_GE(gaps, 4);
        EXPECT_GE(metal, teeth * 9 / 10) << metal << " of " << teeth << " teeth drawn";
        EXPECT_GE(open, gaps * 6 / 10) << open << " of " << gaps << " gaps open";
        // Lit from the camera's side: a plane the light does not face reads near 240 here.
        EXPECT_GT(brightness / std::max(metal, 1), 270);
        if (t.stage != 2) continue;
        // The finish: its golden heading in the upper third.
        EXPECT_GT(pixelsInTop(picture, picture.height / 3, golden), 100);
    }
}

// Whether the recording has a tone that rises from the jump's start to its end within a fifth
// of a second, loud all the way: the landing's thump that comes before and after it does not.
bool chirps(const testsupport::Recording& played) {
    const size_t ms = 44100 / 1000;
    for (size_t at = 0; at + 200 * ms < played.left.size(); at += 10 * ms) {
        const double early = played.frequency(at, at + 40 * ms), late = played.frequency(at + 120 * ms, at + 160 * ms);
        if (early > 280 && early < 550 && late > 650 && late < 950 && played.peak(at, at + 40 * ms) > 2000 &&
            played.peak(at + 120 * ms, at + 160 * ms) > 1000) {
            return true;
        }
    }
    return false;
}

TEST_F(GameRouteTest, TheJumpIsHeard) {
    // The theme is off here, so that the sounds of the game stand alone. The sound plays in
    // wall time while the fixed clock runs ahead of it: the walk goes on well past the first
    // jump, so the game is still running when its chirp has played out.
    testsupport::recordInto(m_dir, m_dir / "out.wav");
    m_data = dataWith(SMALL_WINDOW + " qen(music)(playing) = false;");
    const testsupport::Outcome run = walk(1 / 30.0, 12.0);
    ::unsetenv("ALSOFT_CONF");
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    ASSERT_EQ(run.status, 0) << run.err;
    const testsupport::Recording played = testsupport::readRecording(m_dir / "out.wav");
    ASSERT_GT(played.audible(), 0u) << "nothing was heard";
    EXPECT_TRUE(chirps(played));
}

} // namespace
} // namespace gametest
