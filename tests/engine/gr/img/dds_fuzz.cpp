// libFuzzer target of the DDS reader: probe, read (or cube read) and decode every level through ImgBlt.
// No byte of a file may reach an assertion.
#include "base/core/heap.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Decodes every level into ARGB 8888 (one scratch image of the same dims).
void DecodeChain(void *const *levels, u32 format, const ImgDims &dims, u32 count) {
    void **argb = ImgAlloc(GR_FORMAT_ARGB8888, dims, count, nullptr);
    ImgBlt(argb, nullptr, GR_FORMAT_ARGB8888, nullptr, levels, nullptr, format, nullptr, dims, count, 0,
           nullptr);
    MemFree(argb);
}

void ReadFile(const u8 *data, u32 size);

// A valid header (DXT5, 16 x 16, 5 levels stated) whose fields the input changes by exclusive or, so that
// most runs get past the magic and the required flags into the readers.
std::vector<u8> OverTemplate(const u8 *data, size_t size) {
    std::vector<u8> file(128 + (size > 124 ? size - 124 : 0), 0);
    const u32 fields[][2] = {{0, 0x20534444}, {4, 124}, {8, 0x21007}, {12, 16},        {16, 16},
                             {28, 5},         {76, 32}, {80, 4},      {84, 0x35545844}};
    for (const auto &field : fields) memcpy(file.data() + field[0], &field[1], 4);
    for (size_t i = 0; i < size && i < 124; ++i) file[4 + i] ^= data[i];
    if (size > 124) memcpy(file.data() + 128, data + 124, size - 124);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0x10000000u) return 0;
    ReadFile(data, (u32)size);
    std::vector<u8> file = OverTemplate(data, size);
    ReadFile(file.data(), (u32)file.size());
    return 0;
}

namespace {

void ReadFile(const u8 *data, u32 size) {
    u32 format, levels, kind;
    ImgDims dims;
    if (!ImgDdsProbe(data, size, &format, &dims, &levels, &kind)) return;
    // Keep each run small: the reader's limits are tested elsewhere.
    if ((u64)dims.cx * dims.cy > (1u << 20)) return;
    if (kind == IMG_DDS_KIND_CUBE) {
        void ***faces = ImgAllocCube(format, dims, levels);
        ImgDdsReadCube(data, size, format, dims, levels, faces);
        DecodeChain(faces[5], format, dims, levels);
        MemFree(faces);
    } else {
        void **image = ImgAlloc(format, dims, levels, nullptr);
        ImgDdsRead(data, size, format, dims, levels, image, nullptr);
        DecodeChain(image, format, dims, levels);
        MemFree(image);
    }
}

} // namespace
