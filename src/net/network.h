// The engine's network: listening sockets and up to 128 connections, driven from QEN.network
// (port, listening, connect, connections, trusted) and polled once a frame without waiting.
#pragma once

#include <string>
#include <vector>

#include "objectdb/object.h"
#include "src/net/connection.h"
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

    // Message types the engine handles itself.
    enum Type { SCRIPT = 4, TEST = 5, PING = 6, PONG = 7 };

    static void initialise();
    static void finalise();
    static void update();
    // Waits up to seconds for a socket to have work (a new peer, bytes from one, room to send).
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

    static void acceptConnection();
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
    static void removeClosed();
    static void handleInbox(int index);
    static void ping(Connection& connection);
    static bool poll();
    // The listeners (entries 0 and 1, -1 when closed, which polling skips) and every open
    // connection. The places of the connections' entries.
    static std::vector<int> setDescriptors(std::vector<platform::PollEntry>& entries);
    static void discardDatagram();
    static tulve::OID object();
    static tulve::OID connections();

    static NetworkNotify* s_notif;
    // The fresh object waiting in the next connection's place.
    static tulve::OID s_prepared;
    static Connection* s_connections[MAX_CONNECTIONS];
    static int s_number;
    static int s_sock;
    static int s_usock;
};

} // namespace qen
