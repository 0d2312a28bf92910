#include "net/NetServer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <utility>

#include "core/Log.h"
#include "net/NetAnnouncement.h"
#include "net/ServerNetDispatcher.h"
#include "platform/net/Sockets.h"
#include "platform/os/Threads.h"

namespace {

constexpr uint16_t kSocketsVersion = 0x0101;
// Frames that reach nobody are counted per second of this length.
constexpr uint32_t kUnwantedPeriodMs = 1000;

struct Delivery {
    NetServer* server;
    ClientConnection* client;
};

// The kinds of line the server's throttle keeps apart.
enum LogKind : uint64_t {
    kLogRefused,
    kLogReplaced,
    kLogNoLogin,
    kLogUnwanted,
    kLogBadLength,
    kLogReceiveFailed,
    kLogSendFailed,
    kLogQueueFull,
    kLogKinds,
};

void PrintSummary(uint64_t kind, uint32_t leftOut) {
    // One text for each kind, in the order of LogKind; sized by its texts, so a kind added
    // without its text fails to compile instead of reading past the end.
    static const char* const kWhat[] = {"connections refused",
                                        "connections closed to make room",
                                        "connections closed without a login",
                                        "connections closed for frames nobody may receive",
                                        "connections closed for a frame length out of bounds",
                                        "connections closed when a receive failed",
                                        "connections closed when a send failed",
                                        "connections closed for a full send queue"};
    static_assert(std::size(kWhat) == kLogKinds, "every kind of throttled line needs its text");
    ConsoleHub::Warning(EngineLog(), "NetServer: %u more %s in the last second", leftOut,
                        kind < kLogKinds ? kWhat[kind] : "?");
}

}  // namespace

NetServer::NetServer() : log_(&PrintSummary) {
    plat::StartSockets(kSocketsVersion);
}

NetServer::~NetServer() {
    if (owner_ && owner_->server_ == this) owner_->server_ = nullptr;
    for (const auto& client : clients_) {
        if (client->socket >= 0) plat::CloseSocket(client->socket);
    }
    if (heldSocket_ >= 0) plat::CloseSocket(heldSocket_);
    if (listenSocket_ >= 0) plat::CloseSocket(listenSocket_);
    if (broadcastSocket_ >= 0) plat::CloseSocket(broadcastSocket_);
    plat::StopSockets();
}

bool NetServer::Start(const char* address, uint16_t port, bool announce) {
    port_ = port;
    announce_ = announce ? 1 : 0;
    uint32_t session = 1;
    for (int i = 0; i < 4; ++i) session *= static_cast<uint32_t>(EngineRand());
    sessionId_ = session;

    if (broadcastSocket_ >= 0) plat::CloseSocket(broadcastSocket_);
    broadcastSocket_ = NetOpenServerSocket(address, plat::HostToNetShort(port), plat::kSocketDatagram);
    if (!announceDestinationSet_) {
        announceAddress_ = 0xFFFFFFFFu;
        announcePort_ = plat::HostToNetShort(port);
    }
    if (listenSocket_ >= 0) plat::CloseSocket(listenSocket_);
    listenSocket_ =
        NetOpenServerSocket(address, plat::HostToNetShort(port), plat::kSocketStream, kListenQueueLength);
    announceCountdown_ = 0.0f;
    return broadcastSocket_ >= 0 && listenSocket_ >= 0;
}

bool NetServer::SetAnnounceDestination(const char* address, uint16_t port) {
    uint32_t at = 0;
    if (!plat::ParseAddress(address, &at)) return false;
    announceAddress_ = at;
    announcePort_ = plat::HostToNetShort(port);
    announceDestinationSet_ = true;
    return true;
}

void NetServer::Update(float frameTime) {
    // Delivery hands out pointers into the client records, so no handler may update the server.
    if (walking_ != 0) {
        ConsoleHub::Error(EngineLog(), "NetServer::Update called during a delivery or a send: ignored");
        return;
    }
    log_.Flush();
    Announce(frameTime);
    // The reads that judge a connection while room is made come out of its own allowance, and a
    // newcomer in its place takes over the rest; every allowance is then held to its share among
    // the connections that stay.
    const ReceiveAllowance allowance = FairAllowance();
    for (const auto& client : clients_) client->allowance = allowance;
    AcceptWaiting();
    ShareFrameBudget();

    BeginWalk();
    const uint32_t now = plat::TimeGetTime();
    // Nothing is appended or erased while the walk lasts.
    size_t count = clients_.size();
    for (size_t i = 0; i < count; ++i) {
        ClientConnection& client = *clients_[i];
        if (client.removed) continue;
        if (!client.pending.Empty() && !client.pending.Flush(client.socket)) {
            CloseForSend(client, kSendFailed);
            continue;
        }
        // What arrived is read first: a late update must not drop a login that came in time. A
        // connection whose allowance is spent already was read in this update, to make room.
        ReceiveFrom(client);
        if (!client.removed && !client.loggedIn && now - client.acceptedAt >= kLoginTimeLimitMs) {
            if (log_.Admit(kLogNoLogin))
                ConsoleHub::Warning(EngineLog(), "NetServer: client %u closed: no login within %u ms",
                                    client.clientId, kLoginTimeLimitMs);
            RemoveClient(client, true);
        }
    }
    EndWalk();
}

void NetServer::Announce(float frameTime) {
    if (!announce_) return;
    announceCountdown_ -= frameTime;
    if (announceCountdown_ >= 0.0f) return;
    announceCountdown_ = 1.0f;
    ServerInfo info;
    if (owner_) owner_->Dispatch(0, zvServerMessage, &info, sizeof(info), 0);
    ServerAnnouncement datagram = BuildAnnouncement(info, sessionId_, port_);
    if (broadcastSocket_ >= 0)
        plat::SendTo(broadcastSocket_, &datagram, sizeof(datagram), announceAddress_, announcePort_);
}

void NetServer::AcceptWaiting() {
    // Without a dispatcher there is nobody to number the client.
    if (listenSocket_ < 0 || !owner_) return;
    framesLeftByClosed_ = 0;
    placesFilled_ = false;
    // A bounded number, so the work of an update stays small whatever waits; the rest wait in the
    // listen queue, in their order, for the next updates.
    for (size_t accepted = 0; accepted < kAcceptsPerUpdate && owner_; ++accepted) {
        int32_t socket = heldSocket_;
        heldSocket_ = -1;
        if (socket < 0) socket = plat::Accept(listenSocket_, nullptr, nullptr, plat::kAcceptNonBlocking);
        if (socket == plat::kInvalidSocket) return;
        const Admission admission = Admit(socket);
        if (admission == Admission::kHeld) {
            heldSocket_ = socket;
            return;
        }
        if (admission == Admission::kRefused) continue;
        ClientConnection& client = *clients_.back();
        uint32_t payload = client.clientId;
        owner_->Dispatch(0, zvConnectMessage, &payload, sizeof(payload), payload);
    }
}

size_t NetServer::LiveClients() const {
    size_t live = 0;
    for (const auto& client : clients_) live += client->removed ? 0 : 1;
    return live;
}

ReceiveAllowance NetServer::FairAllowance() const {
    const size_t share = kFrameBudget / std::max<size_t>(LiveClients(), 1);
    return {kReceiveBudget, std::clamp<size_t>(share, 1, kMaxFramesPerUpdate)};
}

void NetServer::ShareFrameBudget() {
    const size_t share = FairAllowance().frames;
    for (const auto& client : clients_) client->allowance.frames = std::min(client->allowance.frames, share);
}

NetServer::Admission NetServer::Admit(int32_t socket) {
    if (LiveClients() >= kMaxClients) {
        const Room room = MakeRoom();
        if (room == Room::kNotNow) return Admission::kHeld;
        if (room == Room::kNone) {
            if (log_.Admit(kLogRefused))
                ConsoleHub::Warning(EngineLog(), "NetServer: connection refused: %u clients connected",
                                    static_cast<unsigned>(kMaxClients));
            plat::CloseSocket(socket);
            return Admission::kRefused;
        }
    }
    // The socket came non-blocking from the accept.
    plat::SetNoDelay(socket, true);
    // The 64 KB receive buffer is not cleared: only the bytes counted in it are ever read.
    ClientConnection& client = *clients_.emplace_back(std::make_unique_for_overwrite<ClientConnection>());
    client.socket = socket;
    client.clientId = owner_->AllocateHandle();
    client.allowance = FairAllowance();
    // Once every place has been taken, the update's frames are all handed out: the newcomer reads
    // with what the connection it replaces had left, so judging and replacing connections adds
    // nothing to the frames the update delivers.
    if (placesFilled_) {
        client.allowance.frames = std::min(client.allowance.frames, framesLeftByClosed_);
        framesLeftByClosed_ -= client.allowance.frames;
    }
    client.acceptedAt = plat::TimeGetTime();
    client.unwantedSince = client.acceptedAt;
    ShareQueueBudget();
    return Admission::kAdmitted;
}

ClientConnection* NetServer::RoomCandidate() {
    ClientConnection* oldest = nullptr;
    for (const auto& client : clients_) {
        if (client->removed || client->loggedIn) continue;
        if (!client->spoke) return client.get();
        if (!oldest) oldest = client.get();
    }
    return oldest;
}

NetServer::Room NetServer::MakeRoom() {
    ++admissions_;
    // Every place is taken: from here on the shares are those of kMaxClients connections, and
    // each judging read comes out of one of them.
    placesFilled_ = true;
    ShareFrameBudget();
    Room room = Room::kMade;
    BeginWalk();
    while (LiveClients() >= kMaxClients) {
        ClientConnection* candidate = RoomCandidate();
        if (!candidate) {
            room = Room::kNone;
            break;
        }
        // Whatever it sent since the last update may be its login (or the rest of it): one frame
        // of it is read, out of its own allowance, before it is judged, and the choice is made
        // again. A client sends its login first, so that frame tells. Without a frame left to
        // read with, it is not judged in this update.
        if (candidate->readForAdmission != admissions_) {
            if (candidate->allowance.frames == 0) {
                room = Room::kNotNow;
                break;
            }
            candidate->readForAdmission = admissions_;
            ReceiveFrom(*candidate, 1);
            continue;
        }
        if (log_.Admit(kLogReplaced))
            ConsoleHub::Warning(EngineLog(), "NetServer: client %u closed to make room: not logged in",
                                candidate->clientId);
        RemoveClient(*candidate, true);
    }
    EndWalk();
    return room;
}

void NetServer::ShareQueueBudget() {
    // The logged-in clients share the budget: connections that never log in (they are sent no
    // broadcast, and the session sends nothing to a client before its login) cannot shrink a
    // player's share.
    size_t players = 0;
    for (const auto& client : clients_) players += !client->removed && client->loggedIn ? 1 : 0;
    size_t share = players > 0 ? kQueuedBytesBudget / players : kQueuedBytesBudget;
    if (share > SendQueue::kMaxBytes) share = SendQueue::kMaxBytes;
    for (const auto& client : clients_) client->pending.SetLimit(share);
}

const ClientConnection* NetServer::FindLive(uint32_t clientId) const {
    for (const auto& client : clients_) {
        if (!client->removed && client->clientId == clientId) return client.get();
    }
    return nullptr;
}

ClientConnection* NetServer::FindLive(uint32_t clientId) {
    return const_cast<ClientConnection*>(std::as_const(*this).FindLive(clientId));
}

void NetServer::MarkLoggedIn(uint32_t clientId) {
    if (ClientConnection* client = FindLive(clientId)) client->loggedIn = true;
    ShareQueueBudget();
}

bool NetServer::IsLoggedIn(uint32_t clientId) const {
    // Asked for every frame delivered, about its sender: that record is at hand, so the list is
    // not searched.
    const ClientConnection* client =
        delivering_ != nullptr && delivering_->clientId == clientId ? delivering_ : FindLive(clientId);
    return client != nullptr && !client->removed && client->loggedIn;
}

bool NetServer::CountUnwanted(ClientConnection& client) {
    const uint32_t now = plat::TimeGetTime();
    if (now - client.unwantedSince >= kUnwantedPeriodMs) {
        client.unwantedSince = now;
        client.unwantedFrames = 0;
    }
    if (++client.unwantedFrames < kMaxUnwantedFrames) return true;
    if (log_.Admit(kLogUnwanted))
        ConsoleHub::Warning(EngineLog(),
                            "NetServer: client %u closed: %u frames in a second that nobody may receive",
                            client.clientId, client.unwantedFrames);
    RemoveClient(client, true);
    return false;
}

bool NetServer::DeliverFrame(void* context, uint32_t target, MessageId id, uint8_t* payload, uint32_t size) {
    auto* delivery = static_cast<Delivery*>(context);
    // The frame is charged before its handler runs: should the handler close this client, what
    // its allowance hands on to a newcomer is what is left after this frame.
    assert(delivery->client->allowance.frames > 0);
    --delivery->client->allowance.frames;
    delivery->client->spoke = true;
    ServerNetDispatcher* owner = delivery->server->owner_;
    bool taken = owner && owner->DispatchFrame(target, id, payload, size, delivery->client->clientId);
    // A handler may have closed this very client (a send to it failed).
    if (delivery->client->removed) return false;
    return taken || delivery->server->CountUnwanted(*delivery->client);
}

void NetServer::ReceiveFrom(ClientConnection& client, size_t frames) {
    Delivery delivery{this, &client};
    // The frames are charged to the record one by one as they are delivered (DeliverFrame); this
    // copy only stops the read after `frames` of them.
    ReceiveAllowance allowance{client.allowance.bytes, std::min(client.allowance.frames, frames)};
    const ClientConnection* outer = delivering_;
    delivering_ = &client;
    const ReceiveResult result =
        NetReceive(client.socket, client.receive, &NetServer::DeliverFrame, &delivery, &allowance);
    delivering_ = outer;
    client.allowance.bytes = allowance.bytes;
    if (client.receive.count > 0) client.spoke = true;
    if (ConnectionLost(result) && !client.removed) CloseFor(client, result);
}

void NetServer::CloseFor(ClientConnection& client, ReceiveResult result) {
    // The peer's own close is the ordinary end of a connection: nothing to report.
    if (result == ReceiveResult::kBadLength && log_.Admit(kLogBadLength)) {
        PacketHeader header;
        std::memcpy(&header, client.receive.bytes, sizeof(header));
        ConsoleHub::Warning(EngineLog(),
                            "NetServer: client %u closed: a frame of %u bytes (%u to %u allowed)",
                            client.clientId, header.length, kPacketHeaderSize, kMaxFrameSize);
    } else if (result == ReceiveResult::kFailed && log_.Admit(kLogReceiveFailed)) {
        ConsoleHub::Warning(EngineLog(), "NetServer: client %u closed: receive failed (socket error %d)",
                            client.clientId, plat::LastSocketError());
    }
    RemoveClient(client);
}

void NetServer::CloseForSend(ClientConnection& client, int sendResult) {
    if (sendResult == kSendQueueFull) {
        if (log_.Admit(kLogQueueFull))
            ConsoleHub::Warning(EngineLog(),
                                "NetServer: client %u closed: its send queue is full (%u bytes waiting)",
                                client.clientId, static_cast<unsigned>(client.pending.Size()));
    } else if (log_.Admit(kLogSendFailed)) {
        ConsoleHub::Warning(EngineLog(), "NetServer: client %u closed: send failed (socket error %d)",
                            client.clientId, plat::LastSocketError());
    }
    RemoveClient(client);
}

void NetServer::Send(uint32_t target, MessageId id, const void* data, uint32_t size, uint32_t clientId) {
    if (!NetFrameFits(id, size)) return;
    BeginWalk();
    size_t count = clients_.size();
    for (size_t i = 0; i < count; ++i) {
        ClientConnection& client = *clients_[i];
        // A broadcast reaches the logged-in clients only.
        if (client.removed || (clientId == 0 && !client.loggedIn) ||
            (clientId != 0 && client.clientId != clientId))
            continue;
        const int sent = NetSendPacket(client.socket, client.pending, target, id, data, size);
        if (sent < 0) CloseForSend(client, sent);
        if (clientId != 0) break;
    }
    EndWalk();
}

void NetServer::RemoveClient(ClientConnection& client, bool abort) {
    if (abort) {
        // A reset: nothing the peer still sends is read.
        plat::SetLinger(client.socket, true, 0);
        plat::CloseSocket(client.socket);
    } else {
        NetCloseGracefully(client.socket);
    }
    client.socket = -1;
    client.pending.Clear();
    client.removed = true;
    // A newcomer that takes its place during the intake reads with these: what it had left after
    // the frames delivered from it, the one whose handler is closing it included.
    framesLeftByClosed_ += client.allowance.frames;
    client.allowance.frames = 0;
    uint32_t clientId = client.clientId;
    if (owner_) owner_->Dispatch(0, zvDisconnectMessage, &clientId, sizeof(clientId), clientId);
}

void NetServer::EndWalk() {
    if (--walking_ > 0) return;
    size_t before = clients_.size();
    clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                  [](const std::unique_ptr<ClientConnection>& client) { return client->removed; }),
                   clients_.end());
    if (clients_.size() != before) ShareQueueBudget();
}

void NetServer::CloseAll() {
    BeginWalk();
    for (const auto& client : clients_) {
        if (client->removed) continue;
        NetCloseGracefully(client->socket);
        client->socket = -1;
        client->pending.Clear();
        client->removed = true;
    }
    EndWalk();
    if (heldSocket_ >= 0) plat::CloseSocket(heldSocket_);
    heldSocket_ = -1;
    if (listenSocket_ >= 0) plat::CloseSocket(listenSocket_);
    if (broadcastSocket_ >= 0) plat::CloseSocket(broadcastSocket_);
    listenSocket_ = -1;
    broadcastSocket_ = -1;
}

uint16_t NetServer::ListenPort() const {
    uint16_t port = 0;
    if (listenSocket_ < 0 || plat::LocalPort(listenSocket_, &port) != 0) return 0;
    return plat::NetToHostShort(port);
}

std::vector<uint32_t> NetServer::ClientIds() const {
    std::vector<uint32_t> ids;
    for (const auto& client : clients_) {
        if (!client->removed) ids.push_back(client->clientId);
    }
    return ids;
}

size_t NetServer::QueuedMemory() const {
    size_t memory = 0;
    for (const auto& client : clients_) memory += client->pending.Memory();
    return memory;
}

size_t NetServer::PendingBytes(uint32_t clientId) const {
    const ClientConnection* client = FindLive(clientId);
    return client != nullptr ? client->pending.Size() : 0;
}
