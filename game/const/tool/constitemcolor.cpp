/*
 * Decodes an item's packed colour into a colour shift, in one of two forms told apart by
 * ITEM_FLAG_DYED. The plain form is five bit fields scaled straight into the shift. The dyed form
 * is either one colour number, whose table cell is unpacked as it is, or up to four dyes in
 * nibbles, whose cells are first averaged into a new one. Cells are chosen by colour and material.
 */
#include "game/const/tool/constitemcolor.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/services/color.h"

namespace {

// A field of the plain form: raw values 0 .. 2^bits - 1 map linearly onto min .. max.
struct ConstPlainColorField {
    u32 shift;
    // Must be 1 to 31: 0 makes the scale divide by zero, and 32 shifts 1u out of range.
    u32 bits;
    f32 min;
    f32 max;
};

} // namespace

#include "game/const/constgen/constitemcolor.inc"

static_assert(arrsize(s_itemColorMaterial) == ITEM_MATERIALS * ITEM_COLORS);
static_assert(arrsize(s_itemColorName) == ITEM_COLORS);
static_assert(arrsize(s_plainColorField) == 5);

namespace {

constexpr u32 MATERIAL_FALLBACK = 1; // materials beyond the table dye like material 1
constexpr u32 COLOR_NONE = 0;

struct PlainScales {
    f32 scale[5];
};

// Worked out once, at compile time.
constexpr PlainScales PLAIN_SCALES = [] {
    PlainScales out{};
    for (u32 i = 0; i < 5; ++i) {
        const ConstPlainColorField &field = s_plainColorField[i];
        // A 4-bit field from 0 to 30, say, gets 30 / 15 = 2, so raw 7 decodes to 0 + 7 * 2 = 14.
        out.scale[i] = (field.max - field.min) / (f32)((1u << field.bits) - 1);
    }
    return out;
}();

const ConstColorCell &Cell(u32 color, u32 material) {
    // Unchecked, so callers bound both indices first. Each material has a row of 14: material 2,
    // colour 3 is cell 2 * 14 + 3 = 31.
    return s_itemColorMaterial[material * ITEM_COLORS + color];
}

u8 RoundToByte(float value) {
    s32 v = MathRoundToInt(value);
    // Without the clamp the cast would wrap: 300 would become 44 rather than 255.
    return (u8)(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

const ConstColorCell *ConstItemGetColorCell(u32 color, u32 material) {
    ASSERT(color < ITEM_COLORS);
    ASSERT(material < ITEM_MATERIALS);
    return &Cell(color, material);
}

u32 ConstItemGetColorName(u32 color) {
    ASSERT(color < ITEM_COLORS);
    return s_itemColorName[color];
}

u32 ConstItemColorGetCreationColor(u32 position) {
    return position < arrsize(s_creationColor) ? s_creationColor[position] : 0;
}

bool ConstItemColorIsIdentity(u32 packed, u32 flags) {
    return packed == ((flags & ITEM_FLAG_DYED) ? ITEM_COLOR_IDENTITY : ITEM_COLOR_PLAIN_IDENTITY);
}

void ConstItemColorGetShift(u32 packed, u32 flags, u32 material, ConstColorShift *shift) {
    // The dyed identity has to be caught before the dye path, which asserts that it does not get
    // it.
    if (!(flags & ITEM_FLAG_DYED)) {
        ConstItemColorGetPlainShift(packed, shift);
    } else if (packed == ITEM_COLOR_IDENTITY) {
        // Undyed values come with server item data too: they keep the material's own colour.
        ConstColorUnpackShift(Cell(COLOR_NONE, material < ITEM_MATERIALS ? material : MATERIAL_FALLBACK),
                              shift);
    } else {
        ConstItemColorGetDyeShift(packed, material, shift);
    }
}

void ConstItemColorGetDyeShift(u32 packed, u32 material, ConstColorShift *shift) {
    ASSERT(packed != ITEM_COLOR_IDENTITY);
    ASSERT(shift);
    if (material >= ITEM_MATERIALS) material = MATERIAL_FALLBACK;
    // Values 1 to 13 name a single dye and take its cell unmixed, so the averaging and its offsets
    // below do not touch them.
    if (packed < ITEM_COLORS) {
        ConstColorUnpackShift(Cell(packed, material), shift);
        return;
    }

    // One dye per nibble from the lowest up; 0 and the values past the colours name none.
    u8 colors[ITEM_COLOR_DYES][3];
    u32 colorCount = 0, sum0 = 0, sum1 = 0;
    bool dropped = false;
    for (u32 value = packed;; value >>= 4) {
        u32 nibble = value & 15;
        if (nibble && nibble < ITEM_COLORS) {
            if (colorCount < arrsize(colors)) {
                const ConstColorCell &cell = Cell(nibble, material);
                ConstColorCellToRgb(cell, colors[colorCount++]);
                sum0 += cell.b[0];
                sum1 += cell.b[1];
            } else {
                dropped = true;
            }
        }
        // What is left is the highest non-zero nibble, just handled: 0x203 takes 3, skips 0, takes
        // 2 and stops.
        if (value <= 15) break;
    }
    if (dropped)
        LogPrintfA(2, "Item colour 0x%08X mixes more than %u dyes; the first %u are used.", packed,
                   ITEM_COLOR_DYES, ITEM_COLOR_DYES);
    if (!colorCount) {
        // Only values that name no dye (14 and 15): the material keeps its own colour.
        ConstColorUnpackShift(Cell(COLOR_NONE, material), shift);
        return;
    }

    u8 bgr[3];
    ColorAverageRgb(colorCount, &colors[0][0], bgr);
    float h, s, l;
    ColorRgbToHsl(bgr[2] / 255.0f, bgr[1] / 255.0f, bgr[0] / 255.0f, &h, &s, &l);
    ConstColorCell mixed;
    mixed.b[0] = RoundToByte((float)sum0 / (float)colorCount);
    mixed.b[1] = RoundToByte(10.0f + (float)sum1 / (float)colorCount);
    mixed.b[2] = RoundToByte(h * 255.0f);
    // A saturation of 0.5 gives 0.6 * 255 / 4 = 38.25, stored as 38.
    mixed.b[3] = RoundToByte((s + 0.1f) * 255.0f / 4.0f);
    mixed.b[4] = RoundToByte(l * 255.0f);
    ConstColorUnpackShift(mixed, shift);
}

void ConstItemColorGetPlainShift(u32 packed, ConstColorShift *shift) {
    ASSERT(shift);
    for (u32 i = 0; i < 5; ++i) {
        const ConstPlainColorField &field = s_plainColorField[i];
        u32 raw = (packed >> field.shift) & ((1u << field.bits) - 1);
        shift->v[i] = field.min + (f32)raw * PLAIN_SCALES.scale[i];
    }
}
