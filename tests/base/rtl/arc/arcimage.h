// Raw archive images written straight from the format, not through the archive manager, so that a test
// can lay out tables the manager never writes (crafted chains, directories naming anything) with every
// CRC right; and the CRC fix-up that lets damaged or mutated images reach the structure checks.
#pragma once

#include "base/rtl/arc/arcformat.h"
#include "base/rtl/crc.h"

#include <cstring>
#include <string>
#include <vector>

// One commit's table: file entries from INDEX_FIRST_FILE up and the directory slots. Commit() appends the
// stored bytes, the directory and the table behind an image (block-aligned) and points the header at the
// new table, as a commit of the manager would, leaving earlier tables where they are.
struct ArcImage {
    struct File {
        u8 flags;
        u8 stream;
        u32 next;
        std::string data;
    };
    u32 m_blockSize = ARC_BLOCK_SIZE_DEFAULT;
    u32 m_generation = 1;
    std::vector<File> m_files; // files[i] is entry INDEX_FIRST_FILE + i
    std::vector<ArcDirSlot> m_slots;

    // Adds an entry; returns its index.
    u32 Add(u8 flags, u8 stream, u32 next, const std::string &data) {
        m_files.push_back({flags, stream, next, data});
        return INDEX_FIRST_FILE + (u32)m_files.size() - 1;
    }
    // A file of one stream named by one id.
    u32 AddFile(u32 fileId, const std::string &data) {
        u32 index = Add(FLAG_ENTRY_USED | FLAG_FIRST_STREAM, 0, 0, data);
        m_slots.push_back({fileId, (i32)index});
        return index;
    }

    // Appends this table to image (a new image when it is empty) and makes the header name it; returns the
    // table's offset.
    u64 Commit(std::vector<u8> *image) const {
        if (image->empty()) image->resize(ARC_HEADER_BYTES);
        u32 count = INDEX_FIRST_FILE + (u32)m_files.size();
        std::vector<ArcEntry> entries(count);
        for (u32 i = INDEX_HEADER; i <= INDEX_MFT; ++i)
            entries[i].flags = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
        entries[INDEX_HEADER].size = ARC_HEADER_BYTES;
        for (u32 i = 0; i < m_files.size(); ++i) {
            const File &f = m_files[i];
            ArcEntry &e = entries[INDEX_FIRST_FILE + i];
            e = {0, (u32)f.data.size(), 0, f.flags, f.stream, f.next, 0};
            if (!f.data.empty()) {
                e.offset = Place(image, f.data.data(), (u32)f.data.size());
                e.crc = CrcCompute(0, f.data.data(), (u32)f.data.size());
            }
        }
        if (!m_slots.empty()) {
            std::vector<u8> dir(m_slots.size() * ARC_SLOT_BYTES);
            ArcDirectoryPack(m_slots.data(), (u32)m_slots.size(), dir.data());
            entries[INDEX_DIRECTORY].offset = Place(image, dir.data(), (u32)dir.size());
            entries[INDEX_DIRECTORY].size = (u32)dir.size();
            entries[INDEX_DIRECTORY].crc = CrcCompute(0, dir.data(), (u32)dir.size());
        }
        ArcDescriptorSet(&entries[INDEX_DESCRIPTOR], {ARC_MFT_SIGNATURE, m_generation, 0, count});
        u64 mftOffset = ArcAlignUp(image->size(), m_blockSize);
        entries[INDEX_MFT].offset = mftOffset;
        entries[INDEX_MFT].size = count * ARC_ENTRY_BYTES;
        entries[INDEX_MFT].crc = ArcMftCrc(entries.data(), count);
        std::vector<u8> mft(count * ARC_ENTRY_BYTES);
        ArcMftPack(entries.data(), count, mft.data());
        Place(image, mft.data(), (u32)mft.size());
        ArcHeader header{
            ARC_SIGNATURE, ARC_HEADER_BYTES, m_blockSize, 0, mftOffset, count * ARC_ENTRY_BYTES, 0};
        header.m_headerCrc = ArcHeaderCrc(header);
        ArcHeaderPack(header, image->data());
        return mftOffset;
    }

private:
    u64 Place(std::vector<u8> *image, const void *data, u32 bytes) const {
        u64 at = ArcAlignUp(image->size(), m_blockSize);
        image->resize(at + bytes);
        memcpy(image->data() + at, data, bytes);
        return at;
    }
};

// The table and directory the header names, as the header names them (nothing when its extent leaves the
// file or is no table's size).
inline bool ArcImageReadTable(const std::vector<u8> &image, ArcHeader *header,
                              std::vector<ArcEntry> *entries) {
    if (image.size() < ARC_HEADER_BYTES) return false;
    ArcHeaderUnpack(image.data(), header);
    u64 size = header->m_mftSize;
    if (size < ARC_MFT_FIXED_BYTES || size % ARC_ENTRY_BYTES || header->m_mftOffset > image.size() ||
        size > image.size() - header->m_mftOffset)
        return false;
    entries->resize(size / ARC_ENTRY_BYTES);
    for (u32 i = 0; i < entries->size(); ++i)
        ArcEntryUnpack(image.data() + header->m_mftOffset + i * ARC_ENTRY_BYTES, &(*entries)[i]);
    return true;
}

inline bool ArcImageRangeInside(const std::vector<u8> &image, u64 offset, u32 size) {
    return offset <= image.size() && size <= image.size() - offset;
}

// Makes every check value that the header leads to match again: the CRC of each stored range inside the
// file, the directory's, the table's, the header's and the check of its tail.
inline void ArcImageFixCrcs(std::vector<u8> *image) {
    ArcHeader header;
    std::vector<ArcEntry> entries;
    if (ArcImageReadTable(*image, &header, &entries)) {
        for (u32 i = INDEX_DIRECTORY; i < entries.size(); ++i) {
            ArcEntry &e = entries[i];
            if (i == INDEX_MFT || !e.size || !ArcImageRangeInside(*image, e.offset, e.size)) continue;
            e.crc = CrcCompute(0, image->data() + e.offset, e.size);
        }
        entries[INDEX_MFT].crc = ArcMftCrc(entries.data(), (u32)entries.size());
        ArcMftPack(entries.data(), (u32)entries.size(), image->data() + header.m_mftOffset);
    }
    if (image->size() < ARC_HEADER_BYTES) return;
    ArcHeaderUnpack(image->data(), &header);
    header.m_headerCrc = CrcCompute(0, image->data(), 12);
    ArcHeaderPack(header, image->data());
}
