// The server's messages for the character state that has a module of its own (heroes and pets, skill bars
// and the skill inventory, professions), whose handlers unpack the fields and call that module, and the
// stat, faction, display, effect, title and skill-capture messages, whose handlers do the work themselves.
#include "game/char/cli/chclifwd.h"

#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclihero.h"
#include "game/char/cli/chcliplayer.h"
#include "game/char/cli/chcliprof.h"
#include "game/char/cli/chcliskill.h"
#include "game/gamemsg.h"
#include "game/mission/msrecord.h"
#include "game/pref/prapi.h"
#include "net/msg/msggamerecv.h"

#include <cstring>

namespace {

// The const_cast only fits the frame call's parameter type. Handlers often pass the address of a
// local struct, so what the receiver is given lasts no longer than the handler's own call.
void Broadcast(u32 msg, const void *data) {
    FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
}

// Here the number itself travels in the pointer argument and no storage stands behind it: 5 is
// sent as the address 5. A receiver has to read the pointer as a number and must not follow it.
// Broadcast, in contrast, passes the address of a struct, so the two are not interchangeable for a
// given message.
void BroadcastValue(u32 msg, u32 value) {
    FrameBroadcastMessage(msg, (void *)(unsigned_ptr)value, nullptr);
}

// Skill bar preferences a locked bar sets.
constexpr u32 PREF_VALUE_SKILL_BAR_LOCK = 34;
constexpr u32 PREF_VALUE_SKILL_BAR_LOCK_B = 35;
// RecvSkillBarLocked sets each of these to 1 in a loop, so an id added here is switched on with
// the lock without any other change.
constexpr u32 s_lockFlags[] = {73, 74, 75, 76, 77};

// ---- heroes and pets

u32 RecvAiMode(const void *record, void *) {
    MsRecord r(record);
    // Reads take the fields in record order. Declarators in one declaration are evaluated left to
    // right, so agent gets the first word and mode the second. Two reads written as arguments of
    // one call would have no fixed order, which is why the handlers leave at most one read inside
    // a call.
    u32 agent = r.U32(), mode = r.U32();
    // The message does not say whether the agent is a hero or a pet, so both modules are asked.
    // Each looks in its own list and returns without a log line when the agent is not there.
    HeroSetAiMode(agent, mode);
    PetSetAiMode(agent, mode);
    return 1;
}

u32 RecvTarget(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), target = r.U32();
    // As with the AI mode, the target is offered to both lists, and an agent in neither changes
    // nothing.
    HeroSetTarget(agent, target);
    PetSetTarget(agent, target);
    return 1;
}

u32 RecvMoveToPoint(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    CharPos point;
    point.x = r.F32();
    point.y = r.F32();
    point.plane = r.U32();
    // The record has no field for this word, so it is set by hand; CharPos has no initializer
    // above and the value would otherwise be indeterminate when the point is stored and broadcast.
    point.word = 0;
    CommandMoveToPoint(agent, point);
    return 1;
}

u32 RecvHeroActivate(const void *record, void *) {
    MsRecord r(record);
    u32 hero = r.U32(), agent = r.U32(), a = r.U32(), b = r.U32();
    HeroActivate(hero, agent, a, b);
    return 1;
}

// Serves both hero data messages. The short form leaves the look arrays zeroed, the custom look
// flag 0 and the name null, which HeroDataAdd accepts as a hero without a look of its own.
void HeroData(MsRecord &r, bool full) {
    u32 hero = r.U32(), level = r.U32(), primary = r.U32(), secondary = r.U32(), valueA = r.U32();
    u32 appearance = r.U32(), valueB = r.U32(), disabled = r.U32();
    u32 items[HERO_LOOK_SLOTS] = {}, colors[HERO_LOOK_SLOTS] = {};
    u32 customLook = 0;
    const wchar *name = nullptr;
    // These fields follow the common eight in the full message alone, so the short form must not
    // try to read them. Their order is the flag, then the item words, then the color words, then
    // the name.
    if (full) {
        customLook = r.U32();
        for (u32 &item : items) item = r.U32();
        for (u32 &color : colors) color = r.U32();
        name = r.Str(32);
    }
    HeroDataAdd(hero, level, primary, secondary, valueA, appearance, valueB, disabled != 0, customLook != 0, items,
                colors, name);
}

u32 RecvHeroData(const void *record, void *) {
    MsRecord r(record);
    HeroData(r, false);
    return 1;
}

u32 RecvHeroDataFull(const void *record, void *) {
    MsRecord r(record);
    HeroData(r, true);
    return 1;
}

u32 RecvHeroDeactivate(const void *record, void *) {
    HeroDeactivate(MsRecord(record).U32());
    return 1;
}

u32 RecvHeroDisable(const void *record, void *) {
    HeroDisable(MsRecord(record).U32());
    return 1;
}

u32 RecvHeroEnable(const void *record, void *) {
    HeroEnable(MsRecord(record).U32());
    return 1;
}

u32 RecvHeroAppearance(const void *record, void *) {
    MsRecord r(record);
    u32 hero = r.U32();
    // With one read left, it can stand in the call itself; the hero had to be read in a statement
    // before it.
    HeroSetAppearance(hero, r.U32());
    return 1;
}

// The heroes the account may unlock, as pool records of their own for the unlock panel.
u32 RecvHeroUnlockResult(const void *record, void *) {
    MsRecord r(record);
    u32 a = r.U32(), count = r.U32();
    // The clamp matches the array below. A count of 40 reads 32 records, ignores the rest and
    // reports 32 to the receivers.
    if (count > 32) count = 32;
    // This array is separate from the context's hero pool, so showing these heroes neither adds to
    // the pool nor changes it. Zeroing it also covers the look words and name that the loop does
    // not set.
    CharHeroData records[32] = {};
    for (u32 i = 0; i < count; ++i) {
        CharHeroData &d = records[i];
        d.hero = r.U32();
        d.agent = 0;
        // The message carries no level or secondary profession, so each record gets the fixed
        // level 20 and a secondary of 0.
        d.level = 20;
        d.profPrimary = r.U32();
        d.profSecondary = 0;
        d.heroValueA = r.U32();
        d.appearance = r.U32();
        // Any nonzero word becomes the flag value 2, so a word of 1 or 7 gives the same result.
        d.flags = r.U32() ? 2 : 0;
    }
    // The message points at the local array instead of holding the records, so the array has to
    // outlive the broadcast.
    GameMsgHeroUnlock msg = {a, count, records};
    Broadcast(UI_MSG_UNLOCK_HERO_RESULT, &msg);
    return 1;
}

u32 RecvPetAdd(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), owner = r.U32();
    const wchar *name = r.Str(32);
    // The name sits between the two ids and these three words in the record, so it is read first.
    // The last word, c, is what PetAdd stores as the AI mode.
    u32 a = r.U32(), b = r.U32(), c = r.U32();
    PetAdd(agent, owner, name, a, b, c);
    return 1;
}

u32 RecvPetRemove(const void *record, void *) {
    PetRemove(MsRecord(record).U32());
    return 1;
}

u32 RecvPetRename(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    PetRename(agent, r.Str(32));
    return 1;
}

u32 RecvSecondaryBits(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    OnProfessionSecondaryBits(agent, r.U32());
    return 1;
}

u32 RecvCharacterData(const void *record, void *) {
    MsRecord r(record);
    u32 count = r.U32();
    // The data runs on from the count and nothing is read after it, so no size is given for
    // stepping past it. The count was read in a statement of its own because the array starts
    // behind it.
    PrefSetCharacterData(count, r.Bytes(0));
    return 1;
}

// ---- skill bars and the skill inventory

u32 RecvSkillDisabled(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), hotKey = r.U32(), on = r.U32();
    // The record holds a full word, and any nonzero value counts as disabled.
    SkillBarSetDisabled(agent, hotKey, on != 0);
    return 1;
}

u32 RecvSkillDisabledMask(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    SkillBarSetDisabledMask(agent, r.U32());
    return 1;
}

u32 RecvSkillActive(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), skill = r.U32(), copy = r.U32();
    SkillBarSetActive(agent, skill, copy);
    return 1;
}

u32 RecvSkillClearActive(const void *record, void *) {
    SkillBarClearActive(MsRecord(record).U32());
    return 1;
}

u32 RecvAdrenalineGain(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    SkillBarAdrenalineGain(agent, r.U32());
    return 1;
}

u32 RecvAdrenalineClear(const void *record, void *) {
    SkillBarAdrenalineClear(MsRecord(record).U32());
    return 1;
}

u32 RecvAdrenalineSet(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), skill = r.U32(), copy = r.U32(), units = r.U32();
    SkillBarAdrenalineSet(agent, skill, copy, units);
    return 1;
}

u32 RecvAdrenalineSpend(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), skill = r.U32(), copy = r.U32();
    SkillBarAdrenalineSpend(agent, skill, copy);
    return 1;
}

u32 RecvSkillBits(const void *record, void *) {
    MsRecord r(record);
    u32 count = r.U32();
    u32 words[128];
    memcpy(words, r.Bytes(0), count * 4);
    // The count is in words, not bytes: 3 words are 12 bytes in the copy above. The inventory gets
    // the local array, whose alignment suits u32 whatever the position of the bytes in the record.
    SkillInventorySetAll(count, words);
    return 1;
}

u32 RecvSkillReplace(const void *record, void *) {
    MsRecord r(record);
    u32 source = r.U32(), target = r.U32(), copy = r.U32();
    SkillInventoryReplace(source, target, copy);
    // The notice carries the source skill, not the target, as a bare number. It is sent after the
    // inventory call and whatever that call did, since no result is looked at.
    BroadcastValue(UI_MSG_CHAR_SKILL_NOTICE, source);
    return 1;
}

u32 RecvSkillHotKey(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), hotKey = r.U32(), skill = r.U32(), copy = r.U32();
    SkillBarSetHotKeyFromServer(agent, hotKey, skill, copy);
    return 1;
}

u32 RecvSkillBarLoad(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), count = r.U32();
    // The record has room for eight skills whatever the count says. Stepping over the full 32
    // bytes keeps the following fields in place; stepping by the count would misread the copies
    // and the create word when it is below 8.
    const u32 *skills = (const u32 *)r.Bytes(8 * 4);
    r.U32(); // the copies' count: the skills' count serves both
    const u32 *copies = (const u32 *)r.Bytes(8 * 4);
    u32 create = r.U32();
    // Local arrays give the skill bar properly aligned words. With a count of 5 all eight slots
    // are still copied, and the count passed on tells how many matter.
    u32 s[8], c[8];
    memcpy(s, skills, sizeof(s));
    memcpy(c, copies, sizeof(c));
    SkillBarLoad(agent, count, s, c, create != 0);
    return 1;
}

u32 RecvSkillInventory(const void *record, void *) {
    MsRecord r(record);
    u32 count = r.U32();
    u32 words[128];
    memcpy(words, r.Bytes(0), count * 4);
    // Ends in the same call as RecvSkillBits, so a change to how the words are passed has to be
    // made in both handlers.
    SkillInventorySetAll(count, words);
    return 1;
}

u32 RecvSkillCopies(const void *record, void *) {
    MsRecord r(record);
    u32 skill = r.U32();
    SkillInventorySetCopies(skill, r.U32());
    return 1;
}

u32 RecvSkillSet(const void *record, void *) {
    MsRecord r(record);
    u32 skill = r.U32();
    SkillInventorySet(skill, r.U32());
    return 1;
}

u32 RecvSkillRemove(const void *record, void *) {
    SkillInventoryRemove(MsRecord(record).U32());
    return 1;
}

// Ids 225 to 230: agent, skill, copy.
struct SkillCopy {
    u32 agent, skill, copy;
};
// Filled one statement at a time so that the read order is fixed. It suits records that hold just
// this triple; RecvRechargeStart has a fourth field and unpacks its record itself.
SkillCopy ReadSkillCopy(const void *record) {
    MsRecord r(record);
    SkillCopy s;
    s.agent = r.U32();
    s.skill = r.U32();
    s.copy = r.U32();
    return s;
}

u32 RecvPendingRemove(const void *record, void *) {
    SkillCopy s = ReadSkillCopy(record);
    SkillBarPendingRemove(s.agent, s.skill, s.copy);
    return 1;
}

u32 RecvPendingAdd(const void *record, void *) {
    SkillCopy s = ReadSkillCopy(record);
    // A pending skill for the agent the player controls is dropped here, so this message adds to
    // other agents' bars only. RecvPendingRemove has no such test and passes the controlled agent
    // through as well.
    if (s.agent != CharCliAgentGetControlled()) SkillBarPendingAdd(s.agent, s.skill, s.copy);
    return 1;
}

u32 RecvRechargeStart(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), skill = r.U32(), copy = r.U32(), seconds = r.U32();
    SkillBarRechargeStart(agent, skill, copy, seconds);
    return 1;
}

u32 RecvRechargeDone(const void *record, void *) {
    SkillCopy s = ReadSkillCopy(record);
    SkillBarRechargeDone(s.agent, s.skill, s.copy);
    return 1;
}

u32 RecvDisableUntilNotice(const void *record, void *) {
    SkillCopy s = ReadSkillCopy(record);
    SkillBarDisableUntilNotice(s.agent, s.skill, s.copy);
    return 1;
}

u32 RecvRechargeExact(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), skill = r.U32(), copy = r.U32();
    // Both times are floats, so a fraction such as 1.5 survives, which the whole number in
    // RecvRechargeStart cannot carry. The total comes first in the record, then the seconds.
    float total = r.F32(), seconds = r.F32();
    SkillBarRechargeStartExact(agent, skill, copy, total, seconds);
    return 1;
}

// ---- the messages handled here

u32 RecvScoreSummary(const void *record, void *) {
    MsRecord r(record);
    u32 a = r.U32(), b = r.U32(), c = r.U32();
    const wchar *text1 = r.Str(128), *text2 = r.Str(128);
    // The record keeps the three numbers together ahead of the texts, while the message struct
    // interleaves them as a, text1, b, text2, c. The initializer is positional, so its order must
    // follow the struct and not the record.
    GameMsgScoreSummary msg = {a, text1, b, text2, c};
    Broadcast(UI_MSG_SCORE_SUMMARY, &msg);
    return 1;
}

u32 RecvSkillCapture(const void *, void *) {
    CharCliContext *ctx = CharCliGetContext();
    TArray<u32> &first = ctx->accumIntList[0], &second = ctx->accumIntList[1];
    // The record is not used: the content is what has gathered in the context's two lists. The
    // second list goes first in the message, and an empty list is sent as count 0 with a null
    // pointer.
    GameMsgSkillCapture msg = {second.Count(), second.Count() ? second.Ptr() : nullptr, first.Count(),
                               first.Count() ? first.Ptr() : nullptr};
    Broadcast(UI_MSG_OPEN_SKILL_CAPTURE, &msg);
    // The message points into the lists' own storage, so they may be emptied only after the
    // broadcast. Clearing both makes the next capture start from nothing.
    first.Clear();
    second.Clear();
    return 1;
}

u32 RecvSkillCaptureResult(const void *, void *) {
    Broadcast(UI_MSG_SKILL_CAPTURE_RESULT, nullptr);
    return 1;
}

u32 RecvSkillBarLocked(const void *record, void *) {
    MsRecord r(record);
    u32 a = r.U32(), b = r.U32();
    // The preferences and flags are set before either broadcast, so a receiver that reads them in
    // response finds the locked state already in place.
    PrefSetValue(PREF_VALUE_SKILL_BAR_LOCK, b);
    PrefSetValue(PREF_VALUE_SKILL_BAR_LOCK_B, 20);
    for (u32 flag : s_lockFlags) PrefSetFlag(flag, 1);
    BroadcastValue(UI_MSG_SKILL_BAR_LOCKED, b);
    // This value goes by address inside a struct, while b went out just above as a bare number, so
    // the two messages must be read differently by their receivers.
    UiMsgValue msg = {a};
    Broadcast(UI_MSG_SKILL_BAR_CHANGED, &msg);
    return 1;
}

u32 RecvEffectValue(const void *record, void *) {
    MsRecord r(record);
    u32 effect = r.U32(), value = r.U32();
    TArray<CharEffectValue> &list = CharCliGetContext()->effectValueList;
    for (u32 i = 0; i < list.Count(); ++i)
        if (list[i].effect == effect) list[i].value = value;
    // A full list is emptied as a whole instead of losing its oldest entry. The new pair is then
    // added as the first one, so the effect just received is never the one dropped.
    if (list.Count() >= CHAR_ACCUM_LIST_MAX) {
        LogPrintfA(2, "RecvEffectValue (effect %u): Too many effect values", effect);
        list.Clear();
    }
    list.Add(CharEffectValue{effect, value});
    GameMsgPair msg = {effect, value};
    Broadcast(UI_MSG_EFFECT_ADDED, &msg);
    return 1;
}

u32 RecvStats(const void *record, void *) {
    MsRecord r(record);
    CharCliContext *ctx = CharCliGetContext();
    for (u32 i = 0; i < CHAR_STATS; ++i) {
        i32 value = (i32)r.U32();
        // The old value has to be taken before the next line overwrites both columns, as the
        // comparison below needs it.
        i32 published = ctx->stat[i][1];
        ctx->stat[i][0] = ctx->stat[i][1] = value;
        // An old value of 0 is treated as not yet filled and changes silently. Going from 0 to 5
        // sends nothing, from 10 to 12 sends the message, and from 10 to 10 sends nothing.
        if (published != 0 && published != value) {
            // Receivers get the stat's index and not its value, so the new value must already be
            // stored in the context when the message goes out.
            UiMsgValue msg = {i};
            Broadcast(UI_MSG_CHAR_STAT_CHANGED, &msg);
        }
    }
    return 1;
}

u32 RecvStatChange(const void *record, void *) {
    MsRecord r(record);
    u32 stat = r.U32(), change = r.U32();
    // The change is signed although it is read as an unsigned word: 0xFFFFFFFF lowers the stat by
    // 1.
    CharCliStatChange(stat, (i32)change);
    return 1;
}

// The record holds just the value, and which faction it belongs to follows from the message id.
// The index is therefore fixed at compile time, giving one handler for each of the four table
// slots.
template <u32 Index> u32 RecvFaction(const void *record, void *) {
    CharCliSetFactionValue(Index, MsRecord(record).U32());
    return 1;
}

u32 RecvStatsVis(const void *record, void *) {
    MsRecord r(record);
    u32 bits = r.U32(), mask = r.U32();
    CharCliSetStatsVis(bits, mask);
    return 1;
}

u32 RecvTeamToken(const void *record, void *) {
    CharCliGetContext()->playerTeamToken = MsRecord(record).U32();
    return 1;
}

u32 RecvNamedValue(const void *record, void *) {
    MsRecord r(record);
    u32 index = r.U32(), flags = r.U32(), value = r.U32();
    const wchar *text = r.Str(8);
    // A null entry means the index was not accepted, and the message is then dropped without a log
    // line. The fields were read beforehand, so the entry is written in one go.
    if (CharNamedValue *entry = CharCliNamedValueGrow(index)) {
        entry->flags = flags;
        entry->value = value;
        CharCliStrSet(&entry->text, text);
    }
    return 1;
}

u32 RecvTitle(const void *record, void *) {
    MsRecord r(record);
    u32 title = r.U32();
    u32 data[CHAR_TITLE_WORDS];
    // The record is unpacked into locals first, so nothing is written to the title list until it
    // is known whether there is an entry for this title.
    for (u32 &word : data) word = r.U32();
    const wchar *name = r.Str(8), *description = r.Str(8);
    CharTitle *entry = CharCliTitleGrow(title);
    if (!entry) return 1;
    memcpy(entry->data, data, sizeof(data));
    // The name also marks the title as known: RecvTitleValue turns away an entry whose name is
    // null. The setter gets the address of the pointer so that it can replace the text held there.
    CharCliStrSet(&entry->name, name);
    CharCliStrSet(&entry->description, description);
    UiMsgValue msg = {title};
    Broadcast(UI_MSG_TITLE_CHANGED, &msg);
    return 1;
}

u32 RecvTitleValue(const void *record, void *) {
    MsRecord r(record);
    u32 title = r.U32(), value = r.U32();
    CharCliContext *ctx = CharCliGetContext();
    // The index test comes first so that the name is not read beyond the array. Being inside the
    // array is not enough, since an entry without a name counts as unknown too.
    if (title >= ctx->titleArray.Count() || !ctx->titleArray[title].name) {
        LogPrintfA(2, "RecvTitleValue (title %u): Title not known", title);
        return 1;
    }
    // Replaces the second of the words that RecvTitle stored and leaves the others, the name and
    // the description as they were.
    ctx->titleArray[title].data[1] = value;
    UiMsgValue msg = {title};
    Broadcast(UI_MSG_TITLE_CHANGED, &msg);
    return 1;
}

u32 RecvBonusPair(const void *record, void *) {
    MsRecord r(record);
    u32 a = r.U32(), value = r.U32();
    CharCliSetBonusPair(a, value);
    return 1;
}

} // namespace

// Fills the slots named here and leaves the rest of the caller's table as it was. Hero activation
// and data, and several skill bar messages, are in the two tables further down, which
// CharCliFwdRegister hands over, so both functions are needed for the whole set.
void CharCliFwdMsgFill(ChCliApiRecvProcs *procs) {
    procs->msg0x61 = RecvAiMode;
    procs->msg0x62 = RecvTarget;
    procs->msg0x65 = RecvMoveToPoint;
    procs->msg0x75 = RecvHeroDisable;
    procs->msg0x76 = RecvHeroEnable;
    procs->msg0x77 = RecvHeroUnlockResult;
    procs->msg0x78 = RecvHeroAppearance;
    procs->msg0xb1 = RecvPetAdd;
    procs->msg0xb2 = RecvPetRemove;
    procs->msg0xb3 = RecvPetRename;
    procs->msg0xb5 = RecvSecondaryBits;
    procs->msg0xb4 = RecvCharacterData;
    procs->msg0x63 = RecvSkillDisabled;
    procs->msg0x64 = RecvSkillDisabledMask;
    procs->msg0x68 = RecvSkillClearActive;
    procs->msg0xce = RecvAdrenalineGain;
    procs->msg0xcf = RecvAdrenalineClear;
    procs->msg0xd2 = RecvSkillBits;
    procs->msg0xda = RecvSkillInventory;
    procs->msg0xdc = RecvSkillSet;
    procs->msg0xdd = RecvSkillRemove;
    procs->msg0xe1_0xe2 = RecvPendingRemove;
    procs->msg0xe3 = RecvPendingAdd;
    procs->msg0xe4 = RecvRechargeStart;
    procs->msg0xe5 = RecvRechargeDone;
    procs->msg0xe6 = RecvDisableUntilNotice;
    procs->msg0xbf = RecvScoreSummary;
    procs->msg0xd3 = RecvSkillCapture;
    procs->msg0xd4 = RecvSkillCaptureResult;
    procs->msg0xde = RecvSkillBarLocked;
    procs->msg0x92 = RecvEffectValue;
    procs->msg0xe8 = RecvStats;
    procs->msg0xed = RecvStatChange;
    procs->msg0xe9 = RecvFaction<0>;
    procs->msg0xea = RecvFaction<1>;
    procs->msg0xeb = RecvFaction<2>;
    procs->msg0xec = RecvFaction<3>;
    procs->msg0xee = RecvStatsVis;
    procs->msg0xf1 = RecvTeamToken;
    procs->msg0xf2 = RecvNamedValue;
    procs->msg0xf5 = RecvTitle;
    procs->msg0xf4 = RecvTitleValue;
    procs->msg0xfb = RecvBonusPair;
}

namespace {

ChCliHeroRecvProcs MakeHeroProcs() {
    // Starting from the seam's defaults keeps a usable value in the fields that are not assigned
    // below.
    ChCliHeroRecvProcs procs = g_chCliHeroRecvSeam.Defaults();
    procs.msg0x71 = RecvHeroActivate;
    procs.msg0x72 = RecvHeroData;
    procs.msg0x73 = RecvHeroDataFull;
    procs.msg0x74 = RecvHeroDeactivate;
    // This handler belongs to the player module and is fetched by a call, but its slot is in the
    // hero table, so it has to be set here.
    procs.msg0xf7 = CharCliPlayerForgetHandler();
    return procs;
}
// Static storage matters: CharCliFwdRegister passes this object's address, which has to stay valid
// after that call returns.
const ChCliHeroRecvProcs s_heroProcs = MakeHeroProcs();

ChCliSkillRecvProcs MakeSkillProcs() {
    // As for the heroes, fields without a handler here keep the seam's default.
    ChCliSkillRecvProcs procs = g_chCliSkillRecvSeam.Defaults();
    procs.msg0x67 = RecvSkillActive;
    procs.msg0xd0 = RecvAdrenalineSet;
    procs.msg0xd1 = RecvAdrenalineSpend;
    procs.msg0xd5 = RecvSkillReplace;
    procs.msg0xd8 = RecvSkillHotKey;
    procs.msg0xd9 = RecvSkillBarLoad;
    procs.msg0xdb = RecvSkillCopies;
    procs.msg0xe7 = RecvRechargeExact;
    return procs;
}
const ChCliSkillRecvProcs s_skillProcs = MakeSkillProcs();

} // namespace

void CharCliFwdRegister() {
    // The tables are handed over by address and are const, so a handler is changed in the Make
    // functions above and not after registration.
    g_chCliHeroRecvSeam.Register(&s_heroProcs);
    g_chCliSkillRecvSeam.Register(&s_skillProcs);
}
