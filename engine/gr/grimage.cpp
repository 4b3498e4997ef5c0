#include "engine/gr/grimage.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgscale.h"

namespace {

struct DecodeCodec {
    bool (*probe)(const void *data, u32 bytes, u32 *format, ImgDims *dims, u32 *levels);
    u32 (*read)(const void *data, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
                void *const *levelBits, const u32 *palette);
};

bool DdsProbePlain(const void *data, u32 bytes, u32 *format, ImgDims *dims, u32 *levels) {
    u32 kind;
    return ImgDdsProbe(data, bytes, format, dims, levels, &kind);
}

// The probe order decides files that several probes would take (TGA has no signature, so it comes last).
const DecodeCodec s_decoders[] = {
    {ImgAtexProbe, ImgAtexRead}, {DdsProbePlain, ImgDdsRead}, {ImgBmpProbe, ImgBmpRead},
    {ImgDcxProbe, ImgDcxRead},   {ImgPcxProbe, ImgPcxRead},   {ImgPsdProbe, ImgPsdRead},
    {ImgTgaProbe, ImgTgaRead},
};

using ImgWriteProc = bool (*)(const void *const *levelBits, const u32 *palette, u32 format,
                              const ImgDims &dims, u32 levels, TArray<u8> *output);
struct EncodeCodec {
    const char *extension;
    ImgWriteProc write;
};
const EncodeCodec s_encoders[] = {
    {"atex", ImgAtexWrite}, {"attx", ImgAttxWrite},  {"bmp", ImgBmpWrite}, {"dcx", ImgDcxWrite},
    {"dds", ImgDdsWrite},   {"jpg", ImgJpegWrite},   {"pcx", ImgPcxWrite}, {"psd", ImgPsdWrite},
    {"raw", ImgRawWrite},   {"rle", ImgBmpWriteRle}, {"tga", ImgTgaWrite},
};

// The extension of a file name: from its last '.' after the last separator, or the whole name when it
// has none; one leading '.' skipped.
const wchar *FindExtension(const wchar *name) {
    const wchar *start = name, *dot = nullptr;
    for (const wchar *p = name; *p; ++p) {
        if (*p == '/' || *p == '\\') {
            start = p + 1;
            dot = nullptr;
        } else if (*p == '.') {
            dot = p;
        }
    }
    const wchar *ext = dot ? dot : start;
    return *ext == '.' ? ext + 1 : ext;
}

// Compares ignoring the case of A-Z only.
bool ExtensionEquals(const wchar *ext, const char *name) {
    for (; *ext && *name; ++ext, ++name) {
        wchar c = *ext >= 'A' && *ext <= 'Z' ? (wchar)(*ext + 32) : *ext;
        if (c != (wchar)*name) return false;
    }
    return !*ext && !*name;
}

u32 ChainLevels(const ImgDims &dims, u32 levels) {
    u32 full = ImgCalcLevelCount(dims);
    return levels && levels < full ? levels : full;
}

} // namespace

void **GrImageAlloc(u32 format, const ImgDims &dims, u32 levels, u32 **palette) {
    return ImgAlloc(format, dims, levels, palette);
}

void GrImageFree(void **image) {
    if (image) MemFree(image);
}

u32 GrImageCalcLevelCount(const ImgDims &dims) {
    return ImgCalcLevelCount(dims);
}

void GrImageBlt(void *const *destLevels, const u32 *destPalette, u32 destFormat,
                const void *const *sourceLevels, const u32 *sourcePalette, u32 sourceFormat,
                const ImgDims &dims, u32 levels, u32 bltFlags) {
    ASSERTMSG(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED),
              "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
    ASSERTMSG(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED),
              "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
    ImgBlt(destLevels, destPalette, destFormat, nullptr, sourceLevels, sourcePalette, sourceFormat, nullptr,
           dims, ChainLevels(dims, levels), bltFlags, nullptr);
}

void GrImageScale(void *destBits, const u32 *destPalette, u32 destFormat, const ImgDims &destDims,
                  const void *sourceBits, const u32 *sourcePalette, u32 sourceFormat,
                  const ImgDims &sourceDims, float sharpness) {
    ASSERTMSG(destFormat < GR_FORMATS, "destFormat < GR_FORMATS");
    ASSERTMSG(destDims.cx, "destDims.x");
    ASSERTMSG(destDims.cy, "destDims.y");
    ASSERTMSG(sourceFormat < GR_FORMATS, "sourceFormat < GR_FORMATS");
    ASSERTMSG(sourceDims.cx, "sourceDims.x");
    ASSERTMSG(sourceDims.cy, "sourceDims.y");
    void **sourceTemp = nullptr, **destTemp = nullptr;
    const void *source = sourceBits;
    if (sourceFormat != GR_FORMAT_ARGB8888) {
        sourceTemp = ImgAlloc(GR_FORMAT_ARGB8888, sourceDims, 1, nullptr);
        GrImageBlt(sourceTemp, nullptr, GR_FORMAT_ARGB8888, &sourceBits, sourcePalette, sourceFormat,
                   sourceDims, 1, 0);
        source = sourceTemp[0];
    }
    void *dest = destBits;
    if (destFormat != GR_FORMAT_ARGB8888) {
        destTemp = ImgAlloc(GR_FORMAT_ARGB8888, destDims, 1, nullptr);
        dest = destTemp[0];
    }
    ImgScale(dest, destDims, source, sourceDims, sharpness);
    if (destTemp) {
        const void *scaled = dest;
        GrImageBlt(&destBits, destPalette, destFormat, &scaled, nullptr, GR_FORMAT_ARGB8888, destDims, 1, 0);
        MemFree(destTemp);
    }
    if (sourceTemp) MemFree(sourceTemp);
}

bool GrImageDecode(u32 bytes, const void *data, void ***levels, u32 **palette, u32 *format, ImgDims *dims,
                   u32 *levelCount) {
    ASSERTMSG(levels || !palette, "bits || !palette");
    if (levels) *levels = nullptr;
    if (palette) *palette = nullptr;
    if (format) *format = GR_FORMATS;
    if (dims) *dims = {0, 0};
    if (levelCount) *levelCount = 0;
    if (!bytes || !data) return false;

    const DecodeCodec *codec = nullptr;
    u32 fileFormat = GR_FORMATS, stored = 0;
    ImgDims fileDims = {0, 0};
    for (const DecodeCodec &candidate : s_decoders) {
        if (candidate.probe(data, bytes, &fileFormat, &fileDims, &stored)) {
            codec = &candidate;
            break;
        }
    }
    // Every probe checks the size; the full chain allocated here is checked again.
    if (!codec || !ImgCheckSize(fileFormat, fileDims, 0)) return false;

    bool paletted = ImgFmtClassify(fileFormat) & IMG_FMT_PALETTED;
    u32 outFormat = fileFormat;
    if (levels || (format && paletted)) {
        u32 *filePalette = nullptr;
        void **image = ImgAlloc(fileFormat, fileDims, 0, &filePalette);
        codec->read(data, bytes, fileFormat, fileDims, stored, image, filePalette);
        if (paletted && !palette) {
            // Depalettized: with the palette's alpha when it has any.
            outFormat = ImgPalHasAlpha(filePalette) ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB888;
            if (levels) {
                void **converted = ImgAlloc(outFormat, fileDims, 0, nullptr);
                ImgBlt(converted, nullptr, outFormat, nullptr, image, filePalette, fileFormat, nullptr,
                       fileDims, stored, 0, nullptr);
                MemFree(image);
                image = converted;
            }
        }
        if (levels) {
            *levels = image;
            if (palette) *palette = filePalette;
        } else {
            MemFree(image);
        }
    }
    if (format) *format = outFormat;
    if (dims) *dims = fileDims;
    if (levelCount) *levelCount = stored;
    return true;
}

u32 GrImageEncode(TArray<u8> *fileData, const wchar *fileName, const void *const *levels, const u32 *palette,
                  u32 format, const ImgDims &dims, u32 levelCount) {
    ASSERTMSG(fileData, "fileData");
    ASSERTMSG(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED),
              "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    const wchar *ext = FindExtension(fileName);
    for (const EncodeCodec &codec : s_encoders) {
        if (!ExtensionEquals(ext, codec.extension)) continue;
        fileData->Clear();
        fileData->m_chunkSize = 65536;
        return codec.write(levels, palette, format, dims, ChainLevels(dims, levelCount), fileData) ? 1 : 0;
    }
    return 0;
}
