// The MP3 decoder over the build's 10-second vectors (44.1 kHz at 128 and 320 kbit/s, 22.05 kHz at 64),
// frame by frame into 16-bit PCM on the portable and the SSE2 kernels, beside libmpg123's
// mpg123_decode_frame on the same bytes (16-bit output) where it is installed. The counter x_real_time is
// seconds of audio decoded per second.
#include "base/rtl/cpu.h"
#include "engine/sound/mp3/mp3.h"
#include "tests/engine/sound/mp3/mp3vectors.h"

#include <benchmark/benchmark.h>

#if defined(TN_BENCH_MPG123)
#include <mpg123.h>
#endif

#include <string>
#include <vector>

namespace {

const char *const s_vectors[] = {"l44_128_j", "l44_320_j", "l22_64_j"};

// Each run is one vector on one kernel set. Leaving early for an empty vector happens before the
// portable override is touched, so there is nothing to undo on that path.
void Mp3DecodeBench(benchmark::State &state) {
    const std::vector<u8> data = Mp3Vector(s_vectors[state.range(0)]);
    if (data.empty()) {
        state.SkipWithError("no vector (sox and lame make them)");
        return;
    }
    // The override belongs to the process, not to this run, so it is set before Mp3Startup and
    // lifted again after the loop.
    CpuForcePortable(state.range(1) == 0);
    Mp3Startup();
    static Mp3Decoder s_decoder;
    Mp3WaveFormat format{};
    double seconds = 0;
    for (auto _ : state) {
        // Reopening rewinds the one static decoder to the first byte, so every iteration decodes
        // the whole vector.
        Mp3Open(&s_decoder, data.data(), (u32)data.size(), &format);
        u64 bytes = 0;
        for (;;) {
            u8 pcm[MP3_MAX_FRAME_PCM_BYTES], *at = pcm;
            // Cursor and room are reset for each frame, so `at - pcm` is exactly that frame's
            // output. A result other than MP3_DECODE_FRAME ends the pass.
            u32 left = sizeof(pcm);
            if (Mp3Decode(&s_decoder, &at, &left) != MP3_DECODE_FRAME) break;
            bytes += (u64)(at - pcm);
            benchmark::DoNotOptimize(pcm);
        }
        // Stereo 16-bit at 44.1 kHz is 176400 bytes a second, so 1764000 bytes count as 10
        // seconds.
        seconds += (double)bytes / format.avgBytesPerSec;
    }
    CpuForcePortable(false);
    // Seconds add up over all iterations and kIsRate divides them by the measured time: 100
    // seconds decoded in 0.5 gives 200.
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.SetLabel(std::string(s_vectors[state.range(0)]) + (state.range(1) ? " sse2" : " portable"));
}
BENCHMARK(Mp3DecodeBench)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

#if defined(TN_BENCH_MPG123)
void Mpg123DecodeFrameBench(benchmark::State &state) {
    const std::vector<u8> data = Mp3Vector(s_vectors[state.range(0)]);
    if (data.empty()) {
        state.SkipWithError("no vector (sox and lame make them)");
        return;
    }
    mpg123_init();
    int error = 0;
    mpg123_handle *handle = mpg123_new(nullptr, &error);
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET, 0);
    double seconds = 0;
    for (auto _ : state) {
        mpg123_open_feed(handle);
        // The whole vector is fed at once, so the loop below ends when the library asks for more
        // input.
        mpg123_feed(handle, data.data(), data.size());
        long rate = 0;
        int channels = 0, encoding = 0;
        u64 bytes = 0;
        for (;;) {
            off_t number = 0;
            unsigned char *audio = nullptr;
            size_t audioBytes = 0;
            const int result = mpg123_decode_frame(handle, &number, &audio, &audioBytes);
            // A format notice carries no audio. It must be read here, since rate and channels feed
            // the division below.
            if (result == MPG123_NEW_FORMAT) {
                mpg123_getformat(handle, &rate, &channels, &encoding);
                continue;
            }
            if (result != MPG123_OK) break;
            bytes += audioBytes;
            benchmark::DoNotOptimize(audio);
        }
        mpg123_close(handle);
        // The zero check covers a pass that never reported a format. The 2 is the bytes of one
        // 16-bit sample.
        if (rate && channels) seconds += (double)bytes / ((double)rate * channels * 2);
    }
    mpg123_delete(handle);
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.SetLabel(std::string(s_vectors[state.range(0)]) + " libmpg123");
}
// DenseRange includes both ends, giving the three vectors.
BENCHMARK(Mpg123DecodeFrameBench)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
