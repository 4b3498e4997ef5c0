/*
 * Checks the arguments of image operations and passes the work on to the image module, keeping no
 * state between calls. Decoding asks the probes in table order, allocates a full level chain,
 * fills the stored levels and, if the caller takes no palette, converts paletted pixels to direct
 * color. Encoding picks its writer by file extension. Mip building and scaling resample in ARGB
 * 8888 and use GrImageBlt to convert other formats on the way in and out. Blocks returned to the
 * caller are the caller's to free with GrImageFree.
 */
#include "engine/gr/grimage.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgscale.h"

#include <cstring>

namespace {

// One file type: read is called with the format, dims and level count that the probe of the same
// entry reported.
struct DecodeCodec {
    bool (*probe)(const void *data, u32 bytes, u32 *format, ImgDims *dims, u32 *levels);
    u32 (*read)(const void *data, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
                void *const *levelBits, const u32 *palette);
};

// Fits the DDS probe to the table by dropping the kind; GrImageDecodeCube asks ImgDdsProbe itself
// because it needs that value.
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
// The extension has to be lower case, since ExtensionEquals folds the case of the file name's side
// alone.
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
            // A dot in a directory name does not count: "pack.v2/dds" gives "dds", not "v2/dds".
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
    // Both must end together, so neither "dd" nor "ddsx" matches "dds".
    return !*ext && !*name;
}

// Turns a requested level count into a usable one. With a full chain of 9 levels, 0 gives 9, 4
// gives 4 and 20 gives 9.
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
    // ImgBlt reports its number of passes here; more than one is passed on as a slow conversion.
    u32 passes = 1;
    ImgBlt(destLevels, destPalette, destFormat, nullptr, sourceLevels, sourcePalette, sourceFormat, nullptr,
           dims, ChainLevels(dims, levels), bltFlags, &passes);
    if (passes > 1) GrPerfReportSlowConversion("GrImageBlt()", destFormat, sourceFormat, bltFlags);
}

void GrImageBltRect(void *const *destLevels, const u32 *destPalette, u32 destFormat, const ImgPoint &destPos,
                    const ImgDims &destDims, const void *const *sourceLevels, const u32 *sourcePalette,
                    u32 sourceFormat, const ImgRect &sourceRect, const ImgDims &sourceDims, u32 levels,
                    u32 bltFlags) {
    ASSERTMSG(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED),
              "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
    ASSERTMSG(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED),
              "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
    ImgDims block;
    ImgFmtGetBlockDims(&block, destFormat);
    // OR-ing position and size tests both at once, given block sides that are powers of two. With
    // a block side of 4, position 8 and width 16 give 24 & 3 = 0 and pass; position 6 gives 22 & 3
    // = 2 and fails.
    ASSERTMSG(!((destPos.x | destDims.cx) & (block.cx - 1)),
              "!((destPos.x | destDims.x) & (destBlock.x - 1))");
    ASSERTMSG(!((destPos.y | destDims.cy) & (block.cy - 1)),
              "!((destPos.y | destDims.y) & (destBlock.y - 1))");
    ASSERTMSG(!((sourceRect.x0 | sourceRect.x1 | sourceDims.cx) & (block.cx - 1)),
              "!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1))");
    ASSERTMSG(!((sourceRect.y0 | sourceRect.y1 | sourceDims.cy) & (block.cy - 1)),
              "!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1))");
    ASSERTMSG(MathIsPow2(destDims.cx), "MathIsPow2(destDims.x)");
    ASSERTMSG(MathIsPow2(destDims.cy), "MathIsPow2(destDims.y)");
    ASSERTMSG(MathIsPow2(sourceDims.cx), "MathIsPow2(sourceDims.x)");
    ASSERTMSG(MathIsPow2(sourceDims.cy), "MathIsPow2(sourceDims.y)");
    u32 count = ImgCalcLevelCount(destDims);
    u32 sourceCount = ImgCalcLevelCount(sourceDims);
    // A level must exist on both sides to be copied: chains of 9 and 7 levels give 7, and a levels
    // argument of 3 then cuts that to 3.
    if (sourceCount < count) count = sourceCount;
    if (levels && levels < count) count = levels;
    u32 passes = 1;
    ImgBltRect(destLevels, destPalette, destFormat, destPos, destDims, nullptr, sourceLevels, sourcePalette,
               sourceFormat, sourceRect, sourceDims, nullptr, count, bltFlags, &passes);
    if (passes > 1) GrPerfReportSlowConversion("GrImageBlt()", destFormat, sourceFormat, bltFlags);
}

void GrImageBuildMips(void *const *levels, const u32 *palette, u32 format, const ImgDims &dims,
                      u32 levelsProvided, u32 levelsRequested, float sharpness) {
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERTMSG(levelsProvided, "levelsProvided");
    // Repeats the asserted conditions as a plain return. With no provided level the loop below
    // would start at n = 0 and index level n - 1, which wraps.
    if (format >= GR_FORMATS || !levelsProvided) return;
    u32 full = ImgCalcLevelCount(dims);
    u32 requested = !levelsRequested || levelsRequested > full ? full : levelsRequested;
    // Nothing is missing, so the levels present are left untouched and no temporary is allocated.
    if (levelsProvided >= requested) return;
    // For ARGB 8888 the caller's own levels are the work table, and ImgScale writes straight into
    // them.
    void **work = (void **)levels;
    void **temp = nullptr;
    if (format != GR_FORMAT_ARGB8888) {
        // The temporary has room for all requested levels, but the conversion fills just the
        // provided ones; the loop below makes the rest.
        temp = ImgAlloc(GR_FORMAT_ARGB8888, dims, requested, nullptr);
        GrImageBlt(temp, nullptr, GR_FORMAT_ARGB8888, levels, palette, format, dims, levelsProvided, 0);
        work = temp;
    }
    // The order must ascend, because each pass reads the level made by the pass before. For 16 x 4
    // with two levels provided, n = 2 scales 8 x 2 to 4 x 1, and n = 3 scales 4 x 1 to 2 x 1,
    // where the height 4 >> 3 = 0 is raised to 1.
    for (u32 n = levelsProvided; n < requested; ++n) {
        ImgDims above = {dims.cx >> (n - 1) ? dims.cx >> (n - 1) : 1,
                         dims.cy >> (n - 1) ? dims.cy >> (n - 1) : 1};
        ImgDims here = {dims.cx >> n ? dims.cx >> n : 1, dims.cy >> n ? dims.cy >> n : 1};
        ImgScale(work[n], here, work[n - 1], above, sharpness);
    }
    if (temp) {
        // Copies back the new levels alone, so the provided ones keep their original bits instead
        // of going through a conversion and back.
        for (u32 n = levelsProvided; n < requested; ++n) {
            ImgDims here = {dims.cx >> n ? dims.cx >> n : 1, dims.cy >> n ? dims.cy >> n : 1};
            const void *source = temp[n];
            void *dest = levels[n];
            // Level n is passed as level 0 of an image of its own size. The level count is 1
            // because 0 would ask for the full chain, and the tables here have a single entry.
            GrImageBlt(&dest, palette, format, &source, nullptr, GR_FORMAT_ARGB8888, here, 1, 0);
        }
        MemFree(temp);
    }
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
    // Each stays null when its side is already ARGB 8888; ImgScale then uses the caller's bits
    // directly and there is nothing to free.
    void **sourceTemp = nullptr, **destTemp = nullptr;
    const void *source = sourceBits;
    if (sourceFormat != GR_FORMAT_ARGB8888) {
        sourceTemp = ImgAlloc(GR_FORMAT_ARGB8888, sourceDims, 1, nullptr);
        // The address of the single bits pointer serves as a level table with one entry, matching
        // the level count of 1.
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
    // The conversion to the destination format has to wait until ImgScale has filled the
    // temporary.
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
    // The outputs are reset before anything can fail, so every return of false leaves them empty.
    if (levels) *levels = nullptr;
    if (palette) *palette = nullptr;
    if (format) *format = GR_FORMATS;
    if (dims) *dims = {0, 0};
    if (levelCount) *levelCount = 0;
    if (!bytes || !data) return false;

    const DecodeCodec *codec = nullptr;
    u32 fileFormat = GR_FORMATS, stored = 0;
    ImgDims fileDims = {0, 0};
    // The first probe that accepts ends the search, and its results are what the code below uses.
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
    // A caller that asks for the format alone still causes a paletted file to be read, because the
    // reported format depends on the alpha in its palette. Without levels, an unpaletted file
    // needs no image at all.
    if (levels || (format && paletted)) {
        u32 *filePalette = nullptr;
        // The count 0 allocates the full chain, while the read below fills just the stored levels.
        void **image = ImgAlloc(fileFormat, fileDims, 0, &filePalette);
        codec->read(data, bytes, fileFormat, fileDims, stored, image, filePalette);
        if (paletted && !palette) {
            // Depalettized: with the palette's alpha when it has any.
            outFormat = ImgPalHasAlpha(filePalette) ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB888;
            if (levels) {
                void **converted = ImgAlloc(outFormat, fileDims, 0, nullptr);
                u32 passes = 1;
                // Converts the stored levels only; the lower ones hold nothing to convert.
                ImgBlt(converted, nullptr, outFormat, nullptr, image, filePalette, fileFormat, nullptr,
                       fileDims, stored, 0, &passes);
                if (passes > 1) GrPerfReportSlowConversion("Depalettize()", outFormat, fileFormat, 0);
                // The blit was the last use of the file's image and palette. This branch runs
                // without a palette output, so the palette is not handed out either.
                MemFree(image);
                image = converted;
            }
        }
        if (levels) {
            *levels = image;
            // filePalette starts as null, so an unpaletted file reports no palette.
            if (palette) *palette = filePalette;
        } else {
            // The image was read just to look at the palette's alpha.
            MemFree(image);
        }
    }
    if (format) *format = outFormat;
    if (dims) *dims = fileDims;
    // This is the number of filled levels, not of allocated ones. GrImageBuildMips can make the
    // rest when given it as levelsProvided.
    if (levelCount) *levelCount = stored;
    return true;
}

bool GrImageDecodeCube(u32 bytes, const void *data, void ****faceLevels, u32 *format, ImgDims *dims,
                       u32 *levelCount) {
    if (faceLevels) *faceLevels = nullptr;
    if (format) *format = GR_FORMATS;
    if (dims) *dims = {0, 0};
    if (levelCount) *levelCount = 0;
    if (!bytes || !data) return false;
    u32 fileFormat, stored, kind;
    ImgDims fileDims;
    // The kind is looked at only after the probe has accepted, since it is not initialized before
    // that.
    if (!ImgDdsProbe(data, bytes, &fileFormat, &fileDims, &stored, &kind) || kind != IMG_DDS_KIND_CUBE)
        return false;
    if (!ImgCheckSizeCube(fileFormat, fileDims, 0)) return false;
    // The faces are read even when the caller does not want them, and the block is then freed
    // again below.
    void ***faces = ImgAllocCube(fileFormat, fileDims, 0);
    ImgDdsReadCube(data, bytes, fileFormat, fileDims, stored, faces);
    if (faceLevels)
        *faceLevels = faces;
    else
        MemFree(faces);
    if (format) *format = fileFormat;
    if (dims) *dims = fileDims;
    if (levelCount) *levelCount = stored;
    return true;
}

u32 GrImageExpandAtex(u32 bytes, const void *data, TArray<u8> *output) {
    // The size is tested first, so that memcmp does not read past the end of a shorter buffer.
    if (bytes <= 3 || memcmp(data, "ATEX", 4)) return 0;
    return ImgAtexExpand(bytes, data, output, nullptr);
}

u32 GrImageEncode(TArray<u8> *fileData, const wchar *fileName, const void *const *levels, const u32 *palette,
                  u32 format, const ImgDims &dims, u32 levelCount) {
    ASSERTMSG(fileData, "fileData");
    ASSERTMSG(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED),
              "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    const wchar *ext = FindExtension(fileName);
    for (const EncodeCodec &codec : s_encoders) {
        if (!ExtensionEquals(ext, codec.extension)) continue;
        // Reached only for a known extension: an unknown one leaves the previous contents of
        // fileData alone, while a writer that fails has already lost them.
        fileData->Clear();
        fileData->m_chunkSize = 65536;
        return codec.write(levels, palette, format, dims, ChainLevels(dims, levelCount), fileData) ? 1 : 0;
    }
    return 0;
}
