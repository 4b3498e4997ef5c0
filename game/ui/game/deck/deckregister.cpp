/*
 * Hands the game view a callback that writes five frame procedures into its dialog table, so the
 * view can open them.
 */
#include "game/ui/game/deck/deck.h"

#include "game/ui/game/gmfloat.h"

void DeckRegister() {
    GmViewDialogAdd([](GmViewDialogProcs *procs) {
        procs->deckBuilderProc = GmDeckBuilderProc;
        procs->skillCaptureProc = GmSkillCaptureProc;
        procs->skillPlaceProc = GmSkillPlaceProc;
        procs->skillTomeProc = GmSkillTomeProc;
        procs->selectMissionProc = SelectMissionProc;
    });
}
