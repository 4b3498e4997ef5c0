/*
 * Merges the geometries of several model files made for one skeleton into a single geometry. Each
 * file is checked as a whole, then its geosets, clouds and cloths are gathered into combo sets,
 * which hold pointers into the file's records, so the files must stay loaded until the end. A file
 * that does not fit is undone and left out while the others go on. The transforms in use are then
 * marked, the skeleton is rebuilt, and last the visibility lists, materials, geosets, clouds and
 * cloths are written to the destination, numbered in the order of the sets.
 */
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
#include "engine/model/mdlinst.h"
#include "engine/model/mdlwalk.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Visibility tracks a file may have.
constexpr u32 MDL_COMBINE_MAX_VIS_TRACKS = 256;
// An action point record's visibility track (1-based, 0 none).
constexpr u32 ACTION_POINT_OFS_TRACK = 20;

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
    if (c.listRecords.count >= MDL_COMBINE_MAX_VIS_TRACKS) return *why = "too many visibility tracks", false;
    for (u32 t = 0; t < c.listRecords.count; ++t) {
        const u8 *list = c.listRecords.records[t];
        const u32 count = MdlGetU32(list);
        for (u32 k = 0; k < count; ++k) {
            // Entries for action points are accepted but not gathered later: the result's action
            // points are taken from the skeleton, not from the files.
            const u32 type = MdlGetU32(list + 4 + MDL_LIST_ENTRY_BYTES * k);
            if (type != MDL_VIS_GEOSET && type != MDL_VIS_ACTION_POINT && type != MDL_VIS_CLOUD &&
                type != MDL_VIS_CLOTH)
                return *why = "a visibility object of a kind that is not combined", false;
        }
    }
    const u32 nodes = skel->m_contents.nodeCount;
    for (u32 i = 0; i < c.cloudCount; ++i) {
        const u8 *cloud = c.clouds + MDL_CLOUD_BYTES * i;
        if (!ComboMaterialCheck(file, MdlGetU32(cloud + MDL_CLOUD_OFS_MATERIAL), why)) return false;
        // Only a node above 0 is checked here, marked as used and renumbered later; 0 and negative
        // values go into the combined cloud as they are. The value is read as signed for that
        // reason.
        const i32 node = (i32)MdlGetU32(cloud + MDL_CLOUD_OFS_NODE);
        if (node > 0 && (u32)node >= nodes) return *why = "a cloud on a node past the skeleton", false;
    }
    for (u32 t = 0; t < c.cloudTrackCount; ++t) {
        const u8 *track = c.clouds + MDL_CLOUD_BYTES * c.cloudCount + MDL_CLOUD_TRACK_BYTES * t;
        if (MdlGetU32(track + MDL_CLOUD_TRACK_OFS_TRANSFORM) >= nodes)
            return *why = "an emitter on a transform past the skeleton", false;
    }
    for (u32 i = 0; i < c.cloths.count; ++i) {
        // The record has to start inside the file's data block, because the bytes left from there
        // are the bound for the walk. Later walks over the same record pass no real bound and
        // count on this one having succeeded.
        const u8 *record = c.cloths.records[i];
        MdlClothLayout l;
        if (!(record >= c.data && record < c.data + c.dataBytes) ||
            !MdlWalkCloth(record, (u32)(c.data + c.dataBytes - record), true, &l))
            return *why = "a cloth that does not walk", false;
        if (!ComboMaterialCheck(file, MdlClothMaterial(record), why)) return false;
        for (u32 k = 0; k < l.b; ++k)
            if (MdlGetU32(l.wordsB + 4 * k) >= nodes) return *why = "a cloth transform past the skeleton", false;
        for (u32 k = 0; k < l.record36Count; ++k)
            if (MdlGetU32(l.records36 + MDL_CLOTH_RECORD36_BYTES * k + 4) >= nodes)
                return *why = "a cloth shape on a transform past the skeleton", false;
    }
    for (u32 s = 0; s < c.submodels.count; ++s) {
        const ComboGeoset g = ComboGeosetRead(c.submodels.records[s]);
        if (!ComboMaterialCheck(file, g.material, why)) return false;
        if ((g.fvf & (GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL)) !=
                (GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL) ||
            (g.fvf & GR_FVF_DIFFUSE))
            return *why = "a vertex format without position, group or normal, or with diffuse colours", false;
        // The group sizes must add up to the length of the transform list, which the groups share
        // end to end: sizes 2, 1 and 4 need 7 entries. The sum is 64 bits wide so that it cannot
        // wrap round to the right count.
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
            // Strictly ascending, so no vertex appears twice: 3, 7, 7 is refused at the second 7.
            // The test of k lets the first vertex be 0.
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
    // Filled by position, so the values must stand in the order of TableMark's fields. A counter
    // added to the table needs a place in the struct, here and in Restore.
    TableMark m{t.combos.size(),       t.texPaths.names.size(), t.amatPaths.names.size(), {},
                t.blitUsedCount,       t.layeredMtlCount,       t.shaderCount,            t.binaryMtlCount,
                t.binaryTextureCount,  t.binaryMtlConstCount,   t.binaryMtlUVAnimCount};
    std::copy(t.blit, t.blit + MODEL_NUM_TEX_BLITIDS, m.blit);
    return m;
}

void TruncatePaths(ComboPaths *paths, size_t count) {
    while (paths->names.size() > count) {
        // name refers to the last string itself, so the byte count has to be lowered before
        // pop_back. A name of 5 characters gives back 2 x (5 + 1) = 12 bytes, its terminator
        // included.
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
        // Several sets can share a hash, so the entry is found by its pointer. It goes before the
        // set is destroyed; otherwise the hash would lead later lookups to a freed set.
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
    // Track numbers per geoset, cloud and cloth, 1-based with 0 for none: an entry for geoset 2 in
    // the first list gives track[2] = 1. When two lists name the same object, the later one wins.
    // They are needed before ComboSetGet, which takes the track along with the material to choose
    // a set.
    std::vector<u32> track(c.submodels.count, 0), cloudTrack(c.cloudCount, 0), clothTrack(c.cloths.count, 0);
    for (u32 t = 0; t < c.listRecords.count; ++t) {
        const u8 *list = c.listRecords.records[t];
        const u32 count = MdlGetU32(list);
        for (u32 k = 0; k < count; ++k) {
            const u8 *entry = list + 4 + MDL_LIST_ENTRY_BYTES * k;
            const u32 type = MdlGetU32(entry), index = MdlGetU32(entry + 4);
            if (type == MDL_VIS_GEOSET) track[index] = t + 1;
            if (type == MDL_VIS_CLOUD) cloudTrack[index] = t + 1;
            if (type == MDL_VIS_CLOTH) clothTrack[index] = t + 1;
        }
    }
    // Everything up to the path limit below can still refuse the file. The sets' geosets, clouds
    // and cloths are filled only after that, so Restore needs to undo no more than what the mark
    // records.
    const TableMark mark = Mark(*table);
    std::vector<ComboSet *> chosen(c.submodels.count, nullptr);
    std::map<ComboSet *, u32> newFvf; // formats of the combo sets this file starts
    for (u32 s = 0; s < c.submodels.count; ++s) {
        const ComboGeoset g = ComboGeosetRead(c.submodels.records[s]);
        ComboSet *combo = ComboSetGet(table, file, g.material, flags, track[s], blitPresent);
        if (!combo) continue; // needs an absent blit texture
        u32 fvf = combo->fvf;
        // A set without geosets has no format yet, and its own fields must not be written while
        // the file can still be refused. The first geoset of this file to reach it fixes the
        // format in newFvf; emplace keeps that first entry, so a second geoset of another format
        // is caught too.
        if (combo->geosets.empty()) fvf = newFvf.emplace(combo, g.fvf).first->second;
        if (fvf != g.fvf) {
            *why = "vertex formats that differ within one material";
            Restore(table, mark);
            return false;
        }
        chosen[s] = combo;
    }
    std::vector<ComboSet *> cloudSets(c.cloudCount, nullptr), clothSets(c.cloths.count, nullptr);
    for (u32 i = 0; i < c.cloudCount; ++i)
        cloudSets[i] = ComboSetGet(table, file, MdlGetU32(c.clouds + MDL_CLOUD_BYTES * i + MDL_CLOUD_OFS_MATERIAL),
                                   flags, cloudTrack[i], blitPresent);
    for (u32 i = 0; i < c.cloths.count; ++i)
        clothSets[i] = ComboSetGet(table, file, MdlClothMaterial(c.cloths.records[i]), flags, clothTrack[i],
                                   blitPresent);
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
    // Each cloud with its emitter tracks (sorted by the loader; a cloud's own keep their order) and its
    // obstacles, which follow those of the clouds before it.
    const u8 *tracks = c.clouds + MDL_CLOUD_BYTES * c.cloudCount;
    const u8 *obstacles = tracks + (MDL_CLOUD_TRACK_BYTES + MDL_CLOUD_RECORDS_PER_TRACK * MDL_CLOUD_VALUE_RECORD_BYTES) *
                                       c.cloudTrackCount;
    const u8 *types = obstacles + MDL_CLOUD_VALUE_RECORD_BYTES * c.cloudValueCount;
    for (u32 i = 0, obstacle = 0; i < c.cloudCount; ++i) {
        const u8 *cloud = c.clouds + MDL_CLOUD_BYTES * i;
        const u32 obstacleCount = MdlGetU32(cloud + MDL_CLOUD_OFS_OBSTACLE_COUNT);
        ComboSet *combo = cloudSets[i];
        if (combo) {
            ASSERTMSG(MdlGetF32(cloud + MDL_CLOUD_OFS_SCALE) >= 0, "cloud->scale >= 0");
            combo->clouds.push_back(cloud);
            for (u32 t = 0; t < c.cloudTrackCount; ++t)
                if (c.cloudTrackCloud[t] == i) combo->emitters.push_back(tracks + MDL_CLOUD_TRACK_BYTES * t);
            for (u32 k = 0; k < obstacleCount; ++k) {
                combo->obstacles.push_back(obstacles + MDL_CLOUD_VALUE_RECORD_BYTES * (obstacle + k));
                combo->obstacleTypes.push_back(MdlGetU32(types + 4 * (obstacle + k)));
            }
        }
        // Moved on even when the cloud has no set: the obstacles of all clouds lie in one row, and
        // the next cloud's begin after these. With obstacle counts 2, 3 and 1 the third cloud
        // starts at 5.
        obstacle += obstacleCount;
    }
    for (u32 i = 0; i < c.cloths.count; ++i)
        if (clothSets[i]) clothSets[i]->cloths.push_back(c.cloths.records[i]);
    return true;
}

// The transforms the clouds and cloths of the combo sets hang on are used.
void MarkEffectTransforms(const ComboTable &table, TransformRemap *remap) {
    // Without the mark these transforms might not be known as used, as no vertex need refer to
    // them. Emitter transforms are not marked here; they reach the skeleton step through Emitters.
    for (const ComboSet *combo : table.combos) {
        for (const u8 *cloud : combo->clouds) {
            const i32 node = (i32)MdlGetU32(cloud + MDL_CLOUD_OFS_NODE);
            if (node > 0) remap[node].state = MDL_REMAP_USED;
        }
        for (const u8 *record : combo->cloths) {
            MdlClothLayout l;
            MdlWalkCloth(record, UINT32_MAX, true, &l);
            for (u32 k = 0; k < l.b; ++k) remap[MdlGetU32(l.wordsB + 4 * k)].state = MDL_REMAP_USED;
            for (u32 k = 0; k < l.record36Count; ++k)
                remap[MdlGetU32(l.records36 + MDL_CLOTH_RECORD36_BYTES * k + 4)].state = MDL_REMAP_USED;
        }
    }
}

// The emitters of the combo sets in order, where each sits for the skeleton step.
std::vector<MdlCombineEmitter> Emitters(const ComboTable &table) {
    // The order is the contract: MdlCombineClouds walks sets and tracks in the same way and looks
    // up emitterActPtMap by the running number, so entry i of the map belongs to element i here.
    std::vector<MdlCombineEmitter> out;
    for (const ComboSet *combo : table.combos)
        for (const u8 *track : combo->emitters) {
            MdlCombineEmitter e{};
            for (u32 k = 0; k < 3; ++k) e.position[k] = MdlGetF32(track + MDL_CLOUD_TRACK_OFS_POSITION + 4 * k);
            e.transform = MdlGetU32(track + MDL_CLOUD_TRACK_OFS_TRANSFORM);
            out.push_back(e);
        }
    return out;
}

// Bytes of the combined cloud block and of the cloth copies.
size_t CloudBlockBytes(const ComboTable &table) {
    // Has to add up to exactly the layout MdlCombineClouds writes, because the cloths begin right
    // behind these bytes. One cloud with 2 emitter tracks and 3 obstacles takes one cloud record,
    // 2 tracks with their value records, and 3 obstacle records with 3 type words of 4 bytes.
    size_t bytes = 0;
    for (const ComboSet *combo : table.combos)
        bytes += MDL_CLOUD_BYTES * combo->clouds.size() +
                 (MDL_CLOUD_TRACK_BYTES + MDL_CLOUD_RECORDS_PER_TRACK * MDL_CLOUD_VALUE_RECORD_BYTES) *
                     combo->emitters.size() +
                 (MDL_CLOUD_VALUE_RECORD_BYTES + 4) * combo->obstacles.size();
    return bytes;
}
size_t ClothBytes(const ComboTable &table) {
    size_t bytes = 0;
    for (const ComboSet *combo : table.combos)
        for (const u8 *record : combo->cloths) {
            MdlClothLayout l;
            MdlWalkCloth(record, UINT32_MAX, true, &l);
            bytes += l.bytes;
        }
    return bytes;
}

// The clouds of all combo sets at at, in the layout the loader leaves: clouds, emitter tracks sorted by their
// action point's low byte, four zero records per track, obstacles, obstacle types; with per track its cloud
// and its position among that cloud's tracks.
void MdlCombineClouds(const ComboTable &table, const TransformRemap *remap, const u32 *emitterActPtMap, u8 *at,
                 MdlGeomContents *d) {
    u32 cloudCount = 0, trackCount = 0, obstacleCount = 0;
    for (const ComboSet *combo : table.combos) {
        cloudCount += (u32)combo->clouds.size();
        trackCount += (u32)combo->emitters.size();
        obstacleCount += (u32)combo->obstacles.size();
    }
    if (!cloudCount) return;
    u8 *clouds = at, *tracks = clouds + MDL_CLOUD_BYTES * cloudCount;
    // The value records behind the tracks are not written below; they are zero because
    // MdlCombineGeosets allocates the block zeroed.
    u8 *obstacles = tracks + (MDL_CLOUD_TRACK_BYTES + MDL_CLOUD_RECORDS_PER_TRACK * MDL_CLOUD_VALUE_RECORD_BYTES) *
                                 (size_t)trackCount;
    u8 *types = obstacles + MDL_CLOUD_VALUE_RECORD_BYTES * (size_t)obstacleCount;
    std::vector<u32> trackCloud;
    u32 cloud = 0, emitter = 0, obstacle = 0;
    for (const ComboSet *combo : table.combos) {
        size_t e = 0;
        for (const u8 *src : combo->clouds) {
            u8 *r = clouds + MDL_CLOUD_BYTES * cloud;
            memcpy(r, src, MDL_CLOUD_BYTES);
            const i32 node = (i32)MdlGetU32(r + MDL_CLOUD_OFS_NODE);
            if (node > 0) MdlPutU32(r + MDL_CLOUD_OFS_NODE, (u32)remap[node].transform);
            MdlPutU32(r + MDL_CLOUD_OFS_MATERIAL, (u32)combo->mtlIndex);
            // e runs through the emitters of this set, emitter through those of the whole result.
            // The tracks were gathered cloud by cloud, so taking each cloud's own track count in
            // turn finds its tracks; the assertion after the loop tells when the counts and the
            // gathered tracks disagree.
            for (u32 k = 0; k < MdlGetU32(src + MDL_CLOUD_OFS_TRACK_COUNT); ++k, ++e, ++emitter) {
                u8 *t = tracks + MDL_CLOUD_TRACK_BYTES * emitter;
                memcpy(t, combo->emitters[e], MDL_CLOUD_TRACK_BYTES);
                MdlPutU32(t + MDL_CLOUD_TRACK_OFS_SORT_KEY, emitterActPtMap[emitter]);
                trackCloud.push_back(cloud);
            }
            ++cloud;
        }
        ASSERTMSG(e == combo->emitters.size(), "j==emitterActPtMap.Count()");
        ASSERTMSG(combo->obstacles.size() == combo->obstacleTypes.size(), "obPlanes.Count()==obTypes.Count()");
        for (size_t k = 0; k < combo->obstacles.size(); ++k, ++obstacle) {
            memcpy(obstacles + MDL_CLOUD_VALUE_RECORD_BYTES * obstacle, combo->obstacles[k],
                   MDL_CLOUD_VALUE_RECORD_BYTES);
            MdlPutU32(types + 4 * obstacle, combo->obstacleTypes[k]);
        }
    }
    // Sorted by the action point's low byte, then numbered within their clouds.
    std::vector<u32> order(trackCount);
    for (u32 i = 0; i < trackCount; ++i) order[i] = i;
    // Compares a single byte, the low one of the key: 0x0102 comes before 0x0003, as 2 is less
    // than 3. A stable sort keeps tracks of equal key in cloud order.
    std::stable_sort(order.begin(), order.end(), [tracks](u32 a, u32 b) {
        return tracks[MDL_CLOUD_TRACK_BYTES * a + MDL_CLOUD_TRACK_OFS_SORT_KEY] <
               tracks[MDL_CLOUD_TRACK_BYTES * b + MDL_CLOUD_TRACK_OFS_SORT_KEY];
    });
    std::vector<u8> sorted((size_t)MDL_CLOUD_TRACK_BYTES * trackCount);
    u8 *cloudOf = (u8 *)ALLOCZERO(trackCount), *positionOf = (u8 *)ALLOCZERO(trackCount);
    std::vector<u32> position(cloudCount, 0);
    // Say cloud 0 has tracks with keys 5 and 1, and cloud 1 has one with key 3. Sorted, the keys
    // are 1, 3, 5; cloudOf becomes 0, 1, 0 and positionOf 0, 0, 1. Both values go into the track
    // record as well as into the arrays.
    for (u32 i = 0; i < trackCount; ++i) {
        u8 *t = &sorted[(size_t)MDL_CLOUD_TRACK_BYTES * i];
        memcpy(t, tracks + (size_t)MDL_CLOUD_TRACK_BYTES * order[i], MDL_CLOUD_TRACK_BYTES);
        const u32 c = trackCloud[order[i]];
        cloudOf[i] = t[MDL_CLOUD_TRACK_OFS_CLOUD] = (u8)c;
        positionOf[i] = t[MDL_CLOUD_TRACK_OFS_ORDINAL] = (u8)position[c]++;
    }
    memcpy(tracks, sorted.data(), sorted.size());
    d->clouds = clouds;
    d->cloudCount = cloudCount;
    d->cloudTrackCount = trackCount;
    d->cloudValueCount = obstacleCount;
    d->cloudTrackCloud = cloudOf;
    d->cloudTrackPosition = positionOf;
}

// Every cloth record of every combo set copied at at, its transforms renumbered and its material the set's.
void MdlCombineCloths(const ComboTable &table, const TransformRemap *remap, u8 *at, MdlGeomContents *d) {
    std::vector<const u8 *> copies;
    for (const ComboSet *combo : table.combos)
        for (const u8 *record : combo->cloths) {
            MdlClothLayout l;
            MdlWalkCloth(record, UINT32_MAX, true, &l);
            memcpy(at, record, l.bytes);
            for (u32 k = 0; k < l.b; ++k) {
                // The walk ran over the source record, so its pointers are turned into offsets and
                // applied to the copy. The old transform is read from the copy and replaced there;
                // the file's own record stays unchanged.
                u8 *id = at + (l.wordsB - record) + 4 * k;
                MdlPutU32(id, (u32)remap[MdlGetU32(id)].transform);
            }
            for (u32 k = 0; k < l.record36Count; ++k) {
                u8 *id = at + (l.records36 - record) + MDL_CLOTH_RECORD36_BYTES * k + 4;
                MdlPutU32(id, (u32)remap[MdlGetU32(id)].transform);
            }
            MdlPutU32(at + 8, (u32)combo->mtlIndex);
            copies.push_back(at);
            at += l.bytes;
        }
    if (copies.empty()) return;
    const u8 **records = (const u8 **)ALLOCZERO(sizeof(u8 *) * copies.size());
    std::copy(copies.begin(), copies.end(), records);
    d->cloths = {(u32)copies.size(), nullptr, records};
}

// A set of more vertices than 16-bit indices address is left out rather than drawn with wrapped indices.
void DropOversized(ComboTable *table) {
    // Only the geoset is given up: the set's clouds and cloths are still written. Sets without a
    // vertex size must be passed over before the division. This has to run before the visibility
    // lists and geosets ask HasGeoset, or the set would still be given a number.
    for (ComboSet *combo : table->combos) {
        if (combo->dropped || !combo->vertexSize || combo->verts.size() / combo->vertexSize <= MDL_COMBINE_MAX_VERTICES)
            continue;
        combo->dropped = true;
        FileNameLabel label;
        FileNameLabelInit(&label, combo->geom->FileName());
        LogPrintf(2, u"MdlCombine: a material of '%s' has more vertices than a geoset can hold", label.text);
    }
}

// Both WriteVisibility and MdlCombineGeosets go by this answer, which keeps the geoset numbers in
// the lists equal to the places of the submodel records.
bool HasGeoset(const ComboSet &combo) {
    return !combo.verts.empty() && !combo.dropped;
}

// An action point of the skeleton that a visibility track shows and hides: its position in the skeleton's
// list before the combination rebuilds it.
struct TrackedPoint {
    u32 index, track;
};

// One list per visibility track: its count, then {type, index} pairs: the skeleton's action points, then per
// combo set its geoset, its cloths and its clouds.
void WriteVisibility(const ComboTable &table, u32 trackCount, const std::vector<TrackedPoint> &points,
                     MdlGeomContents *d) {
    if (!trackCount) return;
    std::vector<std::vector<u32>> lists(trackCount);
    for (const TrackedPoint &p : points)
        lists[p.track - 1].insert(lists[p.track - 1].end(), {MDL_VIS_ACTION_POINT, p.index});
    // The numbers count through the whole result, so they advance for sets without a track as
    // well. If the first set has a geoset and no track and the second a geoset on track 2,
    // lists[1] gets the pair with geoset 1.
    u32 geoset = 0, cloth = 0, cloud = 0;
    for (const ComboSet *combo : table.combos) {
        std::vector<u32> *list = combo->visTrack ? &lists[combo->visTrack - 1] : nullptr;
        ASSERTMSG(!combo->visTrack || combo->visTrack - 1 < trackCount, "visIndex-1<skeleton->m_visTrackCount");
        if (HasGeoset(*combo)) {
            if (list) list->insert(list->end(), {MDL_VIS_GEOSET, geoset});
            ++geoset;
        }
        for (size_t k = 0; k < combo->cloths.size(); ++k, ++cloth)
            if (list) list->insert(list->end(), {MDL_VIS_CLOTH, cloth});
        for (size_t k = 0; k < combo->clouds.size(); ++k, ++cloud)
            if (list) list->insert(list->end(), {MDL_VIS_CLOUD, cloud});
    }
    // One block for all lists: lists of 2 and 0 entries take 5 + 1 words, 24 bytes. A track that
    // nothing names keeps its record with a count of 0, so that track numbers stay valid as places
    // in the record table.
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
// The data block holds them, followed by extraBytes for the clouds and cloths; the extra part is returned.
u8 *MdlCombineGeosets(const ComboTable &table, const TransformRemap *remap, size_t extraBytes, MdlGeomContents *d) {
    std::vector<const ComboSet *> sets;
    for (const ComboSet *combo : table.combos) {
        ASSERTMSG(HasGeoset(*combo) || combo->dropped || combo->vertexCount == 0 || !combo->cloths.empty() ||
                      !combo->clouds.empty(),
                  "combo.cloths.Count() || combo.clouds.Count()");
        if (HasGeoset(*combo)) sets.push_back(combo);
    }
    const u32 n = (u32)sets.size();
    // With clouds or cloths but no geoset the block is still allocated, holding only the extra
    // part; a null answer means that there is nothing to write at all.
    if (!n && !extraBytes) return nullptr;
    std::vector<std::vector<u32>> groupCounts(n), transforms(n);
    size_t bytes = 0;
    for (u32 i = 0; i < n; ++i) {
        MdlCombineGroupLists(*sets[i], remap, &groupCounts[i], &transforms[i]);
        ASSERTMSG(!groupCounts[i].empty(), "groupCounts.Count()");
        ASSERTMSG(!transforms[i].empty(), "transforms.Count()");
        const ComboSet &c = *sets[i];
        bytes += MDL_BLOATED_SUBMODEL_HEAD_BYTES + 2 * c.tris[0].size() + c.verts.size() +
                 4 * (groupCounts[i].size() + transforms[i].size());
        // A level with as many indices as the one before is taken to be the same list and is not
        // stored again. Counts of 300, 300 and 120 take 2 x 420 = 840 bytes. The writing loop
        // below skips by the same test; the assertion at the end catches a mismatch.
        if (c.tris[1].size() != c.tris[0].size()) bytes += 2 * c.tris[1].size();
        if (c.tris[2].size() != c.tris[1].size()) bytes += 2 * c.tris[2].size();
    }
    u8 *data = (u8 *)ALLOCZERO(bytes + extraBytes);
    d->data = data;
    d->dataBytes = (u32)(bytes + extraBytes);
    if (!n) return data;
    const u8 **records = (const u8 **)ALLOCZERO(sizeof(u8 *) * n);
    // Ordered by level first: level l of submodel i is at l x n + i, so the full-detail geosets
    // are the first n.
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
        // Without a g1 there is no handle to share, so a copy of g0 with its own index list is
        // tried even for an equal count. A shared level holds one more reference to the same
        // geoset.
        g2 = c.tris[2].size() == c.tris[1].size() && g1
                 ? (HGrGeoset)HandleDuplicate(g1)
                 : GrGeosetCreateCopy(g0, (u32)c.tris[2].size(), c.tris[2].data(), 0);
    }
    ASSERTMSG(at == data + bytes, "geoIndex==*geoCount");
    d->submodels = {n, nullptr, records};
    d->submodelGeosets = geosets;
    return at;
}

} // namespace

// The destination must be empty. False comes only from the skeleton step, and then the destination
// is left unfilled; files that were left out do not count as failure. outClassFlags gets an entry
// per file, 0 for one left out, though a file that was taken may have class flags of 0 too.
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
        // The file's flags count only once it has been taken. Its materials are gathered with its
        // own flags and those of the files taken before it, but not with those of later files, so
        // the order of files can matter.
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

    // One entry per node of the skeleton as it is now, before it is rebuilt. The order of the
    // steps matters: the effect transforms are marked before MdlCombineSkeleton receives the
    // array, and the check for oversized sets reads the finished vertex bytes, so it comes after
    // they are written.
    std::vector<TransformRemap> remap(sk.nodeCount, TransformRemap{});
    MdlCombineGroupRemaps(&table, remap.data());
    MarkEffectTransforms(table, remap.data());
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
    // The skeleton's action points that a visibility track names, before the skeleton step rebuilds them.
    const bool skipPoints = (flags & MODEL_GEOMETRY_FLAG_CREATE_BIT0) != 0;
    std::vector<TrackedPoint> points;
    // When action points are skipped the skeleton step is told so as well, and no list may name
    // one. A track named only by the skeleton can exceed those of the files, so trackCount is
    // raised to take it in.
    for (u32 i = 0; i < sk.actionPointCount && !skipPoints; ++i) {
        const u8 *point = sk.actionPoints + MDL_ACTION_POINT_BYTES * i;
        const u32 track = MdlGetU32(point + ACTION_POINT_OFS_TRACK);
        if (!MdlGetU32(point) || !track) continue;
        points.push_back({i, track});
        trackCount = std::max(trackCount, track);
    }
    const std::vector<MdlCombineEmitter> emitters = Emitters(table);
    std::vector<u32> emitterActPtMap(emitters.size() + 1, 0);
    u32 transformCount = 0;
    // The emitter map and the transform count come from this call, so the clouds and nodeCount can
    // be written only after it.
    const bool ok = MdlCombineSkeleton(skel, skipPoints, emitters.data(), (u32)emitters.size(), texAnimIds.data(),
                                       (u32)texAnimIds.size(), remap.data(), emitterActPtMap.data(),
                                       &transformCount);
    if (ok) {
        dst->m_geometryFlags |= flags;
        d.classFlags = classFlags;
        d.value1 = sk.modelSignature;
        d.value2 = sk.visSignature;
        WriteVisibility(table, trackCount, points, &d);
        // The numbers come first, because the geoset, cloud and cloth writers copy mtlIndex from
        // the sets. The visibility lists do not use it and can be written earlier.
        MdlCombineNumberMtls(&table);
        MdlCombinePathList(table, &d);
        MdlCombineLayeredMtls(table, &d);
        MdlCombineBinaryMtls(table, &d);
        const size_t cloudBytes = CloudBlockBytes(table);
        // The geosets' records come first in the data block, then the clouds, then the cloths;
        // MdlCombineGeosets returns where its own part ends. Clouds and cloths therefore have no
        // block of their own.
        u8 *extra = MdlCombineGeosets(table, remap.data(), cloudBytes + ClothBytes(table), &d);
        if (extra) {
            MdlCombineClouds(table, remap.data(), emitterActPtMap.data(), extra, &d);
            MdlCombineCloths(table, remap.data(), extra + cloudBytes, &d);
        }
        d.nodeCount = transformCount;
    }
    // Done on success and failure alike, and last, since the writers above still read the sets.
    for (ComboSet *combo : table.combos) ComboSetDestroy(combo);
    return ok;
}
