// Archives of the test's own for the world map's tests: files (by archive file id) written into a new archive,
// and the default archive's files held read so that textures made from them load at once.
#pragma once

#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Writes the files into a new archive at path and waits until every write has closed (so it must run while
// the test holds no other file open).
inline void MapTestWriteArchive(const std::u16string &path, const std::map<u32, std::vector<u8>> &files) {
    HArchive writing = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(writing, nullptr);
    for (const auto &[id, bytes] : files) {
        ASSERT_FALSE(bytes.empty()) << id;
        HFile file = FileOpenInArchive(writing, id, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr) << id;
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
    }
    HandleClose(writing);
    ExeFileWaitAllClosed();
}

// Opens each file of the default archive and reads it whole, keeping it open in held.
inline void MapTestHoldFiles(const std::map<u32, std::vector<u8>> &files, std::vector<HFile> *held) {
    for (const auto &[id, bytes] : files) {
        wchar name[3];
        MakeArchiveFilePath(id, name);
        HFile file = FileOpen(name, FILE_OPEN_READ, nullptr);
        ASSERT_NE(file, nullptr) << id;
        u32 count;
        FileUnlockData(file, FileLockData(file, &count));
        held->push_back(file);
    }
}
