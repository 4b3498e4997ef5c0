// The district chooser: the list's entries with and without population counts, the alternatives, the
// travel confirmation of the game view (own district, decline, accept and the travel answer), the report
// to the parent, the wait for counts, districts it refuses, and the selection dialog's regions and
// languages (territory 3, international).
#include "engine/controls/ctldroplist.h"
#include "engine/frame/frint.h"
#include "game/const/constmission.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcevent.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictldistrict.h"
#include "game/ui/uicontext.h"
#include "game/ui/uidistrictcountscontext.h"
#include "tests/game/ui/uicoretestutil.h"

namespace uictldistrict_test {
using namespace uitest;

struct Note {
    u32 childCode, notifyId;
    UiDistrict district;
};
std::vector<Note> s_notes;
std::vector<UiMsgDistrictSelected> s_selected;
u32 s_mapId = 877, s_district = 0xFFFFFFFF, s_districtLanguage = 18;

// The owner of the chooser: records notifications and travel requests.
i32 OwnerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId < FRAME_NOTIFY_EX) return 0; // creation, position and the like
        Note note{n.childCode, n.notifyId, {}};
        if (n.value2) note.district = *(const UiDistrict *)n.value2;
        s_notes.push_back(note);
        return 0;
    }
    if (hdr.msgId == UI_MSG_DISTRICT_SELECTED) {
        s_selected.push_back(*(const UiMsgDistrictSelected *)data);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

const UiSeamFakes &Hooks() {
    static UiSeamFakes s_hooks = [] {
        UiSeamFakes h = RecordingHooks();
        h.mission.missionCliGetMapId = [] { return s_mapId; };
        h.mission.missionCliGetDistrict = [] { return s_district; };
        h.mission.missionCliGetDistrictLanguage = [] { return s_districtLanguage; };
        return h;
    }();
    return s_hooks;
}

constexpr u32 CHOOSE = 0x07122000;

// A map that offers alternatives (not one of the kind reserved for international players).
u32 MapId() {
    static const u32 s_map = [] {
        for (u32 map = 1; map < 877; ++map) {
            const ConstMissionClientData *data = ConstMissionGetClientData(map);
            if (data && data->kind != 19) return map;
        }
        return 0u;
    }();
    return s_map;
}
constexpr u32 Entry(i32 territory, u32 language, u32 kind, u32 instance) {
    return ((u32)(u8)(i8)territory << 24) | (language << 16) | (kind << 12) | instance;
}

class UiCtlDistrictTest : public uitest::UiTest {
protected:
    void SetUp() override {
        // The key module drops a frame's keys (the buttons') when the frame goes.
        FrameKeyRegisterHooks();
        uitest::UiTest::SetUp();
        s_notes.clear();
        s_selected.clear();
        s_mapId = 877;
        s_district = 0xFFFFFFFF;
        s_districtLanguage = 18;
        GcConnTestReset();
        GcConnSetAuthServer(u"127.0.0.1:9");
        GcSetEventContext(s_context, nullptr);
        Hooks().Register();
        InContext([] { UiContextCreate(); });
        m_owner = FrameCreate(0, 0, 5, OwnerProc, nullptr, nullptr);
        FrameRegisterMessage(m_owner, UI_MSG_DISTRICT_SELECTED);
    }
    void TearDown() override {
        InContext([&] { FrameDestroy(m_owner); });
        InContext([] { UiContextDestroy(); });
        GcDestroyRequests();
        GcSetEventContext(nullptr, nullptr);
        GcConnTestReset();
        uitest::UiTest::TearDown();
        g_frameKeySeam.Register(nullptr);
        FrameKeyReset();
    }

    u32 Chooser(u32 styles, UiDistrict d) {
        u32 id = 0;
        InContext([&] {
            id = FrameCreate(m_owner, styles, 0, UiCtlDistrictListProc, nullptr, nullptr);
            FrameSetPosition(id, {10, 10}, {300, 24});
            FrameSendMessage(id, UI_DISTRICT_MSG_SET, &d, nullptr);
        });
        return id;
    }
    static u32 List(u32 chooser) { return FrameGetChild(chooser, 0); }
    static std::vector<u32> Values(u32 list) {
        std::vector<u32> values;
        for (u32 i = 0; i < CtlDropListGetCount(list); ++i) values.push_back(CtlDropListGetItemValue(list, i));
        return values;
    }
    static u32 Selected(u32 list) {
        const i32 sel = CtlDropListGetSelection(list);
        return sel < 0 ? 0xFFFFFFFF : CtlDropListGetItemValue(list, (u32)sel);
    }
    // The user picks the entry of the value, as the drop list tells it.
    static void Pick(u32 list, u32 value) {
        const std::vector<u32> values = Values(list);
        const auto it = std::find(values.begin(), values.end(), value);
        ASSERT_NE(it, values.end()) << std::hex << value;
        const u32 index = (u32)(it - values.begin());
        InContext([&] {
            CtlDropListSetSelection(list, (i32)index);
            FrameNotifyParent(list, 6, index, 0);
        });
    }
    static void Answer(u32 mapId, i32 territory, std::vector<u32> counts) {
        GcDistrictCountsResult result = {};
        result.mapId = mapId;
        result.key = (u32)territory;
        for (u32 i = 0; i < counts.size(); ++i) result.counts[i] = counts[i];
        EventPost(s_context, 0, GC_EVENT_DISTRICT_COUNTS, &result, sizeof(result));
        Pump(1);
    }

    u32 m_owner = 0;
};

TEST_F(UiCtlDistrictTest, WithoutCountsEachDistrictShowsOneInstance) {
    GcAccount().homeTerritory = 0;
    const u32 list = List(Chooser(0, {MapId(), 0, 0, 0}));
    EXPECT_EQ(Values(list), (std::vector<u32>{Entry(0, 0, 0, 0), Entry(0, 0, 3, 1), Entry(-2, 0, 0, 0), CHOOSE}));
    EXPECT_EQ(Selected(list), Entry(0, 0, 0, 0));
    EXPECT_TRUE(FrameIsEnabled(list));
    // A current instance above the population is still listed, and selected.
    const u32 five = List(Chooser(0, {MapId(), 0, 0, 5}));
    EXPECT_EQ(Values(five),
              (std::vector<u32>{Entry(0, 0, 0, 0), Entry(0, 0, 3, 1), Entry(0, 0, 3, 5), Entry(-2, 0, 0, 0), CHOOSE}));
    EXPECT_EQ(Selected(five), Entry(0, 0, 3, 5));
}

TEST_F(UiCtlDistrictTest, CountsNumberTheInstancesAndTheListWaitsForThem) {
    GcAccount().homeTerritory = 2;
    const u32 chooser = Chooser(0, {MapId(), 2, 3, 0});
    const u32 list = List(chooser);
    // Territory 2 offers more languages: the UI language's (0) besides the district's own.
    EXPECT_EQ(Values(list), (std::vector<u32>{Entry(2, 3, 0, 0), Entry(2, 3, 3, 1), Entry(2, 0, 0, 0),
                                             Entry(-2, 0, 0, 0), CHOOSE}));
    // Opening without counts: closed again, counts asked for, the list disabled until they come.
    InContext([&] { FrameNotifyParent(list, 8, 0, 0); });
    EXPECT_FALSE(FrameIsEnabled(list));
    EXPECT_EQ(UiDistrictCountsGetState(MapId(), 2), 1u);
    Answer(MapId(), 1, {9, 9, 9, 9}); // another territory: still waiting
    EXPECT_FALSE(FrameIsEnabled(list));
    Answer(MapId(), 2, {0, 0, 0, 3});
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_TRUE(CtlDropListIsOpen(list));
    EXPECT_EQ(Values(list), (std::vector<u32>{Entry(2, 3, 0, 0), Entry(2, 3, 3, 1), Entry(2, 3, 3, 2),
                                             Entry(2, 3, 3, 3), Entry(2, 0, 0, 0), Entry(-2, 0, 0, 0), CHOOSE}));
}

TEST_F(UiCtlDistrictTest, EmbeddedReportsTheChoiceToItsParent) {
    GcAccount().homeTerritory = 0;
    const u32 chooser = Chooser(0, {MapId(), 0, 0, 0});
    Pick(List(chooser), Entry(-2, 0, 0, 0));
    ASSERT_EQ(s_notes.size(), 1u);
    EXPECT_EQ(s_notes[0].notifyId, UI_DISTRICT_NOTIFY_CHOSEN);
    EXPECT_EQ(s_notes[0].district.mission, MapId());
    EXPECT_EQ(s_notes[0].district.territory, -2);
    s_notes.clear();
    Pick(List(chooser), Entry(0, 0, 3, 1));
    ASSERT_EQ(s_notes.size(), 1u);
    EXPECT_EQ(s_notes[0].district.instance, 1u);
    // Counts say the district's language has nobody: the report names no instance.
    InContext([] { UiDistrictCountsQuery(MapId(), 0); });
    Answer(MapId(), 0, {0, 5});
    s_notes.clear();
    Pick(List(chooser), Entry(0, 0, 0, 0));
    Pick(List(chooser), Entry(0, 0, 3, 1));
    ASSERT_EQ(s_notes.size(), 2u);
    EXPECT_EQ(s_notes[1].district.territory, 0);
    EXPECT_EQ(s_notes[1].district.instance, 0u);
    EXPECT_TRUE(s_selected.empty());
}

TEST_F(UiCtlDistrictTest, GameViewConfirmsTravel) {
    GcAccount().homeTerritory = 0;
    GcAccount().territory = 0;
    s_mapId = MapId();
    s_district = 1;
    s_districtLanguage = 0;
    const u32 chooser = Chooser(UI_DISTRICT_STYLE_GAME_VIEW, {MapId(), 0, 0, 1});
    const u32 list = List(chooser);
    // The district the player is in: no confirmation, nothing sent.
    Pick(list, Entry(0, 0, 3, 1));
    EXPECT_FALSE(FrameGetChild(chooser, 2));
    EXPECT_TRUE(s_selected.empty());
    // Another one: confirmation, the list waits; declining returns to the current district.
    Pick(list, Entry(-2, 0, 0, 0));
    u32 box = FrameGetChild(chooser, 2);
    ASSERT_TRUE(box);
    EXPECT_FALSE(FrameIsEnabled(list));
    InContext([&] { FrameNotifyParent(box, 9, 0, 0); });
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_EQ(Selected(list), Entry(0, 0, 3, 1));
    EXPECT_TRUE(s_selected.empty());
    // Accepting sends the travel request and waits for the answer.
    InContext([&] { FrameDestroy(box); });
    Pick(list, Entry(-2, 0, 0, 0));
    box = FrameGetChild(chooser, 2);
    ASSERT_TRUE(box);
    InContext([&] { FrameNotifyParent(box, 11, 0, 0); });
    ASSERT_EQ(s_selected.size(), 1u);
    EXPECT_EQ(s_selected[0].mapId, MapId());
    EXPECT_EQ(s_selected[0].territory, -2);
    EXPECT_EQ(s_selected[0].district, 0);
    EXPECT_FALSE(FrameIsEnabled(list));
    // A party notice with state 1 is no answer; a refused travel is.
    u32 state = 1;
    InContext([&] { FrameBroadcastMessage(UI_MSG_PARTY_MAP_STATE, &state, nullptr); });
    EXPECT_FALSE(FrameIsEnabled(list));
    InContext([] { FrameBroadcastMessage(UI_MSG_UI_DISTRICT_CHANGED, nullptr, nullptr); });
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_EQ(Selected(list), Entry(0, 0, 3, 1));
}

TEST_F(UiCtlDistrictTest, InternationalOffersTheLastVisitedDistrict) {
    GcAccount().homeTerritory = 2;
    InContext([] {
        PrefSetValue(PrefValue::DistrictLastVisitedNonInternationalTerritory, 2);
        PrefSetValue(PrefValue::DistrictLastVisitedNonInternationalLanguage, 4);
    });
    const u32 list = List(Chooser(0, {MapId(), -2, 0, 0}));
    EXPECT_EQ(Values(list), (std::vector<u32>{Entry(-2, 0, 0, 0), Entry(-2, 0, 3, 1), Entry(2, 4, 0, 0), CHOOSE}));
    // Home territories 5 and 6 meet no international district: no alternative of it.
    GcAccount().homeTerritory = 5;
    const u32 asia = List(Chooser(0, {MapId(), 5, 0, 0}));
    EXPECT_EQ(Values(asia), (std::vector<u32>{Entry(5, 0, 0, 0), Entry(5, 0, 3, 1)}));
}

TEST_F(UiCtlDistrictTest, DistrictsFromServersOutOfRangeGiveAnEmptyDisabledList) {
    for (UiDistrict bad : {UiDistrict{877, 0, 0, 0}, UiDistrict{MapId(), 7, 0, 0}, UiDistrict{MapId(), 0, 18, 0},
                           UiDistrict{MapId(), 0, 0, 0xFFFFFFFF}, UiDistrict{MapId(), -5, 0, 0}}) {
        const u32 chooser = Chooser(0, bad);
        EXPECT_EQ(CtlDropListGetCount(List(chooser)), 0u);
        EXPECT_FALSE(FrameIsEnabled(List(chooser)));
        // A good district later makes it usable.
        const UiDistrict good{MapId(), 0, 0, 0};
        InContext([&] { FrameSendMessage(chooser, UI_DISTRICT_MSG_SET, (void *)&good, nullptr); });
        EXPECT_EQ(CtlDropListGetCount(List(chooser)), 4u);
        EXPECT_TRUE(FrameIsEnabled(List(chooser)));
        InContext([&] { FrameDestroy(chooser); });
    }
}

TEST_F(UiCtlDistrictTest, ChooseOpensTheDialogAndItsAnswerIsReported) {
    GcAccount().homeTerritory = 0;
    GcAccount().territory = 0;
    const u32 chooser = Chooser(0, {MapId(), 0, 0, 0});
    Pick(List(chooser), CHOOSE);
    const u32 dialog = FrameGetChild(chooser, 1);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(FrameIsEnabled(List(chooser)));
    // Regions of home territory 0: America, Europe, Asia (territories 1, 3, 4) and international.
    const u32 regions = FrameGetChild(dialog, 4);
    EXPECT_EQ(Values(regions), (std::vector<u32>{0, 4, 3, 5}));
    EXPECT_EQ(Selected(regions), 0u);
    Pick(regions, 4);
    // The list shows what the dialog shows.
    EXPECT_EQ(Selected(List(chooser)), Entry(2, 0, 0, 0));
    InContext([&] { FrameNotifyParent(FrameGetChild(dialog, 0), 6, 0, 0); });
    EXPECT_FALSE(FrameIsValid(dialog));
    ASSERT_FALSE(s_notes.empty());
    EXPECT_EQ(s_notes.back().notifyId, UI_DISTRICT_NOTIFY_CHOSEN);
    EXPECT_EQ(s_notes.back().district.territory, 2);
    EXPECT_TRUE(FrameIsEnabled(List(chooser)));
}

TEST_F(UiCtlDistrictTest, DialogMapsRegionsAndLanguagesBackToTerritories) {
    GcAccount().homeTerritory = 3;
    GcAccount().territory = 3;
    u32 dialog = 0;
    UiDistrict d{MapId(), 3, 0, 0};
    InContext([&] {
        dialog = FrameCreate(m_owner, FRAME_STYLE_MODAL, 1, UiCtlDistrictProc, nullptr, nullptr);
        FrameSendMessage(dialog, UI_DISTRICT_MSG_SET, &d, nullptr);
    });
    const u32 regions = FrameGetChild(dialog, 4), languages = FrameGetChild(dialog, 3),
              instances = FrameGetChild(dialog, 2);
    EXPECT_EQ(Selected(regions), 3u);
    // Territory 3 with district language 0 shows language 6; region 3 offers 1, 6 and 8.
    EXPECT_EQ(Values(languages), (std::vector<u32>{1, 6, 8}));
    EXPECT_EQ(Selected(languages), 6u);
    EXPECT_EQ(Values(instances), (std::vector<u32>{0, 1}));
    Pick(instances, 1);
    ASSERT_FALSE(s_notes.empty());
    EXPECT_EQ(s_notes.back().notifyId, UI_DISTRICT_NOTIFY_SHOWN);
    EXPECT_EQ(s_notes.back().district.territory, 3);
    EXPECT_EQ(s_notes.back().district.language, 0u);
    EXPECT_EQ(s_notes.back().district.instance, 1u);
    Pick(languages, 8);
    EXPECT_EQ(s_notes.back().district.territory, 4);
    // International: the language list hides, with exactly one entry.
    EXPECT_TRUE(FrameIsShown(languages));
    Pick(regions, 5);
    EXPECT_FALSE(FrameIsShown(languages));
    EXPECT_EQ(CtlDropListGetCount(languages), 1u);
    EXPECT_EQ(s_notes.back().district.territory, -2);
    // Cancel.
    InContext([&] { FrameNotifyParent(FrameGetChild(dialog, 1), 6, 0, 0); });
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(s_notes.back().notifyId, UI_DISTRICT_NOTIFY_CANCEL);
}

} // namespace uictldistrict_test
