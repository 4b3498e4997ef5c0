#include "game/main/gamemain.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeio.h"
#include "base/os/ospath.h"

void GameStartup() {
    OsSetCurrentDirToExe();
    ErrThreadMonitorSetFlags(1, 0);
    // The game's event context keeps the program running once the event system exists; until then
    // there is nothing to run and the program stops at once.
    ExeRequestShutdown();
}

void GameShutdown() {}

void GameRegisterWithProgram() {
    ProgramSetGameProcs(GameStartup, GameShutdown);
}
