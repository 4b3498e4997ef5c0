/*
 * Runs two small dialogs that ask for an amount, one of gold and one of items from a stack. Both
 * build their children on creation, apply a form and then fill in the maximum. The gold dialog
 * keeps no amount and reads it from its entry on OK, while the stack dialog keeps the count in
 * ItemSplit, where typing, the spinner and the maximum button all change it. On OK each notifies
 * its parent first and destroys itself after; cancelling sends nothing.
 */
#include "game/ui/game/hud/gmsplit.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <cstdio>

namespace {

constexpr u32 TEXT_CANCEL = 24;
constexpr u32 TEXT_GOLD_PROMPT = 809;
constexpr u32 TEXT_GOLD_OK = 808;
constexpr u32 TEXT_GOLD_MAX = 963;
constexpr u32 TEXT_ITEM_MAX = 962;
constexpr u32 NOTIFY_CLICKED = 6;
constexpr u32 DIALOG_STYLES = 0x30;

// Packs a number into the pointer argument that frame messages take; no memory is pointed to.
void *Value(u32 v) {
    return (void *)(unsigned_ptr)v;
}

// Answers the base class query, so that messages these dialogs leave to FrameCallBaseProc reach
// CtlDefDlgProc. The styles pointer may be null and is then skipped.
void AddDialogStyles(void *data) {
    const FrameBaseClassData &base = *(const FrameBaseClassData *)data;
    *base.baseProc = CtlDefDlgProc;
    if (base.styles) *base.styles |= DIALOG_STYLES;
}

u32 Child(u32 frameId, u32 code) {
    return FrameGetChild(frameId, code);
}

// ---- Gold split --------------------------------------------------------------------------------------------

struct GoldSplit {
    u32 frameId;
};

void GoldSplitCreate(const FrameMsgHdr &hdr, const GmGoldSplitCreate *record) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    *hdr.param = new GoldSplit{hdr.frameId};
    const u32 id = hdr.frameId;
    // The record is optional: without one the dialog uses its default prompt and OK texts.
    const u32 prompt = record ? record->promptText : TEXT_GOLD_PROMPT;
    const u32 ok = record ? record->okText : TEXT_GOLD_OK;
    FrameCreate(id, 0, GOLD_SPLIT_CHILD_PROMPT, CtlTextProc, (void *)TextEncodeId(prompt), u"TxtPrompt");
    // The deposit style is tested first and wins if both are set; with neither, the entry works on
    // the character's gold.
    const u32 entryStyles = FrameTestStyles(id, GOLD_SPLIT_STYLE_DEPOSIT)    ? GOLD_EDIT_STYLE_DEPOSIT
                            : FrameTestStyles(id, GOLD_SPLIT_STYLE_WITHDRAW) ? GOLD_EDIT_STYLE_WITHDRAW
                                                                              : GOLD_EDIT_STYLE_CHARACTER;
    const u32 entry = FrameCreate(id, entryStyles, GOLD_SPLIT_CHILD_GOLD_EDIT, GmGoldEditProc, nullptr, u"GoldEdit");
    FrameCreate(id, UI_BTN_STYLE_FRAMED, GOLD_SPLIT_CHILD_MAX, UiCtlBtnProc, nullptr, u"BtnMax");
    const u32 okButton =
        FrameCreate(id, 0x24000, GOLD_SPLIT_CHILD_OK, UiCtlBtnProc, (void *)TextEncodeId(ok), u"BtnOk");
    FrameCreate(id, 0x22000, GOLD_SPLIT_CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL),
                u"BtnCancel");
    // OK stays disabled until the entry reports a value other than 0 or the maximum button is
    // clicked.
    if (okButton) FrameEnable(okButton, 0);
    FrameApplyForm(id, u"GmGoldSplit");
    if (entry) {
        // The entry told its maximum before the caption's button existed: ask again.
        u32 maximum = 0;
        FrameSendMessage(entry, GM_GOLD_EDIT_MSG_GET_MAX, nullptr, &maximum);
        if (const u32 max = Child(id, GOLD_SPLIT_CHILD_MAX))
            FrameSendMessage(max, CTL_BTN_MSG_SET_CODED_TEXT,
                             (void *)TextEncode(TEXT_GOLD_MAX, {TextParamCoded(10, ItemCliFormatGold(maximum, 1))}),
                             nullptr);
        FrameSetKeyFocus(entry);
    }
}

// Returns true for a notice that is dealt with here; false lets the procedure pass it to the base
// class.
bool GoldSplitNotify(u32 id, const FrameNotifyData &n) {
    switch (n.childCode) {
    case GOLD_SPLIT_CHILD_GOLD_EDIT:
        if (n.notifyId == GOLD_EDIT_NOTIFY_VALUE) {
            if (const u32 ok = Child(id, GOLD_SPLIT_CHILD_OK)) FrameEnable(ok, n.value1 != 0);
        } else if (n.notifyId == GOLD_EDIT_NOTIFY_MAX) {
            if (const u32 max = Child(id, GOLD_SPLIT_CHILD_MAX))
                FrameSendMessage(max, CTL_BTN_MSG_SET_CODED_TEXT,
                                 (void *)TextEncode(TEXT_GOLD_MAX,
                                                    {TextParamCoded(10, ItemCliFormatGold(n.value1, 1))}),
                                 nullptr);
        } else if (n.notifyId == GOLD_EDIT_NOTIFY_MAX_BELOW_MIN) {
            // With no amount left to choose the dialog closes, and the parent gets no
            // SPLIT_NOTIFY_DONE.
            FrameDestroy(id);
        } else {
            return false;
        }
        return true;
    case GOLD_SPLIT_CHILD_MAX:
        if (n.notifyId != NOTIFY_CLICKED) return false;
        if (const u32 entry = Child(id, GOLD_SPLIT_CHILD_GOLD_EDIT))
            FrameSendMessage(entry, GM_GOLD_EDIT_MSG_SET_TO_MAX, nullptr, nullptr);
        if (const u32 ok = Child(id, GOLD_SPLIT_CHILD_OK)) FrameEnable(ok, 1);
        return true;
    case GOLD_SPLIT_CHILD_OK: {
        if (n.notifyId != NOTIFY_CLICKED) return false;
        u32 amount = 0;
        if (const u32 entry = Child(id, GOLD_SPLIT_CHILD_GOLD_EDIT))
            FrameSendMessage(entry, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &amount);
        // The amount must be read and reported before the dialog goes, because the entry that
        // holds it is one of its children.
        FrameNotifyParent(id, SPLIT_NOTIFY_DONE, amount, 0);
        FrameDestroy(id);
        return true;
    }
    case GOLD_SPLIT_CHILD_CANCEL:
        if (n.notifyId != NOTIFY_CLICKED) return false;
        FrameDestroy(id);
        return true;
    }
    return false;
}

// ---- Stack quantity ----------------------------------------------------------------------------------------

struct ItemSplit {
    u32 frameId;
    u32 itemId;
    // The chosen amount, 0 while the field is empty or unreadable. Once the dialog is set up it
    // stays within maxCount.
    u32 count = 1;
    // The stack's quantity when last asked for; RefreshMaximum keeps it up to date.
    u32 maxCount = 0;
    // Kept only for whoever set them through the place messages; the dialog itself does not use
    // them.
    u32 bag = 0, slot = 0;
    bool writing = false; // the dialog itself is setting the edit's text
};

// Writes the count into the edit, with 0 shown as an empty field.
void ShowCount(ItemSplit *s) {
    wchar text[16] = {};
    if (s->count) {
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%u", s->count);
        // The digits are plain ASCII and can be widened one by one. A u32 has at most ten, so both
        // buffers have room and the zeroed text stays terminated.
        for (u32 i = 0; digits[i]; ++i) text[i] = (wchar)digits[i];
    }
    // While this is set OnEditChanged ignores change notices, so the dialog's own write is not
    // parsed as typing.
    s->writing = true;
    if (const u32 edit = Child(s->frameId, ITEM_SPLIT_CHILD_EDIT)) FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, text, nullptr);
    s->writing = false;
}

// Does not check the range: callers must pass a count no greater than maxCount.
void SetCount(ItemSplit *s, u32 count) {
    s->count = count;
    ShowCount(s);
    if (const u32 ok = Child(s->frameId, ITEM_SPLIT_CHILD_OK)) FrameEnable(ok, count != 0);
}

void RefreshMaximum(ItemSplit *s) {
    const u32 quantity = g_uiItemCliSeam.Get()->itemCliGetQuantity(s->itemId);
    if (quantity == s->maxCount) return;
    s->maxCount = quantity;
    if (const u32 max = Child(s->frameId, ITEM_SPLIT_CHILD_MAX))
        FrameSendMessage(max, CTL_BTN_MSG_SET_CODED_TEXT,
                         (void *)TextEncode(TEXT_ITEM_MAX, {TextParamNumber(1, s->maxCount)}), nullptr);
    // If 12 were chosen and the stack drops to 5, the count becomes 5; an emptied stack gives 0
    // and disables OK. A growing stack leaves the count alone.
    if (s->count > s->maxCount) SetCount(s, s->maxCount);
}

void ItemSplitCreate(const FrameMsgHdr &hdr, const GmItemSplitCreate *param) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(param && param->itemId, "param->itemId");
    // The state is stored before the children are made, so that a notice from one of them finds
    // it.
    ItemSplit *s = new ItemSplit{hdr.frameId, param->itemId};
    *hdr.param = s;
    const u32 id = hdr.frameId;
    FrameCreate(id, 0, ITEM_SPLIT_CHILD_PROMPT, CtlTextProc, (void *)TextEncodeId(param->promptText), u"TxtPrompt");
    if (const u32 edit = FrameCreate(id, 0x800000, ITEM_SPLIT_CHILD_EDIT, UiCtlEditProc, nullptr, u"EditValue"))
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, Value(7), nullptr);
    if (const u32 spin = FrameCreate(id, 0x8000, ITEM_SPLIT_CHILD_SPINNER, UiCtlScrollProc, nullptr, u"Spinner")) {
        // The spinner's position is never read; only its step notices count, so a minimal range is
        // enough.
        const CtlScrollRange range{0, 1};
        FrameSendMessage(spin, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
    }
    FrameCreate(id, 0x224000, ITEM_SPLIT_CHILD_OK, UiCtlBtnProc, (void *)TextEncodeId(param->okText), u"BtnOk");
    FrameCreate(id, 0x220000, ITEM_SPLIT_CHILD_MAX, UiCtlBtnProc, nullptr, u"BtnMax");
    FrameCreate(id, 0x222000, ITEM_SPLIT_CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL), u"BtnCancel");
    FrameApplyForm(id, u"GmItemSplit");
    FrameRegisterMessage(id, UI_MSG_ITEM_CHANGED);
    FrameRegisterMessage(id, UI_MSG_ITEM_MOVED);
    // Must come before the first SetCount, which depends on the maximum being known.
    RefreshMaximum(s);
    // A stack of one has nothing to split; the dialog still opens and offers that one.
    if (s->maxCount < 2) LogPrintfA(2, "Stack quantity: item %u holds %u, nothing to split", s->itemId, s->maxCount);
    // An item with no quantity starts at 0, which leaves the field empty and OK disabled.
    SetCount(s, s->maxCount ? 1 : 0);
    if (const u32 edit = Child(id, ITEM_SPLIT_CHILD_EDIT)) FrameSetKeyFocus(edit);
}

void OnEditChanged(ItemSplit *s) {
    if (s->writing) return;
    const u32 edit = Child(s->frameId, ITEM_SPLIT_CHILD_EDIT);
    if (!edit) return;
    wchar text[16] = {};
    FrameSendMessage(edit, CTL_EDIT_MSG_GET_TEXT, Value(16), text);
    const u32 value = GmItemSplitParseCount(text);
    // Too large a number is undone by writing back the last count: with a maximum of 20 and a
    // count of 5, typing 50 shows 5 again.
    if (value > s->maxCount) {
        ShowCount(s);
        return;
    }
    // The text is not rewritten here, so the user's typing is left as it stands: 05 counts as 5,
    // and 12a counts as 0 and disables OK.
    s->count = value;
    if (const u32 ok = Child(s->frameId, ITEM_SPLIT_CHILD_OK)) FrameEnable(ok, value != 0);
}

void OnSpin(ItemSplit *s, u32 notifyId) {
    // A step back raises the count and a step forward lowers it; other notices give 0 and are
    // ignored.
    const i32 delta = notifyId == CTL_SCROLL_NOTIFY_STEP_BACK ? 1 : notifyId == CTL_SCROLL_NOTIFY_STEP_FORWARD ? -1 : 0;
    if (!delta) return;
    // The sum is signed and 64 bits wide, so 0 - 1 gives -1 and is refused instead of wrapping to
    // a huge count.
    const i64 next = (i64)s->count + delta;
    // The spinner stops at 1 and at the maximum. From an empty field a step up gives 1, if the
    // stack has any.
    if (next <= 0 || next > (i64)s->maxCount) return;
    SetCount(s, (u32)next);
}

bool ItemSplitNotify(ItemSplit *s, const FrameNotifyData &n) {
    const u32 id = s->frameId;
    switch (n.childCode) {
    case ITEM_SPLIT_CHILD_EDIT:
        if (n.notifyId != CTL_EDIT_NOTIFY_CHANGE) return false;
        OnEditChanged(s);
        return true;
    case ITEM_SPLIT_CHILD_SPINNER: OnSpin(s, n.notifyId); return true;
    case ITEM_SPLIT_CHILD_OK: {
        // The count is tested again here, so an empty choice is not reported even if a click
        // arrives.
        if (n.notifyId != NOTIFY_CLICKED || !s->count) return false;
        GmItemSplitResult result{s->itemId, s->count};
        // The parent gets the address of a local, so it must take the values during this call.
        FrameNotifyParent(id, SPLIT_NOTIFY_DONE, 0, (unsigned_ptr)&result);
        // Destroying the dialog frees the ItemSplit, so s must not be touched after this.
        FrameDestroy(id);
        return true;
    }
    case ITEM_SPLIT_CHILD_MAX:
        if (n.notifyId != NOTIFY_CLICKED) return false;
        SetCount(s, s->maxCount);
        if (const u32 edit = Child(id, ITEM_SPLIT_CHILD_EDIT)) FrameSetKeyFocus(edit);
        return true;
    case ITEM_SPLIT_CHILD_CANCEL:
        if (n.notifyId != NOTIFY_CLICKED) return false;
        FrameDestroy(id);
        return true;
    }
    return false;
}

} // namespace

// Reads a plain decimal number. Null, empty text, any other character, signs and spaces included,
// or a number past 32 bits all give 0, which the dialog treats as no amount.
u32 GmItemSplitParseCount(const wchar *text) {
    if (!text || !*text) return 0;
    u64 value = 0;
    for (const wchar *c = text; *c; ++c) {
        if (*c < u'0' || *c > u'9') return 0;
        value = value * 10 + (u64)(*c - u'0');
        // Checked after each digit, so the 64-bit value cannot overflow before the test:
        // 4294967295 passes, 4294967296 gives 0.
        if (value > 0xFFFFFFFFull) return 0;
    }
    return (u32)value;
}

i32 GmGoldSplitProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: AddDialogStyles(data); return 0;
    // The data points to the pointer given at creation, hence the extra level of indirection; for
    // gold that pointer may be null.
    case FRAME_MSG_CREATE: GoldSplitCreate(hdr, *(const GmGoldSplitCreate **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete (GoldSplit *)*hdr.param;
        *hdr.param = nullptr;
        // Leaves the switch so that the base class also sees the destruction.
        break;
    case FRAME_MSG_NOTIFY:
        if (GoldSplitNotify(hdr.frameId, *(const FrameNotifyData *)data)) return 0;
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmItemSplitProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: AddDialogStyles(data); return 0;
    case FRAME_MSG_CREATE: ItemSplitCreate(hdr, *(const GmItemSplitCreate **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete (ItemSplit *)*hdr.param;
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_NOTIFY:
        // The dialog may be gone when this returns true, so nothing after it may use the state.
        if (ItemSplitNotify((ItemSplit *)*hdr.param, *(const FrameNotifyData *)data)) return 0;
        break;
    case GM_ITEM_SPLIT_MSG_SET_PLACE: {
        ItemSplit *s = (ItemSplit *)*hdr.param;
        const u32 *place = (const u32 *)data;
        // Two words, bag then slot; a null leaves the stored place unchanged.
        if (place) s->bag = place[0], s->slot = place[1];
        return 0;
    }
    case GM_ITEM_SPLIT_MSG_GET_PLACE: {
        ASSERTMSG(out, "inventorySlot");
        const ItemSplit *s = (const ItemSplit *)*hdr.param;
        ((u32 *)out)[0] = s->bag;
        ((u32 *)out)[1] = s->slot;
        return 0;
    }
    case GM_ITEM_SPLIT_MSG_QUERY: {
        const ItemSplit *s = (const ItemSplit *)*hdr.param;
        ((u32 *)out)[0] = s->count;
        ((u32 *)out)[1] = s->maxCount;
        return 0;
    }
    case UI_MSG_ITEM_CHANGED: {
        ItemSplit *s = (ItemSplit *)*hdr.param;
        // The first word is the changed item's id. Changes to other items are ignored, so the
        // quantity is asked for only when needed.
        if (data && *(const u32 *)data == s->itemId) RefreshMaximum(s);
        return 0;
    }
    case UI_MSG_ITEM_MOVED: {
        ItemSplit *s = (ItemSplit *)*hdr.param;
        // Here the item id is the second word. Once the stack itself moves, the dialog closes
        // without a result.
        if (data && ((const u32 *)data)[1] == s->itemId) FrameDestroy(hdr.frameId);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
