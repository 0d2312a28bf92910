// The message catalogue: every message of the game with the way it may travel, the size of its
// payload on the wire, who may send it from a client, and the text fields its record carries;
// beside it, every entity class with its type id. The network dispatchers consult it before
// delivering an arriving frame: only messages that may cross the network in that direction,
// with a payload of the record's size, are delivered, and their texts are terminated first.
#pragma once

#include <cstdint>
#include <span>

#include "core/MessageId.h"

enum class MessageWay : uint8_t {
    Local,           // stays on the side that sent it
    ServerToClient,  // forwarded by a server half to its client twin
    ClientToServer,  // forwarded by a client half to its server twin
};

// Where a message from a client may act on the server.
enum class MessageAccess : uint8_t {
    Any,      // no rule beyond way and size (messages that never arrive on the server)
    Session,  // a request to the server session (target 0), acting for the sender only
    Mission,  // a request to the mission (handle 2), acting for the sender only
    Owner,    // only to an entity that the sending client owns
};

// A NUL-terminated text inside a record: bytes offset .. offset + length - 1. length 0: none.
struct TextField {
    uint16_t offset;
    uint16_t length;
};

// The size given to a local record that holds pointers (a receiver, a geometry, a name): its
// layout is this machine's own, so it has no wire size.
inline constexpr uint32_t kMachineLayout = 0;

struct MessageSpec {
    const char* name;
    MessageId id;
    MessageWay way;
    // Payload size on the wire; with variableTail, the size of the fixed part that must be present.
    // kMachineLayout for a local record that holds pointers.
    uint32_t size;
    bool variableTail;
    MessageAccess access;
    TextField text;
};

// Why an arriving payload is refused.
enum class FrameVerdict : uint8_t {
    Accepted,
    UnknownMessage,  // not a message of the game
    WrongWay,        // local, or travelling against its way
    WrongSize,       // not the record's size
    NotPermitted,    // the sender may not act on the target
    NotLoggedIn,     // only a login may come from a client that has not logged in
};

std::span<const MessageSpec> MessageCatalogue();
// The catalogue entry of an id; null for an id the game does not know.
const MessageSpec* FindMessageSpec(MessageId id);
// Whether a frame with this id and payload size may be delivered after crossing the network
// in the given direction.
bool MayCrossNetwork(MessageId id, uint32_t payloadSize, MessageWay direction);
// The full size of a zvCreateEntity record for the entity type; 0 for a type without one here.
uint32_t CreationRecordSize(MessageId typeId);
// The way, size and creation-record checks for a payload that arrived in the given direction;
// when it is accepted, its text field is cut at the field's size (or the payload's end) and
// NUL-terminated in place.
FrameVerdict CheckArrivingPayload(MessageId id, void* data, uint32_t size, MessageWay direction);
const char* FrameVerdictText(FrameVerdict verdict);

// An entity class: its registered class name and the name its type id hashes (the class name
// without "_C" or "_S").
struct EntityClassSpec {
    const char* className;
    const char* typeName;
    MessageId typeId;
};
std::span<const EntityClassSpec> EntityClassCatalogue();
