// libFuzzer target of the map's CubeMap and Occluders chunks: any bytes through both readers. Loaded
// occluders are gathered around a few points (every gathered plane brings its four corners); loaded cube maps
// answer their queries. The cube images go to a stand-in decoder (the image decoders have a fuzzer of their
// own).
#include "engine/map/cubemap/cubemapapi.h"
#include "engine/map/occluders/occludersapi.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1 << 16)) return 0;
    if (OccluderSet *set = OccludersLoad((u32)size, size ? data : nullptr, nullptr)) {
        for (const MathVec3 &point : {MathVec3{0, 0, 0}, MathVec3{20000, 0, 0}, MathVec3{-5e6f, 3, 1e30f}}) {
            TArray<GrVec3> vertices;
            const u32 planes = OccludersGatherVertices(set, point, &vertices);
            if (vertices.Count() != planes * OCCLUDER_PLANE_VERTICES || planes > set->planes.Count()) {
                fprintf(stderr, "occluder fuzzer: %u planes gave %u corners\n", planes, vertices.Count());
                abort();
            }
        }
        OccludersDestroy(set);
    }
    if (CubeMapData *cubeMap = CubeMapLoad((u32)size, size ? data : nullptr, nullptr)) {
        CubeMapGetNearest(cubeMap, {1, 2, 3});
        HandleCloseSafe(CubeMapGetByKind(cubeMap, CUBEMAP_KIND_CHARACTER));
        CubeMapDestroy(cubeMap);
    }
    return 0;
}
