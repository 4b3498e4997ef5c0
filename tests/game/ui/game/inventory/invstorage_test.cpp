// The storage window, the material storage, salvage, the upgrade confirmation, the pending items and the
// visibility selectors: their rules as tables, and the windows against the HUD bench's recording clients.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltextml.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constitem.h"
#include "game/const/consttitletier.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "tests/game/ui/game/inventory/invtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace invstorage_test {

using namespace invtest;

// Checks the rules that need no window, each at its limits, so a failure here points at a rule and
// not at the frames built on it. The window tests further down rely on the same numbers: 14 panes,
// 100000 gold on the character and 1000000 in the storage.
TEST(InvRules, GoldPanesTabsChancesAndModes) {
    EXPECT_EQ(InvAccountPaneCount(9), 9u);
    EXPECT_EQ(InvAccountPaneCount(0), 0u);
    EXPECT_EQ(InvAccountPaneCount(15), 14u);
    EXPECT_EQ(InvAccountPaneCount(0xFFFFFFFF), 14u);
    // A deposit needs gold in hand and a storage below 1000000; a withdrawal needs stored gold and
    // a character below 100000. The neighbours 99999 and 999999 show that the last free coin still
    // counts as room.
    struct Gold {
        u32 gold, storage;
        bool deposit, withdraw;
    } gold[] = {
        {0, 0, false, false},   {10, 0, true, false},      {0, 10, false, true},    {100000, 5, true, false},
        {99999, 5, true, true}, {5, 1000000, false, true}, {5, 999999, true, true},
    };
    for (const Gold &g : gold) {
        EXPECT_EQ(InvAccountCanDeposit(g.gold, g.storage), g.deposit) << g.gold << "/" << g.storage;
        EXPECT_EQ(InvAccountCanWithdraw(g.gold, g.storage), g.withdraw) << g.gold << "/" << g.storage;
    }
    // The second argument tells whether there is a materials tab. Preference 14 names that tab and
    // is kept only when it exists; otherwise, and for a value past it such as 20, the answer is
    // 15.
    EXPECT_EQ(InvAccountTabFromPref(9, false), 9u);
    EXPECT_EQ(InvAccountTabFromPref(14, true), 14u);
    EXPECT_EQ(InvAccountTabFromPref(14, false), 15u);
    EXPECT_EQ(InvAccountTabFromPref(20, true), 15u);
    // The rows fit 50 less 3 for each point of a + b: 3 and 2 leave 50 - 15 = 35, and 8 and 8
    // leave 2. With 9 and 9 the loss of 54 exceeds 50 and the result must stop at 0 instead of
    // wrapping. Tool kind 6 gives 0 whatever the formula would say.
    struct Chance {
        u32 tool, a, b, percent;
    } chances[] = {{2, 0, 0, 50}, {2, 3, 2, 35}, {3, 1, 0, 47}, {6, 0, 0, 0}, {2, 9, 9, 0}, {2, 8, 8, 2}};
    for (const Chance &c : chances)
        EXPECT_EQ(InvSalvageChance(c.tool, c.a, c.b), c.percent) << c.a << "+" << c.b;
    // Each index owns two bits of the byte, starting at bit 2 * index: index 1 with 0x08 sees
    // binary 10, and index 0 with 0xFC sees 00. The mode for a pair depends on the index as well:
    // 00 is mode 6 for index 0 but 3 for indexes 1 and 3. Index 4 has no bits in the byte and
    // yields 7.
    struct Mode {
        u32 index, bits, mode;
    } modes[] = {
        {0, 0x03, 0}, {0, 0x01, 2}, {0, 0x02, 5}, {0, 0x00, 6}, {0, 0xFC, 6}, {1, 0x0C, 0}, {1, 0x08, 4},
        {1, 0x00, 3}, {2, 0x30, 1}, {2, 0x10, 2}, {3, 0x80, 4}, {3, 0x3F, 3}, {4, 0x00, 7},
    };
    for (const Mode &m : modes)
        EXPECT_EQ(InvVisibilityMode(m.index, m.bits), m.mode) << m.index << "/" << m.bits;
    EXPECT_EQ(InvVisibilityModeText(7), 100298u);
    EXPECT_EQ(InvVisibilityModeText(0), 812u);
    u32 bits = 0;
    // The way back from a mode to bits already shifted to the index's place: mode 4 of index 1 is
    // 0x08, as in the table above. Mode 1 is not among the modes of index 1, so the call reports
    // failure.
    EXPECT_TRUE(InvVisibilityBits(1, 4, &bits));
    EXPECT_EQ(bits, 0x08u);
    EXPECT_FALSE(InvVisibilityBits(1, 1, &bits));
    // Three slots a row, 20 px a row and 4 px extra: 38 slots need 13 rows, and 13 * 20 + 4 = 264.
    // Three slots fill exactly one row, which gives 24.
    EXPECT_EQ(InvElementBagMeasure(38).y, 264.0f);
    EXPECT_EQ(InvElementBagMeasure(38).x, 208.0f);
    EXPECT_EQ(InvElementBagMeasure(3).y, 24.0f);
}

// Shared helpers for windows tested against recording clients: open one, send it a notification as
// its child would, then compare the requests that came out.
class InvStorageTest : public InvTest {
protected:
    // Takes the recorded calls and keeps those that ask for something, leaving out the ItemCliGet
    // lookups. Taking them empties the record, so a second use returns only what happened since
    // the first.
    static std::vector<std::string> Requests() {
        std::vector<std::string> out;
        for (const std::string &c : Calls())
            if ((c.rfind("ItemCli", 0) == 0 && c.rfind("ItemCliGet", 0) != 0) ||
                c.rfind("CharCliSendOut85", 0) == 0)
                out.push_back(c);
        return out;
    }
    // Sends the parent the notification itself instead of pressing the child. A disabled button
    // does not stop it, so the parent's own handler has to refuse what is not allowed.
    static void Click(u32 parent, u32 code) {
        FrameNotifyData n{FrameGetChild(parent, code), code, FRAME_NOTIFY_EX, 0, 0};
        Send(parent, FRAME_MSG_NOTIFY, &n, nullptr);
    }
    u32 Storage(u32 materials) {
        // Static because the window is handed a pointer to it, which must stay valid after this
        // function returns. A later call overwrites the same object.
        static InvAccountCreate create;
        create = {0, materials};
        const u32 id = FrameCreate(m_parent, 0, 36, InvAccountProc, &create, u"InvAccount");
        FrameSetPosition(id, {10, 10}, {320, 420});
        FrameUpdatePositions();
        return id;
    }
};

// Nine panes stand for bags 7 to 15. The page control still answers for 14 pane codes, of which
// only the first nine may be enabled.
TEST_F(InvStorageTest, PanesPlaceholdersAndTheMaterialTab) {
    State().inventory.panes = 9;
    for (u32 i = 0; i < 9; ++i) State().inventory.bags[7 + i] = {0, 0, 0};
    const u32 storage = Storage(0);
    const u32 pages = FrameGetChild(storage, INV_ACCOUNT_CHILD_PAGES);
    for (u32 code = 0; code < 14; ++code) {
        u32 enabled = 0;
        FrameSendMessage(pages, CTL_PAGE_MSG_IS_PAGE_ENABLED, (void *)(unsigned_ptr)code, &enabled);
        EXPECT_EQ(enabled != 0, code < 9) << code;
    }
    // Code 14 follows the pane codes 0 to 13 and belongs to the materials. Starting from 0 lets
    // the answer for a missing page be compared directly.
    u32 material = 0;
    FrameSendMessage(pages, CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)(unsigned_ptr)14, &material);
    EXPECT_EQ(material, 0u);
    // Both windows use child code 0 of the same parent, so the first goes before the second is
    // made.
    FrameDestroy(storage);
    const u32 withMaterials = Storage(1);
    FrameSendMessage(FrameGetChild(withMaterials, INV_ACCOUNT_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE_FRAME,
                     (void *)(unsigned_ptr)14, &material);
    EXPECT_NE(material, 0u);
}

// A deposit can move the smaller of the gold in hand and the room left in the storage. With 10 in
// hand and 999999 stored that is 1, sent at once as the new totals 9 and 1000000; with 100000 in
// hand and 50 stored it is more than one, so a dialog must ask.
TEST_F(InvStorageTest, GoldMoves) {
    struct Case {
        u32 gold, storage;
        const char *request; // after pressing deposit, "" for none
        bool withdraw, dialog;
    } cases[] = {
        {10, 999999, "ItemCliMoveGold 9 1000000", true, false}, // one gold: no dialog
        {0, 50, "", true, false},                               // nothing to deposit: nothing happens
        {100000, 50, "", false, true},                          // the character is full: no withdrawal
        {10, 1000000, "", true, false},                         // the storage is full
    };
    for (const Case &c : cases) {
        // Both amounts are set before the window opens, because its withdraw button is checked
        // straight after creation.
        State().gold = c.gold;
        State().goldStorage = c.storage;
        const u32 storage = Storage(0);
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(storage, INV_ACCOUNT_CHILD_WITHDRAW)), c.withdraw) << c.gold;
        // Drops the calls made while the window was opening, so only the press is measured.
        Calls();
        Click(storage, INV_ACCOUNT_CHILD_DEPOSIT);
        const std::vector<std::string> requests = Requests();
        EXPECT_EQ(requests.empty() ? "" : requests[0], c.request) << c.gold;
        EXPECT_EQ(FrameGetChild(storage, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG) != 0, c.dialog) << c.gold;
        // Takes a dialog left open by this case away with its window, so the next case starts
        // without one.
        FrameDestroy(storage);
    }
    // More than one: the amount dialog, whose answer is cut to what may move when it comes.
    State().gold = 500;
    State().goldStorage = 0;
    const u32 storage = Storage(0);
    Click(storage, INV_ACCOUNT_CHILD_DEPOSIT);
    const u32 dialog = FrameGetChild(storage, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG);
    ASSERT_NE(dialog, 0u);
    // The amount is judged again when the answer arrives: 400 was within the 500 offered but
    // exceeds the 200 left, so 200 move and the totals sent are 0 and 200.
    State().gold = 200; // spent meanwhile
    Calls();
    FrameNotifyData answer{dialog, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG, FRAME_NOTIFY_EX, 400, 0};
    Send(storage, FRAME_MSG_NOTIFY, &answer, nullptr);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"ItemCliMoveGold 0 200"}));
}

// In the material bag an item's element is its index, wherever in the window it is dropped. The
// bag has 41 entries, for elements 0 to 40, so element 5 has a place and element 41 has none.
TEST_F(InvStorageTest, TheMaterialStorageRoutesByElement) {
    Listen();
    Item(61, 11).element = 5;
    Item(62, 11).element = 41;
    State().items[61].quantity = 3;
    State().inventory.bags[5] = std::vector<u32>(41, 0);
    const u32 bag = FrameCreate(m_parent, 0x1000, 37, InvElementBagProc, (void *)(unsigned_ptr)5, nullptr);
    FrameSetPosition(bag, {0, 0}, {208, 300});
    FrameUpdatePositions();
    for (const auto &[item, accept] : {std::make_pair(61u, 3), std::make_pair(62u, 0)}) {
        // Starts at -1 so that the refusal of item 62 has to be written by the window and cannot
        // come from an untouched variable.
        i32 got = -1;
        FrameDragTargetMsg over{0, 0, INV_DRAG_ITEM, &item, &got, FRAME_MODIFIER_SHIFT, 0};
        Send(bag, FRAME_MSG_DRAG_OVER, &over, nullptr);
        EXPECT_EQ(got, accept) << item;
        // The drop is sent for the refused item too, so the drop handler has to turn it away by
        // itself.
        Send(bag, FRAME_MSG_DROP, &over, nullptr);
    }
    // One move is listed: item 61 into bag 5 at index 5, its element. Item 62 must add no line.
    EXPECT_EQ(Moves(), (std::vector<std::string>{"61 5 5 1"}));
    // A slot index past the elements writes nothing.
    const u32 past[4] = {1, 61, 5, 900};
    // The words are inventory, item, bag and index, and 900 lies far beyond the 41 entries. No
    // expectation follows: the point is that the broadcast returns.
    FrameBroadcastMessage(UI_MSG_BAG_CHANGED, (void *)past, nullptr);
}

// Derives the expected order from the element table and compares it with the frames. Two numbers
// per element matter: its index in the bag, which finds the item, and its place, which orders the
// slots.
TEST_F(InvStorageTest, TheMaterialSlotsStandInTheOrderOfTheirPlaces) {
    // Every element holds item 100 + element. A bag of all elements and a shorter one: the shown elements'
    // slots by their places, row by row, three a row.
    for (u32 count : {ITEM_ELEMENTS, 20u}) {
        State().inventory.bags[5] = std::vector<u32>(count, 0);
        for (u32 e = 0; e < count; ++e) {
            Item(100 + e, 11).element = e;
            State().inventory.bags[5][e] = 100 + e;
        }
        const u32 bag =
            FrameCreate(m_parent, 0x1000, 37, InvElementBagProc, (void *)(unsigned_ptr)5, nullptr);
        const FrameVec2 size = FrameMeasureUnbounded(bag);
        FrameSetPosition(bag, {0, 0}, {size.x, size.y});
        FrameUpdatePositions();
        std::vector<std::pair<u32, u32>> byPlace; // {place, element}
        for (u32 e = 0; e < count; ++e) {
            const ConstItemElement *row = ConstItemGetElement(e);
            // An element with bit 2 in its value is not shown, and a place outside the table gets
            // no slot, so neither may count towards the rows.
            if (!(row->value & 2) && row->position < ITEM_ELEMENTS) byPlace.push_back({row->position, e});
        }
        // Pairs compare by their first member, so this sorts by place.
        std::sort(byPlace.begin(), byPlace.end());
        // More than three slots are needed for a second row; with fewer, the row check below would
        // prove nothing.
        ASSERT_GT(byPlace.size(), 3u) << count;
        EXPECT_EQ(size.y, 20 * std::ceil(byPlace.size() / 3.0f) + 4) << count;
        const FrameRect frame = FrameGetFrameRect(bag);
        // k counts the shown slots without gaps, while place may skip numbers where elements are
        // hidden or the bag is shorter. Position on the screen follows k; the child code follows
        // place.
        for (u32 k = 0; k < byPlace.size(); ++k) {
            const auto [place, element] = byPlace[k];
            const u32 slot = FrameGetChild(bag, place + 1);
            ASSERT_NE(slot, 0u) << element;
            u32 item = 0;
            FrameSendMessage(slot, INV_ELEMENT_SLOT_MSG_GET_ITEM, nullptr, &item);
            EXPECT_EQ(item, 100 + element) << element;
            const FrameRect r = FrameGetFrameRect(slot);
            // Columns start at 4, 74 and 144 px, and rows are measured from the frame's y1 edge.
            // The slot with k = 4 is in column 1 of row 1, so it stands 74 px in and 24 px from
            // that edge.
            EXPECT_EQ(r.x0 - frame.x0, 4.0f + 70.0f * (f32)(k % 3)) << element;
            EXPECT_EQ(frame.y1 - r.y1, 4.0f + 20.0f * (f32)(k / 3)) << element;
        }
        FrameDestroy(bag);
    }
}

// What one salvage dialog needs: the item, up to three component ids with 0 for an empty place,
// the kit with its tool kind, and the item's formula, flags and quantity.
struct SalvageItems {
    u32 item, components[3], kit, tool, formula, flags, quantity;
};

// Opens the dialog on a described set of items and talks to it by child codes: 5 is the list of
// choices, whose entries 0 to 2 are the component places and 3 the materials.
class InvSalvageTest : public InvStorageTest {
protected:
    u32 Open(const SalvageItems &s) {
        Item(s.item, 2, s.flags).quantity = s.quantity;
        // Places holding 0 are skipped, so no item is registered under the id that means none.
        for (u32 c : s.components)
            if (c) Item(c, 8);
        Item(s.kit, ITEM_TYPE_TOOL);
        State().inventory.tools[s.kit] = s.tool;
        State().inventory.formulas[s.item] = s.formula;
        // Static so that the data outlives this call, since the dialog gets a pointer to it.
        static InvSalvageCreate create;
        create = {s.item, {s.components[0], s.components[1], s.components[2]}, s.item, s.kit};
        m_dialog = FrameCreate(m_parent, 0, 38, InvSalvageProc, &create, u"Salvage");
        return m_dialog;
    }
    u32 Choice() const {
        // 99 is no choice, so a dialog that does not answer shows up in the comparison.
        u32 choice = 99;
        FrameSendMessage(m_dialog, INV_SALVAGE_MSG_GET_CHOICE, nullptr, &choice);
        return choice;
    }
    // Stands in for a pick in the list: notification 8 from child 5 with the choice as its value.
    // The dialog decides whether to accept it, so Choice may stay as it was.
    void Choose(u32 choice) const {
        FrameNotifyData n{FrameGetChild(m_dialog, 5), 5, 8, choice, 0};
        Send(m_dialog, FRAME_MSG_NOTIFY, &n, nullptr);
    }
    bool HasEntry(u32 code) const { return FrameGetChild(FrameGetChild(m_dialog, 5), code) != 0; }
    u32 m_dialog = 0;
};

// With three empty component places the only entry left is 3, and it is chosen from the start.
// Nothing else can be lost, so the request goes out at once and the dialog closes.
TEST_F(InvSalvageTest, MaterialsOnlySendWithoutConfirmation) {
    Open({70, {0, 0, 0}, 80, 2, 5, 0, 1});
    EXPECT_EQ(Choice(), 3u);
    EXPECT_TRUE(HasEntry(3));
    Calls();
    Click(m_dialog, 2);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"ItemCliSalvageDefault"}));
    EXPECT_FALSE(FrameIsValid(m_dialog));
}

// The first filled place is the starting choice. Materials are then asked for although components
// 71 and 72 are present, which must bring up a question before anything is sent.
TEST_F(InvSalvageTest, MaterialsBesideComponentsAskAndADeclineReEnables) {
    Open({70, {71, 0, 72}, 80, 2, 5, 0, 1});
    EXPECT_EQ(Choice(), 0u);
    Choose(1); // no component 1: nothing
    EXPECT_EQ(Choice(), 0u);
    Choose(3);
    Calls();
    Click(m_dialog, 2);
    // The dialog is disabled while the question stands, so its choice cannot change under it.
    EXPECT_FALSE(FrameIsEnabled(m_dialog));
    const u32 box = FrameGetChild(m_dialog, 0);
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(Requests().empty());
    // Notification 9 from the box, which is child 0, is the refusal; it must give the dialog back
    // without a request.
    FrameNotifyData no{box, 0, 9, 0, 0};
    Send(m_dialog, FRAME_MSG_NOTIFY, &no, nullptr);
    EXPECT_TRUE(FrameIsEnabled(m_dialog));
    // A component goes out without a question. The request carries its place, 2, and not its rank
    // among the filled places, which would be 1.
    Choose(2);
    Click(m_dialog, 2);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"ItemCliSalvageChoose 2"}));
    EXPECT_FALSE(FrameIsValid(m_dialog));
}

// The item has a formula, so the missing materials entry is due to tool kind 6 alone. The
// broadcast names item 80, the kit; once it moves, the dialog has to go.
TEST_F(InvSalvageTest, KitSixOffersNoMaterialsAndMovingTheKitCloses) {
    Open({70, {71, 0, 0}, 80, 6, 5, 0, 1});
    EXPECT_FALSE(HasEntry(3));
    EXPECT_TRUE(HasEntry(0));
    const u32 moved[4] = {1, 80, 0, 3};
    FrameBroadcastMessage(UI_MSG_ITEM_MOVED, (void *)moved, nullptr);
    EXPECT_FALSE(FrameIsValid(m_dialog));
}

TEST_F(InvSalvageTest, TheChoicesAreItemRowsUnderThePromptAndTheButtonsSitAtTheBottom) {
    Open({70, {71, 0, 72}, 80, 2, 5, 0, 1});
    FrameSetPosition(m_dialog, {100, 100}, {360, 400});
    FrameUpdatePositions();
    const u32 list = FrameGetChild(m_dialog, 5);
    // Each component's row shows its image; the materials row has none (the generic picture is drawn).
    EXPECT_NE(FrameGetChild(FrameGetChild(list, 0), 1), 0u);
    EXPECT_NE(FrameGetChild(FrameGetChild(list, 2), 1), 0u);
    EXPECT_EQ(FrameGetChild(FrameGetChild(list, 3), 1), 0u);
    // The chosen row shows checked and follows the choice.
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(list, 0)));
    // The choice arrives by notification and not by a click on the button, so the dialog itself
    // must move the check mark from one row to the other.
    Choose(3);
    EXPECT_FALSE(CtlBtnIsChecked(FrameGetChild(list, 0)));
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(list, 3)));
    // Lays the dialog out again after the new choice, before any rectangle is read.
    FrameUpdatePositions();
    // Rows of 48 px, top to bottom; the prompt above them, the picture and the description below; the
    // buttons 100 px wide at the bottom left (cancel) and right (salvage).
    const FrameRect prompt = FrameGetFrameRect(FrameGetChild(m_dialog, 4));
    const FrameRect rows = FrameGetFrameRect(list);
    const FrameRect picture = FrameGetFrameRect(FrameGetChild(m_dialog, 6));
    const FrameRect description = FrameGetFrameRect(FrameGetChild(m_dialog, 3));
    const FrameRect cancel = FrameGetFrameRect(FrameGetChild(m_dialog, 1));
    const FrameRect ok = FrameGetFrameRect(FrameGetChild(m_dialog, 2));
    // Components 0 and 2 and the materials make three rows; the empty place 1 takes no space, so
    // the height is 144.
    EXPECT_EQ(rows.y1 - rows.y0, 3 * 48.0f);
    const FrameRect first = FrameGetFrameRect(FrameGetChild(list, 0));
    const FrameRect last = FrameGetFrameRect(FrameGetChild(list, 3));
    // Screen order from the top: prompt, rows, picture, description, buttons (whichever way y grows).
    const bool down = prompt.y0 < rows.y0;
    auto above = [down](const FrameRect &a, const FrameRect &b) {
        return down ? a.y1 <= b.y0 : a.y0 >= b.y1;
    };
    EXPECT_TRUE(above(first, last));
    EXPECT_EQ(first.y1 - first.y0, 48.0f);
    EXPECT_TRUE(above(prompt, rows));
    EXPECT_TRUE(above(rows, picture));
    EXPECT_TRUE(above(picture, description));
    EXPECT_TRUE(above(description, cancel));
    EXPECT_EQ(cancel.x1 - cancel.x0, 100.0f);
    EXPECT_EQ(ok.x1 - ok.x0, 100.0f);
    EXPECT_LT(cancel.x0, ok.x0);
    EXPECT_EQ(cancel.y0, ok.y0);
}

// Follows the chance from the titles to the text shown: the title gives its current tier, the tier
// gives a value, and the two values lower the chance.
TEST_F(InvSalvageTest, AComponentsChanceComesFromTheTiersOfTheTwoSalvageTitles) {
    // The character client's titles: {title, current tier}, and the tiers' values.
    static const struct {
        // Static, like the records below, because lambdas without captures are needed as plain
        // function pointers and can reach only static data.
        u32 title, tier, rank;
    } s_titles[] = {{45, 12, 3}, {46, 17, 2}};
    static CharTitle s_records[2];
    static ConstTitleTier s_tiers[2];
    static bool s_second; // whether the player holds the second title
    for (u32 i = 0; i < 2; ++i) {
        s_records[i] = {};
        // The dialog reads the current tier from this entry and then asks for that tier by number,
        // so 12 and 17 must match the lookup further down.
        s_records[i].data[2] = s_titles[i].tier;
        s_tiers[i] = {0, s_titles[i].rank, 0, 0};
    }
    const GameCharCliProcs *before = g_gameCharCliSeam.Get();
    // Copies the whole table and replaces two entries, so the other character calls keep working
    // as before.
    GameCharCliProcs chars = *before;
    chars.charCliTitleGet = [](u32 title) -> const CharTitle * {
        for (u32 i = 0; i < 2; ++i)
            if (s_titles[i].title == title && (i == 0 || s_second)) return &s_records[i];
        return nullptr;
    };
    chars.charCliTitleTierGet = [](u32 tier) -> const ConstTitleTier * {
        for (u32 i = 0; i < 2; ++i)
            if (s_titles[i].tier == tier) return &s_tiers[i];
        return nullptr;
    };
    g_gameCharCliSeam.Register(&chars);
    // {kit's tool kind, whether the second title is held, the chance shown}.
    const struct {
        // With both titles the values are 3 and 2, giving 50 - 3 * 5 = 35; without the second, 50
        // - 3 * 3 = 41. Tool kind 6 shows 0 even with both.
        u32 tool;
        bool both;
        u32 percent;
    } cases[] = {{2, true, 35}, {2, false, 41}, {6, true, 0}};
    for (const auto &c : cases) {
        // Set before the dialog opens, because the title lookup reads it from then on.
        s_second = c.both;
        Open({70, {71, 0, 0}, 80, c.tool, 5, 0, 1});
        Choose(0);
        TArray<wchar> text;
        FrameSendMessage(FrameGetChild(m_dialog, 3), CTLTEXTML_MSG_GET_CODED_TEXT, nullptr, &text);
        const wchar *name = g_uiItemCliSeam.Get()->itemCliGetName(71, 1, 0);
        // Compares the coded text, before any translation, so the check does not depend on
        // language data. A missing name becomes an empty string, since a null pointer could not be
        // encoded.
        const std::u16string expected(
            TextEncode(38528, {TextParamNumber(1, c.percent), TextParamCoded(10, name ? name : u"")}));
        EXPECT_EQ(std::u16string(text.Ptr()), expected) << c.tool << "/" << c.both;
        FrameDestroy(m_dialog);
    }
    // Puts the former table back before the local copy registered above goes out of scope.
    g_gameCharCliSeam.Register(before);
}

// The close query has to cancel the salvage and remove the dialog. Comparing the whole list shows
// that the removal adds no second cancel.
TEST_F(InvSalvageTest, ClosingCancelsOnce) {
    Open({70, {71, 0, 0}, 80, 2, 5, 0, 1});
    Calls();
    u32 veto = 0;
    Send(m_dialog, FRAME_MSG_QUERY_CLOSE, nullptr, &veto);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"ItemCliSalvageCancel"}));
    EXPECT_FALSE(FrameIsValid(m_dialog));
}

// The dialog can end by closing or by confirming, and either way exactly one request may go out.
// Two close queries in a row stand for a close that is asked for twice.
TEST_F(InvStorageTest, TheUpgradeDialogCancelsExactlyOnce) {
    Item(1, 2);
    Item(2, 8);
    Item(3, 8);
    static const u32 words[4] = {1, 2, 2, 3};
    const u32 dialog = FrameCreate(m_parent, 0, 39, InvUpgradeProc, (void *)words, u"InvUpgrade");
    Calls();
    Send(dialog, FRAME_MSG_QUERY_CLOSE, nullptr, nullptr);
    Send(dialog, FRAME_MSG_QUERY_CLOSE, nullptr, nullptr);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"ItemCliUpgradeCancel"}));
    const u32 applied = FrameCreate(m_parent, 0, 40, InvUpgradeProc, (void *)words, u"InvUpgrade");
    // Child 1 confirms. The list must hold the confirmation alone, so the dialog's removal
    // afterwards may not send a cancel.
    Click(applied, 1);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"ItemCliUpgradeConfirm"}));
    EXPECT_FALSE(FrameIsValid(applied));
}

// Accepting sends one request but does not close the window; that happens when the last of the two
// items has left bag 6.
TEST_F(InvStorageTest, ThePendingItemsCloseAtZero) {
    Item(61, 11);
    Item(62, 11);
    State().inventory.bags[6] = {61, 62};
    const u32 aux = FrameCreate(m_parent, 0, 41, InvAuxProc, nullptr, u"InvAuxiliary");
    Calls();
    Click(aux, 0);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"ItemCliAcceptAll"}));
    // The third word is the bag. The record for item 62 naming bag 3 must not be counted: after it
    // one item is still pending, and only the last record brings the count to 0.
    const u32 first[4] = {1, 61, 6, 0}, other[4] = {1, 62, 3, 1}, second[4] = {1, 62, 6, 1};
    FrameBroadcastMessage(UI_MSG_ITEM_MOVED, (void *)first, nullptr);
    FrameBroadcastMessage(UI_MSG_ITEM_MOVED, (void *)other, nullptr);
    EXPECT_TRUE(FrameIsValid(aux));
    FrameBroadcastMessage(UI_MSG_ITEM_MOVED, (void *)second, nullptr);
    EXPECT_FALSE(FrameIsValid(aux));
}

// The creation parameter 0 makes this the selector for index 0, which owns bits 0x03. The extra
// 0x04 belongs to index 1 and must not affect the mode.
TEST_F(InvStorageTest, TheVisibilitySelectorFollowsItsOwnBits) {
    State().statsVis = 0x03 | 0x04;
    const u32 cape =
        FrameCreate(m_parent, 0, 42, InvVisibilityStatusProc, (void *)(unsigned_ptr)0, u"VisCape");
    auto mode = [&] {
        u32 m = 99;
        FrameSendMessage(cape, INV_VIS_MSG_GET_MODE, nullptr, &m);
        return m;
    };
    EXPECT_EQ(mode(), 0u);
    // The first word says which bits changed and the second gives their new values. This one
    // clears 0x0C, outside the selector's own bits, so the mode stays 0.
    const u32 helm[2] = {0x0C, 0x00};
    FrameBroadcastMessage(UI_MSG_CHAR_VISIBILITY_FLAGS, (void *)helm, nullptr);
    EXPECT_EQ(mode(), 0u);
    // Of the selector's two bits only the low one remains, which is mode 2 for index 0.
    const u32 capeBits[2] = {0x03, 0x01};
    FrameBroadcastMessage(UI_MSG_CHAR_VISIBILITY_FLAGS, (void *)capeBits, nullptr);
    EXPECT_EQ(mode(), 2u);
    Calls();
    // Mode 2 is already in force, so choosing it sends nothing. Mode 6 has neither bit set, so the
    // single request carries value 0 with mask 3.
    for (u32 chosen : {2u, 6u}) {
        FrameNotifyData n{FrameGetChild(cape, 0), 0, 7, chosen, 0};
        Send(cape, FRAME_MSG_NOTIFY, &n, nullptr);
    }
    EXPECT_EQ(Requests(), (std::vector<std::string>{"CharCliSendOut85 0 3"}));
}

// Boxes 1 and 2 stand for preference flags 13 and 14. The flags start opposite to each other, so a
// mix-up of the two boxes would show in either direction.
TEST_F(InvStorageTest, WeaponSetKeysFollowTheirPreferences) {
    PrefSetFlag(13, 1);
    PrefSetFlag(14, 0);
    const u32 dialog = FrameCreate(m_parent, 0, 43, InvEquipSetProc, nullptr, u"InvEquipSet");
    u32 checked = 0;
    FrameSendMessage(FrameGetChild(dialog, 1), CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    // checked still holds 1 from the first box, so the second one has to write its 0.
    FrameSendMessage(FrameGetChild(dialog, 2), CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 0u);
    // Notification 7 is a box being ticked and 8 one being cleared. They are sent to the dialog
    // directly, and the two flags must have changed places afterwards.
    FrameNotifyData tick{FrameGetChild(dialog, 2), 2, 7, 0, 0}, clear{FrameGetChild(dialog, 1), 1, 8, 0, 0};
    Send(dialog, FRAME_MSG_NOTIFY, &tick, nullptr);
    Send(dialog, FRAME_MSG_NOTIFY, &clear, nullptr);
    EXPECT_EQ(PrefGetFlag(14), 1u);
    EXPECT_EQ(PrefGetFlag(13), 0u);
}

} // namespace invstorage_test
