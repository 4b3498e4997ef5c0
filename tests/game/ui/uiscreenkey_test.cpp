// The screenshot key on the root frame: the press prepares the shot (with the modifier, the interface is
// hidden), the next rendered frame takes it and brings everything back, once.
#include "engine/frame/frint.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiroot.h"
#include "game/ui/uiscreen.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/uicoretestutil.h"

#include <cstdlib>

namespace uitest {
namespace uiscreenkey_test {
namespace {

class UiScreenKeyTest : public UiTest {
protected:
    void SetUp() override {
        FrameCursorRegister();
        FrameKeyRegisterHooks();
        UiTest::SetUp();
        setenv("XDG_DOCUMENTS_DIR", m_docs.Path().c_str(), 1);
    }
    void TearDown() override {
        UiTest::TearDown();
        g_frameKeySeam.Register(nullptr);
        FrameKeyReset();
        g_frameCursorPartSeam.Register(nullptr);
        g_frameCursorSeam.Register(nullptr);
    }
    static u32 Root() { return FrameGetChildByName(FrameGetRootId(), u"Root"); }
    static void Key(u32 modifiers) {
        InContext([&] {
            FrameKeyMsg key{174, 0, modifiers};
            FrameMsgSend(FrameFromId(Root()), FRAME_MSG_KEY_DOWN, &key, nullptr);
        });
    }
    static void RenderEnd() {
        InContext([] { FrameMsgBroadcast(FRAME_MSG_RENDER_END, nullptr, nullptr); });
    }
    TestTempDir m_docs;
};

TEST_F(UiScreenKeyTest, KeyPreparesAndTheNextFrameTakesTheShot) {
    InContext([] { UiCreateRoot(); });
    ASSERT_NE(Root(), 0u);
    ASSERT_TRUE(FrameIsUiShown());
    Key(4);
    EXPECT_TRUE(UiScreenIsPending());
    EXPECT_FALSE(FrameIsUiShown());
    // A second press before the frame is drawn changes nothing.
    Key(0);
    EXPECT_FALSE(FrameIsUiShown());
    RenderEnd();
    EXPECT_FALSE(UiScreenIsPending());
    EXPECT_TRUE(FrameIsUiShown());
    // The root took the frame once: a later frame does not capture again.
    RenderEnd();
    EXPECT_FALSE(UiScreenIsPending());
    Key(0);
    EXPECT_TRUE(UiScreenIsPending());
    EXPECT_TRUE(FrameIsUiShown());
    RenderEnd();
    EXPECT_FALSE(UiScreenIsPending());
}

} // namespace
} // namespace uiscreenkey_test
} // namespace uitest
