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
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uiconfirmname.h"
#include "game/ui/uierror.h"
#include "game/ui/uinamecreator.h"
#include "net/gamelib/gmname.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr u32 TEXT_DELETE_QUESTION = 469, TEXT_RENAME_CANCEL = 444, TEXT_RENAME_SEND = 445, TEXT_RENAME_OLD = 446;
constexpr u32 ERROR_CONTEXT = 3;
constexpr u32 EDGE_TOP = 16;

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
    case FRAME_MSG_CREATE: {
        wchar *name = StrDup(CreateName(*(void **)data));
        *hdr.param = name;
        UiConfirmNameCreate(frameId, TEXT_DELETE_QUESTION, name);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (*hdr.param) FREE(*hdr.param);
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_NOTIFY:
        if (UiConfirmNameNotify(frameId, (const wchar *)*hdr.param, *(const FrameNotifyData *)data)) return 0;
        break;
    case FRAME_MSG_SIZE:
        UiConfirmNameLayout(frameId, hdr.msgId, data);
        return 0;
    case FRAME_MSG_MEASURE:
        UiConfirmNameLayout(frameId, hdr.msgId, data);
        return 1;
    default: break;
    }
    return CtlDefDlgProc(hdr, data, out);
}

// ---- Rename and paid rename.

namespace {

enum : u32 {
    RENAME_CANCEL = 0,
    RENAME_SEND = 1,
    RENAME_WAIT = 2,
    RENAME_ENTRY = 4,
    RENAME_OLD = 5,
};

// The paid form spends a rename credit (its request and completion event differ); the credit and retyped-name
// rows of the paid form are not built yet.
template <bool Paid> class UiCharRename final : public UiCtlInstance {
public:
    wchar m_oldCharacterName[GC_NAME_CHARS] = {};
    wchar m_newCharacterName[GC_NAME_CHARS] = {};

    u32 Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    void OnCreate(void *data) override {
        StrCopy(m_oldCharacterName, CreateName(*(void **)data), GC_NAME_CHARS);
        FrameCreate(m_frameId, 0x222300, RENAME_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_RENAME_CANCEL),
                    nullptr);
        FrameCreate(m_frameId, 0x224300, RENAME_SEND, UiCtlBtnProc, (void *)TextEncodeId(TEXT_RENAME_SEND),
                    nullptr);
        const u32 entry = FrameCreate(m_frameId, 0x300, RENAME_ENTRY, UiNameCreatorProc,
                                      (void *)(unsigned_ptr)NAME_CREATOR_CHARACTER, nullptr);
        FrameSetKeyFocus(entry);
        const TextParam params[] = {TextParamText(7, m_oldCharacterName), TextParamEnd()};
        FrameCreate(m_frameId, 0x300, RENAME_OLD, CtlTextProc, (void *)TextEncode(TEXT_RENAME_OLD, params), nullptr);
        UpdateButtons();
        FrameRegisterMessage(m_frameId, FRAME_MSG_APP_EVENT);
    }
    void ReadNewName() {
        memset(m_newCharacterName, 0, sizeof(m_newCharacterName));
        FrameSendMessage(Child(RENAME_ENTRY), UI_NAME_CREATOR_MSG_GET_TEXT, (void *)(unsigned_ptr)GC_NAME_CHARS,
                         m_newCharacterName);
        m_newCharacterName[GC_NAME_CHARS - 1] = 0;
    }
    bool NewNameAcceptable() {
        u32 valid = 0;
        FrameSendMessage(Child(RENAME_ENTRY), UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
        if (!valid) return false;
        ReadNewName();
        return StrCmp(m_newCharacterName, m_oldCharacterName, GC_NAME_CHARS) != 0;
    }
    void UpdateButtons() {
        const bool enabled = FrameIsEnabled(m_frameId);
        FrameEnable(Child(RENAME_CANCEL), enabled ? 1 : 0);
        FrameEnable(Child(RENAME_SEND), enabled && NewNameAcceptable() ? 1 : 0);
    }
    void OnEnable(void *data) override {
        UpdateButtons();
        FrameEnable(Child(RENAME_ENTRY), (u32)(unsigned_ptr)data);
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == RENAME_ENTRY && n.notifyId == 6) UpdateButtons();
        if (n.childCode == RENAME_CANCEL && n.notifyId == 6) {
            FrameNotifyParent(m_frameId, 7, 0, 0);
            if (FrameIsValid(m_frameId)) FrameDestroy(m_frameId);
        }
        if (n.childCode == RENAME_SEND && n.notifyId == 6) {
            ReadNewName();
            FrameEnable(m_frameId, 0);
            FrameCreate(m_frameId, 0, RENAME_WAIT, DlgNetCancelProc, nullptr, nullptr);
            if (Paid)
                GcRequestPaidRename(m_oldCharacterName, m_newCharacterName);
            else
                GcRequestRenameCharacter(m_oldCharacterName, m_newCharacterName);
        }
        // Cancelling the wait cancels the request; its completion (result 1) re-enables the dialog.
        if (n.childCode == RENAME_WAIT && n.notifyId == 7) GcCancel(GC_KIND_RENAME);
    }
    void OnAppEvent(void *data) override {
        const FrameAppEventData &event = *(const FrameAppEventData *)data;
        if (event.code != (Paid ? GC_EVENT_PAID_RENAME : GC_EVENT_RENAME) || event.bytes < sizeof(GcRenameResult))
            return;
        Complete(*(const GcRenameResult *)event.data, event.code);
    }
    void Complete(const GcRenameResult &result, u32 eventCode) {
        const u32 frame = m_frameId;
        if (StrCmp(result.oldName, m_oldCharacterName, GC_NAME_CHARS) ||
            StrCmp(result.newName, m_newCharacterName, GC_NAME_CHARS)) {
            // Another dialog's request (or a server naming other names): not this dialog's completion.
            LogPrintfA(2, "Rename completion for other names ignored.");
            return;
        }
        FrameDestroy(Child(RENAME_WAIT));
        FrameEnable(frame, 1);
        if (result.error == 1) return;
        if (result.error) {
            UiErrorShowFromEvent(frame, ERROR_CONTEXT, eventCode, &result);
            return;
        }
        CharRenameRecord rename;
        StrCopy(rename.oldName, result.oldName, GC_NAME_CHARS);
        StrCopy(rename.newName, result.newName, GC_NAME_CHARS);
        if (Paid) GcAddPaidRenameUsed();
        FrameNotifyParent(frame, 6, 0, (unsigned_ptr)&rename);
        if (FrameIsValid(frame)) FrameDestroy(frame);
    }
    void Layout(FrameRect margins, FrameVec2 *occupied) {
        const float line = FrameGetTextHeight(m_frameId);
        auto place = [&](u32 code, u32 flags, float width) {
            FrameMarginsParams params{};
            if (width) {
                params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
                params.width = width;
            }
            if (occupied)
                FrameMarginsMeasure(Child(code), flags, &margins, occupied, width ? &params : nullptr);
            else
                FrameMarginsPlace(Child(code), flags, &margins, width ? &params : nullptr);
        };
        place(RENAME_OLD, 276, 0);
        if (occupied)
            FrameMarginsConsume(line, EDGE_TOP, &margins, occupied);
        else
            FrameMarginsInset(line, EDGE_TOP, &margins);
        place(RENAME_ENTRY, 276, 0);
        place(RENAME_SEND, 137, 100);
        place(RENAME_CANCEL, 137, 100);
    }
    void OnSize(void *data) override { Layout(((const FrameMsgSize *)data)->frame, nullptr); }
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        FrameVec2 occupied{0, 0};
        Layout({0, 0, std::min(m.availWidth, 450.0f), m.availHeight}, &occupied);
        *m.size = occupied;
    }
};

} // namespace

i32 UiCharRenameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<UiCharRename<false>>(hdr, data, out);
}

i32 UiCharPaidRenameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<UiCharRename<true>>(hdr, data, out);
}
