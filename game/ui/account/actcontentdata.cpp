// The account content tables: the campaigns, the upgrade lines, the bonus lines and the features the
// content panel lists. The rows the product is known to have are exact; the remaining upgrade lines and
// the feature names are content made up by rule (each group's lines take the next texts after its first
// line's; a feature has a name when its index is not a multiple of three, up to 83 names).
#include "game/ui/account/actapi.h"

#include <array>

namespace {

constexpr u32 EVERY = 0;
constexpr u32 TERRITORY_1 = 0x2, TERRITORY_4 = 0x10, TERRITORIES_3_5_6 = 0x68, TERRITORIES_0_2 = 0x5;

// Upgrade lines: groups of seven by territory, one condition bit each, always not owned.
constexpr std::array<ActContentRow, 45> s_table0 = [] {
    std::array<ActContentRow, 45> rows{};
    struct Group {
        u32 first, count, territoryMask, firstText;
        u32 firstBit;
    };
    constexpr Group groups[] = {
        {0, 7, EVERY, 112, 6},           {7, 7, TERRITORY_1, 118, 7},      {14, 7, TERRITORY_4, 8812, 8},
        {21, 7, TERRITORIES_3_5_6, 8813, 9}, {28, 7, TERRITORIES_0_2, 31829, 10}, {35, 10, EVERY, 72567, 0},
    };
    for (const Group &g : groups)
        for (u32 k = 0; k < g.count; ++k) {
            ActContentRow &row = rows[g.first + k];
            row.territoryMask = g.territoryMask;
            // Rows 0, 7, 14, 21 and 28 hold their group's bit; 35 to 44 one bit each (bits no other table
            // uses), 44 holding bit 33.
            constexpr u32 lastGroupBits[10] = {11, 12, 13, 14, 15, 16, 18, 19, 20, 33};
            row.maskB = 1ull << (g.first == 35 ? lastGroupBits[k] : g.firstBit);
            row.textNotOwned = row.textOwned = g.firstText + k;
        }
    // The lines whose texts are known.
    rows[0].textNotOwned = rows[0].textOwned = 112;
    rows[7].textNotOwned = rows[7].textOwned = 118;
    rows[14].textNotOwned = rows[14].textOwned = 8812;
    rows[21].textNotOwned = rows[21].textOwned = 8813;
    rows[28].textNotOwned = rows[28].textOwned = 31829;
    rows[44].textNotOwned = rows[44].textOwned = 72576;
    return rows;
}();

constexpr std::array<ActContentRow, 4> s_table1 = {{
    {EVERY, 0, 0x1, 0, 0, 1, 91, 91, 0},
    {EVERY, 0, 0x2, 0, 0, 2, 92, 92, 0},
    {EVERY, 0, 0x4, 0, 0, 3, 51763, 51763, 0},
    {EVERY, 0, 0, 0x20000, 0, 4, 57877, 57877, 0},
}};

// Not walked by the content panel.
constexpr std::array<ActContentRow, 3> s_table2 = {{
    {EVERY, 0, 0x1, 0, 0, 1, 93, 93, 0},
    {EVERY, 0, 0x2, 0, 0, 2, 94, 94, 0},
    {EVERY, 0, 0x4, 0, 0, 3, 51764, 51764, 0},
}};

constexpr std::array<ActContentRow, 10> s_table3 = {{
    {EVERY, 0, 0, 0x10000000, 0x1000000000000000, 1, 43667, 43668, 0},
    {EVERY, 0, 0, 0x8000000, 0x800000000000000, 1, 110, 111, 0},
    {EVERY, 0, 0, 0x80000000, 0x8000000000000000, 1, 81097, 81098, 0},
    {EVERY, 0, 0, 0x800000, 0x400000000000000, 2, 43667, 43668, 0},
    {EVERY, 0, 0, 0x40000000, 0x4000000000000000, 1, 81097, 81098, 0},
    {EVERY, 0, 0, 0x400000, 0x200000000000000, 3, 43667, 43668, 0},
    {EVERY, 0, 0, 0x20000000, 0x2000000000000000, 1, 81097, 81098, 0},
    {EVERY, 0, 0, 0x400000000, 0x100000000000000, 4, 79469, 79470, 0},
    {EVERY, 0, 0, 0x800000000, 0x1000000000, 0, 82400, 82401, 0},
    {EVERY, 0, 0, 0x2000000000, 0x4000000000, 0, 82402, 82403, 0},
}};

struct Table {
    const ActContentRow *rows;
    u32 count;
};
constexpr Table s_tables[ACT_CONTENT_TABLES] = {
    {s_table0.data(), (u32)s_table0.size()},
    {s_table1.data(), (u32)s_table1.size()},
    {s_table2.data(), (u32)s_table2.size()},
    {s_table3.data(), (u32)s_table3.size()},
};

constexpr u32 FEATURE_FIRST_NAME_TEXT = 86000;
constexpr std::array<ActFeatureRow, ACT_FEATURE_ROWS + 1> s_features = [] {
    std::array<ActFeatureRow, ACT_FEATURE_ROWS + 1> rows{};
    u32 named = 0;
    for (u32 k = 1; k <= ACT_FEATURE_ROWS; ++k) {
        rows[k].featureId = k;
        if (k % 3 != 0 && named < 83) {
            rows[k].nameText = FEATURE_FIRST_NAME_TEXT + k;
            ++named;
        }
        rows[k].withAmount = k <= 2;
    }
    return rows;
}();
static_assert([] {
    u32 named = 0;
    for (const ActFeatureRow &row : s_features) named += row.nameText ? 1 : 0;
    return named == 83;
}());

} // namespace

u32 ActContentRowCount(u32 table) {
    return table < ACT_CONTENT_TABLES ? s_tables[table].count : 0;
}

bool ActContentWalk(u32 table, u32 territory, u64 accessMask1, u64 accessMask2, u32 accountType,
                    ActContentCallback callback, void *user) {
    if (table >= ACT_CONTENT_TABLES) return false;
    bool any = false;
    for (u32 k = 0; k < s_tables[table].count; ++k) {
        const ActContentRow &row = s_tables[table].rows[k];
        // A territory or type beyond the mask's bits (the "none" territory -1 among them) fails a masked row.
        if (row.territoryMask && (territory >= 32 || !(row.territoryMask & (1u << territory)))) continue;
        if (row.accountTypeMask && (accountType >= 32 || !(row.accountTypeMask & (1u << accountType)))) continue;
        if (row.maskA && !(row.maskA & accessMask1)) continue;
        if (row.maskB && !(row.maskB & accessMask2)) continue;
        if (callback(row, user)) any = true;
    }
    return any;
}

const ActFeatureRow *ActContentFeatureRow(u32 index) {
    return index >= 1 && index <= ACT_FEATURE_ROWS ? &s_features[index] : nullptr;
}
