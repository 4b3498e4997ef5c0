/*
 * Checks which languages may be chosen for text and audio, and how a choice reaches the text
 * module, the preferences and the mission client. The stored language and the effective one are
 * followed separately: the held key and the temporary language change only the effective one.
 * Results depend on shared state, namely the interface state, the territories, the game master
 * flag and LC_ALL, so each test sets what it needs before calling the language functions. The
 * calls run inside InContext.
 */
#include "engine/text/text.h"
#include "game/ui/uilanguage.h"
#include "tests/game/ui/uicoretestutil.h"

namespace uitest {
namespace uilanguage_test {
namespace {

class UiLanguageTest : public UiTest {
protected:
    // LC_ALL decides the system language, so it is fixed here to keep the machine's own setting
    // out of the results. A test that needs another system language overrides it before its first
    // language call.
    void SetUp() override {
        UiTest::SetUp();
        UiLanguageReset();
        setenv("LC_ALL", "en_US.UTF-8", 1);
    }
    // The environment belongs to the whole process; without removing LC_ALL the setting would
    // reach later tests.
    void TearDown() override {
        UiLanguageReset();
        unsetenv("LC_ALL");
        UiTest::TearDown();
    }
    // "A" allowed, "-" invalid (2), "C" Chinese-only territory (1), "S" state (3), "T" territory (4), per
    // language 0..17.
    static std::string Row(u32 use) {
        std::string row;
        InContext([&] {
            for (u32 language = 0; language <= LANGUAGE_MAX; ++language) {
                // 99 is no valid reason. If the call leaves it unwritten, the letter becomes '?'
                // and the row cannot match.
                u32 reason = 99;
                const u32 allowed = UiLanguageIsAllowed(language, use, &reason);
                // The reason indexes the string, so 3 gives 'S'. An allowed language with a reason
                // other than 0, or a refusal with reason 0 or above 4, also shows as '?'.
                row += allowed ? (reason == 0 ? 'A' : '?') : "?C-ST"[reason <= 4 ? reason : 0];
            }
        });
        return row;
    }
};

// The allowed languages by state, install territory, home territory and game master, for text and audio.
TEST_F(UiLanguageTest, AllowedLanguagesMatrix) {
    struct Case {
        const char *name;
        i32 state;
        u32 install, home, gameMaster;
        const char *text;  // languages 0..17
        const char *audio; // languages 0..17
    };
    // Before login the install territory counts, afterwards the home territory: 5 in either place
    // gives the same rows. The game master flag lifts the territory refusals but not the invalid
    // entries. Language 7 is the reverse of most: invalid for text, yet possible for audio, except
    // with home territory 1.
    const Case cases[] = {
        {"before login, install territory 0", 10, 0, 0, 0, "AAAAAAA-AAAAAAAAAA", "AAAAAA-A----------"},
        {"before login, install territory 5", 1, 5, 0, 0, "TTTTTTT-TTTTTTTTTT", "ATTTTT-A----------"},
        {"home 1, state 8", 8, 0, 1, 0, "AAAAAAA-AAAAAAAAAA", "AAAAAA-C----------"},
        {"home 5, state 8", 8, 0, 5, 0, "TTTTTTT-TTTTTTTTTT", "ATTTTT-A----------"},
        {"game master, home 5, state 8", 8, 0, 5, 1, "AAAAAAA-AAAAAAAAAA", "AAAAAA-A----------"},
        {"state 6: 6 and above 10 refused", 6, 0, 1, 0, "AAAAAAS-AAASSSSSSS", "AAAAAA-C----------"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s_uiState = c.state;
        SetInstallTerritory(c.install);
        GcAccount().homeTerritory = c.home;
        s_gameMaster = c.gameMaster;
        EXPECT_EQ(Row(LANGUAGE_USE_TEXT), c.text);
        EXPECT_EQ(Row(LANGUAGE_USE_AUDIO), c.audio);
    }
}

TEST_F(UiLanguageTest, StoringALanguageSetsEveryModuleOnce) {
    InContext([] {
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), LANGUAGE_NONE);
        EXPECT_TRUE(UiLanguageSet(3, LANGUAGE_USE_TEXT, nullptr));
        EXPECT_TRUE(UiLanguageSet(3, LANGUAGE_USE_TEXT, nullptr)); // the same again: nothing happens
        EXPECT_TRUE(UiLanguageSet(2, LANGUAGE_USE_AUDIO, nullptr));
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 3);
        // The audio language has been set to 2 by now, and the text module must still be at 3.
        EXPECT_EQ(TextGetLanguage(), 3u);
        EXPECT_EQ(PrefGetValue(PrefValue::Language), 3u);
        EXPECT_EQ(PrefGetValue(PrefValue::LanguageAudio), 2u);
        u32 reason = 0;
        EXPECT_FALSE(UiLanguageSet(7, LANGUAGE_USE_TEXT, &reason));
        EXPECT_EQ(reason, (u32)LANGUAGE_REASON_INVALID);
    });
    // Four calls leave two entries: the repeated 3 and the refused 7 must not reach the mission
    // client.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"MissionCliSetTextLanguage(3)", "MissionCliSetAudioLanguage(2)"}));
}

// Holding the language key with English selected on a French system shows French, English again after.
TEST_F(UiLanguageTest, LanguageKeyShowsTheAlternateLanguageWhileHeld) {
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    InContext([] {
        UiLanguageStore(0, LANGUAGE_USE_TEXT);
        UiLanguageAltBegin();
        EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 2);
        EXPECT_EQ(TextGetLanguage(), 2u);
        // The held key changes what is shown, not what is stored; that is how releasing it can
        // bring the old language back.
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0);
        UiLanguageAltEnd();
        EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 0);
        EXPECT_EQ(TextGetLanguage(), 0u);
        // With French selected the key shows English.
        UiLanguageStore(2, LANGUAGE_USE_TEXT);
        UiLanguageAltBegin();
        EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 0);
        UiLanguageAltEnd();
        EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 2);
    });
}

TEST_F(UiLanguageTest, TemporaryLanguageAlternatesBetweenItsTwoLanguages) {
    InContext([] {
        UiLanguageStore(0, LANGUAGE_USE_TEXT);
        // The same call is made twice. The first switches from 0 to 2; the second finds 2 in
        // effect and switches to the other of the pair, 0.
        UiLanguageSetTemporary(2, 0, LANGUAGE_USE_TEXT);
        EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 2);
        UiLanguageSetTemporary(2, 0, LANGUAGE_USE_TEXT);
        EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 0);
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0);
    });
}

// After login on a Chinese account the text language becomes the first allowed one and the audio follows.
TEST_F(UiLanguageTest, ValidateAfterLoginPicksAllowedLanguages) {
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    InContext([] {
        UiLanguageStore(0, LANGUAGE_USE_TEXT);
        UiLanguageStore(0, LANGUAGE_USE_AUDIO);
        // State and home territory must be in place before UiLanguageValidate, which judges the
        // stored languages by them.
        s_uiState = 8;
        GcAccount().homeTerritory = 1;
        UiLanguageValidate();
        // Both uses start at 0, so the 8 comes from the validation. Audio stays at 0: in the
        // matrix above, language 8 is invalid for audio in every row.
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 8); // the system's Japanese
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 0); // Japanese has no audio, nor has the system
    });
}

} // namespace
} // namespace uilanguage_test
} // namespace uitest
