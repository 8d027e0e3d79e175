#include "connection.h"

#include <algorithm>
#include <cstring>

#include "objectdb/definition.h"
#include "objectdb/tstring.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/platform/posix_socket.h"

using tulve::OID;

namespace qen {

namespace {

// Key of the handler's object that follows <connection object>.message.
const int MESSAGE = 0;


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
    std::strncpy(m_name, name, NAME_SIZE - 1);
    cout << "New connection: " << m_name << "\n";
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

void Connection::follow() { m_oid.Define(OID(MESSAGE), new tulve::Definition(m_object(ix::message))); }

std::string Connection::address() const { return platform::dotted(m_peer); }

void Connection::OnTrigger(const OID&, const OID& key, const OID&, const OID& newValue) {
    if (key == OID(MESSAGE) && newValue != tulve::Null) newMessage(newValue);
}

void Connection::newMessage(const OID& value) {
    Message message(value.Get(ix::type).toInt());
    int index = 0;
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
    if (!open()) return false;
    message.seal();
    if (!m_stream) {
        const long sent = connecting() ? platform::WOULD_BLOCK
                                       : platform::sendSome(m_socket, message.data(), message.length());
        if (sent == platform::FAILED) {
            terminated();
            return false;
        }
        if (sent == platform::WOULD_BLOCK) cout << WARN << "Message to " << m_name << " dropped.\n";
        return true;
    }
    m_outbox.insert(m_outbox.end(), message.data(), message.data() + message.length());
    if (m_outbox.size() > OUTBOX_LIMIT) {
        terminated();
        return false;
    }
    return flush();
}

bool Connection::flush() {
    while (connected() && !m_outbox.empty()) {
        const long sent = platform::sendSome(m_socket, m_outbox.data(), m_outbox.size());
        if (sent == platform::WOULD_BLOCK) break;
        if (sent <= 0) {
            terminated();
            return false;
        }
        m_outbox.erase(m_outbox.begin(), m_outbox.begin() + sent);
    }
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

void Connection::receiveMsg() {
    if (!connected()) return;
    if (m_stream) {
        receiveStream();
    } else {
        receiveDatagram();
    }
}

// Reads no further than the end of the message under way, so bytes of later messages stay with
// the system while the inbox is full.
void Connection::receiveStream() {
    while (connected() && !inboxFull()) {
        const int wanted = m_have < Message::HEADER_SIZE
                               ? Message::HEADER_SIZE
                               : std::max(Message::word(m_incoming + 2), Message::HEADER_SIZE);
        const long got = platform::receiveSome(m_socket, m_incoming + m_have, static_cast<size_t>(wanted - m_have));
        if (got == platform::WOULD_BLOCK) return;
        if (got <= 0) {
            terminated();
            return;
        }
        m_have += static_cast<int>(got);
        if (m_have == Message::HEADER_SIZE && Message::word(m_incoming + 2) > Message::MAX_LENGTH) {
            fault(ERR, "Message exceeded size limit.");
            m_have = 0;
            continue;
        }
        const int length = std::max(Message::word(m_incoming + 2), Message::HEADER_SIZE);
        if (m_have == length) {
            deliver(m_incoming, m_have);
            m_have = 0;
        }
    }
}

// A datagram is one whole message; one whose length field disagrees with its size is dropped.
void Connection::receiveDatagram() {
    unsigned char datagram[Message::BUFFER_SIZE];
    while (connected() && !inboxFull()) {
        const long got = platform::receiveSome(m_socket, datagram, sizeof datagram);
        if (got == platform::WOULD_BLOCK) return;
        if (got < 0) {
            terminated();
            return;
        }
        const int size = static_cast<int>(got);
        if (size > Message::MAX_LENGTH || (size >= Message::HEADER_SIZE && Message::word(datagram + 2) > Message::MAX_LENGTH)) {
            fault(ERR, "Message exceeded size limit.");
        } else if (size < Message::HEADER_SIZE ||
                   std::max(Message::word(datagram + 2), Message::HEADER_SIZE) != size) {
            fault(ERR, "Malformed message from " + std::string(m_name) + ": " + std::to_string(size) + " bytes received.");
        } else {
            deliver(datagram, size);
        }
    }
}

void Connection::deliver(const unsigned char* bytes, int size) {
    auto message = std::make_unique<Message>();
    message->assign(bytes, size);
    m_inbox.push_back(std::move(message));
}

std::unique_ptr<Message> Connection::receive() {
    if (m_inbox.empty()) return nullptr;
    std::unique_ptr<Message> next = std::move(m_inbox.front());
    m_inbox.pop_front();
    return next;
}

void Connection::fault(const char* prefix, std::string_view text) { m_faults.write(prefix, text); }

// Closing --------------------------------------------------------------------

void Connection::terminated() {
    m_faults.flush();
    cout << WARN << "Connection to " << m_name << " terminated.\n";
    disconnect();
}

// Scripts see the connection's end in its object's terminated, for one frame before it goes.
void Connection::disconnect() {
    m_object.Set(ix::terminated, tulve::True);
    platform::closeSocket(m_socket);
    m_socket = -1;
    m_state = State::CLOSED;
    m_have = 0;
    m_outbox.clear();
}

} // namespace qen
