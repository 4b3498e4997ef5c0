/*
 * Connects the game view's functions to the interface seam and looks up preference value tables.
 * GmViewRegister fills a table of function pointers once, starting from the seam's defaults, and
 * registers its address; callers of the seam then reach the camera, tip, item and context code
 * through it. GmApiGetPrefMapTable stands apart from that table and forwards to the general
 * lookup, except for one preference it answers itself.
 */
#include "game/ui/game/gmapi.h"

#include "game/pref/prapi.h"
#include "game/ui/game/controls/gmctltexcache.h"
#include "game/ui/game/controls/uiskilllist.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/gmtipskill.h"
#include "game/ui/game/gmview.h"
#include "game/ui/uiseam.h"

// Both outputs are cleared before the lookup, so neither pointer may be null.
void GmApiGetPrefMapTable(u32 pref, const PrefMapping **table, u32 *count) {
    *table = nullptr;
    *count = 0;
    if (pref == PrefValue::AutoTournPartySort) {
        // The automated-tournament view's party sort, two pairs, as the store keeps it.
        *table = s_prefValueInfo[pref].mapping;
        *count = s_prefValueInfo[pref].mappingCount;
        return;
    }
    UiGetPrefMapTable(pref, table, count);
}

void GmViewRegister() {
    // Static because the seam is given its address, which must outlive this call. The initializer
    // runs on the first call alone.
    static const UiGameViewProcs s_procs = [] {
        // Starting from the defaults leaves entries that are not assigned below with their default
        // behaviour.
        UiGameViewProcs procs = g_uiGameViewSeam.Defaults();
        procs.gmApiSkillIconCacheAddRef = GmApiSkillIconCacheAddRef;
        procs.gmApiSkillIconCacheRelease = GmApiSkillIconCacheRelease;
        procs.gmApiSkillIconCacheTrim = GmApiSkillIconCacheTrim;
        procs.gmApiSkillIconCachePreload = GmApiSkillIconCachePreload;
        procs.gmTipSkillProc = GmTipSkillProc;
        procs.gmItemGetAgentInventory = GmItemGetAgentInventory;
        procs.gmViewProc = GmViewProc;
        procs.gmContextCreate = GmContextCreate;
        procs.gmContextReset = GmContextReset;
        procs.gmContextDestroy = GmContextDestroy;
        procs.gmApiSetCameraFov = GmApiSetCameraFov;
        procs.gmApiSetCameraRotationSpeed = GmApiSetCameraRotationSpeed;
        procs.gmApiComputeCameraPosition = GmApiComputeCameraPosition;
        procs.gmTipItemProc = GmTipItemProc;
        procs.gmTipItemRecordProc = GmTipItemRecordProc;
        procs.gmTipItemProcMode1 = GmTipItemProcMode1;
        procs.gmTipItemProcMode2 = GmTipItemProcMode2;
        procs.gmTipItemPlainProc = GmTipItemPlainProc;
        procs.gmDollProc = GmDollProc;
        procs.gmCamSetMode = GmCamSetMode;
        procs.gmCamIsModeRequested = GmCamIsModeRequested;
        procs.gmApiGetMissionIconKind = GmApiGetMissionIconKind;
        procs.gmApiGetSkillDescription = GmApiGetSkillDescription;
        procs.gmCamGetKeyFlag = GmCamGetKeyFlag;
        procs.gmCamClearMove = GmCamClearMove;
        // Adapts a vector result to the plain array of three floats this entry takes.
        procs.gmCamGetViewDirection = [](f32 direction[3], u32 withShake) {
            MathVec3 d{};
            GmCamGetViewDirection(&d, withShake);
            direction[0] = d.x, direction[1] = d.y, direction[2] = d.z;
        };
        // The entry returns the eye position alone; the target and field of view are fetched
        // because the camera call fills all three.
        procs.gmCamGetView = [](f32 position[3]) {
            MathVec3 eye{}, target{};
            f32 fov = 0;
            GmCamGetView(&eye, &target, &fov);
            position[0] = eye.x, position[1] = eye.y, position[2] = eye.z;
        };
        return procs;
    }();
    g_uiGameViewSeam.Register(&s_procs);
}
