// The network's own messages and wire records: the header of every frame on a game connection,
// the server-announcement datagram, and the messages the transport raises on its side
// (a client connected or was dropped, an announcement is due or was heard).
#pragma once

#include <bit>
#include <cstdint>

#include "core/MessageId.h"
#include "core/SharedName.h"

// Wire records are the in-memory records copied byte for byte, and the wire is little-endian.
static_assert(std::endian::native == std::endian::little, "wire records assume a little-endian machine");

// Raised on the server to target 0 with {u32 client id} (4 bytes) and the client id as extra:
// a connection was accepted, or a connection was closed and its client removed.
inline constexpr MessageId zvConnectMessage = MessageIdFromName("zvConnectMessage");
inline constexpr MessageId zvDisconnectMessage = MessageIdFromName("zvDisconnectMessage");
// Payload ServerInfo. On the server: an announcement is due and the record is to be filled
// (target 0). On a listening client: an announcement arrived (target 1).
inline constexpr MessageId zvServerMessage = MessageIdFromName("zvServerMessage");

// Starts every frame; the payload (the message's record) follows at once.
struct PacketHeader {
    uint32_t target;  // handle of the receiver on the other side
    MessageId id;
    uint32_t length;  // of the whole frame, header included
};
static_assert(sizeof(PacketHeader) == 12);

inline constexpr uint32_t kPacketHeaderSize = sizeof(PacketHeader);
// A frame must fit the receive buffer of a connection.
inline constexpr uint32_t kMaxFrameSize = 65536;
inline constexpr uint32_t kMaxFramePayload = kMaxFrameSize - kPacketHeaderSize;

// What a server announces about itself. Never leaves its side: ServerAnnouncement travels.
struct ServerInfo {
    uint32_t word0 = 0;  // identification words, written by the server session
    uint32_t word1 = 0;
    uint32_t sessionId = 0;
    SharedName address;  // on a client: the sender's address, "%d.%d.%d.%d"
    uint32_t port = 0;
    SharedName name;
    uint8_t data[64] = {};
};

// The announcement datagram.
struct ServerAnnouncement {
    uint32_t word0;
    uint32_t word1;
    uint32_t sessionId;
    uint32_t port;  // the server's port, host order
    char name[64];  // NUL-terminated, at most 63 characters
    uint8_t data[64];
};
static_assert(sizeof(ServerAnnouncement) == 144);
