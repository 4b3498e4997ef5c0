// libFuzzer target for the readers of a model file's collision stream. Each input is read as it stands and
// once more with the shipped chunk ids of its chunks turned into the collision stream's (3002 into 4004,
// 3007 into 4011), so that the shipped preset files named with -seed_inputs reach the readers. Whatever the
// readers append must come from inside the input: as many planes as the plane counts add up to, each flags
// byte one of the five kinds', and every record copied whole.
#include "base/rtl/array.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcollide.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "collision reader finding: %s\n", what);
    abort();
}

void Read(const u8 *data, u32 size) {
    u32 skel = 7, geom = 7;
    TArray<ModelCollisionRecord> planes, cylinders;
    MdlParseCollisionInfo(data, size, &skel, &geom, &planes, &cylinders);
    if ((u64)(planes.Count() + cylinders.Count()) * MDL_COLLISION_RECORD_BYTES > size)
        Fail("more records than bytes");
    TArray<u8> flags;
    TArray<u32> counts;
    TArray<GrPlane> sight;
    u32 kind = 0;
    const bool known = MdlParseSightPlanes(data, size, &flags, &counts, &sight, &kind);
    if (!known && kind <= 4) Fail("a known kind ended the reading");
    if (flags.Count() != counts.Count()) Fail("flags and counts differ");
    u64 total = 0;
    for (u32 i = 0; i < counts.Count(); ++i) total += counts[i];
    if (total != sight.Count()) Fail("planes differ from their counts");
    if (total * MDL_HULL_PLANE_BYTES > size) Fail("more planes than bytes");
    for (u32 i = 0; i < flags.Count(); ++i)
        if (flags[i] != 12 && flags[i] != 13 && flags[i] != 14 && flags[i] != 4 && flags[i] != 8)
            Fail("a flags byte of no kind");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1 << 16)) return 0;
    Read(data, (u32)size);
    u32 type = 0;
    std::vector<MdlChunkRef> chunks;
    if (!MdlListChunks(data, (u32)size, &type, &chunks)) return 0;
    std::vector<std::pair<u32, MdlBytes>> renamed;
    for (const MdlChunkRef &c : chunks) {
        u32 id = c.id;
        if (id == MDL_CHUNK_COLLISION) id = MDL_CHUNK_BLOATED_COLLISION;
        if (id == MDL_CHUNK_HULLS) id = MDL_CHUNK_BLOATED_HULLS;
        renamed.emplace_back(id, MdlBytes(c.data, c.data + c.bytes));
    }
    MdlBytes file;
    MdlBuildChunkFile(MDL_RIFF_TYPE_MODEL, renamed, &file);
    Read(file.data(), (u32)file.size());
    return 0;
}
