// The vertex side of the combination: inside every combo set the vertex groups of all source geosets are
// merged into one set of groups (up to four skeleton transforms each), the vertices are written ordered by
// group, the seam vertices where parts meet become one vertex per combo set and texture coordinates with
// one common position, normal and group, and the three index lists are rebuilt. Runs of consecutive
// ordinary vertices with one group are one record, so the records grow with the group changes and seam
// vertices, not with the vertex count.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcombint.h"
#include "engine/model/mdlfvf.h"

#include <algorithm>
#include <cstring>

using namespace MdlCombine;

namespace {

// The offsets are fixed rather than derived from the fvf, so they hold just for vertices laid out
// as a 12-byte position, the 4-byte group at 12 and the normal at 16.
constexpr u32 VERTEX_OFS_GROUP = 12;
constexpr u32 VERTEX_OFS_NORMAL = 16;

// The rotation makes the hash depend on the order of the ids: 1 then 2 gives 80, 2 then 1 gives
// 136. GroupDataGet therefore sorts before it hashes.
u32 Rotl3(u32 h) {
    return (h << 3) | (h >> 29);
}

u32 VertexGroup(const u8 *vertex) {
    return MdlGetU32(vertex + VERTEX_OFS_GROUP);
}

// The ids in a GroupData are geo-anim indices of the source skeleton, so they index remap
// directly; the result's own transform numbers are assigned later from these states.
void MarkUsed(TransformRemap *remap, const GroupData *group) {
    for (u32 i = 0; i < group->transformCount; ++i) remap[group->transforms[i]].state = MDL_REMAP_USED;
}

bool TexCoordsEqual(const ComboSet &combo, const u8 *a, const u8 *b) {
    // Without texture coordinates every copy of a seam vertex looks the same.
    if (!(combo.fvf & GR_FVF_TEXCOORD_MASK)) return true;
    return MdlFvfTexCoordsEqual(combo.fvf, combo.vertexSize, a, b) != 0;
}

} // namespace

// Nothing is copied: the pointers in the result point into the record, which must outlive them.
// Each block starts where the counts of the blocks before it end, in the order index lists,
// vertices, groups, bones, seams.
ComboGeoset ComboGeosetRead(const u8 *record) {
    ComboGeoset g{};
    g.material = MdlGetU16(record);
    for (u32 l = 0; l < 3; ++l) g.indexCounts[l] = MdlGetU32(record + 4 + 4 * l);
    g.vertexCount = MdlGetU32(record + 16);
    g.fvf = MdlGetU32(record + 20);
    g.groupCount = MdlGetU32(record + 24);
    g.boneCount = MdlGetU32(record + 28);
    g.seamCount = MdlGetU32(record + 32);
    g.vertexSize = GrFvfGetSize(g.fvf);
    const u8 *at = record + MDL_BLOATED_SUBMODEL_HEAD_BYTES;
    g.indices[0] = at;
    at += 2 * (size_t)g.indexCounts[0];
    // A list with the same count as the one before it has no storage of its own and shares that
    // list. With counts 300, 300, 120, lists 0 and 1 both start after the head, list 2 starts 600
    // bytes later and the vertices 840 bytes after the head.
    g.indices[1] = g.indices[0];
    if (g.indexCounts[1] != g.indexCounts[0]) {
        g.indices[1] = at;
        at += 2 * (size_t)g.indexCounts[1];
    }
    g.indices[2] = g.indices[1];
    if (g.indexCounts[2] != g.indexCounts[1]) {
        g.indices[2] = at;
        at += 2 * (size_t)g.indexCounts[2];
    }
    g.vertices = at;
    at += (size_t)g.vertexCount * g.vertexSize;
    g.groups = at;
    at += 4 * (size_t)g.groupCount;
    g.bones = at;
    at += 4 * (size_t)g.boneCount;
    g.seams = at;
    return g;
}

// Finds the combo set's group with these transforms or makes it. The order of the ids does not
// matter, but repeated ids are not merged, so {3, 3} and {3} are different groups.
GroupData *GroupDataGet(ComboTable *table, ComboSet *combo, u32 count, const u32 *ids) {
    ASSERTMSG(count <= MAX_TRANSFORM_IDS, "transformCount <= MAX_TRANSFORM_IDS");
    u32 sorted[MAX_TRANSFORM_IDS];
    std::copy(ids, ids + count, sorted);
    std::sort(sorted, sorted + count);
    u32 h = 0;
    for (u32 i = 0; i < count; ++i) h = Rotl3(h ^ sorted[i]);
    // Different transform lists can share a hash, so the lists themselves are compared before a
    // group is reused.
    auto range = combo->groupHash.equal_range(h);
    for (auto it = range.first; it != range.second; ++it) {
        GroupData *g = it->second;
        if (g->transformCount == count && std::equal(sorted, sorted + count, g->transforms)) return g;
    }
    // The combo's list and hash keep pointers to pool entries, so the pool must not move its
    // elements when it grows.
    table->pools->groups.emplace_back();
    GroupData *g = &table->pools->groups.back();
    g->hash = h;
    // A group starts without a number; it gets one in MdlCombineNumberGroups if vertices have been
    // put on its list by then, which the flags record.
    g->flags = 0;
    g->index = -1;
    g->transformCount = count;
    std::copy(sorted, sorted + count, g->transforms);
    combo->groups.push_back(g);
    combo->groupHash.emplace(h, g);
    return g;
}

// Fills geosetGroups[s][k], the merged group for group k of source geoset s.
// MdlCombineCopyVertices looks every vertex's group up there, so this must run first.
void MdlCombineGroupRemaps(ComboTable *table, TransformRemap *) {
    for (ComboSet *combo : table->combos) {
        combo->geosetGroups.resize(combo->geosets.size());
        for (size_t s = 0; s < combo->geosets.size(); ++s) {
            const ComboGeoset g = ComboGeosetRead(combo->geosets[s]);
            // The groups store just their transform counts; one cursor cuts the shared bone list
            // into slices. Counts 1, 2 over bones 5, 7, 9 give the groups {5} and {7, 9}, and the
            // cursor must end exactly at the list's end.
            const u8 *bone = g.bones, *boneTerm = g.bones + 4 * (size_t)g.boneCount;
            std::vector<GroupData *> &remap = combo->geosetGroups[s];
            remap.resize(g.groupCount);
            for (u32 k = 0; k < g.groupCount; ++k) {
                const u32 n = MdlGetU32(g.groups + 4 * k);
                u32 ids[MAX_TRANSFORM_IDS];
                ASSERTMSG(n <= MAX_TRANSFORM_IDS && bone + 4 * n <= boneTerm, "transforms==transTerm");
                for (u32 i = 0; i < n; ++i, bone += 4) ids[i] = MdlGetU32(bone);
                remap[k] = GroupDataGet(table, combo, n, ids);
            }
            ASSERTMSG(bone == boneTerm, "transforms==transTerm");
        }
    }
}

// Plans the output without writing vertices: each run or seam vertex becomes a record on its
// group's list. The vertexRemap entries are just sized here and get their values in
// MdlCombineWriteVertices.
void MdlCombineCopyVertices(ComboTable *table, TransformRemap *remap) {
    Pools &pools = *table->pools;
    for (ComboSet *combo : table->combos) {
        combo->vertexRemap.resize(combo->geosets.size());
        for (u32 s = 0; s < (u32)combo->geosets.size(); ++s) {
            const ComboGeoset g = ComboGeosetRead(combo->geosets[s]);
            combo->vertexRemap[s].assign(g.vertexCount, 0);
            const std::vector<GroupData *> &groups = combo->geosetGroups[s];
            const u8 *seam = g.seams, *seamTerm = g.seams + (size_t)MDL_LOCKED_VERTEX_BYTES * g.seamCount;
            // Seam records must be in rising vertex order, because just the next one is compared
            // with the current vertex. Past the last record UINT32_MAX matches no index, so the
            // remaining vertices are ordinary.
            auto nextSeam = [&]() { return seam < seamTerm ? MdlGetU32(seam) : UINT32_MAX; };
            u32 i = 0;
            while (i < g.vertexCount) {
                const u8 *vertex = g.vertices + (size_t)g.vertexSize * i;
                const u32 groupNumber = VertexGroup(vertex);
                GroupData *group = groups[groupNumber];
                pools.copies.push_back({1, vertex, i, s, nullptr});
                CopyVertex *cv = &pools.copies.back();
                if (i != nextSeam()) {
                    // Seam vertices do not mark their transforms here. MdlCombineSeamGroups first
                    // tries to manage with the transforms that ordinary vertices need anyway.
                    MarkUsed(remap, group);
                    // A run ends at a group change, a seam vertex or the end of the geoset. Groups
                    // 2, 2, 2, 5 with a seam at index 1 give four records of one vertex each,
                    // since the seam splits the first three.
                    u32 end = i + 1;
                    while (end < g.vertexCount && end != nextSeam() &&
                           VertexGroup(g.vertices + (size_t)g.vertexSize * end) == groupNumber)
                        ++end;
                    cv->vertexCount = end - i;
                    group->list.push_back(cv);
                    group->flags |= GROUP_FLAG_VERTICES;
                    i = end;
                    continue;
                }
                // The two words after the vertex index identify the seam point. The hash belongs
                // to the whole table, so copies in different combo sets meet in one SeamVertex.
                const u32 key0 = MdlGetU32(seam + 4), key1 = MdlGetU32(seam + 8);
                const u64 key = ((u64)key1 << 32) | key0;
                SeamVertex *sv;
                auto found = table->seamHash.find(key);
                if (found == table->seamHash.end()) {
                    pools.seamVertices.emplace_back();
                    sv = &pools.seamVertices.back();
                    sv->key[0] = key0;
                    sv->key[1] = key1;
                    // The first copy found supplies the position and normal for all later copies
                    // with this key, which keeps the joined surfaces from parting.
                    memcpy(sv->position, vertex, sizeof(sv->position));
                    memcpy(sv->normal, vertex + VERTEX_OFS_NORMAL, sizeof(sv->normal));
                    sv->one = 1.0f;
                    table->seamHash.emplace(key, sv);
                    table->seamVertices.push_back(sv);
                } else {
                    sv = found->second;
                }
                pools.seamGroups.push_back({group});
                sv->groups.push_back(&pools.seamGroups.back());
                SeamCopyCmd *match = nullptr;
                // Copies in one combo set with equal texture coordinates can share an output
                // vertex; a difference in either needs a vertex of its own.
                for (SeamCopyCmd *cmd : sv->cmds) {
                    if (cmd->combo == combo && TexCoordsEqual(*combo, cmd->lead->srcVert, vertex)) {
                        match = cmd;
                        break;
                    }
                }
                // A follower goes on no group list, so it is not written. Its source index is
                // later redirected to the lead's output vertex.
                if (match) {
                    match->verts.push_back(cv);
                } else {
                    pools.seamCopyCmds.push_back({cv, {}, group, combo});
                    sv->cmds.push_back(&pools.seamCopyCmds.back());
                    // Just the lead points to the seam vertex; MdlCombineWriteVertices asserts
                    // that followers do not.
                    cv->seamVert = sv;
                    group->list.push_back(cv);
                    group->flags |= GROUP_FLAG_VERTICES;
                }
                ++i;
                seam += MDL_LOCKED_VERTEX_BYTES;
            }
            ASSERTMSG(i == g.vertexCount, "srcVertexIndex == geoHdr.vertexCount");
            ASSERTMSG(seam == seamTerm, "seamTerm==currSeamVert");
        }
    }
}

// Gives all copies of a seam vertex the same transforms: the union of its groups' transforms that
// are already in use. Groups {3, 7} and {7, 9} become {3, 7, 9}, or {3, 7} when 9 is unused. It
// reads the states set by MdlCombineCopyVertices, so that must have finished for all sets.
void MdlCombineSeamGroups(ComboTable *table, TransformRemap *remap) {
    for (SeamVertex *sv : table->seamVertices) {
        u32 ids[MAX_TRANSFORM_IDS], count = 0;
        for (const SeamGroup *sg : sv->groups) {
            for (u32 i = 0; i < sg->group->transformCount; ++i) {
                const u32 t = sg->group->transforms[i];
                if (remap[t].state == MDL_REMAP_UNUSED || std::find(ids, ids + count, t) != ids + count) continue;
                if (count < MAX_TRANSFORM_IDS)
                    ids[count++] = t;
                else
                    LogPrintf(2, u"too many seam groups for combine");
            }
        }
        // With no transform in use, the copies stay in their own groups and those transforms
        // become used. Seam vertices later in the list then see them as used, so the list order
        // affects the result.
        if (!count) {
            for (const SeamGroup *sg : sv->groups) MarkUsed(remap, sg->group);
            continue;
        }
        for (SeamCopyCmd *cmd : sv->cmds) {
            GroupData *g = GroupDataGet(table, cmd->combo, count, ids);
            if (g == cmd->group) continue;
            std::vector<CopyVertex *> &old = cmd->group->list;
            // A lead is on exactly one list, that of cmd->group, so the search finds it. Both must
            // change together or the vertex would be written twice or lost.
            old.erase(std::find(old.begin(), old.end(), cmd->lead));
            // An emptied group loses its flag and so takes up no group number.
            if (old.empty()) cmd->group->flags &= ~GROUP_FLAG_VERTICES;
            g->list.push_back(cmd->lead);
            g->flags |= GROUP_FLAG_VERTICES;
            cmd->group = g;
        }
    }
}

// Must follow MdlCombineSeamGroups, which can still create, fill and empty groups. Numbers follow
// the order of combo->groups, skipping groups without flags.
void MdlCombineNumberGroups(ComboTable *table, const CModelSkel *skel) {
    bool tooMany = false;
    for (ComboSet *combo : table->combos) {
        i32 next = 0;
        for (GroupData *g : combo->groups)
            if (g->flags) g->index = next++;
        if ((u32)next > MDL_COMBINE_MAX_GROUPS) {
            // A group number is a byte of the geoset: such a set is left out rather than drawn with wrong
            // groups.
            combo->dropped = true;
            tooMany = true;
        }
    }
    if (tooMany) {
        FileNameLabel label;
        FileNameLabelInit(&label, skel->FileName());
        LogPrintf(2, u"Too many groups for '%s'", label.text);
    }
}

// Uses the same order and flag test as the numbering, so entry k of groupCounts describes group k.
// The transforms list must be empty on entry, as the closing assertion compares its whole size
// with the sum, and remap must already hold the result's transform numbers.
void MdlCombineGroupLists(const ComboSet &combo, const TransformRemap *remap, std::vector<u32> *groupCounts,
                          std::vector<u32> *transforms) {
    u32 sum = 0;
    for (const GroupData *g : combo.groups) {
        if (!g->flags) continue;
        groupCounts->push_back(g->transformCount);
        sum += g->transformCount;
        for (u32 i = 0; i < g->transformCount; ++i) {
            const i32 t = remap[g->transforms[i]].transform;
            ASSERTMSG(t != -1, "(unsigned)-1!=transformRemap[group->transforms[i]].transform");
            transforms->push_back((u32)t);
        }
    }
    ASSERTMSG(sum == transforms->size(), "sum == transforms->Count()");
}

// Writes the vertices group by group and completes vertexRemap, which MdlCombineWriteTris needs.
// The group indices must be final by now.
void MdlCombineWriteVertices(ComboTable *table) {
    for (ComboSet *combo : table->combos) {
        const u32 size = combo->vertexSize;
        // This is an upper limit: followers of seam vertices are not written, so 10 source
        // vertices with 2 followers leave 8, and the buffer is cut to that at the end.
        combo->verts.assign((size_t)combo->vertexCount * size, 0);
        u8 *out = combo->verts.data();
        u32 at = 0;
        for (const GroupData *g : combo->groups) {
            for (const CopyVertex *cv : g->list) {
                ASSERTMSG(at + cv->vertexCount <= combo->vertexCount, "dstVert <= combo.verts.Term()");
                memcpy(out + (size_t)at * size, cv->srcVert, (size_t)cv->vertexCount * size);
                std::vector<u32> &remap = combo->vertexRemap[cv->srcGeoset];
                for (u32 k = 0; k < cv->vertexCount; ++k) {
                    // The copied group number counted within the source geoset and must be
                    // replaced. A run from source index 4 with 3 vertices, written at 10, also
                    // maps 4, 5, 6 to 10, 11, 12.
                    MdlPutU32(out + (size_t)(at + k) * size + VERTEX_OFS_GROUP, (u32)g->index);
                    remap[cv->srcIndex + k] = at + k;
                }
                if (const SeamVertex *sv = cv->seamVert) {
                    ASSERTMSG(cv->vertexCount == 1, "1==cv->vertexCount");
                    u8 *vertex = out + (size_t)at * size;
                    // The seam's common values must go in after the copy, which brought along this
                    // geoset's own position and normal.
                    memcpy(vertex, sv->position, sizeof(sv->position));
                    memcpy(vertex + VERTEX_OFS_NORMAL, sv->normal, sizeof(sv->normal));
                    // The seam vertex also lists commands led by other records; each of those
                    // redirects its followers when its own lead is written.
                    for (const SeamCopyCmd *cmd : sv->cmds) {
                        if (cmd->lead != cv) continue;
                        for (const CopyVertex *scv : cmd->verts) {
                            ASSERTMSG(scv->vertexCount == 1, "1==scv->vertexCount");
                            ASSERTMSG(!scv->seamVert, "!scv->seamVert");
                            combo->vertexRemap[scv->srcGeoset][scv->srcIndex] = at;
                        }
                    }
                }
                at += cv->vertexCount;
            }
        }
        combo->verts.resize((size_t)at * size);
    }
    // The seam records are done with.
    table->seamHash.clear();
    table->seamVertices.clear();
    table->pools->seamVertices.clear();
    table->pools->seamGroups.clear();
    table->pools->seamCopyCmds.clear();
}

// Source indices count within their geoset, so each goes through that geoset's own remap. The
// lists are joined in geoset order.
void MdlCombineWriteTris(ComboTable *table) {
    for (ComboSet *combo : table->combos) {
        for (u32 l = 0; l < 3; ++l) {
            if (!combo->indexCounts[l]) continue;
            std::vector<u16> &tris = combo->tris[l];
            tris.reserve(combo->indexCounts[l]);
            for (u32 s = 0; s < (u32)combo->geosets.size(); ++s) {
                const ComboGeoset g = ComboGeosetRead(combo->geosets[s]);
                const std::vector<u32> &remap = combo->vertexRemap[s];
                for (u32 i = 0; i < g.indexCounts[l]; ++i)
                    tris.push_back((u16)(remap[MdlGetU16(g.indices[l] + 2 * i)] & 0xFFFF));
            }
            ASSERTMSG(tris.size() >= combo->indexCounts[l], "indexCount>=combo.indexCounts[detailIndex]");
            ASSERTMSG(tris.size() == combo->indexCounts[l], "dstTriPtr==combo.tris[detailIndex].Term()");
        }
    }
}
