// tnworld: the client's game clients run by hand against the test peers. It takes tnlogin's road (a login
// through tnpeer_portal, a play on tnpeer_auth, the join of tnpeer_game), then lets the game server's
// messages drive the clients: the agent simulation (moved by this tool's frames until the game view does),
// and the game clients as they come. Definitions that no client claims get a printing factory.
//
//   tnworld --authsrv 127.0.0.1:PORT --portal 127.0.0.1:PORT --email ADDRESS [--print TOPIC[,TOPIC...]]
//           [--world X0,Y0,X1,Y1] [--stay SECONDS] [--until-created N] [--until-printed WORDS]
//           [--timeout SECONDS]
//           [--walk X,Y] [--turn RATE] [--friend NAME] [--say TEXT]
//
// Topics: agents (what happens to every agent, and where they all are each second), map (the mission client's
// map, kind, district and player whenever they change), trade (the trade client's flags, waiting request and
// both offers whenever they change), inventory (the player's inventory: gold, weapon sets, every bag with its
// items and the equipment, once it has stayed the same for half a second), walk (the controlled character's
// position at every pass that moved it, and the walking and report messages 59-62 and 69 the character client
// sends), char (the character client's tables: the account, the players, the controlled character with its
// pools, equipment, professions, attributes, buffs and morale, the quest log, markers and explored map, the
// mission bits, stats, titles, named values, the score chart and a game map's parties, once they have stayed
// the same for half a second), chat (the friend list's changes and every chat line with its channel, the
// coded text shown as its string id and literal parts, from the game server and from the authentication
// server's whispers and notices, and the server's speech, hints, labels, dialogs and merchant pages;
// --friend NAME asks that server to add a friend once joined, --say TEXT sends a chat line then), party (the
// party client: the own party, its invitations, battles and the party search, whenever they change), guild
// (the guild client: the own guild, roster, invitations, history, message of the day, alliance and
// territories, whenever they change), mission (the mission client's map and district, its clock, objectives
// and score entries, whenever they change). --walk and
// --turn hand the player's agent to the character client (which then
// claims definition 1); once the server has given the client its character (the player setup), they walk it
// to the point (CharCliControlledWalkTo: along its path, with message 60 to the server) or turn it at the
// rate
// (-1 to 1). The map the game view would load for the instance is a default map here (6144 units square
// about the origin), so walk targets lie inside it. --world is the agents' rectangle (-60000 to 60000 both
// ways by default). It
// runs until Ctrl+C (or SIGTERM), --stay seconds after the join, until N agents have been created, or until
// a topic has printed the words of --until-printed; then it leaves the game server. The password comes from
// the environment variable TN_LOGIN_PASSWORD, as for tnlogin. tools/peers/world-local.sh runs it with the
// peers.
#include "base/os/exe/exetime.h"
#include "engine/agent/agint.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "game/char/charmsg.h"
#include "game/char/charpool.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chcliattrib.h"
#include "game/char/cli/chclibase.h"
#include "game/char/cli/chclibuff.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclimorale.h"
#include "game/char/cli/chcliprof.h"
#include "game/char/cli/chcliquest.h"
#include "game/char/cli/chclireq.h"
#include "game/char/cli/chcliseam.h"
#include "game/comm/commcli.h"
#include "game/const/constdefs.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/msnteam.h"
#include "game/net/cli/gcapi.h"
#include "game/party/cli/pyclimsg.h"
#include "game/party/cli/pycliparty.h"
#include "game/pref/prapi.h"
#include "game/trade/cli/trdcliapi.h"
#include "game/world/chat/ctchatlog.h"
#include "game/world/friend/friendapi.h"
#include "game/world/guild/gucliapi.h"
#include "game/world/guild/gucliint.h"
#include "tools/peers/login/tnroad.h"
#include "tools/toolargs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t s_quit;

// What the topics print goes through Print and Flush, so that --until-printed can watch it: the run ends
// after the first flushed text that holds the watched words.
std::string s_text;
const char *s_until;
bool s_untilSeen;

[[gnu::format(printf, 1, 2)]] void Print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    char line[512];
    const int n = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (n > 0) s_text.append(line, std::min((size_t)n, sizeof(line) - 1));
}

void Flush() {
    if (s_until && s_text.find(s_until) != std::string::npos) s_untilSeen = true;
    fputs(s_text.c_str(), stdout);
    fflush(stdout);
    s_text.clear();
}
bool s_printAgents;
bool s_printMap;
bool s_printTrade;
bool s_printInventory;
bool s_printWalk;
bool s_printChar;
bool s_printChat;
bool s_printParty;
bool s_printGuild;
bool s_printMission;
const char *s_friend;
const char *s_say;
// The character client's part: walk to a point, turn at a rate, once its character is there.
bool s_walk, s_turn, s_walked;
float s_walkTo[2], s_turnRate;

// The character channel's messages go to the game connection; the walking ones are printed first.
void SendPrinted(u32 bytes, const void *record) {
    u32 id = 0;
    if (bytes >= 4) memcpy(&id, record, 4);
    if (s_printWalk && ((id >= 59 && id <= 62) || id == 69)) {
        Print("tnworld: out %u", id);
        for (u32 at = 4; at + 4 <= bytes && at < 28; at += 4) {
            u32 word;
            float f;
            memcpy(&word, (const u8 *)record + at, 4);
            memcpy(&f, &word, 4);
            // Positions and angles are floats; planes and small values words.
            if (word > 0x00FFFFFF && std::isfinite(f))
                Print(" %.2f", f);
            else
                Print(" %u", word);
        }
        Print("\n");
        Flush();
    }
    g_charMsgGcSeam.Defaults().send(bytes, record);
}
const CharMsgGcProcs s_printedGc = {SendPrinted};

// Once the server has given the client its character (the player setup), walks or turns it once.
void DriveCharacter() {
    CharObject *object = CharCliGetContext()->playerControlledChar;
    if (!object || s_walked) return;
    s_walked = true;
    if (s_turn) CharTurn(object, s_turnRate);
    if (s_walk) {
        Print("tnworld: walk to (%.1f, %.1f) from agent %u\n", s_walkTo[0], s_walkTo[1], object->m_agent);
        Flush();
        CharCliControlledWalkTo(CharCliPoint{s_walkTo[0], s_walkTo[1], 0, 0});
    }
}

// The controlled character's position, printed when it moved.
void PrintWalk() {
    static float s_last[2] = {INFINITY, INFINITY};
    CharObject *object = CharCliGetContext()->playerControlledChar;
    if (!object || !AgentExists(object->m_agent)) return;
    float x, y;
    AgentGetPositionXy(&x, &y, object->m_agent);
    if (x == s_last[0] && y == s_last[1]) return;
    s_last[0] = x;
    s_last[1] = y;
    Print("tnworld: walk %u ms (%.1f, %.1f)\n", AgentGetTime(), x, y);
    Flush();
}

// The mission client's instance, printed when it changes.
void PrintMap() {
    static u32 s_last[4] = {MISSIONS, MISSION_MAPS, 0xFFFFFFFF, 0};
    u32 now[4] = {MissionCliGetMapId(), MissionCliGetMap(), MissionCliGetDistrict(), MissionCliGetPlayerId()};
    if (!memcmp(now, s_last, sizeof(now))) return;
    memcpy(s_last, now, sizeof(now));
    Print("tnworld: map %u kind %u district %d player %u\n", now[0], now[1], (int)now[2], now[3]);
    Flush();
}

// The trade client's state, printed when it changes: "flags F pending P player G gold [item x n ...]
// partner G gold [...]".
void PrintTrade() {
    static std::string s_last;
    std::string now;
    char word[64];
    snprintf(word, sizeof(word), "flags %u pending %u", TradeCliGetFlags(),
             TradeCliIsRequestPending() ? 1 : 0);
    now = word;
    const char *const sides[] = {"player", "partner"};
    for (u32 side = 0; side < 2; ++side) {
        u32 gold = 0, count = 0;
        const TradeOfferEntry *entries = nullptr;
        (side ? TradeCliGetPartnerOffer : TradeCliGetPlayerOffer)(&gold, &count, &entries);
        snprintf(word, sizeof(word), " %s %u gold", sides[side], gold);
        now += word;
        for (u32 i = 0; i < count; ++i) {
            snprintf(word, sizeof(word), " %u x %u", entries[i].item, entries[i].quantity);
            now += word;
        }
    }
    if (now == s_last) return;
    s_last = now;
    Print("tnworld: trade %s\n", now.c_str());
    Flush();
}
u32 s_created;

// The player's inventory as lines of text; empty while there is none.
std::string DumpInventory() {
    if (!ItemCliHasPlayerInventory()) return "";
    char line[256];
    std::string out;
    ItemCliEquipSet set;
    ItemCliGetEquipSetItems(ItemCliGetEquipSet(), &set);
    snprintf(line, sizeof(line), "tnworld: inventory %u gold %u storage %u set %u (weapon %u, off-hand %u)\n",
             ItemCliGetPlayerInventoryId(), ItemCliGetGold(), ItemCliGetGoldStorage(), ItemCliGetEquipSet(),
             set.weapon, set.offHand);
    out += line;
    auto item = [&](u32 id) {
        const ItemCliData *data = ItemCliGetData(id);
        snprintf(line, sizeof(line), " %u (type %u, quantity %u)", id, data ? data->type : 0,
                 ItemCliGetQuantity(id));
        out += line;
    };
    for (u32 bagSlot = 0; bagSlot < ITEM_BAG_SLOTS; ++bagSlot) {
        const u32 size = ItemCliBagSlotGetSize(bagSlot);
        if (!size) continue;
        snprintf(line, sizeof(line), "tnworld: bag slot %u bag %u, %u of %u:", bagSlot,
                 ItemCliBagSlotGetBagId((i32)bagSlot), ItemCliBagSlotGetItemCount(bagSlot), size);
        out += line;
        TArray<u32> ids;
        ItemCliBagSlotGetItems(bagSlot, &ids);
        for (u32 i = 0; i < ids.Count(); ++i)
            if (ids[i]) {
                snprintf(line, sizeof(line), " [%u]", i);
                out += line;
                item(ids[i]);
            }
        out += "\n";
    }
    out += "tnworld: equipment:";
    for (u32 slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        bool visible = false;
        if (u32 id = ItemCliInventoryGetEquipped(ItemCliGetPlayerInventoryId(), slot, &visible)) {
            snprintf(line, sizeof(line), " [%u%s]", slot, visible ? "" : ", hidden");
            out += line;
            item(id);
        }
    }
    out += "\n";
    return out;
}

// A dump printed once it has stayed the same for half a second after a change, or at once (final) when it
// differs from what was printed last.
struct SettledDump {
    std::string printed, pending;
    u32 since = 0;

    void Take(const std::string &dump, u32 nowMs, bool final) {
        if (dump != pending) {
            pending = dump;
            since = nowMs;
        }
        if (pending != printed && (final || nowMs - since >= 500)) {
            printed = pending;
            s_text += printed;
            Flush();
        }
    }
};

void PrintInventory(u32 nowMs, bool final = false) {
    static SettledDump s_dump;
    s_dump.Take(DumpInventory(), nowMs, final);
}

// The literal text of a coded or plain string (control words left out), "-" for none.
std::string Plain(const wchar *text) {
    if (!text) return "-";
    std::string out;
    for (; *text; ++text) {
        const u32 c = *text;
        if (c < 0x20) continue;
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | c >> 6);
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xE0 | c >> 12);
            out += (char)(0x80 | (c >> 6 & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Appends a formatted piece to a dump.
[[gnu::format(printf, 2, 3)]] void Add(std::string *out, const char *format, ...) {
    va_list args;
    va_start(args, format);
    char piece[512];
    const int n = vsnprintf(piece, sizeof(piece), format, args);
    va_end(args);
    if (n > 0) out->append(piece, std::min((size_t)n, sizeof(piece) - 1));
}

// The set bits of a bit set's words, as "3 5".
std::string Bits(const TArray<u32> &words) {
    std::string out;
    for (u32 i = 0; i < words.Count(); ++i)
        for (u32 bit = 0; bit < 32; ++bit)
            if (words[i] >> bit & 1) Add(&out, "%s%u", out.empty() ? "" : " ", i * 32 + bit);
    return out.empty() ? "none" : out;
}

// The character client's tables as lines of text.
std::string DumpChar() {
    CharCliContext *ctx = CharCliGetContext();
    std::string out;
    if (const CharAccountInfo *account = CharCliGetAccountInfo()) {
        Add(&out, "tnworld: char account \"%s\"", Plain(account->name).c_str());
        for (u32 value : account->values) Add(&out, " %u", value);
        out += "\n";
    }
    for (u32 id = 0; id < ctx->playerArray.Count(); ++id) {
        const CharPlayer &player = ctx->playerArray[id];
        if (!player.plainName) continue;
        Add(&out, "tnworld: char player %u \"%s\" agent %u appearance 0x%08x profession %u/%u flags 0x%x\n",
            id, Plain(player.plainName).c_str(), player.agent, player.data[3], player.data[5], player.data[6],
            player.data[4]);
    }
    const u32 agent = ctx->playerControlledChar ? ctx->playerControlledChar->m_agent : 0;
    Add(&out, "tnworld: char controlled agent %u player %u team %u\n", agent, agent ? ctx->playerId : 0,
        ctx->playerTeamToken);
    if (agent) {
        Add(&out, "tnworld: char agent %u professions %u/%u", agent, CharCliAgentGetProfessionPrimary(agent),
            CharCliAgentGetProfessionSecondary(agent));
        if (const CharAgentPool *pools = CharCliAgentPoolGet(agent)) {
            Add(&out, " status 0x%x pools", pools->status);
            for (const CharPool &pool : pools->pool)
                Add(&out, " %.0f/%.0f", CharPoolGetValue(&pool, AgentGetTime()), pool.maximum);
        }
        out += " equipment";
        for (u32 prop = 0; prop < CHAR_EQUIP_PROPS; ++prop)
            Add(&out, " %u", CharCliAgentGetEquipProp(agent, prop));
        Add(&out, " morale %u\n", MoraleGet(agent));
        if (CharCliAttribStateExists(agent)) {
            Add(&out, "tnworld: char attributes %d of %d points:", CharCliAgentGetAttributePoints(agent),
                CharCliAgentGetAttributePointsTotal(agent));
            u32 cursor = 0;
            while (const CharAttrib *attribute = CharCliAgentEnumAttributes(agent, &cursor))
                Add(&out, " %u %d/%d", attribute->id, attribute->baseValue, attribute->value);
            out += "\n";
        }
        u32 cursor = 0;
        std::string buffs;
        while (const BuffTarget *buff = BuffTargetEnum(agent, &cursor))
            Add(&buffs, " %u (skill %u from %u)", buff->buffId, buff->skill, buff->sourceAgent);
        if (!buffs.empty()) out += "tnworld: char buffs:" + buffs + "\n";
    }
    u32 active = 0, activeMap = 0;
    CharPos activePosition;
    if (!CharCliQuestGetActive(&active, &activePosition, &activeMap)) active = 0;
    for (i32 id = CharCliQuestEnum(0); id >= 0; id = CharCliQuestEnum((u32)id + 1)) {
        CharQuestInfo info;
        CharCliQuestGetInfo((u32)id, &info);
        CharQuestDescription description;
        const bool described = CharCliQuestGetDescription((u32)id, &description);
        Add(&out, "tnworld: char quest %d \"%s\"%s%s%s\n", id, Plain(info.name).c_str(),
            (u32)id == active ? " active" : "", described ? " described " : "",
            described ? ("\"" + Plain(description.description) + "\"").c_str() : "");
    }
    if (const TArray<u32> *gates = CharCliGetGateIds(); gates && gates->Count())
        Add(&out, "tnworld: char gates %s\n", Bits(*gates).c_str());
    u32 markerCursor = 0;
    CharMarker marker;
    while (CharCliMarkerEnum(&markerCursor, &marker))
        Add(&out, "tnworld: char marker %u at (%.1f, %.1f) \"%s\"\n", marker.id, marker.x, marker.y,
            Plain(marker.label).c_str());
    if (const u32 *dims = CharCliMapGetDims(); dims[0]) {
        u32 explored = 0;
        const TArray<u32> *bits = CharCliMapGetBits();
        for (u32 i = 0; i < bits->Count(); ++i) explored += (u32)__builtin_popcount((*bits)[i]);
        Add(&out, "tnworld: char explored %u x %u, %u cells\n", dims[0], dims[1], explored);
    }
    if (CharCliMissionsCompleted()->Count())
        Add(&out, "tnworld: char missions completed %s bonus %s\n", Bits(*CharCliMissionsCompleted()).c_str(),
            Bits(*CharCliMissionsBonus()).c_str());
    std::string stats;
    for (u32 stat = 0; stat < CHAR_STATS; ++stat)
        if (ctx->stat[stat][0] || ctx->stat[stat][1])
            Add(&stats, " %u %d (shown %d)", stat, ctx->stat[stat][0], ctx->stat[stat][1]);
    if (!stats.empty())
        Add(&out, "tnworld: char stats%s factions %u %u %u %u shown 0x%x\n", stats.c_str(),
            ctx->factionValue[0], ctx->factionValue[1], ctx->factionValue[2], ctx->factionValue[3],
            ctx->statsVis);
    for (u32 title = 0; title < ctx->titleArray.Count(); ++title)
        if (ctx->titleArray[title].name)
            Add(&out, "tnworld: char title %u \"%s\" value %u\n", title,
                Plain(ctx->titleArray[title].name).c_str(), ctx->titleArray[title].data[1]);
    for (u32 index = 0; index < ctx->namedValueArray.Count(); ++index)
        if (ctx->namedValueArray[index].text)
            Add(&out, "tnworld: char named value %u \"%s\" %u\n", index,
                Plain(ctx->namedValueArray[index].text).c_str(), ctx->namedValueArray[index].value);
    if (const u32 slices = ScoreTableGetSliceCount()) {
        Add(&out, "tnworld: char score %u slices", slices);
        for (u32 column = 0; column < SCORE_COLUMNS; ++column) {
            TArray<u32> values[SCORE_SLICE_VALUES];
            for (u32 value = 0; value < SCORE_SLICE_VALUES; ++value)
                ScoreTableGetColumn(column, value, &values[value]);
            if (!values[0].Count()) continue;
            Add(&out, " column %u:", column);
            for (const TArray<u32> &row : values)
                for (u32 i = 0; i < row.Count(); ++i) Add(&out, "%s%u", i ? "," : " ", row[i]);
        }
        out += "\n";
    }
    if (MissionCliGetMap() == MISSION_MAP_GAME) {
        TArray<u32> tokens;
        MissionCliTeamListTokens(&tokens);
        std::string seen;
        for (u32 i = 0; i < tokens.Count(); ++i) {
            for (u32 n = 0;; ++n) {
                const u32 party = MissionCliTeamGetParty(tokens[i], n);
                if (!party) break;
                if (n == 0 && seen.find(" " + std::to_string(tokens[i]) + " ") != std::string::npos) break;
                Add(&out, "tnworld: char party %u team %u colour %u territory %u values %u %u%s\n", party,
                    tokens[i], MissionCliPartyGetColor(party), MissionCliPartyGetTerritory(party),
                    MissionCliPartyGetValue1(party), MissionCliPartyGetValue2(party),
                    MissionCliPartyGetTabard(party) ? " tabard" : "");
            }
            seen += " " + std::to_string(tokens[i]) + " ";
        }
    }
    return out;
}

void PrintChar(u32 nowMs, bool final = false) {
    static SettledDump s_dump;
    s_dump.Take(DumpChar(), nowMs, final);
}

const char *const s_noteNames[] = {"created", "destroyed", "server value",     "team token",
                                   "stopped", "arrived",   "rotation stopped", "rotation finished"};

// The party client's state, printed when it changes: the own party with its leadership, readiness, lock and
// mission state, its players, heroes (agent:owner), henchmen and extra count, the invitations received and
// sent, the battles, and the party search (the own entry, every entry with its type, the requests).
void PrintParty() {
    static std::string s_last;
    std::string now;
    Add(&now, "%u leader %u ready %u lock %u mission %u players", PartyCliGetMyPartyId(), PartyCliIsLeader(),
        PartyCliIsReady(), PartyCliIsMembershipLocked(), PartyCliIsInMissionState());
    for (u32 i = 0; const PartyPlayer *p = PartyCliGetPlayer(0, i); ++i) Add(&now, " %u", p->playerId);
    Add(&now, " heroes");
    for (u32 i = 0; const PartyHero *h = PartyCliGetHero(0, i); ++i)
        Add(&now, " %u:%u", h->agentId, h->ownerPlayerId);
    Add(&now, " henchmen");
    for (u32 i = 0; const PartyHenchman *h = PartyCliGetHenchman(0, i); ++i) Add(&now, " %u", h->agentId);
    Add(&now, " value %u invited-by", PartyCliGetPartyValue(0));
    TArray<u32> ids;
    PartyCliGetInvitesReceived(&ids);
    for (u32 i = 0; i < ids.Count(); ++i) Add(&now, " %u", ids[i]);
    ids.Clear();
    Add(&now, " inviting");
    PartyCliGetInvitesSent(&ids);
    for (u32 i = 0; i < ids.Count(); ++i) Add(&now, " %u", ids[i]);
    Add(&now, " battles");
    for (u32 id = 0; id < 20; ++id)
        if (PartyCliBattleGet(id)) Add(&now, " %u", id);
    Add(&now, " search %u", PartyCliSearchGetOwnId());
    u32 cursor = 0;
    while (const PartySearchEntry *e = PartyCliSearchGetNext(&cursor)) {
        Add(&now, " %u:%u", e->searchId, e->searchType);
        if (PartyCliSearchHasOutgoing(e->searchId)) Add(&now, " asked");
        if (PartyCliSearchHasIncoming(e->searchId)) Add(&now, " asking");
    }
    if (now == s_last) return;
    s_last = now;
    Print("tnworld: party %s\n", now.c_str());
    Flush();
}

std::string Narrow(const wchar *text) {
    std::string out;
    for (; text && *text; ++text) out += (char)(*text < 128 ? *text : '?');
    return out;
}

// The guild client's state, printed when it changes: the own guild with the player's rank and its hall,
// the members (name2:rank), the invitations, the history's length, the message of the day with its author,
// the alliance (the leader first, guild:rank) and the territory list's keys.
void PrintGuild() {
    static std::string s_last;
    std::string now;
    Add(&now, "%u \"%s\" rank %u hall %u members", GuildCliGetMyGuildId(), Narrow(GuildCliGetName(0)).c_str(),
        GuildCliGetMyRank(), GuildCliGetHallMapId());
    u32 cursor = 0;
    while (const GuildMember *m = GuildCliGetMemberNext(&cursor))
        Add(&now, " %s:%u", Narrow(m->name2).c_str(), m->rank);
    Add(&now, " invitations");
    cursor = 0;
    while (const GuildInvite *i = GuildCliInviteGetNext(&cursor))
        Add(&now, " \"%s\":%u", Narrow(i->guildName).c_str(), i->kind);
    Add(&now, " history %u motd \"%s\" by %s alliance", GuildCliHistoryGetCount(),
        Narrow(GuildCliGetMotd()).c_str(), Narrow(GuildCliGetMotdAuthor()).c_str());
    for (const GuildAllianceEntry *e = GuildCliAllianceGetNext(nullptr); e; e = GuildCliAllianceGetNext(e))
        Add(&now, " %u:%u", e->guildId, e->allianceRank);
    Add(&now, " territories");
    const TArray<GuildTerritory> &territories = GuildClient::Ctx()->territories.territoryEntries;
    for (u32 i = 0; i < territories.Count(); ++i) Add(&now, " %u", territories[i].locationKey);
    if (now == s_last) return;
    s_last = now;
    Print("tnworld: guild %s\n", now.c_str());
    Flush();
}

// The mission client's instance and its displays, printed when they change: the map and district, the clock
// (ms left or run, "none" without one), each objective (id:position), each score entry (index:value, with
// the time of a timed one).
void PrintMission() {
    static std::string s_last;
    std::string now;
    Add(&now, "map %u district %d clock", MissionCliGetMapId(), (int)MissionCliGetDistrict());
    u32 ms;
    if (MissionCliClockGetTime(&ms))
        Add(&now, " %u", ms / 1000);
    else
        Add(&now, " none");
    Add(&now, " objectives");
    for (u32 id = 0; id < MISSION_OBJECTIVES; ++id) {
        MissionCliProgress progress;
        if (MissionCliProgressGet(id, &progress)) Add(&now, " %u:%.2f", id, progress.position);
    }
    Add(&now, " scores");
    for (u32 index = 0; index < 256; ++index)
        if (const MissionCliScore *score = MissionCliScoreGet(index)) {
            Add(&now, " %u:%u", index, score->value);
            if (score->flags & MISSION_SCORE_TIMED) Add(&now, "/%us", MissionCliScoreGetTime(index) / 1000);
        }
    if (now == s_last) return;
    s_last = now;
    Print("tnworld: mission %s\n", now.c_str());
    Flush();
}

void PrintPosition(u32 agent) {
    if (!AgentExists(agent)) return;
    float x, y;
    AgentGetPositionXy(&x, &y, agent);
    Print(" at (%.1f, %.1f)", x, y);
}

// The notifications of the definitions no client claims.
void PrintNote(const AgentNotification *note) {
    if (note->type == AGENT_NOTIFY_CREATED) ++s_created;
    if (!s_printAgents) return;
    Print("tnworld: agent %u (definition %u) %s", note->agent, note->def,
          note->type < 8 ? s_noteNames[note->type] : "?");
    if (note->type == AGENT_NOTIFY_SERVER_VALUE || note->type == AGENT_NOTIFY_TEAM_TOKEN)
        Print(" %u", note->value);
    if (note->other && note->other != note->agent) Print(" (agent %u)", note->other);
    if (note->type != AGENT_NOTIFY_DESTROYED) PrintPosition(note->agent);
    Print("\n");
    Flush();
}

void PrintFactory(u32, u32, u32, AgentNotifyFunc *func, void **param, float *, u32 *) {
    *func = PrintNote;
    *param = nullptr;
}

// Where every agent is: a line.
void PrintAgents() {
    AgentContext *ctx = AgentCtx();
    const TArray<Agent *> &agents = ctx->world[WORLD_ASYNC].agentArray;
    Print("tnworld: %u ms:", AgentGetTime());
    for (u32 id = 0; id < agents.Count(); ++id) {
        if (!AgentExists(id)) continue;
        float x, y, velocity[2];
        AgentGetPositionXy(&x, &y, id);
        AgentGetVelocity(velocity, id);
        Print(" %u (%.0f, %.0f)%s", id, x, y, velocity[0] || velocity[1] ? " walking" : "");
    }
    Print("\n");
    Flush();
}

// A coded text as its leading string id and its literal parts: "[1645: Ada | hello]".
std::string ShowCoded(const wchar *coded) {
    if (!coded) return "(none)";
    std::string out = "[";
    u32 number = 0;
    bool inNumber = true, inLiteral = false;
    for (const wchar *w = coded; *w; ++w) {
        const u32 word = *w;
        if (inNumber && (word & ~WORD_BIT_MORE) >= WORD_VALUE_BASE) {
            number = number * WORD_NUMBER_BASE + ((word & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
            if (!(word & WORD_BIT_MORE)) {
                out += std::to_string(number);
                inNumber = false;
            }
            continue;
        }
        inNumber = false;
        if (word >= STRING_CHAR_FIRST && word < WORD_VALUE_BASE) {
            out += inLiteral ? "" : (out.size() > 1 ? " | " : "");
            out += (char)(word < 128 ? word : '?');
            inLiteral = true;
        } else {
            inLiteral = false;
            if (word == CONCAT_CODED) inNumber = true, number = 0, out += " + ";
        }
    }
    return out + "]";
}

i32 PrintChatMessage(const FrameMsgHdr &hdr, void *data, void *) {
    switch (hdr.msgId) {
    case UI_MSG_CHAT_MESSAGE:
    case UI_MSG_CHAT_MESSAGE_NAMED:
    case UI_MSG_CHAT_MESSAGE_TAGGED:
    case UI_MSG_CHAT_MESSAGE_PLAYER: {
        const auto &m = *(const UiMsgChatMessage *)data;
        std::string from;
        for (const wchar *name = m.name; name && *name; ++name) from += (char)(*name < 128 ? *name : '?');
        Print("tnworld: chat line %u %s%s%s\n", m.channel, ShowCoded(m.text).c_str(),
              from.empty() ? "" : " from ", from.c_str());
        break;
    }
    case UI_MSG_CHAR_SPEECH: {
        const auto &m = *(const GameMsgCharSpeech *)data;
        Print("tnworld: chat speech agent %u %s\n", m.agent, ShowCoded(m.text).c_str());
        break;
    }
    case UI_MSG_HINT: {
        const auto &m = *(const GameMsgHint *)data;
        Print("tnworld: chat hint %u %s for %u ms\n", m.hintId, ShowCoded(m.text).c_str(), m.milliseconds);
        break;
    }
    case UI_MSG_KVIM_AGENT_CHANGED: {
        const auto &m = *(const GameMsgLabel *)data;
        std::string text;
        for (const wchar *c = m.text; *c; ++c) text += (char)(*c < 128 ? *c : '?');
        Print("tnworld: chat label \"%s\" %u\n", text.c_str(), m.value);
        break;
    }
    case UI_MSG_OPEN_NPC_INTERACT: {
        const auto &m = *(const UiMsgOpenNpcInteract *)data;
        Print("tnworld: chat dialog agent %u %s\n", m.value, ShowCoded(m.text).c_str());
        break;
    }
    case UI_MSG_MERCHANT_ITEMS: {
        const auto &m = *(const VnTabDesc *)data;
        Print("tnworld: chat merchant kind %u agent %u first page %u\n", m.service, m.agent, m.newWindow);
        break;
    }
    case UI_MSG_FRIEND_ADDED:
    case UI_MSG_FRIEND_STATUS_CHANGED: {
        const FriendData *entry = hdr.msgId == UI_MSG_FRIEND_ADDED
                                      ? (const FriendData *)data
                                      : ((const GameMsgFriendStatus *)data)->entry;
        std::string name, character;
        for (const wchar *c = entry->friendName; *c; ++c) name += (char)(*c < 128 ? *c : '?');
        for (const wchar *c = entry->characterName; *c; ++c) character += (char)(*c < 128 ? *c : '?');
        Print("tnworld: chat friend %s %s category %u status %u character \"%s\" map %u\n", name.c_str(),
              hdr.msgId == UI_MSG_FRIEND_ADDED ? "added" : "changed", entry->category, entry->status,
              character.c_str(), entry->mapId);
        break;
    }
    default: break;
    }
    Flush();
    return 0;
}

// The chat's side of the interface: the frame system (the lines are its messages), the preferences (the
// filter's level, the hidden channels), the friend list and the chat log, ready from the start.
void StartChat() {
    FrameCoreStartup(800, 600, 1);
    PrefInit();
    const u32 frame = FrameCreate(0, 0, 1, PrintChatMessage, nullptr, nullptr);
    for (u32 msg :
         {UI_MSG_CHAT_MESSAGE, UI_MSG_CHAT_MESSAGE_NAMED, UI_MSG_CHAT_MESSAGE_TAGGED,
          UI_MSG_CHAT_MESSAGE_PLAYER, UI_MSG_FRIEND_ADDED, UI_MSG_FRIEND_STATUS_CHANGED, UI_MSG_CHAR_SPEECH,
          UI_MSG_HINT, UI_MSG_KVIM_AGENT_CHANGED, UI_MSG_OPEN_NPC_INTERACT, UI_MSG_MERCHANT_ITEMS})
        FrameRegisterMessage(frame, msg);
    // The interface's registration joins the character client's ignore test to the friend list.
    static const CharFriendProcs s_friends = {FriendIsIgnored};
    g_charFriendSeam.Register(&s_friends);
    CommCliRegister();
    FriendListStart();
    ChatInit();
    ChatLogSetReady();
}

void StopChat() {
    g_charFriendSeam.Register(nullptr);
    ChatShutdown();
    FriendListStop();
    FrameCoreShutdown();
}

bool ParseRect(const char *text, float rect[4]) {
    return sscanf(text, "%f,%f,%f,%f", &rect[0], &rect[1], &rect[2], &rect[3]) == 4;
}

int Usage() {
    fprintf(stderr,
            "usage: tnworld --authsrv ADDRESS:PORT --portal ADDRESS:PORT --email ADDRESS "
            "[--print agents,map,trade,inventory,walk,char,chat,party,guild] [--friend NAME] [--say TEXT] "
            "[--world X0,Y0,X1,Y1] [--stay SECONDS] "
            "[--until-printed WORDS] "
            "[--until-created N] [--walk X,Y] [--turn RATE] [--timeout SECONDS]\n"
            "       (the password in the environment variable TN_LOGIN_PASSWORD)\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    const char *authsrv = nullptr, *portal = nullptr, *email = nullptr;
    u32 timeout = 60, stay = 0, untilCreated = 0;
    float rect[4] = {-60000, -60000, 60000, 60000};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) return Usage();
        ++i;
        if (arg == "--authsrv") {
            authsrv = value;
        } else if (arg == "--portal") {
            portal = value;
        } else if (arg == "--email") {
            email = value;
        } else if (arg == "--print") {
            for (const char *topic = value; *topic;) {
                const char *end = strchr(topic, ',');
                std::string name(topic, end ? (size_t)(end - topic) : strlen(topic));
                if (name == "agents")
                    s_printAgents = true;
                else if (name == "map")
                    s_printMap = true;
                else if (name == "trade")
                    s_printTrade = true;
                else if (name == "inventory")
                    s_printInventory = true;
                else if (name == "walk")
                    s_printWalk = true;
                else if (name == "char")
                    s_printChar = true;
                else if (name == "chat")
                    s_printChat = true;
                else if (name == "party")
                    s_printParty = true;
                else if (name == "guild")
                    s_printGuild = true;
                else if (name == "mission")
                    s_printMission = true;
                else
                    return Usage();
                topic = end ? end + 1 : topic + name.size();
            }
        } else if (arg == "--say") {
            if (!*value) return Usage();
            s_say = value;
        } else if (arg == "--friend") {
            if (!*value) return Usage();
            s_friend = value;
        } else if (arg == "--until-printed") {
            if (!*value) return Usage();
            s_until = value;
        } else if (arg == "--walk") {
            if (sscanf(value, "%f,%f", &s_walkTo[0], &s_walkTo[1]) != 2 || !std::isfinite(s_walkTo[0]) ||
                !std::isfinite(s_walkTo[1]))
                return Usage();
            s_walk = true;
        } else if (arg == "--turn") {
            char *end = nullptr;
            s_turnRate = strtof(value, &end);
            if (*end || !(s_turnRate >= -1 && s_turnRate <= 1)) return Usage();
            s_turn = true;
        } else if (!(arg == "--world" && ParseRect(value, rect)) &&
                   !(arg == "--timeout" && ToolParseNumber(value, 1, 3600, &timeout)) &&
                   !(arg == "--stay" && ToolParseNumber(value, 1, 1000000, &stay)) &&
                   !(arg == "--until-created" && ToolParseNumber(value, 1, 65535, &untilCreated))) {
            return Usage();
        }
    }
    const char *password = getenv("TN_LOGIN_PASSWORD");
    if (!authsrv || !portal || !email || !password) return Usage();
    std::signal(SIGINT, [](int) { s_quit = 1; });
    std::signal(SIGTERM, [](int) { s_quit = 1; });
    // The game clients on the game connection.
    GcAgentRegister();
    MissionCliRegister();
    TradeCliRegister();
    ItemCliRegister();
    PartyCliRegister();
    GuildCliRegister();
    ToolRoad road("tnworld");
    if (!road.Start(authsrv, portal, email, password, false)) return 1;
    bool dims = false;
    road.InContext([&] {
        dims = AgentSetWorldDims(rect[0], rect[1], rect[2], rect[3]);
        // The character client claims definition 1 when it drives the player's character.
        const bool driving = s_walk || s_turn || s_printWalk || s_printChar || s_printChat;
        if (s_printChat) StartChat();
        if (driving) {
            CharCliRegister();
            g_charMsgGcSeam.Register(&s_printedGc);
            CharCliGetContext();
        }
        // The definitions that no client claims (the clients register theirs as their contexts are made).
        for (u32 def = 1; def < AGENT_MAX_DEF_COUNT; ++def) {
            // Definition 1 is the character client's only when it drives the character (its context, made
            // with the property context, registers it first).
            if (!AgentCtx()->def[def].classFactoryFunc || (def == TN_AGENTDEF_CHAR && !driving))
                AgentRegisterDef(def, PrintFactory);
        }
    });
    if (!dims) {
        fprintf(stderr, "tnworld: the world rectangle is out of range\n");
        return 2;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    u32 joinedAtMs = 0, lastFrameMs = 0, lastPrintMs = 0;
    while (road.GetStep() != ToolRoad::Step::kDone && !s_quit) {
        road.Pass();
        u32 now = ExeTimeGetMs();
        if (road.GetStep() == ToolRoad::Step::kJoined) {
            if (!joinedAtMs) {
                joinedAtMs = lastFrameMs = lastPrintMs = now;
                // The map the game view would load for the instance: a default one.
                road.InContext([] { MapLoad(u"(null)", nullptr, nullptr, nullptr); });
                if (s_say)
                    road.InContext([] {
                        std::u16string text(s_say, s_say + strlen(s_say));
                        CommCliSendChat(text.c_str(), 0);
                    });
                if (s_friend)
                    road.InContext([] {
                        std::u16string name(s_friend, s_friend + strlen(s_friend));
                        FriendAdd(name.c_str(), name.c_str(), FRIEND_CATEGORY_FRIEND);
                    });
            }
            // The frame: until the game view advances the agents and fills the objectives, this tool does.
            road.InContext([&] {
                AgentAdvance((s32)(now - lastFrameMs));
                MissionCliProgressAdvance((float)(now - lastFrameMs) / 1000.0f);
            });
            lastFrameMs = now;
            if (s_printMap) road.InContext(PrintMap);
            if (s_printTrade) road.InContext(PrintTrade);
            if (s_printParty) road.InContext(PrintParty);
            if (s_printGuild) road.InContext(PrintGuild);
            if (s_printMission) road.InContext(PrintMission);
            if (s_printInventory) road.InContext([&] { PrintInventory(now); });
            if (s_walk || s_turn || s_printWalk) road.InContext(DriveCharacter);
            if (s_printChar) road.InContext([&] { PrintChar(now); });
            if (s_printWalk) road.InContext(PrintWalk);
            if (s_printAgents && now - lastPrintMs >= 1000) {
                lastPrintMs = now;
                road.InContext(PrintAgents);
            }
            if ((stay && now - joinedAtMs >= stay * 1000) || (untilCreated && s_created >= untilCreated) ||
                s_untilSeen) {
                if (s_printInventory) road.InContext([&] { PrintInventory(now, true); });
                if (s_printChar) road.InContext([&] { PrintChar(now, true); });
                road.Leave();
            }
        } else if (std::chrono::steady_clock::now() > deadline) {
            fprintf(stderr, "tnworld: timed out\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (s_quit && road.GetStep() == ToolRoad::Step::kJoined) {
        if (s_printInventory) road.InContext([] { PrintInventory(ExeTimeGetMs(), true); });
        if (s_printChar) road.InContext([] { PrintChar(ExeTimeGetMs(), true); });
        road.Leave();
    }
    road.InContext([] {
        if (MapIsCreated()) MapDestroy();
        if (s_printChat) StopChat();
    });
    return road.Failed() ? 1 : 0;
}
