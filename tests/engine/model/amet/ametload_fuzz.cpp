// libFuzzer target for the effects table reader. The input is a table file, stored in an archive held in
// memory (tests/base/rtl/arc/exemem_fuzz_support.cpp) and loaded by its archive path; a table the loader
// accepts has its layers converted in place, and the loader's answer must be the validator's on the same
// bytes. The seeds are the sample tables of both kinds (file ids and paths), made here into ./amet_seeds.
#include "base/core/seam.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlos.h"
#include "base/rtl/str.h"
#include "engine/model/amet/ametload.h"
#include "tools/mdlgen/ametgen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr u32 TABLE_ID = 0x300;

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "effects table finding: %s\n", what);
    abort();
}

bool PathFromString(wchar *dst, const wchar *src, u32 dstChars) {
    if (StrLen(src) >= dstChars) return false;
    StrCopy(dst, src, dstChars);
    return true;
}

const RtlOsProcs s_rtlOs = [] {
    RtlOsProcs procs = g_rtlOsSeam.Defaults();
    procs.pathFromString = PathFromString;
    return procs;
}();

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static std::vector<char *> args;
    static std::string seedFlag = "-seed_inputs=amet_seeds/archive,amet_seeds/paths";
    for (int i = 0; i < *argc; ++i) args.push_back((*argv)[i]);
    mkdir("amet_seeds", 0755);
    for (bool archive : {true, false}) {
        const std::vector<u8> table = AmetGenBuild(AmetGenSample(archive));
        FILE *file = fopen(archive ? "amet_seeds/archive" : "amet_seeds/paths", "wb");
        if (!file || fwrite(table.data(), 1, table.size(), file) != table.size()) Fail("cannot write a seed");
        fclose(file);
    }
    args.push_back(seedFlag.data());
    args.push_back(nullptr);
    *argc = (int)args.size() - 1;
    *argv = args.data();
    g_rtlOsSeam.Register(&s_rtlOs);
    HArchive archive = ArchiveOpen(u"effects.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) Fail("no archive");
    ArchiveSetDefault(archive); // kept open for the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1 << 20)) return 0;
    HFile file = FileOpenInArchive(nullptr, TABLE_ID, 0, FILE_OPEN_WRITE, nullptr);
    if (!file) Fail("the archive refused a write");
    FileWrite(file, data, (u32)size);
    HandleClose(file);
    wchar path[3];
    MakeArchiveFilePath(TABLE_ID, path);
    TArray<u8> buffer;
    const u8 *table = nullptr;
    const bool loaded = AmetLoad(path, &buffer, &table);
    if (loaded != AmetValidate(data, (u32)size)) Fail("the loader and the validator disagree");
    if (loaded != (table != nullptr)) Fail("the table pointer does not follow the answer");
    if (loaded) AmetConvertTextures(buffer.Ptr());
    return 0;
}
