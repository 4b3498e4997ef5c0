// The dialog, tip and hint frames, the game's message box and the tip button.
#include "game/ui/controls/uictldlg.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiart.h"

namespace {

// Draws the borders, titles and close buttons of three kinds of window frame and answers their
// layout, hit-test and colour messages; two small classes build on the tip frame and on the
// engine's message box. A case either returns its answer or breaks out to FrameCallBaseProc, so
// the base class sees the message too. Close image lists are shared by a class's frames and exist
// from its registration to its unregistration. The background colour belongs to the single frame.
// Painting and hit testing take the close square from the same function, which keeps picture and
// clickable area together.
constexpr u32 ART_MODE = 7;
constexpr u32 KEY_ESCAPE = 9;
constexpr u32 LAYER_BACKGROUND = 0, LAYER_ART = 1, LAYER_CLOSE = 2, LAYER_TITLE = 3;
constexpr u32 TITLE_CHARS = 64;
constexpr u32 TITLE_COLOR = 0xFFDCDCDC;
// Title text: one line centred vertically in its band, with the shadowed font flag.
constexpr u32 TITLE_LAYOUT = FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER;
constexpr u32 TITLE_FONT_FLAGS = 0x40;

HFrameImageList s_imgList;              // dialog close button: normal, hover, pressed
HFrameImageList s_closeImgList;         // tip close button
HFrameImageList s_closeStandardImgList; // hint close button: normal, hover or pressed
HFrameImageList s_closeThirdImgList;    // hint close button of the third scheme
HFrameImageList s_closeWarningImgList;  // hint close button of the warning scheme

// The art is a strip cut into 16 by 16 cells. A width of 64 has room for four cells, of which a
// list of 3 images uses three; a width of 32 holds just the two images of a hint.
HFrameImageList CloseList(u32 art, u32 images, u32 artWidth) {
    return FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {16, 16}, {artWidth, 16},
                                       UiArtFile(art), images);
}

// Resetting the handle to null lets the class register again, since the registration asserts
// expect an empty list.
void CloseList(HFrameImageList *list) {
    HandleCloseSafe(*list);
    *list = nullptr;
}

// The colour sits in the frame's parameter slot as a plain number, not as a pointer to one, so
// there is nothing to allocate or free.
u32 Color(const FrameMsgHdr &hdr) {
    return (u32)(unsigned_ptr)*hdr.param;
}
// Only the alpha byte decides: 0x00FFFFFF counts as no colour, 0x01000000 as a colour.
bool HasColor(const FrameMsgHdr &hdr) {
    return (Color(hdr) >> 24) != 0;
}

// Class message 0x7fffffff: a new colour invalidates the frame.
void SetColor(const FrameMsgHdr &hdr, const void *data) {
    u32 color = *(const u32 *)data;
    // Setting the same colour again costs no repaint.
    if (color == Color(hdr)) return;
    *hdr.param = (void *)(unsigned_ptr)color;
    // The whole frame is invalidated, not just the background layer, because having a colour can
    // also change which border art is chosen.
    FrameInvalidate(hdr.frameId);
}

// A quad of one solid colour.
void AddColorQuad(u32 frameId, const FrameRect &rect, u32 color, u32 layer) {
    HGrMaterial material = GrMaterialCreateSolidColorFlags(color, 0x3E0, 0);
    FrameAddTexture(frameId, rect, material, {1, 1}, {0, 0}, layer, nullptr);
    // This closes the local handle once the quad is added; without it each repaint would leave one
    // open.
    HandleClose(material);
}

// The non-client close element changed: only the close button's layer is rebuilt.
void OnNonclient(u32 frameId, const void *data) {
    if (((const FrameNonclientMsg *)data)->changedMask & (1u << FRAME_NC_CLOSE))
        FrameInvalidateLayers(frameId, 1u << LAYER_CLOSE);
}

// The lower edges are inside and the upper ones outside, so two rects sharing an edge never both
// claim a point: a span from 10 to 26 takes 10 but not 26.
bool In(FrameVec2 p, const FrameRect &r) {
    return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1;
}

// ---- Dialog frame

u32 DlgFlags(const FrameMsgHdr &hdr) {
    // Code that depends on the title bar must use these flags and not hdr.classFlags: a dialog
    // with only UI_DLG_RESIZE_X (0x08) becomes 0x48 here and so gets title insets, title art and a
    // draggable title.
    u32 flags = hdr.classFlags;
    if (flags & (UI_DLG_RESIZE_X | UI_DLG_RESIZE_Y)) flags |= UI_DLG_TITLE;
    return flags;
}

// The close button's square relative to a frame rect: 8 left of the right edge and 2 below the top with a
// title bar, else 10 left and 2 above the top.
FrameRect DlgCloseRect(u32 flags, const FrameRect &f) {
    // y grows upwards, so y1 is the top edge. For a frame 200 wide and 100 high the square is x
    // 176 to 192, y 82 to 98 with a title bar, and x 174 to 190, y 86 to 102 without, sticking out
    // 2 above the frame.
    const bool title = flags & UI_DLG_TITLE;
    const float x1 = f.x1 + (title ? -8.0f : -10.0f), y1 = f.y1 + (title ? -2.0f : 2.0f);
    return {x1 - 16, y1 - 16, x1, y1};
}

// Works in frame coordinates with the origin at the bottom left. The first match wins, and when
// nothing matches the result is left as the sender set it.
void DlgHitTest(u32 flags, const FrameMsgHitTest &hit) {
    const float w = hit.width, h = hit.height;
    const FrameVec2 p = hit.point;
    if (flags & (UI_DLG_RESIZE_X | UI_DLG_RESIZE_Y)) {
        // The grip is the bottom right corner, 28 wide and 24 high. Which edge it drags follows
        // from the axes that may be resized.
        if (In(p, {w - 28, 0, w, 24})) {
            const bool both = (flags & UI_DLG_RESIZE_X) && (flags & UI_DLG_RESIZE_Y);
            *hit.result = both                        ? FRAME_NC_BOTTOM_RIGHT
                          : (flags & UI_DLG_RESIZE_X) ? FRAME_NC_RIGHT
                                                      : FRAME_NC_BOTTOM;
            return;
        }
    }
    // Must come before the title test: with a title bar the close square lies inside the title
    // band, which would otherwise take the click.
    if ((flags & UI_DLG_CLOSE) && In(p, DlgCloseRect(flags, {0, 0, w, h}))) {
        *hit.result = FRAME_NC_CLOSE;
        return;
    }
    if ((flags & UI_DLG_TITLE) && In(p, {0, h - 20, w, h})) *hit.result = FRAME_NC_TITLE;
}

FrameInsets DlgInsets(u32 flags) {
    // Order is left, bottom, right, top. The thin border keeps these values; the normal one
    // becomes 14, 16, 14, 10. A title adds its 20 unit band, for a top of 23 or 30. With a close
    // button alone the top is set to 16 whatever the border, which clears the button's lower edge,
    // 14 below the frame's top.
    FrameInsets in{9, 10, 9, 3};
    if (!(flags & UI_DLG_THIN)) in = {in.x0 + 5, in.y0 + 6, in.x1 + 5, in.y1 + 7};
    if (flags & UI_DLG_TITLE)
        in.y1 += 20;
    else if (flags & UI_DLG_CLOSE)
        in.y1 = 16;
    return in;
}

// Used for titled dialogs only. The tests run in order of priority: a fixed size has one art with
// or without a colour, and among resizable dialogs a colour overrides the choice by axis.
u32 DlgBodyArt(u32 flags, bool color) {
    const u32 resize = flags & (UI_DLG_RESIZE_X | UI_DLG_RESIZE_Y);
    if (!resize) return 134712;
    if (color) return 158484;
    if (resize == (UI_DLG_RESIZE_X | UI_DLG_RESIZE_Y)) return 134711;
    return resize == UI_DLG_RESIZE_X ? 293020 : 293021;
}

void DlgPaintTitle(u32 frameId, u32 flags, const FrameRect &f) {
    const wchar *title = FrameGetTitle(frameId);
    const wchar *hotkey = FrameGetHotkey(frameId);
    wchar text[TITLE_CHARS];
    // Title "Map" with hot key "M" gives "Map  [M]". A missing title with a hot key still shows
    // the bracketed key. Without a hot key the title is used directly and the 64 character buffer
    // plays no part.
    if (hotkey && *hotkey) {
        StrPrintf(text, TITLE_CHARS, u"%s  [%s]", title ? title : u"", hotkey);
        title = text;
    }
    if (!title || !*title) return;
    // The close square begins 24 left of the frame's right edge, so 28 leaves a gap of 4 between
    // it and the text.
    const float right = (flags & UI_DLG_CLOSE) ? 28.0f : 16.0f;
    FrameAddText(frameId, title, (u32)-1, {f.x0 + 16, f.y1 - 20, f.x1 - right, f.y1}, TITLE_LAYOUT,
                 FRAME_TEXT_STYLE_DEFAULT, TITLE_FONT_FLAGS, TITLE_COLOR, nullptr, nullptr, LAYER_TITLE);
}

// Adds content only for the layers whose bits are set in paint.layers, so a hover change on the
// close button rebuilds that layer and leaves border and title alone.
void DlgPaint(const FrameMsgHdr &hdr, const FramePaintData &paint) {
    const u32 flags = DlgFlags(hdr);
    const FrameRect &f = paint.frame;
    // The art reaches beyond the frame: 3 at the sides, 5 below and 12 above.
    const FrameRect art{f.x0 - 3, f.y0 - 5, f.x1 + 3, f.y1 + 12};
    const bool color = HasColor(hdr);
    if (!(flags & UI_DLG_TITLE)) {
        if (paint.layers & (1u << LAYER_ART)) {
            HGrModel model = nullptr;
            FrameAddArtGrid(hdr.frameId, art, UiArtFile(134710), {128, 128}, ART_MODE, 0, LAYER_ART, &model);
            // The model is requested only so that it can be tinted; the handle received must be
            // closed, tinted or not. The other grids need no change afterwards and pass null.
            if (model) {
                if (flags & UI_DLG_TINTED) GrModelSetColor(model, 0x50FFFFFF);
                HandleClose(model);
            }
        }
    } else {
        // Strip and body meet at art.y1 - 32, which is f.y1 + 12 - 32 = f.y1 - 20, the lower edge
        // of the title band used for text and hit testing. A change to one of these numbers needs
        // the others changed too.
        const FrameRect strip{art.x0, art.y1 - 32, art.x1, art.y1};
        const FrameRect body{art.x0, art.y0, art.x1, art.y1 - 32};
        if (paint.layers & (1u << LAYER_ART)) {
            FrameAddArtGrid(hdr.frameId, strip, UiArtFile(134731), {128, 32}, ART_MODE, 0, LAYER_ART,
                            nullptr);
            FrameAddArtGrid(hdr.frameId, body, UiArtFile(DlgBodyArt(flags, color)), {128, 128}, ART_MODE, 0,
                            LAYER_ART, nullptr);
        }
        // The quad is drawn in from the art's outer edge at the sides and bottom, 7 and 9 units
        // inside the frame, and runs up to the title strip.
        if (color && (paint.layers & (1u << LAYER_BACKGROUND)))
            AddColorQuad(hdr.frameId, {body.x0 + 10, body.y0 + 14, body.x1 - 10, body.y1}, Color(hdr),
                         LAYER_BACKGROUND);
        if (paint.layers & (1u << LAYER_TITLE)) DlgPaintTitle(hdr.frameId, flags, f);
    }
    if ((flags & UI_DLG_CLOSE) && (paint.layers & (1u << LAYER_CLOSE))) {
        const bool over = paint.nonClientTrack == FRAME_NC_CLOSE;
        const bool pressed = paint.nonClientClick == FRAME_NC_CLOSE;
        // The pressed image needs the pointer over the button as well: dragging off while holding
        // shows the normal image again.
        const u32 index = over ? (pressed ? 2 : 1) : 0;
        FrameAddImage(hdr.frameId, DlgCloseRect(flags, f), s_imgList, index, LAYER_CLOSE, nullptr);
    }
}

// ---- Tip frame

FrameRect TipCloseRect(const FrameRect &f) {
    return {f.x1 - 4 - 16, f.y1 - 4 - 16, f.x1 - 4, f.y1 - 4};
}

// ---- Hint balloon

FrameRect HintCloseRect(const FrameRect &f) {
    return {f.x1 - 2 - 16, f.y1 - 10 - 16, f.x1 - 2, f.y1 - 10};
}

// Tests the schemes in the same order as HintArt, so that with both flags set the button and the
// balloon still belong to the same scheme.
HFrameImageList HintCloseList(u32 flags) {
    if (flags & UI_HINT_WARNING) return s_closeWarningImgList;
    if (flags & UI_HINT_THIRD) return s_closeThirdImgList;
    return s_closeStandardImgList;
}

u32 HintArt(u32 flags) {
    if (flags & UI_HINT_WARNING) return 151819;
    if (flags & UI_HINT_THIRD) return 344369;
    return 151817;
}

// Paints the close image of a tip or hint for its state; hover and press share image 1 on hints.
void PaintClose(u32 frameId, const FramePaintData &paint, const FrameRect &rect, HFrameImageList list,
                bool pressedImage) {
    if (!(paint.layers & (1u << LAYER_CLOSE))) return;
    const bool over = paint.nonClientTrack == FRAME_NC_CLOSE;
    const bool pressed = paint.nonClientClick == FRAME_NC_CLOSE;
    // With two images, 1 stays up while the button is held even if the pointer leaves it. The
    // three image form drops back to 0 then. pressedImage must therefore be true only for a list
    // made with 3 images, as index 2 does not exist in the others.
    u32 index = over || pressed ? 1 : 0;
    if (pressedImage) index = over ? (pressed ? 2 : 1) : 0;
    FrameAddImage(frameId, rect, list, index, LAYER_CLOSE, nullptr);
}

// The rect is built from a frame at the origin because the point is relative to the frame. A miss
// leaves the result untouched.
void CloseHitTest(const FrameMsgHitTest &hit, FrameRect (*closeRect)(const FrameRect &)) {
    if (In(hit.point, closeRect({0, 0, hit.width, hit.height}))) *hit.result = FRAME_NC_CLOSE;
}

} // namespace

// Works out the whole rule anew on each call, so it can be repeated whenever one of the conditions
// changes.
void UiCtlDlgRegisterCloseKey(u32 frameId, u32 closable, u32 escapeCloses) {
    if (closable && escapeCloses && !PrefGetFlag(UI_PREF_FLAG_ESCAPE_NO_CLOSE))
        FrameRegisterKey(frameId, KEY_ESCAPE, 0);
    else
        FrameUnregisterKey(frameId, KEY_ESCAPE, 0);
}

void UiCtlDlgSetBackgroundColor(u32 frameId, u32 argb) {
    // The address of a parameter is enough here, since SetColor copies the value while handling
    // the message.
    FrameSendMessage(frameId, UI_DLG_MSG_SET_BACKGROUND_COLOR, &argb, nullptr);
}

i32 UiCtlDlgProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // Fires if the class registers twice without unregistering in between, which would lose
        // the first list's handle.
        ASSERTMSG(!s_imgList, "!s_imgList");
        s_imgList = CloseList(134733, 3, 64);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER: CloseList(&s_imgList); return 0;
    case FRAME_MSG_CREATE: {
        const u32 flags = DlgFlags(hdr);
        UiCtlDlgRegisterCloseKey(hdr.frameId, flags & UI_DLG_CLOSE, !(flags & UI_DLG_NO_ESCAPE));
        // Listening for preference changes lets a dialog that is already open gain or lose its
        // Escape key at once.
        FrameRegisterMessage(hdr.frameId, UI_MSG_PREF_FLAG_CHANGED);
        return 0;
    }
    case UI_MSG_PREF_FLAG_CHANGED:
        if (((const PrefFlagChanged *)data)->pref == UI_PREF_FLAG_ESCAPE_NO_CLOSE) {
            const u32 flags = DlgFlags(hdr);
            UiCtlDlgRegisterCloseKey(hdr.frameId, flags & UI_DLG_CLOSE, !(flags & UI_DLG_NO_ESCAPE));
        }
        break;
    case FRAME_MSG_KEY_DOWN:
        // The conditions for closing are not tested again, since the key is registered only while
        // they hold. The close returns directly and does not touch the frame afterwards.
        if (((const FrameKeyMsg *)data)->key == KEY_ESCAPE) {
            FrameClose(hdr.frameId);
            return 0;
        }
        break;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = DlgInsets(DlgFlags(hdr)); return 0;
    case FRAME_MSG_NC_HIT_TEST: DlgHitTest(DlgFlags(hdr), *(const FrameMsgHitTest *)data); return 0;
    case FRAME_MSG_PAINT: DlgPaint(hdr, *(const FramePaintData *)data); break;
    case FRAME_MSG_NONCLIENT: OnNonclient(hdr.frameId, data); break;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_RESIZE_END:
        if (!(hdr.classFlags & UI_DLG_NO_MOVED_MSG)) {
            // A local copy, because the broadcast passes a pointer to the id and hdr is const. A
            // receiver may destroy the dialog, so the base class is called only if the frame still
            // exists.
            u32 frameId = hdr.frameId;
            FrameBroadcastMessage(UI_MSG_DIALOG_MOVED, &frameId, nullptr);
            if (!FrameIsValid(frameId)) return 0;
        }
        break;
    case UI_DLG_MSG_SET_BACKGROUND_COLOR: SetColor(hdr, data); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlTipProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_closeImgList, "!s_closeImgList");
        // Same art as the dialog's button but a list of its own, so either class can unregister
        // without taking the other's images.
        s_closeImgList = CloseList(134733, 3, 64);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER: CloseList(&s_closeImgList); return 0;
    // The top inset of 20 is the button's margin of 4 plus its 16 unit height, so content starts
    // right below it.
    case FRAME_MSG_GET_INSETS:
        *(FrameInsets *)out = {7, 9, 7, (hdr.classFlags & UI_TIP_CLOSE) ? 20.0f : 9.0f};
        return 0;
    case FRAME_MSG_NC_HIT_TEST:
        // Without a close button the base class does the hit test; with one, the answer is final
        // even on a miss.
        if (!(hdr.classFlags & UI_TIP_CLOSE)) break;
        CloseHitTest(*(const FrameMsgHitTest *)data, TipCloseRect);
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const FrameRect &f = paint.frame;
        const bool color = HasColor(hdr);
        if (color && (paint.layers & (1u << LAYER_BACKGROUND)))
            AddColorQuad(hdr.frameId, {f.x0 + 2, f.y0 + 2, f.x1 - 2, f.y1 - 2}, Color(hdr), LAYER_BACKGROUND);
        // A coloured tip uses a different border art, drawn in a layer separate from the colour
        // quad.
        if (paint.layers & (1u << LAYER_ART))
            FrameAddArtGrid(hdr.frameId, f, UiArtFile(color ? 284000 : 143005), {32, 32}, ART_MODE, 0,
                            LAYER_ART, nullptr);
        if (hdr.classFlags & UI_TIP_CLOSE)
            PaintClose(hdr.frameId, paint, TipCloseRect(f), s_closeImgList, true);
        break;
    }
    case FRAME_MSG_NONCLIENT: OnNonclient(hdr.frameId, data); break;
    case UI_DLG_MSG_SET_BACKGROUND_COLOR: SetColor(hdr, data); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlHintProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_closeStandardImgList, "!s_closeStandardImgList");
        s_closeStandardImgList = CloseList(151818, 2, 32);
        // The third and warning schemes share the close art but hold separate lists, each closed
        // by its own call.
        s_closeThirdImgList = CloseList(151820, 2, 32);
        ASSERTMSG(!s_closeWarningImgList, "!s_closeWarningImgList");
        s_closeWarningImgList = CloseList(151820, 2, 32);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        CloseList(&s_closeStandardImgList);
        CloseList(&s_closeThirdImgList);
        CloseList(&s_closeWarningImgList);
        return 0;
    // 26 is the button's 10 unit drop from the top plus its 16 unit height.
    case FRAME_MSG_GET_INSETS:
        *(FrameInsets *)out = {10, 12, 10, (hdr.classFlags & UI_HINT_CLOSE) ? 26.0f : 12.0f};
        return 0;
    case FRAME_MSG_NC_HIT_TEST:
        if (!(hdr.classFlags & UI_HINT_CLOSE)) break;
        CloseHitTest(*(const FrameMsgHitTest *)data, HintCloseRect);
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const FrameRect &f = paint.frame;
        if (paint.layers & (1u << LAYER_ART))
            FrameAddArtGrid(hdr.frameId, f, UiArtFile(HintArt(hdr.classFlags)), {32, 32}, ART_MODE, 0,
                            LAYER_ART, nullptr);
        if (hdr.classFlags & UI_HINT_CLOSE)
            PaintClose(hdr.frameId, paint, HintCloseRect(f), HintCloseList(hdr.classFlags), false);
        break;
    }
    case FRAME_MSG_NONCLIENT: OnNonclient(hdr.frameId, data); break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Takes all behaviour from DlgMsgProc and supplies only the button and view procedures when asked
// for the skin.
i32 UiCtlDlgMsgProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = DlgMsgProc; return 0;
    case DLG_MSG_QUERY_SKIN: *(DlgMsgSkin *)out = {UiCtlBtnProc, UiCtlViewProc}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlTipBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Messages such as the base class query can come without a frame, and the button does not
    // exist before creation; child is 0 in both cases.
    const u32 child = hdr.frameId ? FrameGetChild(hdr.frameId, 0) : 0;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlTipProc; return 0;
    case FRAME_MSG_CREATE: {
        void *createParam = *(void **)data;
        // Keeps the caller's style bits from 0x1000 up and replaces the low twelve: 0x12345
        // becomes 0x12280.
        const u32 styles = (hdr.styles & ~0xFFFu) | 0x280;
        const u32 button = FrameCreate(hdr.frameId, styles, 0, UiCtlBtnProc, createParam, nullptr);
        FrameSubclassSetFlags(button, UiCtlBtnProc, UI_BTN_TIP_FACE, 0);
        const bool enabled = FrameIsEnabled(hdr.frameId);
        // The button starts in the tip's own enabled state, and both get the same mouse flags.
        // FRAME_MSG_ENABLE repeats these steps on later changes.
        FrameEnable(button, enabled);
        FrameSetMouseFlags(hdr.frameId, enabled ? 17 : 0, enabled ? 0 : 0xFFFFFFFF);
        FrameSetMouseFlags(button, enabled ? 17 : 0, enabled ? 0 : 0xFFFFFFFF);
        return 0;
    }
    case FRAME_MSG_ENABLE: {
        const bool enabled = FrameIsEnabled(hdr.frameId);
        if (child) {
            FrameEnable(child, enabled);
            FrameSetMouseFlags(child, enabled ? 17 : 0, enabled ? 0 : 0xFFFFFFFF);
        }
        FrameSetMouseFlags(hdr.frameId, enabled ? 17 : 0, enabled ? 0 : 0xFFFFFFFF);
        break;
    }
    case FRAME_MSG_GET_INSETS: {
        // The base class must run first, as it fills in the insets reduced here: a plain tip's 7,
        // 9, 7, 9 becomes 5, 7, 5, 7.
        i32 result = FrameCallBaseProc(hdr, data, out);
        FrameInsets &in = *(FrameInsets *)out;
        in = {in.x0 - 2, in.y0 - 2, in.x1 - 2, in.y1 - 2};
        return result;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        if (child) *measure.size = FrameMeasure(child, {measure.availWidth, measure.availHeight});
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // Passes the button's own notifications on in this frame's name, values unchanged, so the
        // parent deals with the tip alone. Lower ids go to the base class.
        if (note.childId == child && note.notifyId >= FRAME_NOTIFY_EX) {
            FrameNotifyParent(hdr.frameId, note.notifyId, note.value1, note.value2);
            return 0;
        }
        break;
    }
    default:
        // Class messages go straight to the button, so a caller can address the tip as if it were
        // the button. Before the button exists they return 0.
        if (hdr.msgId >= FRAME_MSG_EX) return child ? FrameSendMessage(child, hdr.msgId, data, out) : 0;
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
