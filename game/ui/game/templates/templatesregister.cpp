#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/templates/templates.h"

void TemplatesRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) { procs->templatesStorageMenuProc = TemplatesStorageMenuProc; });
}
