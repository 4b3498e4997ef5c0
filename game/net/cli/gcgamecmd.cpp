// The game-server join and the game command channel (key 0, shared with the game clients' tables): the
// join request, the game connection's life and opening, the leave with its delayed close, the ping and the
// frame-rate answer.
#include "game/net/cli/gcgamecmd.h"

#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcint.h"
#include "game/seam/agentseam.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggame.h"
#include "net/msg/msgutil.h"

#include <cstring>

namespace {

u32 PerfNoCounter(u32, u32) {
    return 0;
}

constexpr u32 GAME_BUILD = 37392;
constexpr u32 PROGRAM_ID = 1;
constexpr u32 GAME_PREAMBLE_TAG = 0x000C0500;
constexpr u32 GAME_PREAMBLE_BYTES = 64;
constexpr float GAME_CLOSE_SECONDS = 4.0f;
constexpr u32 PING_SAMPLES = 10;
constexpr u32 PING_MAX_MS = 5000;
// The frame-rate answer when the renderer has no frame time.
constexpr u32 FRAME_RATE_DEFAULT = 40;
constexpr u32 PERF_COUNTER_FRAME_TIME = 4;
constexpr u32 PERF_PERIOD = 3;

MsgConn *s_conn;          // the game message connection, from the connected event to the closed one
u32 s_joinState;          // 0 while the join can go on, else its error
u32 s_connId;             // the connection manager's id of the game connection
u32 s_transId;            // the request id of the join in progress (0: none)
bool s_connected;         // the opening exchange succeeded
bool s_leave;             // the leave message is still owed to the server
bool s_closeTimer;        // the delayed close is armed
u32 s_ping[PING_SAMPLES]; // ms, newest first

class GcJoinRequest : public GcRequest {
public:
    GcJoinRequest()
        : GcRequest(GC_TYPE_BASE | GC_TYPE_MAP_GROUP | GC_KIND_JOIN_GAME, GC_EVENT_JOIN_GAME, &m_event,
                    sizeof(m_event)) {
        m_protocol = GC_PROTOCOL_GAME;
    }
    u32 Connect() override;
    // The join sends nothing: its readiness is the join state, its completion the opening exchange.
    void Send(GcAuthConn *) override {}

    GcJoinResult m_event{};
};

u32 GcJoinRequest::Connect() {
    // One join at a time: a second waits (in state 0) until the first connection has closed.
    if (s_transId) return 0;
    memset(s_ping, 0, sizeof(s_ping));
    const GcAccountState &account = GcAccount();
    u8 preamble[GAME_PREAMBLE_BYTES];
    const u32 head[6] = {GAME_PREAMBLE_TAG, GAME_BUILD, PROGRAM_ID, m_event.a, m_event.b, m_event.c};
    const u32 tail[2] = {m_event.d, m_event.e};
    memcpy(preamble, head, sizeof(head));
    memcpy(preamble + 24, account.loginKey, 16);
    memcpy(preamble + 40, account.characterId, 16);
    memcpy(preamble + 56, tail, sizeof(tail));
    ASSERTMSG(!s_transId, "!s_transId");
    s_transId = m_requestId;
    s_joinState = 0;
    GcConnConnectGame(m_event.gameServer, preamble, sizeof(preamble));
    memset(preamble + 24, 0, 32);
    return 1;
}

void Send(std::initializer_list<unsigned_ptr> words) {
    MsgConnSendArgs(s_conn, (u32)words.size(), words.begin());
}

u32 OnResult(const void *record, void *) {
    u32 fields[3];
    memcpy(fields, record, sizeof(fields));
    GcRequest *request = GcFindRequest(fields[1]);
    if (request && request->m_state == GC_STATE_SENT) {
        request->m_state = GC_STATE_COMPLETE;
        request->m_error = fields[2];
    }
    return 1;
}

u32 OnRefusal(const void *record, void *) {
    u32 code;
    memcpy(&code, (const u8 *)record + 4, sizeof(code));
    if (!s_joinState) s_joinState = code;
    return 1;
}

u32 OnFrameRateQuery(const void *, void *) {
    u32 frameMs = g_gcPerfSeam.Get()->getCounter(PERF_COUNTER_FRAME_TIME, PERF_PERIOD);
    Send({9, frameMs ? 1000 / frameMs : FRAME_RATE_DEFAULT});
    return 1;
}

u32 OnPing(const void *record, void *) {
    u32 ping;
    memcpy(&ping, (const u8 *)record + 4, sizeof(ping));
    if (ping <= PING_MAX_MS) {
        memmove(s_ping + 1, s_ping, sizeof(s_ping) - sizeof(s_ping[0]));
        s_ping[0] = ping;
    }
    GcPostEvent(GC_EVENT_PING, nullptr, 0);
    return 1;
}

u32 OnNoticeText(const void *record, void *) {
    const u8 *at = (const u8 *)record + 4;
    GcNoticeText event{};
    memcpy(&event.a, at, 4);
    memcpy(&event.b, at + 4, 4);
    // The strings arrive terminated within their room of 256; copied out to stay aligned.
    wchar text[256];
    memcpy(text, at + 8, sizeof(text));
    StrCopy(event.text1, text, 256);
    memcpy(text, at + 8 + sizeof(text), sizeof(text));
    StrCopy(event.text2, text, 256);
    GcPostEvent(GC_EVENT_NOTICE_TEXT, &event, sizeof(event));
    return 1;
}

constexpr MsgDef U32 = 0x404;
constexpr MsgDef s8[] = {8};
constexpr MsgDef s9[] = {9, U32};
constexpr MsgDef r10[] = {10, U32, U32};
constexpr MsgDef r11[] = {11, U32};
constexpr MsgDef r12[] = {12};
constexpr MsgDef r13[] = {13, U32};
constexpr MsgDef r14[] = {14, U32, U32, MsgFieldWord(MSG_FIELD_STRING, 1, 256),
                          MsgFieldWord(MSG_FIELD_STRING, 1, 256)};

const MsgSendDef s_sendDefs[] = {{s8, arrsize(s8)}, {s9, arrsize(s9)}};
const MsgRecvDef s_recvDefs[] = {{r10, arrsize(r10), OnResult},
                                 {r11, arrsize(r11), OnRefusal},
                                 {r12, arrsize(r12), OnFrameRateQuery},
                                 {r13, arrsize(r13), OnPing},
                                 {r14, arrsize(r14), OnNoticeText}};

// The opening procedure: the key agreement ended with code (0 success, else the server's error).
u32 OnOpened(void *, u32 code) {
    GcRequest *request = s_transId ? GcFindRequest(s_transId) : nullptr;
    bool waiting = request && request->m_state == GC_STATE_SENT;
    if (waiting) {
        request->m_state = GC_STATE_COMPLETE;
        request->m_error = code;
    }
    if (!waiting || code) return 0;
    MsgConnSetNagle(s_conn, 0);
    MsgConnSetQueue(s_conn, GcGetMsgQueue());
    s_connected = true;
    s_leave = true;
    g_gameAgentSeam.Get()->agentSetConnection(s_conn);
    return 1;
}

void OnCloseTimer(const EventInfo *, const void *) {
    s_closeTimer = false;
    GcConnShutdownProtocol(GC_PROTOCOL_GAME);
}

// The game connection is gone: nothing of it, nor of its join, is left behind.
void ForgetConnection() {
    if (s_conn) MsgConnDestroy(s_conn, 0, 0);
    s_conn = nullptr;
    s_connId = 0;
    s_transId = 0;
    s_connected = false;
    s_leave = false;
    if (s_closeTimer) {
        EventTimerRemove(OnCloseTimer, 0);
        s_closeTimer = false;
    }
    g_gameAgentSeam.Get()->agentSetConnection(nullptr);
}

} // namespace

TSeam<GcPerfProcs> g_gcPerfSeam{GcPerfProcs{PerfNoCounter}};

const MsgTable MsgTableGameCmd = {"MsgTableGameCmd", s_sendDefs, arrsize(s_sendDefs), s_recvDefs,
                                  arrsize(s_recvDefs)};

void GcGameRegister() {
    MsgChannelRegister(MsgChannelGame, nullptr, MsgTableGameCmd.sendDefs, MsgTableGameCmd.sendCount,
                       MsgTableGameCmd.recvDefs, MsgTableGameCmd.recvCount);
}

void GcGameUnregister() {
    // A shut-down connection manager announces no close for a game connection still being made (a server
    // change's join, say): without this the next start's join would wait for it for ever.
    ForgetConnection();
    s_joinState = 0;
    MsgChannelUnregister(MsgChannelGame, nullptr);
}

u32 GcGameState() {
    return s_joinState;
}

u32 GcGameProc(u32 code, ExeSocket *socket, u32 bytes, const void *data, void **) {
    switch (code) {
    case 0:
        if (!s_joinState) s_joinState = GC_ERROR_GAME_UNREACHABLE;
        s_transId = 0;
        return 0;
    case 1: {
        if (s_joinState || s_conn) return 0;
        GcConnectedRecord connected;
        ASSERT(bytes == sizeof(connected));
        memcpy(&connected, data, sizeof(connected));
        s_connId = connected.connId;
        u32 paramBytes;
        const void *params = MsgGetKeyParams(&paramBytes);
        s_conn = MsgConnCreate(socket, MsgChannelGame, OnOpened, paramBytes, params, sizeof(connected.random),
                               connected.random);
        memset(connected.random, 0, sizeof(connected.random));
        return s_conn ? 1 : 0;
    }
    case 2:
        if (!s_joinState) s_joinState = GC_ERROR_CONNECTION_LOST;
        if (s_connected) GcPostEvent(GC_EVENT_GAME_LOST, &s_joinState, sizeof(s_joinState));
        return 0;
    case 3: ForgetConnection(); return 0;
    case 4: return s_conn && MsgConnReceive(s_conn, data, bytes, nullptr) ? 1 : 0;
    default: FATAL("No valid case for switch variable 'code'");
    }
}

void GcGameLeave() {
    if (!s_joinState) s_joinState = 1;
    if (s_leave) {
        s_leave = false;
        Send({8});
        MsgConnFlushPending(s_conn);
    }
    if (!s_conn) {
        GcConnShutdownProtocol(GC_PROTOCOL_GAME);
    } else if (!s_closeTimer) {
        s_closeTimer = true;
        EventTimerAdd(GAME_CLOSE_SECONDS, OnCloseTimer, 0);
    }
}

MsgConn *GcGetGameConnection() {
    return s_connected ? s_conn : nullptr;
}

void GcGetPing(u32 *latest, u32 *average) {
    ASSERT(latest && average);
    u32 count = 0, sum = 0;
    while (count < PING_SAMPLES && s_ping[count]) sum += s_ping[count++];
    *latest = s_ping[0];
    *average = count ? sum / count : 0;
}

void GcRequestJoinGame(u32 a, u32 b, const ExeAddr &address, u32 c, u32 d, u32 e) {
    GcCancelRequests(GC_CANCEL_MAP_AND_GAME);
    auto *request = new GcJoinRequest;
    request->m_event.a = a;
    request->m_event.b = b;
    request->m_event.gameServer = address;
    request->m_event.c = c;
    request->m_event.d = d;
    request->m_event.e = e;
    GcAddRequest(request);
}
