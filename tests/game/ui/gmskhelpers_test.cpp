// Skill texts and numbers over the synthetic skill table: scaled quantities, captions and their type
// lines, attribute levels (attributes and titles), usability on a map, and quarter fractions. Coded texts
// are compared with the texts built directly from their parts.
#include "base/rtl/str.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmskhelpers.h"
#include "tests/game/ui/uiseamtestutil.h"
#include "tests/game/ui/uitestutil.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace gmskhelpers_test {

// The clients as a test sets them.
struct Fake {
    // Zero means none for the agent ids. The hero lookup below answers 1 only for a nonzero agent
    // equal to hero, so with the defaults no agent, not even agent 0, counts as a hero.
    u32 controlled = 0, hero = 0;
    // Signed, because the attribute test feeds in -3 to see the level clamped to 0.
    i32 attribute = 0;
    bool track = false;
    CharCliTitleTrack trackData = {};
    // In both chapter masks bit n stands for campaign n, so 1u << 3 opens campaign 3. The fakes
    // hand out mask and maskPvp separately, and the code under test has to pick one by pvpRules.
    u32 mapId = 0, mapType = 0, deckMode = 0, mask = 0, maskPvp = 0, pvpRules = 0, pvpChar = 0,
        profession = 0;
};
// The lambdas in FakeProcs capture nothing, so the state they answer from sits at namespace scope.
// A test changes a field and the next call sees it, with no need to register again.
Fake s_fake;

UiSeamFakes FakeProcs() {
    UiSeamFakes p;
    p.character.charCliAgentGetControlled = [] { return s_fake.controlled; };
    p.character.charCliHeroGetByAgent = [](u32 agent) { return (u32)(agent && agent == s_fake.hero); };
    p.character.charCliAgentGetAttribute = [](u32, u32) { return s_fake.attribute; };
    // The track data is written out even when the answer is "not found". The no-track case relies
    // on this: it supplies {9, 0, 10} and still expects level 0, so the return value has to decide
    // and not the data.
    p.character.charCliTitleFind = [](u32, CharCliTitleTrack *t) {
        *t = s_fake.trackData;
        return s_fake.track;
    };
    p.character.charCliIsPvpCharacter = [] { return s_fake.pvpChar; };
    p.character.charCliAgentGetPrimaryProfession = [](u32) { return s_fake.profession; };
    p.mission.missionCliGetMapId = [] { return s_fake.mapId; };
    p.mission.missionCliGetMapType = [] { return s_fake.mapType; };
    p.mission.missionCliIsMapDeckMode = [] { return s_fake.deckMode; };
    p.mission.missionCliGetChapterAccessMask = [] { return s_fake.mask; };
    p.mission.missionCliGetChapterAccessMaskPvp = [] { return s_fake.maskPvp; };
    p.mission.missionCliIsPvpRules = [] { return s_fake.pvpRules; };
    return p;
}

// Copies the coded text up to its terminator, so that EXPECT_EQ compares contents instead of
// pointers. Two texts that would read the same but are coded from different parts still count as
// different.
std::u16string Words(const TextCoded *coded) {
    return std::u16string(coded, StrLen(coded));
}

// The first skill that fits, 0 when none does.
u32 FindSkill(const std::function<bool(const ConstSkill &)> &fits) {
    // The search starts at 1 because 0 is the answer for "no match", and it goes in table order,
    // so the same table gives the same skill on each run.
    for (u32 id = 1; id < SKILLS; ++id)
        if (fits(*ConstSkillGet(id))) return id;
    return 0;
}

class GmSkHelpersTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // s_fake outlives the fixture, so it is cleared here; otherwise one test's map, masks or
        // title track would leak into the next.
        s_fake = {};
        m_procs = FakeProcs();
        m_procs.Register();
    }
    void TearDown() override {
        UiSeamFakes::Reset();
        UiTest::TearDown();
    }
    UiSeamFakes m_procs;
};

// Builds the expected text piece by piece with the same text ids and compares coded words. The
// order matters: opening colour tag, number or range, closing tag. The equal-value case appends
// one piece and the other two append three.
TEST_F(GmSkHelpersTest, AScaledQuantityIsColouredOnlyWhenItScales) {
    struct Case {
        u32 lowest, highest, a, b;
        bool coloured, range;
    } cases[] = {
        {0, 12, 10, 10, false, false}, // equal values: one plain number over any levels
        {5, 5, 10, 40, true, false},   // one level: one coloured number
        {0, 12, 10, 40, true, true},   // a range of levels: a coloured range
    };
    for (const Case &c : cases) {
        TArray<TextCoded> got, want;
        GmSkillFormatScaledValue(&got, c.lowest, c.highest, c.a, c.b);
        // The values a and b are the ones for level 0 and level 15, as the caption test passes
        // them from the skill row. Text 4 takes only lo, which is enough for the first two cases
        // because their lo and hi agree.
        const u32 lo = ConstSkillScaleValue(c.lowest, c.a, c.b),
                  hi = ConstSkillScaleValue(c.highest, c.a, c.b);
        if (c.coloured) TextAppend(&want, 8, {TextParamText(TEXT_PARAM_STR1, u"<c=#8fff8f>")});
        if (c.range)
            TextAppend(&want, 859, {TextParamNumber(1, lo), TextParamNumber(2, hi)});
        else
            TextAppend(&want, 4, {TextParamNumber(1, lo)});
        if (c.coloured) TextAppend(&want, 8, {TextParamText(TEXT_PARAM_STR1, u"</c>")});
        EXPECT_EQ(Words(got.Ptr()), Words(want.Ptr())) << c.a << " " << c.b;
    }
}

TEST_F(GmSkHelpersTest, TheCaptionJoinsTypeDescriptionAndAttributeLine) {
    // The filter keeps the caption predictable: a type 8 skill without the elite flag has type
    // text 940, and title == TITLES means that no title is attached to it.
    const u32 skill = FindSkill(
        [](const ConstSkill &s) { return s.type == 8 && !(s.flags & SKILLFLAG_ELITE) && s.title == TITLES; });
    ASSERT_NE(skill, 0u);
    const ConstSkill &row = *ConstSkillGet(skill);
    TArray<TextCoded> q[3], description, type, attribute;
    GmSkillFormatScaledValue(&q[0], 0, 12, row.value1Level0, row.value1Level15);
    GmSkillFormatScaledValue(&q[1], 0, 12, row.value2Level0, row.value2Level15);
    GmSkillFormatScaledValue(&q[2], 0, 12, row.value3Level0, row.value3Level15);
    // Parameters 10 to 12 are used at two depths: here they carry the three scaled quantities into
    // the description, and in text 876 below they carry type, description and attribute line. Each
    // level therefore has to be encoded before it goes into the next.
    TextEncodeInto(
        &description, row.descriptionText,
        {TextParamCoded(10, q[0].Ptr()), TextParamCoded(11, q[1].Ptr()), TextParamCoded(12, q[2].Ptr())});
    TextEncodeIdInto(&type, 940);
    TextEncodeIdInto(&attribute, 1); // type 8 never shows an attribute line
    const std::u16string want =
        Words(TextEncode(876, {TextParamCoded(10, type.Ptr()), TextParamCoded(11, description.Ptr()),
                               TextParamCoded(12, attribute.Ptr())}));
    // Set explicitly because other tests of this class leave the concise preference on, while the
    // expected caption is built from the full descriptionText.
    PrefSetFlag(GM_SKILL_PREF_CONCISE, 0);
    EXPECT_EQ(Words(GmSkillGetDescription(skill)), want);
    EXPECT_EQ(Words(GmSkillGetDescriptionText(skill, 0, 12, 0)), want);
    // At one level every quantity is a single number.
    const std::u16string atZero = Words(GmSkillGetDescriptionAtLevel(skill, 0));
    EXPECT_EQ(atZero, Words(GmSkillGetDescriptionText(skill, 0, 0, 0)));
    // Checks both directions. A quantity with equal end values is one plain number at any levels,
    // so the level 0 caption equals the 0 to 12 caption exactly when all three pairs are equal.
    // One differing pair turns a range into a single number and the texts part.
    EXPECT_EQ(atZero == want, row.value1Level0 == row.value1Level15 &&
                                  row.value2Level0 == row.value2Level15 &&
                                  row.value3Level0 == row.value3Level15);
}

TEST_F(GmSkHelpersTest, TypeCaptionsFollowFlagsAndTheConcisePreference) {
    // Elite and half-range skills are left out so that the touch flag alone can account for the
    // change from 948 to 64891 when the concise preference is switched on.
    const u32 touchHex = FindSkill([](const ConstSkill &s) {
        return s.type == 4 && (s.flags & SKILLFLAG_TOUCH) &&
               !(s.flags & (SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE));
    });
    const u32 eliteStance =
        FindSkill([](const ConstSkill &s) { return s.type == 8 && (s.flags & SKILLFLAG_ELITE); });
    const u32 noType = FindSkill([](const ConstSkill &s) { return s.type == 17; });
    const u32 unknown = FindSkill([](const ConstSkill &s) { return s.type == 0; });
    ASSERT_TRUE(touchHex && eliteStance && noType && unknown);
    PrefSetFlag(GM_SKILL_PREF_CONCISE, 0);
    EXPECT_EQ(GmSkillGetTypeTextId(touchHex, 0), 948u); // touch captions only with concise descriptions
    PrefSetFlag(GM_SKILL_PREF_CONCISE, 1);
    EXPECT_EQ(GmSkillGetTypeTextId(touchHex, 0), 64891u);
    EXPECT_EQ(GmSkillGetTypeTextId(touchHex, 1), 948u); // plain
    EXPECT_EQ(GmSkillGetTypeTextId(eliteStance, 0), 941u);
    // The type name drops the elite mark: the same skill has caption 941 through
    // GmSkillGetTypeTextId, but its name is text 940, the one a type 8 skill without the flag
    // gets.
    EXPECT_EQ(Words(GmSkillGetTypeName(eliteStance)), Words(TextEncodeId(940))); // the non-elite caption
    EXPECT_EQ(GmSkillGetTypeTextId(noType, 0), 1u);
    EXPECT_EQ(GmSkillGetTypeTextId(unknown, 0), 3u); // logged, the stand-in caption
    // Type 29 has no caption on deck maps.
    const u32 deck = FindSkill([](const ConstSkill &s) { return s.type == 29; });
    ASSERT_NE(deck, 0u);
    EXPECT_EQ(GmSkillGetTypeTextId(deck, 0), 51773u);
    s_fake.deckMode = 1;
    EXPECT_EQ(GmSkillGetTypeTextId(deck, 0), 1u);
}

// Has no expectations of its own. It walks the whole table under both preference values and both
// values of the second argument, four lookups per skill, so that an assertion raised by any row's
// mix of type and flags surfaces here.
TEST_F(GmSkHelpersTest, EveryRowHasATypeCaptionWithoutBreakingItsRules) {
    for (u32 concise : {0u, 1u}) {
        PrefSetFlag(GM_SKILL_PREF_CONCISE, concise);
        for (u32 id = 1; id < SKILLS; ++id) {
            GmSkillGetTypeTextId(id, 0);
            GmSkillGetTypeTextId(id, 1);
        }
    }
}

TEST_F(GmSkHelpersTest, AttributeLevels) {
    // TITLES and CHAR_ATTRIBS are one past the last title and attribute and mean "none". The three
    // searches therefore pick a skill with an attribute only, one with neither, and one whose
    // level comes from a title.
    const u32 attributeSkill =
        FindSkill([](const ConstSkill &s) { return s.title == TITLES && s.attribute != CHAR_ATTRIBS; });
    const u32 plainSkill =
        FindSkill([](const ConstSkill &s) { return s.title == TITLES && s.attribute == CHAR_ATTRIBS; });
    const u32 titleSkill = FindSkill([](const ConstSkill &s) { return s.title != TITLES; });
    ASSERT_TRUE(attributeSkill && plainSkill && titleSkill);
    // Agent 7 is the controlled character and 9 is a hero. Agent 8, used at the end, is neither.
    s_fake.controlled = 7;
    s_fake.hero = 9;
    s_fake.attribute = 11;
    EXPECT_EQ(GmSkillGetAttributeLevel(attributeSkill, 7), 11u);
    s_fake.attribute = -3;
    EXPECT_EQ(GmSkillGetAttributeLevel(attributeSkill, 7), 0u);
    EXPECT_EQ(GmSkillGetAttributeLevel(plainSkill, 7), 0u);
    // The level is rank * 30 / divisor, capped at 15. So {4, 0, 10} gives 120 / 10 = 12, {5, 0,
    // 10} reaches exactly 15, and {9, 0, 10} would give 27 and is cut to 15. The zero divisor has
    // to be caught before the division.
    struct Case {
        bool track;
        CharCliTitleTrack data;
        u32 agent, level;
    } cases[] = {
        {true, {4, 0, 10}, 7, 12}, // 4 * 30 / 10
        {true, {5, 0, 10}, 7, 15}, // half the divisor: the top level
        {true, {9, 0, 10}, 7, 15}, // never above 15
        {false, {9, 0, 10}, 7, 0}, // no track with points
        {true, {9, 0, 10}, 9, 0},  // heroes have no titles
        {true, {9, 0, 0}, 7, 0},   // a zero divisor from the server gives no level
        {true, {9, 1, 10}, 7, 0},  // a tier that is not rank-based gives no level (and a log line)
    };
    for (const Case &c : cases) {
        s_fake.track = c.track;
        s_fake.trackData = c.data;
        EXPECT_EQ(GmSkillGetAttributeLevel(titleSkill, c.agent), c.level) << c.data.tierRank;
    }
    // A card or tooltip may outlive the server's change of the controlled character: another agent's
    // titles are unknown, so no level.
    s_fake.track = true;
    s_fake.trackData = {9, 0, 10};
    // The same track gives agent 7 level 15, so the 0 here can only come from the agent not being
    // the controlled one.
    EXPECT_EQ(GmSkillGetAttributeLevel(titleSkill, 8), 0u);
}

TEST_F(GmSkHelpersTest, UsableHere) {
    EXPECT_TRUE(GmSkillIsUsableHere(0));
    // An ordinary map: the chapter decides.
    u32 plainMap = MISSIONS;
    // MISSIONS doubles as "not found yet" and as the loop's stop condition, so the first map that
    // fits is kept. Maps with flag 0x40000, with all skills allowed or with a sealed deck are
    // passed over because other rules would then decide.
    for (u32 m = 0; m < MISSIONS && plainMap == MISSIONS; ++m) {
        const ConstMissionClientData *data = ConstMissionGetClientData(m);
        if (!(data->flags & 0x40000) && !ConstMissionAllowsAllSkills(m) && !ConstMissionUsesSealedDeck(m))
            plainMap = m;
    }
    ASSERT_NE(plainMap, MISSIONS);
    s_fake.mapId = plainMap;
    // Campaign 0 needs no chapter bit, so this skill passes while the mask is still 0; the
    // campaign 3 skill fails until bit 3 is set.
    const u32 anywhere =
        FindSkill([](const ConstSkill &s) { return !s.campaign && !(s.flags & SKILLFLAG_ELITE); });
    const u32 chapter3 =
        FindSkill([](const ConstSkill &s) { return s.campaign == 3 && !(s.flags & SKILLFLAG_ELITE); });
    ASSERT_TRUE(anywhere && chapter3);
    EXPECT_TRUE(GmSkillIsUsableHere(anywhere));
    EXPECT_FALSE(GmSkillIsUsableHere(chapter3));
    s_fake.mask = 1u << 3;
    EXPECT_TRUE(GmSkillIsUsableHere(chapter3));
    // The ordinary mask still has bit 3 set at this point. The refusal that follows shows that
    // under PvP rules it is not consulted.
    s_fake.pvpRules = 1; // PvP rules read the PvP mask
    EXPECT_FALSE(GmSkillIsUsableHere(chapter3));
    s_fake.maskPvp = 1u << 3;
    EXPECT_TRUE(GmSkillIsUsableHere(chapter3));
    // A sealed-deck map with no seed: the chapter test decides too.
    u32 deckMap = MISSIONS;
    for (u32 m = 0; m < MISSIONS && deckMap == MISSIONS; ++m)
        if (ConstMissionUsesSealedDeck(m) && !ConstMissionAllowsAllSkills(m) &&
            !(ConstMissionGetClientData(m)->flags & 0x40000))
            deckMap = m;
    if (deckMap != MISSIONS) {
        // Clears both masks and pvpRules left from the steps above; with them still set the
        // campaign 3 skill would be usable and the check below would fail.
        s_fake = {};
        s_fake.mapId = deckMap;
        PrefSetValue(GM_SKILL_PREF_DECK_SEED, 0);
        EXPECT_TRUE(GmSkillIsUsableHere(anywhere));
        EXPECT_FALSE(GmSkillIsUsableHere(chapter3));
    }
    // Maps that bar flagged skills.
    u32 barMap = MISSIONS;
    for (u32 m = 0; m < MISSIONS && barMap == MISSIONS; ++m)
        if (ConstMissionGetClientData(m)->flags & 0x40000) barMap = m;
    // A campaign 0 skill would pass the chapter test even with an empty mask, so the refusal below
    // has to come from the map's flag 0x40000 meeting the skill's 0x80000.
    const u32 barred = FindSkill([](const ConstSkill &s) { return !s.campaign && (s.flags & 0x80000); });
    if (barMap != MISSIONS && barred) {
        s_fake = {};
        s_fake.mapId = barMap;
        EXPECT_FALSE(GmSkillIsUsableHere(barred));
    }
}

TEST_F(GmSkHelpersTest, FractionsInQuarters) {
    auto whole = [](u32 n) { return Words(TextEncode(4, {TextParamNumber(1, n)})); };
    // Wraps one character as a terminated string in text 8, the carrier for literal text. The
    // characters used below are the Unicode quarter (0x00BC), half (0x00BD) and three quarters
    // (0x00BE) signs.
    auto literal = [](char16_t c) {
        const wchar text[2] = {c, 0};
        return Words(TextEncode(8, {TextParamText(TEXT_PARAM_STR1, text)}));
    };
    auto join = [](const std::u16string &a, const std::u16string &b) {
        return Words(TextConcat(std::u16string(a).c_str(), std::u16string(b).c_str()));
    };
    EXPECT_EQ(Words(GmSkillFormatFraction(0)), Words(TextEncodeId(1)));
    // In quarters 0.1 is 0.4 and 0.01 is 0.04, which would both round to nothing. A value above
    // zero still shows at least one quarter, so that it can be told from 0.
    EXPECT_EQ(Words(GmSkillFormatFraction(0.1f)), join(Words(TextEncodeId(1)), literal(0x00BC)));
    EXPECT_EQ(Words(GmSkillFormatFraction(0.01f)), join(Words(TextEncodeId(1)), literal(0x00BC)));
    EXPECT_EQ(Words(GmSkillFormatFraction(1.5f)), join(whole(1), literal(0x00BD)));
    // 0.74 is 2.96 quarters and rounds to three. Further down, 0.875 is 3.5 quarters and rounds up
    // to four, which carries into the whole number and leaves no fraction sign.
    EXPECT_EQ(Words(GmSkillFormatFraction(0.74f)), join(Words(TextEncodeId(1)), literal(0x00BE)));
    EXPECT_EQ(Words(GmSkillFormatFraction(0.875f)), whole(1));
    EXPECT_EQ(Words(GmSkillFormatFraction(3)), whole(3));
    TestExpectAssertion([] { GmSkillFormatFraction(-0.5f); }, "value >= 0");
}

TEST_F(GmSkHelpersTest, ActivationAndAttributeName) {
    const u32 skill = FindSkill([](const ConstSkill &s) { return s.attribute != CHAR_ATTRIBS; });
    const u32 none = FindSkill([](const ConstSkill &s) { return s.attribute == CHAR_ATTRIBS; });
    EXPECT_EQ(GmSkillGetActivationTime(skill), ConstSkillGet(skill)->activation);
    // Text 1 is what a skill without an attribute gets for a name, so the last check only has to
    // show that a skill with one gets something else.
    EXPECT_EQ(Words(GmSkillGetAttributeName(none)), Words(TextEncodeId(1)));
    EXPECT_NE(Words(GmSkillGetAttributeName(skill)), Words(TextEncodeId(1)));
}

} // namespace gmskhelpers_test
