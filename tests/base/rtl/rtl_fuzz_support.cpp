// The file layer for the profile and chunk-file fuzzers (the rest comes from tests/fuzz/fuzz_support.cpp):
// they parse memory only, so reaching the file layer is a finding.
#include "base/rtl/file.h"

#include <cstdio>
#include <cstdlib>

[[noreturn]] static void NoFiles() {
    fprintf(stderr, "the file layer was reached\n");
    abort();
}

HFile FileOpen(const wchar *, u32, u32 *) {
    NoFiles();
}
const void *FileLockData(HFile, u32 *) {
    NoFiles();
}
const wchar *FileReadText(HFile, u32 *) {
    NoFiles();
}
void FileUnlockData(HFile, const void *) {
    NoFiles();
}
void FileWrite(HFile, const void *, u32) {
    NoFiles();
}
