// Text-services typing end to end: the input-method layer started on the text-services stand-in, a
// scripted text service composing in the program's store, switching profiles, showing candidate lists and
// readings; the records reach the input layer as the event layer reads them.
#include "base/core/heap.h"
#include "base/os/ime/ctf.h"
#include "base/os/ime/ime.h"
#include "platform/ime/pimtest.h"
#include "platform/ime/ptftest.h"
#include "platform/window/pwtest.h"
#include "tests/base/os/ime/imetestutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ctfrun_test {

namespace {

constexpr u32 LANG_JPN = 0x0411, LANG_KOR = 0x0412, LANG_CHS = 0x0804;
constexpr PtfGuid GUID_A{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
constexpr PtfGuid GUID_B{2, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
constexpr PtfGuid GUID_C{3, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
constexpr PtfGuid PROFILE{9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};

class CtfRunTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        PwTestResetBackend();
        PwTestReset();
        PimTestReset();
        PtfTestReset();
        PtfTestInstall(LANG_JPN);
        PwClass windowClass{"TnCtfRunGame", OsInputGameWindowProc, 0, 0};
        PwRegisterClass(&windowClass);
        m_window = PwCreateWindow("TnCtfRunGame", "game", PW_STYLE_VISIBLE | PW_STYLE_POPUP, 0, 0, 200, 100,
                                  nullptr);
        ASSERT_TRUE(m_window);
    }
    void Start() {
        ImeInit();
        ImeAttachWindow(m_window);
        ImeTestDrain();
    }
    void TearDown() override {
        ImeTestDrain();
        ImeShutdown(m_window);
        EXPECT_FALSE(PtfTestActive());
        // Nothing is queued while shutting down.
        EXPECT_TRUE(ImeTestDrain().empty());
        PwDestroyWindow(m_window);
        PtfTestReset();
    }
    PwWindow m_window = nullptr;
};

TEST_F(CtfRunTest, AFailedStartLeavesTypingToTheInputContexts) {
    for (u32 step = 1; step <= 8; ++step) {
        SCOPED_TRACE(step);
        PtfTestReset();
        PtfTestInstall(LANG_JPN);
        PtfTestFail(step);
        Start();
        ImeEnable(m_window);
        EXPECT_TRUE(PimTestCompose(m_window, u"a", 1, nullptr, nullptr, 0));
        EXPECT_EQ(ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION).size(), 1u);
        EXPECT_FALSE(PtfTestActive());
        ImeShutdown(m_window);
    }
    PtfTestReset();
    PtfTestInstall(LANG_JPN);
    Start();
}

TEST_F(CtfRunTest, CompositionAttributesBecomeClauses) {
    Start();
    EXPECT_TRUE(PtfTestActive());
    PtfTestSetDisplayAttribute(GUID_A, 1);
    PtfTestSetDisplayAttribute(GUID_B, 0);
    i32 a = PtfTestAtom(GUID_A), b = PtfTestAtom(GUID_B), c = PtfTestAtom(GUID_C); // C has no attribute
    // Nothing composes into the empty document while input is off.
    EXPECT_FALSE(PtfTestCompose(u"x", {a}));

    ImeEnable(m_window);
    EXPECT_TRUE(PtfTestFocusHasContext());
    std::vector<Received> status = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_STATE);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].msg.x, 1);
    EXPECT_EQ(status[0].msg.flag, IME_LANG_JPN);

    ImeSetText(u"ab", 3);
    ImeSetSelection(1, 1, 1);
    ASSERT_TRUE(PtfTestCompose(u"かんじ", {a, b, c}));
    std::vector<Received> comp = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION);
    ASSERT_EQ(comp.size(), 1u);
    EXPECT_EQ(comp[0].text, std::u16string(u"aかんじb") + u'\0');
    EXPECT_EQ(comp[0].head[3], 1u); // composing
    EXPECT_EQ(comp[0].head[4], 0u); // not interim
    // The range without display information keeps the attribute before it.
    ASSERT_EQ(comp[0].clauses.size(), 2u);
    EXPECT_EQ(comp[0].clauses[0].start, 1u);
    EXPECT_EQ(comp[0].clauses[0].end, 2u);
    EXPECT_EQ(comp[0].clauses[0].attribute, 1u);
    EXPECT_EQ(comp[0].clauses[1].start, 2u);
    EXPECT_EQ(comp[0].clauses[1].end, 4u);
    EXPECT_EQ(comp[0].clauses[1].attribute, 0u);

    // A changed composition replaces the old one in place.
    ASSERT_TRUE(PtfTestCompose(u"漢字", {a, a}));
    comp = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION);
    ASSERT_EQ(comp.size(), 1u);
    EXPECT_EQ(comp[0].text, std::u16string(u"a漢字b") + u'\0');
    ASSERT_EQ(comp[0].clauses.size(), 1u);
    EXPECT_EQ(comp[0].clauses[0].end, 3u);

    ASSERT_TRUE(PtfTestEndComposition());
    comp = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION);
    ASSERT_EQ(comp.size(), 1u);
    EXPECT_EQ(comp[0].head[3], 0u);
    EXPECT_TRUE(comp[0].clauses.empty());
    EXPECT_EQ(std::u16string(CtfGetStore()->Text()), u"a漢字b");
    EXPECT_GE(PtfTestLayoutChanges(), 2u);

    // Cancelling from the game ends a composition through the framework.
    ASSERT_TRUE(PtfTestCompose(u"x", {a}));
    ImeCancelComposition(m_window);
    EXPECT_FALSE(PtfTestComposing());
    EXPECT_EQ(PtfTestTerminations(), 1u);
}

TEST_F(CtfRunTest, ProfilesAndCompartmentsReportTheOpenState) {
    Start();
    ImeEnable(m_window);
    ImeTestDrain();
    PtfTestActivateProfile(PTF_PROFILE_INPUT_PROCESSOR, LANG_KOR, PROFILE);
    std::vector<Received> status = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_STATE);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].msg.flag, IME_LANG_KOR);
    EXPECT_EQ(status[0].msg.value, 0u);
    EXPECT_EQ(CtfGetLayoutFlag(), 1u);
    // Re-advising replaces the old advice on each compartment.
    EXPECT_EQ(PtfTestAdvisedCompartments(), 2u);

    // Korean: only the conversion-mode compartment counts, open when it reads 1.
    PtfTestSetCompartment(CTF_GUID_COMPARTMENT_KOREAN, PTF_VT_I4, 1);
    status = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_STATE);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].msg.value, 1u);
    PtfTestSetCompartment(CTF_GUID_COMPARTMENT_OPENCLOSE, PTF_VT_I4, 1);
    EXPECT_TRUE(ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_STATE).empty());
    // A value of another type counts as unreadable: closed.
    PtfTestSetCompartment(CTF_GUID_COMPARTMENT_KOREAN, PTF_VT_BOOL, 1);
    status = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_STATE);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].msg.value, 0u);

    // The flat profile's candidate blocks carry layout flag 0; other languages follow open-close.
    PtfTestActivateProfile(PTF_PROFILE_INPUT_PROCESSOR, LANG_CHS, CTF_GUID_PROFILE_FLAT);
    status = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_STATE);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].msg.flag, IME_LANG_CHS);
    EXPECT_EQ(status[0].msg.value, 1u);
    EXPECT_EQ(CtfGetLayoutFlag(), 0u);
    // A plain keyboard layout reports for language 0.
    PtfTestActivateProfile(PTF_PROFILE_KEYBOARD_LAYOUT, 0x0409, PTF_GUID_NULL);
    status = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_STATE);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].msg.flag, IME_LANG_NONE);

    // Nothing is reported while input is off.
    ImeDisable(m_window);
    PtfTestSetCompartment(CTF_GUID_COMPARTMENT_OPENCLOSE, PTF_VT_I4, 0);
    EXPECT_TRUE(ImeTestDrain().empty());
}

TEST_F(CtfRunTest, CandidateListsAndReadingsReachTheInputLayer) {
    Start();
    ImeEnable(m_window);
    ImeTestDrain();
    std::vector<std::u16string> strings;
    for (int i = 0; i < 22; ++i) strings.push_back(u"c" + std::u16string(1, (char16_t)(u'A' + i)));
    bool shown = true;
    u32 id = PtfTestBeginCandidates(PTF_GUID_NULL, strings, 2, {0, 11}, 0, &shown);
    EXPECT_FALSE(shown);
    // Pages of 11 are re-paged into pages of 10.
    EXPECT_EQ(PtfTestPages(id), (std::vector<u32>{0, 10, 20}));
    std::vector<Received> open = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_CANDIDATE_OPEN);
    ASSERT_EQ(open.size(), 1u);
    // vertical (Japanese), total, layout flag, selection, page start, page size, shown, text bytes
    EXPECT_EQ(open[0].head, (std::vector<u32>{1, 22, 1, 2, 0, 10, 10, 60}));
    EXPECT_EQ(open[0].text.substr(0, 6), std::u16string(u"cA\0cB\0", 6));

    PtfTestUpdateCandidates(id, 21, 2, 0);
    std::vector<Received> change = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_CANDIDATE_LIST);
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0].head, (std::vector<u32>{1, 22, 1, 21, 20, 9, 2, 12}));

    ImeSelectCandidate(m_window, 0, 3);
    EXPECT_EQ(PtfTestSelected(id), 3);
    ImeCloseCandidates(m_window, 0);
    EXPECT_TRUE(PtfTestAborted(id));
    PtfTestEndElement(id);
    EXPECT_EQ(ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_CANDIDATE_CLOSE).size(), 1u);

    u32 reading = PtfTestBeginReading(u"ㄅㄆ", false, 1, &shown);
    EXPECT_FALSE(shown);
    std::vector<Received> read = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_READING);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].head, (std::vector<u32>{1, 2, 1, 8}));
    EXPECT_EQ(read[0].text, u"ㄅㄆ");
    PtfTestEndElement(reading);
    EXPECT_EQ(ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_READING_CLOSE).size(), 1u);

    // In a window the text service shows its own candidates and reading; nothing is queued.
    ImeSetFullScreen(0);
    id = PtfTestBeginCandidates(PTF_GUID_NULL, strings, 0, {0, 5}, 0, &shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(PtfTestPages(id), (std::vector<u32>{0, 5})); // left as the text service made them
    reading = PtfTestBeginReading(u"ㄅ", false, -1, &shown);
    EXPECT_TRUE(shown);
    PtfTestEndElement(id);
    PtfTestEndElement(reading);
    EXPECT_TRUE(ImeTestDrain().empty());
}

TEST_F(CtfRunTest, TheTextServicesPumpAndKeystrokeManagerDecideSwallowedKeys) {
    Start();
    PtfTestEatKeys({'A'});
    PwPostMessage(m_window, PW_MSG_KEYDOWN, 'A', 1);
    PwPostMessage(m_window, PW_MSG_KEYDOWN, 'B', 1);
    PwPostMessage(m_window, PW_MSG_KEYUP, 'A', 1);
    PwMsg msg;
    EXPECT_TRUE(ImePeekMessage(&msg));
    // Other window messages may come between; only the keys are looked at.
    std::vector<std::pair<u32, int>> keys;
    for (int i = 0; i < 20 && keys.size() < 3; ++i) {
        int swallow = -1;
        ASSERT_EQ(ImeGetMessage(&msg, &swallow), 1);
        if (msg.message == PW_MSG_KEYDOWN || msg.message == PW_MSG_KEYUP)
            keys.push_back({(u32)msg.wParam | (msg.message == PW_MSG_KEYUP ? 0x100u : 0u), swallow});
    }
    EXPECT_EQ(keys, (std::vector<std::pair<u32, int>>{{'A', 1}, {'B', 0}, {'A' | 0x100u, 1}}));
}

TEST_F(CtfRunTest, ALayoutChangeMovesBetweenTextServicesAndInputContexts) {
    Start();
    ImeEnable(m_window);
    ImeTestDrain();
    // An old-style input method's layout: typing goes through the input contexts.
    PimTestSetLayout(m_window, 0xE0010411, "jpn.ime", 0x00060000, 0, true);
    std::vector<Received> status = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_STATE);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].msg.x, 0);
    EXPECT_TRUE(PimTestCompose(m_window, u"か", 1, nullptr, nullptr, 0));
    EXPECT_EQ(ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION).size(), 1u);
    PimTestResult(m_window, u"か");
    ImeTestDrain();

    // Back to a layout without one: the text store's document takes the focus again.
    PimTestSetLayout(m_window, 0x04110411, "", 0, 0, false);
    status = ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_STATE);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].msg.x, 1); // from the text services
    EXPECT_TRUE(PtfTestFocusHasContext());
    EXPECT_TRUE(PimTestCompose(m_window, u"x", 1, nullptr, nullptr, 0)); // the window's own context again
    EXPECT_TRUE(ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION).empty());
    ASSERT_TRUE(PtfTestCompose(u"y", {}));
    EXPECT_EQ(ImeTestOfType(ImeTestDrain(), OS_INPUT_IME_COMPOSITION).size(), 1u);
}

// The text store hands a range out as a data object.
struct NullSink : CtfStoreSink {
    std::function<void()> m_body;
    i32 OnLockGranted(u32) override {
        if (m_body) m_body();
        return CTF_OK;
    }
    void OnLayoutChange() override {}
};

TEST(CtfDataObject, FormattedTextAndItsMedium) {
    CCtfTextStore store(nullptr, 0);
    NullSink sink;
    store.AdviseSink(&sink, 0);
    store.GameSetText(u"hello", 6);
    CCtfDataObject *object = nullptr;
    EXPECT_EQ(store.GetFormattedText(0, 2, &object), CTF_E_NOLOCK);
    CCtfDataObject *empty = nullptr;
    sink.m_body = [&] {
        EXPECT_EQ(store.GetFormattedText(1, CTF_TEXT_END, &object), CTF_OK);
        EXPECT_EQ(store.GetFormattedText(3, 3, &empty), CTF_OK);
        CCtfDataObject *bad = nullptr;
        EXPECT_EQ(store.GetFormattedText(9, 10, &bad), CTF_E_INVALIDPOS);
    };
    i32 result;
    ASSERT_EQ(store.RequestLock(CTF_LF_READ, &result), CTF_OK);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Bytes(), 10u); // "ello" and its terminator

    CtfMedium medium{};
    EXPECT_EQ(object->GetData(1, &medium), CTF_E_INVALIDARG);
    ASSERT_EQ(object->GetData(CTF_CF_UNICODETEXT, &medium), CTF_OK);
    EXPECT_EQ(medium.tymed, CTF_TYMED_HGLOBAL);
    EXPECT_EQ(std::u16string((const char16_t *)medium.block), u"ello");
    CtfMedium small{CTF_TYMED_HGLOBAL, medium.block, 4};
    EXPECT_EQ(object->GetDataHere(CTF_CF_UNICODETEXT, &small), CTF_STG_E_MEDIUMFULL);
    CtfMedium other{0, medium.block, medium.bytes};
    EXPECT_EQ(object->GetDataHere(CTF_CF_UNICODETEXT, &other), CTF_DV_E_TYMED);
    EXPECT_EQ(object->GetDataHere(2, &medium), CTF_DV_E_CLIPFORMAT);
    CtfReleaseMedium(&medium);
    EXPECT_EQ(object->QueryGetData(CTF_CF_UNICODETEXT, 0, CTF_TYMED_HGLOBAL), CTF_DV_E_DVASPECT);
    EXPECT_EQ(object->QueryGetData(CTF_CF_UNICODETEXT, CTF_DVASPECT_CONTENT, CTF_TYMED_HGLOBAL), CTF_OK);
    EXPECT_EQ(object->QueryGetData(CTF_CF_UNICODETEXT, CTF_DVASPECT_CONTENT, 4), CTF_DV_E_TYMED);
    EXPECT_EQ(object->SetData(), CTF_E_NOTIMPL);
    EXPECT_EQ(object->GetCanonicalFormatEtc(), CTF_DATA_S_SAMEFORMATETC);
    object->AddRef();
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);

    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Bytes(), 0u);
    CtfMedium none{};
    EXPECT_EQ(empty->GetData(CTF_CF_UNICODETEXT, &none), CTF_OK);
    EXPECT_EQ(none.block, nullptr);
    empty->Release();
}

} // namespace

} // namespace ctfrun_test
