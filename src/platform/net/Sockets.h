// IPv4 sockets on the Winsock 1.1 model, over POSIX sockets. A socket is a small integer (-1 for
// none); calls answer -1 (kSocketError) on failure and LastSocketError() then says why, in
// Winsock's numbers. Addresses and ports cross this header in network byte order, as in Winsock.
// Sends never raise SIGPIPE: a send to a peer that has gone fails with an error instead.
#pragma once

#include <cstdint>

namespace plat {

using SocketHandle = int32_t;
constexpr SocketHandle kInvalidSocket = -1;
constexpr int kSocketError = -1;

enum SocketType : int {
    kSocketStream = 1,
    kSocketDatagram = 2,
};

enum ShutdownHow : int {
    kShutdownReceive = 0,
    kShutdownSend = 1,
    kShutdownBoth = 2,
};

// Winsock error numbers answered by LastSocketError.
constexpr int kErrorInterrupted = 10004;
constexpr int kErrorInvalidArgument = 10022;
constexpr int kErrorWouldBlock = 10035;
constexpr int kErrorAddressInUse = 10048;
constexpr int kErrorNetworkUnreachable = 10051;
constexpr int kErrorConnectionAborted = 10053;
constexpr int kErrorConnectionReset = 10054;
constexpr int kErrorNotConnected = 10057;
constexpr int kErrorShutDown = 10058;
constexpr int kErrorTimedOut = 10060;
constexpr int kErrorConnectionRefused = 10061;
constexpr int kErrorOther = 10000;  // anything without a closer Winsock number

// The largest backlog a listening socket may ask for (the system's own limit applies).
constexpr int kMaxListenBacklog = 0x7FFFFFFF;

// Starting and stopping the socket library (WSAStartup, WSACleanup); 0 on success. Sockets need
// no start on this system, so these only keep the calls where the engine makes them.
int StartSockets(uint16_t version);
int StopSockets();

// A new IPv4 socket of the type, blocking; kInvalidSocket on failure.
SocketHandle OpenSocket(SocketType type);
int Connect(SocketHandle socket, uint32_t address, uint16_t port);
int Bind(SocketHandle socket, uint32_t address, uint16_t port);
int Listen(SocketHandle socket, int backlog);
// How Accept hands over the new socket.
enum AcceptMode : int {
    kAcceptBlocking = 0,
    kAcceptNonBlocking = 1,  // non-blocking from the start, without a call of its own
};

// The next pending connection, blocking like its socket; kInvalidSocket when none (or on error).
// The new socket is blocking whatever the listening socket is, unless the mode says otherwise.
SocketHandle Accept(SocketHandle socket, uint32_t* address, uint16_t* port,
                    AcceptMode mode = kAcceptBlocking);
// The byte count taken or kSocketError; a short count is possible on a non-blocking socket.
int Send(SocketHandle socket, const void* data, int size);
int SendTo(SocketHandle socket, const void* data, int size, uint32_t address, uint16_t port);
// The byte count read, 0 when the peer has closed its end, or kSocketError.
int Receive(SocketHandle socket, void* data, int size);
int ReceiveFrom(SocketHandle socket, void* data, int size, uint32_t* address, uint16_t* port);
int Shutdown(SocketHandle socket, ShutdownHow how);
int CloseSocket(SocketHandle socket);

// ioctlsocket(FIONBIO).
int SetNonBlocking(SocketHandle socket, bool on);
int SetNoDelay(SocketHandle socket, bool on);              // TCP_NODELAY
int SetBroadcast(SocketHandle socket, bool on);            // SO_BROADCAST
int SetReuseAddress(SocketHandle socket, bool on);         // SO_REUSEADDR
int SetLinger(SocketHandle socket, bool on, int seconds);  // SO_LINGER; on with 0 resets at close
// The port the socket is bound to (getsockname).
int LocalPort(SocketHandle socket, uint16_t* port);

// The Winsock number of the last failure of a call above on this thread.
int LastSocketError();
// True for the answers that mean "nothing now, try again later".
bool IsTransientSocketError(int error);

// A dotted IPv4 text ("127.0.0.1") as an address; false when the text is not one.
bool ParseAddress(const char* text, uint32_t* address);
// The first IPv4 address the name resolves to (gethostbyname); false when the lookup fails.
bool LookupHost(const char* name, uint32_t* address);

uint16_t HostToNetShort(uint16_t value);
uint16_t NetToHostShort(uint16_t value);
uint32_t HostToNetLong(uint32_t value);
uint32_t NetToHostLong(uint32_t value);

}  // namespace plat
