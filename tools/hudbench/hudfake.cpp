/*
 * Answers for the game's client modules from one in-memory state, so that the HUD can run without
 * a game behind it. Queries read s_state, while requests are written as text lines to s_calls and
 * in some cases change the state as well. HudFake::Register empties both, builds a function table
 * for each seam, lets the Fill functions add to the tables and then registers them. After that a
 * bench sets up State(), drives the panels and reads what they asked for with Calls() or Take().
 * HudFake::Unregister resets the seams and drops the state, so anything worth keeping has to be
 * taken before it.
 */
#include "tools/hudbench/hudfake.h"

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/sound/sndhooks.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/seam/agentseam.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/uimsg.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Many answers are pointers into this object (names, lines, items), so changing or removing an
// entry can invalidate what a panel was given earlier.
HudFakeState s_state;
// The requests in the order they were made, one line each.
std::vector<std::string> s_calls;

// Makes wide text printable for the log. Units below 32 or from 128 up become '?', so a line break
// inside a text can't split a log line; null gives an empty string.
std::string Narrow(const wchar *text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 128 && *text >= 32 ? (char)*text : '?';
    return out;
}

// Declared apart from its definition to carry the attribute, which makes the compiler check the
// arguments against the format.
void Log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // Longer lines are cut at 511 characters, with the terminator in the last place.
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_calls.push_back(line);
}

// Looks without creating: an agent with no bar, or a hot key above 7, gives null. HudFake::Hotkey
// is the counterpart that adds a missing bar.
HudFakeHotkey *Find(u32 agent, u32 hotkey) {
    auto it = s_state.bars.find(agent);
    if (it == s_state.bars.end() || hotkey >= 8) return nullptr;
    return &it->second[hotkey];
}

// The string id a coded text begins with (0 when it begins with a literal).
u32 FirstId(const TextCoded *text) {
    // The id is stored as digits in base WORD_NUMBER_BASE, highest first, each shifted up by
    // WORD_VALUE_BASE. Digits 2 and 5 make 2 * WORD_NUMBER_BASE + 5. A null text gives 0.
    u32 id = 0;
    for (; text && *text >= WORD_VALUE_BASE; ++text) {
        id = id * WORD_NUMBER_BASE + ((*text & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        // The more bit is set on each digit but the last, so the first digit without it ends the
        // number.
        if (!(*text & WORD_BIT_MORE)) break;
    }
    return id;
}

// Called after the bar has been changed, so a panel that reads the bar again in its handler gets
// the new contents.
void BroadcastBarChanged(u32 agent) {
    GameMsgAgent msg{agent};
    FrameBroadcastMessage(UI_MSG_SKILL_BAR_CHANGED, &msg, nullptr);
}

// ---- Character client.
u32 Controlled() {
    return s_state.controlled;
}
// Every hero answers 1; the number tells a hero from other agents but not one hero from another.
u32 HeroOf(u32 agent) {
    return s_state.heroes.count(agent) ? 1 : 0;
}
// Returns the name as a coded text with the plain name as its parameter. The plain form has its
// own member, set in Register. An unknown player gives null.
const TextCoded *PlayerName(u32 player) {
    auto it = s_state.players.find(player);
    if (it == s_state.players.end()) return nullptr;
    return TextEncode(8, {TextParamText(7, it->second.c_str())});
}
// The whole name must match, letter case included. Null or an unknown name gives 0, which
// therefore can't serve as a player's number.
u32 PlayerByName(const wchar *name) {
    for (const auto &[id, plain] : s_state.players)
        if (name && plain == name) return id;
    return 0;
}
u32 PlayerAgent(u32 player) {
    auto it = s_state.playerAgents.find(player);
    return it == s_state.playerAgents.end() ? 0 : it->second;
}
// The kind of target asked for is ignored: an agent is targetable for all kinds or for none.
bool TargetTest(u32, u32 agent) {
    return s_state.targetable.count(agent) != 0;
}
// Either output may be null. An unknown agent or hot key reads as skill 0, copy 0.
void HotkeyGet(u32 agent, u32 hotkey, u32 *skill, u32 *copy) {
    const HudFakeHotkey *h = Find(agent, hotkey);
    if (skill) *skill = h ? h->skillId : 0;
    if (copy) *copy = h ? h->copy : 0;
}
// This and the four queries below go through Find, so an unknown bar or hot key reads as 0 and
// asking does not create one.
u32 Adrenaline(u32 agent, u32 hotkey) {
    const HudFakeHotkey *h = Find(agent, hotkey);
    return h ? h->adrenaline : 0;
}
u32 Disabled(u32 agent, u32 hotkey) {
    const HudFakeHotkey *h = Find(agent, hotkey);
    return h ? h->disabled : 0;
}
u32 Pending(u32 agent, u32 hotkey) {
    const HudFakeHotkey *h = Find(agent, hotkey);
    return h ? h->pending : 0;
}
u32 Active(u32 agent, u32 hotkey) {
    const HudFakeHotkey *h = Find(agent, hotkey);
    return h ? h->active : 0;
}
u32 Recharge(u32 agent, u32 hotkey) {
    const HudFakeHotkey *h = Find(agent, hotkey);
    return h ? h->rechargeMs : 0;
}
// Just logged: the hot key does not become pending, active or recharging by itself. A bench that
// wants to see those states sets them through HudFake::Hotkey.
void UseHotkey(u32 agent, u32 hotkey, u32 target) {
    Log("CharCliSkillUseHotkey %u %u %u", agent, hotkey, target);
}
void StopActive(u32 agent, u32 hotkey) {
    Log("CharCliSkillStopActive %u %u", agent, hotkey);
}
// As the client: only in outposts; the hot key takes the copy, its disabled bit clears, and the bar is
// announced.
void SetHotkey(u32 agent, u32 hotkey, u32 skill, u32 copy) {
    // Logged ahead of the test, so a request that is then refused still shows in the log.
    Log("CharCliSkillSetHotkey %u %u %u %u", agent, hotkey, skill, copy);
    if (s_state.mapKind != MISSION_MAP_OUTPOST || hotkey >= 8) return;
    HudFakeHotkey &h = HudFake::Hotkey(agent, hotkey);
    // The whole record is reset first, which drops adrenaline, recharge and the pending and active
    // marks of the skill that was there.
    h = HudFakeHotkey{};
    h.skillId = skill;
    h.copy = copy;
    BroadcastBarChanged(agent);
}
// Allowed on any kind of map, unlike SetHotkey. The whole records change places, so a recharge
// travels with its skill.
void SwapHotkeys(u32 agent, u32 a, u32 b) {
    Log("CharCliSkillSwapHotkeys %u %u %u", agent, a, b);
    // The test has to come before HudFake::Hotkey, which folds higher numbers onto 7: a request
    // for 9 would otherwise move the last hot key.
    if (a >= 8 || b >= 8) return;
    std::swap(HudFake::Hotkey(agent, a), HudFake::Hotkey(agent, b));
    BroadcastBarChanged(agent);
}
u32 Copies(u32 skill) {
    auto it = s_state.copies.find(skill);
    return it == s_state.copies.end() ? 0 : it->second;
}
// The answer is whatever the bench put into useResult, so both acceptance and refusal can be
// played.
u32 UseSkill(u32 agent, u32 hotkey, u32 target, u32 call) {
    Log("CharCliUseSkill %u %u %u %u", agent, hotkey, target, call);
    return s_state.useResult;
}
void CommanderSkill(u32 agent, u32 hotkey) {
    Log("CharCliSendCommanderSkill %u %u", agent, hotkey);
}
void TargetCall(u32 kind, u32 agent) {
    Log("CharCliSendTargetCall %u %u", kind, agent);
}

// ---- Account client.
void UnlockedSkills(const CBitArray **skills) {
    // Static because the caller receives a pointer to it. The next call rebuilds the same array,
    // so an earlier result changes with it.
    static CBitArray s_bits;
    // Drops the bits of the previous call; without it a skill removed from the state would stay
    // unlocked.
    s_bits.SetCount(0);
    for (u32 skill : s_state.unlockedSkills) s_bits.SetBit(skill);
    *skills = &s_bits;
}
u32 ClassifyCode(const wchar *code) {
    // A null code is looked up as the empty one, and a code that is not listed is classified as 2.
    auto it = s_state.templateCodes.find(code ? code : u"");
    return it == s_state.templateCodes.end() ? 2 : it->second;
}

// ---- Mission client.
u32 MapKind() {
    return s_state.mapKind;
}
u32 MapId() {
    return s_state.mapId;
}
u32 Observer() {
    return s_state.observer;
}
u32 GameMaster() {
    return s_state.gameMaster;
}
u32 Unrestricted() {
    return s_state.chatUnrestricted;
}

// ---- Chat.
const TextCoded *EnumLines(u32 *index, u32 *channel, u64 *time) {
    if (*index >= s_state.chatLog.size()) {
        *channel = COMM_TYPES;
        *time = 0;
        return nullptr;
    }
    const HudFakeLine &line = s_state.chatLog[(*index)++];
    *channel = line.channel;
    *time = line.time;
    // Points into the log kept in the state, so it holds until the log is changed.
    return line.text.c_str();
}
void Dump() {
    Log("ChatLogDump");
}
void CopyName(wchar *dest, const wchar *source, u32 chars) {
    // As the chat module: words up to a "(" or "[", blanks between them kept.
    u32 n = 0;
    const wchar *p = source;
    // Each round takes the blanks and the word after them as one piece. "Ab Cd (x)" yields "Ab"
    // and " Cd", then stops at the bracket, and the blank before the bracket is not copied.
    // Leading blanks are kept.
    while (true) {
        const wchar *start = p;
        while (*p == u' ' || (*p >= 9 && *p <= 13)) ++p;
        // Brackets are tested at the start of a word only, so "Foo[Bar]" without a blank is copied
        // whole.
        if (!*p || *p == u'(' || *p == u'[') break;
        while (*p && !(*p == u' ' || (*p >= 9 && *p <= 13))) ++p;
        // Copying stops one short of chars to leave room for the terminator, so a long name is
        // cut. The terminator is written regardless, so chars must be at least 1.
        for (const wchar *c = start; c < p && n + 1 < chars; ++c) dest[n++] = *c;
    }
    dest[n] = 0;
}
// Logged even when the line is not stored again.
void AddHistory(const wchar *text) {
    Log("ChatEditAddHistory \"%s\"", Narrow(text).c_str());
    const std::u16string line(text);
    // A line recalled from the history and sent unchanged is not added a second time. The
    // comparison is with the line under the cursor, not with the whole history.
    if (s_state.historyCursor >= 0 && (size_t)s_state.historyCursor < s_state.history.size() &&
        s_state.history[(size_t)s_state.historyCursor] == line)
        return;
    s_state.history.push_back(line);
    // Keeps the newest 50 lines by dropping the oldest.
    if (s_state.history.size() > 50) s_state.history.erase(s_state.history.begin());
}
const wchar *HistoryPrev() {
    if (s_state.history.empty()) return nullptr;
    // A cursor of -1 means that nothing is being recalled yet, and the first step back goes to the
    // newest line. With three lines repeated calls return 2, 1, 0 and then 0 again, since the
    // oldest line is where it stops.
    if (s_state.historyCursor < 0)
        s_state.historyCursor = (i32)s_state.history.size() - 1;
    else if (s_state.historyCursor > 0)
        --s_state.historyCursor;
    return s_state.history[(size_t)s_state.historyCursor].c_str();
}
const wchar *HistoryNext() {
    if (s_state.historyCursor < 0 || (size_t)s_state.historyCursor + 1 >= s_state.history.size())
        return nullptr;
    return s_state.history[(size_t)++s_state.historyCursor].c_str();
}
// Sets the cursor outside the list, so the next HistoryPrev begins at the newest line again.
void HistoryReset() {
    s_state.historyCursor = -1;
}
void GetFragment(const std::u16string &text, u32 focus, TArray<wchar> *out, u32 *hadFocus) {
    // The terminator is copied too, so an empty fragment gives an array of one unit and not an
    // empty array.
    out->Copy(text.c_str(), (u32)text.size() + 1);
    if (hadFocus) *hadFocus = focus;
}
void MessageFragment(TArray<wchar> *out, u32 *hadFocus) {
    GetFragment(s_state.messageFragment, s_state.messageFocus, out, hadFocus);
}
// The text is kept as a copy and must not be null. MessageFragment returns it with the focus mark,
// which lets a panel that was closed find its unfinished line again.
void SetMessageFragment(const wchar *text, u32 focus) {
    s_state.messageFragment = text;
    s_state.messageFocus = focus;
}
void WhisperFragment(TArray<wchar> *out, u32 *hadFocus) {
    GetFragment(s_state.whisperFragment, s_state.whisperFocus, out, hadFocus);
}
void SetWhisperFragment(const wchar *text, u32 focus) {
    s_state.whisperFragment = text;
    s_state.whisperFocus = focus;
}
// Packs the names one after another, each with its terminator: "Al" and "Bo" fill six units.
// Earlier contents of the array are dropped.
void NameSet(TArray<wchar> *names) {
    names->SetCount(0);
    for (const std::u16string &name : s_state.nameSet) names->AddCount(name.c_str(), (u32)name.size() + 1);
}
const wchar *LastWhisper() {
    // No whisper yet is told by null, not by an empty name.
    return s_state.lastWhisper.empty() ? nullptr : s_state.lastWhisper.c_str();
}
void Filter(wchar *text, u32) {
    // Suppressed words come first because one match empties the line and leaves nothing to censor.
    for (const std::u16string &word : s_state.suppressed)
        if (StrStrI(text, word.c_str())) {
            text[0] = 0;
            return;
        }
    // The match is overwritten in place with as many dashes as the word has letters, so the text
    // keeps its length and needs no more room. The cast takes away the const of a pointer into the
    // caller's own writable text.
    for (const std::u16string &word : s_state.censored)
        if (wchar *at = (wchar *)StrStrI(text, word.c_str()))
            for (size_t i = 0; i < word.size(); ++i) at[i] = u'-';
}

// ---- Communication client.
void SendChat(const wchar *text, u32 target) {
    Log("CommCliSendChat \"%s\" %u", Narrow(text).c_str(), target);
}
// As the client: the line is posted as a chat message (and logged here by its string id).
void WriteChannel(u32 channel, const TextCoded *text) {
    // Logged before the broadcast, so this line stands ahead of whatever the panels request while
    // handling the message.
    Log("CommCliWriteChannel %u %u", channel, FirstId(text));
    UiMsgChatMessage msg{channel, text, nullptr, nullptr, 0};
    FrameBroadcastMessage(UI_MSG_CHAT_MESSAGE, &msg, nullptr);
}

// ---- Agent views.
u32 ManualTarget() {
    return s_state.manualTarget;
}
u32 AutoTarget() {
    return s_state.autoTarget;
}
// A manual target takes precedence over the automatic one; 0 in both means no target.
u32 Target() {
    return s_state.manualTarget ? s_state.manualTarget : s_state.autoTarget;
}
// An agent has to be listed in liveAgents to count as valid. Having a level, a name or a position
// in the state is not enough.
u32 Validate(u32 agent) {
    return s_state.liveAgents.count(agent) ? 1 : 0;
}
// Takes effect at once: the following Target() returns the agent. Selecting 0 gives up the manual
// target, and the automatic one shows through again.
void Select(u32 agent) {
    Log("AvSelectAgent %u", agent);
    s_state.manualTarget = agent;
}

// ---- What the skill texts ask besides.
i32 Attribute(u32, u32) {
    // Each attribute of each agent is 0, so skill texts are worked out for rank 0.
    return 0;
}
// Reports that there is no such title; the output record is left untouched.
bool NoTrack(u32, CharCliTitleTrack *) {
    return false;
}
// All bits set. It answers for both the general and the PvP chapter mask.
u32 AllChapters() {
    return 0xFFFFFFFF;
}

// ---- Walking. Directions are logged to three places, values that round to zero as 0.
f32 Clean(f32 value) {
    // 0.0005 is half of the last printed place. A value such as -0.0003 would print as "-0.000";
    // returning a plain 0 drops the sign too, so the log does not depend on rounding noise.
    return fabsf(value) < 0.0005f ? 0.0f : value;
}
void GetDirection(f32 *x, f32 *y) {
    *x = s_state.facing[0];
    *y = s_state.facing[1];
}
void SetDirection(f32 x, f32 y) {
    Log("CharCliControlledSetDirection %.3f %.3f", Clean(x), Clean(y));
    // The state keeps the exact values; Clean is applied to the log line only. GetDirection reads
    // back what was set here.
    s_state.facing[0] = x;
    s_state.facing[1] = y;
}
void WalkDirection(const f32 direction[2], f32 scale, i32 forward, i32 side, u32 report) {
    Log("CharCliControlledWalkDirection %.3f %.3f %g %d %d %u", Clean(direction[0]), Clean(direction[1]),
        scale, forward, side, report);
}
// The walking requests are logged and move nothing: position, velocity and the moving mark stay as
// the bench set them.
void WalkTo(const CharCliPoint *point) {
    Log("CharCliControlledWalkTo %g %g %d", point->x, point->y, point->plane);
}
void Turn(f32 value) {
    Log("CharCliControlledTurn %g", value);
}
void Stop() {
    Log("CharCliControlledStop");
}
u32 IsMoving() {
    return s_state.moving;
}
void SendWalkToPoint(const CharCliPoint *point) {
    Log("CharCliSendWalkToPoint %g %g %d", point->x, point->y, point->plane);
}
// The second argument is ignored; one view direction serves every call.
void ViewDirection(f32 direction[3], u32) {
    for (u32 i = 0; i < 3; ++i) direction[i] = s_state.view[i];
}
u32 CameraKeyFlag() {
    return s_state.cameraKeyFlag;
}
void ClearMove() {
    Log("GmCamClearMove");
}
// Reads the set that SetMode maintains, so a mode a panel has requested is seen as requested until
// it is released.
i32 IsModeRequested(u32 mode) {
    return HudFake::State().observe.cameraModes.count(mode) ? 1 : 0;
}

// A non-zero request adds the mode to the set and zero takes it out; releasing a mode that is not
// there changes nothing. Both are logged.
void SetMode(u32 mode, i32 requested) {
    if (requested)
        HudFake::State().observe.cameraModes.insert(mode);
    else
        HudFake::State().observe.cameraModes.erase(mode);
    Log("GmCamSetMode %u %d", mode, requested);
}
// The ray itself is ignored: each ray meets the same prepared point, or none when rayHits is off.
// A miss still writes zeros to both outputs.
bool IntersectRay(const f32 *, const f32 *, f32 hit[3], i32 *plane) {
    for (u32 i = 0; i < 3; ++i) hit[i] = s_state.rayHits ? s_state.hit[i] : 0;
    *plane = s_state.rayHits ? s_state.hitPlane : 0;
    return s_state.rayHits;
}
bool StartPoint(u32 kind, u32 index, f32 point[2]) {
    auto it = s_state.startPoints.find(index);
    // Start points exist for kind 1 only. When false is returned the point is left untouched.
    if (kind != 1 || it == s_state.startPoints.end()) return false;
    point[0] = it->second[0];
    point[1] = it->second[1];
    return true;
}
// The agent is ignored here and in Velocity: both answer with the one prepared value.
// AgentPosition, further down, looks positions up by agent.
void Position(MapPoint *point, u32) {
    *point = MapPoint{s_state.position[0], s_state.position[1], 0, nullptr};
}
void Velocity(f32 velocity[2], u32) {
    velocity[0] = s_state.velocity[0];
    velocity[1] = s_state.velocity[1];
}
void ShowTargetCursor(const f32 position[3]) {
    Log("AvShowTargetCursor %g %g", position[0], position[1]);
}

// ---- World actions: the client refuses messages 49, 55, 61 and 79 while busy, 36 outside game maps.
void CoreAction(u32 message, u32 agent, u32 value) {
    // A refused action leaves no line in the log, unlike a refused SetHotkey. Message 36 depends
    // on the map kind alone and goes through while busy; the others depend on busy alone.
    if ((message == 36 && s_state.mapKind != MISSION_MAP_GAME) || (message != 36 && s_state.busy)) return;
    Log("CharCliSendCoreAction%u %u %u", message, agent, value);
}
void Action36(u32 agent, u32 value) {
    CoreAction(36, agent, value);
}
void Action49(u32 agent) {
    // This message has no value of its own, so the shared log line ends in 0.
    CoreAction(49, agent, 0);
}
void Action55(u32 agent, u32 value) {
    CoreAction(55, agent, value);
}
void Action61(u32 agent, u32 value) {
    CoreAction(61, agent, value);
}
void Action79(u32 agent, u32 value) {
    CoreAction(79, agent, value);
}
u32 Bundle(u32 agent) {
    // Other agents are reported as carrying nothing, even when the state has a bundle.
    return agent == s_state.controlled ? s_state.bundle : 0;
}
// Searches with find, so asking for an unknown key does not add an entry to the state as
// operator[] would. A missing key gives the fallback, 0 unless the caller names another.
template <typename Map> u32 Lookup(const Map &map, u32 key, u32 fallback = 0) {
    auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}
u32 Kind(u32 agent) {
    return Lookup(s_state.kinds, agent);
}
u32 Allegiance(u32 agent) {
    return Lookup(s_state.allegiances, agent);
}
u32 CharFlags(u32 agent) {
    return Lookup(s_state.charFlags, agent);
}
u32 PlayerNumber(u32 agent) {
    return Lookup(s_state.playerNumbers, agent);
}
u32 Henchman(u32 agent) {
    return s_state.henchmen.count(agent) ? 1 : 0;
}
u32 CharData(u32 agent) {
    return s_state.charData.count(agent) ? 1 : 0;
}
u32 Level(u32 agent) {
    return Lookup(s_state.levels, agent);
}
u32 Combo(u32 agent) {
    return Lookup(s_state.combos, agent);
}
// Both outputs are written in either case; an agent without an entry has 0 and 0.
void Professions(u32 agent, u32 *primary, u32 *secondary) {
    auto it = s_state.professions.find(agent);
    *primary = it == s_state.professions.end() ? 0 : it->second[0];
    *secondary = it == s_state.professions.end() ? 0 : it->second[1];
}

// ---- Equipment and items.
void EquipItem(u32 item) {
    Log("CharCliEquipItem %u", item);
}
void HeroEquipItem(u32 hero, u32 item) {
    Log("CharCliHeroEquipItem %u %u", hero, item);
}
void UnequipItem(u32 equipSlot, u32 bag, u32 slot) {
    Log("CharCliUnequipItem %u %u %u", equipSlot, bag, slot);
}
void HeroUnequipItem(u32 hero, u32 equipSlot, u32 bag, u32 slot) {
    Log("CharCliHeroUnequipItem %u %u %u %u", hero, equipSlot, bag, slot);
}
u32 HeroInventory(u32 hero) {
    return Lookup(s_state.heroInventories, hero);
}
// Shared by the item queries below. It returns null for an unknown item, and each query then picks
// its own answer for that case.
const HudFakeState::Item *FindItem(u32 item) {
    auto it = s_state.items.find(item);
    return it == s_state.items.end() ? nullptr : &it->second;
}
const UiItemData *ItemData(u32 item) {
    // One static record serves all items, so the pointer returned for one item shows the next item
    // after another call. Copy the fields when two items have to be compared.
    static UiItemData s_data;
    const HudFakeState::Item *found = FindItem(item);
    if (!found) return nullptr;
    s_data =
        UiItemData{found->icon, found->itemType, found->flags, found->value, found->color, found->material};
    return &s_data;
}
u32 ItemValid(u32 item) {
    return FindItem(item) ? 1 : 0;
}
u32 ItemQuantity(u32 item) {
    const HudFakeState::Item *found = FindItem(item);
    return found ? found->quantity : 0;
}
u32 PlayerInventory() {
    return s_state.playerInventory;
}
u32 Equipped(u32 inventory, u32 slot, bool *visible) {
    auto it = s_state.equipped.find(inventory);
    // Two lookups, first the inventory and then the slot in it; a gap in either gives item 0.
    const u32 item = it == s_state.equipped.end() ? 0 : Lookup(it->second, slot);
    // An empty slot counts as not visible, and so does an item listed in hiddenItems.
    if (visible) *visible = item && !s_state.hiddenItems.count(item);
    return item;
}
u32 EquipSlot(u32 item) {
    const HudFakeState::Item *found = FindItem(item);
    // An unknown item gives 9 here and 21 from ItemHolder and BagItemSlot, where most other item
    // queries give 0.
    return found ? found->equipSlot : 9;
}
u32 EquipMask(u32 item) {
    const HudFakeState::Item *found = FindItem(item);
    return found ? found->mask : 0;
}
u32 CanEquip(u32 item) {
    const HudFakeState::Item *found = FindItem(item);
    return found ? found->canEquip : 0;
}
u32 ItemInventory(u32 item) {
    const HudFakeState::Item *found = FindItem(item);
    return found ? found->inventory : 0;
}
u32 ItemHolder(u32 item) {
    const HudFakeState::Item *found = FindItem(item);
    return found ? found->holder : 21;
}
// count must not be null: it is written for unknown items as well, as 0.
u32 BagItemSlot(u32 item, u32 *count) {
    const HudFakeState::Item *found = FindItem(item);
    *count = found ? found->bagCount : 0;
    return found ? found->bagSlot : 21;
}
// Signed because -1 stands for a slot without a bag.
i32 BagIdBySlot(u32 bagSlot) {
    auto it = s_state.bagIds.find(bagSlot);
    return it == s_state.bagIds.end() ? -1 : it->second;
}
// The three move requests report success with 1 but leave the item where it is in the state.
u32 Move(u32 item, i32 bagSlot, u32 slot) {
    Log("ItemCliMove %u %d %u", item, bagSlot, slot);
    return 1;
}
u32 MoveQuantity(u32 item, u32 quantity, i32 bagSlot, u32 slot) {
    Log("ItemCliMoveQuantity %u %u %d %u", item, quantity, bagSlot, slot);
    return 1;
}
u32 MoveBag(u32 item, i32 bagSlot, u32 slot) {
    Log("ItemCliMoveBag %u %d %u", item, bagSlot, slot);
    return 1;
}
u32 Gold() {
    return s_state.gold;
}
u32 GoldStorage() {
    return s_state.goldStorage;
}

// ---- The dolls.
const wchar *AgentName(u32 agent) {
    auto it = s_state.agentNames.find(agent);
    if (it == s_state.agentNames.end()) return nullptr;
    return TextEncode(8, {TextParamText(7, it->second.c_str())});
}
// Points at the bytes kept in the state; null means the agent has no entry.
const void *Costume(u32 agent) {
    auto it = s_state.costumes.find(agent);
    return it == s_state.costumes.end() ? nullptr : it->second.data();
}
bool CostumePart(u32 agent, u32 part, u32 *value, u32 *extra) {
    auto it = s_state.costumeParts.find(agent);
    // Both the agent and the part must be listed. The test also matters for the lines below, whose
    // operator[] would otherwise add an empty part.
    if (it == s_state.costumeParts.end() || !it->second.count(part)) return false;
    *value = it->second[part][0];
    *extra = it->second[part][1];
    return true;
}
u32 StatsVis() {
    return s_state.statsVis;
}
// Callers get no model and no composite. The log line is the evidence that a doll was asked for.
void MakeDoll(u32 agent, void **model, void **composite) {
    Log("AvMakeCharDoll %u", agent);
    *model = nullptr;
    *composite = nullptr;
}
// The guild number is ignored: with hasGuildCape set, all guilds share one cape.
const u8 *GuildTabard(u32) {
    return s_state.hasGuildCape ? s_state.guildCape.data() : nullptr;
}

const wchar *GadgetName(u32 agent) {
    auto it = s_state.gadgetNames.find(agent);
    return it == s_state.gadgetNames.end() ? nullptr : TextEncode(8, {TextParamText(7, it->second.c_str())});
}
u32 AgentItem(u32 agent) {
    return Lookup(s_state.agentItems, agent);
}
const wchar *ItemName(u32 item, u32 count, u32 flags) {
    // Logged ahead of the test, so a request for item 0 appears as well.
    Log("ItemCliGetName %u %u %u", item, count, flags);
    if (!item) return nullptr;
    // Static because the encoder is given a pointer to its characters. The next call overwrites
    // the text.
    static std::u16string s_name;
    const std::string name = "Item " + std::to_string(item);
    // Copies char by char into wide units, which is enough because the name is plain ASCII. Item
    // 12 becomes "Item 12".
    s_name.assign(name.begin(), name.end());
    return TextEncode(8, {TextParamText(7, s_name.c_str())});
}

// ---- Sound: the sound system runs on the mute device with a data cache that logs every sound a panel
// starts.
void PlaySound(const wchar *name, CSoundHandle *, u32 flags, const SndPlayInfo &) {
    // The sound is logged by the archive file id taken from its name. The flag that tells whether
    // a handle was wanted is masked out, so the same sound gives the same line either way. The
    // handle itself is not written.
    Log("SndPlay %u 0x%x", ExtractArchiveFileId(name, nullptr), flags & ~SND_FLAG_NO_HANDLE_REQUEST);
    ++s_state.soundsPlayed;
}

// The tables: each module's defaults with every member the HUD calls answered from the state.
GameCharCliProcs s_character;
UiAccountCliProcs s_account;
MissionCliProcs s_mission;
UiChatProcs s_chat;
UiCommCliProcs s_comm;
UiAvProcs s_views;
UiGameViewProcs s_gameView;
// Null when no table had been registered before Register. Unregister hands this value back to the
// seam.
const UiGameViewProcs
    *s_gameViewBefore; // the game view's own table (its tooltips) under the camera's stand-ins
UiMapProcs s_map;
UiItemCliProcs s_items;
UiGuildCliProcs s_guild;
UiGadgetCliProcs s_gadgets;
GameAgentProcs s_agents;
SndCacheProcs s_soundCache;
UiPartyCliProcs s_party;
UiFriendCliProcs s_friends;

// The level bar's stats and the experience table's step, the agents' status flags and the mission's
// objectives.
i32 Stat(u32 stat) {
    // A stat that the bench has not set reads as 0.
    auto it = s_state.stats.find(stat);
    return it == s_state.stats.end() ? 0 : it->second;
}
void ExperienceRange(u32 experience, u32 *low, u32 *high) {
    *low = *high = 0;
    // Both ends of a step belong to it and the first match wins: with steps 0 to 2000 and 2000 to
    // 4600, an experience of 2000 falls into the first. Outside all steps both outputs stay 0.
    for (const auto &step : s_state.experienceSteps)
        if (experience >= step[0] && experience <= step[1]) {
            *low = step[0];
            *high = step[1];
            return;
        }
}
void CharStatus(u32 agentId, AgentStatusRecord *status) {
    *status = {};
    // The health record is copied first and the flags are laid over it. The other way round the
    // copy would overwrite the flags. An agent missing from both tables gets a zeroed record.
    auto health = s_state.views.health.find(agentId);
    if (health != s_state.views.health.end()) *status = health->second;
    auto it = s_state.statusFlags.find(agentId);
    if (it != s_state.statusFlags.end()) status->flags = it->second;
}
void EnergyStatus(u32 agentId, AgentStatusRecord *status) {
    *status = {};
    // The status flags are not laid over this record, unlike in CharStatus.
    auto it = s_state.views.energy.find(agentId);
    if (it != s_state.views.energy.end()) *status = it->second;
}
bool AgentPosition(u32 agentId, f32 position[3]) {
    auto it = s_state.views.positions.find(agentId);
    // An agent without an entry has no position, which is told by false; the output is then left
    // untouched.
    if (it == s_state.views.positions.end()) return false;
    for (u32 i = 0; i < 3; ++i) position[i] = it->second[i];
    return true;
}
bool ProgressGet(u32 id, MissionCliProgress *progress) {
    *progress = {};
    // The output has been zeroed before the search, so a missing objective leaves no values from
    // an earlier call in it. Empty captions and tips are passed as null, the others as pointers
    // into the state.
    auto it = s_state.objectives.find(id);
    if (it == s_state.objectives.end()) return false;
    const HudFakeState::Objective &o = it->second;
    *progress = {id,
                 o.caption.empty() ? nullptr : o.caption.c_str(),
                 o.tip.empty() ? nullptr : o.tip.c_str(),
                 o.kind,
                 o.rate,
                 o.position,
                 o.color1,
                 o.color2};
    return true;
}

// The own party and the mission clock.
u32 MyPartyId() {
    return s_state.partyId;
}
// A party number of 0 means no party, and the leader and ready marks count for nothing then.
bool PartyLeader() {
    return s_state.partyId && s_state.partyLeader;
}
bool PartyReady() {
    return s_state.partyId && s_state.partyReady;
}
const PartyPlayer *PartyPlayerAt(u32 partyId, u32 index) {
    static PartyPlayer s_player;
    // Only number 0, the own party, is answered, and only while there is one. An index past the
    // last player gives null, which ends a caller's loop.
    if (partyId || !s_state.partyId || index >= s_state.partyPlayers.size()) return nullptr;
    // The record is static and reused, so it holds one player at a time.
    s_player = {s_state.partyPlayers[index], 0, 0};
    return &s_player;
}
void RequestEnterMission() {
    Log("PartyCliRequestEnterMission");
}
bool ClockTime(u32 *ms) {
    *ms = s_state.clockMs;
    // A clock at 0 counts as no clock at all; ms is written in both cases.
    return s_state.clockMs != 0;
}

// Weapon sets: the current one, each set's items, and the requests.
u32 EquipSet() {
    return s_state.equipSet;
}
void EquipSetItems(u32 set, ItemCliEquipSet *items) {
    // A set that is not listed gives a default record instead of an error.
    auto it = s_state.equipSets.find(set);
    *items =
        it == s_state.equipSets.end() ? ItemCliEquipSet{} : ItemCliEquipSet{it->second[0], it->second[1]};
}
// The request does not change equipSet, so EquipSet keeps its answer until the bench changes the
// state.
void SendEquipSetSelect(u32 set) {
    Log("CharCliSendEquipSetSelect %u", set);
}
void DropBundle() {
    Log("CharCliDropBundle");
}
void SendWeaponSetCall(u32 agent, u32 weapon, u32 offHand) {
    Log("CharCliSendWeaponSetCall %u %u %u", agent, weapon, offHand);
}
void SendSkillMonitor(u32 agent, u32 skill) {
    Log("CharCliSendSkillMonitor %u %u", agent, skill);
}
// Walks one agent's list by the caller's cursor, which starts at 0 and moves on with each entry
// returned. Null marks the end or an agent without a list. The pointer leads into the state, so
// the list must not grow during the walk.
template <typename T> const T *NextOf(const std::map<u32, std::vector<T>> &lists, u32 agent, u32 *cursor) {
    auto it = lists.find(agent);
    if (it == lists.end() || *cursor >= it->second.size()) return nullptr;
    return &it->second[(*cursor)++];
}
u32 Morale(u32 agent) {
    auto it = s_state.morale.find(agent);
    // An agent without an entry has 100, not 0.
    return it == s_state.morale.end() ? 100 : it->second;
}
// Null tells an agent without a value from one whose value is 0.
const u32 *EffectValue(u32 agent) {
    auto it = s_state.effectValues.find(agent);
    return it == s_state.effectValues.end() ? nullptr : &it->second;
}
void SendEffectCall(u32 agent, u32 skill) {
    Log("CharCliSendEffectCall %u %u", agent, skill);
}
void SendBuffCall(u32 agent, u32 buff) {
    Log("CharCliSendBuffCall %u %u", agent, buff);
}
void DropBuff(u32 buff) {
    Log("CharCliDropBuff %u", buff);
}
const wchar *QuestName(u32 quest) {
    for (const auto &[id, name] : s_state.quests)
        if (id == quest) return name.c_str();
    // An unknown quest gives an empty text, not null, so the result can be read without a test.
    return u"";
}

} // namespace

namespace HudFake {

// Gives the first team with this party number, or null; the rank, rating and territory answers
// below rest on it.
const HudFakeState::Team *FindTeamParty(u32 party) {
    for (const HudFakeState::Team &team : s_state.teams)
        if (team.party == party) return &team;
    return nullptr;
}

// Sets the team members of the mission table passed in. The lambdas capture nothing and read the
// state when they are called, so teams can be changed after registration.
void SetTeams(MissionCliProcs *mission) {
    // Appends to the caller's array without emptying it first.
    mission->missionCliTeamListTokens = [](TArray<u32> *tokens) {
        for (const HudFakeState::Team &team : s_state.teams) tokens->Add(team.token);
    };
    mission->missionCliTeamGetParty = [](u32 token, u32 n) -> u32 {
        // n counts down on matching rows only, because the token is compared first. With rows
        // (token 5, party 11), (6, 12) and (5, 13), asking for token 5 and n = 1 passes party 11
        // and returns 13.
        for (const HudFakeState::Team &team : s_state.teams)
            if (team.token == token && n-- == 0) return team.party;
        return 0;
    };
    mission->missionCliPartyGetRank = [](u32 party) -> u32 {
        const HudFakeState::Team *team = FindTeamParty(party);
        return team ? team->rank : 0;
    };
    mission->missionCliPartyGetRating = [](u32 party) -> u32 {
        const HudFakeState::Team *team = FindTeamParty(party);
        return team ? team->rating : 0;
    };
    mission->missionCliPartyGetTerritory = [](u32 party) -> u32 {
        const HudFakeState::Team *team = FindTeamParty(party);
        // A party that is not found has territory 7, while its rank and rating are 0.
        return team ? team->territory : 7;
    };
}

UiCinematicCliProcs s_cinematic;

// Builds and registers the tables. It discards the state and the log first, so a bench fills
// State() after this call and not before. Pair it with Unregister before calling it again.
void Register() {
    s_state = HudFakeState{};
    s_calls.clear();
    // Each run starts from the module's defaults, so members replaced in an earlier run do not
    // linger and those not set here keep the module's own answer.
    s_character = g_gameCharCliSeam.Defaults();
    s_character.charCliAgentGetControlled = Controlled;
    s_character.charCliHeroGetByAgent = HeroOf;
    s_character.charCliPlayerGetName = PlayerName;
    s_character.charCliPlayerGetNamePlain = [](u32 player) -> const wchar * {
        auto it = s_state.players.find(player);
        return it == s_state.players.end() ? nullptr : it->second.c_str();
    };
    s_character.charCliPlayerFindByName = PlayerByName;
    s_character.charCliPlayerGetAgent = PlayerAgent;
    s_character.charCliAgentGetAttribute = Attribute;
    s_character.charCliTitleFind = NoTrack;
    s_character.charCliTargetTypeTest = TargetTest;
    s_character.charCliSkillHotkeyGet = HotkeyGet;
    s_character.charCliSkillGetAdrenaline = Adrenaline;
    s_character.charCliSkillIsDisabled = Disabled;
    s_character.charCliSkillIsPending = Pending;
    s_character.charCliSkillIsActive = Active;
    s_character.charCliSkillGetRechargeRemaining = Recharge;
    s_character.charCliSkillUseHotkey = UseHotkey;
    s_character.charCliSkillStopActive = StopActive;
    s_character.charCliSkillSetHotkey = SetHotkey;
    s_character.charCliSkillSwapHotkeys = SwapHotkeys;
    s_character.charCliSkillInventoryGetCopies = Copies;
    s_character.charCliUseSkill = UseSkill;
    s_character.charCliSendCommanderSkill = CommanderSkill;
    s_character.charCliSendTargetCall = TargetCall;
    s_character.charCliControlledGetDirection = GetDirection;
    s_character.charCliControlledSetDirection = SetDirection;
    s_character.charCliControlledWalkDirection = WalkDirection;
    s_character.charCliControlledWalkTo = WalkTo;
    s_character.charCliControlledTurn = Turn;
    s_character.charCliControlledStop = Stop;
    s_character.charCliControlledIsMoving = IsMoving;
    s_character.charCliSendWalkToPoint = SendWalkToPoint;
    s_character.charCliSendCoreAction36 = Action36;
    s_character.charCliSendCoreAction49 = Action49;
    s_character.charCliSendCoreAction55 = Action55;
    s_character.charCliSendCoreAction61 = Action61;
    s_character.charCliSendCoreAction79 = Action79;
    s_character.charCliAgentGetBundle = Bundle;
    s_character.charCliEquipItem = EquipItem;
    s_character.charCliHeroEquipItem = HeroEquipItem;
    s_character.charCliUnequipItem = UnequipItem;
    s_character.charCliHeroUnequipItem = HeroUnequipItem;
    s_character.charCliHeroGetInventoryId = HeroInventory;
    s_character.charCliAgentGetName = AgentName;
    s_character.charCliAgentGetTabard = Costume;
    s_character.charCliAgentGetCostumePart = CostumePart;
    s_character.charCliGetStatsVis = StatsVis;
    s_character.charCliStatGet = Stat;
    s_character.charCliExperienceGetSkillRange = ExperienceRange;
    s_character.charCliSendEquipSetSelect = SendEquipSetSelect;
    s_character.charCliDropBundle = DropBundle;
    s_character.charCliSendWeaponSetCall = SendWeaponSetCall;
    s_character.charCliSendSkillMonitor = SendSkillMonitor;
    s_character.buffTargetEnum = [](u32 agent, u32 *cursor) { return NextOf(s_state.buffTargets, agent, cursor); };
    s_character.buffSourceEnum = [](u32 agent, u32 *cursor) { return NextOf(s_state.buffSources, agent, cursor); };
    s_character.moraleGet = Morale;
    s_character.charCliEffectGetValue = EffectValue;
    s_character.charCliMissionCountA = [] { return s_state.missionCountA; };
    s_character.charCliMissionCountB = [] { return s_state.missionCountB; };
    s_character.charCliSendEffectCall = SendEffectCall;
    s_character.charCliSendBuffCall = SendBuffCall;
    s_character.charCliDropBuff = DropBuff;
    s_character.charCliScoreGetHistory = [] { return s_state.scoreSlices; };
    // The cursor is a position in the list and the answer is the quest's number; -1 ends the walk.
    s_character.charCliQuestEnum = [](u32 cursor) -> i32 {
        return cursor < s_state.quests.size() ? (i32)s_state.quests[cursor].first : -1;
    };
    s_character.charCliQuestGetName = QuestName;
    s_character.charCliQuestMissionCount = [] { return s_state.questMissions; };
    // Appends to the caller's array. These are the agents that HeroOf recognises.
    s_character.charCliHeroEnum = [](TArray<u32> *agents) {
        for (u32 hero : s_state.heroes) agents->Add(hero);
    };
    s_account = g_uiAccountCliSeam.Defaults();
    s_account.accountCliGetUnlockedSkills = UnlockedSkills;
    s_account.accountCliTemplateClassifyCode = ClassifyCode;
    s_mission = g_missionCliSeam.Defaults();
    s_mission.missionCliGetMap = MapKind;
    s_mission.missionCliGetMapId = MapId;
    s_mission.missionCliIsObserver = Observer;
    s_mission.missionCliIsGameMaster = GameMaster;
    s_mission.missionCliChatTextUnrestricted = Unrestricted;
    s_mission.missionCliGetChapterAccessMask = AllChapters;
    s_mission.missionCliGetChapterAccessMaskPvp = AllChapters;
    s_mission.missionCliProgressGet = ProgressGet;
    s_mission.missionCliClockGetTime = ClockTime;
    s_mission.missionCliGetMapType = [] { return s_state.mapType; };
    s_mission.missionCliIsDeveloper = [] { return s_state.developer; };
    // Adds the team members to the same table before it is registered.
    SetTeams(&s_mission);
    // The channels' hide flags are the preference store's: the module's fixed table stands.
    s_chat = g_uiChatSeam.Defaults();
    s_chat.chatLogEnumLines = EnumLines;
    s_chat.chatLogDump = Dump;
    s_chat.chatCopyCharacterName = CopyName;
    s_chat.chatEditAddHistory = AddHistory;
    s_chat.chatEditHistoryPrev = HistoryPrev;
    s_chat.chatEditHistoryNext = HistoryNext;
    s_chat.chatEditHistoryReset = HistoryReset;
    s_chat.chatEditGetMessageFragment = MessageFragment;
    s_chat.chatEditSetMessageFragment = SetMessageFragment;
    s_chat.chatEditGetWhisperFragment = WhisperFragment;
    s_chat.chatEditSetWhisperFragment = SetWhisperFragment;
    s_chat.chatEditGetNameSet = NameSet;
    s_chat.chatEditGetLastWhisperName = LastWhisper;
    s_chat.chatFilterApply = Filter;
    s_comm = g_uiCommCliSeam.Defaults();
    s_comm.commCliSendChat = SendChat;
    s_comm.commCliWriteChannel = WriteChannel;
    s_views = g_uiAvSeam.Defaults();
    s_views.avGetManualTarget = ManualTarget;
    s_views.avGetAutoTarget = AutoTarget;
    s_views.avGetTarget = Target;
    s_views.avValidate = Validate;
    s_views.avSelectAgent = Select;
    s_views.avGetAgentKind = Kind;
    s_views.avGetAgentVelocity = Velocity;
    s_views.avGetPlayerNumber = PlayerNumber;
    s_views.avIsCharHenchman = Henchman;
    s_views.avHasCharData = CharData;
    s_views.avGetCharLevel = Level;
    s_views.avShowTargetCursor = ShowTargetCursor;
    s_views.avMakeCharDoll = MakeDoll;
    s_views.avGetAllegiance = Allegiance;
    s_views.avGetCharFlags = CharFlags;
    s_views.avGetComboState = Combo;
    s_views.avGetProfessions = Professions;
    s_views.avGetCharStatus = CharStatus;
    s_views.avGetCharEnergyStatus = EnergyStatus;
    s_views.avGetAgentPosition = AgentPosition;
    s_views.avGetAgentHeight = [](u32 agent) -> f32 {
        auto it = s_state.views.heights.find(agent);
        return it == s_state.views.heights.end() ? 0.0f : it->second;
    };
    // An agent without an entry has colour 8, not 0.
    s_views.avGetCharTeamColor = [](u32 agent) -> u32 {
        auto it = s_state.views.teamColors.find(agent);
        return it == s_state.views.teamColors.end() ? 8u : it->second;
    };
    s_views.avIsPlayerChar = [](u32 agent) -> u32 { return s_state.views.playerChars.count(agent) ? 1 : 0; };
    // Has to be taken before this file's own table is registered further down. A second Register
    // without an Unregister between them would remember s_gameView itself as the earlier table.
    s_gameViewBefore = g_uiGameViewSeam.IsRegistered() ? g_uiGameViewSeam.Get() : nullptr;
    // Starts from the table in force and not from the defaults, because the tooltips of the game
    // view must go on working under the camera members replaced here.
    s_gameView = *g_uiGameViewSeam.Get();
    s_gameView.gmCamGetViewDirection = ViewDirection;
    s_gameView.gmCamGetKeyFlag = CameraKeyFlag;
    s_gameView.gmCamClearMove = ClearMove;
    s_gameView.gmCamSetMode = SetMode;
    s_gameView.gmCamGetView = [](f32 position[3]) {
        for (u32 i = 0; i < 3; ++i) position[i] = s_state.views.eye[i];
    };
    s_gameView.gmCamIsModeRequested = IsModeRequested;
    s_map = g_uiMapSeam.Defaults();
    s_map.mapIntersectRay = IntersectRay;
    s_map.mapGetStartPoint = StartPoint;
    s_agents = g_gameAgentSeam.Defaults();
    s_agents.agentGetPosition = Position;
    s_guild = g_uiGuildCliSeam.Defaults();
    s_guild.guildCliGetTabard = GuildTabard;
    // The cursor moves on with each guild; 0 ends the walk, so no guild in the state can have that
    // number.
    s_guild.guildCliEnum = [](u32 *cursor) -> u32 {
        return *cursor < s_state.guilds.size() ? s_state.guilds[(*cursor)++].first : 0;
    };
    s_guild.guildCliGetName = [](u32 guild) -> const wchar * {
        for (const auto &[id, name] : s_state.guilds)
            if (id == guild) return name.c_str();
        return nullptr;
    };
    s_guild.guildCliGetTag = [](u32 guild) -> const wchar * {
        auto it = s_state.guildTags.find(guild);
        return it == s_state.guildTags.end() ? nullptr : it->second.c_str();
    };
    s_guild.guildCliGetMarkedGuildId = [] { return s_state.markedGuild; };
    // Returns a pointer to the entry in the state, or null for a key that has none.
    s_guild.guildCliTerritoryFind = [](u32 key) -> const UiGuildTerritory * {
        auto it = s_state.territories.find(key);
        return it == s_state.territories.end() ? nullptr : &it->second;
    };
    s_cinematic.cinematicCliRequestSkip = [] { Log("CinematicCliRequestSkip"); };
    s_guild.guildCliEnumAllianceNames = [](u32 *cursor) -> const wchar * {
        return *cursor < s_state.allianceNames.size() ? s_state.allianceNames[(*cursor)++].c_str() : nullptr;
    };
    s_items = g_uiItemCliSeam.Defaults();
    s_items.itemCliGetData = ItemData;
    s_items.itemCliValidate = ItemValid;
    s_items.itemCliGetQuantity = ItemQuantity;
    s_items.itemCliGetPlayerInventoryId = PlayerInventory;
    s_items.itemCliInventoryGetEquipped = Equipped;
    s_items.itemCliGetEquipSlot = EquipSlot;
    s_items.itemCliGetEquipSlotMask = EquipMask;
    s_items.itemCliCanEquip = CanEquip;
    s_items.itemCliGetInventoryId = ItemInventory;
    s_items.itemCliGetBagItemSlot = BagItemSlot;
    s_items.itemCliGetBagIdBySlot = BagIdBySlot;
    s_items.itemCliGetItemBagSlot = ItemHolder;
    s_items.itemCliMove = Move;
    s_items.itemCliMoveQuantity = MoveQuantity;
    s_items.itemCliMoveBag = MoveBag;
    s_items.itemCliGetGold = Gold;
    s_items.itemCliGetGoldStorage = GoldStorage;
    s_items.itemCliGetEquipSet = EquipSet;
    s_items.itemCliGetEquipSetItems = EquipSetItems;
    s_items.itemCliGetAgentItem = AgentItem;
    s_items.itemCliGetName = ItemName;
    s_party = g_uiPartyCliSeam.Defaults();
    s_party.partyCliGetMyPartyId = MyPartyId;
    s_party.partyCliIsLeader = PartyLeader;
    s_party.partyCliIsReady = PartyReady;
    s_party.partyCliGetPlayer = PartyPlayerAt;
    s_party.partyCliRequestEnterMission = RequestEnterMission;
    s_gadgets = g_uiGadgetCliSeam.Defaults();
    s_gadgets.gadgetCliGetName = GadgetName;
    // The Fill functions write into the tables already prepared above. Several share a table, so
    // where two set the same member the later call wins, and they also win over the assignments
    // above.
    FillParty(&s_party, &s_character, &s_mission);
    s_friends = g_uiFriendCliSeam.Defaults();
    FillFriends(&s_friends, &s_character);
    FillTemplates(&s_items, &s_character);
    FillQuest(&s_character);
    FillGuild(&s_guild);
    FillVendor(&s_items, &s_character);
    FillBook(&s_items);
    FillBookSounds(&s_views);
    FillTourn(&s_mission);
    FillNpc(&s_character, &s_items, &s_account);
    FillInventory(&s_items, &s_character);
    FillDeck(&s_items, &s_character, &s_mission);
    // Registration comes after the last Fill call, so no seam is given a table that is still being
    // put together.
    g_gameCharCliSeam.Register(&s_character);
    g_uiAccountCliSeam.Register(&s_account);
    g_missionCliSeam.Register(&s_mission);
    g_uiChatSeam.Register(&s_chat);
    g_uiCommCliSeam.Register(&s_comm);
    g_uiAvSeam.Register(&s_views);
    g_uiGameViewSeam.Register(&s_gameView);
    g_uiMapSeam.Register(&s_map);
    g_uiItemCliSeam.Register(&s_items);
    g_uiGuildCliSeam.Register(&s_guild);
    g_uiGadgetCliSeam.Register(&s_gadgets);
    g_uiCinematicCliSeam.Register(&s_cinematic);
    g_uiPartyCliSeam.Register(&s_party);
    g_uiFriendCliSeam.Register(&s_friends);
    g_gameAgentSeam.Register(&s_agents);
    // The play function is replaced so that sounds end up as log lines instead of being loaded.
    s_soundCache = g_sndCacheSeam.Defaults();
    s_soundCache.play = PlaySound;
    g_sndCacheSeam.Register(&s_soundCache);
    // The device choice and the cache table have to stand before SndInitialize, so that the sound
    // system starts on the mute device with the logging cache.
    SndSetDevicePreference(SND_DEVICE_MUTE);
    SndInitialize(1);
}

// Undoes Register. Panels that still hold pointers into the state have to be gone by now, because
// the state is emptied at the end.
void Unregister() {
    g_gameCharCliSeam.Register(nullptr);
    g_uiAccountCliSeam.Register(nullptr);
    g_missionCliSeam.Register(nullptr);
    g_uiChatSeam.Register(nullptr);
    g_uiCommCliSeam.Register(nullptr);
    g_uiAvSeam.Register(nullptr);
    // The game view gets back the table it had before Register, or null when it had none; the
    // other seams are reset to null.
    g_uiGameViewSeam.Register(s_gameViewBefore);
    s_gameViewBefore = nullptr;
    g_uiMapSeam.Register(nullptr);
    g_uiItemCliSeam.Register(nullptr);
    g_uiGuildCliSeam.Register(nullptr);
    g_uiGadgetCliSeam.Register(nullptr);
    g_uiCinematicCliSeam.Register(nullptr);
    g_uiPartyCliSeam.Register(nullptr);
    g_uiFriendCliSeam.Register(nullptr);
    g_gameAgentSeam.Register(nullptr);
    // The sound system is shut down while its cache table is still registered, and the device
    // choice returns to automatic for whoever starts it next.
    SndShutdown();
    SndSetDevicePreference(SND_DEVICE_AUTO);
    g_sndCacheSeam.Register(nullptr);
    s_state = HudFakeState{};
    s_calls.clear();
}

// The object itself stays in place for the whole program, so this reference survives Register and
// Unregister; references to entries inside it do not.
HudFakeState &State() {
    return s_state;
}

// The live log: it goes on growing while the panels run, and a bench may clear it.
std::vector<std::string> &Calls() {
    return s_calls;
}

std::vector<std::string> Take() {
    std::vector<std::string> calls;
    // The swap hands over all lines and leaves the log empty, so the next Take returns just what
    // was requested after this one.
    calls.swap(s_calls);
    return calls;
}

HudFakeHotkey &Hotkey(u32 agentId, u32 hotkey) {
    // Adds an empty bar for an agent that has none, so a bench can write to it straight away.
    // Numbers above 7 are folded onto the last hot key: 12 gives hot key 7.
    return s_state.bars[agentId][hotkey < 8 ? hotkey : 7];
}

// Lists each client member the HUD uses as "seam member", in the order of the member table. The
// result does not depend on what is registered.
std::vector<std::string> Members() {
    std::vector<std::string> members;
    for (u32 m = 0; m < GmClientMemberCount(); ++m) {
        const GmClientMember &member = GmClientMemberGet(m);
        members.push_back(std::string(member.seam) + " " + member.name);
    }
    return members;
}

// Lists the members that still have the module's default function, in the same form as Members().
// Call it after Register to learn which ones the tables above leave unanswered; without registered
// tables it compares the defaults with themselves.
std::vector<std::string> MembersAtDefaults() {
    std::vector<std::string> members;
    for (u32 m = 0; m < GmClientMemberCount(); ++m) {
        const GmClientMember &member = GmClientMemberGet(m);
        for (u32 t = 0; t < GmClientSeamCount(); ++t) {
            const GmClientSeam &seam = GmClientSeamGet(t);
            // Members name their seam by text, so the seam is found by comparing names, not
            // addresses.
            if (strcmp(seam.name, member.seam)) continue;
            // The tables are plain structs of function pointers.
            const void *current, *defaults;
            // The members have different function types, so each pointer is copied out as raw
            // bytes at the member's offset and compared by value. The current table is asked for
            // anew for each member, so the answer reflects the registration at this moment.
            memcpy(&current, (const u8 *)seam.current() + member.offset, sizeof(current));
            memcpy(&defaults, (const u8 *)seam.defaults + member.offset, sizeof(defaults));
            if (current == defaults) members.push_back(std::string(member.seam) + " " + member.name);
        }
    }
    return members;
}

} // namespace HudFake
