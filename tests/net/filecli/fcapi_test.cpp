// Tasks of the file client without a server: ids, states and cancelling.
#include "net/filecli/fcapi.h"

#include <gtest/gtest.h>

namespace fcapi_test {

namespace {

TEST(FileCliTasks, IdsRestartAtOneAfterTheCounterWraps) {
    u32 base = 8192;
    FileCliTestSetTaskCounter(0xFFFFFFFE);
    u32 last = FileCliRequest(&base, 1, 0);
    u32 wrapped = FileCliRequest(&base, 1, 0);
    u32 next = FileCliRequest(&base, 1, 0);
    EXPECT_EQ(last, 0xFFFFFFFFu);
    EXPECT_EQ(wrapped, 1u);
    EXPECT_EQ(next, 2u);
    // Without a server the tasks stay open; a cancelled one is complete.
    EXPECT_NE(FileCliGetTaskState(wrapped), (u32)FILECLI_STATE_COMPLETE);
    for (u32 task : {last, wrapped, next}) FileCliCancel(task);
    EXPECT_EQ(FileCliGetTaskState(wrapped), (u32)FILECLI_STATE_COMPLETE);
    EXPECT_EQ(FileCliGetTaskState(0), (u32)FILECLI_STATE_COMPLETE);
    // Cancelling an id nobody holds does nothing.
    FileCliCancel(77);
}

} // namespace

} // namespace fcapi_test
