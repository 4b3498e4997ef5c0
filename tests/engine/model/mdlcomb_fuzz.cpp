// libFuzzer target for the combination of character parts. Each input is a bloated part (a model stream,
// a chunk file): it is stored as stream 2 of a file of an archive held in memory, loaded with MdlLoadFile
// and combined, after the body part, for a child of the parts' skeleton. Whatever the loader accepts the
// combination must either leave out (logged) or combine into geosets that hold together: indices within
// their vertices, vertex groups within their groups, group transforms within the skeleton's transforms.
// The seeds are the parts' preset files the build wrote (named with -seed_inputs), bloated here; the
// skeleton and the body come from the same list. Geosets are stand-ins of this file that check what they
// are given; the model textures are linked with the records but make nothing here.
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
#include "engine/model/mdlcomb.h"
#include "engine/model/mdlcombint.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlload.h"
#include "tests/engine/model/mdlfuzz.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

[[noreturn]] void mdlfuzz::Fail(const char *what) {
    fprintf(stderr, "combination finding: %s\n", what);
    abort();
}

namespace {

using mdlfuzz::BloatInMemory;
using mdlfuzz::Fail;
using mdlfuzz::Name;
using mdlfuzz::Put;
using mdlfuzz::WriteSeed;

constexpr u32 SKEL_ID = 0x100;
constexpr u32 BODY_ID = 0x101;
constexpr u32 PART_ID = 0x102;

void Release(CModelFile *file) {
    MdlFileAddRef(file);
    MdlFileRelease(file, true);
}

// The result's submodel records against its tables.
void CheckResult(const CModelGeom *dst) {
    const MdlGeomContents &c = dst->m_contents;
    for (u32 i = 0; i < c.submodels.count; ++i) {
        const ComboGeoset g = ComboGeosetRead(c.submodels.records[i]);
        if (g.material >= c.materialCount + c.materialCount2) Fail("a geoset names no material");
        if (!g.vertexCount || g.vertexCount > MDL_COMBINE_MAX_VERTICES) Fail("a geoset's vertex count");
        if (!g.groupCount || g.groupCount > MDL_COMBINE_MAX_GROUPS) Fail("a geoset's group count");
        for (u32 k = 0; k < g.boneCount; ++k)
            if (MdlGetU32(g.bones + 4 * k) >= c.nodeCount) Fail("a group names a transform the skeleton lacks");
    }
    const auto *layers = (const MdlMaterialTexRecord *)c.materialTextures;
    for (u32 i = 0; i < c.textureCount; ++i)
        if ((layers[i].name & 0x7F) >= c.texPathCount && (layers[i].name & 0x7F) != MDL_COMBINE_NO_PATH)
            Fail("a layer names a path the result lacks");
}

struct FuzzGeoset : CRefObject {};

HGrGeoset NewGeoset() {
    return (HGrGeoset)HandleCreate(new FuzzGeoset, "HGrGeoset", 0, nullptr, nullptr);
}

void CheckIndices(u32 vertexCount, u32 indexCount, const u16 *indices) {
    for (u32 i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) Fail("an index beyond its vertices reached the geoset");
}

u32 s_lastVertexCount;

} // namespace

// Stand-ins of the graphics core.
HGrGeoset GrGeosetCreate(u32 vertexCount, u32, const void *, u32 indexCount, const u16 *indices, u32) {
    CheckIndices(vertexCount, indexCount, indices);
    return NewGeoset();
}
HGrGeoset GrGeosetCreateGrouped(u32 vertexCount, u32 fvf, const void *vertices, u32 indexCount,
                                const u16 *indices, u32 groupCount, const u32 *groupTransformCounts,
                                u32 transformIndexCount, const u32 *, u32) {
    CheckIndices(vertexCount, indexCount, indices);
    u32 sum = 0;
    for (u32 i = 0; i < groupCount; ++i) {
        if (!groupTransformCounts[i] || groupTransformCounts[i] > 4) Fail("a group of no or too many transforms");
        sum += groupTransformCounts[i];
    }
    if (sum != transformIndexCount) Fail("group transforms that do not add up");
    const u32 stride = GrFvfGetSize(fvf);
    for (u32 v = 0; v < vertexCount; ++v)
        if (MdlGetU32((const u8 *)vertices + (size_t)stride * v + 12) >= groupCount) Fail("a vertex past the groups");
    s_lastVertexCount = vertexCount;
    return NewGeoset();
}
HGrGeoset GrGeosetCreateCopy(HGrGeoset, u32 indexCount, const u16 *indices, u32) {
    CheckIndices(s_lastVertexCount, indexCount, indices);
    return NewGeoset();
}
u32 GrMaterialConstantRegister1(const char *name) {
    return (u32)strlen(name);
}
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

    // The skeleton and the body go into the archive; every part is a seed.
    mkdir("mdlcomb_seeds", 0755);
    seedFlag = given;
    bool skeleton = false, body = false;
    for (const std::string &path : presets) {
        const MdlBytes model = BloatInMemory(FuzzReadFile(path), PART_ID);
        if (model.empty()) continue;
        const std::string base = path.substr(path.find_last_of('/') + 1);
        if (base == "skel.mdl") {
            Put(SKEL_ID, MDL_STREAM_MODEL, model.data(), (u32)model.size());
            skeleton = true;
            continue;
        }
        if (base == "body.mdl") {
            Put(BODY_ID, MDL_STREAM_MODEL, model.data(), (u32)model.size());
            body = true;
        }
        const std::string seed = "mdlcomb_seeds/" + base;
        WriteSeed(seed, model);
        seedFlag += seed + ",";
    }
    if (!presets.empty() && (!skeleton || !body)) Fail("the seeds lack the parts' skeleton or body");
    seedFlag.pop_back();
    if (!presets.empty()) args.push_back(seedFlag.data());
    args.push_back(nullptr);
    *argc = (int)args.size() - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1 << 20)) return 0;
    ArchiveDeleteFile(nullptr, PART_ID);
    Put(PART_ID, MDL_STREAM_MODEL, data, (u32)size);
    CModelSkel *file = nullptr;
    CModelGeom *body = nullptr, *part = nullptr;
    MdlLoadFile(Name(SKEL_ID).c_str(), nullptr, &file, nullptr);
    MdlLoadFile(Name(BODY_ID).c_str(), &body, nullptr, nullptr);
    MdlLoadFile(Name(PART_ID).c_str(), &part, nullptr, nullptr);
    if (!file || !body || !part) Fail("no records");
    if (file->IsValid()) {
        CModelSkel *skel = MdlSkeletonCreateChild(file);
        MdlFileAddRef(skel);
        CModelGeom *dst = MdlGeometryCreate(u"combined");
        const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {(HGrTexture)1, nullptr, (HGrTexture)1,
                                                         nullptr,       (HGrTexture)1, nullptr};
        const CModelGeom *files[] = {body, part};
        u32 classFlags[2];
        if (MdlCombineGeometry(dst, 2, files, skel, blits, classFlags)) CheckResult(dst);
        MdlFileDestroy(dst);
        MdlFileRelease(skel, true);
    }
    // Every record goes (the skeleton file with its child, unless it did not load).
    if (!file->IsValid()) Release(file);
    Release(body);
    Release(part);
    MdlFlushUnusedFiles();
    if (MdlIsFileLoaded(MDL_FILE_KIND_GEOMETRY, Name(PART_ID).c_str())) Fail("a record outlived its holders");
    return 0;
}
