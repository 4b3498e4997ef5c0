/*
 * Pins the text and font tables: the string files of each language, the fallback texts, the fonts
 * with their glyph files, and the text styles. Many expected values are written out here, so a
 * deliberate change to a table has to be made in both places. Other checks compare tables with
 * each other: fallback texts must equal those the install and crash dialog modules hand out, and
 * no glyph file may also be a string file. The tests share no fixture or variables of their own.
 */
#include "game/const/consttext.h"

#include "base/os/exe/errdump/edreport.h"
#include "base/os/install/install.h"
#include "base/rtl/str.h"
#include "game/const/constfont.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace consttext_test {

namespace {

// The set drops repeats, so its size reaches languages times files only if no file id occurs
// twice, whether within one language or across two.
TEST(ConstText, EveryLanguageHas99DistinctStringFiles) {
    std::set<u32> ids;
    for (u32 language = 0; language < CONST_TEXT_LANGUAGES; ++language) {
        const ConstFileId *const *files = ConstTextGetFileIds(language);
        for (u32 i = 0; i < CONST_TEXT_FILES; ++i) {
            ASSERT_NE(files[i], nullptr);
            EXPECT_EQ(files[i]->zero, 0u);
            EXPECT_NE(files[i]->fileId, 0u);
            ids.insert(files[i]->fileId);
        }
    }
    EXPECT_EQ(ids.size(), CONST_TEXT_LANGUAGES * CONST_TEXT_FILES);
    TestExpectAssertion([] { ConstTextGetFileIds(CONST_TEXT_LANGUAGES); }, "index < arrsize(s_fileId)");
}

TEST(ConstText, NoStringIsStoredEnciphered) {
    const u32 *bits = ConstTextGetSecurityBits();
    // There is one bit per string, rounded up to whole words: 33 strings would take 2. Spare bits
    // in the last word must be 0 as well, since whole words are compared.
    for (u32 word = 0; word < (CONST_TEXT_STRINGS + 31) / 32; ++word) ASSERT_EQ(bits[word], 0u) << word;
}

TEST(ConstText, TheColumnFollowsTheCodePageGroupAndTheLanguageTogether) {
    // A language gets its own column only together with the matching group, and column 0 stands in
    // otherwise: language 3 gives column 3 in group 1 but 0 in group 2. Groups 0 and 8 give 0 for
    // the languages tried.
    struct Case {
        u32 group, language, column;
    } cases[] = {
        {1, 2, 2}, {1, 3, 3},   {1, 4, 4}, {1, 5, 5}, {1, 0, 0}, {1, 1, 0}, {1, 6, 0},
        {2, 1, 1}, {2, 3, 0},   {3, 6, 6}, {3, 7, 0}, {4, 7, 7}, {5, 8, 8}, {5, 1, 0},
        {6, 9, 9}, {7, 10, 10}, {7, 9, 0}, {0, 3, 0}, {8, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConstTextEmbGetColumn(c.group, c.language), c.column) << c.group << " " << c.language;
}

TEST(ConstText, GivenFallbackTextsStandAsGiven) {
    EXPECT_STREQ(ConstTextEmbGet(0), "Tarnhollow is currently installed at this location:");
    EXPECT_STREQ(ConstTextEmbGet(10),
                 "Unable To Open Archive File\n\nTarnhollow is unable to access its archive "
                 "file %S. Please verify that this file is accessible and writeable, and "
                 "that no other program is currently using it.");
    EXPECT_STREQ(ConstTextEmbGet(13), "OK");
    EXPECT_STREQ(ConstTextEmbGet(17), "Downloading %u.%uMB (%uKB/sec)");
    EXPECT_STREQ(ConstTextEmbGet(26), "Disable virus scanner if you experience installation issues.");
    EXPECT_STREQ(ConstTextEmbGet(53), "Yes");
    EXPECT_STREQ(ConstTextEmbGet(54), "No");
    EXPECT_STREQ(ConstTextEmbGet(56), "Do you want to continue?");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the text free to change.
    EXPECT_EQ(std::string(ConstTextEmbGet(59)).rfind("Unable to initialize 3D output.", 0), 0u);
    // The install texts and the crash dialog's texts are those their modules start with.
    for (u32 i = 0; i < IN_STRINGS; ++i)
        EXPECT_STREQ(ConstTextEmbGet(CONST_TEXTEMB_INSTALL_FIRST + i), InGetDefaultStrings()[i]) << i;
    // Entry i of the block that starts at CONST_TEXTEMB_CRASH_FIRST is dialog text i, so both
    // lists have to keep the same order.
    for (u32 i = 0; i < ERR_DIALOG_TEXTS; ++i)
        EXPECT_STREQ(ConstTextEmbGet(CONST_TEXTEMB_CRASH_FIRST + i), ErrGetDialogText(i)) << i;
    // Every column holds the English texts for now.
    for (u32 text = 0; text < TEXTEMBS; ++text) {
        for (u32 column = 0; column < CONST_TEXTEMB_COLUMNS; ++column)
            EXPECT_STREQ(ConstTextEmbGetInColumn(text, column), ConstTextEmbGet(text));
    }
    TestExpectAssertion([] { ConstTextEmbGet(TEXTEMBS); }, "textEmb < TEXTEMBS");
}

TEST(ConstFont, FontsAndTheirGlyphFiles) {
    const ConstFont *first = ConstFontGet(0);
    EXPECT_EQ(first->slot, 0u);
    EXPECT_EQ(first->sizeIndex, 0u);
    EXPECT_EQ(first->styleIndex, 0u);
    EXPECT_EQ(first->value, 0u);
    EXPECT_EQ(first->extentX, 14u);
    EXPECT_EQ(first->extentY, 12u);
    std::set<u32> glyphFiles;
    for (u32 font = 0; font < CONST_FONTS; ++font) {
        const ConstFont *entry = ConstFontGet(font);
        EXPECT_NE(entry->extentY, 0u) << font;
        for (u32 range = 0; range < CONST_GLYPH_RANGES; ++range) {
            // A font need not cover each range; a null pointer marks one it has no glyph file for.
            if (!entry->glyphFiles[range]) continue;
            EXPECT_EQ(entry->glyphFiles[range]->zero, 0u);
            glyphFiles.insert(entry->glyphFiles[range]->fileId);
        }
    }
    // No glyph file is also a string file.
    for (u32 language = 0; language < CONST_TEXT_LANGUAGES; ++language) {
        for (u32 i = 0; i < CONST_TEXT_FILES; ++i)
            EXPECT_EQ(glyphFiles.count(ConstTextGetFileIds(language)[i]->fileId), 0u);
    }
    const ConstGlyphRange *ranges = ConstFontGetGlyphRanges();
    // Ranges are compared by position, as a font's glyphFiles has one entry per range. The order
    // is not ascending throughout: 44032 comes before 19968.
    const u32 expected[CONST_GLYPH_RANGES][2] = {
        {33, 127},      {161, 255},     {256, 384},     {913, 1120},    {8208, 9835},
        {12288, 12320}, {12353, 12544}, {12549, 12586}, {12593, 12687}, {44032, 55204},
        {19968, 40870}, {63744, 64107}, {65281, 65511},
    };
    for (u32 i = 0; i < CONST_GLYPH_RANGES; ++i) {
        EXPECT_EQ(ranges[i].first, expected[i][0]);
        EXPECT_EQ(ranges[i].last, expected[i][1]);
    }
    TestExpectAssertion([] { ConstFontGet(CONST_FONTS); }, "index < arrsize(s_font)");
}

TEST(ConstFont, TextStyles) {
    // The position in this array is the expected id, so a style inserted in the middle shifts the
    // ids of those after it. A null name means the style must have none.
    struct Style {
        u32 font, flags, red, green, blue;
        const char16_t *name;
    } expected[CONST_TEXT_STYLES] = {
        {0, 0, 240, 240, 240, u"Body"},       {1, 0, 255, 255, 255, u"Emphasis"},
        {0, 0, 180, 180, 180, u"Deemphasis"}, {0, 66, 255, 234, 184, nullptr},
        {0, 66, 160, 160, 160, nullptr},      {0, 66, 255, 245, 223, nullptr},
        {2, 64, 255, 241, 215, nullptr},      {3, 64, 255, 245, 223, u"Header1"},
        {4, 64, 255, 234, 184, u"Header2"},   {6, 16, 235, 215, 160, u"BannerSub"},
        {7, 16, 255, 235, 180, nullptr},      {5, 64, 240, 240, 240, nullptr},
        {0, 0, 15, 15, 15, nullptr},          {3, 0, 0, 10, 32, nullptr},
        {4, 0, 0, 21, 71, nullptr},
    };
    for (u32 i = 0; i < CONST_TEXT_STYLES; ++i) {
        const ConstTextStyle *style = ConstTextStyleGet(i);
        EXPECT_EQ(style->id, i);
        EXPECT_EQ(style->font, expected[i].font) << i;
        EXPECT_EQ(style->flags, expected[i].flags) << i;
        EXPECT_EQ(style->red, expected[i].red) << i;
        EXPECT_EQ(style->green, expected[i].green) << i;
        EXPECT_EQ(style->blue, expected[i].blue) << i;
        // A string can't be built from a null pointer, so unnamed styles are checked in a branch
        // of their own.
        if (expected[i].name)
            EXPECT_EQ(std::u16string(style->name), expected[i].name) << i;
        else
            EXPECT_EQ(style->name, nullptr) << i;
    }
    TestExpectAssertion([] { ConstTextStyleGet(CONST_TEXT_STYLES); }, "index < arrsize(s_textStyle)");
}

} // namespace

} // namespace consttext_test
