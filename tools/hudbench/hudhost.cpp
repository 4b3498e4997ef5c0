/*
 * Runs HUD panels on a bench: a root frame plays the game view, panels from a table open beneath
 * it, and lines of text become the messages the game's clients would send. Start brings up the
 * fake clients, icons, root frame and queue hosts; Open, Inject, Tick and Step work on these until
 * Stop takes them down. An injected line is split into fields, matched by name and broadcast, and
 * several injectors change the fake state first so that panels reading it back agree with the
 * message. The root frame's procedure notes what panels ask for in s_heard.
 */
#include "tools/hudbench/hudhost.h"

#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frint.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/char/cli/chcliquest.h"
#include "game/ui/game/hud/atbase.h"
#include "game/ui/game/hud/gmagentstatus.h"
#include "game/ui/game/hud/gmbundle.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmcinematic.h"
#include "game/ui/game/hud/gmhint.h"
#include "game/ui/game/hud/gmlabel.h"
#include "game/ui/game/hud/gmoverlay.h"
#include "game/ui/game/hud/gmquestcomplete.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/hud/gmcoreaction.h"
#include "game/ui/game/hud/gmdamagemon.h"
#include "game/ui/game/hud/gmdoll.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/hud/gmhelpguide.h"
#include "game/ui/game/hud/gmlevelbar.h"
#include "game/ui/game/hud/gmmissionprogress.h"
#include "game/ui/game/hud/gmmissionstatus.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/game/hud/gmstatusdot.h"
#include "game/ui/game/hud/gmagentcmd.h"
#include "game/ui/game/hud/gmtarget.h"
#include "game/ui/game/hud/gmeffects.h"
#include "game/ui/game/hud/gmfriends.h"
#include "game/ui/game/hud/gmskillmon.h"
#include "game/ui/game/hud/gmstartmenu.h"
#include "game/ui/game/hud/gmweaponbar.h"
#include "game/ui/uiframequeue.h"
#include "game/ui/uiicon.h"
#include "game/ui/uimsg.h"
#include "tools/hudbench/hudfake.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// What Start itself had to bring up. Stop takes down only that, so icon caches and overlays that
// existed before the bench started survive it.
bool s_startedIcons, s_madeOverlays;

// A row gives the bench name, frame name, child code, procedure, two style sets of which Open
// picks one by map kind, layer, title text id, the message that hands over the controlled agent (0
// for none) and the place as two corners. Panel finds an open frame by its child code, so two rows
// mustn't share one.
const std::vector<HudPanel> s_panels = {
    // The friends window and a hero's commander, as the game view's floating dialogs 13 and 0.
    {"friends", u"Friends", HUD_CODE_DIALOG_FIRST + 13, GmFriendsProc, 0, 0, 0, 1343, 0, {300, 100, 700, 700}},
    {"commander", u"AgentCommander0", HUD_CODE_DIALOG_FIRST, GmAgentCommanderProc, 0x20, 0x20, 0, 0, 0,
     {300, 400, 620, 520}},
    {"chat", u"Chat", 12, GmChatProc, 0, 0, 0, 845, 0, {8, 8, 408, 268}},
    {"skillbar",
     u"SkillBar",
     101,
     GmSkillBarProc,
     SKILL_BAR_STYLE_USE | SKILL_BAR_STYLE_BACKGROUND,
     SKILL_BAR_STYLE_USE | SKILL_BAR_STYLE_BACKGROUND | SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON,
     0,
     745,
     GM_SKILL_BAR_MSG_SET_AGENT,
     {440, 24, 840, 74}},
    // The small controls the panels embed, each on its own: the character's gold, the gold entry in
    // withdraw mode, the controlled agent's status dots and the core-action control.
    {"gold",
     u"Gold",
     120,
     GmGoldProc,
     GOLD_STYLE_CHARACTER | GOLD_STYLE_LEFT,
     GOLD_STYLE_CHARACTER | GOLD_STYLE_LEFT,
     0,
     0,
     0,
     {8, 300, 208, 332}},
    {"goldedit",
     u"GoldEdit",
     121,
     GmGoldEditProc,
     GOLD_EDIT_STYLE_WITHDRAW,
     GOLD_EDIT_STYLE_WITHDRAW,
     0,
     0,
     0,
     {8, 340, 208, 368}},
    {"dots",
     u"StatusDots",
     122,
     GmAgentStatusDotProc,
     0,
     0,
     0,
     0,
     GM_STATUS_DOT_MSG_SET_AGENT,
     {8, 380, 108, 396}},
    {"coreaction", u"CoreAction", 123, GmCoreActionProc, 0, 0, 0, 0, 0, {8, 410, 40, 434}},
    {"doll",
     u"AgentDoll",
     124,
     GmAgentDollProc,
     AGENT_DOLL_STYLE_ENABLE_BACKGROUND | AGENT_DOLL_STYLE_HIGHLIGHT | AGENT_DOLL_STYLE_NAME_TIP,
     AGENT_DOLL_STYLE_ENABLE_BACKGROUND | AGENT_DOLL_STYLE_HIGHLIGHT | AGENT_DOLL_STYLE_NAME_TIP,
     0,
     0,
     GM_AGENT_DOLL_MSG_SET_AGENT,
     {220, 300, 340, 500}},
    {"damage", u"DamageMonitor", 14, GmDamageMonitorProc, 0, 0, 1, 51742, 0, {900, 300, 1200, 500}},
    {"levelbar", u"LevelProgress", 79, GmLevelProgressProc, 0, 0, 0, 739, 0, {440, 4, 840, 12}},
    {"progress", u"MissionProgress", 84, GmMissionProgressProc, 0, 0, 0, 742, 0, {900, 520, 1200, 700}},
    {"weaponbar", u"WeaponBar", 113, GmWeaponBarProc, 0, 0, 0, 752, 0, {440, 90, 640, 140}},
    // The mission status panel, as the placement container "MissionStatus" holds it.
    {"missionstatus", u"MissionStatus", 85, GmMissionStatusProc, 0, 0, 4, 59866, 0, {100, 200, 300, 300}},
    {"skillmonitor", u"SkillMonitor", 102, GmSkillMonitorProc, 0, 0, 1, 746, 0, {900, 720, 964, 784}},
    {"warmup", u"SkillWarmup", 104, GmSkillWarmupProc, 0, 0, 1, 747, 0, {440, 160, 840, 192}},
    {"effects",
     u"Effects",
     75,
     GmEffectsProc,
     GM_EFFECTS_STYLE_HUD,
     GM_EFFECTS_STYLE_HUD,
     0, // the view's own layer -2 lies under the bench's queue hosts
     737,
     GM_EFFECTS_MSG_SET_AGENT,
     {440, 200, 840, 252}},
    // The cut scenes' effects over the whole screen (child 1 of the view, layer 5).
    {"cinematic", u"CinematicEffects", 1, GmCinematicEffectsProc, 128, 128, 5, 0, 0, {0, 0, 400, 300}},
    {"upkeep",
     u"SkillUpkeep",
     103,
     GmEffectsProc,
     GM_EFFECTS_STYLE_HUD | GM_EFFECTS_STYLE_UPKEEP,
     GM_EFFECTS_STYLE_HUD | GM_EFFECTS_STYLE_UPKEEP,
     0,
     748,
     GM_EFFECTS_MSG_SET_AGENT,
     {440, 260, 840, 312}},
    // The controlled agent's energy and health bars, the target display and the bundle button.
    {"energy", u"StatEnergy", 108, GmAgentStatusProc, 0x92000, 0x92000, 1, 0, GM_AGENT_STATUS_MSG_SET_AGENT,
     {440, 320, 840, 336}},
    {"health", u"StatHealth", 109, GmAgentStatusProc, 0xA2000, 0xA2000, 1, 0, GM_AGENT_STATUS_MSG_SET_AGENT,
     {440, 340, 840, 356}},
    {"target", u"Target", 111, GmTargetProc, 0, 0, 0, 0, 0, {440, 600, 740, 660}},
    {"bundle", u"Bundle", 11, GmBundleProc, 0, 0, 2, 0, 0, {900, 200, 1060, 232}},
    // The start menu's bar in the lower right corner: its popup opens above it, aligned to its right edge.
    {"startmenu", u"StartMenuBar", 110, GmStartMenuBarProc, 32, 32, 7, 749, 0, {900, 8, 984, 29}},
};

// The queue hosts: name, child code, priority, styles.
struct QueueHost {
    const wchar *name;
    u32 code, priority, styles;
};
// Start makes a host for each row without the auto-destroy style. A row's index also picks its
// slot in the s_priorities array there, so a new row needs a larger array.
const QueueHost s_queues[] = {
    {u"NpcDialogue1", HUD_CODE_NPC_DIALOGUE1, 3, 0},
    {u"NpcDialogue2", HUD_CODE_NPC_DIALOGUE2, 3, 0},
    {u"Blurb", HUD_CODE_BLURB, 0, 0},
    {u"Hint", HUD_CODE_HINT, 2, 0},
    {u"NotifyText", HUD_CODE_NOTIFY_TEXT, 0, 0},
    {u"UnlockBlurb", HUD_CODE_UNLOCK_BLURB, 1, UI_FRAME_QUEUE_STYLE_AUTO_DESTROY},
};

// Makes text fit for a log line: codes 32 to 127 are kept and each other character becomes '?', so
// the length stays the same. Null gives an empty string.
std::string Narrow(const wchar *text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 128 && *text >= 32 ? (char)*text : '?';
    return out;
}

// Turns each byte into one character without decoding UTF-8, so ASCII text comes through as typed.
std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

// ---- The injector.

using Fields = std::map<std::string, std::string>;

// Reads a field as an unsigned 32-bit number. A missing field is no error and yields the fallback;
// a field that is there but malformed sets *error and leaves *value alone.
bool Number(const Fields &f, const char *name, u32 *value, std::string *error, u32 fallback = 0) {
    auto it = f.find(name);
    if (it == f.end()) {
        *value = fallback;
        return true;
    }
    char *end = nullptr;
    // Base 0 lets scripts write 16, 0x10 or 020 for the same number; a leading zero means octal.
    // The 64-bit result is what makes the range test below work: "-1" wraps to a huge value and is
    // refused.
    const unsigned long long v = strtoull(it->second.c_str(), &end, 0);
    // *end is non-zero when characters remain, so "12a" is refused. The empty check is separate
    // because for an empty string strtoull stops at the terminator and would otherwise pass as 0.
    if (it->second.empty() || *end || v > 0xFFFFFFFFull) {
        *error = std::string("not a number: ") + name + "=" + it->second;
        return false;
    }
    *value = (u32)v;
    return true;
}

// Like Number for a float, but a missing field is always 0 and *value is written even when the
// text turns out malformed, so callers must go by the result.
bool Float(const Fields &f, const char *name, float *value, std::string *error) {
    auto it = f.find(name);
    *value = 0;
    if (it == f.end()) return true;
    // "inf" is matched by itself, which gives scripts a way to write a time that doesn't run out.
    if (it->second == "inf") {
        *value = INFINITY;
        return true;
    }
    char *end = nullptr;
    *value = strtof(it->second.c_str(), &end);
    if (it->second.empty() || *end) {
        *error = std::string("not a number: ") + name + "=" + it->second;
        return false;
    }
    return true;
}

// A missing field and an empty one both come back as an empty string; injectors that treat "no
// text" specially can't tell them apart.
std::u16string Text(const Fields &f, const char *name) {
    auto it = f.find(name);
    return it == f.end() ? std::u16string() : Wide(it->second);
}

// Wraps plain text as coded text, so words typed in a script can go where a message takes a coded
// string.
const TextCoded *Literal(const std::u16string &text) {
    return TextEncode(8, {TextParamText(7, text.c_str())});
}

using Injector = std::function<bool(const Fields &, std::string *)>;

// One injectable message: name is matched against the first word of a line and inject gets the
// line's fields. id repeats the message number for readers of the table; the injectors name their
// own.
struct Message {
    const char *name;
    u32 id;
    Injector inject;
};

// Returns true whatever the receivers do, so it can end a chain of && behind the field parsers.
// The data is mostly a caller's local, so receivers may use the pointer only until this returns.
bool Broadcast(u32 id, void *data) {
    FrameBroadcastMessage(id, data, nullptr);
    return true;
}

// Shared by the four chat messages, which use the same record. Fields not given become 0 or empty
// text, so a script writes just the ones its message needs.
bool ChatLine(u32 id, const Fields &f, std::string *error) {
    u32 channel = 0, player = 0;
    if (!Number(f, "channel", &channel, error) || !Number(f, "player", &player, error)) return false;
    const std::u16string text = Text(f, "text"), name = Text(f, "name"), tag = Text(f, "tag");
    const TextCoded *coded = Literal(text);
    // The named message carries its name as coded text, the other three as the plain characters of
    // the local string.
    const TextCoded *codedName = id == UI_MSG_CHAT_MESSAGE_NAMED ? Literal(name) : nullptr;
    UiMsgChatMessage msg{channel, coded, id == UI_MSG_CHAT_MESSAGE_NAMED ? codedName : name.c_str(),
                         tag.c_str(), player};
    return Broadcast(id, &msg);
}

// For messages whose record is just an agent; the && keeps the broadcast from happening when the
// number is malformed.
bool Agent(u32 id, const Fields &f, std::string *error) {
    GameMsgAgent msg{};
    return Number(f, "agent", &msg.agentId, error) && Broadcast(id, &msg);
}

// Parses from left to right and stops at the first bad field, so *error names that one and nothing
// is broadcast. Without an "on" field the flag goes out as 0, that is, off.
bool SkillFlag(u32 id, const Fields &f, std::string *error) {
    GameMsgSkillFlag msg{};
    return Number(f, "agent", &msg.agentId, error) && Number(f, "skill", &msg.skillId, error) &&
           Number(f, "copy", &msg.copy, error) && Number(f, "on", &msg.on, error) && Broadcast(id, &msg);
}

// For messages whose data is a pointer to a single number. Some messages further down pass the
// number in the pointer itself instead, so the two forms can't be swapped.
bool Word(u32 id, const char *field, const Fields &f, std::string *error) {
    u32 value = 0;
    return Number(f, field, &value, error) && Broadcast(id, &value);
}

// Inject searches this table by name. The usual injector parses its fields into a zeroed record,
// changes the fake state the way the client would, then broadcasts; a malformed field returns
// false before state or panels are touched. Fields an injector doesn't know are ignored without an
// error.
const std::vector<Message> s_messages = {
    {"UI_MSG_CHAT_MESSAGE", UI_MSG_CHAT_MESSAGE,
     [](const Fields &f, std::string *e) { return ChatLine(UI_MSG_CHAT_MESSAGE, f, e); }},
    {"UI_MSG_CHAT_MESSAGE_NAMED", UI_MSG_CHAT_MESSAGE_NAMED,
     [](const Fields &f, std::string *e) { return ChatLine(UI_MSG_CHAT_MESSAGE_NAMED, f, e); }},
    {"UI_MSG_CHAT_MESSAGE_TAGGED", UI_MSG_CHAT_MESSAGE_TAGGED,
     [](const Fields &f, std::string *e) { return ChatLine(UI_MSG_CHAT_MESSAGE_TAGGED, f, e); }},
    {"UI_MSG_CHAT_MESSAGE_PLAYER", UI_MSG_CHAT_MESSAGE_PLAYER,
     [](const Fields &f, std::string *e) { return ChatLine(UI_MSG_CHAT_MESSAGE_PLAYER, f, e); }},
    {"UI_MSG_GUILD_CHANGED", UI_MSG_GUILD_CHANGED,
     [](const Fields &, std::string *) { return Broadcast(UI_MSG_GUILD_CHANGED, nullptr); }},
    {"UI_MSG_GUILD_DATA_CHANGED", UI_MSG_GUILD_DATA_CHANGED,
     [](const Fields &, std::string *) { return Broadcast(UI_MSG_GUILD_DATA_CHANGED, nullptr); }},
    {"UI_MSG_CHAT_INSERT_TEXT", UI_MSG_CHAT_INSERT_TEXT,
     [](const Fields &f, std::string *) {
         const std::u16string text = Text(f, "text");
         // The record holds a bare pointer into text, so text has to stay in scope until the
         // broadcast returns.
         UiMsgChatInsertText msg{text.c_str()};
         return Broadcast(UI_MSG_CHAT_INSERT_TEXT, &msg);
     }},
    {"UI_MSG_CHAT_NAME_SET_CHANGED", UI_MSG_CHAT_NAME_SET_CHANGED,
     [](const Fields &f, std::string *) {
         // names=a,b: each as a coded literal with its terminator.
         std::u16string set;
         const std::u16string names = Text(f, "names");
         // The bound is <= so that the last name, which has no comma behind it, is handled with
         // the end taken as its comma. For "a,,b" the steps start at 0, 2 and 3; the empty middle
         // one is skipped and the next start, 5, ends the loop.
         for (size_t at = 0; at <= names.size();) {
             size_t comma = names.find(u',', at);
             if (comma == std::u16string::npos) comma = names.size();
             if (comma > at) {
                 const TextCoded *coded = Literal(names.substr(at, comma - at));
                 // The + 1 takes the terminator along, which is what separates one name from the
                 // next inside the set.
                 set.append(coded, StrLen(coded) + 1);
             }
             at = comma + 1;
         }
         // The length counts the characters of the whole set with its terminators, since a plain
         // string length would stop behind the first name.
         GameMsgNameSet msg{set.c_str(), (u32)set.size()};
         return Broadcast(UI_MSG_CHAT_NAME_SET_CHANGED, &msg);
     }},
    {"UI_MSG_PREF_FLAG_CHANGED", UI_MSG_PREF_FLAG_CHANGED,
     [](const Fields &f, std::string *e) {
         // Through the preference store, which broadcasts it.
         u32 pref = 0, value = 0;
         if (!Number(f, "pref", &pref, e) || !Number(f, "value", &value, e)) return false;
         // There is no broadcast here because the store sends it; a second one would reach the
         // panels twice.
         PrefSetFlag(pref, value);
         return true;
     }},
    {"UI_MSG_CUSTOMIZE_CHANGED", UI_MSG_CUSTOMIZE_CHANGED,
     [](const Fields &f, std::string *e) { return Word(UI_MSG_CUSTOMIZE_CHANGED, "level", f, e); }},
    {"UI_MSG_SKILL_ADRENALINE_GAINED", UI_MSG_SKILL_ADRENALINE_GAINED,
     [](const Fields &f, std::string *e) {
         GameMsgSkillAdrenalineGained msg{};
         // "units" is read as a float, so fractions such as 12.5 are accepted, unlike in the
         // number fields.
         return Number(f, "agent", &msg.agentId, e) && Float(f, "units", &msg.units, e) &&
                Broadcast(UI_MSG_SKILL_ADRENALINE_GAINED, &msg);
     }},
    {"UI_MSG_SKILL_BAR_ITEM_CHANGED", UI_MSG_SKILL_BAR_ITEM_CHANGED,
     [](const Fields &f, std::string *e) { return Agent(UI_MSG_SKILL_BAR_ITEM_CHANGED, f, e); }},
    {"UI_MSG_SKILL_HOTKEY_STATE", UI_MSG_SKILL_HOTKEY_STATE,
     [](const Fields &f, std::string *e) {
         GameMsgSkillHotkeyState msg{};
         return Number(f, "agent", &msg.agentId, e) && Number(f, "hotkey", &msg.hotkey, e) &&
                Number(f, "on", &msg.on, e) && Broadcast(UI_MSG_SKILL_HOTKEY_STATE, &msg);
     }},
    {"UI_MSG_SKILL_CASTING", UI_MSG_SKILL_CASTING,
     [](const Fields &f, std::string *e) { return SkillFlag(UI_MSG_SKILL_CASTING, f, e); }},
    {"UI_MSG_SKILL_HOTKEY_ACTIVE", UI_MSG_SKILL_HOTKEY_ACTIVE,
     [](const Fields &f, std::string *e) { return SkillFlag(UI_MSG_SKILL_HOTKEY_ACTIVE, f, e); }},
    {"UI_MSG_SKILL_RECHARGE_SET", UI_MSG_SKILL_RECHARGE_SET,
     [](const Fields &f, std::string *e) {
         GameMsgSkillRecharge msg{};
         return Number(f, "agent", &msg.agentId, e) && Number(f, "skill", &msg.skillId, e) &&
                Number(f, "copy", &msg.copy, e) && Float(f, "total", &msg.total, e) &&
                Float(f, "remaining", &msg.remaining, e) && Broadcast(UI_MSG_SKILL_RECHARGE_SET, &msg);
     }},
    {"UI_MSG_SKILL_BAR_CHANGED", UI_MSG_SKILL_BAR_CHANGED,
     [](const Fields &f, std::string *e) { return Agent(UI_MSG_SKILL_BAR_CHANGED, f, e); }},
    {"UI_MSG_DECK_BUILDER_18B", UI_MSG_DECK_BUILDER_18B,
     [](const Fields &f, std::string *e) { return Word(UI_MSG_DECK_BUILDER_18B, "agent", f, e); }},
    {"UI_MSG_HINT_SHOWN", UI_MSG_HINT_SHOWN,
     [](const Fields &f, std::string *e) { return Word(UI_MSG_HINT_SHOWN, "value", f, e); }},
    {"UI_MSG_ATTRIB_CHANGED", UI_MSG_ATTRIB_CHANGED,
     [](const Fields &f, std::string *e) {
         UiMsgAttribChanged msg{};
         return Number(f, "agent", &msg.agentId, e) && Number(f, "attribute", &msg.attribute, e) &&
                Broadcast(UI_MSG_ATTRIB_CHANGED, &msg);
     }},
    {"UI_MSG_TITLE_CHANGED", UI_MSG_TITLE_CHANGED,
     [](const Fields &f, std::string *e) { return Word(UI_MSG_TITLE_CHANGED, "title", f, e); }},
    // Gold: the item client's amount changes, then it says so.
    {"UI_MSG_GOLD_CHARACTER_CHANGED", UI_MSG_GOLD_CHARACTER_CHANGED,
     [](const Fields &f, std::string *e) {
         UiMsgGold msg{};
         if (!Number(f, "gold", &msg.gold, e)) return false;
         // The stored amount changes before the broadcast so that a panel which asks the item
         // client while handling the message gets the new sum.
         HudFake::State().gold = msg.gold;
         return Broadcast(UI_MSG_GOLD_CHARACTER_CHANGED, &msg);
     }},
    {"UI_MSG_GOLD_STORAGE_CHANGED", UI_MSG_GOLD_STORAGE_CHANGED,
     [](const Fields &f, std::string *e) {
         UiMsgGold msg{};
         if (!Number(f, "gold", &msg.gold, e)) return false;
         HudFake::State().goldStorage = msg.gold;
         return Broadcast(UI_MSG_GOLD_STORAGE_CHANGED, &msg);
     }},
    {"UI_MSG_AGENT_STATUS_FLAGS", UI_MSG_AGENT_STATUS_FLAGS,
     [](const Fields &f, std::string *e) {
         UiMsgAgentStatusFlags msg{};
         // Without a mask field all 32 bits are set in the mask; a script that means to touch
         // single flags has to give one.
         return Number(f, "agent", &msg.agentId, e) && Number(f, "flags", &msg.flags, e) &&
                Number(f, "mask", &msg.mask, e, 0xFFFFFFFF) && Broadcast(UI_MSG_AGENT_STATUS_FLAGS, &msg);
     }},
    // Effects: a buff on an agent (kept by the stand-in, started now), its removal, an agent's morale.
    {"UI_MSG_BUFF_TARGET_ADDED", UI_MSG_BUFF_TARGET_ADDED,
     [](const Fields &f, std::string *e) {
         u32 agent = 0;
         BuffTarget buff{};
         if (!Number(f, "agent", &agent, e) || !Number(f, "skill", &buff.skill, e) ||
             !Number(f, "buff", &buff.buffId, e) || !Number(f, "source", &buff.sourceAgent, e) ||
             !Number(f, "level", &buff.value, e) || !Float(f, "seconds", &buff.duration, e))
             return false;
         // A buff without a positive duration gets a start of 0 instead of the present time. A
         // duration of "inf" is positive and so starts now.
         buff.startMs = buff.duration > 0 ? TimeGetMs() : 0;
         std::vector<BuffTarget> &list = HudFake::State().buffTargets[agent];
         list.push_back(buff);
         // The message points at the stored record itself. The pointer holds for this broadcast; a
         // later buff on the same agent may move the vector's contents.
         BuffTargetAdded msg{agent, &list.back()};
         return Broadcast(UI_MSG_BUFF_TARGET_ADDED, &msg);
     }},
    {"UI_MSG_BUFF_TARGET_REMOVED", UI_MSG_BUFF_TARGET_REMOVED,
     [](const Fields &f, std::string *e) {
         u32 buffId = 0;
         if (!Number(f, "buff", &buffId, e)) return false;
         // The message names no agent, so each agent's list is searched; an id that isn't found
         // removes nothing and the message still goes out.
         for (auto &[agent, list] : HudFake::State().buffTargets)
             std::erase_if(list, [&](const BuffTarget &b) { return b.buffId == buffId; });
         // Here the buff id travels in the pointer itself, so receivers must not dereference it.
         return Broadcast(UI_MSG_BUFF_TARGET_REMOVED, (void *)(unsigned_ptr)buffId);
     }},
    {"UI_MSG_MORALE_EFFECT_CHANGED", UI_MSG_MORALE_EFFECT_CHANGED,
     [](const Fields &f, std::string *e) {
         // Static, so the agent the message points at still exists after the broadcast returns.
         // The next use of this message overwrites it.
         static u32 s_agent;
         u32 morale = 0;
         // A line without a morale field sets 100, so naming just the agent puts it back to that
         // value.
         if (!Number(f, "agent", &s_agent, e) || !Number(f, "morale", &morale, e, 100)) return false;
         HudFake::State().morale[s_agent] = morale;
         return Broadcast(UI_MSG_MORALE_EFFECT_CHANGED, &s_agent);
     }},
    {"UI_MSG_AGENT_COMBO_STATE", UI_MSG_AGENT_COMBO_STATE,
     [](const Fields &f, std::string *e) {
         UiMsgAgentComboState msg{};
         return Number(f, "agent", &msg.agentId, e) && Number(f, "state", &msg.state, e) &&
                Broadcast(UI_MSG_AGENT_COMBO_STATE, &msg);
     }},
    // The party client's messages: the stand-in's parties change as the client's would, then the message goes
    // out with the record it names.
    {"UI_MSG_PARTY_PLAYER_JOINED", UI_MSG_PARTY_PLAYER_JOINED,
     [](const Fields &f, std::string *e) {
         u32 party = 0, player = 0, present = 1;
         if (!Number(f, "party", &party, e) || !Number(f, "player", &player, e) ||
             !Number(f, "present", &present, e, 1))
             return false;
         // operator[] makes the party's list on first use, so a script needn't set a party up
         // before adding to it. Joining twice gives two entries; nothing looks for duplicates.
         auto &list = HudFake::State().party.players[party];
         list.push_back(PartyPlayer{player, 0, present});
         // Points at the entry just added, and therefore has to be built after push_back, which
         // may move the list.
         UiMsgPartyPlayer msg{party, &list.back()};
         return Broadcast(UI_MSG_PARTY_PLAYER_JOINED, &msg);
     }},
    {"UI_MSG_PARTY_PLAYER_LEFT", UI_MSG_PARTY_PLAYER_LEFT,
     [](const Fields &f, std::string *e) {
         UiMsgPartyValue msg{};
         if (!Number(f, "party", &msg.partyId, e) || !Number(f, "player", &msg.value, e)) return false;
         // Removes each entry with this player id, so a player added twice is gone after one
         // message.
         std::erase_if(HudFake::State().party.players[msg.partyId],
                       [&](const PartyPlayer &p) { return p.playerId == msg.value; });
         return Broadcast(UI_MSG_PARTY_PLAYER_LEFT, &msg);
     }},
    {"UI_MSG_PARTY_MEMBER_ADDED", UI_MSG_PARTY_MEMBER_ADDED,
     [](const Fields &f, std::string *e) {
         u32 party = 0, agent = 0;
         if (!Number(f, "party", &party, e) || !Number(f, "agent", &agent, e)) return false;
         auto &list = HudFake::State().party.henchmen[party];
         // Just the agent is known from the line; the other members of the record start empty or
         // 0.
         list.push_back(PartyHenchman{agent, {}, 0, 0});
         UiMsgPartyHenchman msg{party, &list.back()};
         return Broadcast(UI_MSG_PARTY_MEMBER_ADDED, &msg);
     }},
    {"UI_MSG_PARTY_MEMBER_REMOVED", UI_MSG_PARTY_MEMBER_REMOVED,
     [](const Fields &f, std::string *e) {
         UiMsgPartyValue msg{};
         if (!Number(f, "party", &msg.partyId, e) || !Number(f, "agent", &msg.value, e)) return false;
         std::erase_if(HudFake::State().party.henchmen[msg.partyId],
                       [&](const PartyHenchman &h) { return h.agentId == msg.value; });
         return Broadcast(UI_MSG_PARTY_MEMBER_REMOVED, &msg);
     }},
    {"UI_MSG_PARTY_MEMBER_CHANGED", UI_MSG_PARTY_MEMBER_CHANGED,
     [](const Fields &f, std::string *e) {
         UiMsgPartyValue msg{};
         if (!Number(f, "party", &msg.partyId, e)) return false;
         // Empties the party's whole henchman list, whichever member the change was about; a
         // script adds members again with the message for added ones.
         HudFake::State().party.henchmen[msg.partyId].clear();
         return Broadcast(UI_MSG_PARTY_MEMBER_CHANGED, &msg);
     }},
    {"UI_MSG_PARTY_HERO_ADDED", UI_MSG_PARTY_HERO_ADDED,
     [](const Fields &f, std::string *e) {
         u32 party = 0, agent = 0, owner = 0, hero = 0;
         if (!Number(f, "party", &party, e) || !Number(f, "agent", &agent, e) || !Number(f, "owner", &owner, e) ||
             !Number(f, "hero", &hero, e))
             return false;
         auto &list = HudFake::State().party.heroes[party];
         // The hero is stored under the party with its owner, so heroes of several players share
         // one list.
         list.push_back(PartyHero{agent, owner, hero, {}, 0});
         UiMsgPartyHero msg{party, &list.back()};
         return Broadcast(UI_MSG_PARTY_HERO_ADDED, &msg);
     }},
    {"UI_MSG_PARTY_HERO_REMOVED", UI_MSG_PARTY_HERO_REMOVED,
     [](const Fields &f, std::string *e) {
         UiMsgPartyHeroRemoved msg{};
         if (!Number(f, "party", &msg.partyId, e) || !Number(f, "agent", &msg.heroAgentId, e) ||
             !Number(f, "owner", &msg.ownerPlayerId, e))
             return false;
         // The agent alone decides what is removed; the owner only travels in the message and
         // isn't compared with the stored one.
         std::erase_if(HudFake::State().party.heroes[msg.partyId],
                       [&](const PartyHero &h) { return h.agentId == msg.heroAgentId; });
         return Broadcast(UI_MSG_PARTY_HERO_REMOVED, &msg);
     }},
    {"UI_MSG_PARTY_INVITE_ADDED", UI_MSG_PARTY_INVITE_ADDED,
     [](const Fields &f, std::string *e) {
         UiMsgPartyValue msg{};
         if (!Number(f, "party", &msg.partyId, e)) return false;
         // Incoming invitations are kept in invitesIn and those sent below in invitesOut;
         // UI_MSG_PARTY_LIST_CHANGED takes them out again.
         HudFake::State().party.invitesIn.push_back(msg.partyId);
         return Broadcast(UI_MSG_PARTY_INVITE_ADDED, &msg);
     }},
    {"UI_MSG_PARTY_INVITE_SENT", UI_MSG_PARTY_INVITE_SENT,
     [](const Fields &f, std::string *e) {
         UiMsgPartyValue msg{};
         if (!Number(f, "party", &msg.partyId, e)) return false;
         HudFake::State().party.invitesOut.push_back(msg.partyId);
         return Broadcast(UI_MSG_PARTY_INVITE_SENT, &msg);
     }},
    {"UI_MSG_PARTY_LIST_CHANGED", UI_MSG_PARTY_LIST_CHANGED,
     [](const Fields &f, std::string *e) {
         UiMsgPartyValue msg{};
         if (!Number(f, "party", &msg.partyId, e) || !Number(f, "kind", &msg.value, e)) return false;
         // Kinds 1 and 3 drop the party from the sent invitations, any other kind from the
         // received ones, including 0 when the field is missing.
         auto &list = msg.value == 1 || msg.value == 3 ? HudFake::State().party.invitesOut
                                                       : HudFake::State().party.invitesIn;
         std::erase(list, msg.partyId);
         return Broadcast(UI_MSG_PARTY_LIST_CHANGED, &msg);
     }},
    {"UI_MSG_PARTY_LOCK_CHANGED", UI_MSG_PARTY_LOCK_CHANGED,
     [](const Fields &f, std::string *e) {
         UiMsgPartyValue msg{};
         if (!Number(f, "locked", &msg.partyId, e)) return false;
         // The record's partyId member carries the lock value in this message, not a party.
         HudFake::State().party.locked = msg.partyId;
         return Broadcast(UI_MSG_PARTY_LOCK_CHANGED, &msg);
     }},
    {"UI_MSG_PARTY_READY_STATE_CHANGED", UI_MSG_PARTY_READY_STATE_CHANGED,
     [](const Fields &f, std::string *e) { return Word(UI_MSG_PARTY_READY_STATE_CHANGED, "value", f, e); }},
    {"UI_MSG_PARTY_CHANGED", UI_MSG_PARTY_CHANGED,
     [](const Fields &, std::string *) { return Broadcast(UI_MSG_PARTY_CHANGED, nullptr); }},
    {"UI_MSG_OBSERVE_MATCHES_CHANGED", UI_MSG_OBSERVE_MATCHES_CHANGED,
     [](const Fields &, std::string *) { return Broadcast(UI_MSG_OBSERVE_MATCHES_CHANGED, nullptr); }},
    {"UI_MSG_OBSERVE_10B", UI_MSG_OBSERVE_10B,
     [](const Fields &, std::string *) { return Broadcast(UI_MSG_OBSERVE_10B, nullptr); }},
    {"UI_MSG_PARTY_OBSERVED_CHANGED", UI_MSG_PARTY_OBSERVED_CHANGED,
     [](const Fields &, std::string *) { return Broadcast(UI_MSG_PARTY_OBSERVED_CHANGED, nullptr); }},
    {"UI_MSG_PARTY_BATTLE_CHANGED", UI_MSG_PARTY_BATTLE_CHANGED,
     [](const Fields &, std::string *) { return Broadcast(UI_MSG_PARTY_BATTLE_CHANGED, nullptr); }},
    {"UI_MSG_PARTY_TEXT", UI_MSG_PARTY_TEXT,
     [](const Fields &f, std::string *e) {
         UiMsgPartyText msg{};
         if (!Number(f, "notice", &msg.notice, e) || !Number(f, "kind", &msg.kind, e)) return false;
         const std::u16string text = Text(f, "text");
         // Without text the message carries an empty string and not null, unlike the hint below.
         msg.codedText = text.empty() ? u"" : Literal(text);
         return Broadcast(UI_MSG_PARTY_TEXT, &msg);
     }},
    {"UI_MSG_FORMATION_1A2", UI_MSG_FORMATION_1A2,
     [](const Fields &f, std::string *e) { return Word(UI_MSG_FORMATION_1A2, "key", f, e); }},
    {"UI_MSG_TOURNAMENT_PARTY_NOTICE", UI_MSG_TOURNAMENT_PARTY_NOTICE,
     [](const Fields &f, std::string *e) {
         UiMsgPartyValue msg{};
         if (!Number(f, "party", &msg.partyId, e) || !Number(f, "value", &msg.value, e)) return false;
         // The value is stored for the party before the notice goes out, replacing an earlier one.
         HudFake::State().party.extra[msg.partyId] = msg.value;
         return Broadcast(UI_MSG_TOURNAMENT_PARTY_NOTICE, &msg);
     }},
    // Hints and notices, labels, the cut scenes, the flash and the completions.
    {"UI_MSG_HINT", UI_MSG_HINT,
     [](const Fields &f, std::string *e) {
         GameMsgHint msg{};
         if (!Number(f, "id", &msg.hintId, e) || !Number(f, "image", &msg.a, e) || !Number(f, "ms", &msg.milliseconds, e) ||
             !Number(f, "icon", &msg.b, e, 18))
             return false;
         const std::u16string text = Text(f, "text");
         // An absent or empty text is sent as null, so a script can inject a hint that carries no
         // text of its own.
         msg.text = text.empty() ? nullptr : Literal(text);
         return Broadcast(UI_MSG_HINT, &msg);
     }},
    {"UI_MSG_HINT_REMOVE", UI_MSG_HINT_REMOVE,
     [](const Fields &f, std::string *e) { return Word(UI_MSG_HINT_REMOVE, "id", f, e); }},
    {"UI_MSG_SHOW_BANNER_TEXT", UI_MSG_SHOW_BANNER_TEXT,
     [](const Fields &f, std::string *) {
         const std::u16string text = Text(f, "text");
         UiMsgTextPointer msg{text.empty() ? u"" : Literal(text)};
         return Broadcast(UI_MSG_SHOW_BANNER_TEXT, &msg);
     }},
    {"UI_MSG_SHOW_LABEL", UI_MSG_SHOW_LABEL,
     [](const Fields &f, std::string *e) {
         UiMsgShowLabel msg{};
         if (!Number(f, "big", &msg.zero2, e) || !Float(f, "seconds", &msg.seconds, e) ||
             !Number(f, "colour", &msg.colour, e, 0xFFFFFFFF))
             return false;
         const std::u16string text = Text(f, "text"), sub = Text(f, "sub");
         // The coded main text is copied into an array of its own before the second line is
         // encoded, so both are at hand for one message. The array must live until the broadcast
         // returns.
         TArray<TextCoded> main;
         TextAppendCoded(&main, Literal(text));
         msg.text = main.Ptr();
         // Null tells the receiver that there is no second line; the main text, by contrast, is
         // encoded even when empty.
         msg.secondLine = sub.empty() ? nullptr : Literal(sub);
         return Broadcast(UI_MSG_SHOW_LABEL, &msg);
     }},
    {"UI_MSG_CINEMATIC_STARTED", UI_MSG_CINEMATIC_STARTED,
     [](const Fields &f, std::string *e) {
         u32 value = 0;
         // The number goes in the pointer itself. UI_MSG_CINEMATIC_BARS does the same with its on
         // flag, where 0 arrives as a null pointer.
         return Number(f, "value", &value, e) && Broadcast(UI_MSG_CINEMATIC_STARTED, (void *)(unsigned_ptr)value);
     }},
    {"UI_MSG_CINEMATIC_ENDED", UI_MSG_CINEMATIC_ENDED,
     [](const Fields &, std::string *) { return Broadcast(UI_MSG_CINEMATIC_ENDED, nullptr); }},
    {"UI_MSG_CINEMATIC_SKIPPABLE", UI_MSG_CINEMATIC_SKIPPABLE,
     [](const Fields &, std::string *) { return Broadcast(UI_MSG_CINEMATIC_SKIPPABLE, nullptr); }},
    {"UI_MSG_CINEMATIC_BARS", UI_MSG_CINEMATIC_BARS,
     [](const Fields &f, std::string *e) {
         u32 on = 0;
         return Number(f, "on", &on, e) && Broadcast(UI_MSG_CINEMATIC_BARS, (void *)(unsigned_ptr)on);
     }},
    {"UI_MSG_CINEMATIC_PREPARE", UI_MSG_CINEMATIC_PREPARE,
     [](const Fields &f, std::string *e) {
         UiMsgCinematicPrepare msg{};
         return Number(f, "count", &msg.a, e) && Number(f, "total", &msg.b, e) &&
                Broadcast(UI_MSG_CINEMATIC_PREPARE, &msg);
     }},
    {"UI_MSG_CINEMATIC_SUBTITLE", UI_MSG_CINEMATIC_SUBTITLE,
     [](const Fields &f, std::string *e) {
         UiMsgCinematicSubtitle msg{};
         if (!Number(f, "ms", &msg.ms, e)) return false;
         const std::u16string text = Text(f, "text");
         // A line without text sends null here, so the same message can carry a subtitle or none.
         msg.text = text.empty() ? nullptr : Literal(text);
         return Broadcast(UI_MSG_CINEMATIC_SUBTITLE, &msg);
     }},
    {"UI_MSG_CINEMATIC_TEXT", UI_MSG_CINEMATIC_TEXT,
     [](const Fields &f, std::string *e) {
         UiMsgCinematicText msg{};
         if (!Number(f, "ms", &msg.value, e)) return false;
         const std::u16string text = Text(f, "text"), sub = Text(f, "sub");
         // Same handling as for the label: the first text is copied before the second is encoded,
         // and the copy lives to the end of the broadcast.
         TArray<TextCoded> main;
         TextAppendCoded(&main, Literal(text));
         msg.a = main.Ptr();
         msg.b = sub.empty() ? nullptr : Literal(sub);
         return Broadcast(UI_MSG_CINEMATIC_TEXT, &msg);
     }},
    {"UI_MSG_CINEMATIC_FADE", UI_MSG_CINEMATIC_FADE,
     [](const Fields &f, std::string *e) {
         UiMsgCinematicFade msg{};
         return Float(f, "seconds", &msg.seconds, e) && Broadcast(UI_MSG_CINEMATIC_FADE, &msg);
     }},
    {"UI_MSG_CINEMATIC_LETTERBOX", UI_MSG_CINEMATIC_LETTERBOX,
     [](const Fields &f, std::string *e) {
         UiMsgCinematicLetterbox msg{};
         return Float(f, "seconds", &msg.seconds, e) && Number(f, "colour", &msg.color, e, 0xFF000000) &&
                Number(f, "mode", &msg.mode, e, 7) && Broadcast(UI_MSG_CINEMATIC_LETTERBOX, &msg);
     }},
    {"UI_MSG_OVERLAY_SHOW", UI_MSG_OVERLAY_SHOW,
     [](const Fields &f, std::string *e) {
         GmOverlayShow msg{0, 1};
         return Number(f, "colour", &msg.color, e, 0xFFFF8080) && Broadcast(UI_MSG_OVERLAY_SHOW, &msg);
     }},
    // A completion: kind 0..4 for the five messages, a simple reward {a, b, c} or count medal records of
    // medal m with values {a, b, c}; held and gained completion flags; notes text (medals only).
    {"UI_MSG_QUEST_COMPLETE", UI_MSG_QUEST_COMPLETE,
     [](const Fields &f, std::string *e) {
         u32 kind = 0, count = 0, type = GM_QUEST_REWARD_SIMPLE, a = 0, b = 0, c = 0, held = 0, gained = 0, medal = 1;
         if (!Number(f, "kind", &kind, e) || !Number(f, "count", &count, e) || !Number(f, "type", &type, e, 4) ||
             !Number(f, "a", &a, e) || !Number(f, "b", &b, e) || !Number(f, "c", &c, e) ||
             !Number(f, "held", &held, e) || !Number(f, "gained", &gained, e) || !Number(f, "medal", &medal, e, 1))
             return false;
         // Cuts the count to the eight records the array below has room for; a count of 20 goes
         // out as 8.
         count = count > 8 ? 8 : count;
         // Eight records of eight words each, static so that a screen can still read them after
         // the broadcast. Words 4 to 7 of a record are never written and stay 0.
         static u32 s_records[8 * 8];
         // Fills all eight records whatever the count, so no values from an earlier line are left
         // in them.
         for (u32 i = 0; i < 8; ++i) {
             u32 *r = s_records + i * 8;
             r[0] = type;
             // The index is added so that the records differ: a=10 with count=3 gives 10, 11 and
             // 12.
             r[1] = a + i;
             r[2] = b;
             r[3] = c;
         }
         const std::u16string text = Text(f, "text");
         // Relies on the five completion messages having consecutive ids. The remainder keeps any
         // kind within them: kind 7 is sent as kind 2.
         const u32 id = UI_MSG_QUEST_COMPLETE + kind % 5;
         // The medal message has a record of its own with notes and medal; held and gained are
         // parsed but don't go out with it, just as text and medal don't with the other four.
         if (id == UI_MSG_QUEST_COMPLETE_MISSION_MEDAL) {
             GameMsgQuestMedal msg{text.empty() ? nullptr : Literal(text), count, s_records, medal};
             return Broadcast(id, &msg);
         }
         GameMsgQuestComplete msg{0, count, s_records, {held, gained}};
         return Broadcast(id, &msg);
     }},
    // The NPC window: an entry (kind, text, answer, extra: a skill or a web link id) and the root's results
    // about a web page; a blurb line (text, flags) and the list's clearing.
    {"UI_MSG_NPC_DIALOG_CHANGED", UI_MSG_NPC_DIALOG_CHANGED,
     [](const Fields &f, std::string *e) {
         UiMsgNpcDialog msg{};
         if (!Number(f, "kind", &msg.kind, e) || !Number(f, "answer", &msg.a, e) || !Number(f, "extra", &msg.b, e))
             return false;
         const std::u16string text = Text(f, "text");
         // Encoded even when the text is empty, so the receiver gets a coded string in any case
         // and never null.
         msg.text = Literal(text);
         return Broadcast(UI_MSG_NPC_DIALOG_CHANGED, &msg);
     }},
    {"UI_MSG_URL_LAUNCHED", UI_MSG_URL_LAUNCHED,
     [](const Fields &f, std::string *) {
         const std::u16string wide = Text(f, "url");
         // Holds the address as plain chars because the record takes a narrow string. Being
         // static, it stays readable after the broadcast until the next launched address replaces
         // it.
         static std::string s_url;
         s_url.assign(wide.begin(), wide.end());
         UiMsgUrl msg{s_url.c_str()};
         return Broadcast(UI_MSG_URL_LAUNCHED, &msg);
     }},
    {"UI_MSG_URL_DECLINED", UI_MSG_URL_DECLINED,
     [](const Fields &f, std::string *) {
         const std::u16string wide = Text(f, "url");
         static std::string s_url;
         s_url.assign(wide.begin(), wide.end());
         UiMsgUrl msg{s_url.c_str()};
         return Broadcast(UI_MSG_URL_DECLINED, &msg);
     }},
    {"UI_MSG_KVIM_AGENT_CHANGED", UI_MSG_KVIM_AGENT_CHANGED,
     [](const Fields &f, std::string *e) {
         GameMsgLabel msg{};
         const std::u16string text = Text(f, "text");
         msg.text = Literal(text);
         return Number(f, "flags", &msg.value, e) && Broadcast(UI_MSG_KVIM_AGENT_CHANGED, &msg);
     }},
    {"UI_MSG_KVIM_AGENT_REMOVED", UI_MSG_KVIM_AGENT_REMOVED,
     [](const Fields &, std::string *) { return Broadcast(UI_MSG_KVIM_AGENT_REMOVED, nullptr); }},
};

// Words of a line; a word may be quoted ("..."), and field="a b" keeps its blanks.
std::vector<std::string> Words(const std::string &line) {
    // Quotes are dropped and only switch the meaning of blanks, so text="a b" becomes the one word
    // text=a b. There is no escape for a quote inside a word, and one left open runs to the end of
    // the line.
    std::vector<std::string> words;
    std::string word;
    // any tells that a word has begun even if it has no characters yet: it lets "" count as an
    // empty word while a run of blanks makes none.
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    // The last word has no blank behind it to end it, so it is added here.
    if (any) words.push_back(word);
    return words;
}

} // namespace

const std::vector<HudPanel> &HudPanelTable() {
    return s_panels;
}

// Names must match exactly, case included. The pointer goes into the constant table, so it can be
// kept; an unknown name gives null.
const HudPanel *HudPanelFind(const std::string &name) {
    for (const HudPanel &panel : s_panels)
        if (name == panel.name) return &panel;
    return nullptr;
}

void HudHost::Start() {
    // Comes first because the contexts and frames made below may call the clients already, and
    // those calls must find the fakes.
    HudFake::Register();
    // The game view keeps the help guide's context while its UI contexts live and makes the skill icons'
    // overlays; the interface it lives in has started the icon caches.
    HelpGuideContextCreate();
    // Notes whether the icon caches still had to be started before starting them; asking
    // afterwards would give the wrong answer to Stop.
    s_startedIcons = !UiIconIsStarted();
    if (s_startedIcons) UiIconStartup();
    // Asked after the icon startup, so overlays already present by then aren't made a second time.
    s_madeOverlays = !UiIconGetOverlays();
    if (s_madeOverlays) UiIconInitOverlays();
    // These statics outlive a host, so they are reset here; otherwise one bench run would begin
    // with the requests and answers of the one before.
    s_heard.clear();
    s_suppressing = 0;
    s_deckAgent = 0;
    // The root covers the whole screen. Its creation runs Proc's create case, which registers it
    // for the broadcasts; the queue hosts and panels that follow become its children.
    m_view = FrameCreate(0, 0, 0, Proc, nullptr, u"GameView");
    FrameSetPosition(m_view, {0, 0}, FrameGetScreenSize());
    for (const QueueHost &queue : s_queues) {
        if (queue.styles & UI_FRAME_QUEUE_STYLE_AUTO_DESTROY) continue; // made when an item comes
        // The hosts get a pointer to their priority, so the values are static and outlive this
        // loop. The six slots match the rows of s_queues.
        static u32 s_priorities[6];
        // The row's index comes from its address within s_queues, so the loop has to go by
        // reference; a copied row would give a meaningless distance.
        u32 *priority = &s_priorities[&queue - s_queues];
        *priority = queue.priority;
        const u32 host =
            FrameCreate(m_view, queue.styles, queue.code, UiFrameQueueProc, priority, queue.name);
        FrameSetPosition(host, {0, 0}, FrameGetScreenSize());
    }
    // Positions are brought up to date once after the last host instead of for each of them.
    FrameUpdatePositions();
}

void HudHost::Stop() {
    // The game view stops the texts over agents as it goes, when they were started.
    if (AtIsInitialized()) AtShutdown();
    // The validity test covers a root frame that was destroyed by other means before Stop. It goes
    // before the help guide, icons and fakes because the frames beneath it may still use them
    // while closing.
    if (m_view && FrameIsValid(m_view)) FrameDestroy(m_view);
    m_view = 0;
    if (HelpGuideContextExists()) HelpGuideContextDestroy();
    // If the icon caches were started here, UiIconStop alone is called, even when the overlays
    // were made here too; UiIconShutdown is for overlays added to caches that must keep running.
    if (s_startedIcons)
        UiIconStop();
    else if (s_madeOverlays)
        UiIconShutdown();
    s_startedIcons = s_madeOverlays = false;
    // Last, so that the calls made during the teardown above still reach the fakes.
    HudFake::Unregister();
}

// Creates the named panel under the root frame and returns its frame id, or 0 for an unknown name
// or a failed creation. It doesn't look for a panel already open under the same code, as
// OpenDialog does.
u32 HudHost::Open(const std::string &name) {
    const HudPanel *panel = HudPanelFind(name);
    if (!panel) return 0;
    // The map kind is read at this moment, so a test has to set it before opening; changing it
    // later leaves the styles of an open panel as they are.
    const bool game = HudFake::State().mapKind == MISSION_MAP_GAME;
    const u32 id = FrameCreate(m_view, game ? panel->gameStyles : panel->outpostStyles, panel->code,
                               panel->proc, nullptr, panel->frameName);
    if (!id) return 0;
    // Layer 0 in the table means "leave the frame's default".
    if (panel->layer) FrameSetLayer(id, panel->layer);
    FrameSetTitle(id, TextEncodeId(panel->title));
    // The table holds two corners while the frame takes position and size: {8, 8, 408, 268}
    // becomes position (8, 8) and size 400 by 260.
    FrameSetPosition(id, {panel->place.x0, panel->place.y0},
                     {panel->place.x1 - panel->place.x0, panel->place.y1 - panel->place.y0});
    // Panels that show an agent learn it by this message, with the id in the pointer itself. The
    // controlled agent must therefore be set in the state before the panel is opened.
    if (panel->agentMessage)
        FrameSendMessage(id, panel->agentMessage, (void *)(unsigned_ptr)HudFake::State().controlled, nullptr);
    FrameUpdatePositions();
    return id;
}

// Looks the frame up by the panel's child code at each call, so a panel that has since closed
// isn't returned from an old id. Before Start and for unknown names the answer is 0.
u32 HudHost::Panel(const std::string &name) const {
    const HudPanel *panel = HudPanelFind(name);
    return panel && m_view ? FrameGetChild(m_view, panel->code) : 0;
}

u32 HudHost::OpenDialog(u32 dialogId, FrameProc proc, const wchar *name, void *createParam) {
    const u32 code = HUD_CODE_DIALOG_FIRST + dialogId;
    // A dialog already open is returned as it is; proc, name and createParam are then ignored. A
    // new one isn't given a place or title here, unlike a panel from the table.
    if (const u32 open = FrameGetChild(m_view, code)) return open;
    return FrameCreate(m_view, 0, code, proc, createParam, name);
}

// Takes a line such as UI_MSG_HINT id=3 text="Press space": the first word names the message and
// the rest are fields. False comes with a reason in *error, and nothing has been broadcast then.
bool HudHost::Inject(const std::string &line, std::string *error) {
    const std::vector<std::string> words = Words(line);
    // Also the case for a line of blanks, so scripts have to skip their empty lines before
    // calling.
    if (words.empty()) {
        *error = "no message";
        return false;
    }
    Fields fields;
    for (size_t i = 1; i < words.size(); ++i) {
        // Splits at the first '=', so a value may contain more of them, as in url=page?a=1. An '='
        // at the very start has no field name and is refused.
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos || !eq) {
            *error = "not a field: " + words[i];
            return false;
        }
        // A field given twice keeps its last value.
        fields[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
    // The fields have been checked for form by now; whether a value is a number is up to the
    // message's injector.
    for (const Message &m : s_messages)
        if (words[0] == m.name) return m.inject(fields, error);
    *error = "unknown message: " + words[0];
    return false;
}

// Adds to the list without clearing it, in the order of the table.
void HudHost::ListMessages(std::vector<std::string> *names) {
    for (const Message &m : s_messages) names->push_back(m.name);
}

// Moves the bench's time on without the tick and render messages. The clock goes first, so timers
// that fire find the new time.
void HudHost::Tick(float seconds) {
    // Whole milliseconds, rounded: a step of 1/60 s is 16.67 and counts as 17, so sixty of them
    // move the clock 1020 ms while the frame timers get one second. Steps under half a millisecond
    // don't move the clock.
    TimeAdvance((u32)std::lround(seconds * 1000));
    FrameTimerAdvanceAll(seconds);
    FrameContentUpdate(seconds);
    FrameRectUpdatePass();
    TextCacheUpdate((u32)std::lround(seconds * 1000));
}

// A whole frame of the bench: tick, then render, then the time itself. Handlers of the two
// messages therefore still see the clock as it was before this step.
void HudHost::Step(float seconds) {
    // What the frame system's tick and update send, at the test clock's pace.
    FrameTickData tick{seconds, seconds};
    FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    float render = seconds;
    FrameMsgBroadcast(FRAME_MSG_RENDER, &render, nullptr);
    Tick(seconds);
}

// The root frame's procedure. It works with hdr.frameId and the static members because it gets no
// host object, and because m_view isn't assigned yet while the create message runs.
i32 HudHost::Proc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Shared by the cases that format a line; snprintf cuts longer text off, so a very long
    // address or code is recorded shortened.
    char line[600];
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // Broadcasts have to be registered for by id. Each id listed here has its case below, so a
        // new case for a broadcast needs an entry here as well.
        for (u32 msg : {UI_MSG_URL_OPEN, UI_MSG_OPEN_VOTE, UI_MSG_OPEN_HELP_GUIDE, UI_MSG_EXAMINE_AGENT,
                        UI_MSG_TOGGLE_EXAMINE_MODE, UI_MSG_OPEN_TEMPLATES_CODE, UI_MSG_TOGGLE_DECK_BUILDER,
                        UI_MSG_QUERY_SUPPRESSING_ACTIONS, UI_MSG_DECK_BUILDER_18C, UI_MSG_HINT, UI_MSG_HINT_REMOVE,
                        UI_MSG_SHOW_BANNER_TEXT, UI_MSG_SHOW_LABEL, UI_MSG_OVERLAY_SHOW, UI_MSG_QUEST_COMPLETE,
                        UI_MSG_QUEST_COMPLETE_REWARD, UI_MSG_QUEST_COMPLETE_MISSION_MEDAL,
                        UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL, UI_MSG_QUEST_COMPLETE_BONUS})
            FrameRegisterMessage(hdr.frameId, msg);
        return 0;
    case UI_MSG_URL_OPEN:
        snprintf(line, sizeof(line), "url %s", ((const UiMsgUrl *)data)->url);
        s_heard.push_back(line);
        return 0;
    case UI_MSG_OPEN_VOTE: {
        const GameMsgOpenVote &vote = *(const GameMsgOpenVote *)data;
        // The name is narrowed to plain characters first, so a recorded line can be compared with
        // an ordinary string in a test.
        snprintf(line, sizeof(line), "vote %u %s", vote.value, Narrow(vote.name).c_str());
        s_heard.push_back(line);
        return 0;
    }
    case UI_MSG_OPEN_HELP_GUIDE: s_heard.push_back("help guide"); return 0;
    case UI_MSG_EXAMINE_AGENT: s_heard.push_back("examine agent"); return 0;
    case UI_MSG_TOGGLE_EXAMINE_MODE: s_heard.push_back("toggle examine mode"); return 0;
    case UI_MSG_OPEN_TEMPLATES_CODE: {
        const UiMsgOpenTemplatesCode &open = *(const UiMsgOpenTemplatesCode *)data;
        snprintf(line, sizeof(line), "templates %u %s %s", open.templateType, Narrow(open.code).c_str(),
                 Narrow(open.name).c_str());
        s_heard.push_back(line);
        return 0;
    }
    case UI_MSG_TOGGLE_DECK_BUILDER:
        // The message may come without data, in which case 0 is recorded.
        snprintf(line, sizeof(line), "deck builder %u", data ? *(const u32 *)data : 0);
        s_heard.push_back(line);
        return 0;
    case FRAME_MSG_NOTIFY: {
        // The start menu's bar and pinned icons, handled as the game view does.
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Unsigned subtraction: a child code below the first icon code wraps to a huge number, so
        // the single test icon < START_MENU_ITEMS checks both ends of the range.
        const u32 icon = n.childCode - HUD_CODE_START_MENU_ICON_FIRST;
        if (n.childCode == HUD_CODE_START_MENU_BAR && n.notifyId == GM_START_MENU_NOTIFY_PERFORM) {
            snprintf(line, sizeof(line), "start menu %u", n.value1);
        } else if (n.childCode == HUD_CODE_START_MENU_BAR && n.notifyId == GM_START_MENU_NOTIFY_PIN) {
            // value2 carries a pointer to the position; it is copied out before the icon is
            // created. The new icon's child code is the first icon code plus the item, which is
            // what the subtraction above undoes.
            const FrameVec2 at = *(const FrameVec2 *)n.value2;
            GmStartMenuCreateIconAt(n.value1, hdr.frameId, HUD_CODE_START_MENU_ICON_FIRST + n.value1, at);
            snprintf(line, sizeof(line), "pin %u", n.value1);
        } else if (icon < START_MENU_ITEMS && n.notifyId == GM_START_MENU_ICON_NOTIFY_PERFORM) {
            snprintf(line, sizeof(line), "start menu %u", icon);
        } else if (icon < START_MENU_ITEMS && n.notifyId == GM_START_MENU_ICON_NOTIFY_UNPIN) {
            // Acts first and records afterwards, so a test that finds "unpin 4" in the list can
            // count on the reset having been called.
            GmStartMenuItemReset(icon, hdr.frameId, n.childCode);
            snprintf(line, sizeof(line), "unpin %u", icon);
        } else if (icon < START_MENU_ITEMS && n.notifyId == GM_START_MENU_ICON_NOTIFY_MOVED) {
            // A moved icon is made again at its new place with the same child code, by the same
            // call that pins a new one.
            GmStartMenuCreateIconAt(icon, hdr.frameId, n.childCode, *(const FrameVec2 *)n.value2);
            snprintf(line, sizeof(line), "move %u", icon);
        } else {
            // Notifications from other children aren't recorded; leaving the switch passes them on
            // to the default procedure.
            break;
        }
        s_heard.push_back(line);
        return 0;
    }
    case UI_MSG_QUERY_SUPPRESSING_ACTIONS:
        // Answers with the value a test has put into s_suppressing. A null out means that nobody
        // waits for the answer.
        if (out) *(i32 *)out = s_suppressing;
        return 0;
    // What the game view does with hints, notices, labels, the flash and completions.
    case UI_MSG_HINT: {
        const u32 hints = FrameGetChild(hdr.frameId, HUD_CODE_HINT);
        u32 hintId = ((const GameMsgHint *)data)->hintId, held = 0;
        // Asks the queue whether it already holds this hint. held starts at 0, so a queue that
        // doesn't answer counts as not holding it.
        FrameSendMessage(hints, UI_FRAME_QUEUE_MSG_GET_ITEM, &hintId, &held);
        // The hint is queued under its own id, which is what the question above and
        // UI_MSG_HINT_REMOVE go by. Sending the same hint twice thus shows it once.
        if (!held) UiFrameQueueEnqueue(hints, 0, hintId, GmHintProc, data);
        return 0;
    }
    case UI_MSG_HINT_REMOVE:
        // data points at the hint's id and is passed on as it came, so the message must carry a
        // pointer and not the number itself.
        FrameSendMessage(FrameGetChild(hdr.frameId, HUD_CODE_HINT), UI_FRAME_QUEUE_MSG_DEQUEUE, data, nullptr);
        return 0;
    case UI_MSG_SHOW_BANNER_TEXT:
        // Notices are queued with id 0 and without a check for one already waiting, so repeated
        // texts line up one after another.
        UiFrameQueueEnqueue(FrameGetChild(hdr.frameId, HUD_CODE_NOTIFY_TEXT), 0, 0, GmNotifyTextProc, data);
        return 0;
    case UI_MSG_SHOW_LABEL:
        GmLabelShow(hdr.frameId, 0, *(const UiMsgShowLabel *)data);
        return 0;
    case UI_MSG_OVERLAY_SHOW:
        // One flash at a time: while the overlay frame exists, another message is dropped and the
        // running fade goes on undisturbed.
        if (!FrameGetChild(hdr.frameId, HUD_CODE_OVERLAY)) {
            const u32 overlay = FrameCreate(hdr.frameId, 128, HUD_CODE_OVERLAY, GmOverlayProc, data, nullptr);
            FrameSetLayer(overlay, 1);
            FrameFadeOpacity(overlay, 0.5f, 0, 0.25f, 5);
        }
        return 0;
    case UI_MSG_QUEST_COMPLETE:
    case UI_MSG_QUEST_COMPLETE_REWARD:
    case UI_MSG_QUEST_COMPLETE_MISSION_MEDAL:
    case UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL:
    case UI_MSG_QUEST_COMPLETE_BONUS:
        // One completion screen at a time; a completion that arrives while the screen exists is
        // not queued here but dropped.
        if (!FrameGetChild(hdr.frameId, HUD_CODE_QUEST_COMPLETE)) {
            const u32 screen =
                FrameCreate(hdr.frameId, 128, HUD_CODE_QUEST_COMPLETE, GmQuestCompleteProc, nullptr, nullptr);
            FrameSetLayer(screen, 6);
            // The screen is made without a create parameter and gets the completion by this
            // message. The original message id goes along, since that tells which of the five
            // completions it is and how data is laid out.
            FrameSendMessage(screen, hdr.msgId, data, nullptr);
        }
        return 0;
    case UI_MSG_DECK_BUILDER_18C:
        // Answers the question for the deck builder's agent with the value kept in s_deckAgent,
        // which Start resets to 0.
        if (out) *(u32 *)out = s_deckAgent;
        return 0;
    }
    // Reached by messages without a case and by notifications that broke out of theirs, so the
    // root frame otherwise behaves like a plain one.
    return FrameDefProc(hdr, data, out);
}
