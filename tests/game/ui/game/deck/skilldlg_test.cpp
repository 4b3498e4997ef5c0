// The skill capture, placement and tome dialogs on the HUD bench's stand-in of the game view: what each
// offers, when its OK may be pressed, the one request each sends and what closes it; offers the server
// should not send are logged and not shown.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextml.h"
#include "tests/game/ui/game/deck/decktestutil.h"

#include <gtest/gtest.h>

namespace deck_test {

// Opens one of three skill dialogs per test through Capture(), PlaceDialog() or Tome(), each of
// which records the frame in m_dialog for Child() to search. The tests then select skills, press
// slots and buttons or broadcast game messages, and check which buttons are enabled, whether the
// frame survives and which requests Sent() reports. Offers are kept in members because the dialogs
// receive pointers to them. The usual order is to open, select, call Calls() to drop earlier
// requests, act, and compare what was sent.
class SkillDialogTest : public DeckTest {
protected:
    // The counts and pointers are taken only after both vectors have reached their members; an
    // empty vector gives a count of 0, which the refusal test uses for the bosses.
    u32 Capture(std::vector<u32> bosses, std::vector<u32> skills) {
        m_bosses = std::move(bosses);
        m_skills = std::move(skills);
        m_capture = {(u32)m_bosses.size(), m_bosses.data(), (u32)m_skills.size(), m_skills.data()};
        return m_dialog = Open(DLG_SKILL_CAPTURE, GmSkillCaptureProc, u"DlgSkillCapture", &m_capture);
    }
    u32 PlaceDialog(u32 skill, u32 learned) {
        m_words = {{skill, 7, learned}};
        return m_dialog = Open(DLG_SKILL_PLACE, GmSkillPlaceProc, u"DlgSkillPlace", &m_words);
    }
    u32 Tome(u32 item, u32 profession, u32 elite) {
        m_tome[0] = item, m_tome[1] = profession, m_tome[2] = elite;
        return m_dialog = Open(DLG_SKILL_TOME, GmSkillTomeProc, u"SkillTome", m_tome);
    }
    u32 Child(u32 code) const { return FrameGetChild(m_dialog, code); }
    // Matches the encoded text against the three possible summaries and returns the id found, or 0
    // for none, so a failed comparison shows which summary stood there instead.
    static u32 SummaryText(u32 summary) {
        TArray<wchar> coded;
        CtlTextMlGetCodedText(summary, &coded);
        for (u32 id : {865u, 866u, 867u})
            if (std::u16string(coded.Ptr() ? coded.Ptr() : u"") == std::u16string(TextEncodeId(id)))
                return id;
        return 0;
    }
    // The notification carries the entry read back from the list, not the skill asked for, so the
    // dialog hears what is really selected. The entry is a local, valid only while the parent
    // handles the notification.
    void Select(u32 list, u32 skill) {
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)(unsigned_ptr)skill, nullptr);
        const GmCtlSkListEntry entry = Selection(list);
        FrameNotifyParent(list, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, 0, (unsigned_ptr)&entry);
    }
    // A mouse press on a bar slot, as the frame system tells the dialog.
    void PressSlot(u32 slot) {
        // Slot buttons have consecutive child codes, so slot 3 is PLACE_CHILD_SLOT_FIRST + 3.
        FrameMsgNotify(FrameFromId(Child(PLACE_CHILD_SLOT_FIRST + slot)), FRAME_NOTIFY_MOUSE_DOWN, 0, 0);
    }
    // Runs the deferred end of a dialog that refused its offer.
    static void NextTick() { Tick(0.01f); }

    std::vector<u32> m_bosses, m_skills;
    GameMsgSkillCapture m_capture{};
    GameMsgWords m_words{};
    u32 m_tome[3] = {};
    u32 m_dialog = 0;
};

TEST_F(SkillDialogTest, TheCaptureSummarisesItsOffer) {
    State().controlled = 7;
    // Text 866 stands for an offer whose skills are all owned, 865 for one with something left to
    // capture, 867 for an empty one. In the second case 12 is owned and 30 is not, so OK is
    // enabled for 30 alone.
    struct Case {
        std::vector<u32> skills;
        std::map<u32, u32> owned;
        u32 summary;
    } cases[] = {
        {{12, 30}, {{12, 1}, {30, 2}}, 866},
        {{12, 30}, {{12, 1}}, 865},
        {{}, {}, 867},
    };
    for (const Case &c : cases) {
        State().copies = c.owned;
        ASSERT_NE(Capture({100}, c.skills), 0u);
        EXPECT_EQ(SummaryText(Child(CAPTURE_CHILD_SUMMARY)), c.summary);
        const u32 list = Child(CAPTURE_CHILD_SKILLS);
        for (u32 skill : c.skills) {
            Select(list, skill);
            EXPECT_EQ(FrameIsEnabled(Child(CAPTURE_CHILD_OK)), !c.owned.count(skill)) << skill;
        }
        FrameDestroy(m_dialog);
    }
}

TEST_F(SkillDialogTest, OKCapturesTheSelectedSkillOnce) {
    // The boss entries are looked up by their position in the offer, 0 and 1, not by the ids 100
    // and 101.
    ASSERT_NE(Capture({100, 101}, {12, 30}), 0u);
    // The bosses are listed by name.
    for (u32 boss = 0; boss < 2; ++boss)
        EXPECT_NE(CtlFrameListGetItemFrameId(Child(CAPTURE_CHILD_BOSSES), boss), 0u) << boss;
    Select(Child(CAPTURE_CHILD_SKILLS), 30);
    Calls();
    Press(Child(CAPTURE_CHILD_OK));
    EXPECT_FALSE(FrameIsValid(m_dialog));
    EXPECT_EQ(Sent("CharCliSendSkillCapture"), (std::vector<std::string>{"CharCliSendSkillCapture 30"}));
}

TEST_F(SkillDialogTest, CancelAndClosingDeclineOnce) {
    for (bool close : {false, true}) {
        ASSERT_NE(Capture({100}, {12}), 0u);
        Calls();
        if (close)
            FrameClose(m_dialog);
        else
            Press(Child(CAPTURE_CHILD_CANCEL));
        EXPECT_FALSE(FrameIsValid(m_dialog)) << close;
        // Sent() also finds longer names that begin with the one given, so this single expected
        // entry proves both that the decline went out once and that no capture did.
        EXPECT_EQ(Sent("CharCliSendSkillCapture"), (std::vector<std::string>{"CharCliSendSkillCaptureOut88"}))
            << close;
    }
    // The server's result ends the dialog without a word from it.
    ASSERT_NE(Capture({100}, {12}), 0u);
    Calls();
    Broadcast(UI_MSG_SKILL_CAPTURE_RESULT, nullptr);
    EXPECT_FALSE(FrameIsValid(m_dialog));
    // Covers the capture and the decline alike, as both names begin this way.
    EXPECT_TRUE(Sent("CharCliSendSkillCapture").empty());
}

TEST_F(SkillDialogTest, ASkillOfAClosedChapterCannotBeCaptured) {
    const std::vector<u32> chaptered = Skills([](const ConstSkill &row) { return row.campaign != 0; }, 1);
    ASSERT_EQ(chaptered.size(), 1u);
    // The stand-in opens every chapter; close them for this offer.
    const MissionCliProcs *standIn = g_missionCliSeam.Get();
    MissionCliProcs mission = *standIn;
    mission.missionCliGetChapterAccessMask = [] { return 0u; };
    g_missionCliSeam.Register(&mission);
    ASSERT_NE(Capture({100}, {chaptered[0]}), 0u);
    Select(Child(CAPTURE_CHILD_SKILLS), chaptered[0]);
    EXPECT_FALSE(FrameIsEnabled(Child(CAPTURE_CHILD_OK)));
    EXPECT_TRUE(FrameHasTip(Child(CAPTURE_CHILD_OK)));
    FrameDestroy(m_dialog);
    g_missionCliSeam.Register(standIn);
}

TEST_F(SkillDialogTest, ASkillCopiedMeanwhileTurnsOwned) {
    ASSERT_NE(Capture({100}, {12, 30}), 0u);
    const u32 list = Child(CAPTURE_CHILD_SKILLS);
    Select(list, 12);
    EXPECT_TRUE(FrameIsEnabled(Child(CAPTURE_CHILD_OK)));
    // The count changes before the broadcast because the message names only the skill; the list
    // has to find the new count elsewhere.
    State().copies[12] = 1;
    const u32 copied = 12;
    Broadcast(UI_MSG_SKILL_COPIED, &copied);
    Select(list, 12);
    EXPECT_FALSE(FrameIsEnabled(Child(CAPTURE_CHILD_OK)));
    EXPECT_EQ(Copies(list, 12), 1u);
}

TEST_F(SkillDialogTest, OffersTheServerShouldNotSendAreNotShown) {
    ASSERT_NE(Capture({}, {12}), 0u);
    EXPECT_FALSE(Shown(m_dialog));
    NextTick();
    EXPECT_FALSE(FrameIsValid(m_dialog));
    ASSERT_NE(Tome(40, 11, 0), 0u);
    NextTick();
    EXPECT_FALSE(FrameIsValid(m_dialog));
    Calls();
    ASSERT_NE(PlaceDialog(0, 1), 0u);
    NextTick();
    EXPECT_FALSE(FrameIsValid(m_dialog));
    // A refused placement sends nothing at all, unlike a shown one that is closed, which answers
    // -1.
    EXPECT_TRUE(Sent("CharCliSendSkillPlace").empty());
}

TEST_F(SkillDialogTest, ThePlacementAnswersOnceWhateverEndsIt) {
    // Only Equip sends a slot, and the last one pressed counts: 2 then 5 sends 5. Closing after
    // pressing 2 still sends -1, for no slot.
    struct Case {
        const char *name;
        std::vector<u32> clicks; // slots pressed, in order
        bool equip;              // then Equip, else the window is closed
        std::string sent;
    } cases[] = {
        {"closed", {}, false, "CharCliSendSkillPlace -1"},
        {"chosen, then closed", {2}, false, "CharCliSendSkillPlace -1"},
        {"chosen and equipped", {2, 5}, true, "CharCliSendSkillPlace 5"},
    };
    for (const Case &c : cases) {
        ASSERT_NE(PlaceDialog(12, 1), 0u);
        EXPECT_FALSE(FrameIsEnabled(Child(PLACE_CHILD_EQUIP))) << c.name;
        for (u32 slot : c.clicks) PressSlot(slot);
        Calls();
        if (c.equip)
            Press(Child(PLACE_CHILD_EQUIP));
        else
            FrameClose(m_dialog);
        EXPECT_FALSE(FrameIsValid(m_dialog)) << c.name;
        EXPECT_EQ(Sent("CharCliSendSkillPlace"), (std::vector<std::string>{c.sent})) << c.name;
    }
    // Cancel closes politely, which answers "none".
    ASSERT_NE(PlaceDialog(12, 0), 0u);
    Calls();
    Press(Child(PLACE_CHILD_CANCEL));
    EXPECT_FALSE(FrameIsValid(m_dialog));
    EXPECT_EQ(Sent("CharCliSendSkillPlace"), (std::vector<std::string>{"CharCliSendSkillPlace -1"}));
}

TEST_F(SkillDialogTest, ChoosingTheChosenSlotAgainChangesNothing) {
    // Slot 3 already holds a skill, so the placement is tried over an occupied slot.
    Hotkey(7, 3).skillId = 30;
    ASSERT_NE(PlaceDialog(12, 1), 0u);
    const u32 slot = Child(PLACE_CHILD_SLOT_FIRST + 3);
    PressSlot(3);
    // Neither a slot nor -1, so a query left unanswered would show.
    i32 chosen = -2;
    FrameSendMessage(m_dialog, PLACE_MSG_GET_CHOSEN, nullptr, &chosen);
    EXPECT_EQ(chosen, 3);
    EXPECT_TRUE(Shown(Child(PLACE_CHILD_PREVIEW)));
    // The layout has to be brought up to date before a rectangle is read, here and after the
    // second press.
    FrameUpdatePositions();
    const FrameRect before = FrameGetFrameRect(Child(PLACE_CHILD_PREVIEW));
    PressSlot(3);
    FrameSendMessage(m_dialog, PLACE_MSG_GET_CHOSEN, nullptr, &chosen);
    EXPECT_EQ(chosen, 3);
    FrameUpdatePositions();
    const FrameRect after = FrameGetFrameRect(Child(PLACE_CHILD_PREVIEW));
    EXPECT_EQ(before.x0, after.x0);
    EXPECT_EQ(before.y0, after.y0);
    // The preview stands over the slot, lifted above it.
    const FrameRect slotRect = FrameGetFrameRect(slot);
    EXPECT_FLOAT_EQ(after.x0, slotRect.x0);
    // y grows upwards, so the preview's lower edge lies 2 above the slot's upper edge.
    EXPECT_FLOAT_EQ(after.y0, slotRect.y1 + 2);
    EXPECT_TRUE(FrameIsEnabled(Child(PLACE_CHILD_EQUIP)));
}

TEST_F(SkillDialogTest, AnEliteTomeListsTheEliteSkillsOfItsProfession) {
    const std::vector<u32> elite = Skills(
        [](const ConstSkill &row) {
            // Skills without a campaign keep chapter access out of this test.
            return row.profession == 3 && (row.flags & SKILLFLAG_ELITE) && !row.campaign;
        },
        2);
    const std::vector<u32> plain = Skills(
        [](const ConstSkill &row) { return row.profession == 3 && !(row.flags & SKILLFLAG_ELITE); }, 1);
    const std::vector<u32> other =
        Skills([](const ConstSkill &row) { return row.profession == 4 && (row.flags & SKILLFLAG_ELITE); }, 1);
    ASSERT_EQ(elite.size(), 2u);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(other.size(), 1u);
    // All four are unlocked, so plain can be missing only for not being elite and other only for
    // its profession.
    State().unlockedSkills = {elite[0], elite[1], plain[0], other[0]};
    ASSERT_NE(Tome(40, 3, 1), 0u);
    const u32 list = Child(TOME_CHILD_SKILLS);
    EXPECT_EQ(Copies(list, elite[0]), 1u);
    EXPECT_EQ(Copies(list, elite[1]), 1u);
    EXPECT_EQ(Copies(list, plain[0]), 0u);
    EXPECT_EQ(Copies(list, other[0]), 0u);
    Select(list, elite[0]);
    EXPECT_TRUE(FrameIsEnabled(Child(TOME_CHILD_OK)));
    // A skill learned meanwhile turns owned and can no longer be chosen.
    State().copies[elite[0]] = 1;
    const u32 copied = elite[0];
    Broadcast(UI_MSG_SKILL_COPIED, &copied);
    // The selection survives the broadcast, yet OK goes off without a new selection.
    EXPECT_EQ(Selection(list).skillId, elite[0]);
    EXPECT_FALSE(FrameIsEnabled(Child(TOME_CHILD_OK)));
    Select(list, elite[1]);
    Calls();
    Press(Child(TOME_CHILD_OK));
    EXPECT_FALSE(FrameIsValid(m_dialog));
    EXPECT_EQ(Sent("ItemCliUseSkillTome"),
              (std::vector<std::string>{"ItemCliUseSkillTome 40 " + std::to_string(elite[1])}));
}

TEST_F(SkillDialogTest, TheTomeGoesWithItsItemOrItsProfession) {
    struct Case {
        const char *name;
        u32 msg;
        // For a moved item the second word is the item, 40 being the tome. For professions the
        // words are the agent and its two professions: {7, 1, 2} has no 3 left, so the tome
        // closes, while {8, 1, 2} concerns another agent.
        std::vector<u32> payload;
        bool stays;
    } cases[] = {
        {"another item moved", UI_MSG_ITEM_MOVED, {0, 41, 0, 0}, true},
        {"the tome moved", UI_MSG_ITEM_MOVED, {0, 40, 0, 0}, false},
        {"secondary still the tome's", UI_MSG_AGENT_PROFESSIONS_SET, {7, 1, 3}, true},
        {"another agent", UI_MSG_AGENT_PROFESSIONS_SET, {8, 1, 2}, true},
        {"profession lost", UI_MSG_AGENT_PROFESSIONS_SET, {7, 1, 2}, false},
    };
    for (const Case &c : cases) {
        ASSERT_NE(Tome(40, 3, 0), 0u);
        Broadcast(c.msg, c.payload.data());
        EXPECT_EQ(FrameIsValid(m_dialog), c.stays) << c.name;
        if (FrameIsValid(m_dialog)) FrameDestroy(m_dialog);
    }
}

} // namespace deck_test
