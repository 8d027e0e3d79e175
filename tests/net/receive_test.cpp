// What the engine does with what peers send: its own message types, script text by trust,
// messages split or bunched on the wire, bad messages, peers that leave or stall, and UDP.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "net_fixture.h"
#include "src/net/remote.h"

namespace {

using namespace nettest;
using qen::Network;
using tulve::OID;
using tulve::QEN;

class ReceiveTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        peer = acceptedPeer(listen(), index);
        ASSERT_EQ(index, 0);
    }
    static long lines() {
        const std::string text = log();
        return std::count(text.begin(), text.end(), '\n');
    }
    std::unique_ptr<RawPeer> peer;
    int index = -1;
};

TEST_F(ReceiveTest, TestTextAndUnknownTypesAreLogged) {
    struct Case {
        Bytes sent;
        std::string line;
    } const CASES[] = {
        {wire(5, text("abc")), "TEST: abc\n"},
        {wire(5, {}), "TEST: \n"},
        {wire(99, text("?")), "@war Unknown message type 99\n"},
        {wire(0xffff, {}), "@war Unknown message type 65535\n"},
    };
    for (const Case& c : CASES) {
        qen::cout.str("");
        peer->send(c.sent);
        EXPECT_TRUE(awaitLog(c.line)) << c.line;
    }
}

TEST_F(ReceiveTest, APingIsAnsweredWithTheSameTime) {
    peer->send(wire(6, floatBytes(3.25f)));
    EXPECT_EQ(peer->receive(8), wire(7, floatBytes(3.25f)));
}

TEST_F(ReceiveTest, APongGivesTheLatency) {
    qen::Game::s_time = 1.5; // before the first ping is due
    peer->send(wire(7, floatBytes(1.0f)));
    EXPECT_TRUE(awaitLog("Latency (0: 0.5\n"));
    EXPECT_FLOAT_EQ(Network::connection(0)->latency(), 0.5f);
}

TEST_F(ReceiveTest, PingsGoOutEveryTwoSeconds) {
    qen::Game::s_time = 1.9;
    EXPECT_TRUE(peer->pending().empty());
    qen::Game::s_time = 2.0;
    EXPECT_EQ(peer->receive(8), wire(6, floatBytes(2.0f)));
    qen::Game::s_time = 3.5;
    EXPECT_TRUE(peer->pending().empty());
    qen::Game::s_time = 4.25;
    EXPECT_EQ(peer->receive(8), wire(6, floatBytes(4.25f)));
}

TEST_F(ReceiveTest, ScriptTextRunsOnlyFromTrustedAddresses) {
    struct Case {
        const char* trusted;
        bool runs;
    } const CASES[] = {{"127.0.0.1", true}, {"10.0.0.1, 127.0.0.1", true}, {"10.0.0.1", false},
                       {"127.0.0.10", false}, {"", false}};
    for (const Case& c : CASES) {
        qen::cout.str("");
        run(("qen(probe) = 0; qen(network)(trusted) = \"" + std::string(c.trusted) + "\";").c_str());
        peer->send(wire(4, text("qen(probe) = 42;")));
        peer->send(wire(5, text("after")));
        ASSERT_TRUE(awaitLog("TEST: after\n")) << c.trusted;
        EXPECT_EQ(QEN.Get(OID("probe")), OID(c.runs ? 42 : 0)) << c.trusted;
        EXPECT_EQ(logged("@war Script from untrusted peer 127.0.0.1 refused.\n"), !c.runs) << c.trusted;
    }
}

TEST_F(ReceiveTest, AMessageSentByteByByteArrivesWhole) {
    const Bytes message = wire(5, text("abc"));
    for (size_t i = 0; i + 1 < message.size(); ++i) {
        peer->send({message[i]});
        for (int k = 0; k < 3; ++k) update();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    update();
    update();
    EXPECT_FALSE(logged("TEST:"));
    peer->send({message.back()});
    EXPECT_TRUE(awaitLog("TEST: abc\n"));
}

TEST_F(ReceiveTest, SeveralMessagesInOneReadAllArriveInOrder) {
    Bytes bunch;
    for (int i = 0; i < 25; ++i) bunch = join({bunch, wire(5, text("m" + std::to_string(i)))});
    qen::cout.str("");
    peer->send(bunch); // more than an inbox holds: the rest waits for the following frames
    ASSERT_TRUE(awaitLog("TEST: m24\n"));
    std::string expected;
    for (int i = 0; i < 25; ++i) expected += "TEST: m" + std::to_string(i) + "\n";
    EXPECT_EQ(log(), expected);
}

TEST_F(ReceiveTest, MalformedMessagesAreDroppedOrReadWithinTheirLength) {
    struct Case {
        const char* what;
        Bytes sent;
        std::string line;
    } const CASES[] = {
        // The oversized header is dropped and the bytes after it are read as the next header.
        {"length past the limit", join({{5, 0, 0xd0, 0x07}, wire(5, text("next"))}),
         "@err Error: Message exceeded size limit.\nTEST: next\n"},
        {"length below the header", join({{5, 0, 2, 0}, wire(5, text("next"))}), "TEST: \nTEST: next\n"},
        {"text without its end", join({{5, 0, 7, 0, 'a', 'b', 'c'}, wire(5, text("next"))}),
         "TEST: abc\nTEST: next\n"},
        {"no time in a pong", join({wire(7, {}), wire(5, text("next"))}), "Latency (0: 0\nTEST: next\n"},
        {"a time cut short", join({wire(7, {0, 0}), wire(5, text("next"))}), "Latency (0: 0\nTEST: next\n"},
    };
    for (const Case& c : CASES) {
        qen::cout.str("");
        peer->send(c.sent);
        ASSERT_TRUE(awaitLog("TEST: next\n")) << c.what;
        EXPECT_EQ(log(), c.line) << c.what;
    }
    EXPECT_TRUE(Network::connection(0)->connected());
}

TEST_F(ReceiveTest, APingWithoutItsTimeIsAnsweredWithZero) {
    peer->send(wire(6, {}));
    EXPECT_EQ(peer->receive(8), wire(7, floatBytes(0.0f)));
}

TEST_F(ReceiveTest, APeerThatLeavesIsTerminatedAndItsPlaceReused) {
    peer->send({5, 0, 20, 0, 'h', 'a'}); // half a message, then gone: it is dropped
    peer->close();
    ASSERT_TRUE(awaitLog("@war Connection to 127.0.0.1 terminated.\n"));
    EXPECT_FALSE(logged("TEST:"));
    update();
    EXPECT_EQ(Network::connection(0), nullptr);
    int next = -1;
    auto second = acceptedPeer(Network::port(), next);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(Network::number(), 1);
}

TEST_F(NetworkTest, APeersLastWordsAreHeard) {
    // The peer sends and closes in one go, on an accepted connection and on one the engine opened.
    const int port = listen();
    int accepted = -1;
    auto caller = acceptedPeer(port, accepted);
    caller->send(wire(5, text("bye from the caller")));
    caller->close();
    int opened = -1;
    auto callee = connectedPeer(opened);
    callee->send(wire(5, text("bye from the callee")));
    callee->close();
    EXPECT_TRUE(awaitLog("TEST: bye from the caller\n"));
    EXPECT_TRUE(awaitLog("TEST: bye from the callee\n"));
    EXPECT_TRUE(awaitLog("@war Connection to 127.0.0.1 terminated.\n"));
    EXPECT_TRUE(until([] { return Network::connection(0) == nullptr && Network::connection(1) == nullptr; },
                      [] { Network::update(); }));
}

TEST_F(ReceiveTest, FaultsOfOnePeerAreLoggedAtALimitedRate) {
    // Oversized headers and unknown types in one burst, short of the run that ends the
    // connection: a few lines.
    const int FAULTS = qen::Connection::JUNK_LIMIT - 10;
    Bytes junk;
    for (int i = 0; i < FAULTS; ++i) {
        const Bytes one = i % 2 ? Bytes{5, 0, 0xd0, 0x07} : wire(99, {});
        junk.insert(junk.end(), one.begin(), one.end());
    }
    peer->send(junk);
    peer->send(wire(5, text("after the junk")));
    ASSERT_TRUE(awaitLog("TEST: after the junk\n"));
    EXPECT_LT(lines(), 4 + qen::Connection::LOG_BURST) << log().substr(0, 2000);
    EXPECT_TRUE(logged("@err Error: Message exceeded size limit.\n"));
    // A second later the next fault is logged with the count of those in between.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    qen::cout.str("");
    peer->send(wire(98, {}));
    const std::string line =
        "@war Unknown message type 98 (repeated " + std::to_string(FAULTS - qen::Connection::LOG_BURST + 1) + " times)\n";
    ASSERT_TRUE(awaitLog(line));
    EXPECT_EQ(log(), line);
    EXPECT_TRUE(Network::connection(0)->connected());
}

TEST_F(ReceiveTest, APeerThatSendsNothingButJunkIsLetGoWithOneLine) {
    // Text with no message framing, as a stray client would send: every header is a fault.
    const std::string line_of_text = "hello world\n";
    Bytes junk;
    for (int i = 0; i < 10000; ++i) junk.insert(junk.end(), line_of_text.begin(), line_of_text.end());
    qen::cout.str("");
    qen::platform::sendSome(peer->socket(), junk.data(), junk.size()); // as much as the system takes
    const std::string line = "@war Connection to 127.0.0.1 closed: " + std::to_string(qen::Connection::JUNK_LIMIT) +
                             " faults in a row.\n";
    ASSERT_TRUE(awaitLog(line));
    EXPECT_FALSE(Network::connection(0)->open());
    EXPECT_LT(lines(), 4 + qen::Connection::LOG_BURST) << log().substr(0, 2000);
    size_t closings = 0;
    for (size_t at = log().find(line); at != std::string::npos; at = log().find(line, at + 1)) ++closings;
    EXPECT_EQ(closings, 1u);
}

TEST_F(ReceiveTest, AFloodingPeerIsReadInSlicesAndLosesNothing) {
    // Far more than one update may read: each takes its share, in order, and the rest waits.
    const int COUNT = 40000;
    Bytes flood;
    for (int i = 0; i < COUNT; ++i) {
        const Bytes one = wire(5, text(std::to_string(i % 10)));
        flood.insert(flood.end(), one.begin(), one.end());
    }
    qen::cout.str("");
    std::thread sender([&] { peer->send(flood); });
    long seen = 0;
    std::string expected;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen < COUNT && std::chrono::steady_clock::now() < deadline) {
        update();
        const std::string got = log();
        qen::cout.str("");
        const long lines = std::count(got.begin(), got.end(), '\n');
        // Six bytes a message, and a message begun in the update before may end in this one.
        EXPECT_LE(lines, (qen::Connection::READ_BUDGET + qen::Message::MAX_LENGTH) / 6) << "an update read past its budget";
        expected.clear();
        for (long i = seen; i < seen + lines; ++i) expected += "TEST: " + std::to_string(i % 10) + "\n";
        EXPECT_EQ(got, expected);
        if (got != expected) break;
        seen += lines;
    }
    sender.join();
    EXPECT_EQ(seen, COUNT);
}

TEST_F(ReceiveTest, AHalfClosedPeerGetsTheAnswersToWhatItSent) {
    Bytes pings;
    for (int i = 0; i < 20; ++i) pings = join({pings, wire(6, floatBytes(static_cast<float>(i)))});
    peer->send(pings);
    ASSERT_EQ(::shutdown(peer->socket(), SHUT_WR), 0); // the peer's end of stream follows at once
    Bytes pongs;
    for (int i = 0; i < 20; ++i) pongs = join({pongs, wire(7, floatBytes(static_cast<float>(i)))});
    EXPECT_EQ(peer->receive(pongs.size()), pongs);
    uint8_t byte = 0;
    EXPECT_TRUE(until([&] { return qen::platform::receiveSome(peer->socket(), &byte, 1) == 0; }, update))
        << "then the engine closes its side";
    EXPECT_TRUE(logged("@war Connection to 127.0.0.1 terminated.\n"));
    update();
    EXPECT_EQ(Network::connection(0), nullptr);
}

// One that never reads its answers keeps its place only so long.
TEST_F(ReceiveTest, AHalfClosedPeerThatNeverReadsIsLetGoInTime) {
    qen::Connection* connection = Network::connection(0);
    // Requests whose answer is a long listing, until the answers no longer fit the sockets'
    // buffers and wait in the engine.
    std::string set;
    for (int i = 0; i < 2000; ++i) set += std::string(i ? ", " : "") + "(a" + std::to_string(i) + ", " + std::to_string(i) + ")";
    run(("world(big) = {" + set + "};").c_str());
    qen::Message request = qen::remote::runMessage({1, true, 1, "load", "%listr world(big);"});
    request.seal();
    const Bytes asking(request.data(), request.data() + request.length());
    int requests = 0;
    for (; requests < 5000 && !connection->wantsWrite(); ++requests) {
        peer->send(asking);
        update();
    }
    ASSERT_TRUE(connection->wantsWrite()) << requests << " requests";
    ASSERT_EQ(::shutdown(peer->socket(), SHUT_WR), 0);
    ASSERT_TRUE(until([&] { return !connection->connected(); }, update));
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(connection->open()) << "its answers are still going out";
    Network::expire(ended + qen::Connection::ENDING_LIMIT - std::chrono::seconds(1));
    EXPECT_TRUE(connection->open());
    EXPECT_FALSE(logged("unread"));
    Network::expire(ended + qen::Connection::ENDING_LIMIT);
    EXPECT_FALSE(connection->open());
    EXPECT_TRUE(logged("@war Connection to 127.0.0.1 closed: its answers went unread for 10 s.\n")) << log();
    update();
    EXPECT_EQ(Network::connection(0), nullptr);
}

TEST_F(ReceiveTest, AClosedConnectionGoesWithItsObjectsOnceAFrameHasSeenItTerminated) {
    const OID object = QEN.Get(OID("network")).Get(OID("connections")).Get(OID(0));
    ASSERT_EQ(object, Network::connection(0)->object());
    peer->close();
    ASSERT_TRUE(awaitLog("@war Connection to 127.0.0.1 terminated.\n"));
    // The frame that follows sees it terminated, still in its place.
    EXPECT_EQ(object.Get(OID("terminated")), tulve::True);
    EXPECT_EQ(QEN.Get(OID("network")).Get(OID("connections")).Get(OID(0)), object);
    update();
    EXPECT_EQ(Network::connection(0), nullptr);
    EXPECT_NE(QEN.Get(OID("network")).Get(OID("connections")).Get(OID(0)), object);
    EXPECT_EQ(object.Get(OID("terminated")), tulve::Null) << "the object is gone: reading it makes it afresh";
}

TEST_F(NetworkTest, ConnectionsThatComeAndGoLeaveNothingBehind) {
    const int port = listen();
    const auto cycle = [&] {
        int index = -1;
        auto peer = acceptedPeer(port, index);
        peer->close();
        ASSERT_TRUE(until([&] { return Network::connection(index) == nullptr; }, [] { Network::update(); }));
        qen::cout.str("");
    };
    for (int i = 0; i < 20; ++i) cycle(); // the store's tables and pools reach their working size
    const size_t before = mallinfo2().uordblks;
    const int CYCLES = 300;
    for (int i = 0; i < CYCLES; ++i) cycle();
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + CYCLES * 100) << (after - before) / CYCLES << " bytes a connection";
}

TEST_F(ReceiveTest, AStalledPeerNeverHoldsUpTheFrame) {
    peer->send({5, 0, 100, 0, 'a', 'b', 'c'});
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        update();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(logged("TEST:"));
    // The rest of the message arrives later and completes it.
    Bytes rest(93, 'd');
    rest.back() = 0;
    peer->send(rest);
    EXPECT_TRUE(awaitLog("TEST: abc" + std::string(92, 'd') + "\n"));
}

TEST_F(ReceiveTest, TwoEngineEndsExchangeMessagesAndMeasureLatency) {
    // The engine connects to its own listener: place 1 is the outgoing end, place 2 the accepted one.
    int accepted = -1;
    const int outgoing = Network::connect("127.0.0.1", Network::port(), true);
    ASSERT_EQ(outgoing, 1);
    ASSERT_TRUE(until(
        [&] {
            accepted = Network::connection(2) ? 2 : -1;
            return accepted == 2 && Network::connection(1)->connected();
        },
        [] { Network::update(); }));
    run("qen(network)(connections)(1)(message) = {(type, 5), (0, \"hello\")};");
    EXPECT_TRUE(awaitLog("TEST: hello\n"));
    // Each end answers the other's ping as it arrives, within the frame that sent it.
    qen::Game::s_time = 2;
    EXPECT_TRUE(awaitLog("Latency (1: 0\n"));
    EXPECT_TRUE(awaitLog("Latency (2: 0\n"));
}

// UDP ---------------------------------------------------------------------------

TEST_F(NetworkTest, UdpConnectionsSendAndReceiveWholeDatagrams) {
    int index = -1;
    auto peer = connectedPeer(index, false);
    ASSERT_EQ(index, 0);
    qen::Connection* connection = Network::connection(0);
    ASSERT_TRUE(connection->connected());
    EXPECT_FALSE(connection->stream());
    run("qen(network)(connections)(0)(message) = {(type, 5), (0, \"abc\")};");
    EXPECT_EQ(peer->receive(8), wire(5, text("abc")));

    const int engine_port = qen::platform::localPort(connection->socket());
    peer->sendTo(wire(5, text("back")), engine_port);
    EXPECT_TRUE(awaitLog("TEST: back\n"));
    peer->sendTo({5, 0, 20, 0, 'a', 0}, engine_port); // announces more than the datagram holds
    EXPECT_TRUE(awaitLog("@err Error: Malformed message from 127.0.0.1: 6 bytes received.\n"));
    peer->sendTo({5, 0, 0xd0, 0x07}, engine_port);
    EXPECT_TRUE(awaitLog("@err Error: Message exceeded size limit.\n"));
    EXPECT_FALSE(logged("TEST: a\n"));
}

TEST_F(NetworkTest, DatagramsToTheListeningPortAreDiscardedWithAFewLinesASecond) {
    const int port = listen();
    RawPeer sender(qen::platform::openSocket(false));
    const int COUNT = 200; // fewer than the system holds for the socket
    for (int i = 0; i < COUNT; ++i) sender.sendTo(wire(5, text("abc")), port);
    size_t warnings = 0;
    const auto count = [&] {
        warnings = 0;
        for (size_t at = log().find("Received UDP message"); at != std::string::npos;
             at = log().find("Received UDP message", at + 1)) {
            ++warnings;
        }
    };
    for (int i = 0; i < 50; ++i) update();
    count();
    EXPECT_EQ(warnings, static_cast<size_t>(Network::LOG_BURST)) << log().substr(0, 2000);
    EXPECT_FALSE(logged("TEST:"));
    // The next one after a second carries the count of those held back.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    qen::cout.str("");
    sender.sendTo(wire(5, text("abc")), port);
    EXPECT_TRUE(awaitLog("@war Received UDP message (repeated " + std::to_string(COUNT - Network::LOG_BURST + 1) +
                         " times)\n"));
}

} // namespace
