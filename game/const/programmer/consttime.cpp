/*
 * Turns points in time and lengths in seconds into coded texts. Dates and clock times are first
 * split into calendar fields, in local time unless a clock flag says otherwise; durations are
 * divided straight into hours, minutes and seconds. The pieces then go into the numbered
 * parameters of a text chosen by its id, so each parameter number must match the string it fills.
 * No state is kept between calls.
 */
#include "game/const/programmer/consttime.h"

#include "base/core/assert.h"
#include "base/os/osutil.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"

namespace {

const u32 s_monthStr[12] = {1606, 1607, 1608, 1609, 1610, 1611, 1612, 1613, 1614, 1615, 1616, 1617};
const u32 s_monthAbbrevStr[12] = {1618, 1619, 1620, 1621, 1622, 1623, 1624, 1625, 1626, 1627, 1628, 1629};
// By day of the week, 0 Sunday.
const u32 s_dayStr[7] = {1592, 1593, 1594, 1595, 1596, 1597, 1598};
// By duration unit, seconds to years.
const u32 s_unitStrs[7] = {1636, 1637, 1638, 1639, 1640, 1641, 1642};

constexpr u32 TEXT_AM = 1632, TEXT_PM = 1633;
constexpr u32 TEXT_DATE_LONG = 1631;
constexpr u32 TEXT_DATE_NUMERIC_FLAGGED = 1630, TEXT_DATE_NUMERIC = 61774;
constexpr u32 TEXT_DURATION_HOURS = 31895, TEXT_DURATION_MINUTES = 31896;
constexpr u32 TEXT_ELAPSED = 1635;
constexpr u32 TEXT_HOURS_MINUTES = 59835;
constexpr u32 TEXT_CLOCK_AM_PM = 1634, TEXT_CLOCK = 100275;

// Pads to at least two digits and does not cut longer values; the buffer holds the ten digits of
// the largest u32 and the zero. The object owns the text, so it has to live until the encode call
// has read it.
struct TwoDigits {
    explicit TwoDigits(u32 value) { StrPrintf(m_text, arrsize(m_text), u"%02u", value); }
    wchar m_text[12];
};

void LocalDesc(u64 time, OsTimeDesc *desc) {
    OsTimeToLocalDesc(time, desc);
}

} // namespace

const TextCoded *ConstTimeGetMonthName(u32 month, bool abbreviated) {
    ASSERT(month >= 1 && month <= 12);
    // Months count from 1, the tables from 0.
    return TextEncodeId(abbreviated ? s_monthAbbrevStr[month - 1] : s_monthStr[month - 1]);
}

const TextCoded *ConstTimeFormatDate(u64 time) {
    OsTimeDesc desc;
    LocalDesc(time, &desc);
    // A time out of range gives a zeroed date: month 0 shows as January.
    u32 month = desc.month >= 1 && desc.month <= 12 ? desc.month : 1;
    // The remainder keeps the weekday inside the seven names whatever the descriptor holds.
    return TextEncode(TEXT_DATE_LONG,
                      {TextParamCoded(10, TextEncodeId(s_dayStr[desc.weekday % 7])),
                       TextParamNumber(2, desc.day), TextParamCoded(12, ConstTimeGetMonthName(month, false)),
                       TextParamNumber(4, desc.year)});
}

const TextCoded *ConstTimeFormatDateNumeric(u64 time, u32 flag) {
    OsTimeDesc desc;
    LocalDesc(time, &desc);
    // The month goes in as a plain number and indexes no table, so it needs no range check here.
    return TextEncode(
        flag ? TEXT_DATE_NUMERIC_FLAGGED : TEXT_DATE_NUMERIC,
        {TextParamNumber(2, desc.day), TextParamNumber(3, desc.month), TextParamNumber(4, desc.year)});
}

const TextCoded *ConstTimeFormatDuration(u32 seconds) {
    // 3725 seconds give minutes 02 and seconds 05, with 01 for the hours below.
    TwoDigits minutes(seconds / 60 % 60), secs(seconds % 60);
    if (seconds < 3600)
        return TextEncode(TEXT_DURATION_MINUTES,
                          {TextParamText(8, minutes.m_text), TextParamText(9, secs.m_text)});
    // Hours are not wrapped into days: 90000 seconds show 25 hours.
    TwoDigits hours(seconds / 3600);
    return TextEncode(TEXT_DURATION_HOURS, {TextParamText(7, hours.m_text), TextParamText(8, minutes.m_text),
                                            TextParamText(9, secs.m_text)});
}

const TextCoded *ConstTimeFormatElapsedDesc(const ConstTimeElapsed &elapsed) {
    ASSERT(elapsed.unit < arrsize(s_unitStrs));
    return TextEncode(TEXT_ELAPSED, {TextParamNumber(1, elapsed.count),
                                     TextParamCoded(10, TextEncodeId(s_unitStrs[elapsed.unit]))});
}

const TextCoded *ConstTimeFormatElapsed(u32 seconds) {
    ConstTimeElapsed elapsed;
    // Picks the unit and the count of it, which the next call words with the unit's name.
    TimeGetDurationUnit(seconds, &elapsed.unit, &elapsed.count);
    return ConstTimeFormatElapsedDesc(elapsed);
}

// Leftover seconds are dropped: 3725 seconds show as 1 hour and 2 minutes.
const TextCoded *ConstTimeFormatHoursMinutes(u32 seconds) {
    return TextEncode(TEXT_HOURS_MINUTES, {TextParamNumber(1, seconds / 3600),
                                           TextParamCoded(10, TextEncodeId(s_unitStrs[TIME_UNIT_HOUR])),
                                           TextParamNumber(2, seconds / 60 % 60),
                                           TextParamCoded(11, TextEncodeId(s_unitStrs[TIME_UNIT_MINUTE]))});
}

const TextCoded *ConstTimeFormatClock(u64 time, u32 flags) {
    bool use24 = (flags & CONST_TIME_CLOCK_24_HOUR) != 0;
    bool showAmPm = (flags & CONST_TIME_CLOCK_AM_PM) != 0;
    // An AM or PM mark beside a 24-hour time would be contradictory, so callers may set only one
    // of the two flags.
    ASSERTMSG(!showAmPm || !use24, "!showAmPm || !use24");
    OsTimeDesc desc;
    if (flags & CONST_TIME_CLOCK_NOT_LOCAL)
        OsTimeToDesc(time, &desc);
    else
        LocalDesc(time, &desc);
    // On the 12-hour clock both midnight and noon show as 12: hours 0 and 12 leave remainder 0,
    // while 13 becomes 1.
    u32 hour = use24 ? desc.hour : (desc.hour % 12 ? desc.hour % 12 : 12);
    wchar hourText[12];
    StrPrintf(hourText, arrsize(hourText), (flags & CONST_TIME_CLOCK_TWO_DIGIT_HOUR) ? u"%02u" : u"%u", hour);
    TwoDigits minutes(desc.minute);
    // AM or PM is decided from the descriptor's 24-hour value, not the converted hour, and is
    // passed to both texts.
    return TextEncode(showAmPm ? TEXT_CLOCK_AM_PM : TEXT_CLOCK,
                      {TextParamText(7, hourText), TextParamText(8, minutes.m_text),
                       TextParamCoded(12, TextEncodeId(desc.hour < 12 ? TEXT_AM : TEXT_PM))});
}
