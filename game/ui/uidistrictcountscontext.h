// The district-count cache: the population counts of a map's districts as the authentication server last
// answered them, one record per {map id, key}, asked for again at most every 31 s.
#pragma once

#include "base/core/types.h"

constexpr u32 DISTRICT_COUNTS = 11;

namespace DistrictCounts {
struct QueryRecord {
    u32 mapId;
    u32 key;
    u32 districtCounts[DISTRICT_COUNTS];
    bool hasData;
    bool requestPending;
    u32 lastAnswerMs; // TimeGetMs of the last answer; all ones until the first
    QueryRecord *next;
};
struct Context;
extern Context *s_context;
} // namespace DistrictCounts

void DistrictCountsCreate();
void DistrictCountsDestroy();
void DistrictCountsClear(); // frees every record
void DistrictCountsPrune();

void UiDistrictCountsQuery(u32 mapId, u32 key);
u32 UiDistrictCountsGetState(u32 mapId, u32 key);
u32 UiDistrictCountsGet(u32 mapId, u32 key, u32 language);
