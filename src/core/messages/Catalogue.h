// The message catalogue: every message of the game with the way it may travel and the size of
// its payload on the wire. The network dispatchers consult it before delivering an arriving
// frame: only messages that may cross the network in that direction, with a payload of the
// record's size, are delivered.
#pragma once

#include <cstdint>
#include <span>

#include "core/MessageId.h"

enum class MessageWay : uint8_t {
    Local,           // stays on the side that sent it
    ServerToClient,  // forwarded by a server half to its client twin
    ClientToServer,  // forwarded by a client half to its server twin
};

struct MessageSpec {
    const char* name;
    MessageId id;
    MessageWay way;
    // Payload size on the wire; with variableTail, the size of the fixed part that must be present.
    uint32_t size;
    bool variableTail;
};

std::span<const MessageSpec> MessageCatalogue();
// The catalogue entry of an id; null for an id the game does not know.
const MessageSpec* FindMessageSpec(MessageId id);
// Whether a frame with this id and payload size may be delivered after crossing the network
// in the given direction.
bool MayCrossNetwork(MessageId id, uint32_t payloadSize, MessageWay direction);
