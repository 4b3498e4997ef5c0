#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeio.h"
#include "game/main/gamemain.h"

int main(int argc, char **argv) {
    ErrRunCrashDialogProcess(argc, argv);
    GameRegisterWithProgram();
    return ProgramMain();
}
