// The server half of a rocket launcher owned by a carrier (the helicopter has one for small
// rockets, kind 0, and one for missiles, kind 1). It keeps the ammunition and, when the carrier's
// weapon input says fire, starts a rocket from its launch pods in turn; the pod next in turn
// stays hidden for two seconds, and its index goes to the client twin as zvWeaponFire {u32 pod}
// so that the carrier's drawn body hides it too. Its kind's record is registered while it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/ChopperMessages.h"
#include "game/weapons/LaunchPods.h"

struct RocketKind;

class zvRocketLauncher_S : public Receiver<zvRocketLauncher_S> {
public:
    static const EntityClassInfo& Info();

    zvRocketLauncher_S(uint32_t owner, uint32_t kind, uint32_t ammunition);
    ~zvRocketLauncher_S() override;

    uint32_t OnWeaponFire(void* data, uint32_t size, uint32_t extra);
    uint32_t OnWeaponSetAmmo(uint32_t* count);
    uint32_t OnWeaponGetAmmo(uint32_t* count);
    uint32_t OnWeaponAddAmmo(uint32_t* count);
    uint32_t OnWeaponInput(WeaponInput* input);
    uint32_t OnUpdate(float* dt);

    void AddPod(const Vec3& position);
    const std::vector<LaunchPod>& Pods() const { return pods_; }
    int32_t CurrentPod() const { return currentPod_; }
    uint32_t Ammunition() const { return ammunition_; }
    uint32_t Kind() const { return kindNumber_; }

private:
    uint32_t owner_;
    uint32_t kindNumber_;
    std::shared_ptr<RocketKind> kind_;
    uint32_t ammunition_;
    std::vector<LaunchPod> pods_;
    int32_t currentPod_ = 0;
};

// Makes the server launchers of choppers (the chopper's weapon hook) unless another maker is
// already installed for them.
void InstallServerRocketLaunchers();
// Takes back what InstallServerRocketLaunchers installed; another maker stays.
void RemoveServerRocketLaunchers();
