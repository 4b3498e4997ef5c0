// The character select screen: the account's characters and empty slots, the selected character's info,
// and play, create, delete, rename, logout and account editing; every decision goes to the pregame by
// notifications, account requests to the account client.
#include "game/ui/char/chapi.h"
#include "game/ui/char/chint.h"
#include "game/ui/char/chmodel.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/programmer/constpref.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uiapi.h"
#include "game/ui/uierror.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <cstring>

namespace {

// Builds and sorts the account's characters, offers each entry to the parent and then to the
// selector child, and keeps one selected name that the buttons, info panel and dialogs work from.
// Clicks arrive in OnNotify, which tells the parent or sends an account request; answers return
// through OnAppEvent. The screen is disabled when a play or delete request is sent and enabled
// again on its answer. A notification may destroy the screen, so methods keep the frame id in a
// local and test it before they touch members again.
constexpr u32 SELECTED_CHARS = 64;
constexpr u32 FEATURE_RENAME_CREDITS = 89;
constexpr u32 TEXT_LOGOUT = 450, TEXT_PLAY = 451, TEXT_CREATE = 447, TEXT_DELETE = 448, TEXT_EDIT_ACCOUNT = 449,
              TEXT_RENAME = 87533, TEXT_SLOT_COUNT = 41843;
constexpr u32 SOUND_CLICK = 175328;
constexpr u32 URL_STORE = 48;
constexpr u32 ERROR_CONTEXT = 26;
constexpr u32 STATUS_RENAME_FIRST = 107;
constexpr float FADE_SECONDS = 0.25f;
constexpr u32 FADE_FLAGS = 4;
constexpr const wchar *FORM = u"UiCharSelect";

struct StatusItem {
    u32 text, value;
};
// List order and values differ: index 0 carries value 1, index 3 carries value 0. NotifyPlay
// therefore has to turn the selected index into its value.
constexpr StatusItem s_statusItems[] = {{71971, 1}, {71968, 3}, {71969, 2}, {71970, 0}};

struct ButtonRow {
    u32 code;
    const wchar *name;
    u32 style;
    u32 text;
};
// Play and create exist twice, and UpdateButtons shows one pair or the other depending on whether
// a character is selected. The style bit 0x400000 is on Play in the first pair and on
// CharCreateNoChar in the second.
constexpr ButtonRow s_buttons[] = {
    {UI_CHAR_SELECT_PLAY, u"Play", 0x620000, TEXT_PLAY},
    {UI_CHAR_SELECT_CREATE, u"CharCreate", 0x220000, TEXT_CREATE},
    {UI_CHAR_SELECT_PLAY_NO_CHAR, u"PlayNoChar", 0x220000, TEXT_PLAY},
    {UI_CHAR_SELECT_CREATE_NO_CHAR, u"CharCreateNoChar", 0x620000, TEXT_CREATE},
    {UI_CHAR_SELECT_DELETE, u"CharDelete", 0x220002, TEXT_DELETE},
    {UI_CHAR_SELECT_LOGOUT, u"Logout", 0x222000, TEXT_LOGOUT},
    {UI_CHAR_SELECT_EDIT_ACCOUNT, u"EditAcct", 0x220000, TEXT_EDIT_ACCOUNT},
    {UI_CHAR_SELECT_RENAME, u"CharRename", 0x220002, TEXT_RENAME},
};

// Compares for inequality, so the rename button is on offer whenever the granted number differs
// from the number used.
bool RenameCreditsLeft() {
    return GcGetAccountFeature(FEATURE_RENAME_CREDITS) != GcGetPaidRenamesUsed();
}

class UiCharSelect final : public UiCtlInstance {
public:
    u32 m_charCount = 0;
    // Starts at -1 and is set by notification 7 of child 3; notifications of child 4 count it
    // down.
    i32 m_noticeCount = -1;
    u32 m_offerFlags = 0;
    u32 m_offerShown = 0;
    // An empty string means that nothing is selected. The dialogs are given a pointer to this
    // buffer, not a copy.
    wchar m_selectedChar[SELECTED_CHARS] = {};
    // The slot reported for character creation when the selector has none, and the answer to the
    // current slot message.
    u32 m_currentSlot = 0;
    u32 m_slotCount = 0;
    u32 m_sortOrder = 0;

    u32 Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    bool Selected() const { return m_selectedChar[0] != 0; }

    void OnCreate(void *) override;
    // The button states depend on whether the screen itself is enabled, so they are worked out
    // again when that changes.
    void OnEnable(void *) override { UpdateButtons(); }
    void OnShow(void *data) override { FrameShow(Child(UI_CHAR_SELECT_SELECTOR), (u32)(unsigned_ptr)data); }
    void OnPaint(void *data) override {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1) UiPaintBarBackground(m_frameId, paint, 0);
    }
    void OnNotify(void *data) override;
    void OnAppEvent(void *data) override;

    void Rebuild(u32 order);
    void Populate(const TArray<CharListEntry> &list);
    void Select(const wchar *name, bool notify);
    void ShowInfo(const wchar *name);
    void HideInfo();
    void UpdateButtons();
    void UpdateSlotCountText();
    void Play();
    void NotifyPlay(const wchar *name);
    void RemoveCharacter(const wchar *name);
    void RefreshAccount();
    i32 SelectorSlot();
    void OpenDialog(u32 code, FrameProc proc);
};

void UiCharSelect::OnCreate(void *) {
    const u32 frame = m_frameId;
    FrameSetMouseFlags(frame, 0, ~0u);
    for (const ButtonRow &b : s_buttons)
        FrameCreate(frame, b.style, b.code, UiCtlBtnProc, (void *)TextEncodeId(b.text), b.name);
    // Without credits the button is made transparent as well as disabled, and stays in place as a
    // child. RefreshAccount can bring it back when the account changes.
    if (!RenameCreditsLeft()) {
        FrameEnable(Child(UI_CHAR_SELECT_RENAME), 0);
        FrameSetOpacity(Child(UI_CHAR_SELECT_RENAME), 0);
    }
    const u32 status =
        FrameCreate(frame, 0, UI_CHAR_SELECT_STATUS_OVERRIDE, UiCtlDropListProc, nullptr, u"StatusOverride");
    for (const StatusItem &item : s_statusItems) CtlDropListAddItem(status, TextEncodeId(item.text), item.value);
    FrameSendMessage(status, CTL_DROPLIST_MSG_SET_SELECTION, (void *)(unsigned_ptr)0, nullptr);
    // The answer comes later as GC_EVENT_STORE_STATUS, which creates the offer panel.
    if (GcGetHomeTerritory() <= 3) GcRequestStoreStatus();
    const u32 selector = FrameCreate(frame, 0, UI_CHAR_SELECT_SELECTOR, UiCharSelectorProc, nullptr, u"Selector");
    FrameSetLayer(selector, -1);
    const u32 sort = FrameCreate(frame, 0x300, UI_CHAR_SELECT_SORT, UiCharSortProc, nullptr, u"Sort");
    FrameSetLayer(sort, 2);
    const u32 slots = FrameCreate(frame, 0x4000, UI_CHAR_SELECT_SLOT_COUNT, CtlTextProc, nullptr, u"SlotCount");
    const u32 sizeValue = 8;
    CtlSendMsg75(slots, &sizeValue);
    m_selectedChar[0] = 0;
    Rebuild(PrefGetEnum((u32)PrefEnum::CharSortOrder));
    // Rebuild notifies the parent, which may have closed the screen. From here on this object
    // could be gone, so the test uses the local frame id.
    if (!FrameIsValid(frame)) return;
    FrameFadeOpacity(frame, 0, 1, FADE_SECONDS, FADE_FLAGS);
    FrameApplyForm(frame, FORM);
    FrameRegisterMessage(frame, UI_MSG_MISSION_ACCOUNT_DATA);
    FrameRegisterMessage(frame, UI_MSG_CHAR_SELECT_17F);
    FrameRegisterMessage(frame, FRAME_MSG_APP_EVENT);
    // With no character the screen goes on to character creation at once.
    if (!m_charCount) FrameSendMessage(Child(UI_CHAR_SELECT_CREATE), CTL_BTN_MSG_PRESS, nullptr, nullptr);
}

void UiCharSelect::UpdateSlotCountText() {
    const TextParam params[] = {TextParamNumber(1, m_slotCount), TextParamNumber(2, m_charCount), TextParamEnd()};
    CtlTextSetCodedText(Child(UI_CHAR_SELECT_SLOT_COUNT), TextEncode(TEXT_SLOT_COUNT, params));
}

// Reads the character list anew, refills the selector and restores the selection. The order is
// stored so that rebuilds caused by events keep the sorting in use.
void UiCharSelect::Rebuild(u32 order) {
    const u32 frame = m_frameId;
    m_sortOrder = order;
    TArray<CharListEntry> list;
    m_charCount = CharListBuild(&list, &m_slotCount);
    UpdateSlotCountText();
    LogPrintfA(1, "Character select: %u characters in %u slots", m_charCount, m_slotCount);
    CharListSort(&list, order);
    FrameNotifyParent(frame, CHARSELECT_NOTIFY_CLEARED, 0, 0);
    if (!FrameIsValid(frame)) return;
    FrameSendMessage(Child(UI_CHAR_SELECT_SELECTOR), UI_CHAR_SELECTOR_MSG_CLEAR, nullptr, nullptr);
    Populate(list);
    if (!FrameIsValid(frame)) return;
    if (Selected()) {
        wchar name[SELECTED_CHARS];
        // Select copies its argument into m_selectedChar, so passing that buffer itself would copy
        // it onto itself. The local copy avoids this.
        StrCopy(name, m_selectedChar, SELECTED_CHARS);
        Select(name, true);
    } else {
        GcCharacterInfo current;
        // With no selection the account client's current character is used, unless its state is
        // non-zero; then nothing is selected.
        GcGetCharacterByName(nullptr, &current);
        const wchar *name = nullptr;
        if (current.state) {
            m_selectedChar[0] = 0;
            HideInfo();
        } else {
            StrCopy(m_selectedChar, current.name, GC_NAME_CHARS);
            if (m_selectedChar[0])
                ShowInfo(m_selectedChar);
            else
                HideInfo();
            // Receivers get null for no selection, never an empty string.
            name = m_selectedChar[0] ? m_selectedChar : nullptr;
        }
        UpdateButtons();
        FrameNotifyParent(frame, CHARSELECT_NOTIFY_SELECTED, 0, (unsigned_ptr)name);
        if (!FrameIsValid(frame)) return;
        FrameSendMessage(Child(UI_CHAR_SELECT_SELECTOR), UI_CHAR_SELECTOR_MSG_SELECT, (void *)name, nullptr);
    }
    const i32 slot = SelectorSlot();
    // A negative slot means that the selector has no choice, and is stored as slot 0.
    m_currentSlot = slot < 0 ? 0 : (u32)slot;
}

// Sends one note per entry, first to the parent and then to the selector. An entry without a name
// is an empty slot and goes out with a null record and a null model.
void UiCharSelect::Populate(const TArray<CharListEntry> &list) {
    const u32 frame = m_frameId;
    for (u32 i = 0; i < list.Count(); ++i) {
        UiCharSlotNote note = {nullptr, nullptr};
        if (list[i].record.name[0]) {
            note.record = &list[i].record;
            note.model = NEW(UiCharModel);
            // A new model starts with a count of 0. This reference keeps it alive until both
            // receivers have seen the note; without it, a receiver's own AddRef and Release would
            // destroy the model too early.
            note.model->AddRef();
        }
        FrameNotifyParent(frame, CHARSELECT_NOTIFY_SLOT, 0, (unsigned_ptr)&note);
        if (FrameIsValid(frame))
            FrameSendMessage(Child(UI_CHAR_SELECT_SELECTOR), UI_CHAR_SELECTOR_MSG_ADD, &note, nullptr);
        // The pregame and the card keep their own references.
        if (note.model) note.model->Release();
        // The test comes after the release, so the reference taken above is given back even when
        // the screen was destroyed on the way.
        if (!FrameIsValid(frame)) return;
    }
}

i32 UiCharSelect::SelectorSlot() {
    // Stays -1 if the selector writes no answer, which callers treat as no slot.
    i32 slot = -1;
    FrameSendMessage(Child(UI_CHAR_SELECT_SELECTOR), UI_CHAR_SELECTOR_MSG_GET, nullptr, &slot);
    return slot;
}

// Null or an empty name clears the selection. The notify argument is false for selections
// requested by message, so that the parent is not told of them again.
void UiCharSelect::Select(const wchar *name, bool notify) {
    const u32 frame = m_frameId;
    if (name)
        StrCopy(m_selectedChar, name, SELECTED_CHARS);
    else
        m_selectedChar[0] = 0;
    if (Selected())
        ShowInfo(m_selectedChar);
    else
        HideInfo();
    UpdateButtons();
    // Points into m_selectedChar and not at the caller's string, so the receivers see the stored
    // name.
    const wchar *shown = Selected() ? m_selectedChar : nullptr;
    if (notify) {
        FrameNotifyParent(frame, CHARSELECT_NOTIFY_SELECTED, 0, (unsigned_ptr)shown);
        if (!FrameIsValid(frame)) return;
    }
    FrameSendMessage(Child(UI_CHAR_SELECT_SELECTOR), UI_CHAR_SELECTOR_MSG_SELECT, (void *)shown, nullptr);
}

void UiCharSelect::ShowInfo(const wchar *name) {
    // One UTF-16 unit takes at most three bytes in UTF-8, so 64 units need 192.
    char utf8[SELECTED_CHARS * 3];
    StrToUtf8(utf8, name, sizeof(utf8));
    LogPrintfA(1, "Character select: %s selected", utf8);
    // HideInfo only fades the panel out, so an earlier one is still there and just gets the new
    // name.
    if (const u32 info = Child(UI_CHAR_SELECT_INFO)) {
        FrameSendMessage(info, UI_CHAR_INFO_MSG_SET_CHARACTER, (void *)name, nullptr);
        FrameFadeOpacity(info, 0, 1, FADE_SECONDS, 0);
        return;
    }
    const u32 info = FrameCreate(m_frameId, 0, UI_CHAR_SELECT_INFO, UiCharInfoProc, (void *)name, u"Info");
    // The form is applied again because the info panel has only now been created and an earlier
    // pass could not reach it.
    FrameApplyForm(m_frameId, FORM);
    FrameSubclass(info, UiCharInfoBackgroundProc, 0);
    FrameSetLayer(info, 1);
    FrameFadeOpacity(info, 0, 1, FADE_SECONDS, FADE_FLAGS);
}

void UiCharSelect::HideInfo() {
    if (const u32 info = Child(UI_CHAR_SELECT_INFO)) FrameFadeOpacity(info, 1, 0, FADE_SECONDS, 0);
}

// Also run on enabling and disabling. With 8 characters in 8 slots both create buttons are off;
// with 7 they are on, provided the screen is enabled.
void UiCharSelect::UpdateButtons() {
    const bool enabled = FrameIsEnabled(m_frameId);
    const bool selected = Selected();
    auto set = [&](u32 code, bool on) {
        // A missing child is skipped, so this can run whether or not the buttons exist.
        if (const u32 child = Child(code)) FrameEnable(child, on ? 1 : 0);
    };
    auto show = [&](u32 code, bool on) {
        if (const u32 child = Child(code)) FrameShow(child, on ? 1 : 0);
    };
    show(UI_CHAR_SELECT_PLAY, selected);
    show(UI_CHAR_SELECT_CREATE, selected);
    show(UI_CHAR_SELECT_PLAY_NO_CHAR, !selected);
    show(UI_CHAR_SELECT_CREATE_NO_CHAR, !selected);
    const bool room = enabled && m_charCount < m_slotCount;
    set(UI_CHAR_SELECT_CREATE, room);
    set(UI_CHAR_SELECT_CREATE_NO_CHAR, room);
    const bool change = enabled && m_charCount > 0 && selected;
    set(UI_CHAR_SELECT_DELETE, change);
    set(UI_CHAR_SELECT_RENAME, change && RenameCreditsLeft());
    set(UI_CHAR_SELECT_EDIT_ACCOUNT, enabled);
    set(UI_CHAR_SELECT_LOGOUT, enabled);
    set(UI_CHAR_SELECT_PLAY, enabled && selected);
    set(UI_CHAR_SELECT_PLAY_NO_CHAR, enabled && selected);
    set(UI_CHAR_SELECT_STATUS_OVERRIDE, enabled && selected);
}

void UiCharSelect::OpenDialog(u32 code, FrameProc proc) {
    // The dialogs read the name through a pointer to the screen's selection.
    const wchar *selected = m_selectedChar;
    // The create parameter is the address of a local pointer and is gone when this method returns.
    // A dialog has to take the pointer out of it while it is being created.
    const u32 dialog = FrameCreate(m_frameId, 0x30, code, proc, (void *)&selected, nullptr);
    if (dialog) FrameSubclass(dialog, UiCtlDlgProc, 0);
}

// Decides between four outcomes: a forced rename, an error, playing at once, or a request to the
// account server. A selection is required; the callers make sure of it or rely on the buttons
// being disabled without one.
void UiCharSelect::Play() {
    ASSERTMSG(Selected(), "m_selectedChar[0]");
    GcCharacterInfo record;
    GcGetCharacterByName(m_selectedChar, &record);
    if (record.value == STATUS_RENAME_FIRST) {
        OpenDialog(UI_CHAR_SELECT_RENAME_DIALOG, UiCharRenameProc);
        return;
    }
    if (record.value) {
        UiErrorShowCode(m_frameId, ERROR_CONTEXT, record.value);
        return;
    }
    const wchar *current = GcGetCurrentCharacterName();
    // The selected character is already the current one, so no request is needed and the parent
    // can be told at once.
    if (current && !StrCmp(current, m_selectedChar, GC_NAME_CHARS)) {
        NotifyPlay(m_selectedChar);
        return;
    }
    // The screen stays disabled until the answer arrives. OnAppEvent then removes the wait dialog,
    // enables the screen and goes on with NotifyPlay.
    FrameEnable(m_frameId, 0);
    FrameCreate(m_frameId, 0, UI_CHAR_SELECT_PLAY_WAIT, DlgNetCancelProc, nullptr, nullptr);
    UiMsgScreenState state = {0, 0};
    FrameBroadcastMessage(UI_MSG_UI_SCREEN_STATE, &state, nullptr);
    GcRequestPlayCharacter(m_selectedChar);
}

// Reads the record again instead of taking it from Play, because it also runs after a request has
// been answered. The play record is on the stack, so the parent has to copy what it needs during
// the notification.
void UiCharSelect::NotifyPlay(const wchar *name) {
    GcCharacterInfo record;
    GcGetCharacterByName(name, &record);
    CharPlayRecord play;
    if (!UiCharPlayRecordFill(record, &play)) {
        // A summary count beyond the record's bytes is not handed on; the character is not played.
        char utf8[64];
        StrToUtf8(utf8, name, sizeof(utf8));
        LogPrintfA(2, "Character '%s' has a summary of %u bytes; it is not played.", utf8, record.summaryBytes);
        return;
    }
    const u32 status = Child(UI_CHAR_SELECT_STATUS_OVERRIDE);
    const i32 index = status ? CtlDropListGetSelection(status) : -1;
    // No list or no selection gives status 0, and so does a value outside the friend statuses.
    play.statusOverride = index >= 0 ? CtlDropListGetItemValue(status, (u32)index) : 0;
    if (play.statusOverride >= FRIEND_STATUSES) play.statusOverride = 0;
    FrameNotifyParent(m_frameId, CHARSELECT_NOTIFY_PLAY, 0, (unsigned_ptr)&play);
}

void UiCharSelect::RemoveCharacter(const wchar *name) {
    const u32 frame = m_frameId;
    // A completion naming no character of the account, or one while no character is listed, changes nothing.
    GcCharacterInfo record;
    GcGetCharacterByName(name, &record);
    // Looks the name up and compares it with what came back, so a lookup that returns a different
    // record is noticed.
    if (!m_charCount || !name || !name[0] || StrCmp(record.name, name, GC_NAME_CHARS)) return;
    FrameNotifyParent(frame, CHARSELECT_NOTIFY_REMOVED, 0, (unsigned_ptr)name);
    if (!FrameIsValid(frame)) return;
    FrameSendMessage(Child(UI_CHAR_SELECT_SELECTOR), UI_CHAR_SELECTOR_MSG_REMOVE, (void *)name, nullptr);
    if (!FrameIsValid(frame)) return;
    m_selectedChar[0] = 0;
    UpdateButtons();
    HideInfo();
    CharListRemoveFromSlotOrder(name);
    // The old count is kept to recognise the last character: a count of 1 becomes 0, and the
    // parent is asked for character creation with slot 0. If the screen is still there afterwards,
    // it is rebuilt like after any other removal.
    const u32 before = m_charCount--;
    if (before == 1) {
        m_selectedChar[0] = 0;
        HideInfo();
        UpdateButtons();
        FrameSendMessage(Child(UI_CHAR_SELECT_SELECTOR), UI_CHAR_SELECTOR_MSG_SELECT, nullptr, nullptr);
        FrameNotifyParent(frame, CHARSELECT_NOTIFY_CREATE, 0, 0);
        if (!FrameIsValid(frame)) return;
    }
    Rebuild(m_sortOrder);
}

void UiCharSelect::RefreshAccount() {
    const u32 frame = m_frameId;
    FrameApplyForm(frame, FORM);
    const u32 slots = CharListGetSlotCount();
    // Adds an empty card for each new slot: going from 8 to 10 runs for 8 and 9. A lower count
    // adds nothing. m_slotCount is the starting point, so it must not be updated before the loop.
    for (u32 i = m_slotCount; i < slots; ++i) {
        UiCharSlotNote note = {nullptr, nullptr};
        FrameNotifyParent(frame, CHARSELECT_NOTIFY_SLOT, 0, (unsigned_ptr)&note);
        if (!FrameIsValid(frame)) return;
        FrameSendMessage(Child(UI_CHAR_SELECT_SELECTOR), UI_CHAR_SELECTOR_MSG_ADD, &note, nullptr);
    }
    const bool credits = RenameCreditsLeft();
    FrameEnable(Child(UI_CHAR_SELECT_RENAME), credits ? 1 : 0);
    FrameSetOpacity(Child(UI_CHAR_SELECT_RENAME), credits ? 1.0f : 0.0f);
    m_slotCount = slots;
    UpdateSlotCountText();
}

void UiCharSelect::OnNotify(void *data) {
    const FrameNotifyData &n = *(const FrameNotifyData *)data;
    const u32 frame = m_frameId;
    // Notification 6 is the click, and the sound is played here once for the children instead of
    // in each case.
    if (n.notifyId == 6 && n.childCode != 0) UiSoundCreate(SOUND_CLICK, nullptr);
    switch (n.childCode) {
    case UI_CHAR_SELECT_LOGOUT:
        if (n.notifyId == 6) FrameNotifyParent(frame, CHARSELECT_NOTIFY_LOGOUT, 0, 0);
        break;
    case UI_CHAR_SELECT_PLAY:
    case UI_CHAR_SELECT_PLAY_NO_CHAR:
        if (n.notifyId == 6) Play();
        break;
    case UI_CHAR_SELECT_PURCHASE:
        if (n.notifyId == 6) UiLaunchUrl(URL_STORE);
        break;
    case UI_CHAR_SELECT_CREATE:
    case UI_CHAR_SELECT_CREATE_NO_CHAR:
        if (n.notifyId == 6) {
            i32 slot = SelectorSlot();
            // The selector may have no slot chosen; the last known one is used then.
            if (slot < 0) slot = (i32)m_currentSlot;
            FrameNotifyParent(frame, CHARSELECT_NOTIFY_CREATE, (u32)slot, 0);
            // The selection is dropped after the parent was told, and only if the screen still
            // exists.
            if (FrameIsValid(frame)) m_selectedChar[0] = 0;
        }
        break;
    case UI_CHAR_SELECT_DELETE:
        if (n.notifyId == 6) {
            ASSERTMSG(Selected(), "m_selectedChar[0]");
            OpenDialog(UI_CHAR_SELECT_DELETE_DIALOG, UiCharDeleteProc);
        }
        break;
    case UI_CHAR_SELECT_EDIT_ACCOUNT:
        if (n.notifyId == 6) FrameNotifyParent(frame, CHARSELECT_NOTIFY_EDIT_ACCOUNT, 0, 0);
        break;
    case UI_CHAR_SELECT_DELETE_DIALOG:
        // The screen is disabled for as long as the dialog exists, which also turns its buttons
        // off through OnEnable.
        if (n.notifyId == FRAME_NOTIFY_CREATED) FrameEnable(frame, 0);
        if (n.notifyId == FRAME_NOTIFY_DESTROYING) FrameEnable(frame, 1);
        if (n.notifyId == 6) {
            const wchar *name = (const wchar *)n.value2;
            ASSERTMSG(name, "name");
            FrameEnable(frame, 0);
            FrameCreate(frame, 0, UI_CHAR_SELECT_DELETE_WAIT, DlgNetCancelProc, nullptr, nullptr);
            GcRequestDeleteCharacter(name);
        }
        break;
    case UI_CHAR_SELECT_RENAME:
        if (n.notifyId == 6) OpenDialog(UI_CHAR_SELECT_PAID_RENAME_DIALOG, UiCharPaidRenameProc);
        break;
    case UI_CHAR_SELECT_PAID_RENAME_DIALOG:
    case UI_CHAR_SELECT_RENAME_DIALOG:
        if (n.notifyId == FRAME_NOTIFY_CREATED) FrameEnable(frame, 0);
        if (n.notifyId == FRAME_NOTIFY_DESTROYING) FrameEnable(frame, 1);
        if (n.notifyId == 6) {
            // Copied because value2 belongs to the sender, and the record is still needed for the
            // parent and the selector below.
            const CharRenameRecord rename = *(const CharRenameRecord *)n.value2;
            HideInfo();
            ShowInfo(rename.newName);
            StrCopy(m_selectedChar, rename.newName, GC_NAME_CHARS);
            FrameNotifyParent(frame, CHARSELECT_NOTIFY_NAME_CHANGED, 0, (unsigned_ptr)&rename);
            if (!FrameIsValid(frame)) return;
            FrameSendMessage(Child(UI_CHAR_SELECT_SELECTOR), UI_CHAR_SELECTOR_MSG_RENAME, (void *)&rename,
                             nullptr);
        }
        break;
    case UI_CHAR_SELECT_SELECTOR:
        if (n.notifyId == 7) {
            const UiCharSelectorChoice choice = *(const UiCharSelectorChoice *)n.value2;
            // Selecting comes first, because the play button pressed below ends in Play, which
            // requires a selected name.
            Select(choice.name, true);
            if (!FrameIsValid(frame)) return;
            m_currentSlot = choice.slot < 0 ? 0 : (u32)choice.slot;
            // Activating a card takes the same way as a click on the button: play for a character,
            // create for an empty slot.
            if (choice.activate)
                FrameSendMessage(Child(choice.name ? UI_CHAR_SELECT_PLAY : UI_CHAR_SELECT_CREATE),
                                 CTL_BTN_MSG_PRESS, nullptr, nullptr);
        }
        break;
    case UI_CHAR_SELECT_SORT:
        if (n.notifyId == 6) {
            // A value above the last known order falls back to slot order. The result is saved and
            // read again when the screen is next created.
            const u32 order = n.value1 <= CHAR_SORT_PVP ? n.value1 : CHAR_SORT_SLOT;
            PrefSetEnum((u32)PrefEnum::CharSortOrder, order);
            Rebuild(order);
        }
        break;
    case UI_CHAR_SELECT_DELETE_WAIT:
        if (n.notifyId == 7) GcCancel(GC_KIND_DELETE_CHARACTER);
        break;
    case UI_CHAR_SELECT_PLAY_WAIT:
        if (n.notifyId == 7) GcCancel(GC_KIND_PLAY_CHARACTER);
        break;
    case 3:
        // Children 3 and 4 take turns. A count of 2 shows child 3; its click swaps it for child 4;
        // notification 8 with a non-zero value lowers the count to 1 and brings child 3 back. At 0
        // child 3 stays hidden.
        if (n.notifyId == 6) {
            FrameFadeOpacity(Child(4), 0, 1, 0.5f, 2);
            FrameFadeOpacity(Child(3), 1, 0, 0.5f, 0);
        } else if (n.notifyId == 7) {
            m_noticeCount = (i32)n.value1;
            if (m_noticeCount) FrameFadeOpacity(Child(3), 0, 1, 0.5f, 0);
        }
        break;
    case 4:
        if (n.notifyId == 8) {
            if (n.value1) --m_noticeCount;
            if (m_noticeCount)
                FrameFadeOpacity(Child(3), 0, 1, 0.5f, 0);
            else
                FrameFadeOpacity(Child(3), 1, 0, 0.5f, 0);
            FrameFadeOpacity(Child(4), 1, 0, 0.5f, 0);
        }
        break;
    default: break;
    }
}

void UiCharSelect::OnAppEvent(void *data) {
    const FrameAppEventData &event = *(const FrameAppEventData *)data;
    const u32 frame = m_frameId;
    // The first four bytes are the result. Shorter data reads as 0, which means success, so the
    // cases that use the result check the size first.
    const u32 result = event.bytes >= 4 ? *(const u32 *)event.data : 0;
    switch (event.code) {
    case GC_EVENT_ACCESS_CHANGED: RefreshAccount(); break;
    case GC_EVENT_DELETE_CHARACTER: {
        if (event.bytes < sizeof(GcNameResult)) break;
        FrameDestroy(Child(UI_CHAR_SELECT_DELETE_WAIT));
        // Enabled before the removal, because UpdateButtons would otherwise still see a disabled
        // screen.
        FrameEnable(frame, 1);
        const GcNameResult &r = *(const GcNameResult *)event.data;
        if (result == 0) {
            wchar name[GC_NAME_CHARS];
            // RemoveCharacter passes the name on through several notifications, so it works on a
            // copy and not on the event's own bytes.
            StrCopy(name, r.name, GC_NAME_CHARS);
            RemoveCharacter(name);
        } else if (result != 1) {
            UiErrorShowFromEvent(frame, ERROR_CONTEXT, event.code, event.data);
        }
        break;
    }
    case GC_EVENT_PLAY_CHARACTER:
        if (event.bytes < 4) break;
        FrameDestroy(Child(UI_CHAR_SELECT_PLAY_WAIT));
        FrameEnable(frame, 1);
        if (result == 0) {
            // The selection can have been cleared while the answer was on its way; nothing is
            // played then.
            if (Selected()) NotifyPlay(m_selectedChar);
        } else if (result != 1) {
            UiErrorShowFromEvent(frame, ERROR_CONTEXT, event.code, event.data);
        }
        break;
    case GC_EVENT_CHARACTER_SUMMARY: Rebuild(m_sortOrder); break;
    case GC_EVENT_STORE_STATUS: {
        // The flags are the second 32-bit value, hence the 8 bytes. The first such event is used
        // and later ones are ignored, so the panel is not created twice.
        if (event.bytes < 8 || m_offerShown) break;
        m_offerShown = 1;
        m_offerFlags = ((const u32 *)event.data)[1];
        // The offer panel waits for its module: the flags are kept and answered to the offer query.
        if (const FrameProc panelProc = UiCharPurchasePanel()) {
            const u32 panel = FrameCreate(frame, 0, UI_CHAR_SELECT_PURCHASE, panelProc, nullptr, u"Purchase");
            // Sent before the form is applied, because the panel neither measures nor places its
            // children until it has the flags.
            FrameSendMessage(panel, UI_CHAR_PURCHASE_MSG_OFFER_FLAGS, (void *)(unsigned_ptr)m_offerFlags, nullptr);
            FrameApplyForm(frame, FORM);
        }
        break;
    }
    default: break;
    }
}

} // namespace

// The record is cleared first, so a refused one is all zero and a short summary is followed by
// zeros. The size is checked before the copy; a summary that exactly fills the buffer is accepted.
bool UiCharPlayRecordFill(const GcCharacterInfo &record, CharPlayRecord *play) {
    memset(play, 0, sizeof(*play));
    if (record.summaryBytes > CHAR_PLAY_SUMMARY_BYTES) return false;
    memcpy(play->characterId, record.characterId, 16);
    StrCopy(play->name, record.name, GC_NAME_CHARS);
    play->summaryBytes = record.summaryBytes;
    memcpy(play->summary, record.summary, record.summaryBytes);
    return true;
}

i32 UiCharSelectProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Picks out the messages that need the instance directly; an id without a case below goes on
    // to the general handler. Direct requests return 1, the two registered interface messages
    // return 0.
    if (hdr.msgId == FRAME_MSG_EX || hdr.msgId == FRAME_MSG_EX + 1 || hdr.msgId == FRAME_MSG_EX + 2 ||
        hdr.msgId == UI_MSG_MISSION_ACCOUNT_DATA || hdr.msgId == UI_MSG_CHAR_SELECT_17F) {
        UiCharSelect *s = UiCtlInstanceFromMsg<UiCharSelect>(hdr);
        switch (hdr.msgId) {
        case UI_CHAR_SELECT_MSG_CURRENT_SLOT:
            if (out) *(u32 *)out = s->m_currentSlot;
            return 1;
        case UI_CHAR_SELECT_MSG_PLAY_NAME:
            s->Select((const wchar *)data, false);
            // Selecting sends messages, so the frame is tested again. A null or empty name just
            // clears the selection and plays nothing.
            if (FrameIsValid(hdr.frameId) && s->Selected()) s->Play();
            return 1;
        case UI_CHAR_SELECT_MSG_SELECT_NAME: s->Select((const wchar *)data, false); return 1;
        case UI_MSG_MISSION_ACCOUNT_DATA: s->RefreshAccount(); return 0;
        case UI_MSG_CHAR_SELECT_17F:
            if (out) {
                // The caller must provide room for three 32-bit values. The flags are 0 until the
                // store status has arrived.
                u32 *answer = (u32 *)out;
                answer[0] = 0;
                answer[1] = s->m_offerFlags;
                answer[2] = 0;
            }
            return 0;
        }
    }
    return UiCtlInstanceFrameProc<UiCharSelect>(hdr, data, out);
}
