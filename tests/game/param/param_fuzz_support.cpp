// What the parameter fuzzer needs of the layers below the parser (the rest comes from
// tests/fuzz/fuzz_support.cpp): one response file, "f", served from the fuzz input. Every parse is given
// its command line, so the process's own is never asked for: the runtime library's services stay
// unregistered, and asking would be a finding.
#include "base/rtl/file.h"

#include <vector>

namespace {

std::vector<u8> s_file;

class CFuzzFile : public CRefObject {};

} // namespace

void ParamFuzzSetFile(const std::vector<u8> &bytes) {
    s_file = bytes;
    // Locked file data carries two zero bytes behind its content.
    s_file.push_back(0);
    s_file.push_back(0);
}

HFile FileOpen(const wchar *path, u32, u32 *error) {
    if (error) *error = 0;
    if (path[0] != u'f' || path[1]) return nullptr;
    return (HFile)HandleCreate(new CFuzzFile, "HFile", FILE_HANDLE_ACCESS_KEY, nullptr, nullptr);
}

const void *FileLockData(HFile, u32 *bytes) {
    *bytes = (u32)s_file.size() - 2;
    return s_file.data();
}

void FileUnlockData(HFile, const void *) {}
