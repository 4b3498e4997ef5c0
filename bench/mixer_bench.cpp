// The mixer device: one second of 44.1 kHz stereo output from 32, 64 and 128 voices of 22.05 kHz mono noise,
// each at its own pitch (linear resampling), panned and at its own volume; beside libsamplerate's SRC_LINEAR
// converting the same voices to 44.1 kHz and summing them (where it is installed). The time of an iteration
// is the CPU one second of output costs.
#include "engine/sound/mixdev/mixdev.h"

#include <benchmark/benchmark.h>

#if defined(TN_BENCH_SAMPLERATE)
#include <samplerate.h>
#endif

#include <vector>

namespace {

constexpr u32 SOURCE_RATE = 22050;
constexpr u32 SOURCE_FRAMES = SOURCE_RATE * 3;

std::vector<i16> Noise(u32 seed) {
    std::vector<i16> pcm(SOURCE_FRAMES);
    for (i16 &s : pcm) {
        seed = seed * 1103515245u + 12345u;
        s = (i16)((seed >> 16) % 8000) - 4000;
    }
    return pcm;
}

float Pitch(u32 voice) {
    return 0.9f + 0.2f * (float)(voice % 17) / 16.0f;
}

void MixerBench(benchmark::State &state) {
    const u32 voices = (u32)state.range(0);
    SndDevice *device = MixGetKitDevice();
    const SndWaveFormat format = {SND_FORMAT_PCM, 1, SOURCE_RATE, SOURCE_RATE * 2, 2, 16, 0};
    std::vector<SndVoice *> made;
    for (u32 v = 0; v < voices; ++v) {
        const std::vector<i16> pcm = Noise(v + 1);
        SndVoice *voice = device->CreateSound(SND_FLAG_LOOPING | SND_FLAG_PITCH | SND_FLAG_PAN, format,
                                              SOURCE_FRAMES * 2, pcm.data());
        SndPlayInfo info;
        info.flags = SND_FLAG_LOOPING | SND_FLAG_PITCH | SND_FLAG_PAN;
        info.pitch = Pitch(v);
        info.pan = (float)(v % 9) / 4.0f - 1.0f;
        info.effectiveVolume = -(i32)(v % 7) * 300;
        device->Play(info, format, voice);
        made.push_back(voice);
    }
    std::vector<i16> out(2 * MIX_RATE);
    for (auto _ : state) {
        MixRender(device, out.data(), MIX_RATE);
        benchmark::DoNotOptimize(out.data());
    }
    for (SndVoice *voice : made) device->Release(voice);
}
BENCHMARK(MixerBench)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

#if defined(TN_BENCH_SAMPLERATE)
// The same voices through SRC_LINEAR, each converted to the output rate and summed (no pan or volume).
void SampleRateLinearBench(benchmark::State &state) {
    const u32 voices = (u32)state.range(0);
    std::vector<std::vector<float>> sources;
    std::vector<SRC_STATE *> converters;
    for (u32 v = 0; v < voices; ++v) {
        const std::vector<i16> pcm = Noise(v + 1);
        std::vector<float> f(pcm.size());
        src_short_to_float_array(pcm.data(), f.data(), (int)pcm.size());
        sources.push_back(std::move(f));
        int error = 0;
        converters.push_back(src_new(SRC_LINEAR, 1, &error));
    }
    std::vector<float> converted(MIX_RATE), sum(MIX_RATE);
    for (auto _ : state) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (u32 v = 0; v < voices; ++v) {
            const double ratio = (double)MIX_RATE / (SOURCE_RATE * Pitch(v));
            SRC_DATA data{};
            data.data_in = sources[v].data();
            data.input_frames = (long)(MIX_RATE / ratio) + 2;
            data.data_out = converted.data();
            data.output_frames = MIX_RATE;
            data.src_ratio = ratio;
            src_reset(converters[v]);
            src_process(converters[v], &data);
            for (long i = 0; i < data.output_frames_gen; ++i) sum[i] += converted[i];
        }
        benchmark::DoNotOptimize(sum.data());
    }
    for (SRC_STATE *converter : converters) src_delete(converter);
}
BENCHMARK(SampleRateLinearBench)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
