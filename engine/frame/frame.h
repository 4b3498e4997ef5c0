// The frame system: every element of the user interface is a frame in one tree, addressed by a 32-bit id
// and driven by a stack of frame procedures. All frame work runs on the thread that pumps the frame
// system's event context; nothing here is locked, but procedures may create and destroy frames while
// being called, so ids held across a message are checked with FrameIsValid afterwards.
//
// UI coordinates are floats in UI units, origin at the bottom-left corner of the screen, x right, y up.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"

HANDLE_DECLARE(HGrMaterial);

// Style bits given to FrameCreate. Bits from 0x1000 up belong to the classes.
constexpr u32 FRAME_STYLE_HIDDEN = 0x1;
constexpr u32 FRAME_STYLE_DISABLED = 0x2;
constexpr u32 FRAME_STYLE_EPHEMERAL = 0x8;
constexpr u32 FRAME_STYLE_MODAL = 0x10;
constexpr u32 FRAME_STYLE_POPUP = 0x20;
constexpr u32 FRAME_STYLE_NORMALIZED = 0x40;
constexpr u32 FRAME_STYLE_FILL_PARENT = 0x80;
constexpr u32 FRAME_STYLE_PARENT_UPDATE = 0x100;
constexpr u32 FRAME_STYLE_PARENT_UPDATE_NOW = 0x200;
constexpr u32 FRAME_STYLE_OVERLAY = 0x400;

// State bits kept by the frame core.
constexpr u32 FRAME_STATE_OFFSET = 0x1;
constexpr u32 FRAME_STATE_CLIPPED = 0x2;
constexpr u32 FRAME_STATE_CREATED = 0x4;
constexpr u32 FRAME_STATE_DESTROYING = 0x8;
constexpr u32 FRAME_STATE_DISABLED = 0x10;
constexpr u32 FRAME_STATE_KEY_FOCUS = 0x20;
constexpr u32 FRAME_STATE_MOUSE_OVER = 0x40;
constexpr u32 FRAME_STATE_DRAG_TARGET = 0x80;
constexpr u32 FRAME_STATE_INITIAL = 0x100;
constexpr u32 FRAME_STATE_HIDDEN = 0x200;
constexpr u32 FRAME_STATE_CUSTOM_OPACITY = 0x400;
constexpr u32 FRAME_STATE_POSITIONED = 0x800;
constexpr u32 FRAME_STATE_NO_DRAW = 0x1000;
constexpr u32 FRAME_STATE_POSITION_INVALID = 0x2000;
constexpr u32 FRAME_STATE_HIDE_WITH_UI = 0x4000;
constexpr u32 FRAME_STATE_MOVING = 0x8000;
constexpr u32 FRAME_STATE_RESIZING = 0x10000;
constexpr u32 FRAME_STATE_TRANSPARENT = 0x20000;
constexpr u32 FRAME_STATE_INVISIBLE_MASK = 0x20202;

// System messages (below FRAME_MSG_EX).
enum : u32 {
    FRAME_MSG_ADD_CONTENT = 1,
    FRAME_MSG_ACTIVATE = 2,
    FRAME_MSG_CHAR = 3,
    FRAME_MSG_GET_BASE_CLASS = 4,
    FRAME_MSG_CLASS_REGISTER = 5,
    FRAME_MSG_CLASS_UNREGISTER = 6,
    FRAME_MSG_QUERY_CLOSE = 7,
    FRAME_MSG_PAINT = 8,
    FRAME_MSG_CREATE = 9,
    FRAME_MSG_POST_CREATE = 10,
    FRAME_MSG_DESTROY = 11,
    FRAME_MSG_ENABLE = 12,
    FRAME_MSG_GAMEPAD_CONNECT = 13,
    FRAME_MSG_GAMEPAD_DISCONNECT = 14,
    FRAME_MSG_GAMEPAD_FOCUS_BUTTON = 15,
    FRAME_MSG_GAMEPAD_STATE = 16,
    FRAME_MSG_GAMEPAD_BUTTON_DOWN = 17,
    FRAME_MSG_GAMEPAD_BUTTON_UP = 18,
    FRAME_MSG_GET_INSETS = 19,
    FRAME_MSG_HIT_TEST = 20,
    FRAME_MSG_NC_HIT_TEST = 21,
    FRAME_MSG_IME_CANDIDATES = 22,
    FRAME_MSG_IME_CANDIDATES_CLOSE = 23,
    FRAME_MSG_IME_CANDIDATES_OPEN = 24,
    FRAME_MSG_IME_STATE = 25,
    FRAME_MSG_IME_READING_CLOSE = 26,
    FRAME_MSG_IME_READING = 27,
    FRAME_MSG_IME_CURSOR = 28,
    FRAME_MSG_IME_COMPOSITION = 29,
    FRAME_MSG_KEY_DOWN = 30,
    FRAME_MSG_KEY_FOCUS = 31,
    FRAME_MSG_KEY_UP = 32,
    FRAME_MSG_OPACITY = 33,
    FRAME_MSG_MOUSE_DOWN = 34,
    FRAME_MSG_MOUSE_HOVER = 35,
    FRAME_MSG_DRAG_END = 36,
    FRAME_MSG_DRAG_MOVE = 37,
    FRAME_MSG_DROP = 38,
    FRAME_MSG_DRAG_ENTER = 39,
    FRAME_MSG_DRAG_OVER = 40,
    FRAME_MSG_NONCLIENT = 41,
    FRAME_MSG_MOUSE_MOVE = 42,
    FRAME_MSG_MOUSE_DELTA = 43,
    FRAME_MSG_MOUSE_UP = 44,
    FRAME_MSG_MOUSE_WHEEL = 45,
    FRAME_MSG_NOTIFY = 46,
    FRAME_MSG_NOTIFY_SELF = 47,
    FRAME_MSG_MOVED = 48,
    FRAME_MSG_DRAW = 49,
    FRAME_MSG_SHOW = 50,
    FRAME_MSG_SIZE = 51,
    FRAME_MSG_MEASURE = 52,
    FRAME_MSG_TEXT_STYLE = 53,
    FRAME_MSG_STRING = 54,
    FRAME_MSG_TIMER = 55,
    FRAME_MSG_MOVE_BEGIN = 56,
    FRAME_MSG_MOVE_END = 57,
    FRAME_MSG_RESIZE_BEGIN = 58,
    FRAME_MSG_RESIZE_END = 59,
    FRAME_MSG_UPDATE = 60,
    FRAME_MSG_TICK = 61,
    FRAME_MSG_IME_STATE_CHANGED = 62,
    FRAME_MSG_KEY_REMAP = 63,
    FRAME_MSG_LANGUAGE = 64,
    FRAME_MSG_GAMEPAD_FOCUS = 65,
    FRAME_MSG_APP_EVENT = 66,
    FRAME_MSG_RENDER = 67,
    FRAME_MSG_RENDER_END = 68,
    FRAME_MSG_SCREEN_SIZE = 69,
    FRAME_MSG_EX = 70,
};

enum : u32 {
    FRAME_NOTIFY_CLOSE = 1,
    FRAME_NOTIFY_CREATED = 2,
    FRAME_NOTIFY_DESTROYING = 3,
    FRAME_NOTIFY_POSITION = 4,
    FRAME_NOTIFY_MOUSE_DOWN = 5,
    FRAME_NOTIFY_EX = 6,
};

constexpr u32 CLASS_FLAG_DISPATCHABLE = 0x80000000;
constexpr u32 FRAME_DRAG_CODE = (u32)-2;
constexpr u32 FRAME_TIP_CODE = (u32)-1;
constexpr u32 FRAME_CONTENT_LAYERS = 10;

// Header of every procedure call, built anew for each call.
struct FrameMsgHdr {
    u32 frameId;
    u32 msgId;
    void **param; // the receiving class entry's instance slot
    u32 styles;
    u32 classFlags;
    u32 reserved; // the receiving entry's index in the class stack
};

using FrameProc = i32 (*)(const FrameMsgHdr &hdr, void *data, void *out);

struct FrameBaseClassData {
    u32 parentId;
    u32 *styles;
    void *createParam;
    FrameProc *baseProc;
    u32 *baseFlags;
    void **baseCreateParam;
};

struct FrameNotifyData {
    u32 childId;
    u32 childCode;
    u32 notifyId;
    u32 value1;
    unsigned_ptr value2;
};

struct FrameVec2 {
    float x, y;
};
struct FrameRect {
    float x0, y0, x1, y1;
};
struct FrameInsets {
    float x0, y0, x1, y1;
};

// Placement flags and record.
constexpr u32 FRAME_PLACE_FORM = 0x1;
constexpr u32 FRAME_PLACE_LEFT = 0x2;
constexpr u32 FRAME_PLACE_BOTTOM = 0x4;
constexpr u32 FRAME_PLACE_RIGHT = 0x8;
constexpr u32 FRAME_PLACE_TOP = 0x10;
struct FramePlacement {
    u32 flags;
    float x0, y0, x1, y1;
};

// Data of the geometry messages.
struct FrameMsgMeasure {
    float availWidth, availHeight;
    FrameVec2 *size; // out, zero on entry
};
struct FrameMsgSize {
    float clientWidth, clientHeight;
    FrameRect frame; // the frame rect relative to the client x0, y0 corner
};
struct FrameMsgMoved {
    float x0, y0; // relative to the parent's client x0, y0 corner
    float width, height;
    float parentWidth, parentHeight;
};
struct FrameMsgHitTest {
    FrameVec2 point; // relative to the tested rect's x0, y0 corner
    float width, height;
    i32 *result;
};

struct FrameAddContentData {
    u32 kind;
    u32 value;
    FrameRect rect;
    u32 layer;
    void **model;
};

struct FrameTextMsgData {
    const wchar *text;
    u32 textStyle;
    FrameRect rect;
    u32 value1, value2, value3;
    void *data;
    void **models;
};

// ---- Text, fonts, cursors, forms and image lists ----------------------------------------------------
// Forward declarations of the graphics core's handles used below.
typedef struct HGrFont__ *HGrFont;
typedef struct HGrModel__ *HGrModel;
typedef struct HGrMaterial__ *HGrMaterial;
typedef struct HGrTexture__ *HGrTexture;
template <typename T> class TArray;
typedef struct HFrameImageList__ *HFrameImageList;
struct FrameImageDims {
    u32 x, y;
};

// Layout flags of the text calls.
constexpr u32 FRAME_TEXT_CENTER = 0x1;      // centre each line horizontally
constexpr u32 FRAME_TEXT_RIGHT = 0x2;       // right-align each line (wins over centring)
constexpr u32 FRAME_TEXT_VCENTER = 0x4;     // centre the block vertically
constexpr u32 FRAME_TEXT_BOTTOM = 0x8;      // the block sits on the bottom edge (wins over centring)
constexpr u32 FRAME_TEXT_SINGLE_LINE = 0x10; // no wrapping
constexpr i32 FRAME_TEXT_STYLE_DEFAULT = -1; // the frame's own text style

// One laid-out line: its first character, the characters drawn and consumed (drawn plus the breaking
// whitespace skipped), and its rectangle.
struct FrameTextLine {
    const wchar *text;
    u32 drawn;
    u32 consumed;
    float x0, y0, x1, y1;
};
// Optional outputs and input of a layout.
constexpr u32 FRAME_TEXT_PARAM_BOUNDS = 0x1;
constexpr u32 FRAME_TEXT_PARAM_CHARS = 0x2;
constexpr u32 FRAME_TEXT_PARAM_LINE_DATA = 0x4;
constexpr u32 FRAME_TEXT_PARAM_PEN = 0x8;
struct FrameTextParams {
    u32 flags;
    FrameRect *bounds;               // union of the line rectangles
    u32 *chars;                      // characters consumed
    TArray<FrameTextLine> *lineData; // one record appended per line
    FrameVec2 *pen;                  // read and updated: continues a text laid out before in the rect
};
struct FrameFontRange {
    u32 first, last; // low 16 bits used
};
struct FrameAddTextExData {
    const wchar *text;
    u32 chars;
    FrameRect rect;
    u32 layoutFlags;
    u32 fontFlags;
    FrameTextParams *params;
    TArray<HGrModel> *models;
};

// Fonts and text styles, defined once at interface start-up.
void FrameFontDefine(u32 language, u32 scaleStep, u32 slot, u32 flags, const u32 extents[2], u32 fileCount,
                     const wchar *const *fileNames, const FrameFontRange *charRange);
// A new handle of the slot's font (the caller closes it), its line height in UI units and its flags.
void FrameFontGet(u32 slot, HGrFont *font, float *height, u32 *flags);
float FrameFontGetScaleFactor();
void FrameFontSetLanguage(u32 language);
void FrameFontSetScale(i32 step);
void FrameFontShutdown();
// color: four bytes in memory order blue, green, red, alpha (alpha non-zero).
void FrameTextStyleSet(u32 style, u32 fontSlot, u32 flags, const u8 *color, const wchar *markupTag);
i32 FrameTextStyleFind(const wchar *markupTag);
// Asks the text engine for the plain text of a coded string; it arrives as FRAME_MSG_STRING with
// FrameStringMsgData. A newer request of the same frame and param replaces the older one.
void FrameDecodeString(u32 frameId, const wchar *codedString, u32 param);
struct FrameStringMsgData {
    u32 param;
    const wchar *text;
};

// Text of the frame API.
void FrameAddText(u32 frameId, const wchar *text, u32 chars, const FrameRect &rect, u32 layoutFlags, i32 style,
                  u32 fontFlags, u32 color, FrameTextParams *params, TArray<HGrModel> *models, u32 layer);
void FrameAddTextEx(u32 frameId, const FrameAddTextExData &data);
void FrameCreateTextModels(u32 frameId, const wchar *text, u32 chars, const FrameRect &rect, u32 layoutFlags,
                           i32 style, u32 fontFlags, u32 color, FrameTextParams *params,
                           TArray<HGrModel> *models);
FrameVec2 FrameMeasureText(u32 frameId, const wchar *text, u32 chars, const FrameRect &rect, u32 layoutFlags,
                           i32 style, u32 fontFlags, const FrameTextParams *params);
void FrameSetTextStyle(u32 frameId, i32 style);
float FrameGetTextHeight(u32 frameId);
float FrameTextStyleGetHeight(i32 style);
void FrameSetLanguage(u32 language, u32 flags);
void FrameSetTextScale(i32 step);
i32 FrameRefreshTextScale();
bool FrameIsTextScaleAuto();
float FrameGetTextScaleFactor();
void FrameSetTitle(u32 frameId, const wchar *codedTitle);
void FrameSetHotkey(u32 frameId, const wchar *codedHotkey);
const wchar *FrameGetTitle(u32 frameId);
const wchar *FrameGetHotkey(u32 frameId);
struct FrameLanguageMsgData {
    u32 language;
    u32 value; // 1 when the flags held the value 2
};

// Content of the frame API: models over rects snapped to the pixel grid, added to a content layer while it
// is rebuilt. With a model out the caller also gets the model and holds its own reference.
FrameRect FrameSnapRectToPixel(const FrameRect &rect);
void FrameAddImage(u32 frameId, const FrameRect &rect, HFrameImageList imgList, u32 index, u32 layer,
                   HGrModel *modelOut);
void FrameAddTexture(u32 frameId, const FrameRect &rect, HGrMaterial material, FrameVec2 size, FrameVec2 pos,
                     u32 layer, HGrModel *modelOut);
struct FrameColorRectData {
    u32 frameId;
    FrameRect rect;
    u32 color;   // ARGB
    u32 pattern; // 32-step dash pattern of the edges: bit i set = texel column i drawn
    u32 layer;
    HGrModel *model;
};
void FrameAddColorRect(const FrameColorRectData &data);
void FrameAddArt(u32 frameId, const FrameRect &rect, const wchar *artFilename, FrameImageDims artDims,
                 FrameImageDims artPos, FrameImageDims artSize, u32 materialValue, u32 materialFlags, u32 layer,
                 HGrModel *modelOut);
void FrameAddArtGrid(u32 frameId, const FrameRect &rect, const wchar *artFilename, FrameImageDims artDims,
                     u32 materialValue, u32 materialFlags, u32 layer, HGrModel *modelOut);
void FrameAddArtGridEx(u32 frameId, const FrameRect &rect, const FrameRect &gridRect, const wchar *artFilename,
                       FrameImageDims artDims, u32 materialValue, u32 materialFlags, u32 layer, HGrModel *modelOut);
void FrameAddModels(u32 frameId, u32 count, const HGrModel *models, u32 layer);
i32 FrameAddContent(u32 frameId, u32 kind, u32 value, const FrameRect &rect, u32 layer, void **modelOut);
void FrameInvalidate(u32 frameId);
void FrameInvalidateLayers(u32 frameId, u32 layerMask);
void FrameSetOpacity(u32 frameId, float opacity);
float FrameGetOpacity(u32 frameId);
// Flags: 1 destroy the frame at the end, 2 give it the key focus at the end, 4 start from the source.
void FrameFadeOpacity(u32 frameId, float sourceOpacity, float targetOpacity, float seconds, u32 flags);
void FrameFreeAllModels();

// Cursors.
constexpr u32 FRAME_CURSORS = 6;
struct FrameCursorHotSpot {
    i32 x, y; // pixels from the image's top-left corner
};
void FrameSetCursor(u32 frameId, u32 cursor);
void FrameSetCursorArt(u32 frameId, const wchar *artFilename, FrameCursorHotSpot hotSpot);
void FrameSetCursorFile(u32 frameId, const wchar *filename);
void FrameSetCursorTexture(u32 frameId, HGrTexture texture);
void FrameClearCursor(u32 frameId);
void FrameSetSystemCursorFile(u32 cursor, const wchar *filename, FrameCursorHotSpot hotSpot);
void FrameShowCursor(i32 delta);

// Forms.
struct FormControlRecord {
    u32 childCode, x, y, width, height, anchorFlags, defWidth, defHeight;
};
constexpr u32 FORM_ANCHOR_BOTTOM = 0x1;
constexpr u32 FORM_ANCHOR_LEFT = 0x2;
constexpr u32 FORM_ANCHOR_RIGHT = 0x4;
constexpr u32 FORM_ANCHOR_TOP = 0x8;
constexpr u32 FORM_ANCHOR_SCREEN = 0x10;
constexpr u32 FORM_ANCHOR_CODE = 0x80000000;
void FrameLoadFormFile(const wchar *filename);
void FrameRegisterForm(u32 frameId, const wchar *formName, const u16 defSize[2], u32 formControlCount,
                       const FormControlRecord *formControls);
void FrameApplyForm(u32 frameId, const wchar *formName);

// Image lists.
HFrameImageList FrameImageListCreate(u32 format, u32 operation, u32 argument, FrameImageDims imgDims,
                                     u32 ignored);
HFrameImageList FrameImageListCreateFromArt(u32 format, u32 operation, u32 argument, FrameImageDims imgDims,
                                            FrameImageDims artDims, const wchar *artFilename, u32 imageCount);
void FrameImageListAddLayer(HFrameImageList imgList, u32 format, u32 operation, u32 argument);
void FrameImageListSetMaterialFlags(HFrameImageList imgList, u32 materialFlags, u32 sortOrder);
u32 FrameImageListAllocImage(HFrameImageList imgList);
void FrameImageListFreeImage(HFrameImageList imgList, u32 index);
// The page material of the image (a new handle the caller closes) and the image's rect in texture
// coordinates.
HGrMaterial FrameImageListGetImage(HFrameImageList imgList, u32 index, FrameVec2 *texDims, FrameVec2 *texPos);
FrameImageDims FrameImageListGetImageDims(HFrameImageList imgList);
HGrTexture FrameImageListRenderImage(HFrameImageList imgList, u32 index, FrameVec2 *size, FrameVec2 *pos);
// Flags: bit 1 picks the layer written, bit 0 blends.
void FrameImageListCopyImage(HFrameImageList dstList, u32 dstIndex, HFrameImageList srcList, u32 srcIndex,
                             u32 flags);
void FrameImageListBlit(HFrameImageList imgList, u32 index, FrameImageDims offset, HGrTexture source,
                        const u32 sourceRect[4], u32 blendValue, u32 flags);
void FrameImageListDrawTexture(HFrameImageList imgList, u32 index, HGrTexture source, FrameImageDims sourcePos,
                               u32 blendValue, u32 flags);
// ---- end of text, fonts, cursors, forms and image lists ---------------------------------------------

// Creating and destroying frames.
u32 FrameCreate(u32 parentId, u32 styles, u32 childCode, FrameProc proc, void *createParam,
                const wchar *name);
void FrameDestroy(u32 frameId);
void FrameDestroyChildren(u32 frameId);
void FrameClose(u32 frameId);
u32 FrameCreateDragFrame(u32 styles, FrameProc proc, void *createParam, FrameVec2 size, FrameVec2 hotSpot);
void FrameDestroyDragFrame();

// Classes and messages.
i32 FrameSendMessage(u32 frameId, u32 msgId, void *data, void *out);
i32 FrameSendTextMessage(u32 frameId, u32 msgId, const wchar *text, u32 textStyle, const FrameRect &rect,
                         u32 value1, u32 value2, u32 value3, void *data, void **models);
void FrameBroadcastMessage(u32 msgId, void *data, void *out);
void FrameRegisterMessage(u32 frameId, u32 msgId);
void FrameUnregisterMessage(u32 frameId, u32 msgId);
void FrameNotifyParent(u32 childId, u32 notifyId, u32 value1, unsigned_ptr value2);
i32 FrameCallBaseProc(const FrameMsgHdr &hdr, void *data, void *out);
u32 FrameSubclass(u32 frameId, FrameProc proc, u32 classFlags);
void FrameUnsubclass(u32 frameId, u32 classIndex);
void FrameSetClass(u32 frameId, u32 classIndex, FrameProc proc, u32 classFlags);
void FrameSubclassSetFlags(u32 frameId, FrameProc proc, u32 setMask, u32 clearMask);
bool FrameHasClass(u32 frameId, FrameProc proc);
u32 FrameTestStyles(u32 frameId, u32 mask);
i32 FrameDefProc(const FrameMsgHdr &hdr, void *data, void *out);

// Tree queries and order.
u32 FrameGetChild(u32 frameId, u32 childCode);
u32 FrameGetChildByName(u32 frameId, const wchar *name);
u32 FrameGetParent(u32 frameId);
u32 FrameGetChildCode(u32 frameId);
u32 FrameGetRelative(u32 frameId, u32 relation, u32 referenceId);
bool FrameIsAncestor(u32 frameId, u32 otherId);
void FrameSetLayer(u32 frameId, i32 layer);
void FrameSetSiblingOrder(u32 frameId, u32 mode, u32 siblingId);
void FrameActivate(u32 frameId);
bool FrameIsValid(u32 frameId);
void FrameSetUserData(u32 frameId, u32 data);
u32 FrameGetUserData(u32 frameId);
u32 FrameGetRootId();

// State.
void FrameEnable(u32 frameId, u32 enable);
void FrameShow(u32 frameId, u32 show);
bool FrameIsEnabled(u32 frameId);
bool FrameIsShown(u32 frameId);
bool FrameIsEnabledInTree(u32 frameId);
bool FrameIsVisible(u32 frameId);
bool FrameIsDestroying(u32 frameId);
bool FrameHasKeyFocus(u32 frameId);
bool FrameIsMouseOver(u32 frameId);
void FrameEnableDraw(u32 frameId, bool enable);
void FrameSetHideWithUi(u32 frameId, bool hide);
void FrameSetCustomOpacity(u32 frameId, bool on);
bool FrameShowUi(bool show);
bool FrameIsUiShown();
u32 FrameGetState(u32 frameId);

// Placement and geometry.
void FrameSetPosition(u32 frameId, FrameVec2 offset, FrameVec2 size);
void FrameSetPositionFlags(u32 frameId, FrameVec2 offset, FrameVec2 size, u32 placeFlags);
void FrameMoveTo(u32 frameId, FrameVec2 offset);
void FrameSetPlacement(u32 frameId, const FramePlacement *placement);
void FrameGetPlacement(u32 frameId, FramePlacement *placement);
void FrameSetSize(u32 frameId, FrameVec2 size);
void FrameSetWidth(u32 frameId, float width);
void FrameSetHeight(u32 frameId, float height);
void FrameSetDefSize(u32 frameId, u16 width, u16 height);
u32 FrameGetDefSize(u32 frameId); // width in the low 16 bits, height in the high
void FrameSetMinSize(u32 frameId, u16 width, u16 height);
void FrameSetScrollOffset(u32 frameId, FrameVec2 offset);
void FrameUpdatePosition(u32 frameId);
void FrameInvalidatePosition(u32 frameId);
void FrameAddAnchor(u32 frameId, u32 childCode, u32 anchorFlags, i32 siblingCode);
void FrameGetLayout(u32 frameId, FrameVec2 *position, FrameVec2 *size, FrameVec2 *parentSize,
                    u32 *placeFlags);
FrameInsets FrameGetInsets(u32 frameId);
FrameRect FrameGetViewRect(u32 frameId);
FrameRect FrameGetFrameRect(u32 frameId);
FrameRect FrameGetClientRect(u32 frameId);
FrameVec2 FrameMeasure(u32 frameId, FrameVec2 available);
FrameVec2 FrameMeasureUnbounded(u32 frameId);
FrameVec2 FrameMapPoint(u32 srcFrameId, FrameVec2 point, u32 dstFrameId);
FrameVec2 FrameMapNormalized(u32 frameId, FrameVec2 point);
FrameVec2 FrameGetScreenSize();
float FrameGetPixelSize();
float FrameSnapToPixel(float x);
FrameVec2 FrameRoundPointToPixel(FrameVec2 point);
void FrameSetPerspective(u32 frameId, float fov, float zFar, u32 aspectType);
i32 FrameHitTest(u32 frameId, FrameVec2 point);
// Works off the queue of pending position updates, parents before children (once per frame update).
void FrameUpdatePositions();

// Margins placement.
struct FrameMarginsParams {
    static constexpr u32 INPUT_WIDTH = 0x1;
    static constexpr u32 INPUT_WIDTH_MIN = 0x2;
    static constexpr u32 INPUT_WIDTH_MAX = 0x4;
    static constexpr u32 INPUT_HEIGHT = 0x8;
    static constexpr u32 INPUT_HEIGHT_MIN = 0x10;
    static constexpr u32 INPUT_HEIGHT_MAX = 0x20;
    static constexpr u32 INPUT_ILLEGAL_BIT_FIRST = 0x40;
    u32 inputMask;
    float width, height;
    float outX, outY, outWidth, outHeight;
};
constexpr u32 FRAME_MARGINS_EDGE_FLAGS = 0x1d;
void FrameMarginsPlace(u32 frameId, u32 placeFlags, FrameRect *margins, FrameMarginsParams *params);
void FrameMarginsMeasure(u32 frameId, u32 placeFlags, FrameRect *margins, FrameVec2 *occupied,
                         FrameMarginsParams *params);
void FrameMarginsConsume(float amount, u32 marginFlags, FrameRect *margins, FrameVec2 *occupied);
void FrameMarginsInset(float amount, u32 marginFlags, FrameRect *margins);

// Anchor flags.
constexpr u32 FRAME_ANCHOR_ABOVE = 0x1;
constexpr u32 FRAME_ANCHOR_RIGHT_OF = 0x2;
constexpr u32 FRAME_ANCHOR_LEFT_OF = 0x4;
constexpr u32 FRAME_ANCHOR_BELOW = 0x8;
constexpr u32 FRAME_ANCHOR_BAND = 0x10;
constexpr u32 FRAME_ANCHOR_GAP = 0x20;
constexpr u32 FRAME_ANCHOR_BOTTOM = 0x40;
constexpr u32 FRAME_ANCHOR_CENTER = 0x80;
constexpr u32 FRAME_ANCHOR_LEFT = 0x100;
constexpr u32 FRAME_ANCHOR_RIGHT = 0x200;
constexpr u32 FRAME_ANCHOR_TOP = 0x400;
constexpr u32 FRAME_ANCHOR_ABSOLUTE = 0x800;
constexpr u32 FRAME_ANCHOR_FILL_WIDTH = 1u << 16;
constexpr u32 FRAME_ANCHOR_FILL_HEIGHT = 1u << 17;
constexpr u32 FRAME_ANCHOR_MEASURE_NO_HEIGHT = 1u << 18;
constexpr u32 FRAME_ANCHOR_MEASURE_NO_WIDTH = 1u << 19;
constexpr u32 FRAME_ANCHOR_SIBLING_SIZE = 1u << 20;
constexpr u32 FRAME_ANCHOR_LIMIT_SIBLING = 1u << 21;
constexpr u32 FRAME_ANCHOR_MIN_SIBLING = 1u << 22;
constexpr u32 FRAME_ANCHOR_LIMIT_PAIR = 1u << 23;
constexpr u32 FRAME_ANCHOR_MIN_PAIR = 1u << 24;
constexpr u32 FRAME_ANCHOR_OFFSET_PAIR = 1u << 25;
constexpr u32 FRAME_ANCHOR_HIDDEN_EMPTY = 1u << 26;

// The frame core alone, without an event context or a device (tools and tests of the tree and its
// layout): makes the root (id 1) with the given UI screen as its rectangle, and destroys it (and with it
// every frame). FrameSystemInit runs the same root start.
void FrameCoreStartup(float screenWidth, float screenHeight, float pixelSize);
void FrameCoreShutdown();
// Makes the ids of frames destroyed since the last sweep free for reuse (once per tick).
void FrameIdSweep();

// ---- Input: mouse, keys, gamepad and the non-client area (frmouse, frkey, frpad, frnc, frinput) ----

// Mouse flags: the hit tests a frame takes part in.
constexpr u32 FRAME_MOUSE_LEFT = 0x1;   // button 0
constexpr u32 FRAME_MOUSE_MIDDLE = 0x2; // button 1
constexpr u32 FRAME_MOUSE_RIGHT = 0x4;  // button 2
constexpr u32 FRAME_MOUSE_DROP = 0x8;   // drop target during a drag
constexpr u32 FRAME_MOUSE_HOVER = 0x10; // hover and moves
constexpr u32 FRAME_MOUSE_WHEEL = 0x20;
constexpr u32 FRAME_MOUSE_DEFAULT = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;

// Data of the mouse messages; x and y in the receiving frame's client coordinates (-1..1 for a frame with
// FRAME_STYLE_NORMALIZED); buttonState is the receiving frame's own pressed buttons after the event.
struct FrameMouseMsg {
    u32 button; // the wheel delta for FRAME_MSG_MOUSE_WHEEL
    u32 doubleClick;
    float x, y;
    u32 over;
    u32 buttonState;
    u32 modifiers;
};
struct FrameDragSourceMsg {
    float x, y;
    u32 kind;
    const void *payload;
    i32 accepted;
    u32 modifiers;
    u32 doubleClick;
};
struct FrameDragTargetMsg {
    float x, y;
    u32 kind;
    const void *payload;
    i32 *accept; // the target stores non-zero to accept the drop
    u32 modifiers;
    u32 doubleClick;
};
constexpr u32 FRAME_DRAG_CLICK_TO_DROP = 0x1;

void FrameSetMouseFlags(u32 frameId, u32 setMask, u32 clearMask);
u32 FrameGetMouseFlags(u32 frameId);
void FrameDragBegin(u32 sourceFrameId, u32 button, u32 flags, u32 kind, const void *payload, u32 bytes);
void FrameDragCancel();
u32 FrameGetPointerFrame();
void FrameCaptureMouse(u32 button);
bool FrameIsButtonDown(u32 button);

// Keys. Registration flags:
constexpr u32 FRAME_KEY_PRIORITY = 0x1;
constexpr u32 FRAME_KEY_ALT = 0x2;
constexpr u32 FRAME_KEY_IGNORE_MODIFIERS = 0x4;
constexpr u32 FRAME_KEY_CTRL = 0x8;
constexpr u32 FRAME_KEY_REPEAT = 0x10;
constexpr u32 FRAME_KEY_SHIFT = 0x20;
constexpr u32 FRAME_KEY_SPECIFIC = 0x40; // added to every single-key registration
// Modifier state bits of key, character and mouse records.
constexpr u32 FRAME_MODIFIER_ALT = 0x1;
constexpr u32 FRAME_MODIFIER_CTRL = 0x2;
constexpr u32 FRAME_MODIFIER_SHIFT = 0x4;
constexpr u32 FRAME_KEY_COUNT = 117; // key codes of the event system

// FRAME_MSG_KEY_DOWN and FRAME_MSG_KEY_UP; flags non-zero for an auto-repeated press.
struct FrameKeyMsg {
    u32 key;
    u32 flags;
    u32 modifiers;
};
// FRAME_MSG_CHAR: the character in the low 16 bits.
struct FrameCharMsg {
    u32 character;
    u32 flags;
    u32 modifiers;
};
// Input-method messages.
struct FrameImeCandidatesMsg { // FRAME_MSG_IME_CANDIDATES and _OPEN
    u32 words[8];
    const u8 *strings; // the bytes after the head (words[7] of them)
};
struct FrameImeReadingMsg { // FRAME_MSG_IME_READING
    u32 words[4];
    const wchar *text; // words[3] bytes
};
struct FrameImeCursorMsg {
    u32 words[3];
};
struct FrameImeCompositionMsg {
    u32 words[5];
    const wchar *text;
    u32 chars;
    const u8 *attributes; // null without attributes
    u32 attributeBytes;
};
struct FrameImeStateMsg {
    u32 kind;
    u32 value;
};
struct FrameImeStateChangedMsg {
    u32 oldValue;
    u32 newValue;
};

void FrameRegisterKey(u32 frameId, u32 key, u32 flags);
void FrameUnregisterKey(u32 frameId, u32 key, u32 flags);
void FrameRegisterAnyKey(u32 frameId, u32 flags);
void FrameUnregisterAnyKey(u32 frameId);
void FrameUnregisterKeys(u32 frameId);
void FrameSetKeyFocus(u32 frameId);
u32 FrameGetKeyFocus();
void FrameKeyGetRemapTable(u32 count, u32 *table);
void FrameKeySetRemapTable(u32 count, const u32 *table);
bool FrameKeyEnumOsKeys(u32 key, u32 *enumIndex, u32 *osKey);
bool FrameIsKeyDown(u32 key);
bool FrameIsKeyDownAsync(u32 key);

// Gamepad flags.
constexpr u32 FRAME_GAMEPAD_FOCUS_BUTTONS = 0x1;
constexpr u32 FRAME_GAMEPAD_STATE = 0x2;
constexpr u32 FRAME_GAMEPAD_BUTTONS = 0x4;
constexpr u32 FRAME_GAMEPAD_ENABLE_FOCUS = 0x8;
constexpr u32 GAMEPAD_BUTTON_COUNT = 17;

// FRAME_MSG_GAMEPAD_BUTTON_DOWN / _UP; out: i32 handled flag.
struct FrameGamepadButtonMsg {
    u32 pad;
    u32 button;
};
// FRAME_MSG_GAMEPAD_FOCUS_BUTTON; out: i32 handled flag. Actions 1 enter, 2 back, 3 left, 4 right, 5 up, 6 down.
struct FrameGamepadFocusButtonMsg {
    u32 pad;
    u32 action;
};
// FRAME_MSG_GAMEPAD_FOCUS (broadcast).
struct FrameGamepadFocusMsg {
    u32 newId;
    u32 oldId;
};

void FrameSetGamepadFlags(u32 frameId, u32 setMask, u32 clearMask);
void FrameGamepadRegister(u32 frameId);
i32 FrameGamepadFocusBegin(u32 frameId);
void FrameSetGamepadPoint(u32 frameId, FrameVec2 point);
void FrameSetGamepadFocusArt(const wchar *artFilename, FrameVec2 artSize, FrameVec2 hotSpot);
void FrameSetGamepadMapping(u32 modifier, u32 buttonsCount, const u32 *mapping);

// The picture control the gamepad focus marker is made of. The frame system may not link the controls, so
// they register these at start-up; while none are registered no marker frame is made (focus mode works
// the same without it).
struct FrameMarkerImageProcs {
    FrameProc imageProc;
    // (frame, material, size, source size, source position): sets the picture of an image-control frame.
    void (*setImage)(u32 frameId, HGrMaterial material, FrameVec2 size, FrameVec2 sourceSize, FrameVec2 sourcePos);
};
void FrameRegisterMarkerImage(const FrameMarkerImageProcs *procs);

// Non-client elements (hit-test values).
enum : u32 {
    FRAME_NC_NONE = 0,
    FRAME_NC_CLIENT = 1,
    FRAME_NC_CLOSE = 2,
    FRAME_NC_TOP_LEFT = 4,
    FRAME_NC_TOP_RIGHT = 5,
    FRAME_NC_BOTTOM_RIGHT = 6,
    FRAME_NC_BOTTOM_LEFT = 7,
    FRAME_NC_TOP = 8,
    FRAME_NC_RIGHT = 9,
    FRAME_NC_BOTTOM = 10,
    FRAME_NC_LEFT = 11,
    FRAME_NC_TITLE = 12,
};
// FRAME_MSG_NONCLIENT.
struct FrameNonclientMsg {
    u32 value;       // the double-click flag of the mouse event behind the change (0 on a reset)
    u32 changedMask; // (1 << old) | (1 << new) of each element that changed
    u32 click;
    u32 track;
};
// The pressed and the hovered element of a frame's non-client area; both 0 unless it is the tracked frame.
void FrameNonclientGetState(u32 frameId, u32 *click, u32 *track);
// ---- The frame system on its event context: start and stop, screen size, per-frame pass data, timers and
// tooltips.
HANDLE_DECLARE(HGrDevice);

// Starts the frame system on the calling thread's event context, drawing into the device: registers the
// frame system's event handlers, sets the screen size from the window and builds the root. During a
// playback with a "Capture" folder in the current directory, every drawn update is saved as
// Capture/%08u.bmp (640 x 480, RGB 888).
void FrameSystemInit(HGrDevice device);
void FrameSystemShutdown();
bool FrameSystemIsStarted();
// From any thread: the next frame drawn is also written to the BMP file utf8Path (RGB 888, the device's
// back-buffer size), read back from the device after the frame's last drawing and before it is presented,
// and the log says "Frame: frame written to PATH" (or why not). A request while one is pending is dropped;
// a path longer than MAX_PATH - 1 characters is refused with a log line.
void FrameRequestFrameFile(const char *utf8Path);
// Which passes draw and present. FRAME_DRAW_EVERY_PASS (the start): all of them. FRAME_DRAW_ON_CHANGE:
// a pass draws when the picture may have changed: the interface's frames, content, positions or input
// since the last drawn pass, a visible frame that draws itself each pass (FrameSetDrawOnRequest), a
// FrameRequestDraw, a frame file or capture to write, and after FRAME_STILL_REDRAW_SECONDS of still
// passes once, for what reaches the picture by roads the frame system does not see (a texture or a
// material that finished loading). FRAME_DRAW_ON_ASK: only a frame file or a capture draws (a program
// without a display). A pass that does not draw runs everything else of the pass: the messages, timers,
// positions and the content's update.
enum : u32 { FRAME_DRAW_EVERY_PASS, FRAME_DRAW_ON_CHANGE, FRAME_DRAW_ON_ASK };
constexpr float FRAME_STILL_REDRAW_SECONDS = 2.0f;
void FrameSetDrawPolicy(u32 policy);
u32 FrameGetDrawPolicy();
// The next pass draws. What changes the picture by itself (a moving 3-D stage, an animation) calls it on
// every pass it moves.
void FrameRequestDraw();
// A frame that draws itself (FRAME_MSG_DRAW) makes every pass draw while it is visible, since what it draws
// may move; with onRequest set it draws only in passes drawn for other reasons, so it calls
// FrameRequestDraw while it moves.
void FrameSetDrawOnRequest(u32 frameId, bool onRequest);
// The UI screen size and pixel size for a window of width x height pixels: a window below 792 x 536 shows
// the interface as if it were that size; small diagonals enlarge it.
void FrameSetScreenSize(u32 width, u32 height);

// FRAME_MSG_TICK data: the smoothed and the raw seconds of the tick.
struct FrameTickData {
    float elapsed;
    float rawElapsed;
};
// FRAME_MSG_UPDATE data.
struct FrameUpdateData {
    float elapsed;    // smoothed seconds
    float rawElapsed; // seconds as the tick reported them
    void *param;      // the event context's update-result pair (u32[2])
};
// FRAME_MSG_APP_EVENT data: an application event posted with EventPost.
struct FrameAppEventData {
    u32 code;
    u32 source;
    u32 bytes;
    const void *data; // bytes bytes
};
// FRAME_MSG_DRAW data: the render's elapsed seconds and the current viewport in fractions of the screen.
struct FrameMsgDraw {
    float elapsed;
    float x0, y0, x1, y1;
};
// FRAME_MSG_PAINT data.
struct FramePaintData {
    u32 layers;          // mask of the layers being rebuilt
    float width, height; // of the client rect
    FrameRect client;    // {0, 0, width, height}
    FrameRect frame;     // the frame rect (client rect plus non-client area) in client coordinates
    u32 nonClientClick;  // the non-client element being pressed, 0 when none
    u32 nonClientTrack;  // the non-client element under the mouse while tracked, 0 when none
};

// One-shot timers of frame time: FRAME_MSG_TIMER {code, elapsed} after seconds (>= 0, finite).
struct FrameMsgTimer {
    u32 code;
    float elapsed; // the frame time accumulated when the timer fired (at least its seconds)
};
void FrameTimerSet(u32 frameId, u32 code, float seconds);
void FrameTimerKill(u32 frameId, u32 code);

// Tooltips: the frame's tooltip frame is created with frameProc under the root when the mouse or the
// gamepad makes the frame's tooltip the active one. A non-zero createBytes copies that many bytes of
// createParam; 0 passes the pointer as it is.
void FrameSetTip(u32 frameId, u32 styles, FrameProc frameProc, const void *createParam, u32 createBytes);
// Anchor flags pick the point of the owner's rect, align flags the point of the tooltip placed there:
// 0x2 the x0 edge, 0x4 the x1 edge, neither the centre; 0x1 the y0 edge, 0x8 the y1 edge, neither the
// centre. Defaults: anchor 12, align 3, offset (0, 0).
void FrameSetTipPlacement(u32 frameId, u32 anchorFlags, u32 alignFlags, FrameVec2 offset);
void FrameClearTip(u32 frameId);
bool FrameHasTip(u32 frameId);
// ---- end of the frame system block.
