// Attributes, profession texts, appearance choices and their stored values, rotations, titles, heroes, and
// the country and state lists.
#include "game/const/programmer/constchar.h"

#include "base/rtl/str.h"
#include "game/const/constattrib.h"
#include "game/const/consthero.h"
#include "game/const/consttitle.h"
#include "tests/game/const/consttestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace constchar_test {

namespace {

// Checks the character tables: attributes, texts, appearance choices, weekly rotations, titles,
// heroes, countries and states. The densest part is the appearance round trip.
// ConstCharGetAppearanceCount bounds the choices of a chapter, an encoder turns chapter and choice
// into one stored value, and a decoder turns that value back into a choice and its group, which is
// the chapter. PROPERTIES gives hair colour, hair style and skin colour one common signature, so
// that a single loop can run all of them. The rotation test moves a test clock, so its order of
// weeks matters.
constexpr u32 ROTATION_EPOCH = 222660;
// 7 * 24 * 60 = 10080 minutes. ROTATION_EPOCH is in minutes too, since the two are added up for
// the clock.
constexpr u32 WEEK = 10080;

TEST(ConstAttrib, RowsAndTheirTexts) {
    EXPECT_EQ(ConstAttribGetProfession(0), 5u);
    EXPECT_EQ(ConstAttribGetNameText(0), 2078u);
    EXPECT_EQ(ConstAttribGetDescriptionText(0), 2079u);
    EXPECT_TRUE(ConstAttribIsPrimary(0));
    // One primary attribute per profession 1 to 10, none for the attributes of no profession.
    u32 primaries[CHAR_PROFESSIONS + 1] = {};
    for (u32 a = 0; a < CHAR_ATTRIBS; ++a) {
        u32 profession = ConstAttribGetProfession(a);
        // ASSERT rather than EXPECT, because profession is used as an index into primaries just
        // below and a bad value must end the test first.
        ASSERT_GE(profession, 1u);
        ASSERT_LE(profession, CHAR_PROFESSION_ANY);
        // The bool adds 0 or 1, so each slot ends up as the number of primary attributes of that
        // profession.
        primaries[profession] += ConstAttribIsPrimary(a);
    }
    for (u32 p = 1; p < CHAR_PROFESSIONS; ++p) EXPECT_EQ(primaries[p], 1u) << p;
    EXPECT_EQ(primaries[CHAR_PROFESSION_ANY], 0u);
    TestExpectAssertion([] { ConstAttribGetNameText(CHAR_ATTRIBS); }, "index < arrsize(s_attrib)");
}

TEST(ConstAttrib, EnumerationGoesOnFromItsCursor) {
    u32 cursor = 0;
    EXPECT_EQ(ConstAttribEnumProfession(5, &cursor), 0u);
    // A copy of the cursor taken after the first result must yield the same next attribute, 3. The
    // position is therefore held by the caller and not inside the lookup, and two enumerations can
    // overlap.
    u32 resume = cursor;
    EXPECT_EQ(ConstAttribEnumProfession(5, &cursor), 3u);
    EXPECT_EQ(ConstAttribEnumProfession(5, &resume), 3u);
    // The attributes of profession 5 come as 0, 3, 1, 2, so callers can't count on ascending
    // order.
    EXPECT_EQ(ConstAttribEnumProfession(5, &cursor), 1u);
    EXPECT_EQ(ConstAttribEnumProfession(5, &cursor), 2u);
    EXPECT_EQ(ConstAttribEnumProfession(5, &cursor), CHAR_ATTRIBS);
    // CHAR_ATTRIBS marks the end. Asking again returns it again, so a finished cursor doesn't wrap
    // round to attribute 0.
    EXPECT_EQ(ConstAttribEnumProfession(5, &cursor), CHAR_ATTRIBS);
}

TEST(ConstChar, TextTables) {
    struct Case {
        // The getters share one signature, so a row can name its function and a single loop covers
        // them all.
        u32 (*get)(u32);
        u32 index, text;
    } cases[] = {
        {ConstCharGetProfessionName, 0, 2040},    {ConstCharGetProfessionName, 10, 31549},
        {ConstCharGetProfessionAbbrev, 9, 31553}, {ConstCharGetProfessionInfoText, 10, 34524},
        {ConstCharGetProfessionChapter, 7, 2},    {ConstCharGetProfessionChapter, 10, 3},
        {ConstCharGetConditionName, 8, 24984},    {ConstCharGetDamageName, 13, 2009},
        {ConstCharGetDamageItemName, 11, 2018},   {ConstCharGetFactionName, 3, 95122},
        {ConstCharGetKindName, 0, 2039},          {ConstCharGetKindSlayingName, 11, 2403},
        {ConstCharGetMissionMedal, 1, 33633},     {ConstCharGetMissionMedal, 3, 33634},
    };
    for (const Case &c : cases) EXPECT_EQ(c.get(c.index), c.text) << c.index;
    TestExpectAssertion([] { ConstCharGetMissionMedal(CHAR_MISSION_MEDAL_NONE); },
                        "missionMedal != CHAR_MISSION_MEDAL_NONE");
    TestExpectAssertion([] { ConstCharGetProfessionName(CHAR_PROFESSIONS); },
                        "profession < CHAR_PROFESSIONS");
}

TEST(ConstChar, AppearanceCounts) {
    struct Case {
        // The rows with count 0 matter as much as the others: appearances 3 and 6, profession 7 in
        // chapter 0, and professions 0 and 11 give 0 and no assertion. The round trip below relies
        // on this to skip chapters in which a profession has no choices.
        u32 appearance, chapter, profession, sex, count;
    } cases[] = {
        {0, 0, 1, 0, 9},  {0, 0, 1, 1, 16}, {0, 1, 6, 1, 8}, {0, 2, 9, 0, 10},  {0, 2, 10, 1, 9},
        {1, 0, 4, 0, 11}, {1, 0, 4, 1, 11}, {1, 1, 7, 1, 7}, {1, 2, 10, 0, 16}, {2, 0, 3, 0, 12},
        {2, 1, 8, 0, 9},  {2, 2, 9, 1, 13}, {7, 0, 6, 1, 9}, {7, 1, 8, 0, 7},   {7, 2, 1, 0, 8},
        {3, 0, 1, 0, 0},  {6, 2, 9, 1, 0},  {0, 0, 7, 0, 0}, {0, 0, 0, 0, 0},   {1, 1, 11, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConstCharGetAppearanceCount(c.appearance, c.chapter, c.profession, c.sex), c.count)
            << c.appearance << " " << c.chapter << " " << c.profession << " " << c.sex;
}

TEST(ConstChar, ChapterChoicesToStoredValues) {
    // Hair colour: chapter 1 by table, chapter 2 by offset; chapter 0 and professions 7 to 10 store the
    // index.
    const u32 hair1[] = {5, 2, 0, 6, 3, 1, 4, 7};
    // The table is a permutation of 0 to 7, so these eight chapter-1 choices reuse values that
    // chapter 0 stores as plain indices.
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(ConstCharEncodeHairColor(i, 1, 1), hair1[i]);
    EXPECT_EQ(ConstCharEncodeHairColor(10, 1, 4), 9u);
    // The offset here is 11: choice 3 is stored as 3 + 11 = 14.
    EXPECT_EQ(ConstCharEncodeHairColor(3, 2, 2), 14u);
    EXPECT_EQ(ConstCharEncodeHairColor(3, 0, 2), 3u);
    EXPECT_EQ(ConstCharEncodeHairColor(5, 1, 7), 5u);
    EXPECT_EQ(ConstCharEncodeHairColor(5, 2, 9), 5u);
    // Skin colour: choice 5 of chapter 1 stores 0; profession 5's chapter-2 choice 7 stores 6.
    EXPECT_EQ(ConstCharEncodeSkinColor(4, 1, 1), 12u);
    // Choice 5 is cut out of the run: choice 4 stores 12 and choice 6 stores 13, so the choices
    // after it sit one lower than a plain offset would put them.
    EXPECT_EQ(ConstCharEncodeSkinColor(5, 1, 1), 0u);
    EXPECT_EQ(ConstCharEncodeSkinColor(6, 1, 1), 13u);
    EXPECT_EQ(ConstCharEncodeSkinColor(6, 1, 3), 13u);
    EXPECT_EQ(ConstCharEncodeSkinColor(5, 1, 6), 0u);
    EXPECT_EQ(ConstCharEncodeSkinColor(0, 1, 6), 9u);
    // The same pattern at the end of a run: choice 6 stores 6 + 11 = 17, but choice 7 goes back to
    // the existing value 6.
    EXPECT_EQ(ConstCharEncodeSkinColor(7, 2, 5), 6u);
    EXPECT_EQ(ConstCharEncodeSkinColor(6, 2, 5), 17u);
    EXPECT_EQ(ConstCharEncodeSkinColor(2, 2, 2), 15u);
    // Hair style: profession 3's own rules, profession 1's chapter 2 for sex 0, else the counts before.
    struct Case {
        // Shared styles interrupt a run. For profession 3, sex 1, chapter 1, choices 5, 6 and 7
        // store 15, 4 and 16. Where plain offsets apply they grow with the chapter: profession 4,
        // sex 1 stores choice 1 as 1 + 11 = 12 in chapter 1 and as 1 + 21 = 22 in chapter 2.
        u32 index, chapter, profession, sex, value;
    } styles[] = {
        {5, 1, 3, 1, 15}, {6, 1, 3, 1, 4},  {7, 1, 3, 1, 16}, {0, 1, 3, 0, 0},  {3, 1, 3, 0, 14},
        {2, 2, 3, 1, 21}, {3, 2, 3, 1, 4},  {4, 2, 3, 1, 22}, {0, 2, 3, 0, 0},  {1, 2, 3, 0, 19},
        {0, 2, 1, 0, 18}, {1, 2, 1, 0, 0},  {2, 2, 1, 0, 19}, {2, 2, 1, 1, 22}, {2, 1, 1, 0, 11},
        {1, 1, 4, 1, 12}, {1, 2, 4, 1, 22}, {3, 1, 7, 0, 3},  {3, 2, 9, 0, 3},  {4, 0, 2, 0, 4},
    };
    for (const Case &c : styles)
        EXPECT_EQ(ConstCharEncodeHairStyle(c.index, c.chapter, c.profession, c.sex), c.value)
            << c.index << " " << c.chapter << " " << c.profession << " " << c.sex;
}

using Encode = u32 (*)(u32 index, u32 chapter, u32 profession, u32 sex);
using Decode = void (*)(u32 value, u32 profession, u32 *index, u32 *group, u32 sex);

// One appearance property as the round-trip loop needs it. encode and decode must be a matching
// pair, appearance must select the same property in ConstCharGetAppearanceCount, and count gives
// the number of distinct stored values over all chapters.
struct Property {
    const char *name;
    u32 appearance;
    Encode encode;
    Decode decode;
    u32 (*count)(u32 profession, u32 sex);
};

// The hair and skin colour functions take no sex, so small lambdas accept and drop it. These must
// stay without captures, or they no longer convert to the plain function pointers in Property.
const Property PROPERTIES[] = {
    {"hair colour", CHAR_APPEARANCE_HAIR_COLOR,
     [](u32 i, u32 c, u32 p, u32) { return ConstCharEncodeHairColor(i, c, p); },
     [](u32 v, u32 p, u32 *i, u32 *g, u32) { ConstCharDecodeHairColor(v, p, i, g); },
     [](u32 p, u32) { return ConstCharGetHairColorCount(p); }},
    {"hair style", CHAR_APPEARANCE_HAIR_STYLE, ConstCharEncodeHairStyle, ConstCharDecodeHairStyle,
     ConstCharGetHairStyleCount},
    {"skin colour", CHAR_APPEARANCE_SKIN_COLOR,
     [](u32 i, u32 c, u32 p, u32) { return ConstCharEncodeSkinColor(i, c, p); },
     [](u32 v, u32 p, u32 *i, u32 *g, u32) { ConstCharDecodeSkinColor(v, p, i, g); },
     [](u32 p, u32) { return ConstCharGetSkinColorCount(p); }},
};

// Every chapter's choices together make exactly the profession's count of distinct stored values, and each
// stored value decodes to the earliest chapter's choice that stores it.
TEST(ConstChar, StoredValuesDecodeToTheirEarliestChoice) {
    for (const Property &prop : PROPERTIES) {
        for (u32 p = 1; p < CHAR_PROFESSIONS; ++p) {
            for (u32 sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex) {
                // A new set for each profession and sex, kept across the chapters so that values
                // shared between chapters are noticed.
                std::set<u32> values;
                // Chapters must run upwards: the first insertion of a value is taken as its
                // earliest choice.
                for (u32 chapter = 0; chapter < CHAR_APPEARANCE_CHAPTERS; ++chapter) {
                    for (u32 i = 0, n = ConstCharGetAppearanceCount(prop.appearance, chapter, p, sex); i < n;
                         ++i) {
                        u32 value = prop.encode(i, chapter, p, sex);
                        EXPECT_LT(value, CHAR_APPEARANCE_VALUES);
                        // insert reports false for a value already stored. Hair colour choice 2 of
                        // chapter 1, profession 1, stores 0, which choice 0 of chapter 0 has put
                        // in the set, so the exact comparison below is skipped for it.
                        bool first = values.insert(value).second;
                        // Start values that no valid result has, so an output the decoder leaves
                        // unwritten fails the checks below.
                        u32 index = 99, group = 99;
                        prop.decode(value, p, &index, &group, sex);
                        EXPECT_LE(group, chapter) << prop.name << " " << p << " " << value;
                        // Holds for shared values as well: the decoded choice may differ from the
                        // one encoded, but it must store the same value.
                        EXPECT_EQ(prop.encode(index, group, p, sex), value)
                            << prop.name << " " << p << " " << value;
                        if (first) {
                            EXPECT_EQ(group, chapter) << prop.name << " " << p << " " << value;
                            EXPECT_EQ(index, i) << prop.name << " " << p << " " << value;
                        }
                    }
                }
                // The size of the set is compared, not the sum of the chapter counts, because a
                // shared value counts once.
                EXPECT_EQ(values.size(), prop.count(p, sex))
                    << prop.name << " of profession " << p << ", sex " << sex;
            }
        }
    }
}

TEST(ConstChar, ValuesNoChapterStoresKeepTheCallersGroup) {
    u32 index = 0, group = 7;
    ConstCharDecodeHairColor(30, 1, &index, &group); // profession 1 stores 0 to 23
    EXPECT_EQ(index, 30u);
    // An unknown value comes back unchanged as the index and the group isn't written. A caller has
    // to set the group beforehand to get a defined result.
    EXPECT_EQ(group, 7u);
    // 32 and above count as 0.
    ConstCharDecodeHairColor(40, 1, &index, &group);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(group, 0u);
    // Profession 1's chapter-1 choice 2 stores 0: 0 decodes to chapter 0.
    ConstCharDecodeHairColor(ConstCharEncodeHairColor(2, 1, 1), 1, &index, &group);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(group, 0u);
    // A chapter-1 value of its own decodes to the chapter-1 choice.
    ConstCharDecodeSkinColor(13, 1, &index, &group);
    // 13 is what choice 6 of chapter 1 stores for profession 1, as checked above, and chapter 0
    // doesn't store it.
    EXPECT_EQ(index, 6u);
    EXPECT_EQ(group, 1u);
}

TEST(ConstChar, WeeklyRotations) {
    // Nine entries here and six in b, so the pair of rotations repeats after 18 weeks. Week 1000
    // gives a[1] = 130 and b[4] = 6.
    const u32 a[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
    const u32 b[] = {28, 9, 14, 92, 6, 30};
    ConstTestContext context;
    for (u32 week : {0u, 1u, 5u, 8u, 9u, 10u, 17u, 1000u}) { // in increasing order: the clock moves forward
        // The first and the last minute of a week must agree, which pins the change to the exact
        // week boundary.
        for (u32 minute : {0u, WEEK - 1}) {
            context.SetMinute(ROTATION_EPOCH + week * WEEK + minute);
            EXPECT_EQ(ConstCharGetWeeklyRotationA(), a[week % 9]) << week;
            EXPECT_EQ(ConstCharGetWeeklyRotationB(), b[week % 6]) << week;
        }
    }
}

TEST(ConstChar, MercenariesAndAllegiances) {
    // These ids, 28 to 35, are the heroes whose texts run in sequence in the hero test below.
    for (u32 slot = 0; slot < 8; ++slot) EXPECT_EQ(ConstCharGetMercenaryHeroId(slot), 28 + slot);
    TestExpectAssertion([] { ConstCharGetMercenaryHeroId(8); }, "id < 8");
    EXPECT_TRUE(ConstCharIsNonCombatAllegiance(0x6E6F6E63));
    EXPECT_TRUE(ConstCharIsNonCombatAllegiance(0x6E6F6E6E));
    // Differs from the two accepted values in its last byte alone, so the comparison has to cover
    // the whole value.
    EXPECT_FALSE(ConstCharIsNonCombatAllegiance(0x6E6F6E64));
    EXPECT_FALSE(ConstCharIsNonCombatAllegiance(0));
}

TEST(ConstTitle, RowsByTitle) {
    EXPECT_EQ(ConstTitleGet(0)->nameText, 16419u);
    EXPECT_EQ(ConstTitleGet(TITLES - 1)->nameText, 88535u);
    // The id stored in a row must equal its index, so a row inserted or moved out of order fails
    // here.
    for (u32 t = 0; t < TITLES; ++t) EXPECT_EQ(ConstTitleGet(t)->id, t);
    TestExpectAssertion([] { ConstTitleGet(TITLES); }, "index < arrsize(s_titleClientData)");
}

TEST(ConstHero, UnlockCostsFilesAndTexts) {
    const ConstHeroClientData &none = *ConstHeroGet(0);
    EXPECT_EQ(none.unlockCost, 0u);
    EXPECT_EQ(none.file, 0u);
    EXPECT_EQ(none.nameText, CONST_TEXT_NONE);
    // Starts at 1 because hero 0 is the empty row checked above, without cost, file or text.
    for (u32 h = 1; h < HEROES; ++h) {
        const ConstHeroClientData &hero = *ConstHeroGet(h);
        EXPECT_EQ(hero.id, h);
        EXPECT_EQ(hero.file, 157942u);
        u32 cost = h == 16                                                          ? 999999
                   : h == 17                                                        ? 7777
                   : h == 37                                                        ? 10000
                   : (h >= 2 && h <= 4) || h == 10 || h == 12 || h == 15 || h == 36 ? 6000
                                                                                    : 3000;
        EXPECT_EQ(hero.unlockCost, cost) << h;
        if (h >= 28 && h <= 35) {
            // Name texts follow the hero id: hero 30 has 93656 + 30 - 28 = 93658. The other two
            // texts repeat the name.
            EXPECT_EQ(hero.nameText, 93656 + h - 28);
            EXPECT_EQ(hero.texts[0], hero.nameText);
            EXPECT_EQ(hero.texts[1], hero.nameText);
        }
    }
    TestExpectAssertion([] { ConstHeroGet(HEROES); }, "index < arrsize(s_heroClientData)");
}

using ConstCharTest = ConstTest;

TEST_F(ConstCharTest, CountriesAndStatesByIndex) {
    struct Case {
        // AN and LC each appear at two indices, so a code alone doesn't lead back to one index.
        // The name texts are distinct, as checked below.
        u32 index;
        const char16_t *code;
    } countries[] = {{0, u"AF"},   {84, u"US"},  {129, u"AN"}, {155, u"AN"},
                     {166, u"LC"}, {174, u"LC"}, {195, u"ZW"}};
    for (const Case &c : countries)
        EXPECT_EQ(std::u16string(ConstCountryGetCode(c.index)), c.code) << c.index;
    EXPECT_EQ(CodedOf(ConstCountryGetName(0)).m_id, 205u);
    std::vector<u32> ids;
    for (u32 i = 0; i < CONST_COUNTRIES; ++i) {
        ASSERT_EQ(StrLen(ConstCountryGetCode(i)), 2u) << i;
        ids.push_back(CodedOf(ConstCountryGetName(i)).m_id);
    }
    // unique drops only neighbouring duplicates, so the ids must be sorted first. If it returns
    // the old end, no id occurs twice.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    // An index past the end gives null here and for the states, not an assertion as for titles and
    // heroes, so callers must test the result.
    EXPECT_EQ(ConstCountryGetCode(CONST_COUNTRIES), nullptr);
    EXPECT_EQ(ConstCountryGetName(CONST_COUNTRIES), nullptr);

    EXPECT_EQ(std::u16string(ConstStateGetCode(0)), u"AL");
    EXPECT_EQ(std::u16string(ConstStateGetCode(60)), u"Ot");
    EXPECT_EQ(CodedOf(ConstStateGetName(0)).m_id, 40400u);
    EXPECT_EQ(CodedOf(ConstStateGetName(60)).m_id, 40460u);
    EXPECT_EQ(ConstStateGetCode(CONST_STATES), nullptr);
    EXPECT_EQ(ConstStateGetName(CONST_STATES), nullptr);
}

} // namespace

} // namespace constchar_test
