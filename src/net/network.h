// The engine's network: listening sockets and up to 128 connections, driven from QEN.network
// (port, listening, connect, connections, trusted). It is polled once a frame without waiting,
// and a server also waits on it between frames; either way a message is handled as soon as it
// has been read. No peer can make a slice of this work (an update, or one wake-up of the wait)
// take long: each connection reads at most so much in one.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "objectdb/object.h"
#include "src/net/connection.h"
#include "src/core/ratelimiter.h"
#include "src/net/message.h"
#include "src/platform/posix_socket.h"

namespace qen {

class Network {
public:
    static constexpr int MAX_CONNECTIONS = 128;
    static constexpr int DEFAULT_PORT = 7575;
    static constexpr float PING_INTERVAL = 2.0f;
    // Passes of the polling loop in one update; a socket that keeps reporting cannot hold the frame.
    static constexpr int MAX_PASSES = 256;
    // Peers accepted, and datagrams to the listening port discarded, in one slice.
    static constexpr int ACCEPT_BUDGET = 32;
    static constexpr int STRAY_BUDGET = 64;
    // Lines a second of each kind the network writes; the rest are counted.
    static constexpr int LOG_BURST = 8;

    // Message types the engine handles itself; script with an answer (src/net/remote.h) too.
    enum Type { SCRIPT = 4, TEST = 5, PING = 6, PONG = 7 };
    // Script a peer sends for an answer may come in parts up to this size in all.
    static constexpr size_t SCRIPT_LIMIT = size_t(1) << 20;

    static void initialise();
    static void finalise();
    static void update();
    // Waits up to seconds on the sockets, doing their work (new peers, messages handled, answers
    // sent) as it comes; returns early when a signal interrupts it.
    static void wait(double seconds);

    // Place of the new connection, -1 when every place is taken.
    static int connect(const char* address, int port, bool tcp);
    static int number() { return s_number; }
    static Connection* connection(int index);

    static int port();
    static void port(int value);
    static bool listening();
    static void listening(bool value);
    // Whether script text from this dotted address may run: QEN.network.trusted lists the
    // trusted addresses, separated by spaces or commas.
    static bool trusted(const std::string& address);

    // Lets go of the peers that ended their streams and left their answers unread too long
    // (Connection::ENDING_LIMIT); every update does this.
    static void expire(std::chrono::steady_clock::time_point now);
    // Takes one pending peer; false when none was waiting or it could not be taken.
    static bool acceptConnection();
    static void defaultHandler(Message* message, int index);

private:
    class NetworkNotify : public tulve::Triggerable {
    public:
        NetworkNotify();
        void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                       const tulve::OID& newValue) override;
    };

    static void changeListen(bool value);
    static void closeListeners();
    static void listenFailed(const char* message);
    static void newConnect(const tulve::OID& value);
    static int nextPlace();
    static int freePlace();
    static void prepareNextPlace();
    static tulve::OID placeObject(int index);
    static void place(int index, Connection* connection);
    // Whether the place is free, or holds a closed connection that may go to make room.
    static bool reusable(int index);
    static void retire(int index);
    static void removeClosed();
    static void ping(Connection& connection);
    static void startSlice();
    // Reads and handles what the connection in the place has, within its budgets.
    static void serve(int index);
    static void acceptPeers();
    // One pass of polling, waiting up to timeoutMs; false when nothing was ready.
    static bool poll(int timeoutMs);
    // The listeners (entries 0 and 1, -1 when closed, which polling skips) and every connection
    // that has something to watch for or work in hand, with its place in s_places; whether
    // any has work in hand.
    static bool setDescriptors();
    static void discardDatagrams();
    static bool handle(Message& message, Connection& connection, int index);
    // Whether a script from the connection may run; a refusal is the peer's fault.
    static bool admitted(Connection& connection);
    // A part of script to run and answer for.
    static bool runPart(Message& message, Connection& connection);
    // An answer of one line of the kind, for a script that did not run.
    static void answerOnly(Connection& connection, int request, int kind, const std::string& why);
    static tulve::OID object();
    static tulve::OID connections();

    static NetworkNotify* s_notif;
    // The fresh object waiting in the next connection's place.
    static tulve::OID s_prepared;
    static Connection* s_connections[MAX_CONNECTIONS];
    static int s_number;
    static int s_sock;
    static int s_usock;
    // The place being served: its connection stays while its messages are handled.
    static int s_serving;
    // Connections removed so far: polling notices places that changed under it.
    static unsigned s_retired;
    static int s_straysLeft;
    static std::vector<platform::PollEntry> s_entries;
    static std::vector<int> s_places;
    static RateLimiter s_refusals, s_acceptFailures, s_strays, s_latencies;
};

} // namespace qen
