// The account screens' registration with the interface core.
#include "game/ui/account/actapi.h"
#include "game/ui/uiseam.h"

// Replaces six account screen callbacks in the interface core's default table and registers the
// result by address; the table is static, built on the first call, so it outlives this function.
void ActRegister() {
    static UiAccountProcs s_procs = [] {
        UiAccountProcs procs = g_uiAccountSeam.Defaults();
        procs.actFrLoginProc = ActFrLoginProc;
        procs.actFrLoginSubmitPassword = ActFrLoginSubmitPassword;
        procs.uiConnectWaitProc = ActDlgAuthProc;
        procs.actCreateProc = ActCreateProc;
        procs.actEditProc = ActEditProc;
        procs.actConciseSkillTextOfferProc = ActDlgConciseSkillTextOfferProc;
        return procs;
    }();
    g_uiAccountSeam.Register(&s_procs);
}
