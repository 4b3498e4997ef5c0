// Inside the character client: the context record of property-context slot 11 and its element records.
// Every function of the client reaches its state through CharCliGetContext. The groups whose records
// belong to the client's later parts (attribute, buff, hero, pet, skill, title, marker, challenge, score
// and per-agent pool state, the keyed strings and values, the started sounds) join the record with them.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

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

// The character object of a character agent (created for the agent simulation, linked into charList).
struct CharObject {
    u32 m_agent;
    u32 m_classWord;
    u32 m_displayClassWord;            // 0: use the class word
    u32 m_hiddenPartMask;              // bit n hides composite part n
    u32 m_equipment[CHAR_EQUIP_PROPS]; // by storage slot
    u32 m_heldItemType;                // the type of the item in slot 0; ITEM_TYPES when empty
    u32 m_flags;
    u32 m_status;
    TLink m_link;
};
constexpr u32 CHAR_OBJECT_FLAG_CONTROLLED = 0x2;
constexpr u32 CHAR_ITEM_TYPES = 46;
constexpr u32 CHAR_ITEM_TYPE_BUNDLE = 6;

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
