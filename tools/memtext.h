// String files held in memory in place of the file layer, for the developer tools and the benchmarks.
#pragma once

#include "base/core/types.h"
#include "engine/text/txfile.h"

#include <map>
#include <string>
#include <vector>

// A plain string record: its byte count (u16), base 0 (u16), 16 bits per character, a zero byte, then the
// UTF-16 characters. An empty text is an empty record.
inline void MemTextPutRecord(std::vector<u8> *file, const std::u16string &text) {
    const u32 bytes = 6 + 2 * (u32)text.size();
    const u8 header[6] = {(u8)bytes, (u8)(bytes >> 8), 0, 0, 16, 0};
    file->insert(file->end(), header, header + 6);
    for (char16_t c : text) {
        file->push_back((u8)c);
        file->push_back((u8)(c >> 8));
    }
}

// String files by name. A name not held is asked of make, when set: it fills the bytes and answers
// whether the file exists.
struct MemTextFiles {
    std::map<std::u16string, std::vector<u8>> files;
    bool (*make)(const wchar *name, std::vector<u8> *bytes) = nullptr;
};

inline MemTextFiles *s_memTextFiles;

inline void *MemTextOpen(const wchar *name) {
    auto it = s_memTextFiles->files.find(name);
    if (it != s_memTextFiles->files.end()) return &it->second;
    std::vector<u8> bytes;
    if (!s_memTextFiles->make || !s_memTextFiles->make(name, &bytes)) return nullptr;
    std::vector<u8> &file = s_memTextFiles->files[name];
    file = std::move(bytes);
    return &file;
}
inline bool MemTextIsReady(void *) {
    return true;
}
inline const void *MemTextLock(void *file, u32 *bytes) {
    auto *data = (std::vector<u8> *)file;
    *bytes = (u32)data->size();
    return data->data();
}
inline void MemTextUnlock(void *, const void *) {}
inline void MemTextClose(void *) {}
inline u32 MemTextArchiveId(const wchar *) {
    return 0;
}
inline const TextFileAccess s_memTextAccess = {MemTextOpen,  MemTextIsReady, MemTextLock,
                                               MemTextUnlock, MemTextClose,  MemTextArchiveId};

// Serves files to the text cache until MemTextUninstall; files must outlive that.
inline void MemTextInstall(MemTextFiles *files) {
    s_memTextFiles = files;
    TextFileAccessSet(&s_memTextAccess);
}
inline void MemTextUninstall() {
    TextFileAccessSet(nullptr);
    s_memTextFiles = nullptr;
}
