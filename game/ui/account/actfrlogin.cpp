// The login frame: the screen of the pregame's login state. It hosts the login dialog and, one at a time,
// the dialogs that follow a login, runs the road from the login to its end (e-mail validation, licence,
// matrix card, secondary authentication) and tells the pregame when the login is done.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/log.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/consteula.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/account/actapi.h"
#include "game/ui/account/actint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"
#include "game/ui/uierror.h"
#include "game/ui/uimsg.h"

#include <cstring>

namespace {

constexpr u32 TEXT_COUNT = 100298; // texts below this id exist; 100298 stands for none
constexpr u32 PREF_FLAG_AUTO_HIDE_UI = 20;
constexpr u32 TEXT_OPTIONS = 1345, TEXT_RATING = 73187;
constexpr u32 TEXT_VALIDATION_SENT = 338, TEXT_EMAIL_CHANGED = 315;
// Each CHILD_ code is the dialog's index plus one base. ActFrLoginShowDialog forms the same sum
// when it creates the child, so a dialog opened there can be found, hidden or destroyed through
// these codes, and its notifications arrive under them.
constexpr u32 CHILD_LOGIN = ACT_FR_LOGIN_CHILD_DIALOG + DLG_LOGIN;
constexpr u32 CHILD_EULA = ACT_FR_LOGIN_CHILD_DIALOG + DLG_EULA;
constexpr u32 CHILD_MATRIX = ACT_FR_LOGIN_CHILD_DIALOG + DLG_MATRIX_CARD;
constexpr u32 CHILD_CHANGE_EMAIL = ACT_FR_LOGIN_CHILD_DIALOG + DLG_CHANGE_EMAIL;
constexpr u32 CHILD_VALIDATION = ACT_FR_LOGIN_CHILD_DIALOG + DLG_VALIDATION_ERROR;
constexpr u32 CHILD_SECONDARY = ACT_FR_LOGIN_CHILD_DIALOG + DLG_SECONDARY_AUTH;
// Error message frames: the address-changed notice (a code of its own: child 0 is the bottom bar), the
// validation notice and the matrix-card error.
constexpr u32 CHILD_EMAIL_NOTICE = 8, CHILD_VALIDATION_NOTICE = 6, CHILD_MATRIX_ERROR = 7;
// Art: the logos per language, the rating notice's reason picture and its two-image list.
constexpr u32 ART_LOGO = 134737, ART_LOGO_CHT = 164309, ART_LOGO_CHS = 199311;
constexpr u32 ART_RATING_REASON = 301211, ART_RATING_LIST = 301212;
constexpr u32 LANGUAGE_CHT = 6, LANGUAGE_CHS = 7;
// Ids the login dialog sends. The first three are passed on to the parent under the same numbers,
// while NOTIFY_SECONDARY is handled inside the frame. The other dialogs reuse 6 to 10 with
// meanings of their own, so an id has to be read together with its child code.
constexpr u32 NOTIFY_DONE = 6, NOTIFY_CREATE_ACCOUNT = 7, NOTIFY_EDIT = 8, NOTIFY_SECONDARY = 10;
constexpr u32 MATRIX_ANSWER_CHARS = 9;

// How one hosted dialog is created. The table is indexed directly by dialog number, so a row's
// place is part of its meaning and a new row must not shift the others. A row without a procedure
// trips the assertion in ActFrLoginShowDialog.
struct DialogRow {
    FrameProc proc;
    const wchar *name;
    u32 classFlags;
    u32 title;
};
const DialogRow s_dialogs[DIALOGS] = {
    {ActDlgEulaProc, u"Eula", 0, 292},
    {ActDlgLoginProc, u"Login", 0, 173},
    {ActMatrixCardProc, u"MatrixCard", 0, 58760},
    {ActCtlChangeEmailProc, u"Rename", 0, 311},
    {ActDlgValidationErrorProc, u"ValidationError", 0, 333},
    {nullptr, nullptr, 0, TEXT_COUNT},
    {ActDlgSecondaryAuthProc, nullptr, 0, 1},
};

// State of one login frame, allocated zeroed on creation and freed on destruction. Pointers to
// login, done and territoryInForce are handed to child dialogs and to the parent, so these values
// have to live here and not on a handler's stack.
struct ActFrLoginRecord {
    i32 territory;
    i32 countryGroup;
    GcLoginResult login;
    u32 emailStatus;
    // What the validation-error dialog and the parent are handed (they point into this record).
    ActLoginDone done;
    // Written just before the create-account notification, which passes its address. It holds the
    // result of InForce at that moment and does not follow later changes of territory.
    i32 territoryInForce;
};

// The frame's own query of its record (a class message out of the dialogs' range).
constexpr u32 MSG_RECORD = 0x7FFE0001;

// The message is answered by ActFrLoginProc, which copies out the pointer kept in the frame's
// parameter slot. It therefore works from the moment the record is stored during creation until
// destruction clears the slot; outside that span the assertion trips.
ActFrLoginRecord *Record(u32 frameId) {
    void *rec = nullptr;
    FrameSendMessage(frameId, MSG_RECORD, nullptr, &rec);
    ASSERT(rec);
    return (ActFrLoginRecord *)rec;
}

// The territory named by the server wins over the one guessed from the system. With territory -1
// and countryGroup 2 the result is 2; once the server reports 0 the result is 0, since 0 is a real
// territory and -1 alone means unknown.
i32 InForce(const ActFrLoginRecord &r) {
    return r.territory == -1 ? r.countryGroup : r.territory;
}

// A child that does not exist is skipped, so callers can hide or show the message panel and the
// login dialog without first checking which of them have been created.
void ShowChild(u32 frameId, u32 code, u32 show) {
    if (const u32 child = FrameGetChild(frameId, code)) FrameShow(child, show);
}

// Returns the screen to its starting point. It does not close any later dialog: callers destroy
// theirs first, otherwise it would stay up together with the login dialog. During creation it runs
// before the message panel exists, and the last call then does nothing.
void ActFrLoginReset(u32 frameId) {
    if (const u32 login = FrameGetChild(frameId, CHILD_LOGIN)) {
        FrameShow(login, 1);
        FrameEnable(login, 1);
        FrameSetKeyFocus(login);
    }
    ShowChild(frameId, ACT_FR_LOGIN_CHILD_MOTD, 1);
}

// The way out when a step after the login is refused or cancelled. By then the login has
// succeeded, so the session is ended before the login dialog comes back.
void LogoutAndReset(u32 frameId) {
    GcLogout();
    ActFrLoginReset(frameId);
}

// The single end of the road, reached when no matrix card is asked for or when its answer is
// accepted. Disabling the whole frame stops further input while the parent takes over. The parent
// gets a pointer into the record, valid as long as this frame lives.
void Finish(u32 frameId, ActFrLoginRecord &r) {
    LogPrintfA(1, "Login: done");
    FrameEnable(frameId, 0);
    FrameNotifyParent(frameId, NOTIFY_DONE, 0, (unsigned_ptr)&r.login);
}

// Last check before the end. Without extraFlag the login finishes at once; otherwise the card
// dialog gets the login's extra data and the road pauses until GC_EVENT_ACCOUNT_CODE arrives in
// OnAppEvent.
void ActFrLoginCheckMatrixCard(u32 frameId, ActFrLoginRecord &r) {
    if (!r.login.extraFlag) {
        Finish(frameId, r);
        return;
    }
    ShowChild(frameId, CHILD_LOGIN, 0);
    ShowChild(frameId, ACT_FR_LOGIN_CHILD_MOTD, 0);
    ActFrLoginShowDialog(frameId, DLG_MATRIX_CARD, 0, r.login.extra);
}

// Licence step, entered after the login itself or once the validation dialogs let the user
// continue. It either opens the licence dialog and waits for its notification, or falls through to
// the matrix card, so exactly one of the two happens in a call.
void ActFrLoginCheckEula(u32 frameId, ActFrLoginRecord &r) {
    const i32 home = (i32)GcGetHomeTerritory();
    // A territory the table has no row for shows no licence (the value comes from the server).
    if (home >= 0 && (u32)home < EULA_TERRITORIES) {
        const ConstEula *row = ConstEulaGet((u32)home);
        // A count of 0 means there is no licence to show. Otherwise the dialog opens when the
        // count differs from the byte in the login result: with count 3, a loginByte of 3 passes
        // straight on and a loginByte of 2 opens the dialog.
        if (row->count && row->count != r.login.loginByte) {
            ShowChild(frameId, CHILD_LOGIN, 0);
            ShowChild(frameId, ACT_FR_LOGIN_CHILD_MOTD, 0);
            ActFrLoginShowDialog(frameId, DLG_EULA, 0, (void *)(unsigned_ptr)row->territory);
            return;
        }
    }
    ActFrLoginCheckMatrixCard(frameId, r);
}

// Can be called repeatedly: an existing panel is left alone. Creation and the filter-file event
// both call it. A panel created while secondary authentication is open starts hidden, so that it
// does not appear beside that dialog.
void ActFrLoginEnsureMotd(u32 frameId) {
    if (FrameGetChild(frameId, ACT_FR_LOGIN_CHILD_MOTD)) return;
    const u32 motd = FrameCreate(frameId, 0, ACT_FR_LOGIN_CHILD_MOTD, ActMotdProc, nullptr, u"Motd");
    FrameApplyForm(frameId, u"ActFrLogin");
    if (FrameGetChild(frameId, CHILD_SECONDARY)) FrameShow(motd, 0);
}

// Rebuilds the rating notice when the territory in force changes. The image's user data holds the
// territory it was built for, so a second report of territory 1 returns early, while a change from
// 1 to 2 removes the three children and creates none. Forgetting the user data would rebuild the
// notice on each report.
void ActFrLoginUpdateRating(u32 frameId, const ActFrLoginRecord &r) {
    const i32 territory = InForce(r);
    const u32 image = FrameGetChild(frameId, ACT_FR_LOGIN_CHILD_RATING);
    if (image && (i32)FrameGetUserData(image) == territory) return;
    ActDestroyChild(frameId, ACT_FR_LOGIN_CHILD_RATING);
    ActDestroyChild(frameId, ACT_FR_LOGIN_CHILD_RATING_REASON);
    ActDestroyChild(frameId, ACT_FR_LOGIN_CHILD_RATING_TEXT);
    if (territory == 1) {
        const u32 reason = FrameCreate(frameId, 0, ACT_FR_LOGIN_CHILD_RATING_REASON, CtlImgProc, nullptr,
                                       u"RatingKoreaReason");
        FrameSubclass(reason, ActFrLoginRatingArtProc, 0);
        const u32 rating =
            FrameCreate(frameId, 0, ACT_FR_LOGIN_CHILD_RATING, CtlImageListProc, nullptr, u"RatingKorea");
        HFrameImageList list = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, {64, 64}, {128, 64},
                                                           UiArtFile(ART_RATING_LIST), 2);
        CtlImageListSetImage(rating, list, 0);
        HandleClose(list);
        FrameSetUserData(rating, 1);
        const u32 text = FrameCreate(frameId, 0x4000, ACT_FR_LOGIN_CHILD_RATING_TEXT, CtlTextProc,
                                     (void *)TextEncodeId(TEXT_RATING), u"RatingKoreaTxt");
        FrameSetTextStyle(text, 7);
        FrameSendMessage(text, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)8, nullptr);
    }
    FrameApplyForm(frameId, u"ActFrLogin");
}

// Builds the children and the starting state. The record must already be in the frame's slot,
// because the first line asks for it, and the login dialog must exist before ActFrLoginReset gives
// it the focus.
void ActFrLoginOnCreate(u32 frameId, void *createParam) {
    ActFrLoginRecord &r = *Record(frameId);
    const u32 hideUi =
        FrameCreate(frameId, 0, ACT_FR_LOGIN_CHILD_HIDE_UI, UiCtlHideUiProc, nullptr, u"HideUi");
    FrameSubclass(hideUi, UiCtlHighlightProc, 4);
    if (PrefGetFlag(PREF_FLAG_AUTO_HIDE_UI)) FrameSendMessage(hideUi, UI_HIDEUI_MSG_SET, (void *)1, nullptr);
    ActFrLoginShowDialog(frameId, DLG_LOGIN, 0, createParam);
    FrameCreate(frameId, UI_BTN_STYLE_FRAMED, ACT_FR_LOGIN_CHILD_OPTIONS, UiCtlBtnProc,
                (void *)TextEncodeId(TEXT_OPTIONS), u"OptionsBtn");
    const u32 bar = FrameCreate(frameId, 0, ACT_FR_LOGIN_CHILD_BOTTOM_BAR, ActFrLoginBottomBarProc, nullptr,
                                u"BottomBar");
    FrameSetLayer(bar, -1);
    // The record starts zeroed, and 0 would count as a territory reported by the server, so
    // unknown has to be set explicitly before the first InForce.
    r.territory = -1;
    r.countryGroup = OsGetCountryGroup();
    // Without this, InForce could return -1 while the server has not reported yet, and that value
    // would reach the parent and other callers as if it were a territory.
    if (r.countryGroup == -1) r.countryGroup = 0;
    // Registering for events and then reading the stored value covers both orders: a greeting that
    // came before this frame existed is picked up here, and a later one is handled by OnAppEvent.
    FrameRegisterMessage(frameId, FRAME_MSG_APP_EVENT);
    u32 territory = 0;
    if (GcGetHelloValue(&territory) == 0) r.territory = (i32)territory;
    ActFrLoginUpdateRating(frameId, r);
    r.emailStatus = 0;
    ActFrLoginReset(frameId);
    ActFrLoginEnsureMotd(frameId);
    FrameApplyForm(frameId, u"ActFrLogin");
    FrameRegisterMessage(frameId, FRAME_MSG_LANGUAGE);
    LogPrintfA(1, "Login: dialog shown");
}

void Paint(u32 frameId, const FramePaintData &paint) {
    if (!(paint.layers & (1u << 5))) return;
    const u32 language = TextGetLanguage(), user = OsGetUserLanguage();
    u32 art = ART_LOGO, height = 128;
    float offset = -18;
    // Either the text language or the system's user language is enough, and LANGUAGE_CHT is tested
    // first. A CHS text language with a CHT user language therefore still gets the CHT logo.
    if (language == LANGUAGE_CHT || user == LANGUAGE_CHT) {
        art = ART_LOGO_CHT, height = 256, offset = 0;
    } else if (language == LANGUAGE_CHS || user == LANGUAGE_CHS) {
        art = ART_LOGO_CHS, height = 256, offset = 26;
    }
    const float w = paint.width, h = paint.height;
    // Centres a logo 512 wide and hangs it from the frame's height. In a 1024 by 768 frame the
    // default logo spans x 256 to 768 and y 622 to 750; the CHS one spans y 538 to 794 and so
    // reaches 26 past the height.
    const FrameRect rect{w / 2 - 256, h - (float)height + offset, w / 2 + 256, h + offset};
    FrameAddArt(frameId, rect, UiArtFile(art), {512, height}, {0, 0}, {512, height}, 0, 0, 5, nullptr);
}

// Takes over a successful login and picks the next step. The result is copied because later steps
// use it long after the notification has returned. Two e-mail states stop at the validation
// dialog; any other state goes on to the licence.
void OnLoginDone(u32 frameId, ActFrLoginRecord &r, const ActLoginDone &done) {
    memcpy(&r.login, done.result, sizeof(r.login));
    r.emailStatus = done.emailStatus;
    // Rebuilt to point at the record's copy, not at the sender's result, as the validation dialog
    // is given the address of this structure.
    r.done = {&r.login, r.emailStatus};
    ActDestroyChild(frameId, CHILD_SECONDARY);
    if (r.emailStatus == NET_MAIL_VALIDATION_REJECTED || r.emailStatus == NET_MAIL_VALIDATION_RETURNED) {
        ShowChild(frameId, CHILD_LOGIN, 0);
        ActFrLoginShowDialog(frameId, DLG_VALIDATION_ERROR, 0, &r.done);
        return;
    }
    ActFrLoginCheckEula(frameId, r);
}

// Drives the road from step to step. Each dialog reports its outcome here, is destroyed, and the
// next check opens another dialog, returns to the login or finishes.
void ActFrLoginOnNotify(u32 frameId, const FrameNotifyData &note) {
    ActFrLoginRecord &r = *Record(frameId);
    switch (note.childCode) {
    case CHILD_LOGIN:
        switch (note.notifyId) {
        case NOTIFY_DONE: OnLoginDone(frameId, r, *(const ActLoginDone *)note.value2); break;
        case NOTIFY_CREATE_ACCOUNT:
            r.territoryInForce = InForce(r);
            FrameNotifyParent(frameId, NOTIFY_CREATE_ACCOUNT, 0, (unsigned_ptr)&r.territoryInForce);
            break;
        case NOTIFY_EDIT: FrameNotifyParent(frameId, NOTIFY_EDIT, 0, 0); break;
        case NOTIFY_SECONDARY:
            ShowChild(frameId, CHILD_LOGIN, 0);
            ShowChild(frameId, ACT_FR_LOGIN_CHILD_MOTD, 0);
            ActFrLoginShowDialog(frameId, DLG_SECONDARY_AUTH, 0, (void *)(unsigned_ptr)note.value1);
            break;
        }
        break;
    case CHILD_EULA:
        // 6 accepts: the answer byte goes to the server before the matrix-card check, which may
        // finish the login. 7 declines and ends the session.
        if (note.notifyId == 6) {
            GcSendLoginAnswer((u8)note.value1);
            ActDestroyChild(frameId, CHILD_EULA);
            ActFrLoginCheckMatrixCard(frameId, r);
        } else if (note.notifyId == 7) {
            ActDestroyChild(frameId, CHILD_EULA);
            LogoutAndReset(frameId);
        }
        break;
    case CHILD_MATRIX:
        if (note.notifyId == 7) {
            // Room for nine characters and the terminator. The dialog is disabled after the
            // request, so no second answer can be given before the reply enables it again in
            // OnAppEvent.
            wchar answer[MATRIX_ANSWER_CHARS + 1];
            StrCopy(answer, (const wchar *)note.value2, MATRIX_ANSWER_CHARS + 1);
            GcRequestAccountCode(answer);
            FrameEnable(note.childId, 0);
        } else if (note.notifyId == 6) {
            ActDestroyChild(frameId, CHILD_MATRIX);
            LogoutAndReset(frameId);
        }
        break;
    case CHILD_MATRIX_ERROR:
        // Closing the error also drops the card dialog and logs out, so a wrong answer costs the
        // whole attempt and the user starts again from the login.
        if (note.notifyId == 6) {
            ActDestroyChild(frameId, CHILD_MATRIX_ERROR);
            ActDestroyChild(frameId, CHILD_MATRIX);
            LogoutAndReset(frameId);
        }
        break;
    case CHILD_VALIDATION:
        // Other ids must leave the dialog open, which is why the range is tested before the shared
        // destruction below.
        if (note.notifyId < 6 || note.notifyId > 9) break;
        ActDestroyChild(frameId, CHILD_VALIDATION);
        switch (note.notifyId) {
        case 6:
            ShowChild(frameId, CHILD_LOGIN, 0);
            ActFrLoginShowDialog(frameId, DLG_CHANGE_EMAIL, 0, nullptr);
            break;
        case 7: LogoutAndReset(frameId); break;
        case 8: ActFrLoginCheckEula(frameId, r); break;
        // The login dialog returns behind the notice, but there is no logout: the stored result
        // stays in use, and closing the notice continues with the licence check.
        case 9:
            ActFrLoginReset(frameId);
            UiErrorShowText(frameId, CHILD_VALIDATION_NOTICE,
                            TextEncode(TEXT_VALIDATION_SENT, {TextParamText(TEXT_PARAM_STR1, r.login.email)}),
                            0, 0);
            break;
        }
        break;
    case CHILD_VALIDATION_NOTICE:
        if (note.notifyId == 6) {
            ActDestroyChild(frameId, CHILD_VALIDATION_NOTICE);
            ActFrLoginCheckEula(frameId, r);
        }
        break;
    case CHILD_CHANGE_EMAIL:
        if (note.notifyId == 6) {
            const GcChangeEmailResult &result = *(const GcChangeEmailResult *)note.value2;
            // Both addresses are copied before the dialog is destroyed, since the result is
            // reached through the notification's pointer and may belong to that dialog. The notice
            // shown at the end needs them after that.
            wchar oldEmail[GC_EMAIL_CHARS + 1], newEmail[GC_EMAIL_CHARS + 1];
            StrCopy(oldEmail, result.email, GC_EMAIL_CHARS + 1);
            StrCopy(newEmail, result.newEmail, GC_EMAIL_CHARS + 1);
            ActDestroyChild(frameId, CHILD_CHANGE_EMAIL);
            GcLogout();
            FrameSendMessage(FrameGetChild(frameId, CHILD_LOGIN), ACT_DLG_LOGIN_MSG_CLEAR, nullptr, nullptr);
            ActFrLoginReset(frameId);
            UiErrorShowText(frameId, CHILD_EMAIL_NOTICE,
                            TextEncode(TEXT_EMAIL_CHANGED, {TextParamText(TEXT_PARAM_STR1, oldEmail),
                                                            TextParamText(TEXT_PARAM_STR1 + 1, newEmail)}),
                            0, 0);
        } else if (note.notifyId == 7) {
            ActDestroyChild(frameId, CHILD_CHANGE_EMAIL);
            LogoutAndReset(frameId);
        }
        break;
    case CHILD_SECONDARY:
        // This dialog is open before the login has been reported as done, so leaving it cancels
        // the login request where the later steps log out.
        if (note.notifyId == 6) {
            ActDestroyChild(frameId, CHILD_SECONDARY);
            GcCancel(GC_KIND_LOGIN);
            ActFrLoginReset(frameId);
        }
        break;
    case ACT_FR_LOGIN_CHILD_HIDE_UI:
        // 7 stores the preference as set and 8 as cleared. ActFrLoginOnCreate reads it back to
        // restore the hidden state the next time the frame is built.
        if (note.notifyId == 7 || note.notifyId == 8) PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, note.notifyId == 7);
        break;
    case ACT_FR_LOGIN_CHILD_OPTIONS:
        if (note.notifyId == FRAME_NOTIFY_EX)
            FrameBroadcastMessage(UI_MSG_OPTIONS_WINDOW_REQUEST, nullptr, nullptr);
        break;
    }
}

void OnAppEvent(u32 frameId, const FrameAppEventData &event) {
    ActFrLoginRecord &r = *Record(frameId);
    switch (event.code) {
    case GC_EVENT_HELLO:
        // A payload too short for a territory leaves the previous value in place; the rating
        // notice is still checked against it.
        if (event.bytes >= sizeof(u32)) {
            u32 territory;
            memcpy(&territory, event.data, sizeof(territory));
            r.territory = (i32)territory;
        }
        ActFrLoginUpdateRating(frameId, r);
        break;
    case GC_EVENT_FILTER_FILE: ActFrLoginEnsureMotd(frameId); break;
    case GC_EVENT_ACCOUNT_CODE: {
        const u32 matrix = FrameGetChild(frameId, CHILD_MATRIX);
        // A reply can arrive after the user has cancelled the card dialog; it is then dropped, so
        // it cannot finish a login that was given up.
        if (!matrix) break;
        FrameEnable(matrix, 1);
        GcErrorResult result{};
        // Copies the smaller of the two sizes: a short event leaves the remaining fields zero, and
        // a longer one cannot write past the structure.
        memcpy(&result, event.data, event.bytes < sizeof(result) ? event.bytes : sizeof(result));
        if (result.error) {
            UiErrorShowFromEvent(frameId, CHILD_MATRIX_ERROR, GC_EVENT_ACCOUNT_CODE, &result);
        } else {
            ActDestroyChild(frameId, CHILD_MATRIX);
            Finish(frameId, r);
        }
        break;
    }
    }
}

} // namespace

// Creates a dialog under its derived child code, adds the common dialog skin and title, and lets
// the form place it. A dialog must be destroyed before it is opened again, or the second assertion
// trips. The meaning of createParam depends on the dialog: some get a pointer, others a number
// carried in the pointer.
u32 ActFrLoginShowDialog(u32 frameId, u32 dialog, u32 styles, void *createParam) {
    ASSERT(dialog < DIALOGS);
    ASSERT(!FrameGetChild(frameId, ACT_FR_LOGIN_CHILD_DIALOG + dialog));
    const DialogRow &row = s_dialogs[dialog];
    ASSERT(row.proc);
    const u32 id =
        FrameCreate(frameId, styles, ACT_FR_LOGIN_CHILD_DIALOG + dialog, row.proc, createParam, row.name);
    FrameSubclass(id, UiCtlDlgProc, row.classFlags);
    if (row.title < TEXT_COUNT) FrameSetTitle(id, TextEncodeId(row.title));
    FrameApplyForm(frameId, u"ActFrLogin");
    return id;
}

void ActFrLoginSubmitPassword(u32 frameId, const wchar *password) {
    if (const u32 login = FrameGetChild(frameId, CHILD_LOGIN))
        FrameSendMessage(login, ACT_FR_LOGIN_MSG_SUBMIT, (void *)password, nullptr);
}

i32 ActFrLoginGetTerritory(u32 frameId) {
    return InForce(*Record(frameId));
}

i32 ActFrLoginProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE: {
        // The record goes into the slot before ActFrLoginOnCreate runs, because that function and
        // its helpers fetch it by message.
        ActFrLoginRecord *r = NEWZERO(ActFrLoginRecord);
        *hdr.param = r;
        ActFrLoginOnCreate(hdr.frameId, *(void **)data);
        break;
    }
    case FRAME_MSG_DESTROY:
        delete (ActFrLoginRecord *)*hdr.param;
        *hdr.param = nullptr;
        break;
    case MSG_RECORD: *(void **)out = *hdr.param; return 1;
    case FRAME_MSG_PAINT: Paint(hdr.frameId, *(const FramePaintData *)data); break;
    case FRAME_MSG_NOTIFY: ActFrLoginOnNotify(hdr.frameId, *(const FrameNotifyData *)data); break;
    case FRAME_MSG_SHOW:
        // Only becoming visible resets the screen; hiding leaves the children as they are.
        if (data) ActFrLoginReset(hdr.frameId);
        break;
    // Paint chooses the logo by language, so a language change needs a repaint.
    case FRAME_MSG_LANGUAGE: FrameInvalidate(hdr.frameId); break;
    case FRAME_MSG_APP_EVENT: OnAppEvent(hdr.frameId, *(const FrameAppEventData *)data); break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 ActFrLoginBottomBarProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: FrameSetMouseFlags(hdr.frameId, 0, ~0u); break;
    case FRAME_MSG_PAINT: UiPaintBarBackground(hdr.frameId, *(const FramePaintData *)data, 1); break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 ActFrLoginRatingArtProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1) {
            const FrameRect &c = paint.client;
            // The art extends beyond the client area: a client of 0,0 to 100,50 is drawn from
            // -3,-12 to 103,55. The insets returned below reserve a margin around the picture.
            FrameAddArtGrid(hdr.frameId, {c.x0 - 3, c.y0 - 12, c.x1 + 3, c.y1 + 5},
                            UiArtFile(ART_RATING_REASON), {64, 64}, 0, 0, 0, nullptr);
        }
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {9, 3, 9, 10}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
