// Ground-cover clusters: the map's ground cover draws many copies of a few small model files in batches.
// GetClusterInfo loads the geometry of each file without building an instance, checks that the model is
// simple enough for such a batch (one submodel, one material of plain blended layers), and hands out a
// reference to its full-detail geoset, its texture (each distinct texture loaded once) and two flags. The
// geometries are released again before it returns.
#include "base/core/assert.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlload.h"
#include "engine/model/model.h"

#include <algorithm>

namespace {

// The only first-layer argument bit a cluster material may have.
constexpr u32 CLUSTER_LAYER_ARGUMENT_MASK = 0x40000;
// Texture sets 0 and 1 of the renderer's vertex format.
constexpr u32 CLUSTER_TEXCOORD_BITS = 0x100 | 0x200;
// The texture load flags of a cluster texture.
constexpr u32 CLUSTER_TEXTURE_LOAD_FLAGS = 2;

// One distinct texture: the folder source and its folder length, and the texture name.
struct ClusterTexture {
    const wchar *folderSource;
    u32 folderChars;
    const wchar *textureName;
};

bool HasContent(const MdlGeomContents &c) {
    return c.submodels.count || c.cloudCount || c.cloths.count || c.lightningCount || c.streakCount;
}

// One submodel, one material in the two tables together, texture layout 0; a first-table material with no
// flag but culling, a first layer whose argument has no bit but 0x40000 and whose op blends by alpha.
bool IsClusterModel(const CModelGeom *geom) {
    const MdlGeomContents &c = geom->m_contents;
    if (c.submodels.count != 1 || c.materialCount + c.materialCount2 != 1) return false;
    if (MdlGetU32(c.data + MDL_GEOM_OFS_TEXTURE_LAYOUT) != 0) return false;
    if (!c.materialCount) return true;
    const auto &record = *(const MdlMaterialRecord *)c.materials;
    if (record.renderState & ~GR_MATERIAL_DISABLE_CULLING) return false;
    if (!record.textureCount) return false;
    const auto &layer = ((const MdlMaterialTexRecord *)c.materialTextures)[record.firstTexture];
    return !(layer.flags & ~CLUSTER_LAYER_ARGUMENT_MASK) && layer.stage == GR_TEXOP_BLEND_ALPHA;
}

// The characters of the path up to its file name part (0 when it has none).
u32 FolderChars(const wchar *path) {
    return (u32)(PathGetFileName(path) - path);
}

// Archive paths stand for themselves; any other texture name without a leading separator is relative to
// the model file's folder.
bool IsRelativeTextureName(const wchar *name) {
    return !ExtractArchiveFileId(name, nullptr) && PathIsRelative(name);
}

u32 FindTexture(const TArray<ClusterTexture> &list, const ClusterTexture &t) {
    for (u32 j = 0; j < list.Count(); ++j) {
        const ClusterTexture &e = list[j];
        if (e.folderChars == t.folderChars && !StrCmpI(e.textureName, t.textureName) &&
            (!t.folderChars || !StrCmpI(e.folderSource, t.folderSource, t.folderChars)))
            return j;
    }
    return list.Count();
}

HGrTexture LoadClusterTexture(const ClusterTexture &t) {
    if (!t.folderChars) return t.textureName[0] ? GrTextureLoad(t.textureName, CLUSTER_TEXTURE_LOAD_FLAGS) : nullptr;
    wchar folder[MAX_PATH], path[MAX_PATH];
    StrCopy(folder, t.folderSource, std::min<u32>(t.folderChars + 1, MAX_PATH));
    PathCombine(path, folder, t.textureName, MAX_PATH);
    return GrTextureLoad(path, CLUSTER_TEXTURE_LOAD_FLAGS);
}

// The geometry record of each file with one holder taken, or null: a file that did not open and a geometry
// with nothing to draw give none.
void LoadClusterGeometries(u32 count, const wchar *const *fileNames, CModelGeom **geometries) {
    for (u32 i = 0; i < count; ++i) {
        CModelGeom *geom = nullptr;
        MdlLoadFile(fileNames[i], &geom, nullptr, nullptr);
        geometries[i] = nullptr;
        if (!geom) continue;
        MdlFileAddRef(geom);
        if (HasContent(geom->m_contents))
            geometries[i] = geom;
        else
            MdlFileRelease(geom, true);
    }
}

} // namespace

void GetClusterInfo(u32 fileNameCount, const wchar *const *fileNames, HGrGeoset *geosets, u32 *textureCount,
                    u32 *textureIndices, HGrTexture *textures, u32 *clusterFlags) {
    ASSERTMSG(fileNameCount, "fileNameCount");
    ASSERTMSG(fileNames, "fileNames");
    ASSERTMSG(geosets, "geosets");
    ASSERTMSG(textureIndices, "textureIndices");
    ASSERTMSG(textures, "textures");
    ASSERTMSG(clusterFlags, "clusterFlags");
    ASSERTMSG(textureCount, "textureCount");

    TArray<CModelGeom *> geometries;
    geometries.SetCount(fileNameCount);
    LoadClusterGeometries(fileNameCount, fileNames, geometries.Ptr());
    TArray<ClusterTexture> list;
    for (u32 i = 0; i < fileNameCount; ++i) {
        CModelGeom *geom = geometries[i];
        if (!geom) {
            geosets[i] = nullptr;
            textureIndices[i] = 0;
            continue;
        }
        FileNameLabel label;
        FileNameLabelInit(&label, geom->FileName());
        if (!IsClusterModel(geom)) {
            LogPrintf(2, u"Model: GetClusterInfo failed on '%s' %s", label.text, u"(undefined)");
            textureIndices[i] = 0;
            continue;
        }
        MdlGeomContents &c = geom->m_contents;
        if (c.materialCount &&
            !(((const MdlMaterialRecord *)c.materials)->renderState & GR_MATERIAL_DISABLE_CULLING))
            LogPrintf(1, u"ClusterModel '%s' doesn't use GR_MATERIAL_DISABLE_CULLING", label.text);

        ASSERTMSG(c.submodels.count == 1, "m_geoCount == 1");
        MdlBuildSubmodelGeosets(geom);
        geosets[i] = (HGrGeoset)HandleDuplicate(c.submodelGeosets[0]);

        // The geometry's first texture name, with the folder it is found in.
        const wchar *name = c.texPathCount ? c.texPaths[0] : u"";
        ClusterTexture t;
        t.textureName = name;
        t.folderSource = IsRelativeTextureName(name) ? geom->FileName() : name;
        t.folderChars = FolderChars(t.folderSource);
        const u32 j = FindTexture(list, t);
        textureIndices[i] = j;
        if (j == list.Count()) {
            list.Add(t);
            textures[j] = LoadClusterTexture(t);
        }

        const u32 format = MdlGetU32(c.submodels.records[0] + 20);
        clusterFlags[i] = ((geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_CLASS_1000) ? MODEL_CLUSTER_FLAG_CLASS_1000 : 0) |
                          ((format & CLUSTER_TEXCOORD_BITS) ? MODEL_CLUSTER_FLAG_TEXCOORDS : 0);
    }
    *textureCount = list.Count();
    for (u32 j = list.Count(); j < fileNameCount; ++j) textures[j] = nullptr;
    for (u32 i = 0; i < fileNameCount; ++i)
        if (geometries[i]) MdlFileRelease(geometries[i], true);
}
