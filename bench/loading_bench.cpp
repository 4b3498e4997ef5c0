// The loading screen's capture: the back buffer scaled into the background texture's power-of-two size
// (at most 1024 x 1024) with the 4 x 4 cubic resample, beside pixman scaling the same picture the same way (a
// separable cubic of 4 x 4 taps, sampled at the point, not widened to the scale) and, cheaper and softer,
// with its bilinear filter.
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "game/ui/loading/ldframe.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#ifdef TN_BENCH_PIXMAN
#include <pixman.h>
#endif

namespace {

// Times the scaling of a generated screen picture into the capture's texture size, first with the
// engine's scaler and, where TN_BENCH_PIXMAN is defined, with pixman's cubic and bilinear filters.
// All of them take the same picture and get their output size from LdFrameCaptureSide, so their
// rates compare directly. Pictures and buffers are prepared before the loop, leaving only the
// scaling timed.
std::vector<u32> Screen(u32 w, u32 h) {
    std::vector<u32> pixels((size_t)w * h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            pixels[(size_t)y * w + x] =
                0xFF000000u | (x * 7 & 0xFF) << 16 | (y * 5 & 0xFF) << 8 | ((x ^ y) & 0xFF);
    return pixels;
}

void BM_CaptureScale(benchmark::State &state) {
    const u32 w = (u32)state.range(0), h = (u32)state.range(1);
    const std::vector<u32> screen = Screen(w, h);
    const ImgDims dims{LdFrameCaptureSide(w), LdFrameCaptureSide(h)};
    std::vector<u32> out((size_t)dims.cx * dims.cy);
    for (auto _ : state) {
        GrImageScale(out.data(), nullptr, GR_FORMAT_ARGB8888, dims, screen.data(), nullptr,
                     GR_FORMAT_ARGB8888, ImgDims{w, h}, 0);
        benchmark::DoNotOptimize(out.data());
    }
    // Output pixels are counted, so the rate follows the texture size rather than the screen size.
    state.SetItemsProcessed(state.iterations() * dims.cx * dims.cy);
}
BENCHMARK(BM_CaptureScale)
    ->Args({800, 600})
    ->Args({1366, 768})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

#ifdef TN_BENCH_PIXMAN
// Shared body of both pixman benchmarks; only the filter set on the source differs.
void PixmanScale(benchmark::State &state, bool cubic) {
    const u32 w = (u32)state.range(0), h = (u32)state.range(1);
    std::vector<u32> screen = Screen(w, h);
    const u32 ow = LdFrameCaptureSide(w), oh = LdFrameCaptureSide(h);
    std::vector<u32> out((size_t)ow * oh);
    // Pixman works directly on the vectors' memory, so they must outlive both images; the stride
    // is in bytes, hence 4 per pixel.
    pixman_image_t *src =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, (int)w, (int)h, screen.data(), (int)w * 4);
    pixman_image_t *dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, (int)ow, (int)oh, out.data(), (int)ow * 4);
    pixman_transform_t transform;
    // The transform maps output positions back to the source, so the factor is source over output:
    // 1920 pixels into 1024 would give 1.875.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed((double)w / ow),
                                pixman_double_to_fixed((double)h / oh));
    pixman_image_set_transform(src, &transform);
    pixman_fixed_t *params = nullptr;
    if (cubic) {
        int count = 0;
        // A scale of 1 keeps the cubic at 4 taps even when shrinking, and the impulse adds no
        // width. The final 4s are subsample bits, giving 16 phases per axis.
        params = pixman_filter_create_separable_convolution(
            &count, pixman_fixed_1, pixman_fixed_1, PIXMAN_KERNEL_CUBIC, PIXMAN_KERNEL_CUBIC,
            PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, 4, 4);
        pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
    } else {
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    for (auto _ : state) {
        // SRC overwrites the output, so every iteration does the same work whatever the last one
        // left there.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, (int)ow, (int)oh);
        benchmark::DoNotOptimize(out.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    // The filter values come from malloc and belong to the caller; in the bilinear case this is
    // null, which free accepts.
    free(params);
    state.SetItemsProcessed(state.iterations() * ow * oh);
    state.SetLabel(cubic ? "4 x 4 cubic, as the capture" : "bilinear: 2 x 2 taps");
}

void BM_PixmanCubic(benchmark::State &state) {
    PixmanScale(state, true);
}
BENCHMARK(BM_PixmanCubic)
    ->Args({800, 600})
    ->Args({1366, 768})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

void BM_PixmanBilinear(benchmark::State &state) {
    PixmanScale(state, false);
}
BENCHMARK(BM_PixmanBilinear)
    ->Args({800, 600})
    ->Args({1366, 768})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
