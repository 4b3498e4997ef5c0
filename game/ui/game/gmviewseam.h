// The game view's seam for the panels of the party, observer, quest, score and template windows, which the
// game view creates and which live in libraries above it: a frame procedure per dialog and HUD child, the
// game UI context those panels keep their memories in, and the few game-view and HUD functions they call.
// Each panel library copies the current table, sets its own procedures and
// registers it again (GmViewPanelAdd); the rest answers its defaults. Tests register their own tables and put
// the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// A hero commander of the game UI context: the hero's index and the commander slot it shows in.
struct GmHeroCommanderRecord {
    u32 heroIndex;
    u32 heroId;
    u32 slotIndex;
};

// The game UI context (game/ui/game/gmcontext.h): what the in-game panels keep from map to map. The deck
// builder's value of the controlled agent and of heroes 0..6, the hero commanders and the hero id per
// commander slot (0: free); the party search's last page, the battle guide's last battle type (11: none) and
// its name per map kind (map types 4 and 15).
struct GmContext {
    u32 deckBuilderPlayer = 0;
    u32 deckBuilderHeroes[7] = {};
    TArray<GmHeroCommanderRecord> heroCommanders;
    u32 heroCommanderSlot[7] = {};
    u32 partySearchTab = 0;
    u32 partyBattleType = 11;
    TArray<wchar> partyBattleNames[2];
    // The floating mission maps' shared zoom (1 to 3.5).
    float missionMapZoom = 1;
};

// The HUD children the game view creates (GmViewPanelProcs::hudProcs).
enum GmViewHud : u32 {
    GMVIEW_HUD_OBSERVE_AUTO,
    GMVIEW_HUD_OBSERVED_PARTIES,
    GMVIEW_HUD_BUNDLE,
    GMVIEW_HUD_COMPASS,
    GMVIEW_HUD_EFFECTS, // Effects and SkillUpkeep
    GMVIEW_HUD_LEVEL_PROGRESS,
    GMVIEW_HUD_MISSION_PROGRESS,
    GMVIEW_HUD_SKILL_BAR,
    GMVIEW_HUD_SKILL_WARMUP,
    GMVIEW_HUD_AGENT_STATUS, // StatEnergy, StatHealth
    GMVIEW_HUD_BTN_TRADE,
    GMVIEW_HUD_WEAPON_BAR,
    GMVIEW_HUD_CHAT,
    GMVIEW_HUD_DAMAGE_MONITOR,
    GMVIEW_HUD_DISTRICT,
    GMVIEW_HUD_DN_STAT,
    GMVIEW_HUD_CLOCK,
    GMVIEW_HUD_MISSION_STATUS,
    GMVIEW_HUD_PERF,
    GMVIEW_HUD_SKILL_MONITOR,
    GMVIEW_HUD_START_MENU_BAR,
    GMVIEW_HUD_TARGET,
    GMVIEW_HUD_CINEMATIC_EFFECTS,
    GMVIEW_HUD_ANIM_MONITOR,
    GMVIEW_HUD_OVERLAY,
    GMVIEW_HUD_AGENT_FLOAT, // the three floating kinds: number, text, image
    GMVIEW_HUD_AGENT_FLOAT_TEXT,
    GMVIEW_HUD_AGENT_FLOAT_IMAGE,
    GMVIEW_HUD_SPEECH,
    GMVIEW_HUD_NAME_TAG,
    GMVIEW_HUD_PARTY_TAG,
    GMVIEW_HUD_AGENT_DIALOGUE, // an entry of the NPC dialogue queues
    GMVIEW_HUD_PARTY_WINDOW,
    GMVIEW_HUD_BLURB, // the notices panel queued into "Blurb"
    GMVIEW_HUDS,
};

struct GmViewPanelProcs {
    // The party window "Party" (child 89), the party search "PartySearch", the redirect dialog
    // "DlgRedirect" (child 90) and the battle guide "PartyBattle". Defaults: GmViewPlaceholderProc.
    FrameProc partyProc;
    FrameProc partySearchProc;
    FrameProc partyRedirectProc;
    FrameProc partyBattleProc;
    // The party window's observer body (child 2; class messages 70 collapsible height, 71 show a party).
    // Default: GmViewPlaceholderProc.
    FrameProc partyObserveProc;
    // The HUD's agent status bar the roster entries build on (create parameter: the agent; class messages
    // 71 absent, 72 bind a player, 73 selected look; notifies 6 when clicked). Default:
    // GmViewStatusPlaceholderProc.
    FrameProc agentStatusProc;
    // The build-template dialogs ("TempltLoadSkill", "TempltLoadEquip", "TempltSaveSkill", "TempltSaveEquip",
    // "TempltManage", "TempltCodeSkill", "TempltCodeEquip") and the template storage menu that panels editing
    // a build host ("SaveLoad"; class messages 70 the agent, 71 the template type). Defaults:
    // GmViewPlaceholderProc.
    FrameProc templatesLoadProc;
    FrameProc templatesSaveProc;
    FrameProc templatesManageProc;
    FrameProc templatesCodeProc;
    FrameProc templatesStorageMenuProc;
    // The game UI context. Default: the game view's context while it exists (null before and after).
    GmContext *(*gmContextGet)();
    // Whether a start-menu item is available. Default: no.
    bool (*gmStartMenuItemIsEnabled)(u32 item);
    // The coded display name of the first key bound to a key action, or null. Default: the first operating-
    // system key the frame system binds to the action, null when none is.
    const wchar *(*gmKeyActionGetName)(u32 action);
    // The mission map, floating (dialog "MapWindow"), and the world map (child 133; create parameter: the
    // world). Defaults: GmViewPlaceholderProc.
    FrameProc mapWindowProc;
    FrameProc mapWorldProc;
    // ---- The game view's HUD (game/ui/game/hud and above): the HUD children by GmViewHud index. Defaults:
    // GmViewPlaceholderProc.
    FrameProc hudProcs[GMVIEW_HUDS];
    // Walking by keys and mouse. Defaults: nothing; keys are not handled (0).
    void (*walkSetAgent)(u32 agentId);
    void (*walkReset)();
    void (*walkSetEnabled)(u32 on);
    void (*walkRegisterKeys)(u32 frameId);
    void (*walkUpdate)(f32 elapsedSeconds);
    u32 (*walkKeyDown)(u32 key);
    u32 (*walkKeyUp)(u32 key);
    void (*walkSetDirection)(const f32 screen[2]);
    void (*walkSetMouseTarget)(const f32 stick[2]);
    // The mouse buttons the view reports (bits 1 and 2), forced on a press.
    void (*walkSetButtons)(u32 buttons, u32 force);
    void (*walkStop)();
    void (*walkCancelMove)();
    void (*walkClickTo)(const f32 screen[2]);
    void (*walkStopFollow)();
    void (*walkClearAuto)();
    void (*walkToScreenPoint)(const f32 screen[2]);
    void (*walkToMapPoint)(u32 index);
    // Labels and the match banner. Defaults: nothing.
    void (*labelShowMapName)(u32 frameId);
    void (*labelShow)(u32 frameId, u32 kind, void *data);
    void (*labelClearAll)();
    void (*matchShow)(u32 frameId);
    // The start menu: the items bound to a key (a bit per item), creating an item's icon. Defaults: none,
    // nothing.
    u32 (*startMenuFindItemsByKey)(u32 key);
    void (*startMenuCreateIcon)(u32 item, u32 frameId, u32 code);
    // A pinned icon created at a point of the view (its place is kept), and an icon unpinned. Defaults:
    // nothing.
    void (*startMenuCreateIconAt)(u32 item, u32 frameId, u32 code, const f32 point[2]);
    void (*startMenuItemReset)(u32 item, u32 frameId, u32 code);
    // The amount dialogs the view opens: the gold split (child 105) and the stack quantity (children 106 and
    // 107; create parameter {item, OK text id, prompt text id}). Defaults: GmViewPlaceholderProc.
    FrameProc goldSplitProc;
    FrameProc itemSplitProc;
    // Core actions on an agent. Defaults: action none (6), nothing.
    u32 (*coreActionGetDefault)(u32 agentId);
    void (*coreActionPerform)(u32 action, u32 agentId, u32 singleClick);
    // Hero commander slots: the hero of a slot (0 none) and the hero of a commander with a hero index (38
    // none). Defaults: none.
    u32 (*heroCommanderGetSlot)(u32 slot);
    u32 (*heroCommanderFindHero)(u32 heroIndex);
    // The texts over agents (their shared resources, started with the view and stopped with it; the
    // per-frame placing and overlap avoidance) and the person notices. Defaults: nothing.
    void (*atPartyUpdate)();
    void (*atInitialize)();
    void (*atAvoidUpdate)();
    void (*atShutdown)();
    void (*personContextUpdate)(f32 elapsedSeconds);
    // Skills from the hotkeys, the chat's call key, the help guide entry of a map. Defaults: nothing, up (0),
    // nothing.
    void (*skillUseHotkey)(u32 agentId, u32 hotkey);
    u32 (*chatIsCallKeyDown)();
    void (*helpGuideFindEntry)(u32 mapId);
    // The game UI context's sub-contexts (tournaments, guild, help guide, observer, person notices):
    // create, reset and destroy, in that order. Defaults: nothing.
    void (*subContextsCreate)();
    void (*subContextsReset)();
    void (*subContextsDestroy)();
    // The character action button of the friends window's entries (create parameter: {action mask, name};
    // notifies 9 with the chosen action). Default: GmViewPlaceholderProc.
    FrameProc charActionProc;
    // The presence notices: a friend went offline, or came online (Alt). Defaults: nothing.
    void (*personSetFriendName)(const wchar *friendName, const wchar *characterName);
    void (*personSetFriendNameAlt)(const wchar *friendName, const wchar *characterName);
    // The hero commander slots: one of the player's heroes joined the own party or left it (by hero id), or
    // the party's heroes changed as a whole. Defaults: nothing.
    void (*heroCommanderAdd)(u32 heroId);
    void (*heroCommanderRemove)(u32 heroId);
    void (*heroCommanderRefresh)();
    // The attribute list the deck builder shows (class message 70: the agent). Default:
    // GmViewPlaceholderProc.
    FrameProc attribListProc;
    // The flag preference that remembers whether a merchant shows a bag kind. Default: none (94).
    u32 (*vnBagGetPrefFlag)(u32 bagKind);
};
extern TSeam<GmViewPanelProcs> g_gmViewPanelSeam;

// The create parameter of a name tag over an agent (HUD child GMVIEW_HUD_NAME_TAG) and the payload the view
// forwards to it when the agent's label changes: the agent, whether a background is drawn and whether clicks
// reach the view, the coded name, the frame's layer (-2 or above: the darker background), the name's colour
// (used when its alpha is non-zero), text style and font value, and the coded description (null or empty:
// none) with its colour and text style.
struct GmViewNameTag {
    u32 agentId;
    u32 background;
    u32 clickable;
    const wchar *name;
    i32 layer;
    u32 nameColor;
    u32 nameStyle;
    u32 nameFont;
    const wchar *description;
    u32 descriptionColor;
    u32 descriptionStyle;
};

// The animation monitor's messages: a watched agent's row set (the game view makes the monitor on the first
// and passes it on), and a watched agent gone.
constexpr u32 UI_MSG_ANIM_MONITOR_SET = 0x10000015;   // GmViewAnimMonitorRow
constexpr u32 UI_MSG_AGENT_ANIM_CHANGED = 0x10000016; // u32: the agent
struct GmViewAnimMonitorRow {
    u32 agentId;
    const wchar *name, *sequence, *animation; // coded
};

// Class messages of the agent status bar.
enum : u32 {
    GM_AGENT_STATUS_MSG_ABSENT = 71,      // data: 0, the player is not in the instance
    GM_AGENT_STATUS_MSG_BIND_PLAYER = 72, // data: the player
    GM_AGENT_STATUS_MSG_SELECTED = 73,    // data: flag
};

// A framed box showing its frame name; it records nothing else and takes no mouse input.
i32 GmViewPlaceholderProc(const FrameMsgHdr &hdr, void *data, void *out);
// The placeholder of the agent status bar: a framed box that notifies its parent 6 with 1 when clicked with
// the primary button and keeps its bound id (class message 72) and selected look (73) as user data.
i32 GmViewStatusPlaceholderProc(const FrameMsgHdr &hdr, void *data, void *out);

// The panel procedure the game view creates under a frame name ("Party", "PartySearch", "DlgRedirect",
// "PartyBattle", the template dialogs', "SaveLoad", "MapWindow", "Compass"), or null for a name it does not know.
FrameProc GmViewPanelFind(const wchar *frameName);
// Copies the current table, lets the caller set its members and registers the copy (kept until the
// process ends).
void GmViewPanelAdd(void (*set)(GmViewPanelProcs *procs));

// A sub-context of the game UI context that a panel library keeps: Chain puts it after those the table runs
// already (created and reset after them, destroyed before them); a table whose last link it is already is
// left alone.
template <void (*CREATE)(), void (*RESET)(), void (*DESTROY)()> struct GmViewSubContext {
    static inline void (*s_prevCreate)() = nullptr;
    static inline void (*s_prevReset)() = nullptr;
    static inline void (*s_prevDestroy)() = nullptr;
    static void Create() {
        if (s_prevCreate) s_prevCreate();
        CREATE();
    }
    static void Reset() {
        if (s_prevReset) s_prevReset();
        RESET();
    }
    static void Destroy() {
        DESTROY();
        if (s_prevDestroy) s_prevDestroy();
    }
    static void Chain(GmViewPanelProcs *procs) {
        if (procs->subContextsCreate == Create) return;
        s_prevCreate = procs->subContextsCreate;
        s_prevReset = procs->subContextsReset;
        s_prevDestroy = procs->subContextsDestroy;
        procs->subContextsCreate = Create;
        procs->subContextsReset = Reset;
        procs->subContextsDestroy = Destroy;
    }
};
