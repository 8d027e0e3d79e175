// libFuzzer target: every input is what one peer sends to the engine's network on 127.0.0.1,
// read and handled as the engine's frames do. The first byte chooses the way:
// - even: the rest is one TCP byte stream to the listening engine, sent in pieces of
//   (first byte / 2 + 1) bytes with a network update after each, then the peer closes;
// - odd: the rest is UDP datagrams to a connection the engine opened, each a 2-byte
//   little-endian size and that many bytes (fewer at the end), then the engine disconnects.
// Either way the connection must be gone within a few frames of its end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "objectdb/tstring.h"
#include "objectdb/tulve.h"
#include "sandbox.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/net/network.h"
#include "src/platform/posix_socket.h"

namespace {

namespace platform = qen::platform;

char workDirectory[] = "/tmp/network_fuzz.XXXXXX";

void removeWorkDirectory() { rmdir(workDirectory); }

// Frames that may pass before a connection shows up or goes, and sends that may wait for room.
const int PATIENCE = 1000;
const int DATAGRAM_SIZE_BYTES = 2;

uint32_t s_loopback = 0;

// One frame of the network. Once a few frames have passed waiting for something, each first
// waits briefly for the sockets rather than spin.
void frame(int waited = 0) {
    if (waited > 2) qen::Network::wait(0.001);
    qen::Network::update();
}

// The place of the one live connection, -1 when there is none.
int liveConnection() {
    for (int i = 0; i < qen::Network::number(); ++i) {
        if (qen::Network::connection(i)) return i;
    }
    return -1;
}

// Frames until the connection at index has been removed; one that stays is a finding.
void awaitRemoval(int index) {
    for (int i = 0; i < PATIENCE && qen::Network::connection(index); ++i) frame(i);
    if (qen::Network::connection(index)) std::abort();
}

void sendAll(int socket, const uint8_t* data, size_t size) {
    for (int tries = 0; size > 0 && tries < PATIENCE; ++tries) {
        const long sent = platform::sendSome(socket, data, size);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
        } else if (sent != platform::WOULD_BLOCK) {
            return; // the engine gave up on the peer
        }
        frame(sent == platform::WOULD_BLOCK ? tries : 0);
    }
}

void streamInto(const uint8_t* data, size_t size, size_t piece) {
    const int peer = platform::openSocket(true);
    platform::connectTo(peer, s_loopback, qen::Network::port());
    int index = -1;
    for (int i = 0; i < PATIENCE && index < 0; ++i) {
        frame(i);
        index = liveConnection();
    }
    if (index < 0) std::abort();
    for (size_t at = 0; at < size; at += piece) sendAll(peer, data + at, std::min(piece, size - at));
    platform::closeSocket(peer);
    awaitRemoval(index);
}

void datagramsInto(const uint8_t* data, size_t size) {
    const int peer = platform::openSocket(false);
    platform::bindAny(peer, 0);
    const int index = qen::Network::connect("127.0.0.1", platform::localPort(peer), false);
    qen::Connection* connection = index < 0 ? nullptr : qen::Network::connection(index);
    if (!connection) std::abort();
    const int enginePort = platform::localPort(connection->socket());
    while (size >= DATAGRAM_SIZE_BYTES) {
        const size_t length = std::min<size_t>(data[0] | data[1] << 8, size - DATAGRAM_SIZE_BYTES);
        platform::sendTo(peer, data + DATAGRAM_SIZE_BYTES, length, s_loopback, enginePort);
        data += DATAGRAM_SIZE_BYTES + length;
        size -= DATAGRAM_SIZE_BYTES + length;
        frame();
    }
    frame();
    connection->disconnect();
    awaitRemoval(index);
    platform::closeSocket(peer);
}

void finish() {
    qen::Network::finalise();
    tulve::Finalise();
}

} // namespace

// The engine listens on a port of the system's choosing and trusts no peer with scripts (the
// script parser has a target of its own). Each connection is gone, with its object, before the
// next input, so one database serves the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::enterSandbox(workDirectory, removeWorkDirectory);
    platform::resolve("127.0.0.1", s_loopback);
    tulve::Initialise();
    qen::createIndices();
    qen::Network::initialise();
    tulve::QEN.Get(tulve::OID("network")).Set(tulve::OID("trusted"), tulve::tstring("nobody").oid());
    qen::Network::port(0);
    qen::Network::listening(true);
    if (!qen::Network::listening() || qen::Network::port() == 0) std::abort();
    std::atexit(finish);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        streamInto(data + 1, size - 1, data[0] / 2 + 1);
    } else {
        datagramsInto(data + 1, size - 1);
    }
    qen::cout.str("");
    return 0;
}
