/*
 * Runs the worker-based file layer against real files in a temporary folder and checks what it
 * reports and what ends up on disk. Most tests open a file with a callback and a recorder; queued
 * reads, writes, flushes and markers return sequence numbers, and completions reach the callback.
 * A test therefore waits for a sequence before it looks at the recorder or the file. Synchronous
 * calls skip that path and leave their result in the last error. Two tests steer the workers
 * themselves, one by injecting errors and one by blocking a notification.
 */
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/worker/w9xfile.h"
#include "tests/testutil.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace w9xfile_test {

namespace {

// One completion, copied by value so that a test can check it after the callback has returned.
struct Notification {
    u32 code;
    unsigned_ptr userData;
    u32 sequence;
    u32 result;
    u32 transferred;
};

// The lock serialises callbacks that append at the same time. The tests read the fields without
// it, so they must first wait for the requests whose notifications they expect.
struct Recorder {
    std::mutex lock;
    std::vector<Notification> seen;
    std::string markerPath; // when set, its length is taken at each marker notification
    off_t lengthAtMarker = -1;
};

off_t FileLength(const std::string &path);

void RecordNotify(W9xFile *, u32 code, ExeFileIoInfo *info, void *userData) {
    auto *recorder = (Recorder *)userData;
    std::lock_guard<std::mutex> lock(recorder->lock);
    // The length is taken inside the callback, so it shows what had been written when the marker
    // was reported, not what is there after the test's later waits.
    if (code == NOTIFY_FILE_MARKER && !recorder->markerPath.empty())
        recorder->lengthAtMarker = FileLength(recorder->markerPath);
    recorder->seen.push_back({code, info->userData, info->sequence, info->result, info->transferred});
}

// Widens char by char without decoding UTF-8, so it is right for ASCII paths only.
std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

// A failing stat gives -1, which keeps a missing file apart from an empty one (0).
off_t FileLength(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) ? -1 : st.st_size;
}

// The stream closes on return, so the bytes are in the file and no handle is left when a test
// opens it next.
void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class W9xFileTest : public testing::Test {
protected:
    // The fixture's recorder becomes the callback's user data, so requests that notify must finish
    // before the fixture goes away.
    W9xFile *Open(const std::string &name, u32 flags, u32 *error, u64 *size = nullptr, u64 *time = nullptr) {
        std::u16string path = Wide(m_dir.File(name));
        return ExeFileOpen(path.c_str(), RecordNotify, error, flags, &m_recorder, size, time);
    }
    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    void Wait(u32 sequence) { ASSERT_TRUE(ExeWaitRequests(nullptr, sequence, EXE_WAIT_INFINITE)); }

    TestTempDir m_dir;
    Recorder m_recorder;
};

TEST_F(W9xFileTest, OpenFlagsDecideCreationAndAccess) {
    WriteFile(m_dir.File("present"), "abc");
    // Success and error are separate answers: the last row opens and still gets
    // FILE_ERROR_SHARING, so the returned pointer decides whether there is a file.
    struct Case {
        const char *name;
        u32 flags;
        bool opens;
        u32 error;
    } cases[] = {
        {"missing1", EXE_FILE_OPEN_WRITE | EXE_FILE_OPEN_MUST_EXIST, false, FILE_ERROR_NOT_FOUND},
        {"missing2", 0, false, FILE_ERROR_NOT_FOUND},
        {"missing3", EXE_FILE_OPEN_READ_ONLY, false, FILE_ERROR_NOT_FOUND},
        {"nofolder/x", EXE_FILE_OPEN_WRITE, false, FILE_ERROR_NOT_FOUND},
        {"created", EXE_FILE_OPEN_WRITE, true, FILE_SUCCESS},
        {"present", 0, true, FILE_SUCCESS},
        {"present", EXE_FILE_OPEN_READ_ONLY, true, FILE_ERROR_SHARING},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each row, so that a result left over from the row before cannot pass as this
        // one's.
        u32 error = 99;
        u64 size = 99;
        W9xFile *file = Open(c.name, c.flags, &error, &size);
        EXPECT_EQ(c.opens, file != nullptr);
        EXPECT_EQ(c.error, error);
        if (file) ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    }
    // Nothing was written to this file, so 0 instead of -1 shows that the open itself created it.
    EXPECT_EQ(0, FileLength(m_dir.File("created")));
}

TEST_F(W9xFileTest, FileHeldElsewhereFallsBackToReadOnly) {
    WriteFile(m_dir.File("held"), "0123456789");
    u32 error;
    u64 size = 0;
    W9xFile *reader = Open("held", EXE_FILE_OPEN_READ_ONLY, &error);
    ASSERT_TRUE(reader);
    // Without EXE_FILE_OPEN_WRITE the open settles for reading and says why it could not write.
    W9xFile *second = Open("held", 0, &error, &size);
    ASSERT_TRUE(second);
    EXPECT_EQ(FILE_ERROR_SHARING, error);
    EXPECT_EQ(10u, size);
    // Write access is refused while the file is held.
    EXPECT_EQ(nullptr, Open("held", EXE_FILE_OPEN_WRITE, &error));
    EXPECT_EQ(FILE_ERROR_SHARING, error);
    // Both readers have to go first: either of them would keep the writer below from opening.
    ExeFileClose(second, IO_FILE_DONT_TRUNCATE);
    ExeFileClose(reader, IO_FILE_DONT_TRUNCATE);
    // A writer holds the file alone: even a reader is turned away.
    W9xFile *writer = Open("held", EXE_FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(writer);
    EXPECT_EQ(FILE_SUCCESS, error);
    EXPECT_EQ(nullptr, Open("held", EXE_FILE_OPEN_READ_ONLY, &error));
    EXPECT_EQ(FILE_ERROR_SHARING, error);
    ExeFileClose(writer, IO_FILE_DONT_TRUNCATE);
}

TEST_F(W9xFileTest, OnlyRegularFilesOpen) {
    // On POSIX a plain read-only open of a FIFO blocks until a writer appears, so an open that
    // does not avoid this would hang the test instead of failing it.
    ASSERT_EQ(0, mkfifo(m_dir.File("pipe").c_str(), 0666));
    ASSERT_EQ(0, mkdir(m_dir.File("folder").c_str(), 0777));
    u32 error;
    EXPECT_EQ(nullptr, Open("pipe", 0, &error));
    EXPECT_EQ(FILE_ERROR_NOT_FOUND, error);
    EXPECT_EQ(nullptr, Open("pipe", EXE_FILE_OPEN_READ_ONLY, &error));
    EXPECT_EQ(FILE_ERROR_NOT_FOUND, error);
    EXPECT_EQ(nullptr, Open("folder", EXE_FILE_OPEN_READ_ONLY, &error));
    EXPECT_EQ(FILE_ERROR_NOT_FOUND, error);
}

TEST_F(W9xFileTest, QueuedOperationsRunInOrderAndMarkerComesLast) {
    u32 error;
    W9xFile *file = Open("data", EXE_FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    const char *parts[] = {"aaaa", "bbbb", "cccc"};
    std::vector<u32> sequences;
    // Write i covers bytes i*4 to i*4+3 and carries the user value 10+i, which later leads from a
    // notification back to sequences[i].
    for (u32 i = 0; i < 3; ++i)
        sequences.push_back(ExeFileWrite(file, parts[i], i * 4, 4, FILE_IO_NOTIFY, 10 + i));
    // Set without the lock: the callback reads the path only for a marker, and the marker is not
    // queued until the next statement.
    m_recorder.markerPath = m_dir.File("data");
    u32 marker = ExeFileQueueMarker(file, 1, 20);
    for (u32 sequence : sequences) Wait(sequence);
    Wait(marker);
    // Notifications of one file may overtake each other (two workers), but the marker's arrives only once
    // every earlier operation has been performed.
    EXPECT_EQ(12, m_recorder.lengthAtMarker);
    ASSERT_EQ(4u, m_recorder.seen.size());
    for (const Notification &n : m_recorder.seen) {
        if (n.code == NOTIFY_FILE_MARKER) {
            EXPECT_EQ(marker, n.sequence);
            EXPECT_EQ(20u, n.userData);
            continue;
        }
        EXPECT_EQ(NOTIFY_FILE_WRITE, n.code);
        // These bounds are ASSERTs because the value indexes sequences below: 10 to 12 become 0 to
        // 2, and anything else would read outside the vector.
        ASSERT_GE(n.userData, 10u);
        ASSERT_LT(n.userData, 13u);
        EXPECT_EQ(sequences[n.userData - 10], n.sequence);
        EXPECT_EQ(FILE_SUCCESS, n.result);
        EXPECT_EQ(4u, n.transferred);
    }
    EXPECT_EQ("aaaabbbbcccc", TestReadFile(m_dir.File("data")));

    // A read past the end gives the bytes there are and zero behind them.
    char buffer[8];
    // Filled with 'x' so that the zeros must come from the read. The file has 12 bytes; reading 8
    // from offset 8 finds 4 and clears the other 4, and only those 4 count as transferred.
    memset(buffer, 'x', sizeof(buffer));
    Wait(ExeFileRead(file, buffer, 8, sizeof(buffer), FILE_IO_NOTIFY, 30));
    EXPECT_EQ(0, memcmp(buffer, "cccc\0\0\0\0", 8));
    EXPECT_EQ(4u, m_recorder.seen.back().transferred);
    EXPECT_EQ(FILE_SUCCESS, m_recorder.seen.back().result);
    // Without the notify flag nothing is reported.
    size_t before = m_recorder.seen.size();
    Wait(ExeFileRead(file, buffer, 0, 4, 0, 31));
    EXPECT_EQ(before, m_recorder.seen.size());
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(W9xFileTest, FlushAndCloseSetTheLength) {
    u32 error;
    W9xFile *file = Open("sized", EXE_FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    // Written synchronously, so all 10 bytes are there before the flush sets a length.
    ExeFileWrite(file, "0123456789", 0, 10, FILE_IO_SYNC, 0);
    // The third argument is the new length: 4 cuts the 10 bytes, 4096 below extends the file, and
    // IO_FILE_DONT_TRUNCATE leaves it alone.
    Wait(ExeFileFlush(file, 1, 4, 1));
    EXPECT_EQ(4, FileLength(m_dir.File("sized")));
    EXPECT_EQ(NOTIFY_FILE_FLUSH, m_recorder.seen.back().code);
    EXPECT_EQ(FILE_SUCCESS, m_recorder.seen.back().result);
    Wait(ExeFileFlush(file, 0, 4096, 2));
    EXPECT_EQ(4096, FileLength(m_dir.File("sized")));
    Wait(ExeFileFlush(file, 0, IO_FILE_DONT_TRUNCATE, 3));
    EXPECT_EQ(4096, FileLength(m_dir.File("sized")));
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(4096, FileLength(m_dir.File("sized")));

    file = Open("sized", EXE_FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    // Close takes a length too, and it is checked with no wait in between: 4096 must be 7 by the
    // time the call returns.
    ExeFileClose(file, 7);
    EXPECT_EQ(7, FileLength(m_dir.File("sized")));
}

TEST_F(W9xFileTest, SynchronousCallsReportThroughLastError) {
    u32 error;
    W9xFile *file = Open("sync", EXE_FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    // A synchronous call returns 0 as there is no sequence to wait for, and it reports no
    // notification even with FILE_IO_NOTIFY set. Its result has to be fetched before another call
    // changes the last error.
    EXPECT_EQ(0u, ExeFileWrite(file, "hello", 2, 5, FILE_IO_SYNC | FILE_IO_NOTIFY, 0));
    EXPECT_EQ(FILE_SUCCESS, ExeMapLastError());
    char buffer[9];
    EXPECT_EQ(0u, ExeFileRead(file, buffer, 0, 9, FILE_IO_SYNC, 0));
    EXPECT_EQ(FILE_SUCCESS, ExeMapLastError());
    // The write began at offset 2, so bytes 0 and 1 are a gap that reads as zero; the file ends at
    // 7, and the last 2 of the 9 bytes are cleared.
    EXPECT_EQ(0, memcmp(buffer, "\0\0hello\0\0", 9));
    EXPECT_TRUE(m_recorder.seen.empty());
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);

    // A file held for reading only cannot be written: the failure shows.
    file = Open("sync", EXE_FILE_OPEN_READ_ONLY, &error);
    ASSERT_TRUE(file);
    ExeFileWrite(file, "x", 0, 1, FILE_IO_SYNC, 0);
    EXPECT_NE(FILE_SUCCESS, ExeMapLastError());
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

int s_faultErrno;
// Fails whatever operation it is asked about with the errno the test has chosen.
int FailEverything(u32, W9xFile *, u64, u32) {
    return s_faultErrno;
}

TEST_F(W9xFileTest, WriteAndFlushFailuresReachTheCompletion) {
    u32 error;
    W9xFile *file = Open("faulty", EXE_FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    s_faultErrno = ENOSPC;
    W9xFileSetFaultProc(FailEverything);
    // A full disk is an error for the caller, not the end of the process.
    Wait(ExeFileWrite(file, "abc", 0, 3, FILE_IO_NOTIFY, 1));
    // Changed only after the write has completed, as a write still queued could otherwise fail
    // with this errno. The same wait fixes the order of the two recorded notifications.
    s_faultErrno = EIO;
    Wait(ExeFileFlush(file, 1, IO_FILE_DONT_TRUNCATE, 2));
    // Removed only after both requests are done, and before the close, so that neither the close
    // nor a later test meets the injected error.
    W9xFileSetFaultProc(nullptr);
    ASSERT_EQ(2u, m_recorder.seen.size());
    EXPECT_EQ(FILE_ERROR_PATH, m_recorder.seen[0].result);
    EXPECT_EQ(0u, m_recorder.seen[0].transferred);
    EXPECT_EQ(FILE_ERROR_PATH, m_recorder.seen[1].result);
    EXPECT_EQ(0, FileLength(m_dir.File("faulty")));
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// Started tells the test that a worker is inside the callback, and release lets it out. The object
// lives on the test's stack, so that worker must be done before the test returns.
struct HeldNotify {
    CExeEvent started{false};
    CExeEvent release{true};
};

// Holds the worker in the notification of the request whose user value is 1.
void HoldFirstNotify(W9xFile *, u32, ExeFileIoInfo *info, void *userData) {
    auto *held = (HeldNotify *)userData;
    // Other requests pass straight through, so the second write and the marker can complete while
    // the first is held.
    if (info->userData != 1) return;
    held->started.Set();
    held->release.Wait(EXE_WAIT_INFINITE);
}

// A worker lets go of the file only once the request has completed, its notification included: a file
// closed meanwhile keeps the system's file and its lock until then, and its pending requests say so.
TEST_F(W9xFileTest, PendingRequestsHoldAClosedFileOpen) {
    HeldNotify held;
    std::u16string path = Wide(m_dir.File("held"));
    u32 error;
    W9xFile *file =
        ExeFileOpen(path.c_str(), HoldFirstNotify, &error, EXE_FILE_OPEN_WRITE, &held, nullptr, nullptr);
    ASSERT_TRUE(file);
    u32 pending[8];
    EXPECT_EQ(0u, ExeFileGetPendingRequests(file, pending, arrsize(pending)));
    u32 first = ExeFileWrite(file, "abcd", 0, 4, FILE_IO_NOTIFY, 1);
    // Makes sure the first request is inside its notification before more are queued.
    held.started.Wait(EXE_WAIT_INFINITE);
    // No early return from here on: the held worker must be released.
    u32 second = ExeFileWrite(file, "efgh", 4, 4, FILE_IO_NOTIFY, 2);
    u32 marker = ExeFileQueueMarker(file, 1, 3);
    EXPECT_TRUE(ExeWaitRequests(nullptr, second, EXE_WAIT_INFINITE));
    EXPECT_TRUE(ExeWaitRequests(nullptr, marker, EXE_WAIT_INFINITE));
    // The first write's bytes are there although it still counts as pending: the data is written
    // before the notification runs.
    EXPECT_EQ("abcdefgh", TestReadFile(m_dir.File("held")));
    EXPECT_EQ(1u, ExeFileGetPendingRequests(file, pending, arrsize(pending)));
    EXPECT_EQ(first, pending[0]);
    // The result counts the pending requests, not the stored ones, so it is 1 even with room for
    // none.
    EXPECT_EQ(1u, ExeFileGetPendingRequests(file, pending, 0));
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(nullptr, Open("held", EXE_FILE_OPEN_READ_ONLY, &error));
    EXPECT_EQ(FILE_ERROR_SHARING, error);
    held.release.Set();
    // The lock is free only after this wait; opening right after the release could still meet a
    // sharing error.
    Wait(first);
    W9xFile *again = Open("held", EXE_FILE_OPEN_READ_ONLY, &error);
    ASSERT_TRUE(again) << "open error " << error;
    ExeFileClose(again, IO_FILE_DONT_TRUNCATE);
}

TEST(W9xFileErrors, SystemErrorsMapToFileErrors) {
    struct Case {
        int system;
        u32 file;
    } cases[] = {
        {0, FILE_SUCCESS},
        {ENOENT, FILE_ERROR_NOT_FOUND},
        {ENOTDIR, FILE_ERROR_PATH},
        {ENAMETOOLONG, FILE_ERROR_PATH},
        {ENETUNREACH, FILE_ERROR_PATH},
        {EACCES, FILE_ERROR_ACCESS},
        {EEXIST, FILE_ERROR_ACCESS},
        {EWOULDBLOCK, FILE_ERROR_SHARING},
        {EIO, FILE_ERROR_PATH},
    };
    for (const Case &c : cases) {
        // Set immediately before the mapping, since a library call in between could change errno.
        errno = c.system;
        EXPECT_EQ(c.file, ExeMapLastError()) << c.system;
    }
}

TEST_F(W9xFileTest, WriteAndReadOnlyTogetherAreAProgrammingError) {
    u32 error;
    std::u16string path = Wide(m_dir.File("x"));
    // Either flag alone is valid; only both together trip the assertion, whose expression text is
    // matched here.
    TestExpectAssertion(
        [&] {
            ExeFileOpen(path.c_str(), RecordNotify, &error, EXE_FILE_OPEN_WRITE | EXE_FILE_OPEN_READ_ONLY,
                        nullptr, nullptr, nullptr);
        },
        "(flags & FLAGS) != FLAGS");
}

} // namespace

} // namespace w9xfile_test
