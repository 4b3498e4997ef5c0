// The agent view: what the player sees of the simulated agents of the current map. The game frame starts it
// when a map loads (AvInitialize) and stops it before the map goes (AvShutdown); the game view runs AvUpdate
// and AvCollectModels every frame. The character, gadget and item clients make and remove the views of their
// agents and report what happens to them; the game view, the camera and the panels ask for positions,
// targets and states. Every call takes an agent id; a call naming an agent without a view record does what
// its comment says (nothing, the agent's pending character data, or a default).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"

class AvAgent;

constexpr u32 AV_PREF_SHADOW = 0;
constexpr u32 AV_CHAR_STAT_ENERGY = 0;
constexpr u32 AV_CHAR_STAT_HEALTH = 1;
constexpr u32 AV_CHAR_STATS = 2;
constexpr u32 AV_CHAR_STATUS_DEAD = 0x10;
constexpr u32 AV_ALLEGIANCE_NONE = 7;
// Mannequin slots.
constexpr u32 AV_MANNEQUINS = 64;

// ---- lifecycle and frame ----------------------------------------------------------------------------------
void AvInitialize();
void AvShutdown();
bool AvIsInitialized();
void AvUpdate(f32 elapsedSeconds);
void AvCollectModels(f32 elapsedSeconds, TArray<HGrModel> *models, u32 *first, u32 *count);
void AvSetCamera(const GrVec3 &eye, const GrVec3 &target);
void AvGetCameraEye(GrVec3 *out);
void AvGetCameraDirection2d(f32 out[2]);

// ---- table queries ----------------------------------------------------------------------------------------
bool AvValidate(u32 agentId);
void AvQueryAgents(u32 mask, TArray<u32> *out);
void AvQueryAgentsInRect(const f32 rect[4], u32 mask, TArray<u32> *out);
bool AvAgentMatchesFilter(u32 agentId, u32 mask);

// ---- view agent, filters, suspension, cinematics, preferences, log ----------------------------------------
void AvSetViewAgent(u32 agentId);
void AvSetViewMarker(u32 markerId);
u32 AvGetViewAgent();
u32 AvGetViewMarker();
void AvGetViewPoint(GrVec3 *out);
bool AvIsObserving();
void AvSetFilterA(u32 mask);
void AvSetFilterB(u32 mask);
void AvSuspendAgents();
void AvResumeAgents();
bool AvIsActive();
void AvBeginCinematic();
void AvEndCinematic();
bool AvIsCinematic();
u32 AvGetPref(u32 pref);
void AvSetPref(u32 pref, u32 value);
void AvSaveLog();
void AvLog(u32 severity, const wchar *format, ...);
void AvLogAgent(u32 severity, u32 agentId, const wchar *format, ...);

// ---- map context ------------------------------------------------------------------------------------------
void AvMapStart();
void AvMapStop();
u32 AvMapGetKind(); // 0 outpost, 1 game map, 2 none
u32 AvMapGetMissionType();
u32 AvMapGetMissionFlags();
// Whether the current map has its row in the mission table (the two calls above assert it).
bool AvMapHasMission();
GrVec3 AvMapGroundPoint(f32 x, f32 y, u32 plane);

// ---- creation and removal ---------------------------------------------------------------------------------
void AvCreateChar(u32 agentId, u32 classWord);
void AvCreatePlayerChar(u32 agentId, u32 classWord, u32 player);
void AvRemoveChar(u32 agentId);
void AvResetCharData(u32 agentId);
void AvCreateGadget(u32 agentId, u32 gadgetId);
void AvRemoveGadget(u32 agentId);
void AvCreateItem(u32 agentId, u32 itemId);
void AvRemoveItem(u32 agentId);
// Adds a record made elsewhere (a derived record's own module) under the same rules as the creators.
bool AvAddRecord(AvAgent *record);

// ---- character queries ------------------------------------------------------------------------------------
// Health or energy as shown: fraction, maximum, status flags, applied rate, reported value.
struct AvCharStatus {
    f32 fraction;
    u32 maximum;
    u32 flags;
    f32 rate;
    f32 value;
};
u32 AvGetCharLevel(u32 agentId);
u32 AvGetPlayerNumber(u32 agentId);
bool AvIsPlayerChar(u32 agentId);
void AvGetProfessions(u32 agentId, u32 *primary, u32 *secondary);
u32 AvGetAllegiance(u32 agentId);
u32 AvGetCharFlags(u32 agentId);
bool AvHasCharData(u32 agentId);
bool AvHasCharRecord(u32 agentId);
u32 AvGetCharComboState(u32 agentId);
u32 AvGetCharTeamColor(u32 agentId);
bool AvIsCharHenchman(u32 agentId);
void AvGetCharEnergyStatus(u32 agentId, AvCharStatus *out);
void AvGetCharStatus(u32 agentId, AvCharStatus *out);

// ---- character actions (queued on the record; nothing without one) ----------------------------------------
void AvQueueCharHit(u32 agentId);
void AvQueueCharEndWait(u32 agentId);
void AvQueueCharAttackStop(u32 agentId);
void AvQueueCharAttack(u32 agentId, u32 target, u32 value);
void AvQueueCharEmote(u32 agentId, u32 animationId, u32 variant, u32 flags);
void AvQueueCharKnockDown(u32 agentId, u32 word, u32 effectIndex);
void AvQueueCharAnimGrade5(u32 agentId, u32 animationId, u32 value);
void AvQueueCharAnimGrade12(u32 agentId, u32 animationId, u32 value);
void AvQueueCharEquip(u32 agentId, u32 slot, u32 itemId);
void AvQueueCharProjectile(u32 agentId, const u32 launch[3], f32 value, u32 val, u32 value2);
void AvQueueCharProjectileWait(u32 agentId, u32 key, u32 value);
void AvQueueCharPickUp(u32 agentId, u32 value);
void AvQueueCharCompositeRefresh(u32 agentId);
void AvQueueCharSkillHit(u32 agentId);
void AvQueueCharSkillEndWait(u32 agentId);
void AvQueueCharSkillInterrupt(u32 agentId);
void AvQueueCharSkillActivate(u32 agentId, u32 skill, u32 value);
void AvQueueCharSkillLaunch(u32 agentId);
void AvQueueCharSkillFinish(u32 agentId);
void AvQueueCharNextActivation(u32 agentId, f32 seconds);
void AvQueueCharCast(u32 agentId, u32 skill, u32 value);
void AvQueueCharUnequip(u32 agentId, u32 slot);
void AvArmCharPending(u32 agentId);
void AvRunAfterActions(void (*callback)());

// ---- character effects and data (twins change the pending data when there is no record) -------------------
void AvSetCharAura(u32 agentId, u32 aura, u32 on);
void AvCueCharSpeech(u32 agentId);
void AvDamageChar(u32 agentId, u32 source, f32 amount, u32 value, u32 flags);
void AvSetCharComboState(u32 agentId, u32 state);
void AvShowCharNumber(u32 agentId, i32 number);
void AvShowCharNumberKind(u32 agentId, u32 kind, i32 number);
void AvSetCharLevelQueued(u32 agentId, u32 level);
void AvSetCharLevel(u32 agentId, u32 level);
void AvShowCharAttackResult(u32 agentId, u32 result, u32 value);
void AvSetCharAllegiance(u32 agentId, u32 allegiance);
void AvPlayCharEffect(u32 agentId, u32 source, u32 effectId);
void AvChangeCharStat(u32 agentId, u32 source, u32 stat, f32 delta, f32 value, u32 flags);
void AvSetCharStatValue(u32 agentId, u32 stat, f32 value, f32 rate);
void AvSetCharStatApplied(u32 agentId, u32 stat, f32 value);
void AvSetCharStatMaximum(u32 agentId, u32 stat, u32 maximum);
void AvSetCharStatAppliedRate(u32 agentId, u32 stat, f32 rate);
void AvChangeCharEnergy(u32 agentId, u32 stat, f32 delta);
void AvSetCharStatusNow(u32 agentId, u32 status);
void AvSetCharStatus(u32 agentId, u32 status);
void AvKnockDownChar(u32 agentId, f32 seconds);
void AvSetCharProfessions(u32 agentId, u32 primary, u32 secondary);
void AvSetCharGuild(u32 agentId, u32 guild);
void AvSetCharTeamColor(u32 agentId, u32 color);
void AvSetCharPose(u32 agentId, u32 pose);
void AvSetCharAttackSpeed(u32 agentId, f32 interval, f32 modifier);
void AvRefreshCharHostility(u32 agentId);
// Effect 10 on the world record at a position; the length in seconds is kept as a byte (at most 255).
void AvPlayWorldEffect(f32 x, f32 y, u32 plane, u32 word, u32 effectId, f32 seconds, u32 teamColor);
void AvSetCharValueEffect(u32 agentId, u32 value);
// The guild in the data, the record's tint refreshed whether it changed or not.
void AvRefreshCharGuild(u32 agentId, u32 guild);

// ---- character appearance and presentation (record only) --------------------------------------------------
// The marker colour (or its light variant) of a character's rings, bar and label.
u32 AvGetCharColor(u32 agentId, bool light);
// Team colours shown or suppressed, a glow of the glow table, a mark of the NPC marker table over it.
void AvShowCharTeamColor(u32 agentId, u32 on);
void AvSetCharGlow(u32 agentId, u32 index);
void AvSetCharNpcMarker(u32 agentId, u32 index);
// The character's composite rebuilt for a new appearance, its items kept.
void AvRebuildCharComposite(u32 agentId, u32 appearance);
void AvClearCharNpcMarker(u32 agentId);
void AvMorphChar(u32 agentId, u32 modelId);
void AvUnmorphChar(u32 agentId);
void AvFadeChar(u32 agentId, f32 target, u32 milliseconds);
void AvPlayCharSound(u32 agentId, const wchar *file, u32 flags);
void AvSetCharLipSync(u32 agentId, void *sound);
void AvStopCharLipSync(u32 agentId);
void AvPlayCharCinematicAnim(u32 agentId, u32 animationId, u32 loop, u32 variant);
void AvEndCharCinematicAnim(u32 agentId);
void AvPlayCharDeformers(u32 agentId, u32 sequenceId, u32 once);
void AvStopCharDeformers(u32 agentId, u32 sequenceId);
void AvSetCharDeformerTime(u32 agentId, u32 sequenceId, f32 time);
// A copy of the character for interface previews: its model and the composite that dresses it (two new
// handles the caller closes; the composite must live as long as the model shows, or its parts never come).
// Both null without a record.
void AvMakeCharDoll(u32 agentId, void **model, void **composite);
// Clear: both hands emptied; otherwise the two props the character client keeps for the agent go in hand.
void AvApplyCharPropItems(u32 agentId, u32 clear);
void AvPlayCharNpcSound(u32 agentId, u32 fileId);
void AvStopCharNpcSound(u32 agentId);
// The character client's reports that no view shows (a byte, three words, a value, a queued value).
constexpr u32 AV_CHAR_REPORTED_VALUES = 6;
void AvSetCharReportedValue(u32 agentId, u32 which, u32 value);
void AvRefreshAllHostility();

// ---- gadgets and items ------------------------------------------------------------------------------------
void AvOpenGadget(u32 agentId, u32 value);
void AvCloseGadget(u32 agentId, u32 value);
void AvLaunchGadget(u32 agentId);
void AvSetGadgetColor(u32 agentId, u32 color);
void AvSetGadgetTeam(u32 agentId, u32 party);
void AvSetGadgetUnselectable(u32 agentId, u32 on);
// The gadget client's state word of the gadget (0 without a record).
u32 AvGetGadgetData(u32 agentId);
// A projectile the gadget launches: the target point (x and y as float bits, the plane), the flight time in
// seconds, the effect id and the impact's key.
void AvQueueGadgetProjectile(u32 agentId, const u32 launch[3], f32 flightTime, u32 effectId, u32 key);
void AvQueueGadgetImpact(u32 agentId, u32 key, u32 value);
u32 AvGetItemId(u32 agentId);
void AvSetItemOwner(u32 agentId, u32 owner);
// The detail text of an item's label (its detailed name and who it is reserved for; a coded text valid until
// the next call), or null; the label's first extra word says whether there is one.
const wchar *AvGetItemLabelText(u32 agentId);
void AvRebuildItemModel(u32 agentId);
void AvPickUpItem(u32 itemAgentId, u32 pickerAgentId);
// The picker's pick-up ended: its items go (with the sound and the message for the view agent's).
void AvFinishItemPickUps(u32 pickerAgentId);
// The item will fall out of the source (a gadget when it opens, a character when it drops it).
void AvDropItemFrom(u32 itemAgentId, u32 sourceAgentId);

// ---- mannequins and command flags -------------------------------------------------------------------------
// Indices of 64 or more are ignored.
void AvCreateMannequin(u32 index, u32 appearance, u32 itemCount, const u32 *itemIds, const u32 *colours,
                       const u32 *dyes);
void AvReleaseMannequin(u32 index);
void AvPlaceMannequin(u32 index, const GrVec3 &position, const f32 forward[2]);
void AvSetFlag(u32 flag, f32 x, f32 y, u32 plane);
void AvClearFlag(u32 flag);

// ---- general agent functions ------------------------------------------------------------------------------
bool AvGetAgentPosition(GrVec3 *out, u32 agentId);
bool AvGetAgentFacing(f32 out[2], u32 agentId);
f32 AvGetAgentHeight(u32 agentId);
bool AvGetAgentVelocity(GrVec3 *out, u32 agentId);
u32 AvGetAgentKind(u32 agentId);
void AvSetAgentBaseOpacity(u32 agentId, u32 level);
void AvGetVisitedGrid(u32 *width, u32 *height, const u16 **cells);

// ---- selection, picking and cycling -----------------------------------------------------------------------
u32 AvGetTarget();
u32 AvGetManualTarget();
u32 AvGetAutoTarget();
u32 AvGetHoverAgent();
void AvSelectAgent(u32 agentId);
void AvSetHoverAgent(u32 agentId);
void AvSetAutoTargetPrefA(u32 value);
void AvSetAutoTargetPrefB(u32 value);
void AvShowTargetCursor(const GrVec3 &position, u32 plane);
void AvSetSkillTextPref(u32 value);
u32 AvGetSkillTextPref();
// The full-detail preference: other players' characters are built at the own character's detail.
void AvSetFullDetailPref(u32 value);
u32 AvGetFullDetailPref();
// Screen points are clip coordinates (-1..1).
u32 AvPickAgent(u32 mask, f32 screenX, f32 screenY);
AvAgent *ManagerPickAgent(u32 mask, f32 screenX, f32 screenY);
AvAgent *AvPickAlongRay(u32 mask, const GrVec3 &origin, const GrVec3 &direction);
u32 AvTargetNearest(u32 mask);
u32 AvTargetNext(u32 mask);
u32 AvTargetPrevious(u32 mask);
u32 AvTargetRight(u32 mask);
u32 AvTargetLeft(u32 mask);
void AvTargetClear();

// Fills the seams of the modules below that wait for the agent view.
void AvRegister();
