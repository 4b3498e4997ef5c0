#include "base/os/exe/exeio.h"
#include "game/main/gamemain.h"

#include <gtest/gtest.h>

namespace {

TEST(GameMain, RegistersItsStartAndStopWithTheProgramEntry) {
    ASSERT_FALSE(g_programGameSeam.IsRegistered());
    GameRegisterWithProgram();
    EXPECT_EQ(g_programGameSeam.Get()->startup, &GameStartup);
    EXPECT_EQ(g_programGameSeam.Get()->shutdown, &GameShutdown);
    g_programGameSeam.Register(nullptr);
}

} // namespace
