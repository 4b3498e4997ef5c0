// libFuzzer target for the model bloat. Each input is a shipped model file: it is stored as stream 0 of a
// file of an archive held in memory (tests/base/rtl/arc/exemem_fuzz_support.cpp) and bloated into its
// streams, in one call or, for inputs of odd length, in the two steps of the download's expander. The
// archive also holds an animation file (the anim_ok preset, shipped and bloated), which one seed made here
// names, so that mutations reach the joins. Every geometry and skeleton the bloat stores must read back
// through the walker. The seeds are the preset files the build wrote (named with -seed_inputs).
#include "base/core/seam.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlos.h"
#include "base/rtl/str.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr u32 MODEL_ID = 0x100;
constexpr u32 ANIM_ID = 0x200;

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "model bloat finding: %s\n", what);
    abort();
}

const RtlOsProcs s_rtlOs = [] {
    RtlOsProcs procs = g_rtlOsSeam.Defaults();
    procs.pathFromString = PathFromString;
    return procs;
}();

void Put(u32 fileId, u8 stream, const void *data, u32 bytes) {
    HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!file) Fail("the archive refused a write");
    FileWrite(file, data, bytes);
    HandleClose(file);
}

MdlBytes Stream(u32 fileId, u8 stream) {
    MdlBytes out;
    HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
    if (!file) return out;
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    out.assign((const u8 *)data, (const u8 *)data + bytes);
    FileUnlockData(file, data);
    HandleClose(file);
    return out;
}

// The stored model stream must list, and its geometry and skeleton read in the bloated layouts.
void CheckModelStream() {
    const MdlBytes stream = Stream(MODEL_ID, MDL_STREAM_MODEL);
    if (stream.empty()) return;
    u32 type;
    std::vector<MdlChunkRef> chunks;
    if (!MdlListChunks(stream.data(), (u32)stream.size(), &type, &chunks)) Fail("the model stream does not list");
    for (const MdlChunkRef &c : chunks) {
        if (c.id == MDL_CHUNK_BLOATED_GEOMETRY) {
            MdlGeometry g;
            if (!MdlReadGeometry(c.data, c.bytes, true, &g)) Fail("a stored geometry does not read");
        } else if (c.id == MDL_CHUNK_BLOATED_SKELETON) {
            MdlSkeleton s;
            if (!MdlReadSkeleton(c.data, c.bytes, true, &s)) Fail("a stored skeleton does not read");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static std::vector<char *> args;
    static std::string seedFlag;
    const std::string given = "-seed_inputs=";
    const std::vector<std::string> presets = FuzzTakeSeedInputs(*argc, *argv, &args);
    g_rtlOsSeam.Register(&s_rtlOs);
    HArchive archive = ArchiveOpen(u"models.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) Fail("no archive");
    ArchiveSetDefault(archive); // kept open for the run

    // The animation file in the archive, and a seed of the strip (or the first preset) naming it.
    std::string anim, strip;
    for (const std::string &path : presets) {
        if (path.size() >= 12 && path.compare(path.size() - 12, 12, "/anim_ok.mdl") == 0) anim = FuzzReadFile(path);
        if (path.size() >= 10 && path.compare(path.size() - 10, 10, "/strip.mdl") == 0) strip = FuzzReadFile(path);
    }
    seedFlag = given;
    for (const std::string &path : presets) seedFlag += path + ",";
    if (!anim.empty() && !strip.empty()) {
        Put(ANIM_ID, MDL_STREAM_SHIPPED, anim.data(), (u32)anim.size());
        MdlBloatFile(ANIM_ID, (u32)anim.size(), anim.data(), nullptr);
        u32 type;
        std::vector<MdlChunkRef> chunks;
        if (!MdlListChunks((const u8 *)strip.data(), (u32)strip.size(), &type, &chunks)) Fail("the strip");
        std::vector<std::pair<u32, MdlBytes>> out;
        for (const MdlChunkRef &c : chunks) out.emplace_back(c.id, MdlBytes(c.data, c.data + c.bytes));
        wchar name[3];
        MakeArchiveFilePath(ANIM_ID, name);
        MdlBytes names;
        MdlWriteStringList({name}, true, &names);
        out.emplace_back(MDL_CHUNK_ANIM_FILES, names);
        MdlBytes joined;
        MdlBuildChunkFile(type, out, &joined);
        mkdir("mdlbloat_seeds", 0755);
        FILE *file = fopen("mdlbloat_seeds/joined", "wb");
        if (!file || fwrite(joined.data(), 1, joined.size(), file) != joined.size()) Fail("cannot write a seed");
        fclose(file);
        seedFlag += "mdlbloat_seeds/joined,";
    }
    seedFlag.pop_back();
    if (!presets.empty()) args.push_back(seedFlag.data());
    args.push_back(nullptr);
    *argc = (int)args.size() - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1 << 20)) return 0;
    ArchiveDeleteFile(nullptr, MODEL_ID);
    Put(MODEL_ID, MDL_STREAM_SHIPPED, data, (u32)size);
    if (size & 1) {
        MdlBloatState *state = nullptr;
        MdlBloatFile(MODEL_ID, (u32)size, data, &state);
        if (state) MdlBloatFile(MODEL_ID, (u32)size, data, &state);
        if (state) Fail("the state outlived the second step");
    } else {
        MdlBloatFile(MODEL_ID, (u32)size, data, nullptr);
    }
    CheckModelStream();
    return 0;
}
