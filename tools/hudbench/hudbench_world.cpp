// hudbench panel NAME --world F.tgs: the panel on the real game clients, joined to a game server. The
// authentication peer and tnpeer_game (running F.tgs, one of tools/peers/game/scripts) listen on the loopback
// address in threads of this process; the account client logs in, plays and joins on the event context whose
// property context the whole bench runs in, pumped here with the executive's test clock. The script's `wait`
// lines pump until the clients (or the peer) have reached a state; what the peer received is printed as
// "peer ID VALUES" when a wait names it.
#include "tools/hudbench/hudbench.h"

#ifdef TN_HUDBENCH_WORLD

#include "base/os/exe/exetime.h"
#include "base/rtl/array.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chcliquest.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/cli/mscliapi.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcevent.h"
#include "game/net/cli/gcint.h"
#include "game/party/cli/pycliparty.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/inventory/inventory.h"
#include "game/ui/uiclients.h"
#include "game/ui/uimsg.h"
#include "tools/peers/auth/peerauth.h"
#include "tools/peers/game/peergamesrv.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

struct World {
    tnpeer::PeerKey key;
    std::shared_ptr<tnpeer::AuthShared> auth = std::make_shared<tnpeer::AuthShared>();
    std::shared_ptr<tnpeer::GameShared> game = std::make_shared<tnpeer::GameShared>();
    std::unique_ptr<tnpeer::PeerServer> authServer, gameServer;
    std::thread authThread, gameThread;
    EventContext *context = nullptr;
    bool started = false, joined = false;
    u32 gameView = 0;    // the frame that does the game view's part for the inventory windows
    u32 salvage[2] = {}; // the item under salvage and its kit
    // The account client's events by code: how many came, and the payload of the latest.
    u32 counts[64] = {};
    std::vector<u8> latest[64];
};
World *s_world;

void OnStart(const EventInfo *, const void *) {
    s_world->context = EventContextGetActive();
}

void OnApp(const EventInfo *, const void *data) {
    u32 head[3];
    memcpy(head, data, sizeof(head));
    if (head[0] >= 64) return;
    ++s_world->counts[head[0]];
    const u8 *payload = (const u8 *)data + sizeof(head);
    s_world->latest[head[0]].assign(payload, payload + head[2]);
}

// The account the authentication peer knows, with the character the bench plays.
tnpeer::AuthAccount Account() {
    tnpeer::AuthAccount account;
    account.email = u"bench@example";
    for (u8 k = 0; k < 16; ++k) {
        account.userId[k] = (u8)(0x20 + k);
        account.token[k] = (u8)(0xB0 + k);
        account.loginKey[k] = (u8)(0x40 + k);
    }
    tnpeer::AuthCharacter character;
    character.name = u"Bench Hero";
    character.id[0] = 0xB1;
    character.summary = {1, 2, 3};
    account.characters = {character};
    return account;
}

// What the game view does for the inventory windows, on the real item client (the bench's game view stand-in
// leaves it to the tests that record the windows' broadcasts): their moves carried out for the whole stack;
// the item under salvage remembered, and the salvage dialog opened on the item client's notice (a frame
// "Salvage" below the root) and closed on its close notice.
u32 Word(const void *data, u32 index) {
    return data ? ((const u32 *)data)[index] : 0;
}

void OpenSalvage(const void *data) {
    InvSalvageCreate create{};
    create.item = Word(data, 0);
    for (u32 i = 0; i < 3; ++i) create.components[i] = Word(data, 2 + i);
    create.inventoryItem = s_world->salvage[0];
    create.kit = s_world->salvage[1];
    if (!create.item || !create.kit) {
        ItemCliSalvageCancel();
        return;
    }
    // The one open gives way; its end forgets the item under salvage, which the new one keeps.
    if (const u32 old = FrameGetChildByName(FrameGetRootId(), u"Salvage")) FrameDestroy(old);
    const u32 dialog = FrameCreate(FrameGetRootId(), 0, 0, InvSalvageProc, &create, u"Salvage");
    FrameSetPosition(dialog, {40, 40}, {360, 400});
    FrameUpdatePositions();
    s_world->salvage[0] = create.inventoryItem;
    s_world->salvage[1] = create.kit;
}

i32 GameViewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case UI_MSG_ITEM_MOVE_REQUEST: {
        if (!data) return 0;
        const InvMoveRequest &move = *(const InvMoveRequest *)data;
        if (move.item && ItemCliValidate(move.item) && move.bagSlot < ITEM_BAG_SLOTS)
            GmItemMoveToBag(move.item, ItemCliGetQuantity(move.item), move.bagSlot, move.slot);
        return 0;
    }
    case UI_MSG_SALVAGE_ITEM_SET:
        s_world->salvage[0] = Word(data, 0);
        s_world->salvage[1] = Word(data, 1);
        return 0;
    case UI_MSG_ITEM_SALVAGE: OpenSalvage(data); return 0;
    case UI_MSG_CLOSE_SALVAGE:
        if (const u32 open = FrameGetChildByName(FrameGetRootId(), u"Salvage")) FrameDestroy(open);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// One pass of the event loop on the test clock; the bench's thread stays in the context afterwards.
void Pass() {
    ExeTimeTestClockAdvance(16);
    EventIdleProc(ExeTimeGetMs(), 1);
    PropContextSet(s_world->context->property);
    GcSetMsgQueueFlushMs(16);
}

// Passes until pred() holds; false after a bounded wait. Socket notifications come from the executive's
// thread, which gets the processor between passes.
template <typename Pred> bool PumpUntil(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool WaitEvent(u32 code, const char *what) {
    const u32 before = s_world->counts[code];
    if (!PumpUntil([&] { return s_world->counts[code] > before; })) {
        fprintf(stderr, "hudbench: no answer to the %s\n", what);
        return false;
    }
    u32 error = 0;
    if (s_world->latest[code].size() >= 4) memcpy(&error, s_world->latest[code].data(), 4);
    if (error) fprintf(stderr, "hudbench: the %s failed with error %u\n", what, error);
    return error == 0;
}

std::vector<tnpeer::Message> PeerMessages(u32 id) {
    std::vector<tnpeer::Message> out;
    for (const tnpeer::Message &m : s_world->game->m_log->Messages())
        if (m.id == id) out.push_back(m);
    return out;
}

std::string Describe(const tnpeer::Message &m) {
    std::string line = "peer " + std::to_string(m.id);
    for (const tnpeer::Value &v : m.fields) {
        for (u32 word : v.ints) line += " " + std::to_string(word);
        if (!v.text.empty() || (v.ints.empty() && v.bytes.empty() && v.items.empty())) {
            line += " \"";
            for (char16_t c : v.text) line += c < 0x80 ? (char)c : '?';
            line += "\"";
        }
    }
    return line;
}

bool ToCount(const std::vector<std::string> &words, size_t at, u32 *value) {
    if (words.size() <= at) return true; // the default stands
    char *end = nullptr;
    const unsigned long n = strtoul(words[at].c_str(), &end, 10);
    if (words[at].empty() || *end || n > 0xFFFF) return false;
    *value = (u32)n;
    return true;
}

} // namespace

bool HudBenchWorldBegin(const std::string &script, std::string *error) {
    s_world = new World;
    if (!s_world->key.Load(TN_PEER_KEY_FILE, error)) return false;
    const std::string path =
        script.find('/') == std::string::npos ? std::string(TN_PEER_GAME_SCRIPTS) + "/" + script : script;
    auto loaded = std::make_shared<tnpeer::GameScript>();
    if (!tnpeer::GameScriptLoad(path, tnpeer::GameTable(), loaded.get(), error)) return false;
    const tnpeer::AuthAccount account = Account();
    s_world->game->m_config.script = loaded;
    tnpeer::GameTicket ticket;
    ticket.loginKey = account.loginKey;
    ticket.characterId = account.characters[0].id;
    s_world->game->m_config.tickets.push_back(ticket);
    s_world->auth->m_accounts.push_back(account);
    s_world->auth->m_keyPath = tnpeer::AuthLoginKeyPath();
    s_world->gameServer =
        std::make_unique<tnpeer::PeerServer>(tnpeer::GamePeerFactory(&s_world->key, s_world->game));
    s_world->authServer =
        std::make_unique<tnpeer::PeerServer>(tnpeer::AuthPeerFactory(&s_world->key, s_world->auth));
    if (!s_world->gameServer->Listen(error) || !s_world->authServer->Listen(error)) return false;
    s_world->auth->m_config.gameServer = tnpeer::AuthAddressRecord("127.0.0.1", s_world->gameServer->Port());
    s_world->gameThread = std::thread([] { s_world->gameServer->Run(600000); });
    s_world->authThread = std::thread([] { s_world->authServer->Run(600000); });
    // The event loop is pumped by the bench on the executive's test clock.
    EventTestSetManualPump(true);
    ExeTimeTestClockSet(0x10000);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    EventIdleProc(ExeTimeGetMs(), 1);
    if (!s_world->context) {
        *error = "no event context";
        return false;
    }
    PropContextSet(s_world->context->property);
    EventRegisterHandler(EVENT_APP, OnApp, 0);
    return true;
}

PropContext *HudBenchWorldContext() {
    return s_world && s_world->context ? s_world->context->property : nullptr;
}

bool HudBenchWorldJoined() {
    return s_world && s_world->joined;
}

bool HudBenchWorldJoin(u32 mapId) {
    {
        std::lock_guard<std::mutex> lock(s_world->game->m_lock);
        s_world->game->m_config.map = mapId; // the scripts' $map
    }
    // The real clients in place of the bench's stand-ins.
    GcAgentRegister();
    UiClientsRegister();
    const std::string port = std::to_string(s_world->authServer->Port());
    const std::u16string address = u"127.0.0.1:" + std::u16string(port.begin(), port.end());
    GcConnSetAuthServer(address.c_str());
    if (!GcInit(s_world->authServer->Port())) {
        fprintf(stderr, "hudbench: the account client did not start\n");
        return false;
    }
    s_world->started = true;
    const tnpeer::AuthAccount account = Account();
    GcSetLoginEmail(account.email.c_str());
    GcCreateLoginRequest(account.userId.data(), account.token.data(), false,
                         account.characters[0].name.c_str());
    if (!WaitEvent(GC_EVENT_LOGIN, "login")) return false;
    GcRequestPlayCharacter(account.characters[0].name.c_str());
    if (!WaitEvent(GC_EVENT_PLAY_CHARACTER, "play")) return false;
    GcPlayResult play;
    memcpy(&play, s_world->latest[GC_EVENT_PLAY_CHARACTER].data(),
           std::min(sizeof(play), s_world->latest[GC_EVENT_PLAY_CHARACTER].size()));
    GcRequestJoinGame(0, 0, play.gameServer, 0, 0, 0);
    if (!WaitEvent(GC_EVENT_JOIN_GAME, "join")) return false;
    s_world->joined = true;
    s_world->gameView = FrameCreate(0, 0, 0, GameViewProc, nullptr, u"BenchGameView");
    for (u32 msg :
         {UI_MSG_ITEM_MOVE_REQUEST, UI_MSG_SALVAGE_ITEM_SET, UI_MSG_ITEM_SALVAGE, UI_MSG_CLOSE_SALVAGE})
        FrameRegisterMessage(s_world->gameView, msg);
    printf("joined\n");
    return true;
}

void HudBenchWorldPump() {
    for (int i = 0; i < 3; ++i) Pass();
}

bool HudBenchWorldWait(const std::vector<std::string> &words, std::string *error) {
    const std::string what = words.empty() ? std::string() : words[0];
    u32 n = 1;
    bool ok = false;
    if (what == "peer" && words.size() >= 2) {
        u32 id = 0;
        if (!ToCount(words, 1, &id) || !ToCount(words, 2, &n) || !n) {
            *error = "bad wait: peer ID [COUNT]";
            return false;
        }
        ok = PumpUntil([&] { return PeerMessages(id).size() >= n; });
        if (ok) printf("%s\n", Describe(PeerMessages(id)[n - 1]).c_str());
    } else if (what == "party" && ToCount(words, 1, &n)) {
        ok = PumpUntil([&] { return PartyCliGetMyPartyId() && PartyCliGetPlayerCount(0) >= n; });
    } else if (what == "henchmen" && ToCount(words, 1, &n)) {
        ok = PumpUntil([&] { return PartyCliGetMyPartyId() && PartyCliGetHenchmanCount(0) >= n; });
    } else if (what == "invites-sent" && ToCount(words, 1, &n)) {
        ok = PumpUntil([&] {
            TArray<u32> sent;
            PartyCliGetInvitesSent(&sent);
            return sent.Count() >= n;
        });
    } else if (what == "items" && ToCount(words, 1, &n)) {
        // The player's inventory: its carried bags and equipment hold exactly N items (a destroyed item
        // gone).
        ok = PumpUntil([&] {
            const u32 inventory = ItemCliGetPlayerInventoryId();
            u32 ids[64], count = 0;
            if (inventory) ItemCliInventoryGetItems(inventory, 64, ids, &count);
            return inventory && count == n;
        });
    } else if (what == "at" && words.size() == 4) {
        // The item lies in the slot of the bag in a bag slot of the player's inventory.
        u32 item = 0, bag = 0, slot = 0;
        if (!ToCount(words, 1, &item) || !ToCount(words, 2, &bag) || !ToCount(words, 3, &slot)) {
            *error = "bad wait: at ITEM BAG SLOT";
            return false;
        }
        ok = PumpUntil([&] {
            return ItemCliValidate(item) && ItemCliGetBagSlot(item) == bag &&
                   ItemCliGetBagIndex(item) == slot;
        });
    } else if (what == "frame" && (words.size() == 2 || (words.size() == 3 && words[2] == "gone"))) {
        // A frame of that name below the root (a dialog the game view's part opened), or none with "gone".
        const std::u16string name(words[1].begin(), words[1].end());
        const bool gone = words.size() == 3;
        ok = PumpUntil([&] { return (FrameGetChildByName(FrameGetRootId(), name.c_str()) != 0) != gone; });
    } else if (what == "quests" && ToCount(words, 1, &n)) {
        // The character's quest log holds exactly N quests (an abandoned one gone).
        ok = PumpUntil([&] {
            u32 count = 0;
            while (CharCliQuestEnum(count) >= 0) ++count;
            return count == n;
        });
    } else if (what == "controlled" && words.size() == 1) {
        ok = PumpUntil([] { return CharCliAgentGetControlled() != 0; });
    } else if (what == "games" && ToCount(words, 1, &n)) {
        ok = PumpUntil([&] { return MissionCliObserveGetCount() >= n; });
    } else if (what == "observer" && words.size() == 1) {
        ok = PumpUntil([] { return MissionCliIsObserver(); });
    } else {
        *error = "bad wait (peer ID [N], party N, henchmen N, invites-sent N, items N, quests N, "
                 "at ITEM BAG SLOT, frame NAME [gone], controlled, games N, observer)";
        return false;
    }
    if (!ok) *error = "timed out waiting for " + what;
    return ok;
}

void HudBenchWorldLeave() {
    if (!s_world) return;
    if (const u32 open = s_world->gameView ? FrameGetChildByName(FrameGetRootId(), u"Salvage") : 0)
        FrameDestroy(open);
    if (s_world->gameView && FrameIsValid(s_world->gameView)) FrameDestroy(s_world->gameView);
    s_world->gameView = 0;
    if (s_world->started && s_world->context) {
        PropContextSet(s_world->context->property);
        GcShutdown();
        s_world->started = false;
    }
}

void HudBenchWorldEnd() {
    if (!s_world) return;
    HudBenchWorldLeave();
    for (auto *server : {s_world->gameServer.get(), s_world->authServer.get()})
        if (server) server->Stop();
    if (s_world->gameThread.joinable()) s_world->gameThread.join();
    if (s_world->authThread.joinable()) s_world->authThread.join();
    if (s_world->context) {
        EventQuitAll();
        EventIdleProc(ExeTimeGetMs(), 1);
    }
    PropContextSet(nullptr);
    EventTestSetManualPump(false);
    ExeTimeTestClockClear();
    delete s_world;
    s_world = nullptr;
}

#else

bool HudBenchWorldBegin(const std::string &, std::string *error) {
    *error = "--world needs the test peers, which need libcrypto";
    return false;
}
PropContext *HudBenchWorldContext() {
    return nullptr;
}
bool HudBenchWorldJoin(u32) {
    return false;
}
bool HudBenchWorldJoined() {
    return false;
}
void HudBenchWorldPump() {}
bool HudBenchWorldWait(const std::vector<std::string> &, std::string *error) {
    *error = "no world";
    return false;
}
void HudBenchWorldLeave() {}
void HudBenchWorldEnd() {}

#endif
