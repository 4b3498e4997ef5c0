// maprun: flies or orbits a camera over a map for N frames through the map API on the software device (or
// none) and prints the chunks, triangles and CPU time of each frame; --out writes the last frame as a BMP.
//
//   maprun --map FILE [--archive ARCHIVE] [--frames N] [--size W H] [--fly] [--null] [--path-debug]
//   [--vis-debug] [--fireworks] [--overlay RADIUS] [--path-texture] [--preview] [--prop-view STEPS]
//          [--camera EX EY EZ TX TY TZ] [--budget 0|1|2] [--out FILE.bmp]
//   maprun --map FILE --camera follow ...: the game camera's rig follows a scripted walker around the map's
//   centre; each frame also prints the walker, the eye and the eye's height over the terrain.
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/img/imgfile.h"
#include "tools/maprun/maprun.h"
#include "tools/maprun/maprunfollow.h"
#include "tools/toolargs.h"
#include "tools/toolfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

int Usage() {
    fprintf(stderr,
            "usage: maprun --map FILE|ID [--archive ARCHIVE] [--frames N] [--size W H] [--fly] [--null]\n"
            "              [--camera EX EY EZ TX TY TZ | --camera follow] [--budget 0|1|2] [--borders] [--path-debug] "
            "[--vis-debug] [--fireworks] [--plain] [--quality 0-4] [--no-shaders]\n"
            "              [--overlay RADIUS] [--path-texture] [--preview] [--prop-view 0-6]\n"
            "              [--out FILE.bmp]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    MapRunOptions options;
    const char *out = nullptr;
    bool follow = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        const bool more = i + 1 < argc;
        if (!strcmp(a, "--map") && more) {
            options.map = argv[++i];
        } else if (!strcmp(a, "--archive") && more) {
            options.archive = argv[++i];
        } else if (!strcmp(a, "--frames") && more) {
            if (!ToolParseNumber(argv[++i], 1, 1000000, &options.frames)) return Usage();
        } else if (!strcmp(a, "--size") && i + 2 < argc) {
            if (!ToolParseNumber(argv[i + 1], 16, 4096, &options.width) ||
                !ToolParseNumber(argv[i + 2], 16, 4096, &options.height))
                return Usage();
            i += 2;
        } else if (!strcmp(a, "--budget") && more) {
            if (!ToolParseNumber(argv[++i], 0, 2, &options.budget)) return Usage();
        } else if (!strcmp(a, "--camera") && more && !strcmp(argv[i + 1], "follow")) {
            follow = true;
            ++i;
        } else if (!strcmp(a, "--camera") && i + 6 < argc) {
            f32 v[6];
            for (int k = 0; k < 6; ++k)
                if (!ToolParseFloat(argv[i + 1 + k], &v[k])) return Usage();
            options.eye = {v[0], v[1], v[2]};
            options.target = {v[3], v[4], v[5]};
            options.fixed = true;
            i += 6;
        } else if (!strcmp(a, "--fly")) {
            options.orbit = false;
        } else if (!strcmp(a, "--borders")) {
            options.chunkBorders = true;
        } else if (!strcmp(a, "--fireworks")) {
            options.fireworks = true;
        } else if (!strcmp(a, "--no-shaders")) {
            options.shaders = false;
        } else if (!strcmp(a, "--plain")) {
            options.plainTerrain = true;
        } else if (!strcmp(a, "--quality") && more) {
            options.quality = atoi(argv[++i]);
        } else if (!strcmp(a, "--overlay") && more) {
            if (!ToolParseFloat(argv[++i], &options.overlayRadius) || !(options.overlayRadius > 0))
                return Usage();
        } else if (!strcmp(a, "--path-texture")) {
            options.pathTexture = true;
        } else if (!strcmp(a, "--prop-view") && more) {
            if (!ToolParseNumber(argv[++i], 0, 6, &options.propViewSteps)) return Usage();
        } else if (!strcmp(a, "--preview")) {
            options.preview = true;
        } else if (!strcmp(a, "--vis-debug")) {
            options.visDebug = true;
        } else if (!strcmp(a, "--path-debug")) {
            options.pathDebugColor = MAPRUN_PATH_DEBUG_COLOR;
        } else if (!strcmp(a, "--null")) {
            options.device = false;
        } else if (!strcmp(a, "--out") && more) {
            out = argv[++i];
        } else {
            return Usage();
        }
    }
    if (options.map.empty() || (out && !options.device)) return Usage();
    LogSinkAdd(ToolLogToStderr);
    std::unique_ptr<MapRunFollow> walk;
    if (follow) {
        options.onStart = [&walk](std::string *) {
            walk = std::make_unique<MapRunFollow>();
            return true;
        };
        options.placeCamera = [&walk](u32 frame, f32 elapsed, MathVec3 *eye, MathVec3 *target) {
            const MapRunFollowView view = walk->Step(elapsed);
            *eye = view.eye;
            *target = view.target;
            printf("frame %u: walker %.1f %.1f %.1f eye %.1f %.1f %.1f eye height %.1f\n", frame, view.walker.x,
                   view.walker.y, view.walker.z, view.eye.x, view.eye.y, view.eye.z, view.eyeHeight);
        };
        options.onStop = [&walk] { walk.reset(); };
    }
    const MapRunResult result = MapRun(options, stdout);
    int code = 0;
    if (!result.ok) {
        fprintf(stderr, "maprun: %s\n", result.error.c_str());
        code = 1;
    } else if (out) {
        const void *levels[1] = {result.pixels.data()};
        TArray<u8> bytes;
        if (result.pixels.empty() ||
            !ImgBmpWrite(levels, nullptr, GR_FORMAT_XRGB8888, ImgDims{options.width, options.height}, 1,
                         &bytes) ||
            !ToolWriteFile(out, bytes.Ptr(), bytes.Count())) {
            fprintf(stderr, "maprun: cannot write %s\n", out);
            code = 1;
        }
    }
    fflush(stdout);
    LogSinkRemove(ToolLogToStderr);
    return code;
}
