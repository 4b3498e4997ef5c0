// The skill bar: its grid and screen edge, what each slot tells its skill image (recharge, key label,
// darkening, the client's messages, a hot key changed unannounced), placing a skill from the skills window
// (a second copy moves, conflicts cleared lowest first with their notices), drags over a slot, and clicks
// by agent, map and the game view's suppressing state.
#include "game/const/constdefs.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace gmskillbar_test {

// The injected messages and expected calls below spell these ids out as 7 and 9, so a change here
// has to be made in those strings as well.
constexpr u32 CONTROLLED = 7, HERO = 9;

// What the slots told their images: {slot, message, value, second value}.
struct ImageMsg {
    u32 slot, msg;
    float a, b;
    // Lets whole vectors be compared with EXPECT_EQ. Values must match exactly, except that any
    // two infinities count as equal whatever their sign.
    bool operator==(const ImageMsg &o) const {
        const auto same = [](float x, float y) { return x == y || (std::isinf(x) && std::isinf(y)); };
        return slot == o.slot && msg == o.msg && same(a, o.a) && same(b, o.b);
    }
};
// Shared by all slots, in the order of sending, so a test can check the order across slots as
// well. SetUp and OpenBar empty it.
std::vector<ImageMsg> s_images;

// Sits in front of each slot's image as a subclass procedure. The image doesn't know its slot, so
// the number is taken from the child code of its parent frame. Every message goes on to the base
// procedure, so the image still works as usual.
i32 RecordImage(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 slot = FrameGetChildCode(FrameGetParent(hdr.frameId));
    switch (hdr.msgId) {
    case GM_CTL_SKIMAGE_MSG_RECHARGE:
    case GM_CTL_SKIMAGE_MSG_ADRENALINE_TIMER:
        if (data) {
            const float *f = (const float *)data;
            // A recharge carries two floats, remaining and total, but the adrenaline timer is read
            // as one; its second value is recorded as 0 and nothing past the first float is
            // touched.
            s_images.push_back({slot, hdr.msgId, f[0], hdr.msgId == GM_CTL_SKIMAGE_MSG_RECHARGE ? f[1] : 0});
        }
        break;
    // Adrenaline carries two integers, not floats, so they are read as u32 and then converted.
    case GM_CTL_SKIMAGE_MSG_ADRENALINE:
        if (data)
            s_images.push_back(
                {slot, hdr.msgId, (float)((const u32 *)data)[0], (float)((const u32 *)data)[1]});
        break;
    default:
        // In this range of messages the value is the data pointer itself, such as a skill id or an
        // on/off flag, so it is converted and not followed. Messages outside the range pass
        // unrecorded.
        if (hdr.msgId >= GM_CTL_SKIMAGE_MSG_CAPTURE && hdr.msgId <= GM_CTL_SKIMAGE_MSG_SET_SKILL)
            s_images.push_back({slot, hdr.msgId, (float)(u32)(unsigned_ptr)data, 0});
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Returns the lowest fitting id above after, or 0 when there is none; id 0 itself is never tried.
// Passing the last result as after continues the search, which gives tests distinct skills without
// fixed ids.
u32 FindSkill(const std::function<bool(const ConstSkill &)> &fits, u32 after = 0) {
    for (u32 id = after + 1; id < SKILLS; ++id)
        if (fits(*ConstSkillGet(id))) return id;
    return 0;
}

class GmSkillBarTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        s_images.clear();
        State().controlled = CONTROLLED;
        State().liveAgents = {CONTROLLED, HERO};
        State().heroes = {HERO};
    }
    // The map kind must be set before the bar opens. The agent is chosen before the images are
    // subclassed and the record is cleared last, so a test sees only messages it caused itself.
    u32 OpenBar(u32 mapKind, u32 agent = CONTROLLED) {
        State().mapKind = mapKind;
        m_bar = Open("skillbar", {0, 0, 400, 50});
        // A new bar already belongs to the controlled character; only another agent has to be
        // announced to it.
        if (agent != CONTROLLED)
            FrameSendMessage(m_bar, GM_SKILL_BAR_MSG_SET_AGENT, (void *)(unsigned_ptr)agent, nullptr);
        for (u32 i = 0; i < CHAR_SKILL_HOTKEYS_TEST; ++i)
            FrameSubclass(FrameGetChild(Slot(i), GM_SKILL_SLOT_CHILD_IMAGE), RecordImage, 0);
        s_images.clear();
        return m_bar;
    }
    u32 Slot(u32 i) const { return FrameGetChild(m_bar, i); }
    // Messages one slot sent of a kind.
    static std::vector<ImageMsg> Sent(u32 slot, u32 msg) {
        std::vector<ImageMsg> out;
        for (const ImageMsg &m : s_images)
            if (m.slot == slot && m.msg == msg) out.push_back(m);
        return out;
    }
    static void Announce(u32 agent) { Inject("UI_MSG_SKILL_BAR_CHANGED agent=" + std::to_string(agent)); }
    static constexpr u32 CHAR_SKILL_HOTKEYS_TEST = 8;
    u32 m_bar = 0;
};

TEST_F(GmSkillBarTest, GridsAndEdges) {
    struct Grid {
        float w, h;
        bool single;
        u32 columns, rows;
        float size;
    } grids[] = {
        {400, 50, false, 8, 1, 50},    {100, 100, false, 2, 4, 25}, // |1 - 0.5| beats |1 - 2|
        {50, 400, false, 1, 8, 50},    {400, 0, false, 8, 1, 0},
        {100, 100, true, 8, 1, 12.5f}, {200, 100, false, 4, 2, 50},
    };
    for (const Grid &g : grids) {
        // The grid with the proportions nearest the frame's wins, and the slot side is what fits
        // both ways: 200 x 100 matches 4 by 2 exactly, with 200 / 4 = 100 / 2 = 50. A single row
        // ignores the proportions, so 100 x 100 gives 8 by 1 with 100 / 8 = 12.5. A height of 0
        // must give size 0 and still a valid grid.
        const GmSkillBarGrid grid = GmSkillBarGetGrid(g.w, g.h, g.single);
        EXPECT_EQ(grid.columns, g.columns) << g.w << " x " << g.h;
        EXPECT_EQ(grid.rows, g.rows) << g.w << " x " << g.h;
        EXPECT_EQ(grid.size, g.size) << g.w << " x " << g.h;
    }
    struct Edge {
        // The values are x, y, width, height and the screen's width and height, with y counted
        // upward: a wide bar at y 500 of 600 is at the top. Wide bars take the bottom or top edge,
        // tall ones the left or right.
        FrameMsgMoved moved;
        u32 edge;
    } edges[] = {
        {{0, 0, 400, 50, 800, 600}, MODE_EDGE_BOTTOM},
        {{0, 500, 400, 50, 800, 600}, MODE_EDGE_TOP},
        {{0, 100, 50, 400, 800, 600}, MODE_EDGE_LEFT},
        {{700, 100, 50, 400, 800, 600}, MODE_EDGE_RIGHT},
    };
    for (const Edge &e : edges) EXPECT_EQ(GmSkillBarGetEdge(e.moved), e.edge) << e.moved.x0;
    // A tall bar in the right half of the screen takes the right edge; its slots follow (tips to the left).
    OpenBar(MISSION_MAP_GAME);
    // At 50 x 200 the proportion is 0.25, nearer to 1 by 8 (0.125) than to 2 by 4 (0.5), so the
    // slots form one column and slot 7 ends up lowest.
    FrameSetPosition(m_bar, {350, 50}, {50, 200});
    FrameUpdatePositions();
    GmSkillBarStatus status{};
    FrameSendMessage(m_bar, GM_SKILL_BAR_MSG_QUERY, nullptr, &status);
    EXPECT_EQ(status.modeEdge, (u32)MODE_EDGE_RIGHT);
    EXPECT_EQ(status.modeType, (u32)MODE_TYPE_LOCKED);
    const FrameRect slot0 = FrameGetFrameRect(Slot(0)), slot7 = FrameGetFrameRect(Slot(7));
    EXPECT_GT(slot0.y0, slot7.y0); // slot 0 at the top, rows filling downward
}

TEST_F(GmSkillBarTest, RechargeKeyLabelAndClientMessages) {
    const u32 skill =
        FindSkill([](const ConstSkill &s) { return s.recharge > 10 && s.recharge < 1000 && s.icon; });
    ASSERT_TRUE(skill);
    const float total = (float)ConstSkillGet(skill)->recharge;
    // The same skill sits on three hot keys, so only the copy number tells the slots apart; the
    // client messages further down depend on that.
    for (u32 h = 0; h < 3; ++h) {
        HudFake::Hotkey(CONTROLLED, h).skillId = skill;
        HudFake::Hotkey(CONTROLLED, h).copy = h;
    }
    // The largest i32 stands for a recharge without end: the slot passes on infinity for both the
    // remaining and the total time.
    HudFake::Hotkey(CONTROLLED, 1).rechargeMs = 0x7FFFFFFF;
    // Milliseconds here, seconds at the image: 4000 becomes 4. The total comes from the skill's
    // own recharge, which is above 10 by the choice of skill and so larger than the 4.
    HudFake::Hotkey(CONTROLLED, 2).rechargeMs = 4000;
    OpenBar(MISSION_MAP_GAME);
    // The slots read their hot keys again on this message. What they sent while the bar opened is
    // already cleared, so each one shows exactly one recharge.
    Announce(CONTROLLED);
    EXPECT_EQ(Sent(0, GM_CTL_SKIMAGE_MSG_RECHARGE),
              (std::vector<ImageMsg>{{0, GM_CTL_SKIMAGE_MSG_RECHARGE, 0, 0}}));
    EXPECT_EQ(Sent(1, GM_CTL_SKIMAGE_MSG_RECHARGE),
              (std::vector<ImageMsg>{{1, GM_CTL_SKIMAGE_MSG_RECHARGE, INFINITY, INFINITY}}));
    EXPECT_EQ(Sent(2, GM_CTL_SKIMAGE_MSG_RECHARGE),
              (std::vector<ImageMsg>{{2, GM_CTL_SKIMAGE_MSG_RECHARGE, 4, std::max(total, 4.0f)}}));
    // OS key 49 brings hot key action 164 (hot key 0); the new table is announced to the slots.
    s_images.clear();
    // The whole table is read, changed in one entry and set again, so the other keys keep their
    // actions. Slot 1 is told its key, 117, once more although only the key of slot 0 changed.
    u32 table[FRAME_KEY_COUNT];
    FrameKeyGetRemapTable(FRAME_KEY_COUNT, table);
    table[49] = 164;
    FrameKeySetRemapTable(FRAME_KEY_COUNT, table);
    EXPECT_EQ(Sent(0, GM_CTL_SKIMAGE_MSG_HOTKEY),
              (std::vector<ImageMsg>{{0, GM_CTL_SKIMAGE_MSG_HOTKEY, 49, 0}}));
    EXPECT_EQ(Sent(1, GM_CTL_SKIMAGE_MSG_HOTKEY),
              (std::vector<ImageMsg>{{1, GM_CTL_SKIMAGE_MSG_HOTKEY, 117, 0}}));
    // The client's messages reach the slot of their agent and skill copy, recharge times as remaining, total.
    s_images.clear();
    const std::string s = std::to_string(skill);
    // The message names the total first, but the image expects the remaining time first, hence 5,
    // 20 in the expected list.
    Inject("UI_MSG_SKILL_RECHARGE_SET agent=7 skill=" + s + " copy=0 total=20 remaining=5");
    Inject("UI_MSG_SKILL_CASTING agent=7 skill=" + s + " copy=0 on=1");
    Inject("UI_MSG_SKILL_CASTING agent=8 skill=" + s + " copy=0 on=1");       // another agent's
    Inject("UI_MSG_SKILL_HOTKEY_ACTIVE agent=7 skill=" + s + " copy=5 on=1"); // a copy on no hot key
    // This message names the hot key directly, without skill or copy, so it reaches slot 1
    // whatever skill lies there.
    Inject("UI_MSG_SKILL_HOTKEY_STATE agent=7 hotkey=1 on=1");
    // The whole record is compared, so the message for agent 8 and the one for copy 5 are also
    // shown to reach no slot.
    EXPECT_EQ(s_images, (std::vector<ImageMsg>{{0, GM_CTL_SKIMAGE_MSG_RECHARGE, 5, 20},
                                               {0, GM_CTL_SKIMAGE_MSG_ANIMATED, 1, 0},
                                               {1, GM_CTL_SKIMAGE_MSG_EFFECT0, 1, 0}}));
    // A hot key the client changed without a word is read again, not taken for a fault.
    s_images.clear();
    // Searching on from the first skill makes sure the hot key really changes to a different one.
    const u32 other = FindSkill([](const ConstSkill &r) { return r.icon != 0; }, skill);
    HudFake::Hotkey(CONTROLLED, 0).skillId = other;
    Inject("UI_MSG_SKILL_CASTING agent=7 skill=" + std::to_string(other) + " copy=0 on=1");
    // The slot must give its image the new skill and still deliver the casting message that made
    // it look, which the next check covers.
    EXPECT_EQ(Sent(0, GM_CTL_SKIMAGE_MSG_SET_SKILL),
              (std::vector<ImageMsg>{{0, GM_CTL_SKIMAGE_MSG_SET_SKILL, (float)other, 0}}));
    EXPECT_EQ(Sent(0, GM_CTL_SKIMAGE_MSG_ANIMATED).back().a, 1);
}

TEST_F(GmSkillBarTest, TheSkillsWindowDarkensItsButtons) {
    OpenBar(MISSION_MAP_OUTPOST); // outposts: the slots open the skills window
    // Agent 7 is the bar's own agent, so every slot gets a darkener and its image loses its
    // colour; the same message with agent 0 takes the darkeners away.
    Inject("UI_MSG_DECK_BUILDER_18B agent=7");
    for (u32 i = 0; i < 8; ++i) EXPECT_NE(FrameGetChild(Slot(i), GM_SKILL_SLOT_CHILD_DARKENER), 0u) << i;
    EXPECT_EQ(Sent(3, GM_CTL_SKIMAGE_MSG_DESATURATED),
              (std::vector<ImageMsg>{{3, GM_CTL_SKIMAGE_MSG_DESATURATED, 1, 0}}));
    Inject("UI_MSG_DECK_BUILDER_18B agent=0");
    EXPECT_EQ(FrameGetChild(Slot(3), GM_SKILL_SLOT_CHILD_DARKENER), 0u);
}

TEST_F(GmSkillBarTest, PlacingFromTheSkillsWindow) {
    // A second copy moves the skill when the character owns one.
    const u32 skill = FindSkill([](const ConstSkill &s) {
        return !(s.flags & (SKILLFLAG_ELITE | SKILLFLAG_LIMIT_TWO | SKILLFLAG_NO_LINK)) && s.id != 3068 &&
               s.title == TITLES;
    });
    ASSERT_TRUE(skill);
    // With one copy owned and that copy on hot key 3, the drop on slot 5 can't add a second: hot
    // key 3 is cleared first, then 5 is set.
    State().copies[skill] = 1;
    HudFake::Hotkey(CONTROLLED, 3).skillId = skill;
    OpenBar(MISSION_MAP_OUTPOST);
    // Hot keys run from 0 to 7, so the index 8 marks a skill that comes from the skills window and
    // not from a bar.
    const GmSkillDragPayload payload{skill, CONTROLLED, 8};
    FrameDragTargetMsg drop{0, 0, GM_CTL_SKILL_DRAG_KIND, &payload, nullptr, 0, 0};
    Calls();
    FrameMsgSend(FrameFromId(Slot(5)), FRAME_MSG_DROP, &drop, nullptr);
    const std::string s = std::to_string(skill);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CharCliSkillSetHotkey 7 3 0 0",
                                                 "CharCliSkillSetHotkey 7 5 " + s + " 0"}));

    // Conflicts are cleared lowest first; only a removed skill limited to two on a bar writes a notice.
    const u32 elite = FindSkill([](const ConstSkill &s) {
        return (s.flags & SKILLFLAG_ELITE) && !(s.flags & (SKILLFLAG_LIMIT_TWO | SKILLFLAG_NO_LINK)) &&
               s.title == TITLES;
    });
    const u32 eliteLimited = FindSkill([](const ConstSkill &s) {
        return (s.flags & SKILLFLAG_ELITE) && (s.flags & SKILLFLAG_LIMIT_TWO) &&
               !(s.flags & SKILLFLAG_NO_LINK) && s.title == TITLES;
    });
    u32 limited[3] = {};
    // Each search starts above the id found last, so the three skills are different ones.
    for (u32 i = 0, after = 0; i < 3; ++i)
        after = limited[i] = FindSkill(
            [](const ConstSkill &s) {
                return (s.flags & SKILLFLAG_LIMIT_TWO) &&
                       !(s.flags & (SKILLFLAG_ELITE | SKILLFLAG_NO_LINK)) && s.title == TITLES;
            },
            after);
    ASSERT_TRUE(elite && eliteLimited && limited[2]);
    // The bar is destroyed before the hot keys change and a new one opened afterwards, so its
    // slots start from the new layout and not from the first part's.
    FrameDestroy(m_bar);
    State().bars.clear();
    State().copies = {{eliteLimited, 1}};
    // The skill being placed is both elite and limited, so it conflicts in two ways: with the
    // elite on hot key 2 and with the limited ones. Of those only hot key 5 is cleared, while 6
    // and 7 keep theirs.
    HudFake::Hotkey(CONTROLLED, 7).skillId = limited[0];
    HudFake::Hotkey(CONTROLLED, 6).skillId = limited[1];
    HudFake::Hotkey(CONTROLLED, 5).skillId = limited[2]; // the third limited skill: in conflict
    HudFake::Hotkey(CONTROLLED, 2).skillId = elite;      // a second elite: in conflict
    OpenBar(MISSION_MAP_OUTPOST);
    const GmSkillDragPayload place{eliteLimited, CONTROLLED, 8};
    // The drop message from the first part is used again; only its payload pointer changes, and
    // the payload has to live until the message is sent.
    drop.payload = &place;
    Calls();
    FrameMsgSend(FrameFromId(Slot(0)), FRAME_MSG_DROP, &drop, nullptr);
    // Hot key 2 is cleared without a notice and 5 with one, and the new skill is set last, when
    // nothing on the bar conflicts with it any more.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"CharCliSkillSetHotkey 7 2 0 0", "CharCliSkillSetHotkey 7 5 0 0",
                                        "CommCliWriteChannel 10 72196",
                                        "CharCliSkillSetHotkey 7 0 " + std::to_string(eliteLimited) + " 0"}));
}

TEST_F(GmSkillBarTest, DragsOverASlot) {
    // Two different skills: a lies on the slot under the drag, b is the one usually dragged, so
    // dragging a tests the slot's refusal of its own skill.
    const u32 a = FindSkill([](const ConstSkill &s) { return s.icon != 0; });
    const u32 b = FindSkill([](const ConstSkill &s) { return s.icon != 0; }, a);
    HudFake::Hotkey(CONTROLLED, 4).skillId = a;
    struct Case {
        u32 map, kind;
        GmSkillDragPayload payload;
        i32 accept;
    } cases[] = {
        {MISSION_MAP_GAME, GM_CTL_SKILL_DRAG_KIND, {b, CONTROLLED, 2}, 3}, // bar to bar: accepted
        {MISSION_MAP_GAME, GM_CTL_SKILL_DRAG_KIND, {b, CONTROLLED, 8}, 0}, // the skills window in a game map
        {MISSION_MAP_OUTPOST, GM_CTL_SKILL_DRAG_KIND, {b, CONTROLLED, 8}, 3}, // ... and in an outpost
        {MISSION_MAP_OUTPOST, GM_CTL_SKILL_DRAG_KIND, {a, CONTROLLED, 8}, 0}, // the slot's own skill
        {MISSION_MAP_OUTPOST, GM_CTL_SKILL_DRAG_KIND, {b, HERO, 2}, 0},       // another agent's
        {MISSION_MAP_OUTPOST, 5, {b, CONTROLLED, 2}, 0},                      // an item drag passing over
    };
    for (const Case &c : cases) {
        if (m_bar) FrameDestroy(m_bar);
        OpenBar(c.map);
        // Starts at -1, which is neither answer, so an expected 0 can only come from the slot
        // having refused the drag itself.
        i32 accept = -1;
        FrameDragTargetMsg over{0, 0, c.kind, &c.payload, &accept, 0, 0};
        FrameMsgSend(FrameFromId(Slot(4)), FRAME_MSG_DRAG_OVER, &over, nullptr);
        EXPECT_EQ(accept, c.accept) << c.map << " " << c.payload.skillId << " " << c.payload.hotkeyIndex;
        // The slot sends its image the selected state exactly once either way: 1 when it accepts
        // and 0 when it refuses, so a refused drag also clears a highlight.
        EXPECT_EQ(Sent(4, GM_CTL_SKIMAGE_MSG_SELECTED),
                  (std::vector<ImageMsg>{{4, GM_CTL_SKIMAGE_MSG_SELECTED, c.accept ? 1.0f : 0.0f, 0}}));
    }
}

TEST_F(GmSkillBarTest, ClicksByAgentMapAndSuppressingState) {
    const u32 skill = FindSkill([](const ConstSkill &s) { return s.target == 0 && s.icon; });
    ASSERT_TRUE(skill);
    // Both agents carry the skill on hot key 2, so the cases differ only in agent, map,
    // suppressing state and active flag.
    for (u32 agent : {CONTROLLED, HERO}) HudFake::Hotkey(agent, 2).skillId = skill;
    // Only the hero's plain use of a hot key passes on the selected target 23; the controlled
    // character's call has 0 in its place.
    State().manualTarget = 23;
    struct Case {
        u32 map, agent;
        i32 suppressing;
        u32 active;
        std::vector<std::string> calls, heard;
    } cases[] = {
        {MISSION_MAP_GAME, CONTROLLED, 0, 0, {"CharCliUseSkill 7 2 0 0"}, {}},
        {MISSION_MAP_GAME, CONTROLLED, 1, 0, {"CharCliUseSkill 7 2 0 0"}, {}}, // only heroes toggle
        {MISSION_MAP_GAME, HERO, 1, 0, {"CharCliSendCommanderSkill 9 2"}, {}},
        {MISSION_MAP_GAME, HERO, 0, 0, {"CharCliSkillUseHotkey 9 2 23"}, {}},
        {MISSION_MAP_GAME, HERO, 0, 1, {"CharCliSkillStopActive 9 2"}, {}},
        {MISSION_MAP_OUTPOST, CONTROLLED, 0, 0, {}, {"deck builder 7"}},
        {MISSION_MAP_OUTPOST, HERO, 1, 0, {"CharCliSendCommanderSkill 9 2"}, {}},
    };
    for (const Case &c : cases) {
        if (m_bar) FrameDestroy(m_bar);
        OpenBar(c.map, c.agent);
        HudHost::s_suppressing = c.suppressing;
        HudFake::Hotkey(c.agent, 2).active = c.active;
        // Both records are emptied after the bar has opened and the state is set, so only the
        // click itself is compared.
        Calls();
        Heard();
        // Button down and up fall on the same point in the middle of slot 2, which makes it a
        // click and not a drag.
        const FrameRect r = FrameGetFrameRect(Slot(2));
        Down((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        Up((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        EXPECT_EQ(Calls(), c.calls) << c.map << " " << c.agent << " " << c.suppressing;
        EXPECT_EQ(Heard(), c.heard) << c.map << " " << c.agent << " " << c.suppressing;
    }
    // The suppressing state is static and outlives this test's host, so it is put back for the
    // tests that follow.
    HudHost::s_suppressing = 0;
}

} // namespace gmskillbar_test
