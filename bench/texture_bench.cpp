// Textures: the back end's level upcall (DdiTextureBlt) of ARGB 8888 levels beside a memcpy of the same
// bytes; the DXT1-to-ARGB fallback (a device without DXT1 takes the core's conversion) beside libsquish's
// DecompressImage; and font-like sheet churn (glyph cells allocated and released at random) reporting
// allocations per second and the fill ratio, beside stb_rect_pack packing the same cells from scratch.
#include "base/core/heap.h"
#include "bench/benchpair.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgmem.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#ifdef TN_BENCH_SQUISH
#include <squish.h>
#endif
#ifdef TN_BENCH_STB_RECT
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#endif

namespace {

// Times texture copying, block decompression and sheet packing, each beside a plain or library
// counterpart. MakeTexture supplies the two blit benchmarks, which address the texture by its id
// and read its levels into an ordinary vector; Cells supplies both packing benchmarks. Fixed seeds
// give the decoding and packing pairs matching input. Every benchmark reports the pixels or cells
// it handled as items, so a pair is compared by rate and not by time per iteration.
constexpr ImgDims DIMS = {512, 512};

// Draws one random number per byte of level 0, so a format and seed give the same content on every
// run. The image goes to the texture with the ownership flag and is not freed here; the caller
// must Release the result.
CIGrTexture *MakeTexture(u32 format, u32 seed) {
    std::mt19937 random(seed);
    void **image = ImgAlloc(format, DIMS, 1, nullptr);
    u64 bytes = ImgFmtCalcLevelSize(format, DIMS, 0);
    for (u64 i = 0; i < bytes; ++i) ((u8 *)image[0])[i] = (u8)random();
    CIGrTexture *texture = IGrTextureCreate(image, format, DIMS, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    return texture;
}

void BM_DdiTextureBltArgb(benchmark::State &state) {
    CIGrTexture *texture = MakeTexture(GR_FORMAT_ARGB8888, 1);
    const u32 id = IGrTextureGetId(texture);
    std::vector<u32> dest((size_t)DIMS.cx * DIMS.cy);
    u64 pixels = 0;
    for (auto _ : state) {
        // 512 halves down to 1 at level 9, so ten levels make 349,525 pixels a pass. dest is sized
        // for level 0 and is reused for the smaller ones, with a pitch that follows the level:
        // 2048 bytes at level 0, 4 at level 9.
        for (u32 level = 0; level < 10; ++level) {
            u32 cx = DIMS.cx >> level;
            DdiTextureBlt(id, dest.data(), GR_FORMAT_ARGB8888, cx * 4, level);
            pixels += (u64)cx * (DIMS.cy >> level);
        }
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetItemsProcessed((i64)pixels);
    texture->Release();
}
BENCHMARK(BM_DdiTextureBltArgb);

// Walks the same ten level sizes as BM_DdiTextureBltArgb, so both count the same pixels per pass.
void BM_MemcpyArgb(benchmark::State &state) {
    std::vector<u32> source((size_t)DIMS.cx * DIMS.cy, 0x12345678), dest(source.size());
    u64 pixels = 0;
    for (auto _ : state) {
        for (u32 level = 0; level < 10; ++level) {
            u64 count = (u64)(DIMS.cx >> level) * (DIMS.cy >> level);
            memcpy(dest.data(), source.data(), count * 4);
            pixels += count;
        }
        // Nothing else reads dest, so without this the compiler could drop the copies.
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetItemsProcessed((i64)pixels);
}
BENCHMARK(BM_MemcpyArgb);

// The destination format differs from the stored one, so every call has to convert. Only level 0
// is read, 262,144 pixels an iteration.
void BM_DdiTextureBltDxt1ToArgb(benchmark::State &state) {
    CIGrTexture *texture = MakeTexture(GR_FORMAT_DXT1, 2);
    const u32 id = IGrTextureGetId(texture);
    std::vector<u32> dest((size_t)DIMS.cx * DIMS.cy);
    for (auto _ : state) {
        DdiTextureBlt(id, dest.data(), GR_FORMAT_ARGB8888, DIMS.cx * 4, 0);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetItemsProcessed((i64)state.iterations() * DIMS.cx * DIMS.cy);
    texture->Release();
}
BENCHMARK(BM_DdiTextureBltDxt1ToArgb);

#ifdef TN_BENCH_SQUISH
void BM_SquishDecompressDxt1(benchmark::State &state) {
    std::mt19937 random(2);
    // DXT1 stores a 4 x 4 block in 8 bytes, half a byte a pixel, so 512 x 512 takes 131,072 bytes.
    // The seed and the one draw per byte must stay as in MakeTexture for both decoders to see the
    // same blocks.
    std::vector<u8> blocks((size_t)DIMS.cx * DIMS.cy / 2);
    for (u8 &byte : blocks) byte = (u8)random();
    std::vector<u8> dest((size_t)DIMS.cx * DIMS.cy * 4);
    for (auto _ : state) {
        squish::DecompressImage(dest.data(), (int)DIMS.cx, (int)DIMS.cy, blocks.data(), squish::kDxt1);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetItemsProcessed((i64)state.iterations() * DIMS.cx * DIMS.cy);
}
BENCHMARK(BM_SquishDecompressDxt1);
#endif

// Glyph-like cells: widths 4 to 24, heights of a few line sizes, as a font sheet sees them.
std::vector<ImgDims> Cells(u32 count, u32 seed) {
    std::mt19937 random(seed);
    static const u32 heights[] = {12, 16, 20, 24};
    std::vector<ImgDims> cells(count);
    // The remainder is 0 to 20, hence widths 4 to 24. Braced initialisers run left to right, so
    // width is always drawn before height and a seed keeps its sequence.
    for (ImgDims &cell : cells) cell = {4 + (u32)random() % 21, heights[random() % 4]};
    return cells;
}

constexpr ImgDims SHEET = {256, 256};

void BM_SheetChurn(benchmark::State &state) {
    CIGrTextureSheet *sheet = IGrTextureSheetCreate(SHEET, GR_FORMAT_A8, GR_TEXTURE_NO_MIP_LEVELS);
    std::vector<ImgDims> cells = Cells(4096, 3);
    std::vector<CIGrTexture *> live;
    std::mt19937 random(4);
    u64 allocations = 0, fillSum = 0, samples = 0;
    size_t next = 0;
    for (auto _ : state) {
        // Fill until a cell does not fit, then release about half at random: the churn of a glyph cache.
        for (;;) {
            ImgRect rect;
            // next advances even when the allocation fails, so a cell that did not fit is passed
            // over, not retried.
            CIGrTexture *cell = IGrTextureSheetAllocate(sheet, cells[next++ % cells.size()], nullptr,
                                                        GR_FORMAT_A8, SHEET, 1, &rect);
            if (!cell) break;
            live.push_back(cell);
            ++allocations;
        }
        // Sampled between the failed allocation and the releases, when the sheet is at its fullest
        // for the round.
        fillSum += (u64)SHEET.cx * SHEET.cy - GrTextureSheetFreeTexels(sheet);
        ++samples;
        for (size_t i = 0; i < live.size();) {
            if (random() & 1) {
                live[i]->Release();
                // The last cell fills the gap and i stays put, so the moved cell gets its own coin
                // toss.
                live[i] = live.back();
                live.pop_back();
            } else {
                ++i;
            }
        }
    }
    // The survivors go back before the sheet they were allocated from is destroyed.
    for (CIGrTexture *cell : live) cell->Release();
    IGrTextureSheetDestroy(sheet);
    state.SetItemsProcessed((i64)allocations);
    state.counters["fill"] = (double)fillSum / ((double)samples * SHEET.cx * SHEET.cy);
}
BENCHMARK(BM_SheetChurn);

#ifdef TN_BENCH_STB_RECT
// stb_rect_pack has no release: each round packs the cells live in the sheet plus new ones from scratch.
void BM_StbRectPackChurn(benchmark::State &state) {
    std::vector<ImgDims> cells = Cells(4096, 3);
    // One node per unit of sheet width lets the packer work with exact widths.
    std::vector<stbrp_node> nodes(SHEET.cx);
    u64 allocations = 0, fillSum = 0, samples = 0;
    size_t next = 0;
    std::mt19937 random(4);
    std::vector<stbrp_rect> kept;
    for (auto _ : state) {
        stbrp_context context;
        stbrp_init_target(&context, (int)SHEET.cx, (int)SHEET.cy, nodes.data(), (int)nodes.size());
        std::vector<stbrp_rect> rects = kept;
        // Cells average 14 x 18, so 256 of them cover about 64,500 of the sheet's 65,536 texels;
        // with the kept ones added, later rounds usually offer more than fits.
        for (u32 i = 0; i < 256; ++i) {
            ImgDims cell = cells[next++ % cells.size()];
            rects.push_back({(int)rects.size(), (int)cell.cx, (int)cell.cy, 0, 0, 0});
        }
        stbrp_pack_rects(&context, rects.data(), (int)rects.size());
        u64 filled = 0;
        kept.clear();
        for (const stbrp_rect &rect : rects) {
            if (!rect.was_packed) continue;
            filled += (u64)rect.w * rect.h;
            // Counts kept cells again each round, since they are packed anew.
            ++allocations;
            if (random() & 1) kept.push_back(rect);
        }
        fillSum += filled;
        ++samples;
    }
    state.SetItemsProcessed((i64)allocations);
    state.counters["fill"] = (double)fillSum / ((double)samples * SHEET.cx * SHEET.cy);
}
BENCHMARK(BM_StbRectPackChurn);
#endif

} // namespace

// Names are matched as strings, so renaming a benchmark means changing it here too. The squish and
// stb entries are registered only when their macros are defined.
BENCH_MAIN_PAIRS({"BM_DdiTextureBltArgb", "BM_MemcpyArgb"},
                 {"BM_DdiTextureBltDxt1ToArgb", "BM_SquishDecompressDxt1"},
                 {"BM_SheetChurn", "BM_StbRectPackChurn"})
