#include "game/ui/game/panels/panels.h"

#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/panels/guildregister.h"

void PanelsRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        // Each window sets its own members below.
        (void)procs;
    });
    GuildPanelsRegister();
}
