#include "game/main/gamemain.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeio.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"

namespace {

// Open from game start to game stop: its cursor never advances, so every message logged meanwhile stays
// available to the crash report.
LogQueue *s_logQueue;

} // namespace

void GameStartup() {
    OsSetCurrentDirToExe();
    s_logQueue = LogQueueCreate(0);
    ErrThreadMonitorSetFlags(1, 0);
    // The game's live event context (EventContextCreate) keeps the program running once its create
    // handler, the frame system's start that opens the game window, and the start parameters with the
    // start record exist; a context without them could never be ended by the user, so until then there
    // is nothing to run and the program stops at once.
    ExeRequestShutdown();
}

void GameShutdown() {
    if (s_logQueue) LogQueueDestroy(s_logQueue);
    s_logQueue = nullptr;
}

void GameRegisterWithProgram() {
    static const ProgramGameProcs s_game{GameStartup, GameShutdown};
    g_programGameSeam.Register(&s_game);
}
