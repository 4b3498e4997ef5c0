// libFuzzer target of the image file readers beside DDS: the first byte picks a reader (ATEX/ATTX with its
// expansion, run-length and bit-field BMP, run-length TGA, PCX, DCX, run-length PSD); the rest is laid by
// exclusive or over a small valid file of that kind made by the writers, so that most runs get past the
// signatures, then appended. Accepted files are read and every level decoded through ImgBlt; the raw
// input also goes through the graphics core's decode by content. No byte of a file may reach an assertion.
#include "base/core/heap.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<u8>;
using ProbeProc = bool (*)(const void *, u32, u32 *, ImgDims *, u32 *);
using ReadProc = u32 (*)(const void *, u32, u32, const ImgDims &, u32, void *const *, const u32 *);

// Keeps each run small: the readers' limits are tested elsewhere.
constexpr u64 MAX_PIXELS = 1u << 16;
constexpr u64 MAX_DECODED_PIXELS = 1u << 12;

Bytes Written(bool (*write)(const void *const *, const u32 *, u32, const ImgDims &, u32, TArray<u8> *),
              u32 format, ImgDims dims, u32 levels) {
    void **image = ImgAlloc(format, dims, levels, nullptr);
    for (u32 level = 0; level < levels; ++level) {
        u8 *bits = (u8 *)image[level];
        u64 size = ImgFmtCalcLevelSize(format, dims, level);
        for (u64 i = 0; i < size; ++i) bits[i] = (u8)(i / 3 % 7 == 0 ? 0xFF : i * 37);
    }
    u32 palette[256];
    for (u32 i = 0; i < 256; ++i) palette[i] = 0xFF000000 | i * 0x010101;
    TArray<u8> out;
    write(image, palette, format, dims, levels, &out);
    MemFree(image);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// A grey PSD of 4 x 2 with run-length rows.
Bytes PsdTemplate() {
    Bytes file = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0,    0, 0,    1, 0, 0,    0,
                  2,   0,   0,   0,   4, 0, 8, 0, 1, 0, 0,    0, 0,    0, 0, 0,    0,
                  0,   0,   0,   0,   0, 1, 0, 2, 0, 3, 0xFD, 9, 0x01, 1, 2, 0xFF, 3};
    return file;
}

struct Reader {
    ProbeProc probe;
    ReadProc read;
    Bytes templ;
};

std::vector<Reader> &Readers() {
    static std::vector<Reader> s_readers = {
        {ImgAtexProbe, ImgAtexRead, Written(ImgAtexWrite, GR_FORMAT_DXT5, {16, 8}, 3)},
        {ImgAtexProbe, ImgAtexRead, Written(ImgAttxWrite, GR_FORMAT_DXT3, {256, 256}, 1)},
        {ImgBmpProbe, ImgBmpRead, Written(ImgBmpWriteRle, GR_FORMAT_P8, {12, 4}, 1)},
        {ImgBmpProbe, ImgBmpRead, Written(ImgBmpWrite, GR_FORMAT_RGB565, {5, 3}, 1)},
        {ImgTgaProbe, ImgTgaRead, Written(ImgTgaWrite, GR_FORMAT_ARGB8888, {9, 4}, 1)},
        {ImgPcxProbe, ImgPcxRead, Written(ImgPcxWrite, GR_FORMAT_P8, {7, 3}, 1)},
        {ImgDcxProbe, ImgDcxRead, Written(ImgDcxWrite, GR_FORMAT_RGB888, {8, 4}, 3)},
        {ImgPsdProbe, ImgPsdRead, PsdTemplate()},
    };
    return s_readers;
}

void ReadAndDecode(const Reader &reader, const u8 *data, u32 size) {
    u32 format, levels;
    ImgDims dims;
    if (!reader.probe(data, size, &format, &dims, &levels)) return;
    if ((u64)dims.cx * dims.cy > MAX_PIXELS) return;
    u32 *palette = nullptr;
    void **image = ImgAlloc(format, dims, 0, &palette);
    reader.read(data, size, format, dims, levels, image, palette);
    // The block decoders have their own fuzz target; large images are only read.
    if ((u64)dims.cx * dims.cy > MAX_DECODED_PIXELS) {
        MemFree(image);
        return;
    }
    void **argb = ImgAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    ImgBlt(argb, nullptr, GR_FORMAT_ARGB8888, nullptr, image, palette, format, nullptr, dims, levels, 0,
           nullptr);
    MemFree(argb);
    MemFree(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size || size > 0x1000000u) return 0;
    std::vector<Reader> &readers = Readers();
    const Reader &reader = readers[data[0] % readers.size()];
    const u8 *rest = data + 1;
    size_t restSize = size - 1;

    Bytes file = reader.templ;
    for (size_t i = 0; i < restSize && i < file.size(); ++i) file[i] ^= rest[i];
    if (restSize > file.size()) file.insert(file.end(), rest + file.size(), rest + restSize);
    ReadAndDecode(reader, file.data(), (u32)file.size());
    ReadAndDecode(reader, rest, (u32)restSize);

    // The graphics core's decode by content, and the expansion of ATEX data.
    void **levels = nullptr;
    u32 format, count;
    ImgDims dims;
    if (GrImageDecode((u32)file.size(), file.data(), &levels, nullptr, &format, &dims, &count))
        GrImageFree(levels);
    if (reader.probe == ImgAtexProbe) {
        u32 atexFormat, atexLevels;
        ImgDims atexDims;
        if (ImgAtexProbe(file.data(), (u32)file.size(), &atexFormat, &atexDims, &atexLevels) &&
            (u64)atexDims.cx * atexDims.cy <= MAX_DECODED_PIXELS) {
            TArray<u8> out;
            ImgAtexExpand((u32)file.size(), file.data(), &out, nullptr);
        }
    }
    return 0;
}
