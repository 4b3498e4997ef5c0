// libFuzzer target for the model file walker, readers, writers and dump. The input is a chunk file; every
// chunk is read as its id says (shipped or bloated geometry and skeleton, name lists, collision records,
// hulls, cylinders, class flags, images) and dumped. A geometry or skeleton chunk that reads must write
// back into bytes that read again into the same description (the writer and the walker agree on every
// form). The seeds are the preset model files the build wrote (named with -seed_inputs) and their bloated
// forms, made here and put into ./mdl_seeds.
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlfvf.h"
#include "tools/mdltool/mdldump.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Takes the text that MdlDump prints for an input. The dump runs here for its walking alone, so
// its output goes to /dev/null.
FILE *s_null;

// The abort is what makes libFuzzer stop and keep the input as a crash, so a failed check must end
// here and not return.
[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "model chunk finding: %s\n", what);
    abort();
}

// A chunk the reader refuses is a good result and ends the check. One it accepts is written, read
// and written again, and the two writes are compared. The input's own bytes are not compared, so
// the writer need not repeat them exactly.
void CheckGeometry(const MdlChunkRef &c, bool bloated) {
    MdlGeometry g, again;
    if (c.bytes <= 4 || !MdlReadGeometry(c.data, c.bytes, bloated, &g)) return;
    MdlBytes written, rewritten;
    MdlWriteGeometry(g, bloated, &written);
    if (!MdlReadGeometry(written.data(), (u32)written.size(), bloated, &again))
        Fail("written geometry does not read");
    MdlWriteGeometry(again, bloated, &rewritten);
    if (rewritten != written) Fail("geometry differs after a second write");
}

void CheckSkeleton(const MdlChunkRef &c, bool bloated) {
    MdlSkeleton s, again;
    if (c.bytes <= 4 || !MdlReadSkeleton(c.data, c.bytes, bloated, &s)) return;
    MdlBytes written, rewritten;
    MdlWriteSkeleton(s, bloated, &written);
    if (!MdlReadSkeleton(written.data(), (u32)written.size(), bloated, &again))
        Fail("written skeleton does not read");
    MdlWriteSkeleton(again, bloated, &rewritten);
    if (rewritten != written) Fail("skeleton differs after a second write");
}

// ---- bloated seeds: the shipped chunks in the bloated layouts (the vertex bytes left zero)

MdlBytes Bloated(const std::string &shipped) {
    // Filled by MdlListChunks and passed on to MdlBuildChunkFile, so the bloated file keeps the
    // shipped file's type.
    u32 type;
    std::vector<MdlChunkRef> chunks;
    if (!MdlListChunks((const u8 *)shipped.data(), (u32)shipped.size(), &type, &chunks)) return {};
    std::vector<std::pair<u32, MdlBytes>> out;
    for (const MdlChunkRef &c : chunks) {
        MdlBytes bytes;
        if (c.id == MDL_CHUNK_GEOMETRY) {
            MdlGeometry g;
            // A chunk that does not read is left out, and the rest still make a seed.
            if (!MdlReadGeometry(c.data, c.bytes, false, &g)) continue;
            for (const MdlSubmodel &s : g.submodels) {
                MdlBloatedSubmodel b;
                b.value = (u16)s.value;
                b.flags = (s.flags & MDL_SUBMODEL_FLAG_BLOATED_BIT0) ? 1 : 0;
                b.indices0 = s.indices;
                b.indexCount1 = b.indexCount2 = (u32)s.indices.size();
                b.vertexCount = s.VertexCount();
                u32 size;
                // Sets both the format and the size of one vertex, from which the next statement
                // sizes the zeroed vertex bytes. A size of 32 with 10 vertices gives 320 bytes, so
                // the array agrees with the format.
                MdlFvfBuild(true, !s.secondVectors.empty(), !s.thirdVectors.empty(), false, s.texSets,
                            (u32)s.groupCounts.size(), &b.format, &size);
                b.vertices.assign((size_t)size * b.vertexCount, 0);
                b.groups.assign(s.groupBytes.begin(), s.groupBytes.end());
                b.bones.assign(s.bones.begin(), s.bones.end());
                b.locked = s.locked;
                g.bloatedSubmodels.push_back(b);
            }
            // No transition mesh is built for these cloths, so the flag has to say that they have
            // none.
            for (MdlCloth &cloth : g.cloths) cloth.flags |= MDL_CLOTH_FLAG_NO_TRANSITION;
            MdlWriteGeometry(g, true, &bytes);
            out.emplace_back(MDL_CHUNK_BLOATED_GEOMETRY, bytes);
        } else if (c.id == MDL_CHUNK_SKELETON) {
            MdlSkeleton s;
            if (!MdlReadSkeleton(c.data, c.bytes, false, &s)) continue;
            for (MdlNode &n : s.nodes) {
                // Three words make one quaternion of four floats. Words left over at the end are
                // dropped: 7 words give two quaternions, from k = 0 and k = 3.
                for (size_t k = 0; k + 2 < n.rotation.words.size(); k += 3) {
                    f32 q[4];
                    MdlRotationWordsToQuat(&n.rotation.words[k], q);
                    n.rotation.quats.insert(n.rotation.quats.end(), q, q + 4);
                }
            }
            // Keeps the bloated skeleton from being written with no nodes at all.
            if (s.nodes.empty()) s.nodes.resize(1);
            MdlWriteSkeleton(s, true, &bytes);
            out.emplace_back(MDL_CHUNK_BLOATED_SKELETON, bytes);
            MdlBytes cylinders;
            MdlWriteCylinders(s.cylinders, &cylinders);
            out.emplace_back(MDL_CHUNK_BLOATED_CYLINDERS, cylinders);
        } else if (c.id == MDL_CHUNK_TEXTURE_NAMES) {
            std::vector<std::u16string> names;
            MdlReadStringList(c.data, c.bytes, true, &names);
            MdlWriteStringList(names, false, &bytes);
            out.emplace_back(MDL_CHUNK_BLOATED_TEXTURE_NAMES, bytes);
        } else if (c.id == MDL_CHUNK_COLLISION || c.id == MDL_CHUNK_HULLS) {
            // These bytes are copied as they stand and only the id changes, by 1002 for collision
            // and 1004 for hulls.
            out.emplace_back(c.id + 1000 + (c.id == MDL_CHUNK_COLLISION ? 2 : 4),
                             MdlBytes(c.data, c.data + c.bytes));
        }
    }
    MdlBytes classFlags;
    MdlWriteClassFlags(1, 2, &classFlags);
    out.emplace_back(MDL_CHUNK_BLOATED_CLASS_FLAGS, classFlags);
    MdlBytes file;
    MdlBuildChunkFile(type, out, &file);
    return file;
}

std::string ReadFile(const char *path) {
    std::string bytes;
    FILE *file = fopen(path, "rb");
    if (!file) return bytes;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, got);
    fclose(file);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // Both are static because libFuzzer goes on using the pointers in argv after this function
    // returns.
    static std::vector<char *> args;
    static std::string seedFlag = "-seed_inputs=";
    const std::vector<std::string> presets = FuzzTakeSeedInputs(*argc, *argv, &args);
    // The result is ignored since the folder may be there from an earlier run. If it could not be
    // made, the fopen below fails.
    mkdir("mdl_seeds", 0755);
    for (size_t i = 0; i < presets.size(); ++i) {
        const MdlBytes bloated = Bloated(ReadFile(presets[i].c_str()));
        const std::string name = "mdl_seeds/bloated" + std::to_string(i);
        FILE *file = fopen(name.c_str(), "wb");
        if (!file || fwrite(bloated.data(), 1, bloated.size(), file) != bloated.size())
            Fail("cannot write a seed");
        fclose(file);
        seedFlag += presets[i] + "," + name + ",";
    }
    // Drops the last comma. Without presets there is none, and the pop would take the "=" instead.
    if (!presets.empty()) seedFlag.pop_back();
    // The pointer is taken after the last append, as an append can move the string's buffer.
    if (!presets.empty()) args.push_back(seedFlag.data());
    args.push_back(nullptr);
    *argc = (int)args.size() - 1;
    *argv = args.data();
    s_null = fopen("/dev/null", "w");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1 << 20)) return 0;
    MdlDump(data, (u32)size, s_null);
    u32 type;
    std::vector<MdlChunkRef> chunks;
    // The result is not looked at: whatever chunks were listed get checked.
    MdlListChunks(data, (u32)size, &type, &chunks);
    for (const MdlChunkRef &c : chunks) {
        switch (c.id) {
        case MDL_CHUNK_GEOMETRY: CheckGeometry(c, false); break;
        case MDL_CHUNK_BLOATED_GEOMETRY: CheckGeometry(c, true); break;
        case MDL_CHUNK_SKELETON: CheckSkeleton(c, false); break;
        case MDL_CHUNK_BLOATED_SKELETON: CheckSkeleton(c, true); break;
        // Other kinds of chunk have no round trip here and are covered by the dump above.
        default: break;
        }
    }
    return 0;
}
