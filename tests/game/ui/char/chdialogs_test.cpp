// The select screen's dialogs on their own: delete enables on the exact trimmed name; both rename dialogs
// want a valid, different new name; the paid one also the retyped old name and a credit left, shows the
// credits and marks, and asks for confirmation before the request goes.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frint.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcint.h"
#include "game/ui/char/chapi.h"
#include "game/ui/char/chint.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

#include <string>

namespace chdialogs_test {

constexpr u32 CANCEL = 0, SEND = 1, WAIT = 2;
constexpr u32 DELETE_EDIT = 1, DELETE_OK = 2;
constexpr u32 RENAME_ENTRY = 4;
constexpr u32 PAID_RETYPE = 4, PAID_ENTRY = 5, PAID_CREDITS_MARK = 9, PAID_RETYPE_MARK = 11,
              PAID_CONFIRM = 13;
constexpr u32 PASSED = 1, FAILED = 3;

class CharDialogTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        GcAccount() = GcAccountState();
        m_parent = Parent();
        RecordNotes(m_parent);
    }
    void TearDown() override {
        GcAccount() = GcAccountState();
        UiTest::TearDown();
    }
    u32 Open(FrameProc proc, const wchar *name) {
        m_name = name;
        m_dialog = Make(m_parent, proc, {100, 100, 600, 500}, 0x30, (void *)&m_name, 15);
        return m_dialog;
    }
    u32 Child(u32 code) const { return FrameGetChild(m_dialog, code); }
    // Characters into an edit box, as keystrokes.
    static void Type(u32 edit, const std::u16string &text) {
        for (char16_t ch : text) {
            FrameCharMsg msg{ch, 0, 0};
            FrameMsgSend(FrameFromId(edit), FRAME_MSG_CHAR, &msg, nullptr);
        }
    }
    // The edit box inside a name entry.
    void TypeName(u32 entryCode, const std::u16string &text) const {
        Type(FrameGetChild(Child(entryCode), 1), text);
    }
    static void Press(u32 button) { FrameSendMessage(button, CTL_BTN_MSG_PRESS, nullptr, nullptr); }
    u32 Image(u32 code) const {
        u32 image = 0;
        CtlImageListGetImage(Child(code), nullptr, &image);
        return image;
    }
    static void Credits(u32 credits, u32 used) {
        const u32 pair = 89u | credits << 16;
        GcAccountSetFeatures(1, &pair);
        GcAccount().paidRenamesUsed = used;
    }

    const wchar *m_name = nullptr;
    u32 m_parent = 0, m_dialog = 0;
};

// The typed name goes through the names' normaliser: white space trimmed and single, each word capitalised.
TEST_F(CharDialogTest, DeleteWantsTheNameAsTheNormaliserLeavesIt) {
    struct Case {
        std::u16string typed;
        bool enabled;
    } cases[] = {{u"Bo Smith", true}, {u"  Bo   Smith ", true}, {u"bo smith", true},
                 {u"Bo Smit", false}, {u"BoSmith", false},      {u"Bo Smith Jr", false}};
    for (const Case &c : cases) {
        Open(UiCharDeleteProc, u"Bo Smith");
        EXPECT_FALSE(FrameIsEnabled(Child(DELETE_OK)));
        Type(Child(DELETE_EDIT), c.typed);
        EXPECT_EQ(FrameIsEnabled(Child(DELETE_OK)) != 0, c.enabled)
            << std::string(c.typed.begin(), c.typed.end());
        FrameDestroy(m_dialog);
    }
}

TEST_F(CharDialogTest, RenameWantsAValidNewNameThatDiffers) {
    Open(UiCharRenameProc, u"Bo Smith");
    EXPECT_FALSE(FrameIsEnabled(Child(SEND)));
    TypeName(RENAME_ENTRY, u"Bo Smith");
    EXPECT_FALSE(FrameIsEnabled(Child(SEND))); // the same name
    TypeName(RENAME_ENTRY, u"a");
    EXPECT_TRUE(FrameIsEnabled(Child(SEND))); // "Bo Smitha"
    EXPECT_TRUE(FrameIsEnabled(Child(CANCEL)));
}

TEST_F(CharDialogTest, PaidRenameShowsTheCreditsLeftAndNeedsOne) {
    struct Case {
        u32 credits, used;
        bool canSend;
    } cases[] = {{0, 0, false}, {1, 1, false}, {1, 3, false}, {1, 0, true}, {3, 1, true}};
    for (const Case &c : cases) {
        Credits(c.credits, c.used);
        Open(UiCharPaidRenameProc, u"Bo Smith");
        EXPECT_EQ(Image(PAID_CREDITS_MARK), c.canSend ? PASSED : FAILED) << c.credits << " " << c.used;
        Type(Child(PAID_RETYPE), u"Bo Smith");
        TypeName(PAID_ENTRY, u"Cy Jones");
        EXPECT_EQ(Image(PAID_RETYPE_MARK), PASSED);
        EXPECT_EQ(FrameIsEnabled(Child(SEND)) != 0, c.canSend) << c.credits << " " << c.used;
        FrameDestroy(m_dialog);
    }
}

TEST_F(CharDialogTest, PaidRenameWantsTheOldNameRetyped) {
    Credits(2, 0);
    Open(UiCharPaidRenameProc, u"Bo Smith");
    TypeName(PAID_ENTRY, u"Cy Jones");
    EXPECT_EQ(Image(PAID_RETYPE_MARK), FAILED);
    EXPECT_FALSE(FrameIsEnabled(Child(SEND)));
    Type(Child(PAID_RETYPE), u" Bo  Smit");
    EXPECT_EQ(Image(PAID_RETYPE_MARK), FAILED);
    EXPECT_FALSE(FrameIsEnabled(Child(SEND)));
    Type(Child(PAID_RETYPE), u"h ");
    EXPECT_EQ(Image(PAID_RETYPE_MARK), PASSED);
    EXPECT_TRUE(FrameIsEnabled(Child(SEND)));
}

// The confirmation's second answer sends nothing and leaves the dialog as it was (the request itself is
// checked against the account peer).
TEST_F(CharDialogTest, PaidRenameAsksBeforeItSpendsACredit) {
    Credits(2, 0);
    Open(UiCharPaidRenameProc, u"Bo Smith");
    Type(Child(PAID_RETYPE), u"Bo Smith");
    TypeName(PAID_ENTRY, u"Cy Jones");
    ASSERT_TRUE(FrameIsEnabled(Child(SEND)));
    Press(Child(SEND));
    ASSERT_NE(Child(PAID_CONFIRM), 0u);
    EXPECT_EQ(Child(WAIT), 0u);
    Press(FrameGetChild(Child(PAID_CONFIRM), DLG_MSG_CHILD_BTN_4));
    EXPECT_EQ(Child(PAID_CONFIRM), 0u);
    EXPECT_EQ(Child(WAIT), 0u);
    EXPECT_TRUE(FrameIsEnabled(m_dialog));
    EXPECT_TRUE(FrameIsEnabled(Child(SEND)));
    EXPECT_EQ(GcGetPendingRequestCount(), 0u);
}

} // namespace chdialogs_test
