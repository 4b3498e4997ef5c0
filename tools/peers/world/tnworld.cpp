// tnworld: the client's game clients run by hand against the test peers. It takes tnlogin's road (a login
// through tnpeer_portal, a play on tnpeer_auth, the join of tnpeer_game), then lets the game server's
// messages drive the clients: the agent simulation (moved by this tool's frames until the game view does),
// and the game clients as they come. Definitions that no client claims get a printing factory.
//
//   tnworld --authsrv 127.0.0.1:PORT --portal 127.0.0.1:PORT --email ADDRESS [--print TOPIC[,TOPIC...]]
//           [--world X0,Y0,X1,Y1] [--stay SECONDS] [--until-created N] [--until-printed WORDS]
//           [--timeout SECONDS]
//           [--walk X,Y] [--turn RATE]
//
// Topics: agents (what happens to every agent, and where they all are each second), map (the mission client's
// map, kind, district and player whenever they change), trade (the trade client's flags, waiting request and
// both offers whenever they change), inventory (the player's inventory: gold, weapon sets, every bag with its
// items and the equipment, once it has stayed the same for half a second), walk (the controlled character's
// position at every pass that moved it, and the walking and report messages 59-62 and 69 the character client
// sends). --walk and --turn give the player's character to the character client (which then claims definition
// 1) and, once the character is there, walk it to the point (along its path, with message 60 to the server) or
// turn it at the rate (-1 to 1). --world is the map's rectangle (-60000 to 60000 both ways by default). It
// runs until Ctrl+C (or SIGTERM), --stay seconds after the join, until N agents have been created, or until
// a topic has printed the words of --until-printed; then it leaves the game server. The password comes from the environment variable TN_LOGIN_PASSWORD, as for tnlogin.
// tools/peers/world-local.sh runs it with the peers.
#include "base/os/exe/exetime.h"
#include "engine/agent/agint.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclibase.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constdefs.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/cli/mscliapi.h"
#include "game/net/cli/gcapi.h"
#include "game/trade/cli/trdcliapi.h"
#include "tools/peers/login/tnroad.h"
#include "tools/toolargs.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cmath>
#include <csignal>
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

// Gives the player's character to the character client (as the server's player setup does) once the
// mission client knows the player and the character's agent exists; then walks or turns it once.
void DriveCharacter() {
    CharCliContext *ctx = CharCliGetContext();
    // The mission client's player; before its player message, the one player character of the live world.
    const u32 player = MissionCliGetPlayerId();
    if (!ctx->playerControlledChar) {
        for (CharObject *object = ctx->charList.Head(); object; object = ctx->charList.Next(object)) {
            if (player ? object->m_classWord != CHAR_CLASS_PLAYER_BASE + player
                       : (object->m_classWord & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_PLAYER_BASE)
                continue;
            AgentNotification note = {
                AGENT_NOTIFY_SERVER_VALUE, object->m_agent, TN_AGENTDEF_CHAR, object, 0, 0, nullptr, 1};
            CharCliCharNotify(&note);
            break;
        }
    }
    CharObject *object = ctx->playerControlledChar;
    if (!object || s_walked) return;
    s_walked = true;
    if (s_turn) CharTurn(object, s_turnRate);
    if (s_walk) {
        MapPoint point = {s_walkTo[0], s_walkTo[1], 0, nullptr};
        if (CharWalkToPoint(object, point)) CharMsgSendOut60(point.x, point.y, point.plane);
        Print("tnworld: walk to (%.1f, %.1f) from agent %u\n", point.x, point.y, object->m_agent);
        Flush();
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
        snprintf(line, sizeof(line), " %u (type %u, quantity %u)", id, data ? data->type : 0, ItemCliGetQuantity(id));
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

// Prints the inventory once it has stayed the same for half a second after a change, or at once (final)
// when it differs from what was printed last.
void PrintInventory(u32 nowMs, bool final = false) {
    static std::string s_printed, s_pending;
    static u32 s_since;
    std::string dump = DumpInventory();
    if (dump != s_pending) {
        s_pending = dump;
        s_since = nowMs;
    }
    if (s_pending != s_printed && (final || nowMs - s_since >= 500)) {
        s_printed = s_pending;
        s_text += s_printed;
        Flush();
    }
}

const char *const s_noteNames[] = {"created", "destroyed", "server value",     "team token",
                                   "stopped", "arrived",   "rotation stopped", "rotation finished"};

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

bool ParseRect(const char *text, float rect[4]) {
    return sscanf(text, "%f,%f,%f,%f", &rect[0], &rect[1], &rect[2], &rect[3]) == 4;
}

int Usage() {
    fprintf(stderr,
            "usage: tnworld --authsrv ADDRESS:PORT --portal ADDRESS:PORT --email ADDRESS "
            "[--print agents,map,trade,inventory,walk] [--world X0,Y0,X1,Y1] [--stay SECONDS] "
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
                else
                    return Usage();
                topic = end ? end + 1 : topic + name.size();
            }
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
    ToolRoad road("tnworld");
    if (!road.Start(authsrv, portal, email, password, false)) return 1;
    bool dims = false;
    road.InContext([&] {
        dims = AgentSetWorldDims(rect[0], rect[1], rect[2], rect[3]);
        // The character client claims definition 1 when it drives the player's character.
        const bool driving = s_walk || s_turn || s_printWalk;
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
            if (!joinedAtMs) joinedAtMs = lastFrameMs = lastPrintMs = now;
            // The frame: until the game view advances the agents, this tool does.
            road.InContext([&] { AgentAdvance((s32)(now - lastFrameMs)); });
            lastFrameMs = now;
            if (s_printMap) road.InContext(PrintMap);
            if (s_printTrade) road.InContext(PrintTrade);
            if (s_printInventory) road.InContext([&] { PrintInventory(now); });
            if (s_walk || s_turn || s_printWalk) road.InContext(DriveCharacter);
            if (s_printWalk) road.InContext(PrintWalk);
            if (s_printAgents && now - lastPrintMs >= 1000) {
                lastPrintMs = now;
                road.InContext(PrintAgents);
            }
            if ((stay && now - joinedAtMs >= stay * 1000) || (untilCreated && s_created >= untilCreated) ||
                s_untilSeen) {
                if (s_printInventory) road.InContext([&] { PrintInventory(now, true); });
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
        road.Leave();
    }
    return road.Failed() ? 1 : 0;
}
