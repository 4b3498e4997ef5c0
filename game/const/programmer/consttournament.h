// Texts of tournament tickets and entries.
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"

constexpr u32 TOURNAMENT_TICKET_TYPES = 32;

struct ConstTournamentEntry {
    u32 type;
    u32 numbers[2];
};

u32 ConstTournamentGetTicketName(u32 ticketType);
// The entry's text with its two numbers as number parameters 1 and 2 (per-thread buffer).
const TextCoded *ConstTournamentFormatEntryText(const ConstTournamentEntry &entry);
