// What the engine does with what peers send: its own message types, script text by trust,
// messages split or bunched on the wire, bad messages, peers that leave or stall, and UDP.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "net_fixture.h"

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
    // Thousands of oversized headers and unknown types in one burst: a few lines.
    Bytes junk;
    for (int i = 0; i < 2000; ++i) {
        const Bytes one = i % 2 ? Bytes{5, 0, 0xd0, 0x07} : wire(99, {});
        junk.insert(junk.end(), one.begin(), one.end());
    }
    peer->send(junk);
    peer->send(wire(5, text("after the junk")));
    ASSERT_TRUE(awaitLog("TEST: after the junk\n"));
    const auto lines = [] {
        const std::string text = qen::cout.str();
        return std::count(text.begin(), text.end(), '\n');
    };
    EXPECT_LT(lines(), 4 + qen::Connection::FAULT_BURST) << log().substr(0, 2000);
    EXPECT_TRUE(logged("@err Error: Message exceeded size limit.\n"));
    // A second later the next fault is logged with the count of those in between.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    qen::cout.str("");
    peer->send(wire(98, {}));
    const std::string line = "@war Unknown message type 98 (repeated " +
                             std::to_string(2000 - qen::Connection::FAULT_BURST + 1) + " times)\n";
    ASSERT_TRUE(awaitLog(line));
    EXPECT_EQ(log(), line);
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
    qen::Game::s_time = 2;
    update();
    qen::Game::s_time = 2.25;
    EXPECT_TRUE(awaitLog("Latency (1: 0.25\n"));
    EXPECT_TRUE(awaitLog("Latency (2: 0.25\n"));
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

TEST_F(NetworkTest, DatagramsToTheListeningPortAreDiscarded) {
    const int port = listen();
    RawPeer sender(qen::platform::openSocket(false));
    sender.sendTo(wire(5, text("abc")), port);
    EXPECT_TRUE(awaitLog("@war Received UDP message\n"));
    EXPECT_FALSE(logged("TEST:"));
}

} // namespace
