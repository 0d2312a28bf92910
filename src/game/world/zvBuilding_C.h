// The client half of a destructible building: a static world entity with the state last received
// from the server (health / maximum health, 0 = destroyed). It is not drawn while the state is 0
// and comes back at 1.0 when a new game starts (zvEndGameMessage).
#pragma once

#include <cstdint>

#include "core/messages/GameMessages.h"
#include "game/world/zvStaticWorldEntity.h"

class zvBuilding_C : public Receiver<zvBuilding_C, zvStaticWorldEntity> {
public:
    static const EntityClassInfo& Info();

    zvBuilding_C();

    uint32_t OnBuildingData(float* fraction, uint32_t size);
    uint32_t OnEndGameMessage(void* data);
    uint32_t OnGetPosition(Vec3* position);
    uint32_t OnTargetData(TargetInfo* info);

    float State() const { return state_; }

protected:
    bool IsDrawn() const override { return state_ != 0.0f; }

private:
    float state_ = 1.0f;
};
