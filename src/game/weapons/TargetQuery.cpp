/*
 * Looks up the entity with the handle and asks it, by message, to fill a target record.
 */
#include "game/weapons/TargetQuery.h"

#include "core/EntityDispatcher.h"

const TargetInfo* QueryTarget(EntityDispatcher* dispatcher, uint32_t handle, TargetInfo& info) {
    // Cleared first, so a null return leaves no stale data behind.
    info = TargetInfo{};
    if (handle == 0 || dispatcher == nullptr) return nullptr;
    MessageReceiver* entity = dispatcher->FindByHandle(handle);
    if (entity == nullptr || !entity->HandleMessage(zvTargetData, &info, sizeof(info), 0)) return nullptr;
    return &info;
}
