/*
 * Builds colour ramps on demand and runs the converters that turn a band piece's coverage into
 * page pixels. FntRampGet finds or builds a ramp through the pixel function, which must be set
 * beforehand, and the caller hands its entries to FontConvert. FontConvert looks up a converter by
 * pixel size and effect bits and applies it level by level. The converters hold no state of their
 * own; what persists is the ramp cache, the pixel function and the registry.
 */
#include "engine/gr/fnt/fntconv.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/gr/grhooks.h"

#include <algorithm>
#include <cstring>

CFntRampCache g_fntRamps;

namespace {

// Must be set before the first ramp is built. Ramps already cached keep the pixels of the function
// that was current when they were built.
FntPixelFunc s_pixelFunc;

// A plain sum, so keys with the same bytes in another order collide, such as a colour with red and
// blue swapped. That is why FntRampGet compares every field after a hash match.
u32 RampHash(u32 format, const u8 color[4], FntRampPair edge, FntRampPair glow) {
    return format + color[0] + color[1] + color[2] + color[3] + edge.low + edge.high + glow.low + glow.high;
}

void FreeRamp(FntRamp *ramp) {
    delete ramp; // leaves the cache
}

// Colour and alpha of coverage v before packing: blue, green, red, alpha.
struct RampColor {
    u32 c[4];
};

// Up to the edge pair's high value the colour stays dim, then rises to the text colour at the glow
// pair's low value and to a brightened one at its high value, while alpha climbs only between the
// two edge values. Pairs that are equal or reversed are harmless, because each division is reached
// only when v lies strictly above its lower bound and the divisor is positive.
void BuildRamp(FntRamp *ramp) {
    ASSERT(s_pixelFunc);
    const u8 *c = ramp->m_color;
    u32 p0 = ramp->m_edge.low, p1 = ramp->m_edge.high, q0 = ramp->m_glow.low, q1 = ramp->m_glow.high;
    ASSERT(q0 >= 1);
    u32 m = std::min(p1, q0);
    u32 dim[3], bright[3];
    for (u32 k = 0; k < 3; ++k) {
        // m is at most q0, so dim never exceeds the colour and the unsigned difference below
        // cannot wrap. With p1 = 120, q0 = 200 and a component of 100, dim is 60.
        dim[k] = m * c[k] / q0;
        u32 other = std::max(c[(k + 1) % 3], c[(k + 2) % 3]);
        // Adds two thirds of the component and a third of the stronger of the other two: 100
        // beside 70 gives 570 / 3 = 190. It is never below the component itself.
        bright[k] = std::min((5 * c[k] + other) / 3, 255u);
    }
    RampColor colors[256];
    for (u32 v = 0; v < 256; ++v) {
        // With p0 = 20, p1 = 120 and full alpha, coverage 70 gives 50 * 255 / 100 = 127.
        u32 alpha = v <= p0 ? 0 : v >= p1 ? c[3] : (v - p0) * c[3] / (p1 - p0);
        for (u32 k = 0; k < 3; ++k) {
            u32 value;
            // Continuing with dim 60, coverage 160 gives 60 + 40 * 40 / 80 = 80.
            if (v <= q0) {
                value = v <= p1 ? dim[k] : dim[k] + (c[k] - dim[k]) * (v - p1) / (q0 - p1);
            } else {
                value = v < q1 ? c[k] + (bright[k] - c[k]) * (v - q0) / (q1 - q0) : bright[k];
            }
            colors[v].c[k] = value;
        }
        colors[v].c[3] = alpha;
        const u32 *cv = colors[v].c;
        ramp->m_ramp[FONT_RAMP_NORMAL + v] =
            s_pixelFunc(ramp->m_format, cv[3] << 24 | cv[2] << 16 | cv[1] << 8 | cv[0]);
    }
    for (u32 r = 0; r < 16; ++r) {
        // The black layer takes its alpha from the same ramp, so layers at or below the low edge
        // threshold are fully transparent.
        u32 black = colors[16 * r].c[3];
        for (u32 v = 0; v < 256; ++v) {
            const u32 *cv = colors[v].c;
            // Ordinary "over" blending. The black adds alpha but no colour, so the colour is
            // scaled by its own share: black 128 under alpha 128 gives alpha 255 - 63 = 192, and a
            // component of 200 becomes 200 * 128 / 192 = 133.
            u32 alpha = 255 - (255 - black) * (255 - cv[3]) / 255;
            u32 packed = alpha << 24;
            for (u32 k = 0; k < 3; ++k) {
                u32 value = alpha ? cv[k] * cv[3] / alpha : cv[k];
                packed |= value << (8 * k);
            }
            u32 index = 256 * r + v;
            ramp->m_ramp[FONT_RAMP_BLENDED_BLACK + index] = s_pixelFunc(ramp->m_format, packed);
            // Over a black layer of coverage 0 nothing changes.
            ASSERTMSG(r || ramp->m_ramp[index + FONT_RAMP_BLENDED_BLACK] ==
                               ramp->m_ramp[index + FONT_RAMP_NORMAL],
                      "blackIndex || (m_ramp[index + FONT_RAMP_BLENDED_BLACK] == m_ramp[index + "
                      "FONT_RAMP_NORMAL])");
        }
    }
}

// The converters. s(x, y) is the coverage at column x of row y (rows from the top), v the pixel's own;
// neighbourhoods are clipped to the level.
struct Coverage {
    const u8 *m_source;
    u32 m_cx, m_cy;
    // There is no bounds check: x and y must lie inside the level, so the effects test for the
    // border before asking for a neighbour.
    u32 At(u32 x, u32 y) const { return m_source[(size_t)y * m_cx + x]; }
    // The sum over the square of the given radius around (x, y).
    u32 BoxSum(u32 x, u32 y, u32 radius) const {
        u32 x0 = x >= radius ? x - radius : 0, x1 = std::min(x + radius + 1, m_cx);
        u32 y0 = y >= radius ? y - radius : 0, y1 = std::min(y + radius + 1, m_cy);
        u32 sum = 0;
        for (u32 row = y0; row < y1; ++row) {
            const u8 *line = m_source + (size_t)row * m_cx;
            for (u32 column = x0; column < x1; ++column) sum += line[column];
        }
        return sum;
    }
};

// The layer must be 0 to 15, hence the divisions and limits in the effects that call this.
u32 Blended(const u32 *ramp, u32 layer, u32 v) {
    return ramp[FONT_RAMP_BLENDED_BLACK + 256 * layer + v];
}

struct Plain {
    // Indexing the ramp without an offset relies on FONT_RAMP_NORMAL being 0.
    static u32 Entry(const Coverage &s, u32 x, u32 y, const u32 *ramp) { return ramp[s.At(x, y)]; }
};
struct Bold {
    static u32 Entry(const Coverage &s, u32 x, u32 y, const u32 *ramp) {
        u32 v = s.At(x, y);
        // Taking the larger of the pixel and its left neighbour moves each right edge out by one.
        // Column 0 has no neighbour and keeps its own coverage.
        return ramp[x > 0 ? std::max(s.At(x - 1, y), v) : v];
    }
};
struct Invert {
    static u32 Entry(const Coverage &s, u32 x, u32 y, const u32 *ramp) { return ramp[255 - s.At(x, y)]; }
};
// Box effects pick their entry from the sum over the square of RADIUS around the pixel.
struct Outline {
    static constexpr u32 RADIUS = 1;
    static u32 Pick(u32 sum, u32 v, const u32 *ramp) {
        // The sum includes the pixel itself. It reaches the darkest layer at 480, so two fully
        // covered pixels (510) are enough; sums up to 31 pick layer 0, which equals the normal
        // ramp.
        return sum > 1 ? Blended(ramp, std::min(sum / 32, 15u), v) : ramp[v];
    }
};
struct Shadow {
    static u32 Entry(const Coverage &s, u32 x, u32 y, const u32 *ramp) {
        u32 v = s.At(x, y), b = x > 0 && y > 0 ? s.At(x - 1, y - 1) : 0;
        // Coverage 255 gives layer 15 and anything below 16 gives layer 0.
        return b ? Blended(ramp, b / 16, v) : ramp[v];
    }
};
struct ShadowReverse {
    static u32 Entry(const Coverage &s, u32 x, u32 y, const u32 *ramp) {
        u32 v = s.At(x, y), b = x + 1 < s.m_cx && y + 1 < s.m_cy ? s.At(x + 1, y + 1) : 0;
        return b ? Blended(ramp, b / 16, v) : ramp[v];
    }
};
struct Glow {
    static constexpr u32 RADIUS = 2;
    static u32 Pick(u32 sum, u32 v, const u32 *ramp) {
        // Darkens far more slowly than the outline: layer 15 needs a sum of 2880, about eleven
        // fully covered pixels of the 25.
        return sum >= 12 ? Blended(ramp, std::min(sum / 192, 15u), v) : ramp[v];
    }
};

template <typename Pixel, typename Effect> class EffectConverter final : public FntConverter {
public:
    void Convert(void *dest, u32 destPitch, const u8 *source, const ImgDims *dims,
                 const u32 *ramp) const override {
        Coverage coverage{source, dims->cx, dims->cy};
        for (u32 y = 0; y < dims->cy; ++y) {
            // destPitch counts pixels, not bytes, because the cast comes before the addition.
            Pixel *out = (Pixel *)dest + (size_t)y * destPitch;
            for (u32 x = 0; x < dims->cx; ++x) out[x] = (Pixel)Effect::Entry(coverage, x, y, ramp);
        }
    }
};

// The box sums kept as running sums: per column over the rows of the window, then along the row.
template <typename Pixel, typename Effect> class BoxConverter final : public FntConverter {
public:
    void Convert(void *dest, u32 destPitch, const u8 *source, const ImgDims *dims,
                 const u32 *ramp) const override {
        const u32 r = Effect::RADIUS, cx = dims->cx, cy = dims->cy;
        Coverage s{source, cx, cy};
        // The running sums below use a fixed array of 256 columns. Wider levels sum every square
        // afresh, which gives the same result more slowly.
        if (cx > FONT_MAX_CX) {
            for (u32 y = 0; y < cy; ++y) {
                Pixel *out = (Pixel *)dest + (size_t)y * destPitch;
                for (u32 x = 0; x < cx; ++x)
                    out[x] = (Pixel)Effect::Pick(s.BoxSum(x, y, r), s.At(x, y), ramp);
            }
            return;
        }
        u32 columns[FONT_MAX_CX] = {};
        // Prepares the window of row 0, which reaches down to row r; the loop therefore adds no
        // row when y is 0.
        for (u32 row = 0; row <= r && row < cy; ++row) {
            for (u32 x = 0; x < cx; ++x) columns[x] += s.At(x, row);
        }
        for (u32 y = 0; y < cy; ++y) {
            // For radius 2, row 3 drops row 0 and takes in row 5, leaving rows 1 to 5. Only values
            // added earlier are subtracted, so the unsigned sums cannot wrap.
            if (y > r) {
                for (u32 x = 0; x < cx; ++x) columns[x] -= s.At(x, y - r - 1);
            }
            if (y && y + r < cy) {
                for (u32 x = 0; x < cx; ++x) columns[x] += s.At(x, y + r);
            }
            u32 sum = 0;
            for (u32 x = 0; x <= r && x < cx; ++x) sum += columns[x];
            Pixel *out = (Pixel *)dest + (size_t)y * destPitch;
            for (u32 x = 0; x < cx; ++x) {
                out[x] = (Pixel)Effect::Pick(sum, s.At(x, y), ramp);
                // Moves the window on to x + 1 once the pixel is written: the column entering on
                // the right is added, the one leaving on the left removed.
                if (x + r + 1 < cx) sum += columns[x + r + 1];
                if (x >= r) sum -= columns[x - r];
            }
        }
    }
};

} // namespace

// Defined ahead of the registrations below, so it is built before them and destroyed after them. The 4-byte
// converters are registered twice under one key; a lookup finds either of the equal entries.
CImgRegistry g_fntConverters;

namespace {

// Plain, inverted and shadowed text exist for 1, 2 and 4 bytes per pixel; bold, outline, reverse
// shadow and glow only for 2. The registry holds pointers to these objects, so they must live as
// long as it is used.
const EffectConverter<u8, Plain> s_plain1;
const EffectConverter<u16, Plain> s_plain2;
const EffectConverter<u32, Plain> s_plain4;
const EffectConverter<u16, Bold> s_bold2;
const EffectConverter<u8, Invert> s_invert1;
const EffectConverter<u16, Invert> s_invert2;
const EffectConverter<u32, Invert> s_invert4;
const BoxConverter<u16, Outline> s_outline2;
const EffectConverter<u8, Shadow> s_shadow1;
const EffectConverter<u16, Shadow> s_shadow2;
const EffectConverter<u32, Shadow> s_shadow4;
const EffectConverter<u16, ShadowReverse> s_shadowReverse2;
const BoxConverter<u16, Glow> s_glow2;

// Registered as the base class, which is what FindConverter hands back.
const void *Entry(const FntConverter &converter) {
    return &converter;
}

CImgRegistration s_registrations[] = {
    {g_fntConverters, Entry(s_plain1), 1, 0},
    {g_fntConverters, Entry(s_plain2), 2, 0},
    {g_fntConverters, Entry(s_plain4), 4, 0},
    {g_fntConverters, Entry(s_plain4), 4, 0},
    {g_fntConverters, Entry(s_bold2), 2, FONT_EFFECT_BOLD},
    {g_fntConverters, Entry(s_invert1), 1, FONT_EFFECT_INVERT},
    {g_fntConverters, Entry(s_invert2), 2, FONT_EFFECT_INVERT},
    {g_fntConverters, Entry(s_invert4), 4, FONT_EFFECT_INVERT},
    {g_fntConverters, Entry(s_invert4), 4, FONT_EFFECT_INVERT},
    {g_fntConverters, Entry(s_outline2), 2, FONT_EFFECT_OUTLINE},
    {g_fntConverters, Entry(s_shadow1), 1, FONT_EFFECT_SHADOW},
    {g_fntConverters, Entry(s_shadow2), 2, FONT_EFFECT_SHADOW},
    {g_fntConverters, Entry(s_shadow4), 4, FONT_EFFECT_SHADOW},
    {g_fntConverters, Entry(s_shadow4), 4, FONT_EFFECT_SHADOW},
    {g_fntConverters, Entry(s_shadowReverse2), 2, FONT_EFFECT_SHADOW_REVERSE},
    {g_fntConverters, Entry(s_glow2), 2, FONT_EFFECT_GLOW},
};

const FntConverter *FindConverter(u32 bytesPerPixel, u32 effects) {
    // The key has to match exactly, so combined effects such as bold with shadow (0x11) find
    // nothing.
    const u32 key[IMG_REG_MAX_KEYS] = {bytesPerPixel, effects, 0};
    return static_cast<const FntConverter *>(g_fntConverters.Find(key));
}

const FntPageProcs s_pageProcs = {FntRampCacheTrim};

} // namespace

// Frees the head until none is left, which ends because deleting a ramp unlinks it.
CFntRampCache::~CFntRampCache() {
    while (FntRamp *ramp = Head()) FreeRamp(ramp);
}

void FntRampSetPixelFunc(FntPixelFunc func) {
    s_pixelFunc = func;
}

const u32 *FntRampGet(u32 format, u32 color, FntRampPair edge, FntRampPair glow) {
    u8 bytes[4];
    memcpy(bytes, &color, sizeof(bytes)); // blue, green, red, alpha
    u32 hash = RampHash(format, bytes, edge, glow);
    for (FntRamp *ramp = g_fntRamps.FindHash(hash); ramp; ramp = g_fntRamps.FindHashNext(ramp, hash)) {
        if (ramp->m_format == format && !memcmp(ramp->m_color, bytes, sizeof(bytes)) &&
            ramp->m_edge.low == edge.low && ramp->m_edge.high == edge.high && ramp->m_glow.low == glow.low &&
            ramp->m_glow.high == glow.high) {
            ramp->m_age = 0;
            return ramp->m_ramp;
        }
    }
    FntRamp *ramp = NEW(FntRamp);
    ramp->m_format = format;
    memcpy(ramp->m_color, bytes, sizeof(bytes));
    ramp->m_edge = edge;
    ramp->m_glow = glow;
    ramp->m_age = 0;
    // Filled before it is added, so a lookup never meets an unfinished ramp.
    BuildRamp(ramp);
    g_fntRamps.Add(ramp, hash);
    return ramp->m_ramp;
}

void FntRampCacheTrim(bool all) {
    FntRamp *next;
    for (FntRamp *ramp = g_fntRamps.Head(); ramp; ramp = next) {
        // The successor is read first because freeing the ramp takes its link away.
        next = g_fntRamps.Next(ramp);
        if (all || ++ramp->m_age >= FONT_RAMP_MAX_AGE) FreeRamp(ramp);
    }
}

void FontConvert(u8 *const *destLevels, const FntPos &position, u32 destWidth, u8 *const *sourceLevels,
                 const ImgDims &bandDims, u32 levels, u32 effects, const u32 *ramp, u32 bytesPerPixel) {
    ASSERTMSG(destWidth >= bandDims.cx, "destWidth >= bandDims.x");
    // The layout bits are masked out because they would make the exact key lookup miss.
    u32 converted = effects & FONT_EFFECT_CONVERTED;
    const FntConverter *converter = FindConverter(bytesPerPixel, converted);
    if (!converter) {
        LogPrintfA(2, "FontConvert(): No converter available for effects 0x%x", converted);
        // The plain converters cover 1, 2 and 4 bytes, so any other pixel size ends at the
        // assertion.
        converter = FindConverter(bytesPerPixel, 0);
    }
    ASSERTMSG(converter, "conv");
    for (u32 i = 0; i < levels; ++i) {
        // Page rows are taken as packed, with the width halved per level. For a piece at row 64 of
        // a 256-wide page with 2-byte pixels, level 2 starts at 16 * 64 * 2 = 2048 bytes.
        u32 pitch = std::max(destWidth >> i, 1u);
        ImgDims dims = {std::max(bandDims.cx >> i, 1u), std::max(bandDims.cy >> i, 1u)};
        u8 *dest = destLevels[i] + (size_t)bytesPerPixel * ((position.y >> i) * pitch + (position.x >> i));
        // Each level is converted from its own coverage, so a one-pixel shadow is one pixel of
        // that level.
        converter->Convert(dest, pitch, sourceLevels[i], &dims, ramp);
    }
}

void FntRegister() {
    g_fntPageSeam.Register(&s_pageProcs);
}
