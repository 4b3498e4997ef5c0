// The character view: the record of a character agent (AvChar), the character data of every agent id
// (kept before, during and after a record), the animation tables of character models and the choice of
// what a character plays, the queues of actions and effects that put the server's reports on screen in
// step with the animations, and the per-frame update and render of a character with its status bar.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/text/text.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avseam.h"
#include "game/agentview/avtrigger.h"
#include "game/char/cli/chclicontext.h"

#include <cstddef>

// ---- character data ---------------------------------------------------------------------------------------

// One statistic as fractions of its maximum.
struct AvCharStat {
    f32 reportedRate;  // per second
    f32 appliedRate;   // per second
    f32 reportedValue; // last reported by the server, 0..1
    f32 appliedValue;  // after locally applied damage and healing
    u32 maximum;       // points; 0 = not reported
};

namespace IAgentView {
struct CCharData {
    u16 guild;
    u8 primary;
    u8 secondary;
    u8 level; // 255: not reported
    u8 teamColor;
    u8 pose;
    AvCharStat stats[AV_CHAR_STATS];
    u32 status;
};
} // namespace IAgentView
using AvCharDataEntry = IAgentView::CCharData;

constexpr u32 CHAR_STATUS_REPORTED = 0x80008892; // the bits the interface hears about

// Defaults: all zero, level 255, both values of both stats 1.0; a reset keeps the pose.
void AvCharDataSetDefaults(AvCharDataEntry *data, bool keepPose);
// The entry of the agent id, created on first use; null for ids past the agent view's limit.
AvCharDataEntry *AvCharDataGet(u32 agentId);
const AvCharDataEntry *AvCharDataFind(u32 agentId);
bool AvCharDataExists(u32 agentId);
void AvCharDataReset(u32 agentId);
void AvCharDataRelease();
// The shown fraction: min(reported, applied) clamped to 0..1.
f32 AvCharStatShown(const AvCharStat &stat);
// v + d, at most 1; below the lower bound (0 when v > 0, else v itself) it is the bound. Returns the delta.
f32 AvCharClampAdd(f32 *value, f32 delta);
void AvCharStatAdvance(AvCharStat *stat, f32 elapsedSeconds);
// A new maximum: value and rate pairs keep their points where they can.
void AvCharStatSetMaximum(AvCharStat *stat, u32 maximum);
void AvCharAdvanceAllData(f32 elapsedSeconds);
void AvCharFillStatus(const AvCharDataEntry *data, u32 stat, AvCharStatus *out);

// The data setters shared by the records and their agent-id twins (see the record's setters below).
f32 AvCharDataDamage(AvCharDataEntry *data, f32 amount, u32 flags);
f32 AvCharDataChangeStat(AvCharDataEntry *data, u32 stat, f32 delta);
f32 AvCharDataChangeEnergy(AvCharDataEntry *data, f32 delta);
// Status flags; zeroes the applied values and rates of both stats when death is set (newly set only).
void AvCharDataSetStatus(AvCharDataEntry *data, u32 status, bool onlyNewDeath);

// ---- animation --------------------------------------------------------------------------------------------

constexpr i32 CHAR_ANIMATIONS = 63;
constexpr u32 CHAR_STANCES = 12;
constexpr i32 SEQ_INDEX_UNDEFINED = -1;
constexpr u32 CHAR_ANIM_TABLE_MAX_RUNS = 1u << 16;
constexpr u32 CHAR_ANIM_TABLE_SLOTS_MAX = 1024;
constexpr u32 CHAR_ANIM_PURGE_MS = 15000;
constexpr u32 CHAR_ANIM_IDLE_MS = 60000;
constexpr f32 CHAR_ANIM_RATE_LIMIT = 50.0f;

struct AvCharKind {
    i32 base[2]; // -1 absent; negative bases never resolve
    u32 priority;
    bool exactFirst;
    u32 stateBits;
    bool keeps20;
    u32 playFlags;
};
const AvCharKind &AvCharGetKind(i32 kind);
// The letter value of a stance letter and the animation id of a base in a stance.
u32 AvCharLetterValue(char letter);
u32 AvCharAnimationId(u32 base, char letter);
char AvCharStanceLetter(u32 stance);
const u8 *AvCharStancePreferences(u32 stance);

class CCharAnimTable {
public:
    struct Run {
        u32 id;
        u32 first;
        u32 count;
    };
    // From a model's sequence ids (in table order) and action-point ids; emote: the class keeps idle emotes.
    CCharAnimTable(const wchar *name, const u32 *sequenceIds, u32 sequenceCount, const u32 *actionPoints,
                   u32 actionPointCount, bool emoteFlag);
    CCharAnimTable(const CCharAnimTable &) = delete;
    CCharAnimTable &operator=(const CCharAnimTable &) = delete;

    u32 GetRefCount() const { return m_refCount; }

    wchar m_name[260];
    TArray<Run> m_dataArray;
    i32 m_lookup[CHAR_STANCES * CHAR_ANIMATIONS]; // -2 unresolved, -1 no animation, else a run index
    TArray<u32> m_emotes;
    TArray<u32> m_actionPoints;
    u32 m_refCount = 0;
    TLink m_idleLink;
    u32 m_releaseMs = 0;
};

struct AvCharResolved {
    bool found;
    i32 animationId;
    i32 seqIndex;
};

// The shared table of a model (a new reference); emoteFlag: bit 0x200 of the class flags.
CCharAnimTable *CharAnimTableGet(HModel model, bool emoteFlag);
// The same, keyed by name, for a table built from its ids (tests and tools).
CCharAnimTable *CharAnimTableGetFromIds(const wchar *name, const u32 *sequenceIds, u32 sequenceCount,
                                        const u32 *actionPoints, u32 actionPointCount, bool emoteFlag);
void CharAnimTableRelease(CCharAnimTable *table);
void CharAnimTableClear();
u32 CharAnimTableCount();
AvCharResolved CharAnimResolve(CCharAnimTable *table, u32 stance, i32 kind);
i32 CharAnimFindFirst(const CCharAnimTable *table, u32 stance, u32 base);
bool CharAnimHasActionPoint(const CCharAnimTable *table, u32 id);
i32 CharAnimRandomEmote(const CCharAnimTable *table);
bool CharAnimHasId(const CCharAnimTable *table, u32 id, u32 *first, u32 *count);

// Stance and weapon sound class from the hand item types (46 = empty); twoHanded: the main-hand answer of
// the two-handed test; weaponSoundClass: the item's own class for types 22 and 26.
void AvCharStanceFromItems(u32 mainType, u32 offType, bool twoHanded, u32 weaponSoundClass, u32 *stance,
                           u32 *soundClass);
// Direction index 0..7 and the movement kind of a velocity for a facing.
u32 AvCharMoveDirection(f32 vx, f32 vy, f32 fx, f32 fy);

// ---- the record -------------------------------------------------------------------------------------------

constexpr u32 AV_CHAR_VIEW_COMBAT = 0x1;
constexpr u32 AV_CHAR_VIEW_NPC_MARKER = 0x2;
constexpr u32 AV_CHAR_VIEW_OWN = 0x4;
constexpr u32 AV_CHAR_VIEW_DEAD = 0x8;
constexpr u32 AV_CHAR_VIEW_EMOTE_PROP = 0x40;
constexpr u32 AV_CHAR_VIEW_DANCER = 0x80;
constexpr u32 AV_CHAR_VIEW_APPEARANCE6 = 0x200;
constexpr u32 AV_CHAR_VIEW_TINT = 0x400;
constexpr u32 AV_CHAR_VIEW_TINT_KEPT = 0x800;
constexpr u32 AV_CHAR_VIEW_TINT_SUPPRESSED = 0x1000;
constexpr u32 AV_CHAR_VIEW_HIT_FLASH = 0x2000;
constexpr u32 AV_CHAR_VIEW_IN_WATER = 0x4000;
constexpr u32 AV_CHAR_VIEW_DEEP_WATER = 0x8000;
constexpr u32 AV_CHAR_VIEW_DEATH_PENDING = 0x10000;
constexpr u32 AV_CHAR_VIEW_PARTY = 0x20000;
constexpr u32 AV_CHAR_VIEW_POSE_HELD = 0x40000;
constexpr u32 AV_CHAR_VIEW_RESTART = 0x100000;
constexpr u32 AV_CHAR_VIEW_SEQ_CHANGED = 0x200000;
constexpr u32 AV_CHAR_VIEW_LOCAL_CONTROLLED = 0x400000;

constexpr u32 AV_CHAR_STATE_CASTING = 0x1;
constexpr u32 AV_CHAR_STATE_EMOTE = 0x2;
constexpr u32 AV_CHAR_STATE_LOOPS = 0x4;
constexpr u32 AV_CHAR_STATE_MOVING = 0x8;
constexpr u32 AV_CHAR_STATE_KNOCKED = 0x10;
constexpr u32 AV_CHAR_STATE_ATTACKS = 0x20;
constexpr u32 AV_CHAR_STATE_TRIGGER_END = 0x40;
constexpr u32 AV_CHAR_STATE_TRIGGER_FOOT = 0x80;
constexpr u32 AV_CHAR_STATE_TRIGGER_4 = 0x100;
constexpr u32 AV_CHAR_STATE_TRIGGER_5 = 0x200;
constexpr u32 AV_CHAR_STATE_BUSY = 0x400;

// Trigger kinds of a character record.
constexpr i32 AV_CHAR_TRIGGER_COMBAT_END = 1;
constexpr i32 AV_CHAR_TRIGGER_ANIM_END = 3;
constexpr i32 AV_CHAR_TRIGGER_PROJECTILE = 6;
constexpr i32 AV_CHAR_TRIGGER_END_WAIT = 7;
constexpr i32 AV_CHAR_TRIGGER_HIT = 8;
constexpr i32 AV_CHAR_TRIGGER_FIDGET = 9;
constexpr i32 AV_CHAR_TRIGGER_FOOTSTEP = 10;
constexpr i32 AV_CHAR_TRIGGER_PROJECTILE_WAIT = 14;
constexpr i32 AV_CHAR_TRIGGER_LINK_FADED = 21;

constexpr u32 AV_ITEM_TYPE_EMPTY = 46;
constexpr u32 AV_DISPATCH_ROUNDS = 500;
constexpr u32 AV_FLUSH_ROUNDS = 100;
constexpr f32 AV_WATER_DEEP = 24.0f;
constexpr u32 AV_STATUS_BAR_VERTICES = 16;
constexpr u32 AV_STATUS_BAR_INDICES = 24;

struct AvStatusBar {
    void *dynaset; // HGrDynaset
    HGrModel bar;
    HGrModel pointer;
    f32 fill;
    i32 style;
};

// A model hung on an action point of the character (weapons shown or sheathed, auras, markers, props).
struct AvLinkObject {
    i32 kind;
    i32 key;
    bool fading; // its particles die out before it goes
    HModel models[2];
    u32 points[2];
    TLink link;
};

// An effect model waiting for its file before it is built on (or beside) its owner.
constexpr u32 AV_GHOST_MODE_ATTACH = 0x1;   // hang it on the owner's model at its link point
constexpr u32 AV_GHOST_MODE_SCALE = 0x2;    // scaled by the owner's radius / 14
constexpr u32 AV_GHOST_MODE_FOLLOW = 0x4;   // a free ghost follows the owner
constexpr u32 AV_GHOST_MODE_AT_POINT = 0x8; // a free ghost at the position
// The wake's sequences while the character moves and while it stands.
constexpr u32 AV_WAKE_SEQ_MOVING = 0x58EF8DB8, AV_WAKE_SEQ_STILL = 0xC45A93E0;
class AvChar;
struct AvPendingGhost {
    AvChar *owner = nullptr;
    f32 length = 0;
    u32 fileId = 0;
    TLink link;
    u32 mode = 0;
    u32 sequence = 0; // the sequence id (or attach value)
    u32 teamColor = 0;
    u32 ghostFlags = 0;
    u32 modelFlags = 0;
    GrVec3 position{};
    u32 concerned = 0; // the agent the effect concerns
};

struct AvAttachedSound {
    void *sound; // HSnd
    TLink link;
};

class AvChar : public AvAgent {
public:
    AvChar(u32 agentId, u32 classWord, u32 allegiance, u32 player);
    ~AvChar() override;

    void GetMarkerStyle(u32 state, AvMarkerStyle *style) override;
    void GetLabel(AvLabel *label, u32 extra[5]) override;
    void Update(f32 elapsedSeconds) override;
    void FlushPending() override;
    bool HitTest(const GrVec3 &origin, const GrVec3 &direction, f32 *distance) override;
    bool Render(bool culled, f32 elapsedSeconds, TArray<HGrModel> *models) override;
    u32 MatchFilter(u32 mask, f32 *score) override;
    void OnTrigger(void *trigger) override;

    TListDeclare<AvActionChar, offsetof(AvActionChar, queueLink)> m_actionQueue;
    TListDeclare<AvActionChar, offsetof(AvActionChar, queueLink)> m_actionSidelineQueue;
    i32 m_animation = CHAR_ANIMATIONS;
    f32 m_animRate = 1.0f;
    CCharAnimTable *m_animTable = nullptr;
    CCharAnimTable *m_morphAnimTable = nullptr;
    f32 m_attackInterval = 0;
    f32 m_attackModifier = 1.0f;
    i32 m_charClass;
    i32 m_morphModel = 0;
    void *m_composite = nullptr;
    void *m_morphComposite = nullptr;
    AvCharDataEntry *m_data = nullptr;
    AvCharDataEntry m_dataVisible;
    TListDeclare<AvEffectChar, offsetof(AvEffectChar, queueLink)> m_effectQueue;
    f32 m_fade = 1.0f, m_fadeRate = 1.0f, m_fadeTarget = 1.0f;
    u32 m_animState = 0;
    u32 m_viewFlags = 0;
    AvStatusBar m_statusBar{};
    TListDeclare<AvLinkObject, offsetof(AvLinkObject, link)> m_linkObjects;
    void *m_lipSyncSound = nullptr;
    TArray<TextCoded> m_nameText{16}; // the display name when composed
    u32 m_player;
    f32 m_seqDuration = 1.0f;
    i32 m_seqId = -1;
    i32 m_seqIndex = SEQ_INDEX_UNDEFINED;
    void *m_shadow = nullptr;
    TListDeclare<AvAttachedSound, offsetof(AvAttachedSound, link)> m_attachedSounds;
    void *m_charSound = nullptr;
    AvTriggerList m_triggerList;
    u8 m_comboState = 0;
    u8 m_allegiance;
    u8 m_weaponSoundClass = 0;
    u8 m_streakClass = 0;
    u16 m_skill = 0;
    u32 m_activationOverride = 0; // float bits: the next cast's activation time (0: none)
    u8 m_stance = 0;
    u8 m_mainType = AV_ITEM_TYPE_EMPTY, m_offType = AV_ITEM_TYPE_EMPTY;
    u16 m_mainItem = 0, m_offItem = 0;
    // The class flags (word 4 of the class record) read at creation.
    u32 m_classFlags = 0;
    u32 m_reportedValues[AV_CHAR_REPORTED_VALUES] = {};
};

void AvCharReleaseShadow(AvChar *c);

// The record of an agent id when it is a character view (null otherwise).
AvChar *AvCharFind(u32 agentId);
AvChar *AvCharFromAgent(AvAgent *agent);
AvChar *AvCharGetWorld();

// Module start and stop (the agent view's AvInitialize and AvShutdown).
void AvCharModuleStart();
void AvCharModuleStop();
bool AvCharModuleIsStarted();

// Animation of a record.
CCharAnimTable *AvCharAnimTable(const AvChar *c);
u32 AvCharKindPriority(i32 kind);
void AvCharPlay(AvChar *c, i32 kind, i32 animationId, i32 seqIndex, f32 seconds);
void AvCharPlaySequence(AvChar *c, i32 animationId, i32 seqIndex, f32 seconds);
void AvCharPlayKind(AvChar *c, i32 kind);
void AvCharPlayKindTimed(AvChar *c, i32 kind, f32 seconds);
i32 AvCharChooseMoveKind(const AvChar *c);
i32 AvCharChooseIdleKind(const AvChar *c);
i32 AvCharChooseStationaryKind(const AvChar *c);
void AvCharAnimEnded(AvChar *c, i32 kind);
void AvCharApplySequence(AvChar *c);
void AvCharHoldPose(AvChar *c, bool on);
i32 AvCharPlayScripted(AvChar *c, u32 animationId, bool loop, u32 variant);
void AvCharEndScripted(AvChar *c);
void AvCharSetStance(AvChar *c, u32 stance);
void AvCharArmFidget(AvChar *c);
void AvCharCancelTriggers(AvChar *c, i32 type);
// Fires the record's pending timers present now (a flush cancels fidgets and footsteps, a catch-up skips
// them).
void AvCharFireTriggers(AvChar *c, bool flushing);
AvTrigger *AvCharFindTrigger(AvChar *c, i32 type);
AvTrigger *AvCharArmTrigger(AvChar *c, i32 type, f32 delay, void *value);
void AvCharEnterCombat(AvChar *c);
void AvCharLeaveCombat(AvChar *c);

// Update and render pieces.
void AvCharSetFade(AvChar *c, f32 target, u32 milliseconds);
void AvCharUpdateWater(AvChar *c);
void AvCharRefreshPartyFlag(AvChar *c);
f32 AvCharCheckScale(const AvChar *c, f32 scale);
u32 AvCharGetMarkerColor(const AvChar *c);
// The marker colour, or with light its light variant (team colours).
u32 AvCharGetMarkerColorLight(const AvChar *c, bool light);
// Team colours and tabards on the model (once it was drawn), shown or suppressed; glows; NPC marks.
void AvCharRefreshTint(AvChar *c);
// The name the label shows: the character client's, with the guild's tag for players, as a dead one's for
// dead non-player characters (valid until the record's next call).
const TextCoded *AvCharGetName(AvChar *c);
// The composite of the class (players: of the appearance, by default the class record's), replacing the old
// one with its link objects and animation table; a morphed character keeps showing its morph.
void AvCharBuildComposite(AvChar *c, u32 classWord, const u32 *appearance);
// The composite built again for a new appearance with its items kept.
void AvCharRebuildComposite(AvChar *c, u32 appearance);
void AvCharShowTeamColor(AvChar *c, bool on);
void AvCharSetGlow(AvChar *c, u32 index);
void AvCharShowNpcMarker(AvChar *c, u32 id);
void AvCharHideNpcMarker(AvChar *c);
// The status bar and the target pointer take the marker colour.
void AvCharRefreshBarColor(AvChar *c);
// The status bar's sixteen vertices for a fill and style: position and two texture-coordinate pairs each.
struct AvStatusBarVertex {
    GrVec3 position;
    f32 uv0[2];
    f32 uv1[2];
};
void AvCharBuildStatusBar(f32 fill, i32 style, AvStatusBarVertex out[AV_STATUS_BAR_VERTICES],
                          u16 indices[AV_STATUS_BAR_INDICES]);
void AvCharAdvanceBob(f32 elapsedSeconds);
f32 AvCharGetBobPhase();

// Equipment, link objects, morphs, talk and the character's own sounds.
AvLinkObject *AvCharAttach(AvChar *c, i32 kind, i32 key, u32 fileId, f32 scale, u32 flags);
void AvCharDetach(AvChar *c, i32 kind, i32 key);
void AvCharDetachKind(AvChar *c, i32 kind);
void AvCharDetachAllBut(AvChar *c, bool immediate, i32 kind);
void AvCharLinkFaded(AvChar *c, AvLinkObject *object);
void AvCharReleaseLinkObjects(AvChar *c);
u32 AvCharLinkObjectCount(const AvChar *c, i32 kind); // kind < 0: all
void AvCharLinkPoolRelease();
// The item in the composite's slot (slots 0 and 1 also in the morph's).
void AvCharSetSlot(AvChar *c, u32 slot, u32 itemId);
void AvCharSetHands(AvChar *c, u32 mainItem, u32 offItem);
void AvCharUpdateWeaponDisplay(AvChar *c);
void AvCharUpdateSheathing(AvChar *c);
// False (logged) for an item the item client does not know.
bool AvCharEquip(AvChar *c, u32 slot, u32 itemId);
void AvCharUnequip(AvChar *c, u32 slot);
u32 AvCharGetArmorFlags(const AvChar *c, u32 slot);
void AvCharMorph(AvChar *c, u32 modelId);
// A copy for interface previews (new handles): a morphed character's morph, a player's composite of its
// class appearance with the nine slot items, others their class's; the model starts the doll sequence.
constexpr u32 AV_DOLL_SEQUENCE = 0x8985FC38;
void AvCharMakeDoll(AvChar *c, HModel *model, void **composite);
void AvCharUnmorph(AvChar *c);
// Effect models (built now or when their file is ready; the pending ones are retried every frame).
AvPendingGhost *AvCharQueueGhost(AvChar *c, u32 fileId, u32 value, f32 length, u32 mode);
void AvCharSubmitGhost(AvPendingGhost *pending);
void AvCharRetryPendingGhosts();
void AvCharDropPendingGhosts(const AvChar *c);
u32 AvCharPendingGhostCount();
void AvCharPendingGhostsRelease();
// The effect model of the file on the character (the concerned agent may be 0).
void AvCharSpawnEffect(AvChar *c, u32 fileId, u32 concerned);
// The attached, character and lip-sync sounds each frame: moved with the character, released when done;
// the talk deformer follows the lip-sync sound's level.
constexpr u32 AV_TALK_DEFORMER = 0x339EC012;
void AvCharUpdateSounds(AvChar *c);
void AvCharStartLipSync(AvChar *c, void *sound);
void AvCharStopLipSync(AvChar *c);
void AvCharPlaySound(AvChar *c, const wchar *file, u32 flags);

// The sound class of a weapon's item type (impacts and swings).
u32 AvItemTypeSoundClass(u32 itemType);

// Queues.
AvActionChar *AvCharQueueAction(AvChar *c, u32 code);
AvEffectChar *AvCharQueueEffect(AvChar *c, u32 code);
void AvCharArmSecondHand();
void AvCharRunAfterActions(void (*callback)());
void AvCharApplyEffects(AvChar *c);
void AvCharPumpActions(AvChar *c);
void AvCharRunActions(AvChar *c);
void AvCharApplyActionEffects(AvActionChar *action);
void AvCharFreeAction(AvActionChar *action);
bool AvCharSequenceStalled();
// Empties the global sequence (module stop).
void AvCharQueueStop();
u32 AvCharGlobalSequenceCount();

// The agent view's record seam and module seam members that the character view provides.
const AvRecordProcs &AvCharRecordProcs();
const AvModuleProcs &AvCharModuleProcs();

// ---- combat, status, death and emote visuals ---------------------------------------------------------

// Trigger kinds of the combat and status visuals (their state bits: 4 0x100, 5 0x200).
constexpr i32 AV_CHAR_TRIGGER_ATTACH_DRAWN = 2;
constexpr i32 AV_CHAR_TRIGGER_WAITED_ATTACK = 4;
constexpr i32 AV_CHAR_TRIGGER_CAST_ONE_SHOT = 5;
constexpr i32 AV_CHAR_TRIGGER_HIT_FLASH_END = 13;
constexpr i32 AV_CHAR_TRIGGER_PICK_UP = 16;
constexpr i32 AV_CHAR_TRIGGER_SWING = 18;
constexpr i32 AV_CHAR_TRIGGER_GET_UP = 19;

constexpr u32 AV_FLINCH_CRITICAL = 0x1;
constexpr u32 AV_FLINCH_NO_FLINCH = 0x10000;
constexpr u32 AV_FLINCH_REACTED = 0x20000;
constexpr u32 AV_FLINCH_SILENT = 0x40000;
constexpr u32 AV_FLINCH_ITEM_SOUND = 0x80000;

// Two 32-bit words in a trigger's value.
inline void *AvTriggerWords(u32 a, u32 b) {
    return (void *)(((uintptr_t)b << 32) | a);
}
inline u32 AvTriggerWord(const AvTrigger *t, u32 index) {
    return (u32)((uintptr_t)t->value >> (32 * index));
}

// Cancels the first (or every) pending trigger of the kind that holds no actions.
void AvCharCancelTrigger(AvChar *c, i32 type);
void AvCharPlayTimedAttack(AvChar *c, i32 kind, i32 animationId, i32 seqIndex, bool secondHand, f32 duration,
                           u32 streakClass, u32 grade, u32 *actionWord);
void AvCharSetAttackSpeed(AvChar *c, f32 interval, f32 modifier);
void AvCharFlinch(AvChar *attacker, u32 victim, u32 flags, u32 parameter);
void AvCharSpawnHitEffect(AvChar *victim, u32 source, u32 variant);
void AvCharShowDamage(AvChar *c, u32 source, f32 amount, f32 applied, u32 skill, u32 style);
void AvCharStartHitFlash(AvChar *c);
void AvCharEndHitFlash(AvChar *c);
// An effect file as a one-shot ghost at the character (flags: ghost flags).
void AvCharSpawnFile(AvChar *c, u32 fileId, u32 ghostFlags);
// The visuals of an action (the queue frees it afterwards) and of an effect (what it changes in the shown
// data is the queue's); false when the code has none here.
bool AvCharShowCombatAction(AvChar *c, AvActionChar *action);
bool AvCharShowStatusAction(AvChar *c, AvActionChar *action);
void AvCharShowEffect(AvChar *c, AvEffectChar *effect);
// The handlers of the combat and status trigger kinds; false for other kinds.
bool AvCharOnCombatTrigger(AvChar *c, AvTrigger *trigger);
bool AvCharOnStatusTrigger(AvChar *c, AvTrigger *trigger);
void AvCharLaunchProjectile(AvChar *c, AvActionChar *action);
// Status flags, knock-downs, death and resurrection.
void AvCharSetStatus(AvChar *c, u32 status);
void AvCharKnockDown(AvChar *c, f32 seconds);
// Items dropped by a character fall out of it when it is shown dead (pairs of item and source agent).
void AvCharAddPendingDrop(u32 itemAgentId, u32 sourceAgentId);
void AvCharStartPendingDrops(AvChar *c);
u32 AvCharPendingDropCount();
void AvCharFreePendingDrops();
// An emote's props and dance partner go (the character plays something else).
void AvCharEndEmote(AvChar *c);
void AvCharReleaseDancers();
