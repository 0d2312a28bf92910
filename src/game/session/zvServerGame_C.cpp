#include "game/session/zvServerGame_C.h"

#include "core/messages/EntityTypes.h"
#include "net/ClientNetDispatcher.h"

const EntityClassInfo& zvServerGame_C::Info() {
    static const EntityClassInfo info{"zvServerGame_C", kTypeServerGame};
    return info;
}

zvServerGame_C::zvServerGame_C() {
    RegisterHandler<&zvServerGame_C::OnLoginMessage_C>(zvLoginMessage_C);
}

uint32_t zvServerGame_C::OnLoginMessage_C(LoginRequest* request, uint32_t size) {
    if (auto* dispatcher = dynamic_cast<ClientNetDispatcher*>(Owner()))
        dispatcher->Send(Handle(), zvLoginMessage_C, request, size);
    return 1;
}
