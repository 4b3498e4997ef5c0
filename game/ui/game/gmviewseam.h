// The game view's seam for the panels of the party, observer, quest, score and template windows, which the
// game view creates and which live in libraries above it: a frame procedure per dialog and HUD child, the
// game UI context those panels keep their memories in, and the few game-view and HUD functions they call.
// The game view is not built yet: each panel library copies the current table, sets its own procedures and
// registers it again (GmViewPanelAdd); the rest answers its defaults. Tests register their own tables and put
// the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// The game UI context's part the party panels keep: the party search's last page, the battle guide's last
// battle type (11: none) and its name per map kind (map types 4 and 15).
struct GmContext {
    u32 partySearchTab = 0;
    u32 partyBattleType = 11;
    TArray<wchar> partyBattleNames[2];
    // The floating mission maps' shared zoom (1 to 3.5).
    float missionMapZoom = 1;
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
    // "TempltManage", "TempltCodeSkill", "TempltCodeEquip") and the template storage menu that panels editing a
    // build host ("SaveLoad"; class messages 70 the agent, 71 the template type). Defaults:
    // GmViewPlaceholderProc.
    FrameProc templatesLoadProc;
    FrameProc templatesSaveProc;
    FrameProc templatesManageProc;
    FrameProc templatesCodeProc;
    FrameProc templatesStorageMenuProc;
    // The game UI context. Default: none (null): the panels remember nothing.
    GmContext *(*gmContextGet)();
    // Whether a start-menu item is available. Default: no.
    bool (*gmStartMenuItemIsEnabled)(u32 item);
    // The coded display name of the first key bound to a key action, or null. Default: none.
    const wchar *(*gmKeyActionGetName)(u32 action);
    // The mission map, floating (dialog "MapWindow"), and the world map (child 133; create parameter: the
    // world). Defaults: GmViewPlaceholderProc.
    FrameProc mapWindowProc;
    FrameProc mapWorldProc;
    // The HUD's compass "Compass" (child 13; class messages from 70, see game/ui/game/compass/gmcompass.h).
    // Default: GmViewPlaceholderProc.
    FrameProc compassProc;
};
extern TSeam<GmViewPanelProcs> g_gmViewPanelSeam;

// Class messages of the agent status bar.
enum : u32 {
    GM_AGENT_STATUS_MSG_ABSENT = 71,      // data: 0, the player is not in the instance
    GM_AGENT_STATUS_MSG_BIND_PLAYER = 72, // data: the player
    GM_AGENT_STATUS_MSG_SELECTED = 73,    // data: flag
};

// A framed box showing its frame name; it records nothing else.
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
