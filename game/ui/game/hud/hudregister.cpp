#include "game/ui/game/hud/hudregister.h"

#include "game/const/constmissioncli.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmcoreaction.h"
#include "game/ui/game/hud/gmdamagemon.h"
#include "game/ui/game/hud/gmeffects.h"
#include "game/ui/game/hud/gmhelpguide.h"
#include "game/ui/game/hud/gmlevelbar.h"
#include "game/ui/game/hud/gmmissionprogress.h"
#include "game/ui/game/hud/gmmissionstatus.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/game/hud/gmskillmon.h"
#include "game/ui/game/hud/gmsplit.h"
#include "game/ui/game/hud/gmstartmenu.h"
#include "game/ui/game/hud/gmskilluse.h"
#include "game/ui/game/hud/gmwalk.h"
#include "game/ui/game/hud/gmweaponbar.h"

namespace {

// The game view's sub-contexts are shared with the other panel libraries: each hook runs what was
// registered before it, then the HUD's own.
void (*s_prevCreate)();
void (*s_prevReset)();
void (*s_prevDestroy)();

void SubContextsCreate() {
    s_prevCreate();
    if (!HelpGuideContextExists()) HelpGuideContextCreate();
}
void SubContextsReset() {
    s_prevReset();
    if (HelpGuideContextExists()) HelpGuideContextReset();
}
void SubContextsDestroy() {
    s_prevDestroy();
    if (HelpGuideContextExists()) HelpGuideContextDestroy();
}

void HelpGuideNoteMap(u32 mapId) {
    if (!HelpGuideContextExists()) return;
    HelpGuideFindEntry(mapId, g_missionCliSeam.Get()->missionCliGetMap() == MISSION_MAP_GAME ? 1 : 0);
}

void WalkSetEnabled(u32 on) {
    GmWalkSetDoubleTap(on);
}
u32 WalkKeyDown(u32 key) {
    u32 handled = 0;
    GmWalkKeyDown(key, &handled);
    return handled;
}
u32 WalkKeyUp(u32 key) {
    u32 handled = 0;
    GmWalkKeyUp(key, &handled);
    return handled;
}

void StartMenuCreateIconAt(u32 item, u32 frameId, u32 code, const f32 point[2]) {
    GmStartMenuCreateIconAt(item, frameId, code, {point[0], point[1]});
}

void SkillUseHotkey(u32 agentId, u32 hotkey) {
    GmSkillUseHotkey(agentId, hotkey);
}

} // namespace

void HudRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        FrameProc *hud = procs->hudProcs;
        hud[GMVIEW_HUD_CHAT] = GmChatProc;
        hud[GMVIEW_HUD_SKILL_BAR] = GmSkillBarProc;
        hud[GMVIEW_HUD_EFFECTS] = GmEffectsProc;
        hud[GMVIEW_HUD_WEAPON_BAR] = GmWeaponBarProc;
        hud[GMVIEW_HUD_DAMAGE_MONITOR] = GmDamageMonitorProc;
        hud[GMVIEW_HUD_SKILL_MONITOR] = GmSkillMonitorProc;
        hud[GMVIEW_HUD_SKILL_WARMUP] = GmSkillWarmupProc;
        hud[GMVIEW_HUD_MISSION_STATUS] = GmMissionStatusProc;
        hud[GMVIEW_HUD_MISSION_PROGRESS] = GmMissionProgressProc;
        hud[GMVIEW_HUD_LEVEL_PROGRESS] = GmLevelProgressProc;
        hud[GMVIEW_HUD_START_MENU_BAR] = GmStartMenuBarProc;

        procs->gmStartMenuItemIsEnabled = GmStartMenuItemIsEnabled;
        procs->startMenuFindItemsByKey = GmStartMenuFindItemsByKey;
        procs->startMenuCreateIcon = GmStartMenuRestoreIcon;
        procs->startMenuCreateIconAt = StartMenuCreateIconAt;
        procs->startMenuItemReset = GmStartMenuItemReset;
        procs->goldSplitProc = GmGoldSplitProc;
        procs->itemSplitProc = GmItemSplitProc;

        // Walking: the view's mouse, keys and stick.
        procs->walkSetAgent = GmWalkSetAgent;
        procs->walkReset = GmWalkReset;
        procs->walkSetEnabled = WalkSetEnabled;
        procs->walkRegisterKeys = GmWalkRegisterKeys;
        procs->walkUpdate = GmWalkUpdate;
        procs->walkKeyDown = WalkKeyDown;
        procs->walkKeyUp = WalkKeyUp;
        procs->walkSetDirection = GmWalkMouseMove;
        procs->walkSetMouseTarget = GmWalkSetStick;
        procs->walkSetButtons = GmWalkSetButtons;
        procs->walkStop = GmWalkStop;
        procs->walkCancelMove = GmWalkMouseHoldBegin;
        procs->walkClickTo = GmWalkMouseDown;
        procs->walkStopFollow = GmWalkYield;
        procs->walkClearAuto = GmWalkAutoRunOff;
        procs->walkToScreenPoint = GmWalkToScreenPoint;
        procs->walkToMapPoint = GmWalkToMapPoint;

        procs->coreActionGetDefault = GmCoreActionGetDefault;
        procs->coreActionPerform = GmCoreActionPerform;
        procs->skillUseHotkey = SkillUseHotkey;
        procs->chatIsCallKeyDown = GmChatIsCallKeyDown;
        procs->helpGuideFindEntry = HelpGuideNoteMap;

        s_prevCreate = procs->subContextsCreate;
        s_prevReset = procs->subContextsReset;
        s_prevDestroy = procs->subContextsDestroy;
        procs->subContextsCreate = SubContextsCreate;
        procs->subContextsReset = SubContextsReset;
        procs->subContextsDestroy = SubContextsDestroy;
    });
}
