// Frame core: the frame record, frame ids, creation, destruction and the state word.
#include "base/core/assert.h"
#include "base/rtl/idmgr.h"
#include "engine/frame/frint.h"

namespace {

// Defaults of the part seams.
void StateNothing(FrameRecord *, u32, u32) {}
void DestroyNothing(FrameRecord *) {}
void Nothing() {}
void ContentRectsNothing(FrameRecord *, bool, bool, bool, bool) {}
i32 DefaultContentNone(u32, const FrameAddContentData &, u32) {
    return 0;
}
bool FormSizeNone(FrameRecord *, float, float, FrameVec2 *) {
    return false;
}
bool FormPositionNone(FrameRecord *, float, float, float, float, FrameVec2 *) {
    return false;
}
bool FormDefSizeNone(FrameRecord *, u32 *, u32 *) {
    return false;
}
FrameVec2 MousePositionOrigin() {
    return {0, 0};
}
float LineHeightNone() {
    return 0.0f;
}

} // namespace

constinit TSeam<FrameCacheProcs> g_frameCacheSeam{{StateNothing, Nothing, DestroyNothing, DestroyNothing}};
constinit TSeam<FrameContentProcs> g_frameContentSeam{
    {StateNothing, ContentRectsNothing, DefaultContentNone, DestroyNothing, DestroyNothing, DestroyNothing}};
constinit TSeam<FrameFormProcs> g_frameFormSeam{{FormSizeNone, FormPositionNone, FormDefSizeNone}};
constinit TSeam<FrameGamepadProcs> g_frameGamepadSeam{{StateNothing, DestroyNothing}};
constinit TSeam<FrameKeyProcs> g_frameKeySeam{{StateNothing, DestroyNothing, DestroyNothing}};
constinit TSeam<FrameMouseProcs> g_frameMouseSeam{
    {StateNothing, Nothing, MousePositionOrigin, DestroyNothing, DestroyNothing}};
constinit TSeam<FrameNonClientProcs> g_frameNonClientSeam{{DestroyNothing}};
constinit TSeam<FrameTextStyleProcs> g_frameTextStyleSeam{{StateNothing, LineHeightNone, DestroyNothing}};
constinit TSeam<FrameCursorPartProcs> g_frameCursorPartSeam{{DestroyNothing, DestroyNothing}};
constinit TSeam<FrameTimerProcs> g_frameTimerSeam{{DestroyNothing, DestroyNothing}};

// Slot contents: a live record, the released marker (all bits set), or null (free).
static FrameRecord *const RELEASED_MARKER = (FrameRecord *)~(unsigned_ptr)0;

static TIdMgr<FrameRecord> s_ids;
static TArray<u32> s_releasedIds;
static u32 s_liveCount;
static u32 s_lastCreatedId;

u32 FrameCoreLastCreatedId() {
    return s_lastCreatedId;
}

static void FrameIdsEnsureSlotZero() {
    // Slot 0 holds an empty entry from the start so that 0 is never a frame id.
    if (!s_ids.m_refArray.Count()) s_ids.m_refArray.Add(nullptr);
}

static u32 FrameIdNew(FrameRecord *frame) {
    FrameIdsEnsureSlotZero();
    ++s_liveCount;
    return s_ids.New(frame);
}

static void FrameIdRelease(u32 id) {
    s_ids.m_refArray[id] = RELEASED_MARKER;
    s_releasedIds.Add(id);
}

bool FrameIdIsValid(u32 id) {
    if (id >= s_ids.m_refArray.Count()) return false;
    FrameRecord *slot = s_ids.m_refArray[id];
    return slot && slot != RELEASED_MARKER;
}

FrameRecord *FrameFromId(u32 id) {
    ASSERTMSG(FrameIdIsValid(id), "Validate(id)");
    return s_ids.m_refArray[id];
}

void FrameIdSweep() {
    for (u32 i = 0; i < s_releasedIds.Count(); ++i) {
        u32 id = s_releasedIds[i];
        s_ids.m_refArray[id] = nullptr;
        s_ids.m_freeIds.Add(id);
    }
    s_releasedIds.SetCount(0);
}

u32 FrameIdGetLiveCount() {
    return s_liveCount;
}

// State word.
void FrameStateChange(FrameRecord *frame, u32 set, u32 clear, u32 toggle) {
    u32 oldState = frame->m_state;
    u32 newState = (set | (oldState & ~clear)) ^ toggle;
    frame->m_state = newState;
    u32 changed = oldState ^ newState;
    g_frameCacheSeam.Get()->stateChanged(frame, newState, changed);
    g_frameContentSeam.Get()->stateChanged(frame, newState, changed);
    g_frameGamepadSeam.Get()->stateChanged(frame, newState, changed);
    g_frameKeySeam.Get()->stateChanged(frame, newState, changed);
    g_frameMouseSeam.Get()->stateChanged(frame, newState, changed);
    g_frameTextStyleSeam.Get()->stateChanged(frame, newState, changed);
}

bool FrameStateIsVisible(const FrameRecord *frame) {
    for (; frame; frame = FrameParentOf(frame)) {
        if (frame->m_state & FRAME_STATE_INVISIBLE_MASK) return false;
    }
    return true;
}

bool FrameStateIsEnabledInTree(const FrameRecord *frame) {
    for (; frame; frame = FrameParentOf(frame)) {
        if (frame->m_state & FRAME_STATE_DISABLED) return false;
        if (frame->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) break;
    }
    return true;
}

bool FrameStateVisibilityChanged(u32 newState, u32 changed) {
    bool nowVisible = !(newState & FRAME_STATE_INVISIBLE_MASK);
    bool wasVisible = !((newState ^ changed) & FRAME_STATE_INVISIBLE_MASK);
    return nowVisible != wasVisible;
}

// Creation steps run after the class stack is built and before the first FRAME_MSG_CREATE.
void FrameCoreOnClassesBuilt(FrameRecord *frame) {
    // Content, key and mouse creation steps belong to their modules; rectangle, relation and state here.
    g_frameContentSeam.Get()->create(frame);
    g_frameKeySeam.Get()->created(frame);
    g_frameMouseSeam.Get()->created(frame);
    FrameRectOnCreate(frame);
    FrameRelationOnCreate(frame);
    if (frame->m_styles & FRAME_STYLE_HIDDEN) frame->m_state |= FRAME_STATE_HIDDEN;
    if (frame->m_styles & FRAME_STYLE_DISABLED) frame->m_state |= FRAME_STATE_DISABLED;
}

FrameRecord *FrameCreateRecord(FrameRecord *parent, u32 styles, u32 childCode, FrameProc proc,
                               void *createParam, const wchar *name) {
    FrameRecord *frame = NEW(FrameRecord);
    frame->m_content.m_owner = frame;
    frame->m_timer.m_owner = frame;
    frame->m_tip.m_owner = frame;
    frame->m_styles = styles; // the cache and content parts read the styles when they start
    g_frameCacheSeam.Get()->init(frame);
    g_frameContentSeam.Get()->init(frame);
    frame->m_msg.m_code = childCode;
    frame->m_msg.m_id = FrameIdNew(frame);
    g_frameCursorPartSeam.Get()->init(frame);
    FrameRectInit(frame);
    FrameRelationInit(frame, parent, childCode, name);
    frame->m_styles = styles;
    frame->m_textStyle = parent ? parent->m_textStyle : 0;

    FrameBuildClasses(frame, proc, createParam);
    FrameStateChange(frame, FRAME_STATE_CREATED, 0, 0);

    // The parent and the frame's own classes may create frames while they hear of it: the last created id
    // is this frame's again after each.
    u32 id = frame->m_msg.m_id;
    s_lastCreatedId = id;
    FrameMsgNotify(frame, FRAME_NOTIFY_CREATED, 0, 0);
    s_lastCreatedId = id;
    if (!FrameIdIsValid(id) || s_ids.m_refArray[id] != frame) return nullptr;
    FrameMsgSend(frame, FRAME_MSG_POST_CREATE, nullptr, nullptr);
    s_lastCreatedId = id;
    if (!FrameIdIsValid(id) || s_ids.m_refArray[id] != frame) return nullptr;
    return frame;
}

// A frame whose subtree holds a frame still inside its own creation cannot be torn down: that frame's
// classes do not all exist yet, and its builder still holds its record.
static bool FrameSubtreeAllCreated(FrameRecord *frame) {
    if (!(frame->m_state & FRAME_STATE_CREATED)) return false;
    for (FrameRelation *child = frame->m_relation.m_childList.Head(); child;
         child = frame->m_relation.m_childList.Next(child)) {
        if (child->m_frame && !FrameSubtreeAllCreated(child->m_frame)) return false;
    }
    return true;
}

static void FrameFreeMsgPart(FrameRecord *frame) {
    FrameIdRelease(frame->m_msg.m_id);
    FrameMsgFreeSubscriptions(frame);
    ASSERT(s_liveCount);
    if (!--s_liveCount) FrameMsgRegistryShutdown();
    frame->m_msg.m_classes.Clear();
}

void FrameDestroyRecord(FrameRecord *frame) {
    if (!CHECKMSG_REPORT(frame->m_state & FRAME_STATE_CREATED, "frame->state.Test(FRAME_STATE_CREATED)"))
        return;
    if (!CHECKMSG_REPORT(FrameSubtreeAllCreated(frame), "frame->state.Test(FRAME_STATE_CREATED)")) return;
    u32 id = frame->m_msg.m_id;
    bool wasDestroying = (frame->m_state & FRAME_STATE_DESTROYING) != 0;
    FrameStateChange(frame, FRAME_STATE_DESTROYING, 0, 0);
    if (!wasDestroying) FrameMsgNotify(frame, FRAME_NOTIFY_DESTROYING, 0, 0);
    if (s_ids.m_refArray[id] != frame) return;

    while (FrameRelation *last = frame->m_relation.m_childList.Tail()) {
        // Markers sit in child lists too; step back over them.
        while (last && !last->m_frame) last = frame->m_relation.m_childList.Prev(last);
        if (!last) break;
        FrameRecord *child = last->m_frame;
        u32 childId = child->m_msg.m_id;
        FrameDestroyRecord(child);
        if (s_ids.m_refArray[id] != frame) return;
        // A child that refused (it cannot while the subtree check holds) would loop here forever.
        if (s_ids.m_refArray[childId] == child) return;
    }

    FrameRelationOnDestroy(frame);
    FrameMsgDestroyClasses(frame);
    g_frameKeySeam.Get()->destroy(frame);
    g_frameMouseSeam.Get()->destroy(frame);
    g_frameTextStyleSeam.Get()->destroy(frame);
    g_frameTimerSeam.Get()->tooltipDestroy(frame);
    g_frameTimerSeam.Get()->timerDestroy(frame);
    FrameRelationDestroy(frame);
    FrameRectDestroy(frame);
    g_frameNonClientSeam.Get()->destroy(frame);
    FrameFreeMsgPart(frame);
    FrameAnchorDeleteAll(frame);
    g_frameGamepadSeam.Get()->destroy(frame);
    g_frameCursorPartSeam.Get()->destroy(frame);
    g_frameContentSeam.Get()->destroy(frame);
    g_frameCacheSeam.Get()->destroy(frame);
    delete frame;
}

void FrameCoreStartRoot() {
    ASSERT(!s_liveCount);
    FrameRecord *root = FrameCreateRecord(nullptr, 0, 0, nullptr, nullptr, nullptr);
    ASSERT(root && root->m_msg.m_id == 1);
    FrameRectUpdatePass();
}

void FrameCoreStartup(float screenWidth, float screenHeight, float pixelSize) {
    FrameRectSetScreen(screenWidth, screenHeight, pixelSize);
    FrameCoreStartRoot();
}

void FrameCoreShutdown() {
    if (FrameRecord *root = FrameGetRoot()) FrameDestroyRecord(root);
    FrameIdSweep();
    if (!s_liveCount) {
        // Back to the program-start state: the next root is id 1 again.
        s_ids.m_refArray.Clear();
        s_ids.m_freeIds.Clear();
    }
}
