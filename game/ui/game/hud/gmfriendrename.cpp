/*
 * Runs a small dialog that gives a friend list entry a new name. Creation copies the entry's name
 * and guid into a per-frame record, and the other handlers work from that record instead of the
 * entry pointer. Each change of the new name is checked locally, and the outcome decides whether
 * OK can be pressed. OK sends the request through the friend client seam and locks the controls.
 * The later result message either closes the dialog or unlocks it with an error text. Showing or
 * hiding the warning asks for a new layout, because the warning's height is part of the dialog's.
 */
#include "game/ui/game/hud/gmfriendrename.h"

#include "base/core/assert.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/comm/commcli.h"
#include "game/gamemsg.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiseam.h"
#include "game/world/friend/friendtable.h"
#include "net/const/constfilterchat.h"
#include "net/gamelib/gmchattext.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr u32 TEXT_OK = 445, TEXT_CANCEL = 444, TEXT_LABEL_NAME = 87531, TEXT_LABEL_NEW = 87532,
              TEXT_LITERAL = 8;
constexpr u32 STYLE_OK = 0x224000, STYLE_CANCEL = 0x222000, STYLE_NAME = 0x200000, STYLE_NEW = 0x220000;
constexpr u32 STYLE_WARNING = 0x300;
constexpr u32 FILTER_LEVEL = 1;
constexpr float EDIT_WIDTH = 250, LABEL_WIDTH = 125, BUTTON_WIDTH = 110, GROUP_GAP = 10, BUTTON_GAP = 5;
// The gap stands above a shown warning; the space is reserved in its place while it is hidden.
constexpr float WARNING_GAP = 4, WARNING_SPACE = 15;

// Owned by the frame: allocated on create, kept in the frame's param slot and deleted on destroy.
struct Rename {
    u32 frameId;
    wchar name[FRIEND_NAME_CHARS];
    u8 userId[FRIEND_GUID_BYTES];
    // True only while the shown warning is the invalid text one; a filter warning or a failed
    // request leaves it false, so that the next invalid text replaces their message.
    bool validationWarning;
};

Rename *Instance(const FrameMsgHdr &hdr) {
    Rename *r = hdr.param ? (Rename *)*hdr.param : nullptr;
    ASSERTMSG(r, "ptr");
    return r;
}

u32 Child(const Rename &r, u32 code) {
    return FrameGetChild(r.frameId, code);
}

// Leaves validationWarning to the caller, which must set it to match the text.
void ShowWarning(const Rename &r, const TextCoded *text) {
    const u32 warning = Child(r, FRIEND_RENAME_CHILD_WARNING);
    CtlTextSetCodedText(warning, text);
    FrameShow(warning, 1);
    FrameInvalidatePosition(r.frameId);
}

void HideWarning(Rename &r) {
    FrameShow(Child(r, FRIEND_RENAME_CHILD_WARNING), 0);
    r.validationWarning = false;
    FrameInvalidatePosition(r.frameId);
}

// Checks the typed name as chat text and through the word filter; marks what they change.
void OnNewNameChanged(Rename &r) {
    // An edit can hold FRIEND_NAME_CHARS characters, hence the extra element for the terminator in
    // the buffers here.
    const u32 edit = Child(r, FRIEND_RENAME_CHILD_NEW);
    wchar typed[FRIEND_NAME_CHARS + 1] = {};
    CtlEditGetText(edit, FRIEND_NAME_CHARS + 1, typed);
    wchar checked[FRIEND_NAME_CHARS + 1] = {};
    u32 failure = 0;
    const u32 valid =
        GmChatTextValidate(checked, typed, FRIEND_NAME_CHARS + 1, (u32)GcGetTerritory(), true, &failure);
    ChatFilterBuiltIn(checked, FILTER_LEVEL);
    const u32 typedChars = (u32)std::char_traits<char16_t>::length(typed);
    // Compares the whole buffers, including what follows the terminator, which is why both start
    // zeroed. An unchanged text clears the marks and the warning, but an empty one still keeps OK
    // disabled.
    if (!memcmp(typed, checked, sizeof(typed))) {
        const CtlEditAttributes none{0, nullptr};
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_ATTRIBUTES, (void *)&none, nullptr);
        HideWarning(r);
        FrameEnable(Child(r, FRIEND_RENAME_CHILD_OK), typedChars != 0);
        return;
    }
    u32 marks[FRIEND_NAME_CHARS + 1] = {};
    const u32 checkedChars = (u32)std::char_traits<char16_t>::length(checked);
    // Compares by position, and characters past the end of the checked text count as changed:
    // typed "abcd" against checked "ab*" gives 0, 0, 1, 1.
    for (u32 i = 0; i < typedChars; ++i) marks[i] = i >= checkedChars || typed[i] != checked[i];
    const CtlEditAttributes attributes{typedChars, marks};
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_ATTRIBUTES, (void *)&attributes, nullptr);
    FrameEnable(Child(r, FRIEND_RENAME_CHILD_OK), 0);
    // Despite the variable's name, nonzero means the validation failed; zero here means that only
    // the word filter changed the text.
    const bool failed = valid != 0;
    // The invalid text warning is fixed and already showing, so it needs no new layout. The filter
    // warning quotes the typed name and is therefore rebuilt on every change.
    if (failed && r.validationWarning) return;
    r.validationWarning = failed;
    ShowWarning(r, failed ? TextEncodeId(FRIEND_RENAME_TEXT_INVALID)
                          : TextEncode(FRIEND_RENAME_TEXT_FILTERED, {TextParamText(TEXT_PARAM_STR1, typed)}));
}

void OnOk(Rename &r) {
    // Looked up again by guid on each press, as the entry may have gone since the dialog opened;
    // in that case nothing is sent and the controls stay usable.
    const FriendData *entry = g_uiFriendCliSeam.Get()->friendFindByGuid(r.userId);
    if (!entry) return;
    wchar name[FRIEND_NAME_CHARS + 1] = {};
    CtlEditGetText(Child(r, FRIEND_RENAME_CHILD_NEW), FRIEND_NAME_CHARS + 1, name);
    for (u32 code : {FRIEND_RENAME_CHILD_NEW, FRIEND_RENAME_CHILD_CANCEL, FRIEND_RENAME_CHILD_OK})
        FrameEnable(Child(r, code), 0);
    if (entry->category == FRIEND_CATEGORY_FRIEND || entry->category == FRIEND_CATEGORY_IGNORED)
        g_uiFriendCliSeam.Get()->friendRename(entry->friendId, name);
}

void OnResult(Rename &r, const GameMsgFriendRename &result) {
    // Zero is success. Destroying the frame leads to the handler that deletes r, so r must not be
    // used afterwards.
    if (!result.result) {
        FrameDestroy(r.frameId);
        return;
    }
    // OK is left disabled: only a change to an acceptable name enables it again, so the refused
    // name can't be resent as it stands.
    FrameEnable(Child(r, FRIEND_RENAME_CHILD_NEW), 1);
    FrameEnable(Child(r, FRIEND_RENAME_CHILD_CANCEL), 1);
    const u32 text = CommCliGetErrorText(result.result);
    r.validationWarning = false;
    ShowWarning(r, TextEncode(text, {TextParamText(TEXT_PARAM_STR1, result.name ? result.name : u"")}));
}

u32 MakeText(u32 frameId, u32 style, u32 code, const TextCoded *text) {
    return FrameCreate(frameId, style, code, CtlTextProc, (void *)text, nullptr);
}

void OnCreate(const FrameMsgHdr &hdr, const FriendData *entry) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(entry, "entry");
    // Stored in the param slot before any child is created, so that a notification raised
    // meanwhile finds its instance.
    Rename *r = new Rename{hdr.frameId, {}, {}, false};
    *hdr.param = r;
    memcpy(r->name, entry->friendName, sizeof(r->name));
    // The copy may fill the array without a terminator, so the last element is forced to zero.
    r->name[FRIEND_NAME_CHARS - 1] = 0;
    memcpy(r->userId, entry->guid, sizeof(r->userId));
    const u32 ok = FrameCreate(hdr.frameId, STYLE_OK, FRIEND_RENAME_CHILD_OK, UiCtlBtnProc,
                               (void *)TextEncodeId(TEXT_OK), nullptr);
    // The new name starts empty, and OnNewNameChanged enables OK once there is acceptable text.
    FrameEnable(ok, 0);
    FrameCreate(hdr.frameId, STYLE_CANCEL, FRIEND_RENAME_CHILD_CANCEL, UiCtlBtnProc,
                (void *)TextEncodeId(TEXT_CANCEL), nullptr);
    MakeText(hdr.frameId, 0, FRIEND_RENAME_CHILD_LABEL_NAME, TextEncodeId(TEXT_LABEL_NAME));
    const u32 name =
        FrameCreate(hdr.frameId, STYLE_NAME, FRIEND_RENAME_CHILD_NAME, UiCtlEditProc, nullptr, nullptr);
    FrameSendMessage(name, CTL_EDIT_MSG_SET_READ_ONLY, (void *)1, nullptr);
    CtlEditSetText(name, r->name);
    MakeText(hdr.frameId, 0, FRIEND_RENAME_CHILD_LABEL_NEW, TextEncodeId(TEXT_LABEL_NEW));
    const u32 edit =
        FrameCreate(hdr.frameId, STYLE_NEW, FRIEND_RENAME_CHILD_NEW, UiCtlEditProc, nullptr, nullptr);
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)FRIEND_NAME_CHARS, nullptr);
    FrameSetKeyFocus(edit);
    const u32 warning = MakeText(hdr.frameId, STYLE_WARNING, FRIEND_RENAME_CHILD_WARNING, nullptr);
    const u32 color = FRIEND_RENAME_WARNING_COLOR;
    CtlTextSetColor(warning, &color);
    FrameShow(warning, 0);
    FrameRegisterMessage(hdr.frameId, UI_MSG_FRIEND_RENAME_RESULT);
}

float Height(u32 id, float width) {
    return id ? FrameMeasure(id, {width, 0}).y : 0;
}

// Rows from the top: the two label and edit pairs, the warning (or its space), the buttons at the bottom.
void Layout(const Rename &r, float width, float height, FrameVec2 *measured) {
    float y = height;
    for (u32 pair : {FRIEND_RENAME_CHILD_LABEL_NAME, FRIEND_RENAME_CHILD_LABEL_NEW}) {
        // Relies on each edit's child code being one above its label's.
        const u32 label = Child(r, pair), edit = Child(r, pair + 1);
        const float h = std::max(Height(label, LABEL_WIDTH), Height(edit, EDIT_WIDTH));
        y -= h;
        if (!measured) {
            FrameSetPosition(label, {0, y}, {LABEL_WIDTH, h});
            FrameSetPosition(edit, {LABEL_WIDTH, y}, {EDIT_WIDTH, h});
        }
        y -= GROUP_GAP;
    }
    const u32 warning = Child(r, FRIEND_RENAME_CHILD_WARNING);
    if (FrameIsShown(warning)) {
        const float h = Height(warning, LABEL_WIDTH + EDIT_WIDTH);
        // The loop has already taken GROUP_GAP below the last row; this gives it back and takes
        // WARNING_GAP instead. A warning 30 high lowers y by 4 - 10 + 30 = 24.
        y -= WARNING_GAP - GROUP_GAP + h;
        if (!measured) FrameSetPosition(warning, {0, y}, {LABEL_WIDTH + EDIT_WIDTH, h});
        y -= GROUP_GAP;
    } else {
        y -= WARNING_SPACE;
    }
    const u32 ok = Child(r, FRIEND_RENAME_CHILD_OK), cancel = Child(r, FRIEND_RENAME_CHILD_CANCEL);
    const float bh = std::max(Height(ok, BUTTON_WIDTH), Height(cancel, BUTTON_WIDTH));
    // Measuring starts from height 0, so y is negative here. With rows of 20, a hidden warning and
    // buttons of 25, y is -75 and the height 100.
    if (measured) {
        *measured = {LABEL_WIDTH + EDIT_WIDTH, height - y + bh};
        return;
    }
    // Buttons are aligned to the right edge: at width 375, Cancel starts at 265 and OK at 150.
    FrameSetPosition(cancel, {width - BUTTON_WIDTH, 0}, {BUTTON_WIDTH, bh});
    FrameSetPosition(ok, {width - 2 * BUTTON_WIDTH - BUTTON_GAP, 0}, {BUTTON_WIDTH, bh});
}

} // namespace

i32 GmFriendRenameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlDlgProc; return 0;
    case FRAME_MSG_CREATE: OnCreate(hdr, *(const FriendData **)data); break;
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        *hdr.param = nullptr;
        break;
    case UI_MSG_FRIEND_RENAME_RESULT: OnResult(*Instance(hdr), *(const GameMsgFriendRename *)data); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        Rename &r = *Instance(hdr);
        // Other notifications go on to the base class, while this kind ends here whichever child
        // sent it.
        if (notify.notifyId != FRAME_NOTIFY_EX) break;
        if (notify.childCode == FRIEND_RENAME_CHILD_NEW)
            OnNewNameChanged(r);
        else if (notify.childCode == FRIEND_RENAME_CHILD_OK)
            OnOk(r);
        else if (notify.childCode == FRIEND_RENAME_CHILD_CANCEL)
            FrameDestroy(r.frameId);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Layout(*Instance(hdr), size.clientWidth, size.clientHeight, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        // The base class runs first because its size is then raised, per axis, to what the rows
        // need.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        FrameVec2 size{};
        Layout(*Instance(hdr), measure.availWidth, 0, &size);
        *measure.size = {std::max(measure.size->x, size.x), std::max(measure.size->y, size.y)};
        return result;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
