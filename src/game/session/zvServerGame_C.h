// The client's stand-in for the server session, under handle 0: it forwards the login request
// to the server session (target 0).
#pragma once

#include <cstdint>

#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"

class zvServerGame_C : public Receiver<zvServerGame_C> {
public:
    static const EntityClassInfo& Info();

    zvServerGame_C();

    uint32_t OnLoginMessage_C(LoginRequest* request, uint32_t size);
};
