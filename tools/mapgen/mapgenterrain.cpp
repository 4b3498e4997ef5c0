/*
 * Builds terrain heights from recipe lines and writes them, with tiles, shadows and shine, as one
 * binary payload. The grids are row-major, and z grows downwards, so lower ground has larger
 * heights. MapGenTerrainInit sizes and zeroes the grids first; recipe lines then add their shapes
 * on top of one another, MapGenTerrainTiles picks tiles from the finished heights, and
 * MapGenTerrainPayload serialises the result. Heights are stored as integer transform coefficients
 * of 4 x 4 blocks, Huffman coded per chunk of 32 x 32 points, so heights that do not transform
 * exactly make the encoding fail.
 */
#include "tools/mapgen/mapgenterrain.h"

#include "engine/map/terrain/trncodecshadow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>
#include <random>

namespace {

constexpr u32 CHUNK = 32;
constexpr u32 SYMBOLS = 1024;
// Symbols 0 to 1022 stand for the coefficients -512 to 510 as value + BIAS, so -3 becomes 509. The
// last symbol, ESCAPE, announces a raw field holding a coefficient outside that range.
constexpr u32 BIAS = 512;
constexpr u32 ESCAPE = 1023;
constexpr u32 MAX_LENGTH = 18;

// Appends bits to a byte vector it does not own, highest bit first: Put(3, 5) on a fresh byte
// gives 0xA0. Put writes into the vector's last byte, so nothing else may append while a byte is
// partly filled.
class BitWriter {
public:
    explicit BitWriter(MapGenBytes *out) : m_out(out) {}
    void Put(u32 bits, u32 value) {
        for (u32 i = bits; i-- > 0;) {
            // A byte starts as zero, so clear bits need no write and an unfinished tail is zero
            // padding.
            if (!m_used) m_out->push_back(0);
            if (value >> i & 1) m_out->back() |= (u8)(0x80 >> m_used);
            m_used = (m_used + 1) & 7;
        }
    }
    // Emits nothing itself; the next Put opens a new byte. On a byte boundary it changes nothing.
    void Align() { m_used = 0; }

private:
    MapGenBytes *m_out;
    u32 m_used = 0; // bits used of the last byte
};

// Gives 0 for 0, 8 for 255 and 9 for 256. Callers that write a field of this width raise it to at
// least 1.
u32 BitsFor(u32 value) {
    u32 bits = 0;
    while (value >> bits) ++bits;
    return bits;
}

// One forward step of the transform: a is the mean of the four outputs, b half the difference
// between the pairs, e and f half the difference within each pair.
void Pass(i32 a, i32 b, i32 e, i32 f, i32 out[4]) {
    out[0] = a - b - e, out[1] = a - b + e, out[2] = a + b - f, out[3] = a + b + f;
}
// Inverse of Pass. The values 0, 16, 32, 48 give lo 8 and hi 40, hence 24, 16, 8, 8. The divisions
// truncate, so it is exact only when each sum and difference is even.
void Unpass(const i32 in[4], i32 out[4]) {
    const i32 lo = (in[0] + in[1]) / 2, hi = (in[2] + in[3]) / 2;
    out[0] = (lo + hi) / 2;
    out[1] = (hi - lo) / 2;
    out[2] = (in[1] - in[0]) / 2;
    out[3] = (in[3] - in[2]) / 2;
}

// Coefficients of a 4 x 4 block, or false when the heights are no transform of integers.
bool BlockCoefficients(const i32 h[16], i32 c[16]) {
    i32 t[16];
    // Rows are undone before columns because the forward direction runs columns, then rows. Each
    // of the two steps divides by at most 4, so multiples of 16 always come out whole. Even slopes
    // do too: a row 0, 2, 4, 6 gives 3, 2, 1, 1.
    for (u32 r = 0; r < 4; ++r) Unpass(h + 4 * r, t + 4 * r);
    for (u32 col = 0; col < 4; ++col) {
        const i32 in[4] = {t[col], t[4 + col], t[8 + col], t[12 + col]};
        i32 out[4];
        Unpass(in, out);
        for (u32 r = 0; r < 4; ++r) c[4 * r + col] = out[r];
    }
    // Forward again: the same heights or no exact coefficients.
    i32 v[16], back[16];
    for (u32 col = 0; col < 4; ++col) {
        i32 out[4];
        Pass(c[col], c[4 + col], c[8 + col], c[12 + col], out);
        for (u32 r = 0; r < 4; ++r) v[4 * r + col] = out[r];
    }
    for (u32 r = 0; r < 4; ++r) Pass(v[4 * r], v[4 * r + 1], v[4 * r + 2], v[4 * r + 3], back + 4 * r);
    // Catches remainders lost to truncation: a block with one row 0, 1, 0, 0 above zeros comes
    // back as all zeros and is refused.
    return memcmp(back, h, sizeof(back)) == 0;
}

// Code lengths of a Huffman code over the counts (0 for unused symbols; a single used symbol gets 1).
std::vector<u32> HuffmanLengths(const std::vector<u32> &counts) {
    struct Node {
        // A leaf keeps its symbol as -1 - symbol in left, so a negative left marks a leaf even for
        // symbol 0. Inner nodes hold the indices of their children.
        u64 weight;
        i32 left, right;
    };
    std::vector<Node> nodes;
    using Item = std::pair<u64, i32>;
    // Smallest weight first; equal weights are ordered by node index, so the same counts give the
    // same lengths.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    for (u32 s = 0; s < counts.size(); ++s)
        if (counts[s]) {
            nodes.push_back({counts[s], -1 - (i32)s, 0});
            heap.push({counts[s], (i32)nodes.size() - 1});
        }
    std::vector<u32> lengths(counts.size(), 0);
    // A lone leaf would be the root at depth 0, which is the mark for an unused symbol.
    if (nodes.size() == 1) {
        lengths[(u32)(-1 - nodes[0].left)] = 1;
        return lengths;
    }
    while (heap.size() > 1) {
        const Item a = heap.top();
        heap.pop();
        const Item b = heap.top();
        heap.pop();
        nodes.push_back({a.first + b.first, a.second, b.second});
        heap.push({a.first + b.first, (i32)nodes.size() - 1});
    }
    // The node made last is the root; a leaf's depth below it is its code length. At least one
    // count must be nonzero, which the 960 coefficients counted per chunk ensure.
    std::vector<std::pair<i32, u32>> stack = {{(i32)nodes.size() - 1, 0}};
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        const Node &node = nodes[index];
        if (node.left < 0) {
            lengths[(u32)(-1 - node.left)] = depth;
            continue;
        }
        stack.push_back({node.left, depth + 1});
        stack.push_back({node.right, depth + 1});
    }
    return lengths;
}

struct Code {
    u32 code = 0, length = 0;
};

// Checks that values stored as offsets from a signed 16-bit base fit, and yields the offset width.
// A range of 15 needs 4 bits, a range of 0 still takes 1. On success the width is 1 to 16, so
// width - 1 fits the 4-bit header field.
bool FitsField(i64 base, i64 range, u32 *width, std::string *error, const char *what) {
    if (base < -32768 || base > 32767) {
        *error = std::string(what) + " base " + std::to_string(base) + " does not fit 16 bits";
        return false;
    }
    *width = std::max<u32>(1, BitsFor((u32)range));
    if (range > 65535) {
        *error = std::string(what) + " range " + std::to_string(range) + " does not fit 16 bits";
        return false;
    }
    return true;
}

// Writes one chunk in two passes over its coefficients: the first finds the ranges and symbol
// counts, the second emits the bits, since the header and code table must precede the data.
// Nothing is written until all checks have passed.
bool EncodeChunk(u32 dimsX, const std::vector<i32> &heights, u32 cx, u32 cy, bool trivial, BitWriter *bits,
                 std::string *error) {
    i32 coefficients[64][16];
    for (u32 by = 0; by < 8; ++by)
        for (u32 bx = 0; bx < 8; ++bx) {
            i32 h[16];
            for (u32 r = 0; r < 4; ++r)
                for (u32 c = 0; c < 4; ++c)
                    h[4 * r + c] =
                        heights[(size_t)(cy * CHUNK + 4 * by + r) * dimsX + cx * CHUNK + 4 * bx + c];
            if (!BlockCoefficients(h, coefficients[8 * by + bx])) {
                *error = "the heights of chunk (" + std::to_string(cx) + ", " + std::to_string(cy) +
                         ") block (" + std::to_string(bx) + ", " + std::to_string(by) +
                         ") are not exact (use multiples of 16 or even slopes)";
                return false;
            }
        }
    i64 dcMin = INT64_MAX, dcMax = INT64_MIN, escMin = INT64_MAX, escMax = INT64_MIN;
    std::vector<u32> counts(SYMBOLS, 0);
    for (const auto &c : coefficients) {
        dcMin = std::min<i64>(dcMin, c[0]), dcMax = std::max<i64>(dcMax, c[0]);
        for (u32 k = 1; k < 16; ++k) {
            if (c[k] >= -(i32)BIAS && c[k] <= (i32)BIAS - 2) {
                counts[c[k] + BIAS] += 1;
            } else {
                counts[ESCAPE] += 1;
                escMin = std::min<i64>(escMin, c[k]), escMax = std::max<i64>(escMax, c[k]);
            }
        }
    }
    // Without escapes the limits still hold their start values; zeros give a valid base and the
    // minimum width.
    if (escMin == INT64_MAX) escMin = escMax = 0;
    u32 dcWidth, escWidth;
    if (!FitsField(dcMin, dcMax - dcMin, &dcWidth, error, "DC") ||
        !FitsField(escMin, escMax - escMin, &escWidth, error, "escape"))
        return false;
    // The trivial table gives all 1024 symbols 10 bits, which fills the code space exactly, so
    // each symbol's code equals its own number.
    std::vector<u32> lengths(SYMBOLS, 10);
    if (!trivial) lengths = HuffmanLengths(counts);
    std::vector<u32> order;
    for (u32 s = 0; s < SYMBOLS; ++s)
        if (lengths[s]) order.push_back(s);
    // Stability keeps symbols of one length in ascending order, which fixes the code each of them
    // receives.
    std::stable_sort(order.begin(), order.end(), [&](u32 a, u32 b) { return lengths[a] < lengths[b]; });
    std::vector<u32> lengthCounts(MAX_LENGTH + 1, 0);
    for (u32 s : order) {
        // Must precede the increment, because the length indexes lengthCounts.
        if (lengths[s] > MAX_LENGTH) {
            *error = "a code longer than 18 bits";
            return false;
        }
        lengthCounts[lengths[s]] += 1;
    }
    std::vector<Code> codes(SYMBOLS);
    // Canonical codes: count upwards within a length and append a zero bit on moving to the next.
    // Lengths 1, 2, 2 give 0, 10, 11. A decoder can therefore rebuild the codes from the length
    // counts and the symbol order alone.
    u32 code = 0, at = 0;
    for (u32 length = 1; length <= MAX_LENGTH; ++length) {
        for (u32 i = 0; i < lengthCounts[length]; ++i, ++at, ++code) codes[order[at]] = {code, length};
        code <<= 1;
    }
    // The bases are stored as 16-bit two's complement. The four fields make 40 bits, five whole
    // bytes.
    bits->Put(16, (u32)(dcMin & 0xFFFF));
    bits->Put(4, dcWidth - 1);
    bits->Put(16, (u32)(escMin & 0xFFFF));
    bits->Put(4, escWidth - 1);
    bits->Align();
    const u32 maxCount = *std::max_element(lengthCounts.begin(), lengthCounts.end());
    // All 18 counts share one width. The trivial table has 1024 codes of length 10, so its counts
    // take 11 bits and the byte before them holds 10.
    const u32 countBits = std::max<u32>(1, BitsFor(maxCount));
    bits->Put(8, countBits - 1);
    for (u32 length = 1; length <= MAX_LENGTH; ++length) bits->Put(countBits, lengthCounts[length]);
    for (u32 s : order) bits->Put(10, s);
    for (const auto &c : coefficients) {
        // The first coefficient of a block bypasses the Huffman code and goes out as a fixed-width
        // offset from the chunk's minimum.
        bits->Put(dcWidth, (u32)(c[0] - dcMin));
        for (u32 k = 1; k < 16; ++k) {
            if (c[k] >= -(i32)BIAS && c[k] <= (i32)BIAS - 2) {
                const Code &cc = codes[c[k] + BIAS];
                bits->Put(cc.length, cc.code);
            } else {
                const Code &cc = codes[ESCAPE];
                bits->Put(cc.length, cc.code);
                bits->Put(escWidth, (u32)(c[k] - escMin));
            }
        }
    }
    // The next chunk, or the payload's next section byte, starts on a whole byte.
    bits->Align();
    return true;
}

// Little-endian, whatever the host's byte order.
void Append32(MapGenBytes *out, u32 value) {
    for (u32 i = 0; i < 4; ++i) out->push_back((u8)(value >> 8 * i));
}

// Chunk-major bytes of a row-major grid of 1-byte values (bytesPerRow per chunk row of 32 points).
MapGenBytes ChunkMajor(const std::vector<u8> &grid, u32 rowBytes, u32 chunkRowBytes, u32 chunksX,
                       u32 chunksY) {
    MapGenBytes out;
    for (u32 cy = 0; cy < chunksY; ++cy)
        for (u32 cx = 0; cx < chunksX; ++cx)
            for (u32 r = 0; r < CHUNK; ++r) {
                // The variation grid packs four points into a byte, so rowBytes and chunkRowBytes
                // are a quarter of the tile grid's, while the row count stays 32.
                const u8 *row = grid.data() + (size_t)(cy * CHUNK + r) * rowBytes + cx * chunkRowBytes;
                out.insert(out.end(), row, row + chunkRowBytes);
            }
    return out;
}

// Halves round away from zero: 24 becomes 32. Sums of such values stay multiples of 16, so rounded
// recipes can be stacked and still encode exactly.
i32 Round16(f64 value) {
    return (i32)std::lround(value / 16.0) * 16;
}

// The even step a point just above or below the slope's angle.
i32 SlopeStep(f64 degrees, bool above) {
    // Points are 96 units apart, so the step is 96 times the tangent. For 30 degrees that is 55.4,
    // giving 54 below and 56 above. An even step keeps the slope exact in the block transform.
    const f64 exact = std::tan(degrees * M_PI / 180.0) * 96.0;
    i32 step = (i32)std::floor(exact / 2) * 2;
    if (above) step += 2;
    return step;
}

} // namespace

bool MapGenHeightEncode(u32 dimsX, u32 dimsY, const std::vector<i32> &heights, bool trivialTable,
                        MapGenBytes *out, std::string *error) {
    // One writer serves all chunks, row by row, and appends to whatever out holds. On failure the
    // chunks already encoded remain in out.
    BitWriter bits(out);
    for (u32 cy = 0; cy < dimsY / CHUNK; ++cy)
        for (u32 cx = 0; cx < dimsX / CHUNK; ++cx)
            if (!EncodeChunk(dimsX, heights, cx, cy, trivialTable, &bits, error)) return false;
    return true;
}

MapGenBytes MapGenBitList(const std::vector<u8> &values) {
    MapGenBytes out;
    BitWriter bits(&out);
    // The list {0, 1, 2} becomes count 3 in 8 bits, width 2 in 3 bits, then 00 01 10: the bytes 03
    // 43 00. An empty list is the count byte alone, with no width.
    bits.Put(8, (u32)values.size());
    if (values.empty()) return out;
    u32 width = 1;
    for (u8 v : values) width = std::max(width, BitsFor(v));
    bits.Put(3, width);
    for (u8 v : values) bits.Put(width, v);
    return out;
}

bool MapGenTerrainPayload(const MapGenTerrain &t, MapGenBytes *out, std::string *error) {
    const u32 chunksX = t.dimsX / CHUNK, chunksY = t.dimsY / CHUNK;
    out->clear();
    Append32(out, 0x87821134);
    Append32(out, 17);
    out->push_back(0);
    // Chunk counts are stored less one, so 1 to 256 fit a byte each; 128 x 128 chunks give 127 in
    // both.
    Append32(out, (t.viewRadius & 63) | 2 << 6 | 96 << 8 | (chunksY - 1) << 16 | (chunksX - 1) << 24);
    out->push_back(t.elevation);
    out->push_back((u8)t.shadowColor);
    out->push_back((u8)(t.shadowColor >> 8));
    out->push_back(t.ambient);
    out->push_back(t.diffuse);
    out->push_back(0); // the header record is 10 bytes, its fields 9
    out->push_back(1);
    if (!MapGenHeightEncode(t.dimsX, t.dimsY, t.heights, t.trivialTable, out, error)) return false;
    out->push_back(2);
    const MapGenBytes tiles = ChunkMajor(t.tiles, t.dimsX, CHUNK, chunksX, chunksY);
    out->insert(out->end(), tiles.begin(), tiles.end());
    out->push_back(4);
    const MapGenBytes types = MapGenBitList(t.tileTypes);
    out->insert(out->end(), types.begin(), types.end());
    out->push_back(5);
    const MapGenBytes flags = MapGenBitList(t.tileFlags);
    out->insert(out->end(), flags.begin(), flags.end());
    out->push_back(3);
    const MapGenBytes variation = ChunkMajor(t.variation, t.dimsX / 4, CHUNK / 4, chunksX, chunksY);
    out->insert(out->end(), variation.begin(), variation.end());
    if (t.shadows) {
        out->push_back(7);
        // A texel lies in shadow where its cell is more than 64 units lower (larger z) than the cell two to
        // its west: the sun stands in the west.
        auto height = [&](i64 x, i64 y) {
            // Cells beyond the map take the height of the nearest edge cell, so the chunk borders
            // and the look two cells west need no special case.
            x = std::clamp<i64>(x, 0, t.dimsX - 1), y = std::clamp<i64>(y, 0, t.dimsY - 1);
            return t.heights[(size_t)y * t.dimsX + x];
        };
        std::vector<u8> mask(TRN_SHADOW_MASK_BYTES), compressed(TRN_SHADOW_MASK_BYTES * 2);
        for (u32 cy = 0; cy < chunksY; ++cy)
            for (u32 cx = 0; cx < chunksX; ++cx) {
                std::fill(mask.begin(), mask.end(), 0);
                u8 cells[128] = {};
                for (u32 row = 0; row < TRN_SHADOW_ROWS; ++row)
                    for (u32 col = 0; col < TRN_SHADOW_ROW_BITS; ++col) {
                        // Eight texels span a cell, and the mask begins one cell before the chunk
                        // on both axes. The sum starts as i64, so cell -1 at the map's edge stays
                        // negative until height clamps it.
                        const i64 x = (i64)cx * CHUNK + col / 8 - 1, y = (i64)cy * CHUNK + row / 8 - 1;
                        if (height(x, y) - height(x - 2, y) <= 64) continue;
                        mask[row * TRN_SHADOW_ROW_PITCH + col / 8] |= (u8)(0x80 >> (col % 8));
                        // The cell bits cover just the chunk's own 32 x 32 cells, one bit each,
                        // highest bit first; the mask's border is left out.
                        if (x >= (i64)cx * CHUNK && x < (i64)cx * CHUNK + CHUNK && y >= (i64)cy * CHUNK &&
                            y < (i64)cy * CHUNK + CHUNK) {
                            const u32 cell = (u32)(y - cy * CHUNK) * CHUNK + (u32)(x - cx * CHUNK);
                            cells[cell / 8] |= (u8)(0x80 >> (cell % 8));
                        }
                    }
                u32 bytes = 0;
                TrnShadowEncode(mask.data(), TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_PITCH, TRN_SHADOW_ROWS,
                                compressed.data(), (u32)compressed.size(), &bytes);
                // The compressed size varies by chunk, so it goes in front; the 128 cell bytes
                // after it are fixed.
                Append32(out, bytes);
                out->insert(out->end(), compressed.begin(), compressed.begin() + bytes);
                out->insert(out->end(), cells, cells + 128);
            }
    }
    if (t.shine) {
        out->push_back(3);
        out->push_back(0);
        for (f32 v : t.shineParams) {
            // Copies the float's bit pattern, so the value is stored unconverted.
            u32 word;
            memcpy(&word, &v, 4);
            Append32(out, word);
        }
    }
    out->push_back(255);
    return true;
}

// Zeroed heights matter because recipes add to them. Shadow, shine and lighting settings are left
// as they are.
void MapGenTerrainInit(u32 chunksX, u32 chunksY, MapGenTerrain *t) {
    t->dimsX = chunksX * CHUNK;
    t->dimsY = chunksY * CHUNK;
    t->heights.assign((size_t)t->dimsX * t->dimsY, 0);
    t->tiles.assign((size_t)t->dimsX * t->dimsY, 0);
    t->variation.assign((size_t)t->dimsX * t->dimsY / 4, 0);
    // Three tiles: low ground, slopes and heights (surface types 1, 2, 3 in bits 2-5).
    t->tileTypes = {0, 1, 2};
    t->tileFlags = {0x04, 0x08, 0x0C};
}

// Splits the height span into thirds. With a span of 900, ground less than 300 above the lowest
// gets tile 0, less than 600 tile 1, the rest tile 2; flat terrain gets tile 0 throughout. Run it
// after the last recipe.
void MapGenTerrainTiles(MapGenTerrain *t) {
    i32 lo = INT32_MAX, hi = INT32_MIN;
    for (i32 h : t->heights) lo = std::min(lo, h), hi = std::max(hi, h);
    const i32 span = hi - lo;
    for (size_t i = 0; i < t->heights.size(); ++i) {
        // Up is -z: the least z is the highest ground.
        const i32 up = hi - t->heights[i];
        t->tiles[i] = span <= 0 ? 0 : up * 3 < span ? 0 : up * 3 < 2 * span ? 1 : 2;
    }
    // The first cell of every four in a row takes variation 1; the others let the texturing pick.
    for (size_t i = 0; i < t->variation.size(); ++i) t->variation[i] = 0x01;
}

bool MapGenTerrainRecipe(const std::vector<std::string> &w, const f32 rect[4], MapGenTerrain *t,
                         std::string *error) {
    // The value `offset` words after the key.
    auto number = [&](const std::string &key, f64 fallback, size_t offset = 1) {
        // The first match wins, and a key with too few words after it gives the fallback. An
        // offset of 2 reads the second value, as for the y of "centre X Y".
        for (size_t i = 2; i + offset < w.size(); ++i)
            if (w[i] == key) return strtod(w[i + offset].c_str(), nullptr);
        return fallback;
    };
    if (w.size() < 2 || w[0] != "recipe") {
        *error = "a terrain line is \"recipe NAME ...\"";
        return false;
    }
    const std::string &name = w[1];
    if (name == "shine") {
        // Not a shape: the terrain's shine parameters (normal scale, height, scale, strength).
        t->shine = true;
        t->shineParams[0] = (f32)number("normal", 1);
        t->shineParams[1] = (f32)number("height", 0);
        t->shineParams[2] = (f32)number("scale", 0);
        t->shineParams[3] = (f32)number("strength", 0);
        return true;
    }
    // Point (0, 0) lies at rect[0], rect[3]; world y falls as the row number grows.
    auto worldX = [&](u32 x) { return (f64)rect[0] + 96.0 * x; };
    auto worldY = [&](u32 y) { return (f64)rect[3] - 96.0 * y; };
    // The phases are drawn for each shape recipe, used or not, so changing how many are drawn
    // would also change what "random" yields for a seed.
    std::mt19937 random((u32)number("seed", 1));
    std::vector<f64> phases(8);
    for (f64 &p : phases) p = std::uniform_real_distribution<f64>(0, 2 * M_PI)(random);
    for (u32 y = 0; y < t->dimsY; ++y)
        for (u32 x = 0; x < t->dimsX; ++x) {
            i32 &h = t->heights[(size_t)y * t->dimsX + x];
            const f64 wx = worldX(x), wy = worldY(y);
            if (name == "flat") {
                h += Round16(w.size() > 2 ? strtod(w[2].c_str(), nullptr) : 0);
            } else if (name == "hills") {
                const f64 amplitude = number("height", 800);
                f64 v = 0;
                for (u32 i = 0; i < 4; ++i)
                    v += std::sin(wx / (2500.0 + 700 * i) + phases[2 * i]) *
                         std::cos(wy / (3100.0 + 500 * i) + phases[2 * i + 1]);
                // The four products each lie within -1 to 1, so dividing by 4 keeps hills within
                // the amplitude. The minus sign turns positive values into higher ground.
                h += Round16(-amplitude * v / 4);
            } else if (name == "bowl") {
                const f64 dx = wx - number("centre", 0), dy = wy - number("centre", 0, 2);
                const f64 radius = number("radius", 6000), depth = number("depth", 900);
                const f64 d = std::sqrt(dx * dx + dy * dy);
                // A parabola, deepest at the centre and zero at the rim. With radius 5000 and
                // depth 900, a point 2500 away sinks by 675, rounded to 672.
                if (d < radius) h += Round16(depth * (1 - (d / radius) * (d / radius)));
            } else if (name == "river") {
                const bool alongY = w.size() > 3 && w[3] == "y";
                const f64 across = alongY ? wx : wy, half = number("width", 1400) / 2;
                // The channel is centred on world coordinate 0. The cosine is 1 there and 0 at the
                // banks, so the river joins the ground without a step.
                if (std::fabs(across) < half)
                    h += Round16(number("depth", 700) * std::cos(across / half * M_PI / 2));
            } else if (name == "slope") {
                const bool above = w.size() > 3 && w[3] == "above";
                const i32 step = SlopeStep(w.size() > 2 ? strtod(w[2].c_str(), nullptr) : 30, above);
                // A ridge every 64 points keeps the heights inside the stream's fields.
                const u32 phase = x % 64;
                // Rises for 32 points and falls for 32. The turns come at multiples of 4, the
                // block edges, so each block holds one even slope and needs no rounding.
                h -= step * (i32)(phase < 32 ? phase : 64 - phase);
            } else if (name == "plateau") {
                // A raised square over the middle half with sheer sides on block edges.
                const bool inside =
                    x >= t->dimsX / 4 && x < t->dimsX * 3 / 4 && y >= t->dimsY / 4 && y < t->dimsY * 3 / 4;
                if (inside) h -= Round16(number("height", 1200));
            } else if (name == "random") {
                // Chosen coefficients: any integers, through the forward transform, below.
            } else {
                *error = "unknown recipe \"" + name + "\"";
                return false;
            }
        }
    if (name == "random") {
        std::uniform_int_distribution<i32> small(-40, 40), large(-3000, 3000), dc(-2000, 2000);
        for (u32 by = 0; by < t->dimsY / 4; ++by)
            for (u32 bx = 0; bx < t->dimsX / 4; ++bx) {
                i32 c[16];
                c[0] = dc(random);
                // About one in 17 is drawn from the wide range, where values outside -512 to 510
                // go through the escape code.
                for (u32 k = 1; k < 16; ++k) c[k] = random() % 17 ? small(random) : large(random);
                i32 v[16];
                for (u32 col = 0; col < 4; ++col) {
                    i32 out[4];
                    // Columns then rows, as in BlockCoefficients, so on level ground the encoder
                    // recovers exactly these coefficients.
                    Pass(c[col], c[4 + col], c[8 + col], c[12 + col], out);
                    for (u32 r = 0; r < 4; ++r) v[4 * r + col] = out[r];
                }
                for (u32 r = 0; r < 4; ++r) {
                    i32 out[4];
                    Pass(v[4 * r], v[4 * r + 1], v[4 * r + 2], v[4 * r + 3], out);
                    for (u32 col = 0; col < 4; ++col)
                        t->heights[(size_t)(4 * by + r) * t->dimsX + 4 * bx + col] += out[col];
                }
            }
    }
    return true;
}

const std::vector<MapGenRecipe> &MapGenRecipes() {
    // Built on the first call and kept for the program's life. A semicolon joins several recipe
    // lines, while MapGenTerrainRecipe takes one line a call.
    static const std::vector<MapGenRecipe> recipes = {
        {"flat", 2, 2, "recipe flat 0"},
        {"tiny", 1, 1, "recipe hills height 200 seed 3"},
        {"random", 2, 2, "recipe random seed 5"},
        {"hills", 6, 6, "recipe hills height 800 seed 7"},
        {"bowl", 4, 4, "recipe bowl centre 0 0 radius 5000 depth 900"},
        {"plateau", 4, 4, "recipe hills height 160 seed 2;recipe plateau height 1200"},
        {"slope30below", 2, 2, "recipe slope 30 below"},
        {"slope30above", 2, 2, "recipe slope 30 above"},
        {"slope35below", 2, 2, "recipe slope 35 below"},
        {"slope35above", 2, 2, "recipe slope 35 above"},
        {"slope40below", 2, 2, "recipe slope 40 below"},
        {"slope40above", 2, 2, "recipe slope 40 above"},
        {"slope45below", 2, 2, "recipe slope 45 below"},
        {"slope45above", 2, 2, "recipe slope 45 above"},
        {"huge", 128, 128, "recipe hills height 800 seed 9"},
    };
    return recipes;
}
