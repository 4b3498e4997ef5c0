// libFuzzer target for the cloth bloat. The input is the cloth section of a shipped geometry: its size word
// and cloth count, then the records. The bloat either refuses the records or appends bloated records that
// walk whole in the bloated layout, as many as it was given. The seeds are the cloth sections of the preset
// files the build wrote (named with -seed_inputs; files without cloth give none), put into ./cloth_seeds.
#include "base/rtl/array.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcloth.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlwalk.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "cloth bloat finding: %s\n", what);
    abort();
}

// The cloth section of a shipped geometry chunk.
class CClothSection : public IMdlGeomVisitor {
public:
    explicit CClothSection(const u8 *chunk) : m_chunk(chunk) {}
    bool Section(u32 part, u32 offset, u32 bytes) override {
        if (part == MDL_GEOM_PART_CLOTHS) m_section.assign(m_chunk + offset, m_chunk + offset + bytes);
        return true;
    }
    const u8 *m_chunk;
    std::vector<u8> m_section;
};

// Each bloated record walks, and the walk ends at the bytes' end.
void CheckBloated(const u8 *data, u32 bytes, u32 count) {
    u32 at = 0;
    for (u32 i = 0; i < count; ++i) {
        MdlClothLayout cloth;
        if (!MdlWalkCloth(data + at, bytes - at, true, &cloth)) Fail("a bloated record does not walk");
        at += cloth.bytes;
    }
    if (at != bytes) Fail("the bloated records leave bytes over");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static std::vector<char *> args;
    static std::string seedFlag = "-seed_inputs=";
    const std::string given = "-seed_inputs=";
    const std::vector<std::string> presets = FuzzTakeSeedInputs(*argc, *argv, &args);
    mkdir("cloth_seeds", 0755);
    u32 seeds = 0;
    for (const std::string &path : presets) {
        const std::string file = FuzzReadFile(path);
        u32 type;
        std::vector<MdlChunkRef> chunks;
        if (!MdlListChunks((const u8 *)file.data(), (u32)file.size(), &type, &chunks)) continue;
        for (const MdlChunkRef &c : chunks) {
            if (c.id != MDL_CHUNK_GEOMETRY || c.bytes <= 4) continue;
            CClothSection visitor(c.data);
            MdlWalkGeometry(c.data, c.bytes, false, &visitor);
            if (visitor.m_section.empty()) continue;
            const std::string name = "cloth_seeds/cloth" + std::to_string(seeds++);
            FILE *out = fopen(name.c_str(), "wb");
            if (!out || fwrite(visitor.m_section.data(), 1, visitor.m_section.size(), out) != visitor.m_section.size())
                Fail("cannot write a seed");
            fclose(out);
            seedFlag += name + ",";
        }
    }
    if (!seeds) Fail("no preset has a cloth");
    seedFlag.pop_back();
    args.push_back(seedFlag.data());
    args.push_back(nullptr);
    *argc = (int)args.size() - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 8 || size > (1 << 16)) return 0;
    // The size word counts the records' bytes; a wrong one is the walker's to refuse, so it is taken from
    // the input's length here and the count word from the input.
    const u32 count = MdlGetU32(data + 4) % 8;
    TArray<u8> out(256);
    if (MdlBloatCloth((u32)size - 8, count, data + 8, &out)) CheckBloated(out.Ptr(), out.Count(), count);
    return 0;
}
