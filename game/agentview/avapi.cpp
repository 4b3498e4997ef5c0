/*
 * Carries calls about agents into the agent view and answers questions about what is shown. Most
 * character calls check the agent id, change the character data at once where there is any to
 * change, and queue a coded action or effect on the character's record through the record seam.
 * Gadget, item, mannequin and selection calls are mostly handed on to their own modules. One Api
 * object holds the state shared here: the started flag, the cached map row and side tables keyed
 * by agent id. AvInitialize has to run before records can be created, and AvUpdate and
 * AvCollectModels do nothing until it has.
 */
#include "game/agentview/avapi.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avfootprint.h"
#include "game/agentview/avgadget.h"
#include "game/agentview/avitem.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avmannequin.h"
#include "game/agentview/avproj.h"
#include "game/agentview/avseam.h"
#include "game/agentview/avselect.h"
#include "game/agentview/avseq.h"
#include "game/agentview/avshadow.h"
#include "game/agentview/avsound.h"
#include "game/agentview/avstreak.h"
#include "game/agentview/avtrigger.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constmission.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/world/gadget/gdcliint.h"

#include <cmath>
#include <cstdarg>
#include <cwchar>
#include <unordered_map>

namespace {

// State shared by the calls below. AvRemoveChar erases an agent's players, allegiances and classes
// entries; comboStates and attackSpeeds keep theirs until AvShutdown. The two preferences are not
// reset by AvShutdown, so they carry over from one map to the next.
struct Api {
    bool initialized = false;
    std::unordered_map<u32, u32> comboStates;
    std::unordered_map<u32, u32> players;     // agent -> player number of its record
    std::unordered_map<u32, u32> allegiances; // agent -> allegiance of its record
    std::unordered_map<u32, u32> classes;     // agent -> class word of its record
    std::unordered_map<u32, f32[2]> attackSpeeds;
    u32 skillTextPref = 0;
    u32 fullDetailPref = 0;
    // 2 means no map, the same value AvMapStop puts back.
    u32 mapKind = 2;
    const ConstMissionClientData *mapRow = nullptr;
};
// A function-local static is built on the first call, so the state exists whichever caller comes
// first.
Api &A() {
    static Api api;
    return api;
}

// Agent 0 is the world, never a view of its own.
bool CreatableId(u32 agentId, const char *what) {
    if (agentId != 0) return true;
    LogPrintf(2, u"AgentView: %hs of agent 0 refused", what);
    return false;
}

// Guards the lookups by agent id. Agent 0 passes here; callers that must refuse it use CreatableId
// or IdAsserts as well.
bool IdOk(u32 agentId, const char *what) {
    if (agentId < AV_AGENT_ID_LIMIT) return true;
    LogPrintf(2, u"AgentView: %hs of agent %u refused (id out of range)", what, agentId);
    return false;
}

// Whether a record of the kind may be made for the agent; a record the agent already has is removed (the new
// one replaces it).
bool CreatableReplacing(u32 agentId, const char *what, const char *kind) {
    // The tests short-circuit, so a refused id logs one line, and a call before AvInitialize is
    // refused without any.
    if (!CreatableId(agentId, what) || !IdOk(agentId, what) || !A().initialized) return false;
    if (AvAgent *old = ManagerFindAgent(agentId)) {
        LogPrintf(2, u"Agentview type %d replaced by %hs", (int)old->m_kind, kind);
        // The old record has to go before the new one is added, because AvAddRecord refuses an
        // agent that still has a view. If the factory then returns null, the agent is left with no
        // view.
        ManagerRemoveAgent(old);
    }
    return true;
}

// The agent's character data (callers have checked the id against the limit).
AvCharDataEntry &Data(u32 agentId) {
    // The pointer is dereferenced untested, which is why the id check must come first in every
    // caller.
    return *AvCharDataGet(agentId);
}
// What a query answers: a character record's shown copy, else the pending data (null when none).
const AvCharDataEntry *Shown(u32 agentId) {
    // Agent 0 skips the record and is answered from the pending data. With a record the answer is
    // m_dataVisible, which can lag behind the data that the setters below change at once.
    if (AvChar *c = AvCharFind(agentId); c && agentId) return &c->m_dataVisible;
    return AvCharDataFind(agentId);
}
// Gives the AvChar, while ManagerFindCharAgent gives the plain AvAgent. Some callers test both,
// because they handle an agent that has the second without the first.
AvChar *Record(u32 agentId) {
    return agentId ? AvCharFind(agentId) : nullptr;
}

// "id asserts": agent 0 is the world, never a character.
bool IdAsserts(u32 agentId) {
    if (agentId == 0) {
        LogPrintf(2, u"AgentView: character call for agent 0 ignored");
        return false;
    }
    return IdOk(agentId, "character data");
}

// Sends the words zero-padded to eight. The copy loop has no bound, so a caller may pass at most
// eight; those here pass two or three. The array lives on the stack, so a receiver must copy
// whatever it wants to keep.
void Broadcast(u32 msg, std::initializer_list<u32> words) {
    u32 record[8] = {};
    u32 i = 0;
    for (u32 word : words) record[i++] = word;
    FrameBroadcastMessage(msg, record, nullptr);
}

// Packs up to six words for the record's action queue; absent words are zero and words past the
// sixth are dropped. The code decides what each position means, so the word order in the callers
// below is part of the contract with the queue's reader. Without a character record nothing
// happens.
void QueueAction(u32 agentId, u32 code, std::initializer_list<u32> words = {}) {
    AvAgent *record = ManagerFindCharAgent(agentId);
    if (!record) return;
    u32 packed[6] = {};
    u32 i = 0;
    for (u32 word : words)
        if (i < 6) packed[i++] = word;
    g_avRecordSeam.Get()->charQueueAction(record, code, packed);
}

// Packs like QueueAction but feeds the effect queue, whose codes are numbered separately: action 0
// is a hit, effect 0 is an aura.
void QueueEffect(u32 agentId, u32 code, std::initializer_list<u32> words = {}) {
    AvAgent *record = ManagerFindCharAgent(agentId);
    if (!record) return;
    u32 packed[6] = {};
    u32 i = 0;
    for (u32 word : words)
        if (i < 6) packed[i++] = word;
    g_avRecordSeam.Get()->charQueueEffect(record, code, packed);
}

// Moves a float through a u32 word by its bit pattern, so 1.0f becomes 0x3F800000 and not 1. The
// reader has to copy the bits back rather than convert the number.
u32 Bits(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Finds the gadget record and logs the caller's name when there is none; the caller still has to
// test for null.
AvAgent *GadgetOr(u32 agentId, const char *what) {
    AvAgent *record = ManagerFindGadgetAgent(agentId);
    if (!record) LogPrintf(2, u"AgentView: %hs without a gadget view (agent %u)", what, agentId);
    return record;
}

// The stat is used as an index into the stats array, so only 0 (energy) and 1 (health) may pass.
bool StatOk(u32 stat) {
    if (stat < AV_CHAR_STATS) return true;
    LogPrintf(2, u"AgentView: stat %u refused", stat);
    return false;
}

} // namespace

// ---- lifecycle and frame ----------------------------------------------------------------------------------

void AvInitialize() {
    Api &a = A();
    // Starting twice first tears the old state down, so records and side tables of the previous
    // map do not leak into the new one.
    if (a.initialized) AvShutdown();
    AvSeqInitStanceFallbacks();
    ManagerInitialize();
    AvMapStart();
    AvFootprintInitialize();
    AvShadowInitialize();
    AvSelectInitialize();
    AvTriggerResetClock();
    AvCharModuleStart();
    AvSoundInitialize();
    AvMusicInitialize();
    // Set last: a record offered while the modules above are still starting is refused.
    a.initialized = true;
}

bool AvIsInitialized() {
    return A().initialized;
}

void AvShutdown() {
    Api &a = A();
    // Makes a second shutdown, or one without a start, do nothing.
    if (!a.initialized) return;
    AgentRemoveAll(true);
    ManagerShutdown();
    AvCharModuleStop();
    AvMusicShutdown();
    AvSoundShutdown();
    AvSeqShutdown();
    AvGhostShutdown();
    AvStreakShutdown();
    AvProjShutdown();
    AvTriggerShutdown();
    AvSelectShutdown();
    AvFlagFreeArray();
    AvItemFreeLists();
    AvMannequinShutdown();
    AvGadgetShutdown();
    AvShadowShutdown();
    AvFootprintShutdown();
    AvMapStop();
    AvActionEffectPoolsRelease();
    a.comboStates.clear();
    a.players.clear();
    a.allegiances.clear();
    a.classes.clear();
    a.attackSpeeds.clear();
    // Cleared last, so AvIsInitialized still answers true while the modules above shut down.
    a.initialized = false;
}

void AvUpdate(f32 elapsedSeconds) {
    // A frame with no elapsed time changes nothing, not even the retry of pending ghosts.
    if (elapsedSeconds == 0 || !A().initialized) return;
    const AvModuleProcs *modules = g_avModuleSeam.Get();
    // The agent simulation takes whole milliseconds, rounded to nearest: 0.0166 s becomes 17. The
    // modules below get the unrounded seconds.
    AgentAdvance((s32)std::lround(elapsedSeconds * 1000.0f));
    modules->charRetryPendingGhosts();
    modules->musicUpdate(elapsedSeconds);
    AvTriggerUpdate(elapsedSeconds);
    ManagerUpdate(elapsedSeconds);
    AvSelectUpdate(elapsedSeconds);
    modules->shadowFinishTransition();
}

void AvCollectModels(f32 elapsedSeconds, TArray<HGrModel> *models, u32 *first, u32 *count) {
    // Both outputs are set before the started check, so a caller always gets a valid range. With
    // 12 models already in the list and the view not started, it reads first 12 and count 0.
    if (first) *first = models->Count();
    if (count) *count = 0;
    if (!A().initialized) return;
    const AvModuleProcs *modules = g_avModuleSeam.Get();
    modules->compositeUpdatePending();
    modules->shadowStep(elapsedSeconds);
    // Extra models are collected in two passes, 0 before the ghosts and records and 1 after them.
    // Only ManagerRender is given first and count.
    modules->collectExtra(0, elapsedSeconds, models);
    AvGhostUpdateAll(elapsedSeconds, models);
    ManagerRender(elapsedSeconds, models, first, count);
    modules->collectExtra(1, elapsedSeconds, models);
}

void AvLog(u32 severity, const wchar *format, ...) {
    wchar line[256];
    va_list args;
    va_start(args, format);
    StrVPrintf(line, 256, format, args);
    va_end(args);
    // The finished line is passed as an argument and not as the format, so a percent sign in it is
    // printed rather than interpreted.
    LogPrintf(severity, u"%s", line);
}

void AvLogAgent(u32 severity, u32 agentId, const wchar *format, ...) {
    wchar line[256];
    va_list args;
    va_start(args, format);
    StrVPrintf(line, 256, format, args);
    va_end(args);
    LogPrintf(severity, u"Agent %u: %s", agentId, line);
}

// ---- map context ------------------------------------------------------------------------------------------

void AvMapStart() {
    // Kind and row are read from the mission client once and cached. The AvMap queries answer from
    // this copy, so a change of map shows only after another start.
    Api &a = A();
    a.mapKind = MissionCliGetMap();
    // Without a current map (an id past the table) there is no row.
    const u32 mapId = MissionCliGetMapId();
    a.mapRow = mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}
void AvMapStop() {
    A().mapKind = 2;
    A().mapRow = nullptr;
}
u32 AvMapGetKind() {
    return A().mapKind;
}
// The answer is the row's loadingArt field. Ask AvMapHasMission first, since there is no row after
// AvMapStop or for a map id past the table.
u32 AvMapGetMissionType() {
    ASSERTMSG(A().mapRow, "s_mapRow");
    return A().mapRow->loadingArt;
}
bool AvMapHasMission() {
    return A().mapRow != nullptr;
}
u32 AvMapGetMissionFlags() {
    ASSERTMSG(A().mapRow, "s_mapRow");
    return A().mapRow->flags;
}
// Keeps x and y and takes the height from the map on the given plane; with no map created the
// height is 0.
GrVec3 AvMapGroundPoint(f32 x, f32 y, u32 plane) {
    const MapPoint point{x, y, plane, nullptr};
    return {x, y, MapIsCreated() ? MapGetAltitude(point, 1) : 0.0f};
}

// ---- creation and removal ---------------------------------------------------------------------------------

bool AvAddRecord(AvAgent *record) {
    // Takes ownership of the record: on refusal it is deleted here, so the caller must not touch
    // it after a false return. Null is accepted and returns false, which lets the creators pass a
    // factory's result straight in.
    if (!record) return false;
    if (!A().initialized || !IdOk(record->m_agentId, "record") || ManagerFindAgent(record->m_agentId)) {
        // IdOk has already logged an id out of range, so the limit is tested again to log the
        // duplicate view only.
        if (A().initialized && record->m_agentId < AV_AGENT_ID_LIMIT)
            LogPrintf(2, u"AgentView: agent %u already has a view", record->m_agentId);
        delete record;
        return false;
    }
    ManagerAddAgent(record);
    return true;
}

void AvCreatePlayerChar(u32 agentId, u32 classWord, u32 player) {
    if (!CreatableId(agentId, "AvCreateChar") || !IdOk(agentId, "AvCreateChar") || !A().initialized) return;
    // An existing view wins and the new character is dropped, unlike gadgets and items, where the
    // new record replaces the old.
    if (ManagerFindAgent(agentId)) {
        LogPrintf(2, u"AgentView: agent %u already has a view", agentId);
        return;
    }
    const u32 allegiance = CharCliAgentGetAllegiance(agentId);
    AvAgent *record = g_avRecordSeam.Get()->createChar(agentId, classWord, allegiance, player);
    if (!record) return;
    if (!AvAddRecord(record)) return;
    // The side tables are written only once the record is in the manager, so a refused creation
    // leaves no entries behind.
    A().players[agentId] = player;
    A().allegiances[agentId] = allegiance;
    A().classes[agentId] = classWord;
    // The selection learns of the agent before the message goes out to the frames.
    AvSelectOnAgentCreated(agentId);
    FrameBroadcastMessage(UI_MSG_AGENT_CHAR_CREATED, (void *)(uintptr_t)agentId, nullptr);
}

// Player number 0 marks a character that is no player; AvIsPlayerChar tests for exactly that.
void AvCreateChar(u32 agentId, u32 classWord) {
    AvCreatePlayerChar(agentId, classWord, 0);
}

// The table entries are erased and the removal message is sent even when the agent had no record.
// The character data is not reset here; AvResetCharData does that.
void AvRemoveChar(u32 agentId) {
    if (AvAgent *record = ManagerFindCharAgent(agentId)) ManagerRemoveAgent(record);
    A().players.erase(agentId);
    A().allegiances.erase(agentId);
    A().classes.erase(agentId);
    FrameBroadcastMessage(UI_MSG_AGENT_CHAR_REMOVED, (void *)(uintptr_t)agentId, nullptr);
}

void AvResetCharData(u32 agentId) {
    if (!IdOk(agentId, "AvResetCharData")) return;
    AvCharDataReset(agentId);
}

void AvCreateGadget(u32 agentId, u32 gadgetId) {
    // A second gadget on the same agent replaces the first, as items do.
    if (!CreatableReplacing(agentId, "AvCreateGadget", "gadget")) return;
    // A null from the factory needs no test here, because AvAddRecord turns it down.
    AvAddRecord(g_avRecordSeam.Get()->createGadget(agentId, gadgetId));
}

void AvRemoveGadget(u32 agentId) {
    if (AvAgent *record = GadgetOr(agentId, "AvRemoveGadget")) ManagerRemoveAgent(record);
}

void AvCreateItem(u32 agentId, u32 itemId) {
    if (!CreatableReplacing(agentId, "AvCreateItem", "item")) return;
    AvAddRecord(g_avRecordSeam.Get()->createItem(agentId, itemId));
}

void AvRemoveItem(u32 agentId) {
    // Items leave through the seam's itemRemove rather than directly through the manager as
    // gadgets do.
    if (AvAgent *record = ManagerFindItemAgent(agentId)) g_avRecordSeam.Get()->itemRemove(record);
}

// ---- character queries ------------------------------------------------------------------------------------

u32 AvGetCharLevel(u32 agentId) {
    // 255 stands for an unknown level, as neither a record nor pending data exists.
    const AvCharDataEntry *data = Shown(agentId);
    return data ? data->level : 255;
}
// The number is given only while the agent has a character record; 0 covers both no record and no
// player.
u32 AvGetPlayerNumber(u32 agentId) {
    if (!ManagerFindCharAgent(agentId)) return 0;
    auto found = A().players.find(agentId);
    return found == A().players.end() ? 0 : found->second;
}
bool AvIsPlayerChar(u32 agentId) {
    return AvGetPlayerNumber(agentId) != 0;
}
void AvGetProfessions(u32 agentId, u32 *primary, u32 *secondary) {
    const AvCharDataEntry *data = Shown(agentId);
    *primary = data ? data->primary : 0;
    *secondary = data ? data->secondary : 0;
    // A character whose data names no primary profession falls back on its class. The secondary
    // has no such fallback and stays as read.
    if (*primary == 0 && ManagerFindCharAgent(agentId)) {
        const u32 *classData = CharCliClassGetData(A().classes[agentId]);
        // One of the bits 0x2000, 0x20 or 0x10 is enough. The last is the bit AvIsCharHenchman
        // tests, so a henchman's primary comes from its class when its data has none.
        if (classData && (classData[CHAR_DATA_FLAGS] & 0x2030)) *primary = classData[CHAR_DATA_PROFESSION];
    }
}
u32 AvGetAllegiance(u32 agentId) {
    if (!ManagerFindCharAgent(agentId)) return AV_ALLEGIANCE_NONE;
    // A record that came in through AvAddRecord directly may have no entry yet; the map then
    // inserts one and answers 0.
    return A().allegiances[agentId];
}
u32 AvGetCharFlags(u32 agentId) {
    const AvCharDataEntry *data = Shown(agentId);
    return data ? data->status : 0;
}
// True as well for an agent that has only pending data and no view; AvHasCharRecord asks for the
// record alone.
bool AvHasCharData(u32 agentId) {
    return ManagerFindCharAgent(agentId) || AvCharDataExists(agentId);
}
bool AvHasCharRecord(u32 agentId) {
    return ManagerFindCharAgent(agentId) != nullptr;
}
u32 AvGetCharComboState(u32 agentId) {
    ASSERTMSG(ManagerFindCharAgent(agentId), "agent");
    // The record's own state takes precedence; the side table answers only for a character agent
    // without an AvChar.
    if (AvChar *c = Record(agentId)) return c->m_comboState;
    return A().comboStates[agentId];
}
u32 AvGetCharTeamColor(u32 agentId) {
    ASSERTMSG(ManagerFindCharAgent(agentId), "agent");
    return Shown(agentId)->teamColor;
}
bool AvIsCharHenchman(u32 agentId) {
    if (!ManagerFindCharAgent(agentId)) return false;
    const u32 *classData = CharCliClassGetData(A().classes[agentId]);
    return classData && (classData[CHAR_DATA_FLAGS] & 0x10);
}
void AvGetCharEnergyStatus(u32 agentId, AvCharStatus *out) {
    AvCharFillStatus(Shown(agentId), AV_CHAR_STAT_ENERGY, out);
}
void AvGetCharStatus(u32 agentId, AvCharStatus *out) {
    AvCharFillStatus(Shown(agentId), AV_CHAR_STAT_HEALTH, out);
}

// ---- character actions ------------------------------------------------------------------------------------

void AvQueueCharHit(u32 agentId) {
    QueueAction(agentId, 0);
}
void AvQueueCharEndWait(u32 agentId) {
    QueueAction(agentId, 1);
}
void AvQueueCharAttackStop(u32 agentId) {
    QueueAction(agentId, 2);
}
// The middle word of this action is unused and sent as zero, which keeps value in the third
// position.
void AvQueueCharAttack(u32 agentId, u32 target, u32 value) {
    QueueAction(agentId, 3, {target, 0, value});
}
// The flags go ahead of the variant, the reverse of the parameters: animation 40, variant 1, flags
// 2 is queued as 40, 2, 1.
void AvQueueCharEmote(u32 agentId, u32 animationId, u32 variant, u32 flags) {
    QueueAction(agentId, 5, {animationId, flags, variant});
}
void AvQueueCharKnockDown(u32 agentId, u32 word, u32 effectIndex) {
    QueueAction(agentId, 6, {word, effectIndex});
}
void AvQueueCharAnimGrade5(u32 agentId, u32 animationId, u32 value) {
    QueueAction(agentId, 7, {animationId, value});
}
void AvQueueCharAnimGrade12(u32 agentId, u32 animationId, u32 value) {
    QueueAction(agentId, 8, {animationId, value});
}
void AvQueueCharEquip(u32 agentId, u32 slot, u32 itemId) {
    // Equipment for an agent without a view is logged and dropped (the client may report it early).
    if (!ManagerFindCharAgent(agentId)) {
        LogPrintf(2, u"AgentView: equip on agent %u without a view", agentId);
        return;
    }
    QueueAction(agentId, 9, {slot, itemId});
}
// Fills all six words, so a seventh would be dropped without a sign. The float travels as its
// bits.
void AvQueueCharProjectile(u32 agentId, const u32 launch[3], f32 value, u32 val, u32 value2) {
    QueueAction(agentId, 11, {launch[0], launch[1], launch[2], Bits(value), val, value2});
}
void AvQueueCharProjectileWait(u32 agentId, u32 key, u32 value) {
    QueueAction(agentId, 12, {key, value});
}
void AvQueueCharPickUp(u32 agentId, u32 value) {
    QueueAction(agentId, 13, {value});
}
void AvQueueCharCompositeRefresh(u32 agentId) {
    QueueAction(agentId, 15);
}
void AvQueueCharSkillHit(u32 agentId) {
    QueueAction(agentId, 17);
}
void AvQueueCharSkillEndWait(u32 agentId) {
    QueueAction(agentId, 18);
}
void AvQueueCharSkillInterrupt(u32 agentId) {
    QueueAction(agentId, 19);
}
// The value is sent first and the skill third, with a zero between. AvQueueCharCast also puts the
// value first but has the skill second.
void AvQueueCharSkillActivate(u32 agentId, u32 skill, u32 value) {
    QueueAction(agentId, 21, {value, 0, skill});
}
void AvQueueCharSkillLaunch(u32 agentId) {
    QueueAction(agentId, 22);
}
void AvQueueCharSkillFinish(u32 agentId) {
    QueueAction(agentId, 23);
}
void AvQueueCharNextActivation(u32 agentId, f32 seconds) {
    QueueAction(agentId, 24, {Bits(seconds)});
}
void AvQueueCharCast(u32 agentId, u32 skill, u32 value) {
    QueueAction(agentId, 25, {value, skill});
}
void AvQueueCharUnequip(u32 agentId, u32 slot) {
    if (!ManagerFindCharAgent(agentId)) {
        LogPrintf(2, u"AgentView: unequip on agent %u without a view", agentId);
        return;
    }
    QueueAction(agentId, 27, {slot});
}
void AvArmCharPending(u32 agentId) {
    if (AvAgent *record = ManagerFindCharAgent(agentId)) g_avRecordSeam.Get()->charArmPending(record);
}
// The callback belongs to no agent, so no record is looked up; null is ignored.
void AvRunAfterActions(void (*callback)()) {
    if (callback) g_avRecordSeam.Get()->charRunAfterActions(callback);
}

// ---- character effects and data ---------------------------------------------------------------------------

void AvSetCharAura(u32 agentId, u32 aura, u32 on) {
    QueueEffect(agentId, 0, {aura, on});
}
void AvCueCharSpeech(u32 agentId) {
    QueueEffect(agentId, 1);
}
// The data changes at once, the effect is only queued. It carries both the amount asked for and
// the amount AvCharDataDamage returned as applied. Without a record just the data changes.
void AvDamageChar(u32 agentId, u32 source, f32 amount, u32 value, u32 flags) {
    if (!IdAsserts(agentId)) return;
    const f32 applied = AvCharDataDamage(&Data(agentId), amount, flags);
    QueueEffect(agentId, 2, {source, Bits(amount), Bits(applied), value, flags});
}
void AvSetCharComboState(u32 agentId, u32 state) {
    // Setting a state waits its turn in the effect queue; clearing it takes effect here at once,
    // in the record, the side table and a message. Without a record a non-zero state is dropped.
    if (state) {
        QueueEffect(agentId, 3, {state});
        return;
    }
    if (!IdOk(agentId, "AvSetCharComboState")) return;
    if (AvChar *c = Record(agentId)) c->m_comboState = 0;
    A().comboStates[agentId] = 0;
    Broadcast(UI_MSG_AGENT_COMBO_STATE, {agentId, 0});
}
// A negative number survives the trip through the word: -5 goes as 0xFFFFFFFB and is read back as
// signed.
void AvShowCharNumber(u32 agentId, i32 number) {
    QueueEffect(agentId, 4, {(u32)number});
}
void AvShowCharNumberKind(u32 agentId, u32 kind, i32 number) {
    QueueEffect(agentId, 5, {kind, (u32)number});
}
void AvSetCharLevelQueued(u32 agentId, u32 level) {
    if (!IdOk(agentId, "AvSetCharLevelQueued")) return;
    // With a record only the underlying data gets the new level now; the shown copy is left alone
    // and no message is sent here. Without one there is nothing to queue on, so the immediate
    // setter does the whole job.
    if (Record(agentId)) {
        Data(agentId).level = (u8)level;
        QueueEffect(agentId, 6, {level});
        return;
    }
    AvSetCharLevel(agentId, level);
}
// Writes the data and the shown copy together and then tells the frames, so a receiver that
// queries the level already gets the new one.
void AvSetCharLevel(u32 agentId, u32 level) {
    if (!IdOk(agentId, "AvSetCharLevel")) return;
    Data(agentId).level = (u8)level;
    if (AvChar *c = Record(agentId)) c->m_dataVisible.level = (u8)level;
    Broadcast(UI_MSG_AGENT_LEVEL_CHANGED, {agentId, level});
}
void AvShowCharAttackResult(u32 agentId, u32 result, u32 value) {
    QueueEffect(agentId, 7, {result, value});
}
void AvSetCharAllegiance(u32 agentId, u32 allegiance) {
    if (!ManagerFindCharAgent(agentId)) return;
    // AvGetAllegiance answers from this table, so it reports the new allegiance before the queued
    // effect has run.
    A().allegiances[agentId] = allegiance;
    QueueEffect(agentId, 8, {allegiance});
}
void AvPlayCharEffect(u32 agentId, u32 source, u32 effectId) {
    QueueEffect(agentId, 9, {source, effectId});
}
void AvChangeCharStat(u32 agentId, u32 source, u32 stat, f32 delta, f32 value, u32 flags) {
    (void)value;
    if (!IdAsserts(agentId) || !StatOk(stat)) return;
    // The record's change always applies; without a record flag 1 keeps the pending value.
    f32 applied = 0;
    if (Record(agentId) || !(flags & 1)) applied = AvCharDataChangeStat(&Data(agentId), stat, delta);
    // The fifth word is a fixed zero that keeps flags in the sixth position; the value parameter
    // is not forwarded.
    QueueEffect(agentId, 11, {source, stat, Bits(delta), Bits(applied), 0, flags});
}
void AvSetCharStatValue(u32 agentId, u32 stat, f32 value, f32 rate) {
    if (!IdAsserts(agentId) || !StatOk(stat)) return;
    AvCharStat &s = Data(agentId).stats[stat];
    // A NaN or infinite argument leaves its field as it was, so a caller can set the value or the
    // rate alone. The effect carries both as given, finite or not.
    if (std::isfinite(value)) s.reportedValue = value;
    if (std::isfinite(rate)) s.reportedRate = rate;
    QueueEffect(agentId, 12, {stat, Bits(value), Bits(rate)});
}
// Writes the applied value into the data and the shown copy directly, with nothing queued, so
// queries see it at once.
void AvSetCharStatApplied(u32 agentId, u32 stat, f32 value) {
    if (!IdAsserts(agentId) || !StatOk(stat) || !std::isfinite(value)) return;
    Data(agentId).stats[stat].appliedValue = value;
    if (AvChar *c = Record(agentId)) c->m_dataVisible.stats[stat].appliedValue = value;
}
void AvSetCharStatMaximum(u32 agentId, u32 stat, u32 maximum) {
    if (!IdAsserts(agentId) || !StatOk(stat)) return;
    AvCharDataEntry &data = Data(agentId);
    AvChar *c = Record(agentId);
    // With no record the pending data just takes the maximum: no rescaling and no effect.
    if (!c) {
        data.stats[stat].maximum = maximum;
        return;
    }
    // While dead the values are not rescaled (they are zero and come back with the resurrection).
    if (data.status & CHAR_STATUS_DEAD)
        data.stats[stat].maximum = maximum;
    else
        AvCharStatSetMaximum(&data.stats[stat], maximum);
    // A shown maximum of 0 means none has been set yet, so it is filled in without waiting. A
    // later change leaves the shown one alone here and goes out with the effect.
    if (c->m_dataVisible.stats[stat].maximum == 0) c->m_dataVisible.stats[stat].maximum = maximum;
    // In an outpost (kind 0) the applied value ends at 1.0 whatever the step above made of it.
    if (AvMapGetKind() == 0) data.stats[stat].appliedValue = 1.0f;
    QueueEffect(agentId, 14, {stat, maximum});
}
void AvSetCharStatAppliedRate(u32 agentId, u32 stat, f32 rate) {
    if (!IdAsserts(agentId) || !StatOk(stat)) return;
    if (std::isfinite(rate)) Data(agentId).stats[stat].appliedRate = rate;
    QueueEffect(agentId, 15, {stat, Bits(rate)});
}
void AvChangeCharEnergy(u32 agentId, u32 stat, f32 delta) {
    // Only energy changes this way; another stat is dropped with a log line.
    if (stat != AV_CHAR_STAT_ENERGY) {
        LogPrintf(2, u"AgentView: energy change of stat %u dropped", stat);
        return;
    }
    if (!IdOk(agentId, "AvChangeCharEnergy")) return;
    AvCharDataChangeEnergy(&Data(agentId), delta);
    QueueEffect(agentId, 16, {stat, Bits(delta)});
}
// Shared by both status setters. Code 17 applies now and code 18 is the ordinary queued change;
// the code is also the effect number. With a record the effect carries the status on, without one
// the message is sent from here.
static void SetStatus(u32 agentId, u32 status, u32 code) {
    if (!IdAsserts(agentId)) return;
    AvCharDataEntry &data = Data(agentId);
    // Must be read before AvCharDataSetStatus, because data is a reference and would already hold
    // the new status.
    const u32 old = data.status;
    AvCharDataSetStatus(&data, status, code == 18);
    if (AvChar *c = Record(agentId)) {
        QueueEffect(agentId, code, {status});
        // The immediate form also sets or clears the dead mark and the alignment to the ground
        // now, without waiting for the queued effect.
        if (code == 17) {
            const bool dead = (status & CHAR_STATUS_DEAD) != 0;
            c->m_viewFlags = dead ? c->m_viewFlags | AV_CHAR_VIEW_DEAD : c->m_viewFlags & ~AV_CHAR_VIEW_DEAD;
            AvAgentSetAlignToNormal(c, dead);
        }
        return;
    }
    if (ManagerFindCharAgent(agentId)) {
        QueueEffect(agentId, code, {status});
        return;
    }
    // XOR leaves the bits that differ: old 0x30 and new 0x10 give 0x20, which is then cut to the
    // bits that are reported.
    const u32 changed = (old ^ status) & CHAR_STATUS_REPORTED;
    // The message's third word says which bits to look at. Code 17 names all the reported ones and
    // is sent even if nothing changed; code 18 names only the changed ones and stays silent when
    // there are none.
    if (code == 17)
        Broadcast(UI_MSG_AGENT_STATUS_FLAGS, {agentId, status & CHAR_STATUS_REPORTED, CHAR_STATUS_REPORTED});
    else if (changed)
        Broadcast(UI_MSG_AGENT_STATUS_FLAGS, {agentId, status & CHAR_STATUS_REPORTED, changed});
}
void AvSetCharStatusNow(u32 agentId, u32 status) {
    SetStatus(agentId, status, 17);
}
void AvSetCharStatus(u32 agentId, u32 status) {
    SetStatus(agentId, status, 18);
}
void AvKnockDownChar(u32 agentId, f32 seconds) {
    QueueEffect(agentId, 19, {Bits(seconds)});
}
// Takes effect without the queue: data, shown copy and then the message, so receivers find the new
// professions already in place.
void AvSetCharProfessions(u32 agentId, u32 primary, u32 secondary) {
    if (!IdAsserts(agentId)) return;
    AvCharDataEntry &data = Data(agentId);
    data.primary = (u8)primary;
    data.secondary = (u8)secondary;
    if (AvChar *c = Record(agentId)) {
        c->m_dataVisible.primary = (u8)primary;
        c->m_dataVisible.secondary = (u8)secondary;
    }
    Broadcast(UI_MSG_AGENT_PROFESSIONS_CHANGED, {agentId, primary, secondary});
}
void AvSetCharGuild(u32 agentId, u32 guild) {
    if (!IdOk(agentId, "AvSetCharGuild")) return;
    // Compared before the store and after cutting to 16 bits, the width kept in the data, so an
    // unchanged guild does not refresh the tint.
    const bool changed = Data(agentId).guild != (u16)guild;
    Data(agentId).guild = (u16)guild;
    if (AvChar *c = Record(agentId); c && changed) AvCharRefreshTint(c);
}
void AvSetCharTeamColor(u32 agentId, u32 color) {
    if (!IdAsserts(agentId)) return;
    // Has to be worked out before the next line overwrites the old colour.
    const bool changed = Data(agentId).teamColor != (u8)color;
    Data(agentId).teamColor = (u8)color;
    // A record shows it on its model and marks; without one the selection's marks take the colour.
    if (AvChar *c = Record(agentId)) {
        if (changed) {
            AvCharRefreshTint(c);
            AvCharRefreshBarColor(c);
        }
    } else {
        AvSelectRefreshAgent(agentId);
    }
}
void AvSetCharPose(u32 agentId, u32 pose) {
    if (!IdAsserts(agentId)) return;
    Data(agentId).pose = (u8)pose;
    if (AvChar *c = Record(agentId)) c->m_dataVisible.pose = (u8)pose;
}
void AvSetCharAttackSpeed(u32 agentId, f32 interval, f32 modifier) {
    // Only finite positive values are taken (a NaN would otherwise reach the animation rates).
    if (!(std::isfinite(interval) && interval > 0 && std::isfinite(modifier) && modifier > 0)) {
        LogPrintf(2, u"AgentView: attack speed of agent %u refused", agentId);
        return;
    }
    if (!ManagerFindCharAgent(agentId)) return;
    // The first access creates the pair for this agent; element 0 is the interval and element 1
    // the modifier. The AvChar, if there is one, gets the same two values below.
    A().attackSpeeds[agentId][0] = interval;
    A().attackSpeeds[agentId][1] = modifier;
    if (AvChar *c = Record(agentId)) {
        c->m_attackInterval = interval;
        c->m_attackModifier = modifier;
    }
}
void AvRefreshCharHostility(u32 agentId) {
    // Outposts (kind 0) are skipped, so the allegiance set at creation stays as it was there.
    if (AvMapGetKind() == 0 || !ManagerFindCharAgent(agentId)) return;
    const u32 allegiance = CharCliAgentGetAllegiance(agentId);
    // The test needs the old table entry, so it comes before the store. The combat music timer is
    // reset only on a real change, while the marks below are refreshed each time.
    if (A().allegiances[agentId] != allegiance) AvMusicResetCombatTimer();
    A().allegiances[agentId] = allegiance;
    if (AvChar *c = Record(agentId)) {
        c->m_allegiance = (u8)allegiance;
        AvCharRefreshPartyFlag(c);
    }
    AvSelectRefreshAgent(agentId);
}
void AvRefreshAllHostility() {
    TArray<u32> chars;
    // The ids are collected into a list of their own first, so the refresh does not run while the
    // manager is being walked.
    ManagerQueryAgents(AV_KIND_CHAR, &chars);
    for (u32 i = 0; i < chars.Count(); ++i) AvRefreshCharHostility(chars[i]);
}

// ---- gadgets and items ------------------------------------------------------------------------------------

static void GadgetOp(u32 agentId, u32 op, u32 value, const char *what) {
    if (AvAgent *record = GadgetOr(agentId, what)) g_avRecordSeam.Get()->gadgetOp(record, op, value);
}
void AvOpenGadget(u32 agentId, u32 value) {
    GadgetOp(agentId, 0, value, "AvOpenGadget");
}
void AvCloseGadget(u32 agentId, u32 value) {
    GadgetOp(agentId, 1, value, "AvCloseGadget");
}
void AvSetGadgetColor(u32 agentId, u32 color) {
    GadgetOp(agentId, 2, color, "AvSetGadgetColor");
}
void AvSetGadgetTeam(u32 agentId, u32 party) {
    GadgetOp(agentId, 3, party, "AvSetGadgetTeam");
}
void AvSetGadgetUnselectable(u32 agentId, u32 on) {
    GadgetOp(agentId, 4, on, "AvSetGadgetUnselectable");
}
void AvLaunchGadget(u32 agentId) {
    GadgetOp(agentId, 5, 0, "AvLaunchGadget");
}
u32 AvGetGadgetData(u32 agentId) {
    if (!GadgetOr(agentId, "AvGetGadgetData")) return 0;
    // The view only has to exist; the state itself is read from the gadget client's record, and 0
    // is returned if that has none.
    const GadgetAgentRecord *record = GadgetCliFindAgent(agentId);
    return record ? record->stateFlags : 0;
}
void AvQueueGadgetProjectile(u32 agentId, const u32 launch[3], f32 flightTime, u32 effectId, u32 key) {
    if (AvGadget *g = AvGadgetFromAgent(GadgetOr(agentId, "AvQueueGadgetProjectile")))
        AvGadgetQueueProjectile(g, launch, flightTime, effectId, key);
}
void AvQueueGadgetImpact(u32 agentId, u32 key, u32 value) {
    if (AvGadget *g = AvGadgetFromAgent(GadgetOr(agentId, "AvQueueGadgetImpact")))
        AvGadgetQueueImpact(g, key, value);
}
void AvSetItemOwner(u32 agentId, u32 owner) {
    if (AvItem *item = AvItemFromAgent(ManagerFindItemAgent(agentId))) AvItemSetOwner(item, owner);
}
const wchar *AvGetItemLabelText(u32 agentId) {
    AvItem *item = AvItemFromAgent(ManagerFindItemAgent(agentId));
    return item ? AvItemLabelText(item) : nullptr;
}
void AvRebuildItemModel(u32 agentId) {
    if (AvItem *item = AvItemFromAgent(ManagerFindItemAgent(agentId))) AvItemRebuildModel(item);
}
void AvPickUpItem(u32 itemAgentId, u32 pickerAgentId) {
    AvItem *item = AvItemFromAgent(ManagerFindItemAgent(itemAgentId));
    if (!item) return;
    // With a picker in view the item stays, tied to the picker, until AvFinishItemPickUps is
    // called for it. With none there is nobody to wait for and the item goes at once.
    if (ManagerFindCharAgent(pickerAgentId))
        AvItemAddPickup(item, pickerAgentId);
    else
        AvItemRemove(item);
}
void AvFinishItemPickUps(u32 pickerAgentId) {
    AvItemPickupDone(pickerAgentId);
}
void AvDropItemFrom(u32 itemAgentId, u32 sourceAgentId) {
    AvAgent *source = ManagerFindAgent(sourceAgentId);
    if (!source) return;
    // The item's own view is not looked up, so the drop can be announced before the item exists.
    // The source then gets the drop by its kind; a source that is neither gadget nor character
    // leaves just this pending entry.
    AvItemAddPendingDrop(itemAgentId);
    if (source->m_kind == AV_KIND_GADGET) AvGadgetAddDrop(itemAgentId, sourceAgentId);
    if (source->m_kind == AV_KIND_CHAR) AvCharAddPendingDrop(itemAgentId, sourceAgentId);
}
void AvCreateMannequin(u32 index, u32 appearance, u32 itemCount, const u32 *itemIds, const u32 *colours,
                       const u32 *dyes) {
    AvMannequinCreate(index, appearance, itemCount, itemIds, colours, dyes);
}
void AvReleaseMannequin(u32 index) {
    AvMannequinRelease(index);
}
void AvPlaceMannequin(u32 index, const GrVec3 &position, const f32 forward[2]) {
    AvMannequinSetPlacement(index, position, forward);
}
void AvSetFlag(u32 flag, f32 x, f32 y, u32 plane) {
    AvFlagSet(flag, x, y, plane);
}
void AvClearFlag(u32 flag) {
    AvFlagClear(flag);
}
u32 AvGetItemId(u32 agentId) {
    AvAgent *record = ManagerFindItemAgent(agentId);
    return record ? g_avRecordSeam.Get()->itemGetId(record) : 0;
}

// ---- general agent functions ------------------------------------------------------------------------------

bool AvGetAgentPosition(GrVec3 *out, u32 agentId) {
    AvAgent *record = ManagerFindAgent(agentId);
    ASSERTMSG(record, "ptr");
    *out = record->m_position;
    return true;
}
bool AvGetAgentFacing(f32 out[2], u32 agentId) {
    AvAgent *record = ManagerFindAgent(agentId);
    ASSERTMSG(record, "ptr");
    out[0] = record->m_facing[0];
    out[1] = record->m_facing[1];
    return true;
}
f32 AvGetAgentHeight(u32 agentId) {
    AvAgent *record = ManagerFindAgent(agentId);
    ASSERTMSG(record, "ptr");
    return record->Height();
}
bool AvGetAgentVelocity(GrVec3 *out, u32 agentId) {
    AvAgent *record = ManagerFindAgent(agentId);
    ASSERTMSG(record, "ptr");
    AvAgentGetVelocity(record, out);
    return true;
}
// Unlike its neighbours it accepts an agent without a view and answers 0.
u32 AvGetAgentKind(u32 agentId) {
    AvAgent *record = ManagerFindAgent(agentId);
    return record ? record->m_kind : 0;
}
void AvSetAgentBaseOpacity(u32 agentId, u32 level) {
    AvAgent *record = ManagerFindAgent(agentId);
    ASSERTMSG(record, "ptr");
    AvAgentSetBaseOpacity(record, level);
}
void AvGetVisitedGrid(u32 *width, u32 *height, const u16 **cells) {
    g_avModuleSeam.Get()->getVisitedGrid(width, height, cells);
}

// ---- selection --------------------------------------------------------------------------------------------

u32 AvGetTarget() {
    // A manual target takes precedence; the automatic one counts only while no manual one is set.
    return AvSelectGetManual() ? AvSelectGetManual() : AvSelectGetAuto();
}
u32 AvGetManualTarget() {
    return AvSelectGetManual();
}
u32 AvGetAutoTarget() {
    return AvSelectGetAuto();
}
u32 AvGetHoverAgent() {
    return AvSelectGetHover();
}
void AvSelectAgent(u32 agentId) {
    // A selection naming an agent without a view is the caller's stale id: logged, the selection kept.
    if (agentId && !ManagerFindAgent(agentId)) {
        LogPrintf(2, u"AgentView: selection of agent %u without a view ignored", agentId);
        return;
    }
    AvSelectSetManualTarget(agentId);
}
void AvSetHoverAgent(u32 agentId) {
    if (agentId && !ManagerFindAgent(agentId)) {
        LogPrintf(2, u"AgentView: hover on agent %u without a view ignored", agentId);
        return;
    }
    AvSelectSetHover(agentId);
}
// AvSelectSetModes takes both preferences together, so each setter needs the last value of the
// other. They live outside Api and are not reset by AvShutdown.
static u32 s_prefA = 0, s_prefB = 0;
void AvSetAutoTargetPrefA(u32 value) {
    s_prefA = value;
    AvSelectSetModes(s_prefA, s_prefB);
}
void AvSetAutoTargetPrefB(u32 value) {
    s_prefB = value;
    AvSelectSetModes(s_prefA, s_prefB);
}
void AvShowTargetCursor(const GrVec3 &position, u32 plane) {
    AvSelectShowTargetCursor(position, plane);
}
// Only stored here for others to ask for; nothing is told of the change.
void AvSetSkillTextPref(u32 value) {
    A().skillTextPref = value;
}
u32 AvGetSkillTextPref() {
    return A().skillTextPref;
}
void AvSetFullDetailPref(u32 value) {
    A().fullDetailPref = value;
}
u32 AvGetFullDetailPref() {
    return A().fullDetailPref;
}
