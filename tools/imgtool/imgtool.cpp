// imgtool: looks at the image module from the command line.
//   imgtool passes    for each set of blit options, the table of conversions between every destination and
//                     source format: 1 when one blitter does it, 2 when it goes through ARGB 8888, "." when
//                     it cannot be done (paletted sides taken to share one palette)
//   imgtool info FILE
//                     the format, dims (with the kind of a DDS file) and level chain of an image file of
//                     any kind the engine reads (ATEX, ATTX, DDS, BMP, DCX, PCX, PSD, TGA)
//   imgtool convert IN OUT [--format NAME]
//                     reads every stored level, converts them to the format named as imgtool passes
//                     prints it (for example DXT5; the file's own format when not given, XRGB 8888 for
//                     JPEG) and writes them in the file type OUT's extension names (level 0 alone when
//                     that type holds one level)
//   imgtool expand IN OUT
//                     expands a texture file (usually level 0 alone) into an ATEX file with the whole
//                     chain, one step at a time
//   imgtool texture FILE [--profile NAME]
//                     the file as a texture: its level count, and the format, dims and size the device
//                     of the adapter profile (a built-in name or a profile file; "soft" when not given)
//                     takes after walking the texture's fallback formats
//   imgtool pack SIZE N
//                     allocates N glyph-like cells (4 to 24 texels wide, 12 to 24 high, a fixed
//                     sequence) in a SIZE x SIZE texture sheet and prints how many fitted and the fill
#include "base/core/heap.h"
#include "engine/gr/dx9/dxtexture.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "platform/d3d9/pd3dprofile.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

namespace {

std::string Narrow(const wchar *text) {
    std::string out;
    for (; *text; ++text) out += (char)*text;
    return out;
}

int Usage() {
    fprintf(stderr, "usage: imgtool passes\n"
                    "       imgtool info FILE\n"
                    "       imgtool convert IN OUT [--format NAME]\n"
                    "       imgtool expand IN OUT\n"
                    "       imgtool texture FILE [--profile NAME]\n"
                    "       imgtool pack SIZE N\n");
    return 2;
}

int Passes() {
    struct Options {
        u32 flags;
        const char *name;
    } const options[] = {
        {0, "none"},
        {GR_BLT_BLEND, "GR_BLT_BLEND"},
        {GR_BLT_PRESERVE_DEST_ALPHA, "GR_BLT_PRESERVE_DEST_ALPHA"},
        {GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, "GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA"},
        {GR_BLT_PRESERVE_DEST_RGB, "GR_BLT_PRESERVE_DEST_RGB"},
        {GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB, "GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB"},
    };
    printf("Formats:");
    for (u32 format = 0; format < GR_FORMATS; ++format)
        printf("%s %u %s", format ? "," : "", format, Narrow(ImgFmtGetName(format)).c_str());
    printf("\n");
    for (const Options &option : options) {
        printf("\nOptions %u (%s): rows destination, columns source\n", option.flags, option.name);
        printf("%-10s", "");
        for (u32 source = 0; source < GR_FORMATS; ++source) printf("%3u", source);
        printf("\n");
        for (u32 dest = 0; dest < GR_FORMATS; ++dest) {
            printf("%-10s", Narrow(ImgFmtGetName(dest)).c_str());
            for (u32 source = 0; source < GR_FORMATS; ++source) {
                u32 passes = ImgBltCountPasses(dest, source, option.flags, true);
                printf("  %c", passes ? (char)('0' + passes) : '.');
            }
            printf("\n");
        }
    }
    return 0;
}

u32 FormatByName(const std::string &name) {
    for (u32 format = 0; format < GR_FORMATS; ++format)
        if (Narrow(ImgFmtGetName(format)) == name) return format;
    return GR_FORMATS;
}

std::vector<u8> ReadBytes(const char *path, bool *ok) {
    std::ifstream in(path, std::ios::binary);
    *ok = (bool)in;
    if (!in) fprintf(stderr, "imgtool: cannot read %s\n", path);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteBytes(const char *path, const TArray<u8> &file) {
    std::ofstream output(path, std::ios::binary);
    output.write((const char *)file.Ptr(), file.Count());
    if (output.good()) return true;
    fprintf(stderr, "imgtool: cannot write %s\n", path);
    return false;
}

std::u16string Wide(const char *text) {
    std::u16string out;
    for (; *text; ++text) out += (char16_t)(u8)*text;
    return out;
}

// An image file decoded by its content, with its palette when it has one; DDS files say their kind.
struct Image {
    u32 format = GR_FORMATS, levels = 0;
    const char *kind = nullptr;
    ImgDims dims = {0, 0};
    void **bits = nullptr;
    u32 *palette = nullptr;
    ~Image() { GrImageFree(bits); }
};

bool Load(const char *path, Image *image) {
    bool ok;
    std::vector<u8> data = ReadBytes(path, &ok);
    if (!ok) return false;
    if (data.size() > 0xFFFFFFFFu ||
        !GrImageDecode((u32)data.size(), data.data(), &image->bits, &image->palette, &image->format,
                       &image->dims, &image->levels)) {
        fprintf(stderr, "imgtool: %s is not an image file the engine can hold\n", path);
        return false;
    }
    u32 format, levels, kind;
    ImgDims dims;
    static const char *const kinds[] = {"plain", "volume", "cube"};
    if (ImgDdsProbe(data.data(), (u32)data.size(), &format, &dims, &levels, &kind)) image->kind = kinds[kind];
    return true;
}

int Info(const char *path) {
    Image image;
    if (!Load(path, &image)) return 1;
    printf("%s: %s, %u x %u%s%s, %u levels\n", path, Narrow(ImgFmtGetName(image.format)).c_str(),
           image.dims.cx, image.dims.cy, image.kind ? ", " : "", image.kind ? image.kind : "", image.levels);
    for (u32 level = 0; level < image.levels; ++level) {
        u32 cx = image.dims.cx >> level, cy = image.dims.cy >> level;
        printf("  level %u: %u x %u, %llu bytes\n", level, cx ? cx : 1, cy ? cy : 1,
               (unsigned long long)ImgFmtCalcLevelSize(image.format, image.dims, level));
    }
    return 0;
}

// The format a file type is written in when none is named: JPEG takes XRGB 8888 only.
bool IsJpeg(const char *path) {
    size_t n = strlen(path);
    return n >= 4 && !strcasecmp(path + n - 4, ".jpg");
}

int Convert(int argc, char **argv) {
    const char *in = argv[2], *out = argv[3];
    u32 format = GR_FORMATS;
    if (argc == 6 && !strcmp(argv[4], "--format")) {
        format = FormatByName(argv[5]);
        if (format == GR_FORMATS) {
            fprintf(stderr, "imgtool: unknown format %s\n", argv[5]);
            return 2;
        }
    } else if (argc != 4) {
        return Usage();
    }
    Image image;
    if (!Load(in, &image)) return 1;
    if (format == GR_FORMATS) format = IsJpeg(out) ? GR_FORMAT_XRGB8888 : image.format;
    bool keepPalette = format == image.format;
    if ((!keepPalette && (ImgFmtClassify(format) & IMG_FMT_PALETTED)) ||
        !ImgBltCountPasses(format, image.format, 0, keepPalette)) {
        fprintf(stderr, "imgtool: %s cannot be converted to %s\n",
                Narrow(ImgFmtGetName(image.format)).c_str(), Narrow(ImgFmtGetName(format)).c_str());
        return 1;
    }
    u32 *palette = nullptr;
    void **converted = GrImageAlloc(format, image.dims, image.levels, &palette);
    if (palette) memcpy(palette, image.palette, IMG_PALETTE_BYTES);
    GrImageBlt(converted, palette, format, image.bits, image.palette, image.format, image.dims, image.levels,
               0);
    TArray<u8> file;
    u32 written =
        GrImageEncode(&file, Wide(out).c_str(), converted, palette, format, image.dims, image.levels);
    if (!written && image.levels > 1) {
        // File types of one level take level 0 alone.
        written = GrImageEncode(&file, Wide(out).c_str(), converted, palette, format, image.dims, 1);
        if (written) printf("%s: level 0 alone\n", out);
    }
    GrImageFree(converted);
    if (!written) {
        fprintf(stderr, "imgtool: %s cannot be written as %s\n", Narrow(ImgFmtGetName(format)).c_str(), out);
        return 1;
    }
    return WriteBytes(out, file) ? 0 : 1;
}

// Expands a texture file one step at a time, as the content download does.
int Expand(const char *in, const char *out) {
    bool ok;
    std::vector<u8> data = ReadBytes(in, &ok);
    if (!ok) return 1;
    TArray<u8> file;
    ImgAtexExpandState *state = nullptr;
    u32 steps = 0, result;
    do {
        result = ImgAtexExpand((u32)data.size(), data.data(), &file, &state);
        ++steps;
    } while (state);
    if (!result) {
        fprintf(stderr, "imgtool: %s cannot be expanded\n", in);
        return 1;
    }
    printf("%s: expanded in %u steps, %u bytes\n", out, steps, file.Count());
    return WriteBytes(out, file) ? 0 : 1;
}

// The file as the texture module makes it, and the device format the profile's adapter takes for it.
int Texture(int argc, char **argv) {
    std::string profileName = "soft";
    if (argc == 5 && !strcmp(argv[3], "--profile"))
        profileName = argv[4];
    else if (argc != 3)
        return Usage();
    Pd3dProfile profile;
    std::string error;
    if (!Pd3dProfileLoad(profileName, &profile, &error) || profile.adapters.empty()) {
        fprintf(stderr, "imgtool: %s\n", error.empty() ? "the profile has no adapter" : error.c_str());
        return 1;
    }
    Image image;
    if (!Load(argv[2], &image)) return 1;
    if (ImgFmtClassify(image.format) & IMG_FMT_PALETTED) {
        fprintf(stderr, "imgtool: %s is paletted, which no texture is\n", argv[2]);
        return 1;
    }
    if (image.dims.cx < 4 || image.dims.cy < 4 || (image.dims.cx & (image.dims.cx - 1)) ||
        (image.dims.cy & (image.dims.cy - 1))) {
        fprintf(stderr, "imgtool: %s is %u x %u; a texture's sides are powers of two of at least 4\n",
                argv[2], image.dims.cx, image.dims.cy);
        return 1;
    }
    CIGrTexture *texture = IGrTextureCreate(image.bits, image.format, image.dims, image.levels, 0);
    const u32 id = IGrTextureGetId(texture);
    u32 width, height, levels, flags;
    IGrTextureGetDesc(id, &width, &height, &levels, &flags);
    printf("%s: %s, %u x %u, %u levels stored, %u levels as a texture\n", argv[2],
           Narrow(ImgFmtGetName(image.format)).c_str(), width, height, image.levels, levels);
    const std::vector<D3DFORMAT> &offered = profile.adapters[0].textureFormats;
    u32 candidate, bits;
    int result = 1;
    for (u32 step = 0; IGrTextureGetFormatOption(id, step, &candidate, &bits); ++step) {
        D3DFORMAT d3dFormat = DxTextureGetD3dFormat(candidate);
        bool taken = false;
        for (D3DFORMAT format : offered) taken |= d3dFormat != D3DFMT_UNKNOWN && format == d3dFormat;
        printf("  step %u: %s%s\n", step, Narrow(ImgFmtGetName(candidate)).c_str(),
               taken                         ? ""
               : d3dFormat == D3DFMT_UNKNOWN ? " (no device format)"
                                             : " (not offered)");
        if (!taken) continue;
        u64 size = (u64)DxTextureGetD3dBits(d3dFormat) * width * height / 8;
        if (levels > 1) size = size * 4 / 3;
        printf("%s on %s: %s, %u x %u, %u levels, %llu bytes\n", argv[2], profile.name.c_str(),
               Pd3dFormatName(d3dFormat) ? Pd3dFormatName(d3dFormat) : "?", width, height, levels,
               (unsigned long long)size);
        result = 0;
        break;
    }
    if (result) printf("%s on %s: no format; a 4 x 4 A4R4G4B4 stand-in\n", argv[2], profile.name.c_str());
    texture->Release();
    return 0;
}

// Glyph-like cells in a texture sheet, as fonts fill their pages.
int Pack(const char *sizeText, const char *countText) {
    u32 size = (u32)strtoul(sizeText, nullptr, 10), count = (u32)strtoul(countText, nullptr, 10);
    if (size < 4 || size > 4096 || (size & (size - 1))) {
        fprintf(stderr, "imgtool: a sheet's side is a power of two from 4 to 4096\n");
        return 2;
    }
    CIGrTextureSheet *sheet = IGrTextureSheetCreate({size, size}, GR_FORMAT_A8, GR_TEXTURE_NO_MIP_LEVELS);
    std::vector<CIGrTexture *> cells;
    static const u32 heights[] = {12, 16, 20, 24};
    u32 seed = 12345, fitted = 0;
    for (u32 i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        ImgDims cell = {4 + (seed >> 16) % 21, heights[(seed >> 8) & 3]};
        ImgRect rect;
        if (CIGrTexture *texture =
                IGrTextureSheetAllocate(sheet, cell, nullptr, GR_FORMAT_A8, cell, 1, &rect)) {
            cells.push_back(texture);
            ++fitted;
        }
    }
    u64 area = (u64)size * size, used = area - GrTextureSheetFreeTexels(sheet);
    printf("sheet %u x %u: %u of %u cells, %llu of %llu texels (%.1f%%)\n", size, size, fitted, count,
           (unsigned long long)used, (unsigned long long)area, 100.0 * (double)used / (double)area);
    for (CIGrTexture *texture : cells) texture->Release();
    IGrTextureSheetDestroy(sheet);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && !strcmp(argv[1], "passes")) return Passes();
    if (argc == 3 && !strcmp(argv[1], "info")) return Info(argv[2]);
    if (argc >= 4 && !strcmp(argv[1], "convert")) return Convert(argc, argv);
    if (argc == 4 && !strcmp(argv[1], "expand")) return Expand(argv[2], argv[3]);
    if (argc >= 3 && !strcmp(argv[1], "texture")) return Texture(argc, argv);
    if (argc == 4 && !strcmp(argv[1], "pack")) return Pack(argv[2], argv[3]);
    return Usage();
}
