/*
 * Thin wrappers over POSIX IPv4 sockets. Every socket they open or accept is non-blocking and
 * close-on-exec, and stream sockets have Nagle batching turned off. System results are mapped into
 * the small codes the header declares: WOULD_BLOCK, FAILED, NO_PEER and ConnectResult. Addresses
 * travel in network byte order and ports in host order, and endpoint converts the ports.
 */
#include "posix_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qen::platform {

namespace {

// The address is already in network order and is stored as is; only the port is converted, so 80
// becomes its big-endian form.
sockaddr_in endpoint(uint32_t address, int port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = address;
    at.sin_port = htons(static_cast<uint16_t>(port));
    return at;
}

// Messages are small and answered at once: they are not held back to fill a packet.
void sendAtOnce(int socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A would-block or interrupted transfer becomes WOULD_BLOCK so that the caller can retry later;
// any other error becomes FAILED.
long transferResult(long result) {
    if (result >= 0) return result;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? WOULD_BLOCK : FAILED;
}

} // namespace

int openSocket(bool stream) {
    const int type = (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
    const int socket = ::socket(AF_INET, type, 0);
    if (stream && socket >= 0) sendAtOnce(socket);
    return socket;
}

void closeSocket(int socket) {
    if (socket >= 0) ::close(socket);
}

bool bindAny(int socket, int port) {
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on); // a restarted server gets its port back
    // INADDR_ANY goes through htonl because endpoint expects an address in network order.
    const sockaddr_in at = endpoint(htonl(INADDR_ANY), port);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
}

const int MAX_BACKLOG = SOMAXCONN;

bool listenOn(int socket, int backlog) { return ::listen(socket, backlog) == 0; }

int localPort(int socket) {
    sockaddr_in at{};
    socklen_t size = sizeof at;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&at), &size) != 0) return 0;
    return ntohs(at.sin_port);
}

int acceptPeer(int listener, std::string& address) {
    sockaddr_in at{};
    socklen_t size = sizeof at;
    const int peer = ::accept4(listener, reinterpret_cast<sockaddr*>(&at), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // An empty queue or an interrupted call gives NO_PEER; any other error gives -1.
    if (peer < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? NO_PEER : -1;
    address = dotted(at.sin_addr.s_addr);
    // Accepted sockets get TCP_NODELAY as well, the same as stream sockets from openSocket.
    sendAtOnce(peer);
    return peer;
}

bool resolve(const char* name, uint32_t& address) {
    in_addr numeric{};
    if (::inet_aton(name, &numeric)) { // a dotted address needs no look-up
        address = numeric.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
    // Only the first IPv4 result of the look-up is used.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

std::string dotted(uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr at{};
    at.s_addr = address;
    ::inet_ntop(AF_INET, &at, text, sizeof text);
    return text;
}

ConnectResult connectTo(int socket, uint32_t address, int port) {
    const sockaddr_in at = endpoint(address, port);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) return ConnectResult::CONNECTED;
    // EINPROGRESS means a non-blocking connect has started; the caller polls for writable and then
    // calls connectSucceeded.
    return errno == EINPROGRESS ? ConnectResult::PENDING : ConnectResult::FAILED;
}

bool connectSucceeded(int socket) {
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the outcome of the pending connect, and zero means it connected.
    return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

long sendSome(int socket, const void* data, size_t size) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
    return transferResult(::send(socket, data, size, MSG_NOSIGNAL));
}

long sendTo(int socket, const void* data, size_t size, uint32_t address, int port) {
    const sockaddr_in at = endpoint(address, port);
    return transferResult(
        ::sendto(socket, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&at), sizeof at));
}

long receiveSome(int socket, void* data, size_t size) { return transferResult(::recv(socket, data, size, 0)); }

int pollSockets(std::vector<PollEntry>& entries, int timeoutMs) {
    std::vector<pollfd> fds(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        fds[i].fd = entries[i].socket;
        fds[i].events = static_cast<short>((entries[i].read ? POLLIN : 0) | (entries[i].write ? POLLOUT : 0));
    }
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    // A timeout or a failed poll returns 0 without updating any entry's result flags.
    if (ready <= 0) return 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].readable = fds[i].revents & POLLIN;
        entries[i].writable = fds[i].revents & POLLOUT;
        // poll reports POLLERR, POLLHUP and POLLNVAL even when they are not requested, which is
        // why no error bit is set in events.
        entries[i].failed = fds[i].revents & (POLLERR | POLLHUP | POLLNVAL);
    }
    return ready;
}

} // namespace qen::platform
