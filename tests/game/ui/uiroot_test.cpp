#include "base/rtl/str.h"
#include "engine/controls/ctltextml.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frint.h"
#include "game/pref/prapi.h"
#include "game/ui/uiapi.h"
#include "game/ui/uidnstat.h"
#include "game/ui/uierror.h"
#include "game/ui/uiroot.h"
#include "game/ui/uirootkeys.h"
#include "platform/shell/pshell.h"
#include "tests/game/ui/uicoretestutil.h"
#include "tests/game/ui/uitexttest.h"

namespace uitest {
namespace uiroot_test {
namespace {

std::vector<std::string> s_opened;
std::vector<std::pair<u32, u32>> s_parentNotes; // {child code, notification} the test parent received

i32 FakeGameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameCallBaseProc(hdr, data, out);
}

i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The frame system's own notifications of a child's creation (2) and end (3) are not answers.
        if (n.notifyId != 2 && n.notifyId != 3) s_parentNotes.push_back({n.childCode, n.notifyId});
        return 1;
    }
    return FrameCallBaseProc(hdr, data, out);
}

class UiRootTest : public UiTest {
protected:
    void SetUp() override {
        // The cursor module keeps the root's system cursors until its last frame goes.
        FrameCursorRegister();
        // The key module drops a frame's keys when the frame goes.
        FrameKeyRegisterHooks();
        UiTest::SetUp();
        s_opened.clear();
        s_parentNotes.clear();
        m_hooks = RecordingHooks();
        m_hooks.game.uiGameProc = FakeGameProc;
        m_hooks.chat.chatLogClear = [] { Call("ChatLogClear"); };
        m_hooks.Register();
        PsTestSetOpenRecorder([](const char *url, void *) { s_opened.push_back(url); }, nullptr);
    }
    void TearDown() override {
        PsTestSetOpenRecorder(nullptr, nullptr);
        UiTest::TearDown();
        g_frameKeySeam.Register(nullptr);
        FrameKeyReset();
        g_frameCursorPartSeam.Register(nullptr);
        g_frameCursorSeam.Register(nullptr);
    }
    static u32 Root() { return FrameGetChildByName(FrameGetRootId(), u"Root"); }
    // Sends the box's notification to its parent as the engine's message box would.
    static void Notify(u32 box, u32 notifyId) {
        InContext([&] { FrameNotifyParent(box, notifyId, 0, 0); });
    }
    // The message box's body as the text engine shows it.
    static std::string BoxText(u32 box) {
        TArray<wchar> coded;
        InContext([&] { CtlTextMlGetCodedText(FrameGetChild(box, DLG_MSG_CHILD_VIEW), &coded); });
        return coded.Count() ? UiTextFixture::Decode(coded.Ptr()) : "<none>";
    }
    static void OpenUrl(const char *url) {
        InContext([&] {
            UiMsgUrl msg{url};
            FrameBroadcastMessage(UI_MSG_URL_OPEN, &msg, nullptr);
        });
    }
    UiSeamFakes m_hooks;
};

TEST_F(UiRootTest, TheRootMakesItsChildren) {
    DnStatSetEnabled(0);
    InContext([] { UiCreateRoot(); });
    const u32 root = Root();
    ASSERT_TRUE(root);
    for (const wchar *name : {u"BtnExit", u"BtnRestore", u"BtnMin", u"Game"})
        EXPECT_TRUE(FrameGetChildByName(root, name)) << (const char *)nullptr;
    EXPECT_EQ(FrameGetChildCode(FrameGetChildByName(root, u"Game")), 2u);
    EXPECT_TRUE(FrameHasClass(FrameGetChildByName(root, u"Game"), FakeGameProc));
    // The root carries the global keys and lets the network status icon show.
    EXPECT_TRUE(FrameHasClass(root, UiRootKeysProc));
    EXPECT_EQ(DnStatIsEnabled(), 1u);
    InContext([&] { FrameDestroy(root); });
    EXPECT_EQ(s_calls, (std::vector<std::string>{"ChatLogClear"}));
}

// Web addresses: asked about while the warning flag is on; the answer opens, declines or stops asking.
TEST_F(UiRootTest, WebAddressQuestion) {
    UiTextFixture text;
    InContext([] { UiCreateRoot(); });
    const u32 root = Root();
    OpenUrl("https://www.example.com/news");
    u32 box = FrameGetChild(root, 8);
    ASSERT_TRUE(box);
    EXPECT_TRUE(s_opened.empty());
    EXPECT_EQ(BoxText(box), "This opens a web page in your browser. Do you want to go on?");
    EXPECT_TRUE(FrameGetChild(box, DLG_MSG_CHILD_CHECK));
    InContext([&] { EXPECT_EQ(DlgMsgIsChecked(box), 0u); });
    Notify(box, UI_BOX_NOTIFY_BUTTON_2);
    ASSERT_EQ(s_broadcasts.size(), 1u);
    EXPECT_EQ(s_broadcasts[0].msg, UI_MSG_URL_DECLINED);
    EXPECT_EQ(s_broadcasts[0].url, "https://www.example.com/news");

    // A wiki address: the note follows; OK with the check box on stops asking for wiki pages only.
    OpenUrl("https://wiki.example.com/Tarn");
    box = FrameGetChild(root, 8);
    EXPECT_EQ(BoxText(box), "This opens a web page in your browser. Do you want to go on?\n\nWiki pages are "
                            "written by players, not by us.");
    InContext([&] { DlgMsgSetChecked(box, 1); });
    Notify(box, UI_BOX_NOTIFY_BUTTON_5);
    EXPECT_EQ(s_opened, std::vector<std::string>{"https://wiki.example.com/Tarn"});
    InContext([] {
        EXPECT_EQ(PrefGetFlag(PrefFlag::WarnOnUrlLaunchWiki), 0u);
        EXPECT_EQ(PrefGetFlag(PrefFlag::WarnOnUrlLaunchGeneric), 1u);
    });
    InContext([&] { FrameDestroy(box); });
    OpenUrl("https://wiki.example.com/Hollow"); // no question now
    EXPECT_FALSE(FrameGetChild(root, 8));
    EXPECT_EQ(s_opened.back(), "https://wiki.example.com/Hollow");
    EXPECT_EQ(s_broadcasts.back().msg, UI_MSG_URL_LAUNCHED);
    InContext([&] { FrameDestroy(root); });
}

TEST_F(UiRootTest, PromotionNotice) {
    InContext([] { UiCreateRoot(); });
    const u32 root = Root();
    InContext([] {
        UiMsgFlag flag{1};
        FrameBroadcastMessage(UI_MSG_PROMOTION_NOTICE_SET, &flag, nullptr);
    });
    const u32 box = FrameGetChild(root, 9);
    ASSERT_TRUE(box);
    InContext([] {
        UiMsgFlag flag{0};
        FrameBroadcastMessage(UI_MSG_PROMOTION_NOTICE_SET, &flag, nullptr);
        u32 answer = 7;
        FrameBroadcastMessage(UI_MSG_PROMOTION_NOTICE_GET, nullptr, &answer);
        EXPECT_EQ(answer, 0u);
    });
    Notify(box, UI_BOX_NOTIFY_BUTTON_5);
    InContext([] {
        u32 answer = 7;
        FrameBroadcastMessage(UI_MSG_PROMOTION_NOTICE_GET, nullptr, &answer);
        EXPECT_EQ(answer, 1u);
    });
    InContext([&] { FrameDestroy(root); });
}

// Error frames: the text with its three-digit code; OK answers the parent and the frame goes.
TEST_F(UiRootTest, ErrorFramesAnswerTheirParent) {
    UiTextFixture text;
    u32 parent = 0, frame = 0;
    InContext([&] {
        parent = FrameCreate(0, 0, 40, ParentProc, nullptr, nullptr);
        frame = UiErrorShowCode(parent, 5, 58);
    });
    ASSERT_TRUE(FrameIsValid(frame));
    EXPECT_EQ(FrameTestStyles(frame, 0xFFFFFFFF), 160u);
    const u32 box = FrameGetChild(frame, 0);
    EXPECT_EQ(BoxText(box), "The server cannot be reached. Please check your network connection.\n\n(Error 058)");
    Notify(box, UI_BOX_NOTIFY_BUTTON_5);
    EXPECT_FALSE(FrameIsValid(frame));
    EXPECT_EQ(s_parentNotes, (std::vector<std::pair<u32, u32>>{{5, 6}}));

    // The question box answers 7 for OK and 6 for Cancel, with the text as it stands.
    s_parentNotes.clear();
    InContext([&] { frame = UiErrorShowCode(parent, 6, 104); });
    const u32 question = FrameGetChild(frame, 0);
    EXPECT_EQ(BoxText(question), "Do you want to go on anyway?");
    Notify(question, UI_BOX_NOTIFY_BUTTON_2);
    EXPECT_FALSE(FrameIsValid(frame));
    EXPECT_EQ(s_parentNotes, (std::vector<std::pair<u32, u32>>{{6, 6}}));

    // A store error shows its combined code.
    const u32 record[2] = {175, 1090};
    InContext([&] { frame = UiErrorShowFromEvent(parent, 7, 55, record); });
    EXPECT_EQ(BoxText(FrameGetChild(frame, 0)),
              "The store refused the request (reason 39377).\n\n(Error 1751090)");
    InContext([&] { FrameDestroy(parent); });
}

} // namespace
} // namespace uiroot_test
} // namespace uitest
