// libFuzzer target of the mission map's local image: any bytes decoded as an image of any format and size,
// and what decodes cut into 256 x 256 DXT1 tiles. Only a DXT1 image is cut; its tiles hold the image's
// blocks at their places and zeros elsewhere. The compass's minimap strips are filled from the same image
// taken as a world chunk, a map image and the fill image: a chunk that is not 512 square gives the fill
// image's block, and no copy reaches outside the window. The first byte picks a small valid file to lay the rest over by
// exclusive or, so that most runs get past the signatures.
#include "base/core/heap.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "game/ui/game/compass/compassmapfill.h"
#include "game/ui/game/map/gmmapwindow.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<u8>;
constexpr u64 MAX_CUT_TEXELS = 1u << 22;

Bytes Written(bool (*write)(const void *const *, const u32 *, u32, const ImgDims &, u32, TArray<u8> *),
              u32 format, ImgDims dims) {
    void **image = ImgAlloc(format, dims, 1, nullptr);
    u8 *bits = (u8 *)image[0];
    const u64 size = ImgFmtCalcLevelSize(format, dims, 0);
    for (u64 i = 0; i < size; ++i) bits[i] = (u8)(i * 29 + 7);
    TArray<u8> out;
    write(image, nullptr, format, dims, 1, &out);
    MemFree(image);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

const std::vector<Bytes> &Templates() {
    static const std::vector<Bytes> s_templates = {
        Written(ImgDdsWrite, GR_FORMAT_DXT1, {8, 8}),   Written(ImgDdsWrite, GR_FORMAT_DXT1, {260, 12}),
        Written(ImgAtexWrite, GR_FORMAT_DXT1, {16, 8}), Written(ImgDdsWrite, GR_FORMAT_DXT5, {8, 8}),
        Written(ImgDdsWrite, GR_FORMAT_ARGB8888, {4, 4}),
    };
    return s_templates;
}

void Check(bool condition) {
    if (!condition) abort();
}

void Cut(u32 format, const ImgDims &dims, const void *texels) {
    if ((u64)dims.cx * dims.cy > MAX_CUT_TEXELS) return;
    u32 tx = 0, ty = 0;
    TArray<u8> tiles;
    const bool cut = GmMapLocalImageCutTiles(format, dims.cx, dims.cy, texels, &tx, &ty, &tiles);
    Check(cut == (format == GR_FORMAT_DXT1 && dims.cx && dims.cy));
    if (!cut) {
        Check(!tx && !ty && !tiles.Count());
        return;
    }
    Check(tx == (dims.cx + 255) / 256 && ty == (dims.cy + 255) / 256);
    Check(tiles.Count() == tx * ty * GM_MAP_LOCAL_TILE_BYTES);
    // The last block of the image lies in the last tile at its place.
    const u32 bx = (dims.cx + 3) / 4 - 1, by = (dims.cy + 3) / 4 - 1;
    const u8 *source = (const u8 *)texels + ((size_t)by * (bx + 1) + bx) * 8;
    const u8 *tile = tiles.Ptr() + (size_t)((by / 64) * tx + bx / 64) * GM_MAP_LOCAL_TILE_BYTES;
    Check(!memcmp(tile + ((by % 64) * 64 + bx % 64) * 8, source, 8));
}

// The compass's strip fills from the image as a chunk (any size) and tiled, into a window with guard
// bytes after it; the fill image's block stands where the chunk is not 512 square.
void Fill(u32 format, const ImgDims &dims, const void *texels, const uint8_t *input, size_t size) {
    if (format != GR_FORMAT_DXT1 || (u64)dims.cx * dims.cy > MAX_CUT_TEXELS) return;
    static const u8 fillBlock[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const CompassDxtImage image{(const u8 *)texels, dims.cx, dims.cy}, fill{fillBlock, 1, 1};
    constexpr size_t WINDOW = COMPASS_MAP_SIZE * COMPASS_MAP_SIZE / 2, GUARD = 64;
    std::vector<u8> window(WINDOW + GUARD, 0xA5);
    auto at = [&](size_t i) { return i < size ? (i32)input[i] : 0; };
    // A strip of the window: corner -256..252 in steps of 4, 4..128 texels across.
    const i32 x0 = (at(1) - 64) * 4, y0 = (at(2) - 64) * 4;
    const CompassTexRect rect{x0, y0, x0 + 4 * (1 + at(3) % 32), y0 + 4 * (1 + at(4) % 32)};
    CompassMapFillTiled(window.data(), COMPASS_MAP_SIZE, rect, image, 0, 0);
    if (rect.x0 >= 0 && rect.y0 >= 0) {
        CompassChunkSource source{(void *)&image, [](void *c, u32, u32) { return *(const CompassDxtImage *)c; }};
        CompassMapFillChunks(window.data(), COMPASS_MAP_SIZE, rect, 4 * (u32)at(5), 4 * (u32)at(6), source, fill);
        if (!CompassChunkUsable(image)) {
            const size_t block =
                ((size_t)(CompassEuclidMod(rect.y0, COMPASS_MAP_SIZE) / 4) * (COMPASS_MAP_SIZE / 4) +
                 CompassEuclidMod(rect.x0, COMPASS_MAP_SIZE) / 4) * 8;
            Check(!memcmp(&window[block], fillBlock, 8));
        }
    }
    for (size_t i = WINDOW; i < window.size(); ++i) Check(window[i] == 0xA5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
    if (!size || size > (1u << 20)) return 0;
    const std::vector<Bytes> &templates = Templates();
    Bytes file = templates[input[0] % templates.size()];
    for (size_t i = 1; i < size; ++i) {
        if (i - 1 < file.size())
            file[i - 1] ^= input[i];
        else
            file.push_back(input[i]);
    }
    void **levels = nullptr;
    u32 format = 0, count = 0;
    ImgDims dims = {0, 0};
    if (GrImageDecode((u32)file.size(), file.data(), &levels, nullptr, &format, &dims, &count)) {
        Cut(format, dims, levels[0]);
        Fill(format, dims, levels[0], input, size);
        GrImageFree(levels);
    }
    // The cut refuses what is not DXT1 whatever the bytes claim.
    u32 tx = 1, ty = 1;
    TArray<u8> tiles;
    Check(!GmMapLocalImageCutTiles(GR_FORMAT_DXT5, 8, 8, input, &tx, &ty, &tiles) && !tx && !ty);
    return 0;
}
