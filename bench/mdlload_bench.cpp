// The loader's parse of bloated geometry and skeleton chunks into the shared records, beside a memcpy of the
// same bytes: MB/s of chunk bytes, and the bytes a record keeps resident per chunk byte (its copy of the
// chunk plus the native arrays and pointer lists). Models: waved grids of about 1k, 10k and 50k triangles
// (geometry) and the effects and animated strip presets (both chunks).
#include "base/rtl/array.h"
#include "base/rtl/riff.h"
#include "bench/benchmodel.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlload.h"
#include "tools/mdlgen/mdlgen.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A shipped model of submodels of cells x cells waved grids side by side.
MdlBytes GridModel(u32 submodels, u32 cells) {
    return BenchModelBuild(BenchWavedGrids(submodels, cells));
}

MdlBytes Chunk(u32 model, u32 id) {
    switch (model) {
    case 0: return BenchBloatedChunk(GridModel(1, 22), id); // ~1k triangles
    case 1: return BenchBloatedChunk(GridModel(1, 71), id); // ~10k
    case 2: return BenchBloatedChunk(GridModel(3, 91), id); // ~50k
    default: {
        MdlGenModel m;
        if (!MdlGenPreset(model == 3 ? "fx" : "strip", &m)) abort();
        return BenchBloatedChunk(BenchModelBuild(m), id);
    }
    }
}

u64 ListBytes(const MdlRecordList &list) {
    return (u64)list.count * sizeof(const u8 *);
}

u64 Resident(const CModelGeom *geom, u32 chunkBytes) {
    const MdlGeomContents &c = geom->m_contents;
    return chunkBytes + ListBytes(c.keyTracks) + ListBytes(c.cloths) + ListBytes(c.submodels) +
           ListBytes(c.listRecords) + 3ull * c.submodels.count * sizeof(HGrGeoset) +
           (u64)c.materialCount * sizeof(MdlMaterialRecord) +
           (u64)c.textureCount * sizeof(MdlMaterialTexRecord) + 2ull * c.cloudTrackCount + sizeof(CModelGeom);
}

u64 Resident(const CModelSkel *skel, u32 chunkBytes) {
    const MdlSkelContents &c = skel->m_contents;
    u64 lists = ListBytes(c.spans) + ListBytes(c.indexLists) + ListBytes(c.vectorTracks);
    for (const MdlRecordList &list : c.keyedTracks) lists += ListBytes(list);
    return chunkBytes + lists + (u64)c.nodeCount * sizeof(MdlNodeRecord) +
           (u64)c.sequenceCount * sizeof(MdlSequenceRecord) + (u64)c.markerCount * sizeof(MdlMarkerRecord) +
           (u64)c.textureAnimCount * sizeof(MdlTextureAnimRecord) + sizeof(CModelSkel);
}

// Argument: the model (0-2 grids, 3 effects, 4 strip).
void BM_ParseGeometry(benchmark::State &state) {
    const MdlBytes chunk = Chunk((u32)state.range(0), MDL_CHUNK_BLOATED_GEOMETRY);
    u64 resident = 0;
    for (auto _ : state) {
        CModelGeom *geom = MdlGeometryCreate(u"bench");
        geom->m_contents.texPathCount = MDL_MAX_TEXTURES; // the materials' names are checked against it
        if (MdlParseGeometryChunk(geom, chunk.data(), (u32)chunk.size())) abort();
        resident = Resident(geom, (u32)chunk.size());
        MdlFileDestroy(geom);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)chunk.size());
    state.counters["chunk_bytes"] = (double)chunk.size();
    state.counters["resident_per_byte"] = (double)resident / (double)chunk.size();
}
BENCHMARK(BM_ParseGeometry)->DenseRange(0, 3);

void BM_ParseSkeleton(benchmark::State &state) {
    const MdlBytes chunk = Chunk((u32)state.range(0), MDL_CHUNK_BLOATED_SKELETON);
    u64 resident = 0;
    for (auto _ : state) {
        CModelSkel *skel = MdlSkeletonCreate(u"bench");
        skel->m_contents.soundNameCount = 0xFFFF; // the sound events' names are checked against it
        if (MdlParseSkeletonChunk(skel, chunk.data(), (u32)chunk.size())) abort();
        resident = Resident(skel, (u32)chunk.size());
        MdlFileDestroy(skel);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)chunk.size());
    state.counters["chunk_bytes"] = (double)chunk.size();
    state.counters["resident_per_byte"] = (double)resident / (double)chunk.size();
}
BENCHMARK(BM_ParseSkeleton)->Arg(3)->Arg(4);

// The yardstick: the same chunk bytes copied into a new block.
void BM_Memcpy(benchmark::State &state) {
    const MdlBytes chunk = Chunk((u32)state.range(0), MDL_CHUNK_BLOATED_GEOMETRY);
    for (auto _ : state) {
        std::vector<u8> copy(chunk.size());
        memcpy(copy.data(), chunk.data(), chunk.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)chunk.size());
}
BENCHMARK(BM_Memcpy)->DenseRange(0, 3);

} // namespace

BENCHMARK_MAIN();
