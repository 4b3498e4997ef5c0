// What the modules of the account client share inside it: the request object and the classes whose
// replies the authentication channel fills, the account state, the channel's and the connection
// manager's internal calls. Event loop only, except where a call says otherwise.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/os/exe/exeaddr.h"
#include "game/net/cli/gcapi.h"

#include <cstddef>
#include <vector>

struct EventContext;
struct GcAuthConn;

// Request states.
enum : u32 { GC_STATE_NEW = 0, GC_STATE_COMPLETE = 1, GC_STATE_CONNECTING = 2, GC_STATE_SENT = 3 };
constexpr u32 GC_PROTOCOL_GAME = 0;
constexpr u32 GC_PROTOCOL_AUTH = 3;

// One pending request. The operations are the class's virtual functions; every class's payload begins
// with its completion record (m_record, m_recordBytes).
class GcRequest {
public:
    GcRequest(u32 type, u32 eventCode, void *record, u32 recordBytes);
    virtual ~GcRequest();
    // Starts the connection; whether the request may go on to wait for it.
    virtual u32 Connect();
    // Packs and sends the request's message on the current authentication connection.
    virtual void Send(GcAuthConn *conn) = 0;
    // Copies the error into the record and posts it.
    virtual void PostEvent();
    virtual void OnText(const wchar *text) {}
    virtual void OnServerAddress(const ExeAddr &address, u32 value) {}

    u32 Kind() const { return m_type & 0xFFFF; }

    u32 m_type;
    u32 m_protocol = GC_PROTOCOL_AUTH;
    u32 m_state = GC_STATE_NEW;
    u32 m_error = 0;
    u32 m_serial = 0;
    u32 m_requestId;
    u32 m_eventCode;
    void *m_record;
    u32 m_recordBytes;
};

// The pending request with this id, or null.
GcRequest *GcFindRequest(u32 requestId);
// Test control: the id the next request gets.
void GcTestSetNextRequestId(u32 id);
// Links a new request at the tail and runs the queue.
void GcAddRequest(GcRequest *request);

// The login request, whose replies fill more than its record.
class GcLoginRequest : public GcRequest {
public:
    GcLoginRequest();
    ~GcLoginRequest() override;
    u32 Connect() override;
    void Send(GcAuthConn *conn) override;
    void PostEvent() override;
    void OnServerAddress(const ExeAddr &address, u32 value) override;

    GcLoginResult m_event{};
    u8 m_userId[16] = {};
    u8 m_token[16] = {};
    bool m_noCharacterName = false;
    u32 m_featureCount = 0;
    u32 m_features[GC_FEATURES_MAX] = {};
};

class GcPlayRequest : public GcRequest {
public:
    GcPlayRequest();
    void Send(GcAuthConn *conn) override;
    void PostEvent() override;
    void OnServerAddress(const ExeAddr &address, u32 value) override;
    GcPlayResult m_event{};
};

class GcEnterMapRequest : public GcRequest {
public:
    GcEnterMapRequest();
    void Send(GcAuthConn *conn) override;
    void PostEvent() override;
    void OnServerAddress(const ExeAddr &address, u32 value) override;
    GcEnterMapResult m_event{};
};

class GcAddFriendRequest : public GcRequest {
public:
    GcAddFriendRequest();
    void Send(GcAuthConn *conn) override;
    void OnText(const wchar *text) override;
    GcAddFriendResult m_event{};
    bool m_byId = false;
};

// Store requests whose records replies 28, 30, 31, 35, 36 and 38 fill.
class GcStoreRequest : public GcRequest {
public:
    GcStoreRequest(u32 kind, u32 eventCode, u32 recordBytes);
    ~GcStoreRequest() override;
    void Send(GcAuthConn *conn) override;

    u32 m_messageId = 0;
    std::vector<unsigned_ptr> m_args; // message words after the request id
    std::vector<std::vector<wchar>> m_strings;
    std::vector<u32> m_ids, m_quantities;
    std::vector<u8> m_block;
};

class GcDistrictRequest : public GcRequest {
public:
    GcDistrictRequest();
    void Send(GcAuthConn *conn) override;
    GcDistrictCountsResult m_event{};
};

class GcContentRequest : public GcRequest {
public:
    GcContentRequest();
    void Send(GcAuthConn *conn) override;
    GcAccountContentResult m_event{};
};

// Account state (event loop only).
struct GcAccountState {
    wchar email[GC_EMAIL_CHARS] = {};
    wchar characterName[GC_NAME_CHARS] = {};
    u8 characterId[16] = {};
    u8 loginKey[16] = {};
    u32 homeTerritory = 0;
    i32 territory = 0;
    u32 accountType = 0;
    u64 accessMask1 = 0, accessMask2 = 0;
    std::vector<u32> features; // {u16 id, u16 amount}, sorted by id
    u32 emailStatus = 0;
    u32 loginValue = 0;
    u32 paidRenamesUsed = 0;
    std::vector<u8> prefs;
    u32 authDataError = NET_PENDING; // s_authDataError
    bool prefsReceived = false;      // this login's blob has arrived (message 22)
    bool prefsMissingLogged = false; // asked for before it arrived, and said so
    std::vector<GcCharacterInfo> characters;
    std::vector<GcMessageInfo> messages;
    u32 helloValue = 0, helloStatus = NET_PENDING;
    u32 filterFileStatus = NET_PENDING;
    u32 language = 0;
    float serverLoad = 0;
    u32 serverLoadValue = 0;
};
GcAccountState &GcAccount();
// Clears the per-login state: current character, messages, features, s_authDataError, login value.
void GcAccountResetLogin();
// Replaces the feature list with count {u16 id, u16 amount} pairs read from bytes, sorted by id.
void GcAccountSetFeatures(u32 count, const void *pairs);
// The record of the name, appended zeroed (with the name) when none has it.
GcCharacterInfo *GcAccountFindOrAddCharacter(const wchar *name);
// Posts event 43: 1 when a current character is set and the current connection is logged in.
void GcPostCharacterChanged();

// Posts an application event into the context remembered at GcInit (any thread).
void GcPostEvent(u32 code, const void *data, u32 bytes);
EventContext *GcGetEventContext();
// Sets the event context of completion events and the shared flush queue (GcInit, GcShutdown).
void GcSetEventContext(EventContext *context, struct MsgQueue *queue);
// Destroys every pending request without its event.
void GcDestroyRequests();
struct MsgQueue;
MsgQueue *GcGetMsgQueue();

// The authentication channel (gcauthcmd).
void GcAuthRegister();
void GcAuthUnregister();
// 0 and the current connection's id, -1 while waiting, else 26 or 58.
u32 GcAuthConnState(u32 *connId);
GcAuthConn *GcAuthGetCurrent();
bool GcAuthIsLoggedIn();
void GcAuthClearLoggedIn();
// Sends a message on a connection by pointer-sized words (the id first).
void GcAuthSend(GcAuthConn *conn, u32 wordCount, const unsigned_ptr *words);
// The current connection stops being current (its keep-alive ends).
void GcAuthDropCurrent();
u32 GcAuthGetChallenge(GcAuthConn *conn);
// The channel procedure the connection manager calls.
u32 GcAuthProc(u32 code, struct ExeSocket *socket, u32 bytes, const void *data, void **slot);

// The connection manager (gcconn) and the server connection records (gcsrv).
void GcConnInit(u32 port);
bool GcConnStart(u32 index, const ExeAddr &remembered);
void GcConnRestart(u32 index);
u32 GcConnState();
void GcConnShutdownProtocol(u32 protocol);
void GcConnShutdown();
void GcConnWait();
void GcConnSetAuthServer(const wchar *text);
// The remembered authentication-server address (stream 2 of archive file 2).
void GcConnGetRemembered(ExeAddr *address);
void GcConnSetRemembered(const ExeAddr &address);
// The event loop has taken the connected event of a record, and with it the event's reference.
void GcConnTakeConnected(struct GcConnRecord *record);
// Drops the event loop's reference to a connection record (its socket is freed with the last one).
void GcConnReleaseSocket(struct GcConnRecord *record);
// Test control: forgets the addresses, the command-line flag and the remembered address of this run.
void GcConnTestReset();
// Test view: whether a connected event waits in the queue with its reference.
bool GcConnTestConnectedWaiting();
void GcSrvRegister();
void GcSrvUnregister();
// Closes every server connection record (code 3 to its procedure).
void GcSrvCloseAll();
// Shuts a connection's socket down (notified).
void GcSrvShutdownSocket(struct ExeSocket *socket);

// The installation id (stream 1 of archive file 2), read once per run.
const u8 *GcAuthInstallationId();

// The connected record, the data of event 5 (68 bytes with 8-byte pointers).
#pragma pack(push, 4)
struct GcConnectedRecord {
    struct ExeSocket *socket;
    struct GcConnRecord *record;
    ExeAddr address;
    u32 protocol;
    u32 connId;
    u8 random[20];
};
#pragma pack(pop)
static_assert(sizeof(GcConnectedRecord) == 68 && offsetof(GcConnectedRecord, address) == 16 &&
                  offsetof(GcConnectedRecord, protocol) == 40 && offsetof(GcConnectedRecord, random) == 48,
              "the connected record's layout is fixed");

// The game-server command channel (gcgamecmd).
void GcGameRegister();
void GcGameUnregister();
// The join state: 0 while a join can go on, else the join's error (protocol-0 readiness).
u32 GcGameState();
// The channel procedure of protocol 0.
u32 GcGameProc(u32 code, struct ExeSocket *socket, u32 bytes, const void *data, void **slot);
// Opens a game-server connection with its preamble (2 retries to the same address).
void GcConnConnectGame(const ExeAddr &address, const void *preamble, u32 bytes);
// The login library bridge (gcportal).
bool GcPortalLoad(const wchar *portalAddress, u32 *accessDenied);
void GcPortalUnload();
void GcPortalStartCleanup();
void GcPortalCancelLogin();
