/*
 * The client half of a building holds the health fraction the server sends and answers position
 * and target queries from its world centre.
 */
#include "game/world/zvBuilding_C.h"

const EntityClassInfo& zvBuilding_C::Info() {
    // The same message id as the server half, zvBuilding.
    static EntityClassInfo info{"zvBuilding_C", MessageIdFromName("zvBuilding")};
    return info;
}

zvBuilding_C::zvBuilding_C() {
    RegisterHandler<&zvBuilding_C::OnBuildingData>(zvBuildingData);
    RegisterHandler<&zvBuilding_C::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvBuilding_C::OnGetPosition>(zvGetPosition);
    RegisterHandler<&zvBuilding_C::OnTargetData>(zvTargetData);
}

uint32_t zvBuilding_C::OnBuildingData(float* fraction, uint32_t size) {
    // A message shorter than a float is refused with 0 and the state is kept.
    if (size < sizeof(float)) return 0;
    state_ = *fraction;
    return 1;
}

uint32_t zvBuilding_C::OnEndGameMessage(void*) {
    state_ = 1.0f;
    return 1;
}

uint32_t zvBuilding_C::OnGetPosition(Vec3* position) {
    *position = WorldCentre();
    return 1;
}

uint32_t zvBuilding_C::OnTargetData(TargetInfo* info) {
    info->position = WorldCentre();
    // Status is -1 only for a destroyed building (state exactly 0), otherwise 0.
    info->status = state_ == 0.0f ? -1.0f : 0.0f;
    return 1;
}
