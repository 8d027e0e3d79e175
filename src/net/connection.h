// One connection to a peer, TCP or UDP, with its database object under
// QEN.network.connections: setting the object's message attribute sends a message. Sockets never
// wait: bytes of a message that has not fully arrived stay in the connection until more come,
// and bytes the peer is not yet ready to take wait in the outbox.
//
// What a peer may cost is bounded per slice of the network's time (an update, or one wake-up of
// the server's wait): so many bytes read and so many faults; the rest waits for the next slice.
// A peer that sends nothing but junk is let go.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objectdb/object.h"
#include "src/core/ratelimiter.h"
#include "src/net/message.h"

namespace tulve {
class Parser;
}

namespace qen {

class Connection : public tulve::Triggerable {
public:
    static constexpr int NAME_SIZE = 20;
    // A peer that leaves this much unread is treated as gone rather than buffered for ever.
    static constexpr size_t OUTBOX_LIMIT = 65536;
    // Bytes read in one call to the system: many messages at once.
    static constexpr int READ_SIZE = 16384;
    // What one connection may cost in one slice: one full read. Small slices keep a flooding
    // peer's turn short, so the others wait little; a server's wait runs slice after slice.
    static constexpr int READ_BUDGET = READ_SIZE;
    static constexpr int FAULT_BUDGET = 32;
    // Faults in a row, with no message understood in between, after which the peer is let go.
    static constexpr int JUNK_LIMIT = 100;
    // A peer that ended its stream has this long to read the answers still going out; then it
    // is let go, so that one that never reads cannot keep its place.
    static constexpr std::chrono::seconds ENDING_LIMIT{10};
    // Lines a second of each kind the connections write (faults, arrivals, departures...): the
    // rest are counted.
    static constexpr int LOG_BURST = 8;

    // Opens a connection to name (host name or dotted address) on port.
    Connection(const tulve::OID& object, const char* name, unsigned short port, bool tcp);
    // Takes over a socket a listener accepted.
    Connection(const tulve::OID& object, int socket, const char* name, unsigned short port, bool tcp);
    ~Connection() override;

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;

    // Seals the message and sends it (or queues it while the socket is busy); false when the
    // connection is closed, failed or ending.
    bool send(Message& message);
    // The next message the peer sent, reading as needed within the slice's budgets; false when
    // no whole message is there. At the end of the peer's stream, once its last message has
    // been taken, the connection ends: the answers already queued still go out.
    bool next(Message& message);
    // A new slice: the budgets are full again.
    void newSlice();
    void disconnect();
    // Polling found the socket writable: completes a pending connect and sends what waits.
    void writable();
    // Logs a fault of this peer (junk it sent); a peer with JUNK_LIMIT faults in a row is let go.
    void fault(const char* prefix, std::string_view text);
    // Lets the peer go, with one line, when its answers have gone unread for ENDING_LIMIT
    // since its end of stream.
    void expire(std::chrono::steady_clock::time_point now);
    // A message of the peer made sense: its run of faults is over.
    void understood() { m_junk = 0; }

    bool connected() const { return m_state == State::CONNECTED; }
    // Connected, a connect under way, or answers still going out after the peer's end.
    bool open() const { return m_state != State::CLOSED; }
    bool connecting() const { return m_state == State::CONNECTING; }
    // The socket may be read in this slice.
    bool wantsRead() const { return connected() && !m_ended && m_readLeft > 0 && m_faultsLeft > 0; }
    bool wantsWrite() const { return connecting() || !m_outbox.empty(); }
    // Work that needs no news from the socket: a whole message (or a bad header) read but not
    // taken, or the end of the stream still to act on.
    bool pending() const;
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

    // Script the peer sends in parts for an answer gathers here until its last part.
    std::string& script() { return m_script; }
    // The parser of the script it is answered for, kept for the connection's life as the
    // console keeps its own: %using and the macros it defines carry over.
    tulve::Parser& parser();

    // The limits on the lines every connection writes start afresh (a new network).
    static void resetLogs();

private:
    // ENDING: the peer ended its stream; the answers to what it sent are still going out.
    enum class State { CLOSED, CONNECTING, CONNECTED, ENDING };

    void setName(const char* name);
    void open(const char* name);
    void follow();
    void terminated();
    void ended();
    void newMessage(const tulve::OID& value);
    bool flush();
    bool fill();
    bool take(Message& message);
    bool nextDatagram(Message& message);
    void logEnd();

    tulve::OID m_object;
    int m_socket = -1;
    char m_name[NAME_SIZE] = {};
    unsigned short m_port = 0;
    State m_state = State::CLOSED;
    float m_latency = 0;
    float m_lastping = 0;
    bool m_stream = true;
    uint32_t m_peer = 0; // network byte order
    // Bytes of the stream read: [m_begin, m_end) are not taken yet. A datagram is read into it.
    unsigned char m_incoming[READ_SIZE] = {};
    int m_begin = 0, m_end = 0;
    bool m_ended = false; // the peer's end of stream was read
    std::chrono::steady_clock::time_point m_endedAt; // when the connection began ENDING
    int m_readLeft = READ_BUDGET, m_faultsLeft = FAULT_BUDGET;
    int m_junk = 0; // faults since the last message understood
    std::vector<unsigned char> m_outbox;
    std::string m_script;
    std::unique_ptr<tulve::Parser> m_parser;

    static RateLimiter s_faults, s_arrivals, s_departures, s_dismissals, s_drops;
};

} // namespace qen
