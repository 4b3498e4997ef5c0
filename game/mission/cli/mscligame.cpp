// Moving the player into an instance: the enter-map requests to the authentication server, the connection
// to the game server it names (with the transfer that waits while another connect is in flight), the map
// load the game server orders, the language report after entry, and the reconnect record (archive file 11)
// that lets the client rejoin an instance after a restart.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "game/const/constmission.h"
#include "game/gamemsg.h"
#include "game/mission/account/acctcliapi.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/cli/msclireconn.h"
#include "game/mission/cli/mscliseam.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcevent.h"
#include "game/pref/prapi.h"
#include "game/pref/prhooks.h"
#include "game/seam/mapseam.h"

#include <cstring>

namespace {

// Entering an instance takes two steps, both answered by application events that OnAppEvent hands
// out. A request is stored in the context and sent by IssueRequest; its success gives
// OnEnterMapDone a game server, and StartTransfer then asks to join it, which ends in OnJoinDone.
// The context's transferFlags record which step is in flight, which cancels were sent and whether
// the language report is due. A server change that arrives during a join waits in the context
// until that join is answered. Once an instance is ready, a timer rewrites the reconnect record,
// from which MissionCliReconnect can start directly at the join step.
constexpr u32 MSG_PVP_LANGUAGE_REPORT = 135, MSG_MAP_CHANGE_ACK = 136, MSG_CHAR_RECORD = 137;
constexpr u32 MSG_MAP_REFUSED = 138, MSG_MAP_ACCEPTED = 142, MSG_LANGUAGE_REPORT = 143;
constexpr u32 PREF_VALUE_TEXT_LANGUAGE = 10, PREF_VALUE_AUDIO_LANGUAGE = 11;
constexpr u32 LANGUAGE_MAX = 10;
// MissionCliRetryRedirect tests these as one range, so they must stay consecutive.
constexpr u32 REQUEST_PLAY = 1, REQUEST_GAME_BY_ID = 2, REQUEST_REDIRECT = 3;
constexpr i32 TERRITORY_KEEP = -3;
constexpr u32 ENTER_RESULT_REDIRECT = 20, ENTER_RESULT_CANCELLED = 1;
constexpr u32 CLOSE_REASON_LOST = 7;
constexpr float RECONNECT_RECORD_SECONDS = 60.0f;
constexpr float PI = 3.14159265358979f;

// Game types by PvP flag and map type.
struct GameTypeRow {
    u32 gameType, pvp, mapType;
};
// Each pair of PvP flag and map type occurs once, so the order of the rows does not matter. Map
// type 5 gives game type 3 without the flag and 4 with it; type 10 has a row only without the
// flag.
constexpr GameTypeRow s_gameTypes[] = {
    {5, 0, 1},  {5, 0, 0},  {5, 0, 6},  {5, 0, 7},  {5, 0, 15}, {15, 0, 19}, {0, 0, 13}, {3, 0, 5},
    {3, 0, 8},  {3, 0, 9},  {3, 0, 10}, {3, 0, 11}, {2, 0, 4},  {7, 0, 12},  {16, 1, 20}, {6, 1, 16},
    {6, 1, 1},  {6, 1, 0},  {6, 1, 6},  {6, 1, 7},  {4, 1, 5},  {4, 1, 8},   {4, 1, 9},   {4, 1, 11},
    {1, 1, 2},  {1, 1, 14}, {1, 1, 18}, {10, 1, 3}, {8, 1, 12},
};

MissionCliContext *Ctx() {
    return MissionCliGetContext();
}

// Maps whose instances may be rejoined; the same test gives the PvP flag of the game-type table.
bool MapRejoins(u32 mapId) {
    // The id is checked before the table lookup, since it can come from a server message; an id
    // out of range counts as a map that cannot be rejoined.
    if (mapId >= MISSIONS) return false;
    u32 type = ConstMissionGetClientData(mapId)->kind;
    return type == 2 || type == 14 || type == 18;
}

void OnRecordTimer(const EventInfo *, const void *);

// Starts the join step for a transfer. The notice is passed on to the interface as it is: 1 for an
// entered map or a server change, 0 for a reconnect.
void StartTransfer(MissionCliContext *ctx, const MissionTransfer &t, u32 notice) {
    UiMsgTransferStarted started = {t.mapId, 0, notice};
    started.sameMap = g_gameMapSeam.Get()->mapIsCreated() && t.mapId == ctx->mapId &&
                      ctx->mapKind == MISSION_MAP_OUTPOST && t.rejoin == 1;
    FrameBroadcastMessage(UI_MSG_GAME_TRANSFER_STARTED, &started, nullptr);
    ctx->transferFlags |= MISSION_TRANSFER_CONNECTING;
    // The copy outlives the join: WriteRecord builds the reconnect record from it and
    // MissionCliGetServerAddress reads its address.
    ctx->transfer = t;
    // The guild value is fetched anew for each transfer, so whatever the passed transfer holds in
    // that field is replaced.
    ctx->transfer.guildValue = g_missionGuildCliSeam.Get()->guildCliGetTransferValue();
    EventContextSetMapId(t.mapId);
    g_missionGcSeam.Get()->requestJoinGame(t.connectValue, t.mapId, t.address, t.valueA, ctx->transfer.guildValue, t.valueB);
}

// Sends the stored request and leaves it in place, so that it can be repeated and OnEnterMapDone
// can still read it. Callers must have stored kind 1, 2 or 3; another kind would set the entering
// flag with no request sent whose answer clears it.
void IssueRequest(MissionCliContext *ctx) {
    static const u8 zero[16] = {};
    const MissionRequest &r = ctx->request;
    ctx->transferFlags |= MISSION_TRANSFER_ENTERING;
    switch (r.kind) {
    case REQUEST_PLAY: g_missionGcSeam.Get()->requestEnterDefaultMap(); break;
    case REQUEST_GAME_BY_ID:
        // The game is named by its id alone, so the map and the value are 0 and the territory
        // stays as it is.
        g_missionGcSeam.Get()->requestEnterMap(r.gameType, 0, 0, TERRITORY_KEEP, ctx->charName, ctx->charKey, r.id, (u32)-1);
        break;
    case REQUEST_REDIRECT:
        g_missionGcSeam.Get()->requestEnterMap(r.gameType, r.mapId, r.value, r.territory, ctx->charName, ctx->charKey, zero, r.value2);
        break;
    }
}

// ---- the reconnect record --------------------------------------------------------------------------------

void ForgetRecord() {
    ArchiveDeleteFile(nullptr, MISSION_RECONNECT_FILE);
}

void WriteRecord(MissionCliContext *ctx) {
    const MissionTransfer &t = ctx->transfer;
    // An instance that cannot be rejoined, or one with PvP rules, also deletes the record left by
    // an earlier instance, so that a later reconnect does not pick up the wrong one.
    if (!t.rejoin || (ctx->transferFlags & MISSION_TRANSFER_PVP)) {
        ForgetRecord();
        return;
    }
    MissionReconnect r = {};
    r.connectValue = t.connectValue;
    r.mapId = t.mapId;
    r.rejoin = t.rejoin;
    r.address = t.address;
    r.valueA = t.valueA;
    r.valueB = t.valueB;
    memcpy(r.key, ctx->charKey, 16);
    // The time is stamped at each write, and ReadRecord hands the parser the present minutes
    // beside it; the timer's rewriting keeps the stamp recent while the player is in the instance.
    r.minutes = TimeGetMinutes();
    u8 record[MISSION_RECONNECT_BYTES];
    MissionCliReconnectBuild(r, ProgramGetBuild(), record);
    if (HFile file = FileOpenById(MISSION_RECONNECT_FILE, FILE_OPEN_WRITE, nullptr)) {
        FileWrite(file, record, sizeof(record));
        HandleClose(file);
    }
}

// The record when it is valid (true), else zeros.
bool ReadRecord(MissionReconnect *out) {
    memset(out, 0, sizeof(*out));
    HFile file = FileOpenById(MISSION_RECONNECT_FILE, FILE_OPEN_READ, nullptr);
    if (!file) return false;
    u32 bytes = 0;
    const u8 *data = (const u8 *)FileLockData(file, &bytes);
    // The parser works on the locked bytes, so it has to finish before they are unlocked.
    bool valid = data && MissionCliReconnectParse(bytes, data, ProgramGetBuild(), TimeGetMinutes(), out);
    if (data) FileUnlockData(file, data);
    HandleClose(file);
    return valid;
}

void ArmRecordTimer() {
    // Each run of OnRecordTimer arms the next one, so the record is rewritten about once a minute.
    EventTimerAdd(RECONNECT_RECORD_SECONDS, OnRecordTimer, 0);
}

void OnRecordTimer(const EventInfo *, const void *) {
    MissionCliContext *ctx = Ctx();
    // With the flag cleared the callback neither writes nor arms itself again, which ends the
    // chain.
    if (!(ctx->transferFlags & MISSION_TRANSFER_RECORD_TIMER)) return;
    WriteRecord(ctx);
    ArmRecordTimer();
}

void StopRecordTimer(MissionCliContext *ctx) {
    // The flag tells whether a timer was armed, so this may be called at any time, also twice.
    if (!(ctx->transferFlags & MISSION_TRANSFER_RECORD_TIMER)) return;
    ctx->transferFlags &= ~MISSION_TRANSFER_RECORD_TIMER;
    EventTimerRemove(OnRecordTimer, 0);
}

// ---- completion events -----------------------------------------------------------------------------------

void OnEnterMapDone(MissionCliContext *ctx, const GcEnterMapResult &result) {
    // Both flags go whatever the result, so that a later request can be cancelled again.
    ctx->transferFlags &= ~(MISSION_TRANSFER_ENTERING | MISSION_TRANSFER_CANCEL_ENTER);
    if (result.error == 0) {
        MissionTransfer t = {};
        t.connectValue = result.value;
        t.mapId = result.mapId;
        t.rejoin = MapRejoins(result.mapId);
        t.address = result.gameServer;
        t.valueA = result.gameType;
        // The flag comes from the stored request; the other kinds start from an empty request and
        // leave it at its default.
        t.valueB = ctx->request.playFlag;
        StartTransfer(ctx, t, 1);
        return;
    }
    // This result sends the player on to game type 1 with map 0. The test for a map other than 0
    // prevents a loop: if that fallback request gets the same result, it fails the test and the
    // result is reported instead.
    if (result.error == ENTER_RESULT_REDIRECT &&
        (ctx->request.kind == REQUEST_GAME_BY_ID || ctx->request.mapId != 0)) {
        RedirectMission(1, 0, TERRITORY_KEEP, 0, (u32)-1);
        return;
    }
    // A cancelled request ends without a message to the interface.
    if (result.error == ENTER_RESULT_CANCELLED) return;
    UiMsgJoinResult msg = {};
    msg.result = result.error;
    memcpy(msg.words, &result.gameServer, sizeof(msg.words));
    msg.last = result.value;
    FrameBroadcastMessage(UI_MSG_GAME_JOIN_RESULT, &msg, nullptr);
}

void OnJoinDone(MissionCliContext *ctx, const GcJoinResult &result) {
    ctx->transferFlags &= ~(MISSION_TRANSFER_CONNECTING | MISSION_TRANSFER_CANCEL_CONNECT);
    if (result.error == 0 && (ctx->playerFlags & PLAYER_FLAG_CONNECTED)) {
        // A second success without the end of the first connection: the state stays as it is.
        LogPrintfA(2, "MissionCliJoin: Already connected");
    } else if (result.error == 0) {
        // The connected flag is what later makes OnConnectionEnded or MissionCliDisconnect reset
        // the context.
        ctx->playerFlags |= PLAYER_FLAG_CONNECTED;
        AccountCliOnConnect();
        g_missionGuildCliSeam.Get()->guildCliClearOwnGuild();
        MissionCliBuildSkillFiles(ctx);
    }
    UiMsgJoinResult msg = {};
    msg.result = result.error;
    memcpy(msg.words, &result.gameServer, sizeof(msg.words));
    FrameBroadcastMessage(UI_MSG_GAME_JOIN_RESULT, &msg, nullptr);
    // The waiting transfer starts even when this join failed. It returns before the settled flag
    // is set, so the language report waits for the answer to the new join.
    if (ctx->transferFlags & MISSION_TRANSFER_DEFERRED) {
        ctx->transferFlags &= ~MISSION_TRANSFER_DEFERRED;
        StartTransfer(ctx, ctx->deferred, 1);
        return;
    }
    ctx->transferFlags |= MISSION_TRANSFER_SETTLED;
    MissionCliLanguageReport(ctx);
}

void OnConnectionEnded(MissionCliContext *ctx, u32 reason) {
    ctx->transferFlags |= MISSION_TRANSFER_SETTLED;
    // This must come before StopRecordTimer, which clears the flag tested here. Only a lost
    // connection, reason 7, in an instance that was ready refreshes the record; other endings
    // delete it.
    if (reason == CLOSE_REASON_LOST && (ctx->transferFlags & MISSION_TRANSFER_RECORD_TIMER))
        WriteRecord(ctx);
    else
        ForgetRecord();
    StopRecordTimer(ctx);
    UiMsgConnectionClosed closed = {reason};
    FrameBroadcastMessage(UI_MSG_GAME_CONNECTION_CLOSED, &closed, nullptr);
    // The reset follows the broadcast, so listeners still find the state of the instance that
    // ended.
    if (ctx->playerFlags & PLAYER_FLAG_CONNECTED) MissionCliResetOnDisconnect(ctx);
}

// The event data is three 32-bit words followed by the result, so a 4-byte reason needs at least
// 16 bytes. A shorter event gives false and its handler is not called.
template <typename T> bool Payload(const EventInfo *info, const void *data, T *out) {
    if (info->bytes < 3 * sizeof(u32) + sizeof(T)) return false;
    memcpy(out, (const u8 *)data + 3 * sizeof(u32), sizeof(T));
    return true;
}

void OnAppEvent(const EventInfo *info, const void *data) {
    if (info->bytes < 3 * sizeof(u32)) return;
    u32 code;
    memcpy(&code, data, sizeof(code));
    MissionCliContext *ctx = Ctx();
    switch (code) {
    case GC_EVENT_ENTER_MAP: {
        GcEnterMapResult result;
        if (Payload(info, data, &result)) OnEnterMapDone(ctx, result);
        break;
    }
    case GC_EVENT_JOIN_GAME: {
        GcJoinResult result;
        if (Payload(info, data, &result)) OnJoinDone(ctx, result);
        break;
    }
    case GC_EVENT_GAME_LOST: {
        u32 reason;
        if (Payload(info, data, &reason)) OnConnectionEnded(ctx, reason);
        break;
    }
    }
}

// Keeps a repeated MissionCliRegisterEvents from adding the handler twice;
// MissionCliTransferShutdown clears it so that it can be added again.
bool s_eventsRegistered = false;

// Archive files below 4096 and file 4097 hold the client's own state (preferences, caches, records).
bool IsContentFile(u32 fileId) {
    return fileId >= 4096 && fileId != 4097;
}

} // namespace

// ---- receive messages ------------------------------------------------------------------------------------

void MissionCliLanguageReport(MissionCliContext *ctx) {
    const u32 both = MISSION_TRANSFER_SETTLED | MISSION_TRANSFER_DESCRIBED;
    // The join's completion and the description of the instance can come in either order. Both
    // sides call this after setting their flag, and the report goes out once both are set.
    if ((ctx->transferFlags & both) != both) return;
    if (ctx->transferFlags & MISSION_TRANSFER_PVP) {
        MissionCliSendId(MSG_PVP_LANGUAGE_REPORT);
        return;
    }
    u32 text = PrefGetValue(PREF_VALUE_TEXT_LANGUAGE), audio = PrefGetValue(PREF_VALUE_AUDIO_LANGUAGE);
    // The range is tested first, so the validity check sees only 0 to 10; a language that fails
    // either test is reported as 0.
    if (text > LANGUAGE_MAX || !g_prefLangSeam.Get()->langIsValidForText(text)) text = 0;
    if (audio > LANGUAGE_MAX || !g_prefLangSeam.Get()->langIsValidForAudio(audio)) audio = 0;
    u32 record[3] = {MSG_LANGUAGE_REPORT, text, audio};
    MissionCliSend(sizeof(record), record);
}

void MissionCliMapLoad(MissionCliContext *ctx, u32 mapFile, float x, float y, u32 facing, u32 spawn,
                       bool acknowledge) {
    wchar path[3];
    MakeArchiveFilePath(mapFile, path);
    // A listener accepts by writing through the pointer in the message. The value stays 0 if
    // nobody does, and the load then counts as refused.
    u32 accepted = 0;
    // The facing byte spans a full circle: 51 gives 0.4 PI, or 72 degrees, and 255 gives 2 PI.
    UiMsgMapLoad load = {path, ctx->mapId, ctx->mapKind, x, y, (float)facing * 2.0f * PI / 255.0f, spawn,
                         &accepted};
    FrameBroadcastMessage(UI_MSG_MAP_LOAD, &load, nullptr);
    if (!accepted) {
        // Only the map's own cached files go, so that it downloads afresh; never the client's local files.
        u32 lowest = 0, highest = 0;
        if (ArchiveGetFileIdRange(nullptr, mapFile, &lowest, &highest)) {
            if (IsContentFile(lowest)) ArchiveDeleteFile(nullptr, lowest);
            // The range may be a single file, which must not be deleted a second time.
            if (highest != lowest && IsContentFile(highest)) ArchiveDeleteFile(nullptr, highest);
        }
        MissionCliSendId(MSG_MAP_REFUSED);
        return;
    }
    if (acknowledge) {
        // The message number is followed by the 16 bytes of the installation id, 20 bytes in all.
        u32 record[1 + 4];
        record[0] = MSG_MAP_ACCEPTED;
        g_missionGcSeam.Get()->getInstallationId((u8 *)(record + 1));
        MissionCliSend(sizeof(record), record);
    }
}

void MissionCliInstanceReady(MissionCliContext *ctx) {
    if (ctx->mapKind == MISSION_MAP_OUTPOST && !(ctx->playerFlags & PLAYER_FLAG_OBSERVER))
        MissionCliManifestRefresh(ctx);
    // Stopping first keeps a second ready instance from leaving two timers running. The record is
    // then written at once, so that it does not wait a minute for the first timer.
    StopRecordTimer(ctx);
    ctx->transferFlags |= MISSION_TRANSFER_RECORD_TIMER;
    WriteRecord(ctx);
    ArmRecordTimer();
}

void MissionCliServerChange(MissionCliContext *ctx, const ExeAddr &address, u32 connectValue, i32 territory,
                            u32 mapId, u32 rejoin, u32 valueA) {
    // The value -3 leaves the territory unchanged.
    if (territory != TERRITORY_KEEP) g_missionGcSeam.Get()->setTerritory(territory);
    MissionTransfer t = {};
    t.connectValue = connectValue;
    t.mapId = mapId;
    t.rejoin = rejoin;
    t.address = address;
    t.valueA = valueA;
    if (!(ctx->transferFlags & MISSION_TRANSFER_CONNECTING)) {
        StartTransfer(ctx, t, 1);
        return;
    }
    // There is one waiting place, so a further change during the same join replaces the earlier
    // one. OnJoinDone starts it.
    ctx->deferred = t;
    ctx->transferFlags |= MISSION_TRANSFER_DEFERRED;
}

void MissionCliPvpRules(MissionCliContext *ctx) {
    // The PvP flag must be set before the report, which picks its message by it; the same flag
    // keeps WriteRecord from storing a record.
    ctx->transferFlags |= MISSION_TRANSFER_PVP | MISSION_TRANSFER_DESCRIBED;
    MissionCliLanguageReport(ctx);
}

void MissionCliMapChangeComing() {
    MissionCliSendId(MSG_MAP_CHANGE_ACK);
    FrameBroadcastMessage(UI_MSG_MISSION_MAP_LOADING, nullptr, nullptr);
}

void MissionCliErrorRedirect(u32 mapId) {
    // The rejoin test serves as the PvP flag: a map of kind 2 gives flag 1 and game type 1, one of
    // kind 5 gives flag 0 and game type 3.
    u32 pvp = MapRejoins(mapId);
    u32 gameType = MissionCliGetGameType(mapId, pvp);
    if (gameType >= GAME_TYPES) {
        // The server names only maps with a game type; without one there is nothing to redirect to.
        LogPrintfA(2, "OnErrorRedirect: ms%u mp%u", mapId, pvp);
        return;
    }
    RedirectMission(gameType, mapId, TERRITORY_KEEP, 0, (u32)-1);
}

void MissionCliSetServerTime(MissionCliContext *ctx, const u8 serverFileTime[8]) {
    u64 server;
    memcpy(&server, serverFileTime, 8);
    // The cast keeps the sign: a server time of 1000 against a local time of 1500 gives -500.
    ctx->serverTimeOffset = (i64)(server - TimeGetFileTime());
}

void MissionCliTransferShutdown() {
    // The handler is removed only while an event context is active; the flag is cleared in either
    // case.
    if (s_eventsRegistered && EventContextGetActive()) EventUnregisterHandler(EVENT_APP, OnAppEvent);
    s_eventsRegistered = false;
}

// ---- requests --------------------------------------------------------------------------------------------

void MissionCliRequestPlay(u32 flag) {
    MissionCliContext *ctx = Ctx();
    // Starting from an empty request keeps fields of an earlier one out of this request and its
    // repeats.
    ctx->request = MissionRequest{};
    ctx->request.kind = REQUEST_PLAY;
    ctx->request.playFlag = flag != 0;
    IssueRequest(ctx);
}

void MissionCliRequestGameById(u32 gameType, const u8 id[16]) {
    MissionCliContext *ctx = Ctx();
    ctx->request = MissionRequest{};
    ctx->request.kind = REQUEST_GAME_BY_ID;
    ctx->request.gameType = gameType;
    memcpy(ctx->request.id, id, 16);
    IssueRequest(ctx);
}

void RedirectMission(u32 gameType, u32 mapId, i32 territory, u32 value, u32 value2) {
    // Only the low five bits are checked: 0 to 16 pass, 17 to 31 stop the program. Higher bits are
    // neither checked nor removed.
    if ((gameType & 0x1F) > 16) {
        LogPrintfA(2, "RedirectMission: %d %08x", (int)mapId, gameType);
        FATAL("RedirectMission: invalid game type");
    }
    MissionCliContext *ctx = Ctx();
    ctx->request = MissionRequest{};
    ctx->request.kind = REQUEST_REDIRECT;
    ctx->request.gameType = gameType;
    ctx->request.mapId = mapId;
    ctx->request.territory = territory;
    ctx->request.value = value;
    ctx->request.value2 = value2;
    IssueRequest(ctx);
}

void MissionCliRedirect(u32 gameType, u32 mapId, i32 territory, u32 value, u32 value2) {
    RedirectMission(gameType, mapId, territory, value, value2);
}

u32 MissionCliRetryRedirect() {
    MissionCliContext *ctx = Ctx();
    u32 kind = ctx->request.kind;
    // A kind out of range is handed back before anything is sent, which keeps the condition
    // IssueRequest needs.
    if (kind < REQUEST_PLAY || kind > REQUEST_REDIRECT) return kind;
    IssueRequest(ctx);
    return 0;
}

u32 MissionCliGetGameType(u32 mapId, u32 pvpFlag) {
    if (mapId >= MISSIONS) return GAME_TYPES;
    u32 type = ConstMissionGetClientData(mapId)->kind;
    for (const GameTypeRow &row : s_gameTypes)
        if (row.pvp == (pvpFlag ? 1u : 0u) && row.mapType == type) return row.gameType;
    return GAME_TYPES;
}

bool MissionCliIsTransferPending() {
    // Entering covers the wait for a game server, connecting the wait for the join.
    return Ctx()->transferFlags & (MISSION_TRANSFER_CONNECTING | MISSION_TRANSFER_ENTERING);
}

void MissionCliCancelPlay() {
    MissionCliContext *ctx = Ctx();
    // The cancel flag lets one cancel through for each join, until OnJoinDone clears it. A map
    // request in flight is left alone here; MissionCliCancelTransfers cancels both but does not
    // leave the game.
    if ((ctx->transferFlags & MISSION_TRANSFER_CONNECTING) && !(ctx->transferFlags & MISSION_TRANSFER_CANCEL_CONNECT)) {
        ctx->transferFlags |= MISSION_TRANSFER_CANCEL_CONNECT;
        g_missionGcSeam.Get()->cancel(GC_KIND_JOIN_GAME);
    }
    g_missionGcSeam.Get()->gameLeave();
}

void MissionCliCancelTransfers() {
    MissionCliContext *ctx = Ctx();
    if ((ctx->transferFlags & MISSION_TRANSFER_ENTERING) && !(ctx->transferFlags & MISSION_TRANSFER_CANCEL_ENTER)) {
        // The entering flag stays set after the cancel, so the transfer counts as pending until
        // the completion event arrives.
        ctx->transferFlags |= MISSION_TRANSFER_CANCEL_ENTER;
        g_missionGcSeam.Get()->cancel(GC_KIND_ENTER_MAP);
    }
    if ((ctx->transferFlags & MISSION_TRANSFER_CONNECTING) && !(ctx->transferFlags & MISSION_TRANSFER_CANCEL_CONNECT)) {
        ctx->transferFlags |= MISSION_TRANSFER_CANCEL_CONNECT;
        g_missionGcSeam.Get()->cancel(GC_KIND_JOIN_GAME);
    }
}

void MissionCliGetServerAddress(ExeAddr *address) {
    *address = Ctx()->transfer.address;
}

void MissionCliRegisterEvents() {
    if (s_eventsRegistered) return;
    EventRegisterHandler(EVENT_APP, OnAppEvent, 0);
    s_eventsRegistered = true;
}

void MissionCliDisconnect() {
    // The handler goes first, so that no later connection event reaches this client. The timer is
    // stopped before the record is deleted, since another run could write the file again.
    MissionCliTransferShutdown();
    MissionCliContext *ctx = Ctx();
    StopRecordTimer(ctx);
    if (ctx->playerFlags & PLAYER_FLAG_CONNECTED) MissionCliResetOnDisconnect(ctx);
    ForgetRecord();
}

bool MissionCliReconnectMatches(const u8 key[16]) {
    MissionReconnect record;
    // The key is compared only after a valid read, so a missing or rejected record does not match.
    return ReadRecord(&record) && !memcmp(record.key, key, 16);
}

void MissionCliReconnectGetAddress(ExeAddr *address) {
    MissionReconnect record;
    ReadRecord(&record);
    *address = record.address;
}

void MissionCliReconnectForget() {
    ForgetRecord();
}

bool MissionCliReconnect() {
    MissionReconnect record;
    if (!ReadRecord(&record)) return false;
    // The address must be one a game server can have before the client connects to it; the connect value
    // stays as it was written, since rejoining needs it.
    if (!MissionCliReconnectAddressUsable(record.address)) {
        LogPrintfA(2, "MissionCliReconnect: Invalid server address");
        // The unusable record is deleted so that the next attempt does not meet it again.
        ForgetRecord();
        return false;
    }
    MissionTransfer t = {};
    t.connectValue = record.connectValue;
    t.mapId = record.mapId;
    t.rejoin = record.rejoin;
    t.address = record.address;
    t.valueA = record.valueA;
    t.valueB = record.valueB;
    // The guild client is reset before the transfer starts, because StartTransfer reads its
    // transfer value.
    g_missionGuildCliSeam.Get()->guildCliReset();
    StartTransfer(Ctx(), t, 0);
    return true;
}

void MissionCliSendCharRecord(const wchar *name, const u8 eightBytes[8]) {
    // The record is the 4-byte message number, 20 characters of name in 40 bytes and the 8 given
    // bytes, 52 in all. A null name is sent as an empty one.
    u8 record[4 + MISSION_CHAR_NAME_CHARS * sizeof(wchar) + 8] = {};
    memcpy(record, &MSG_CHAR_RECORD, 4);
    wchar copy[MISSION_CHAR_NAME_CHARS];
    StrCopy(copy, name ? name : u"", MISSION_CHAR_NAME_CHARS);
    memcpy(record + 4, copy, sizeof(copy));
    memcpy(record + 4 + sizeof(copy), eightBytes, 8);
    MissionCliSend(sizeof(record), record);
}
