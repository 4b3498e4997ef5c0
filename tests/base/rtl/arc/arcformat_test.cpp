/*
 * Checks the archive format's records on byte buffers in memory: header, entry table (MFT), file
 * directory and stream trailers. MftBuilder and HeaderBytes produce well-formed bytes with
 * matching CRCs, and the tests hand these to the accept and parse functions, mostly after spoiling
 * one thing. Where a structural rule is under test, the CRC is computed again after the change,
 * since otherwise a stale CRC alone could explain the rejection. Each test builds its own data, so
 * the order in which they run does not matter.
 */
#include "base/rtl/arc/arcformat.h"
#include "base/rtl/crc.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace arcformat_test {

namespace {

// An MFT as the writer lays it out: the reserved entries, file entries added by the test, and entry 3
// describing the MFT itself at mftOffset with its CRC.
struct MftBuilder {
    // Tests append to this vector, so the first file added becomes entry 16 and the links in the
    // test tables can name fixed indexes.
    std::vector<ArcEntry> m_entries = std::vector<ArcEntry>(INDEX_FIRST_FILE);
    u64 m_mftOffset = 512;

    MftBuilder() {
        // Flags 3 is the used bit (1) plus the first-stream bit (2). Entry 0 is left out because
        // Build() fills it with the descriptor.
        for (u32 i = INDEX_HEADER; i <= INDEX_MFT; ++i) m_entries[i].flags = 3;
        m_entries[INDEX_HEADER].size = ARC_HEADER_BYTES;
    }
    // Rewrites entry 0 and entry 3 in m_entries on each call, so changes a test makes to their
    // fields before the call are lost. The CRC comes last because it has to cover the final count,
    // offset and size.
    std::vector<u8> Build(u32 generation = 1) {
        u32 count = (u32)m_entries.size();
        ArcDescriptorSet(&m_entries[0], {ARC_MFT_SIGNATURE, generation, 0, count});
        m_entries[INDEX_MFT].offset = m_mftOffset;
        m_entries[INDEX_MFT].size = count * ARC_ENTRY_BYTES;
        m_entries[INDEX_MFT].crc = ArcMftCrc(m_entries.data(), count);
        std::vector<u8> bytes(count * ARC_ENTRY_BYTES);
        ArcMftPack(m_entries.data(), count, bytes.data());
        return bytes;
    }
    // Judges the packed bytes, not m_entries, and drops the loaded table. Only table bytes are
    // passed, so the CRCs that file entries give for their data cannot be checked here and may be
    // arbitrary.
    bool Accept(const std::vector<u8> &bytes, u64 fileSize = 1 << 20) {
        TArray<ArcEntry> loaded;
        return ArcMftAccept(bytes.data(), m_mftOffset, (u32)bytes.size(), fileSize, ARC_BLOCK_SIZE_DEFAULT,
                            &loaded);
    }
};

// The defaults describe the smallest table, 16 entries of 24 bytes = 384, at offset 512. The CRC
// is set for whatever block size is asked for, so a bad size is not turned down for a wrong CRC.
std::vector<u8> HeaderBytes(u32 blockSize, u64 mftOffset = 512, u32 mftSize = 384) {
    ArcHeader header{ARC_SIGNATURE, ARC_HEADER_BYTES, blockSize, 0, mftOffset, mftSize, 0};
    header.m_headerCrc = ArcHeaderCrc(header);
    std::vector<u8> bytes(ARC_HEADER_BYTES);
    ArcHeaderPack(header, bytes.data());
    return bytes;
}

TEST(ArcFormat, RecordsHaveTheirDiskLayout) {
    std::vector<u8> header = HeaderBytes(0x200, 0x1122334455667788ull, 384);
    // The block size 0x200 is stored low byte first as 00 02 00 00 in bytes 8-11, after the
    // signature and the header length 0x20.
    EXPECT_EQ(0, memcmp(header.data(), "3KV\x1A\x20\0\0\0\0\x02\0\0", 12));
    EXPECT_EQ(0x88, header[16]);
    EXPECT_EQ(0x11, header[23]);
    // Nearly every byte differs, so a swapped field or a wrong byte order shows up in the
    // comparison below.
    ArcEntry entry{0x0102030405060708ull, 0x0A0B0C0D, 0x1234, 3, 7, 0x20, 0xDEADBEEF};
    u8 bytes[ARC_ENTRY_BYTES];
    ArcEntryPack(entry, bytes);
    const u8 expected[ARC_ENTRY_BYTES] = {8,    7,    6, 5, 4,    3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A,
                                          0x34, 0x12, 3, 7, 0x20, 0, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE};
    EXPECT_EQ(0, memcmp(bytes, expected, sizeof(bytes)));
    ArcEntry back;
    ArcEntryUnpack(bytes, &back);
    EXPECT_EQ(0, memcmp(&entry, &back, sizeof(entry)));
    // The descriptor takes the place of an ordinary entry: signature, generation 5, a zero, then
    // the count 16 at byte 12. The last eight bytes must come out zero although the entry held
    // 0x20 and 0xDEADBEEF there before.
    ArcDescriptorSet(&entry, {ARC_MFT_SIGNATURE, 5, 0, 16});
    ArcEntryPack(entry, bytes);
    EXPECT_EQ(0, memcmp(bytes, "Mft\x1A\x05\0\0\0\0\0\0\0\x10\0\0\0\0\0\0\0\0\0\0\0", 24));
    // The generation after the largest value is 1, so the sequence skips 0 when it wraps.
    EXPECT_EQ(1u, ArcNextGeneration(0xFFFFFFFF));
    EXPECT_EQ(1u, ArcNextGeneration(0));
}

TEST(ArcFormat, HeaderChecks) {
    ArcHeader header;
    EXPECT_TRUE(ArcHeaderAccept(HeaderBytes(0x200).data(), 32, &header));
    EXPECT_EQ(512u, header.m_mftOffset);
    EXPECT_TRUE(ArcHeaderAccept(HeaderBytes(1).data(), 32, &header));
    EXPECT_TRUE(ArcHeaderAccept(HeaderBytes(0x10000).data(), 32, &header));
    EXPECT_FALSE(ArcHeaderAccept(HeaderBytes(0x200).data(), 31, &header));
    // Zero, a number that is no power of two, and twice the largest size accepted above.
    for (u32 blockSize : {0u, 3u, 0x20000u})
        EXPECT_FALSE(ArcHeaderAccept(HeaderBytes(blockSize).data(), 32, &header));
    std::vector<u8> bad = HeaderBytes(0x200);
    bad[0] = 'X';
    EXPECT_FALSE(ArcHeaderAccept(bad.data(), 32, &header));
    bad = HeaderBytes(0x200);
    // Byte 12 is where the stored CRC begins, so here the covered bytes are intact and the CRC
    // itself is wrong.
    bad[12] ^= 1;
    EXPECT_FALSE(ArcHeaderAccept(bad.data(), 32, &header));
    // The rewritable tail is outside the CRC.
    bad = HeaderBytes(0x200);
    bad[28] = 3;
    EXPECT_TRUE(ArcHeaderAccept(bad.data(), 32, &header));
}

TEST(ArcFormat, MftChecks) {
    MftBuilder fresh;
    std::vector<u8> bytes = fresh.Build();
    EXPECT_EQ(ARC_MFT_FIXED_BYTES, bytes.size());
    EXPECT_TRUE(fresh.Accept(bytes));
    // The table fills bytes 512 to 895 and needs a file of at least 896 bytes; this one has 895.
    EXPECT_FALSE(fresh.Accept(bytes, 512 + 383)); // passes the end of the file

    // A count of 15 and a size that is not a multiple of 24 are rejected even with a matching CRC.
    MftBuilder small;
    // Build() takes the count from the vector, so descriptor, size and CRC all agree on 15 and
    // only the minimum of 16 is broken.
    small.m_entries.pop_back();
    std::vector<u8> fifteen = small.Build();
    EXPECT_FALSE(small.Accept(fifteen));
    std::vector<u8> ragged = bytes;
    ragged.push_back(0);
    EXPECT_FALSE(fresh.Accept(ragged));
    // Entry 3 pointing elsewhere, with the CRC made to match.
    MftBuilder elsewhere;
    // Called for what it writes into m_entries; the bytes are not needed. The table is then packed
    // by hand, because a second Build() would put the offset back to 512, which is also what
    // Accept() passes as the real position.
    elsewhere.Build();
    elsewhere.m_entries[INDEX_MFT].offset = 1024;
    elsewhere.m_entries[INDEX_MFT].crc = ArcMftCrc(elsewhere.m_entries.data(), 16);
    std::vector<u8> moved(ARC_MFT_FIXED_BYTES);
    ArcMftPack(elsewhere.m_entries.data(), 16, moved.data());
    EXPECT_FALSE(elsewhere.Accept(moved));
    // A flipped bit anywhere but entry 3's CRC.
    std::vector<u8> flipped = bytes;
    // The last byte of the table belongs to entry 15, a reserved entry that is not in use, so the
    // CRC has to cover such entries too.
    flipped[ARC_MFT_FIXED_BYTES - 1] ^= 0x10;
    EXPECT_FALSE(fresh.Accept(flipped));
}

TEST(ArcFormat, MftRangesAndChains) {
    // The numbers in the names are entry indexes: offset16 and next16 go into the first file
    // entry, offset17 and next17 into the second. A next of 0 ends the chain.
    struct Case {
        const char *name;
        u64 offset16;
        u32 next16;
        u64 offset17;
        u32 next17;
        bool accepted;
    } cases[] = {
        {"two files", 1024, 0, 1536, 0, true},
        {"chain", 1024, 17, 1536, 0, true},
        {"unaligned", 1000, 0, 1536, 0, false},
        {"overlap in a block", 1024, 0, 1024 + 512, 0, true},
        {"overlap", 1024, 0, 1024, 0, false},
        {"over the MFT", 512, 0, 1536, 0, false},
        {"link to itself", 1024, 16, 1536, 0, false},
        {"link to reserved", 1024, 3, 1536, 0, false},
        {"link past the end", 1024, 18, 1536, 0, false},
        {"cycle", 1024, 17, 1536, 16, false},
        {"past the file", 1024, 0, 1 << 20, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MftBuilder b;
        // With two files the table has 18 entries, 432 bytes at 512 to 943, so a file at 512
        // collides with it, and 18 is the first index past the end. The 100 bytes at 1024 end
        // before 1536, so a second range there is clear of them.
        b.m_entries.push_back({c.offset16, 100, 0, 3, 0, c.next16, 1});
        b.m_entries.push_back({c.offset17, 512, 0, 1, 1, c.next17, 2});
        EXPECT_EQ(c.accepted, b.Accept(b.Build()));
    }
}

// Each chain belongs to one file: its links lead to used entries that are no file's first and that no
// other entry names, and it ends. An entry no chain reaches (it cannot come from a writer) is let be.
TEST(ArcFormat, ChainsBelongToOneFile) {
    struct Case {
        const char *name;
        std::vector<ArcEntry> files; // entries 16 up: {offset, size, extra, flags, stream, next, crc}
        bool accepted;
    } cases[] = {
        {"chain of three",
         {{0, 0, 0, 3, 0, 18, 0}, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 4, 19, 0}, {0, 0, 0, 1, 2, 0, 0}},
         true},
        {"entry nothing names", {{0, 0, 0, 3, 0, 0, 0}, {0, 0, 0, 1, 1, 0, 0}}, true},
        {"into an entry not used", {{0, 0, 0, 3, 0, 17, 0}, {0, 0, 0, 0, 1, 0, 0}}, false},
        {"into a free entry's first flag", {{0, 0, 0, 3, 0, 17, 0}, {0, 0, 0, 2, 1, 0, 0}}, false},
        {"into another file's first", {{0, 0, 0, 3, 0, 17, 0}, {0, 0, 0, 3, 0, 0, 0}}, false},
        {"two files share an entry",
         {{0, 0, 0, 3, 0, 18, 0}, {0, 0, 0, 3, 0, 18, 0}, {0, 0, 0, 1, 1, 0, 0}},
         false},
        {"two links in one chain",
         {{0, 0, 0, 3, 0, 17, 0}, {0, 0, 0, 1, 1, 18, 0}, {0, 0, 0, 1, 2, 17, 0}},
         false},
        {"cycle no file reaches",
         {{0, 0, 0, 3, 0, 0, 0}, {0, 0, 0, 1, 1, 18, 0}, {0, 0, 0, 1, 2, 17, 0}},
         false},
        {"entry naming itself", {{0, 0, 0, 3, 0, 0, 0}, {0, 0, 0, 1, 1, 17, 0}}, false},
        {"one stream twice in a chain", {{0, 0, 0, 3, 4, 17, 0}, {0, 0, 0, 1, 4, 0, 0}}, false},
        {"one stream in two files", {{0, 0, 0, 3, 4, 0, 0}, {0, 0, 0, 3, 4, 0, 0}}, true},
        {"past the table", {{0, 0, 0, 3, 0, 18, 0}, {0, 0, 0, 1, 1, 0, 0}}, false},
        {"a free entry's link is not walked", {{0, 0, 0, 3, 0, 0, 0}, {0, 0, 0, 0, 0, 16, 0}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MftBuilder b;
        // Offsets and sizes are all 0 in these cases, which keeps the range rules out of play and
        // leaves the links, flags and stream numbers to decide.
        b.m_entries.insert(b.m_entries.end(), c.files.begin(), c.files.end());
        EXPECT_EQ(c.accepted, b.Accept(b.Build()));
    }
}

TEST(ArcFormat, HeaderTailCheck) {
    std::vector<u8> bytes = HeaderBytes(0x200, 0x1234600, 24 * 40);
    ArcHeader header;
    ArcHeaderUnpack(bytes.data(), &header);
    EXPECT_EQ(ARC_TAIL_SOUND, ArcHeaderGetTailState(header));
    // Packing fills in the check although HeaderBytes passes flags of 0. It must not be zero here,
    // since a zero check is read as a header that has none.
    EXPECT_NE(0u, header.m_flags >> ARC_HEADER_CHECK_SHIFT);
    // Covers bytes 16-31: table offset, table size, flags and the check itself. Bit 133, for
    // example, is byte 16 with mask 0x20.
    for (u32 bit = 16 * 8; bit < 32 * 8; ++bit) {
        std::vector<u8> flipped = bytes;
        flipped[bit / 8] ^= (u8)(1 << (bit % 8));
        ArcHeaderUnpack(flipped.data(), &header);
        EXPECT_NE(ARC_TAIL_SOUND, ArcHeaderGetTailState(header)) << "bit " << bit;
        // The CRC of bytes 0-11 does not see the tail.
        EXPECT_TRUE(ArcHeaderAccept(flipped.data(), 32, &header));
    }
    // A header written before the check existed: taken as it stands.
    memset(bytes.data() + 29, 0, 3);
    ArcHeaderUnpack(bytes.data(), &header);
    EXPECT_EQ(ARC_TAIL_UNCHECKED, ArcHeaderGetTailState(header));
    // With the check bytes at zero, a change to the low flag byte goes unnoticed by the check, and
    // its bit 0 still reports a modification in progress.
    bytes[28] = 1;
    ArcHeaderUnpack(bytes.data(), &header);
    EXPECT_EQ(ARC_TAIL_UNCHECKED, ArcHeaderGetTailState(header));
    EXPECT_TRUE(header.IsModificationInProgress());
}

TEST(ArcFormat, DirectoryChecks) {
    // Id 7 appears twice, which is allowed because its second index is 0. Two ids may share entry
    // 16, and an index of -1 has to survive loading with its sign.
    ArcDirSlot slots[] = {{7, 16}, {0, 0}, {8, 16}, {9, -1}, {7, 0}};
    u8 bytes[sizeof(slots)];
    ArcDirectoryPack(slots, 5, bytes);
    ArcEntry entry{1024, sizeof(bytes), 0, 3, 0, 0, CrcCompute(0, bytes, sizeof(bytes))};
    TArray<ArcDirSlot> loaded;
    ASSERT_TRUE(ArcDirectoryAccept(bytes, entry, &loaded));
    ASSERT_EQ(5u, loaded.Count());
    EXPECT_EQ(-1, loaded[3].mftIndex);
    EXPECT_EQ(7u, loaded[4].fileId);

    ArcEntry badCrc = entry;
    badCrc.crc ^= 1;
    EXPECT_FALSE(ArcDirectoryAccept(bytes, badCrc, &loaded));
    ArcEntry trailer = entry;
    // A directory entry may not claim trailer bytes, even when its size and CRC are right.
    trailer.extraBytes = 8;
    EXPECT_FALSE(ArcDirectoryAccept(bytes, trailer, &loaded));
    ArcEntry ragged = entry;
    // Slots take 8 bytes, so 12 is one and a half. The CRC is taken over just those 12 bytes to
    // leave the size as the only fault.
    ragged.size = 12;
    ragged.crc = CrcCompute(0, bytes, 12);
    EXPECT_FALSE(ArcDirectoryAccept(bytes, ragged, &loaded));
    // A file id named twice with an MFT index above 0.
    slots[4].mftIndex = 17;
    // Id 7 now names both 16 and 17. Packing and CRC are redone so that the duplicate is what gets
    // rejected.
    ArcDirectoryPack(slots, 5, bytes);
    entry.crc = CrcCompute(0, bytes, sizeof(bytes));
    EXPECT_FALSE(ArcDirectoryAccept(bytes, entry, &loaded));
}

TEST(ArcFormat, Trailers) {
    // A trailer is a run of records, each a 16-bit size that counts its own 4-byte head, a 16-bit
    // type whose top bit marks it as required, then data. In "compressed" that reads as size 8,
    // type 0x8001 and 0x2710 = 10000 unpacked bytes. Unknown optional records are stepped over,
    // and the sizes must add up to the trailer's exact length.
    struct Case {
        const char *name;
        std::vector<u8> trailer;
        ArcTrailerResult result;
        u32 size;
    } cases[] = {
        {"none", {}, ARC_STREAM_PLAIN, 0},
        {"compressed", {8, 0, 1, 0x80, 0x10, 0x27, 0, 0}, ARC_STREAM_COMPRESSED, 10000},
        {"stored plainly", {8, 0, 1, 0x80, 0, 0, 0, 0}, ARC_STREAM_PLAIN, 0},
        {"optional record", {6, 0, 5, 0, 1, 2, 8, 0, 1, 0x80, 9, 0, 0, 0}, ARC_STREAM_COMPRESSED, 9},
        {"unknown required", {4, 0, 2, 0x80}, ARC_STREAM_CORRUPT, 0},
        {"compressed of 12", {12, 0, 1, 0x80, 9, 0, 0, 0, 0, 0, 0, 0}, ARC_STREAM_CORRUPT, 0},
        {"short of the end", {8, 0, 1, 0x80, 9, 0, 0, 0, 0}, ARC_STREAM_CORRUPT, 0},
        {"past the end", {10, 0, 1, 0, 9, 0, 0, 0}, ARC_STREAM_CORRUPT, 0},
        {"size below head", {2, 0, 1, 0}, ARC_STREAM_CORRUPT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Four data bytes come first, so the parser has to find the trailer by counting back from
        // the end.
        std::vector<u8> stored = {'d', 'a', 't', 'a'};
        stored.insert(stored.end(), c.trailer.begin(), c.trailer.end());
        // No case expects 77, so a size the parser failed to set would be noticed. After a corrupt
        // result the size is not looked at.
        u32 size = 77;
        EXPECT_EQ(c.result, ArcTrailerParse(stored.data(), (u32)stored.size(), (u32)c.trailer.size(), &size));
        if (c.result != ARC_STREAM_CORRUPT) {
            EXPECT_EQ(c.size, size);
        }
    }
    u8 record[8];
    EXPECT_EQ(8u, ArcTrailerWriteCompressed(record, 0x01020304));
    EXPECT_EQ(0, memcmp(record, "\x08\x00\x01\x80\x04\x03\x02\x01", 8));
    u32 size;
    // A trailer of 9 bytes cannot fit in 8 stored ones; subtracting the two as unsigned numbers
    // would wrap around.
    EXPECT_EQ(ARC_STREAM_CORRUPT, ArcTrailerParse(record, 8, 9, &size));
}

TEST(ArcFormat, FindStreamWalksTheChain) {
    // The streams are chained in the order 0, 4, 2, so a search that expected rising numbers would
    // stop at 4 and miss 2.
    MftBuilder b;
    b.m_entries.push_back({1024, 10, 0, 3, 0, 18, 0}); // 16: stream 0 -> 18
    b.m_entries.push_back({0, 0, 0, 0, 0, 0, 0});      // 17: free
    b.m_entries.push_back({1536, 10, 0, 1, 4, 19, 0}); // 18: stream 4 -> 19
    b.m_entries.push_back({0, 0, 0, 1, 2, 0, 0});      // 19: stream 2, empty
    // Checked first so that the lookups below run on a table whose chain is known to end.
    ASSERT_TRUE(b.Accept(b.Build()));
    EXPECT_EQ(16u, ArcFindStream(b.m_entries.data(), 20, 16, 0));
    EXPECT_EQ(18u, ArcFindStream(b.m_entries.data(), 20, 16, 4));
    EXPECT_EQ(19u, ArcFindStream(b.m_entries.data(), 20, 16, 2));
    // Returning 0 for a missing stream is unambiguous, because entry 0 is the descriptor and can
    // never be a file's stream.
    EXPECT_EQ(0u, ArcFindStream(b.m_entries.data(), 20, 16, 1));
}

} // namespace

} // namespace arcformat_test
