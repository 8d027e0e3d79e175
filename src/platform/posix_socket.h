// A small layer over the system's IPv4 sockets. Every socket it opens is non-blocking, so no
// call here waits for the network; -1 stands for no socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qen::platform {

// Results of the transfer calls besides a byte count (0 from receiveSome: the peer closed).
inline constexpr long WOULD_BLOCK = -2;
inline constexpr long FAILED = -1;

enum class ConnectResult { CONNECTED, PENDING, FAILED };

// stream: TCP, otherwise UDP. Small writes on a TCP socket go out at once.
int openSocket(bool stream);
void closeSocket(int socket);
// Binds to any local address; port 0 lets the system choose one.
bool bindAny(int socket, int port);
// The longest queue of pending connections the system allows.
extern const int MAX_BACKLOG;
bool listenOn(int socket, int backlog);
// The port the socket is bound to, 0 when unbound.
int localPort(int socket);
// The next pending peer, non-blocking, with its dotted address; NO_PEER when none is waiting,
// -1 when taking it failed.
inline constexpr int NO_PEER = -2;
int acceptPeer(int listener, std::string& address);

// An IPv4 address (network order) for a dotted address or host name; false when it does not resolve.
bool resolve(const char* name, uint32_t& address);
std::string dotted(uint32_t address);

ConnectResult connectTo(int socket, uint32_t address, int port);
// For a socket whose pending connection became writable: true when it is now connected.
bool connectSucceeded(int socket);

long sendSome(int socket, const void* data, size_t size);
long sendTo(int socket, const void* data, size_t size, uint32_t address, int port);
long receiveSome(int socket, void* data, size_t size);

struct PollEntry {
    int socket = -1;
    bool read = false, write = false; // what to watch for; errors are always reported
    bool readable = false, writable = false, failed = false;
};
// Checks the sockets, waiting up to timeoutMs for one to be ready (not at all by default); the
// number that are ready, 0 when none are or polling fails.
int pollSockets(std::vector<PollEntry>& entries, int timeoutMs = 0);

} // namespace qen::platform
