// libFuzzer target of the character client's share of the game channel, with the communication and trade
// clients': server messages of their tables, written on the wire by each definition from the input (counts
// and text lengths mostly within their bounds, sometimes past them, which the channel refuses), reach the
// handlers through a live game connection. The first byte cuts the stream into arrivals; then per message a
// byte picks the table, one the definition, and the fields take what follows. Later topic handlers join by
// registering here. Built with TN_FUZZ_ITEM_CHANNEL, the same target feeds the item channel alone (its
// handlers, with the item client's records checked after every input); with TN_FUZZ_GADGET_CHANNEL the gadget
// channel with the agent channel that makes gadget agents and the account channel's unlocks; with
// TN_FUZZ_PARTY_GUILD_CHANNEL the party channel (the party search and party transfers among it) and the
// guild channel, with the party and guild clients' records checked after every input; with
// TN_FUZZ_MISSION_CHANNEL the mission channel alone (tournament batches, text accumulations, the clock,
// objectives, scores, feats and observable games among it), with the mission client's records checked after
// every input; its transfers and downloads go nowhere.
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/agent/agapi.h"
#include "engine/event/eventtest.h"
#include "engine/frame/frame.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/comm/commcli.h"
#include "game/const/constitem.h"
#include "game/item/cli/itcliint.h"
#include "game/mission/account/acctcliapi.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/cli/mscliseam.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcint.h"
#include "game/party/cli/pycliint.h"
#include "game/trade/cli/trdcliapi.h"
#include "game/world/gadget/gdcliint.h"
#include "game/world/guild/gucliint.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggame.h"
#include "net/msg/msgutil.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// On the first input: the frame system must not start before the program's own initialisers ran.
bool Register() {
    // The fuzzer pumps nothing: no event idle procedure outlives it.
    EventTestSetManualPump(true);
    static PropContext *s_context = PropContextCreate(PROP_CONTEXT_NO_CREATE_PROCS);
    PropContextSet(s_context);
    FrameCoreStartup(800, 600, 1);
    // The frame system and the clients' context go before the executive's own exit checks run.
    atexit([] {
        FrameCoreShutdown();
        PropContextSet(nullptr);
        PropContextDestroy(s_context);
    });
    MsgGameTablesRegister();
    GcGameRegister();
    CharMsgRegister();
    CommCliRegister();
    TradeCliRegister();
    ItemCliRegister();
    GcAgentRegister();
    GadgetCliRegister();
    AccountCliRegister();
    PartyCliRegister();
    GuildCliRegister();
    AgentSetWorldDims(-20000, -20000, 20000, 20000);
#if defined(TN_FUZZ_MISSION_CHANNEL)
    MissionCliRegister();
    // Sends reach the live connection; enter-map requests, joins and downloads go nowhere.
    static const MissionGcProcs gc = [] {
        MissionGcProcs procs = g_missionGcSeam.Defaults();
        procs.requestEnterMap = [](u32, u32, u32, i32, const wchar *, const u8 *, const u8 *, u32) {};
        procs.requestEnterDefaultMap = [] {};
        procs.requestJoinGame = [](u32, u32, const ExeAddr &, u32, u32, u32) {};
        procs.gameLeave = [] {};
        procs.cancel = [](u32) {};
        procs.setTerritory = [](i32) {};
        return procs;
    }();
    static const MissionDownloadProcs download = {[](u32, const u32 *, u32) -> u32 { return 0; }, [] {},
                                                  [](void (*proc)(), u32) { proc(); }, [](void (*)()) {},
                                                  [] { return false; }};
    g_missionGcSeam.Register(&gc);
    g_missionDownloadSeam.Register(&download);
#endif
    return true;
}

class Input {
public:
    Input(const u8 *data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    u32 Byte() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const u8 *m_data;
    size_t m_size;
    size_t m_at = 0;
};

void Put(std::vector<u8> &out, u32 value, u32 bytes) {
    for (u32 i = 0; i < bytes; ++i) out.push_back((u8)(value >> (8 * i)));
}

// A bound-respecting count most of the time: a byte below the room, or (when its top bit is set and the low
// bits say so) the room plus one.
u32 CountOf(Input &in, u32 room) {
    u32 b = in.Byte();
    if ((b & 0xF0) == 0xF0) return room + 1;
    return room ? b % (room + 1) : 0;
}

void Fields(Input &in, const MsgDef *msg, u32 first, u32 last, std::vector<u8> &out) {
    u32 elements = 0;
    for (u32 i = first; i < last; ++i) {
        MsgDef cmd = msg[i];
        u32 count = MSG_FIELD_COUNT_GET(cmd);
        switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_VECTOR1:
        case MSG_FIELD_VECTOR2:
        case MSG_FIELD_VECTOR3: {
            u32 words = MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_DWORD ? 1 : MSG_FIELD_TYPE_GET(cmd);
            for (u32 b = 0; b < words * 4; ++b) out.push_back((u8)in.Byte());
            break;
        }
        case MSG_FIELD_INTEGER:
        case MSG_FIELD_INTEGER_ALT:
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_ALT:
            for (u32 b = 0; b < count; ++b) out.push_back((u8)in.Byte());
            break;
        case MSG_FIELD_COUNT:
            elements = CountOf(in, count);
            Put(out, elements, 2);
            break;
        case MSG_FIELD_VAR_BYTES:
        case MSG_FIELD_VAR_BYTES_ALT: {
            u32 shift = MSG_FIELD_INDEX_GET(msg[i - 1]);
            for (u32 b = 0; b < (elements << shift); ++b) out.push_back((u8)in.Byte());
            break;
        }
        case MSG_FIELD_STRING: {
            u32 chars = CountOf(in, count - 1);
            Put(out, chars, 2);
            // Characters mostly from the coded range and plain text, so that chunks join into texts.
            for (u32 c = 0; c < chars; ++c) Put(out, in.Byte() + (in.Byte() & 0x3) * 0x100, 2);
            break;
        }
        case MSG_FIELD_STRUCT: {
            u32 items = CountOf(in, count);
            Put(out, items, 1);
            for (u32 item = 0; item < items && item <= count; ++item) Fields(in, msg, i + 1, last, out);
            return;
        }
        default: abort(); // the tables hold no other field
        }
    }
}

#if defined(TN_FUZZ_ITEM_CHANNEL)
const MsgTable *const s_tables[] = {&MsgTableItem};
#elif defined(TN_FUZZ_MISSION_CHANNEL)
const MsgTable *const s_tables[] = {&MsgTableMission};
#elif defined(TN_FUZZ_PARTY_GUILD_CHANNEL)
const MsgTable *const s_tables[] = {&MsgTableParty, &MsgTableGuild};
#elif defined(TN_FUZZ_GADGET_CHANNEL)
const MsgTable *const s_tables[] = {&MsgTableGadget, &MsgTableAgent, &MsgTableAccount};
#else
const MsgTable *const s_tables[] = {&MsgTableChar, &MsgTableComm, &MsgTableTrade};
#endif
constexpr u32 TABLES = sizeof(s_tables) / sizeof(s_tables[0]);

// The item client's records hold their invariants: every bag's count of used slots, every item in a slot
// naming that bag and slot.
void CheckItems() {
    ItemCliContext *ctx = ItemCliGetContext();
    for (u32 i = 0; i < ctx->bagTable.Count(); ++i) {
        const ItemClient::CBag *bag = ctx->bagTable[i];
        if (!bag) continue;
        u32 used = 0;
        for (u32 s = 0; s < bag->m_slots.Count(); ++s)
            if (const ItemClient::CItem *item = bag->m_slots[s]) {
                ++used;
                if (item->m_containerBag != bag || item->m_slot != (u8)s || ItemFind(item->m_id) != item)
                    abort();
            }
        if (used != bag->m_usedCount) abort();
    }
    if (ctx->bookTexts.Count() > ITEM_BOOKS) abort();
}

// The party and guild clients' records hold their invariants: counts match their tables, nothing past
// the caps, no party both in a list and under transfer without its id.
void CheckPartyGuild() {
    using namespace GuildClient;
    GuildCliContext *guild = Ctx();
    u32 members = 0, ranks = 0;
    if (guild->roster.rosterSlots.Count() == 0 || guild->roster.rosterSlots[0]) abort();
    for (u32 i = 0; i < guild->roster.rosterSlots.Count(); ++i)
        if (const MemberNode *node = guild->roster.rosterSlots[i]) {
            ++members;
            if (node->member.slot != i || node->member.rank >= GUILD_RANKS) abort();
        }
    for (u32 count : guild->roster.rankCounts) ranks += count;
    if (members != guild->roster.memberCount || ranks != members) abort();
    u32 invites = 0, kinds = 0;
    for (u32 i = 0; i < guild->invites.inviteSlots.Count(); ++i)
        if (const GuildInvite *invite = guild->invites.inviteSlots[i]) {
            ++invites;
            if (invite->kind >= GUILD_INVITE_KINDS || invite->slot != i) abort();
        }
    for (u32 count : guild->invites.inviteCounts) kinds += count;
    if (invites != kinds) abort();
    for (u32 i = 0; i < guild->territories.territoryEntries.Count(); ++i)
        if (guild->territories.territoryEntries[i].side > 1) abort();
    if (guild->territories.sideCounts[0] + guild->territories.sideCounts[1] !=
        guild->territories.territoryEntries.Count())
        abort();
    PartyCliContext *party = PartyCliGetContext();
    if (party->client.partyTable.Count() > PARTY_TABLE_ID_LIMIT || party->client.battles.Count() > 20)
        abort();
    u32 received = 0, sent = 0;
    for (PartyCliParty *p = party->client.invitesReceived.Head(); p;
         p = party->client.invitesReceived.Next(p))
        ++received;
    for (PartyCliParty *p = party->client.invitesSent.Head(); p; p = party->client.invitesSent.Next(p))
        ++sent;
    if (received != party->client.invitesReceivedCount || sent != party->client.invitesSentCount) abort();
    if (party->formationValues.Count() > 16 || party->formationTriples.Count() > 16) abort();
}

// The mission client's records hold their invariants: the objectives' slots and their list agree, the
// tournament tables' live counts match their tournaments and the tables stay within their caps, the text
// accumulator within its bound.
void CheckMission() {
    MissionCliContext *ctx = MissionCliGetContext();
    MissionCliProgressAdvance(0.5f);
    u32 slots = 0;
    for (u32 id = 0; id < MISSION_OBJECTIVES; ++id)
        if (MissionObjective *objective = ctx->objectives[id]) {
            ++slots;
            if (objective->id != id || !(objective->position >= 0.0f && objective->position <= 1.0f)) abort();
        }
    if (slots != ctx->objectiveOrder.Count()) abort();
    for (u32 i = 0; i < ctx->objectiveOrder.Count(); ++i)
        if (ctx->objectives[ctx->objectiveOrder[i]->id] != ctx->objectiveOrder[i]) abort();
    for (const MissionTournTable &table : ctx->tournTables) {
        u32 live = 0;
        for (u32 i = 0; i < table.byId.Count(); ++i) live += table.byId[i] ? 1 : 0;
        if (live != table.live || table.byId.Count() > MISSION_TOURNAMENT_LIMIT + 1) abort();
    }
    if (ctx->tournCommitted != &ctx->tournTables[0] && ctx->tournCommitted != &ctx->tournTables[1]) abort();
    if (ctx->tournEntries.Count() > MISSION_TOURNAMENT_LIMIT ||
        ctx->tournPending.Count() > MISSION_TOURNAMENT_LIMIT)
        abort();
    if (ctx->text.Count() >= MISSION_TEXT_MAX_CHARS + 1 || ctx->scores.Count() > 256) abort();
    if (ctx->observeGames.Count() > MISSION_TOURNAMENT_LIMIT ||
        ctx->observePending.Count() > MISSION_TOURNAMENT_LIMIT)
        abort();
    for (u32 i = 0; i < ctx->observeGames.Count(); ++i)
        if (ctx->observeGames[i]->game.teamCount > MISSION_OBSERVE_TEAMS) abort();
    u32 ms;
    MissionCliClockGetTime(&ms);
    for (u32 i = 0; i < ctx->scores.Count(); ++i) MissionCliScoreGetTime(i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    static const bool registered = Register();
    (void)registered;
    if (size < 1) return 0;
    u32 cutSeed = data[0] | 1;
    Input in(data + 1, size - 1);
    std::vector<u8> stream;
    while (in.More() && stream.size() < 64 * 1024) {
        const MsgTable &table = *s_tables[in.Byte() % TABLES];
        const MsgRecvDef &def = table.recvDefs[in.Byte() % table.recvCount];
        Put(stream, def.msg[0], 2);
        Fields(in, def.msg, 1, def.count, stream);
    }

    GcTestSetNextRequestId(1);
    ExeAddr address{};
    GcRequestJoinGame(1, 2, address, 3, 4, 5);
    GcConnectedRecord connected{};
    connected.connId = 9;
    connected.protocol = GC_PROTOCOL_GAME;
    void *slot = nullptr;
    bool going = GcGameProc(1, nullptr, sizeof(connected), &connected, &slot);
    u8 key[MSG_CONN_SECRET_BYTES];
    for (u32 k = 0; k < sizeof(key); ++k) key[k] = (u8)(k * 5 + 3);
    MsgRc4State cipher;
    MsgRc4Init(&cipher, sizeof(key), key);
    u8 keyRecord[2 + MSG_CONN_SECRET_BYTES] = {1, 2 + MSG_CONN_SECRET_BYTES};
    memcpy(keyRecord + 2, key, sizeof(key));
    if (going) going = GcGameProc(4, nullptr, sizeof(keyRecord), keyRecord, &slot);
    GcProcessRequests();

    std::vector<u8> arrival(1024);
    size_t at = 0;
    while (going && at < stream.size()) {
        cutSeed = cutSeed * 1103515245u + 12345u;
        size_t bytes = (cutSeed >> 16) % arrival.size() + 1;
        if (bytes > stream.size() - at) bytes = stream.size() - at;
        MsgRc4Crypt(&cipher, (u32)bytes, stream.data() + at, arrival.data());
        going = GcGameProc(4, nullptr, (u32)bytes, arrival.data(), &slot);
        GcProcessRequests();
        at += bytes;
    }
    // The collections stay within their caps whatever the stream.
    CharCliContext *ctx = CharCliGetContext();
    if (ctx->chatTextAccum.Count() > CHAR_ACCUM_TEXT_MAX ||
        ctx->dialogTextAccum.Count() > CHAR_ACCUM_TEXT_MAX)
        abort();
    for (const TArray<u32> &list : ctx->accumIntList)
        if (list.Count() > CHAR_ACCUM_LIST_MAX) abort();
    if (ctx->scoreValueAccum.Count() > CHAR_ACCUM_LIST_MAX) abort();
    u32 gold, count;
    const TradeOfferEntry *entries;
    TradeCliGetPartnerOffer(&gold, &count, &entries);
    if (count > TRADE_PARTNER_OFFER_MAX) abort();
    CheckItems();
    CheckPartyGuild();
#if defined(TN_FUZZ_MISSION_CHANNEL)
    CheckMission();
    MissionCliContextReset(MissionCliGetContext());
#endif
    // Gadget names stay within their room; every gadget agent's record goes with its agent.
    GadgetCliContext *gadgets = GadgetCliGetContext();
    for (u32 i = 0; i < gadgets->entries.Count(); ++i)
        if (gadgets->entries[i].name && StrLen(gadgets->entries[i].name) >= GADGET_NAME_CHARS) abort();
    AgentRemoveAll(true);
    if (gadgets->agents.Count()) abort();

    GcGameProc(2, nullptr, 0, nullptr, &slot);
    GcProcessRequests();
    GcGameProc(3, nullptr, 0, nullptr, &slot);
    GcProcessRequests();
    GcDestroyRequests();
    GcAccount() = GcAccountState();
    CharCliContextReset();
    TradeCliReset();
    CommCliReset();
    ItemCliReset();
    PartyCliReset();
    GuildCliReset();
    return 0;
}
