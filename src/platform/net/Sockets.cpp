// POSIX sockets behind the Winsock-shaped calls of Sockets.h. Every socket is close-on-exec;
// sends pass MSG_NOSIGNAL so a vanished peer gives an error rather than SIGPIPE.
#include "platform/net/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {
namespace {

// Per thread, so each thread reads back only its own last failure. Successful calls never clear
// it.
thread_local int lastError = 0;

// Turns errno values into the Winsock-shaped codes from Sockets.h; anything not listed becomes
// kErrorOther.
int MapErrno(int error) {
    switch (error) {
        case EINTR:
            return kErrorInterrupted;
        case EAGAIN:
            return kErrorWouldBlock;
#if EWOULDBLOCK != EAGAIN
        // Guarded by the #if because on systems where EWOULDBLOCK equals EAGAIN a second case
        // label would not compile.
        case EWOULDBLOCK:
            return kErrorWouldBlock;
#endif
        // A non-blocking connect still in progress reports EINPROGRESS, and it reads here as
        // would-block, the same as the Winsock convention.
        case EINPROGRESS:
            return kErrorWouldBlock;
        case EINVAL:
            return kErrorInvalidArgument;
        case EADDRINUSE:
            return kErrorAddressInUse;
        case ENETUNREACH:
            return kErrorNetworkUnreachable;
        case ECONNABORTED:
            return kErrorConnectionAborted;
        case ECONNRESET:
            return kErrorConnectionReset;
        case ENOTCONN:
            return kErrorNotConnected;
        case EPIPE:
            return kErrorShutDown;
        case ETIMEDOUT:
            return kErrorTimedOut;
        case ECONNREFUSED:
            return kErrorConnectionRefused;
        default:
            return kErrorOther;
    }
}

// Records the reason of a failed call and answers the failure value.
int Fail() {
    // errno is read here, directly after the failing call, before anything else can change it.
    lastError = MapErrno(errno);
    return kSocketError;
}

// Address and port are stored exactly as given, with no byte swap, so callers pass network order,
// for example from HostToNetShort and ParseAddress.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
    sockaddr_in result;
    std::memset(&result, 0, sizeof(result));
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = address;
    result.sin_port = port;
    return result;
}

// Either output may be null to skip it; both come back in network order.
void ReadAddress(const sockaddr_in& from, uint32_t* address, uint16_t* port) {
    if (address) *address = from.sin_addr.s_addr;
    if (port) *port = from.sin_port;
}

int SetIntOption(SocketHandle socket, int level, int name, int value) {
    if (setsockopt(socket, level, name, &value, sizeof(value)) != 0) return Fail();
    return 0;
}

}  // namespace

// POSIX sockets need no start-up or shut-down, so this and StopSockets only report success.
int StartSockets(uint16_t) {
    return 0;
}

int StopSockets() {
    return 0;
}

SocketHandle OpenSocket(SocketType type) {
    int kind = type == kSocketDatagram ? SOCK_DGRAM : SOCK_STREAM;
    // SOCK_CLOEXEC is set in the same call, so the descriptor is never visible to a child process
    // without the flag.
    int socket = ::socket(AF_INET, kind | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        Fail();
        return kInvalidSocket;
    }
    return socket;
}

int Connect(SocketHandle socket, uint32_t address, uint16_t port) {
    sockaddr_in to = MakeAddress(address, port);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) return Fail();
    return 0;
}

int Bind(SocketHandle socket, uint32_t address, uint16_t port) {
    sockaddr_in at = MakeAddress(address, port);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0) return Fail();
    return 0;
}

int Listen(SocketHandle socket, int backlog) {
    // Larger backlogs are clamped to SOMAXCONN before listen is called.
    if (backlog > SOMAXCONN) backlog = SOMAXCONN;
    if (::listen(socket, backlog) != 0) return Fail();
    return 0;
}

SocketHandle Accept(SocketHandle socket, uint32_t* address, uint16_t* port, AcceptMode mode) {
    sockaddr_in from;
    socklen_t length = sizeof(from);
    // accept4 applies close-on-exec, and optionally non-blocking mode, to the new socket
    // atomically.
    const int flags = SOCK_CLOEXEC | (mode == kAcceptNonBlocking ? SOCK_NONBLOCK : 0);
    int accepted = ::accept4(socket, reinterpret_cast<sockaddr*>(&from), &length, flags);
    if (accepted < 0) {
        Fail();
        return kInvalidSocket;
    }
    ReadAddress(from, address, port);
    return accepted;
}

int Send(SocketHandle socket, const void* data, int size) {
    ssize_t sent = ::send(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (sent < 0) return Fail();
    return static_cast<int>(sent);
}

int SendTo(SocketHandle socket, const void* data, int size, uint32_t address, uint16_t port) {
    sockaddr_in to = MakeAddress(address, port);
    ssize_t sent = ::sendto(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL,
                            reinterpret_cast<sockaddr*>(&to), sizeof(to));
    if (sent < 0) return Fail();
    return static_cast<int>(sent);
}

// Returns the byte count, or 0 when the peer has closed its side of a stream socket, which callers
// must tell apart from kSocketError.
int Receive(SocketHandle socket, void* data, int size) {
    ssize_t got = ::recv(socket, data, static_cast<size_t>(size), 0);
    if (got < 0) return Fail();
    return static_cast<int>(got);
}

int ReceiveFrom(SocketHandle socket, void* data, int size, uint32_t* address, uint16_t* port) {
    sockaddr_in from;
    socklen_t length = sizeof(from);
    // The sender address is zeroed first so ReadAddress never copies uninitialised bytes.
    std::memset(&from, 0, sizeof(from));
    ssize_t got =
        ::recvfrom(socket, data, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) return Fail();
    ReadAddress(from, address, port);
    return static_cast<int>(got);
}

int Shutdown(SocketHandle socket, ShutdownHow how) {
    // Any value other than receive or send shuts down both directions.
    int mode = how == kShutdownReceive ? SHUT_RD : how == kShutdownSend ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(socket, mode) != 0) return Fail();
    return 0;
}

int CloseSocket(SocketHandle socket) {
    if (::close(socket) != 0) return Fail();
    return 0;
}

// Reads the current flags first so only O_NONBLOCK changes.
int SetNonBlocking(SocketHandle socket, bool on) {
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return Fail();
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (fcntl(socket, F_SETFL, flags) != 0) return Fail();
    return 0;
}

int SetNoDelay(SocketHandle socket, bool on) {
    return SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

int SetBroadcast(SocketHandle socket, bool on) {
    return SetIntOption(socket, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0);
}

int SetReuseAddress(SocketHandle socket, bool on) {
    return SetIntOption(socket, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}

// l_linger is in seconds and counts only when on is true.
int SetLinger(SocketHandle socket, bool on, int seconds) {
    linger value;
    value.l_onoff = on ? 1 : 0;
    value.l_linger = seconds;
    if (setsockopt(socket, SOL_SOCKET, SO_LINGER, &value, sizeof(value)) != 0) return Fail();
    return 0;
}

// The port is written in network order and only on success.
int LocalPort(SocketHandle socket, uint16_t* port) {
    sockaddr_in at;
    socklen_t length = sizeof(at);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&at), &length) != 0) return Fail();
    *port = at.sin_port;
    return 0;
}

int LastSocketError() {
    return lastError;
}

// Would-block and interrupted calls can simply be retried; all other codes are real failures.
bool IsTransientSocketError(int error) {
    return error == kErrorWouldBlock || error == kErrorInterrupted;
}

// inet_pton accepts only dotted IPv4 text and answers 1 on success; *address is left untouched
// otherwise.
bool ParseAddress(const char* text, uint32_t* address) {
    in_addr parsed;
    if (inet_pton(AF_INET, text, &parsed) != 1) return false;
    *address = parsed.s_addr;
    return true;
}

// Asks for IPv4 stream results only and takes the first address found; the list is freed before
// returning.
bool LookupHost(const char* name, uint32_t* address) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
    *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

// Byte-order helpers for the ports and addresses that the calls above take in network order.
uint16_t HostToNetShort(uint16_t value) {
    return htons(value);
}
uint16_t NetToHostShort(uint16_t value) {
    return ntohs(value);
}
uint32_t HostToNetLong(uint32_t value) {
    return htonl(value);
}
uint32_t NetToHostLong(uint32_t value) {
    return ntohl(value);
}

}  // namespace plat
