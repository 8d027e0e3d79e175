/*
 * Moves messages between a peer and the database: setting the connection object's message
 * attribute builds a Message and sends it, and next hands out the peer's messages one at a time.
 * Stream bytes are read into m_incoming by fill, cut into messages by take, and written from
 * m_outbox by flush as the socket allows; datagrams are read whole by nextDatagram. Budgets that
 * newSlice refills bound reads and faults per slice, and fault counts junk toward letting the peer
 * go. A connection closes through ended (state ENDING while answers still go out), terminated
 * (with a log line) or disconnect, which sets the object's terminated attribute.
 */
#include "connection.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "objectdb/definition.h"
#include "objectdb/parser.h"
#include "objectdb/tstring.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/platform/posix_socket.h"

using tulve::OID;

namespace qen {

namespace {

// Key of the handler's object that follows <connection object>.message.
const int MESSAGE = 0;


// Floats and doubles alike go as float, True and False as bool, and anything that is neither a
// number nor a truth value goes as its text.
void appendItem(Message& message, const OID& item) {
    if (item.isInt()) {
        message << item.toInt();
    } else if (item.isFloat() || item.isDouble()) {
        message << item.toFloat();
    } else if (item == tulve::True || item == tulve::False) {
        message << (item == tulve::True);
    } else {
        message << static_cast<const char*>(tulve::tstring(item));
    }
}

} // namespace

// Shared by every connection, so each kind of line is capped at LOG_BURST a second across all
// peers together.
RateLimiter Connection::s_faults{cout, std::chrono::seconds(1), LOG_BURST};
RateLimiter Connection::s_arrivals{cout, std::chrono::seconds(1), LOG_BURST};
RateLimiter Connection::s_departures{cout, std::chrono::seconds(1), LOG_BURST};
RateLimiter Connection::s_dismissals{cout, std::chrono::seconds(1), LOG_BURST};
RateLimiter Connection::s_drops{cout, std::chrono::seconds(1), LOG_BURST};

void Connection::resetLogs() {
    for (RateLimiter* limiter : {&s_faults, &s_arrivals, &s_departures, &s_dismissals, &s_drops}) limiter->reset();
}

Connection::Connection(const OID& object, const char* name, unsigned short port, bool tcp)
    : m_object(object), m_port(port), m_stream(tcp) {
    setName(name);
    open(name);
}

Connection::Connection(const OID& object, int socket, const char* name, unsigned short port, bool tcp)
    : m_object(object), m_socket(socket), m_port(port), m_stream(tcp) {
    setName(name);
    platform::resolve(name, m_peer);
    m_state = State::CONNECTED;
    follow();
}

Connection::~Connection() { disconnect(); }

void Connection::setName(const char* name) {
    // m_name starts zeroed and at most NAME_SIZE - 1 bytes are copied, so it stays terminated; a
    // longer name is cut to 19 characters.
    std::strncpy(m_name, name, NAME_SIZE - 1);
    s_arrivals.write("", std::string("New connection: ") + m_name);
}

void Connection::open(const char* name) {
    m_socket = platform::openSocket(m_stream);
    if (m_socket < 0) {
        cout << ERR << "Could not create socket.\n";
        return;
    }
    if (!platform::resolve(name, m_peer)) {
        cout << ERR << "Could not resolve " << name << "\n";
        disconnect();
        return;
    }
    // A UDP socket is connected too, so that only its peer's datagrams reach it.
    switch (platform::connectTo(m_socket, m_peer, m_port)) {
    case platform::ConnectResult::CONNECTED:
        m_state = State::CONNECTED;
        follow();
        break;
    case platform::ConnectResult::PENDING: // messages set meanwhile wait in the outbox
        m_state = State::CONNECTING;
        follow();
        break;
    case platform::ConnectResult::FAILED:
        cout << ERR << "Failed to connect to " << m_name << "\n";
        disconnect();
        break;
    }
}

// Binds the handler's key MESSAGE to the object's message attribute, so setting that attribute
// reaches OnTrigger under MESSAGE; it is done only once the socket is connected or connecting.
void Connection::follow() { m_oid.Define(OID(MESSAGE), new tulve::Definition(m_object(ix::message))); }

tulve::Parser& Connection::parser() {
    if (!m_parser) m_parser = std::make_unique<tulve::Parser>();
    return *m_parser;
}

std::string Connection::address() const { return platform::dotted(m_peer); }

void Connection::OnTrigger(const OID&, const OID& key, const OID&, const OID& newValue) {
    // Setting message to Null sends nothing.
    if (key == OID(MESSAGE) && newValue != tulve::Null) newMessage(newValue);
}

void Connection::newMessage(const OID& value) {
    Message message(value.Get(ix::type).toInt());
    int index = 0;
    // Items are read from key 0 upward until the first Null, so a gap ends the list.
    for (OID item = value.Get(OID(index)); item != tulve::Null; item = value.Get(OID(++index))) {
        appendItem(message, item);
        if (message.overflowed()) {
            cout << WARN << "Message of type " << message.type() << " to " << m_name << " did not fit: items from "
                 << index << " on were left out.\n";
            break;
        }
    }
    send(message);
}

// Sending --------------------------------------------------------------------

bool Connection::send(Message& message) {
    if (m_state != State::CONNECTED && m_state != State::CONNECTING) return false;
    message.seal();
    // A datagram is sent at once or lost: nothing is queued, and one set while connecting is
    // dropped with a line, although send still returns true.
    if (!m_stream) {
        const long sent = connecting() ? platform::WOULD_BLOCK
                                       : platform::sendSome(m_socket, message.data(), message.length());
        if (sent == platform::FAILED) {
            terminated();
            return false;
        }
        if (sent == platform::WOULD_BLOCK) s_drops.write(WARN, std::string("Message to ") + m_name + " dropped.");
        return true;
    }
    // The message joins the outbox before the limit is checked, so one that takes it past
    // OUTBOX_LIMIT ends the connection.
    m_outbox.insert(m_outbox.end(), message.data(), message.data() + message.length());
    if (m_outbox.size() > OUTBOX_LIMIT) {
        terminated();
        return false;
    }
    return flush();
}

// An ending connection closes once the last of its answers is out.
bool Connection::flush() {
    // While connecting, nothing is written; the queued bytes wait for writable.
    while ((connected() || m_state == State::ENDING) && !m_outbox.empty()) {
        const long sent = platform::sendSome(m_socket, m_outbox.data(), m_outbox.size());
        if (sent == platform::WOULD_BLOCK) break;
        if (sent <= 0) {
            terminated();
            return false;
        }
        // A partial send leaves the unsent tail at the front for the next call.
        m_outbox.erase(m_outbox.begin(), m_outbox.begin() + sent);
    }
    if (m_state == State::ENDING && m_outbox.empty()) disconnect();
    // False when sending failed, or when an ending connection has just closed.
    return open();
}

void Connection::writable() {
    if (connecting()) {
        if (!platform::connectSucceeded(m_socket)) {
            cout << ERR << "Failed to connect to " << m_name << "\n";
            disconnect();
            return;
        }
        m_state = State::CONNECTED;
    }
    flush();
}

// Receiving ------------------------------------------------------------------

void Connection::newSlice() {
    m_readLeft = READ_BUDGET;
    m_faultsLeft = FAULT_BUDGET;
}

bool Connection::next(Message& message) {
    if (!m_stream) return nextDatagram(message);
    // Whole messages already buffered are taken before more is read, so one read can yield many
    // messages.
    while (connected() && m_faultsLeft > 0) {
        if (take(message)) return true;
        if (!fill()) break;
    }
    // Reached only once no whole message is left; ended discards any partial message still
    // buffered.
    if (connected() && m_ended && m_faultsLeft > 0) ended();
    return false;
}

bool Connection::pending() const {
    if (!connected() || m_faultsLeft <= 0) return false;
    const int unread = m_end - m_begin;
    // Once the end of stream has been read there is always work: messages, or the end itself. With
    // less than a header and no end, there is none until more bytes come.
    if (m_ended || unread < Message::HEADER_SIZE) return m_ended;
    const int announced = Message::word(m_incoming + m_begin + 2);
    // An oversized header counts as work, since take drops it without reading more.
    return announced > Message::MAX_LENGTH || unread >= std::max(announced, Message::HEADER_SIZE);
}

// One read of as much as the buffer and the budget allow; false when nothing came.
bool Connection::fill() {
    if (m_ended || m_readLeft <= 0) return false;
    if (m_begin > 0) { // the start of the message under way moves to the front
        std::memmove(m_incoming, m_incoming + m_begin, static_cast<size_t>(m_end - m_begin));
        m_end -= m_begin;
        m_begin = 0;
    }
    // The read is capped both by the buffer's free room and by what the slice's budget has left.
    const long got = platform::receiveSome(m_socket, m_incoming + m_end,
                                           static_cast<size_t>(std::min(READ_SIZE - m_end, m_readLeft)));
    if (got == platform::WOULD_BLOCK) return false;
    if (got < 0) {
        terminated();
        return false;
    }
    // A read of zero bytes is taken as the peer's end of stream, and fill reads nothing more after
    // it.
    if (got == 0) {
        m_ended = true;
        return false;
    }
    m_end += static_cast<int>(got);
    m_readLeft -= static_cast<int>(got);
    return true;
}

// The next whole message of the stream. A header announcing more than a message can hold is
// dropped, and the bytes after it are read as the next header.
bool Connection::take(Message& message) {
    while (m_end - m_begin >= Message::HEADER_SIZE) {
        const unsigned char* at = m_incoming + m_begin;
        const int announced = Message::word(at + 2);
        // Only the header's bytes are skipped, so the bytes after it are tried as a header; each
        // such drop costs a fault.
        if (announced > Message::MAX_LENGTH) {
            m_begin += Message::HEADER_SIZE;
            fault(ERR, "Message exceeded size limit.");
            if (!connected() || m_faultsLeft <= 0) return false;
            continue;
        }
        // announced counts the whole message; a value below HEADER_SIZE is read as a message that
        // is only a header.
        const int length = std::max(announced, Message::HEADER_SIZE);
        if (m_end - m_begin < length) return false;
        message.assign(at, length);
        m_begin += length;
        return true;
    }
    return false;
}

// A datagram is one whole message; one whose length field disagrees with its size is dropped.
// One longer than any message reads as a byte too long.
bool Connection::nextDatagram(Message& message) {
    while (connected() && m_faultsLeft > 0 && m_readLeft > 0) {
        const long got = platform::receiveSome(m_socket, m_incoming, Message::BUFFER_SIZE);
        if (got == platform::WOULD_BLOCK) return false;
        if (got < 0) {
            terminated();
            return false;
        }
        const int size = static_cast<int>(got);
        // An empty datagram still costs one byte, so a run of them cannot loop without end within
        // a slice.
        m_readLeft -= std::max(size, 1);
        const int announced = size >= Message::HEADER_SIZE ? Message::word(m_incoming + 2) : 0;
        if (size > Message::MAX_LENGTH || announced > Message::MAX_LENGTH) {
            fault(ERR, "Message exceeded size limit.");
        } else if (size < Message::HEADER_SIZE || std::max(announced, Message::HEADER_SIZE) != size) {
            fault(ERR, "Malformed message from " + std::string(m_name) + ": " + std::to_string(size) +
                           " bytes received.");
        } else {
            return message.assign(m_incoming, size);
        }
    }
    return false;
}

void Connection::fault(const char* prefix, std::string_view text) {
    --m_faultsLeft;
    s_faults.write(prefix, text);
    // The junk count runs across slices: with m_junk at 99, this fault makes it 100 and the peer
    // is let go.
    if (++m_junk < JUNK_LIMIT || !open()) return;
    s_dismissals.write(WARN, "Connection to " + std::string(m_name) + " closed: " + std::to_string(m_junk) +
                                 " faults in a row.");
    disconnect();
}

// Closing --------------------------------------------------------------------

void Connection::terminated() {
    logEnd();
    disconnect();
}

// The peer ended its stream and everything it sent before has been handled: the answers still
// waiting go out before the socket closes.
void Connection::ended() {
    logEnd();
    // Scripts see terminated as soon as the end is read, while answers may still be going out.
    m_object.Set(ix::terminated, tulve::True);
    m_begin = m_end = 0;
    m_state = State::ENDING;
    m_endedAt = std::chrono::steady_clock::now();
    // With nothing queued, flush closes the socket at once.
    flush();
}

void Connection::expire(std::chrono::steady_clock::time_point now) {
    if (m_state != State::ENDING || now - m_endedAt < ENDING_LIMIT) return;
    s_dismissals.write(WARN, "Connection to " + std::string(m_name) + " closed: its answers went unread for " +
                                 std::to_string(ENDING_LIMIT.count()) + " s.");
    disconnect();
}

void Connection::logEnd() {
    s_faults.flush();
    s_departures.write(WARN, std::string("Connection to ") + m_name + " terminated.");
}

// Scripts see the connection's end in its object's terminated, for one frame before it goes.
void Connection::disconnect() {
    // This also runs from the destructor, and on a connection that is already closed.
    m_object.Set(ix::terminated, tulve::True);
    platform::closeSocket(m_socket);
    m_socket = -1;
    m_state = State::CLOSED;
    m_begin = m_end = 0;
    m_ended = false;
    m_outbox.clear();
}

} // namespace qen
