// imgtool: looks at the image module from the command line.
//   imgtool passes    for each set of blit options, the table of conversions between every destination and
//                     source format: 1 when one blitter does it, 2 when it goes through ARGB 8888, "." when
//                     it cannot be done (paletted sides taken to share one palette)
//   imgtool info FILE.dds
//                     the format, dims, kind and level chain of a DDS file
//   imgtool convert IN.dds OUT.dds [--format NAME]
//                     reads every stored level, converts them to the format named as imgtool passes
//                     prints it (for example DXT5; the file's own format when not given) and writes them
#include "base/core/heap.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Narrow(const wchar *text) {
    std::string out;
    for (; *text; ++text) out += (char)*text;
    return out;
}

int Usage() {
    fprintf(stderr, "usage: imgtool passes\n"
                    "       imgtool info FILE.dds\n"
                    "       imgtool convert IN.dds OUT.dds [--format NAME]\n");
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

// A probed and read DDS file.
struct DdsImage {
    u32 format = GR_FORMATS, levels = 0, kind = 0;
    ImgDims dims = {0, 0};
    void **bits = nullptr;
    ~DdsImage() {
        if (bits) MemFree(bits);
    }
};

bool Load(const char *path, DdsImage *image) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "imgtool: cannot read %s\n", path);
        return false;
    }
    std::vector<u8> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() > 0xFFFFFFFFu || !ImgDdsProbe(data.data(), (u32)data.size(), &image->format, &image->dims,
                                                  &image->levels, &image->kind)) {
        fprintf(stderr, "imgtool: %s is not a DDS file the engine can hold\n", path);
        return false;
    }
    // A cube map reads as its first face's chain.
    image->bits = ImgAlloc(image->format, image->dims, image->levels, nullptr);
    ImgDdsRead(data.data(), (u32)data.size(), image->format, image->dims, image->levels, image->bits,
               nullptr);
    return true;
}

int Info(const char *path) {
    DdsImage image;
    if (!Load(path, &image)) return 1;
    static const char *const kinds[] = {"plain", "volume", "cube"};
    printf("%s: %s, %u x %u, %s, %u levels\n", path, Narrow(ImgFmtGetName(image.format)).c_str(),
           image.dims.cx, image.dims.cy, kinds[image.kind], image.levels);
    for (u32 level = 0; level < image.levels; ++level) {
        u32 cx = image.dims.cx >> level, cy = image.dims.cy >> level;
        printf("  level %u: %u x %u, %llu bytes\n", level, cx ? cx : 1, cy ? cy : 1,
               (unsigned long long)ImgFmtCalcLevelSize(image.format, image.dims, level));
    }
    return 0;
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
    DdsImage image;
    if (!Load(in, &image)) return 1;
    if (format == GR_FORMATS) format = image.format;
    if ((ImgFmtClassify(format) & IMG_FMT_PALETTED) || !ImgBltCountPasses(format, image.format, 0, true)) {
        fprintf(stderr, "imgtool: %s cannot be converted to %s\n",
                Narrow(ImgFmtGetName(image.format)).c_str(), Narrow(ImgFmtGetName(format)).c_str());
        return 1;
    }
    void **converted = ImgAlloc(format, image.dims, image.levels, nullptr);
    ImgBlt(converted, nullptr, format, nullptr, image.bits, nullptr, image.format, nullptr, image.dims,
           image.levels, 0, nullptr);
    TArray<u8> file;
    ImgDdsWrite(converted, nullptr, format, image.dims, image.levels, &file);
    MemFree(converted);
    std::ofstream output(out, std::ios::binary);
    output.write((const char *)file.Ptr(), file.Count());
    if (!output.good()) {
        fprintf(stderr, "imgtool: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && !strcmp(argv[1], "passes")) return Passes();
    if (argc == 3 && !strcmp(argv[1], "info")) return Info(argv[2]);
    if (argc >= 4 && !strcmp(argv[1], "convert")) return Convert(argc, argv);
    return Usage();
}
