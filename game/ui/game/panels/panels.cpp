#include "game/ui/game/panels/panels.h"

#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmmissionstatus.h"
#include "game/ui/game/panels/atn.h"
#include "game/ui/game/panels/feat.h"
#include "game/ui/game/panels/pvpitem.h"
#include "game/ui/game/panels/quest.h"
#include "game/ui/game/panels/score.h"
#include "game/ui/game/panels/guildregister.h"
#include "game/ui/game/panels/bk.h"

void PanelsRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        // Each window sets its own members below.
        (void)procs;
    });
    // The quest log, the score chart and summary and the PvP equipment window.
    GmViewDialogAdd([](GmViewDialogProcs *procs) {
        procs->questLogProc = QuestLogProc;
        procs->scoreSummaryProc = ScoreSummaryProc;
        procs->scoreChartProc = ScoreChartProc;
        procs->pvpItemCreateProc = PvpItemCreateProc;
    });
    // The book window (the game view's child "Book").
    GmViewDialogAdd([](GmViewDialogProcs *procs) { procs->bookProc = BkMainProc; });
    static const GmScoreBoxProcs s_scoreBoxes = {ScoreBoxProc};
    g_gmScoreBoxSeam.Register(&s_scoreBoxes);
    GuildPanelsRegister();
    AtnPanelsRegister();
}
