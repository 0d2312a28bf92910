// The damage table and ComputeDamage: the table's rows and columns, the documented results,
// the armour divisor, and lookups outside the table.
#include <gtest/gtest.h>

#include "game/rules/DamageRules.h"

namespace {

// FillDamageTable fills DamageFactorTable with rows for damage kinds 0 to 5 and columns for target
// classes 0 to 4; kind 0 and class 4 are zero throughout.
TEST(DamageRules, TheTableHoldsTheFactorsOfEveryKindAndClass) {
    FillDamageTable();
    // clang-format off
    const float expected[6][5] = {
        {0,    0,    0,     0,    0},
        {1,    1,    1,     1,    0},
        {5,    2.5f, 1,     0.1f, 0},
        {5,    2.5f, 1.5f,  1,    0},
        {0.5f, 2,    1.25f, 1,    0},
        {0.5f, 1.5f, 1.25f, 1,    0},
    };
    // clang-format on
    for (int kind = 0; kind < 6; ++kind) {
        for (int target = 0; target < 5; ++target)
            EXPECT_EQ(DamageFactorTable[kind][target], expected[kind][target]) << kind << "," << target;
    }
    // Filling the table again gives the same factors, so repeated calls from other tests do no
    // harm.
    FillDamageTable();
    EXPECT_EQ(DamageFactorTable[4][1], 2.0f);
}

TEST(DamageRules, ComputeDamageDividesByArmourPlusOne) {
    FillDamageTable();
    struct Case {
        float amount;
        uint32_t kind;
        float armour;
        uint32_t target;
        float result;
    };
    // The result is amount × factor ÷ (armour + 1). For example, 100 of kind 5 on class 1 gives
    // 100 × 1.5 ÷ 2 = 75, and 90 of kind 4 with armour 2 gives 90 × 2 ÷ 3 = 60. With armour 0 the
    // result is amount × factor, here 100.
    const Case cases[] = {
        {100, 5, 1.0f, 1, 75},
        {100, 3, 1.0f, 3, 50},
        {100, 2, 1.0f, 3, 5},
        {200, 5, 1.0f, 1, 150},
        {5000, 5, 1.0f, 1, 3750},
        {25, 5, 1.0f, 3, 12.5f},
        {0.2f, 1, 1.0f, 3, 0.1f},
        {100, 0, 1.0f, 1, 0},
        {100, 3, 1.0f, 4, 0},
        {90, 4, 2.0f, 1, 60},
        {100, 1, 0.0f, 0, 100},
        // Outside the table: no damage.
        {100, 6, 1.0f, 1, 0},
        {100, 1, 1.0f, 5, 0},
        {100, 0xFFFFFFFFu, 1.0f, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ComputeDamage(c.amount, c.kind, c.armour, c.target), c.result)
            << c.amount << " kind " << c.kind << " class " << c.target;
}

}  // namespace
