// The text cache's way to string files.
#include "engine/text/txfile.h"

namespace {

// Hook: the file layer (file handles by file id or path: FileOpen with read access, FileIsReady,
// FileLockData / FileUnlockData, HandleClose, ExtractArchiveFileId) fills these once it exists in
// base/rtl. Until then no string file can be opened, and loads are retried like a file that is
// still downloading.
void *FileLayerOpen(const wchar *) {
    return nullptr;
}
bool FileLayerIsReady(void *) {
    return false;
}
const void *FileLayerLockData(void *, u32 *bytes) {
    *bytes = 0;
    return nullptr;
}
void FileLayerUnlockData(void *, const void *) {}
void FileLayerClose(void *) {}
u32 FileLayerArchiveFileId(const wchar *) {
    return 0;
}

const TextFileAccess s_fileLayerAccess = {FileLayerOpen,       FileLayerIsReady, FileLayerLockData,
                                          FileLayerUnlockData, FileLayerClose,   FileLayerArchiveFileId};
const TextFileAccess *s_access = &s_fileLayerAccess;

} // namespace

const TextFileAccess *TextFileAccessGet() {
    return s_access;
}

void TextFileAccessSet(const TextFileAccess *access) {
    s_access = access ? access : &s_fileLayerAccess;
}

const TextFileAccess *TextFileAccessDefault() {
    return &s_fileLayerAccess;
}
