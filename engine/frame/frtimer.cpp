// Frame timers and tooltips. Timers are one-shot and count frame time: the per-frame pass advances them
// by its raw elapsed time and sends FRAME_MSG_TIMER when one is due. A tooltip is a frame procedure and
// create parameter that a frame names; the mouse and gamepad layers pick the active one, and this module
// creates its frame under the root next to the owner and closes it again.
#include "base/core/assert.h"
#include "base/rtl/pool.h"
#include "engine/frame/frint.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float CURSOR_SECONDS = std::numeric_limits<float>::infinity();

// Timer nodes. m_walk holds the walk that advanced the node last (or, for a node set during a walk, that
// walk): a node is advanced at most once per walk, so a zero-second timer re-armed from its own
// FRAME_MSG_TIMER waits for the next pass.
struct TimerNode : FrameTimerNode {
    u32 m_walk = 0;
};

CPool s_timerPool;
TListDeclare<FrameTimerPart, offsetof(FrameTimerPart, m_link)> s_timerFrames;
u32 s_walk;

struct PoolAtExit {
    ~PoolAtExit() { s_timerPool.FreeAll("FrameTimer"); }
} s_poolAtExit;

bool IsCursor(const FrameTimerNode *node) {
    return node->m_seconds == CURSOR_SECONDS;
}

TimerNode *NewNode() {
    void *memory = s_timerPool.Alloc(sizeof(TimerNode), "FrameTimer");
    return new (memory) TimerNode;
}

void FreeNode(FrameTimerNode *node) {
    TimerNode *timer = static_cast<TimerNode *>(node);
    timer->~TimerNode();
    s_timerPool.Free(timer);
}

FrameRecord *ApiFrame(u32 id) {
    if (!CHECKMSG_REPORT(id, "frameId")) return nullptr;
    if (!CHECKMSG_REPORT(FrameIdIsValid(id), "CMsg::Validate(id)")) return nullptr;
    return FrameFromId(id);
}

void FrameTimerAdvanceFrame(FrameTimerPart *part, float dt) {
    FrameRecord *owner = part->m_owner;
    const u32 id = owner->m_msg.m_id;
    TimerNode cursor;
    cursor.m_seconds = CURSOR_SECONDS;
    part->m_nodes.LinkHead(&cursor);
    while (cursor.m_link.IsLinked()) {
        FrameTimerNode *node = part->m_nodes.Next(&cursor);
        if (!node) break;
        part->m_nodes.Link(&cursor, LIST_LINK_AFTER, node);
        if (IsCursor(node)) continue;
        TimerNode *timer = static_cast<TimerNode *>(node);
        if (timer->m_walk == s_walk) continue;
        timer->m_walk = s_walk;
        timer->m_elapsed += dt;
        if (timer->m_seconds > timer->m_elapsed) continue;
        FrameMsgTimer msg{timer->m_code, timer->m_elapsed};
        FreeNode(timer);
        if (!part->m_nodes.Head() || (part->m_nodes.Head() == &cursor && !part->m_nodes.Next(&cursor)))
            part->m_link.Unlink();
        FrameMsgSend(part->m_owner, FRAME_MSG_TIMER, &msg, nullptr);
    }
    if (!FrameIdIsValid(id) || FrameFromId(id) != owner) return; // destroyed: its part is gone
    cursor.m_link.Unlink();
    // A frame whose list holds only cursors of other walks has no timers.
    bool hasTimer = false;
    for (FrameTimerNode *n = part->m_nodes.Head(); n && !hasTimer; n = part->m_nodes.Next(n))
        hasTimer = !IsCursor(n);
    if (!hasTimer) part->m_link.Unlink();
}

void TimerDestroy(FrameRecord *frame) {
    FrameTimerPartFree(&frame->m_timer);
}

void TipDestroy(FrameRecord *frame) {
    FrameTipPartFree(&frame->m_tip);
}

const FrameTimerProcs s_procs = {TipDestroy, TimerDestroy};

} // namespace

void FrameTimerRegister() {
    g_frameTimerSeam.Register(&s_procs);
}

void FrameTimerSet(u32 frameId, u32 code, float seconds) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    if (!CHECKMSG_REPORT(seconds >= 0, "seconds >= 0")) return;
    if (!CHECKMSG_REPORT(seconds < (float)HUGE_VAL, "seconds < (float)HUGE_VAL")) return;
    FrameTimerPart &part = frame->m_timer;
    TimerNode *node = NewNode();
    node->m_code = code;
    node->m_seconds = seconds;
    node->m_elapsed = 0;
    node->m_walk = s_walk;
    part.m_nodes.LinkTail(node);
    s_timerFrames.LinkTail(&part);
}

void FrameTimerKill(u32 frameId, u32 code) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    FrameTimerPart &part = frame->m_timer;
    for (FrameTimerNode *node = part.m_nodes.Head(); node;) {
        FrameTimerNode *next = part.m_nodes.Next(node);
        if (node->m_code == code) {
            if (IsCursor(node))
                node->m_link.Unlink();
            else
                FreeNode(node);
        }
        node = next;
    }
    if (!part.m_nodes.Head()) part.m_link.Unlink();
}

void FrameTimerAdvanceAll(float dt) {
    ++s_walk;
    // The cursor is a part without an owner, moved past each visited frame, so that frames may leave the
    // list or be destroyed while the walk runs.
    FrameTimerPart cursor;
    s_timerFrames.LinkHead(&cursor);
    while (FrameTimerPart *part = s_timerFrames.Next(&cursor)) {
        s_timerFrames.Link(&cursor, LIST_LINK_AFTER, part);
        if (!part->m_owner) continue; // another walk's cursor
        FrameTimerAdvanceFrame(part, dt);
    }
    cursor.m_link.Unlink();
}

void FrameTimerPartFree(FrameTimerPart *part) {
    while (FrameTimerNode *node = part->m_nodes.Head()) {
        if (IsCursor(node))
            node->m_link.Unlink(); // ends that walk for this frame
        else
            FreeNode(node);
    }
    part->m_link.Unlink();
}

u32 FrameTimerGetFrameCount() {
    u32 count = 0;
    for (FrameTimerPart *p = s_timerFrames.Head(); p; p = s_timerFrames.Next(p)) count += p->m_owner ? 1 : 0;
    return count;
}

// Tooltips.
struct FrameTipRecord {
    u32 styles;
    FrameProc frameProc;
    const void *createParam;
    u32 createBytes;
    u32 anchorFlags;
    u32 alignFlags;
    float offsetX, offsetY;
    // then createBytes bytes: the copy of the create parameter
    u8 *Copy() { return (u8 *)(this + 1); }
};

namespace {

constexpr u32 TIP_ANCHOR_DEFAULT = 12;
constexpr u32 TIP_ALIGN_DEFAULT = 3;

FrameTipPart *s_active;

FrameRecord *TipFrame() {
    FrameRecord *root = FrameGetRoot();
    return root ? FrameRelationFindByCode(root, FRAME_TIP_CODE) : nullptr;
}

void CloseTipFrame() {
    if (FrameRecord *tip = TipFrame()) FrameDestroyRecord(tip);
}

FrameTipRecord *NewRecord(const FrameTipRecord *old, u32 createBytes) {
    FrameTipRecord *record = (FrameTipRecord *)ALLOC(sizeof(FrameTipRecord) + createBytes);
    memset(record, 0, sizeof(FrameTipRecord) + createBytes);
    record->anchorFlags = old ? old->anchorFlags : TIP_ANCHOR_DEFAULT;
    record->alignFlags = old ? old->alignFlags : TIP_ALIGN_DEFAULT;
    record->offsetX = old ? old->offsetX : 0;
    record->offsetY = old ? old->offsetY : 0;
    return record;
}

void FrameTipShow(FrameTipPart *part) {
    ASSERTMSG(part == s_active, "this == s_active");
    FrameTipRecord *record = part->m_record;
    if (!record || !record->frameProc) return;
    FrameRecord *root = FrameGetRoot();
    FrameRecord *tip = FrameCreateRecord(root, record->styles | FRAME_STYLE_POPUP, FRAME_TIP_CODE,
                                         record->frameProc, (void *)record->createParam, nullptr);
    if (!CHECKMSG_REPORT(tip, "frame")) return;
    tip->m_mouse.m_flags = 0; // the tooltip never takes the mouse
    tip = TipFrame();
    if (!tip) return; // destroyed while being created
    u32 tipId = tip->m_msg.m_id;
    FrameVec2 size = FrameMeasureUnbounded(tipId);
    if (!FrameIdIsValid(tipId) || part != s_active) return;
    const FrameRect &r = part->m_owner->m_rect.m_frame;
    u32 anchor = record->anchorFlags, align = record->alignFlags;
    float ax = (anchor & 0x2) ? r.x0 : (anchor & 0x4) ? r.x1 : (r.x0 + r.x1) / 2;
    float ay = (anchor & 0x1) ? r.y0 : (anchor & 0x8) ? r.y1 : (r.y0 + r.y1) / 2;
    float x = (align & 0x2) ? ax : (align & 0x4) ? ax - size.x : ax - size.x / 2;
    float y = (align & 0x1) ? ay : (align & 0x8) ? ay - size.y : ay - size.y / 2;
    FrameMoveTo(tipId, {x + record->offsetX, y + record->offsetY});
}

// Closes and shows the tooltip again when the part's is the one shown.
void Refresh(FrameTipPart *part) {
    if (part != s_active) return;
    CloseTipFrame();
    if (part == s_active) FrameTipShow(part);
}

} // namespace

void FrameSetTip(u32 frameId, u32 styles, FrameProc frameProc, const void *createParam, u32 createBytes) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    if (!CHECKMSG_REPORT(frameProc, "frameProc")) return;
    if (!CHECKMSG_REPORT(!createBytes || createParam, "!createBytes || createParam")) return;
    FrameTipPart &part = frame->m_tip;
    FrameTipRecord *record = part.m_record;
    if (!record || record->createBytes < createBytes) {
        FrameTipRecord *fresh = NewRecord(record, createBytes);
        if (record) FREE(record);
        record = part.m_record = fresh;
    }
    record->styles = styles;
    record->frameProc = frameProc;
    record->createBytes = createBytes;
    if (createBytes) {
        memcpy(record->Copy(), createParam, createBytes);
        record->createParam = record->Copy();
    } else {
        record->createParam = createParam;
    }
    Refresh(&part);
}

void FrameSetTipPlacement(u32 frameId, u32 anchorFlags, u32 alignFlags, FrameVec2 offset) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    FrameTipPart &part = frame->m_tip;
    if (!part.m_record) part.m_record = NewRecord(nullptr, 0);
    part.m_record->anchorFlags = anchorFlags;
    part.m_record->alignFlags = alignFlags;
    part.m_record->offsetX = offset.x;
    part.m_record->offsetY = offset.y;
    Refresh(&part);
}

void FrameClearTip(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    FrameTipPart &part = frame->m_tip;
    if (FrameTipRecord *record = part.m_record) {
        record->styles = 0;
        record->frameProc = nullptr;
        record->createParam = nullptr;
        record->createBytes = 0;
    }
    // The part stays active: nothing shows until the active part changes.
    if (&part == s_active) CloseTipFrame();
}

bool FrameHasTip(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame && frame->m_tip.m_record && frame->m_tip.m_record->frameProc;
}

FrameTipPart *FrameTipPartOf(FrameRecord *frame) {
    return &frame->m_tip;
}

void FrameTipActivate(FrameTipPart *part) {
    if (part == s_active) return;
    FrameRecord *tip = TipFrame();
    if (tip && part && FrameRelationContains(tip, part->m_owner)) return; // the pointer is on the tooltip
    if (tip) FrameDestroyRecord(tip);
    s_active = part;
    if (!part) return;
    ASSERTMSG(FrameIdIsValid(part->m_owner->m_msg.m_id), "CMsg::Validate(id)");
    FrameTipShow(part);
}

bool FrameIsTipFrame(const FrameRecord *frame) {
    return frame && frame == TipFrame();
}

void FrameTipPartFree(FrameTipPart *part) {
    if (part == s_active) {
        CloseTipFrame();
        s_active = nullptr;
    }
    if (part->m_record) FREE(part->m_record);
    part->m_record = nullptr;
}

FrameTipPart *FrameTipGetActive() {
    return s_active;
}
