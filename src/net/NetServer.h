// The server side of the transport: a listening socket on 127.0.0.1 (unless told otherwise), the
// accepted client connections in accept order, and the once-a-second announcement datagram.
// Everything runs on the main thread from the server application's update: a bounded number of
// the waiting connections are accepted, then the whole frames each client sent are delivered
// through the owning ServerNetDispatcher with the client's id as the extra word. A client whose
// send fails, whose peer closes, or who sends a frame with an impossible length is closed and
// removed, and zvDisconnectMessage {client id} is raised locally to target 0. Those closes but
// the peer's own, an ordinary end, are logged like the closes below, throttled, as a peer can
// cause them at will.
//
// No peer can hold the server or make it grow without bound:
// - each update accepts at most kAcceptsPerUpdate of the connections waiting in the listen queue
//   (the rest wait there, in their order), so its work on newcomers stays small however many
//   wait, and a login behind W waiting connections is answered within
//   ceil(W / kAcceptsPerUpdate) + 1 updates. Where connections arrive faster than
//   kAcceptsPerUpdate an update, the queue fills up to kListenQueueLength and the system holds
//   back or refuses the rest: a login then first waits for room in the queue, and behind as many
//   as it holds;
// - at most kMaxClients connections; when all are taken, a newcomer replaces a connection that
//   has not logged in (read first, as what it sent may be its login; one that has sent nothing
//   goes before one whose login may be under way, the oldest first), or is refused when every
//   one has;
// - a connection that has not logged in within the login time limit is closed, judged after it
//   was read in the same update;
// - each update reads at most kReceiveBudget bytes from a connection and delivers from each an
//   even share of kFrameBudget frames (at most kMaxFramesPerUpdate; the rest waits in its buffer
//   and its socket), so an update delivers at most kFrameBudget frames in all. A connection
//   judged to make room is read for one frame (a client sends its login first), out of its own
//   share, and the newcomer that replaces it takes over what is left of that share: connections
//   that never log in take nothing from the players' shares. Each frame is charged to its
//   connection before it is handed on, so one closed by the handling of its own frame (an answer
//   that fails to send, a frame too many that nobody may receive) leaves only what is left after
//   it. A connection is never judged unread: should the one to be judged have nothing left to be
//   read with, the intake stops until the next update. A connection that sends
//   kMaxUnwantedFrames frames within a second that nobody may receive is closed;
// - the logged-in clients' send queues share kQueuedBytesBudget: each may hold its share (at
//   most SendQueue::kMaxBytes) in bytes and in storage, and a client whose queue would grow past
//   it is closed; a connection that has not logged in is sent no broadcast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/LogThrottle.h"
#include "core/MessageId.h"
#include "core/SharedName.h"
#include "net/NetFrame.h"
#include "net/NetTransport.h"

class ServerNetDispatcher;

// One accepted client, with its receive buffer inline. The server's list holds it by pointer, so
// a record stays where it is while others come and go.
struct ClientConnection {
    int32_t socket = -1;
    uint32_t clientId = 0;  // also the handle of the client's proxy and the extra word of its frames
    ReceiveBuffer receive;
    // What this update may still read from it and deliver; a frame is charged as it is delivered.
    ReceiveAllowance allowance;
    SendQueue pending;
    // Removed while the list was being walked; the record leaves the list when the walk ends.
    bool removed = false;
    // The session logged the client in (MarkLoggedIn); until then the login time limit runs.
    bool loggedIn = false;
    // Some bytes have arrived from it (a login may be under way).
    bool spoke = false;
    // The admission for which it was last read while the server made room.
    uint32_t readForAdmission = 0;
    uint32_t acceptedAt = 0;  // millisecond timer
    // Frames that reached no receiver in the second that began at unwantedSince.
    uint32_t unwantedFrames = 0;
    uint32_t unwantedSince = 0;
};

class NetServer {
public:
    static constexpr size_t kMaxClients = 32;
    static constexpr uint32_t kLoginTimeLimitMs = 10000;
    // The connections the listening socket holds until they are accepted (the system's own limit
    // may be lower); the system holds back or refuses connections past it.
    static constexpr size_t kListenQueueLength = 4096;
    // The most connections one update accepts. A count, not a time, so what an update does does
    // not depend on the machine's speed: an accept with a connection judged and reset to make
    // room costs some tens of microseconds, up to a few hundred under the sanitizers, so the
    // intake stays within a few milliseconds an update, and at 60 updates a second it still takes
    // in 1,920 connections a second. It is no more than a full place's share of frames: as each
    // accept reads at most one frame of a place, a newcomer is left a frame to be read with in
    // its update (the update's last newcomer excepted, read in the next), which gives the bound
    // on a login's wait above.
    static constexpr size_t kAcceptsPerUpdate = 32;
    static constexpr size_t kReceiveBudget = 256u << 10;
    // An honest client sends at most one control record per frame of its own and a request now
    // and then (a chopper, a respawn, a console cheat); in the game it runs one frame per server
    // update. 256 leaves wide room for a client that runs many frames per server update (a fast
    // remote client, an update that comes late after a stall): what is left waits for the next
    // update, so such a client loses nothing, and a flooding one is slowed down by its own socket.
    static constexpr size_t kMaxFramesPerUpdate = 256;
    // Frames one update delivers in all, in even shares of the connections it serves (at most
    // kMaxFramesPerUpdate each): 32 each when all kMaxClients places are taken, still many times
    // what a player sends. The reads that judge connections to make room come out of these
    // shares, so a crowd of flooding or churning peers costs an update no more than this many
    // deliveries.
    static constexpr size_t kFrameBudget = 1024;
    static_assert(kAcceptsPerUpdate <= kFrameBudget / kMaxClients);
    static constexpr uint32_t kMaxUnwantedFrames = 1000;
    static constexpr size_t kQueuedBytesBudget = 64u << 20;

    NetServer();
    ~NetServer();
    NetServer(const NetServer&) = delete;
    NetServer& operator=(const NetServer&) = delete;

    // Opens the announcement socket and the listening socket on address:port (host order; the
    // empty address text is 127.0.0.1); true only when both opened.
    bool Start(const char* address, uint16_t port, bool announce);
    // Where announcements go (host-order port); without it, 255.255.255.255 on the server's port.
    bool SetAnnounceDestination(const char* address, uint16_t port);
    // Announcement step, at most kAcceptsPerUpdate accepts, then receiving and delivering from
    // every client.
    void Update(float frameTime);
    // One frame to the client with the id, or to every logged-in client in accept order for id 0.
    void Send(uint32_t target, MessageId id, const void* data, uint32_t size, uint32_t clientId);
    // Closes every client (no zvDisconnectMessage) and both server sockets.
    void CloseAll();
    // The session logged the client in: the login time limit no longer applies to it.
    void MarkLoggedIn(uint32_t clientId);
    // Whether the client is connected and the session logged it in.
    bool IsLoggedIn(uint32_t clientId) const;

    ServerNetDispatcher* Owner() const { return owner_; }
    uint32_t SessionId() const { return sessionId_; }
    uint32_t Port() const { return port_; }
    // The port the listening socket is bound to: the given one, or the system's pick for 0.
    uint16_t ListenPort() const;
    // Ids of the connected clients in accept order.
    std::vector<uint32_t> ClientIds() const;
    // Bytes waiting to be sent to the client (0 for an unknown id).
    size_t PendingBytes(uint32_t clientId) const;
    // The memory all send queues hold.
    size_t QueuedMemory() const;

private:
    friend class ServerNetDispatcher;

    enum class Admission {
        kAdmitted,
        kRefused,  // every place is a player's: the socket is closed
        kHeld,     // no place could be made in this update: the socket waits for the next
    };
    enum class Room {
        kMade,
        kNone,    // every client has logged in
        kNotNow,  // the connection to judge has nothing left to be read with in this update
    };

    void Announce(float frameTime);
    // Accepts waiting connections, at most kAcceptsPerUpdate, the one held back first.
    void AcceptWaiting();
    // Takes one accepted socket in, making room for it or refusing it.
    Admission Admit(int32_t socket);
    // Closes a connection without a login to make room, once it has been read.
    Room MakeRoom();
    // The connection MakeRoom closes next: of those without a login, the oldest that has sent
    // nothing, else the oldest; null when every client has logged in.
    ClientConnection* RoomCandidate();
    size_t LiveClients() const;
    // The client's open connection, or null.
    const ClientConnection* FindLive(uint32_t clientId) const;
    ClientConnection* FindLive(uint32_t clientId);
    // What one connection may read and deliver in an update: kReceiveBudget bytes and its share
    // of kFrameBudget frames.
    ReceiveAllowance FairAllowance() const;
    // Holds what every connection may still deliver in this update to its share among those
    // connected now.
    void ShareFrameBudget();
    // Gives every client's queue its share of the budget, divided among the logged-in clients.
    void ShareQueueBudget();
    // Reads and delivers what the client's allowance lets through, at most `frames` frames of it,
    // charging each frame to the allowance before its handler runs.
    void ReceiveFrom(ClientConnection& client, size_t frames = SIZE_MAX);
    // Logs why the client is closed, through the throttle, and closes it.
    void CloseFor(ClientConnection& client, ReceiveResult result);
    void CloseForSend(ClientConnection& client, int sendResult);
    // Counts a frame that reached nobody; false when that closed the client.
    bool CountUnwanted(ClientConnection& client);
    // Closes the client, marks it removed (it leaves the list when the walk ends) and raises
    // zvDisconnectMessage. abort: a reset instead of the graceful close, for a peer that is
    // flooding or never logged in, so what it still sends is not read.
    void RemoveClient(ClientConnection& client, bool abort = false);
    void BeginWalk() { ++walking_; }
    void EndWalk();
    static bool DeliverFrame(void* context, uint32_t target, MessageId id, uint8_t* payload, uint32_t size);

    uint32_t sessionId_ = 0;
    int32_t listenSocket_ = -1;
    int32_t broadcastSocket_ = -1;
    uint32_t announceAddress_ = 0xFFFFFFFFu;  // network order
    uint16_t announcePort_ = 0;               // network order
    bool announceDestinationSet_ = false;
    float announceCountdown_ = 0.0f;
    uint8_t announce_ = 0;
    uint32_t port_ = 0;
    std::vector<std::unique_ptr<ClientConnection>> clients_;
    ServerNetDispatcher* owner_ = nullptr;
    // Walks over the client list under way; records are only erased when none is.
    int walking_ = 0;
    // Counts the admissions that had to make room.
    uint32_t admissions_ = 0;
    // Every place has been taken during this update's intake: from then on the newcomers read
    // with the frames that the connections closed since had left of their shares.
    bool placesFilled_ = false;
    size_t framesLeftByClosed_ = 0;
    // An accepted connection for which no place could be made in its update; the next takes it in
    // first.
    int32_t heldSocket_ = -1;
    // The client whose frames are being delivered: the delivery check asks about its sender, and
    // the answer is in that record.
    const ClientConnection* delivering_ = nullptr;
    // The lines about closed and refused connections, which a peer can make as often as it likes.
    LogThrottle log_;
};
