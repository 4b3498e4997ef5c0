#include "game/main/gamemain.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeio.h"
#include "base/rtl/log.h"

namespace {

// Open from game start to game stop: its cursor never advances, so every message logged meanwhile stays
// available to the crash report.
LogQueue *s_logQueue;

} // namespace

void GameStartup() {
    s_logQueue = LogQueueCreate(0);
    ErrThreadMonitorSetFlags(1, 0);
    // The game's event context keeps the program running once the event system exists; until then
    // there is nothing to run and the program stops at once.
    ExeRequestShutdown();
}

void GameShutdown() {
    if (s_logQueue) LogQueueDestroy(s_logQueue);
    s_logQueue = nullptr;
}

void GameRegisterWithProgram() { ProgramSetGameProcs(GameStartup, GameShutdown); }
