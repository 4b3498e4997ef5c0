// The match introduction: when a competitive game starts, a ring of team cards appears over the game view for
// a few seconds, one card per team with its emblem figure, name, territory and rank. The game view calls
// GmMatchShow when it enters a map.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    GM_MATCH_CODE = 0, // child code under the game view
    GM_MATCH_STYLES = 160,
    GM_MATCH_CARD_STYLES = 256,
    GM_MATCH_CARD_CHILD_NAME = 0,
    GM_MATCH_CARD_CHILD_TERRITORY = 1,
    GM_MATCH_CARD_CHILD_RANK = 2,
    GM_MATCH_CARD_CHILD_FIGURE = 3,
};
constexpr f32 GM_MATCH_CARD_WIDTH = 300, GM_MATCH_CARD_HEIGHT = 96;
constexpr f32 GM_MATCH_FIRST_DELAY = 2, GM_MATCH_STAGGER = 0.2f;

// Shows the ring when the current map is a game of type 3, 12 or 16 with more than one team.
void GmMatchShow(u32 viewFrameId);
// The ring (create parameter: the team tokens, TArray<u32>, in card order) and a card (child code: the
// team token; create parameter: const f32 *, its start delay in seconds).
i32 GmMatchProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmMatchTeamProc(const FrameMsgHdr &hdr, void *data, void *out);
// The ring's radius for a number of teams.
f32 GmMatchRadius(u32 teamCount);
