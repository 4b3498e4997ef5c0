// Inside the MP3 decoder: the tables Mp3Startup builds and the kernels of the hybrid filter bank and the
// polyphase synthesis, in a portable and an SSE2 form that compute the same values.
#pragma once

#include "engine/sound/mp3/mp3.h"

// The largest magnitude a quantized line can take: 15 from the tables plus 13 bits of escape.
constexpr u32 MP3_MAX_QUANTIZED = 15 + 8191;
constexpr u32 MP3_POW43_ENTRIES = 8208;

// A Huffman table as a lookup: the first MP3_HUFF_ROOT_BITS bits of the input index the root; an entry is
// either a leaf (value and total code length) or the offset and width of a sub-table indexed by the bits
// that follow.
constexpr u32 MP3_HUFF_ROOT_BITS = 8;
constexpr u32 MP3_HUFF_LEAF = 0x80000000;
inline u32 Mp3HuffLeaf(u32 length, u32 value) {
    return MP3_HUFF_LEAF | length << 16 | value;
}

struct Mp3HuffTable {
    const u32 *lookup; // null: the table codes nothing (every value 0, no bits)
    u32 linbits;
};

struct Mp3Tables {
    Mp3HuffTable pairs[32];
    const u32 *quads[2]; // count-1 tables A (coded) and B (4 bits inverted)
    float *pow43;        // |x|^(4/3), 0..8207
    float gain[256];     // 2^((g - 210) / 4), the global gain
    float half[256];     // 2^(-x / 2), scale factors
    float quarter[256];  // 2^(-2x), the sub-block gains of short windows
    // Band edges (lines) per version and rate index: long 23, short 14.
    const u16 *bandsLong[3][3];
    const u16 *bandsShort[3][3];
    // The inverse transforms. A long block's 36 outputs are 18 values and their mirror images (outputs 0..8
    // and 18..26, by 18 inputs); a short window's 12 are 6 (outputs 0..2 and 6..8, by 6 inputs). The
    // windows of the four long block types (the short type's unused) and of a short window.
    alignas(16) float imdctLong[18][18];
    alignas(16) float imdctShort[6][6];
    alignas(16) float windowLong[4][36];
    float windowShort[12];
    float aliasCs[8], aliasCa[8];
    // The synthesis matrixing is a 32-point cosine transform split in halves down to 2 points: the factors
    // 1 / (2 cos((2k + 1) pi / 2n)) of each size n (32, 16, 8, 4, 2) in turn. The synthesis window scaled
    // to 16-bit output.
    float dctFactors[62];
    alignas(16) float window[512];
    // Intensity stereo: MPEG-1 left and right factors of positions 0..6; MPEG-2 powers of the two
    // intensity scales for positions 0..31.
    float isLeft[7], isRight[7];
    float isPow[2][32];
};

// Built by Mp3Startup, freed by Mp3Shutdown.
void Mp3TablesBuild();
void Mp3TablesFree();
const Mp3Tables &Mp3GetTables();

// The kernels one state decodes with, chosen when it is opened: the synthesis windowing and 16-bit output,
// portable or SSE2.
struct Mp3Kernels {
    // The 32 output samples of the newest vector of the ring (at pos), written to out[i * stride] as
    // saturated 16-bit values.
    void (*window)(const float (*ring)[64], u32 pos, i16 *out, u32 stride);
};

// The filter banks of one channel's granule (mp3kernels.cpp, where the loops of the decoder are).
// The hybrid bank: alias reduction of the long subbands (short blocks in subband order: subband sb holds at
// sb * 18 + w * 6 + k the line sb * 6 + k of window w), the inverse transforms of the first `transformed`
// subbands with the overlap of the last granule (the others pass their overlap on and clear it), and the
// odd subbands' frequency inversion, into 32 subbands of 18 time slots.
void Mp3FilterBank(float *lines, u32 blockType, bool mixed, u32 transformed, float (*overlap)[18],
                   float (*hybrid)[18]);
// The polyphase synthesis of the 18 time slots: ring holds the channel's last 16 vectors, the newest at
// pos - 1; output sample t * 32 + j of the granule goes to pcm[(t * 32 + j) * stride].
void Mp3Synthesize(const float (*hybrid)[18], float (*ring)[64], u32 pos, const Mp3Kernels &kernels, i16 *pcm,
                   u32 stride);

const Mp3Kernels &Mp3PortableKernels();
// The SSE2 kernels; the portable ones where the program is built for a processor without them.
const Mp3Kernels &Mp3VectorKernels();
