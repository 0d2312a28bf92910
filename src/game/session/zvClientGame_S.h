// The server's stand-in for the client session: under handle 1 it speaks to every client, and
// one more per logged-in client sits under that client's id. It forwards the login answer and
// creation records to the clients; the extra word picks the client (0 = every client) and the
// frame's target is the proxy's own handle.
#pragma once

#include <cstdint>

#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"

class zvClientGame_S : public Receiver<zvClientGame_S> {
public:
    static const EntityClassInfo& Info();

    zvClientGame_S();

    uint32_t OnLoginMessage_S(LoginAnswer* answer, uint32_t size, uint32_t clientId);
    uint32_t OnCreateEntity(EntityCreateRecord* record, uint32_t size, uint32_t clientId);

private:
    void Forward(MessageId id, const void* data, uint32_t size, uint32_t clientId);
};
