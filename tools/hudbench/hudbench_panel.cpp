// hudbench panel NAME: a dialog or HUD child the game view creates by frame name through its panel seam (the
// party window "Party", "PartyBattle", "DlgRedirect", ...), opened in the stand-in of the game view; the
// script's state fields set the stand-ins' parties; --tree prints the panel's frames.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "game/const/constmission.h"
#include "game/char/cli/chclicontext.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/party/ptparty.h"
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
};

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
    const std::u16string wide(name, name + strlen(name));
    const FrameProc proc = GmViewPanelFind(wide.c_str());
    if (!proc) return 0;
    for (const PanelPlace &place : s_places) {
        if (wide != place.name) continue;
        const u32 panel = FrameCreate(view, 32, place.code, proc, nullptr, place.name);
        FrameSetPosition(panel, {place.rect.x0, place.rect.y0},
                         {place.rect.x1 - place.rect.x0, place.rect.y1 - place.rect.y0});
        FrameUpdatePositions();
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
    else if (field == "henchmen")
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
