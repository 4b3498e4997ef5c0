/*
 * Cuts a skeleton down to the geo-anims a combined model needs and renumbers everything that
 * refers to them. MdlCombineSkeleton drives the work: it merges the action points, numbers the
 * bones, then applies the result to the lineage skeletons and to the skeleton itself. The steps
 * share the TransformRemap array, one entry per old geo-anim, whose states come in from the caller
 * and whose numbers, flags and pivots are filled on the way. Tables may be shared with m_parent,
 * so an old table is freed only when it differs from the parent's.
 */
#include "engine/model/mdlcombskel.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlformat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Byte offset of the transform index in an action point record, after one word and three position
// floats.
constexpr u32 ACTION_POINT_OFS_TRANSFORM = 16;

void Report(const CModelSkel *skel, const char *what) {
    FileNameLabel label;
    FileNameLabelInit(&label, skel ? skel->FileName() : u"");
    wchar text[128];
    StrFromUtf8(text, what, 128);
    LogPrintf(2, u"MdlCombine: skeleton '%s': %s", label.text, text);
}

// A record with its transform index pulled out for sorting, and its origin kept so that an emitter
// can find its point again afterwards.
struct ActionPoint {
    u8 record[MDL_ACTION_POINT_BYTES];
    u32 transform;
    i32 emitter; // the emitter's running number, -1 for the skeleton's own
};

// Replaces one skeleton's geo-anim table, transform lists and texture animations.
void Rebuild(CModelSkel *skel, const TransformRemap *remap, u32 count, u32 keptCount, u32 chunkFlagsByte,
             const u32 *usedTexAnimIds, u32 usedTexAnimCount) {
    MdlSkelContents &c = skel->m_contents;
    // Built before the old table is freed, because the keys are copied out of it.
    MdlNodeRecord *nodes = MdlCombineGeoAnims(remap, count, c.nodes, keptCount);
    const MdlNodeRecord *parentNodes = skel->m_parent ? skel->m_parent->m_contents.nodes : nullptr;
    if (c.nodes && c.nodes != parentNodes) FREE(c.nodes);
    c.nodes = nodes;
    c.nodeCount = keptCount;
    // The low bits hold how many matrices remain on the stack after the last geo-anim, which the
    // smaller hierarchy changes.
    c.classFlags = (c.classFlags & ~MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK) | chunkFlagsByte;
    MdlCombineTransformLists(remap, count, &c.indexLists,
                             skel->m_parent ? &skel->m_parent->m_contents.indexLists : nullptr);
    const MdlTextureAnimRecord *parentTexAnims =
        skel->m_parent ? skel->m_parent->m_contents.textureAnims : nullptr;
    // MdlCombineTexAnims overwrites the pointer without freeing, so the old one is saved to be
    // released after its records have been copied.
    MdlTextureAnimRecord *old = c.textureAnims;
    MdlCombineTexAnims(usedTexAnimIds, usedTexAnimCount, &c.textureAnimCount, &c.textureAnims);
    if (old && old != parentTexAnims) FREE(old);
}

} // namespace

// Must run before MdlCombineBoneTable, which needs the point counts and the geo-anims marked here.
// A bad transform index returns false before the remap or the skeleton has been touched.
bool MdlCombineActionPoints(CModelSkel *skel, bool skipSkeletonPoints, const MdlCombineEmitter *emitters,
                            u32 emitterCount, TransformRemap *remap, u32 *emitterActPtMap) {
    MdlSkelContents &c = skel->m_contents;
    std::vector<ActionPoint> points;
    if (!skipSkeletonPoints) {
        for (u32 i = 0; i < c.actionPointCount; ++i) {
            ActionPoint p{};
            memcpy(p.record, c.actionPoints + MDL_ACTION_POINT_BYTES * i, MDL_ACTION_POINT_BYTES);
            p.transform = MdlGetU32(p.record + ACTION_POINT_OFS_TRANSFORM);
            p.emitter = -1;
            points.push_back(p);
        }
    }
    for (u32 e = 0; e < emitterCount; ++e) {
        ActionPoint p{};
        MdlPutU32(p.record, 0);
        for (u32 k = 0; k < 3; ++k) MdlPutF32(p.record + 4 + 4 * k, emitters[e].position[k]);
        MdlPutU32(p.record + ACTION_POINT_OFS_TRANSFORM, emitters[e].transform);
        MdlPutU32(p.record + 20, 0);
        p.transform = emitters[e].transform;
        p.emitter = (i32)e;
        points.push_back(p);
    }
    for (const ActionPoint &p : points) {
        if (p.transform >= c.nodeCount) {
            Report(skel, "an action point names no transform");
            return false;
        }
    }
    for (const ActionPoint &p : points) {
        TransformRemap &r = remap[p.transform];
        // A geo-anim that only carries a point is kept without a matrix slot; one already marked
        // as used keeps that state.
        if (r.state == MDL_REMAP_UNUSED) r.state = MDL_REMAP_KEPT;
        ++r.actionPtCount;
    }
    // The bone table stores just a count of points per geo-anim, so the points have to lie in
    // transform order. Stability puts the skeleton's own points before the emitters' on the same
    // transform. With an own point on 5, emitter 0 on 2 and emitter 1 on 5, the order is emitter
    // 0, own, emitter 1, and emitterActPtMap becomes 0, 2.
    std::stable_sort(points.begin(), points.end(),
                     [](const ActionPoint &a, const ActionPoint &b) { return a.transform < b.transform; });
    u8 *list = points.empty() ? nullptr : (u8 *)ALLOC(MDL_ACTION_POINT_BYTES * points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        memcpy(list + MDL_ACTION_POINT_BYTES * i, points[i].record, MDL_ACTION_POINT_BYTES);
        if (points[i].emitter >= 0) emitterActPtMap[points[i].emitter] = (u32)i;
    }
    const u8 *parentOwn = skel->m_parent ? skel->m_parent->m_contents.ownActionPoints : nullptr;
    // Freed only after the copy above, as actionPoints may have pointed into this list.
    if (c.ownActionPoints && c.ownActionPoints != parentOwn) FREE(c.ownActionPoints);
    c.ownActionPoints = list;
    c.actionPoints = list;
    c.actionPointCount = (u32)points.size();
    return true;
}

// Gives kept geo-anims their new numbers and turns parent links into pop counts for a matrix
// stack. The out values are written only on success.
bool MdlCombineBoneTable(u32 count, const MdlNodeRecord *geoAnims, TransformRemap *remap, u32 *keptCount,
                         u32 *chunkFlagsByte, u32 *transformCount) {
    // Walk 1, children before parents: every ancestor of a kept geo-anim is kept.
    for (u32 i = count; i-- > 0;) {
        if (remap[i].state == MDL_REMAP_UNUSED) {
            remap[i].transform = -1;
            continue;
        }
        const u32 parent = geoAnims[i].flags & MDL_NODE_FLAG_LEVEL_MASK;
        // Parents are stored 1-based, with 0 for a root. One backward pass is enough because a
        // parent precedes its children; a link that points forward or to itself is skipped here
        // and refused by walk 2.
        if (parent && parent - 1 < i && remap[parent - 1].state == MDL_REMAP_UNUSED)
            remap[parent - 1].state = MDL_REMAP_KEPT;
    }
    // Walk 2: the matrix stack holds 1-based ids; a geo-anim pops what lies above its parent.
    std::vector<u32> stack;
    u32 transforms = 0, kept = 0;
    for (u32 i = 0; i < count; ++i) {
        TransformRemap &r = remap[i];
        if (r.state == MDL_REMAP_UNUSED) {
            r.transform = -1;
            r.geoAnim = -1;
            continue;
        }
        u32 stateFlag = 0;
        // Two numberings run side by side: states used, kept, used give transforms 0, -1, 1 and
        // geo-anims 0, 1, 2.
        if (r.state == MDL_REMAP_USED) {
            r.transform = (i32)transforms++;
        } else {
            r.transform = -1;
            stateFlag = MDL_NODE_FLAG_SLOTLESS;
        }
        r.geoAnim = (i32)kept++;
        const u32 parent = geoAnims[i].flags & MDL_NODE_FLAG_LEVEL_MASK;
        // A root pops the whole stack.
        size_t top = parent ? stack.size() : 0;
        if (parent) {
            while (top > 0 && stack[top - 1] != parent) --top;
            // The parent must be an ancestor still on the stack (file data: a failure, not an assertion).
            if (!top) return false;
        }
        // Take 2 and 4 as children of 1, and 3 as a child of 2. At 4 the stack is 1, 2, 3, so two
        // are popped and it becomes 1, 4; the final size is 2.
        const size_t popCount = stack.size() - top;
        // Both counts are packed into the flags word, where a larger value would spill into
        // neighbouring bits.
        if (popCount > MDLEXP_GEOANIMFLAG_POPCOUNTMASK || r.actionPtCount >= MDLEXP_MAX_ANIM_ACTIONPOINTS)
            return false;
        stack.resize(top);
        // The old id is pushed, since the parent links still use the old numbering.
        stack.push_back(i + 1);
        r.flags = (geoAnims[i].flags & 0xC0000000) | stateFlag |
                  (r.actionPtCount << MDL_NODE_FLAG_ACTION_POINT_SHIFT) | (u32)popCount;
        memcpy(r.pivot, geoAnims[i].pivot, sizeof(r.pivot));
    }
    if (stack.size() > MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK) return false;
    *keptCount = kept;
    *chunkFlagsByte = (u32)stack.size();
    *transformCount = transforms;
    return true;
}

// Flags and pivots come from the remap, but keys come from the table passed in, so a lineage
// skeleton keeps its own keys. At least one record is allocated, so the result is not null for an
// empty skeleton.
MdlNodeRecord *MdlCombineGeoAnims(const TransformRemap *remap, u32 count, const MdlNodeRecord *geoAnims,
                                  u32 keptCount) {
    auto *out = (MdlNodeRecord *)ALLOCZERO(sizeof(MdlNodeRecord) * (keptCount ? keptCount : 1));
    u32 written = 0;
    for (u32 i = 0; i < count; ++i) {
        if (remap[i].geoAnim < 0) continue;
        ASSERT(written < keptCount);
        MdlNodeRecord &n = out[written++];
        memcpy(n.pivot, remap[i].pivot, sizeof(n.pivot));
        n.flags = remap[i].flags;
        n.keys = geoAnims[i].keys;
    }
    ASSERTMSG(written == keptCount, "animCount==dstAnimCount");
    return out;
}

// A list is a 16-byte header, with its id count at byte 12, followed by 1-based ids. The length is
// kept and a dropped id becomes 0, so the positions in the list do not shift.
void MdlCombineTransformLists(const TransformRemap *remap, u32 count, MdlRecordList *lists,
                              const MdlRecordList *parentLists) {
    if (!lists->count) return;
    size_t bytes = sizeof(u8 *) * lists->count;
    for (u32 i = 0; i < lists->count; ++i) bytes += 16 + 4 * (size_t)MdlGetU32(lists->records[i] + 12);
    u8 *block = (u8 *)ALLOC(bytes);
    const u8 **pointers = (const u8 **)block;
    u8 *at = block + sizeof(u8 *) * lists->count;
    for (u32 i = 0; i < lists->count; ++i) {
        const u8 *src = lists->records[i];
        const u32 n = MdlGetU32(src + 12);
        memcpy(at, src, 16);
        for (u32 k = 0; k < n; ++k) {
            const u32 id = MdlGetU32(src + 16 + 4 * k);
            const u32 renumbered =
                id && id <= count && remap[id - 1].geoAnim >= 0 ? (u32)remap[id - 1].geoAnim + 1 : 0;
            MdlPutU32(at + 16 + 4 * k, renumbered);
        }
        pointers[i] = at;
        at += 16 + 4 * (size_t)n;
    }
    // The old block and pointers go unless they are the parent's.
    if (lists->block && (!parentLists || lists->block != parentLists->block)) FREE(lists->block);
    if (lists->records && (!parentLists || lists->records != parentLists->records)) FREE(lists->records);
    // Pointers and lists now share one allocation owned through records; a null block keeps it
    // from being freed twice.
    lists->block = nullptr;
    lists->records = pointers;
}

// Keeps the records whose leading id is in usedIds, in their old order. An id of 0 is dropped even
// if it is listed.
void MdlCombineTexAnims(const u32 *usedIds, u32 usedCount, u32 *texAnimCount,
                        MdlTextureAnimRecord **texAnims) {
    std::vector<MdlTextureAnimRecord> kept;
    for (u32 i = 0; i < *texAnimCount; ++i) {
        u32 id;
        memcpy(&id, (*texAnims)[i].record, 4);
        if (id && std::find(usedIds, usedIds + usedCount, id) != usedIds + usedCount)
            kept.push_back((*texAnims)[i]);
    }
    auto *out =
        (MdlTextureAnimRecord *)ALLOCZERO(sizeof(MdlTextureAnimRecord) * (kept.empty() ? 1 : kept.size()));
    std::copy(kept.begin(), kept.end(), out);
    *texAnims = out;
    *texAnimCount = (u32)kept.size();
}

bool MdlCombineSkeleton(CModelSkel *skel, bool skipSkeletonPoints, const MdlCombineEmitter *emitters,
                        u32 emitterCount, const u32 *usedTexAnimIds, u32 usedTexAnimCount,
                        TransformRemap *remap, u32 *emitterActPtMap, u32 *transformCount) {
    MdlSkelContents &c = skel->m_contents;
    const u32 count = c.nodeCount;
    // The lineage shares one remap, so the counts must agree. This is tested before anything is
    // changed.
    for (u32 i = 0; i < c.lineageCount; ++i) {
        if (c.lineage[i] && c.lineage[i]->m_contents.nodeCount != count) {
            Report(skel, "a lineage skeleton has another transform count");
            return false;
        }
    }
    if (!MdlCombineActionPoints(skel, skipSkeletonPoints, emitters, emitterCount, remap, emitterActPtMap))
        return false;
    u32 kept = 0, chunkFlagsByte = 0;
    if (!MdlCombineBoneTable(count, c.nodes, remap, &kept, &chunkFlagsByte, transformCount)) {
        Report(skel, "the bone hierarchy does not fit the matrix stack");
        return false;
    }
    // A lineage entry that is a file record (shared by every holder of the file) is replaced by a copy of its
    // own, which the skeleton holds as it held the file.
    for (u32 i = 0; i < c.lineageCount; ++i) {
        CModelSkel *kin = c.lineage[i];
        if (!kin) continue;
        if (!kin->m_parent) {
            c.lineage[i] = MdlSkeletonCreateChild(kin);
            // The skeleton's reference moves from the file record to the copy, and kin is then
            // read again so that Rebuild changes the copy.
            MdlFileAddRef(c.lineage[i]);
            MdlFileRelease(kin, false);
            kin = c.lineage[i];
        }
        Rebuild(kin, remap, count, kept, chunkFlagsByte, usedTexAnimIds, usedTexAnimCount);
    }
    // Uses the count saved at the start, as the remap is still indexed by old geo-anim numbers.
    Rebuild(skel, remap, count, kept, chunkFlagsByte, usedTexAnimIds, usedTexAnimCount);
    return true;
}
