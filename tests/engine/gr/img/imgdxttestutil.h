// Generated blocks for the codec tests: a deterministic corpus of the kinds of blocks textures hold, and a
// hash over everything the encoder writes for them.
#pragma once

#include "engine/gr/img/imgdxt.h"

#include <cstdlib>
#include <vector>

// A small deterministic generator (xorshift), the same on every platform.
class TestRandom {
public:
    explicit TestRandom(u32 seed) : m_state(seed * 2654435761u + 1) {}
    u32 Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    u32 Below(u32 n) { return Next() % n; }

private:
    u32 m_state;
};

struct DxtCorpusBlock {
    u32 pixels[16];
};

inline u32 TestArgb(u32 a, u32 r, u32 g, u32 b) {
    return a << 24 | r << 16 | g << 8 | b;
}

inline u32 TestClamp8(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : (u32)v;
}

// Noise, gradients, two-colour blocks, near-solid blocks, greys, alpha ramps and blocks with transparent
// holes, in turn.
inline std::vector<DxtCorpusBlock> DxtCorpus(u32 count) {
    TestRandom random(1);
    std::vector<DxtCorpusBlock> corpus(count);
    for (u32 n = 0; n < count; ++n) {
        u32 *p = corpus[n].pixels;
        u32 a = random.Next(), b = random.Next();
        int dx = (int)random.Below(41) - 20, dy = (int)random.Below(41) - 20;
        for (u32 i = 0; i < 16; ++i) {
            int x = (int)(i & 3), y = (int)(i >> 2);
            u32 noise = random.Next();
            switch (n % 8) {
            case 0: p[i] = noise | 0xff000000; break;
            case 1:
                p[i] = TestArgb(255, TestClamp8((int)(a >> 16 & 0xff) + dx * x),
                                TestClamp8((int)(a >> 8 & 0xff) + dy * y),
                                TestClamp8((int)(a & 0xff) + dx * y - dy * x));
                break;
            case 2: p[i] = (noise & 1 ? a : b) | 0xff000000; break;
            case 3: p[i] = (a ^ (noise & 0x030303)) | 0xff000000; break;
            case 4:
                p[i] = TestArgb(255, 0, 0, 0) | (TestClamp8((int)(a & 0xff) + dx * x + dy * y) * 0x010101);
                break;
            case 5: p[i] = (a & 0xffffff) | TestClamp8((int)(b & 0xff) + (dx * x + dy * y) * 3) << 24; break;
            case 6: p[i] = noise & 3 ? (a ^ (noise & 0x0f0f0f)) | 0xff000000 : noise & 0x7fffffff; break;
            default: p[i] = noise; break;
            }
        }
    }
    return corpus;
}

// Flat blocks, the most common kind in textures: one colour (opaque, with transparent pixels of other
// colours, with its alpha varying), two colours, and one colour in a single pixel or all but one. Channel
// values are drawn now and then from the ends of the range.
inline std::vector<DxtCorpusBlock> DxtFlatCorpus(u32 count) {
    TestRandom random(7);
    std::vector<DxtCorpusBlock> corpus(count);
    auto colour = [&random] {
        u32 c = random.Next() & 0xffffff;
        if (random.Below(4) == 0) {
            static const u32 ends[4] = {0, 1, 254, 255};
            for (u32 shift = 0; shift < 24; shift += 8)
                if (random.Below(2)) c = (c & ~(0xffu << shift)) | ends[random.Below(4)] << shift;
        }
        return c;
    };
    for (u32 n = 0; n < count; ++n) {
        u32 *p = corpus[n].pixels;
        u32 a = colour(), b = colour(), holes = random.Next();
        if (n % 6 == 5) holes = random.Below(2) ? 1u << random.Below(16) : ~(1u << random.Below(16));
        for (u32 i = 0; i < 16; ++i) {
            u32 noise = random.Next(), hole = holes >> i & 1;
            switch (n % 6) {
            case 0: p[i] = a | 0xff000000; break;
            case 1: p[i] = hole ? noise & 0x7fffffff : a | 0xff000000; break;
            case 2: p[i] = a | (noise & 0xff000000); break;
            case 3: p[i] = (hole ? a : b) | 0xff000000; break;
            case 4: p[i] = noise & 3 ? ((hole ? a : b) | 0xff000000) : noise & 0x7fffffff; break;
            default: p[i] = hole ? a | 0xff000000 : noise & 0x7fffffff; break;
            }
        }
    }
    return corpus;
}

// Flat blocks whose colours come back, among others and with other pixels opaque each time: an encoder that
// remembers what it did for a colour must give what it gave the first time.
inline std::vector<DxtCorpusBlock> DxtRepeatedFlatCorpus(u32 count) {
    TestRandom random(11);
    u32 colours[97];
    for (u32 &c : colours) c = random.Next() & 0xffffff;
    std::vector<DxtCorpusBlock> corpus(count);
    for (u32 n = 0; n < count; ++n) {
        u32 colour = colours[random.Below(97)], holes = random.Below(3) ? 0 : random.Next();
        for (u32 i = 0; i < 16; ++i)
            corpus[n].pixels[i] = holes >> i & 1 ? random.Next() & 0x7fffffff : colour | 0xff000000;
    }
    return corpus;
}

// Every coding the engine uses, as the blitters call the encoder.
struct DxtCoding {
    u32 alphaEnc, mode;
    bool redToAlpha;
};
inline const DxtCoding s_dxtCodings[] = {
    {BLT_KIND_COLOR, BLT_MODE_PLAIN, false},
    {BLT_KIND_EXPLICIT_ALPHA, BLT_MODE_PREMULTIPLIED, false},
    {BLT_KIND_EXPLICIT_ALPHA, BLT_MODE_PLAIN, false},
    {BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PREMULTIPLIED, false},
    {BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN, false},
    {BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_ALPHA_ONLY, false},
    {BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_LUMINANCE, false},
    {BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN, true},
    {0, BLT_MODE_PREMULTIPLIED, false},
};

// FNV-1a over every word the encoder writes for every block in every coding.
inline u64 DxtCorpusHash(const std::vector<DxtCorpusBlock> &corpus) {
    u64 hash = 0xcbf29ce484222325ull;
    for (const DxtCorpusBlock &block : corpus) {
        for (const DxtCoding &coding : s_dxtCodings) {
            u32 pixels[16], words[4] = {}, count = 0;
            for (u32 i = 0; i < 16; ++i) {
                u32 p = block.pixels[i];
                pixels[i] = coding.redToAlpha ? (p & 0xff0000) << 8 | 0x800000 | (p & 0xffff) : p;
            }
            ImgDxtEncodeBlock(words, &count, pixels, coding.alphaEnc, coding.mode);
            for (u32 w = 0; w < count; ++w) {
                for (u32 byte = 0; byte < 4; ++byte) {
                    hash ^= (words[w] >> (8 * byte)) & 0xff;
                    hash *= 0x100000001b3ull;
                }
            }
        }
    }
    return hash;
}

// The encoder's own error of a DXT1 block against the opaque pixels it was encoded from: twice the luma
// difference plus the two chroma differences, in its luma-chroma space.
inline u64 DxtBlockError(const std::vector<u32> &original, const u32 *words) {
    u32 decoded[16];
    ImgDxtDecodeBlock(decoded, words, BLT_KIND_COLOR, BLT_MODE_PLAIN);
    auto yuv = [](u32 c, long long *out) {
        long long r = c >> 16 & 0xff, g = c >> 8 & 0xff, b = c & 0xff;
        out[0] = 13992 * r + 47053 * g + 4748 * b;
        out[1] = 32897 * b - 7540 * r - 25356 * g;
        out[2] = 32897 * r - 29881 * g - 3015 * b;
    };
    u64 error = 0;
    for (u32 i = 0; i < 16; ++i) {
        if (original[i] >> 24 < 128) continue;
        long long a[3], b[3];
        yuv(original[i], a);
        yuv(decoded[i], b);
        error += (u64)(2 * std::llabs(a[0] - b[0]) + std::llabs(a[1] - b[1]) + std::llabs(a[2] - b[2]));
    }
    return error;
}
