/*
 * Hands the party code's frame procedures to the game view: one callback fills the panel slots and
 * one HUD slot, the other fills the minion roster's dialog slot.
 */
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/party/ptparty.h"
#include "game/ui/game/party/ptutil.h"

void PtRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        procs->partyProc = PtFrameProc;
        procs->partySearchProc = PtSearchProc;
        procs->partyRedirectProc = PtRedirectProc;
        procs->partyBattleProc = PtBattleGuideProc;
        procs->partyObserveProc = PtObserveProc;
        procs->hudProcs[GMVIEW_HUD_OBSERVED_PARTIES] = PtObservedPartiesHudProc;
    });
    GmViewDialogAdd([](GmViewDialogProcs *procs) { procs->minionRosterProc = PtMinionRosterProc; });
}
