/*
 * Exercises the text store, the status and paging helpers and the candidate sink directly, with
 * the test playing both the game and the text service. Store calls that need a lock run inside the
 * callback the store makes when it grants one, so most tests hand their steps to the fixture as a
 * function. Records the code posts go into the input queue shared by the whole process. The
 * fixture empties that queue through the private-record translation, before and after each test as
 * well as on request, so counts start from nothing.
 */
#include "base/core/heap.h"
#include "base/os/ime/ctf.h"
#include "platform/window/pwtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ctf_test {

namespace {

struct Sink : CtfStoreSink {
    std::function<i32(u32)> m_granted;
    std::vector<u32> m_grants;
    u32 m_layoutChanges = 0;
    // The grant is recorded before the body runs, so a second lock that the body asks for, granted
    // later, comes after it in m_grants. Without a body the lock is simply accepted.
    i32 OnLockGranted(u32 flags) override {
        m_grants.push_back(flags);
        return m_granted ? m_granted(flags) : CTF_OK;
    }
    void OnLayoutChange() override { ++m_layoutChanges; }
};

class CtfTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        PwTestResetBackend();
        PwTestReset();
        g_osInputImeSeam.Register(nullptr);
        DrainRecords();
    }
    void TearDown() override { DrainRecords(); }
    // Translates what the store queued through the input-method layer's private-record translation.
    std::vector<OsInputMsg> DrainRecords() {
        std::vector<OsInputMsg> out;
        // Only the translation entry is replaced; the rest stay at their defaults. The
        // registration is withdrawn before procs goes out of scope. Data blocks attached to the
        // returned records are left to the caller to free.
        OsInputImeProcs procs = g_osInputImeSeam.Defaults();
        procs.translatePrivateMessage = ImeTranslatePrivateMessage;
        g_osInputImeSeam.Register(&procs);
        OsInputMsg msg;
        while (OsInputGetNext(&msg)) out.push_back(msg);
        g_osInputImeSeam.Register(nullptr);
        return out;
    }
    // Runs body under a read-write lock. The stored function refers to the parameter body by
    // reference, so it has to run during RequestLock and is cleared before this method returns.
    void Edit(CCtfTextStore &store, Sink &sink, std::function<void()> body) {
        sink.m_granted = [&](u32) {
            body();
            return CTF_OK;
        };
        i32 result = -1;
        ASSERT_EQ(store.RequestLock(CTF_LF_READWRITE, &result), CTF_OK);
        sink.m_granted = nullptr;
    }
};

TEST_F(CtfTest, LockRequestedWhileLocked) {
    CCtfTextStore store(nullptr, 7);
    Sink sink;
    i32 result = 0;
    EXPECT_EQ(store.RequestLock(CTF_LF_READ, &result), CTF_E_UNEXPECTED); // no sink yet
    ASSERT_EQ(store.AdviseSink(&sink, 0), CTF_OK);
    Sink other;
    EXPECT_EQ(store.AdviseSink(&other, 0), CTF_E_ADVISELIMIT);
    EXPECT_EQ(store.RequestLock(CTF_LF_READ, nullptr), CTF_E_INVALIDARG);

    i32 inner[3] = {0, 0, 0};
    i32 innerResult[3] = {0, 0, 0};
    // The flag test limits the nested requests to the first grant, since this function runs again
    // for the queued read-write lock. Inside a read lock a synchronous upgrade is refused through
    // its result, an asynchronous one is queued, and another read request fails through the return
    // value.
    sink.m_granted = [&](u32 flags) {
        if (flags == CTF_LF_READ) {
            inner[0] = store.RequestLock(CTF_LF_READWRITE | CTF_LF_SYNC, &innerResult[0]);
            inner[1] = store.RequestLock(CTF_LF_READWRITE, &innerResult[1]);
            inner[2] = store.RequestLock(CTF_LF_READ, &innerResult[2]);
        }
        return CTF_OK;
    };
    ASSERT_EQ(store.RequestLock(CTF_LF_READ, &result), CTF_OK);
    EXPECT_EQ(innerResult[0], CTF_E_SYNCHRONOUS);
    EXPECT_EQ(innerResult[1], CTF_S_ASYNC);
    EXPECT_EQ(inner[2], CTF_E_FAIL);
    // The pending read-write request is granted once the read-only lock ends.
    ASSERT_EQ(sink.m_grants.size(), 2u);
    EXPECT_EQ(sink.m_grants[1], CTF_LF_READWRITE);
    EXPECT_FALSE(store.Locked());
    EXPECT_EQ(store.UnadviseSink(&other), CTF_E_NOCONNECTION);
    EXPECT_EQ(store.UnadviseSink(&sink), CTF_OK);
}

TEST_F(CtfTest, MethodsNeedALockAndSelectionFollowsTheRules) {
    CCtfTextStore store(nullptr, 0);
    Sink sink;
    store.AdviseSink(&sink, 0);
    CtfSelection sel[1];
    u32 fetched = 9;
    EXPECT_EQ(store.GetSelection(0, 1, sel, &fetched), CTF_E_NOLOCK);
    // The count includes the terminator: 6 for five letters, which is why the end 99 set below is
    // capped at 5.
    store.GameSetText(u"hello", 6);
    Edit(store, sink, [&] {
        EXPECT_EQ(store.GetSelection(2, 1, sel, &fetched), CTF_E_INVALIDARG);
        EXPECT_EQ(store.GetSelection(0, 0, sel, &fetched), CTF_OK);
        EXPECT_EQ(fetched, 0u);
        CtfSelection set{1, 99, CTF_AE_START, 0};
        EXPECT_EQ(store.SetSelection(1, &set), CTF_OK);
        EXPECT_EQ(store.GetSelection(1, 1, sel, &fetched), CTF_OK);
        EXPECT_EQ(fetched, 1u);
        EXPECT_EQ(sel[0].start, 1u);
        EXPECT_EQ(sel[0].end, 5u); // capped at the text length
        EXPECT_EQ(sel[0].activeEnd, CTF_AE_START);
        u32 s, e;
        CtfTextChange change;
        EXPECT_EQ(store.InsertTextAtSelection(CTF_IAS_NOQUERY | CTF_IAS_QUERYONLY, u"x", 1, &s, &e, &change),
                  CTF_E_INVALIDARG);
        // The selection 1 to 5 covers "ello". Three characters replace it, so the new end is 1 + 3
        // = 4 and the text shrinks to "hELL".
        EXPECT_EQ(store.InsertTextAtSelection(0, u"ELL", 3, &s, &e, &change), CTF_OK);
        EXPECT_EQ(change.start, 1u);
        EXPECT_EQ(change.oldEnd, 5u);
        EXPECT_EQ(change.newEnd, 4u);
        wchar buffer[16];
        u32 returned, next;
        EXPECT_EQ(store.GetText(0, CTF_TEXT_END, buffer, 16, &returned, &next), CTF_OK);
        EXPECT_EQ(std::u16string(buffer, returned), u"hELL");
        EXPECT_EQ(store.GetText(9, CTF_TEXT_END, buffer, 16, &returned, &next), CTF_E_INVALIDPOS);
        u32 qs, qe;
        EXPECT_EQ(store.QueryInsert(3, 2, 1, &qs, &qe), CTF_E_INVALIDARG);
    });
    // Setting the text, moving the selection and inserting together lead to one layout notice.
    EXPECT_EQ(sink.m_layoutChanges, 1u);
    EXPECT_EQ(std::u16string(store.Text()), u"hELL");
}

TEST_F(CtfTest, SelectionChangesReachTheInputLayerOnlyWhileEnabled) {
    PwClass windowClass{"TnCtfGame", PwDefWindowProc, 0, 0};
    PwRegisterClass(&windowClass);
    PwWindow window = PwCreateWindow("TnCtfGame", "g", PW_STYLE_VISIBLE, 0, 0, 50, 50, nullptr);
    CCtfTextStore store(window, 0);
    Sink sink;
    store.AdviseSink(&sink, 0);
    store.GameSetText(u"abcd", 5);
    CtfSelection set{1, 3, CTF_AE_END, 0};
    Edit(store, sink, [&] { store.SetSelection(1, &set); });
    EXPECT_TRUE(DrainRecords().empty());
    store.m_enabled = true;
    // The same selection is set again, so the record that now appears depends on m_enabled and not
    // on the selection having changed.
    Edit(store, sink, [&] { store.SetSelection(1, &set); });
    std::vector<OsInputMsg> records = DrainRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, OS_INPUT_IME_COMPOSITION_CURSOR);
    EXPECT_EQ(records[0].x, 3);
    EXPECT_EQ(records[0].value, 1u);
    EXPECT_EQ(records[0].flag, 3u);
    PwDestroyWindow(window);
}

TEST_F(CtfTest, StatusRecordsAndCaretExtent) {
    // For Korean the first flag and value pair decides and the second is ignored; for Japanese it
    // is the other way round. A pair whose flag is false counts as closed whatever its value, as
    // the second and fourth calls show.
    EXPECT_EQ(CtfStatusOpen(0x0412, true, 1, true, 0), 1u);
    EXPECT_EQ(CtfStatusOpen(0x0412, false, 1, true, 1), 0u);
    EXPECT_EQ(CtfStatusOpen(0x0411, false, 0, true, 1), 1u);
    EXPECT_EQ(CtfStatusOpen(0x0411, true, 1, false, 1), 0u);

    PwClass windowClass{"TnCtfGame", PwDefWindowProc, 0, 0};
    PwRegisterClass(&windowClass);
    PwWindow window = PwCreateWindow("TnCtfGame", "g", PW_STYLE_VISIBLE, 100, 50, 200, 100, nullptr);
    CtfPostStatus(window, 1, 0x0411, false, false);
    EXPECT_TRUE(DrainRecords().empty());
    CtfPostStatus(window, 1, 0x0411, true, false);
    std::vector<OsInputMsg> records = DrainRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, OS_INPUT_IME_STATE);
    EXPECT_EQ(records[0].x, 1);
    EXPECT_EQ(records[0].value, 1u);
    EXPECT_EQ(records[0].flag, IME_LANG_JPN);

    CCtfTextStore store(window, 0);
    Sink sink;
    store.AdviseSink(&sink, 0);
    // The caret is given relative to the window and returned in screen coordinates. With the
    // window at 100, 50 the corner 10, 20 becomes 110, 70. The later rectangle reaches 210, 110,
    // past the window's 200 by 100, and is reported as clipped.
    store.SetCaretRect(10, 20, 12, 40);
    PwRect rect;
    bool clipped = true;
    EXPECT_EQ(store.GetTextExt(0, 0, 0, &rect, &clipped), CTF_E_NOLOCK);
    Edit(store, sink, [&] {
        EXPECT_EQ(store.GetTextExt(1, 0, 0, &rect, &clipped), CTF_E_INVALIDARG);
        ASSERT_EQ(store.GetTextExt(0, 0, 0, &rect, &clipped), CTF_OK);
        EXPECT_EQ(rect.left, 110);
        EXPECT_EQ(rect.top, 70);
        EXPECT_FALSE(clipped);
        store.SetCaretRect(190, 90, 210, 110);
        ASSERT_EQ(store.GetTextExt(0, 0, 0, &rect, &clipped), CTF_OK);
        EXPECT_TRUE(clipped);
    });
    PwDestroyWindow(window);
}

TEST_F(CtfTest, CompositionBlockClausesAreAttributeRuns) {
    CCtfTextStore store(nullptr, 0);
    Sink sink;
    store.AdviseSink(&sink, 0);
    store.GameSetText(u"xかんじ", 5);
    store.OnStartComposition();
    // The composition covers characters 1 to 4, after the leading x. Attribute 42 is not a known
    // one and comes out as 6.
    store.OnUpdateComposition(1, 1, 1, 4);
    store.SetRangeAttribute(1, 3, 1);
    store.SetRangeAttribute(3, 4, 42);
    store.SetRangeAttribute(3, 9, 2); // beyond the composition: ignored
    void *block = store.BuildCompositionBlock();
    ImeCompositionHeader head;
    memcpy(&head, block, sizeof(head));
    EXPECT_EQ(head.composing, 1u);
    ASSERT_EQ(head.clauseCount, 2u);
    ImeClause clauses[2];
    // The clauses follow the text, so textBytes gives their offset. They are copied out because
    // UTF-16 text need not end on a four-byte boundary.
    memcpy(clauses, (u8 *)block + sizeof(head) + head.textBytes, sizeof(clauses));
    EXPECT_EQ(clauses[0].start, 1u);
    EXPECT_EQ(clauses[0].end, 3u);
    EXPECT_EQ(clauses[0].attribute, 1u);
    EXPECT_EQ(clauses[1].start, 3u);
    EXPECT_EQ(clauses[1].end, 4u);
    EXPECT_EQ(clauses[1].attribute, 6u);
    MemFree(block);
    store.OnEndComposition(true, 1, 4);
    block = store.BuildCompositionBlock();
    memcpy(&head, block, sizeof(head));
    EXPECT_EQ(head.composing, 0u);
    EXPECT_EQ(head.clauseCount, 0u);
    MemFree(block);
}

TEST_F(CtfTest, CandidatePagesAreRepaged) {
    TArray<u32> pages;
    const u32 elevens[] = {0, 11, 22};
    // Pages of 11 are cut to 10, giving starts 0, 10 and 20 for 30 candidates. Pages of 5 are
    // raised to 9, giving 0, 9 and 18 for 20.
    EXPECT_EQ(CtfFixCandidatePages(30, elevens, 3, &pages), 10u);
    ASSERT_EQ(pages.Count(), 3u);
    EXPECT_EQ(pages[2], 20u);
    const u32 fives[] = {0, 5, 10, 15};
    EXPECT_EQ(CtfFixCandidatePages(20, fives, 4, &pages), 9u);
    ASSERT_EQ(pages.Count(), 3u);
    EXPECT_EQ(pages[1], 9u);
    EXPECT_EQ(pages[2], 18u);
}

TEST_F(CtfTest, WindowedModeProducesNoCandidateOrReadingRecords) {
    CCtfUIElementSink sink(nullptr);
    const wchar *strings[] = {u"a", u"b"};
    const u32 pages[] = {0};
    sink.m_windowed = true;
    EXPECT_TRUE(sink.BeginCandidates(1));
    sink.UpdateCandidates(1, strings, 2, 0, pages, 1, 0);
    sink.UpdateReading(u"r", 1, false, -1);
    sink.EndCandidates();
    EXPECT_TRUE(DrainRecords().empty());

    sink.m_windowed = false;
    EXPECT_FALSE(sink.BeginCandidates(1));
    // The first update opens the list and the second only changes it. The opening record still
    // holds selection 1 afterwards, so its block was filled at the time of the first update.
    sink.UpdateCandidates(1, strings, 2, 1, pages, 1, 0);
    sink.UpdateCandidates(1, strings, 2, 0, pages, 1, 0);
    sink.EndCandidates();
    std::vector<OsInputMsg> records = DrainRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].type, OS_INPUT_IME_CANDIDATE_OPEN);
    EXPECT_EQ(records[1].type, OS_INPUT_IME_CANDIDATE_LIST);
    EXPECT_EQ(records[2].type, OS_INPUT_IME_CANDIDATE_CLOSE);
    ImeCandidateHeader head;
    memcpy(&head, records[0].data, sizeof(head));
    EXPECT_EQ(head.shown, 2u);
    EXPECT_EQ(head.pageSize, 9u); // at least nine
    EXPECT_EQ(head.selection, 1u);
    MemFree(records[0].data);
    MemFree(records[1].data);
}

} // namespace

} // namespace ctf_test
