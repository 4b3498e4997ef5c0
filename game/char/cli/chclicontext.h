// Inside the character client: the context record of property-context slot 11 and its element records.
// Every function of the client reaches its state through CharCliGetContext. The groups whose records
// belong to the client's later parts (attribute, buff, hero, pet, skill, title, marker, challenge, score
// and per-agent pool state, the keyed strings and values, the started sounds) join the record with them.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "engine/agent/agapi.h"
#include "game/char/charpool.h"
#include "game/char/cli/chclimorale.h"
#include "game/char/cli/chcliprof.h"

HANDLE_DECLARE(HSound);

// Class words: the top four bits are the class base, the low 28 the monster index or the player id.
constexpr u32 CHAR_CLASS_BASE_MASK = 0xF0000000;
constexpr u32 CHAR_CLASS_MONSTER_BASE = 0x20000000;
constexpr u32 CHAR_CLASS_PLAYER_BASE = 0x30000000;
constexpr u32 CHAR_CLASS_INDEX_MASK = 0x0FFFFFFF;

// The tables indexed by an id the server names (players, monsters, agents) grow below this many records;
// a larger id is refused (queries answer 0 or null, handlers drop the message).
constexpr u32 CHAR_TABLE_ID_LIMIT = 65536;
// Collections of chunk messages stop growing here: a text at 64 K units, a value list at 4096 values.
constexpr u32 CHAR_ACCUM_TEXT_MAX = 65536;
constexpr u32 CHAR_ACCUM_LIST_MAX = 4096;

constexpr u32 CHAR_CLIENT_FLAG_SYNTH = 0x2; // a synthetic client without live agents
constexpr u32 CHAR_STATS = 15;
constexpr u32 CHAR_PLAYER_DATA_WORDS = 8;
constexpr u32 CHAR_AGENT_GROUP_VALUES = 5;
constexpr u32 CHAR_EQUIP_PROPS = 9;
constexpr u32 CHAR_MISSION_BIT_SETS = 5;
constexpr u32 CHAR_PENDING_EVENT_PARAMS = 5;

// Words of a player's or monster's data block.
constexpr u32 CHAR_DATA_COMPOSITE_FLAGS = 2;
constexpr u32 CHAR_DATA_APPEARANCE = 3;
constexpr u32 CHAR_DATA_FLAGS = 4;
constexpr u32 CHAR_DATA_PROFESSION = 5;
constexpr u32 CHAR_DATA_BYTE_VALUE = 6;
constexpr u32 CHAR_DATA_LEVEL = 7;
// Flags word bits.
constexpr u32 CHAR_PLAYER_FLAG_FULL_DATA = 0x8;
constexpr u32 CHAR_PLAYER_FLAG_PVP = 0x800;

// A position record: x = y = +infinity means none.
struct CharPos {
    float x, y;
    u32 plane;
    u32 word;
};

struct CharAccountInfo {
    const wchar *name; // points into nameBuffer
    u32 values[6];
    u32 reserved; // stays 0
    wchar *nameBuffer;
};

struct WatchList;

// Composite part ids of a player or monster (growth step 64), made on first use.
using CharCompositeIds = TArray<u32>;

struct CharPlayer {
    u32 agent; // 0 when not in the current map
    u32 data[CHAR_PLAYER_DATA_WORDS];
    wchar *codedName;
    wchar *plainName;
    u32 linkedPlayer;
    u32 value;
    u32 linkedData;
    u32 reserved;
    CharCompositeIds *compositeIds;
    WatchList *watchers; // the players who watch this one; made on first use
};

struct CharMonster {
    u32 data[CHAR_PLAYER_DATA_WORDS];
    wchar *codedName;
    CharCompositeIds *compositeIds;
};

// What the client knows of an agent beyond its class; all zero: nothing.
struct CharAgentRecord {
    u32 displayValue;
    u32 groupA[CHAR_AGENT_GROUP_VALUES];
    u32 groupB[CHAR_AGENT_GROUP_VALUES];
    u32 level;
    u32 compositeFlags; // counts only when its top byte is non-zero
    wchar *name;        // overrides every other name source when set
};

// A non-player agent the server lists as a member of a team, sorted by agent id.
struct CharDisplayEntry {
    u32 agentId;
    u32 teamId;
    u32 classWord;
};

struct CharLabel {
    u32 value;
    wchar *text;
};

// A completion-screen entry {byte k, three values}, in eight words.
struct CharCompletionEntry {
    u32 words[8];
};

// A point of a character's path; x = y = +infinity: none.
using CharPathPoint = CharPos;
constexpr u32 CHAR_PATH_POINTS = 8;

// The character object of a character agent: created for the agent simulation, linked into charList, and
// a timer on the synchronised world's clock for the controlled character's reports.
class CharObject : public AgentTimer {
public:
    explicit CharObject(u32 agent) : AgentTimer(agent) {}
    void Fire() override;

    u32 m_agent = 0;
    u32 m_classWord = 0;
    u32 m_displayClassWord = 0;             // 0: use the class word
    u32 m_hiddenPartMask = 0;               // bit n hides composite part n
    u32 m_equipment[CHAR_EQUIP_PROPS] = {}; // by storage slot
    u32 m_heldItemType = 0;                 // the type of the item in slot 0; CHAR_ITEM_TYPES when empty
    float m_direction[2] = {};              // the facing the controlled character reports
    float m_walkDirection[2] = {};          // unit direction of keyboard walking; 0, 0 for path walking
    u32 m_walkType = 1;                     // 1..8
    u32 m_pathFacingMode = 1;               // the facing passed with path points
    u32 m_flags = 0;                        // CHAR_OBJECT_FLAG_*
    u32 m_pathSequence = 0;                 // movement orders given to the agent simulation
    float m_speed = 1.0f;                   // speed factor of the current walk
    CharPathPoint m_path[CHAR_PATH_POINTS]; // remaining points of the walk
    CharPos m_targetPos = {};               // position of the source of the last target event
    float m_turnRate = 0;                   // keyboard turn input in [-1, 1]
    float m_lastSentTurn[2] = {};           // angle and rate last reported
    u32 m_status = 0;                       // CHAR_STATUS_*
    u32 m_timerFlags = 0;                   // CHAR_TIMER_*
    u32 m_timerTimes[2] = {};               // due times of the turn and the direction report (agent clock)
    u32 m_targetStamp = 0;                  // agent time of the last target event; 0 never
    u32 m_moveStamp = 0;                    // agent time of the last movement order
    u32 m_orderStamp = 0;                   // agent time of the last walk order to a point; 0 never
    float m_value = 0;
    TLink m_link;
};
constexpr u32 CHAR_OBJECT_FLAG_HOLD = 0x1;
constexpr u32 CHAR_OBJECT_FLAG_CONTROLLED = 0x2;
constexpr u32 CHAR_OBJECT_FLAG_AUTO_FACE = 0x4;
constexpr u32 CHAR_OBJECT_FLAG_MONSTER_A = 0x8; // keeps its per-agent record in outposts
constexpr u32 CHAR_OBJECT_FLAG_MONSTER_B = 0x10;
constexpr u32 CHAR_OBJECT_FLAG_NO_TURN = 0x20;
constexpr u32 CHAR_OBJECT_FLAG_DISPLAY = 0x40; // the agent has a display record
constexpr u32 CHAR_TIMER_TURN = 0x1;
constexpr u32 CHAR_TIMER_DIRECTION = 0x2;
constexpr u32 CHAR_STATUS_DEAD = 0x10;
constexpr u32 CHAR_STATUS_ROOTED = 0x100;
constexpr u32 CHAR_ITEM_TYPES = 46;
constexpr u32 CHAR_ITEM_TYPE_BUNDLE = 6;

// The bars over a character: three pools and the status word.
constexpr u32 CHAR_AGENT_POOLS = 3;
struct CharAgentPool {
    CharPool pool[CHAR_AGENT_POOLS];
    u32 status;
};

struct CharEffectValue {
    u32 effect;
    u32 value;
};

// A keyed string of the agent strings, sorted by key.
struct CharKeyedString {
    u32 key;
    wchar *string; // null: not set
    u32 value;
};

// A title track's head as the server sends it: flags, points, current tier index, current tier points, next
// tier index, next tier points (-1 at the top), rank divisor, displayed tier.
constexpr u32 CHAR_TITLE_WORDS = 8;
constexpr u32 CHAR_TITLE_TIER = 2;
constexpr u32 CHAR_TITLE_RANK_DIVISOR = 6;
struct CharTitle {
    u32 data[CHAR_TITLE_WORDS]; // the second word is the current value
    wchar *name;
    wchar *description;
};

struct CharNamedValue {
    u32 flags; // bit 0: one decimal place
    u32 value;
    wchar *text;
};
// Title and named-value indexes the server names stay below this.
constexpr u32 CHAR_TITLE_INDEX_LIMIT = 4096;

// Skill bars: eight hot keys per agent.
struct SkillHotKey {
    u32 adrenaline;      // units
    u32 adrenalineShown; // the units last published
    u32 rechargeEndMs;   // TimeGetMs time the skill is ready again; 0 ready; SKILL_RECHARGE_UNTIL_NOTICE
    u32 skill;           // 0 empty
    u32 copy;
};
struct SkillPending {
    u32 key; // skill << 16 plus the copy
    u32 refCount;
};
constexpr u32 SKILL_HOT_KEYS = 8;
constexpr u32 SKILL_HOT_KEY_NONE = 8;
struct HotKeyState {
    u32 agent;
    SkillHotKey hotKey[SKILL_HOT_KEYS];
    u32 disabledMask;
    TArray<SkillPending> *pendingArray; // sorted by key
    u32 activeHotKey;                   // SKILL_HOT_KEY_NONE for none
};
struct SkillCopies {
    u32 skill;
    u32 copies; // 2 or more
};

// Heroes and pets.
constexpr u32 HERO_LOOK_SLOTS = 5;
constexpr u32 HERO_NAME_CHARS = 20;
struct CharHeroActivation {
    u32 hero;
    u32 agent;
    u32 inventoryId;
    u32 aiMode;
    CharPos commandPoint;
    u32 targetAgent; // 0 none
};
struct CharHeroData {
    u32 hero;
    u32 agent; // 0 while not activated
    u32 level;
    u32 profPrimary;
    u32 profSecondary;
    u32 heroValueA;
    u32 appearance;
    u32 heroValueB;
    u32 flags; // CHAR_HERO_FLAG_DISABLED
    u32 usesCustomLook;
    u32 lookItem[HERO_LOOK_SLOTS];
    u32 lookColor[HERO_LOOK_SLOTS];
    wchar name[HERO_NAME_CHARS + 1];
};
constexpr u32 CHAR_HERO_FLAG_DISABLED = 0x1;
struct CharPetData {
    u32 agent;
    u32 owner;
    wchar *name;
    u32 petValueA;
    u32 petValueB;
    u32 aiMode;
    u32 targetAgent;
};

// A quest of the quest log (the client calls them challenges), sorted by id.
constexpr u32 CHAR_CHALLENGE_FLAG_DESC_FILLED = 0x1;
constexpr u32 CHAR_CHALLENGE_FLAG_POSITION = 0x2;
struct CharChallenge {
    u32 id;
    u32 flags;
    wchar *name;
    wchar *text;
    wchar *extraText;
    u32 value;
    CharPos position;
    u32 mapId; // MISSIONS: none
    wchar *description;
    wchar *description2;
};

// A map marker by its id (id 0: an empty slot): eight words, then the label.
struct CharMarker {
    u32 id;
    float x, y;
    u32 plane;
    u32 word; // stays 0
    u32 valueA, valueB, valueC;
    wchar *label;
};

// An agent's attribute state (game/char/cli/chcliattrib.cpp) by agent id.
struct CharAttribState;
struct CharAttribSlot {
    u32 agent;
    CharAttribState *state;
};

// An agent's buff lists (game/char/cli/chclibuff.cpp) by agent id.
struct CharBuffState;
struct CharBuffSlot {
    u32 agent;
    CharBuffState *state;
};

struct CharCliContext {
    CharAccountInfo *acctNameData = nullptr;
    TArray<wchar> chatTextAccum{128};
    TArray<wchar> dialogTextAccum{128};
    TArray<u32> accumIntList[2] = {TArray<u32>(64), TArray<u32>(64)};
    TArray<u8> accumMapInitData{1};
    u32 accumMapInitDims[2] = {};
    u32 accumMapInitOffset = 0;
    TArray<CharCompletionEntry> completionEntryList{8};
    TArray<u32> scoreValueAccum{64};
    TArray<CharDisplayEntry> charDisplayArray{21};
    CharPos mapPingPos;
    TList<CharObject> charList;
    TArray<CharLabel> labelList{32};
    TArray<u32> gateIdList{64};
    u32 activeChallenge = 0;
    u32 clientFlags = 0;
    TArray<u32> requestedFileIds{64};
    u32 pendingEventParams[CHAR_PENDING_EVENT_PARAMS] = {};
    TArray<u32> knownIdSet{64};
    TArray<u32> mapBits{64};
    u32 mapDims[2] = {};
    TArray<u32> missionBits[CHAR_MISSION_BIT_SETS] = {TArray<u32>(64), TArray<u32>(64), TArray<u32>(64),
                                                      TArray<u32>(64), TArray<u32>(64)};
    u32 pendingValueParam = 0;
    u32 pendingStat = 0;
    u32 playerId = 0;
    CharObject *playerControlledChar = nullptr;
    u32 partyReadyValue = 0;
    u32 charSummaryWord = 0;
    u32 noticeWord = 0; // a value the server sets by its own message; nothing reads it yet
    wchar *playerNameOverride = nullptr;
    CharPos lastSentPos;
    u32 eventAgent = 0;
    u32 playerTeamToken = 0;
    i32 stat[CHAR_STATS][2] = {};
    u32 factionValue[4] = {};
    u32 statsVis = 0;
    TArray<CharAgentRecord> agentCharArray{4};
    TArray<CharMonster> monsterArray{5};
    TArray<CharPlayer> playerArray{3};
    TArray<u8> serverByteArray{64};
    u32 bonusPair[2] = {};
    TArray<CharAgentPool> agentPoolArray{4};
    TArray<CharEffectValue> effectValueList{32};
    TArray<CharKeyedString> agentStringArray{21};
    TArray<CharTitle> titleArray{6};
    TArray<CharNamedValue> namedValueArray{16};
    TArray<HotKeyState> hotKeyStateArray{1};
    TArray<u32> skillAdrenalineUpdateArray{64};
    CBitArray skillInventory;
    TArray<SkillCopies> m_inventoryCountSortArray{32};
    TArray<CharHeroActivation> heroActivationArray{7};
    TArray<CharHeroData> heroPool{2};
    TArray<CharPetData> petArray{9};
    TArray<HSound> soundHandles{64}; // sounds started by the server's messages
    TArray<ProfessionEntry> professionTable{8};
    TArray<CharAttribSlot> attribStateArray{1}; // sorted by agent
    TArray<CharBuffSlot> buffStateArray{7};     // sorted by agent
    TArray<CharChallenge> challengeSortArray{8};
    TArray<CharMarker> markerArray{8};
    TArray<MoraleEntry> moraleTable{16}; // sorted by agent
    ObserverRanking *observerRanking = nullptr;
    ScoreTable scoreTable;
};

// The current thread's record (made on first use).
CharCliContext *CharCliGetContext();
// Frees the record's owned strings and arrays (the slot's destroy procedure); null is ignored.
void CharCliContextDestroy(void *record);

// The player record of an id, the table grown to id + 1 (zero-filled); null for an id at or above the
// table limit.
CharPlayer *CharCliPlayerGrow(CharCliContext *ctx, u32 playerId);
CharMonster *CharCliMonsterGrow(CharCliContext *ctx, u32 monsterIndex);
CharAgentRecord *CharCliAgentRecordGrow(CharCliContext *ctx, u32 agentId);
// The owned copy of a text (null for null).
wchar *CharCliStrDup(const wchar *text);
// Replaces an owned text with a copy of text (or null).
void CharCliStrSet(wchar **owned, const wchar *text);
