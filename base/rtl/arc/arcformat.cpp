/*
 * Converts an archive's header, entry table, directory and stream trailers to and from
 * little-endian bytes, and decides whether bytes read back are consistent enough to use. Reading
 * runs from ArcHeaderAccept, whose header gives the table's offset and size, to ArcMftAccept,
 * whose entries describe the directory and streams that ArcDirectoryAccept and ArcTrailerParse
 * take. When writing, the CRC fields must be filled in before packing, because the pack functions
 * copy them as they stand; only the header's tail check is computed during the pack. The functions
 * do no file I/O and work on buffers the caller provides.
 */
#include "base/rtl/arc/arcformat.h"

#include "base/core/assert.h"
#include "base/rtl/crc.h"

#include <algorithm>
#include <cstring>

namespace {

void Put16(u8 *p, u16 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}
void Put32(u8 *p, u32 v) {
    // Lowest byte first whatever the host's byte order or the pointer's alignment: 0x11223344
    // becomes 44 33 22 11.
    for (u32 i = 0; i < 4; ++i) p[i] = (u8)(v >> (8 * i));
}
void Put64(u8 *p, u64 v) {
    for (u32 i = 0; i < 8; ++i) p[i] = (u8)(v >> (8 * i));
}
u16 Get16(const u8 *p) {
    return (u16)(p[0] | (p[1] << 8));
}
u32 Get32(const u8 *p) {
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}
u64 Get64(const u8 *p) {
    return (u64)Get32(p) | ((u64)Get32(p + 4) << 32);
}

// Entries 1-3 always read as used first streams with no trailer and no chain.
bool IsReservedEntrySound(const ArcEntry &entry) {
    return !entry.extraBytes && (entry.flags & 3) == 3 && !entry.stream && !entry.nextStream;
}

// The links of the used file entries: each stays inside the file part of the table and leads to a used
// entry that is no file's first and that no other entry names. Each chain then belongs to one file, and a
// walk from an entry nothing names ends; the named entries no such walk reaches lie on cycles. Along each
// walk every stream number appears once.
bool AreChainsSound(const ArcEntry *entries, u32 count) {
    constexpr u8 NAMED = 1;
    constexpr u8 REACHED = 2;
    TArray<u8> state;
    state.SetCount(count);
    memset(state.Ptr(), 0, count);
    auto used = [&](u32 i) { return (entries[i].flags & FLAG_ENTRY_USED) != 0; };
    for (u32 i = INDEX_FIRST_FILE; i < count; ++i) {
        u32 next = entries[i].nextStream;
        // Links of unused entries are ignored; a link of 0 ends a chain.
        if (!used(i) || !next) continue;
        if (next < INDEX_FIRST_FILE || next >= count || !used(next)) return false;
        // A state already set means a second entry names the same one, so two chains would merge.
        if ((entries[next].flags & FLAG_FIRST_STREAM) || state[next]) return false;
        state[next] = NAMED;
    }
    for (u32 i = INDEX_FIRST_FILE; i < count; ++i) {
        if (!used(i) || state[i]) continue;
        // One bit for each of the 256 stream numbers: stream 70 is bit 6 of word 1.
        u64 streams[4] = {};
        for (u32 at = i; at; at = entries[at].nextStream) {
            u8 stream = entries[at].stream;
            if (streams[stream / 64] & (1ull << (stream % 64))) return false;
            streams[stream / 64] |= 1ull << (stream % 64);
            state[at] = REACHED;
        }
    }
    // Two entries that name each other are both NAMED, so no walk starts at either and they are
    // still NAMED here.
    for (u32 i = INDEX_FIRST_FILE; i < count; ++i) {
        if (state[i] == NAMED) return false;
    }
    return true;
}

} // namespace

// Reads the table's first entry as four 32-bit words by way of its packed form. The count overlays
// extraBytes, flags and stream, so those fields mean nothing in that entry.
ArcDescriptor ArcDescriptorGet(const ArcEntry &entry) {
    u8 bytes[ARC_ENTRY_BYTES];
    ArcEntryPack(entry, bytes);
    return {Get32(bytes), Get32(bytes + 4), Get32(bytes + 8), Get32(bytes + 12)};
}

void ArcDescriptorSet(ArcEntry *entry, const ArcDescriptor &descriptor) {
    // Zeroed because the descriptor fills only the first 16 bytes; the rest become nextStream and
    // crc, which the table CRC covers.
    u8 bytes[ARC_ENTRY_BYTES] = {};
    Put32(bytes, descriptor.signature);
    Put32(bytes + 4, descriptor.generation);
    Put32(bytes + 8, descriptor.reserved);
    Put32(bytes + 12, descriptor.count);
    ArcEntryUnpack(bytes, entry);
}

u32 ArcNextGeneration(u32 generation) {
    // Wraps to 1, so 0 is never the result.
    return generation == 0xFFFFFFFF ? 1 : generation + 1;
}

void ArcHeaderPack(const ArcHeader &header, u8 bytes[ARC_HEADER_BYTES]) {
    Put32(bytes, header.m_signature);
    Put32(bytes + 4, header.m_headerSize);
    Put32(bytes + 8, header.m_blockSize);
    Put32(bytes + 12, header.m_headerCrc);
    Put64(bytes + 16, header.m_mftOffset);
    Put32(bytes + 24, header.m_mftSize);
    // Computed afresh from the offset, size and flag bits; check bits left in m_flags by an unpack
    // are masked off and never written back stale.
    u32 check = ArcHeaderTailCheck(header) << ARC_HEADER_CHECK_SHIFT;
    Put32(bytes + 28, (header.m_flags & ARC_HEADER_FLAG_BITS) | check);
}

u32 ArcHeaderTailCheck(const ArcHeader &header) {
    u8 bytes[13];
    Put64(bytes, header.m_mftOffset);
    Put32(bytes + 8, header.m_mftSize);
    bytes[12] = (u8)(header.m_flags & ARC_HEADER_FLAG_BITS);
    u32 check = CrcCompute(0, bytes, sizeof(bytes)) >> ARC_HEADER_CHECK_SHIFT;
    // A stored 0 means that the header carries no check, so a computed 0 is stored as 1.
    return check ? check : 1;
}

ArcHeaderTailState ArcHeaderGetTailState(const ArcHeader &header) {
    u32 stored = header.m_flags >> ARC_HEADER_CHECK_SHIFT;
    if (!stored) return ARC_TAIL_UNCHECKED;
    return stored == ArcHeaderTailCheck(header) ? ARC_TAIL_SOUND : ARC_TAIL_DAMAGED;
}

void ArcHeaderUnpack(const u8 bytes[ARC_HEADER_BYTES], ArcHeader *header) {
    header->m_signature = Get32(bytes);
    header->m_headerSize = Get32(bytes + 4);
    header->m_blockSize = Get32(bytes + 8);
    header->m_headerCrc = Get32(bytes + 12);
    header->m_mftOffset = Get64(bytes + 16);
    header->m_mftSize = Get32(bytes + 24);
    header->m_flags = Get32(bytes + 28);
}

// The byte offsets must match ArcEntryUnpack, and the descriptor functions depend on them too.
// Packing field by field keeps struct padding out of the file and the CRC.
void ArcEntryPack(const ArcEntry &entry, u8 bytes[ARC_ENTRY_BYTES]) {
    Put64(bytes, entry.offset);
    Put32(bytes + 8, entry.size);
    Put16(bytes + 12, entry.extraBytes);
    bytes[14] = entry.flags;
    bytes[15] = entry.stream;
    Put32(bytes + 16, entry.nextStream);
    Put32(bytes + 20, entry.crc);
}

void ArcEntryUnpack(const u8 bytes[ARC_ENTRY_BYTES], ArcEntry *entry) {
    entry->offset = Get64(bytes);
    entry->size = Get32(bytes + 8);
    entry->extraBytes = Get16(bytes + 12);
    entry->flags = bytes[14];
    entry->stream = bytes[15];
    entry->nextStream = Get32(bytes + 16);
    entry->crc = Get32(bytes + 20);
}

void ArcMftPack(const ArcEntry *entries, u32 count, u8 *bytes) {
    for (u32 i = 0; i < count; ++i) ArcEntryPack(entries[i], bytes + i * ARC_ENTRY_BYTES);
}

void ArcDirectoryPack(const ArcDirSlot *slots, u32 count, u8 *bytes) {
    for (u32 i = 0; i < count; ++i) {
        Put32(bytes + i * ARC_SLOT_BYTES, slots[i].fileId);
        // The signed index is stored as its bit pattern: -1 is written as 0xFFFFFFFF and
        // ArcDirectoryAccept casts it back.
        Put32(bytes + i * ARC_SLOT_BYTES + 4, (u32)slots[i].mftIndex);
    }
}

u32 ArcHeaderCrc(const ArcHeader &header) {
    u8 bytes[ARC_HEADER_BYTES];
    ArcHeaderPack(header, bytes);
    // Covers signature, header size and block size only. The CRC field starts at byte 12, so its
    // current value does not matter.
    return CrcCompute(0, bytes, 12);
}

u32 ArcMftCrc(const ArcEntry *entries, u32 count) {
    ASSERT(count > INDEX_MFT);
    u32 crc = 0;
    u8 bytes[ARC_ENTRY_BYTES];
    for (u32 i = 0; i < count; ++i) {
        // This entry holds the resulting CRC, so it cannot be part of the sum. Its offset and size
        // are compared directly in ArcMftAccept instead.
        if (i == INDEX_MFT) continue;
        ArcEntryPack(entries[i], bytes);
        crc = CrcCompute(crc, bytes, ARC_ENTRY_BYTES);
    }
    return crc;
}

bool ArcIsBlockSizeValid(u32 blockSize) {
    // A power of two shares no bit with its predecessor: 0x200 & 0x1FF is 0, while 0x300 & 0x2FF
    // leaves 0x200. Zero would pass that test and is refused first.
    return blockSize && !(blockSize & (blockSize - 1)) && blockSize <= ARC_BLOCK_SIZE_MAX;
}

// Needs ARC_HEADER_BYTES readable bytes once fileSize allows them. Table offset, size and flags
// are outside this CRC; ArcHeaderGetTailState judges them separately. The header may be filled in
// even when the result is false.
bool ArcHeaderAccept(const u8 *bytes, u64 fileSize, ArcHeader *header) {
    if (fileSize < ARC_HEADER_BYTES) return false;
    ArcHeaderUnpack(bytes, header);
    if (header->m_signature != ARC_SIGNATURE) return false;
    if (header->m_headerSize < ARC_HEADER_BYTES) return false;
    if (!ArcIsBlockSizeValid(header->m_blockSize)) return false;
    return header->m_headerCrc == CrcCompute(0, bytes, 12);
}

bool ArcMftAccept(const u8 *bytes, u64 offset, u32 size, u64 fileSize, u32 blockSize,
                  TArray<ArcEntry> *entries) {
    ASSERT(ArcIsBlockSizeValid(blockSize));
    if (size % ARC_ENTRY_BYTES || size < ARC_MFT_FIXED_BYTES) return false;
    // Subtracting after the first comparison cannot underflow, whereas offset + size could wrap:
    // 0xFFFFFFFFFFFFFF00 + 0x200 gives 0x100.
    if (offset > fileSize || size > fileSize - offset) return false;
    u32 count = size / ARC_ENTRY_BYTES;
    entries->SetCount(count);
    ArcEntry *e = entries->Ptr();
    for (u32 i = 0; i < count; ++i) ArcEntryUnpack(bytes + i * ARC_ENTRY_BYTES, &e[i]);

    ArcDescriptor descriptor = ArcDescriptorGet(e[INDEX_DESCRIPTOR]);
    if (descriptor.signature != ARC_MFT_SIGNATURE || descriptor.reserved || descriptor.count != count)
        return false;
    for (u32 i = INDEX_HEADER; i <= INDEX_MFT; ++i) {
        if (!IsReservedEntrySound(e[i])) return false;
    }
    if (e[INDEX_HEADER].offset || e[INDEX_HEADER].size != ARC_HEADER_BYTES) return false;
    // The table must describe its own place, so a copy found at another offset is refused.
    if (e[INDEX_MFT].offset != offset || e[INDEX_MFT].size != size) return false;
    if (ArcMftCrc(e, count) != e[INDEX_MFT].crc) return false;

    // The descriptor is no allocation: its "offset" and "size" are signature, generation and reserved.
    TArray<u32> ranges;
    for (u32 i = INDEX_HEADER; i < count; ++i) {
        // Empty entries occupy no space, so their offset is not checked. Entries with a size are
        // checked whether or not they are marked used.
        if (!e[i].size) continue;
        if (e[i].offset & (blockSize - 1)) return false;
        if (e[i].offset > fileSize || e[i].size > fileSize - e[i].offset) return false;
        ranges.Add(i);
    }
    if (!AreChainsSound(e, count)) return false;
    std::sort(ranges.Ptr(), ranges.Term(), [e](u32 a, u32 b) { return e[a].offset < e[b].offset; });
    u64 end = 0;
    for (u32 i = 0; i < ranges.Count(); ++i) {
        const ArcEntry &entry = e[ranges[i]];
        if (entry.offset < end) return false;
        // Space is taken in whole blocks: with 0x200-byte blocks, an entry at 0x200 of 0x201 bytes
        // ends at 0x600, and a next one at 0x400 is refused.
        end = ArcAlignUp(entry.offset + entry.size, blockSize);
    }
    return true;
}

bool ArcDirectoryAccept(const u8 *bytes, const ArcEntry &directoryEntry, TArray<ArcDirSlot> *slots) {
    u32 size = directoryEntry.size;
    if (!size || size % ARC_SLOT_BYTES || directoryEntry.extraBytes) return false;
    if (CrcCompute(0, bytes, size) != directoryEntry.crc) return false;
    u32 count = size / ARC_SLOT_BYTES;
    slots->SetCount(count);
    TArray<u32> ids;
    for (u32 i = 0; i < count; ++i) {
        ArcDirSlot &slot = (*slots)[i];
        slot.fileId = Get32(bytes + i * ARC_SLOT_BYTES);
        slot.mftIndex = (i32)Get32(bytes + i * ARC_SLOT_BYTES + 4);
        // Only slots with a real id and a positive index must be unique; sorting puts equal ids
        // side by side for adjacent_find.
        if (slot.fileId != FILE_ID_UNUSED && slot.mftIndex > 0) ids.Add(slot.fileId);
    }
    std::sort(ids.Ptr(), ids.Term());
    return std::adjacent_find(ids.Ptr(), ids.Term()) == ids.Term();
}

// The trailer is the last extraBytes of the stored bytes, a run of records each led by a 16-bit
// size and a 16-bit type. With 14 bytes, a record of 8 leaves 6, and one of 6 ends the walk. No
// trailer means a plain stream.
ArcTrailerResult ArcTrailerParse(const u8 *stored, u32 storedBytes, u32 extraBytes, u32 *uncompressedSize) {
    *uncompressedSize = 0;
    if (extraBytes > storedBytes) return ARC_STREAM_CORRUPT;
    const u8 *record = stored + storedBytes - extraBytes;
    u32 left = extraBytes;
    bool compressed = false;
    while (left) {
        // A record shorter than its own 4-byte head would never move the walk on.
        if (left < 4) return ARC_STREAM_CORRUPT;
        u32 recordSize = Get16(record);
        u16 type = Get16(record + 2);
        if (recordSize < 4 || recordSize > left) return ARC_STREAM_CORRUPT;
        if (type == ARC_RECORD_COMPRESSED) {
            // The exact size guarantees that the four bytes read next lie inside the trailer.
            if (recordSize != ARC_RECORD_COMPRESSED_BYTES) return ARC_STREAM_CORRUPT;
            *uncompressedSize = Get32(record + 4);
            // An uncompressed size of 0 counts as not compressed.
            compressed = *uncompressedSize != 0;
        } else if (type >= ARC_RECORD_REQUIRED_MIN) {
            // Unknown types from this value up make the stream unreadable; lower ones are skipped
            // by their size.
            return ARC_STREAM_CORRUPT;
        }
        record += recordSize;
        left -= recordSize;
    }
    return compressed ? ARC_STREAM_COMPRESSED : ARC_STREAM_PLAIN;
}

u32 ArcTrailerWriteCompressed(u8 *dst, u32 uncompressedSize) {
    Put16(dst, ARC_RECORD_COMPRESSED_BYTES);
    Put16(dst + 2, ARC_RECORD_COMPRESSED);
    Put32(dst + 4, uncompressedSize);
    return ARC_RECORD_COMPRESSED_BYTES;
}

// Returns the entry's index or 0, which can stand for "not found" because entry 0 is the
// descriptor. The walk ends only on chains without cycles, as ArcMftAccept ensures.
u32 ArcFindStream(const ArcEntry *entries, u32 count, u32 firstIndex, u8 stream) {
    ASSERT(firstIndex >= INDEX_FIRST_FILE && firstIndex < count);
    for (u32 index = firstIndex; index;) {
        ASSERT(index < count);
        if (entries[index].stream == stream) return index;
        index = entries[index].nextStream;
    }
    return 0;
}
