// The login screens' rules apart from their frames: the account-name suffix, when a login may be submitted,
// the territory drop list's choice, the matrix card's cells and keypad, the licence file of a language, and
// the message of the day's flag grammar, sections, seasons and weeks.
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "game/const/consteula.h"
#include "game/ui/account/actapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace actrules_test {

namespace {

TEST(ActLoginRules, TheSuffixOfAnAccountName) {
    struct Case {
        const wchar *typed;
        u32 loginTerritory, language;
        i32 server;
        u32 code;
    } cases[] = {
        {u"player", 3, 0, 0, 0},  // nothing says a suffix
        {u"player", 3, 0, -1, 0}, // no territory reported yet
        {u"player", 3, 1, 0, 1},  // Korean
        {u"player", 3, 6, 0, 3},  // traditional Chinese
        {u"player", 3, 8, 0, 4},  // Japanese
        {u"player", 3, 0, 1, 1},  // the server's territory
        {u"player", 3, 0, 4, 4},
        {u"player", 3, 0, 2, 0}, // Europe has none
        {u"player", 1, 0, 0, 5}, // the drop list wins over language and server
        {u"player", 2, 8, 1, 6},
        {u"player", 0, 1, 0, 1},           // login territory 0 falls back to the language
        {u"player@home.test", 2, 1, 1, 0}, // an '@' removes the suffix
        {u"@", 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ActCtlLoginSuffixCode(c.typed, c.loginTerritory, c.language, c.server), c.code)
            << c.loginTerritory << " " << c.language << " " << c.server;
    }
    EXPECT_EQ(std::u16string(ActCtlLoginSuffix(5)), u"@china-north");
    EXPECT_EQ(std::u16string(ActCtlLoginSuffix(1)), u"@brevant");
    EXPECT_EQ(ActCtlLoginSuffix(2), nullptr);
    EXPECT_EQ(ActCtlLoginSuffix(7), nullptr);
}

TEST(ActLoginRules, ALoginMayBeSubmitted) {
    struct Case {
        const wchar *account;
        u32 passwordChars;
        bool can;
    } cases[] = {
        {u"", 5, false},
        {u"demo@example", 0, false},
        {u"demo@example", 1, true},
        {u"demo\\example", 0, true}, // a backslash needs no password
        {u"demo", 3, true},
    };
    for (const Case &c : cases) EXPECT_EQ(ActCtlLoginCanSubmit(c.account, c.passwordChars), c.can);
}

TEST(ActLoginRules, TheTerritoryDropList) {
    EXPECT_EQ(ActDlgLoginTerritoryCode(7, 0), 5u); // simplified Chinese: the north
    EXPECT_EQ(ActDlgLoginTerritoryCode(7, 6), 5u);
    EXPECT_EQ(ActDlgLoginTerritoryCode(0, 6), 6u);
    EXPECT_EQ(ActDlgLoginTerritoryCode(0, 5), 5u);
    EXPECT_EQ(ActDlgLoginTerritoryCode(0, 2), 7u); // none of the two
    EXPECT_EQ(ActDlgLoginTerritoryCode(0, -1), 7u);
}

TEST(ActMatrixCard, ChallengeValuesMarkTheirGridCells) {
    const std::pair<u32, u32> cases[] = {{0, 11}, {8, 19}, {72, 91}, {80, 99}, {9, 21}, {40, 55}};
    for (auto [value, cell] : cases) EXPECT_EQ(ActMatrixCardGridCell(value), cell) << value;
}

TEST(ActMatrixCard, TheKeypadShuffleIsAnUnbiasedPermutation) {
    RandSeed(1234, 5678);
    // Counts of each digit in each slot over many shuffles: every slot sees every digit about as often (the
    // swap with slots 0 to 8 alone never leaves a digit in slot 9 at its rate).
    constexpr u32 RUNS = 20000;
    u32 counts[10][10] = {};
    for (u32 run = 0; run < RUNS; ++run) {
        u32 slots[10];
        ActMatrixCardShuffle(slots);
        std::vector<u32> sorted(slots, slots + 10);
        std::sort(sorted.begin(), sorted.end());
        for (u32 i = 0; i < 10; ++i) ASSERT_EQ(sorted[i], i);
        for (u32 s = 0; s < 10; ++s) ++counts[s][slots[s]];
    }
    for (u32 s = 0; s < 10; ++s)
        for (u32 d = 0; d < 10; ++d) {
            EXPECT_GT(counts[s][d], RUNS / 10 * 8 / 10) << "slot " << s << " digit " << d;
            EXPECT_LT(counts[s][d], RUNS / 10 * 12 / 10) << "slot " << s << " digit " << d;
        }
}

TEST(ActEula, ALanguageBeyondTheRowReadsLanguageZero) {
    for (u32 territory = 0; territory < EULA_TERRITORIES; ++territory) {
        const ConstEula *row = ConstEulaGet(territory);
        EXPECT_EQ(ActDlgEulaFileId(territory, 11), row->refs[0]);
        EXPECT_EQ(ActDlgEulaFileId(territory, 40), row->refs[0]);
        EXPECT_EQ(ActDlgEulaFileId(territory, 0), row->refs[0]);
        for (u32 language = 0; language < EULA_COLUMNS; ++language) {
            const u32 id = ActDlgEulaFileId(territory, language);
            EXPECT_NE(id, ACT_MOTD_NO_TEXT);
            EXPECT_TRUE(id == row->refs[language] || id == row->refs[0]);
        }
    }
}

// ---- The message of the day.
TEST(ActMotd, FlagTokens) {
    struct Case {
        const wchar *value;
        bool ok;
        u32 flags;
    } cases[] = {
        {u"", true, 0},
        {u"   \t ", true, 0},
        {u"LangEnglish", true, 0x1},
        {u"langenglish LOCKOREA", true, 0x20001},
        {u"LangEnglishAndMore", true, 0x1}, // a token that begins with a keyword counts as it
        {u"LangCHT LocCHT\tLocCHN", true, 0x480040},
        {u"LangRussian LangPolish LocJPN LocCHS", true, 0x300600},
        {u"Lang", false, 0}, // shorter than every keyword
        {u"LangEnglish Unknown", false, 0},
        {u"LocAtlantis", false, 0},
    };
    for (const Case &c : cases) {
        u32 flags = 0xDEAD;
        EXPECT_EQ(ActMotdParseFlags(c.value, &flags), c.ok);
        if (c.ok) EXPECT_EQ(flags, c.flags);
    }
    // A token longer than the file's tokens may be is unknown, whatever it begins with.
    std::u16string longToken = u"LangEnglish" + std::u16string(300, u'x');
    u32 flags;
    EXPECT_FALSE(ActMotdParseFlags(longToken.c_str(), &flags));
}

std::vector<std::u16string> Headers(const std::u16string &file, u32 mask) {
    TArray<ActMotdEntry *> entries{4};
    ActMotdCollectFile(file.c_str(), (u32)file.size(), mask, &entries);
    std::vector<std::u16string> out;
    for (u32 i = 0; i < entries.Count(); ++i) {
        out.push_back(entries[i]->header.Ptr());
        delete entries[i];
    }
    return out;
}

TEST(ActMotd, SectionsByTheClientsMask) {
    const std::u16string file = u"\xFEFF[ChatFilter]\r\nheader=never\r\n"
                                u"[All]\r\nheader=All\r\ntext=Everyone\r\n"
                                u"[Europe]\r\nexact=LocEurope\r\nheader=Europe\r\n"
                                u"[EuropeEnglish]\r\nexact=LocEurope LangEnglish\r\nheader=EuropeEnglish\r\n"
                                u"[TwoLanguages]\r\nexact=LangEnglish LangGerman\r\nheader=TwoLanguages\r\n"
                                u"[Partial]\r\npartial=LangGerman LocKorea\r\nheader=Partial\r\n"
                                u"[Broken]\r\nexact=LangKlingon\r\nheader=Broken\r\n"
                                u"[NoHeader]\r\ntext=body only\r\n";
    const u32 europeEnglish = ActMotdClientMask(2, 0), koreaGerman = ActMotdClientMask(1, 3);
    EXPECT_EQ(europeEnglish, 0x40001u);
    EXPECT_EQ(ActMotdClientMask(-1, 0), 0x10001u); // an unknown territory counts as 0
    EXPECT_EQ(Headers(file, europeEnglish),
              (std::vector<std::u16string>{u"All", u"Europe", u"EuropeEnglish", u""}));
    EXPECT_EQ(Headers(file, koreaGerman), (std::vector<std::u16string>{u"All", u"Partial", u""}));
    EXPECT_TRUE(Headers(u"", europeEnglish).empty());
}

// Seconds since 2001-01-01 UTC of a date.
u32 At(int year, int month, int day, int hour, int minute = 0, int second = 0) {
    auto days = [](int y, int m, int d) {
        y -= m <= 2;
        const int era = y / 400, yoe = y - era * 400;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    };
    const long long seconds =
        (long long)(days(year, month, day) - days(2001, 1, 1)) * 86400 + hour * 3600 + minute * 60 + second;
    return (u32)seconds;
}

std::vector<u32> Seasonal(u32 seconds) {
    TArray<u32> indexes{4};
    ActMotdCollectSeasonal(seconds, &indexes);
    return std::vector<u32>(indexes.Ptr(), indexes.Ptr() + indexes.Count());
}

TEST(ActMotd, SeasonalAnnouncementsBetweenTheirDates) {
    struct Case {
        u32 at;
        std::vector<u32> shown;
    } cases[] = {
        {At(2026, 1, 1, 0, 0, 0), {}}, // exactly at entry 4's start
        {At(2026, 1, 1, 0, 0, 1), {4}},
        {At(2026, 1, 2, 19, 59, 59), {4}},
        {At(2026, 1, 2, 20, 0, 0), {}},    // exactly at its end
        {At(2026, 12, 12, 20, 0, 1), {3}}, // until the end of the year
        {At(2026, 12, 31, 23, 59, 59), {3}},
        {At(2026, 4, 16, 12), {7, 8}}, // two at once, in table order
        {At(2026, 4, 1, 12), {6}},
        {At(2026, 10, 20, 0), {2, 12}},
        {At(2026, 8, 10, 0), {}},
        {At(2028, 2, 29, 12), {}}, // a leap day
    };
    for (const Case &c : cases) EXPECT_EQ(Seasonal(c.at), c.shown) << c.at;
    u32 header, body;
    ActMotdSeasonalTexts(4, &header, &body);
    EXPECT_EQ(header, 99859u);
    EXPECT_EQ(body, 99860u);
}

TEST(ActMotd, WeeklyAnnouncements) {
    u32 header = 0, body = 0;
    EXPECT_TRUE(ActMotdWeekly(0, 24, &header, &body));
    EXPECT_EQ(header, 100075u);
    EXPECT_EQ(body, 100076u);
    EXPECT_TRUE(ActMotdWeekly(1, 92, &header, &body));
    EXPECT_EQ(header, 100067u);
    EXPECT_FALSE(ActMotdWeekly(0, 92, &header, &body)); // rotation B's value in rotation A
    EXPECT_FALSE(ActMotdWeekly(1, 0, &header, &body));
}

} // namespace

} // namespace actrules_test

namespace actrules_test {

namespace {

TEST(ActAccountRules, TheEmailPanelsFourRules) {
    struct Case {
        const wchar *email, *emailVerify, *password, *passwordVerify;
        bool valid[ACT_CR_EMAIL_RULES];
    } cases[] = {
        {u"player@example.com", u"player@example.com", u"1234567", u"1234567", {true, true, true, true}},
        {u"player@example.com", u"player@example.com", u"123456", u"123456", {true, true, false, false}},
        {u"player@example.com", u"Player@example.com", u"Secret7", u"secret7", {true, false, true, false}},
        {u"Player@Example.com", u"Player@Example.com", u"1234567", u"1234567", {true, true, true, true}},
        {u"player@example", u"player@example", u"1234567", u"1234567", {false, false, true, true}},
        {u"", u"", u"", u"", {false, false, false, false}},
    };
    for (const Case &c : cases) {
        bool valid[ACT_CR_EMAIL_RULES] = {};
        ActCrEmailEvaluate(c.email, c.emailVerify, c.password, c.passwordVerify, valid);
        for (u32 rule = 0; rule < ACT_CR_EMAIL_RULES; ++rule)
            EXPECT_EQ(valid[rule], c.valid[rule]) << (&c - cases) << " rule " << rule;
    }
}

TEST(ActAccountRules, TheEditingScreensStartState) {
    const struct {
        u32 styles, type, state;
    } cases[] = {
        {0x4000, 8, 23}, {0, 4, 19}, {0, 13, 19}, {0, 8, 21}, {0, 9, 18}, {0, 10, 16}, {0, 12, 16}, {0, 0, 15}, {0, 3, 15},
    };
    for (const auto &c : cases) EXPECT_EQ(ActEditStartState(c.styles, c.type), c.state) << c.styles << " " << c.type;
}

TEST(ActAccountRules, TheContentTablesAndTheirWalk) {
    EXPECT_EQ(ActContentRowCount(0), 45u);
    EXPECT_EQ(ActContentRowCount(1), 4u);
    EXPECT_EQ(ActContentRowCount(2), 3u);
    EXPECT_EQ(ActContentRowCount(3), 10u);
    EXPECT_EQ(ActContentRowCount(4), 0u);
    struct Walk {
        std::vector<u32> texts;
    };
    const auto walk = [](u32 table, u32 territory, u64 mask1, u64 mask2) {
        Walk w;
        ActContentWalk(
            table, territory, mask1, mask2, 0,
            [](const ActContentRow &row, void *user) {
                ((Walk *)user)->texts.push_back(row.textNotOwned);
                return false;
            },
            &w);
        return w.texts;
    };
    // The campaigns: mask A on the first access mask, the fourth row on the second.
    EXPECT_EQ(walk(1, 2, 0x5, 0), (std::vector<u32>{91, 51763}));
    EXPECT_EQ(walk(1, 2, 0, 0x20000), (std::vector<u32>{57877}));
    // Upgrade lines by territory: the every-territory group (bit 0x40) and territory 1's group (0x80); a
    // territory of -1 keeps only the every-territory rows.
    EXPECT_EQ(walk(0, 1, 0, 0x40), (std::vector<u32>{112, 113, 114, 115, 116, 117, 118}));
    EXPECT_EQ(walk(0, 1, 0, 0x80), (std::vector<u32>{118, 119, 120, 121, 122, 123, 124}));
    EXPECT_TRUE(walk(0, 4, 0, 0x80).empty());
    EXPECT_TRUE(walk(0, 0xFFFFFFFF, 0, 0x80).empty());
    EXPECT_EQ(walk(0, 0xFFFFFFFF, 0, 0x40).size(), 7u);
    EXPECT_EQ(walk(0, 0xFFFFFFFF, 0, 0x200000000), (std::vector<u32>{72576}));
    EXPECT_TRUE(walk(3, 2, ~0ull, 0).empty());
    EXPECT_TRUE(walk(7, 2, ~0ull, ~0ull).empty());
    // The walk's answer: whether any callback said so.
    EXPECT_FALSE(ActContentWalk(1, 2, 0, 0, 0, [](const ActContentRow &, void *) { return true; }, nullptr));
    EXPECT_TRUE(ActContentWalk(1, 2, 1, 0, 0, [](const ActContentRow &, void *) { return true; }, nullptr));
}

TEST(ActAccountRules, TheFeatureTable) {
    EXPECT_EQ(ActContentFeatureRow(0), nullptr);
    EXPECT_EQ(ActContentFeatureRow(135), nullptr);
    u32 named = 0;
    for (u32 k = 1; k <= 134; ++k) {
        const ActFeatureRow *row = ActContentFeatureRow(k);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->featureId, k);
        EXPECT_EQ(row->withAmount != 0, k <= 2);
        named += row->nameText ? 1 : 0;
    }
    EXPECT_EQ(named, 83u);
}

TEST(ActAccountRules, ThePanelArtTintRows) {
    const std::pair<u32, u32> cases[] = {{0, 0}, {4, 1}, {8, 2}, {1, 3}, {5, 4}, {9, 5}, {12, 1}};
    for (auto [flags, row] : cases) EXPECT_EQ(ActPanelArtRow(flags), row) << flags;
}

} // namespace

} // namespace actrules_test
