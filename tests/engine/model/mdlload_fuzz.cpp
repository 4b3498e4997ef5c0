// libFuzzer target for the model loader. Each input is a bloated model stream (a chunk file): it is stored
// as stream 2 of a file of an archive held in memory (tests/base/rtl/arc/exemem_fuzz_support.cpp) and
// loaded with MdlLoadFile. The archive also holds a bloated animation file that the seeds made here join,
// so that mutations reach the joined skeletons. Whatever the loader accepts must hold together: the lists
// it made lie inside the record's copy of the chunk, sequences' markers inside the marker list, and
// every node's key block inside the chunk. The seeds are the preset files the build wrote (named with
// -seed_inputs), bloated here. The geometry's collision geosets and constant registers are stand-ins of
// this file: the stand-in geoset checks its indices. The model textures, linked with the records, make
// nothing here (their graphics calls are stand-ins that fail when reached).
#include "base/core/seam.h"
#include "base/os/exe/exetime.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtlos.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtl.h"
#include "tests/engine/model/mdlfuzz.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

[[noreturn]] void mdlfuzz::Fail(const char *what) {
    fprintf(stderr, "model loader finding: %s\n", what);
    abort();
}

namespace {

using mdlfuzz::BloatInMemory;
using mdlfuzz::Fail;
using mdlfuzz::Put;
using mdlfuzz::WriteSeed;

constexpr u32 MODEL_ID = 0x100;
constexpr u32 ANIM_ID = 0x200;

// The model with its bloated geometry or skeleton chunk changed.
MdlBytes Edited(const MdlBytes &model, const std::function<void(MdlGeometry *)> &geometry,
                const std::function<void(MdlSkeleton *)> &skeleton) {
    u32 type;
    std::vector<MdlChunkRef> chunks;
    if (!MdlListChunks(model.data(), (u32)model.size(), &type, &chunks)) Fail("a preset's chunks");
    std::vector<std::pair<u32, MdlBytes>> out;
    for (const MdlChunkRef &c : chunks) {
        MdlBytes bytes(c.data, c.data + c.bytes);
        if (c.id == MDL_CHUNK_BLOATED_GEOMETRY && geometry) {
            MdlGeometry g;
            if (!MdlReadGeometry(c.data, c.bytes, true, &g)) Fail("a preset's geometry");
            geometry(&g);
            bytes.clear();
            MdlWriteGeometry(g, true, &bytes);
        } else if (c.id == MDL_CHUNK_BLOATED_SKELETON && skeleton) {
            MdlSkeleton k;
            if (!MdlReadSkeleton(c.data, c.bytes, true, &k)) Fail("a preset's skeleton");
            skeleton(&k);
            bytes.clear();
            MdlWriteSkeleton(k, true, &bytes);
        }
        out.emplace_back(c.id, bytes);
    }
    MdlBytes edited;
    MdlBuildChunkFile(type, out, &edited);
    return edited;
}

MdlBytes Words(std::initializer_list<u32> words) {
    MdlBytes out;
    for (u32 w : words)
        for (u32 i = 0; i < 4; ++i) out.push_back((u8)(w >> (8 * i)));
    return out;
}

bool Inside(const u8 *p, const u8 *data, u32 bytes) {
    return p >= data && p <= data + bytes;
}

void CheckSkeleton(const CModelSkel *skel) {
    const MdlSkelContents &c = skel->m_contents;
    if (!skel->IsValid()) {
        if (c.data || c.nodes || c.sequences) Fail("a failed skeleton kept its contents");
        return;
    }
    // The walk accepted the chunk, so its size is that of the copy; the node keys lie inside it.
    for (u32 i = 0; i < c.sequenceCount; ++i) {
        const MdlSequenceRecord &s = c.sequences[i];
        if (s.markerCount && (s.markers < c.markers || s.markers + s.markerCount > c.markers + c.markerCount))
            Fail("a sequence's markers lie outside the marker list");
        if (s.skelIndex > c.lineageCount) Fail("a sequence names a skeleton that is not joined");
        if (s.loopOffset && (i64)s.loopOffset >= (i64)(i32)s.end - (i32)s.start)
            Fail("a loop outside its sequence");
    }
    for (u32 i = 0; i < c.lineageCount; ++i) {
        if (!c.lineage[i] || !c.lineage[i]->IsValid()) Fail("a valid skeleton holds a failed joined one");
        if (c.lineage[i]->m_contents.nodeCount < c.nodeCount) Fail("a joined skeleton of fewer nodes");
    }
    // The pose walk places each node's action points from the list; deformers name nodes.
    u32 actionPoints = 0;
    for (u32 i = 0; i < c.nodeCount; ++i)
        actionPoints +=
            (c.nodes[i].flags & MDL_NODE_FLAG_ACTION_POINT_MASK) >> MDL_NODE_FLAG_ACTION_POINT_SHIFT;
    if (actionPoints > c.actionPointCount) Fail("nodes place more action points than there are");
    for (u32 i = 0; i < c.indexLists.count; ++i) {
        const u8 *head = c.indexLists.records[i];
        const u32 count = MdlGetU32(head + MDL_INDEX_LIST_HEAD_BYTES - 4);
        for (u32 k = 0; k < count; ++k) {
            const u32 node = MdlGetU32(head + MDL_INDEX_LIST_HEAD_BYTES + 4 * k);
            if (!node || node > c.nodeCount) Fail("a deformer names a node that is not there");
        }
    }
}

void CheckGeometry(const CModelGeom *geom, u32 chunkBytes) {
    const MdlGeomContents &c = geom->m_contents;
    if (!c.data) return;
    const MdlRecordList *lists[] = {&c.keyTracks, &c.cloths, &c.submodels, &c.listRecords};
    for (const MdlRecordList *list : lists)
        for (u32 i = 0; i < list->count; ++i)
            if (!Inside(list->records[i], c.data, chunkBytes)) Fail("a record outside the chunk");
    const auto *materials = (const MdlMaterialRecord *)c.materials;
    for (u32 i = 0; i < c.materialCount; ++i)
        if (materials[i].firstTexture + materials[i].textureCount > c.textureCount)
            Fail("a material's textures outside the texture list");
    for (u32 i = 0; i < c.keyTracks.count; ++i) {
        const u32 light = MdlGetU32(c.keyTracks.records[i]);
        if (!light || light > c.lightCount) Fail("a light animation without its light");
    }
    for (u32 i = 0; i < c.cloths.count; ++i) {
        const u8 *cloth = c.cloths.records[i];
        const f32 mass = MdlGetF32(cloth + 13);
        if (cloth[17] < 1 || cloth[17] > 31 || !(mass > 0)) Fail("a cloth the simulation cannot step");
    }
    for (u32 i = 0; i < c.listRecords.count; ++i) {
        const u8 *list = c.listRecords.records[i];
        for (u32 k = 0; k < MdlGetU32(list); ++k)
            if (MdlGetU32(list + 4 + MDL_LIST_ENTRY_BYTES * k) > MDL_VIS_GEOSET2)
                Fail("a visibility object of no type");
    }
}

// The size of the geometry chunk the loader read, found as the loader finds it.
u32 GeometryChunkBytes(const u8 *data, size_t size) {
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)size, data);
    if (!riff) return 0;
    u32 bytes = 0;
    if (RiffChunkReadLock(riff, MDL_CHUNK_BLOATED_GEOMETRY, &bytes))
        RiffChunkReadUnlock(riff, MDL_CHUNK_BLOATED_GEOMETRY);
    HandleClose(riff);
    return bytes;
}

struct FuzzGeoset : CRefObject {};

} // namespace

// Stand-ins of the graphics core.
HGrGeoset GrGeosetCreate(u32 vertexCount, u32, const void *, u32 indexCount, const u16 *indices, u32) {
    for (u32 i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) Fail("a collision index beyond its vertices reached the geoset");
    return (HGrGeoset)HandleCreate(new FuzzGeoset, "HGrGeoset", 0, nullptr, nullptr);
}
u32 GrMaterialConstantRegister1(const char *name) {
    return (u32)strlen(name);
}
// The model textures are linked with the records but never reached: no texture is loaded here.
HGrTexture GrTextureCreateSolidColor(u32) {
    Fail("a texture was made");
}
HGrTexture GrTextureDuplicate(const void *) {
    Fail("a texture was made");
}
HGrTexture GrTextureLoad(const wchar *, u32) {
    Fail("a texture was made");
}
HGrTextureCube GrTextureCubeLoad(const wchar *, u32) {
    Fail("a texture was made");
}
HGrTexture GrTextureCreate(const void *const *, u32, const ImgDims &, u32, u32) {
    Fail("a texture was made");
}
bool GrImageLoad(const wchar *, void ***, u32 **, u32 *, ImgDims *, u32 *) {
    Fail("an image was read");
}
void GrImageFree(void **) {}
HGrMaterial GrMaterialCreate(u32, const HGrTexture *, const u32 *, const u32 *, const i32 *, const i32 *, u32,
                             u32) {
    Fail("a material was made");
}
HGrMaterialProgram ModelGlowProgramCreate() {
    Fail("a program was made");
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static std::vector<char *> args;
    static std::string seedFlag;
    const std::string given = "-seed_inputs=";
    const std::vector<std::string> presets = FuzzTakeSeedInputs(*argc, *argv, &args);
    g_rtlOsSeam.Register(mdlfuzz::RtlOs());
    HArchive archive = ArchiveOpen(u"models.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) Fail("no archive");
    ArchiveSetDefault(archive); // kept open for the run

    // Every preset bloated into a seed; the animation preset also goes into the archive, and a copy of the
    // strip names it.
    mkdir("mdlload_seeds", 0755);
    seedFlag = given;
    wchar animName[3];
    MakeArchiveFilePath(ANIM_ID, animName);
    for (const std::string &path : presets) {
        const MdlBytes model = BloatInMemory(FuzzReadFile(path), MODEL_ID);
        if (model.empty()) continue;
        const std::string base = path.substr(path.find_last_of('/') + 1);
        const std::string seed = "mdlload_seeds/" + base;
        WriteSeed(seed, model);
        seedFlag += seed + ",";
        if (base == "anim_ok.mdl") Put(ANIM_ID, MDL_STREAM_MODEL, model.data(), (u32)model.size());
        // Records whose data names other records: visibility objects of each kind, deformers and nodes
        // that place action points.
        if (base == "fx.mdl" || base == "cape.mdl") {
            WriteSeed(seed + ".visible", Edited(
                                             model,
                                             [](MdlGeometry *g) {
                                                 // One object of every kind the geometry has.
                                                 MdlBytes list = Words({0, 0, 3, 5});
                                                 auto add = [&](u32 type) {
                                                     const MdlBytes entry = Words({type, 0});
                                                     list.insert(list.end(), entry.begin(), entry.end());
                                                 };
                                                 if (!g->lights.empty()) add(1);
                                                 if (!g->clouds.block.empty()) add(2);
                                                 if (!g->cloths.empty()) add(4);
                                                 g->listRecords.push_back(list);
                                             },
                                             nullptr));
            seedFlag += seed + ".visible,";
        }
        if (base == "strip.mdl") {
            WriteSeed(seed + ".deformers", Edited(model, nullptr, [](MdlSkeleton *k) {
                          k->indexLists.push_back({MdlBytes(MDL_INDEX_LIST_HEAD_BYTES, 0), {1, 3, 2}});
                      }));
            seedFlag += seed + ".deformers,";
        }
        if (base == "strip.mdl") {
            u32 type;
            std::vector<MdlChunkRef> chunks;
            if (!MdlListChunks(model.data(), (u32)model.size(), &type, &chunks)) Fail("the strip");
            std::vector<std::pair<u32, MdlBytes>> out;
            for (const MdlChunkRef &c : chunks) out.emplace_back(c.id, MdlBytes(c.data, c.data + c.bytes));
            MdlBytes names;
            MdlWriteStringList({animName}, false, &names);
            out.emplace_back(MDL_CHUNK_BLOATED_LINEAGE, names);
            MdlBytes joined;
            MdlBuildChunkFile(type, out, &joined);
            WriteSeed("mdlload_seeds/joined", joined);
            seedFlag += "mdlload_seeds/joined,";
        }
    }
    seedFlag.pop_back();
    if (!presets.empty()) args.push_back(seedFlag.data());
    args.push_back(nullptr);
    *argc = (int)args.size() - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1 << 20)) return 0;
    ArchiveDeleteFile(nullptr, MODEL_ID);
    Put(MODEL_ID, MDL_STREAM_MODEL, data, (u32)size);
    wchar name[3];
    MakeArchiveFilePath(MODEL_ID, name);
    CModelGeom *geom = nullptr;
    CModelSkel *skel = nullptr;
    MdlLoadFile(name, &geom, &skel, nullptr);
    if (!geom || !skel) Fail("no records");
    CheckSkeleton(skel);
    CheckGeometry(geom, GeometryChunkBytes(data, size));
    // Both records go, and with them everything they hold.
    for (CModelFile *file : {(CModelFile *)geom, (CModelFile *)skel}) {
        MdlFileAddRef(file);
        MdlFileRelease(file, true);
    }
    MdlFlushUnusedFiles();
    if (MdlIsFileLoaded(MDL_FILE_KIND_SKELETON, name) || MdlIsFileLoaded(MDL_FILE_KIND_GEOMETRY, name))
        Fail("a record outlived its holders");
    return 0;
}
