// The texture modification queue: changes that cannot be applied at once wait as records linked into the
// chain of every texture they read or write, so that on each texture they run in the order they were
// issued. Queued work drains a little each frame under a budget of units, and completely whenever a
// texture must be complete.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgadjust.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

#include <cstring>

namespace {

// The budget is tested before a record runs and not against its cost, so the total may pass 60: a
// blit costing 10 that starts at 59 ends at 69.
constexpr u32 FRAME_UNITS = 60;
constexpr u32 UNLIMITED = 0xFFFFFFFF;
// A blended blit of a source wider or taller than this costs BIG_BLEND_UNITS.
constexpr u32 BIG_BLEND_SIDE = 64;
constexpr u32 BIG_BLEND_UNITS = 10;

// Units spent since the last GrTexModResetFrameCount. Work done at once by the entry points and
// work drained from the queue add to the same count, so either can use up the budget of the other.
u32 s_frameCount;
u32 s_limit = FRAME_UNITS;
} // namespace

// Textures in queue order, linked through the textures themselves: a texture leaves its list in constant
// time (a closed image list leaves tens of thousands at once).
struct GrTexPendingList {
    CIGrTexture2dData *head = nullptr, *tail = nullptr;

    // Links data in at the tail. A texture has one set of pending links, so it can be in one list
    // at a time and must be removed from its list before being added to another. The
    // m_inPendingMods flag is left to the caller.
    void Add(CIGrTexture2dData *data) {
        ASSERT(!data->m_pendingList);
        data->m_pendingList = this;
        data->m_pendingPrev = tail;
        data->m_pendingNext = nullptr;
        (tail ? tail->m_pendingNext : head) = data;
        tail = data;
    }
    // Where a neighbour is missing, head or tail takes the new value instead, so removing the only
    // element leaves both null. Clearing m_pendingList is what lets a later Add accept the
    // texture.
    void Remove(CIGrTexture2dData *data) {
        ASSERT(data->m_pendingList == this);
        (data->m_pendingPrev ? data->m_pendingPrev->m_pendingNext : head) = data->m_pendingNext;
        (data->m_pendingNext ? data->m_pendingNext->m_pendingPrev : tail) = data->m_pendingPrev;
        data->m_pendingList = nullptr;
        data->m_pendingPrev = data->m_pendingNext = nullptr;
    }
    // Moves every texture of other to the end of this list.
    void TakeAll(GrTexPendingList &other) {
        // Taking from the front each time keeps the order of other. The textures' m_inPendingMods
        // flags need no change, since they stay queued throughout.
        while (CIGrTexture2dData *data = other.head) {
            other.Remove(data);
            Add(data);
        }
    }
};

namespace {

// Textures with queued records; the side list holds those the frame update left unfinished this pass.
GrTexPendingList s_pending;
GrTexPendingList s_side;

// Halves each side once per level, never below 1: 256 by 4 at level 3 gives 32 by 1. The level
// must be below 32 for the shift to be defined.
ImgDims LevelDims(const ImgDims &dims, u32 level) {
    return {dims.cx >> level ? dims.cx >> level : 1, dims.cy >> level ? dims.cy >> level : 1};
}

// The same texture can be the source of one record and the target of its neighbour, so a chain is
// followed by asking each record for the link that belongs to data. If data is not the target, the
// source link is returned unchecked, so callers that cannot be sure assert on its data field. The
// answer is unambiguous because Queue insists that source and target differ.
GrTexModLink &LinkFor(GrTexMod *mod, const CIGrTexture2dData *data) {
    return mod->m_linkTarget.data == data ? mod->m_linkTarget : mod->m_linkSource;
}

void JoinPending(CIGrTexture2dData *data) {
    // The flag also covers a texture parked in the side list, so new records do not add it to a
    // second list.
    if (data->m_inPendingMods) return;
    data->m_inPendingMods = true;
    s_pending.Add(data);
}

void Append(GrTexMod *mod, CIGrTexture2dData *data) {
    GrTexModLink &link = LinkFor(mod, data);
    link.prev = data->m_modTail;
    link.next = nullptr;
    if (!data->m_modTail) {
        ASSERT(!data->m_modHead);
        data->m_modHead = mod;
    } else {
        GrTexModLink &prev = LinkFor(data->m_modTail, data);
        ASSERTMSG(prev.data == data, "prev->m_linkTarget.data == data");
        prev.next = mod;
    }
    data->m_modTail = mod;
    JoinPending(data);
}

void Unlink(GrTexModLink &link) {
    CIGrTexture2dData *data = link.data;
    // Records without a source still have a source link, zeroed by NewMod. Delete passes it here
    // like the other, and it belongs to no chain.
    if (!data) {
        ASSERTMSG(!link.prev, "!prev");
        ASSERTMSG(!link.next, "!next");
        return;
    }
    if (link.prev) {
        // The neighbour may hold data in its other role, so its link has to be looked up rather
        // than assumed to be the same member as this one.
        GrTexModLink &prev = LinkFor(link.prev, data);
        ASSERTMSG(prev.data == data, "prev->m_linkTarget.data == data");
        prev.next = link.next;
    } else {
        data->m_modHead = link.next;
    }
    if (link.next) {
        GrTexModLink &next = LinkFor(link.next, data);
        ASSERTMSG(next.data == data, "next->m_linkTarget.data == data");
        next.prev = link.prev;
    } else {
        data->m_modTail = link.prev;
    }
    link.prev = link.next = nullptr;
    ASSERTMSG(!data->m_modHead || data->m_modTail, "!data->m_modHead || data->m_modTail");
}

// Unlinks a record from both chains and frees it with its hold.
void Delete(GrTexMod *mod) {
    Unlink(mod->m_linkTarget);
    Unlink(mod->m_linkSource);
    // The hold is read before the record is freed and released last. It may be the final reference
    // on the source, so by then neither chain may still mention the record.
    CIGrTexture2dData *hold = mod->hold;
    delete mod;
    if (hold) hold->Release();
}

GrTexMod *NewMod(u32 type, CIGrTexture2dData *source, CIGrTexture2dData *target) {
    // Zeroed memory matters here: hold, the chain neighbours and the unused parameters must start
    // as null or zero, because Unlink and Delete test them.
    auto *mod = NEWZERO(GrTexMod)();
    mod->m_modType = type;
    mod->m_linkSource.data = source;
    mod->m_linkTarget.data = target;
    return mod;
}

// Queues a record: source chain first, then the target's; the target's device copies go at once.
void Queue(GrTexMod *mod) {
    CIGrTexture2dData *target = mod->m_linkTarget.data, *source = mod->m_linkSource.data;
    ASSERT(!target->IsRenderTarget());
    if (source) {
        ASSERT(!source || !source->IsRenderTarget());
        ASSERT(target);
        ASSERT(target != source);
        // Only the source is kept alive by the record. The target gets no reference, so its chain
        // must be emptied before it goes away.
        mod->hold = source;
        source->AddRef();
        Append(mod, source);
    }
    Append(mod, target);
    target->MarkDeviceStale();
}

bool CheckTarget(const CIGrTexture2dData *data) {
    // A false result makes the operation do nothing, yet the caller still treats the record as
    // done and deletes it, so a texture with invalid content does not block its chain.
    if (!data->m_contentValid) return false;
    ASSERT(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERT(!(data->m_flags & DDI_TEXTURE_RENDER_TARGET));
    return true;
}

void ApplyAdjust(CIGrTexture2dData *data, const float color[5]) {
    if (!CheckTarget(data)) return;
    ImgAdjustMatrix matrix;
    ImgAdjustIdentity(&matrix);
    // The neutral values are brightness 0, contrast 1, hue 0, saturation 1 and value 1. A group
    // that is neutral adds nothing to the matrix, but the adjustment still dirties the texture and
    // costs a unit.
    if (color[0] != 0 || color[1] != 1) ImgAdjustBrightnessContrast(color[0], color[1], &matrix);
    if (color[2] != 0 || color[3] != 1 || color[4] != 1)
        ImgAdjustHueSaturation(color[2], color[3], color[4], &matrix);
    // An empty texture that was never drawn into has nothing to adjust.
    if (data->m_bits) ImgAdjustApply(data->m_bits, data->m_format, data->m_dims, data->m_levels, &matrix);
    data->AddDirtyAll();
    s_frameCount += 1;
}

void ApplyUnpack(CIGrTexture2dData *data, u32 keyFlag) {
    if (!CheckTarget(data)) return;
    if (data->m_bits) ImgUnpack(data->m_bits, data->m_format, data->m_dims, data->m_levels, keyFlag);
    data->AddDirtyAll();
    s_frameCount += 1;
}

void BuildFrom(CIGrTexture2dData *data, u32 provided) {
    // The parameter counts the levels already filled, starting at level 0. With 3 provided out of
    // 5, levels 3 and 4 are built; with 0 there is nothing to build from.
    if (provided >= data->m_levels || !provided) return;
    if (ImgMipFind(data->m_format))
        ImgBuildMips(data->m_bits, data->m_format, data->m_dims, nullptr, provided, data->m_levels);
    else
        GrImageBuildMips(data->m_bits, nullptr, data->m_format, data->m_dims, provided, data->m_levels, 0);
}

void ProcessBlt(CIGrTexture2dData *source, CIGrTexture2dData *target, const GrTexMod &mod) {
    if (!CheckTarget(target)) return;
    ASSERT(target->m_ready);
    const ImgDims D = target->m_dims;
    // A position beyond the edge is pulled back to it. The room left is then zero and the
    // rectangle test below rejects the blit.
    u32 x = mod.destPos.x < D.cx ? mod.destPos.x : D.cx;
    u32 y = mod.destPos.y < D.cy ? mod.destPos.y : D.cy;
    bool allocated = false;
    if (!target->m_bits) {
        target->m_bits = ImgAlloc(target->m_format, D, target->m_levels, nullptr);
        allocated = true;
        bool whole = mod.sourceRect.x0 == 0 && mod.sourceRect.y0 == 0 && mod.sourceRect.x1 == D.cx &&
                     mod.sourceRect.y1 == D.cy && x == 0 && y == 0;
        if (!whole)
            for (u32 level = 0; level < target->m_levels; ++level)
                memset(target->m_bits[level], 0, ImgFmtCalcLevelSize(target->m_format, D, level));
    }
    ASSERT(source->m_ready);
    if (!source->m_contentValid) return;
    if (!target->m_levels || mod.sourceLevel >= source->m_levels) {
        LogPrintfA(2, "ProcessBlt(): Level offset beyond available level data");
        return;
    }
    const ImgDims S = LevelDims(source->m_dims, mod.sourceLevel);
    // The limits are worked out in 64 bits because the sum of remaining room and source offset
    // could overflow 32. Example: target width 256, x 200, source width 128, x0 16, x1 0xFFFFFFFF.
    // First x1 becomes 128, then 256 - 200 + 16 = 72, so 56 columns land on 200 to 255.
    u64 x0 = mod.sourceRect.x0, y0 = mod.sourceRect.y0, x1 = mod.sourceRect.x1, y1 = mod.sourceRect.y1;
    if (x1 > S.cx) x1 = S.cx;
    if (y1 > S.cy) y1 = S.cy;
    if (x1 > (u64)D.cx - x + x0) x1 = (u64)D.cx - x + x0;
    if (y1 > (u64)D.cy - y + y0) y1 = (u64)D.cy - y + y0;
    if (x0 >= x1 || y0 >= y1) {
        LogPrintfA(2, "ProcessBlt(): Rectangle entirely outside bounds");
        return;
    }
    // Source level sourceLevel + i goes to target level i. A source of 8 levels read from level 2
    // gives a 10-level target 6 levels, and BuildFrom makes levels 6 to 9.
    u32 n = source->m_levels - mod.sourceLevel;
    if (n > target->m_levels) n = target->m_levels;
    // A texture made empty gets its bits when it is first drawn into (an image list's page that is shown
    // before anything was drawn into it, say); until then it reads as transparent black, as the device
    // shows it.
    void **empty = nullptr;
    u32 sourceFormat = source->m_format;
    if (!source->m_bits) {
        sourceFormat = GR_FORMAT_ARGB8888;
        empty = ImgAlloc(sourceFormat, source->m_dims, source->m_levels, nullptr);
        for (u32 level = 0; level < source->m_levels; ++level)
            memset(empty[level], 0, ImgFmtCalcLevelSize(sourceFormat, source->m_dims, level));
    }
    void *const *sourceLevels = (empty ? empty : source->m_bits) + mod.sourceLevel;
    u32 passes = 1;
    // The direct path needs the chosen source level to match the target's top level in size and to
    // be copied whole; anything else goes through the rectangle version.
    if (D.cx == S.cx && D.cy == S.cy && x0 == 0 && y0 == 0 && x1 == S.cx && y1 == S.cy) {
        ImgBlt(target->m_bits, nullptr, target->m_format, nullptr, sourceLevels, nullptr, sourceFormat,
               nullptr, D, n, mod.bltFlags, &passes);
    } else {
        ImgBltRect(target->m_bits, nullptr, target->m_format, {x, y}, D, nullptr, sourceLevels, nullptr,
                   sourceFormat, {(u32)x0, (u32)y0, (u32)x1, (u32)y1}, S, nullptr, n, mod.bltFlags, &passes);
    }
    if (empty) MemFree(empty);
    // Levels the source could not give are rebuilt from the ones above.
    BuildFrom(target, n);
    if (passes > 1) GrPerfReportSlowConversion("ProcessBlt()", target->m_format, sourceFormat, mod.bltFlags);
    // Freshly allocated bits match no device copy, so everything must be uploaded again. Otherwise
    // the touched area is enough, given in level 0 coordinates of the target, except that a blit
    // from a lower source level marks the whole texture.
    if (allocated)
        target->MarkDeviceStale();
    else if (mod.sourceLevel)
        target->AddDirtyAll();
    else
        target->AddDirtyRect(x, y, x + (u32)(x1 - x0), y + (u32)(y1 - y0));
    // The cost follows the source's full size, not the copied rectangle: blending a 16 by 16 piece
    // out of a 128 by 128 texture costs 10, so six of those use up a frame. Unblended blits add
    // nothing.
    if (mod.bltFlags & GR_BLT_BLEND)
        s_frameCount +=
            source->m_dims.cx > BIG_BLEND_SIDE || source->m_dims.cy > BIG_BLEND_SIDE ? BIG_BLEND_UNITS : 1;
}

void ProcessRemoveLevel(CIGrTexture2dData *data, u32 releaseDeviceCopies) {
    if (!CheckTarget(data)) return;
    ImgDims block;
    ImgFmtGetBlockDims(&block, data->m_format);
    // The largest level goes: 256 by 128 with 9 levels becomes 128 by 64 with 8. It stops once
    // either side equals the format's block size, since halving again would go below one block.
    if (data->m_levels > 1 && data->m_dims.cx != block.cx && data->m_dims.cy != block.cy) {
        // Size and count change even when there are no bits, so a later allocation already uses
        // the smaller size.
        data->m_levels -= 1;
        data->m_dims = LevelDims(data->m_dims, 1);
        if (data->m_bits)
            data->m_bits = ImgSetLevelCount(data->m_bits, data->m_format, data->m_dims, data->m_levels);
        if (releaseDeviceCopies) data->MarkDeviceStale();
    } else {
        LogPrintfA(2, "ProcessRemoveLevel(): Attempted to remove last level");
    }
}

// Runs the record but leaves it linked; ProcessChain deletes it afterwards. Copies and level
// removals add no units here.
void Apply(GrTexMod *mod) {
    CIGrTexture2dData *target = mod->m_linkTarget.data;
    switch (mod->m_modType) {
    case GR_TEXMOD_ADJUST_COLOR: ApplyAdjust(target, mod->color); break;
    case GR_TEXMOD_BLT: ProcessBlt(mod->m_linkSource.data, target, *mod); break;
    case GR_TEXMOD_COPY:
        if (CheckTarget(target)) target->CopyFrom(*mod->m_linkSource.data);
        break;
    case GR_TEXMOD_REMOVE_LEVEL: ProcessRemoveLevel(target, mod->flag); break;
    case GR_TEXMOD_UNPACK: ApplyUnpack(target, mod->flag); break;
    default: FATAL("No valid case for switch variable 'm_modType'");
    }
}

// The modifiable data behind a handle, made private first.
CIGrTexture2dData *Prepare(HGrTexture texture, const char *flagText) {
    CIGrTexture *texturePtr = IGrTextureFromHandle(texture);
    ASSERTMSG(texturePtr, "texturePtr");
    ASSERTMSG(IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D,
              "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    // The data pointer is taken after this call, so the change goes to the data the texture holds
    // once it is private.
    IGrTextureMakePrivate(texturePtr);
    auto *data = (CIGrTexture2dData *)texturePtr->m_data;
    ASSERTMSG(data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION, flagText);
    return data;
}

} // namespace

bool GrTexModBudgetUsed() {
    return s_frameCount >= s_limit;
}

void GrTexModResetFrameCount() {
    s_frameCount = 0;
}

void GrTextureSetThrottle(u32 enabled) {
    // With throttling off the limit is the largest u32, which the count does not reach in
    // practice, so the budget tests pass.
    s_limit = enabled ? FRAME_UNITS : UNLIMITED;
}

// Works for either list, because the texture knows which one it is in. A nested ProcessChain can
// therefore finish a texture that the frame update has already parked in the side list.
void GrTexModLeavePending(CIGrTexture2dData *data) {
    if (!data->m_inPendingMods) return;
    data->m_inPendingMods = false;
    if (data->m_pendingList) data->m_pendingList->Remove(data);
}

void GrTexModQueueCopy(CIGrTexture2dData *source, CIGrTexture2dData *clone) {
    Queue(NewMod(GR_TEXMOD_COPY, source, clone));
}

// Discards the records without applying them, including those where data is only the source, so
// their targets lose those changes too. For such records Delete also releases a reference on data,
// and the loop reads data again afterwards.
void GrTexModDeleteChain(CIGrTexture2dData *data) {
    while (GrTexMod *mod = data->m_modHead) Delete(mod);
}

// Drops, from the newest back, records whose result nobody needs: those that write data, and those
// that read it for a target with no owners and no later records. It stops at the first one still
// needed, since earlier records may feed it. With adjust A, blit A to B, unpack A and B owned,
// calling it for A drops only the unpack; the adjust must stay for the blit.
void GrTexModDropTail(CIGrTexture2dData *data) {
    while (GrTexMod *mod = data->m_modTail) {
        CIGrTexture2dData *target = mod->m_linkTarget.data;
        if (target != data && (target->m_ownerCount || target->m_modTail != mod)) break;
        Delete(mod);
    }
}

void ProcessChain(CIGrTexture2dData *data, bool forced) {
    if (!data->m_modHead) {
        GrTexModLeavePending(data);
        return;
    }
    // A texture that is not ready can start only with the copy that fills it. Any other first
    // record has to wait for its contents.
    if (!data->m_ready) {
        GrTexMod *head = data->m_modHead;
        if (head->m_modType != GR_TEXMOD_COPY || head->m_linkTarget.data != data) return;
    }
    if (!forced && GrTexModBudgetUsed()) return;
    // Deleting a record that reads data releases its hold, which could be the last reference,
    // while the loop still uses data.
    data->AddRef();
    // The head is read again each time because the nested call below may already have run further
    // records of this chain.
    while (GrTexMod *mod = data->m_modHead) {
        if (!forced && GrTexModBudgetUsed()) break;
        CIGrTexture2dData *other =
            mod->m_linkTarget.data != data ? mod->m_linkTarget.data : mod->m_linkSource.data;
        // A record shared by two textures runs only when it is first in both chains, which keeps
        // the issue order on each. The other texture must also be ready, unless this record is the
        // copy that fills it.
        bool mayRun =
            !other ||
            (other->m_modHead == mod &&
             (other->m_ready || (mod->m_modType == GR_TEXMOD_COPY && mod->m_linkTarget.data == other)));
        if (!mayRun) {
            // A forced run does not wait for the poll to decode an open file: it takes the load
            // step now and then tests the same record again.
            if (forced && other->m_file && GrTextureFileIsOpen(other->m_file) && !other->m_ready) {
                u32 bytes = 0;
                GrTextureFileLoadStep(other->m_file, true, &bytes);
                continue;
            }
            break;
        }
        // Delete may release the last reference on the source, and other is still needed for the
        // nested call.
        if (other) other->AddRef();
        ASSERTMSG(mod->m_linkTarget.data->m_modHead == mod, "m_linkTarget.data->m_modHead == this");
        ASSERTMSG(!mod->m_linkSource.data || mod->m_linkSource.data->m_modHead == mod,
                  "!m_linkSource.data || (m_linkSource.data->m_modHead == this)");
        Apply(mod);
        Delete(mod);
        if (other) {
            // Removing the shared record may have freed the next one in the other chain. Example:
            // A holds a blit to B and then an adjust, B holds the blit and then an unpack.
            // Processing A runs the blit, then B's unpack through this call, then A's adjust.
            ProcessChain(other, forced);
            other->Release();
        }
    }
    if (!data->m_modHead) GrTexModLeavePending(data);
    data->Release();
}

void GrTexModProcessPending() {
    // The head is fetched anew each round, since processing one chain can take other textures out
    // of the list.
    while (s_pending.head && !GrTexModBudgetUsed()) {
        CIGrTexture2dData *data = s_pending.head;
        s_pending.Remove(data);
        // Cleared to match the removal, so a record queued while the chain runs can put the
        // texture back in the list.
        data->m_inPendingMods = false;
        data->AddRef();
        ProcessChain(data, false);
        // A blocked texture is parked in the side list, not returned to the pending list, where
        // the loop would meet it again and might never end.
        if (data->m_modHead && !data->m_inPendingMods) {
            data->m_inPendingMods = true;
            s_side.Add(data);
        }
        data->Release();
    }
    // Example: pending is A, B, C, D; A is blocked, B finishes and the budget runs out. The side
    // list holds A, then takes C and D, and the pending list becomes A, C, D. Without parked
    // textures the order is already right.
    if (s_side.head) {
        // The unfinished ones go first next pass, then those not reached.
        s_side.TakeAll(s_pending);
        s_pending.TakeAll(s_side);
    }
}

// Entry points --------------------------------------------------------------------------------------------

void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float value) {
    CIGrTexture2dData *data = Prepare(texture, "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    const float color[5] = {brightness, contrast, hue, saturation, value};
    // Running at once is allowed only with an empty chain, otherwise this change would overtake
    // queued ones. The texture must also be ready and the budget not used up.
    if (!data->m_modHead && data->m_ready && !GrTexModBudgetUsed()) {
        ApplyAdjust(data, color);
        return;
    }
    GrTexMod *mod = NewMod(GR_TEXMOD_ADJUST_COLOR, nullptr, data);
    memcpy(mod->color, color, sizeof(color));
    Queue(mod);
}

void GrTextureBltRect(HGrTexture dest, const ImgPoint &destPos, HGrTexture source, const ImgRect &sourceRect,
                      u32 sourceLevel, u32 bltFlags) {
    CIGrTexture *sourcePtr = IGrTextureFromHandle(source);
    ASSERTMSG(sourcePtr, "sourcePtr");
    ASSERTMSG(IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D,
              "IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D");
    CIGrTexture2dData *target = Prepare(dest, "destData.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    // Read after Prepare, so that making the destination private is over before the source data is
    // chosen.
    auto *sourceData = (CIGrTexture2dData *)sourcePtr->m_data;
    // A local record carries the parameters to ProcessBlt without a heap allocation. Its links
    // stay empty, as the textures are passed separately.
    GrTexMod mod = {};
    mod.m_modType = GR_TEXMOD_BLT;
    mod.destPos = destPos;
    mod.sourceRect = sourceRect;
    mod.sourceLevel = sourceLevel;
    mod.bltFlags = bltFlags;
    // Both chains must be empty: waiting records may still change the source, and those on the
    // target must come first.
    if (!target->m_modHead && !sourceData->m_modHead && target->m_ready && sourceData->m_ready &&
        !GrTexModBudgetUsed()) {
        ProcessBlt(sourceData, target, mod);
        return;
    }
    GrTexMod *queued = NewMod(GR_TEXMOD_BLT, sourceData, target);
    queued->destPos = destPos;
    queued->sourceRect = sourceRect;
    queued->sourceLevel = sourceLevel;
    queued->bltFlags = bltFlags;
    Queue(queued);
}

void GrTextureBlt(HGrTexture dest, const ImgPoint &destPos, HGrTexture source, u32 bltFlags) {
    // The oversized rectangle means the whole source; ProcessBlt cuts it to the source level and
    // to the room left in the target.
    GrTextureBltRect(dest, destPos, source, {0, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 0, bltFlags);
}

void GrTextureRemoveLevel(HGrTexture texture, u32 releaseDeviceCopies) {
    CIGrTexture2dData *data = Prepare(texture, "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    // The budget is not consulted here, as removing a level costs no units.
    if (!data->m_modHead && data->m_ready) {
        ProcessRemoveLevel(data, releaseDeviceCopies);
        return;
    }
    GrTexMod *mod = NewMod(GR_TEXMOD_REMOVE_LEVEL, nullptr, data);
    mod->flag = releaseDeviceCopies;
    Queue(mod);
}

void GrTextureUnpack(HGrTexture texture, u32 keyFlag) {
    CIGrTexture2dData *data = Prepare(texture, "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    u32 flag = keyFlag ? 1 : 0;
    if (!data->m_modHead && data->m_ready && !GrTexModBudgetUsed()) {
        ApplyUnpack(data, flag);
        return;
    }
    GrTexMod *mod = NewMod(GR_TEXMOD_UNPACK, nullptr, data);
    mod->flag = flag;
    Queue(mod);
}
