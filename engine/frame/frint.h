// Frame core internals: the frame record and its parts, and the operations the modules of the frame
// system call on one another.
#pragma once

#include "base/core/seam.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/event/event.h"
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

// Input parts (frmouse, frkey, frpad).
// A press that reached a frame and is not released yet; in the frame's list and in the global list.
struct FrameMouseDispatch {
    u32 button;
    FrameRecord *frame;
    TLink globalLink;
    TLink frameLink;
};
struct FrameMousePart {
    u32 m_buttonState = 0; // bit n: button n pressed on this frame and not yet released
    u32 m_flags = FRAME_MOUSE_DEFAULT;
    TListDeclare<FrameMouseDispatch, offsetof(FrameMouseDispatch, frameLink)> m_dispatchList;
};
// A key registration: key (u32)-1 for an any-key registration.
struct FrameKeyRegistration {
    u32 key;
    u32 flags;
    FrameRecord *frame;
    TLink frameLink;
    TLink keyLink;
};
// A delivered key press not yet released: the key as delivered and the winning registration's flags.
struct FrameKeyDispatch {
    u32 key;
    u32 flags;
    FrameRecord *frame;
    TLink pressLink;
    TLink frameLink;
};
struct FrameKeyPart {
    TListDeclare<FrameKeyDispatch, offsetof(FrameKeyDispatch, frameLink)> m_dispatchList;
    TListDeclare<FrameKeyRegistration, offsetof(FrameKeyRegistration, frameLink)> m_registerList;
};
struct FrameGamepadPart {
    TLink m_link; // in the list of gamepad-registered frames
    FrameVec2 m_point{-1.0f, -1.0f};
    u32 m_flags = 0;
};

// ---- Parts of the render cache, content layers, timers and tooltips (frcache.cpp, frcontent.cpp,
// frtimer.cpp, frtip.cpp).
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrMaterial);

// Render cache part: the frame's draw depth.
struct FrameCachePart {
    u32 m_depth = 0;
    bool m_drawOnRequest = false; // FrameSetDrawOnRequest
};

// Dimming backdrop of a modal frame.
struct FrameBackdrop {
    float m_elapsed = 0;        // seconds since the backdrop was made
    HGrModel m_model = nullptr; // the full-screen quad, or null before the first rebuild
    TLink m_link;               // in the list of backdrops still fading in
};

// One content layer: the models it owns (one reference each).
struct FrameContentLayer {
    TArray<HGrModel> m_models{64};
};

// Content part.
struct FrameContentPart {
    FrameRecord *m_owner = nullptr;
    float m_fadeDuration = 0, m_fadeElapsed = 0; // seconds
    u32 m_fadeFlags = 0;
    float m_fadeSource = 0, m_fadeTarget = 0;
    u32 m_invalid = 0xffffffff; // bit n: layer n must be rebuilt
    FrameBackdrop *m_backdrop = nullptr;
    TArray<FrameContentLayer *> m_layers{16}; // index = layer number; null until the layer is used
    float m_opacity = 1.0f;                   // the frame's own opacity, 0..1
    TLink m_fadeLink;
    TLink m_queueLink; // in the rebuild queue
};

// Timer part. A node whose seconds is +infinity is the cursor of a walk in progress, never a timer.
struct FrameTimerNode {
    u32 m_code = 0;
    float m_seconds = 0; // the delay
    float m_elapsed = 0; // frame time since the timer was set
    TLink m_link;
};
struct FrameTimerPart {
    FrameRecord *m_owner = nullptr;
    TLink m_link; // in the list of frames that have timers
    TListDeclare<FrameTimerNode, offsetof(FrameTimerNode, m_link)> m_nodes;
};

// Tooltip part.
struct FrameTipRecord;
struct FrameTipPart {
    FrameRecord *m_owner = nullptr;
    FrameTipRecord *m_record = nullptr; // none until the frame first gets a tooltip or a placement
};
// ---- end of the render cache, content, timer and tooltip parts.

// One heap block per frame. The parts keep the record's order for initialisation and teardown; the
// parts whose modules are not built yet (cache, content, cursor, form, gamepad, key, mouse, non-client,
// text style, timers, tooltip) keep only the words the core itself touches.
struct FrameRecord {
    // Render cache part, then content part.
    FrameCachePart m_cache;
    FrameContentPart m_content;
    void *m_cursor = nullptr; // cursor part
    i32 m_ctlSpec = -1;       // form part: the control spec given by the parent's form, -1 for none
    u32 m_dlgSpec = 0xffffffff; // form part: name hash of the form applied to the children, all ones for none
    FrameGamepadPart m_gamepad;
    FrameKeyPart m_keys;
    TArray<FrameAnchor *> m_anchors{64};
    FrameMousePart m_mouse;
    CMsg m_msg;
    unsigned_ptr m_nonClient = 0;
    FrameRectPart m_rect;
    FrameRelation m_relation;
    u32 m_state = FRAME_STATE_INITIAL | FRAME_STATE_HIDE_WITH_UI;
    u32 m_styles = 0;
    u32 m_textStyle = 0;
    FrameTimerPart m_timer;
    FrameTipPart m_tip;
    u32 m_userData = 0;
};

// Seams of the frame core: the parts of the frame record whose modules register themselves. One table per
// module; each member says what its default does while the module is not registered. A module registers
// from its own registration call (FrameCacheRegister() and so on), made by the frame system's start once
// the module exists; tests register fakes and put the defaults back with Register(nullptr). State hooks
// run in the order cache, content, gamepad, key, mouse, text style; destroy hooks in the teardown order of
// FrameDestroyRecord.
using FrameStateHook = void (*)(FrameRecord *frame, u32 newState, u32 changed);
using FrameDestroyHook = void (*)(FrameRecord *frame);

// Render cache.
struct FrameCacheProcs {
    FrameStateHook stateChanged; // default: nothing
    void (*orderInvalidate)();   // the draw order must be rebuilt; default: nothing
    FrameDestroyHook destroy;    // default: nothing
    FrameDestroyHook init;       // the record was just allocated; default: nothing
};
extern TSeam<FrameCacheProcs> g_frameCacheSeam;

// Content layers.
struct FrameContentProcs {
    FrameStateHook stateChanged; // default: nothing
    // The frame's rectangles changed: rebuild when a size changed, else re-place. Default: nothing.
    void (*rectsChanged)(FrameRecord *frame, bool sizeChanged, bool clientSizeChanged, bool clientMoved,
                         bool viewChanged);
    // FrameDefProc's content: the solid quad of the layer's colour (argb) over the rect. Default: 0, nothing
    // added (quads need frame models).
    i32 (*defaultContent)(u32 frameId, const FrameAddContentData &add, u32 argb);
    FrameDestroyHook destroy; // default: nothing
    FrameDestroyHook init;    // the record was just allocated; default: nothing
    FrameDestroyHook create;  // the creation step before the first FRAME_MSG_CREATE; default: nothing
};
extern TSeam<FrameContentProcs> g_frameContentSeam;

// Form part: the form control's size and position for a parent client size, and its default size.
struct FrameFormProcs {
    bool (*size)(FrameRecord *frame, float parentWidth, float parentHeight, FrameVec2 *size); // default: none
    // The control's offset from the parent's left and top edges for its size (width, height).
    bool (*position)(FrameRecord *frame, float parentWidth, float parentHeight, float width, float height,
                     FrameVec2 *position);                        // default: none
    bool (*defSize)(FrameRecord *frame, u32 *width, u32 *height); // default: none
};
extern TSeam<FrameFormProcs> g_frameFormSeam;

// Gamepad part.
struct FrameGamepadProcs {
    FrameStateHook stateChanged; // default: nothing
    FrameDestroyHook destroy;    // default: nothing
};
extern TSeam<FrameGamepadProcs> g_frameGamepadSeam;

// Key part.
struct FrameKeyProcs {
    FrameStateHook stateChanged; // default: nothing
    FrameDestroyHook destroy;    // default: nothing
    FrameDestroyHook created;    // creation step before the first FRAME_MSG_CREATE; default: nothing
};
extern TSeam<FrameKeyProcs> g_frameKeySeam;

// Mouse part.
struct FrameMouseProcs {
    FrameStateHook stateChanged; // default: nothing
    void (*hoverUpdate)();       // re-evaluate the hover; default: nothing
    FrameVec2 (*lastPosition)(); // the last mouse position in UI units; default: (0, 0)
    FrameDestroyHook destroy;    // default: nothing
    FrameDestroyHook created;    // creation step before the first FRAME_MSG_CREATE; default: nothing
};
extern TSeam<FrameMouseProcs> g_frameMouseSeam;

// Non-client part.
struct FrameNonClientProcs {
    FrameDestroyHook destroy; // default: nothing
};
extern TSeam<FrameNonClientProcs> g_frameNonClientSeam;

// Text style part.
struct FrameTextStyleProcs {
    FrameStateHook stateChanged;  // default: nothing
    float (*defaultLineHeight)(); // the default text style's line height in UI units; default: 0
    FrameDestroyHook destroy;     // pending decodes of the frame are cancelled; default: nothing
};
extern TSeam<FrameTextStyleProcs> g_frameTextStyleSeam;

// Timer and tooltip parts (one module).
struct FrameTimerProcs {
    FrameDestroyHook tooltipDestroy; // default: nothing
    FrameDestroyHook timerDestroy;   // default: nothing
};
extern TSeam<FrameTimerProcs> g_frameTimerSeam;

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
    FrameRelation *parent = frame->m_relation.GetParent();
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

// Input layers (frmouse.cpp, frkey.cpp, frpad.cpp, frnc.cpp, frinput.cpp).
// The render cache's draw order: the index of a frame in it, -1 when it is not drawn.
i32 FrameMouseDrawIndex(const FrameRecord *frame);

// The event system's mouse event record.
struct FrameMouseEvent {
    u32 button; // the signed wheel delta for the wheel event
    u32 doubleClick;
    float x, y; // fractions of the window, y upward; +infinity outside the window
    u32 buttonState;
    u32 modifiers;
};
static_assert(sizeof(FrameMouseEvent) == 24);

void FrameMouseOnDown(const FrameMouseEvent &evt);
void FrameMouseOnUp(const FrameMouseEvent &evt);
void FrameMouseOnMove(const FrameMouseEvent &evt);
void FrameMouseOnDelta(const FrameMouseEvent &evt);
void FrameMouseOnWheel(const FrameMouseEvent &evt);
void FrameMouseOnLeave();
void FrameMouseOnUpdate();
void FrameMouseInvalidate();
bool FrameMouseOnEscape(u32 key);
void FrameMouseSetGamepadMode(bool on);
FrameRecord *FrameMouseGetFocus();
FrameVec2 FrameMouseLastPosition();
void FrameMouseRegister();
void FrameMouseSetFlags(FrameRecord *frame, u32 setMask, u32 clearMask);
void FrameDragStart(FrameRecord *source, u32 button, u32 flags, u32 kind, const void *payload, u32 bytes);
// Back to the start state (no focus, no drag, no dispatch records); frames must be gone.
void FrameMouseReset();

void FrameKeyOnDown(u32 key, u32 flags, u32 modifiers);
void FrameKeyOnUp(u32 key, u32 flags, u32 modifiers);
void FrameKeyOnChar(const FrameCharMsg &msg);
void FrameKeyOnImeChar(const FrameCharMsg &msg);
void FrameKeyOnImeState(u32 kind, u32 value);
u32 FrameKeyGetImeState();
// Sends an input-method message to the eligible key focus frame; false when there is none.
bool FrameKeySendIme(u32 msgId, void *data);
FrameRecord *FrameKeyGetFocus();
void FrameKeySetFocus(FrameRecord *frame);
void FrameKeyRegisterHooks();
void FrameKeyRegister(FrameRecord *frame, u32 key, u32 flags);
void FrameKeyUnregister(FrameRecord *frame, u32 key, u32 flags);
void FrameKeyRegisterAny(FrameRecord *frame, u32 flags);
bool FrameKeyRouteChar(const FrameCharMsg &msg);
void FrameKeyReset();

void FrameGamepadOnConnect(u32 pad);
void FrameGamepadOnDisconnect(u32 pad);
void FrameGamepadOnState(const void *record28);
void FrameGamepadOnButtonDown(u32 pad, u32 button);
void FrameGamepadOnButtonUp(u32 pad, u32 button);
void FrameSetGamepadMode(bool on);
bool FrameGamepadIsMode();
FrameRecord *FrameGamepadGetFocus();
void FrameGamepadRegisterHooks();
void FrameGamepadSetMarker(const wchar *artFilename, FrameVec2 artSize, FrameVec2 hotSpot);
void FrameGamepadReset();

void FrameNonclientOnDown(FrameRecord *frame, const FrameMouseEvent &evt, u32 element);
void FrameNonclientOnMove(FrameRecord *frame, const FrameMouseEvent &evt, u32 element);
void FrameNonclientOnUp(FrameRecord *frame, const FrameMouseEvent &evt, u32 element);
void FrameNonclientReset();
void FrameNonclientRegisterHooks();
// The system cursor kind the non-client layer set last ((u32)-1: none yet).
u32 FrameNonclientGetCursorKind();
void FrameNonclientGetStateOf(FrameRecord *frame, u32 *click, u32 *track);

void FrameNonclientResetState();

// The input event handlers of the frame system (events 3, 10-23, 25, 26, 28-33; 19 through
// FrameOnImeState). FrameInputRegisterHooks fills the input parts' hooks and g_frameInputSeam, which the
// frame system's start registers with the event context. FrameInputReset puts every input layer back to
// its start state (no frames).
struct EventInfo;
void FrameKeyOnChar(const EventInfo *info, const void *data);
void FrameGamepadOnConnect(const EventInfo *info, const void *data);
void FrameGamepadOnDisconnect(const EventInfo *info, const void *data);
void FrameGamepadOnState(const EventInfo *info, const void *data);
void FrameGamepadOnButtonDown(const EventInfo *info, const void *data);
void FrameGamepadOnButtonUp(const EventInfo *info, const void *data);
void FrameKeyOnImeCandidates(const EventInfo *info, const void *data);
void FrameKeyOnImeCandidatesClose(const EventInfo *info, const void *data);
void FrameKeyOnImeCandidatesOpen(const EventInfo *info, const void *data);
void FrameKeyOnImeChar(const EventInfo *info, const void *data);
void FrameKeyOnImeState(const EventInfo *info, const void *data);
void FrameKeyOnImeReading(const EventInfo *info, const void *data);
void FrameKeyOnImeReadingClose(const EventInfo *info, const void *data);
void FrameKeyOnImeCursor(const EventInfo *info, const void *data);
void FrameKeyOnImeComposition(const EventInfo *info, const void *data);
void FrameKeyOnDown(const EventInfo *info, const void *data);
void FrameKeyOnUp(const EventInfo *info, const void *data);
void FrameMouseOnDelta(const EventInfo *info, const void *data);
void FrameMouseOnDown(const EventInfo *info, const void *data);
void FrameMouseOnLeave(const EventInfo *info, const void *data);
void FrameMouseOnMove(const EventInfo *info, const void *data);
void FrameMouseOnUp(const EventInfo *info, const void *data);
void FrameMouseOnWheel(const EventInfo *info, const void *data);
void FrameInputRegisterHooks();
void FrameInputReset();
// ---- Frame models, render cache, content layers, timers, tooltips and the frame system's event handling
// (frmodel.cpp, frcache.cpp, frcontent.cpp, frtimer.cpp, frtip.cpp, frevent.cpp).
HANDLE_DECLARE(HGrTexture);

// Frame models: graphics models in UI coordinates (one submodel, position and one texture coordinate set,
// render layer 6, debug tag 'frme', transform 0 the identity). The caller owns the model returned.
struct FrameUv {
    float u, v;
};
struct FrameDims {
    u32 w, h;
};
struct FramePoint {
    u32 x, y;
};
constexpr u32 FRAME_MODEL_DEBUG_TAG = 0x66726D65;
constexpr u32 FRAME_MODEL_LAYER = 6;
constexpr u32 FRAME_MODEL_MATERIAL_FLAGS = 992;
HGrMaterial FrameModelArtMaterial(const wchar *artFile, u32 texOp, u32 flags);
// Leaves the caller's reference to the material with the caller.
HGrModel FrameModelQuad(const FrameRect &rect, FrameUv uvTopLeft, FrameUv uvBottomRight,
                        HGrMaterial material);
HGrModel FrameModelArtQuad(const FrameRect &rect, const wchar *artFile, FrameDims artDims,
                           FramePoint imagePos, FrameDims imageSize, u32 texOp, u32 flags);
HGrModel FrameModelArtGrid(const FrameRect &rect, const FrameRect &margins, const wchar *artFile,
                           FrameDims artDims, u32 texOp, u32 flags);
HGrModel FrameModelOutline(const FrameRect &rect, u32 argb, u32 pattern);
// One row of the outline's 32 x 32 pattern texture: column i is the colour where bit i is set, else 0.
void FrameModelOutlineRow(u32 argb, u32 pattern, u32 row[32]);
void FrameModelFlushArt();
u32 FrameModelArtCount();
// The vertices of the models (x, y, z, u, v), exposed for the tests of the formulas.
struct FrameModelVertex {
    float x, y, z, u, v;
};
void FrameModelGridVertices(const FrameRect &rect, const FrameRect &margins, FrameDims artDims,
                            FrameModelVertex out[16]);
extern const u16 g_frameModelGridIndices[54];

// Render cache.
void FrameCacheRegister();
void FrameCacheInit(FrameRecord *frame);
void FrameCacheDestroy(FrameRecord *frame);
void FrameCacheInvalidateOrder();
void FrameCacheOnStateChange(FrameRecord *frame, u32 newState, u32 changed);
void FrameCacheDropCommands();
u32 FrameCacheGetDepth(FrameRecord *frame);
FrameRecord **FrameCacheGetOrder(u32 *count);
void FrameCacheRender(float elapsed);
// Whether a visible frame in the command list draws itself each pass (not on request); false while the
// list is not built (building it requests a draw).
bool FrameCacheHasMovingDraws();
FrameRect FrameCacheNormalizeRect(const FrameRect &rect);
FrameRect FrameCacheInnerClip(const FrameRecord *frame);
FrameRect FrameCacheOuterClip(const FrameRecord *frame);
// State visible to the tests: whether the draw order and the command list are built, and the commands.
struct FrameCacheCommand {
    u32 type; // 0 draw models, 1 FRAME_MSG_DRAW, 2 inner viewport, 3 outer viewport
    u32 index;
    u32 count;
};
const FrameCacheCommand *FrameCacheGetCommands(u32 *count);
bool FrameCacheOrderIsValid();
u32 FrameCacheGetBuildCount(); // command-list builds since start
u32 FrameCacheGetCount();      // live frames with a cache part
HGrDevice FrameCacheGetDevice();
void FrameCacheSetDevice(HGrDevice device);

// Content layers.
void FrameContentRegister();
void FrameContentInit(FrameRecord *frame);
void FrameContentAddBackdrop(FrameRecord *frame);
void FrameContentDestroy(FrameRecord *frame);
void FrameContentAddModels(FrameRecord *frame, u32 count, const HGrModel *models, u32 layer, u32 take);
// element 0, 2: every layer; 1, 3: re-capture the views only; 4: the layers of mask.
void FrameContentInvalidate(FrameRecord *frame, u32 element, u32 mask);
void FrameContentInvalidateMask(FrameRecord *frame, u32 mask);
void FrameContentInvalidateTree(FrameRecord *frame);
void FrameContentSetOpacity(FrameRecord *frame, float opacity);
void FrameContentFade(FrameRecord *frame, float source, float target, float seconds, u32 flags);
void FrameContentOnStateChange(FrameRecord *frame, u32 newState, u32 changed);
bool FrameContentCollectLayer(FrameRecord *frame, u32 layer, TArray<HGrModel> *list);
void FrameContentUpdate(float elapsed);
float FrameContentEffectiveOpacity(const FrameRecord *frame);
u32 FrameContentBackdropAlpha(float age);
// The paint record of the frame as the next rebuild would build it.
FramePaintData FrameContentPaintRecord(FrameRecord *frame);
u32 FrameContentBackdropCount();
bool FrameContentHasMaterial();
FrameRecord *FrameContentGetCaretOwner();
u32 FrameContentQueueCount();

// Timers and tooltips.
void FrameTimerRegister();
void FrameTimerAdvanceAll(float elapsed);
void FrameTimerPartFree(FrameTimerPart *part);
u32 FrameTimerGetFrameCount(); // frames with timers
FrameTipPart *FrameTipPartOf(FrameRecord *frame);
void FrameTipActivate(FrameTipPart *part);
bool FrameIsTipFrame(const FrameRecord *frame);
void FrameTipPartFree(FrameTipPart *part);
FrameTipPart *FrameTipGetActive();

// Event handling: seams of the layers that the frame system's start, pass and stop call.
// Input layers (mouse, keys, gamepad, non-client area). handlers[id] is registered for event id at start
// when set; defaults: every input row unhandled. Row 19 is the frame system's own FrameOnImeState, which
// is registered once this table is, and calls imeState and onImeState.
struct FrameInputProcs {
    EventHandlerFn handlers[EVENTS];
    void (*mouseUpdate)();                                       // the pass's mouse step; default: nothing
    u32 (*imeState)();                                           // the key layer's value; default: 0
    void (*onImeState)(const EventInfo *info, const void *data); // default: nothing
    void (*takeKeyFocus)(FrameRecord *frame);                    // a fade with flag 2 ended; default: nothing
    void (*clearGamepadFocusArt)();                              // at stop; default: nothing
    // The paint record's non-client elements; default: both 0.
    void (*nonClientState)(FrameRecord *frame, u32 *click, u32 *track);
};
extern TSeam<FrameInputProcs> g_frameInputSeam;
// Cursors. Defaults: row 5 unhandled, show, update, draw and refresh do nothing.
struct FrameCursorProcs {
    EventHandlerFn onShowCursor; // event 5
    void (*show)(i32 show);      // FrameShowCursor
    void (*update)();            // the pass's cursor step, after the content update
    void (*draw)();              // after the interface is drawn
    void (*refresh)();           // the window size changed
};
extern TSeam<FrameCursorProcs> g_frameCursorSeam;
// Fonts. Defaults: scale factor 1, nothing to clear.
struct FrameFontProcs {
    float (*scaleFactor)(); // FrameFontGetScaleFactor
    void (*clearCache)();
};
extern TSeam<FrameFontProcs> g_frameFontSeam;

// The root frame (id 1) over the UI screen already set; no frame may exist.
void FrameCoreStartRoot();
void FrameOnTick(const EventInfo *info, const void *data);
void FrameOnUpdate(const EventInfo *info, const void *data);
void FrameOnAppEvent(const EventInfo *info, const void *data);
void FrameOnDisplaySize(const EventInfo *info, const void *data);
void FrameOnImeState(const EventInfo *info, const void *data);
// State of the pass, for the tests.
struct FrameSystemState {
    float smoothed, raw, average, carry;
    bool displayKnown;
    float renderAccumulator;
    bool depthClearPending;
    u32 captureCount;
    bool capturing;
    u32 passesDrawn, passesStill; // passes of FrameRenderPass that drew, and that did not
};
FrameSystemState FrameSystemGetState();
// The drawing half of the event pass on the device: positions, the per-pass messages, the content's
// update, and, when the draw policy wants it, the interface drawn and presented.
void FrameRenderPass(HGrDevice device, float elapsed);
void FrameSystemSetSmoothing(float average, float carry);
HGrDevice FrameSystemGetDevice();
// ---- end of the frame system block.
// ---- Text layer, cursors, forms, image lists and non-client texts ----------------------------------------
// Cursor part: built with the frame, torn down with it.
struct FrameCursorPartProcs {
    void (*init)(FrameRecord *frame); // default: nothing
    FrameDestroyHook destroy;         // default: nothing
};
extern TSeam<FrameCursorPartProcs> g_frameCursorPartSeam;

// Text layer (frtext.cpp).
void FrameTextRegister();
// Forgets every font definition and text style and the selection (tests, and at exit).
void FrameTextReset();
const wchar *FrameTextFitLine(const wchar *cursor, u32 *remaining, float width, float offset, u32 layoutFlags,
                              HGrFont font, float height, u32 fontFlags, u32 *drawn, float *lineWidth);
bool FrameTextCanBreakBefore(const wchar *position, const wchar *lineStart);
bool FrameTextIsCjk(u32 c);
void FrameTextLayout(FrameRecord *frame, const wchar *text, u32 chars, const FrameRect *rect, u32 layoutFlags,
                     i32 style, u32 fontFlags, u32 color, FrameTextParams *params, TArray<HGrModel> *models);
void FrameTextSetStyle(FrameRecord *frame, i32 style);
float FrameTextStyleLineHeight(i32 style);
void FrameDecodeCancelFrame(FrameRecord *frame);
u32 FrameDecodePendingCount();
struct FrameTextStyle {
    u32 fontSlot;
    u32 flags;
    u32 color; // ARGB
    const wchar *markupTag;
};
const FrameTextStyle &FrameTextStyleGet(u32 style);
u32 FrameTextCombineFontFlags(u32 flags);

// Cursors (frcursor.cpp).
void FrameCursorRegister();
void FrameCursorSetTexture(FrameRecord *frame, HGrTexture texture);
void FrameCursorSetFile(FrameRecord *frame, const wchar *filename);
void FrameCursorSetSystem(FrameRecord *frame, u32 cursor);
void FrameCursorSetArt(FrameRecord *frame, const wchar *filename, FrameCursorHotSpot hotSpot);
void FrameCursorClear(FrameRecord *frame);
void FrameCursorSetSystemFile(u32 cursor, const wchar *filename, FrameCursorHotSpot hotSpot);
void FrameCursorSelectSystem(u32 cursor);
void FrameCursorActivate(FrameRecord *frame);
void FrameCursorShow(bool show);
void FrameCursorOnMouseMove(FrameVec2 position);
void FrameCursorCloseDragFrame();
bool FrameCursorIsDragFrame(FrameRecord *frame);
void FrameCursorSetDragFrame(FrameRecord *frame, FrameVec2 hotSpot);
HGrTexture FrameCursorGetFrameTexture(FrameRecord *frame);
void FrameCursorUpdateHardware();
void FrameCursorRender();
void FrameCursorRebuildModel();
i32 FrameCursorGetShowCount();
u32 FrameCursorGetCount();
HGrTexture FrameCursorGetActiveTexture(FrameCursorHotSpot *hotSpot);
HGrModel FrameCursorGetModel();

// Forms (frform.cpp: the tables and their arithmetic; frformpart.cpp: the frame part).
void FrameFormRegisterPart();
bool FrameFormReadFile(const wchar *path);
struct HProfile__;
void FrameFormReadProfile(HProfile__ *profile, const wchar *path);
void FrameFormRegister(const wchar *name, u32 defWidth, u32 defHeight, u32 count,
                       const FormControlRecord *records);
// Form lookup by name hash: the index in the form table, or -1.
i32 FrameFormFind(u32 nameHash);
struct FrameFormInfo {
    u32 nameHash;
    u16 defWidth, defHeight;
    u16 firstControl, controlCount;
};
struct FrameCtlSpec {
    u32 key;
    u32 form;
    u32 anchorFlags;
    i16 x, y;
    u16 width, height;
    u16 defWidth, defHeight;
};
u32 FrameFormCount();
const FrameFormInfo &FrameFormAt(u32 index);
u32 FrameCtlSpecCount();
const FrameCtlSpec &FrameCtlSpecAt(u32 index);
struct FrameFormIVec {
    i32 x, y;
};
// The arithmetic of a spec: P the parent size (or the screen size for S), D the design size, C the
// control's current size, parentPos the parent's screen offset (y downward).
FrameFormIVec FrameFormSpecPos(const FrameCtlSpec &spec, FrameFormIVec defSize, FrameFormIVec parentPos,
                               FrameFormIVec parentSize, FrameFormIVec ctlSize);
FrameFormIVec FrameFormSpecSize(const FrameCtlSpec &spec, FrameFormIVec defSize, FrameFormIVec parentSize);
void FrameFormApply(FrameRecord *frame, const wchar *name);
FrameFormIVec FrameFormGetDefSize(FrameRecord *frame);
FrameFormIVec FrameFormGetCtlDefSize(FrameRecord *frame);
FrameFormIVec FrameFormGetCtlPos(FrameRecord *frame, FrameFormIVec parentPos, FrameFormIVec parentSize,
                                 FrameFormIVec ctlSize);
FrameFormIVec FrameFormGetCtlSize(FrameRecord *frame, FrameFormIVec parentSize);
// Drops every form (tests and shutdown).
void FrameFormReset();

// Image lists (frimglist.cpp).
struct FrameImagePos {
    u32 x, y;
};
u32 FrameImageListGetPageCount(HFrameImageList imgList, u32 layer);
FrameImageDims FrameImageListGetPageDims(HFrameImageList imgList);
HGrTexture FrameImageListGetPage(HFrameImageList imgList, u32 index, u32 layer, FrameImagePos *pos);

// Non-client texts (frnctext.cpp).
void FrameNonclientTextRegister();
void FrameNonclientSetTitle(FrameRecord *frame, const wchar *text);
void FrameNonclientSetHotkey(FrameRecord *frame, const wchar *text);
const wchar *FrameNonclientGetTitle(FrameRecord *frame);
const wchar *FrameNonclientGetHotkey(FrameRecord *frame);
void FrameNonclientRedecodeTitles();
void FrameNonclientRemoveText(FrameRecord *frame);
// The drawing transforms of the frame's outer (or, with clientView, inner) view, as the content layers
// capture them (frcontent.cpp).
void FrameContentLoadView(const FrameRecord *frame, bool clientView);
// The frame's content must be drawn again (a title or hot-key text arrived).
void FrameNonclientInvalidate(FrameRecord *frame);
// ---- end of text layer, cursors, forms, image lists and non-client texts --------------------------------
