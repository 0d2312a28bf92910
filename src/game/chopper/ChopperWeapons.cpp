/*
 * Keeps one process-wide weapon maker and makes chain guns and launchers through it. Installing a
 * maker replaces both function pointers together, and each make call returns null while its
 * matching pointer is unset.
 */
#include "game/chopper/ChopperWeapons.h"

namespace {
ChopperWeaponMaker& Maker() {
    static ChopperWeaponMaker maker;
    return maker;
}
}  // namespace

void SetChopperWeaponMaker(const ChopperWeaponMaker& maker) {
    Maker() = maker;
}

ChopperWeaponMaker CurrentChopperWeaponMaker() {
    return Maker();
}

MessageReceiver* MakeChainGun(uint32_t carrier, const std::vector<Vec3>& barrels) {
    return Maker().chainGun ? Maker().chainGun(carrier, barrels) : nullptr;
}

MessageReceiver* MakeRocketLauncher(uint32_t carrier, int32_t kind, int32_t ammo,
                                    const std::vector<ChopperBodyPart>& pods) {
    return Maker().launcher ? Maker().launcher(carrier, kind, ammo, pods) : nullptr;
}
