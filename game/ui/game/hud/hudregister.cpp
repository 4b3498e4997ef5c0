/*
 * Fills the game view's procedure tables with the HUD's functions, so the view reaches them
 * through table entries. HudRegister hands callbacks to GmViewPanelAdd and GmViewDialogAdd, and
 * each callback writes the entries of its own group of features into the table it receives. Where
 * an entry and a HUD function differ in shape, a small adapter or a lambda stands between them.
 * The adapters keep no state of their own: the hero lookups read the commander records, and the
 * help guide adapters check for its context at each call.
 */
#include "game/ui/game/hud/hudregister.h"

#include "game/const/constmissioncli.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/atbase.h"
#include "game/ui/game/hud/gmagentcmd.h"
#include "game/ui/game/hud/gmanimmon.h"
#include "game/ui/game/hud/gmagentstatus.h"
#include "game/ui/game/hud/gmannouncement.h"
#include "game/ui/game/hud/gmblurb.h"
#include "game/ui/game/hud/gmbundle.h"
#include "game/ui/game/hud/gmcharaction.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmcinematic.h"
#include "game/ui/game/hud/gmcoreaction.h"
#include "game/ui/game/hud/gmdamagemon.h"
#include "game/ui/game/hud/gmdye.h"
#include "game/ui/game/hud/gmeffects.h"
#include "game/ui/game/hud/gmfriends.h"
#include "game/ui/game/hud/gmhelpguide.h"
#include "game/ui/game/hud/gmherocmd.h"
#include "game/ui/game/hud/gmhint.h"
#include "game/ui/game/hud/gmlabel.h"
#include "game/ui/game/hud/gmlevelbar.h"
#include "game/ui/game/hud/gmmatch.h"
#include "game/ui/game/hud/gmmissionprogress.h"
#include "game/ui/game/hud/gmmercenary.h"
#include "game/ui/game/hud/gmmissionstatus.h"
#include "game/ui/game/hud/gmnpc.h"
#include "game/ui/game/hud/gmnpcbubble.h"
#include "game/ui/game/hud/gmoverlay.h"
#include "game/ui/game/hud/gmperf.h"
#include "game/ui/game/hud/gmperson.h"
#include "game/ui/game/hud/gmpetcmd.h"
#include "game/ui/game/hud/gmquestcomplete.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/game/hud/gmskillmon.h"
#include "game/ui/game/hud/gmskilluse.h"
#include "game/ui/game/hud/gmsplit.h"
#include "game/ui/game/hud/gmstartmenu.h"
#include "game/ui/game/hud/gmstylist.h"
#include "game/ui/game/hud/gmtarget.h"
#include "game/ui/game/hud/gmtrade.h"
#include "game/ui/game/hud/gmunlock.h"
#include "game/ui/game/hud/gmvote.h"
#include "game/ui/game/hud/gmwalk.h"
#include "game/ui/game/hud/gmweaponbar.h"

namespace {

// The hero of a commander slot (0: free), and the hero of the commander with a roster index (38: none).
u32 HeroOfSlot(u32 slot) {
    // An empty slot yields no record, so the result is 0. HeroOfRosterIndex reports a miss as 38
    // instead, and a caller must test for the value that belongs to the lookup it used.
    const GmHeroCommanderRecord *record = GmHeroCommanderGetSlot(slot);
    return record ? record->heroId : 0;
}
u32 HeroOfRosterIndex(u32 heroIndex) {
    u32 index = 0;
    // The enumeration keeps its place in index, which has to start at 0, and ends with a null
    // record. The first record with the wanted roster index wins.
    while (const GmHeroCommanderRecord *record = GmHeroCommanderEnum(&index))
        if (record->heroIndex == heroIndex) return record->heroId;
    return 38;
}

// The help guide's sub-context of the game UI context, made once.
void HelpGuideSubContextCreate() {
    // The check makes a second call harmless: a context that already exists is kept with its
    // contents.
    if (!HelpGuideContextExists()) HelpGuideContextCreate();
}
void HelpGuideSubContextReset() {
    // Reset and destroy do nothing without a context, so neither depends on create having run
    // before it.
    if (HelpGuideContextExists()) HelpGuideContextReset();
}
void HelpGuideSubContextDestroy() {
    if (HelpGuideContextExists()) HelpGuideContextDestroy();
}

void HelpGuideNoteMap(u32 mapId) {
    // Without a context there is nothing to look an entry up in, so the map change is dropped and
    // is not kept for later.
    if (!HelpGuideContextExists()) return;
    // The second argument is 1 when the mission client reports MISSION_MAP_GAME and 0 for any
    // other kind of map. The kind is read at the time of the call, so it describes the current
    // map, while mapId comes from the caller.
    HelpGuideFindEntry(mapId, g_missionCliSeam.Get()->missionCliGetMap() == MISSION_MAP_GAME ? 1 : 0);
}

void WalkSetEnabled(u32 on) {
    // Although the table entry speaks of enabling walking, the value goes to the double-tap
    // setting alone; the other walk functions are not switched here.
    GmWalkSetDoubleTap(on);
}
u32 WalkKeyDown(u32 key) {
    // GmWalkKeyDown answers through a pointer while the table entry wants a return value. Starting
    // from 0 means a key that the walk code leaves alone is reported as not handled.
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
    // The table entry passes the point as an array of two floats, x first, which is repacked here
    // as the pair that the start menu takes. The array must hold both values, as there is no null
    // check.
    GmStartMenuCreateIconAt(item, frameId, code, {point[0], point[1]});
}

void SkillUseHotkey(u32 agentId, u32 hotkey) {
    GmSkillUseHotkey(agentId, hotkey);
}

} // namespace

void HudRegister() {
    // The callback captures nothing and works only on the table it is given, so it does not depend
    // on when it is run.
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        // Each HUD panel sets its own members below.
        // The texts over agents, the agent status bars, the target display, the bundle button and the NPC
        // dialogue bubbles.
        procs->atInitialize = AtInitialize;
        procs->atShutdown = AtShutdown;
        procs->atAvoidUpdate = AtAvoidUpdate;
        procs->hudProcs[GMVIEW_HUD_AGENT_FLOAT] = AtFloatProc;
        procs->hudProcs[GMVIEW_HUD_AGENT_FLOAT_TEXT] = AtModelNumberProc;
        procs->hudProcs[GMVIEW_HUD_AGENT_FLOAT_IMAGE] = AtModelTextProc;
        procs->hudProcs[GMVIEW_HUD_SPEECH] = AtMonologProc;
        procs->hudProcs[GMVIEW_HUD_NAME_TAG] = AtNameProc;
        procs->hudProcs[GMVIEW_HUD_PARTY_TAG] = AtPartyProc;
        procs->hudProcs[GMVIEW_HUD_AGENT_STATUS] = GmAgentStatusProc;
        // The same procedure is entered twice, as a numbered HUD panel above and as a member of
        // its own. A replacement has to be made in both places, or the two routes would show
        // different status bars.
        procs->agentStatusProc = GmAgentStatusProc;
        procs->hudProcs[GMVIEW_HUD_TARGET] = GmTargetProc;
        procs->hudProcs[GMVIEW_HUD_BUNDLE] = GmBundleProc;
        procs->hudProcs[GMVIEW_HUD_AGENT_DIALOGUE] = GmAgentDialogueProc;
        // A shorter name for the same array, not a copy: what is written through hud lands in
        // procs->hudProcs.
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
        // Two entries create icons: this one takes the restoring function, while the next takes
        // the adapter that passes on an explicit point.
        procs->startMenuCreateIcon = GmStartMenuRestoreIcon;
        procs->startMenuCreateIconAt = StartMenuCreateIconAt;
        procs->startMenuItemReset = GmStartMenuItemReset;
        procs->goldSplitProc = GmGoldSplitProc;
        procs->charActionProc = GmCharActionProc;
        procs->itemSplitProc = GmItemSplitProc;

        // Walking: the view's mouse, keys and stick.
        procs->walkSetAgent = GmWalkSetAgent;
        procs->walkReset = GmWalkReset;
        procs->walkSetEnabled = WalkSetEnabled;
        procs->walkRegisterKeys = GmWalkRegisterKeys;
        procs->walkUpdate = GmWalkUpdate;
        procs->walkKeyDown = WalkKeyDown;
        procs->walkKeyUp = WalkKeyUp;
        // From here on the entry names and the walk functions do not match word for word. The
        // direction entry takes the mouse move function, the mouse target entry takes the stick
        // function, and the cancel entry takes the start of a mouse hold. Follow the pairs as
        // written when tracing a call from the view, and do not pair them up by name.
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

        // The help guide's context follows the lifetime of the view's own context through these
        // three functions. They are template arguments, so they must be functions known at compile
        // time.
        GmViewSubContext<HelpGuideSubContextCreate, HelpGuideSubContextReset, HelpGuideSubContextDestroy>::Chain(
            procs);
        // Labels, the cut scenes' effects, the match introduction and the screen flash.
        procs->hudProcs[GMVIEW_HUD_CINEMATIC_EFFECTS] = GmCinematicEffectsProc;
        procs->hudProcs[GMVIEW_HUD_OVERLAY] = GmOverlayProc;
        procs->labelShowMapName = [](u32 frameId) { GmLabelShowMapName(frameId); };
        procs->labelShow = [](u32 frameId, u32 code, void *data) {
            // The table entry carries the label's data untyped. It must point to a UiMsgShowLabel,
            // and a null pointer shows no label, since the reference taken here needs a real
            // object.
            if (data) GmLabelShow(frameId, code, *(const UiMsgShowLabel *)data);
        };
        procs->labelClearAll = GmLabelClearAll;
        procs->matchShow = GmMatchShow;
    });
    GmViewDialogAdd([](GmViewDialogProcs *procs) {
        // Hints, notices and the completion screen.
        procs->hintProc = GmHintProc;
        procs->notifyTextProc = GmNotifyTextProc;
        procs->questCompleteProc = GmQuestCompleteProc;
    });
    // The friends window, the presence notices, the hero commander slots, the vote and the announcement.
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        // The two lookups report a miss differently: 0 for a free slot, 38 for an unknown roster
        // index.
        procs->heroCommanderGetSlot = HeroOfSlot;
        procs->heroCommanderFindHero = HeroOfRosterIndex;
        procs->heroCommanderAdd = [](u32 heroId) { GmHeroCommanderAdd(heroId); };
        procs->heroCommanderRemove = GmHeroCommanderRemove;
        procs->heroCommanderRefresh = GmHeroCommanderRefresh;
        procs->personContextUpdate = PersonContextUpdate;
        procs->personSetFriendName = PersonSetFriendName;
        procs->personSetFriendNameAlt = PersonSetFriendNameAlt;
        // A different set of functions makes this a separate instantiation of the template from
        // the help guide's, so the two do not share static data.
        GmViewSubContext<PersonContextCreate, PersonContextReset, PersonContextDestroy>::Chain(procs);
    });
    GmViewDialogAdd([](GmViewDialogProcs *procs) {
        procs->friendsListProc = GmFriendsProc;
        procs->announcementProc = GmAnnouncementProc;
        procs->voteProc = VoteProc;
        procs->agentCommanderProc = GmAgentCommanderProc;
        procs->petCommanderProc = PetCommanderProc;
    });
    // The trade window and the help guide.
    GmViewDialogAdd([](GmViewDialogProcs *procs) {
        procs->tradeProc = GmTradeProc;
        procs->helpGuideProc = GmHelpGuideProc;
    });
    // The NPC window, the notices, the diagnostics and the appearance windows.
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        // These entries are not among those written by the first panel callback, so the order of
        // the two callbacks does not matter for them.
        procs->hudProcs[GMVIEW_HUD_BLURB] = GmBlurbProc;
        procs->hudProcs[GMVIEW_HUD_ANIM_MONITOR] = GmAnimMonitorProc;
        procs->hudProcs[GMVIEW_HUD_PERF] = GmPerfProc;
    });
    GmViewDialogAdd([](GmViewDialogProcs *procs) {
        procs->npcProc = NPCInteractProc;
        procs->unlockBlurbProc = GmUnlockBlurbProc;
        procs->stylistProc = GmHairStyleProc;
        procs->mercenaryRosterProc = GmMercenaryRosterProc;
        procs->dyeProc = GmDyeProc;
    });
}
