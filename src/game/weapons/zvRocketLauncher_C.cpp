#include "game/weapons/zvRocketLauncher_C.h"

#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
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
    if (kind_) RegisterRocketKind(kind_);
}

// The record leaves the list; rockets still flying keep their own reference to it.
zvRocketLauncher_C::~zvRocketLauncher_C() {
    if (kind_) UnregisterRocketKind(kind_.get());
}

uint32_t zvRocketLauncher_C::OnWeaponFire(void*, uint32_t) {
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

uint32_t zvRocketLauncher_C::OnWeaponData(void*) {
    return 1;
}

uint32_t zvRocketLauncher_C::OnUpdate(float*) {
    return 1;
}
