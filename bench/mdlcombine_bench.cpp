// A character rebuild: eight parts of about 1.2k vertices each (two vertex groups, seam rows shared with
// the neighbouring parts, half of them on the skin's blit slot, half with a texture of their own) combined
// for a child of the parts' skeleton, the result's geosets made and everything freed again. Goal: under
// 5 ms a rebuild. Argument: the number of parts.
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/riff.h"
#include "bench/benchmodel.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcomb.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlload.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr u32 CELLS = 34; // (34 + 1)^2 = 1225 vertices a part

// Builds one flat grid part bound to the skeleton. Neighbours share a seam through the second
// number of the locked triples: the last row of part 0 carries 1 with column i, and so does the
// first row of part 1. Changing the numbering on one side alone would leave the seam rows
// unmatched.
MdlGenModel Part(u32 index, const MdlGenModel &skeleton) {
    MdlGenModel m;
    if (!MdlGenPreset("parts/body", &m)) abort();
    m.geometry.header.value1 = skeleton.skeleton.header.modelSignature;
    m.geometry.header.value2 = skeleton.skeleton.header.visSignature;
    m.geometry.materials[0].textures[0].texArray = index % 2 ? -1 : 0;
    MdlGenMesh mesh = MdlGenGrid(CELLS, 100);
    for (u32 i = 0; i < mesh.VertexCount(); ++i) mesh.positions[3 * i + 2] = 20.0f * (f32)index;
    MdlGenSubmodel s = MdlGenSubmodelFromMesh(mesh, 0);
    const u32 half = mesh.VertexCount() / 2, row = CELLS + 1;
    // With 1225 vertices the groups get 612 and 613. Taking the second count as the remainder
    // keeps the sum equal to the vertex count when that is odd.
    s.groupCounts = {(u16)half, (u16)(mesh.VertexCount() - half)};
    s.groupBytes = {1, 1};
    s.bones = {(u8)(1 + index % 5), (u8)(1 + (index + 1) % 5)};
    for (u32 i = 0; i < row; ++i) s.locked.push_back({i, index, i});
    for (u32 i = 0; i < row; ++i) s.locked.push_back({mesh.VertexCount() - row + i, index + 1, i});
    m.submodels = {s};
    return m;
}

// Puts the one pointer and its text in a single zeroed block, so one free releases both. For
// part0.tga, nine characters, the text takes 20 bytes with its terminator, right behind the
// pointer.
wchar **Names(const std::u16string &name, u32 *count) {
    *count = 1;
    u8 *block = (u8 *)ALLOCZERO(sizeof(wchar *) + 2 * (name.size() + 1));
    wchar **pointers = (wchar **)block;
    pointers[0] = (wchar *)(block + sizeof(wchar *));
    memcpy(pointers[0], name.c_str(), 2 * (name.size() + 1));
    return pointers;
}

struct Parts {
    CModelSkel *skeleton;
    std::vector<CModelGeom *> geoms;
    explicit Parts(u32 count) {
        MdlGenModel skel;
        if (!MdlGenPreset("parts/skel", &skel)) abort();
        const MdlBytes skelChunk = BenchBloatedChunk(BenchModelBuild(skel), MDL_CHUNK_BLOATED_SKELETON);
        skeleton = MdlSkeletonCreate(u"skel");
        if (MdlParseSkeletonChunk(skeleton, skelChunk.data(), (u32)skelChunk.size())) abort();
        MdlFileAddRef(skeleton); // the children come and go; the file stays
        for (u32 i = 0; i < count; ++i) {
            // The chunk dies at the end of each pass while the geometry lives on, so the parsed
            // records must not depend on this buffer.
            const MdlBytes chunk = BenchBloatedChunk(BenchModelBuild(Part(i, skel)), MDL_CHUNK_BLOATED_GEOMETRY);
            CModelGeom *geom = MdlGeometryCreate(u"part");
            MdlGeomContents &c = geom->m_contents;
            // The names have to be in place before the parse, which checks the materials' textures
            // against their count. The suffix is a decimal digit only for parts 0 to 9.
            c.texPaths = Names(u"part" + std::u16string(1, (char16_t)(u'0' + i)) + u".tga", &c.texPathCount);
            if (MdlParseGeometryChunk(geom, chunk.data(), (u32)chunk.size())) abort();
            geoms.push_back(geom);
        }
    }
    ~Parts() {
        for (CModelGeom *geom : geoms) MdlFileDestroy(geom);
        MdlFileRelease(skeleton, true);
    }
};

void BM_CharacterRebuild(benchmark::State &state) {
    Parts parts((u32)state.range(0));
    const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {(HGrTexture)1};
    std::vector<const CModelGeom *> files(parts.geoms.begin(), parts.geoms.end());
    std::vector<u32> classFlags(files.size());
    u32 vertices = 0;
    // Reads the vertex count at byte 16 of the first submodel record, which is enough here because
    // Part gives each geometry exactly one submodel.
    for (const CModelGeom *geom : files) vertices += MdlGetU32(geom->m_contents.submodels.records[0] + 16);
    u32 geosets = 0;
    // Only the child skeleton and the combined geometry are made and freed in here. The geometry
    // goes before the reference on the skeleton it was combined for.
    for (auto _ : state) {
        CModelSkel *skel = MdlSkeletonCreateChild(parts.skeleton);
        MdlFileAddRef(skel);
        CModelGeom *dst = MdlGeometryCreate(u"combined");
        if (!MdlCombineGeometry(dst, (u32)files.size(), files.data(), skel, blits, classFlags.data())) abort();
        geosets = dst->m_contents.submodels.count;
        MdlFileDestroy(dst);
        MdlFileRelease(skel, true);
    }
    state.counters["vertices"] = (double)vertices;
    state.counters["geosets"] = (double)geosets;
}
BENCHMARK(BM_CharacterRebuild)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
