// The root's two global commands, pushed on the root's class chain: the exit prompt (game key 135) and the
// options window (game keys 141 and 193). Both windows are root children: 0 the options window, 1 the
// exit prompt. What is allowed, and how they look, follows the UI state.
#include "game/ui/uirootkeys.h"
#include "base/rtl/log.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/options/dlgoptions.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiboxes.h"
#include "game/ui/uigame.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 CHILD_OPTIONS = 0, CHILD_EXIT_PROMPT = 1;
constexpr u32 KEY_REGISTER_REPLACE = 4;
constexpr u32 OPTIONS_DLG_FLAGS = UI_DLG_CLOSE | UI_DLG_RESIZE_X | UI_DLG_RESIZE_Y | UI_DLG_TITLE; // 89
constexpr u32 OPTIONS_STYLES_GAME = 0x20, OPTIONS_STYLES_CUSTOMIZE = 0x2020, OPTIONS_STYLES_PREGAME = 0x1020;
constexpr u32 EXIT_STYLES = 0x354000, EXIT_STYLES_GAME_BUTTON = DLG_MSG_STYLE_BTN_2;
constexpr u32 TEXT_OPTIONS_TITLE = 1345, TEXT_EXIT_BODY = 1145;
constexpr u32 TEXT_YES = 25, TEXT_NO = 26, TEXT_CHAR_SELECT = 58772;

// Create and destroy both walk these two lists, so a key or message added here is registered and
// removed in step.
constexpr u32 s_keys[] = {UI_ROOT_KEY_OPTIONS_GAME, UI_ROOT_KEY_OPTIONS, UI_ROOT_KEY_EXIT};
constexpr u32 s_messages[] = {UI_MSG_GAME_TRANSFER_STARTED, UI_MSG_EXIT_PROMPT_REQUEST,
                              UI_MSG_OPTIONS_WINDOW_REQUEST};

void DestroyChild(u32 rootId, u32 code) {
    if (const u32 child = FrameGetChild(rootId, code)) FrameDestroy(child);
}

// Works as a toggle: an open window is closed, whichever of the two keys asks. Outside the game
// key 193 returns before that test, so it neither opens nor closes. In the game key 141 gives
// style 0x20 and key 193 gives 0x2020; in the other permitted states key 141 gives 0x1020.
void OnOptionsKey(u32 rootId, u32 key) {
    const i32 state = UiGetState();
    if (state == UI_STATE_LOADING || state == UI_STATE_NONE) return;
    u32 styles;
    if (state == UI_STATE_GAME) {
        styles = key == UI_ROOT_KEY_OPTIONS ? OPTIONS_STYLES_GAME : OPTIONS_STYLES_CUSTOMIZE;
    } else {
        if (key == UI_ROOT_KEY_OPTIONS_GAME) return;
        styles = OPTIONS_STYLES_PREGAME;
    }
    if (const u32 open = FrameGetChild(rootId, CHILD_OPTIONS)) {
        FrameDestroy(open);
        return;
    }
    const u32 window = FrameCreate(rootId, styles, CHILD_OPTIONS, DlgOptionsProc, nullptr, u"Options");
    FrameSubclass(window, UiCtlDlgProc, OPTIONS_DLG_FLAGS);
    FrameSetTitle(window, TextEncodeId(TEXT_OPTIONS_TITLE));
    u32 enumIndex = 0, osKey = 0;
    // enumIndex starts at 0, so this takes the first OS key bound to key 141, even when key 193
    // opened the window. With no binding, no hotkey is set.
    if (FrameKeyEnumOsKeys(UI_ROOT_KEY_OPTIONS, &enumIndex, &osKey))
        FrameSetHotkey(window, ConstKeyGetDisplayName(osKey));
    FrameApplyForm(rootId, u"UiOptions");
    LogPrintfA(1, "Options: shown");
}

void OnExitKey(u32 rootId) {
    const i32 state = UiGetState();
    if (state == UI_STATE_ACCOUNT_EDIT || state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING ||
        state == UI_STATE_GAME_LEAVING)
        return;
    // A second press while the prompt is up leaves the one prompt there.
    if (FrameGetChild(rootId, CHILD_EXIT_PROMPT)) return;
    const bool inGame = state == UI_STATE_GAME;
    // In the game an extra style bit asks for button 2, and button 4 changes its meaning:
    // character select there, "no" elsewhere. OnExitAnswer relies on the same split.
    const u32 box =
        UiBoxCreate(rootId, CHILD_EXIT_PROMPT, EXIT_STYLES | (inGame ? EXIT_STYLES_GAME_BUTTON : 0),
                    TextEncodeId(TEXT_EXIT_BODY));
    DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_6, TextEncodeId(TEXT_YES));
    if (inGame) {
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(TEXT_CHAR_SELECT));
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_2, TextEncodeId(TEXT_NO));
    } else {
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(TEXT_NO));
    }
    LogPrintfA(1, "Exit prompt: shown");
}

// Reads the state afresh rather than remembering what the prompt showed. Button 4 in the game
// leaves to character select; elsewhere the same button just closes the prompt. Notifications
// other than buttons 2, 4 and 6 fall through both branches, which covers one sent while the prompt
// is being destroyed.
void OnExitAnswer(u32 rootId, u32 notifyId) {
    const i32 state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING || state == UI_STATE_GAME_LEAVING)
        return;
    const bool inGame = state == UI_STATE_GAME;
    const bool leave = notifyId == DLG_MSG_NOTIFY_BTN_6 || (notifyId == DLG_MSG_NOTIFY_BTN_4 && inGame);
    if (leave) {
        DestroyChild(rootId, CHILD_EXIT_PROMPT);
        const u32 toCharSelect = notifyId == DLG_MSG_NOTIFY_BTN_4 ? 1 : 0;
        if (toCharSelect) g_missionCliSeam.Get()->missionCliResetChapterAccessMasks();
        UiMsgSessionReset reset{1, toCharSelect};
        FrameBroadcastMessage(UI_MSG_GAME_SESSION_RESET, &reset, nullptr);
        // A handler of the reset broadcast may have destroyed the root, so its id is tested before
        // the options window is looked up under it.
        if (FrameIsValid(rootId)) DestroyChild(rootId, CHILD_OPTIONS);
    } else if (notifyId == DLG_MSG_NOTIFY_BTN_4 || notifyId == DLG_MSG_NOTIFY_BTN_2) {
        DestroyChild(rootId, CHILD_EXIT_PROMPT);
    }
}

} // namespace

void UiRootOnKey(u32 rootId, const FrameKeyMsg &key) {
    switch (key.key) {
    case UI_ROOT_KEY_EXIT: OnExitKey(rootId); break;
    case UI_ROOT_KEY_OPTIONS:
    case UI_ROOT_KEY_OPTIONS_GAME: OnOptionsKey(rootId, key.key); break;
    default: break;
    }
}

// Request messages are turned into key records and go through UiRootOnKey, so they obey the same
// state rules as a key press. Handled messages still travel on to the base procedure.
i32 UiRootKeysProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 rootId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        for (u32 key : s_keys) FrameRegisterKey(rootId, key, KEY_REGISTER_REPLACE);
        for (u32 msg : s_messages) FrameRegisterMessage(rootId, msg);
        break;
    case FRAME_MSG_DESTROY:
        for (u32 key : s_keys) FrameUnregisterKey(rootId, key, KEY_REGISTER_REPLACE);
        for (u32 msg : s_messages) FrameUnregisterMessage(rootId, msg);
        break;
    case FRAME_MSG_KEY_DOWN: UiRootOnKey(rootId, *(const FrameKeyMsg *)data); break;
    case UI_MSG_EXIT_PROMPT_REQUEST: UiRootOnKey(rootId, {UI_ROOT_KEY_EXIT, 0, 0}); break;
    case UI_MSG_OPTIONS_WINDOW_REQUEST: UiRootOnKey(rootId, {UI_ROOT_KEY_OPTIONS, 0, 0}); break;
    case UI_MSG_GAME_TRANSFER_STARTED:
        DestroyChild(rootId, CHILD_EXIT_PROMPT);
        DestroyChild(rootId, CHILD_OPTIONS);
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        // The root's other children, such as the boxes 8 and 9, do not match here, and their
        // notifications pass on to the base procedure.
        if (notify.childCode == CHILD_EXIT_PROMPT) OnExitAnswer(rootId, notify.notifyId);
        break;
    }
    default: break;
    }
    // An exit answer can end with the root destroyed. The base procedure must then not run on a
    // dead frame id, and 0 is returned instead.
    if (!FrameIsValid(rootId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}
