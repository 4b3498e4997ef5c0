// The message dialog.
#include "engine/dialog/dlgmsg.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"

#include <algorithm>

namespace {

// Button styles of the sets: click keys Enter (default) and Escape (cancel), no check mark, at least 4.5
// times as wide as high.
constexpr u32 BTN_STYLES = CTL_BTN_STYLE_NO_MARK | CTL_BTN_STYLE_MIN_WIDTH_4_5 | 0x300;
constexpr u32 BTN_DEFAULT = BTN_STYLES | CTL_BTN_STYLE_DEFAULT;
constexpr u32 BTN_CANCEL = BTN_STYLES | CTL_BTN_STYLE_CANCEL;
// Used when the dialog has a single button: Enter and Escape then both click it.
constexpr u32 BTN_BOTH = BTN_STYLES | CTL_BTN_STYLE_DEFAULT | CTL_BTN_STYLE_CANCEL;
constexpr u32 CHECK_STYLES = CTL_BTN_STYLE_CHECK | 0x300;
constexpr u32 VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | 0x300;
constexpr u32 DIALOG_FRAME_STYLES = FRAME_STYLE_MODAL | FRAME_STYLE_POPUP;
// Any one of these bits gives the dialog an icon child. Which bit is set only matters to
// IconIndex.
constexpr u32 ICON_STYLES = DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_ICON_2;

// Placement flags of the margins calls.
enum : u32 {
    PLACE_Y0 = 0x1,
    PLACE_X0 = 0x4,
    PLACE_X1 = 0x8,
    PLACE_Y1 = 0x10,
    PLACE_CONSUME_WIDTH = 0x80,
    PLACE_CONSUME_HEIGHT = 0x100,
};
// Buttons in a row from the right along the y0 edge; the icon at the x0, y1 corner; the check box along
// the y0 edge above the buttons; the message view at the x0, y1 corner of what is left.
constexpr u32 PLACE_BUTTON = PLACE_CONSUME_WIDTH | PLACE_X1 | PLACE_Y0; // 137
constexpr u32 PLACE_ICON = PLACE_CONSUME_WIDTH | PLACE_Y1 | PLACE_X0;   // 148
constexpr u32 PLACE_CHECK = PLACE_CONSUME_HEIGHT | PLACE_X0 | PLACE_Y0; // 261
constexpr u32 PLACE_VIEW = PLACE_CONSUME_HEIGHT | PLACE_Y1 | PLACE_X0;  // 276

// Units of the frame.
constexpr float BUTTON_WIDTH = 120;
constexpr float ICON_SIZE = 56;
constexpr float ICON_GAP = 10;         // between the icon and the text
constexpr float CHECK_GAP = 10;        // between the buttons and the check box
constexpr float TEXT_GAP_CHECK = 16;   // between the check box and the text
constexpr float TEXT_GAP = 14;         // between the buttons and the text without a check box
constexpr float TEXT_MARGIN_Y1 = 10;   // beyond the text at the y1 edge
constexpr float TEXT_MARGIN_ICON = 20; // beyond the text at the x1 edge, with an icon
constexpr float CONTENT_WIDTH = 360;
constexpr float CONTENT_WIDTH_WIDE = 560;
// Added to the content width when there is an icon. It covers only part of what the icon takes: 56
// for the image, 10 for the gap and 20 at the x1 edge make 86, so the text has 400 - 86 = 314
// units instead of 360.
constexpr float CONTENT_WIDTH_ICON = 40;
constexpr float MIN_WIDTH = 330;
constexpr float MIN_HEIGHT = 130;

// The row of buttons, placed from the x1 edge in this order.
constexpr u32 s_rowOrder[] = {DLG_MSG_CHILD_BTN_2, DLG_MSG_CHILD_BTN_5, DLG_MSG_CHILD_BTN_4,
                              DLG_MSG_CHILD_BTN_6};

// Shared by the message dialogs and owned here as a duplicated reference; null until
// DlgMsgSetImageList is called. It is read only while a dialog creates its children, so a new list
// does not change the icon of a dialog that is already open.
HFrameImageList s_imageList;
// True while DlgMsgReleaseImageList is registered for EVENT_QUIT by DlgMsgSetImageList.
bool s_releaseRegistered;

// The child code given here comes back as childCode in the button's notifications, where OnNotify
// uses it to choose what the parent is told.
void CreateButton(u32 frameId, u32 code, u32 styles) {
    FrameCreate(frameId, styles, code, CtlBtnProc, nullptr, nullptr);
}

// The buttons of the dialog's styles: Enter clicks the first of a set, Escape the last.
void CreateButtons(u32 frameId) {
    const bool btn2 = FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_2);
    const bool btn5 = FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_5);
    // Both bits are needed: FrameTestStyles returns the bits that are set, so BTN_4 without BTN_6
    // compares unequal and does not select this pair.
    const bool btn46 = FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6) ==
                       (DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6);
    // The order of the tests settles mixed styles. BTN_5 with BTN_2 wins over the 4 and 6 pair,
    // and that pair wins over BTN_5 alone, whose button is then not created.
    if (btn5 && btn2) {
        CreateButton(frameId, DLG_MSG_CHILD_BTN_5, BTN_DEFAULT);
        CreateButton(frameId, DLG_MSG_CHILD_BTN_2, BTN_CANCEL);
    } else if (btn46 && !btn2) {
        CreateButton(frameId, DLG_MSG_CHILD_BTN_6, BTN_DEFAULT);
        CreateButton(frameId, DLG_MSG_CHILD_BTN_4, BTN_CANCEL);
    } else if (btn46) {
        CreateButton(frameId, DLG_MSG_CHILD_BTN_6, BTN_DEFAULT);
        CreateButton(frameId, DLG_MSG_CHILD_BTN_4, BTN_STYLES);
        CreateButton(frameId, DLG_MSG_CHILD_BTN_2, BTN_CANCEL);
    } else if (btn5) {
        CreateButton(frameId, DLG_MSG_CHILD_BTN_5, BTN_BOTH);
    } else {
        // Also reached when no button style is set, so the dialog has at least one button that can
        // close it.
        CreateButton(frameId, DLG_MSG_CHILD_BTN_2, BTN_BOTH);
    }
}

// Position of the icon in the image list. With several icon styles set, ICON_2 goes before ICON_0
// and ICON_0 before ICON_1. The caller has already checked that one of them is set, so the final 1
// stands for ICON_1 alone.
u32 IconIndex(u32 frameId) {
    if (FrameTestStyles(frameId, DLG_MSG_STYLE_ICON_2)) return 2;
    if (FrameTestStyles(frameId, DLG_MSG_STYLE_ICON_0)) return 0;
    return 1;
}

// Runs during FRAME_MSG_CREATE. The styles decide here which children exist; layout, measuring and
// the class messages later look the children up by code and adapt to those they find.
void DlgMsgCreateChildren(u32 frameId, const wchar *codedText) {
    const bool hasIcon = FrameTestStyles(frameId, ICON_STYLES);
    if (hasIcon) FrameCreate(frameId, 0, DLG_MSG_CHILD_ICON, CtlImgProc, nullptr, nullptr);
    CtlViewFrameDesc page{0, CtlTextMlProc, nullptr};
    const u32 view = FrameCreate(frameId, VIEW_STYLES, DLG_MSG_CHILD_VIEW, CtlViewProc, &page, nullptr);
    CreateButtons(frameId);
    if (FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK))
        FrameCreate(frameId, CHECK_STYLES, DLG_MSG_CHILD_CHECK, CtlBtnProc, nullptr, nullptr);
    // The text is addressed to the view, which passes class messages in the page's range on to its
    // page, the text control.
    if (codedText) CtlTextMlSetCodedText(view, codedText);
    // Without an image list the icon child stays empty but still takes its space in the layout.
    // DLG_MSG_SET_IMAGE can give it a picture later.
    if (hasIcon && s_imageList) {
        FrameVec2 regionSize, regionPos;
        HGrMaterial material =
            FrameImageListGetImage(s_imageList, IconIndex(frameId), &regionSize, &regionPos);
        const FrameImageDims dims = FrameImageListGetImageDims(s_imageList);
        const FrameVec2 natural{(float)dims.x, (float)dims.y};
        CtlImgSetImage(FrameGetChild(frameId, DLG_MSG_CHILD_ICON), material, natural, regionSize, regionPos);
        // The list handed out a reference to the material that is ours to close, and only after
        // the icon control has been given it.
        HandleCloseSafe(material);
    }
}

// After creation: the skin's procedures go on the buttons, the check box and the view.
void ApplySkin(u32 frameId) {
    // Zero-filled because the dialog does not answer the query itself: unless a skin fills them
    // in, both procedures stay null.
    DlgMsgSkin skin{};
    FrameSendMessage(frameId, DLG_MSG_QUERY_SKIN, nullptr, &skin);
    for (u32 code : {DLG_MSG_CHILD_BTN_2, DLG_MSG_CHILD_CHECK, DLG_MSG_CHILD_BTN_4, DLG_MSG_CHILD_BTN_5,
                     DLG_MSG_CHILD_BTN_6}) {
        // Only the buttons chosen by CreateButtons exist, so codes without a child are skipped.
        if (const u32 button = FrameGetChild(frameId, code)) FrameSubclass(button, skin.buttonProc, 0);
    }
    FrameSubclass(FrameGetChild(frameId, DLG_MSG_CHILD_VIEW), skin.viewProc, 0);
}

// Input sizes for placing or measuring a child. A height of 0 leaves INPUT_HEIGHT out of the mask,
// so the height is not imposed and comes back from the child: buttons use (120, 0), the icon (56,
// 56).
FrameMarginsParams FixedSize(float width, float height) {
    FrameMarginsParams params{};
    params.inputMask = FrameMarginsParams::INPUT_WIDTH | (height > 0 ? FrameMarginsParams::INPUT_HEIGHT : 0);
    params.width = width;
    params.height = height;
    return params;
}

// Places the children from the outside in, each taking its part of the margins: button row, icon,
// check box, then the text view in the rest. DlgMsgMeasure goes through the same steps with the
// same gaps, so a change here has to be made there too.
void DlgMsgLayout(u32 frameId, float width, float height) {
    FrameRect margins{0, 0, width, height};
    float rowHeight = 0;
    for (u32 code : s_rowOrder) {
        const u32 button = FrameGetChild(frameId, code);
        if (!button) continue;
        FrameMarginsParams params = FixedSize(BUTTON_WIDTH, 0);
        FrameMarginsPlace(button, PLACE_BUTTON, &margins, &params);
        rowHeight = std::max(rowHeight, params.outHeight);
    }
    // Placing the buttons used up width. The margins start again from the whole client area, less
    // the height of the tallest button along the y0 edge.
    margins = {0, 0, width, height};
    FrameMarginsInset(rowHeight, PLACE_Y0, &margins);
    const u32 icon = FrameGetChild(frameId, DLG_MSG_CHILD_ICON);
    if (icon) {
        FrameMarginsParams params = FixedSize(ICON_SIZE, ICON_SIZE);
        FrameMarginsPlace(icon, PLACE_ICON, &margins, &params);
        // With the icon's own 56 units this moves the x0 edge to 66 for the check box and the
        // text.
        FrameMarginsInset(ICON_GAP, PLACE_X0, &margins);
    }
    float gap = TEXT_GAP;
    if (const u32 check = FrameGetChild(frameId, DLG_MSG_CHILD_CHECK)) {
        FrameMarginsInset(CHECK_GAP, PLACE_Y0, &margins);
        FrameMarginsPlace(check, PLACE_CHECK, &margins, nullptr);
        gap = TEXT_GAP_CHECK;
    }
    FrameMarginsInset(gap, PLACE_Y0, &margins);
    FrameMarginsInset(TEXT_MARGIN_Y1, PLACE_Y1, &margins);
    if (icon) FrameMarginsInset(TEXT_MARGIN_ICON, PLACE_X1, &margins);
    // The view comes last because it gets what is left. A text too high for that space is scrolled
    // by the view's bar.
    FrameMarginsPlace(FrameGetChild(frameId, DLG_MSG_CHILD_VIEW), PLACE_VIEW, &margins, nullptr);
}

// The available width is not taken into account: the content is measured at 360 units, or 560 with
// DLG_MSG_STYLE_WIDE, plus 40 with an icon. Only the available height comes from the caller. The
// margins calls used here shrink the margins like those of DlgMsgLayout, but also add up the space
// used in a size.
FrameVec2 DlgMsgMeasure(u32 frameId, float availHeight) {
    const u32 icon = FrameGetChild(frameId, DLG_MSG_CHILD_ICON);
    const float width = (FrameTestStyles(frameId, DLG_MSG_STYLE_WIDE) ? CONTENT_WIDTH_WIDE : CONTENT_WIDTH) +
                        (icon ? CONTENT_WIDTH_ICON : 0);
    FrameRect margins{0, 0, width, availHeight};
    FrameVec2 row{0, 0};
    for (u32 code : s_rowOrder) {
        const u32 button = FrameGetChild(frameId, code);
        if (!button) continue;
        FrameMarginsParams params = FixedSize(BUTTON_WIDTH, 0);
        FrameMarginsMeasure(button, PLACE_BUTTON, &margins, &row, &params);
    }
    margins = {0, 0, width, availHeight};
    FrameMarginsInset(row.y, PLACE_Y0, &margins);
    FrameVec2 iconSize{0, 0};
    if (icon) {
        FrameMarginsParams params = FixedSize(ICON_SIZE, ICON_SIZE);
        FrameMarginsMeasure(icon, PLACE_ICON, &margins, &iconSize, &params);
        // Unlike FrameMarginsInset, this also adds the gap to iconSize, so that the gap counts in
        // the dialog's width.
        FrameMarginsConsume(ICON_GAP, PLACE_X0, &margins, &iconSize);
    }
    FrameVec2 checkSize{0, 0};
    float gap = TEXT_GAP;
    if (const u32 check = FrameGetChild(frameId, DLG_MSG_CHILD_CHECK)) {
        FrameMarginsConsume(CHECK_GAP, PLACE_Y0, &margins, &checkSize);
        FrameMarginsMeasure(check, PLACE_CHECK, &margins, &checkSize, nullptr);
        gap = TEXT_GAP_CHECK;
    }
    // The text's insets, then the view itself.
    FrameVec2 insets{0, 0};
    FrameMarginsConsume(gap, PLACE_Y0, &margins, &insets);
    FrameMarginsConsume(TEXT_MARGIN_Y1, PLACE_Y1, &margins, &insets);
    if (icon) FrameMarginsConsume(TEXT_MARGIN_ICON, PLACE_X1, &margins, &insets);
    FrameVec2 view{0, 0};
    FrameMarginsMeasure(FrameGetChild(frameId, DLG_MSG_CHILD_VIEW), PLACE_VIEW, &margins, &view, nullptr);
    // The insets are the empty space around the text. Without an icon or check box they are 0 wide
    // and 14 + 10 = 24 high; a check box makes the height 26, an icon the width 20.
    const FrameVec2 text{view.x + insets.x, view.y + insets.y};
    // Icon and text stand side by side, so their widths add up and the higher one counts; check
    // box and button row are stacked, so their heights are added. For example, a 240 by 30 row and
    // a 200 by 20 view without icon or check box give 240 by 74, which the minimums raise to 330
    // by 130.
    FrameVec2 size{std::max({row.x, checkSize.x, text.x + iconSize.x}),
                   std::max(text.y, iconSize.y) + checkSize.y + row.y};
    size.x = std::max(size.x, MIN_WIDTH);
    size.y = std::max(size.y, MIN_HEIGHT);
    return size;
}

// Tells the parent, then closes unless kept open (or already destroyed by the parent's handler).
void DlgMsgClose(u32 frameId, u32 code, u32 value1) {
    // The parent is told first, while the children still exist, so its handler can read the check
    // box.
    FrameNotifyParent(frameId, code, value1, 0);
    // The handler may have destroyed the dialog, so the id must be valid and still name a message
    // dialog before its styles are read. KEEP_OPEN is tested after the handler has returned.
    if (FrameIsValid(frameId) && FrameHasClass(frameId, DlgMsgProc) &&
        !FrameTestStyles(frameId, DLG_MSG_STYLE_KEEP_OPEN))
        FrameDestroy(frameId);
}

void OnNotify(u32 frameId, const FrameNotifyData &note) {
    switch (note.childCode) {
    case DLG_MSG_CHILD_VIEW:
        if (note.notifyId == 7) DlgMsgClose(frameId, DLG_MSG_NOTIFY_LINK, note.value1);
        break;
    case DLG_MSG_CHILD_CHECK:
        // The check box reports 7 when it becomes checked and 8 when unchecked. The parent gets 1
        // or 0, and the dialog stays open.
        if (note.notifyId == 7 || note.notifyId == 8)
            FrameNotifyParent(frameId, DLG_MSG_NOTIFY_CHECK, note.notifyId == 7 ? 1 : 0, 0);
        break;
    case DLG_MSG_CHILD_BTN_2:
    case DLG_MSG_CHILD_BTN_4:
    case DLG_MSG_CHILD_BTN_5:
    case DLG_MSG_CHILD_BTN_6: {
        // Indexed by child code, for example 4 gives DLG_MSG_NOTIFY_BTN_4. The zeros at 0, 1 and 3
        // are not reached, since the case labels admit only the four buttons.
        static constexpr u32 codes[] = {
            0, 0, DLG_MSG_NOTIFY_BTN_2, 0, DLG_MSG_NOTIFY_BTN_4, DLG_MSG_NOTIFY_BTN_5, DLG_MSG_NOTIFY_BTN_6};
        if (note.notifyId == FRAME_NOTIFY_EX) DlgMsgClose(frameId, codes[note.childCode], 0);
        break;
    }
    default: break;
    }
}

// Does nothing when the dialog was created without that button. The whole dialog is invalidated,
// not just the button, because the button's height is part of the dialog's layout.
void SetButtonText(u32 frameId, u32 code, const wchar *codedText) {
    if (const u32 button = FrameGetChild(frameId, code)) {
        CtlBtnSetCodedText(button, codedText);
        FrameInvalidate(frameId);
    }
}

// Handles the dialog's own messages. DLG_MSG_QUERY_SKIN has no case, which leaves the zero-filled
// answer of ApplySkin untouched.
void ClassMessage(u32 frameId, u32 msgId, void *data, void *out) {
    switch (msgId) {
    case DLG_MSG_IS_CHECKED:
        ASSERTMSG(out, "isChecked");
        // The check box exists only with this style, so asking for its state without it is a
        // caller's error.
        ASSERTMSG(FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK),
                  "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
        *(u32 *)out = CtlBtnIsChecked(FrameGetChild(frameId, DLG_MSG_CHILD_CHECK));
        break;
    case DLG_MSG_SET_TEXT:
        CtlTextMlSetCodedText(FrameGetChild(frameId, DLG_MSG_CHILD_VIEW), (const wchar *)data);
        FrameInvalidate(frameId);
        break;
    case DLG_MSG_SET_BTN_2_TEXT: SetButtonText(frameId, DLG_MSG_CHILD_BTN_2, (const wchar *)data); break;
    case DLG_MSG_SET_CHECKED:
        ASSERTMSG(FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK),
                  "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
        // The flag is the pointer value itself; data is not an address here.
        CtlBtnSetChecked(FrameGetChild(frameId, DLG_MSG_CHILD_CHECK), (u32)(unsigned_ptr)data);
        break;
    case DLG_MSG_SET_CHECK_TEXT: SetButtonText(frameId, DLG_MSG_CHILD_CHECK, (const wchar *)data); break;
    case DLG_MSG_SET_BTN_4_TEXT: SetButtonText(frameId, DLG_MSG_CHILD_BTN_4, (const wchar *)data); break;
    case DLG_MSG_SET_BTN_5_TEXT: SetButtonText(frameId, DLG_MSG_CHILD_BTN_5, (const wchar *)data); break;
    case DLG_MSG_SET_BTN_6_TEXT: SetButtonText(frameId, DLG_MSG_CHILD_BTN_6, (const wchar *)data); break;
    case DLG_MSG_SET_IMAGE:
        if (const u32 icon = FrameGetChild(frameId, DLG_MSG_CHILD_ICON)) {
            // The image data goes on to the icon control unchanged. A dialog without an icon
            // ignores the message.
            FrameSendMessage(icon, CTL_IMG_MSG_SET_IMAGE, data, nullptr);
            FrameInvalidate(frameId);
        }
        break;
    default: break;
    }
}

} // namespace

// Apart from the base class query, each message is handled here first and then passed on to the
// base procedure, CtlDefDlgProc.
i32 DlgMsgProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // The styles are added with OR, so those the creator passed are kept.
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = CtlDefDlgProc;
        *base.styles |= DIALOG_FRAME_STYLES;
        return 0;
    }
    // For this message data points at the create parameter, which is itself the text pointer and
    // may be null.
    case FRAME_MSG_CREATE: DlgMsgCreateChildren(hdr.frameId, *(const wchar **)data); break;
    // The skin is applied only now because its procedures go on children that FRAME_MSG_CREATE has
    // made.
    case FRAME_MSG_POST_CREATE: ApplySkin(hdr.frameId); break;
    case FRAME_MSG_NOTIFY: OnNotify(hdr.frameId, *(const FrameNotifyData *)data); break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        DlgMsgLayout(hdr.frameId, size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = DlgMsgMeasure(hdr.frameId, measure.availHeight);
        break;
    }
    default:
        // Class messages need a frame to act on, so those sent without a frame id only go to the
        // base procedure.
        if (hdr.msgId >= FRAME_MSG_EX && hdr.frameId) ClassMessage(hdr.frameId, hdr.msgId, data, out);
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

u32 DlgMsgIsChecked(u32 frameId) {
    // Stays 0, unchecked, if nobody answers the message.
    u32 checked = 0;
    FrameSendMessage(frameId, DLG_MSG_IS_CHECKED, nullptr, &checked);
    return checked;
}

void DlgMsgSetChecked(u32 frameId, u32 checked) {
    FrameSendMessage(frameId, DLG_MSG_SET_CHECKED, (void *)(unsigned_ptr)checked, nullptr);
}

void DlgMsgSetText(u32 frameId, const wchar *codedText) {
    FrameSendMessage(frameId, DLG_MSG_SET_TEXT, (void *)codedText, nullptr);
}

void DlgMsgSetButtonText(u32 frameId, u32 childCode, const wchar *codedText) {
    // Indexed by child code, including the check box at 3; child 4, for example, gives
    // DLG_MSG_SET_BTN_4_TEXT. The first two entries belong to the icon and the view, which have no
    // caption.
    static constexpr u32 messages[] = {0,
                                       0,
                                       DLG_MSG_SET_BTN_2_TEXT,
                                       DLG_MSG_SET_CHECK_TEXT,
                                       DLG_MSG_SET_BTN_4_TEXT,
                                       DLG_MSG_SET_BTN_5_TEXT,
                                       DLG_MSG_SET_BTN_6_TEXT};
    // Keeps the index within the table: codes 0 and 1 and anything above 6 are dropped.
    if (childCode < DLG_MSG_CHILD_BTN_2 || childCode > DLG_MSG_CHILD_BTN_6) return;
    FrameSendMessage(frameId, messages[childCode], (void *)codedText, nullptr);
}

void DlgMsgSetImage(u32 frameId, const CtlImgSetImageData &image) {
    FrameSendMessage(frameId, DLG_MSG_SET_IMAGE, (void *)&image, nullptr);
}

void DlgMsgSetImageList(HFrameImageList imageList) {
    ASSERTMSG(imageList, "imageList");
    // The new reference is taken before the old one is closed, so setting the list that is already
    // in use cannot free it in between. The caller keeps its own reference.
    HFrameImageList reference = (HFrameImageList)HandleDuplicate(imageList);
    HandleCloseSafe(s_imageList);
    s_imageList = reference;
    // Removing the earlier registration first keeps the quit handler registered once, however
    // often the list is replaced.
    if (s_releaseRegistered) EventUnregisterHandler(EVENT_QUIT, DlgMsgReleaseImageList);
    EventRegisterHandler(EVENT_QUIT, DlgMsgReleaseImageList, 0);
    s_releaseRegistered = true;
}

void DlgMsgReleaseImageList(const EventInfo *, const void *) {
    HandleCloseSafe(s_imageList);
    // Pointer and flag are both reset, so dialogs created afterwards find no list and a later
    // DlgMsgSetImageList registers the handler anew.
    s_imageList = nullptr;
    s_releaseRegistered = false;
}
