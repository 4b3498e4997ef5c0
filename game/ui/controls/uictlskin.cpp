// The game's skins of the engine controls.
#include "game/ui/controls/uictlskin.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextsel.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"
#include "game/ui/uiart.h"

namespace {

// Passed as the mode of nearly all art in these skins; the exceptions are the hover art 134700,
// which uses HOVER_BLEND, and the UI_HIGHLIGHT_ART_8 panel, which passes 4.
constexpr u32 ART_MODE = 7;
constexpr u32 ART_HOVER = 134700;
constexpr u32 HOVER_BLEND = 14, HOVER_FLAGS = 0x100000;
// Text drawn through Text() goes on this layer; the titled panel puts its title on layer 3
// instead.
constexpr u32 TEXT_LAYER = 6;
constexpr u32 TITLE_COLOR = 0xFFDCDCDC;
constexpr u32 TITLE_LAYOUT = FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER;
constexpr u32 TITLE_FONT_FLAGS = 0x40;

// Shared by the whole scroll bar class and indexed by orientation, 1 being horizontal. The lists
// exist only between class register and unregister.
HFrameImageList s_scrollImages[2]; // arrows of vertical and horizontal bars: 16 x 16, four each

// Callers that keep no handle to the art pass a null model. The parameter is void ** so that the
// model slot of a content message goes in unchanged.
void Grid(u32 frameId, const FrameRect &rect, u32 art, FrameImageDims cell, u32 layer, void **model,
          u32 mode = ART_MODE) {
    FrameAddArtGrid(frameId, rect, UiArtFile(art), cell, mode, 0, layer, (HGrModel *)model);
}

// The size is given twice, as the image's size and as the part taken from origin 0, 0, so the
// entire image covers rect.
void Whole(u32 frameId, const FrameRect &rect, u32 art, FrameImageDims dims, u32 layer, void **model) {
    FrameAddArt(frameId, rect, UiArtFile(art), dims, {0, 0}, dims, ART_MODE, 0, layer, (HGrModel *)model);
}

// A text request of an engine control drawn in the given colour, with extra layout and font flags.
void Text(u32 frameId, const void *data, u32 layoutFlags, u32 fontFlags, u32 color) {
    // The control's own layout and font flags are kept and the extra ones are ORed in, so a skin
    // can add flags here but cannot clear any.
    const FrameTextMsgData &text = *(const FrameTextMsgData *)data;
    FrameAddText(frameId, text.text, text.textStyle, text.rect, text.value1 | layoutFlags,
                 FRAME_TEXT_STYLE_DEFAULT, text.value2 | fontFlags, color, (FrameTextParams *)text.data,
                 (TArray<HGrModel> *)text.models, TEXT_LAYER);
}

// The cast is unchecked, so call this only while handling FRAME_MSG_ADD_CONTENT.
const FrameAddContentData &Content(const void *data) {
    return *(const FrameAddContentData *)data;
}

// baseProc points to the slot to fill, hence the write through it. The procedures named this way
// form a chain: UiCtlDropListListProc names UiCtlListProc, which names CtlListProc.
void SetBase(void *data, FrameProc base) {
    *((FrameBaseClassData *)data)->baseProc = base;
}

// The mask holds one bit per layer, so layer 2 is tested as 0x4. Without this test art would be
// added on paints that did not ask for its layer.
bool PaintsLayer(const void *data, u32 layer) {
    return ((const FramePaintData *)data)->layers & (1u << layer);
}

} // namespace

// The skins share one pattern: a case that returns has answered the message by itself, while a
// break or an unlisted message goes on to the base procedure. Changing a return into a break
// therefore lets the base act as well.
i32 UiCtlTextProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlTextProc); return 0;
    case FRAME_MSG_CREATE: FrameSetTextStyle(hdr.frameId, 8); return 0;
    case FRAME_MSG_GET_INSETS: {
        // Only style 0x20000 gets vertical padding, half a text height at each end: a height of 20
        // gives 10 and 10. Without the style all four insets are zero.
        const float half = FrameTestStyles(hdr.frameId, 0x20000) ? FrameGetTextHeight(hdr.frameId) / 2 : 0;
        *(FrameInsets *)out = {0, half, 0, half};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlTitleProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlTextProc); return 0;
    case FRAME_MSG_CREATE: {
        const u32 white = 0xFFFFFFFF;
        CtlTextSetColor(hdr.frameId, &white);
        FrameSendMessage(hdr.frameId, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)16, nullptr);
        FrameSetTextStyle(hdr.frameId, 8);
        return 0;
    }
    // The backdrop is added first and the break then passes the paint on, so the base text control
    // still does its own painting.
    case FRAME_MSG_PAINT:
        if (PaintsLayer(data, 2))
            Grid(hdr.frameId, ((const FramePaintData *)data)->frame, 164469, {512, 32}, 2, nullptr);
        break;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {12, 8, 12, 8}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Differs from the plain text skin in using text style 3 and in leaving the insets to the engine
// control.
i32 UiCtlLabelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlTextProc); return 0;
    case FRAME_MSG_CREATE: FrameSetTextStyle(hdr.frameId, 3); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlListProc); return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = Content(data);
        if (add.kind != 1) break;
        // The selection reaches past the row by 3 on the left, 5 on the right and 1 above and
        // below: x 10 to 110 becomes 7 to 115, and y 20 to 36 becomes 19 to 37.
        const FrameRect row{add.rect.x0 - 3, add.rect.y0 - 1, add.rect.x1 + 5, add.rect.y1 + 1};
        // The drawing call's result becomes the answer to the message. The layer is fixed at 4
        // here, whatever layer the request names.
        return UiArtDrawSelection(hdr.frameId, row, 4, true, false, (HGrModel *)add.model);
    }
    // Naming UiCtlScrollProc along with the metrics gives the list's scroll bar this file's skin.
    case CTL_LIST_MSG_METRICS: *(CtlListMetrics *)out = {UiCtlScrollProc, 4, 2, 4, 2, 2, 2}; return 0;
    // The engine list picks the row's state by the message it sends, so these three cases differ
    // in nothing but the colour.
    case CTL_LIST_MSG_TEXT: Text(hdr.frameId, data, FRAME_TEXT_SINGLE_LINE, 0, UI_COLOR_TEXT); return 0;
    case CTL_LIST_MSG_TEXT_DISABLED:
        Text(hdr.frameId, data, FRAME_TEXT_SINGLE_LINE, 0, UI_COLOR_TEXT_DISABLED);
        return 0;
    case CTL_LIST_MSG_TEXT_SELECTED:
        Text(hdr.frameId, data, FRAME_TEXT_SINGLE_LINE, 0, UI_COLOR_TEXT_SELECTED);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Its base is the list skin above, not the engine list, so row selection, metrics and text colours
// come from there. A change to UiCtlListProc also changes the opened drop list.
i32 UiCtlDropListListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, UiCtlListProc); return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = Content(data);
        // Kind 1, the row selection, must go on to the base, because UiCtlListProc draws it.
        if (add.kind != 0) break;
        Grid(hdr.frameId, add.rect, 134714, {32, 32}, add.layer, add.model);
        return 1;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {4, 4, 4, 2}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlDropListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlDropListProc); return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = Content(data);
        if (add.kind != 0) break;
        // The open state is tested first, so an open list shows 134715 whether or not it is
        // enabled; 300838 needs it both closed and disabled.
        const u32 art = CtlDropListIsOpen(hdr.frameId) ? 134715
                        : FrameIsEnabled(hdr.frameId)  ? 134713
                                                       : 300838;
        Grid(hdr.frameId, add.rect, art, {128, 32}, add.layer, add.model);
        if (FrameIsMouseOver(hdr.frameId)) {
            // The hover art stays 3 inside each edge, so a 100 by 26 face gets a 94 by 20 glow. It
            // is drawn with a null model because the caller's slot already belongs to the face.
            const FrameRect face{add.rect.x0 + 3, add.rect.y0 + 3, add.rect.x1 - 3, add.rect.y1 - 3};
            FrameAddArt(hdr.frameId, face, UiArtFile(ART_HOVER), {32, 32}, {0, 0}, {32, 32}, HOVER_BLEND,
                        HOVER_FLAGS, add.layer, nullptr);
        }
        return 1;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {14, 9, 36, 11}; return 0;
    case CTL_DROPLIST_MSG_METRICS:
        *(CtlDropListMetrics *)out = {UiCtlDropListListProc, 4, -4, 5, -5};
        return 0;
    case CTL_DROPLIST_MSG_DRAW_CAPTION:
        Text(hdr.frameId, data, FRAME_TEXT_SINGLE_LINE, 0,
             FrameIsEnabled(hdr.frameId) ? UI_COLOR_CAPTION_HOVER : UI_COLOR_TEXT_DISABLED);
        return 0;
    // The face, the hover art and the caption colour are chosen when the content is built, so a
    // change of either state must invalidate the frame. The break lets the engine control handle
    // the message too.
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_HOVER: FrameInvalidate(hdr.frameId); break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlSliderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlSliderProc); return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = Content(data);
        // Both parts have separate disabled art. Kind 1 is laid out from 32 by 16 cells, while
        // kind 2 is one 32 by 32 image; other kinds are left to the engine slider.
        const bool enabled = FrameIsEnabled(hdr.frameId);
        if (add.kind == 1) {
            Grid(hdr.frameId, add.rect, enabled ? 134729 : 205451, {32, 16}, add.layer, add.model);
            return 1;
        }
        if (add.kind == 2) {
            Whole(hdr.frameId, add.rect, enabled ? 134730 : 205452, {32, 32}, add.layer, add.model);
            return 1;
        }
        break;
    }
    case CTL_SLIDER_MSG_METRICS: *(CtlSliderMetrics *)out = {16, 32, 32}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlScrollProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlScrollProc); return 0;
    // The images are made once for the class, not for each bar. Each sheet is 64 by 16 and is cut
    // into 16 by 16 cells, which gives the four images.
    case FRAME_MSG_CLASS_REGISTER:
        for (u32 i = 0; i < 2; ++i)
            s_scrollImages[i] = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {16, 16},
                                                            {64, 16}, UiArtFile(i ? 134724 : 134723), 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        for (HFrameImageList &list : s_scrollImages) {
            HandleCloseSafe(list);
            // Clearing the entry keeps the static array from holding a closed handle after the
            // class is gone.
            list = nullptr;
        }
        return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = Content(data);
        // The style becomes an index of 0 or 1, which selects the image list and also decides
        // between the vertical and horizontal art below.
        const u32 h = FrameTestStyles(hdr.frameId, CTL_SCROLL_STYLE_HORIZONTAL) ? 1 : 0;
        switch (add.kind) {
        case 1:
        case 2: {
            const bool pressed = CtlScrollGetElement(hdr.frameId) == add.kind;
            // Element numbers match the content kinds, so the pressed arrow is the one whose kind
            // equals the current element. At rest kind 1 uses image 1 and kind 2 image 0; pressing
            // adds 2, giving 3 and 2.
            const u32 index = add.kind == 1 ? (pressed ? 3 : 1) : (pressed ? 2 : 0);
            FrameAddImage(hdr.frameId, add.rect, s_scrollImages[h], index, add.layer, (HGrModel *)add.model);
            return 1;
        }
        case 3: Whole(hdr.frameId, add.rect, h ? 134726 : 134725, {16, 16}, add.layer, add.model); return 1;
        case 4: Grid(hdr.frameId, add.rect, h ? 134728 : 134727, {16, 16}, add.layer, add.model); return 1;
        }
        break;
    }
    case CTL_SCROLL_MSG_METRICS: *(CtlScrollMetrics *)data = {16, 16}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Adds nothing to the engine view except the skinned procedure for its scroll bars.
i32 UiCtlViewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlViewProc); return 0;
    case CTL_VIEW_MSG_BAR_PROC: *(FrameProc *)out = UiCtlScrollProc; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlPageProc); return 0;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 0}; return 0;
    case CTL_PAGE_MSG_METRICS:
        // A request with null data gets the body and tab procedures and the real measures; one
        // that carries data gets null procedures and zeros.
        if (!data)
            *(CtlPageMetrics *)out = {UiCtlPageBodyProc, UiCtlTabProc, 8, 0, -2, 26, 0};
        else
            *(CtlPageMetrics *)out = {nullptr, nullptr, 0, 0, 0, 0, 0};
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Put to use by the metrics answer of UiCtlPageProc. It names no base itself, so that request goes
// on like the other messages it does not handle.
i32 UiCtlPageBodyProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = Content(data);
        // Both kind and layer must be 0; other content requests are left to the base.
        if (add.kind != 0 || add.layer != 0) break;
        Grid(hdr.frameId, add.rect, 134720, {32, 32}, 0, add.model);
        return 1;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {8, 8, 8, 12}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlTabProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = Content(data);
        if (add.kind != 0 || add.layer != 0) break;
        Grid(hdr.frameId, add.rect, CtlBtnIsChecked(hdr.frameId) == 1 ? 134721 : 134722, {32, 32}, 0,
             add.model);
        return 1;
    }
    // Both states add up to 16 vertically, so checking a tab does not change its size. The insets
    // move from 4 and 12 to 2 and 14 when it is unchecked, which shifts the caption by 2.
    case FRAME_MSG_GET_INSETS:
        *(FrameInsets *)out =
            CtlBtnIsChecked(hdr.frameId) == 1 ? FrameInsets{16, 4, 16, 12} : FrameInsets{16, 2, 16, 14};
        return 0;
    case CTL_BTN_MSG_DRAW_CAPTION:
        Text(hdr.frameId, data, 0, 0x40,
             FrameIsEnabled(hdr.frameId) ? UI_COLOR_CAPTION_HOVER : UI_COLOR_TEXT_DISABLED);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlTextSelectableProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlTextSelectableProc); return 0;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {1, 0, 1, 2}; return 0;
    case CTL_TEXTSELECTABLE_MSG_DRAW_TEXT:
    case CTL_TEXTSELECTABLE_MSG_DRAW_NUMBER: {
        // Disabled wins over selected, so a selected entry that is disabled still gets the
        // disabled colour.
        const u32 color = !FrameIsEnabled(hdr.frameId)                    ? UI_COLOR_TEXT_DISABLED
                          : CtlTextSelectableIsSelected(hdr.frameId) == 1 ? UI_COLOR_TEXT_SELECTED
                                                                          : UI_COLOR_TEXT;
        // Text and numbers share everything except the lowest layout bit, which is set for numbers
        // alone.
        Text(hdr.frameId, data, hdr.msgId == CTL_TEXTSELECTABLE_MSG_DRAW_TEXT ? 0x10 : 0x11, 0, color);
        return 0;
    }
    case CTL_TEXTSELECTABLE_MSG_DRAW_EXTRA: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // 0x20 is the bit of layer 5, the layer passed to UiArtDrawSelection below; the two must
        // change together.
        if (!(paint.layers & 0x20)) return 0;
        const bool selected = CtlTextSelectableIsSelected(hdr.frameId) == 1;
        // The mouse alone is not enough: an entry that cannot be selected is not highlighted,
        // though it can still be drawn as selected.
        const bool highlighted =
            CtlTextSelectableIsSelectable(hdr.frameId) == 1 && FrameIsMouseOver(hdr.frameId);
        UiArtDrawSelection(hdr.frameId, paint.frame, 5, selected, highlighted, nullptr);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// The look depends on the class flags given at registration and not on frame state, so one
// procedure serves several panel and overlay classes.
i32 UiCtlHighlightProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 flags = hdr.classFlags;
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        HGrModel model = nullptr;
        // Overlay and backdrop exclude each other. An overlay class adds art only on layer 9 and a
        // backdrop only on layer 0; on other paints the model stays null and the block below is
        // skipped.
        if (flags & UI_HIGHLIGHT_OVERLAY) {
            if (paint.layers & (1u << 9))
                Grid(hdr.frameId, paint.frame, 144524, {32, 32}, 9, (void **)&model);
        } else if (paint.layers & 1) {
            // The first matching flag wins, so a class with both UI_HIGHLIGHT_ART_8 and
            // UI_HIGHLIGHT_ART_2 gets 156340. With none of the four set the art is 134698.
            const u32 art = (flags & UI_HIGHLIGHT_ART_8)    ? 156340
                            : (flags & UI_HIGHLIGHT_ART_2)  ? 134696
                            : (flags & UI_HIGHLIGHT_ART_4)  ? 134697
                            : (flags & UI_HIGHLIGHT_ART_10) ? 191395
                                                            : 134698;
            Grid(hdr.frameId, paint.frame, art, {32, 32}, 0, (void **)&model,
                 (flags & UI_HIGHLIGHT_ART_8) ? 4 : 7);
        }
        // The handle is requested only for the tint, which sets alpha 0x80, about half, and leaves
        // the colour white. It must be closed here, tinted or not, or each paint would leak a
        // reference.
        if (model) {
            if (flags & UI_HIGHLIGHT_TINT) GrModelSetColor(model, 0x80FFFFFF);
            HandleClose(model);
        }
        break;
    }
    case FRAME_MSG_GET_INSETS:
        // An overlay claims no room of its own, so its insets come from the base.
        if (flags & UI_HIGHLIGHT_OVERLAY) break;
        *(FrameInsets *)out =
            (flags & UI_HIGHLIGHT_ART_8) ? FrameInsets{4, 9, 4, 10} : FrameInsets{6, 4, 6, 4};
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlTitledPanelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const FrameRect &f = paint.frame;
        if (paint.layers & 1) {
            // The strip is placed from an enlarged frame and then pulled in by 8. For a frame of
            // 0, 0 to 200, 100 the enlarged one ends at 203, 112 and the strip covers x 5 to 195
            // and y 88 to 104, so it extends 4 beyond the frame.
            const FrameRect wide{f.x0 - 3, f.y0 - 5, f.x1 + 3, f.y1 + 12};
            const FrameRect strip{wide.x0 + 8, wide.y1 - 32 + 8, wide.x1 - 8, wide.y1 - 8};
            Grid(hdr.frameId, strip, 134732, {128, 32}, 0, nullptr);
        }
        if (paint.layers & (1u << 3)) {
            const wchar *title = FrameGetTitle(hdr.frameId);
            // A null or empty title adds no text, but the strip is still drawn. The text keeps 32
            // clear at both sides, which leaves 136 of a 200 wide frame.
            if (title && *title)
                FrameAddText(hdr.frameId, title, (u32)-1, {f.x0 + 32, f.y1 - 20, f.x1 - 32, f.y1},
                             TITLE_LAYOUT, FRAME_TEXT_STYLE_DEFAULT, TITLE_FONT_FLAGS, TITLE_COLOR, nullptr,
                             nullptr, 3);
        }
        break;
    }
    // The 20 reserved at the y1 edge matches the height of the title's rectangle, which keeps the
    // content clear of it; change both together.
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 20}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
