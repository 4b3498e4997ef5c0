// uidemo: the game's interface (the root frame and the "Game" frame with its screens) on the software device
// in a window, with a fake mission client typed on standard input, so the loading screen and the way back
// to the pregame can be watched without a game server. The content download is real: the file client
// fetches from the file servers the environment names (TN_HOSTS, TN_FILE_PORT; tnpeer_file serving the
// folder the uicontent tool writes prints them, tools/peers/run-local.sh shows how), into a temporary
// archive that starts with the interface's sample content (tools/uicontent: art, English string files,
// forms) and lacks the rest (the filler of the game content manifest), so the bars have bytes to show.
//   uidemo [--size WIDTHxHEIGHT] [--auto MAP|NAME] [--agents SCRIPT] [--store FLAGS [--auto-buy ITEM]]
// Commands, one a line on standard input (the mission client's messages, and the demo's own):
//   load MAP [SHOWN [TRACK]]   UI_MSG_GAME_TRANSFER_STARTED {MAP, SHOWN, TRACK} (SHOWN 0, TRACK 1 by
//   default);
//                              with TRACK set the fake client then asks for the files of the game content
//                              manifest with the track flag, in place of a map's files, which lets the bar go
//   map FILEID [MAPID]         asks the file server for the map file FILEID (MAPID, 0 by default, the game's
//                              number for it); once it is stored, UI_MSG_MAP_LOAD with its archive path and
//                              the start (0, 0): the "Game" frame creates the map, which a following "load
//                              MAP 1" shows as the loading screen's background. Prints "map created" or "map
//                              refused"
//   ready                      UI_MSG_AGENT_INIT_REPORTING: the game view is there, the loading screen fades
//   closed REASON              UI_MSG_GAME_CONNECTION_CLOSED {REASON}
//   capture FILE               the next drawn frame's back buffer into FILE (BMP); the demo then prints
//                              "captured FILE" after that frame was presented and waits for the next command,
//                              so the window keeps showing the captured frame
//   where AGENT                "agent AGENT at X Y": the window pixel at the middle of the agent's height in
//                              the last captured frame, projected with the game view's camera of that frame;
//                              "agent AGENT unseen" when that frame had no such agent in front of the camera
//   quit
// --auto MAP runs "load MAP", "ready" once the download is complete, and "closed 0" once the loading screen
// has faded. --auto NAME plays a map of the kit (tools/mapgen/worlds/NAME.txt) instead: "map FILEID MAPID"
// with the world's file id and the game's number the kit gives it, "load MAPID 1" once it is created,
// "ready" once the download is complete; the game view then stays.
// --agents SCRIPT runs tnpeer_auth and tnpeer_game (playing tools/peers/game/scripts/SCRIPT.tgs) in the
// process and joins the game as the program does: login, the demonstration character played, the game
// server joined with the agent client's handlers, so the script's agents (its live world's player and
// wanderers) reach the game view. It prints "logged in", "joined", and with --auto NAME the map is fetched
// once joined. Lines on standard output: "state N" on every change of the interface state, "status TEXT" on
// every change of the loading screen's status line, "download complete", "map created", "map refused",
// "faded", "captured FILE", "agents N view AGENT" on every change of the agent views or the one the camera
// follows, "target AGENT" on every change of the target the user picked (0: none), and "uidemo: ..." for
// refused commands. Log lines go to standard error.
// --store FLAGS runs tnpeer_auth with the kit's store (tools/peers/auth/store.txt) in the process, logs its
// demonstration account in through the account client and then opens the store as the pregame does, with
// the promotion flags FLAGS (0x400: the banner of item 87); it prints "logged in", "store opened", "store
// state N" on every change of the store's state and "store closed".
// --auto-buy ITEM (with --store) then buys as a player would: the banner (which must lead to ITEM's details),
// "Add", checkout, a new payment account, the card and the address, the order; it prints "added ITEM",
// "account created", "ordered" and, on the confirmation page, "order NUMBER" with the number the server gave
// the order, then quits. A refusal on the way prints "uidemo: the purchase stopped: ..." and
// the demo quits with 1.
#include "base/os/install/install.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/agent/agseam.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grtrans.h"
#include "engine/map/cubemap/cubemapapi.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/map.h"
#include "engine/map/occluders/occludersapi.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/props/props.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/sound/soundapi.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/zones/zones.h"
#include "engine/model/mdleffects.h"
#include "engine/model/model.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avmanager.h"
#include "game/composite/cpsapi.h"
#include "game/const/constfont.h"
#include "game/const/constmanifest.h"
#include "game/download/dnapi.h"
#include "game/download/dnarchive.h"
#include "game/lang/langapi.h"
#include "game/main/mainmap.h"
#include "game/main/mainmodel.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcevent.h"
#include "game/net/cli/gcint.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/hud/hudregister.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/store/stapi.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/loading/ldframe.h"
#include "game/ui/uiapi.h"
#include "game/ui/uicontext.h"
#include "game/ui/uigame.h"
#include "game/ui/uigameint.h"
#include "game/ui/uiicon.h"
#include "game/ui/uilanguage.h"
#include "game/ui/uimsg.h"
#include "net/filecli/fcbloat.h"
#include "platform/window/pwindow.h"
#include "tools/demohost/demohost.h"
#include "tools/peers/auth/peerauth.h"
#include "tools/peers/file/peerfile.h"
#include "tools/toolcapture.h"
#include "tools/mapgen/mapgenatlas.h"
#include "tools/peers/game/peergamesrv.h"
#include "tools/mdlgen/ametgen.h"
#include "tools/uicontent/uicontent.h"

#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr u32 DEMO_FPS = 60;
constexpr u32 LISTENER_CODE = 0x7fff;

struct Options {
    u32 width = 800, height = 600;
    bool automatic = false;
    u32 autoMap = 0;
    u32 autoMapFile = 0; // --auto NAME: the kit world's file id
    std::string agents;  // --agents: the game server's script
    bool store = false;
    u32 storeFlags = 0;
    bool autoBuy = false;
    u32 buyItem = 0;
} s_options;

std::string s_folder; // the temporary folder of the archive
int s_result;
bool s_started;

// What the demo saw last, printed on change.
i32 s_lastState = -1;
std::u16string s_lastStatus;
bool s_faded;
// Commands.
std::string s_input;       // bytes read from standard input, not yet a whole line
bool s_inputClosed;
std::string s_captureFile; // a capture asked for: written at the end of the next drawn frame
bool s_captured;           // written: reported after the present, then the demo waits for a command
// The map asked for by "map": its file id and the game's number for it, and whether it is awaited.
u32 s_mapFile, s_mapId;
bool s_mapAwaited;
// --auto: what comes next.
enum class AutoStep { Load, Ready, Close, Done } s_autoStep = AutoStep::Load;
bool s_mapCreated, s_joined;
u32 s_lastAgents, s_lastViewAgent, s_lastTarget;
bool s_downloadComplete;

// ---- Content -----------------------------------------------------------------------------------------

// A file of the sample content stored as the file client stores what tnpeer_file serves from the same
// content: under its file id, with the base id linked to it, so that the client finds it current and never
// fetches it again (which would replace a stream a texture may be reading).
bool WriteFile(HArchive archive, u32 baseId, const std::vector<u8> &bytes) {
    const u32 fileId = baseId + tnpeer::FILE_PEER_FOLDER_VERSION;
    HFile file = FileOpenInArchive(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
    if (!file) return false;
    FileWrite(file, bytes.data(), (u32)bytes.size());
    HandleClose(file);
    return ExeArchiveLinkFile(ExeFileObjectGetArchive(FileGetArchiveObject(archive)), baseId, fileId);
}

// The temporary archive with the sample content; it is the download layer's archive (and so the default
// one) while the demo runs.
bool ContentStart() {
    char folder[] = "/tmp/uidemo-XXXXXX";
    if (!mkdtemp(folder)) {
        fprintf(stderr, "uidemo: no temporary folder\n");
        return false;
    }
    s_folder = folder;
    const std::u16string path = DemoHostWide((s_folder + "/Tn.dat").c_str());
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) {
        fprintf(stderr, "uidemo: cannot write the sample content\n");
        return false;
    }
    bool ok = true;
    for (const UiContentArt &art : UiContentArtTable()) ok = WriteFile(archive, art.fileId, UiContentArtFile(art)) && ok;
    for (const UiContentArt &art : UiContentRingArt()) ok = WriteFile(archive, art.fileId, UiContentArtFile(art)) && ok;
    for (const auto &[fileId, bytes] : UiContentStringFiles()) ok = WriteFile(archive, fileId, bytes) && ok;
    ok = WriteFile(archive, UI_CONTENT_FORM_FILE_ID, UiContentFormFile()) && ok;
    // The model effects table (the hover highlight is one of its effects) and its textures.
    ok = WriteFile(archive, UI_CONTENT_EFFECTS_FILE_ID, UiContentEffectsFile()) && ok;
    for (u32 id : AMET_GEN_KIT_TEXTURE_IDS) ok = WriteFile(archive, id, UiContentEffectTexture(id)) && ok;
    // The store's background models and the walkers' character model as shipped (the model system bloats
    // them when it first loads them).
    std::vector<UiContentModel> models = UiContentStoreModels();
    models.insert(models.end(), UiContentAgentModels().begin(), UiContentAgentModels().end());
    for (const UiContentModel &model : models) {
        ok = WriteFile(archive, model.fileId, UiContentModelFile(model)) && ok;
        ok = WriteFile(archive, model.textureId, UiContentModelTexture(model)) && ok;
    }
    HandleClose(archive);
    ExeFileWaitAllClosed();
    if (!ok) {
        fprintf(stderr, "uidemo: cannot write the sample content\n");
        return false;
    }
    // The download layer opens its archive from the default property context.
    DownloadTestSetArchivePath(path.c_str());
    PropContext *context = PropContextGet();
    PropContextSet(nullptr);
    const u32 opened = IDownloadArchiveOpen(false);
    PropContextSet(context);
    if (!opened) fprintf(stderr, "uidemo: cannot open the archive\n");
    return opened != 0;
}

void ContentStop() {
    PropContext *context = PropContextGet();
    PropContextSet(nullptr);
    DownloadShutdown();
    PropContextSet(context);
    DownloadTestSetArchivePath(nullptr);
    ExeFileWaitAllClosed();
    if (!s_folder.empty()) {
        unlink((s_folder + "/Tn.dat").c_str());
        rmdir(s_folder.c_str());
        s_folder.clear();
    }
}

// The fonts of the constant tables on the built-in glyphs (the demo's archive holds no glyph files), and
// the text styles.
void DefineFonts() {
    for (u32 id = 0; id < CONST_FONTS; ++id) {
        const ConstFont *font = ConstFontGet(id);
        const u32 extents[2] = {font->extentX, font->extentY};
        FrameFontDefine(font->styleIndex, font->sizeIndex, font->slot, font->value, extents, 0, nullptr, nullptr);
    }
    for (u32 id = 0; id < CONST_TEXT_STYLES; ++id) {
        const ConstTextStyle *style = ConstTextStyleGet(id);
        const u8 color[4] = {(u8)style->blue, (u8)style->green, (u8)style->red, 255};
        FrameTextStyleSet(style->id, style->font, style->flags, color, style->name);
    }
}

void GameJoinStart();

// ---- The fake mission client -------------------------------------------------------------------------

void DownloadDone() {
    s_downloadComplete = true;
    printf("download complete\n");
}

void MapLoadStart(u32 mapId, u32 shown, u32 track) {
    UiMsgTransferStarted msg{mapId, shown, track};
    FrameBroadcastMessage(UI_MSG_GAME_TRANSFER_STARTED, &msg, nullptr);
    s_lastStatus.clear();
    s_faded = false;
    s_downloadComplete = false;
    if (track) {
        // The client asks for what the map needs with the track flag, which lets the held bar go: here the
        // files of the game content manifest, which the loading screen has asked for as well.
        u32 count = 0;
        const u32 *ids = ConstManifestGetFileIds(1, &count);
        DownloadRequest(count, ids, DOWNLOAD_FLAG_TRACK);
    }
    DownloadAddDoneProc(DownloadDone, 1);
    // The agents the game server creates need a world to stand in and a loading screen to end: with
    // --agents the game is joined once a created map's loading screen is up.
    if (s_mapCreated && !s_options.agents.empty()) GameJoinStart();
}

// The map file is stored (the map loader bloats it when the writer has not): the mission client's
// UI_MSG_MAP_LOAD.
void MapFileStored() {
    s_mapAwaited = false;
    wchar path[3];
    MakeArchiveFilePath(s_mapFile, path);
    u32 accepted = 0;
    UiMsgMapLoad load = {path, s_mapId, 0, 0, 0, 0, 0, &accepted};
    FrameBroadcastMessage(UI_MSG_MAP_LOAD, &load, nullptr);
    s_mapCreated = accepted != 0;
    printf(accepted ? "map created\n" : "map refused\n");
}

void MapFileRequest(u32 fileId, u32 mapId) {
    s_mapFile = fileId;
    s_mapId = mapId;
    s_mapAwaited = true;
    // The screens before a map hold back what the writer defers (map files among it): the demo, like a
    // client that loads a map, asks with the download in its interactive mode.
    DownloadSetMode(0);
    DownloadRequest(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
}

void ConnectionClosed(u32 reason) {
    UiMsgConnectionClosed msg{reason};
    FrameBroadcastMessage(UI_MSG_GAME_CONNECTION_CLOSED, &msg, nullptr);
}

// ---- The store ---------------------------------------------------------------------------------------

// tnpeer_auth on the loopback address in a thread of its own, with the demonstration account (and with
// --store the kit's store); the account client is aimed at it. With --agents tnpeer_game beside it, playing
// the script, which the authentication peer hands the played character to.
struct Peers {
    tnpeer::PeerKey key;
    std::unique_ptr<tnpeer::PeerServer> server, gameServer;
    std::thread thread, gameThread;
    tnpeer::AuthAccount account;
    bool loginSent = false;
} s_peers;
StoreOpenParams s_storeParams;
bool s_accountClientStarted, s_loggedIn, s_storeOpened, s_storeClosed;
i32 s_lastStoreState = -1;

// The game server peer playing --agents' script, its port given to the authentication peer.
bool GamePeerStart(tnpeer::AuthShared *auth, std::string *error) {
    const std::string &name = s_options.agents;
    const std::string path = name.find('/') == std::string::npos
                                 ? std::string(TN_PEER_GAME_SCRIPTS) + "/" + name + ".tgs"
                                 : name;
    auto script = std::make_shared<tnpeer::GameScript>();
    if (!tnpeer::GameScriptLoad(path, tnpeer::GameTable(), script.get(), error)) return false;
    auto shared = std::make_shared<tnpeer::GameShared>();
    shared->m_config.script = script;
    shared->m_config.map = s_options.autoMap; // the script's $map
    tnpeer::GameTicket ticket;
    ticket.loginKey = s_peers.account.loginKey;
    ticket.characterId = s_peers.account.characters[0].id;
    shared->m_config.tickets.push_back(ticket);
    s_peers.gameServer = std::make_unique<tnpeer::PeerServer>(tnpeer::GamePeerFactory(&s_peers.key, shared));
    if (!s_peers.gameServer->Listen(error)) return false;
    auth->m_config.gameServer = tnpeer::AuthAddressRecord("127.0.0.1", s_peers.gameServer->Port());
    s_peers.gameThread = std::thread([] { s_peers.gameServer->Run(24 * 3600 * 1000); });
    return true;
}

bool StorePeerStart() {
    std::string error;
    if (!s_peers.key.Load(TN_PEER_KEY_FILE, &error)) {
        fprintf(stderr, "uidemo: %s\n", error.c_str());
        return false;
    }
    auto shared = std::make_shared<tnpeer::AuthShared>();
    shared->m_keyPath = tnpeer::AuthLoginKeyPath();
    if (s_options.store) {
        tnpeer::AuthStore store;
        if (!tnpeer::AuthLoadStore(TN_UIDEMO_STORE_FILE, &store, &error)) {
            fprintf(stderr, "uidemo: %s\n", error.c_str());
            return false;
        }
        shared->m_config.store = std::move(store);
    }
    tnpeer::AuthAccount &account = s_peers.account;
    account.email = u"demo@example";
    for (u8 k = 0; k < 16; ++k) {
        account.userId[k] = (u8)(0x10 + k);
        account.token[k] = (u8)(0xA0 + k);
        account.loginKey[k] = (u8)(0x40 + k);
    }
    tnpeer::AuthCharacter character;
    character.name = u"Demo Character";
    character.id[0] = 1;
    account.characters.push_back(character);
    shared->m_accounts.push_back(account);
    if (!s_options.agents.empty() && !GamePeerStart(shared.get(), &error)) {
        fprintf(stderr, "uidemo: %s\n", error.c_str());
        return false;
    }
    s_peers.server =
        std::make_unique<tnpeer::PeerServer>(tnpeer::AuthPeerFactory(&s_peers.key, shared));
    if (!s_peers.server->Listen(&error)) {
        fprintf(stderr, "uidemo: %s\n", error.c_str());
        return false;
    }
    s_peers.thread = std::thread([] { s_peers.server->Run(24 * 3600 * 1000); });
    const std::string address = "127.0.0.1:" + std::to_string(s_peers.server->Port());
    GcConnSetAuthServer(std::u16string(address.begin(), address.end()).c_str());
    return true;
}

void StorePeerStop() {
    if (s_peers.server) {
        s_peers.server->Stop();
        s_peers.thread.join();
        s_peers.server.reset();
    }
    if (s_peers.gameServer) {
        s_peers.gameServer->Stop();
        s_peers.gameThread.join();
        s_peers.gameServer.reset();
    }
}

// In the event context: the account client started and the demonstration account's login sent.
void StoreLogin() {
    s_peers.loginSent = true;
    if (!GcInit(s_peers.server->Port())) {
        printf("uidemo: the account client did not start\n");
        return;
    }
    s_accountClientStarted = true;
    GcSetLoginEmail(s_peers.account.email.c_str());
    if (s_options.agents.empty()) {
        GcCreateLoginRequest(s_peers.account.userId.data(), s_peers.account.token.data(), true, u"");
    } else {
        GcCreateLoginRequest(s_peers.account.userId.data(), s_peers.account.token.data(), false,
                             s_peers.account.characters[0].name.c_str());
    }
}

void GameJoinStart() {
    if (!s_peers.loginSent) StoreLogin();
}

u32 GameFrame() {
    const u32 root = FrameGetChildByName(FrameGetRootId(), u"Root");
    return root ? FrameGetChildByName(root, u"Game") : 0;
}

// Once logged in, the store opens as the pregame's store button opens it.
void StoreOpen() {
    const u32 game = GameFrame();
    const u32 pregame = game ? FrameGetChild(game, CONTROL_PREGAME) : 0;
    if (!pregame) {
        printf("uidemo: no pregame to open the store from\n");
        return;
    }
    s_storeParams = {0, s_options.storeFlags, 0};
    FrameNotifyParent(pregame, UI_PREGAME_NOTIFY_STORE, 0, (unsigned_ptr)&s_storeParams);
    s_storeOpened = true;
    printf("store opened\n");
}

// ---- --agents ----------------------------------------------------------------------------------------

// The played character's answer leads to the game server's join; the join's answer opens the game.
void GameEvent(const FrameAppEventData &event) {
    u32 error = 1;
    if (event.data && event.bytes >= 4) memcpy(&error, event.data, 4);
    if (event.code == GC_EVENT_PLAY_CHARACTER) {
        GcPlayResult play{};
        if (error || !event.data || event.bytes < sizeof(play)) {
            printf("uidemo: the character was not played (%u)\n", error);
            return;
        }
        memcpy(&play, event.data, sizeof(play));
        GcRequestJoinGame(0, 0, play.gameServer, 0, 0, 0);
    } else if (event.code == GC_EVENT_JOIN_GAME && !s_joined) {
        if (error) {
            printf("uidemo: the game was not joined (%u)\n", error);
            return;
        }
        s_joined = true;
        printf("joined\n");
    }
}

// ---- --auto-buy ----------------------------------------------------------------------------------------

enum class BuyStep { Banner, Add, Checkout, Personal, Login, Payment, Order, Confirm, Done } s_buyStep;
bool s_orderHeard;
u32 s_orderNumber;

u32 StoreWindow() {
    const u32 game = GameFrame();
    return game ? FrameGetChild(game, CONTROL_STORE) : 0;
}

// A text typed into a labelled field of a page; the field tells its page, as after typing.
bool BuyType(u32 page, u32 code, const wchar *text) {
    const u32 field = FrameGetChild(FrameGetChild(page, code), UI_LABELED_EDIT_CHILD_EDIT);
    if (!field) return false;
    CtlEditSetText(field, text);
    FrameNotifyParent(field, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
    return true;
}

bool BuyChooseCountry(u32 page, u32 code, const wchar *country) {
    const u32 list = FrameGetChild(page, code);
    const i32 index = list ? StoreDropListFind(list, StoreCodeValue(country)) : -1;
    if (index < 0) return false;
    CtlDropListSetSelection(list, index);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, (u32)index, 0);
    return true;
}

bool BuyNotify(u32 store, u32 code, u32 notifyId, u32 value1 = 0) {
    const u32 child = FrameGetChild(store, code);
    if (child) FrameNotifyParent(child, notifyId, value1, 0);
    return child != 0;
}

void BuyStop(const char *why) {
    printf("uidemo: the purchase stopped: %s\n", why);
    s_buyStep = BuyStep::Done;
    s_result = 1;
    EventContextQuit();
}

// One step of the purchase a frame, each once the window shows what it needs.
void AutoBuy() {
    const u32 store = StoreWindow();
    StoreWindowView view{};
    if (s_buyStep == BuyStep::Done || !store || !StoreWindowGetView(store, &view)) return;
    for (u32 error : {STORE_CHILD_ERROR_ACCOUNT, STORE_CHILD_ERROR_PURCHASE})
        if (FrameGetChild(store, error)) return BuyStop("the server refused it");
    switch (s_buyStep) {
    case BuyStep::Banner: {
        if (view.state != STORE_STATE_START_PAGE) return;
        const u32 banner = FrameGetChild(FrameGetChild(store, STORE_CHILD_START_PAGE), 0);
        if (!banner) return BuyStop("no banner");
        FrameNotifyParent(banner, STORE_NOTIFY_CLICK, FrameGetUserData(banner), 0);
        s_buyStep = BuyStep::Add;
        break;
    }
    case BuyStep::Add: {
        const u32 catalogue = FrameGetChild(store, STORE_CHILD_STORE);
        StoreCatalogView shown{};
        if (!catalogue) return;
        FrameSendMessage(catalogue, STORE_CATALOG_MSG_GET_VIEW, nullptr, &shown);
        if (shown.item != (i32)s_options.buyItem) return BuyStop("the banner shows another item");
        const u32 details = CtlViewGetPage(FrameGetChild(catalogue, shown.currentView));
        const u32 add = details ? FrameGetChild(details, 0) : 0;
        if (!add || !FrameIsEnabled(add)) return BuyStop("the item cannot be added");
        FrameNotifyParent(add, STORE_NOTIFY_CLICK, 0, 0);
        printf("added %u\n", s_options.buyItem);
        s_buyStep = BuyStep::Checkout;
        break;
    }
    case BuyStep::Checkout:
        if (!BuyNotify(store, STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT)) return;
        s_buyStep = BuyStep::Personal;
        break;
    case BuyStep::Personal: {
        // A new payment account: chosen on the link page, then the personal data.
        if (view.state == STORE_STATE_LINK_CHOICE && view.next != STORE_STATE_CREATE_NEW) {
            FrameNotifyParent(FrameGetChild(FrameGetChild(store, STORE_CHILD_LINK_EXISTING), 2), 7, 0, 0);
            BuyNotify(store, STORE_CHILD_BTN_NEXT, STORE_NOTIFY_CLICK);
            return;
        }
        if (view.state != STORE_STATE_CREATE_NEW) return;
        const u32 page = FrameGetChild(store, STORE_CHILD_CREATE_NEW);
        const bool typed = BuyType(page, 8, u"Demo") && BuyType(page, 9, u"Buyer") &&
                           BuyType(page, 10, u"1 Harbour Row") && BuyType(page, 12, u"Tarnford") &&
                           BuyType(page, 13, u"TF1 2AB") && BuyType(page, 15, u"+44 20 7946 0000") &&
                           BuyType(page, 16, u"demo@example.com") && BuyChooseCountry(page, 1, u"GB");
        if (!typed) return BuyStop("the personal data page lacks a field");
        const u32 born = FrameGetChild(page, 4);
        CtlDropListSetSelection(born, 80);
        FrameNotifyParent(born, CTL_DROPLIST_NOTIFY_SELECT, 80, 0);
        BuyNotify(store, STORE_CHILD_BTN_NEXT, STORE_NOTIFY_CLICK);
        s_buyStep = BuyStep::Login;
        break;
    }
    case BuyStep::Login: {
        if (view.state != STORE_STATE_CREATE_LOGIN) return;
        const u32 page = FrameGetChild(store, STORE_CHILD_CREATE_LOGIN);
        const bool typed = BuyType(page, 2, u"demobuyer") && BuyType(page, 3, u"Demo4pass2") &&
                           BuyType(page, 4, u"Demo4pass2") && BuyType(page, 5, u"First pet?") &&
                           BuyType(page, 6, u"Rex");
        if (!typed || !StoreWindowGetView(store, &view) || view.next != STORE_NEXT_READY)
            return BuyStop("the login data are refused");
        BuyNotify(store, STORE_CHILD_NEW_NEXT, STORE_NOTIFY_CLICK);
        s_buyStep = BuyStep::Payment;
        break;
    }
    case BuyStep::Payment: {
        // Once the subtotal came back with the card options (which set the card form anew).
        if (view.state != STORE_STATE_CHECKOUT) return;
        const u32 page = FrameGetChild(store, STORE_CHILD_CHECKOUT);
        u32 bits = 0;
        FrameSendMessage(page, STORE_CHECKOUT_MSG_GET_BITS, nullptr, &bits);
        if (!(bits & STORE_CHECKOUT_SUBTOTAL)) return;
        printf("account created\n");
        const u32 card = FrameGetChild(page, 1), address = FrameGetChild(page, 2);
        const bool typed = BuyType(card, 0, u"Demo Buyer") && BuyType(card, 1, u"4111111111111111") &&
                           BuyType(card, 2, u"7373") && // four digits: every card type takes them
                           BuyType(address, 0, u"1 Harbour Row") &&
                           BuyType(address, 2, u"Tarnford") && BuyType(address, 5, u"TF1 2AB") &&
                           BuyChooseCountry(address, 9, u"GB");
        if (!typed) return BuyStop("the checkout page lacks a field");
        s_buyStep = BuyStep::Order;
        break;
    }
    case BuyStep::Order: {
        u32 bits = 0;
        FrameSendMessage(FrameGetChild(store, STORE_CHILD_CHECKOUT), STORE_CHECKOUT_MSG_GET_BITS, nullptr, &bits);
        if (bits != STORE_CHECKOUT_ALL || view.next != STORE_NEXT_READY) {
            static u32 s_lastBits = ~0u;
            if (bits != s_lastBits) fprintf(stderr, "uidemo: checkout bits %u next %d\n", bits, view.next);
            s_lastBits = bits;
            return;
        }
        BuyNotify(store, STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
        printf("ordered\n");
        s_buyStep = BuyStep::Confirm;
        break;
    }
    case BuyStep::Confirm:
        if (view.state != STORE_STATE_CONFIRM || !s_orderHeard) return;
        printf("order %u\n", s_orderNumber);
        s_buyStep = BuyStep::Done;
        EventContextQuit();
        break;
    case BuyStep::Done: break;
    }
}

void StoreWatch() {
    if (!s_storeOpened || s_storeClosed) return;
    const u32 game = GameFrame();
    const u32 store = game ? FrameGetChild(game, CONTROL_STORE) : 0;
    StoreWindowView view{};
    if (!store || !StoreWindowGetView(store, &view)) {
        s_storeClosed = true;
        printf("store closed\n");
        return;
    }
    if (view.state != s_lastStoreState) {
        s_lastStoreState = view.state;
        printf("store state %d\n", view.state);
    }
}

// ---- Where the agents are drawn ----------------------------------------------------------------------

// The window pixel a world point is drawn at by the game view's camera (its eye, look-at point and field of
// view as the game view set them for the frame just drawn); false behind the eye or without a game view.
bool ProjectToWindow(const GrVec3 &world, f32 *x, f32 *y) {
    const u32 game = GameFrame();
    const u32 view = game ? FrameGetChild(game, CONTROL_GAME_VIEW) : 0;
    if (!view) return false;
    const GmViewState &state = GmViewGetState();
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GmViewSetCamera(view, state.cameraPosition, state.cameraTarget, state.fov);
    GrVec3 point = world;
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &point);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &point);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    if (!(point.z > 0)) return false;
    // Clip coordinates (-1 at the left edge, +1 at the top) to the view's rectangle, then to the window's
    // pixels.
    const FrameRect rect = FrameGetViewRect(view);
    const FrameVec2 screen = FrameGetScreenSize();
    if (!(screen.x > 0) || !(screen.y > 0)) return false;
    const f32 ux = rect.x0 + (point.x / point.z + 1) * 0.5f * (rect.x1 - rect.x0);
    const f32 uy = rect.y0 + (1 - point.y / point.z) * 0.5f * (rect.y1 - rect.y0);
    *x = ux * (f32)s_options.width / screen.x;
    *y = uy * (f32)s_options.height / screen.y;
    return std::isfinite(*x) && std::isfinite(*y);
}

// Each agent of the captured frame: the pixel at the middle of its height, and the pixels of two ground
// points beside its feet, left and right across the camera's view at RING_PROBE times its ring's radius: on
// the ring's disc, clear of a figure standing in it.
constexpr f32 RING_PROBE = 0.85f;
struct SeenAgent {
    f32 x, y;
    bool ringSeen;
    f32 ring[2][2];
};
std::map<u32, SeenAgent> s_seen;

void SeeAgents() {
    s_seen.clear();
    if (!AvIsInitialized()) return;
    const MathVec3 eye = GmViewGetState().cameraPosition;
    for (u32 id = 1; id < 4096; ++id) {
        GrVec3 position;
        if (!AvValidate(id) || !AvGetAgentPosition(&position, id)) continue;
        // Up is -z.
        const GrVec3 middle = {position.x, position.y, position.z - AvGetAgentHeight(id) * 0.5f};
        SeenAgent seen{};
        if (!ProjectToWindow(middle, &seen.x, &seen.y)) continue;
        const AvAgent *record = ManagerFindAgent(id);
        const f32 dx = position.x - eye.x, dy = position.y - eye.y, length = std::sqrt(dx * dx + dy * dy);
        if (record && length > 0) {
            const f32 across = RING_PROBE * record->Radius() / length;
            seen.ringSeen = true;
            for (u32 side = 0; side < 2; ++side) {
                const f32 s = side ? across : -across;
                const GrVec3 ground = {position.x - dy * s, position.y + dx * s, position.z};
                seen.ringSeen = ProjectToWindow(ground, &seen.ring[side][0], &seen.ring[side][1]) && seen.ringSeen;
            }
        }
        s_seen[id] = seen;
    }
}

// "agent A at X Y ring X1 Y1 X2 Y2": where the last captured frame drew the agent and the two ground points
// beside its feet ("ring" left out when they are not in front of the camera); "agent A unseen" when it had
// no such agent in front of the camera.
void Where(u32 agent) {
    const auto found = s_seen.find(agent);
    if (found == s_seen.end()) {
        printf("agent %u unseen\n", agent);
        return;
    }
    const SeenAgent &seen = found->second;
    printf("agent %u at %d %d", agent, (int)std::lround(seen.x), (int)std::lround(seen.y));
    if (seen.ringSeen) {
        printf(" ring %d %d %d %d", (int)std::lround(seen.ring[0][0]), (int)std::lround(seen.ring[0][1]),
               (int)std::lround(seen.ring[1][0]), (int)std::lround(seen.ring[1][1]));
    }
    printf("\n");
}

// ---- Commands ----------------------------------------------------------------------------------------

bool ParseNumber(const char *text, u32 *value) {
    char *end = nullptr;
    const unsigned long v = strtoul(text, &end, 10);
    if (!*text || *end || v > 0xFFFFFFFFul) return false;
    *value = (u32)v;
    return true;
}

void Command(const std::string &line) {
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
        const size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string::npos) break;
        const size_t end = line.find_first_of(" \t\r", start);
        words.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? line.size() : end;
    }
    if (words.empty()) return;
    const std::string &verb = words[0];
    u32 values[3] = {0, 0, 1};
    bool ok = true;
    for (size_t i = 1; i < words.size() && i <= 3; ++i) ok = ParseNumber(words[i].c_str(), &values[i - 1]) && ok;
    if (verb == "load" && ok && words.size() >= 2 && words.size() <= 4) {
        MapLoadStart(values[0], values[1], values[2]);
    } else if (verb == "map" && ok && (words.size() == 2 || words.size() == 3)) {
        MapFileRequest(values[0], words.size() == 3 ? values[1] : 0);
    } else if (verb == "ready" && words.size() == 1) {
        FrameBroadcastMessage(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
    } else if (verb == "closed" && ok && words.size() == 2) {
        ConnectionClosed(values[0]);
    } else if (verb == "capture" && words.size() == 2) {
        s_captureFile = words[1];
    } else if (verb == "where" && ok && words.size() == 2) {
        Where(values[0]);
    } else if (verb == "quit" && words.size() == 1) {
        EventContextQuit();
    } else {
        printf("uidemo: not a command: %s\n", line.c_str());
    }
}

// The whole lines read so far; blocking waits for one line (or the end of the input).
void ReadCommands(bool blocking) {
    while (!s_inputClosed) {
        const size_t newline = s_input.find('\n');
        if (newline != std::string::npos) {
            const std::string line = s_input.substr(0, newline);
            s_input.erase(0, newline + 1);
            Command(line);
            if (blocking) return;
            continue;
        }
        pollfd in{0, POLLIN, 0};
        if (poll(&in, 1, blocking ? -1 : 0) <= 0) return;
        char buffer[256];
        const ssize_t got = read(0, buffer, sizeof(buffer));
        if (got <= 0) {
            s_inputClosed = true;
            return;
        }
        s_input.append(buffer, (size_t)got);
    }
}

// ---- What the demo watches ---------------------------------------------------------------------------

// The agent views of the game and the one the camera follows, printed on change.
void WatchAgents() {
    if (!AvIsInitialized()) return;
    // The game's agents have small ids: the views of the first ones are counted.
    u32 agents = 0;
    for (u32 id = 1; id < 4096; ++id) agents += AvValidate(id) ? 1 : 0;
    const u32 target = AvGetManualTarget();
    if (target != s_lastTarget) {
        s_lastTarget = target;
        printf("target %u\n", target);
    }
    const u32 viewAgent = AvGetViewAgent();
    if (agents == s_lastAgents && viewAgent == s_lastViewAgent) return;
    s_lastAgents = agents;
    s_lastViewAgent = viewAgent;
    printf("agents %u view %u\n", s_lastAgents, viewAgent);
}

void Watch() {
    const i32 state = UiGetState();
    if (state != s_lastState) {
        s_lastState = state;
        printf("state %d\n", state);
    }
    WatchAgents();
    const u32 loading = LdFrameGetId();
    if (!loading) return;
    TArray<wchar> text;
    if (const u32 line = FrameGetChild(loading, 4)) CtlTextGetDecodedText(line, &text);
    const std::u16string status(text.Ptr() ? text.Ptr() : u"");
    if (!status.empty() && status != s_lastStatus) {
        s_lastStatus = status;
        printf("status %s\n", DemoHostNarrow(status.c_str()).c_str());
    }
    if (!s_faded && FrameGetOpacity(loading) <= 0) {
        s_faded = true;
        printf("faded\n");
    }
}

void AutoRun() {
    switch (s_autoStep) {
    case AutoStep::Load:
        // Once the pregame is up.
        if (s_lastState == UI_STATE_NONE || s_lastState < 0) return;
        if (!s_options.autoMapFile) {
            MapLoadStart(s_options.autoMap, 0, 1);
            s_autoStep = AutoStep::Ready;
            break;
        }
        // A kit map: fetched and created, then its loading screen over the preview. The request waits for
        // the pregame's download mode, which the interface sets two frames after the screen came.
        if (UiGameTestGetState().downloadModeFrameCount < 2) return;
        if (!s_mapFile) MapFileRequest(s_options.autoMapFile, s_options.autoMap);
        if (!s_mapCreated) return;
        MapLoadStart(s_options.autoMap, 1, 1);
        s_autoStep = AutoStep::Ready;
        break;
    case AutoStep::Ready:
        // With --agents the agent client reports the player's agent given to it, which ends the loading
        // screen as "ready" does.
        if (s_options.agents.empty()) {
            if (!s_downloadComplete) return;
            FrameBroadcastMessage(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
        }
        s_autoStep = AutoStep::Close;
        break;
    case AutoStep::Close:
        // A kit map's game view stays.
        if (!s_faded || s_options.autoMapFile) return;
        ConnectionClosed(0);
        s_autoStep = AutoStep::Done;
        break;
    case AutoStep::Done: break;
    }
}

i32 ListenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_APP_EVENT: {
        const FrameAppEventData &event = *(const FrameAppEventData *)data;
        if (s_options.autoBuy && event.code == GC_EVENT_STORE_PURCHASE && event.data &&
            event.bytes >= sizeof(StorePurchaseReply)) {
            StorePurchaseReply reply;
            memcpy(&reply, event.data, sizeof(reply));
            if (reply.result == 0) {
                s_orderHeard = true;
                s_orderNumber = reply.order;
            }
        }
        if (!s_loggedIn && event.code == GC_EVENT_LOGIN) {
            u32 error = 1;
            if (event.data && event.bytes >= 4) memcpy(&error, event.data, 4);
            if (error) {
                printf("uidemo: the login was refused (%u)\n", error);
            } else {
                s_loggedIn = true;
                printf("logged in\n");
                if (s_options.store) StoreOpen();
                if (!s_options.agents.empty()) GcRequestPlayCharacter(s_peers.account.characters[0].name.c_str());
            }
        }
        if (!s_options.agents.empty()) GameEvent(event);
        break;
    }
    case FRAME_MSG_UPDATE:
        // Before the frame's drawing, as the network clients' messages come between frames: a screen that
        // goes must not have models waiting in the render queue.
        if (s_captured) {
            // The frame captured last time has been presented by now: report it and hold it on screen
            // until the next command.
            s_captured = false;
            printf("captured %s\n", s_captureFile.c_str());
            s_captureFile.clear();
            fflush(stdout);
            ReadCommands(true);
        } else {
            ReadCommands(false);
        }
        Watch();
        StoreWatch();
        if (s_options.autoBuy && s_storeOpened) AutoBuy();
        // The map file is awaited in the archive itself: the download's completion waits for every file
        // asked for, the pregame's background sets among them.
        if (s_mapAwaited && ExeArchiveHasStream(DownloadArchiveGet(), s_mapFile, 0)) MapFileStored();
        if (s_options.automatic) AutoRun();
        fflush(stdout);
        break;
    case FRAME_MSG_RENDER_END:
        if (!s_captureFile.empty() && !s_captured) {
            if (ToolSaveCapture(DemoHostDevice(), s_captureFile.c_str())) {
                s_captured = true;
                SeeAgents();
            } else {
                printf("uidemo: cannot capture into %s\n", s_captureFile.c_str());
                s_captureFile.clear();
            }
        }
        break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The run -----------------------------------------------------------------------------------------

void OnQuit(const EventInfo *, const void *) {
    UiIconStop();
    ModelEffectsDestroyAll();
    DemoHostStop();
    UiContextDestroy();
    // The account client posts into this context: it ends with it, after the store's last request.
    if (s_accountClientStarted) GcShutdown();
    LangKeywordsDestroy();
    UiLanguageReset();
}

void OnStart(const EventInfo *, const void *) {
    HGrDevice device = DemoHostStart({"uidemo", s_options.width, s_options.height, false});
    if (!device) {
        s_result = 1;
        EventContextQuit();
        return;
    }
    GrDeviceSetDefault(device);
    EventRegisterHandler(EVENT_QUIT, OnQuit, 0);
    // The interface's start on the demo's device: context, languages, controls, texts, fonts, forms.
    UiContextCreate();
    LangInit();
    LangKeywordsCreate();
    PrefInit();
    CtlStartup();
    UiLanguageSet(0, LANGUAGE_USE_TEXT, nullptr);
    UiLanguageSet(0, LANGUAGE_USE_AUDIO, nullptr);
    UiLanguageInitFiles();
    DefineFonts();
    wchar forms[3];
    MakeArchiveFilePath(UI_CONTENT_FORM_FILE_ID, forms);
    FrameLoadFormFile(forms);
    UiIconStartup();
    // The model effects table, as the interface's start loads it once the device is made: without it every
    // effect an agent's model asks for (the hover highlight) draws as the missing material's lines.
    ModelEffectsLoad(UI_CONTENT_EFFECTS_FILE_ID, nullptr);
    // The file client fetches what the archive lacks.
    DownloadSetEnabled(1);
    DownloadFileCli()->startup(DownloadArchiveGet(), false);
    UiCreateRoot();
    const u32 listener = FrameCreate(0, FRAME_STYLE_HIDDEN, LISTENER_CODE, ListenerProc, nullptr, nullptr);
    FrameMsgSubscribe(FrameFromId(listener), FRAME_MSG_RENDER_END);
    FrameMsgSubscribe(FrameFromId(listener), FRAME_MSG_UPDATE);
    s_started = true;
    if (s_options.store || !s_options.agents.empty()) FrameRegisterMessage(listener, FRAME_MSG_APP_EVENT);
    if (s_options.store) StoreLogin();
}

void DemoStartup() {
    if (!ContentStart() || ((s_options.store || !s_options.agents.empty()) && !StorePeerStart())) {
        s_result = 1;
        return;
    }
    EventSetFrameRateLimit(DEMO_FPS);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
}

void DemoShutdown() {
    // After the event context ended, as the file client's own quit handler on it expects.
    if (s_started) DownloadFileCli()->shutdown();
    StorePeerStop();
    ContentStop();
}

// The map and what it draws with, as the program registers them: the map and texture writers of the file
// client, the map's components, the model system's members of the game's seams.
void MapsRegister() {
    GrLightRegister();
    FcBloatRegisterAtex();
    FcBloatRegisterMap();
    MapRegister();
    MdlBloatRegister();
    PathRegister();
    AgentMapRegister();
    TerrainRegister();
    EnvRegister();
    PropsRegister();
    ZonesRegister();
    CubeMapRegister();
    OccludersRegister();
    SightRegister();
    MapSoundRegister();
    MainModelRegister();
    CompositeRegister();
    MainMapRegister();
}

// A map of the kit by its world's name: the world file's id (its "id" line) and the game's number for the
// map the kit's atlas gives it.
bool KitMapFind(const char *name, u32 *fileId, u32 *mapId) {
    for (const MapAtlasKitMap &kit : MAP_ATLAS_KIT_MAPS) {
        if (strcmp(kit.name, name)) continue;
        const std::string path = std::string(TN_UIDEMO_WORLDS) + "/" + kit.name + ".txt";
        FILE *file = fopen(path.c_str(), "r");
        if (!file) {
            fprintf(stderr, "uidemo: cannot read %s\n", path.c_str());
            return false;
        }
        char line[256];
        u32 id = 0;
        while (!id && fgets(line, sizeof(line), file)) {
            if (sscanf(line, "id %u", &id) != 1) id = 0;
        }
        fclose(file);
        if (!id) {
            fprintf(stderr, "uidemo: %s names no file id\n", path.c_str());
            return false;
        }
        *fileId = id;
        *mapId = kit.mapId;
        return true;
    }
    fprintf(stderr, "uidemo: no kit map %s\n", name);
    return false;
}

int Usage() {
    fprintf(stderr, "usage: uidemo [--size WIDTHxHEIGHT] [--auto MAP|NAME] [--agents SCRIPT]\n"
                    "              [--store FLAGS [--auto-buy ITEM]]\n"
                    "commands on standard input: load MAP [SHOWN [TRACK]] | map FILEID [MAPID] | ready |\n"
                    "                            closed REASON |\n"
                    "                            capture FILE.bmp | where AGENT | quit\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcmp(argv[i], "--size") && value) {
            if (sscanf(value, "%ux%u", &s_options.width, &s_options.height) != 2 || !s_options.width ||
                !s_options.height || s_options.width > 4096 || s_options.height > 4096)
                return Usage();
            ++i;
        } else if (!strcmp(argv[i], "--store") && value) {
            char *end = nullptr;
            const unsigned long flags = strtoul(value, &end, 0);
            if (!*value || *end || flags > 0xFFFFFFFFul) return Usage();
            s_options.store = true;
            s_options.storeFlags = (u32)flags;
            ++i;
        } else if (!strcmp(argv[i], "--auto-buy") && value) {
            if (!ParseNumber(value, &s_options.buyItem) || s_options.buyItem >= STORE_ITEMS) return Usage();
            s_options.autoBuy = true;
            ++i;
        } else if (!strcmp(argv[i], "--auto") && value) {
            if (!ParseNumber(value, &s_options.autoMap) &&
                !KitMapFind(value, &s_options.autoMapFile, &s_options.autoMap))
                return Usage();
            s_options.automatic = true;
            ++i;
        } else if (!strcmp(argv[i], "--agents") && value) {
            s_options.agents = value;
            ++i;
        } else {
            return Usage();
        }
    }
    if (s_options.autoBuy && !s_options.store) return Usage();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // The installation's names: the language rules read the install territory from the registry.
    const u8 gameId[16] = {};
    InInit(InGetDefaultStrings(), gameId);
    LogSinkAdd(DemoHostLogToStderr);
    MapsRegister();
    UiRegister();
    // The agent client's handlers on the game server's connection.
    if (!s_options.agents.empty()) GcAgentRegister();
    HudRegister();
    StoreRegister();
    const int result = DemoHostRun(DemoStartup, DemoShutdown);
    return result ? result : s_result;
}
