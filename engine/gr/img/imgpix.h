// Pixels as the converters read and write them: every format's Read gives an ARGB 8888 pixel and its Write
// takes one, rescaling channels through the precision sub-tables. Shared by the image module's sources
// only.
#pragma once

#include "base/core/types.h"
#include "base/rtl/math.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"

#include <cstring>

// Luminance of an ARGB 8888 pixel. The weights add up to 65793, so white gives 255 and a grey x gives x.
inline u32 ImgLuminance(u32 argb) {
    return (((argb >> 16) & 0xff) * 14443 + ((argb >> 8) & 0xff) * 46649 + (argb & 0xff) * 4701) >> 16;
}

namespace imgpix {

inline u32 Load16(const u8 *p) {
    u16 v;
    memcpy(&v, p, 2);
    return v;
}
inline u32 Load24(const u8 *p) {
    return p[0] | p[1] << 8 | p[2] << 16;
}
inline u32 Load32(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}
inline void Store16(u8 *p, u32 v) {
    u16 w = (u16)v;
    memcpy(p, &w, 2);
}
inline void Store32(u8 *p, u32 v) {
    memcpy(p, &v, 4);
}

inline u32 Argb(u32 a, u32 r, u32 g, u32 b) {
    return a << 24 | r << 16 | g << 8 | b;
}
inline u32 Grey(u32 a, u32 l) {
    return a << 24 | l * 0x010101;
}
inline u32 ChannelA(u32 c) {
    return c >> 24;
}
inline u32 ChannelR(u32 c) {
    return (c >> 16) & 0xff;
}
inline u32 ChannelG(u32 c) {
    return (c >> 8) & 0xff;
}
inline u32 ChannelB(u32 c) {
    return c & 0xff;
}

// An opaque colour's index through the inverse palette; a translucent pixel takes the transparent index.
inline u8 InverseLookup(const u8 *inverse, u32 c) {
    if (!(c >> 31)) return inverse[IMG_INVERSE_TRANSPARENT];
    return inverse[s_reduce5[ChannelR(c)] << 11 | s_reduce6[ChannelG(c)] << 5 | s_reduce5[ChannelB(c)]];
}

// The 4-bit weight of an 8-bit alpha: (a * 15 + 128) / 255.
struct WeightTable {
    u8 weight[256];
};
constexpr WeightTable MakeWeights() {
    WeightTable table = {};
    for (u32 a = 0; a < 256; ++a) table.weight[a] = (u8)((a * 15 + 128) / 255);
    return table;
}
constexpr WeightTable s_weights = MakeWeights();

// Pixel formats as the converters read and write them: Read gives ARGB 8888, Write takes it.
struct FmtArgb8888 {
    static constexpr u32 BYTES = 4;
    static u32 Read(const u8 *s, const u32 *) { return Load32(s); }
    static void Write(u8 *d, u32 c, const u8 *) { Store32(d, c); }
};
struct FmtXrgb8888 {
    static constexpr u32 BYTES = 4;
    static u32 Read(const u8 *s, const u32 *) { return Load32(s) | 0xff000000; }
    static void Write(u8 *d, u32 c, const u8 *) { Store32(d, c); } // the alpha byte lands in X
};
struct FmtArgb4444 {
    static constexpr u32 BYTES = 2;
    static u32 Read(const u8 *s, const u32 *) {
        u32 v = Load16(s);
        return Argb(s_expand4[v >> 12], s_expand4[(v >> 8) & 15], s_expand4[(v >> 4) & 15],
                    s_expand4[v & 15]);
    }
    static void Write(u8 *d, u32 c, const u8 *) {
        Store16(d, s_reduce4[ChannelA(c)] << 12 | s_reduce4[ChannelR(c)] << 8 | s_reduce4[ChannelG(c)] << 4 |
                       s_reduce4[ChannelB(c)]);
    }
};
struct FmtArgb1555 {
    static constexpr u32 BYTES = 2;
    static u32 Read(const u8 *s, const u32 *) {
        u32 v = Load16(s);
        return Argb(v & 0x8000 ? 255 : 0, s_expand5[(v >> 10) & 31], s_expand5[(v >> 5) & 31],
                    s_expand5[v & 31]);
    }
    static void Write(u8 *d, u32 c, const u8 *) {
        Store16(d, (c >> 31) << 15 | s_reduce5[ChannelR(c)] << 10 | s_reduce5[ChannelG(c)] << 5 |
                       s_reduce5[ChannelB(c)]);
    }
};
struct FmtRgb888 {
    static constexpr u32 BYTES = 3;
    static u32 Read(const u8 *s, const u32 *) { return 0xff000000 | Load24(s); }
    static void Write(u8 *d, u32 c, const u8 *) {
        d[0] = (u8)c;
        d[1] = (u8)(c >> 8);
        d[2] = (u8)(c >> 16);
    }
};
struct FmtRgb565 {
    static constexpr u32 BYTES = 2;
    static u32 Read(const u8 *s, const u32 *) {
        u32 v = Load16(s);
        return Argb(255, s_expand5[v >> 11], s_expand6[(v >> 5) & 63], s_expand5[v & 31]);
    }
    static void Write(u8 *d, u32 c, const u8 *) {
        Store16(d, s_reduce5[ChannelR(c)] << 11 | s_reduce6[ChannelG(c)] << 5 | s_reduce5[ChannelB(c)]);
    }
};
struct FmtRgb555 {
    static constexpr u32 BYTES = 2;
    static u32 Read(const u8 *s, const u32 *) {
        u32 v = Load16(s);
        return Argb(255, s_expand5[(v >> 10) & 31], s_expand5[(v >> 5) & 31], s_expand5[v & 31]);
    }
    static void Write(u8 *d, u32 c, const u8 *) {
        Store16(d, s_reduce5[ChannelR(c)] << 10 | s_reduce5[ChannelG(c)] << 5 | s_reduce5[ChannelB(c)]);
    }
};
struct FmtR32f {
    static constexpr u32 BYTES = 4;
    // The grey floor(255 * value), clamped to 0..255 so that values outside 0..1 (or not numbers) stay
    // within the rounding's range.
    static u32 Read(const u8 *s, const u32 *) {
        float value;
        memcpy(&value, s, 4);
        float product = 255.0f * value;
        if (!(product > 0.0f)) product = 0.0f;
        if (product > 255.0f) product = 255.0f;
        return Grey(255, MathFloorToUnsigned(product) & 0xff);
    }
};
struct FmtAl88 {
    static constexpr u32 BYTES = 2;
    static u32 Read(const u8 *s, const u32 *) { return Grey(s[1], s[0]); }
    static void Write(u8 *d, u32 c, const u8 *) {
        d[0] = (u8)ImgLuminance(c);
        d[1] = (u8)ChannelA(c);
    }
};
struct FmtAl44 {
    static constexpr u32 BYTES = 1;
    static u32 Read(const u8 *s, const u32 *) { return Grey(s_expand4[*s >> 4], s_expand4[*s & 15]); }
    static void Write(u8 *d, u32 c, const u8 *) {
        *d = (u8)(s_reduce4[ChannelA(c)] << 4 | s_reduce4[ImgLuminance(c)]);
    }
};
struct FmtAl8 {
    static constexpr u32 BYTES = 1;
    static u32 Read(const u8 *s, const u32 *) { return *s * 0x01010101u; }
    static void Write(u8 *d, u32 c, const u8 *) { *d = (u8)ImgLuminance(c); } // alpha is not written
};
struct FmtL8 {
    static constexpr u32 BYTES = 1;
    static u32 Read(const u8 *s, const u32 *) { return Grey(255, *s); }
    static void Write(u8 *d, u32 c, const u8 *) { *d = (u8)ImgLuminance(c); }
};
struct FmtA8 {
    static constexpr u32 BYTES = 1;
    static u32 Read(const u8 *s, const u32 *) { return (u32)*s << 24 | 0xffffff; }
    static void Write(u8 *d, u32 c, const u8 *) { *d = (u8)ChannelA(c); }
};
struct FmtP8 {
    static constexpr u32 BYTES = 1;
    static u32 Read(const u8 *s, const u32 *palette) { return palette[*s]; }
    static void Write(u8 *d, u32 c, const u8 *inverse) { *d = InverseLookup(inverse, c); }
};
// Two signed bytes U, V, read as red U + 128 and green V + 128 with blue and alpha full.
struct FmtVu88 {
    static constexpr u32 BYTES = 2;
    static u32 Read(const u8 *s, const u32 *) { return Argb(255, s[0] ^ 0x80u, s[1] ^ 0x80u, 255); }
    static void Write(u8 *d, u32 c, const u8 *) {
        d[0] = (u8)(ChannelR(c) ^ 0x80);
        d[1] = (u8)(ChannelG(c) ^ 0x80);
    }
};

// Runs op(dest pixel, source pixel) over the rectangle.
template <u32 DEST_BYTES, u32 SOURCE_BYTES, typename Op>
inline void ForEachPixel(void *destBits, u32 destPitch, const void *sourceBits, u32 sourcePitch,
                         const ImgDims &dims, Op op) {
    auto *destRow = (u8 *)destBits;
    auto *sourceRow = (const u8 *)sourceBits;
    for (u32 y = 0; y < dims.cy; ++y, destRow += destPitch, sourceRow += sourcePitch) {
        u8 *d = destRow;
        const u8 *s = sourceRow;
        for (u32 x = 0; x < dims.cx; ++x, d += DEST_BYTES, s += SOURCE_BYTES) op(d, s);
    }
}
} // namespace imgpix
