// Wii remotes driven by scripted devices: the real listener threads read the scripted reports,
// and updateAll turns them into the remote's attributes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "objectdb/tulve.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/input/wiimote.h"
#include "tests/support/database_fixture.h"

using qen::Wiimote;
using tulve::OID;
using tulve::QEN;
using Bytes = std::vector<std::uint8_t>;

namespace {

// What a scripted device will answer and what it was sent; shared with the test after the
// remote has taken the device.
struct Script {
    // Guards the queue, the flags and the written list, which the two handles and the test thread
    // share.
    std::mutex lock;
    // Signalled on feed, on fail and after an answer adds replies; take waits on it with a
    // timeout, so a missed signal only delays a read.
    std::condition_variable arrived;
    // Replies handed out front first, one whole report per read.
    std::deque<Bytes> reports;
    // Once set, reads return -1 even while reports are still queued, because take tests it before
    // the queue.
    bool failed = false;
    // A refused write is still recorded and still answered; only its result turns to -1.
    bool refuseWrites = false;
    // Every write in order, refused ones included, until takeWritten empties it.
    std::vector<Bytes> written;
    // Answers what is written, as a remote answers a read of its memory.
    std::function<void(const Bytes&, std::deque<Bytes>&)> answer;

    void feed(const Bytes& report) {
        const std::lock_guard<std::mutex> hold(lock);
        reports.push_back(report);
        // Wakes a read blocked in take so it returns this report before its timeout.
        arrived.notify_one();
    }
    void fail() {
        const std::lock_guard<std::mutex> hold(lock);
        // Wakes a blocked read so it returns -1 at once.
        failed = true;
        arrived.notify_one();
    }
    std::vector<Bytes> takeWritten() {
        const std::lock_guard<std::mutex> hold(lock);
        // Hands back the writes since the last call and leaves the list empty, so each comparison
        // sees only what the step under test sent.
        return std::exchange(written, {});
    }
};

// One handle on a scripted device. Like a real handle it keeps the outcome of its last call in
// plain members that every call replaces, so two threads on one handle would race on them.
class ScriptedHandle : public qen::platform::HidHandle {
public:
    // Both handles of one device hold the same script; only m_last is kept per handle.
    explicit ScriptedHandle(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

    // The outcome is kept after the script's lock is let go, as a real handle keeps it.
    int read(unsigned char* buffer, std::size_t size, int timeoutMs) override {
        // Returns 0 on a timeout, -1 once the device has failed, and otherwise the number of bytes
        // copied.
        m_last = take(buffer, size, timeoutMs);
        return m_last;
    }
    bool write(const unsigned char* data, std::size_t size) override {
        m_last = give(data, size);
        // Any non-negative byte count counts as success.
        return m_last >= 0;
    }
    // "refused" is what RefusedWriteIsReported finds inside "Write Failed [...]"; a failed read
    // gives it too.
    std::string error() const override { return m_last < 0 ? "refused" : "none"; }

private:
    int take(unsigned char* buffer, std::size_t size, int timeoutMs) {
        std::unique_lock<std::mutex> hold(m_script->lock);
        // The predicate ends the wait at once for a report or a failure that is already there, and
        // sends a spurious wake-up back to waiting until the timeout.
        m_script->arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                   [this] { return m_script->failed || !m_script->reports.empty(); });
        // Failure wins over anything still queued.
        if (m_script->failed) return -1;
        // Timed out with nothing queued: zero bytes, not an error.
        if (m_script->reports.empty()) return 0;
        const Bytes report = m_script->reports.front();
        m_script->reports.pop_front();
        // A report longer than the buffer is cut; a shorter one returns its own length, which is
        // how the short reports of UnknownAndShortReportsAreIgnored reach the remote, e.g.
        // Bytes{0x30, 0x00} reads as 2 bytes.
        const std::size_t length = std::min(size, report.size());
        std::copy_n(report.begin(), length, buffer);
        return static_cast<int>(length);
    }
    int give(const unsigned char* data, std::size_t size) {
        const std::lock_guard<std::mutex> hold(m_script->lock);
        // Stored before the answer runs, so the answer sees the stored copy and refused writes are
        // still listed.
        m_script->written.emplace_back(data, data + size);
        if (m_script->answer) {
            // The answer runs under the script's lock and pushes its replies straight onto the
            // read queue; the notify then wakes a read that is waiting for them.
            m_script->answer(m_script->written.back(), m_script->reports);
            m_script->arrived.notify_one();
        }
        return m_script->refuseWrites ? -1 : static_cast<int>(size);
    }

    std::shared_ptr<Script> m_script;
    // Result of this handle's last call: bytes moved, 0 for a read that timed out, or -1.
    int m_last = 0;
};

// A scripted device, opened for reading and for writing.
qen::platform::HidDevice scripted(const std::shared_ptr<Script>& script) {
    // Two handles over one script: one is used for reading and the other for writing, so the
    // listener thread and the game thread each keep to their own handle, as
    // ListenerAndGameThreadRunAtOnce expects.
    return {"scripted", std::make_unique<ScriptedHandle>(script), std::make_unique<ScriptedHandle>(script)};
}

// A full-length report: the identifier, then the bytes given, zero-filled.
Bytes report(std::uint8_t id, Bytes data = {}) {
    // The identifier goes first, e.g. report(0x30, {0x00, 0x08}) is 0x30, 0x00, 0x08 and then
    // zeros up to REPORT_SIZE.
    data.insert(data.begin(), id);
    // The resize also cuts any data beyond REPORT_SIZE.
    data.resize(Wiimote::REPORT_SIZE);
    return data;
}

// The Nunchuk's scrambling undone: what it sends for this value.
std::uint8_t encode(int value) { return static_cast<std::uint8_t>(((value - 0x17) & 0xff) ^ 0x17); }

// Zero-g 128 and one-g 154 on every axis, sent from the second buttons byte on.
Bytes remoteCalibration() { return report(0x21, {0x00, 128, 128, 128, 0, 154, 154, 154, 0}); }

// Its second byte sits where the reply's size-and-error byte is, so zero-g Y is 126: scrambled,
// its low half reads as no error.
Bytes nunchukCalibration() {
    // The leading 0x00 is the first buttons byte; the scrambled values start at the second, as in
    // remoteCalibration.
    Bytes data = {0x00};
    // Each value goes out through encode, e.g. 126 becomes 0x70 (126 - 0x17 = 0x67, then xor
    // 0x17). Zero-g is (128, 126, 128) and one-g is (154, 152, 154), which the Nunchuk cases use.
    for (int b : {128, 126, 128, 0, 154, 152, 154, 0, 220, 30, 128, 210, 40, 127}) data.push_back(encode(b));
    return report(0x21, data);
}

// Buttons, accelerometer X, Y, Z, then infrared and extension bytes.
Bytes fullReport(std::uint8_t high, std::uint8_t low, Bytes accel, Bytes ir, Bytes extension) {
    // Two buttons bytes, then the acceleration bytes as given.
    Bytes data = {high, low};
    data.insert(data.end(), accel.begin(), accel.end());
    // Infrared bytes that are not given become 0xff up to ten, which the remote reads as dots not
    // seen; longer lists are cut to ten.
    ir.resize(10, 0xff);
    data.insert(data.end(), ir.begin(), ir.end());
    // The extension bytes follow straight after the ten infrared bytes, and report pads the rest.
    data.insert(data.end(), extension.begin(), extension.end());
    return report(0x37, data);
}

class WiimoteTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        qen::createIndices();
        // Empties the captured log so that a test comparing the whole log sees only its own lines.
        qen::cout.str("");
        Wiimote::initialise();
    }
    void TearDown() override {
        // The remotes are finalised while the database fixture is still up; finalise also writes
        // any pending repeat count, as UnknownAndShortReportsAreIgnored shows.
        Wiimote::finalise();
        DatabaseTest::TearDown();
    }

    // A scripted remote connected in the next free place; its connection reports are taken.
    std::shared_ptr<Script> connect() {
        auto script = std::make_shared<Script>();
        // EXPECT rather than ASSERT, so a failed connection is reported but the caller still gets
        // the script.
        EXPECT_TRUE(Wiimote::connect(scripted(script)));
        // Drops the three connection writes that
        // ConnectionAsksForFullReportsAndCalibrationWithLedsOff checks, so later comparisons start
        // empty.
        script->takeWritten();
        return script;
    }

    // The reports pass through the listener thread, then one frame handles them.
    void frame(Script& script, const std::vector<Bytes>& reports, int place = 0) {
        for (const Bytes& r : reports) script.feed(r);
        // Waits until the listener thread has queued the reports on the remote; without the wait,
        // updateAll could run before they are read and see nothing.
        waitFor([&] { return Wiimote::wiimote(place)->queued() >= reports.size(); });
        // The queued reports become attributes here, in one frame, not in the listener.
        Wiimote::updateAll();
    }

    template <typename Condition>
    static void waitFor(Condition done) {
        // Gives the listener up to five seconds, checking every millisecond.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Checks once more at the end; as an ASSERT inside a helper, a failure only leaves
        // waitFor, and the test goes on.
        ASSERT_TRUE(done());
    }

    // Place n under the database's wiimotes object; Null when no remote holds it.
    static OID mote(int n = 0) { return QEN.Get(OID("wiimotes")).Get(OID(n)); }
    static OID button(const char* name) { return mote().Get(qen::ix::buttons).Get(OID(name)); }
    static OID axis(int k) { return mote().Get(qen::ix::axes).Get(OID(k)); }
    static float value(int k) { return static_cast<float>(axis(k).Get(qen::ix::value)); }
};

TEST_F(WiimoteTest, NoRemoteMeansNothingHappens) {
    Wiimote::updateAll();
    EXPECT_EQ(Wiimote::count(), 0);
    // The wiimotes object exists even with no remote connected.
    EXPECT_NE(QEN.Get(OID("wiimotes")), tulve::Null);
    EXPECT_EQ(mote(), tulve::Null);
    EXPECT_EQ(qen::cout.str(), "");
}

TEST_F(WiimoteTest, ConnectionAsksForFullReportsAndCalibrationWithLedsOff) {
    auto script = std::make_shared<Script>();
    ASSERT_TRUE(Wiimote::connect(scripted(script)));
    // In order: a request for reports of type 0x37, the layout fullReport builds; a read of 8
    // bytes at 0x16 (answerReads takes the address from bytes 3 and 4 and the length from bytes 5
    // and 6); and the LEDs with none lit.
    const std::vector<Bytes> expected = {report(0x12, {0x00, 0x37}), report(0x17, {0x00, 0x00, 0x00, 0x16, 0x00, 0x08}),
                                         report(0x11, {0x00})};
    EXPECT_EQ(script->takeWritten(), expected);
    EXPECT_EQ(Wiimote::count(), 1);
    EXPECT_NE(mote().Get(OID("leds")), tulve::Null);
    EXPECT_NE(mote().Get(qen::ix::buttons), tulve::Null);
    // Y alone starts with a scale of 2, and every axis starts with a dead zone of 0.001.
    const float scales[] = {1.0f, 2.0f, 1.0f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(static_cast<float>(axis(k).Get(qen::ix::scale)), scales[k]) << k;
        EXPECT_FLOAT_EQ(static_cast<float>(axis(k).Get(qen::ix::deadzone)), 0.001f) << k;
    }
    // Only three axes are made at connection; the Nunchuk's axes 3 to 5 come from a script.
    EXPECT_EQ(axis(3), tulve::Null);
}

TEST_F(WiimoteTest, ButtonsFollowEachReport) {
    auto script = connect();
    // Every name is checked after every report, so a button that is let go must read False, not
    // Null.
    const char* names[] = {"left", "right", "up", "down", "plus", "minus", "home", "one", "two", "a", "b"};
    const struct {
        Bytes report;
        std::vector<std::string> held;
    } cases[] = {
        {report(0x30, {0x08, 0x08}), {"up", "a"}},
        {report(0x30, {0x00, 0x08}), {"a"}},
        {report(0x31, {0x13, 0x93, 154, 154, 154}), {"left", "right", "plus", "two", "one", "minus", "home"}},
        {report(0x37, {0x04, 0x04}), {"down", "b"}},
        {report(0x30, {0x00, 0x00}), {}},
    };
    // Each report replaces the whole button state: the second case keeps A but drops Up because
    // the first byte's 0x08 is gone; reports 0x30, 0x31 and 0x37 carry the buttons in the same two
    // bytes.
    for (const auto& c : cases) {
        frame(*script, {c.report});
        for (const char* name : names) {
            const bool held = std::find(c.held.begin(), c.held.end(), name) != c.held.end();
            EXPECT_EQ(button(name), OID(held)) << name << " after report " << int(c.report[0]);
        }
    }
}

TEST_F(WiimoteTest, TiltBecomesScaledAxesAfterCalibration) {
    auto script = connect();
    // Calibration alone changes no axis; the log must show the zero-g values.
    frame(*script, {remoteCalibration()});
    EXPECT_NE(qen::cout.str().find("Zero: 128,128,128\n"), std::string::npos);
    const struct {
        Bytes accel;
        float x, y, z;
    } cases[] = {
        {{154, 154, 154}, 0.0f, 0.0f, 0.0f},                  // one g on every axis: level
        {{180, 128, 167}, 5.0f, -1.3332f, 2.5f},              // two g, none, one and a half
        {{128, 154, 180}, -5.0f, 0.0f, 5.0f},
    };
    // By these cases X and Z move 5 per g away from one g, and Y moves 0.6666 per g times its
    // scale of 2: X at 180 is (180 - 128) / (154 - 128) = 2 g, so 5.
    for (const auto& c : cases) {
        // A 0x31 report: two buttons bytes, then X, Y and Z.
        frame(*script, {report(0x31, {0x00, 0x00, c.accel[0], c.accel[1], c.accel[2]})});
        EXPECT_FLOAT_EQ(value(0), c.x);
        EXPECT_FLOAT_EQ(value(1), c.y);
        EXPECT_FLOAT_EQ(value(2), c.z);
    }
}

TEST_F(WiimoteTest, AxesKeepDeadZoneAndInversion) {
    auto script = connect();
    frame(*script, {remoteCalibration()});
    // A dead zone of 6 is wider than X's 5, so X reads 0.
    axis(0).Set(qen::ix::deadzone, OID(6.0f));
    axis(2).Set(qen::ix::invert, tulve::True);
    // Y at 180 is 2 g, one g above level; at scale -1 that gives -0.6666.
    axis(1).Set(qen::ix::scale, OID(-1.0f));
    frame(*script, {report(0x31, {0x00, 0x00, 180, 180, 180})});
    EXPECT_FLOAT_EQ(value(0), 0.0f);
    EXPECT_FLOAT_EQ(value(1), -0.6666f);
    // Inversion only flips the sign: Z's 5 becomes -5.
    EXPECT_FLOAT_EQ(value(2), -5.0f);
}

TEST_F(WiimoteTest, UncalibratedTiltIsInfinite) {
    auto script = connect();
    // With no calibration every divisor is zero: X at 200 over 0 gives infinity.
    frame(*script, {report(0x31, {0x00, 0x00, 200, 0, 0})});
    EXPECT_EQ(axis(0).Get(qen::ix::value), OID(std::numeric_limits<float>::infinity()));
    EXPECT_FLOAT_EQ(value(1), 0.0f); // nought over nought is no number, which the dead zone drops
}

TEST_F(WiimoteTest, InfraredDotsStayInTheRemote) {
    auto script = connect();
    // x = 0x34 + 256 * 2, y = 0x12 + 256 * 1; x = 5, y = 6 + 256 * 3; then two dots unseen.
    // The fourth dot reaches into the extension's first two bytes.
    frame(*script, {fullReport(0, 0, {154, 154, 154}, {0x34, 0x12, 0x60, 5, 6, 0xc0}, {0xff, 0xff})});
    const Wiimote* remote = Wiimote::wiimote(0);
    EXPECT_TRUE(remote->dot(0).visible);
    EXPECT_EQ(remote->dot(0).x, 0x34 + 512);
    EXPECT_EQ(remote->dot(0).y, 0x12 + 256);
    EXPECT_TRUE(remote->dot(1).visible);
    EXPECT_EQ(remote->dot(1).x, 5);
    EXPECT_EQ(remote->dot(1).y, 6 + 768);
    EXPECT_FALSE(remote->dot(2).visible);
    EXPECT_FALSE(remote->dot(3).visible);
    // The log prints dot 0: 0x34 + 512 is 564 and 0x12 + 256 is 274.
    EXPECT_NE(qen::cout.str().find("IR Dot: 564,274\n"), std::string::npos);
}

TEST_F(WiimoteTest, NunchukIsCalibratedAndRead) {
    auto script = connect();
    frame(*script, {remoteCalibration()});
    // Drops what went out so far, so only the writes that follow the plug are compared.
    script->takeWritten();
    // A 0x20 report whose third data byte is 0x02 makes hasNunchuk true; 0x00 below makes it
    // false.
    frame(*script, {report(0x20, {0x00, 0x00, 0x02})});
    EXPECT_TRUE(Wiimote::wiimote(0)->hasNunchuk());
    // A one-byte 0x00 written at 0x04a40040 (read as the flash test reads 0x16 writes: address in
    // bytes 1 to 4, length in 5, data from 6), full reports asked for again, then a 14-byte read
    // whose bytes 3 and 4 give 0x20, as many bytes as nunchukCalibration holds.
    const std::vector<Bytes> plugged = {report(0x16, {0x04, 0xa4, 0x00, 0x40, 0x01, 0x00}), report(0x12, {0x00, 0x37}),
                                        report(0x17, {0x04, 0xa4, 0x00, 0x20, 0x00, 0x0e})};
    EXPECT_EQ(script->takeWritten(), plugged);
    // The reply completes the pending read and calibrates the Nunchuk.
    frame(*script, {nunchukCalibration()});

    // Its axes are there once a script makes them.
    for (int k = 3; k < 6; ++k) qen::DB::child(mote().Get(qen::ix::axes), OID(k)).Set(qen::ix::scale, OID(1.0f));
    const struct {
        int accel[3];
        int flags;
        bool z, c;
        float x, y, zAxis;
    } cases[] = {
        {{180, 126, 154}, 0x03, false, false, 5.0f, -0.6666f, 0.0f},
        {{154, 152, 141}, 0x02, true, false, 0.0f, 0.0f, -2.5f},
        {{154, 152, 154}, 0x00, true, true, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        // The first two extension bytes are 128 scrambled, then X, Y, Z and a flags byte; in the
        // flags a cleared bit means held: 0x03 neither, 0x02 Z, 0x00 both.
        frame(*script, {fullReport(0, 0, {154, 154, 154}, {},
                                   {encode(128), encode(128), encode(c.accel[0]), encode(c.accel[1]), encode(c.accel[2]),
                                    encode(c.flags)})});
        EXPECT_EQ(button("z"), OID(c.z));
        EXPECT_EQ(button("c"), OID(c.c));
        // Against zero-g (128, 126, 128) and one-g (154, 152, 154): X at 180 is 2 g giving 5, Y at
        // 126 is 0 g giving -0.6666, Z at 141 is half a g giving -2.5.
        EXPECT_FLOAT_EQ(value(3), c.x);
        EXPECT_FLOAT_EQ(value(4), c.y);
        EXPECT_FLOAT_EQ(value(5), c.zAxis);
    }

    frame(*script, {report(0x20, {0x00, 0x00, 0x00})});
    EXPECT_FALSE(Wiimote::wiimote(0)->hasNunchuk());
    // Unplugging asks for 0x31 reports, the buttons-and-tilt layout.
    EXPECT_EQ(script->takeWritten(), std::vector<Bytes>{report(0x12, {0x00, 0x31})});
}

TEST_F(WiimoteTest, NextReadWaitsForTheReplyBeforeIt) {
    auto script = connect();
    // The plug is seen while the connection's calibration read is still unanswered.
    frame(*script, {report(0x20, {0x00, 0x00, 0x02})});
    // The remote's calibration is still unanswered: the Nunchuk's read is not sent yet.
    for (const Bytes& sent : script->takeWritten()) EXPECT_NE(sent[0], 0x17);
    frame(*script, {remoteCalibration()});
    // The calibration reply releases the Nunchuk's read, and that read is the only write.
    EXPECT_EQ(script->takeWritten(), std::vector<Bytes>{report(0x17, {0x04, 0xa4, 0x00, 0x20, 0x00, 0x0e})});
}

TEST_F(WiimoteTest, ReadErrorHoldsTheFrameAndTheRead) {
    // The code is the low half of the reply's third byte, whatever its size half and the buttons.
    const struct {
        std::uint8_t buttons, sizeAndError;
        const char* message;
    } cases[] = {{0x00, 0x08, "Wiimote read error: Address does not exist.\n"},
                 {0x00, 0x07, "Wiimote read error: Address is write only.\n"},
                 {0x0f, 0xf8, "Wiimote read error: Address does not exist.\n"},
                 {0x00, 0x03, "Wiimote read error: unknown\n"}};
    // Each case starts from a fresh remote in place 0.
    for (const auto& c : cases) {
        auto script = connect();
        qen::cout.str("");
        // The error reply and a button report reach the queue together; the frame stops at the
        // error.
        frame(*script, {report(0x21, {c.buttons, 0x00, c.sizeAndError}), report(0x30, {0x00, 0x08})});
        EXPECT_NE(qen::cout.str().find(c.message), std::string::npos) << qen::cout.str();
        EXPECT_EQ(button("a"), tulve::Null) << "the report after the error waits for the next frame";
        // A second frame handles the report that was left over.
        Wiimote::updateAll();
        EXPECT_EQ(button("a"), tulve::True);
        // The calibration read is still the one pending: a good reply completes it.
        frame(*script, {remoteCalibration(), report(0x31, {0x00, 0x00, 180, 154, 154})});
        EXPECT_FLOAT_EQ(value(0), 5.0f);
        // Releasing and restarting the remotes frees place 0 for the next case's connect; TearDown
        // finalises the last.
        Wiimote::finalise();
        Wiimote::initialise();
    }
}

TEST_F(WiimoteTest, ADirectionHeldDuringCalibrationIsNoError) {
    auto script = connect();
    // Left, right, down and up held: the low half of the first buttons byte is all ones.
    Bytes reply = remoteCalibration();
    // reply[1] is the first buttons byte; the error code stays in reply[3], which holds zero-g Y,
    // 128 or 0x80, whose low half is 0.
    reply[1] = 0x0f;
    frame(*script, {reply, report(0x31, {0x00, 0x00, 180, 154, 154})});
    EXPECT_EQ(qen::cout.str().find("read error"), std::string::npos) << qen::cout.str();
    EXPECT_FLOAT_EQ(value(0), 5.0f);
}

TEST_F(WiimoteTest, UnknownAndShortReportsAreIgnored) {
    auto script = connect();
    qen::cout.str("");
    // Unknown 0x22, then reports cut short: 0x30 with 1 data byte, 0x31 with 3, 0x37 with 2, 0x20
    // with 1, 0x21 with none, and the unknown 0x05; frame waits until all seven are queued.
    frame(*script, {report(0x22, {0x00, 0x08}), Bytes{0x30, 0x00}, Bytes{0x31, 0x00, 0x08, 154}, Bytes{0x37, 0x00, 0x08},
                    Bytes{0x20, 0x00}, Bytes{0x21}, Bytes{0x05}});
    EXPECT_EQ(button("a"), tulve::Null);
    EXPECT_EQ(axis(0).Get(qen::ix::value), tulve::Null);
    EXPECT_FALSE(Wiimote::wiimote(0)->hasNunchuk());
    // None of them sets off a write.
    EXPECT_TRUE(script->takeWritten().empty());
    // One line for the first; the rest are counted and the count comes with the remote's end.
    EXPECT_EQ(qen::cout.str(), "@war Unknown wiimote event (34)\n");
    Wiimote::finalise();
    // The six later reports, short and unknown alike, are counted on one line that names the last,
    // 0x05 as 5.
    EXPECT_EQ(qen::cout.str(), "@war Unknown wiimote event (34)\n@war Unknown wiimote event (5) (repeated 6 times)\n");
}

TEST_F(WiimoteTest, AFloodOfOddReportsLogsAFewLines) {
    auto script = connect();
    qen::cout.str("");
    // Two thousand short 0x30 reports (48 in decimal), of which the first thousand are then made
    // full-length unknown 0x05 reports.
    std::vector<Bytes> junk(2000, Bytes{0x30, 0x00});
    for (int i = 0; i < 1000; ++i) junk[static_cast<std::size_t>(i)] = report(0x05);
    frame(*script, junk);
    Wiimote::finalise();
    const std::string log = qen::cout.str();
    // A flood still yields at most four lines, with the short ones counted under a repeat line.
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 4) << log;
    EXPECT_NE(log.find("Short wiimote event (48) (repeated "), std::string::npos) << log;
}

TEST_F(WiimoteTest, ScriptsSwitchLedsRumbleAndCamera) {
    auto script = connect();
    // LED k is bit 0x10 << k of the written byte: LED 2 gives 0x40, LED 0 adds 0x10, LED 3 adds
    // 0x80 for 0xc0. While rumble is on, the low bit is set in each write (0x50 to 0x51, 0x40 to
    // 0x41, 0x04 to 0x05); setting rumble to the value it already has writes nothing.
    const OID leds = mote().Get(OID("leds"));
    const struct {
        OID object;
        OID key;
        bool on;
        std::vector<Bytes> sent;
    } steps[] = {
        {leds, OID(2), true, {report(0x11, {0x40})}},
        {leds, OID(0), true, {report(0x11, {0x50})}},
        {mote(), OID("rumble"), true, {report(0x13, {0x51})}},
        {mote(), OID("rumble"), true, {}},
        {leds, OID(0), false, {report(0x11, {0x41})}},
        {mote(), OID("ir"), true, {report(0x13, {0x05}), report(0x1a, {0x05})}},
        {mote(), OID("rumble"), false, {report(0x13, {0x40})}},
        {mote(), OID("ir"), false, {report(0x13, {0x40}), report(0x1a, {0x40})}},
        {leds, OID(3), true, {report(0x11, {0xc0})}},
    };
    for (const auto& s : steps) {
        s.object.Set(s.key, OID(s.on));
        // The step's index in the table names it on failure.
        EXPECT_EQ(script->takeWritten(), s.sent) << static_cast<int>(&s - steps);
    }
}

TEST_F(WiimoteTest, RefusedWriteIsReported) {
    auto script = connect();
    // From here on, every write returns -1.
    script->refuseWrites = true;
    // Lighting an LED writes at once, so the failure is logged within the Set.
    mote().Get(OID("leds")).Set(OID(1), tulve::True);
    EXPECT_NE(qen::cout.str().find("Write Failed [refused]\n"), std::string::npos);
}

TEST_F(WiimoteTest, DisconnectedRemoteIsReleasedAfterItsLastReports) {
    auto first = connect();
    auto second = connect();
    first->feed(report(0x30, {0x00, 0x08}));
    // The report must be read before the failure, because a failed device returns -1 from every
    // later read and never hands out what is still queued.
    waitFor([] { return Wiimote::wiimote(0)->queued() == 1; });
    first->fail();
    // lost() turns true once the listener has seen the failure.
    waitFor([] { return Wiimote::wiimote(0)->lost(); });
    // This frame handles the last report and then frees place 0, so the button is set yet the
    // remote is gone.
    Wiimote::updateAll();
    EXPECT_EQ(button("a"), tulve::True);
    EXPECT_EQ(Wiimote::wiimote(0), nullptr);
    EXPECT_EQ(Wiimote::count(), 1);
    EXPECT_NE(qen::cout.str().find("Wiimote 0 disconnected\n"), std::string::npos);
    // The other remote goes on, and a new one takes the free place.
    frame(*second, {report(0x30, {0x00, 0x04})}, 1);
    EXPECT_EQ(mote(1).Get(qen::ix::buttons).Get(OID("b")), tulve::True);
    // The new remote takes the freed place 0.
    connect();
    EXPECT_NE(Wiimote::wiimote(0), nullptr);
    EXPECT_EQ(Wiimote::count(), 2);
}

TEST_F(WiimoteTest, FifthRemoteIsIgnored) {
    // Fills places 0 to MAX_MOTES - 1.
    for (int n = 0; n < Wiimote::MAX_MOTES; ++n) connect();
    auto fifth = std::make_shared<Script>();
    EXPECT_FALSE(Wiimote::connect(scripted(fifth)));
    EXPECT_EQ(Wiimote::count(), Wiimote::MAX_MOTES);
    EXPECT_EQ(mote(4), tulve::Null);
    EXPECT_TRUE(fifth->takeWritten().empty());
    // The other holders of the script were the two handles; a count of one shows both went with
    // the refused device.
    EXPECT_EQ(fifth.use_count(), 1) << "the fifth device was closed";
}

TEST_F(WiimoteTest, DevicesThatCannotBeOpenedAreNamedWithTheReason) {
    auto script = std::make_shared<Script>();
    std::vector<qen::platform::HidDevice> devices;
    devices.push_back(scripted(script));
    // The first list holds devices already opened, the second the paths that failed, with their
    // reasons; each failure is logged and the opened device connects.
    Wiimote::connectFound(std::move(devices), {{"/dev/hidraw3", "Permission denied"}, {"/dev/hidraw5", "No such device"}});
    EXPECT_EQ(Wiimote::count(), 1);
    const std::string log = qen::cout.str();
    EXPECT_NE(log.find("@war Cannot open the Wiimote /dev/hidraw3: Permission denied\n"), std::string::npos) << log;
    EXPECT_NE(log.find("@war Cannot open the Wiimote /dev/hidraw5: No such device\n"), std::string::npos) << log;
}

TEST_F(WiimoteTest, DisconnectedRemoteKeepsItsPlaceButHearsAndSaysNothing) {
    auto script = connect();
    Wiimote* remote = Wiimote::wiimote(0);
    // The remote is cut off but stays in place 0.
    remote->disconnect_wii();
    script->feed(report(0x30, {0x00, 0x08}));
    mote().Get(OID("leds")).Set(OID(1), tulve::True);
    remote->reportType(true, false);
    // None of the report, the LED change or the explicit reportType call reaches the buttons or
    // the device, and no write failure is logged.
    Wiimote::updateAll();
    EXPECT_EQ(button("a"), tulve::Null);
    EXPECT_TRUE(script->takeWritten().empty());
    EXPECT_EQ(Wiimote::wiimote(0), remote);
    EXPECT_EQ(qen::cout.str().find("Write Failed"), std::string::npos);
}

TEST_F(WiimoteTest, GforceWorksGravityOutAgainFromTheCalibration) {
    auto script = connect();
    // The tilt arrives before any calibration, so gravity is infinite.
    frame(*script, {report(0x31, {0x00, 0x00, 180, 154, 128})});
    EXPECT_TRUE(std::isinf(Wiimote::wiimote(0)->gravity(0))) << "no calibration yet";
    frame(*script, {remoteCalibration()});
    // Recomputes from the last tilt with the new calibration: (180 - 128) / 26 = 2, (154 - 128) /
    // 26 = 1, (128 - 128) / 26 = 0 g.
    Wiimote::wiimote(0)->gforce();
    const float expected[] = {2.0f, 1.0f, 0.0f};
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(Wiimote::wiimote(0)->gravity(k), expected[k]) << k;
}

// The remote's memory: a byte a place, whose low half is always zero so that no piece read back
// looks like a read error.
std::vector<std::uint8_t> flashMemory() {
    std::vector<std::uint8_t> memory(Wiimote::FLASH_SIZE);
    // Byte 1 is 0x10 and byte 17 is 0x20; the factor 16 keeps the low half zero, and the i / 16
    // term makes bytes 16 apart differ, so a piece at the wrong address changes the comparison.
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>((i * 16 + i / 16 * 16) & 0xf0);
    return memory;
}

class WiimoteFlashTest : public WiimoteTest {
protected:
    void SetUp() override {
        WiimoteTest::SetUp();
        char pattern[] = "/tmp/qen_wiimote_XXXXXX";
        // mkdtemp replaces the Xs in place and makes a new folder; its name is copied into
        // m_folder before pattern goes out of scope.
        m_folder = mkdtemp(pattern);
    }
    void TearDown() override {
        // Removes the folder and everything written in it before the remotes are finalised.
        std::filesystem::remove_all(m_folder);
        WiimoteTest::TearDown();
    }
    std::string file(const char* name) const { return m_folder + "/" + name; }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as bytes; a missing file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_folder;
};

TEST_F(WiimoteFlashTest, FlashWritesTheFileIntoMemoryTenBytesAReport) {
    auto script = connect();
    const std::vector<std::uint8_t> memory = flashMemory();
    std::ofstream(file("flash.bin"), std::ios::binary).write(reinterpret_cast<const char*>(memory.data()), memory.size());
    ASSERT_TRUE(Wiimote::wiimote(0)->flashWii(file("flash.bin")));
    const std::vector<Bytes> sent = script->takeWritten();
    // 1638 * 10 + 4 = 16384 bytes, the FLASH_SIZE the short-file message names.
    ASSERT_EQ(sent.size(), 1639u); // 1638 pieces of 10 bytes and one of 4
    std::vector<std::uint8_t> flashed;
    for (std::size_t n = 0; n < sent.size(); ++n) {
        const Bytes& r = sent[n];
        // The address is big-endian in bytes 1 to 4.
        const std::uint32_t address = std::uint32_t(r[1]) << 24 | std::uint32_t(r[2]) << 16 | r[3] << 8 | r[4];
        ASSERT_EQ(r[0], 0x16);
        // Pieces go out in address order, with no gap between them.
        ASSERT_EQ(address, n * 10);
        ASSERT_EQ(r[5], n + 1 < sent.size() ? 10 : 4);
        // The length is byte 5; the data starts at byte 6.
        flashed.insert(flashed.end(), r.begin() + 6, r.begin() + 6 + r[5]);
    }
    EXPECT_EQ(flashed, memory);
}

TEST_F(WiimoteFlashTest, FlashRefusesAMissingOrShortFile) {
    auto script = connect();
    // Text, far fewer bytes than the flash holds.
    std::ofstream(file("short.bin")) << "only a few bytes";
    const struct {
        std::string path, message;
    } cases[] = {{file("missing.bin"), "@err Error: Could not open flash file.\n"},
                 {file("short.bin"), "@err Error: The flash file " + file("short.bin") + " holds fewer than 16384 bytes.\n"}};
    for (const auto& c : cases) {
        qen::cout.str("");
        EXPECT_FALSE(Wiimote::wiimote(0)->flashWii(c.path));
        EXPECT_EQ(qen::cout.str(), c.message);
        // A refused file writes nothing to the remote.
        EXPECT_TRUE(script->takeWritten().empty());
    }
}

// A remote that answers each read of its memory with a reply whose data, from the second
// buttons byte on, holds the bytes asked for.
void answerReads(Script& script, const std::vector<std::uint8_t>& memory) {
    // memory is held by reference, so it must outlive every write the answer sees.
    script.answer = [&memory](const Bytes& sent, std::deque<Bytes>& replies) {
        // Only reads (0x17) are answered; other writes get no reply.
        if (sent[0] != 0x17) return;
        // Only bytes 3 and 4 form the address, e.g. 0x0016 for the calibration read, whose bytes 5
        // and 6 give the length 8.
        const std::size_t address = std::size_t(sent[3]) << 8 | sent[4];
        const std::size_t length = std::size_t(sent[5]) << 8 | sent[6];
        Bytes data = {0x00};
        // Addresses past the memory read as 0.
        for (std::size_t i = 0; i < length; ++i) data.push_back(address + i < memory.size() ? memory[address + i] : 0);
        // The leading 0x00 is the first buttons byte; the memory's zero low halves keep the third
        // byte, where the error code sits, clear.
        replies.push_back(report(0x21, data));
    };
}

TEST_F(WiimoteFlashTest, DumpReadsTheMemoryIntoAFileWhileReportsGoOn) {
    auto script = connect();
    // The calibration read is answered first, so no read is pending when the dump begins.
    frame(*script, {remoteCalibration()});
    const std::vector<std::uint8_t> memory = flashMemory();
    answerReads(*script, memory);
    // Queued before the dump; the button reads True with no updateAll, so dumpFlash handles
    // reports while it waits for replies.
    script->feed(report(0x30, {0x00, 0x08})); // a button pressed during the dump is handled too
    ASSERT_TRUE(Wiimote::wiimote(0)->dumpFlash(file("dump.bin")));
    EXPECT_EQ(contents(file("dump.bin")), std::string(memory.begin(), memory.end()));
    EXPECT_EQ(button("a"), tulve::True);
    // Reads go on as before: a new calibration read is answered and completes.
    script->answer = nullptr;
    script->takeWritten();
    // handshake sends the calibration read again as its only write, so no read from the dump is
    // left pending.
    Wiimote::wiimote(0)->handshake();
    EXPECT_EQ(script->takeWritten(), std::vector<Bytes>{report(0x17, {0x00, 0x00, 0x00, 0x16, 0x00, 0x08})});
}

TEST_F(WiimoteFlashTest, DumpGivesUpOnASilentRemoteOrAnUnwritableFile) {
    auto script = connect();
    frame(*script, {remoteCalibration()});
    // No answer is set, so the reads go unanswered; dumpFlash fails, logs the reason and leaves no
    // file.
    EXPECT_FALSE(Wiimote::wiimote(0)->dumpFlash(file("silent.bin")));
    EXPECT_NE(qen::cout.str().find("@err Error: Wiimote flash dump stopped: the remote did not answer.\n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file("silent.bin")));

    const std::vector<std::uint8_t> memory = flashMemory();
    answerReads(*script, memory);
    qen::cout.str("");
    // Every read is answered this time, but the file cannot be saved in a folder that does not
    // exist.
    EXPECT_FALSE(Wiimote::wiimote(0)->dumpFlash(file("no/such/folder/dump.bin")));
    // The whole log is compared, so this is the only line logged.
    EXPECT_EQ(qen::cout.str(), "@err Error: Cannot save flash dump\n");
}

// The listener reads while the game thread writes and drains: each thread keeps to its own
// handle. (The ThreadSanitizer build of these tests reports any call of both on one.)
TEST_F(WiimoteTest, ListenerAndGameThreadRunAtOnce) {
    auto script = connect();
    std::thread feeder([&] {
        // A is pressed and released in turn over 3000 reports while this thread writes and runs
        // frames.
        for (int i = 0; i < 3000; ++i) script->feed(report(0x30, {0x00, static_cast<std::uint8_t>(i % 2 ? 0x08 : 0x00)}));
        // B comes last, so seeing B held means every report before it was handled.
        script->feed(report(0x30, {0x00, 0x04}));
    });
    const OID leds = mote().Get(OID("leds"));
    for (int i = 0; i < 400; ++i) {
        leds.Set(OID(i % 4), OID(i % 3 == 0));
        // Rumble flips on every pass, so each pass writes at least once.
        mote().Set(OID("rumble"), OID(i % 2 == 0));
        Wiimote::updateAll();
    }
    feeder.join();
    waitFor([] {
        // Frames keep running inside the wait until the last report, B, has been handled.
        Wiimote::updateAll();
        return button("b") == tulve::True;
    });
    // At least one write per pass.
    EXPECT_GE(script->takeWritten().size(), 400u);
}

} // namespace
