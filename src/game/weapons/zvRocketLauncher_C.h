// The client half of a rocket launcher: it mirrors the ammunition its server twin reports for the
// HUD and registers the client's record of its rocket kind while it lives. The chopper's client
// half makes one per launcher of its server half, under the same handle.
#pragma once

#include <cstdint>
#include <memory>

#include "core/MessageReceiver.h"

struct RocketKind;

class zvRocketLauncher_C : public Receiver<zvRocketLauncher_C> {
public:
    static const EntityClassInfo& Info();

    // Kinds 0 and 1 register the client's record of the kind; other kinds register nothing.
    zvRocketLauncher_C(uint32_t owner, uint32_t kind);
    ~zvRocketLauncher_C() override;

    uint32_t OnWeaponFire(void* data, uint32_t size);
    uint32_t OnWeaponSetAmmo(uint32_t* count);
    uint32_t OnWeaponGetAmmo(uint32_t* count);
    uint32_t OnWeaponData(void* data);
    uint32_t OnUpdate(float* dt);

    uint32_t Carrier() const { return owner_; }
    uint32_t Ammunition() const { return ammunition_; }
    const RocketKind* Kind() const { return kind_.get(); }

private:
    uint32_t owner_;
    std::shared_ptr<RocketKind> kind_;
    uint32_t ammunition_ = 0;
};
