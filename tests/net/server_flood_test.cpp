// The engine host as a server under a flood: one peer sends text with no message framing (and
// comes back each time it is let go), another sends messages as fast as it can. A third, well
// behaved, still gets its pings answered in time, and SIGTERM still ends the server promptly.
// The bounds are generous, for a busy machine: a server the floods hold up misses them by far.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net_fixture.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;
namespace platform = qen::platform;

// Waits up to the deadline for the socket to be ready to read or write; whether it became so.
bool ready(int socket, bool write, Clock::time_point deadline) {
    std::vector<platform::PollEntry> entries(1);
    entries[0].socket = socket;
    entries[0].read = !write;
    entries[0].write = write;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 && platform::pollSockets(entries, static_cast<int>(left)) > 0;
}

// A connection to the port, made within the deadline; -1 when none could be made.
int connectBy(int port, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        const int socket = platform::openSocket(true);
        const auto result = platform::connectTo(socket, loopback(), port);
        if (result == platform::ConnectResult::CONNECTED ||
            (result == platform::ConnectResult::PENDING && ready(socket, true, deadline) &&
             platform::connectSucceeded(socket))) {
            return socket;
        }
        platform::closeSocket(socket);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// Sends bytes over and over until told to stop, connecting again whenever the server lets go.
void flood(int port, const Bytes& bytes, const std::atomic<bool>& stop) {
    int socket = -1;
    while (!stop) {
        if (socket < 0) socket = connectBy(port, Clock::now() + std::chrono::seconds(1));
        if (socket < 0) continue;
        const long sent = platform::sendSome(socket, bytes.data(), bytes.size());
        if (sent == platform::WOULD_BLOCK) {
            ready(socket, true, Clock::now() + std::chrono::milliseconds(10));
        } else if (sent < 0) {
            platform::closeSocket(socket);
            socket = -1;
        }
    }
    platform::closeSocket(socket);
}

// The seconds the server took to answer a ping; a negative number when it did not within the
// limit. The server's own pings are passed over.
double pingTime(int socket, std::chrono::seconds limit) {
    const Bytes ping = wire(6, floatBytes(1.5f));
    const Clock::time_point start = Clock::now(), deadline = start + limit;
    if (platform::sendSome(socket, ping.data(), ping.size()) != static_cast<long>(ping.size())) return -1;
    Bytes got;
    while (ready(socket, false, deadline)) {
        uint8_t chunk[64];
        const long n = platform::receiveSome(socket, chunk, sizeof chunk);
        if (n == 0 || n == platform::FAILED) return -1;
        if (n > 0) got.insert(got.end(), chunk, chunk + n);
        while (got.size() >= 8) { // the engine sends only pings and pongs here, 8 bytes each
            const bool pong = got[0] == 7;
            got.erase(got.begin(), got.begin() + 8);
            if (pong) return std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    return -1;
}

int freePort() {
    RawPeer probe(platform::openSocket(true));
    platform::bindAny(probe.socket(), 0);
    return platform::localPort(probe.socket());
}

TEST(ServerUnderFlood, AnswersAWellBehavedPeerInTimeAndStopsWhenTold) {
    const testsupport::ScratchFolder folder("server_flood"); // the host writes its log.txt there
    const int port = freePort();
    const std::string setup = "qen(network) = {(port, " + std::to_string(port) + "), (listening, true)};";
    const testsupport::Started host = testsupport::startProgram(QEN_HOST_PATH, {"--server", "-e", setup});
    const int socket = connectBy(port, Clock::now() + std::chrono::seconds(20));
    ASSERT_GE(socket, 0) << "the server never listened";
    ASSERT_GT(pingTime(socket, std::chrono::seconds(10)), 0);

    std::atomic<bool> stop{false};
    Bytes text, messages;
    for (int i = 0; i < 4096; ++i) {
        const std::string line = "hello world\n";
        text.insert(text.end(), line.begin(), line.end());
        const Bytes one = wire(5, nettest::text("flood"));
        messages.insert(messages.end(), one.begin(), one.end());
    }
    std::thread junk(flood, port, std::cref(text), std::cref(stop));
    std::thread busy(flood, port, std::cref(messages), std::cref(stop));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the floods are under way

    double slowest = 0;
    for (int i = 0; i < 50; ++i) {
        const double seconds = pingTime(socket, std::chrono::seconds(10));
        ASSERT_GT(seconds, 0) << "ping " << i << " went unanswered";
        slowest = std::max(slowest, seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LT(slowest, 1.0) << "a frame was held up by a flooding peer";

    const auto told = Clock::now();
    kill(host.pid, SIGTERM);
    close(host.in);
    const testsupport::Outcome outcome = testsupport::finishProgram(host, {}, std::chrono::seconds(30));
    const double stopping = std::chrono::duration<double>(Clock::now() - told).count();
    stop = true;
    junk.join();
    busy.join();
    platform::closeSocket(socket);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_LT(stopping, 3 * testsupport::PROMPT_EXIT_SECONDS);
}

} // namespace
