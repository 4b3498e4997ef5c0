// libFuzzer target of the MP3 decoder, seeded with the build's vectors (tools/sndkit/vectors.sh): any bytes
// open or not, and an opened stream decodes frame by frame to its end without a read outside its data or
// tables, every frame giving the stream's frame size or nothing. The last byte of the input chooses the
// kernels and a small destination now and then.
#include "base/rtl/cpu.h"
#include "engine/sound/mp3/mp3.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Mp3Startup();
    static Mp3Decoder s_decoder;
    const u8 choice = size ? data[size - 1] : 0;
    CpuForcePortable((choice & 1) != 0);
    Mp3WaveFormat format{};
    if (!Mp3Open(&s_decoder, data, (u32)size, &format)) {
        CpuForcePortable(false);
        return 0;
    }
    if (format.channels < 1 || format.channels > 2 || format.bitsPerSample != 16) abort();
    const u32 frameBytes = Mp3FrameBytes(format.samplesPerSec, format.channels, 2);
    static u8 s_pcm[MP3_MAX_FRAME_PCM_BYTES];
    // A stream has no more frames than its bytes could hold (the smallest frame is 24 bytes).
    for (u32 frame = 0; frame <= size / 24 + 1; ++frame) {
        u8 *at = s_pcm;
        u32 left = (choice & 2) && frame % 3 == 1 ? frameBytes - 2 : MP3_MAX_FRAME_PCM_BYTES;
        const u32 given = left;
        const i32 result = Mp3Decode(&s_decoder, &at, &left);
        if (result == MP3_DECODE_END) break;
        const u32 written = given - left;
        if (result == MP3_DECODE_SHORT ? written != 0 : written != 0 && written != frameBytes) abort();
        if (frame == size / 24 + 1) abort();
    }
    CpuForcePortable(false);
    return 0;
}
