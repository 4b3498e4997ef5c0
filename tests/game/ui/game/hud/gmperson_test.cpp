// The presence notices and the vote dialog.
#include "engine/controls/ctlbtn.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/game/hud/gmperson.h"
#include "game/ui/game/hud/gmvote.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmperson_test {

// Walks the list from its head, so it counts every notice still held, dispatched ones being gone.
// It reads the static context, which exists only between PersonContextCreate and
// PersonContextDestroy.
u32 Pending() {
    u32 count = 0;
    auto &list = Person::s_context->notifications;
    for (auto *n = list.Head(); n; n = list.Next(n)) ++count;
    return count;
}

class PersonTest : public ::testing::Test {
protected:
    void SetUp() override { PersonContextCreate(); }
    void TearDown() override { PersonContextDestroy(); }
};

// The first two reports differ in kind and stay apart. The third has the first one's kind and the
// same character apart from case, so it fills another name field of the head notice and keeps the
// friend name.
TEST_F(PersonTest, ReportsMergePerCharacterAndKind) {
    PersonSetFriendName(u"Pal", u"Ann Char");
    PersonSetFriendNameAlt(u"Pal", u"Ann Char");
    EXPECT_EQ(Pending(), 2u);                          // one of each kind
    PersonSetGuildMemberName(u"Guildie", u"ANN CHAR"); // A-Z case joins
    EXPECT_EQ(Pending(), 2u);
    const Person::Notification *first = Person::s_context->notifications.Head();
    EXPECT_EQ(std::u16string(first->guildMemberName.Ptr()), u"Guildie");
    EXPECT_EQ(std::u16string(first->friendName.Ptr()), u"Pal");
}

TEST_F(PersonTest, DueNoticesAreDispatchedAndFreed) {
    PersonSetFriendName(u"Pal", u"Ann");
    PersonContextUpdate(1.9f);
    PersonSetGuildMemberNameAlt(u"Bo", u"Bo");
    EXPECT_EQ(Pending(), 2u);
    PersonContextUpdate(0.2f); // Ann's, created 1.9 seconds before, is due
    EXPECT_EQ(Pending(), 1u);
    PersonSetFriendNameAlt(u"Bo", u"Bo"); // joins without restarting its 1.8 seconds
    EXPECT_EQ(Pending(), 1u);
    // Bo's notice was created at 1.9 s and the clock stood at 2.1 s, so this update brings it to
    // an age of exactly 2.0 s, which has to count as due.
    PersonContextUpdate(1.8f);
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(PersonTest, ResetFreesWithoutDispatch) {
    PersonSetFriendName(u"Pal", u"Ann");
    PersonSetGuildMemberName(u"G", u"Bo");
    PersonContextReset();
    EXPECT_EQ(Pending(), 0u);
}

// ---- The vote dialog.

class VoteTest : public HudTest {
protected:
    u32 Open(u32 leechAllowed, const wchar *name) {
        GameMsgOpenVote vote{leechAllowed, name};
        const u32 id = m_host.OpenDialog(56, VoteProc, u"Vote", &vote);
        FrameSetPosition(id, {100, 100}, {500, 400});
        FrameUpdatePositions();
        return id;
    }
    // Gives the child code of the one checked reason button, CHAR_VOTES when none is checked and
    // 99 when several are, so a broken exclusive choice can't pass for a valid button.
    static u32 Checked(u32 dialog) {
        u32 found = CHAR_VOTES;
        for (u32 b = 0; b < CHAR_VOTES; ++b) {
            u32 checked = 0;
            FrameSendMessage(FrameGetChild(dialog, b), CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
            if (checked) found = found == CHAR_VOTES ? b : 99;
        }
        return found;
    }
    static void Click(u32 dialog, u32 code) {
        FrameSendMessage(FrameGetChild(dialog, code), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    }
};

TEST_F(VoteTest, RemembersAndFallsBack) {
    struct Case {
        u32 stored, leech, button;
    };
    // The stored value is not the button's index: 3 belongs to button 5, which needs leech to be
    // allowed, and 5 to button 4. A stored 3 without leech, or a value such as 7 that fits no
    // button, checks button 0.
    for (const Case &c : {Case{3, 0, 0}, Case{3, 1, 5}, Case{5, 0, 4}, Case{7, 1, 0}}) {
        PrefSetValue(PREF_VALUE_VOTE, c.stored);
        const u32 dialog = Open(c.leech, u"Ann");
        EXPECT_EQ(Checked(dialog), c.button) << c.stored << " " << c.leech;
        EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), c.stored); // unchanged until a click
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(dialog, 5)), c.leech != 0);
        FrameDestroy(dialog);
    }
}

TEST_F(VoteTest, ReasonButtonStoresAndVoteSends) {
    PrefSetValue(PREF_VALUE_VOTE, 2);
    const u32 dialog = Open(1, u"Ann");
    // Taking the calls empties the record, so the comparison below sees only what the clicks
    // caused.
    Calls();
    Click(dialog, 4);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 5u);
    EXPECT_EQ(Checked(dialog), 4u);
    Click(dialog, VOTE_CHILD_VOTE);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CharCliSendVote Ann 5"}));
    // Sending the vote also closes the dialog: the host keeps dialog 56 as child 18 + 56 of its
    // view.
    EXPECT_EQ(FrameGetChild(m_host.View(), 18 + 56), 0u);
}

TEST_F(VoteTest, LongNamesAreCutToTheMessageField) {
    PrefSetValue(PREF_VALUE_VOTE, 2);
    const std::u16string name(40, u'x');
    const u32 dialog = Open(1, name.c_str());
    Calls();
    Click(dialog, VOTE_CHILD_VOTE);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    // Of the 40 characters 31 arrive; the 2 is the stored preference, sent without any reason
    // button being clicked.
    EXPECT_EQ(calls[0], "CharCliSendVote " + std::string(31, 'x') + " 2");
}

} // namespace gmperson_test
