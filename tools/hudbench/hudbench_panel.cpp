// hudbench panel NAME: a dialog or HUD child the game view creates by frame name through its panel seam (the
// party window "Party", "PartyBattle", "DlgRedirect", ...), opened in the stand-in of the game view; the
// script's state fields set the stand-ins' parties; --tree prints the panel's frames.
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/gamemsg.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclimorale.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/hud/gmnpc.h"
#include "game/ui/game/hud/gmperf.h"
#include "game/ui/game/deck/deck.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/inventory/inventory.h"
#include "game/ui/game/observe/observe.h"
#include "game/ui/game/panels/atn.h"
#include "game/ui/game/panels/attrib.h"
#include "game/ui/game/panels/bk.h"
#include "game/ui/game/panels/feat.h"
#include "game/ui/game/panels/credits.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/game/panels/quest.h"
#include "game/ui/game/panels/score.h"
#include "game/ui/game/party/ptparty.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/uimsg.h"
#include "tools/hudbench/hudbench.h"
#include "tools/hudbench/hudhost.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

struct PanelPlace {
    const wchar *name;
    u32 code;
    FrameRect rect;
};
// Child codes of the game view: the party window and the redirect dialog have their own, the dialogs sit at
// their dialog id + 18.
const PanelPlace s_places[] = {
    {u"Party", 89, {40, 200, 300, 600}},
    {u"DlgRedirect", 90, {300, 300, 700, 420}},
    {u"PartyBattle", 18 + 71, {300, 150, 800, 650}},
    {u"PartySearch", 18 + 73, {150, 100, 950, 650}},
    {u"TempltLoadSkill", 18 + 3, {200, 100, 700, 600}},
    {u"TempltLoadEquip", 18 + 2, {200, 100, 700, 600}},
    {u"TempltSaveSkill", 18 + 6, {200, 100, 700, 600}},
    {u"TempltSaveEquip", 18 + 5, {200, 100, 700, 600}},
    {u"TempltManage", 18 + 4, {200, 150, 700, 550}},
    {u"TempltCodeSkill", 18 + 1, {200, 150, 750, 550}},
    {u"TempltCodeEquip", 18 + 0, {200, 150, 750, 550}},
    {u"ObserveSelect", 18 + 26, {200, 100, 600, 650}},
    {u"PartyMinions", 18 + 28, {40, 200, 300, 500}},
    {u"ObserveAuto", 86, {362, 700, 662, 740}},
    {u"ObservedPartiesHud", 88, {0, 36, 900, 336}},
    {u"Guild", 18 + 14, {150, 100, 650, 650}},
    {u"Attributes", 18 + 8, {150, 100, 550, 650}},
    {u"Credits", 3, {200, 100, 600, 600}},
    {u"ScoreChart", 18 + 41, {200, 150, 712, 450}},
    {u"Quest", 18 + 39, {250, 150, 650, 600}},
    {u"Book", 10, {200, 100, 712, 550}},
    {u"AutoTourn", 18 + 9, {150, 100, 750, 650}},
    {u"FeatBoard", 18 + 12, {200, 100, 650, 650}},
    {u"Inventory", 18 + 17, {500, 60, 900, 700}},
    {u"InvAggregate", 18 + 19, {100, 60, 480, 700}},
    {u"NPCInteract", 18 + 25, {300, 150, 650, 600}},
    {u"Perf", 7, {724, 0, 1024, 40}},
    {u"DeckBuilder", 18 + 10, {150, 60, 750, 700}},
};

// The windows of the game view's dialog seam the bench opens by name.
FrameProc DialogProc(const std::u16string &name) {
    if (name == u"Guild") return GuildPanelProc;
    if (name == u"Attributes") return AttributesProc;
    if (name == u"Credits") return GmCreditsProc;
    if (name == u"ScoreChart") return ScoreChartProc;
    if (name == u"Quest") return QuestLogProc;
    if (name == u"Book") return BkMainProc;
    if (name == u"AutoTourn") return AtnMainProc;
    if (name == u"FeatBoard") return FeatBoardProc;
    if (name == u"NPCInteract") return NPCInteractProc;
    if (name == u"Perf") return GmPerfProc;
    return nullptr;
}


// The panels of the game view's other seams: the observer's dialogs and HUD children.
FrameProc FindPanel(const std::u16string &name) {
    if (const FrameProc proc = GmViewPanelFind(name.c_str())) return proc;
    if (const FrameProc proc = DialogProc(name)) return proc;
    const GmViewDialogProcs &dialogs = *g_gmViewDialogSeam.Get();
    const GmViewPanelProcs &panels = *g_gmViewPanelSeam.Get();
    if (name == u"ObserveSelect") return dialogs.observeSelectProc;
    if (name == u"PartyMinions") return dialogs.minionRosterProc;
    if (name == u"Inventory") return dialogs.invProc;
    if (name == u"InvAggregate") return dialogs.invAggregateProc;
    if (name == u"DeckBuilder") return dialogs.deckBuilderProc;
    if (name == u"ObserveAuto") return panels.hudProcs[GMVIEW_HUD_OBSERVE_AUTO];
    if (name == u"ObservedPartiesHud") return panels.hudProcs[GMVIEW_HUD_OBSERVED_PARTIES];
    return nullptr;
}

// The coded team names of the observable games the script adds.
std::vector<std::u16string> s_teamNames;

// The character the template dialogs and the skills window build for: the bench's own, a warrior with a
// mesmer's secondary, unless the script made one.
u32 BenchCharacter() {
    HudFakeState &state = HudFake::State();
    if (!state.controlled) {
        state.controlled = 7;
        state.agentNames[7] = u"Bench Character";
        state.professions[7] = {1, 5};
        state.templates.secondaryBits[7] = 1u << 5;
    }
    return state.controlled;
}

// The template dialogs' create records: the type by the name's end, the controlled character as the agent.
void *TemplatesParam(const std::u16string &name) {
    // The NPC window speaks for a character of the bench ("Ms Ruth") with the spoken text the script adds to.
    if (name == u"NPCInteract") {
        static const TextCoded *s_text = nullptr;
        static UiMsgOpenNpcInteract s_npc;
        HudFake::State().agentNames[41] = u"Ms Ruth";
        s_text = TextEncode(8, {TextParamText(7, u"Well met, traveller.")});
        s_npc = {1, 41, s_text};
        return &s_npc;
    }
    static UiMsgOpenTemplates s_open;
    static UiMsgOpenTemplatesSave s_save;
    static UiMsgOpenTemplatesCode s_code;
    if (name.rfind(u"Templt", 0) != 0) return nullptr;
    const u32 type = name.size() > 5 && name.substr(name.size() - 5) == u"Equip" ? 1 : 0;
    const u32 agent = BenchCharacter();
    if (name.rfind(u"TempltLoad", 0) == 0) {
        s_open = {type, agent};
        return &s_open;
    }
    if (name.rfind(u"TempltSave", 0) == 0) {
        s_save = {};
        s_save.templateType = type;
        s_save.agentId = agent;
        return &s_save;
    }
    if (name.rfind(u"TempltCode", 0) == 0) {
        s_code = {agent, type, u"", u""};
        return &s_code;
    }
    return nullptr; // the manager: type 0
}

// The current map's row: "row=MIN:MAX:PLAYERS" replaces the mission table's.
ConstMissionClientData s_row;
const ConstMissionClientData *Row(u32) {
    return &s_row;
}

std::string Narrow(const wchar *text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 128 && *text >= 32 ? (char)*text : '?';
    return out;
}

std::vector<u32> Numbers(const std::string &text, char separator) {
    std::vector<u32> numbers;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) numbers.push_back((u32)strtoul(part.c_str(), nullptr, 0));
    return numbers;
}

void PrintFrame(u32 frame, u32 depth) {
    std::string line(depth * 2, ' ');
    line += std::to_string(FrameGetChildCode(frame));
    line += FrameIsShown(frame) ? " shown" : " hidden";
    if (!FrameIsEnabled(frame)) line += " disabled";
    const wchar *title = FrameGetTitle(frame);
    if (title && *title) line += " title \"" + Narrow(title) + "\"";
    TArray<wchar> text;
    if (FrameHasClass(frame, CtlTextProc)) {
        CtlTextGetDecodedText(frame, &text);
        line += " text \"" + Narrow(text.Ptr()) + "\"";
    } else if (FrameHasClass(frame, CtlTextMlProc)) {
        CtlTextMlGetDecodedText(frame, &text);
        line += " text \"" + Narrow(text.Ptr()) + "\"";
    }
    printf("%s\n", line.c_str());
    for (u32 child = FrameGetRelative(frame, 1, 0); child; child = FrameGetRelative(frame, 5, child))
        PrintFrame(child, depth + 1);
}

} // namespace

u32 HudBenchOpenPanel(u32 view, const char *name) {
    PtRegister();
    ObRegister();
    TemplatesRegister();
    InvRegister();
    DeckRegister();
    const std::u16string wide(name, name + strlen(name));
    const FrameProc proc = FindPanel(wide);
    if (!proc) return 0;
    if (proc == GuildPanelProc && !GuildContextGet()) GuildContextCreate();
    static bool s_atnContext = false;
    if (proc == AtnMainProc && !s_atnContext) {
        AtnContextCreate();
        s_atnContext = true;
    }
    // The deck builder and the inventory window show the controlled character.
    if (wide == u"DeckBuilder" || wide == u"Inventory") BenchCharacter();
    if (wide == u"Inventory" && !HudFake::State().playerInventory) HudFake::State().playerInventory = 1;
    for (const PanelPlace &place : s_places) {
        if (wide != place.name) continue;
        const u32 styles = proc == GmCreditsProc ? 0x1020 : 32;
        const u32 panel = FrameCreate(view, styles, place.code, proc, TemplatesParam(wide), place.name);
        if (proc == GmCreditsProc) FrameSendMessage(panel, CREDITS_MSG_SHOW_CHAPTER, &g_hudBenchChapter, nullptr);
        if (proc == BkMainProc) {
            // The first book with pages 1, 2, 4 and 5 bound, the loose item of page 3 carried.
            HudFakeState::Book &book = HudFake::State().book;
            book.books[9] = 0;
            book.masks[9] = 0x1B;
            book.defs[31] = ConstItemGetBook(0)->pageStart[2].itemDef;
            book.carried.insert(31);
            const u32 open[2] = {9, 0};
            FrameSendMessage(panel, BK_MSG_OPEN, (void *)open, nullptr);
        }
        if (proc == FeatBoardProc && !HudFake::State().tourn.feats.empty()) {
            GameMsgPair open{0, HudFake::State().tourn.feats.begin()->first[0]};
            FrameSendMessage(panel, UI_MSG_OPEN_FEAT_BOARD, &open, nullptr);
        }
        FrameSetPosition(panel, {place.rect.x0, place.rect.y0},
                         {place.rect.x1 - place.rect.x0, place.rect.y1 - place.rect.y0});
        FrameUpdatePositions();
        if (proc == GmPerfProc) {
            // Past the first second the line holds its figures; the sound graph lives with the display.
            HudHost::Tick(GM_PERF_SECONDS + 0.1f);
            printf("perf displays %u graph %s\n", GmPerfGetCount(), GmPerfGetGraph() ? "on" : "off");
        }
        return panel;
    }
    return 0;
}

void HudBenchPrintTree(u32 panel) {
    HudHost::Tick(0.1f);
    PrintFrame(panel, 0);
}

bool HudBenchPanelState(const std::string &field, const std::string &value) {
    HudFakeState &s = HudFake::State();
    HudFakeState::Party &p = s.party;
    const u32 n = (u32)strtoul(value.c_str(), nullptr, 0);
    if (field == "partyid")
        s.partyId = n;
    else if (field == "leader")
        s.partyLeader = n;
    else if (field == "me")
        p.playerId = n;
    else if (field == "members") {
        p.players[0].clear();
        for (u32 id : Numbers(value, ',')) p.players[0].push_back(PartyPlayer{id, 0, 1});
    } else if (field == "maptype")
        s.mapType = n;
    else if (field == "mapflags")
        p.mapFlags = n;
    else if (field == "locked")
        p.locked = n;
    else if (field == "hardmode")
        p.readyValue = n;
    else if (field == "battle") {
        const std::vector<u32> v = Numbers(value, ':');
        if (v.size() != 2) return false;
        PartyCliBattle b{};
        b.battleId = v[0];
        b.kind = v[1];
        p.battles.push_back(b);
    } else if (field == "row") {
        const std::vector<u32> v = Numbers(value, ':');
        if (v.size() != 3) return false;
        s_row = ConstMissionClientData{};
        s_row.partyMin = v[0];
        s_row.partyMax = v[1];
        s_row.playerMax = v[2];
        PtSetMissionRowSource(Row);
    } else if (field == "scores") {
        // The match's score history: MASK:SLICES, each column of the mask a team whose three scores climb
        // and fall at a pace of their own.
        const std::vector<u32> v = Numbers(value, ':');
        if (v.size() != 2 || v[1] > 100000) return false;
        std::vector<u32> values;
        for (u32 column = 0; column < SCORE_COLUMNS; ++column)
            if (v[0] >> column & 1)
                for (u32 slice = 0; slice < v[1]; ++slice)
                    for (u32 type = 0; type < SCORE_SLICE_VALUES; ++type) {
                        const u32 phase = (slice * (column + 1) + type * 40) % 510;
                        values.push_back(phase < 256 ? phase : 509 - phase);
                    }
        if (!ScoreTableReset(v[1], v[0], (u32)values.size(), values.data())) return false;
        FrameBroadcastMessage(UI_MSG_SCORE_HISTORY_REPLACED, nullptr, nullptr);
    } else if (field == "henchman") {
        p.henchmen[0].push_back(PartyHenchman{n, {}, 0, 0});
    } else if (field == "listing") {
        // A party search listing: ID:CATEGORY:SIZE:LANGUAGE, its leader named "Leader ID".
        const std::vector<u32> v = Numbers(value, ':');
        if (v.size() != 4) return false;
        PartySearchEntry e{};
        e.searchId = v[0];
        e.searchType = v[1];
        e.value5 = v[2];
        e.districtLanguage = v[3];
        e.district = p.district;
        e.level = 20;
        e.primaryProfession = 1 + v[0] % 10;
        e.sortValue = v[0];
        const std::string name = "Leader " + std::to_string(v[0]);
        for (u32 i = 0; i < name.size() && i < PARTY_SEARCH_NAME_CHARS; ++i) e.name[i] = (wchar)name[i];
        p.search[e.searchId] = e;
    } else if (field == "own")
        p.ownSearchId = n;
    else if (field == "tournament") {
        // A running tournament: ID:INSTANCES:ROUND (of 4 rounds), named by text 59773.
        const std::vector<u32> v = Numbers(value, ':');
        if (v.size() != 3) return false;
        MissionCliTournament t{};
        t.tournamentId = v[0];
        t.instanceCount = v[1];
        t.round = v[2];
        t.roundCount = 4;
        t.period = 2;
        t.nameTextId = t.descTextId = 59773;
        s.tourn.tournaments[t.tournamentId] = t;
    } else if (field == "tournparty") {
        // A party of instance 1 of the last tournament added: NAME:OPPONENT (-1 none); named "Party NAME".
        const size_t colon = value.find(':');
        if (colon == std::string::npos || s.tourn.tournaments.empty()) return false;
        MissionCliTournMatch m{};
        const std::string name = "Party " + value.substr(0, colon);
        for (u32 i = 0; i < name.size() && i + 1 < MISSION_TOURNAMENT_NAME_CHARS; ++i) m.name[i] = (wchar)name[i];
        m.opponent = (i32)strtol(value.c_str() + colon + 1, nullptr, 0);
        m.active = 1;
        m.state = 2;
        std::vector<MissionCliTournMatch> &parties = s.tourn.parties[{s.tourn.tournaments.rbegin()->first, 1}];
        m.sequence = (u32)parties.size() + 1;
        parties.push_back(m);
    } else if (field == "featlist") {
        // A feat list arrived just now: FEAT:TYPE:RANKS, the teams named "Team N" with two members each
        // (the even ranks with their member tooltip); the feat board opens on the first feat listed.
        const std::vector<u32> v = Numbers(value, ':');
        if (v.size() != 3 || v[0] >= FEAT_NONE || v[1] >= FEAT_LIST_TYPES) return false;
        static std::vector<std::u16string> s_texts;
        s_texts.reserve(4096);
        HudFakeState::Tourn::FeatList &list = s.tourn.feats[{v[0], v[1]}];
        list.entries.clear();
        for (u32 rank = 0; rank < v[2] && s_texts.size() + 3 < s_texts.capacity(); ++rank) {
            const std::string name = "Team " + std::to_string(rank + 1);
            s_texts.push_back(TextEncode(8, {TextParamText(7, std::u16string(name.begin(), name.end()).c_str())}));
            MissionCliFeat e{};
            e.group = v[0];
            e.set = v[1];
            e.index = rank;
            e.value = rank % 2 == 0;
            e.value2 = 1000 - rank * 37;
            e.text = s_texts.back().c_str();
            e.extraCount = 2;
            s_texts.push_back(u"Ann");
            e.extra[0] = s_texts.back().c_str();
            s_texts.push_back(u"Bo");
            e.extra[1] = s_texts.back().c_str();
            list.entries.push_back(e);
        }
        list.receivedMs = TimeGetMs();
    } else if (field == "henchmen")
        p.knownHenchmen = Numbers(value, ',');
    else if (field == "herodata") {
        // An account's hero: ID:PROFESSION.
        const std::vector<u32> v = Numbers(value, ':');
        if (v.size() != 2) return false;
        CharHeroData h{};
        h.hero = v[0];
        h.profPrimary = v[1];
        h.level = 20;
        p.heroData.push_back(h);
    } else if (field == "game") {
        // An observable game: KEY:CATEGORY:TYPE:MINUTES:MAP, both teams named "Team KEY-1" and "Team KEY-2"
        // in colours 1 and 2.
        const std::vector<u32> v = Numbers(value, ':');
        if (v.size() != 5) return false;
        MissionCliObserveGame g{};
        g.key = v[0];
        g.value3 = v[1];
        g.value4 = v[2];
        g.value2 = v[3];
        g.value1 = v[4];
        g.teamCount = 2;
        for (u32 t = 0; t < 2; ++t) {
            const std::string plain = "Team " + std::to_string(v[0]) + "-" + std::to_string(t + 1);
            const std::u16string wide(plain.begin(), plain.end());
            s_teamNames.push_back(TextEncode(8, {TextParamText(7, wide.c_str())}));
            g.teams[t].value1 = t + 1;
        }
        s.observe.games.push_back(g);
        // The names' storage may move while it grows: point every game at its names again.
        for (u32 i = 0; i < s.observe.games.size(); ++i)
            for (u32 t = 0; t < 2; ++t) s.observe.games[i].teams[t].name = s_teamNames[i * 2 + t].c_str();
    } else if (field == "team") {
        // A team of the observed game: TOKEN:PARTY:COLOUR.
        const std::vector<u32> v = Numbers(value, ':');
        if (v.size() != 3) return false;
        s.observe.tokens.push_back(v[0]);
        s.observe.tokenParties[v[0]] = v[1];
        p.colors[v[1]] = v[2];
    } else if (field == "observer")
        s.observer = n;
    else if (field == "guild") {
        // The own guild: ID:STATUS, named "Guild ID" with the tag "G".
        const std::vector<u32> v = Numbers(value, ':');
        if (v.size() != 2) return false;
        HudFakeState::Guild &g = s.guild;
        g.infoReceived = 1;
        g.myGuildId = v[0];
        g.myRank = g.myRank ? g.myRank : 5;
        g.myName = u"Member 1";
        const std::string name = "Guild " + std::to_string(v[0]);
        g.guilds[v[0]].name.assign(name.begin(), name.end());
        g.guilds[v[0]].tag = u"G";
        g.guilds[v[0]].status = v[1];
        g.guilds[v[0]].hasTabard = true;
        for (u32 i = 0; i < 28; ++i) g.guilds[v[0]].tabard[i] = (u8)(i * 37 + 11);
        g.allianceLeaderId = v[0];
    } else if (field == "rank")
        s.guild.myRank = n;
    else if (field == "member") {
        // A roster member: SLOT:RANK:STATUS:MINUTES, named "Member SLOT".
        const std::vector<u32> v = Numbers(value, ':');
        if (v.size() != 4) return false;
        GuildMember m{};
        const std::string name = "Member " + std::to_string(v[0]);
        for (u32 i = 0; i < name.size() && i + 1 < GUILD_MEMBER_NAME_CHARS; ++i) m.name[i] = m.name2[i] = (wchar)name[i];
        m.slot = v[0];
        m.rank = v[1];
        m.memberValue3 = v[2];
        m.memberValue1 = v[3];
        s.guild.members.push_back(m);
    } else if (field == "bag") {
        // A carried bag of the player's inventory: SLOT:BAG ITEM:ITEM,ITEM,... (0: an empty slot); every item
        // listed is a plain item of the player's inventory (type 2) lying in that bag.
        const size_t colon = value.find(':'), second = value.find(':', colon + 1);
        if (colon == std::string::npos || second == std::string::npos) return false;
        const u32 slot = (u32)strtoul(value.c_str(), nullptr, 0);
        const u32 bagItem = (u32)strtoul(value.c_str() + colon + 1, nullptr, 0);
        if (slot > 4 || !bagItem) return false;
        if (!s.playerInventory) s.playerInventory = 1;
        HudFakeState::Item &bag = s.items[bagItem];
        bag.itemType = 3;
        bag.inventory = s.playerInventory;
        bag.bagSlot = slot;
        s.vendor.bagItems[slot] = bagItem;
        s.bagIds[slot] = (i32)(100 + slot);
        std::vector<u32> &items = s.inventory.bags[slot];
        items = Numbers(value.substr(second + 1), ',');
        for (u32 id : items) {
            if (!id) continue;
            HudFakeState::Item &item = s.items[id];
            item.itemType = item.itemType ? item.itemType : 2;
            item.inventory = s.playerInventory;
            item.holder = slot;
            item.inBag = slot;
        }
    } else
        return false;
    return true;
}

const HudBenchMode g_hudBenchPanel = {
    "panel", nullptr, "a game-view dialog or HUD child by frame name (panel NAME)",
    [](HudFakeState &state) {
        state.mapKind = MISSION_MAP_OUTPOST;
        state.partyId = 1;
        state.partyLeader = 1;
        state.party.playerId = 1;
        state.party.players[0] = {PartyPlayer{1, 0, 1}};
    },
    nullptr, nullptr};
