// The paid rename dialog with the real account client against tnpeer_auth on the loopback address: the
// confirmed request reaches the peer, the completion tells the screen the new name and the credit is spent;
// a refused rename leaves the dialog open with its input. The select screen's deletion of the account's
// last character, from its button through the typed confirmation to the server and back.
#include "engine/controls/ctlbtn.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frint.h"
#include "game/net/cli/gcint.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/ui/char/chapi.h"
#include "game/ui/char/chint.h"
#include "game/ui/uiconfirmname.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/game/net/cli/gctest.h"

#include <gtest/gtest.h>

#include <string>

namespace chdialogs_peer_test {

using namespace gctest;

namespace {

constexpr u32 SEND = 1, WAIT = 2, RETYPE = 4, ENTRY = 5, CONFIRM = 13;

std::vector<std::pair<u32, std::u16string>> s_notes; // {code, new or removed name}
bool s_selectScreen = false;                          // the parent holds the select screen, not a dialog

i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId >= FRAME_NOTIFY_EX) {
            std::u16string name;
            if (!s_selectScreen && n.notifyId == 6 && n.value2)
                name = ((const CharRenameRecord *)n.value2)->newName;
            if (s_selectScreen && n.notifyId == CHARSELECT_NOTIFY_REMOVED && n.value2) name = (const wchar *)n.value2;
            s_notes.push_back({n.notifyId, name});
        }
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

} // namespace

class CharDialogPeerTest : public GcPeerTest {
protected:
    void SetUp() override {
        GcPeerTest::SetUp();
        s_notes.clear();
        s_selectScreen = false;
        // The edit boxes take the key focus, which asks the device about input methods.
        ASSERT_NE(m_testDevice.Start(1024, 768), nullptr);
        // As the interface brings them up: a frame's keys and focus go with it.
        FrameKeyRegisterHooks();
        FrameCoreStartup(1024, 768, 1);
        InContext([] {
            PrefTestReset();
            PrefInit();
            EventRegisterHandler(EVENT_APP, FrameOnAppEvent, 1);
        });
    }
    void TearDown() override {
        InContext([&] {
            if (m_parent) FrameDestroy(m_parent);
            FrameCoreShutdown();
            EventUnregisterHandler(EVENT_APP, FrameOnAppEvent);
            PrefTestReset();
        });
        g_frameKeySeam.Register(nullptr);
        FrameKeyReset();
        m_testDevice.Stop();
        GcPeerTest::TearDown();
    }
    // Logs the demonstration account in (two credits, one spent) and opens the paid rename of its first hero.
    void Open(u32 credits) {
        tnpeer::AuthAccount account = DemoAccount();
        account.features.push_back(89u | credits << 16);
        m_shared->m_accounts.push_back(account);
        Start();
        Login(account);
        ASSERT_TRUE(WaitEvent(GC_EVENT_LOGIN));
        InContext([&] {
            m_parent = FrameCreate(0, 0, 1, ParentProc, nullptr, nullptr);
            FrameSetPosition(m_parent, {0, 0}, {1024, 768});
            m_name = u"First Hero";
            m_dialog = FrameCreate(m_parent, 0x30, 19, UiCharPaidRenameProc, &m_name, nullptr);
            FrameSetPosition(m_dialog, {200, 200}, {500, 400});
        });
    }
    u32 Child(u32 code) const { return FrameGetChild(m_dialog, code); }
    static void Type(u32 edit, const std::u16string &text) {
        for (char16_t ch : text) {
            FrameCharMsg msg{ch, 0, 0};
            FrameMsgSend(FrameFromId(edit), FRAME_MSG_CHAR, &msg, nullptr);
        }
    }
    // Retypes the old name, types the new one, sends and confirms.
    void RenameTo(const std::u16string &name) {
        InContext([&] {
            FrameSendMessage(Child(RETYPE), CTL_EDIT_MSG_SET_TEXT, (void *)u"", nullptr);
            Type(Child(RETYPE), u"First Hero");
            FrameSendMessage(FrameGetChild(Child(ENTRY), 1), CTL_EDIT_MSG_SET_TEXT, (void *)u"", nullptr);
            Type(FrameGetChild(Child(ENTRY), 1), name);
            ASSERT_TRUE(FrameIsEnabled(Child(SEND)));
            FrameSendMessage(Child(SEND), CTL_BTN_MSG_PRESS, nullptr, nullptr);
            FrameSendMessage(FrameGetChild(Child(CONFIRM), DLG_MSG_CHILD_BTN_6), CTL_BTN_MSG_PRESS, nullptr,
                             nullptr);
            EXPECT_NE(Child(WAIT), 0u);
        });
    }
    bool WaitingDone() {
        bool done = false;
        InContext([&] { done = !FrameIsValid(m_dialog) || !Child(WAIT); });
        return done;
    }

    CTestDevice m_testDevice;
    const wchar *m_name = nullptr;
    u32 m_parent = 0, m_dialog = 0;
};

TEST_F(CharDialogPeerTest, AConfirmedPaidRenameReachesTheServerAndSpendsACredit) {
    Open(2);
    u32 used = 0;
    InContext([&] { used = GcGetPaidRenamesUsed(); });
    RenameTo(u"Third Hero");
    ASSERT_TRUE(Pump([&] { return WaitingDone(); }));
    EXPECT_EQ(PeerMessages(55).size(), 1u);
    InContext([&] {
        EXPECT_FALSE(FrameIsValid(m_dialog));
        EXPECT_EQ(GcGetPaidRenamesUsed(), used + 1);
    });
    ASSERT_FALSE(s_notes.empty());
    EXPECT_EQ(s_notes.back(), (std::pair<u32, std::u16string>{6, u"Third Hero"}));
}

TEST_F(CharDialogPeerTest, ARefusedRenameLeavesTheDialogOpen) {
    m_shared->m_config.failWith[55] = 5;
    Open(2);
    RenameTo(u"Third Hero");
    ASSERT_TRUE(Pump([&] { return WaitingDone(); }));
    InContext([&] {
        EXPECT_TRUE(FrameIsValid(m_dialog));
        EXPECT_TRUE(FrameIsEnabled(m_dialog));
        EXPECT_EQ(GcGetPaidRenamesUsed(), 1u);
    });
    EXPECT_TRUE(s_notes.empty());
}

// The select screen over an account the peer holds with one character.
class CharSelectPeerTest : public CharDialogPeerTest {
protected:
    void OpenSelect() {
        s_selectScreen = true;
        tnpeer::AuthAccount account = DemoAccount();
        account.characters.resize(1);
        m_shared->m_accounts.push_back(account);
        // The account client's state outlives a test: none of an earlier login's characters stay listed.
        GcAccount() = GcAccountState();
        Start();
        Login(account, account.characters[0].name.c_str());
        ASSERT_TRUE(WaitEvent(GC_EVENT_LOGIN));
        m_name = u"First Hero";
        InContext([&] {
            m_parent = FrameCreate(0, 0, 1, ParentProc, nullptr, nullptr);
            FrameSetPosition(m_parent, {0, 0}, {1024, 768});
            m_screen = FrameCreate(m_parent, 128, 1, UiCharSelectProc, nullptr, u"UiCharSelect");
        });
    }
    u32 m_screen = 0;
};

TEST_F(CharSelectPeerTest, DeletingTheLastCharacterRemovesItOnTheServerAndAsksForCreation) {
    OpenSelect();
    u32 dialog = 0;
    InContext([&] {
        ASSERT_TRUE(FrameIsEnabled(FrameGetChild(m_screen, UI_CHAR_SELECT_DELETE)));
        s_notes.clear();
        FrameSendMessage(FrameGetChild(m_screen, UI_CHAR_SELECT_DELETE), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        dialog = FrameGetChild(m_screen, UI_CHAR_SELECT_DELETE_DIALOG);
        ASSERT_NE(dialog, 0u);
        // The name typed in another case does not confirm; as it stands, it does.
        const u32 edit = FrameGetChild(dialog, UI_CONFIRM_NAME_EDIT), ok = FrameGetChild(dialog, UI_CONFIRM_NAME_OK);
        Type(edit, u"first hxro");
        EXPECT_FALSE(FrameIsEnabled(ok));
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, (void *)u"", nullptr);
        Type(edit, u"First Hero");
        ASSERT_TRUE(FrameIsEnabled(ok));
        FrameSendMessage(ok, CTL_BTN_MSG_PRESS, nullptr, nullptr);
        EXPECT_FALSE(FrameIsValid(dialog));
    });
    ASSERT_TRUE(WaitPeerMessages(7, 1));
    ASSERT_TRUE(Pump([&] {
        for (const auto &note : s_notes)
            if (note.first == CHARSELECT_NOTIFY_CREATE) return true;
        return false;
    }));
    // Removed by name, then creation asked for slot 0; the screen rebuilt its empty slots.
    ASSERT_GE(s_notes.size(), 2u);
    EXPECT_EQ(s_notes[0], (std::pair<u32, std::u16string>{CHARSELECT_NOTIFY_REMOVED, u"First Hero"}));
    EXPECT_EQ(s_notes[1].first, (u32)CHARSELECT_NOTIFY_CREATE);
    InContext([&] {
        // The account keeps the record, marked as deleted.
        EXPECT_EQ(GcAccountFindOrAddCharacter(u"First Hero")->state, 3600u);
        EXPECT_TRUE(FrameIsEnabled(m_screen));
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_screen, UI_CHAR_SELECT_DELETE)));
    });
}

} // namespace chdialogs_peer_test
