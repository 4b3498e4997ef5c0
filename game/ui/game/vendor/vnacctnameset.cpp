// The account-name page: the account's display name chosen among its characters' names. The names are
// listed sorted with the one in use tagged; the choice is confirmed by typing it again, sent, and the
// outcome goes to the chat log (success closes the window) or to the page's error box.
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constmissioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uierror.h"
#include "game/world/chat/ctchatedit.h"

#include <algorithm>

namespace {

// The longest name kept, without its terminator. Name therefore has 21 elements, and calls that
// take a buffer size pass NAME_CHARS + 1.
constexpr u32 NAME_CHARS = 20;
// This and the next flag are separate bits of Page::m_flags. The first is set while the dialog is
// open, the second from sending the name until its outcome, and either one keeps Set disabled.
constexpr u32 FLAG_TRANSACTION_CONFIRMING = 1;
constexpr u32 FLAG_NAME_ISSUED = 2; // the page's FLAG_TRANSACTION_ISSUED
constexpr u32 TEXT_EXPLAIN = 58767, TEXT_SET = 58766, TEXT_EXIT = 967, TEXT_IN_USE = 63278,
              TEXT_CONFIRM = 58768, TEXT_DONE = 58769, TEXT_CANCEL = 24;
constexpr u32 COLOR_NORMAL = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
constexpr u32 CHAT_CHANNEL_NOTICES = 10;
constexpr u32 BTN_NOTIFY_CLICK = 6;
constexpr u32 LABEL_TEXT_FLAGS = 64;
constexpr f32 LINE = 16; // the page's line height

enum : u32 {
    PAGE_CHILD_EXPLAIN = 0,
    PAGE_CHILD_LIST = 1,
    PAGE_CHILD_CANCEL = 2,
    PAGE_CHILD_SET = 3,
    PAGE_CHILD_CONFIRM = 4,
    PAGE_CHILD_ERROR = 5,
};
enum : u32 {
    ROW_CHILD_SELECTION = 0,
    ROW_CHILD_NAME = 1,
    ROW_CHILD_TAG = 2,
};
enum : u32 {
    ROW_MSG_DESELECT = 70,
    ROW_MSG_SELECT = 71,
    ROW_MSG_GET_NAME = VN_ACCT_NAME_ROW_MSG_GET_NAME,
};
enum : u32 {
    ROW_NOTIFY_PRESS = 7,
    ROW_NOTIFY_ACTIVATE = 8,
};
enum : u32 {
    CONFIRM_CHILD_TEXT = 0,
    CONFIRM_CHILD_EDIT = 1,
    CONFIRM_CHILD_OK = 2,
    CONFIRM_CHILD_CANCEL = 3,
};
enum : u32 {
    CONFIRM_NOTIFY_CONFIRMED = 6,
    CONFIRM_NOTIFY_CANCELLED = 7,
};

using Name = wchar[NAME_CHARS + 1];

// A null source gives an empty name, and a longer one is cut: of 25 characters the first 20 are
// copied and dest[20] becomes the terminator. The array parameter is really a pointer, so the
// compiler does not check that dest has room for 21 elements.
void CopyName(Name dest, const wchar *source) {
    u32 n = 0;
    for (; source && n < NAME_CHARS && source[n]; ++n) dest[n] = source[n];
    dest[n] = 0;
}

// The limit equals the length CopyName keeps, so both work on the same part of a name. Neither
// argument may be assumed to be a Name; the display name comes straight from the account info.
bool SameName(const wchar *a, const wchar *b) {
    return StrCmp(a, b, NAME_CHARS) == 0;
}

// ---- A row

struct Row {
    Name name{};
};

// The name is only borrowed. The row copies it while handling its create message, so callers may
// point at a local buffer.
struct RowCreate {
    u32 inUse;
    const wchar *name;
};

// Selection shows in two places, the label's colour and the selection child, and both are changed
// here so that they cannot disagree.
void RowSelect(u32 frame, bool selected) {
    const u32 color = selected ? COLOR_SELECTED : COLOR_NORMAL;
    CtlTextSetColor(FrameGetChild(frame, ROW_CHILD_NAME), &color);
    FrameSendMessage(FrameGetChild(frame, ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SELECTED,
                     (void *)(unsigned_ptr)selected, nullptr);
}

// The name gets what the tag leaves over. For a row of 200 by 32 with a tag 40 wide, the selection
// is 28 high at y 2, the tag starts at x 156 and the name runs from 4 to 154. Without a tag the
// name is 192 wide. Sizes are held at 0 when the row is too small.
void RowLayout(u32 frame, f32 width, f32 height) {
    const u32 selection = FrameGetChild(frame, ROW_CHILD_SELECTION);
    FrameSetPosition(selection, {0, 2}, {width, height - 4 > 0 ? height - 4 : 0});
    const f32 inner = height - 8 > 0 ? height - 8 : 0;
    f32 right = width - 4;
    if (const u32 tag = FrameGetChild(frame, ROW_CHILD_TAG)) {
        const FrameVec2 size = FrameMeasure(tag, {0, 0});
        right -= size.x;
        FrameSetPosition(tag, {right, 4}, {size.x, inner});
        right -= 2;
    }
    FrameSetPosition(FrameGetChild(frame, ROW_CHILD_NAME), {4, 4}, {right > 4 ? right - 4 : 0, inner});
}

// ---- The page

struct Page {
    // Combines FLAG_TRANSACTION_CONFIRMING and FLAG_NAME_ISSUED. Call ApplySetRule after changing
    // it while the page stays open, because the Set button does not follow by itself.
    u32 m_flags = 0;
    // The name as it was sent. The success text uses this copy because the selection may have
    // changed before the outcome arrives.
    Name sent{};
};

// The list is the content of the scroll view, not a direct child of the page, so each access goes
// through the view.
u32 List(u32 page) {
    return CtlViewGetPage(FrameGetChild(page, PAGE_CHILD_LIST));
}

// The account's display name, or null without one.
const wchar *DisplayName() {
    const CharAccountInfo *info = VnChar().charCliGetAccountInfo();
    return info && info->name && *info->name ? info->name : nullptr;
}

// Asks the selected row for its name by message, since the list knows only codes and frames.
// Returns false and leaves name untouched without a selection or a row frame, so callers start
// from an empty buffer.
bool SelectedName(u32 page, Name name) {
    u32 code = 0;
    const u32 list = List(page);
    if (!CtlFrameListGetSelection(list, &code)) return false;
    const u32 nameFrame = CtlFrameListGetItemFrameId(list, code);
    if (!nameFrame) return false;
    FrameSendMessage(nameFrame, ROW_MSG_GET_NAME, nullptr, name);
    return true;
}

// Set works while nothing is asked or sent, for a name other than the one in use.
void ApplySetRule(u32 page, const Page &p) {
    Name selected{};
    const bool any = SelectedName(page, selected);
    const wchar *display = DisplayName();
    // With "Ann" in use, selecting "Ann" disables Set and selecting "Bea" enables it, unless a
    // dialog is open or a name is on its way. An account without a display name may set whichever
    // name is selected.
    const bool enable = any && !(p.m_flags & (FLAG_TRANSACTION_CONFIRMING | FLAG_NAME_ISSUED)) &&
                        (!display || !SameName(selected, display));
    FrameEnable(FrameGetChild(page, PAGE_CHILD_SET), enable);
}

void AddRow(u32 list, u32 code, const wchar *name, const wchar *display) {
    RowCreate create{display && SameName(name, display), name};
    CtlFrameListAddItem(list, 0, code, VnAcctNameRowProc, &create);
}

// Builds the list in a fixed order: rows first, then the sort, then the selection, so that the row
// selected at the start is the first in sorted order and not the first record.
void Fill(u32 page) {
    const u32 list = List(page);
    const wchar *display = DisplayName();
    Name local{};
    const wchar *character =
        VnChar().charCliPlayerGetCharacterName(g_missionCliSeam.Get()->missionCliGetPlayerId());
    if (character) ChatCopyCharacterName(local, character, NAME_CHARS + 1);
    // Starting as true keeps the empty local name from being added as a row after the loop.
    bool localListed = !character; // without a character there is no own name to offer
    u32 count = 0;
    GcCharacterInfo record;
    // The record index serves as the row's code. Skipped records still advance it, so codes may
    // have gaps but stay unique.
    for (; GcGetCharacter(count, &record); ++count) {
        if (record.state != 0) continue; // deleted and other characters are not offered
        Name name{};
        CopyName(name, record.name);
        AddRow(list, count, name, display);
        if (SameName(name, local)) localListed = true;
    }
    // The current character may not be among the offered records. Its row takes the code one past
    // the last record: with records 0 to 3 and record 1 skipped, the codes are 0, 2 and 3, and
    // this row gets 4.
    if (!localListed) AddRow(list, count, local, display);
    CtlFrameListSetSortHandler(list, VnAcctNameSortCompare);
    CtlFrameListSort(list);
    // A first item of 0 means the list is empty; nothing is selected then and ApplySetRule leaves
    // Set disabled.
    u32 first = 0, code = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
    if (first) CtlFrameListSetSelection(list, code);
}

void Create(u32 page, Page *p, const VnTabDesc *desc) {
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_ACCT_NAME_SET,
              "service == CHAR_TRANSACTION_ACCT_NAME_SET");
    FrameCreate(page, 0x100, PAGE_CHILD_EXPLAIN, CtlTextProc, (void *)TextEncodeId(TEXT_EXPLAIN), nullptr);
    FrameCreate(page, 0x20100, PAGE_CHILD_SET, UiCtlBtnProc, (void *)TextEncodeId(TEXT_SET), nullptr);
    FrameCreate(page, 0x20100, PAGE_CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_EXIT), nullptr);
    CtlViewFrameDesc content{0x18000, CtlFrameListSelectableProc, nullptr};
    const u32 view = FrameCreate(page, 0x20000, PAGE_CHILD_LIST, UiCtlViewProc, &content, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    // Both outcome messages must be registered for the page; VnAcctNameSetPageProc passes them to
    // Outcome.
    FrameRegisterMessage(page, UI_MSG_TRANSACTION_STARTED);
    FrameRegisterMessage(page, UI_MSG_TRANSACTION_DONE);
    Fill(page);
    // Must come after Fill, because the rule reads the selection made there.
    ApplySetRule(page, *p);
}

// Runs after the dialog is gone and its flag is cleared. The name is read from the list again, and
// if the selection has vanished nothing is sent and only the button is updated.
void Confirmed(u32 page, Page *p) {
    Name name{};
    const bool any = SelectedName(page, name);
    ASSERTMSG(!(p->m_flags & FLAG_NAME_ISSUED), "!(m_flags & FLAG_TRANSACTION_ISSUED)");
    if (!any) return ApplySetRule(page, *p);
    CopyName(p->sent, name);
    // Set before sending, because Outcome ignores messages that arrive without this flag.
    p->m_flags |= FLAG_NAME_ISSUED;
    ApplySetRule(page, *p);
    VnChar().charCliSendNameSet(0, p->sent);
}

void OnNotify(u32 page, Page *p, const FrameNotifyData &n) {
    switch (n.childCode) {
    case PAGE_CHILD_SET: {
        // A further click while the dialog is open is dropped, so there is at most one child with
        // the code PAGE_CHILD_CONFIRM.
        if (n.notifyId != BTN_NOTIFY_CLICK || (p->m_flags & FLAG_TRANSACTION_CONFIRMING)) break;
        Name name{};
        if (!SelectedName(page, name)) break;
        p->m_flags |= FLAG_TRANSACTION_CONFIRMING;
        // The name lives on this stack frame; the dialog copies it into its own instance during
        // creation.
        const u32 dialog = FrameCreate(page, 0x30, PAGE_CHILD_CONFIRM, VnAcctNameConfirmProc, name, nullptr);
        FrameSubclass(dialog, UiCtlDlgProc, 0);
        ApplySetRule(page, *p);
        break;
    }
    case PAGE_CHILD_CONFIRM:
        if (n.notifyId != CONFIRM_NOTIFY_CONFIRMED && n.notifyId != CONFIRM_NOTIFY_CANCELLED) break;
        // The dialog only reports the answer and leaves its removal to the page, for both answers.
        FrameDestroy(n.childId);
        // Must be cleared before either branch below, since both end in ApplySetRule, which would
        // otherwise keep Set disabled after a cancel.
        p->m_flags &= ~FLAG_TRANSACTION_CONFIRMING;
        if (n.notifyId == CONFIRM_NOTIFY_CONFIRMED)
            Confirmed(page, p);
        else
            ApplySetRule(page, *p);
        break;
    case PAGE_CHILD_LIST:
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED || n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            ApplySetRule(page, *p);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
            const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
            // A double click on a row presses the Set button instead of opening the dialog here,
            // so the confirmation is started in one place only.
            if (note.code == ROW_NOTIFY_ACTIVATE)
                FrameSendMessage(FrameGetChild(page, PAGE_CHILD_SET), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        }
        break;
    case PAGE_CHILD_CANCEL:
        if (n.notifyId == BTN_NOTIFY_CLICK) FrameNotifyParent(page, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    }
}

// Y grows upwards: buttons sit at the bottom, the explanation at the top, and the list fills the
// gap less one LINE on each side. At 360 by 320, with text 48 high and buttons 100 by 24, the text
// is at y 272, Exit at x 260, Set at x 160, and the list spans y 40 to 256.
void Layout(u32 page, f32 width, f32 height) {
    const u32 explain = FrameGetChild(page, PAGE_CHILD_EXPLAIN);
    const FrameVec2 text = FrameMeasure(explain, {width, 0});
    FrameSetPosition(explain, {0, height - text.y}, {width, text.y});
    const u32 cancel = FrameGetChild(page, PAGE_CHILD_CANCEL), set = FrameGetChild(page, PAGE_CHILD_SET);
    FrameVec2 c = FrameMeasure(cancel, {0, 0}), s = FrameMeasure(set, {0, 0});
    c.x = std::max(c.x, 100.0f);
    s.x = std::max(s.x, 100.0f);
    FrameSetPosition(cancel, {width - c.x, 0}, c);
    FrameSetPosition(set, {width - c.x - s.x, 0}, s);
    const f32 bottom = std::max(c.y, s.y) + LINE;
    const f32 top = height - text.y - LINE;
    // When text and buttons leave no room, the list gets height 0 rather than a negative one.
    FrameSetPosition(FrameGetChild(page, PAGE_CHILD_LIST), {0, bottom},
                     {width, top > bottom ? top - bottom : 0});
}

void Outcome(u32 page, Page *p, u32 msgId, const void *data) {
    // Outcomes of other services and of other pages' transactions arrive here too. Only a page
    // that is waiting for an answer reacts, and then only to its own service kind.
    if (!(p->m_flags & FLAG_NAME_ISSUED)) return;
    if (msgId == UI_MSG_TRANSACTION_DONE) {
        if (((const UiMsgValue *)data)->value != CHAR_TRANSACTION_ACCT_NAME_SET) return;
        p->m_flags &= ~FLAG_NAME_ISSUED;
        g_uiCommCliSeam.Get()->commCliWriteChannel(CHAT_CHANNEL_NOTICES,
                                                   TextEncode(TEXT_DONE, {TextParamText(7, p->sent)}));
        // Asking to close comes last, after the flag and the sent name have been used, since the
        // parent may take this page down in response.
        FrameNotifyParent(page, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    }
    // The other registered message is treated as a refusal whatever its name suggests: a holds the
    // service kind and b the result code.
    const GameMsgPair &refusal = *(const GameMsgPair *)data;
    if (refusal.a != CHAR_TRANSACTION_ACCT_NAME_SET) return;
    // Clearing the flag before ApplySetRule makes Set available again, so the user can retry after
    // reading the error.
    p->m_flags &= ~FLAG_NAME_ISSUED;
    p->sent[0] = 0;
    ApplySetRule(page, *p);
    VnShowRefusal(page, PAGE_CHILD_ERROR, refusal.a, refusal.b);
}

// ---- The confirmation dialog

struct Confirm {
    Name name{};
};

// Stacked from the top: text, one LINE of space, edit field. The buttons sit at the bottom right,
// each at least 120 wide. At a width of 300 and minimum sizes, OK starts at x 180 and Cancel at x
// 60.
void ConfirmLayout(u32 frame, f32 width, f32 height) {
    const u32 text = FrameGetChild(frame, CONFIRM_CHILD_TEXT),
              edit = FrameGetChild(frame, CONFIRM_CHILD_EDIT);
    const FrameVec2 t = FrameMeasure(text, {width, 0}), e = FrameMeasure(edit, {width, 0});
    FrameSetPosition(text, {0, height - t.y}, {width, t.y});
    FrameSetPosition(edit, {0, height - t.y - LINE - e.y}, {width, e.y});
    const u32 ok = FrameGetChild(frame, CONFIRM_CHILD_OK),
              cancel = FrameGetChild(frame, CONFIRM_CHILD_CANCEL);
    FrameVec2 o = FrameMeasure(ok, {0, 0}), c = FrameMeasure(cancel, {0, 0});
    o.x = std::max(o.x, 120.0f);
    c.x = std::max(c.x, 120.0f);
    FrameSetPosition(ok, {width - o.x, 0}, o);
    FrameSetPosition(cancel, {width - o.x - c.x, 0}, c);
}

// Must add up the same parts that ConfirmLayout places. Text of 32, an edit of 20 and a button of
// 24 give 32 + 16 + 20 + 16 + 24 = 108, which puts the edit at y 40, one LINE above the button.
FrameVec2 ConfirmMeasure(u32 frame) {
    constexpr f32 width = 300;
    const FrameVec2 t = FrameMeasure(FrameGetChild(frame, CONFIRM_CHILD_TEXT), {width, 0});
    const FrameVec2 e = FrameMeasure(FrameGetChild(frame, CONFIRM_CHILD_EDIT), {width, 0});
    const FrameVec2 o = FrameMeasure(FrameGetChild(frame, CONFIRM_CHILD_OK), {0, 0});
    return {width, t.y + LINE + e.y + LINE + o.y};
}

} // namespace

// The list passes two row frames, and the names are fetched from them by message. A result of 1
// means a belongs after b. Only the shorter length is compared, so "Ann" and "Anna" give 0 in
// either order.
i32 VnAcctNameSortCompare(u32 a, u32 b) {
    Name first{}, second{};
    FrameSendMessage(a, ROW_MSG_GET_NAME, nullptr, first);
    FrameSendMessage(b, ROW_MSG_GET_NAME, nullptr, second);
    const u32 shorter = std::min(StrLen(first), StrLen(second));
    return StrCmp(first, second, shorter) > 0;
}

i32 VnAcctNameRowProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Row *row = VnInstance<Row>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        row = VnInstanceMake<Row>(hdr);
        const RowCreate *create = (const RowCreate *)VnCreateParam(data);
        ASSERTMSG(create && create->name, "name");
        CopyName(row->name, create->name);
        const u32 selection =
            FrameCreate(hdr.frameId, 0, ROW_CHILD_SELECTION, GmCtlSelectionProc, nullptr, nullptr);
        FrameSetLayer(selection, -1);
        const u32 name = FrameCreate(hdr.frameId, 0x20300, ROW_CHILD_NAME, CtlTextProc, nullptr, nullptr);
        // The label is set from the row's own copy, not from the borrowed create parameter.
        CtlTextSetText(name, row->name);
        FrameSendMessage(name, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)LABEL_TEXT_FLAGS, nullptr);
        if (create->inUse) {
            const u32 tag = FrameCreate(hdr.frameId, 0x20300, ROW_CHILD_TAG, CtlTextProc,
                                        (void *)TextEncodeId(TEXT_IN_USE), nullptr);
            FrameSendMessage(tag, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)LABEL_TEXT_FLAGS,
                             nullptr);
            FrameSetTextStyle(tag, 2);
        }
        // Gives a new row its unselected colour; the list selects one later by message.
        RowSelect(hdr.frameId, false);
        return 0;
    }
    case FRAME_MSG_DESTROY: VnInstanceFree<Row>(hdr); break;
    case ROW_MSG_DESELECT:
    case ROW_MSG_SELECT: RowSelect(hdr.frameId, hdr.msgId == ROW_MSG_SELECT); return 0;
    case ROW_MSG_GET_NAME:
        // The caller supplies out and must provide room for 21 characters, as CopyName writes up
        // to that many.
        ASSERTMSG(row && out, "name");
        CopyName((wchar *)out, row->name);
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // Only a press of button 0 counts. The low bit of doubleClick chooses between activating
        // the row, which leads to Set, and an ordinary press.
        if (mouse.button == 0 && mouse.buttonState)
            FrameNotifyParent(hdr.frameId, mouse.doubleClick & 1 ? ROW_NOTIFY_ACTIVATE : ROW_NOTIFY_PRESS, 0,
                              0);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        FrameSendMessage(FrameGetChild(hdr.frameId, ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_HIGHLIGHT,
                         (void *)(unsigned_ptr)(*(const u32 *)data != 0), nullptr);
        break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        RowLayout(hdr.frameId, s.clientWidth, s.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, 32};
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// The dialog makes the user retype the name and reports the result to its parent. It changes no
// page state and does not close itself.
i32 VnAcctNameConfirmProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Confirm *c = VnInstance<Confirm>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE: {
        c = VnInstanceMake<Confirm>(hdr);
        CopyName(c->name, (const wchar *)VnCreateParam(data));
        FrameCreate(hdr.frameId, 0x300, CONFIRM_CHILD_TEXT, CtlTextMlProc,
                    (void *)TextEncode(TEXT_CONFIRM, {TextParamText(7, c->name)}), nullptr);
        const u32 edit =
            FrameCreate(hdr.frameId, 0x92E300, CONFIRM_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
        // The same 21 is used as the buffer size when the text is read back below.
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)(NAME_CHARS + 1), nullptr);
        const u32 ok = FrameCreate(hdr.frameId, 0x24300, CONFIRM_CHILD_OK, UiCtlBtnProc,
                                   (void *)TextEncodeId(TEXT_SET), nullptr);
        // The field starts empty and so cannot match yet; the change notification enables the
        // button later.
        FrameEnable(ok, 0);
        FrameCreate(hdr.frameId, 0x22300, CONFIRM_CHILD_CANCEL, UiCtlBtnProc,
                    (void *)TextEncodeId(TEXT_CANCEL), nullptr);
        FrameSetKeyFocus(edit);
        return 0;
    }
    case FRAME_MSG_DESTROY: VnInstanceFree<Confirm>(hdr); break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (!c) break;
        if (n.childCode == CONFIRM_CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_CHANGE) {
            Name typed{};
            CtlEditGetText(n.childId, NAME_CHARS + 1, typed);
            // Evaluated on each change, so OK is disabled again as soon as a matching text is
            // edited further.
            FrameEnable(FrameGetChild(hdr.frameId, CONFIRM_CHILD_OK), SameName(typed, c->name));
            return 0;
        }
        if (n.notifyId != BTN_NOTIFY_CLICK) break;
        if (n.childCode == CONFIRM_CHILD_OK)
            FrameNotifyParent(hdr.frameId, CONFIRM_NOTIFY_CONFIRMED, 0, 0);
        else if (n.childCode == CONFIRM_CHILD_CANCEL)
            FrameNotifyParent(hdr.frameId, CONFIRM_NOTIFY_CANCELLED, 0, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        ConfirmLayout(hdr.frameId, s.clientWidth, s.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = ConfirmMeasure(hdr.frameId); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 VnAcctNameSetPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Page *p = VnInstance<Page>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        p = VnInstanceMake<Page>(hdr);
        Create(hdr.frameId, p, (const VnTabDesc *)VnCreateParam(data));
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<Page>(hdr); break;
    case FRAME_MSG_NOTIFY:
        // The instance exists only between create and destroy, hence the test here and for the
        // outcome messages.
        if (p) OnNotify(hdr.frameId, p, *(const FrameNotifyData *)data);
        return 0;
    // Switching tabs needs no work, because the list is filled once on creation and the Set rule
    // follows its own events.
    case VnPageSwitched: return 0;
    case UI_MSG_TRANSACTION_DONE:
    case UI_MSG_TRANSACTION_STARTED:
        if (p && data) Outcome(hdr.frameId, p, hdr.msgId, data);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        Layout(hdr.frameId, s.clientWidth, s.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {360, 320}; return 0;
    }
    return FrameDefProc(hdr, data, out);
}
