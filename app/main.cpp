#include "base/os/exe/exeio.h"
#include "engine/gr/dx9/dxddi.h"
#include "game/main/gamemain.h"

int main() {
    DxRegisterHandlers();
    GameRegisterWithProgram();
    return ProgramMain();
}
