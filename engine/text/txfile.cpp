// The text cache's way to string files: the file layer's handles, opened by name (an archive path or a
// disk path) for reading.
#include "engine/text/txfile.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"

namespace {

void *FileLayerOpen(const wchar *name) {
    return FileOpen(name, FILE_OPEN_READ, nullptr);
}
bool FileLayerIsReady(void *file) {
    return FileIsReady((HFile)file);
}
const void *FileLayerLockData(void *file, u32 *bytes) {
    return FileLockData((HFile)file, bytes);
}
void FileLayerUnlockData(void *file, const void *data) {
    FileUnlockData((HFile)file, data);
}
void FileLayerClose(void *file) {
    HandleClose(file);
}
u32 FileLayerArchiveFileId(const wchar *name) {
    return ExtractArchiveFileId(name, nullptr);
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
