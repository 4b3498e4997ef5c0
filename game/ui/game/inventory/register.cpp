/*
 * Registers a callback that points seven inventory entries of the dialog procs table at their
 * procedures; the table is filled when that callback runs.
 */
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/inventory/inventory.h"

void InvRegister() {
    GmViewDialogAdd([](GmViewDialogProcs *procs) {
        procs->invProc = InvFrameProc;
        procs->invAggregateProc = InvAggregateProc;
        procs->invEquipSetProc = InvEquipSetProc;
        procs->invAccountProc = InvAccountProc;
        procs->invAuxProc = InvAuxProc;
        procs->invSalvageProc = InvSalvageProc;
        procs->invUpgradeProc = InvUpgradeProc;
    });
}
