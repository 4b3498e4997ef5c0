// The character client's players, monsters and character agents, their names and class data; the
// client's registration.
#include "game/char/cli/chcliapi.h"

#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/agent/agapi.h"
#include "engine/text/text.h"
#include "game/char/chardata.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chcliattrib.h"
#include "game/char/cli/chclibuff.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclihero.h"
#include "game/char/cli/chclimorale.h"
#include "game/char/cli/chcliprof.h"
#include "game/char/cli/chcliquest.h"
#include "game/char/cli/chclireq.h"
#include "game/char/cli/chclititle.h"
#include "game/const/constdefs.h"
#include "game/const/consthero.h"
#include "game/party/cli/pycliseam.h"
#include "game/const/programmer/constchar.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliseam.h"
#include "game/seam/charseam.h"

namespace {

// The coded text shown for an agent the client cannot name.
constexpr u32 CHAR_TEXT_UNKNOWN_NAME = 3;
// The team token of the neutral side.
constexpr u32 CHAR_TEAM_TOKEN_NEUTRAL = 0x616E696D;

// Storage slots of the equipment props.
constexpr u32 s_equipPropSlot[CHAR_EQUIP_PROPS] = {0, 1, 2, 4, 6, 3, 5, 7, 8};

// The accessors built on CharCliPlayerGrow must pass this gate first, because they use the grown
// record without a null test. Accessors that read through PlayerAt need no gate, since that lookup
// is bounded by the table's current count.
bool PlayerIdValid(u32 playerId) {
    return playerId < CHAR_TABLE_ID_LIMIT; // also refuses ids with class-base bits
}

// The player record of an id within the table, no growth; null otherwise.
CharPlayer *PlayerAt(CharCliContext *ctx, u32 playerId) {
    // The result addresses an element of the array itself, so look it up again after anything that
    // can grow the table.
    return playerId < ctx->playerArray.Count() ? &ctx->playerArray[playerId] : nullptr;
}

// The character object of an agent, or null when the agent is not a character.
CharObject *CharObjectOf(u32 agentId) {
    u32 def = 0;
    void *object = nullptr;
    // The definition must be compared before the cast: an agent of another kind also has an
    // object, but not a CharObject. A failed lookup and a foreign kind both come back as null.
    if (!AgentGetDef(agentId, &def, &object) || def != TN_AGENTDEF_CHAR) return nullptr;
    return (CharObject *)object;
}

// A nonzero display class word takes the place of the character's own class. Class data,
// appearance and composite parts go by this word; names and allegiance read m_classWord directly
// and so ignore it.
u32 DisplayClass(const CharObject *object) {
    return object->m_displayClassWord ? object->m_displayClassWord : object->m_classWord;
}

// The base bits of a class word choose the table and the index bits the entry. This lookup leaves
// the table as it is and answers null beyond its end, whereas ClassData goes through the growing
// accessor.
CharMonster *MonsterOfClass(CharCliContext *ctx, u32 classWord) {
    if ((classWord & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE) return nullptr;
    u32 index = classWord & CHAR_CLASS_INDEX_MASK;
    return index < ctx->monsterArray.Count() ? &ctx->monsterArray[index] : nullptr;
}

// Null means that the table does not reach this agent. An entry inside the table may still hold
// zeros, so callers test the single field before they prefer it to the class data.
const CharAgentRecord *AgentRecordAt(CharCliContext *ctx, u32 agentId) {
    return agentId < ctx->agentCharArray.Count() ? &ctx->agentCharArray[agentId] : nullptr;
}

// Data words for a class, taken from the monster or the player table. Both branches use the
// growing accessors, so a lookup can extend a table, and both still allow for a null record.
const u32 *ClassData(CharCliContext *ctx, u32 classWord) {
    switch (classWord & CHAR_CLASS_BASE_MASK) {
    case CHAR_CLASS_MONSTER_BASE: {
        CharMonster *monster = CharCliMonsterGrow(ctx, classWord & CHAR_CLASS_INDEX_MASK);
        return monster ? monster->data : nullptr;
    }
    case CHAR_CLASS_PLAYER_BASE: {
        CharPlayer *player = CharCliPlayerGrow(ctx, classWord & CHAR_CLASS_INDEX_MASK);
        return player ? player->data : nullptr;
    }
    default: return nullptr; // a class word the server made up
    }
}

void ResetFromMission() {
    CharCliContextReset();
}

u32 AgentLevel(u32 agentId) {
    return CharCliAgentGetLevel(agentId);
}

// The interface's table wants a number, so the flag is turned into exactly 1 or 0.
u32 IsPvp() {
    return CharCliIsPvpCharacter() ? 1 : 0;
}

// CharCliPlayerGetName answers null for a player without a record or name; the interface gets an
// empty string instead and need not test for null.
const wchar *PlayerNameOrEmpty(u32 playerId) {
    const wchar *name = CharCliPlayerGetName(playerId);
    return name ? name : u"";
}

// The interface's hero, skill and walking members.
u32 HeroIndexByAgent(u32 agentId) {
    // The enumeration leaves the cursor one past the entry it returned, hence the subtraction: a
    // match on the third activation leaves index at 3 and answers 2. Without a match the answer is
    // 0xFFFFFFFF, since 0 is a valid index.
    u32 index = 0;
    while (const CharHeroActivation *activation = CharCliHeroEnum(&index))
        if (activation->agent == agentId) return index - 1;
    return (u32)-1;
}
// Appends to the caller's array without clearing it first, in the same order that HeroIndexByAgent
// counts.
void HeroAgents(TArray<u32> *agentIds) {
    u32 cursor = 0;
    while (const CharHeroActivation *activation = CharCliHeroEnum(&cursor)) agentIds->Add(activation->agent);
}
// Answers 0 for an agent that is no activated hero, so 0 has to be read as no hero.
u32 HeroOfAgent(u32 agentId) {
    const CharHeroActivation *activation = CharCliHeroGetByAgent(agentId);
    return activation ? activation->hero : 0;
}
u32 HeroInventory(u32 agentId) {
    const CharHeroActivation *activation = CharCliHeroGetByAgent(agentId);
    return activation ? activation->inventoryId : 0;
}
// The interface asks for bars by the agent it shows; agent 0 (nothing shown) has no bar.
bool BarAgent(u32 agentId) {
    // A synthetic client is the exception: there agent 0 is let through to the skill calls. The
    // hotkey wrappers below share this test and answer zeros when it fails.
    return agentId || (CharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH);
}
void HotkeyGet(u32 agentId, u32 hotkey, u32 *skillId, u32 *copy) {
    *skillId = *copy = 0;
    if (BarAgent(agentId)) CharCliSkillHotkeyGet(agentId, hotkey, skillId, copy);
}
u32 HotkeyAdrenaline(u32 agentId, u32 hotkey) {
    return BarAgent(agentId) ? CharCliSkillGetAdrenaline(agentId, hotkey) : 0;
}
u32 HotkeyDisabled(u32 agentId, u32 hotkey) {
    return BarAgent(agentId) && CharCliSkillIsDisabled(agentId, hotkey);
}
u32 HotkeyPending(u32 agentId, u32 hotkey) {
    return BarAgent(agentId) && CharCliSkillIsPending(agentId, hotkey);
}
u32 HotkeyActive(u32 agentId, u32 hotkey) {
    return BarAgent(agentId) && CharCliSkillIsActive(agentId, hotkey);
}
u32 HotkeyRecharge(u32 agentId, u32 hotkey) {
    return BarAgent(agentId) ? CharCliSkillGetRechargeRemaining(agentId, hotkey) : 0;
}
// Stats are published for indexes below 15; the HUD passes only those it knows.
i32 Stat(u32 stat) {
    // The bound keeps an index outside the published range from reaching CharCliStatGet; index 14
    // is passed on, 15 answers 0.
    return stat < 15 ? CharCliStatGet(stat) : 0;
}
void ControlledDirection(f32 *x, f32 *y) {
    CharCliControlledGetDirection(x, y);
}

// Hands out the set's own storage, not a copy, so the pointer holds only until the set next
// changes. An empty set gives null with a count of 0.
void WordsOf(const TArray<u32> *set, const u32 **words, u32 *wordCount) {
    *words = set->Count() ? set->Ptr() : nullptr;
    *wordCount = set->Count();
}

// Whether the quest log holds a quest (the log's calls assert on one it lacks).
bool QuestListed(u32 quest) {
    for (u32 cursor = 0;; ++cursor) {
        // The result stays signed until the end test, because a negative id marks the end of the
        // log. Only after that is it compared as unsigned.
        const i32 id = CharCliQuestEnum(cursor);
        if (id < 0) return false;
        if ((u32)id == quest) return true;
    }
}

// Builds the table of calls that the interface makes into this client. Members whose signature
// matches are assigned directly; the others go through small adapters that turn null into empty
// text, check ids first or reshape arguments.
GameCharCliProcs MakeGameProcs() {
    // Starting from the seam's defaults means that a member not assigned below keeps its default
    // instead of being left unset.
    GameCharCliProcs procs = g_gameCharCliSeam.Defaults();
    procs.charCliSendPrefBlob = CharCliSendPrefBlob;
    procs.charCliPlayerGetName = PlayerNameOrEmpty;
    procs.charCliAgentGetControlled = CharCliAgentGetControlled;
    procs.charCliGetLevel = AgentLevel;
    procs.charCliHeroDataEnum = CharCliHeroDataEnum;
    procs.charCliHeroIsDisabled = CharCliHeroIsDisabled;
    procs.charCliHeroGetActiveCount = CharCliHeroGetActiveCount;
    procs.charCliHeroGetMaxActive = CharCliHeroGetMaxActive;
    procs.charCliPetGet = CharCliPetGet;
    procs.charCliPetEnum = CharCliPetEnum;
    procs.charCliKnownIdEnum = CharCliKnownIdEnum;
    procs.charCliGetPartyReadyValue = CharCliGetPartyReadyValue;
    procs.charCliSendHeroAdd = CharCliSendHeroAdd;
    procs.charCliSendHeroKick = CharCliSendHeroKick;
    procs.charCliSendOut30 = CharCliSendOut30;
    procs.charCliObserverRefresh = CharCliObserverRefresh;
    procs.charCliAgentGetSecondaryProfessionBits = CharCliAgentGetSecondaryProfessionBits;
    // Flattens an attribute record into id and rank. A negative base value is reported as rank 0,
    // so -2 does not turn into a huge unsigned number. At the end of the enumeration the outputs
    // are left untouched.
    procs.charCliAgentEnumAttributes = [](u32 agent, u32 *cursor, u32 *attribute, u32 *rank) {
        const CharAttrib *a = CharCliAgentEnumAttributes(agent, cursor);
        if (!a) return false;
        *attribute = a->id;
        *rank = a->baseValue > 0 ? (u32)a->baseValue : 0;
        return true;
    };
    procs.charCliSendSecondProfession = CharCliSendSecondProfession;
    procs.charCliAttribSendTemplate = CharCliAttribSendTemplate;
    procs.charCliSkillSetBar = CharCliSkillSetBar;
    procs.charCliIsPvpCharacter = IsPvp;
    procs.charCliPlayerFindByName = CharCliPlayerFindByName;
    procs.charCliPlayerGetAgent = CharCliPlayerGetAgent;
    procs.charCliAgentGetBundle = CharCliAgentGetBundle;
    procs.charCliAgentGetName = CharCliAgentGetName;
    procs.charCliHeroIndexByAgent = HeroIndexByAgent;
    procs.charCliHeroEnum = HeroAgents;
    procs.charCliHeroGetByAgent = HeroOfAgent;
    procs.charCliHeroGetInventoryId = HeroInventory;
    procs.charCliTargetTypeTest = CharCliTargetTypeTest;
    procs.charCliSkillHotkeyGet = HotkeyGet;
    procs.charCliSkillGetAdrenaline = HotkeyAdrenaline;
    procs.charCliSkillIsDisabled = HotkeyDisabled;
    procs.charCliSkillIsPending = HotkeyPending;
    procs.charCliSkillIsActive = HotkeyActive;
    procs.charCliSkillGetRechargeRemaining = HotkeyRecharge;
    procs.charCliSkillUseHotkey = CharCliSkillUseHotkey;
    procs.charCliSkillStopActive = CharCliSkillStopActive;
    procs.charCliSkillSetHotkey = CharCliSkillSetHotkey;
    procs.charCliSkillSwapHotkeys = CharCliSkillSwapHotkeys;
    procs.charCliSkillInventoryGetCopies = CharCliSkillInventoryGetCopies;
    procs.charCliControlledGetDirection = ControlledDirection;
    procs.charCliGetStatsVis = CharCliGetStatsVis;
    procs.charCliStatGet = Stat;
    procs.charCliExperienceGetSkillRange = CharCliExperienceGetSkillRange;
    procs.charCliAgentGetPrimaryProfession = CharCliAgentGetProfessionPrimary;
    procs.charCliAgentGetProfessionSecondary = CharCliAgentGetProfessionSecondary;
    procs.charCliAgentGetAttribute = CharCliAgentGetAttributeLevel;
    // This and the similar set members below expose the client's live words through WordsOf;
    // callers must not keep the pointer across updates.
    procs.charCliGetUnlockBits = [](const u32 **w, u32 *n) { WordsOf(CharCliGetUnlockBits(), w, n); };
    procs.charCliMissionsCompleted = [](const u32 **w, u32 *n) { WordsOf(CharCliMissionsCompleted(), w, n); };
    procs.charCliMissionsBonus = [](const u32 **w, u32 *n) { WordsOf(CharCliMissionsBonus(), w, n); };
    procs.charCliMissionsCompletedHard = [](const u32 **w, u32 *n) {
        WordsOf(CharCliMissionsCompletedHard(), w, n);
    };
    procs.charCliMissionsBonusHard = [](const u32 **w, u32 *n) { WordsOf(CharCliMissionsBonusHard(), w, n); };
    procs.charCliMissionGetStatus = CharCliMissionGetStatus;
    procs.charCliMissionGetStatusHard = CharCliMissionGetStatusHard;
    procs.charCliMapGetBits = [](const u32 **w, u32 *n) { WordsOf(CharCliMapGetBits(), w, n); };
    procs.charCliMapGetDims = [](u32 *columns, u32 *rows) {
        *columns = CharCliMapGetDims()[0];
        *rows = CharCliMapGetDims()[1];
    };
    procs.charCliUseSkill = CharCliUseSkill;
    procs.charCliSendCommanderSkill = CharCliSendCommanderSkill;
    procs.charCliSendTargetCall = CharCliSendTargetCall;
    procs.charCliSendSkillMonitor = CharCliSendSkillMonitor;
    procs.buffTargetEnum = BuffTargetEnum;
    procs.buffSourceEnum = BuffSourceEnum;
    // An agent without a morale entry counts as 100, the neutral value, and not as 0.
    procs.moraleGet = [](u32 agent) -> u32 {
        const MoraleEntry *entry = MoraleFind(agent);
        return entry ? entry->morale : 100;
    };
    procs.charCliEffectGetValue = CharCliEffectGetValue;
    procs.charCliScoreGetHistory = ScoreTableGetSliceCount;
    procs.charCliQuestEnum = CharCliQuestEnum;
    procs.charCliQuestGetName = [](u32 quest) -> const wchar * {
        // Only quests of the log have a name.
        for (u32 cursor = 0;; ++cursor) {
            const i32 id = CharCliQuestEnum(cursor);
            if (id < 0) return u"";
            if ((u32)id != quest) continue;
            // Zeroed first, so a name that is not filled in reads as null and becomes empty text
            // below.
            CharQuestInfo info{};
            CharCliQuestGetInfo(quest, &info);
            return info.name ? info.name : u"";
        }
    };
    procs.charCliQuestMissionCount = []() -> u32 { return CharCliGetContext()->agentStringArray.Count(); };
    // The log is searched first, because asking for the info of an unlisted quest would assert. On
    // false the outputs are untouched; on true the name may be null here, unlike in
    // charCliQuestGetName.
    procs.charCliQuestGetInfo = [](u32 quest, const wchar **name, const wchar **groupText, u32 *flags) {
        if (!QuestListed(quest)) return false;
        CharQuestInfo info{};
        CharCliQuestGetInfo(quest, &info);
        *name = info.name;
        *groupText = info.text;
        *flags = info.flags;
        return true;
    };
    procs.charCliQuestGetDescription = [](u32 quest, const wchar **description, const wchar **objectives,
                                          const wchar **location, u32 *mapId) {
        CharQuestDescription details{};
        if (!CharCliQuestGetDescription(quest, &details)) return false;
        *description = details.description;
        *objectives = details.description2;
        *location = details.extraText;
        *mapId = details.value;
        return true;
    };
    // A quest that is no longer in the log is silently ignored, as a stale request from the
    // interface should not trip the log's assert. The two send actions below follow the same rule.
    procs.charCliQuestSetActive = [](u32 quest) {
        if (QuestListed(quest)) CharCliQuestSetActive(quest);
    };
    procs.charCliQuestClearActive = CharCliQuestClearActive;
    procs.charCliQuestSendChallengeAction = [](u32 quest) {
        if (QuestListed(quest)) CharCliQuestSendChallengeAction(quest);
    };
    procs.charCliQuestSendLogAction = [](u32 quest) {
        if (QuestListed(quest)) CharCliQuestSendLogAction(quest);
    };
    procs.charCliKeyedStringEnum = CharCliKeyedStringEnum;
    // The enumeration yields the keys themselves, so walking it proves that the key exists before
    // its string is fetched. An unknown key answers false and leaves text and flags alone.
    procs.charCliKeyedStringGet = [](u32 key, const wchar **text, u32 *flags) {
        for (u32 cursor = 0;; ++cursor) {
            const i32 at = CharCliKeyedStringEnum(cursor);
            if (at < 0) return false;
            if ((u32)at != key) continue;
            CharLabelOut out{};
            CharCliKeyedStringGet(key, &out);
            *text = out.string;
            *flags = out.value;
            return true;
        }
    };
    procs.charCliControlledSetDirection = CharCliControlledSetDirection;
    procs.charCliControlledWalkDirection = CharCliControlledWalkDirection;
    // The seam passes points by pointer while the client takes references. The pointer is
    // dereferenced at once, so it must not be null; the same goes for the other point adapters
    // below.
    procs.charCliControlledWalkTo = [](const CharCliPoint *point) { CharCliControlledWalkTo(*point); };
    procs.charCliControlledTurn = CharCliControlledTurn;
    procs.charCliSendWalkToPoint = [](const CharCliPoint *point) { CharCliSendWalkToPoint(*point); };
    procs.charCliSendCoreAction36 = CharCliSendCoreAction36;
    procs.charCliSendCoreAction49 = CharCliSendCoreAction49;
    procs.charCliSendCoreAction55 = CharCliSendCoreAction55;
    procs.charCliSendCoreAction61 = CharCliSendCoreAction61;
    procs.charCliSendCoreAction79 = CharCliSendCoreAction79;
    procs.charCliQuestGetActive = [](u32 *quest, float *position, u32 *mapId) {
        CharPos pos;
        bool active = CharCliQuestGetActive(quest, &pos, mapId);
        // The position is optional. When given it needs room for four floats: x, y, a zero, and
        // the plane number as a float. It is written even when no quest is active, so callers must
        // go by the return value.
        if (position) {
            position[0] = pos.x;
            position[1] = pos.y;
            position[2] = 0;
            position[3] = (float)pos.plane;
        }
        return active;
    };
    procs.charCliMarkerGet = CharCliMarkerGet;
    procs.charCliMarkerEnum = CharCliMarkerEnum;
    // Only x and y are passed on; the plane of the ping is dropped.
    procs.charCliGetMapPingPos = [](f32 point[2]) {
        const CharPos pos = CharCliGetMapPingPos();
        point[0] = pos.x;
        point[1] = pos.y;
    };
    procs.charCliHeroGetCommandPoint = [](u32 agentId, f32 point[2]) {
        const CharHeroActivation *activation = CharCliHeroGetByAgent(agentId);
        // For an agent that is no activated hero the point is left as the caller had it, so the
        // return value must be checked.
        if (!activation) return false;
        point[0] = activation->commandPoint.x;
        point[1] = activation->commandPoint.y;
        return true;
    };
    procs.charCliSendMinimapDraw = [](u32 strokeId, u32 count, const i32 *points) {
        CharMinimapPoint knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
        // The cut must come before the copy, since knots is a fixed array on the stack. Surplus
        // points at the end of the stroke are dropped.
        if (count > CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT) count = CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT;
        // The input is a flat list of pairs, so it must hold twice count numbers: knot 2 is read
        // from points[4] and points[5].
        for (u32 i = 0; i < count; ++i) knots[i] = {points[2 * i], points[2 * i + 1]};
        CharCliSendMinimapDraw(strokeId, count, knots);
    };
    procs.charCliSendCompassMarker = [](u32 heroAgentId, const CharCliPoint *point) {
        CharCliSendCompassMarker(heroAgentId, *point);
    };
    procs.charCliSendCompassPing = [](const CharCliPoint *point) { CharCliSendCompassPing(*point); };
    procs.charCliHeroGetActivation = CharCliHeroGetByAgent;
    procs.charCliSendCommanderMode = CharCliSendCommanderMode;
    procs.charCliSendCommanderTarget = CharCliSendCommanderTarget;
    procs.charCliSendCommanderClear = CharCliSendCommanderClear;
    procs.charCliSendVote = CharCliSendVote;
    procs.charCliSendNpcInteract = CharCliSendNpcInteract;
    procs.charCliSetAppearance = CharCliSendOut83;
    procs.charCliPlayerGetCharacterName = [](u32 playerId) -> const wchar * {
        const wchar *name = CharCliPlayerGetCharacterName(playerId);
        return name ? name : u"";
    };
    procs.charCliHeroDataGet = CharCliHeroDataGet;
    procs.charCliHeroRosterSet = CharCliHeroRosterSet;
    procs.charCliHeroRosterRemove = CharCliHeroRosterRemove;
    procs.charCliLabelEnum = [](u32 *cursor, const wchar **text, u32 *flags) {
        CharLabelOut label;
        const bool more = CharCliLabelEnum(cursor, &label);
        *text = label.string;
        *flags = label.value;
        return more;
    };
    // Both tests guard the call: the attribute must lie inside the table and the agent must
    // already have attribute state. If either fails the answer is null, which callers must expect
    // for agents whose attributes have not arrived.
    procs.charCliAgentGetAttributeRecord = [](u32 agent, u32 attribute) -> const CharAttrib * {
        return attribute < CHAR_ATTRIBS && CharCliAttribStateExists(agent) ? CharCliAgentGetAttribute(agent, attribute)
                                                                          : nullptr;
    };
    // An agent without attribute state has 0 points, the same answer as one that has spent them
    // all.
    procs.charCliAgentGetAttributePoints = [](u32 agent) -> i32 {
        return CharCliAttribStateExists(agent) ? CharCliAgentGetAttributePoints(agent) : 0;
    };
    procs.charCliAttribRaise = CharCliAttribRaise;
    procs.charCliAttribLower = CharCliAttribLower;
    procs.charCliTitleEnum = CharCliTitleEnum;
    // Titles the server has not named answer none.
    procs.charCliTitleGet = [](u32 title) -> const CharTitle * {
        return title < CharCliGetContext()->titleArray.Count() ? CharCliTitleGet(title) : nullptr;
    };
    // The index is bounded by the count before the title is fetched, and a title beyond the table
    // or without a name gives empty text, never null. The description below works the same way.
    procs.charCliTitleGetName = [](u32 title) -> const wchar * {
        const CharTitle *t = title < CharCliGetContext()->titleArray.Count() ? CharCliTitleGet(title) : nullptr;
        return t && t->name ? t->name : u"";
    };
    procs.charCliTitleGetDescription = [](u32 title) -> const wchar * {
        const CharTitle *t = title < CharCliGetContext()->titleArray.Count() ? CharCliTitleGet(title) : nullptr;
        return t && t->description ? t->description : u"";
    };
    procs.charCliTitleGetValue = CharCliTitleGetValue;
    procs.charCliSendTitleOut86 = CharCliSendTitleOut86;
    procs.charCliSendTitleOut87 = CharCliSendTitleOut87;
    procs.charCliFormatValue = CharCliFormatValue;
    procs.charCliPlayerGetValue = CharCliPlayerGetValue;
    procs.charCliGetFactionValue1 = CharCliGetFactionValue1;
    procs.charCliGetFactionValue2 = CharCliGetFactionValue2;
    procs.charCliGetFactionValue3 = CharCliGetFactionValue3;
    procs.charCliGetFactionValue4 = CharCliGetFactionValue4;
    procs.charCliGetAccountInfo = CharCliGetAccountInfo;
    procs.charCliTitleTierGet = CharCliTitleTierGet;
    procs.charCliTitleTierGetName = CharCliTitleTierGetName;
    procs.charCliTransactItems = CharCliTransactItems;
    procs.charCliSendDialogAnswer = CharCliSendDialogAnswer;
    procs.charCliPlayerGetData = CharCliPlayerGetData;
    procs.charCliPlayerGetNamePlain = CharCliPlayerGetNamePlain;
    procs.charCliTransactQuote = CharCliTransactQuote;
    procs.charCliTransactCancel = CharCliTransactCancel;
    procs.charCliSendNameSet = CharCliSendNameSet;
    procs.charCliSendGuildTabard = CharCliSendGuildTabard;
    procs.charCliSendGuildRegister = CharCliSendGuildRegister;
    procs.charCliSendOut85 = CharCliSendOut85;
    procs.charCliGetFactionAllegiance = CharCliGetFactionAllegiance;
    procs.charCliSendGuildFaction = CharCliSendGuildFaction;
    procs.charCliSendOut50 = CharCliSendOut50;
    procs.charCliSkillInventoryEnum = CharCliSkillInventoryEnum;
    procs.charCliAgentGetAttributePointsTotal = CharCliAgentGetAttributePointsTotal;
    procs.charCliSendSkillPlace = CharCliSendSkillPlace;
    procs.charCliSendSkillCapture = CharCliSendSkillCapture;
    procs.charCliSendSkillCaptureOut88 = CharCliSendSkillCaptureOut88;
    // The controlled character stops where it stands: its position report stops the agent and is sent only
    // when it moved a unit or more since the last one.
    procs.charCliControlledStop = CharCliControlledReportPosition;
    procs.charCliControlledIsMoving = CharCliControlledIsMoving;
    // Equipment requests: an item equipped by the controlled character (46) or a hero (47: item, hero agent);
    // an equipment slot's item put into a bag slot by the controlled character (77) or a hero (78).
    procs.charCliEquipItem = CharCliSendItemOut46;
    // The argument order turns round here: the interface gives the hero first, the request takes
    // the item first. Both are plain u32 values, so the compiler would not notice a swap.
    procs.charCliHeroEquipItem = [](u32 heroAgentId, u32 itemId) { CharCliSendItemOut47(itemId, heroAgentId); };
    procs.charCliUnequipItem = CharCliSendItemOut77;
    procs.charCliHeroUnequipItem = CharCliSendItemOut78;
    // The weapon sets: another set (48), the carried bundle put down (44), the party call of a set's items (35).
    procs.charCliSendEquipSetSelect = CharCliSendEquipSetSelect;
    procs.charCliDropBundle = [] { CharCliDropBundle(); };
    procs.charCliSendWeaponSetCall = CharCliSendOut35;
    // An observer's choice of a marker to view (65).
    procs.charCliSendViewMarker = CharCliSendOut65;
    return procs;
}
// Filled once during static initialisation, so the seam's Defaults must already be usable then.
// The tables have static lifetime because CharCliRegister hands out their addresses.
const GameCharCliProcs s_gameProcs = MakeGameProcs();
// This table and the next are initialised by position, so they depend on the member order of their
// structs.
const MissionCharCliProcs s_missionProcs = {ResetFromMission};
const PartyCharCliProcs s_partyProcs = {CharCliPlayerGetAgent};

} // namespace

// Connects the client to the game, mission and party modules, then registers its messages. Until
// this has run, those modules cannot reach the functions here through the seams.
void CharCliRegister() {
    g_gameCharCliSeam.Register(&s_gameProcs);
    g_missionCharCliSeam.Register(&s_missionProcs);
    g_partyCharCliSeam.Register(&s_partyProcs);
    CharMsgRegister();
}

// ---- players
// -----------------------------------------------------------------------------------------------

u32 CharCliAgentGetControlled() {
    // The controlled agent is not stored here but derived on each call: the mission gives the
    // player id, the player's record gives the agent. It is 0 while either is unknown, so callers
    // must treat 0 as no agent.
    u32 playerId = MissionCliGetPlayerId();
    return playerId ? CharCliPlayerGetAgent(playerId) : 0;
}

u32 CharCliPlayerGetAgent(u32 playerId) {
    // Refusing the id here matters because the next line may grow the table to hold it. An id that
    // passes but has no agent yet answers 0 as well.
    if (!PlayerIdValid(playerId)) return 0;
    return CharCliPlayerGrow(CharCliGetContext(), playerId)->agent;
}

// Like CharCliPlayerGetAgent this goes through the growing accessor, so null means a refused id
// and not merely a player still unheard of.
const u32 *CharCliPlayerGetData(u32 playerId) {
    if (!PlayerIdValid(playerId)) return nullptr;
    return CharCliPlayerGrow(CharCliGetContext(), playerId)->data;
}

const wchar *CharCliPlayerGetName(u32 playerId) {
    CharCliContext *ctx = CharCliGetContext();
    // The override belongs to the local player only. The test for a nonzero id keeps player 0 from
    // matching while the mission has no player id yet.
    if (playerId && playerId == MissionCliGetPlayerId() && ctx->playerNameOverride)
        return ctx->playerNameOverride;
    CharPlayer *player = PlayerAt(ctx, playerId);
    // This is the coded name, meant for the text system; comparisons need the plain name. It is
    // null for a player outside the table.
    return player ? player->codedName : nullptr;
}

const wchar *CharCliPlayerGetNamePlain(u32 playerId) {
    // Reads the record only and so ignores the name override, unlike CharCliPlayerGetName.
    CharPlayer *player = PlayerAt(CharCliGetContext(), playerId);
    return player ? player->plainName : nullptr;
}

const wchar *CharCliPlayerGetCharacterName(u32 playerId) {
    return CharCliPlayerGetNamePlain(playerId);
}

u32 CharCliPlayerFindByName(const wchar *plainName) {
    if (!plainName) return 0;
    CharCliContext *ctx = CharCliGetContext();
    // The search starts at 1 because 0 is the answer for not found. Players without a plain name
    // are skipped, and if two share a name the lower id wins.
    for (u32 id = 1; id < ctx->playerArray.Count(); ++id) {
        const wchar *name = ctx->playerArray[id].plainName;
        if (name && !StrCmp(name, plainName)) return id;
    }
    return 0;
}

u32 CharCliPlayerGetLinkedData(u32 playerId) {
    CharCliContext *ctx = CharCliGetContext();
    CharPlayer *player = PlayerAt(ctx, playerId);
    if (!player) return 0;
    // Follows one link and reads linkedData from the other record, not from the player's own. With
    // player 4 linked to player 9, the answer is the linkedData of record 9. A link beyond the
    // table gives 0.
    CharPlayer *linked = PlayerAt(ctx, player->linkedPlayer);
    return linked ? linked->linkedData : 0;
}

u32 CharCliPlayerGetValue(u32 playerId) {
    CharPlayer *player = PlayerAt(CharCliGetContext(), playerId);
    return player ? player->value : 0;
}

const wchar *CharCliControlledGetName() {
    // May be null; there is no fallback to the player's record here.
    return CharCliGetContext()->playerNameOverride;
}

bool CharCliIsPvpCharacter() {
    CharCliContext *ctx = CharCliGetContext();
    // Uses the player id kept in the context rather than the mission's. Id 0 or a missing record
    // means no player, and the answer is then false.
    CharPlayer *player = ctx->playerId ? PlayerAt(ctx, ctx->playerId) : nullptr;
    return player && (player->data[CHAR_DATA_FLAGS] & CHAR_PLAYER_FLAG_PVP);
}

const CharAccountInfo *CharCliGetAccountInfo() {
    return CharCliGetContext()->acctNameData;
}

// ---- character agents
// --------------------------------------------------------------------------------------

const wchar *CharCliAgentGetName(u32 agentId) {
    // Sources are tried from the most specific to the most general: the local override, the
    // agent's own record, the activated hero, then the class. The first that has a name wins, so
    // the order of these steps decides what is shown.
    CharCliContext *ctx = CharCliGetContext();
    // The agent must be nonzero, because CharCliAgentGetControlled also answers 0 when nothing is
    // controlled. The override is tested before that lookup, which is then skipped when there is
    // nothing to override.
    if (agentId && ctx->playerNameOverride && agentId == CharCliAgentGetControlled())
        return ctx->playerNameOverride;
    if (const CharAgentRecord *record = AgentRecordAt(ctx, agentId); record && record->name)
        return record->name;
    if (const CharHeroActivation *hero = CharCliHeroGetByAgent(agentId)) {
        ASSERT(hero->hero);
        // Hero ids come from the server; one beyond the hero table falls through to the class's name.
        if (hero->hero < HEROES) return TextEncodeId(ConstHeroGet(hero->hero)->nameText);
    }
    CharObject *object = CharObjectOf(agentId);
    if (!object) return TextEncodeId(CHAR_TEXT_UNKNOWN_NAME);
    // The character's own class is used here, not the display class, so changing how a character
    // looks does not change its name.
    u32 classWord = object->m_classWord;
    if (CharMonster *monster = MonsterOfClass(ctx, classWord)) return monster->codedName;
    if ((classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE) {
        if (CharPlayer *player = PlayerAt(ctx, classWord & CHAR_CLASS_INDEX_MASK)) return player->codedName;
    }
    // A character whose class is in neither table gives null, not the text for unknown names, so
    // callers must handle both.
    return nullptr;
}

const u32 *CharCliClassGetData(u32 classWord) {
    return ClassData(CharCliGetContext(), classWord);
}

const u32 *CharCliAgentGetClassData(u32 agentId) {
    // Goes by the display class, so a character shown as another class answers with that class's
    // data. CharCliAgentGetClassDataBase is the counterpart that keeps to its own class.
    CharObject *object = CharObjectOf(agentId);
    return object ? ClassData(CharCliGetContext(), DisplayClass(object)) : nullptr;
}

u32 CharCliAgentGetAppearance(u32 agentId) {
    const u32 *data = CharCliAgentGetClassData(agentId);
    return data ? data[CHAR_DATA_APPEARANCE] : 0;
}

u32 CharCliControlledIsMoving() {
    const u32 agent = CharCliAgentGetControlled();
    // The player's record can name an agent that does not exist on this client, so existence is
    // checked before the velocity is read.
    if (!agent || !AgentExists(agent)) return 0;
    float v[2];
    AgentGetVelocity(v, agent);
    // Any nonzero component counts as moving; there is no threshold.
    return v[0] != 0 || v[1] != 0;
}

const u32 *CharCliAgentGetClassDataBase(u32 agentId) {
    // Ignores the display class word, for callers that need what the character is and not what it
    // is shown as.
    CharObject *object = CharObjectOf(agentId);
    return object ? ClassData(CharCliGetContext(), object->m_classWord) : nullptr;
}

bool CharCliCharacterEnumCompositeData(u32 agentId, u32 *cursor, u32 *compositeId) {
    // One step of an enumeration. The caller starts the cursor at 0 and passes it back unchanged
    // until the answer is false. With three ids and a hidden mask of 2, the calls give ids 0 and
    // 2, leaving the cursor at 1 and then 3, and the third call ends it.
    CharObject *object = CharObjectOf(agentId);
    if (!object) return false;
    CharMonster *monster = MonsterOfClass(CharCliGetContext(), DisplayClass(object));
    // Only monster classes carry composite ids, and the list is a pointer that may be unset.
    if (!monster || !monster->compositeIds) return false;
    const CharCompositeIds &ids = *monster->compositeIds;
    for (u32 i = *cursor; i < ids.Count(); ++i) {
        // The mask has 32 bits, so the index is wrapped to keep the shift defined; part 32
        // therefore shares the bit of part 0.
        if (object->m_hiddenPartMask & (1u << (i & 31))) continue;
        *compositeId = ids[i];
        *cursor = i + 1;
        return true;
    }
    *cursor = ids.Count();
    return false;
}

u32 CharCliAgentGetCompositeFlags(u32 agentId) {
    CharCliContext *ctx = CharCliGetContext();
    const CharAgentRecord *record = AgentRecordAt(ctx, agentId);
    // The record overrides the class only if its top byte is nonzero, and then the whole word is
    // used. A record of 0x00000012 falls through to the class data, while 0x01000012 is returned
    // as it is.
    if (record && (record->compositeFlags & 0xFF000000)) return record->compositeFlags;
    const u32 *data = CharCliAgentGetClassData(agentId);
    return data ? data[CHAR_DATA_COMPOSITE_FLAGS] : 0;
}

u32 CharCliAgentGetDisplayValue(u32 agentId) {
    const CharAgentRecord *record = AgentRecordAt(CharCliGetContext(), agentId);
    return record ? record->displayValue : 0;
}

u32 CharCliAgentGetLevel(u32 agentId) {
    const CharAgentRecord *record = AgentRecordAt(CharCliGetContext(), agentId);
    // Level 0 in the record means not set. With 0 there and 20 in the display class's data the
    // answer is 20; a record level of 5 would win over it.
    if (record && record->level) return record->level;
    const u32 *data = CharCliAgentGetClassData(agentId);
    return data ? data[CHAR_DATA_LEVEL] : 0;
}

u32 CharCliAgentGetGroupA(u32 agentId, u32 index) {
    // The index is checked even for an agent without a record, so a wrong index shows up at once
    // and not only when data arrives.
    ASSERT(index < CHAR_AGENT_GROUP_VALUES);
    const CharAgentRecord *record = AgentRecordAt(CharCliGetContext(), agentId);
    return record ? record->groupA[index] : 0;
}

u32 CharCliAgentGetGroupB(u32 agentId, u32 index) {
    ASSERT(index < CHAR_AGENT_GROUP_VALUES);
    const CharAgentRecord *record = AgentRecordAt(CharCliGetContext(), agentId);
    return record ? record->groupB[index] : 0;
}

u32 CharCliAgentGetEquipProp(u32 agentId, u32 prop) {
    ASSERT(prop < CHAR_EQUIP_PROPS);
    CharObject *object = CharObjectOf(agentId);
    // Props and storage slots are numbered differently, so the slot table must translate: prop 3
    // is read from slot 4 and prop 5 from slot 3. Indexing m_equipment by the prop would return
    // another piece.
    return object ? object->m_equipment[s_equipPropSlot[prop]] : 0;
}

u32 CharCliAgentGetBundle(u32 agentId) {
    CharObject *object = CharObjectOf(agentId);
    // Slot 0 also holds other held items, so the held item's type decides whether its content is a
    // bundle. Anything else answers 0.
    if (!object || object->m_heldItemType != CHAR_ITEM_TYPE_BUNDLE) return 0;
    return object->m_equipment[0];
}

u32 CharCliAgentGetAllegiance(u32 agentId) {
    CharCliContext *ctx = CharCliGetContext();
    // The result is not used below; the call is made for its effect on the record table, and it
    // runs even if the agent turns out not to be a character.
    CharCliAgentRecordGrow(ctx, agentId);
    CharObject *object = CharObjectOf(agentId);
    // Agents that are not characters get 3, the same answer as characters of another team that are
    // neither neutral nor non-combat.
    if (!object) return 3;
    u32 token = AgentGetTeamToken(agentId);
    // Other teams are settled by the token alone: 2 for the neutral token, 6 for a non-combat one,
    // otherwise 3. Class flags matter only for characters on the player's own team.
    if (token != ctx->playerTeamToken) {
        if (token == CHAR_TEAM_TOKEN_NEUTRAL) return 2;
        return ConstCharIsNonCombatAllegiance(token) ? 6 : 3;
    }
    if (CharMonster *monster = MonsterOfClass(ctx, object->m_classWord)) {
        u32 flags = monster->data[CHAR_DATA_FLAGS];
        // Either bit of 0x30 makes a monster count like a player of the team, answering 1.
        // Otherwise 0x200 is tested before 0x100, so flags of 0x300 give 6, 0x100 gives 5 and none
        // of them gives 4, while 0x110 gives 1.
        if (!(flags & 0x30)) {
            if (flags & 0x200) return 6;
            return (flags & 0x100) ? 5 : 4;
        }
    }
    // Reached by players on the own team, by monsters with a bit of 0x30 set, and by characters
    // whose class has no monster record.
    return 1;
}

bool CharCliAgentIsListed(u32 agentId) {
    // A sorted search, so charDisplayArray must be kept in agent order; an entry added out of
    // order could be missed.
    return CharCliGetContext()->charDisplayArray.FindSorted(agentId, nullptr) != nullptr;
}

u32 CharCliAppearanceEncode(u32 slot, u32 value) {
    return CharDataAppearanceEncode(slot, value);
}

u32 CharCliAppearanceDecode(u32 slot, u32 packed) {
    return CharDataAppearanceDecode(slot, packed);
}

void CharCliSendPrefBlob(u32 count, const void *bytes) {
    // Longer blobs are cut to the maximum and the remaining bytes are not sent. The caller's
    // buffer must hold at least the smaller of the two counts.
    CharMsgSendPrefBlob(count < CHAR_PREF_BLOB_MAX ? count : CHAR_PREF_BLOB_MAX, bytes);
}
