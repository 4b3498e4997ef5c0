// The network diagnostics that the "diag" flag runs instead of the game.
#include "game/main/maindiag.h"

#include "game/main/mainhooks.h"
#include "net/diaglib/diaglib.h"

void MainDiagRegister() {
    static const MainDiagProcs s_procs = {
        DiagGetLogFileName, // diagGetLogFileName
        DiagRunDialog,      // diagRunDialog
    };
    g_mainDiagSeam.Register(&s_procs);
}
