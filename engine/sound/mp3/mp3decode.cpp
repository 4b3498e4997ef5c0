/*
 * Turns Layer III frames into interleaved 16-bit PCM. Mp3Open clears a state, locks it to the
 * first frame found and picks its kernels; each Mp3Decode then finds one frame, reads its side
 * information, appends its main data to the reservoir and decodes its granules. A granule passes
 * through scale factors, Huffman lines, requantizing and joint stereo, then reordering, filter
 * bank and synthesis into the state's PCM buffer, which is copied out last. Search position,
 * reservoir, overlap and synthesis history carry over between calls, so frames must be decoded in
 * order. Mp3Startup has to run before a state is opened, since the shared tables are built there.
 */
#include "base/core/assert.h"
#include "base/rtl/cpu.h"
#include "engine/sound/mp3/mp3internal.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Set only after the tables are built and cleared before they are freed, both under s_startupLock.
// Opening and decoding take no lock and only assert this flag.
std::atomic<bool> s_mp3Started{false};
std::mutex s_startupLock;
// The processor features found at start-up.
u32 s_cpuFeatures = 0;

// Bit rates (kbit/s) by bit-rate index: MPEG-1, then MPEG-2 and 2.5.
constexpr u32 s_bitrates[2][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                   {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
// Rows follow Mp3FrameHeader::version and columns its rateIndex; each row is half the one above,
// as in 44100, 22050, 11025.
constexpr u32 s_rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// MPEG-1 scale factor lengths by scalefac_compress.
constexpr u8 s_slen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                              {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
// The pre-emphasis added to the long bands' scale factors.
constexpr u8 s_pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
// MPEG-2 and 2.5: scale factors in each of the four parts, by length table and block kind (long, short,
// mixed).
constexpr u8 s_partCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},       {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},     {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

// The reservoir moves its content down by this much when the next frame's main data would pass the limit.
constexpr u32 RESERVOIR_LIMIT = 8187;
constexpr u32 RESERVOIR_COMPACT = 4096;
// Bytes after the reservoir's content kept zero, so that reading ahead never meets stale bytes.
constexpr u32 RESERVOIR_PAD = 8;
// LoadMainData fills at most RESERVOIR_LIMIT bytes and then clears the pad behind them, so both
// together have to fit.
static_assert(RESERVOIR_LIMIT + RESERVOIR_PAD <= sizeof(Mp3Decoder::reservoir),
              "the reservoir holds its limit");

constexpr float SQRT_HALF = 0.70710678118654752f;

// Bits read from a byte range; bits at or past the end read as 0.
struct BitReader {
    const u8 *data;
    u32 pos; // bits
    u32 end; // bits
    // Bound on the bytes Peek may touch. It covers the whole range even while DecodeGranule
    // narrows end to one granule; the bits between the two are masked off.
    u32 endBytes;

    // The next 32 bits, zero past the end.
    u32 Peek() const {
        // Also keeps the subtraction below from wrapping and left at 1 or more, so the mask shift
        // stays under 32.
        if (pos >= end) return 0;
        const u32 at = pos >> 3;
        // 32 bits that start inside a byte can touch five bytes. With pos & 7 == 3 the 40-bit
        // window is shifted right by 5, and the cast to 32 bits drops the 3 bits already consumed.
        u64 window = 0;
        for (u32 i = 0; i < 5; ++i) window = window << 8 | (at + i < endBytes ? data[at + i] : 0);
        u32 bits = (u32)(window >> (8 - (pos & 7)));
        const u32 left = end - pos;
        // Near the end only the top left bits are real: with 5 bits left, the lower 27 are forced
        // to zero.
        if (left < 32) bits &= ~0u << (32 - left);
        return bits;
    }
    // Takes up to 32 bits, most significant first. Zero needs its own exit because a shift by 32
    // is undefined. The position advances even past the end, which lets ReadHuffman notice an
    // overrun by comparing pos with end.
    u32 Read(u32 n) {
        if (!n) return 0;
        const u32 value = Peek() >> (32 - n);
        pos += n;
        return value;
    }
};

// Reads four bytes, which the caller must have checked to exist. A failed parse may leave some
// fields of h already overwritten, so h counts only when true is returned.
bool ParseHeader(const u8 *p, Mp3FrameHeader *h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const u32 versionBits = (p[1] >> 3) & 3;
    if (versionBits == 1) return false;       // reserved
    if (((p[1] >> 1) & 3) != 1) return false; // Layer III only
    h->bitrateIndex = p[2] >> 4;
    if (h->bitrateIndex == 0 || h->bitrateIndex == 15) return false; // free format, or the bad index
    h->rateIndex = (p[2] >> 2) & 3;
    if (h->rateIndex == 3) return false;
    h->version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
    // The header bit is inverted: 0 means that a CRC follows. Mp3Decode steps over those two
    // bytes.
    h->crc = (p[1] & 1) ? 0 : 1;
    h->padding = (p[2] >> 1) & 1;
    h->mode = p[3] >> 6;
    h->modeExt = (p[3] >> 4) & 3;
    h->channels = h->mode == 3 ? 1 : 2;
    h->samplesPerSec = s_rates[h->version][h->rateIndex];
    const u32 kbps = s_bitrates[h->version ? 1 : 0][h->bitrateIndex];
    // A frame lasts 1152 samples in MPEG-1 and 576 otherwise, hence 144 or 72 bytes per
    // bit-per-sample. 128 kbit/s at 44100 Hz gives 18432000 / 44100 = 417 bytes, rounded down, or
    // 418 with padding.
    h->frameBytes = kbps * 1000 * (h->version ? 72 : 144) / h->samplesPerSec + h->padding;
    h->sideBytes = h->version == 0 ? (h->channels == 1 ? 17 : 32) : (h->channels == 1 ? 9 : 17);
    return true;
}

// The next frame at or after the resume position within the search distance that the stream accepts:
// after the first, only frames of the first one's version, rate and channel count.
bool FindFrame(const Mp3Decoder *mp, bool first, u32 *offset, Mp3FrameHeader *h) {
    const u32 start = mp->resume;
    // The resume position may lie past the input when the last frame was cut short, so at is
    // compared with the size before the subtraction, which would otherwise wrap. Four bytes must
    // remain for a header.
    for (u32 at = start; at < mp->bytes && mp->bytes - at >= 4 && at - start <= MP3_SEARCH_BYTES; ++at) {
        if (!ParseHeader(mp->data + at, h)) continue;
        // Bit rate, padding and stereo mode are left out of the comparison, so they may change
        // from frame to frame. What the output format and the band tables depend on may not.
        if (!first && (h->version != mp->first.version || h->rateIndex != mp->first.rateIndex ||
                       h->channels != mp->first.channels))
            continue;
        *offset = at;
        return true;
    }
    return false;
}

// The caller guarantees h.sideBytes readable bytes at side. The fields fill them exactly: one
// channel of one granule takes 59 bits in MPEG-1, so stereo needs 9 + 3 + 8 + 4 * 59 = 256 bits,
// or 32 bytes. Any change to a field width shifts everything after it.
void ReadSideInfo(Mp3Decoder *mp, const u8 *side) {
    const Mp3FrameHeader &h = mp->header;
    const Mp3Tables &tables = Mp3GetTables();
    const u16 *bandsLong = tables.bandsLong[h.version][h.rateIndex];
    const u16 *bandsShort = tables.bandsShort[h.version][h.rateIndex];
    const u32 nch = h.channels;
    BitReader bits{side, 0, h.sideBytes * 8, h.sideBytes};
    const u32 granules = h.version == 0 ? 2 : 1;
    if (h.version == 0) {
        // Counts bytes back from this frame's own main data into that of earlier frames: up to 511
        // with 9 bits, up to 255 with the 8 bits of the other versions.
        mp->mainDataBegin = bits.Read(9);
        bits.Read(nch == 1 ? 5 : 3);
        for (u32 ch = 0; ch < nch; ++ch)
            for (u32 g = 0; g < 4; ++g) mp->scfsi[ch][g] = bits.Read(1);
    } else {
        mp->mainDataBegin = bits.Read(8);
        bits.Read(nch == 1 ? 1 : 2);
    }
    for (u32 gr = 0; gr < granules; ++gr) {
        for (u32 ch = 0; ch < nch; ++ch) {
            Mp3GranuleInfo &gi = mp->granule[gr][ch];
            gi.part23Length = bits.Read(12);
            gi.bigValues = bits.Read(9);
            gi.globalGain = bits.Read(8);
            gi.scalefacCompress = bits.Read(h.version == 0 ? 4 : 9);
            if (bits.Read(1)) {
                gi.blockType = bits.Read(2);
                gi.mixed = bits.Read(1);
                // The flag has a meaning only for short blocks; clearing it means the filter bank
                // never sees a long block marked as mixed.
                if (gi.blockType != 2) gi.mixed = 0;
                gi.tableSelect[0] = bits.Read(5);
                gi.tableSelect[1] = bits.Read(5);
                // Region 2 is empty here because region2Start is 576. The entry is still cleared,
                // as the granule records are reused from frame to frame.
                gi.tableSelect[2] = 0;
                for (u32 w = 0; w < 3; ++w) gi.subblockGain[w] = bits.Read(3);
                // Switched windows split the big values once: after three short bands of each window, or
                // after eight long bands; the second region runs to the end.
                gi.region1Start = gi.blockType == 2 && !gi.mixed ? 3u * bandsShort[3] : bandsLong[8];
                // ReadHuffman cuts this to the end of the big values, which leaves no lines for a
                // third region.
                gi.region2Start = 576;
            } else {
                gi.blockType = 0;
                gi.mixed = 0;
                for (u32 r = 0; r < 3; ++r) gi.tableSelect[r] = bits.Read(5);
                for (u32 w = 0; w < 3; ++w) gi.subblockGain[w] = 0;
                const u32 region0 = bits.Read(4), region1 = bits.Read(3);
                // The two counts are stored less one, as numbers of long bands. Region0 = 7 and
                // region1 = 5 give edges at bands 8 and 14. The largest values give 15 + 7 + 2 =
                // 24, beyond the last edge at index 22, hence the clamps.
                const u32 edge1 = region0 + 1, edge2 = region0 + region1 + 2;
                gi.region1Start = bandsLong[edge1 < 22 ? edge1 : 22];
                gi.region2Start = bandsLong[edge2 < 22 ? edge2 : 22];
            }
            // The other versions send no such bit; ReadScalefactorsLsf derives the flag from
            // scalefacCompress.
            gi.preflag = h.version == 0 ? bits.Read(1) : 0;
            gi.scalefacScale = bits.Read(1);
            gi.count1Table = bits.Read(1);
        }
    }
}

// Appends the frame's main data to the reservoir (zeros where the input ends) and points the reader at the
// frame's first main-data bit; false when that lies before what the reservoir holds.
bool LoadMainData(Mp3Decoder *mp, u32 mainAt, u32 mainBytes, BitReader *reader) {
    // A frame has at most 1441 bytes, so compaction starts only with more than 6700 bytes held.
    // Dropping the oldest 4096 then leaves over 2600, well beyond the 511 bytes a frame can reach
    // back.
    if (mp->reservoirBytes + mainBytes > RESERVOIR_LIMIT) {
        const u32 shift = mp->reservoirBytes < RESERVOIR_COMPACT ? mp->reservoirBytes : RESERVOIR_COMPACT;
        memmove(mp->reservoir, mp->reservoir + shift, mp->reservoirBytes - shift);
        mp->reservoirBytes -= shift;
    }
    if (mainBytes > RESERVOIR_LIMIT - mp->reservoirBytes) mainBytes = RESERVOIR_LIMIT - mp->reservoirBytes;
    // The new data is appended even when the frame's start is out of reach. After a jump the frame
    // itself stays without output, but the frames behind it find their main data here.
    const bool reachable = mp->mainDataBegin <= mp->reservoirBytes;
    const u32 begin = reachable ? mp->reservoirBytes - mp->mainDataBegin : 0;
    u8 *to = mp->reservoir + mp->reservoirBytes;
    // The last frame may be cut off by the end of the input; what is missing becomes zero bits and
    // the frame still decodes.
    const u32 present =
        mainAt < mp->bytes ? (mp->bytes - mainAt < mainBytes ? mp->bytes - mainAt : mainBytes) : 0;
    memcpy(to, mp->data + mainAt, present);
    memset(to + present, 0, mainBytes - present + RESERVOIR_PAD);
    mp->reservoirBytes += mainBytes;
    *reader = {mp->reservoir, begin * 8, mp->reservoirBytes * 8, mp->reservoirBytes};
    return reachable;
}

// The first length serves the lower bands and the second the upper ones. scalefacCompress 11 gives
// lengths 3 and 1, so a long block with nothing reused spends 11 * 3 + 10 * 1 = 43 bits on its 21
// bands.
void ReadScalefactorsMpeg1(Mp3Decoder *mp, BitReader &bits, u32 gr, u32 ch) {
    const Mp3GranuleInfo &gi = mp->granule[gr][ch];
    const u32 slen1 = s_slen[0][gi.scalefacCompress & 15], slen2 = s_slen[1][gi.scalefacCompress & 15];
    u8 *sfl = mp->scalefacLong[ch];
    u8(*sfs)[3] = mp->scalefacShort[ch];
    if (gi.blockType == 2) {
        u32 sfb = 0;
        if (gi.mixed) {
            // A mixed block sends eight long bands and then goes on with short band 3, since short
            // bands 0..2 would cover the same low lines.
            for (; sfb < 8; ++sfb) sfl[sfb] = (u8)bits.Read(slen1);
            sfb = 3;
        }
        for (; sfb < 12; ++sfb)
            for (u32 w = 0; w < 3; ++w) sfs[sfb][w] = (u8)bits.Read(sfb < 6 ? slen1 : slen2);
        // The top band has no transmitted factor, but Requantize reads one for it, so a stale
        // value must not stay behind.
        for (u32 w = 0; w < 3; ++w) sfs[12][w] = 0;
        return;
    }
    constexpr u32 groups[5] = {0, 6, 11, 16, 21};
    for (u32 g = 0; g < 4; ++g) {
        // With the selection bit set, the second granule sends nothing for this group of bands and
        // uses what the first granule left in scalefacLong.
        if (gr == 1 && mp->scfsi[ch][g]) continue;
        for (u32 sfb = groups[g]; sfb < groups[g + 1]; ++sfb) sfl[sfb] = (u8)bits.Read(g < 2 ? slen1 : slen2);
    }
    sfl[21] = 0;
}

// Here the 9-bit scalefacCompress packs up to four field lengths and selects the row set of
// s_partCounts; the preflag follows from its range too. These versions have one granule per frame,
// so index 0 is fixed.
void ReadScalefactorsLsf(Mp3Decoder *mp, BitReader &bits, u32 ch) {
    Mp3GranuleInfo &gi = mp->granule[0][ch];
    const u32 sfc = gi.scalefacCompress;
    // In an intensity frame the right channel's scale factors also serve as intensity positions
    // and use a different packing.
    const bool intensityRight = ch == 1 && mp->header.mode == 1 && (mp->header.modeExt & 1);
    u32 slen[4] = {}, table;
    gi.preflag = 0;
    if (!intensityRight) {
        // Example: 213 >> 4 is 13, giving lengths 2 and 3, and the low four bits, 5, give 1 and 1.
        // A long block then reads 6 * 2 + 5 * 3 + 5 * 1 + 5 * 1 = 37 bits.
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5;
            slen[1] = (sfc >> 4) % 5;
            slen[2] = (sfc & 15) >> 2;
            slen[3] = sfc & 3;
            table = 0;
        } else if (sfc < 500) {
            const u32 s = sfc - 400;
            slen[0] = (s >> 2) / 5;
            slen[1] = (s >> 2) % 5;
            slen[2] = s & 3;
            table = 1;
        } else {
            const u32 s = sfc - 500;
            slen[0] = s / 3;
            slen[1] = s % 3;
            gi.preflag = 1;
            table = 2;
        }
    } else {
        // The dropped low bit is not a length: IntensityFactors reads it as the choice between two
        // attenuation tables.
        u32 s = sfc >> 1;
        // Mixed-radix digits: s = 100 gives 100 / 36 = 2, then 28 / 6 = 4, and 100 % 6 = 4, with
        // nothing in the fourth part.
        if (s < 180) {
            slen[0] = s / 36;
            slen[1] = (s % 36) / 6;
            slen[2] = s % 6;
            table = 3;
        } else if (s < 244) {
            s -= 180;
            slen[0] = (s & 63) >> 4;
            slen[1] = (s & 15) >> 2;
            slen[2] = s & 3;
            table = 4;
        } else {
            s -= 244;
            slen[0] = s / 3;
            slen[1] = s % 3;
            table = 5;
        }
    }
    const u32 kind = gi.blockType == 2 ? (gi.mixed ? 2 : 1) : 0;
    // The part counts of each table add up to 21 values for long blocks, 36 for short and 33 for
    // mixed, which is just what the loops below take out: 21 bands, 12 * 3, or 6 + 9 * 3. A change
    // to s_partCounts must keep these sums.
    u8 values[39], maxima[39];
    u32 n = 0;
    for (u32 part = 0; part < 4; ++part) {
        for (u32 i = 0; i < s_partCounts[table][kind][part]; ++i, ++n) {
            values[n] = (u8)bits.Read(slen[part]);
            // The all-ones value of the field, such as 7 for three bits, marks a band as not
            // intensity-coded. A field of no bits has maximum 0, so its position 0 also counts as
            // not coded.
            maxima[n] = (u8)((1u << slen[part]) - 1);
        }
    }
    u8 *sfl = mp->scalefacLong[ch];
    u8(*sfs)[3] = mp->scalefacShort[ch];
    u32 k = 0, sfb = 0;
    if (kind != 1) {
        // A mixed block has six long bands here, against eight in MPEG-1, before it goes on with
        // short band 3.
        const u32 longBands = kind == 0 ? 21 : 6;
        for (; sfb < longBands; ++sfb, ++k) {
            sfl[sfb] = values[k];
            mp->isMaxLong[sfb] = maxima[k];
        }
        sfl[21] = 0;
        mp->isMaxLong[21] = mp->isMaxLong[20];
        sfb = 3;
    }
    if (kind != 0) {
        for (; sfb < 12; ++sfb) {
            for (u32 w = 0; w < 3; ++w, ++k) sfs[sfb][w] = values[k];
            // The short part counts are multiples of three, so the three windows of a band share
            // one field length and the last window's maximum stands for all of them.
            mp->isMaxShort[sfb] = maxima[k - 1];
        }
        for (u32 w = 0; w < 3; ++w) sfs[12][w] = 0;
        mp->isMaxShort[12] = mp->isMaxShort[11];
    }
}

// Decodes one value pair or quadruple code from a lookup.
inline u32 DecodeCode(BitReader &bits, const u32 *lookup) {
    const u32 window = bits.Peek();
    u32 entry = lookup[window >> (32 - MP3_HUFF_ROOT_BITS)];
    // An entry that is no leaf links to a second table: its top byte is the number of further bits
    // to index with, its low 24 bits the table's offset. A leaf holds the code length in bits
    // 16..20 and the value in the low byte. The position moves only once, so a second-level leaf
    // must hold the length of the whole code.
    if (!(entry & MP3_HUFF_LEAF)) {
        const u32 width = entry >> 24;
        entry = lookup[(entry & 0xFFFFFF) + ((window << MP3_HUFF_ROOT_BITS) >> (32 - width))];
    }
    bits.pos += (entry >> 16) & 0x1F;
    return entry & 0xFF;
}

// A sign bit is present only behind a non-zero magnitude, so zero must return without reading.
inline i32 Signed(BitReader &bits, u32 magnitude) {
    if (!magnitude) return 0;
    return bits.Read(1) ? -(i32)magnitude : (i32)magnitude;
}

// The quantized lines of one granule and channel; returns one past the last line decoded.
u32 ReadHuffman(const Mp3GranuleInfo &gi, BitReader &bits, u32 end, i32 *out) {
    const Mp3Tables &tables = Mp3GetTables();
    // 288 pairs are all 576 lines; the cap keeps the writes inside out. Both region starts are cut
    // to this end as well, so a region beyond it is empty.
    const u32 bigEnd = (gi.bigValues < 288 ? gi.bigValues : 288) * 2;
    const u32 limits[3] = {gi.region1Start < bigEnd ? gi.region1Start : bigEnd,
                           gi.region2Start < bigEnd ? gi.region2Start : bigEnd, bigEnd};
    u32 line = 0;
    for (u32 region = 0; region < 3; ++region) {
        const Mp3HuffTable &table = tables.pairs[gi.tableSelect[region] & 31];
        const u32 limit = limits[region];
        // A table without codes stands for a run of zero lines and consumes no bits.
        if (!table.lookup) {
            for (; line < limit; ++line) out[line] = 0;
            continue;
        }
        for (; line < limit; line += 2) {
            const u32 value = DecodeCode(bits, table.lookup);
            u32 x = value >> 4, y = value & 15;
            // The stream order is fixed: extra bits of x, sign of x, extra bits of y, sign of y.
            // With 4 extra bits, a code value of 15 followed by 9 gives 24.
            if (table.linbits && x == 15) x += bits.Read(table.linbits);
            out[line] = Signed(bits, x);
            if (table.linbits && y == 15) y += bits.Read(table.linbits);
            out[line + 1] = Signed(bits, y);
        }
    }
    const u32 *quads = tables.quads[gi.count1Table];
    // No count is sent for this part; quadruples go on until the granule's bits are used up or
    // fewer than four lines remain.
    while (line + 4 <= 576 && bits.pos < end) {
        const u32 value = DecodeCode(bits, quads);
        for (u32 i = 0; i < 4; ++i) out[line + i] = Signed(bits, (value >> (3 - i)) & 1);
        // A quadruple that runs past the granule's data was never sent.
        if (bits.pos > end) {
            for (u32 i = 0; i < 4; ++i) out[line + i] = 0;
            break;
        }
        line += 4;
    }
    // Requantize finishes the whole band in which the count falls, so the lines above have to be
    // zero and not left from the granule before.
    for (u32 i = line; i < 576; ++i) out[i] = 0;
    return line;
}

// Requantizes into bitstream order (short bands window after window).
void Requantize(Mp3Decoder *mp, const Mp3GranuleInfo &gi, u32 ch, u32 count) {
    // Each line becomes sign * |q|^(4/3) times one factor per band, or per band and window in
    // short blocks. The result stays in bitstream order because JointStereo works on that order;
    // ReorderShort comes after it.
    const Mp3Tables &tables = Mp3GetTables();
    const Mp3FrameHeader &h = mp->header;
    const u16 *bandsLong = tables.bandsLong[h.version][h.rateIndex];
    const u16 *bandsShort = tables.bandsShort[h.version][h.rateIndex];
    const i32 *q = mp->quantized;
    float *xr = mp->spectrum[ch];
    const float gain = tables.gain[gi.globalGain & 255];
    const u32 multiplier = gi.scalefacScale ? 2 : 1;
    auto value = [&](u32 line, float factor) {
        const i32 v = q[line];
        if (!v) return 0.0f;
        const u32 magnitude = (u32)std::abs(v);
        const float m =
            tables.pow43[magnitude < MP3_POW43_ENTRIES ? magnitude : MP3_POW43_ENTRIES - 1] * factor;
        return v < 0 ? -m : m;
    };
    auto halfPow = [&](u32 exponent) { return tables.half[exponent < 256 ? exponent : 255]; };
    u32 line = 0;
    if (gi.blockType != 2 || gi.mixed) {
        for (u32 sfb = 0; sfb < 22 && line < count; ++sfb) {
            const u32 bandEnd = bandsLong[sfb + 1];
            if (gi.blockType == 2 && bandEnd > 36) break; // the long part of a mixed block
            // Scale factor and pre-emphasis are added before doubling: factor 3 in band 15, whose
            // pre-emphasis is 2, gives index 10 with the coarse scale and 5 with the fine one.
            const u32 exponent = (mp->scalefacLong[ch][sfb] + (gi.preflag ? s_pretab[sfb] : 0)) * multiplier;
            const float factor = gain * halfPow(exponent);
            for (; line < bandEnd; ++line) xr[line] = value(line, factor);
        }
    }
    if (gi.blockType == 2) {
        u32 sfb = 0;
        // Continues with the first short band that begins where the long part stopped; a short
        // band's lines start at three times its table entry because three windows lie side by
        // side.
        if (gi.mixed)
            while (sfb < 13 && bandsShort[sfb] * 3u < line) ++sfb;
        for (; sfb < 13 && line < count; ++sfb) {
            const u32 width = bandsShort[sfb + 1] - bandsShort[sfb];
            for (u32 w = 0; w < 3; ++w) {
                const u32 exponent = mp->scalefacShort[ch][sfb][w] * multiplier;
                const float factor = gain * tables.quarter[gi.subblockGain[w] & 7] * halfPow(exponent);
                for (u32 f = 0; f < width; ++f, ++line) xr[line] = value(line, factor);
            }
        }
    }
    for (; line < 576; ++line) xr[line] = 0.0f;
}

// Joint stereo of one band of lines: intensity with the factors when given, else mid/side when on.
void StereoBand(float *left, float *right, u32 from, u32 to, bool ms, const float *intensity) {
    if (intensity) {
        // The left channel carries the common signal of the band; what the right one holds is
        // overwritten.
        for (u32 i = from; i < to; ++i) {
            const float v = left[i];
            left[i] = v * intensity[0];
            right[i] = v * intensity[1];
        }
    } else if (ms) {
        for (u32 i = from; i < to; ++i) {
            // Both inputs are read before either is written. With m = s = 1 the left line becomes
            // 1.414 and the right one 0.
            const float m = left[i], s = right[i];
            left[i] = (m + s) * SQRT_HALF;
            right[i] = (m - s) * SQRT_HALF;
        }
    }
}

// The intensity factors of a position, or null when the position marks the band as not intensity-coded.
const float *IntensityFactors(const Mp3Decoder *mp, const Mp3GranuleInfo &right, u32 position, u32 maximum,
                              float *factors) {
    const Mp3Tables &tables = Mp3GetTables();
    if (mp->header.version == 0) {
        // Null makes StereoBand fall back to mid/side, or leave the band alone when that is off.
        if (position >= 7) return nullptr;
        factors[0] = tables.isLeft[position];
        factors[1] = tables.isRight[position];
        return factors;
    }
    if (position >= maximum) return nullptr;
    const u32 scale = right.scalefacCompress & 1;
    // Odd positions attenuate the left channel and even ones the right. Position 3 scales the left
    // by power 2 and keeps the right at 1; position 4 does the reverse.
    factors[0] = position & 1 ? tables.isPow[scale][((position + 1) >> 1) & 31] : 1.0f;
    factors[1] = position & 1 ? 1.0f : tables.isPow[scale][(position >> 1) & 31];
    return factors;
}

void JointStereo(Mp3Decoder *mp, u32 gr) {
    const Mp3FrameHeader &h = mp->header;
    const bool ms = (h.modeExt & 2) != 0, is = (h.modeExt & 1) != 0;
    if (h.mode != 1 || (!ms && !is)) return;
    float *left = mp->spectrum[0], *right = mp->spectrum[1];
    const u32 count = mp->nonZero[0] > mp->nonZero[1] ? mp->nonZero[0] : mp->nonZero[1];
    // Mixing can put signal into either channel up to the longer one's end, so both take the
    // larger count; otherwise the filter bank could skip subbands that now hold something.
    mp->nonZero[0] = mp->nonZero[1] = count;
    if (!is) {
        StereoBand(left, right, 0, count, true, nullptr);
        return;
    }
    const Mp3Tables &tables = Mp3GetTables();
    const u16 *bandsLong = tables.bandsLong[h.version][h.rateIndex];
    const u16 *bandsShort = tables.bandsShort[h.version][h.rateIndex];
    const Mp3GranuleInfo &gi = mp->granule[gr][1];
    const bool lsf = h.version != 0;
    float factors[2];
    if (gi.blockType != 2) {
        // Intensity from the first band above the right channel's last non-zero line.
        u32 last = count;
        while (last && right[last - 1] == 0.0f) --last;
        for (u32 sfb = 0; sfb < 22; ++sfb) {
            const u32 from = bandsLong[sfb], to = bandsLong[sfb + 1];
            const u32 coded = sfb < 21 ? sfb : 20; // the last band takes the position of the one below
            // The band that contains the last non-zero line still counts as normally coded; only
            // bands that lie wholly above it are candidates.
            const float *f = from >= last ? IntensityFactors(mp, gi, mp->scalefacLong[1][coded],
                                                             lsf ? mp->isMaxLong[coded] : 7, factors)
                                          : nullptr;
            StereoBand(left, right, from, to, ms, f);
        }
        return;
    }
    // Short windows: per window, from the band above the right channel's last non-zero one.
    u32 firstShort = 0, line = 0;
    if (gi.mixed) {
        while (bandsLong[firstShort + 1] <= 36 && firstShort < 21) ++firstShort;
        line = bandsLong[firstShort];
        firstShort = 0;
        while (firstShort < 13 && bandsShort[firstShort] * 3u < line) ++firstShort;
    }
    u32 start[3] = {firstShort, firstShort, firstShort};
    for (u32 sfb = firstShort; sfb < 13; ++sfb) {
        const u32 width = bandsShort[sfb + 1] - bandsShort[sfb];
        for (u32 w = 0; w < 3; ++w) {
            const u32 base = bandsShort[sfb] * 3 + w * width;
            for (u32 f = 0; f < width; ++f) {
                if (right[base + f] != 0.0f) {
                    // Bands are visited upwards, so the highest band with content decides, and
                    // intensity may start one band above it. A window without content keeps
                    // firstShort.
                    start[w] = sfb + 1;
                    break;
                }
            }
        }
    }
    if (gi.mixed) {
        // The long part is intensity-coded only where the right channel's short part is silent.
        const bool silent = start[0] == firstShort && start[1] == firstShort && start[2] == firstShort;
        // Searches the long part alone, downwards from the line where the short part starts.
        u32 last = line;
        while (last && right[last - 1] == 0.0f) --last;
        for (u32 sfb = 0; bandsLong[sfb] < line; ++sfb) {
            const u32 from = bandsLong[sfb], to = bandsLong[sfb + 1];
            const float *f = silent && from >= last ? IntensityFactors(mp, gi, mp->scalefacLong[1][sfb],
                                                                       lsf ? mp->isMaxLong[sfb] : 7, factors)
                                                    : nullptr;
            StereoBand(left, right, from, to, ms, f);
        }
    }
    // The top band has no position of its own: it takes the one of the band below and is intensity-coded in
    // every window, whatever the right channel holds there.
    for (u32 sfb = firstShort; sfb < 13; ++sfb) {
        const u32 width = bandsShort[sfb + 1] - bandsShort[sfb];
        const u32 coded = sfb < 12 ? sfb : 11;
        for (u32 w = 0; w < 3; ++w) {
            const u32 base = bandsShort[sfb] * 3 + w * width;
            const float *f = sfb >= start[w] || sfb == 12
                                 ? IntensityFactors(mp, gi, mp->scalefacShort[1][coded][w],
                                                    lsf ? mp->isMaxShort[coded] : 7, factors)
                                 : nullptr;
            StereoBand(left, right, base, base + width, ms, f);
        }
    }
}

// Short windows from bitstream order (band, window, line) to subband order: subband sb holds at
// sb * 18 + w * 6 + k the line sb * 6 + k of window w.
void ReorderShort(Mp3Decoder *mp, const Mp3GranuleInfo &gi, u32 ch) {
    const Mp3FrameHeader &h = mp->header;
    const u16 *bandsShort = Mp3GetTables().bandsShort[h.version][h.rateIndex];
    float *xr = mp->spectrum[ch];
    // Source and target ranges overlap, so the lines are gathered apart and copied back at the
    // end.
    alignas(16) float reordered[576];
    u32 from = 0, sfb = 0;
    if (gi.mixed) {
        // The long part of a mixed block is the first two subbands, which are already in frequency
        // order and stay untouched.
        from = 36;
        while (sfb < 13 && bandsShort[sfb] * 3u < from) ++sfb;
    }
    for (u32 i = from; i < 576; ++i) reordered[i] = 0.0f;
    for (; sfb < 13; ++sfb) {
        const u32 start = bandsShort[sfb], width = bandsShort[sfb + 1] - start;
        for (u32 w = 0; w < 3; ++w) {
            for (u32 f = 0; f < width; ++f) {
                const u32 line = start + f;
                reordered[(line / 6) * 18 + w * 6 + line % 6] = xr[start * 3 + w * width + f];
            }
        }
    }
    memcpy(xr + from, reordered + from, (576 - from) * sizeof(float));
}

// Works in two passes: both channels need their spectra before JointStereo can combine them, and
// only then does each go through the filter bank. The hybrid buffer is shared, so a channel must
// be synthesized before the next one is transformed.
void DecodeGranule(Mp3Decoder *mp, BitReader &bits, u32 gr) {
    const Mp3FrameHeader &h = mp->header;
    const u32 nch = h.channels;
    const u32 totalBits = bits.end;
    for (u32 ch = 0; ch < nch; ++ch) {
        Mp3GranuleInfo &gi = mp->granule[gr][ch];
        const u32 start = bits.pos;
        // Side information no encoder writes (more big values than lines, more data than the frames hold)
        // makes the granule silent; every other index is kept within its table as it is used.
        const bool damaged = gi.bigValues > 288 || gi.part23Length > totalBits - start;
        // A damaged granule has no usable length, so it uses up the rest of the frame's main data.
        // A later granule or channel of the frame that claims any bits is then silenced by the
        // same test.
        const u32 end = damaged ? totalBits : start + gi.part23Length;
        bits.end = end;
        if (damaged) {
            memset(mp->spectrum[ch], 0, sizeof(mp->spectrum[ch]));
            mp->nonZero[ch] = 0;
        } else {
            if (h.version == 0)
                ReadScalefactorsMpeg1(mp, bits, gr, ch);
            else
                ReadScalefactorsLsf(mp, bits, ch);
            const u32 count = ReadHuffman(gi, bits, end, mp->quantized);
            mp->nonZero[ch] = count;
            Requantize(mp, gi, ch, count);
        }
        // The next channel starts where the side information says, whether the Huffman data left
        // stuffing bits or read beyond its part.
        bits.pos = end;
        bits.end = totalBits;
    }
    if (nch == 2) JointStereo(mp, gr);

    bool anyShort = false;
    u32 subbands = 0;
    for (u32 ch = 0; ch < nch; ++ch) {
        // nonZero counts lines in bitstream order, which ReorderShort changes, so it cannot limit
        // the subbands of a granule with short blocks.
        anyShort |= mp->granule[gr][ch].blockType == 2;
        // Rounded up: 37 lines reach into the third subband.
        const u32 used = (mp->nonZero[ch] + 17) / 18;
        if (used > subbands) subbands = used;
    }
    // The butterflies carry the last used subband into the next one; silent subbands above skip the
    // transform.
    const u32 transformed = anyShort ? 32 : (subbands + 1 < 32 ? subbands + 1 : 32);
    for (u32 ch = 0; ch < nch; ++ch) {
        const Mp3GranuleInfo &gi = mp->granule[gr][ch];
        if (gi.blockType == 2) ReorderShort(mp, gi, ch);
        Mp3FilterBank(mp->spectrum[ch], gi.blockType, gi.mixed != 0, transformed, mp->overlap[ch],
                      mp->hybrid);
        // The PCM is interleaved: the right channel of the second stereo granule starts at sample
        // 576 * 2 + 1 = 1153 and steps by 2.
        Mp3Synthesize(mp->hybrid, mp->synthesis[ch], mp->synthesisPos, *mp->kernels,
                      mp->pcm + gr * 576 * nch + ch, nch);
    }
    // Each granule adds 18 vectors to the ring of 16, so the position moves on by 2, from 14 to 0
    // for example. Both channels share it, which is why it moves only after the loop.
    mp->synthesisPos = (mp->synthesisPos + 18) & 15;
}

} // namespace

// May be called repeatedly; calls after the first return under the lock without building again.
// The flag is raised last, when the tables are complete.
void Mp3Startup() {
    std::lock_guard<std::mutex> lock(s_startupLock);
    if (s_mp3Started.load()) return;
    Mp3TablesBuild();
    s_cpuFeatures = Mp3GetCpuFeatures();
    // Static, so that a start after a shutdown does not register the exit handler a second time.
    static bool s_exitRegistered = false;
    if (!s_exitRegistered) {
        s_exitRegistered = true;
        atexit(Mp3Shutdown);
    }
    s_mp3Started.store(true);
}

// Harmless when nothing was started or when it already ran. No state may be decoding meanwhile,
// because decoders read the tables without the lock.
void Mp3Shutdown() {
    std::lock_guard<std::mutex> lock(s_startupLock);
    if (!s_mp3Started.load()) return;
    s_mp3Started.store(false);
    Mp3TablesFree();
}

u32 Mp3GetCpuFeatures() {
    u32 features = 0;
    if (CpuHas(CPU_FEATURE_MMX)) features |= MP3_CPU_MMX;
    if (CpuHas(CPU_FEATURE_MMX | CPU_FEATURE_SSE)) features |= MP3_CPU_SSE;
    return features;
}

bool Mp3ReadAmpHeader(const void *data, u32 bytes, u32 *trimStart, u32 *trimEnd) {
    const u8 *p = (const u8 *)data;
    // The size is tested first, so null data is not touched as long as its size is given as 0,
    // which Mp3Open sees to.
    if (bytes <= 10 || p[0] != 'A' || p[1] != 'M' || p[2] != 'P') return false;
    // Assembled byte by byte because the field is unaligned at offset 3. The bytes 10 02 00 00
    // (hex) read as 528.
    if (trimStart) *trimStart = (u32)p[3] | (u32)p[4] << 8 | (u32)p[5] << 16 | (u32)p[6] << 24;
    if (trimEnd) *trimEnd = (u32)p[7] | (u32)p[8] << 8 | (u32)p[9] << 16 | (u32)p[10] << 24;
    return true;
}

bool Mp3Open(Mp3Decoder *mp, const void *data, u32 bytes, Mp3WaveFormat *format) {
    ASSERTMSG(s_mp3Started.load(std::memory_order_relaxed), "s_mp3Started");
    // Zeroed overlap and synthesis history make the stream start from silence, and the empty
    // reservoir marks earlier main data as absent.
    memset((void *)mp, 0, sizeof(*mp));
    mp->data = (const u8 *)data;
    mp->bytes = data ? bytes : 0;
    // The trims could read as a frame's sync: the search starts behind the header.
    mp->resume = Mp3ReadAmpHeader(data, mp->bytes, nullptr, nullptr) ? MP3_AMP_HEADER_BYTES : 0;
    Mp3FrameHeader first;
    u32 at;
    if (!FindFrame(mp, true, &at, &first)) {
        // A null data pointer marks a state without a stream; Mp3Decode then reports the end at
        // once.
        mp->data = nullptr;
        mp->bytes = 0;
        return false;
    }
    mp->first = first;
    // Only the search is done here; the first Mp3Decode starts at this frame again and decodes it.
    mp->resume = at;
    // The choice is stored in the state, so a stream keeps its kernels until it is opened again.
    const bool vector = (Mp3GetCpuFeatures() & MP3_CPU_SSE) && CpuHas(CPU_FEATURE_SSE2);
    mp->kernels = vector ? &Mp3VectorKernels() : &Mp3PortableKernels();
    if (format) {
        format->formatTag = 1;
        format->channels = (u16)first.channels;
        format->samplesPerSec = first.samplesPerSec;
        format->avgBytesPerSec = first.samplesPerSec * first.channels * 2;
        format->blockAlign = (u16)(first.channels * 2);
        format->bitsPerSample = 16;
        format->extraSize = 0;
    }
    return true;
}

i32 Mp3Decode(Mp3Decoder *mp, u8 **dstPtr, u32 *dstBytes) {
    ASSERTMSG(s_mp3Started.load(std::memory_order_relaxed), "s_mp3Started");
    ASSERTMSG(mp, "mp");
    ASSERTMSG(dstPtr, "dstPtr");
    ASSERTMSG(dstBytes, "dstBytes");
    if (!mp->data) return MP3_DECODE_END;
    u32 at;
    if (!FindFrame(mp, false, &at, &mp->header)) return MP3_DECODE_END;
    const Mp3FrameHeader &h = mp->header;
    const u32 sideAt = at + 4 + (h.crc ? 2 : 0);
    // A frame whose side information is cut off cannot be decoded. Moving the resume position to
    // the end makes later calls report the end too.
    if (sideAt > mp->bytes || mp->bytes - sideAt < h.sideBytes) {
        mp->resume = mp->bytes;
        return MP3_DECODE_END;
    }
    ReadSideInfo(mp, mp->data + sideAt);
    const u32 mainAt = sideAt + h.sideBytes;
    // What is left behind header, CRC and side information: 417 bytes of MPEG-1 stereo without CRC
    // leave 417 - 4 - 32 = 381. The test keeps a very small frame from wrapping below zero.
    const u32 mainBytes = h.frameBytes > mainAt - at ? h.frameBytes - (mainAt - at) : 0;
    // Set before decoding, so the next call moves on whatever becomes of this frame. It may point
    // past the input, which FindFrame allows for.
    mp->resume = at + (h.frameBytes > 4 ? h.frameBytes : 4);
    BitReader bits;
    mp->pcmBytes = mp->pcmConsumed = 0;
    if (LoadMainData(mp, mainAt, mainBytes, &bits)) {
        const u32 granules = h.version == 0 ? 2 : 1;
        for (u32 gr = 0; gr < granules; ++gr) DecodeGranule(mp, bits, gr);
        // Two granules of stereo give 2 * 576 * 2 * 2 = 4608 bytes, the size of
        // MP3_MAX_FRAME_PCM_BYTES.
        mp->pcmBytes = granules * 576 * h.channels * 2;
    }
    // Reservoir, overlap and synthesis have already advanced, so a call with more room gets the
    // following frame, not this one. A destination of MP3_MAX_FRAME_PCM_BYTES rules this result
    // out.
    if (*dstBytes < mp->pcmBytes) return MP3_DECODE_SHORT;
    memcpy(*dstPtr, mp->pcm, mp->pcmBytes);
    *dstPtr += mp->pcmBytes;
    *dstBytes -= mp->pcmBytes;
    mp->pcmConsumed = mp->pcmBytes;
    return MP3_DECODE_FRAME;
}

// The rate alone tells the versions apart, since 32000 Hz is the lowest of MPEG-1 and 24000 Hz the
// highest of the others. 22050 Hz mono gives 576 * 1 * 2 = 1152 bytes.
u32 Mp3FrameBytes(u32 samplesPerSec, u32 channels, u32 bytesPerSample) {
    ASSERTMSG(channels == 1 || channels == 2, "channels==1 || channels==2");
    ASSERTMSG(bytesPerSample == 2, "bytesPerSample == 2");
    return (samplesPerSec >= 32000 ? 1152 : 576) * channels * bytesPerSample;
}
