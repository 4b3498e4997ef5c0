/*
 * Packs chains of block-compressed texture levels into a tagged file and unpacks them again. The
 * writer takes a level through a fixed order of passes, run-length codes the blocks that one short
 * value can replace, marks them, and stores the unmarked parts raw. The reader repeats the same
 * passes and marks to find where each piece belongs, so both sides must agree bit for bit. Probing
 * checks the file and yields the format, size and level count that reading needs from its caller.
 * The expand functions turn a file with few levels into one with the full chain, in small steps.
 */
#include "engine/gr/img/imgatex.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgprec.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The first character lands in the lowest byte, so the code compares equal to a word loaded from
// the file: "DXT1" becomes 0x31545844. The cast through u8 keeps a negative char from spreading
// its sign bits.
constexpr u32 FourCc(const char (&code)[5]) {
    return (u32)(u8)code[0] | (u32)(u8)code[1] << 8 | (u32)(u8)code[2] << 16 | (u32)(u8)code[3] << 24;
}

struct CodeFormat {
    u32 code, format;
};
constexpr CodeFormat s_codes[] = {
    {FourCc("DXT1"), GR_FORMAT_DXT1}, {FourCc("DXT2"), GR_FORMAT_DXT2}, {FourCc("DXT3"), GR_FORMAT_DXT3},
    {FourCc("DXT4"), GR_FORMAT_DXT4}, {FourCc("DXT5"), GR_FORMAT_DXT5}, {FourCc("DXTA"), GR_FORMAT_DXTA},
    {FourCc("DXTL"), GR_FORMAT_DXTL}, {FourCc("DXTN"), GR_FORMAT_DXTN},
};

// A block side wider than this is a border of the terrain tiles: block columns and rows 0, 1, 30 and 31
// of every 32.
constexpr u32 TERRAIN_BORDERS = 0xC0000003;
constexpr u32 TERRAIN_DIM = 256;

// Each replaced part saves 8 bytes; a pass is used only when its code costs less.
constexpr u32 BITS_SAVED_PER_BLOCK = 64;
constexpr u32 MAX_RUN = 18;

// File data has no alignment guarantee, so words go through memcpy. The value comes out in the
// machine's own byte order, which must be little-endian to match the file.
inline u32 Load32(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}
inline void Store32(u8 *p, u32 v) {
    memcpy(p, &v, 4);
}
inline u16 Load16(const u8 *p) {
    u16 v;
    memcpy(&v, p, 2);
    return v;
}

enum : u32 { ALPHA_NONE, ALPHA_EXPLICIT, ALPHA_INTERP };

// Where a format keeps the parts of a block.
struct Parts {
    u32 blockBytes, alphaKind, colorOffset;
    bool hasColor;
};

// In the 16-byte formats the alpha part fills the first 8 bytes and the colour part the last 8.
// DXTA is an alpha part alone, so its colorOffset must not be used to find a colour.
Parts PartsOf(u32 format) {
    switch (format) {
    case GR_FORMAT_DXT1: return {8, ALPHA_NONE, 0, true};
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3: return {16, ALPHA_EXPLICIT, 8, true};
    case GR_FORMAT_DXTA: return {8, ALPHA_INTERP, 0, false};
    default: return {16, ALPHA_INTERP, 8, true}; // DXT4, DXT5, DXTL, DXTN
    }
}

// Which passes a format takes, in their order.
bool PassApplies(u32 flag, u32 format) {
    switch (flag) {
    case ATEX_LEVEL_TRANSPARENT: return format == GR_FORMAT_DXT1;
    case ATEX_LEVEL_EXPLICIT_ALPHA: return format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3;
    case ATEX_LEVEL_INTERP_ALPHA:
        // DXTN is absent here: its alpha parts are stored raw, though its colour parts can still
        // take the solid colour pass.
        return format == GR_FORMAT_DXT4 || format == GR_FORMAT_DXT5 || format == GR_FORMAT_DXTA ||
               format == GR_FORMAT_DXTL;
    case ATEX_LEVEL_SOLID_COLOR: return format != GR_FORMAT_DXTA;
    default: return false;
    }
}
// The coded section holds the passes in this order, so changing it changes the file format. The
// transparent pass must precede the solid one, because both work on the colour marks and the
// second skips what the first has taken.
constexpr u32 s_passes[] = {ATEX_LEVEL_TRANSPARENT, ATEX_LEVEL_EXPLICIT_ALPHA, ATEX_LEVEL_INTERP_ALPHA,
                            ATEX_LEVEL_SOLID_COLOR};

bool TerrainApplies(u32 format, const ImgDims &levelDims) {
    return levelDims.cx == TERRAIN_DIM && levelDims.cy == TERRAIN_DIM &&
           (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3);
}
// The pattern repeats every 32 blocks, so in a tile 64 blocks wide the borders are 0, 1, 30 to 33,
// 62 and 63.
inline bool TerrainBorder(u32 blockIndex) {
    return (TERRAIN_BORDERS >> (blockIndex % 32)) & 1;
}

ImgDims LevelDims(const ImgDims &dims, u32 level) {
    // A shift by 32 or more is undefined for a u32, hence the guard. Sides never drop below 1:
    // level 7 of 256 x 64 is 2 x 1.
    u32 x = level < 32 ? dims.cx >> level : 0, y = level < 32 ? dims.cy >> level : 0;
    return {x ? x : 1, y ? y : 1};
}

// Codes are written most significant bit first into 32-bit words stored little-endian.
class BitWriter {
public:
    // Fewer than 32 bits are pending between calls, so with bits at most 32 the accumulator never
    // needs more than 63. Bits of value above the requested width are masked off.
    void Put(u32 value, u32 bits) {
        if (!bits) return;
        m_acc = m_acc << bits | (value & ((1ull << bits) - 1));
        m_count += bits;
        while (m_count >= 32) {
            m_count -= 32;
            m_words.push_back((u32)(m_acc >> m_count));
            m_acc &= (1ull << m_count) - 1;
        }
    }
    void Flush() {
        // The last partial word is padded with zero bits at its low end, so the raw section starts
        // on a word boundary. A lone 1 bit becomes 0x80000000.
        if (m_count) m_words.push_back((u32)(m_acc << (32 - m_count)));
        m_acc = 0;
        m_count = 0;
    }
    const std::vector<u32> &Words() const { return m_words; }

private:
    std::vector<u32> m_words;
    u64 m_acc = 0;
    u32 m_count = 0;
};

// Reads whole words of [data, data + wordCount * 4); bits past them read as zero.
class BitReader {
public:
    BitReader(const u8 *data, u32 wordCount) : m_data(data), m_wordCount(wordCount) {}
    // bits must be 1 to 32: a zero would shift by 64, which is undefined. Two adjacent words form
    // the window, since a code may straddle them; the left shift drops bits already read and the
    // right shift keeps the top ones.
    u32 Get(u32 bits) {
        u64 word = m_pos >> 5;
        u64 window = (u64)Word(word) << 32 | Word(word + 1);
        u32 value = (u32)((window << (m_pos & 31)) >> (64 - bits));
        m_pos += bits;
        return value;
    }
    // Words the bits read so far occupy.
    u64 WordsUsed() const { return (m_pos + 31) >> 5; }

private:
    u32 Word(u64 index) const { return index < m_wordCount ? Load32(m_data + index * 4) : 0; }
    const u8 *m_data;
    u32 m_wordCount;
    u64 m_pos = 0;
};

// Run length codes: 1 is "1"; 2 to 17 are "00" and 4 bits of 17 - length; 18 is "01".
void PutLength(BitWriter &writer, u32 length) {
    if (length == 1) {
        writer.Put(1, 1);
    } else if (length == MAX_RUN) {
        writer.Put(1, 2);
    } else {
        // 17 - length is at most 15 here, so the top two of the 6 bits are zero and form the "00"
        // prefix. Length 5 is written as 001100.
        writer.Put(17 - length, 6);
    }
}
// Must agree with PutLength, since WriteLevel weighs a pass by this count before anything is
// written.
u32 LengthBits(u32 length) {
    return length == 1 ? 1 : length == MAX_RUN ? 2 : 6;
}
// Past the end of the data the zero bits read as a run of 17, so decoding still advances and ends.
u32 GetLength(BitReader &reader) {
    if (reader.Get(1)) return 1;
    if (reader.Get(1)) return MAX_RUN;
    return 17 - reader.Get(4);
}
// Class codes: one bit in the two-class passes; "0", "10", "11" in the three-class ones.
void PutClass(BitWriter &writer, u32 cls, bool threeClass) {
    if (!threeClass) {
        writer.Put(cls, 1);
    } else {
        writer.Put(cls ? 2 + (cls - 1) : 0, cls ? 2 : 1);
    }
}
u32 ClassBits(u32 cls, bool threeClass) {
    return threeClass && cls ? 2 : 1;
}
u32 GetClass(BitReader &reader, bool threeClass) {
    if (!threeClass) return reader.Get(1);
    if (!reader.Get(1)) return 0;
    return 1 + reader.Get(1);
}

// Calls op for each stretch of equal classes, cutting it at MAX_RUN: 40 equal entries give runs of
// 18, 18 and 4. WriteLevel uses it twice, to count bits and then to write them, so both see the
// same runs.
template <typename Op> void ForEachRun(const std::vector<u8> &classes, Op op) {
    for (size_t i = 0; i < classes.size();) {
        u32 length = 1;
        while (i + length < classes.size() && classes[i + length] == classes[i] && length < MAX_RUN) ++length;
        op(length, classes[i]);
        i += length;
    }
}

// The interpolated alpha of index k.
u32 InterpAlpha(u32 a0, u32 a1, u32 k) {
    if (k == 0) return a0;
    if (k == 1) return a1;
    // With a0 above a1, indices 2 to 7 are six steps between the endpoints; otherwise 2 to 5 are
    // four steps and 6 and 7 mean 0 and 255. The added 3 and 2 round to nearest: 255 and 0 at
    // index 2 give 1533 / 7 = 219.
    if (a0 > a1) return ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    if (k == 6) return 0;
    if (k == 7) return 255;
    return ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
}

// The colour (0x00RRGGBB) of index of a colour part read as DXT1; false when it is the transparent index.
bool ColorOfIndex(u32 endpoints, u32 index, u32 *color) {
    // The first endpoint is in the low half as 5-6-5 bits. The order of the two picks the mode:
    // first above second gives two blends by thirds, otherwise index 2 is the midpoint and index 3
    // is transparent.
    u32 e[2] = {endpoints & 0xFFFF, endpoints >> 16};
    u32 c[2][3];
    for (u32 i = 0; i < 2; ++i) {
        c[i][0] = s_expand5[e[i] >> 11];
        c[i][1] = s_expand6[(e[i] >> 5) & 0x3F];
        c[i][2] = s_expand5[e[i] & 0x1F];
    }
    u32 out[3];
    for (u32 ch = 0; ch < 3; ++ch) {
        u32 a = c[0][ch], b = c[1][ch];
        switch (index) {
        case 0: out[ch] = a; break;
        case 1: out[ch] = b; break;
        case 2: out[ch] = e[0] > e[1] ? (2 * a + b + 1) / 3 : (a + b + 1) >> 1; break;
        default:
            // Returns in the first channel, before *color is written.
            if (e[0] <= e[1]) return false;
            out[ch] = (a + 2 * b + 1) / 3;
            break;
        }
    }
    *color = out[0] << 16 | out[1] << 8 | out[2];
    return true;
}

// The colour a colour part shows everywhere, when its index word names one index for every pixel.
bool SolidColorOf(const u8 *colorPart, u32 *color) {
    u32 indices = Load32(colorPart + 4);
    u32 index;
    switch (indices) {
    case 0x00000000: index = 0; break;
    case 0x55555555: index = 1; break;
    case 0xAAAAAAAA: index = 2; break;
    case 0xFFFFFFFF: index = 3; break;
    default: return false;
    }
    return ColorOfIndex(Load32(colorPart), index, color);
}

// A solid block's colour as the reader rebuilds it: the block made by the solid encoder.
u32 SolidBlockColor(u32 color, bool allowThree, u32 words[2]) {
    // Decoding the encoder's own output tells which colour the reader will rebuild, as the
    // endpoints hold fewer bits than an 8-bit channel. ~0u means no single colour came out and
    // cannot clash with a 24-bit colour.
    ImgDxtEncodeSolid(words, color, allowThree);
    u8 part[8];
    Store32(part, words[0]);
    Store32(part + 4, words[1]);
    u32 decoded = ~0u;
    return SolidColorOf(part, &decoded) ? decoded : ~0u;
}

// Block marks and the level's blocks while one level is coded or decoded.
struct LevelBlocks {
    u8 *bits;
    u32 count, blocksWide, format;
    Parts parts;
    // One byte per block and part. A set mark means the part is already accounted for, by a pass
    // or as a terrain border, so later passes and the raw section skip it.
    std::vector<u8> alphaMark, colorMark;

    u8 *Block(u32 index) const { return bits + (u64)index * parts.blockBytes; }
    u8 *Color(u32 index) const { return Block(index) + parts.colorOffset; }
    // The mark a pass's candidates must have clear.
    std::vector<u8> &MarkOf(u32 pass) {
        return pass == ATEX_LEVEL_EXPLICIT_ALPHA || pass == ATEX_LEVEL_INTERP_ALPHA ? alphaMark : colorMark;
    }
};

void SetTerrainMarks(LevelBlocks &level) {
    // Both marks are set, so no pass or raw section spends bits on border blocks; the reader fills
    // them by mirroring.
    for (u32 i = 0; i < level.count; ++i) {
        if (TerrainBorder(i % level.blocksWide) || TerrainBorder(i / level.blocksWide)) {
            level.alphaMark[i] = 1;
            level.colorMark[i] = 1;
        }
    }
}

// Joins the 6 bytes after the endpoints into 48 bits: sixteen 3-bit indices with the first pixel
// lowest.
u64 InterpIndices(const u8 *alpha) {
    return (u64)(alpha[2] | alpha[3] << 8 | alpha[4] << 16) | (u64)(alpha[5] | alpha[6] << 8 | alpha[7] << 16)
                                                                  << 24;
}

// One pass of the writer: the classes of its candidates (and the header value), decided from the level.
struct PassPlan {
    std::vector<u32> candidates;
    std::vector<u8> classes;
    u32 header = 0, headerBits = 0;
    bool threeClass = false;
};

// The most frequent value among the candidates' uniform values; ties go to the value that first reached
// the maximum. 0 when no candidate has a non-zero uniform value.
u32 BestValue(const std::vector<u32> &values, u32 range) {
    std::vector<u32> counts(range, 0);
    u32 best = 0, bestCount = 0;
    for (u32 value : values) {
        // ~0u stands for a block that is not uniform. Zero is left out because it has a class of
        // its own and needs no header value.
        if (value == ~0u || !value) continue;
        // For 5, 9, 9, 5 the result is 9, which reaches a count of 2 first.
        if (++counts[value] > bestCount) {
            best = value;
            bestCount = counts[value];
        }
    }
    return best;
}

void PlanPass(PassPlan &plan, LevelBlocks &level, u32 pass) {
    // Candidates are the blocks no earlier pass has marked, in ascending order. The reader skips
    // marked blocks in the same way, so class k belongs to the same block on both sides.
    std::vector<u8> &mark = level.MarkOf(pass);
    for (u32 i = 0; i < level.count; ++i)
        if (!mark[i]) plan.candidates.push_back(i);
    plan.classes.assign(plan.candidates.size(), 0);
    switch (pass) {
    case ATEX_LEVEL_TRANSPARENT:
        for (size_t k = 0; k < plan.candidates.size(); ++k) {
            const u8 *color = level.Color(plan.candidates[k]);
            // Every index is 3 and the second endpoint is not below the first, so each pixel is
            // transparent; the endpoints themselves are not kept.
            plan.classes[k] = Load32(color + 4) == 0xFFFFFFFF && Load16(color + 2) >= Load16(color);
        }
        break;
    case ATEX_LEVEL_EXPLICIT_ALPHA: {
        // A block is uniform when its 16 nibbles are equal: both words equal a repeated nibble.
        std::vector<u32> values(plan.candidates.size(), ~0u);
        for (size_t k = 0; k < plan.candidates.size(); ++k) {
            const u8 *alpha = level.Block(plan.candidates[k]);
            u32 lo = Load32(alpha), hi = Load32(alpha + 4);
            if (lo == hi && lo == (lo & 0xF) * 0x11111111u) values[k] = lo & 0xF;
        }
        u32 bestAlpha = BestValue(values, 16);
        plan.header = bestAlpha;
        plan.headerBits = 4;
        plan.threeClass = true;
        // Class 1 is alpha zero, class 2 the header value, class 0 a block that stays raw.
        for (size_t k = 0; k < values.size(); ++k)
            plan.classes[k] = values[k] == 0 ? 1 : values[k] != ~0u && values[k] == bestAlpha ? 2 : 0;
        break;
    }
    case ATEX_LEVEL_INTERP_ALPHA: {
        std::vector<u32> values(plan.candidates.size(), ~0u);
        for (size_t k = 0; k < plan.candidates.size(); ++k) {
            const u8 *alpha = level.Block(plan.candidates[k]);
            u64 indices = InterpIndices(alpha);
            u32 first = indices & 7;
            // The constant has a 1 in each of the sixteen 3-bit fields, so the product repeats
            // first everywhere. Only the resulting alpha counts, so blocks with different
            // endpoints can share a class.
            if (indices == first * 0x249249249249ull) values[k] = InterpAlpha(alpha[0], alpha[1], first);
        }
        plan.header = BestValue(values, 256);
        plan.headerBits = 8;
        plan.threeClass = true;
        for (size_t k = 0; k < values.size(); ++k)
            plan.classes[k] = values[k] == 0 ? 1 : values[k] != ~0u && values[k] == plan.header ? 2 : 0;
        break;
    }
    case ATEX_LEVEL_SOLID_COLOR: {
        // Colours are grouped by what they decode to, not by their bytes. ~0u is a block of mixed
        // indices or a transparent one, and never equals the mode.
        std::vector<u32> colors(plan.candidates.size(), ~0u), sorted;
        for (size_t k = 0; k < plan.candidates.size(); ++k) {
            u32 color;
            if (SolidColorOf(level.Color(plan.candidates[k]), &color)) {
                colors[k] = color;
                sorted.push_back(color);
            }
        }
        // Without a solid block headerBits stays 0 and each class 0, and WriteLevel drops the
        // pass.
        if (sorted.empty()) break;
        // The mode; on a tie the smallest value, which the sorted order meets first.
        std::sort(sorted.begin(), sorted.end());
        u32 mode = sorted[0], modeCount = 0;
        for (size_t i = 0; i < sorted.size();) {
            size_t j = i;
            while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
            if (j - i > modeCount) {
                mode = sorted[i];
                modeCount = (u32)(j - i);
            }
            i = j;
        }
        for (size_t k = 0; k < colors.size(); ++k) plan.classes[k] = colors[k] == mode;
        // The stored colour: one the solid block reproduces. Bounded, in case the encoder and the reading
        // rule should ever cycle.
        bool allowThree = level.format == GR_FORMAT_DXT1;
        u32 stored = mode;
        // Each round replaces the colour by what its solid block decodes to, until it maps to
        // itself. The stored colour can therefore differ from the mode that chose the blocks.
        for (u32 round = 0; round < 32; ++round) {
            u32 words[2];
            u32 decoded = SolidBlockColor(stored, allowThree, words);
            if (decoded == stored || decoded == ~0u) break;
            stored = decoded;
        }
        plan.header = stored;
        plan.headerBits = 24;
        break;
    }
    }
}

// Sets the marks (and for the reader, the parts) of a block of class cls.
void ApplyClass(LevelBlocks &level, u32 pass, u32 block, u32 cls, u32 header, bool write) {
    if (!cls) return;
    u8 *bits = level.Block(block);
    switch (pass) {
    case ATEX_LEVEL_TRANSPARENT:
        if (write) {
            // First endpoint 0xFFFE, second 0xFFFF, all indices 3: the order of the endpoints
            // makes index 3 transparent.
            Store32(bits, 0xFFFFFFFE);
            Store32(bits + 4, 0xFFFFFFFF);
        }
        level.alphaMark[block] = level.colorMark[block] = 1;
        break;
    case ATEX_LEVEL_EXPLICIT_ALPHA:
        if (write) {
            u32 word = cls == 1 ? 0 : (header & 0xF) * 0x11111111u;
            Store32(bits, word);
            Store32(bits + 4, word);
        }
        level.alphaMark[block] = 1;
        break;
    case ATEX_LEVEL_INTERP_ALPHA:
        if (write) {
            // Zero indices pick the first endpoint for each pixel, so class 1 is all zero and
            // class 2 only needs its endpoints set to the header value.
            memset(bits, 0, 8);
            if (cls == 2) bits[0] = bits[1] = (u8)header;
        }
        level.alphaMark[block] = 1;
        break;
    case ATEX_LEVEL_SOLID_COLOR:
        if (write) {
            u32 words[2];
            ImgDxtEncodeSolid(words, header, level.format == GR_FORMAT_DXT1);
            Store32(level.Color(block), words[0]);
            Store32(level.Color(block) + 4, words[1]);
        }
        level.colorMark[block] = 1;
        break;
    }
}

// Mirrors of the parts a terrain border copies.
u32 MirrorIndicesX(u32 word) {
    u32 out = 0;
    for (u32 row = 0; row < 4; ++row)
        for (u32 x = 0; x < 4; ++x) out |= ((word >> (row * 8 + x * 2)) & 3) << (row * 8 + (3 - x) * 2);
    return out;
}
// A row is exactly one byte, so reversing the bytes flips the rows.
u32 MirrorIndicesY(u32 word) {
    return __builtin_bswap32(word);
}
u64 MirrorAlphaX(u64 alpha) {
    u64 out = 0;
    for (u32 row = 0; row < 4; ++row)
        for (u32 x = 0; x < 4; ++x) out |= ((alpha >> (row * 16 + x * 4)) & 0xF) << (row * 16 + (3 - x) * 4);
    return out;
}
u64 MirrorAlphaY(u64 alpha) {
    u64 out = 0;
    for (u32 row = 0; row < 4; ++row) out |= ((alpha >> (row * 16)) & 0xFFFF) << ((3 - row) * 16);
    return out;
}

// Must run after the raw section has filled the inner blocks. The offsets 8 and 12 hold because
// TerrainApplies admits only two formats, both with 16-byte blocks and 4-bit alpha.
void RebuildTerrainBorders(LevelBlocks &level) {
    u32 rows = level.count / level.blocksWide;
    for (u32 y = 0; y < rows; ++y) {
        for (u32 x = 0; x < level.blocksWide; ++x) {
            bool borderX = TerrainBorder(x), borderY = TerrainBorder(y);
            if (!borderX && !borderY) continue;
            // x ^ 3 reflects across the border's inner edge: 0 takes from 3, 1 from 2, 30 from 29
            // and 31 from 28. No source is itself a border, so the order of the loop does not
            // matter.
            u32 xSource = borderX ? x ^ 3 : x, ySource = borderY ? y ^ 3 : y;
            const u8 *source = level.Block(ySource * level.blocksWide + xSource);
            u8 *dest = level.Block(y * level.blocksWide + x);
            u64 alpha;
            memcpy(&alpha, source, 8);
            u32 endpoints = Load32(source + 8), indices = Load32(source + 12);
            if (borderX) {
                alpha = MirrorAlphaX(alpha);
                indices = MirrorIndicesX(indices);
            }
            if (borderY) {
                alpha = MirrorAlphaY(alpha);
                indices = MirrorIndicesY(indices);
            }
            memcpy(dest, &alpha, 8);
            Store32(dest + 8, endpoints);
            Store32(dest + 12, indices);
        }
    }
}

LevelBlocks MakeLevel(u8 *bits, u32 format, const ImgDims &levelDims) {
    LevelBlocks level;
    level.bits = bits;
    level.format = format;
    level.parts = PartsOf(format);
    // Rounded up, so a side of 1 or 2 pixels still fills a whole block.
    level.blocksWide = (levelDims.cx + 3) / 4;
    level.count = level.blocksWide * ((levelDims.cy + 3) / 4);
    level.alphaMark.assign(level.count, 0);
    level.colorMark.assign(level.count, 0);
    return level;
}

// Reads one level from a record of recordBytes (header included).
void ReadLevel(const u8 *record, u32 recordBytes, u32 format, const ImgDims &levelDims, u8 *bits) {
    u32 flags = Load32(record + 4);
    const u8 *data = record + ATEX_LEVEL_HEADER_BYTES;
    u32 wordCount = (recordBytes - ATEX_LEVEL_HEADER_BYTES) / 4;
    LevelBlocks level = MakeLevel(bits, format, levelDims);
    // The flag alone is not enough: a level of another size or format is read as if it were clear.
    bool terrain = (flags & ATEX_LEVEL_TERRAIN) && TerrainApplies(format, levelDims);
    if (terrain) SetTerrainMarks(level);

    BitReader reader(data, wordCount);
    for (u32 pass : s_passes) {
        if (!(flags & pass) || !PassApplies(pass, format)) continue;
        bool threeClass = pass == ATEX_LEVEL_EXPLICIT_ALPHA || pass == ATEX_LEVEL_INTERP_ALPHA;
        u32 header = pass == ATEX_LEVEL_EXPLICIT_ALPHA ? reader.Get(4)
                     : pass == ATEX_LEVEL_INTERP_ALPHA ? reader.Get(8)
                     : pass == ATEX_LEVEL_SOLID_COLOR  ? reader.Get(24)
                                                       : 0;
        std::vector<u8> &mark = level.MarkOf(pass);
        u32 block = 0;
        while (block < level.count && mark[block]) ++block;
        while (block < level.count) {
            u32 length = GetLength(reader), cls = GetClass(reader, threeClass);
            // A run counts candidates, not neighbouring blocks: marked blocks between them are
            // stepped over. The bound on block keeps a run longer than the level from writing past
            // its end.
            for (u32 k = 0; k < length && block < level.count; ++k) {
                ApplyClass(level, pass, block, cls, header, true);
                ++block;
                while (block < level.count && mark[block]) ++block;
            }
        }
    }

    // The raw section: whole words after the coded section; words beyond the record read as 0.
    u64 word = reader.WordsUsed();
    auto next = [&]() -> u32 { return word < wordCount ? Load32(data + 4 * word++) : (++word, 0u); };
    if (level.parts.alphaKind != ALPHA_NONE) {
        for (u32 i = 0; i < level.count; ++i) {
            if (level.alphaMark[i]) continue;
            Store32(level.Block(i), next());
            Store32(level.Block(i) + 4, next());
        }
    }
    if (level.parts.hasColor) {
        // All endpoint words come first and all index words after them, the order WriteLevel
        // stores them in.
        for (u32 i = 0; i < level.count; ++i)
            if (!level.colorMark[i]) Store32(level.Color(i), next());
        for (u32 i = 0; i < level.count; ++i)
            if (!level.colorMark[i]) Store32(level.Color(i) + 4, next());
    }
    if (terrain) RebuildTerrainBorders(level);
}

// Writes one level's record at out (room for the header and the raw size); returns its bytes.
u32 WriteLevel(u8 *out, u32 format, const ImgDims &levelDims, const u8 *source, bool terrain) {
    Parts parts = PartsOf(format);
    u32 blocks = ((levelDims.cx + 3) / 4) * ((levelDims.cy + 3) / 4);
    // The passes only read the blocks; the level is not changed.
    LevelBlocks level = MakeLevel(const_cast<u8 *>(source), format, levelDims);
    u32 flags = 0;
    // Whatever the source holds in its border blocks is not stored; the reader returns mirrored
    // inner blocks there.
    if (terrain) {
        ASSERT(blocks);
        SetTerrainMarks(level);
        flags |= ATEX_LEVEL_TERRAIN;
    }
    BitWriter writer;
    for (u32 pass : s_passes) {
        if (!PassApplies(pass, format)) continue;
        PassPlan plan;
        PlanPass(plan, level, pass);
        u64 cost = plan.headerBits;
        u32 replaced = 0;
        ForEachRun(plan.classes, [&](u32 length, u32 cls) {
            cost += LengthBits(length) + ClassBits(cls, plan.threeClass);
            if (cls) replaced += length;
        });
        // Being strict here keeps the size bound: the coded bits total less than the 64-bit parts
        // they replace, so even rounded up to a word the record never exceeds its header plus the
        // raw level. ImgAtexEncode sizes its buffer on that.
        if (!replaced || cost >= (u64)BITS_SAVED_PER_BLOCK * replaced) continue;
        flags |= pass;
        writer.Put(plan.header, plan.headerBits);
        ForEachRun(plan.classes, [&](u32 length, u32 cls) {
            PutLength(writer, length);
            PutClass(writer, cls, plan.threeClass);
        });
        // Marks are set only for a pass that is used; blocks of a dropped pass stay candidates for
        // the next one and for the raw section.
        for (size_t k = 0; k < plan.candidates.size(); ++k)
            ApplyClass(level, pass, plan.candidates[k], plan.classes[k], plan.header, false);
    }
    writer.Flush();

    u8 *p = out + ATEX_LEVEL_HEADER_BYTES;
    for (u32 word : writer.Words()) {
        Store32(p, word);
        p += 4;
    }
    if (parts.alphaKind != ALPHA_NONE) {
        for (u32 i = 0; i < blocks; ++i) {
            if (level.alphaMark[i]) continue;
            memcpy(p, level.Block(i), 8);
            p += 8;
        }
    }
    if (parts.hasColor) {
        for (u32 i = 0; i < blocks; ++i) {
            if (level.colorMark[i]) continue;
            memcpy(p, level.Color(i), 4);
            p += 4;
        }
        for (u32 i = 0; i < blocks; ++i) {
            if (level.colorMark[i]) continue;
            memcpy(p, level.Color(i) + 4, 4);
            p += 4;
        }
    }
    // The byte count includes the header, so a reader reaches the next record by adding it to the
    // offset.
    u32 bytes = (u32)(p - out);
    Store32(out, bytes);
    Store32(out + 4, flags);
    return bytes;
}

} // namespace

namespace {

// The fewest bits a level record's data holds: the first pass that applies codes a run per MAX_RUN blocks at
// least (3 bits each); without one every block is stored whole.
u64 LevelLeastBits(u32 format, const ImgDims &levelDims, u32 flags) {
    // For 256 x 256 there are 4096 blocks, so 228 runs and 684 bits, against 262144 bits of raw
    // DXT1 blocks.
    u64 blocks = (u64)((levelDims.cx + 3) / 4) * ((levelDims.cy + 3) / 4);
    for (u32 pass : s_passes)
        if ((flags & pass) && PassApplies(pass, format)) return 3 * ((blocks + MAX_RUN - 1) / MAX_RUN);
    return blocks * PartsOf(format).blockBytes * 8;
}

} // namespace

u32 ImgAtexCalcLevelCount(const ImgDims &dims) {
    u32 larger = dims.cx > dims.cy ? dims.cx : dims.cy;
    ASSERT(larger);
    // The larger side decides: 256 x 64 has its top bit at position 8, so there are 9 levels down
    // to 1 x 1.
    return MathHighBitPos(larger) + 1;
}

bool ImgAtexProbe(const void *bytesIn, u32 bytes, u32 *format, ImgDims *dims, u32 *levels) {
    const u8 *data = (const u8 *)bytesIn;
    // The signature, code and two 16-bit sides take 12 bytes and the start of the first record 8
    // more.
    if (bytes < 20) return false;
    u32 signature = Load32(data);
    if (signature != ATEX_SIGNATURE && signature != ATTX_SIGNATURE) return false;
    u32 code = Load32(data + 4), fileFormat = GR_FORMATS;
    for (const CodeFormat &entry : s_codes)
        if (entry.code == code) fileFormat = entry.format;
    if (fileFormat == GR_FORMATS) return false;
    ImgDims fileDims = {Load16(data + 8), Load16(data + 10)};
    if (!fileDims.cx || !fileDims.cy || !ImgCheckSize(fileFormat, fileDims, 0)) return false;
    if (fileDims.cx > ATEX_MAX_DIM || fileDims.cy > ATEX_MAX_DIM) {
        LogPrintfA(2, "Texture file of %u x %u refused: larger than a device takes", fileDims.cx,
                   fileDims.cy);
        return false;
    }

    u32 maxLevels = ImgAtexCalcLevelCount(fileDims), count = 0;
    u64 offset = ATEX_HEADER_BYTES;
    // Stops at the end of the data or once the chain is full, so bytes after a full chain are
    // tolerated. offset is 64-bit, so adding a record size near the u32 limit cannot wrap.
    while (offset != bytes && count < maxLevels) {
        // A record header past the end is refused rather than read.
        if (offset + ATEX_LEVEL_HEADER_BYTES > bytes) return false;
        u32 recordBytes = Load32(data + offset), flags = Load32(data + offset + 4);
        if (recordBytes <= ATEX_LEVEL_HEADER_BYTES || offset + recordBytes > bytes ||
            flags >= ATEX_LEVEL_FLAGS_END)
            return false;
        // Words beyond a record read as zeros; a first record far too short for its dims is damage.
        if (!count && (u64)(recordBytes - ATEX_LEVEL_HEADER_BYTES) * 8 * ATEX_LEAST_FRACTION <
                          LevelLeastBits(fileFormat, fileDims, flags)) {
            LogPrintfA(2, "Texture file of %u x %u refused as corrupt: its first level holds %u bytes",
                       fileDims.cx, fileDims.cy, recordBytes);
            return false;
        }
        offset += recordBytes;
        ++count;
    }
    // The outputs are written below this point only, so a refused file leaves them untouched.
    if (!count) return false;
    *format = fileFormat;
    *dims = fileDims;
    *levels = count;
    return true;
}

// Walks the records with the same bounds ImgAtexProbe checks, here as assertions, so format, dims
// and levels should be the ones that function returned for these bytes. levelBits needs a buffer
// for each level read, large enough for whole blocks.
u32 ImgAtexRead(const void *bytesIn, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
                void *const *levelBits, const u32 *palette) {
    ASSERTMSG(!palette, "!palette");
    const u8 *data = (const u8 *)bytesIn;
    u64 offset = ATEX_HEADER_BYTES;
    for (u32 level = 0; level < levels; ++level) {
        ASSERTMSG(offset + ATEX_LEVEL_HEADER_BYTES <= bytes, "offset + sizeof(AtexLevel) <= bytes");
        u32 recordBytes = Load32(data + offset);
        ASSERTMSG(recordBytes > ATEX_LEVEL_HEADER_BYTES, "levelInfo.bytes > sizeof(AtexLevel)");
        ASSERTMSG(offset + recordBytes <= bytes, "offset + levelInfo.bytes <= bytes");
        ReadLevel(data + offset, recordBytes, format, LevelDims(dims, level), (u8 *)levelBits[level]);
        offset += recordBytes;
    }
    return 0;
}

// Reserves the raw size plus a header per level, writes the records one after the other, then
// trims to the bytes used. Input refused up front returns false with the output untouched; a level
// count beyond the chain is cut to its length.
bool ImgAtexEncode(const void *const *levelBits, u32 format, const ImgDims &dims, u32 levels, u32 signature,
                   TArray<u8> *output) {
    if (format >= GR_FORMATS || !(ImgFmtClassify(format) & IMG_FMT_COMPRESSED)) return false;
    if (!dims.cx || !dims.cy || dims.cx > 0xFFFF || dims.cy > 0xFFFF || !levels) return false;
    u32 code = 0;
    for (const CodeFormat &entry : s_codes)
        if (entry.format == format) code = entry.code;
    ASSERTMSG(code, "No valid case for switch variable 'format'");
    u32 maxLevels = ImgAtexCalcLevelCount(dims);
    if (levels > maxLevels) levels = maxLevels;

    u64 size = ATEX_HEADER_BYTES;
    for (u32 level = 0; level < levels; ++level)
        size += ATEX_LEVEL_HEADER_BYTES + ImgFmtCalcLevelSize(format, dims, level);
    ASSERT(size <= 0xFFFFFFFFu);
    output->SetCount((u32)size);
    u8 *out = output->Ptr();
    Store32(out, signature);
    Store32(out + 4, code);
    out[8] = (u8)dims.cx;
    out[9] = (u8)(dims.cx >> 8);
    out[10] = (u8)dims.cy;
    out[11] = (u8)(dims.cy >> 8);

    u64 offset = ATEX_HEADER_BYTES;
    for (u32 level = 0; level < levels; ++level) {
        ImgDims levelDims = LevelDims(dims, level);
        // Only the first level of an ATTX file can drop its terrain borders, even if a later level
        // has the same 256 x 256 size.
        bool terrain = signature == ATTX_SIGNATURE && level == 0 && TerrainApplies(format, levelDims);
        u32 bytes = WriteLevel(out + offset, format, levelDims, (const u8 *)levelBits[level], terrain);
        ASSERTMSG(bytes <= ATEX_LEVEL_HEADER_BYTES + ImgFmtCalcLevelSize(format, dims, level),
                  "levelInfo->bytes <= 2 * sizeof(dword) + ImgCalcLevelSize(bitCount, "
                  "Coord2u(DXT_BLOCK_CX, DXT_BLOCK_CY), dims, level)");
        offset += bytes;
    }
    output->SetCount((u32)offset);
    return true;
}

bool ImgAtexWrite(const void *const *levelBits, const u32 *, u32 format, const ImgDims &dims, u32 levels,
                  TArray<u8> *output) {
    return ImgAtexEncode(levelBits, format, dims, levels, ATEX_SIGNATURE, output);
}

bool ImgAttxWrite(const void *const *levelBits, const u32 *, u32 format, const ImgDims &dims, u32 levels,
                  TArray<u8> *output) {
    return ImgAtexEncode(levelBits, format, dims, levels, ATTX_SIGNATURE, output);
}

struct ImgAtexExpandState {
    void **bits = nullptr; // the decoded image, every level of the chain allocated
    u32 format = GR_FORMATS;
    ImgDims dims = {0, 0};
    u32 levelsProvided = 0;
    u32 levelCount = 0;    // levels of the expanded file
    u32 nextBuild = 0;     // next level to resample
    u32 nextConvert = 0;   // next level to convert back into the format
    void **argb = nullptr; // the working ARGB 8888 image (bits itself for ARGB 8888)
    bool decoded = false, converted = false;
};

namespace {

void FreeExpandState(ImgAtexExpandState *state) {
    // For ARGB 8888 both pointers name the same image, which must be freed once.
    if (state->argb && state->argb != state->bits) GrImageFree(state->argb);
    if (state->bits) GrImageFree(state->bits);
    delete state;
}

// One step; false when the state is finished (result set).
bool ExpandStep(ImgAtexExpandState *paramRec, u32 bytes, const void *data, TArray<u8> *output, u32 *result) {
    if (!paramRec->decoded) {
        paramRec->decoded = true;
        if (!GrImageDecode(bytes, data, &paramRec->bits, nullptr, &paramRec->format, &paramRec->dims,
                           &paramRec->levelsProvided)) {
            *result = 0;
            return false;
        }
        // Any stored count is taken, not only the one level (or the DXTN chain) downloads hold.
        paramRec->levelCount = ImgAtexCalcLevelCount(paramRec->dims);
        if (paramRec->levelsProvided > paramRec->levelCount) paramRec->levelsProvided = paramRec->levelCount;
        // Both counters start behind the provided levels, so only new levels are resampled and
        // converted back, and the decoded ones are encoded without a trip through ARGB.
        paramRec->nextBuild = paramRec->nextConvert = paramRec->levelsProvided;
        return true;
    }
    if (!paramRec->converted) {
        paramRec->converted = true;
        if (paramRec->format == GR_FORMAT_ARGB8888) {
            paramRec->argb = paramRec->bits;
        } else {
            paramRec->argb = GrImageAlloc(GR_FORMAT_ARGB8888, paramRec->dims, 0, nullptr);
            GrImageBlt(paramRec->argb, nullptr, GR_FORMAT_ARGB8888, paramRec->bits, nullptr, paramRec->format,
                       paramRec->dims, paramRec->levelsProvided, 0);
        }
        return true;
    }
    if (paramRec->nextBuild < paramRec->levelCount) {
        u32 n = paramRec->nextBuild++;
        // Level n is made from level n - 1, so they are built in ascending order, and the chain
        // needs at least its first level from the file.
        GrImageScale(paramRec->argb[n], nullptr, GR_FORMAT_ARGB8888, LevelDims(paramRec->dims, n),
                     paramRec->argb[n - 1], nullptr, GR_FORMAT_ARGB8888, LevelDims(paramRec->dims, n - 1),
                     1.0f);
        return true;
    }
    if (paramRec->format != GR_FORMAT_ARGB8888 && paramRec->nextConvert < paramRec->levelCount) {
        u32 n = paramRec->nextConvert++;
        GrImageBlt(paramRec->bits + n, nullptr, paramRec->format, paramRec->argb + n, nullptr,
                   GR_FORMAT_ARGB8888, LevelDims(paramRec->dims, n), 1, 0);
        return true;
    }
    *result = GrImageEncode(output, u"atex", paramRec->bits, nullptr, paramRec->format, paramRec->dims,
                            paramRec->levelCount);
    return false;
}

} // namespace

// Without a state the whole expansion runs in this call. With one, each call does a step and
// returns 1 while work remains; the last call returns the encoder's result, or 0 when decoding
// fails, frees the state and sets *state to null, which is how a caller tells the end from a
// result of 1. The input is used only in the first step and the output only in the last.
u32 ImgAtexExpand(u32 bytes, const void *data, TArray<u8> *output, ImgAtexExpandState **state) {
    u32 result = 0;
    if (!state) {
        ImgAtexExpandState *paramRec = NEW(ImgAtexExpandState);
        while (ExpandStep(paramRec, bytes, data, output, &result)) {
        }
        FreeExpandState(paramRec);
        return result;
    }
    if (!*state) *state = NEW(ImgAtexExpandState);
    if (ExpandStep(*state, bytes, data, output, &result)) return 1;
    FreeExpandState(*state);
    *state = nullptr;
    return result;
}
