// The login dialog, the login control host and its one page, the login control (account field with its
// suffix, remember check box, password field), and the re-authentication dialog.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/install/install.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/account/actapi.h"
#include "game/ui/account/actint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/controls/uictlurl.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uiapi.h"
#include "game/ui/uierror.h"
#include "game/ui/uiseam.h"
#include "net/diaglib/diaglib.h"
#include "net/gamelib/gmname.h"

#include <cstring>

namespace {

// Indexes into the stored preferences. PREF_FLAG_REMEMBER decides whether the stored email is used
// at creation and whether it is kept after a successful login.
constexpr u32 PREF_FLAG_REMEMBER = 45;
constexpr u32 PREF_STRING_EMAIL = 0, PREF_STRING_CHARACTER = 2;
// Parameter strings that override the stored preferences when they are not empty.
constexpr u32 PARAM_STRING_EMAIL = 39, PARAM_STRING_CHARACTER = 38;
constexpr u32 TEXT_LOGIN = 173, TEXT_CREATE = 174, TEXT_FORGOT = 177, TEXT_TERRITORY = 47364;
constexpr u32 TEXT_NET_DIAG = 82770, TEXT_BAD_EMAIL = 1276, TEXT_TAB = 89218;
constexpr u32 TEXT_ACCOUNT = 171, TEXT_PASSWORD = 172, TEXT_REMEMBER = 175;
constexpr u32 TEXT_REAUTH_TITLE = 343, TEXT_REAUTH_LOGIN = 344, TEXT_REAUTH_CANCEL = 345;
constexpr u32 URL_FORGOT = 11, URL_LINK_SUPPORT = 13;
// Result codes that the GC_EVENT_LOGIN handlers treat specially. ERROR_PSEUDO is swapped for
// ERROR_PSEUDO_SHOWN just before the error text is shown; other codes are shown as received.
constexpr u32 ERROR_CANCELLED = 1, ERROR_LOGGED_OUT = 8, ERROR_PSEUDO = 3039, ERROR_PSEUDO_SHOWN = 247;
constexpr u32 ERROR_REAUTH_OWN = 11;
constexpr u32 LANGUAGE_KOREAN = 1, LANGUAGE_CHT = 6, LANGUAGE_CHS = 7, LANGUAGE_JPN = 8;
// Used in two places: as the territory code of the first drop list row, and as the starting user
// data of a new suffix label. No entry in s_suffixes has this code, so looking it up yields null.
constexpr u32 CODE_NONE = 7;
constexpr u32 COLOR_LINK = 0xFFFFEAB8, COLOR_LINK_HOVER = 0xFFFFF5DF, COLOR_SUFFIX = 0x60FFFFFF;
// Flags for the check at submit time. AccountMark passes just EMAIL_FLAG_BACKSLASH_AT while the
// user types, so the two checks are not the same.
constexpr u32 EMAIL_CHECK_FLAGS = EMAIL_FLAG_NO_DOT | EMAIL_FLAG_BACKSLASH_AT;
constexpr float SUFFIX_GAP = 4;

// Child codes of the login dialog. They arrive as childCode in DlgOnNotify and are the keys for
// FrameGetChild, so each must stay unique within the dialog.
enum : u32 {
    DLG_HOST = 1,
    DLG_BTN_LOGIN = 2,
    DLG_BTN_CREATE = 3,
    DLG_DRP_TERRITORY = 4,
    DLG_TXT_TERRITORY = 5,
    DLG_BTN_FORGOT = 6,
    DLG_URL_SUPPORT = 8,
    DLG_BTN_NET_DIAG = 9,
    DLG_ERROR_QUICK = 10,
    DLG_WAIT = 11,
    DLG_ERROR = 12,
};
// Child codes of the login control. The remember box exists only without
// ACT_CTL_LOGIN_STYLE_NO_REMEMBER.
enum : u32 {
    CTL_TXT_ACCOUNT = 0,
    CTL_EDIT_ACCOUNT = 1,
    CTL_BTN_REMEMBER = 2,
    CTL_TXT_PASSWORD = 3,
    CTL_EDIT_PASSWORD = 4,
};
// Child codes of the re-authentication dialog. The three error codes select what happens when the
// message is closed; see the notify handler in AuthProc.
enum : u32 {
    AUTH_TITLE = 0,
    AUTH_HOST = 1,
    AUTH_BTN_LOGIN = 2,
    AUTH_BTN_CANCEL = 3,
    AUTH_WAIT = 4,
    AUTH_ERROR_FOCUS = 5,
    AUTH_ERROR_QUICK = 6,
    AUTH_ERROR = 7,
};
constexpr u32 SUFFIX_LABEL = 0;

// Pairs a suffix code, as returned by ActCtlLoginSuffixCode, with the text appended to the account
// name.
struct Suffix {
    u32 code;
    const wchar *text;
};
constexpr Suffix s_suffixes[] = {
    {1, u"@brevant"}, {3, u"@brevtaiwan"}, {4, u"@brevjapan"}, {5, u"@china-north"}, {6, u"@china-south"}};
// One drop list row: text is the label id, value is the login territory sent to the account field,
// and code is matched against ActDlgLoginTerritoryCode.
struct TerritoryItem {
    u32 text, value, code;
};
// In each row value equals the row index. Keep it so: DlgOnNotify uses the selected value1 as an
// index into this table, while the list items are added with value as their payload.
constexpr TerritoryItem s_territoryItems[] = {{47369, 0, 7}, {47368, 1, 5}, {47759, 2, 6}};

// Returns -1 when GcGetHelloValue reports a nonzero status. That value matches none of the
// territories compared in ActCtlLoginSuffixCode or ActDlgLoginTerritoryCode, so both fall through
// to their defaults.
i32 ServerTerritory() {
    u32 territory = 0;
    return GcGetHelloValue(&territory) == 0 ? (i32)territory : -1;
}

// The answer starts at zero, so a message that nobody answers counts as "no"; for CAN_SUBMIT this
// leaves the login button disabled.
u32 HostAnswer(u32 host, u32 msg) {
    u32 answer = 0;
    FrameSendMessage(host, msg, nullptr, &answer);
    return answer;
}

// Creates a link-style button. The colours are passed by address, hence the local copies, and
// UiCtlBulletProc is layered on top of the text button's own procedure.
u32 CreateTextButton(u32 parent, u32 code, u32 textId, const wchar *name) {
    const u32 id = FrameCreate(parent, 0, code, CtlTextBtnProc, (void *)TextEncodeId(textId), name);
    const u32 color = COLOR_LINK, hover = COLOR_LINK_HOVER;
    FrameSendMessage(id, CTL_TEXTBTN_MSG_SET_COLOR, (void *)&color, nullptr);
    FrameSendMessage(id, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, (void *)&hover, nullptr);
    FrameSubclass(id, UiCtlBulletProc, 0);
    return id;
}

// Shows the cancel box and starts listening for app events. This is the sole place that registers
// for them, so a login request must be preceded by this call or its result has no registered
// listener here.
void StartWait(u32 frameId, u32 code) {
    FrameCreate(frameId, 0, code, DlgNetCancelProc, nullptr, nullptr);
    FrameRegisterMessage(frameId, FRAME_MSG_APP_EVENT);
}

// Undoes StartWait. The result handlers call it before acting on the result, so the cancel box is
// gone before an error box appears or the parent is notified.
void StopWait(u32 frameId, u32 code) {
    ActDestroyChild(frameId, code);
    FrameUnregisterMessage(frameId, FRAME_MSG_APP_EVENT);
}

// ---- The login dialog.
struct LoginDialog {
    // Last value received with GC_EVENT_EMAIL_STATUS, zero until then. It is held here because it
    // arrives separately from the login result, and is passed to the parent on success.
    u32 emailStatus;
};

// The question travels from the host to its current page and ends in CtlCanSubmit, so the button
// follows the rule used for typed changes.
void DlgRefreshLogin(u32 frameId) {
    const u32 host = FrameGetChild(frameId, DLG_HOST);
    FrameEnable(FrameGetChild(frameId, DLG_BTN_LOGIN), HostAnswer(host, ACT_CTL_LOGIN_MSG_CAN_SUBMIT));
}

// Brings the dialog back after a failed or cancelled attempt. Clearing the password makes the
// control send notification 6, which updates the login button again, so the refresh above it is
// not the final state. Focus comes last, since CtlFocus looks at whether the account field is
// enabled.
void DlgReenable(u32 frameId) {
    const u32 host = FrameGetChild(frameId, DLG_HOST);
    FrameEnable(frameId, 1);
    FrameEnable(host, 1);
    DlgRefreshLogin(frameId);
    FrameSendMessage(host, ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    FrameSendMessage(host, ACT_CTL_LOGIN_MSG_FOCUS, nullptr, nullptr);
}

// Turns language and server territory into a row and applies it to both the list and the account
// field. For example, LANGUAGE_CHS gives code 5, which is row 1 with value 1, and the account
// field then uses suffix code 5.
void ActDlgLoginSelectTerritory(u32 frameId, u32 language) {
    const u32 drop = FrameGetChild(frameId, DLG_DRP_TERRITORY);
    const u32 code = ActDlgLoginTerritoryCode(language, ServerTerritory());
    // Stays -1 if no row has the code. The list then falls back to row 0 and the account field
    // keeps its current territory.
    i32 selected = -1;
    for (u32 i = 0; i < arrsize(s_territoryItems); ++i)
        if (s_territoryItems[i].code == code) selected = (i32)i;
    FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_SELECTION,
                     (void *)(unsigned_ptr)(selected < 0 ? 0 : selected), nullptr);
    if (selected >= 0)
        FrameSendMessage(FrameGetChild(frameId, DLG_HOST), ACT_CTL_LOGIN_MSG_SET_TERRITORY,
                         (void *)(unsigned_ptr)s_territoryItems[selected].value, nullptr);
    // Visibility is separate from selection: the territory has already been applied above even
    // when the list and its label are hidden.
    const int install = InGetTerritory();
    const u32 shown = install == 5 || install == 6 || language == LANGUAGE_CHS;
    FrameShow(drop, shown);
    FrameShow(FrameGetChild(frameId, DLG_TXT_TERRITORY), shown);
}

// Starts a login with the fields' contents, or with the given password in place of the typed one
// when it is not null. The dialog and host are disabled first and stay so until DlgReenable runs,
// which happens on cancellation or once the error is dealt with. The outcome arrives later, in
// DlgOnLogin.
void ActDlgLoginSubmit(u32 frameId, const wchar *password) {
    const u32 host = FrameGetChild(frameId, DLG_HOST);
    FrameEnable(frameId, 0);
    FrameEnable(host, 0);
    LoginCredentials credentials;
    // The account comes back with its suffix already appended, so the check below sees the full
    // address rather than just the typed part.
    FrameSendMessage(host, ACT_CTL_LOGIN_MSG_GET_CREDENTIALS, nullptr, &credentials);
    if (password) StrCopy(credentials.password, password, PASSWORD_CHARS);
    wchar checked[ACCOUNT_CHARS + 1];
    // The checked text is used in the error message, while GcLogin receives credentials.account.
    if (GmEmailValidate(checked, credentials.account, ACCOUNT_CHARS + 1, EMAIL_CHECK_FLAGS) !=
        EMAIL_RESULT_OK) {
        const u32 error = UiErrorShowText(
            frameId, DLG_ERROR, TextEncode(TEXT_BAD_EMAIL, {TextParamText(TEXT_PARAM_STR1, checked)}), 0, 1);
        FrameSetSize(error, {500, 500});
        // This path returns before StartWait, so no request is sent. The dialog remains disabled
        // until the error box sends notification 6, which DlgOnNotify answers with DlgReenable.
        ActWipe(&credentials, sizeof(credentials));
        return;
    }
    // The wait box and event registration must be in place before GcLogin, because the result is
    // delivered as an app event.
    StartWait(frameId, DLG_WAIT);
    g_uiFriendCliSeam.Get()->friendListReset();
    // The character name comes from the parameter string, not from the stored preference read at
    // creation.
    GcLogin(credentials.account, credentials.password, ParamGetString(PARAM_STRING_CHARACTER));
    // Clears the plain text password from the stack; the early return above does the same.
    ActWipe(&credentials, sizeof(credentials));
}

// Handles the outcome of GcLogin: success goes to the parent, cancellation just reopens the
// dialog, and the remaining errors show a message.
void DlgOnLogin(u32 frameId, LoginDialog *dlg, const FrameAppEventData &event) {
    GcLoginResult result{};
    // Copies no more than the structure holds. If the event is shorter, the fields it lacks stay
    // zero from the initialiser.
    memcpy(&result, event.data, event.bytes < sizeof(result) ? event.bytes : sizeof(result));
    StopWait(frameId, DLG_WAIT);
    // Logged before the switch, so the log holds the received code even when another one is shown
    // to the user.
    if (result.error) LogPrintfA(1, "OnAccountLogin err=%u", result.error);
    switch (result.error) {
    case 0: {
        // With the remember flag off, the stored address is overwritten with an empty one, so an
        // earlier remembered address is dropped on the next successful login.
        PrefSetString(PREF_STRING_EMAIL, PrefGetFlag(PREF_FLAG_REMEMBER) ? result.email : u"");
        PrefSetString(PREF_STRING_CHARACTER, u"");
        g_missionCliSeam.Get()->missionCliResetChapterAccessMasks();
        LogPrintfA(1, "Login: logged in");
        // Both the structure and the result it points to live on this stack frame. A parent that
        // needs them after the notification returns has to copy them.
        const ActLoginDone done{&result, dlg->emailStatus};
        FrameNotifyParent(frameId, 6, 0, (unsigned_ptr)&done);
        break;
    }
    case ERROR_CANCELLED: DlgReenable(frameId); break;
    case ERROR_PSEUDO:
        // This message does not hold the dialog: DlgReenable runs at once, and closing the box
        // merely destroys it. DLG_ERROR instead keeps the dialog disabled until it is closed.
        result.error = ERROR_PSEUDO_SHOWN;
        UiErrorShowFromEvent(frameId, DLG_ERROR_QUICK, GC_EVENT_LOGIN, &result);
        DlgReenable(frameId);
        break;
    // Logs out first, then falls through to show the error like the other failures.
    case ERROR_LOGGED_OUT: GcLogout(); [[fallthrough]];
    default: UiErrorShowFromEvent(frameId, DLG_ERROR, GC_EVENT_LOGIN, &result); break;
    }
}

// The folder is created before the log path is built from it, so the diagnostic dialog gets a path
// whose directory has been requested even on a new user profile.
void DlgRunNetDiag() {
    SndStopAll(100);
    wchar folder[260], path[260];
    InGetUserDataPath(folder, arrsize(folder));
    PathCreateDirectory(folder, 0);
    PathCombine(path, folder, u"NetworkDiag.log", arrsize(path));
    DiagRunDialog(path);
}

void DlgOnNotify(u32 frameId, const FrameNotifyData &note) {
    switch (note.childCode) {
    case DLG_HOST:
        // Notification 6 starts in the login control and passes through the page control and host.
        // Its value1 is the CtlCanSubmit answer, so no new query is needed.
        if (note.notifyId == 6) FrameEnable(FrameGetChild(frameId, DLG_BTN_LOGIN), note.value1);
        break;
    case DLG_BTN_LOGIN:
        // Null means the password is taken from the edit field.
        if (note.notifyId == FRAME_NOTIFY_EX) ActDlgLoginSubmit(frameId, nullptr);
        break;
    case DLG_BTN_CREATE:
        if (note.notifyId == FRAME_NOTIFY_EX) FrameNotifyParent(frameId, 7, 0, 0);
        break;
    case DLG_DRP_TERRITORY:
        // The range test guards the table lookup on the next line against a selection that is not
        // one of the rows.
        if (note.notifyId == CTL_DROPLIST_NOTIFY_SELECT && note.value1 < arrsize(s_territoryItems))
            FrameSendMessage(FrameGetChild(frameId, DLG_HOST), ACT_CTL_LOGIN_MSG_SET_TERRITORY,
                             (void *)(unsigned_ptr)s_territoryItems[note.value1].value, nullptr);
        break;
    case DLG_BTN_FORGOT:
        if (note.notifyId == FRAME_NOTIFY_EX) UiLaunchUrl(URL_FORGOT);
        break;
    case DLG_BTN_NET_DIAG:
        if (note.notifyId == FRAME_NOTIFY_EX) DlgRunNetDiag();
        break;
    case DLG_WAIT:
        // Cancelling does not close anything here. The cancel box is disabled so that it cannot be
        // pressed twice, and it is removed when the login event arrives in DlgOnLogin.
        if (note.notifyId == 7) {
            GcCancel(GC_KIND_LOGIN);
            FrameEnable(note.childId, 0);
        }
        break;
    case DLG_ERROR:
        // Closing the error is what ends the disabled state set by ActDlgLoginSubmit.
        if (note.notifyId == 6) {
            ActDestroyChild(frameId, DLG_ERROR);
            DlgReenable(frameId);
        }
        break;
    case DLG_ERROR_QUICK:
        if (note.notifyId == 6) ActDestroyChild(frameId, DLG_ERROR_QUICK);
        break;
    }
}

// The state pointer is kept in the frame's param slot and is null until FRAME_MSG_CREATE fills it.
// Cases that break also reach the base procedure at the end; cases that return 0 stop here.
i32 DlgProc(const FrameMsgHdr &hdr, void *data, void *out) {
    LoginDialog *dlg = hdr.param ? (LoginDialog *)*hdr.param : nullptr;
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        dlg = NEWZERO(LoginDialog);
        *hdr.param = dlg;
        // The names are chosen in steps: empty, then the stored preferences if remembering is on,
        // then any parameter string that is not empty. With a stored "a" and a parameter "b", the
        // account field starts with "b".
        const wchar *account = u"", *character = u"";
        if (PrefGetFlag(PREF_FLAG_REMEMBER)) {
            account = PrefGetString(PREF_STRING_EMAIL);
            character = PrefGetString(PREF_STRING_CHARACTER);
        }
        if (ParamGetString(PARAM_STRING_EMAIL)[0]) account = ParamGetString(PARAM_STRING_EMAIL);
        if (ParamGetString(PARAM_STRING_CHARACTER)[0]) character = ParamGetString(PARAM_STRING_CHARACTER);
        // Lives on the stack. The host hands the pointer on to the login control, which reads it
        // during creation, so the page must be created before this handler returns.
        ActLoginNames names{account, character};
        const u32 host = FrameCreate(frameId, 0, DLG_HOST, ActCtlLoginHostProc, &names, u"Login");
        FrameSetLayer(host, -1);
        const u32 login = FrameCreate(frameId, 0x224002, DLG_BTN_LOGIN, UiCtlBtnProc,
                                      (void *)TextEncodeId(TEXT_LOGIN), u"BtnLogin");
        FrameSetTextStyle(login, 1);
        const u32 label = FrameCreate(frameId, 0, DLG_TXT_TERRITORY, CtlTextProc,
                                      (void *)TextEncodeId(TEXT_TERRITORY), u"TxtTerritory");
        FrameSetLayer(label, 1);
        const u32 drop =
            FrameCreate(frameId, 0, DLG_DRP_TERRITORY, UiCtlDropListProc, nullptr, u"DrpTerritory");
        FrameSetLayer(drop, 1);
        const float listHeight = 100;
        FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_LIST_HEIGHT, (void *)&listHeight, nullptr);
        for (const TerritoryItem &item : s_territoryItems) {
            // The item message takes a pair: the encoded label and the territory value.
            const void *add[2] = {TextEncodeId(item.text), (void *)(unsigned_ptr)item.value};
            FrameSendMessage(drop, CTL_DROPLIST_MSG_ADD_ITEM, (void *)add, nullptr);
        }
        // Needs the host, the label and the filled list, so it has to come after all three are
        // created.
        ActDlgLoginSelectTerritory(frameId, TextGetLanguage());
        CreateTextButton(frameId, DLG_BTN_CREATE, TEXT_CREATE, u"BtnCreate");
        CreateTextButton(frameId, DLG_BTN_FORGOT, TEXT_FORGOT, u"BtnForgot");
        CreateTextButton(frameId, DLG_BTN_NET_DIAG, TEXT_NET_DIAG, u"BtnNetDiag");
        const u32 url = FrameCreate(frameId, 0, DLG_URL_SUPPORT, UiCtlUrlProc,
                                    (void *)(unsigned_ptr)URL_LINK_SUPPORT, u"UrlSupport");
        FrameSubclass(url, UiCtlBulletProc, 0);
        dlg->emailStatus = 0;
        FrameApplyForm(frameId, u"ActDlgLogin");
        // A language change can alter the territory selection, so the dialog listens for it and
        // repeats the selection.
        FrameRegisterMessage(frameId, FRAME_MSG_LANGUAGE);
        // Sets the starting state of the login button, once both the button and the host exist.
        DlgRefreshLogin(frameId);
        break;
    }
    case FRAME_MSG_DESTROY:
        delete dlg;
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_NOTIFY: DlgOnNotify(frameId, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_LANGUAGE: ActDlgLoginSelectTerritory(frameId, TextGetLanguage()); break;
    case FRAME_MSG_KEY_FOCUS:
    case FRAME_MSG_SHOW: {
        // While a login is pending, neither focus nor the password is touched; DlgReenable deals
        // with both if the attempt is cancelled.
        if (FrameGetChild(frameId, DLG_WAIT)) break;
        const u32 host = FrameGetChild(frameId, DLG_HOST);
        // Both messages share this test: nonzero data restores focus and the button state, zero
        // clears the typed password.
        if (data) {
            FrameSendMessage(host, ACT_CTL_LOGIN_MSG_FOCUS, nullptr, nullptr);
            DlgRefreshLogin(frameId);
        } else {
            FrameSendMessage(host, ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
        }
        break;
    }
    case FRAME_MSG_APP_EVENT: {
        const FrameAppEventData &event = *(const FrameAppEventData *)data;
        u32 value = 0;
        // Reads the first four bytes as a plain number for the two events that carry one. A
        // shorter event leaves it at zero. The login event is parsed in full by DlgOnLogin.
        if (event.bytes >= sizeof(value)) memcpy(&value, event.data, sizeof(value));
        if (event.code == GC_EVENT_LOGIN)
            DlgOnLogin(frameId, dlg, event);
        else if (event.code == GC_EVENT_EMAIL_STATUS)
            dlg->emailStatus = value;
        else if (event.code == GC_EVENT_SECONDARY_AUTH)
            FrameNotifyParent(frameId, 10, value, 0);
        break;
    }
    case ACT_FR_LOGIN_MSG_SUBMIT: ActDlgLoginSubmit(frameId, (const wchar *)data); return 0;
    case ACT_DLG_LOGIN_MSG_CLEAR:
        FrameSendMessage(FrameGetChild(frameId, DLG_HOST), ACT_CTL_LOGIN_MSG_CLEAR, nullptr, nullptr);
        return 0;
    case ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD:
        FrameSendMessage(FrameGetChild(frameId, DLG_HOST), ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr,
                         nullptr);
        return 0;
    // The caller's buffer arrives in data here but is passed on as the output argument, because
    // the login control writes its credentials to out.
    case ACT_DLG_LOGIN_MSG_GET_CREDENTIALS:
        FrameSendMessage(FrameGetChild(frameId, DLG_HOST), ACT_CTL_LOGIN_MSG_GET_CREDENTIALS, nullptr, data);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The host.
u32 HostPage(u32 frameId) {
    const u32 pages = FrameGetChild(frameId, 0);
    return pages ? CtlPageGetPageFrame(pages, CtlPageGetCurrent(pages)) : 0;
}

// A thin layer between a dialog and the login control. Requests go down to the current page and
// notifications come up from it, so the dialogs never address the page directly.
i32 HostProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 pages = FrameCreate(frameId, 0x22300, 0, UiCtlPageProc, nullptr, nullptr);
        // At creation data points to the creation parameter, so one dereference gives the
        // ActLoginNames pointer for the page. The mask lets the style bits under 0x17000 through:
        // the 0x7000 or 0x5000 set by AuthProc reaches the login control unchanged.
        CtlPageItem item{TextEncodeId(TEXT_TAB), hdr.styles & 0x17000, 0, ActCtlLoginProc, *(void **)data};
        CtlPageAddPage(pages, item);
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(frameId, 0), {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    // The host has no size of its own and reports what its page control needs.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = FrameMeasure(FrameGetChild(frameId, 0), {m.availWidth, m.availHeight});
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode != 0) return 0;
        if (note.notifyId == CTL_PAGE_NOTIFY_FORWARD) {
            const CtlPageForward &forward = *(const CtlPageForward *)note.value2;
            // Codes up to 5 are dropped. The control's notification 6 gets through with its value1
            // intact, which is how the dialogs learn whether login is possible.
            if (forward.notifyCode > 5) FrameNotifyParent(frameId, forward.notifyCode, forward.value1, 0);
        } else if (note.notifyId == CTL_PAGE_NOTIFY_SELECT) {
            // After a page switch the password is cleared first, so the answer sent to the parent
            // describes the page as it now stands.
            const u32 page = HostPage(frameId);
            FrameSendMessage(page, ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
            FrameNotifyParent(frameId, 6, HostAnswer(page, ACT_CTL_LOGIN_MSG_CAN_SUBMIT), 0);
        }
        return 0;
    }
    }
    // Forwards by numeric range, so the control's messages must stay contiguous between these two.
    // One numbered outside the range would go to the base procedure and never reach the page.
    if (hdr.msgId >= ACT_CTL_LOGIN_MSG_GET_CREDENTIALS && hdr.msgId <= ACT_CTL_LOGIN_MSG_SET_TERRITORY)
        return FrameSendMessage(HostPage(frameId), hdr.msgId, data, out);
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The login control.
void CtlGetAccount(u32 frameId, wchar *buffer, u32 chars) {
    buffer[0] = 0;
    FrameSendMessage(FrameGetChild(frameId, CTL_EDIT_ACCOUNT), ACT_ACCOUNT_EDIT_MSG_GET_NAME,
                     (void *)(unsigned_ptr)chars, buffer);
}

// The typed length is tested separately because the account text may consist of the suffix alone.
// With an empty field and suffix code 1, the account reads "@brevant", which would pass the later
// test once a password is entered.
u32 CtlCanSubmit(u32 frameId) {
    wchar account[ACCOUNT_CHARS + 1];
    CtlGetAccount(frameId, account, arrsize(account));
    const u32 typed = CtlEditGetTextLength(FrameGetChild(frameId, CTL_EDIT_ACCOUNT));
    return typed &&
           ActCtlLoginCanSubmit(account, CtlEditGetTextLength(FrameGetChild(frameId, CTL_EDIT_PASSWORD)));
}

// Picks the field the user most likely has to fill in: the password when an account is present or
// the account field is disabled, otherwise the account.
void CtlFocus(u32 frameId) {
    const u32 account = FrameGetChild(frameId, CTL_EDIT_ACCOUNT);
    if (CtlEditGetTextLength(account) || !FrameIsEnabled(account))
        FrameSetKeyFocus(FrameGetChild(frameId, CTL_EDIT_PASSWORD));
    else
        FrameSetKeyFocus(account);
}

// Does not tell the parent. The message handlers that call it send notification 6 afterwards.
void CtlClearPassword(u32 frameId) {
    CtlEditSetText(FrameGetChild(frameId, CTL_EDIT_PASSWORD), u"");
}

i32 CtlProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The pointer may be null; the account name then defaults to an empty string below.
        const ActLoginNames *names = *(const ActLoginNames **)data;
        FrameSetMouseFlags(frameId, 0, ~0u);
        const u32 txtAccount = FrameCreate(frameId, 0x20000, CTL_TXT_ACCOUNT, CtlTextProc,
                                           (void *)TextEncodeId(TEXT_ACCOUNT), u"TxtAccount");
        FrameSetTextStyle(txtAccount, 8);
        const u32 account = FrameCreate(frameId, CTL_EDIT_STYLE_NO_WHITESPACE, CTL_EDIT_ACCOUNT,
                                        ActCtlLoginAccountEditProc, nullptr, u"EditAccount");
        if (!(hdr.styles & ACT_CTL_LOGIN_STYLE_NO_REMEMBER)) {
            const u32 remember = FrameCreate(frameId, CTL_BTN_STYLE_CHECK, CTL_BTN_REMEMBER, UiCtlBtnProc,
                                             (void *)TextEncodeId(TEXT_REMEMBER), u"BtnRemember");
            // The box starts from the stored flag and writes it back as soon as it is toggled, not
            // at login.
            FrameSendMessage(remember, CTL_BTN_MSG_SET_CHECKED,
                             (void *)(unsigned_ptr)PrefGetFlag(PREF_FLAG_REMEMBER), nullptr);
        }
        const u32 txtPassword = FrameCreate(frameId, 0x20000, CTL_TXT_PASSWORD, CtlTextProc,
                                            (void *)TextEncodeId(TEXT_PASSWORD), u"TxtPassword");
        FrameSetTextStyle(txtPassword, 8);
        const u32 password = FrameCreate(frameId, CTL_EDIT_STYLE_PASSWORD, CTL_EDIT_PASSWORD, UiCtlEditProc,
                                         nullptr, u"EditPassword");
        FrameSendMessage(password, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)PASSWORD_CHARS, nullptr);
        const wchar *name = names && names->account ? names->account : u"";
        CtlEditSetText(account, name);
        // The text is set before the field is disabled, and FRAME_MSG_ENABLE keeps it disabled
        // later on.
        if (hdr.styles & ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT) FrameEnable(account, 0);
        FrameSetKeyFocus(name[0] ? password : account);
        FrameApplyForm(frameId, u"ActCtlLogin");
        break;
    }
    case FRAME_MSG_ENABLE: {
        const u32 enabled = (u32)(unsigned_ptr)data;
        const u32 account = FrameGetChild(frameId, CTL_EDIT_ACCOUNT);
        // Enabling the whole control must not unlock a fixed account, so the style is tested again
        // here. Focus is set after both fields have their new state, because CtlFocus depends on
        // it.
        FrameEnable(account, enabled && !(hdr.styles & ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT));
        FrameEnable(FrameGetChild(frameId, CTL_EDIT_PASSWORD), enabled);
        if (enabled) CtlFocus(frameId);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == CTL_EDIT_ACCOUNT || note.childCode == CTL_EDIT_PASSWORD) {
            // Each change in either field sends the fresh submit state upwards. Tab moves between
            // the two edits and does not visit the remember box.
            if (note.notifyId == CTL_EDIT_NOTIFY_CHANGE)
                FrameNotifyParent(frameId, 6, CtlCanSubmit(frameId), 0);
            else if (note.notifyId == CTL_EDIT_NOTIFY_TAB)
                FrameSetKeyFocus(FrameGetChild(
                    frameId, note.childCode == CTL_EDIT_ACCOUNT ? CTL_EDIT_PASSWORD : CTL_EDIT_ACCOUNT));
        } else if (note.childCode == CTL_BTN_REMEMBER && (note.notifyId == 7 || note.notifyId == 8)) {
            // Notification 7 means checked and 8 means unchecked.
            PrefSetFlag(PREF_FLAG_REMEMBER, note.notifyId == 7);
        }
        return 0;
    }
    case ACT_CTL_LOGIN_MSG_GET_CREDENTIALS: {
        LoginCredentials *credentials = (LoginCredentials *)out;
        // Zeroing the whole structure first leaves no stack contents behind the copied strings.
        memset(credentials, 0, sizeof(*credentials));
        CtlGetAccount(frameId, credentials->account, ACCOUNT_CHARS);
        CtlEditGetText(FrameGetChild(frameId, CTL_EDIT_PASSWORD), PASSWORD_CHARS, credentials->password);
        return 0;
    }
    case ACT_CTL_LOGIN_MSG_CLEAR: {
        const u32 account = FrameGetChild(frameId, CTL_EDIT_ACCOUNT);
        // The parent is told twice: once with the password gone, once with the account gone too.
        // The second report is 0, since an account field without typed text can never be
        // submitted.
        CtlClearPassword(frameId);
        FrameNotifyParent(frameId, 6, CtlCanSubmit(frameId), 0);
        CtlEditSetText(account, u"");
        FrameSetKeyFocus(account);
        FrameNotifyParent(frameId, 6, CtlCanSubmit(frameId), 0);
        return 0;
    }
    case ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD:
        CtlClearPassword(frameId);
        FrameNotifyParent(frameId, 6, CtlCanSubmit(frameId), 0);
        return 0;
    // Writes through out without a check, so the sender has to supply a u32, as HostAnswer does.
    case ACT_CTL_LOGIN_MSG_CAN_SUBMIT: *(u32 *)out = CtlCanSubmit(frameId); return 0;
    case ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT:
        FrameSetKeyFocus(FrameGetChild(frameId, CTL_EDIT_ACCOUNT));
        return 0;
    case ACT_CTL_LOGIN_MSG_FOCUS: CtlFocus(frameId); return 0;
    case ACT_CTL_LOGIN_MSG_SET_TERRITORY:
        FrameSendMessage(FrameGetChild(frameId, CTL_EDIT_ACCOUNT), ACT_ACCOUNT_EDIT_MSG_SET_TERRITORY, data,
                         nullptr);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The account field.
struct AccountEdit {
    u32 territory; // login territory, LOGIN_TERRITORIES until set
};

// Keeps the grey suffix label in step with the typed text. The label is created when a suffix
// applies and destroyed when none does, and its user data holds the code shown, which
// ACT_ACCOUNT_EDIT_MSG_GET_NAME later reads to build the full name.
void ActCtlLoginUpdateSuffix(u32 frameId, const AccountEdit &edit, bool force) {
    wchar typed[ACCOUNT_CHARS + 1];
    CtlEditGetText(frameId, arrsize(typed), typed);
    const u32 code = ActCtlLoginSuffixCode(typed, edit.territory, TextGetLanguage(), ServerTerritory());
    u32 label = FrameGetChild(frameId, SUFFIX_LABEL);
    // Code 0 means no suffix, for instance once the user types an "@". Removing the label also
    // stops the suffix from being appended to the name.
    if (!code) {
        if (ActAlive(label)) FrameDestroy(label);
        return;
    }
    if (!label) {
        label = FrameCreate(frameId, 0x20100, SUFFIX_LABEL, CtlTextProc, nullptr, nullptr);
        const u32 color = COLOR_SUFFIX;
        FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, (void *)&color, nullptr);
        // A new label has no text yet. The placeholder code and the force flag make sure the text
        // is set below.
        FrameSetUserData(label, CODE_NONE);
        force = true;
    }
    if (FrameGetUserData(label) != code || force) {
        CtlTextSetText(label, ActCtlLoginSuffix(code));
        FrameSetUserData(label, code);
    }
    // Done even when the suffix is unchanged, because the label sits right behind the typed text
    // and has to move with it. The placement itself is in the FRAME_MSG_SIZE handler.
    FrameInvalidatePosition(frameId);
}

// Gives each typed character a mark, 1 if it may not appear in an email address and 0 otherwise,
// and hands the marks to the edit control.
void AccountMark(u32 frameId) {
    wchar typed[ACCOUNT_CHARS + 1];
    CtlEditGetText(frameId, arrsize(typed), typed);
    u32 marks[ACCOUNT_CHARS + 1];
    const u32 count = StrLen(typed);
    // The copy holds at most ACCOUNT_CHARS characters plus its terminator, so the index stays
    // inside marks.
    for (u32 i = 0; i < count; ++i) {
        wchar c = typed[i];
        // Capitals are folded before the test, so "Q" is judged as "q". The typed text itself is
        // not changed.
        if (c >= 'A' && c <= 'Z') c = (wchar)(c - 'A' + 'a');
        marks[i] = GmIsEmailChar(c, EMAIL_FLAG_BACKSLASH_AT) ? 0 : 1;
    }
    const CtlEditAttributes attributes{count, marks};
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_ATTRIBUTES, (void *)&attributes, nullptr);
}

// An edit field built on UiCtlEditProc, adding the suffix label and character marks. Handlers that
// need the new text or size call the base procedure first and then update the extras.
i32 AccountProc(const FrameMsgHdr &hdr, void *data, void *out) {
    AccountEdit *edit = hdr.param ? (AccountEdit *)*hdr.param : nullptr;
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlEditProc; return 0;
    case FRAME_MSG_CREATE: {
        edit = NEWZERO(AccountEdit);
        // LOGIN_TERRITORIES stands for "not set". It matches neither territory tested in
        // ActCtlLoginSuffixCode, so language and server decide until a territory is sent.
        edit->territory = LOGIN_TERRITORIES;
        *hdr.param = edit;
        // The state is stored before this call because other handlers dereference it if the base
        // sends messages back. The edit messages below need the base creation to be finished.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        FrameSendMessage(frameId, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)(ACCOUNT_CHARS + 1),
                         nullptr);
        FrameRegisterMessage(frameId, FRAME_MSG_LANGUAGE);
        ActCtlLoginUpdateSuffix(frameId, *edit, true);
        return result;
    }
    // The base tears down first while the state is still valid, then the state is freed and the
    // slot cleared.
    case FRAME_MSG_DESTROY: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        delete edit;
        *hdr.param = nullptr;
        return result;
    }
    case FRAME_MSG_NOTIFY_SELF: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.notifyId == CTL_EDIT_NOTIFY_CHANGE) {
            AccountMark(frameId);
            ActCtlLoginUpdateSuffix(frameId, *edit, false);
        }
        break;
    }
    // Text set by code gets the same treatment as typed text. The base must store it first, since
    // both updates read it back from the control.
    case CTL_EDIT_MSG_SET_TEXT: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        AccountMark(frameId);
        ActCtlLoginUpdateSuffix(frameId, *edit, false);
        return result;
    }
    case FRAME_MSG_LANGUAGE: ActCtlLoginUpdateSuffix(frameId, *edit, true); break;
    case FRAME_MSG_SIZE: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const u32 label = FrameGetChild(frameId, SUFFIX_LABEL);
        if (label) {
            wchar typed[ACCOUNT_CHARS + 1];
            CtlEditGetText(frameId, arrsize(typed), typed);
            const FrameMsgSize &size = *(const FrameMsgSize *)data;
            // The text is measured in a very wide box so that the field's own width does not limit
            // the result.
            const FrameVec2 text = FrameMeasureText(frameId, typed, StrLen(typed),
                                                    {0, 0, 100000, size.clientHeight}, 0, -1, 0, nullptr);
            // Example: typed text 120 wide in a field of 200 puts the label at 124 with width 76.
            // With text 230 wide, x is 234 and the width is held at 0 instead of going negative.
            const float x = text.x + SUFFIX_GAP;
            FrameSetPosition(label, {x, 0},
                             {size.clientWidth > x ? size.clientWidth - x : 0, size.clientHeight});
        }
        return result;
    }
    // Returns the typed text plus the suffix being shown. A capacity of 0 leaves the buffer
    // untouched.
    case ACT_ACCOUNT_EDIT_MSG_GET_NAME: {
        const u32 chars = (u32)(unsigned_ptr)data;
        wchar *buffer = (wchar *)out;
        if (!chars) return 0;
        CtlEditGetText(frameId, chars, buffer);
        const u32 label = FrameGetChild(frameId, SUFFIX_LABEL);
        if (label) {
            const wchar *suffix = ActCtlLoginSuffix(FrameGetUserData(label));
            if (suffix) {
                u32 at = StrLen(buffer);
                // Keeps one place for the terminator and cuts the suffix if it does not fit. With
                // chars 10, "joe" and "@brevant", indexes 3 to 8 are filled, giving "joe@breva"
                // and a zero at index 9.
                for (const wchar *s = suffix; *s && at + 1 < chars; ++s) buffer[at++] = *s;
                buffer[at] = 0;
            }
        }
        return 0;
    }
    case ACT_ACCOUNT_EDIT_MSG_SET_TERRITORY: {
        const u32 territory = (u32)(unsigned_ptr)data;
        ASSERT(territory < LOGIN_TERRITORIES);
        edit->territory = territory;
        // Forced, so the label is rewritten at once instead of waiting for the next change in the
        // text.
        ActCtlLoginUpdateSuffix(frameId, *edit, true);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The re-authentication dialog.
struct AuthDialog {
    // Both buffers have one element more than the character limit and start zeroed by NEWZERO.
    // They belong to the dialog's state, so the email is still there when the login button is
    // pressed.
    wchar email[GC_EMAIL_CHARS + 1];
    wchar character[GC_NAME_CHARS + 1];
};

// Unlike DlgReenable, this keeps the typed password. The caller chooses the focus message, which
// decides which field the user returns to.
void AuthReenable(u32 frameId, u32 focusMsg) {
    FrameEnable(frameId, 1);
    FrameSendMessage(FrameGetChild(frameId, AUTH_HOST), focusMsg, nullptr, nullptr);
}

i32 AuthProc(const FrameMsgHdr &hdr, void *data, void *out) {
    AuthDialog *auth = hdr.param ? (AuthDialog *)*hdr.param : nullptr;
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        auth = NEWZERO(AuthDialog);
        *hdr.param = auth;
        GcGetAccountEmail(auth->email, GC_EMAIL_CHARS);
        const wchar *player =
            g_gameCharCliSeam.Get()->charCliPlayerGetName(g_missionCliSeam.Get()->missionCliGetPlayerId());
        // The current player's name is preferred. If it is missing or empty, the stored character
        // name is used, and that may be empty as well.
        if (player && player[0])
            g_uiChatSeam.Get()->chatCopyCharacterName(auth->character, player, GC_NAME_CHARS + 1);
        if (!auth->character[0])
            StrCopy(auth->character, PrefGetString(PREF_STRING_CHARACTER), GC_NAME_CHARS + 1);
        const u32 title = FrameCreate(frameId, 0, AUTH_TITLE, CtlTextProc,
                                      (void *)TextEncodeId(TEXT_REAUTH_TITLE), u"TxtTitle");
        FrameSetTextStyle(title, 1);
        ActLoginNames names{auth->email, auth->character};
        // The style depends on whether a character name is known; the two values differ in bit
        // 0x2000. HostProc passes these bits on to the login control.
        FrameCreate(frameId, auth->character[0] ? 0x7000 : 0x5000, AUTH_HOST, ActCtlLoginHostProc, &names,
                    u"CtlLogin");
        FrameCreate(frameId, 0x224002, AUTH_BTN_LOGIN, UiCtlBtnProc, (void *)TextEncodeId(TEXT_REAUTH_LOGIN),
                    u"BtnLogin");
        FrameCreate(frameId, 0x222000, AUTH_BTN_CANCEL, UiCtlBtnProc,
                    (void *)TextEncodeId(TEXT_REAUTH_CANCEL), u"BtnCancel");
        FrameApplyForm(frameId, u"ActDlgAuth");
        break;
    }
    case FRAME_MSG_DESTROY:
        delete auth;
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        switch (note.childCode) {
        case AUTH_BTN_LOGIN:
            if (note.notifyId == FRAME_NOTIFY_EX) {
                LoginCredentials credentials;
                // Just the password is taken from the control. The account sent is the address
                // read at creation, whatever the account field shows.
                FrameSendMessage(FrameGetChild(frameId, AUTH_HOST), ACT_CTL_LOGIN_MSG_GET_CREDENTIALS,
                                 nullptr, &credentials);
                StartWait(frameId, AUTH_WAIT);
                FrameEnable(frameId, 0);
                GcLogin(auth->email, credentials.password, nullptr);
                ActWipe(&credentials, sizeof(credentials));
            }
            break;
        case AUTH_HOST:
            if (note.notifyId == 6) FrameEnable(FrameGetChild(frameId, AUTH_BTN_LOGIN), note.value1);
            break;
        case AUTH_BTN_CANCEL:
            // Notification 7 tells the parent that the user gave up; 6, sent on success, is its
            // counterpart.
            if (note.notifyId == FRAME_NOTIFY_EX) FrameNotifyParent(frameId, 7, 0, 0);
            break;
        case AUTH_WAIT:
            if (note.notifyId == 7) {
                GcCancel(GC_KIND_LOGIN);
                FrameEnable(note.childId, 0);
            }
            break;
        // Both boxes reopen the dialog when closed and differ in where focus goes:
        // AUTH_ERROR_FOCUS lets CtlFocus choose, AUTH_ERROR goes to the account field.
        case AUTH_ERROR_FOCUS:
        case AUTH_ERROR:
            if (note.notifyId == 6) {
                ActDestroyChild(frameId, note.childCode);
                AuthReenable(frameId, note.childCode == AUTH_ERROR_FOCUS ? ACT_CTL_LOGIN_MSG_FOCUS
                                                                         : ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT);
            }
            break;
        case AUTH_ERROR_QUICK:
            if (note.notifyId == 6) ActDestroyChild(frameId, AUTH_ERROR_QUICK);
            break;
        }
        return 0;
    }
    case FRAME_MSG_APP_EVENT: {
        const FrameAppEventData &event = *(const FrameAppEventData *)data;
        // Other events go on to the base procedure and leave the wait box up.
        if (event.code != GC_EVENT_LOGIN) break;
        GcLoginResult result{};
        memcpy(&result, event.data, event.bytes < sizeof(result) ? event.bytes : sizeof(result));
        StopWait(frameId, AUTH_WAIT);
        switch (result.error) {
        case 0:
            g_missionCliSeam.Get()->missionCliResetChapterAccessMasks();
            FrameNotifyParent(frameId, 6, 0, 0);
            break;
        // The user cancelled, so no message is shown and the dialog becomes usable again at once.
        case ERROR_CANCELLED: AuthReenable(frameId, ACT_CTL_LOGIN_MSG_FOCUS); break;
        case ERROR_LOGGED_OUT:
            GcLogout();
            UiErrorShowFromEvent(frameId, AUTH_ERROR, GC_EVENT_LOGIN, &result);
            break;
        // Has its own box code so that closing it selects the focus choice made by CtlFocus.
        case ERROR_REAUTH_OWN:
            UiErrorShowFromEvent(frameId, AUTH_ERROR_FOCUS, GC_EVENT_LOGIN, &result);
            break;
        case ERROR_PSEUDO:
            result.error = ERROR_PSEUDO_SHOWN;
            UiErrorShowFromEvent(frameId, AUTH_ERROR_QUICK, GC_EVENT_LOGIN, &result);
            break;
        default: UiErrorShowFromEvent(frameId, AUTH_ERROR, GC_EVENT_LOGIN, &result); break;
        }
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

} // namespace

// Chooses the suffix by priority: an "@" in the text rules it out, then the chosen login
// territory, then the language, then the server. "joe" with territory 1 gives 5 even under
// LANGUAGE_KOREAN; without a territory that language gives 1.
u32 ActCtlLoginSuffixCode(const wchar *typed, u32 loginTerritory, u32 language, i32 serverTerritory) {
    for (const wchar *p = typed; *p; ++p)
        if (*p == '@') return 0;
    if (loginTerritory == 2) return 6;
    if (loginTerritory == 1) return 5;
    if (language == LANGUAGE_KOREAN) return 1;
    if (language == LANGUAGE_CHT) return 3;
    if (language == LANGUAGE_JPN) return 4;
    // Just these three server values double as suffix codes. Others, including the -1 for an
    // unknown server, give no suffix.
    if (serverTerritory == 1 || serverTerritory == 3 || serverTerritory == 4) return (u32)serverTerritory;
    return 0;
}

// Returns null for a code without an entry, such as 0, 2 or CODE_NONE, so callers that may hold
// one of these have to test the result.
const wchar *ActCtlLoginSuffix(u32 code) {
    for (const Suffix &s : s_suffixes)
        if (s.code == code) return s.text;
    return nullptr;
}

// An account is required, and so is a password unless the account contains a backslash. "a\b" with
// no password passes, while "joe@brevant" with no password does not.
bool ActCtlLoginCanSubmit(const wchar *accountWithSuffix, u32 passwordChars) {
    if (!accountWithSuffix[0]) return false;
    if (passwordChars) return true;
    for (const wchar *p = accountWithSuffix; *p; ++p)
        if (*p == '\\') return true;
    return false;
}

// The language outranks the server: LANGUAGE_CHS gives 5 even when the server reports 6. Every
// other result is 5, 6 or CODE_NONE, and each of these has a row in s_territoryItems.
u32 ActDlgLoginTerritoryCode(u32 language, i32 serverTerritory) {
    if (language == LANGUAGE_CHS) return 5;
    return serverTerritory == 5 || serverTerritory == 6 ? (u32)serverTerritory : CODE_NONE;
}

// The procedures themselves have internal linkage, so this and the wrappers below are the names
// other code can use. HostProc and CtlProc also create their children through them.
i32 ActDlgLoginProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return DlgProc(hdr, data, out);
}

i32 ActCtlLoginHostProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return HostProc(hdr, data, out);
}

i32 ActCtlLoginProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return CtlProc(hdr, data, out);
}

i32 ActCtlLoginAccountEditProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return AccountProc(hdr, data, out);
}

i32 ActDlgAuthProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return AuthProc(hdr, data, out);
}
