// The client half of a rocket launcher: it mirrors the ammunition its server twin reports for the
// HUD and registers the client's record of its rocket kind while it lives. The chopper's client
// half makes one per launcher of its server half, under the same handle. A launcher with launch
// pods hides the pod its twin names in zvWeaponFire {u32 pod} on the carrier's body mesh for two
// seconds, so the drawn carrier shows which pod has just fired.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/MessageReceiver.h"
#include "game/weapons/LaunchPods.h"

class MeshObject;
struct ChopperBodyPart;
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

    // One pod per part, in the order of the server twin's pods, shown and hidden on the body: the
    // carrier's own mesh object, which outlives the launcher (the carrier destroys its launchers
    // when it leaves the scene).
    void SetPods(MeshObject* body, const std::vector<ChopperBodyPart>& parts);
    const std::vector<LaunchPod>& Pods() const { return pods_; }

    uint32_t Carrier() const { return owner_; }
    uint32_t Ammunition() const { return ammunition_; }
    const RocketKind* Kind() const { return kind_.get(); }

private:
    uint32_t owner_;
    std::shared_ptr<RocketKind> kind_;
    uint32_t ammunition_ = 0;
    MeshObject* body_ = nullptr;
    std::vector<LaunchPod> pods_;
};
