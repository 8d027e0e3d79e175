// The game's life: construction order, the main loop, the clock and shutdown.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "objectdb/tulve.h"
#include "src/engine/game.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/platform/ticks.h"
#include "src/platform/sdl_events.h"
#include "support/scratch_folder.h"

using qen::platform::Event;
using tulve::OID;
using tulve::QEN;

namespace {

// Scripted events by frame, and a clock that moves only when told.
class ScriptedPlatform : public qen::platform::EventSource, public qen::platform::TickSource {
public:
    // Installs this object as both the event source and the tick source, so a game built after it
    // reads the scripted events and clock; the destructor sets both back to nullptr, so each test
    // declares the platform before its game, which is then destroyed first.
    ScriptedPlatform() {
        qen::platform::setEventSource(this);
        qen::platform::setTickSource(this);
    }
    ~ScriptedPlatform() override {
        qen::platform::setEventSource(nullptr);
        qen::platform::setTickSource(nullptr);
    }
    // Events are queued in the order given and released only from the front, so a test adds them
    // in frame order; an event for frame 3 stays queued while Game::frame() is below 3, and any
    // later events wait behind it.
    void at(unsigned frame, Event::Type type, int code = 0) { m_events.push_back({frame, Event{type, code}}); }
    bool poll(Event& e) override {
        if (m_events.empty() || m_events.front().first > qen::Game::frame()) return false;
        e = m_events.front().second;
        m_events.pop_front();
        return true;
    }
    // Each call moves the clock on by m_step milliseconds and returns the new total, so a step of
    // 20 reads 1020, 1040, 1060; with the default step of 0 every reading is the same.
    uint32_t ticks() override { return m_ticks += m_step; }
    uint32_t m_step = 0;

private:
    std::deque<std::pair<unsigned, Event>> m_events;
    uint32_t m_ticks = 1000;
};

// Counts the hooks and records what the clock said at each update.
class TestGame : public qen::Game {
public:
    using Game::Game;
    // Each hook adds one to its counter, so a test can check that initialise and finalise ran once
    // and how many updates and draws there were.
    int initialised = 0, finalised = 0, updates = 0, draws = 0;
    // One entry per update, taken from frameTime() and getFPS().
    std::vector<double> frameTimes;
    std::vector<float> fps;
    // Runs at each update; may stop or pause the game.
    std::function<void(TestGame&)> onUpdate;

protected:
    void initialise() override { ++initialised; }
    void finalise() override { ++finalised; }
    // The clock is recorded before onUpdate runs, so an update that pauses or stops the game still
    // leaves its own reading.
    void update() override {
        ++updates;
        frameTimes.push_back(frameTime());
        fps.push_back(getFPS());
        if (onUpdate) onUpdate(*this);
    }
    void draw() override { ++draws; }
};

// Runs each test in an empty working directory of its own.
class GameTest : public ::testing::Test {
protected:
    // The fixed frame time is a static setting that outlives a game; a negative value makes the
    // clock follow the ticks. Resetting it here keeps the 0.25 that one test sets out of every
    // test after it.
    void SetUp() override { qen::Game::fixedFrameTime(-1); }
    // Clears the message stream so that what one test logs cannot reach the next test's exact
    // comparisons.
    void TearDown() override { qen::cout.str(""); }
    static void write(const std::string& path, const std::string& text) {
        const auto folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder);
        std::ofstream(path) << text;
    }
    // Builds the engine's command line from its arguments.
    struct Args {
        // argv holds pointers into the strings in words, so they are taken only after the insert,
        // which may move those strings; the strings must not change after this.
        explicit Args(std::vector<std::string> a) : words(std::move(a)) {
            words.insert(words.begin(), "game");
            for (std::string& w : words) argv.push_back(w.data());
        }
        int argc() const { return static_cast<int>(argv.size()); }
        std::vector<std::string> words;
        std::vector<char*> argv;
    };

    testsupport::ScratchFolder m_scratch{"qen_game"};
};

bool exists(const OID& id) { return id != tulve::Null; }

TEST_F(GameTest, ConfigurationsInitialiseTheirOwnSubsystems) {
    // Each case runs a single -e script before the subsystems start. A server keeps the keyboard
    // but gets no mouse, and the number 1 turns the server on just as true does.
    struct Case {
        const char* script;
        bool server, keyboard, mouse;
    } cases[] = {
        {"", false, true, true},
        {"qen(server) = true;", true, true, false},
        {"qen(server) = 1;", true, true, false},
        {"qen(server) = false;", false, true, true},
    };
    for (const Case& c : cases) {
        Args args({"-e", c.script});
        // The game is destroyed at the end of each pass, before the next one is built, because a
        // second live game is refused.
        TestGame game(nullptr, args.argc(), args.argv.data());
        SCOPED_TRACE(c.script);
        EXPECT_EQ(game.server(), c.server);
        EXPECT_EQ(exists(QEN.Get(qen::ix::keyboard)), c.keyboard);
        EXPECT_EQ(exists(QEN.Get(qen::ix::keyboard).Get(qen::ix::keys)), c.keyboard);
        EXPECT_EQ(exists(QEN.Get(qen::ix::mouse)), c.mouse);
        EXPECT_EQ(QEN.Get(qen::ix::running), tulve::True);
    }
}

TEST_F(GameTest, ScriptsPresetSettingsAndTheGameObject) {
    // The constructor runs config/load.tvs even though no argument names it, so this script
    // presets the game object and a keyboard field before the initialisers run.
    write("config/load.tvs", "qen(game) = {(name, \"mine\")}; qen(keyboard) = {(marker, 1)};");
    TestGame game(nullptr, 0, nullptr);
    const OID mine = QEN.Get(OID("game"));
    EXPECT_EQ(tulve::tstring(mine.Get(qen::ix::name)).operator const char*(), std::string("mine"));
    // An initialiser keeps an object a script made and only adds what is missing.
    EXPECT_EQ(QEN.Get(qen::ix::keyboard).Get(OID("marker")), OID(1));
    EXPECT_TRUE(exists(QEN.Get(qen::ix::keyboard).Get(qen::ix::keys)));
}

TEST_F(GameTest, GameObjectIsCreatedWhenNoScriptMadeOne) {
    TestGame game(nullptr, 0, nullptr);
    EXPECT_TRUE(QEN.Get(OID("game")).isAllocated());
}

TEST_F(GameTest, ScriptsRunInOrderFromTheStartupFileAndTheCommandLine) {
    write("start.tvs", "order(first) = 1; order(last) = 1;");
    write("second.tvs", "order(second) = order(first) + (1); order(last) = 2;");
    // The order is start.tvs, then second.tvs, then the -e text. order(second) becomes 1 + 1 = 2
    // only if start.tvs ran first, and order(last) ends at 3 only if the -e script ran after
    // second.tvs. The unknown -x, the missing file and the trailing -e with no text after it do
    // not stop the run.
    Args args({"second.tvs", "-x", "-e", "order(last) = 3;", "missing.tvs", "-e"});
    TestGame game("start.tvs", args.argc(), args.argv.data());
    const OID order("order");
    EXPECT_EQ(static_cast<double>(order.Get(OID("second"))), 2.0);
    EXPECT_EQ(order.Get(OID("last")), OID(3));
}

TEST_F(GameTest, MissingStartupScriptStartsWithDefaults) {
    TestGame game("no/such/file.tvs", 0, nullptr);
    EXPECT_EQ(QEN.Get(qen::ix::running), tulve::True);
}

TEST_F(GameTest, SecondGameIsRefusedAndLeavesTheFirstRunning) {
    TestGame first(nullptr, 0, nullptr);
    qen::cout.str(""); // what the first game's subsystems logged
    const OID marker("marker");
    // Set directly, so if the refused game ran its -e script the value would be 8.
    QEN.Set(marker, OID(7));
    {
        Args args({"-e", "qen(marker) = 8;"});
        TestGame second(nullptr, args.argc(), args.argv.data());
        // An exact match: the refusal is the only thing logged, and it has no trailing newline.
        EXPECT_EQ(qen::cout.str(), std::string(qen::ERR) + "Cannot create more than one game.");
        EXPECT_FALSE(second.server());
    }
    // The refused game ran no script and tore nothing down.
    EXPECT_EQ(QEN.Get(marker), OID(7));
    EXPECT_EQ(qen::Game::s_game, &first);
}

TEST_F(GameTest, GameCanBeMadeAgainAfterTheFirstIsGone) {
    { TestGame first(nullptr, 0, nullptr); }
    EXPECT_EQ(qen::Game::s_game, nullptr);
    TestGame again(nullptr, 0, nullptr);
    EXPECT_EQ(qen::Game::s_game, &again);
    EXPECT_EQ(OID("core"), OID(0, 0, 4, 26)) << "names are numbered afresh";
}

TEST_F(GameTest, QuitEventEndsTheLoopAfterItsFrame) {
    ScriptedPlatform platform;
    platform.at(3, Event::QUIT);
    TestGame game(nullptr, 0, nullptr);
    game.run();
    EXPECT_EQ(game.initialised, 1);
    // The QUIT event is polled in frame 3, and frame 3 is still updated, so the loop ends only
    // after that frame.
    EXPECT_EQ(game.updates, 3);
    EXPECT_EQ(game.finalised, 1);
    EXPECT_EQ(QEN.Get(qen::ix::running), tulve::False);
}

TEST_F(GameTest, RunningAnythingButTrueEndsTheLoop) {
    // Only True keeps the loop going. Setting anything else during update 2 means no third update,
    // so running is checked between frames.
    for (const OID stop : {tulve::False, tulve::Null, OID(1)}) {
        TestGame game(nullptr, 0, nullptr);
        game.onUpdate = [stop](TestGame& g) {
            if (g.updates == 2) QEN.Set(qen::ix::running, stop);
        };
        game.run();
        EXPECT_EQ(game.updates, 2) << stop;
    }
}

TEST_F(GameTest, PausedSkipsUpdateButFramesGoOn) {
    ScriptedPlatform platform;
    platform.at(5, Event::QUIT);
    TestGame game(nullptr, 0, nullptr);
    game.onUpdate = [](TestGame& g) {
        if (g.updates == 2) g.paused(true);
    };
    game.run();
    EXPECT_TRUE(game.paused());
    EXPECT_EQ(game.updates, 2);
    // Frames 3 to 5 ran while the game was paused, and the frame number stays at 5 after run
    // returns.
    EXPECT_EQ(qen::Game::frame(), 5u);
    EXPECT_EQ(game.finalised, 1);
}

TEST_F(GameTest, ClockMeasuresFramesFromTheTicks) {
    struct Case {
        uint32_t step;
        double frameTime;
        float fps;
    } cases[] = {
        {0, 0.0, 500.0f}, // two frames within one tick
        {20, 0.02, 50.0f},
        {1000, 1.0, 1.0f},
    };
    for (const Case& c : cases) {
        ScriptedPlatform platform;
        platform.m_step = c.step;
        platform.at(3, Event::QUIT);
        TestGame game(nullptr, 0, nullptr);
        game.run();
        SCOPED_TRACE(c.step);
        // ASSERT ends the case before the loop below indexes three entries that may not exist.
        ASSERT_EQ(game.frameTimes.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(game.frameTimes[i], c.frameTime, 1e-9);
            EXPECT_NEAR(game.fps[i], c.fps, 1e-3);
        }
    }
}

TEST_F(GameTest, FixedFrameTimeAdvancesTheClockExactly) {
    ScriptedPlatform platform;
    platform.m_step = 7; // ignored
    platform.at(4, Event::QUIT);
    qen::Game::fixedFrameTime(0.25);
    TestGame game(nullptr, 0, nullptr);
    game.run();
    // The ticks are ignored. Four frames of 0.25 s give a time of 4 × 0.25 = 1.0 and 1 / 0.25 = 4
    // fps.
    EXPECT_EQ(game.frameTimes, std::vector<double>(4, 0.25));
    EXPECT_DOUBLE_EQ(qen::Game::getTime(), 1.0);
    EXPECT_FLOAT_EQ(qen::Game::getFPS(), 4.0f);
}

// Scripts see the clock of the frame being updated, and definitions that follow it have moved on.
TEST_F(GameTest, ClockIsInTheDatabaseBeforeEachUpdate) {
    struct Case {
        double fixed;  // negative: the ticks, 20 ms a frame
        double step;
    } cases[] = {{0.25, 0.25}, {-1, 0.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixed);
        ScriptedPlatform platform;
        platform.m_step = 20;
        platform.at(3, Event::QUIT);
        qen::Game::fixedFrameTime(c.fixed);
        Args args({"-e", "box(yaw) = qen(time) * (2);"});
        TestGame game(nullptr, args.argc(), args.argv.data());
        std::vector<std::vector<double>> seen;
        game.onUpdate = [&](TestGame&) {
            seen.push_back({static_cast<double>(QEN.Get(qen::ix::time)), static_cast<double>(QEN.Get(qen::ix::frametime)),
                            static_cast<double>(QEN.Get(qen::ix::frame)), static_cast<double>(OID("box").Get(qen::ix::yaw))});
        };
        game.run();
        ASSERT_EQ(seen.size(), 3u);
        for (size_t i = 0; i < seen.size(); ++i) {
            // Update n sees a time of n × step: with the fixed step, 0.25, 0.5, 0.75; with the
            // ticks, 0.02, 0.04, 0.06. The yaw, defined as twice the time, follows it, so the
            // third fixed frame gives 1.5.
            const double time = c.step * static_cast<double>(i + 1);
            EXPECT_NEAR(seen[i][0], time, 1e-9) << "frame " << i + 1;
            EXPECT_NEAR(seen[i][1], c.step, 1e-9);
            EXPECT_EQ(seen[i][2], static_cast<double>(i + 1));
            EXPECT_NEAR(seen[i][3], 2 * time, 1e-9);
        }
        // The frame number is stored as an integer, not as a double.
        EXPECT_TRUE(QEN.Get(qen::ix::frame).isInt());
    }
}

// A macro registered to run every frame has run once more by each update, with the frame's clock;
// it goes on running while the game is paused.
TEST_F(GameTest, EveryFrameMacrosRunBeforeEachUpdate) {
    ScriptedPlatform platform;
    platform.at(5, Event::QUIT);
    Args args({"-e", "%define tick { n(count) = n[count] + (1); n(seen) = qen(frame); }\n"
                     "local(core)(macros)(tick)(everyframe) = true;"});
    TestGame game(nullptr, args.argc(), args.argv.data());
    std::vector<int> counts;
    game.onUpdate = [&](TestGame& g) {
        counts.push_back(static_cast<int>(OID("n").Get(OID("count"))));
        // The macro has already run in this frame, because n(seen) holds the current frame number
        // when the update sees it.
        EXPECT_EQ(OID("n").Get(OID("seen")), OID(static_cast<int>(qen::Game::frame())));
        if (g.updates == 3) g.paused(true);
    };
    game.run();
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
    // Updates 1 to 3 see counts of 1, 2 and 3. The game is paused after update 3, yet frames 4 and
    // 5 still bring the count to 5.
    EXPECT_EQ(static_cast<int>(OID("n").Get(OID("count"))), 5);
}

TEST_F(GameTest, PumpHandsKeysAndButtonsToTheDevices) {
    ScriptedPlatform platform;
    platform.at(1, Event::KEY_DOWN, 'A');
    platform.at(1, Event::KEY_DOWN, 165);
    platform.at(2, Event::KEY_UP, 'A');
    platform.at(2, Event::BUTTON_DOWN, 3);
    platform.at(2, Event::BUTTON_DOWN, 4);
    platform.at(2, Event::QUIT);
    TestGame game(nullptr, 0, nullptr);
    game.run();
    const OID keys = QEN.Get(qen::ix::keyboard).Get(qen::ix::keys);
    // A key pressed in frame 1 and released in frame 2 ends as False, not Null, and the key sent
    // as 'A' is read back under the lower-case 'a'.
    EXPECT_EQ(keys.Get(OID::FromChar('a')), tulve::False);
    EXPECT_EQ(keys.Get(qen::ix::left), tulve::True);
    const OID buttons = QEN.Get(qen::ix::mouse).Get(qen::ix::buttons);
    // Button 3 is recorded under right, while button 4 leaves left unset. Every event for frame 2
    // comes before the QUIT, so all of them are handled.
    EXPECT_EQ(buttons.Get(qen::ix::right), tulve::True);
    EXPECT_EQ(buttons.Get(qen::ix::left), tulve::Null);
}

TEST(EngineNames, AreInternedOnceAndDistinct) {
    // No Game is built here, so the test sets up and tears down the object database itself around
    // createIndices.
    tulve::Initialise();
    qen::createIndices();
    EXPECT_EQ(qen::ix::size, tulve::Size);
    EXPECT_EQ(qen::ix::width, OID("width"));
    const OID all[] = {qen::ix::material, qen::ix::tint, qen::ix::x, qen::ix::window, qen::ix::size};
    std::set<OID> distinct(std::begin(all), std::end(all));
    EXPECT_EQ(distinct.size(), std::size(all));
    // 162 names in order, of which "size" was a built-in already.
    EXPECT_EQ(qen::ix::tint.d - qen::ix::material.d, 160u);
    tulve::Finalise();
}

// The log gets what the message stream gets, echoed or not, a line as it ends and the rest at
// its close; opening empties the file, and one that cannot be opened says why.
TEST(LogFile, GetsTheMessageStreamUntilClosed) {
    const std::string path = ::testing::TempDir() + "qen_log_test.log";
    std::ofstream(path) << "an earlier run\n";
    std::string error;
    ASSERT_TRUE(qen::Log::open(path, error)) << error;
    std::ostringstream echoed;
    qen::cout.buffer().echo(&echoed);
    qen::cout << qen::WARN << "first\n" << "unfinished";
    qen::Log::close();
    // This is written after the close, so it reaches the echo but not the log file.
    qen::cout << " after the close\n";
    qen::cout.buffer().echo(nullptr);
    qen::cout.str("");
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "@war first\nunfinished");
    EXPECT_EQ(echoed.str(), "@war first\nunfinished after the close\n");
    std::remove(path.c_str());

    // A log that cannot be opened returns false and puts the path and the system's reason into
    // error.
    EXPECT_FALSE(qen::Log::open("/nonexistent/folder/x.log", error));
    EXPECT_EQ(error, "cannot write the log /nonexistent/folder/x.log: No such file or directory");
}

TEST(MessageStream, EchoesLinesAsTheyEndAndTheRestOnFlush) {
    std::ostringstream echoed;
    qen::cout.buffer().echo(&echoed);
    qen::cout << qen::WARN << "first" << 1 << "\n" << "Invalid resolution 1024x600";
    EXPECT_EQ(echoed.str(), "@war first1\n");
    qen::cout.buffer().flushEcho();
    EXPECT_EQ(echoed.str(), "@war first1\nInvalid resolution 1024x600");
    qen::cout.buffer().echo(nullptr);
    // Reading consumes what the stream holds, line by line.
    std::string line;
    std::getline(qen::cout, line);
    EXPECT_EQ(line, "@war first1");
    std::getline(qen::cout, line);
    EXPECT_EQ(line, "Invalid resolution 1024x600");
    // Reading the last line, which has no newline, hits the end of the stream and sets eofbit;
    // clear() makes the shared stream usable again for later tests.
    qen::cout.clear();
    qen::cout.str("");
}

} // namespace
