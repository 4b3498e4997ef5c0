/*
 * Builds the table of channel widenings and narrowings at compile time and verifies it when the
 * program starts. Closed-form formulas fill a constexpr table, macros spell its entries out as the
 * initialiser of the public array, and a static object's constructor then compares that array with
 * the general rules. The sub-table order must agree between the header's offsets and the check.
 */
#include "engine/gr/img/imgprec.h"

#include "base/core/assert.h"

// The general rules (n destination bits, m source bits). Widening repeats the top bits into the low bits;
// narrowing rounds so that the m-bit range spreads evenly over the n-bit codes.
#define EQ_UP(n, m, a) (((a) << ((n) - (m))) | ((a) >> (2 * (m) - (n))))
// Subtracting a >> n keeps the top codes in range. For 8 to 5 bits, 255 gives (255 - 7 + 4) >> 3 =
// 31, where plain rounding would give 32; 200 gives (200 - 6 + 4) >> 3 = 24.
#define EQ_DN(n, m, a) (((a) - ((a) >> (n)) + (1u << ((m) - (n)-1))) >> ((m) - (n)))

namespace {

// The count is the number of source codes, 2 to the power of the source bits. Lambdas without
// captures convert to the function pointer and can still be called at compile time.
struct SubTable {
    u32 first, count;
    u32 (*closedForm)(u32 a);
};

// Each sub-table in its closed form; the start-up check holds them against the general rules.
constexpr SubTable s_subTables[] = {
    {IMG_PREC_UP_5_4, 16, [](u32 a) { return 2 * a + a / 8; }},
    {IMG_PREC_UP_6_4, 16, [](u32 a) { return 4 * a + a / 4; }},
    {IMG_PREC_UP_8_4, 16, [](u32 a) { return 17 * a; }},
    {IMG_PREC_DN_4_5, 32, [](u32 a) { return (a - a / 16 + 1) >> 1; }},
    {IMG_PREC_UP_6_5, 32, [](u32 a) { return 2 * a + a / 16; }},
    {IMG_PREC_UP_8_5, 32, [](u32 a) { return 8 * a + a / 4; }},
    {IMG_PREC_DN_4_6, 64, [](u32 a) { return (a - a / 16 + 2) >> 2; }},
    {IMG_PREC_DN_5_6, 64, [](u32 a) { return (a - a / 32 + 1) >> 1; }},
    {IMG_PREC_UP_8_6, 64, [](u32 a) { return 4 * a + a / 16; }},
    {IMG_PREC_DN_4_8, 256, [](u32 a) { return (a - a / 16 + 8) >> 4; }},
    {IMG_PREC_DN_5_8, 256, [](u32 a) { return (a - a / 32 + 4) >> 3; }},
    {IMG_PREC_DN_6_8, 256, [](u32 a) { return (a - a / 64 + 2) >> 2; }},
};

// The array is wrapped in a struct because a function cannot return a bare array.
struct PrecTable {
    u32 entries[IMG_PREC_ENTRIES];
};

constexpr PrecTable BuildPrecTable() {
    PrecTable table = {};
    for (const SubTable &sub : s_subTables) {
        for (u32 a = 0; a < sub.count; ++a) table.entries[sub.first + a] = sub.closedForm(a);
    }
    return table;
}

constexpr PrecTable s_precTable = BuildPrecTable();

} // namespace

// Every element is a constant expression, so the array is filled before any constructor runs and
// other static objects may use it. Seventeen blocks of 64 and two of 8 make the 1104 entries; too
// short a list would still compile, leaving zeros at the end.
const u32 g_imgPrecTable[IMG_PREC_ENTRIES] = {
#define E(i) s_precTable.entries[i]
#define E8(i) E(i), E(i + 1), E(i + 2), E(i + 3), E(i + 4), E(i + 5), E(i + 6), E(i + 7)
#define E64(i) E8(i), E8(i + 8), E8(i + 16), E8(i + 24), E8(i + 32), E8(i + 40), E8(i + 48), E8(i + 56)
    E64(0),   E64(64),  E64(128), E64(192), E64(256), E64(320), E64(384),  E64(448), E64(512), E64(576),
    E64(640), E64(704), E64(768), E64(832), E64(896), E64(960), E64(1024), E8(1088), E8(1096),
#undef E64
#undef E8
#undef E
};

// The offset runs on through all the loops, so their order and lengths must follow the layout in
// the header. The 8-from-5 loop, for example, starts at 3 * 16 + 2 * 32 = 112, which is
// IMG_PREC_UP_8_5.
void ImgPrecTableCheck(const u32 *table) {
    u32 offset = 0;
    for (u32 a = 0; a < 16; ++a, ++offset)
        ASSERTMSG(table[offset] == EQ_UP(5, 4, a), "g_imgPrecTable[offset] == EQ_UP(5, 4, a)");
    for (u32 a = 0; a < 16; ++a, ++offset)
        ASSERTMSG(table[offset] == EQ_UP(6, 4, a), "g_imgPrecTable[offset] == EQ_UP(6, 4, a)");
    for (u32 a = 0; a < 16; ++a, ++offset)
        ASSERTMSG(table[offset] == EQ_UP(8, 4, a), "g_imgPrecTable[offset] == EQ_UP(8, 4, a)");
    for (u32 a = 0; a < 32; ++a, ++offset)
        ASSERTMSG(table[offset] == EQ_DN(4, 5, a), "g_imgPrecTable[offset] == EQ_DN(4, 5, a)");
    for (u32 a = 0; a < 32; ++a, ++offset)
        ASSERTMSG(table[offset] == EQ_UP(6, 5, a), "g_imgPrecTable[offset] == EQ_UP(6, 5, a)");
    for (u32 a = 0; a < 32; ++a, ++offset)
        ASSERTMSG(table[offset] == EQ_UP(8, 5, a), "g_imgPrecTable[offset] == EQ_UP(8, 5, a)");
    for (u32 a = 0; a < 64; ++a, ++offset)
        ASSERTMSG(table[offset] == EQ_DN(4, 6, a), "g_imgPrecTable[offset] == EQ_DN(4, 6, a)");
    for (u32 a = 0; a < 64; ++a, ++offset)
        ASSERTMSG(table[offset] == EQ_DN(5, 6, a), "g_imgPrecTable[offset] == EQ_DN(5, 6, a)");
    for (u32 a = 0; a < 64; ++a, ++offset)
        ASSERTMSG(table[offset] == EQ_UP(8, 6, a), "g_imgPrecTable[offset] == EQ_UP(8, 6, a)");
    for (u32 a = 0; a < 256; ++a, ++offset)
        ASSERTMSG(table[offset] == EQ_DN(4, 8, a), "g_imgPrecTable[offset] == EQ_DN(4, 8, a)");
    for (u32 a = 0; a < 256; ++a, ++offset)
        ASSERTMSG(table[offset] == EQ_DN(5, 8, a), "g_imgPrecTable[offset] == EQ_DN(5, 8, a)");
    for (u32 a = 0; a < 256; ++a, ++offset)
        ASSERTMSG(table[offset] == EQ_DN(6, 8, a), "g_imgPrecTable[offset] == EQ_DN(6, 8, a)");
    // Catches a sub-table added to the layout without a loop here.
    ASSERT(offset == IMG_PREC_ENTRIES);
}

namespace {
struct PrecTableStartupCheck {
    PrecTableStartupCheck() { ImgPrecTableCheck(g_imgPrecTable); }
} s_precTableStartupCheck;
} // namespace
