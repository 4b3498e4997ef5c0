#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "game/const/consttext.h"
#include "game/pref/prapi.h"
#include "game/ui/options/dlgoptgeneral.h"
#include "game/ui/options/dlgoptpages.h"
#include "tests/game/ui/options/optionstestutil.h"

namespace optionstest {
namespace dlgoptgeneral_test {
namespace {

class DlgOptGeneralTest : public OptionsTest {
protected:
    std::vector<u32> Values(u32 code) const {
        std::vector<u32> out;
        for (u32 i = 0; i < CtlDropListGetCount(Child(code)); ++i)
            out.push_back(CtlDropListGetItemValue(Child(code), i));
        return out;
    }
    std::string ItemText(u32 code, u32 index) const {
        Decode();
        wchar text[80] = {};
        CtlDropListGetItemText(Child(code), index, 80, text);
        return Utf8(text);
    }
};

// The language lists wait until every language's own name has arrived.
TEST_F(DlgOptGeneralTest, LanguageListsWaitForAllNativeNames) {
    SetLanguageReady(10, false);
    MakePage(DlgOptGeneralProc);
    EXPECT_FALSE(Enabled(DLG_GENERAL_CHILD_LANGUAGES));
    EXPECT_FALSE(Enabled(DLG_GENERAL_CHILD_LANGUAGES_AUDIO));
    SetLanguageReady(10, true);
    Settle();
    EXPECT_TRUE(Enabled(DLG_GENERAL_CHILD_LANGUAGES));
    EXPECT_TRUE(Enabled(DLG_GENERAL_CHILD_LANGUAGES_AUDIO));
    // Other languages show their own name beside ours; the current one ours alone.
    const std::vector<u32> text = Values(DLG_GENERAL_CHILD_LANGUAGES);
    ASSERT_FALSE(text.empty());
    for (u32 i = 0; i < text.size(); ++i) {
        if (text[i] == 0) EXPECT_EQ(ItemText(DLG_GENERAL_CHILD_LANGUAGES, i), "English");
        if (text[i] == 3) EXPECT_EQ(ItemText(DLG_GENERAL_CHILD_LANGUAGES, i), "German - Deutsch");
        EXPECT_NE(text[i], 7u); // no text language
    }
    EXPECT_EQ(CtlDropListGetItemValue(Child(DLG_GENERAL_CHILD_LANGUAGES),
                                      (u32)CtlDropListGetSelection(Child(DLG_GENERAL_CHILD_LANGUAGES))),
              0u);
    // The speech list starts with the same-as-text item, selected while the flag is set.
    const std::vector<u32> audio = Values(DLG_GENERAL_CHILD_LANGUAGES_AUDIO);
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(audio[0], DLG_GENERAL_SAME_AS_TEXT);
    for (u32 language : audio) EXPECT_TRUE(language == DLG_GENERAL_SAME_AS_TEXT || language <= 5) << language;
    EXPECT_EQ(CtlDropListGetSelection(Child(DLG_GENERAL_CHILD_LANGUAGES_AUDIO)), 0);
}

TEST_F(DlgOptGeneralTest, ChatFilterByTerritory) {
    const struct {
        u32 territory;
        void *param;
        bool enabled, koreanRatings;
    } cases[] = {{0, nullptr, true, false},
                 {1, nullptr, true, true},
                 {5, nullptr, false, false},
                 {6, nullptr, false, false},
                 {2, (void *)1, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.territory);
        GcAccount().homeTerritory = c.territory;
        MakePage(DlgOptGeneralProc, c.param);
        EXPECT_EQ(Enabled(DLG_GENERAL_CHILD_FILTER), c.enabled);
        EXPECT_EQ(Child(DLG_GENERAL_CHILD_KOREAN_RATINGS) != 0, c.koreanRatings);
        FrameDestroy(m_page);
    }
}

// The same-as-text item chosen while speech already follows the text changes nothing.
TEST_F(DlgOptGeneralTest, SameAsTextTwiceDoesNothing) {
    PrefSetFlag(PrefFlag::LanguageAudioMatchText, 1);
    MakePage(DlgOptGeneralProc);
    s_broadcasts.clear();
    s_calls.clear();
    Notify(Child(DLG_GENERAL_CHILD_LANGUAGES_AUDIO), 6, 0);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 0);

    // A language of its own clears the flag and changes the speech language.
    const std::vector<u32> audio = Values(DLG_GENERAL_CHILD_LANGUAGES_AUDIO);
    const auto french = std::find(audio.begin(), audio.end(), 2u);
    ASSERT_NE(french, audio.end());
    Notify(Child(DLG_GENERAL_CHILD_LANGUAGES_AUDIO), 6, (u32)(french - audio.begin()));
    EXPECT_EQ(PrefGetFlag(PrefFlag::LanguageAudioMatchText), 0u);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 2);
}

TEST_F(DlgOptGeneralTest, SlidersAndLists) {
    MakePage(DlgOptGeneralProc);
    Notify(Child(DLG_GENERAL_CHILD_CAMERA_FOV), 7, 60); // still moving: nothing
    Notify(Child(DLG_GENERAL_CHILD_CAMERA_FOV), 8, 73);
    Notify(Child(DLG_GENERAL_CHILD_CAMERA_ROTATE), 8, 150);
    Notify(Child(DLG_GENERAL_CHILD_FLOATER_SCALE), 8, 40);
    EXPECT_EQ(s_calls,
              (std::vector<std::string>{"GmApiSetCameraFov(73)", "GmApiSetCameraRotationSpeed(1.5)"}));
    EXPECT_EQ(PrefGetValue(PrefValue::CameraFov), 73u);
    EXPECT_EQ(PrefGetValue(PrefValue::CameraRotationSpeed), 150u);
    EXPECT_EQ(PrefGetValue(PrefValue::FloaterScale), 40u);

    s_broadcasts.clear();
    Notify(Child(DLG_GENERAL_CHILD_FILTER), 6, 2);
    EXPECT_EQ(PrefGetChatFilterLevel(), 2u);
    ASSERT_FALSE(s_broadcasts.empty());
    EXPECT_EQ(s_broadcasts.back(), (Broadcast{UI_MSG_CUSTOMIZE_CHANGED, 2, 0}));
    Notify(Child(DLG_GENERAL_CHILD_CLOCK), 6, 1);
    EXPECT_EQ(PrefGetValue(PrefValue::ClockMode), 1u);
}

// Check boxes show their flag, the inverted ones its negation, and set it from the click.
TEST_F(DlgOptGeneralTest, CheckBoxes) {
    const struct {
        u32 code, flag;
        bool inverted;
    } cases[] = {{7, 23, true}, {8, 22, false}, {22, 60, true}, {25, 17, false}, {6, 21, true}};
    for (const auto &c : cases) PrefSetFlag(c.flag, 1);
    MakePage(DlgOptGeneralProc);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(CtlBtnIsChecked(Child(c.code)), c.inverted ? 0u : 1u);
        Notify(Child(c.code), 7);
        EXPECT_EQ(PrefGetFlag(c.flag), c.inverted ? 0u : 1u);
        Notify(Child(c.code), 8);
        EXPECT_EQ(PrefGetFlag(c.flag), c.inverted ? 1u : 0u);
    }
}

// The controls stand in one column; a child that reports a new position has the page laid out again on
// the next timer pass.
TEST_F(DlgOptGeneralTest, ColumnAndRelayout) {
    MakePage(DlgOptGeneralProc);
    EXPECT_GT(FrameGetFrameRect(Child(DLG_GENERAL_CHILD_HEADER)).y0, FrameGetFrameRect(Child(0)).y1 - 1);
    EXPECT_GT(FrameGetFrameRect(Child(0)).y0, FrameGetFrameRect(Child(28)).y1 - 1);
    EXPECT_GT(FrameGetFrameRect(Child(28)).y0, FrameGetFrameRect(Child(5)).y1 - 1);
    EXPECT_GT(FrameGetFrameRect(Child(5)).y0, FrameGetFrameRect(Child(7)).y1 - 1);
    const FrameRect compass = FrameGetFrameRect(Child(5));
    FrameShow(Child(5), 0);
    FrameMsgNotify(FrameFromId(Child(5)), FRAME_NOTIFY_POSITION, 0, 0);
    Settle();
    // The space before the hidden box stays.
    EXPECT_EQ(FrameGetFrameRect(Child(7)).y1, compass.y1 - 3);
}

// The sample content holds each language's own name in that language's string files, so that the page's
// decoding completes with the content the client downloads.
TEST(DlgOptGeneralContent, EveryLanguageHoldsItsOwnName) {
    const std::map<u32, std::vector<u8>> files = UiContentStringFiles();
    for (const UiContentNativeName &native : UiContentNativeNames()) {
        SCOPED_TRACE(native.language);
        const ConstFileId *id = ConstTextGetFileIds(native.language)[native.textId / UI_CONTENT_STRINGS_PER_FILE];
        ASSERT_TRUE(id);
        const auto file = files.find(id->fileId);
        ASSERT_NE(file, files.end());
        // Records {u16 bytes, u16 base, u8 bits, u8 0, characters}, one per string of the file.
        const std::vector<u8> &bytes = file->second;
        size_t at = 0;
        for (u32 i = 0; i < native.textId % UI_CONTENT_STRINGS_PER_FILE; ++i) at += bytes[at] | bytes[at + 1] << 8;
        const u32 size = bytes[at] | bytes[at + 1] << 8;
        std::u16string text;
        for (size_t c = at + 6; c + 1 < at + size; c += 2) text += (char16_t)(bytes[c] | bytes[c + 1] << 8);
        EXPECT_EQ(text, std::u16string(native.name));
    }
}

} // namespace
} // namespace dlgoptgeneral_test
} // namespace optionstest
