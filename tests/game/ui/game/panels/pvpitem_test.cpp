// The PvP equipment window on the HUD bench's stand-in of the game view: its tables, when Create is on, what
// the create request carries, the confirmation boxes, and the upgrade lists' order and locked entries.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "game/gamemsg.h"
#include "game/ui/game/controls/gmctlcolorpick.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/account/acctcliint.h"
#include "game/mission/account/accttemplcode.h"
#include "game/ui/game/panels/pvpitem.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace pvpitem_test {

TEST(PvpItemTables, CreateAsksOrSendsByWhatIsWorn) {
    constexpr u32 PVP = ITEM_FLAG_PVP, BOUND = PVP_ITEM_DATA_FLAG_BOUND;
    struct Case {
        const char *what;
        PvpCreateInput in;
        PvpCreateStep step;
        u32 slot, last;
    } cases[] = {
        {"toggle cleared: slot 9, 255, no box", {true, false, false, 4, 11, 0, 0, 5}, PvpCreateStep::Send, 9, 255},
        {"ordinary piece worn: box 7", {true, true, false, 4, 11, 0, 0, 5}, PvpCreateStep::AskReplace, 4, 0},
        {"confirmed: sent", {true, true, true, 4, 11, 0, 0, 5}, PvpCreateStep::Send, 4, 0},
        {"bound PvP piece, other base: box 6", {false, true, false, 2, 11, PVP | BOUND, PVP | BOUND, 5},
         PvpCreateStep::AskBound, 2, 0},
        {"bound PvP piece kept: sent", {false, true, false, 2, 11, PVP | BOUND, PVP | BOUND, 0},
         PvpCreateStep::Send, 2, 0},
        {"PvP piece without the flag: sent", {false, true, false, 2, 11, PVP, 0, 5}, PvpCreateStep::Send, 2, 0},
        {"slot empty: sent", {false, true, false, 0, 0, 0, 0, 5}, PvpCreateStep::Send, 0, 0},
    };
    for (const Case &c : cases) {
        const PvpCreateDecision d = PvpCreateDecide(c.in);
        EXPECT_EQ(d.step, c.step) << c.what;
        EXPECT_EQ(d.equipSlot, c.slot) << c.what;
        EXPECT_EQ(d.last, c.last) << c.what;
    }
}

TEST(PvpItemTables, PagesSlotsAndUpgradeFits) {
    // The first page by the weapon worn in slot 0, else slot 1; page 3 without a weapon of the groups.
    const u32 firstPages[][3] = {{5, 0, 0}, {36, 0, 1}, {0, 39, 2}, {2, 12, 1}, {0, 0, 3}, {7, 0, 3}, {99, 12, 3}};
    for (const auto &c : firstPages) EXPECT_EQ(PvpFirstPage(c[0], c[1]), c[2]) << c[0] << " " << c[1];
    const u32 slots[][2] = {{0, 0}, {2, 1}, {3, 4}, {4, 2}, {5, 6}, {6, 3}, {7, 5}};
    for (const auto &c : slots) EXPECT_EQ(PvpPageGetSlot(c[0]), c[1]) << c[0];
    const u32 slotTypes[][2] = {{2, 7}, {3, 19}, {4, 16}, {5, 4}, {6, 13}, {0, 46}, {1, 46}, {7, 46}};
    for (const auto &c : slotTypes) EXPECT_EQ(PvpSlotGetItemType(c[0]), c[1]) << c[0];
    struct Fit {
        u32 list, target;
        bool fits;
    } fits[] = {{5, 5, true},   {5, 37, true},  {5, 41, false}, {16, 0, true},  {16, 37, false},
                {12, 39, true}, {12, 38, false}, {22, 41, true}, {26, 38, false}, {46, 3, true},
                {28, 28, true}, {28, 37, false}};
    for (const Fit &f : fits) EXPECT_EQ(PvpUpgradeFits(f.list, f.target), f.fits) << f.list << " " << f.target;
    EXPECT_EQ(PVP_DYE_PALETTE[0], 9u);
    EXPECT_EQ(PVP_DYE_PALETTE[7], 8u);
}

class PvpItemTest : public HudTest {
protected:
    static constexpr u32 AGENT = 7, INVENTORY = 50;
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        State().controlled = AGENT;
        State().playerInventory = INVENTORY;
        State().templates.pvpCharacter = 1;
        State().playerAgents[State().party.playerId] = AGENT;
    }
    void TearDown() override {
        if (m_frame && FrameIsValid(m_frame)) FrameDestroy(m_frame);
        HudTest::TearDown();
    }
    u32 OpenWindow() {
        m_frame = FrameCreate(m_host.View(), 0, 100, PvpItemCreateProc, nullptr, nullptr);
        FrameSetPosition(m_frame, {0, 0}, {700, 500});
        FrameUpdatePositions();
        return m_frame;
    }
    void Notify(u32 child, u32 code, u32 value = 0) {
        FrameNotifyParent(FrameGetChild(m_frame, child), code, value, 0);
    }
    std::vector<std::string> Creates() {
        std::vector<std::string> out;
        for (const std::string &call : Calls())
            if (call.rfind("ItemCliCreatePvpItem", 0) == 0) out.push_back(call);
        return out;
    }
    u32 m_frame = 0;
};

TEST_F(PvpItemTest, WithoutAPvpCharacterTheWindowStaysEmpty) {
    State().templates.pvpCharacter = 0;
    OpenWindow();
    for (u32 child : {PVP_CHILD_PICKER, PVP_CHILD_PAGES, PVP_CHILD_CREATE, PVP_CHILD_TOGGLE})
        EXPECT_EQ(FrameGetChild(m_frame, child), 0u) << child;
}

TEST_F(PvpItemTest, CreateWaitsForTheUnlocksAndTheRecordThenSendsOnce) {
    State().templates.pvpEquip[INVENTORY] = AccountTemplateEquipData{};
    OpenWindow();
    const u32 create = FrameGetChild(m_frame, PVP_CHILD_CREATE);
    ASSERT_NE(create, 0u);
    // Nothing worn: the window opens on page 3 (slot 4).
    EXPECT_EQ(CtlPageGetCurrent(FrameGetChild(m_frame, PVP_CHILD_PAGES)), 3);
    EXPECT_FALSE(FrameIsEnabled(create)) << "unlocks not known, record valid";
    FrameSendMessage(m_frame, UI_MSG_UNLOCK_PVP_ITEMS_CHANGED, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(create));
    // Keeping the worn (no) item: no toggle, the explanation instead; the request goes out with the dye of
    // picker index 0 (colour 9), slot 4 and "equip".
    Calls();
    Notify(PVP_CHILD_CREATE, 6);
    EXPECT_EQ(Creates(), std::vector<std::string>{"ItemCliCreatePvpItem 50 0 0 9 4 0"});
    EXPECT_FALSE(FrameIsEnabled(create));
    FrameSendMessage(m_frame, UI_MSG_EQUIP_SPEC_CHANGED, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(create));
}

TEST_F(PvpItemTest, ADyePickedOnThePageShownIsSelectedOnEveryPage) {
    State().templates.pvpEquip[INVENTORY] = AccountTemplateEquipData{};
    OpenWindow();
    const u32 pages = FrameGetChild(m_frame, PVP_CHILD_PAGES);
    ASSERT_EQ(CtlPageGetCurrent(pages), 3);
    auto dyeOf = [&](u32 page) { return FrameGetChild(CtlPageGetPageFrame(pages, (i32)page), PVP_PAGE_CHILD_DYE); };
    auto selection = [&](u32 page) {
        u32 index = 99;
        FrameSendMessage(dyeOf(page), GM_CTL_COLOR_PICK_MSG_GET_SELECTION, nullptr, &index);
        return index;
    };
    // A pick told by a page not shown changes nothing elsewhere.
    FrameNotifyParent(dyeOf(5), 6, 4, 0);
    EXPECT_EQ(selection(0), 0u);
    FrameNotifyParent(dyeOf(3), 6, 2, 0);
    for (u32 page = 0; page < PVP_PAGES; ++page)
        if (page != 3) EXPECT_EQ(selection(page), 2u) << page;
}

TEST_F(PvpItemTest, OrdinaryEquipmentInTheSlotIsReplacedOnlyAfterTheBox) {
    State().templates.pvpEquip[INVENTORY] = AccountTemplateEquipData{};
    State().equipped[INVENTORY][4] = 11;
    State().items[11].itemType = 16;
    OpenWindow();
    FrameSendMessage(m_frame, UI_MSG_UNLOCK_PVP_ITEMS_CHANGED, nullptr, nullptr);
    Calls();
    Notify(PVP_CHILD_CREATE, 6);
    EXPECT_TRUE(Creates().empty());
    ASSERT_NE(FrameGetChild(m_frame, PVP_CHILD_BOX_REPLACE), 0u);
    Notify(PVP_CHILD_BOX_REPLACE, DLG_MSG_NOTIFY_BTN_6);
    EXPECT_EQ(Creates(), std::vector<std::string>{"ItemCliCreatePvpItem 50 0 0 9 4 0"});
}

TEST_F(PvpItemTest, MadeButNotWornWhenTheToggleIsCleared) {
    // Ordinary body armour worn by a character of profession 4: the window opens on its page with the first
    // PvP piece (index 134) chosen, so the equip toggle shows. Cleared, Create asks nothing and sends the
    // piece for no slot (9) and not to be equipped (255).
    State().inventory.typeSlots[16] = 4;
    State().professions[AGENT] = {4, 0};
    State().templates.pvpEquip[INVENTORY] = AccountTemplateEquipData{};
    State().equipped[INVENTORY][4] = 11;
    State().items[11].itemType = 16;
    OpenWindow();
    FrameSendMessage(m_frame, UI_MSG_UNLOCK_PVP_ITEMS_CHANGED, nullptr, nullptr);
    const u32 toggle = FrameGetChild(m_frame, PVP_CHILD_TOGGLE);
    ASSERT_TRUE(FrameIsShown(toggle));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_frame, PVP_CHILD_EXPLANATION)));
    FrameSendMessage(toggle, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    ASSERT_EQ(CtlBtnIsChecked(toggle), 0u);
    Calls();
    Notify(PVP_CHILD_CREATE, 6);
    EXPECT_EQ(FrameGetChild(m_frame, PVP_CHILD_BOX_REPLACE), 0u);
    EXPECT_EQ(Creates(), std::vector<std::string>{"ItemCliCreatePvpItem 50 134 0 9 9 255"});
}

TEST_F(PvpItemTest, AnOutOfRangeRecordEntryIsDroppedBeforeThePageReadsIt) {
    // The body armour page of a character of profession 4 (two pieces in the synthetic table, the second
    // index 178). The server's record holds first an entry for the slot with unlock ids past the table,
    // then a sound one naming the second piece: the page preselects that piece.
    State().inventory.typeSlots[16] = 4;
    State().professions[AGENT] = {4, 0};
    AccountTemplateEquipData record{};
    record.itemCount = 2;
    record.item[0] = {4, 0, 3, {9999, 9999, 9999}, 0};
    record.item[1] = {4, 178, 0, {0, 0, 0}, 0};
    State().templates.pvpEquip[INVENTORY] = record;
    PvpPageCreate create{AGENT, 3};
    m_frame = FrameCreate(m_host.View(), 0, 100, PvpItemPageProc, &create, nullptr);
    FrameSendMessage(m_frame, PVP_PAGE_MSG_PRESELECT, nullptr, nullptr);
    i32 selection = -1;
    FrameSendMessage(FrameGetChild(m_frame, PVP_PAGE_CHILD_ITEMS), PVP_LIST_MSG_GET_SELECTION, nullptr, &selection);
    EXPECT_EQ(selection, 178);
}

} // namespace pvpitem_test

namespace pvpitem_test {

class PvpListTest : public PvpItemTest {
protected:
    u32 MakeList(u32 agent, u32 mask, u32 mode) {
        PvpListCreate create{agent, mask, mode};
        m_frame = FrameCreate(m_host.View(), 0, 101, PvpItemListProc, &create, nullptr);
        FrameSetPosition(m_frame, {0, 0}, {300, 400});
        return m_frame;
    }
    // The entries in list order.
    std::vector<PvpEntryState> Entries() {
        const u32 rows = CtlViewGetPage(FrameGetChild(m_frame, 1));
        std::vector<PvpEntryState> out;
        u32 frame = 0, code = 0;
        CtlFrameListGetItem(rows, CTL_FRAMELIST_FIRST, 0, &frame, &code);
        while (frame) {
            PvpEntryState state{};
            FrameSendMessage(frame, PVP_ENTRY_MSG_GET_STATE, nullptr, &state);
            out.push_back(state);
            const u32 at = code;
            frame = 0;
            CtlFrameListGetItem(rows, CTL_FRAMELIST_AFTER, at, &frame, &code);
        }
        return out;
    }
};

TEST_F(PvpListTest, LockedUpgradesComeLastGreyedAndNeverSelected) {
    MakeList(AGENT, PVP_UPGRADE_MASKS[0], PVP_LIST_MODE_UPGRADES);
    const PvpListTarget target{AGENT, 0, PVP_ITEM_TYPE_ANY, 0, 0};
    FrameSendMessage(m_frame, PVP_LIST_MSG_RETARGET, const_cast<PvpListTarget *>(&target), nullptr);
    const std::vector<PvpEntryState> entries = Entries();
    ASSERT_GE(entries.size(), 2u) << "the synthetic table has upgrades of the first kind for profession 0";
    // The no-upgrade entry leads; nothing is unlocked, so every other entry is locked, greyed and disabled,
    // in ascending sort key; hidden rows and rows of other kinds or professions are not listed.
    EXPECT_EQ(entries[0].index, 0u);
    EXPECT_EQ(entries[0].enabled, 1u);
    u32 lastKey = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        const PvpUnlockRow row = PvpUnlockGetRow(entries[i].index);
        EXPECT_FALSE(row.hidden) << entries[i].index;
        EXPECT_TRUE(row.flags & PVP_UPGRADE_MASKS[0]) << entries[i].index;
        EXPECT_TRUE(row.profession == 0 || row.profession == PVP_PROFESSION_NONE) << entries[i].index;
        EXPECT_EQ(entries[i].enabled, 0u);
        EXPECT_EQ(entries[i].nameColor, 0xFFB4B4B4u);
        EXPECT_GE(row.sortKey, lastKey);
        lastKey = row.sortKey;
    }
    FrameSendMessage(m_frame, PVP_LIST_MSG_SELECT, (void *)(unsigned_ptr)entries[1].index, nullptr);
    for (const PvpEntryState &e : Entries()) EXPECT_EQ(e.selected, 0u) << e.index;
    // The same target again keeps the entries and the selection.
    i32 before = -2, after = -2;
    FrameSendMessage(m_frame, PVP_LIST_MSG_GET_SELECTION, nullptr, &before);
    FrameSendMessage(m_frame, PVP_LIST_MSG_RETARGET, const_cast<PvpListTarget *>(&target), nullptr);
    FrameSendMessage(m_frame, PVP_LIST_MSG_GET_SELECTION, nullptr, &after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(Entries().size(), entries.size());
}

TEST_F(PvpListTest, AHerosArmourListHoldsOnlyTheWornPiece) {
    constexpr u32 HERO = 9, HERO_INVENTORY = 60;
    State().heroes = {HERO};
    State().heroInventories[HERO] = HERO_INVENTORY;
    State().equipped[HERO_INVENTORY][2] = 21;
    MakeList(HERO, 0xFFFFFFFF, PVP_LIST_MODE_ITEMS);
    for (u32 page = 3; page < PVP_PAGES; ++page) {
        const PvpListTarget target{HERO, page, PVP_ITEM_TYPE_ANY, (page % 2), PvpPageGetSlot(page)};
        FrameSendMessage(m_frame, PVP_LIST_MSG_RETARGET, const_cast<PvpListTarget *>(&target), nullptr);
        const std::vector<PvpEntryState> entries = Entries();
        ASSERT_EQ(entries.size(), 1u) << page;
        EXPECT_EQ(entries[0].index, 0u);
        EXPECT_EQ(entries[0].itemId, page == 4 ? 21u : 0u) << page;
    }
}

TEST_F(PvpListTest, TheWornPieceLeavingItsBagEmptiesEntryZero) {
    constexpr u32 HERO = 9, HERO_INVENTORY = 60, WORN = 21;
    State().heroes = {HERO};
    State().heroInventories[HERO] = HERO_INVENTORY;
    State().equipped[HERO_INVENTORY][2] = WORN;
    MakeList(HERO, 0xFFFFFFFF, PVP_LIST_MODE_ITEMS);
    const PvpListTarget target{HERO, 4, PVP_ITEM_TYPE_ANY, 1, PvpPageGetSlot(4)};
    FrameSendMessage(m_frame, PVP_LIST_MSG_RETARGET, const_cast<PvpListTarget *>(&target), nullptr);
    const u32 rows = CtlViewGetPage(FrameGetChild(m_frame, 1));
    const u32 image = FrameGetChild(CtlFrameListGetItemFrameId(rows, 0), 0);
    auto shows = [&] {
        u32 item = 99;
        FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM_ID, nullptr, &item);
        return item;
    };
    ASSERT_EQ(shows(), WORN);
    ASSERT_TRUE(CtlFrameListIsItemShown(rows, 0));
    // The item client tells that an item left its bag with {inventory, item, bag slot, slot}: another item
    // changes nothing; the worn piece taken off (bag slot 21 for the equipment) empties the image and, with
    // nothing worn in the slot, hides the entry.
    u32 other[4] = {HERO_INVENTORY, 22, 0, 3};
    FrameBroadcastMessage(UI_MSG_ITEM_MOVED, other, nullptr);
    EXPECT_EQ(shows(), WORN);
    EXPECT_TRUE(CtlFrameListIsItemShown(rows, 0));
    State().equipped[HERO_INVENTORY].erase(2);
    u32 moved[4] = {HERO_INVENTORY, WORN, 21, 2};
    FrameBroadcastMessage(UI_MSG_ITEM_MOVED, moved, nullptr);
    EXPECT_EQ(shows(), 0u);
    EXPECT_FALSE(CtlFrameListIsItemShown(rows, 0));
}

TEST_F(PvpListTest, ABaseItemListScrollsToItsSelectionOnceItsTextsAreReady) {
    // The body armour of the player's character (profession 4: two pieces in the synthetic table) in a list
    // too low for both; nothing is worn, so entry 0 is the empty slot, whose name has no detail line.
    State().inventory.typeSlots[16] = 4;
    MakeList(AGENT, 0xFFFFFFFF, PVP_LIST_MODE_ITEMS);
    FrameSetPosition(m_frame, {0, 0}, {300, 110});
    const PvpListTarget target{AGENT, 3, PVP_ITEM_TYPE_ANY, 4, 4};
    FrameSendMessage(m_frame, PVP_LIST_MSG_RETARGET, const_cast<PvpListTarget *>(&target), nullptr);
    const std::vector<PvpEntryState> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    ASSERT_EQ(entries[0].index, 0u);
    const u32 last = entries[2].index;
    FrameSendMessage(m_frame, PVP_LIST_MSG_SELECT, (void *)(unsigned_ptr)last, nullptr);
    const u32 view = FrameGetChild(m_frame, 1), rows = CtlViewGetPage(view);
    for (int i = 0; i < 30; ++i) {
        FrameUpdatePositions();
        Tick(0.05f);
    }
    CtlViewScrollData scroll{};
    CtlViewGetVScrollData(view, &scroll);
    EXPECT_GT(scroll.pos, 0) << "the list scrolled down to its last entry";
    // The selected entry now lies within the view's visible page.
    FrameRect rect{};
    CtlFrameListGetItemRect(rows, last, &rect);
    const float bottom = FrameMapPoint(rows, {rect.x0, rect.y0}, view).y;
    const float top = FrameMapPoint(rows, {rect.x0, rect.y1}, view).y;
    EXPECT_GE(bottom, -0.5f);
    EXPECT_LE(top, (float)scroll.pageSize + 0.5f);
}

TEST_F(PvpListTest, UnlockedUpgradesLeadTheLockedOnes) {
    // The first kind's upgrades of the synthetic table for profession 0, all locked; then the two listed last
    // are unlocked and a new list shows them first, enabled and selectable, the locked ones after them.
    const PvpListTarget target{AGENT, 0, PVP_ITEM_TYPE_ANY, 0, 0};
    MakeList(AGENT, PVP_UPGRADE_MASKS[0], PVP_LIST_MODE_UPGRADES);
    FrameSendMessage(m_frame, PVP_LIST_MSG_RETARGET, const_cast<PvpListTarget *>(&target), nullptr);
    const std::vector<PvpEntryState> locked = Entries();
    ASSERT_GE(locked.size(), 4u);
    const u32 a = locked[locked.size() - 2].index, b = locked.back().index;
    FrameDestroy(m_frame);
    TArray<u32> &bits = AccountCliGetUnlocks()->pvpUnlockBits;
    struct Relock {
        TArray<u32> &bits;
        ~Relock() { bits.SetCount(0); }
    } relock{bits};
    bits.SetCount(ITEM_PVP_UNLOCK_COUNT / 32 + 1);
    for (u32 i = 0; i < bits.Count(); ++i) bits[i] = 0;
    for (u32 index : {a, b}) bits[index / 32] |= 1u << (index % 32);
    MakeList(AGENT, PVP_UPGRADE_MASKS[0], PVP_LIST_MODE_UPGRADES);
    FrameSendMessage(m_frame, PVP_LIST_MSG_RETARGET, const_cast<PvpListTarget *>(&target), nullptr);
    const std::vector<PvpEntryState> entries = Entries();
    ASSERT_EQ(entries.size(), locked.size());
    std::vector<u32> order;
    for (const PvpEntryState &e : entries) order.push_back(e.index);
    EXPECT_EQ(order[0], 0u);
    EXPECT_EQ(order[1], a);
    EXPECT_EQ(order[2], b);
    for (size_t i = 1; i < entries.size(); ++i) EXPECT_EQ(entries[i].enabled, i <= 2 ? 1u : 0u) << order[i];
    FrameSendMessage(m_frame, PVP_LIST_MSG_SELECT, (void *)(unsigned_ptr)b, nullptr);
    i32 selection = -1;
    FrameSendMessage(m_frame, PVP_LIST_MSG_GET_SELECTION, nullptr, &selection);
    EXPECT_EQ(selection, (i32)b);
    EXPECT_EQ(Entries()[2].selected, 1u);
}

} // namespace pvpitem_test

namespace pvpitem_test {

// A page of the window on the software device over the kit's art: the selection frame sits around the
// selected base item and moves to the entry clicked. TN_UI_PICTURES=folder keeps the pictures.
class PvpPictureTest : public PvpItemTest {
protected:
    std::vector<u32> Picture(const std::string &name) {
        for (int i = 0; i < 3; ++i) {
            Tick(1.0f / 60);
            Render();
        }
        std::vector<u32> px = ReadPixels();
        Keep(px, name);
        return px;
    }
    // The item list's shown entries in list order.
    static std::vector<u32> ShownEntries(u32 list) {
        const u32 rows = CtlViewGetPage(FrameGetChild(list, 1));
        std::vector<u32> out;
        u32 frame = 0, code = 0;
        CtlFrameListGetShownItem(rows, CTL_FRAMELIST_FIRST, 0, &frame, &code);
        while (frame) {
            out.push_back(frame);
            const u32 at = code;
            frame = 0;
            CtlFrameListGetShownItem(rows, CTL_FRAMELIST_AFTER, at, &frame, &code);
        }
        return out;
    }
    // Near the right end of an entry at its middle, right of its texts (the image covers the left end): the
    // selection frame's middle part when the entry is selected (hovered or not), something else when not.
    static bool Framed(const std::vector<u32> &px, u32 entry) {
        const FrameRect r = FrameGetFrameRect(entry);
        const float x = r.x1 - 6, y = (r.y0 + r.y1) / 2;
        EXPECT_TRUE(x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT) << "the entry lies on the screen";
        if (!(x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT)) return false;
        const u32 c = PixelAt(px, (u32)x, (u32)y);
        return Near(c, GridColor(122681, 1, 1)) || Near(c, GridColor(122683, 1, 1));
    }
};

TEST_F(PvpPictureTest, TheSelectionFrameFollowsTheEntryClicked) {
    // The body armour page of the player's character on the whole test screen. Every page's item types go
    // to its slot; nothing is worn and the character's PvP record is empty, so the worn-piece entry hides
    // and the first base item is preselected. The synthetic table has two pieces for profession 4.
    for (u32 p = 0; p < PVP_PAGES; ++p)
        for (u32 type = 0; type < PVP_ITEM_TYPE_ANY; ++type)
            if (PvpPageAcceptsType(p, type)) State().inventory.typeSlots[type] = PvpPageGetSlot(p);
    State().professions[AGENT] = {4, 0};
    State().templates.pvpEquip[INVENTORY] = AccountTemplateEquipData{};
    PvpPageCreate create{AGENT, 3};
    m_frame = FrameCreate(m_host.View(), 0, 100, PvpItemPageProc, &create, nullptr);
    FrameSetPosition(m_frame, {0, 0}, {WIDTH, HEIGHT});
    FrameSendMessage(m_frame, PVP_PAGE_MSG_PRESELECT, nullptr, nullptr);
    FrameUpdatePositions();
    const u32 list = FrameGetChild(m_frame, PVP_PAGE_CHILD_ITEMS);
    const std::vector<u32> entries = ShownEntries(list);
    ASSERT_EQ(entries.size(), 2u);
    u32 first = 0, second = 0;
    FrameSendMessage(entries[0], PVP_ENTRY_MSG_GET_INDEX, nullptr, &first);
    FrameSendMessage(entries[1], PVP_ENTRY_MSG_GET_INDEX, nullptr, &second);
    i32 selection = -2;
    FrameSendMessage(list, PVP_LIST_MSG_GET_SELECTION, nullptr, &selection);
    ASSERT_EQ(selection, (i32)first);
    std::vector<u32> px = Picture("pvp_page_first");
    EXPECT_TRUE(Framed(px, entries[0]));
    EXPECT_FALSE(Framed(px, entries[1]));
    ClickFrame(entries[1]);
    FrameSendMessage(list, PVP_LIST_MSG_GET_SELECTION, nullptr, &selection);
    ASSERT_EQ(selection, (i32)second);
    px = Picture("pvp_page_second");
    EXPECT_FALSE(Framed(px, entries[0]));
    EXPECT_TRUE(Framed(px, entries[1]));
}

} // namespace pvpitem_test
