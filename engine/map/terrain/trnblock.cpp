/*
 * Builds compressed texture blocks with integer arithmetic: it unpacks 565 colours, blends or
 * averages them per texel, and fits the result to two endpoints and sixteen 2-bit indices.
 * Blending and reduction decode into TrnTexel565 arrays and finish in TrnBlockEncode, while light
 * values go straight into a DXT5 block. Both encoders fetch their lookup tables through
 * TrnBlockTablesInit, which fills them on the first call, so callers need no set-up step.
 */
#include "engine/map/terrain/trnblock.h"

#include <cstring>

namespace {

// Stores fixed-point reciprocals so that the encoders need no division. b is half a step in key
// units: for r = 30, a is 196608 / 30 = 6553 and b is 32768 / 6553 = 5. Range 0 gets fixed entries
// because it cannot be divided by.
bool BuildTables(TrnBlockTables *t) {
    t->lightScale[0] = 0;
    for (u32 i = 1; i < 256; ++i) t->lightScale[i] = 0x70000 / i;
    for (u32 r = 0; r < TRN_BLOCK_KEYS; ++r) {
        const u32 a = r ? (0x30000 / r < 0xFFFF ? 0x30000 / r : 0xFFFF) : 1;
        t->a[r] = (u16)a;
        t->b[r] = (u16)(r ? 0x8000 / a : 0x8000);
        t->c[r] = (u16)r;
    }
    return true;
}

u16 Read16(const u8 *p) {
    return (u16)(p[0] | p[1] << 8);
}

void Write16(u8 *p, u16 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

u16 Pack(const TrnTexel565 &t) {
    return (u16)(t.r << 11 | t.g << 5 | t.b);
}

TrnTexel565 Unpack(u16 c) {
    return {(u16)(c >> 11), (u16)(c >> 5 & 0x3F), (u16)(c & 0x1F)};
}

// Orders texels along one axis; channels within their limits reach at most 3 * 31 + 5 * 63 + 31 =
// 439, the last table index.
u32 Key(const TrnTexel565 &t) {
    return 3u * t.r + 5u * t.g + t.b;
}

// The 4-bit alphas of a DXT3 block: 0 all zero, 1 all fifteen, 2 mixed.
enum Coverage { TRANSPARENT, OPAQUE, PARTIAL };

Coverage CoverageOf(const u8 *block) {
    if (!block) return TRANSPARENT;
    bool zero = true, full = true;
    for (u32 i = 0; i < 8; ++i) {
        zero &= block[i] == 0;
        full &= block[i] == 0xFF;
    }
    return full ? OPAQUE : zero ? TRANSPARENT : PARTIAL;
}

// The low nibble comes first, so texel 5 is the high nibble of byte 2.
u32 Alpha4(const u8 *block, u32 texel) {
    return block[texel / 2] >> (4 * (texel & 1)) & 0xF;
}

// new = ((a * layer + (255 - a) * old) * 258) >> 16, the sum a 16-bit lane.
u16 Mix(u32 alpha, u32 layer, u32 old) {
    // Multiplying by 258 / 65536 stands in for dividing by 255. Alpha 136, layer 20 and old 10 sum
    // to 3910 and give 15; the largest sum, 255 * 63 = 16065, fits the lane.
    const u32 sum = (alpha * layer + (255 - alpha) * old) & 0xFFFF;
    return (u16)((sum * 258) >> 16);
}

// Blends layers[first .. last] (DXT3) and encodes the result.
void BlendLayers(const u8 *const layers[3], u32 first, u32 last, u8 *out) {
    TrnTexel565 texels[16];
    // The lowest layer is taken as opaque, so its alpha half is not read here.
    TrnBlockDecodeColors(layers[first] + 8, texels);
    for (u32 l = first + 1; l <= last; ++l) {
        const u8 *layer = layers[l];
        if (CoverageOf(layer) == TRANSPARENT) continue;
        TrnTexel565 colors[16];
        TrnBlockDecodeColors(layer + 8, colors);
        for (u32 t = 0; t < 16; ++t) {
            const u32 alpha = 17 * Alpha4(layer, t);
            texels[t] = {Mix(alpha, colors[t].r, texels[t].r), Mix(alpha, colors[t].g, texels[t].g),
                         Mix(alpha, colors[t].b, texels[t].b)};
        }
    }
    TrnBlockEncode(texels, out);
}

} // namespace

const TrnBlockTables &TrnBlockTablesInit() {
    static TrnBlockTables s_tables;
    static const bool s_built = BuildTables(&s_tables);
    (void)s_built;
    return s_tables;
}

void TrnBlockDecodeColors(const u8 *colorHalf, TrnTexel565 texels[16]) {
    const TrnTexel565 c0 = Unpack(Read16(colorHalf)), c1 = Unpack(Read16(colorHalf + 2));
    // The + 1 rounds to the nearest value: 10 and 12 give 33 / 3 = 11.
    auto third = [](u32 a, u32 b) { return (u16)((2 * a + b + 1) / 3); };
    const TrnTexel565 palette[4] = {c0,
                                    c1,
                                    {third(c0.r, c1.r), third(c0.g, c1.g), third(c0.b, c1.b)},
                                    {third(c1.r, c0.r), third(c1.g, c0.g), third(c1.b, c0.b)}};
    const u32 indices =
        (u32)colorHalf[4] | (u32)colorHalf[5] << 8 | (u32)colorHalf[6] << 16 | (u32)colorHalf[7] << 24;
    for (u32 t = 0; t < 16; ++t) texels[t] = palette[indices >> (2 * t) & 3];
}

void TrnBlockEncode(const TrnTexel565 texels[16], u8 out[TRN_DXT1_BLOCK_BYTES]) {
    const TrnBlockTables &tables = TrnBlockTablesInit();
    u32 keys[16], minKey = 0xFFFFFFFF, maxKey = 0, minTexel = 0, maxTexel = 0;
    for (u32 t = 0; t < 16; ++t) {
        keys[t] = Key(texels[t]);
        // The lowest-numbered texel of the least key, the highest-numbered of the greatest.
        if (keys[t] < minKey) minKey = keys[t], minTexel = t;
        if (keys[t] >= maxKey) maxKey = keys[t], maxTexel = t;
    }
    u32 range = maxKey - minKey;
    if (minKey > TRN_BLOCK_KEY_MAX || range > TRN_BLOCK_KEY_MAX) range = minKey = 0;
    // Signed 16 x 16-bit products, high half, saturated to 0 .. 255 (0 .. 3 for keys of the block).
    const s32 a = (i16)tables.a[range];
    const u16 j = Pack(texels[minTexel]), k = Pack(texels[maxTexel]);
    // Positions 0 .. 3 run from the least key to the greatest, while DXT1 numbers the endpoints 0
    // and 1 and the blends 2 and 3. The larger word is stored first to select four-colour mode, so
    // the map depends on which end that is.
    static const u8 s_low[4] = {0, 2, 3, 1}, s_high[4] = {1, 3, 2, 0};
    const u8 *map = j >= k ? s_low : s_high;
    u32 indices = 0;
    for (u32 t = 0; t < 16; ++t) {
        // For range 30 an offset of 10 gives (10 + 5) * 6553 >> 16 = 1, and an offset of 30 gives
        // 3.
        const s32 x = (i16)(u16)(keys[t] - minKey + tables.b[range]);
        s32 p = (x * a) >> 16;
        p = p < 0 ? 0 : p > 255 ? 255 : p;
        indices |= (u32)map[p & 3] << (2 * t);
    }
    Write16(out, j >= k ? j : k);
    Write16(out + 2, j >= k ? k : j);
    out[4] = (u8)indices;
    out[5] = (u8)(indices >> 8);
    out[6] = (u8)(indices >> 16);
    out[7] = (u8)(indices >> 24);
}

// An opaque layer hides those below it, so the topmost one becomes the base. If nothing partial
// lies above the base, its colour half is copied as it is, which avoids the loss of encoding it
// again.
void TrnBlockBlend(const u8 *l0, const u8 *l1, const u8 *l2, u8 out[TRN_DXT1_BLOCK_BYTES]) {
    const u8 *const layers[3] = {l0, l1, l2};
    const Coverage c1 = CoverageOf(l1), c2 = CoverageOf(l2);
    if (c2 == OPAQUE) {
        memcpy(out, l2 + 8, TRN_DXT1_BLOCK_BYTES);
    } else if (c2 == PARTIAL) {
        BlendLayers(layers, c1 == OPAQUE ? 1 : 0, 2, out);
    } else if (c1 == OPAQUE) {
        memcpy(out, l1 + 8, TRN_DXT1_BLOCK_BYTES);
    } else if (c1 == PARTIAL) {
        BlendLayers(layers, 0, 1, out);
    } else {
        memcpy(out, l0 + 8, TRN_DXT1_BLOCK_BYTES);
    }
}

void TrnBlockReduce(const u8 *topLeft, const u8 *topRight, const u8 *bottomLeft, const u8 *bottomRight,
                    u8 out[TRN_DXT1_BLOCK_BYTES]) {
    TrnTexel565 source[4][16];
    const u8 *blocks[4] = {topLeft, topRight, bottomLeft, bottomRight};
    for (u32 i = 0; i < 4; ++i) TrnBlockDecodeColors(blocks[i], source[i]);
    TrnTexel565 texels[16];
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) {
            const TrnTexel565 *s = source[(y >= 2 ? 2 : 0) + (x >= 2 ? 1 : 0)];
            // Each output texel averages a 2 x 2 square of its quadrant's block: x = 3, y = 1
            // reads columns 2 and 3 of rows 2 and 3 in the top-right block.
            const u32 sx = 2 * x % 4, sy = 2 * y % 4;
            const TrnTexel565 &a = s[sy * 4 + sx], &b = s[sy * 4 + sx + 1], &c = s[(sy + 1) * 4 + sx],
                              &d = s[(sy + 1) * 4 + sx + 1];
            texels[y * 4 + x] = {(u16)((a.r + b.r + c.r + d.r) / 4), (u16)((a.g + b.g + c.g + d.g) / 4),
                                 (u16)((a.b + b.b + c.b + d.b) / 4)};
        }
    TrnBlockEncode(texels, out);
}

void TrnLightBlockEncode(const u8 *light, u32 stride, u16 shadowColor, u8 out[TRN_DXT5_BLOCK_BYTES],
                         u8 *averages) {
    const TrnBlockTables &tables = TrnBlockTablesInit();
    u32 x[16], mn = 255, mx = 0;
    for (u32 t = 0; t < 16; ++t) {
        x[t] = light[(t / 4) * stride + t % 4];
        mn = x[t] < mn ? x[t] : mn;
        mx = x[t] > mx ? x[t] : mx;
    }
    // The 2 x 2 means first: averages may overlay the light rows already read.
    for (u32 gy = 0; gy < 2; ++gy)
        for (u32 gx = 0; gx < 2; ++gx) {
            const u32 t = 8 * gy + 2 * gx;
            averages[gy * stride + gx] = (u8)((x[t] + x[t + 1] + x[t + 4] + x[t + 5]) / 4);
        }
    // Code positions 0 .. 7 over the block's range; unsigned wrap keeps v * (x - mn) + 0x8000.
    const u32 v = tables.lightScale[mx - mn], w = 0x8000u - mn * v;
    static const u8 s_alphaIndex[8] = {0, 2, 3, 4, 5, 6, 7, 1};
    u64 bits = 0;
    for (u32 t = 0; t < 16; ++t) {
        // With light from 100 to 170, v is 458752 / 70 = 6553. Light 120 gives q = 2 and alpha
        // index 3, which decodes to (5 * 155 + 2 * 85) / 7 = 135, that is 255 - 120.
        const u32 q = (v * x[t] + w) >> 16;
        bits |= (u64)s_alphaIndex[q & 7] << (3 * t);
    }
    // The darkest light gives the larger alpha and goes first, which selects the eight-value mode;
    // a flat block uses index 0 throughout.
    out[0] = (u8)(255 - mn);
    out[1] = (u8)(255 - mx);
    for (u32 i = 0; i < 6; ++i) out[2 + i] = (u8)(bits >> (8 * i));
    Write16(out + 8, shadowColor);
    Write16(out + 10, shadowColor);
    memset(out + 12, 0, 4);
}
