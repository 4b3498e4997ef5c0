// imgtool: looks at the image module from the command line.
//   imgtool passes    for each set of blit options, the table of conversions between every destination and
//                     source format: 1 when one blitter does it, 2 when it goes through ARGB 8888, "." when
//                     it cannot be done (paletted sides taken to share one palette)
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Narrow(const wchar *text) {
    std::string out;
    for (; *text; ++text) out += (char)*text;
    return out;
}

int Usage() {
    fprintf(stderr, "usage: imgtool passes\n");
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

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && !strcmp(argv[1], "passes")) return Passes();
    return Usage();
}
