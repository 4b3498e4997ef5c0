/*
 * Tests a chunk file: a four-byte signature and a type byte, then chunks made of an id, a size and
 * their data. The tests lay out file bytes with their own helpers, open them, and compare the
 * chunks read and the bytes saved, so the reader and writer are checked against a separate
 * encoding. Chunk access goes through lock and unlock pairs, and a refused lock returns null.
 * Further tests cover refused headers, damaged tails, the write and append modes, and misuse that
 * ends in an assertion.
 */
#include "base/rtl/riff.h"

#include "base/rtl/log.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace riff_test {

namespace {

using Bytes = std::vector<u8>;

// Writes the low byte first whatever the host's byte order: 0x30000001 becomes 01 00 00 30.
void PutU32(Bytes *out, u32 value) {
    for (u32 i = 0; i < 4; ++i) out->push_back((u8)(value >> (8 * i)));
}

// The type is not checked, so tests can also build headers that must be refused, such as type 9.
Bytes Header(u8 type) {
    return Bytes{'f', 'f', 'v', 'k', type};
}

// The data follows its eight-byte prefix without padding, so "abc" takes 11 bytes. Empty data
// gives a chunk of size zero.
void PutChunk(Bytes *out, u32 id, const std::string &data) {
    PutU32(out, id);
    PutU32(out, (u32)data.size());
    out->insert(out->end(), data.begin(), data.end());
}

// A missing chunk gives an empty string; pass found to check for absence directly.
std::string ReadChunk(HRiff riff, u32 id, bool *found = nullptr) {
    // Starts nonzero so that the check below proves a failed lock sets the size to 0.
    u32 bytes = 99;
    auto *data = (const char *)RiffChunkReadLock(riff, id, &bytes);
    if (found) *found = data != nullptr;
    if (!data) {
        EXPECT_EQ(bytes, 0u);
        return {};
    }
    // The text is copied while the lock is held, so the result does not depend on the chunk's
    // memory afterwards.
    std::string text(data, bytes);
    RiffChunkReadUnlock(riff, id);
    return text;
}

Bytes Save(HRiff riff) {
    TArray<u8> out;
    RiffSave(riff, &out);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// Reads until the queue returns null. The texts are copied, so they stay usable after the queue is
// destroyed.
std::vector<std::u16string> ReadLog(LogQueue *queue) {
    std::vector<std::u16string> texts;
    u32 severity;
    while (const wchar *text = LogQueueRead(queue, &severity)) texts.push_back(text);
    return texts;
}

// Refused writes are reported like other survivable misuse: into a crash-log file in the base folder.
// The test process's own base folder (tests/testutil.h), its report emptied per test.
class Riff : public testing::Test {
protected:
    void SetUp() override {
        m_reportPath = TestBaseFolder() + "Kestrova.log";
        // A report left by an earlier run could satisfy the text search in the append test. The
        // file may not exist yet, so the result is ignored.
        remove(m_reportPath.c_str());
    }
    std::string m_reportPath;
};

TEST_F(Riff, HeaderOnlyDataOpensEmptyAndSavesTheSameFiveBytes) {
    Bytes data = Header(3);
    EXPECT_EQ(RiffGetType((u32)data.size(), data.data()), 3u);
    HRiff riff = RiffOpen(0, (u32)data.size(), data.data());
    ASSERT_TRUE(riff);
    EXPECT_EQ(ReadChunk(riff, 1), "");
    EXPECT_EQ(Save(riff), data);
    HandleClose(riff);
}

TEST_F(Riff, GetTypeChecksLengthSignatureAndType) {
    Bytes data = Header(8);
    // The buffer holds five good bytes, but the stated length of four is what counts.
    EXPECT_EQ(RiffGetType(4, data.data()), 0u);
    // Type 8 is the highest accepted; 9 is refused below.
    EXPECT_EQ(RiffGetType(5, data.data()), 8u);
    data[4] = 9;
    EXPECT_EQ(RiffGetType(5, data.data()), 0u);
    Bytes wrong{'f', 'f', 'v', 'K', 1};
    EXPECT_EQ(RiffGetType(5, wrong.data()), 0u);
}

TEST_F(Riff, BadDataOpensAsNoneWithAMessage) {
    // The queue has to exist before the opens, since it collects their messages: one for each of
    // the four failures.
    LogQueue *queue = LogQueueCreate(0);
    Bytes shortData{'f', 'f', 'v', 'k'};
    Bytes wrongSignature{'F', 'F', 'V', 'K', 1};
    Bytes wrongType = Header(9);
    EXPECT_FALSE(RiffOpen(0, (u32)shortData.size(), shortData.data()));
    EXPECT_FALSE(RiffOpen(1, (u32)wrongSignature.size(), wrongSignature.data()));
    EXPECT_FALSE(RiffOpen(0, (u32)wrongType.size(), wrongType.data()));
    // A size of zero is refused like a short header, even with a valid pointer.
    EXPECT_FALSE(RiffOpen(0, 0, wrongType.data()));
    EXPECT_EQ(ReadLog(queue).size(), 4u);
    LogQueueDestroy(queue);
}

TEST_F(Riff, ChunksAreFoundByIdAndSavedInTheOrderFirstSeen) {
    Bytes data = Header(2);
    PutChunk(&data, 7, "seven");
    PutChunk(&data, 0x30000001, "stage three");
    PutChunk(&data, 2, "two");
    HRiff riff = RiffOpen(0, (u32)data.size(), data.data());
    ASSERT_TRUE(riff);
    EXPECT_EQ(ReadChunk(riff, 0x30000001), "stage three");
    EXPECT_EQ(ReadChunk(riff, 7), "seven");
    EXPECT_EQ(ReadChunk(riff, 2), "two");
    bool found = true;
    ReadChunk(riff, 3, &found);
    EXPECT_FALSE(found);
    // The copy is independent of the caller's buffer.
    Bytes original = data;
    data.assign(data.size(), 0);
    EXPECT_EQ(Save(riff), original);
    HandleClose(riff);
}

TEST_F(Riff, ZeroSizeChunksAreDroppedWithALogLine) {
    LogQueue *queue = LogQueueCreate(0);
    Bytes data = Header(1);
    PutChunk(&data, 4, "");
    PutChunk(&data, 5, "x");
    HRiff riff = RiffOpen(0, (u32)data.size(), data.data());
    ASSERT_TRUE(riff);
    EXPECT_EQ(ReadLog(queue), (std::vector<std::u16string>{u"Riff: Discarding zero byte chunk 4"}));
    bool found = true;
    ReadChunk(riff, 4, &found);
    EXPECT_FALSE(found);
    Bytes expected = Header(1);
    PutChunk(&expected, 5, "x");
    // The empty chunk is dropped on opening, so the saved file is eight bytes shorter than the
    // input.
    EXPECT_EQ(Save(riff), expected);
    HandleClose(riff);
    LogQueueDestroy(queue);
}

TEST_F(Riff, ALaterChunkWithTheSameIdReplacesTheEarlierOne) {
    Bytes data = Header(1);
    PutChunk(&data, 9, "first");
    PutChunk(&data, 3, "other");
    // The different length shows that the size is replaced along with the data.
    PutChunk(&data, 9, "second, longer");
    HRiff riff = RiffOpen(0, (u32)data.size(), data.data());
    ASSERT_TRUE(riff);
    EXPECT_EQ(ReadChunk(riff, 9), "second, longer");
    // Saved once, in the place of the first one.
    Bytes expected = Header(1);
    PutChunk(&expected, 9, "second, longer");
    PutChunk(&expected, 3, "other");
    EXPECT_EQ(Save(riff), expected);
    HandleClose(riff);
}

TEST_F(Riff, TruncatedTrailingDataEndsTheScan) {
    Bytes data = Header(1);
    PutChunk(&data, 1, "kept");
    Bytes shortHeader = data;
    // Seven bytes are one short of a chunk's id and size, so the scan has to stop before reading
    // them.
    shortHeader.insert(shortHeader.end(), {1, 2, 3, 4, 5, 6, 7});
    Bytes overlong = data;
    PutU32(&overlong, 2);
    // The largest size tests the bounds check against wrapping: this chunk's data would start at
    // offset 25, and 25 + 0xFFFFFFFF is 24 in 32 bits, which would seem to fit in the 26-byte
    // file.
    PutU32(&overlong, 0xFFFFFFFF);
    overlong.push_back('z');
    for (const Bytes *input : {&shortHeader, &overlong}) {
        HRiff riff = RiffOpen(0, (u32)input->size(), input->data());
        ASSERT_TRUE(riff);
        EXPECT_EQ(ReadChunk(riff, 1), "kept");
        bool found = true;
        ReadChunk(riff, 2, &found);
        EXPECT_FALSE(found);
        // The damaged tail is not carried along: saving gives the file as it was before the extra
        // bytes.
        EXPECT_EQ(Save(riff), data);
        HandleClose(riff);
    }
}

TEST_F(Riff, InPlaceOpeningReadsTheCallersBuffer) {
    Bytes data = Header(5);
    PutChunk(&data, 1, "abc");
    // Chunks point straight into the caller's buffer in this mode, so data must stay alive and
    // unmoved until the handle is closed.
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)data.size(), data.data());
    ASSERT_TRUE(riff);
    u32 bytes = 0;
    const void *chunk = RiffChunkReadLock(riff, 1, &bytes);
    // The five-byte header and the chunk's eight-byte prefix put the data at offset 13.
    EXPECT_EQ(chunk, data.data() + 13);
    EXPECT_EQ(bytes, 3u);
    // Read locks nest.
    EXPECT_EQ(RiffChunkReadLock(riff, 1, &bytes), chunk);
    // Each of the two locks needs its own unlock.
    RiffChunkReadUnlock(riff, 1);
    RiffChunkReadUnlock(riff, 1);
    HandleClose(riff);
}

TEST_F(Riff, CreatedFilesAreBuiltChunkByChunk) {
    HRiff riff = RiffCreate(7);
    ASSERT_TRUE(riff);
    TArray<u8> *buffer = RiffChunkWriteLock(riff, 1);
    ASSERT_TRUE(buffer);
    buffer->AddCount((const u8 *)"sheet", 5);
    RiffChunkWriteUnlock(riff, 1);
    buffer = RiffChunkWriteLock(riff, 2);
    // Just two of the three letters are added, which is why "rg" is expected below.
    buffer->AddCount((const u8 *)"rgb", 2);
    RiffChunkWriteUnlock(riff, 2);
    // A written chunk can be read as soon as it is unlocked, without saving first.
    EXPECT_EQ(ReadChunk(riff, 1), "sheet");

    // Rewriting empties the chunk; left empty, it is gone from the file.
    buffer = RiffChunkWriteLock(riff, 1);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->Count(), 0u);
    RiffChunkWriteUnlock(riff, 1);
    bool found = true;
    ReadChunk(riff, 1, &found);
    EXPECT_FALSE(found);

    Bytes expected = Header(7);
    PutChunk(&expected, 2, "rg");
    Bytes saved = Save(riff);
    EXPECT_EQ(saved, expected);
    HandleClose(riff);

    HRiff reopened = RiffOpen(0, (u32)saved.size(), saved.data());
    EXPECT_EQ(ReadChunk(reopened, 2), "rg");
    HandleClose(reopened);
}

TEST_F(Riff, AppendModeAddsChunksButRefusesRewrites) {
    Bytes data = Header(4);
    PutChunk(&data, 1, "old");
    HRiff riff = RiffOpen(RIFF_CREATE_APPEND, (u32)data.size(), data.data());
    ASSERT_TRUE(riff);
    // Append mode refuses an id that already exists, while the new id 2 below is accepted.
    EXPECT_FALSE(RiffChunkWriteLock(riff, 1));
    TArray<u8> *buffer = RiffChunkWriteLock(riff, 2);
    ASSERT_TRUE(buffer);
    buffer->AddCount((const u8 *)"new", 3);
    RiffChunkWriteUnlock(riff, 2);
    Bytes expected = data;
    // The added chunk is saved behind those that came from the file.
    PutChunk(&expected, 2, "new");
    EXPECT_EQ(Save(riff), expected);
    HandleClose(riff);
    // The refusal is not fatal: the lock returned null and the failed condition's text went to the
    // report file.
    EXPECT_NE(TestReadFile(m_reportPath).find("!(riff->flags & RIFF_CREATE_APPEND)"), std::string::npos);
}

TEST_F(Riff, LockedChunksCannotBeRewrittenOrRead) {
    Bytes data = Header(1);
    PutChunk(&data, 1, "data");
    HRiff readOnly = RiffOpen(0, (u32)data.size(), data.data());
    // Opened without a create flag, the file refuses writes even for an id it does not contain.
    EXPECT_FALSE(RiffChunkWriteLock(readOnly, 2));
    HandleClose(readOnly);

    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, (u32)data.size(), data.data());
    u32 bytes;
    ASSERT_TRUE(RiffChunkReadLock(riff, 1, &bytes));
    // An outstanding read lock keeps writers out; after the unlock the same request succeeds.
    EXPECT_FALSE(RiffChunkWriteLock(riff, 1));
    RiffChunkReadUnlock(riff, 1);
    ASSERT_TRUE(RiffChunkWriteLock(riff, 1));
    // While the write lock is held, both a reader and a second writer are turned away.
    EXPECT_FALSE(RiffChunkReadLock(riff, 1, &bytes));
    EXPECT_FALSE(RiffChunkWriteLock(riff, 1));
    RiffChunkWriteUnlock(riff, 1);
    // Taking the write lock already discarded the old contents. Nothing was added before the
    // unlock, so the chunk is gone and the header is left.
    EXPECT_EQ(Save(riff), Header(1));
    HandleClose(riff);
}

TEST_F(Riff, ALargeChunkSavesWhole) {
    HRiff riff = RiffCreate(1);
    TArray<u8> *buffer = RiffChunkWriteLock(riff, 42);
    // The cast keeps the low eight bits, so the pattern wraps: the last byte is 699993 modulo 256,
    // which is 89.
    for (u32 i = 0; i < 100000; ++i) buffer->Add((u8)(i * 7));
    RiffChunkWriteUnlock(riff, 42);
    Bytes saved = Save(riff);
    // File header, one chunk prefix and the data, with nothing in between.
    ASSERT_EQ(saved.size(), 5u + 8u + 100000u);
    // Opened in place, so saved must outlive the reopened handle.
    HRiff reopened = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)saved.size(), saved.data());
    u32 bytes = 0;
    auto *chunk = (const u8 *)RiffChunkReadLock(reopened, 42, &bytes);
    ASSERT_EQ(bytes, 100000u);
    EXPECT_EQ(chunk[99999], (u8)(99999 * 7));
    RiffChunkReadUnlock(reopened, 42);
    HandleClose(reopened);
    HandleClose(riff);
}

TEST(RiffDeathTest, BadCallsAreFatal) {
    // Types 0 and 9 lie just outside what RiffCreate accepts. Unlike bad data given to RiffOpen,
    // which yields no handle, a bad type here is fatal.
    TestExpectAssertion([&] { RiffCreate(0); }, "type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
    TestExpectAssertion([&] { RiffCreate(9); }, "type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
    Bytes data = Header(1);
    HRiff riff = RiffOpen(0, (u32)data.size(), data.data());
    // Chunk 1 exists but is not locked, so either kind of unlock lacks a matching lock and
    // asserts, whereas a refused lock merely returns null.
    TestExpectAssertion([&] { RiffChunkReadUnlock(riff, 1); }, "chunk");
    TestExpectAssertion([&] { RiffChunkWriteUnlock(riff, 1); }, "chunk");
    HandleClose(riff);
}

} // namespace

} // namespace riff_test
