/*
 * Hands the view panel the window procedures of the template dialogs and the storage menu, through
 * one callback that fills its table.
 */
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/templates/templates.h"

void TemplatesRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        procs->templatesLoadProc = TemplatesLoadProc;
        procs->templatesSaveProc = TemplatesSaveProc;
        procs->templatesManageProc = TemplatesManageProc;
        procs->templatesCodeProc = TemplatesCodeProc;
        procs->templatesStorageMenuProc = TemplatesStorageMenuProc;
    });
}
