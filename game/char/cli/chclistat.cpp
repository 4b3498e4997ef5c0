// The character counters with their deferred publication, the faction and display words, the pools over
// the characters, the skill target test and the small queries of the interface.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "engine/model/mdlload.h"
#include "engine/text/text.h"
#include "game/char/chardata.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclihero.h"
#include "game/char/cli/chcliseam.h"
#include "game/const/consteffect.h"
#include "game/const/constskill.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/party/cli/pycliparty.h"
#include "game/seam/avseam.h"

#include <cmath>
#include <cstring>

namespace {

// Stat 9 is announced on this chat channel with this text.
constexpr u32 CHAR_STAT_ANNOUNCED = 9;
constexpr u32 CHAR_STAT_CHAT_CHANNEL = 10;
constexpr u32 CHAR_STAT_TEXT = 84410;
constexpr u32 CHAR_TEXT_VALUE_DECIMAL = 33145;
constexpr u32 CHAR_TEXT_VALUE = 4;
constexpr u32 CHAR_TEXT_NAMED_VALUE = 33146;
constexpr u32 CHAR_TEXT_NAMED_FLAG_SET = 10;
constexpr u32 CHAR_TEXT_NAMED_FLAG_CLEAR = 11;
// A target position counts as recent for this long (agent clock, ms).
constexpr u32 CHAR_RECENT_TARGET_MS = 2500;
// The skills CharCliSkillFindNext walks carry this value in their third small byte.
constexpr u8 CHAR_SKILL_LISTED = 1;

// Indexed like factionValue, so the order here must match the slots that CharCliSetFactionValue
// writes.
constexpr u32 s_factionMsg[4] = {UI_MSG_FACTION_VALUE1_CHANGED, UI_MSG_FACTION_VALUE2_CHANGED,
                                 UI_MSG_FACTION_VALUE3_CHANGED, UI_MSG_FACTION_VALUE4_CHANGED};

void Broadcast(u32 msg, const void *data) {
    FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
}

// Runs from the agent view's action queue: publishes every incoming value that changed.
void FlushStats() {
    CharCliContext *ctx = CharCliGetContext();
    ASSERT(ctx->pendingStat == 1);
    // Cleared before any message goes out, so a stat change made while the broadcasts run queues a
    // new flush instead of being taken for part of this one.
    ctx->pendingStat = 0;
    bool changed[CHAR_STATS] = {};
    // All values are published in a first pass and announced in a second, so a receiver that reads
    // another stat through CharCliStatGet already finds the whole new set. Changes that cancel
    // out, such as +5 and then -5 before the flush, send nothing.
    for (u32 i = 0; i < CHAR_STATS; ++i) {
        if (ctx->stat[i][0] == ctx->stat[i][1]) continue;
        ctx->stat[i][1] = ctx->stat[i][0];
        changed[i] = true;
    }
    for (u32 i = 0; i < CHAR_STATS; ++i) {
        if (!changed[i]) continue;
        UiMsgValue msg = {i};
        Broadcast(UI_MSG_CHAR_STAT_CHANGED, &msg);
        if (i != CHAR_STAT_ANNOUNCED) continue;
        i32 value = ctx->stat[i][1];
        // Values up to 10 give 5, 11 to 15 give 10, and anything higher gives 15; a value of 12 is
        // announced with 10.
        u32 step = value <= 10 ? 5 : value <= 15 ? 10 : 15;
        const TextCoded *text =
            TextEncode(CHAR_STAT_TEXT, {TextParamNumber(1, (u32)value), TextParamNumber(2, step)});
        g_charCommCliSeam.Get()->commCliWriteChannel(CHAR_STAT_CHAT_CHANNEL, text);
    }
}

// Returns the agent's record, growing the array when the id lies past its end. Ids from
// CHAR_TABLE_ID_LIMIT up get null, so callers that take an id from outside must test the result.
CharAgentPool *PoolRecord(u32 agentId) {
    CharCliContext *ctx = CharCliGetContext();
    if (agentId >= CHAR_TABLE_ID_LIMIT) return nullptr;
    u32 count = ctx->agentPoolArray.Count();
    if (agentId >= count) {
        ctx->agentPoolArray.SetCount(agentId + 1);
        // Every slot between the old end and the new id needs its own initialisation, not just the
        // requested one: with 3 records and id 5, records 3, 4 and 5 are set up.
        for (u32 i = count; i <= agentId; ++i) {
            CharAgentPool &record = ctx->agentPoolArray[i];
            for (CharPool &pool : record.pool) CharPoolInit(&pool);
            record.status = 0;
        }
    }
    return &ctx->agentPoolArray[agentId];
}

// Passes on the stored value and rate of pool 1 in absolute units. The record is not tested for
// null, so the caller must already have obtained it for this id.
void TellPools(u32 agentId) {
    CharAgentPool *record = PoolRecord(agentId);
    CharPool &pool = record->pool[1];
    g_gameAvSeam.Get()->avSetPoolPair(agentId, 1, pool.current, pool.rate);
}

// The definition check is what makes the cast valid: an agent of another kind, or an unknown id,
// gives null.
CharObject *ObjectOf(u32 agentId) {
    u32 def = 0;
    void *object = nullptr;
    if (!AgentGetDef(agentId, &def, &object) || def != TN_AGENTDEF_CHAR) return nullptr;
    return (CharObject *)object;
}

bool IsPlayerClass(u32 classWord) {
    return (classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
}

// Players are looked up by the player index held in the low part of their class word, all other
// characters by agent id.
bool InOwnParty(const CharObject *object) {
    if (IsPlayerClass(object->m_classWord))
        return PartyCliFindMemberByPlayer(0, object->m_classWord & CHAR_CLASS_INDEX_MASK) != nullptr;
    return PartyCliFindMemberByAgent(0, object->m_agent) != nullptr;
}

bool IsOwnPet(u32 agentId, u32 controlledAgent) {
    CharPetData pet;
    return CharCliPetGet(agentId, &pet) && pet.owner == controlledAgent;
}

} // namespace

// ---- stats, factions and display bits
// ----------------------------------------------------------------------

void CharCliStatChange(u32 stat, i32 delta) {
    if (stat >= CHAR_STATS) {
        LogPrintfA(2, "CharCliStatChange (stat %u, delta %d): Stat out of range", stat, delta);
        return;
    }
    CharCliContext *ctx = CharCliGetContext();
    // Only the incoming value moves here. CharCliStatGet keeps returning the published one until
    // FlushStats copies it over.
    ctx->stat[stat][0] += delta;
    // Gains are shown at once and per call, unlike the deferred publication. A negative delta
    // shows nothing, and without a controlled character the counter still changes silently.
    if (ctx->playerControlledChar && delta >= 0) {
        u32 agent = ctx->playerControlledChar->m_agent;
        const GameAvProcs *av = g_gameAvSeam.Get();
        switch (stat) {
        case 0: av->avShowExperienceGain(agent, delta); break;
        case 1: av->avShowCounterGain(agent, 0, delta); break;
        case 3: av->avShowCounterGain(agent, 1, delta); break;
        case 5: av->avShowCounterGain(agent, 3, delta); break;
        case 11: av->avShowCounterGain(agent, 2, delta); break;
        default: break;
        }
    }
    // One queued callback serves all changes made before it runs: three calls with +10 lead to a
    // single message for a total of 30. FlushStats asserts this flag, so it must be set whenever
    // the callback is queued.
    if (ctx->pendingStat) return;
    ctx->pendingStat = 1;
    g_gameAvSeam.Get()->avQueueCallback(FlushStats);
}

void CharCliSetFactionValue(u32 index, u32 value) {
    // The index picks both the slot and the message, and both arrays have four entries. The
    // message is sent even if the value stays the same.
    ASSERT(index < 4);
    CharCliGetContext()->factionValue[index] = value;
    UiMsgValue msg = {value};
    Broadcast(s_factionMsg[index], &msg);
}

void CharCliSetStatsVis(u32 bits, u32 mask) {
    CharCliContext *ctx = CharCliGetContext();
    // Bits under the mask are replaced and the others kept: with 0x0F stored, mask 0x03 and bits
    // 0x02, the result is 0x0E. The value is cut to eight bits, the range CharCliStatsVisTest
    // accepts.
    ctx->statsVis = (bits | (ctx->statsVis & ~mask)) & 0xFF;
    GameMsgVisibility msg = {mask, ctx->statsVis};
    Broadcast(UI_MSG_CHAR_VISIBILITY_FLAGS, &msg);
}

void CharCliSetBonusPair(u32 a, u32 value) {
    CharCliContext *ctx = CharCliGetContext();
    ctx->bonusPair[0] = a;
    ctx->bonusPair[1] = value;
    GameMsgPair msg = {a, value};
    Broadcast(UI_MSG_EXPERIENCE_BONUS_CHANGED, &msg);
}

i32 CharCliStatGet(u32 stat) {
    ASSERT(stat < CHAR_STATS);
    return CharCliGetContext()->stat[stat][1];
}

u32 CharCliGetFactionAllegiance() {
    CharCliContext *ctx = CharCliGetContext();
    // Compares the published values of stats 1 and 3: 0 if stat 1 is larger, 1 if stat 3 is
    // larger, and 4 on a tie, which includes both being zero.
    i32 a = ctx->stat[1][1], b = ctx->stat[3][1];
    if (a == b) return 4;
    return b > a ? 1 : 0;
}

u32 CharCliGetFactionValue1() {
    return CharCliGetContext()->factionValue[0];
}
u32 CharCliGetFactionValue2() {
    return CharCliGetContext()->factionValue[1];
}
u32 CharCliGetFactionValue3() {
    return CharCliGetContext()->factionValue[2];
}
u32 CharCliGetFactionValue4() {
    return CharCliGetContext()->factionValue[3];
}

u32 CharCliGetStatsVis() {
    return CharCliGetContext()->statsVis;
}

bool CharCliStatsVisTest(u32 bit) {
    // Takes a bit position, not a mask: 3 tests 0x08.
    ASSERT(bit < 8);
    return (CharCliGetContext()->statsVis >> bit) & 1;
}

void CharCliExperienceGetSkillRange(u32 experience, u32 *low, u32 *high) {
    CharDataExperienceGetSkillRange(experience, low, high);
}

u32 CharCliGetSkillPrice(u32 purchaseCount) {
    return CharDataGetSkillPrice(purchaseCount);
}

// ---- pools
// -------------------------------------------------------------------------------------------------

const CharAgentPool *CharCliAgentPoolGet(u32 agentId) {
    CharCliContext *ctx = CharCliGetContext();
    // A plain lookup that never grows the array, so null means no record reaches this id yet. A
    // record that is found may hold nothing but initial values, because growing for a higher id
    // creates the ones below it too.
    return agentId < ctx->agentPoolArray.Count() ? &ctx->agentPoolArray[agentId] : nullptr;
}

CharAgentPool *CharCliAgentPoolGrow(u32 agentId) {
    return PoolRecord(agentId);
}

void CharCliPoolSetPair(u32 agentId, float a, float b) {
    CharAgentPool *record = PoolRecord(agentId);
    if (!record) return;
    u32 now = AgentGetTime();
    CharPool &pool = record->pool[1];
    // Both inputs are fractions of the maximum in force now: with a maximum of 480, 0.5 and 0.01
    // become a value of 240 and a rate of 4.8. TellPools comes last because it reads the results
    // from the record.
    CharPoolSetValue(&pool, now, a * pool.maximum);
    CharPoolSetRate(&pool, now, b * pool.maximum);
    TellPools(agentId);
}

void CharCliPoolOnEvent(u32 agentId, u32 kind, u32 range) {
    CharAgentPool *record = PoolRecord(agentId);
    if (!record) return;
    u32 now = AgentGetTime();
    // Taken from the status stored in the record, so a death counts here only after
    // CharCliPoolSetStatus has stored it.
    bool follow = !(record->status & CHAR_STATUS_DEAD);
    switch (kind) {
    case 32:
        CharPoolSetFraction(&record->pool[2], now, 1.0f);
        CharPoolSetRate(&record->pool[2], now, 0);
        break;
    case 41:
        // Pools 0 and 1 get the same maximum, which lets CharCliPoolOnValue compare their absolute
        // values directly.
        CharPoolSetMaximum(&record->pool[0], now, range, follow);
        CharPoolSetMaximum(&record->pool[1], now, range, follow);
        break;
    case 42: CharPoolSetMaximum(&record->pool[2], now, range, follow); break;
    default: break;
    }
}

void CharCliPoolOnValue(u32 agentId, u32 kind, float x) {
    CharAgentPool *record = PoolRecord(agentId);
    // A NaN is dropped here because it would pass into the value or rate and spread through all
    // later arithmetic on the pool.
    if (!record || std::isnan(x)) return;
    u32 now = AgentGetTime();
    CharPool *p1 = &record->pool[0], *p2 = &record->pool[1], *p3 = &record->pool[2];
    switch (kind) {
    case 33: CharPoolSetFraction(p1, now, x); break;
    case 34: CharPoolSetFraction(p3, now, x); break;
    // Rates arrive as fractions of the maximum: 0.02 with a maximum of 500 becomes 10.
    case 43: CharPoolSetRate(p1, now, x * p1->maximum); break;
    case 44: CharPoolSetRate(p3, now, x * p3->maximum); break;
    case 16:
    case 55: CharPoolApplyChange(p3, now, CharPoolGetValue(p3, now), x * p3->maximum, true); break;
    case 52:
    case 62: {
        // The change starts from the lower of pools 0 and 1, while its size is scaled by the
        // maximum of pool 0. With pool 0 at 350, pool 1 at 300, a maximum of 480 and x of -0.1,
        // the start is 300 and the change -48.
        float a = CharPoolGetValue(p2, now), b = CharPoolGetValue(p1, now);
        CharPoolApplyChange(p1, now, a < b ? a : b, x * p1->maximum, true);
        break;
    }
    default: break;
    }
}

void CharCliPoolSetStatus(u32 agentId, u32 status) {
    CharAgentPool *record = PoolRecord(agentId);
    if (!record) return;
    // Stored for every status, since CharCliPoolOnEvent reads the dead bit from here. Clearing
    // that bit later does not refill the pools; new values have to arrive for that.
    record->status = status;
    if (!(status & CHAR_STATUS_DEAD)) return;
    u32 now = AgentGetTime();
    for (CharPool &pool : record->pool) {
        // The rate is zeroed along with the value, otherwise an emptied pool would go on changing
        // over time.
        CharPoolSetFraction(&pool, now, 0);
        CharPoolSetRate(&pool, now, 0);
    }
}

// ---- the skill target test
// ---------------------------------------------------------------------------------

bool CharCliTargetTypeTest(u32 targetType, u32 targetAgent) {
    CharCliContext *ctx = CharCliGetContext();
    CharObject *object = ObjectOf(targetAgent);
    // A target that is no character, or a missing controlled character, fails before the type is
    // examined.
    if (!object || !ctx->playerControlledChar) return false;
    const bool hostile = CharCliAgentGetAllegiance(targetAgent) == 3;
    // Read from the object's own status word, not from the copy kept in the pool record.
    const bool dead = (object->m_status & CHAR_STATUS_DEAD) != 0;
    const bool self = object == ctx->playerControlledChar;
    const bool player = IsPlayerClass(object->m_classWord);
    const u32 *data = CharCliAgentGetClassData(targetAgent);
    // Without class data the flags count as zero, so the types that need a flag bit fail instead
    // of reading through null.
    const u32 f = data ? data[CHAR_DATA_FLAGS] : 0;
    // Type 3 accepts the controlled character itself and type 4 does not; types 1 and 2 differ in
    // the same way but ignore allegiance. A type without a case is fatal.
    switch (targetType) {
    case 0: return !dead && self;
    case 1: return !dead;
    case 2: return !dead && !self;
    case 3: return !hostile && !dead;
    case 4: return !hostile && !dead && !self;
    case 5:
    case 16: return hostile && !dead;
    case 6: return dead && !self && InOwnParty(object);
    case 7: return dead && IsOwnPet(targetAgent, ctx->playerControlledChar->m_agent);
    case 8:
    case 10: return false;
    case 9: return !dead && (f & 0x200);
    // Needs a dead target whose status bit 0x4 is clear and whose class data carries flag 0x8.
    case 11: return dead && !(object->m_status & 0x4) && (f & 0x8);
    case 12: return !dead && player;
    case 13: return !dead && player && !self;
    case 14: return !hostile && !dead && (f & 0x100);
    case 15: return !hostile && dead && !self;
    case 18: return !hostile && !dead && (f & 0x4000);
    case 19: return !dead && (f & 0x4000);
    default: FATAL("No valid case for switch variable 'targetType'");
    }
}

// ---- small lists and values
// --------------------------------------------------------------------------------

const u32 *CharCliEffectGetValue(u32 effectId) {
    CharCliContext *ctx = CharCliGetContext();
    // The result points into the list itself, so it must not be kept across changes to the list.
    // Null means no entry, which differs from an entry whose value is 0.
    for (u32 i = 0; i < ctx->effectValueList.Count(); ++i)
        if (ctx->effectValueList[i].effect == effectId) return &ctx->effectValueList[i].value;
    return nullptr;
}

bool CharCliLabelEnum(u32 *cursor, CharLabelOut *out) {
    CharCliContext *ctx = CharCliGetContext();
    // Start with a cursor of 0; each hit moves it one on. At the end the output is cleared and the
    // cursor stays put, so further calls keep returning false.
    if (*cursor >= ctx->labelList.Count()) {
        *out = {};
        return false;
    }
    const CharLabel &label = ctx->labelList[(*cursor)++];
    out->string = label.text;
    out->value = label.value;
    return true;
}

void CharCliKeyedStringGet(u32 key, CharLabelOut *out) {
    CharKeyedString *entry = CharCliGetContext()->agentStringArray.FindSorted(key, nullptr);
    // The key must exist; CharCliKeyedStringEnum yields the valid ones. A missing string is handed
    // out as an empty one, so the caller gets no null.
    ASSERT(entry);
    out->string = entry->string ? entry->string : u"";
    out->value = entry->value;
}

i32 CharCliKeyedStringEnum(u32 cursor) {
    CharCliContext *ctx = CharCliGetContext();
    return cursor < ctx->agentStringArray.Count() ? (i32)ctx->agentStringArray[cursor].key : -1;
}

u32 CharCliKnownIdEnum(u32 cursor) {
    CharCliContext *ctx = CharCliGetContext();
    // An answer of 0 ends the walk.
    return cursor < ctx->knownIdSet.Count() ? ctx->knownIdSet[cursor] : 0;
}

i32 CharCliTitleEnum(u32 cursor) {
    CharCliContext *ctx = CharCliGetContext();
    // The cursor is the first index examined, so a caller continues with the last result plus one.
    // Entries whose data[1] is zero are skipped, including the gaps that CharCliTitleGrow leaves.
    for (u32 i = cursor; i < ctx->titleArray.Count(); ++i)
        if (ctx->titleArray[i].data[1]) return (i32)i;
    return -1;
}

const CharTitle *CharCliTitleGet(u32 index) {
    CharCliContext *ctx = CharCliGetContext();
    ASSERT(index < ctx->titleArray.Count());
    return &ctx->titleArray[index];
}

const wchar *CharCliTitleGetName(u32 index) {
    return CharCliTitleGet(index)->name;
}

const wchar *CharCliTitleGetDescription(u32 index) {
    return CharCliTitleGet(index)->description;
}

u32 CharCliTitleGetValue(u32 index) {
    CharCliContext *ctx = CharCliGetContext();
    // An index past the end answers 0 here, where CharCliTitleGet would assert.
    return index < ctx->titleArray.Count() ? ctx->titleArray[index].data[1] : 0;
}

CharTitle *CharCliTitleGrow(u32 index) {
    if (index >= CHAR_TITLE_INDEX_LIMIT) {
        LogPrintfA(2, "CharCliTitleGrow (index %u): Title index out of range", index);
        return nullptr;
    }
    CharCliContext *ctx = CharCliGetContext();
    u32 count = ctx->titleArray.Count();
    if (index >= count) {
        ctx->titleArray.SetCount(index + 1);
        // Only the added entries are zeroed: growing from 4 titles for index 6 clears 4, 5 and 6
        // and leaves the first four alone.
        ctx->titleArray.ZeroRange(count, index + 1 - count);
    }
    return &ctx->titleArray[index];
}

const CharNamedValue *CharCliNamedValueGet(u32 index) {
    CharCliContext *ctx = CharCliGetContext();
    // The entry must already exist, so CharCliNamedValueGrow has to have run for this index or a
    // higher one.
    ASSERT(index < ctx->namedValueArray.Count());
    return &ctx->namedValueArray[index];
}

CharNamedValue *CharCliNamedValueGrow(u32 index) {
    // Named values share the index limit of the titles.
    if (index >= CHAR_TITLE_INDEX_LIMIT) {
        LogPrintfA(2, "CharCliNamedValueGrow (index %u): Named value index out of range", index);
        return nullptr;
    }
    CharCliContext *ctx = CharCliGetContext();
    u32 count = ctx->namedValueArray.Count();
    if (index >= count) {
        ctx->namedValueArray.SetCount(index + 1);
        ctx->namedValueArray.ZeroRange(count, index + 1 - count);
    }
    return &ctx->namedValueArray[index];
}

const TextCoded *CharCliFormatValue(u32 flags, u32 value) {
    // Flag bit 0 marks a value counted in tenths: 137 is passed as 13 and 7.
    if (flags & 1)
        return TextEncode(CHAR_TEXT_VALUE_DECIMAL,
                          {TextParamNumber(1, value / 10), TextParamNumber(2, value % 10)});
    return TextEncode(CHAR_TEXT_VALUE, {TextParamNumber(1, value)});
}

const TextCoded *CharCliNamedValueGetText(u32 index, bool flag, bool withValue) {
    const CharNamedValue *entry = CharCliNamedValueGet(index);
    const TextCoded *name = entry->text ? entry->text : u"";
    // Without the value the entry's own text is returned, not a new encoding, so it depends on the
    // entry staying as it is.
    if (!withValue) return name;
    const TextCoded *valueText = CharCliFormatValue(entry->flags, entry->value);
    const TextCoded *head = TextEncodeId(flag ? CHAR_TEXT_NAMED_FLAG_SET : CHAR_TEXT_NAMED_FLAG_CLEAR);
    return TextConcatEncode(head, CHAR_TEXT_NAMED_VALUE,
                            {TextParamCoded(10, name), TextParamCoded(11, valueText)});
}

const TArray<u8> *CharCliGetServerBytes() {
    return &CharCliGetContext()->serverByteArray;
}

CharPos CharCliGetMapPingPos() {
    return CharCliGetContext()->mapPingPos;
}

u32 CharCliGetBonusA() {
    return CharCliGetContext()->bonusPair[0];
}

u32 CharCliGetBonusValue() {
    return CharCliGetContext()->bonusPair[1];
}

bool CharCliControlledRecentlyTargeted() {
    CharObject *object = CharCliGetContext()->playerControlledChar;
    // A stamp of 0 means no time was recorded and must not be read as a moment on the clock.
    if (!object || !object->m_targetStamp) return false;
    // The unsigned difference stays right when the clock wraps. A stamp of 10000 counts as recent
    // up to 12499 and no longer at 12500.
    return AgentGetTime() - object->m_targetStamp < CHAR_RECENT_TARGET_MS;
}

bool CharCliControlledIsHolding() {
    CharObject *object = CharCliGetContext()->playerControlledChar;
    return object && (object->m_flags & CHAR_OBJECT_FLAG_HOLD);
}

void CharCliControlledGetDirection(float *x, float *y) {
    CharObject *object = CharCliGetContext()->playerControlledChar;
    *x = object ? object->m_direction[0] : 0;
    *y = object ? object->m_direction[1] : 0;
}

bool CharCliControlledIsMoveRecent() {
    const CharObject *object = CharCliGetContext()->playerControlledChar;
    // Follows the same rule for a zero stamp and a wrapping clock as
    // CharCliControlledRecentlyTargeted.
    return object && object->m_orderStamp && AgentGetTime() - object->m_orderStamp < CHAR_MOVE_RECENT_MS;
}

void CharCliControlledSetCameraInside(u32 flag) {
    CharObject *object = CharCliGetContext()->playerControlledChar;
    if (!object) return;
    // Only this one bit changes; the other object flags, such as the hold flag, are kept.
    object->m_flags = flag ? object->m_flags | CHAR_OBJECT_FLAG_AUTO_FACE : object->m_flags & ~CHAR_OBJECT_FLAG_AUTO_FACE;
}

u32 CharCliGetPartyReadyValue() {
    return CharCliGetContext()->partyReadyValue;
}

u32 CharCliGetCharSummaryWord() {
    return CharCliGetContext()->charSummaryWord;
}

u32 CharCliGetEventAgent() {
    return CharCliGetContext()->eventAgent;
}

bool CharCliSkillFindNext(u32 key, u32 key2, u32 *cursor, u32 *skill) {
    // The search begins after the cursor, so a cursor of 0 starts it and id 0 is never returned.
    // At the end the cursor is set to SKILLS, which makes repeated calls fail at once.
    for (u32 id = *cursor + 1; id < SKILLS; ++id) {
        const ConstSkill *row = ConstSkillGet(id);
        if (row->small[2] != CHAR_SKILL_LISTED || row->campaign != key || row->profession != key2) continue;
        *cursor = id;
        *skill = id;
        return true;
    }
    *cursor = SKILLS;
    return false;
}

void CharCliSkillPreloadEffects(u32 skillId) {
    if (skillId >= SKILLS) return;
    const ConstSkill *row = ConstSkillGet(skillId);
    for (u32 effect : row->effects) {
        // Effect slots holding EFFECTS or more are passed over before the table lookup, and an
        // effect with model file 0 has nothing to load.
        if (effect >= EFFECTS) continue;
        u32 file = ConstEffectGetModelFile(effect);
        if (!file) continue;
        wchar path[3];
        MakeArchiveFilePath(file, path);
        ModelPreload(path);
    }
}
