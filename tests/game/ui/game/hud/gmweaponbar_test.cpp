// The weapon bar: its grid, the key glyphs, selecting and cycling sets with the server's answers, the
// bundle, the slots that follow their preferences, and a weapon dropped on a slot.
#include "base/rtl/log.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/game/hud/gmdoll.h"
#include "game/ui/game/hud/gmweaponbar.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmweaponbar_test {

// Checks the weapon bar first through its plain grid and glyph functions, then as a live frame in
// the HUD bench. The live tests send select, cycle and drag messages, read the result back with
// query messages, and play the server by broadcasting its answers. Requests to the server appear
// as recorded call strings. Drops are caught by a listener frame that adds item and agent pairs to
// this list, which outlives a single test and has to be cleared before use.
std::vector<std::pair<u32, u32>> s_drops;

// Registers for the drop message when its frame is created and records each drop from then on.
// Other messages, the creation included, go on to the default handler.
i32 DropListenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) FrameRegisterMessage(hdr.frameId, UI_MSG_EQUIP_DROP);
    if (hdr.msgId == UI_MSG_EQUIP_DROP) {
        const UiMsgEquipDrop &drop = *(const UiMsgEquipDrop *)data;
        s_drops.push_back({drop.itemId, drop.agentId});
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

TEST(GmWeaponBarGridTest, ColumnsFollowTheAreasShapeAndSlotsOverlapByAQuarter) {
    struct Case {
        f32 w, h;
        u32 columns, rows;
        f32 size;
    };
    // Four slots overlapping by a quarter take 1 + 3 * 0.75 = 3.25 sizes in a row, and two take
    // 1.75. For 200 x 50, 200 / 3.25 is about 61.5, so the height of 50 decides. An area without
    // height must give size 0 and still a valid grid.
    const Case cases[] = {
        {200, 50, 4, 1, 50}, // min(200 / 3.25, 50 / 1)
        {100, 100, 2, 2, 100 / 1.75f},
        {50, 200, 1, 4, 50}, // min(50 / 1, 200 / 3.25)
        {300, 0, 4, 1, 0},
    };
    for (const Case &c : cases) {
        const GmWeaponBarGrid g = GmWeaponBarComputeGrid(c.w, c.h);
        EXPECT_EQ(g.columns, c.columns) << c.w << " x " << c.h;
        EXPECT_EQ(g.rows, c.rows) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(g.size, c.size) << c.w << " x " << c.h;
    }
}

TEST(GmWeaponBarGridTest, KeyGlyphs) {
    // Keys 49 to 57 and 96 to 104 both run through glyphs 0 to 8, and 48 and 95 share glyph 9. The
    // value -1 stands for no key and gives 24.
    const std::pair<i32, u32> cases[] = {{49, 0},  {57, 8},  {96, 0},  {104, 8}, {48, 9},  {95, 9},
                                         {32, 10}, {43, 21}, {44, 24}, {-1, 24}, {116, 24}};
    for (const auto &c : cases) EXPECT_EQ(GmWeaponSlotKeyGlyph(c.first), c.second) << c.first;
}

class WeaponBarTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        // The preferences decide which slots exist, so all four are switched on before a bar is
        // opened.
        for (u32 set = 0; set < 4; ++set) PrefSetFlag(WEAPON_BAR_PREF_FIRST + set, 1);
        State().controlled = 7;
        // Each set holds a pair of items, with 0 for an empty place: set 0 has two, sets 1 and 3
        // have one, and set 2 has none.
        State().equipSets = {{0, {100, 101}}, {1, {102, 0}}, {2, {0, 0}}, {3, {103, 0}}};
    }
    // Opens the bar in an area of 200 x 50 and drops the calls made while it is built, so a test
    // sees only its own.
    u32 Bar() {
        const u32 bar = Open("weaponbar", {440, 90, 640, 140});
        Calls();
        return bar;
    }
    static GmWeaponBarState BarState(u32 bar) {
        GmWeaponBarState state{};
        FrameSendMessage(bar, GM_WEAPON_BAR_MSG_QUERY, nullptr, &state);
        return state;
    }
    // Asks the slot itself, not the bar. Call it only for a set whose slot is shown, since a
    // hidden set has no child frame.
    static GmWeaponSlotState SlotState(u32 bar, u32 set) {
        GmWeaponSlotState state{};
        FrameSendMessage(FrameGetChild(bar, WEAPON_SLOT_CHILD_FIRST + set), GM_WEAPON_SLOT_MSG_QUERY, nullptr,
                         &state);
        return state;
    }
    // The set is the second word of the payload; the first is left at 0.
    static void Answer(u32 msg, u32 set) {
        const u32 payload[2] = {0, set};
        FrameBroadcastMessage(msg, (void *)payload, nullptr);
    }
};

TEST_F(WeaponBarTest, ASelectionGoesToTheServerOnceAndARefusalReverts) {
    const u32 bar = Bar();
    // The set number travels in the pointer argument itself, not in memory it points to.
    FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)(unsigned_ptr)2, nullptr);
    FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)(unsigned_ptr)3, nullptr); // pending: nothing
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CharCliSendEquipSetSelect 2"}));
    EXPECT_EQ(BarState(bar).pending, 2);
    // The slot is marked before the server has answered; only pending tells that the choice is not
    // final.
    EXPECT_EQ(SlotState(bar, 2).selected, 1u);
    EXPECT_EQ(SlotState(bar, 0).selected, 0u);
    // Half a second in small steps lets the growth finish: the selected slot ends at full size,
    // the others at three quarters.
    for (int i = 0; i < 10; ++i) Step(0.05f);
    EXPECT_FLOAT_EQ(SlotState(bar, 2).grow, 1);
    EXPECT_FLOAT_EQ(SlotState(bar, 0).grow, 0.75f);

    // An answer that the set is ready, without one that it was selected, counts as a refusal:
    // pending is cleared and the mark goes back to set 0.
    Answer(UI_MSG_EQUIP_SET_READY, 2); // refused
    EXPECT_EQ(BarState(bar).pending, -1);
    EXPECT_EQ(BarState(bar).current, 0u);
    EXPECT_EQ(SlotState(bar, 0).selected, 1u);
    EXPECT_EQ(SlotState(bar, 2).selected, 0u);

    // The refusal has ended the wait, so a new choice is taken again, and this time it is
    // confirmed.
    FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)(unsigned_ptr)3, nullptr);
    Answer(UI_MSG_EQUIP_SET_SELECTED, 3);
    EXPECT_EQ(BarState(bar).current, 3u);
    EXPECT_EQ(BarState(bar).pending, -1);
}

TEST_F(WeaponBarTest, TheCurrentSetWithABundleDropsItInstead) {
    State().bundle = 55;
    const u32 bar = Bar();
    // Set 0 is already current, so there is nothing to ask of the server: the bundle is dropped
    // and no request is left pending.
    FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)(unsigned_ptr)0, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CharCliDropBundle"}));
    EXPECT_EQ(BarState(bar).pending, -1);
}

TEST_F(WeaponBarTest, CyclingSkipsHiddenSetsAndHiddenSlotsGo) {
    PrefSetFlag(WEAPON_BAR_PREF_FIRST + 1, 0);
    PrefSetFlag(WEAPON_BAR_PREF_FIRST + 3, 0);
    const u32 bar = Bar();
    EXPECT_EQ(FrameGetChild(bar, WEAPON_SLOT_CHILD_FIRST + 1), 0u);
    EXPECT_EQ(FrameGetChild(bar, WEAPON_SLOT_CHILD_FIRST + 3), 0u);
    // From set 0 the step passes over hidden set 1 and reaches 2. The next one passes over 3 and
    // wraps round to 0. The answer in between makes set 2 current before the second step.
    FrameSendMessage(bar, GM_WEAPON_BAR_MSG_CYCLE, (void *)1, nullptr);
    Answer(UI_MSG_EQUIP_SET_SELECTED, 2);
    FrameSendMessage(bar, GM_WEAPON_BAR_MSG_CYCLE, (void *)1, nullptr);
    Answer(UI_MSG_EQUIP_SET_SELECTED, 0);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"CharCliSendEquipSetSelect 2", "CharCliSendEquipSetSelect 0"}));
    // A hidden set cannot be chosen; its slot comes back with its preference.
    FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)(unsigned_ptr)1, nullptr);
    EXPECT_TRUE(Calls().empty());
    // The slot appears and disappears as the flag is set; no frame has to pass.
    PrefSetFlag(WEAPON_BAR_PREF_FIRST + 1, 1);
    EXPECT_NE(FrameGetChild(bar, WEAPON_SLOT_CHILD_FIRST + 1), 0u);
    PrefSetFlag(WEAPON_BAR_PREF_FIRST + 2, 0);
    EXPECT_EQ(FrameGetChild(bar, WEAPON_SLOT_CHILD_FIRST + 2), 0u);
}

TEST_F(WeaponBarTest, SlotsOverlapOnTheGridAndShowTheirKeys) {
    u32 table[117] = {};
    table[95] = WEAPON_BAR_KEY_ACTION_FIRST + 0;
    table[48] = WEAPON_BAR_KEY_ACTION_FIRST + 1;
    // Set 1 has two keys, 48 and 50, and the slot reports the lower one. Set 2 has none and shows
    // glyph 24.
    table[50] = WEAPON_BAR_KEY_ACTION_FIRST + 1;
    FrameKeySetRemapTable(117, table);
    const u32 bar = Open("weaponbar", {440, 90, 640, 140}); // 200 x 50: one row, size 50, step 37.5
    EXPECT_EQ(SlotState(bar, 0).glyph, 9u);
    EXPECT_EQ(SlotState(bar, 1).key, 48);
    EXPECT_EQ(SlotState(bar, 1).glyph, 9u);
    EXPECT_EQ(SlotState(bar, 2).glyph, 24u);
    const FrameRect s0 = FrameGetFrameRect(FrameGetChild(bar, WEAPON_SLOT_CHILD_FIRST));
    const FrameRect s1 = FrameGetFrameRect(FrameGetChild(bar, WEAPON_SLOT_CHILD_FIRST + 1));
    EXPECT_FLOAT_EQ(s0.x1 - s0.x0, 50);
    // Three quarters of the slot size of 50: the next slot covers the last quarter of this one.
    EXPECT_FLOAT_EQ(s1.x0 - s0.x0, 37.5f);
    EXPECT_FLOAT_EQ(s1.y0, s0.y0);
}

TEST_F(WeaponBarTest, AWeaponDroppedOnAnotherSetSelectsItAndGoesToTheGameView) {
    State().items[300].canEquip = 1;
    State().items[300].mask = 1;
    State().items[301].canEquip = 1;
    State().items[301].mask = 4; // not a weapon or an off-hand
    s_drops.clear();
    FrameCreate(m_host.View(), 0, 151, DropListenerProc, nullptr, nullptr);
    const u32 bar = Bar();
    const u32 slot = FrameGetChild(bar, WEAPON_SLOT_CHILD_FIRST + 1);
    // The item that does not fit comes first. Its drop is sent even though the drag was not
    // accepted, and must leave neither a request nor a recorded drop.
    for (u32 item : {301u, 300u}) {
        i32 accept = 0;
        FrameDragTargetMsg drag{0, 0, DRAG_KIND_ITEM, &item, &accept, 0, 0};
        FrameMsgSend(FrameFromId(slot), FRAME_MSG_DRAG_OVER, &drag, nullptr); // as the mouse layer sends it
        EXPECT_EQ(accept, item == 300 ? 6 : 0);
        FrameMsgSend(FrameFromId(slot), FRAME_MSG_DROP, &drag, nullptr);
    }
    // The slot is selected at once, so the weapon goes to the set the request asks for.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CharCliSendEquipSetSelect 1"}));
    EXPECT_EQ(SlotState(bar, 1).selected, 1u);
    EXPECT_EQ(s_drops, (std::vector<std::pair<u32, u32>>{{300, 7}}));
    // A second drop on the slot that is already selected reaches the listener again, but sends no
    // further selection.
    u32 item = 300;
    i32 accept = 0;
    FrameDragTargetMsg drag{0, 0, DRAG_KIND_ITEM, &item, &accept, 0, 0};
    FrameMsgSend(FrameFromId(slot), FRAME_MSG_DROP, &drag, nullptr);
    EXPECT_EQ(s_drops, (std::vector<std::pair<u32, u32>>{{300, 7}, {300, 7}}));
    EXPECT_TRUE(Calls().empty());
}

// Sets without weapons have no tooltip; building them reports nothing.
TEST_F(WeaponBarTest, EmptySetsClearTheirTipsQuietly) {
    State().equipSets = {{0, {0, 0}}, {1, {0, 0}}, {2, {0, 0}}, {3, {0, 0}}};
    // Created before the bar, so that reports made while the slots are built land in it.
    LogQueue *queue = LogQueueCreate(0);
    const u32 bar = Bar();
    for (u32 set = 0; set < 4; ++set) EXPECT_NE(FrameGetChild(bar, WEAPON_SLOT_CHILD_FIRST + set), 0u);
    u32 severity = 0, reports = 0;
    // Empties the queue until it returns null. Lines below severity 3 are read but not counted.
    while (const wchar *line = LogQueueRead(queue, &severity)) {
        reports += severity >= 3;
        if (severity >= 3) ADD_FAILURE() << testing::PrintToString(std::u16string(line));
    }
    EXPECT_EQ(reports, 0u);
    LogQueueDestroy(queue);
}

} // namespace gmweaponbar_test
