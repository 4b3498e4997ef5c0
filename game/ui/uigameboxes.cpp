// The Game frame's message boxes (the server's message and the travel prompt) and the stand-ins for
// screens whose module is not in this build: a game message box that says so in the player's words.
#include "base/core/assert.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiboxes.h"
#include "game/ui/uigame.h"
#include "game/ui/uiroot.h"

namespace {

constexpr u32 STYLES_SERVER_MESSAGE = 0x288000, STYLES_TRAVEL_PROMPT = 0x294000;
constexpr u32 STYLES_MISSING_BOX = 0x188000;
constexpr u32 TEXT_OK = 23, TEXT_TRAVEL_YES = 25, TEXT_TRAVEL_NO = 26;
constexpr u32 TEXT_LITERAL = 8, P_TEXT = 7; // "%str1%": a literal as a coded text
constexpr u32 NO_ANSWER = 0;

// Takes the game message box as base with the given styles; on creation sets the body and the buttons'
// captions, then pushes the game's dialog frame.
struct BoxButton {
    u32 child, text;
};
template <u32 Styles, const BoxButton *Buttons, u32 Count>
i32 GameBoxProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlDlgMsgProc;
        *base.styles |= Styles;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const u32 frame = hdr.frameId;
        for (u32 i = 0; i < Count; ++i) DlgMsgSetButtonText(frame, Buttons[i].child, TextEncodeId(Buttons[i].text));
        DlgMsgSetText(frame, *(const TextCoded **)data);
        FrameSubclass(frame, UiCtlDlgProc, 0);
        return result;
    }
    default: return FrameCallBaseProc(hdr, data, out);
    }
}

constexpr BoxButton s_serverButtons[] = {{DLG_MSG_CHILD_BTN_5, TEXT_OK}};
constexpr BoxButton s_travelButtons[] = {{DLG_MSG_CHILD_BTN_4, TEXT_TRAVEL_NO}, {DLG_MSG_CHILD_BTN_6, TEXT_TRAVEL_YES}};

// A screen that is not in this build: what it is called, and what the screen would tell the Game frame
// when the player leaves it (NO_ANSWER: nothing, and the screen stays in place without its box).
struct MissingScreen {
    const wchar *text;
    u32 answer;
    bool staysOpen;
};

template <const MissingScreen *Screen> class MissingScreenPanel : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        const TextCoded *text = TextEncode(TEXT_LITERAL, {TextParamText(P_TEXT, Screen->text)});
        m_box = UiBoxCreate(m_frameId, 0, STYLES_MISSING_BOX, text);
        UiBoxSetText(m_box, UI_BOX_BUTTON_5, TextEncodeId(TEXT_OK));
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        if (notify.childId != m_box || notify.notifyId != UI_BOX_NOTIFY_BUTTON_5) return;
        const u32 self = m_frameId;
        if (Screen->answer != NO_ANSWER) FrameNotifyParent(self, Screen->answer, 0, 0);
        if (!FrameIsValid(self) || FrameIsDestroying(self)) return;
        if (!Screen->staysOpen) {
            FrameDestroy(self);
        } else if (FrameIsValid(m_box)) {
            // The screen stays in place; its box goes, and with it the hold the box had on the input.
            FrameDestroy(m_box);
            m_box = 0;
        }
    }
    u32 m_box = 0;
};

constexpr MissingScreen s_accountCreate = {u"Account creation is not available in this build", 6, false};
constexpr MissingScreen s_accountEdit = {u"Account settings are not available in this build", 6, false};
constexpr MissingScreen s_charCreate = {u"Character creation is not available in this build", 6, false};
constexpr MissingScreen s_store = {u"The store is not available in this build", 6, false};
constexpr MissingScreen s_gameView = {u"The game world is not available in this build", NO_ANSWER, true};
constexpr MissingScreen s_skillTextOffer = {u"Concise skill descriptions are not available in this build",
                                            NO_ANSWER, false};

} // namespace

i32 UiGameServerMessageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return GameBoxProc<STYLES_SERVER_MESSAGE, s_serverButtons, arrsize(s_serverButtons)>(hdr, data, out);
}

i32 UiGameTravelPromptProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return GameBoxProc<STYLES_TRAVEL_PROMPT, s_travelButtons, arrsize(s_travelButtons)>(hdr, data, out);
}

i32 UiMissingAccountCreateProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<MissingScreenPanel<&s_accountCreate>>(hdr, data, out);
}

i32 UiMissingAccountEditProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<MissingScreenPanel<&s_accountEdit>>(hdr, data, out);
}

i32 UiMissingCharCreateProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<MissingScreenPanel<&s_charCreate>>(hdr, data, out);
}

i32 UiMissingStoreProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<MissingScreenPanel<&s_store>>(hdr, data, out);
}

i32 UiMissingGameViewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<MissingScreenPanel<&s_gameView>>(hdr, data, out);
}

i32 UiMissingSkillTextOfferProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<MissingScreenPanel<&s_skillTextOffer>>(hdr, data, out);
}

// ---- The pregame's dialogs while their modules are not in this build: the box stays, the pregame waits.
namespace {

constexpr MissingScreen s_login = {u"Login is not available in this build", NO_ANSWER, true};
constexpr MissingScreen s_charSelect = {u"Character selection is not available in this build", NO_ANSWER, true};
constexpr MissingScreen s_charType = {u"The choice of character type is not available in this build", 6, false};

} // namespace

i32 UiMissingLoginProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<MissingScreenPanel<&s_login>>(hdr, data, out);
}

i32 UiMissingCharSelectProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<MissingScreenPanel<&s_charSelect>>(hdr, data, out);
}

i32 UiMissingCharTypeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<MissingScreenPanel<&s_charType>>(hdr, data, out);
}
