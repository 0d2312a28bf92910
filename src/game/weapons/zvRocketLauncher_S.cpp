/*
 * Runs the server side of a rocket launcher and installs its maker in the chopper weapon table.
 * The launcher keeps the ammunition, changed by set and add messages. Each WeaponInput with fire
 * set and ammunition left spends one round and creates a rocket at the current pod, turned by the
 * carrier orientation. The pod index then advances, the newly current pod is hidden, and its index
 * goes to the client twin by sending zvWeaponFire to itself. OnUpdate advances the pod timers
 * without a body mesh.
 */
#include "game/weapons/zvRocketLauncher_S.h"

#include <cmath>

#include "core/EntityDispatcher.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "game/chopper/ChopperWeapons.h"
#include "game/weapons/RocketKind.h"
#include "game/weapons/zvRocket_S.h"
#include "net/ServerNetDispatcher.h"

const EntityClassInfo& zvRocketLauncher_S::Info() {
    static EntityClassInfo info{"zvRocketLauncher_S", kTypeRocketLauncher};
    return info;
}

zvRocketLauncher_S::zvRocketLauncher_S(uint32_t owner, uint32_t kind, uint32_t ammunition)
    : owner_(owner), kindNumber_(kind), kind_(MakeServerRocketKind(kind)), ammunition_(ammunition) {
    RegisterHandler<&zvRocketLauncher_S::OnWeaponFire>(zvWeaponFire);
    RegisterHandler<&zvRocketLauncher_S::OnWeaponSetAmmo>(zvWeaponSetAmmo);
    RegisterHandler<&zvRocketLauncher_S::OnWeaponGetAmmo>(zvWeaponGetAmmo);
    RegisterHandler<&zvRocketLauncher_S::OnWeaponAddAmmo>(zvWeaponAddAmmo);
    RegisterHandler<&zvRocketLauncher_S::OnWeaponInput>(zvWeaponInput);
    RegisterHandler<&zvRocketLauncher_S::OnUpdate>(zvUpdate);
    if (kind_) {
        kind_->ammunition = ammunition;
        RegisterRocketKind(kind_);
    }
}

// The record leaves the list; rockets still flying keep their own reference to it.
zvRocketLauncher_S::~zvRocketLauncher_S() {
    if (kind_) UnregisterRocketKind(kind_.get());
}

void zvRocketLauncher_S::AddPod(const Vec3& position) {
    LaunchPod pod;
    pod.position = position;
    pods_.push_back(pod);
}

uint32_t zvRocketLauncher_S::OnWeaponFire(void* data, uint32_t size, uint32_t extra) {
    ServerNetDispatcher::SendFrom(*this, zvWeaponFire, data, size, extra);
    return 1;
}

uint32_t zvRocketLauncher_S::OnWeaponSetAmmo(uint32_t* count) {
    ammunition_ = *count;
    return 1;
}

uint32_t zvRocketLauncher_S::OnWeaponGetAmmo(uint32_t* count) {
    *count = ammunition_;
    return 1;
}

uint32_t zvRocketLauncher_S::OnWeaponAddAmmo(uint32_t* count) {
    // Unsigned addition: a total above the largest uint32_t wraps around.
    ammunition_ += *count;
    return 1;
}

uint32_t zvRocketLauncher_S::OnWeaponInput(WeaponInput* input) {
    // No rate limit applies here: every input with fire set and ammunition left launches one
    // rocket.
    if (ammunition_ == 0 || (input->fire & 0xFF) == 0) return 1;
    EntityDispatcher* dispatcher = Owner();
    if (!dispatcher) return 1;
    Vec3 start = input->position;
    // Without pods the rocket starts at the carrier position.
    if (!pods_.empty()) {
        const Matrix4 rotation = Matrix4::FromQuaternion(input->orientation);
        // The rocket leaves from the current pod before the index moves on: with three pods and
        // currentPod_ 2 it starts at pod 2, the index becomes 0, and pod 0 is hidden and sent.
        start = Vec3::Add(input->position, rotation.RotateVector(pods_[static_cast<size_t>(currentPod_)].position));
        currentPod_ = (currentPod_ + 1) % static_cast<int32_t>(pods_.size());
        HidePod(pods_[static_cast<size_t>(currentPod_)], nullptr);
        // The client twin hides the same pod on the body its carrier draws.
        uint32_t hidden = static_cast<uint32_t>(currentPod_);
        // Handled by OnWeaponFire, which forwards the index to the client twin.
        HandleMessage(zvWeaponFire, &hidden, sizeof(hidden), 0);
    }
    // The round is spent even if CreateRocket returns null.
    --ammunition_;
    const Vec3& v = input->velocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Without a kind record the rocket gets a ten-second lifetime.
    const float lifetime = kind_ ? kind_->lifetime : 10.0f;
    if (zvRocket_S* rocket = CreateRocket(&start, &input->orientation, speed, input->target, owner_, lifetime, kindNumber_))
        dispatcher->AddWithNewHandle(rocket);
    return 1;
}

uint32_t zvRocketLauncher_S::OnUpdate(float* dt) {
    AdvancePods(pods_, *dt, nullptr);
    return 1;
}

namespace {
MessageReceiver* MakeLauncher(uint32_t carrier, int32_t kind, int32_t ammo, const std::vector<ChopperBodyPart>& pods) {
    // A negative ammunition count becomes 0.
    auto* launcher = new zvRocketLauncher_S(carrier, static_cast<uint32_t>(kind), ammo > 0 ? static_cast<uint32_t>(ammo) : 0);
    for (const ChopperBodyPart& pod : pods) launcher->AddPod(pod.position);
    return launcher;
}
}  // namespace

void InstallServerRocketLaunchers() {
    ChopperWeaponMaker maker = CurrentChopperWeaponMaker();
    // A maker already installed is left in place.
    if (maker.launcher) return;
    maker.launcher = &MakeLauncher;
    SetChopperWeaponMaker(maker);
}

void RemoveServerRocketLaunchers() {
    ChopperWeaponMaker maker = CurrentChopperWeaponMaker();
    // Only this file's maker is taken back.
    if (maker.launcher != &MakeLauncher) return;
    maker.launcher = nullptr;
    SetChopperWeaponMaker(maker);
}
