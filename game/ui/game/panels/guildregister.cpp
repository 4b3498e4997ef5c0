// The guild window's, the attributes window's and the credits' places in the game view's seams.
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/panels/attrib.h"
#include "game/ui/game/panels/credits.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/game/panels/guildregister.h"

void GuildPanelsRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        GmViewSubContext<GuildContextCreate, GuildContextReset, GuildContextDestroy>::Chain(procs);
        procs->attribListProc = AttribListProc;
    });
    GmViewDialogAdd([](GmViewDialogProcs *procs) {
        procs->guildPanelProc = GuildPanelProc;
        procs->attribFrameProc = AttributesProc;
        procs->creditsProc = GmCreditsProc;
    });
}
