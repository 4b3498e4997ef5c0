// Guild emblems, tabards and service prices.
#pragma once

#include "base/core/types.h"

constexpr u32 GUILD_SERVICES = 15;

struct ConstGuildTabardBase {
    u32 file;
    u32 secondFile;
};

u32 ConstGuildGetEmblemCount();
u32 ConstGuildGetValidEmblemCount();
// An index out of range reads the first emblem.
u32 ConstGuildGetEmblem(u32 index);
u32 ConstGuildGetTabardBaseCount();
const ConstGuildTabardBase *ConstGuildGetTabardBase(u32 index);
u32 ConstGuildGetTabardPatternCount();
u32 ConstGuildGetTabardPattern(u32 index);
void ConstGuildGetServiceCost(u32 service, u32 *gold, u32 *second);
