// The cinematic client's context (slot 12), the cinematic agent, the message handlers and the frame update.
#include "game/world/cinematic/cicliapi.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/sound/sndmain.h"
#include "game/download/dnapi.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliseam.h"
#include "game/mission/msrecord.h"
#include "game/net/cli/gcapi.h"
#include "game/seam/mapseam.h"
#include "game/world/cinematic/cicliscript.h"
#include "game/world/cinematic/cicliseam.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggamerecv.h"

#include <cstring>
#include <new>

// ---- seams -----------------------------------------------------------------------------------------------

namespace {

// Runs cut scenes on the client: server messages build, start and end a single script, and a
// per-frame update drives it. Data chunks gather in the context until an empty chunk turns them
// into a script, which a separate message starts; after an end request the update stops it once no
// action is pending. Effects on the agent view, map, sound and connection go through replaceable
// seams, and the agent view and post-processing defaults do nothing. The handlers share one
// context, created on first use when its property slot is empty.
bool NoAgent(u32) {
    return false;
}
float NoHeight(u32) {
    return 0;
}
bool NoPosition(u32, float[3]) {
    return false;
}
void NoLipSync(u32, unsigned_ptr) {}
void NoAgentCall(u32) {}
void NoFade(u32, float, u32) {}
void NoValue(u32, u32) {}
void NoAnimation(u32, u32, u32, u32) {}
void NoSequence(u32, u32, u32) {}
void NoSequenceValue(u32, u32, float) {}
void Nothing() {}
void NoSeconds(float) {}
void NoBlur(float, float) {}
void NoTint(float, float, float, float, float) {}

float MapAltitude(float x, float y) {
    return MapGetTerrainAltitude(MathVec2{x, y}, 0);
}
void MapFade(u32 environment, u32 value, float seconds) {
    g_gameMapSeam.Get()->mapFadeEnvironment(environment, value, seconds);
}
void MapSuspend() {
    // Without a map the engine call is left out, so a scene can start before one is created.
    if (g_gameMapSeam.Get()->mapIsCreated()) MapSuspendUpdates();
}

unsigned_ptr SoundPlay(u32 fileId, u32 flags, const float *position) {
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    // A null position plays the sound without a place in the world. The handle goes back as a
    // plain integer, which the caller keeps for SoundSetVolume and SoundStop.
    HSound sound = position ? SndPlayAt(path, flags, MathVec3{position[0], position[1], position[2]}, 0)
                            : SndPlay(path, flags);
    return (unsigned_ptr)sound;
}
void SoundSetVolume(unsigned_ptr sound, float volume) {
    SndSetVolume((HSound)sound, volume);
}
void SoundStop(unsigned_ptr sound, u32 fadeMs) {
    SndStop((HSound)sound, fadeMs);
    // Stopping also closes the handle SoundPlay returned, so the caller must not use that value
    // again.
    HandleClose((HSound)sound);
}
void SoundVariable(u32 key, i32 value) {
    SndSetGlobalVariable(key, value);
}
// The engine's callback takes a parameter the seam's function does not, so the target is kept here
// for the trampoline. There is a single slot: a later registration replaces the target for earlier
// keys too.
void (*s_soundCallback)();
void SoundCallbackTrampoline(unsigned_ptr) {
    if (s_soundCallback) s_soundCallback();
}
void SoundAddCallback(void (*proc)(), u32 key) {
    s_soundCallback = proc;
    SndAddCallback(SoundCallbackTrampoline, key, 0);
}

void GameSend(u32 bytes, const void *record) {
    // Without a game connection the record is dropped, not queued.
    if (MsgConn *conn = GcGetGameConnection()) MsgConnSend(conn, bytes, record);
}

} // namespace

// The initialisers match the struct's members by position, so a member added there needs its
// default at the same place here.
constinit TSeam<CinematicAvProcs> g_cinematicAvSeam(CinematicAvProcs{
    NoAgent, NoHeight, NoPosition, NoLipSync, NoAgentCall, NoFade, NoValue, NoAnimation, NoAgentCall,
    NoSequence, NoValue, NoSequenceValue, Nothing, Nothing});
constinit TSeam<CinematicPostProcProcs> g_cinematicPostProcSeam(CinematicPostProcProcs{
    NoSeconds, NoSeconds, NoSeconds, NoBlur, NoTint});
constinit TSeam<CinematicMapProcs> g_cinematicMapSeam(CinematicMapProcs{
    MapSuspend, MapResumeUpdates, MapEnableTerrainUpdates, MapAltitude, MapGetId, MapFade});
constinit TSeam<CinematicSoundProcs> g_cinematicSoundSeam(CinematicSoundProcs{
    SndGetTypeVolume, SndSetTypeVolume, SndFadeTypeVolume, SoundPlay, SoundSetVolume, SoundStop,
    SoundVariable, SoundAddCallback, SndRemoveCallback});
constinit TSeam<CinematicGcProcs> g_cinematicGcSeam(CinematicGcProcs{GameSend, DownloadSetPaused});

// ---- the context
// ---------------------------------------------------------------------------------------------

namespace {

constexpr u32 CINEMATIC_SKIP_REQUEST = 97;
constexpr u32 CINEMATIC_CHUNK_BYTES = 1024;

struct CinematicCliContext {
    u32 agent;
    // Owned by the context and null when no scene is loaded; CinematicCliIsPlaying tests just this
    // pointer.
    CinematicScript *script;
    // Script bytes gathered by OnData, emptied when a script is built from them, when an empty
    // scene begins and on reset.
    TArray<u8> data{TArray<u8>(256)};
};

CinematicCliContext *Ctx();

void AgentNotify(const AgentNotification *n) {
    if (n->type == AGENT_NOTIFY_CREATED)
        Ctx()->agent = n->agent;
    else if (n->type == AGENT_NOTIFY_DESTROYED)
        Ctx()->agent = 0;
}

void AgentFactory(u32 agent, u32 serverData, u32, AgentNotifyFunc *func, void **param, float[3], u32[3]) {
    ASSERTMSG(!serverData, "!serverData");
    // The id is stored here already, before a created notification arrives; AgentNotify sets it
    // back to 0 when the agent is destroyed.
    Ctx()->agent = agent;
    *func = AgentNotify;
    *param = nullptr;
}

// The script was built by placement new on heap memory, so the destructor and the release are
// separate steps. Clearing the pointer makes a second call harmless.
void DeleteScript(CinematicCliContext *ctx) {
    if (!ctx->script) return;
    ctx->script->~CinematicScript();
    FREE(ctx->script);
    ctx->script = nullptr;
}

void *CinematicCliContextCreate() {
    AgentRegisterDef(TN_AGENTDEF_CINEMATIC, AgentFactory);
    // The empty parentheses value-initialise the struct, which sets agent to 0 and script to null
    // although neither has an initialiser.
    return new (ALLOCZERO(sizeof(CinematicCliContext))) CinematicCliContext();
}

void CinematicCliContextDestroy(void *value) {
    auto *ctx = (CinematicCliContext *)value;
    DeleteScript(ctx);
    ctx->~CinematicCliContext();
    FREE(ctx);
}

// Constructing this static object registers the slot's create and destroy calls during static
// initialisation, without an explicit call from elsewhere.
const struct CinematicCliSlotInit {
    CinematicCliSlotInit() {
        PropRegisterCreate(PROP_SLOT_CINEMATIC, CinematicCliContextCreate);
        PropRegisterDestroy(PROP_SLOT_CINEMATIC, CinematicCliContextDestroy);
    }
} s_slotInit;

CinematicCliContext *Ctx() {
    auto *ctx = (CinematicCliContext *)PropGet(PROP_SLOT_CINEMATIC);
    // An empty slot is filled on the spot, so callers use the result without a null test.
    if (!ctx) {
        ctx = (CinematicCliContext *)CinematicCliContextCreate();
        PropSet(PROP_SLOT_CINEMATIC, ctx);
    }
    return ctx;
}

// ctx->script must be null on entry: the pointer is overwritten without freeing the old script.
// Both callers run EndRunning first.
void NewScript(CinematicCliContext *ctx, const u8 *data, u32 bytes) {
    ctx->script = new (ALLOC(sizeof(CinematicScript))) CinematicScript(data, bytes);
}

// Needs a script. It is freed before the end message goes out, so a receiver that calls
// CinematicCliIsPlaying already gets false.
void Stop(CinematicCliContext *ctx, bool announce) {
    ctx->script->Stop();
    g_cinematicMapSeam.Get()->resumeUpdates();
    g_cinematicAvSeam.Get()->avLeaveCinematic();
    DeleteScript(ctx);
    if (announce) FrameBroadcastMessage(UI_MSG_CINEMATIC_ENDED, nullptr, nullptr);
    g_cinematicGcSeam.Get()->setDownloadPaused(0);
}

// The payload tells listeners how the scene came about: 0 for an empty script from OnBeginEmpty, 1
// for one built from received data. The map, agent view and download changes made here are undone
// by Stop.
void Start(CinematicCliContext *ctx, u32 payload) {
    ctx->script->Start();
    g_cinematicMapSeam.Get()->suspendUpdates();
    g_cinematicAvSeam.Get()->avEnterCinematic();
    FrameBroadcastMessage(UI_MSG_CINEMATIC_STARTED, (void *)(unsigned_ptr)payload, nullptr);
    g_cinematicGcSeam.Get()->setDownloadPaused(1);
}

// A new cut scene ends the running one first, with its end message.
void EndRunning(CinematicCliContext *ctx) {
    if (!ctx->script) return;
    LogPrintfA(0, "Cinematic already running (map #%u)", g_cinematicMapSeam.Get()->getMapId());
    ctx->script->Skip();
    Stop(ctx, true);
}

u32 OnSkipNow(const void *, void *) {
    // The script is not freed here; it stays in the context until the update, a new scene or a
    // reset stops it.
    if (CinematicScript *script = Ctx()->script) script->Skip();
    return 1;
}

u32 OnPrepare(const void *record, void *) {
    MsRecord r(record);
    UiMsgCinematicPrepare msg;
    msg.a = r.U32();
    msg.b = r.U32();
    CinematicScript *script = Ctx()->script;
    // A script that is loaded but not yet started does not pass the message on.
    if (script && (script->Flags() & CINE_FLAG_STARTED))
        FrameBroadcastMessage(UI_MSG_CINEMATIC_PREPARE, &msg, nullptr);
    return 1;
}

// Messages 255, 257, 258 and 260 need a script; without one the server's message is ignored.
u32 OnStartTrack(const void *record, void *) {
    if (CinematicScript *script = Ctx()->script) script->StartTrack(MsRecord(record).U32());
    return 1;
}

u32 OnBeginEmpty(const void *record, void *) {
    u32 skippable = MsRecord(record).U32();
    CinematicCliContext *ctx = Ctx();
    EndRunning(ctx);
    NewScript(ctx, nullptr, 0);
    // Drops chunks of a script that was never completed, so they cannot end up in front of the
    // next one's bytes.
    ctx->data.SetCount(0);
    Start(ctx, 0);
    // Sent after Start, so listeners hear of the scene before they hear that it can be skipped.
    if (skippable) FrameBroadcastMessage(UI_MSG_CINEMATIC_SKIPPABLE, nullptr, nullptr);
    return 1;
}

u32 OnCharacter(const void *record, void *) {
    MsRecord r(record);
    // Declarators are evaluated in order, so token is read before agent. As arguments of one call
    // the two reads would have no fixed order.
    u32 token = r.U32(), agent = r.U32();
    const wchar *name = r.Str(80);
    if (CinematicScript *script = Ctx()->script) script->DefineCharacter(token, agent, name);
    return 1;
}

u32 OnStartLoaded(const void *, void *) {
    if (Ctx()->script) Start(Ctx(), 1);
    return 1;
}

// A count above 0 adds a chunk and a count of 0 completes the script: chunks of 1024, 1024 and 300
// bytes followed by 0 give a script of 2348 bytes, size limit permitting.
u32 OnData(const void *record, void *) {
    MsRecord r(record);
    u32 count = r.U32();
    const u8 *bytes = r.Bytes(CINEMATIC_CHUNK_BYTES);
    // The count comes from the message, while the record's byte field was read as 1024 bytes; the
    // cap keeps the copy inside that field.
    if (count > CINEMATIC_CHUNK_BYTES) count = CINEMATIC_CHUNK_BYTES;
    CinematicCliContext *ctx = Ctx();
    // Runs for each chunk, so the first chunk of a new script already ends the scene being played.
    EndRunning(ctx);
    if (count) {
        // Scripts stop at their size limit: further bytes are dropped.
        u32 room = CINE_MAX_SCRIPT_BYTES - ctx->data.Count();
        ctx->data.AddCount(bytes, count < room ? count : room);
        return 1;
    }
    // The script is only built here; it starts playing when OnStartLoaded handles message 0x102.
    NewScript(ctx, ctx->data.Ptr(), ctx->data.Count());
    ctx->data.Clear();
    return 1;
}

u32 OnEndWhenDone(const void *, void *) {
    // Only a request: CinematicCliUpdate does the stopping, after the pending actions have
    // finished.
    if (CinematicScript *script = Ctx()->script) script->RequestEnd();
    return 1;
}

CiCliApiRecvProcs MakeProcs() {
    // Starting from the seam's defaults keeps valid entries for messages not handled here. The
    // member names are hexadecimal: msg0xff is message 255, msg0x104 is 260.
    CiCliApiRecvProcs procs = g_ciCliApiRecvSeam.Defaults();
    procs.msg0xfd = OnSkipNow;
    procs.msg0xfe = OnPrepare;
    procs.msg0xff = OnStartTrack;
    procs.msg0x100 = OnBeginEmpty;
    procs.msg0x101 = OnCharacter;
    procs.msg0x102 = OnStartLoaded;
    procs.msg0x103 = OnData;
    procs.msg0x104 = OnEndWhenDone;
    return procs;
}
// The seams are given the addresses of these tables, so they have static lifetime.
const CiCliApiRecvProcs s_procs = MakeProcs();
const MissionCinematicCliProcs s_missionProcs = {CinematicCliReset};

} // namespace

void CinematicCliRegister() {
    g_ciCliApiRecvSeam.Register(&s_procs);
    g_missionCinematicCliSeam.Register(&s_missionProcs);
}

bool CinematicCliIsPlaying() {
    return Ctx()->script != nullptr;
}

u32 CinematicCliGetAgent() {
    return Ctx()->agent;
}

void CinematicCliUpdate(float elapsed, float position[3], float lookAt[3], float *fov, u32 *flags) {
    CinematicCliContext *ctx = Ctx();
    CinematicScript *script = ctx->script;
    ASSERTMSG(script, "context->script");
    *flags = 0;
    script->Advance(elapsed);
    // The camera is read before the end test, because Stop frees the script. The last frame of a
    // scene therefore still returns a camera along with the ended flag.
    script->GetCamera(position, lookAt, fov);
    if (script->Flags() & CINE_FLAG_LOOKAT_BLENDING) *flags |= CINEMATIC_UPDATE_LOOKAT_BLENDING;
    if ((script->Flags() & CINE_FLAG_END_REQUESTED) && !script->ActionsPending()) {
        *flags |= CINEMATIC_UPDATE_ENDED;
        Stop(ctx, true);
    }
}

void CinematicCliRequestSkip() {
    if (!Ctx()->script) return;
    // The record is just the 4-byte message number. Nothing is skipped locally; the scene plays on
    // until the server answers with a message that skips or replaces it, or ends by itself.
    u32 record = CINEMATIC_SKIP_REQUEST;
    g_cinematicGcSeam.Get()->send(sizeof(record), &record);
}

void CinematicCliReset() {
    CinematicCliContext *ctx = Ctx();
    if (ctx->script) Stop(ctx, false);
    // Half-received chunks and the agent id go as well, so nothing of this connection carries over
    // into the next.
    ctx->data.Clear();
    ctx->agent = 0;
}
