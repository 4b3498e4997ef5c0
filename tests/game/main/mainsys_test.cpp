#include "game/main/mainsys.h"

#include "base/rtl/log.h"
#include "tests/testutil.h"

#include <fcntl.h>
#include <unistd.h>

namespace mainsys_test {

namespace {

// While the game runs, its log lines reach standard error, except those holding a credential.
TEST(MainSys, StandardErrorGetsEveryLineButTheSecretOnes) {
    TestTempDir dir;
    std::string path = dir.File("stderr.txt");
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    int saved = dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(file, STDERR_FILENO), STDERR_FILENO);
    close(file);

    MainSysStart();
    LogPrintfA(1, "plain %d", 1);
    LogPrintfA(2 | LOG_SECRET, "password %s", "hunter2");
    LogPrintf(2, u"caf\u00E9");
    MainSysStop();
    LogPrintfA(1, "after the stop");

    ASSERT_EQ(dup2(saved, STDERR_FILENO), STDERR_FILENO);
    close(saved);
    EXPECT_EQ(TestReadFile(path), "[1] plain 1\n[2] caf\xC3\xA9\n");
}

} // namespace

} // namespace mainsys_test
