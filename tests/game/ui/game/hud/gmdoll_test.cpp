// The agent doll: the figure's messages it sends, recorded by a class pushed on the figure (child 1) in the
// place of the game view's character doll: the agent's equipment, a costume's weapon slots, the cape and the
// parts it hides, the display bits, the poses; items and gold dropped on it.
#include "game/const/constdefs.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/hud/gmdoll.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace gmdoll_test {

std::vector<std::string> s_figure;
u32 s_dropped[2];

// What the figure gets, one line a message.
i32 FigureRecorder(const FrameMsgHdr &hdr, void *data, void *out) {
    char line[96];
    switch (hdr.msgId) {
    case DOLL_FIGURE_MSG_SUMMARY:
    case DOLL_FIGURE_MSG_BACKGROUND:
    case DOLL_FIGURE_MSG_MODEL:
    case DOLL_FIGURE_MSG_MODEL_ALT:
    case DOLL_FIGURE_MSG_77: snprintf(line, sizeof(line), "%u %s", hdr.msgId, data ? "data" : "none"); break;
    case DOLL_FIGURE_MSG_CAPE:
        snprintf(line, sizeof(line), "79 %s",
                 data ? (*(const u8 *)data == 0xCA ? "override" : "guild") : "none");
        break;
    case DOLL_FIGURE_MSG_OFFSET: snprintf(line, sizeof(line), "73 %d", (int)(intptr_t)data); break;
    case DOLL_FIGURE_MSG_SLOT: {
        const GmDollSlot &s = *(const GmDollSlot *)data;
        snprintf(line, sizeof(line), "76 %u %u", s.itemId, s.slot);
        break;
    }
    case DOLL_FIGURE_MSG_HIDE: {
        const GmDollHide &h = *(const GmDollHide *)data;
        snprintf(line, sizeof(line), "81 %d 0x%x", h.which, h.hide);
        break;
    }
    case DOLL_FIGURE_MSG_POSE: {
        const GmDollPose &p = *(const GmDollPose *)data;
        snprintf(line, sizeof(line), "82 %u %u", p.kind, p.value);
        break;
    }
    case DOLL_FIGURE_MSG_PART: {
        const GmDollPart &p = *(const GmDollPart *)data;
        snprintf(line, sizeof(line), "83 %u %u %u", p.part, p.value, p.extra);
        break;
    }
    default: return FrameCallBaseProc(hdr, data, out);
    }
    s_figure.push_back(line);
    return 0;
}

i32 DropListener(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_EQUIP_DROP) {
        s_dropped[0] = ((const UiMsgEquipDrop *)data)->itemId;
        s_dropped[1] = ((const UiMsgEquipDrop *)data)->agentId;
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class GmDollTest : public HudTest {
protected:
    static constexpr u32 PLAYER = 7, HERO = 8, PET = 9;

    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        s_figure.clear();
        State().controlled = PLAYER;
        State().heroes = {HERO};
        State().liveAgents = {PLAYER, HERO, PET};
        State().playerInventory = 100;
        State().heroInventories[HERO] = 200;
        State().equipped[100] = {{0, 31}, {4, 32}};
        State().equipped[200] = {{0, 41}};
        State().mapKind = MISSION_MAP_OUTPOST;
        State().mapId = MISSIONS;
    }
    u32 Doll(u32 styles = 0) {
        const u32 doll = FrameCreate(m_host.View(), styles, 170, GmAgentDollProc, nullptr, nullptr);
        FrameSetPosition(doll, {10, 10}, {100, 200});
        FrameSubclass(FrameGetChild(doll, AGENT_DOLL_CHILD_FIGURE), FigureRecorder, 0);
        return doll;
    }
    static std::vector<std::string> Figure() {
        std::vector<std::string> out;
        out.swap(s_figure);
        return out;
    }
    static i32 DragOver(u32 doll, u32 kind, u32 item) {
        i32 accept = -1;
        FrameDragTargetMsg drag{0, 0, kind, &item, &accept, 0, 0};
        FrameMsgSend(FrameFromId(doll), FRAME_MSG_DRAG_OVER, &drag, nullptr); // as the mouse layer sends it
        return accept;
    }
    static void Set(u32 doll, u32 agent) {
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT, (void *)(unsigned_ptr)agent, nullptr);
    }
};

TEST_F(GmDollTest, TheAgentsEquipmentModelCapeAndDisplayBits) {
    State().statsVis = 0xFF & ~0x8; // outposts: the part of bit 0x8 hidden
    State().hasGuildCape = true;
    State().equipped[100][5] = 33;
    State().hiddenItems = {33}; // equipped but not shown on the character: the figure gets 0
    const u32 doll = Doll();
    Set(doll, PLAYER);
    std::vector<std::string> expected;
    for (u32 slot = 0; slot < 9; ++slot) expected.push_back("76 0 " + std::to_string(slot));
    for (const char *line : {"74 none", "71 data", "79 guild", "81 -1 0x2", "76 31 0", "76 0 1", "76 0 2",
                             "76 0 3", "76 32 4", "76 0 5", "76 0 6", "76 0 7", "76 0 8"})
        expected.push_back(line);
    EXPECT_EQ(Figure(), expected);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(doll, AGENT_DOLL_CHILD_FIGURE)));
    EXPECT_EQ(Calls(), std::vector<std::string>{"AvMakeCharDoll 7"});
    // In a game map the other bits count.
    State().mapKind = MISSION_MAP_GAME;
    State().statsVis = 0xFF & ~0x41;
    Inject("UI_MSG_GUILD_CHANGED");
    FrameBroadcastMessage(UI_MSG_CHAR_VISIBILITY_FLAGS, nullptr, nullptr);
    EXPECT_EQ(Figure(), (std::vector<std::string>{"79 guild", "81 -1 0x9"}));
    // A cape of its own: shown, and the parts of bits 2 and 3 always hidden (bit 0 shown).
    u8 cape[28] = {0xCA};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_CAPE, cape, nullptr);
    EXPECT_EQ(Figure(), (std::vector<std::string>{"79 override", "81 -1 0xc"}));
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_CAPE, nullptr, nullptr);
    EXPECT_EQ(Figure(), (std::vector<std::string>{"79 guild", "81 -1 0x9"}));
    // Equipment of its inventory only.
    const u32 changed[4] = {100, 55, 2, 1}, hidden[4] = {100, 56, 3, 0}, other[4] = {200, 57, 2, 1};
    FrameBroadcastMessage(UI_MSG_EQUIPMENT_CHANGED, (void *)changed, nullptr);
    FrameBroadcastMessage(UI_MSG_EQUIPMENT_CHANGED, (void *)hidden, nullptr);
    FrameBroadcastMessage(UI_MSG_EQUIPMENT_CHANGED, (void *)other, nullptr);
    const u32 off[3] = {100, 55, 2};
    FrameBroadcastMessage(UI_MSG_ITEM_UNEQUIPPED, (void *)off, nullptr);
    EXPECT_EQ(Figure(), (std::vector<std::string>{"76 55 2", "76 0 3", "76 0 2"}));
    // Poses: kind 3 with a value lowers the figure.
    const GmDollPose sit{3, 1}, stand{3, 0};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_POSE, (void *)&sit, nullptr);
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_POSE, (void *)&stand, nullptr);
    EXPECT_EQ(Figure(), (std::vector<std::string>{"82 3 1", "73 -144", "82 3 0", "73 0"}));
    // No agent: the figure hides, its slots cleared.
    Set(doll, 0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(doll, AGENT_DOLL_CHILD_FIGURE)));
    EXPECT_EQ(Figure().size(), 9u);
}

TEST_F(GmDollTest, ACostumeLimitsTheFigureToTheWeaponSlots) {
    State().costumes[HERO] = {};
    State().costumeParts[HERO] = {{1, {5, 6}}, {4, {7, 8}}};
    State().equipped[200] = {{0, 41}, {1, 42}, {3, 43}};
    const u32 doll = Doll();
    Set(doll, HERO);
    std::vector<std::string> figure = Figure();
    figure.erase(figure.begin(), figure.begin() + 9); // the cleared slots
    EXPECT_EQ(figure, (std::vector<std::string>{"74 none", "71 data", "83 1 5 6", "83 4 7 8", "79 none",
                                                "81 -1 0x0", "76 41 0", "76 42 1"}));
}

TEST_F(GmDollTest, DropsOfItemsAndGold) {
    State().items[50].canEquip = 1, State().items[50].mask = 0x1;  // a weapon
    State().items[51].canEquip = 1, State().items[51].mask = 0x10; // chest armour
    State().items[52].mask = 0x1;                                  // cannot be equipped
    const u32 player = Doll(), hero = Doll(), pet = Doll();
    Set(player, PLAYER);
    Set(hero, HERO);
    Set(pet, PET);
    struct Case {
        u32 doll, kind, item;
        i32 accept;
    };
    const Case cases[] = {
        {player, DRAG_KIND_ITEM, 50, AGENT_DOLL_ACCEPT_ITEM},
        {player, DRAG_KIND_ITEM, 51, AGENT_DOLL_ACCEPT_ITEM},
        {hero, DRAG_KIND_ITEM, 50, AGENT_DOLL_ACCEPT_ITEM},
        {hero, DRAG_KIND_ITEM, 51, 0},
        {player, DRAG_KIND_ITEM, 52, 0},
        {pet, DRAG_KIND_ITEM, 50, 0},
        {player, DRAG_KIND_GOLD, 0, 0},
        {player, 8, 50, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DragOver(c.doll, c.kind, c.item), c.accept) << c.doll << " " << c.kind << " " << c.item;
    // Gold: while some can be withdrawn from storage, onto the player's doll only.
    State().goldStorage = 500;
    EXPECT_EQ(DragOver(player, DRAG_KIND_GOLD, 0), (i32)AGENT_DOLL_ACCEPT_GOLD);
    EXPECT_EQ(DragOver(hero, DRAG_KIND_GOLD, 0), 0);
    // A dropped item is offered to be equipped.
    const u32 listener = FrameCreate(m_host.View(), 0, 171, DropListener, nullptr, nullptr);
    FrameRegisterMessage(listener, UI_MSG_EQUIP_DROP);
    u32 item = 50;
    i32 accept = 0;
    FrameDragTargetMsg drop{0, 0, DRAG_KIND_ITEM, &item, &accept, 0, 0};
    FrameMsgSend(FrameFromId(hero), FRAME_MSG_DROP, &drop, nullptr);
    EXPECT_EQ(s_dropped[0], 50u);
    EXPECT_EQ(s_dropped[1], (u32)HERO);
}

} // namespace gmdoll_test
