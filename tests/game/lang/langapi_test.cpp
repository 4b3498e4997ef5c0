/*
 * Checks the language tables against the process locale: each locale-dependent test sets LC_ALL
 * and compares the list order or the audio choice that follows. The list order is read after a
 * LangInit call, while the audio choice is expected to follow LC_ALL without one. The keyword
 * table exists only between its create and destroy calls.
 */
#include "base/rtl/tokentable.h"
#include "game/lang/langapi.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace langapi_test {

namespace {

class LangTest : public testing::Test {
protected:
    // The environment and the language order outlive a test, so both are reset here; otherwise a
    // Japanese order could leak into the next test.
    void TearDown() override {
        unsetenv("LC_ALL");
        LangInit();
    }
};

TEST_F(LangTest, TheUsersLanguageComesFirst) {
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    LangInit();
    EXPECT_EQ(LangGetCount(), 12u);
    // Language 8 moves to the front and the rest keep their order; ids jump from 10 to 17.
    const u32 japanese[12] = {8, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 17};
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(LangGetByIndex(i), japanese[i]) << i;
    setenv("LC_ALL", "pt_BR.UTF-8", 1); // no listed language: the fixed order
    LangInit();
    const u32 fixed[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(LangGetByIndex(i), fixed[i]) << i;
}

TEST_F(LangTest, AudioLanguageFallsBackToTheUsersThenEnglish) {
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    EXPECT_EQ(LangGetAudioLanguage(6), 2u);
    EXPECT_EQ(LangGetAudioLanguage(7), 7u);
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    // Japanese (8) has no audio either, so the fallback goes one step further, to 0.
    EXPECT_EQ(LangGetAudioLanguage(6), 0u);
    const struct {
        u32 language;
        bool text, audio;
    } valid[] = {{0, true, true}, {5, true, true}, {6, true, false}, {7, false, true}, {8, true, false}, {17, true, false}};
    for (const auto &v : valid) {
        EXPECT_EQ(LangIsValidForText(v.language), v.text) << v.language;
        EXPECT_EQ(LangIsValidForAudio(v.language), v.audio) << v.language;
    }
}

TEST_F(LangTest, NameTextsAndKeywords) {
    EXPECT_EQ(LangGetNameTextId(0), 2563u);
    EXPECT_EQ(LangGetNameTextId(8), 57795u);
    EXPECT_EQ(LangGetShortNameTextId(10), 58782u);
    // Ids 11 and 18 are not in the list of twelve, and both give the same text id.
    EXPECT_EQ(LangGetNameTextId(11), 100298u);
    EXPECT_EQ(LangGetShortNameTextId(18), 100298u);
    EXPECT_EQ(LangGetKeywords(), nullptr);
    LangKeywordsCreate();
    i32 value = 0;
    ASSERT_TRUE(LangGetKeywords()->Find(u"LangCHS", &value));
    EXPECT_EQ(value, 1 << 7);
    // Lower case on purpose: this lookup must succeed as spelled here.
    ASSERT_TRUE(LangGetKeywords()->Find(u"loceurope", &value));
    EXPECT_EQ(value, 1 << 18);
    EXPECT_FALSE(LangGetKeywords()->Find(u"LangKlingon", &value));
    LangKeywordsDestroy();
    EXPECT_EQ(LangGetKeywords(), nullptr);
}

} // namespace

} // namespace langapi_test
