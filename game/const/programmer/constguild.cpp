/*
 * Answers lookups into the generated guild tables: table counts, an emblem, a tabard base or
 * pattern by index, and the price of a service. An index past a table's end falls back to row 0,
 * while a service number out of range is asserted instead.
 */
#include "game/const/programmer/constguild.h"

#include "base/core/assert.h"

#include "game/const/constgen/constguild.inc"

static_assert(arrsize(s_guildServiceCost) == GUILD_SERVICES);

namespace {

constexpr u32 EMBLEMS_NOT_OFFERED = 2; // the last emblems are not offered

} // namespace

u32 ConstGuildGetEmblemCount() {
    return arrsize(s_guildEmblem);
}

u32 ConstGuildGetValidEmblemCount() {
    return arrsize(s_guildEmblem) - EMBLEMS_NOT_OFFERED;
}

u32 ConstGuildGetEmblem(u32 index) {
    return s_guildEmblem[index < arrsize(s_guildEmblem) ? index : 0];
}

u32 ConstGuildGetTabardBaseCount() {
    return arrsize(s_tabardBase);
}

const ConstGuildTabardBase *ConstGuildGetTabardBase(u32 index) {
    return &s_tabardBase[index < arrsize(s_tabardBase) ? index : 0];
}

u32 ConstGuildGetTabardPatternCount() {
    return arrsize(s_tabardPattern);
}

u32 ConstGuildGetTabardPattern(u32 index) {
    return s_tabardPattern[index < arrsize(s_tabardPattern) ? index : 0];
}

void ConstGuildGetServiceCost(u32 service, u32 *gold, u32 *second) {
    ASSERT(service < GUILD_SERVICES);
    // Either out pointer may be null when the caller wants one amount; the second amount is 0 for
    // every service.
    if (gold) *gold = s_guildServiceCost[service];
    if (second) *second = 0;
}
