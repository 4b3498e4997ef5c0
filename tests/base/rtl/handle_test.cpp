/*
 * Checks the handle table: records that pair a reference-counted object with an access key, taken
 * from chunks and recycled through two free lists. Counted objects report their destruction, which
 * shows when the last handle has dropped its reference. Allocation and chunk counts belong to the
 * whole process, so the fixture demands that nothing is open before and after its tests. The
 * remaining tests provoke the assertions that guard against wrong keys, closed records and
 * unbalanced references.
 */
#include "base/rtl/handle.h"

#include "base/os/osfolder.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace handle_test {

namespace {

constexpr u32 KEY_FILE = 0x66696C65; // 'file'
constexpr u32 KEY_CMD = 0x636D64;    // 'cmd'

// Adds one to the caller's counter when destroyed, so the int must outlive the object. The counter
// is a plain int, so objects sharing one must not be destroyed on several threads at once.
struct Counted : CRefObject {
    explicit Counted(int *deleted) : m_deleted(deleted) {}
    ~Counted() override { ++*m_deleted; }
    int *m_deleted;
};

class HandleTest : public testing::Test {
protected:
    // A handle left open by an earlier test would already occupy a chunk and spoil the exact
    // counts that the tests expect.
    void SetUp() override { ASSERT_EQ(HandleGetAllocCount(), 0u); }
    void TearDown() override {
        EXPECT_EQ(HandleGetAllocCount(), 0u);
        EXPECT_EQ(HandleGetChunkCount(), 0u);
    }
    int m_deleted = 0;
};

TEST_F(HandleTest, TheLastCloseGivesEveryChunkBack) {
    // The object starts without a reference of its own and the handle takes the only one, so
    // closing the handle destroys it.
    HandleRec *handle = HandleCreate(new Counted(&m_deleted), "HFile", KEY_FILE, nullptr, nullptr);
    EXPECT_EQ(HandleGetChunkCount(), 1u);
    EXPECT_EQ(HandleGetAllocCount(), 1u);
    HandleClose(handle);
    EXPECT_EQ(m_deleted, 1);
    EXPECT_EQ(HandleGetChunkCount(), 0u);
    handle = HandleCreate(new Counted(&m_deleted), "HFile", KEY_FILE, nullptr, nullptr);
    EXPECT_EQ(HandleGetChunkCount(), 1u);
    HandleClose(handle);
}

// Closed records wait on one free list while new handles come from the other; they come back only after
// the other list runs dry and the lists flip. A chunk has 256 records.
TEST_F(HandleTest, AClosedRecordIsReusedOnlyAfterAFlip) {
    // The closed record returns after the chunk's unused records are gone. With 2 opened first,
    // 256 - 2 = 254 are unused, so create 255 flips the lists and gets it back. With 10 it is 246
    // + 1 = 247, and with 256 the very next create.
    struct Case {
        u32 openFirst;  // handles created before the close (the first of them is closed)
        u32 untilReuse; // further creates until the closed record comes back
    };
    const Case cases[] = {{2, 255}, {10, 247}, {256, 1}};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.openFirst);
        // One object serves all handles of a case. At least two are opened first, so closing one
        // does not destroy it; it goes with the last handle, once for each of the three cases.
        Counted *object = new Counted(&m_deleted);
        std::vector<HandleRec *> handles;
        for (u32 i = 0; i < test.openFirst; ++i)
            handles.push_back(HandleCreate(object, "HX", 1, nullptr, nullptr));
        HandleRec *closed = handles[0];
        HandleClose(closed);
        // Removed from the vector so that the final loop does not close it a second time. When the
        // record is reused, it is in there again as a new handle.
        handles.erase(handles.begin());
        for (u32 i = 1; i <= test.untilReuse; ++i) {
            HandleRec *handle = HandleCreate(object, "HX", 1, nullptr, nullptr);
            handles.push_back(handle);
            if (i < test.untilReuse) {
                ASSERT_NE(handle, closed) << "create " << i;
            } else {
                EXPECT_EQ(handle, closed);
            }
        }
        EXPECT_EQ(HandleGetChunkCount(), 1u);
        // The next create takes a new chunk: both lists are empty.
        handles.push_back(HandleCreate(object, "HX", 1, nullptr, nullptr));
        EXPECT_EQ(HandleGetChunkCount(), 2u);
        for (HandleRec *handle : handles) HandleClose(handle);
        EXPECT_EQ(HandleGetChunkCount(), 0u);
    }
    EXPECT_EQ(m_deleted, 3);
}

TEST_F(HandleTest, AccessKeysAreChecked) {
    Counted *object = new Counted(&m_deleted);
    HandleRec *typed = HandleCreate(object, "HFile", KEY_FILE, nullptr, nullptr);
    // A record made with key 0 accepts any key, while a typed record demands its own. A null
    // handle simply gives a null object.
    HandleRec *untyped = HandleCreate(object, "HAny", 0, nullptr, nullptr);
    EXPECT_EQ(HandleGetObject(typed, KEY_FILE), object);
    EXPECT_EQ(HandleGetObject(untyped, KEY_CMD), object);
    EXPECT_EQ(HandleGetObject(untyped, KEY_FILE), object);
    EXPECT_EQ(HandleGetObject(nullptr, KEY_FILE), nullptr);
    EXPECT_EQ(object->GetRefCount(), 2u);
    HandleClose(typed);
    EXPECT_TRUE(HandleCloseSafe(untyped));
    // HandleCloseSafe answers a null handle with false, where HandleClose asserts.
    EXPECT_FALSE(HandleCloseSafe(nullptr));
    EXPECT_EQ(m_deleted, 1);
}

// Records what the handle callbacks see. They are plain functions that get only records, so the
// log is static, and a test has to clear it before use.
struct ProcLog {
    static inline std::vector<std::string> calls;
    // Notes whether the record still has its object and key at the time of the call. The expected
    // "no object free" means both are already cleared, so a close callback cannot reach the object
    // through the record; the type name is still there.
    static void Close(HandleRec *rec) {
        calls.push_back(std::string("close ") + rec->typeName + (rec->object ? " object" : " no object") +
                        (rec->accessKey == HANDLE_KEY_FREE ? " free" : " keyed"));
    }
    static void Duplicate(HandleRec *oldRec, HandleRec *newHandle) {
        calls.push_back(std::string("duplicate ") + oldRec->typeName +
                        (oldRec->object == newHandle->object ? " same" : " other"));
    }
};

TEST_F(HandleTest, ADuplicateKeepsTheObjectAlive) {
    ProcLog::calls.clear();
    Counted *object = new Counted(&m_deleted);
    HandleRec *first = HandleCreate(object, "HArchive", KEY_FILE, ProcLog::Close, ProcLog::Duplicate);
    // The duplicate takes its own reference and inherits key, type name and callbacks, which is
    // why closing it logs the same line as closing the first.
    HandleRec *second = HandleDuplicate(first);
    EXPECT_NE(first, second);
    EXPECT_EQ(object->GetRefCount(), 2u);
    EXPECT_EQ(HandleGetObject(second, KEY_FILE), object);
    HandleClose(first);
    EXPECT_EQ(m_deleted, 0);
    EXPECT_EQ(HandleGetObject(second, KEY_FILE), object);
    HandleClose(second);
    EXPECT_EQ(m_deleted, 1);
    EXPECT_EQ(ProcLog::calls,
              (std::vector<std::string>{"duplicate HArchive same", "close HArchive no object free",
                                        "close HArchive no object free"}));
}

TEST_F(HandleTest, HandlesComeAndGoOnManyThreads) {
    std::vector<std::thread> threads;
    // One counter for each thread, since the counters are not synchronised and each thread
    // destroys only objects it created.
    std::vector<int> deletedPerThread(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &deletedPerThread] {
            std::vector<HandleRec *> open;
            for (int i = 0; i < 2000; ++i) {
                open.push_back(
                    HandleCreate(new Counted(&deletedPerThread[t]), "HT", (u32)t + 1, nullptr, nullptr));
                // Closes the middle handle after every third create, 666 of the 2000, so that
                // records are freed out of order while other threads create. The rest are closed
                // in the loop below.
                if (i % 3 == 2) {
                    HandleClose(open[open.size() / 2]);
                    open.erase(open.begin() + (long)(open.size() / 2));
                }
            }
            for (HandleRec *handle : open) {
                // The key is t + 1 and not t, because key 0 would make thread 0's handles accept
                // any key.
                ASSERT_NE(HandleGetObject(handle, (u32)t + 1), nullptr);
                HandleClose(handle);
            }
        });
    }
    // The joins must come before the counts are read, and before the vector the threads write to
    // goes away.
    for (std::thread &thread : threads) thread.join();
    for (int count : deletedPerThread) EXPECT_EQ(count, 2000);
}

TEST(HandleDeathTest, AWrongAccessKeyReportsBothKeys) {
    int deleted = 0;
    auto *object = new Counted(&deleted);
    HandleRec *handle = HandleCreate(object, "HFile", KEY_FILE, nullptr, nullptr);
    char expected[80];
    // The message shows only the low 32 bits of the object's address, so the expected text is cut
    // the same way.
    snprintf(expected, sizeof(expected),
             "accessKey (0x636d64) != rec->accessKey (0x66696c65),  recObject (0x%x)",
             (u32)(unsigned_ptr)object);
    std::string report = TestExpectAssertion([&] { HandleGetObject(handle, KEY_CMD); }, expected);
    EXPECT_NE(report.find("base/rtl/handle.cpp"), std::string::npos);
    HandleClose(handle);
}

TEST(HandleDeathTest, MisuseAsserts) {
    TestExpectAssertion(
        [&] {
            int deleted = 0;
            HandleRec *handle = HandleCreate(new Counted(&deleted), "HFile", KEY_FILE, nullptr, nullptr);
            // Keeps the chunk allocated. Without a second open handle, the close below would give
            // the chunk back, and the lookup would read freed memory before it could assert.
            HandleRec *other = HandleCreate(new Counted(&deleted), "HFile", KEY_FILE, nullptr, nullptr);
            HandleClose(handle);
            HandleGetObject(handle, KEY_FILE); // a closed record
            HandleClose(other);
        },
        "rec->object");
    TestExpectAssertion([&] { HandleClose(nullptr); }, "handle");
    TestExpectAssertion([&] { HandleCreate(nullptr, "HFile", KEY_FILE, nullptr, nullptr); }, "object");
    TestExpectAssertion(
        [&] {
            int deleted = 0;
            Counted object(&deleted);
            object.AddRef(); // destroyed while referenced
        },
        "!m_refCount");
    TestExpectAssertion(
        [&] {
            int deleted = 0;
            Counted object(&deleted);
            object.Release(); // no reference to drop
        },
        "prevCount");
}

} // namespace

} // namespace handle_test
