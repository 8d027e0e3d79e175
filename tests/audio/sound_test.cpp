// Sound effects: WAV files read into OpenAL buffers, refused files, and sound instances whose
// sources follow the database; what they play is read back from the wave backend's file.
#include <gtest/gtest.h>

#include <fstream>

#include "audio_fixture.h"
#include "src/render/camera.h"

using audiotest::Wav;
using qen::ISound;
using qen::Sound;
using tulve::OID;

namespace {

// Helpers that make bare Sound resources to load directly, and that read properties of OpenAL
// buffers.
class SoundTest : public audiotest::AudioTest {
protected:
    // Builds a Sound without an instance: a new object under qen(sounds)(probe) gets its filename
    // by script, and the caller decides when load() runs.
    static Sound* sound(const char* file) {
        // Each call makes a new object under the same name, so each case begins from an object
        // holding only the filename set below.
        tulve::QEN.Get(qen::ix::sounds).Set(OID("probe"), OID::Create());
        const OID object = tulve::QEN.Get(qen::ix::sounds).Get(OID("probe"));
        tulve::Parser parser;
        parser << (std::string("qen(sounds)(probe)(filename) = \"") + file + "\";").c_str();
        return qen::Resource::convert<Sound>(object);
    }
    static ALint bufferInt(ALuint buffer, ALenum what) {
        ALint v = -1;
        alGetBufferi(buffer, what, &v);
        return v;
    }
};

// SetUp created the recording directory, so the wave backend could open the default device, and
// its context is the current one.
TEST_F(SoundTest, TheDeviceIsTheWaveBackend) {
    ASSERT_NE(Sound::s_device, nullptr);
    EXPECT_EQ(alcGetCurrentContext(), Sound::s_context);
    EXPECT_NE(tulve::QEN.Get(qen::ix::sounds), tulve::Null);
}

TEST_F(SoundTest, EachPcmLayoutLoadsIntoABufferOfItsFormat) {
    const struct {
        int channels, bits, rate;
    } cases[] = {{1, 8, 11025}, {1, 16, 22050}, {2, 8, 22050}, {2, 16, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        // Ten milliseconds of tone: at 22050 Hz that is 220 frames, and at 11025 Hz int(110.25) =
        // 110.
        const Wav wav = Wav::tone(c.channels, c.bits, c.rate, 0.01);
        wav.write("tone.wav");
        log();
        Sound* s = sound("tone.wav");
        ASSERT_TRUE(s->load());
        EXPECT_TRUE(s->loaded());
        EXPECT_EQ(bufferInt(s->buffer(), AL_BITS), c.bits);
        EXPECT_EQ(bufferInt(s->buffer(), AL_CHANNELS), c.channels);
        EXPECT_EQ(bufferInt(s->buffer(), AL_FREQUENCY), c.rate);
        // 8- and 16-bit PCM go into the buffer byte for byte, so its size matches the written
        // samples: 220 mono frames of 16 bits make 440 bytes.
        EXPECT_EQ(bufferInt(s->buffer(), AL_SIZE), static_cast<ALint>(wav.samples.size()));
        EXPECT_EQ(log(), "Loading sound 'tone.wav'\n@dev SOUND EFFECT: Bits:" + std::to_string(c.bits) +
                             " Channels:" + std::to_string(c.channels) + " Sample Rate:" + std::to_string(c.rate) +
                             "\n");
        // Resources are destroyed between cases, so each probe loads afresh.
        qen::Resource::destroyAll();
    }
}

// Samples wider than 16 bits, and floats, are made 16-bit as they load, and play as the tone
// they hold: a kHz, about as loud as written (0.8 of full scale), for as long.
TEST_F(SoundTest, WideAndFloatingPointSamplesLoadAsSixteenBitsAndPlay) {
    const struct {
        const char* name;
        int channels, bits, format;
        bool extensible;
    } cases[] = {
        {"24-bit mono", 1, 24, 1, false},         {"24-bit stereo", 2, 24, 1, false},
        {"24-bit extensible", 2, 24, 1, true},     {"32-bit", 1, 32, 1, false},
        {"32-bit float", 2, 32, 3, false},         {"32-bit float extensible", 1, 32, 3, true},
        {"64-bit float", 1, 64, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // recording() at the end of the previous round stopped the audio, so it starts again for
        // each case.
        start();
        Wav wav = Wav::tone(c.channels, c.bits, 22050, 0.2, c.format);
        // Extensible: the format field becomes 0xFFFE, the real code moves to the subformat, and
        // the format body grows to 40 bytes.
        if (c.extensible) {
            wav.subformat = c.format;
            wav.format = 0xFFFE;
            wav.formatSize = 40;
        }
        wav.write("wide.wav");
        ISound* s = emitter("wide", "wide.wav");
        ASSERT_NE(s, nullptr);
        const auto buffer = static_cast<ALuint>(sourceInt(s->source(), AL_BUFFER));
        EXPECT_EQ(bufferInt(buffer, AL_BITS), 16) << log();
        EXPECT_EQ(bufferInt(buffer, AL_CHANNELS), c.channels);
        // Converting to 16 bits scales the data by 16 / bits: 0.2 s of 24-bit stereo at 22050 Hz
        // is 4410 × 2 × 3 = 26460 bytes, loaded as 17640.
        EXPECT_EQ(bufferInt(buffer, AL_SIZE), static_cast<ALint>(wav.samples.size() / (c.bits / 16.0)));
        EXPECT_FALSE(log().find("@err") != std::string::npos) << log();
        run((at("wide") + "(playing) = true;").c_str());
        // Frames run until the instance's playing attribute falls back to false as the sound ends.
        EXPECT_TRUE(frames([&] { return s->get(qen::ix::playing) == tulve::False; }));
        const auto played = recording();
        // The device plays at 44100 Hz, so the 22050 Hz file lasts 0.2 s there as well.
        EXPECT_NEAR(played.audible() / 44100.0, 0.2, 0.03);
        const size_t first = played.first();
        // The window from frame 441 to 4410, 10 to 100 ms in, leaves out the onset.
        EXPECT_NEAR(played.frequency(first + 441, first + 4410), 1000, 50);
        // The tone was written at 0.8 of full scale; the 0.4 to 0.9 band allows for resampling and
        // mixing but catches a conversion that got the scale wrong.
        EXPECT_GT(played.peak(first, first + 4410), 0.4 * 32767) << "as loud as the file";
        EXPECT_LT(played.peak(first, first + 4410), 0.9 * 32767);
    }
}

TEST_F(SoundTest, ChunksAroundTheFormatAndTheDataAreSkipped) {
    // The 17-byte body is odd, so chunk() appends a pad byte that the reader must step over to
    // find the next chunk.
    const std::string list = Wav::chunk("LIST", std::string("INFOISFT\x05\0\0\0qen!\0", 17)); // odd: padded
    const struct {
        const char* name;
        std::function<void(Wav&)> bend;
    } cases[] = {
        {"LIST before the format", [&](Wav& w) { w.before = list; }},
        {"fact between format and data", [](Wav& w) { w.between = Wav::chunk("fact", Wav::number(80, 4)); }},
        {"odd chunks on both sides", [&](Wav& w) { w.before = list, w.between = list + Wav::chunk("junk", "abc"); }},
        {"18-byte format", [](Wav& w) { w.formatSize = 18; }},
        {"extensible PCM", [](Wav& w) { w.format = 0xFFFE, w.formatSize = 40; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 0.01 s at 8000 Hz is 80 frames of 2 bytes, the 160 checked below, whatever chunks
        // surround the data.
        Wav wav = Wav::tone(1, 16, 8000, 0.01);
        c.bend(wav);
        wav.write("chunky.wav");
        log();
        Sound* s = sound("chunky.wav");
        ASSERT_TRUE(s->load()) << log();
        EXPECT_EQ(bufferInt(s->buffer(), AL_BITS), 16);
        EXPECT_EQ(bufferInt(s->buffer(), AL_FREQUENCY), 8000);
        EXPECT_EQ(bufferInt(s->buffer(), AL_SIZE), 160);
        EXPECT_EQ(log(), "Loading sound 'chunky.wav'\n@dev SOUND EFFECT: Bits:16 Channels:1 Sample Rate:8000\n");
        qen::Resource::destroyAll();
    }
}

TEST_F(SoundTest, BadFilesAreRefusedWithTheirMessagesAndStayUnloaded) {
    // Most refusals share this wording and differ only in the reason.
    const auto failed = [](const std::string& why) { return "@err Error: Failed to load sound 'bad.wav': " + why + "\n"; };
    const std::string shorter = failed("its data is shorter than its header says");
    // Logged when the header reads cleanly, before OpenAL is handed the data.
    const std::string effect = "@dev SOUND EFFECT: Bits:16 Channels:1 Sample Rate:8000\n";
    const auto tone = [] { return Wav::tone(1, 16, 8000, 0.01); };
    struct Case {
        const char* name;
        std::function<void(Wav&)> bend;
        std::string message;
    };
    // Offsets follow Wav::write: the RIFF header takes bytes 0 to 11, the fmt chunk 12 to 35 and
    // the data header 36 to 43, so a cut at 30 ends inside the format body, one at 41 inside the
    // data length, and 44 plus half the samples keeps half the data. Dropping one sample byte
    // leaves 159, not a whole number of 16-bit frames.
    const Case cases[] = {
        {"not RIFF", [](Wav& w) { w.riff = "RIFX"; }, failed("it is not a RIFF file")},
        {"not WAVE", [](Wav& w) { w.wave = "AVI "; }, failed("it is not a WAVE file")},
        {"ADPCM", [](Wav& w) { w.format = 2; }, failed("its samples are in format 2, not PCM or floating point")},
        {"extensible ADPCM", [](Wav& w) { w.format = 0xFFFE, w.formatSize = 40, w.subformat = 2; },
         failed("its samples are in format 2, not PCM or floating point")},
        {"16-bit float", [](Wav& w) { w.format = 3; },
         "@dev SOUND EFFECT: Bits:16 Channels:1 Sample Rate:8000 floating point\n@err Error: Unsupported bits per "
         "sample or number of channels in 'bad.wav' (bits=16 floating point channels=1)\n"},
        {"12-bit", [](Wav& w) { w.bits = 12; },
         "@dev SOUND EFFECT: Bits:12 Channels:1 Sample Rate:8000\n@err Error: Unsupported bits per sample or number "
         "of channels in 'bad.wav' (bits=12 channels=1)\n"},
        {"six channels", [](Wav& w) { w.channels = 6; },
         "@dev SOUND EFFECT: Bits:16 Channels:6 Sample Rate:8000\n@err Error: Unsupported bits per sample or number "
         "of channels in 'bad.wav' (bits=16 channels=6)\n"},
        {"format chunk too short", [](Wav& w) { w.formatSize = 14; }, failed("its format chunk is too short (14 bytes)")},
        {"no format chunk", [](Wav& w) { w.formatChunk = false; }, failed("it has no format chunk")},
        {"no data chunk", [](Wav& w) { w.dataChunk = false; }, failed("it has no data chunk")},
        {"empty file", [](Wav& w) { w.cut = 0; }, failed("the file is empty")},
        {"header cut in the format", [](Wav& w) { w.cut = 30; }, shorter},
        {"header cut before the data length", [](Wav& w) { w.cut = 41; }, shorter},
        {"chunk longer than the file", [](Wav& w) { w.before = "LIST" + Wav::number(5000, 4) + "INFO"; }, shorter},
        {"data length beyond the file", [](Wav& w) { w.dataLength = static_cast<long>(w.samples.size()) + 2; },
         shorter},
        {"data cut short", [](Wav& w) { w.cut = 44 + w.samples.size() / 2; }, shorter},
        // OpenAL takes no part of a 16-bit frame, nor a rate of nothing.
        {"odd byte count", [](Wav& w) { w.samples.pop_back(); },
         effect + "@err Error: OpenAL refused the sound 'bad.wav': Invalid Value\n"},
        {"rate 0", [](Wav& w) { w.rate = 0; },
         "@dev SOUND EFFECT: Bits:16 Channels:1 Sample Rate:0\n@err Error: OpenAL refused the sound 'bad.wav': "
         "Invalid Value\n"},
    };
    // Every case starts from the same 8 kHz mono tone and bends one thing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wav wav = tone();
        c.bend(wav);
        wav.write("bad.wav");
        log();
        Sound* s = sound("bad.wav");
        EXPECT_FALSE(s->load());
        EXPECT_FALSE(s->loaded());
        // Each failure logs its lines after the Loading line and nothing else.
        EXPECT_EQ(log(), "Loading sound 'bad.wav'\n" + c.message);
        qen::Resource::destroyAll();
    }
}

// Found by fuzzing: an extensible format chunk whose length reaches far past the file. Its
// extension's first fields were read into a field-sized buffer, overrunning it.
TEST_F(SoundTest, AnExtensibleFormatLongerThanTheFileIsRefused) {
    const unsigned char input[] = {
        0x52, 0x49, 0x46, 0x46, 0x28, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20,
        0x10, 0x00, 0x00, 0xfc, 0xfe, 0xff, 0xfe, 0xff, 0xbf, 0xe0, 0xff, 0x00, 0x40, 0x1f, 0x00, 0x00,
        0x01, 0x00, 0x08, 0x00, 0x64, 0x61, 0x74, 0x61, 0x04, 0x00, 0x00, 0x00, 0x80, 0xc8, 0x38, 0x80};
    // The bytes are written as they stand, not through Wav.
    std::ofstream("bad.wav", std::ios::binary).write(reinterpret_cast<const char*>(input), sizeof input);
    log();
    Sound* s = sound("bad.wav");
    // The loader must refuse this with the same message as any header that reaches past the file's
    // end.
    EXPECT_FALSE(s->load());
    EXPECT_EQ(log(), "Loading sound 'bad.wav'\n@err Error: Failed to load sound 'bad.wav': its data is shorter than "
                     "its header says\n");
}

// The extension test is case-sensitive: LOUD.WAV exists but is refused by its name, while
// missing.wav passes the name test and fails to open.
TEST_F(SoundTest, OnlyALowerCaseWavNameIsReadAndAMissingFileFails) {
    Wav::tone(1, 16, 8000, 0.01).write("LOUD.WAV");
    const struct {
        const char* file;
        const char* why;
    } cases[] = {{"LOUD.WAV", "only .wav files are read"}, {"missing.wav", "there is no such file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        log();
        EXPECT_FALSE(sound(c.file)->load());
        EXPECT_EQ(log(), std::string("Loading sound '") + c.file + "'\n@err Error: Failed to load sound '" + c.file +
                             "': " + c.why + "\n");
        qen::Resource::destroyAll();
    }
}

// The first instance binds a sound whose file is absent, so its source is given an empty buffer;
// once the file exists, binding the same sound again loads it.
TEST_F(SoundTest, AFailedSoundIsTriedAgainWhenAnInstanceBindsIt) {
    ISound* first = emitter("first", "late.wav");
    ASSERT_NE(first, nullptr);
    const auto empty = static_cast<ALuint>(sourceInt(first->source(), AL_BUFFER));
    // A zero-sized buffer stands for the failed load.
    EXPECT_EQ(bufferInt(empty, AL_SIZE), 0);
    Wav::tone(1, 16, 8000, 0.01).write("late.wav");
    log();
    // The second instance names the first's sound resource, and binding it sets off the retry
    // logged below.
    run((at("second") + " = {(sound, qen(sounds)(first))};").c_str());
    EXPECT_EQ(log(), "Loading sound 'late.wav'\n@dev SOUND EFFECT: Bits:16 Channels:1 Sample Rate:8000\n");
    // The newest instance is at the back of s_sounds.
    ISound* second = qen::ISound::s_sounds.back();
    const auto loaded = static_cast<ALuint>(sourceInt(second->source(), AL_BUFFER));
    EXPECT_EQ(bufferInt(loaded, AL_BITS), 16);
    EXPECT_EQ(bufferInt(loaded, AL_SIZE), 160);
    // The first instance keeps the empty buffer it was given until its sound is bound again.
    EXPECT_EQ(sourceInt(first->source(), AL_BUFFER), static_cast<ALint>(empty));
}

TEST_F(SoundTest, SourceFollowsTheAttributes) {
    Wav::tone(1, 16, 8000, 0.01).write("a.wav");
    ISound* s = emitter("a", "a.wav");
    const ALuint src = s->source();
    // Volume and pitch read 1.0 when the script gives none, and the source has not been started.
    EXPECT_EQ(static_cast<double>(s->get(qen::ix::pitch)), 1.0);
    EXPECT_EQ(static_cast<double>(s->get(qen::ix::volume)), 1.0);
    EXPECT_EQ(sourceInt(src, AL_SOURCE_STATE), AL_INITIAL);
    // Each attribute written reaches the source at once, with no update call in between.
    run((at("a") + "(volume) = 0.25;" + at("a") + "(pitch) = 1.5;" + at("a") + "(loop) = true;").c_str());
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.25f);
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_PITCH), 1.5f);
    EXPECT_EQ(sourceInt(src, AL_LOOPING), AL_TRUE);
    run((at("a") + "(loop) = false; " + at("a") + "(x) = 3; " + at("a") + "(z) = -2.5;").c_str());
    EXPECT_EQ(sourceInt(src, AL_LOOPING), AL_FALSE);
    EXPECT_EQ(source3(src, AL_POSITION), (std::array<float, 3>{3, 0, -2.5f}));
    // One component changed alone still sends all three.
    run((at("a") + "(velocity) = {(x, 1.0), (z, 2.0)};").c_str());
    // Writing y alone sends x and z along with it, so the earlier 1 and 2 survive.
    run((at("a") + "(velocity)(y) = 4.0;").c_str());
    EXPECT_EQ(source3(src, AL_VELOCITY), (std::array<float, 3>{1, 4, 2}));
    // The attenuation attribute drives the source's rolloff factor.
    run((at("a") + "(attenuation) = 0.5;").c_str());
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_ROLLOFF_FACTOR), 0.5f);
}

TEST_F(SoundTest, ConstructionAppliesStateButNotAttenuation) {
    Wav::tone(1, 16, 8000, 0.01).write("a.wav");
    // All four attributes are given in the statement that makes the instance.
    ISound* s = emitter("a", "a.wav", "(attenuation, 3.0), (volume, 0.5), (x, 7), (loop, true)");
    ASSERT_NE(s, nullptr);
    const ALuint src = s->source();
    // playing was not given, so the source is not started.
    EXPECT_NE(sourceInt(src, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_ROLLOFF_FACTOR), 1.0f); // OpenAL's default
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.5f);
    EXPECT_EQ(source3(src, AL_POSITION)[0], 7);
    EXPECT_EQ(sourceInt(src, AL_LOOPING), AL_TRUE);
    // The sound's buffer is already attached when the instance is built.
    EXPECT_NE(sourceInt(src, AL_BUFFER), 0);
}

// Made with playing true, in one statement, a sound plays at once and is heard, whole.
TEST_F(SoundTest, AnInstanceMadePlayingPlays) {
    Wav::tone(1, 16, 22050, 0.1).write("beep.wav");
    ISound* s = emitter("beep", "beep.wav", "(playing, true)");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(sourceInt(s->source(), AL_SOURCE_STATE), AL_PLAYING);
    // Right after starting, an update leaves playing true; it turns false only once the source
    // stops by itself.
    ISound::updateAll();
    EXPECT_EQ(s->get(qen::ix::playing), tulve::True);
    EXPECT_TRUE(frames([&] { return s->get(qen::ix::playing) == tulve::False; }));
    EXPECT_NEAR(recording().audible() / 44100.0, 0.1, 0.02);
}

TEST_F(SoundTest, PlayingEndsByItselfAndPlaysAgainFromTheStart) {
    Wav::tone(1, 16, 22050, 0.1).write("beep.wav");
    ISound* s = emitter("beep", "beep.wav");
    // Two rounds on the same instance: the second play must start from the beginning.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        run((at("beep") + "(playing) = true;").c_str());
        EXPECT_EQ(sourceInt(s->source(), AL_SOURCE_STATE), AL_PLAYING);
        ISound::updateAll();
        EXPECT_EQ(s->get(qen::ix::playing), tulve::True);
        EXPECT_TRUE(frames([&] { return s->get(qen::ix::playing) == tulve::False; }));
    }
    const auto played = recording();
    // Two rounds of a tenth of a second each, and nothing else.
    EXPECT_NEAR(played.audible() / 44100.0, 0.2, 0.03);
}

TEST_F(SoundTest, ChangingTheSoundWhilePlayingPlaysTheNewOne) {
    // Two tones of half a second: the first at 1 kHz, the second an octave lower.
    Wav::tone(2, 16, 44100, 0.5).write("high.wav");
    // A 1 kHz tone made at 88200 Hz for 0.25 s gives 22050 stereo frames, 88200 bytes; labelled
    // 44100 Hz it plays for 0.5 s at 500 Hz.
    Wav low = Wav::tone(2, 16, 88200, 0.25);
    low.rate = 44100; // the samples of a 1 kHz tone at twice the rate, played at 500 Hz
    low.write("low.wav");
    ISound* s = emitter("high", "high.wav");
    run("qen(sounds)(low) = {(filename, \"low.wav\")};");
    run((at("high") + "(playing) = true;").c_str());
    // About 0.1 s of the high tone plays before the switch.
    frames([] { return false; }, 0.1);
    run((at("high") + "(sound) = qen(sounds)(low);").c_str());
    // The source keeps playing through the switch, now on the low tone's buffer.
    EXPECT_EQ(sourceInt(s->source(), AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(bufferInt(static_cast<ALuint>(sourceInt(s->source(), AL_BUFFER)), AL_FREQUENCY), 44100);
    EXPECT_EQ(bufferInt(static_cast<ALuint>(sourceInt(s->source(), AL_BUFFER)), AL_SIZE), 88200);
    EXPECT_TRUE(frames([&] { return s->get(qen::ix::playing) == tulve::False; }));
    const auto played = recording();
    // About a tenth of the first, then the whole second.
    const size_t first = played.first();
    EXPECT_NEAR(played.audible() / 44100.0, 0.1 + 0.5, 0.04);
    // The end of the audible stretch; its last 4410 frames, 0.1 s, must be the lower tone.
    const size_t last = first + played.audible();
    EXPECT_NEAR(played.frequency(last - 4410, last), 500, 25);
}

TEST_F(SoundTest, StoppingAndSilenceAreHeard) {
    Wav::tone(1, 16, 22050, 0.2).write("long.wav");
    // Looping means the source never stops by itself; only the explicit stop ends it.
    ISound* s = emitter("long", "long.wav", "(loop, true)");
    run((at("long") + "(playing) = true;").c_str());
    frames([] { return false; }, 0.1);
    run((at("long") + "(playing) = false;").c_str());
    EXPECT_EQ(sourceInt(s->source(), AL_SOURCE_STATE), AL_STOPPED);
    // A further 0.1 s of frames after the stop must add no sound, so about 0.1 s is audible in
    // all.
    frames([] { return false; }, 0.1);
    const auto played = recording();
    EXPECT_NEAR(played.audible() / 44100.0, 0.1, 0.04);
}

TEST_F(SoundTest, AMutedSoundPlaysSilence) {
    Wav::tone(1, 16, 22050, 0.1).write("beep.wav");
    ISound* s = emitter("beep", "beep.wav", "(volume, 0.0)");
    run((at("beep") + "(playing) = true;").c_str());
    EXPECT_TRUE(frames([&] { return s->get(qen::ix::playing) == tulve::False; }));
    const auto played = recording();
    // The device still wrote frames; none of them are audible at volume zero.
    EXPECT_GT(played.left.size(), 0u);
    EXPECT_EQ(played.audible(), 0u);
}

TEST_F(SoundTest, ASoundIsHeardFromWhereItStandsAgainstTheCamera) {
    // The camera places the listener, so it is set up before the cases and torn down after them.
    qen::Camera::initialise();
    Wav::tone(1, 16, 22050, 0.1).write("beep.wav");
    // The camera looks along -z: a sound at x = 5 is on its right while it stands at the
    // origin, and on its left once it has moved to x = 10.
    const struct {
        float cameraX;
        bool right;
    } cases[] = {{0, true}, {10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cameraX);
        // Each case restarts the audio that the previous recording() stopped.
        start();
        ISound* s = emitter("beep", "beep.wav", "(x, 5)");
        qen::Camera::camera()->position(qen::Vector3D(c.cameraX, 0, 0));
        // apply() moves the listener to the camera's position, as checked just below.
        qen::Camera::camera()->apply();
        std::array<float, 3> listener{};
        alGetListener3f(AL_POSITION, &listener[0], &listener[1], &listener[2]);
        EXPECT_EQ(listener, (std::array<float, 3>{c.cameraX, 0, 0}));
        run((at("beep") + "(playing) = true;").c_str());
        EXPECT_TRUE(frames([&] { return s->get(qen::ix::playing) == tulve::False; }));
        const auto played = recording();
        ASSERT_GT(played.audible(), 0u);
        const double left = audiotest::Recording::energy(played.left);
        const double right = audiotest::Recording::energy(played.right);
        // The channel facing the sound must carry over four times the energy of the other.
        EXPECT_GT(c.right ? right : left, 4 * (c.right ? left : right));
    }
    qen::Camera::finalise();
}

} // namespace
