// The tournament window and the book window with the real mission and item clients against tnpeer_game.
// tourn.tgs: its tournaments fill the window's list; shown, a tournament's instance asks for its parties,
// which the server's answer lists, and a second ask within two seconds stays at home. book.tgs: its
// page-turning book opens in the book window, taking its bound page out sends the item request, and the
// server's answer (the book changed) closes the window.
#include "base/rtl/time.h"
#include "engine/agent/agseam.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frint.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/item/cli/itcliint.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliseam.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/seam/agentseam.h"
#include "game/ui/game/panels/atn.h"
#include "game/ui/game/panels/bk.h"
#include "game/ui/uiseam.h"
#include "net/msg/msggamerecv.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/game/net/cli/gctest.h"

#include <algorithm>

namespace panels_peer_test {

using namespace gctest;

// The item client's calls the book window makes, on the real client.
UiItemCliProcs MakeItemProcs() {
    UiItemCliProcs procs = g_uiItemCliSeam.Defaults();
    procs.itemCliGetBook = ItemCliGetBook;
    procs.itemCliGetBookPageMask = [](u32 itemId) -> u32 {
        return ItemCliValidate(itemId) ? ItemCliGetBookPageMask(itemId) : 0;
    };
    procs.itemCliGetBookPage = ItemCliGetBookPage;
    procs.itemCliGetItemDef = [](u32 itemId, u32 *def) {
        return ItemCliValidate(itemId) && ItemCliGetItemDef(itemId, def);
    };
    procs.itemCliInventoryFindNext = [](u32 def, u32 previousItemId) -> u32 {
        return ItemCliHasPlayerInventory() ? ItemCliInventoryFindNext(def, previousItemId) : 0;
    };
    procs.itemCliBookAction = ItemCliBookAction;
    procs.itemCliBookInsertPage = ItemCliBookInsertPage;
    procs.itemCliBookRemovePage = ItemCliBookRemovePage;
    return procs;
}
const UiItemCliProcs s_items = MakeItemProcs();

class PanelsPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        PrefTestReset();
        InContext([] { PrefInit(); });
        ASSERT_NE(m_testDevice.Start(1024, 768), nullptr);
        FrameTimerRegister();
        FrameCursorRegister(); // the windows' buttons set their cursor
        FrameCoreStartup(1024, 768, 1);
        FrameInputRegisterHooks(); // the book window's close key
        MissionCliRegister();
        ItemCliRegister();
        g_uiItemCliSeam.Register(&s_items);
        InContext([&] {
            // The frames', labels' and titles' text styles on the built-in glyphs.
            TestTextStyle(0, u"normal", 14);
            TestTextStyle(3, u"label", 14);
            TestTextStyle(8, u"text", 14);
            m_parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
            FrameSetPosition(m_parent, {0, 0}, {1024, 768});
        });
    }
    void TearDown() override {
        InContext([&] {
            if (m_window && FrameIsValid(m_window)) FrameDestroy(m_window);
            if (m_parent) FrameDestroy(m_parent);
            if (m_atnContext) AtnContextDestroy();
            MissionCliDisconnect();
            ItemCliReset();
            FrameCoreShutdown();
            FrameInputReset();
            FrameFontShutdown();
            FrameTextReset();
        });
        m_testDevice.Stop();
        g_uiItemCliSeam.Register(nullptr);
        g_itCliApiRecvSeam.Register(nullptr);
        g_msCliApiRecvSeam.Register(nullptr);
        g_missionCliRecvSeam.Register(nullptr);
        g_msnScoreRecvSeam.Register(nullptr);
        g_msnTeamRecvSeam.Register(nullptr);
        g_accountCliRecvSeam.Register(nullptr);
        g_missionCliSeam.Register(nullptr);
        g_frameTimerSeam.Register(nullptr);
        g_frameCursorPartSeam.Register(nullptr);
        g_frameInputSeam.Register(nullptr);
        g_frameMouseSeam.Register(nullptr);
        g_frameKeySeam.Register(nullptr);
        g_frameGamepadSeam.Register(nullptr);
        g_frameNonClientSeam.Register(nullptr);
        PrefTestReset();
        GcGamePeerTest::TearDown();
        g_agMsgRecvSeam.Register(nullptr);
        g_gameAgentSeam.Register(nullptr);
        g_agentNetSeam.Register(nullptr);
    }
    template <typename F> auto In(F f) {
        decltype(f()) result{};
        InContext([&] { result = f(); });
        return result;
    }
    // The codes of a frame list's items, in their order.
    static std::vector<u32> Codes(u32 list) {
        std::vector<u32> codes;
        u32 item = 0, code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            codes.push_back(code);
            item = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        return codes;
    }

    CTestDevice m_testDevice;
    u32 m_parent = 0, m_window = 0;
    bool m_atnContext = false;
};

TEST_F(PanelsPeerTest, TournamentsFillTheWindowAndAStageIsAskedForOnceInTwoSeconds) {
    JoinWith("tourn.tgs");
    ASSERT_TRUE(Pump([&] { return In([] { return MissionCliTournamentGetCount() == 2; }); }));
    InContext([&] {
        AtnContextCreate();
        m_atnContext = true;
        m_window = FrameCreate(m_parent, 0, 9, AtnMainProc, nullptr, nullptr);
        FrameSetPosition(m_window, {10, 10}, {600, 500});
        FrameUpdatePositions();
    });
    // The list page lists both tournaments of the batch; the one removed again is not there.
    InContext([&] {
        EXPECT_EQ(AtnMainGetState(m_window).mode, ATN_MODE_LIST);
        const u32 list = FrameGetChild(FrameGetChild(m_window, ATN_CHILD_LIST_PAGE), ATN_LIST_PAGE_LIST);
        std::vector<u32> codes = Codes(CtlViewGetPage(FrameGetChild(list, ATN_TLIST_ITEMS)));
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, (std::vector<u32>{3, 5}));
    });
    EXPECT_TRUE(GameMessages(148).empty()); // the list page asks for nothing
    const u32 start = In([] { return TimeGetMs(); });
    // Tournament 5: the player's entry is in instance 2, which is asked for and answered with two parties.
    InContext([&] { FrameNotifyParent(FrameGetChild(m_window, ATN_CHILD_LIST_PAGE), 7, 5, 0); });
    EXPECT_EQ(In([&] { return AtnMainGetState(m_window).instanceId; }), 2u);
    ASSERT_TRUE(Pump([&] { return In([] { return MissionCliTournamentGetMatch(5, 2, 1) != nullptr; }); }));
    ASSERT_EQ(GameMessages(148).size(), 1u);
    EXPECT_EQ(GameMessages(148)[0].fields[0].ints, std::vector<u32>{5});
    EXPECT_EQ(GameMessages(148)[0].fields[1].ints, std::vector<u32>{2});
    InContext([&] {
        // The page's party list shows both parties of the answer.
        const u32 parties =
            FrameGetChild(FrameGetChild(m_window, ATN_CHILD_TOURNAMENT_PAGE), ATN_PAGE_PARTIES);
        const u32 categories = CtlViewGetPage(FrameGetChild(parties, ATN_PARTIES_VIEW));
        size_t rows = 0;
        for (u32 code : Codes(categories))
            rows +=
                Codes(FrameGetChild(CtlFrameListGetItemFrameId(categories, code), ATN_CATEGORY_ROWS)).size();
        EXPECT_EQ(rows, 2u);
        // The same instance chosen again at once: the mission client keeps the request.
        FrameNotifyParent(FrameGetChild(m_window, ATN_CHILD_TOURNAMENT_PAGE), 8, 2, 0);
    });
    PumpUntilClock(start, 1500);
    EXPECT_EQ(GameMessages(148).size(), 1u);
    // Two seconds after the first it goes out again.
    PumpUntilClock(start, 2600);
    InContext([&] { FrameNotifyParent(FrameGetChild(m_window, ATN_CHILD_TOURNAMENT_PAGE), 8, 2, 0); });
    ASSERT_TRUE(Pump([&] { return GameMessages(148).size() == 2; }));
}

TEST_F(PanelsPeerTest, ABookOpensAndTakingItsPageOutGoesToTheServer) {
    JoinWith("book.tgs");
    constexpr u32 TURNING_BOOK = 302;
    ASSERT_TRUE(Pump([&] {
        return In([] { return ItemCliValidate(TURNING_BOOK) && ItemCliGetBook(TURNING_BOOK) == 0u; });
    }));
    InContext([&] {
        m_window = FrameCreate(m_parent, 32, 10, BkMainProc, nullptr, nullptr);
        FrameSetPosition(m_window, {100, 50}, {600, 520});
        u32 open[2] = {TURNING_BOOK, 0};
        FrameSendMessage(m_window, BK_MSG_OPEN, open, nullptr);
        FrameUpdatePositions();
        ASSERT_TRUE(FrameHasClass(FrameGetChild(m_window, BK_CHILD_VIEW), BkBookProc));
        // The page-turning book of 12 pages, its first one bound.
        EXPECT_EQ(BkContextGet()->bookDef.pageCount, 13u);
        EXPECT_EQ(BkContextGet()->bookDef.pageMask, 0x1u);
        EXPECT_TRUE(BkPageIsBound(1));
        // The book turns to page 1, whose left half offers the page to be taken out.
        const u32 book = FrameGetChild(m_window, BK_CHILD_VIEW);
        BkPagerGoTo(BkBookGetPager(book), 1, false);
        FrameSendMessage(book, BK_MSG_INVENTORY, nullptr, nullptr); // the sheets take the pages anew
        u32 sheet = 0;
        for (u32 code : {BK_BOOK_SHEET0, BK_BOOK_SHEET1})
            if (BkSheetGetPage(FrameGetChild(book, code)) == 1) sheet = FrameGetChild(book, code);
        ASSERT_NE(sheet, 0u);
        // The left half's take-out button: child 0 of the half's page.
        const u32 left = FrameGetChild(FrameGetChild(sheet, BK_SHEET_LEFT), 0);
        const u32 takeOut = FrameGetChild(left, 0);
        ASSERT_TRUE(FrameIsShown(takeOut));
        FrameNotifyParent(takeOut, 6, 0, 0);
    });
    ASSERT_TRUE(Pump([&] { return GameMessages(101).size() == 1; }));
    const tnpeer::Message out = GameMessages(101)[0];
    EXPECT_EQ(out.fields[0].ints, std::vector<u32>{TURNING_BOOK});
    EXPECT_EQ(out.fields[1].ints, std::vector<u32>{0}); // the first page
    // The server's answer: the book changed, and the window closes on it.
    ASSERT_TRUE(Pump([&] { return In([&] { return !FrameIsValid(m_window); }); }));
}

} // namespace panels_peer_test
