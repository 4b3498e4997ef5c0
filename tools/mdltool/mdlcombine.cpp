/*
 * Combines model parts for one skeleton and prints what comes out. The skeleton's file and each
 * part are copied into a scratch archive under ids counting up from FIRST_ID, bloated there, then
 * loaded back by archive name. MdlToolCombine drives the whole run and owns the scratch folder;
 * Store fills the archive and PrintResult reads the finished geometry. The archive has to be the
 * default one from before the first Store until the loaded records are flushed, since bloating and
 * loading are given only an id or a name.
 */
#include "tools/mdltool/mdlcombine.h"

#include "base/os/exe/exeio.h"
#include "base/os/ospath.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcomb.h"
#include "engine/model/mdlcombint.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlload.h"
#include "tools/toolfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Archive ids of the files while they are combined: the skeleton's, then the parts' in order.
constexpr u32 FIRST_ID = 0x100;

std::string Narrow(const wchar *text) {
    // One UTF-16 unit needs at most 3 bytes in UTF-8 (a surrogate pair takes 4 for two units), so
    // a path of MAX_PATH units fits.
    char utf8[MAX_PATH * 3];
    StrToUtf8(utf8, text, sizeof(utf8));
    return utf8;
}

// Stores the shipped file as stream 0 of the id and bloats it; false (said) when it does not.
bool Store(HArchive archive, u32 id, const char *path) {
    std::string bytes;
    if (!ToolReadFile(path, &bytes)) {
        fprintf(stderr, "mdltool: cannot read %s\n", path);
        return false;
    }
    HFile shipped = FileOpenInArchive(archive, id, MDL_STREAM_SHIPPED, FILE_OPEN_WRITE, nullptr);
    if (!shipped) {
        fprintf(stderr, "mdltool: cannot store %s\n", path);
        return false;
    }
    FileWrite(shipped, bytes.data(), (u32)bytes.size());
    // Closed before bloating, which goes by the id and not by this handle.
    HandleClose(shipped);
    if (!MdlBloatFile(id, (u32)bytes.size(), bytes.data(), nullptr)) {
        fprintf(stderr, "mdltool: a chunk of %s did not bloat\n", path);
        return false;
    }
    return true;
}

// Turns an id into the name MdlLoadFile takes; the buffer holds two units and the terminator.
std::u16string ArchiveName(u32 id) {
    wchar name[3];
    MakeArchiveFilePath(id, name);
    return name;
}

// The visibility track listing the geoset, 0 for none.
u32 TrackOf(const MdlGeomContents &c, u32 geoset) {
    for (u32 t = 0; t < c.listRecords.count; ++t) {
        const u8 *list = c.listRecords.records[t];
        // A list is a u32 count, then 8-byte pairs of kind and index: pair 0 lies at bytes 4 and
        // 8, pair 1 at 12 and 16. The first track that matches wins, and its number is one-based.
        for (u32 k = 0; k < MdlGetU32(list); ++k)
            if (MdlGetU32(list + 4 + 8 * k) == MDL_VIS_GEOSET && MdlGetU32(list + 8 + 8 * k) == geoset) return t + 1;
    }
    return 0;
}

void PrintResult(const MdlGeomContents &c) {
    for (u32 i = 0; i < c.submodels.count; ++i) {
        const ComboGeoset g = ComboGeosetRead(c.submodels.records[i]);
        // Index counts become triangles by dividing by 3, so 36 indices print as 12. Material
        // numbers below materialCount belong to the layered table, the rest to the binary one.
        printf("geoset %u: material %u (%s), track %u, %u vertices, %u/%u/%u triangles, %u groups\n", i,
               g.material, g.material < c.materialCount ? "layered" : "binary", TrackOf(c, i), g.vertexCount,
               g.indexCounts[0] / 3, g.indexCounts[1] / 3, g.indexCounts[2] / 3, g.groupCount);
    }
    for (u32 m = 0; m < c.materialCount; ++m) {
        const MdlMaterialRecord &r = ((const MdlMaterialRecord *)c.materials)[m];
        printf("material %u: %u layers", m, r.textureCount);
        for (u32 k = 0; k < r.textureCount; ++k) {
            // The low seven bits of the name index the texture paths: 0x83 gives path 3. An index
            // past the table prints as "-".
            const u32 path = ((const MdlMaterialTexRecord *)c.materialTextures)[r.firstTexture + k].name & 0x7F;
            // The string from Narrow is a temporary that lives until printf returns, so its
            // pointer must not be kept.
            printf(" %s", path < c.texPathCount ? Narrow(c.texPaths[path]).c_str() : "-");
        }
        printf("\n");
    }
    for (u32 m = 0; m < c.materialCount2; ++m) {
        const MdlMaterial2Record &r = ((const MdlMaterial2Record *)c.materials2)[m];
        // Numbering goes on after the layered table, to match the geosets' material numbers: with
        // 3 layered materials, entry 0 here is material 3.
        printf("material %u: %s, %u textures\n", c.materialCount + m,
               r.byte1 < c.textureName2Count ? Narrow(c.textureNames2[r.byte1]).c_str() : "-", r.byte6);
    }
    printf("transforms %u\n", c.nodeCount);
}

} // namespace

int MdlToolCombine(const char *skeletonPath, const std::vector<const char *> &parts) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char folder[] = "/tmp/mdltool-XXXXXX";
    if (!mkdtemp(folder)) {
        fprintf(stderr, "mdltool: no scratch folder\n");
        return 1;
    }
    const std::string archivePath = std::string(folder) + "/combine.dat";
    wchar wide[MAX_PATH];
    HArchive archive = OsPathFromNarrow(archivePath.c_str(), wide, MAX_PATH)
                           ? ArchiveOpen(wide, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr)
                           : nullptr;
    // Stays 1 on all paths but a combination that succeeds.
    int result = 1;
    if (archive) {
        ArchiveSetDefault(archive);
        bool stored = Store(archive, FIRST_ID, skeletonPath);
        // The first file that fails ends the loop; Store has already printed why.
        for (size_t i = 0; i < parts.size() && stored; ++i) stored = Store(archive, FIRST_ID + 1 + (u32)i, parts[i]);
        CModelSkel *file = nullptr;
        std::vector<CModelGeom *> geoms;
        if (stored) {
            MdlLoadFile(ArchiveName(FIRST_ID).c_str(), nullptr, &file, nullptr);
            for (size_t i = 0; i < parts.size(); ++i) {
                CModelGeom *geom = nullptr;
                MdlLoadFile(ArchiveName(FIRST_ID + 1 + (u32)i).c_str(), &geom, nullptr, nullptr);
                // A part that does not load is kept as null, so that geoms, classFlags and parts
                // share one index.
                geoms.push_back(geom);
            }
        }
        if (file && file->IsValid()) {
            CModelSkel *skel = MdlSkeletonCreateChild(file);
            MdlFileAddRef(skel);
            CModelGeom *dst = MdlGeometryCreate(u"combined");
            // An instance that supplies all its blit textures.
            HGrTexture blits[MODEL_NUM_TEX_BLITIDS];
            for (HGrTexture &b : blits) b = (HGrTexture)(uintptr_t)1;
            std::vector<u32> classFlags(geoms.size());
            std::vector<const CModelGeom *> in(geoms.begin(), geoms.end());
            const bool ok = MdlCombineGeometry(dst, (u32)in.size(), in.data(), skel, blits, classFlags.data());
            // A part left out gives 0 (the log says why, unless it was made for another skeleton).
            for (size_t i = 0; i < parts.size(); ++i) printf("file %s: class flags %#x\n", parts[i], classFlags[i]);
            if (ok) {
                PrintResult(dst->m_contents);
                result = 0;
            } else {
                fprintf(stderr, "mdltool: the skeleton cannot take the combination\n");
            }
            // The result goes first, then the child skeleton, and only then the loaded file the
            // child was made from.
            MdlFileDestroy(dst);
            MdlFileRelease(skel, true);
        } else if (stored) {
            fprintf(stderr, "mdltool: %s has no skeleton that loads\n", skeletonPath);
        }
        // The loaded records go through the unused list.
        std::vector<CModelFile *> loaded(geoms.begin(), geoms.end());
        if (file) loaded.push_back(file);
        for (CModelFile *record : loaded) {
            if (!record) continue;
            MdlFileAddRef(record);
            MdlFileRelease(record, false);
        }
        // Has to run while the archive is still open and the default.
        MdlFlushUnusedFiles();
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
        // Closing is waited for before the archive is removed; rmdir then needs the folder to be
        // empty.
        ExeFileWaitAllClosed();
    } else {
        fprintf(stderr, "mdltool: cannot open %s\n", archivePath.c_str());
    }
    remove(archivePath.c_str());
    rmdir(folder);
    return result;
}
