// The constant tables' edge cases, one table of them, and the sort that fixes their enumeration orders.
#include "base/rtl/math.h"
#include "game/const/constattrib.h"
#include "game/const/constcredits.h"
#include "game/const/constskill.h"
#include "game/const/conststore.h"
#include "game/const/constworld.h"
#include "game/const/constworldmap.h"
#include "game/const/programmer/constchar.h"
#include "game/const/programmer/constguild.h"
#include "game/const/programmer/constobserve.h"
#include "game/const/programmer/constsealeddeck.h"
#include "game/const/programmer/constsort.h"
#include "game/const/tool/constitemcolor.h"
#include "tests/game/const/consttestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace const_test {

// The generated world-map lists themselves, to check which entry the accessor reads.
namespace generated {
#include "game/const/constgen/constworldmap.inc"
} // namespace generated

namespace {

// Copies the built deck into a std::vector, so that the rows below can compare whole decks with
// ==, index single cards and take a size. The same four arguments are expected to give the same
// deck, so rows may build a deck twice rather than keep it.
std::vector<u32> Deck(u32 seed, u32 size, u32 profession, bool noExtra = false) {
    TArray<u32> deck;
    ConstSealedDeckBuild(&deck, seed, size, profession, noExtra);
    return std::vector<u32>(deck.Ptr(), deck.Ptr() + deck.Count());
}

// A bar whose every slot holds the skill.
u32 SelfConflicts(u32 skill) {
    // The filler SKILLS goes into every slot and slot 3 alone then gets the skill, so a conflict
    // of the skill with itself can only show as bit 3 of the mask, 1 << 3 = 8. A mask of 0 means
    // no slot conflicts.
    u32 bar[SKILL_BAR_SLOTS];
    std::fill(bar, bar + SKILL_BAR_SLOTS, SKILLS);
    bar[3] = skill;
    return ConstSkillGetBarConflictMask(skill, 0, bar);
}

// The rotation is read from the test context's clock, so the context must still be in scope when
// the accessor runs. Minute 222660 starts week 0 and a week is 7 * 24 * 60 = 10080 minutes, so
// week 10 starts at 222660 + 100800 = 323460.
u32 RotationAtMinute(u32 minutes) {
    ConstTestContext context;
    context.SetMinute(minutes);
    return ConstCharGetWeeklyRotationA();
}

// Shift components scaled to integers, so that the table holds integers only.
i64 Milli(float v) {
    // Rounds to the nearest thousandth rather than cutting off, so float noise does not change the
    // integer. Values closer than that merge: 0.9999 becomes 999.9 and then 1000, the same as 1.0.
    return (i64)std::lround(v * 1000.0f);
}

// An empty category between categories with rows answers none at once, and again from its cursor.
i64 EmptyCreditCategoryAnswersNone() {
    // Starts at 1 because each candidate needs a neighbour on both sides. The neighbours use
    // cursors of their own, so that the candidate's cursor is still 0 at its first call.
    for (u32 category = 1; category < 100; ++category) {
        u32 before = 0, after = 0, cursor = 0;
        if (!ConstCreditsEnumCategory(category - 1, &before) ||
            !ConstCreditsEnumCategory(category + 1, &after))
            continue;
        // A category with rows is no candidate. For an empty one this call has already used the
        // cursor, and the next call passes the same cursor on to see that the answer stays null.
        if (ConstCreditsEnumCategory(category, &cursor)) continue;
        return ConstCreditsEnumCategory(category, &cursor) == nullptr ? 1 : 0;
    }
    // No empty category between two filled ones was found. The value differs from the expected 1,
    // so the edge case fails instead of passing without having tested anything.
    return -1;
}

// Component k of a dye's shift scaled back to its byte (x 1000), for material 7.
i64 Dyed(u32 packed, u32 k) {
    // Component 1 is a byte divided by 64, so a factor of 64000 gives the byte times 1000: 0.5
    // becomes 32000, which is byte 32. The other components are only scaled by 1000.
    ConstColorShift shift;
    ConstItemColorGetDyeShift(packed, 7, &shift);
    return std::lround(shift.v[k] * (k == 1 ? 64000.0f : 1000.0f));
}

// The two bytes are halved as a float and rounded by MathRoundToInt, so a mean ending in .5 goes
// the way that function takes it. Integer division would drop the half.
i64 MeanB1(u32 a, u32 b) {
    return MathRoundToInt((ConstItemGetColorCell(a, 7)->b[1] + ConstItemGetColorCell(b, 7)->b[1]) / 2.0f);
}

// One row of the table. The check is held as a std::function, which takes both the lambdas and a
// named function, and it runs only when the test calls it, not while the table is being
// initialised. Results of differing types are widened to i64 for one common comparison.
struct EdgeCase {
    const char *name;
    std::function<i64()> actual;
    i64 expected;
};

// The scaling rows fit a straight line over 15 levels: level 8 between 5 and 20 gives 5 + 15 * 8 /
// 15 = 13, and level 20 from 10 to 0 would give about -3.3 but is held at 0. The deck rows split
// 24 into 6 extra and 18 main. Some rows pack two values into one number: first cards 446 and 3068
// make 446 * 10000 + 3068 = 4463068.
const EdgeCase EDGE_CASES[] = {
    {"scaling at level 0", [] { return ConstSkillScaleValue(0, 5, 20); }, 5},
    {"scaling at level 15", [] { return ConstSkillScaleValue(15, 5, 20); }, 20},
    {"scaling at level 8 rounds", [] { return ConstSkillScaleValue(8, 5, 20); }, 13},
    {"scaling never below 0",
     [] { return ConstSkillScaleValue(15, 10, 0) + ConstSkillScaleValue(20, 10, 0); }, 0},
    {"a skill twice on a bar conflicts with itself",
     [] {
         // Picks a skill without SKILLFLAG_TWICE, so the expected mask does not depend on one
         // hard-coded skill id.
         return SelfConflicts(
             ConstTestFindSkill([](const ConstSkill &s) { return !(s.flags & SKILLFLAG_TWICE); }));
     },
     1 << 3},
    {"unless it may stand twice",
     [] {
         // Skills that carry SKILLFLAG_ELITE or SKILLFLAG_LIMIT_TWO, or have title 5 or 6, are
         // left out of the search, so the empty mask is claimed only for skills with
         // SKILLFLAG_TWICE and none of these.
         return SelfConflicts(ConstTestFindSkill([](const ConstSkill &s) {
             return (s.flags & SKILLFLAG_TWICE) && !(s.flags & (SKILLFLAG_ELITE | SKILLFLAG_LIMIT_TWO)) &&
                    s.title != 5 && s.title != 6;
         }));
     },
     0},
    {"deck of 24: extra", [] { return ConstSealedDeckGetExtraCount(24, 4); }, 6},
    {"deck of 24: main", [] { return ConstSealedDeckGetMainCount(24, 9); }, 18},
    {"deck of 24 is 24 skills", [] { return (i64)Deck(99, 24, 6).size(); }, 24},
    {"profession 3's deck starts without a fixed skill",
     [] {
         // The && stops at a first card of 3433, so that id is never handed to ConstSkillGet. Both
         // calls use seed 1234 and therefore look at the same deck.
         return (i64)(Deck(1234, 20, 3)[0] != 3433 && ConstSkillGet(Deck(1234, 20, 3)[0])->profession == 3);
     },
     1},
    {"profession 8's deck starts without a fixed skill",
     [] { return (i64)(ConstSkillGet(Deck(1234, 20, 8)[0])->profession == 8); }, 1},
    {"profession 2's deck starts with its fixed skills",
     [] { return (i64)Deck(1234, 20, 2)[0] * 10000 + Deck(1234, 20, 2)[1]; }, 446 * 10000 + 3068},
    {"one seed, one deck",
     [] { return (i64)(Deck(77, 20, 7) == Deck(77, 20, 7) && Deck(77, 20, 7) != Deck(78, 20, 7)); }, 1},
    {"seed 0 builds nothing", [] { return (i64)Deck(0, 20, 11).size(); }, 0},
    {"chunk (0, {15, 31}) reads entry 511 of world 0's chunks",
     [] {
         // The entry is x + 16 * y: 15 + 16 * 31 = 511. The difference from the generated entry is
         // 0 exactly when the accessor reads that entry, so the row needs no file number of its
         // own.
         return (i64)ConstWorldMapGetChunkFile(0, {15, 31}) - generated::s_worldMapChunk0[511];
     },
     0},
    {"chunk (0, {1, 2}) reads entry 33",
     [] {
         // Tells the two axes apart: 1 + 16 * 2 = 33, while an index of 32 * x + y would give 34.
         // The chunk (15, 31) alone could not show this, as both formulas give 511 there.
         return (i64)ConstWorldMapGetChunkFile(0, {1, 2}) - generated::s_worldMapChunk0[33];
     },
     0},
    {"world 7 has no tiles",
     [] {
         return ConstWorldMapGetChunkFile(7, {0, 0});
     },
     0},
    {"game type 0", [] { return ConstObserveGetGameTypeName(0); }, 100298},
    {"game type 25", [] { return ConstObserveGetGameTypeName(25); }, 100298},
    {"game type 101", [] { return ConstObserveGetGameTypeName(101); }, 2698},
    {"locale (1, 3)", [] { return ConstStoreGetLocale(1, 3); }, 1},
    {"locale (2, 3)", [] { return ConstStoreGetLocale(2, 3); }, 5},
    {"locale (2, 9)", [] { return ConstStoreGetLocale(2, 9); }, 2},
    {"emblem 200 reads the first", [] { return ConstGuildGetEmblem(200); }, 64335},
    {"an empty credit category returns none at once", EmptyCreditCategoryAnswersNone, 1},
    {"57400 is the plain identity", [] { return (i64)ConstItemColorIsIdentity(57400, 0); }, 1},
    {"0 is the dyed identity", [] { return (i64)ConstItemColorIsIdentity(0, ITEM_FLAG_DYED); }, 1},
    {"57400 decodes to (0, 1, 0, 0.9999, 1)",
     [] {
         ConstColorShift shift;
         ConstItemColorGetShift(57400, 0, 0, &shift);
         // Packs the five components into one integer. Component 3 is scaled by 10000 because
         // Milli would round 0.9999 up to 1000. The expected sum is 10000 + 9999000 + 100000000000
         // = 100010009000, which needs 64 bits.
         return Milli(shift.v[0]) + Milli(shift.v[1]) * 10 + Milli(shift.v[2]) * 100 +
                std::lround(shift.v[3] * 1e4f) * 1000 + Milli(shift.v[4]) * 100000000;
     },
     0 + 1000 * 10 + 0 + 9999 * 1000 + 1000 * 100000000ll},
    {"0x21 mixes colours 1 and 2: b1 is 10 + their mean",
     [] { return Dyed(0x21, 1) - (10 + MeanB1(1, 2)) * 1000; }, 0},
    {"0x2F passes colour 2 alone through the mix: its b1 grows by 10",
     [] { return Dyed(0x2F, 1) - Dyed(2, 1); }, 10 * 1000},
    {"creation colour 8", [] { return ConstItemColorGetCreationColor(8); }, 0},
    {"hair colour choice 2 of profession 1 in chapter 1", [] { return ConstCharEncodeHairColor(2, 1, 1); },
     0},
    {"and 0 decodes to chapter 0",
     [] {
         // Both outputs start at 9, so a decoder that left them untouched would give 99 and not
         // the expected 0.
         u32 index = 9, group = 9;
         ConstCharDecodeHairColor(0, 1, &index, &group);
         return index * 10 + group;
     },
     0},
    {"mercenary 7", [] { return ConstCharGetMercenaryHeroId(7); }, 35},
    {"rotation A in week 10", [] { return RotationAtMinute(222660 + 10080 * 10); }, 130},
    {"rotation A in week 0", [] { return RotationAtMinute(222660); }, 12},
};

TEST(Const, EdgeCases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row, each
    // by its name.
    for (const EdgeCase &c : EDGE_CASES) EXPECT_EQ(c.actual(), c.expected) << c.name;
}

TEST(Const, DyeMixesOfTwoAndOfOneColour) {
    const u32 material = 7;
    ConstColorShift mix, single;
    ConstItemColorGetDyeShift(0x21, material, &mix);
    ConstItemColorGetDyeShift(0x2F, material, &single);
    const ConstColorCell &one = *ConstItemGetColorCell(1, material);
    const ConstColorCell &two = *ConstItemGetColorCell(2, material);
    // 0x2F passes colour 2 alone through the mix: its b0 stays, its b1 grows by 10.
    EXPECT_FLOAT_EQ(single.v[0], (two.b[0] - 128.0f) / 255.0f);
    // The byte is divided by 64, so 64 stands for a factor of 1. With the 10 added, a byte of 54
    // gives exactly 64 / 64 = 1.
    EXPECT_FLOAT_EQ(single.v[1], (two.b[1] + 10.0f) / 64.0f);
    // 0x21 mixes colours 1 and 2: the means of b0 and b1, rounded as the program rounds.
    EXPECT_FLOAT_EQ(mix.v[0], (MathRoundToInt((one.b[0] + two.b[0]) / 2.0f) - 128.0f) / 255.0f);
    // The mean is rounded first and 10 is added to the integer afterwards. Bytes 60 and 64, for
    // example, give 62, then 72 / 64 = 1.125.
    EXPECT_FLOAT_EQ(mix.v[1], (10.0f + MathRoundToInt((one.b[1] + two.b[1]) / 2.0f)) / 64.0f);
    // A single colour keeps its hue through RGB and back (to a step of the byte scale).
    ConstColorShift own;
    // The unpacked cell of colour 2 is the reference for both the hue check and the single-colour
    // check below.
    ConstColorUnpackShift(two, &own);
    // The hue is compared only when the cell's b3 is above 8. The tolerance is two steps of a full
    // turn cut into 256, about 0.049.
    if (two.b[3] > 8) {
        EXPECT_NEAR(single.v[2], own.v[2], 2 * 6.2832f / 256.0f);
    }
    // A value of 15 or below is the one cell's shift.
    ConstItemColorGetDyeShift(2, material, &single);
    // Here single has been overwritten by the plain value 2, so its component 1 must match the
    // cell without the 10 that the mix adds.
    EXPECT_EQ(Milli(single.v[1]), Milli(own.v[1]));
}

// Attribute ids by profession 1 to 11, in the order the sorted rows enumerate them.
const std::vector<std::vector<u32>> ATTRIB_ORDER = {
    {20, 21, 17, 19, 18},
    {25, 22, 23, 24},
    {16, 15, 13, 14},
    {6, 7, 5, 4},
    {0, 3, 1, 2},
    {11, 8, 10, 9, 12},
    {31, 35, 29, 30},
    {36, 32, 34, 33},
    {37, 39, 40, 38},
    {44, 41, 43, 42},
    {27, 26, 28, 45, 46, 47, 48, 49, 50},
};

TEST(ConstSort, AttributesEnumerateInTheOrderTheSortMakes) {
    for (u32 profession = 1; profession <= 11; ++profession) {
        std::vector<u32> ids;
        u32 cursor = 0;
        // CHAR_ATTRIBS is returned as the end mark, as it is one past the last valid id. The
        // cursor has to start at 0 for each profession.
        for (u32 id; (id = ConstAttribEnumProfession(profession, &cursor)) != CHAR_ATTRIBS;)
            ids.push_back(id);
        EXPECT_EQ(ids, ATTRIB_ORDER[profession - 1]) << "profession " << profession;
    }
    u32 cursor = 0;
    EXPECT_EQ(ConstAttribEnumProfession(0, &cursor), CHAR_ATTRIBS);
    cursor = 0;
    EXPECT_EQ(ConstAttribEnumProfession(12, &cursor), CHAR_ATTRIBS);

    // The same order from the sort run now over rows in id order, keyed by profession alone.
    ConstAttrib rows[CHAR_ATTRIBS] = {};
    const ConstAttrib *sorted[CHAR_ATTRIBS];
    for (u32 i = 0; i < CHAR_ATTRIBS; ++i) {
        // The sort does not keep equal keys in input order, so the rows must go in by ascending id
        // to reproduce the lists: profession 1 comes out as 20, 21, 17, 19, 18. The remaining
        // fields can be 0 because the key reads only the profession.
        rows[i] = {ConstAttribGetProfession(i), i, 0, 0, 0};
        sorted[i] = &rows[i];
    }
    ConstSortRows(sorted, CHAR_ATTRIBS, [](const ConstAttrib &row) { return row.profession; });
    std::vector<u32> all;
    // Joining the lists by ascending profession gives the full sorted sequence. Together they hold
    // the 51 ids from 0 to 50 once each.
    for (const auto &ids : ATTRIB_ORDER) all.insert(all.end(), ids.begin(), ids.end());
    for (u32 i = 0; i < CHAR_ATTRIBS; ++i) EXPECT_EQ(sorted[i]->id, all[i]) << "position " << i;
}

// These 36 ids and the 64 of StoreCategory1 cover 0 to 99 once each. Their order is the sort's
// result for rows of equal key, so it must not be tidied into ascending order.
const std::vector<u32> STORE_CATEGORY_0 = {33, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                           12, 13, 14, 15, 16, 17, 18, 43, 65, 64, 66, 36,
                                           0,  48, 47, 46, 45, 44, 67, 31, 32, 63, 34, 35};
// Only the two long ascending runs, 51 to 62 and 68 to 99, come from loops. The ids between them
// are out of order and have to be spelled out.
std::vector<u32> StoreCategory1() {
    std::vector<u32> ids = {29, 30, 38, 39, 40, 41, 21, 28, 27, 26, 25, 24, 37, 49, 23};
    for (u32 i = 51; i <= 62; ++i) ids.push_back(i);
    for (u32 i : {22, 42, 20, 19, 50}) ids.push_back(i);
    for (u32 i = 68; i <= 99; ++i) ids.push_back(i);
    return ids;
}

// Walks the half-open range from first to end, whose elements are pointers to rows. A category
// whose two pointers are equal gives an empty list.
std::vector<u32> Ids(const ConstStoreCategory &category) {
    std::vector<u32> ids;
    for (const ConstStoreItem *const *row = category.first; row != category.end; ++row)
        ids.push_back((*row)->id);
    return ids;
}

TEST(ConstSort, StoreCategoriesListTheirRowsInTheOrderTheSortMakes) {
    // A wrong count stops the test here, before the category pointers are dereferenced.
    ASSERT_EQ(ConstStoreGetCategoryCount(), 2u);
    EXPECT_EQ(Ids(*ConstStoreGetCategory(0)), STORE_CATEGORY_0);
    EXPECT_EQ(Ids(*ConstStoreGetCategory(1)), StoreCategory1());

    // Built again at run time from the rows: the same lists, then a zeroed entry.
    ConstStoreSorted sorted = ConstStoreSortRows(ConstStoreGet(0), STORE_ITEMS);
    ConstStoreCategories categories = ConstStoreBuildCategories(sorted);
    ASSERT_EQ(categories.count, 2u);
    EXPECT_EQ(Ids(categories.entries[0]), STORE_CATEGORY_0);
    EXPECT_EQ(Ids(categories.entries[1]), StoreCategory1());
    EXPECT_EQ(categories.entries[2].first, nullptr);
}

// The id is the row's position before sorting, so the sorted pointers show where each row came
// from even when keys are equal.
struct Keyed {
    u32 key;
    u32 id;
};

// The sizes run from 0 to 299 and the keys are drawn from 1 to 20 values, so empty input,
// all-equal keys and many duplicates occur. The fixed seed repeats the same rows on each run.
TEST(ConstSort, SortsAnyKeysAndKeepsEveryRow) {
    std::mt19937 random(2701);
    for (u32 round = 0; round < 200; ++round) {
        u32 count = random() % 300;
        std::vector<Keyed> rows(count);
        for (u32 i = 0; i < count; ++i) rows[i] = {(u32)(random() % (1 + round % 20)), i};
        std::vector<const Keyed *> sorted;
        for (const Keyed &row : rows) sorted.push_back(&row);
        ConstSortRows(sorted.data(), count, [](const Keyed &row) { return row.key; });
        // Checks the order of the keys only. Rows with equal keys may stand in any order here.
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                                   [](const Keyed *a, const Keyed *b) { return a->key < b->key; }));
        // Once sorted, the ids must be exactly 0 to count - 1. A row that was lost or doubled by
        // the sort would leave a gap or a repeat.
        std::vector<u32> ids;
        for (const Keyed *row : sorted) ids.push_back(row->id);
        std::sort(ids.begin(), ids.end());
        for (u32 i = 0; i < count; ++i) ASSERT_EQ(ids[i], i);
    }
}

// Rows of few distinct keys come out in the very order of the quicksort's two full scans (the tables'
// enumeration orders rest on it): a hash of each sorted id order, pinned.
TEST(ConstSort, FewDistinctKeysKeepTheirOrder) {
    // With 500 rows and one distinct key the order comes from the sort's own moves alone, while 1
    // << 20 possible keys for 1000 rows leave few ties.
    struct Case {
        u32 count, distinct, hash;
    } cases[] = {
        {3433, 2, 0x3351B271}, {3433, 3, 0xCBEC0245}, {2000, 11, 0x4A594289},
        {500, 1, 0x5DA210CD},  {777, 5, 0x4800A283},  {1000, 1u << 20, 0x5480600D},
    };
    for (const Case &c : cases) {
        // The seed is derived from the case, so each case has its own repeatable rows: 3433 rows
        // with 2 keys use 3433 * 31 + 2 = 106425. Changing this formula changes the pinned hashes.
        std::mt19937 random(c.count * 31 + c.distinct);
        std::vector<Keyed> rows(c.count);
        for (u32 i = 0; i < c.count; ++i) rows[i] = {(u32)(random() % c.distinct), i};
        std::vector<const Keyed *> sorted;
        for (const Keyed &row : rows) sorted.push_back(&row);
        ConstSortRows(sorted.data(), c.count, [](const Keyed &row) { return row.key; });
        u32 hash = 2166136261u;
        // An FNV-1a step taken over whole ids instead of bytes. The multiplication after each xor
        // makes the result depend on the order of the ids, and u32 overflow simply wraps.
        for (const Keyed *row : sorted) hash = (hash ^ row->id) * 16777619u;
        EXPECT_EQ(hash, c.hash) << c.count << " rows, " << c.distinct << " keys";
    }
}

} // namespace

} // namespace const_test
