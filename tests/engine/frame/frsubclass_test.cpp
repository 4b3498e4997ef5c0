// A class that pushes another class on its frame while the frame is being created.
#include "engine/frame/frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace frsubclass_test {

namespace {

std::vector<int> s_creates; // 1 the pushed class, 2 the creating class, 3 its base

i32 PushedProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) s_creates.push_back(1);
    return FrameCallBaseProc(hdr, data, out);
}

i32 BaseProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) s_creates.push_back(3);
    return FrameDefProc(hdr, data, out);
}

i32 CreatingProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = BaseProc; return 0;
    case FRAME_MSG_CREATE:
        s_creates.push_back(2);
        FrameSubclass(hdr.frameId, PushedProc, 0);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

TEST(FrameSubclassTest, PushedWhileCreatingGetsOneCreate) {
    FrameCoreStartup(800, 600, 1);
    s_creates.clear();
    const u32 id = FrameCreate(0, 0, 0, CreatingProc, nullptr, nullptr);
    EXPECT_EQ(s_creates, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(FrameHasClass(id, PushedProc));
    FrameDestroy(id);
    FrameCoreShutdown();
}

} // namespace

} // namespace frsubclass_test
