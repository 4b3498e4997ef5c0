#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frint.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/options/dlgoptions.h"
#include "game/ui/uirootkeys.h"
#include "tests/game/ui/options/optionstestutil.h"

namespace optionstest {
namespace uirootkeys_test {
namespace {

// The root's keys on a stand-in root, as the root pushes them on its class chain.
class UiRootKeysTest : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so this one has to
        // stop by itself before it uses a root that may not exist.
        if (HasFatalFailure()) return;
        m_hooks = SoundHooks();
        m_hooks.mission.missionCliResetChapterAccessMasks = [] { Call("MissionCliResetChapterAccessMasks"); };
        m_hooks.Register();
        FrameSubclass(m_root, UiRootKeysProc, 0);
    }
    void Key(u32 key) {
        FrameKeyMsg msg{key, 0, 0};
        // The key goes directly to the root, whichever frame has the focus. Settling afterwards
        // lets the resulting changes finish before a test looks at the children.
        FrameMsgSend(FrameFromId(m_root), FRAME_MSG_KEY_DOWN, &msg, nullptr);
        Settle();
    }
    void Send(u32 msg) {
        FrameBroadcastMessage(msg, nullptr, nullptr);
        Settle();
    }
    u32 Options() const { return FrameGetChild(m_root, 0); }
    u32 Prompt() const { return FrameGetChild(m_root, 1); }
    // Picks out the session resets, so that other broadcasts made on the way don't disturb the
    // comparison.
    std::vector<Broadcast> Resets() const {
        std::vector<Broadcast> out;
        for (const Broadcast &b : s_broadcasts)
            if (b.msg == UI_MSG_GAME_SESSION_RESET) out.push_back(b);
        return out;
    }

    UiSeamFakes m_hooks;
};

// Which UI state lets which key open the options window, and with which styles; a second press closes it.
TEST_F(UiRootKeysTest, OptionsKeyByState) {
    struct Case {
        i32 state;
        u32 key;
        u32 styles; // 0: no window
    };
    // Key 141 opens the window in and out of the game, with 0x1000 added outside it. Key 193 works
    // only in the game and adds 0x2000. While loading, or with no state, the key is ignored.
    const Case cases[] = {
        {UI_STATE_LOADING, 141, 0},
        {UI_STATE_NONE, 141, 0},
        {UI_STATE_GAME, 141, 0x20},
        {UI_STATE_GAME, 193, 0x2020},
        {UI_STATE_PREGAME_CHAR_SELECT, 141, 0x1020},
        {UI_STATE_PREGAME_CHAR_SELECT, 193, 0},
        {UI_STATE_PREGAME_LOGIN, 141, 0x1020},
        {UI_STATE_STORE, 141, 0x1020},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " key " << c.key);
        s_uiState = c.state;
        Key(c.key);
        if (!c.styles) {
            EXPECT_FALSE(Options());
            continue;
        }
        const u32 window = Options();
        ASSERT_TRUE(window);
        // The mask keeps 0x20 and the bits from 0x1000 up; the other low style bits are not part
        // of this check.
        EXPECT_EQ(FrameTestStyles(window, 0xFFFFF000 | 0x20), c.styles);
        EXPECT_TRUE(FrameHasClass(window, DlgOptionsProc));
        EXPECT_EQ(FrameGetChildByName(m_root, u"Options"), window);
        // The second press also clears the way for the next case, which expects to start without a
        // window.
        Key(c.key);
        EXPECT_FALSE(FrameIsValid(window));
    }
}

// The window's title, and the hot key the options key is bound to beside it.
TEST_F(UiRootKeysTest, TitleAndHotKey) {
    std::vector<u32> table(FRAME_KEY_COUNT, CONST_KEY_NONE);
    // Key 70 is mapped to the options key, so the hot key beside the title must be the display
    // name of key 70 and not that of the options key itself.
    table[70] = UI_ROOT_KEY_OPTIONS;
    FrameKeySetRemapTable((u32)table.size(), table.data());
    Key(UI_ROOT_KEY_OPTIONS);
    const u32 window = Options();
    ASSERT_TRUE(window);
    EXPECT_EQ(std::u16string(FrameGetTitle(window)), u"Options");
    ASSERT_TRUE(FrameGetHotkey(window));
    EXPECT_EQ(std::u16string(FrameGetHotkey(window)), DecodeNow(ConstKeyGetDisplayName(70)));
}

TEST_F(UiRootKeysTest, RequestsAndMapLoadStart) {
    s_uiState = UI_STATE_GAME;
    Send(UI_MSG_OPTIONS_WINDOW_REQUEST);
    ASSERT_TRUE(Options());
    // Testing 0x2020 and getting 0x20 shows that the request opens the same form of the window as
    // key 141, not that of key 193.
    EXPECT_EQ(FrameTestStyles(Options(), 0x2020), 0x20u);
    Send(UI_MSG_EXIT_PROMPT_REQUEST);
    ASSERT_TRUE(Prompt());
    // Entering a map takes both away.
    Send(UI_MSG_GAME_TRANSFER_STARTED);
    EXPECT_FALSE(Options());
    EXPECT_FALSE(Prompt());
    // The request toggles like the key.
    Send(UI_MSG_OPTIONS_WINDOW_REQUEST);
    Send(UI_MSG_OPTIONS_WINDOW_REQUEST);
    EXPECT_FALSE(Options());
}

TEST_F(UiRootKeysTest, ExitKeyIgnoredWhereNoPromptBelongs) {
    for (i32 state :
         {UI_STATE_ACCOUNT_EDIT, UI_STATE_PREGAME_LOGIN, UI_STATE_LOADING, UI_STATE_GAME_LEAVING}) {
        s_uiState = state;
        Key(135);
        EXPECT_FALSE(Prompt()) << state;
    }
}

// In the game the prompt has three buttons, elsewhere two; each answer does what its button says.
TEST_F(UiRootKeysTest, ExitPromptAnswers) {
    struct Case {
        i32 state;
        u32 answer;
        std::vector<Broadcast> resets;
        bool resetsMasks;
    };
    // Button 6 leaves with a reset of 1, 0 in either state. Button 4 is a second way of leaving in
    // the game, with a reset of 1, 1 and cleared chapter masks, but outside the game it is the
    // cancel button. Button 2 exists only in the game and cancels there.
    const Case cases[] = {
        {UI_STATE_GAME, DLG_MSG_NOTIFY_BTN_6, {{UI_MSG_GAME_SESSION_RESET, 1, 0}}, false},
        {UI_STATE_GAME, DLG_MSG_NOTIFY_BTN_4, {{UI_MSG_GAME_SESSION_RESET, 1, 1}}, true},
        {UI_STATE_GAME, DLG_MSG_NOTIFY_BTN_2, {}, false},
        {UI_STATE_PREGAME_CHAR_SELECT, DLG_MSG_NOTIFY_BTN_6, {{UI_MSG_GAME_SESSION_RESET, 1, 0}}, false},
        {UI_STATE_PREGAME_CHAR_SELECT, DLG_MSG_NOTIFY_BTN_4, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " answer " << c.answer);
        s_broadcasts.clear();
        s_calls.clear();
        s_uiState = c.state;
        // The options window is opened first, so that the end of the case can tell leaving, which
        // closes it, from cancelling, which keeps it.
        Key(141);
        ASSERT_TRUE(Options());
        Key(135);
        const u32 box = Prompt();
        ASSERT_TRUE(box);
        const bool inGame = c.state == UI_STATE_GAME;
        EXPECT_TRUE(FrameHasClass(box, UiCtlDlgProc));
        // In the game the third button adds 0x1000, giving 0x355000; elsewhere the styles are
        // 0x354000.
        EXPECT_EQ(FrameTestStyles(box, 0xFFFFF000), 0x354000u | (inGame ? 0x1000u : 0u));
        EXPECT_TRUE(FrameGetChild(box, DLG_MSG_CHILD_BTN_6));
        EXPECT_TRUE(FrameGetChild(box, DLG_MSG_CHILD_BTN_4));
        EXPECT_EQ(FrameGetChild(box, DLG_MSG_CHILD_BTN_2) != 0, inGame);
        Key(135); // the prompt stays the only one
        u32 prompts = 0;
        constexpr u32 FIRST_CHILD = 1, NEXT = 5;
        // Looking a child up by its code would return one frame even if there were two, so the
        // children are walked and those with code 1 counted.
        for (u32 child = FrameGetRelative(m_root, FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_root, NEXT, child))
            prompts += FrameGetChildCode(child) == 1 ? 1 : 0;
        EXPECT_EQ(prompts, 1u);
        Notify(box, c.answer);
        EXPECT_FALSE(FrameIsValid(box));
        EXPECT_EQ(Resets(), c.resets);
        // Leaving closes the options window; cancelling leaves it.
        EXPECT_EQ(Options() != 0, c.resets.empty());
        EXPECT_EQ(s_calls == std::vector<std::string>{"MissionCliResetChapterAccessMasks"}, c.resetsMasks);
        // After a cancel the window is still open, and the next case's key press would close it
        // instead of opening it.
        if (Options()) Key(141);
    }
}

// While the game is being left or loaded, a late answer of an open prompt does nothing.
TEST_F(UiRootKeysTest, LateAnswersAreIgnored) {
    s_uiState = UI_STATE_GAME;
    Key(135);
    const u32 box = Prompt();
    ASSERT_TRUE(box);
    for (i32 state : {UI_STATE_PREGAME_LOGIN, UI_STATE_LOADING, UI_STATE_GAME_LEAVING}) {
        s_uiState = state;
        Notify(box, DLG_MSG_NOTIFY_BTN_6);
        // The ignored answer leaves the box standing, which is why one prompt serves for all three
        // states.
        EXPECT_TRUE(FrameIsValid(box)) << state;
    }
    EXPECT_TRUE(Resets().empty());
}

} // namespace
} // namespace uirootkeys_test
} // namespace optionstest
