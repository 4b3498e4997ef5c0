/*
 * Checks how a shipped model file is bloated into its model and collision streams, from whole
 * files down to single chunks. The first tests bloat presets in memory and compare the result with
 * the description the preset was built from. The next ones call the detail level, checksum and
 * geometry functions directly, or feed the chunk loop files of one hand-made chunk and compare the
 * stored chunk and the failure report. The last group works on an archive, where it checks which
 * streams each kind of file gets, in one call or in two. Where a log is checked, its MdlTestLog is
 * created before the bloat whose lines it has to catch.
 */
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlfvf.h"
#include "tests/engine/model/mdlbloattest.h"
#include "tests/engine/model/mdltestlog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace mdlbloat_test {

// ---- every preset, bloated, reads back as its description says

TEST(MdlBloat, EveryPresetReadsBackAsDescribed) {
    // A preset that names animation files depends on other files, and none are stored here, so
    // those presets are skipped.
    for (const std::string &name : MdlGenPresetNames()) {
        const MdlGenModel model = MdlTestPreset(name);
        if (!model.animFiles.empty()) continue;
        MdlTestLog log;
        const MdlTestBloated b = MdlTestBloatInMemory(MdlTestBuild(model));
        EXPECT_TRUE(b.ok) << name;
        // The comparison answers with a description of the first thing it finds wrong, so an empty
        // string means a match.
        EXPECT_EQ(MdlGenCompareBloated(model, b.model.data(), (u32)b.model.size(), b.collision.data(),
                                       (u32)b.collision.size()),
                  "")
            << name;
        // The message after << is evaluated only when the expectation fails, so Lines()[0] is not
        // reached while the list is empty.
        EXPECT_TRUE(log.Lines().empty()) << name << ": " << log.Lines()[0];
    }
}

// Both counts must shrink strictly, because a count equal to the one before it stands for a level
// without a list of its own. The stored lists must then be exactly as long as their counts.
TEST(MdlBloat, DetailListsOfTheGridAreStored) {
    // The waved grid's first target removes most of its interior; the second, larger one, more.
    const MdlTestBloated b = MdlTestBloatInMemory(MdlTestBuild(MdlTestPreset("lod_grid")));
    const MdlBytes chunk = MdlTestChunk(b.model, MDL_CHUNK_BLOATED_GEOMETRY);
    MdlGeometry g;
    ASSERT_TRUE(MdlReadGeometry(chunk.data(), (u32)chunk.size(), true, &g));
    const MdlBloatedSubmodel &s = g.bloatedSubmodels.at(0);
    EXPECT_LT(s.indexCount1, s.indices0.size());
    EXPECT_LT(s.indexCount2, s.indexCount1);
    EXPECT_EQ(s.indices1.size(), s.indexCount1);
    EXPECT_EQ(s.indices2.size(), s.indexCount2);
}

// ---- the detail levels' 90% rule

// A flat grid of cells x cells quads, one texture set; all vertices locked but those listed.
struct Grid {
    u32 fvf, stride;
    // Five floats a vertex: three of position and two of texture coordinate, in the order the
    // vertex format asks for.
    std::vector<f32> vertices;
    std::vector<u16> indices, locked;
};
// Builds the mesh in the form MdlBuildSubmodelLods takes. The caller lists the vertices that may
// collapse, and the others all go into the locked list, so a short list leaves little to remove.
Grid FlatGrid(u32 cells, const std::vector<u16> &unlocked) {
    const MdlGenMesh mesh = MdlGenGrid(cells, 10);
    Grid g;
    g.fvf = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
    g.stride = GrFvfGetSize(g.fvf);
    for (u32 i = 0; i < mesh.VertexCount(); ++i) {
        g.vertices.insert(g.vertices.end(), &mesh.positions[3 * i], &mesh.positions[3 * i] + 3);
        g.vertices.insert(g.vertices.end(), {0, 0}); // one texture coordinate everywhere: no texture error
        // A vertex that no triangle uses is locked as well, which matters once the caller cuts the
        // index list.
        if (std::find(unlocked.begin(), unlocked.end(), i) == unlocked.end()) g.locked.push_back((u16)i);
    }
    g.indices = mesh.indices;
    return g;
}

// A level counts only when its list is shorter than 90% of the list before it. Otherwise its count
// repeats the previous count, and that equality is how a reader knows that there is no such level.
TEST(MdlBloat, DetailListsCountOnlyBelowNinetyPercent) {
    struct Case {
        const char *what;
        std::vector<u16> unlocked;
        // A target of 0 asks for no list at that level.
        f32 target1, target2;
        // Whether the level is expected to count, that is, whether its count differs from the one
        // before it.
        bool first, second;
    };
    // A 5 x 4 grid: 40 triangles. One free interior vertex collapses away with two triangles (95%); the
    // whole interior makes a much smaller list.
    const std::vector<u16> interior = {7, 8, 9, 10, 13, 14, 15, 16, 19, 20, 21, 22};
    // With equal targets the second list comes out no smaller than the first, so it misses the 90%
    // rule against the first and is dropped. Without a first level, the second is measured against
    // the full list instead.
    const Case cases[] = {
        {"one vertex: 95%", {7}, 1e6f, 0, false, false},
        {"interior", interior, 1e6f, 0, true, false},
        {"second only", interior, 0, 1e6f, false, true},
        {"second as small as the first", interior, 1e6f, 1e6f, true, false},
        {"no targets", interior, 0, 0, false, false},
    };
    for (const Case &c : cases) {
        Grid g = FlatGrid(5, c.unlocked);
        // Keeps the first 40 triangles, which are four rows of five quads. The grid has six
        // vertices to a row, so the interior ones are 7 to 10, 13 to 16 and 19 to 22; the last row
        // of vertices stays in the buffer unused.
        g.indices.resize(3 * 40);
        TArray<u16> list1, list2;
        u32 n1, n2;
        MdlBuildSubmodelLods(c.target1, c.target2, g.fvf, (u32)g.vertices.size() / 5, g.vertices.data(),
                             (u32)g.indices.size(), g.indices.data(), (u32)g.locked.size(), g.locked.data(),
                             &list1, &list2, &n1, &n2);
        const u32 n0 = (u32)g.indices.size();
        // A level that does not count repeats the count before it: n1 stays at n0 = 120, and n2 at
        // n1.
        EXPECT_EQ(n1 != n0, c.first) << c.what;
        EXPECT_EQ(n2 != n1, c.second) << c.what;
        if (c.first) EXPECT_EQ(n1, list1.Count()) << c.what;
        if (c.second) EXPECT_EQ(n2, list2.Count()) << c.what;
        // The list is left filled even though it does not count: 120 - 6 = 114 indices, above the
        // limit of 108. Only the counts tell whether a list is to be used, not its length.
        if (!strcmp(c.what, "one vertex: 95%")) EXPECT_EQ(list1.Count(), n0 - 6);
    }
}

// ---- the chunk loop's edge cases

MdlBytes Geometry(const MdlGenModel &m) {
    // Goes through a whole built file, so the chunk has the bytes that a shipped file would carry.
    return MdlTestChunk(MdlTestBuild(m), MDL_CHUNK_GEOMETRY);
}
MdlBytes Skeleton(const MdlGenModel &m) {
    return MdlTestChunk(MdlTestBuild(m), MDL_CHUNK_SKELETON);
}
// Neighbouring bytes differ (1, 4, 7, ...) and the pattern repeats only after 256 bytes, so a copy
// that starts a few bytes off shows up in a comparison.
MdlBytes Filled(u32 bytes) {
    MdlBytes b(bytes);
    for (u32 i = 0; i < bytes; ++i) b[i] = (u8)(3 * i + 1);
    return b;
}
// Takes the first part by value, so the caller's bytes stay as they are and calls can be nested.
MdlBytes Cat(MdlBytes a, const MdlBytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct LoopCase {
    const char *what;
    // One chunk per case; the check of the report reads only the first.
    std::vector<std::pair<u32, MdlBytes>> chunks;
    // What the bloat as a whole returns. A chunk can be left out while this is still true, so it
    // is checked apart from the stored bytes.
    bool ok;
    u32 stream; // 2 or 11
    u32 chunk;
    MdlBytes expected; // empty: not stored
    u32 failedChunk;   // reported, or 0
};

TEST(MdlBloat, ChunkLoopEdgeCases) {
    MdlGenModel noSequences = MdlTestPreset("box");
    noSequences.skeleton.sequences.clear();
    // A value other than zero, so that the report shows whether the class flags of the skeleton
    // reached it.
    noSequences.skeleton.header.classFlags = 0x42;
    const MdlBytes records = Filled(3 * MDL_COLLISION_RECORD_BYTES);
    // One hull: a leading word, a plane count of 1 and one plane of 16 bytes. The case with a
    // plane past the end claims two planes over the same 16 bytes, where 32 would be needed.
    const MdlBytes hull = MdlTestWords({7, 1, 0, 0, 0, 0});
    // Short chunks do not all count as failures. A 3002 of 7 bytes, less than its two leading
    // words, and a 3007 of 4 bytes are passed over quietly, but a 3003 without its whole version
    // fails. Bytes after the counted records or hulls are dropped. The version is cut from 3004
    // but kept in 3002, 3006 and 3007. A geometry of nothing but its version is accepted and not
    // stored, and the class flags chunk is written all the same.
    const LoopCase cases[] = {
        {"4-byte geometry",
         {{MDL_CHUNK_GEOMETRY, MdlTestWords({MDL_VERSION})}},
         true,
         2,
         MDL_CHUNK_BLOATED_GEOMETRY,
         {},
         0},
        {"class flags",
         {{MDL_CHUNK_GEOMETRY, MdlTestWords({MDL_VERSION})}},
         true,
         11,
         MDL_CHUNK_BLOATED_CLASS_FLAGS,
         MdlTestWords({1, 0, 0}),
         0},
        {"3002 with 5 stray bytes",
         {{MDL_CHUNK_COLLISION, Cat(Cat(MdlTestWords({2, 3}), records), Filled(5))}},
         true,
         11,
         MDL_CHUNK_BLOATED_COLLISION,
         Cat(MdlTestWords({2, 3}), records),
         0},
        {"3002 of 7 bytes", {{MDL_CHUNK_COLLISION, Filled(7)}}, true, 11, MDL_CHUNK_BLOATED_COLLISION, {}, 0},
        {"3002 version 3",
         {{MDL_CHUNK_COLLISION, MdlTestWords({3, 0})}},
         false,
         11,
         MDL_CHUNK_BLOATED_COLLISION,
         {},
         MDL_CHUNK_COLLISION},
        {"3002 records past the end",
         {{MDL_CHUNK_COLLISION, Cat(MdlTestWords({2, 4}), records)}},
         false,
         11,
         MDL_CHUNK_BLOATED_COLLISION,
         {},
         MDL_CHUNK_COLLISION},
        {"3003 without its version",
         {{MDL_CHUNK_TEXTURE_NAMES, Filled(3)}},
         false,
         2,
         MDL_CHUNK_BLOATED_TEXTURE_NAMES,
         {},
         MDL_CHUNK_TEXTURE_NAMES},
        {"3004 copied behind its version",
         {{MDL_CHUNK_SOUND_NAMES, Cat(MdlTestWords({1}), Filled(6))}},
         true,
         2,
         MDL_CHUNK_BLOATED_SOUND_NAMES,
         Filled(6),
         0},
        {"3009 version 2",
         {{MDL_CHUNK_SKELETON_NAMES2, MdlTestWords({2, 0})}},
         false,
         2,
         MDL_CHUNK_BLOATED_SKELETON_NAMES2,
         {},
         MDL_CHUNK_SKELETON_NAMES2},
        {"3006 keeps its version",
         {{MDL_CHUNK_OPAQUE, Cat(MdlTestWords({1}), Filled(9))}},
         true,
         2,
         MDL_CHUNK_BLOATED_OPAQUE,
         Cat(MdlTestWords({1}), Filled(9)),
         0},
        {"3007 of 4 bytes", {{MDL_CHUNK_HULLS, MdlTestWords({1})}}, true, 11, MDL_CHUNK_BLOATED_HULLS, {}, 0},
        {"3007 without hulls",
         {{MDL_CHUNK_HULLS, MdlTestWords({1, 0})}},
         false,
         11,
         MDL_CHUNK_BLOATED_HULLS,
         {},
         MDL_CHUNK_HULLS},
        {"3007 trailing bytes dropped",
         {{MDL_CHUNK_HULLS, Cat(Cat(MdlTestWords({1, 1}), hull), Filled(3))}},
         true,
         11,
         MDL_CHUNK_BLOATED_HULLS,
         Cat(MdlTestWords({1, 1}), hull),
         0},
        {"3007 plane past the end",
         {{MDL_CHUNK_HULLS, Cat(MdlTestWords({1, 1, 7, 2}), Filled(16))}},
         false,
         11,
         MDL_CHUNK_BLOATED_HULLS,
         {},
         MDL_CHUNK_HULLS},
        {"sequence count 0",
         {{MDL_CHUNK_SKELETON, Skeleton(noSequences)}},
         false,
         2,
         MDL_CHUNK_BLOATED_SKELETON,
         {},
         MDL_CHUNK_SKELETON},
        {"no skeleton: no cylinders",
         {{MDL_CHUNK_GEOMETRY, Geometry(MdlTestPreset("box"))}},
         true,
         11,
         MDL_CHUNK_BLOATED_CYLINDERS,
         {},
         0},
    };
    for (const LoopCase &c : cases) {
        MdlTestLog log;
        const MdlBytes shipped = MdlTestFile(MDL_RIFF_TYPE_MODEL, c.chunks);
        const MdlTestBloated b = MdlTestBloatInMemory(shipped);
        EXPECT_EQ(b.ok, c.ok) << c.what;
        // A chunk that was not stored reads back as empty bytes, so one comparison covers both
        // stored and missing chunks.
        EXPECT_EQ(MdlTestChunk(c.stream == 2 ? b.model : b.collision, c.chunk), c.expected) << c.what;
        const std::vector<std::string> lines = log.Lines();
        if (!c.failedChunk) {
            EXPECT_TRUE(lines.empty()) << c.what << ": " << lines[0];
            continue;
        }
        // The report names the file, the chunk, its size and flags, then the chunk's checksum.
        const MdlBytes &data = c.chunks[0].second;
        // Only the skeleton case carries class flags, the 0x42 set above; a file without a
        // skeleton reports 0.
        const u32 flags = c.failedChunk == MDL_CHUNK_SKELETON ? 0x42 : 0;
        char first[160], second[40];
        // The size is that of the chunk's data as shipped, without its header in the file. The
        // in-memory bloat reports file id 0x100.
        snprintf(first, sizeof(first), "2 Model Decomp failed on '0x000100' chunk %u size %zu flags %x",
                 c.failedChunk, data.size(), flags);
        snprintf(second, sizeof(second), "2 checksum %x", MdlBloatChecksum(data.data(), (u32)data.size()));
        // Compares the whole log, so an extra line fails the case just as a missing one does.
        EXPECT_EQ(lines, (std::vector<std::string>{first, second})) << c.what;
    }
}

TEST(MdlBloat, ChecksumOfTheFailureReport) {
    // Each byte b is folded in as (sum ^ b ^ (b << 2)) << 1, in 32 bits, so the top bit drops out
    // at each step; no bytes at all give the start value. In the last case 0xFF ^ 0x3FC = 0x303 is
    // applied to the result for 0x01, which gives 0x882D5DC6.
    const std::pair<MdlBytes, u32> cases[] = {
        {{}, 0xA20B56F5},
        {{0x01}, 0x4416ADE0}, // (0xA20B56F5 ^ 1 ^ 4) << 1
        {{0xFF}, 0x4416ABEC}, // (0xA20B56F5 ^ 0xFF ^ 0x3FC) << 1
        {{0x01, 0xFF}, ((0x4416ADE0u ^ 0x303u) << 1)},
    };
    for (const auto &[bytes, value] : cases)
        EXPECT_EQ(MdlBloatChecksum(bytes.data(), (u32)bytes.size()), value);
}

// ---- geometry the bloat refuses: the chunk fails with its report, never an assertion

TEST(MdlBloat, GeometryNegativeCorpus) {
    using Change = std::function<void(MdlGenModel *)>;
    // The bad value is often just past the limit: the box has 24 vertices, so index 24 and a group
    // of 25 are the first that do not fit. 65535 indices make 21845 whole triangles, so that case
    // is refused for its size and not for a broken triangle.
    const std::pair<const char *, Change> cases[] = {
        {"nine texture sets",
         [](MdlGenModel *m) {
             MdlGenSubmodel &s = m->submodels[0];
             s.texSets = 9;
             // A copy is needed because a vector may not insert a range of its own elements:
             // growing it would invalidate the iterators.
             const std::vector<f32> uv = s.uvs;
             for (u32 i = 1; i < 9; ++i) s.uvs.insert(s.uvs.end(), uv.begin(), uv.end());
         }},
        {"indices not whole triangles", [](MdlGenModel *m) { m->submodels[0].indices.resize(5); }},
        {"65535 indices", [](MdlGenModel *m) { m->submodels[0].indices.resize(65535, 0); }},
        {"an index past the vertices", [](MdlGenModel *m) { m->submodels[0].indices[4] = 24; }},
        {"a locked vertex past the vertices",
         [](MdlGenModel *m) {
             // Asks for a detail level, the step that uses the locked vertices; the position case
             // below needs it for the same reason.
             m->geometry.header.reduction1 = 1;
             m->submodels[0].locked = {{30, 0, 0}};
         }},
        {"a position beyond reach of the detail levels",
         [](MdlGenModel *m) {
             m->geometry.header.reduction1 = 1;
             m->submodels[0].positions[4] = NAN;
         }},
        {"more groups' vertices than vertices", [](MdlGenModel *m) { m->submodels[0].groupCounts = {25}; }},
        {"a material past the limit", [](MdlGenModel *m) { m->geometry.materials.resize(255); }},
        {"five lights",
         [](MdlGenModel *m) {
             // The section flag has to go with the data, or the lights would not be announced in
             // the chunk.
             m->geometry.header.sectionFlags |= MDL_GEOM_SECTION_LIGHTS;
             m->geometry.lights.assign(5 * MDL_LIGHT_BYTES, 0);
         }},
    };
    for (const auto &[what, change] : cases) {
        MdlGenModel model = MdlTestPreset("box");
        change(&model);
        const MdlBytes chunk = Geometry(model);
        MdlTestLog log;
        TArray<u8> out;
        u32 flags;
        EXPECT_FALSE(MdlBloatGeometry(chunk.data(), (u32)chunk.size(), &out, &flags)) << what;
    }
    // Cut short anywhere, or longer than its sections, the chunk fails as well.
    const MdlBytes good = Geometry(MdlTestPreset("box"));
    // The odd step puts the cuts at different alignments. The bound keeps more than four bytes,
    // because a geometry of four bytes, its version alone, is not an error to the chunk loop.
    for (u32 cut = 1; cut < good.size() - 4; cut += 37) {
        TArray<u8> partial;
        u32 flags;
        EXPECT_FALSE(MdlBloatGeometry(good.data(), (u32)good.size() - cut, &partial, &flags)) << cut;
    }
    // Geometry has to end exactly with its last section, unlike the collision and hull chunks,
    // whose stray bytes are dropped.
    const MdlBytes longer = Cat(good, Filled(1));
    TArray<u8> out;
    u32 flags;
    EXPECT_FALSE(MdlBloatGeometry(longer.data(), (u32)longer.size(), &out, &flags));
}

TEST(MdlBloat, TexturedRunsThatEndTooSoonFail) {
    MdlGenModel model = MdlTestPreset("box");
    MdlBytes chunk = Geometry(model);
    MdlGeometry g;
    ASSERT_TRUE(MdlReadGeometry(chunk.data(), (u32)chunk.size(), false, &g));
    // The u runs end before the last vertices.
    MdlSubmodel &s = g.submodels[0];
    // With more than one run, something is left after the removal, so the decoder starts well and
    // runs dry midway.
    ASSERT_GT(s.uLengths.size(), 1u);
    // Both arrays lose their last element together. That keeps the chunk consistent in its layout,
    // so the failure comes from the missing coordinates and not from a mismatch of the counts.
    s.uLengths.pop_back();
    s.uWhole.pop_back();
    MdlBytes bad;
    MdlWriteGeometry(g, false, &bad);
    TArray<u8> out;
    u32 flags;
    EXPECT_FALSE(MdlBloatGeometry(bad.data(), (u32)bad.size(), &out, &flags));
}

// ---- files and streams

class MdlBloatFileTest : public MdlArchiveTest {};

TEST_F(MdlBloatFileTest, StreamsByTypeAndCall) {
    MdlGenModel ui5 = MdlTestPreset("ui5");
    MdlGenModel ui5NoFirst = ui5;
    // Only the first image is removed. The case below expects neither image stream, so the second
    // image is not written without the first.
    ui5NoFirst.hasUiImage = false;
    MdlBytes image, image2;
    MdlWriteUiImage(ui5.uiImage, &image);
    MdlWriteUiImage(ui5.uiImage2, &image2);
    struct Case {
        const char *what;
        MdlBytes shipped;
        bool twoCalls;
        bool bloated; // streams 2 and 11
        bool images;  // streams 1 and 12
    };
    // A file of another type, or one that is no chunk file at all, is still a success: the call
    // returns true and writes none of the streams.
    const Case cases[] = {
        {"type 3", MdlTestFile(3, {{MDL_CHUNK_GEOMETRY, Geometry(MdlTestPreset("box"))}}), false, false,
         false},
        {"not a chunk file", Filled(40), false, false, false},
        {"type 2", MdlTestBuild(MdlTestPreset("strip")), false, true, false},
        {"type 2 with a state", MdlTestBuild(MdlTestPreset("strip")), true, true, false},
        {"type 5 in one call", MdlTestBuild(ui5), false, true, true},
        {"type 5 in two calls", MdlTestBuild(ui5), true, true, true},
        {"type 5 without 4003", MdlTestBuild(ui5NoFirst), false, true, false},
    };
    u32 id = 0x100;
    for (const Case &c : cases) {
        // A new file id per case, so an empty stream cannot be hidden by one that an earlier case
        // wrote.
        ++id;
        MdlBloatState *state = nullptr;
        // A null state pointer asks for all the work in one call. With a pointer, the call may
        // hand back a state, and the same bytes must then be passed a second time to finish.
        EXPECT_TRUE(MdlBloatFile(id, (u32)c.shipped.size(), c.shipped.data(), c.twoCalls ? &state : nullptr))
            << c.what;
        EXPECT_EQ(!Stream(id, MDL_STREAM_MODEL).empty(), c.bloated) << c.what;
        EXPECT_EQ(!Stream(id, MDL_STREAM_COLLISION).empty(), c.bloated) << c.what;
        // A case without images may finish in the first call. For the type-5 file in two calls the
        // state has to come back, or the image checks below would fail.
        if (state) {
            // The first of two calls wrote the bloated streams and left the images.
            EXPECT_TRUE(Stream(id, MDL_STREAM_UI_IMAGE).empty()) << c.what;
            // The second call writes the images, releases the state and sets the pointer to null.
            EXPECT_TRUE(MdlBloatFile(id, (u32)c.shipped.size(), c.shipped.data(), &state));
            EXPECT_EQ(state, nullptr);
        }
        EXPECT_EQ(Stream(id, MDL_STREAM_UI_IMAGE), c.images ? image : MdlBytes()) << c.what;
        EXPECT_EQ(Stream(id, MDL_STREAM_UI_IMAGE2), c.images ? image2 : MdlBytes()) << c.what;
    }
}

TEST_F(MdlBloatFileTest, BloatedStreamsReadBack) {
    const MdlGenModel model = MdlTestPreset("collide");
    // Stores the file in the archive and bloats it there, so the comparison covers the written
    // streams and not just buffers in memory.
    ASSERT_TRUE(Ship(0x300, MdlTestBuild(model)));
    const MdlBytes stream = Stream(0x300, MDL_STREAM_MODEL), collision = Stream(0x300, MDL_STREAM_COLLISION);
    EXPECT_EQ(MdlGenCompareBloated(model, stream.data(), (u32)stream.size(), collision.data(),
                                   (u32)collision.size()),
              "");
}

TEST_F(MdlBloatFileTest, FailedChunksAreLeftOutAndTheRestStored) {
    MdlGenModel model = MdlTestPreset("strip");
    model.skeleton.sequences.clear();
    MdlTestLog log;
    // The result is false as soon as one chunk fails, yet the streams are still written with the
    // other chunks, so false does not mean that nothing was stored.
    EXPECT_FALSE(Ship(0x310, MdlTestBuild(model)));
    const MdlBytes stream = Stream(0x310, MDL_STREAM_MODEL);
    EXPECT_TRUE(MdlTestChunk(stream, MDL_CHUNK_BLOATED_SKELETON).empty());
    EXPECT_FALSE(MdlTestChunk(stream, MDL_CHUNK_BLOATED_GEOMETRY).empty());
    EXPECT_FALSE(MdlTestChunk(Stream(0x310, MDL_STREAM_COLLISION), MDL_CHUNK_BLOATED_CLASS_FLAGS).empty());
    // rfind with position 0 tests for a prefix, which leaves out the size and flags that follow.
    // The id is printed with six digits.
    EXPECT_EQ(log.Lines().at(0).rfind("2 Model Decomp failed on '0x000310' chunk 3001", 0), 0u);
}

TEST_F(MdlBloatFileTest, UserInterfaceImageFromTheShippedStream) {
    const MdlGenModel ui5 = MdlTestPreset("ui5");
    // Only the shipped stream is stored and no bloat is run, so the image has to be unpacked from
    // that stream.
    Put(0x320, MDL_STREAM_SHIPPED, MdlTestBuild(ui5));
    EXPECT_TRUE(IMdlDecompUnpackUiImpostor(0x320));
    MdlBytes image;
    MdlWriteUiImage(ui5.uiImage, &image);
    EXPECT_EQ(Stream(0x320, MDL_STREAM_UI_IMAGE), image);
    // No shipped file; a type-2 file has no image.
    EXPECT_FALSE(IMdlDecompUnpackUiImpostor(0x321));
    Put(0x322, MDL_STREAM_SHIPPED, MdlTestBuild(MdlTestPreset("box")));
    EXPECT_FALSE(IMdlDecompUnpackUiImpostor(0x322));
    // A refused file must not leave an empty or partial image stream with data behind.
    EXPECT_TRUE(Stream(0x322, MDL_STREAM_UI_IMAGE).empty());
}

} // namespace mdlbloat_test
