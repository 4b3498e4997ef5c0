// The mission choice on the HUD bench's stand-in of the game view: chance picks a listed mission, the foe
// list picks an option or lets chance pick one, a double click acts as OK, Cancel says nothing; lists the
// server should not send are logged and not shown.
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "tests/game/ui/game/deck/decktestutil.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace deck_test {

// Drives the mission choice dialog from outside: a test opens it through OpenChoice(), acts on its
// lists and buttons with frame messages, then judges the result by whether the dialog's frame is
// still valid and by what Chosen() finds among the recorded events. The helpers look children up
// from m_dialog on each call, so they follow the dialog opened last. The dialog's parameter points
// into the fixture's vectors, which have to stay unchanged while it is open.
class SelectMissionTest : public DeckTest {
protected:
    // The vectors are moved into members before their addresses are taken, so the pointers in
    // m_param outlive this call. The foe options are passed as plain u32 words, three to an
    // option, but counted in options: s_foes goes over as 3, not 9.
    u32 OpenChoice(std::vector<u32> missions, std::vector<SelectMissionFoeOption> foes) {
        m_missions = std::move(missions);
        m_foes = std::move(foes);
        m_param = {m_missions.data(), (u32)m_missions.size(), (const u32 *)m_foes.data(), (u32)m_foes.size()};
        return m_dialog = Open(DLG_SELECT_MISSION, SelectMissionProc, u"SelectMission", &m_param);
    }
    u32 Child(u32 code) const { return FrameGetChild(m_dialog, code); }
    u32 List() const { return CtlViewGetPage(Child(SELECT_MISSION_CHILD_LIST)); }
    u32 FoeList() const { return FrameGetChild(Child(SELECT_MISSION_CHILD_FOE), SELECT_FOE_CHILD_LIST); }
    // The chosen mission and foe value of the notification the dialog sent ({0, 0} when none).
    static std::pair<u32, u32> Chosen() {
        // The first match wins, so tests that open several dialogs rely on Events() returning only
        // what came since the last read.
        for (const std::string &event : Events()) {
            std::istringstream in(event);
            std::string word;
            u32 code = 0, id = 0, mission = 0, foe = 0;
            in >> word >> code >> id >> mission >> foe;
            if (word == "notify" && id == SELECT_MISSION_NOTIFY_CHOSEN) return {mission, foe};
        }
        return {0, 0};
    }
    // Setting the selection and telling the list's parent are separate steps; the notification
    // stands for the user's own pick.
    void PickFoe(i32 index) {
        FrameSendMessage(FoeList(), CTL_DROPLIST_MSG_SET_SELECTION, (void *)(unsigned_ptr)index, nullptr);
        FrameNotifyParent(FoeList(), CTL_DROPLIST_NOTIFY_SELECT, (u32)index, 0);
    }

    std::vector<u32> m_missions;
    std::vector<SelectMissionFoeOption> m_foes;
    UiMsgTournamentFormation m_param{}; // the foe options as the party client's triples
    u32 m_dialog = 0;
};

// The first number of an option is the foe value handed back, the third the text id of its
// description: option {102, 902, 903} gives 102 and text 903.
const std::vector<SelectMissionFoeOption> s_foes = {{101, 900, 901}, {102, 902, 903}, {103, 904, 905}};

TEST_F(SelectMissionTest, ChanceChoosesAListedMissionAndAFoe) {
    std::set<u32> missions;
    // With an even choice among three missions, twelve rounds would all give the same one about
    // once in 177147 runs, so the final check on variety hardly fails by luck.
    for (int round = 0; round < 12; ++round) {
        ASSERT_NE(OpenChoice({30, 31, 32}, s_foes), 0u);
        CtlFrameListSelection selection{};
        FrameSendMessage(List(), CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &selection);
        ASSERT_TRUE(selection.selected);
        EXPECT_EQ(selection.code, SELECT_MISSION_CHANCE); // chance is the first entry, selected at the start
        Press(Child(SELECT_MISSION_CHILD_OK));
        EXPECT_FALSE(FrameIsValid(m_dialog));
        const auto [mission, foe] = Chosen();
        EXPECT_TRUE(mission == 30 || mission == 31 || mission == 32) << mission;
        EXPECT_TRUE(foe == 101 || foe == 102 || foe == 103) << foe;
        missions.insert(mission);
    }
    EXPECT_GT(missions.size(), 1u);
}

TEST_F(SelectMissionTest, AChosenMissionAndFoeAreHandedBack) {
    struct Case {
        u32 mission;
        // Entry 0 is chance, so the options count from 1: index 3 is foe 103.
        i32 foeIndex;
        u32 foe;
    } cases[] = {{31, 1, 101}, {32, 3, 103}, {30, 2, 102}};
    for (const Case &c : cases) {
        ASSERT_NE(OpenChoice({30, 31, 32}, s_foes), 0u);
        FrameSendMessage(List(), CTL_FRAMELIST_MSG_SET_SELECTION, (void *)(unsigned_ptr)c.mission, nullptr);
        PickFoe(c.foeIndex);
        Press(Child(SELECT_MISSION_CHILD_OK));
        EXPECT_EQ(Chosen(), std::make_pair(c.mission, c.foe)) << c.mission;
    }
}

TEST_F(SelectMissionTest, TheFoePanelDescribesTheChoice) {
    ASSERT_NE(OpenChoice({30}, s_foes), 0u);
    // Three options and the chance entry.
    EXPECT_EQ(CtlDropListGetCount(FoeList()), 4u);
    const u32 view = FrameGetChild(Child(SELECT_MISSION_CHILD_FOE), SELECT_FOE_CHILD_DESCRIPTION);
    auto description = [&] {
        TArray<wchar> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(view), &coded);
        return std::u16string(coded.Ptr() ? coded.Ptr() : u"");
    };
    EXPECT_EQ(description(), std::u16string(TextEncodeId(839)));
    PickFoe(2);
    EXPECT_EQ(description(), std::u16string(TextEncodeId(903)));
    PickFoe(0);
    EXPECT_EQ(description(), std::u16string(TextEncodeId(839)));
}

TEST_F(SelectMissionTest, ADoubleClickActsAsOK) {
    ASSERT_NE(OpenChoice({30, 31}, s_foes), 0u);
    const u32 entry = CtlFrameListGetItemFrameId(List(), 31);
    ASSERT_NE(entry, 0u);
    FrameMouseMsg press{0, 1, 1, 1, 1, 1, 0};
    FrameMsgSend(FrameFromId(entry), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_FALSE(FrameIsValid(m_dialog));
    EXPECT_EQ(Chosen().first, 31u);
}

TEST_F(SelectMissionTest, CancelSaysNothing) {
    ASSERT_NE(OpenChoice({30}, s_foes), 0u);
    // Reads away the events of opening, so that Chosen() judges only what Cancel causes.
    Events();
    Press(Child(SELECT_MISSION_CHILD_CANCEL));
    EXPECT_FALSE(FrameIsValid(m_dialog));
    EXPECT_EQ(Chosen(), std::make_pair(0u, 0u));
}

TEST_F(SelectMissionTest, ListsTheServerShouldNotSendAreNotShown) {
    struct Case {
        const char *name;
        std::vector<u32> missions;
        std::vector<SelectMissionFoeOption> foes;
    } cases[] = {
        {"no missions", {}, s_foes},
        {"no foe options", {30}, {}},
        {"only maps past the table", {877, 5000}, s_foes},
    };
    for (const Case &c : cases) {
        ASSERT_NE(OpenChoice(c.missions, c.foes), 0u) << c.name;
        // A refused offer still yields a frame id, but the frame stays hidden and is gone only
        // after the next tick.
        EXPECT_FALSE(FrameIsShown(m_dialog)) << c.name;
        Tick(0.01f);
        EXPECT_FALSE(FrameIsValid(m_dialog)) << c.name;
    }
    // A map past the table among missions is left out.
    ASSERT_NE(OpenChoice({30, 877}, s_foes), 0u);
    EXPECT_NE(CtlFrameListGetItemFrameId(List(), 30), 0u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(List(), 877), 0u);
}

} // namespace deck_test
