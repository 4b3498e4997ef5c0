// libFuzzer target of the Sight chunk's loaded form: any bytes through the loader, and the bytes laid over a
// well-formed payload (a root with two children, two placements, a box) so that the search reaches deep into
// the records; whatever loads answers segment queries of both classes, with and without a radius, and
// placement states, without reading outside its records.
#include "engine/map/services/msbytes.h"
#include "engine/map/sight/stapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The well-formed payload: header, nodes, placements, models, end.
std::vector<u8> Template() {
    TArray<u8> nodes, placements, models, out;
    // Root (split x 4096, no placements), child A at 16 (placement 0), child B at 36 (placement 1).
    for (u32 v : {16u, 36u}) MsAppendU32(&nodes, v);
    MsAppendF32(&nodes, 4096);
    MsAppendU32(&nodes, 0);
    for (u32 index : {0u, 1u}) {
        MsAppendU32(&nodes, 0), MsAppendU32(&nodes, 0);
        MsAppendF32(&nodes, 4096);
        MsAppendU32(&nodes, 1), MsAppendU32(&nodes, index);
    }
    for (i32 key : {-1, 7}) {
        const f32 x = key < 0 ? -1000 : -5000;
        StPlacement p = {0, {1, 0, 0, x, 0, 1, 0, -1000, 0, 0, 1, 0}, key};
        MsAppendBytes(&placements, &p, sizeof p);
    }
    // A model of one solid (state 1, classes 4 and 8): a box of 40.
    MsAppendU32(&models, 1), MsAppendU32(&models, 8), MsAppendU32(&models, 13), MsAppendU32(&models, 6);
    const f32 planes[6][4] = {{1, 0, 0, -20},  {-1, 0, 0, -20}, {0, 1, 0, -20},
                              {0, -1, 0, -20}, {0, 0, 1, 0},    {0, 0, -1, -40}};
    for (const auto &plane : planes)
        for (f32 v : plane) MsAppendF32(&models, v);
    MsAppendU32(&out, SIGHT_MAGIC), MsAppendU32(&out, SIGHT_VERSION);
    for (const auto &[tag, record] : {std::pair{0u, &nodes}, {1u, &placements}, {2u, &models}}) {
        MsAppendU8(&out, tag), MsAppendU32(&out, record->Count());
        MsAppendBytes(&out, record->Ptr(), record->Count());
    }
    MsAppendU8(&out, 255), MsAppendU32(&out, 0);
    return std::vector<u8>(out.Ptr(), out.Ptr() + out.Count());
}

// Segments over the map and, when the input is long enough, one taken from its last bytes.
void Query(SightInstance *sight, const u8 *data, size_t size) {
    MathVec3 segments[4][2] = {{{0, 0, -20}, {8192, 8192, -20}},
                               {{4096, 0, -100}, {4096, 8192, 0}},
                               {{-1e30f, 5, 5}, {1e30f, 5, 5}},
                               {{1, 2, 3}, {1, 2, 3}}};
    if (size >= 24) memcpy(segments[3], data + size - 24, 24);
    f32 fraction = 0;
    for (const auto &segment : segments)
        for (u32 mask : {0u, 4u, 12u})
            for (f32 radius : {0.0f, 16.0f})
                SightIntersect(sight, segment[0], segment[1], mask, &fraction, radius);
}

bool Run(const u8 *data, size_t size) {
    SightInstance *sight = SightLoad((u32)size, size ? data : nullptr);
    if (!sight) return false;
    Query(sight, data, size);
    for (u32 i = 0; i < sight->data->placements.Count() && i < 8; ++i)
        SightSetPlacementState(sight, (u32)sight->data->placements[i].key, 1 + (i & 1));
    SightSetPlacementState(sight, 0x12345678, 2);
    Query(sight, data, size);
    SightDestroy(sight);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1 << 16)) return 0;
    Run(data, size);
    // The bytes laid over the template after its header; its length follows the input's last byte.
    static const std::vector<u8> s_template = Template();
    std::vector<u8> laid = s_template;
    for (size_t i = 0; i < size; ++i) laid[8 + i % (laid.size() - 8)] ^= data[i];
    if (size) laid.resize(laid.size() - (data[size - 1] & 3) * 5);
    if (!Run(laid.data(), laid.size()) && !size) {
        fprintf(stderr, "sight fuzzer: the template does not load\n");
        abort();
    }
    return 0;
}
