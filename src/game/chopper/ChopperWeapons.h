// How the server chopper gets its three weapons: a chain gun with a barrel at every
// "vulcan_rotate" part of the body, a rocket launcher (kind 0) with a pod at every
// "Mini Rockets" part, and a missile launcher (kind 1) without pods. The weapon entities are
// made through the installed maker; until one is installed, no weapon is made and the chopper
// flies unarmed.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "game/chopper/ChopperBody.h"

class MessageReceiver;

struct ChopperWeaponMaker {
    // carrier: the chopper's handle.
    MessageReceiver* (*chainGun)(uint32_t carrier, const std::vector<Vec3>& barrels) = nullptr;
    MessageReceiver* (*launcher)(uint32_t carrier, int32_t kind, int32_t ammo,
                                 const std::vector<ChopperBodyPart>& pods) = nullptr;
};

void SetChopperWeaponMaker(const ChopperWeaponMaker& maker);
ChopperWeaponMaker CurrentChopperWeaponMaker();
// Null when no maker is installed.
MessageReceiver* MakeChainGun(uint32_t carrier, const std::vector<Vec3>& barrels);
MessageReceiver* MakeRocketLauncher(uint32_t carrier, int32_t kind, int32_t ammo,
                                    const std::vector<ChopperBodyPart>& pods);
