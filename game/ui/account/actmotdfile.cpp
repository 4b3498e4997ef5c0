// The message of the day's rules apart from its frames: the flag tokens of file 10, the sections that show
// for the client's mask, the seasonal announcements between their dates and the weekly ones.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "game/ui/account/actapi.h"

namespace {

// Decides which announcements a client gets and hands back entries or text ids; showing them is
// left to the caller. Territory and language become one mask, and the sections of the file are
// tested against it through the flag words they list. The seasonal path turns a clock count into a
// calendar year and compares it with a table of dates, and the weekly path looks a value up in one
// of two tables. Nothing here keeps state between calls.
constexpr u32 TOKEN_CHARS = 255;

// Language bits fill the low half and territory bits start at 0x10000, the same split that
// ActMotdClientMask builds, so the two must change together.
struct FlagToken {
    const char *name;
    u32 bit;
};
constexpr FlagToken s_tokens[] = {
    {"LangEnglish", 0x1},  {"LangKorean", 0x2},    {"LangFrench", 0x4},    {"LangGerman", 0x8},
    {"LangItalian", 0x10}, {"LangSpanish", 0x20},  {"LangCHT", 0x40},      {"LangCHS", 0x80},
    {"LangJPN", 0x100},    {"LangPolish", 0x200},  {"LangRussian", 0x400}, {"LocAmerica", 0x10000},
    {"LocKorea", 0x20000}, {"LocEurope", 0x40000}, {"LocCHT", 0x80000},    {"LocJPN", 0x100000},
    {"LocCHS", 0x200000},  {"LocCHN", 0x400000},
};

// A date of the seasonal table: month, day, hour; a year offset for entries that end in the next year.
struct Moment {
    u8 month, day, hour, nextYear;
};
struct Seasonal {
    Moment start, end;
    u32 header, body;
};
// Dates carry no year, so a span over New Year needs two rows with the same texts: once the year
// changes, the December start lies in the future and the January row takes over. Spans may
// overlap, as on April 16, when two rows match.
constexpr Seasonal s_seasonal[] = {
    {{1, 24, 20, 0}, {2, 7, 20, 0}, 99835, 99836},   {{6, 20, 19, 0}, {7, 4, 19, 0}, 99845, 99846},
    {{10, 11, 19, 0}, {11, 2, 20, 0}, 99855, 99856}, {{12, 12, 20, 0}, {1, 2, 20, 1}, 99859, 99860},
    {{1, 1, 0, 0}, {1, 2, 20, 0}, 99859, 99860},     {{3, 7, 19, 0}, {3, 21, 19, 0}, 99837, 99838},
    {{4, 1, 7, 0}, {4, 2, 7, 0}, 99839, 99840},      {{4, 3, 19, 0}, {4, 17, 19, 0}, 99841, 99842},
    {{4, 15, 19, 0}, {5, 6, 19, 0}, 99843, 99844},   {{7, 17, 19, 0}, {7, 31, 19, 0}, 99847, 99848},
    {{8, 18, 19, 0}, {9, 1, 19, 0}, 99849, 99850},   {{9, 6, 19, 0}, {9, 20, 19, 0}, 99851, 99852},
    {{10, 1, 7, 0}, {11, 1, 8, 0}, 99853, 99854},    {{11, 14, 20, 0}, {11, 28, 20, 0}, 99857, 99858},
};

struct Weekly {
    u32 value, header, body;
};
constexpr Weekly s_weeklyA[] = {{24, 100075, 100076},  {12, 100069, 100070},  {25, 100073, 100074},
                                {23, 100081, 100082},  {128, 100085, 100086}, {129, 100079, 100080},
                                {130, 100071, 100072}, {131, 100077, 100078}, {132, 100083, 100084}};
constexpr Weekly s_weeklyB[] = {{28, 100057, 100058}, {9, 100065, 100066}, {14, 100063, 100064},
                                {92, 100067, 100068}, {6, 100059, 100060}, {30, 100061, 100062}};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
i64 DaysFromCivil(i64 y, u32 m, u32 d) {
    // The year is counted from March so that a leap day falls at its end. For 2001-01-01 y becomes
    // 2000, era 5, yoe 0 and doy 306, and 5 * 146097 + 306 - 719468 gives day 11323, which times
    // 86400 is EPOCH_2001.
    y -= m <= 2;
    const i64 era = (y >= 0 ? y : y - 399) / 400;
    const u32 yoe = (u32)(y - era * 400);
    const u32 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const u32 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (i64)doe - 719468;
}
// The civil year of days since 1970-01-01.
i64 YearFromDays(i64 z) {
    // The reverse of DaysFromCivil for the year alone: day 11323 gives era 5, yoe 0 and month 1,
    // and January or February adds one, so 2001.
    z += 719468;
    const i64 era = (z >= 0 ? z : z - 146096) / 146097;
    const u32 doe = (u32)(z - era * 146097);
    const u32 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const u32 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const u32 mp = (5 * doy + 2) / 153;
    const u32 m = mp < 10 ? mp + 3 : mp - 9;
    return (i64)yoe + era * 400 + (m <= 2);
}
// Seconds from 1970 to 2001-01-01.
constexpr i64 EPOCH_2001 = 978307200;

i64 MomentSeconds(i64 year, const Moment &m) {
    return DaysFromCivil(year + m.nextYear, m.month, m.day) * 86400 + m.hour * 3600;
}

bool CharEqualFold(wchar a, char b) {
    if (a >= 'A' && a <= 'Z') a = (wchar)(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = (char)(b - 'A' + 'a');
    return a == (wchar)(u8)b;
}

// The bit of a token (chars characters), or 0 when it begins with no keyword.
u32 TokenBit(const wchar *token, u32 chars) {
    for (const FlagToken &t : s_tokens) {
        // The keyword has to be matched to its end, so a longer token such as LangGermanX still
        // gives 0x8 while the shorter Lang gives 0.
        u32 n = 0;
        while (t.name[n] && n < chars && CharEqualFold(token[n], t.name[n])) ++n;
        if (!t.name[n]) return t.bit;
    }
    return 0;
}

bool IsBlank(wchar c) {
    return c == ' ' || c == '\t';
}

void CopyString(TArray<wchar> *dest, const wchar *text) {
    const u32 chars = text ? StrLen(text) : 0;
    dest->SetCount(chars + 1);
    for (u32 i = 0; i < chars; ++i) (*dest)[i] = text[i];
    (*dest)[chars] = 0;
}

} // namespace

bool ActMotdParseFlags(const wchar *value, u32 *flags) {
    *flags = 0;
    if (!value) return true;
    const wchar *p = value;
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (!*p) return true;
        const wchar *start = p;
        while (*p && !IsBlank(*p)) ++p;
        const u32 chars = (u32)(p - start);
        // A token longer than any that may stand in the file is unknown as it is.
        const u32 bit = chars <= TOKEN_CHARS ? TokenBit(start, chars) : 0;
        if (!bit) {
            // A UTF-16 unit takes at most three bytes in UTF-8, so 255 kept characters and the
            // zero fit in 766 bytes.
            char narrow[TOKEN_CHARS * 3 + 1];
            TArray<wchar> token{chars + 1};
            const u32 kept = chars <= TOKEN_CHARS ? chars : TOKEN_CHARS;
            token.SetCount(kept + 1);
            for (u32 i = 0; i < kept; ++i) token[i] = start[i];
            token[kept] = 0;
            StrToUtf8(narrow, token.Ptr(), sizeof(narrow));
            LogPrintfA(2, "Unknown flag token '%s' in MotD file", narrow);
            // Bits of the tokens before the bad one remain in flags, so a caller has to look at
            // the result first.
            return false;
        }
        *flags |= bit;
    }
}

u32 ActMotdClientMask(i32 territory, u32 language) {
    // A negative territory counts as 0. Territory 2 with language 3 gives 0x40008, which is
    // LocEurope and LangGerman in s_tokens.
    const u32 t = territory < 0 ? 0 : (u32)territory;
    return (0x10000u << t) | (1u << language);
}

void ActMotdCollectFile(const wchar *text, u32 chars, u32 mask, TArray<ActMotdEntry *> *entries) {
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, text, chars);
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar *section = ProfileSectionEnumNext(sections)) {
        if (!StrCmpI(section, u"ChatFilter")) continue;
        u32 exact = 0, partial = 0;
        if (!ActMotdParseFlags(ProfileGetString(profile, section, u"exact", u"", 0), &exact)) continue;
        if (!ActMotdParseFlags(ProfileGetString(profile, section, u"partial", u"", 0), &partial)) continue;
        // Every exact bit must be in the mask, but one partial bit is enough; a section with
        // neither shows to everyone. With mask 0x40008, exact 0x8 and partial 0x50000 pass, while
        // exact 0x50000 fails.
        if ((exact & mask) != exact) continue;
        if (partial && !(partial & mask)) continue;
        // The entry is allocated but not freed here, so it passes to the holder of the array; its
        // strings are copies and outlast the profile closed below.
        ActMotdEntry *entry = NEW(ActMotdEntry);
        CopyString(&entry->header, ProfileGetString(profile, section, u"header", u"", 0));
        CopyString(&entry->body, ProfileGetString(profile, section, u"text", u"", 0));
        entries->Add(entry);
    }
    HandleClose(sections);
    HandleClose(profile);
}

void ActMotdCollectSeasonal(u32 seconds, TArray<u32> *indexes) {
    const i64 now = EPOCH_2001 + (i64)seconds;
    const i64 year = YearFromDays(now / 86400);
    for (u32 i = 0; i < arrsize(s_seasonal); ++i) {
        const Seasonal &s = s_seasonal[i];
        // Both bounds are exclusive, and every matching row is added, in table order.
        if (MomentSeconds(year, s.start) < now && now < MomentSeconds(year, s.end)) indexes->Add(i);
    }
}

void ActMotdSeasonalTexts(u32 index, u32 *headerId, u32 *bodyId) {
    ASSERT(index < arrsize(s_seasonal));
    *headerId = s_seasonal[index].header;
    *bodyId = s_seasonal[index].body;
}

bool ActMotdWeekly(u32 rotation, u32 value, u32 *headerId, u32 *bodyId) {
    const Weekly *rows = rotation ? s_weeklyB : s_weeklyA;
    const u32 count = rotation ? arrsize(s_weeklyB) : arrsize(s_weeklyA);
    for (u32 i = 0; i < count; ++i) {
        if (rows[i].value != value) continue;
        *headerId = rows[i].header;
        *bodyId = rows[i].body;
        return true;
    }
    // The outputs are left untouched when the value has no row.
    return false;
}
