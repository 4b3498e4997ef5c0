// The request queue of the account client and the request classes.
#include "game/net/cli/gcapi.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "game/net/cli/gcint.h"
#include "net/gamelib/gmlogin.h"
#include "net/gamelib/gmrandom.h"
#include "net/gamelib/gmterritory.h"
#include "net/msg/msgconn.h"
#include "net/services/lumenetencrypt.h"

#include <algorithm>
#include <cstring>
#include <list>

namespace {

// The queue owns its requests: GcAddRequest puts one in, Step deletes the head once it is done,
// and the base destructor takes out a request deleted by any other route. Step moves a request
// from new through connecting to sent; the completed state or a reply's error has to be set from
// outside, after which the next GcProcessRequests call finishes it and lets the one behind start.
std::list<GcRequest *> s_queue; // creation order; the head is the only request that advances
u32 s_nextRequestId = 1;
// While this is null, GcPostEvent drops its events.
EventContext *s_context;
MsgQueue *s_msgQueue;
// Kept apart from the login request, which copies it only at the moment it is sent.
wchar s_loginEmail[GC_EMAIL_CHARS];

// Id 0 is skipped on wrap: after 0xFFFFFFFF is handed out the counter becomes 0 and is set to 1 at
// once.
u32 NextRequestId() {
    u32 id = s_nextRequestId++;
    if (!s_nextRequestId) s_nextRequestId = 1;
    return id;
}

// Writing through a volatile pointer keeps the compiler from dropping the writes as dead stores
// just before the memory is released.
void Wipe(void *data, u32 bytes) {
    volatile u8 *p = (volatile u8 *)data;
    while (bytes--) *p++ = 0;
}

// Copies with truncation (terminator included in chars); null copies as empty.
void Copy(wchar *dst, const wchar *src, u32 chars) {
    if (!src) src = u"";
    StrCopy(dst, src, chars);
}

// Readiness of the head request's connection: 0 with the serial, NET_PENDING while waiting, else an error.
u32 ConnReady(GcRequest *request, u32 *serial) {
    switch (request->m_protocol) {
    case GC_PROTOCOL_AUTH: return GcAuthConnState(serial);
    // The game has no serial, so 0 always equals the stored one and only a non-zero game state can
    // end the wait for a reply.
    case GC_PROTOCOL_GAME: *serial = 0; return GcGameState();
    default: FATAL("No valid case for switch variable 'protocol'");
    }
}

// One step of the head request; true when it finished (and was destroyed).
bool Step(GcRequest *request) {
    // Runs through as many states as it can in one call and returns false only where the request
    // has to wait for the network.
    for (;;) {
        // Errors are looked at before the state, so a request that is cancelled or failed while
        // still new finishes without ever connecting.
        if (request->m_error || request->m_state == GC_STATE_COMPLETE) {
            // Taken out before its event is posted, so that GcFindRequest, the pending count and a
            // nested GcProcessRequests no longer see a finished request.
            s_queue.remove(request);
            request->PostEvent();
            // The type is read after PostEvent because GcEnterMapRequest sets its character-change
            // flag only there.
            if (request->m_error == GC_ERROR_CHARACTER_CHANGED ||
                (request->m_type & GC_TYPE_CHARACTER_CHANGE))
                GcPostCharacterChanged();
            delete request;
            return true;
        }
        u32 oldState = request->m_state;
        u32 serial = 0;
        switch (request->m_state) {
        case GC_STATE_NEW:
            // A zero result leaves the request new, and Connect is called again on the next pass
            // over the queue.
            if (!request->Connect()) return false;
            request->m_state = GC_STATE_CONNECTING;
            break;
        case GC_STATE_CONNECTING: {
            u32 ready = ConnReady(request, &serial);
            if (ready == NET_PENDING) return false;
            if (ready) {
                request->m_error = ready;
                break;
            }
            // Remembered so that the sent state can tell this connection from a later one that is
            // ready as well.
            request->m_serial = serial;
            request->Send(GcAuthGetCurrent());
            request->m_state = GC_STATE_SENT;
            break;
        }
        case GC_STATE_SENT: {
            u32 ready = ConnReady(request, &serial);
            // The normal wait: the same connection is still up and no reply has completed the
            // request.
            if (!ready && serial == request->m_serial) return false;
            // ready cannot be 0 here, because both serials are 0 for the game and the test above
            // would have returned.
            if (request->m_protocol == GC_PROTOCOL_GAME) {
                // The join state is the join's error (the server's refusal, a lost connection, a leave).
                request->m_error = ready;
                break;
            }
            // The connection the request was sent on is gone: whatever the manager says about the next
            // one (another connection, a reconnect, or none to be had), the reply is lost with it.
            request->m_error = GC_ERROR_CONNECTION_LOST;
            break;
        }
        default: FATAL("No valid case for switch variable 'm_state'");
        }
        // Each turn of the loop must either set an error or change the state; otherwise it would
        // spin forever.
        ASSERTMSG(request->m_error || request->m_state != oldState, "m_error || (m_state != oldState)");
    }
}

// The words are the message id, the request id where the message has one, then its fields. Strings
// and byte blocks go as pointers, so their memory must last through the call.
void Send(GcAuthConn *conn, std::initializer_list<unsigned_ptr> words) {
    GcAuthSend(conn, (u32)words.size(), words.begin());
}

// A request that sends one message of fixed words after its id and fills only its record.
class GcPlainRequest : public GcRequest {
public:
    // The base constructor receives the address of m_bytes before that member is initialised,
    // which works because it only stores the pointer.
    GcPlainRequest(u32 kind, u32 eventCode, u32 recordBytes, u32 messageId)
        : GcRequest(GC_TYPE_BASE | kind, eventCode, m_bytes, recordBytes), m_messageId(messageId) {
        ASSERT(recordBytes <= sizeof(m_bytes));
    }
    void Send(GcAuthConn *conn) override {
        std::vector<unsigned_ptr> words{m_messageId, m_requestId};
        words.insert(words.end(), m_args.begin(), m_args.end());
        GcAuthSend(conn, (u32)words.size(), words.data());
    }
    // The typed view shares the bytes that PostEvent sends, so a caller can fill in fields that
    // come back with the event.
    template <typename T> T *Record() { return (T *)m_bytes; }

    alignas(8) u8 m_bytes[260] = {};
    u32 m_messageId;
    // A request may wait behind others before it is sent, so a pointer placed here must refer to
    // memory that lives as long as the request, such as its own record.
    std::vector<unsigned_ptr> m_args;
};

// Change e-mail (kind 2) and change password (kind 5): a salted proof of the current credential hash and
// the new hash.
class GcCredentialRequest : public GcRequest {
public:
    GcCredentialRequest(u32 kind, u32 eventCode, void *record, u32 recordBytes)
        : GcRequest(GC_TYPE_BASE | kind, eventCode, record, recordBytes) {}
    // Both hashes stand in for the password, so they are cleared before the memory is released.
    ~GcCredentialRequest() override {
        Wipe(m_hash, sizeof(m_hash));
        Wipe(m_newHash, sizeof(m_newHash));
    }
    void Send(GcAuthConn *conn) override {
        // The proof mixes a fresh salt with the challenge of the connection in use, so it can only
        // be made at sending time and not when the request is created.
        u32 salt = 0;
        RandomPoolGet(sizeof(salt), &salt);
        u8 proof[GM_LOGIN_HASH_BYTES];
        GmLoginProof(salt, GcAuthGetChallenge(conn), m_hash, proof);
        if (Kind() == GC_KIND_CHANGE_EMAIL) {
            // An unchanged address is sent as an empty string, while the new hash goes out in
            // either case.
            const wchar *email = StrCmp(m_email.newEmail, m_email.email) ? m_email.newEmail : u"";
            Send5(conn, salt, proof, email);
        } else {
            ::Send(conn, {25, m_requestId, salt, (unsigned_ptr)proof, (unsigned_ptr)m_newHash});
        }
        Wipe(proof, sizeof(proof));
    }
    void Send5(GcAuthConn *conn, u32 salt, const u8 *proof, const wchar *email) {
        ::Send(conn,
               {5, m_requestId, salt, (unsigned_ptr)proof, (unsigned_ptr)m_newHash, (unsigned_ptr)email});
    }
    // The stored address changes only after a successful e-mail change, and only when m_keepEmail
    // is false. It is updated before the event goes out, so a listener already reads the new one.
    void PostEvent() override {
        if (!m_error && Kind() == GC_KIND_CHANGE_EMAIL && !m_keepEmail)
            Copy(GcAccount().email, m_email.newEmail, GC_EMAIL_CHARS);
        GcRequest::PostEvent();
    }

    u8 m_hash[GM_LOGIN_HASH_BYTES] = {};
    u8 m_newHash[GM_LOGIN_HASH_BYTES] = {};
    bool m_keepEmail = false;
    GcChangeEmailResult m_email{};
};

// Uploads the preferences blob as a header with the total size, followed by chunks that carry the
// same request id.
class GcPrefsRequest : public GcRequest {
public:
    GcPrefsRequest() : GcRequest(GC_TYPE_BASE | GC_KIND_ACCOUNT_PREFS, GC_EVENT_ACCOUNT_PREFS, &m_event, 4) {}
    void Send(GcAuthConn *conn) override {
        ::Send(conn, {33, m_requestId, m_bytes});
        // At least one chunk, so an empty blob goes out as one empty chunk.
        u32 at = 0;
        do {
            // A blob of 1200 bytes goes out as 512, 512 and 176.
            u32 chunk = std::min<u32>(m_bytes - at, 512);
            ::Send(conn, {32, m_requestId, chunk, (unsigned_ptr)(m_authData + at)});
            at += chunk;
        } while (at < m_bytes);
    }
    // Replaces the pending mark set by GcSetAccountPrefs, whether the upload succeeded, failed or
    // was cancelled, so the next upload is accepted. A failure leaves a non-zero error, which
    // makes the same blob count as unsaved.
    void PostEvent() override {
        GcAccount().authDataError = m_error;
        GcRequest::PostEvent();
    }
    GcErrorResult m_event{};
    u32 m_bytes = 0;
    // Not initialised; only the first m_bytes bytes hold data.
    u8 m_authData[GC_ACCOUNT_PREFS_MAX_BYTES];
};

class GcDeleteRequest : public GcRequest {
public:
    GcDeleteRequest()
        : GcRequest(GC_TYPE_BASE | GC_KIND_DELETE_CHARACTER, GC_EVENT_DELETE_CHARACTER, &m_event, 44) {}
    void Send(GcAuthConn *conn) override {
        GcAccountState &account = GcAccount();
        // Deleting the current character clears it before the server answers, and it stays cleared
        // if the deletion fails. The flag makes Step announce the change after the result.
        if (!StrCmp(m_event.name, account.characterName)) {
            account.characterName[0] = 0;
            memset(account.characterId, 0, sizeof(account.characterId));
            m_type |= GC_TYPE_CHARACTER_CHANGE;
        }
        ::Send(conn, {7, m_requestId, (unsigned_ptr)m_event.name});
    }
    void PostEvent() override {
        // The entry stays in the list and only its state changes; a name that was not listed gets
        // an entry here.
        if (!m_error) GcAccountFindOrAddCharacter(m_event.name)->state = 3600;
        GcRequest::PostEvent();
    }
    GcNameResult m_event{};
};

class GcSummaryRequest : public GcRequest {
public:
    GcSummaryRequest()
        : GcRequest(GC_TYPE_BASE | GC_KIND_CHARACTER_SUMMARY, GC_EVENT_CHARACTER_SUMMARY, &m_event, 112) {}
    void Send(GcAuthConn *conn) override {
        ::Send(conn, {9, m_requestId, (unsigned_ptr)m_event.name, m_event.summaryBytes,
                      (unsigned_ptr)m_event.summary});
    }
    // Success is mirrored into the local list, adding the character when it is new. The whole
    // summary room is copied, and the bytes beyond summaryBytes are zero because the record starts
    // out zeroed.
    void PostEvent() override {
        if (!m_error) {
            GcCharacterInfo *info = GcAccountFindOrAddCharacter(m_event.name);
            info->state = 0;
            info->summaryBytes = m_event.summaryBytes;
            memcpy(info->characterId, m_key, 16);
            memcpy(info->summary, m_event.summary, GC_SUMMARY_BYTES);
        }
        GcRequest::PostEvent();
    }
    GcSummaryResult m_event{};
    // Not part of the message; kept so that a success can fill in the listed character's id.
    u8 m_key[16] = {};
};

// Free and paid renames differ in their message id and event code only; the result is handled in
// the same way.
class GcRenameRequest : public GcRequest {
public:
    GcRenameRequest(bool paid)
        : GcRequest(GC_TYPE_BASE | GC_KIND_RENAME, paid ? GC_EVENT_PAID_RENAME : GC_EVENT_RENAME, &m_event,
                    84),
          m_paid(paid) {}
    void Send(GcAuthConn *conn) override {
        ::Send(conn, {m_paid ? 55u : 42u, m_requestId, (unsigned_ptr)m_event.oldName,
                      (unsigned_ptr)m_event.newName});
    }
    void PostEvent() override {
        if (!m_error) {
            // The entry is renamed in place and so keeps its position in the list.
            GcCharacterInfo *info = GcAccountFindOrAddCharacter(m_event.oldName);
            Copy(info->name, m_event.newName, GC_NAME_CHARS);
            info->value = 0;
        }
        GcRequest::PostEvent();
    }
    GcRenameResult m_event{};
    bool m_paid;
};

class GcFriendByIdRequest : public GcRequest {
public:
    GcFriendByIdRequest()
        : GcRequest(GC_TYPE_BASE | GC_KIND_FRIEND_BY_ID, GC_EVENT_FRIEND_BY_ID, &m_event, 60) {}
    void Send(GcAuthConn *conn) override {
        ::Send(conn, {27, m_requestId, (unsigned_ptr)m_event.id, (unsigned_ptr)m_event.name});
    }
    void OnText(const wchar *text) override {
        // Empty text keeps the name given with the request.
        if (text[0]) Copy(m_event.name, text, GC_NAME_CHARS);
    }
    GcFriendByIdResult m_event{};
};

// Store requests of one message and an error-and-value record.
GcStoreRequest *NewStore(u32 kind, u32 eventCode, u32 recordBytes, u32 messageId) {
    auto *request = new GcStoreRequest(kind, eventCode, recordBytes);
    request->m_messageId = messageId;
    return request;
}

// Rooms in characters, terminator included, indexed like the caller's strings. Entries 5 and 13 go
// into the encrypted block and entry 7 is the expiry date.
const u32 s_purchaseRooms[14] = {64, 64, 28, 4, 4, 32, 12, 8, 32, 28, 64, 64, 10, 6};
// Paired by index with the strings given to GcRequestStoreBilling, so the two orders must stay the
// same.
const u32 s_billingRooms[16] = {64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32, 4, 28, 12, 20, 64};
// The card number's characters that travel in plain beside the encrypted block: its last four, enough for
// the server to show which card was used.
constexpr u32 CARD_PLAIN_CHARS = 4;

} // namespace

// GcRequest.

GcRequest::GcRequest(u32 type, u32 eventCode, void *record, u32 recordBytes)
    : m_type(type), m_requestId(NextRequestId()), m_eventCode(eventCode), m_record(record),
      m_recordBytes(recordBytes) {}

// Removing itself here is what lets GcDestroyRequests loop until the queue is empty; after Step
// has already taken the request out it does nothing.
GcRequest::~GcRequest() {
    s_queue.remove(this);
}

// Serves the authentication connection only, so a request for the game protocol has to override
// it. It starts connecting and returns at once; Step does the waiting.
u32 GcRequest::Connect() {
    ASSERTMSG(m_protocol == GC_PROTOCOL_AUTH, "protocol == 3");
    ExeAddr remembered;
    GcConnGetRemembered(&remembered);
    GcConnStart(1, remembered);
    return 1;
}

// The error is written over the first four bytes, so each result record must begin with its error
// field. Overrides store their results in the account state before calling this, so that listeners
// find it up to date.
void GcRequest::PostEvent() {
    memcpy(m_record, &m_error, sizeof(m_error));
    GcPostEvent(m_eventCode, m_record, m_recordBytes);
}

void GcTestSetNextRequestId(u32 id) {
    s_nextRequestId = id;
}

// Null means the request is no longer queued, for example because it was cancelled before its
// reply came.
GcRequest *GcFindRequest(u32 requestId) {
    for (GcRequest *request : s_queue)
        if (request->m_requestId == requestId) return request;
    return nullptr;
}

// Takes ownership. With an empty queue the request runs at once and may already be deleted on
// return, as happens when its error was set beforehand, so callers must not touch it afterwards.
void GcAddRequest(GcRequest *request) {
    s_queue.push_back(request);
    GcProcessRequests();
}

// Stops at the first request that has to wait. Those behind it are not looked at, even if they
// already carry an error.
void GcProcessRequests() {
    while (!s_queue.empty() && Step(s_queue.front())) {
    }
}

// The high 16 bits of the mask select by type flags and the low 16 bits name one kind. Matching
// requests are only marked here; each posts its cancelled event when GcProcessRequests reaches it
// at the head of the queue.
void GcCancelRequests(u32 mask) {
    for (GcRequest *request : s_queue) {
        if ((request->m_type & mask & 0xFFFF0000) || request->Kind() == (mask & 0xFFFF))
            request->m_error = GC_ERROR_CANCELLED;
    }
    if (mask & GC_TYPE_LEAVE_GAME) GcGameLeave();
}

void GcCancel(u32 kind) {
    // The portal's part of a login is not in this queue and has to be stopped separately.
    if (kind == GC_KIND_LOGIN) GcPortalCancelLogin();
    // Cutting off the high bits limits the match to the one kind, with no type flags involved.
    GcCancelRequests(kind & 0xFFFF);
    GcProcessRequests();
}

u32 GcGetPendingRequestCount() {
    return (u32)s_queue.size();
}

void GcPostEvent(u32 code, const void *data, u32 bytes) {
    if (s_context) EventPost(s_context, 0, code, data, bytes);
}

EventContext *GcGetEventContext() {
    return s_context;
}

MsgQueue *GcGetMsgQueue() {
    return s_msgQueue;
}

// Either may be null: without a context events are dropped, and without a queue
// GcSetMsgQueueFlushMs does nothing.
void GcSetEventContext(EventContext *context, MsgQueue *queue) {
    s_context = context;
    s_msgQueue = queue;
}

// Deletes without posting any event, so nobody waiting for a result hears of it; GcCancelRequests
// is the way that reports.
void GcDestroyRequests() {
    while (!s_queue.empty()) delete s_queue.front();
}

void GcSetMsgQueueFlushMs(u32 ms) {
    if (!s_msgQueue) return;
    MsgQueueSetFlushMs(s_msgQueue, ms);
    // The new interval may already have run out for what is queued, in which case it is flushed
    // now.
    if (MsgQueueGetTimeToFlush(s_msgQueue) <= 0) MsgQueueFlush(s_msgQueue);
}

// The login request.

GcLoginRequest::GcLoginRequest() : GcRequest(GC_TYPE_BASE | GC_KIND_LOGIN, GC_EVENT_LOGIN, &m_event, 304) {}

// The token and the user id are login credentials and are cleared before the memory is released.
GcLoginRequest::~GcLoginRequest() {
    Wipe(m_token, sizeof(m_token));
    Wipe(m_userId, sizeof(m_userId));
}

// A login restarts the connection instead of resuming the remembered address as other requests do.
u32 GcLoginRequest::Connect() {
    GcConnRestart(0);
    return 1;
}

void GcLoginRequest::Send(GcAuthConn *conn) {
    Copy(m_event.email, s_loginEmail, GC_EMAIL_CHARS);
    // The old login's state goes before the new message does, so replies that follow are not mixed
    // with it. The flag set below makes Step announce the character change even if the login
    // fails.
    GcAccountResetLogin();
    m_type |= GC_TYPE_CHARACTER_CHANGE;
    ::Send(conn, {56, m_requestId, (unsigned_ptr)m_userId, (unsigned_ptr)m_token,
                  (unsigned_ptr)m_event.characterName});
}

// The extra value differs by request: here and for entering a map it is the territory, while for
// playing a character it is just stored.
void GcLoginRequest::OnServerAddress(const ExeAddr &address, u32 value) {
    m_event.gameServer = address;
    m_event.territory = value;
}

void GcLoginRequest::PostEvent() {
    // A cancelled login may already have been sent, so its connection is closed as well.
    if (m_error == GC_ERROR_CANCELLED) GcConnShutdownProtocol(GC_PROTOCOL_AUTH);
    // On an error nothing is copied, and the account stays as the reset in Send left it.
    if (!m_error) {
        GcAccountState &account = GcAccount();
        account.homeTerritory = m_event.territory;
        account.territory = (i32)m_event.territory;
        memcpy(account.loginKey, m_event.loginKey, 16);
        memcpy(account.characterId, m_event.characterId, 16);
        account.accountType = m_event.accountType;
        account.accessMask1 = m_event.accessMask1;
        account.accessMask2 = m_event.accessMask2;
        account.paidRenamesUsed = m_event.paidRenamesUsed;
        account.loginValue = m_event.loginValue;
        GcAccountSetFeatures(m_featureCount, m_features);
        Copy(account.email, m_event.email, GC_EMAIL_CHARS);
        Copy(account.characterName, m_event.characterName, GC_NAME_CHARS);
        // If no name came back, the first listed character becomes the current one; this works
        // because the list survives GcAccountResetLogin.
        if (!account.characterName[0] && !account.characters.empty())
            Copy(account.characterName, account.characters[0].name, GC_NAME_CHARS);
        // The same message that GcSetPlayerStatus sends, with status 1.
        if (m_noCharacterName && GcAuthGetCurrent()) ::Send(GcAuthGetCurrent(), {14, 1});
    }
    GcRequest::PostEvent();
}

void GcSetLoginEmail(const wchar *email) {
    Copy(s_loginEmail, email, GC_EMAIL_CHARS);
}

void GcCreateLoginRequest(const u8 userId[16], const u8 gameToken[16], bool noCharacterName,
                          const wchar *characterName) {
    auto *request = new GcLoginRequest;
    memcpy(request->m_userId, userId, 16);
    memcpy(request->m_token, gameToken, 16);
    request->m_noCharacterName = noCharacterName;
    Copy(request->m_event.characterName, characterName, GC_NAME_CHARS);
    GcAddRequest(request);
}

// Reports a login failure without a queued request, through the same event and record as a real
// one, so listeners need a single path. Fields without a value stay zero, and email and status may
// be null.
void GcPostLoginError(u32 error, const wchar *email, const u16 status[4]) {
    GcLoginResult result{};
    result.error = error;
    if (email) Copy(result.email, email, GC_EMAIL_CHARS);
    if (status) memcpy(result.portalStatus, status, sizeof(result.portalStatus));
    GcPostEvent(GC_EVENT_LOGIN, &result, sizeof(result));
}

// Play character.

GcPlayRequest::GcPlayRequest()
    : GcRequest(GC_TYPE_BASE | GC_KIND_PLAY_CHARACTER, GC_EVENT_PLAY_CHARACTER, &m_event, 88) {}

void GcPlayRequest::Send(GcAuthConn *conn) {
    GcAccountState &account = GcAccount();
    // From here on GcHasCurrentCharacter is false, and it stays so at least until a name is stored
    // again.
    account.characterName[0] = 0;
    memset(account.characterId, 0, sizeof(account.characterId));
    m_type |= GC_TYPE_CHARACTER_CHANGE;
    ::Send(conn, {10, m_requestId, (unsigned_ptr)m_event.name});
}

void GcPlayRequest::OnServerAddress(const ExeAddr &address, u32 value) {
    m_event.gameServer = address;
    m_event.value = value;
}

void GcPlayRequest::PostEvent() {
    if (!m_error) memcpy(GcAccount().characterId, m_event.characterId, 16);
    GcRequest::PostEvent();
}

// Enter map.

GcEnterMapRequest::GcEnterMapRequest()
    : GcRequest(GC_TYPE_BASE | GC_TYPE_MAP_GROUP | GC_KIND_ENTER_MAP, GC_EVENT_ENTER_MAP, &m_event, 84) {}

void GcEnterMapRequest::Send(GcAuthConn *conn) {
    // Game type 2 is addressed by a 16-byte id under its own message; the other types send value20
    // in its place.
    if (m_event.gameType == 2)
        ::Send(conn, {37, m_requestId, m_event.gameType, m_event.mapId, m_event.value12,
                      (u32)m_event.territory, (unsigned_ptr)m_event.id});
    else
        ::Send(conn, {41, m_requestId, m_event.gameType, m_event.mapId, m_event.value12,
                      (u32)m_event.territory, m_event.value20});
}

// The territory that comes back replaces the requested one, and PostEvent makes it the account's
// territory on success.
void GcEnterMapRequest::OnServerAddress(const ExeAddr &address, u32 value) {
    m_event.gameServer = address;
    m_event.territory = (i32)value;
}

void GcEnterMapRequest::PostEvent() {
    if (!m_error) GcAccount().territory = m_event.territory;
    GcRequest::PostEvent();
    // Set after the result is posted and read by Step right afterwards, so listeners get the map
    // result first and the character change second. It is set on failure too, because
    // GcRequestEnterMap has already switched the character.
    m_type |= GC_TYPE_CHARACTER_CHANGE;
}

// Add friend.

GcAddFriendRequest::GcAddFriendRequest()
    : GcRequest(GC_TYPE_BASE | GC_KIND_ADD_FRIEND, GC_EVENT_ADD_FRIEND, &m_event, 104) {}

void GcAddFriendRequest::Send(GcAuthConn *conn) {
    // By id, the friend's name is not sent and only travels back in the event; by name, both names
    // are sent.
    if (m_byId)
        ::Send(conn, {12, m_requestId, m_event.value, (unsigned_ptr)m_event.id});
    else
        ::Send(conn, {26, m_requestId, m_event.value, (unsigned_ptr)m_event.characterName,
                      (unsigned_ptr)m_event.friendName});
}

void GcAddFriendRequest::OnText(const wchar *text) {
    if (text[0]) Copy(m_event.friendName, text, GC_NAME_CHARS);
}

// Store.

GcStoreRequest::GcStoreRequest(u32 kind, u32 eventCode, u32 recordBytes)
    : GcRequest(GC_TYPE_BASE | kind, eventCode, ALLOCZERO(recordBytes), recordBytes) {}

// The strings, the block and the record may hold payment data, so they are cleared before they are
// freed. The record was allocated by the constructor and belongs to this class.
GcStoreRequest::~GcStoreRequest() {
    for (auto &text : m_strings) Wipe(text.data(), (u32)(text.size() * sizeof(wchar)));
    Wipe(m_block.data(), (u32)m_block.size());
    Wipe(m_record, m_recordBytes);
    MemFree(m_record);
}

void GcStoreRequest::Send(GcAuthConn *conn) {
    std::vector<unsigned_ptr> words{m_messageId, m_requestId};
    words.insert(words.end(), m_args.begin(), m_args.end());
    GcAuthSend(conn, (u32)words.size(), words.data());
}

// District counts and account content.

GcDistrictRequest::GcDistrictRequest()
    : GcRequest(GC_TYPE_BASE | GC_TYPE_MAP_GROUP | GC_KIND_DISTRICT_COUNTS, GC_EVENT_DISTRICT_COUNTS,
                &m_event, 64) {}

void GcDistrictRequest::Send(GcAuthConn *conn) {
    ::Send(conn, {11, m_requestId, m_event.gameType, m_event.key, m_event.mapId});
}

GcContentRequest::GcContentRequest()
    : GcRequest(GC_TYPE_BASE | GC_KIND_ACCOUNT_CONTENT, GC_EVENT_ACCOUNT_CONTENT, &m_event, 76) {}

void GcContentRequest::Send(GcAuthConn *conn) {
    ::Send(conn, {21, m_requestId});
}

// The request API.

namespace {

// Account creation (kind 0): the address in the clear and the login key's block of "address:password".
class GcCreateAccountRequest : public GcRequest {
public:
    GcCreateAccountRequest()
        : GcRequest(GC_TYPE_BASE | GC_KIND_CREATE_ACCOUNT, GC_EVENT_CREATE_ACCOUNT, &m_event, sizeof(m_event)) {}
    ~GcCreateAccountRequest() override { Wipe(m_block, sizeof(m_block)); }
    void Send(GcAuthConn *conn) override {
        ::Send(conn, {57, m_requestId, (unsigned_ptr)m_event.email, (unsigned_ptr)m_block});
    }
    GcCreateAccountResult m_event{};
    u8 m_block[LOGIN_KEY_BYTES] = {};
};

// Room for 100 characters and the terminator.
constexpr u32 GC_CREATE_PASSWORD_CHARS = 101;
// Credentials the block cannot carry fail as bad characters.
constexpr u32 GC_ERROR_CREDENTIALS_TOO_LONG = 28;

// The bytes of "address:password" as the block carries it (each UTF-16 unit on its own in UTF-8).
u32 CredentialBytes(const wchar *email, const wchar *password) {
    u32 bytes = 1;
    for (const wchar *text : {email, password})
        for (; *text; ++text) bytes += *text < 0x80 ? 1 : *text < 0x800 ? 2 : 3;
    return bytes;
}

} // namespace

void GcRequestCreateAccount(const wchar *email, const wchar *password) {
    auto *request = new GcCreateAccountRequest;
    Copy(request->m_event.email, email, GC_EMAIL_CHARS);
    wchar secret[GC_CREATE_PASSWORD_CHARS];
    Copy(secret, password, GC_CREATE_PASSWORD_CHARS);
    // Measured on the truncated copies, which are also what gets encrypted. The error is set
    // before queueing, so Step reports it without sending anything.
    if (CredentialBytes(request->m_event.email, secret) > LOGIN_MESSAGE_MAX_BYTES)
        request->m_error = GC_ERROR_CREDENTIALS_TOO_LONG;
    else
        LoginEncryptCredentials(LOGIN_KEY_BYTES, request->m_block, request->m_event.email, secret);
    Wipe(secret, sizeof(secret));
    GcAddRequest(request);
}

void GcRequestChangeEmail(const wchar *newEmail, const wchar *password) {
    auto *request = new GcCredentialRequest(GC_KIND_CHANGE_EMAIL, GC_EVENT_CHANGE_EMAIL, nullptr, 260);
    // The record is a member of the request itself, so its address is filled in after
    // construction; PostEvent writes through it.
    request->m_record = &request->m_email;
    GcAccountState &account = GcAccount();
    Copy(request->m_email.email, account.email, GC_EMAIL_CHARS);
    Copy(request->m_email.newEmail, newEmail, GC_EMAIL_CHARS);
    GmLoginHash(request->m_email.email, password ? password : u"", request->m_hash);
    // The hash covers the address as well as the password, so a new address needs a new hash even
    // though the password stays the same.
    GmLoginHash(request->m_email.newEmail, password ? password : u"", request->m_newHash);
    // Only with e-mail status 2 or 3 does a success replace the stored address.
    request->m_keepEmail = !(account.emailStatus == 2 || account.emailStatus == 3);
    GcAddRequest(request);
}

void GcRequestChangePassword(const wchar *oldPassword, const wchar *newPassword) {
    auto *request = new GcCredentialRequest(GC_KIND_CHANGE_PASSWORD, GC_EVENT_CHANGE_PASSWORD, nullptr, 132);
    // Uses the same structure as the e-mail change, but only its first 132 bytes are posted, which
    // hold the error and the address.
    request->m_record = &request->m_email;
    Copy(request->m_email.email, GcAccount().email, GC_EMAIL_CHARS);
    GmLoginHash(request->m_email.email, oldPassword ? oldPassword : u"", request->m_hash);
    GmLoginHash(request->m_email.email, newPassword ? newPassword : u"", request->m_newHash);
    GcAddRequest(request);
}

void GcRequestResendValidation() {
    GcAddRequest(new GcPlainRequest(GC_KIND_RESEND_VALIDATION, GC_EVENT_RESEND_VALIDATION, 4, 23));
}

void GcRequestPasswordReset(const wchar *email) {
    auto *request = new GcPlainRequest(GC_KIND_PASSWORD_RESET, GC_EVENT_PASSWORD_RESET, 132, 24);
    auto *record = request->Record<GcEmailResult>();
    Copy(record->email, email, GC_EMAIL_CHARS);
    // Points into the request's own record, which lives until the message is sent and also returns
    // the address with the event.
    request->m_args = {(unsigned_ptr)record->email};
    GcAddRequest(request);
}

u32 GcSetAccountPrefs(u32 bytes, const void *data) {
    GcAccountState &account = GcAccount();
    // The same blob after a successful save counts as done and causes no traffic.
    if (!account.authDataError && bytes == account.prefs.size() &&
        (!bytes || !memcmp(data, account.prefs.data(), bytes)))
        return 1;
    // Zero tells the caller to try again later: the preferences have not arrived yet, or an
    // earlier upload is still running.
    if (account.authDataError == NET_PENDING) return 0;
    ASSERTMSG(bytes <= GC_ACCOUNT_PREFS_MAX_BYTES, "bytes <= sizeof(trans->m_authData)");
    auto *request = new GcPrefsRequest;
    request->m_bytes = bytes;
    if (bytes) memcpy(request->m_authData, data, bytes);
    account.prefs.assign((const u8 *)data, (const u8 *)data + bytes);
    // Must come before GcAddRequest, which may finish the request at once and store its result;
    // set afterwards, the pending mark would overwrite that result and block later uploads.
    account.authDataError = NET_PENDING;
    GcAddRequest(request);
    return 1;
}

void GcRequestAccountContent() {
    GcAddRequest(new GcContentRequest);
}

void GcRequestDeleteCharacter(const wchar *name) {
    auto *request = new GcDeleteRequest;
    Copy(request->m_event.name, name, GC_NAME_CHARS);
    GcAddRequest(request);
}

void GcRequestPlayCharacter(const wchar *name) {
    auto *request = new GcPlayRequest;
    Copy(request->m_event.name, name, GC_NAME_CHARS);
    GcAddRequest(request);
}

// The key is not sent; it becomes the character's id in the local list if the server accepts the
// summary.
void GcSendCharacterSummary(const wchar *name, const u8 characterKey[16], u32 summaryBytes,
                            const void *summary) {
    ASSERTMSG(summaryBytes <= GC_SUMMARY_BYTES, "charSummaryBytes <= sizeof(trans->m_event.inCharacterData)");
    auto *request = new GcSummaryRequest;
    Copy(request->m_event.name, name, GC_NAME_CHARS);
    memcpy(request->m_key, characterKey, 16);
    request->m_event.summaryBytes = summaryBytes;
    if (summaryBytes) memcpy(request->m_event.summary, summary, summaryBytes);
    GcAddRequest(request);
}

static void Rename(bool paid, const wchar *oldName, const wchar *newName) {
    auto *request = new GcRenameRequest(paid);
    Copy(request->m_event.oldName, oldName, GC_NAME_CHARS);
    Copy(request->m_event.newName, newName, GC_NAME_CHARS);
    GcAddRequest(request);
}

void GcRequestRenameCharacter(const wchar *oldName, const wchar *newName) {
    Rename(false, oldName, newName);
}

void GcRequestPaidRename(const wchar *oldName, const wchar *newName) {
    Rename(true, oldName, newName);
}

void GcRequestAddFriend(const wchar *characterName, const wchar *friendName, u32 value) {
    auto *request = new GcAddFriendRequest;
    request->m_event.value = value;
    Copy(request->m_event.characterName, characterName, GC_NAME_CHARS);
    Copy(request->m_event.friendName, friendName, GC_NAME_CHARS);
    GcAddRequest(request);
}

void GcRequestAddFriendById(const u8 id[16], const wchar *friendName, u32 value) {
    auto *request = new GcAddFriendRequest;
    request->m_byId = true;
    request->m_event.value = value;
    memcpy(request->m_event.id, id, 16);
    Copy(request->m_event.friendName, friendName, GC_NAME_CHARS);
    GcAddRequest(request);
}

void GcRequestFriendById(const u8 id[16], const wchar *name) {
    auto *request = new GcFriendByIdRequest;
    memcpy(request->m_event.id, id, 16);
    Copy(request->m_event.name, name, GC_NAME_CHARS);
    GcAddRequest(request);
}

void GcRequestStoreSelect(u32 value) {
    GcStoreRequest *request = NewStore(GC_KIND_STORE_SELECT, GC_EVENT_STORE_RESULT, 4, 29);
    request->m_args = {value};
    GcAddRequest(request);
}

void GcRequestStoreCatalog() {
    GcAddRequest(NewStore(GC_KIND_STORE_CATALOG, GC_EVENT_STORE_CATALOG, sizeof(GcStoreCatalogResult), 39));
}

// Shares its kind and event with GcRequestStoreCatalog and differs only in the message id, so a
// cancel by kind reaches both.
void GcRequestStoreCatalogAlt() {
    GcAddRequest(NewStore(GC_KIND_STORE_CATALOG, GC_EVENT_STORE_CATALOG, sizeof(GcStoreCatalogResult), 48));
}

// Copies each string with truncation into the request and adds its word.
static void AddStrings(GcStoreRequest *request, u32 count, const wchar *const *strings, const u32 *rooms) {
    // Each word points at a string's own buffer inside the request, so the strings must not be
    // resized after this. A room of 10 keeps 9 characters and the terminator.
    request->m_strings.resize(count);
    for (u32 k = 0; k < count; ++k) {
        request->m_strings[k].assign(rooms[k], 0);
        Copy(request->m_strings[k].data(), strings[k], rooms[k]);
        request->m_args.push_back((unsigned_ptr)request->m_strings[k].data());
    }
}

void GcRequestStoreBilling(const u32 values[5], const wchar *const strings[16]) {
    GcStoreRequest *request = NewStore(GC_KIND_STORE_BILLING, GC_EVENT_STORE_RESULT, 8, 31);
    request->m_args.assign(values, values + 5);
    AddStrings(request, 16, strings, s_billingRooms);
    GcAddRequest(request);
}

void GcRequestStoreLink(const wchar *account, const wchar *code) {
    GcStoreRequest *request = NewStore(GC_KIND_STORE_LINK, GC_EVENT_STORE_RESULT, 8, 36);
    static const u32 rooms[2] = {64, 16};
    const wchar *strings[2] = {account, code};
    AddStrings(request, 2, strings, rooms);
    GcAddRequest(request);
}

// The words go out as the five values, the encrypted block, the end of the card number, twelve
// more strings, then the ids and the quantities, each with its count: 5 + 1 + 1 + 12 + 4 = 23.
void GcRequestStorePurchase(u32 count, const u32 *productIds, const u32 *quantities, const u32 values[5],
                            const wchar *const strings[14]) {
    ASSERTMSG(count <= GC_STORE_ITEMS_MAX, "itemCount <= arrsize(trans->m_productIds)");
    GcStoreRequest *request = NewStore(GC_KIND_STORE_PURCHASE, GC_EVENT_STORE_PURCHASE, 36, 54);
    request->m_args.assign(values, values + 5);
    // Copies of the strings with truncation; the expiry date "m/yy" becomes "0m/yy".
    std::vector<std::vector<wchar>> texts(14);
    for (u32 k = 0; k < 14; ++k) {
        texts[k].assign(s_purchaseRooms[k], 0);
        const wchar *src = strings[k] ? strings[k] : u"";
        // "5/27" becomes "05/27". The copy starts one place further on, so it gets one character
        // less room.
        if (k == 7 && src[0] && src[1] == u'/') {
            texts[k][0] = u'0';
            Copy(texts[k].data() + 1, src, s_purchaseRooms[k] - 1);
        } else {
            Copy(texts[k].data(), src, s_purchaseRooms[k]);
        }
    }
    request->m_block.assign(LOGIN_KEY_BYTES, 0);
    // Made from the truncated copies of strings 5 and 13, which must happen before those are wiped
    // below.
    LoginEncryptCredentials(LOGIN_KEY_BYTES, request->m_block.data(), texts[5].data(), texts[13].data());
    request->m_args.push_back((unsigned_ptr)request->m_block.data());
    // The plain field carries only the card number's last characters.
    std::vector<wchar> last(32, 0);
    // A 16-character number is copied from index 12; one of 3 characters is copied whole from
    // index 0.
    u32 cardChars = StrLen(texts[5].data());
    u32 from = cardChars > CARD_PLAIN_CHARS ? cardChars - CARD_PLAIN_CHARS : 0;
    Copy(last.data(), texts[5].data() + from, 32);
    // Both texts exist in encrypted form by now, so the plain copies are cleared before the
    // remaining strings move into the request.
    Wipe(texts[5].data(), (u32)(texts[5].size() * sizeof(wchar)));
    Wipe(texts[13].data(), (u32)(texts[13].size() * sizeof(wchar)));
    request->m_strings.push_back(std::move(last));
    // The pointer stays valid when m_strings grows, because moving a vector keeps its buffer.
    request->m_args.push_back((unsigned_ptr)request->m_strings.back().data());
    // Leaves out 5 and stops before 13, so neither of the encrypted texts is sent in plain.
    for (u32 k = 0; k < 13; ++k) {
        if (k == 5) continue;
        request->m_strings.push_back(std::move(texts[k]));
        request->m_args.push_back((unsigned_ptr)request->m_strings.back().data());
    }
    request->m_ids.assign(productIds, productIds + count);
    request->m_quantities.assign(quantities, quantities + count);
    // The count appears twice because each array is sent with its own. The pointers hold because
    // neither array changes after this.
    request->m_args.insert(request->m_args.end(), {count, (unsigned_ptr)request->m_ids.data(), count,
                                                   (unsigned_ptr)request->m_quantities.data()});
    GcAddRequest(request);
}

void GcRequestStorePhonePurchase(u32 a, u32 b, u32 c, const wchar *phoneNumber) {
    GcStoreRequest *request = NewStore(GC_KIND_STORE_PHONE_PURCHASE, GC_EVENT_STORE_PHONE_PURCHASE, 36, 51);
    request->m_args = {a, b, c};
    static const u32 rooms[1] = {18};
    AddStrings(request, 1, &phoneNumber, rooms);
    GcAddRequest(request);
}

void GcRequestStoreQuote(u32 a, u32 b) {
    GcStoreRequest *request = NewStore(GC_KIND_STORE_QUOTE, GC_EVENT_STORE_QUOTE, 92, 52);
    request->m_args = {a, b};
    GcAddRequest(request);
}

void GcRequestStoreSubtotal(u32 count, const u32 *productIds, const u32 *quantities) {
    // The same item limit and the same count-and-pointer pairs as in GcRequestStorePurchase.
    ASSERTMSG(count <= GC_STORE_ITEMS_MAX, "itemCount <= arrsize(trans->m_productIds)");
    GcStoreRequest *request = NewStore(GC_KIND_STORE_SUBTOTAL, GC_EVENT_STORE_SUBTOTAL, 168, 43);
    request->m_ids.assign(productIds, productIds + count);
    request->m_quantities.assign(quantities, quantities + count);
    request->m_args = {count, (unsigned_ptr)request->m_ids.data(), count,
                       (unsigned_ptr)request->m_quantities.data()};
    GcAddRequest(request);
}

void GcRequestStoreBalance() {
    GcAddRequest(NewStore(GC_KIND_STORE_BALANCE, GC_EVENT_STORE_BALANCE, 4, 45));
}

void GcRequestStoreStatus() {
    GcAddRequest(NewStore(GC_KIND_STORE_STATUS, GC_EVENT_STORE_STATUS, 8, 53));
}

void GcRequestAccountCode(const wchar *code) {
    GcStoreRequest *request = NewStore(GC_KIND_ACCOUNT_CODE, GC_EVENT_ACCOUNT_CODE, 4, 50);
    static const u32 rooms[1] = {10};
    AddStrings(request, 1, &code, rooms);
    GcAddRequest(request);
}

void GcRequestDistrictCounts(u32 gameType, u32 mapId, u32 key) {
    auto *request = new GcDistrictRequest;
    request->m_event.gameType = gameType;
    request->m_event.mapId = mapId;
    request->m_event.key = key;
    GcAddRequest(request);
}

void GcRequestEnterMap(u32 gameType, u32 mapId, u32 value12, i32 territory, const wchar *characterName,
                       const u8 characterId[16], const u8 id[16], u32 value20) {
    // Comes before the new request is queued, so that the new one cannot be among those cancelled.
    // The marked requests post their events when the queue is next processed.
    GcCancelRequests(GC_CANCEL_MAP);
    auto *request = new GcEnterMapRequest;
    GcAccountState &account = GcAccount();
    request->m_event.gameType = gameType;
    request->m_event.mapId = mapId;
    request->m_event.value12 = value12;
    // The placeholder for the current territory is resolved here, so the message carries a real
    // value.
    request->m_event.territory = territory == GM_TERRITORY_CURRENT ? account.territory : territory;
    request->m_event.value20 = value20;
    if (characterId) memcpy(request->m_event.characterId, characterId, 16);
    if (id) memcpy(request->m_event.id, id, 16);
    // The character becomes the current one when the map is requested, not when the reply arrives.
    // A null name clears it, and a null id zeroes the stored one.
    Copy(account.characterName, characterName, GC_NAME_CHARS);
    if (characterId)
        memcpy(account.characterId, characterId, 16);
    else
        memset(account.characterId, 0, 16);
    GcAddRequest(request);
}

void GcRequestEnterDefaultMap() {
    static const u8 zero[16] = {};
    GcAccountState &account = GcAccount();
    // A copy is needed because GcRequestEnterMap writes the name into the same account field it
    // would otherwise be reading from.
    wchar name[GC_NAME_CHARS];
    Copy(name, account.characterName, GC_NAME_CHARS);
    GcRequestEnterMap(11, 0, 0, account.territory, name, zero, zero, 0);
}
