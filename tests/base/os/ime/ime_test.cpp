/*
 * Runs the input-method layer against a scripted input method and a test window, and checks the
 * records it queues for the game. A test sets a layout, enables input, lets the scripted method
 * compose, list candidates or give a reading, then drains the queue and compares the unpacked
 * blocks word by word. The layer keeps its language, text and open candidate list between steps,
 * so the order matters: a layout change takes effect on the language only once it has been
 * drained. A second fixture adds a temporary user registry and raw private data for methods that
 * have no reading service of their own.
 */
#include "base/core/heap.h"
#include "base/os/ime/ime.h"
#include "base/os/osreg.h"
#include "platform/ime/pimtest.h"
#include "platform/window/pwtest.h"
#include "tests/base/os/ime/imetestutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ime_test {

namespace {

// The low word is the language identifier, 0x0411 for Japanese, and the bits above it carry the
// input method's indicator, 1 here. The leading E is the mark of a layout that belongs to an input
// method.
constexpr u32 LAYOUT_JPN = 0xE0010411;
constexpr u32 LAYOUT_KOR = 0xE0200412;
constexpr u32 LAYOUT_CHS = 0xE00E0804;
constexpr u32 LAYOUT_CHT = 0xE0080404;

class ImeTest : public testing::Test {
protected:
    // The window and its class must exist before the layer is attached to the window. The final
    // drain drops whatever starting up queued, so each test counts only its own records.
    void SetUp() override {
        unsetenv("DISPLAY");
        PwTestResetBackend();
        PwTestReset();
        PimTestReset();
        PwClass windowClass{"TnImeGame", OsInputGameWindowProc, 0, 0};
        PwRegisterClass(&windowClass);
        m_window =
            PwCreateWindow("TnImeGame", "game", PW_STYLE_VISIBLE | PW_STYLE_POPUP, 0, 0, 200, 100, nullptr);
        ASSERT_TRUE(m_window);
        ImeInit();
        ImeAttachWindow(m_window);
        ImeTestDrain();
    }
    // The layer is shut down while its window still exists; the window goes last.
    void TearDown() override {
        ImeTestDrain();
        ImeShutdown(m_window);
        PwDestroyWindow(m_window);
    }

    // The records of one type.
    void Layout(u32 layout, const char *file, u32 versionMs, bool readingService) {
        // versionMs holds the major version in its high word and the minor one in its low word, so
        // 0x00040002 is 4.2. A version of 0 together with no reading service gives an input method
        // the layer does not identify.
        PimTestSetLayout(m_window, layout, file, versionMs, 0, readingService);
    }

    PwWindow m_window = nullptr;
};

TEST_F(ImeTest, CompositionNeedsTheEnabledContext) {
    EXPECT_FALSE(PimTestCompose(m_window, u"a", 1, nullptr, nullptr, 0));
    ImeEnable(m_window);
    EXPECT_TRUE(ImeIsEnabled());
    EXPECT_TRUE(PimTestCompose(m_window, u"a", 1, nullptr, nullptr, 0));
    ImeDisable(m_window);
    EXPECT_FALSE(PimTestCompose(m_window, u"b", 1, nullptr, nullptr, 0));
}

TEST_F(ImeTest, JapaneseCompositionWithTwoClausesAndACandidatePage) {
    Layout(LAYOUT_JPN, "jpn.ime", 0x00060000, true);
    std::vector<Received> status = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_STATE);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].msg.flag, IME_LANG_JPN);
    EXPECT_EQ(ImeGetLanguage(), IME_LANG_JPN);
    ImeEnable(m_window);
    ImeSetText(u"ab", 3);
    ImeSetSelection(1, 1, 1);

    // There is one attribute for each character, while the clause array lists boundaries: 0, 2, 3
    // means the clauses 0 to 2 and 2 to 3. The composition goes in at the selection, position 1,
    // so the record shows them as 1 to 3 and 3 to 4, and cursor 2 as 3.
    const u8 attributes[] = {1, 1, 9};
    const u32 clauses[] = {0, 2, 3};
    ASSERT_TRUE(PimTestCompose(m_window, u"かんじ", 2, attributes, clauses, 3));
    std::vector<Received> comp = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION);
    ASSERT_EQ(comp.size(), 1u);
    EXPECT_EQ(comp[0].text, std::u16string(u"aかんじb") + u'\0');
    // start, end, cursor, composing, single character, clause count, text bytes, clause bytes
    EXPECT_EQ(comp[0].head, (std::vector<u32>{1, 4, 3, 1, 0, 2, 12, 24}));
    ASSERT_EQ(comp[0].clauses.size(), 2u);
    EXPECT_EQ(comp[0].clauses[0].start, 1u);
    EXPECT_EQ(comp[0].clauses[0].end, 3u);
    EXPECT_EQ(comp[0].clauses[0].attribute, 1u);
    EXPECT_EQ(comp[0].clauses[1].start, 3u);
    EXPECT_EQ(comp[0].clauses[1].end, 4u);
    EXPECT_EQ(comp[0].clauses[1].attribute, 6u); // unknown attributes collapse to 6

    // Twelve candidates, pages of nine, the selection on the second page.
    std::vector<std::u16string> candidates;
    for (int i = 0; i < 12; ++i) candidates.push_back(u"c" + std::u16string(1, (char16_t)(u'a' + i)));
    candidates[10] = u"漢字 note"; // shown up to the first space
    // The input method names 0 as the page start, but the selection decides: 10 lies on the page
    // that begins at 9. That page has three strings left, "cj", "漢字" and "cl", which with their
    // terminators make 9 characters or 18 bytes.
    ASSERT_TRUE(PimTestCandidates(m_window, candidates, 10, 0, 9));
    std::vector<Received> open = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_CANDIDATE_OPEN);
    ASSERT_EQ(open.size(), 1u);
    // vertical, total, layout flag, selection, page start, page size, shown, text bytes
    EXPECT_EQ(open[0].head, (std::vector<u32>{1, 12, 1, 10, 9, 9, 3, 18}));
    EXPECT_EQ(open[0].text, std::u16string(u"cj\0漢字\0cl\0", 9));

    // With the list already open, the same kind of report gives a list change and not a second
    // opening.
    ASSERT_TRUE(PimTestCandidates(m_window, candidates, 11, 9, 9));
    EXPECT_EQ(ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_CANDIDATE_LIST).size(), 1u);
    ASSERT_TRUE(PimTestCloseCandidates(m_window));
    EXPECT_EQ(ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_CANDIDATE_CLOSE).size(), 1u);

    // The result replaces the composition; the tail moves.
    ASSERT_TRUE(PimTestResult(m_window, u"漢字"));
    comp = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION);
    // The last of the two records holds the final state: the two result characters stand after
    // position 1, so start and end are both 3, nothing composes and no clauses remain. Five
    // characters with the terminator take 10 bytes.
    ASSERT_EQ(comp.size(), 2u);
    EXPECT_EQ(comp[1].text, std::u16string(u"a漢字b", 4) + u'\0');
    EXPECT_EQ(comp[1].head, (std::vector<u32>{3, 3, 0, 0, 0, 0, 10, 0}));
}

TEST_F(ImeTest, ClauseOffsetsOutsideTheCompositionAreDropped) {
    Layout(LAYOUT_JPN, "jpn.ime", 0x00060000, true);
    ImeTestDrain(); // the language changes when the event side reads the layout change
    ImeEnable(m_window);
    const u8 attributes[] = {1, 2};
    // The second clause would run from 1 to 500 in a composition of two characters. It is left
    // out, and the clause from 0 to 1 before it is kept.
    const u32 clauses[] = {0, 1, 500};
    ASSERT_TRUE(PimTestCompose(m_window, u"ab", 0, attributes, clauses, 3));
    std::vector<Received> comp = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION);
    ASSERT_EQ(comp.size(), 1u);
    ASSERT_EQ(comp[0].clauses.size(), 1u);
    EXPECT_EQ(comp[0].clauses[0].end, 1u);
}

TEST_F(ImeTest, KoreanComposesOneCharacterAndAlphanumericModeCountsAsClosed) {
    Layout(LAYOUT_KOR, "kor.ime", 0x00060000, true);
    ImeTestDrain();
    ImeEnable(m_window);
    PimTestSetOpen(m_window, true, PIM_CMODE_NATIVE);
    std::vector<Received> status = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_STATE);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].msg.value, 1u);
    EXPECT_EQ(status[0].msg.flag, IME_LANG_KOR);
    // The input method stays open here; only the native mode is taken away, and that alone makes
    // the reported state closed.
    PimTestSetOpen(m_window, true, 0);
    status = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_STATE);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].msg.value, 0u);

    ASSERT_TRUE(PimTestCompose(m_window, u"한", 1, nullptr, nullptr, 0));
    std::vector<Received> comp = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION);
    ASSERT_EQ(comp.size(), 1u);
    EXPECT_EQ(comp[0].head[4], 1u); // single-character composition
    EXPECT_EQ(comp[0].head[3], 1u);
    // Korean candidate lists show no selection.
    ASSERT_TRUE(PimTestCandidates(m_window, {u"韓", u"漢"}, 1, 0, 9));
    std::vector<Received> open = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_CANDIDATE_OPEN);
    ASSERT_EQ(open.size(), 1u);
    // The scripted method did select entry 1; the all-ones value stands for no selection.
    EXPECT_EQ(open[0].head[3], 0xFFFFFFFFu);
    EXPECT_EQ(open[0].head[0], 0u); // Korean lists are horizontal
}

TEST_F(ImeTest, SimplifiedChinesePagesByStringLength) {
    // An identified input method (own reading service and a version): pages are cut at nine characters.
    Layout(LAYOUT_CHS, "mspy.ime", 0x00050003, true);
    ImeEnable(m_window);
    ImeTestDrain();
    // Four strings of two characters make 8, and a fifth would pass nine, so pages hold four
    // although the method asked for 9. Selection 5 falls on the page starting at 4. Its four
    // strings of three characters with terminators take 24 bytes.
    std::vector<std::u16string> candidates(14, u"ab");
    ASSERT_TRUE(PimTestCandidates(m_window, candidates, 5, 0, 9));
    std::vector<Received> open = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_CANDIDATE_OPEN);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].head, (std::vector<u32>{0, 14, 1, 5, 4, 4, 4, 24}));

    // Empty candidates never close a page by length: the page is bounded by what the block shows.
    std::vector<std::u16string> empty(300, u"");
    // The list from the step before is still open, so this arrives as a change, as do the long
    // strings below.
    ASSERT_TRUE(PimTestCandidates(m_window, empty, 0, 0, 9));
    std::vector<Received> change = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_CANDIDATE_LIST);
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0].head[4], 0u);
    EXPECT_EQ(change[0].head[5], IME_CANDIDATES_PER_PAGE);
    EXPECT_EQ(change[0].head[6], IME_CANDIDATES_PER_PAGE);

    // Long strings: each shown string is cut at 255 characters and the text area is never overrun.
    std::vector<std::u16string> longs(10, std::u16string(400, u'x'));
    ASSERT_TRUE(PimTestCandidates(m_window, longs, 0, 0, 10));
    change = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_CANDIDATE_LIST);
    ASSERT_EQ(change.size(), 1u);
    EXPECT_LE(change[0].head[7], IME_CANDIDATE_TEXT_BYTES);
    EXPECT_EQ(change[0].text.substr(0, 256), std::u16string(255, u'x') + u'\0');
}

TEST_F(ImeTest, UnidentifiedTraditionalChineseReportsTheCompositionAsReading) {
    Layout(LAYOUT_CHT, "unknown.ime", 0, false);
    ImeEnable(m_window);
    ImeSetText(u"xy", 3);
    ImeTestDrain();
    // The composed characters travel only in the reading record. The composition record that comes
    // with it still has the game's own text "xy", without them.
    ASSERT_TRUE(PimTestCompose(m_window, u"ㄅㄆ", 2, nullptr, nullptr, 0));
    std::vector<Received> all = ImeTestDrain();
    std::vector<Received> reading = ImeTestOfType(all, OS_INPUT_IME_READING);
    ASSERT_EQ(reading.size(), 1u);
    EXPECT_EQ(reading[0].head, (std::vector<u32>{1, 2, 0xFFFFFFFF, 8}));
    EXPECT_EQ(reading[0].text, u"ㄅㄆ");
    std::vector<Received> comp = ImeTestOfType(all, OS_INPUT_IME_COMPOSITION);
    ASSERT_EQ(comp.size(), 1u);
    EXPECT_EQ(comp[0].text, std::u16string(u"xy", 2) + u'\0');
}

TEST_F(ImeTest, ReadingFromTheInputMethodsOwnService) {
    Layout(LAYOUT_CHT, "tintlgnt.ime", 0x00050000, true);
    ImeEnable(m_window);
    ImeTestDrain();
    // Error position 7 lies beyond the two characters of the reading and is brought down to 2.
    ASSERT_TRUE(PimTestReading(m_window, u"ㄓㄨ", 7, true));
    std::vector<Received> reading = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_READING);
    ASSERT_EQ(reading.size(), 1u);
    // horizontal 0 (the service reports vertical), error index capped at the length
    EXPECT_EQ(reading[0].head, (std::vector<u32>{0, 2, 2, 8}));
}

TEST_F(ImeTest, FilterAnswersAsTheWindowModeAsks) {
    Layout(LAYOUT_JPN, "jpn.ime", 0x00060000, true);
    // The fixture's window is a popup, for which the filter answers 1. The same kind of message
    // for the plain window created below gets 0.
    OsInputRawRecord record{m_window, PW_MSG_IME_SETCONTEXT, 1, 0, nullptr};
    EXPECT_EQ(ImeFilterMessage(&record), 1);
    record = {m_window, PW_MSG_IME_NOTIFY, PIM_IMN_OPENSTATUSWINDOW, 0, nullptr};
    EXPECT_EQ(ImeFilterMessage(&record), 1);
    // List 1 is not ours.
    record = {m_window, PW_MSG_IME_NOTIFY, PIM_IMN_CLOSECANDIDATE, 2, nullptr};
    // The last number is a set of bits, one for each candidate list, so 2 means list 1 alone.
    EXPECT_EQ(ImeFilterMessage(&record), 0);

    // This window is never attached to the layer, so the filter's answer follows from the window
    // named in the record.
    PwWindow windowed = PwCreateWindow("TnImeGame", "w", PW_STYLE_VISIBLE, 0, 0, 50, 50, nullptr);
    ASSERT_TRUE(windowed);
    record = {windowed, PW_MSG_IME_SETCONTEXT, 1, 0, nullptr};
    EXPECT_EQ(ImeFilterMessage(&record), 0);
    record = {windowed, PW_MSG_IME_NOTIFY, PIM_IMN_SETOPENSTATUS, 0, nullptr};
    EXPECT_EQ(ImeFilterMessage(&record), 0);
    PwDestroyWindow(windowed);
}

TEST_F(ImeTest, ProcessedKeysAreSwallowedByTheTable) {
    struct Case {
        u32 modifierScan; // 0: none
        u32 vk;
        int swallowed;
    };
    const Case cases[] = {
        {0x1D, PW_VK_SPACE, 1},                  // Ctrl+Space
        {0x2A, PW_VK_SPACE, 0},                  // Shift+Space
        {0, PW_VK_APPS, 1},     {0x2A, 0x75, 1}, // Shift+F6
        {0, 0x75, 0},
    };
    for (const Case &c : cases) {
        // The modifier is held down before the processed key is posted and released after the
        // check, because the same key can be swallowed with a modifier and passed without it, as
        // with 0x75.
        if (c.modifierScan) PwTestKey(c.modifierScan, false, true);
        PimTestSetProcessedKey(c.vk);
        PwPostMessage(m_window, PW_MSG_KEYDOWN, PW_VK_PROCESSKEY, 0);
        PwMsg msg;
        int swallow = -1, found = 0;
        // Peeking without removal leaves the message for ImeGetMessage to take, and makes sure
        // there is one to take. Messages that come before the processed key, such as the
        // modifier's own, are dispatched on the way, and the count keeps the loop finite.
        for (int n = 0; n < 100 && PwPeekMessage(&msg, false); ++n) {
            ImeGetMessage(&msg, &swallow);
            if (msg.message == PW_MSG_KEYDOWN && msg.wParam == PW_VK_PROCESSKEY) {
                found = 1;
                break;
            }
            PwDispatchMessage(&msg);
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(swallow, c.swallowed) << c.vk;
        if (c.modifierScan) PwTestKey(c.modifierScan, false, false);
        // Clears what the released modifier and the key left in the queue, so the next case meets
        // only its own messages.
        for (int n = 0; n < 100 && PwPeekMessage(&msg, true); ++n) PwDispatchMessage(&msg);
    }
}

TEST_F(ImeTest, SimplifiedChineseInputMethodCharacters) {
    // Indicator 4 (bits 16-28 of the layout), an input method that is not identified.
    Layout(0xE0040804, "foo.ime", 0, false);
    ImeTestDrain();
    ImeEnable(m_window);
    struct Case {
        u32 conversion;
        bool shift;
        bool imeChar;
    };
    const Case cases[] = {
        {PIM_CMODE_NATIVE, false, true}, {0x500, false, false}, {PIM_CMODE_NATIVE, true, false}};
    for (const Case &c : cases) {
        PimTestSetOpen(m_window, true, c.conversion);
        if (c.shift) PwTestKey(0x2A, false, true);
        // Sending calls the window procedure directly, so Shift needs to be down only around this
        // call. The ordinary character record comes in each case; the input-method one is an
        // addition that requires the right mode and no Shift.
        PwSendMessage(m_window, PW_MSG_CHAR, u'a', 0);
        if (c.shift) PwTestKey(0x2A, false, false);
        std::vector<Received> all = ImeTestDrain();
        EXPECT_EQ(ImeTestOfType(all, OS_INPUT_CHAR).size(), 1u);
        std::vector<Received> ime = ImeTestOfType(all, OS_INPUT_IME_CHAR);
        ASSERT_EQ(ime.size(), c.imeChar ? 1u : 0u) << c.conversion << c.shift;
        if (c.imeChar) {
            EXPECT_EQ(ime[0].msg.value, (u32)u'a');
        }
    }
}

TEST_F(ImeTest, CommandsReachTheInputMethod) {
    ImeEnable(m_window);
    // One page request leads to two notifications in a fixed order: first candidate 4 is selected,
    // then the page start is set. Cancelling adds the third.
    ImeSelectCandidatePage(m_window, 0, 4);
    ImeCancelComposition(m_window);
    const std::vector<PimTestNotification> &sent = PimTestNotifications();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].action, PIM_NI_SELECTCANDIDATESTR);
    EXPECT_EQ(sent[0].value, 4u);
    EXPECT_EQ(sent[1].action, PIM_NI_SETCANDIDATE_PAGESTART);
    EXPECT_EQ(sent[2].action, PIM_NI_COMPOSITIONSTR);
    EXPECT_EQ(sent[2].index, PIM_CPS_CANCEL);
}

TEST(ImeLanguage, FollowsTheLanguageId) {
    EXPECT_EQ(ImeLanguageOf(0x0412), IME_LANG_KOR);
    EXPECT_EQ(ImeLanguageOf(0x0404), IME_LANG_CHT);
    EXPECT_EQ(ImeLanguageOf(0x0804), IME_LANG_CHS);
    // The Chinese identifiers share the low byte 04, so the whole identifier has to be compared
    // and not just the primary language.
    EXPECT_EQ(ImeLanguageOf(0x0C04), IME_LANG_NONE); // Hong Kong Chinese
    EXPECT_EQ(ImeLanguageOf(0x0411), IME_LANG_JPN);
    EXPECT_EQ(ImeLanguageOf(0x0409), IME_LANG_NONE);
}

} // namespace

// Private data of input methods without a reading service: a little-endian image with 32-bit pointers.
struct PrivateImage {
    std::vector<u8> m_bytes;
    explicit PrivateImage(u32 size) : m_bytes(size, 0) {}
    // Writes at a byte offset, growing the image when the value would not fit, and returns the
    // image so that calls can be chained. New bytes are zero.
    PrivateImage &U32(u32 at, u32 value) {
        if (m_bytes.size() < at + 4) m_bytes.resize(at + 4);
        memcpy(m_bytes.data() + at, &value, 4);
        return *this;
    }
    // No terminator is written; the length stored elsewhere in the structure says where the text
    // ends.
    PrivateImage &Wide(u32 at, const std::u16string &text) {
        if (m_bytes.size() < at + text.size() * 2) m_bytes.resize(at + text.size() * 2);
        memcpy(m_bytes.data() + at, text.data(), text.size() * 2);
        return *this;
    }
    PrivateImage &Narrow(u32 at, const std::vector<u8> &text) {
        if (m_bytes.size() < at + text.size()) m_bytes.resize(at + text.size());
        memcpy(m_bytes.data() + at, text.data(), text.size());
        return *this;
    }
};

class ImePrivateReadingTest : public ImeTest {
protected:
    void SetUp() override {
        ImeTest::SetUp();
        // mkdtemp replaces the X characters in place, so the name has to be a writable array. The
        // user's registry hive is then pointed into this folder, which keeps the mappings set here
        // apart from other tests.
        char folder[] = "/tmp/tn-ime-reg-XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        m_folder = folder;
        PrSetHiveFile(PR_ROOT_USER, (m_folder + "/user.hive").c_str());
    }
    void TearDown() override {
        ImeTest::TearDown();
        // The hive is detached from its file before the folder holding it is deleted. The error
        // code keeps a failed deletion from throwing.
        PrSetHiveFile(PR_ROOT_USER, nullptr);
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    void SetMapping(const wchar *program, u32 value) {
        std::u16string key = std::u16string(u"software\\microsoft\\windows\\currentversion\\") + program;
        OsRegKey reg = OsRegCreateKey(OS_REG_USER, key.c_str(), OS_REG_ALL_ACCESS);
        ASSERT_TRUE(reg);
        OsRegSetDword(reg, u"keyboard mapping", value);
        OsRegCloseKey(reg);
    }
    // Delivers private data and returns the single reading it causes. The map's keys are the
    // addresses at which its blocks are found when a pointer in the data is followed. EXPECT is
    // used because ASSERT cannot be used in a function that returns a value, and an empty result
    // stands in when no reading came.
    Received Reading(const PrivateImage &data, const std::map<u32, std::vector<u8>> &blocks, u32 lParam) {
        EXPECT_TRUE(PimTestSetPrivateData(m_window, data.m_bytes, blocks, lParam));
        std::vector<Received> reading = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_READING);
        EXPECT_EQ(reading.size(), 1u);
        return reading.empty() ? Received{} : reading[0];
    }
    std::string m_folder;
};

TEST_F(ImePrivateReadingTest, TraditionalChineseReadingFromPrivateDataWithItsMapping) {
    // Version 4.2 without a reading service: the reading structure is at ptr(private + 24).
    Layout(LAYOUT_CHT, "TINTLGNT.IME", 0x00040002, false);
    ImeEnable(m_window);
    ImeTestDrain();
    PrivateImage structure(200);
    // In this structure the length is at 156, the error index at 160 and the wide text at 56. The
    // private data leads there through the address 0x1000 stored at its offset 24.
    structure.U32(156, 3).U32(160, 1).Wide(56, u"ㄅㄆㄇ");
    Received r = Reading(PrivateImage(28).U32(24, 0x1000), {{0x1000, structure.m_bytes}}, 1);
    EXPECT_EQ(r.text, u"ㄅㄆㄇ");
    // vertical without the input method's keyboard mapping
    EXPECT_EQ(r.head, (std::vector<u32>{0, 3, 1, 12}));

    // The key is named after the input method's file without its extension. With this mapping
    // stored, the same data is reported as horizontal.
    SetMapping(u"TINTLGNT", 0x1222);
    r = Reading(PrivateImage(28).U32(24, 0x1000), {{0x1000, structure.m_bytes}}, 1);
    EXPECT_EQ(r.head[0], 1u);

    // A length beyond the block gives what the block holds; the error index stays inside the reading.
    PrivateImage shortBlock(160);
    // Writing the error index at 160 makes the block 164 bytes long, so from the text at 56 there
    // is room for (164 - 56) / 2 = 54 characters. Both the length 0xFFFF and the huge error index
    // are brought down to 54.
    shortBlock.Wide(56, u"ㄅㄆ").U32(156, 0xFFFF).U32(160, 0x7FFFFFFF);
    shortBlock.m_bytes.resize(164);
    r = Reading(PrivateImage(28).U32(24, 0x1000), {{0x1000, shortBlock.m_bytes}}, 1);
    EXPECT_EQ(r.head[1], 54u); // (160 - 56) / 2 characters lie between the text and the block's end
    EXPECT_EQ(r.text.substr(0, 2), u"ㄅㄆ");
    EXPECT_EQ(r.head[2], 54u);

    // A private block no larger than 24 bytes, or a null pointer, gives an empty reading.
    r = Reading(PrivateImage(24), {{0x1000, structure.m_bytes}}, 1);
    // Offset 24 is where the pointer would begin, so 24 bytes hold none of it. A reading record is
    // still sent, with length 0.
    EXPECT_EQ(r.head[1], 0u);
    r = Reading(PrivateImage(28).U32(24, 0), {{0x1000, structure.m_bytes}}, 1);
    EXPECT_EQ(r.head[1], 0u);
    // A pointer to nothing gives an empty reading too.
    r = Reading(PrivateImage(28).U32(24, 0x2000), {{0x1000, structure.m_bytes}}, 1);
    EXPECT_EQ(r.head[1], 0u);
}

TEST_F(ImePrivateReadingTest, NarrowReadingIsConvertedByCharacter) {
    // Version 5.0: ptr(ptr(private + 12) + 32), narrow text in the code page (Big5: A3 74 is ㄅ, A3 75 ㄆ).
    Layout(LAYOUT_CHT, "MSTCIPHA.IME", 0x00050000, false);
    ImeEnable(m_window);
    ImeTestDrain();
    SetMapping(u"TINTLGNT", 0x23);
    PrivateImage structure(100);
    // Length and error index count bytes here: 5 bytes, with the error at byte 2. The first
    // character takes bytes 0 and 1, so byte 2 is the letter a, character 1 of three.
    structure.U32(80, 5).U32(84, 2).Narrow(64, {0xA3, 0x74, 'a', 0xA3, 0x75});
    // Two pointers are followed: offset 12 of the private data leads to 0x3000, and offset 32 of
    // that block leads to the structure at 0x4000.
    Received r =
        Reading(PrivateImage(16).U32(12, 0x3000),
                {{0x3000, PrivateImage(36).U32(32, 0x4000).m_bytes}, {0x4000, structure.m_bytes}}, 16);
    EXPECT_EQ(r.text, u"ㄅaㄆ");
    // horizontal, three characters, the error byte 2 is the second character
    EXPECT_EQ(r.head, (std::vector<u32>{1, 3, 1, 12}));
}

TEST_F(ImePrivateReadingTest, SimplifiedChineseLayoutsReadHorizontally) {
    // Version 6.0 Simplified Chinese: ptr(ptr(private + 4) + 24), wide; the layout makes it horizontal.
    Layout(LAYOUT_CHS, "MSSCIPYA.IME", 0x00060000, false);
    ImeEnable(m_window);
    ImeTestDrain();
    PrivateImage structure(104);
    // This version keeps the length at 96, the error index at 100 and the text at 64. No mapping
    // is stored for it.
    structure.U32(96, 2).U32(100, 0).Wide(64, u"ni");
    Received r = Reading(PrivateImage(8).U32(4, 0x10),
                         {{0x10, PrivateImage(28).U32(24, 0x20).m_bytes}, {0x20, structure.m_bytes}}, 16);
    EXPECT_EQ(r.text, u"ni");
    EXPECT_EQ(r.head, (std::vector<u32>{1, 2, 0, 8}));
}

// The desktop input method's reports, delivered as the X11 back end delivers them.
TEST_F(ImeTest, DesktopInputMethodReportsBecomeCompositionMessages) {
    ImeEnable(m_window);
    const PwImeSink *sink = PimTestXimAttach(m_window, 0x0411);
    int quit;
    // Pumps until no window message is left, so that the state reported on attaching has reached
    // the queue before it is drained.
    while (OsInputPumpWindows(&quit)) {
    }
    std::vector<Received> status = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_STATE);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].msg.flag, IME_LANG_JPN);
    EXPECT_EQ(status[0].msg.value, 1u);
    // A report and its delivery are separate steps: the call hands over the change, and deliver
    // then passes it on to the window.
    auto report = [&](auto call) {
        call();
        sink->deliver(m_window);
    };

    // Reversed characters are the clause being converted, underlined ones plain input.
    const u32 feedback[] = {PW_IME_FEEDBACK_REVERSE, PW_IME_FEEDBACK_REVERSE, PW_IME_FEEDBACK_UNDERLINE};
    report([&] { sink->start(m_window); });
    report([&] { sink->draw(m_window, u"かんじ", feedback, 3, 2); });
    // Starting gives no composition record of its own; the one record comes from the drawing. Its
    // two reversed characters form the clause 0 to 2 with attribute 1, the underlined one the
    // clause 2 to 3 with attribute 0.
    std::vector<Received> comp = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION);
    ASSERT_EQ(comp.size(), 1u);
    EXPECT_EQ(comp[0].text, std::u16string(u"かんじ") + u'\0');
    EXPECT_EQ(comp[0].head, (std::vector<u32>{0, 3, 2, 1, 0, 2, 8, 24}));
    ASSERT_EQ(comp[0].clauses.size(), 2u);
    EXPECT_EQ(comp[0].clauses[0].end, 2u);
    EXPECT_EQ(comp[0].clauses[0].attribute, 1u);
    EXPECT_EQ(comp[0].clauses[1].attribute, 0u);

    // A commit while composing goes before what is still composed.
    const u32 plain[] = {PW_IME_FEEDBACK_UNDERLINE};
    // Each drawing replaces the whole composed text, so only the one character is left. The two
    // committed characters then go in front of it and move the composition from 0 to 1 on to 2 to
    // 3.
    report([&] { sink->draw(m_window, u"じ", plain, 1, 1); });
    report([&] { sink->commit(m_window, u"漢字", 2); });
    comp = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION);
    ASSERT_EQ(comp.size(), 2u);
    EXPECT_EQ(comp[1].text, std::u16string(u"漢字じ") + u'\0');
    EXPECT_EQ(comp[1].head[0], 2u);
    EXPECT_EQ(comp[1].head[1], 3u);

    // The composition ends: its text goes, the committed text stays.
    report([&] { sink->done(m_window); });
    comp = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION);
    // Ending may queue more than one record, so only the last is looked at.
    ASSERT_FALSE(comp.empty());
    EXPECT_EQ(comp.back().text, std::u16string(u"漢字") + u'\0');
    EXPECT_EQ(comp.back().head[3], 0u);

    // Text committed outside a composition still comes as a whole composition.
    report([&] { sink->commit(m_window, u"!", 1); });
    comp = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION);
    ASSERT_FALSE(comp.empty());
    // Text committed earlier stays in the game's text, so the new character is added after it.
    EXPECT_EQ(comp.back().text, std::u16string(u"漢字!") + u'\0');
    EXPECT_EQ(comp.back().head[3], 0u);
}

} // namespace ime_test
