// libFuzzer target for geometry as model files give it. The input is a small header (vertex count, format
// choice, group count, flags and query parameters) followed by raw vertex, index, group-transform and
// transform-index bytes. The geoset is built from them; a refusal is fine, anything else must not crash or
// assert. An accepted geoset is queried by ray, cone, cylinder and collection, its group bounds computed,
// its data read as the back end reads it and converted into a buffer of every fast-path destination, and
// merged into a larger array.
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "tests/engine/gr/grfuzzbytes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition, const char *what) {
    GrFuzzCheck(condition, "geoset_fuzz", what);
}

// Formats geosets are made in: model formats, with and without groups, tangents and colours.
const u32 s_formats[] = {0x0001, 0x0003, 0x0005, 0x0007, 0x0101, 0x0103, 0x0105, 0x0107, 0x0305, 0x0307,
                         0x0705, 0x0707, 0x0f07, 0x0135, 0x0337, 0x0737, 0x0f37, 0x0109, 0x0341, 0x0343};

struct Reader : GrFuzzBytes {
    // Up to count bytes, zero-filled past the input's end.
    std::vector<u8> Bytes(size_t count) {
        std::vector<u8> bytes(count);
        size_t n = size < count ? size : count;
        if (n) memcpy(bytes.data(), data, n);
        data += n;
        size -= n;
        return bytes;
    }
};

f32 Finite(f32 value, f32 fallback) {
    return std::isfinite(value) && std::fabs(value) < 1e6f ? value : fallback;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in = {{data, size}};
    const u32 vertexCount = in.Take<u16>() % 300;
    const u32 fvf = s_formats[in.Take<u8>() % (sizeof(s_formats) / sizeof(s_formats[0]))];
    const u32 groupCount = (fvf & GR_FVF_GROUP) ? in.Take<u8>() % 6 : 1;
    const u32 indexCount = in.Take<u8>() % 64;
    const u8 options = in.Take<u8>();
    const f32 size1 = Finite(in.Take<f32>(), 0.5f);
    const GrVec3 origin = {Finite(in.Take<f32>(), 0), Finite(in.Take<f32>(), 0), Finite(in.Take<f32>(), 0)};
    GrVec3 direction = {Finite(in.Take<f32>(), 0), Finite(in.Take<f32>(), 1), Finite(in.Take<f32>(), 0)};
    const f32 length =
        sqrtf(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (length < 1e-3f)
        direction = {0, 1, 0};
    else
        direction = {direction.x / length, direction.y / length, direction.z / length};

    const u32 stride = GrFvfGetCountedSize(fvf);
    std::vector<u8> vertices = in.Bytes((size_t)vertexCount * stride);
    std::vector<u8> indexBytes = in.Bytes((size_t)indexCount * 2);
    std::vector<u16> indices(indexCount);
    if (indexCount) memcpy(indices.data(), indexBytes.data(), indexBytes.size());
    // Arrays of group data as long as the group count creation will use (0 is taken as 1).
    const u32 groupSlots = groupCount ? groupCount : 1;
    std::vector<u8> countBytes = in.Bytes((size_t)groupSlots * 4);
    std::vector<u32> transformCounts(groupSlots);
    memcpy(transformCounts.data(), countBytes.data(), countBytes.size());
    std::vector<u32> transformIndices(groupSlots);
    for (u32 &t : transformIndices) t = in.Take<u8>();
    // Most inputs keep group indices and indices in range so that more geosets pass the checks.
    if ((options & 1) && (fvf & GR_FVF_GROUP)) {
        for (u32 v = 0; v < vertexCount; ++v) {
            u32 group;
            memcpy(&group, &vertices[(size_t)v * stride + 12], 4);
            group %= groupSlots;
            memcpy(&vertices[(size_t)v * stride + 12], &group, 4);
        }
    }
    if (options & 2)
        for (u16 &index : indices) index = vertexCount ? index % vertexCount : index;

    // The object models own directly, then a handle.
    CIGrGeoset *geoset = IGrGeosetCreate(vertexCount, fvf, vertices.data(), indexCount, indices.data(), 0);
    if (geoset) geoset->Release();
    HGrGeoset handle = nullptr;
    if (!(fvf & GR_FVF_GROUP) || !vertexCount) {
        handle = GrGeosetCreate(vertexCount, fvf, vertices.data(), indexCount, indices.data(), 0);
    } else {
        handle = GrGeosetCreateGrouped(vertexCount, fvf, vertices.data(), indexCount, indices.data(),
                                       groupSlots, (options & 4) ? nullptr : transformCounts.data(),
                                       groupSlots, transformIndices.data(), 0);
    }
    if (!handle) return 0;
    CIGrGeoset *ptr = IGrGeosetGetObject(handle);
    const u32 groups = IGrGeosetGetGroupCount(ptr);
    Check(groups >= 1, "no group");

    // Queries under the world transform and with one matrix per group.
    f32 distance = Finite(size1 * 100, 1000);
    GrGeosetIntersectRay(handle, origin, direction, 0, &distance);
    distance = 1000;
    GrGeosetIntersectRay(handle, origin, direction, std::fabs(size1) + 0.01f, &distance);
    distance = 1000;
    GrGeosetIntersectCylinder(handle, origin, direction, std::fabs(size1) + 0.01f, &distance);
    TArray<GrVec3> points;
    GrGeosetCollectHits(handle, origin, direction, (options & 8) ? 0 : std::fabs(size1) + 0.01f, &points);
    Check(points.Count() % 3 == 0, "partial triangle collected");
    std::vector<GrMatrix> matrices(groups, GrMatrixIdentity());
    for (u32 g = 0; g < groups; ++g) matrices[g].m[3] = (f32)g;
    distance = 1000;
    IGrGeosetIntersect(ptr, matrices.data(), origin, direction, 0, &distance);

    std::vector<GrBound> bounds(groups);
    IGrGeosetComputeGroupBounds(ptr, bounds.data());

    // Read as the back end reads it (services slots 16, 17 and 15), and converted into each fast path's
    // destination of this source.
    u32 readCount = 0, readFvf = 0, readIndexCount = 0, active = 0;
    const void *readVertices;
    const u16 *readIndices;
    IGrGeosetGetVertices(ptr->GetId(), &readCount, &readVertices, &readFvf);
    IGrGeosetGetIndices(ptr->GetId(), &readIndexCount, &readIndices, &active);
    for (u32 i = 0; i < readIndexCount; ++i)
        Check(readIndices[i] < active, "index beyond the active vertices");
    std::vector<GrMatrix> transforms(256, GrMatrixIdentity());
    for (const CIGrFvfConverter *c = GrFvfFirstConverter(); c; c = GrFvfNextConverter(c)) {
        if (c->m_sourceFvf != readFvf) continue;
        std::vector<u8> buffer((size_t)readCount * GrFvfGetSize(c->m_destFvf) + 1);
        IGrConvertFvf(buffer.data(), c->m_destFvf, readVertices, readFvf, readCount, transforms.data());
    }

    // Merged twice into an ungrouped array.
    if (!(fvf & GR_FVF_GROUP)) {
        const u32 destFvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2);
        std::vector<u8> merged((size_t)2 * active * GrFvfGetSize(destFvf) + 1);
        std::vector<u16> mergedIndices(2 * (size_t)readIndexCount + 1);
        u32 vertexOffset = 0, indexOffset = 0;
        GrMatrix texture = GrMatrixIdentity();
        texture.m[3] = 0.5f;
        for (int copy = 0; copy < 2; ++copy)
            IGrGeosetAppendVertices(ptr, merged.data(), destFvf, mergedIndices.data(), &vertexOffset,
                                    &indexOffset, nullptr, texture);
        IGrGeosetFillTexCoord(ptr, merged.data(), destFvf, GrFvfGetSize(destFvf), {0.5f, 0.5f}, 1);
    }

    // New indices, half of the vertices active.
    if (indexCount && (options & 16))
        GrGeosetReplaceIndices(handle, indexCount, indices.data(), vertexCount / 2, 0);
    HandleClose(handle);
    return 0;
}
