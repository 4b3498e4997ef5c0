// The vote dialog ("Vote"): the player votes against a named player for one of six reasons. The last
// reason chosen is kept in the value preference "Vote" and chosen again the next time.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 CHAR_VOTES = 6;
constexpr u32 CHAR_VOTE_LEECH = 3;
constexpr u32 PREF_VALUE_VOTE = 29;
// The reason a stored preference outside the reasons falls back to (button 0).
constexpr u32 VOTE_DEFAULT_REASON = 2;
constexpr u32 VOTE_NAME_CHARS = 32; // the message's name field, with its terminator
// The picture: 64 x 64 images cut from a 256 x 64 art.
constexpr u32 VOTE_ART = 144535;

enum : u32 {
    VOTE_CHILD_REASON_FIRST = 0, // 0..5
    VOTE_CHILD_CANCEL = 6,
    VOTE_CHILD_VOTE = 7,
    VOTE_CHILD_PICTURE = 8,
    VOTE_CHILD_DESCRIPTION = 9,
    VOTE_CHILD_NAME = 10,
};

// The reason of a reason button, and the button of a reason (CHAR_VOTES for none).
u32 VoteButtonReason(u32 button);
u32 VoteReasonButton(u32 reason);

// Create parameter: GameMsgOpenVote {leech vote allowed, target name}.
i32 VoteProc(const FrameMsgHdr &hdr, void *data, void *out);
