// The friends window: groups by status, the add lines and their limits, moving entries, the
// re-authentication panel until the connection event, and the rename dialog's checks and answers.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/gamemsg.h"
#include "game/ui/game/hud/gmfriendrename.h"
#include "game/ui/game/hud/gmfriends.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmfriends_test {

// Drives the friends window through the messages and notifications it gets at run time, then reads
// the result from its frame tree and from the recorded calls. A test puts friends into the fake
// first, opens the window, and finds entries by group code and friend id. The tests use group 2
// for friends online, 3 for friends offline and 4 for ignored names. An id of 0 means that a frame
// does not exist, which is how an entry's absence is checked. The mask of open groups outlives a
// window, so it is reset before each test.
constexpr u32 DLG_FRIENDS = 13;

class FriendsTest : public HudTest {
protected:
    // The mask has one bit per group, and 31 sets the five lowest, so the groups start open.
    // Without this a test that collapses a group would leave it closed for the tests after it.
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        GmFriendsSetOpenGroups(31);
    }
    // The window, switched to the friend list by the connection event.
    u32 Open() {
        m_dialog = m_host.OpenDialog(DLG_FRIENDS, GmFriendsProc, u"Friends", nullptr);
        FrameSetPosition(m_dialog, {50, 50}, {400, 600});
        // The event is sent when the list is not there yet, so a window that already starts with
        // its list is left as it is.
        if (!FrameGetChild(m_dialog, FRIENDS_CHILD_LIST)) Connect(1);
        FrameUpdatePositions();
        return m_dialog;
    }
    // The connection event as the event pump hands it to the frames: {code, source, bytes} and the data.
    static void Connect(u32 connected) {
        // record[2] is the size of the data alone (4 bytes), while info.bytes covers the whole
        // record of four u32 (16 bytes). The two must stay in step if the data grows.
        const u32 record[4] = {FRIENDS_APP_EVENT_CONNECTION, 0, sizeof(u32), connected};
        EventInfo info{};
        info.bytes = sizeof(record);
        FrameOnAppEvent(&info, record);
    }
    // The groups are items of a frame list, which is the page of the view at child 0 of the friend
    // list. m_dialog must hold the open window.
    u32 Group(u32 itemCode) const {
        const u32 view = FrameGetChild(FrameGetChild(m_dialog, FRIENDS_CHILD_LIST), 0);
        return CtlFrameListGetItemFrameId(CtlViewGetPage(view), itemCode);
    }
    // A group has a frame list of its own for its header, entries and add lines, so the lookup
    // goes one level below Group().
    u32 GroupItem(u32 itemCode, u32 item) const {
        return CtlFrameListGetItemFrameId(FrameGetChild(Group(itemCode), FRIEND_GROUP_CHILD_LIST), item);
    }
    // Entries are keyed by friend id within their group. The result is 0 when the friend is not in
    // that group, so a move shows as 0 in the old group and nonzero in the new one.
    u32 Entry(u32 itemCode, u32 id) const {
        return CtlFrameListGetItemFrameId(GroupItem(itemCode, FRIEND_GROUP_ITEM_ENTRIES), id);
    }
    // Sends the Enter notification in the edit's name, so no key focus or key input is needed. The
    // text must be set first, because the handler reads it from the edit.
    static void Confirm(u32 edit, const wchar *text) {
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    }
    u32 m_dialog = 0;
};

TEST_F(FriendsTest, ReauthenticationUntilTheConnectionEvent) {
    // Opened by hand, because Open() would send the connection event and the panel would be gone
    // before it could be checked.
    m_dialog = m_host.OpenDialog(DLG_FRIENDS, GmFriendsProc, u"Friends", nullptr);
    EXPECT_NE(FrameGetChild(m_dialog, FRIENDS_CHILD_REAUTH), 0u);
    EXPECT_EQ(FrameGetChild(m_dialog, FRIENDS_CHILD_LIST), 0u);
    // An event that reports no connection must leave the panel up; the list comes with a nonzero
    // value.
    Connect(0);
    EXPECT_NE(FrameGetChild(m_dialog, FRIENDS_CHILD_REAUTH), 0u);
    Connect(1);
    EXPECT_NE(FrameGetChild(m_dialog, FRIENDS_CHILD_LIST), 0u);
    EXPECT_EQ(FrameGetChild(m_dialog, FRIENDS_CHILD_REAUTH), 0u);
}

TEST_F(FriendsTest, TheFriendLimitDisablesTheAddLine) {
    // Two letters keep the names distinct: i = 0 gives PalAa, i = 27 gives PalBb. The loop stops
    // exactly at the limit, so a single removal is enough to get below it.
    for (u32 i = 0; i < FRIEND_LIMIT_FRIENDS; ++i)
        HudFake::FriendAdded(1, 1,
                             u"Pal" + std::u16string(1, (char16_t)(u'A' + i / 26)) +
                                 std::u16string(1, (char16_t)(u'a' + i % 26)),
                             u"");
    Open();
    const u32 line = GroupItem(2, FRIEND_GROUP_ITEM_FRIEND_ADD);
    EXPECT_FALSE(FrameIsEnabled(line));
    // Ignored names are not counted against the friend limit, so their add line stays usable.
    EXPECT_TRUE(FrameIsEnabled(GroupItem(4, FRIEND_GROUP_ITEM_IGNORE_ADD)));
    // Removes the entry with id 1, one of those added above. The line is checked through the id
    // fetched before the removal, so it must be enabled in place and not rebuilt.
    g_uiFriendCliSeam.Get()->friendRemove(1);
    EXPECT_TRUE(FrameIsEnabled(line));
    EXPECT_EQ(Entry(2, 1), 0u);
}

TEST_F(FriendsTest, AddingAnIgnoredNameMovesIt) {
    // Type 2 puts the name among the ignored, which is why the entry is looked for in group 4.
    const FriendData *bob = HudFake::FriendAdded(2, 0, u"Bob", u"Bob");
    Open();
    ASSERT_NE(Entry(4, bob->friendId), 0u);
    // Calls() hands over the recorded calls and empties the record, so this drops what opening the
    // window logged and the next check sees the add alone.
    Calls();
    // The spaces and the lower case b check that the text is trimmed and matched without regard to
    // case. The match turns the add into a move of id 1 to type 1, not a second entry.
    Confirm(GroupItem(2, FRIEND_GROUP_ITEM_FRIEND_ADD), u"  bob ");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"FriendMove 1 1"}));
    EXPECT_EQ(Entry(4, bob->friendId), 0u);
    EXPECT_NE(Entry(3, bob->friendId), 0u); // a friend, offline
    // An unknown name asks for a new entry, and the answer empties the line.
    const u32 line = GroupItem(2, FRIEND_GROUP_ITEM_FRIEND_ADD);
    Confirm(line, u"Cid");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"FriendAdd Cid Cid 1"}));
    EXPECT_EQ(EditText(line), u"");
    EXPECT_TRUE(FrameIsEnabled(line));
}

TEST_F(FriendsTest, StatusChangesMoveTheEntryAndKeepItsId) {
    FriendData *ann = HudFake::FriendAdded(1, 0, u"Ann", u"Ann Char");
    Open();
    ASSERT_NE(Entry(3, ann->friendId), 0u);
    // The message holds a pointer to the record, so the status set on the next line is what the
    // handlers find. The record must change before the broadcast, or the entry would be sorted by
    // its old status.
    GameMsgFriendStatus msg{ann, 1, 0};
    ann->status = 1;
    FrameBroadcastMessage(UI_MSG_FRIEND_STATUS_CHANGED, &msg, nullptr);
    EXPECT_EQ(Entry(3, ann->friendId), 0u);
    EXPECT_NE(Entry(2, ann->friendId), 0u);
    EXPECT_EQ(GmFriendDisplayState(*ann), (u32)FRIEND_DISPLAY_ONLINE);
}

TEST_F(FriendsTest, EntryActions) {
    FriendData *ann = HudFake::FriendAdded(1, 1, u"Ann", u"Ann Char");
    Open();
    const u32 entry = Entry(2, ann->friendId);
    ASSERT_NE(entry, 0u);
    Calls();
    // An entry reports its menu choice to its parent as FRAME_NOTIFY_EX with the action as the
    // value. The logged call is the friend's id followed by the new type, 2 for ignored.
    FrameNotifyParent(entry, FRAME_NOTIFY_EX, FRIEND_ACTION_IGNORE, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"FriendMove 1 2"}));
    EXPECT_NE(Entry(4, ann->friendId), 0u);
    const u32 id = ann->friendId; // the entry goes with the removal
    // The entry is looked up again because the move has put it into another group's list; the id
    // in entry belonged to group 2.
    FrameNotifyParent(Entry(4, id), FRAME_NOTIFY_EX, FRIEND_ACTION_REMOVE2, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"FriendRemove 1"}));
    EXPECT_EQ(Entry(4, id), 0u);
}

TEST_F(FriendsTest, CollapsedGroupsStayCollapsed) {
    HudFake::FriendAdded(1, 1, u"Ann", u"");
    Open();
    const u32 header = GroupItem(2, FRIEND_GROUP_ITEM_HEADER);
    FrameNotifyParent(header, FRAME_NOTIFY_EX, 0, 0);
    // Group 2 owns the lowest bit, so closing it turns 31 into 30 and leaves the other four groups
    // open.
    EXPECT_EQ(GmFriendsGetOpenGroups(), 30u);
    // The window is destroyed so that the second one must take its state from the remembered mask
    // and not from live frames.
    FrameDestroy(m_dialog);
    Open();
    EXPECT_FALSE(
        CtlFrameListIsItemShown(FrameGetChild(Group(2), FRIEND_GROUP_CHILD_LIST), FRIEND_GROUP_ITEM_ENTRIES));
}

// ---- The rename dialog.

class FriendRenameTest : public FriendsTest {
protected:
    // The friend is added before the window opens and is online, so its entry is in group 2. The
    // dialog hangs below the group and not below the entry; the result is 0 if it did not open.
    u32 OpenRename() {
        m_ann = HudFake::FriendAdded(1, 1, u"Ann", u"Ann Char");
        Open();
        FrameNotifyParent(Entry(2, m_ann->friendId), FRAME_NOTIFY_EX, FRIEND_ACTION_RENAME, 0);
        return FrameGetChild(Group(2), FRIEND_GROUP_CHILD_RENAME);
    }
    // Follows the new text with the edit's change notification, so the dialog runs its check at
    // once, as it would after a key press.
    static void Type(u32 rename, const wchar *text) {
        const u32 edit = FrameGetChild(rename, FRIEND_RENAME_CHILD_NEW);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, FRAME_NOTIFY_EX, 0, 0);
    }
    static bool OkEnabled(u32 rename) {
        return FrameIsEnabled(FrameGetChild(rename, FRIEND_RENAME_CHILD_OK));
    }
    static bool WarningShown(u32 rename) {
        return FrameIsShown(FrameGetChild(rename, FRIEND_RENAME_CHILD_WARNING));
    }
    FriendData *m_ann = nullptr;
};

TEST_F(FriendRenameTest, ChecksTheNameWhileTyping) {
    const u32 rename = OpenRename();
    ASSERT_NE(rename, 0u);
    EXPECT_EQ(EditText(FrameGetChild(rename, FRIEND_RENAME_CHILD_NAME)), u"Ann");
    // OK starts disabled, so the dialog cannot be confirmed before a new name has passed the
    // check.
    EXPECT_FALSE(OkEnabled(rename));
    Type(rename, u"Annie");
    EXPECT_TRUE(OkEnabled(rename));
    EXPECT_FALSE(WarningShown(rename));
    Type(rename, u"Fuckface"); // the word filter changes it
    EXPECT_FALSE(OkEnabled(rename));
    EXPECT_TRUE(WarningShown(rename));
    Type(rename, u"");
    EXPECT_FALSE(OkEnabled(rename));
}

TEST_F(FriendRenameTest, TheAnswerClosesOrShowsItsText) {
    const u32 rename = OpenRename();
    Type(rename, u"Annie");
    Calls();
    FrameSendMessage(FrameGetChild(rename, FRIEND_RENAME_CHILD_OK), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"FriendRename 1 Annie"}));
    // Cancel is locked while the request is pending, so the dialog is still there when the answer
    // arrives.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(rename, FRIEND_RENAME_CHILD_CANCEL)));
    // A nonzero code is a failure: the dialog stays, shows the warning and lets the user cancel.
    // Code 0 below closes it, and its child id becomes 0.
    GameMsgFriendRename failed{u"Annie", 7};
    FrameBroadcastMessage(UI_MSG_FRIEND_RENAME_RESULT, &failed, nullptr);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(rename, FRIEND_RENAME_CHILD_CANCEL)));
    EXPECT_TRUE(WarningShown(rename));
    GameMsgFriendRename done{u"Annie", 0};
    FrameBroadcastMessage(UI_MSG_FRIEND_RENAME_RESULT, &done, nullptr);
    EXPECT_EQ(FrameGetChild(Group(2), FRIEND_GROUP_CHILD_RENAME), 0u);
}

} // namespace gmfriends_test
