// The alliance page's buttons and row message.
#pragma once

#include "base/core/types.h"

constexpr u32 GUILD_ALLIANCE_ROW_MSG_REFRESH = 72;

// Buttons 3 (kick), 4 (leave), 5 (travel), 6 (accept), 7 (visit) at indexes 0-4: whether the page has the
// button at all, whether it is shown and enabled, for a selected guild (0: none).
struct GuildAllianceButtons {
    bool exists[5], shown[5], enabled[5];
};
GuildAllianceButtons GuildAllianceButtonsGet(u32 selectedGuildId, bool transactionPending);
