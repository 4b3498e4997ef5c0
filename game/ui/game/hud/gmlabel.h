// On-screen labels: a large centred caption with a smaller line below it that fades in over the game view and
// out after a while (the map's name on arrival, texts the game view or the cinematic effects ask for). One
// label is on screen at a time: a new one makes every live label fade out first.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"

// The label frame's create record.
struct GmLabelCreate {
    const TextCoded *main;
    const TextCoded *sub;           // may be null or empty
    u32 subStyle;                   // text style of the sub text
    u32 color;                      // ARGB; 0 keeps the text styles' colours
    f32 startDelay, duration, fade; // seconds
};

enum : u32 {
    GM_LABEL_CHILD_MAIN = 0,
    GM_LABEL_CHILD_SUB = 1,
    GM_LABEL_MAIN_STYLE = 10,
    GM_LABEL_SUB_STYLE_BIG = 8,
    GM_LABEL_SUB_STYLE = 9,
    GM_LABEL_MAP_NONE = 646, // the map that shows no name
};
constexpr f32 GM_LABEL_DEFAULT_SECONDS = 4;
constexpr f32 GM_LABEL_GAP = 12;

i32 GmLabelProc(const FrameMsgHdr &hdr, void *data, void *out);
// Clears every label, then shows the request (UI_MSG_SHOW_LABEL's record: main and sub text, big-sub-text
// flag, seconds (0 or less: 4), colour) as the parent's child of that code. The label, or 0.
u32 GmLabelShow(u32 parentId, u32 childCode, const UiMsgShowLabel &request);
// The current map's name with its kind's line (child code 0), after 3 s, for 6 s.
u32 GmLabelShowMapName(u32 parentId);
// Every live label fades out over 1 s and is destroyed.
void GmLabelClearAll();
// How many labels are alive (for tests and the bench).
u32 GmLabelCount();
