// Hostile UI-message payloads into live HUD panels: the chat window (with its log) and the skill bar of the
// HUD bench's game view, with the recording stand-ins holding what the input says (map kind, controlled
// agent, hot keys with any skill id and copy), then a run of UI messages whose fields come from the input
// (agents, skills, copies, channels, hot keys, times, preference flags, texts, status flags, combo states,
// gold) through the bench's injector, and class messages a game view sends, after a hostile explored grid
// through the world map's fog; the status dots, the gold display, the gold entry and the agent doll live
// beside them; the damage monitor, the level bar and the mission's progress bars take damage reports, stats,
// attribute points and objectives with any ids; the weapon bar and the mission status panel take the server's
// set answers and notices; the party window, battle guide and redirect dialog take the party client's
// messages about any party, member, invitation, text and battle; the party search window takes listings of
// any category, language and size, their removal and requests, the own listing's id and button presses;
// the observer's match browser, observed-parties HUD, party body and minion roster take observable games
// of any category, type, team kind, minutes and names, rankings of any tokens (or none) and presses.
// The friends window and an agent commander take the same run; the cut scenes' effects, hints, notices,
// labels, the flash, completions and the match introduction take their messages with any fields. Each panel
// issue adds its own panels and messages here. The score boxes and summary take scores of any slot, flags,
// kind and team, and the quest log quests and mission objectives of any id, flags, group and details; the
// guild window and the title page take guild records (any rank, alliance state, minutes, names without
// their terminator) and titles of any id; the merchant window takes records of every kind (any counts,
// ids, factors and skill pairs), outcomes of any kind and code, and the skill, hero and upgrade lists and
// replacements of the unlock pages. The tournament window takes tournaments of any id, count, period, type,
// round and ticket, parties of any opponent, state, number and name, and the user's choices; the feat board
// takes feats of any index and lists of any rank, score, member count and names.
// replacements of the unlock pages. The inventory windows take bags, slots, elements and panes of any size
// and index.
// replacements of the unlock pages. The deck builder (any agent, map kind and deck map), the skill capture,
// placement and tome dialogs and the mission choice open with offers of any counts and ids and take the
// skill, profession, sealed-deck, attribute and item messages with any fields.
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/ui/game/gmtipskill.h"
#include "game/ui/game/hud/gmagentcmd.h"
#include "game/ui/game/hud/gmanimmon.h"
#include "game/ui/game/hud/gmblurb.h"
#include "game/ui/game/hud/gmdye.h"
#include "game/ui/game/hud/gmmercenary.h"
#include "game/ui/game/hud/gmnpc.h"
#include "game/ui/game/hud/gmstylist.h"
#include "game/ui/game/hud/gmunlock.h"
#include "game/ui/game/gmpanelmsg.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/uiframequeue.h"
#include "tools/hudbench/hudfakenpc.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "game/const/programmer/constchar.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/char/cli/chcliquest.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/game/hud/gmdoll.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/hud/gmlabel.h"
#include "game/ui/game/hud/gmmatch.h"
#include "game/ui/game/hud/gmmissionstatus.h"
#include "game/ui/game/hud/gmsplit.h"
#include "game/ui/game/hud/gmstartmenu.h"
#include "game/ui/game/hud/gmtradecart.h"
#include "game/ui/game/hud/gmtrade.h"
#include "game/trade/cli/trdcliapi.h"
#include "game/ui/game/hud/gmhelpguide.h"
#include "game/char/cli/chclimorale.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/game/hud/gmskillmon.h"
#include "game/ui/game/hud/gmstatusdot.h"
#include "game/ui/game/hud/gmweaponbar.h"
#include "game/ui/game/map/gmmapfog.h"
#include "game/const/constdefs.h"
#include "game/ui/game/inventory/inventory.h"
#include "game/ui/game/observe/observe.h"
#include "game/ui/game/panels/atn.h"
#include "game/ui/game/panels/attrib.h"
#include "game/ui/game/panels/bk.h"
#include "game/ui/game/panels/feat.h"
#include "game/ui/game/panels/guild.h"
#include "game/mission/account/accttemplcode.h"
#include "game/ui/game/panels/pvpitem.h"
#include "game/ui/game/panels/quest.h"
#include "game/ui/game/panels/score.h"
#include "game/ui/game/party/ptparty.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/game/deck/deck.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/uimsg.h"
#include "tools/hudbench/hudfake.h"
#include "tools/hudbench/hudhost.h"
#include "tools/hudbench/hudfaketrade.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    u32 Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    u32 Word() {
        u32 v = 0;
        for (int i = 0; i < 4; ++i) v |= Byte() << (8 * i);
        return v;
    }
    // A small number most of the time, any number now and then.
    u32 Number() {
        const u32 kind = Byte();
        return kind < 200 ? kind % 16 : Word();
    }
    std::string Float() {
        switch (Byte() % 5) {
        case 0: return "inf";
        case 1: return "-3";
        case 2: return "0";
        case 3: return "1e30";
        }
        return std::to_string(Byte());
    }
    // Printable characters without quotes (the injector's texts are quoted).
    std::string Text() {
        std::string text;
        for (u32 n = Byte() % 40; n--;) {
            const char c = (char)(32 + Byte() % 95);
            text += c == '"' ? '[' : c;
        }
        return text;
    }

private:
    const uint8_t *m_data;
    size_t m_size, m_at = 0;
};

UiBenchHost *s_world;
HudHost *s_host;
u32 s_chat, s_bar, s_dots, s_gold, s_goldEdit, s_doll, s_damage, s_levelBar, s_progress, s_weaponBar,
    s_status, s_skillMonitor, s_warmup, s_inputs;
// The party panels: the party window, the battle guide, the redirect dialog and the party search.
u32 s_party, s_guide, s_redirect, s_search;
u32 s_itemSplit, s_goldSplit, s_cart;
// The observer panels: the match browser, the observed-parties HUD, the party window's observer body and the
// minion roster; the names the observable games point at.
u32 s_browser, s_observedHud, s_observeBody, s_minions;
std::vector<std::u16string> s_teamNames;
// The quest log and the score summary (the score boxes live in the mission status).
u32 s_questLog, s_summary;
// The trade window (on the real trade client fed by the stand-in server), the help guide and the score chart.
u32 s_trade, s_helpGuide, s_scoreChart;

// A coded text from the input (a literal), kept alive in one of a few slots.
const wchar *CodedText(Reader &r) {
    static std::u16string s_texts[4];
    static u32 s_next = 0;
    std::u16string &slot = s_texts[s_next++ % 4];
    const std::string plain = r.Text();
    const TextCoded *coded = TextEncode(8, {TextParamText(7, std::u16string(plain.begin(), plain.end()).c_str())});
    slot.assign(coded, coded + StrLen(coded));
    return r.Byte() % 8 ? slot.c_str() : nullptr;
}

// Scores: boxes of any slot with any flags, texts, icon kind and team; the summary with any teams and texts.
void Scores(Reader &r) {
    const u32 slot = r.Byte() & 1 ? r.Byte() % 8 : r.Number();
    MissionCliScore score{r.Byte() & 1 ? r.Byte() % 8 : r.Word(), r.Word(), CodedText(r), r.Word(), CodedText(r),
                          r.Word(), r.Byte() % 24, r.Byte() % 14};
    UiMsgScoreChanged changed{slot, &score};
    UiMsgValue removed{slot};
    GameMsgScoreSummary summary{r.Byte() % 3 ? r.Byte() % 14 : 0, CodedText(r), r.Byte() % 3 ? r.Byte() % 14 : 0,
                                CodedText(r), r.Word()};
    HudFake::State().clockMs = r.Word();
    switch (r.Byte() % 4) {
    case 0:
    case 1: FrameBroadcastMessage(UI_MSG_SCORE_CHANGED, &changed, nullptr); break;
    case 2: FrameBroadcastMessage(UI_MSG_SCORE_REMOVED, &removed, nullptr); break;
    default: FrameSendMessage(s_summary, SCORE_SUMMARY_MSG_UPDATE, &summary, nullptr); break;
    }
}

// The quest log: quests of any id, flags and group come and go, get details, and the mission's objectives
// of any id and flags are added, done and renamed.
void Quests(Reader &r) {
    HudFakeState &state = HudFake::State();
    const u32 id = r.Byte() & 1 ? r.Byte() % 8 : r.Word();
    const u32 msg = r.Byte() % 9;
    if (msg < 2 && state.quests.size() < 12) {
        const wchar *name = CodedText(r);
        state.quests.push_back({id, name ? name : u""});
        HudFakeState::Quest &q = state.questInfo[id];
        const wchar *group = CodedText(r);
        q.group = group ? group : u"";
        q.flags = r.Byte();
    }
    if (msg == 2) {
        HudFakeState::Quest &q = state.questInfo[id];
        q.details = r.Byte() & 1;
        const std::string objectives = r.Text();
        const TextCoded *coded = TextEncode(8, {TextParamText(7, std::u16string(objectives.begin(), objectives.end()).c_str())});
        q.objectives.assign(coded, coded + StrLen(coded));
        const wchar *location = CodedText(r);
        q.location = location ? location : u"";
        q.mapId = r.Byte() & 1 ? 877 : r.Word() % 900;
    }
    if (msg == 3) {
        state.hasActiveQuest = r.Byte() & 1;
        state.activeQuest = id;
        state.activeQuestPosition[0] = r.Byte() & 1 ? INFINITY : 1;
    }
    const wchar *text = CodedText(r);
    if (msg == 4 && state.missionObjectives.size() < 8) state.missionObjectives[id] = {text ? text : u"", r.Byte()};
    GameMsgQuestMission mission{id, r.Byte(), text};
    static const u32 questMessages[] = {UI_MSG_QUEST_ADDED, UI_MSG_QUEST_CHANGED, UI_MSG_CHALLENGE_DESC_CHANGED,
                                        UI_MSG_QUEST_SELECTED, UI_MSG_QUEST_MISSION_CHANGED,
                                        UI_MSG_QUEST_MISSION_TEXT_CHANGED, UI_MSG_QUEST_REMOVED};
    switch (r.Byte() % 9) {
    case 0:
    case 1: FrameBroadcastMessage(UI_MSG_QUEST_MISSION_ADDED, &mission, nullptr); break;
    case 2: {
        // The client drops a removed quest before it tells.
        for (auto it = state.quests.begin(); it != state.quests.end(); ++it)
            if (it->first == id) {
                state.quests.erase(it);
                break;
            }
        FrameBroadcastMessage(UI_MSG_QUEST_REMOVED, (void *)&id, nullptr);
        break;
    }
    default: FrameBroadcastMessage(questMessages[r.Byte() % 7], (void *)&id, nullptr); break;
    }
}

// The guild window and the attributes window's title page.
u32 s_guild, s_titles;

// A guild record's name filled to its last character, without a terminator, or a short one.
template <u32 N> void Name(Reader &r, wchar (&name)[N]) {
    const bool full = r.Byte() & 1;
    for (u32 i = 0; i < N; ++i) name[i] = full ? (wchar)(u'a' + i % 26) : (i < 3 ? (wchar)(u'A' + r.Byte() % 26) : 0);
}
GuildMember FuzzMember(Reader &r) {
    GuildMember m{};
    Name(r, m.name);
    Name(r, m.name2);
    Name(r, m.name3);
    Name(r, m.note);
    m.rank = r.Byte() % 8;
    m.memberValue1 = r.Byte() & 1 ? 0xFFFFFFFF : r.Number();
    m.memberValue2 = r.Word();
    m.memberValue3 = r.Byte() % 5;
    m.changeTime = r.Word();
    m.slot = r.Byte() % 8;
    return m;
}
void GuildMessage(Reader &r) {
    HudFakeState::Guild &g = HudFake::State().guild;
    switch (r.Byte() % 10) {
    case 0: {
        GuildMember m = FuzzMember(r);
        if (g.members.size() < 8) g.members.push_back(m);
        UiMsgGuildMember msg{&g.members.back()};
        if (!g.members.empty()) FrameBroadcastMessage(UI_MSG_GUILD_ROSTER_MEMBER_ADDED, &msg, nullptr);
        break;
    }
    case 1: {
        if (g.members.empty()) break;
        GuildMember &m = g.members[r.Byte() % g.members.size()];
        m.rank = r.Byte() % 8;
        m.memberValue3 = r.Byte() % 5;
        m.memberValue1 = r.Byte() & 1 ? 0xFFFFFFFF : r.Number();
        UiMsgGuildMemberUpdated msg{&m, r.Word(), r.Byte()};
        FrameBroadcastMessage(UI_MSG_GUILD_ROSTER_MEMBER_UPDATED, &msg, nullptr);
        break;
    }
    case 2: {
        UiMsgValue slot{r.Byte() % 8};
        FrameBroadcastMessage(UI_MSG_GUILD_ROSTER_MEMBER_REMOVED, &slot, nullptr);
        break;
    }
    case 3: {
        GuildInvite invite{};
        Name(r, invite.guildName);
        Name(r, invite.guildTag);
        Name(r, invite.inviterName);
        invite.inviteValue1 = r.Word();
        invite.inviteValue2 = r.Word();
        invite.receivedTime = r.Word();
        invite.slot = r.Byte() % 8;
        invite.kind = r.Byte() % GUILD_INVITE_KINDS;
        if (g.invites.size() < 8) g.invites.push_back(invite);
        UiMsgGuildInvite msg{&g.invites.back()};
        FrameBroadcastMessage(UI_MSG_GUILD_INVITE_ADDED, &msg, nullptr);
        break;
    }
    case 4: {
        UiMsgValue slot{r.Byte() % 8};
        FrameBroadcastMessage(UI_MSG_GUILD_INVITE_REMOVED, &slot, nullptr);
        break;
    }
    case 5: {
        GuildAllianceEntry e{r.Byte() % 8, r.Word(), r.Byte() % 8, {}};
        if (g.alliance.size() < 8) g.alliance.push_back(e);
        UiMsgGuildAllianceEntry msg{&g.alliance.back()};
        FrameBroadcastMessage(UI_MSG_ALLIANCE_CHANGED, &msg, nullptr);
        break;
    }
    case 6: {
        UiMsgValue id{r.Byte() % 8};
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_ALLIANCE_GUILD_LEFT : UI_MSG_ALLIANCE_CLEARED, &id, nullptr);
        break;
    }
    case 7: {
        UiMsgGuildValues done{r.Byte() % 8, r.Byte() % 32};
        FrameBroadcastMessage(UI_MSG_GUILD_TRANSACTION_DONE, &done, nullptr);
        break;
    }
    case 8:
        g.myRank = r.Byte() % 8;
        FrameBroadcastMessage(UI_MSG_GUILD_MY_RANK_CHANGED, nullptr, nullptr);
        break;
    default: {
        u32 title = r.Byte() & 1 ? TITLES + r.Byte() : r.Byte() % TITLES;
        FrameBroadcastMessage(UI_MSG_TITLE_CHANGED, &title, nullptr);
        if (r.Byte() & 1) GuildTransactionBegin(1 + r.Byte() % (TRANSACTIONS - 1), r.Byte(), u"Fuzz");
        break;
    }
    }
}

// The merchant window with a page of every kind (a page's exit button may have closed it).
u32 Vendor() {
    return s_host ? FrameGetChild(s_host->View(), HUD_CODE_DIALOG_FIRST + 54) : 0;
}

std::vector<u32> Ids(Reader &r, u32 most) {
    std::vector<u32> ids(r.Byte() % (most + 1));
    for (u32 &id : ids) id = r.Byte() & 1 ? 1 + r.Byte() % 40 : r.Number();
    return ids;
}

// A service record of any kind with hostile fields, added to the window.
void VendorRecord(Reader &r) {
    const std::vector<u32> ids = Ids(r, 8), pairs = Ids(r, 16);
    VnTabDesc desc{};
    desc.service = r.Byte() & 1 ? r.Byte() % 17 : r.Number();
    desc.agent = r.Number();
    if (desc.service == 10) {
        desc.learn.count = (u32)pairs.size() / 2;
        desc.learn.pairs = pairs.data();
    } else {
        const f32 factors[] = {1.0f, 0.0f, -2.0f, 1e30f, __builtin_nanf("")};
        desc.buy.factor = factors[r.Byte() % 5];
        desc.buy.count = (u32)ids.size();
        desc.buy.ids = ids.data();
    }
    if (const u32 vendor = Vendor()) FrameSendMessage(vendor, VnFrameAddService, &desc, nullptr);
}

// The lists, skill lists and enabled buttons under a frame (child codes 0 to 23, and a list's rows).
void VendorControls(u32 frame, u32 depth, std::vector<u32> *lists, std::vector<u32> *skills,
                    std::vector<u32> *buttons) {
    if (!frame || depth > 5) return;
    if (FrameHasClass(frame, CtlFrameListSelectableProc)) lists->push_back(frame);
    if (FrameHasClass(frame, GmCtlSkListProc)) skills->push_back(frame);
    if (FrameHasClass(frame, UiCtlBtnProc) && FrameIsEnabled(frame)) buttons->push_back(frame);
    for (u32 code = 0; code < 24; ++code) VendorControls(FrameGetChild(frame, code), depth + 1, lists, skills, buttons);
    if (!FrameHasClass(frame, CtlFrameListProc)) return;
    u32 row = 0, code = 0;
    CtlFrameListGetItem(frame, CTL_FRAMELIST_FIRST, 0, &row, &code);
    for (u32 rows = 0; row && rows < 64; ++rows) {
        VendorControls(row, depth + 1, lists, skills, buttons);
        CtlFrameListGetItem(frame, CTL_FRAMELIST_AFTER, code, &row, &code);
    }
}

// The user on a page of the merchant window: a shown row of any of its lists picked or the selection cleared, a
// skill of a skill list picked, then any enabled button pressed, so that transactions are pending when the
// outcomes arrive (an exit button closes the window).
void VendorPress(Reader &r) {
    const u32 vendor = Vendor();
    if (!vendor) return;
    std::vector<u32> pages;
    for (u32 code = 0; code < 64; ++code) {
        u32 at = 0;
        FrameSendMessage(FrameGetChild(vendor, 0), CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)(unsigned_ptr)code, &at);
        if (at) pages.push_back(at);
    }
    if (pages.empty()) return;
    const u32 page = pages[r.Byte() % pages.size()];
    std::vector<u32> lists, skills, buttons;
    VendorControls(page, 0, &lists, &skills, &buttons);
    if (!lists.empty() && r.Byte() & 1) {
        const u32 list = lists[r.Byte() % lists.size()];
        u32 row = 0, code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &row, &code);
        for (u32 skip = r.Byte() % 8; row && skip--;) CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &row, &code);
        if (row && CtlFrameListIsItemShown(list, code) && r.Byte() & 1)
            CtlFrameListSetSelection(list, code);
        else
            CtlFrameListClearSelection(list);
    }
    if (!skills.empty() && r.Byte() & 1) {
        const u32 skill = 1 + r.Byte() % 40; // a skill of the table, listed or not
        FrameSendMessage(skills[r.Byte() % skills.size()], GM_CTL_SKILL_LIST_MSG_SELECT, (void *)(unsigned_ptr)skill,
                         nullptr);
    }
    // The lists may have closed the page's window (a double click that bought and closed, say).
    buttons.clear();
    std::vector<u32> none;
    if (FrameIsValid(page)) VendorControls(page, 0, &none, &none, &buttons);
    if (!buttons.empty() && r.Byte() & 1)
        FrameSendMessage(buttons[r.Byte() % buttons.size()], CTL_BTN_MSG_PRESS, nullptr, nullptr);
}

void VendorMessage(Reader &r) {
    HudFakeState &state = HudFake::State();
    switch (r.Byte() % 13) {
    case 0: VendorRecord(r); break;
    case 7: VendorPress(r); break;
    case 1: {
        const GameMsgPair refusal{r.Byte() % 18, r.Number()};
        FrameBroadcastMessage(UI_MSG_TRANSACTION_STARTED, (void *)&refusal, nullptr);
        break;
    }
    case 2: {
        const UiMsgValue done{r.Byte() % 18};
        FrameBroadcastMessage(UI_MSG_TRANSACTION_DONE, (void *)&done, nullptr);
        break;
    }
    case 3: {
        const std::vector<u32> first = Ids(r, 8), second = Ids(r, 8);
        const GameMsgLists lists{r.Byte() & 1 ? 16u : 15u, (u32)first.size(), first.data(), (u32)second.size(),
                                 second.data()};
        // Upgrades of any type, target, profession and cost.
        for (u32 id : first) {
            HudFakeState::Item &item = state.items[id];
            item.itemType = r.Byte() & 1 ? 8 : r.Number();
            item.targetType = r.Number() * 3;
            item.profession = r.Number();
            item.unlockId = r.Number();
        }
        FrameBroadcastMessage(lists.kind == 16 ? UI_MSG_UNLOCK_SKILL_RESULT : UI_MSG_UNLOCK_ITEM_RESULT,
                              (void *)&lists, nullptr);
        break;
    }
    case 4: {
        std::vector<CharHeroData> heroes(r.Byte() % 6);
        for (CharHeroData &h : heroes) {
            h.hero = r.Number() * 3;
            h.profPrimary = r.Number();
            h.flags = r.Byte();
        }
        const GameMsgHeroUnlock result{0, (u32)heroes.size(), heroes.data()};
        FrameBroadcastMessage(UI_MSG_UNLOCK_HERO_RESULT, (void *)&result, nullptr);
        break;
    }
    case 5: {
        const GameMsgWords replaced{{15, r.Number(), r.Number()}};
        FrameBroadcastMessage(UI_MSG_UNLOCK_ITEM_DONE, (void *)&replaced, nullptr);
        break;
    }
    case 6: {
        // The character client passes on only skills of the table.
        const u32 copied[3] = {r.Number() % SKILLS, 0, 0xFFFFFFFF};
        FrameBroadcastMessage(UI_MSG_SKILL_COPIED, (void *)copied, nullptr);
        break;
    }
    case 8: {
        // A trader of any kind and trade unit.
        VnTabDesc desc{};
        desc.service = r.Byte() & 1 ? CHAR_TRANSACTION_TRADE_BUY : CHAR_TRANSACTION_TRADE_SELL;
        const u32 kinds[] = {10, 11, 14, 31, 257, 258, r.Number()};
        desc.words[0] = kinds[r.Byte() % 7];
        desc.words[1] = r.Byte() & 1 ? r.Byte() : r.Number();
        if (const u32 vendor = Vendor()) FrameSendMessage(vendor, VnFrameAddService, &desc, nullptr);
        break;
    }
    case 9: {
        // A price list whose two lists need not agree, over items of any type, flags and quantity.
        const std::vector<u32> items = Ids(r, 20), prices = Ids(r, 20);
        for (u32 id : items) {
            HudFakeState::Item &item = state.items[id];
            item.itemType = r.Byte() % 32;
            item.flags = r.Number();
            item.quantity = r.Byte();
            item.inBag = r.Byte() % 6;
            item.dye = r.Byte() % 16;
        }
        const GameMsgLists quote{r.Byte() & 1 ? 12u : 13u, (u32)items.size(), items.data(), (u32)prices.size(),
                                 prices.data()};
        FrameBroadcastMessage(UI_MSG_TRADER_QUOTE, (void *)&quote, nullptr);
        break;
    }
    case 10: {
        // A quote, an item leaving a bag or changing.
        const u32 item = r.Byte() & 1 ? 1 + r.Byte() % 40 : r.Number();
        const u32 words[4] = {1, item, r.Byte() % 22, r.Byte()};
        switch (r.Byte() % 3) {
        case 0: {
            const GameMsgPair done{item, r.Number()};
            FrameBroadcastMessage(UI_MSG_TRADER_QUOTE_DONE, (void *)&done, nullptr);
            break;
        }
        case 1: FrameBroadcastMessage(UI_MSG_ITEM_MOVED, (void *)words, nullptr); break;
        default:
            state.items[item].quantity = r.Byte();
            FrameBroadcastMessage(UI_MSG_ITEM_CHANGED, (void *)(words + 1), nullptr);
        }
        break;
    }
    case 11: {
        // The account-name page with any names, and the marketplace question with any item and reason,
        // answered at once.
        state.vendor.accountName = r.Byte() & 1 ? u"" : std::u16string(r.Byte() % 30, u'A' + r.Byte() % 3);
        state.players[state.party.playerId] = std::u16string(r.Byte() % 30, r.Byte() & 1 ? u'(' : u'B');
        VnTabDesc desc{};
        desc.service = CHAR_TRANSACTION_ACCT_NAME_SET;
        if (const u32 vendor = Vendor()) FrameSendMessage(vendor, VnFrameAddService, &desc, nullptr);
        // The faction page for any faction word, and the guild pages.
        state.stats[1] = (i32)r.Word();
        state.vendor.allegiance = r.Byte() % 6;
        for (u32 service : {CHAR_TRANSACTION_GUILD_ADJUST_FACTION, CHAR_TRANSACTION_GUILD_REGISTER,
                            CHAR_TRANSACTION_GUILD_TABARD, CHAR_TRANSACTION_GUILD_ADD_SERVICE}) {
            VnTabDesc guild{};
            guild.service = service;
            guild.value = r.Number();
            guild.words[0] = service == CHAR_TRANSACTION_GUILD_ADD_SERVICE ? r.Number() : r.Byte() % 3;
            guild.words[1] = r.Number();
            if (const u32 vendor = Vendor()) FrameSendMessage(vendor, VnFrameAddService, &guild, nullptr);
        }
        const MarpConfirmRemovalCreate question{r.Number(), r.Byte() & 1 ? r.Number() : 0, r.Byte() % 12};
        if (const u32 dialog = MarpConfirmRemovalOpen(s_host->View(), 200, question)) {
            if (r.Byte() & 1)
                FrameClose(dialog);
            else
                FrameSendMessage(FrameGetChild(dialog, r.Byte() & 1), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        }
        break;
    }
    case 12: {
        // A crafter's items of any formula (none and rows past the table among them), multiplier and flags,
        // materials of any element and quantity coming and going, and the craft pressed with any quantity.
        const std::vector<u32> ids = Ids(r, 6);
        for (u32 id : ids) {
            state.inventory.formulas[id] = r.Byte() & 1 ? r.Word() % 1500 : r.Number();
            state.items[id].formulaArg = r.Byte() & 1 ? r.Byte() % 4 : r.Number();
            state.items[id].flags = r.Number();
        }
        for (u32 i = r.Byte() % 24; i--;) {
            const u32 id = 1 + r.Byte() % 40;
            HudFakeState::Item &item = state.items[id];
            item.itemType = r.Byte() & 1 ? 11 : r.Byte();
            item.element = r.Byte() & 1 ? r.Byte() % 41 : r.Number();
            item.quantity = r.Byte() & 1 ? r.Byte() : r.Number();
            item.inventory = 1;
            item.inBag = r.Byte() % 22;
            const u32 words[4] = {1, id, r.Byte() % 8, 0};
            const u32 msgs[] = {UI_MSG_BAG_CHANGED, UI_MSG_ITEM_MOVED, UI_MSG_ITEM_CHANGED};
            const u32 msg = msgs[r.Byte() % 3];
            FrameBroadcastMessage(msg, (void *)(msg == UI_MSG_ITEM_CHANGED ? words + 1 : words), nullptr);
        }
        VnTabDesc desc{};
        desc.service = CHAR_TRANSACTION_CRAFT;
        desc.buy.count = (u32)ids.size();
        desc.buy.ids = ids.data();
        const u32 vendor = Vendor();
        if (!vendor) break;
        FrameSendMessage(vendor, VnFrameAddService, &desc, nullptr);
        state.gold = r.Number();
        state.stats[13] = (i32)r.Number();
        const u32 gold[2] = {1, state.gold};
        FrameBroadcastMessage(UI_MSG_GOLD_CHARACTER_CHANGED, (void *)gold, nullptr);
        // The page just added is the last one.
        u32 frame = 0;
        for (u32 code = 0; code < 64; ++code) {
            u32 at = 0;
            FrameSendMessage(FrameGetChild(vendor, 0), CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)(unsigned_ptr)code, &at);
            if (at) frame = at;
        }
        if (frame) {
            const u32 detail = FrameGetChild(frame, 4);
            if (const u32 quantity = detail ? FrameGetChild(detail, 6) : 0) {
                VnQuantitySetValue(quantity, r.Number());
                FrameNotifyParent(quantity, VN_QUANTITY_NOTIFY_CHANGED, VnQuantityGetValue(quantity), 0);
            }
            if (r.Byte() & 1) FrameSendMessage(FrameGetChild(frame, 0), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        }
        break;
    }
    default: {
        const u32 stat = r.Byte() % 16;
        state.stats[stat] = (i32)r.Word();
        FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, (void *)&stat, nullptr);
        break;
    }
    }
}

// The book window: book items of any row (empty rows and rows past the table among them) with any bound
// pages, opened, reloaded, closed and given dragged items of any definition, then ticked.
u32 s_book;
void BookMessage(Reader &r) {
    HudFakeState::Book &b = HudFake::State().book;
    if (!s_book || !FrameIsValid(s_book)) s_book = FrameCreate(s_host->View(), 32, 10, BkMainProc, nullptr, u"Book");
    const u32 item = 1 + r.Byte() % 4;
    b.books[item] = r.Byte() & 1 ? r.Byte() % 5 : r.Byte() % 40;
    b.masks[item] = r.Word() | (r.Byte() & 1 ? 0xFFFF0000u : 0);
    const u32 loose = 100 + r.Byte() % 4;
    b.defs[loose] = r.Byte() & 1 ? 30000 + r.Byte() % 40 : r.Number();
    if (r.Byte() & 1) b.carried.insert(loose);
    if (r.Byte() & 1) b.noBody.insert(r.Byte() % 20);
    switch (r.Byte() % 6) {
    case 0: {
        const u32 open[2] = {r.Byte() & 1 ? item : r.Number(), r.Byte() & 1 ? 0 : r.Number()};
        FrameSendMessage(s_book, BK_MSG_OPEN, (void *)open, nullptr);
        break;
    }
    case 1: {
        const u32 words[4] = {r.Number(), r.Byte() & 1 ? item : r.Number(), r.Number(), r.Number()};
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_ITEM_MOVED : UI_MSG_BAG_CHANGED, (void *)words, nullptr);
        break;
    }
    case 2: {
        const u32 changed = r.Byte() & 1 ? item : r.Number();
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_ITEM_CHANGED : UI_MSG_BOOK_CHANGED, (void *)&changed, nullptr);
        break;
    }
    case 3:
        if (const u32 view = FrameGetChild(s_book, BK_CHILD_VIEW)) {
            i32 accept = 0;
            const u32 dragged = r.Byte() & 1 ? loose : r.Number();
            FrameDragTargetMsg drag{0, 0, r.Byte() & 1 ? BK_DRAG_KIND_ITEM : r.Number(), &dragged, &accept, 0, 0};
            FrameSendMessage(view, r.Byte() & 1 ? FRAME_MSG_DRAG_OVER : FRAME_MSG_DROP, &drag, nullptr);
        }
        break;
    case 4: HudHost::Step((float)(r.Byte() % 8) / 8); break;
    default:
        if (const u32 view = FrameGetChild(s_book, BK_CHILD_VIEW))
            FrameSendMessage(view, BK_MSG_RELOAD + r.Byte() % 2, nullptr, nullptr);
        break;
    }
}

// The tournament window and the feat board (opened with the other panels; either may have closed itself).
constexpr u32 DLG_ATN = 9, DLG_FEAT = 12;
u32 Dialog(u32 dialog) {
    return s_host ? FrameGetChild(s_host->View(), HUD_CODE_DIALOG_FIRST + dialog) : 0;
}

void TournMessage(Reader &r) {
    HudFakeState::Tourn &t = HudFake::State().tourn;
    const u32 id = r.Byte() & 1 ? r.Byte() % 4 : r.Number();
    switch (r.Byte() % 6) {
    case 0: {
        MissionCliTournament &rec = t.tournaments[id];
        rec = {};
        rec.tournamentId = r.Byte() & 1 ? id : r.Number();
        rec.type = r.Byte() % 4;
        rec.nameTextId = r.Number();
        rec.descTextId = r.Byte() & 1 ? 100298 : r.Number();
        rec.startTime = r.Number() * 7919;
        rec.endTime = r.Number() * 104729;
        rec.periodTime = r.Number();
        rec.instanceCount = r.Byte() & 1 ? r.Byte() % 5 : r.Number();
        rec.roundCount = r.Byte() % 6;
        rec.round = r.Byte() % 8;
        rec.entryKind = r.Number();
        rec.extraValue = r.Byte() & 1 ? 0 : r.Number();
        rec.ticketType = r.Byte() & 1 ? r.Byte() % 32 : r.Number();
        rec.ticketCount = r.Number();
        rec.period = r.Byte() % 8;
        t.entryTypes[id] = r.Byte() & 1 ? 0 : r.Number();
        FrameBroadcastMessage(UI_MSG_TOURNAMENT_CHANGED, nullptr, nullptr);
        break;
    }
    case 1: {
        std::vector<MissionCliTournMatch> &parties = t.parties[{id, 1 + r.Byte() % 3}];
        parties.resize(r.Byte() % 12);
        for (MissionCliTournMatch &m : parties) {
            for (wchar &c : m.name) c = (wchar)(r.Byte() | 0x20); // no terminator
            for (wchar &c : m.tag) c = (wchar)r.Byte();
            m.opponent = r.Byte() & 1 ? (i32)(r.Byte() % 14) - 1 : (i32)r.Number();
            m.state = r.Byte() % 15;
            m.active = r.Byte() & 1;
            m.number = r.Byte() & 1 ? 0 : r.Number();
            m.sequence = r.Number();
            m.m8 = r.Number();
            m.m9 = r.Number();
            m.m15 = r.Number();
        }
        const UiMsgTournamentList list{id, 1 + r.Byte() % 3};
        FrameBroadcastMessage(UI_MSG_TOURNAMENT_LIST, (void *)&list, nullptr);
        break;
    }
    case 2:
        t.tournaments.erase(id);
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_TOURNAMENT_CHANGED : UI_MSG_PARTY_BATTLE_CHANGED, nullptr, nullptr);
        break;
    case 3:
        // The user: a tournament viewed, an instance or sort chosen, back to the list.
        if (const u32 window = Dialog(DLG_ATN)) {
            const u32 child = FrameGetChild(window, r.Byte() & 1 ? ATN_CHILD_LIST_PAGE : ATN_CHILD_TOURNAMENT_PAGE);
            FrameNotifyParent(child, 6 + r.Byte() % 4, r.Byte() & 1 ? id : r.Number(), 0);
        }
        break;
    case 4:
        if (const u32 window = Dialog(DLG_ATN)) FrameSendMessage(window, ATN_MSG_SHOW_BATTLE, (void *)&id, nullptr);
        break;
    default: HudHost::Step(r.Byte() & 1 ? 5.5f : 0.5f); break;
    }
}

void FeatMessage(Reader &r) {
    HudFakeState::Tourn &t = HudFake::State().tourn;
    static std::vector<std::u16string> s_names;
    switch (r.Byte() % 3) {
    case 0: {
        const GameMsgPair open{r.Number(), r.Byte() & 1 ? r.Byte() % 16 : r.Number()};
        FrameBroadcastMessage(UI_MSG_OPEN_FEAT_BOARD, (void *)&open, nullptr);
        break;
    }
    case 1: {
        const u32 feat = r.Byte() % 14, type = r.Byte() % 4;
        HudFakeState::Tourn::FeatList &list = t.feats[{feat, type}];
        list.entries.resize(r.Byte() % 8);
        s_names.resize(list.entries.size() * (MISSION_FEAT_EXTRA_TEXTS + 1));
        for (u32 i = 0; i < list.entries.size(); ++i) {
            MissionCliFeat &e = list.entries[i];
            e = {};
            e.group = feat;
            e.set = type;
            e.index = r.Byte() & 1 ? i : r.Number();
            e.value = r.Byte() & 1;
            e.value2 = r.Number();
            std::u16string &name = s_names[i * (MISSION_FEAT_EXTRA_TEXTS + 1)];
            name.assign(1 + r.Byte() % 6, (wchar)(0x100 + r.Byte())); // any words, coded or not
            e.text = r.Byte() & 1 ? name.c_str() : nullptr;
            e.extraCount = r.Byte() & 1 ? r.Byte() % 9 : r.Number();
            for (u32 m = 0; m < MISSION_FEAT_EXTRA_TEXTS; ++m) {
                std::u16string &member = s_names[i * (MISSION_FEAT_EXTRA_TEXTS + 1) + 1 + m];
                member.assign(r.Byte() % 40, (wchar)('a' + r.Byte() % 26));
                e.extra[m] = r.Byte() & 1 ? member.c_str() : nullptr;
            }
        }
        list.receivedMs = TimeGetMs();
        const UiMsgFeatChanged changed{feat, type};
        FrameBroadcastMessage(UI_MSG_FEAT_CHANGED, (void *)&changed, nullptr);
        break;
    }
    default:
        if (const u32 board = Dialog(DLG_FEAT)) {
            const u32 pages = FrameGetChild(board, FEAT_CHILD_PAGES);
            const u32 page = r.Byte() % 3;
            FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, (void *)(unsigned_ptr)page, nullptr);
            FrameNotifyParent(pages, CTL_PAGE_NOTIFY_SELECT, page, 0);
        }
        HudHost::Step(r.Byte() & 1 ? 30.5f : 0.5f);
        break;
    }
}

// The skill windows: the deck builder, the capture, placement and tome dialogs and the mission choice, each
// opened anew now and then with what the input offers.
u32 DeckWindow(u32 dialog) {
    return s_host ? FrameGetChild(s_host->View(), HUD_CODE_DIALOG_FIRST + dialog) : 0;
}

void DeckOpen(Reader &r) {
    static std::vector<u32> s_lists[2];
    static std::vector<SelectMissionFoeOption> s_foes;
    for (std::vector<u32> &list : s_lists) list = Ids(r, 8);
    s_foes.assign(r.Byte() % 4, SelectMissionFoeOption{});
    for (SelectMissionFoeOption &foe : s_foes) foe = {r.Word(), r.Number(), r.Number()};
    switch (r.Byte() % 5) {
    case 0: {
        // The game view has a controlled character whenever the window can open (its roster needs one).
        if (!HudFake::State().controlled) break;
        static u32 s_agent;
        s_agent = r.Byte() & 1 ? HudFake::State().controlled : r.Number();
        if (const u32 open = DeckWindow(DLG_DECK_BUILDER)) FrameDestroy(open);
        if (const u32 deck = s_host->OpenDialog(DLG_DECK_BUILDER, GmDeckBuilderProc, u"DeckBuilder",
                                                r.Byte() & 1 ? &s_agent : nullptr))
            FrameSetPosition(deck, {10, 10}, {(float)(r.Byte() * 3), (float)(r.Byte() * 3)});
        break;
    }
    case 1: {
        static GameMsgSkillCapture s_capture;
        s_capture = {(u32)s_lists[0].size(), s_lists[0].data(), (u32)s_lists[1].size(), s_lists[1].data()};
        if (const u32 open = DeckWindow(DLG_SKILL_CAPTURE)) FrameDestroy(open);
        s_host->OpenDialog(DLG_SKILL_CAPTURE, GmSkillCaptureProc, u"DlgSkillCapture", &s_capture);
        break;
    }
    case 2: {
        static GameMsgWords s_place;
        s_place = {{r.Byte() & 1 ? 1 + r.Byte() % 40 : r.Word(), r.Number(), r.Byte() & 1}};
        if (const u32 open = DeckWindow(DLG_SKILL_PLACE)) FrameDestroy(open);
        s_host->OpenDialog(DLG_SKILL_PLACE, GmSkillPlaceProc, u"DlgSkillPlace", &s_place);
        break;
    }
    case 3: {
        static u32 s_tome[3];
        s_tome[0] = r.Number(), s_tome[1] = r.Byte() & 1 ? r.Byte() % 12 : r.Word(), s_tome[2] = r.Byte() & 1;
        if (const u32 open = DeckWindow(DLG_SKILL_TOME)) FrameDestroy(open);
        s_host->OpenDialog(DLG_SKILL_TOME, GmSkillTomeProc, u"SkillTome", s_tome);
        break;
    }
    default: {
        static UiMsgTournamentFormation s_choice;
        for (u32 &mission : s_lists[0]) mission = r.Byte() & 1 ? r.Byte() % 880 : r.Word();
        s_choice = {s_lists[0].data(), (u32)s_lists[0].size(), (const u32 *)s_foes.data(), (u32)s_foes.size()};
        if (const u32 open = DeckWindow(DLG_SELECT_MISSION)) FrameDestroy(open);
        if (const u32 choice = s_host->OpenDialog(DLG_SELECT_MISSION, SelectMissionProc, u"SelectMission", &s_choice))
            FrameSetPosition(choice, {10, 10}, {400, 400});
        break;
    }
    }
}

void DeckMessage(Reader &r) {
    HudFakeState &state = HudFake::State();
    const u32 agent = r.Byte() & 1 ? state.controlled : r.Number();
    switch (r.Byte() % 12) {
    case 0: DeckOpen(r); break;
    case 1: {
        const u32 seed = r.Word();
        FrameBroadcastMessage(UI_MSG_SKILL_BAR_LOCKED, (void *)&seed, nullptr);
        break;
    }
    case 2: {
        UiMsgSealedDeckChosen chosen{};
        for (u32 &word : chosen.words) word = r.Byte() & 1 ? r.Number() : r.Word() % 2000;
        FrameBroadcastMessage(UI_MSG_SEALED_DECK_CHOSEN, &chosen, nullptr);
        break;
    }
    case 3: {
        state.professions[agent] = {r.Byte() & 1 ? r.Byte() % 11 : r.Number(), r.Byte() & 1 ? r.Byte() % 11 : r.Number()};
        state.templates.secondaryBits[agent] = r.Word();
        const u32 set[3] = {agent, state.professions[agent][0], state.professions[agent][1]};
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_AGENT_PROFESSIONS_SET : UI_MSG_PROFESSION_SECONDARY_BITS,
                              (void *)set, nullptr);
        break;
    }
    case 4: {
        state.copies[r.Byte() & 1 ? 1 + r.Byte() % 40 : r.Word()] = r.Byte() % 4;
        const u32 skill[3] = {r.Byte() & 1 ? 1 + r.Byte() % 40 : r.Word(), 0, 0xFFFFFFFF};
        static const u32 msgs[] = {UI_MSG_SKILL_COPIED, UI_MSG_SKILL_COPY_REMOVED, UI_MSG_SKILLS_KNOWN_CHANGED,
                                   UI_MSG_UNLOCK_BLURB_SKILL, UI_MSG_UNLOCKED_SKILLS_REPLACED};
        FrameBroadcastMessage(msgs[r.Byte() % 5], (void *)skill, nullptr);
        break;
    }
    case 5: {
        state.unlockedSkills.insert(r.Byte() & 1 ? 1 + r.Byte() % 200 : r.Word() % 4000);
        state.heroes.insert(agent);
        FrameBroadcastMessage(UI_MSG_UNLOCKED_SKILLS_REPLACED, nullptr, nullptr);
        break;
    }
    case 6: {
        HudFake::Hotkey(agent, r.Byte()).skillId = r.Byte() & 1 ? 1 + r.Byte() % 40 : r.Word();
        const GameMsgAgent changed{agent};
        FrameBroadcastMessage(UI_MSG_SKILL_BAR_CHANGED, (void *)&changed, nullptr);
        break;
    }
    case 7: {
        state.deck.attribPoints[agent] = (i32)r.Word();
        state.deck.attribTotal[agent] = (i32)r.Word();
        const GameMsgPair points{agent, r.Number()};
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_ATTRIB_POINTS_CHANGED : UI_MSG_ATTRIB_POINTS_TOTAL_CHANGED,
                              (void *)&points, nullptr);
        break;
    }
    case 8: {
        const u32 moved[4] = {r.Number(), r.Number(), r.Number(), r.Number()};
        FrameBroadcastMessage(UI_MSG_ITEM_MOVED, (void *)moved, nullptr);
        break;
    }
    case 9: {
        state.deck.deckMode = r.Byte() & 1;
        state.mapKind = r.Byte() % 3;
        PrefSetFlag(r.Byte() & 1 ? 12 : 11, r.Byte() & 1);
        break;
    }
    case 10: {
        // A press of any button of any of the windows.
        const u32 windows[] = {DLG_DECK_BUILDER, DLG_SKILL_CAPTURE, DLG_SKILL_PLACE, DLG_SKILL_TOME, DLG_SELECT_MISSION};
        const u32 window = DeckWindow(windows[r.Byte() % 5]);
        if (!window) break;
        if (r.Byte() & 1) {
            FrameClose(window);
            break;
        }
        if (const u32 child = FrameGetChild(window, r.Byte() % 17))
            FrameNotifyParent(child, FRAME_NOTIFY_EX + r.Byte() % 4, r.Number(), 0);
        break;
    }
    default: {
        u32 asked = 0;
        FrameBroadcastMessage(UI_MSG_DECK_BUILDER_18C, nullptr, &asked);
        FrameBroadcastMessage(UI_MSG_SKILL_CAPTURE_RESULT, nullptr, nullptr);
        HudHost::Tick(0.05f);
        break;
    }
    }
}

void Inject(const std::string &line) {
    std::string error;
    HudHost::Inject(line, &error);
}

std::string N(u32 v) {
    return std::to_string(v);
}

// The trade window: the server's records with any items, counts and gold, its replies in any order, the
// lock, the partner's moves, clicks on any child and the carts' and gold entry's notices with any values.
void TradeMessage(Reader &r) {
    if (!s_trade || !FrameIsValid(s_trade)) {
        TradeCliReset();
        const UiMsgTradeRequest request{r.Byte() & 1, r.Number()};
        if (request.fromPartner) HudFakeTrade::OpenedByPartner(request.value);
        else HudFakeTrade::OpenedByPlayer(request.value);
        s_trade = FrameCreate(s_host->View(), 0, 18 + 53, GmTradeProc, (void *)&request, u"DlgTrade");
        FrameSetPosition(s_trade, {10, 10}, {(float)(r.Byte() * 2), (float)(r.Byte() * 2)});
    }
    switch (r.Byte() % 12) {
    case 0: {
        std::vector<std::pair<u32, u32>> items(r.Byte() % 10);
        for (auto &item : items) item = {r.Number(), r.Number()};
        HudFakeTrade::PartnerOffers(items, r.Word());
        break;
    }
    case 1: HudFakeTrade::Done(); break;
    case 2: HudFakeTrade::Refused(); break;
    case 3: HudFakeTrade::Locked(); break;
    case 4: HudFakeTrade::PartnerWithdrew(); break;
    case 5: HudFakeTrade::PartnerNotice(); break;
    case 6: HudFakeTrade::PartnerItemCount(r.Word()); break;
    case 7: r.Byte() & 1 ? HudFakeTrade::Completed() : HudFakeTrade::Closed(); break;
    case 8:
        if (const u32 child = FrameGetChild(s_trade, r.Byte() % 15))
            FrameNotifyParent(child, 6 + r.Byte() % 6, r.Number(), r.Number());
        break;
    case 9: {
        u32 answer = 0;
        FrameSendMessage(s_trade, 70 + r.Byte() % 3, nullptr, &answer);
        break;
    }
    case 10: FrameClose(s_trade); break;
    case 11: {
        // A payload of any value (or none) under a trade message number other than the request's replies,
        // which only the client's pending request may bring.
        UiMsgValue value{r.Word()};
        FrameBroadcastMessage(UI_MSG_TRADE_CLOSED + r.Byte() % 8, r.Byte() & 1 ? &value : nullptr, nullptr);
        break;
    }
    }
}

// The help guide: maps and skills of any id noted, quests, guild and alliance names of any text, the
// groups' messages about any agent, and header clicks.
void HelpGuideMessage(Reader &r) {
    if (!HelpGuideContextExists()) HelpGuideContextCreate();
    if (!s_helpGuide || !FrameIsValid(s_helpGuide)) {
        s_helpGuide = s_host->OpenDialog(16, GmHelpGuideProc, u"HelpGuide", nullptr);
        FrameSetPosition(s_helpGuide, {20, 20}, {300, 400});
    }
    HudFakeState &state = HudFake::State();
    switch (r.Byte() % 6) {
    case 0: HelpGuideFindEntry(r.Byte() & 1 ? r.Word() % 900 : r.Word(), r.Byte() % 3); break;
    case 1: HelpGuideFindSkillEntry(r.Byte() & 1 ? r.Word() % 3500 : r.Word()); break;
    case 2: {
        state.quests.clear();
        for (u32 n = r.Byte() % 4; n--;) {
            const std::string text = r.Text();
            state.quests.push_back({r.Byte() & 1 ? r.Word() : r.Word() % 1500, std::u16string(text.begin(), text.end())});
        }
        state.questMissions = r.Byte() % 2;
        FrameBroadcastMessage(UI_MSG_QUEST_ADDED, nullptr, nullptr);
        break;
    }
    case 3: {
        state.guilds.clear();
        state.allianceNames.clear();
        for (u32 n = r.Byte() % 4; n--;) {
            const std::string text = r.Text();
            state.guilds.push_back({1 + r.Byte(), std::u16string(text.begin(), text.end())});
            state.allianceNames.push_back(std::u16string(text.begin(), text.end()));
        }
        FrameBroadcastMessage(UI_MSG_GUILD_DATA_CHANGED, nullptr, nullptr);
        break;
    }
    case 4: {
        const u32 record[3] = {r.Byte() & 1 ? state.controlled : r.Number(), r.Number(), r.Number()};
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_AGENT_PROFESSIONS_SET : UI_MSG_SKILL_BAR_CHANGED, (void *)record,
                              nullptr);
        break;
    }
    case 5: r.Byte() & 1 ? FrameDestroy(s_helpGuide) : HelpGuideContextReset(); break;
    }
}

// The score chart: tables of any columns and sizes replaced or grown, slices announced with any count,
// teams enabled by any index, types and scrolling of any value.
// The PvP equipment window: a worn-PvP record of any counts and indices from the server, the unlocks and
// the equipment arriving, any dye index picked on a page, Create pressed, equipment changes of any words.
u32 s_pvpWindow = 0;
void PvpMessage(Reader &r) {
    HudFakeState &state = HudFake::State();
    if (!state.controlled) return;
    if (!s_pvpWindow || !FrameIsValid(s_pvpWindow)) {
        state.templates.pvpCharacter = 1;
        s_pvpWindow = s_host->OpenDialog(78, PvpItemCreateProc, u"PvpItemCreate", nullptr);
        FrameSetPosition(s_pvpWindow, {10, 10}, {(float)(r.Byte() * 3), (float)(r.Byte() * 2)});
    }
    switch (r.Byte() % 5) {
    case 0: {
        AccountTemplateEquipData record{};
        record.itemCount = r.Byte() % 10;
        for (AccountTemplateEquipItem &item : record.item) {
            item.equipSlot = r.Byte() % 12;
            item.pvpItemIndex = r.Byte() & 1 ? r.Byte() : r.Word();
            item.unlockCount = r.Byte() % 5;
            for (u32 &id : item.unlockId) id = r.Byte() & 1 ? r.Byte() * 2 : r.Word();
            item.dyeColor = r.Byte() % 20;
        }
        state.templates.pvpEquip[state.playerInventory] = record;
        FrameBroadcastMessage(UI_MSG_EQUIP_SPEC_CHANGED, nullptr, nullptr);
        break;
    }
    case 1: FrameBroadcastMessage(UI_MSG_UNLOCK_PVP_ITEMS_CHANGED, nullptr, nullptr); break;
    case 2: {
        const u32 pages = FrameGetChild(s_pvpWindow, PVP_CHILD_PAGES);
        const u32 page = pages ? CtlPageGetPageFrame(pages, (i32)(r.Byte() % PVP_PAGES)) : 0;
        if (const u32 dye = page ? FrameGetChild(page, PVP_PAGE_CHILD_DYE) : 0)
            FrameNotifyParent(dye, 6, r.Byte() & 1 ? r.Byte() % 8 : r.Word(), 0);
        break;
    }
    case 3:
        if (const u32 create = FrameGetChild(s_pvpWindow, PVP_CHILD_CREATE)) FrameNotifyParent(create, 6, 0, 0);
        break;
    default: {
        u32 words[4] = {r.Byte() & 1 ? state.playerInventory : r.Word(), r.Word(), r.Byte() % 12, r.Byte()};
        const u32 msgs[] = {UI_MSG_EQUIPMENT_CHANGED, UI_MSG_ITEM_UNEQUIPPED, UI_MSG_ITEM_MOVED};
        FrameBroadcastMessage(msgs[r.Byte() % 3], r.Byte() & 1 ? words : nullptr, nullptr);
        break;
    }
    }
}

void ScoreChartMessage(Reader &r) {
    if (!s_scoreChart || !FrameIsValid(s_scoreChart)) {
        s_scoreChart = s_host->OpenDialog(41, ScoreChartProc, u"ScoreChart", nullptr);
        FrameSetPosition(s_scoreChart, {30, 30}, {(float)(r.Byte() * 3), (float)(r.Byte() * 2)});
    }
    const u32 history = FrameGetChild(s_scoreChart, SCORE_CHART_CHILD_HISTORY);
    switch (r.Byte() % 6) {
    case 0: {
        const u32 slices = r.Byte() & 1 ? r.Byte() * 8 : r.Byte() % 4, mask = r.Word();
        std::vector<u32> values((size_t)slices * std::popcount(mask) * 3);
        for (u32 &v : values) v = r.Byte() & 1 ? r.Byte() : r.Word();
        ScoreTableReset(slices, mask, (u32)values.size(), values.data());
        FrameBroadcastMessage(UI_MSG_SCORE_HISTORY_REPLACED, nullptr, nullptr);
        break;
    }
    case 1: {
        u32 count = r.Word();
        FrameBroadcastMessage(UI_MSG_SCORE_HISTORY_SLICE_ADDED, r.Byte() & 1 ? &count : nullptr, nullptr);
        break;
    }
    case 2: {
        ScoreHistoryState state{};
        FrameSendMessage(history, SCORE_HISTORY_MSG_QUERY, nullptr, &state);
        if (!state.teamCount) break;
        const u32 team[2] = {r.Byte() % state.teamCount, r.Byte() & 1};
        FrameSendMessage(s_scoreChart, SCORE_CHART_MSG_ENABLE_TEAM, (void *)team, nullptr);
        break;
    }
    case 3:
        if (const u32 list = FrameGetChild(s_scoreChart, SCORE_CHART_CHILD_DROPLIST))
            FrameNotifyParent(list, 6, r.Byte() % 5, 0);
        break;
    case 4:
        if (const u32 bar = FrameGetChild(s_scoreChart, SCORE_CHART_CHILD_SCROLLBAR))
            FrameNotifyParent(bar, 6 + r.Byte() % 5, r.Byte() & 1 ? r.Word() % 5000 : r.Word(), 0);
        break;
    case 5: FrameDestroy(s_scoreChart); break;
    }
}


// The NPC window, the notices and the appearance windows: dialogue entries of any kind, answer and link id,
// links of the spoken text, picks, page results about any address; blurbs of any text and flags and clears;
// unlock notices of any type and id; animation rows of any agent; dye slots and items of any ids and colours;
// the stylist's and the roster's controls with any values.
u32 s_npc, s_blurb, s_animMonitor, s_dye, s_stylist, s_roster;
std::vector<std::u16string> s_npcTexts;

const wchar *NpcText(Reader &r) {
    if (s_npcTexts.size() >= 64) s_npcTexts.erase(s_npcTexts.begin());
    std::u16string text;
    switch (r.Byte() % 3) {
    case 0: text = TextEncode(8, {TextParamText(7, u"Well met")}); break;
    case 1:
        for (u32 n = r.Byte() % 8; n--;) text += (char16_t)r.Word();
        break;
    }
    s_npcTexts.push_back(text);
    return s_npcTexts.back().c_str();
}

void NpcMessage(Reader &r) {
    const u32 view = s_host->View();
    if (!s_npc || !FrameIsValid(s_npc)) {
        const UiMsgOpenNpcInteract open{r.Byte() % 3, r.Number(), NpcText(r)};
        s_npc = s_host->OpenDialog(25, NPCInteractProc, u"NPCInteract", (void *)&open);
        FrameSetPosition(s_npc, {20, 20}, {300, 300});
    }
    if (!s_blurb || !FrameIsValid(s_blurb))
        s_blurb = UiFrameQueueEnqueue(FrameGetChild(view, HUD_CODE_BLURB), 0, 0, GmBlurbProc, nullptr);
    if (!s_animMonitor || !FrameIsValid(s_animMonitor))
        s_animMonitor = FrameCreate(view, 0, 0, GmAnimMonitorProc, nullptr, u"AnimMonitor");
    const u32 page = CtlViewGetPage(FrameGetChild(s_npc, NPC_CHILD_VIEW));
    switch (r.Byte() % 12) {
    case 0: {
        const UiMsgNpcDialog entry{r.Byte() % 32, NpcText(r), r.Byte() & 1 ? 128 : r.Word(),
                                   r.Byte() & 1 ? r.Byte() % 60 : r.Word()};
        FrameBroadcastMessage(UI_MSG_NPC_DIALOG_CHANGED, (void *)&entry, nullptr);
        break;
    }
    case 1: {
        // Picks by the gamepad, on an entry or a button.
        u32 child = FrameGetRelative(page, 1, 0);
        for (u32 n = r.Byte() % 4; n-- && child;) child = FrameGetRelative(page, 5, child);
        if (child && FrameGetChildCode(child) != NPC_PAGE_CHILD_TEXT) {
            FrameGamepadFocusButtonMsg press{0, 1};
            i32 handled = 0;
            FrameSendMessage(child, FRAME_MSG_GAMEPAD_FOCUS_BUTTON, &press, &handled);
        } else if (const u32 button = FrameGetChild(s_npc, NPC_CHILD_BUTTON)) {
            FrameNotifyParent(button, FRAME_NOTIFY_EX, 0, 0);
        }
        break;
    }
    case 2: {
        wchar texts[3][8] = {};
        CtlTextMlAnchor anchors[3];
        const u32 count = r.Byte() % 4;
        for (u32 i = 0; i < count; ++i) {
            for (u32 c = 0; c < 7; ++c) texts[i][c] = (wchar)(r.Byte() ? 'a' + r.Byte() % 26 : 0);
            anchors[i] = {r.Byte() & 1 ? 126 + r.Byte() % 6 : r.Word(), r.Byte() & 1 ? texts[i] : nullptr};
        }
        CtlTextMlAnchorList list{count ? anchors : nullptr, count};
        if (const u32 text = FrameGetChild(page, NPC_PAGE_CHILD_TEXT))
            FrameNotifyParent(text, FRAME_NOTIFY_EX, count, (unsigned_ptr)&list);
        break;
    }
    case 3: {
        std::string url = r.Byte() & 1 ? "https://" + r.Text() : r.Text();
        UiMsgUrl result{r.Byte() % 4 ? url.c_str() : nullptr};
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_URL_LAUNCHED : UI_MSG_URL_DECLINED, r.Byte() % 8 ? &result : nullptr,
                              nullptr);
        break;
    }
    case 4: {
        GameMsgLabel label{NpcText(r), r.Byte()};
        if (r.Byte() % 6)
            FrameBroadcastMessage(UI_MSG_KVIM_AGENT_CHANGED, &label, nullptr);
        else
            FrameBroadcastMessage(UI_MSG_KVIM_AGENT_REMOVED, nullptr, nullptr);
        HudHost::Tick((f32)(r.Byte() % 30));
        break;
    }
    case 5: {
        u32 host = FrameGetChild(view, HUD_CODE_UNLOCK_BLURB);
        if (!host) {
            u32 priority = 1;
            host = FrameCreate(view, UI_FRAME_QUEUE_STYLE_AUTO_DESTROY, HUD_CODE_UNLOCK_BLURB, UiFrameQueueProc,
                               &priority, u"UnlockBlurb");
        }
        u32 words[4] = {r.Byte() & 1 ? r.Byte() % 40 : r.Word(), r.Word(), r.Word(), r.Word()};
        UiMsgUnlockBlurbPvp item{r.Number(), NpcText(r), r.Byte() & 1 ? NpcText(r) : nullptr, r.Word()};
        const u32 type = r.Byte() % 6;
        GmViewUnlockBlurb record{type, type == GM_UNLOCK_ITEM ? (const void *)&item : r.Byte() % 8 ? words : nullptr};
        UiFrameQueueEnqueue(host, 0, 0, GmUnlockBlurbProc, &record);
        HudHost::Step((f32)(r.Byte() % 10) / 4);
        break;
    }
    case 6: {
        GmViewAnimMonitorRow row{r.Number(), NpcText(r), NpcText(r), NpcText(r)};
        if (r.Byte() % 3) {
            FrameSendMessage(s_animMonitor, UI_MSG_ANIM_MONITOR_SET, &row, nullptr);
        } else {
            u32 agent = row.agentId;
            FrameSendMessage(s_animMonitor, UI_MSG_AGENT_ANIM_CHANGED, &agent, nullptr);
        }
        break;
    }
    case 7: {
        HudFakeNpcState &npc = HudFake::Npc();
        for (u32 n = r.Byte() % 4; n--;) npc.dyeColors[r.Number()] = r.Word();
        for (u32 n = r.Byte() % 3; n--;) HudFake::State().items[r.Number()].quantity = r.Byte();
        if (!s_dye || !FrameIsValid(s_dye) || !(r.Byte() % 8)) {
            if (s_dye && FrameIsValid(s_dye)) FrameDestroy(s_dye);
            const GmDyeOpen open{r.Number(), r.Number()};
            s_dye = s_host->OpenDialog(11, GmDyeProc, u"Dye", r.Byte() & 1 ? (void *)&open : nullptr);
        }
        const u32 code = r.Byte() % 9;
        if (code >= DYE_CHILD_SLOT_FIRST && code < DYE_CHILD_SLOT_FIRST + DYE_SLOTS)
            FrameNotifyParent(FrameGetChild(s_dye, code), DYE_NOTIFY_DYE, r.Number(), 0);
        else if (code == DYE_CHILD_PREVIEW)
            FrameNotifyParent(FrameGetChild(s_dye, code), DYE_NOTIFY_ITEM, r.Number(), 0);
        else if (code <= DYE_CHILD_CANCEL && FrameGetChild(s_dye, code))
            FrameNotifyParent(FrameGetChild(s_dye, code), FRAME_NOTIFY_EX, 0, 0);
        const u32 moved[4] = {r.Number(), r.Number(), r.Number(), r.Number()};
        if (r.Byte() & 1) FrameBroadcastMessage(UI_MSG_ITEM_MOVED, (void *)moved, nullptr);
        break;
    }
    case 8: {
        HudFakeNpcState &npc = HudFake::Npc();
        npc.featureUnused[101] = r.Byte() % 3;
        npc.featureUnused[102] = r.Byte() % 3;
        if (!s_stylist || !FrameIsValid(s_stylist)) s_stylist = s_host->OpenDialog(15, GmHairStyleProc, u"HairStyle", nullptr);
        const u32 code = r.Byte() % 20;
        const u32 child = FrameGetChild(s_stylist, code);
        if (!child || code == STYLIST_CHILD_CONFIRM || code == STYLIST_CHILD_PREVIEW) break;
        if (code >= STYLIST_CHILD_HAIR_STYLE_PICKER && code <= STYLIST_CHILD_SKIN_COLOR_PICKER)
            FrameNotifyParent(child, STYLIST_NOTIFY_SELECT, r.Byte() & 1 ? r.Byte() % 40 : r.Word(), 0);
        else if (code == STYLIST_CHILD_SIZE_SLIDER)
            FrameNotifyParent(child, 7 + r.Byte() % 2, r.Byte() & 1 ? r.Byte() % 20 : r.Word(), 0);
        else
            FrameNotifyParent(child, FRAME_NOTIFY_EX, 0, 0);
        break;
    }
    case 9: {
        HudFakeNpcState &npc = HudFake::Npc();
        npc.featureCounts[119 + r.Byte() % 3] = r.Byte() & 1 ? r.Byte() % 12 : r.Word() % 1000;
        if (r.Byte() & 1) {
            CharHeroData data{};
            data.hero = ConstCharGetMercenaryHeroId(r.Byte() % 8);
            data.appearance = r.Word();
            for (u32 &item : data.lookItem) item = r.Word();
            for (u32 i = 0; i < HERO_NAME_CHARS; ++i) data.name[i] = (wchar)(r.Byte() % 3 ? 'A' + r.Byte() % 26 : 0);
            npc.heroes[data.hero] = data;
        }
        if (!s_roster || !FrameIsValid(s_roster) || !(r.Byte() % 8)) {
            if (s_roster && FrameIsValid(s_roster)) FrameDestroy(s_roster);
            s_roster = s_host->OpenDialog(24, GmMercenaryRosterProc, u"MercenaryRoster", nullptr);
        }
        const u32 code = r.Byte() % 9;
        const u32 child = FrameGetChild(s_roster, code);
        if (!child) break;
        if (code == MERC_CHILD_PICKER)
            FrameNotifyParent(child, MERC_NOTIFY_SLOT, r.Byte() % 10, 0);
        else if (code == MERC_CHILD_CHATTER)
            FrameNotifyParent(child, 6 + r.Byte() % 2, 0, 0);
        else if (code != MERC_CHILD_CONFIRM && code != MERC_CHILD_PREVIEW)
            FrameNotifyParent(child, FRAME_NOTIFY_EX, 0, 0);
        break;
    }
    default: HudHost::Step((f32)(r.Byte() % 8) / 4); break;
    }
}

// The inventory windows: the window with its bags bar and equipment pane, the all-bags view, the storage
// with its panes and material storage, the pending items and the visibility selectors.
void InventoryPanels(Reader &r) {
    for (u32 dialog : {17u, 18u, 19u, 20u}) {
        if (const u32 old = FrameGetChild(s_host->View(), HUD_CODE_DIALOG_FIRST + dialog)) FrameDestroy(old);
    }
    const InvAccountCreate storage{0, r.Byte() & 1};
    // The game view holds its windows only while it has a controlled character.
    if (!HudFake::State().controlled) HudFake::State().controlled = 1 + r.Byte();
    for (const auto &[dialog, proc, param] :
         {std::make_tuple(17u, InvFrameProc, (void *)nullptr), std::make_tuple(19u, InvAggregateProc, (void *)nullptr),
          std::make_tuple(18u, InvAccountProc, (void *)&storage), std::make_tuple(20u, InvAuxProc, (void *)nullptr)})
        if (const u32 id = s_host->OpenDialog(dialog, proc, nullptr, param)) FrameSetPosition(id, {10, 10}, {420, 600});
}

// Bags, slots, elements and panes of any size and index, and the item client's messages about them; the
// salvage dialog for any record.
void InventoryMessage(Reader &r) {
    HudFakeState &s = HudFake::State();
    const u32 bagSlot = r.Byte() % 25;
    switch (r.Byte() % 9) {
    case 0: {
        std::vector<u32> &items = s.inventory.bags[bagSlot];
        items.assign(r.Byte() % 48, 0);
        for (u32 &item : items) item = r.Byte() & 1 ? 0 : r.Number();
        s.vendor.bagItems[bagSlot] = r.Number();
        s.bagIds[bagSlot] = (i32)r.Number();
        const u32 record[3] = {s.playerInventory, bagSlot, (u32)items.size()};
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_BAG_ELEMENT_UPDATED : UI_MSG_BAG_ELEMENT_CHANGED, (void *)record,
                              nullptr);
        break;
    }
    case 1:
    case 2: {
        // An item into or out of any slot or element, also past the bag's end.
        const u32 record[4] = {s.playerInventory, r.Number(), bagSlot, r.Byte() & 1 ? r.Byte() : r.Number()};
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_BAG_CHANGED : UI_MSG_ITEM_MOVED, (void *)record, nullptr);
        break;
    }
    case 3: {
        const u32 record[3] = {s.playerInventory, bagSlot, r.Byte() & 1 ? r.Byte() % 25 : r.Number()};
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_BAGS_SWAPPED : UI_MSG_INVENTORY_FIRST_USE, (void *)record, nullptr);
        break;
    }
    case 4: {
        const u32 record[2] = {s.playerInventory, bagSlot};
        FrameBroadcastMessage(UI_MSG_INVENTORY_LIMITS_CHANGED, (void *)record, nullptr);
        break;
    }
    case 5: {
        // Panes of any count (the storage shows at most 14) and items of any element.
        s.inventory.panes = r.Byte() & 1 ? r.Byte() % 20 : r.Number();
        HudFakeState::Item &item = s.items[r.Number()];
        item.element = r.Byte() & 1 ? r.Byte() % 42 : r.Number();
        item.itemType = r.Byte();
        item.flags = r.Word();
        InventoryPanels(r);
        break;
    }
    case 6: {
        const u32 record[2] = {r.Byte(), r.Byte()};
        FrameBroadcastMessage(UI_MSG_CHAR_VISIBILITY_FLAGS, (void *)record, nullptr);
        break;
    }
    case 7: {
        const u32 record[1] = {r.Number()};
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_ITEM_CHANGED : UI_MSG_TRADE_ITEM_OFFERED, (void *)record, nullptr);
        if (const u32 window = FrameGetChild(s_host->View(), HUD_CODE_DIALOG_FIRST + 17))
            FrameSendMessage(window, INV_MSG_TOGGLE, (void *)(unsigned_ptr)(r.Byte() % 8), nullptr);
        break;
    }
    case 8: {
        // The salvage dialog for any item, components, kit and tool kind; then any choice, the salvage button
        // and the kit moved away.
        if (const u32 old = FrameGetChild(s_host->View(), HUD_CODE_DIALOG_FIRST + 40)) FrameDestroy(old);
        InvSalvageCreate create{};
        create.item = r.Number();
        for (u32 &component : create.components) component = r.Byte() & 1 ? 0 : r.Number();
        create.inventoryItem = r.Byte() & 1 ? create.item : r.Number();
        create.kit = r.Byte() & 1 ? 0 : r.Number();
        s.inventory.tools[create.kit] = r.Byte() % 12;
        s.inventory.formulas[create.item] = r.Byte() & 1 ? 1498 : r.Number();
        const u32 dialog = s_host->OpenDialog(40, InvSalvageProc, nullptr, &create);
        if (!dialog) break;
        FrameSetPosition(dialog, {10, 10}, {360, 400});
        if (const u32 list = FrameGetChild(dialog, 5)) FrameNotifyParent(list, 8, r.Byte() % 6, 0);
        if (r.Byte() & 1)
            if (const u32 button = FrameGetChild(dialog, 2)) FrameNotifyParent(button, FRAME_NOTIFY_EX, 0, 0);
        if (r.Byte() & 1) {
            const u32 record[4] = {s.playerInventory, create.kit, bagSlot, r.Byte()};
            FrameBroadcastMessage(UI_MSG_ITEM_MOVED, (void *)record, nullptr);
        }
        break;
    }
    }
}

void Message(Reader &r, u32 chat, u32 bar) {
    switch (r.Byte() % 57) {
    case 40: {
        // The agent panels: a selection of any targets, a bundle picked up or dropped by any agent, and a
        // health or energy record of any numbers for the bars' next tick.
        HudFakeState &s = HudFake::State();
        const u32 agent = r.Byte() & 1 ? s.controlled : r.Number();
        switch (r.Byte() % 4) {
        case 0: {
            s.manualTarget = r.Byte() & 1 ? agent : r.Number();
            s.autoTarget = r.Number();
            GameMsgAgentSelection selection{s.manualTarget, 1, s.autoTarget, 1, s.manualTarget, 1};
            FrameBroadcastMessage(UI_MSG_AGENT_SELECTION_CHANGED, &selection, nullptr);
            break;
        }
        case 1: {
            GameMsgPair prop{agent, r.Number()};
            FrameBroadcastMessage(UI_MSG_CHAR_PROP_CHANGED, &prop, nullptr);
            break;
        }
        case 2: {
            u32 removed[1] = {agent};
            FrameBroadcastMessage(UI_MSG_CHAR_PROP_REMOVED, removed, nullptr);
            break;
        }
        default: {
            auto number = [&r]() -> f32 {
                switch (r.Byte() % 6) {
                case 0: return INFINITY;
                case 1: return NAN;
                case 2: return -1e30f;
                case 3: return 1e30f;
                }
                return (f32)r.Byte() / 100;
            };
            AgentStatusRecord record{number(), r.Number(), number(), number(), r.Number()};
            s.charData.insert(agent);
            (r.Byte() & 1 ? s.views.health : s.views.energy)[agent] = record;
            HudHost::Step(0.25f);
            break;
        }
        }
        break;
    }
    case 43: Scores(r); break;
    case 44: Quests(r); break;
    case 46: VendorMessage(r); break;
    case 47: TournMessage(r); break;
    case 48: FeatMessage(r); break;
    case 54: InventoryMessage(r); break;
    case 55: DeckMessage(r); break;
    case 56: PvpMessage(r); break;
    case 0: Inject("UI_MSG_CHAT_MESSAGE channel=" + N(r.Number()) + " text=\"" + r.Text() + "\""); break;
    case 1:
        Inject("UI_MSG_CHAT_MESSAGE_NAMED channel=" + N(r.Number()) + " name=\"" + r.Text() + "\" text=\"" +
               r.Text() + "\"");
        break;
    case 2:
        Inject("UI_MSG_CHAT_MESSAGE_TAGGED channel=" + N(r.Number()) + " name=\"" + r.Text() + "\" tag=\"" +
               r.Text() + "\" text=\"" + r.Text() + "\"");
        break;
    case 3: Inject("UI_MSG_CHAT_MESSAGE_PLAYER channel=" + N(r.Number()) + " player=" + N(r.Number())); break;
    case 4: Inject(r.Byte() & 1 ? "UI_MSG_GUILD_CHANGED" : "UI_MSG_GUILD_DATA_CHANGED"); break;
    case 5: Inject("UI_MSG_CHAT_INSERT_TEXT text=\"" + r.Text() + "\""); break;
    case 6: Inject("UI_MSG_CHAT_NAME_SET_CHANGED names=\"" + r.Text() + "\""); break;
    case 7: Inject("UI_MSG_PREF_FLAG_CHANGED pref=" + N(r.Byte() % 94) + " value=" + N(r.Byte() & 1)); break;
    case 8: Inject("UI_MSG_SKILL_ADRENALINE_GAINED agent=" + N(r.Number()) + " units=" + r.Float()); break;
    case 9: Inject("UI_MSG_SKILL_BAR_ITEM_CHANGED agent=" + N(r.Number())); break;
    case 10:
        Inject("UI_MSG_SKILL_HOTKEY_STATE agent=" + N(r.Number()) + " hotkey=" + N(r.Number()) +
               " on=" + N(r.Number()));
        break;
    case 11:
    case 12:
        Inject(std::string(r.Byte() & 1 ? "UI_MSG_SKILL_CASTING" : "UI_MSG_SKILL_HOTKEY_ACTIVE") + " agent=" +
               N(r.Number()) + " skill=" + N(r.Number()) + " copy=" + N(r.Number()) + " on=" + N(r.Number()));
        break;
    case 13:
        Inject("UI_MSG_SKILL_RECHARGE_SET agent=" + N(r.Number()) + " skill=" + N(r.Number()) +
               " copy=" + N(r.Number()) + " total=" + r.Float() + " remaining=" + r.Float());
        break;
    case 14: {
        // The client changed a hot key to anything, then says so (or does not).
        HudFake::Hotkey(r.Number(), r.Byte() % 8) = HudFakeHotkey{
            r.Number(), r.Number(), r.Number(), r.Byte() & 1, r.Byte() & 1, r.Byte() & 1, r.Word()};
        if (r.Byte() & 1) Inject("UI_MSG_SKILL_BAR_CHANGED agent=" + N(HudFake::State().controlled));
        break;
    }
    case 15: Inject("UI_MSG_DECK_BUILDER_18B agent=" + N(r.Number())); break;
    case 16: Inject("UI_MSG_HINT_SHOWN value=" + N(r.Number())); break;
    case 17:
        FrameSendMessage(bar, GM_SKILL_BAR_MSG_SET_AGENT, (void *)(unsigned_ptr)r.Number(), nullptr);
        break;
    case 18: {
        const std::string text = r.Text();
        const std::u16string name(text.begin(), text.end());
        FrameSendMessage(chat, GM_CHAT_MSG_WHISPER, (void *)name.c_str(), nullptr);
        break;
    }
    case 19: HudHost::Tick((float)(r.Byte() % 30)); break;
    case 20:
        Inject("UI_MSG_AGENT_STATUS_FLAGS agent=" + N(r.Number()) + " flags=" + N(r.Word()) +
               " mask=" + N(r.Word()));
        break;
    case 21: Inject("UI_MSG_AGENT_COMBO_STATE agent=" + N(r.Number()) + " state=" + N(r.Number())); break;
    case 22:
        Inject(std::string(r.Byte() & 1 ? "UI_MSG_GOLD_CHARACTER_CHANGED" : "UI_MSG_GOLD_STORAGE_CHANGED") +
               " gold=" + N(r.Byte() & 1 ? r.Word() : r.Number() * 1000));
        break;
    case 23:
        FrameSendMessage(s_dots, GM_STATUS_DOT_MSG_SET_AGENT, (void *)(unsigned_ptr)r.Number(), nullptr);
        break;
    case 24: FrameSendMessage(s_gold, GM_GOLD_MSG_SET_AMOUNT, (void *)(unsigned_ptr)r.Word(), nullptr); break;
    case 25: {
        static const u32 messages[] = {GM_GOLD_EDIT_MSG_SUBSCRIBE, GM_GOLD_EDIT_MSG_SET_VALUE,
                                       GM_GOLD_EDIT_MSG_SET_TO_MAX, GM_GOLD_EDIT_MSG_SET_MAX,
                                       GM_GOLD_EDIT_MSG_SET_MIN};
        const u32 msg = messages[r.Byte() % 5];
        FrameSendMessage(s_goldEdit, msg, (void *)(unsigned_ptr)(r.Byte() & 1 ? r.Word() : r.Number()),
                         nullptr);
        break;
    }
    case 26:
        FrameSendMessage(s_doll, GM_AGENT_DOLL_MSG_SET_AGENT, (void *)(unsigned_ptr)r.Number(), nullptr);
        break;
    case 27: {
        // The item client's equipment messages and the character client's, with any words.
        static const u32 messages[] = {UI_MSG_EQUIPMENT_CHANGED,     UI_MSG_ITEM_UNEQUIPPED,
                                       UI_MSG_AGENT_CHAR_CREATED,    UI_MSG_HERO_APPEARANCE_CHANGED,
                                       UI_MSG_CHAR_VISIBILITY_FLAGS, UI_MSG_GUILD_TABARD_CHANGED};
        u32 words[4] = {r.Number(), r.Number(), r.Number(), r.Number()};
        FrameBroadcastMessage(messages[r.Byte() % 6], words, nullptr);
        break;
    }
    case 28: {
        u8 cape[28] = {};
        for (u8 &b : cape) b = (u8)r.Byte();
        const GmDollPose pose{r.Number(), r.Number()};
        FrameSendMessage(s_doll, GM_AGENT_DOLL_MSG_CAPE, r.Byte() & 1 ? cape : nullptr, nullptr);
        FrameSendMessage(s_doll, GM_AGENT_DOLL_MSG_POSE, (void *)&pose, nullptr);
        FrameSendMessage(s_doll, r.Byte() & 1 ? GM_AGENT_DOLL_MSG_HINT_ACCEPT : GM_AGENT_DOLL_MSG_HINT_SLOT,
                         (void *)(unsigned_ptr)(r.Byte() & 1), nullptr);
        break;
    }
    case 29: {
        UiMsgAgentDamage report{(i32)r.Word(), r.Byte() & 1 ? r.Word() : r.Number()};
        FrameBroadcastMessage(UI_MSG_AGENT_DAMAGE, &report, nullptr);
        break;
    }
    case 30: {
        // Stats and attribute points of the character client, the experience table's step.
        HudFake::State().stats[r.Number()] = (i32)r.Word();
        HudFake::State().experienceSteps = {{r.Word(), r.Word()}};
        u32 words[2] = {r.Number(), r.Number()};
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_CHAR_STAT_CHANGED : UI_MSG_ATTRIB_POINTS_CHANGED, words,
                              nullptr);
        break;
    }
    case 31: {
        // The mission client's objectives: any id, any caption, fraction and colours, known or not.
        const u32 id = r.Number();
        if (r.Byte() & 1) {
            HudFakeState::Objective &o = HudFake::State().objectives[id];
            // The mission client keeps the server's texts once checked: coded texts or none.
            o.caption = r.Byte() & 1 ? std::u16string(TextEncodeId(r.Number())) : std::u16string();
            o.tip = r.Byte() & 1 ? std::u16string(TextEncodeId(r.Number())) : std::u16string();
            o.position = (f32)(i32)r.Word() / 1000;
            o.rate = (f32)(i32)r.Word() / 1000;
            o.color1 = r.Word();
        } else {
            HudFake::State().objectives.erase(id);
        }
        static const u32 messages[] = {UI_MSG_MISSION_OBJECTIVE_ADDED, UI_MSG_OBJECTIVE_REMOVED,
                                       UI_MSG_OBJECTIVE_UPDATED};
        UiMsgValue value{id};
        FrameBroadcastMessage(messages[r.Byte() % 3], &value, nullptr);
        break;
    }
    case 32: HudHost::Step((float)(r.Byte() % 8) / 4); break;
    case 33: {
        // The weapon bar: the game view's key actions, the server's answers with any set, the sets' items.
        HudFake::State().equipSets[r.Number()] = {r.Number(), r.Number()};
        const u32 payload[2] = {r.Number(), r.Byte() & 1 ? r.Word() : r.Number()};
        switch (r.Byte() % 4) {
        case 0:
            FrameSendMessage(s_weaponBar, GM_WEAPON_BAR_MSG_SELECT, (void *)(unsigned_ptr)(r.Byte() % 4),
                             nullptr);
            break;
        case 1:
            FrameSendMessage(s_weaponBar, GM_WEAPON_BAR_MSG_CYCLE, (void *)(unsigned_ptr)(r.Byte() & 1),
                             nullptr);
            break;
        case 2: FrameBroadcastMessage(UI_MSG_EQUIP_SET_SELECTED, (void *)payload, nullptr); break;
        default: FrameBroadcastMessage(UI_MSG_EQUIP_SET_READY, (void *)payload, nullptr); break;
        }
        break;
    }
    case 34: {
        // The mission status panel's notices, with or without text, any flags and seconds.
        const std::u16string text =
            r.Byte() & 1 ? std::u16string(TextEncodeId(r.Number())) : std::u16string();
        const wchar *coded = text.empty() ? nullptr : text.c_str();
        UiMsgMissionProgressText progress{coded, r.Number(), r.Word(),
                                          r.Byte() & 1 ? r.Word() % 100000 : r.Number()};
        UiMsgPartyMissionState entry{coded, r.Byte() & 1, r.Byte() & 1 ? r.Word() % 100000 : r.Number()};
        UiMsgMissionClock clock{r.Byte() & 1, r.Byte() & 1, coded};
        switch (r.Byte() % 4) {
        case 0: FrameBroadcastMessage(UI_MSG_MISSION_PROGRESS_TEXT, &progress, nullptr); break;
        case 1: FrameBroadcastMessage(UI_MSG_PARTY_MISSION_STATE, &entry, nullptr); break;
        case 2: FrameBroadcastMessage(UI_MSG_MISSION_CLOCK_CHANGED, &clock, nullptr); break;
        default: FrameBroadcastMessage(UI_MSG_MISSION_CLOCK_REMOVED, nullptr, nullptr); break;
        }
        break;
    }
    case 35: {
        // The own party and the tournament, as the party client and the tournaments report them.
        HudFakeState &state = HudFake::State();
        state.partyId = r.Number();
        state.partyLeader = r.Byte() & 1;
        state.partyReady = r.Byte() & 1;
        state.partyPlayers = {r.Number()};
        state.clockMs = r.Word();
        UiMsgValue value{r.Number()};
        static const u32 messages[] = {UI_MSG_PARTY_READY_STATE_CHANGED, UI_MSG_PARTY_MAP_STATE,
                                       UI_MSG_TOURNAMENT_STATUS};
        FrameBroadcastMessage(messages[r.Byte() % 3], &value, nullptr);
        break;
    }
    case 36: HudHost::Tick((float)(r.Byte() % 8) / 4); break;
    case 37: {
        // Agents' skill use and the selection, with any agent, skill and seconds.
        static const u32 messages[] = {UI_MSG_AGENT_SKILL_ACTIVATING, UI_MSG_AGENT_SKILL_RECHARGE,
                                       UI_MSG_AGENT_SKILL_FINISHED, UI_MSG_AGENT_SKILL_STOPPED,
                                       UI_MSG_AGENT_CHAR_REMOVED, UI_MSG_AGENT_SELECTION_CHANGED};
        const u32 agent = r.Byte() & 1 ? r.Byte() % 4 : r.Number();
        const u32 skill = r.Byte() & 1 ? r.Byte() % 8 : r.Number();
        UiMsgAgentSkillStarted started{agent, skill, (f32)(i32)r.Word() / 1000};
        UiMsgAgentSelection selection{{0, 0, 0, 0}, agent};
        const u32 msg = messages[r.Byte() % 6];
        FrameBroadcastMessage(msg, msg == UI_MSG_AGENT_SELECTION_CHANGED ? (void *)&selection : &started,
                              nullptr);
        break;
    }
    case 38: {
        // Buffs, morale and count values of any agent, skill and buff id, with any times.
        HudFakeState &state = HudFake::State();
        const u32 agent = r.Byte() & 1 ? state.controlled : r.Number();
        const u32 skill = r.Byte() & 1 ? r.Byte() % 16 : r.Number();
        const u32 buffId = r.Byte() & 1 ? r.Byte() % 8 : r.Number();
        static BuffTarget s_target;
        static BuffSource s_source;
        s_target = BuffTarget{skill, r.Number(), buffId, r.Number(), (f32)(i32)r.Word() / 1000, r.Word()};
        s_source = BuffSource{skill, r.Number(), buffId, r.Number()};
        state.morale[agent] = r.Byte() & 1 ? 100 : r.Number();
        if (r.Byte() & 1)
            state.effectValues[agent] = r.Word();
        else
            state.effectValues.erase(agent);
        BuffTargetAdded target{agent, &s_target};
        BuffSourceAdded source{agent, &s_source};
        const GameMsgPair removed{agent, buffId};
        BuffTargetExtended extended{buffId, r.Number(), (f32)(i32)r.Word() / 1000};
        switch (r.Byte() % 7) {
        case 0: FrameBroadcastMessage(UI_MSG_BUFF_TARGET_ADDED, &target, nullptr); break;
        case 1: FrameBroadcastMessage(UI_MSG_BUFF_SOURCE_ADDED, &source, nullptr); break;
        case 2: FrameBroadcastMessage(UI_MSG_BUFF_TARGET_REMOVED, (void *)(unsigned_ptr)buffId, nullptr); break;
        case 3: FrameBroadcastMessage(UI_MSG_BUFF_SOURCE_REMOVED, (void *)&removed, nullptr); break;
        case 4: FrameBroadcastMessage(UI_MSG_BUFF_TARGET_EXTENDED, &extended, nullptr); break;
        case 5: FrameBroadcastMessage(UI_MSG_MORALE_EFFECT_CHANGED, (void *)&agent, nullptr); break;
        default: FrameBroadcastMessage(UI_MSG_EFFECT_ADDED, (void *)&agent, nullptr); break;
        }
        break;
    }
    case 39: {
        // The party client's messages about any party, player, agent and hero, invitations of any kind,
        // texts of any kind, the lock, the ready state, battles of any type and id.
        const std::string party = N(r.Byte() & 1 ? 0 : r.Number());
        HudFakeState::Party &p = HudFake::State().party;
        switch (r.Byte() % 20) {
        case 0: Inject("UI_MSG_PARTY_PLAYER_JOINED party=" + party + " player=" + N(r.Number())); break;
        case 1: Inject("UI_MSG_PARTY_PLAYER_LEFT party=" + party + " player=" + N(r.Number())); break;
        case 2: Inject("UI_MSG_PARTY_MEMBER_ADDED party=" + party + " agent=" + N(r.Number())); break;
        case 3: Inject("UI_MSG_PARTY_MEMBER_REMOVED party=" + party + " agent=" + N(r.Number())); break;
        case 4: Inject("UI_MSG_PARTY_MEMBER_CHANGED party=" + party); break;
        case 5:
            Inject("UI_MSG_PARTY_HERO_ADDED party=" + party + " agent=" + N(r.Number()) + " owner=" +
                   N(r.Number()) + " hero=" + N(r.Number()));
            break;
        case 6:
            Inject("UI_MSG_PARTY_HERO_REMOVED party=" + party + " agent=" + N(r.Number()) + " owner=" +
                   N(r.Number()));
            break;
        case 7:
            Inject(std::string(r.Byte() & 1 ? "UI_MSG_PARTY_INVITE_ADDED" : "UI_MSG_PARTY_INVITE_SENT") +
                   " party=" + party);
            break;
        case 8: Inject("UI_MSG_PARTY_LIST_CHANGED party=" + party + " kind=" + N(r.Number())); break;
        case 9: Inject("UI_MSG_PARTY_LOCK_CHANGED locked=" + N(r.Byte() & 1)); break;
        case 10: Inject("UI_MSG_PARTY_READY_STATE_CHANGED value=" + N(r.Number())); break;
        case 11:
            Inject("UI_MSG_PARTY_TEXT notice=" + N(r.Number()) + " kind=" + N(r.Number()) + " text=\"" + r.Text() +
                   "\"");
            break;
        case 12: Inject("UI_MSG_FORMATION_1A2 key=" + N(r.Number())); break;
        case 13: Inject("UI_MSG_TOURNAMENT_PARTY_NOTICE party=" + party + " value=" + N(r.Number())); break;
        case 14: {
            PartyCliBattle b{};
            b.battleId = r.Number();
            b.kind = r.Byte() & 1 ? r.Byte() % 12 : r.Number();
            b.value1 = r.Number();
            b.tournamentId = r.Number();
            if (p.battles.size() < 16) p.battles.push_back(b);
            Inject("UI_MSG_PARTY_BATTLE_CHANGED");
            break;
        }
        case 15: {
            // A listing of the party search under a new or a known id, of any category, language and size,
            // added or changed with any mask.
            const u32 id = r.Byte() & 1 ? r.Byte() % 32 : r.Number();
            if (p.search.size() >= 64 && !p.search.count(id)) break;
            PartySearchEntry &e = p.search[id];
            e.searchId = id;
            e.searchType = r.Byte() % 7;
            e.value2 = r.Byte();
            e.district = r.Byte() % 4;
            e.districtLanguage = r.Byte() & 1 ? r.Byte() % 20 : r.Number();
            e.value5 = r.Byte() & 1 ? r.Byte() % 12 : r.Number();
            e.value6 = r.Byte() % 3;
            const std::string text = r.Text(), name = r.Text();
            for (u32 i = 0; i < PARTY_SEARCH_MESSAGE_CHARS; ++i) e.message[i] = i < text.size() ? (wchar)text[i] : 0;
            for (u32 i = 0; i < PARTY_SEARCH_NAME_CHARS; ++i) e.name[i] = i < name.size() ? (wchar)name[i] : 0;
            e.level = r.Number();
            e.primaryProfession = r.Byte() % 12;
            e.secondaryProfession = r.Byte() % 12;
            e.sortValue = r.Number();
            const UiMsgPartySearchEntry msg{&e, r.Byte() % 8};
            FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_PARTY_SEARCH_ADDED : UI_MSG_PARTY_SEARCH_ENTRY_CHANGED,
                                  (void *)&msg, nullptr);
            break;
        }
        case 16: {
            // A listing removed (known to the client or not), or the requests between it and the own one.
            const u32 id = r.Byte() & 1 ? r.Byte() % 32 : r.Number();
            UiMsgValue value{id};
            switch (r.Byte() % 4) {
            case 0:
                if (r.Byte() & 1) p.search.erase(id);
                FrameBroadcastMessage(UI_MSG_PARTY_SEARCH_ENTRY_REMOVED, &value, nullptr);
                break;
            case 1:
                p.searchIn.insert(id);
                FrameBroadcastMessage(UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED, &value, nullptr);
                break;
            case 2:
                p.searchOut.insert(id);
                FrameBroadcastMessage(UI_MSG_PARTY_SEARCH_REQUEST_SENT, &value, nullptr);
                break;
            default:
                p.searchIn.erase(id);
                p.searchOut.erase(id);
                FrameBroadcastMessage(UI_MSG_PARTY_SEARCH_REQUEST_ENDED, &value, nullptr);
                break;
            }
            break;
        }
        case 17: {
            // The own listing's id, a notice about it, the language preference or the territory.
            p.ownSearchId = r.Byte() & 1 ? r.Byte() % 32 : 0;
            UiMsgValue value{p.ownSearchId};
            FrameBroadcastMessage(UI_MSG_PARTY_SEARCH_STARTED, &value, nullptr);
            UiMsgPartyNotice notice{r.Byte() & 1 ? 62u : 72u, nullptr};
            FrameBroadcastMessage(UI_MSG_PARTY_MESSAGE_TEXT, &notice, nullptr);
            GcSetTerritory(r.Byte() % 3);
            PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, r.Byte() & 1);
            break;
        }
        case 18: {
            // The user presses a button or a check box of the search window, or picks a page.
            if (!s_search || !FrameIsValid(s_search)) break;
            const u32 code = r.Byte() % 14;
            if (code == PT_SEARCH_DESCRIPTION || code == PT_SEARCH_CLOSE) break;
            if (code == PT_SEARCH_PAGES) {
                CtlPageSelect(FrameGetChild(s_search, PT_SEARCH_PAGES), (i32)(r.Byte() % 3));
                break;
            }
            FrameSendMessage(FrameGetChild(s_search, code), CTL_BTN_MSG_PRESS, nullptr, nullptr);
            break;
        }
        case 19: {
            // Heroes and henchmen come and go.
            const u32 id = r.Byte() % 8;
            if (r.Byte() & 1) {
                if (p.knownHenchmen.size() < 8) p.knownHenchmen.push_back(40 + id);
                UiMsgValue value{40 + id};
                FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_HENCHMAN_LIST_CHANGED : UI_MSG_AGENT_KNOWN_REMOVED, &value,
                                      nullptr);
            } else {
                CharHeroData h{};
                h.hero = id;
                h.profPrimary = r.Byte() % 12;
                if (p.heroData.size() < 8) p.heroData.push_back(h);
                FrameBroadcastMessage(UI_MSG_HERO_DATA_ADDED, &h, nullptr);
            }
            break;
        }
        default:
            p.locked = r.Byte() & 1;
            HudFake::State().partyLeader = r.Byte() & 1;
            Inject("UI_MSG_PARTY_CHANGED");
            break;
        }
        break;
    }
    case 41: {
        // Hints, notices, labels, the cut scenes' effects, the flash and completions with any ids, kinds,
        // times, colours, medals and flags, the teams of a match.
        switch (r.Byte() % 16) {
        case 0:
            Inject("UI_MSG_HINT id=" + N(r.Number()) + " image=" + N(r.Number()) + " ms=" + N(r.Number() * 100) +
                   " icon=" + N(r.Number()) + " text=\"" + r.Text() + "\"");
            break;
        case 1: Inject("UI_MSG_HINT_REMOVE id=" + N(r.Number())); break;
        case 2: Inject("UI_MSG_SHOW_BANNER_TEXT text=\"" + r.Text() + "\""); break;
        case 3:
            Inject("UI_MSG_SHOW_LABEL text=\"" + r.Text() + "\" sub=\"" + r.Text() + "\" big=" + N(r.Byte() & 1) +
                   " seconds=" + r.Float());
            break;
        case 4: Inject("UI_MSG_CINEMATIC_STARTED value=" + N(r.Number())); break;
        case 5: Inject(r.Byte() & 1 ? "UI_MSG_CINEMATIC_ENDED" : "UI_MSG_CINEMATIC_SKIPPABLE"); break;
        case 6: Inject("UI_MSG_CINEMATIC_BARS on=" + N(r.Byte() & 1)); break;
        case 7: Inject("UI_MSG_CINEMATIC_PREPARE count=" + N(r.Number()) + " total=" + N(r.Number())); break;
        case 8: Inject("UI_MSG_CINEMATIC_SUBTITLE ms=" + N(r.Number() * 100) + " text=\"" + r.Text() + "\""); break;
        case 9:
            Inject("UI_MSG_CINEMATIC_TEXT ms=" + N(r.Number() * 100) + " text=\"" + r.Text() + "\" sub=\"" +
                   r.Text() + "\"");
            break;
        case 10: Inject("UI_MSG_CINEMATIC_FADE seconds=" + r.Float()); break;
        case 11:
            Inject("UI_MSG_CINEMATIC_LETTERBOX seconds=" + r.Float() + " colour=" + N(r.Word()) + " mode=" +
                   N(r.Byte() % 12));
            break;
        case 12: Inject("UI_MSG_OVERLAY_SHOW colour=" + N(r.Word())); break;
        case 13:
            Inject("UI_MSG_QUEST_COMPLETE kind=" + N(r.Byte()) + " count=" + N(r.Number()) + " type=" + N(r.Number()) +
                   " a=" + N(r.Number()) + " b=" + N(r.Number()) + " c=" + N(r.Number()) + " held=" +
                   N(r.Number()) + " gained=" + N(r.Number()) + " medal=" + N(r.Number()) + " text=\"" + r.Text() +
                   "\"");
            break;
        case 14: {
            HudFakeState &state = HudFake::State();
            state.teams.clear();
            for (u32 n = r.Byte() % 7; n--;)
                state.teams.push_back({r.Number(), r.Byte() & 1 ? r.Number() : 0, r.Number(), r.Number(), r.Number()});
            state.mapType = r.Byte() & 1 ? 3 : r.Number();
            GmMatchShow(s_host->View());
            break;
        }
        default: GmLabelShowMapName(s_host->View()); break;
        }
        break;
    }
    case 42: {
        // Observable games of any category, type, team kind, minutes and names (a coded text, any words or
        // none), the table's changes, rankings of any tokens, the browser's buttons and the answer to observe.
        HudFakeState::Observe &o = HudFake::State().observe;
        switch (r.Byte() % 6) {
        case 0: {
            if (o.games.size() >= 24) o.games.erase(o.games.begin());
            MissionCliObserveGame g{};
            g.key = r.Byte() & 1 ? 1 + r.Byte() % 16 : r.Word();
            g.value1 = r.Byte() & 1 ? r.Word() % 900 : r.Word();
            g.value2 = r.Byte() & 1 ? 0xFFFFFFFFu : r.Number();
            g.value3 = r.Byte() & 1 ? 255 : r.Byte() % 12;
            g.value4 = r.Byte() & 1 ? r.Byte() % 30 : r.Word();
            g.teamCount = r.Byte() & 1 ? 9 : r.Byte() % 3;
            for (MissionCliObserveTeam &team : g.teams) {
                team.value1 = r.Byte() & 1 ? r.Byte() % 9 : r.Word();
                team.flagB = r.Byte() & 1;
                for (u32 &v : team.values) v = r.Byte();
                team.value16 = r.Word() & 0xFFFF;
                team.last = r.Byte();
                if (s_teamNames.size() >= 64) s_teamNames.erase(s_teamNames.begin());
                std::u16string name;
                switch (r.Byte() % 3) {
                case 0: name = TextEncode(8, {TextParamText(7, u"Team")}); break;
                case 1:
                    for (u32 n = r.Byte() % 6; n--;) name += (char16_t)r.Word();
                    break;
                }
                s_teamNames.push_back(name);
                team.name = r.Byte() & 1 ? s_teamNames.back().c_str() : nullptr;
            }
            o.games.push_back(g);
            break;
        }
        case 1:
            if (!o.games.empty()) o.games.erase(o.games.begin() + r.Byte() % o.games.size());
            break;
        case 2: {
            std::vector<u32> tokens;
            for (u32 n = r.Byte() % 6; n--;) tokens.push_back(r.Number());
            o.tokens = tokens;
            for (u32 token : tokens)
                if (r.Byte() & 1) o.tokenParties[token] = r.Number();
            GameMsgObserverParty ranking{r.Byte() & 1 ? (u32)tokens.size() : r.Number(),
                                         r.Byte() % 4 ? tokens.data() : nullptr};
            if (ranking.count > tokens.size() && ranking.teamTokens) ranking.count = (u32)tokens.size();
            FrameBroadcastMessage(UI_MSG_OBSERVER_PARTY_CHANGED, &ranking, nullptr);
            break;
        }
        case 3: FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_OBSERVE_10B : UI_MSG_PARTY_OBSERVED_CHANGED, nullptr, nullptr); break;
        case 4:
            if (s_browser && FrameIsValid(s_browser)) {
                const u32 code = r.Byte() % 6;
                if (code == OB_SELECT_CLOSE) break;
                const u32 target = code == OB_SELECT_AUTO ? FrameGetChild(FrameGetChild(s_browser, code), 0)
                                                          : FrameGetChild(s_browser, code);
                FrameSendMessage(target, CTL_BTN_MSG_PRESS, nullptr, nullptr);
            }
            break;
        default: break;
        }
        FrameBroadcastMessage(UI_MSG_OBSERVE_MATCHES_CHANGED, nullptr, nullptr);
        break;
    }
    case 45: GuildMessage(r); break;
    case 49: BookMessage(r); break;
    case 50: TradeMessage(r); break;
    case 51: HelpGuideMessage(r); break;
    case 52: ScoreChartMessage(r); break;
    case 53: NpcMessage(r); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    s_world = new UiBenchHost;
    s_world->CreateContext();
    TimeSetContextClock(0x1000000, 0);
    s_world->Start(640, 480);
    FrameFormRegisterPart();
    PrefInit();
    s_host = new HudHost;
    s_host->Start();
    HudFakeTrade::Start();
    // The mission status makes its score boxes with the panels' procedure.
    static const GmScoreBoxProcs s_scoreBoxes = {ScoreBoxProc};
    g_gmScoreBoxSeam.Register(&s_scoreBoxes);
    // The world ends before the program's own end checks what is left.
    atexit([] {
        s_host->Stop();
        delete s_host;
        delete s_world;
        s_world = nullptr;
    });
    return 0;
}

// The panels live across inputs (making them is most of an input's time); an input whose first byte has
// its top bit set, and every 32nd, makes them anew on fresh preferences.
// A hostile explored grid from the character client (any dimensions, a word array of any length) through the
// world map's fog: a satellite layer's patches and a chunk's fog mesh.
void ExploredGrid(Reader &r) {
    std::vector<u32> words(r.Byte() % 16);
    for (u32 &word : words) word = r.Word();
    GmMapExplored explored = {(r.Byte() % 4) * 32 + (r.Byte() & 1), r.Number(), words.data(),
                              (u32)words.size()};
    explored = GmMapExploredForLayer(explored, (r.Byte() & 1) ? explored.columns * 4 : 256);
    TArray<GmMapFogPatch> patches;
    GmMapFogPlanPatches((i32)r.Word(), (i32)r.Word(), (i32)r.Word(), (i32)r.Word(), 256, 1 + r.Byte() % 2,
                        1 + r.Byte() % 2, &patches);
    std::vector<u8> blocks(256 / 4 * 256 / 4 * 16);
    for (u32 i = 0; i < patches.Count(); ++i) GmMapFogFillPatch(explored, patches[i], blocks.data());
    std::vector<GmMapFogVertex> vertices(GM_MAP_FOG_VERTICES);
    std::vector<u16> indices(GM_MAP_FOG_INDICES);
    GmMapChunkFogMeshBuild(r.Byte() % 20, r.Byte() % 20, explored, vertices.data(), indices.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader r(data, size);
    ExploredGrid(r);
    const bool fresh = (r.Byte() & 0x80) || !(s_inputs++ % 32);
    HudFakeState &state = HudFake::State();
    state = HudFakeState{};
    HudFake::Take();
    state.mapKind = r.Byte() % 3;
    state.controlled = r.Number();
    state.liveAgents = {state.controlled, r.Number()};
    state.heroes = {r.Number()};
    for (u32 h = 0; h < 8; ++h) HudFake::Hotkey(state.controlled, h).skillId = r.Number();
    // The agents' kinds, flags and combo states, the gold.
    for (u32 agent : state.liveAgents) {
        state.kinds[agent] = r.Byte() & 1 ? 219 : r.Number();
        state.charFlags[agent] = r.Word();
        state.combos[agent] = r.Number();
    }
    state.gold = r.Word();
    state.statsVis = r.Byte();
    state.mapId = r.Byte() & 1 ? r.Word() % 877 : 877;
    state.playerInventory = r.Number();
    state.equipped[state.playerInventory][r.Byte() % 9] = r.Number();
    state.goldStorage = r.Word();
    if (fresh) {
        for (const char *panel : {"chat", "skillbar", "dots", "gold", "goldedit", "doll", "damage",
                                  "levelbar", "progress", "weaponbar", "missionstatus", "skillmonitor", "warmup", "effects", "upkeep",
                                  "friends", "commander", "energy", "health", "target", "bundle", "startmenu", "cinematic"})
            if (const u32 id = s_host->Panel(panel)) FrameDestroy(id);
        PrefTestReset();
        PrefInit();
        s_chat = s_host->Open("chat");
        s_bar = s_host->Open("skillbar");
        s_dots = s_host->Open("dots");
        s_gold = s_host->Open("gold");
        s_goldEdit = s_host->Open("goldedit");
        s_doll = s_host->Open("doll");
        s_damage = s_host->Open("damage");
        s_levelBar = s_host->Open("levelbar");
        s_progress = s_host->Open("progress");
        for (u32 set = 0; set < 4; ++set) PrefSetFlag(13 + set, r.Byte() & 1);
        s_weaponBar = s_host->Open("weaponbar");
        s_status = s_host->Open("missionstatus");
        s_skillMonitor = s_host->Open("skillmonitor");
        s_warmup = s_host->Open("warmup");
        s_host->Open("effects");
        s_host->Open("upkeep");
        // The friends window and a commander of any agent.
        s_host->Open("friends");
        if (const u32 commander = s_host->Open("commander"))
            FrameSendMessage(commander, AGENT_COMMANDER_MSG_SET_AGENT, (void *)(unsigned_ptr)r.Number(), nullptr);
        for (const char *panel : {"energy", "health", "target", "bundle"}) s_host->Open(panel);
        // The start menu with its popup open, and the stack quantity and gold split dialogs over an item and
        // gold of the payload's.
        if (const u32 menu = s_host->Open("startmenu")) FrameSendMessage(menu, GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
        for (u32 *dialog : {&s_itemSplit, &s_goldSplit})
            if (*dialog && FrameIsValid(*dialog)) FrameDestroy(*dialog);
        const GmItemSplitCreate split{1 + r.Byte(), 806, 807};
        s_itemSplit = FrameCreate(s_host->View(), 0, 107, GmItemSplitProc, (void *)&split, nullptr);
        s_goldSplit = FrameCreate(s_host->View(), 0, 105, GmGoldSplitProc, nullptr, nullptr);
        // A trade cart holding two of the payload's items.
        if (s_cart && FrameIsValid(s_cart)) FrameDestroy(s_cart);
        s_cart = FrameCreate(s_host->View(), 0, 106, GmTradeCartProc, nullptr, nullptr);
        for (u32 i = 0; i < 2; ++i) {
            const u32 add[2] = {1 + r.Byte(), 1 + r.Byte() % 250}; // a count within a stack, as the window gives
            FrameSendMessage(s_cart, GM_TRADE_CART_MSG_ADD, (void *)add, nullptr);
        }
        s_host->Open("cinematic");
        for (u32 *panel : {&s_party, &s_guide, &s_redirect, &s_search})
            if (*panel && FrameIsValid(*panel)) FrameDestroy(*panel);
        // The game view opens the party window in a game only for a player with a party.
        state.partyId = 1 + r.Byte();
        state.partyLeader = r.Byte() & 1;
        state.party.playerId = r.Number();
        state.party.players[0] = {PartyPlayer{state.party.playerId, 0, 1}, PartyPlayer{r.Number(), 0, 0}};
        state.mapType = r.Byte() % 16;
        state.party.mapFlags = r.Word();
        s_party = FrameCreate(s_host->View(), 32, 89, PtFrameProc, nullptr, u"Party");
        s_guide = FrameCreate(s_host->View(), 32, 89 + 1, PtBattleGuideProc, nullptr, u"PartyBattle");
        s_redirect = FrameCreate(s_host->View(), 32, 90 + 1, PtRedirectProc, nullptr, u"DlgRedirect");
        s_search = FrameCreate(s_host->View(), 32, 91 + 1, PtSearchProc, nullptr, u"PartySearch");
        for (u32 *panel : {&s_browser, &s_observedHud, &s_observeBody, &s_minions})
            if (*panel && FrameIsValid(*panel)) FrameDestroy(*panel);
        s_browser = FrameCreate(s_host->View(), 32, 44, ObGameSelectProc, nullptr, u"ObserveSelect");
        FrameSetPosition(s_browser, {10, 10}, {360, 420});
        s_observedHud = FrameCreate(s_host->View(), 32, 88, PtObservedPartiesHudProc, nullptr, u"ObservedPartiesHud");
        FrameSetPosition(s_observedHud, {0, 0}, {(float)(r.Byte() * 4), 200});
        s_observeBody = FrameCreate(s_host->View(), 32, 93, PtObserveProc, nullptr, nullptr);
        FrameSetPosition(s_observeBody, {400, 10}, {200, 300});
        s_minions = FrameCreate(s_host->View(), 32, 94, PtMinionRosterProc, nullptr, u"PartyMinions");
        for (u32 *panel : {&s_questLog, &s_summary})
            if (*panel && FrameIsValid(*panel)) FrameDestroy(*panel);
        s_questLog = FrameCreate(s_host->View(), 32, 18 + 39, QuestLogProc, nullptr, u"Quest");
        GameMsgScoreSummary summary{r.Byte() % 3, nullptr, r.Byte() % 3, nullptr, 0};
        s_summary = FrameCreate(s_host->View(), 256, 100, ScoreSummaryProc, &summary, nullptr);
        for (u32 *panel : {&s_guild, &s_titles})
            if (*panel && FrameIsValid(*panel)) FrameDestroy(*panel);
        if (!GuildContextGet()) GuildContextCreate();
        s_guild = FrameCreate(s_host->View(), 32, 18 + 14, GuildPanelProc, nullptr, u"Guild");
        s_titles = FrameCreate(s_host->View(), 32, 150, AttribTitlePageProc, nullptr, nullptr);
        if (const u32 vendor = Vendor()) FrameDestroy(vendor);
        const u32 vendor = s_host->OpenDialog(54, VnFrameProc, u"Vendor", nullptr);
        FrameSetPosition(vendor, {10, 10}, {460, 460});
        for (u32 kind = 0; kind < 17; ++kind) {
            VnTabDesc desc{};
            desc.service = kind;
            FrameSendMessage(vendor, VnFrameAddService, &desc, nullptr);
        }
        for (u32 dialog : {DLG_ATN, DLG_FEAT})
            if (const u32 open = Dialog(dialog)) FrameDestroy(open);
        AtnContextDestroy();
        AtnContextCreate();
        FrameSetPosition(s_host->OpenDialog(DLG_ATN, AtnMainProc, u"AutoTourn", nullptr), {10, 10}, {380, 280});
        FrameSetPosition(s_host->OpenDialog(DLG_FEAT, FeatBoardProc, u"FeatBoard", nullptr), {10, 10}, {380, 280});
        InventoryPanels(r);
        // The skill windows: the deck builder and one of the dialogs.
        if (const u32 deck = DeckWindow(DLG_DECK_BUILDER)) FrameDestroy(deck);
        if (state.controlled)
            if (const u32 deck = s_host->OpenDialog(DLG_DECK_BUILDER, GmDeckBuilderProc, u"DeckBuilder", nullptr))
                FrameSetPosition(deck, {10, 10}, {500, 500});
        DeckOpen(r);
    }
    // The guild client's records as the input says.
    HudFakeState::Guild &guild = state.guild;
    guild.infoReceived = 1;
    guild.myGuildId = r.Byte() % 4;
    guild.myRank = r.Byte() % 8;
    guild.allianceLeaderId = r.Byte() % 4;
    for (u32 i = r.Byte() % 4; i--;) guild.members.push_back(FuzzMember(r));
    guild.guilds[guild.myGuildId].status = r.Byte();
    if (r.Byte() & 1) FrameBroadcastMessage(UI_MSG_GUILD_DATA_CHANGED, nullptr, nullptr);
    for (u32 steps = 0; r.More() && steps < 64; ++steps) Message(r, s_chat, s_bar);
    return 0;
}
