// What the model fuzzers share: the report of a finding (each fuzzer defines Fail with its own name), the
// runtime's operating-system calls they register, writes into the in-memory archive, the bloat of a
// shipped preset in memory and the seed files they write.
#pragma once

#include "base/core/seam.h"
#include "base/os/exe/exetime.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtlos.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlformat.h"

#include <cstdio>
#include <string>

namespace mdlfuzz {

// Reports a finding on standard error and aborts (libFuzzer keeps the input).
[[noreturn]] void Fail(const char *what);

// Paths through the operating system's rules; the unused list stamps its records with the time.
inline const RtlOsProcs *RtlOs() {
    static const RtlOsProcs s_procs = [] {
        RtlOsProcs procs = g_rtlOsSeam.Defaults();
        procs.pathFromString = PathFromString;
        procs.timeGetMs = ExeTimeGetMs;
        return procs;
    }();
    return &s_procs;
}

// Writes a stream of a file of the default archive.
inline void Put(u32 fileId, u8 stream, const void *data, u32 bytes) {
    HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!file) Fail("the archive refused a write");
    FileWrite(file, data, bytes);
    HandleClose(file);
}

// A shipped model bloated as the file client would, named as the archive's file fileId; empty when the
// bytes are no chunk file.
inline MdlBytes BloatInMemory(const std::string &shipped, u32 fileId) {
    MdlBytes out;
    HRiff source = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)shipped.size(), shipped.data());
    if (!source) return out;
    HRiff model = RiffCreate(RiffGetType((u32)shipped.size(), shipped.data()));
    HRiff collision = RiffCreate(MDL_RIFF_TYPE_MODEL);
    wchar name[3];
    MakeArchiveFilePath(fileId, name);
    MdlBloatChunks(name, source, model, collision);
    TArray<u8> bytes;
    RiffSave(model, &bytes);
    out.assign(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    HandleClose(source);
    HandleClose(model);
    HandleClose(collision);
    return out;
}

inline void WriteSeed(const std::string &path, const MdlBytes &bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) Fail("cannot write a seed");
    fclose(file);
}

// The archive path of a file id.
inline std::u16string Name(u32 id) {
    wchar name[3];
    MakeArchiveFilePath(id, name);
    return name;
}

} // namespace mdlfuzz
