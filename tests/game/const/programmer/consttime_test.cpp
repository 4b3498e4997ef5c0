/*
 * Checks the coded texts built for clocks, durations, elapsed times and dates. Each test formats a
 * fixed time or number of seconds, decodes the result with CodedOf and compares its text id, then
 * the parameters looked up by code: a literal text, a number or a nested text id. The fixture pins
 * the time zone before each test, so the expected hours do not depend on the host.
 */
#include "game/const/programmer/consttime.h"

#include "base/os/osutil.h"
#include "base/rtl/time.h"
#include "tests/game/const/consttestutil.h"
#include "tests/testutil.h"

#include <cstdlib>
#include <ctime>

namespace consttime_test {

namespace {

class ConstTimeTest : public ConstTest {
protected:
    void SetUp() override {
        ConstTest::SetUp();
        // Local time is UTC in these tests.
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed TZ; without it a zone loaded earlier could stay
        // in force.
        tzset();
    }
    static u64 At(u32 year, u32 month, u32 day, u32 hour, u32 minute) {
        OsTimeDesc desc{year, month, day, 0, hour, minute, 0};
        return OsTimeFromDesc(&desc);
    }
};

// A missing parameter is recorded as a failure and read as empty text, so the test goes on without
// dereferencing null.
std::u16string Text(const Coded &coded, u32 code) {
    const Coded::Param *param = coded.Find(code);
    EXPECT_NE(param, nullptr) << code;
    return param ? param->text : u"";
}

// Gives 0 for a missing parameter and for one with nothing nested; the latter fails only when the
// caller compares the 0 with its expected id.
u32 NestedId(const Coded &coded, u32 code) {
    const Coded::Param *param = coded.Find(code);
    EXPECT_NE(param, nullptr) << code;
    return param && !param->nested.empty() ? param->nested[0].m_id : 0;
}

TEST_F(ConstTimeTest, ClockShowsTwelveForMidnightWithAmPm) {
    // With the zone at UTC both flag sets must give the same text. Hour 0 is 0 modulo 12 and has
    // to show as 12.
    for (u32 flags : {CONST_TIME_CLOCK_AM_PM, CONST_TIME_CLOCK_AM_PM | CONST_TIME_CLOCK_NOT_LOCAL}) {
        Coded clock = CodedOf(ConstTimeFormatClock(At(2021, 3, 4, 0, 5), flags));
        EXPECT_EQ(clock.m_id, 1634u);
        EXPECT_EQ(Text(clock, 7), u"12");
        EXPECT_EQ(Text(clock, 8), u"05");
        EXPECT_EQ(NestedId(clock, 12), 1632u); // AM
    }
}

// Flags of 0 still count hours to twelve, so 15:01 gives 3, but use text 100275 like the 24-hour
// clock. Code 12 carries the half of the day in every case.
TEST_F(ConstTimeTest, ClockFormats) {
    struct Case {
        u32 hour, minute, flags;
        const char16_t *hourText, *minuteText;
        u32 id, amPm;
    } cases[] = {
        {13, 7, CONST_TIME_CLOCK_24_HOUR, u"13", u"07", 100275, 1633},
        {9, 30, CONST_TIME_CLOCK_24_HOUR, u"9", u"30", 100275, 1632},
        {9, 30, CONST_TIME_CLOCK_24_HOUR | CONST_TIME_CLOCK_TWO_DIGIT_HOUR, u"09", u"30", 100275, 1632},
        {0, 0, CONST_TIME_CLOCK_24_HOUR | CONST_TIME_CLOCK_TWO_DIGIT_HOUR, u"00", u"00", 100275, 1632},
        {12, 0, CONST_TIME_CLOCK_AM_PM, u"12", u"00", 1634, 1633},
        {23, 59, CONST_TIME_CLOCK_AM_PM | CONST_TIME_CLOCK_TWO_DIGIT_HOUR, u"11", u"59", 1634, 1633},
        {15, 1, 0, u"3", u"01", 100275, 1633},
    };
    for (const Case &c : cases) {
        Coded clock = CodedOf(ConstTimeFormatClock(At(2021, 3, 4, c.hour, c.minute), c.flags));
        EXPECT_EQ(clock.m_id, c.id) << c.hour << ":" << c.minute;
        EXPECT_EQ(Text(clock, 7), c.hourText) << c.hour << ":" << c.minute;
        EXPECT_EQ(Text(clock, 8), c.minuteText);
        EXPECT_EQ(NestedId(clock, 12), c.amPm);
    }
    TestExpectAssertion([] { ConstTimeFormatClock(0, CONST_TIME_CLOCK_24_HOUR | CONST_TIME_CLOCK_AM_PM); },
                        "!showAmPm || !use24");
}

TEST_F(ConstTimeTest, Durations) {
    // Below an hour another text id is used, without an hours parameter; the minutes stay, as 00.
    Coded short59 = CodedOf(ConstTimeFormatDuration(59));
    EXPECT_EQ(short59.m_id, 31896u);
    EXPECT_EQ(Text(short59, 8), u"00");
    EXPECT_EQ(Text(short59, 9), u"59");
    EXPECT_EQ(short59.Find(7), nullptr);

    Coded hour = CodedOf(ConstTimeFormatDuration(3600));
    EXPECT_EQ(hour.m_id, 31895u);
    EXPECT_EQ(Text(hour, 7), u"01");
    EXPECT_EQ(Text(hour, 8), u"00");
    EXPECT_EQ(Text(hour, 9), u"00");

    // 360061 seconds are 100 hours, 1 minute and 1 second: the hours grow to three digits instead
    // of rolling over into days.
    Coded long_ = CodedOf(ConstTimeFormatDuration(100 * 3600 + 61));
    EXPECT_EQ(Text(long_, 7), u"100");
    EXPECT_EQ(Text(long_, 8), u"01");
    EXPECT_EQ(Text(long_, 9), u"01");
}

TEST_F(ConstTimeTest, ElapsedAndHoursMinutes) {
    struct Case {
        u32 seconds, count, unitText;
    } cases[] = {{0, 0, 1636}, {59, 59, 1636}, {60, 1, 1637}, {7200, 2, 1638}, {86400 * 3, 3, 1639}};
    // The largest unit that fits is chosen: 59 stays in seconds, 60 becomes 1 minute, 259200
    // becomes 3 days.
    for (const Case &c : cases) {
        Coded elapsed = CodedOf(ConstTimeFormatElapsed(c.seconds));
        EXPECT_EQ(elapsed.m_id, 1635u);
        EXPECT_EQ(elapsed.Find(1)->number, c.count) << c.seconds;
        EXPECT_EQ(NestedId(elapsed, 10), c.unitText) << c.seconds;
    }
    Coded desc = CodedOf(ConstTimeFormatElapsedDesc({TIME_UNIT_YEAR, 4}));
    EXPECT_EQ(desc.Find(1)->number, 4u);
    EXPECT_EQ(NestedId(desc, 10), 1642u);

    // The odd 59 seconds are dropped, not rounded up to a 26th minute.
    Coded hm = CodedOf(ConstTimeFormatHoursMinutes(3 * 3600 + 25 * 60 + 59));
    EXPECT_EQ(hm.m_id, 59835u);
    EXPECT_EQ(hm.Find(1)->number, 3u);
    EXPECT_EQ(NestedId(hm, 10), 1638u);
    EXPECT_EQ(hm.Find(2)->number, 25u);
    EXPECT_EQ(NestedId(hm, 11), 1637u);
}

TEST_F(ConstTimeTest, DatesAndMonths) {
    // 2020-01-01 was a Wednesday.
    Coded date = CodedOf(ConstTimeFormatDate(At(2020, 1, 1, 12, 0)));
    EXPECT_EQ(date.m_id, 1631u);
    EXPECT_EQ(NestedId(date, 10), 1595u);
    EXPECT_EQ(date.Find(2)->number, 1u);
    EXPECT_EQ(NestedId(date, 12), 1606u);
    EXPECT_EQ(date.Find(4)->number, 2020u);

    // Both texts take day, month and year under the same codes; the flag changes only the text id.
    for (u32 flag : {0u, 1u}) {
        Coded numeric = CodedOf(ConstTimeFormatDateNumeric(At(2019, 12, 31, 23, 0), flag));
        EXPECT_EQ(numeric.m_id, flag ? 1630u : 61774u);
        EXPECT_EQ(numeric.Find(2)->number, 31u);
        EXPECT_EQ(numeric.Find(3)->number, 12u);
        EXPECT_EQ(numeric.Find(4)->number, 2019u);
    }
    // Months count from 1 in two blocks of twelve ids, so checking both ends of each catches an
    // index off by one.
    EXPECT_EQ(CodedOf(ConstTimeGetMonthName(1, false)).m_id, 1606u);
    EXPECT_EQ(CodedOf(ConstTimeGetMonthName(12, false)).m_id, 1617u);
    EXPECT_EQ(CodedOf(ConstTimeGetMonthName(1, true)).m_id, 1618u);
    EXPECT_EQ(CodedOf(ConstTimeGetMonthName(12, true)).m_id, 1629u);
}

} // namespace

} // namespace consttime_test
