/*
 * Builds at compile time the table that weights an 8-bit channel by a 4-bit alpha; the table that
 * widens such an alpha to 8 bits is written out. A constexpr helper fills a struct with the
 * weights, and macros copy it entry by entry into the exported plain array. A static object then
 * runs the check of both tables during static initialization.
 */
#include "engine/gr/img/imgalpha.h"

#include "base/core/assert.h"

namespace {

struct BlendTable {
    u32 entry[16][256];
};

constexpr BlendTable MakeBlendTable() {
    BlendTable table = {};
    for (u32 k = 0; k < 8; ++k) {
        for (u32 v = 0; v < 256; ++v) {
            // Only the lower eight rows are rounded; each upper row takes what is left, so
            // opposite rows add up to v with no rounding error. For v = 100 and k = 7, 708 / 15
            // gives 47 and row 8 gets 53.
            table.entry[k][v] = (v * k + 8) / 15;
            table.entry[15 - k][v] = v - table.entry[k][v];
        }
    }
    return table;
}

constexpr BlendTable s_blendTable = MakeBlendTable();

} // namespace

// A built-in array cannot be initialised from another array, so the macros spell out the entries
// as constant expressions. The table is therefore ready before any start-up code runs.
const u32 g_alphaBlendTable[16][256] = {
#define E(k, v) s_blendTable.entry[k][v]
#define E8(k, v)                                                                                             \
    E(k, v), E(k, v + 1), E(k, v + 2), E(k, v + 3), E(k, v + 4), E(k, v + 5), E(k, v + 6), E(k, v + 7)
#define E64(k, v)                                                                                            \
    E8(k, v), E8(k, v + 8), E8(k, v + 16), E8(k, v + 24), E8(k, v + 32), E8(k, v + 40), E8(k, v + 48),       \
        E8(k, v + 56)
#define ROW(k)                                                                                               \
    { E64(k, 0), E64(k, 64), E64(k, 128), E64(k, 192) }
    ROW(0), ROW(1), ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),
    ROW(8), ROW(9), ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15),
#undef ROW
#undef E64
#undef E8
#undef E
};

const u32 g_alphaExpandTable[16] = {
    0x00000000, 0x11000000, 0x22000000, 0x33000000, 0x44000000, 0x55000000, 0x66000000, 0x77000000,
    0x88000000, 0x99000000, 0xAA000000, 0xBB000000, 0xCC000000, 0xDD000000, 0xEE000000, 0xFF000000,
};

void ImgAlphaTablesCheck(const u32 (*blendTable)[256], const u32 *expandTable) {
    for (u32 alpha = 0; alpha < 8; ++alpha) {
        for (u32 value = 0; value < 256; ++value) {
            ASSERTMSG(blendTable[alpha][value] == (value * alpha + 0x8) / 0xf,
                      "g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf");
            ASSERTMSG(blendTable[0xf - alpha][value] == value - blendTable[alpha][value],
                      "g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]");
        }
    }
    for (u32 alpha = 0; alpha < 16; ++alpha)
        ASSERTMSG(expandTable[alpha] == 0x11000000 * alpha,
                  "g_alphaExpandTable[alpha] == 0x11000000 * alpha");
}

namespace {
struct AlphaTablesStartupCheck {
    AlphaTablesStartupCheck() { ImgAlphaTablesCheck(); }
} s_alphaTablesStartupCheck;
} // namespace
