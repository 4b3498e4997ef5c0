#include "base/os/exe/exeio.h"
#include "engine/gr/img/imgblt.h"
#include "game/main/gamemain.h"

int main() {
    ImgRegister();
    GameRegisterWithProgram();
    return ProgramMain();
}
