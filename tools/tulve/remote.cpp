/*
 * Speaks to a running engine over one socket. connect resolves the host and connects within
 * CONNECT_MS. run splits the script into parts, sends each as a message under a fresh request
 * number, and answer reads messages until the last reply for that number. Bytes arrive through
 * fill into m_incoming, and receive cuts whole messages from its front by the length in their
 * header. A failed send or receive goes through lost, which closes the socket and sets it to -1,
 * so ended() is true from then on.
 */
#include "remote.h"

#include <chrono>
#include <cstring>
#include <iostream>

#include "interrupt.h"
#include "objectdb/diagnostics.h"
#include "objectdb/parser.h"
#include "src/net/remote.h"
#include "src/platform/posix_socket.h"

namespace tulve::shell {

namespace platform = qen::platform;
namespace remote = qen::remote;

namespace {

// Waits up to timeoutMs for the socket to be readable, or writable; whether it became so
// (a failed socket counts: the next call on it says how).
bool ready(int socket, bool write, int timeoutMs) {
    std::vector<platform::PollEntry> entries(1);
    entries[0].socket = socket;
    entries[0].read = !write;
    entries[0].write = write;
    // pollSockets returns a count of ready entries; with one entry, above zero means this socket.
    return platform::pollSockets(entries, timeoutMs) > 0;
}

// A wait checks for Ctrl-C this often.
const int WAIT_STEP_MS = 100;

} // namespace

Remote::Remote(std::string host, int port) : m_host(std::move(host)), m_port(port) {}

Remote::~Remote() { platform::closeSocket(m_socket); }

std::string Remote::target() const { return m_host + ":" + std::to_string(m_port); }

bool Remote::connect() {
    uint32_t address = 0;
    if (!platform::resolve(m_host.c_str(), address)) {
        std::cerr << "tulve: cannot connect to " << target() << ": no such host" << std::endl;
        return false;
    }
    m_socket = platform::openSocket(true);
    if (m_socket < 0) {
        std::cerr << "tulve: cannot open a socket" << std::endl;
        return false;
    }
    platform::ConnectResult result = platform::connectTo(m_socket, address, m_port);
    // A pending connect is waited for as a writable socket. Writable within CONNECT_MS with no
    // error on the socket counts as connected; a timeout or an error counts as failed.
    if (result == platform::ConnectResult::PENDING) {
        const bool done = ready(m_socket, true, CONNECT_MS);
        result = done && platform::connectSucceeded(m_socket) ? platform::ConnectResult::CONNECTED
                                                              : platform::ConnectResult::FAILED;
    }
    if (result == platform::ConnectResult::CONNECTED) return true;
    std::cerr << "tulve: cannot connect to " << target() << ": no engine is listening there" << std::endl;
    // Reset to -1 so ended() is true after a failed connect.
    platform::closeSocket(m_socket);
    m_socket = -1;
    return false;
}

void Remote::lost(const std::string& why) {
    // Standard output is flushed first, so the message comes after what was already printed.
    std::cout << std::flush;
    std::cerr << "tulve: " << why << std::endl;
    platform::closeSocket(m_socket);
    m_socket = -1;
}

bool Remote::run(const std::string& text, const std::string& name, int firstLine) {
    if (ended()) return false;
    // Numbers start at 1 and grow with each run, so answer can tell replies to a request given up
    // earlier from this one's and skip them.
    const int request = ++m_request;
    const std::vector<std::string_view> parts = remote::parts(text);
    for (size_t i = 0; i < parts.size(); ++i) {
        // Every part carries the same request number, name and first line; only the final one is
        // marked last. A text in three parts sends last as false, false, true.
        qen::Message message = remote::runMessage({request, i + 1 == parts.size(), firstLine, name, std::string(parts[i])});
        if (!sendAll(message)) return false;
    }
    return answer(request);
}

bool Remote::runFile(const std::string& path) {
    std::string text, why;
    if (readScript(path.c_str(), text, why) != 0) {
        Diagnostics::report({Diagnostic::ERROR, path, 0, "Cannot read " + path + ": " + why});
        return false;
    }
    return run(text, path);
}

bool Remote::sendAll(qen::Message& message) {
    // Sealed before its bytes and length are taken.
    message.seal();
    const unsigned char* at = message.data();
    for (int left = message.length(); left > 0;) {
        const long sent = platform::sendSome(m_socket, at, static_cast<size_t>(left));
        // A full send buffer: wait up to WAIT_STEP_MS for room and try again. Ctrl-C is not
        // checked here, so the loop goes on until the data is sent or the send fails.
        if (sent == platform::WOULD_BLOCK) {
            ready(m_socket, true, WAIT_STEP_MS);
            continue;
        }
        // Zero, or a negative count other than WOULD_BLOCK, is taken as a lost connection.
        if (sent <= 0) {
            lost("lost the connection to " + target());
            return false;
        }
        // A partial send moves on. Of 300 bytes, 120 sent leaves 180 to send from at + 120.
        at += sent;
        left -= static_cast<int>(sent);
    }
    return true;
}

// Parts of other requests (one given up with Ctrl-C) and the engine's pings are passed over.
bool Remote::answer(int request) {
    qen::Message message;
    while (receive(message)) {
        // Pings and other message types are skipped without being shown.
        if (message.type() != remote::REPLY) continue;
        const remote::Reply reply = remote::readReply(message);
        if (reply.request != request) continue;
        // A refusal that is not the last part ends the session through lost, showing only the
        // first line of the engine's text. A refusal marked last only makes this run fail and
        // keeps the connection.
        if (reply.kind == remote::REFUSED) {
            if (!reply.last) lost(target() + " refused: " + reply.part.substr(0, reply.part.find('\n')));
            return false;
        }
        // The last part's text is not shown; its kind alone says whether the script ran fine.
        if (reply.last) return reply.kind == remote::OUTPUT;
        std::ostream& out = reply.kind == remote::OUTPUT ? std::cout : std::cerr;
        // Standard output is flushed before writing to standard error, so the two streams appear
        // in the order the parts arrived.
        if (reply.kind != remote::OUTPUT) std::cout << std::flush;
        out << reply.part << std::flush;
    }
    return false;
}

bool Remote::receive(qen::Message& message) {
    for (;;) {
        if (m_incoming.size() >= qen::Message::HEADER_SIZE) {
            // The length is the header word at byte offset 2. It is raised to at least
            // HEADER_SIZE, so a word of 0 still consumes a whole header and the buffer moves on.
            const int length = std::max(qen::Message::word(m_incoming.data() + 2), qen::Message::HEADER_SIZE);
            // A length above MAX_LENGTH means the stream is out of step, so the connection is
            // dropped.
            if (length > qen::Message::MAX_LENGTH) {
                lost(target() + " sent something that is not a message");
                return false;
            }
            // Only a whole message is taken. Its bytes are removed from the front, and any bytes
            // after it stay for the next call.
            if (static_cast<int>(m_incoming.size()) >= length) {
                message.assign(m_incoming.data(), length);
                m_incoming.erase(m_incoming.begin(), m_incoming.begin() + length);
                return true;
            }
        }
        // Not enough bytes yet, so read more. fill returns false on Ctrl-C or a lost connection,
        // and that ends the wait.
        if (!fill()) return false;
    }
}

// One read, waiting for it as long as needed; Ctrl-C gives the wait up.
bool Remote::fill() {
    // Polls in WAIT_STEP_MS steps, so a Ctrl-C is noticed within one step. Without one, the wait
    // has no limit.
    while (!ready(m_socket, false, WAIT_STEP_MS)) {
        if (!interruptRequested()) continue;
        // The interrupt is cleared so the next prompt does not see it. The connection stays open,
        // and a late answer to this request is later skipped by its request number.
        clearInterrupt();
        std::cout << std::flush;
        std::cerr << "tulve: stopped waiting; the engine may still run the statement" << std::endl;
        return false;
    }
    unsigned char chunk[4096];
    const long got = platform::receiveSome(m_socket, chunk, sizeof chunk);
    // Readable but nothing to read: true lets receive loop and wait again.
    if (got == platform::WOULD_BLOCK) return true;
    // Zero or a negative count other than WOULD_BLOCK ends the session.
    if (got <= 0) {
        lost("lost the connection to " + target());
        return false;
    }
    m_incoming.insert(m_incoming.end(), chunk, chunk + got);
    return true;
}

} // namespace tulve::shell
