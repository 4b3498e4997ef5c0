// The guild window's, the attributes window's and the credits' places in the game view's seams.
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/panels/attrib.h"
#include "game/ui/game/panels/credits.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/game/panels/guildregister.h"

namespace {

// The sub-contexts other windows keep stay in the chain: the guild's are made first and go last.
void (*s_nextCreate)();
void (*s_nextReset)();
void (*s_nextDestroy)();

void SubContextsCreate() {
    GuildContextCreate();
    if (s_nextCreate) s_nextCreate();
}
void SubContextsReset() {
    GuildContextReset();
    if (s_nextReset) s_nextReset();
}
void SubContextsDestroy() {
    if (s_nextDestroy) s_nextDestroy();
    GuildContextDestroy();
}

} // namespace

void GuildPanelsRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        if (procs->subContextsCreate == SubContextsCreate) return;
        s_nextCreate = procs->subContextsCreate;
        s_nextReset = procs->subContextsReset;
        s_nextDestroy = procs->subContextsDestroy;
        procs->subContextsCreate = SubContextsCreate;
        procs->subContextsReset = SubContextsReset;
        procs->subContextsDestroy = SubContextsDestroy;
        procs->attribListProc = AttribListProc;
    });
    GmViewDialogAdd([](GmViewDialogProcs *procs) {
        procs->guildPanelProc = GuildPanelProc;
        procs->attribFrameProc = AttributesProc;
        procs->creditsProc = GmCreditsProc;
    });
}
