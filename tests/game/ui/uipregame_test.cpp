// The pregame: its dialogs and states, the notifications it passes to the "Game" frame, the character
// slots with their models and deferred equipment, the orbit camera and the picture of the empty stage.
#include "base/core/assert.h"
#include "base/core/seam.h"
#include "engine/frame/frint.h"
#include "game/ui/uimsg.h"
#include "game/ui/uipregame.h"
#include "game/ui/uiroot.h"
#include "game/ui/uiseam.h"
#include "platform/d3d9/pd3dtest.h"
#include "tests/game/ui/uisoundtestutil.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace uipregame_test {

// The character models handed to the pregame are these, seen through the opaque pointer.
struct FakeModel {
    int refs = 1;
    float heights[2] = {0, 0};
    float third = 0;
    std::vector<u32> equipped;
    std::vector<u32> attached;
    const UiCharSummary *appearance = nullptr;
    u32 animation[2] = {0, 0};
    u32 clears = 0;
};
FakeModel *Fake(UiCharModel *model) {
    return reinterpret_cast<FakeModel *>(model);
}
UiCharModel *Opaque(FakeModel *model) {
    return reinterpret_cast<UiCharModel *>(model);
}

constexpr float PI = 3.14159265358979f;

// What the fakes saw.
struct Seen {
    std::vector<u32> sounds;
    std::vector<std::pair<u32, u32>> dialogMessages; // {child code, message}
    std::vector<FakeModel *> created;
    u32 released = 0;
    u32 manifestFile = 0; // the one file every item needs, 0: none
    u32 summaryValid = 1;
    UiCharSummary summary;
};
Seen *g_seen;

void RecordSound(u32 fileId, u32) {
    g_seen->sounds.push_back(fileId);
}
// The dialogs: plain frames that record their class messages and answer "selected slot" with 1.
i32 DialogProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId < UI_MSG_FIRST) {
        g_seen->dialogMessages.push_back({FrameGetChildCode(hdr.frameId), hdr.msgId});
        if (hdr.msgId == UI_CHAR_SELECT_MSG_GET_SLOT && out) *(i32 *)out = 1;
        return 0;
    }
    // No default content: the dialogs are see-through over the stage.
    (void)data;
    (void)out;
    return 0;
}
UiCharModel *CreateModel() {
    FakeModel *model = new FakeModel;
    g_seen->created.push_back(model);
    return Opaque(model);
}
void AddRef(UiCharModel *model) {
    ++Fake(model)->refs;
}
void Release(UiCharModel *model) {
    --Fake(model)->refs;
    ++g_seen->released;
}
void Heights(UiCharModel *model, float heights[2], float *third) {
    heights[0] = Fake(model)->heights[0];
    heights[1] = Fake(model)->heights[1];
    *third = Fake(model)->third;
}
void Appearance(UiCharModel *model, const void *summary) {
    Fake(model)->appearance = (const UiCharSummary *)summary;
}
void Animation(UiCharModel *model, u32 chapter, u32 set) {
    Fake(model)->animation[0] = chapter;
    Fake(model)->animation[1] = set;
}
void Equip(UiCharModel *model, u32 composite, u32, u32) {
    Fake(model)->equipped.push_back(composite);
}
void Attach(UiCharModel *model, u32 fileId) {
    Fake(model)->attached.push_back(fileId);
}
void ClearEquipment(UiCharModel *model) {
    Fake(model)->equipped.clear();
    ++Fake(model)->clears;
}
u32 LoadSummary(UiCharSummary *summary, u32, const void *, u32) {
    *summary = g_seen->summary;
    return g_seen->summaryValid;
}
// Composites below 100 are items; kinds are the id's tens digit: 17 and 19 hide on summaries not PvP.
u32 IsItem(u32 composite) {
    return composite < 100 ? 1 : 0;
}
u32 Kind(u32 composite) {
    return composite / 10 == 1 ? 17 : 0;
}
u32 IsProfessionItem(u32 composite, u32 profession, u32) {
    return composite >= 100 && profession == 3 ? 1 : 0;
}
void ManifestFiles(u32 count, const u32 *, TArray<u32> *files) {
    if (count && g_seen->manifestFile) files->Add(g_seen->manifestFile);
}

class UiPregameTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        g_seen = &m_seen;
        m_hooks = UiSeamFakes();
        m_hooks.account.actFrLoginProc = DialogProc;
        m_hooks.chars.uiCharSelectProc = DialogProc;
        m_hooks.game.uiCharCreatePvpPvmProc = DialogProc;
        // The network status icon stays at its default, none: it needs the download layer; it has tests of
        // its own.
        m_hooks.chars.uiCharModelAddRef = AddRef;
        m_hooks.chars.uiCharSummaryLoadRecord = LoadSummary;
        m_hooks.composite.compositeGetKind = Kind;
        m_hooks.composite.compositeIsProfessionItem = IsProfessionItem;
        m_hooks.composite.compositeGetManifestFiles = ManifestFiles;
        m_hooks.chars.uiCharModelCreate = CreateModel;
        m_hooks.chars.uiCharModelRelease = Release;
        m_hooks.chars.uiCharModelGetHeights = Heights;
        m_hooks.chars.uiCharModelSetAppearance = Appearance;
        m_hooks.chars.uiCharModelSetAnimation = Animation;
        m_hooks.chars.uiCharModelEquip = Equip;
        m_hooks.chars.uiCharModelAttachFile = Attach;
        m_hooks.chars.uiCharModelClearEquipment = ClearEquipment;
        m_hooks.composite.compositeIsItem = IsItem;
        m_hooks.Register();
        m_sound.Start(RecordSound);
    }
    void TearDown() override {
        if (m_game) FrameDestroy(m_game);
        m_sound.Stop();
        UiSeamFakes::Reset();
        for (FakeModel *model : m_models) delete model;
        for (FakeModel *model : m_seen.created) delete model;
        g_seen = nullptr;
        UiTest::TearDown();
    }

    // The pregame under a recording "Game" frame.
    u32 Pregame(const wchar *email) {
        m_game = Parent();
        RecordNotes(m_game);
        const u32 id = FrameCreate(m_game, FRAME_STYLE_FILL_PARENT, 5, UiPregameProc, (void *)email, nullptr);
        FrameUpdatePositions();
        return id;
    }
    static i32 State(u32 id) {
        i32 state = 0;
        FrameSendMessage(id, UI_PREGAME_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    static UiPregameSceneState Scene() {
        UiPregameSceneState s{};
        EXPECT_TRUE(UiPregameGetSceneState(&s));
        return s;
    }
    // A dialog of the pregame tells it something.
    static void Tell(u32 id, u32 child, u32 code, u32 value1 = 0, unsigned_ptr value2 = 0) {
        FrameNotifyParent(FrameGetChild(id, child), code, value1, value2);
    }
    // Character select shows a character.
    FakeModel *AddCharacter(u32 id, const std::u16string &name) {
        FakeModel *model = new FakeModel;
        m_models.push_back(model);
        m_records.push_back(GcCharacterInfo{});
        GcCharacterInfo &record = m_records.back();
        for (size_t i = 0; i < name.size() && i < 19; ++i) record.name[i] = name[i];
        UiCharSlotNote note{&record, Opaque(model)};
        Tell(id, UI_PREGAME_CHILD_CHAR_SELECT, 7, 0, (unsigned_ptr)&note);
        return model;
    }
    static void Delta(u32 id, float dx, float dy, u32 buttons) {
        FrameMouseMsg mouse{0, 0, dx, dy, 1, buttons, 0};
        FrameMsgSend(FrameFromId(id), FRAME_MSG_MOUSE_DELTA, &mouse, nullptr);
    }
    static void Wheel(u32 id, i32 delta) {
        FrameMouseMsg mouse{(u32)delta, 0, 0, 0, 1, 0, 0};
        FrameMsgSend(FrameFromId(id), FRAME_MSG_MOUSE_WHEEL, &mouse, nullptr);
    }
    static void Frames(u32 count, float dt) {
        for (u32 i = 0; i < count; ++i) FrameMsgBroadcast(FRAME_MSG_RENDER, &dt, nullptr);
    }
    std::vector<std::pair<u32, u32>> GameNotes() const {
        std::vector<std::pair<u32, u32>> out;
        for (const NoteRecord &n : s_notes)
            if (n.code >= FRAME_NOTIFY_EX) out.push_back({n.code, n.value1});
        return out;
    }

    Seen m_seen;
    UiSeamFakes m_hooks{};
    UiSoundRecorder m_sound;
    u32 m_game = 0;
    std::vector<FakeModel *> m_models;
    std::deque<GcCharacterInfo> m_records;
};

TEST_F(UiPregameTest, WithAnEmailItShowsLoginElseCharacterSelect) {
    const u32 id = Pregame(u"player@example.com");
    EXPECT_EQ(State(id), 1);
    EXPECT_NE(FrameGetChild(id, UI_PREGAME_CHILD_LOGIN), 0u);
    EXPECT_EQ(FrameGetChild(id, UI_PREGAME_CHILD_CHAR_SELECT), 0u);
    EXPECT_EQ(FrameGetChildByName(id, u"DnStat"), FrameGetChild(id, UI_PREGAME_CHILD_DNSTAT));
    EXPECT_EQ(Scene().mode, (u32)PREGAME_CAMERA_LOGIN);
    EXPECT_EQ(m_seen.sounds, std::vector<u32>{UI_PREGAME_SOUND_AMBIENT});
    FrameDestroy(m_game);
    m_game = 0;
    UiPregameSceneState none;
    EXPECT_FALSE(UiPregameGetSceneState(&none));

    const u32 second = Pregame(nullptr);
    EXPECT_EQ(State(second), 2);
    EXPECT_NE(FrameGetChild(second, UI_PREGAME_CHILD_CHAR_SELECT), 0u);
    const UiPregameSceneState s = Scene();
    EXPECT_EQ(s.mode, (u32)PREGAME_CAMERA_SELECT);
    EXPECT_FLOAT_EQ(s.pitch[1], 0.0190058f);
    EXPECT_FLOAT_EQ(s.distance[1], 100);
}

// Disabling and enabling the pregame reaches the children it has (login or character select, the status
// icon) and asks the frame system about no absent one (it would report a call on frame 0).
TEST_F(UiPregameTest, EnableReachesTheChildrenThatExist) {
    static std::vector<std::string> s_checks;
    s_checks.clear();
    ErrReportProcs recorder = *g_errReportSeam.Get();
    recorder.check = [](const char *expression, const char *, s32) { s_checks.push_back(expression); };
    const ErrReportProcs *previous = g_errReportSeam.Get();
    for (const wchar *email : {(const wchar *)u"player@example.com", (const wchar *)nullptr}) {
        const u32 id = Pregame(email);
        const u32 shown = FrameGetChild(id, email ? UI_PREGAME_CHILD_LOGIN : UI_PREGAME_CHILD_CHAR_SELECT);
        const u32 icon = FrameGetChild(id, UI_PREGAME_CHILD_DNSTAT);
        ASSERT_NE(shown, 0u);
        g_errReportSeam.Register(&recorder);
        FrameEnable(id, 0);
        const bool disabled = !FrameIsEnabled(shown) && !FrameIsEnabled(icon);
        FrameEnable(id, 1);
        g_errReportSeam.Register(previous);
        EXPECT_TRUE(disabled);
        EXPECT_TRUE(FrameIsEnabled(shown) && FrameIsEnabled(icon));
        EXPECT_TRUE(s_checks.empty()) << s_checks.front();
        FrameDestroy(m_game);
        m_game = 0;
    }
}

TEST_F(UiPregameTest, LoginDoneBringsCharacterSelectAndTheLoginDialogFades) {
    const u32 id = Pregame(u"player@example.com");
    const u32 login = FrameGetChild(id, UI_PREGAME_CHILD_LOGIN);
    FrameSendMessage(id, UI_PREGAME_MSG_LOGIN_DONE, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(login));
    EXPECT_EQ(State(id), 2);
    EXPECT_EQ(Scene().mode, (u32)PREGAME_CAMERA_SELECT);
}

TEST_F(UiPregameTest, DialogNotificationsBecomeGameNotifications) {
    struct Case {
        u32 child, code, expected;
    };
    const Case cases[] = {
        {UI_PREGAME_CHILD_LOGIN, 6, UI_PREGAME_NOTIFY_LOGIN_DONE},
        {UI_PREGAME_CHILD_LOGIN, 7, UI_PREGAME_NOTIFY_ACCOUNT_CREATE},
        {UI_PREGAME_CHILD_LOGIN, 8, UI_PREGAME_NOTIFY_ACCOUNT_CONTENT},
    };
    const u32 id = Pregame(u"player@example.com");
    for (const Case &c : cases) {
        s_notes.clear();
        Tell(id, c.child, c.code, 42, 0);
        ASSERT_EQ(GameNotes().size(), 1u) << c.code;
        EXPECT_EQ(GameNotes()[0].first, c.expected);
    }
    FrameSendMessage(id, UI_PREGAME_MSG_LOGIN_DONE, nullptr, nullptr);
    const Case selectCases[] = {
        {UI_PREGAME_CHILD_CHAR_SELECT, 6, UI_PREGAME_NOTIFY_ACCOUNT_EDIT},
        {UI_PREGAME_CHILD_CHAR_SELECT, 12, UI_PREGAME_NOTIFY_STORE},
        {UI_PREGAME_CHILD_CHAR_SELECT, 14, UI_PREGAME_NOTIFY_PLAY},
        {UI_PREGAME_CHILD_CHAR_SELECT, 16, UI_PREGAME_NOTIFY_EMAIL},
    };
    for (const Case &c : selectCases) {
        s_notes.clear();
        Tell(id, c.child, c.code, 42, 0);
        ASSERT_EQ(GameNotes().size(), 1u) << c.code;
        EXPECT_EQ(GameNotes()[0], std::make_pair(c.expected, 42u));
    }
    // Creation: the PvP/PvM choice comes up; its answer 7 asks the "Game" frame to create.
    AddCharacter(id, u"Ayla");
    Tell(id, UI_PREGAME_CHILD_CHAR_SELECT, 8, 0);
    EXPECT_EQ(State(id), 3);
    s_notes.clear();
    Tell(id, UI_PREGAME_CHILD_PVP_PVM, 7, 1);
    EXPECT_EQ(GameNotes(), (std::vector<std::pair<u32, u32>>{{UI_PREGAME_NOTIFY_CREATE, 1}}));
    // Its answer 6 cancels: character select returns with the slot it reports highlighted.
    Tell(id, UI_PREGAME_CHILD_PVP_PVM, 6);
    EXPECT_EQ(State(id), 2);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(id, UI_PREGAME_CHILD_CHAR_SELECT)));
}

TEST_F(UiPregameTest, SlotsFollowCharacterSelect) {
    const u32 id = Pregame(nullptr);
    m_seen.summary.appearance[3] = 3;
    m_seen.summary.items.Add({5, 0, 0});   // an item
    m_seen.summary.items.Add({15, 0, 0});  // a hidden kind
    m_seen.summary.items.Add({105, 0, 0}); // a profession model file
    FakeModel *ayla = AddCharacter(id, u"Ayla");
    FakeModel *bren = AddCharacter(id, u"Bren");
    Tell(id, UI_PREGAME_CHILD_CHAR_SELECT, 7, 0, 0); // an empty slot
    EXPECT_EQ(Scene().slotCount, 3u);
    EXPECT_EQ(ayla->refs, 2);
    EXPECT_EQ(ayla->equipped, std::vector<u32>{5});
    EXPECT_EQ(ayla->attached, std::vector<u32>{105});
    EXPECT_EQ(ayla->animation[1], 14u);
    EXPECT_NE(ayla->appearance, nullptr);
    EXPECT_EQ(std::u16string(UiPregameGetSlotName(1)), u"Bren");
    // Renaming: old name, new name 20 characters on.
    wchar names[40] = {};
    std::u16string(u"Bren").copy(names, 4);
    std::u16string(u"Brenna").copy(names + 20, 6);
    Tell(id, UI_PREGAME_CHILD_CHAR_SELECT, 13, 0, (unsigned_ptr)names);
    EXPECT_EQ(std::u16string(UiPregameGetSlotName(1)), u"Brenna");
    // Renaming or removing a character without a slot does nothing.
    std::u16string(u"Cato").copy(names, 4);
    Tell(id, UI_PREGAME_CHILD_CHAR_SELECT, 13, 0, (unsigned_ptr)names);
    Tell(id, UI_PREGAME_CHILD_CHAR_SELECT, 10, 0, (unsigned_ptr)u"Cato");
    EXPECT_EQ(m_seen.released, 0u);
    // Highlight by name, then hide and show the dialog.
    Tell(id, UI_PREGAME_CHILD_CHAR_SELECT, 15, 0, (unsigned_ptr)u"Brenna");
    EXPECT_EQ(Scene().highlighted, 1);
    u32 hide = 0, show = 1;
    FrameSendMessage(id, UI_PREGAME_MSG_SHOW_DIALOGS, &hide, nullptr);
    EXPECT_EQ(Scene().highlighted, -1);
    FrameSendMessage(id, UI_PREGAME_MSG_SHOW_DIALOGS, &show, nullptr);
    EXPECT_EQ(Scene().highlighted, 1);
    // Removing the highlighted character clears the highlight and its slot.
    Tell(id, UI_PREGAME_CHILD_CHAR_SELECT, 10, 0, (unsigned_ptr)u"Brenna");
    EXPECT_EQ(Scene().highlighted, -1);
    EXPECT_EQ(bren->refs, 1);
    EXPECT_EQ(std::u16string(UiPregameGetSlotName(1)), u"");
    EXPECT_EQ(Scene().slotCount, 3u);
    // Dropping all slots releases every model.
    Tell(id, UI_PREGAME_CHILD_CHAR_SELECT, 9);
    EXPECT_EQ(Scene().slotCount, 0u);
    EXPECT_EQ(ayla->refs, 1);
}

TEST_F(UiPregameTest, MissingItemFilesDeferEquipmentUntilTheyArrive) {
    const u32 id = Pregame(nullptr);
    m_seen.summary.appearance[3] = 1;
    m_seen.summary.items.Add({5, 0, 0});
    m_seen.manifestFile = 987654; // not in the archive
    FakeModel *ayla = AddCharacter(id, u"Ayla");
    EXPECT_TRUE(ayla->equipped.empty());
    EXPECT_EQ(Scene().deferredCount, 1u);
    FrameMsgTimer timer{1, 1};
    FrameMsgSend(FrameFromId(id), FRAME_MSG_TIMER, &timer, nullptr);
    EXPECT_EQ(Scene().deferredCount, 1u);
    m_seen.manifestFile = 0; // arrived
    FrameMsgSend(FrameFromId(id), FRAME_MSG_TIMER, &timer, nullptr);
    EXPECT_EQ(Scene().deferredCount, 0u);
    EXPECT_EQ(ayla->equipped, std::vector<u32>{5});
    EXPECT_EQ(ayla->clears, 1u);
    // Music retries while its file is missing.
    FrameMsgTimer music{2, 1};
    FrameMsgSend(FrameFromId(id), FRAME_MSG_TIMER, &music, nullptr);
    EXPECT_EQ(std::count(m_seen.sounds.begin(), m_seen.sounds.end(), UI_PREGAME_FILE_MUSIC), 0);
}

TEST_F(UiPregameTest, CreationUsesTheFirstEmptySlotWhenTheChosenOneIsTaken) {
    const u32 id = Pregame(nullptr);
    AddCharacter(id, u"Ayla");
    Tell(id, UI_PREGAME_CHILD_CHAR_SELECT, 7, 0, 0);
    Tell(id, UI_PREGAME_CHILD_CHAR_SELECT, 8, 0); // slot 0 holds Ayla
    EXPECT_EQ(Scene().createSlot, 0);
    FrameSendMessage(id, UI_PREGAME_MSG_CREATE_BEGIN, nullptr, nullptr);
    i32 creation = -2;
    FrameSendMessage(id, UI_PREGAME_MSG_GET_CREATION_SLOT, nullptr, &creation);
    EXPECT_EQ(creation, 1);
    ASSERT_EQ(m_seen.created.size(), 1u);
    // Heights 0 and 0: no height, no screen range.
    float height = -1;
    FrameSendMessage(id, UI_PREGAME_MSG_GET_HEIGHT, nullptr, &height);
    EXPECT_EQ(height, 0.0f);
    float range[2] = {-1, -1};
    FrameSendMessage(id, UI_PREGAME_MSG_GET_SCREEN_RANGE, nullptr, range);
    EXPECT_EQ(range[0], 0.0f);
    EXPECT_EQ(range[1], 0.0f);
    m_seen.created[0]->heights[0] = 20;
    m_seen.created[0]->heights[1] = 90;
    m_seen.created[0]->third = 88;
    FrameSendMessage(id, UI_PREGAME_MSG_GET_HEIGHT, nullptr, &height);
    EXPECT_EQ(height, 88.0f);
    FrameSendMessage(id, UI_PREGAME_MSG_GET_SCREEN_RANGE, nullptr, range);
    EXPECT_LT(range[0], range[1]);
    // Creation ended while the choice exists: the creation model goes.
    FrameSendMessage(id, UI_PREGAME_MSG_TAKE_BACK, nullptr, nullptr);
    FrameSendMessage(id, UI_PREGAME_MSG_GET_CREATION_SLOT, nullptr, &creation);
    EXPECT_EQ(creation, -1);
    EXPECT_EQ(m_seen.created[0]->refs, 1);
}

TEST_F(UiPregameTest, SessionResetReturnsToLogin) {
    const u32 id = Pregame(nullptr);
    AddCharacter(id, u"Ayla");
    UiMsgSessionReset stay{0, 0};
    FrameBroadcastMessage(UI_MSG_GAME_SESSION_RESET, &stay, nullptr);
    EXPECT_EQ(State(id), 2);
    UiMsgSessionReset leave{1, 0};
    FrameBroadcastMessage(UI_MSG_GAME_SESSION_RESET, &leave, nullptr);
    EXPECT_EQ(State(id), 1);
    EXPECT_EQ(Scene().slotCount, 0u);
    EXPECT_EQ(Scene().mode, (u32)PREGAME_CAMERA_LOGIN);
}

TEST_F(UiPregameTest, YawWrapsAndPitchStops) {
    const u32 id = Pregame(nullptr); // mode 3: every right
    const float step = 0.0013962634f;
    // Right button held: x turns, y tilts.
    Delta(id, (PI - 0.001f) / step, 0, 4);
    EXPECT_NEAR(Scene().yaw[0], PI - 0.001f, 1e-3f);
    Delta(id, 0.002f / step, 0, 4);
    EXPECT_NEAR(Scene().yaw[0], -PI + 0.001f, 1e-3f);
    EXPECT_EQ(Scene().yaw[0], Scene().yaw[1]);
    Delta(id, -0.004f / step, 0, 4);
    EXPECT_NEAR(Scene().yaw[0], PI - 0.003f, 1e-3f);
    struct Case {
        float dy, pitch;
    };
    const Case cases[] = {{-10000, 0.9424779f}, {10000, -0.24504423f}, {-100, -0.24504423f + 100 * step}};
    for (const Case &c : cases) {
        Delta(id, 0, c.dy, 4);
        EXPECT_NEAR(Scene().pitch[0], c.pitch, 1e-5f) << c.dy;
    }
}

TEST_F(UiPregameTest, ZoomWorksOnlyWhereTheModeAllowsIt) {
    const u32 id = Pregame(nullptr);
    struct Case {
        u32 mode;
        i32 wheel;
        bool zooms;
    };
    const Case cases[] = {{PREGAME_CAMERA_LOGIN, -120, false}, {PREGAME_CAMERA_WIDE, -120, false},
                          {PREGAME_CAMERA_CLOSE, -120, true},  {PREGAME_CAMERA_SELECT, 120, true},
                          {PREGAME_CAMERA_SELECT, 1200, true}, {PREGAME_CAMERA_CLOSE, -12000, true}};
    for (const Case &c : cases) {
        FrameSendMessage(id, UI_PREGAME_MSG_SET_CAMERA, (void *)(unsigned_ptr)c.mode, nullptr);
        const float start = Scene().distance[0];
        Wheel(id, c.wheel);
        const float expected =
            c.zooms ? std::clamp(start - (float)c.wheel / 120 * 13.75f, 85.0f, 250.0f) : start;
        EXPECT_NEAR(Scene().distance[0], expected, 0.01f) << c.mode << " " << c.wheel;
        if (c.zooms) EXPECT_EQ(Scene().distance[1], Scene().distance[0]);
    }
    // The middle button drags the zoom: -dy * 750.
    FrameSendMessage(id, UI_PREGAME_MSG_SET_CAMERA, (void *)(unsigned_ptr)PREGAME_CAMERA_SELECT, nullptr);
    const float start = Scene().distance[0];
    Delta(id, 0, -0.01f, 2);
    EXPECT_NEAR(Scene().distance[0], std::clamp(start + 7.5f, 85.0f, 250.0f), 0.01f);
}

TEST_F(UiPregameTest, LoginViewTurnsSlowlyAndIgnoresTheMouse) {
    const u32 id = Pregame(u"player@example.com");
    const float yaw = Scene().yaw[0];
    Frames(10, 0.5f);
    EXPECT_NEAR(Scene().yaw[0], yaw + 0.05f, 1e-4f);
    Delta(id, 1000, 1000, 4);
    Wheel(id, 120);
    EXPECT_NEAR(Scene().yaw[0], yaw + 0.05f, 1e-4f);
    EXPECT_EQ(Scene().pitch[1], 0.0f);
    EXPECT_EQ(Scene().distance[1], 100.0f);
}

TEST_F(UiPregameTest, FramingTakesHeightsOfZeroAsSeventy) {
    const u32 id = Pregame(nullptr);
    FakeModel *ayla = AddCharacter(id, u"Ayla");
    Tell(id, UI_PREGAME_CHILD_CHAR_SELECT, 15, 0, (unsigned_ptr)u"Ayla");
    const float zeroFocus = Scene().focusTarget[1];
    // A 70-high character frames the same.
    ayla->heights[0] = 70;
    ayla->heights[1] = 70;
    ayla->third = 70;
    Frames(1, 0.1f); // the height changed by more than 1: reframed
    EXPECT_FLOAT_EQ(Scene().focusTarget[1], zeroFocus);
    EXPECT_EQ(Scene().focusTarget[0], 0.0f);
    EXPECT_GT(zeroFocus, 0.0f);
}

TEST_F(UiPregameTest, DrawsTheEmptyStageInItsClearColour) {
    Pregame(u"player@example.com");
    Render(0xFF000000);
    std::vector<u32> pixels = ReadPixels();
    Keep(pixels, "uipregame");
    for (u32 y : {2u, HEIGHT / 2, HEIGHT - 3})
        for (u32 x : {2u, WIDTH / 2, WIDTH - 3})
            EXPECT_TRUE(Near(PixelAt(pixels, x, y), UI_PREGAME_CLEAR_COLOR)) << x << "," << y;
    // A frame of the camera and lights later the empty stage still shows only its clear colour.
    const float dt = 0.1f;
    FrameMsgBroadcast(FRAME_MSG_RENDER, (void *)&dt, nullptr);
    Render(0xFF000000);
    pixels = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(pixels, WIDTH / 2, HEIGHT / 2), UI_PREGAME_CLEAR_COLOR));
}

// Passes as the event pass runs them, under each draw policy: presents counted by the device over one
// second of passes after ten seconds to settle. A still stage presents nothing unless every pass must draw;
// the turning login view presents every pass; without a display nothing is drawn at all.
TEST_F(UiPregameTest, PassesPresentOnlyWhatMoves) {
    struct Case {
        u32 policy;
        const char16_t *email; // the login view turns; null: character select, still once settled
        u32 presents;          // of 60 passes
    };
    const Case cases[] = {
        {FRAME_DRAW_EVERY_PASS, nullptr, 60},
        {FRAME_DRAW_ON_CHANGE, nullptr, 0},
        {FRAME_DRAW_ON_CHANGE, u"player@example.com", 60},
        {FRAME_DRAW_ON_ASK, u"player@example.com", 0},
    };
    struct PolicyBack {
        ~PolicyBack() { FrameSetDrawPolicy(FRAME_DRAW_EVERY_PASS); }
    } back;
    constexpr float dt = 1.0f / 60;
    auto passes = [&](u32 count, float step = dt) {
        const u32 before = Pd3dTestGetCallCount("Present");
        for (u32 i = 0; i < count; ++i) FrameRenderPass(m_device, step);
        return Pd3dTestGetCallCount("Present") - before;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "policy " << c.policy << (c.email ? " login" : " select"));
        FrameSetDrawPolicy(c.policy);
        const u32 id = Pregame((const wchar *)c.email);
        EXPECT_EQ(passes(1), c.policy == FRAME_DRAW_ON_ASK ? 0u : 1u); // the first pass shows the stage
        passes(100, 0.1f);
        // A drawn pass to count from: a still screen is drawn again after a while (see below).
        FrameRequestDraw();
        passes(1);
        const u32 drawnBefore = FrameSystemGetState().passesDrawn;
        EXPECT_EQ(passes(60), c.presents);
        EXPECT_EQ(FrameSystemGetState().passesDrawn - drawnBefore, c.presents);
        if (c.policy == FRAME_DRAW_ON_CHANGE && !c.email) {
            // A drag turns the camera: one pass shows it, and the stage is still again.
            Delta(id, 40, 0, 4);
            EXPECT_EQ(passes(1), 1u);
            EXPECT_EQ(passes(60), 0u);
            // A still screen is drawn again after a while, for what changed unseen (a finished load).
            EXPECT_EQ(passes((u32)(FRAME_STILL_REDRAW_SECONDS * 60) + 1), 1u);
        }
        FrameDestroy(m_game);
        m_game = 0;
    }
}

TEST_F(UiPregameTest, MissingDialogsAreBoxesThatSaySo) {
    // The dialogs' seams at their defaults: the login module is not in this build.
    m_hooks.account.actFrLoginProc = g_uiAccountSeam.Defaults().actFrLoginProc;
    const u32 id = Pregame(u"player@example.com");
    Decode();
    const u32 login = FrameGetChild(id, UI_PREGAME_CHILD_LOGIN);
    ASSERT_NE(login, 0u);
    const u32 box = FrameGetChild(login, 0); // its message box
    ASSERT_NE(box, 0u);
    EXPECT_EQ(State(id), 1);
    // Its OK takes the box away; the screen stays and the pregame waits on it.
    FrameNotifyParent(box, UI_BOX_NOTIFY_BUTTON_5, 0, 0);
    EXPECT_FALSE(FrameIsValid(box));
    EXPECT_EQ(FrameGetChild(id, UI_PREGAME_CHILD_LOGIN), login);
    EXPECT_EQ(FrameGetChild(login, 0), 0u);
    EXPECT_EQ(State(id), 1);
}

} // namespace uipregame_test
