// The network driven from the database and polled by update: listening, connecting, messages
// both ways over TCP and UDP, the engine's own message types and what bad peers send.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net_fixture.h"
#include "objectdb/tstring.h"

namespace {

using namespace nettest;
using qen::Network;
using tulve::OID;
using tulve::QEN;

// The database object for the network settings and connections, read and written by every test
// here.
OID network() { return QEN.Get(OID("network")); }

// Listening and connecting -----------------------------------------------------

TEST_F(NetworkTest, StartsWithItsDefaultsAndDoesNotListen) {
    EXPECT_EQ(network().Get(OID("port")), OID(7575));
    EXPECT_NE(network().Get(OID("connections")), tulve::Null);
    EXPECT_STREQ(tulve::tstring(network().Get(OID("trusted"))), "127.0.0.1");
    EXPECT_FALSE(Network::listening());
    EXPECT_EQ(Network::number(), 0);
}

// Settings written while the network is finalised are applied by initialise. Port 0 lets the
// system choose, so a nonzero port shows listening was opened. Replacing trusted removes loopback
// from it.
TEST_F(NetworkTest, KeepsSettingsMadeBeforeStartUp) {
    Network::finalise();
    run("qen(network)(port) = 0; qen(network)(listening) = true; qen(network)(trusted) = \"10.1.1.1\";");
    Network::initialise();
    EXPECT_NE(Network::port(), 0); // listening opened as the handler was installed
    EXPECT_TRUE(logged("@dev Listening on port " + std::to_string(Network::port()) + "\n"));
    EXPECT_FALSE(Network::trusted("127.0.0.1"));
}

TEST_F(NetworkTest, AcceptsAPeerIntoAPlaceWithItsObject) {
    const int port = listen();
    ASSERT_GT(port, 0);
    int index = -1;
    auto peer = acceptedPeer(port, index);
    // The first peer accepted lands in place 0, and its object is stored under connections at key
    // 0.
    ASSERT_EQ(index, 0);
    qen::Connection* connection = Network::connection(0);
    EXPECT_TRUE(connection->connected());
    EXPECT_STREQ(connection->name(), "127.0.0.1");
    EXPECT_EQ(network().Get(OID("connections")).Get(OID(0)), connection->object());
    EXPECT_TRUE(logged("New connection: 127.0.0.1\n"));
    // Indices 128 and −1 give null instead of a connection.
    EXPECT_EQ(Network::connection(128), nullptr);
    EXPECT_EQ(Network::connection(-1), nullptr);
}

// After listening turns off, a fresh connect must fail either at once or, when it is pending, once
// poll reports it writable and connectSucceeded says no.
TEST_F(NetworkTest, StopsListeningWhenToldTo) {
    const int port = listen();
    run("qen(network)(listening) = false;");
    const int socket = qen::platform::openSocket(true);
    const auto result = qen::platform::connectTo(socket, loopback(), port);
    bool refused = result == qen::platform::ConnectResult::FAILED;
    if (result == qen::platform::ConnectResult::PENDING) {
        std::vector<qen::platform::PollEntry> entries(1);
        entries[0].socket = socket;
        entries[0].write = true;
        // An empty step makes until just poll the socket for up to two seconds.
        until([&] { return qen::platform::pollSockets(entries) > 0; }, [] {});
        refused = !qen::platform::connectSucceeded(socket);
    }
    qen::platform::closeSocket(socket);
    EXPECT_TRUE(refused);
}

TEST_F(NetworkTest, APortInUseIsReportedAndListeningTurnsOff) {
    // The holder binds and listens on a port, so the engine's own bind to it fails.
    RawPeer holder(qen::platform::openSocket(true));
    ASSERT_TRUE(qen::platform::bindAny(holder.socket(), 0));
    ASSERT_TRUE(qen::platform::listenOn(holder.socket(), 1));
    const int taken = qen::platform::localPort(holder.socket());
    Network::port(taken);
    Network::listening(true);
    EXPECT_TRUE(logged("@err Error: Could not bind listening socket (port = " + std::to_string(taken) + ").\n"));
    EXPECT_FALSE(Network::listening());
}

// The connect is made by the script write itself, which is why number() is 1 right away. The name
// "localhost" is kept as the resolved address, and it only becomes connected over later updates.
TEST_F(NetworkTest, ConnectsFromAScriptSetting) {
    RawPeer listener(qen::platform::openSocket(true));
    ASSERT_TRUE(qen::platform::bindAny(listener.socket(), 0));
    ASSERT_TRUE(qen::platform::listenOn(listener.socket(), 1));
    const int port = qen::platform::localPort(listener.socket());
    run(("qen(network)(connect) = {(address, \"localhost\"), (port, " + std::to_string(port) + ")};").c_str());
    ASSERT_EQ(Network::number(), 1);
    qen::Connection* connection = Network::connection(0);
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->stream());
    EXPECT_EQ(connection->address(), "127.0.0.1");
    EXPECT_TRUE(until([&] { return connection->connected(); }, [] { Network::update(); }));
}

TEST_F(NetworkTest, AMessageSetRightAfterConnectIsSentOnceConnected) {
    // Straight from a script, and from a triggered macro, where the connect is still queued
    // when the message is set.
    const struct {
        const char* name;
        std::string script;
    } cases[] = {
        {"script", "%s"},
        {"triggered macro", "%define hello { %s } local(core)(macros)(hello)(trigger) = true;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer listener(qen::platform::openSocket(true));
        ASSERT_TRUE(qen::platform::bindAny(listener.socket(), 0));
        ASSERT_TRUE(qen::platform::listenOn(listener.socket(), 1));
        const std::string body = "qen(network)(connect) = {(address, \"127.0.0.1\"), (port, " +
                                 std::to_string(qen::platform::localPort(listener.socket())) +
                                 ")}; qen(network)(connections)(0)(message) = {(type, 5), (0, \"hello\")};";
        std::string script = c.script;
        // Puts the connect and message body in place of %s, once directly and once inside a macro.
        script.replace(script.find("%s"), 2, body);
        run(script.c_str());
        std::string address;
        int accepted = -1;
        ASSERT_TRUE(until([&] { return accepted >= 0; },
                          [&] {
                              update();
                              accepted = qen::platform::acceptPeer(listener.socket(), address);
                          }));
        RawPeer peer(accepted);
        // A 4-byte header plus "hello" and its NUL makes 10 bytes, with the header's length field
        // set to 10.
        EXPECT_EQ(peer.receive(10), wire(5, text("hello")));
        Network::finalise();
        // The connect setting is cleared before restarting, since initialise applies settings made
        // while finalised and would open the connection again.
        network().Set(OID("connect"), tulve::Null); // a start-up would connect there again
        Network::initialise();
    }
}

TEST_F(NetworkTest, ManyPeersAtOnceAreAllAcceptedUpToTheLastPlace) {
    const int port = listen();
    const int extra = 4;
    std::vector<std::unique_ptr<RawPeer>> peers;
    // MAX_CONNECTIONS + extra peers connect, so exactly extra should be refused.
    for (int i = 0; i < Network::MAX_CONNECTIONS + extra; ++i) peers.push_back(RawPeer::connectTcp(port));
    const auto refusals = [] {
        size_t n = 0;
        const std::string text = qen::cout.str();
        // Searching again from one past each match counts every refusal line in the log.
        for (size_t at = text.find("Max connections reached."); at != std::string::npos;
             at = text.find("Max connections reached.", at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_TRUE(until([&] { return refusals() == extra; }, [] { Network::update(); }));
    int open = 0;
    // Every place should be held once the refusals are counted.
    for (int i = 0; i < Network::MAX_CONNECTIONS; ++i) open += Network::connection(i) != nullptr;
    EXPECT_EQ(open, Network::MAX_CONNECTIONS);
}

TEST_F(NetworkTest, ABurstOfPeersThatSendAndCloseIsAllDelivered) {
    // More peers than places, each gone as soon as it has sent: a closed connection gives its
    // place up at once.
    const int port = listen();
    const int COUNT = 300;
    // Each peer is closed as its pointer leaves scope right after sending, so places free up while
    // the burst goes on.
    std::thread peers([&] {
        for (int i = 0; i < COUNT; ++i) {
            auto peer = RawPeer::connectTcp(port);
            peer->send(wire(5, text("burst " + std::to_string(i))));
        }
    });
    int delivered = 0;
    std::string refusals;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (delivered < COUNT && std::chrono::steady_clock::now() < deadline) {
        update();
        const std::string text = log();
        // The log is cleared after each scan, so every delivered "TEST: burst " line is counted
        // once.
        qen::cout.str("");
        for (size_t at = text.find("TEST: burst "); at != std::string::npos; at = text.find("TEST: burst ", at + 1)) {
            ++delivered;
        }
        // The latest log text that holds a refusal is kept for the failure message. The test
        // expects none.
        if (text.find("Max connections reached.") != std::string::npos) refusals = text;
    }
    peers.join();
    EXPECT_EQ(delivered, COUNT);
    EXPECT_EQ(refusals, "");
}

TEST_F(NetworkTest, AFailedConnectionIsReportedAndItsPlaceFreed) {
    int closed_port = 0;
    {
        // The port is bound but never listened on, and it is closed at the end of the block, so a
        // connect to it is refused.
        RawPeer probe(qen::platform::openSocket(true));
        ASSERT_TRUE(qen::platform::bindAny(probe.socket(), 0));
        closed_port = qen::platform::localPort(probe.socket());
    }
    // The connection takes place 0 straight away. Its failure only shows in the log after updates,
    // and the place is empty after one more update.
    EXPECT_EQ(Network::connect("127.0.0.1", closed_port, true), 0);
    EXPECT_TRUE(awaitLog("@err Error: Failed to connect to 127.0.0.1\n"));
    update();
    EXPECT_EQ(Network::connection(0), nullptr);

    // An empty name does not resolve, so the error ends in a blank after "resolve".
    EXPECT_EQ(Network::connect("", 1, true), 0); // a name that does not resolve
    EXPECT_TRUE(logged("@err Error: Could not resolve \n"));
    update();
    EXPECT_EQ(Network::connection(0), nullptr);
}

TEST_F(NetworkTest, TakesTheHighestFreePlaceAndRefusesPastTheLast) {
    // UDP connections to loopback port 9 fill the places from 0 upward, and one more gives −1.
    for (int i = 0; i < Network::MAX_CONNECTIONS; ++i) ASSERT_EQ(Network::connect("127.0.0.1", 9, false), i);
    EXPECT_EQ(Network::connect("127.0.0.1", 9, false), -1);
    EXPECT_TRUE(logged("@err Error: Max connections reached.\n"));
    Network::connection(3)->disconnect();
    Network::connection(7)->disconnect();
    update();
    // After places 3 and 7 are freed and an update runs, 7 is handed out before 3.
    EXPECT_EQ(Network::connect("127.0.0.1", 9, false), 7);
    EXPECT_EQ(Network::connect("127.0.0.1", 9, false), 3);
    EXPECT_EQ(Network::number(), Network::MAX_CONNECTIONS);
}

// Sending ---------------------------------------------------------------------

TEST_F(NetworkTest, AScriptMessageGoesOutWithItsItemsByKind) {
    int index = -1;
    auto peer = connectedPeer(index);
    ASSERT_EQ(index, 0);
    run("qen(network)(connections)(0)(message) = {(type, 5), (0, \"abc\")};");
    // Type 5 and length 8 in little-endian order, which is 4 bytes of header and "abc" with its
    // NUL.
    EXPECT_EQ(peer->receive(8), (Bytes{5, 0, 8, 0, 'a', 'b', 'c', 0}));
    // Type 300 is 0x012C, giving header bytes 44, 1. The length is 4 + int 4 + float 4 + two
    // one-byte booleans + "x" and its NUL = 16.
    run("qen(network)(connections)(0)(message) = {(type, 300), (0, 7), (1, 1.5), (2, true), (3, false), (4, \"x\")};");
    EXPECT_EQ(peer->receive(16),
              join({{44, 1, 16, 0}, {7, 0, 0, 0}, floatBytes(1.5f), {1, 0}, {'x', 0}}));
}

TEST_F(NetworkTest, AScriptMessageThatDoesNotFitIsCutWithAWarning) {
    int index = -1;
    auto peer = connectedPeer(index);
    const std::string long_text(400, 'q');
    // Each 400-character text takes 401 bytes with its NUL. Two fit (4 + 802 = 806), the third
    // does not, and the int after it is left out as well.
    run(("qen(network)(connections)(0)(message) = {(type, 5), (0, \"" + long_text + "\"), (1, \"" + long_text +
         "\"), (2, \"" + long_text + "\"), (3, 1)};")
            .c_str());
    const Bytes sent = peer->receive(806);
    ASSERT_EQ(sent.size(), 806u);
    // The length field is read from bytes 2 and 3, low byte first.
    EXPECT_EQ(sent[2] | sent[3] << 8, 806);
    EXPECT_TRUE(logged("@war Message of type 5 to 127.0.0.1 did not fit: items from 2 on were left out.\n"));
    // Nothing arrives after the 806 bytes, so the items that were left out are not sent later.
    EXPECT_TRUE(peer->pending().empty());
}

} // namespace
