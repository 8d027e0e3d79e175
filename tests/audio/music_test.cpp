// Streamed music: Ogg Vorbis files written at test time, played through QEN.music, with
// the buffers refilled by Music::update as the main loop would, and heard back.
#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "ogg_writer.h"

using qen::Music;
using tulve::OID;

namespace {

// Helpers that write and register tone tracks, select one as the music, and read OpenAL buffers
// directly, so the tests can check what the streamer queued.
class MusicTest : public audiotest::AudioTest {
protected:
    // A track resource named name, entered in QEN.music, on a tone file written now.
    void track(const std::string& name, int channels, int rate, double seconds) {
        // An ASSERT in a void helper returns only from track; the calling test goes on and fails
        // at its later checks instead.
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
        // Probing names 1 to 63 finds buffers whether they are queued or not, in ascending name
        // order; a buffer named 64 or above would go uncounted.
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
        // Two seconds is plenty: mono at 22050 Hz and 16 bits is 88200 bytes, and stereo at 44100
        // Hz is 352800, both beyond the 65536 bytes of two 32 KiB buffers.
        track("tune", c.channels, c.rate, 2.0); // both buffers full
        choose("tune");
        // Reading the log here leaves only what starting the track writes for the check below.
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
        // A relative source at the origin with no rolloff plays the track the same wherever the
        // camera puts the listener.
        EXPECT_EQ(sourceInt(src, AL_SOURCE_RELATIVE), AL_TRUE);
        EXPECT_FLOAT_EQ(sourceFloat(src, AL_ROLLOFF_FACTOR), 0);
        EXPECT_EQ(source3(src, AL_POSITION), (std::array<float, 3>{0, 0, 0}));
        EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 1);
        // Stopping must free the source and both buffers, so the next case's buffers() sees only
        // its own two.
        Music::playing(false);
        EXPECT_EQ(Music::source(), 0u);
        EXPECT_FALSE(alIsSource(src));
        EXPECT_TRUE(buffers().empty());
    }
}

TEST_F(MusicTest, EverySampleOfTheTrackIsHeardThenItEnds) {
    // Each track ends in a part-filled buffer, and its end is its loudest part.
    const struct {
        int channels, rate;
        double seconds;
    } cases[] = {{2, 44100, 0.74}, {1, 22050, 2.0}, {2, 44100, 0.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        start();
        ASSERT_TRUE(audiotest::writeRamp("ramp.ogg", c.channels, c.rate, c.seconds));
        run("qen(music)(ramp) = {(filename, \"ramp.ogg\")};");
        choose("ramp");
        Music::playing(true);
        EXPECT_TRUE(frames([] { return !Music::playing(); }, c.seconds + 3));
        // The end is logged once, not again on each update after the stream has run out.
        EXPECT_EQ(count(log(), "End of music file.\n"), 1u);
        EXPECT_EQ(Music::source(), 0u);
        const auto played = recording();
        // The device writes 44100 frames a second whatever the track's rate, so the audible count
        // divided by 44100 is the seconds heard.
        EXPECT_NEAR(played.audible() / 44100.0, c.seconds, 0.02);
        // The first tenth rises to a loudness of 0.17, the end to 0.8.
        const size_t first = played.first();
        const double opening = played.peak(first, first + static_cast<size_t>(c.seconds * 44100 / 10));
        // The first tenth peaks near 0.1 + 0.7 × 0.1 = 0.17 and the end near 0.8; requiring more
        // than opening × 0.77 / 0.17, about 4.5 times, shows the last, part-filled buffer was
        // heard.
        EXPECT_GT(played.peak(first, played.left.size()), opening * 0.77 / 0.17);
    }
}

TEST_F(MusicTest, ALoopingTrackGoesOnFromItsStartWithoutAGap) {
    // 0.3 s of 22050 Hz mono at 16 bits is 13230 bytes, well under one 32768-byte buffer, so every
    // fill has to wrap round the file.
    track("tune", 1, 22050, 0.3); // less than one buffer
    choose("tune");
    Music::loop(true);
    log();
    Music::playing(true);
    frames([] { return false; }, 1.2);
    EXPECT_TRUE(Music::playing());
    EXPECT_EQ(sourceInt(Music::source(), AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(sourceInt(Music::source(), AL_BUFFERS_QUEUED), 2); // the loop fills both buffers
    EXPECT_TRUE(Music::update());
    const std::string text = log();
    EXPECT_EQ(count(text, "Playing music 'tune.ogg'\n"), 1u);
    // Each wrap logs the end of the file while the start message appears only once, so looping
    // does not count as a new start.
    EXPECT_GE(count(text, "End of music file.\n"), 3u);
    const auto played = recording();
    EXPECT_GT(played.audible() / 44100.0, 1.0);
    EXPECT_LT(played.longestGap(), 20u); // under half a millisecond: a tone's zero crossings, no seam
}

TEST_F(MusicTest, AStreamWithoutAudioEnds) {
    // Headers and the end of the stream, nothing to decode.
    ASSERT_TRUE(contentgen::writeOgg("empty.ogg", 1, 22050, 0, [](long) { return 0.0f; }));
    run("qen(music)(empty) = {(filename, \"empty.ogg\")};");
    choose("empty");
    // Even with looping on, the empty stream must stop and log its end just once.
    for (bool looping : {false, true}) {
        SCOPED_TRACE(looping);
        Music::loop(looping);
        log();
        Music::playing(true);
        EXPECT_TRUE(frames([] { return !Music::playing(); }, 2));
        EXPECT_EQ(log(), "Playing music 'empty.ogg'\nEnd of music file.\n");
        EXPECT_EQ(Music::source(), 0u);
    }
}

TEST_F(MusicTest, EachLinkOfAChainedStreamPlaysInItsOwnFormat) {
    // A 1 kHz tone in every link: heard at another link's rate it would change pitch.
    ASSERT_TRUE(
        audiotest::writeChain("chain.ogg", {{2, 44100, 0.5, 1000}, {1, 11025, 0.5, 1000}, {2, 22050, 0.4, 1000}}));
    run("qen(music)(chain) = {(filename, \"chain.ogg\")};");
    choose("chain");
    Music::playing(true);
    EXPECT_TRUE(frames([] { return !Music::playing(); }, 4));
    const auto played = recording();
    // The links last 0.5 + 0.5 + 0.4 = 1.4 s; a gap or a repeat between links would push the total
    // out of the 0.03 s tolerance.
    EXPECT_NEAR(played.audible() / 44100.0, 1.4, 0.03);
    const size_t first = played.first();
    // At 0.1, 0.6 and 1.1 s the measuring window falls in the first, second and third link in
    // turn; 8820 frames is 0.2 s at 44100 Hz.
    for (double at : {0.1, 0.6, 1.1}) {
        SCOPED_TRACE(at);
        const size_t from = first + static_cast<size_t>(at * 44100);
        EXPECT_NEAR(played.frequency(from, from + 8820), 1000, 20);
    }
}

TEST_F(MusicTest, SettingsMadeBeforeStartUpAreHonoured) {
    // With the audio stopped, the script settings below reach only the database, and start() must
    // pick them up from there.
    stop();
    track("tune", 2, 44100, 1.0);
    choose("tune");
    run("qen(music)(volume) = 0.3; qen(music)(playing) = true;");
    EXPECT_EQ(log(), "");
    start();
    EXPECT_EQ(log(), "Playing music 'tune.ogg'\n");
    ASSERT_NE(Music::source(), 0u);
    EXPECT_EQ(sourceInt(Music::source(), AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_FLOAT_EQ(sourceFloat(Music::source(), AL_GAIN), 0.3f);
    frames([] { return false; }, 0.3);
    EXPECT_GT(recording().audible() / 44100.0, 0.2);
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
    // The second track starts when playing is set, and choosing the first while playing starts it
    // at once, so both messages appear in that order.
    EXPECT_EQ(log(), "Playing music 'second.ogg'\nPlaying music 'first.ogg'\n");
    EXPECT_EQ(Music::music()->getID(), tulve::QEN.Get(qen::ix::music).Get(OID("first")));
    ASSERT_EQ(buffers().size(), 2u);
    // Exactly two buffers remain and the first is mono, so the stereo track's buffers were
    // released and the first track's made fresh.
    EXPECT_EQ(bufferInt(buffers()[0], AL_CHANNELS), 1);
}

TEST_F(MusicTest, VolumeReachesTheSourceAtOnceOrAtTheNextStart) {
    track("tune", 1, 22050, 1.0);
    choose("tune");
    Music::volume(0.25f);
    Music::playing(true);
    EXPECT_FLOAT_EQ(sourceFloat(Music::source(), AL_GAIN), 0.25f);
    // A change through the database reaches the live source at once and reads back through
    // Music::volume.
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
    // The paused flag is stored in the database, but the source keeps playing and update still
    // reports a stream in progress.
    EXPECT_TRUE(Music::update());
    EXPECT_EQ(sourceInt(Music::source(), AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(MusicTest, MissingAndInvalidFilesPlayNothing) {
    std::ofstream("text.ogg") << "this is not an Ogg Vorbis stream\n";
    run("qen(music)(gone) = {(filename, \"gone.ogg\")}; qen(music)(text) = {(filename, \"text.ogg\")};");
    const struct {
        const char* name;
        std::string message;
    } cases[] = {{"gone",
                  "Playing music 'gone.ogg'\n@err Error: Cannot open music file 'gone.ogg': there is no such file\n"},
                 {"text", "Playing music 'text.ogg'\n@err Error: Invalid OGG file 'text.ogg'\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        choose(c.name);
        log();
        Music::playing(true);
        EXPECT_EQ(log(), c.message);
        EXPECT_EQ(Music::source(), 0u);
        // The playing flag stays set although no source exists; only the failed open is logged.
        EXPECT_TRUE(Music::playing());
        EXPECT_FALSE(Music::update());
        Music::playing(false);
    }
}

} // namespace
