/*
 * Copies the constant factors into the process-wide table and scales raw damage through it.
 */
#include "game/rules/DamageRules.h"

float DamageFactorTable[kDamageKinds][kTargetClasses] = {};

void FillDamageTable() {
    // clang-format off
    static constexpr float kFactors[kDamageKinds][kTargetClasses] = {
        {0.0f, 0.0f, 0.0f,  0.0f, 0.0f},
        {1.0f, 1.0f, 1.0f,  1.0f, 0.0f},
        {5.0f, 2.5f, 1.0f,  0.1f, 0.0f},
        {5.0f, 2.5f, 1.5f,  1.0f, 0.0f},
        {0.5f, 2.0f, 1.25f, 1.0f, 0.0f},
        {0.5f, 1.5f, 1.25f, 1.0f, 0.0f},
    };
    // clang-format on
    for (uint32_t kind = 0; kind < kDamageKinds; ++kind) {
        for (uint32_t target = 0; target < kTargetClasses; ++target)
            DamageFactorTable[kind][target] = kFactors[kind][target];
    }
}

float ComputeDamage(float amount, uint32_t kind, float armour, uint32_t targetClass) {
    if (kind >= kDamageKinds || targetClass >= kTargetClasses) return 0.0f;
    // For example, amount 20, bullets (3), armour 1, chopper (3): 20 / 2 x 1.0 = 10. Rockets (5)
    // on an enemy (1): 20 / 2 x 1.5 = 15.
    return amount / (armour + 1.0f) * DamageFactorTable[kind][targetClass];
}
