#include "base/os/exe/exeio.h"
#include "engine/gr/fnt/fntconv.h"
#include "game/main/gamemain.h"

int main() {
    GameRegisterWithProgram();
    FntRegister();
    return ProgramMain();
}
