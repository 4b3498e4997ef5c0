// Frame core internals: the frame record and its parts, and the operations the modules of the frame
// system call on one another.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/frame/frame.h"

#include <cstddef>

struct FrameRecord;

// A class entry of the class stack; index 0 is the base-most class.
struct FrameClassEntry {
    FrameProc proc;
    void *param;
    u32 flags;
};

struct FrameSubNode {
    FrameRecord *owner;
    u32 id;
    TLink entryLink;
    TLink frameLink;
};

// Message part.
struct CMsg {
    TArray<FrameClassEntry> m_classes{21};
    u32 m_code = 0;
    u32 m_id = 0;
    TListDeclare<FrameSubNode, offsetof(FrameSubNode, frameLink)>
        m_subs; // this frame's subscriptions, in subscription order
};

// Relation part. A marker is a relation part with no parent that sits in a child list; every walk skips it.
struct FrameRelation {
    struct KeyCode {
        FrameRelation *m_parent;
        u32 m_code;
    } m_keyCode{nullptr, 0};
    u32 m_nameHash = 0; // case-insensitive hash of the name, 0 without one
    i32 m_layer = 0;
    FrameRecord *m_frame = nullptr; // the owning frame; null for a marker
    TLink m_childLink;
    TLink m_depthLink;
    THashLink m_codeLink;
    THashLink m_nameLink;
    TList<FrameRelation> m_childList;
    TList<FrameRelation> m_depthList;

    FrameRelation();
    FrameRelation *GetParent() const { return m_keyCode.m_parent; }
};

// Rectangle part.
struct FrameRectPart {
    FrameRecord *m_owner = nullptr;
    TLink m_queueLink;
    FramePlacement m_placement{FRAME_PLACE_FORM, 0, 0, 0, 0};
    FrameRect m_client{0, 0, 0, 0};
    FrameRect m_view{0, 0, 0, 0};
    FrameRect m_frame{0, 0, 0, 0};
    u16 m_minWidth = 0, m_minHeight = 0;
    u16 m_defWidth = 0, m_defHeight = 0;
    i16 m_offsetX = 0, m_offsetY = 0;
};

class FrameAnchor;
struct FrameAnchorState;

// One heap block per frame. The parts keep the record's order for initialisation and teardown; the
// parts whose modules are not built yet (cache, content, cursor, form, gamepad, key, mouse, non-client,
// text style, timers, tooltip) keep only the words the core itself touches.
struct FrameRecord {
    void *m_cache = nullptr;  // render cache part
    float m_opacity = 1.0f;   // content part: the frame's own opacity
    void *m_cursor = nullptr; // cursor part
    void *m_form = nullptr;   // form part
    u32 m_gamepadFlags = 0;   // gamepad part
    void *m_keys = nullptr;   // key part
    TArray<FrameAnchor *> m_anchors{64};
    u32 m_mouseFlags = 0xffffffff; // mouse part
    CMsg msg;
    unsigned_ptr m_nonClient = 0;
    FrameRectPart rect;
    FrameRelation relation;
    u32 state = FRAME_STATE_INITIAL | FRAME_STATE_HIDE_WITH_UI;
    u32 styles = 0;
    u32 m_textStyle = 0;
    TLink m_timerLink;
    void *m_tip = nullptr;
    u32 m_userData = 0;
};

// Services of modules that later parts of the frame system fill in. Each pointer is set once at start-up
// by its module; a null pointer means the module is absent and the core goes on without it.
struct FrameModuleHooks {
    // State hooks of the cache, content, gamepad, key, mouse and text style parts (new state, changed bits).
    void (*stateChanged[6])(FrameRecord *frame, u32 newState, u32 changed);
    // Content layers: the frame's rectangles changed (rebuild when a size changed, else re-place).
    void (*contentRectsChanged)(FrameRecord *frame, bool sizeChanged, bool clientSizeChanged,
                                bool clientMoved, bool viewChanged);
    // Form part: the form control's size and position for a parent client size, and its default size.
    bool (*formSize)(FrameRecord *frame, float parentWidth, float parentHeight, FrameVec2 *size);
    bool (*formPosition)(FrameRecord *frame, float parentWidth, float parentHeight, FrameVec2 *position);
    bool (*formDefSize)(FrameRecord *frame, u32 *width, u32 *height);
    // Render cache: the draw order must be rebuilt.
    void (*renderOrderInvalidate)();
    // Mouse layer: re-evaluate the hover; the last mouse position in UI units.
    void (*mouseHoverUpdate)();
    FrameVec2 (*lastMousePosition)();
    // Text styles: the line height of the default text style in UI units.
    float (*defaultLineHeight)();
    // Destroy-time work of parts owned by later modules, in teardown order.
    void (*keyDestroy)(FrameRecord *frame);
    void (*mouseDestroy)(FrameRecord *frame);
    void (*tooltipDestroy)(FrameRecord *frame);
    void (*timerDestroy)(FrameRecord *frame);
    void (*nonClientDestroy)(FrameRecord *frame);
    void (*contentDestroy)(FrameRecord *frame);
    void (*cacheDestroy)(FrameRecord *frame);
};
extern FrameModuleHooks g_frameHooks;
// Default content of FrameDefProc: builds the solid quad of the layer's colour (argb) over the rect in the
// content layer. Filled by the content module once frame models exist; absent, nothing is added.
extern i32 (*g_frameDefContentProc)(u32 frameId, const FrameAddContentData &add, u32 argb);

// Core (frcore.cpp).
FrameRecord *FrameCreateRecord(FrameRecord *parent, u32 styles, u32 childCode, FrameProc proc,
                               void *createParam, const wchar *name);
void FrameDestroyRecord(FrameRecord *frame);
FrameRecord *FrameFromId(u32 id);
bool FrameIdIsValid(u32 id);
FrameRecord *FrameGetRoot();
void FrameStateChange(FrameRecord *frame, u32 set, u32 clear, u32 toggle);
inline u32 FrameStateTest(u32 state, u32 mask) {
    return state & mask;
}
bool FrameStateIsVisible(const FrameRecord *frame);
bool FrameStateIsEnabledInTree(const FrameRecord *frame);
bool FrameStateVisibilityChanged(u32 newState, u32 changed);
inline FrameRecord *FrameParentOf(const FrameRecord *frame) {
    FrameRelation *parent = frame->relation.GetParent();
    return parent ? parent->m_frame : nullptr;
}
u32 FrameIdGetLiveCount();
// The id of the frame FrameCreateRecord built last (read before its parent heard of it).
u32 FrameCoreLastCreatedId();

// Messages (frmsg.cpp).
void FrameBuildClasses(FrameRecord *frame, FrameProc proc, void *createParam);
i32 FrameMsgSend(FrameRecord *frame, u32 msgId, void *data, void *out);
i32 FrameMsgDispatch(FrameRecord *frame, FrameClassEntry *curr, u32 index, u32 msgId, void *data, void *out);
i32 FrameMsgCallBase(const FrameMsgHdr &hdr, void *data, void *out);
void FrameMsgNotify(FrameRecord *child, u32 notifyId, u32 value1, unsigned_ptr value2);
void FrameMsgBroadcast(u32 msgId, void *data, void *out);
FrameSubNode *FrameMsgSubscribe(FrameRecord *frame, u32 msgId);
void FrameMsgUnsubscribe(FrameRecord *frame, u32 msgId);
u32 FrameMsgPushClass(FrameRecord *frame);
void FrameMsgSetClass(FrameRecord *frame, u32 index, FrameProc proc, u32 flags);
void FrameMsgPopClass(FrameRecord *frame, u32 index);
void FrameMsgSetClassFlags(FrameRecord *frame, FrameProc proc, u32 set, u32 clear);
bool FrameMsgHasProc(const FrameRecord *frame, FrameProc proc);
void FrameMsgDestroyClasses(FrameRecord *frame);
void FrameMsgFreeSubscriptions(FrameRecord *frame);
// Called when the last frame is gone: CLASS_UNREGISTER to every registered procedure, then the registry
// is freed.
void FrameMsgRegistryShutdown();
u32 FrameMsgRegistryCount();

// Relations (frrel.cpp).
void FrameRelationInit(FrameRecord *frame, FrameRecord *parent, u32 childCode, const wchar *name);
void FrameRelationOnCreate(FrameRecord *frame);
void FrameRelationOnDestroy(FrameRecord *frame);
void FrameRelationDestroy(FrameRecord *frame);
FrameRecord *FrameRelationFindByCode(FrameRecord *parent, u32 code);
FrameRecord *FrameRelationFindByName(FrameRecord *parent, u32 nameHash);
FrameRecord *FrameRelationGet(FrameRecord *frame, u32 relation, FrameRecord *reference);
FrameRecord *FrameRelationGetLayered(FrameRecord *frame, u32 relation, FrameRecord *reference,
                                     bool *layerChanged);
FrameRecord *FrameRelationStep(FrameRecord *parent, u32 relation, FrameRelation *marker);
bool FrameRelationContains(const FrameRecord *a, const FrameRecord *b);
void FrameRelationSetLayer(FrameRecord *frame, i32 layer);
void FrameRelationSetSiblingOrder(FrameRecord *frame, u32 mode, FrameRecord *sibling);
void FrameRelationActivate(FrameRecord *frame);
void FrameRelationCollectPopups(TArray<FrameRecord *> *out);
void FrameRelationCollectOverlays(TArray<FrameRecord *> *out);
void FrameRelationSetDragFrame(FrameRecord *frame);
FrameRecord *FrameRelationGetDragFrame();

// Rectangles (frrect.cpp).
void FrameRectInit(FrameRecord *frame);
void FrameRectOnCreate(FrameRecord *frame);
void FrameRectDestroy(FrameRecord *frame);
void FrameRectQueue(FrameRecord *frame, bool force);
void FrameRectUpdatePass();
void FrameRectUpdate(FrameRecord *frame);
void FrameRectInvalidateAll();
void FrameRectPlace(FrameRecord *frame, FrameVec2 offset, FrameVec2 size, u32 flags);
void FrameRectMoveTo(FrameRecord *frame, FrameVec2 offset);
void FrameRectMoveFromTop(FrameRecord *frame, FrameVec2 offset);
float FrameRectGetTopOffset(FrameRecord *frame);
void FrameRectSetWidth(FrameRecord *frame, float width);
void FrameRectSetHeight(FrameRecord *frame, float height);
void FrameRectSetChildOffset(FrameRecord *frame, FrameVec2 offset);
FrameVec2 FrameRectMeasure(FrameRecord *frame, float availWidth, float availHeight);
FrameRect FrameRectSnapOut(const FrameRect &rect);
i32 FrameRectHitTest(FrameRecord *frame, FrameVec2 point);
void FrameRectSetPerspective(FrameRecord *frame, float fov, float zFar, u32 type);
void FrameRectSetScreen(float width, float height, float pixelSize);
FrameVec2 FrameRectGetScreen();
float FrameRectGetPixel();
bool FrameRectIsQueued(const FrameRecord *frame);

// Anchor layout (frlayout.cpp).
void FrameAnchorAdd(FrameRecord *frame, u32 childCode, u32 flags, i32 siblingCode);
void FrameAnchorLayout(FrameRecord *frame, float width, float height);
FrameVec2 FrameAnchorMeasure(FrameRecord *frame, float availWidth, float availHeight);
void FrameAnchorDeleteAll(FrameRecord *frame);
