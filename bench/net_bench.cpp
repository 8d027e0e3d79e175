// Messages into one engine, timed from outside with farm-bench: sent by the engine's own
// scripts (the engine connected to its own listener, each message set on its connection's
// object) or by a plain peer writing the same bytes to a socket. Both ends handle the same
// type-5 messages in the same update loop, so the two runs differ only in how messages are made.
//
//   net_bench script|plain small|large COUNT
//
// small is a three-letter text, large a 935-byte one. Prints the rate it saw on standard output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "objectdb/parser.h"
#include "objectdb/tulve.h"
#include "src/engine/game.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/net/message.h"
#include "src/net/network.h"
#include "src/platform/posix_socket.h"

namespace {

using qen::Network;

const int LARGE_TEXT = 935;

// Counts the engine's "TEST: " lines as they come and empties its message stream: called after
// every update, since the stream keeps only so much unread text.
long received() {
    static long total = 0;
    const std::string text = qen::cout.str();
    for (size_t at = text.find("TEST: "); at != std::string::npos; at = text.find("TEST: ", at + 6)) ++total;
    qen::cout.str("");
    return total;
}

// Runs updates until every message has arrived; false when they stop coming.
bool drain(long count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Network::update();
    }
    return true;
}

// Updates until the connections are in place; whether they came.
bool settle(const std::function<bool()>& ready) {
    for (int i = 0; i < 100000 && !ready(); ++i) Network::update();
    return ready();
}

bool viaScripts(const std::string& text, long count) {
    tulve::Parser parser;
    const std::string connect =
        "qen(network)(connect) = {(address, \"127.0.0.1\"), (port, " + std::to_string(Network::port()) + ")};";
    parser << connect.c_str();
    if (!settle([] { return Network::connection(0) && Network::connection(0)->connected() && Network::connection(1); })) {
        return false;
    }
    const std::string send = "qen(network)(connections)(0)(message) = {(type, 5), (0, \"" + text + "\")};";
    for (long i = 0; i < count; ++i) {
        parser << send.c_str();
        Network::update();
        received();
    }
    return drain(count);
}

bool viaPeer(const std::string& text, long count) {
    using namespace qen::platform;
    const int peer = openSocket(true);
    uint32_t loopback = 0;
    resolve("127.0.0.1", loopback);
    if (connectTo(peer, loopback, Network::port()) == ConnectResult::FAILED) return false;
    if (!settle([] { return Network::connection(0) != nullptr; })) return false;
    qen::Message message(Network::TEST);
    message << text.c_str();
    message.seal();
    for (long i = 0; i < count; ++i) {
        for (size_t sent = 0; sent < static_cast<size_t>(message.length());) {
            const long n = sendSome(peer, message.data() + sent, message.length() - sent);
            if (n > 0) sent += static_cast<size_t>(n);
            if (n == FAILED) return false;
            if (n == WOULD_BLOCK) Network::update();
        }
        Network::update();
        received();
    }
    const bool all = drain(count);
    closeSocket(peer);
    return all;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "script") != 0 && std::strcmp(argv[1], "plain") != 0) ||
        (std::strcmp(argv[2], "small") != 0 && std::strcmp(argv[2], "large") != 0)) {
        std::fprintf(stderr, "usage: net_bench script|plain small|large COUNT\n");
        return 2;
    }
    const long count = std::atol(argv[3]);
    const std::string text = std::strcmp(argv[2], "small") == 0 ? "abc" : std::string(LARGE_TEXT, 'q');
    tulve::Initialise();
    qen::createIndices();
    Network::initialise();
    tulve::Parser setup;
    setup << "qen(network)(port) = 0; qen(network)(listening) = true;";
    const auto start = std::chrono::steady_clock::now();
    const bool done = std::strcmp(argv[1], "script") == 0 ? viaScripts(text, count) : viaPeer(text, count);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    Network::finalise();
    tulve::Finalise();
    if (!done) {
        std::fprintf(stderr, "net_bench: the messages stopped coming\n");
        return 1;
    }
    std::printf("%s %s: %ld messages in %.3f s, %.0f a second\n", argv[1], argv[2], count, took.count(),
                count / took.count());
    return 0;
}
