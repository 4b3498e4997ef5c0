// The agent caption (GmAgentCaptionProc): an agent's or a player's name and, beside it, the profession
// abbreviations and level; used by the target display, the party window and the texts over agents.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

constexpr u32 AGENT_CAPTION_STYLE_NO_LEVEL = 0x1000;
constexpr u32 AGENT_CAPTION_STYLE_PROFESSION_ONLY = 0x2000;
constexpr u32 AGENT_CAPTION_STYLE_FAINT = 0x4000;
constexpr u32 AGENT_CAPTION_STYLE_NO_CHAR_NAME = 0x8000;

enum : u32 {
    AGENT_CAPTION_CHILD_NAME,
    AGENT_CAPTION_CHILD_PROFESSION,
};

// Class messages.
enum : u32 {
    GM_AGENT_CAPTION_MSG_SET_AGENT = FRAME_MSG_EX, // data: the agent
    GM_AGENT_CAPTION_MSG_SET_COLOR,                // data: the colour of both texts
    GM_AGENT_CAPTION_MSG_FOLLOW,                   // data: non-zero lets the name follow updates
    GM_AGENT_CAPTION_MSG_SET_FONT,                 // data: the text style of both texts
    GM_AGENT_CAPTION_MSG_SET_PLAYER,               // data: the player
    GM_AGENT_CAPTION_MSG_SET_NAME,                 // data: a coded name
    GM_AGENT_CAPTION_MSG_SET_PROFESSIONS,          // data: const GmAgentCaptionProfessions *
};
struct GmAgentCaptionProfessions {
    u32 primary, secondary;
    i32 level; // -1: none
};

constexpr u32 AGENT_CAPTION_GAP = 6;

// The professions and level as a coded text: "W/Mo 20" (826), "W 20" (825), "Level 20" (705), or text 1
// without professions and level. Level -1 is none.
const TextCoded *GmEncodeProfessionLevel(u32 primary, u32 secondary, i32 level);
const TextCoded *GmEncodeAgentProfessionLevel(u32 agentId, bool withLevel);

i32 GmAgentCaptionProc(const FrameMsgHdr &hdr, void *data, void *out);
