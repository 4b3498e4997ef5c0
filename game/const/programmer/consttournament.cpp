/*
 * Looks up the text ids of tournament tickets and formats an entry's text from its type and two
 * numbers, using the generated tables included below.
 */
#include "game/const/programmer/consttournament.h"

#include "base/core/assert.h"

#include "game/const/constgen/consttournament.inc"

// A ticket type added without a name stops the build here.
static_assert(arrsize(s_ticketName) == TOURNAMENT_TICKET_TYPES);

u32 ConstTournamentGetTicketName(u32 ticketType) {
    ASSERT(ticketType < arrsize(s_ticketName));
    return s_ticketName[ticketType];
}

const TextCoded *ConstTournamentFormatEntryText(const ConstTournamentEntry &entry) {
    // The last text stands for every type beyond the others.
    u32 last = arrsize(s_entryText) - 1;
    u32 text = s_entryText[entry.type < last ? entry.type : last];
    return TextEncode(text, {TextParamNumber(1, entry.numbers[0]), TextParamNumber(2, entry.numbers[1])});
}
