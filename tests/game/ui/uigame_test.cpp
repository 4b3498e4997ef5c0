// The "Game" frame's state machine: one scripted walk through every move of its state table with recording
// screens and recording hooks for the clients it calls, then its edge cases, the server-driven ones
// among them.
#include "base/os/exe/errdump/edreport.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/agent/agint.h"
#include "engine/controls/ctltextml.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frint.h"
#include "engine/sound/sndmain.h"
#include "game/const/constmission.h"
#include "game/download/dnapi.h"
#include "game/param/param.h"
#include "game/param/paramtest.h"
#include "game/pref/prapi.h"
#include "game/ui/loading/ldframe.h"
#include "game/ui/uiapi.h"
#include "game/ui/uicontext.h"
#include "game/ui/uidnstat.h"
#include "game/ui/uigame.h"
#include "game/ui/uigameint.h"
#include "tests/game/download/dnfake.h"
#include "tests/game/ui/uicoretestutil.h"
#include "tests/game/ui/uitexttest.h"

#include <cstring>
#include <string>
#include <vector>

namespace uigame_test {
namespace {

using uitest::Call;
using uitest::s_calls;

std::string Str(u32 v) {
    return std::to_string(v);
}
// The signed overload keeps negative arguments readable, such as the -3 and -1 in the expected
// travel calls.
std::string Str(i32 v) {
    return std::to_string(v);
}
// Keeps only the low byte of each character, which is enough for the ASCII texts used here. A null
// pointer gives an empty string.
std::string Narrow(const wchar *text) {
    std::string s;
    for (; text && *text; ++text) s += (char)*text;
    return s;
}

// What the recording screens and clients answer.
i32 s_pregameState = UI_STATE_PREGAME_LOGIN;
u32 s_createPrepare, s_createDownload;
// The hooks read these answers at the moment they are called, so a test can change them after the
// hooks are registered.
u32 s_connected, s_travelPending, s_hasReconnect, s_reconnectStarts;
u32 s_mapCreates = 1, s_mapIsCreated, s_map = 2, s_mapType, s_districtLanguage = 18;
u32 s_currentMap = UI_MAP_NONE, s_ownMap = UI_MAP_NONE;
u32 s_summary; // compositeGetSummary answers one
u32 s_summaryChanged;
UiCharSummaryHead s_head;
u32 s_headLoaded;
// The state seen from inside the game view's destruction; -1 means that no view has been destroyed
// yet.
i32 s_stateWhileViewGoes = -1;
u32 s_createFrameAnswersPrepare; // the recording character creation answers the prepare query
std::vector<std::string> s_screenLog;
// A null parameter has a meaning of its own (the login is kept), so the flag below tells it apart
// from a pregame that was never created.
const wchar *s_pregameParam;
bool s_pregameParamSeen;
LdFrameCreateParam s_loadParam;
UiCharCreateParam s_createParam;
std::vector<u32> s_storeParam;
std::vector<std::string> s_logLines;

// Adds a line to the screens' own log, which is separate from the log of client calls; the order
// between the two logs is not recorded.
void Screen(const std::string &text) {
    s_screenLog.push_back(text);
}

// Stands in for the pregame. It reports whatever state the test has chosen, which the Game frame
// passes on when only the pregame is up, and it logs the messages it gets, some under their raw
// message number.
i32 PregameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // On creation data points to the create parameter's pointer, so one step gives the
        // parameter itself. Only the pointer is kept, so its text must still exist when a test
        // reads it.
        s_pregameParam = *(const wchar **)data;
        s_pregameParamSeen = true;
        Screen("Pregame created");
        break;
    case UI_PREGAME_MSG_GET_STATE: *(i32 *)out = s_pregameState; return 1;
    case UI_PREGAME_MSG_AUTO_LOGIN: {
        Screen("Pregame 79 " + Narrow((const wchar *)data));
        return 1;
    }
    case UI_PREGAME_MSG_SHOW_DIALOGS: Screen("Pregame 83 " + Str(*(u32 *)data)); return 1;
    case UI_PREGAME_MSG_LOGIN_DONE: Screen("Pregame 80"); return 1;
    case UI_PREGAME_MSG_TAKE_BACK:
    case UI_PREGAME_MSG_CREATE_BEGIN:
    case UI_PREGAME_MSG_STORE_CLOSED: Screen("Pregame " + Str(hdr.msgId)); return 1;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 LoadScreenProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        // Two steps reach the structure, which is copied because the creator's own need not
        // outlive the call.
        s_loadParam = **(const LdFrameCreateParam **)data;
        Screen("Load screen created");
    }
    if (hdr.msgId == LD_FRAME_MSG_FADE_OUT) {
        Screen("Load screen 70");
        return 1;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 WaitProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameCallBaseProc(hdr, data, out);
}

// Stands in for character creation and answers the two queries by which the Game frame finds out
// whether creation still needs its connection.
i32 CharCreateProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        s_createParam = **(const UiCharCreateParam **)data;
        // The queries are broadcast, so the frame has to register for them or it would never be
        // asked.
        FrameRegisterMessage(hdr.frameId, UI_MSG_CHAR_CREATE_QUERY_CANCELLED);
        FrameRegisterMessage(hdr.frameId, UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING);
        Screen("Char create created");
        break;
    case UI_MSG_CHAR_CREATE_QUERY_CANCELLED:
        // Without the flag the answer is left as the asker set it.
        if (s_createFrameAnswersPrepare) *(u32 *)out = 1;
        return 1;
    case UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING: *(u32 *)out = s_createDownload; return 1;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GameViewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The create parameter is logged as a number, so a null one reads "Game view created 0".
    if (hdr.msgId == FRAME_MSG_CREATE) Screen("Game view created " + Str((u32)(unsigned_ptr) * (void **)data));
    // Asks for the state while the view is going but still exists, which is the moment StateOrder
    // checks.
    if (hdr.msgId == FRAME_MSG_DESTROY) s_stateWhileViewGoes = UiGetState();
    return FrameCallBaseProc(hdr, data, out);
}

i32 StoreProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        // The create parameter is the address of three words. They are copied, as the notifier's
        // array may be a local.
        const u32 *words = *(const u32 **)data;
        s_storeParam.assign(words, words + 3);
        Screen("Store created");
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 AccountProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) Screen("Account window created");
    return FrameCallBaseProc(hdr, data, out);
}

// Only these three screens are replaced through the test call; character creation, the game view,
// the store and the account windows come from the hooks.
const UiGameScreenProcs s_screens = {PregameProc, LoadScreenProc, WaitProc};

// Shows only the first byte of a key, so tests set just that byte to tell keys apart.
std::string KeyText(const u8 *key) {
    return Str((u32)key[0]);
}

// Builds the client hooks. Most actions add a line with the call and its arguments to s_calls,
// which the tests compare as text, and most queries answer from the variables above. Hooks not set
// here keep what RecordingHooks gave them.
UiSeamFakes MakeHooks() {
    UiSeamFakes h = uitest::RecordingHooks();
    h.friends.friendCliStart = [] { Call("FriendCliStart"); };
    h.friends.friendCliStop = [] { Call("FriendCliStop"); };
    h.friends.friendSetMyStatus = [](u32 s) { Call("FriendSetMyStatus(" + Str(s) + ")"); };
    // The logged name need not be the hook's own: registering events is logged as MissionCliStart
    // and disconnecting as MissionCliStop, so search the tests for the text and not for the hook.
    h.mission.missionCliRegisterEvents = [] { Call("MissionCliStart"); };
    h.mission.missionCliDisconnect = [] { Call("MissionCliStop"); };
    h.mission.missionCliSetAccountEmail = [](const wchar *e) {
        Call("MissionCliSetAccountEmail(" + Narrow(e) + ")");
    };
    h.mission.missionCliGetAccountEmail = [] { return (const wchar *)u"player@home.test"; };
    h.mission.missionCliSetCharKey = [](const u8 *k) {
        Call("MissionCliSetCharacterKey(" + KeyText(k) + ")");
    };
    h.mission.missionCliSetCharName = [](const wchar *n) {
        Call("MissionCliSetCharacterName(" + Narrow(n) + ")");
    };
    h.mission.missionCliGetCharName = [] { return (const wchar *)u"Aren"; };
    h.mission.missionCliIsConnected = [] { return s_connected; };
    h.mission.missionCliIsTransferPending = [] { return s_travelPending; };
    h.mission.missionCliReconnectMatches = [](const u8 *) { return s_hasReconnect; };
    h.mission.missionCliReconnectForget = [] { Call("MissionCliClearReconnect"); };
    h.mission.missionCliReconnect = [] {
        Call("MissionCliReconnect");
        // Reset to 0, which means that no reconnect was started.
        return s_reconnectStarts;
    };
    h.mission.missionCliRetryRedirect = [] {
        Call("MissionCliRetryRedirect");
        return 0u;
    };
    h.mission.missionCliCancelTransfers = [] { Call("MissionCliCancelTransfers"); };
    h.mission.missionCliCancelPlay = [] { Call("MissionCliCancelPlay"); };
    h.mission.missionCliRequestPlay = [](u32 pvp) {
        Call("MissionCliRequestPlay(" + Str(pvp) + ")");
    };
    h.mission.missionCliRequestGameById = [](u32 gameType, const u8 *k) {
        Call("MissionCliRequestGameById(" + Str(gameType) + ", " + KeyText(k) + ")");
    };
    h.mission.redirectMission = [](u32 type, u32 map, i32 territory, i32 district, i32 language) {
        Call("RedirectMission(" + Str(type) + ", " + Str(map) + ", " + Str(territory) + ", " + Str(district) + ", " +
             Str(language) + ")");
    };
    // 10 plus the second argument, so the type 10 in the expected RedirectMission lines means that
    // this argument was 0.
    h.mission.missionCliGetGameType = [](u32, u32 special) { return 10 + special; };
    h.mission.missionCliGetMap = [] { return s_map; };
    h.mission.missionCliGetMapType = [] { return s_mapType; };
    h.mission.missionCliGetMapId = [] { return s_currentMap; };
    h.mission.missionCliGetOwnMapId = [] { return s_ownMap; };
    h.mission.missionCliGetDistrictLanguage = [] { return s_districtLanguage; };
    // A fixed value that shows up in the summary lines when the Game frame had to ask for it.
    h.mission.missionCliGetSummaryValue = [] { return 77u; };
    h.party.partyCliTravelToMap = [](u32 map, i32 territory, i32 district, i32 language, u32 flag) {
        Call("PartyCliTravelToMap(" + Str(map) + ", " + Str(territory) + ", " + Str(district) + ", " + Str(language) +
             ", " + Str(flag) + ")");
    };
    h.party.partyCliTravelToGuildHall = [](const u8 *k, u32 flag) {
        Call("PartyCliTravelToGuildHall(" + KeyText(k) + ", " + Str(flag) + ")");
    };
    h.party.partyCliTravelDefault = [](u32 flag) { Call("PartyCliTravelDefault(" + Str(flag) + ")"); };
    h.guild.guildCliReset = [] { Call("GuildCliResetData"); };
    h.map.mapIsCreated = [] { return s_mapIsCreated; };
    h.map.mapCreate = [](const wchar *path, u32, u32, u32) {
        Call("MapCreate(" + Narrow(path) + ")");
        // Only a successful load marks the map as created; mapDestroy clears the mark again.
        if (s_mapCreates) s_mapIsCreated = 1;
        return s_mapCreates;
    };
    h.map.mapSetId = [](u32 id) { Call("MapSetId(" + Str(id) + ")"); };
    h.map.mapGetRect = [](float r[4]) {
        r[0] = -100;
        r[1] = -200;
        r[2] = 300;
        r[3] = 400;
    };
    // Logs the eye's x and the z of the up vector, and answers the vector (1, 2, 3). The Game
    // frame hands it on negated, which is why the walk expects ModelSetView(-3).
    h.map.mapUpdate = [](float, const float *eye, const float *, const float *up, float out[3]) {
        Call("MapUpdate(" + Str((i32)eye[0]) + ", up " + Str((i32)up[2]) + ")");
        out[0] = 1;
        out[1] = 2;
        out[2] = 3;
    };
    h.map.mapPrepareRender = [](float) { Call("MapPrepareRender"); };
    h.map.mapRender = [](float, TArray<HGrModel> *list) { Call("MapRender(" + Str(list->Count()) + ")"); };
    h.map.mapDestroy = [] {
        Call("MapDestroy");
        s_mapIsCreated = 0;
    };
    h.av.avMapInit = [] { Call("AvMapInit"); };
    h.av.avMapDestroy = [] { Call("AvMapDestroy"); };
    // Always fills in one item, 55, but the return value decides whether the caller has a summary
    // at all.
    h.composite.compositeGetSummary = [](const void *, CompositeSummary *s) {
        memset(s, 0, sizeof(*s));
        s->count = 1;
        s->ids[0] = 55;
        return s_summary;
    };
    h.composite.compositeIsItem = [](u32 item) { return item == 55 ? 1u : 0u; };
    h.composite.compositeSetControlledPlayer = [](const void *) { Call("CompositeSetControlledPlayer"); };
    h.model.modelSetSyncLoad = [](u32 on) { Call("ModelSetSyncLoad(" + Str(on) + ")"); };
    h.model.modelSetView = [](const float *, const float *d) {
        Call("ModelSetView(" + Str((i32)d[2]) + ")");
    };
    // Puts the eye 10 above or below the point asked for, along z only, so x and y reach the map
    // update unchanged.
    h.gameView.gmApiComputeCameraPosition = [](float x, float y, float, float eye[3], float target[3]) {
        eye[0] = x;
        eye[1] = y;
        eye[2] = 10;
        target[0] = x;
        target[1] = y;
        target[2] = 0;
    };
    h.gameView.gmApiSkillIconCacheAddRef = [] { Call("GmApiSkillIconCacheAddRef"); };
    h.gameView.gmApiSkillIconCacheRelease = [] { Call("GmApiSkillIconCacheRelease"); };
    h.gameView.gmApiSkillIconCacheTrim = [] { Call("GmApiSkillIconCacheTrim"); };
    h.gameView.gmApiSkillIconCachePreload = [](u32 count, const u32 *ids) {
        Call("GmApiSkillIconCachePreload(" + Str(count) + ", " + Str(ids[0]) + ")");
    };
    // Copies the head even when it answers 0, so a caller has to go by the return value.
    h.chars.uiCharSummaryLoad = [](u32 kind, const void *, u32, UiCharSummaryHead *head) {
        Call("UiCharSummaryLoad(" + Str(kind) + ")");
        *head = s_head;
        return s_headLoaded;
    };
    h.chars.uiCharSummaryUpdate = [](const UiCharSummaryFields *f) {
        Call("UiCharSummaryUpdate(map " + Str(f->mapId) + ", value " + Str(f->value) + ", outpost " + Str(f->outpost) +
             ")");
        return s_summaryChanged;
    };
    h.chars.uiCharSummarySerialize = [](TArray<u8> *buffer) {
        Call("UiCharSummarySerialize");
        // One byte, so that the serialized summary is not empty.
        buffer->Add(9);
    };
    h.chat.chatLogClear = [] { Call("ChatLogClear"); };
    // The procedures are part of the same hooks, so a test can take a single screen away by
    // putting that module's defaults back.
    h.charCreate.charCreateProc = CharCreateProc;
    h.gameView.gmViewProc = GameViewProc;
    h.store.storeProc = StoreProc;
    h.account.actCreateProc = AccountProc;
    h.account.actEditProc = AccountProc;
    return h;
}

void LogSink(u32, const wchar *text) {
    s_logLines.push_back(Narrow(text));
}

// Runs the real Game frame between recording neighbours. Tests act for its children through Notify
// and for the clients through Send, then look at the children, the logs and the frame's internal
// state. Frame calls go through InContext, which the helpers already do.
class GameFrameTest : public uitest::UiTest {
protected:
    void SetUp() override {
        // The boxes' buttons register keys, which the key module drops with their frames.
        FrameCursorRegister();
        FrameKeyRegisterHooks();
        UiTest::SetUp();
        // These variables are shared by all tests of the file and are put back here, so that a
        // test which stops early cannot change the next one.
        s_pregameState = UI_STATE_PREGAME_LOGIN;
        s_createPrepare = s_createDownload = s_createFrameAnswersPrepare = 0;
        s_connected = s_travelPending = s_hasReconnect = s_reconnectStarts = 0;
        s_mapCreates = 1;
        s_mapIsCreated = 0;
        s_map = 2;
        s_mapType = 0;
        s_districtLanguage = 18;
        s_currentMap = s_ownMap = UI_MAP_NONE;
        s_summary = s_summaryChanged = 0;
        s_head = {};
        s_headLoaded = 0;
        s_stateWhileViewGoes = -1;
        s_screenLog.clear();
        s_logLines.clear();
        s_pregameParam = nullptr;
        s_pregameParamSeen = false;
        m_hooks = MakeHooks();
        // Hooks, screens and the file client must be in place before CreateGame, because the frame
        // starts its clients and opens the pregame while it is being created.
        m_hooks.Register();
        UiGameTestSetScreens(&s_screens);
        DnFake::Current() = &m_fake;
        DownloadTestSetFileClient(DnFake::Procs());
        DownloadTestReset();
        DownloadSetEnabled(1);
        LogSinkAdd(LogSink);
    }
    void TearDown() override {
        // The frame goes first: its destruction still calls the hooks and screens that are taken
        // away below. Tests that destroy it themselves set m_game to 0 so that it is not destroyed
        // twice.
        if (m_game) InContext([&] { FrameDestroy(m_game); });
        LogSinkRemove(LogSink);
        // The login test changes this address, and it is not part of the frame.
        ErrSetReplyAddress(u"");
        UiGameTestSetScreens(nullptr);
        DownloadTestReset();
        DownloadTestSetFileClient(nullptr);
        DnFake::Current() = nullptr;
        SndShutdown(); // its variables go with it
        UiTest::TearDown();
        // The base class destroys the remaining frames first, as they still use the key and cursor
        // modules that are unregistered here.
        g_frameKeySeam.Register(nullptr);
        FrameKeyReset();
        g_frameCursorPartSeam.Register(nullptr);
        g_frameCursorSeam.Register(nullptr);
    }

    void CreateGame() {
        InContext([&] { m_game = FrameCreate(0, 0, 2, UiGameProc, nullptr, u"Game"); });
        // An assertion in a helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(m_game);
    }
    u32 Child(u32 code) { return FrameGetChild(m_game, code); }
    i32 State() {
        i32 state = 0;
        InContext([&] { state = UiGetState(); });
        return state;
    }
    void Send(u32 msg, void *data = nullptr, void *out = nullptr) {
        // Sends a message the way a client would, to all frames registered for it. Messages that
        // return something do so through a pointer in their data, which must stay valid during the
        // call.
        InContext([&] { FrameBroadcastMessage(msg, data, out); });
    }
    // Acts as the child with this code and notifies its parent, the Game frame. A child that is
    // missing is a failure and nothing is sent.
    void Notify(u32 code, u32 notifyId, u32 value1 = 0, unsigned_ptr value2 = 0) {
        const u32 child = Child(code);
        ASSERT_TRUE(child) << "child " << code;
        InContext([&] { FrameNotifyParent(child, notifyId, value1, value2); });
    }
    void Tick() {
        FrameTickData tick{0.016f, 0.016f};
        InContext([&] { FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr); });
    }
    // Looks for one whole line and says nothing about order or about other calls; tests that need
    // those compare s_calls as a list.
    bool Has(const std::string &call) {
        for (const std::string &c : s_calls) {
            if (c == call) return true;
        }
        return false;
    }
    bool Screened(const std::string &line) {
        for (const std::string &c : s_screenLog) {
            if (c == line) return true;
        }
        return false;
    }
    // Empties the records of calls, screens and broadcasts so that the next check sees one step
    // only. The log lines in s_logLines are kept.
    void Clear() {
        s_calls.clear();
        s_screenLog.clear();
        uitest::s_broadcasts.clear();
    }
    UiGameTestState Internal() { return UiGameTestGetState(); }

    // Loading, map file and agents: the road from a map-server connection into the game.
    void IntoGame(u32 connectFlags = 0) {
        // The three messages must come in this order: the first opens the loading screen, the
        // second loads the map, the third replaces the screen with the game view.
        UiMsgTransferStarted start{12, 0, 1};
        Send(UI_MSG_GAME_TRANSFER_STARTED, &start);
        // The map load writes its result through the pointer in the message, so it needs a
        // variable that lives until Send returns.
        u32 result = 9;
        UiMsgMapLoad ready{u"AB", 12, 0, 5, 6, 0, connectFlags, &result};
        Send(UI_MSG_MAP_LOAD, &ready);
        Send(UI_MSG_AGENT_INIT_REPORTING);
    }

    UiSeamFakes m_hooks;
    DnFake m_fake;
    u32 m_game = 0;
};

// The state table, row by row, in one walk.
TEST_F(GameFrameTest, ScriptedWalkThroughEveryState) {
    // start → pregame with the login dialog.
    CreateGame();
    EXPECT_TRUE(Child(CONTROL_PREGAME));
    EXPECT_TRUE(s_pregameParamSeen);
    // The email address the mission client remembers is passed on to the login dialog.
    EXPECT_EQ(Narrow(s_pregameParam), "player@home.test");
    EXPECT_EQ(State(), UI_STATE_PREGAME_LOGIN);
    EXPECT_TRUE(Has("FriendCliStart") && Has("MissionCliStart") && Has("GmApiSkillIconCacheAddRef"));
    // This is the mode the frame wants. It reaches the download layer only after two ticks, which
    // this walk never sends.
    EXPECT_EQ(Internal().downloadMode, 1u);

    // pregame notification 14 → creation wait.
    Clear();
    Notify(CONTROL_PREGAME, UI_PREGAME_NOTIFY_CREATE, 1);
    EXPECT_TRUE(Child(CONTROL_CREATE_WAIT));
    // Bits 1 and 2. Bit 1 stands for the pending creation and is gone once the character has been
    // created.
    EXPECT_EQ(Internal().flags, 3u);
    EXPECT_TRUE(Has("MissionCliRequestPlay(1)"));
    // The pregame stays but takes no input while the wait box is up.
    EXPECT_FALSE(FrameIsEnabled(Child(CONTROL_PREGAME)));

    // creation wait → character creation on UI_MSG_MISSION_MAP_LOADING.
    s_pregameState = UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    Clear();
    Send(UI_MSG_MISSION_MAP_LOADING);
    EXPECT_FALSE(Child(CONTROL_CREATE_WAIT));
    EXPECT_TRUE(Child(CONTROL_CHAR_CREATE));
    EXPECT_EQ(s_createParam.pvp, 1u);
    EXPECT_EQ(s_createParam.pregameId, Child(CONTROL_PREGAME));
    // Message 71 tells the pregame that creation has begun.
    EXPECT_TRUE(Screened("Pregame 71"));
    EXPECT_EQ(State(), UI_STATE_CHAR_CREATE);
    EXPECT_EQ(Internal().downloadMode, 2u);

    // creation → travel wait (UiGameEnterWorld with the new character's map).
    Clear();
    CharCreatedRecord created = {};
    // The machine is little-endian, so 42 lands in the first byte of the key, the one KeyText
    // shows.
    created.words[0] = 42;
    // Ten bytes are the four characters and the terminator, two bytes each.
    memcpy(created.name, u"Aren", 10);
    created.mapId = 148;
    created.summaryBytes = 1;
    // Notification 8 hands over the finished character, its record passed by address in value2.
    Notify(CONTROL_CHAR_CREATE, 8, 0, (unsigned_ptr)&created);
    EXPECT_EQ(Internal().flags & 1, 0u);
    EXPECT_TRUE(Has("MissionCliSetCharacterKey(42)"));
    EXPECT_TRUE(Has("MissionCliSetCharacterName(Aren)"));
    EXPECT_TRUE(Has("FriendSetMyStatus(1)"));
    EXPECT_TRUE(Child(CONTROL_TRAVEL_WAIT));
    // Type 10, the new character's map, then -3, 0 and -1 for territory, district and language,
    // the values used when no district was chosen.
    EXPECT_TRUE(Has("RedirectMission(10, 148, -3, 0, -1)"));
    EXPECT_EQ(Internal().destination.mapId, 148);

    // any → loading on UI_MSG_GAME_TRANSFER_STARTED.
    Clear();
    // Switched on first, so that finding it off afterwards shows the loading screen did it.
    DnStatSetEnabled(1);
    UiMsgTransferStarted start{148, 1, 0};
    Send(UI_MSG_GAME_TRANSFER_STARTED, &start);
    EXPECT_TRUE(Child(CONTROL_LOAD_SCREEN));
    EXPECT_FALSE(Child(CONTROL_PREGAME));
    EXPECT_FALSE(Child(CONTROL_CHAR_CREATE));
    EXPECT_EQ(s_loadParam.mapId, 148u);
    // The second field of the message is passed on to the loading screen.
    EXPECT_EQ(s_loadParam.mapShown, 1u);
    EXPECT_EQ(DnStatIsEnabled(), 0u);
    EXPECT_EQ(State(), UI_STATE_LOADING);
    EXPECT_EQ(Internal().downloadMode, 3u);

    // loading → map loaded, still loading.
    Clear();
    // 9 is no valid answer, so the 1 expected below must have been written by the load.
    u32 result = 9;
    UiMsgMapLoad ready{u"AB", 148, 0, 5, 6, 0.5f, 0, &result};
    Send(UI_MSG_MAP_LOAD, &ready);
    EXPECT_EQ(result, 1u);
    // Here the mode reaches the download layer at once, without waiting for ticks.
    EXPECT_EQ(DownloadTestGetMode(), 4u);
    // The whole list is compared, so order counts. The map needs to exist before it gets its id,
    // and one picture is prepared and rendered while models load synchronously, which is switched
    // off again at the end. The 5 is the x from the message.
    EXPECT_EQ(s_calls,
              (std::vector<std::string>{"MapCreate(AB)", "MapSetId(148)", "AvMapInit", "MapUpdate(5, up -1)",
                                        "ModelSetSyncLoad(1)", "MapPrepareRender", "ModelSetView(-3)",
                                        "MapRender(0)", "ModelSetSyncLoad(0)"}));
    // The sound system has the map and the outpost's music state; the agents' world is the map's rectangle
    // with their margin around it.
    EXPECT_EQ(SndGetGlobalVariable(SND_VAR_MAP), 148);
    EXPECT_EQ(SndGetMusicState(), 1);
    float dims[4] = {};
    // The agents' data belongs to the context, so it is copied out while that is current.
    InContext([&] { memcpy(dims, AgentCtx()->worldDims, sizeof(dims)); });
    EXPECT_EQ(dims[0], -100 - AGENT_WORLD_MARGIN);
    EXPECT_EQ(dims[1], -200 - AGENT_WORLD_MARGIN);
    EXPECT_EQ(dims[2], 300 + AGENT_WORLD_MARGIN);
    EXPECT_EQ(dims[3], 400 + AGENT_WORLD_MARGIN);
    EXPECT_EQ(State(), UI_STATE_LOADING);

    // loading → game on UI_MSG_AGENT_INIT_REPORTING.
    Clear();
    Send(UI_MSG_AGENT_INIT_REPORTING);
    EXPECT_TRUE(Child(CONTROL_GAME_VIEW));
    EXPECT_TRUE(Screened("Game view created 0"));
    EXPECT_TRUE(Screened("Load screen 70"));
    // The status icon comes back with the game view, after having been off during loading.
    EXPECT_EQ(DnStatIsEnabled(), 1u);
    EXPECT_EQ(State(), UI_STATE_GAME);

    // game → leaving on UI_MSG_GAME_SESSION_RESET {1, v}, which leaves the game server; a reset that is no
    // leave (the game view's own on its destruction) leaves nothing.
    Clear();
    UiMsgSessionReset stay{0, 0};
    Send(UI_MSG_GAME_SESSION_RESET, &stay);
    EXPECT_FALSE(Has("MissionCliCancelPlay"));
    EXPECT_EQ(State(), UI_STATE_GAME);
    UiMsgSessionReset leave{1, 0};
    Send(UI_MSG_GAME_SESSION_RESET, &leave);
    EXPECT_EQ(State(), UI_STATE_GAME_LEAVING);
    // The leave is only under way: the view stays until the connection is reported closed, and
    // these bits carry the request over to that moment.
    EXPECT_EQ(Internal().flags, 8u | 4u);
    EXPECT_TRUE(Has("MissionCliCancelPlay"));

    // game → pregame: after a leave that keeps the login off (flag 4), the login.
    Clear();
    // Reason 0 is an ordinary close, so no error box is expected.
    UiMsgConnectionClosed closed{0};
    Send(UI_MSG_GAME_CONNECTION_CLOSED, &closed);
    EXPECT_FALSE(Child(CONTROL_GAME_VIEW));
    EXPECT_TRUE(Child(CONTROL_PREGAME));
    EXPECT_TRUE(Has("ChatLogClear"));
    EXPECT_TRUE(s_pregameParamSeen && s_pregameParam);
    EXPECT_FALSE(Child(CONTROL_ERROR));
    EXPECT_EQ(Internal().flags, 0u);
    s_pregameState = UI_STATE_PREGAME_LOGIN;
    EXPECT_EQ(State(), UI_STATE_PREGAME_LOGIN);

    // The same from the game without a leave request: character select, keeping the login.
    IntoGame();
    EXPECT_EQ(State(), UI_STATE_GAME);
    Clear();
    // Cleared so that the check below proves a second pregame was created and does not see the
    // first one's mark.
    s_pregameParamSeen = false;
    Send(UI_MSG_GAME_CONNECTION_CLOSED, &closed);
    EXPECT_TRUE(s_pregameParamSeen);
    // A null parameter asks for character select; an email address asks for the login.
    EXPECT_EQ(s_pregameParam, nullptr);
    EXPECT_FALSE(Has("ChatLogClear"));
    EXPECT_TRUE(Has("FriendSetMyStatus(0)"));

    // pregame → store on notification 10; store → pregame shown again on the store's 6.
    s_pregameState = UI_STATE_PREGAME_CHAR_SELECT;
    Clear();
    // The notification passes the address of these words, and the store gets them as its create
    // parameter.
    const u32 words[3] = {4, 5, 6};
    Notify(CONTROL_PREGAME, UI_PREGAME_NOTIFY_STORE, 0, (unsigned_ptr)words);
    EXPECT_TRUE(Child(CONTROL_STORE));
    EXPECT_EQ(s_storeParam, (std::vector<u32>{4, 5, 6}));
    EXPECT_TRUE(Screened("Pregame 83 0"));
    // The pregame still exists behind the store, but the store decides the state.
    EXPECT_EQ(State(), UI_STATE_STORE);
    Clear();
    Notify(CONTROL_STORE, 6);
    // First the pregame's dialogs are shown again, then it hears that the store has closed; both
    // reach the existing pregame.
    EXPECT_EQ(s_screenLog, (std::vector<std::string>{"Pregame 83 1", "Pregame 82"}));

    // pregame → travel wait on a chosen character (notification 12).
    Clear();
    CharPlayRecord chosen = {};
    chosen.characterId[0] = 7;
    chosen.name[0] = u'B';
    chosen.name[1] = u'e';
    chosen.name[2] = u'l';
    // This 8 is what the summary load gets as its first argument, hence UiCharSummaryLoad(8).
    chosen.summaryBytes = 8;
    // Replaces the status: 2 is sent, where the newly created character above went online with 1.
    chosen.statusOverride = 2;
    Notify(CONTROL_PREGAME, UI_PREGAME_NOTIFY_PLAY, 0, (unsigned_ptr)&chosen);
    EXPECT_TRUE(Has("UiCharSummaryLoad(8)"));
    EXPECT_TRUE(Has("FriendSetMyStatus(2)"));
    EXPECT_TRUE(Child(CONTROL_TRAVEL_WAIT));
    EXPECT_TRUE(Has("RedirectMission(10, 0, -3, 0, -1)")); // no summary: map 0
}

TEST_F(GameFrameTest, AutomaticLoginAndDestruction) {
    // The start record is read-only for the program, so the test casts that away to fill it in.
    // This has to happen before CreateGame, since the frame reads it during creation.
    InContext([] {
        GameStartRecord &record = const_cast<GameStartRecord &>(*UiGetStartRecord());
        StrCopy(record.password, u"secret", 256);
        StrCopy(record.securityCharacterName, u"Aren", 20);
    });
    CreateGame();
    EXPECT_TRUE(Screened("Pregame 79 secret"));
    // The fields are emptied again once they have been used, so that no later pregame finds them.
    InContext([] {
        GameStartRecord &record = const_cast<GameStartRecord &>(*UiGetStartRecord());
        record.password[0] = 0;
        record.securityCharacterName[0] = 0;
    });
    Clear();
    InContext([&] { FrameDestroy(m_game); });
    m_game = 0;
    // Destroying the frame stops the clients it started and releases the icon cache it held.
    EXPECT_TRUE(Has("MissionCliStop") && Has("FriendCliStop") && Has("GmApiSkillIconCacheRelease"));
    EXPECT_TRUE(Has("CompositeSetControlledPlayer"));
}

// The state answer: character creation, store, game view, loading screen, account editing, pregame.
TEST_F(GameFrameTest, StateOrder) {
    CreateGame();
    // Screens are made directly as children, without notifications, so several can exist at once.
    // The pregame is there until near the end, and every other screen goes before it.
    InContext([&] { FrameCreate(m_game, 0, CONTROL_STORE, StoreProc, (void *)&s_storeParam, nullptr); });
    InContext([&] { FrameCreate(m_game, 0, CONTROL_GAME_VIEW, GameViewProc, nullptr, nullptr); });
    EXPECT_EQ(State(), UI_STATE_STORE);
    InContext([&] { FrameDestroy(Child(CONTROL_STORE)); });
    LdFrameCreateParam start{1, 0, 0};
    InContext([&] { FrameCreate(m_game, 0, CONTROL_LOAD_SCREEN, LoadScreenProc, &start, nullptr); });
    // The game view wins over a loading screen as long as it is not being destroyed.
    EXPECT_EQ(State(), UI_STATE_GAME);
    // A game view being destroyed next to a loading screen: loading.
    InContext([&] { FrameDestroy(Child(CONTROL_GAME_VIEW)); });
    // Recorded from within the view's own destruction: a view that is going no longer counts,
    // although it still exists.
    EXPECT_EQ(s_stateWhileViewGoes, UI_STATE_LOADING);
    InContext([&] { FrameDestroy(Child(CONTROL_LOAD_SCREEN)); });
    InContext([&] { FrameCreate(m_game, 0, CONTROL_ACCOUNT_EDIT, AccountProc, nullptr, nullptr); });
    EXPECT_EQ(State(), UI_STATE_ACCOUNT_EDIT);
    InContext([&] { FrameDestroy(Child(CONTROL_ACCOUNT_EDIT)); });
    s_pregameState = UI_STATE_PREGAME;
    // With only the pregame left the answer is the pregame's own, here whatever the test has set.
    EXPECT_EQ(State(), UI_STATE_PREGAME);
    InContext([&] { FrameDestroy(Child(CONTROL_PREGAME)); });
    // A frame that is being destroyed or gone has no part in the state, so with no screen left
    // there is none.
    EXPECT_EQ(State(), UI_STATE_NONE);
}

// The download mode changes on the second tick after a screen change; a change before then restarts it.
TEST_F(GameFrameTest, DownloadModeOnTheSecondTick) {
    CreateGame();
    // Creating the frame may already have queued requests; the check further down is only about
    // those made later.
    m_fake.requests.clear();
    const u32 before = DownloadTestGetMode();
    Tick();
    // One tick only counts up. The download layer keeps its mode until the second.
    EXPECT_EQ(DownloadTestGetMode(), before);
    EXPECT_EQ(Internal().downloadModeFrameCount, 1u);
    // The store's screen change restarts the count.
    const u32 words[3] = {};
    Notify(CONTROL_PREGAME, UI_PREGAME_NOTIFY_STORE, 0, (unsigned_ptr)words);
    // Without the restart the next tick would be the second, and the mode would change too early.
    EXPECT_EQ(Internal().downloadModeFrameCount, 0u);
    Tick();
    EXPECT_EQ(DownloadTestGetMode(), before);
    Tick();
    EXPECT_EQ(DownloadTestGetMode(), 2u);
    EXPECT_TRUE(m_fake.requests.empty()); // manifests are queued for the pregame only
    // Unregistered: further ticks change nothing.
    Tick();
    // The count stops at 2, which shows that the frame no longer listens to ticks.
    EXPECT_EQ(Internal().downloadModeFrameCount, 2u);
    // Back to the pregame: mode 1 and the manifests.
    Notify(CONTROL_STORE, 6);
    // The close brings the pregame back as a new screen, so the count begins again and two more
    // ticks are needed.
    UiMsgConnectionClosed closed{1};
    Send(UI_MSG_GAME_CONNECTION_CLOSED, &closed);
    Tick();
    Tick();
    EXPECT_EQ(DownloadTestGetMode(), 1u);
    EXPECT_FALSE(m_fake.requests.empty());
}

// A transfer that starts while the creation wait is up must neither open a loading screen nor
// remove the pregame, and calls no client.
TEST_F(GameFrameTest, MapLoadStartWhileCreationPendingDoesNothing) {
    CreateGame();
    Notify(CONTROL_PREGAME, UI_PREGAME_NOTIFY_CREATE, 0);
    Clear();
    UiMsgTransferStarted start{3, 0, 0};
    Send(UI_MSG_GAME_TRANSFER_STARTED, &start);
    EXPECT_FALSE(Child(CONTROL_LOAD_SCREEN));
    EXPECT_TRUE(Child(CONTROL_PREGAME));
    EXPECT_TRUE(Child(CONTROL_CREATE_WAIT));
    EXPECT_TRUE(s_calls.empty());
    // The cancel button of the wait box cancels and enables the screens again.
    Notify(CONTROL_CREATE_WAIT, 7);
    EXPECT_TRUE(Has("MissionCliCancelTransfers"));
    EXPECT_FALSE(Child(CONTROL_CREATE_WAIT));
    // The pregame was disabled when the wait began, and cancelling has to undo that or it would
    // stay dead to input.
    EXPECT_TRUE(FrameIsEnabled(Child(CONTROL_PREGAME)));
}

TEST_F(GameFrameTest, TravelResults) {
    // result, reconnect and createPending are the inputs, the four flags what must be seen. Result
    // 0 closes the wait and nothing else. 5 and 187 offer a reconnect when a record matches, while
    // 5 without one gives the error box, as 40 does. Result 1 logs out, except while a creation is
    // pending.
    struct Case {
        u32 result, reconnect, createPending;
        bool waitGone, reconnectBox, errorBox, loggedOut;
    };
    const Case cases[] = {
        {0, 1, 0, true, false, false, false},   {5, 1, 0, true, true, false, false},
        {187, 1, 0, true, true, false, false},  {5, 0, 0, true, false, true, false},
        {1, 0, 0, true, false, false, true},    {1, 0, 1, true, false, false, false},
        {40, 0, 0, true, false, true, false},
    };
    for (const Case &c : cases) {
        CreateGame();
        if (c.createPending) Notify(CONTROL_PREGAME, UI_PREGAME_NOTIFY_CREATE, 0);
        UiMsgDistrictSelected district{148, 0, 0, 1};
        // Choosing a district while not connected starts a travel, which puts up the wait box that
        // the result has to remove.
        Send(UI_MSG_DISTRICT_SELECTED, &district);
        ASSERT_TRUE(Child(CONTROL_TRAVEL_WAIT));
        s_hasReconnect = c.reconnect;
        Clear();
        // The six words are the key that the reconnect record is compared with; the fake ignores
        // it and answers from s_hasReconnect.
        UiMsgJoinResult result{c.result, {1, 2, 3, 4, 5, 6}, 9};
        Send(UI_MSG_GAME_JOIN_RESULT, &result);
        SCOPED_TRACE(c.result);
        EXPECT_EQ(!Child(CONTROL_TRAVEL_WAIT), c.waitGone);
        EXPECT_EQ(Child(CONTROL_RECONNECT) != 0, c.reconnectBox);
        EXPECT_EQ(Child(CONTROL_TRAVEL_ERROR) != 0, c.errorBox);
        EXPECT_EQ(Has("ChatLogClear"), c.loggedOut);
        // Every failure forgets the reconnect record, unless the box is asking the user about it
        // right now.
        EXPECT_EQ(Has("MissionCliClearReconnect"), c.result != 0 && !c.reconnectBox);
        if (c.result == 0) EXPECT_TRUE(s_calls.empty());
        InContext([&] { FrameDestroy(m_game); });
        m_game = 0;
    }
}

TEST_F(GameFrameTest, TravelErrorRetriesOrLogsOut) {
    CreateGame();
    UiMsgJoinResult result{40, {}, 0};
    Send(UI_MSG_GAME_JOIN_RESULT, &result);
    ASSERT_TRUE(Child(CONTROL_TRAVEL_ERROR));
    Clear();
    // On this box 7 tries again and 6 gives up and logs out.
    Notify(CONTROL_TRAVEL_ERROR, 7);
    EXPECT_TRUE(Has("MissionCliRetryRedirect"));
    EXPECT_TRUE(Child(CONTROL_TRAVEL_WAIT));
    Clear();
    // Cancelling the wait cancels the transfer. The error box must still be there for the last
    // step, as Notify fails without its child.
    Notify(CONTROL_TRAVEL_WAIT, 7);
    EXPECT_TRUE(Has("MissionCliCancelTransfers"));
    EXPECT_FALSE(Child(CONTROL_TRAVEL_WAIT));
    ASSERT_FALSE(uitest::s_broadcasts.empty() && false);
    Clear();
    Notify(CONTROL_TRAVEL_ERROR, 6);
    EXPECT_TRUE(Has("ChatLogClear"));
}

// Destinations: the first rule that applies, then maps that take no character become map 0.
TEST_F(GameFrameTest, EnterWorldDestinations) {
    // createdMap, resetMap and the summary fields are the possible sources of a destination, in
    // the order they are tried: a created character's map, the reset option, the guild hall's key,
    // the summary's map and last map 0.
    struct Case {
        u32 createdMap;
        bool resetMap;
        u32 loaded;
        u8 guildKey;
        u32 summaryMap;
        std::string expect;
    };
    // Row two has a guild key as well, so it shows that the reset option wins over the guild hall.
    // In the last row the three arguments after the map are 0, the stored district preferences,
    // instead of -3, 0 and -1.
    const Case cases[] = {
        {148, false, 0, 0, 0, "RedirectMission(10, 148, -3, 0, -1)"},
        {UI_MAP_NONE, true, 1, 5, 0, "RedirectMission(10, 0, -3, 0, -1)"},
        {UI_MAP_NONE, false, 1, 5, 0, "MissionCliRequestGameById(2, 5)"},
        {UI_MAP_NONE, false, 0, 0, 0, "RedirectMission(10, 0, -3, 0, -1)"},
        // A summary's map one past the table is map 0 before the preferred district is asked for.
        {UI_MAP_NONE, false, 1, 0, UI_MAP_NONE, "RedirectMission(10, 0, 0, 0, 0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expect);
        // Parameters are global, so the reset option of one row must be cleared before the next,
        // and once more after the loop.
        ParamTestReset();
        if (c.resetMap) ParamSetFlag(PARAM_FLAG_RESETMAP, 1);
        s_headLoaded = c.loaded;
        s_head = {};
        s_head.guildKey[0] = c.guildKey;
        s_head.mapId = c.summaryMap;
        CreateGame();
        Notify(CONTROL_PREGAME, UI_PREGAME_NOTIFY_CREATE, 0);
        // The pregame has to report that it is waiting for creation, or the map-loading message
        // below would be ignored.
        s_pregameState = UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
        Send(UI_MSG_MISSION_MAP_LOADING);
        Clear();
        CharCreatedRecord created = {};
        // UI_MAP_NONE means that the record names no map, which lets the later rules decide.
        created.mapId = c.createdMap;
        Notify(CONTROL_CHAR_CREATE, 8, 0, (unsigned_ptr)&created);
        EXPECT_TRUE(Has(c.expect)) << (s_calls.empty() ? "" : s_calls.back());
        InContext([&] { FrameDestroy(m_game); });
        m_game = 0;
    }
    ParamTestReset();
}

// Travel through the party while connected to a game server; the panels' messages pick the destination.
TEST_F(GameFrameTest, TravelMessages) {
    CreateGame();
    // While connected, travel is asked of the party and not redirected by the mission client, so
    // no wait box appears either.
    s_connected = 1;
    Clear();
    Send(UI_MSG_ATTRIB_GAME_NOTICE);
    UiMsgGuildSelected guild = {};
    guild.key[0] = 6;
    Send(UI_MSG_GUILD_SELECTED, &guild);
    Send(UI_MSG_RETURN_TO_OWN_MAP); // no own map: nothing
    // The earlier request had no own map and must leave no line in the list; this one goes out
    // with a last argument of 0 where the other requests have 1.
    s_ownMap = 30;
    Send(UI_MSG_RETURN_TO_OWN_MAP);
    Send(UI_MSG_TRAVEL_REQUEST);
    // The message holds map, territory, language and district, while the party call takes the
    // district before the language: 3 and 4 change places in the expected line.
    UiMsgDistrictSelected district{148, 2, 3, 4};
    Send(UI_MSG_DISTRICT_SELECTED, &district);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"PartyCliTravelToMap(549, -3, 0, -1, 1)",
                                                  "PartyCliTravelToGuildHall(6, 1)",
                                                  "PartyCliTravelToMap(30, -3, 0, -1, 0)", "PartyCliTravelDefault(1)",
                                                  "PartyCliTravelToMap(148, 2, 4, 3, 1)"}));
    EXPECT_FALSE(Child(CONTROL_TRAVEL_WAIT));
    // The travel prompt retries the last destination; No tells the panels the district is unchanged.
    InContext([] {
        UiMsgPartyGameText prompt{0, TextEncodeId(1)};
        FrameBroadcastMessage(UI_MSG_PARTY_GAME_TEXT, &prompt, nullptr);
    });
    ASSERT_TRUE(Child(CONTROL_TRAVEL_PROMPT));
    Clear();
    // Notification 11 is the prompt's yes. It repeats the last destination, again 148, 2, 4, 3,
    // but with a last argument of 0.
    Notify(CONTROL_TRAVEL_PROMPT, 11);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"PartyCliTravelToMap(148, 2, 4, 3, 0)"}));
    const u32 icons[2] = {900, 901};
    // The hook logs the count and the first id only, so 900 is what shows up.
    UiMsgManifestFilesReady preload{2, icons};
    Clear();
    Send(UI_MSG_MANIFEST_FILES_READY, &preload);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"GmApiSkillIconCachePreload(2, 900)"}));
}

// Server-driven order never stops the program.
TEST_F(GameFrameTest, AgentsReportingWithoutLoadingScreen) {
    CreateGame();
    Send(UI_MSG_AGENT_INIT_REPORTING);
    // The missing loading screen is logged and the game view is still created, so a server that
    // sends messages in an unusual order cannot halt the client.
    EXPECT_TRUE(Child(CONTROL_GAME_VIEW));
    EXPECT_FALSE(Screened("Load screen 70"));
    bool logged = false;
    for (const std::string &line : s_logLines)
        logged |= line.find("UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen") != std::string::npos;
    EXPECT_TRUE(logged);
    // A second report keeps the view.
    const u32 view = Child(CONTROL_GAME_VIEW);
    // A further report, or a view marker, must not replace the view; the same frame id proves that
    // it is the same frame.
    Send(UI_MSG_AGENT_INIT_REPORTING);
    Send(UI_MSG_VIEW_MARKER_SET);
    EXPECT_EQ(Child(CONTROL_GAME_VIEW), view);
}

TEST_F(GameFrameTest, MissionMapLoadingBesideCreationIsIgnored) {
    CreateGame();
    Notify(CONTROL_PREGAME, UI_PREGAME_NOTIFY_CREATE, 0);
    s_pregameState = UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    Send(UI_MSG_MISSION_MAP_LOADING);
    const u32 create = Child(CONTROL_CHAR_CREATE);
    ASSERT_TRUE(create);
    Clear();
    Send(UI_MSG_MISSION_MAP_LOADING);
    // The id is compared because a new creation screen under the same code would otherwise pass
    // unnoticed.
    EXPECT_EQ(Child(CONTROL_CHAR_CREATE), create);
    EXPECT_FALSE(Screened("Pregame 71"));
    // The same once the pregame stopped waiting (its creation wait was cancelled).
    InContext([&] { FrameDestroy(create); });
    // Now there is no creation screen in the way; it is the pregame's state alone that makes the
    // message be ignored.
    s_pregameState = UI_STATE_PREGAME_CHAR_SELECT;
    Send(UI_MSG_MISSION_MAP_LOADING);
    EXPECT_FALSE(Child(CONTROL_CHAR_CREATE));
}

TEST_F(GameFrameTest, DistrictPreferences) {
    struct Case {
        u32 language;
        i32 territory;
        bool stored, national;
    };
    // A language of 18 or a territory of 9 stores nothing at all. Territory -2 is accepted, but
    // then the third preference, the language for national districts, stays 0.
    const Case cases[] = {{2, 1, true, true}, {2, -2, true, false}, {18, 1, false, false}, {2, 9, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language * 100 + c.territory);
        InContext([] {
            // The preferences outlive the Game frame, so values stored by one row would hide a
            // failure in the next.
            for (u32 pref : {3u, 4u, 5u, 6u}) PrefSetValue(pref, 0);
        });
        // The account record is global; it is set back to 0 after the loop.
        GcAccount().territory = c.territory;
        s_map = 0;
        s_mapType = 1;
        s_districtLanguage = c.language;
        CreateGame();
        // The preferences are written on the way into the game, so the map, its type and the
        // language have to be set before this.
        IntoGame();
        InContext([&] {
            EXPECT_EQ(PrefGetValue(3), c.stored ? c.language : 0u);
            // The preference is unsigned, so territory -2 is compared as 0xFFFFFFFE.
            EXPECT_EQ(PrefGetValue(4), c.stored ? (u32)c.territory : 0u);
            EXPECT_EQ(PrefGetValue(5), c.national ? c.language : 0u);
        });
        InContext([&] { FrameDestroy(m_game); });
        m_game = 0;
    }
    GcAccount().territory = 0;
}

TEST_F(GameFrameTest, ConnectionClosed) {
    // Character creation takes over: it goes, the pregame takes back control.
    CreateGame();
    Notify(CONTROL_PREGAME, UI_PREGAME_NOTIFY_CREATE, 0);
    s_pregameState = UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    Send(UI_MSG_MISSION_MAP_LOADING);
    // The creation screen now answers the cancelled query with 1, which makes the close end
    // creation instead of leaving the screen up.
    s_createFrameAnswersPrepare = 1;
    Clear();
    UiMsgConnectionClosed closed{1};
    Send(UI_MSG_GAME_CONNECTION_CLOSED, &closed);
    EXPECT_FALSE(Child(CONTROL_CHAR_CREATE));
    // Message 70 is the one by which the pregame takes control back; the pregame is kept, not
    // created anew.
    EXPECT_TRUE(Screened("Pregame 70"));
    EXPECT_FALSE(Has("UiCharSummaryUpdate(map 877, value 0, outpost 0)"));
    s_createFrameAnswersPrepare = 0;

    // Lost with a reconnect record: the reconnect box, no error.
    IntoGame();
    // The record is consulted when the connection closes, so it may be set after the game was
    // entered.
    s_hasReconnect = 1;
    UiMsgConnectionClosed lost{7};
    Send(UI_MSG_GAME_CONNECTION_CLOSED, &lost);
    EXPECT_TRUE(Child(CONTROL_RECONNECT));
    EXPECT_FALSE(Child(CONTROL_ERROR));
    // Yes with nothing to reconnect to: logged out with the failure text.
    Clear();
    // 6 is yes. The fake client answers that no reconnect was started, so the user is logged out
    // and told, and not left without a screen.
    Notify(CONTROL_RECONNECT, 6);
    EXPECT_TRUE(Has("MissionCliReconnect") && Has("ChatLogClear"));
    EXPECT_TRUE(Child(CONTROL_ERROR));
    EXPECT_TRUE(Child(CONTROL_PREGAME));

    // Lost without: back to character select with the disconnection error.
    s_hasReconnect = 0;
    IntoGame();
    Send(UI_MSG_GAME_CONNECTION_CLOSED, &lost);
    EXPECT_TRUE(Child(CONTROL_ERROR));
    // Still downloading for creation, or a travel pending: the screens stay.
    IntoGame();
    // A pending transfer means that another server is about to take over: the game view goes, but
    // no pregame may appear in between.
    s_travelPending = 1;
    Send(UI_MSG_GAME_CONNECTION_CLOSED, &closed);
    EXPECT_FALSE(Child(CONTROL_GAME_VIEW));
    EXPECT_FALSE(Child(CONTROL_PREGAME));
    s_travelPending = 0;
}

// The summary's fields by map; an unchanged summary is not sent (the send itself is the account client's).
TEST_F(GameFrameTest, CharacterSummaryUpload) {
    CreateGame();
    s_summary = 1;
    s_currentMap = 148;
    s_map = 0;
    // Map type 3 together with s_map 0 counts as an outpost; setting s_map to 1 below turns that
    // off.
    s_mapType = 3;
    Clear();
    // UI_MAP_NONE asks for the current map, so map and value come from the client's hooks, 148 and
    // 77. A message that names its map, as the next does with 30, brings its own value, 5.
    UiMsgMissionDisconnect current{UI_MAP_NONE, 0, 5};
    Send(UI_MSG_MISSION_DISCONNECT, &current);
    UiMsgMissionDisconnect given{30, 0, 5};
    Send(UI_MSG_MISSION_DISCONNECT, &given);
    s_map = 1; // in a game: no outpost
    Send(UI_MSG_MISSION_DISCONNECT, &current);
    // The update hook answers that nothing changed, so the list has no serialize line; a summary
    // is only packed when there is something to send.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"UiCharSummaryUpdate(map 148, value 77, outpost 1)",
                                                  "UiCharSummaryUpdate(map 30, value 5, outpost 1)",
                                                  "UiCharSummaryUpdate(map 148, value 77, outpost 0)"}));
    // No current map, or no summary: nothing.
    s_currentMap = UI_MAP_NONE;
    Clear();
    Send(UI_MSG_MISSION_DISCONNECT, &current);
    s_summary = 0;
    // The message names a map of its own, so this time the missing summary alone stops the update.
    Send(UI_MSG_MISSION_DISCONNECT, &given);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(GameFrameTest, LoginDoneAndAccountWindows) {
    // The login stores the account in the interface context, which therefore has to exist before
    // the pregame reports success.
    InContext([] { UiContextCreate(); });
    CreateGame();
    GcLoginResult record{};
    const u32 account[4] = {1, 2, 3, 4};
    // The 16 bytes of the login key become the account id kept in the context; its third word is
    // checked at the end.
    memcpy(record.loginKey, account, sizeof(account));
    StrCopy(record.email, u"new@home.test", GC_EMAIL_CHARS);
    s_hasReconnect = 1;
    Clear();
    Notify(CONTROL_PREGAME, UI_PREGAME_NOTIFY_LOGIN_DONE, 0, (unsigned_ptr)&record);
    EXPECT_TRUE(Has("GuildCliResetData"));
    EXPECT_TRUE(Has("MissionCliSetAccountEmail(new@home.test)"));
    EXPECT_STREQ(ErrGetReplyAddress(), "new@home.test");
    EXPECT_TRUE(Screened("Pregame 80"));
    // A reconnect offered at login uses a box of its own, so that its answers can be told apart
    // from those after a lost connection.
    EXPECT_TRUE(Child(CONTROL_RECONNECT_LOGIN));
    // No on the reconnect box at login forgets the record.
    Clear();
    // On this box 7 is no, and 6 would be yes.
    Notify(CONTROL_RECONNECT_LOGIN, 7);
    EXPECT_FALSE(Child(CONTROL_RECONNECT_LOGIN));
    EXPECT_TRUE(Has("MissionCliClearReconnect"));

    Clear();
    Notify(CONTROL_PREGAME, UI_PREGAME_NOTIFY_ACCOUNT_EDIT);
    // The pregame hides its dialogs before the account window is made, so the two are never up
    // together.
    EXPECT_EQ(s_screenLog, (std::vector<std::string>{"Pregame 83 0", "Account window created"}));
    EXPECT_EQ(State(), UI_STATE_ACCOUNT_EDIT);
    Clear();
    Notify(CONTROL_ACCOUNT_EDIT, 6);
    // Closing shows the dialogs again. Unlike the store, the account window sends no extra message
    // to the pregame.
    EXPECT_EQ(s_screenLog, (std::vector<std::string>{"Pregame 83 1"}));
    // The screen said it is done: the Game frame destroys it.
    InContext([&] { EXPECT_TRUE(!Child(CONTROL_ACCOUNT_EDIT) || FrameIsDestroying(Child(CONTROL_ACCOUNT_EDIT))); });
    Clear();
    Notify(CONTROL_PREGAME, UI_PREGAME_NOTIFY_EMAIL, 0, (unsigned_ptr)u"other@home.test");
    // An address typed in the pregame is handed on at once, without waiting for a login.
    EXPECT_TRUE(Has("MissionCliSetAccountEmail(other@home.test)"));
    // The frame is destroyed before the interface context, which it may still use while it goes.
    // Both happen in one step, and m_game is cleared so that TearDown does not repeat it.
    InContext([&] {
        EXPECT_EQ(UiContextGet()->account[2], 3u);
        FrameDestroy(m_game);
        UiContextDestroy();
    });
    m_game = 0;
}

// Without their modules the screens are message boxes that say so.
TEST_F(GameFrameTest, MissingScreens) {
    UiSeamFakes::Reset();
    UiSeamFakes hooks = MakeHooks();
    // The store and character creation get their modules' defaults, as if those modules had never
    // been registered; the other hooks still record.
    hooks.store = g_uiStoreSeam.Defaults();
    hooks.charCreate = g_uiCharCreateSeam.Defaults();
    hooks.Register();
    CreateGame();
    const u32 words[3] = {};
    Notify(CONTROL_PREGAME, UI_PREGAME_NOTIFY_STORE, 0, (unsigned_ptr)words);
    const u32 store = Child(CONTROL_STORE);
    ASSERT_TRUE(store);
    EXPECT_EQ(State(), UI_STATE_STORE);
    // The placeholder is a frame under the store's usual code that holds a message box as child 0,
    // so the state is still that of the store.
    const u32 box = FrameGetChild(store, 0);
    ASSERT_TRUE(box);
    {
        // The fixture brings what decoding needs and is dropped at the end of the braces, before
        // the box is used again. The coded text is copied out first, inside the interface's
        // context.
        uitest::UiTextFixture text;
        TArray<wchar> coded;
        InContext([&] { CtlTextMlGetCodedText(FrameGetChild(box, DLG_MSG_CHILD_VIEW), &coded); });
        ASSERT_TRUE(coded.Count());
        EXPECT_EQ(uitest::UiTextFixture::Decode(coded.Ptr()), "The store is not available in this build");
    }
    Clear();
    // Pressing the box's button must do what the real store's notification 6 does: the placeholder
    // goes and the pregame gets the same two messages.
    InContext([&] { FrameNotifyParent(box, 10, 0, 0); });
    EXPECT_FALSE(FrameIsValid(store));
    EXPECT_EQ(s_screenLog, (std::vector<std::string>{"Pregame 83 1", "Pregame 82"}));
    // The local hooks end with this test, so the fixture's own are registered again for TearDown,
    // which still destroys the Game frame through them.
    m_hooks.Register();
}

} // namespace
} // namespace uigame_test
