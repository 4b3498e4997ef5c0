// The select screen's dialogs that change or remove a character on the account server: delete (type the
// name to confirm), rename (a character that must change its name before it plays) and paid rename (spends
// one of the account's rename credits).
#include "game/ui/char/chapi.h"
#include "game/ui/char/chint.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uiart.h"
#include "game/ui/uiboxes.h"
#include "game/ui/uiconfirmname.h"
#include "game/ui/uierror.h"
#include "game/ui/uinamecreator.h"
#include "net/gamelib/gmname.h"

#include <algorithm>
#include <cstring>

namespace {

// Collects and checks the names for a delete or a rename and, for a rename, carries the request
// through to its result. Deletion is a plain frame procedure that keeps a copy of the name and
// leaves the typing and layout to the confirm-name helpers. Both renames are one template:
// creation builds the rows, edits refresh the Send button, sending disables the dialog behind a
// wait, and the completion event is matched by names before it reopens the dialog or tells the
// parent and closes. The mark images are shared by the paid dialogs and live as long as the
// registered class.
constexpr u32 TEXT_DELETE_QUESTION = 469, TEXT_RENAME_CANCEL = 444, TEXT_RENAME_SEND = 445,
              TEXT_RENAME_OLD = 446;
constexpr u32 ERROR_CONTEXT = 3;
constexpr u32 EDGE_TOP = 16;

// Double indirection: a frame's create data points at the parameter, and the parameter points at
// the caller's name pointer. The result is only borrowed, so both users copy it at once.
const wchar *CreateName(void *param) {
    // Create parameter: a pointer to a pointer to the name.
    const wchar *const *name = (const wchar *const *)param;
    ASSERTMSG(name && *name, "createParam");
    return *name;
}

} // namespace

// ---- Delete.

i32 UiCharDeleteProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE: {
        wchar *name = StrDup(CreateName(*(void **)data));
        *hdr.param = name;
        // The copy is already in the parameter slot at this point, so a notify message handled
        // while these controls are built has a name to compare.
        UiConfirmNameCreate(frameId, TEXT_DELETE_QUESTION, name);
        break;
    }
    case FRAME_MSG_DESTROY:
        // Pairs with the StrDup at creation; clearing the slot afterwards keeps the freed name
        // from being read or freed again.
        if (*hdr.param) FREE(*hdr.param);
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_NOTIFY:
        if (UiConfirmNameNotify(frameId, (const wchar *)*hdr.param, *(const FrameNotifyData *)data)) return 0;
        break;
    case FRAME_MSG_SIZE: UiConfirmNameLayout(frameId, hdr.msgId, data); return 0;
    case FRAME_MSG_MEASURE: UiConfirmNameLayout(frameId, hdr.msgId, data); return 1;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Rename and paid rename.

namespace {

// Child codes. Codes 4 and 5 mean different controls in the two forms: 4 is the new name's entry
// in the plain form but the retyped old name in the paid one, so shared code goes through ENTRY.
enum : u32 {
    RENAME_CANCEL = 0,
    RENAME_SEND = 1,
    RENAME_WAIT = 2,
    // The rename dialog's name entry and old-name line.
    RENAME_ENTRY = 4,
    RENAME_OLD = 5,
    // The paid rename dialog's rows: the retyped old name, the new name's entry, the credits and the marks.
    PAID_RETYPE = 4,
    PAID_ENTRY = 5,
    PAID_CREDITS_TEXT = 6,
    PAID_RETYPE_CAPTION = 7,
    PAID_ENTRY_CAPTION = 8,
    PAID_CREDITS_MARK = 9,
    PAID_CREDITS_LINE = 10,
    PAID_RETYPE_MARK = 11,
    PAID_RETYPE_LINE = 12,
    PAID_CONFIRM = 13,
};

constexpr u32 TEXT_PAID_CREDITS = 87530, TEXT_PAID_RETYPE = 87531, TEXT_PAID_NEW_NAME = 87532;
constexpr u32 TEXT_PAID_NO_CREDITS = 87733, TEXT_PAID_HAS_CREDITS = 87734;
constexpr u32 TEXT_PAID_NOT_RETYPED = 87735, TEXT_PAID_RETYPED = 87736;
constexpr u32 TEXT_PAID_CONFIRM = 87755, TEXT_YES = 25, TEXT_NO = 26;
constexpr u32 ACCOUNT_FEATURE_RENAMES = 89;
constexpr u32 ART_MARKS = 157942;
constexpr u32 IMAGE_PASSED = 1, IMAGE_FAILED = 3;
constexpr float MARK_CAPTION_X = 32, MARK_CAPTION_RAISE = 8, RETYPE_WIDTH = 250;

// The marks shared by every paid rename dialog, made when the class registers.
HFrameImageList sm_imageList;

// Rename credits the account has left: the feature's count less the renames spent, never below zero.
u32 RemainingRenames() {
    // The compare comes first because the counts are unsigned: 2 credits with 3 used would wrap to
    // 4294967295 and count as credits left.
    const u32 credits = GcGetAccountFeature(ACCOUNT_FEATURE_RENAMES), used = GcGetPaidRenamesUsed();
    return credits < used ? 0 : credits - used;
}

// The paid form spends a rename credit: the user retypes the old name, sees the credits left, and confirms
// in a message box before the request goes; its request and completion event differ.
template <bool Paid> class UiCharRename final : public UiCtlInstance {
public:
    static constexpr u32 ENTRY = Paid ? PAID_ENTRY : RENAME_ENTRY;
    wchar m_oldCharacterName[GC_NAME_CHARS] = {};
    // Rewritten at each check of a valid entry and again on sending; while a request runs it has
    // to stay as sent, since Complete compares against it.
    wchar m_newCharacterName[GC_NAME_CHARS] = {};

    u32 Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    void OnCreate(void *data) override {
        StrCopy(m_oldCharacterName, CreateName(*(void **)data), GC_NAME_CHARS);
        FrameCreate(m_frameId, 0x222300, RENAME_CANCEL, UiCtlBtnProc,
                    (void *)TextEncodeId(TEXT_RENAME_CANCEL), nullptr);
        FrameCreate(m_frameId, 0x224300, RENAME_SEND, UiCtlBtnProc, (void *)TextEncodeId(TEXT_RENAME_SEND),
                    nullptr);
        if (Paid) {
            CreatePaidRows();
        } else {
            const u32 entry = FrameCreate(m_frameId, 0x300, RENAME_ENTRY, UiNameCreatorProc,
                                          (void *)(unsigned_ptr)NAME_CREATOR_CHARACTER, nullptr);
            FrameSetKeyFocus(entry);
            const TextParam params[] = {TextParamText(7, m_oldCharacterName), TextParamEnd()};
            FrameCreate(m_frameId, 0x300, RENAME_OLD, CtlTextProc,
                        (void *)TextEncode(TEXT_RENAME_OLD, params), nullptr);
        }
        // Reads the child controls, so it has to come after they exist.
        UpdateButtons();
        // Completion reaches OnAppEvent through this registration; without it the dialog would
        // stay disabled behind its wait.
        FrameRegisterMessage(m_frameId, FRAME_MSG_APP_EVENT);
    }
    void CreatePaidRows() {
        // Read once for the credit text and its mark, which stay as built; UpdateButtons asks
        // again for the Send button.
        const u32 remaining = RemainingRenames();
        FrameCreate(m_frameId, 0x300, PAID_RETYPE_CAPTION, CtlTextProc,
                    (void *)TextEncodeId(TEXT_PAID_RETYPE), nullptr);
        const u32 retype = FrameCreate(m_frameId, 0x2c300, PAID_RETYPE, UiCtlEditProc, nullptr, nullptr);
        FrameSetKeyFocus(retype);
        FrameCreate(m_frameId, 0x300, PAID_ENTRY_CAPTION, CtlTextProc,
                    (void *)TextEncodeId(TEXT_PAID_NEW_NAME), nullptr);
        FrameCreate(m_frameId, 0x300, PAID_ENTRY, UiNameCreatorProc,
                    (void *)(unsigned_ptr)NAME_CREATOR_CHARACTER, nullptr);
        const TextParam params[] = {TextParamText(7, m_oldCharacterName), TextParamNumber(1, remaining),
                                    TextParamEnd()};
        FrameCreate(m_frameId, 0x300, PAID_CREDITS_TEXT, CtlTextMlProc,
                    (void *)TextEncode(TEXT_PAID_CREDITS, params), nullptr);
        CtlImageListImage creditsMark{sm_imageList, remaining ? IMAGE_PASSED : IMAGE_FAILED};
        FrameCreate(m_frameId, 0x300, PAID_CREDITS_MARK, CtlImageListProc, &creditsMark, nullptr);
        FrameCreate(m_frameId, 0x20300, PAID_CREDITS_LINE, CtlTextProc,
                    (void *)TextEncodeId(remaining ? TEXT_PAID_HAS_CREDITS : TEXT_PAID_NO_CREDITS), nullptr);
        CtlImageListImage retypeMark{sm_imageList, IMAGE_FAILED};
        FrameCreate(m_frameId, 0x300, PAID_RETYPE_MARK, CtlImageListProc, &retypeMark, nullptr);
        // Retyped replaces this text as soon as UpdateButtons runs on an enabled dialog.
        FrameCreate(m_frameId, 0x20300, PAID_RETYPE_LINE, CtlTextProc,
                    (void *)TextEncodeId(TEXT_PAID_NEW_NAME), nullptr);
    }
    // Whether the edit box holds the old name, spaces trimmed; the retype mark and line follow it.
    bool Retyped() {
        // Twice the name length, so that surrounding spaces fit before trimming and a longer text
        // is not cut down to a match.
        wchar typed[GC_NAME_CHARS * 2] = {};
        CtlEditGetText(Child(PAID_RETYPE), arrsize(typed), typed);
        GmNameTrimSpaces(typed);
        const bool retyped = StrCmp(typed, m_oldCharacterName) == 0;
        CtlImageListSetImage(Child(PAID_RETYPE_MARK), sm_imageList, retyped ? IMAGE_PASSED : IMAGE_FAILED);
        CtlTextSetText(Child(PAID_RETYPE_LINE),
                       TextEncodeId(retyped ? TEXT_PAID_RETYPED : TEXT_PAID_NOT_RETYPED));
        return retyped;
    }
    void ReadNewName() {
        // Cleared first and closed with a zero after, so the name is terminated whatever the entry
        // writes within its limit.
        memset(m_newCharacterName, 0, sizeof(m_newCharacterName));
        FrameSendMessage(Child(ENTRY), UI_NAME_CREATOR_MSG_GET_TEXT, (void *)(unsigned_ptr)GC_NAME_CHARS,
                         m_newCharacterName);
        m_newCharacterName[GC_NAME_CHARS - 1] = 0;
    }
    bool NewNameAcceptable() {
        // Starts at 0, so an entry that does not answer counts as invalid.
        u32 valid = 0;
        FrameSendMessage(Child(ENTRY), UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
        if (!valid) return false;
        ReadNewName();
        return StrCmp(m_newCharacterName, m_oldCharacterName, GC_NAME_CHARS) != 0;
    }
    void UpdateButtons() {
        const bool enabled = FrameIsEnabled(m_frameId);
        FrameEnable(Child(RENAME_CANCEL), enabled ? 1 : 0);
        // While disabled this asks the entry nothing and so leaves m_newCharacterName alone. In
        // the paid test below, Retyped comes first in the chain because it also updates its mark
        // and line, which a false value to its left would skip.
        bool acceptable = enabled && NewNameAcceptable();
        // The paid form also wants the old name retyped and a credit left (the marks follow while enabled).
        if (Paid && enabled) acceptable = Retyped() && acceptable && RemainingRenames() > 0;
        FrameEnable(Child(RENAME_SEND), acceptable ? 1 : 0);
    }
    void OnEnable(void *data) override {
        // Reached when Send disables the frame and again when Complete enables it, so the buttons
        // follow the dialog's state.
        UpdateButtons();
        FrameEnable(Child(ENTRY), (u32)(unsigned_ptr)data);
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        const bool edited = n.childCode == ENTRY || (Paid && n.childCode == PAID_RETYPE);
        if (edited && n.notifyId == 6) UpdateButtons();
        if (n.childCode == RENAME_CANCEL && n.notifyId == 6) {
            FrameNotifyParent(m_frameId, 7, 0, 0);
            if (FrameIsValid(m_frameId)) FrameDestroy(m_frameId);
        }
        if (n.childCode == RENAME_SEND && n.notifyId == 6) {
            if (Paid) {
                // A credit is spent only once the user confirms.
                const u32 box =
                    UiBoxCreate(m_frameId, PAID_CONFIRM, 0x254000, TextEncodeId(TEXT_PAID_CONFIRM));
                FrameSendMessage(box, DLG_MSG_SET_BTN_6_TEXT, (void *)TextEncodeId(TEXT_YES), nullptr);
                FrameSendMessage(box, DLG_MSG_SET_BTN_4_TEXT, (void *)TextEncodeId(TEXT_NO), nullptr);
            } else {
                Send();
            }
        }
        // Button 6 carries the yes label; the other button needs no handling, as nothing has been
        // sent or disabled yet.
        if (Paid && n.childCode == PAID_CONFIRM && n.notifyId == DLG_MSG_NOTIFY_BTN_6) Send();
        // Cancelling the wait cancels the request; its completion (result 1) re-enables the dialog.
        if (n.childCode == RENAME_WAIT && n.notifyId == 7) GcCancel(GC_KIND_RENAME);
    }
    void Send() {
        // The order matters: the name is read while the dialog is still enabled, the disabled
        // state then keeps UpdateButtons from rereading it, and the wait exists before the
        // request, so even an immediate completion finds it.
        ReadNewName();
        FrameEnable(m_frameId, 0);
        FrameCreate(m_frameId, 0, RENAME_WAIT, DlgNetCancelProc, nullptr, nullptr);
        if (Paid)
            GcRequestPaidRename(m_oldCharacterName, m_newCharacterName);
        else
            GcRequestRenameCharacter(m_oldCharacterName, m_newCharacterName);
    }
    void OnAppEvent(void *data) override {
        const FrameAppEventData &event = *(const FrameAppEventData *)data;
        // Each form takes its own event code, and a payload too short for the result is dropped
        // before the cast.
        if (event.code != (Paid ? GC_EVENT_PAID_RENAME : GC_EVENT_RENAME) ||
            event.bytes < sizeof(GcRenameResult))
            return;
        Complete(*(const GcRenameResult *)event.data, event.code);
    }
    void Complete(const GcRenameResult &result, u32 eventCode) {
        // Held in a local because the parent may destroy the dialog during the notification, after
        // which members must not be read.
        const u32 frame = m_frameId;
        if (StrCmp(result.oldName, m_oldCharacterName, GC_NAME_CHARS) ||
            StrCmp(result.newName, m_newCharacterName, GC_NAME_CHARS)) {
            // Another dialog's request (or a server naming other names): not this dialog's completion.
            LogPrintfA(2, "Rename completion for other names ignored.");
            return;
        }
        FrameDestroy(Child(RENAME_WAIT));
        // Enabling runs OnEnable, which can read the entry into m_newCharacterName again, so the
        // record below is filled from the result and not from the member.
        FrameEnable(frame, 1);
        // Result 1 is a cancel and shows nothing; other errors show a message, and in both cases
        // the dialog stays open for another try.
        if (result.error == 1) return;
        if (result.error) {
            UiErrorShowFromEvent(frame, ERROR_CONTEXT, eventCode, &result);
            return;
        }
        CharRenameRecord rename;
        StrCopy(rename.oldName, result.oldName, GC_NAME_CHARS);
        StrCopy(rename.newName, result.newName, GC_NAME_CHARS);
        // Counted before the parent hears of it, so credits read during the notification already
        // include this rename.
        if (Paid) GcAddPaidRenameUsed();
        // The record is on the stack, so the parent has to copy what it keeps before returning.
        FrameNotifyParent(frame, 6, 0, (unsigned_ptr)&rename);
        if (FrameIsValid(frame)) FrameDestroy(frame);
    }
    void Layout(FrameRect margins, FrameVec2 *occupied) {
        // Serves both passes: with occupied set it measures, with null it places, so the two walk
        // the same rows in the same order. The margins are a private copy that shrinks from the
        // top as rows are added.
        const float line = FrameGetTextHeight(m_frameId);
        auto place = [&](u32 code, u32 flags, float width, bool exact = false) {
            FrameMarginsParams params{};
            // Width 0 passes no parameters at all; otherwise the value is a minimum, or the exact
            // width for the retype box.
            if (width) {
                params.inputMask =
                    exact ? FrameMarginsParams::INPUT_WIDTH : FrameMarginsParams::INPUT_WIDTH_MIN;
                params.width = width;
            }
            if (occupied)
                FrameMarginsMeasure(Child(code), flags, &margins, occupied, width ? &params : nullptr);
            else
                FrameMarginsPlace(Child(code), flags, &margins, width ? &params : nullptr);
        };
        auto row = [&] {
            if (occupied)
                FrameMarginsConsume(line, EDGE_TOP, &margins, occupied);
            else
                FrameMarginsInset(line, EDGE_TOP, &margins);
        };
        if (Paid) {
            // A mark with its caption beside it: the caption 32 units right of the mark's edge, 8 units
            // higher.
            auto marked = [&](u32 mark, u32 caption) {
                // Works on a copy, so the shift applies to the caption alone. The clamp keeps a
                // narrow dialog from inverting the rectangle: with x0 0 and x1 20 the caption
                // starts at 20, not 32.
                FrameRect beside = margins;
                beside.x0 = std::min(beside.x0 + MARK_CAPTION_X, beside.x1);
                beside.y1 += MARK_CAPTION_RAISE;
                place(mark, 276, 0);
                if (occupied)
                    FrameMarginsMeasure(Child(caption), 20, &beside, occupied, nullptr);
                else
                    FrameMarginsPlace(Child(caption), 20, &beside, nullptr);
                row();
            };
            place(PAID_CREDITS_TEXT, 276, 0);
            row();
            marked(PAID_CREDITS_MARK, PAID_CREDITS_LINE);
            place(PAID_RETYPE_CAPTION, 276, 0);
            row();
            place(PAID_RETYPE, 276, RETYPE_WIDTH, true);
            row();
            marked(PAID_RETYPE_MARK, PAID_RETYPE_LINE);
            place(PAID_ENTRY_CAPTION, 276, 0);
            row();
            place(PAID_ENTRY, 276, 0);
            row();
        } else {
            place(RENAME_OLD, 276, 0);
            row();
            place(RENAME_ENTRY, 276, 0);
        }
        place(RENAME_SEND, 137, 100);
        place(RENAME_CANCEL, 137, 100);
    }
    void OnSize(void *data) override { Layout(((const FrameMsgSize *)data)->frame, nullptr); }
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        FrameVec2 occupied{0, 0};
        // The width is capped at 450 units: 800 available is laid out as 450, and 300 stays 300.
        Layout({0, 0, std::min(m.availWidth, 450.0f), m.availHeight}, &occupied);
        *m.size = occupied;
    }
};

} // namespace

i32 UiCharRenameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<UiCharRename<false>>(hdr, data, out);
}

i32 UiCharPaidRenameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The two class messages are answered here since the image list belongs to the class, not to
    // one dialog; they never reach the instance procedure.
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!sm_imageList, "!sm_imageList");
        sm_imageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 26, {32, 32}, {64, 64},
                                                   UiArtFile(ART_MARKS), 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(sm_imageList);
        sm_imageList = nullptr;
        return 0;
    default: break;
    }
    return UiCtlInstanceFrameProc<UiCharRename<true>>(hdr, data, out);
}
