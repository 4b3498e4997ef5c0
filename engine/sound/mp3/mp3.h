// The MP3 decoder: MPEG audio Layer III (MPEG-1, MPEG-2 and MPEG-2.5 rates; no free format) into 16-bit
// interleaved PCM, one frame per call, with the main-data reservoir between frames. Every sound and music
// file of the game is such data, optionally preceded by the 11-byte "AMP" header that carries two trims.
//
// One decoder state per stream; the tables are built once by Mp3Startup and only read afterwards, so any
// number of states may decode at once on different threads.
#pragma once

#include "base/core/types.h"

// The 18-byte wave format record of the PCM a stream decodes to (tag 1, 16 bits).
#pragma pack(push, 1)
struct Mp3WaveFormat {
    u16 formatTag;
    u16 channels;
    u32 samplesPerSec;
    u32 avgBytesPerSec;
    u16 blockAlign;
    u16 bitsPerSample;
    u16 extraSize;
};
#pragma pack(pop)
static_assert(sizeof(Mp3WaveFormat) == 18, "the wave format record is 18 bytes");

// The "AMP" header: 'A', 'M', 'P', then u32 trim start and u32 trim end (little-endian), in samples of
// 2 bytes (for stereo two trim units make one sample of each channel).
constexpr u32 MP3_AMP_HEADER_BYTES = 11;
// The most PCM one frame gives: 1152 samples of each of two channels.
constexpr u32 MP3_MAX_FRAME_PCM_BYTES = 1152 * 2 * 2;
// A frame search gives up this many bytes beyond where it started.
constexpr u32 MP3_SEARCH_BYTES = 4096;

// Results of Mp3Decode.
constexpr i32 MP3_DECODE_FRAME = 1;  // a frame was decoded and its PCM (if any) written
constexpr i32 MP3_DECODE_END = 0;    // no further frame
constexpr i32 MP3_DECODE_SHORT = -2; // the destination holds less than the frame's PCM: the frame is dropped

// The processor features the kernels were chosen by (Mp3GetCpuFeatures).
constexpr u32 MP3_CPU_MMX = 1 << 0;
constexpr u32 MP3_CPU_3DNOW =
    1 << 1; // never set: no processor made today has it, and no kernel is built for it
constexpr u32 MP3_CPU_SSE = 1 << 2;

// The fields of one frame header.
struct Mp3FrameHeader {
    u32 version; // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    u32 crc;     // 1 when two CRC bytes follow the header
    u32 bitrateIndex;
    u32 rateIndex; // 0..2 within the version
    u32 padding;
    u32 mode;    // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    u32 modeExt; // bit 1 mid/side, bit 0 intensity (joint stereo only)
    u32 channels;
    u32 samplesPerSec;
    u32 frameBytes; // header, CRC, side information and main data
    u32 sideBytes;
};

// The side information of one granule of one channel.
struct Mp3GranuleInfo {
    u32 part23Length; // bits of scale factors and Huffman data
    u32 bigValues;    // pairs of the big-value region (as read: more than 288 marks damage)
    u32 globalGain;
    u32 scalefacCompress;
    u32 blockType; // 0 normal, 1 start, 2 short, 3 stop
    u32 mixed;
    u32 tableSelect[3];
    u32 subblockGain[3];
    u32 region1Start; // lines
    u32 region2Start;
    u32 preflag;
    u32 scalefacScale;
    u32 count1Table;
};

struct Mp3Kernels;

// The state of one stream (about 40 KB). Opaque to callers: Mp3Open clears and fills it.
struct alignas(16) Mp3Decoder {
    // The input and where the next frame search starts.
    const u8 *data;
    u32 bytes;
    u32 resume;
    Mp3FrameHeader first; // the first frame's fields, which every later frame must match
    Mp3FrameHeader header;
    u32 mainDataBegin;
    u32 scfsi[2][4];
    Mp3GranuleInfo granule[2][2];
    // Scale factors per channel: long bands 0..21, short bands 0..12 of three windows. Kept across the two
    // granules of a frame for the scale factor selection information.
    u8 scalefacLong[2][22];
    u8 scalefacShort[2][13][3];
    // Per channel of the current granule: the largest intensity position of each band (MPEG-2 and 2.5: a
    // band at this value is not intensity-coded), and one past the last line that may be non-zero.
    u8 isMaxLong[22];
    u8 isMaxShort[13];
    u32 nonZero[2];
    // The main-data reservoir: the previous frames' main data and this frame's, zero-padded behind.
    u32 reservoirBytes;
    u8 reservoir[12288 + 16];
    alignas(16) i32 quantized[576];
    alignas(16) float spectrum[2][576];
    // The hybrid filter bank's output of a granule, per subband 18 time slots, and its overlap.
    alignas(16) float hybrid[32][18];
    alignas(16) float overlap[2][32][18];
    // The synthesis history: the last 16 vectors of 64 per channel, as a ring.
    alignas(16) float synthesis[2][16][64];
    u32 synthesisPos;
    // The PCM of the current frame and how much of it was taken.
    alignas(16) i16 pcm[1152 * 2];
    u32 pcmBytes;
    u32 pcmConsumed;
    const Mp3Kernels *kernels;
};

// Builds the tables and probes the processor, once.
void Mp3Startup();
// Frees the tables (at program exit).
void Mp3Shutdown();
// Clears the state and finds the first frame from the start of the data (after an "AMP" header); fills
// the format when asked. False when no frame lies within the first 4096 bytes searched. The data must
// stay valid and unchanged while the state decodes it.
bool Mp3Open(Mp3Decoder *mp, const void *data, u32 bytes, Mp3WaveFormat *format);
// Decodes the next frame and copies its PCM to *dstPtr, advancing *dstPtr and reducing *dstBytes. A frame
// whose earlier main data is missing (as after a jump) writes nothing and still counts as decoded.
i32 Mp3Decode(Mp3Decoder *mp, u8 **dstPtr, u32 *dstBytes);
// PCM bytes of one frame: 1152 samples per channel at 32000 Hz and above, else 576.
u32 Mp3FrameBytes(u32 samplesPerSec, u32 channels, u32 bytesPerSample);
// Whether the data starts with an "AMP" header (longer than 10 bytes); its trims when it does.
bool Mp3ReadAmpHeader(const void *data, u32 bytes, u32 *trimStart, u32 *trimEnd);
// MP3_CPU_* bits of the processor as the kernels see it now: none while the portable road is forced
// (CpuForcePortable), which takes effect from the next Mp3Open.
u32 Mp3GetCpuFeatures();
