// A sound file changed on disk while watched loads again: every instance of the sound plays the
// new samples; a file that no longer loads leaves the old buffer playing.
#include <gtest/gtest.h>

#include <fstream>

#include "audio_fixture.h"
#include "src/core/filewatch.h"

using audiotest::Wav;
using qen::FileWatch;
using qen::ISound;

namespace {

class SoundReload : public audiotest::AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        FileWatch::enable(true);
    }
    void TearDown() override {
        FileWatch::enable(false);
        AudioTest::TearDown();
    }
    // Polls as frames do until the log holds text; the log read so far is kept in m_log.
    bool pollUntil(const std::string& text) {
        return frames([&] {
            FileWatch::poll();
            m_log += log();
            return m_log.find(text) != std::string::npos;
        }, 2);
    }
    static ALint bufferOf(const ISound* s, ALenum what) {
        ALint v = -1;
        alGetBufferi(static_cast<ALuint>(sourceInt(s->source(), AL_BUFFER)), what, &v);
        return v;
    }

    std::string m_log;
};

TEST_F(SoundReload, EveryInstanceTakesTheNewSamplesAndABrokenFileKeepsThem) {
    Wav::tone(1, 16, 22050, 0.01).write("a.wav");
    ISound* one = emitter("a", "a.wav");
    ASSERT_NE(one, nullptr);
    run((at("b") + " = {(sound, qen(sounds)(a))};").c_str());
    ISound* two = ISound::s_sounds.back();
    ASSERT_EQ(bufferOf(two, AL_FREQUENCY), 22050);

    Wav::tone(2, 16, 44100, 0.01).write("a.wav");
    ASSERT_TRUE(pollUntil("Reloaded a.wav\n")) << m_log;
    for (const ISound* s : {one, two}) {
        EXPECT_EQ(bufferOf(s, AL_FREQUENCY), 44100);
        EXPECT_EQ(bufferOf(s, AL_CHANNELS), 2);
    }

    m_log.clear();
    std::ofstream("a.wav") << "not a sound";
    ASSERT_TRUE(pollUntil("\n")) << m_log;
    EXPECT_EQ(m_log, "@err Error: a.wav: it is not a RIFF file; the old sound stays\n");
    for (const ISound* s : {one, two}) EXPECT_EQ(bufferOf(s, AL_FREQUENCY), 44100);
}

} // namespace
