// avdemo: the agent view over a world map of tools/mapgen on the software device, for looking at by hand.
//
//   avdemo [--map NAME|FILE.txt] [--worlds DIR] [--agents N] [--fight] [--items] [--shadows 0-4]
//          [--frames N] [--size W H] [--seed N] [--camera EX EY EZ TX TY TZ] [--out FILE.bmp]
//
// Prints a line per frame and, at the end, what the views hold; --out writes the last frame as a BMP.
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/img/imgfile.h"
#include "tools/avdemo/avdemo.h"
#include "tools/toolargs.h"
#include "tools/toolfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Returns 2 for a bad command line, so that scripts can tell it from a run or a write that failed,
// which returns 1.
int Usage() {
    fprintf(stderr, "usage: avdemo [--map NAME|FILE.txt] [--worlds DIR] [--agents N] [--fight] [--items]\n"
                    "              [--shadows 0-4] [--frames N] [--size W H] [--seed N]\n"
                    "              [--camera EX EY EZ TX TY TZ] [--out FILE.bmp]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    AvDemoOptions options;
#ifdef TN_AVDEMO_WORLDS_DIR
    // Set before the arguments are read, so --worlds overrides the built-in folder.
    options.worldsDir = TN_AVDEMO_WORLDS_DIR;
#endif
    const char *out = nullptr;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // An option that needs a value but stands last fails this test, matches no branch and ends
        // in Usage.
        const bool more = i + 1 < argc;
        if (!strcmp(a, "--map") && more) {
            options.world = argv[++i];
        } else if (!strcmp(a, "--worlds") && more) {
            options.worldsDir = argv[++i];
        } else if (!strcmp(a, "--agents") && more) {
            // The bounds are checked while parsing, so a number out of range ends in Usage before
            // anything is set up.
            if (!ToolParseNumber(argv[++i], 0, 5000, &options.agents)) return Usage();
        } else if (!strcmp(a, "--fight")) {
            options.fight = true;
        } else if (!strcmp(a, "--items")) {
            options.items = true;
        } else if (!strcmp(a, "--shadows") && more) {
            if (!ToolParseNumber(argv[++i], 0, 4, &options.shadowLevel)) return Usage();
        } else if (!strcmp(a, "--frames") && more) {
            if (!ToolParseNumber(argv[++i], 1, 100000, &options.frames)) return Usage();
        } else if (!strcmp(a, "--seed") && more) {
            if (!ToolParseNumber(argv[++i], 0, 0xFFFFFFFF, &options.seed)) return Usage();
        } else if (!strcmp(a, "--size") && i + 2 < argc) {
            // Reads both values ahead of the index and then steps over them; the i + 2 < argc test
            // above keeps both reads inside argv.
            if (!ToolParseNumber(argv[i + 1], 16, 4096, &options.width) ||
                !ToolParseNumber(argv[i + 2], 16, 4096, &options.height))
                return Usage();
            i += 2;
        } else if (!strcmp(a, "--camera") && i + 6 < argc) {
            f32 v[6];
            for (int k = 0; k < 6; ++k)
                if (!ToolParseFloat(argv[i + 1 + k], &v[k])) return Usage();
            options.eye = {v[0], v[1], v[2]};
            options.target = {v[3], v[4], v[5]};
            // Set only after all six numbers have parsed. Without it the demo works out its own
            // view from the map and ignores eye and target.
            options.fixedCamera = true;
            i += 6;
        } else if (!strcmp(a, "--verbose")) {
            verbose = true;
        } else if (!strcmp(a, "--out") && more) {
            out = argv[++i];
        } else {
            return Usage();
        }
    }
    // The sink is added around the run alone, so log lines go to stderr and stay out of the frame
    // lines on stdout.
    if (verbose) LogSinkAdd(ToolLogToStderr);
    const AvDemoResult result = AvDemoRun(options, stdout);
    if (verbose) LogSinkRemove(ToolLogToStderr);
    // On failure the counts are not printed and no image is written, even if --out was given.
    if (!result.ok) {
        fprintf(stderr, "avdemo: %s\n", result.error.c_str());
        return 1;
    }
    printf("characters %u (dead %u), gadgets %u, items %u (shown %u), records drawn %u, models %u\n",
           result.characters, result.dead, result.gadgets, result.items, result.visibleItems, result.drawn,
           result.models);
    printf("target at %.1f %.1f %.1f\n", result.targetPosition.x, result.targetPosition.y,
           result.targetPosition.z);
    if (out) {
        // The pixels are rows of the asked width and height, so the options' size describes them.
        // The XRGB format leaves the alpha byte out of account.
        const void *levels[1] = {result.pixels.data()};
        TArray<u8> bytes;
        // The empty test comes first, so the image writer is not handed a picture without pixels.
        // Any failing step gives the same message and exit code 1.
        if (result.pixels.empty() ||
            !ImgBmpWrite(levels, nullptr, GR_FORMAT_XRGB8888, ImgDims{options.width, options.height}, 1,
                         &bytes) ||
            !ToolWriteFile(out, bytes.Ptr(), bytes.Count())) {
            fprintf(stderr, "avdemo: cannot write %s\n", out);
            return 1;
        }
    }
    return 0;
}
