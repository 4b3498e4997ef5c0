// libFuzzer target of the graphics core's decode by content, 2D and cube: any bytes give result 0 with
// empty outputs, or a consistent image (a known format, dims the image module accepts, a stored level
// count within the chain, and levels that convert). The first byte picks a small valid file to lay the
// rest over by exclusive or, so that most runs get past the signatures.
#include "base/core/heap.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<u8>;
constexpr u64 MAX_CONVERTED_PIXELS = 1u << 12;

Bytes Written(bool (*write)(const void *const *, const u32 *, u32, const ImgDims &, u32, TArray<u8> *),
              u32 format, ImgDims dims, u32 levels) {
    void **image = ImgAlloc(format, dims, levels, nullptr);
    for (u32 level = 0; level < levels; ++level) {
        u8 *bits = (u8 *)image[level];
        u64 size = ImgFmtCalcLevelSize(format, dims, level);
        for (u64 i = 0; i < size; ++i) bits[i] = (u8)(i * 53 + level);
    }
    u32 palette[256];
    for (u32 i = 0; i < 256; ++i) palette[i] = 0x80000000 | i * 0x010101;
    TArray<u8> out;
    write(image, palette, format, dims, levels, &out);
    MemFree(image);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// A cube map of six DXT1 faces of 8 x 8 with two levels.
Bytes CubeTemplate() {
    Bytes plain = Written(ImgDdsWrite, GR_FORMAT_DXT1, {8, 8}, 2);
    Bytes cube(plain.begin(), plain.begin() + 128);
    // The caps words: complex, cube map with all six faces.
    cube[108] |= 0x08;
    cube[112] = 0x00;
    cube[113] = 0xFE;
    for (u32 face = 0; face < 6; ++face) cube.insert(cube.end(), plain.begin() + 128, plain.end());
    return cube;
}

const std::vector<Bytes> &Templates() {
    static const std::vector<Bytes> s_templates = {
        Written(ImgAtexWrite, GR_FORMAT_DXT5, {16, 8}, 3),
        Written(ImgDdsWrite, GR_FORMAT_ARGB8888, {8, 4}, 2),
        Written(ImgBmpWrite, GR_FORMAT_P8, {8, 8}, 1),
        Written(ImgTgaWrite, GR_FORMAT_ARGB8888, {4, 4}, 1),
        Written(ImgPcxWrite, GR_FORMAT_P8, {8, 4}, 1),
        CubeTemplate(),
    };
    return s_templates;
}

void Check(bool condition) {
    if (!condition) abort();
}

void CheckImage(u32 format, const ImgDims &dims, u32 levelCount, bool cube) {
    Check(format < GR_FORMATS);
    Check(cube ? ImgCheckSizeCube(format, dims, 0) : ImgCheckSize(format, dims, 0));
    Check(levelCount >= 1 && levelCount <= ImgCalcLevelCount(dims));
}

// Converts every level of small images to ARGB 8888, so that every byte the decoder claims is read.
void Convert(void *const *levels, const u32 *palette, u32 format, const ImgDims &dims) {
    if ((u64)dims.cx * dims.cy > MAX_CONVERTED_PIXELS || (ImgFmtClassify(format) & IMG_FMT_VU)) return;
    u32 count = ImgCalcLevelCount(dims);
    void **dest = ImgAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    ImgBlt(dest, nullptr, GR_FORMAT_ARGB8888, nullptr, levels, palette, format, nullptr, dims, count, 0,
           nullptr);
    MemFree(dest);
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
    const u32 bytes = (u32)file.size();
    const Bytes *inputs[2] = {&file, nullptr}; // the laid-over file, then the raw input
    for (const Bytes *data : inputs) {
        const u8 *p = data ? data->data() : input;
        u32 n = data ? bytes : (u32)size;
        void **levels = nullptr;
        u32 *palette = nullptr, format = 0, count = 0;
        ImgDims dims = {1, 1};
        bool found = GrImageDecode(n, p, &levels, &palette, &format, &dims, &count);
        Check(found == (levels != nullptr));
        if (found) {
            CheckImage(format, dims, count, false);
            Check(!(ImgFmtClassify(format) & IMG_FMT_PALETTED) || palette);
            Convert(levels, palette, format, dims);
            GrImageFree(levels);
        } else {
            Check(format == GR_FORMATS && !dims.cx && !dims.cy && !count && !palette);
        }
        // Without levels only the description is wanted; it must agree.
        u32 formatOnly = 0, countOnly = 0;
        ImgDims dimsOnly = {1, 1};
        Check(GrImageDecode(n, p, nullptr, nullptr, &formatOnly, &dimsOnly, &countOnly) == found);
        void ***faces = nullptr;
        found = GrImageDecodeCube(n, p, &faces, &format, &dims, &count);
        Check(found == (faces != nullptr));
        if (found) {
            CheckImage(format, dims, count, true);
            for (u32 face = 0; face < IMG_CUBE_FACES; ++face) Convert(faces[face], nullptr, format, dims);
            MemFree(faces);
        } else {
            Check(format == GR_FORMATS && !dims.cx && !count);
        }
    }
    return 0;
}
