// A server entity that one client controls (the chopper): frames that only its owner may send,
// such as the controls, reach it only from that client. The server's delivery check asks the
// receiver of such a frame for its owner; a receiver that is not an OwnedEntity, or has no owner
// (0), gets none of these frames.
#pragma once

#include <cstdint>

class OwnedEntity {
public:
    // The id of the client that controls this entity, 0 for none.
    virtual uint32_t OwnerClientId() const = 0;

protected:
    ~OwnedEntity() = default;
};
