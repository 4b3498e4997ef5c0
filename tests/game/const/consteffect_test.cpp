// Visual effects and the small look tables: auras, glows, marks, streaks, feats, sound environments and the
// licence rows.
#include "game/const/consteffect.h"

#include "game/const/constaura.h"
#include "game/const/consteula.h"
#include "game/const/constfeat.h"
#include "game/const/constglow.h"
#include "game/const/constmissioncli.h"
#include "game/const/constnpcbang.h"
#include "game/const/constsound.h"
#include "game/const/conststreak.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace consteffect_test {

namespace {

TEST(ConstEffect, RowsAndTheAlternativeModel) {
    // EFFECTS marks alt and plain as not yet found. The loop keeps the first match for each, and
    // the ASSERT_LT checks stop the test if either is still missing.
    u32 usual = 0, alt = EFFECTS, plain = EFFECTS;
    for (u32 i = 0; i < EFFECTS; ++i) {
        const ConstEffect &effect = *ConstEffectGet(i);
        EXPECT_EQ(effect.index, i);
        usual += effect.packed == EFFECT_PACKED_USUAL;
        if (effect.altModelFile && alt == EFFECTS) alt = i;
        if (effect.modelFile && !effect.altModelFile && plain == EFFECTS) plain = i;
    }
    EXPECT_GT(usual, EFFECTS / 2);
    ASSERT_LT(alt, EFFECTS);
    ASSERT_LT(plain, EFFECTS);
    EXPECT_EQ(ConstEffectGetModelFile(alt), ConstEffectGet(alt)->modelFile);
    // A copy of the default procs with only isRegionAltContent replaced, so the rest behaves as
    // before. It is static because it is registered by address.
    static const MissionCliProcs altContent = [] {
        MissionCliProcs procs = g_missionCliSeam.Defaults();
        procs.isRegionAltContent = [] { return true; };
        return procs;
    }();
    // From here until the table is withdrawn only EXPECT checks are used: a failed ASSERT would
    // return early and leave the alternative content switched on for later tests.
    g_missionCliSeam.Register(&altContent);
    EXPECT_EQ(ConstEffectGetModelFile(alt), ConstEffectGet(alt)->altModelFile);
    // An effect without an alternative model keeps its usual one even while alternative content is
    // on.
    EXPECT_EQ(ConstEffectGetModelFile(plain), ConstEffectGet(plain)->modelFile);
    g_missionCliSeam.Register(nullptr);
    TestExpectAssertion([] { ConstEffectGet(EFFECTS); }, "index < arrsize(s_effect)");
}

TEST(ConstEffect, LookTablesByIndex) {
    for (u32 i = 0; i < AURAS; ++i) EXPECT_EQ(ConstAuraGet(i)->index, i);
    for (u32 i = 0; i < GLOWS; ++i) EXPECT_EQ(ConstGlowGet(i)->index, i);
    for (u32 i = 0; i < NPC_BANGS; ++i) EXPECT_EQ(ConstNpcBangGet(i)->index, i);
    for (u32 i = 0; i < FEATS; ++i) EXPECT_EQ(ConstFeatGet(i)->index, i);
    u32 usual = 0;
    // The float is compared exactly, so only rows that store the very value 0.1f count as usual.
    for (u32 i = 0; i < STREAK_CLASSES; ++i) usual += ConstStreakGet(i)->value == 0.1f;
    EXPECT_GT(usual, STREAK_CLASSES / 2);
    // Both outputs start at 99, so an accessor that failed to write one of them would be noticed.
    u32 kind = 99, value = 99;
    ConstSoundGetEnvironment(SOUND_ENVIRONMENTS - 1, &kind, &value);
    EXPECT_NE(kind, 99u);
    EXPECT_NE(value, 99u);
    // Lambdas without captures convert to plain function pointers. Each call passes the table's
    // size, the first index outside it, and must fail with the listed assertion text.
    struct Case {
        void (*call)();
        const char *assertion;
    } bounds[] = {
        {[] { ConstAuraGet(AURAS); }, "index < arrsize(s_aura)"},
        {[] { ConstGlowGet(GLOWS); }, "index < arrsize(s_glow)"},
        {[] { ConstNpcBangGet(NPC_BANGS); }, "index < arrsize(s_npcBang)"},
        {[] { ConstStreakGet(STREAK_CLASSES); }, "index < arrsize(s_streakClass)"},
        {[] { ConstFeatGet(FEATS); }, "index < arrsize(s_featData)"},
        {[] { ConstSoundGetEnvironment(SOUND_ENVIRONMENTS, nullptr, nullptr); },
         "index < arrsize(s_soundEnvironment)"},
        {[] { ConstEulaGet(EULA_TERRITORIES); }, "index < arrsize(s_eula)"},
    };
    for (const Case &c : bounds) TestExpectAssertion(c.call, c.assertion);
}

// The row number must equal the territory it names, as the accessor is called by territory. A
// count may fill all EULA_COLUMNS but is at least 1.
TEST(ConstEula, OneRowPerTerritory) {
    for (u32 t = 0; t < EULA_TERRITORIES; ++t) {
        const ConstEula &row = *ConstEulaGet(t);
        EXPECT_EQ(row.territory, t);
        EXPECT_GE(row.count, 1u);
        EXPECT_LE(row.count, EULA_COLUMNS);
    }
}

} // namespace

} // namespace consteffect_test
