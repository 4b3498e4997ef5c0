// The quest and mission completion screen: a full-screen, mouse-transparent frame of the game view (child 8)
// that plays a short 3-D animation (a banner or medal model) in the middle, fades the completion notes in
// near the top and the rewards near the bottom, writes both to the chat log, and removes itself once the
// animation and both texts are gone. A new completion while it shows restarts all three parts.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    GM_QUEST_COMPLETE_CHILD_NOTES = 0,
    GM_QUEST_COMPLETE_CHILD_REWARDS = 1,
    GM_QUEST_COMPLETE_CHANNEL = 10, // the chat channel the texts go to
    GM_QUEST_REWARD_SIMPLE = 4,     // a reward record's type; 1..3 are mission medals
    COMPLETION_FLAG_PRIMARY = 1,
    COMPLETION_FLAG_SECONDARY = 2,
};
// The model and sequence a completion plays.
struct GmQuestAnimation {
    u32 modelFile; // archive file id
    u32 sequence;
};

// The screen; it hears the five completion messages itself (the game view sends the first after creating
// it).
i32 GmQuestCompleteProc(const FrameMsgHdr &hdr, void *data, void *out);
// The animation of a completion message: medal is the medal message's (1..3), held and gained the non-medal
// message's completion flags, hardMode the party's and missionKind the current map's kind. False (logged)
// for a completion that names no animation.
bool GmQuestCompleteChooseAnimation(u32 msg, u32 medal, u32 held, u32 gained, bool hardMode, u32 missionKind,
                                    GmQuestAnimation *animation);
