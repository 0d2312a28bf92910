/*
 * Relays the login answer and entity creation records from the server to the clients. Both
 * handlers hand their frame to Forward. Forward sends it through the owning ServerNetDispatcher
 * under this proxy's own handle, with the client id as the extra word.
 */
#include "game/session/zvClientGame_S.h"

#include "core/messages/EntityTypes.h"
#include "net/ServerNetDispatcher.h"

const EntityClassInfo& zvClientGame_S::Info() {
    static const EntityClassInfo info{"zvClientGame_S", kTypeClientGame};
    return info;
}

zvClientGame_S::zvClientGame_S() {
    RegisterHandler<&zvClientGame_S::OnLoginMessage_S>(zvLoginMessage_S);
    RegisterHandler<&zvClientGame_S::OnCreateEntity>(zvCreateEntity);
}

// When the owner is not a ServerNetDispatcher, the frame is dropped silently. The handlers still
// return 1.
void zvClientGame_S::Forward(MessageId id, const void* data, uint32_t size, uint32_t clientId) {
    if (auto* dispatcher = dynamic_cast<ServerNetDispatcher*>(Owner()))
        dispatcher->Send(Handle(), id, data, size, clientId);
}

uint32_t zvClientGame_S::OnLoginMessage_S(LoginAnswer* answer, uint32_t size, uint32_t clientId) {
    Forward(zvLoginMessage_S, answer, size, clientId);
    return 1;
}

uint32_t zvClientGame_S::OnCreateEntity(EntityCreateRecord* record, uint32_t size, uint32_t clientId) {
    Forward(zvCreateEntity, record, size, clientId);
    return 1;
}
