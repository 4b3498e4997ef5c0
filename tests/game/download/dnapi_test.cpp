#include "base/os/exe/exetime.h"
#include "game/download/dnapi.h"
#include "game/download/dntrack.h"
#include "tests/game/download/dnfake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dnapi_test {

namespace {

class DownloadApiTest : public testing::Test {
protected:
    void SetUp() override {
        DnFake::Current() = &m_fake;
        DownloadTestSetFileClient(DnFake::Procs());
        DownloadTestReset();
        DownloadSetEnabled(1);
        ExeTimeTestClockSet(0x10000);
    }
    void TearDown() override {
        DownloadTestReset();
        DownloadTestSetFileClient(nullptr);
        DnFake::Current() = nullptr;
        ExeTimeTestClockClear();
    }
    DnFake m_fake;
};

const u32 IDS_A[] = {10, 11}, IDS_B[] = {20}, IDS_C[] = {30, 31, 32};

// What the file client is asked for: the flags map to its priority and flags; in a batching mode equal
// flags collect into one task that the next other flags (or any other operation) flush.
TEST_F(DownloadApiTest, RequestsMapTheirFlagsAndBatchBetweenScreens) {
    struct Request {
        const u32 *ids;
        u32 count;
        u32 flags;
    };
    struct Case {
        const char *name;
        u32 mode;
        std::vector<Request> requests;
        bool pumpAfter;
        std::vector<std::pair<std::vector<u32>, u32>> expected; // ids, file-client flags
    };
    const Case cases[] = {
        {"no flags: priority 1", 0, {{IDS_A, 2, 0}}, false, {{{10, 11}, 1}}},
        {"high wins over low",
         0,
         {{IDS_B, 1, DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_LOW_PRIORITY | DOWNLOAD_FLAG_CANCELABLE}},
         false,
         {{{20}, 2}}},
        {"low",
         0,
         {{IDS_B, 1, DOWNLOAD_FLAG_LOW_PRIORITY | DOWNLOAD_FLAG_CANCELABLE_EXTRA}},
         false,
         {{{20}, 0}}},
        {"no dependencies and all files",
         0,
         {{IDS_B, 1, DOWNLOAD_FLAG_NO_DEPENDENCIES}, {IDS_A, 2, DOWNLOAD_FLAG_ALL_FILES}},
         false,
         {{{20}, 1 | FILECLI_REQUEST_NO_DEPENDS}, {{10, 11}, 1 | FILECLI_REQUEST_ALL}}},
        {"two equal requests are one task; other flags flush them",
         1,
         {{IDS_A, 2, 0}, {IDS_B, 1, 0}, {IDS_C, 3, DOWNLOAD_FLAG_HIGH_PRIORITY}},
         false,
         {{{10, 11, 20}, 1}}},
        {"the pump flushes the rest",
         1,
         {{IDS_A, 2, 0}, {IDS_C, 3, DOWNLOAD_FLAG_HIGH_PRIORITY}},
         true,
         {{{10, 11}, 1}, {{30, 31, 32}, 2}}},
        {"count 0 asks for nothing", 0, {{IDS_A, 0, 0}}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DownloadTestReset();
        DownloadSetEnabled(1);
        DownloadSetMode(c.mode);
        m_fake.requests.clear();
        for (const Request &r : c.requests) DownloadRequest(r.count, r.ids, r.flags);
        if (c.pumpAfter) DownloadPump();
        ASSERT_EQ(m_fake.requests.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(m_fake.requests[i].ids, c.expected[i].first);
            EXPECT_EQ(m_fake.requests[i].flags, c.expected[i].second);
        }
    }
}

TEST_F(DownloadApiTest, DisabledDownloadingAsksForNothing) {
    DownloadSetEnabled(0);
    EXPECT_EQ(DownloadRequest(2, IDS_A, 0), 0u);
    EXPECT_TRUE(m_fake.requests.empty());
    DownloadTrackStatus status;
    EXPECT_EQ(DownloadTrackGetStatus(&status), (u32)FILECLI_STATE_COMPLETE);
    EXPECT_EQ(status.percent, 100u);
    EXPECT_EQ(status.phase, DOWNLOAD_PHASE_LOADING);
    EXPECT_EQ(status.changeKey, 100u);
}

TEST_F(DownloadApiTest, ModesSetTheFileClientsMode) {
    const std::pair<u32, u32> cases[] = {{0, 1}, {1, 0x40000002}, {2, 0x40000002}, {3, 1}, {4, 0xC0000002}};
    for (auto [mode, fileCliMode] : cases) {
        m_fake.modes.clear();
        DownloadSetMode(mode);
        ASSERT_EQ(m_fake.modes.size(), 1u);
        EXPECT_EQ(m_fake.modes[0], fileCliMode) << mode;
        EXPECT_EQ(DownloadTestGetMode(), mode);
    }
}

int s_calls[2];
void DoneA() {
    ++s_calls[0];
}
void DoneB() {
    ++s_calls[1];
}

// A procedure is called at once when nothing is outstanding; else the all-downloaded ones when every file
// is downloaded, the all-stored ones only once the file client says complete; each once.
TEST_F(DownloadApiTest, DoneProceduresRunWhenAllIsDownloadedOrStored) {
    s_calls[0] = s_calls[1] = 0;
    DownloadAddDoneProc(DoneA, 1);
    EXPECT_EQ(s_calls[0], 1);
    DownloadRequest(2, IDS_A, 0);
    EXPECT_TRUE(DownloadWasRequested());
    DownloadAddDoneProc(DoneA, 1);
    DownloadAddDoneProc(DoneA, 1);
    DownloadAddDoneProc(DoneB, 0);
    m_fake.progress = {0, 0, 1, 0, 0, 2, 100, 0};
    DownloadGetProgress(nullptr);
    EXPECT_EQ(s_calls[0], 1);
    EXPECT_EQ(s_calls[1], 0);
    m_fake.progress.downloadIndex = 2;
    m_fake.state = FILECLI_STATE_CONNECTED;
    DownloadGetProgress(nullptr);
    EXPECT_EQ(s_calls[1], 1);
    EXPECT_EQ(s_calls[0], 1);
    EXPECT_FALSE(DownloadWasRequested());
    m_fake.state = FILECLI_STATE_COMPLETE;
    u32 tracked = 0;
    DownloadGetProgress(&tracked);
    EXPECT_EQ(tracked, 100u);
    EXPECT_EQ(s_calls[0], 2);
    DownloadGetProgress(nullptr);
    EXPECT_EQ(s_calls[0], 2);
    EXPECT_EQ(s_calls[1], 1);
}

// Pausing cancels the incomplete cancelable tasks and forgets the complete ones; cancelable requests while
// paused are remembered without a task; resuming asks again for all that is remembered.
TEST_F(DownloadApiTest, PauseCancelsAndResumeAsksAgain) {
    DownloadRequest(2, IDS_A, DOWNLOAD_FLAG_CANCELABLE);       // task 1, running
    DownloadRequest(1, IDS_B, DOWNLOAD_FLAG_CANCELABLE);       // task 2, complete
    DownloadRequest(3, IDS_C, DOWNLOAD_FLAG_CANCELABLE_EXTRA); // task 3, running
    DownloadRequest(1, IDS_B, 0);                              // task 4, not remembered
    m_fake.taskStates[2] = FILECLI_STATE_COMPLETE;
    DownloadSetPaused(1);
    EXPECT_EQ(m_fake.cancelled, (std::vector<u32>{1, 3}));
    m_fake.requests.clear();
    EXPECT_EQ(DownloadRequest(1, IDS_B, DOWNLOAD_FLAG_CANCELABLE), (u32)-1);
    EXPECT_EQ(DownloadRequest(1, IDS_B, 0), 5u);
    ASSERT_EQ(m_fake.requests.size(), 1u);
    m_fake.requests.clear();
    DownloadSetPaused(0);
    ASSERT_EQ(m_fake.requests.size(), 3u);
    EXPECT_EQ(m_fake.requests[0].ids, (std::vector<u32>{10, 11}));
    EXPECT_EQ(m_fake.requests[1].ids, (std::vector<u32>{20}));
    EXPECT_EQ(m_fake.requests[2].ids, (std::vector<u32>{30, 31, 32}));
    m_fake.cancelled.clear();
    DownloadCancelAll();
    EXPECT_EQ(m_fake.cancelled.size(), 3u);
}

TEST_F(DownloadApiTest, ManifestsReplaceTheExtraRequests) {
    DownloadRequest(3, IDS_C, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    m_fake.requests.clear();
    DownloadQueueManifests();
    EXPECT_EQ(m_fake.cancelled, (std::vector<u32>{1}));
    ASSERT_EQ(m_fake.requests.size(), 2u);
    EXPECT_EQ(m_fake.requests[0].flags, 1u);
    EXPECT_EQ(m_fake.requests[1].flags, 0u);
    DownloadRequestGameContent();
    EXPECT_EQ(m_fake.cancelled, (std::vector<u32>{1, 2, 3}));
    EXPECT_EQ(m_fake.requests.back().flags, 1u);
}

// The estimator, checked against figures worked out by hand.
TEST(DownloadEstimator, Cases) {
    struct Case {
        const char *name;
        FileCliProgress pr;
        u32 elapsedMs; // since the estimator's last look
        bool hold;
        u32 expected;
    };
    // Two files, none transferred: 15360 bytes each are assumed, plus 131072, so the first 4095th costs
    // (2 * 15360 + 131072 + 4094) / 4095 = 40 bytes; the expansion ceiling of nothing stored out of two
    // files is (4096 + 1) / 2 = 2048.
    const Case cases[] = {
        {"39 bytes move nothing", {0, 0, 0, 0, 0, 2, 39, 0}, 1000, false, 0},
        {"40 bytes move one step", {0, 0, 0, 0, 0, 2, 40, 0}, 1000, false, 1},
        {"held", {0, 0, 0, 0, 0, 2, 100000, 0}, 1000, true, 0},
        {"busy", {0, 0, 0, 0, 0, 2, 100000, 1}, 1000, false, 0},
        {"bytes galore stop at the ceiling", {0, 0, 0, 0, 0, 2, 100000000, 0}, 1000, false, 2048},
        {"all stored", {0, 0, 2, 0, 2, 2, 5, 0}, 1000, false, 4096},
        // 100 of 200 files stored in 10 ms were present already: 99 count as credit, so the ceiling is
        // (2 * 4096 + 50) / 101 = 81 instead of (101 * 4096 + 100) / 200 = 2068 over a second.
        {"a burst of present files", {0, 0, 100, 100, 100, 200, 100000000, 0}, 10, false, 81},
        {"stored over a second", {0, 0, 100, 100, 100, 200, 100000000, 0}, 1000, false, 2068},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileCliProgress baseline{};
        DownloadEstimator e{0, 5000, 0, 0, 0};
        EXPECT_EQ(ITrackEstimate(c.pr, baseline, &e, c.hold, 5000 + c.elapsedMs), c.expected);
    }
}

// With 16 files transferred the measured average and 15360 count half each: 16 files of 1536 bytes (the
// file in flight's bytes aside) estimate like 32 files of (1536 + 15360) / 2 = 8448 bytes, all else equal.
TEST(DownloadEstimator, SixteenFilesBlendHalfAndHalf) {
    const u32 received = 32 * 8448, inFlightX = received - 16 * 1536;
    // fileBytesTotal - fileBytes is equal, so are the files left (2), the bytes and the ceiling (4096).
    FileCliProgress x{inFlightX, 1000 + inFlightX, 16, 0, 18, 19, received, 0};
    FileCliProgress y{0, 1000, 32, 0, 34, 35, received, 0};
    FileCliProgress baseline{};
    DownloadEstimator ex{0, 0, 0, 0, 0}, ey{0, 0, 0, 0, 0};
    u32 px = ITrackEstimate(x, baseline, &ex, false, 100000);
    u32 py = ITrackEstimate(y, baseline, &ey, false, 100000);
    EXPECT_GT(px, 0u);
    EXPECT_EQ(px, py);
}

} // namespace

} // namespace dnapi_test
