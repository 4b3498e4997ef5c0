// The merchant's item element (image, name, description, selection, tooltip) and its quantity control
// (an edit box with a spinner, the value a multiple of a step up to a maximum).
#include "base/rtl/str.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uimsg.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr u32 CHILD_STYLE = 0x300;
constexpr u32 IMAGE_FLAGS = 2, IMAGE_FLAGS_EQUIPPED = 66;
constexpr u32 NAME_FLAGS = 77, NAME_FLAGS_COUNT = 79;
constexpr u32 TEXT_EMPTY_DESC = 1;
constexpr u32 TIP_FLAGS_ALL = 255;

// A null name clears the text, which is what Refresh passes for an element without an item.
void SetName(u32 frame, const wchar *name) {
    if (const u32 text = FrameGetChild(frame, VN_ITEM_CHILD_NAME))
        CtlTextMlSetCodedText(text, name ? name : u"");
}

// Falls back to a fixed text when the description is null or empty. Elements built without the
// detail style have no such view, and the call then does nothing.
void SetDescription(u32 frame, const wchar *description) {
    const u32 view = FrameGetChild(frame, VN_ITEM_CHILD_DESC);
    if (!view) return;
    const wchar *shown = description && *description ? description : TextEncodeId(TEXT_EMPTY_DESC);
    // The view passes class messages on to its page, the marked-up text.
    u32 page = 0;
    FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    if (page) CtlTextMlSetCodedText(page, shown);
}

} // namespace

// The equipped flags apply only to an item that is in an inventory and either sits in one of
// equipment slots 0 to 8 or has a nonzero equip set mask.
void VnItemUpdateImage(VnItem *item) {
    u32 flags = IMAGE_FLAGS;
    const UiItemCliProcs &items = VnItems();
    if (item->m_itemId && items.itemCliIsInInventory(item->m_itemId) &&
        (items.itemCliGetEquipSlot(item->m_itemId) < 9 || items.itemCliGetEquipSetMask(item->m_itemId)))
        flags = IMAGE_FLAGS_EQUIPPED;
    if (const u32 image = FrameGetChild(item->m_frame, VN_ITEM_CHILD_IMAGE))
        FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, (void *)(unsigned_ptr)flags, nullptr);
}

// Composes name and description again from the current item, count and flags. GetShowFlags may
// alter the flags for the name; the description is always composed with the unaltered ones.
void VnItem::Refresh(bool force) {
    (void)force;
    VnItemUpdateImage(this);
    const u32 flags = m_displayCount ? NAME_FLAGS_COUNT : NAME_FLAGS;
    u32 shown = flags;
    GetShowFlags(&shown);
    // Without an item both stay null, so the name is cleared and a detail element shows the
    // fallback description.
    const wchar *name = nullptr, *description = nullptr;
    if (m_itemId)
        VnItems().itemCliGetNameAndDetailBasic(m_itemId, shown, m_displayCount, &name, &description);
    // The composer's buffers last until its next composition: the name goes first.
    SetName(m_frame, name);
    if (!m_detail) return;
    // When the flags were altered, the first description does not fit, so a second composition
    // fetches the description alone. It reuses the composer's buffers, which is why the name has
    // already been handed to its text.
    if (shown != flags && m_itemId)
        VnItems().itemCliGetNameAndDetailBasic(m_itemId, flags, m_displayCount, nullptr, &description);
    SetDescription(m_frame, description);
}

// The tooltip gets a small record with the item id, so it has to be set again whenever the element
// changes its item.
void VnItem::SetTip() {
    const GmTipItemMsgCreate record{m_itemId, TIP_FLAGS_ALL};
    FrameSetTip(m_frame, 0, GmTipItemProc, &record, sizeof(record));
}

// Switches the element to another item. The id is stored first because SetTip and Refresh both
// read it. A detail element already shows the description and gets no tooltip.
void VnItemSetItem(VnItem *item, u32 itemId) {
    item->m_itemId = itemId;
    if (const u32 image = FrameGetChild(item->m_frame, VN_ITEM_CHILD_IMAGE)) {
        const GmCtlItemImageItem set{0, itemId, 0};
        FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&set, nullptr);
    }
    if (!item->m_detail) item->SetTip();
    item->Refresh(true);
}

// Creates the children and then fills them. m_detail is read first, since it decides whether there
// is a description view and which form applies. The record may be null or hold 0, which leaves the
// element without an item.
void VnItemBuild(VnItem *item, u32 frame, const u32 *createRecord, const wchar *form,
                 const wchar *detailForm) {
    item->m_frame = frame;
    item->m_detail = FrameTestStyles(frame, VN_ITEM_STYLE_DETAIL);
    FrameRegisterMessage(frame, UI_MSG_ICON_UPDATED);
    FrameRegisterMessage(frame, UI_MSG_ITEM_CHANGED);
    const GmCtlItemImageCreate image{2, 0, 0, 0};
    FrameCreate(frame, CHILD_STYLE, VN_ITEM_CHILD_IMAGE, GmCtlItemImageProc, (void *)&image, u"ImgItem");
    const u32 name = FrameCreate(frame, CHILD_STYLE, VN_ITEM_CHILD_NAME, CtlTextMlProc, nullptr, u"TxtName");
    FrameSetMouseFlags(name, 0, FRAME_MOUSE_DEFAULT);
    if (item->m_detail) FrameSetTextStyle(name, 7);
    const u32 selection =
        FrameCreate(frame, CHILD_STYLE, VN_ITEM_CHILD_SELECTION, GmCtlSelectionProc, nullptr, u"Selection");
    FrameSetLayer(selection, -1);
    if (item->m_detail) {
        CtlViewFrameDesc page{0x40000, CtlTextMlProc, nullptr};
        FrameCreate(frame, CHILD_STYLE | 0x20000, VN_ITEM_CHILD_DESC, UiCtlViewProc, &page, u"TxtDesc");
    }
    if (FrameTestStyles(frame, VN_ITEM_STYLE_FORM)) FrameApplyForm(frame, item->m_detail ? detailForm : form);
    // Comes last, as VnItemSetItem writes into the children created above.
    if (createRecord && *createRecord) VnItemSetItem(item, *createRecord);
}

// A row's measure: the item image, the margin around it, the width when none is given.
constexpr f32 ROW_IMAGE = 32, ROW_MARGIN = 4, ROW_WIDTH = 300;

// The shared message handler for item elements. The make function supplies the instance, which may
// be of a class derived from VnItem, and its OnMessage sees each message before the common
// handling does.
i32 VnItemDispatch(const FrameMsgHdr &hdr, void *data, void *out, VnItem *(*make)(), const wchar *form,
                   const wchar *detailForm) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        // The slot must still be empty, or an earlier instance would be lost when it is
        // overwritten.
        ASSERTMSG(hdr.param && !*hdr.param, "!*hdr.param");
        VnItem *item = make();
        *hdr.param = item;
        // The instance is already stored in the frame at this point, so messages that arrive
        // during the building find it.
        VnItemBuild(item, hdr.frameId, (const u32 *)VnCreateParam(data), form, detailForm);
        return 0;
    }
    VnItem *item = VnInstance<VnItem>(hdr);
    // Messages that arrive before creation or after the instance is deleted go to the default
    // handling.
    if (!item) return FrameDefProc(hdr, data, out);
    i32 result = 0;
    // A true return ends the handling with the given result. An override that returned true for
    // FRAME_MSG_DESTROY would keep the delete below from running.
    if (item->OnMessage(hdr, data, out, &result)) return result;
    switch (hdr.msgId) {
    case FRAME_MSG_DESTROY:
        // The object make returns must therefore come from new.
        delete item;
        *hdr.param = nullptr;
        break;
    case VnItemDeselect:
    case VnItemSelect:
        if (const u32 selection = FrameGetChild(hdr.frameId, VN_ITEM_CHILD_SELECTION))
            FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SELECTED,
                             (void *)(unsigned_ptr)(hdr.msgId == VnItemSelect), nullptr);
        return 0;
    // Only the id is dropped; the image and the texts keep what they show. With id 0 the element
    // also stops reacting to item and icon messages.
    case VnItemClear: item->m_itemId = 0; return 0;
    case VnItemGetInfo:
    case VnItemGetItemId:
        ASSERTMSG(out, "itemId");
        *(u32 *)out = item->m_itemId;
        return 0;
    case VnItemSetInfo:
        ASSERTMSG(data, "info");
        VnItemSetItem(item, *(const u32 *)data);
        return 0;
    case VnItemSetCount: {
        const u32 count = (u32)(unsigned_ptr)data;
        // An unchanged count skips composing the texts again.
        if (count != item->m_displayCount) {
            item->m_displayCount = count;
            item->Refresh(false);
        }
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // Only button 0 going down counts. Bit 0 of doubleClick turns the press into an
        // activation, so a parent gets one notification or the other from a single message, not
        // both.
        if (mouse.button == 0 && mouse.buttonState)
            FrameNotifyParent(hdr.frameId,
                              mouse.doubleClick & 1 ? VN_ITEM_NOTIFY_ACTIVATE : VN_ITEM_NOTIFY_PRESS, 0, 0);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // Only list rows light up under the mouse; a detail element passes the message on
        // unchanged.
        if (!item->m_detail)
            if (const u32 selection = FrameGetChild(hdr.frameId, VN_ITEM_CHILD_SELECTION))
                FrameSendMessage(selection, GM_CTL_SELECTION_MSG_HIGHLIGHT,
                                 (void *)(unsigned_ptr)(*(const u32 *)data != 0), nullptr);
        break;
    case FRAME_MSG_MOVED: {
        // The tooltip opens towards the middle of the screen: down and left from an element right of the
        // centre, down and right from one left of it.
        const FrameRect rect = FrameGetFrameRect(hdr.frameId);
        // On a screen 1920 wide the centre is 960, so an element from 900 to 1100 has its middle
        // at 1000 and takes the first placement.
        if ((rect.x0 + rect.x1) / 2 > FrameGetScreenSize().x / 2)
            FrameSetTipPlacement(hdr.frameId, 3, 12, {0, 0});
        else
            FrameSetTipPlacement(hdr.frameId, 5, 10, {0, 0});
        break;
    }
    case FRAME_MSG_MEASURE: {
        // A row across the width it is given: as tall as its image with the margin around it, or as its name
        // beside the image when that is taller.
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // A width of 0 or less, or of 65536 and more, is treated as not given and replaced by 300.
        const f32 width = measure.availWidth > 0 && measure.availWidth < 65536 ? measure.availWidth : ROW_WIDTH;
        f32 height = ROW_IMAGE + 2 * ROW_MARGIN;
        if (const u32 name = FrameGetChild(hdr.frameId, VN_ITEM_CHILD_NAME)) {
            // Three margins are taken off: before the image, between image and name, and after the
            // name. A width of 300 leaves 300 - 32 - 12 = 256. A name 40 high then makes the row
            // 40 + 8 = 48, above the minimum of 32 + 8 = 40.
            const f32 beside = width - ROW_IMAGE - 3 * ROW_MARGIN;
            height = std::max(height, FrameMeasure(name, {beside > 0 ? beside : 0, 0}).y + 2 * ROW_MARGIN);
        }
        *measure.size = {width, height};
        return 0;
    }
    // The first word is the item id. The message reaches each registered element, so one showing a
    // different item ignores it.
    case UI_MSG_ITEM_CHANGED:
        if (item->m_itemId && *(const u32 *)data == item->m_itemId) item->Refresh(false);
        return 0;
    case UI_MSG_ICON_UPDATED:
        if (item->m_itemId && ((const UiMsgIconUpdated *)data)->itemId == item->m_itemId) {
            // A new icon leaves the texts alone, so only the image's flags are set again and the
            // image is redrawn.
            VnItemUpdateImage(item);
            if (const u32 image = FrameGetChild(hdr.frameId, VN_ITEM_CHILD_IMAGE)) FrameInvalidate(image);
        }
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return VnItemDispatch(
        hdr, data, out, [] { return new VnItem; }, u"VnItem", u"VnItem-Detail");
}

// ---- The quantity control

namespace {

enum : u32 {
    QUANTITY_CHILD_EDIT = 0,
    QUANTITY_CHILD_SPINNER = 1,
    QUANTITY_CHILD_LABEL = 2,
};
constexpr u32 TEXT_QUANTITY = 1044;
// Enough for the largest u32, 4294967295, which has ten digits.
constexpr u32 EDIT_MAX_CHARS = 10;

// The amounts behind one quantity control. After creation value changes only through Store, which
// is given results of VnQuantityClamp or max itself.
struct Quantity {
    u32 step = 1, max = 1, value = 1;
};

void Show(u32 frame, const Quantity &q) {
    // Sixteen characters hold the ten digits of the largest value and the terminator.
    wchar text[16];
    StrPrintf(text, 16, u"%u", q.value);
    if (const u32 edit = FrameGetChild(frame, QUANTITY_CHILD_EDIT)) CtlEditSetText(edit, text);
}

// Records a new value and, as the flags ask, updates the edit box and tells the parent. User input
// passes notify, while values set by message do not, so a parent that sets the control hears no
// echo.
void Store(u32 frame, Quantity *q, u32 value, bool notify, bool show) {
    // An equal value ends here, so the text is not rewritten either, even if it differs from the
    // value at that moment.
    if (value == q->value) return;
    q->value = value;
    if (show) Show(frame, *q);
    if (notify) FrameNotifyParent(frame, VN_QUANTITY_NOTIFY_CHANGED, value, 0);
}

// Gives 0 for an empty text or one with any other character in it, so "12a" is 0 and not 12.
// VnQuantityClamp then raises that 0 to the step when the maximum allows.
u32 ParseUnsigned(const wchar *text) {
    u64 value = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return 0;
        value = value * 10 + (u64)(*text - '0');
        // Capping after each digit keeps the sum within 64 bits however long the text is.
        // "5000000000" ends as 4294967295 and is then cut to the maximum.
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    }
    return (u32)value;
}

void OnNotify(u32 frame, Quantity *q, const FrameNotifyData &n) {
    if (n.childCode == QUANTITY_CHILD_SPINNER) {
        u32 v;
        // Stepping forward lowers the value and stepping back raises it. With step 10, 30 becomes
        // 20 or 40. From an uneven maximum of 25, forward gives 15, which the clamp rounds down to
        // 10. A sum that would pass the u32 range goes to the maximum instead.
        if (n.notifyId == CTL_SCROLL_NOTIFY_STEP_FORWARD)
            v = q->value >= q->step ? q->value - q->step : q->step;
        else if (n.notifyId == CTL_SCROLL_NOTIFY_STEP_BACK)
            v = q->value > 0xFFFFFFFFu - q->step ? q->max : q->value + q->step;
        else
            return;
        Store(frame, q, VnQuantityClamp(v, q->step, q->max), true, true);
    } else if (n.childCode == QUANTITY_CHILD_EDIT) {
        switch (n.notifyId) {
        case CTL_EDIT_NOTIFY_CHANGE: {
            wchar text[EDIT_MAX_CHARS + 2];
            CtlEditGetText(n.childId, EDIT_MAX_CHARS + 2, text);
            // The text stays as typed until the edit loses the focus.
            Store(frame, q, VnQuantityClamp(ParseUnsigned(text), q->step, q->max), true, false);
            break;
        }
        // Needed because typing stores the clamped value without touching the text. With a maximum
        // of 20, typing 50 stores 20 while the box still reads 50, and the box is corrected here.
        case CTL_EDIT_NOTIFY_FOCUS_LOST: Show(frame, *q); break;
        case CTL_EDIT_NOTIFY_ENTER:
        case CTL_EDIT_NOTIFY_ESCAPE:
        case CTL_EDIT_NOTIFY_TAB:
            // These keys end the editing by giving up the focus, but only if this edit is the one
            // that holds it.
            if (FrameGetKeyFocus() == n.childId) FrameSetKeyFocus(0);
            break;
        }
    }
}

} // namespace

// The maximum is tested first and returned as it is, even when it is no multiple of the step. With
// step 10 and maximum 25, 30 gives 25, 17 gives 10 and 4 gives 10. A step of 0 switches the
// rounding off and avoids a division by zero.
u32 VnQuantityClamp(u32 value, u32 step, u32 max) {
    if (value > max) return max;
    if (value < step) return step;
    return step ? value - value % step : value;
}

i32 VnQuantityProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Quantity *q = VnInstance<Quantity>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        q = VnInstanceMake<Quantity>(hdr);
        const u32 edit =
            FrameCreate(hdr.frameId, 0x800000, QUANTITY_CHILD_EDIT, UiCtlEditProc, nullptr, u"Edit");
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)(EDIT_MAX_CHARS + 1),
                         nullptr);
        const u32 spinner =
            FrameCreate(hdr.frameId, 0x8000, QUANTITY_CHILD_SPINNER, UiCtlScrollProc, nullptr, u"Spinner");
        // The range is a mere formality: the control reads only the direction of a step from the
        // spinner and keeps the amount in Quantity.
        const CtlScrollRange range{0, 1};
        CtlScrollSetRange(spinner, range);
        FrameCreate(hdr.frameId, 0x28000, QUANTITY_CHILD_LABEL, CtlTextProc,
                    (void *)TextEncodeId(TEXT_QUANTITY), u"TxtLabel");
        FrameApplyForm(hdr.frameId, u"VnQuantity");
        Show(hdr.frameId, *q);
        return 0;
    }
    case FRAME_MSG_DESTROY: VnInstanceFree<Quantity>(hdr); break;
    case VN_QUANTITY_MSG_GET_VALUE:
        ASSERTMSG(out, "value");
        *(u32 *)out = q ? q->value : 0;
        return 0;
    // Stores the step without touching the current value, which is adjusted only when the maximum
    // or a value is next set. Send the step first: with value 1 and step 5, setting a maximum of
    // 20 afterwards brings the value to 5.
    case VN_QUANTITY_MSG_SET_STEP:
        if (q) q->step = (u32)(unsigned_ptr)data;
        return 0;
    // May lower or round the value without a notification, so a parent that depends on the amount
    // must read it back.
    case VN_QUANTITY_MSG_SET_MAX:
        if (q) {
            q->max = (u32)(unsigned_ptr)data;
            const u32 v = q->value > q->max ? q->max : VnQuantityClamp(q->value, q->step, q->max);
            Store(hdr.frameId, q, v, false, true);
        }
        return 0;
    case VN_QUANTITY_MSG_SET_VALUE:
        if (q) Store(hdr.frameId, q, VnQuantityClamp((u32)(unsigned_ptr)data, q->step, q->max), false, true);
        return 0;
    case FRAME_MSG_NOTIFY:
        if (q) OnNotify(hdr.frameId, q, *(const FrameNotifyData *)data);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// Returns 0 for a control id of 0, which lets a caller ask without checking that the control
// exists. The setters below ignore such an id in the same way.
u32 VnQuantityGetValue(u32 control) {
    u32 value = 0;
    if (control) FrameSendMessage(control, VN_QUANTITY_MSG_GET_VALUE, nullptr, &value);
    return value;
}

void VnQuantitySetStep(u32 control, u32 step) {
    if (control) FrameSendMessage(control, VN_QUANTITY_MSG_SET_STEP, (void *)(unsigned_ptr)step, nullptr);
}

void VnQuantitySetMax(u32 control, u32 max) {
    if (control) FrameSendMessage(control, VN_QUANTITY_MSG_SET_MAX, (void *)(unsigned_ptr)max, nullptr);
}

void VnQuantitySetValue(u32 control, u32 value) {
    if (control) FrameSendMessage(control, VN_QUANTITY_MSG_SET_VALUE, (void *)(unsigned_ptr)value, nullptr);
}
