// The authentication-server channel (key 3): its message table, the record of each connection, the
// opening exchange, the keep-alive, archive file 10 and the server's messages turned into request replies,
// account state and notices.
#include "game/net/cli/gcauthcmd.h"
#include "base/compress/cmpapi.h"
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/os/ossysinfo.h"
#include "base/os/osutil.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "game/net/cli/gcint.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgutil.h"

#include <cstring>
#include <list>
#include <mutex>

// One record per socket: GcAuthProc makes it on code 1, keeps it in the caller's slot and in
// s_conns, and frees it on code 3. Between those the message handlers get it as their param.
struct GcAuthConn {
    u32 connId;
    ExeSocket *socket;
    MsgConn *conn;
    // Set from the server's hello; until then it is 0, which GcAuthGetChallenge also returns for a
    // null connection.
    u32 challenge = 0;
    u32 flags = 0;
    std::vector<u8> recvBuffer; // chunks of file 10 so far
};

namespace {

// Set together with an increment of s_openingCount and cleared together with its decrement. Any
// new path that touches one must touch the other, or GcAuthConnState reports pending wrongly.
constexpr u32 AUTH_FLAG_OPENING = 1;
constexpr u32 AUTH_FLAG_SYSINFO_SENT = 2;
// Set by message 17 (OnLoginData). While it is set, losing the connection is reported as a lost
// login.
constexpr u32 AUTH_FLAG_LOGGED_IN = 4;
constexpr u32 AUTH_BUILD = 37392;
constexpr u32 FILTER_FILE_ID = 10;
constexpr u32 FILTER_FILE_MAX_BYTES = 0x8000;
// More than this is never a valid transfer (header and the compressed content of at most 0x8000 bytes,
// which stored compression never makes larger); the rest of a longer one is dropped.
constexpr u32 FILTER_BUFFER_MAX_BYTES = 8 + FILTER_FILE_MAX_BYTES;
constexpr u32 INSTALL_FILE_ID = 2;
constexpr u8 INSTALL_STREAM = 1;

// The keep-alive interval: one float unit above 120 s.
float KeepAliveSeconds() {
    // 0x42F00000 is exactly 120.0; the last bit adds 2^-17 s. The value is built from its bits
    // because a decimal literal would hide that one step.
    u32 bits = 0x42F00001;
    float seconds;
    memcpy(&seconds, &bits, sizeof(seconds));
    return seconds;
}

// Holds every live record, including connections still opening; an entry leaves only on code 3.
std::list<GcAuthConn *> s_conns;
// The connection that said hello first, or null. Requests and the keep-alive go by this one, and
// GcAuthProc takes no new connection while it is set.
GcAuthConn *s_current;
u32 s_openingCount;
// Opened by GcAuthRegister and closed at the first hello that makes a connection current, so it is
// null from then on.
HFile s_filterFile;
// CRC of the content of file 10, or 0 when there was none. It outlives the connection, so a
// reconnect sends it again without reading the file.
u32 s_filterCrc;

// Field words.
constexpr MsgDef U32 = 0x404, U16 = 0x204, U8 = 0x104, VAR = 0x6;
constexpr MsgDef Bytes(u32 n) {
    return MsgFieldWord(MSG_FIELD_BYTES, 0, n);
}
constexpr MsgDef Str(u32 n) {
    return MsgFieldWord(MSG_FIELD_STRING, 1, n);
}
constexpr MsgDef HASH = 0x1409;

// Each definition is an array of words: first the message number, then one word per field. A
// variable array takes two, its count word and VAR. The s arrays are the messages sent, the r
// arrays those received.
#define SEND(name, ...) constexpr MsgDef name[] = {__VA_ARGS__};
SEND(s0, 0, U32)
SEND(s1, 1, Str(32), Str(32))
SEND(s2, 2, U32, Bytes(16))
SEND(s5, 5, U32, U32, HASH, HASH, Str(64))
SEND(s6, 6, U32, U32)
SEND(s7, 7, U32, Str(20))
SEND(s8, 8, U32, Str(20))
SEND(s9, 9, U32, Str(20), 0x400B, VAR)
SEND(s10, 10, U32, Str(20))
SEND(s11, 11, U32, U32, U32, U32)
SEND(s12, 12, U32, U32, Bytes(16))
SEND(s13, 13, U32)
SEND(s14, 14, U32)
SEND(s15, 15, 0x5C0B, VAR, Bytes(16))
SEND(s16, 16, U32)
SEND(s17, 17, Str(256))
SEND(s20, 20, U32, U32, Str(64), Str(64), Str(256))
SEND(s21, 21, U32)
SEND(s22, 22, U32)
SEND(s23, 23, U32)
SEND(s24, 24, U32, Str(64))
SEND(s25, 25, U32, U32, HASH, HASH)
SEND(s26, 26, U32, U32, Str(20), Str(20))
SEND(s27, 27, U32, Bytes(16), Str(20))
SEND(s29, 29, U32, U32)
SEND(s31, 31, U32, U32, U32, U32, U32, U32, Str(64), Str(16), Str(256), Str(32), Str(28), Str(28), Str(32),
     Str(32), Str(28), Str(4), Str(32), Str(4), Str(28), Str(12), Str(20), Str(64))
SEND(s32, 32, U32, 0x2000B, VAR)
SEND(s33, 33, U32, U32)
SEND(s34, 34, U32)
SEND(s35, 35, U32)
SEND(s36, 36, U32, Str(64), Str(16))
SEND(s37, 37, U32, U32, U32, U32, U32, Bytes(16))
SEND(s38, 38, U8)
SEND(s39, 39, U32)
SEND(s40, 40, U32, Str(28), Str(28), Str(32), Str(32), Str(12), Str(28), Str(28))
SEND(s41, 41, U32, U32, U32, U32, U32, U32)
SEND(s42, 42, U32, Str(20), Str(20))
SEND(s43, 43, U32, 0x802B, VAR, 0x802B, VAR)
SEND(s44, 44, U32, U32, U32, U32, U32, U32, Str(32), Str(64), Str(64), Str(28), Str(4), Str(4), Str(12),
     Str(8), Str(32), Str(28), Str(64), Str(64), Str(10), Str(6), 0x802B, VAR, 0x802B, VAR)
SEND(s45, 45, U32)
SEND(s46, 46)
SEND(s48, 48, U32)
SEND(s49, 49, U32)
SEND(s50, 50, U32, Str(10))
SEND(s51, 51, U32, U32, U32, U32, Str(18))
SEND(s52, 52, U32, U32, U32)
SEND(s53, 53, U32)
SEND(s54, 54, U32, U32, U32, U32, U32, U32, Bytes(256), Str(32), Str(64), Str(64), Str(28), Str(4), Str(4),
     Str(12), Str(8), Str(32), Str(28), Str(64), Str(64), Str(10), 0x802B, VAR, 0x802B, VAR)
SEND(s55, 55, U32, Str(20), Str(20))
SEND(s56, 56, U32, Bytes(16), Bytes(16), Str(20))
SEND(s57, 57, U32, Str(64), Bytes(256))

SEND(r0, 0, U32)
SEND(r1, 1, U32, U32, U32)
SEND(r2, 2, U32, U32)
SEND(r3, 3, U32, U32)
SEND(r4, 4, U32, Str(2048))
SEND(r7, 7, U32, Bytes(16), U32, Str(20), 0x400B, VAR)
SEND(r8, 8, U32, U32, Bytes(24), U32)
SEND(r9, 9, U32, U32, U32, Bytes(24), U32)
SEND(r10, 10, U32, U32, Bytes(16), Str(20))
SEND(r11, 11, U32, Bytes(16), Str(20), Str(20))
SEND(r12, 12, U32, Str(20), Str(256))
SEND(r13, 13, U32, U32, Str(256), Str(256))
SEND(r14, 14, U32, U32, 0x200B, VAR)
SEND(r16, 16, U32, U32, Bytes(16), Str(20), Str(20), Str(256))
SEND(r17, 17, U32, U32, U32, Bytes(8), Bytes(8), Bytes(16), Bytes(16), U32, 0xC80B, VAR, U8, U32)
SEND(r18, 18, U32, U32, Bytes(16), Str(20), Str(20), Str(256))
SEND(r19, 19, U32)
SEND(r20, 20, U32, U32)
SEND(r22, 22, U32, 0x8000B, VAR)
SEND(r23, 23, 0x10000B, VAR)
SEND(r24, 24, U32, Bytes(8), Bytes(8), 0xC80B, VAR)
SEND(r26, 26, U32, 0xB0C, U8, U8)
SEND(r27, 27, U32, U32, U32, U32)
SEND(r28, 28, U32, U32)
SEND(r29, 29, U32, U32, U32)
SEND(r30, 30, U32, U32, U32, U32, U32, U32, U32, U32, U32)
SEND(r31, 31, U32, 0x102B, VAR, 0x102B, VAR)
SEND(r32, 32, U32, U16, U8, U8, Str(20))
SEND(r33, 33, U32, U16, U8, U8, Str(20))
SEND(r34, 34, U32, Bytes(12))
SEND(r35, 35, U32, U32, Bytes(16), Bytes(16), Bytes(16), Str(16))
SEND(r36, 36, U32, U32, U32, Str(4), Str(20), Str(16))
SEND(r38, 38, U32, U32)
#undef SEND

// Reads a received record field by field (records are packed).
class Reader {
public:
    // Skips the message number in the first four bytes. The reads after it must follow the order
    // and sizes of the message's r definition, since the cursor is the only thing that tells
    // fields apart.
    explicit Reader(const void *record) : m_at((const u8 *)record + 4) {}
    // Also used for the U16 and U8 fields: each takes four bytes in the received record, as
    // OnNotice32 and the last fields of message 17 show.
    u32 U32() {
        u32 value;
        memcpy(&value, m_at, 4);
        m_at += 4;
        return value;
    }
    // Returns a pointer into the record, not a copy, possibly unaligned; handlers copy the bytes
    // out with memcpy before they return.
    const u8 *Bytes(u32 n) {
        const u8 *at = m_at;
        m_at += n;
        return at;
    }
    // A string field of room characters, terminated by the receiver; copied out to stay aligned.
    void Str(u32 room, wchar *out, u32 outChars) {
        // Has room for the longest string field, the 2048 characters of message 4; room must not
        // exceed it.
        wchar text[2048];
        memcpy(text, m_at, room * sizeof(wchar));
        // Moves by the whole room, not by the string's length, because fields sit at fixed places
        // in the record.
        m_at += room * sizeof(wchar);
        StrCopy(out, text, outChars);
    }
    // A count and its variable array of room bytes.
    const u8 *Var(u32 roomBytes, u32 *count) {
        *count = U32();
        // The cursor passes the full room even when count is smaller. The room must agree with the
        // definition: 0xC80B is read as 200 bytes, 0x10000B as 4096. For message 31 the count is
        // in elements of four bytes, otherwise in bytes.
        return Bytes(roomBytes);
    }

private:
    const u8 *m_at;
};

// The pending request of a reply in state 3 (and of a kind, when kind is not 0), or null.
GcRequest *Sent(u32 requestId, u32 kind = 0) {
    GcRequest *request = GcFindRequest(requestId);
    // A reply whose request is gone, not yet sent or already complete is dropped here, so a late
    // or repeated reply cannot change a finished request.
    if (!request || request->m_state != GC_STATE_SENT) return nullptr;
    if (kind && request->Kind() != kind) return nullptr;
    return request;
}

// Only marks the request; no event is posted here. The handlers that set the state themselves
// leave m_error as it was.
void Complete(GcRequest *request, u32 error) {
    request->m_state = GC_STATE_COMPLETE;
    request->m_error = error;
}

u32 OnAccept(const void *, void *) {
    return 1;
}

void StartKeepAlive(GcAuthConn *conn);

// Several connections may be opening at once. The first hello makes its connection current, starts
// the keep-alive and ends its opening state; a later one only stores its challenge and updates the
// hello value in the account state.
u32 OnHello(const void *record, void *param) {
    auto *conn = (GcAuthConn *)param;
    Reader r(record);
    conn->challenge = r.U32();
    u32 value = r.U32();
    if (!s_current) {
        s_current = conn;
        StartKeepAlive(conn);
        // Runs once per registration: the checksum is taken from the stored file and the handle
        // released. Later connections use the kept value, which FinishFilterFile replaces after a
        // good transfer.
        if (s_filterFile) {
            u32 bytes = 0;
            const void *data = FileLockData(s_filterFile, &bytes);
            s_filterCrc = CrcCompute(0, data, bytes);
            FileUnlockData(s_filterFile, data);
            HandleClose(s_filterFile);
            s_filterFile = nullptr;
        }
        // Message 35 tells the server which content of file 10 the client holds; 0 stands for no
        // file.
        unsigned_ptr crc[2] = {35, s_filterCrc};
        GcAuthSend(conn, 2, crc);
        if (conn->flags & AUTH_FLAG_OPENING) {
            conn->flags &= ~AUTH_FLAG_OPENING;
            --s_openingCount;
        }
    }
    // The one line that shows a run by hand reached the server and agreed a key with it.
    LogPrintfA(1, "Login server hello on connection %u (value %u)", conn->connId, value);
    GcAccountState &account = GcAccount();
    account.helloValue = value;
    account.helloStatus = 0;
    GcPostEvent(GC_EVENT_HELLO, &value, sizeof(value));
    return 1;
}

// The general end of a request. Replies such as message 17 or 20 only fill the request's event and
// leave it in the sent state, so they have to arrive before this one.
u32 OnResult(const void *record, void *) {
    Reader r(record);
    u32 id = r.U32();
    if (GcRequest *request = Sent(id)) Complete(request, r.U32());
    return 1;
}

u32 OnText(const void *record, void *) {
    Reader r(record);
    u32 id = r.U32();
    if (GcRequest *request = Sent(id)) {
        wchar text[2048];
        r.Str(2048, text, 2048);
        request->OnText(text);
    }
    return 1;
}

// One message per character while the login is pending. The entry is found by name and replaced as
// a whole, so a repeated name updates the character instead of adding a second one.
u32 OnCharacter(const void *record, void *) {
    Reader r(record);
    if (!Sent(r.U32(), GC_KIND_LOGIN)) return 1;
    GcCharacterInfo info{};
    memcpy(info.characterId, r.Bytes(16), 16);
    info.value = r.U32();
    r.Str(GC_NAME_CHARS, info.name, GC_NAME_CHARS);
    const u8 *summary = r.Var(GC_SUMMARY_BYTES, &info.summaryBytes);
    // Only summaryBytes bytes are copied; the rest of the summary stays zero from the
    // initialisation above.
    memcpy(info.summary, summary, info.summaryBytes);
    *GcAccountFindOrAddCharacter(info.name) = info;
    return 1;
}

u32 OnServerAddress(const void *record, void *) {
    Reader r(record);
    GcRequest *request = Sent(r.U32());
    if (!request) return 1;
    u32 value = r.U32();
    ExeAddr address;
    // sizeof(ExeAddr) has to equal the 24 bytes that message 8 declares, or the error word after
    // it would be read from the wrong place.
    memcpy(&address, r.Bytes(sizeof(address)), sizeof(address));
    // The address goes to the request before it is marked complete, so that a completed request
    // already has it.
    request->OnServerAddress(address, value);
    Complete(request, r.U32());
    return 1;
}

u32 OnEnterMap(const void *record, void *) {
    Reader r(record);
    // Looked up without the sent-state check, unlike most replies, so the kind is tested here
    // before the cast.
    GcRequest *request = GcFindRequest(r.U32());
    if (!request || request->Kind() != GC_KIND_ENTER_MAP) return 1;
    auto &event = static_cast<GcEnterMapRequest *>(request)->m_event;
    event.gameType = r.U32();
    event.mapId = r.U32();
    memcpy(&event.gameServer, r.Bytes(24), 24);
    event.value = r.U32();
    request->m_state = GC_STATE_COMPLETE;
    return 1;
}

// Posts its own event at once and leaves the request pending; a result message still has to
// complete it.
u32 OnFriendFound(const void *record, void *) {
    Reader r(record);
    if (!Sent(r.U32())) return 1;
    GcAddFriendResult event{};
    event.value = r.U32();
    memcpy(event.id, r.Bytes(16), 16);
    r.Str(GC_NAME_CHARS, event.friendName, GC_NAME_CHARS);
    GcPostEvent(GC_EVENT_ADD_FRIEND, &event, sizeof(event));
    return 1;
}

// Carries no request id: the server sends it on its own, and it becomes an event without touching
// the queue. Notices 12, 13, 32 and 33 work the same way.
u32 OnNotice11(const void *record, void *) {
    Reader r(record);
    GcNotice11 event{};
    event.value = r.U32();
    memcpy(event.id, r.Bytes(16), 16);
    r.Str(GC_NAME_CHARS, event.name1, GC_NAME_CHARS);
    r.Str(GC_NAME_CHARS, event.name2, GC_NAME_CHARS);
    GcPostEvent(GC_EVENT_NOTICE_11, &event, sizeof(event));
    return 1;
}

u32 OnNotice12(const void *record, void *) {
    Reader r(record);
    // {u32 value, wide[20] name, the text with its terminator} and two more bytes, zero.
    u8 event[4 + 2 * GC_NAME_CHARS + 2 * 256 + 2] = {};
    u32 value = r.U32();
    memcpy(event, &value, 4);
    wchar name[GC_NAME_CHARS], text[256];
    r.Str(GC_NAME_CHARS, name, GC_NAME_CHARS);
    r.Str(256, text, 256);
    memcpy(event + 4, name, sizeof(name));
    // The event is cut to the text's real length. For \"abc\" textBytes is (3 + 1) * 2 = 8 and the
    // event has 46 + 8 = 54 bytes: 4 for the value, 40 for the name, the text, and the two zero
    // bytes.
    u32 textBytes = (StrLen(text) + 1) * (u32)sizeof(wchar);
    memcpy(event + 44, text, textBytes);
    GcPostEvent(GC_EVENT_NOTICE_12, event, 46 + textBytes);
    return 1;
}

u32 OnNotice13(const void *record, void *) {
    Reader r(record);
    GcNoticeText event{};
    event.a = r.U32();
    event.b = r.U32();
    // The wire room is 256 characters, while the event record has 512 for each text.
    r.Str(256, event.text1, 512);
    r.Str(256, event.text2, 512);
    GcPostEvent(GC_EVENT_NOTICE_TEXT, &event, sizeof(event));
    return 1;
}

u32 OnContent(const void *record, void *) {
    Reader r(record);
    GcRequest *request = Sent(r.U32(), GC_KIND_ACCOUNT_CONTENT);
    if (!request) return 1;
    auto &event = static_cast<GcContentRequest *>(request)->m_event;
    event.value = r.U32();
    u32 bytes;
    const u8 *pairs = r.Var(32, &bytes);
    // Each pair is two 16-bit values, four bytes: 12 bytes give 3 pairs. The room of 32 bytes
    // allows 8, which is the bound of the loop.
    event.count = bytes / 4;
    for (u32 k = 0; k < event.count && k < 8; ++k) {
        u16 a, b;
        memcpy(&a, pairs + 4 * k, 2);
        memcpy(&b, pairs + 4 * k + 2, 2);
        event.pairs[k][0] = a;
        event.pairs[k][1] = b;
    }
    request->m_state = GC_STATE_COMPLETE;
    return 1;
}

// Shared by messages 16 and 18, whose fields are the same. It takes the reader by reference and
// uses up the whole record, so nothing can be read after it.
GcMessageInfo ReadMessage(Reader &r) {
    GcMessageInfo info{};
    info.value = r.U32();
    info.time = OsTimeFromDayMinute(r.U32());
    memcpy(info.key, r.Bytes(16), 16);
    r.Str(GC_NAME_CHARS, info.name1, GC_NAME_CHARS);
    r.Str(GC_NAME_CHARS, info.name2, GC_NAME_CHARS);
    r.Str(256, info.text, 256);
    return info;
}

// Stored without an event; message 19 announces the stored messages later through OnMessageCount.
u32 OnMessage(const void *record, void *) {
    Reader r(record);
    GcAccount().messages.push_back(ReadMessage(r));
    return 1;
}

u32 OnMessageKey(const void *record, void *) {
    Reader r(record);
    GcMessageInfo info = ReadMessage(r);
    // Stored before the event goes out, since the event carries only the key and the receiver has
    // to look the message up by it.
    GcAccount().messages.push_back(info);
    GcPostEvent(GC_EVENT_MESSAGE_KEY, info.key, 16);
    return 1;
}

// Answers both a login and a play-character request. The connection counts as logged in afterwards
// even when no pending request matches, because the flag is set outside the two branches.
u32 OnLoginData(const void *record, void *param) {
    auto *conn = (GcAuthConn *)param;
    Reader r(record);
    GcRequest *request = Sent(r.U32());
    if (request && request->Kind() == GC_KIND_LOGIN) {
        auto *login = static_cast<GcLoginRequest *>(request);
        GcLoginResult &event = login->m_event;
        event.territory = r.U32();
        event.loginValue = r.U32();
        memcpy(&event.accessMask1, r.Bytes(8), 8);
        memcpy(&event.accessMask2, r.Bytes(8), 8);
        memcpy(event.loginKey, r.Bytes(16), 16);
        memcpy(event.characterId, r.Bytes(16), 16);
        event.accountType = r.U32();
        u32 bytes;
        const u8 *pairs = r.Var(200, &bytes);
        // Features come as four-byte pairs, so the 200 bytes of room hold at most 50; a remainder
        // below four bytes is dropped.
        login->m_featureCount = bytes / 4;
        memcpy(login->m_features, pairs, login->m_featureCount * 4);
        event.loginByte = r.U32();
        event.paidRenamesUsed = r.U32();
    } else if (request && request->Kind() == GC_KIND_PLAY_CHARACTER) {
        // Skips the 40 bytes before the character id: territory, login value, two access masks and
        // the login key. A play request takes only the id.
        r.Bytes(4 + 4 + 8 + 8 + 16);
        memcpy(static_cast<GcPlayRequest *>(request)->m_event.characterId, r.Bytes(16), 16);
    }
    // The system information goes out once per connection, with the first login data. It is
    // gathered once per process, and later connections send the same static record.
    if (!(conn->flags & AUTH_FLAG_SYSINFO_SENT)) {
        conn->flags |= AUTH_FLAG_SYSINFO_SENT;
        static OsSystemInfo s_info;
        static std::once_flag s_once;
        std::call_once(s_once, [] { OsGetSystemInfo(&s_info); });
        // A variable array takes two words in a send, its byte count and a pointer, so message 15
        // has four words in all.
        unsigned_ptr words[4] = {15, sizeof(s_info), (unsigned_ptr)&s_info,
                                 (unsigned_ptr)GcAuthInstallationId()};
        GcAuthSend(conn, 4, words);
    }
    conn->flags |= AUTH_FLAG_LOGGED_IN;
    return 1;
}

u32 OnMessageCount(const void *record, void *) {
    Reader r(record);
    u32 value = r.U32();
    // A nonzero value is passed on as a text notice with empty texts. With zero, the number of
    // messages stored so far is posted, and nothing at all when there are none.
    if (value) {
        GcNoticeText event{};
        event.a = value;
        GcPostEvent(GC_EVENT_NOTICE_TEXT, &event, sizeof(event));
    } else if (u32 count = GcGetMessageCount()) {
        GcPostEvent(GC_EVENT_MESSAGE_COUNT, &count, sizeof(count));
    }
    return 1;
}

u32 OnEmailStatus(const void *record, void *) {
    Reader r(record);
    GcRequest *request = Sent(r.U32(), GC_KIND_LOGIN);
    if (!request) return 1;
    u32 status = r.U32();
    // Kept in the login's own event and in the account state, and also posted at once, so
    // listeners need not wait for the login to complete.
    static_cast<GcLoginRequest *>(request)->m_event.emailStatus = status;
    GcAccount().emailStatus = status;
    GcPostEvent(GC_EVENT_EMAIL_STATUS, &status, sizeof(status));
    return 1;
}

u32 OnAccountPrefs(const void *record, void *) {
    Reader r(record);
    if (!Sent(r.U32(), GC_KIND_LOGIN)) return 1;
    u32 bytes;
    const u8 *data = r.Var(GC_ACCOUNT_PREFS_MAX_BYTES, &bytes);
    GcAccountState &account = GcAccount();
    // Replaces the earlier preferences entirely. An empty array is valid too: it leaves no bytes
    // but still counts as received.
    account.prefs.assign(data, data + bytes);
    account.authDataError = 0;
    account.prefsReceived = true;
    return 1;
}

// The end of a file-10 transfer: {u32 size, u32 CRC-32, compressed content}.
void FinishFilterFile(GcAuthConn *conn) {
    std::vector<u8> &buffer = conn->recvBuffer;
    // Eight header bytes are the least a transfer needs. Whatever fails from here on, the buffer
    // is still emptied and the event still posted, so nobody waiting for the file is left hanging.
    if (buffer.size() > 7) {
        u32 size, crc;
        memcpy(&size, buffer.data(), 4);
        memcpy(&crc, buffer.data() + 4, 4);
        // Tested before the allocation, because size comes straight from the received header.
        if (size <= FILTER_FILE_MAX_BYTES) {
            // At least one byte, so that data() is a usable pointer even for an empty file, where
            // decompression is skipped.
            std::vector<u8> content(size ? size : 1);
            bool ok = !size || CmpDecompress(content.data(), size, buffer.data() + 8, (u32)buffer.size() - 8,
                                             nullptr, 0);
            // The checksum covers the decompressed content and is compared before the archive is
            // touched, so a damaged transfer leaves the old file in place.
            if (ok && CrcCompute(0, content.data(), size) == crc) {
                if (size) {
                    if (HFile file = FileOpenById(FILTER_FILE_ID, FILE_OPEN_WRITE, nullptr)) {
                        FileWrite(file, content.data(), size);
                        HandleClose(file);
                    }
                } else {
                    // A transfer of size 0 means that the file is to be removed, not that it is to
                    // be empty.
                    ArchiveDeleteFile(nullptr, FILTER_FILE_ID);
                }
                // Sent in message 35 by the next connection's hello.
                s_filterCrc = crc;
            }
        }
    }
    // Frees the memory as well as the contents, and leaves the connection ready for another
    // transfer.
    buffer.clear();
    buffer.shrink_to_fit();
    GcAccount().filterFileStatus = 0;
    GcPostEvent(GC_EVENT_FILTER_FILE, nullptr, 0);
}

// Chunks of up to 4096 bytes are collected until an empty one marks the end.
u32 OnFilterChunk(const void *record, void *param) {
    auto *conn = (GcAuthConn *)param;
    Reader r(record);
    u32 bytes;
    const u8 *data = r.Var(4096, &bytes);
    if (!bytes) {
        FinishFilterFile(conn);
        return 1;
    }
    // The limit is 8 + 32768 = 32776 bytes. After eight full chunks the buffer has 32768, so a
    // ninth adds only 8 bytes and later ones nothing. The inner minimum keeps the subtraction from
    // wrapping below zero.
    u32 room =
        FILTER_BUFFER_MAX_BYTES - (u32)std::min<size_t>(conn->recvBuffer.size(), FILTER_BUFFER_MAX_BYTES);
    conn->recvBuffer.insert(conn->recvBuffer.end(), data, data + std::min(bytes, room));
    return 1;
}

u32 OnAccessChanged(const void *record, void *) {
    Reader r(record);
    // The first word is not used, but it must be read to bring the cursor to the masks.
    r.U32();
    GcAccountState &account = GcAccount();
    // Written straight into the account state, whereas login data goes into the login's event.
    // Masks and features are both in place before the event, which has no data of its own.
    memcpy(&account.accessMask1, r.Bytes(8), 8);
    memcpy(&account.accessMask2, r.Bytes(8), 8);
    u32 bytes;
    const u8 *pairs = r.Var(200, &bytes);
    GcAccountSetFeatures(bytes / 4, pairs);
    GcPostEvent(GC_EVENT_ACCESS_CHANGED, nullptr, 0);
    return 1;
}

u32 OnDistrictCounts(const void *record, void *) {
    Reader r(record);
    GcRequest *request = GcFindRequest(r.U32());
    if (!request || request->Kind() != GC_KIND_DISTRICT_COUNTS) return 1;
    auto &event = static_cast<GcDistrictRequest *>(request)->m_event;
    u32 items = r.U32();
    for (u32 k = 0; k < items; ++k) {
        u32 district = r.U32(), count = r.U32();
        // The table has 11 entries. A district of 11 or more counts only in the total: district 12
        // with a count of 5 adds 5 there and fills no entry.
        if (district < 11) event.counts[district] = count;
        event.total += count;
    }
    request->m_state = GC_STATE_COMPLETE;
    return 1;
}

// Like OnResult, with two values before the error. Only a login keeps them; for other kinds they
// are read just to reach the error word.
u32 OnResultAB(const void *record, void *) {
    Reader r(record);
    GcRequest *request = Sent(r.U32());
    if (!request) return 1;
    u32 a = r.U32(), b = r.U32();
    if (request->Kind() == GC_KIND_LOGIN) {
        auto &event = static_cast<GcLoginRequest *>(request)->m_event;
        event.banA = a;
        event.banB = b;
    }
    Complete(request, r.U32());
    return 1;
}

// An unchecked cast: the same m_record bytes serve all store requests, so the caller must have
// tested the request's kind first.
template <typename T> T *StoreRecord(GcRequest *request) {
    return (T *)request->m_record;
}

u32 OnStoreValue(const void *record, void *) {
    Reader r(record);
    GcRequest *request = Sent(r.U32());
    if (!request) return 1;
    u32 kind = request->Kind(), value = r.U32();
    // The kind decides which record layout m_record has. Other kinds ignore the value, and the
    // request stays pending in every case.
    if (kind == GC_KIND_STORE_BILLING || kind == GC_KIND_STORE_LINK)
        StoreRecord<GcStoreValueResult>(request)->value = value;
    else if (kind == GC_KIND_STORE_PURCHASE)
        StoreRecord<GcStorePurchaseResult>(request)->a = value;
    return 1;
}

// Ends the catalog. The entries must come before it, because OnCatalogEntry accepts them only
// while the request is in the sent state.
u32 OnCatalogEnd(const void *record, void *) {
    Reader r(record);
    GcRequest *request = Sent(r.U32(), GC_KIND_STORE_CATALOG);
    if (!request) return 1;
    auto *event = StoreRecord<GcStoreCatalogResult>(request);
    event->currency = r.U32();
    event->discount = r.U32();
    request->m_state = GC_STATE_COMPLETE;
    return 1;
}

float Float(u32 bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

u32 OnStoreFigures(const void *record, void *) {
    Reader r(record);
    GcRequest *request = Sent(r.U32());
    if (!request) return 1;
    u32 kind = request->Kind();
    if (kind != GC_KIND_STORE_PURCHASE && kind != GC_KIND_STORE_PHONE_PURCHASE &&
        kind != GC_KIND_STORE_SUBTOTAL)
        return 1;
    u32 a = r.U32(), b = r.U32(), c = r.U32();
    float figures[5];
    for (float &figure : figures) figure = Float(r.U32());
    // The third figure is kept with its sign turned: 5.0 on the wire is stored as -5.0.
    figures[2] = -figures[2];
    // Purchases and the subtotal share the first 36 bytes of their records.
    auto *event = StoreRecord<GcStorePurchaseResult>(request);
    event->a = a;
    event->c = c;
    // A subtotal's record must not get this word, so it is written only for the two purchase
    // kinds.
    if (kind != GC_KIND_STORE_SUBTOTAL) event->b = b;
    memcpy(event->figures, figures, sizeof(figures));
    return 1;
}

u32 OnSubtotal(const void *record, void *) {
    Reader r(record);
    GcRequest *request = Sent(r.U32(), GC_KIND_STORE_SUBTOTAL);
    u32 firstCount, secondCount;
    // Both arrays are read before the request is looked at, so that a message with unequal counts
    // is refused even when no request is waiting.
    const u8 *first = r.Var(64, &firstCount);
    const u8 *second = r.Var(64, &secondCount);
    // The only receive handler here that returns 0; the others accept their message even when they
    // ignore it.
    if (firstCount != secondCount) return 0;
    if (!request) return 1;
    auto *event = StoreRecord<GcStoreSubtotalResult>(request);
    event->count = firstCount;
    // The full room of 16 four-byte elements is copied; event->count tells how many of them count.
    memcpy(event->first, first, 64);
    memcpy(event->second, second, 64);
    return 1;
}

u32 OnNotice32(const void *record, void *) {
    Reader r(record);
    GcNotice32 event{};
    event.value = r.U32();
    event.a = r.U32();
    event.b = r.U32();
    event.c = r.U32();
    r.Str(GC_NAME_CHARS, event.name, GC_NAME_CHARS);
    u32 id;
    // Messages 32 and 33 share this handler and its layout, so the number that the reader skips is
    // read here to choose the event.
    memcpy(&id, record, 4);
    GcPostEvent(id == 32 ? GC_EVENT_NOTICE_32 : GC_EVENT_NOTICE_33, &event, sizeof(event));
    return 1;
}

u32 OnLoginExtra(const void *record, void *) {
    Reader r(record);
    GcRequest *request = Sent(r.U32(), GC_KIND_LOGIN);
    if (!request) return 1;
    auto &event = static_cast<GcLoginRequest *>(request)->m_event;
    // Marks the 12 bytes below as present, since a login can complete without this message.
    event.extraFlag = 1;
    memcpy(event.extra, r.Bytes(12), 12);
    return 1;
}

u32 OnCatalogEntry(const void *record, void *) {
    Reader r(record);
    GcRequest *request = Sent(r.U32(), GC_KIND_STORE_CATALOG);
    if (!request) return 1;
    auto *event = StoreRecord<GcStoreCatalogResult>(request);
    if (event->itemCount >= GC_STORE_ITEMS_MAX) {
        // Ends the request with an error instead of writing past the arrays. Entries that follow
        // are dropped, as the request is no longer in the sent state.
        Complete(request, GC_ERROR_CATALOG_FULL);
        return 1;
    }
    u32 i = event->itemCount++;
    event->productIds[i] = r.U32();
    // Entries are spread over parallel arrays, one index per item. For the third entry (i = 2),
    // the last component of the second vector goes to vectors[1][3][2].
    for (u32 v = 0; v < 3; ++v) {
        const u8 *vector = r.Bytes(16);
        for (u32 k = 0; k < 4; ++k) memcpy(&event->vectors[v][k][i], vector + 4 * k, 4);
    }
    r.Str(16, event->names[i], 16);
    return 1;
}

// Only fills the record; the request is still waiting for its result message afterwards.
u32 OnQuote(const void *record, void *) {
    Reader r(record);
    GcRequest *request = Sent(r.U32(), GC_KIND_STORE_QUOTE);
    if (!request) return 1;
    auto *event = StoreRecord<GcStoreQuoteResult>(request);
    event->value = r.U32();
    event->figure = Float(r.U32());
    r.Str(4, event->currency, 4);
    r.Str(20, event->text, 20);
    r.Str(16, event->name, 16);
    return 1;
}

u32 OnStoreStatus(const void *record, void *) {
    Reader r(record);
    GcRequest *request = Sent(r.U32(), GC_KIND_STORE_STATUS);
    if (request) StoreRecord<GcStoreValueResult>(request)->value = r.U32();
    return 1;
}

#define DEF(name)                                                                                            \
    { name, arrsize(name) }
// In ascending order of message number, with gaps where a number has no definition. The length
// includes the leading number word, so s0 has 2.
const MsgSendDef s_sendDefs[] = {
    DEF(s0),  DEF(s1),  DEF(s2),  DEF(s5),  DEF(s6),  DEF(s7),  DEF(s8),  DEF(s9),  DEF(s10), DEF(s11),
    DEF(s12), DEF(s13), DEF(s14), DEF(s15), DEF(s16), DEF(s17), DEF(s20), DEF(s21), DEF(s22), DEF(s23),
    DEF(s24), DEF(s25), DEF(s26), DEF(s27), DEF(s29), DEF(s31), DEF(s32), DEF(s33), DEF(s34), DEF(s35),
    DEF(s36), DEF(s37), DEF(s38), DEF(s39), DEF(s40), DEF(s41), DEF(s42), DEF(s43), DEF(s44), DEF(s45),
    DEF(s46), DEF(s48), DEF(s49), DEF(s50), DEF(s51), DEF(s52), DEF(s53), DEF(s54), DEF(s55), DEF(s56), DEF(s57),
};
#undef DEF
#define DEF(name, handler)                                                                                   \
    { name, arrsize(name), handler }
// Pairs each layout with the handler that reads it. A change to an r definition needs the same
// change in the handler's reads; messages 0 and 2 are accepted and ignored.
const MsgRecvDef s_recvDefs[] = {
    DEF(r0, OnAccept),         DEF(r1, OnHello),           DEF(r2, OnAccept),        DEF(r3, OnResult),
    DEF(r4, OnText),           DEF(r7, OnCharacter),       DEF(r8, OnServerAddress), DEF(r9, OnEnterMap),
    DEF(r10, OnFriendFound),   DEF(r11, OnNotice11),       DEF(r12, OnNotice12),     DEF(r13, OnNotice13),
    DEF(r14, OnContent),       DEF(r16, OnMessage),        DEF(r17, OnLoginData),    DEF(r18, OnMessageKey),
    DEF(r19, OnMessageCount),  DEF(r20, OnEmailStatus),    DEF(r22, OnAccountPrefs), DEF(r23, OnFilterChunk),
    DEF(r24, OnAccessChanged), DEF(r26, OnDistrictCounts), DEF(r27, OnResultAB),     DEF(r28, OnStoreValue),
    DEF(r29, OnCatalogEnd),    DEF(r30, OnStoreFigures),   DEF(r31, OnSubtotal),     DEF(r32, OnNotice32),
    DEF(r33, OnNotice32),      DEF(r34, OnLoginExtra),     DEF(r35, OnCatalogEntry), DEF(r36, OnQuote),
    DEF(r38, OnStoreStatus),
};
#undef DEF
// A message added to or left out of the tables fails the build until the numbers here are changed
// as well.
static_assert(arrsize(s_sendDefs) == 51 && arrsize(s_recvDefs) == 33,
              "the channel has 51 and 33 definitions");

void OnKeepAlive(const EventInfo *, const void *data) {
    u32 connId;
    memcpy(&connId, data, sizeof(connId));
    // The timer carries the connection's number, not its pointer, so one that fires after the
    // connection was dropped or replaced finds no match and ends the chain.
    if (!s_current || s_current->connId != connId) return;
    StartKeepAlive(s_current);
}

// Sends message 0 and sets the next timer, whose handler comes back here; that loop lasts as long
// as the connection is current.
void StartKeepAlive(GcAuthConn *conn) {
    // The lowest bit is forced on, so the value is never 0: a time of 5000 is sent as 5001 and 0
    // as 1.
    unsigned_ptr words[2] = {0, ExeTimeGetMs() | 1};
    GcAuthSend(conn, 2, words);
    EventTimerAdd(KeepAliveSeconds(), OnKeepAlive, conn->connId);
}

// The opening exchange, once the key agreement ended.
u32 OnOpened(void *param, u32 code) {
    // A nonzero code means that the key agreement failed, and nothing is sent.
    if (code) return 0;
    auto *conn = (GcAuthConn *)param;
    wchar user[32], computer[32];
    OsGetUserName(32, user);
    OsGetComputerName(32, computer);
    // Message 1 names the user and the computer, message 2 gives the build and the installation
    // id. The language follows only when one is set.
    unsigned_ptr hello[3] = {1, (unsigned_ptr)user, (unsigned_ptr)computer};
    GcAuthSend(conn, 3, hello);
    unsigned_ptr build[3] = {2, AUTH_BUILD, (unsigned_ptr)GcAuthInstallationId()};
    GcAuthSend(conn, 3, build);
    if (u32 language = GcGetLanguage()) {
        unsigned_ptr words[2] = {22, language};
        GcAuthSend(conn, 2, words);
    }
    // The opening messages are pushed out first; the Nagle setting and the shared queue are
    // changed after that. conn->conn must be set by now, so this cannot run before MsgConnCreate
    // has returned.
    MsgConnFlushPending(conn->conn);
    MsgConnSetNagle(conn->conn, 0);
    MsgConnSetQueue(conn->conn, GcGetMsgQueue());
    return 1;
}

// The close step of a disconnection or a refused stream.
void CloseStep(GcAuthConn *conn, bool report) {
    // Each part clears its own flag, so a second call, as when code 3 follows code 2, neither
    // lowers the count twice nor reports the loss again.
    if (conn->flags & AUTH_FLAG_OPENING) {
        conn->flags &= ~AUTH_FLAG_OPENING;
        --s_openingCount;
    }
    if (s_current == conn) GcAuthDropCurrent();
    if (conn->flags & AUTH_FLAG_LOGGED_IN) {
        conn->flags &= ~AUTH_FLAG_LOGGED_IN;
        // False when the record is being destroyed: the login then ends without the log line and
        // without the character-changed event.
        if (report) {
            LogPrintfA(0, "Login server connection lost");
            GcPostCharacterChanged();
        }
    }
}

} // namespace

const MsgTable MsgTableAuth = {"MsgTableAuth", s_sendDefs, arrsize(s_sendDefs), s_recvDefs,
                               arrsize(s_recvDefs)};

void GcAuthRegister() {
    MsgChannelRegister(MsgChannelAuth, nullptr, MsgTableAuth.sendDefs, MsgTableAuth.sendCount,
                       MsgTableAuth.recvDefs, MsgTableAuth.recvCount);
    // A null result is fine: OnHello then leaves the checksum at its present value.
    s_filterFile = FileOpenById(FILTER_FILE_ID, FILE_OPEN_READ, nullptr);
}

void GcAuthUnregister() {
    MsgChannelUnregister(MsgChannelAuth, nullptr);
    if (s_filterFile) HandleClose(s_filterFile);
    s_filterFile = nullptr;
}

u32 GcAuthConnState(u32 *connId) {
    ASSERT(connId);
    if (s_current) {
        *connId = s_current->connId;
        return 0;
    }
    *connId = 0;
    // Any connection still waiting for its hello counts as pending; only with none does the
    // general connection state decide.
    if (s_openingCount) return NET_PENDING;
    return GcConnState();
}

GcAuthConn *GcAuthGetCurrent() {
    return s_current;
}

bool GcAuthIsLoggedIn() {
    return s_current && (s_current->flags & AUTH_FLAG_LOGGED_IN);
}

void GcAuthClearLoggedIn() {
    // After this, closing the connection no longer logs a loss or posts the character-changed
    // event, because CloseStep looks at this flag.
    if (s_current) s_current->flags &= ~AUTH_FLAG_LOGGED_IN;
}

void GcAuthSend(GcAuthConn *conn, u32 wordCount, const unsigned_ptr *words) {
    ASSERT(conn);
    // words[0] is the message number, followed by one word per field: numbers by value, strings
    // and byte fields as pointers. wordCount includes the number.
    MsgConnSendArgs(conn->conn, wordCount, words);
}

void GcAuthDropCurrent() {
    if (!s_current) return;
    // Must come before the pointer is cleared, since the timer is identified by the handler and
    // this connection's number. The record and its socket stay as they are; only code 3 frees
    // them.
    EventTimerRemove(OnKeepAlive, s_current->connId);
    s_current = nullptr;
}

u32 GcAuthGetChallenge(GcAuthConn *conn) {
    return conn ? conn->challenge : 0;
}

// The socket's event procedure. Code 1 creates the record, 2 handles a disconnection but keeps it,
// 3 destroys it and 4 passes received bytes to the message layer. Code 0 clears the remembered
// address without needing a record.
u32 GcAuthProc(u32 code, ExeSocket *socket, u32 bytes, const void *data, void **slot) {
    auto *conn = (GcAuthConn *)*slot;
    switch (code) {
    case 0: {
        GcConnSetRemembered(ExeAddr{});
        return 0;
    }
    case 1: {
        // Refused before a record exists and with the slot untouched, which is why the later codes
        // allow for a null one.
        if (s_current) return 0;
        GcConnectedRecord connected;
        ASSERT(bytes == sizeof(connected));
        memcpy(&connected, data, sizeof(connected));
        conn = new GcAuthConn;
        conn->connId = connected.connId;
        conn->socket = socket;
        u32 paramBytes;
        const void *params = MsgGetKeyParams(&paramBytes);
        conn->conn = MsgConnCreate(socket, MsgChannelAuth, OnOpened, paramBytes, params,
                                   sizeof(connected.random), connected.random);
        memset(connected.random, 0, sizeof(connected.random));
        s_conns.push_back(conn);
        conn->flags |= AUTH_FLAG_OPENING;
        ++s_openingCount;
        *slot = conn;
        GcConnSetRemembered(connected.address);
        return 1;
    }
    case 2:
        if (conn) CloseStep(conn, true);
        return 0;
    case 3:
        if (!conn) return 0;
        // Has to run before the delete: it clears s_current and the timer if they belong to this
        // record, which would otherwise point to freed memory.
        CloseStep(conn, false);
        if (conn->conn) MsgConnDestroy(conn->conn, 0, 0);
        s_conns.remove(conn);
        delete conn;
        *slot = nullptr;
        return 0;
    case 4:
        if (!conn) return 0;
        if (MsgConnReceive(conn->conn, data, bytes, conn)) return 1;
        // A refused stream counts as a lost connection. The record is not freed here but on code
        // 3.
        CloseStep(conn, true);
        return 0;
    default: FATAL("No valid case for switch variable 'code'");
    }
}

// The installation id: {byte[16] id, u32 count, u32 hash of the computer name} in stream 1 of file 2.
const u8 *GcAuthInstallationId() {
    static u8 s_id[16];
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        wchar computer[256];
        OsGetComputerName(256, computer);
        u32 hash = StrHashI(computer, 256);
        u8 stored[24] = {};
        bool have = false;
        if (HFile file =
                FileOpenInArchive(nullptr, INSTALL_FILE_ID, INSTALL_STREAM, FILE_OPEN_READ, nullptr)) {
            u32 bytes = 0;
            const void *data = FileLockData(file, &bytes);
            // Any other length is treated as no record, and a new id is made.
            if (bytes == sizeof(stored)) {
                memcpy(stored, data, sizeof(stored));
                have = true;
            }
            FileUnlockData(file, data);
            HandleClose(file);
        }
        u32 count, storedHash;
        memcpy(&count, stored + 16, 4);
        memcpy(&storedHash, stored + 20, 4);
        // The id is kept on the same computer, or on any once count is above 2. A copied record
        // with count 1 gets a new id and count 2 on a second computer, count 3 on a third, and
        // from then on stays the same everywhere.
        if (have && (storedHash == hash || count > 2)) {
            memcpy(s_id, stored, 16);
            return;
        }
        if (!OsCreateGuid(s_id)) {
            // An all-zero id serves for this run and is not stored, so the next start tries again.
            memset(s_id, 0, sizeof(s_id));
            return;
        }
        u8 record[24];
        memcpy(record, s_id, 16);
        u32 newCount = (have ? count : 0) + 1;
        memcpy(record + 16, &newCount, 4);
        memcpy(record + 20, &hash, 4);
        if (HFile file =
                FileOpenInArchive(nullptr, INSTALL_FILE_ID, INSTALL_STREAM, FILE_OPEN_WRITE, nullptr)) {
            // If the file cannot be opened for writing, the new id is still used for this run but
            // is not kept.
            FileWrite(file, record, sizeof(record));
            HandleClose(file);
        }
    });
    return s_id;
}
