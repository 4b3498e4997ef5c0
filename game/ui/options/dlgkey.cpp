/*
 * Keeps a working copy of the key table in file-level statics, indexed by key, and turns the
 * controls' notifications into edits of it. DlgKeyProc passes them to OnNotify, and the handlers
 * there change s_keys, bring list and buttons up to date through FillBound and Refresh, and hand
 * the whole table to the preferences. The capture field runs its own procedure over the game edit
 * box and reports a captured key to the page, which remembers it in s_currKey until Assign uses
 * it. Create must run first: it loads both tables and selects an action, which the other handlers
 * rely on.
 */
#include "game/ui/options/dlgkey.h"

#include "base/core/assert.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextsel.h"
#include "engine/controls/ctlview.h"
#include "game/const/programmer/constkey.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/options/dlgoptpages.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr u32 KEYS = CONST_KEY_BINDINGS;
// Travels through the capture notification as (u32)-1 and is cast back to i32 in OnNotify, so it
// can't be mistaken for a table index.
constexpr i32 NO_KEY = -1;
constexpr u32 FIRST_ACTION = CONST_KEY_FIRST;

// Texts.
constexpr u32 TEXT_HEADER = 38703, TEXT_ACTIONS = 167, TEXT_BOUND = 169, TEXT_CAPTURE = 168;
constexpr u32 TEXT_CURRENT = 164, TEXT_CURRENT_ITSELF = 165, TEXT_NOTHING = 1;
constexpr u32 TEXT_ASSIGN = 20, TEXT_REMOVE = 21, TEXT_DEFAULTS = 41930, TEXT_REVERT = 41982;

// Styles and look.
constexpr u32 STYLES_LABEL = 0x100, STYLES_LABEL_WRAP = 0x40100;
constexpr u32 STYLES_VIEW = 0x20000, STYLES_ACTION_ITEM = CTL_TEXTSELECTABLE_STYLE_SINGLE_LINE;
constexpr u32 STYLES_CAPTURE = 0x100;
constexpr u32 STYLES_ASSIGN = 0x224102, STYLES_REMOVE = 0x220202, STYLES_DEFAULTS = 0x220200,
              STYLES_REVERT = 0x220202;
constexpr u32 LABEL_COLOR = 0xFFFFEAB8;
constexpr i32 TEXT_STYLE_HEADER_2 = 8;
constexpr u32 BOUND_ROW_FIELDS = CtlListItem::FIELD_VALUE | CtlListItem::FIELD_TEXT; // 48

// Layout.
constexpr float COLUMN_MIN_WIDTH = 162, BUTTON_WIDTH = 130;
// Multiples of the page's text height: at a height of 16 the two texts get 40 and 72 units.
constexpr float CURRENT_LINES = 2.5f, ACTION_NAME_LINES = 4.5f;

// The capture field.
constexpr u32 KEY_ESCAPE = 9, KEY_BACKSPACE = 18, KEY_ENTER = 20, KEY_TAB = 22, KEY_F1 = 32, KEY_F12 = 43;
constexpr u32 CAPTURE_DECODE_PARAM = 0x4B4559; // the decode of a captured key's name

// Count of live pages, asserted to go from 0 to 1 and back, because the tables below are shared by
// whatever page is open.
i32 s_instance;
u32 s_keys[KEYS];   // the working table: key -> game key code, or a key code below KEYS
u32 s_opened[KEYS]; // the table when the page opened, for the revert button
// The captured key waiting to be assigned, used as an index into s_keys, so test it against NO_KEY
// before using it.
i32 s_currKey = NO_KEY;

u32 Child(u32 page, u32 code) {
    return FrameGetChild(page, code);
}

// Expects a selected item and asserts otherwise. The item code is the action itself, so no lookup
// from row to action is needed.
u32 SelectedAction(u32 page) {
    u32 action = 0;
    const u32 selected = CtlFrameListGetSelection(Child(page, DLG_KEY_CHILD_ACTIONS), &action);
    ASSERTMSG(selected, "actionSelected");
    return action;
}

void Store() {
    PrefSetKeyBindings(KEYS, s_keys);
}

// Compares the raw bytes of both tables, so each pointer must lead to at least KEYS entries.
bool Differs(const u32 *a, const u32 *b) {
    return memcmp(a, b, sizeof(u32) * KEYS) != 0;
}

// Text may be null for a label that gets its words later, as the action name and the current
// meaning do.
u32 Label(u32 page, u32 code, u32 styles, const TextCoded *text, bool colored) {
    const u32 label = FrameCreate(page, styles, code, UiCtlTextProc, (void *)text, nullptr);
    if (colored) CtlTextSetColor(label, &LABEL_COLOR);
    return label;
}

void Button(u32 page, u32 code, u32 styles, u32 text) {
    FrameCreate(page, styles, code, UiCtlBtnProc, (void *)TextEncodeId(text), nullptr);
}

// The current meaning of the captured key, or nothing while none is captured.
void ShowCurrent(u32 page) {
    const u32 label = Child(page, DLG_KEY_CHILD_CURRENT);
    if (s_currKey == NO_KEY) {
        CtlTextSetCodedText(label, TextEncodeId(TEXT_NOTHING));
        return;
    }
    const u32 bound = s_keys[s_currKey];
    // An entry equal to its own index stands for a key with no action: with s_keys[38] == 38 the
    // label says the key acts as itself, while any other value is shown by its display name.
    const TextCoded *meaning =
        bound == (u32)s_currKey ? TextEncodeId(TEXT_CURRENT_ITSELF) : ConstKeyGetDisplayName(bound);
    CtlTextSetCodedText(label, TextEncode(TEXT_CURRENT, {TextParamCoded(10, meaning)}));
}

// Pass buttons as true when s_keys has changed; capturing a key or choosing another action leaves
// the table alone, so the two table comparisons can be skipped. The key is stored first because
// ShowCurrent reads it from s_currKey.
void Refresh(u32 page, i32 key, bool buttons) {
    s_currKey = key;
    if (buttons) {
        FrameEnable(Child(page, DLG_KEY_CHILD_DEFAULTS), Differs(s_keys, ConstKeyGetDefaultBindings()));
        FrameEnable(Child(page, DLG_KEY_CHILD_REVERT), Differs(s_keys, s_opened));
    }
    // The order of the tests matters: NO_KEY is -1 and must be ruled out before s_keys is indexed.
    // A key already bound to the selected action can't be assigned again, which also keeps Assign
    // from adding a second row for it.
    const bool assignable =
        key != NO_KEY && (u32)key != CONST_KEY_NONE && s_keys[key] != SelectedAction(page);
    FrameEnable(Child(page, DLG_KEY_CHILD_ASSIGN), assignable);
    ShowCurrent(page);
}

// The row's value is the key, which is how Remove gets from a selected row back to its table
// entry.
void AddBoundRow(u32 list, u32 key) {
    CtlListItem item{};
    item.fieldMask = BOUND_ROW_FIELDS;
    item.value = key;
    item.text = (wchar *)ConstKeyGetDisplayName(key);
    CtlListAddRow(list, &item);
}

// Rebuilds the rows from the table. The table runs from key to action, so finding an action's keys
// takes a pass over all keys, and one action may own several. The remove button goes off first and
// comes back when a row is selected.
void FillBound(u32 page) {
    FrameEnable(Child(page, DLG_KEY_CHILD_REMOVE), 0);
    const u32 list = Child(page, DLG_KEY_CHILD_BOUND);
    CtlListClear(list);
    const u32 action = SelectedAction(page);
    for (u32 key = 0; key < KEYS; ++key)
        if (s_keys[key] == action) AddBoundRow(list, key);
}

void ShowAction(u32 page, u32 action) {
    CtlTextSetCodedText(Child(page, DLG_KEY_CHILD_ACTION_NAME), ConstKeyGetName(action));
}

// The captured key is kept, so the user can press a key first and look for its action afterwards;
// Refresh then decides anew whether the pair can be assigned.
void OnActionSelected(u32 page, u32 action) {
    ShowAction(page, action);
    FillBound(page);
    Refresh(page, s_currKey, false);
}

void Assign(u32 page) {
    const u32 action = SelectedAction(page);
    ASSERTMSG(s_currKey >= 0 && (u32)s_currKey < arrsize(s_keys), "s_currKey < arrsize(s_keys)");
    // Overwriting the entry takes the key away from whatever action had it, as a key holds one
    // action at a time. The list shows the selected action's keys, so one added row brings it up
    // to date.
    s_keys[s_currKey] = action;
    AddBoundRow(Child(page, DLG_KEY_CHILD_BOUND), (u32)s_currKey);
    // Empty text makes the capture field forget its key in DlgKeyCaptureProc. That path sends no
    // notification, so the page drops its own copy in the Refresh below.
    FrameSendMessage(Child(page, DLG_KEY_CHILD_CAPTURE), CTL_EDIT_MSG_SET_TEXT, (void *)u"", nullptr);
    Refresh(page, NO_KEY, true);
    Store();
}

void Remove(u32 page) {
    const u32 list = Child(page, DLG_KEY_CHILD_BOUND);
    CtlListItem item{};
    // The index is kept in the item because it is needed twice: to read the row's key and, after
    // the table is changed, to delete the row.
    item.index = CtlListGetSelection(list);
    ASSERTMSG(item.index != CTL_LIST_INDEX_NULL, "item.index != CTL_LIST_INDEX_NULL");
    item.fieldMask = CtlListItem::FIELD_VALUE;
    CtlListGetItem(list, &item);
    ASSERTMSG(item.value < arrsize(s_keys), "(unsigned)item.param < arrsize(s_keys)");
    // The key acts as itself again, not as its default.
    s_keys[item.value] = item.value;
    CtlListDeleteRow(list, item.index);
    // Asks the list again after the deletion, since the row that was selected is gone.
    FrameEnable(Child(page, DLG_KEY_CHILD_REMOVE), CtlListGetSelection(list) != CTL_LIST_INDEX_NULL);
    // The captured key stays. If it is the one just removed, its meaning text changes to the
    // wording for a key that acts as itself.
    Refresh(page, s_currKey, true);
    Store();
}

// Replaces the working table with another of KEYS entries. s_opened is left as it was, so going to
// the defaults can still be undone with the revert button.
void Reload(u32 page, const u32 *table) {
    memcpy(s_keys, table, sizeof(s_keys));
    FillBound(page);
    Refresh(page, s_currKey, true);
    Store();
}

void OnNotify(u32 page, const FrameNotifyData &note) {
    // The sender is looked at before the notification number, because a number has its meaning
    // only together with the control that sent it. The 6 tested for the four buttons is their
    // click.
    switch (note.childCode) {
    case DLG_KEY_CHILD_ACTIONS:
        if (note.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            OnActionSelected(page, note.value1);
        } else if (note.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // An action's name arrived: the item takes its place in the alphabetical order.
            const CtlFrameListItemNote &item = *(const CtlFrameListItemNote *)note.value2;
            if (item.code == 9) CtlSendMsg81(note.childId, item.itemCode);
        }
        break;
    case DLG_KEY_CHILD_BOUND:
        if (note.notifyId == CTL_LIST_NOTIFY_SELECT)
            FrameEnable(Child(page, DLG_KEY_CHILD_REMOVE), (i32)note.value1 != CTL_LIST_INDEX_NULL);
        break;
    case DLG_KEY_CHILD_CAPTURE:
        if (note.notifyId == DLG_KEY_NOTIFY_CAPTURED) Refresh(page, (i32)note.value1, false);
        break;
    case DLG_KEY_CHILD_ASSIGN:
        if (note.notifyId == 6) Assign(page);
        break;
    case DLG_KEY_CHILD_REMOVE:
        if (note.notifyId == 6) Remove(page);
        break;
    case DLG_KEY_CHILD_DEFAULTS:
        if (note.notifyId == 6) Reload(page, ConstKeyGetDefaultBindings());
        break;
    case DLG_KEY_CHILD_REVERT:
        if (note.notifyId == 6) Reload(page, s_opened);
        break;
    }
}

void Create(u32 page) {
    // The page edits a copy and takes a second one for the revert button, so s_keys must be filled
    // before s_opened is copied from it.
    memcpy(s_keys, PrefGetKeyBindings(), sizeof(s_keys));
    memcpy(s_opened, s_keys, sizeof(s_opened));
    s_currKey = NO_KEY;

    const u32 header = Label(page, DLG_KEY_CHILD_HEADER, STYLES_LABEL, TextEncodeId(TEXT_HEADER), false);
    FrameSetTextStyle(header, TEXT_STYLE_HEADER_2);
    Label(page, DLG_KEY_CHILD_ACTIONS_LABEL, STYLES_LABEL, TextEncodeId(TEXT_ACTIONS), true);
    // The view's own frame id serves as the list handle in the calls that follow, and
    // SelectedAction reaches the list through the same child code.
    const u32 view = FrameCreate(page, STYLES_VIEW, DLG_KEY_CHILD_ACTIONS, UiCtlViewProc, nullptr, nullptr);
    CtlViewCreatePage(view, 0, CtlFrameListSelectableProc, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    // Set before the items are added; the order can settle only as their names arrive, which
    // OnNotify handles.
    CtlFrameListSetSortHandler(view, CtlTextSelectableSortByText);
    for (u32 action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action)
        CtlFrameListAddItem(view, STYLES_ACTION_ITEM, action, UiCtlTextSelectableProc,
                            (void *)ConstKeyGetDisplayName(action));
    Label(page, DLG_KEY_CHILD_ACTION_NAME, STYLES_LABEL_WRAP, nullptr, false);
    Label(page, DLG_KEY_CHILD_BOUND_LABEL, STYLES_LABEL, TextEncodeId(TEXT_BOUND), true);
    const u32 bound = FrameCreate(page, 0, DLG_KEY_CHILD_BOUND, UiCtlListProc, nullptr, nullptr);
    FrameSubclass(bound, UiCtlHighlightProc, 0);
    Label(page, DLG_KEY_CHILD_CAPTURE_LABEL, STYLES_LABEL, TextEncodeId(TEXT_CAPTURE), true);
    FrameCreate(page, STYLES_CAPTURE, DLG_KEY_CHILD_CAPTURE, DlgKeyCaptureProc, nullptr, nullptr);
    Label(page, DLG_KEY_CHILD_CURRENT, STYLES_LABEL_WRAP, nullptr, true);
    Button(page, DLG_KEY_CHILD_ASSIGN, STYLES_ASSIGN, TEXT_ASSIGN);
    Button(page, DLG_KEY_CHILD_REMOVE, STYLES_REMOVE, TEXT_REMOVE);
    Button(page, DLG_KEY_CHILD_DEFAULTS, STYLES_DEFAULTS, TEXT_DEFAULTS);
    Button(page, DLG_KEY_CHILD_REVERT, STYLES_REVERT, TEXT_REVERT);

    // Selecting the first action notifies the page, which shows it; done here too in case the list
    // had it selected already.
    CtlFrameListSetSelection(view, FIRST_ACTION);
    ShowAction(page, FIRST_ACTION);
    // Reads the action back from the list, so it must come after the selection above.
    FillBound(page);
    Refresh(page, NO_KEY, false);
    // The defaults comparison is made here because Refresh was told to skip the buttons. The
    // revert comparison has nothing to find yet, as both tables were made equal above.
    FrameEnable(Child(page, DLG_KEY_CHILD_DEFAULTS), Differs(s_keys, ConstKeyGetDefaultBindings()));
}

// A width or height of 0 means not given and leaves its mask bit unset; with neither, null
// parameters are passed. Callers reuse one margins rectangle over several calls, so the order of
// the calls is part of the layout.
void Place(u32 frameId, u32 placeFlags, FrameRect *margins, float width = 0, float height = 0) {
    FrameMarginsParams params{};
    if (width) {
        params.inputMask |= FrameMarginsParams::INPUT_WIDTH;
        params.width = width;
    }
    if (height) {
        params.inputMask |= FrameMarginsParams::INPUT_HEIGHT;
        params.height = height;
    }
    FrameMarginsPlace(frameId, placeFlags, margins, params.inputMask ? &params : nullptr);
}

// Margin flags as the frame system names them: 0x1 the lower edge, 0x10 the upper edge.
constexpr u32 EDGE_LOW = 0x1, EDGE_HIGH = 0x10, EDGE_RIGHT = 0x8;

void Layout(u32 page, float width, float height) {
    const float h = FrameGetTextHeight(page);
    FrameRect all{0, 0, width, height};
    Place(Child(page, DLG_KEY_CHILD_HEADER), 0x130, &all);
    FrameMarginsInset(h, EDGE_HIGH, &all);

    // The right column is as wide as its widest text but at least 162: texts of 140, 185 and 120
    // on a page 600 wide give 185, so the column starts at 415.
    float widest = COLUMN_MIN_WIDTH;
    for (u32 code : {DLG_KEY_CHILD_BOUND_LABEL, DLG_KEY_CHILD_CURRENT, DLG_KEY_CHILD_CAPTURE_LABEL})
        widest = std::max(widest, FrameMeasureUnbounded(Child(page, code)).x);
    FrameRect column{std::max(all.x0, all.x1 - widest), all.y0, all.x1, all.y1};
    Place(Child(page, DLG_KEY_CHILD_BOUND_LABEL), 0x130, &column);
    // From here the column is filled from its lower edge upwards, with half a line between groups.
    // The bound list is placed last and gets the height that remains.
    Place(Child(page, DLG_KEY_CHILD_REVERT), 0x103, &column, BUTTON_WIDTH);
    Place(Child(page, DLG_KEY_CHILD_DEFAULTS), 0x103, &column, BUTTON_WIDTH);
    FrameMarginsInset(h / 2, EDGE_LOW, &column);
    Place(Child(page, DLG_KEY_CHILD_REMOVE), 0x103, &column, BUTTON_WIDTH);
    Place(Child(page, DLG_KEY_CHILD_ASSIGN), 0x103, &column, BUTTON_WIDTH);
    FrameMarginsInset(h / 2, EDGE_LOW, &column);
    // The height is given outright, so the controls above don't shift with the length of the key's
    // meaning.
    Place(Child(page, DLG_KEY_CHILD_CURRENT), 0x121, &column, 0, CURRENT_LINES * h);
    FrameMarginsInset(h / 2, EDGE_LOW, &column);
    Place(Child(page, DLG_KEY_CHILD_CAPTURE), 0x121, &column);
    Place(Child(page, DLG_KEY_CHILD_CAPTURE_LABEL), 0x121, &column);
    FrameMarginsInset(h / 2, EDGE_LOW, &column);
    Place(Child(page, DLG_KEY_CHILD_BOUND), 0x60, &column);

    FrameRect left{all.x0, all.y0, column.x0, all.y1};
    FrameMarginsInset(h, EDGE_RIGHT, &left);
    // On a page too narrow for both columns the inset could leave the right edge left of the left
    // one; the width then becomes 0 instead of negative.
    if (left.x1 < left.x0) left.x1 = left.x0;
    Place(Child(page, DLG_KEY_CHILD_ACTIONS_LABEL), 0x130, &left);
    Place(Child(page, DLG_KEY_CHILD_ACTION_NAME), 0x121, &left, 0, ACTION_NAME_LINES * h);
    FrameMarginsInset(h, EDGE_LOW, &left);
    Place(Child(page, DLG_KEY_CHILD_ACTIONS), 0x60, &left);
}

// The capture field keeps the key it shows in its class word: key + 1, 0 when it shows none.
i32 ShownKey(const FrameMsgHdr &hdr) {
    // Key 38 is stored as 39 and read back as 38; a null word gives 0 - 1, which is NO_KEY.
    return (i32)(unsigned_ptr)*hdr.param - 1;
}
void SetShownKey(const FrameMsgHdr &hdr, i32 key) {
    *hdr.param = (void *)(unsigned_ptr)(key + 1);
}

// Escape and the function keys are registered while the field has the focus. The two branches must
// name the same keys with the same flags, or a registration outlives the focus.
void RegisterCaptureKeys(u32 field, bool focus) {
    if (focus) {
        FrameRegisterKey(field, KEY_ESCAPE, FRAME_KEY_PRIORITY);
        for (u32 key = KEY_F1; key <= KEY_F12; ++key)
            FrameRegisterKey(field, key, FRAME_KEY_IGNORE_MODIFIERS);
    } else {
        FrameUnregisterKey(field, KEY_ESCAPE, FRAME_KEY_PRIORITY);
        for (u32 key = KEY_F1; key <= KEY_F12; ++key)
            FrameUnregisterKey(field, key, FRAME_KEY_IGNORE_MODIFIERS);
    }
}

// Answers whether the field took the key; the others go on to the edit box.
bool CaptureKey(const FrameMsgHdr &hdr, u32 key) {
    const u32 field = hdr.frameId;
    const bool showing = ShownKey(hdr) != NO_KEY;
    // Swallows keys the table has no entry for, so that a key reported to the page is a valid
    // index into s_keys.
    if (key >= KEYS || key == CONST_KEY_NONE) return true;
    // In an empty field these three are captured like other keys. Once a key is shown they go to
    // the edit box: the first Tab is captured as 22, a second one is passed on.
    if ((key == KEY_ESCAPE || key == KEY_ENTER || key == KEY_TAB) && showing) return false;
    // Backspace clears a shown key and is itself captured in an empty field, so pressing it twice
    // over a shown key clears the field and then captures 18.
    if (key == KEY_BACKSPACE && showing) {
        SetShownKey(hdr, NO_KEY);
        FrameSendMessage(field, CTL_EDIT_MSG_SET_TEXT, (void *)u"", nullptr);
        FrameNotifyParent(field, DLG_KEY_NOTIFY_CAPTURED, (u32)NO_KEY, 0);
        return true;
    }
    // Must come before the decode request, because the FRAME_MSG_STRING handler drops a name that
    // arrives while no key is shown.
    SetShownKey(hdr, (i32)key);
    FrameDecodeString(field, ConstKeyGetDisplayName(key), CAPTURE_DECODE_PARAM);
    FrameNotifyParent(field, DLG_KEY_NOTIFY_CAPTURED, key, 0);
    return true;
}

} // namespace

// Sits on top of the game edit box: it names UiCtlEditProc as its base class, and a message that
// breaks out of the switch goes on to it.
i32 DlgKeyCaptureProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlEditProc; return 0;
    case FRAME_MSG_CREATE: SetShownKey(hdr, NO_KEY); return 0;
    case FRAME_MSG_DESTROY: *hdr.param = nullptr; return 0;
    case FRAME_MSG_CHAR: return 1; // typed characters never reach the edit box
    case FRAME_MSG_KEY_DOWN:
        if (CaptureKey(hdr, ((const FrameKeyMsg *)data)->key)) return 1;
        break;
    case FRAME_MSG_KEY_FOCUS: RegisterCaptureKeys(hdr.frameId, (unsigned_ptr)data != 0); break;
    case FRAME_MSG_STRING: {
        const FrameStringMsgData &string = *(const FrameStringMsgData *)data;
        // The parameter tells the key names asked for in CaptureKey from other decoded strings,
        // which are left to the edit box.
        if (string.param != CAPTURE_DECODE_PARAM) break;
        // A name decoded after the field was cleared is dropped.
        if (ShownKey(hdr) != NO_KEY)
            FrameSendMessage(hdr.frameId, CTL_EDIT_MSG_SET_TEXT, (void *)string.text, nullptr);
        return 1;
    }
    case CTL_EDIT_MSG_SET_TEXT: {
        const wchar *text = (const wchar *)data;
        // Keeps the stored key in step with the text when the page empties the field. The message
        // still goes on to the edit box, which has the text to change.
        if (!text || !*text) SetShownKey(hdr, NO_KEY);
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 DlgKeyProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 page = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // A second page open at the same time would overwrite the first one's s_keys and s_opened.
        ASSERTMSG(!s_instance++, "!s_instance++");
        Create(page);
        break;
    case FRAME_MSG_DESTROY:
        ASSERTMSG(!--s_instance, "!--s_instance");
        // The statics outlive the page, so a captured key must not be carried over to the next
        // one.
        s_currKey = NO_KEY;
        break;
    case FRAME_MSG_NOTIFY: OnNotify(page, *(const FrameNotifyData *)data); break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Layout(page, size.clientWidth, size.clientHeight);
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
