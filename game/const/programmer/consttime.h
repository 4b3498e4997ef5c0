// Texts of dates, times and durations, as coded strings. Times are file times (100-ns units since
// 1601-01-01 UTC), shown in local time unless a flag says otherwise.
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"

// A duration reduced to one unit (TIME_UNIT_SECOND .. TIME_UNIT_YEAR, base/rtl/time.h).
struct ConstTimeElapsed {
    u32 unit;
    u32 count;
};

// Flags of ConstTimeFormatClock; 24-hour and AM/PM exclude each other.
constexpr u32 CONST_TIME_CLOCK_24_HOUR = 1;
constexpr u32 CONST_TIME_CLOCK_AM_PM = 2;
constexpr u32 CONST_TIME_CLOCK_TWO_DIGIT_HOUR = 4;
constexpr u32 CONST_TIME_CLOCK_NOT_LOCAL = 8; // the time as given, not converted to local time

// Day name, day, month name, year.
const TextCoded *ConstTimeFormatDate(u64 time);
// Day, month and year in numbers, in one of two layouts chosen by the flag.
const TextCoded *ConstTimeFormatDateNumeric(u64 time, u32 flag);
// Hours (only from one hour up), minutes and seconds, each at least two digits.
const TextCoded *ConstTimeFormatDuration(u32 seconds);
// The count and the name of its unit.
const TextCoded *ConstTimeFormatElapsedDesc(const ConstTimeElapsed &elapsed);
// The duration in its largest whole unit.
const TextCoded *ConstTimeFormatElapsed(u32 seconds);
// Hours and minutes with their unit names.
const TextCoded *ConstTimeFormatHoursMinutes(u32 seconds);
// Month 1 to 12, full or abbreviated.
const TextCoded *ConstTimeGetMonthName(u32 month, bool abbreviated);
const TextCoded *ConstTimeFormatClock(u64 time, u32 flags);
