// The mission client's context (slot 17), its accessors, the receive handlers of the instance and its
// texts, and the registration of the client with the game channel and the layers below.
#include "game/mission/cli/mscliapi.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/download/dnapi.h"
#include "game/download/dntrack.h"
#include "game/gamemsg.h"
#include "game/mission/account/acctcliapi.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/cli/mscliseam.h"
#include "game/mission/msnscore.h"
#include "game/mission/msnteam.h"
#include "game/mission/msrecord.h"
#include "game/net/cli/gcapi.h"
#include "game/seam/avseam.h"
#include "game/seam/mapseam.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggamerecv.h"

#include <cstring>
#include <new>

// ---- seams -----------------------------------------------------------------------------------------------

namespace {
// These four placeholders fill the seam tables below, so every entry holds a function that can be
// called without a null test. The ones with a result answer 0 or false: no transfer value, no
// party, not so.
u32 GuildTransferValueNone() {
    return 0;
}
void Nothing() {}
u32 NoParty() {
    return 0;
}
bool No() {
    return false;
}
} // namespace

// constinit makes the compiler initialise the seam as a constant, so it exists before the dynamic
// initialisers of any file run, and a static object's constructor may use it. The braces fill the
// table by position, so a field added or moved in the struct has to be matched here.
constinit TSeam<MissionGuildCliProcs> g_missionGuildCliSeam(
    MissionGuildCliProcs{GuildTransferValueNone, Nothing, Nothing, Nothing});
constinit TSeam<MissionItemCliProcs> g_missionItemCliSeam(MissionItemCliProcs{Nothing, Nothing});
constinit TSeam<MissionPartyCliProcs> g_missionPartyCliSeam(MissionPartyCliProcs{Nothing, NoParty, No, No, No});
constinit TSeam<MissionCommCliProcs> g_missionCommCliSeam(MissionCommCliProcs{Nothing});
constinit TSeam<MissionCinematicCliProcs> g_missionCinematicCliSeam(MissionCinematicCliProcs{Nothing});
constinit TSeam<MissionTradeCliProcs> g_missionTradeCliSeam(MissionTradeCliProcs{Nothing});
constinit TSeam<MissionCharCliProcs> g_missionCharCliSeam(MissionCharCliProcs{Nothing});

namespace {
// With no game connection the record is dropped silently. The sender gets no result, so code that
// depends on delivery has to test for the connection itself.
void GameSend(u32 bytes, const void *record) {
    if (MsgConn *conn = GcGetGameConnection()) MsgConnSend(conn, bytes, record);
}
void GameSendArgs(u32 wordCount, const unsigned_ptr *words) {
    if (MsgConn *conn = GcGetGameConnection()) MsgConnSendArgs(conn, wordCount, words);
}
} // namespace

// The two send entries are the wrappers above, which look the connection up on every call; the
// rest name the functions of the layer below directly. All are matched to the struct's fields by
// position.
constinit TSeam<MissionGcProcs> g_missionGcSeam(MissionGcProcs{
    GameSend, GameSendArgs, GcRequestEnterMap, GcRequestEnterDefaultMap, GcRequestJoinGame, GcGameLeave, GcCancel,
    GcSetTerritory, GcSetServerLoad, GcGetInstallationId});
constinit TSeam<MissionDownloadProcs> g_missionDownloadSeam(MissionDownloadProcs{
    DownloadRequest, DownloadCancelAll, DownloadAddDoneProc, DownloadRemoveDoneProc, ITrackIsLoadingScreenActive});

// ---- context ---------------------------------------------------------------------------------------------

namespace {

// The tournaments are initialised before the reset because the reset clears them. The own map is
// set here and not in the reset, so ownMapId and ownMapKind outlast a disconnect and start out as
// "none", one past the last valid value.
void *MissionCliContextCreate() {
    void *block = ALLOCZERO(sizeof(MissionCliContext));
    auto *ctx = new (block) MissionCliContext();
    MissionCliTournamentsInit(ctx);
    ctx->ownMapId = MISSIONS;
    ctx->ownMapKind = MISSION_MAPS;
    MissionCliContextReset(ctx);
    return ctx;
}

// Undoes MissionCliContextCreate. The three configuration stores are destroyed here because the
// reset does not release them. The object was built with placement new in a heap block, so the
// destructor is called by hand and the block is freed afterwards, in that order.
void MissionCliContextDestroy(void *value) {
    auto *ctx = (MissionCliContext *)value;
    MissionCliTransferShutdown();
    MissionCliConfigDestroy(&ctx->configA);
    MissionCliConfigDestroy(&ctx->configB);
    MissionCliConfigDestroy(&ctx->configText);
    MissionCliContextReset(ctx);
    ctx->~MissionCliContext();
    FREE(ctx);
}

// The constructor of this static object hands the create and destroy functions to the property
// system during static initialisation; nothing else has to refer to the object.
const struct MissionCliSlotInit {
    MissionCliSlotInit() {
        PropRegisterCreate(PROP_SLOT_MISSION, MissionCliContextCreate);
        PropRegisterDestroy(PROP_SLOT_MISSION, MissionCliContextDestroy);
    }
} s_slotInit;

} // namespace

// Creates the context on demand when the slot is empty. The slot is filled only after creation has
// finished, so code called from MissionCliContextCreate must work on the pointer it is given: a
// call back to this function would find the slot still empty and start a second creation.
MissionCliContext *MissionCliGetContext() {
    auto *ctx = (MissionCliContext *)PropGet(PROP_SLOT_MISSION);
    if (!ctx) {
        ctx = (MissionCliContext *)MissionCliContextCreate();
        PropSet(PROP_SLOT_MISSION, ctx);
    }
    return ctx;
}

// Brings the per-connection state back to "nothing known". The body does not write playerId,
// ownMapId, ownMapKind, charKey, email, defeatLabel or the configuration stores. A new field
// belongs here if it must not carry over from one connection to the next.
void MissionCliContextReset(MissionCliContext *ctx) {
    ctx->charName[0] = 0;
    // The enumeration's count serves as "none", here and for mapId and mapKind below. Readers test
    // it as mapId < MISSIONS before they use the map.
    ctx->manifestMission = MISSIONS;
    ctx->manifestPhase = MANIFEST_PHASE_NONE;
    ctx->manifestType = MANIFEST_TYPES;
    ctx->manifestVersion = 0;
    ctx->phase[0].Clear();
    ctx->phase[1].Clear();
    ctx->phaseOverflow[0] = ctx->phaseOverflow[1] = false;
    ctx->manifestQueue.Clear();
    ctx->announce.Clear();
    ctx->transferFlags = 0;
    // MissionCliGetDistrict returns this as unsigned, so a caller sees 0xFFFFFFFF while no
    // district is known.
    ctx->district = -1;
    ctx->districtLanguage = (i32)MISSION_LANGUAGE_NONE;
    ctx->mapId = MISSIONS;
    ctx->mapKind = MISSION_MAPS;
    ctx->lastObserveRequest = 0;
    ctx->observeRequested = false;
    ctx->playerFlags = 0;
    ctx->serverTimeOffset = 0;
    ctx->summaryValue = 0;
    ctx->text.Clear();
    MissionCliClockClear(ctx);
    MissionCliTournamentsClear(ctx);
    MissionCliFeatsClear(ctx);
    MissionTeamClear(ctx);
    MissionCliObserveClear(ctx);
    MissionCliScoresClear(ctx);
    MissionCliObjectivesClear(ctx);
}

// The manifest reset runs first, while the manifest fields and queue still hold the state of the
// lost connection; the context reset then wipes them. The account client and the other mission
// clients follow, each through its own reset.
void MissionCliResetOnDisconnect(MissionCliContext *ctx) {
    MissionCliManifestResetOnDisconnect(ctx);
    MissionCliContextReset(ctx);
    AccountCliOnDisconnect();
    g_missionCinematicCliSeam.Get()->cinematicCliReset();
    g_missionCommCliSeam.Get()->commCliReset();
    g_missionPartyCliSeam.Get()->partyCliReset();
    g_missionCharCliSeam.Get()->charCliContextReset();
    g_missionItemCliSeam.Get()->itemCliReset();
    g_missionGuildCliSeam.Get()->guildCliResetGuildTable();
    g_missionTradeCliSeam.Get()->tradeCliReset();
    // The context reset has already zeroed the flags. Clearing the bit once more after the other
    // clients' resets makes MissionCliIsConnected answer false on return, whatever those calls did
    // in between.
    ctx->playerFlags &= ~PLAYER_FLAG_CONNECTED;
}

// ---- sending ---------------------------------------------------------------------------------------------

void MissionCliSend(u32 bytes, const void *record) {
    g_missionGcSeam.Get()->send(bytes, record);
}

void MissionCliSendArgs(u32 wordCount, const unsigned_ptr *words) {
    g_missionGcSeam.Get()->sendArgs(wordCount, words);
}

// Sends a record that has no fields: it consists of the four bytes of its id alone.
void MissionCliSendId(u32 id) {
    MissionCliSend(sizeof(id), &id);
}

// ---- accessors -------------------------------------------------------------------------------------------

u32 MissionCliGetMap() {
    return MissionCliGetContext()->mapKind;
}
u32 MissionCliGetMapId() {
    return MissionCliGetContext()->mapId;
}
u32 MissionCliGetOwnMapId() {
    return MissionCliGetContext()->ownMapId;
}
u32 MissionCliGetOwnMap() {
    return MissionCliGetContext()->ownMapKind;
}
// District and language are held as signed numbers and handed out unsigned, so -1 reads as
// 0xFFFFFFFF.
u32 MissionCliGetDistrict() {
    return (u32)MissionCliGetContext()->district;
}
u32 MissionCliGetDistrictLanguage() {
    return (u32)MissionCliGetContext()->districtLanguage;
}
u32 MissionCliGetPlayerId() {
    return MissionCliGetContext()->playerId;
}
// The masked bit is converted to bool, so the answer is true whichever bit position the flag has.
// The word versions for the interface table go through this bool and therefore return exactly 0 or
// 1.
bool MissionCliIsConnected() {
    return MissionCliGetContext()->playerFlags & PLAYER_FLAG_CONNECTED;
}
bool MissionCliIsDeveloper() {
    return MissionCliGetContext()->playerFlags & PLAYER_FLAG_DEVELOPER;
}
bool MissionCliIsGameMaster() {
    return MissionCliGetContext()->playerFlags & PLAYER_FLAG_GAME_MASTER;
}
bool MissionCliIsObserver() {
    return MissionCliGetContext()->playerFlags & PLAYER_FLAG_OBSERVER;
}
bool MissionCliIsPvpRules() {
    return MissionCliGetContext()->transferFlags & MISSION_TRANSFER_PVP;
}

// Looks the row up by the current mapId without testing it. While no map is set that id is
// MISSIONS, so a caller that can run then has to test mapId first, as
// MissionCliChatTextUnrestricted and CliGetMapType do.
static const ConstMissionClientData *MissionRow() {
    return ConstMissionGetClientData(MissionCliGetContext()->mapId);
}
u32 MissionCliGetMapFlags() {
    return MissionRow()->flags;
}
u32 MissionCliGetMapType() {
    return MissionRow()->kind;
}
u32 MissionCliGetMapWorld() {
    return MissionRow()->world;
}
bool MissionCliIsMapDeckMode() {
    return MissionRow()->chapter == 5;
}
// The home territory decides here, not the current one that GcGetTerritory gives, so a move to
// another territory alone does not change the answer.
bool MissionCliIsRegionAltContent() {
    u32 home = GcGetHomeTerritory();
    return home == 5 || home == 6;
}
// Without a map only territory -2 lifts the restriction, and that case returns before the map row
// is read. With a map, type 4 or territory -2 is enough. Anything else needs a game map that has
// flag 0x40000 or type 6: a type 6 map of another kind in territory 0 gives false.
bool MissionCliChatTextUnrestricted() {
    MissionCliContext *ctx = MissionCliGetContext();
    if (ctx->mapId >= MISSIONS) return GcGetTerritory() == -2;
    u32 type = MissionCliGetMapType();
    if (type == 4 || GcGetTerritory() == -2) return true;
    return ctx->mapKind == MISSION_MAP_GAME && ((MissionCliGetMapFlags() & 0x40000) || type == 6);
}
// The sum is unsigned and wraps, which lets a negative offset subtract: a local time of 1000 with
// an offset of -50 gives 950. After a reset the offset is 0 and the local clock is returned
// unchanged.
u64 MissionCliGetServerTime() {
    return TimeGetFileTime() + (u64)MissionCliGetContext()->serverTimeOffset;
}
u32 MissionCliGetSummaryValue() {
    return MissionCliGetContext()->summaryValue;
}
u32 MissionCliGetDefeatLabel() {
    return MissionCliGetContext()->defeatLabel;
}
// Points into the context at 16 raw bytes with no terminator. A later MissionCliSetCharKey
// overwrites them in place, so a caller that wants to keep the old key has to copy it.
const u8 *MissionCliGetCharKey() {
    return MissionCliGetContext()->charKey;
}
void MissionCliSetCharKey(const u8 key[16]) {
    memcpy(MissionCliGetContext()->charKey, key, 16);
}
const wchar *MissionCliGetCharName() {
    return MissionCliGetContext()->charName;
}
// A null name is stored as an empty one. The size passed is that of the context's buffer, in
// characters.
void MissionCliSetCharName(const wchar *name) {
    StrCopy(MissionCliGetContext()->charName, name ? name : u"", MISSION_CHAR_NAME_CHARS);
}
const wchar *MissionCliGetAccountEmail() {
    return MissionCliGetContext()->email;
}
void MissionCliSetAccountEmail(const wchar *email) {
    StrCopy(MissionCliGetContext()->email, email ? email : u"", MISSION_EMAIL_CHARS);
}

// ---- receive handlers ------------------------------------------------------------------------------------

namespace {

constexpr u32 LABEL_GREEN = 0xFF00FF00, LABEL_RED = 0xFFFF0000;

MissionCliContext *Ctx() {
    return MissionCliGetContext();
}

// The six instance fields of 408 and 419; false (and nothing changed) for a map or kind the server never
// sends.
bool SetInstance(MsRecord &r) {
    // Each declarator is evaluated completely before the next, so the fields are read in record
    // order. All six are consumed even when the instance is then refused. OnInstanceEntry depends
    // on this: it goes on reading from the same reader, right behind them.
    u32 player = r.U32(), map = r.U32(), kind = r.U32(), district = r.U32(), language = r.U32(),
        observing = r.U32();
    // The two limits differ on purpose: kind may equal MISSION_MAPS, the "none" value, while map
    // must be a real one below MISSIONS. The test comes before the first write, so a refused
    // record leaves the context as it was.
    if (map >= MISSIONS || kind > MISSION_MAPS) {
        LogPrintfA(2, "MissionCliSetInstance (map %u, kind %u): Invalid instance", map, kind);
        return false;
    }
    MissionCliContext *ctx = Ctx();
    ctx->playerId = player;
    ctx->mapId = map;
    ctx->mapKind = kind;
    ctx->district = (i32)district;
    ctx->districtLanguage = (i32)language;
    // While observing, the own map is left alone, so MissionCliGetOwnMapId keeps naming the
    // player's own instance and MissionCliGetMapId the one being watched. The outstanding observe
    // request counts as answered.
    if (observing) {
        ctx->playerFlags |= PLAYER_FLAG_OBSERVER;
        ctx->observeRequested = false;
    } else {
        ctx->ownMapId = map;
        ctx->ownMapKind = kind;
    }
    return true;
}

u32 OnPlayerFlags(const void *record, void *) {
    MsRecord r(record);
    u32 flags = r.U32();
    MissionCliContext *ctx = Ctx();
    // Only the three flags this record carries are cleared, so the connected and observer bits
    // survive. The record's bits are translated one by one: a value of 5 sets the server and game
    // master flags and leaves the developer flag cleared.
    ctx->playerFlags &= ~(PLAYER_FLAG_SERVER | PLAYER_FLAG_DEVELOPER | PLAYER_FLAG_GAME_MASTER);
    if (flags & 1) ctx->playerFlags |= PLAYER_FLAG_SERVER;
    if (flags & 2) ctx->playerFlags |= PLAYER_FLAG_DEVELOPER;
    if (flags & 4) ctx->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    if (!g_gameMapSeam.Get()->mapPathIsInSync()) {
        LogPrintfA(2, "Client pathing data out of sync with server.  You may observe your character "
                      "'warping' during movement.");
        AgentSuppressSyncWarning();
    }
    // Sent after the flags are stored, so a listener that asks MissionCliIsDeveloper or
    // MissionCliIsGameMaster during the broadcast gets the new answer.
    FrameBroadcastMessage(UI_MSG_PLAYER_FLAGS_CHANGED, nullptr, nullptr);
    return 1;
}

// 377 and 378: the accumulated text, terminated; null (and logged) when it is not a coded string, which the
// label and the banner could not show. An empty text is shown as it is.
const wchar *AccumulatedText(const char *operation) {
    MissionCliContext *ctx = Ctx();
    // The terminator goes in before the pointer is taken, because growing the array can move its
    // storage. It also counts as an element, so the caller has to clear the text when done;
    // otherwise the next piece would be added behind the zero and never be seen.
    ctx->text.Add(0);
    const wchar *text = ctx->text.Ptr();
    if (text[0] && !TextValidateCoded(text)) {
        LogPrintfA(2, "%s (): Invalid text", operation);
        return nullptr;
    }
    return text;
}

u32 OnTextLabel(const void *record, void *) {
    MsRecord r(record);
    u32 success = r.U32();
    if (const wchar *text = AccumulatedText("MissionCliShowLabel")) {
        UiMsgShowLabel label = {text, nullptr, 0, -1.0f, success ? LABEL_GREEN : LABEL_RED};
        FrameBroadcastMessage(UI_MSG_SHOW_LABEL, &label, nullptr);
    }
    // Cleared only after the broadcast, since the label's text points into the accumulator. It is
    // cleared for an invalid text as well, so the next message starts empty.
    Ctx()->text.Clear();
    return 1;
}

// The record itself carries nothing that is used; the banner consists entirely of the pieces
// OnTextAppend gathered before it.
u32 OnTextBanner(const void *, void *) {
    if (const wchar *accumulated = AccumulatedText("MissionCliShowBanner")) {
        UiMsgTextPointer text = {accumulated};
        FrameBroadcastMessage(UI_MSG_SHOW_BANNER_TEXT, &text, nullptr);
    }
    Ctx()->text.Clear();
    return 1;
}

// Appends to the accumulator, which holds at most MISSION_TEXT_MAX_CHARS (the terminator's room kept).
u32 OnTextAppend(const void *record, void *) {
    MsRecord r(record);
    const wchar *text = r.Str(122);
    TArray<wchar> &accumulator = Ctx()->text;
    u32 length = StrLen(text);
    // The comparison is >= so that one place stays free for the terminator. With a limit of 100
    // and 90 characters held, a piece of 9 is taken (99 plus the zero) and a piece of 10 is
    // refused. A refused piece is dropped whole, and what was gathered earlier stays.
    if (accumulator.Count() + length >= MISSION_TEXT_MAX_CHARS) {
        LogPrintfA(2, "MissionCliAppendText (%u characters): Text too long", accumulator.Count() + length);
        return 1;
    }
    accumulator.AddCount(text, length);
    return 1;
}

u32 OnCharName(const void *record, void *) {
    MsRecord r(record);
    MissionCliSetCharName(r.Str(MISSION_CHAR_NAME_CHARS));
    return 1;
}

u32 OnConfigValueA(const void *record, void *) {
    MsRecord r(record);
    // The name is read in a statement of its own because C++ does not fix the order in which a
    // call's arguments are evaluated. With two reads inside the call the value could be taken from
    // the record before the name. The other two configuration handlers do the same.
    const wchar *name = r.Str(MISSION_CONFIG_NAME_CHARS);
    MissionCliConfigSet(&Ctx()->configA, name, r.U32(), nullptr);
    return 1;
}
u32 OnConfigText(const void *record, void *) {
    MsRecord r(record);
    const wchar *name = r.Str(MISSION_CONFIG_NAME_CHARS);
    MissionCliConfigSet(&Ctx()->configText, name, 0, r.Str(MISSION_CONFIG_TEXT_CHARS));
    return 1;
}
u32 OnConfigValueB(const void *record, void *) {
    MsRecord r(record);
    const wchar *name = r.Str(MISSION_CONFIG_NAME_CHARS);
    MissionCliConfigSet(&Ctx()->configB, name, r.U32(), nullptr);
    return 1;
}

// Accepts a record and does nothing with it. Like the other handlers here it returns 1; they do so
// even for a record whose content they refuse.
u32 OnNothing(const void *, void *) {
    return 1;
}

u32 OnDefeatLabel(const void *record, void *) {
    Ctx()->defeatLabel = MsRecord(record).U32();
    return 1;
}

u32 OnCharCreateReady(const void *record, void *) {
    MsRecord r(record);
    // A local, so the pointer given to the broadcast is good only until this handler returns. A
    // listener has to take what it needs during the message.
    UiMsgCharCreateReady ready = {};
    memcpy(ready.id, r.Bytes(16), 16);
    ready.name = r.Str(MISSION_CHAR_NAME_CHARS);
    ready.value = r.U32();
    ready.bytes = r.U32();
    ready.data = r.Bytes(1024);
    FrameBroadcastMessage(UI_MSG_MISSION_CHAR_CREATE_READY, &ready, nullptr);
    return 1;
}

u32 OnPvpRules(const void *, void *) {
    MissionCliPvpRules(Ctx());
    return 1;
}

u32 OnMapChangeComing(const void *, void *) {
    Ctx()->observeRequested = false;
    MissionCliMapChangeComing();
    return 1;
}

// Not a receive handler itself but the shared body of the two below: it wraps the record's one
// value in a message struct and broadcasts it under the id given.
u32 OnValueBroadcast(u32 msgId, const void *record) {
    UiMsgValue value = {MsRecord(record).U32()};
    FrameBroadcastMessage(msgId, &value, nullptr);
    return 1;
}
u32 OnCharCreateDone(const void *record, void *) {
    return OnValueBroadcast(UI_MSG_MISSION_CHAR_CREATE_DONE, record);
}
u32 OnOpenCredits(const void *record, void *) {
    return OnValueBroadcast(UI_MSG_OPEN_CREDITS, record);
}

u32 OnInstanceReady(const void *, void *) {
    MissionCliInstanceReady(Ctx());
    return 1;
}

u32 OnEnvironmentFade(const void *record, void *) {
    MsRecord r(record);
    u32 environment = r.U32(), value = r.U32(), ms = r.U32();
    // The record gives the duration in milliseconds and the map takes seconds: 1500 becomes 1.5.
    // Converting to float before dividing keeps the fraction.
    g_gameMapSeam.Get()->mapFadeEnvironment(environment, value, (float)ms / 1000.0f);
    return 1;
}

u32 OnErrorRedirect(const void *record, void *) {
    MissionCliErrorRedirect(MsRecord(record).U32());
    return 1;
}

u32 OnMission98(const void *record, void *) {
    // The message's second field is 1 for the record value 2 and 0 for every other value.
    UiMsgMission98 msg = {0, MsRecord(record).U32() == 2 ? 1u : 0u};
    FrameBroadcastMessage(UI_MSG_MISSION_98, &msg, nullptr);
    return 1;
}

u32 OnMapLoadAck(const void *record, void *) {
    MsRecord r(record);
    u32 mapFile = r.U32();
    float x = r.F32(), y = r.F32();
    // The value is not used, but the read must stay: it moves the reader past the field, and
    // without it facing and spawn would be taken from the wrong places.
    r.U32(); // the plane
    u32 facing = r.U32(), spawn = r.U32();
    // The time is the last field of the record but is applied before the load starts, so code run
    // by the load already sees the new server clock.
    MissionCliSetServerTime(Ctx(), r.Bytes(8));
    MissionCliMapLoad(Ctx(), mapFile, x, y, facing, spawn, true);
    return 1;
}

u32 OnManifestData(const void *record, void *) {
    MsRecord r(record);
    u32 bytes = r.U32();
    MissionCliManifestData(Ctx(), bytes, r.Bytes(bytes));
    return 1;
}

u32 OnManifestEnd(const void *record, void *) {
    MsRecord r(record);
    u32 type = r.U32(), mission = r.U32(), version = r.U32();
    MissionCliManifestEnd(Ctx(), type, mission, version);
    return 1;
}

u32 OnManifestPhase(const void *record, void *) {
    MissionCliManifestPhase(Ctx(), MsRecord(record).U32());
    return 1;
}

u32 OnInstanceDescription(const void *record, void *) {
    MsRecord r(record);
    // A refused instance ends the handler before the transfer is marked as described and before
    // the language report, so neither happens on the strength of bad data.
    if (!SetInstance(r)) return 1;
    MissionCliContext *ctx = Ctx();
    ctx->transferFlags |= MISSION_TRANSFER_DESCRIBED;
    MissionCliLanguageReport(ctx);
    return 1;
}

u32 OnServerLoad(const void *record, void *) {
    MsRecord r(record);
    float load = r.F32();
    g_missionGcSeam.Get()->setServerLoad(load, r.U32());
    return 1;
}

// The agent views know sound environments 0 to 22; others are left alone.
constexpr u32 SOUND_ENVIRONMENT_LAST = 22;
u32 OnSoundEnvironment(const void *record, void *) {
    u32 environment = MsRecord(record).U32();
    if (environment <= SOUND_ENVIRONMENT_LAST) g_gameAvSeam.Get()->avSetSoundEnvironment(environment);
    return 1;
}

// 411, and the party table's 467, which shares this handler: the text is shown; no party state changes.
u32 OnMissionTextA8(const void *record, void *) {
    MsRecord r(record);
    UiMsgTextPointer text = {r.Str(122)};
    FrameBroadcastMessage(UI_MSG_MISSION_A8, &text, nullptr);
    return 1;
}

u32 OnManifestVersions(const void *record, void *) {
    MsRecord r(record);
    u32 count = r.U32();
    // The count comes from the record, and entries has room for 16 pairs, so it is cut before the
    // loop: a count of 20 reads 16 pairs and ignores the rest. Only the first count pairs are
    // filled, so the callee must not look beyond them.
    if (count > 16) count = 16;
    u32 entries[16][2];
    for (u32 i = 0; i < count; ++i) {
        entries[i][0] = r.U32();
        entries[i][1] = r.U32();
    }
    MissionCliManifestVersions(Ctx(), count, entries);
    return 1;
}

u32 OnInstanceEntry(const void *record, void *) {
    MsRecord r(record);
    if (!SetInstance(r)) return 1;
    // SetInstance has taken the six instance fields from the same reader, so this read continues
    // directly behind them with the map file.
    u32 mapFile = r.U32();
    float x = r.F32(), y = r.F32();
    r.U32(); // the plane
    u32 facing = r.U32(), spawn = r.U32();
    // The name lies in front of the time bytes, so it is read here and stored only after them.
    // Clock and name are both in place before the map load begins; its last argument is false here
    // and true in OnMapLoadAck.
    const wchar *name = r.Str(MISSION_CHAR_NAME_CHARS);
    MissionCliContext *ctx = Ctx();
    MissionCliSetServerTime(ctx, r.Bytes(8));
    MissionCliSetCharName(name);
    MissionCliMapLoad(ctx, mapFile, x, y, facing, spawn, false);
    return 1;
}

u32 OnServerChange(const void *record, void *) {
    MsRecord r(record);
    ExeAddr address;
    // Copied as raw bytes, which works whatever the alignment of the field inside the record.
    memcpy(&address, r.Bytes(sizeof(address)), sizeof(address));
    u32 connectValue = r.U32();
    // Only the low byte counts, and it is sign-extended: 0xFE becomes -2, the territory
    // MissionCliChatTextUnrestricted tests for, while 5 stays 5. Without the step through i8 it
    // would arrive as 254.
    i32 territory = (i32)(i8)(u8)r.U32();
    u32 map = r.U32(), rejoin = r.U32(), valueA = r.U32();
    Ctx()->observeRequested = false;
    MissionCliServerChange(Ctx(), address, connectValue, territory, map, rejoin, valueA);
    return 1;
}

u32 OnFireworks(const void *record, void *) {
    u32 mode = MsRecord(record).U32();
    // Modes 0 and 1 start the fireworks and are passed on, 2 stops them, and higher values are
    // ignored.
    if (mode <= 1)
        g_gameMapSeam.Get()->mapStartFireworks(mode);
    else if (mode == 2)
        g_gameMapSeam.Get()->mapStopFireworks();
    return 1;
}

u32 OnSummaryValue(const void *record, void *) {
    g_missionItemCliSeam.Get()->itemCliEnableIconRefresh();
    Ctx()->summaryValue = MsRecord(record).U32();
    return 1;
}

u32 OnDistrictChange(const void *record, void *) {
    MissionCliContext *ctx = Ctx();
    // Only the district number changes; its language keeps the value of the last instance record.
    ctx->district = (i32)MsRecord(record).U32();
    UiMsgValue value = {(u32)ctx->district};
    FrameBroadcastMessage(UI_MSG_DISTRICT_CHANGED, &value, nullptr);
    return 1;
}

u32 OnMissionDisconnect(const void *record, void *) {
    MsRecord r(record);
    UiMsgMissionDisconnect msg;
    msg.value = r.U32();
    msg.value2 = r.U32();
    msg.value3 = r.U32();
    FrameBroadcastMessage(UI_MSG_MISSION_DISCONNECT, &msg, nullptr);
    return 1;
}

// Starts from the seam's default table, so an id not assigned below, such as 0x18c, keeps its
// default handler. The field names give the message ids in hexadecimal, where comments above use
// decimal: 0x179 is 377, the text label, and 0x198 is 408, the instance description.
MsCliApiRecvProcs MakeApiRecv() {
    MsCliApiRecvProcs procs = g_msCliApiRecvSeam.Defaults();
    procs.msg0x16d = OnPlayerFlags;
    procs.msg0x16e = MissionCliOnTournamentBatchBegin;
    procs.msg0x16f = MissionCliOnTournamentBatchEnd;
    procs.msg0x170 = MissionCliOnTournamentAdd;
    procs.msg0x171 = MissionCliOnTournamentRemove;
    procs.msg0x172 = MissionCliOnTournamentClearStages;
    procs.msg0x173 = MissionCliOnTournamentReplace;
    procs.msg0x174 = MissionCliOnTournamentEntryAdd;
    procs.msg0x175 = MissionCliOnTournamentEntryRemove;
    procs.msg0x176 = MissionCliOnTournamentEntryChange;
    procs.msg0x177 = MissionCliOnTournamentMatch;
    procs.msg0x178 = MissionCliOnTournamentCommit;
    procs.msg0x179 = OnTextLabel;
    procs.msg0x17a = OnTextBanner;
    procs.msg0x17b = OnNothing;
    procs.msg0x17c = OnCharName;
    procs.msg0x17d = MissionCliOnClockRemove;
    procs.msg0x17e = MissionCliOnClockValue;
    procs.msg0x17f = MissionCliOnClockStart;
    procs.msg0x180 = MissionCliOnClockStop;
    procs.msg0x181 = MissionCliOnClockCaption;
    procs.msg0x182 = OnConfigValueA;
    procs.msg0x183 = OnConfigText;
    procs.msg0x184 = OnConfigValueB;
    procs.msg0x185 = OnNothing;
    procs.msg0x186 = OnDefeatLabel;
    procs.msg0x187 = OnCharCreateReady;
    procs.msg0x188 = OnPvpRules;
    procs.msg0x189 = OnMapChangeComing;
    procs.msg0x18a = OnCharCreateDone;
    procs.msg0x18b = OnOpenCredits;
    procs.msg0x18d = OnInstanceReady;
    procs.msg0x18e = OnEnvironmentFade;
    procs.msg0x18f = MissionTeamOnResultLabel;
    procs.msg0x190 = OnErrorRedirect;
    procs.msg0x191 = MissionCliOnFeat;
    procs.msg0x192 = MissionCliOnFeatComplete;
    procs.msg0x193 = OnMission98;
    procs.msg0x194 = OnMapLoadAck;
    procs.msg0x195 = OnManifestData;
    procs.msg0x196 = OnManifestEnd;
    procs.msg0x197 = OnManifestPhase;
    procs.msg0x198 = OnInstanceDescription;
    procs.msg0x199 = OnServerLoad;
    procs.msg0x19a = OnSoundEnvironment;
    procs.msg0x19b_0x1d3 = OnMissionTextA8;
    procs.msg0x19c = MissionCliOnObserveGame;
    procs.msg0x19d = MissionCliOnObserveCommit;
    procs.msg0x19e = OnManifestVersions;
    procs.msg0x19f = MissionCliOnObjectiveAdd;
    procs.msg0x1a0 = MissionCliOnObjectiveRemove;
    procs.msg0x1a1 = MissionCliOnObjectiveChange;
    procs.msg0x1a2 = MissionCliOnObjectiveTexts;
    return procs;
}

MissionCliRecvProcs MakeCliRecv() {
    MissionCliRecvProcs procs = g_missionCliRecvSeam.Defaults();
    procs.msg0x1a3 = OnInstanceEntry;
    procs.msg0x1a4 = OnServerChange;
    procs.msg0x1a6 = MissionScoreOnRemove;
    procs.msg0x1a7 = MissionScoreOnRun;
    procs.msg0x1a8 = MissionScoreOnStop;
    procs.msg0x1a9 = OnFireworks;
    procs.msg0x1aa = OnSummaryValue;
    // The pieces of a text arrive through this table, while the label and banner that use them up,
    // 0x179 and 0x17a, are in the other one. Both work on the context's single accumulator, so the
    // pieces have to come before the message that shows them.
    procs.msg0x1ae = OnTextAppend;
    procs.msg0x1af = OnDistrictChange;
    procs.msg0x1b0 = OnMissionDisconnect;
    return procs;
}

// Built once during static initialisation. MissionCliRegister hands out the addresses of these
// tables, so they must keep static storage and cannot become locals of that function.
const MsCliApiRecvProcs s_apiRecv = MakeApiRecv();
const MissionCliRecvProcs s_cliRecv = MakeCliRecv();

// The interface's calls (g_missionCliSeam): the mission client's functions, with the word results and the
// wide configuration names the table takes.
u32 CliIsGameMaster() {
    return MissionCliIsGameMaster();
}
u32 CliConfigGetValue(const wchar *name, u32 defaultValue) {
    char narrow[MISSION_CONFIG_NAME_CHARS + 1];
    u32 i = 0;
    // Narrows by code value: 0xE9 stays the byte 0xE9, while 0x20AC becomes '?'. The loop stops
    // after MISSION_CONFIG_NAME_CHARS characters at the latest, and the array has one more, so the
    // terminator behind it fits; a longer name is cut. The name must not be null.
    for (; i < MISSION_CONFIG_NAME_CHARS && name[i]; ++i) narrow[i] = name[i] < 0x100 ? (char)name[i] : '?';
    narrow[i] = 0;
    return MissionCliConfigGetValue(narrow, defaultValue);
}
u32 CliIsConnected() {
    return MissionCliIsConnected();
}
u32 CliIsObserver() {
    return MissionCliIsObserver();
}
u32 CliIsPvpRules() {
    return MissionCliIsPvpRules();
}
u32 CliIsTransferPending() {
    return MissionCliIsTransferPending();
}
u32 CliReconnectMatches(const u8 key[16]) {
    return MissionCliReconnectMatches(key);
}
u32 CliReconnect() {
    return MissionCliReconnect();
}
// The table passes district and language signed, and the casts keep their bits: -1 goes on as
// 0xFFFFFFFF, the form in which MissionCliGetDistrict also reports "none".
void CliRedirect(u32 gameType, u32 mapId, i32 territory, i32 district, i32 language) {
    RedirectMission(gameType, mapId, territory, (u32)district, (u32)language);
}
// The map's row answers only while a map is set.
u32 CliGetMapType() {
    return Ctx()->mapId < MISSIONS ? MissionCliGetMapType() : 0;
}
u32 CliIsMapDeckMode() {
    return Ctx()->mapId < MISSIONS && MissionCliIsMapDeckMode();
}
// The chapters open to the account: bits 1 to 5 of the login's access masks (the first for the account's
// characters, the second for its PvP characters); they follow the masks, so there is nothing to reset.
u32 CliChapterAccessMask() {
    // The mask drops bit 0 and everything above bit 5: an access mask of 0x47 gives 0x06, chapters
    // 1 and 2.
    return (u32)GcGetAccessMask(0) & 0x3E;
}
u32 CliChapterAccessMaskPvp() {
    return (u32)GcGetAccessMask2(0) & 0x3E;
}
// Resets the manifest state only; the rest of the context and the other clients stay as they are,
// unlike in MissionCliResetOnDisconnect.
void CliResetSession() {
    MissionCliManifestResetOnDisconnect(Ctx());
}

// Entries not assigned here keep the seam's defaults. The Cli functions stand in where the table's
// signature differs or a test for a set map is needed; the others are entered directly.
MissionCliProcs MakeMissionCliProcs() {
    MissionCliProcs procs = g_missionCliSeam.Defaults();
    procs.isRegionAltContent = MissionCliIsRegionAltContent;
    procs.missionCliRegisterEvents = MissionCliRegisterEvents;
    procs.missionCliDisconnect = MissionCliDisconnect;
    procs.missionCliResetSession = CliResetSession;
    procs.missionCliIsGameMaster = CliIsGameMaster;
    procs.missionCliConfigGetValue = CliConfigGetValue;
    procs.missionCliSetAccountEmail = MissionCliSetAccountEmail;
    procs.missionCliGetAccountEmail = MissionCliGetAccountEmail;
    procs.missionCliSetCharKey = MissionCliSetCharKey;
    procs.missionCliGetCharKey = MissionCliGetCharKey;
    procs.missionCliSetCharName = MissionCliSetCharName;
    procs.missionCliGetCharName = MissionCliGetCharName;
    procs.missionCliGetSummaryValue = MissionCliGetSummaryValue;
    procs.missionCliGetPlayerId = MissionCliGetPlayerId;
    procs.missionCliSetTextLanguage = MissionCliSetTextLanguage;
    procs.missionCliSetAudioLanguage = MissionCliSetAudioLanguage;
    procs.missionCliGetDistrictLanguage = MissionCliGetDistrictLanguage;
    procs.missionCliIsConnected = CliIsConnected;
    procs.missionCliIsObserver = CliIsObserver;
    procs.missionCliIsPvpRules = CliIsPvpRules;
    procs.missionCliIsTransferPending = CliIsTransferPending;
    procs.missionCliReconnectMatches = CliReconnectMatches;
    procs.missionCliReconnectForget = MissionCliReconnectForget;
    procs.missionCliReconnect = CliReconnect;
    procs.missionCliRetryRedirect = MissionCliRetryRedirect;
    procs.missionCliCancelTransfers = MissionCliCancelTransfers;
    procs.missionCliCancelPlay = MissionCliCancelPlay;
    procs.missionCliRequestPlay = MissionCliRequestPlay;
    procs.missionCliRequestGameById = MissionCliRequestGameById;
    procs.redirectMission = CliRedirect;
    procs.missionCliGetGameType = MissionCliGetGameType;
    procs.missionCliGetMap = MissionCliGetMap;
    procs.missionCliGetMapType = CliGetMapType;
    procs.missionCliGetMapId = MissionCliGetMapId;
    procs.missionCliGetOwnMapId = MissionCliGetOwnMapId;
    procs.missionCliGetDistrict = MissionCliGetDistrict;
    procs.missionCliIsMapDeckMode = CliIsMapDeckMode;
    // A lambda without captures converts to the plain function pointer the table holds; it only
    // turns the bool into a word.
    procs.missionCliIsDeveloper = []() -> u32 { return MissionCliIsDeveloper() ? 1 : 0; };
    procs.missionCliGetMapFlags = MissionCliGetMapFlags;
    procs.missionCliPartyGetName = MissionCliPartyGetName;
    procs.missionCliPartyGetColor = MissionCliPartyGetColor;
    procs.missionCliGetPartyTag = MissionCliGetPartyTag;
    procs.missionCliObserveGetCount = MissionCliObserveGetCount;
    procs.missionCliObserveGetGame = MissionCliObserveGetGame;
    procs.missionCliObserveFindGame = MissionCliObserveFindGame;
    procs.missionCliObserveRefresh = MissionCliObserveRefresh;
    procs.missionCliObserveRequest = MissionCliObserveRequest;
    procs.missionCliTeamListTokens = MissionCliTeamListTokens;
    procs.missionCliTeamGetParty = MissionCliTeamGetParty;
    // What the table calls rank and rating are the party's first and second values.
    procs.missionCliPartyGetRank = MissionCliPartyGetValue1;
    procs.missionCliPartyGetRating = MissionCliPartyGetValue2;
    procs.missionCliPartyGetTerritory = MissionCliPartyGetTerritory;
    procs.missionCliPartyGetTabard = MissionCliPartyGetTabard;
    procs.missionCliTournamentGet = MissionCliTournamentGet;
    procs.missionCliTournamentNext = MissionCliTournamentNext;
    procs.missionCliTournamentGetCount = MissionCliTournamentGetCount;
    procs.missionCliTournamentGetMatch = MissionCliTournamentGetMatch;
    procs.missionCliTournamentGetEntryType = MissionCliTournamentGetEntryType;
    procs.missionCliTournamentRequestStage = MissionCliTournamentRequestStage;
    procs.missionCliFeatRequest = MissionCliFeatRequest;
    procs.missionCliFeatGet = MissionCliFeatGet;
    procs.missionCliGetChapterAccessMask = CliChapterAccessMask;
    procs.missionCliGetChapterAccessMaskPvp = CliChapterAccessMaskPvp;
    procs.missionCliGetServerTime = MissionCliGetServerTime;
    procs.missionCliGetServerAddress = MissionCliGetServerAddress;
    procs.missionCliGetMapWorld = MissionCliGetMapWorld;
    procs.missionCliChatTextUnrestricted = []() -> u32 { return MissionCliChatTextUnrestricted() ? 1 : 0; };
    procs.missionCliProgressGet = MissionCliProgressGet;
    procs.missionCliClockGetTime = MissionCliClockGetTime;
    return procs;
}
const MissionCliProcs s_missionCli = MakeMissionCliProcs();

} // namespace

// Installs the three tables of this client by address and then lets the account client, the teams
// and the scores register themselves. The score handlers for 0x1a6 to 0x1a8 are already part of
// s_cliRecv.
void MissionCliRegister() {
    g_msCliApiRecvSeam.Register(&s_apiRecv);
    g_missionCliRecvSeam.Register(&s_cliRecv);
    g_missionCliSeam.Register(&s_missionCli);
    AccountCliRegister();
    MissionTeamRegister();
    MissionScoreRegister();
}

