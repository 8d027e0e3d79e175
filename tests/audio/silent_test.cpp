// Without a sound device the engine carries on: sounds and music do nothing audible,
// playing returns to false, and nothing crashes.
#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "ogg_writer.h"

using qen::ISound;
using qen::Music;
using qen::Sound;

namespace {

class SilentTest : public audiotest::AudioTest {
protected:
    // The wave backend cannot create its file, so the default device does not open.
    void SetUp() override {
        std::filesystem::remove_all(audiotest::recordingDir());
        ViewTest::SetUp();
        start();
    }
};

TEST_F(SilentTest, NoDeviceMeansSilenceWithoutFailures) {
    ASSERT_EQ(Sound::s_device, nullptr);
    EXPECT_EQ(Sound::s_context, nullptr);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_NE(tulve::QEN.Get(qen::ix::sounds), tulve::Null);

    audiotest::Wav::tone(1, 16, 8000, 0.05).write("beep.wav");
    run("qen(scenes)(cur)(instances)(sounds) = {};");
    log();
    ISound* s = emitter("beep", "beep.wav", "(volume, 0.5)");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->source(), 0u);
    EXPECT_EQ(log(), "Loading sound 'beep.wav'\n@dev SOUND EFFECT: Bits:16 Channels:1 Sample Rate:8000\n");
    run((at("beep") + "(playing) = true;" + at("beep") + "(x) = 2;" + at("beep") + "(attenuation) = 2.0;").c_str());
    ISound::updateAll();
    EXPECT_EQ(s->get(qen::ix::playing), tulve::False);

    ASSERT_TRUE(audiotest::writeOgg("tune.ogg", 1, 22050, 2.0)); // longer than the two buffers
    run("qen(music)(tune) = {(filename, \"tune.ogg\")}; qen(music)(music) = qen(music)(tune);");
    Music::loop(true);
    Music::playing(true);
    Music::volume(0.5f);
    EXPECT_TRUE(Music::update());
    EXPECT_EQ(log(), "Playing music 'tune.ogg'\n");
    Music::playing(false);
    EXPECT_FALSE(Music::update());
    stop();
    EXPECT_FALSE(std::filesystem::exists(audiotest::recordingDir()));
}

} // namespace
