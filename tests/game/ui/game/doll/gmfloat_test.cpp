// The floating dialogs under a plain frame standing in for the game view: opening, bringing to the front and
// rebuilding, the open state in the window preferences and the reopening on map entry, the placement saved
// on close, the NPC dialogs, the notifications the view answers and the broken invariants.
#include "game/ui/game/gmfloat.h"

#include "game/const/programmer/constpref.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmviewseam.h"
#include "tests/engine/controls/ctltestutil.h"

#include <set>

namespace gmfloat_test {

std::set<u32> s_enabledItems;
bool Enabled(u32 item) {
    return s_enabledItems.count(item) != 0;
}

class GmFloatTest : public CtlFrameTest {
protected:
    void SetUp() override {
        CtlFrameTest::SetUp();
        PrefInit();
        m_procs = g_gmViewPanelSeam.Defaults();
        m_procs.gmStartMenuItemIsEnabled = Enabled;
        g_gmViewPanelSeam.Register(&m_procs);
        s_enabledItems = {1, 7, 9, 14};
        std::vector<std::u16string> texts(707, u"x");
        texts[706] = u"Attributes";
        Strings(texts);
        m_view = Make(0, FrameDefProc, {0, 0, (float)WIDTH, (float)HEIGHT});
    }
    void TearDown() override {
        g_gmViewPanelSeam.Register(nullptr);
        PrefTestReset();
        CtlFrameTest::TearDown();
    }
    u32 Show(u32 dialog, u32 show = 1, void *param = nullptr) {
        return GmViewShowDialog(m_view, dialog, show, param);
    }
    u32 Shown(u32 dialog) const { return DialogGetFrame(m_view, dialog); }
    i32 Notify(u32 dialog, u32 code, void *out = nullptr) {
        const FrameNotifyData n{Shown(dialog), dialog + CONTROL_DIALOG_FIRST, code, 0, 0};
        return GmViewOnDialogNotify(m_view, dialog, n, out);
    }

    GmViewPanelProcs m_procs{};
    u32 m_view = 0;
};

TEST_F(GmFloatTest, ADialogOpensOnceAndAParameterRebuildsIt) {
    const u32 attributes = Show(DLG_ATTRIBUTES);
    ASSERT_NE(attributes, 0u);
    EXPECT_EQ(FrameGetChildCode(attributes), DLG_ATTRIBUTES + 18u);
    EXPECT_TRUE(FrameHasClass(attributes, UiCtlDlgProc));
    EXPECT_TRUE(FrameHasClass(attributes, GmViewPlaceholderProc)); // the panel is not built here
    Decode();
    EXPECT_EQ(std::u16string(FrameGetTitle(attributes)), u"Attributes");
    EXPECT_TRUE(PrefIsWindowVisible(GmViewGetDialogInfo(DLG_ATTRIBUTES).windowPref)); // flag 1: stored
    // Open again: the same frame; with a parameter: a new one.
    EXPECT_EQ(Show(DLG_ATTRIBUTES), attributes);
    u32 param = 5;
    const u32 rebuilt = Show(DLG_ATTRIBUTES, 1, &param);
    EXPECT_NE(rebuilt, attributes);
    EXPECT_FALSE(FrameIsValid(attributes));
    // Toggling closes it and stores the closed state; a row without flag 1 stores nothing.
    EXPECT_EQ(GmViewToggleDialog(m_view, DLG_ATTRIBUTES, nullptr), 0u);
    EXPECT_EQ(Shown(DLG_ATTRIBUTES), 0u);
    EXPECT_FALSE(PrefIsWindowVisible(GmViewGetDialogInfo(DLG_ATTRIBUTES).windowPref));
    const u32 dyePref = GmViewGetDialogInfo(DLG_DYE).windowPref;
    PrefSetWindowVisible(dyePref, 0);
    Show(DLG_DYE);
    EXPECT_FALSE(PrefIsWindowVisible(dyePref));
    // A hidden code's dialog is created hidden.
    GmViewGetState().hidden[(u32)DLG_QUEST + (u32)CONTROL_DIALOG_FIRST] = 1;
    EXPECT_FALSE(FrameIsShown(Show(DLG_QUEST)));
    GmViewGetState().hidden[(u32)DLG_QUEST + (u32)CONTROL_DIALOG_FIRST] = 0;
}

TEST_F(GmFloatTest, MapEntryReopensWhatItsPreferencesSay) {
    const struct {
        u32 dialog;
        bool visible, reopened;
    } cases[] = {
        {DLG_ATTRIBUTES, true, true},           // flag 1, item 1 enabled
        {DLG_QUEST, false, false},              // closed before
        {DLG_PARTY_MINIONS, true, true},        // flags 3: reopened without a start-menu item
        {DLG_AGENT_COMMANDER + 2, true, false}, // flag 1 only, no item: never by the map entry
        {DLG_FRIENDS, true, false},             // item 4 not enabled in this map
        {DLG_DYE, true, false},                 // no flag 1
    };
    for (const auto &c : cases) PrefSetWindowVisible(GmViewGetDialogInfo(c.dialog).windowPref, c.visible);
    GmViewReopenDialogs(m_view);
    for (const auto &c : cases) {
        EXPECT_EQ(Shown(c.dialog) != 0, c.reopened) << c.dialog;
        // What stays closed keeps its stored state.
        EXPECT_EQ(PrefIsWindowVisible(GmViewGetDialogInfo(c.dialog).windowPref) != 0, c.visible) << c.dialog;
    }
}

TEST_F(GmFloatTest, ClosingSavesThePlacementAndTheVendorUsesItsOwnPreference) {
    const u32 vendor = Show(DLG_VENDOR);
    ASSERT_TRUE(PrefIsWindowDefault(FLOAT_VENDOR_WINDOW_PREF));
    FrameSetPosition(vendor, {30, 40}, {120, 90});
    FrameUpdatePositions();
    GmViewOnDialogClosed(m_view, vendor);
    EXPECT_FALSE(PrefIsWindowDefault(FLOAT_VENDOR_WINDOW_PREF));
    // A frame of another parent saves nothing.
    const u32 stranger =
        Make(0, FrameDefProc, {0, 0, 10, 10}, 0, nullptr, (u32)DLG_QUEST + (u32)CONTROL_DIALOG_FIRST);
    const u32 questPref = GmViewGetDialogInfo(DLG_QUEST).windowPref;
    GmViewOnDialogClosed(m_view, stranger);
    EXPECT_TRUE(PrefIsWindowDefault(questPref));
}

TEST_F(GmFloatTest, NpcDialogsCloseTogetherAndNotificationsAreAnswered) {
    Show(DLG_NPC_INTERACT);
    Show(DLG_NPC_INTERACT_VENDOR);
    Show(DLG_VOTE);
    GmViewCloseNpcDialogs(m_view);
    EXPECT_EQ(Shown(DLG_NPC_INTERACT), 0u);
    EXPECT_EQ(Shown(DLG_NPC_INTERACT_VENDOR), 0u);
    EXPECT_NE(Shown(DLG_VOTE), 0u);
    // A close notification destroys the dialog.
    Notify(DLG_VOTE, FRAME_NOTIFY_CLOSE);
    EXPECT_EQ(Shown(DLG_VOTE), 0u);
    // The inventory asks whether the aggregate inventory exists, toggles the equipment sets and closes the
    // aggregate inventory.
    Show(DLG_INVENTORY);
    u32 exists = 7;
    Notify(DLG_INVENTORY, 8, &exists);
    EXPECT_EQ(exists, 0u);
    Show(DLG_INV_AGGREGATE);
    Notify(DLG_INVENTORY, 8, &exists);
    EXPECT_EQ(exists, 1u);
    Notify(DLG_INVENTORY, 9);
    EXPECT_NE(Shown(DLG_INV_EQUIP_SET), 0u);
    Notify(DLG_INVENTORY, 9);
    EXPECT_EQ(Shown(DLG_INV_EQUIP_SET), 0u);
    Notify(DLG_INVENTORY, 7);
    EXPECT_EQ(Shown(DLG_INV_AGGREGATE), 0u);
    EXPECT_FALSE(PrefIsWindowVisible(GmViewGetDialogInfo(DLG_INV_AGGREGATE).windowPref));
    // Closing all leaves the trade dialog.
    Show(DLG_TRADE);
    Show(DLG_QUEST);
    GmViewCloseAllDialogs(m_view);
    FrameUpdatePositions();
    EXPECT_NE(Shown(DLG_TRADE), 0u);
}

TEST_F(GmFloatTest, TemplateDialogsByIndex) {
    const u32 expected[] = {46, 47, 48, 49, 50, 51, 52};
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(GmViewTemplateDialog(i), expected[i]);
    // Their rows name the template panels of the party seam.
    EXPECT_EQ(GmViewDialogProc(DLG_TEMPLATES_MANAGE), g_gmViewPanelSeam.Get()->templatesManageProc);
}

using GmFloatDeathTest = GmFloatTest;
TEST_F(GmFloatDeathTest, OutOfRangeIdsAreBrokenInvariants) {
    EXPECT_DEATH(GmViewTemplateDialog(7), "");
    EXPECT_DEATH(Show(DLG_COUNT), "");
}

} // namespace gmfloat_test
