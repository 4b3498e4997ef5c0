#include "base/os/exe/exeio.h"
#include "game/main/gamemain.h"

int main() {
    GameRegisterWithProgram();
    return ProgramMain();
}
