// The network on a fresh database, with a raw peer made of plain sockets for the other end.
// Everything runs on 127.0.0.1 with ports the system chooses.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "src/engine/game.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/net/network.h"
#include "src/platform/posix_socket.h"
#include "support/database_fixture.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// A message on the wire: header with the true length, then the payload.
inline Bytes wire(int type, const Bytes& payload) {
    const int length = static_cast<int>(payload.size()) + 4;
    Bytes bytes{static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(length),
                static_cast<uint8_t>(length >> 8)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

inline Bytes text(const std::string& value) {
    Bytes bytes(value.begin(), value.end());
    bytes.push_back(0);
    return bytes;
}

inline Bytes floatBytes(float value) {
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline uint32_t loopback() {
    uint32_t address = 0;
    qen::platform::resolve("127.0.0.1", address);
    return address;
}

// Repeats step until done holds, for at most two seconds; whether it came to hold.
inline bool until(const std::function<bool()>& done, const std::function<void()>& step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One end of a connection that the test drives by hand.
class RawPeer {
public:
    explicit RawPeer(int socket = -1) : m_socket(socket) {}
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    ~RawPeer() { close(); }

    // A TCP connection to the port, finished while the engine polls.
    static std::unique_ptr<RawPeer> connectTcp(int port) {
        auto peer = std::make_unique<RawPeer>(qen::platform::openSocket(true));
        const auto result = qen::platform::connectTo(peer->m_socket, loopback(), port);
        EXPECT_NE(result, qen::platform::ConnectResult::FAILED);
        return peer;
    }

    int socket() const { return m_socket; }
    void close() {
        qen::platform::closeSocket(m_socket);
        m_socket = -1;
    }

    void send(const Bytes& bytes) {
        size_t sent = 0;
        ASSERT_TRUE(until([&] { return sent == bytes.size(); },
                          [&] {
                              const long n = qen::platform::sendSome(m_socket, bytes.data() + sent, bytes.size() - sent);
                              if (n > 0) sent += static_cast<size_t>(n);
                          }));
    }
    void sendTo(const Bytes& bytes, int port) {
        ASSERT_EQ(qen::platform::sendTo(m_socket, bytes.data(), bytes.size(), loopback(), port),
                  static_cast<long>(bytes.size()));
    }

    // Exactly count bytes, updating the network while waiting for them.
    Bytes receive(size_t count) {
        Bytes bytes;
        uint8_t chunk[2048];
        until([&] { return bytes.size() >= count; },
              [&] {
                  qen::Network::update();
                  const long n = qen::platform::receiveSome(m_socket, chunk, std::min(sizeof chunk, count - bytes.size()));
                  if (n > 0) bytes.insert(bytes.end(), chunk, chunk + n);
              });
        return bytes;
    }
    // Whatever has arrived by now, after a few updates.
    Bytes pending() {
        for (int i = 0; i < 5; ++i) qen::Network::update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Bytes bytes;
        uint8_t chunk[2048];
        for (long n; (n = qen::platform::receiveSome(m_socket, chunk, sizeof chunk)) > 0;) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        return bytes;
    }

private:
    int m_socket;
};

class NetworkTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        qen::createIndices(); // the engine's names, as the game makes them before its subsystems
        qen::cout.str("");
        qen::Game::s_time = 0;
        qen::Network::initialise();
    }
    void TearDown() override {
        qen::Network::finalise();
        qen::Game::s_time = 0;
        DatabaseTest::TearDown();
    }

    static std::string log() { return qen::cout.str(); }
    static bool logged(const std::string& line) { return log().find(line) != std::string::npos; }
    static void update() { qen::Network::update(); }
    // Updates until the log holds line; whether it came.
    static bool awaitLog(const std::string& line) {
        return until([&] { return logged(line); }, [] { qen::Network::update(); });
    }

    // Listens on a port the system chooses and returns it.
    int listen() {
        run("qen(network)(port) = 0; qen(network)(listening) = true;");
        return qen::Network::port();
    }

    // A raw peer connected to the listening engine, accepted into the place it returns.
    std::unique_ptr<RawPeer> acceptedPeer(int port, int& index) {
        const std::vector<qen::Connection*> before = live();
        auto peer = RawPeer::connectTcp(port);
        index = -1;
        until(
            [&] {
                for (int i = 0; i < qen::Network::number(); ++i) {
                    qen::Connection* connection = qen::Network::connection(i);
                    if (connection && std::find(before.begin(), before.end(), connection) == before.end()) index = i;
                }
                return index >= 0;
            },
            [] { qen::Network::update(); });
        EXPECT_GE(index, 0);
        return peer;
    }

    // A raw listener that the engine connects to, and the raw end of that connection.
    std::unique_ptr<RawPeer> connectedPeer(int& index, bool tcp = true) {
        using namespace qen::platform;
        m_listener = std::make_unique<RawPeer>(openSocket(tcp));
        EXPECT_TRUE(bindAny(m_listener->socket(), 0));
        const int port = localPort(m_listener->socket());
        if (!tcp) {
            index = qen::Network::connect("127.0.0.1", port, false);
            return std::move(m_listener);
        }
        EXPECT_TRUE(listenOn(m_listener->socket(), 4));
        index = qen::Network::connect("127.0.0.1", port, true);
        std::string address;
        int accepted = -1;
        until([&] { return accepted >= 0; },
              [&] {
                  update();
                  accepted = acceptPeer(m_listener->socket(), address);
              });
        until([&] { return qen::Network::connection(index) && qen::Network::connection(index)->connected(); },
              [] { qen::Network::update(); });
        return std::make_unique<RawPeer>(accepted);
    }

private:
    static std::vector<qen::Connection*> live() {
        std::vector<qen::Connection*> connections;
        for (int i = 0; i < qen::Network::number(); ++i) connections.push_back(qen::Network::connection(i));
        return connections;
    }

    std::unique_ptr<RawPeer> m_listener;
};

} // namespace nettest
