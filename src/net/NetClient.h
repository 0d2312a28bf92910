// The client side of the transport: one connection to a server, polled from the client
// application's update. Connect waits until the connection is made or refused; afterwards the
// socket never blocks. Every whole frame that arrived is delivered through the owning
// ClientNetDispatcher. When the server closes, a send fails for good, or a frame has an
// impossible length, the connection is closed and nothing more is delivered.
// In listening mode the socket is a datagram socket and an update reads one server
// announcement instead, which is raised as zvServerMessage to target 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/MessageId.h"
#include "core/SharedName.h"
#include "net/NetFrame.h"
#include "net/NetTransport.h"

class ClientNetDispatcher;

class NetClient {
public:
    NetClient();
    ~NetClient();
    NetClient(const NetClient&) = delete;
    NetClient& operator=(const NetClient&) = delete;

    // Drops any connection, then connects to host (a dotted address or a name) on the port
    // (host order); true when connected.
    bool Connect(const SharedName& host, uint16_t port);
    void Close();
    // The frame's length, or a failure answer: kSendFailed (also without a connection) or
    // kSendQueueFull.
    int Send(uint32_t target, MessageId id, const void* data, uint32_t size);
    void Update(float frameTime);
    // Drops any connection and listens for announcements on a datagram socket bound to
    // address:port (host order; 0 lets the system pick). True when the socket is bound.
    bool ListenForAnnouncements(const char* address, uint16_t port);

    ClientNetDispatcher* Owner() const { return owner_; }
    bool IsConnected() const { return socket_ >= 0 && !listening_; }
    bool IsListening() const { return listening_ != 0; }
    // The local port of the socket (host order), 0 without one.
    uint16_t LocalPort() const;
    // Bytes waiting to be sent.
    size_t PendingBytes() const { return pending_.Size(); }

private:
    friend class ClientNetDispatcher;

    void Receive();
    void ReceiveAnnouncement();
    // Forgets the socket after closing it and empties both buffers.
    void Drop();
    static bool DeliverFrame(void* context, uint32_t target, MessageId id, uint8_t* payload, uint32_t size);

    int32_t socket_ = -1;
    ReceiveBuffer receive_;
    SendQueue pending_;
    uint8_t listening_ = 0;
    // Changes whenever the connection is closed or replaced, so a delivery loop can tell.
    uint32_t generation_ = 0;
    ClientNetDispatcher* owner_ = nullptr;
};
