// The account client (GcApi): account-level requests to the authentication server, one process-wide queue
// run strictly one request after another, completion events into the game's event context (gcevent.h),
// and the account state the replies leave behind with its queries. Everything runs in the event loop.
#pragma once

#include "base/core/types.h"
#include "base/os/exe/exeaddr.h"
#include "game/net/cli/gcevent.h"

#include <vector>

// Request types: bit 31 always, bit 30 the map and game-server group, bit 28 set at run time by the
// requests that change the current character; the low 16 bits are the kind.
constexpr u32 GC_TYPE_BASE = 0x80000000;
constexpr u32 GC_TYPE_MAP_GROUP = 0x40000000;
constexpr u32 GC_TYPE_LEAVE_GAME = 0x20000000; // in a cancel mask: leave the game server too
constexpr u32 GC_TYPE_CHARACTER_CHANGE = 0x10000000;
enum GcRequestKind : u32 {
    GC_KIND_CREATE_ACCOUNT = 0,
    GC_KIND_LOGIN = 1,
    GC_KIND_CHANGE_EMAIL = 2,
    GC_KIND_RESEND_VALIDATION = 3,
    GC_KIND_PASSWORD_RESET = 4,
    GC_KIND_CHANGE_PASSWORD = 5,
    GC_KIND_ACCOUNT_PREFS = 7,
    GC_KIND_ACCOUNT_CONTENT = 11,
    GC_KIND_DELETE_CHARACTER = 12,
    GC_KIND_DISTRICT_COUNTS = 14,
    GC_KIND_ENTER_MAP = 15,
    GC_KIND_JOIN_GAME = 16,
    GC_KIND_PLAY_CHARACTER = 17,
    GC_KIND_CHARACTER_SUMMARY = 18,
    GC_KIND_RENAME = 19,
    GC_KIND_ADD_FRIEND = 22,
    GC_KIND_FRIEND_BY_ID = 24,
    GC_KIND_STORE_SELECT = 28,
    GC_KIND_STORE_CATALOG = 29,
    GC_KIND_STORE_BILLING = 30,
    GC_KIND_STORE_LINK = 31,
    GC_KIND_STORE_PURCHASE = 32,
    GC_KIND_STORE_PHONE_PURCHASE = 33,
    GC_KIND_STORE_QUOTE = 34,
    GC_KIND_STORE_SUBTOTAL = 35,
    GC_KIND_STORE_BALANCE = 36,
    GC_KIND_STORE_STATUS = 37,
    GC_KIND_ACCOUNT_CODE = 38,
};
// Cancel masks.
constexpr u32 GC_CANCEL_ALL = 0xDFFFFFFF;          // every request (a new login)
constexpr u32 GC_CANCEL_ALL_AND_GAME = 0xFFFFFFFF; // every request and the game server (logout)
constexpr u32 GC_CANCEL_MAP_AND_GAME = 0x60000000; // before a join
constexpr u32 GC_CANCEL_MAP = 0x40000000;          // before entering a map

// Start and stop (the game start's hooks). GcInit registers the game channel's tables (the game clients'
// and the command channel's) and returns 0 when the start must stop; GcShutdown unregisters them.
u32 GcInit(u32 filePort);
void GcShutdown();
// Registers the client as the game start's authentication seam (g_mainGcSeam: GcSetAuthServer, GcInit,
// GcShutdown) and the renderer's counters for the frame-rate query; called once by the program's entry.
void GcRegister();
// Joins the agent simulation to the game connection: the agents' handlers as the game channel's agent hooks
// (g_agMsgRecvSeam), AgentSetConnection as the game connection's receiver (g_gameAgentSeam), MsgConnSend as
// the agents' send (g_agentNetSeam). Called once by the program's entry, before any connection exists.
void GcAgentRegister();

// The queue.
void GcProcessRequests();
void GcCancelRequests(u32 mask);
void GcCancel(u32 kind);
// How many requests are pending (tests and diagnostics).
u32 GcGetPendingRequestCount();

// Requests. Strings are copied with truncation to their room; each call runs the queue.
// Creates an account (event 13). The password travels only inside the login key's block with the address;
// the request's copies are wiped once the block is made.
void GcRequestCreateAccount(const wchar *email, const wchar *password);
void GcRequestChangeEmail(const wchar *newEmail, const wchar *password);
void GcRequestResendValidation();
void GcRequestPasswordReset(const wchar *email);
void GcRequestChangePassword(const wchar *oldPassword, const wchar *newPassword);
// 1 when the bytes are taken (or equal the stored copy), 0 while a write is pending.
u32 GcSetAccountPrefs(u32 bytes, const void *data);
void GcRequestAccountContent();
void GcRequestDeleteCharacter(const wchar *name);
void GcRequestPlayCharacter(const wchar *name);
void GcSendCharacterSummary(const wchar *name, const u8 characterKey[16], u32 summaryBytes,
                            const void *summary);
void GcRequestRenameCharacter(const wchar *oldName, const wchar *newName);
void GcRequestPaidRename(const wchar *oldName, const wchar *newName);
void GcRequestAddFriend(const wchar *characterName, const wchar *friendName, u32 value);
void GcRequestAddFriendById(const u8 id[16], const wchar *friendName, u32 value);
void GcRequestFriendById(const u8 id[16], const wchar *name);
void GcRequestStoreSelect(u32 value);
void GcRequestStoreCatalog();
void GcRequestStoreCatalogAlt();
void GcRequestStoreBilling(const u32 values[5], const wchar *const strings[16]);
void GcRequestStoreLink(const wchar *account, const wchar *code);
// strings: the fourteen payment strings (rooms 64, 64, 28, 4, 4, 32, 12, 8, 32, 28, 64, 64, 10, 6); the
// sixth (card number) and the fourteenth (security code) travel encrypted.
void GcRequestStorePurchase(u32 count, const u32 *productIds, const u32 *quantities, const u32 values[5],
                            const wchar *const strings[14]);
void GcRequestStorePhonePurchase(u32 a, u32 b, u32 c, const wchar *phoneNumber);
void GcRequestStoreQuote(u32 a, u32 b);
void GcRequestStoreSubtotal(u32 count, const u32 *productIds, const u32 *quantities);
void GcRequestStoreBalance();
void GcRequestStoreStatus();
void GcRequestAccountCode(const wchar *code);
void GcRequestDistrictCounts(u32 gameType, u32 mapId, u32 key);
void GcRequestEnterMap(u32 gameType, u32 mapId, u32 value12, i32 territory, const wchar *characterName,
                       const u8 characterId[16], const u8 id[16], u32 value20);
void GcRequestEnterDefaultMap();
// Joins the game server at the address (event 30); a to e travel in the connection's preamble. Cancels the
// map and game-server group first, which leaves the game server joined before.
void GcRequestJoinGame(u32 a, u32 b, const ExeAddr &address, u32 c, u32 d, u32 e);

// The game server. GcGameLeave sends the leave message once and closes the connection 4 s later (at once
// when no message connection exists).
void GcGameLeave();
// The game message connection the game clients send through; null when not connected.
struct MsgConn *GcGetGameConnection();
// The newest ping sample and the mean of the samples back to the first zero, in ms (0 when none).
void GcGetPing(u32 *latest, u32 *average);

// The login road's last step: the login request with the login library's user id and game token.
// noCharacterName: the login was started without a character name.
void GcCreateLoginRequest(const u8 userId[16], const u8 gameToken[16], bool noCharacterName,
                          const wchar *characterName);
// Remembers the e-mail address of the login in progress (copied into the login record when it is sent).
void GcSetLoginEmail(const wchar *email);
// Posts event 14 with an error record of the login road: error, the account e-mail when given, the four
// status words when given.
void GcPostLoginError(u32 error, const wchar *email, const u16 status[4]);

// The login road (the login library bridge). GcLogin cancels every request, then starts the library's
// login (or, with a null e-mail or password, reuses its login and asks for a game token at once); the
// outcome is event 14. A null character name means the current one.
u32 GcLogin(const wchar *email, const wchar *password, const wchar *characterName);
void GcLoginSecondaryAuth(u32 a, u32 b);
void GcGetGameAccounts(u8 out[8]);
void GcSelectGameAccount(const wchar *name);

// Account state and queries.
bool GcGetCharacter(u32 index, GcCharacterInfo *info);
u32 GcGetCharacterCount();
void GcGetCharacterByName(const wchar *name, GcCharacterInfo *info);
void GcGetAccountPrefs(std::vector<u8> *data);
u32 GcGetAccountType();
u32 GcGetHomeTerritory();
i32 GcGetTerritory();
u64 GcGetAccessMask(u32 flag);
u64 GcGetAccessMask2(u32 flag);
u32 GcGetAccountFeature(u32 featureId);
u32 GcGetPaidRenamesUsed();
void GcAddPaidRenameUsed();
void GcGetAccountEmail(wchar *buffer, u32 chars);
void GcGetInstallationId(u8 guid[16]);
bool GcHasCurrentCharacter();
const wchar *GcGetCurrentCharacterName();
u32 GcGetHelloValue(u32 *value);
u32 GcGetFilterFileStatus();
u32 GcGetEmailStatus();
u32 GcGetLanguage();
bool GcGetMessage(const u8 key[16], GcMessageInfo *info);
u32 GcGetMessageCount();
void GcGetServerLoad(float *load, u32 *value);
void GcSetServerLoad(float load, u32 value);
void GcSetTerritory(i32 territory);
void GcSetLanguage(u32 language);
void GcSetPlayerStatus(u32 status);
u32 GcSendServerText(const wchar *text);
u32 GcSendLoginAnswer(u8 answer);
u32 GcAuthReadiness();
void GcSetMsgQueueFlushMs(u32 ms);
void GcLogout();
