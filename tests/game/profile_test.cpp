// What the game keeps between runs in the user's configuration folder: each level's best time
// and fewest deaths, kept apart, and the settings, written as scripts and read back.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game_fixture.h"
#include "profile.h"

using game::Profile;

namespace gametest {
namespace {

class ProfileTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        m_config = std::filesystem::current_path() / "config";
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        GameTest::TearDown();
    }
    // Forgets what the database holds and reads the folder again.
    static void reload() {
        tulve::QEN.Get(game::ix::game).Set(game::ix::records, tulve::Null);
        tulve::QEN.Get(game::ix::game).Set(game::ix::settings, tulve::Null);
        Profile::load();
    }
    std::filesystem::path m_config;
};

TEST_F(ProfileTest, TheFolderFollowsXdgConfigHomeThenHome) {
    EXPECT_EQ(Profile::folder(), m_config.string() + "/gears");
    unsetenv("XDG_CONFIG_HOME");
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(Profile::folder(), "/home/someone/.config/gears");
    setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(Profile::folder(), "/home/someone/.config/gears");
    setenv("HOME", home.c_str(), 1);
}

TEST_F(ProfileTest, BestTimeAndFewestDeathsAreKeptApartAndReadBack) {
    const struct {
        int level;
        float time;
        int deaths;
        bool keptBefore;
        float bestTime;
        int fewestDeaths;
    } runs[] = {
        {1, 30.5f, 3, false, 30.5f, 3}, // the first finish is the record
        {1, 25.25f, 5, true, 25.25f, 3}, // faster, with more deaths
        {1, 40, 1, true, 25.25f, 1},     // slower, with fewer deaths
        {1, 50, 9, true, 25.25f, 1},     // worse at both
        {2, 61.125f, 0, false, 61.125f, 0},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.time);
        const Profile::Record before = Profile::finished(r.level, r.time, r.deaths);
        EXPECT_EQ(before.kept, r.keptBefore);
        reload();
        const Profile::Record now = Profile::record(r.level);
        EXPECT_TRUE(now.kept);
        EXPECT_NEAR(now.time, r.bestTime, 1e-3);
        EXPECT_EQ(now.deaths, r.fewestDeaths);
    }
    EXPECT_FALSE(Profile::record(3).kept);
    EXPECT_NEAR(Profile::record(1).time, 25.25f, 1e-3);
}

TEST_F(ProfileTest, SettingsAreClampedWrittenAndReadBack) {
    Profile::music(0.7f);
    Profile::sound(1.4f); // past the loudest
    Profile::fullScreen(true);
    ASSERT_TRUE(Profile::save());
    std::ifstream in(m_config / "gears" / "settings.tvs");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("(music, 0.70), (sound, 1.00), (fullscreen, true)"), std::string::npos) << text;
    reload();
    EXPECT_NEAR(Profile::music(), 0.7f, 1e-6);
    EXPECT_NEAR(Profile::sound(), 1.0f, 1e-6);
    EXPECT_TRUE(Profile::fullScreen());
}

TEST_F(ProfileTest, AFolderThatCannotBeWrittenIsReportedNotFatal) {
    // A file where the folder should be.
    std::filesystem::create_directories(m_config);
    std::ofstream(m_config / "gears") << "in the way";
    EXPECT_FALSE(Profile::save());
    EXPECT_NE(log().find("settings.tvs: cannot be written"), std::string::npos);
    // The record stands for this run all the same.
    Profile::finished(1, 12, 0);
    EXPECT_TRUE(Profile::record(1).kept);
}

} // namespace
} // namespace gametest
