// Streamed music: Ogg Vorbis files written at test time, played through QEN.music, with
// the buffers refilled by Music::update as the main loop would, and heard back.
#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "ogg_writer.h"

using qen::Music;
using tulve::OID;

namespace {

class MusicTest : public audiotest::AudioTest {
protected:
    // A track resource named name, entered in QEN.music, on a tone file written now.
    void track(const std::string& name, int channels, int rate, double seconds) {
        ASSERT_TRUE(audiotest::writeOgg(name + ".ogg", channels, rate, seconds));
        run(("qen(music)(" + name + ") = {(filename, \"" + name + ".ogg\")};").c_str());
    }
    void choose(const std::string& name) { run(("qen(music)(music) = qen(music)(" + name + ");").c_str()); }
    static ALint bufferInt(ALuint buffer, ALenum what) {
        ALint v = -1;
        alGetBufferi(buffer, what, &v);
        return v;
    }
    // The buffers the device holds, in the order they were made: while music plays, its two.
    static std::vector<ALuint> buffers() {
        std::vector<ALuint> found;
        for (ALuint name = 1; name < 64; ++name) {
            if (alIsBuffer(name)) found.push_back(name);
        }
        return found;
    }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(MusicTest, StartUpGivesTheMusicObjectAVolume) {
    EXPECT_EQ(static_cast<double>(tulve::QEN.Get(qen::ix::music).Get(qen::ix::volume)), 1.0);
    EXPECT_FALSE(Music::playing());
    EXPECT_EQ(Music::source(), 0u);
    EXPECT_FALSE(Music::update());
}

TEST_F(MusicTest, ATrackPlaysInSixteenBitsOfItsChannelsAtItsRateOnTheListener) {
    const struct {
        int channels, rate;
        ALint bytes; // 32 KiB per buffer
    } cases[] = {{1, 22050, 32768}, {2, 44100, 32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        track("tune", c.channels, c.rate, 2.0); // both buffers full
        choose("tune");
        log();
        Music::playing(true);
        EXPECT_EQ(log(), "Playing music 'tune.ogg'\n");
        const ALuint src = Music::source();
        ASSERT_NE(src, 0u);
        EXPECT_EQ(sourceInt(src, AL_SOURCE_STATE), AL_PLAYING);
        EXPECT_EQ(sourceInt(src, AL_BUFFERS_QUEUED), 2);
        ASSERT_EQ(buffers().size(), 2u);
        for (ALuint buffer : buffers()) {
            EXPECT_EQ(bufferInt(buffer, AL_BITS), 16);
            EXPECT_EQ(bufferInt(buffer, AL_CHANNELS), c.channels);
            EXPECT_EQ(bufferInt(buffer, AL_FREQUENCY), c.rate);
            EXPECT_EQ(bufferInt(buffer, AL_SIZE), c.bytes);
        }
        EXPECT_EQ(sourceInt(src, AL_SOURCE_RELATIVE), AL_TRUE);
        EXPECT_FLOAT_EQ(sourceFloat(src, AL_ROLLOFF_FACTOR), 0);
        EXPECT_EQ(source3(src, AL_POSITION), (std::array<float, 3>{0, 0, 0}));
        EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 1);
        Music::playing(false);
        EXPECT_EQ(Music::source(), 0u);
        EXPECT_FALSE(alIsSource(src));
        EXPECT_TRUE(buffers().empty());
    }
}

TEST_F(MusicTest, UpdateRefillsTheBuffersUntilTheWholeTrackWasHeard) {
    // 0.6 s of 44.1 kHz stereo is 105840 bytes: more than the two buffers hold.
    track("tune", 2, 44100, 0.6);
    choose("tune");
    Music::playing(true);
    bool ended = false;
    EXPECT_TRUE(frames([&] {
        ended = ended || !Music::playing();
        return ended;
    }));
    EXPECT_EQ(count(log(), "End of music file.\n"), 1u);
    EXPECT_EQ(Music::source(), 0u);
    const auto played = recording();
    EXPECT_NEAR(played.audible() / 44100.0, 0.6, 0.05);
}

TEST_F(MusicTest, ALoopingTrackStartsAgainAfterItsEnd) {
    track("tune", 1, 22050, 0.3);
    choose("tune");
    Music::loop(true);
    log();
    Music::playing(true);
    std::string text;
    EXPECT_TRUE(frames([&] {
        text += log();
        return text.find("End of music file.\n") != std::string::npos;
    }));
    EXPECT_EQ(text, "Playing music 'tune.ogg'\nEnd of music file.\nPlaying music 'tune.ogg'\n");
    EXPECT_TRUE(Music::playing());
    EXPECT_EQ(sourceInt(Music::source(), AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(sourceInt(Music::source(), AL_BUFFERS_QUEUED), 1); // 0.3 s of mono is less than one buffer
    EXPECT_TRUE(Music::update());
}

TEST_F(MusicTest, ChangingTheTrackRestartsOnlyWhilePlaying) {
    track("first", 1, 22050, 1.0);
    track("second", 2, 44100, 1.0);
    choose("first");
    log();
    choose("second"); // stopped: only recorded
    EXPECT_EQ(log(), "");
    EXPECT_EQ(Music::source(), 0u);
    Music::playing(true);
    choose("first");
    EXPECT_EQ(log(), "Playing music 'second.ogg'\nPlaying music 'first.ogg'\n");
    EXPECT_EQ(Music::music()->getID(), tulve::QEN.Get(qen::ix::music).Get(OID("first")));
    ASSERT_EQ(buffers().size(), 2u);
    EXPECT_EQ(bufferInt(buffers()[0], AL_CHANNELS), 1);
}

TEST_F(MusicTest, VolumeReachesTheSourceAtOnceOrAtTheNextStart) {
    track("tune", 1, 22050, 1.0);
    choose("tune");
    Music::volume(0.25f);
    Music::playing(true);
    EXPECT_FLOAT_EQ(sourceFloat(Music::source(), AL_GAIN), 0.25f);
    run("qen(music)(volume) = 0.5;");
    EXPECT_FLOAT_EQ(sourceFloat(Music::source(), AL_GAIN), 0.5f);
    EXPECT_FLOAT_EQ(Music::volume(), 0.5f);
}

TEST_F(MusicTest, PausedIsOnlyStored) {
    track("tune", 1, 22050, 1.0);
    choose("tune");
    Music::playing(true);
    Music::paused(true);
    EXPECT_TRUE(Music::paused());
    EXPECT_EQ(tulve::QEN.Get(qen::ix::music).Get(qen::ix::paused), tulve::True);
    EXPECT_TRUE(Music::update());
    EXPECT_EQ(sourceInt(Music::source(), AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(MusicTest, MissingAndInvalidFilesPlayNothing) {
    std::ofstream("text.ogg") << "this is not an Ogg Vorbis stream\n";
    run("qen(music)(gone) = {(filename, \"gone.ogg\")}; qen(music)(text) = {(filename, \"text.ogg\")};");
    const struct {
        const char* name;
        std::string message;
    } cases[] = {{"gone", "Playing music 'gone.ogg'\n@err Error: Cannot open music file 'gone.ogg'\n"},
                 {"text", "Playing music 'text.ogg'\n@err Error: Invalid OGG file\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        choose(c.name);
        log();
        Music::playing(true);
        EXPECT_EQ(log(), c.message);
        EXPECT_EQ(Music::source(), 0u);
        EXPECT_TRUE(Music::playing());
        EXPECT_FALSE(Music::update());
        Music::playing(false);
    }
}

} // namespace
