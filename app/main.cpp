#include "base/os/exe/exeio.h"
#include "game/main/maincli.h"

int main() {
    GameRegisterWithProgram();
    return ProgramMain();
}
