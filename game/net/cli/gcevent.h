// The account client's application events (GcEvent codes) and their completion records. Every record
// starts with the u32 error (0 success); the layouts are fixed and observed by the interface, so each is
// packed to 4 bytes and its size is checked here.
#pragma once

#include "base/core/types.h"
#include "base/os/exe/exeaddr.h"

#include <cstddef>

// Application event codes posted into the game's event context.
enum GcEvent : u32 {
    GC_EVENT_CONN_FAILED = 4, // inside the account client only
    // The data is a GcConnectedRecord, and the event carries a reference to the connection record.
    // The event loop takes that reference over with GcConnTakeConnected and gives it up with
    // GcConnReleaseSocket.
    GC_EVENT_CONN_CONNECTED = 5,
    GC_EVENT_CONN_DISCONNECTED = 6,
    GC_EVENT_CONN_CLOSE = 7,
    GC_EVENT_CONN_DATA = 8,
    GC_EVENT_CONN_LOOKUP_DONE = 9,
    GC_EVENT_HELLO = 10,
    GC_EVENT_CREATE_ACCOUNT = 13,
    GC_EVENT_LOGIN = 14,
    GC_EVENT_EMAIL_STATUS = 15,
    GC_EVENT_CHANGE_EMAIL = 16,
    GC_EVENT_RESEND_VALIDATION = 17,
    GC_EVENT_PASSWORD_RESET = 18,
    GC_EVENT_CHANGE_PASSWORD = 19,
    GC_EVENT_ACCOUNT_PREFS = 21,
    GC_EVENT_ACCOUNT_CONTENT = 25,
    GC_EVENT_ACCESS_CHANGED = 26,
    GC_EVENT_DISTRICT_COUNTS = 27,
    GC_EVENT_ENTER_MAP = 29,
    GC_EVENT_JOIN_GAME = 30,
    // GcGameProc posts this from its code 2, and only if the opening exchange had succeeded. The
    // data is the bare u32 join state: 7 for a plain loss, but 1 when GcGameLeave had already set
    // the state, because the first error recorded is kept.
    GC_EVENT_GAME_LOST = 31,
    GC_EVENT_DELETE_CHARACTER = 33,
    GC_EVENT_PLAY_CHARACTER = 35,
    GC_EVENT_CHARACTER_SUMMARY = 36,
    GC_EVENT_RENAME = 37,
    GC_EVENT_ADD_FRIEND = 38,
    GC_EVENT_FRIEND_BY_ID = 39,
    GC_EVENT_NOTICE_32 = 40,
    GC_EVENT_NOTICE_33 = 41,
    GC_EVENT_CHARACTER_CHANGED = 43,
    GC_EVENT_NOTICE_11 = 44,
    GC_EVENT_NOTICE_12 = 45,
    GC_EVENT_NOTICE_TEXT = 46,
    GC_EVENT_MESSAGE_KEY = 48,
    GC_EVENT_MESSAGE_COUNT = 50,
    GC_EVENT_FILTER_FILE = 51,
    GC_EVENT_STORE_RESULT = 55,
    GC_EVENT_STORE_CATALOG = 56,
    GC_EVENT_STORE_PURCHASE = 59,
    GC_EVENT_STORE_SUBTOTAL = 60,
    GC_EVENT_STORE_BALANCE = 62,
    // Carries no data (null, 0 bytes), so a handler reads the figures through GcGetPing. It is
    // posted even when the sample is over 5000 ms and has been dropped, so the latest value may be
    // unchanged.
    GC_EVENT_PING = 162,
    GC_EVENT_STORE_QUOTE = 190,
    GC_EVENT_ACCOUNT_CODE = 191,
    GC_EVENT_STORE_STATUS = 193,
    GC_EVENT_STORE_PHONE_PURCHASE = 201,
    GC_EVENT_PAID_RENAME = 203,
    GC_EVENT_SECONDARY_AUTH = 205,
};

// The client's own error codes; every other non-zero error is the server's.
enum GcError : u32 {
    // GcGameLeave writes this value as a literal 1 into a join state that is still 0, so
    // renumbering it here would not change what a leave reports.
    GC_ERROR_CANCELLED = 1,
    // Set by GcGameProc's code 0 if the join state is still 0; a refusal code that OnRefusal
    // stored earlier is kept instead.
    GC_ERROR_GAME_UNREACHABLE = 5,
    GC_ERROR_CONNECTION_LOST = 7,
    GC_ERROR_CATALOG_FULL = 10,
    GC_ERROR_CHARACTER_CHANGED = 14, // a server code after which event 43 is posted too
    GC_ERROR_NO_ADDRESS = 26,
    GC_ERROR_UNREACHABLE = 58,
    GC_ERROR_PORTAL_STATUS_42 = 242,
    GC_ERROR_PORTAL_UNEXPECTED = 243,
    GC_ERROR_PORTAL_NO_ACCOUNT = 244,
    GC_ERROR_PORTAL_TOO_MANY_ACCOUNTS = 245,
    GC_ERROR_PORTAL_NOT_LOADED = 248,
    GC_ERROR_PORTAL_NO_ACCOUNT_STATUS = 249,
};

// A value still awaited from the server.
constexpr u32 NET_PENDING = 0xFFFFFFFF;

// Counted in wchar units, not bytes: 64 of them take 128 bytes, which puts the field after the
// login record's email at 4 + 128 = 132. Changing this or GC_NAME_CHARS moves later fields and
// trips the size checks below.
constexpr u32 GC_EMAIL_CHARS = 64;
constexpr u32 GC_NAME_CHARS = 20;
constexpr u32 GC_SUMMARY_BYTES = 64;
// Bounds GcLoginRequest::m_features, where one u32 holds one feature as a u16 id and a u16 amount.
constexpr u32 GC_FEATURES_MAX = 50;
constexpr u32 GC_ACCOUNT_PREFS_MAX_BYTES = 2048;
constexpr u32 GC_STORE_ITEMS_MAX = 128;

#pragma pack(push, 4)

// Event 14.
struct GcLoginResult {
    u32 error;
    wchar email[GC_EMAIL_CHARS];
    wchar characterName[GC_NAME_CHARS];
    ExeAddr gameServer;
    u32 territory;
    u16 portalStatus[4]; // the login library's status and three detail words (error records only)
    u32 emailStatus;
    u32 loginValue;
    u32 accountType;
    // GcAccountState keeps a key of the same size, and GcJoinRequest::Connect takes it from there,
    // not from this record, for bytes 24 to 39 of the game preamble.
    u8 loginKey[16];
    u8 characterId[16];
    // Explicit filler: with 4-byte packing the compiler would place accessMask1 right at 252,
    // while the fixed layout wants it at 256.
    u8 reserved252[4];
    u64 accessMask1;
    u64 accessMask2;
    u32 loginByte;
    u32 paidRenamesUsed;
    u32 banA; // with error 45: the ban's length in minutes
    u32 banB; // with error 45: the ban's kind
    u32 extraFlag;
    u8 extra[12];
};
static_assert(sizeof(GcLoginResult) == 304 && offsetof(GcLoginResult, characterName) == 132 &&
                  offsetof(GcLoginResult, gameServer) == 172 &&
                  offsetof(GcLoginResult, portalStatus) == 200 &&
                  offsetof(GcLoginResult, emailStatus) == 208 && offsetof(GcLoginResult, loginKey) == 220 &&
                  offsetof(GcLoginResult, characterId) == 236 &&
                  offsetof(GcLoginResult, accessMask1) == 256 && offsetof(GcLoginResult, loginByte) == 272 &&
                  offsetof(GcLoginResult, banA) == 280 && offsetof(GcLoginResult, extraFlag) == 288 &&
                  offsetof(GcLoginResult, extra) == 292,
              "the login record's layout is fixed");

// A character of the account.
struct GcCharacterInfo {
    u32 state; // 0 normal; 3600 once deleted
    u32 summaryBytes;
    u8 characterId[16];
    // GcAccountFindOrAddCharacter looks records up by this name. They live in a std::vector, so
    // appending one can move them all and leave earlier record pointers dangling.
    wchar name[GC_NAME_CHARS];
    u8 summary[GC_SUMMARY_BYTES];
    u32 value;
};
static_assert(sizeof(GcCharacterInfo) == 132 && offsetof(GcCharacterInfo, name) == 24 &&
                  offsetof(GcCharacterInfo, summary) == 64 && offsetof(GcCharacterInfo, value) == 128,
              "the character record's layout is fixed");

// A message of the account's message list.
struct GcMessageInfo {
    u8 key[16];
    u32 value;
    wchar name1[GC_NAME_CHARS];
    wchar name2[GC_NAME_CHARS];
    // Filler that keeps time at 104; under 4-byte packing the compiler would not add it by itself.
    u8 reserved100[4];
    // Counts 100-nanosecond steps, so 10,000,000 of them make one second.
    u64 time; // FILETIME
    wchar text[256];
};
static_assert(sizeof(GcMessageInfo) == 624 && offsetof(GcMessageInfo, name2) == 60 &&
                  offsetof(GcMessageInfo, time) == 104 && offsetof(GcMessageInfo, text) == 112,
              "the message record's layout is fixed");

struct GcErrorResult { // events 17, 21, 62, 191: the error alone
    u32 error;
};
struct GcChangeEmailResult { // event 16
    u32 error;
    wchar email[GC_EMAIL_CHARS];
    wchar newEmail[GC_EMAIL_CHARS];
};
static_assert(sizeof(GcChangeEmailResult) == 260);
struct GcCreateAccountResult { // event 13
    u32 error;
    wchar email[GC_EMAIL_CHARS];
    u8 reserved[52];
};
static_assert(sizeof(GcCreateAccountResult) == 184);
struct GcEmailResult { // events 18, 19
    u32 error;
    wchar email[GC_EMAIL_CHARS];
};
static_assert(sizeof(GcEmailResult) == 132);
struct GcAccountContentResult { // event 25
    u32 error;
    u32 value;
    u32 count; // at most 8
    // Room for all 8 pairs is part of the fixed 76 bytes (12 + 8 * 2 * 4) whatever count says, so
    // read only the first count of them.
    u32 pairs[8][2];
};
static_assert(sizeof(GcAccountContentResult) == 76);
struct GcNameResult { // event 33
    u32 error;
    wchar name[GC_NAME_CHARS];
};
static_assert(sizeof(GcNameResult) == 44);
struct GcPlayResult { // event 35
    u32 error;
    wchar name[GC_NAME_CHARS];
    u8 characterId[16];
    ExeAddr gameServer;
    u32 value;
};
static_assert(sizeof(GcPlayResult) == 88 && offsetof(GcPlayResult, gameServer) == 60);
struct GcSummaryResult { // event 36
    u32 error;
    u32 summaryBytes;
    wchar name[GC_NAME_CHARS];
    u8 summary[GC_SUMMARY_BYTES];
};
static_assert(sizeof(GcSummaryResult) == 112);
struct GcRenameResult { // events 37, 203
    u32 error;
    wchar newName[GC_NAME_CHARS];
    wchar oldName[GC_NAME_CHARS];
};
static_assert(sizeof(GcRenameResult) == 84);
struct GcAddFriendResult { // event 38
    u32 error;
    u32 value;
    u8 id[16];
    wchar characterName[GC_NAME_CHARS];
    wchar friendName[GC_NAME_CHARS];
};
static_assert(sizeof(GcAddFriendResult) == 104);
struct GcFriendByIdResult { // event 39
    u32 error;
    u8 id[16];
    wchar name[GC_NAME_CHARS];
};
static_assert(sizeof(GcFriendByIdResult) == 60);
struct GcDistrictCountsResult { // event 27
    u32 error;
    u32 gameType;
    u32 mapId;
    u32 key;
    u32 total;
    u32 counts[11];
};
static_assert(sizeof(GcDistrictCountsResult) == 64);
struct GcEnterMapResult { // event 29
    u32 error;
    u32 gameType;
    u32 mapId;
    u32 value12;
    i32 territory;
    u32 value20;
    u8 characterId[16];
    u8 id[16];
    ExeAddr gameServer;
    u32 value;
};
static_assert(sizeof(GcEnterMapResult) == 84 && offsetof(GcEnterMapResult, gameServer) == 56);
// Serves as both input and result: GcRequestJoinGame fills everything but error, and
// GcJoinRequest::Connect sends a, b and c at preamble bytes 12, 16 and 20, and d and e at 56 and
// 60. The error comes from the code OnOpened receives.
struct GcJoinResult { // event 30
    u32 error;
    u32 a;
    u32 b;
    ExeAddr gameServer;
    u32 c;
    u32 d;
    u32 e;
};
static_assert(sizeof(GcJoinResult) == 48 && offsetof(GcJoinResult, gameServer) == 12 &&
              offsetof(GcJoinResult, c) == 36);
struct GcStoreValueResult { // event 55 (4 bytes for store select, 8 for billing and link), 193
    u32 error;
    // Present only when the event delivers 8 bytes. Check the byte count before reading it, since
    // a 4-byte event 55 ends after error.
    u32 value;
};
struct GcStoreCatalogResult { // event 56
    u32 error;
    u32 currency;
    u32 discount;
    u32 itemCount;
    u32 productIds[GC_STORE_ITEMS_MAX];
    // Stored by column, so one entry's numbers lie 128 floats apart. For v = 1, k = 2, i = 5 the
    // float index is (1 * 4 + 2) * 128 + 5 = 773, which is byte 528 + 3092 = 3620 of the record.
    float vectors[3][4][GC_STORE_ITEMS_MAX]; // component k of vector v of entry i: [v][k][i]
    wchar names[GC_STORE_ITEMS_MAX][16];
};
static_assert(sizeof(GcStoreCatalogResult) == 10768 && offsetof(GcStoreCatalogResult, vectors) == 528 &&
              offsetof(GcStoreCatalogResult, names) == 6672);
// The order a, c, b is part of the layout. These are equal-sized words, so swapping them would
// still pass the size check and silently exchange their values.
struct GcStorePurchaseResult { // events 59, 201
    u32 error;
    u32 a;
    u32 c;
    u32 b;
    float figures[5];
};
static_assert(sizeof(GcStorePurchaseResult) == 36);
struct GcStoreSubtotalResult { // event 60
    u32 error;
    u32 a;
    u32 c;
    // Takes the place that b has in GcStorePurchaseResult, so figures starts at byte 16 in both
    // records.
    u32 reserved12;
    float figures[5];
    u32 count;
    // The second array comes before the first in memory, at 40 and 104; the offset checks below
    // hold that order.
    u32 second[16];
    u32 first[16];
};
static_assert(sizeof(GcStoreSubtotalResult) == 168 && offsetof(GcStoreSubtotalResult, count) == 36 &&
              offsetof(GcStoreSubtotalResult, second) == 40 && offsetof(GcStoreSubtotalResult, first) == 104);
struct GcStoreQuoteResult { // event 190
    u32 error;
    u32 value;
    float figure;
    // Four wchars of text here, whereas the catalog record's currency is a u32; the two cannot be
    // compared directly.
    wchar currency[4];
    wchar text[GC_NAME_CHARS];
    wchar name[16];
};
static_assert(sizeof(GcStoreQuoteResult) == 92);
// Unrequested notices.
struct GcNotice11 { // event 44
    u8 id[16];
    wchar name1[GC_NAME_CHARS];
    wchar name2[GC_NAME_CHARS];
    u32 value;
};
static_assert(sizeof(GcNotice11) == 100);
struct GcNoticeText { // event 46
    u32 a;
    u32 b;
    // OnNoticeText copies at most 256 characters into each 512-character array of a zeroed record.
    // The full room still counts towards the fixed size: 8 + 1024 + 1024 = 2056.
    wchar text1[512];
    wchar text2[512];
};
static_assert(sizeof(GcNoticeText) == 2056);
// The words after the name run value, b, c, a. The size check cannot notice a reordering, so keep
// them as they are.
struct GcNotice32 { // events 40, 41
    wchar name[GC_NAME_CHARS];
    u32 value;
    u32 b;
    u32 c;
    u32 a;
};
static_assert(sizeof(GcNotice32) == 56);

#pragma pack(pop)
