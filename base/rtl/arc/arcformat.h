// The local archive's bytes on disk: the 32-byte header, the master file table (MFT) of 24-byte entries,
// the file-id directory and the trailer of stored streams, with the checks a reader applies before it
// trusts any of them. All integers are little-endian; all offsets are absolute positions in the file.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

constexpr u32 ARC_HEADER_BYTES = 32;
constexpr u32 ARC_SIGNATURE = 0x1A564B33;     // "3KV" 0x1A
constexpr u32 ARC_MFT_SIGNATURE = 0x1A74664D; // "Mft" 0x1A
constexpr u32 ARC_BLOCK_SIZE_DEFAULT = 0x200;
constexpr u32 ARC_BLOCK_SIZE_MAX = 0x10000;

// Header flags.
constexpr u32 ARC_HEADER_FLAG_MODIFYING = 1; // set from the first change until everything is committed
constexpr u32 ARC_HEADER_FLAG_REPAIR = 2;    // a stream was found corrupt: the next open repairs
// The flags word keeps its flags in the low byte; the upper 24 bits hold a check of header bytes 16-27
// and that byte, which the header CRC does not cover. A check of 0 marks a header written before the
// check existed: it is taken as it stands.
constexpr u32 ARC_HEADER_FLAG_BITS = 0xFF;
constexpr u32 ARC_HEADER_CHECK_SHIFT = 8;

// Bytes 16-31 of the header are the part rewritten in place, always as one write.
constexpr u32 ARC_HEADER_TAIL_OFFSET = 16;
constexpr u32 ARC_HEADER_TAIL_BYTES = 16;

struct ArcHeader {
    u32 m_signature;
    u32 m_headerSize;
    u32 m_blockSize;
    u32 m_headerCrc; // CRC of bytes 0-11
    u64 m_mftOffset;
    u32 m_mftSize; // entry count x ARC_ENTRY_BYTES
    u32 m_flags;

    // Set from the first change until everything is committed: found set at open, the last session
    // ended in the middle of its changes.
    bool IsModificationInProgress() const { return (m_flags & ARC_HEADER_FLAG_MODIFYING) != 0; }
};

// The state of header bytes 16-31 as read.
enum ArcHeaderTailState {
    ARC_TAIL_SOUND,     // the check matches
    ARC_TAIL_UNCHECKED, // written without a check
    ARC_TAIL_DAMAGED,   // the check does not match: offset, size and flags are not to be trusted
};
// The check of bytes 16-27 and the flag byte; never 0.
u32 ArcHeaderTailCheck(const ArcHeader &header);
ArcHeaderTailState ArcHeaderGetTailState(const ArcHeader &header);

constexpr u32 ARC_ENTRY_BYTES = 24;

// Entry flags.
constexpr u8 FLAG_ENTRY_USED = 1;
constexpr u8 FLAG_FIRST_STREAM = 2;

// Reserved entry indices; every MFT has at least INDEX_FIRST_FILE entries.
constexpr u32 INDEX_DESCRIPTOR = 0;
constexpr u32 INDEX_HEADER = 1;
constexpr u32 INDEX_DIRECTORY = 2;
constexpr u32 INDEX_MFT = 3;
constexpr u32 INDEX_FIRST_FILE = 16;
constexpr u32 ARC_MFT_FIXED_BYTES = INDEX_FIRST_FILE * ARC_ENTRY_BYTES; // 384

struct ArcEntry {
    u64 offset; // 0 when size is 0
    u32 size;   // stored bytes, trailer included
    u16 extraBytes;
    u8 flags;
    u8 stream;
    u32 nextStream; // next entry of the file's chain, 0 at its end
    u32 crc;        // CRC of the stored bytes, 0 when size is 0
};

// Entry 0 seen as the MFT descriptor.
struct ArcDescriptor {
    u32 signature;
    u32 generation; // advanced by every commit, never 0 after the first
    u32 reserved;   // 0
    u32 count;      // entries in the MFT
};
ArcDescriptor ArcDescriptorGet(const ArcEntry &entry);
void ArcDescriptorSet(ArcEntry *entry, const ArcDescriptor &descriptor);
// The generation that follows: 0xFFFFFFFF is followed by 1.
u32 ArcNextGeneration(u32 generation);

// One slot of the file-id directory.
constexpr u32 ARC_SLOT_BYTES = 8;
constexpr u32 FILE_ID_UNUSED = 0;
struct ArcDirSlot {
    u32 fileId;   // FILE_ID_UNUSED for a free slot
    i32 mftIndex; // first stream entry of the file; only values above 0 count
};

// Packing writes the flag byte of header.flags and the tail check above it; unpacking keeps the whole
// word.
void ArcHeaderPack(const ArcHeader &header, u8 bytes[ARC_HEADER_BYTES]);
void ArcHeaderUnpack(const u8 bytes[ARC_HEADER_BYTES], ArcHeader *header);
void ArcEntryPack(const ArcEntry &entry, u8 bytes[ARC_ENTRY_BYTES]);
void ArcEntryUnpack(const u8 bytes[ARC_ENTRY_BYTES], ArcEntry *entry);
void ArcMftPack(const ArcEntry *entries, u32 count, u8 *bytes);
void ArcDirectoryPack(const ArcDirSlot *slots, u32 count, u8 *bytes);

// CRC of header bytes 0-11.
u32 ArcHeaderCrc(const ArcHeader &header);
// The MFT CRC: entries 0-2 and 4 to the end, skipping entry 3 (which stores it).
u32 ArcMftCrc(const ArcEntry *entries, u32 count);
bool ArcIsBlockSizeValid(u32 blockSize);
inline u64 ArcAlignUp(u64 value, u32 blockSize) {
    return (value + blockSize - 1) & ~(u64)(blockSize - 1);
}

// A reader's checks. Each false means the thing is not to be trusted; the caller decides what follows.
// The header: the file holds 32 bytes, signature, header size at least 32, block size, header CRC.
bool ArcHeaderAccept(const u8 *bytes, u64 fileSize, ArcHeader *header);
// The MFT read from offset (size bytes): shape, descriptor, reserved entries, CRC, block alignment and
// file bounds of every range, valid stream chains, no overlaps. On success the entries are in *entries.
bool ArcMftAccept(const u8 *bytes, u64 offset, u32 size, u64 fileSize, u32 blockSize,
                  TArray<ArcEntry> *entries);
// The directory described by entry 2: size a multiple of 8 and not 0, CRC, no trailer, no file id in two
// slots with an MFT index above 0. On success the slots are in *slots.
bool ArcDirectoryAccept(const u8 *bytes, const ArcEntry &directoryEntry, TArray<ArcDirSlot> *slots);

// The trailer at the end of a stream's stored bytes.
constexpr u16 ARC_RECORD_COMPRESSED = 0x8001;
constexpr u16 ARC_RECORD_REQUIRED_MIN = 0x8000; // types from here up must be understood
constexpr u32 ARC_RECORD_COMPRESSED_BYTES = 8;
enum ArcTrailerResult {
    ARC_STREAM_PLAIN,      // the payload is the data
    ARC_STREAM_COMPRESSED, // the payload expands to *uncompressedSize bytes
    ARC_STREAM_CORRUPT,
};
// stored/storedBytes: a stream's stored bytes; extraBytes from its entry.
ArcTrailerResult ArcTrailerParse(const u8 *stored, u32 storedBytes, u32 extraBytes, u32 *uncompressedSize);
// Writes the one trailer record a compressing write adds; returns its bytes (8).
u32 ArcTrailerWriteCompressed(u8 *dst, u32 uncompressedSize);

// Walks the chain from the file's first entry for the stream; 0 when the file has no such stream. The
// chain must be one that ArcMftAccept let through.
u32 ArcFindStream(const ArcEntry *entries, u32 count, u32 firstIndex, u8 stream);
