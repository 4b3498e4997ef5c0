// The game's skins of the edit boxes and the input-method windows.
#include "base/core/assert.h"
#include "base/os/ime/ime.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditac.h"
#include "engine/controls/ctlime.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextsel.h"
#include "engine/event/event.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiart.h"

namespace {

constexpr u32 ART_MODE = 7;
// The text handed out with the caps warning by UiCtlEditBoxProc.
constexpr u32 TEXT_IME_TIP = 42;
constexpr u32 IME_LANG_OTHER = 5; // an input method the indicator does not show
constexpr u32 TEXT_LAYER = 6;

// The three handles are shared by all edit boxes. They exist from the registration of
// UiCtlEditBoxProc's class until its unregistration, so no single frame owns or closes them.
HGrMaterial s_editCaretMaterial;     // solid 0xFFF0F0F0
HGrMaterial s_editSelectionMaterial; // solid 0x60A096DC
HFrameImageList s_imeIndicators;     // 24 images of 17 x 17

// Fills the content rectangle with one material, on the layer and model the message names. Caret
// and selection differ only in the material passed in.
void Quad(u32 frameId, const FrameAddContentData &add, HGrMaterial material) {
    FrameAddTexture(frameId, add.rect, material, {1, 1}, {0, 0}, add.layer, (HGrModel *)add.model);
}

// The indicator image: the language while converting (0 when not); the two Chinese input methods report
// a state in the high half, shown by images from 4 (traditional) and 15 (simplified) on.
void AddImeIndicator(u32 frameId, const FrameAddContentData &add) {
    // The input-method language and conversion state are read without naming a frame, so they say
    // nothing about which box they belong to. Without this check, boxes lacking the key focus
    // would show the indicator too.
    if (!FrameHasKeyFocus(frameId)) return;
    const u32 imeLang = EventGetImeLanguage();
    if (imeLang == IME_LANG_NONE || imeLang == IME_LANG_OTHER) return;
    const u32 conversion = EventGetImeConversion();
    // With conversion 0 the image is 0 whatever the language. With only low bits set it is the
    // language's own number.
    u32 image = conversion ? imeLang : 0;
    if (conversion >> 16) {
        ASSERTMSG(imeLang == IME_LANG_CHT || imeLang == IME_LANG_CHS,
                  "imeLang == IME_LANG_CHT || imeLang == IME_LANG_CHS");
        // The high half is at least 1 here. A high half of 2 gives image 6 for traditional and 17
        // for simplified. The list holds 24 images, so the highest states that still have one are
        // 19 and 8.
        image = (conversion >> 16) + (imeLang == IME_LANG_CHT ? 4 : 15);
    }
    FrameAddImage(frameId, add.rect, s_imeIndicators, image, add.layer, (HGrModel *)add.model);
}

// Tells on which side of its edit box the list lies by comparing the two vertical centres. The
// sums stand for the centres doubled, so no halving is needed. Y grows upwards: a list at 120 to
// 220 over a box at 100 to 120 gives 340 > 220, so it is above. A list without a parent counts as
// below.
bool AboveItsEdit(u32 listId) {
    const u32 edit = FrameGetParent(listId);
    if (!edit) return false;
    const FrameRect list = FrameGetFrameRect(listId), box = FrameGetFrameRect(edit);
    return list.y0 + list.y1 > box.y0 + box.y1;
}

// Puts the box skin on the frame as a further class, so the plain and the auto-completing edit
// share the drawing, insets and child windows answered by UiCtlEditBoxProc.
i32 PushEditBox(const FrameMsgHdr &hdr) {
    FrameSubclass(hdr.frameId, UiCtlEditBoxProc, 0);
    return 0;
}

} // namespace

// The behaviour comes from CtlEditProc, named here as the base class; the look comes from the
// subclass added at creation.
i32 UiCtlEditProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlEditProc; return 0;
    case FRAME_MSG_CREATE: return PushEditBox(hdr);
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlEditAutoCompleteProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *((FrameBaseClassData *)data)->baseProc = CtlEditAutoCompleteProc;
        return 0;
    case FRAME_MSG_CREATE: return PushEditBox(hdr);
    // Names the procedures for the suggestions, among them this file's list procedure, which takes
    // its parent to be the edit box when it picks its side.
    case CTL_EDIT_AUTOCOMPLETE_MSG_HOOK:
        *(CtlEditAutoCompleteHook *)out = {
            UiCtlTextSelectableProc, UiCtlEditAutoCompleteListProc, 1, -1, 0, 0, 100};
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// The list's side is worked out afresh for both the art and the insets. The two must use the same
// test, or the content would sit wrongly inside flipped art.
i32 UiCtlEditAutoCompleteListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlViewProc; return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        // Only content of kind 0 is replaced by the art; other kinds go on to UiCtlViewProc.
        if (add.kind != 0) break;
        // Above its edit box the art is drawn upside down: the grid's y edges swapped.
        const FrameRect r = AboveItsEdit(hdr.frameId)
                                ? FrameRect{add.rect.x0, add.rect.y1, add.rect.x1, add.rect.y0}
                                : add.rect;
        FrameAddArtGrid(hdr.frameId, r, UiArtFile(142998), {32, 32}, ART_MODE, 0, add.layer,
                        (HGrModel *)add.model);
        return 1;
    }
    // The second and fourth insets trade places together with the art's y edges.
    case FRAME_MSG_GET_INSETS:
        *(FrameInsets *)out = AboveItsEdit(hdr.frameId) ? FrameInsets{4, 2, 4, 4} : FrameInsets{4, 4, 4, 2};
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlEditBoxProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // A second registration without an unregistration between them would overwrite the live
        // handles and lose them.
        ASSERTMSG(!s_editCaretMaterial, "!s_editCaretMaterial");
        s_editCaretMaterial = GrMaterialCreateSolidColorFlags(0xFFF0F0F0, 0x3E0, 0);
        s_editSelectionMaterial = GrMaterialCreateSolidColorFlags(0x60A096DC, 0x3E0, 0);
        s_imeIndicators = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {17, 17}, {128, 128},
                                                      UiArtFile(8959), 24);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_editCaretMaterial);
        HandleCloseSafe(s_editSelectionMaterial);
        HandleCloseSafe(s_imeIndicators);
        // Clearing the handles lets the class register again, since registration asserts that the
        // caret material is null.
        s_editCaretMaterial = nullptr;
        s_editSelectionMaterial = nullptr;
        s_imeIndicators = nullptr;
        return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        switch (add.kind) {
        case CTL_EDIT_CONTENT_BACKGROUND: {
            // A focused box for which CtlQueryMsg70 answers non-zero gets the same art as one
            // without the focus.
            const bool active = FrameHasKeyFocus(hdr.frameId) && !CtlQueryMsg70(hdr.frameId);
            FrameAddArtGrid(hdr.frameId, add.rect, UiArtFile(active ? 134717 : 134716), {32, 16}, ART_MODE, 0,
                            add.layer, (HGrModel *)add.model);
            return 1;
        }
        case CTL_EDIT_CONTENT_CARET: Quad(hdr.frameId, add, s_editCaretMaterial); return 1;
        case CTL_EDIT_CONTENT_SELECTION: Quad(hdr.frameId, add, s_editSelectionMaterial); return 1;
        case CTL_EDIT_CONTENT_IME_INDICATOR: AddImeIndicator(hdr.frameId, add); return 1;
        }
        // Kinds of content not drawn here are left to the base class.
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {6, 3, 6, 3}; return 0;
    // The caller's text, rectangle and styles are used as they come. The skin decides the colour,
    // by the enabled state, and the layer.
    case CTL_EDIT_MSG_DRAW_TEXT: {
        const FrameTextMsgData &text = *(const FrameTextMsgData *)data;
        FrameAddText(hdr.frameId, text.text, text.textStyle, text.rect, text.value1, FRAME_TEXT_STYLE_DEFAULT,
                     text.value2, FrameIsEnabled(hdr.frameId) ? UI_COLOR_TEXT : UI_COLOR_TEXT_DISABLED,
                     (FrameTextParams *)text.data, (TArray<HGrModel> *)text.models, TEXT_LAYER);
        return 0;
    }
    case CTL_EDIT_MSG_CAPS_WARNING:
        *(CtlEditCapsWarning *)out = {TextEncodeId(TEXT_IME_TIP), UiCtlTipProc};
        return 0;
    // This answer is how the input-method windows further down get their skin: the edit control
    // learns their procedures from here, along with the scroll bar's.
    case CTL_EDIT_MSG_CHILD_PROCS:
        ASSERTMSG(out, "param");
        *(CtlEditChildProcs *)out = {UiCtlImeCandProc, UiCtlImeReadingProc, UiCtlScrollProc};
        return 0;
    // The text colour depends on the enabled state, so the box has to be drawn again. The message
    // still goes on to the base class.
    case FRAME_MSG_ENABLE: FrameInvalidate(hdr.frameId); break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Skins the candidate window. CtlImeCandProc does the work and asks through the metrics message
// which procedures its parts use.
i32 UiCtlImeCandProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlImeCandProc; return 0;
    case FRAME_MSG_CREATE: FrameSubclass(hdr.frameId, UiCtlHighlightProc, UI_HIGHLIGHT_ART_4); return 0;
    // The values are matched to the fields by position, so their order matters: swapping the first
    // two would exchange the next-page and previous-page buttons.
    case CTL_IME_CAND_MSG_METRICS:
        ASSERTMSG(out, "param");
        *(CtlImeCandMetrics *)out = {UiCtlImePageNextBtnProc,
                                     UiCtlImePagePrevBtnProc,
                                     UiCtlImeCandEntryProc,
                                     UiCtlScrollProc,
                                     UiCtlImeCandTextProc,
                                     2,
                                     3,
                                     6,
                                     16,
                                     60,
                                     24};
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlImeReadingProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlImeReadingProc; return 0;
    case FRAME_MSG_CREATE: FrameSubclass(hdr.frameId, UiCtlHighlightProc, UI_HIGHLIGHT_ART_4); return 0;
    case FRAME_MSG_ADD_CONTENT:
        // Kind 0 ends here and does not reach CtlImeReadingProc, so the base adds nothing of its
        // own for it.
        if (((const FrameAddContentData *)data)->kind == 0) return 0;
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlImeCandEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *((FrameBaseClassData *)data)->baseProc = UiCtlTextSelectableProc;
        return 0;
    case CTL_TEXTSELECTABLE_MSG_DRAW_NUMBER: {
        // The flag is set in a copy, as the message's data is read-only here. The base draws from
        // the copy and the sender's record keeps its value1.
        FrameTextMsgData text = *(const FrameTextMsgData *)data;
        text.value1 |= 1;
        return FrameCallBaseProc(hdr, &text, out);
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlImeCandTextProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlTextProc; return 0;
    case FRAME_MSG_CREATE:
        // The flags travel as the pointer value itself, not as the address of a number. 17 is
        // 0x11, so two flag bits are set.
        FrameSendMessage(hdr.frameId, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)17, nullptr);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
