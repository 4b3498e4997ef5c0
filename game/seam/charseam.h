// The game's calls into the character client (game/char), which is not built yet: the preference store's
// character blob, and the interface's players, controlled character, heroes, professions, attributes and
// titles. Each member says what its default answers while there is no character client. The character
// client sits above the game start and below the interface: it registers this one table from its own
// registration call. Tests register recording tables and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/text/text.h"

// A title track of the controlled character: its current tier's rank and flags, and the track's rank
// divisor (the seventh word of the track head the server sends).
struct CharCliTitleTrack {
    u32 tierRank;
    u32 tierFlags;
    u32 rankDivisor;
};

// A walking target: a map point, its path plane (-1: a target the walking keys set by a direction) and a
// value sent beside it.
struct CharCliPoint {
    f32 x, y;
    i32 plane;
    u32 extra;
};

struct BuffSource;
struct CharAccountInfo;
struct CharAttrib;
struct CharTitle;
struct ConstTitleTier;
struct BuffTarget;
struct CharHeroActivation;
struct CharHeroData;
struct CharMarker;
struct CharPetData;

struct GameCharCliProcs {
    // CharCliSendPrefBlob(count, bytes): sends the preference store's character blob to the game server
    // while a character is played. Default: nothing is sent (the blob is dropped, as with no character
    // connection).
    void (*charCliSendPrefBlob)(u32 count, const void *bytes);
    const wchar *(*charCliPlayerGetName)(u32 playerId); // Default: an empty name.
    u32 (*charCliAgentGetControlled)();                 // Default: no controlled agent (0).
    u32 (*charCliGetLevel)(u32 agent);                  // Default: level 0.
    // Heroes: the hero index of an agent, or (u32)-1 (default: no agent is a hero); the activated heroes'
    // agents (default: none); non-zero when the agent is a hero (default: 0).
    u32 (*charCliHeroIndexByAgent)(u32 agentId);
    void (*charCliHeroEnum)(TArray<u32> *agentIds);
    u32 (*charCliHeroGetByAgent)(u32 agentId);
    u32 (*charCliAgentGetPrimaryProfession)(u32 agentId);        // Default: profession 0.
    u32 (*charCliAgentGetProfessionSecondary)(u32 agentId);      // Default: profession 0.
    i32 (*charCliAgentGetAttribute)(u32 agentId, u32 attribute); // Default: attribute level 0.
    // The track of the title among the controlled character's tracks that have points; false when none.
    // Default: false.
    bool (*charCliTitleFind)(u32 title, CharCliTitleTrack *track);
    u32 (*charCliIsPvpCharacter)(); // Default: not a PvP character (0).
    // The HUD's players, targets and skill bars.
    u32 (*charCliPlayerFindByName)(const wchar *plainName); // Default: no player (0).
    u32 (*charCliPlayerGetAgent)(u32 playerId);             // Default: no agent (0).
    // Whether an agent is a valid target of a skill's target kind. Default: no (false).
    bool (*charCliTargetTypeTest)(u32 targetType, u32 agentId);
    // Skill bars, per agent and hot key (< 8). Defaults: an empty hot key (skill and copy 0), adrenaline 0,
    // not disabled, not pending, not active, no recharge left (0).
    void (*charCliSkillHotkeyGet)(u32 agentId, u32 hotkey, u32 *skillId, u32 *copy);
    u32 (*charCliSkillGetAdrenaline)(u32 agentId, u32 hotkey);
    u32 (*charCliSkillIsDisabled)(u32 agentId, u32 hotkey);
    u32 (*charCliSkillIsPending)(u32 agentId, u32 hotkey);
    u32 (*charCliSkillIsActive)(u32 agentId, u32 hotkey);
    u32 (*charCliSkillGetRechargeRemaining)(u32 agentId, u32 hotkey); // ms; 0x7fffffff: until further notice
    // Requests on a skill bar (a hero's use on a target, its stop; placing and exchanging skills). Defaults:
    // nothing is sent or changed.
    void (*charCliSkillUseHotkey)(u32 agentId, u32 hotkey, u32 targetId);
    void (*charCliSkillStopActive)(u32 agentId, u32 hotkey);
    void (*charCliSkillSetHotkey)(u32 agentId, u32 hotkey, u32 skillId, u32 copy);
    void (*charCliSkillSwapHotkeys)(u32 agentId, u32 hotkey1, u32 hotkey2);
    u32 (*charCliSkillInventoryGetCopies)(u32 skillId); // Default: not known (0 copies).
    // Uses the controlled character's hot key on a target (0: none) with the party-call flag: 0 when sent,
    // else a refusal code. Default: not sent (2, as with no map).
    u32 (*charCliUseSkill)(u32 agentId, u32 hotkey, u32 targetId, u32 callFlag);
    void (*charCliSendCommanderSkill)(u32 agentId,
                                      u32 hotkey);            // A hero's hot key on or off. Default: nothing.
    void (*charCliSendTargetCall)(u32 callKind, u32 agentId); // Default: nothing is sent.
    // The world map: the maps the character has unlocked (bit m % 32 of word m / 32), the explored cells of
    // the current world (columns, a multiple of 32, and rows) with their bits (row-major, 32 a word), and
    // whether a quest is active, out its id, marker position {x, y, z, plane} (+infinity: none) and map (each
    // out may be null). Defaults: nothing unlocked and nothing explored (no words, 0 x 0); no active quest.
    void (*charCliGetUnlockBits)(const u32 **words, u32 *wordCount);
    void (*charCliMapGetDims)(u32 *columns, u32 *rows);
    void (*charCliMapGetBits)(const u32 **words, u32 *wordCount);
    bool (*charCliQuestGetActive)(u32 *questId, float *position, u32 *mapId);
    // The location tags: bit sets by map id of the missions completed and with their bonus, in normal and
    // hard mode, and of the maps hard mode has been won on; a mission's 2-bit status in either mode.
    // Defaults: empty sets (no words); status 0.
    void (*charCliMissionsCompleted)(const u32 **words, u32 *wordCount);
    void (*charCliMissionsBonus)(const u32 **words, u32 *wordCount);
    void (*charCliMissionsCompletedHard)(const u32 **words, u32 *wordCount);
    void (*charCliMissionsBonusHard)(const u32 **words, u32 *wordCount);
    void (*charCliGetHardModeBitSet)(const u32 **words, u32 *wordCount);
    void (*charCliGetQuestBitSet)(const u32 **words, u32 *wordCount); // quests done; default: none
    u32 (*charCliMissionGetStatus)(u32 mapId);
    u32 (*charCliMissionGetStatusHard)(u32 mapId);
    // The controlled character's walking: its facing ((0, 0) without one), a new facing, a walk along a
    // direction (scaled; forward and side signs; report: send it to the server), a walk to a point, a turn
    // at a rate, a stop, whether it moves, and a walk-to-point request the server carries out. Defaults:
    // facing (0, 0), nothing moves, nothing is sent, not moving (0).
    void (*charCliControlledGetDirection)(f32 *x, f32 *y);
    void (*charCliControlledSetDirection)(f32 x, f32 y);
    void (*charCliControlledWalkDirection)(const f32 direction[2], f32 scale, i32 forward, i32 side,
                                           u32 report);
    void (*charCliControlledWalkTo)(const CharCliPoint *point);
    void (*charCliControlledTurn)(f32 value);
    void (*charCliControlledStop)();
    u32 (*charCliControlledIsMoving)();
    void (*charCliSendWalkToPoint)(const CharCliPoint *point);
    // World actions on an agent (attack, talk, interact, pick up, use), with the party-call value where the
    // message has one; the client refuses them while its character is busy or outside game maps. Defaults:
    // nothing is sent.
    void (*charCliSendCoreAction36)(u32 agentId, u32 value);
    void (*charCliSendCoreAction49)(u32 agentId);
    void (*charCliSendCoreAction55)(u32 agentId, u32 value);
    void (*charCliSendCoreAction61)(u32 agentId, u32 value);
    void (*charCliSendCoreAction79)(u32 agentId, u32 value);
    u32 (*charCliAgentGetBundle)(u32 agentId); // The bundle an agent carries. Default: none (0).
    // Equipment of the controlled character and of its heroes: equip an item; take the item of an equipment
    // slot off into a bag (bag id, slot). Defaults: nothing is sent.
    void (*charCliEquipItem)(u32 itemId);
    void (*charCliHeroEquipItem)(u32 heroAgentId, u32 itemId);
    void (*charCliUnequipItem)(u32 equipSlot, u32 bagId, u32 slot);
    void (*charCliHeroUnequipItem)(u32 heroAgentId, u32 equipSlot, u32 bagId, u32 slot);
    // The inventory of an activated hero's record by the hero's agent. Default: none (0).
    u32 (*charCliHeroGetInventoryId)(u32 heroAgentId);
    // The agents' looks for the dolls: an agent's coded name (default: none, null), its character costume
    // record (default: none, null), one of the record's five appearance parts (false when the part is not
    // set; default: none set), and the controlled character's display bits (CHAR_STATS_VIS; default 0xFF,
    // everything shown).
    const wchar *(*charCliAgentGetName)(u32 agentId);
    const void *(*charCliAgentGetTabard)(u32 agentId);
    bool (*charCliAgentGetCostumePart)(u32 agentId, u32 part, u32 *value, u32 *extra);
    u32 (*charCliGetStatsVis)();
    // The controlled character's published stats (< 15; 0 the experience, 9 the level bar's value), and the
    // step of the experience table that holds an experience (its low and high bounds). Defaults: 0; the
    // step (0, 0).
    i32 (*charCliStatGet)(u32 stat);
    void (*charCliExperienceGetSkillRange)(u32 experience, u32 *low, u32 *high);
    // The weapon sets: a request for another set, putting the carried bundle down, and the party call of a
    // set's weapon and off-hand items. Defaults: nothing is sent.
    void (*charCliSendEquipSetSelect)(u32 set);
    void (*charCliDropBundle)();
    void (*charCliSendWeaponSetCall)(u32 agentId, u32 weapon, u32 offHand);
    // The party call of a skill an agent used (the skill monitor). Default: nothing is sent.
    void (*charCliSendSkillMonitor)(u32 agentId, u32 skillId);
    // Buffs (game/char/cli/chclibuff.h): the next record after the cursor (0 starts) of those lying on an
    // agent and of those it keeps up; null at the end. Default: none (null).
    const BuffTarget *(*buffTargetEnum)(u32 agentId, u32 *cursor);
    const BuffSource *(*buffSourceEnum)(u32 agentId, u32 *cursor);
    // An agent's morale; 100 stands for none. Default: 100.
    u32 (*moraleGet)(u32 agentId);
    // The value of an agent's count effect, null without one. Default: null.
    const u32 *(*charCliEffectGetValue)(u32 agentId);
    // The current map's two mission counters. Defaults: 0.
    u32 (*charCliMissionCountA)();
    u32 (*charCliMissionCountB)();
    // The party calls of an effect on an agent and of a buff an agent keeps up, and dropping a buff the
    // controlled character keeps up. Defaults: nothing is sent.
    void (*charCliSendEffectCall)(u32 agentId, u32 skillId);
    void (*charCliSendBuffCall)(u32 sourceAgentId, u32 buffId);
    void (*charCliDropBuff)(u32 buffId);
    // The number of time slices of the match's score history (0: empty). Default: 0.
    u32 (*charCliScoreGetHistory)();
    // The quest log: the quest at a cursor (0 starts, one up for the next; -1 at the end), a quest's name (empty when
    // unknown), and how many mission entries the log holds. Defaults: no quests (-1, empty, 0).
    i32 (*charCliQuestEnum)(u32 cursor);
    const wchar *(*charCliQuestGetName)(u32 questId);
    u32 (*charCliQuestMissionCount)();
    // The quest log window: a quest's record (coded name and group text, flags; false when the log lacks
    // it), its details (false until the server sent them: coded description, objectives text and location,
    // and the map, 877 for none), the active quest's choice, the request for a quest's details and the
    // abandon request; the mission's objectives (the key at a cursor, 0 starts, -1 at the end; a key's coded
    // text and flags, false when absent). Defaults: no quests, no details, nothing is sent, no objectives.
    bool (*charCliQuestGetInfo)(u32 questId, const wchar **name, const wchar **groupText, u32 *flags);
    bool (*charCliQuestGetDescription)(u32 questId, const wchar **description, const wchar **objectives,
                                       const wchar **location, u32 *mapId);
    void (*charCliQuestSetActive)(u32 questId);
    void (*charCliQuestClearActive)();
    void (*charCliQuestSendChallengeAction)(u32 questId);
    void (*charCliQuestSendLogAction)(u32 questId);
    i32 (*charCliKeyedStringEnum)(u32 cursor);
    bool (*charCliKeyedStringGet)(u32 key, const wchar **text, u32 *flags);
    // The party panels: the account's heroes (the next record after the cursor, 0 starts; null at the end),
    // whether one is disabled, how many are active and how many may be; a pet by its agent (false when none)
    // and the next pet after the cursor (its agent, 0 at the end); the outpost's henchmen (the next known id
    // after the cursor, 0 at the end); the party's hard-mode value; an agent's monster flags; the hero
    // requests (add a hero, kick one or 38: every hero). Defaults: none, not disabled, none active, 7 may be,
    // no pets, no henchmen, 0, no flags; nothing is sent (0).
    const CharHeroData *(*charCliHeroDataEnum)(u32 *cursor);
    bool (*charCliHeroIsDisabled)(u32 hero);
    u32 (*charCliHeroGetActiveCount)();
    u32 (*charCliHeroGetMaxActive)();
    bool (*charCliPetGet)(u32 agent, CharPetData *out);
    u32 (*charCliPetEnum)(u32 *cursor, CharPetData *out);
    u32 (*charCliKnownIdEnum)(u32 cursor);
    u32 (*charCliGetPartyReadyValue)();
    u32 (*charCliAgentGetMonsterFlags)(u32 agentId);
    u32 (*charCliSendHeroAdd)(u32 hero);
    u32 (*charCliSendHeroKick)(u32 hero);
    // The observer panels: the automatic observer camera (game-server message 30 with the flag) and a ranking
    // of the observed teams now (UI_MSG_OBSERVER_PARTY_CHANGED; nothing without a follow target). Defaults:
    // nothing.
    void (*charCliSendOut30)(u32 value);
    void (*charCliObserverRefresh)();
    // The build templates: an agent's available secondary professions (a bit per profession), the next of
    // its attributes after the cursor (0 starts) with the rank bought (false at the end), and the requests
    // that apply a template: the secondary profession, the whole attribute set (count, ids, ranks) and the
    // skill bar (count, ids). Defaults: none (0), no attributes; nothing is sent.
    u32 (*charCliAgentGetSecondaryProfessionBits)(u32 agentId);
    bool (*charCliAgentEnumAttributes)(u32 agentId, u32 *cursor, u32 *attribute, u32 *rank);
    void (*charCliSendSecondProfession)(u32 agentId, u32 profession);
    void (*charCliAttribSendTemplate)(u32 agentId, u32 count, const u32 *attributes, const u32 *ranks);
    void (*charCliSkillSetBar)(u32 agentId, u32 count, const u32 *skills);
    // The mission map: a map marker by id and the next one after the cursor (0 starts; the client's marker
    // record; false when absent or at the end), the party flag's point (+infinity on both axes: none), an
    // activated hero's commanded point (false when the agent is no activated hero) and the request that the
    // view follow a marker. Defaults: no markers, no flag, no hero; nothing is sent.
    bool (*charCliMarkerGet)(u32 markerId, CharMarker *out);
    bool (*charCliMarkerEnum)(u32 *cursor, CharMarker *out);
    void (*charCliGetMapPingPos)(f32 point[2]);
    bool (*charCliHeroGetCommandPoint)(u32 agentId, f32 point[2]);
    void (*charCliSendViewMarker)(u32 markerId);
    // The compass: a minimap drawing's knots of a stroke (count {x, y} map-pixel pairs, at most 16), a hero's
    // flag (the hero's agent) and the party's flag at a point (+infinity on both axes clears it). The client
    // sends them only in game maps. Defaults: nothing is sent.
    void (*charCliSendMinimapDraw)(u32 strokeId, u32 count, const i32 *points);
    void (*charCliSendCompassMarker)(u32 heroAgentId, const CharCliPoint *point);
    void (*charCliSendCompassPing)(const CharCliPoint *point);
    // The commanders and the vote: an activated hero's record by its agent (CharCliHeroGetByAgent; null when
    // the agent is none), a hero's or pet's behaviour, its locked target (0 releases) and dropping the bundle
    // it carries; a vote against a character name (at most 31 characters) for a reason below 6. Defaults:
    // none (null); nothing is sent.
    const CharHeroActivation *(*charCliHeroGetActivation)(u32 agentId);
    void (*charCliSendCommanderMode)(u32 agentId, u32 mode);
    void (*charCliSendCommanderTarget)(u32 agentId, u32 targetId);
    void (*charCliSendCommanderClear)(u32 agentId);
    void (*charCliSendVote)(const wchar *name, u32 vote);
    // The NPC window and the blurb notices: a gadget's dialogue answer (game-server message 81; a character's
    // answer is charCliSendDialogAnswer), and the blurb list's entry at a cursor (0 starts; the coded text and
    // its flags; false at the end). Defaults: nothing is sent; no entries.
    void (*charCliSendNpcInteract)(u32 answer);
    bool (*charCliLabelEnum)(u32 *cursor, const wchar **text, u32 *flags);
    // The stylist and the mercenary roster: the new packed appearance of the played character (game-server
    // message 83), a player's plain character name (empty when unknown), a hero's pool record (null when not
    // in the pool) and the mercenary requests: a hero slot takes the played character with a chatter choice
    // (0..13), or is emptied. Defaults: nothing is sent; an empty name; no record.
    void (*charCliSetAppearance)(u32 appearance);
    const wchar *(*charCliPlayerGetCharacterName)(u32 playerId);
    const CharHeroData *(*charCliHeroDataGet)(u32 hero);
    void (*charCliHeroRosterSet)(u32 hero, u32 chatter);
    void (*charCliHeroRosterRemove)(u32 hero);
    // The attribute panels: an agent's attribute record (null without one), its unspent points, and the
    // requests that raise or lower one rank. Defaults: none (null, 0); nothing is sent.
    const CharAttrib *(*charCliAgentGetAttributeRecord)(u32 agentId, u32 attribute);
    i32 (*charCliAgentGetAttributePoints)(u32 agentId);
    void (*charCliAttribRaise)(u32 agentId, u32 attribute);
    void (*charCliAttribLower)(u32 agentId, u32 attribute);
    // The title page: the next title at or after the cursor with points (-1 at the end), a title's record,
    // its label and tip formats (message 245's two texts), its points, the requests to display a title (86)
    // or none (87), a value as the client formats it (a coded text), and a player's displayed title tier.
    // Defaults: no titles (-1, null, empty texts, 0); nothing is sent; text 0 (no text); tier 0.
    i32 (*charCliTitleEnum)(u32 cursor);
    const CharTitle *(*charCliTitleGet)(u32 title);
    const wchar *(*charCliTitleGetName)(u32 title);
    const wchar *(*charCliTitleGetDescription)(u32 title);
    u32 (*charCliTitleGetValue)(u32 title);
    void (*charCliSendTitleOut86)(u32 title);
    void (*charCliSendTitleOut87)();
    const wchar *(*charCliFormatValue)(u32 flags, u32 value);
    u32 (*charCliPlayerGetValue)(u32 playerId);
    // The faction page's maxima (factions 0-3) and the account page's record. Defaults: 0; null.
    u32 (*charCliGetFactionValue1)();
    u32 (*charCliGetFactionValue2)();
    u32 (*charCliGetFactionValue3)();
    u32 (*charCliGetFactionValue4)();
    const CharAccountInfo *(*charCliGetAccountInfo)();
    // Title tiers (a constant table, game/const/consttitletier.h, that the character client answers with): a
    // tier's row (null past the end) and its name for a gender, with or without its rank. Defaults: no tier
    // (null), text 0.
    const ConstTitleTier *(*charCliTitleTierGet)(u32 tier);
    const TextCoded *(*charCliTitleTierGetName)(u32 tier, u32 female, u32 withRank);
    // The merchant windows: a transaction (kind; gold given, the items given and their quantities; gold
    // received, the items received and their quantities), a dialog answer, and the local player's
    // eight-word data block (null when there is none). Defaults: nothing is sent; no data (null).
    void (*charCliTransactItems)(u32 kind, u32 goldGiven, u32 givenCount, const u32 *given, const u8 *givenQuantities,
                                 u32 goldReceived, u32 receivedCount, const u32 *received,
                                 const u8 *receivedQuantities);
    void (*charCliSendDialogAnswer)(u32 answer);
    const u32 *(*charCliPlayerGetData)(u32 playerId);
    const wchar *(*charCliPlayerGetNamePlain)(u32 playerId); // Default: no name (null).
    // The traders: a quote request (kind; price-list flag; gold given, the items given; gold received, the
    // items received; at most 16 items a list) and the withdrawal of a held or requested quote (kind); the
    // account's display name chosen among its characters' names (value, name). Defaults: nothing is sent.
    void (*charCliTransactQuote)(u32 kind, u32 priceList, u32 goldGiven, u32 givenCount, const u32 *given,
                                 u32 goldReceived, u32 receivedCount, const u32 *received);
    void (*charCliTransactCancel)(u32 kind);
    void (*charCliSendNameSet)(u32 value, const wchar *name);
    // The guild's new tabard bought for a fee (the seven tabard words). Default: nothing is sent.
    void (*charCliSendGuildTabard)(u32 fee, const u32 tabard[7]);
    // A new guild founded for a fee with its name and tag. Default: nothing is sent.
    void (*charCliSendGuildRegister)(u32 fee, const wchar *name, const wchar *tag);
    // The inventory's visibility selectors: the request for new display bits under a mask (message 85).
    // Default: nothing is sent.
    void (*charCliSendOut85)(u32 bits, u32 mask);
    // Which faction's points lead (0 or 1; 4 when equal), and a donation of faction points to the guild
    // (0, faction, amount). Defaults: equal (4); nothing is sent.
    u32 (*charCliGetFactionAllegiance)();
    void (*charCliSendGuildFaction)(u32 value, u32 faction, u32 amount);
    // A guild service bought (service, gold, the items given, at most 16). Default: nothing is sent.
    void (*charCliSendOut50)(u32 service, u32 gold, u32 count, const u32 *items);
    // The skills window and the skill dialogs: the controlled character's next known skill at or after the
    // cursor (0 starts) with its copies (false at the end), an agent's attribute points in all, the skill
    // placement (a hot key 0..7, or -1 to decline; the client refuses it while the character is busy), and
    // the skill capture's choice and its refusal. Defaults: none known, 0 points; nothing is sent.
    bool (*charCliSkillInventoryEnum)(u32 *position, u32 *skillId, u32 *copies);
    i32 (*charCliAgentGetAttributePointsTotal)(u32 agentId);
    void (*charCliSendSkillPlace)(u32 value);
    void (*charCliSendSkillCapture)(u32 skillId);
    void (*charCliSendSkillCaptureOut88)();
};
extern TSeam<GameCharCliProcs> g_gameCharCliSeam;
