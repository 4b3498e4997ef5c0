/*
 * Holds the parties of the instance, answers questions about their names, colours and guilds, and
 * turns result messages into labels on the screen. A party message must come first, since the
 * account and guild messages only fill in a party that exists and carries the matching flag. All
 * of it hangs on the mission context in one table, made by the first party message and freed by
 * MissionTeamClear. Parties that share a team token form one team, and the result labels compare
 * tokens to tell the player's own team from others.
 */
#include "game/mission/msnteam.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/cli/mscliseam.h"
#include "game/mission/msrecord.h"
#include "game/const/programmer/constcolor.h"
#include "net/msg/msggamerecv.h"

#include <cstring>

namespace {

// Coded texts of the party names and the result labels.
constexpr u32 TEXT_NONE = 3;
constexpr u32 TEXT_ACCOUNT_PARTY = 8;
constexpr u32 TEXT_GUILD_PARTY = 2654;
constexpr u32 TEXT_NAMED_PARTY = 2656;
constexpr u32 TEXT_DEFEAT_NUMBER = 2652;
constexpr u32 TEXT_SECOND_LINE_14 = 2653;
constexpr u32 ARGB_GREEN = 0xFF00FF00, ARGB_RED = 0xFFFF0000, ARGB_WHITE = 0xFFFFFFFF;
constexpr u32 PLAYER_FLAG_OBSERVING = 0x10;


} // namespace

// The colour lookups go through a seam preset to the constant tables, and constinit has it ready
// before any dynamic initialisation runs.
constinit TSeam<MissionTeamColorProcs> g_missionTeamColorSeam(MissionTeamColorProcs{ConstColorGetTeamLightArgb, ConstColorGetTeamName});

struct MissionTeamAccount {
    u32 value1, value2;
    wchar name[TEAM_NAME_CHARS + 1];
};
struct MissionTeamGuild {
    u32 value1, value2;
    MissionTeamTabard tabard;
    wchar name[TEAM_GUILD_NAME_CHARS + 1];
    wchar tag[TEAM_GUILD_TAG_CHARS + 1];
};
// account and guild stay null until their messages arrive. The party owns both.
struct MissionTeamParty {
    u32 teamToken;
    u32 partyId;
    u32 flags;
    u32 colorIndex;
    u32 territory;
    wchar name[TEAM_NAME_CHARS + 1];
    MissionTeamAccount *account;
    MissionTeamGuild *guild;
};
// The parties by id and in the order they were added; tokens are looked up in that order, so that the
// n-th party of a token is the n-th one added.
struct MissionTeamTable {
    // byId can have null gaps, while order has none, so loops over the parties walk order. Both
    // hold the same pointers, and a party must be freed through only one of them.
    TArray<MissionTeamParty *> byId{16};
    TArray<MissionTeamParty *> order{16};
};

namespace {

// Readers pass false, so a question asked before the first party message gets an empty answer and
// creates no table.
MissionTeamTable *Table(bool make) {
    MissionCliContext *ctx = MissionCliGetContext();
    if (!ctx->teamTable && make) ctx->teamTable = new MissionTeamTable();
    return ctx->teamTable;
}

MissionTeamParty *PartyOf(u32 party) {
    MissionTeamTable *table = Table(false);
    return table && party < table->byId.Count() ? table->byId[party] : nullptr;
}

// The party accessors are meant for the game map only; calling them on another map trips this
// assertion.
void RequireGameMap() {
    ASSERT(MissionCliGetMap() == MISSION_MAP_GAME);
}

void CopyName(wchar *dst, const wchar *src, u32 room) {
    StrCopy(dst, src, room);
}

} // namespace

u32 MissionCliTeamGetPartyCount() {
    RequireGameMap();
    MissionTeamTable *table = Table(false);
    return table ? table->order.Count() : 0;
}

u32 MissionCliTeamGetParty(u32 teamToken, u32 n) {
    RequireGameMap();
    MissionTeamTable *table = Table(false);
    if (!table) return 0;
    for (u32 i = 0; i < table->order.Count(); ++i) {
        if (table->order[i]->teamToken != teamToken) continue;
        // n counts from 0 and drops only on a party of the right token. For tokens 7, 9, 7 in
        // order, token 7 with n = 1 passes the first party, skips the second and returns the
        // third. Past the last match the result is 0.
        if (n-- == 0) return table->order[i]->partyId;
    }
    return 0;
}

void MissionCliTeamListTokens(TArray<u32> *tokens) {
    RequireGameMap();
    MissionTeamTable *table = Table(false);
    if (!table) return;
    // Adds one token per party to what the list already holds, so a team of two parties appears
    // twice.
    for (u32 i = 0; i < table->order.Count(); ++i) tokens->Add(table->order[i]->teamToken);
}

bool MissionCliValidateTeam(u32 teamToken) {
    MissionTeamTable *table = Table(false);
    if (!table) return false;
    for (u32 i = 0; i < table->order.Count(); ++i)
        if (table->order[i]->teamToken == teamToken) return true;
    return false;
}

const wchar *MissionCliPartyGetName(u32 party) {
    RequireGameMap();
    const MissionTeamParty *p = PartyOf(party);
    if (!p) return TextEncodeId(TEXT_NONE);
    // Account data wins over guild data, and the party's own name is used only when neither has
    // arrived, so the name can change as messages come in. The two value accessors below use the
    // same order.
    if (p->account) return TextEncode(TEXT_ACCOUNT_PARTY, {TextParamText(TEXT_PARAM_STR1, p->account->name)});
    if (p->guild)
        return TextEncode(TEXT_GUILD_PARTY, {TextParamText(TEXT_PARAM_STR1, p->guild->name),
                                             TextParamText(TEXT_PARAM_STR1 + 1, p->guild->tag)});
    return TextEncode(TEXT_NAMED_PARTY, {TextParamText(TEXT_PARAM_STR1, p->name)});
}

u32 MissionCliPartyGetColor(u32 party) {
    RequireGameMap();
    const MissionTeamParty *p = PartyOf(party);
    return p ? p->colorIndex : 0;
}

u32 MissionCliGetPartyTag(u32) {
    return 0;
}

u32 MissionCliPartyGetTerritory(u32 party) {
    RequireGameMap();
    const MissionTeamParty *p = PartyOf(party);
    return p ? p->territory : TEAM_TERRITORY_NONE;
}

u32 MissionCliPartyGetValue1(u32 party) {
    RequireGameMap();
    const MissionTeamParty *p = PartyOf(party);
    if (!p) return 0;
    if (p->account) return p->account->value1;
    return p->guild ? p->guild->value1 : 0;
}

u32 MissionCliPartyGetValue2(u32 party) {
    RequireGameMap();
    const MissionTeamParty *p = PartyOf(party);
    if (!p) return 0;
    if (p->account) return p->account->value2;
    return p->guild ? p->guild->value2 : 0;
}

const MissionTeamTabard *MissionCliPartyGetTabard(u32 party) {
    RequireGameMap();
    const MissionTeamParty *p = PartyOf(party);
    // The flag alone is not enough, because the guild data may still be on its way. The pointer
    // leads into the party and is dead after MissionTeamClear.
    return p && (p->flags & TEAM_PARTY_FLAG_TABARD) && p->guild ? &p->guild->tabard : nullptr;
}

void MissionTeamClear(MissionCliContext *ctx) {
    MissionTeamTable *table = ctx->teamTable;
    if (!table) return;
    for (u32 i = 0; i < table->order.Count(); ++i) {
        MissionTeamParty *p = table->order[i];
        delete p->account;
        delete p->guild;
        delete p;
    }
    delete table;
    // A null pointer lets the next party message make a fresh table.
    ctx->teamTable = nullptr;
}

// ---- receive handlers

namespace {

u32 OnParty(const void *record, void *) {
    MsRecord r(record);
    u32 party = r.U32(), token = r.U32(), flags = r.U32(), colour = r.U32(), territory = r.U32();
    const wchar *name = r.Str(TEAM_NAME_CHARS);
    MissionTeamTable *table = Table(true);
    // The first party with an id is kept. Storing a second would leave the first one in order only
    // and count the id twice.
    if (PartyOf(party)) {
        LogPrintfA(2, "MissionTeamOnParty (party %u): Party added already", party);
        return 1;
    }
    auto *p = new MissionTeamParty();
    p->teamToken = token;
    p->partyId = party;
    p->flags = flags;
    p->colorIndex = colour;
    p->territory = territory;
    CopyName(p->name, name, TEAM_NAME_CHARS + 1);
    // With 2 slots and party 5 the array grows to 6, and slots 2 to 4 stay null for PartyOf to
    // report as absent.
    if (table->byId.Count() <= party) {
        u32 old = table->byId.Count();
        table->byId.SetCount(party + 1);
        table->byId.ZeroRange(old, party + 1 - old);
    }
    table->byId[party] = p;
    table->order.Add(p);
    return 1;
}

// The party an information message names, when it carries the matching flag.
MissionTeamParty *Flagged(const char *operation, u32 party, u32 flag) {
    MissionTeamParty *p = PartyOf(party);
    // Refuses data for a party that has not been added or was not announced with this kind of
    // data, so account and guild exist only on parties with their flags.
    if (!p || !(p->flags & flag)) {
        LogPrintfA(2, "%s (party %u): No such party with its flag", operation, party);
        return nullptr;
    }
    return p;
}

u32 OnAccount(const void *record, void *) {
    MsRecord r(record);
    u32 party = r.U32(), value1 = r.U32(), value2 = r.U32();
    const wchar *name = r.Str(TEAM_NAME_CHARS);
    MissionTeamParty *p = Flagged("MissionTeamOnAccount", party, TEAM_PARTY_FLAG_ACCOUNT);
    if (!p) return 1;
    // A repeated message overwrites the data in place, so nothing is allocated twice.
    if (!p->account) p->account = new MissionTeamAccount();
    p->account->value1 = value1;
    p->account->value2 = value2;
    CopyName(p->account->name, name, TEAM_NAME_CHARS + 1);
    return 1;
}

u32 OnGuild(const void *record, void *) {
    MsRecord r(record);
    u32 party = r.U32();
    MissionTeamTabard tabard;
    // The tabard words come before the two values in the record, so they have to be read first.
    for (u32 &word : tabard.words) word = r.U32();
    u32 value1 = r.U32(), value2 = r.U32();
    const wchar *name = r.Str(TEAM_GUILD_NAME_CHARS);
    const wchar *tag = r.Str(6);
    MissionTeamParty *p = Flagged("MissionTeamOnGuild", party, TEAM_PARTY_FLAG_GUILD);
    if (!p) return 1;
    if (!p->guild) p->guild = new MissionTeamGuild();
    p->guild->tabard = tabard;
    p->guild->value1 = value1;
    p->guild->value2 = value2;
    CopyName(p->guild->name, name, TEAM_GUILD_NAME_CHARS + 1);
    CopyName(p->guild->tag, tag, TEAM_GUILD_TAG_CHARS);
    return 1;
}

const MissionTeamParty *FirstOfToken(u32 token) {
    MissionTeamTable *table = Table(false);
    // Token 0 means no team. For a real token the first party added stands for the whole team, and
    // its colour is used.
    if (!table || !token) return nullptr;
    for (u32 i = 0; i < table->order.Count(); ++i)
        if (table->order[i]->teamToken == token) return table->order[i];
    return nullptr;
}

struct Label {
    u32 text = 0; // 0: no label
    const wchar *second = nullptr;
    u32 colour = 0;
};

} // namespace

// Each kind yields either a finished text or a text id in label, and both are settled after the
// switch. Observers mostly get texts that name the team, players get texts about their own side or
// the other.
u32 MissionTeamOnResultLabel(const void *record, void *) {
    MsRecord r(record);
    u32 kind = r.U32(), token = r.U32();
    MissionCliContext *ctx = MissionCliGetContext();
    const MissionTeamParty *team = FirstOfToken(token);
    const MissionTeamParty *own = PartyOf(g_missionPartyCliSeam.Get()->partyCliGetMyPartyId());
    // Tokens are compared, not party ids, so another party on the player's team counts as own.
    const bool ownTeam = team && own && team->teamToken == own->teamToken;
    const bool observing = (ctx->playerFlags & PLAYER_FLAG_OBSERVING) != 0;
    const MissionTeamColorProcs *colours = g_missionTeamColorSeam.Get();
    u32 colour;
    // A player sees green for the own team and red for others. An observer sees the team's light
    // colour, or green when there is no team or its colour index is 0.
    if (!observing || !team) colour = ownTeam || observing ? ARGB_GREEN : ARGB_RED;
    else colour = team->colorIndex ? colours->teamLightArgb(team->colorIndex) : ARGB_GREEN;
    const u32 nameText = team && team->colorIndex ? colours->teamNameText(team->colorIndex) : TEXT_NONE;
    const TextCoded *teamName = TextEncodeId(nameText);

    Label label;
    const wchar *text = nullptr;
    // A: own team, B: another team (not observing); C: observing, with the team's name.
    auto triple = [&](u32 a, u32 b, u32 c) {
        // The observer's text takes the team name as a parameter, so it is encoded here; the plain
        // ones only leave an id.
        if (observing) text = TextEncode(c, {TextParamCoded(TEXT_PARAM_CODED1, teamName)});
        else label.text = ownTeam ? a : b;
        label.colour = colour;
    };
    switch (kind) {
    case 0:
    case 1:
        // These two kinds are shown only to a player of the team concerned; for others the label
        // stays empty and nothing is sent.
        if (ownTeam && !observing) label = {kind == 0 ? 2628u : 2629u, nullptr, ARGB_RED};
        break;
    case 2: triple(2630, 2631, 2632); break;
    case 3: triple(37712, 54519, 54520); break;
    case 5: triple(2633, 2634, 2635); break;
    case 9: triple(2643, 2644, 2645); break;
    case 4:
        // Observing is not tested here: an observer whose own party is on the team gets the plain
        // text.
        if (ownTeam) label.text = 2636;
        else text = TextEncode(2638, {TextParamCoded(TEXT_PARAM_CODED1, teamName)});
        label.colour = colour;
        break;
    case 6:
        // A player of another team gets neither text nor id, so no label appears.
        if (observing) text = TextEncode(2640, {TextParamCoded(TEXT_PARAM_CODED1, teamName)});
        else if (ownTeam) label.text = 2639;
        label.colour = observing ? colour : ARGB_RED;
        break;
    case 7: label = {2641, nullptr, ARGB_WHITE}; break;
    case 8: label = {2642, nullptr, ARGB_WHITE}; break;
    case 10: label = {28139, nullptr, colour}; break;
    case 11:
    case 12: {
        // The colours run the other way here: red for the own team, green for another, white for
        // an observer of another team.
        u32 c = ownTeam ? ARGB_RED : observing ? ARGB_WHITE : ARGB_GREEN;
        if (kind == 12) label = {58608, nullptr, c};
        else if (observing) text = TextEncode(54747, {TextParamCoded(TEXT_PARAM_CODED1, teamName)});
        else label.text = ownTeam ? 54746 : 54745;
        label.colour = c;
        break;
    }
    case 14: label = {2646, TextEncodeId(TEXT_SECOND_LINE_14), ARGB_WHITE}; break;
    case 15: label = {2647, nullptr, ARGB_WHITE}; break;
    case 16:
    case 17:
        if (observing) {
            text = TextEncode(kind == 16 ? 2649 : 2651, {TextParamCoded(TEXT_PARAM_CODED1, teamName)});
            label.colour = colour;
        } else if (ownTeam) {
            label.text = kind == 16 ? 2648 : 2650;
            label.colour = colour;
            u32 type = MissionCliGetMapType();
            // The second line with the defeat number is left out on map types 0, 3 and 16.
            if (type != 0 && type != 3 && type != 16)
                label.second = TextEncode(TEXT_DEFEAT_NUMBER, {TextParamNumber(TEXT_PARAM_NUM1, ctx->defeatLabel)});
        }
        break;
    default: break;
    }
    // A finished text takes precedence over an id. With neither, the handler returns without a
    // broadcast, which is how kinds outside the switch end too.
    if (!text && label.text) text = TextEncodeId(label.text);
    if (!text) return 1;
    UiMsgShowLabel msg = {text, label.second, 0, -1.0f, label.colour};
    FrameBroadcastMessage(UI_MSG_SHOW_LABEL, &msg, nullptr);
    return 1;
}

void MissionTeamRegister() {
    static const MsnTeamRecvProcs s_procs = {OnAccount, OnParty, OnGuild};
    g_msnTeamRecvSeam.Register(&s_procs);
}
