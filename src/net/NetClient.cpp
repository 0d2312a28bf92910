/*
 * Runs one client socket, either as a TCP frame stream or as a datagram socket that listens for
 * announcements, polled by Update. Drop is the one reset point: Connect, Close,
 * ListenForAnnouncements, a failed send or flush and a lost connection all go through it, and it
 * bumps generation_. Whole frames are cut from the receive buffer and handed to the owning
 * dispatcher through DeliverFrame. A delivery stops as soon as the generation it captured no
 * longer matches. In listening mode each update reads at most one datagram and raises it directly,
 * without the delivery check.
 */
#include "net/NetClient.h"

#include "core/Log.h"
#include "core/messages/NetMessages.h"
#include "net/ClientNetDispatcher.h"
#include "net/NetAnnouncement.h"
#include "platform/net/Sockets.h"

namespace {

constexpr uint16_t kSocketsVersion = 0x0101;

struct Delivery {
    NetClient* client;
    uint32_t generation;
};

}  // namespace

NetClient::NetClient() {
    plat::StartSockets(kSocketsVersion);
}

NetClient::~NetClient() {
    if (owner_ && owner_->client_ == this) owner_->client_ = nullptr;
    if (socket_ >= 0) plat::CloseSocket(socket_);
}

// Both buffers are emptied so a new connection never sends bytes queued for the old one or parses
// a partial frame left over from it.
void NetClient::Drop() {
    if (socket_ >= 0) NetCloseGracefully(socket_);
    socket_ = -1;
    listening_ = 0;
    receive_.count = 0;
    pending_.Clear();
    ++generation_;
}

bool NetClient::Connect(const SharedName& host, uint16_t port) {
    Drop();
    uint32_t address = 0;
    // A dotted address is tried first; a host name is looked up only when parsing fails.
    if (!plat::ParseAddress(host.CStr(), &address) && !plat::LookupHost(host.CStr(), &address)) return false;
    socket_ = NetConnectTcp(address, plat::HostToNetShort(port));
    return socket_ >= 0;
}

void NetClient::Close() {
    Drop();
}

bool NetClient::ListenForAnnouncements(const char* address, uint16_t port) {
    Drop();
    uint32_t at = 0;
    if (!plat::ParseAddress(address, &at)) return false;
    int32_t socket = plat::OpenSocket(plat::kSocketDatagram);
    if (socket == plat::kInvalidSocket) return false;
    plat::SetNonBlocking(socket, true);
    if (plat::Bind(socket, at, plat::HostToNetShort(port)) != 0) {
        plat::CloseSocket(socket);
        return false;
    }
    socket_ = socket;
    listening_ = 1;
    return true;
}

int NetClient::Send(uint32_t target, MessageId id, const void* data, uint32_t size) {
    if (!NetFrameFits(id, size) || !IsConnected()) return -1;
    int result = NetSendPacket(socket_, pending_, target, id, data, size);
    // The connection is broken, or the server has stopped reading: nothing sent later could
    // arrive whole, so the connection ends here.
    if (result < 0) Drop();
    return result;
}

void NetClient::Update(float frameTime) {
    if (listening_) {
        ReceiveAnnouncement();
        return;
    }
    if (socket_ < 0) return;
    // Bytes queued by an earlier send are flushed before reading; if the flush fails, the
    // connection is dropped and nothing is read in this update.
    if (!pending_.Empty() && !pending_.Flush(socket_)) {
        Drop();
        return;
    }
    Receive();
}

bool NetClient::DeliverFrame(void* context, uint32_t target, MessageId id, uint8_t* payload, uint32_t size) {
    auto* delivery = static_cast<Delivery*>(context);
    NetClient* client = delivery->client;
    // Without an owner the frame is discarded, but cutting continues.
    if (client->owner_) client->owner_->DispatchFrame(target, id, payload, size);
    // A handler may have closed or replaced the connection.
    return client->generation_ == delivery->generation;
}

void NetClient::Receive() {
    // The generation is captured before reading. If a handler closes or reconnects, DeliverFrame
    // returns false and cutting stops before the reset buffer is touched again.
    Delivery delivery{this, generation_};
    if (ConnectionLost(NetReceive(socket_, receive_, &NetClient::DeliverFrame, &delivery))) Drop();
}

void NetClient::ReceiveAnnouncement() {
    uint32_t from = 0;
    int got = plat::ReceiveFrom(socket_, receive_.bytes, sizeof(receive_.bytes), &from, nullptr);
    if (got < 0) return;
    ServerInfo info;
    if (!ReadAnnouncement(receive_.bytes, got, from, &info)) return;
    ConsoleHub::Printf(EngineLog(), "Receiving broadcast message");
    if (owner_) owner_->Dispatch(1, zvServerMessage, &info, sizeof(info));
}

uint16_t NetClient::LocalPort() const {
    uint16_t port = 0;
    if (socket_ < 0 || plat::LocalPort(socket_, &port) != 0) return 0;
    return plat::NetToHostShort(port);
}
