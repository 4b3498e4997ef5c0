// The roster page's row messages and what tests read of it.
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"

enum : u32 {
    GUILD_ROW_MSG_REFRESH = 70, // forced refresh of texts and menu state
    GUILD_ROW_MSG_TICK = 78,    // the offline time, when it changed
};
// The group frame of a rank (0: none) with its member and online counts.
u32 GuildRosterGroupCounts(u32 roster, u32 rank, u32 *total, u32 *online);
// The row of a member slot, 0 when not listed.
u32 GuildRosterFindRow(u32 roster, u32 slot);
// The member tooltip's text of a roster slot at now (ms).
const TextCoded *GuildMemberTipText(u32 slot, u32 nowMs);
