/*
 * Registers the deathmatch server mission's handlers. A reported kill is first booked on the
 * players. It is then turned into a {killer, victim} zvDMScore message sent to the mission itself,
 * whose handler sends it out through the owner when that owner is a server network dispatcher.
 */
#include "game/mission/zvDMMission_S.h"

#include "core/messages/EntityTypes.h"
#include "core/messages/MissionMessages.h"
#include "net/ServerNetDispatcher.h"

const EntityClassInfo& zvDMMission_S::Info() {
    static const EntityClassInfo info{"zvDMMission_S", kTypeDMMission};
    return info;
}

zvDMMission_S::zvDMMission_S() {
    RegisterHandler<&zvDMMission_S::OnUnitKilled>(zvUnitKilled);
    RegisterHandler<&zvDMMission_S::OnDMScore>(zvDMScore);
    SetKind(kKindDeathmatch);
}

uint32_t zvDMMission_S::OnUnitKilled(KillRecord* kill) {
    BookKill(*kill);

    DMScoreRecord score{kill->killer, kill->victim};
    HandleMessage(zvDMScore, &score, sizeof(score), 0);
    return 1;
}

uint32_t zvDMMission_S::OnDMScore(void* data, uint32_t size, uint32_t extra) {
    if (auto* network = dynamic_cast<ServerNetDispatcher*>(Owner())) network->Send(Handle(), zvDMScore, data, size, extra);
    return 1;
}
