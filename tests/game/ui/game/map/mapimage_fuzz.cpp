// libFuzzer target of the mission map's local image: any bytes decoded as an image of any format and size,
// and what decodes cut into 256 x 256 DXT1 tiles. Only a DXT1 image is cut; its tiles hold the image's
// blocks at their places and zeros elsewhere. The first byte picks a small valid file to lay the rest over by
// exclusive or, so that most runs get past the signatures.
#include "base/core/heap.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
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
        GrImageFree(levels);
    }
    // The cut refuses what is not DXT1 whatever the bytes claim.
    u32 tx = 1, ty = 1;
    TArray<u8> tiles;
    Check(!GmMapLocalImageCutTiles(GR_FORMAT_DXT5, 8, 8, input, &tx, &ty, &tiles) && !tx && !ty);
    return 0;
}
