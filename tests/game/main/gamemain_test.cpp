#include "game/main/gamemain.h"

#include "base/os/exe/exeio.h"
#include "tests/testutil.h"

#include <climits>
#include <string>
#include <unistd.h>

namespace {

TEST(GameMain, RegistersItsStartAndStopWithTheProgramEntry) {
    ASSERT_FALSE(g_programGameSeam.IsRegistered());
    GameRegisterWithProgram();
    EXPECT_EQ(g_programGameSeam.Get()->startup, &GameStartup);
    EXPECT_EQ(g_programGameSeam.Get()->shutdown, &GameShutdown);
    g_programGameSeam.Register(nullptr);
}

// The program's entry as main runs it: the game registers its start and stop, the start makes the
// executable's folder current, and with nothing to run yet the run loop ends at once.
TEST(GameMain, TheProgramRunsTheGameStartAndStopAndEnds) {
    TestTempDir dir;
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    std::string exeFolder(exe);
    exeFolder.erase(exeFolder.rfind('/'));

    GameRegisterWithProgram();
    EXPECT_EQ(ProgramMain(), 0);
    g_programGameSeam.Register(nullptr);

    char current[PATH_MAX] = {};
    ASSERT_NE(getcwd(current, sizeof(current)), nullptr);
    EXPECT_EQ(current, exeFolder);
}

} // namespace
