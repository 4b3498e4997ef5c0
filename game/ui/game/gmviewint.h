// What the game view's files share: the helpers that read the mission client, the preference flags it
// follows, its timers, and the functions of its messages and input.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

struct ConstMissionClientData;

// Preference flags the view follows.
enum : u32 {
    GMVIEW_PREF_SKILL_TEXT = 17,
    GMVIEW_PREF_CLICK_ACT = 21,
    GMVIEW_PREF_CAMERA_INVERT = 22,
    GMVIEW_PREF_CLICK_WALK = 23,
    GMVIEW_PREF_OBSERVER_AUTO = 24,
    GMVIEW_PREF_PARTY_WINDOW = 36,
    GMVIEW_PREF_CONCISE_SKILLS = 50,
    GMVIEW_PREF_AUTO_TARGET_A = 57,
    GMVIEW_PREF_AUTO_TARGET_B = 58,
    GMVIEW_PREF_HIGHLIGHT_FILTER_B = 59,
    GMVIEW_PREF_WALKING = 66,
    GMVIEW_PREF_FULL_DETAIL = 82,
    GMVIEW_PREF_HIGHLIGHT_A = 89,
    GMVIEW_PREF_HIGHLIGHT_B = 90,
};
// Frame timers of the view.
enum : u32 {
    GMVIEW_TIMER_ERROR = 0,
    GMVIEW_TIMER_WORLD_MAP = 1,
};
// World actions (the core actions): none.
constexpr u32 GMVIEW_WORLD_ACTION_NONE = 6;

// An entry for the frame queues (HUD message 75).
struct GmViewQueueEntry {
    u32 style;
    u32 agentId;
    FrameProc proc;
    const void *data;
};

// An archive file's two-character path, as a terminated string.
struct GmViewArchiveName {
    wchar path[3];
};
GmViewArchiveName GmViewArchivePath(u32 fileId);

bool GmViewIsObserving();
u32 GmViewMapKind();
const ConstMissionClientData *GmViewMissionRowOf(u32 mapId);
const ConstMissionClientData *GmViewMissionRow();
u32 GmViewMissionFlags();
u32 GmViewMapType();
u32 GmViewMapWorld();
bool GmViewIsDeckMode();
u32 GmViewControlledAgent();
i32 GmViewTerritory();
bool GmViewBagSixFilled();
u32 GmViewRandom();
void GmViewUpdateServices(f32 elapsedSeconds);
void GmViewRefreshCamera(u32 frame);
void GmViewResetForTest();
template <class F> void GmViewForEachChild(u32 frame, u32 code, F &&f);
void GmViewShowErrorText(u32 frame, const TextCoded *text);
void GmViewCreateStartMenuIcons(u32 frame);
void GmViewCreateNotices(u32 frame);
void GmViewWriteChat(u32 channel, const TextCoded *text);

// Messages (gmviewmsg.cpp).
void GmViewRegisterMessages(u32 frame);
bool GmViewOnMessage(const FrameMsgHdr &hdr, void *data, void *out, i32 *result);
void GmViewApplyAgentViewPref(u32 pref);

// Input (gminput.cpp).
void GmViewRegisterKeys(u32 frame);
// The game master's keys (operating-system codes), only for a game master.
void GmViewRegisterGmKeys(u32 frame);
// A game master's key (an operating-system code with the modifier state): 1 when it was used.
i32 GmViewOnGmKey(u32 frame, u32 osKey, u32 modifiers);
// A key pressed over the view: 1 when it was used.
i32 GmViewOnKeyDown(u32 frame, const FrameKeyMsg &msg);
// Tells the party whom the player picked: a player of the own party, else an agent of the own group; not
// while the call key is held.
void GmViewSendPartySelection(u32 agentId, u32 playerId);
// Opens the chat input on a whisper to the name.
void GmViewStartWhisper(u32 frame, const wchar *name);
bool GmViewOnInput(const FrameMsgHdr &hdr, void *data, void *out, i32 *result);
void GmViewApplyHighlightA();
void GmViewApplyHighlightB();

// Every child of the frame with a child code.
u32 GmViewChildAt(u32 frame, u32 code, u32 index);
template <class F> void GmViewForEachChild(u32 frame, u32 code, F &&f) {
    for (u32 i = 0;; ++i) {
        const u32 child = GmViewChildAt(frame, code, i);
        if (!child) return;
        f(child);
    }
}
