// One connection to a peer, TCP or UDP, with its database object under
// QEN.network.connections: setting the object's message attribute sends a message. Sockets never
// wait: bytes of a message that has not fully arrived stay in the connection until the next
// frame, and bytes the peer is not yet ready to take wait in the outbox.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objectdb/object.h"
#include "src/core/ratelimiter.h"
#include "src/net/message.h"

namespace qen {

class Connection : public tulve::Triggerable {
public:
    static constexpr int INBOX_SIZE = 20;
    static constexpr int NAME_SIZE = 20;
    // A peer that leaves this much unread is treated as gone rather than buffered for ever.
    static constexpr size_t OUTBOX_LIMIT = 65536;
    // Faults of one peer logged a second; the rest are counted.
    static constexpr int FAULT_BURST = 8;

    // Opens a connection to name (host name or dotted address) on port.
    Connection(const tulve::OID& object, const char* name, unsigned short port, bool tcp);
    // Takes over a socket a listener accepted.
    Connection(const tulve::OID& object, int socket, const char* name, unsigned short port, bool tcp);
    ~Connection() override;

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;

    // Seals the message and sends it (or queues it while the socket is busy); false when the
    // connection is closed or failed.
    bool send(Message& message);
    // Reads what has arrived; complete messages go into the inbox.
    void receiveMsg();
    // The oldest message of the inbox, null when it is empty.
    std::unique_ptr<Message> receive();
    void disconnect();
    // Polling found the socket writable: completes a pending connect and sends what waits.
    void writable();
    // Logs a fault of this peer (junk it sent); a peer that keeps sending junk gets a few lines
    // a second and the count of the faults in between.
    void fault(const char* prefix, std::string_view text);
    // Closed, with messages that arrived before the end still to be handled.
    bool hasMail() const { return !m_inbox.empty(); }

    bool connected() const { return m_state == State::CONNECTED; }
    // Connected, or a connect still under way.
    bool open() const { return m_state != State::CLOSED; }
    bool connecting() const { return m_state == State::CONNECTING; }
    bool inboxFull() const { return m_inbox.size() >= INBOX_SIZE; }
    bool wantsWrite() const { return connecting() || !m_outbox.empty(); }
    int socket() const { return m_socket; }
    const char* name() const { return m_name; }
    // The peer's dotted address.
    std::string address() const;
    unsigned short port() const { return m_port; }
    bool stream() const { return m_stream; }
    const tulve::OID& object() const { return m_object; }
    float latency() const { return m_latency; }
    void latency(float seconds) { m_latency = seconds; }
    float lastPing() const { return m_lastping; }
    void lastPing(float seconds) { m_lastping = seconds; }

private:
    enum class State { CLOSED, CONNECTING, CONNECTED };

    void setName(const char* name);
    void open(const char* name);
    void follow();
    void terminated();
    void newMessage(const tulve::OID& value);
    bool flush();
    void receiveStream();
    void receiveDatagram();
    void deliver(const unsigned char* bytes, int size);

    tulve::OID m_object;
    int m_socket = -1;
    char m_name[NAME_SIZE] = {};
    unsigned short m_port = 0;
    std::deque<std::unique_ptr<Message>> m_inbox;
    State m_state = State::CLOSED;
    float m_latency = 0;
    float m_lastping = 0;
    bool m_stream = true;
    uint32_t m_peer = 0; // network byte order
    unsigned char m_incoming[Message::BUFFER_SIZE] = {};
    int m_have = 0; // bytes of the message under way
    std::vector<unsigned char> m_outbox;
    RateLimiter m_faults{cout, std::chrono::seconds(1), FAULT_BURST};
};

} // namespace qen
