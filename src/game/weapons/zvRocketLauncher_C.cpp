/*
 * Runs the client side of a rocket launcher. The ammunition count is set and read by messages
 * only; nothing here spends it. The kind record made from the kind number is registered for the
 * launcher's lifetime when one exists. SetPods binds pods to the carrier's body mesh, zvWeaponFire
 * hides the pod whose index it carries, and OnUpdate lets AdvancePods work on them with that body.
 */
#include "game/weapons/zvRocketLauncher_C.h"

#include <cstring>

#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "game/chopper/ChopperBody.h"
#include "game/weapons/RocketKind.h"

const EntityClassInfo& zvRocketLauncher_C::Info() {
    static EntityClassInfo info{"zvRocketLauncher_C", kTypeRocketLauncher};
    return info;
}

zvRocketLauncher_C::zvRocketLauncher_C(uint32_t owner, uint32_t kind) : owner_(owner), kind_(MakeClientRocketKind(kind)) {
    RegisterHandler<&zvRocketLauncher_C::OnWeaponFire>(zvWeaponFire);
    RegisterHandler<&zvRocketLauncher_C::OnWeaponSetAmmo>(zvWeaponSetAmmo);
    RegisterHandler<&zvRocketLauncher_C::OnWeaponGetAmmo>(zvWeaponGetAmmo);
    RegisterHandler<&zvRocketLauncher_C::OnWeaponData>(zvWeaponData);
    RegisterHandler<&zvRocketLauncher_C::OnUpdate>(zvUpdate);
    // kind_ may be null, and Kind() then returns null.
    if (kind_) RegisterRocketKind(kind_);
}

// The record leaves the list; rockets still flying keep their own reference to it.
zvRocketLauncher_C::~zvRocketLauncher_C() {
    if (kind_) UnregisterRocketKind(kind_.get());
}

void zvRocketLauncher_C::SetPods(MeshObject* body, const std::vector<ChopperBodyPart>& parts) {
    body_ = body;
    // Calling SetPods again replaces the pods instead of adding to them.
    pods_.clear();
    for (const ChopperBodyPart& part : parts) {
        LaunchPod pod;
        pod.position = part.position;
        pod.node = part.node;
        pods_.push_back(pod);
    }
}

uint32_t zvRocketLauncher_C::OnWeaponFire(void* data, uint32_t size) {
    // The index comes from the network: one the pods do not have is ignored.
    uint32_t pod = 0;
    // A payload shorter than four bytes is ignored; memcpy reads the index without assuming its
    // alignment.
    if (size < sizeof(pod)) return 1;
    std::memcpy(&pod, data, sizeof(pod));
    if (pod < pods_.size()) HidePod(pods_[pod], body_);
    return 1;
}

uint32_t zvRocketLauncher_C::OnWeaponSetAmmo(uint32_t* count) {
    ammunition_ = *count;
    return 1;
}

uint32_t zvRocketLauncher_C::OnWeaponGetAmmo(uint32_t* count) {
    *count = ammunition_;
    return 1;
}

// The data is accepted and ignored.
uint32_t zvRocketLauncher_C::OnWeaponData(void*) {
    return 1;
}

uint32_t zvRocketLauncher_C::OnUpdate(float* dt) {
    // body_ stays null until SetPods is called.
    AdvancePods(pods_, *dt, body_);
    return 1;
}
