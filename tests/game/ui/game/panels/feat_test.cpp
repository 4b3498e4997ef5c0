// The feat board on the HUD bench's stand-in of the game view with the recording mission client: opening a
// feat asks for the current page's list, the 30-second refresh, lists for the shown feat filling their page
// (medals for ranks 0-2, a rank text from 3), a list asked again within a minute answered at once, the
// member tooltip's names and bullets; a picture of the board's medals.
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/const/constfeat.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/game/panels/feat.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace feat_test {

class FeatTest : public HudTest {
protected:
    void TearDown() override {
        if (m_board && FrameIsValid(m_board)) FrameDestroy(m_board);
        HudTest::TearDown();
    }
    u32 OpenBoard() {
        m_board = m_host.OpenDialog(12, FeatBoardProc, u"FeatBoard", nullptr);
        FrameSetPosition(m_board, {10, 10}, {380, 280});
        FrameUpdatePositions();
        return m_board;
    }
    void Show(u32 agent, u32 feat) {
        GameMsgPair open{agent, feat};
        FrameBroadcastMessage(UI_MSG_OPEN_FEAT_BOARD, &open, nullptr);
    }
    // A list of ranks 0..count-1 for a feat and list type; every entry of even rank has one member per rank.
    void SetList(u32 feat, u32 type, u32 count, u32 receivedMs) {
        HudFakeState::Tourn::FeatList &list = State().tourn.feats[{feat, type}];
        list.entries.clear();
        m_names.clear();
        m_names.reserve(count);
        for (u32 rank = 0; rank < count; ++rank) {
            m_names.push_back(Of(TextEncode(8, {TextParamText(7, u"Team")})));
            MissionCliFeat entry{};
            entry.group = feat;
            entry.set = type;
            entry.index = rank;
            entry.value = rank % 2 == 0 ? 1 : 0;
            entry.value2 = 100 - rank;
            entry.text = m_names.back().c_str();
            entry.extraCount = rank == 0 ? 3 : 1;
            for (u32 m = 0; m < entry.extraCount; ++m) entry.extra[m] = u"Member";
            list.entries.push_back(entry);
        }
        list.receivedMs = receivedMs;
    }
    void Announce(u32 feat, u32 type) {
        UiMsgFeatChanged changed{feat, type};
        FrameBroadcastMessage(UI_MSG_FEAT_CHANGED, &changed, nullptr);
    }
    u32 Rows(u32 type) const { return FrameGetChild(FeatBoardGetListPage(m_board, type), FEAT_PAGE_ROWS); }
    static std::u16string Of(const TextCoded *coded) {
        return coded ? std::u16string(coded) : std::u16string();
    }
    static std::u16string Coded(u32 frame) {
        TArray<wchar> text;
        CtlTextGetCodedText(frame, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }

    std::u16string Description() const {
        TArray<wchar> text;
        CtlTextMlGetCodedText(FrameGetChild(m_board, FEAT_CHILD_DESCRIPTION), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }

    u32 m_board = 0;
    std::vector<std::u16string> m_names;
};

TEST_F(FeatTest, OpeningAsksForTheCurrentPageAndRefreshesEveryThirtySeconds) {
    OpenBoard();
    Calls();
    // An index beyond the feats opens nothing.
    Show(0, FEATS);
    EXPECT_EQ(FeatBoardGetFeat(m_board), FEAT_NONE);
    EXPECT_TRUE(Calls().empty());
    Show(0, 2);
    EXPECT_EQ(FeatBoardGetFeat(m_board), 2u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"MissionCliFeatRequest 2 0"}));
    EXPECT_EQ(Description(), Of(TextEncodeId(ConstFeatGet(2)->nameText)));
    // Opening with agent 0 keeps the title.
    FrameSetTitle(m_board, TextEncode(8, {TextParamText(7, u"Kept")}));
    Show(0, 3);
    for (int i = 0; i < 20; ++i) TextCacheUpdate(1000);
    EXPECT_EQ(std::u16string(FrameGetTitle(m_board)), u"Kept");
    Calls();
    for (int i = 0; i < 29; ++i) Step(1.0f);
    EXPECT_TRUE(Calls().empty());
    Step(1.5f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"MissionCliFeatRequest 3 0"}));
}

TEST_F(FeatTest, ListsFillTheirPageWithMedalsAndRanks) {
    OpenBoard();
    Show(0, 4);
    SetList(4, 0, 5, TimeGetMs());
    SetList(5, 0, 2, TimeGetMs()); // another feat's list
    Announce(5, 0);
    EXPECT_TRUE(CtlFrameListIsEmpty(Rows(0)));
    SetList(4, 0, 5, TimeGetMs());
    Announce(4, 0);
    struct Case {
        u32 rank;
        bool medal;
    };
    for (const Case &c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false}, Case{4, false}}) {
        const u32 row = CtlFrameListGetItemFrameId(Rows(0), c.rank);
        ASSERT_NE(row, 0u) << c.rank;
        EXPECT_EQ(FrameGetChild(row, FEAT_ROW_MEDAL) != 0, c.medal) << c.rank;
        EXPECT_EQ(FrameGetChild(row, FEAT_ROW_RANK) != 0, !c.medal) << c.rank;
        EXPECT_EQ(FrameHasTip(row), c.rank % 2 == 0) << c.rank;
        EXPECT_EQ(Coded(FrameGetChild(row, FEAT_ROW_SCORE)),
                  Of(TextEncode(4, {TextParamNumber(1, 100 - c.rank)})));
    }
    EXPECT_EQ(Coded(FrameGetChild(CtlFrameListGetItemFrameId(Rows(0), 3), FEAT_ROW_RANK)),
              Of(TextEncode(27505, {TextParamNumber(1, 4)})));
    // A list asked again within a minute fills the next page at once, from the kept list.
    SetList(4, 1, 2, TimeGetMs());
    Calls();
    const u32 pages = FrameGetChild(m_board, FEAT_CHILD_PAGES);
    FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, (void *)1, nullptr);
    FrameNotifyParent(pages, CTL_PAGE_NOTIFY_SELECT, 1, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"MissionCliFeatRequest 4 1 kept"}));
    EXPECT_NE(CtlFrameListGetItemFrameId(Rows(1), 1), 0u);
    // A refill replaces the rows.
    SetList(4, 0, 2, TimeGetMs());
    Announce(4, 0);
    EXPECT_EQ(CtlFrameListGetItemFrameId(Rows(0), 3), 0u);
}

TEST_F(FeatTest, TheTooltipListsMembersWithBulletsBetween) {
    OpenBoard();
    State().mapId = 877;
    SetList(6, 2, 3, TimeGetMs());
    struct Case {
        u32 rank, members;
    };
    for (const Case &c : {Case{0, 3}, Case{2, 1}, Case{7, 0}}) {
        const FeatTipParam param{6, 2, c.rank};
        const u32 tip = FrameCreate(FrameGetRootId(), 0, 300, FeatDetailTipProc, (void *)&param, nullptr);
        FrameSetPosition(tip, {0, 0}, {400, 300});
        FrameUpdatePositions();
        u32 names = 0, bullets = 0;
        for (u32 i = 0; i < 8; ++i) {
            names += FrameGetChild(tip, FEAT_TIP_MEMBER_FIRST + i) ? 1 : 0;
            bullets += FrameGetChild(tip, FEAT_TIP_BULLET_FIRST + i) ? 1 : 0;
        }
        EXPECT_EQ(names, c.members) << c.rank;
        EXPECT_EQ(bullets, c.members ? c.members - 1 : 0) << c.rank;
        // An entry the list lacks leaves the tip empty; map 877 names no map.
        EXPECT_EQ(FrameGetChild(tip, FEAT_TIP_MEDAL) != 0, c.rank < 3) << c.rank;
        if (const u32 map = FrameGetChild(tip, FEAT_TIP_MAP)) EXPECT_TRUE(Coded(map).empty());
        FrameDestroy(tip);
    }
}

TEST_F(FeatTest, PictureOfTheMedals) {
    OpenBoard();
    Show(0, 1);
    SetList(1, 0, 4, TimeGetMs());
    Announce(1, 0);
    for (int i = 0; i < 3; ++i) {
        Tick(1.0f / 60);
        Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "feat_board");
    // Each medal draws its own art; the rank text's row draws none there.
    auto centre = [&](u32 frame) {
        const FrameRect r = FrameGetFrameRect(frame);
        return PixelAt(px, (u32)((r.x0 + r.x1) / 2), (u32)((r.y0 + r.y1) / 2));
    };
    const u32 gold = FrameGetChild(CtlFrameListGetItemFrameId(Rows(0), 0), FEAT_ROW_MEDAL);
    const u32 silver = FrameGetChild(CtlFrameListGetItemFrameId(Rows(0), 1), FEAT_ROW_MEDAL);
    ASSERT_TRUE(gold && silver);
    EXPECT_NE(centre(gold), centre(silver));
    const FrameRect g = FrameGetFrameRect(gold), s = FrameGetFrameRect(silver);
    EXPECT_GT(g.x1 - g.x0, s.x1 - s.x0); // rank 0's medal is the larger
    // Even ranks lie on a translucent white band, odd ones on none: probed between score and name.
    auto between = [&](u32 rank) {
        const FrameRect r = FrameGetFrameRect(CtlFrameListGetItemFrameId(Rows(0), rank));
        return PixelAt(px, (u32)(r.x0 + (r.x1 - r.x0) * 0.55f), (u32)((r.y0 + r.y1) / 2)) & 0xFF;
    };
    EXPECT_GT(between(0), between(1));
    EXPECT_GT(between(2), between(3));
    EXPECT_EQ(between(0), between(2));
}

} // namespace feat_test
