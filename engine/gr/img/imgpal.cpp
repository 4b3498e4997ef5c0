#include "engine/gr/img/imgpal.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/gr/img/imgprec.h"

namespace {

// Each channel's 0..255 range is covered by 15 overlapping bands of 32 values, band k spanning
// 16k .. 16k + 31; a cell is one band per channel.
constexpr u32 BANDS = 15;
constexpr u32 CELLS = BANDS * BANDS * BANDS;
// An entry lies in at most two bands per channel, so in at most eight cells; a cell no entry falls in
// gets one.
constexpr u32 MAX_CELL_ENTRIES = 256 * 8 + CELLS;

struct Squares {
    u32 value[256];
};
constexpr Squares MakeSquares() {
    Squares squares = {};
    for (u32 d = 0; d < 256; ++d) squares.value[d] = d * d;
    return squares;
}
constexpr Squares s_squares = MakeSquares();

inline u32 Distance(u32 r0, u32 g0, u32 b0, u32 color) {
    u32 r1 = (color >> 16) & 0xff, g1 = (color >> 8) & 0xff, b1 = color & 0xff;
    return s_squares.value[r0 > r1 ? r0 - r1 : r1 - r0] + s_squares.value[g0 > g1 ? g0 - g1 : g1 - g0] +
           s_squares.value[b0 > b1 ? b0 - b1 : b1 - b0];
}

inline bool IsOpaque(u32 color) {
    return color >> 31;
}

// The bands holding channel value x: one below 16 and from 240 up, two otherwise.
inline u32 FirstBand(u32 x) {
    return x / 16 - (x > 15 ? 1 : 0);
}
inline u32 LastBand(u32 x) {
    return x / 16 - (x >= 240 ? 1 : 0);
}
// The band whose span holds v with at least 8 values of margin.
inline u32 LookupBand(u32 v) {
    return ((v + 8) >> 4) - (v > 247 ? 1 : 0) - (v > 7 ? 1 : 0);
}

// Candidate lists of every cell, packed: cell c's entries are entries[first[c] .. first[c + 1]).
struct CellLists {
    u16 first[CELLS + 1];
    u8 entries[MAX_CELL_ENTRIES];
};

template <typename F> void ForEachCellOf(u32 color, F f) {
    u32 r = (color >> 16) & 0xff, g = (color >> 8) & 0xff, b = color & 0xff;
    for (u32 rb = FirstBand(r); rb <= LastBand(r); ++rb)
        for (u32 gb = FirstBand(g); gb <= LastBand(g); ++gb)
            for (u32 bb = FirstBand(b); bb <= LastBand(b); ++bb) f(rb * BANDS * BANDS + gb * BANDS + bb);
}

void BuildCellLists(const u32 *palette, CellLists *lists) {
    u16 count[CELLS] = {};
    bool anyOpaque = false;
    for (u32 index = 0; index < 256; ++index) {
        if (!IsOpaque(palette[index])) continue;
        anyOpaque = true;
        ForEachCellOf(palette[index], [&](u32 cell) { ++count[cell]; });
    }
    // A cell no entry falls in takes the opaque entry nearest its centre (the later one on a tie).
    u8 nearest[CELLS];
    for (u32 cell = 0; anyOpaque && cell < CELLS; ++cell) {
        if (count[cell]) continue;
        u32 r = 16 * (cell / (BANDS * BANDS)) + 16, g = 16 * (cell / BANDS % BANDS) + 16,
            b = 16 * (cell % BANDS) + 16;
        u32 best = ~0u;
        for (u32 index = 0; index < 256; ++index) {
            if (!IsOpaque(palette[index])) continue;
            u32 distance = Distance(r, g, b, palette[index]);
            if (distance <= best) best = distance, nearest[cell] = (u8)index;
        }
        count[cell] = 1;
    }
    u32 total = 0;
    for (u32 cell = 0; cell < CELLS; ++cell) {
        lists->first[cell] = (u16)total;
        total += count[cell];
    }
    lists->first[CELLS] = (u16)total;
    u16 fill[CELLS];
    for (u32 cell = 0; cell < CELLS; ++cell) fill[cell] = lists->first[cell];
    for (u32 index = 0; index < 256; ++index) {
        if (!IsOpaque(palette[index])) continue;
        ForEachCellOf(palette[index], [&](u32 cell) { lists->entries[fill[cell]++] = (u8)index; });
    }
    for (u32 cell = 0; cell < CELLS; ++cell) {
        if (fill[cell] < lists->first[cell + 1]) lists->entries[fill[cell]++] = nearest[cell];
    }
}

} // namespace

u8 *ImgPalBuildInverse(const u32 *palette) {
    auto *inverse = (u8 *)ALLOC(IMG_INVERSE_BYTES);
    u32 lowest = 0;
    for (u32 index = 1; index < 256; ++index) {
        if ((palette[index] >> 24) < (palette[lowest] >> 24)) lowest = index;
    }
    inverse[IMG_INVERSE_TRANSPARENT] = (u8)lowest;

    CellLists lists;
    BuildCellLists(palette, &lists);
    for (u32 r5 = 0; r5 < 32; ++r5) {
        u32 r = s_expand5[r5], rCell = LookupBand(r) * BANDS * BANDS;
        for (u32 g6 = 0; g6 < 64; ++g6) {
            u32 g = s_expand6[g6], rgCell = rCell + LookupBand(g) * BANDS;
            u8 *out = inverse + (r5 << 11 | g6 << 5);
            for (u32 b5 = 0; b5 < 32; ++b5) {
                u32 b = s_expand5[b5], cell = rgCell + LookupBand(b);
                u32 first = lists.first[cell], end = lists.first[cell + 1];
                if (first == end) {
                    out[b5] = (u8)lowest; // no opaque entry at all
                    continue;
                }
                u32 best = ~0u, bestIndex = 0;
                for (u32 at = first; at < end; ++at) {
                    u32 index = lists.entries[at], distance = Distance(r, g, b, palette[index]);
                    if (distance < best || (distance == best && index < bestIndex))
                        best = distance, bestIndex = index;
                }
                out[b5] = (u8)bestIndex;
            }
        }
    }
    return inverse;
}

void ImgPalFreeInverse(u8 *inverse) {
    ASSERT(inverse);
    FREE(inverse);
}

bool ImgPalHasAlpha(const u32 *palette) {
    for (u32 index = 0; index < 256; ++index) {
        if ((palette[index] >> 24) != 0xff) return true;
    }
    return false;
}
