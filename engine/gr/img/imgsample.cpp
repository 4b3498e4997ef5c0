/*
 * Samples the alpha of one DXT5 texel, and stretches one half of the alpha range of whole levels
 * in place. ImgUnpack looks up one of four converters (two formats, each for the upper or the
 * lower half) and runs it on each level, halving the sides as it goes. The converters are static
 * objects entered in the registry during static initialisation, so a lookup made before that may
 * find nothing.
 */
#include "engine/gr/img/imgsample.h"

#include "base/core/assert.h"
#include "base/rtl/math.h"
#include "engine/gr/img/imgdxt.h"

#include <cstring>

namespace {

inline u32 Load24(const u8 *p) {
    return p[0] | p[1] << 8 | p[2] << 16;
}

inline u32 UnpackAlpha(u32 a, bool lowerHalf) {
    // Lower half: 100 becomes 200 and 127 becomes 254. Upper half: 128 becomes 0 and 200 becomes
    // 144.
    if (lowerHalf) return a < 128 ? 2 * a : 255;
    return a < 128 ? 0 : 2 * a - 256;
}

template <bool LOWER> class Argb8888Unpacker final : public ImgUnpacker {
public:
    void Unpack(void *bitsIn, const ImgDims &dims) const override {
        u8 *bits = (u8 *)bitsIn;
        u64 count = (u64)dims.cx * dims.cy;
        for (u64 i = 0; i < count; ++i) bits[4 * i + 3] = (u8)UnpackAlpha(bits[4 * i + 3], LOWER);
    }
};

// Blocks whose first alpha end point is 0 are left as they are; the colour half is never touched.
template <bool LOWER> class Dxt5Unpacker final : public ImgUnpacker {
public:
    void Unpack(void *bitsIn, const ImgDims &dims) const override {
        u8 *bits = (u8 *)bitsIn;
        u64 blocks = (u64)((dims.cx + 3) / 4) * ((dims.cy + 3) / 4);
        for (u64 i = 0; i < blocks; ++i, bits += 16) {
            if (!bits[0]) continue;
            u32 pixels[DXT_BLOCK_PIXELS] = {}, words[2];
            ImgDxtDecodeAlphaBlock(pixels, bits);
            for (u32 &p : pixels) p = (p & 0x00FFFFFF) | UnpackAlpha(p >> 24, LOWER) << 24;
            ImgDxtEncodeAlphaBlock(words, pixels);
            memcpy(bits, words, 8);
        }
    }
};

template <typename Converter> const ImgUnpacker *Instance() {
    static const Converter s_converter;
    return &s_converter;
}

constexpr u32 Key(u32 format, u32 lowerHalf) {
    // Any non-zero lowerHalf shifts the format here, but the raw value is a key field too, so 2
    // matches no entry.
    return lowerHalf ? format << 1 : format;
}

const CImgRegistration s_unpackers[] = {
    {ImgUnpackRegistry(), Instance<Argb8888Unpacker<true>>(), Key(GR_FORMAT_ARGB8888, 1), GR_FORMAT_ARGB8888,
     1},
    {ImgUnpackRegistry(), Instance<Argb8888Unpacker<false>>(), Key(GR_FORMAT_ARGB8888, 0), GR_FORMAT_ARGB8888,
     0},
    {ImgUnpackRegistry(), Instance<Dxt5Unpacker<true>>(), Key(GR_FORMAT_DXT5, 1), GR_FORMAT_DXT5, 1},
    {ImgUnpackRegistry(), Instance<Dxt5Unpacker<false>>(), Key(GR_FORMAT_DXT5, 0), GR_FORMAT_DXT5, 0},
};

} // namespace

u32 ImgSample(const void *bitsIn, u32 format, const ImgDims &dims, const ImgUv &uv) {
    bool ok = CHECKMSG_REPORT(bitsIn, "bits");
    // The check stands left of ok so that it runs, and reports, even after an earlier failure.
    ok = CHECKMSG_REPORT(format == GR_FORMAT_DXT5, "format == GR_FORMAT_DXT5") && ok;
    ok = CHECKMSG_REPORT(dims.cx && dims.cy, "dims.x && dims.y") && ok;
    ok = CHECKMSG_REPORT(uv.u >= 0 && uv.u <= 1 && uv.v >= 0 && uv.v <= 1,
                         "uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1") &&
         ok;
    if (!ok) return 255;
    u32 x = MathFloorToUnsigned(uv.u * (float)(dims.cx - 1)),
        y = MathFloorToUnsigned(uv.v * (float)(dims.cy - 1));
    const u8 *block = (const u8 *)bitsIn + ((u64)(y / 4) * ((dims.cx + 3) / 4) + x / 4) * 16;
    u32 t = 4 * (y % 4) + (x % 4);
    // Sixteen 3-bit indices fill bytes 2 to 7, eight in each group of three bytes; for t = 9 the
    // shift is 27 - 24 = 3.
    u32 i = t < 8 ? (Load24(block + 2) >> (3 * t)) & 7 : (Load24(block + 5) >> (3 * t - 24)) & 7;
    u32 a0 = block[0], a1 = block[1];
    if (i == 0) return a0;
    if (i == 1) return a1;
    // A larger first end point selects six values between the two: 200 and 60 with i = 2 give 1263
    // / 7 = 180. Otherwise there are four values between them plus fixed 0 and 255: 60 and 200
    // with i = 2 give 443 / 5 = 88.
    if (a0 > a1) return ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
    if (i == 6) return 0;
    if (i == 7) return 255;
    // + 3 where the block decoder adds 2: kept, since callers compare against what this has answered.
    return ((6 - i) * a0 + (i - 1) * a1 + 3) / 5;
}

CImgRegistry &ImgUnpackRegistry() {
    static CImgRegistry g_imgUnpackers;
    return g_imgUnpackers;
}

const ImgUnpacker *ImgUnpackFind(u32 format, u32 lowerHalf) {
    const u32 key[IMG_REG_MAX_KEYS] = {Key(format, lowerHalf), format, lowerHalf};
    return (const ImgUnpacker *)ImgUnpackRegistry().Find(key);
}

void ImgUnpack(void *const *levelBits, u32 format, const ImgDims &dims, u32 levels, u32 lowerHalf) {
    const ImgUnpacker *unpacker = ImgUnpackFind(format, lowerHalf);
    if (!CHECKMSG_REPORT(unpacker, "unpack")) return;
    ImgDims levelDims = dims;
    for (u32 level = 0; level < levels; ++level) {
        unpacker->Unpack(levelBits[level], levelDims);
        // Sides stop at 1: 8 x 2 goes to 4 x 1, then 2 x 1.
        levelDims = {levelDims.cx > 1 ? levelDims.cx / 2 : 1, levelDims.cy > 1 ? levelDims.cy / 2 : 1};
    }
}
