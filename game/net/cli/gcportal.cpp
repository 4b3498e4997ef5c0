// The login library bridge and the login road: the library's calls, its notifications brought into the
// event loop, and the login request made from the game token.
#include "base/core/assert.h"
#include "base/os/exe/exeaddr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcint.h"
#include "game/param/param.h"
#include "platform/portal/pportal.h"

#include <cstring>
#include <vector>

namespace {

// Used by PortalInitialize when no address is given; with an address, PORTAL_PARAMS_PORT_DEFAULT
// takes its place. A non-zero port on the command line overrides both.
constexpr u32 PORTAL_PORT_DEFAULT = 6112;
constexpr u32 PORTAL_PARAMS_PORT_DEFAULT = 6600;
constexpr u32 PROGRAM_ID = 1;
// The command-line value of the login library's port (it has no name on the command line: 0 unless set).
constexpr u32 PARAM_VALUE_PORTAL_PORT = 49;
constexpr u32 PASSWORD_CHARS = 101;
// The application event that carries a notification into the event loop; the account client's own.
constexpr u32 GC_EVENT_PORTAL_NOTIFY = 0x47500000;

// True from a successful start of the library until GcPortalUnload. The cleanup, cancel and login
// calls below test it before they touch the library.
bool s_loaded;
wchar s_email[GC_EMAIL_CHARS];
wchar s_password[PASSWORD_CHARS];
wchar s_characterName[GC_NAME_CHARS];
wchar s_gameAccount[GC_EMAIL_CHARS];
// Records that the caller of GcLogin gave no character name. s_characterName cannot show this,
// since it is then filled with the current name.
bool s_noCharacterName;

// Indexed by the value of GcGetLanguage, so the order of the entries is part of the contract.
const char *const s_languageCodes[] = {"en",      "ko",      "fr", "de", "it", "es",
                                       "zh-Hant", "zh-Hans", "ja", "pl", "ru"};

const char *const s_unknownNames[] = {
    "PORTAL_NOTIFY_MIGRATE_ACCOUNT",
    "PORTAL_NOTIFY_UNKNOWN_CODE",
    "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",
    "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
    "PORTAL_NOTIFY_AUTH_PORTAL_ID",
    "PORTAL_NOTIFY_REGISTER_PHONE",
    "PORTAL_NOTIFY_AUTHZ_REQUEST",
    "PORTAL_NOTIFY_GRANT_AUTHZ",
    "PORTAL_NOTIFY_DENY_AUTHZ",
    "PORTAL_NOTIFY_WHITELIST_IP",
    "PORTAL_NOTIFY_PRESENCE_WHISPER",
    "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK",
};

// The name table is packed, and the result only feeds the log. Code 5 takes index 0, and codes 7
// to 16 lose 5, so 7 gives index 2 and 16 gives index 11, the last entry. Any other code gets
// index 1.
const char *UnknownName(u32 code) {
    if (code == 5) return s_unknownNames[0];
    if (code >= 7 && code <= 16) return s_unknownNames[code - 5];
    return s_unknownNames[1];
}

// The stores go through a volatile pointer so that the compiler cannot drop them as writes to
// memory nobody reads again.
void Wipe(void *data, u32 bytes) {
    volatile u8 *p = (volatile u8 *)data;
    while (bytes--) *p++ = 0;
}

// The event's data: {u32 code, the record's status and details, u32 value, byte[16] token, u32 name count,
// then each name as u16 length and its characters}.
struct NotifyHead {
    u32 code;
    // The record's status comes first, with 0 meaning success, and its details fill the other
    // three.
    u16 status[4];
    u32 value;
    u8 token[16];
    // Stays 0 for every code but PORTAL_NOTIFY_GAME_ACCOUNTS, so no names are expected behind the
    // head of another notification.
    u32 count;
};

// The library's thread: copies the notification into an application event of the game's context.
void NotifyProc(u32 code, const PortalNotifyRecord *record, u32) {
    // Room for the head is reserved at the front. The finished head is copied there before the
    // names are appended behind it.
    std::vector<u8> data(sizeof(NotifyHead));
    NotifyHead head{};
    head.code = code;
    head.status[0] = record->status;
    memcpy(head.status + 1, record->details, sizeof(record->details));
    // The code decides which member of the record is read; the zeroed head leaves the fields of
    // the other kinds at 0.
    if (code == PORTAL_NOTIFY_GAME_TOKEN)
        memcpy(head.token, record->token, 16);
    else if (code == PORTAL_NOTIFY_GAME_ACCOUNTS)
        head.count = record->list.count;
    else
        head.value = record->value;
    memcpy(data.data(), &head, sizeof(head));
    for (u32 k = 0; code == PORTAL_NOTIFY_GAME_ACCOUNTS && k < head.count; ++k) {
        const wchar *name = record->list.names[k];
        u32 length = StrLen(name);
        // Cut to GC_EMAIL_CHARS - 1 characters, which leaves room for a terminator in
        // s_gameAccount. OnNotify applies the same limit.
        u16 chars = (u16)(length < GC_EMAIL_CHARS - 1 ? length : GC_EMAIL_CHARS - 1);
        const u8 *bytes = (const u8 *)name;
        data.insert(data.end(), (const u8 *)&chars, (const u8 *)&chars + 2);
        data.insert(data.end(), bytes, bytes + chars * sizeof(wchar));
    }
    GcPostEvent(GC_EVENT_PORTAL_NOTIFY, data.data(), (u32)data.size());
    // The head and the buffer may both hold the game token, so both are cleared.
    Wipe(&head, sizeof(head));
    Wipe(data.data(), (u32)data.size());
}

// The e-mail is attached only for an account list that came back empty; the other callers pass
// false.
void PostError(u32 error, const u16 status[4], bool withEmail) {
    GcPostLoginError(error, withEmail ? s_email : nullptr, status);
}

// Drives the login as a chain in which each answer starts the next step: login, account list, game
// token, login request. A failure posts an error and makes no further library call.
void OnNotify(const NotifyHead &head, const u8 *names, u32 namesBytes) {
    switch (head.code) {
    case PORTAL_NOTIFY_LOGIN:
        // Status 42 is translated to a client error of its own; other non-zero statuses are posted
        // unchanged.
        if (!head.status[0])
            PortalListGameAccounts(ProgramGetCode());
        else
            PostError(head.status[0] == 42 ? (u32)GC_ERROR_PORTAL_STATUS_42 : head.status[0], head.status,
                      false);
        break;
    case PORTAL_NOTIFY_SECONDARY_AUTH:
        if (!head.status[0])
            GcPostEvent(GC_EVENT_SECONDARY_AUTH, &head.value, sizeof(head.value));
        else
            PostError(head.status[0], head.status, false);
        break;
    case PORTAL_NOTIFY_GAME_TOKEN:
        if (!head.status[0]) {
            GcCreateLoginRequest(PortalGetUserId(), head.token, s_noCharacterName, s_characterName);
        } else {
            PostError(head.status[0], head.status, false);
            LogPrintfA(1, "Portal login failure");
            GcProcessRequests();
        }
        break;
    case PORTAL_NOTIFY_GAME_ACCOUNTS:
        if (head.count == 1 && namesBytes >= 2) {
            u16 chars;
            memcpy(&chars, names, 2);
            chars = chars < GC_EMAIL_CHARS - 1 ? chars : GC_EMAIL_CHARS - 1;
            // A name of 5 characters needs 2 + 10 = 12 bytes. With fewer present the case ends
            // before s_gameAccount changes or a token is requested.
            if (2u + chars * 2u > namesBytes) break;
            // The name arrives without a terminator, so the zeroed buffer supplies it.
            memset(s_gameAccount, 0, sizeof(s_gameAccount));
            memcpy(s_gameAccount, names + 2, chars * sizeof(wchar));
            PortalRequestGameToken(ProgramGetCode());
        } else if (!head.count) {
            LogPrintfA(2, "No Tn1 account associated with this portal account");
            PostError(head.status[0] ? GC_ERROR_PORTAL_NO_ACCOUNT_STATUS : GC_ERROR_PORTAL_NO_ACCOUNT,
                      head.status, true);
        } else {
            LogPrintfA(1, "Too many Tn1 accounts associated with this portal account (n=%u)", head.count);
            PostError(GC_ERROR_PORTAL_TOO_MANY_ACCOUNTS, head.status, false);
        }
        break;
    // Accepted in silence. Without this case the code would reach the default and post an
    // unexpected-notification error.
    case 6: break;
    default:
        LogPrintfA(2, "Unknown PortalNotify code = %s", UnknownName(head.code));
        PostError(GC_ERROR_PORTAL_UNEXPECTED, nullptr, false);
        break;
    }
}

void OnPortalEvent(const EventInfo *info, const void *data) {
    // An application event starts with three words: its code, one word not used here, and the byte
    // count of the payload.
    u32 app[3];
    memcpy(app, data, sizeof(app));
    // Other events leave before handled is set. The size check also keeps the subtraction of the
    // head's size below from wrapping.
    if (app[0] != GC_EVENT_PORTAL_NOTIFY || app[2] < sizeof(NotifyHead)) return;
    *info->handled = 1;
    NotifyHead head;
    const u8 *payload = (const u8 *)data + sizeof(app);
    memcpy(&head, payload, sizeof(head));
    OnNotify(head, payload + sizeof(head), app[2] - (u32)sizeof(head));
    Wipe(&head, sizeof(head));
}

} // namespace

bool GcPortalLoad(const wchar *portalAddress, u32 *accessDenied) {
    ASSERT(accessDenied);
    // Nothing is written or loaded: the stand-in is linked in, so no file 376457, no temporary copy and
    // no operating-system gate.
    *accessDenied = 0;
    u32 value = ParamGetValue(PARAM_VALUE_PORTAL_PORT);
    u32 result;
    if (portalAddress && portalAddress[0]) {
        ExeAddr address;
        // An address that does not parse ends the load before the library is started or s_loaded
        // changes.
        if (!ExeAddrFromString(&address, portalAddress, PORTAL_PARAMS_PORT_DEFAULT)) return false;
        u32 port = value ? value : PORTAL_PARAMS_PORT_DEFAULT;
        LogPrintf(1, u"Using Portal DLL %s with %u, %u, %s", u"(linked)", PROGRAM_ID, 0u, portalAddress);
        result = PortalInitializeWithParams(PROGRAM_ID, 0, &address, port, ProgramGetCode());
    } else {
        result = PortalInitialize(value ? value : PORTAL_PORT_DEFAULT);
    }
    // The library answers 0 for success. The handler is registered only then, which matches the
    // test GcPortalUnload makes before it unregisters.
    s_loaded = !result;
    if (s_loaded) EventRegisterHandler(EVENT_APP, OnPortalEvent, 1);
    return s_loaded;
}

// Undoes the load in reverse: the handler goes before the library is destroyed. A second call
// finds s_loaded false and does nothing.
void GcPortalUnload() {
    if (!s_loaded) return;
    EventUnregisterHandler(EVENT_APP, OnPortalEvent);
    PortalDestroy();
    s_loaded = false;
}

void GcPortalStartCleanup() {
    if (s_loaded) PortalStartCleanup();
}

void GcPortalCancelLogin() {
    if (s_loaded) PortalCancelLogin();
}

// Answers 0 with a posted error when the library is not loaded, otherwise what the library call
// returned. The login itself goes on later through OnNotify.
u32 GcLogin(const wchar *email, const wchar *password, const wchar *characterName) {
    GcCancelRequests(GC_CANCEL_ALL);
    if (!s_loaded) {
        GcPostLoginError(GC_ERROR_PORTAL_NOT_LOADED, nullptr, nullptr);
        return 0;
    }
    s_noCharacterName = !characterName;
    StrCopy(s_characterName, characterName ? characterName : GcGetCurrentCharacterName(), GC_NAME_CHARS);
    // Without both credentials the login and account list steps are skipped and the game token is
    // requested at once. s_email and the registered notification procedure stay as they were.
    if (!email || !password) return PortalRequestGameToken(ProgramGetCode());
    StrCopy(s_email, email, GC_EMAIL_CHARS);
    StrCopy(s_password, password, PASSWORD_CHARS);
    GcSetLoginEmail(s_email);
    StrCopy(GcAccount().characterName, s_characterName, GC_NAME_CHARS);
    // Registered before PortalLogin, so that the notifications of this login find the procedure in
    // place.
    PortalRegisterNotify(NotifyProc, 0);
    u32 language = GcGetLanguage();
    // The table has 11 codes: language 10 passes "ru", and 11 or more passes null.
    u32 result = PortalLogin(s_email, s_password,
                             language < sizeof(s_languageCodes) / sizeof(s_languageCodes[0])
                                 ? s_languageCodes[language]
                                 : nullptr);
    // The library has what it needs; the client keeps no copy of the password.
    Wipe(s_password, sizeof(s_password));
    return result;
}

void GcLoginSecondaryAuth(u32 a, u32 b) {
    PortalLoginSecondaryAuth(a, b);
}

// Hands out the last 8 bytes of the 16-byte record and drops the first 8.
void GcGetGameAccounts(u8 out[8]) {
    u8 record[16];
    PortalGetGameAccountList(record);
    memcpy(out, record + 8, 8);
}

// Continues a login at the token step. OnNotify takes that step by itself only when the list holds
// exactly one account.
void GcSelectGameAccount(const wchar *name) {
    StrCopy(s_gameAccount, name ? name : u"", GC_EMAIL_CHARS);
    PortalRequestGameToken(ProgramGetCode());
}
