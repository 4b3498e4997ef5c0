// The deck builder on the HUD bench's stand-in of the game view: what it shows on deck maps, its profession
// list and title, the agent it announces and answers; the skills page's fillings (known skills with their
// copies, the sealed deck and its profession filter, a hero's unlocks, a deck map's bar), its sealed-deck
// messages, the tip over an empty list, the view toggle and the selection it keeps per agent.
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlview.h"
#include "game/const/programmer/constsealeddeck.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlsmall.h"
#include "tests/game/ui/game/deck/decktestutil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace deck_test {

// With this flag at 1 the skills page shows the skill list and the skill bar; at 0 it shows the
// strip in their place. Tests that depend on the layout set it before opening the window.
constexpr u32 PREF_FLAG_LIST_VIEW = 12;

// Drives one deck builder window through messages. OpenDeck must run first: it stores the window's
// id, and the other helpers look their frames up from that id on each call, because children such
// as the empty tip come and go while the window is open.
class DeckBuilderTest : public DeckTest {
protected:
    // The create parameter is a pointer, so the agent is kept in a member that outlives the call.
    // Agent 0 passes null instead of a pointer to 0.
    u32 OpenDeck(u32 agent = 0) {
        m_agent = agent;
        return m_deck = Open(DLG_DECK_BUILDER, GmDeckBuilderProc, u"DeckBuilder", agent ? &m_agent : nullptr);
    }
    u32 Child(u32 code) const { return FrameGetChild(m_deck, code); }
    u32 Page() const { return Child(DECK_CHILD_SKILLS_PAGE); }
    u32 PageChild(u32 code) const { return FrameGetChild(Page(), code); }
    u32 List() const { return PageChild(DECK_PAGE_CHILD_SKILL_LIST); }
    // The agent id travels as the pointer value itself, not as an address of it. It goes straight
    // to the skills page, past the window around it.
    void ShowAgent(u32 agent) {
        FrameSendMessage(Page(), DECK_MSG_SET_AGENT, (void *)(unsigned_ptr)agent, nullptr);
    }
    GmDeckParams Params() const {
        GmDeckParams params{};
        FrameSendMessage(Page(), DECK_PAGE_MSG_GET_PARAMS, nullptr, &params);
        return params;
    }
    // Values come back in the order of the list, so a comparison checks the order as well as the
    // choice.
    std::vector<u32> ProfessionValues() const {
        std::vector<u32> values;
        const u32 list = Child(DECK_CHILD_PROFESSIONS);
        for (u32 i = 0; i < CtlDropListGetCount(list); ++i)
            values.push_back(CtlDropListGetItemValue(list, i));
        return values;
    }
    // A filling for controlled agent 7, the same one SetUp puts in the state. The rest stays zero:
    // no hero, no deck map, no counterparts and a sealed deck of size 0, so a test sets only what
    // it is about.
    static GmDeckFillInput Input(u32 agent) {
        GmDeckFillInput input{};
        input.agentId = agent;
        input.controlledId = 7;
        return input;
    }

    u32 m_agent = 0;
    u32 m_deck = 0;
};

TEST_F(DeckBuilderTest, ADeckMapShowsOnlyTheSkillsPage) {
    for (u32 deckMode : {0u, 1u}) {
        State().deck.deckMode = deckMode;
        ASSERT_NE(OpenDeck(7), 0u);
        for (u32 code : {DECK_CHILD_ATTRIB_PANEL, DECK_CHILD_PROFESSIONS, DECK_CHILD_BORDER,
                         DECK_CHILD_CAPTION, DECK_CHILD_ROSTER, DECK_CHILD_TEMPLATE_MENU}) {
            // The children exist in both modes and only their visibility differs. Shown is false
            // for id 0 too, so without this check a missing child would pass for a hidden one in
            // deck mode 1.
            ASSERT_NE(Child(code), 0u) << code;
            EXPECT_EQ(Shown(Child(code)), deckMode == 0) << "deck mode " << deckMode << " child " << code;
        }
        EXPECT_TRUE(Shown(Page()));
        // Each round opens its window under the recorder at the same child code, so the old one
        // has to go first.
        FrameDestroy(m_deck);
    }
}

TEST_F(DeckBuilderTest, TheProfessionListWorksOnlyInOutpostsWithTwoChoices) {
    // Bit n of the mask stands for profession n. Agent 7 has primary 1 and secondary 0, so in the
    // last case bits 0, 1 and 3 give {0, 3}: bit 1 is dropped as the primary, and the 0 is there
    // because it is the current secondary, as the first case shows with no bits at all. The list
    // is enabled only in an outpost with two values or more.
    struct Case {
        u32 mapKind, bits;
        std::vector<u32> values;
        bool enabled;
    } cases[] = {
        {MISSION_MAP_OUTPOST, 0, {0}, false},
        {MISSION_MAP_OUTPOST, 1u << 5, {0, 5}, true},
        {MISSION_MAP_GAME, 1u << 5, {0, 5}, false},
        // The primary and profession 0 are never offered as secondaries.
        {MISSION_MAP_OUTPOST, (1u << 1) | (1u << 3) | 1u, {0, 3}, true},
    };
    for (const Case &c : cases) {
        State().mapKind = c.mapKind;
        State().templates.secondaryBits[7] = c.bits;
        ASSERT_NE(OpenDeck(7), 0u);
        EXPECT_EQ(ProfessionValues(), c.values) << c.mapKind << " " << c.bits;
        EXPECT_EQ(FrameIsEnabled(Child(DECK_CHILD_PROFESSIONS)), c.enabled) << c.mapKind << " " << c.bits;
        FrameDestroy(m_deck);
    }
}

TEST_F(DeckBuilderTest, AChosenProfessionIsSentAndTheSecondaryIsSelected) {
    State().professions[7] = {1, 5};
    State().templates.secondaryBits[7] = (1u << 5) | (1u << 6);
    ASSERT_NE(OpenDeck(7), 0u);
    const u32 list = Child(DECK_CHILD_PROFESSIONS);
    // "None" is offered only while it is the secondary.
    EXPECT_EQ(ProfessionValues(), (std::vector<u32>{5, 6}));
    // The selection is an index: 0 is the first item, profession 5.
    EXPECT_EQ(CtlDropListGetSelection(list), 0);
    Calls();
    // Plays the list's own notification for index 1. The message sent must carry the value behind
    // that index, profession 6, and not the index.
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, 1, 0);
    EXPECT_EQ(Sent("CharCliSendSecondProfession"),
              (std::vector<std::string>{"CharCliSendSecondProfession 7 6"}));
    // The client's answer rebuilds the list for the shown agent only.
    State().professions[7] = {1, 6};
    // The state already holds the new secondary when agent 8's message arrives. A selection that
    // stays at 0 therefore shows that the message was ignored, not that there was nothing new to
    // read.
    const u32 other[3] = {8, 1, 2};
    Broadcast(UI_MSG_AGENT_PROFESSIONS_SET, other);
    EXPECT_EQ(CtlDropListGetSelection(list), 0);
    const u32 mine[3] = {7, 1, 6};
    Broadcast(UI_MSG_AGENT_PROFESSIONS_SET, mine);
    EXPECT_EQ(CtlDropListGetSelection(list), 1);
}

TEST_F(DeckBuilderTest, AHeroMayTakeEveryOtherProfession) {
    State().heroes.insert(20);
    State().professions[20] = {2, 4};
    ASSERT_NE(OpenDeck(7), 0u);
    // The roster's notification 6 with value 20 makes the window show the hero, which the next
    // message confirms before the list is read.
    FrameNotifyParent(Child(DECK_CHILD_ROSTER), 6, 20, 0);
    u32 shown = 0;
    FrameSendMessage(m_deck, DECK_MSG_GET_AGENT, nullptr, &shown);
    ASSERT_EQ(shown, 20u);
    // No secondary bits are set for agent 20, yet 1 to 10 are offered without the primary 2. The 0
    // is absent because the secondary is 4.
    EXPECT_EQ(ProfessionValues(), (std::vector<u32>{1, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(DeckBuilderTest, TheWindowAnnouncesItsAgentAndClosingAnnouncesNone) {
    ASSERT_NE(OpenDeck(7), 0u);
    // Events empties the record as it reads it, so the check after closing sees only what closing
    // announced.
    EXPECT_EQ(Events(), (std::vector<std::string>{"shows 7"}));
    u32 asked = 0;
    // The question must also be harmless when the sender gives no place for the answer; the second
    // broadcast gives one.
    Broadcast(UI_MSG_DECK_BUILDER_18C, nullptr);
    FrameBroadcastMessage(UI_MSG_DECK_BUILDER_18C, nullptr, &asked);
    EXPECT_EQ(asked, 7u);
    FrameDestroy(m_deck);
    EXPECT_EQ(Events(), (std::vector<std::string>{"shows 0"}));
}

TEST_F(DeckBuilderTest, TheTitleNamesTheMapKind) {
    for (u32 deckMode : {0u, 1u}) {
        State().deck.deckMode = deckMode;
        ASSERT_NE(OpenDeck(7), 0u);
        Tick(0.1f);
        // A frame without a title returns null, which a string can't be built from, so it counts
        // as empty.
        const std::u16string title = FrameGetTitle(m_deck) ? FrameGetTitle(m_deck) : u"";
        // The roster shows outside deck maps: the title names the agent there.
        EXPECT_EQ(title, deckMode ? u"Deck" : u"Skills and Attributes: Bench Character") << deckMode;
        FrameDestroy(m_deck);
    }
}

TEST_F(DeckBuilderTest, ADragOffTheBarIsTakenBackInOutposts) {
    ASSERT_NE(OpenDeck(7), 0u);
    // Each case after the first changes one thing: hot key 8 lies past the bar's keys 0 to 7, then
    // the map is no outpost, then the drag is of another kind. All of these leave accept at its
    // initial 0.
    struct Case {
        u32 mapKind, kind, hotkey;
        i32 accept;
    } cases[] = {{MISSION_MAP_OUTPOST, GM_CTL_SKILL_DRAG_KIND, 3, 5},
                 {MISSION_MAP_OUTPOST, GM_CTL_SKILL_DRAG_KIND, 8, 0},
                 {MISSION_MAP_GAME, GM_CTL_SKILL_DRAG_KIND, 3, 0},
                 {MISSION_MAP_OUTPOST, 5, 3, 0}};
    for (const Case &c : cases) {
        State().mapKind = c.mapKind;
        // The words of a skill drag are the skill, the agent and the hot key it was taken from.
        const u32 payload[3] = {12, 7, c.hotkey};
        i32 accept = 0;
        FrameDragTargetMsg drag{0, 0, c.kind, payload, &accept, 0, 0};
        FrameMsgSend(FrameFromId(m_deck), FRAME_MSG_DRAG_OVER, &drag, nullptr);
        EXPECT_EQ(accept, c.accept) << c.mapKind << " " << c.kind << " " << c.hotkey;
    }
}

TEST_F(DeckBuilderTest, KnownSkillsAreListedByTheirCopies) {
    State().copies = {{12, 3}, {30, 1}};
    ASSERT_NE(OpenDeck(7), 0u);
    EXPECT_EQ(Copies(List(), 12), 3u);
    EXPECT_EQ(Copies(List(), 30), 1u);
    TArray<u32> skills;
    // A skill appears once for each copy, so three copies of 12 and one of 30 give four entries.
    GmDeckListSkills(Input(7), &skills);
    EXPECT_EQ(std::vector<u32>(skills.Ptr(), skills.Ptr() + skills.Count()),
              (std::vector<u32>{12, 12, 12, 30}));
    // A copy learned and one lost change the list in place.
    const u32 copied = 30;
    // The copies in the state are left as they were. The new counts, 2 for each skill, can thus
    // come only from the messages and not from filling the list again.
    Broadcast(UI_MSG_SKILL_COPIED, &copied);
    EXPECT_EQ(Copies(List(), 30), 2u);
    const u32 removed[2] = {12, 0};
    Broadcast(UI_MSG_SKILL_COPY_REMOVED, removed);
    EXPECT_EQ(Copies(List(), 12), 2u);
}

TEST_F(DeckBuilderTest, TheFillingsByAgentAndMap) {
    State().heroes.insert(20);
    State().professions[20] = {2, 0};
    // Skills a hero with primary 2 and no secondary can list: of that profession or of none, with
    // no title and none of the excluding flags. Skills scans upwards from id 1, so the result is
    // in ascending order, as the expected list is.
    const std::vector<u32> forHero = Skills(
        [](const ConstSkill &row) {
            return (row.profession == 2 || row.profession == 0) && row.title == TITLES &&
                   !(row.flags & (0x2000000 | SKILLFLAG_LIMIT_TWO));
        },
        3);
    // Unlocked below like the others, but of profession 3, so the hero's list has to leave it out.
    const std::vector<u32> notForHero = Skills([](const ConstSkill &row) { return row.profession == 3; }, 1);
    ASSERT_EQ(forHero.size(), 3u);
    ASSERT_EQ(notForHero.size(), 1u);
    State().unlockedSkills = {forHero[0], forHero[1], forHero[2], notForHero[0]};
    // Hot keys 0 and 5 are filled with gaps between them. On a deck map the bar is read from its
    // end, giving {41, 40}, and the empty keys add no entries.
    Hotkey(20, 0).skillId = 40;
    Hotkey(20, 5).skillId = 41;
    struct Case {
        const char *name;
        u32 agent;
        bool hero, deckMap;
        std::vector<u32> expected;
    } cases[] = {
        {"hero's unlocks", 20, true, false, {forHero[0], forHero[1], forHero[2]}},
        {"deck map: the bar from the last hot key", 20, true, true, {41, 40}},
        {"no agent", 0, false, false, {}},
        {"someone else", 99, false, false, {}},
    };
    // The filling is called directly, with no window open, so the input alone decides which source
    // is used. Agent 99 is neither a hero nor the controlled agent and gets nothing.
    for (const Case &c : cases) {
        GmDeckFillInput input = Input(c.agent);
        input.hero = c.hero;
        input.deckMap = c.deckMap;
        TArray<u32> skills;
        GmDeckListSkills(input, &skills);
        EXPECT_EQ(std::vector<u32>(skills.Ptr(), skills.Ptr() + skills.Count()), c.expected) << c.name;
    }
}

TEST_F(DeckBuilderTest, TheSealedDeckKeepsTheProfessionFilterForHugeDecks) {
    State().professions[7] = {1, 2};
    // The seed is fixed, so calls of the same size start from the same deck and differ only by the
    // filter.
    auto list = [](u32 size, u32 showAll) {
        GmDeckFillInput input = Input(7);
        input.params.seed = 1234;
        input.params.size = size;
        input.params.showAll = showAll;
        TArray<u32> skills;
        GmDeckListSkills(input, &skills);
        return std::vector<u32>(skills.Ptr(), skills.Ptr() + skills.Count());
    };
    // Agent 7 is {1, 2} here: skills of no profession and of the primary always pass, those of the
    // secondary only when they are not elite.
    auto allowed = [](const std::vector<u32> &skills) {
        for (u32 skill : skills) {
            const ConstSkill &row = *ConstSkillGet(skill);
            const bool elite = (row.flags & SKILLFLAG_ELITE) != 0;
            if (row.profession && row.profession != 1 && (elite || row.profession != 2)) return false;
        }
        return true;
    };
    TArray<u32> deck;
    // The filter is forced only for decks of more than 1000 skills, and the table may be too small
    // to yield that many. The same seed and size are built here first to find out, and the check
    // is left out if they fall short.
    ConstSealedDeckBuild(&deck, 1234, 1001, SEALED_DECK_PROFESSION_ALL, false);
    if (deck.Count() > 1000) EXPECT_TRUE(allowed(list(1001, 1)));
    EXPECT_TRUE(allowed(list(20, 0)));
    // Not strictly greater, because the filter may find nothing to remove from a deck of 20.
    EXPECT_GE(list(20, 1).size(), list(20, 0).size());
}

TEST_F(DeckBuilderTest, ASealedDeckSetResetsThePoolsAndTheSize) {
    ASSERT_NE(OpenDeck(7), 0u);
    // Seed 55 and size 30, then the pools. Their values alternate, so reading them one word off
    // would be noticed.
    const UiMsgSealedDeckChosen chosen{{55, 30, 0, 1, 0, 1, 0, 1}};
    Broadcast(UI_MSG_SEALED_DECK_CHOSEN, &chosen);
    GmDeckParams params = Params();
    EXPECT_EQ(params.seed, 55u);
    EXPECT_EQ(params.size, 30u);
    EXPECT_EQ(params.pools[1], 1u);
    EXPECT_EQ(params.pools[2], 0u);
    EXPECT_EQ(params.showAll, 1u);
    // This message brings a seed alone. Size 30 and the mixed pools from the step before must give
    // way to 20 and all pools on, which is why it comes second.
    const u32 seed = 99;
    Broadcast(UI_MSG_SKILL_BAR_LOCKED, &seed);
    params = Params();
    EXPECT_EQ(params.seed, 99u);
    EXPECT_EQ(params.size, 20u);
    for (u32 pool : params.pools) EXPECT_EQ(pool, 1u);
}

TEST_F(DeckBuilderTest, AnEmptyListShowsItsTipInstead) {
    PrefSetFlag(PREF_FLAG_LIST_VIEW, 1);
    ASSERT_NE(OpenDeck(7), 0u);
    // No copies are set, so the list is empty from the start. The tip is later destroyed, not
    // hidden: its child code then finds 0.
    EXPECT_NE(PageChild(DECK_PAGE_CHILD_EMPTY_TIP), 0u);
    EXPECT_FALSE(Shown(List()));
    const u32 copied = 12;
    Broadcast(UI_MSG_SKILL_COPIED, &copied);
    EXPECT_EQ(PageChild(DECK_PAGE_CHILD_EMPTY_TIP), 0u);
    EXPECT_TRUE(Shown(List()));
}

TEST_F(DeckBuilderTest, TheToggleSwitchesBetweenListAndBar) {
    PrefSetFlag(PREF_FLAG_LIST_VIEW, 1);
    // One copy keeps the list from being empty; otherwise the tip would stand in its place and the
    // list would count as hidden.
    State().copies = {{12, 1}};
    ASSERT_NE(OpenDeck(7), 0u);
    struct Expect {
        bool list, bar, strip;
    };
    auto check = [&](Expect e, const char *when) {
        EXPECT_EQ(Shown(List()), e.list) << when;
        EXPECT_EQ(Shown(PageChild(DECK_PAGE_CHILD_SKILL_BAR)), e.bar) << when;
        EXPECT_EQ(Shown(PageChild(DECK_PAGE_CHILD_STRIP_VIEW)), e.strip) << when;
        EXPECT_TRUE(Shown(PageChild(DECK_PAGE_CHILD_TOGGLE))) << when;
    };
    check({true, true, false}, "list view");
    Press(PageChild(DECK_PAGE_CHILD_TOGGLE));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_LIST_VIEW), 0u);
    check({false, false, true}, "bar view");
    Press(PageChild(DECK_PAGE_CHILD_TOGGLE));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_LIST_VIEW), 1u);
    check({true, true, false}, "list view again");
    // The image is a number from 0 to 3: the second argument adds 2 and the first adds 1.
    EXPECT_EQ(GmDeckViewToggleImage(true, true), 3u);
    EXPECT_EQ(GmDeckViewToggleImage(false, true), 2u);
    EXPECT_EQ(GmDeckViewToggleImage(true, false), 1u);
    EXPECT_EQ(GmDeckViewToggleImage(false, false), 0u);
}

TEST_F(DeckBuilderTest, EachAgentKeepsItsSelection) {
    State().heroes.insert(20);
    State().professions[20] = {2, 0};
    const std::vector<u32> heroSkills = Skills(
        [](const ConstSkill &row) {
            return row.profession == 2 && row.title == TITLES &&
                   !(row.flags & (0x2000000 | SKILLFLAG_LIMIT_TWO));
        },
        2);
    ASSERT_EQ(heroSkills.size(), 2u);
    State().unlockedSkills = {heroSkills[0], heroSkills[1]};
    State().copies = {{12, 1}, {30, 1}};
    ASSERT_NE(OpenDeck(7), 0u);
    // Both agents get the second entry of their list selected, so falling back to the first entry
    // could not pass for a remembered selection.
    FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_SELECT, (void *)30, nullptr);
    ShowAgent(20);
    EXPECT_EQ(Copies(List(), heroSkills[0]), 1u);
    FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_SELECT, (void *)(unsigned_ptr)heroSkills[1], nullptr);
    ShowAgent(7);
    EXPECT_EQ(Selection(List()).skillId, 30u);
    ShowAgent(20);
    EXPECT_EQ(Selection(List()).skillId, heroSkills[1]);
    // The hero is on show here, yet the controlled agent's selection is still 30 in its own field
    // of the context.
    EXPECT_EQ(GmContextFind()->deckBuilderPlayer, 30u);
}

TEST_F(DeckBuilderTest, OnDeckMapsTheListFollowsTheBar) {
    State().deck.deckMode = 1;
    Hotkey(7, 2).skillId = 12;
    ASSERT_NE(OpenDeck(7), 0u);
    EXPECT_EQ(Copies(List(), 12), 1u);
    // Changing the hot key alone tells the page nothing; the broadcast for agent 7 makes it read
    // the bar again.
    Hotkey(7, 4).skillId = 30;
    const GameMsgAgent agent{7};
    Broadcast(UI_MSG_SKILL_BAR_CHANGED, &agent);
    EXPECT_EQ(Copies(List(), 30), 1u);
}

TEST_F(DeckBuilderTest, TheAttributeListFollowsItsPreference) {
    State().deck.attribPoints[7] = 4;
    State().deck.attribTotal[7] = 30;
    ASSERT_NE(OpenDeck(7), 0u);
    const u32 header = FrameGetChild(Child(DECK_CHILD_ATTRIB_PANEL), DECK_ATTRIB_CHILD_HEADER);
    ASSERT_NE(header, 0u);
    // Lets time pass, then asks the header for its name. An empty array has no pointer, so it is
    // turned into an empty string.
    auto caption = [&] {
        Tick(0.1f);
        TArray<wchar> name;
        FrameSendMessage(header, UI_GROUP_HEADER_MSG_GET_NAME, nullptr, &name);
        return std::u16string(name.Ptr() ? name.Ptr() : u"");
    };
    EXPECT_EQ(caption(), u"Attributes (4 of 30 points left)");
    // The points of the shown agent renew the caption; another agent's do not.
    State().deck.attribPoints[7] = 3;
    // The state already says 3 points. The caption must keep its old 4 after agent 8's message and
    // take the 3 only after agent 7's.
    const GameMsgPair other{8, 0}, mine{7, 0};
    Broadcast(UI_MSG_ATTRIB_POINTS_CHANGED, &other);
    EXPECT_EQ(caption(), u"Attributes (4 of 30 points left)");
    Broadcast(UI_MSG_ATTRIB_POINTS_CHANGED, &mine);
    EXPECT_EQ(caption(), u"Attributes (3 of 30 points left)");
    PrefSetFlag(11, 1);
    EXPECT_TRUE(Shown(FrameGetChild(Child(DECK_CHILD_ATTRIB_PANEL), DECK_ATTRIB_CHILD_LIST)));
    PrefSetFlag(11, 0);
    EXPECT_FALSE(Shown(FrameGetChild(Child(DECK_CHILD_ATTRIB_PANEL), DECK_ATTRIB_CHILD_LIST)));
    // Opening the window with the panel shown clears the preference that remembers it was never seen.
    PrefSetFlag(49, 1);
    // The flag is cleared while opening, so the window has to be opened again. Preference 11 is 0
    // by now, so this doesn't depend on the attribute list being visible.
    FrameDestroy(m_deck);
    ASSERT_NE(OpenDeck(7), 0u);
    EXPECT_EQ(PrefGetFlag(49), 0u);
}

} // namespace deck_test

namespace deck_test {

TEST_F(DeckBuilderTest, CounterpartMapsListTheLinkedSkills) {
    // Profession 0, no title and no excluding flags let the same skill pass a hero's filter as
    // well, so one skill serves all the cases below. Its link must lead to a row inside the table.
    const std::vector<u32> linked = Skills(
        [](const ConstSkill &row) {
            return row.linkedSkill < SKILLS && !(row.flags & SKILLFLAG_NO_LINK) && row.profession == 0 &&
                   row.title == TITLES && !(row.flags & (0x2000000 | SKILLFLAG_LIMIT_TWO));
        },
        1);
    const std::vector<u32> unlinked = Skills(
        [](const ConstSkill &row) { return row.linkedSkill < SKILLS && (row.flags & SKILLFLAG_NO_LINK); }, 1);
    ASSERT_EQ(linked.size(), 1u);
    const u32 counterpart = ConstSkillGet(linked[0])->linkedSkill;
    EXPECT_EQ(GmDeckCounterpart(linked[0]), counterpart);
    // The table may hold no skill with the flag, in which case there is nothing to check.
    if (!unlinked.empty()) EXPECT_EQ(GmDeckCounterpart(unlinked[0]), unlinked[0]);
    // Ids without a row to look up, 0 and the first one past the end, come back unchanged.
    EXPECT_EQ(GmDeckCounterpart(0), 0u);
    EXPECT_EQ(GmDeckCounterpart(SKILLS), SKILLS);
    State().copies = {{linked[0], 2}};
    State().heroes.insert(20);
    State().professions[20] = {2, 0};
    State().unlockedSkills = {linked[0]};
    Hotkey(20, 1).skillId = linked[0];
    // The exchange keeps the number of copies: two of the skill become two of its counterpart. A
    // deck map's bar is listed as it stands even when counterparts are asked for.
    struct Case {
        const char *name;
        u32 agent;
        bool hero, deckMap, counterparts;
        std::vector<u32> expected;
    } cases[] = {
        {"known skills", 7, false, false, true, {counterpart, counterpart}},
        {"known skills, plain map", 7, false, false, false, {linked[0], linked[0]}},
        {"a hero's unlocks", 20, true, false, true, {counterpart}},
        {"a deck map's bar as it is", 20, true, true, true, {linked[0]}},
    };
    for (const Case &c : cases) {
        GmDeckFillInput input = Input(c.agent);
        input.hero = c.hero;
        input.deckMap = c.deckMap;
        input.counterparts = c.counterparts;
        TArray<u32> skills;
        GmDeckListSkills(input, &skills);
        EXPECT_EQ(std::vector<u32>(skills.Ptr(), skills.Ptr() + skills.Count()), c.expected) << c.name;
    }
}

TEST_F(DeckBuilderTest, TheBarStripCaptionsEachHotkey) {
    PrefSetFlag(PREF_FLAG_LIST_VIEW, 0);
    const u32 skill = UiContentSkillImageSkill();
    Hotkey(7, 0).skillId = skill;
    ASSERT_NE(OpenDeck(7), 0u);
    const u32 strip = CtlViewGetPage(PageChild(DECK_PAGE_CHILD_STRIP_VIEW));
    ASSERT_NE(strip, 0u);
    // Reads the caption in its coded form, before ids become words, so the checks don't depend on
    // the language.
    auto coded = [&](u32 hotkey) {
        TArray<wchar> text;
        CtlTextMlGetCodedText(FrameGetChild(strip, DECK_STRIP_CHILD_TEXT_FIRST + hotkey), &text);
        return std::u16string(text.Ptr() ? text.Ptr() : u"");
    };
    auto holds = [](const std::u16string &text, u32 id) {
        return text.find(TextEncodeId(id)) != std::u16string::npos;
    };
    // A filled slot's caption holds text 58889 and the skill's name, an empty one's 58888. On a
    // deck map an empty slot has 78940 instead.
    EXPECT_TRUE(holds(coded(0), 58889));
    EXPECT_TRUE(holds(coded(0), ConstSkillGet(skill)->nameText));
    EXPECT_TRUE(holds(coded(1), 58888));
    // The bar changes and the strip follows; on deck maps an empty slot says so.
    State().deck.deckMode = 1;
    // Deck mode and hot key both change while the window is open, and the one broadcast must bring
    // the strip up to date with both.
    Hotkey(7, 0).skillId = 0;
    const GameMsgAgent agent{7};
    Broadcast(UI_MSG_SKILL_BAR_CHANGED, &agent);
    EXPECT_TRUE(holds(coded(0), 78940));
    EXPECT_FALSE(holds(coded(0), 58889));
}

} // namespace deck_test
