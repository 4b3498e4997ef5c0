// Render cache: draws the whole interface once per update from two derived structures, the draw order
// (visible frames with their draw depth, sorted by depth) and the command list (viewport changes, custom
// draws and batched draws of the content-layer models). Each is rebuilt only when it became invalid; an
// unchanged interface costs one pass over the command list.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"

#include <algorithm>

namespace {

// In a CMD_MODELS command the index is the first entry of a run in s_modelBuffer and the count is
// its length; in the other kinds the index points into s_frameList and the count is 0.
enum : u32 { CMD_MODELS = 0, CMD_DRAW = 1, CMD_INNER_VIEWPORT = 2, CMD_OUTER_VIEWPORT = 3 };

u32 s_cacheCount;
HGrDevice s_device; // null: the default device
// An empty list doubles as the mark of an invalid order. s_commands works the same way, so
// emptying either one asks for its rebuild at the next render.
TArray<FrameRecord *> s_order{64};
TArray<FrameCacheCommand> s_commands{64};
TArray<HGrModel> s_modelBuffer{256};
TArray<FrameRecord *> s_frameList{64};
// Entry n gathers what frames of one depth draw in their n-th non-empty layer, counted from 0.
// Batch allocates the lists as needed and they are reused from one build to the next.
TArray<TArray<HGrModel> *> s_batches{8};
u32 s_buildCount;

// The render passes: their layers and viewport.
struct Pass {
    u32 firstLayer, lastLayer;
    u32 command;
};
// Taken in turn, the passes visit layers 0 to 9 in ascending order. Their ranges must agree with
// FRAME_VIEW_LAYERS and CLIENT_VIEW_LAYERS in frcontent.cpp, whose projections are made for the
// same clip rects.
const Pass s_passes[3] = {{0, 3, CMD_OUTER_VIEWPORT}, {4, 8, CMD_INNER_VIEWPORT}, {9, 9, CMD_OUTER_VIEWPORT}};

bool IsInvisible(const FrameRecord *frame) {
    return (frame->m_state & FRAME_STATE_INVISIBLE_MASK) != 0;
}

void RequestHover() {
    g_frameMouseSeam.Get()->hoverUpdate();
}

FrameRect ScreenRect() {
    FrameVec2 screen = FrameRectGetScreen();
    return {0, 0, screen.x, screen.y};
}

// Returns the highest depth used in the subtree. Siblings of one layer share a depth, and a change
// of layer starts above everything used so far. With the root at 0, children A and B on one layer
// both get 1 and a child of A gets 2; a following sibling on another layer then gets 3.
u32 FrameCacheWalk(FrameRecord *frame, u32 depth) {
    if (IsInvisible(frame)) return depth;
    // A frame hidden together with the interface is left out of the order, yet its children are
    // still walked and tested on their own.
    if (FrameIsUiShown() || !(frame->m_state & FRAME_STATE_HIDE_WITH_UI)) {
        frame->m_cache.m_depth = depth;
        s_order.Add(frame);
    }
    u32 highest = depth;
    u32 childDepth = depth + 1;
    bool first = true;
    FrameRecord *previous = nullptr;
    for (FrameRecord *child = FrameRelationGet(frame, 0, nullptr); child;) {
        bool layerChanged = false;
        FrameRecord *next = FrameRelationGetLayered(frame, 2, child, &layerChanged);
        // Popups and overlays are walked from their own lists in FrameCacheBuildOrder. They do not
        // become previous either, so one standing between two siblings of the same layer does not
        // raise the depth.
        if (!(child->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))) {
            if (!first && previous && previous->m_relation.m_layer != child->m_relation.m_layer)
                childDepth = highest + 1;
            first = false;
            previous = child;
            highest = std::max(highest, FrameCacheWalk(child, childDepth));
        }
        child = next;
    }
    return highest;
}

bool VisibleInTree(const FrameRecord *frame) {
    return FrameStateIsVisible(frame);
}

void FrameCacheBuildOrder() {
    // Emptied before the root is tested: without a root the order stays empty, which means
    // invalid, and the next render tries again.
    s_order.SetCount(0);
    TArray<FrameRecord *> popups{16}, overlays{16};
    FrameRelationCollectPopups(&popups);
    FrameRelationCollectOverlays(&overlays);
    FrameRecord *root = FrameGetRoot();
    if (!root) return;
    // D: the highest depth used so far; each popup, then each overlay, goes above everything before it.
    u32 top = FrameCacheWalk(root, 0);
    for (u32 i = 0; i < popups.Count(); ++i) {
        // The walk looks only at the state bits of the frames it reaches, and a popup is not
        // reached through its parents, so its visibility is asked for first.
        if (VisibleInTree(popups[i])) top = std::max(top, FrameCacheWalk(popups[i], top + 1));
    }
    std::stable_sort(overlays.Ptr(), overlays.Term(), [](const FrameRecord *a, const FrameRecord *b) {
        return a->m_relation.m_layer < b->m_relation.m_layer;
    });
    for (u32 i = 0; i < overlays.Count(); ++i) {
        if (VisibleInTree(overlays[i])) top = std::max(top, FrameCacheWalk(overlays[i], top + 1));
    }
    // The walk adds frames depth first, for example with depths 0, 1, 2, 1.
    // FrameCacheBuildCommands needs equal depths side by side to batch them, and the stable sort
    // keeps siblings in walk order.
    std::stable_sort(s_order.Ptr(), s_order.Term(), [](const FrameRecord *a, const FrameRecord *b) {
        return a->m_cache.m_depth < b->m_cache.m_depth;
    });
}

TArray<HGrModel> *Batch(u32 index) {
    while (s_batches.Count() <= index) s_batches.Add(NEW(TArray<HGrModel>){64});
    return s_batches[index];
}

// Turns each non-empty batch into one CMD_MODELS command, in batch order, so that a frame's lower
// layers draw before its higher ones.
void FrameCacheFlushBatches() {
    for (u32 i = 0; i < s_batches.Count(); ++i) {
        TArray<HGrModel> *list = s_batches[i];
        if (!list->Count()) continue;
        ASSERTMSG(list->Ptr(), "models");
        u32 first = s_modelBuffer.Count();
        s_modelBuffer.AddCount(list->Ptr(), list->Count());
        GrModelCacheArray(list->Count(), list->Ptr());
        s_commands.Add({CMD_MODELS, first, list->Count()});
        list->SetCount(0);
    }
}

// The command list emptied for a rebuild of its own (a drop from outside also asks for a draw).
void ClearCommands() {
    // The models must be uncached while the buffer still lists them, and before their owners close
    // the handles.
    if (s_modelBuffer.Count()) GrModelUncacheArray(s_modelBuffer.Count(), s_modelBuffer.Ptr());
    s_modelBuffer.SetCount(0);
    s_frameList.SetCount(0);
    s_commands.SetCount(0);
}

// Looking at the last entry is enough to share one, because the commands of a frame are added one
// after another.
u32 FrameIndex(FrameRecord *frame) {
    if (s_frameList.Count() && s_frameList.Top() == frame) return s_frameList.Count() - 1;
    return s_frameList.Add(frame);
}

bool RectsEqual(const FrameRect &a, const FrameRect &b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

void FrameCacheBuildCommands() {
    ClearCommands();
    ++s_buildCount;
    FrameVec2 screen = FrameRectGetScreen();
    // This empty start rect differs from any visible clip, so the first visible frame is sure to
    // add a viewport command.
    FrameRect current{0, 0, 0, 0};
    bool valid = false;
    bool haveDepth = false;
    u32 lastDepth = 0;
    for (u32 i = 0; i < s_order.Count(); ++i) {
        FrameRecord *frame = s_order[i];
        // Models of the previous depth have to become commands before deeper ones are gathered;
        // otherwise batch 0 of the deeper frame would draw before batch 1 of the one beneath it.
        if (haveDepth && frame->m_cache.m_depth != lastDepth) FrameCacheFlushBatches();
        haveDepth = true;
        lastDepth = frame->m_cache.m_depth;
        u32 batch = 0;
        bool customDraw = (frame->m_styles & FRAME_STYLE_NORMALIZED) != 0;
        bool done = false;
        for (u32 p = 0; p < 3 && !done; ++p) {
            const Pass &pass = s_passes[p];
            FrameRect clip =
                pass.command == CMD_INNER_VIEWPORT ? FrameCacheInnerClip(frame) : FrameCacheOuterClip(frame);
            if (!RectsEqual(clip, current)) {
                current = clip;
                // The clip must overlap the screen. On a screen 1024 wide, 1000 to 1100 passes
                // since 1000 < 1024, while 1030 to 1100 fails since 1030 is not below 1024.
                valid = std::max(clip.x0, 0.0f) < std::min(clip.x1, screen.x) &&
                        std::max(clip.y0, 0.0f) < std::min(clip.y1, screen.y);
                if (valid) {
                    // The gathered models belong to the viewport set before, so their commands
                    // must precede the new viewport command.
                    FrameCacheFlushBatches();
                    s_commands.Add({pass.command, FrameIndex(frame), 0});
                }
            }
            if (!valid) continue;
            if (p == 1 && customDraw) {
                s_commands.Add({CMD_DRAW, FrameIndex(frame), 0});
                customDraw = false;
            }
            for (u32 layer = pass.firstLayer; layer <= pass.lastLayer; ++layer) {
                TArray<HGrModel> *list = Batch(batch);
                u32 before = list->Count();
                // False means that the frame has no layer entries from this one on. A custom draw
                // still to come keeps the loop going; without that test a frame with no layers
                // would stop at layer 0 and miss its CMD_DRAW in the second pass.
                if (!FrameContentCollectLayer(frame, layer, list) && !customDraw) {
                    // A layer can add a model and still return false: a modal frame without layers
                    // of its own yields its backdrop at layer 0.
                    if (list->Count() != before) ++batch;
                    done = true;
                    break;
                }
                if (list->Count() != before) ++batch;
            }
        }
    }
    if (valid) FrameCacheFlushBatches();
}

// Sets the viewport of a viewport command, computed now so that a moved frame needs no new command list;
// false (logged) when the rect is inverted.
bool SetViewport(const FrameCacheCommand &cmd, FrameRect *viewport) {
    ASSERTMSG(cmd.index < s_frameList.Count(), "frame");
    FrameRecord *frame = s_frameList[cmd.index];
    FrameRect clip = cmd.type == CMD_INNER_VIEWPORT ? FrameCacheInnerClip(frame) : FrameCacheOuterClip(frame);
    // Each edge is clamped on one side only, so a frame that has moved off the screen gives an
    // inverted rect: on a screen 1000 wide, 1100 to 1200 becomes 1.1 to 1.0.
    FrameRect n = FrameCacheNormalizeRect(clip);
    if (n.x0 <= n.x1 && n.y0 <= n.y1) {
        GrDeviceSetViewport(s_device, {n.x0, n.y0, n.x1, n.y1});
        *viewport = n;
        return true;
    }
    if (cmd.type == CMD_INNER_VIEWPORT) {
        LogPrintfA(1, "FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)", n.x0, n.y0,
                   n.x1, n.y1);
    } else {
        LogPrintfA(1, "FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)", n.x0, n.y0,
                   n.x1, n.y1);
    }
    return false;
}

void FrameCacheExecute(float elapsed) {
    FrameRect viewport{0, 0, 1, 1};
    for (u32 i = 0; i < s_commands.Count(); ++i) {
        // Copied rather than referenced, because the procedure called for FRAME_MSG_DRAW may empty
        // s_commands.
        const FrameCacheCommand cmd = s_commands[i];
        if (cmd.type == CMD_MODELS) {
            GrDeviceRenderModels(s_device, cmd.count, s_modelBuffer.Ptr() + cmd.index, 1);
        } else if (cmd.type == CMD_DRAW) {
            FrameRecord *frame = s_frameList[cmd.index];
            // Tested while drawing, so switching this state needs no new command list.
            if (frame->m_state & FRAME_STATE_NO_DRAW) continue;
            FrameMsgDraw draw{elapsed, viewport.x0, viewport.y0, viewport.x1, viewport.y1};
            FrameMsgSend(frame, FRAME_MSG_DRAW, &draw, nullptr);
            // A procedure that changed the tree or the content has dropped the list; the next render
            // builds it anew.
            if (!s_commands.Count()) break;
        } else {
            SetViewport(cmd, &viewport);
        }
    }
    GrDeviceSetViewport(s_device, {0, 0, 1, 1});
}

void StateHook(FrameRecord *frame, u32 newState, u32 changed) {
    FrameCacheOnStateChange(frame, newState, changed);
}

const FrameCacheProcs s_procs = {StateHook, FrameCacheInvalidateOrder, FrameCacheDestroy, FrameCacheInit};

} // namespace

void FrameCacheRegister() {
    g_frameCacheSeam.Register(&s_procs);
}

void FrameCacheInit(FrameRecord *frame) {
    ++s_cacheCount;
    frame->m_cache.m_depth = 0;
    frame->m_cache.m_drawOnRequest = false;
    s_order.SetCount(0);
}

void FrameCacheDestroy(FrameRecord *frame) {
    (void)frame;
    s_order.SetCount(0);
    ASSERTMSG(s_cacheCount, "s_cacheCount");
    // The arrays are shared by all frames, so they are freed only when the count of FrameCacheInit
    // calls has been matched.
    if (--s_cacheCount) return;
    FrameCacheDropCommands();
    s_order.Clear();
    s_commands.Clear();
    s_modelBuffer.Clear();
    s_frameList.Clear();
    for (u32 i = 0; i < s_batches.Count(); ++i) delete s_batches[i];
    s_batches.Clear();
}

// The command list may stay, since a render that finds the order empty rebuilds both. The hover is
// updated because another frame may now lie under the mouse.
void FrameCacheInvalidateOrder() {
    s_order.SetCount(0);
    FrameRequestDraw();
    RequestHover();
}

void FrameCacheOnStateChange(FrameRecord *, u32 newState, u32 changed) {
    if (FrameStateVisibilityChanged(newState, changed)) FrameCacheInvalidateOrder();
}

// Keeps the order and drops just the commands. Code that closes a model must call this first,
// since s_modelBuffer holds the same handle.
void FrameCacheDropCommands() {
    ClearCommands();
    FrameRequestDraw();
}

static void EnsureOrder() {
    if (s_order.Count()) return;
    FrameCacheBuildOrder();
    // With a fresh order and old commands, FrameCacheRender would find both filled and run a list
    // made for the previous order.
    ClearCommands();
}

u32 FrameCacheGetDepth(FrameRecord *frame) {
    EnsureOrder();
    // A frame that the walk left out keeps the depth of its last walk, or the 0 from
    // FrameCacheInit.
    return frame->m_cache.m_depth;
}

FrameRecord **FrameCacheGetOrder(u32 *count) {
    ASSERTMSG(count, "count");
    EnsureOrder();
    *count = s_order.Count();
    return s_order.Ptr();
}

void FrameCacheRender(float elapsed) {
    if (!s_order.Count()) {
        FrameCacheBuildOrder();
        FrameCacheBuildCommands();
    } else if (!s_commands.Count()) {
        FrameCacheBuildCommands();
    }
    FrameCacheExecute(elapsed);
}

// Judges by the command list as it stands: right after a drop the answer is false until the next
// render has built it again.
bool FrameCacheHasMovingDraws() {
    for (u32 i = 0; i < s_commands.Count(); ++i) {
        const FrameCacheCommand &cmd = s_commands[i];
        if (cmd.type != CMD_DRAW) continue;
        const FrameRecord *frame = s_frameList[cmd.index];
        if (!frame->m_cache.m_drawOnRequest && !(frame->m_state & FRAME_STATE_NO_DRAW)) return true;
    }
    return false;
}

void FrameSetDrawOnRequest(u32 frameId, bool onRequest) {
    if (!CHECKMSG_REPORT(FrameIdIsValid(frameId), "frameId")) return;
    FrameFromId(frameId)->m_cache.m_drawOnRequest = onRequest;
    FrameRequestDraw();
}

// On an 800 by 600 screen, {-80, 0, 400, 300} becomes {0, 0, 0.5, 0.5}.
FrameRect FrameCacheNormalizeRect(const FrameRect &r) {
    FrameVec2 screen = FrameRectGetScreen();
    return {std::max(r.x0 / screen.x, 0.0f), std::max(r.y0 / screen.y, 0.0f), std::min(r.x1 / screen.x, 1.0f),
            std::min(r.y1 / screen.y, 1.0f)};
}

FrameRect FrameCacheInnerClip(const FrameRecord *frame) {
    return FrameRectSnapOut(frame->m_rect.m_view);
}

FrameRect FrameCacheOuterClip(const FrameRecord *frame) {
    FrameRecord *parent = FrameParentOf(frame);
    // Popups and overlays are clipped by the screen and not by their parent, so they may reach
    // beyond it; the root has no parent to clip it.
    if (!parent || (frame->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))) return ScreenRect();
    return FrameRectSnapOut(parent->m_rect.m_view);
}

const FrameCacheCommand *FrameCacheGetCommands(u32 *count) {
    *count = s_commands.Count();
    return s_commands.Ptr();
}

bool FrameCacheOrderIsValid() {
    return s_order.Count() != 0;
}

u32 FrameCacheGetBuildCount() {
    return s_buildCount;
}

u32 FrameCacheGetCount() {
    return s_cacheCount;
}

HGrDevice FrameCacheGetDevice() {
    return s_device;
}

void FrameCacheSetDevice(HGrDevice device) {
    s_device = device;
}
