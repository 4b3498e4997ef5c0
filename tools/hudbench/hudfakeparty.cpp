// The recording stand-ins of the party panels' calls: the party client's parties, invitations, battles and
// requests, the character client's heroes, pets and henchmen, the mission client's map flags and party
// names. Requests are logged ("PartyCliInviteName Ann") and leave the state as it is: tests and scripts
// send what the client would broadcast.
#include "base/rtl/array.h"
#include "game/const/constmissioncli.h"
#include "game/seam/charseam.h"
#include "game/ui/uiseam.h"
#include "tools/hudbench/hudfake.h"

#include <cstdarg>
#include <cstdio>

namespace {

HudFakeState::Party &P() {
    return HudFake::State().party;
}
HudFakeState::Observe &O() {
    return HudFake::State().observe;
}

// The attribute lets the compiler check the arguments against the format string. It stands on a
// separate declaration because GCC does not accept it in this position on a definition.
void Log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char *format, ...) {
    // vsnprintf cuts a longer line to 511 characters and still terminates it, so a long search
    // text may lose its end and the values logged after it.
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    HudFake::Calls().push_back(line);
}

// Control characters become '?' as well as units of 128 and above, so a text with a line break
// still takes one line in the log: "a", newline, "b" gives "a?b".
std::string Narrow(const wchar *text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 128 && *text >= 32 ? (char)*text : '?';
    return out;
}

// Null means either an unknown party or an index past its end, which lets callers loop from 0
// until null without asking for the count.
template <typename T> const T *At(const std::map<u32, std::vector<T>> &table, u32 party, u32 index) {
    auto it = table.find(party);
    return it != table.end() && index < it->second.size() ? &it->second[index] : nullptr;
}
template <typename T> u32 CountOf(const std::map<u32, std::vector<T>> &table, u32 party) {
    auto it = table.find(party);
    return it != table.end() ? (u32)it->second.size() : 0;
}

// The earlier procedures are kept at file scope because Player is a plain function with the
// table's signature and has nowhere else to find them.
const PartyPlayer *(*s_ownPlayers)(u32, u32) = nullptr;
u32 (*s_heroOf)(u32) = nullptr;

// Once the state has an entry for a party, even an empty one, it alone answers. The two sources
// are never mixed within one party.
const PartyPlayer *Player(u32 party, u32 index) {
    if (P().players.count(party)) return At(P().players, party, index);
    return s_ownPlayers ? s_ownPlayers(party, index) : nullptr;
}
// Counts by asking for each index until the answer is null, so it also fits players who come from
// the earlier procedure. Their indices must therefore run from 0 without gaps.
u32 PlayerCount(u32 party) {
    u32 n = 0;
    while (Player(party, n)) ++n;
    return n;
}

} // namespace

void HudFake::FillParty(UiPartyCliProcs *party, GameCharCliProcs *character, MissionCliProcs *mission) {
    // Must be read before the next line replaces it; otherwise Player would call itself for
    // parties the state lacks.
    s_ownPlayers = party->partyCliGetPlayer;
    party->partyCliGetPlayer = Player;
    party->partyCliGetPlayerCount = PlayerCount;
    party->partyCliGetHeroCount = [](u32 p) { return CountOf(P().heroes, p); };
    party->partyCliGetHenchmanCount = [](u32 p) { return CountOf(P().henchmen, p); };
    party->partyCliGetMinionCount = [](u32 p) { return CountOf(P().minions, p); };
    party->partyCliGetHero = [](u32 p, u32 i) { return At(P().heroes, p, i); };
    party->partyCliGetHenchman = [](u32 p, u32 i) { return At(P().henchmen, p, i); };
    party->partyCliGetMinion = [](u32 p, u32 i) { return At(P().minions, p, i); };
    // The test with count comes first because operator[] would add an entry for an unknown party,
    // and a mere query would change the state.
    party->partyCliGetPartyValue = [](u32 p) -> u32 { return P().extra.count(p) ? P().extra[p] : 0; };
    // Searches through Player, so it also finds players known only to the earlier procedure. The
    // index is optional and is left untouched when the player is not found.
    party->partyCliFindPlayer = [](u32 p, u32 player, u32 *index) {
        for (u32 i = 0; const PartyPlayer *pl = Player(p, i); ++i)
            if (pl->playerId == player) {
                if (index) *index = i;
                return true;
            }
        return false;
    };
    // Looks for the agent id among the state's henchmen only; there is no earlier procedure to
    // ask.
    party->partyCliFindHenchman = [](u32 p, u32 agent, u32 *index) {
        for (u32 i = 0; const PartyHenchman *h = At(P().henchmen, p, i); ++i)
            if (h->agentId == agent) {
                if (index) *index = i;
                return true;
            }
        return false;
    };
    party->partyCliIsMembershipLocked = [] { return P().locked != 0; };
    party->partyCliIsInMissionState = [] { return P().inMission != 0; };
    party->partyCliIsHardMode = [] { return P().hardMode; };
    // The party is ignored: readiness is kept by player id alone.
    party->partyCliIsPlayerReady = [](u32, u32 player) { return P().readyPlayers.count(player) != 0; };
    party->partyCliIsPlayerInvited = [](u32 player) { return P().invited.count(player) != 0; };
    // The caller's array is emptied first, so its former content is replaced and not added to.
    party->partyCliGetInvitesReceived = [](TArray<u32> *ids) {
        ids->Clear();
        for (u32 id : P().invitesIn) ids->Add(id);
    };
    party->partyCliGetInvitesSent = [](TArray<u32> *ids) {
        ids->Clear();
        for (u32 id : P().invitesOut) ids->Add(id);
    };
    party->partyCliGetTargetCaller = [](u32 n) -> const PartyPlayer * {
        return n < P().callers.size() ? &P().callers[n] : nullptr;
    };
    party->partyCliBattleGet = [](u32 id) -> const PartyCliBattle * {
        for (const PartyCliBattle &b : P().battles)
            if (b.battleId == id) return &b;
        return nullptr;
    };
    // The cursor is a position in the battle list, whereas partyCliBattleGet looks for the
    // battle's own id. At the end the cursor stays put and the answer stays null.
    party->partyCliBattleGetNext = [](u32 *cursor) -> const PartyCliBattle * {
        return *cursor < P().battles.size() ? &P().battles[(*cursor)++] : nullptr;
    };
    // The narrowed string is a temporary that lives until the end of the call, long enough for Log
    // to format it.
    party->partyCliInviteName = [](const wchar *name) { Log("PartyCliInviteName %s", Narrow(name).c_str()); };
    party->partyCliInvitePlayer = [](u32 v) { Log("PartyCliInvitePlayer %u", v); };
    party->partyCliInviteAgent = [](u32 v) { Log("PartyCliInviteAgent %u", v); };
    party->partyCliAcceptInvite = [](u32 v) { Log("PartyCliAcceptInvite %u", v); };
    party->partyCliDeclineInvite = [](u32 v) { Log("PartyCliDeclineInvite %u", v); };
    party->partyCliCancelInvite = [](u32 v) { Log("PartyCliCancelInvite %u", v); };
    party->partyCliSendLeaderValue1 = [](u32 v) { Log("PartyCliSendLeaderValue1 %u", v); };
    party->partyCliSendLeaderValue2 = [](u32 v) { Log("PartyCliSendLeaderValue2 %u", v); };
    party->partyCliLeave = [] { Log("PartyCliLeave"); };
    party->partyCliSetHardMode = [](u32 v) { Log("PartyCliSetHardMode %u", v); };
    party->partyCliSendOption = [](u32 v) { Log("PartyCliSendOption %u", v); };
    party->partyCliSetReady = [] { Log("PartyCliSetReady"); };
    party->partyCliClearReady = [] { Log("PartyCliClearReady"); };
    party->partyCliRequestMission = [](u32 map, u32 value, u32 option) {
        Log("PartyCliRequestMission %u %u %u", map, value, option);
    };
    party->partyCliRequestMissionDefault = [](u32 v) { Log("PartyCliRequestMissionDefault %u", v); };
    party->partyCliJoinBattle = [](u32 id, const wchar *text) {
        Log("PartyCliJoinBattle %u \"%s\"", id, Narrow(text).c_str());
    };
    party->partyCliJoinBattleByTournament = [](u32 v) { Log("PartyCliJoinBattleByTournament %u", v); };
    party->partyCliRequestFormation = [] { Log("PartyCliRequestFormation"); };
    party->partyCliAcceptRedirect = [] { Log("PartyCliAcceptRedirect"); };

    party->partyCliSearchGetOwnId = [] { return P().ownSearchId; };
    party->partyCliSearchGetParty = [](u32 id) -> const PartySearchEntry * {
        auto it = P().search.find(id);
        return it != P().search.end() ? &it->second : nullptr;
    };
    party->partyCliSearchGetNext = [](u32 *cursor) -> const PartySearchEntry * {
        // The cursor is the lowest id still to be visited, not a position, so the walk survives
        // entries being added or removed between calls. With ids 3 and 8, cursor 0 returns 3 and
        // becomes 4, then returns 8 and becomes 9, then ends with null.
        auto it = P().search.lower_bound(*cursor);
        if (it == P().search.end()) return nullptr;
        *cursor = it->first + 1;
        return &it->second;
    };
    party->partyCliSearchHasIncoming = [](u32 id) { return P().searchIn.count(id) != 0; };
    party->partyCliSearchHasOutgoing = [](u32 id) { return P().searchOut.count(id) != 0; };
    party->partyCliSearchRequest = [](u32 v) { Log("PartyCliSearchRequest %u", v); };
    party->partyCliSearchCancelRequest = [](u32 v) { Log("PartyCliSearchCancelRequest %u", v); };
    party->partyCliSearchSendOwnValue = [](u32 v) { Log("PartyCliSearchSendOwnValue %u", v); };
    party->partyCliSearchSendText = [](u32 category, const wchar *text, u32 id) {
        Log("PartyCliSearchSendText %u \"%s\" %u", category, Narrow(text).c_str(), id);
    };
    party->partyCliSearchSendLeaderRequest = [] { Log("PartyCliSearchSendLeaderRequest"); };

    // Walks heroData, the list of hero records, which is separate from the heroes placed in
    // parties that partyCliGetHero reads.
    character->charCliHeroDataEnum = [](u32 *cursor) -> const CharHeroData * {
        return *cursor < P().heroData.size() ? &P().heroData[(*cursor)++] : nullptr;
    };
    // A hero without a record counts as not disabled.
    character->charCliHeroIsDisabled = [](u32 hero) {
        for (const CharHeroData &h : P().heroData)
            if (h.hero == hero) return (h.flags & CHAR_HERO_FLAG_DISABLED) != 0;
        return false;
    };
    // Counts the heroes stored under party 0, so a test that files its heroes under another party
    // number gets 0 here.
    character->charCliHeroGetActiveCount = [] { return CountOf(P().heroes, 0); };
    // Hero ids the party state names, else the HUD's own answer.
    s_heroOf = character->charCliHeroGetByAgent;
    character->charCliHeroGetByAgent = [](u32 agent) -> u32 {
        // An agent entered with hero id 0 answers 0 at once; only an agent with no entry reaches
        // the earlier procedure.
        if (P().heroIds.count(agent)) return P().heroIds[agent];
        return s_heroOf ? s_heroOf(agent) : 0;
    };
    // Only the agent id is filled in; the record's other fields are zero or null. On false the
    // output is not written, and a null output turns the call into a plain test.
    character->charCliPetGet = [](u32 agent, CharPetData *out) {
        for (u32 pet : P().pets)
            if (pet == agent) {
                if (out) *out = CharPetData{agent, 0, nullptr, 0, 0, 0, 0};
                return true;
            }
        return false;
    };
    // The returned agent doubles as the continue flag and 0 marks the end, so an agent id of 0 in
    // the pet list would stop a caller's loop early.
    character->charCliPetEnum = [](u32 *cursor, CharPetData *out) -> u32 {
        if (*cursor >= P().pets.size()) return 0;
        const u32 agent = P().pets[(*cursor)++];
        if (out) *out = CharPetData{agent, 0, nullptr, 0, 0, 0, 0};
        return agent;
    };
    // The cursor is the last id returned, not a position. With ids 2, 5 and 9 in that order,
    // cursor 0 gives 2, then 5, then 9, then 0 for the end. An id that comes after a larger one
    // would be skipped, so the list has to be in ascending order.
    character->charCliKnownIdEnum = [](u32 cursor) -> u32 {
        for (u32 id : P().knownHenchmen)
            if (id > cursor) return id;
        return 0;
    };
    character->charCliGetPartyReadyValue = [] { return P().readyValue; };
    // Reports success without adding the hero, so the active count stays the same until the test
    // changes the party's heroes.
    character->charCliSendHeroAdd = [](u32 hero) -> u32 {
        Log("CharCliSendHeroAdd %u", hero);
        return 1;
    };
    character->charCliSendHeroKick = [](u32 hero) -> u32 {
        Log("CharCliSendHeroKick %u", hero);
        return 1;
    };

    character->charCliHeroGetMaxActive = [] { return P().heroMaxActive; };
    character->charCliAgentGetMonsterFlags = [](u32 agent) -> u32 {
        return P().monsterFlags.count(agent) ? P().monsterFlags[agent] : 0;
    };

    mission->missionCliGetMapFlags = [] { return P().mapFlags; };
    // An unnamed party answers null, not an empty string, so a caller can tell the two apart.
    mission->missionCliPartyGetName = [](u32 party) -> const wchar * {
        auto it = P().names.find(party);
        return it != P().names.end() ? it->second.c_str() : nullptr;
    };
    mission->missionCliPartyGetColor = [](u32 party) -> u32 { return P().colors.count(party) ? P().colors[party] : 0; };
    mission->missionCliGetPartyTag = [](u32) -> u32 { return 0; };
    mission->missionCliGetPlayerId = [] { return P().playerId; };
    mission->missionCliGetDistrict = [] { return P().district; };
    mission->missionCliGetDistrictLanguage = [] { return P().districtLanguage; };

    // The observer panels: requests are logged; the table answers from the state.
    character->charCliSendOut30 = [](u32 value) { Log("CharCliSendOut30 %u", value); };
    character->charCliObserverRefresh = [] { Log("CharCliObserverRefresh"); };
    mission->missionCliObserveGetCount = [] { return (u32)O().games.size(); };
    // Takes the position in the games list, while missionCliObserveFindGame below takes the game's
    // key; the two numbers need not agree.
    mission->missionCliObserveGetGame = [](u32 index) -> const MissionCliObserveGame * {
        return index < O().games.size() ? &O().games[index] : nullptr;
    };
    mission->missionCliObserveFindGame = [](u32 key) -> const MissionCliObserveGame * {
        for (const MissionCliObserveGame &game : O().games)
            if (game.key == key) return &game;
        return nullptr;
    };
    mission->missionCliObserveRefresh = [] { Log("MissionCliObserveRefresh"); };
    mission->missionCliObserveRequest = [](u32 key) { Log("MissionCliObserveRequest %u", key); };
    // The observer's teams first, then the match teams the HUD's fake set before (HudFakeState::teams).
    static void (*s_teamTokens)(TArray<u32> *);
    static u32 (*s_teamParty)(u32, u32);
    s_teamTokens = mission->missionCliTeamListTokens;
    s_teamParty = mission->missionCliTeamGetParty;
    mission->missionCliTeamListTokens = [](TArray<u32> *tokens) {
        tokens->Clear();
        for (u32 token : O().tokens) tokens->Add(token);
        // The earlier procedure receives the list with the observer's tokens already in it, so it
        // has to append; one that cleared the list would drop them.
        if (s_teamTokens) s_teamTokens(tokens);
    };
    mission->missionCliTeamGetParty = [](u32 token, u32 n) -> u32 {
        // The observer's table holds one party for each token, so it answers only for n = 0. A
        // query for n = 1 goes to the earlier procedure even when the token is the observer's.
        if (n == 0 && O().tokenParties.count(token)) return O().tokenParties[token];
        return s_teamParty ? s_teamParty(token, n) : 0;
    };
    mission->missionCliPartyGetTabard = [](u32 party) -> const MissionTeamTabard * {
        auto it = O().tabards.find(party);
        return it != O().tabards.end() ? &it->second : nullptr;
    };
}
