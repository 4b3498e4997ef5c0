/*
 * Builds model files from descriptions in memory and checks that they read back as described. A
 * description comes from a named preset or from JSON, becomes bytes through MdlGenBuild, and is
 * then held against those bytes by MdlGenCompare, by a list of chunk ids or by a text dump. The
 * three helpers return values, so they report failures with EXPECT and the calling test carries
 * on. No state is shared between tests; within a test one description is often refilled, so values
 * needed later are copied out first.
 */
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"
#include "tools/mdlgen/mdlgen.h"
#include "tools/mdltool/mdldump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace mdlgen_test {

// A failed build is reported with the model's name and the builder's error, and the caller still
// gets whatever bytes were produced.
MdlBytes Build(const MdlGenModel &m) {
    MdlBytes file;
    std::string error;
    EXPECT_TRUE(MdlGenBuild(m, &file, &error)) << m.name << ": " << error;
    return file;
}

// The ids keep the order in which MdlListChunks gives them, so callers compare order as well as
// content. The file's type comes back through the pointer and is to be read after the call.
std::vector<u32> ChunkIds(const MdlBytes &file, u32 *type) {
    std::vector<MdlChunkRef> chunks;
    EXPECT_TRUE(MdlListChunks(file.data(), (u32)file.size(), type, &chunks));
    std::vector<u32> ids;
    for (const MdlChunkRef &c : chunks) ids.push_back(c.id);
    return ids;
}

// The dump goes to a FILE, so a memory stream collects it as text, and the dumper's own verdict is
// returned apart through ok.
std::string Dump(const MdlBytes &file, bool *ok) {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    *ok = MdlDump(file.data(), (u32)file.size(), out);
    // The stream sets text and size for good only when flushed or closed, so the close must come
    // before the string is made. The buffer then belongs to the caller, hence the free.
    fclose(out);
    std::string result(text, size);
    free(text);
    return result;
}

TEST(MdlGen, EveryPresetReadsBackAsItsDescription) {
    // Without a floor on the count, an empty list of names would let the loop pass with nothing
    // checked.
    ASSERT_GE(MdlGenPresetNames().size(), 14u);
    for (const std::string &name : MdlGenPresetNames()) {
        MdlGenModel m;
        ASSERT_TRUE(MdlGenPreset(name, &m));
        const MdlBytes file = Build(m);
        // An empty string from MdlGenCompare means no difference; otherwise it names the part that
        // differs.
        EXPECT_EQ(MdlGenCompare(m, file.data(), (u32)file.size()), "") << name;
        EXPECT_EQ(Build(m), file) << name << ": the same description gives the same bytes";
        bool ok;
        const std::string dump = Dump(file, &ok);
        EXPECT_TRUE(ok) << name << "\n" << dump;
        EXPECT_EQ(dump.find("does not parse"), std::string::npos) << name;
    }
}

TEST(MdlGen, ComparingSeesAChangeBeyondQuantisation) {
    MdlGenModel m;
    ASSERT_TRUE(MdlGenPreset("strip", &m));
    const MdlBytes file = Build(m);
    MdlGenModel changed = m;
    // 0.6 and -0.8 make a direction of length 1 by themselves (0.36 + 0.64).
    changed.submodels[0].normals[0] = 0.6f;
    changed.submodels[0].normals[1] = -0.8f;
    EXPECT_EQ(MdlGenCompare(changed, file.data(), (u32)file.size()), "submodel normals 0");
    // Each case starts again from the unchanged description, so the difference reported can only
    // come from the edit just made.
    changed = m;
    changed.nodes[2].rotations[5] += 0.01f;
    // Only the presence of a difference is required here; the wording is left open.
    EXPECT_NE(MdlGenCompare(changed, file.data(), (u32)file.size()), "");
    changed = m;
    changed.skeleton.markers[1].kind = 9;
    EXPECT_EQ(MdlGenCompare(changed, file.data(), (u32)file.size()), "skeleton lists");
    changed = m;
    changed.soundNames.pop_back();
    EXPECT_EQ(MdlGenCompare(changed, file.data(), (u32)file.size()), "chunk 3004");
}

TEST(MdlGen, PresetShapes) {
    MdlGenModel m;
    u32 type;
    ASSERT_TRUE(MdlGenPreset("strip", &m));
    EXPECT_EQ(ChunkIds(Build(m), &type), (std::vector<u32>{3000, 3001, 3003, 3004}));
    EXPECT_EQ(type, 2u);
    // Kept now because the next preset overwrites m; the animation presets below are compared with
    // it.
    const u32 stripSignature = m.skeleton.header.modelSignature;
    ASSERT_TRUE(MdlGenPreset("ui5", &m));
    EXPECT_EQ(ChunkIds(Build(m), &type), (std::vector<u32>{3000, 3001, 3003, 4003, 4010}));
    EXPECT_EQ(type, 5u);
    ASSERT_TRUE(MdlGenPreset("collide", &m));
    EXPECT_EQ(ChunkIds(Build(m), &type), (std::vector<u32>{3000, 3001, 3002, 3003, 3007}));
    for (const char *name : {"anim_ok", "anim_badsig"}) {
        ASSERT_TRUE(MdlGenPreset(name, &m));
        EXPECT_EQ(ChunkIds(Build(m), &type), (std::vector<u32>{3001})) << name;
        EXPECT_EQ(m.nodes.size(), 3u);
        // Both sides are truth values: for anim_ok the signatures must match (true == true), for
        // anim_badsig they must differ (false == false).
        EXPECT_EQ(m.skeleton.header.modelSignature == stripSignature, std::string(name) == "anim_ok");
    }
    ASSERT_TRUE(MdlGenPreset("parts/skel", &m));
    EXPECT_TRUE(m.skeleton.header.sectionFlags & MDL_SKEL_SECTION_COMPOSITED);
    for (const char *name : {"parts/body", "parts/head", "parts/hands"}) {
        ASSERT_TRUE(MdlGenPreset(name, &m));
        EXPECT_FALSE(m.hasSkeleton);
        EXPECT_FALSE(m.submodels[0].locked.empty()) << name << " carries seam keys";
    }
    ASSERT_TRUE(MdlGenPreset("lod_grid", &m));
    EXPECT_GT(m.geometry.header.reduction1, 0);
    // Three indices make a triangle, so this asks for more than 2000 triangles.
    EXPECT_GT(m.submodels[0].indices.size() / 3, 2000u);
    EXPECT_FALSE(MdlGenPreset("no such preset", &m));
}

TEST(MdlGen, JsonDescriptions) {
    // Fields given here take precedence over the box preset, as the checks on the signature and
    // the texture slot show. The second rotation key's last four numbers have length 1, as
    // 0.7071068 squared is about 0.5, twice.
    const std::string json = R"({
        "preset": "box", "signature": 99, "textures": ["wall.tga"],
        "materials": [{"texture": 0, "slot": 5}],
        "meshes": [{"material": 0, "positions": [0, 0, 0, 10, 0, 0, 0, 10, 0], "normals": [0, 0, -1, 0, 0, -1, 0, 0, -1],
                    "uvs": [0, 0, 1, 0, 0, 1], "indices": [0, 1, 2], "groups": [[3, 1]], "locked": [2]}],
        "nodes": [{}, {"pivot": [0, 0, -5], "flags": 0, "rotation": [[0, 0, 0, 0, 1], [100000, 0, 0, 0.7071068, 0.7071068]]}],
        "sequences": [{"id": 3, "start": 0, "end": 100000, "value": 2.5}],
        "actionPoints": [{"id": 36543, "position": [1, 2, 3]}],
        "cylinders": [{"slot": 0, "radius": 5, "top": 10, "bottom": 0}]
    })";
    MdlGenModel m;
    std::string error;
    ASSERT_TRUE(MdlGenFromJson(json, &m, &error)) << error;
    EXPECT_EQ(m.skeleton.header.modelSignature, 99u);
    EXPECT_EQ(m.geometry.materials[0].textures[0].texArray, 5);
    EXPECT_EQ(m.submodels[0].bones, (MdlBytes{1}));
    EXPECT_EQ(m.skeleton.actionPoints[0].id, 36543u);
    const MdlBytes file = Build(m);
    EXPECT_EQ(MdlGenCompare(m, file.data(), (u32)file.size()), "");

    // Each input has one error, and its message is compared whole, so rewording a message in the
    // parser means changing it here too. The short rotation key has three numbers where the
    // accepted ones above have five.
    const struct {
        const char *json, *error;
    } bad[] = {
        {"{", "JSON syntax error at byte 1"},
        {"[1]", "a JSON object is needed"},
        {R"({"preset": "nothing"})", "preset: unknown"},
        {R"({"type": 2.5})", "type: an integer is needed"},
        {R"({"nodes": [{"rotation": [[0, 1, 2]]}]})", "rotation: bad key"},
        {R"({"meshes": [{"positions": "no"}]})", "positions: an array is needed"},
    };
    for (const auto &b : bad) {
        EXPECT_FALSE(MdlGenFromJson(b.json, &m, &error)) << b.json;
        EXPECT_EQ(error, b.error) << b.json;
    }
    // A description the codes cannot carry is refused when built.
    ASSERT_TRUE(MdlGenFromJson(
        R"({"meshes": [{"positions": [0, 0, 0], "normals": [0, 0], "indices": [0, 0, 0]}]})", &m, &error));
    MdlBytes file2;
    // One position needs a normal of three numbers and only two are given. The JSON reader lets
    // this through, and the builder, which compares the lengths, refuses it.
    EXPECT_FALSE(MdlGenBuild(m, &file2, &error));
    EXPECT_EQ(error, "submodel: normals");
}

} // namespace mdlgen_test
