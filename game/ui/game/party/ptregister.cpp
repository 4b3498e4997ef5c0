#include "game/ui/game/party/ptparty.h"
#include "game/ui/game/party/ptutil.h"

void PtRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        procs->partyProc = PtFrameProc;
        procs->partySearchProc = PtSearchProc;
        procs->partyRedirectProc = PtRedirectProc;
        procs->partyBattleProc = PtBattleGuideProc;
    });
}
