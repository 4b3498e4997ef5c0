// The network diagnostics that the "diag" flag runs instead of the game.
#include "game/main/maindiag.h"

#include "game/main/mainhooks.h"
#include "net/diaglib/diaglib.h"

void MainDiagRegister() {
    static MainHookProcs s_hooks;
    s_hooks = *g_mainHookSeam.Get();
    s_hooks.diagGetLogFileName = DiagGetLogFileName;
    s_hooks.diagRunDialog = DiagRunDialog;
    g_mainHookSeam.Register(&s_hooks);
}
