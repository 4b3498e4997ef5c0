// The game view's frame on the software device: its HUD children at their codes, the reasons that hide them,
// the world map's fades, the agents' frames, clicks on the ground, and the game UI context and helpers.
#include "game/ui/game/gmview.h"

#include "engine/frame/frint.h"
#include "game/agentview/avapi.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclihero.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliint.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliint.h"
#include "game/party/cli/pycliint.h"
#include "game/party/cli/pycliparty.h"
#include "game/ui/dialog/dlgdevsound.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmcamctl.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmpanelmsg.h"
#include "game/ui/game/gmviewint.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/uiicon.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/world/chat/ctchatedit.h"
#include "game/world/friend/friendapi.h"
#include "game/world/guild/gucliint.h"
#include "tests/game/ui/uitestutil.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gmview_test {

// The message that removes an agent's speech children (data: the agent).
constexpr u32 UI_MSG_VIEW_18 = 0x10000018;

namespace {

std::vector<std::string> s_calls;
u32 s_mapKind = MISSION_MAP_GAME;
u32 s_observer = 0;
u32 s_mapId = 0;

// A map whose name label needs no guild data (type other than 4, word 10 of its row 0) and no deck chapter.
u32 PlainMap() {
    for (u32 map = 1; map < MISSIONS; ++map) {
        const ConstMissionClientData *row = ConstMissionGetClientData(map);
        if (row->kind != 4 && row->sideThreshold == 0 && row->chapter != 5 && row->kind != 14) return map;
    }
    return 0;
}

void Call(const std::string &call) {
    s_calls.push_back(call);
}

class GmViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        s_calls.clear();
        s_mapKind = MISSION_MAP_GAME;
        s_observer = 0;
        m_mission = g_missionCliSeam.Defaults();
        m_mission.missionCliGetMap = [] { return s_mapKind; };
        m_mission.missionCliIsObserver = [] { return s_observer; };
        s_mapId = PlainMap();
        m_mission.missionCliGetMapId = [] { return s_mapId; };
        g_missionCliSeam.Register(&m_mission);
        m_panels = g_gmViewPanelSeam.Defaults();
        m_panels.matchShow = [](u32) { Call("match"); };
        m_panels.labelShowMapName = [](u32) { Call("map name"); };
        m_panels.walkClickTo = [](const f32 *) { Call("walk to click"); };
        m_panels.walkSetButtons = [](u32 buttons, u32 force) {
            Call("buttons " + std::to_string(buttons) + " " + std::to_string(force));
        };
        m_panels.mapWorldProc = GmViewPlaceholderProc;
        g_gmViewPanelSeam.Register(&m_panels);
        GmViewResetForTest();
    }
    void TearDown() override {
        if (m_view) FrameDestroy(m_view);
        g_gmViewPanelSeam.Register(nullptr);
        g_missionCliSeam.Register(nullptr);
        UiTest::TearDown();
    }

    void Create(u32 param = 0) {
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, (void *)(unsigned_ptr)param, nullptr);
        ASSERT_NE(m_view, 0u);
        FrameUpdatePositions();
    }
    u32 Child(u32 code) const { return FrameGetChild(m_view, code); }
    bool Shown(u32 code) const { return Child(code) && FrameIsShown(Child(code)); }
    u32 Count(u32 code) const {
        u32 count = 0;
        GmViewForEachChild(m_view, code, [&](u32) { ++count; });
        return count;
    }

    MissionCliProcs m_mission{};
    GmViewPanelProcs m_panels{};
    u32 m_view = 0;
};

TEST_F(GmViewTest, CreationMakesTheHudAtItsCodesAndShowsTheBanner) {
    Create();
    struct Row {
        u32 code;
        const wchar *name;
    };
    const Row rows[] = {{CONTROL_CHAT, u"Chat"},
                        {CONTROL_COMPASS, u"Compass"},
                        {CONTROL_SKILL_BAR, u"SkillBar"},
                        {CONTROL_STAT_HEALTH, u"StatHealth"},
                        {CONTROL_TARGET, u"Target"},
                        {CONTROL_START_MENU_BAR, u"StartMenuBar"},
                        {CONTROL_BTN_TRADE, u"BtnTrade"},
                        {CONTROL_MISSION_STATUS, u"MissionStatus"},
                        {CONTROL_NPC_DIALOGUE1, u"NpcDialogue1"},
                        {CONTROL_BLURB, u"Blurb"}};
    for (const Row &row : rows) {
        EXPECT_EQ(FrameGetChildByName(m_view, row.name), Child(row.code)) << row.code;
        EXPECT_NE(Child(row.code), 0u) << row.code;
    }
    EXPECT_NE(Child(CONTROL_CINEMATIC_EFFECTS), 0u);
    // The trade button waits for a target to trade with; observers' children are not made while playing.
    EXPECT_FALSE(Shown(CONTROL_BTN_TRADE));
    EXPECT_TRUE(Shown(CONTROL_CHAT));
    EXPECT_EQ(Child(CONTROL_OBSERVE_AUTO), 0u);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"match", "map name"}));
}

TEST_F(GmViewTest, ObservingMakesTheObserversHud) {
    s_observer = 1;
    Create();
    EXPECT_NE(Child(CONTROL_OBSERVE_AUTO), 0u);
    EXPECT_NE(Child(CONTROL_OBSERVED_PARTIES), 0u);
    EXPECT_EQ(Child(CONTROL_SKILL_BAR), 0u);
    GmViewCustomizeInfo info{};
    GmViewGetCustomizeInfo(m_view, &info);
    EXPECT_EQ(info.codeCount, 9u);
    EXPECT_EQ(info.term, 135u);
}

TEST_F(GmViewTest, CinematicStartHidesTheHudUntilItEnds) {
    Create(1);
    EXPECT_FALSE(Shown(CONTROL_CHAT));
    EXPECT_FALSE(Shown(CONTROL_SKILL_BAR));
    EXPECT_TRUE(s_calls.empty()) << "no banner and no map name during the cinematic";
    FrameBroadcastMessage(UI_MSG_CINEMATIC_ENDED, nullptr, nullptr);
    EXPECT_TRUE(Shown(CONTROL_CHAT));
    EXPECT_TRUE(Shown(CONTROL_SKILL_BAR));
    EXPECT_EQ(s_calls, (std::vector<std::string>{"match", "map name"}));
    // A second cinematic hides again but shows no second banner.
    s_calls.clear();
    FrameBroadcastMessage(UI_MSG_CINEMATIC_STARTED, nullptr, nullptr);
    EXPECT_FALSE(Shown(CONTROL_CHAT));
    FrameBroadcastMessage(UI_MSG_CINEMATIC_ENDED, nullptr, nullptr);
    EXPECT_TRUE(Shown(CONTROL_CHAT));
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(GmViewTest, AChildHiddenForTwoReasonsShowsOnlyWhenBothAreCleared) {
    Create();
    struct Step {
        bool shown;
        u32 showType;
        bool expectShown;
    };
    const Step steps[] = {
        {false, SHOW_TYPE_CINEMATIC, false}, {false, SHOW_TYPE_CUSTOMIZE, false},
        {true, SHOW_TYPE_CINEMATIC, false},  {true, SHOW_TYPE_CUSTOMIZE, true},
        {false, SHOW_TYPE_LOGIC, false},     {true, SHOW_TYPE_LOGIC, true},
    };
    for (const Step &step : steps) {
        GmViewSetControlHidden(m_view, CONTROL_COMPASS, step.shown, step.showType);
        EXPECT_EQ(Shown(CONTROL_COMPASS), step.expectShown) << step.showType << " " << step.shown;
    }
    EXPECT_EQ(GmViewGetState().hidden[CONTROL_COMPASS], 0u);
}

TEST_F(GmViewTest, WorldMapOpensOnceAndClosingDuringTheFadeNeverHidesTheHud) {
    Create();
    GmViewShowWorldMap(m_view, true);
    FrameTimerAdvanceAll(0.1f);
    GmViewShowWorldMap(m_view, true);
    EXPECT_EQ(Count(CONTROL_WORLD_MAP), 1u);
    EXPECT_FALSE(GmViewIsWorldMapOpen(m_view));
    // Closed during the opening fade: the timer is stopped, so the HUD stays.
    GmViewToggleWorldMap(m_view);
    FrameTimerAdvanceAll(1.0f);
    EXPECT_TRUE(Shown(CONTROL_CHAT));
    EXPECT_FALSE(GmViewIsWorldMapOpen(m_view));
    EXPECT_FALSE(GmViewGetState().flags & GMVIEW_FLAG_WORLD_MAP_COVERS);
    // Opened again and left to finish: it covers the screen and hides the HUD; closing shows it again.
    GmViewToggleWorldMap(m_view);
    FrameTimerAdvanceAll(0.35f);
    EXPECT_TRUE(GmViewIsWorldMapOpen(m_view));
    EXPECT_FALSE(Shown(CONTROL_CHAT));
    EXPECT_TRUE(GmViewGetState().flags & GMVIEW_FLAG_WORLD_MAP_COVERS);
    GmViewToggleWorldMap(m_view);
    EXPECT_TRUE(Shown(CONTROL_CHAT));
    EXPECT_FALSE(GmViewIsWorldMapOpen(m_view));
}

TEST_F(GmViewTest, SpeechBubblesReplaceEachOtherAndFarAgentsAttachNothing) {
    Create();
    const wchar text[] = {'h', 'i', 0};
    GameMsgCharEmote emote{7, text, {0, 0}};
    FrameBroadcastMessage(UI_MSG_CHAR_EMOTE, &emote, nullptr);
    FrameBroadcastMessage(UI_MSG_CHAR_EMOTE, &emote, nullptr);
    EXPECT_EQ(Count(CONTROL_AGENT_SPEECH + 7), 1u);
    // An agent id outside the keyed range (the server names it) makes no frame and stops nothing.
    emote.agent = 0x1000000;
    FrameBroadcastMessage(UI_MSG_CHAR_EMOTE, &emote, nullptr);
    FrameBroadcastMessage(UI_MSG_VIEW_18, (void *)(unsigned_ptr)0x1000000, nullptr);
    FrameBroadcastMessage(UI_MSG_VIEW_18, (void *)(unsigned_ptr)7, nullptr);
    EXPECT_EQ(Count(CONTROL_AGENT_SPEECH + 7), 0u);
}

TEST_F(GmViewTest, ChatErrorLineShowsTheErrorTextAndFadesIt) {
    Create();
    UiMsgChatMessage chat{3, TextEncodeId(25), nullptr, nullptr, 0};
    FrameBroadcastMessage(UI_MSG_CHAT_MESSAGE, &chat, nullptr);
    EXPECT_EQ(Child(CONTROL_ERROR_TEXT), 0u);
    chat.channel = 7;
    FrameBroadcastMessage(UI_MSG_CHAT_MESSAGE, &chat, nullptr);
    const u32 first = Child(CONTROL_ERROR_TEXT);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(FrameGetChildByName(m_view, u"TxtError"), first);
    FrameBroadcastMessage(UI_MSG_CHAT_MESSAGE, &chat, nullptr);
    EXPECT_EQ(Count(CONTROL_ERROR_TEXT), 1u);
    FrameTimerAdvanceAll(1.6f); // the fade starts; the text stays until the next error
    EXPECT_NE(Child(CONTROL_ERROR_TEXT), 0u);
}

TEST_F(GmViewTest, ClickOnTheGroundWalksUnlessTheClickWalkPreferenceIsOff) {
    struct Case {
        u32 pref;
        u32 observer;
        bool walks;
    };
    for (const Case &c : {Case{1, 0, true}, Case{0, 0, false}, Case{1, 1, false}}) {
        PrefSetFlag(GMVIEW_PREF_CLICK_WALK, c.pref);
        s_observer = c.observer;
        Create();
        s_calls.clear();
        Move(200, 150);
        s_calls.clear();
        Down(200, 150);
        Up(200, 150);
        const bool walked = std::find(s_calls.begin(), s_calls.end(), "walk to click") != s_calls.end();
        EXPECT_EQ(walked, c.walks) << c.pref << " " << c.observer;
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// The full-detail preference reaches the agent view as the view starts and at every change while it is open
// (characters built afterwards take it).
TEST_F(GmViewTest, TheFullDetailPreferenceReachesTheAgentView) {
    PrefSetFlag(GMVIEW_PREF_FULL_DETAIL, 1);
    AvSetFullDetailPref(0);
    Create();
    EXPECT_EQ(AvGetFullDetailPref(), 1u);
    for (const u32 value : {0u, 1u, 0u}) {
        PrefSetFlag(GMVIEW_PREF_FULL_DETAIL, value);
        EXPECT_EQ(AvGetFullDetailPref(), value);
    }
}

TEST_F(GmViewTest, RegisteredMessagesWithoutHandlingAreIgnored) {
    Create();
    UiMsgGadgetNotice notice{1, nullptr};
    FrameBroadcastMessage(UI_MSG_GADGET_NOTICE, &notice, nullptr);
    u32 suppressing = 7;
    FrameBroadcastMessage(UI_MSG_QUERY_SUPPRESSING_ACTIONS, nullptr, &suppressing);
    EXPECT_EQ(suppressing, 0u);
    // A field of view of zero keeps the last good projection instead of stopping the game.
    GmViewSetCamera(m_view, {0, 0, -100}, {10, 0, 0}, 0.0f);
}

// The camera's settings reach the game camera through the UI's seam, the load screen's orbit view comes from
// it, and a starting cut scene captures the view the camera shows.
TEST_F(GmViewTest, TheCameraMembersOfTheSeamAndTheCutScenesCaptureReachTheGameCamera) {
    GmViewRegister();
    const UiGameViewProcs *seam = g_uiGameViewSeam.Get();
    const float fovBefore = GmCamFovSetting(), speedBefore = GmCamRotationSpeed();
    seam->gmApiSetCameraFov(60);
    EXPECT_NEAR(GmCamFovSetting(), 1.0471976f, 1e-6f);
    struct SpeedCase {
        float factor, expected;
    };
    for (const SpeedCase &c : {SpeedCase{1.5f, 1.5f}, SpeedCase{0.0f, 0.001f}, SpeedCase{-2.0f, 0.001f}}) {
        seam->gmApiSetCameraRotationSpeed(c.factor);
        EXPECT_EQ(GmCamRotationSpeed(), c.expected) << c.factor;
    }
    // No map: the ground is z = 0, the look-at point 80 above it and the eye 400 away at a pitch of 0.224
    // (z down), behind the point along the yaw.
    float eye[3], target[3];
    // The panels' view of the camera is the camera's own.
    MathVec3 direction{}, eyeNow{}, lookNow{};
    f32 fovNow = 0, seen[3] = {}, seenEye[3] = {};
    GmCamGetViewDirection(&direction, 0);
    GmCamGetView(&eyeNow, &lookNow, &fovNow);
    seam->gmCamGetViewDirection(seen, 0);
    seam->gmCamGetView(seenEye);
    EXPECT_EQ((std::vector<f32>{seen[0], seen[1], seen[2]}),
              (std::vector<f32>{direction.x, direction.y, direction.z}));
    EXPECT_EQ((std::vector<f32>{seenEye[0], seenEye[1], seenEye[2]}),
              (std::vector<f32>{eyeNow.x, eyeNow.y, eyeNow.z}));
    seam->gmApiComputeCameraPosition(300, -200, 1.5707964f, eye, target);
    EXPECT_EQ(target[0], 300);
    EXPECT_EQ(target[1], -200);
    EXPECT_EQ(target[2], -80);
    const float dx = eye[0] - target[0], dy = eye[1] - target[1], dz = eye[2] - target[2];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 400, 0.01f);
    EXPECT_NEAR(dx, 0, 0.01f);
    EXPECT_NEAR(dy, -400 * std::cos(0.224f), 0.01f);
    EXPECT_NEAR(dz, -400 * std::sin(0.224f), 0.01f);
    // The view answers the cut scene's question with the camera's view, field of view included.
    Create();
    GmCamReset();
    MathVec3 position, look;
    float fov = 0;
    GmCamGetView(&position, &look, &fov);
    float capturedEye[3] = {-1, -1, -1}, capturedLook[3] = {-1, -1, -1}, capturedFov = 0;
    UiMsgCinematicCamera msg{capturedEye, &capturedFov, capturedLook};
    FrameBroadcastMessage(UI_MSG_CINEMATIC_CAMERA, &msg, nullptr);
    EXPECT_NEAR(capturedFov, 1.0471976f, 1e-6f);
    EXPECT_EQ(capturedFov, fov);
    EXPECT_EQ((std::vector<float>{capturedEye[0], capturedEye[1], capturedEye[2]}),
              (std::vector<float>{position.x, position.y, position.z}));
    EXPECT_EQ((std::vector<float>{capturedLook[0], capturedLook[1], capturedLook[2]}),
              (std::vector<float>{look.x, look.y, look.z}));
    // Null answer fields are left alone.
    UiMsgCinematicCamera partial{nullptr, &capturedFov, nullptr};
    FrameBroadcastMessage(UI_MSG_CINEMATIC_CAMERA, &partial, nullptr);
    GmCamSetFov(fovBefore * 180 / 3.1415927f);
    GmCamSetRotationSpeed(speedBefore);
    GmCamReset();
    g_uiGameViewSeam.Register(nullptr);
}

TEST_F(GmViewTest, PlaceholderBoxesOfTheHudDrawAtTheirFormPlaces) {
    FrameFormRegisterPart();
    static TestTempDir s_dir;
    const std::string path = s_dir.File("forms.txt");
    const std::vector<u8> bytes = UiContentFormFile();
    std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
    const std::u16string wide(path.begin(), path.end());
    FrameLoadFormFile(wide.c_str());
    Create();
    Render();
    const std::vector<u32> pixels = ReadPixels();
    constexpr u32 BOX = 0xFFA0A0A0;
    // The stand-ins are framed boxes: the chat's and the mission status's left edges run down the screen's
    // left side, and the world shows beside them.
    EXPECT_EQ(PixelAt(pixels, 0, 150), BOX);
    EXPECT_EQ(PixelAt(pixels, 100, 150), 0xFF000000u);
    g_frameFormSeam.Register(nullptr);
}

TEST_F(GmViewTest, DropsReachTheCharacterClientFromThePromptAndTheAmountDialogs) {
    static std::vector<std::vector<u32>> sent;
    sent.clear();
    static const CharMsgGcProcs recording = {[](u32 bytes, const void *record) {
        sent.push_back(std::vector<u32>((const u32 *)record, (const u32 *)record + bytes / 4));
    }};
    g_charMsgGcSeam.Register(&recording);
    UiItemCliProcs items = g_uiItemCliSeam.Defaults();
    items.itemCliGetQuantity = [](u32) { return 1u; };
    g_uiItemCliSeam.Register(&items);
    MissionCliGetContext()->mapKind = MISSION_MAP_GAME;
    Create();
    // A trade notice came lately: the single item is dropped only once the question is answered.
    GmViewDestroyItemPrompt(m_view, 77);
    EXPECT_TRUE(sent.empty());
    const u32 question = Child(CONTROL_DESTROY_ITEM_QUESTION);
    ASSERT_NE(question, 0u);
    FrameNotifyParent(question, 11, 0, 0); // yes
    // Long after the notice it drops at once.
    GmViewGetState().lastTradeNoticeMs = TimeGetMs() - 60000;
    GmViewDestroyItemPrompt(m_view, 78);
    // The amount dialogs' OK: gold, then part of a stack (a count past a byte is refused).
    const u32 gold = FrameCreate(m_view, 0, CONTROL_GOLD_SPLIT, GmViewPlaceholderProc, nullptr, nullptr);
    FrameNotifyParent(gold, 6, 1500, 0);
    const u32 split = FrameCreate(m_view, 0, CONTROL_ITEM_SPLIT_DROP, GmViewPlaceholderProc, nullptr, nullptr);
    const u32 part[2] = {79, 20}, tooMany[2] = {79, 300};
    FrameNotifyParent(split, 6, 0, (unsigned_ptr)part);
    FrameNotifyParent(split, 6, 0, (unsigned_ptr)tooMany);
    EXPECT_EQ(sent, (std::vector<std::vector<u32>>{{42, 77, 1}, {42, 78, 1}, {45, 1500}, {42, 79, 20}}));
    g_uiItemCliSeam.Register(nullptr);
    g_charMsgGcSeam.Register(nullptr);
}

TEST_F(GmViewTest, TheInventoryLearnsWhetherTheAllBagsViewIsOpenThroughItsQuestion) {
    Create();
    const u32 inventory = GmViewShowDialog(m_view, DLG_INVENTORY, 1, nullptr);
    ASSERT_NE(inventory, 0u);
    u32 shown = 7;
    FrameNotifyParent(inventory, 8, 0, (unsigned_ptr)&shown);
    EXPECT_EQ(shown, 0u);
    ASSERT_NE(GmViewShowDialog(m_view, DLG_INV_AGGREGATE, 1, nullptr), 0u);
    FrameNotifyParent(inventory, 8, 0, (unsigned_ptr)&shown);
    EXPECT_EQ(shown, 1u);
}

TEST_F(GmViewTest, TheInventorysMoveRequestsMoveTheWholeStackOrOfferTheAmount) {
    static std::vector<std::vector<i64>> moves;
    moves.clear();
    UiItemCliProcs items = g_uiItemCliSeam.Defaults();
    items.itemCliValidate = [](u32 item) -> u32 { return item == 77; };
    items.itemCliGetQuantity = [](u32 item) -> u32 { return item == 77 ? 5 : 0; };
    items.itemCliGetBagItemSlot = [](u32, u32 *count) -> u32 {
        if (count) *count = 0;
        return ITEM_BAG_SLOTS;
    };
    items.itemCliGetEquipSlot = [](u32) -> u32 { return ITEM_EQUIP_SLOTS; };
    items.itemCliMove = [](u32 item, i32 bag, u32 slot) -> u32 {
        moves.push_back({item, bag, slot});
        return 1;
    };
    g_uiItemCliSeam.Register(&items);
    Create();
    struct Case {
        InvMoveRequest move;
        size_t moves;
        bool offered;
    };
    const Case cases[] = {
        {{77, 2, 255, 0}, 1, false}, // the whole stack into any free slot
        {{77, 3, 4, 1}, 0, true},    // split: the quantity dialog offers the amount
        {{78, 2, 255, 0}, 0, false}, // an item that is gone
        {{77, ITEM_BAG_SLOTS, 0, 0}, 0, false},
    };
    for (const Case &c : cases) {
        moves.clear();
        if (const u32 old = Child(CONTROL_ITEM_SPLIT_BAG)) FrameDestroy(old);
        FrameBroadcastMessage(UI_MSG_ITEM_MOVE_REQUEST, (void *)&c.move, nullptr);
        EXPECT_EQ(moves.size(), c.moves) << c.move.item << " " << c.move.bagSlot;
        EXPECT_EQ(Child(CONTROL_ITEM_SPLIT_BAG) != 0, c.offered) << c.move.item << " " << c.move.bagSlot;
    }
    moves.clear();
    const InvMoveRequest whole{77, 2, 255, 0};
    FrameBroadcastMessage(UI_MSG_ITEM_MOVE_REQUEST, (void *)&whole, nullptr);
    EXPECT_EQ(moves, (std::vector<std::vector<i64>>{{77, 2, 255}}));
    g_uiItemCliSeam.Register(nullptr);
}

// The unlock announcements queue a notice of their kind; a mission bit announces only with a value.
TEST_F(GmViewTest, UnlockAnnouncementsQueueANoticeOfTheirKind) {
    static std::vector<std::pair<u32, const void *>> notices;
    notices.clear();
    GmViewDialogProcs dialogs = g_gmViewDialogSeam.Defaults();
    dialogs.unlockBlurbProc = [](const FrameMsgHdr &hdr, void *data, void *out) -> i32 {
        if (hdr.msgId == FRAME_MSG_CREATE) {
            const GmViewUnlockBlurb *record = *(const GmViewUnlockBlurb **)data;
            notices.push_back({record->kind, record->data});
        }
        return FrameDefProc(hdr, data, out);
    };
    g_gmViewDialogSeam.Register(&dialogs);
    Create();
    const UiMsgAccountFlagSet hero{3, 0, 0x1234, 0};
    const UiMsgUnlockBlurbPvp item{4, u"", nullptr, 0};
    const u32 missionShown[2] = {40, 1}, missionSilent[2] = {41, 0};
    const UiMsgUnlockBlurbSkill skill{12, 0};
    struct Case {
        u32 msg;
        const void *data;
        i32 kind; // -1: no notice
    };
    const Case cases[] = {
        {UI_MSG_ACCOUNT_FLAG_SET, &hero, 0},       {UI_MSG_UNLOCK_BLURB_PVP, &item, 1},
        {UI_MSG_MISSION_BIT_SET, missionShown, 2}, {UI_MSG_MISSION_BIT_SET, missionSilent, -1},
        {UI_MSG_MISSION_BIT_SET, nullptr, -1},     {UI_MSG_UNLOCK_BLURB_SKILL, &skill, 3}};
    for (const Case &c : cases) {
        notices.clear();
        FrameBroadcastMessage(c.msg, (void *)c.data, nullptr);
        if (c.kind < 0) {
            EXPECT_TRUE(notices.empty()) << std::hex << c.msg;
            continue;
        }
        ASSERT_EQ(notices.size(), 1u) << std::hex << c.msg;
        EXPECT_EQ(notices[0].first, (u32)c.kind);
        EXPECT_EQ(notices[0].second, c.data);
    }
    EXPECT_NE(Child(CONTROL_UNLOCK_BLURB), 0u);
    g_gmViewDialogSeam.Register(nullptr);
}

// The notices' hosts are frame queues: a banner text and a hint each queue an item into theirs, and the
// hosts themselves draw nothing over the world.
TEST_F(GmViewTest, BannerTextsAndHintsQueueIntoTheirHosts) {
    static std::vector<std::string> created;
    created.clear();
    GmViewDialogProcs dialogs = g_gmViewDialogSeam.Defaults();
    dialogs.notifyTextProc = [](const FrameMsgHdr &hdr, void *data, void *out) -> i32 {
        if (hdr.msgId == FRAME_MSG_CREATE) created.push_back("notice");
        return FrameDefProc(hdr, data, out);
    };
    dialogs.hintProc = [](const FrameMsgHdr &hdr, void *data, void *out) -> i32 {
        if (hdr.msgId == FRAME_MSG_CREATE) created.push_back("hint");
        return FrameDefProc(hdr, data, out);
    };
    g_gmViewDialogSeam.Register(&dialogs);
    Create();
    const UiMsgTextPointer banner{u"Welcome to the meadow"};
    FrameBroadcastMessage(UI_MSG_SHOW_BANNER_TEXT, (void *)&banner, nullptr);
    const GameMsgHint hint{7, u"Click the ground to walk.", 0, 5000, 0};
    FrameBroadcastMessage(UI_MSG_HINT, (void *)&hint, nullptr);
    EXPECT_EQ(created, (std::vector<std::string>{"notice", "hint"}));
    EXPECT_NE(FrameGetChild(Child(CONTROL_NOTIFY_TEXT), 0), 0u);
    EXPECT_NE(FrameGetChild(Child(CONTROL_HINT), 7), 0u);
    // A host drawn over the view changes no pixel: the view's picture with the host shown is the one
    // without it (the notice waits hidden behind the blurb panel queued first).
    for (const u32 code : {CONTROL_NPC_DIALOGUE1, CONTROL_NPC_DIALOGUE2, CONTROL_NOTIFY_TEXT}) {
        const u32 host = Child(code);
        FrameSetPosition(host, {50, 50}, {300, 200});
        FrameSetLayer(host, 20);
        FrameShow(host, 0);
        FrameUpdatePositions();
        Render(0xFF3060A0);
        const std::vector<u32> without = ReadPixels();
        FrameShow(host, 1);
        FrameUpdatePositions();
        Render(0xFF3060A0);
        EXPECT_EQ(ReadPixels(), without) << code;
        FrameShow(host, 0);
    }
    g_gmViewDialogSeam.Register(nullptr);
}

// The party window passes on the tournament formation: the mission choice opens with it.
TEST_F(GmViewTest, TheFormationFromThePartyWindowOpensTheMissionChoice) {
    static const void *opened;
    opened = nullptr;
    GmViewDialogProcs dialogs = g_gmViewDialogSeam.Defaults();
    dialogs.selectMissionProc = [](const FrameMsgHdr &hdr, void *data, void *out) -> i32 {
        if (hdr.msgId == FRAME_MSG_CREATE) opened = *(const void **)data;
        return FrameDefProc(hdr, data, out);
    };
    g_gmViewDialogSeam.Register(&dialogs);
    Create();
    const u32 party = FrameCreate(m_view, 0, CONTROL_PARTY_MAIN, GmViewPlaceholderProc, nullptr, nullptr);
    const u32 missions[2] = {30, 31}, foes[3] = {101, 900, 901};
    const UiMsgTournamentFormation formation{missions, 2, foes, 1};
    FrameNotifyParent(party, 7, 0, (unsigned_ptr)&formation); // another notification opens nothing
    EXPECT_EQ(Child(CONTROL_DIALOG_FIRST + DLG_SELECT_MISSION), 0u);
    FrameNotifyParent(party, 8, 0, (unsigned_ptr)&formation);
    EXPECT_NE(Child(CONTROL_DIALOG_FIRST + DLG_SELECT_MISSION), 0u);
    EXPECT_EQ(opened, (const void *)&formation);
    g_gmViewDialogSeam.Register(nullptr);
}

TEST_F(GmViewTest, SalvageOpensForTheRememberedItemAndAnUpgradeSelectionNamesItsTarget) {
    static std::vector<std::vector<u32>> sent;
    static std::vector<InvSalvageCreate> opened;
    sent.clear();
    opened.clear();
    static const ItemCliGcProcs recording = {[](u32 bytes, const void *record) {
        sent.push_back(std::vector<u32>((const u32 *)record, (const u32 *)record + bytes / 4));
    }};
    g_itemCliGcSeam.Register(&recording);
    UiItemCliProcs items = g_uiItemCliSeam.Defaults();
    items.itemCliValidate = [](u32 item) -> u32 { return item == 60; };
    items.itemCliGetInventoryId = [](u32 item) -> u32 { return item == 60 ? 3 : 0; };
    g_uiItemCliSeam.Register(&items);
    const GmViewDialogProcs *before = g_gmViewDialogSeam.IsRegistered() ? g_gmViewDialogSeam.Get() : nullptr;
    GmViewDialogProcs dialogs = *g_gmViewDialogSeam.Get();
    dialogs.invSalvageProc = [](const FrameMsgHdr &hdr, void *data, void *out) -> i32 {
        if (hdr.msgId == FRAME_MSG_CREATE && data && *(void **)data)
            opened.push_back(**(const InvSalvageCreate *const *)data);
        return FrameCallBaseProc(hdr, data, out);
    };
    g_gmViewDialogSeam.Register(&dialogs);
    Create();

    // A notice before any salvage was started has no kit: it cancels and opens nothing.
    const u32 notice[5] = {70, 1, 71, 0, 73};
    FrameBroadcastMessage(UI_MSG_ITEM_SALVAGE, (void *)notice, nullptr);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(DialogGetFrame(m_view, DLG_SALVAGE), 0u);
    EXPECT_EQ(sent, (std::vector<std::vector<u32>>{{118}}));
    // The kit dropped on an item: the notice opens "Salvage" with the item, its components, the item the
    // salvage began on and the kit.
    const u32 set[2] = {65, 66};
    FrameBroadcastMessage(UI_MSG_SALVAGE_ITEM_SET, (void *)set, nullptr);
    FrameBroadcastMessage(UI_MSG_ITEM_SALVAGE, (void *)notice, nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ((std::vector<u32>{opened[0].item, opened[0].components[0], opened[0].components[1],
                                opened[0].components[2], opened[0].inventoryItem, opened[0].kit}),
              (std::vector<u32>{70, 71, 0, 73, 65, 66}));
    EXPECT_NE(DialogGetFrame(m_view, DLG_SALVAGE), 0u);
    // {0, 0} forgets the item: the next notice has no kit again.
    const u32 none[2] = {0, 0};
    FrameBroadcastMessage(UI_MSG_SALVAGE_ITEM_SET, (void *)none, nullptr);
    sent.clear();
    FrameBroadcastMessage(UI_MSG_ITEM_SALVAGE, (void *)notice, nullptr);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(sent, (std::vector<std::vector<u32>>{{118}}));

    // The upgrade selection {0, kind, base, component}: the base item with its inventory becomes the target
    // (game-server message 126); a base item that is gone sends nothing.
    sent.clear();
    const u32 select[4] = {0, 2, 60, 61}, gone[4] = {0, 2, 62, 61};
    FrameBroadcastMessage(UI_MSG_ITEM_UPGRADE_SELECT, (void *)select, nullptr);
    FrameBroadcastMessage(UI_MSG_ITEM_UPGRADE_SELECT, (void *)gone, nullptr);
    EXPECT_EQ(sent, (std::vector<std::vector<u32>>{{126, 3, 60}}));
    if (const u32 dialog = DialogGetFrame(m_view, DLG_SALVAGE)) FrameDestroy(dialog);
    g_gmViewDialogSeam.Register(before);
    g_uiItemCliSeam.Register(nullptr);
    g_itemCliGcSeam.Register(nullptr);
}

// The game master's keys act for a game master with exactly Ctrl and Shift held; any other state lets the key
// fall through to the ordinary handling. The tool windows open on their key and close on the next press, and
// the chat commands go out as typed.
TEST_F(GmViewTest, GameMasterKeysNeedTheGameMasterAndExactlyCtrlAndShift) {
    static u32 s_gameMaster;
    static std::vector<std::u16string> s_chat;
    m_mission.missionCliIsGameMaster = [] { return s_gameMaster; };
    g_missionCliSeam.Register(&m_mission);
    UiCommCliProcs comm = g_uiCommCliSeam.Defaults();
    comm.commCliSendChat = [](const wchar *text, u32) { s_chat.emplace_back(text); };
    g_uiCommCliSeam.Register(&comm);
    Create();
    constexpr u32 GM = FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT;
    struct Case {
        u32 gameMaster, modifiers, key;
        i32 used;
        u32 window;       // the tool window the key opens and closes (0: none)
        const char16_t *chat; // the command it sends (null: none)
    };
    const Case cases[] = {
        {1, GM, 36, 1, GM_VIEW_CHILD_DEV_SOUND, nullptr},
        {1, GM, 37, 1, GM_VIEW_CHILD_DEV_TEXT, nullptr},
        {1, GM, 41, 1, 0, u"/.write"},
        {1, GM, 90, 1, 0, u"/.hotkey 1 4"},
        {1, GM, 69, 1, 0, nullptr},
        {1, FRAME_MODIFIER_CTRL, 36, 0, 0, nullptr},
        {1, GM | FRAME_MODIFIER_ALT, 37, 0, 0, nullptr},
        {0, GM, 36, 0, 0, nullptr},
        {0, GM, 41, 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        s_gameMaster = c.gameMaster;
        s_chat.clear();
        EXPECT_EQ(GmViewOnGmKey(m_view, c.key, c.modifiers), c.used) << c.key << " " << c.modifiers;
        if (c.window) {
            EXPECT_NE(Child(c.window), 0u) << c.key;
            EXPECT_EQ(GmViewOnGmKey(m_view, c.key, c.modifiers), 1) << c.key;
            EXPECT_EQ(Child(c.window), 0u) << c.key;
        }
        EXPECT_EQ(Child(GM_VIEW_CHILD_DEV_SOUND) + Child(GM_VIEW_CHILD_DEV_TEXT), 0u) << c.key;
        EXPECT_EQ(s_chat, c.chat ? std::vector<std::u16string>{c.chat} : std::vector<std::u16string>{}) << c.key;
    }
    g_uiCommCliSeam.Register(nullptr);
}

// The key that repeats the last chat line opens the chat input and hands it the newest line of the history;
// with the whisper modifier the chat key starts nothing without a player targeted.
TEST_F(GmViewTest, TheRepeatKeyHandsTheChatInputTheNewestLine) {
    // The chat window's class messages: open the input, open it on the message field, set its text.
    constexpr u32 CHAT_MSG_OPEN = 71, CHAT_MSG_FOCUS = 74, CHAT_MSG_SET_TEXT = 75;
    static std::vector<std::pair<u32, std::u16string>> s_chatMsgs;
    s_chatMsgs.clear();
    m_panels.hudProcs[GMVIEW_HUD_CHAT] = [](const FrameMsgHdr &hdr, void *data, void *out) -> i32 {
        const u32 id = hdr.msgId;
        if (id == CHAT_MSG_OPEN || id == CHAT_MSG_FOCUS || id == CHAT_MSG_SET_TEXT)
            s_chatMsgs.emplace_back(id, id == CHAT_MSG_SET_TEXT && data ? std::u16string((const wchar *)data) : u"");
        return GmViewPlaceholderProc(hdr, data, out);
    };
    g_gmViewPanelSeam.Register(&m_panels);
    ChatEditAddHistory(u"older line");
    ChatEditAddHistory(u"newest line");
    Create();
    ASSERT_NE(Child(CONTROL_CHAT), 0u);
    s_chatMsgs.clear();
    FrameKeyMsg key{};
    key.key = 190;
    EXPECT_EQ(GmViewOnKeyDown(m_view, key), 1);
    EXPECT_EQ(s_chatMsgs, (std::vector<std::pair<u32, std::u16string>>{{CHAT_MSG_FOCUS, u""},
                                                                      {CHAT_MSG_SET_TEXT, u"newest line"}}));
    s_chatMsgs.clear();
    key.key = 136;
    key.modifiers = FRAME_MODIFIER_CTRL;
    EXPECT_EQ(GmViewOnKeyDown(m_view, key), 1);
    EXPECT_TRUE(s_chatMsgs.empty());
    ChatEditShutdown();
}

// The key that targets the party's called target selects the target the party called last, without acting on
// it; with no call it selects nothing.
TEST_F(GmViewTest, TheCalledTargetKeySelectsTheNewestCall) {
    static std::vector<std::pair<u32, u32>> s_targets;
    s_targets.clear();
    const u32 recorder = FrameCreate(0, 0, 99, [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId == UI_MSG_VIEW_TARGET_AGENT) {
            const UiMsgInteractAgent &msg = *(const UiMsgInteractAgent *)data;
            s_targets.emplace_back(msg.kind, msg.agentId);
        }
        return 0;
    }, nullptr, nullptr);
    FrameRegisterMessage(recorder, UI_MSG_VIEW_TARGET_AGENT);
    Create();
    FrameKeyMsg key{};
    key.key = 159;
    EXPECT_EQ(GmViewOnKeyDown(m_view, key), 1);
    EXPECT_TRUE(s_targets.empty());
    PartyCliParty *party = PartyCliPartyCreate(7);
    for (u32 player : {4u, 5u}) party->players.Add({player, 0, 0});
    PartyCliGetContext()->client.m_partyClient = party;
    PartyCliSetTargetCall(4, 10);
    PartyCliSetTargetCall(5, 11);
    EXPECT_EQ(GmViewOnKeyDown(m_view, key), 1);
    EXPECT_EQ(s_targets, (std::vector<std::pair<u32, u32>>{{GMVIEW_SELECT_NO_INTERACT, 11}}));
    PartyCliReset();
    FrameDestroy(recorder);
}

// An observer whose camera does not follow the game by itself tells the server (character message 30 with
// 0); a player, or an observer following automatically, sends nothing.
TEST_F(GmViewTest, AnObserverWithoutTheAutomaticCameraTellsTheServer) {
    static std::vector<std::vector<u32>> sent;
    static const CharMsgGcProcs recording = {[](u32 bytes, const void *record) {
        sent.push_back(std::vector<u32>((const u32 *)record, (const u32 *)record + bytes / 4));
    }};
    g_charMsgGcSeam.Register(&recording);
    struct Case {
        u32 observer, automatic;
        bool tells;
    };
    for (const Case &c : {Case{1, 0, true}, Case{1, 1, false}, Case{0, 0, false}}) {
        sent.clear();
        s_observer = c.observer;
        PrefSetFlag(GMVIEW_PREF_OBSERVER_AUTO, c.automatic);
        Create();
        const std::vector<std::vector<u32>> expected =
            c.tells ? std::vector<std::vector<u32>>{{30, 0}} : std::vector<std::vector<u32>>{};
        EXPECT_EQ(sent, expected) << c.observer << " " << c.automatic;
        FrameDestroy(m_view);
        m_view = 0;
    }
    g_charMsgGcSeam.Register(nullptr);
}

// The chat input learns whisper partners only while the game view lives.
TEST_F(GmViewTest, TheChatInputLearnsWhisperPartnersWhileTheViewLives) {
    ChatEditShutdown();
    ChatEditAddWhisperName(u"Before");
    EXPECT_EQ(ChatEditGetLastWhisperName(), nullptr);
    Create();
    ChatEditAddWhisperName(u"During");
    ASSERT_NE(ChatEditGetLastWhisperName(), nullptr);
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"During");
    FrameDestroy(m_view);
    m_view = 0;
    ChatEditAddWhisperName(u"After");
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"During");
    ChatEditShutdown();
}

// A frame that records the game UI messages it is registered for: {message, first word, second word}.
struct Recorded {
    u32 msg, a, b;
    bool operator==(const Recorded &) const = default;
};
std::vector<Recorded> s_recorded;
u32 MakeRecorder(std::initializer_list<u32> msgs) {
    s_recorded.clear();
    const u32 recorder = FrameCreate(
        0, 0, 99,
        [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
            if (hdr.msgId >= UI_MSG_FIRST) {
                const u32 *w = (const u32 *)data;
                s_recorded.push_back(
                    {hdr.msgId, w ? w[0] : 0, w && hdr.msgId != UI_MSG_ICON_UPDATED ? w[1] : 0});
            }
            return 0;
        },
        nullptr, nullptr);
    for (u32 msg : msgs) FrameRegisterMessage(recorder, msg);
    return recorder;
}

// The party keys walk the own party in the party client's order: each player followed by its heroes, then
// the henchmen; cycling starts after the view agent's own row.
TEST_F(GmViewTest, PartyKeysFollowThePartyClientsOrder) {
    const u32 recorder = MakeRecorder({UI_MSG_VIEW_TARGET_AGENT, UI_MSG_VIEW_INTERACT_AGENT});
    Create();
    PartyCliParty *party = PartyCliPartyCreate(7);
    party->players.Add({4, 0, 0});
    party->players.Add({5, 0, 0});
    party->henchmen.Add({50, {}, 0, 0});
    party->heroes.Add({40, 4, 3, {}, 0});
    party->membersDirty = 1;
    PartyCliGetContext()->client.m_partyClient = party;
    struct Case {
        u32 key;
        Recorded sent;
    };
    const Case cases[] = {{150, {UI_MSG_VIEW_INTERACT_AGENT, GMVIEW_SELECT_NO_INTERACT, 4}},
                          {151, {UI_MSG_VIEW_TARGET_AGENT, GMVIEW_SELECT_NO_INTERACT, 40}},
                          {152, {UI_MSG_VIEW_INTERACT_AGENT, GMVIEW_SELECT_NO_INTERACT, 5}},
                          {153, {UI_MSG_VIEW_TARGET_AGENT, GMVIEW_SELECT_NO_INTERACT, 50}}};
    for (const Case &c : cases) {
        s_recorded.clear();
        FrameKeyMsg key{};
        key.key = c.key;
        EXPECT_EQ(GmViewOnKeyDown(m_view, key), 1) << c.key;
        EXPECT_EQ(s_recorded, std::vector<Recorded>{c.sent}) << c.key;
    }
    // Past the list nothing is selected.
    s_recorded.clear();
    FrameKeyMsg past{};
    past.key = 154;
    GmViewOnKeyDown(m_view, past);
    EXPECT_TRUE(s_recorded.empty());
    // Without a view agent cycling starts from the list's end: forward to the first entry, back to the last.
    for (const Case &c : {Case{202, {UI_MSG_VIEW_INTERACT_AGENT, GMVIEW_SELECT_NO_INTERACT, 4}},
                          Case{202 | 0x10000, {UI_MSG_VIEW_TARGET_AGENT, GMVIEW_SELECT_NO_INTERACT, 50}}}) {
        s_recorded.clear();
        FrameKeyMsg cycle{};
        cycle.key = c.key & 0xFFFF;
        if (c.key >> 16) cycle.modifiers = FRAME_MODIFIER_SHIFT;
        GmViewOnKeyDown(m_view, cycle);
        EXPECT_EQ(s_recorded, std::vector<Recorded>{c.sent}) << c.key;
    }
    PartyCliReset();
    FrameDestroy(recorder);
}

// A pet's commander opens in the player's own dialog (the pet of the controlled agent, none here) or in the
// dialog of its hero's commander slot; a pet the character client does not know, or a hero without a
// commander, opens nothing. A hero's commander closes when the hero leaves the party.
TEST_F(GmViewTest, PetCommandersOpenInTheirOwnersDialog) {
    Create();
    GmContextCreate();
    GmContextGet()->heroCommanders.Add({0, 9, 2});
    HeroDataAdd(9, 1, 1, 2, 0, 0, 0, false, false, nullptr, nullptr, u"Hero");
    HeroActivate(9, 77, 0, 0);
    PetAdd(900, GmViewControlledAgent(), u"Own", 0, 0, 0);
    PetAdd(901, 77, u"Heros", 0, 0, 0);
    PetAdd(902, 78, u"Stray", 0, 0, 0);
    struct Case {
        u32 pet, dialog; // DLG_COUNT: none
    };
    for (const Case &c : {Case{900, DLG_PET_COMMANDER_PLAYER}, Case{901, DLG_PET_COMMANDER_HERO + 2},
                          Case{902, DLG_COUNT}, Case{903, DLG_COUNT}}) {
        u32 pet = c.pet;
        FrameBroadcastMessage(UI_MSG_OPEN_PET_COMMANDER, &pet, nullptr);
        for (u32 dialog = DLG_PET_COMMANDER_PLAYER; dialog <= DLG_PET_COMMANDER_HERO + 6; ++dialog) {
            EXPECT_EQ(DialogGetFrame(m_view, dialog) != 0, dialog == c.dialog) << c.pet << " " << dialog;
            GmViewShowDialog(m_view, dialog, 0, nullptr);
        }
    }
    // The hero leaving the own party closes its commander.
    u32 hero = 9;
    FrameBroadcastMessage(UI_MSG_OPEN_AGENT_COMMANDER, &hero, nullptr);
    ASSERT_NE(DialogGetFrame(m_view, DLG_AGENT_COMMANDER + 2), 0u);
    UiMsgPartyHeroRemoved removed{0, 77, MissionCliGetPlayerId(), MissionCliGetPlayerId()};
    FrameBroadcastMessage(UI_MSG_PARTY_HERO_REMOVED, &removed, nullptr);
    EXPECT_EQ(DialogGetFrame(m_view, DLG_AGENT_COMMANDER + 2), 0u);
    for (u32 pet : {900u, 901u, 902u}) PetRemove(pet);
    HeroDeactivate(77);
    GmContextDestroy();
}

// An item that moves or is made drops its cached icon quietly; one that changes tells the icons that show it.
TEST_F(GmViewTest, ItemMessagesDropTheItemsIconAndOnlyAChangeIsAnnounced) {
    const u32 recorder = MakeRecorder({UI_MSG_ICON_UPDATED});
    Create();
    struct Case {
        u32 msg;
        u32 words[4];
        bool announced;
    };
    const Case cases[] = {{UI_MSG_ITEM_MOVED, {1, 31, 2, 3}, false},
                          {UI_MSG_ITEM_CREATION_F7, {32}, false},
                          {UI_MSG_ITEM_CHANGED, {33}, true},
                          {UI_MSG_ITEM_ICON_REFRESH, {34}, true}};
    for (const Case &c : cases) {
        s_recorded.clear();
        u32 words[4] = {c.words[0], c.words[1], c.words[2], c.words[3]};
        FrameBroadcastMessage(c.msg, words, nullptr);
        const std::vector<Recorded> expected =
            c.announced ? std::vector<Recorded>{{UI_MSG_ICON_UPDATED, c.words[0], 0}}
                        : std::vector<Recorded>{};
        EXPECT_EQ(s_recorded, expected) << c.msg;
    }
    FrameDestroy(recorder);
}

// In an outpost the view tells of waiting guild invitations, kinds 2, 0 and 1 in this order, each with its
// count; kinds without invitations say nothing, and other maps say nothing at all.
TEST_F(GmViewTest, TheOutpostTellsOfWaitingGuildInvitations) {
    static std::vector<std::pair<u32, std::u16string>> s_lines;
    UiCommCliProcs comm = g_uiCommCliSeam.Defaults();
    comm.commCliWriteChannel = [](u32 channel, const TextCoded *text) {
        s_lines.emplace_back(channel, text);
    };
    g_uiCommCliSeam.Register(&comm);
    u32 *counts = GuildClient::Ctx()->invites.inviteCounts;
    counts[0] = 2, counts[1] = 0, counts[2] = 5;
    auto line = [](u32 text, u32 count) {
        return std::pair<u32, std::u16string>{10, TextEncode(text, {TextParamNumber(1, count)})};
    };
    for (u32 kind : {MISSION_MAP_OUTPOST, MISSION_MAP_GAME}) {
        s_lines.clear();
        s_mapKind = kind;
        Create();
        const auto expected =
            kind == MISSION_MAP_OUTPOST
                ? std::vector<std::pair<u32, std::u16string>>{line(32923, 5), line(32921, 2)}
                : std::vector<std::pair<u32, std::u16string>>{};
        std::vector<std::pair<u32, std::u16string>> guild;
        for (const auto &l : s_lines)
            if (l == line(32923, 5) || l == line(32921, 2) || l.second == line(32922, 0).second)
                guild.push_back(l);
        EXPECT_EQ(guild, expected) << kind;
        FrameDestroy(m_view);
        m_view = 0;
    }
    counts[0] = counts[1] = counts[2] = 0;
    g_uiCommCliSeam.Register(nullptr);
}

// The mission's objectives move on the real time between frames, not the smoothed one.
TEST_F(GmViewTest, TheTickMovesTheObjectivesByTheRawTime) {
    Create();
    MissionObjective objective{};
    objective.id = 5;
    objective.rate = 0.5f;
    objective.position = 0.25f;
    MissionCliContext *ctx = MissionCliGetContext();
    ctx->objectives[5] = &objective;
    ctx->objectiveOrder.Add(&objective);
    FrameTickData tick{0.1f, 0.5f};
    FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    EXPECT_FLOAT_EQ(objective.position, 0.5f);
    ctx->objectiveOrder.Truncate(ctx->objectiveOrder.Count() - 1);
    ctx->objectives[5] = nullptr;
}

// Players met in a party or a trade join the friend list's local lists under their plain character names;
// a player without a name is not remembered. The party's start remembers its other players and shows the
// party window.
TEST_F(GmViewTest, PlayersMetArePutOnTheFriendListUnderTheirPlainNames) {
    struct Case {
        u32 player;
        const char16_t *name, *remembered; // null: none
        u32 kind;
    };
    const Case cases[] = {{21, u"Ann Bee (Hall)", u"Ann Bee", GM_REMEMBER_PARTY},
                          {22, u"Cid [Tag]", u"Cid", GM_REMEMBER_TRADE},
                          {23, u"", nullptr, GM_REMEMBER_PARTY},
                          {0, nullptr, nullptr, GM_REMEMBER_TRADE}};
    for (const Case &c : cases) {
        if (c.name) CharCliStrSet(&CharCliPlayerGrow(CharCliGetContext(), c.player)->plainName, c.name);
        const FriendData *entry = GmRememberPlayer(c.player, c.kind);
        if (!c.remembered) {
            EXPECT_EQ(entry, nullptr) << c.player;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.player;
        EXPECT_EQ(std::u16string(entry->friendName), c.remembered);
        EXPECT_EQ(entry->category, c.kind);
    }
    // The party's start: every other player is remembered and the party window shows the party.
    CharCliStrSet(&CharCliPlayerGrow(CharCliGetContext(), 24)->plainName, u"Dee");
    Create();
    EXPECT_EQ(Child(CONTROL_PARTY_MAIN), 0u);
    PartyCliParty *party = PartyCliPartyCreate(8);
    party->players.Add({24, 0, 0});
    PartyCliGetContext()->client.m_partyClient = party;
    UiMsgPartyValue started{8, 0};
    FrameBroadcastMessage(UI_MSG_PARTY_CLIENT_STARTED, &started, nullptr);
    const FriendData *dee = FriendFindByFriendName(u"Dee");
    ASSERT_NE(dee, nullptr);
    EXPECT_EQ(dee->category, (u32)GM_REMEMBER_PARTY);
    EXPECT_NE(Child(CONTROL_PARTY_MAIN), 0u);
    PartyCliReset();
    FriendListClear();
}

// Map 38's icon shows done once missions 116 to 118 are each completed in either mode (a completion set of
// fewer than four words counts as empty); other maps show their row's map type; the panels reach it through
// the UI's seam.
TEST_F(GmViewTest, MissionIconKindsFollowTheCharactersCompletionsAndUnlocks) {
    TArray<u32> *bits = CharCliGetContext()->missionBits;
    TArray<u32> &completed = bits[0], &hard = bits[2];
    auto set = [](TArray<u32> &set, u32 bit, u32 words) {
        while (set.Count() < words) set.Add(0);
        set[bit / 32] |= 1u << (bit % 32);
    };
    EXPECT_EQ(GmApiGetMissionIconKind(38), 10u);
    set(completed, 116, 4);
    set(hard, 117, 4);
    EXPECT_EQ(GmApiGetMissionIconKind(38), 10u);
    set(completed, 118, 4);
    EXPECT_EQ(GmApiGetMissionIconKind(38), 5u);
    // The same bits in a set cut short count for nothing.
    hard.Truncate(3);
    EXPECT_EQ(GmApiGetMissionIconKind(38), 10u);
    GmViewRegister();
    EXPECT_EQ(g_uiGameViewSeam.Get()->gmApiGetMissionIconKind(38), 10u);
    completed.Truncate(0), hard.Truncate(0);
    // A map that needs no unlock shows its row's map type.
    EXPECT_EQ(GmApiGetMissionIconKind(s_mapId), ConstMissionGetClientData(s_mapId)->kind);
    g_uiGameViewSeam.Register(nullptr);
}

// The HUD page of the options asks the view which windows it may move and hide: the playing or observing
// table, with the always-shown windows unlisted and the placement controls' codes from 135 up.
TEST_F(GmViewTest, TheViewAnswersTheCustomizationQuery) {
    for (u32 observer : {0u, 1u}) {
        s_observer = observer;
        Create();
        UiMsgCustomizeQuery query{};
        FrameBroadcastMessage(UI_MSG_CUSTOMIZE_QUERY, nullptr, &query);
        EXPECT_EQ(query.hostFrameId, m_view);
        ASSERT_EQ(query.count, observer ? 9u : 26u);
        EXPECT_EQ(query.firstPlaceChildCode, 135u);
        // Playing: Bundle first (always shown, preference 3); observing: Chat (preference 5), StartMenuBar
        // at 7 always shown.
        EXPECT_EQ(query.childCodes[0], observer ? 12u : 11u);
        EXPECT_EQ(query.prefs[0], observer ? 5u : 3u);
        EXPECT_EQ(query.flags[0], observer ? 0u : (u32)UI_CUSTOMIZE_WINDOW_UNLISTED);
        EXPECT_EQ(query.flags[7], observer ? (u32)UI_CUSTOMIZE_WINDOW_UNLISTED : 0u);
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// In a guild hall the map's name waits for the guild's data and shows once, when it comes; the district
// display learns a new district; a bag kind used for the first time is remembered for the merchants.
TEST_F(GmViewTest, GuildDataShowsTheWaitingMapNameAndTheDistrictAndBagsFollowTheirMessages) {
    u32 hall = 0;
    for (u32 map = 1; map < MISSIONS && !hall; ++map)
        if (ConstMissionGetClientData(map)->kind == MISSION_KIND_GUILD_HALL) hall = map;
    ASSERT_NE(hall, 0u);
    s_mapId = hall;
    Create();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"match"}));
    for (u32 msg : {UI_MSG_GUILD_DATA_CHANGED, UI_MSG_GUILD_CHANGED})
        FrameBroadcastMessage(msg, nullptr, nullptr);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"match", "map name"}));
    FrameDestroy(m_view);
    m_view = 0;

    // The district display's class message: {map, territory, language, district}.
    constexpr u32 DISTRICT_MSG_SET = 70;
    static std::vector<u32> s_district;
    s_district.clear();
    s_mapId = PlainMap();
    s_mapKind = MISSION_MAP_OUTPOST;
    m_mission.missionCliGetDistrict = [] { return 3u; };
    m_mission.missionCliGetDistrictLanguage = [] { return 2u; };
    g_missionCliSeam.Register(&m_mission);
    m_panels.hudProcs[GMVIEW_HUD_DISTRICT] = [](const FrameMsgHdr &hdr, void *data, void *out) -> i32 {
        if (hdr.msgId == DISTRICT_MSG_SET) s_district.assign((const u32 *)data, (const u32 *)data + 4);
        return GmViewPlaceholderProc(hdr, data, out);
    };
    m_panels.vnBagGetPrefFlag = [](u32 kind) -> u32 { return kind < 5 ? 61 + kind : 94; };
    g_gmViewPanelSeam.Register(&m_panels);
    Create();
    ASSERT_NE(Child(CONTROL_DISTRICT), 0u);
    EXPECT_EQ(s_district[3], 3u);
    u32 district = 5;
    FrameBroadcastMessage(UI_MSG_DISTRICT_CHANGED, &district, nullptr);
    ASSERT_EQ(s_district.size(), 4u);
    EXPECT_EQ(s_district[0], s_mapId);
    EXPECT_EQ(s_district[2], 2u);
    EXPECT_EQ(s_district[3], 5u);
    PrefSetFlag(63, 0);
    u32 firstUse[3] = {1, 2, 40};
    FrameBroadcastMessage(UI_MSG_INVENTORY_FIRST_USE, firstUse, nullptr);
    EXPECT_EQ(PrefGetFlag(63), 1u);
    firstUse[1] = 9; // a kind no merchant keeps changes nothing
    FrameBroadcastMessage(UI_MSG_INVENTORY_FIRST_USE, firstUse, nullptr);
    PrefSetFlag(63, 0);
}

// An observer closing a party window: an extra one goes, the main one is kept but hidden; once none is shown
// the party windows stay closed in the next game. A party dragged out opens no window beyond the game's
// parties.
TEST_F(GmViewTest, AnObserversPartyWindowsCloseAndTheLastOneClearsThePreference) {
    constexpr u32 PARTY_WINDOW_MSG_QUERY_CLOSE = 6, PARTY_WINDOW_OPEN_OBSERVED = 7;
    s_observer = 1;
    Create();
    PrefSetFlag(GMVIEW_PREF_PARTY_WINDOW, 1);
    const u32 main = FrameCreate(m_view, 32, CONTROL_PARTY_MAIN, GmViewPlaceholderProc, nullptr, u"Party");
    const u32 extra =
        FrameCreate(m_view, 32, CONTROL_PARTY_SPAWNED, GmViewPlaceholderProc, nullptr, u"Party");
    GmViewGetState().spawnedPartyWindows = 1;
    // Dragging a party out while every party of the game is shown opens nothing.
    GmViewObservedPartyOpen open{10, 20, 60, 40, 3};
    FrameNotifyParent(main, PARTY_WINDOW_OPEN_OBSERVED, 0, (unsigned_ptr)&open);
    EXPECT_EQ(Count(CONTROL_PARTY_SPAWNED), 1u);
    struct Step {
        u32 window;
        i32 veto;
        bool mainShown;
        u32 spawned, pref;
    };
    for (const Step &step : {Step{main, 1, false, 1, 1}, Step{extra, 0, false, 0, 0}}) {
        i32 veto = 0;
        FrameNotifyParent(step.window, PARTY_WINDOW_MSG_QUERY_CLOSE, 0, (unsigned_ptr)&veto);
        EXPECT_EQ(veto, step.veto);
        EXPECT_EQ(FrameIsShown(main) != 0, step.mainShown);
        EXPECT_EQ(GmViewGetState().spawnedPartyWindows, step.spawned);
        EXPECT_EQ(PrefGetFlag(GMVIEW_PREF_PARTY_WINDOW), step.pref);
    }
}

TEST(GmViewDeathTest, AgentCodesNeedAnAgentBelowTheRange) {
    EXPECT_EQ(GmViewAgentCode(CONTROL_AGENT_SPEECH, 5), 0x2000005u);
    EXPECT_DEATH(GmViewAgentCode(CONTROL_AGENT_SPEECH, 0x1000000), "");
}

TEST(GmContextTest, CreateResetDestroyAndTheHelpers) {
    EXPECT_EQ(GmContextFind(), nullptr);
    GmContextCreate();
    GmContext *context = GmContextGet();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->partyBattleType, 11u);
    EXPECT_EQ(context->missionMapZoom, 1.0f);
    context->heroCommanderSlot[2] = 9;
    context->partySearchTab = 2;
    EXPECT_EQ(g_gmViewPanelSeam.Get()->gmContextGet(), context);
    GmContextReset();
    EXPECT_EQ(context->heroCommanderSlot[2], 0u);
    EXPECT_EQ(context->partySearchTab, 0u);
    EXPECT_EQ(context->partyBattleNames[0].Count(), 1u);
    GmContextDestroy();
    EXPECT_EQ(GmContextFind(), nullptr);

    const wchar forty[41] = u"0123456789012345678901234567890123456789";
    EXPECT_FLOAT_EQ(GmApiGetTextDisplayTime(u""), 1.0f);
    EXPECT_FLOAT_EQ(GmApiGetTextDisplayTime(forty), 4.0f);
    struct Row {
        u32 type, flags, text;
    };
    const Row rows[] = {{2, 0, 100298},        {2, 0x100000, 8636},   {2, 0x10000, 8624},
                        {0, 0, 8629},          {19, 0x10000, 53717},  {12, 0x10000, 100298},
                        {12, 0x110000, 39659}, {36, 0x100000, 39540}, {5, 0x4000000, 39906},
                        {99, 0x110000, 100298}};
    for (const Row &row : rows) EXPECT_EQ(GmApiGetItemTypeText(row.type, row.flags), row.text) << row.type;
}

TEST(GmContextDeathTest, ASecondContextIsABrokenInvariant) {
    EXPECT_DEATH(
        {
            GmContextCreate();
            GmContextCreate();
        },
        "");
    EXPECT_DEATH(GmContextReset(), "");
}

} // namespace

} // namespace gmview_test
