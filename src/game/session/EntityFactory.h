// The client game makes the client half of a server entity from its creation record through
// the factory registered for the record's type id.
#pragma once

#include <cstdint>

#include "core/MessageId.h"

class MessageReceiver;

class EntityFactory {
public:
    explicit EntityFactory(MessageId typeId) : typeId_(typeId) {}
    virtual ~EntityFactory() = default;
    EntityFactory(const EntityFactory&) = delete;
    EntityFactory& operator=(const EntityFactory&) = delete;

    // A new client half, not yet in any dispatcher.
    virtual MessageReceiver* Create() = 0;
    MessageId TypeId() const { return typeId_; }

private:
    MessageId typeId_;
};
