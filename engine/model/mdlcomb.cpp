#include "engine/model/mdlcomb.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcombint.h"
#include "engine/model/mdlformat.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Visibility tracks a file may have.
constexpr u32 MDL_COMBINE_MAX_VIS_TRACKS = 256;

void ReportSkipped(const CModelGeom *file, const char *why) {
    FileNameLabel label;
    FileNameLabelInit(&label, file->FileName());
    wchar text[128];
    StrFromUtf8(text, why, 128);
    LogPrintf(2, u"MdlCombine: '%s' is left out: %s", label.text, text);
}

// Everything of a file that the combination cannot take, before anything of it is gathered.
bool CheckFile(const CModelGeom *file, const CModelSkel *skel, const char **why) {
    const MdlGeomContents &c = file->m_contents;
    if (c.lightCount) return *why = "lights", false;
    if (c.lightningCount) return *why = "lightnings", false;
    if (c.streakCount) return *why = "streaks", false;
    if (c.cloudCount) return *why = "clouds are not combined yet", false;
    if (c.cloths.count) return *why = "cloths are not combined yet", false;
    if (c.listRecords.count >= MDL_COMBINE_MAX_VIS_TRACKS) return *why = "too many visibility tracks", false;
    for (u32 t = 0; t < c.listRecords.count; ++t) {
        const u8 *list = c.listRecords.records[t];
        const u32 count = MdlGetU32(list);
        for (u32 k = 0; k < count; ++k) {
            const u32 type = MdlGetU32(list + 4 + MDL_LIST_ENTRY_BYTES * k);
            if (type != MDL_VIS_GEOSET && type != MDL_VIS_ACTION_POINT)
                return *why = "a visibility object of a kind that is not combined", false;
        }
    }
    for (u32 s = 0; s < c.submodels.count; ++s) {
        const ComboGeoset g = ComboGeosetRead(c.submodels.records[s]);
        if (!ComboMaterialCheck(file, g.material, why)) return false;
        if ((g.fvf & (GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL)) !=
                (GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL) ||
            (g.fvf & GR_FVF_DIFFUSE))
            return *why = "a vertex format without position, group or normal, or with diffuse colours", false;
        u64 bones = 0;
        for (u32 k = 0; k < g.groupCount; ++k) {
            const u32 n = MdlGetU32(g.groups + 4 * k);
            if (!n || n > MAX_TRANSFORM_IDS) return *why = "a vertex group of more than four transforms", false;
            bones += n;
        }
        if (bones != g.boneCount) return *why = "vertex groups that do not add up to their transforms", false;
        for (u32 k = 0; k < g.boneCount; ++k)
            if (MdlGetU32(g.bones + 4 * k) >= skel->m_contents.nodeCount)
                return *why = "a transform past the skeleton", false;
        for (u32 v = 0; v < g.vertexCount; ++v)
            if (MdlGetU32(g.vertices + (size_t)g.vertexSize * v + 12) >= g.groupCount)
                return *why = "a vertex group past the groups", false;
        u32 last = 0;
        for (u32 k = 0; k < g.seamCount; ++k) {
            const u32 v = MdlGetU32(g.seams + MDL_LOCKED_VERTEX_BYTES * k);
            if (v >= g.vertexCount || (k && v <= last)) return *why = "seam vertices out of order", false;
            last = v;
        }
    }
    return true;
}

// What a file's gather may add to the table, to be taken back when the file turns out not to fit.
struct TableMark {
    size_t combos, texPaths, amatPaths;
    ComboTable::BlitSlot blit[MODEL_NUM_TEX_BLITIDS];
    u32 blitUsedCount, layeredMtlCount, shaderCount, binaryMtlCount, binaryTextureCount, binaryMtlConstCount,
        binaryMtlUVAnimCount;
};

TableMark Mark(const ComboTable &t) {
    TableMark m{t.combos.size(),       t.texPaths.names.size(), t.amatPaths.names.size(), {},
                t.blitUsedCount,       t.layeredMtlCount,       t.shaderCount,            t.binaryMtlCount,
                t.binaryTextureCount,  t.binaryMtlConstCount,   t.binaryMtlUVAnimCount};
    std::copy(t.blit, t.blit + MODEL_NUM_TEX_BLITIDS, m.blit);
    return m;
}

void TruncatePaths(ComboPaths *paths, size_t count) {
    while (paths->names.size() > count) {
        const std::u16string &name = paths->names.back();
        for (auto it = paths->index.begin(); it != paths->index.end(); ++it) {
            if (it->second == paths->names.size() - 1) {
                paths->index.erase(it);
                break;
            }
        }
        paths->bytes -= 2 * ((u32)name.size() + 1);
        paths->names.pop_back();
    }
}

void Restore(ComboTable *t, const TableMark &m) {
    while (t->combos.size() > m.combos) {
        ComboSet *combo = t->combos.back();
        auto range = t->comboHash.equal_range(combo->hash);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == combo) {
                t->comboHash.erase(it);
                break;
            }
        }
        t->combos.pop_back();
        ComboSetDestroy(combo);
    }
    TruncatePaths(&t->texPaths, m.texPaths);
    TruncatePaths(&t->amatPaths, m.amatPaths);
    std::copy(m.blit, m.blit + MODEL_NUM_TEX_BLITIDS, t->blit);
    t->blitUsedCount = m.blitUsedCount;
    t->layeredMtlCount = m.layeredMtlCount;
    t->shaderCount = m.shaderCount;
    t->binaryMtlCount = m.binaryMtlCount;
    t->binaryTextureCount = m.binaryTextureCount;
    t->binaryMtlConstCount = m.binaryMtlConstCount;
    t->binaryMtlUVAnimCount = m.binaryMtlUVAnimCount;
}

// One file's geosets into the combo sets; false (with *why, the table as before) when they do not fit.
bool GatherFile(ComboTable *table, const CModelGeom *file, u32 flags, const HGrTexture *blitPresent,
                const char **why) {
    const MdlGeomContents &c = file->m_contents;
    std::vector<u32> track(c.submodels.count, 0);
    for (u32 t = 0; t < c.listRecords.count; ++t) {
        const u8 *list = c.listRecords.records[t];
        const u32 count = MdlGetU32(list);
        for (u32 k = 0; k < count; ++k) {
            const u8 *entry = list + 4 + MDL_LIST_ENTRY_BYTES * k;
            if (MdlGetU32(entry) == MDL_VIS_GEOSET) track[MdlGetU32(entry + 4)] = t + 1;
        }
    }
    const TableMark mark = Mark(*table);
    std::vector<ComboSet *> chosen(c.submodels.count, nullptr);
    std::map<ComboSet *, u32> newFvf; // formats of the combo sets this file starts
    for (u32 s = 0; s < c.submodels.count; ++s) {
        const ComboGeoset g = ComboGeosetRead(c.submodels.records[s]);
        ComboSet *combo = ComboSetGet(table, file, g.material, flags, track[s], blitPresent);
        if (!combo) continue; // needs an absent blit texture
        u32 fvf = combo->fvf;
        if (combo->geosets.empty()) fvf = newFvf.emplace(combo, g.fvf).first->second;
        if (fvf != g.fvf) {
            *why = "vertex formats that differ within one material";
            Restore(table, mark);
            return false;
        }
        chosen[s] = combo;
    }
    if (table->texPaths.names.size() > MDL_COMBINE_NO_PATH) {
        *why = "more texture paths than a material can name";
        Restore(table, mark);
        return false;
    }
    for (u32 s = 0; s < c.submodels.count; ++s) {
        ComboSet *combo = chosen[s];
        if (!combo) continue;
        const ComboGeoset g = ComboGeosetRead(c.submodels.records[s]);
        if (combo->geosets.empty()) {
            combo->fvf = g.fvf;
            combo->vertexSize = g.vertexSize;
        }
        combo->geosets.push_back(c.submodels.records[s]);
        for (u32 l = 0; l < 3; ++l) combo->indexCounts[l] += g.indexCounts[l];
        combo->vertexCount += g.vertexCount;
    }
    return true;
}

// A set of more vertices than 16-bit indices address is left out rather than drawn with wrapped indices.
void DropOversized(ComboTable *table) {
    for (ComboSet *combo : table->combos) {
        if (combo->dropped || !combo->vertexSize || combo->verts.size() / combo->vertexSize <= MDL_COMBINE_MAX_VERTICES)
            continue;
        combo->dropped = true;
        FileNameLabel label;
        FileNameLabelInit(&label, combo->geom->FileName());
        LogPrintf(2, u"MdlCombine: a material of '%s' has more vertices than a geoset can hold", label.text);
    }
}

bool HasGeoset(const ComboSet &combo) {
    return !combo.verts.empty() && !combo.dropped;
}

// One list per visibility track: its count, then {type, index} pairs.
void WriteVisibility(const ComboTable &table, u32 trackCount, MdlGeomContents *d) {
    if (!trackCount) return;
    std::vector<std::vector<u32>> lists(trackCount);
    u32 geoset = 0;
    for (const ComboSet *combo : table.combos) {
        if (!HasGeoset(*combo)) continue;
        if (combo->visTrack) {
            ASSERTMSG(combo->visTrack - 1 < trackCount, "visIndex-1<skeleton->m_visTrackCount");
            lists[combo->visTrack - 1].insert(lists[combo->visTrack - 1].end(), {MDL_VIS_GEOSET, geoset});
        }
        ++geoset;
    }
    size_t words = 0;
    for (const auto &l : lists) words += 1 + l.size();
    u8 *block = (u8 *)ALLOCZERO(4 * words);
    const u8 **records = (const u8 **)ALLOCZERO(sizeof(u8 *) * trackCount);
    u8 *at = block;
    for (u32 t = 0; t < trackCount; ++t) {
        records[t] = at;
        MdlPutU32(at, (u32)lists[t].size() / 2);
        at += 4;
        for (u32 w : lists[t]) {
            MdlPutU32(at, w);
            at += 4;
        }
    }
    d->listRecords = {trackCount, block, records};
}

// The submodel records of the result (the bloated layout, the bone list holding the result's transforms)
// and their three geosets each.
void WriteGeosets(const ComboTable &table, const TransformRemap *remap, MdlGeomContents *d) {
    std::vector<const ComboSet *> sets;
    for (const ComboSet *combo : table.combos) {
        // A set without vertices would hold only clouds or cloths, which are not gathered.
        ASSERTMSG(HasGeoset(*combo) || combo->dropped || combo->vertexCount == 0, "combo.cloths.Count() || combo.clouds.Count()");
        if (HasGeoset(*combo)) sets.push_back(combo);
    }
    const u32 n = (u32)sets.size();
    if (!n) return;
    std::vector<std::vector<u32>> groupCounts(n), transforms(n);
    size_t bytes = 0;
    for (u32 i = 0; i < n; ++i) {
        MdlCombineGroupLists(*sets[i], remap, &groupCounts[i], &transforms[i]);
        ASSERTMSG(!groupCounts[i].empty(), "groupCounts.Count()");
        ASSERTMSG(!transforms[i].empty(), "transforms.Count()");
        const ComboSet &c = *sets[i];
        bytes += MDL_BLOATED_SUBMODEL_HEAD_BYTES + 2 * c.tris[0].size() + c.verts.size() +
                 4 * (groupCounts[i].size() + transforms[i].size());
        if (c.tris[1].size() != c.tris[0].size()) bytes += 2 * c.tris[1].size();
        if (c.tris[2].size() != c.tris[1].size()) bytes += 2 * c.tris[2].size();
    }
    u8 *data = (u8 *)ALLOCZERO(bytes);
    const u8 **records = (const u8 **)ALLOCZERO(sizeof(u8 *) * n);
    HGrGeoset *geosets = (HGrGeoset *)ALLOCZERO(sizeof(HGrGeoset) * 3 * n);
    u8 *at = data;
    for (u32 i = 0; i < n; ++i) {
        const ComboSet &c = *sets[i];
        const u32 vertexCount = (u32)(c.verts.size() / c.vertexSize);
        records[i] = at;
        MdlPutU16(at, (u32)c.mtlIndex);
        MdlPutU16(at + 2, 0);
        for (u32 l = 0; l < 3; ++l) MdlPutU32(at + 4 + 4 * l, (u32)c.tris[l].size());
        MdlPutU32(at + 16, vertexCount);
        MdlPutU32(at + 20, c.fvf);
        MdlPutU32(at + 24, (u32)groupCounts[i].size());
        MdlPutU32(at + 28, (u32)transforms[i].size());
        MdlPutU32(at + 32, 0);
        at += MDL_BLOATED_SUBMODEL_HEAD_BYTES;
        for (u32 l = 0; l < 3; ++l) {
            if (l && c.tris[l].size() == c.tris[l - 1].size()) continue;
            for (u16 index : c.tris[l]) {
                MdlPutU16(at, index);
                at += 2;
            }
        }
        memcpy(at, c.verts.data(), c.verts.size());
        at += c.verts.size();
        for (u32 w : groupCounts[i]) MdlPutU32(at, w), at += 4;
        for (u32 w : transforms[i]) MdlPutU32(at, w), at += 4;

        HGrGeoset &g0 = geosets[i], &g1 = geosets[n + i], &g2 = geosets[2 * n + i];
        g0 = GrGeosetCreateGrouped(vertexCount, c.fvf, c.verts.data(), (u32)c.tris[0].size(), c.tris[0].data(),
                                   (u32)groupCounts[i].size(), groupCounts[i].data(), (u32)transforms[i].size(),
                                   transforms[i].data(), 0);
        if (!g0) continue; // logged by the graphics core; the set draws nothing
        g1 = c.tris[1].size() == c.tris[0].size()
                 ? (HGrGeoset)HandleDuplicate(g0)
                 : GrGeosetCreateCopy(g0, (u32)c.tris[1].size(), c.tris[1].data(), 0);
        g2 = c.tris[2].size() == c.tris[1].size() && g1
                 ? (HGrGeoset)HandleDuplicate(g1)
                 : GrGeosetCreateCopy(g0, (u32)c.tris[2].size(), c.tris[2].data(), 0);
    }
    ASSERTMSG(at == data + bytes, "geoIndex==*geoCount");
    d->data = data;
    d->submodels = {n, nullptr, records};
    d->submodelGeosets = geosets;
}

} // namespace

bool MdlCombineGeometry(CModelGeom *dst, u32 fileCount, const CModelGeom *const *files, CModelSkel *skel,
                        const HGrTexture blitPresent[MODEL_NUM_TEX_BLITIDS], u32 *outClassFlags) {
    MdlGeomContents &d = dst->m_contents;
    ASSERTMSG(!d.submodels.count, "!m_geoCount");
    ASSERTMSG(!d.submodelGeosets, "!m_geosets");
    ASSERTMSG(!d.data, "!m_geoHdrs");
    ASSERTMSG(!d.cloths.count, "!m_clothCount");
    ASSERTMSG(!d.lightningCount, "!m_lightningSystemCount");
    ASSERTMSG(!d.lightnings, "!m_lightningSystems");
    const MdlSkelContents &sk = skel->m_contents;

    MdlCombine::Pools pools;
    ComboTable table{};
    table.pools = &pools;
    for (ComboTable::BlitSlot &slot : table.blit) slot = {false, -1};

    u32 flags = 0, classFlags = 0, trackCount = 0;
    for (u32 i = 0; i < fileCount; ++i) {
        const CModelGeom *file = files[i];
        const MdlGeomContents &c = file->m_contents;
        outClassFlags[i] = 0;
        // A part made for another skeleton or other visibility tracks is left out without a word.
        if (c.value1 != sk.modelSignature || c.value2 != sk.visSignature) continue;
        const char *why = nullptr;
        const u32 fileFlags = flags | file->m_geometryFlags;
        if (!CheckFile(file, skel, &why) || !GatherFile(&table, file, fileFlags, blitPresent, &why)) {
            ReportSkipped(file, why);
            continue;
        }
        outClassFlags[i] = c.classFlags;
        classFlags |= c.classFlags;
        flags = fileFlags;
        trackCount = std::max(trackCount, c.listRecords.count);
    }

    std::vector<TransformRemap> remap(sk.nodeCount, TransformRemap{});
    MdlCombineGroupRemaps(&table, remap.data());
    MdlCombineCopyVertices(&table, remap.data());
    MdlCombineSeamGroups(&table, remap.data());
    MdlCombineNumberGroups(&table, skel);
    MdlCombineWriteVertices(&table);
    MdlCombineWriteTris(&table);
    DropOversized(&table);

    // The texture animations the result's layers and UV animations name.
    std::vector<u32> texAnimIds;
    for (const ComboSet *combo : table.combos) {
        for (u32 id : combo->texAnimIds)
            if (id) texAnimIds.push_back(id);
        if (combo->mtlType == BINARY_MTL)
            for (u32 k = 0; k < combo->binary->byte8; ++k)
                if (combo->uvAnims[k].word1) texAnimIds.push_back(combo->uvAnims[k].word1);
    }
    u32 transformCount = 0, emitterMap = 0;
    const bool ok = MdlCombineSkeleton(skel, (flags & MODEL_GEOMETRY_FLAG_CREATE_BIT0) != 0, nullptr, 0,
                                       texAnimIds.data(), (u32)texAnimIds.size(), remap.data(), &emitterMap,
                                       &transformCount);
    if (ok) {
        dst->m_geometryFlags |= flags;
        d.classFlags = classFlags;
        d.value1 = sk.modelSignature;
        d.value2 = sk.visSignature;
        WriteVisibility(table, trackCount, &d);
        MdlCombineNumberMtls(&table);
        MdlCombinePathList(table, &d);
        MdlCombineLayeredMtls(table, &d);
        MdlCombineBinaryMtls(table, &d);
        WriteGeosets(table, remap.data(), &d);
        d.nodeCount = transformCount;
    }
    for (ComboSet *combo : table.combos) ComboSetDestroy(combo);
    return ok;
}
