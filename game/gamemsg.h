// The game-wide UI messages the world's clients broadcast (FrameBroadcastMessage), each with the record it
// carries by pointer. A record is valid only during the broadcast: receivers copy what they keep. The
// interface's own messages are in game/ui/uimsg.h, which includes this header.
#pragma once

#include "base/core/types.h"

#include <cstddef>

// The account client.
constexpr u32 UI_MSG_ACCOUNT_UNLOCK_VALUE_SET = 0x10000001; // UiMsgAccountValue
constexpr u32 UI_MSG_AGENT_SEQ_C4 = 0x100000C4;             // UiMsgTextPointer
constexpr u32 UI_MSG_PROMOTION_REMOVED = 0x10000144;        // UiMsgPromotionRemoved
constexpr u32 UI_MSG_PROMOTION_SHOWN = 0x10000145;          // UiMsgPromotionShown
constexpr u32 UI_MSG_NOTICE_LOG = 0x10000146;               // UiMsgPromotionNotice
// The build-template store (UiMsgValue: the template id; the type for STORE_READY).
constexpr u32 UI_MSG_TEMPLATE_ADDED = 0x10000002;
constexpr u32 UI_MSG_TEMPLATE_REMOVED = 0x10000003;
constexpr u32 UI_MSG_TEMPLATE_STORE_READY = 0x10000004;
constexpr u32 UI_MSG_TEMPLATE_CHANGED = 0x10000005;
// The account-wide unlocks: flags, skills and PvP upgrades.
constexpr u32 UI_MSG_ACCOUNT_FLAG_CLEARED = 0x100000A5;     // UiMsgValue: the flag
constexpr u32 UI_MSG_UNLOCK_DELETED = 0x100000A6;           // UiMsgValue: the unlock
constexpr u32 UI_MSG_UNLOCK_A7 = 0x100000A7;                // UiMsgValue: the skill
constexpr u32 UI_MSG_ACCOUNT_FLAG_SET = 0x100000BC;         // UiMsgAccountFlagSet
constexpr u32 UI_MSG_ACCOUNT_FLAGS_REPLACED = 0x100000BD;   // no record
constexpr u32 UI_MSG_UNLOCK_BLURB_PVP = 0x100000BE;         // UiMsgUnlockBlurbPvp
constexpr u32 UI_MSG_UNLOCK_BLURB_SKILL = 0x100000C1;       // UiMsgUnlockBlurbSkill
constexpr u32 UI_MSG_UNLOCKED_SKILLS_REPLACED = 0x100000C2; // no record
constexpr u32 UI_MSG_UNLOCK_PVP_ITEMS_CHANGED = 0x100000FA; // no record
struct UiMsgAccountFlagSet {
    u32 flag, value8, value1, value2;
};
struct UiMsgUnlockBlurbPvp {
    u32 unlockId;
    const wchar *name, *description; // coded
    u32 imageFile;
};
struct UiMsgUnlockBlurbSkill {
    u32 skill, silent;
};

// The gadget client and the dialogues the server opens.
constexpr u32 UI_MSG_NPC_DIALOG_CHANGED = 0x100000A1; // UiMsgNpcDialog
constexpr u32 UI_MSG_GADGET_NOTICE = 0x100000A2;      // UiMsgGadgetNotice
constexpr u32 UI_MSG_OPEN_NPC_INTERACT = 0x100000A4;  // UiMsgOpenNpcInteract
struct UiMsgNpcDialog {
    u32 kind;
    const wchar *text; // coded
    u32 a, b;
};
struct UiMsgGadgetNotice {
    u32 value;
    const wchar *text; // coded
};
// The cinematic client: the cut scene's start (the record is the value itself: 0 an empty scene, 1 a loaded
// script), end, skippability and preparation, its fades, letterbox, texts and subtitles, and the game
// camera's part (its capture, distance and shake).
constexpr u32 UI_MSG_CINEMATIC_CAMERA = 0x1000006E;     // UiMsgCinematicCamera: the game view fills it
constexpr u32 UI_MSG_CAMERA_SET_DISTANCE = 0x10000070;  // UiMsgCameraSetDistance
constexpr u32 UI_MSG_CAMERA_SHAKE = 0x10000071;         // UiMsgCameraShake
constexpr u32 UI_MSG_CINEMATIC_PREPARE = 0x10000074;    // UiMsgCinematicPrepare
constexpr u32 UI_MSG_CINEMATIC_STARTED = 0x10000075;    // the value itself
constexpr u32 UI_MSG_CINEMATIC_SUBTITLE = 0x10000076;   // UiMsgCinematicSubtitle
constexpr u32 UI_MSG_CINEMATIC_TEXT = 0x10000077;       // UiMsgCinematicText
constexpr u32 UI_MSG_CINEMATIC_BARS = 0x10000078;       // the value itself: bars shown (non-zero) or removed
constexpr u32 UI_MSG_CINEMATIC_ENDED = 0x10000079;      // no record
constexpr u32 UI_MSG_CINEMATIC_SKIPPABLE = 0x1000007A;  // no record
constexpr u32 UI_MSG_CINEMATIC_FADE = 0x1000007B;       // UiMsgCinematicFade
constexpr u32 UI_MSG_CINEMATIC_LETTERBOX = 0x1000007C;  // UiMsgCinematicLetterbox
struct UiMsgCinematicCamera {
    float *position; // three floats
    float *fov;
    float *lookAt; // three floats
};
struct UiMsgCameraSetDistance {
    float distance, seconds;
};
struct UiMsgCameraShake {
    float amount, scale, seconds;
};
struct UiMsgCinematicPrepare {
    u32 a, b;
};
struct UiMsgCinematicSubtitle {
    const wchar *text; // coded
    u32 ms;
};
struct UiMsgCinematicText {
    const wchar *a, *b; // coded
    u32 value;
};
struct UiMsgCinematicFade {
    float seconds;
};
struct UiMsgCinematicLetterbox {
    float seconds;
    u32 color; // ARGB
    u32 mode;
};
struct UiMsgOpenNpcInteract {
    u32 source; // 1 from the character channel, 0 from a gadget
    u32 value;
    const wchar *text; // the collected dialogue, null when nothing was collected
};

// The mission client: the instance, its texts and the transfer between instances.
constexpr u32 UI_MSG_SHOW_LABEL = 0x10000029;                // UiMsgShowLabel
constexpr u32 UI_MSG_PLAYER_FLAGS_CHANGED = 0x1000008A;      // no record
constexpr u32 UI_MSG_MISSION_MAP_LOADING = 0x10000093;       // no record
constexpr u32 UI_MSG_MISSION_CHAR_CREATE_READY = 0x10000094; // UiMsgCharCreateReady
constexpr u32 UI_MSG_MISSION_CHAR_CREATE_DONE = 0x10000095;  // UiMsgValue
constexpr u32 UI_MSG_MAP_LOAD = 0x10000096;                  // UiMsgMapLoad
constexpr u32 UI_MSG_OPEN_CREDITS = 0x10000097;              // UiMsgValue
constexpr u32 UI_MSG_MISSION_98 = 0x10000098;                // UiMsgMission98
constexpr u32 UI_MSG_MISSION_DISCONNECT = 0x10000099;        // UiMsgMissionDisconnect
constexpr u32 UI_MSG_SHOW_BANNER_TEXT = 0x100000A0;          // UiMsgTextPointer
constexpr u32 UI_MSG_MISSION_A8 = 0x100000A8;                // UiMsgTextPointer
constexpr u32 UI_MSG_MISSION_OBJECTIVE_ADDED = 0x100000AC;   // UiMsgValue: the objective
// The mission clock went (no record) or was set (UiMsgMissionClock); the party's entry notice
// (UiMsgPartyMissionState) and its ready state (UiMsgValue); the mission's progress notice
// (UiMsgMissionProgressText).
constexpr u32 UI_MSG_MISSION_CLOCK_REMOVED = 0x10000091;
constexpr u32 UI_MSG_MISSION_CLOCK_CHANGED = 0x10000092;
constexpr u32 UI_MSG_PARTY_READY_STATE_CHANGED = 0x10000116;
constexpr u32 UI_MSG_PARTY_MISSION_STATE = 0x1000012B;
constexpr u32 UI_MSG_MISSION_PROGRESS_TEXT = 0x1000013B;
struct UiMsgMissionClock {
    u32 bit0, bit1;
    const wchar *caption; // coded
};
struct UiMsgPartyMissionState {
    const wchar *text; // coded, may be null
    u32 cancel;
    u32 seconds;
};
struct UiMsgMissionProgressText {
    const wchar *text; // coded, may be null
    u32 flags;
    u32 extra;
    u32 seconds;
};
constexpr u32 UI_MSG_OBJECTIVE_REMOVED = 0x100000AD;         // UiMsgValue: the objective
constexpr u32 UI_MSG_OBJECTIVE_UPDATED = 0x100000AE;         // UiMsgValue: the objective
// The mission's score entries, feat sets, observable games and tournaments.
constexpr u32 UI_MSG_SCORE_CHANGED = 0x100000AF;           // UiMsgScoreChanged
constexpr u32 UI_MSG_SCORE_REMOVED = 0x100000B0;           // UiMsgValue: the index
constexpr u32 UI_MSG_FEAT_CHANGED = 0x10000084;            // UiMsgFeatChanged
constexpr u32 UI_MSG_OBSERVE_MATCHES_CHANGED = 0x1000010D; // no record
// An observe request that moved the client nowhere (no record): the observer browser may ask again.
constexpr u32 UI_MSG_OBSERVE_10B = 0x1000010B;
constexpr u32 UI_MSG_TOURNAMENT_CHANGED = 0x1000015B;      // no record
constexpr u32 UI_MSG_TOURNAMENT_LIST = 0x1000015C;         // UiMsgTournamentList
struct MissionCliScore;
struct UiMsgScoreChanged {
    u32 index;
    const MissionCliScore *score; // valid only during the broadcast
};
struct UiMsgFeatChanged {
    u32 group;
    u32 set;
};
struct UiMsgTournamentList {
    u32 tournament;
    u32 stage;
};
constexpr u32 UI_MSG_DISTRICT_CHANGED = 0x100000C3;          // UiMsgValue: the new district
constexpr u32 UI_MSG_GAME_CONNECTION_CLOSED = 0x1000010E;    // UiMsgConnectionClosed
constexpr u32 UI_MSG_GAME_TRANSFER_STARTED = 0x1000010F;     // UiMsgTransferStarted
constexpr u32 UI_MSG_GAME_JOIN_RESULT = 0x10000110;          // UiMsgJoinResult
constexpr u32 UI_MSG_MANIFEST_FILES_READY = 0x10000111;      // UiMsgManifestFilesReady

// The guild client. Records: UiMsgValue (a guild id, a rank, a value, a slot, a map), UiMsgGuildValues (a
// faction and its points, a guild and its status, a request and its result), the pointer records below; the
// rest none.
constexpr u32 UI_MSG_ALLIANCE_CHANGED = 0x100000C6;           // UiMsgGuildAllianceEntry
constexpr u32 UI_MSG_ALLIANCE_GUILD_LEFT = 0x100000C7;        // UiMsgValue: the guild id
constexpr u32 UI_MSG_ALLIANCE_CLEARED = 0x100000C8;           // no record
constexpr u32 UI_MSG_GUILD_CHANGED = 0x100000C9;              // UiMsgGuildChanged
constexpr u32 UI_MSG_GUILD_DATA_CHANGED = 0x100000CA;         // no record
constexpr u32 UI_MSG_GUILD_TERRITORIES_READY = 0x100000CB;    // no record
constexpr u32 UI_MSG_GUILD_CONTEXT_NOTICE = 0x100000CC;       // no record
constexpr u32 UI_MSG_GUILD_MY_RANK_CHANGED = 0x100000CD;      // UiMsgValue
constexpr u32 UI_MSG_GUILD_RECORD_STORED = 0x100000CE;        // UiMsgValue: the guild id
constexpr u32 UI_MSG_GUILD_RECORD_SHORT_STORED = 0x100000CF;  // UiMsgValue: the guild id
constexpr u32 UI_MSG_GUILD_STATISTIC3_CHANGED = 0x100000D0;   // UiMsgValue
constexpr u32 UI_MSG_GUILD_HISTORY_CHANGED = 0x100000D1;      // UiMsgGuildEvent
constexpr u32 UI_MSG_GUILD_FACTION_CHANGED = 0x100000D2;      // UiMsgGuildValues: faction, points
constexpr u32 UI_MSG_GUILD_INVITE_ADDED = 0x100000D3;         // UiMsgGuildInvite
constexpr u32 UI_MSG_GUILD_INVITE_REMOVED = 0x100000D4;       // UiMsgValue: the slot
constexpr u32 UI_MSG_GUILD_STATUS_CHANGED = 0x100000D5;       // UiMsgGuildValues: guild id, status
constexpr u32 UI_MSG_GUILD_ROSTER_MEMBER_ADDED = 0x100000D6;   // UiMsgGuildMember
constexpr u32 UI_MSG_GUILD_ROSTER_MEMBER_REMOVED = 0x100000D7; // UiMsgValue: the slot
constexpr u32 UI_MSG_GUILD_ROSTER_MEMBER_UPDATED = 0x100000D8; // UiMsgGuildMemberUpdated
constexpr u32 UI_MSG_GUILD_HALL_CHANGED = 0x100000D9;         // UiMsgValue: the map
constexpr u32 UI_MSG_GUILD_MOTD_SET = 0x100000DA;             // UiMsgGuildMotd
constexpr u32 UI_MSG_GUILD_STANDING_CHANGED = 0x100000DB;     // UiMsgValue
constexpr u32 UI_MSG_GUILD_STATISTIC1_CHANGED = 0x100000DC;   // UiMsgValue
constexpr u32 UI_MSG_GUILD_TRANSACTION_DONE = 0x100000DD;     // UiMsgGuildValues: request id, result
constexpr u32 UI_MSG_GUILD_TABARD_CHANGED = 0x100000DE;       // no record
struct GuildMember;
struct GuildInvite;
struct GuildEvent;
struct GuildAllianceEntry;
struct UiMsgGuildValues {
    u32 value;
    u32 value2;
};
struct UiMsgGuildChanged {
    const wchar *name;
    const wchar *tag;
    u32 tabard[7];
};
struct UiMsgGuildMember {
    const GuildMember *member;
};
struct UiMsgGuildMemberUpdated {
    const GuildMember *member;
    u32 oldChangeTime;
    u32 oldMemberValue3;
};
struct UiMsgGuildInvite {
    const GuildInvite *invite;
};
struct UiMsgGuildEvent {
    const GuildEvent *event;
};
struct UiMsgGuildAllianceEntry {
    const GuildAllianceEntry *entry;
};
struct UiMsgGuildMotd {
    const wchar *motd;
    const wchar *author;
};

// The character client: skill bars (eight hot keys per agent, each holding a skill copy), votes and the chat
// edit line's whisper names.
constexpr u32 UI_MSG_SKILL_ADRENALINE_GAINED = 0x10000058; // GameMsgSkillAdrenalineGained
constexpr u32 UI_MSG_SKILL_BAR_ITEM_CHANGED = 0x10000059;  // GameMsgAgent: the shown adrenaline changed
constexpr u32 UI_MSG_SKILL_HOTKEY_STATE = 0x1000005A;      // GameMsgSkillHotkeyState: disabled or not
constexpr u32 UI_MSG_SKILL_CASTING = 0x1000005B;           // GameMsgSkillFlag: a use is pending or not
constexpr u32 UI_MSG_SKILL_HOTKEY_ACTIVE = 0x1000005C;     // GameMsgSkillFlag: the hot key is active or not
constexpr u32 UI_MSG_SKILL_RECHARGE_SET = 0x1000005D;      // GameMsgSkillRecharge
constexpr u32 UI_MSG_SKILL_BAR_CHANGED = 0x1000005E;       // GameMsgAgent: hot keys were set or moved
// Character stats, factions and display bits: a stat's published value changed (UiMsgValue: the stat), a
// faction word was replaced (UiMsgValue: the word), the display bits changed (GameMsgVisibility), the
// experience bonus pair changed (GameMsgPair).
constexpr u32 UI_MSG_CHAR_STAT_CHANGED = 0x10000066;
constexpr u32 UI_MSG_FACTION_VALUE1_CHANGED = 0x10000067;
constexpr u32 UI_MSG_FACTION_VALUE2_CHANGED = 0x10000068;
constexpr u32 UI_MSG_FACTION_VALUE3_CHANGED = 0x10000069;
constexpr u32 UI_MSG_FACTION_VALUE4_CHANGED = 0x1000006A;
constexpr u32 UI_MSG_CHAR_VISIBILITY_FLAGS = 0x1000006B;
constexpr u32 UI_MSG_EXPERIENCE_BONUS_CHANGED = 0x1000006C;
// The controlled character: it starts reporting (no record), its team changed (UiMsgValue: the player id),
// a walk was stopped (no record).
constexpr u32 UI_MSG_AGENT_INIT_REPORTING = 0x10000013;
constexpr u32 UI_MSG_CHAR_TEAM_CHANGED = 0x10000021;
constexpr u32 UI_MSG_FOLLOW_TARGET_NOTICE = 0x1000004F;
// The skill inventory: the known skills were replaced (no record), a copy was added (GameMsgSkillCopy:
// skill, copy index, 0xFFFFFFFF) or removed (GameMsgSkillCopy: skill, copy index).
constexpr u32 UI_MSG_SKILLS_KNOWN_CHANGED = 0x1000005F;
constexpr u32 UI_MSG_SKILL_COPIED = 0x10000051;
constexpr u32 UI_MSG_SKILL_COPY_REMOVED = 0x10000060;
// What the server reports of single agents: an agent's skill recharge {agent, value}, the bundle it took up
// {agent, item} or put down {agent}.
constexpr u32 UI_MSG_AGENT_SKILL_RECHARGE = 0x10000025; // GameMsgPair
constexpr u32 UI_MSG_CHAR_PROP_CHANGED = 0x10000031;    // GameMsgPair
constexpr u32 UI_MSG_CHAR_PROP_REMOVED = 0x10000032;    // u32 agent
// Attributes: one removed from an agent's visible list {agent, attribute}, the points available and total
// {agent, points}, and a changed attribute (UiMsgAttribChanged).
constexpr u32 UI_MSG_ATTRIB_REMOVED = 0x1000002D;              // GameMsgPair
constexpr u32 UI_MSG_ATTRIB_POINTS_CHANGED = 0x1000002E;       // GameMsgPair
constexpr u32 UI_MSG_ATTRIB_POINTS_TOTAL_CHANGED = 0x1000002F; // GameMsgPair
constexpr u32 UI_MSG_ATTRIB_CHANGED = 0x10000030;              // UiMsgAttribChanged
struct UiMsgAttribChanged {
    u32 agentId, attribute;
};
// Professions: an agent's primary and secondary were set {agent, primary, secondary}; the secondary
// professions it may take {agent, bits}.
constexpr u32 UI_MSG_PROFESSION_SECONDARY_BITS = 0x1000004D; // GameMsgPair
constexpr u32 UI_MSG_AGENT_PROFESSIONS_SET = 0x1000004E;     // u32 agent, primary, secondary
// Buffs (game/char/cli/chclibuff.h): a source or target buff added (BuffSourceAdded, BuffTargetAdded), a
// source buff removed {agent, buff id}, a timed buff extended (BuffTargetExtended), a target buff removed (the
// buff id as the message parameter).
constexpr u32 UI_MSG_BUFF_TARGET_ADDED = 0x10000055;
constexpr u32 UI_MSG_BUFF_TARGET_EXTENDED = 0x10000056;
constexpr u32 UI_MSG_BUFF_TARGET_REMOVED = 0x10000057;
constexpr u32 UI_MSG_BUFF_SOURCE_ADDED = 0x10000062;
constexpr u32 UI_MSG_BUFF_SOURCE_REMOVED = 0x10000063; // GameMsgPair
// The quest log (game/char/cli/chcliquest.h): a quest added, its descriptions, position or selection
// changed, it became the active one (GameMsgQuest); the active quest cleared (no record); a quest removed
// (u32 id); the completion screens (GameMsgQuestComplete, GameMsgQuestMedal); the mission entries of the
// log added (GameMsgQuestMission), done or given a new text (u32 id).
constexpr u32 UI_MSG_QUEST_ADDED = 0x10000149;
constexpr u32 UI_MSG_CHALLENGE_DESC_CHANGED = 0x1000014A;
constexpr u32 UI_MSG_QUEST_MARKER_CHANGED = 0x1000014B;
constexpr u32 UI_MSG_QUEST_POSITION_CHANGED = 0x1000014C;
constexpr u32 UI_MSG_QUEST_REMOVED = 0x1000014D;
constexpr u32 UI_MSG_QUEST_CHANGED = 0x1000014E;
constexpr u32 UI_MSG_QUEST_SELECTED = 0x1000014F;
constexpr u32 UI_MSG_QUEST_COMPLETE = 0x10000150;
constexpr u32 UI_MSG_QUEST_COMPLETE_REWARD = 0x10000151;
constexpr u32 UI_MSG_QUEST_COMPLETE_MISSION_MEDAL = 0x10000152;
constexpr u32 UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL = 0x10000153;
constexpr u32 UI_MSG_QUEST_COMPLETE_BONUS = 0x10000154;
constexpr u32 UI_MSG_QUEST_MISSION_ADDED = 0x10000155;
constexpr u32 UI_MSG_QUEST_MISSION_CHANGED = 0x10000156;
constexpr u32 UI_MSG_QUEST_MISSION_TEXT_CHANGED = 0x10000157;
// The world map and compass: the explored cells changed (no record), a map marker changed (its id as the
// message parameter), the ping position {x, y, plane, 0}, a compass drawing (GameMsgCompassRange) and flag
// {x, y, value}; the mission bit sets replaced (no record) or one unlock bit set {id, value}.
constexpr u32 UI_MSG_EXPLORED_MAP_CHANGED = 0x1000008E;
constexpr u32 UI_MSG_MAP_MARKER_CHANGED = 0x1000008F;
constexpr u32 UI_MSG_COMPASS_RANGE_CHANGED = 0x1000009C;
constexpr u32 UI_MSG_COMPASS_FLAG_CHANGED = 0x1000009D;
constexpr u32 UI_MSG_MAP_PING_POSITION = 0x1000009F;
constexpr u32 UI_MSG_MISSION_BIT_SET = 0x100000C0;
constexpr u32 UI_MSG_MISSION_BITS_CHANGED = 0x100000C5;
// Effects, skill captures, skill bar locks and score summaries: an effect value {effect, value}
// (GameMsgPair), the skill capture panel opened (GameMsgSkillCapture) and its result (no record), the bar
// locked (the value as the message parameter), a skill replaced in the inventory (the source skill as the
// message parameter), the match's score summary (GameMsgScoreSummary), the heroes one may unlock
// (GameMsgHeroUnlock).
constexpr u32 UI_MSG_EFFECT_ADDED = 0x10000046;
constexpr u32 UI_MSG_OPEN_SKILL_CAPTURE = 0x10000052;
constexpr u32 UI_MSG_SKILL_CAPTURE_RESULT = 0x10000053;
constexpr u32 UI_MSG_CHAR_SKILL_NOTICE = 0x10000054;
constexpr u32 UI_MSG_SKILL_BAR_LOCKED = 0x10000061;
constexpr u32 UI_MSG_UNLOCK_HERO_RESULT = 0x100000B5;
constexpr u32 UI_MSG_SCORE_SUMMARY = 0x10000158;
constexpr u32 UI_MSG_TITLE_CHANGED = 0x10000065; // u32 title
struct GameMsgSkillCapture {
    u32 secondCount;
    const u32 *second;
    u32 firstCount;
    const u32 *first;
};
struct GameMsgScoreSummary {
    u32 a;
    const wchar *text1;
    u32 b;
    const wchar *text2;
    u32 c;
};
struct CharHeroData;
struct GameMsgHeroUnlock {
    u32 a;
    u32 count;
    const CharHeroData *records;
};
// Morale {agent, value} (GameMsgPair); the observer: a watcher of a player changed (its player id as the
// message parameter), the teams ranked by action near the watched point (GameMsgObserverParty); the score
// history replaced (no record) or given a slice (u32 slice count).
constexpr u32 UI_MSG_MORALE_EFFECT_CHANGED = 0x10000047;
constexpr u32 UI_MSG_OBSERVER_CHAR_CHANGED = 0x10000048;
constexpr u32 UI_MSG_OBSERVER_PARTY_CHANGED = 0x1000010C;
constexpr u32 UI_MSG_SCORE_HISTORY_REPLACED = 0x10000159;
constexpr u32 UI_MSG_SCORE_HISTORY_SLICE_ADDED = 0x1000015A;
struct GameMsgObserverParty {
    u32 count;
    const u32 *teamTokens; // highest score first
};
// Who is in the world: the account's info record set, renamed or changed (CharAccountInfo), a henchman
// listed {agent} or an agent forgotten {agent}, a minion renamed {agent, name}, a player's title track
// {player, value}, the controlled character's view made (the agent as the message parameter).
constexpr u32 UI_MSG_AGENT_CHAR_CREATED = 0x10000007;
constexpr u32 UI_MSG_MINION_NAME_CHANGED = 0x1000001E;
constexpr u32 UI_MSG_ACCOUNT_NAME_SET = 0x1000002A;
constexpr u32 UI_MSG_ACCOUNT_NAME_CHANGED = 0x1000002B;
constexpr u32 UI_MSG_ACCOUNT_INFO_CHANGED = 0x1000002C;
constexpr u32 UI_MSG_HENCHMAN_LIST_CHANGED = 0x10000036;
constexpr u32 UI_MSG_AGENT_KNOWN_REMOVED = 0x10000037;
constexpr u32 UI_MSG_TITLE_TRACK_CHANGED = 0x10000064;
struct GameMsgMinionName {
    u32 agent;
    const wchar *name;
};
// Heroes (the pool entry, CharHeroData, or the activation, CharHeroActivation, of game/char/cli/chclihero.h)
// and pets.
constexpr u32 UI_MSG_HERO_ACTIVATED = 0x10000038;          // CharHeroActivation
constexpr u32 UI_MSG_HERO_DATA_ADDED = 0x10000039;         // CharHeroData
constexpr u32 UI_MSG_HERO_AI_MODE_CHANGED = 0x1000003A;    // CharHeroActivation
constexpr u32 UI_MSG_HERO_DEACTIVATED = 0x1000003B;        // CharHeroActivation (a copy of the removed one)
constexpr u32 UI_MSG_HERO_DISABLED = 0x1000003C;           // CharHeroData
constexpr u32 UI_MSG_HERO_ENABLED = 0x1000003D;            // CharHeroData
constexpr u32 UI_MSG_HERO_APPEARANCE_CHANGED = 0x1000003E; // CharHeroData (second word: the agent)
constexpr u32 UI_MSG_HERO_TARGET_CHANGED = 0x1000003F;     // CharHeroActivation
constexpr u32 UI_MSG_HERO_MOVE_TO_POINT = 0x1000009E;      // GameMsgHeroMoveToPoint
constexpr u32 UI_MSG_PET_ADDED = 0x10000049;               // GameMsgPetAdded
constexpr u32 UI_MSG_PET_REMOVED = 0x1000004A;             // UiMsgValue: the agent
constexpr u32 UI_MSG_PET_MODE_CHANGED = 0x1000004B;        // GameMsgPair: agent, mode
constexpr u32 UI_MSG_PET_CHANGED = 0x1000004C;             // GameMsgPair: agent, target
constexpr u32 UI_MSG_PET_RENAMED = 0x100000AB;             // UiMsgValue: the agent
// The server asks to open the vote dialog.
constexpr u32 UI_MSG_OPEN_VOTE = 0x1000006D; // GameMsgOpenVote
// The whisper-name completion set of the chat edit line changed.
constexpr u32 UI_MSG_CHAT_NAME_SET_CHANGED = 0x1000007D; // GameMsgNameSet

// The character client's chat, speech, hint, dialog and merchant messages. Texts are coded unless said.
constexpr u32 UI_MSG_CHAR_SPEECH = 0x1000000C;            // GameMsgCharSpeech
constexpr u32 UI_MSG_CHAR_EMOTE = 0x10000017;             // GameMsgCharEmote
constexpr u32 UI_MSG_OPEN_KVNOUNCEMENT = 0x10000028;      // UiMsgTextPointer (a plain text)
constexpr u32 UI_MSG_SCREEN_EFFECT_LEVEL = 0x10000034;    // GameMsgScreenEffect
constexpr u32 UI_MSG_PARTY_READY_CHANGED = 0x10000035;    // UiMsgValue
constexpr u32 UI_MSG_OPEN_INV_ACCOUNT = 0x10000040;       // GameMsgWords: value, flags & 1, flags & 2
constexpr u32 UI_MSG_OPEN_AUTO_TOURN = 0x10000041;        // UiMsgValue
constexpr u32 UI_MSG_OPEN_FEAT_BOARD = 0x10000042;        // GameMsgPair: value, flags
constexpr u32 UI_MSG_OPEN_HAIR_STYLE = 0x10000043;        // no record
constexpr u32 UI_MSG_OPEN_MERCENARY_ROSTER = 0x10000044;  // no record
constexpr u32 UI_MSG_OPEN_PROMOTION = 0x10000045;         // no record
constexpr u32 UI_MSG_AGENT_SPEECH_CUE = 0x10000072;       // GameMsgWords: a, b, c
constexpr u32 UI_MSG_AGENT_POSITION_CUE = 0x10000073;     // GameMsgPositionCue
constexpr u32 UI_MSG_OPEN_SKILL_PLACE = 0x100000A3;       // GameMsgWords: skill, agent, known
constexpr u32 UI_MSG_MERCHANT_ITEMS = 0x100000B3;         // VnTabDesc
constexpr u32 UI_MSG_TRANSACTION_STARTED = 0x100000B4;    // GameMsgPair: kind, value
constexpr u32 UI_MSG_UNLOCK_ITEM_RESULT = 0x100000B6;     // GameMsgLists (one list)
constexpr u32 UI_MSG_TRADER_QUOTE = 0x100000B7;           // GameMsgLists (both lists, one count)
constexpr u32 UI_MSG_UNLOCK_SKILL_RESULT = 0x100000B8;    // GameMsgLists (two counts)
constexpr u32 UI_MSG_TRANSACTION_DONE = 0x100000B9;       // UiMsgValue: the kind
constexpr u32 UI_MSG_UNLOCK_ITEM_DONE = 0x100000BA;       // GameMsgWords: 15, a, b
constexpr u32 UI_MSG_TRADER_QUOTE_DONE = 0x100000BB;      // GameMsgPair
constexpr u32 UI_MSG_HINT = 0x100000DF;                   // GameMsgHint
constexpr u32 UI_MSG_HINT_REMOVE = 0x100000E0;            // UiMsgValue: the hint id
constexpr u32 UI_MSG_KVIM_AGENT_CHANGED = 0x10000147;     // GameMsgLabel
constexpr u32 UI_MSG_KVIM_AGENT_REMOVED = 0x10000148;     // no record
// Hint ids with this bit are the client's own; the server never names them.
constexpr u32 HINT_ID_BIT_CLIENT = 0x10000000;
struct GameMsgWords {
    u32 word[3];
};
struct GameMsgCharSpeech {
    u32 agent;
    const wchar *name; // plain
    const wchar *text;
    u32 zero;
    u32 value;
};
struct GameMsgCharEmote {
    u32 agent;
    const wchar *text;
    u32 zero[2];
};
struct GameMsgScreenEffect {
    u32 value;
    float level; // the server's level / 5
};
struct GameMsgPositionCue {
    u32 a, b;
    float x, y;
    u32 plane, zero;
};
struct GameMsgHint {
    u32 hintId;
    const wchar *text; // null: none
    u32 a;
    u32 milliseconds;
    u32 b;
};
struct GameMsgLabel {
    const wchar *text; // plain
    u32 value;
};
struct GameMsgLists {
    u32 kind;
    u32 count;
    const u32 *first;
    u32 secondCount; // the trader quote's lists share count
    const u32 *second;
};
// A merchant page's service record: four words (the service kind, the agent offering it, a kind's value,
// and the flag of the first record of a new interaction), then what the kind carries: the buy page's price
// factor and item ids, the learn page's {skill, server flag} pairs, the collector's factor, item ids, text
// and trophy; the other kinds read up to six pointer-wide words.
struct VnTabDesc {
    u32 service;
    u32 agent;
    u32 value;
    u32 newWindow;
    union {
        unsigned_ptr words[6];
        struct {
            f32 factor;
            u32 count;
            const u32 *ids;
        } buy;
        struct {
            u32 count;
            const u32 *pairs;
        } learn;
        struct {
            f32 factor;
            u32 count;
            const u32 *ids;
            const wchar *text;
            u32 trophy;
        } collector;
    };
};
static_assert(offsetof(VnTabDesc, buy.factor) == 16 && offsetof(VnTabDesc, buy.count) == 20 &&
              offsetof(VnTabDesc, buy.ids) == 24);
static_assert(offsetof(VnTabDesc, learn.count) == 16 && offsetof(VnTabDesc, learn.pairs) == 24);
static_assert(offsetof(VnTabDesc, collector.ids) == 24 && offsetof(VnTabDesc, collector.text) == 32 &&
              offsetof(VnTabDesc, collector.trophy) == 40);
static_assert(sizeof(VnTabDesc) == 16 + 6 * sizeof(unsigned_ptr));

// The friend list (game/world/friend).
constexpr u32 UI_MSG_FRIEND_ADDED = 0x10000085;          // the entry (FriendData *)
constexpr u32 UI_MSG_FRIEND_REQUEST_FAILED = 0x10000086; // no record
constexpr u32 UI_MSG_FRIEND_REMOVED = 0x10000087;        // {id}
constexpr u32 UI_MSG_FRIEND_RENAME_RESULT = 0x10000088;  // GameMsgFriendRename
constexpr u32 UI_MSG_FRIEND_STATUS_CHANGED = 0x10000089; // GameMsgFriendStatus: the category and status before
struct FriendData;
struct GameMsgFriendRename {
    const wchar *name;
    u32 result;
};
struct GameMsgFriendStatus {
    FriendData *entry;
    u32 category;
    u32 status;
};

// The item client. Records are rows of u32 words, named in braces; "none" carries no record.
constexpr u32 UI_MSG_INVENTORY_FIRST_USE = 0x100000E1;       // {inventory, bag slot, bag item}
constexpr u32 UI_MSG_BAG_ELEMENT_CHANGED = 0x100000E2;       // {inventory, bag slot}
constexpr u32 UI_MSG_BAGS_SWAPPED = 0x100000E3;              // {inventory, first slot, second slot}
constexpr u32 UI_MSG_INVENTORY_LIMITS_CHANGED = 0x100000E4;  // {inventory, bag slot}
constexpr u32 UI_MSG_BAG_ELEMENT_UPDATED = 0x100000E5;       // {inventory, bag slot, size}
constexpr u32 UI_MSG_EQUIP_SET_SELECTED = 0x100000E7;        // {inventory, set}
constexpr u32 UI_MSG_EQUIP_SET_READY = 0x100000E8;           // {0, value}
constexpr u32 UI_MSG_EQUIP_SET_CHANGED = 0x100000E9;         // {inventory, set}
constexpr u32 UI_MSG_GOLD_CHARACTER_CHANGED = 0x100000EA;    // {inventory, amount}
constexpr u32 UI_MSG_GOLD_STORAGE_CHANGED = 0x100000EB;      // {inventory, amount}
constexpr u32 UI_MSG_BAG_CHANGED = 0x100000EC;               // {inventory, item, bag slot, slot}
constexpr u32 UI_MSG_EQUIPMENT_CHANGED = 0x100000ED;         // {inventory, item, equip slot, visible}
constexpr u32 UI_MSG_EQUIP_SET_UPDATED = 0x100000EE;         // {inventory, item, set mask}
constexpr u32 UI_MSG_ITEM_MOVED = 0x100000EF;                // {inventory, item, bag slot, slot}
constexpr u32 UI_MSG_ITEM_UNEQUIPPED = 0x100000F0;           // {inventory, item, equip slot}
constexpr u32 UI_MSG_BOOK_CHANGED = 0x100000F1;              // {value}
constexpr u32 UI_MSG_OPEN_BOOK = 0x100000F2;                 // {a, b}
constexpr u32 UI_MSG_ITEM_MARKET_F3 = 0x100000F3;            // {list}
constexpr u32 UI_MSG_ITEM_PICKED_UP = 0x100000F4;            // item id: the view agent picked it up
constexpr u32 UI_MSG_ITEM_CREATION_F5 = 0x100000F5;          // {item}
constexpr u32 UI_MSG_ITEM_CREATION_F6 = 0x100000F6;          // {item}
constexpr u32 UI_MSG_ITEM_CREATION_F7 = 0x100000F7;          // {item}
constexpr u32 UI_MSG_EQUIP_SPEC_CHANGED = 0x100000F8;        // {inventory}
constexpr u32 UI_MSG_ITEM_CREATION_F9 = 0x100000F9;          // {item}
constexpr u32 UI_MSG_ITEM_SALVAGE = 0x100000FB;              // {item, value, three values}
constexpr u32 UI_MSG_CLOSE_SALVAGE = 0x100000FC;             // none
constexpr u32 UI_MSG_ITEM_FD = 0x100000FD;                   // none
constexpr u32 UI_MSG_ITEM_ACK_REQUEST = 0x100000FE;          // none
constexpr u32 UI_MSG_ITEM_ACK_REQUEST_NEXT = 0x100000FF;     // {value}
constexpr u32 UI_MSG_OPEN_SKILL_TOME = 0x10000101;           // {item, a, b}
constexpr u32 UI_MSG_ITEM_CHANGED = 0x10000104;              // {item}
constexpr u32 UI_MSG_ITEM_ICON_REFRESH = 0x10000105;         // {item}
constexpr u32 UI_MSG_ITEM_UPGRADE_APPLY = 0x10000106;        // {item, value, three values}
constexpr u32 UI_MSG_OPEN_INV_UPGRADE = 0x10000107;          // {a, b}
constexpr u32 UI_MSG_CLOSE_INV_UPGRADE = 0x10000108;         // none
constexpr u32 UI_MSG_ITEM_109 = 0x10000109;                  // none
constexpr u32 UI_MSG_ITEM_10A = 0x1000010A;                  // {value}

// The trade client. Records: UiMsgValue (an item, the offer count) or UiMsgTradeRequest; the rest none.
constexpr u32 UI_MSG_TRADE_CLOSED = 0x1000015D;
constexpr u32 UI_MSG_TRADE_PARTNER_OFFER = 0x1000015E;
constexpr u32 UI_MSG_TRADE_CANCELLED = 0x1000015F;
constexpr u32 UI_MSG_TRADE_REQUEST = 0x10000160; // UiMsgTradeRequest
constexpr u32 UI_MSG_TRADE_GOLD_CHANGED = 0x10000161;
constexpr u32 UI_MSG_TRADE_STATE_CHANGED = 0x10000162;
constexpr u32 UI_MSG_TRADE_ITEM_CHANGED = 0x10000163;
constexpr u32 UI_MSG_TRADE_STATUS = 0x10000164; // UiMsgValue: the value of the offer count status
constexpr u32 UI_MSG_TRADE_REQUEST_REFUSED = 0x10000165;
constexpr u32 UI_MSG_TRADE_REQUEST_DONE = 0x10000166;
constexpr u32 UI_MSG_TRADE_ITEM_OFFERED = 0x10000102;   // UiMsgValue: the item
constexpr u32 UI_MSG_TRADE_ITEM_RETRACTED = 0x10000103; // UiMsgValue: the item

// The party client.
constexpr u32 UI_MSG_PARTY_TARGET_CALL = 0x10000113; // UiMsgPartyTargetCall
constexpr u32 UI_MSG_MINION_ADDED = 0x10000139;      // UiMsgMinionAdded
constexpr u32 UI_MSG_MINION_REMOVED = 0x1000013A;    // UiMsgMinionRemoved
// The party panels' messages of the party client. The first word of each record is the party (0: own).
// UI_MSG_PARTY_READY_CHANGED (the character's hard-mode value) is the character client's, above.
constexpr u32 UI_MSG_PARTY_BATTLE_CHANGED = 0x10000114;     // no record
constexpr u32 UI_MSG_PARTY_HARD_MODE_CHANGED = 0x10000118;  // UiMsgValue
constexpr u32 UI_MSG_PARTY_MEMBER_ADDED = 0x10000119;       // UiMsgPartyHenchman
constexpr u32 UI_MSG_PARTY_MEMBER_REMOVED = 0x1000011A;     // UiMsgPartyValue: the henchman's agent
constexpr u32 UI_MSG_PARTY_MEMBER_CHANGED = 0x1000011B;     // UiMsgPartyValue: every henchman left
constexpr u32 UI_MSG_PARTY_HERO_ADDED = 0x1000011C;         // UiMsgPartyHero
constexpr u32 UI_MSG_PARTY_HERO_REMOVED = 0x1000011D;       // UiMsgPartyHeroRemoved
constexpr u32 UI_MSG_PARTY_INVITE_ADDED = 0x1000011E;       // UiMsgPartyValue (party: the inviting one)
constexpr u32 UI_MSG_PARTY_INVITE_SENT = 0x1000011F;        // UiMsgPartyValue (party: the invited one)
constexpr u32 UI_MSG_PARTY_CHANGED = 0x10000120;            // no record
constexpr u32 UI_MSG_PARTY_PLAYER_JOINED = 0x10000121;      // UiMsgPartyPlayer
constexpr u32 UI_MSG_PARTY_PLAYER_FOUND = 0x10000122;       // UiMsgPartyPlayer: arrived in the instance
constexpr u32 UI_MSG_PARTY_PLAYER_UPDATED = 0x10000124;     // UiMsgPartyPlayer: left the instance
constexpr u32 UI_MSG_PARTY_PLAYER_LEFT = 0x10000126;        // UiMsgPartyValue: the player
constexpr u32 UI_MSG_PARTY_READY_STATE = 0x10000127;        // UiMsgPartyPlayer
constexpr u32 UI_MSG_PARTY_LOCK_CHANGED = 0x10000128;       // UiMsgPartyValue (party: the lock)
constexpr u32 UI_MSG_TOURNAMENT_FORMATION = 0x1000012C;     // UiMsgTournamentFormation
constexpr u32 UI_MSG_OPEN_REDIRECT = 0x1000012D;            // no record
constexpr u32 UI_MSG_PARTY_LIST_CHANGED = 0x1000012F;       // UiMsgPartyValue: invitation ended, kind 0-3
constexpr u32 UI_MSG_TOURNAMENT_PARTY_NOTICE = 0x10000130;  // UiMsgPartyValue: the extra member count
constexpr u32 UI_MSG_PARTY_TEXT = 0x10000138;               // UiMsgPartyText
// The party channel's other messages: the own party selected, request answers and notices, players' status
// bits, the map state, the game texts and the party search.
constexpr u32 UI_MSG_PARTY_CLIENT_STARTED = 0x10000112;     // UiMsgPartyValue: the party as received, leader
constexpr u32 UI_MSG_PARTY_115 = 0x10000115;                // UiMsgPartyNotice: ready request answered
constexpr u32 UI_MSG_PARTY_MESSAGE_TEXT = 0x10000117;       // UiMsgPartyNotice
constexpr u32 UI_MSG_PARTY_123 = 0x10000123;                // UiMsgPartyPlayer: status bit 2 cleared
constexpr u32 UI_MSG_PARTY_125 = 0x10000125;                // UiMsgPartyPlayer: status bit 2 set
constexpr u32 UI_MSG_PARTY_12A = 0x1000012A;                // UiMsgPartyNotice: enter request answered
constexpr u32 UI_MSG_PARTY_MAP_STATE = 0x1000012E;          // UiMsgValue: the state
constexpr u32 UI_MSG_PARTY_OBSERVED_CHANGED = 0x10000129;   // no record
constexpr u32 UI_MSG_PARTY_GAME_TEXT = 0x1000013C;          // UiMsgPartyGameText
constexpr u32 UI_MSG_PARTY_SEARCH_ADDED = 0x10000131;       // UiMsgPartySearchEntry
constexpr u32 UI_MSG_PARTY_SEARCH_STARTED = 0x10000132;     // UiMsgValue: the own search id
constexpr u32 UI_MSG_PARTY_SEARCH_ENTRY_REMOVED = 0x10000133; // UiMsgValue: the search id
constexpr u32 UI_MSG_PARTY_SEARCH_ENTRY_CHANGED = 0x10000134; // UiMsgPartySearchEntry
constexpr u32 UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED = 0x10000135; // UiMsgValue: the asking entry
constexpr u32 UI_MSG_PARTY_SEARCH_REQUEST_ENDED = 0x10000136;    // UiMsgValue: the other entry
constexpr u32 UI_MSG_PARTY_SEARCH_REQUEST_SENT = 0x10000137;     // UiMsgValue: the asked entry
// A notice: its code (80: accepted, no text) and its coded text.
struct UiMsgPartyNotice {
    u32 code;
    const wchar *text;
};
struct UiMsgPartyGameText {
    u32 index;
    const wchar *text; // coded
};
struct PartySearchEntry;
// mask: 0 the whole entry was rewritten, 1 its fifth and sixth values, 2 its second value, 4 its type.
struct UiMsgPartySearchEntry {
    const PartySearchEntry *entry;
    u32 mask;
};
struct PartyHenchman;
struct PartyHero;
struct PartyPlayer;
struct UiMsgPartyValue {
    u32 partyId;
    u32 value;
};
struct UiMsgPartyHenchman {
    u32 partyId;
    const PartyHenchman *henchman;
};
struct UiMsgPartyHero {
    u32 partyId;
    const PartyHero *hero;
};
struct UiMsgPartyHeroRemoved {
    u32 partyId;
    u32 heroAgentId;
    u32 ownerPlayerId;       // as the message named it
    u32 storedOwnerPlayerId; // as the removed hero had it
};
// The formation lists: the values and the triples (three words each).
struct UiMsgTournamentFormation {
    const u32 *values;
    u32 valueCount;
    const u32 *triples;
    u32 tripleCount;
};
struct UiMsgPartyPlayer {
    u32 partyId;
    const PartyPlayer *player;
};
struct UiMsgPartyText {
    u32 notice;
    u32 kind;
    const wchar *codedText;
};

// Chat lines of the communication client and the character client (a name, a name and tag, a player).
constexpr u32 UI_MSG_CHAT_MESSAGE = 0x1000007E;        // UiMsgChatMessage
constexpr u32 UI_MSG_CHAT_MESSAGE_NAMED = 0x1000007F;  // UiMsgChatMessage
constexpr u32 UI_MSG_CHAT_MESSAGE_TAGGED = 0x10000080; // UiMsgChatMessage
constexpr u32 UI_MSG_CHAT_MESSAGE_PLAYER = 0x10000081; // UiMsgChatMessage

// A trade opened: 1 when the partner asked (the value was sent back), 0 when the player did.
struct UiMsgTradeRequest {
    u32 fromPartner;
    u32 value;
};
// A target call of the own party: the caller and its target, and the player whose call ended (0: none).
struct UiMsgPartyTargetCall {
    u32 playerId;
    u32 target;
    u32 endedPlayerId;
};
// Parties are named by id, 0 for the own party.
struct UiMsgMinionAdded {
    u32 partyId;
    const u32 *agentId;
};
struct UiMsgMinionRemoved {
    u32 partyId;
    u32 agentId;
};
// Chat lines: the channel, the text, and by message the name, the tag or the player id.
struct UiMsgChatMessage {
    u32 channel;
    const wchar *text; // a coded text
    const wchar *name;
    const wchar *tag;
    u32 playerId;
};
struct UiMsgValue {
    u32 value;
};
struct UiMsgTextPointer {
    const wchar *text; // a coded text
};
struct UiMsgAccountValue {
    u32 key, total, used;
};
struct UiMsgPromotionRemoved {
    u32 promotionId;
};
// The promotion shown first: its remaining seconds, the seconds to the offer's end as the server gave them
// (or as they remain), and the offer's end (TimeGetSeconds).
struct UiMsgPromotionShown {
    u32 promotionId, remaining, offerSeconds, offerEnd;
};
struct UiMsgPromotionNotice {
    u32 promotionId, remaining, zero;
};
struct UiMsgShowLabel {
    const wchar *text;
    const wchar *secondLine; // null: none
    u32 zero2;
    float seconds; // -1: until replaced
    u32 colour;    // ARGB
};
struct UiMsgCharCreateReady {
    u32 id[4];
    const wchar *name;
    u32 value;
    u32 bytes;
    const u8 *data;
};
// The map file of a map load with the start position; a receiver that takes the map sets *accepted.
struct UiMsgMapLoad {
    const wchar *path; // the map file's archive path
    u32 mapId;
    u32 mapKind;        // 0 outpost, 1 game
    float x, y, facing; // facing in radians
    u32 spawnValue;
    u32 *accepted;
};
struct UiMsgMission98 {
    u32 zero, flag;
};
struct UiMsgMissionDisconnect {
    u32 value, value2, value3;
};
struct UiMsgConnectionClosed {
    u32 reason; // 0 and 1: closed on purpose; 7: connection lost
};
struct UiMsgTransferStarted {
    u32 mapId, sameMap, notice;
};
// The outcome of an enter-map request (the completion's server address and its detail value) or of a
// connection to a game server (the completion's six address words and 0).
struct UiMsgJoinResult {
    u32 result; // 0 success
    u32 words[6];
    u32 last;
};
struct UiMsgManifestFilesReady {
    u32 count;
    const u32 *fileIds;
};

struct GameMsgAgent {
    u32 agentId;
};
struct GameMsgSkillAdrenalineGained {
    u32 agentId;
    float units; // adrenaline units of one strike
};
struct GameMsgSkillHotkeyState {
    u32 agentId, hotkey, on;
};
struct GameMsgSkillFlag {
    u32 agentId, skillId, copy, on;
};
// Seconds as the server sent them: the recharge's whole time, then what is left of it (both +infinity for a
// skill disabled until further notice).
struct GameMsgSkillRecharge {
    u32 agentId, skillId, copy;
    float total, remaining;
};
struct GameMsgPair {
    u32 a, b;
};
struct GameMsgVisibility {
    u32 mask, bits; // the bits the message changed, and every bit as it is now
};
struct GameMsgSkillCopy {
    u32 skillId, copy, extra;
};
struct GameMsgHeroMoveToPoint {
    u32 agentId;
    float x, y;
    u32 plane, word;
};
struct GameMsgPetAdded {
    u32 agentId, owner;
    const wchar *name;
    u32 valueA, valueB, aiMode;
};
struct GameMsgOpenVote {
    u32 value;
    const wchar *name; // a character name
};
// Coded names one after another, each with its terminator; chars counts the whole block.
struct GameMsgNameSet {
    const wchar *names;
    u32 chars;
};

// The agent view (game/agentview). The parameter is the agent id itself for CHAR_CREATED, CHAR_REMOVED,
// LABEL_REMOVED and VIEW_AGENT_SET; the others carry the records named beside them.
constexpr u32 UI_MSG_AGENT_CHAR_REMOVED = 0x10000008;
constexpr u32 UI_MSG_AGENT_STATUS_FLAGS = 0x10000009; // {agent, flags}
constexpr u32 UI_MSG_AGENT_COMBO_STATE = 0x1000000A;  // {agent, state}
constexpr u32 UI_MSG_PLAYER_DIED = 0x1000008B;        // the controlled character's dying animation ended
// The controlled character lost health: {damage, skill} (UiMsgAgentDamage; skill 0: none named).
constexpr u32 UI_MSG_AGENT_DAMAGE = 0x1000000B;
struct UiMsgAgentDamage {
    i32 damage;
    u32 skillId;
};
constexpr u32 UI_MSG_OVERLAY_SHOW = 0x1000001F; // {colour, 1}: a flash over the view
// Skills as the character views show them: {agent, skill} (activating at the hit, finished without
// completing) and {agent, skill, hit moment, duration} (started; seconds as floats).
constexpr u32 UI_MSG_AGENT_SKILL_ACTIVATING = 0x10000024;
constexpr u32 UI_MSG_AGENT_SKILL_FINISHED = 0x10000026;
constexpr u32 UI_MSG_AGENT_SKILL_STOPPED = 0x10000027;
constexpr u32 UI_MSG_PLAYER_REVIVED = 0x1000008C;     // no record: the controlled character came back to life
constexpr u32 UI_MSG_AGENT_FLOAT_NUMBER = 0x1000000D; // GameMsgAgentFloatNumber
constexpr u32 UI_MSG_AGENT_FLOAT_TEXT = 0x1000000F;   // GameMsgAgentFloat
constexpr u32 UI_MSG_AGENT_FLOAT_IMAGE = 0x10000011;  // GameMsgAgentFloat
constexpr u32 UI_MSG_AGENT_LEVEL_CHANGED = 0x10000014;       // {agent, level}
constexpr u32 UI_MSG_AGENT_LABEL_SHOWN = 0x10000019;         // GameMsgAgentLabel
constexpr u32 UI_MSG_AGENT_LABEL_REMOVED = 0x1000001A;
constexpr u32 UI_MSG_AGENT_LABEL_CHANGED = 0x1000001B;       // GameMsgAgentLabel
constexpr u32 UI_MSG_AGENT_PROFESSIONS_CHANGED = 0x1000001D; // {agent, primary, secondary}
constexpr u32 UI_MSG_AGENT_SELECTION_CHANGED = 0x10000020;   // GameMsgAgentSelection
constexpr u32 UI_MSG_VIEW_AGENT_SET = 0x10000022;
constexpr u32 UI_MSG_VIEW_MARKER_SET = 0x1000006F; // {marker, x, y, two further words of the marker}
// A name label over an agent: the caption is a coded text.
struct GameMsgAgentLabel {
    u32 agent;
    u32 always[2];
    const void *caption;
    i32 style;
    u32 color;
    u32 further;
    u32 hover; // 0x100 while hovered
    u32 extra[3];
};
struct GameMsgAgentFloatNumber {
    u32 agent, kind;
    const void *text;
    u32 color, size, further;
};
struct GameMsgAgentFloat {
    u32 agent, further;
    const void *text;
    u32 color, size, unused, skill, skillTextMode, source;
    i32 number;
};
struct GameMsgAgentSelection {
    u32 shown, shownChanged, autoTarget, autoChanged, manual, manualChanged;
};
