// Combining character parts: files mdlgen writes, bloated in memory and loaded from an archive (or from
// loose files), combined for a composited skeleton. Which materials, geosets and paths the result has,
// the welded seams and merged vertex groups, and the content that leaves a file out.
#include "base/rtl/handle.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcomb.h"
#include "engine/model/mdlcombint.h"
#include "engine/model/mdlwalk.h"
#include "engine/model/mdlload.h"
#include "tests/engine/model/mdlbloattest.h"
#include "tests/engine/model/mdltestlog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace mdlcomb_test {

// Node 0 is the root, so 1 to 15 are left for vertex groups. TooManyGroupsDropTheSetAndLog needs
// 257 distinct sets of up to three of these nodes, which 15 nodes give with room to spare but 11
// would not (11 + 55 + 165 = 231).
constexpr u32 NODES = 16;

// The parts' skeleton with NODES geo-anims, all children of the root.
MdlGenModel TestSkeleton() {
    // Starting from the preset keeps its header, and with it the two signatures that Part copies,
    // so parts built here match this skeleton.
    MdlGenModel m = MdlTestPreset("parts/skel");
    m.nodes.assign(NODES, MdlGenNode{});
    // The value is the parent's number counted from 1, so 1 means node 0. The root keeps 0, which
    // stands for no parent.
    for (u32 i = 1; i < NODES; ++i) m.nodes[i].flags = 1;
    // The list and its section bit go together. A test that wants action points sets both again,
    // and also the point count in the carrying node's flags.
    m.skeleton.actionPoints.clear();
    m.skeleton.header.sectionFlags &= ~MDL_SKEL_SECTION_ACTION_POINTS;
    return m;
}

struct TV {
    f32 x, y, z, u, v;
};

// A submodel of the vertices (a triangle fan), its groups as node lists with their vertex counts in
// vertex order, and seam entries {vertex, key0, key1}.
MdlGenSubmodel Sub(u32 material, const std::vector<TV> &verts, const std::vector<std::vector<u8>> &groups,
                   const std::vector<u16> &groupCounts, const std::vector<MdlGenSubmodel::Locked> &seams = {}) {
    // The three group inputs must agree. There is one count per node list, and the counts passed
    // in these tests add up to the number of vertices.
    MdlGenSubmodel s;
    s.value = material;
    s.texSets = 1;
    for (const TV &v : verts) {
        s.positions.insert(s.positions.end(), {v.x, v.y, v.z});
        s.normals.insert(s.normals.end(), {0, 0, 1});
        s.uvs.insert(s.uvs.end(), {v.u, v.v});
    }
    // Vertex 0 is the hub: four vertices give 0 1 2 and 0 2 3, three give one triangle, and fewer
    // than three give none.
    for (u16 i = 1; i + 1 < (u16)verts.size(); ++i) s.indices.insert(s.indices.end(), {0, i, (u16)(i + 1)});
    for (const auto &g : groups) {
        // Node lists are stored end to end with their lengths beside them: {{1, 2}, {3}} becomes
        // lengths {2, 1} and nodes {1, 2, 3}.
        s.groupBytes.push_back((u8)g.size());
        s.bones.insert(s.bones.end(), g.begin(), g.end());
    }
    // Vertices belong to groups by position: counts {2, 1} put vertices 0 and 1 in the first group
    // and vertex 2 in the second.
    s.groupCounts = groupCounts;
    s.locked = seams;
    return s;
}

// A quad at height z, all on one node.
MdlGenSubmodel Quad(u32 material, f32 z, u8 node) {
    return Sub(material, {{0, 0, z, 0, 0}, {10, 0, z, 1, 0}, {10, 10, z, 1, 1}, {0, 10, z, 0, 1}}, {{node}}, {4});
}

// Makes a material of one layer. The texture is an index into the part's texture names. A slot of
// 0 or more makes the layer draw from that blit slot, while -1 leaves it with its own path.
MdlMaterial Layered(u8 texture, i8 slot = -1) {
    MdlMaterial m;
    m.textures.push_back({0x1, slot, 0, 0, texture, 0});
    return m;
}

// A part for the test skeleton: textures, materials, submodels and visibility tracks (per track, the
// geosets it lists).
MdlGenModel Part(const std::vector<std::u16string> &textures, const std::vector<MdlMaterial> &materials,
                 const std::vector<MdlGenSubmodel> &submodels, const std::vector<std::vector<u32>> &tracks = {}) {
    // Built just for its two signatures. A part whose value1 or value2 differs from the skeleton's
    // is left out of the combination, so tests flip one bit of either to get a foreign part.
    const MdlGenModel skeleton = TestSkeleton();
    MdlGenModel m;
    m.name = "part";
    m.hasSkeleton = false;
    m.geometry.header.version = MDL_VERSION;
    m.skeleton.header.version = MDL_VERSION;
    m.geometry.header.value1 = skeleton.skeleton.header.modelSignature;
    m.geometry.header.value2 = skeleton.skeleton.header.visSignature;
    m.geometry.header.sectionFlags |= MDL_GEOM_SECTION_SUBMODEL_INPUT;
    // Must not be 0: the tests tell a file that was combined from one left out by whether its
    // class flags come out as 0.
    m.geometry.header.classFlags = 0x4;
    m.textureNames = textures;
    m.geometry.materials = materials;
    m.submodels = submodels;
    // An empty track still becomes a record, because a track is known by its position: {{}, {},
    // {0}} puts geoset 0 on the third track.
    for (const auto &track : tracks) {
        MdlBytes entries;
        for (u32 geoset : track) {
            const MdlBytes words = MdlTestWords({MDL_VIS_GEOSET, geoset});
            entries.insert(entries.end(), words.begin(), words.end());
        }
        m.geometry.listRecords.push_back(entries);
    }
    // The section bit is set just when there are records, so a part without tracks has no such
    // section at all.
    if (!tracks.empty()) m.geometry.header.sectionFlags |= MDL_GEOM_SECTION_LIST_RECORDS;
    return m;
}

// What a result vertex carries.
struct ResultVertex {
    f32 position[3], normal[3], uv[2];
    // Group numbers count within one geoset, so the group is resolved to its transforms. That lets
    // vertices of different geosets be compared.
    std::vector<u32> transforms;
};

// A copy of what the tests look at, holding no pointers into the geometry, since Combine destroys
// both the geometry and the child skeleton before it returns.
struct Result {
    bool ok = false;
    std::vector<u32> classFlags;
    u32 geosets = 0, layered = 0, binary = 0;
    std::vector<std::u16string> texPaths;
    std::vector<std::vector<ResultVertex>> vertices; // per geoset
    std::vector<u32> materialOf;                     // per geoset
    std::vector<std::vector<u32>> tracks;            // per track: type, index pairs
    std::vector<std::array<u32, 3>> indexCounts;     // per geoset
    u32 transformCount = 0;
    std::vector<std::string> log;
    // Clouds {node, material}, their tracks' action points, cloths {material, first transform}, and the
    // skeleton's action points {id, transform} after the combination.
    std::vector<std::array<u32, 2>> clouds, cloths, actionPoints;
    std::vector<u32> emitterPoints;
};

class MdlCombineTest : public MdlArchiveTest {
protected:
    // The fixture holds no references of its own on the files it loads. Taking one and giving it
    // back leaves each file released, so that the flush can drop it. The flush runs before the
    // base class takes down what it set up.
    void TearDown() override {
        for (CModelFile *file : m_loaded) {
            MdlFileAddRef(file);
            MdlFileRelease(file, false);
        }
        MdlFlushUnusedFiles();
        MdlArchiveTest::TearDown();
    }

    CModelGeom *Load(const MdlGenModel &model) {
        // A new id for each call means that one model loaded twice gives two files, not the same
        // file again.
        const u32 id = ++m_nextId;
        Put(id, MDL_STREAM_MODEL, MdlTestBloatInMemory(MdlTestBuild(model)).model);
        CModelGeom *geom = nullptr;
        MdlLoadFile(ArchiveName(id).c_str(), &geom, nullptr, nullptr);
        m_loaded.push_back(geom);
        // An EXPECT, as the fatal ASSERT forms cannot be used in a function that returns a value.
        EXPECT_TRUE(geom->m_contents.submodels.count) << "the part loads";
        return geom;
    }
    // A loose bloated file at the path under the test folder.
    CModelGeom *LoadLoose(const std::string &relative, const MdlGenModel &model) {
        const std::string path = m_dir.Path() + "/" + relative;
        const std::string dir = path.substr(0, path.rfind('/'));
        // Makes one folder level, so the relative path may name a single folder below the test's.
        // The result is ignored because the second file of a folder finds it already there.
        mkdir(dir.c_str(), 0755);
        const MdlBytes bytes = MdlTestBloatInMemory(MdlTestBuild(model)).model;
        // The stream is a temporary: it closes at the end of this statement, so the file is
        // complete on disk before MdlLoadFile reads it.
        std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
        // Widens char by char, which is right for a plain ASCII path.
        const std::u16string wide(path.begin(), path.end());
        CModelGeom *geom = nullptr;
        MdlLoadFile(wide.c_str(), &geom, nullptr, nullptr);
        m_loaded.push_back(geom);
        return geom;
    }
    CModelSkel *Skeleton(const MdlGenModel &model) {
        const u32 id = ++m_nextId;
        Put(id, MDL_STREAM_MODEL, MdlTestBloatInMemory(MdlTestBuild(model)).model);
        CModelSkel *skel = nullptr;
        // The skeleton comes out through the third argument, and the null second one asks for no
        // geometry.
        MdlLoadFile(ArchiveName(id).c_str(), nullptr, &skel, nullptr);
        m_loaded.push_back(skel);
        EXPECT_TRUE(skel->IsValid());
        return skel;
    }

    // Loads the skeleton, combines the files for a child of it, copies the outcome into a Result
    // and frees both. The blits hold one number for each blit slot, nonzero for a texture that is
    // present.
    Result Combine(const std::vector<CModelGeom *> &files, const MdlGenModel &skeleton = TestSkeleton(),
                   std::vector<u32> blits = {1, 1, 1, 1, 1, 1}) {
        Result r;
        // Begins after the caller has loaded the parts, so messages from loading them are not in
        // the result's log.
        MdlTestLog log;
        CModelSkel *file = Skeleton(skeleton);
        // The skeleton has to load without a message. A line logged here would otherwise be
        // mistaken for one from the combination.
        for (const std::string &line : log.Lines()) ADD_FAILURE() << line;
        // The combination changes the skeleton it is given, dropping nodes and adding action
        // points, so it gets a child and not the loaded file.
        CModelSkel *skel = MdlSkeletonCreateChild(file);
        MdlFileAddRef(skel);
        CModelGeom *dst = MdlGeometryCreate(u"combined");
        HGrTexture blitPresent[MODEL_NUM_TEX_BLITIDS];
        // The handles are bare numbers and not real textures: 1 stands for a slot that is filled
        // and 0 for an empty one.
        for (u32 i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i) blitPresent[i] = (HGrTexture)(uintptr_t)blits[i];
        // Prefilled with a value no test expects, so an entry that the combination does not write
        // shows up as a failure.
        r.classFlags.assign(files.size(), 0xDEAD);
        std::vector<const CModelGeom *> in(files.begin(), files.end());
        r.ok = MdlCombineGeometry(dst, (u32)in.size(), in.data(), skel, blitPresent, r.classFlags.data());
        const MdlGeomContents &c = dst->m_contents;
        // The contents are read even when the combination fails, which lets a test check that a
        // failed one leaves no geosets behind.
        r.geosets = c.submodels.count;
        r.layered = c.materialCount;
        r.binary = c.materialCount2;
        r.transformCount = c.nodeCount;
        for (u32 i = 0; i < c.texPathCount; ++i) r.texPaths.push_back(c.texPaths[i]);
        for (u32 t = 0; t < c.listRecords.count; ++t) {
            const u8 *list = c.listRecords.records[t];
            std::vector<u32> words;
            // A record is a pair count followed by two words per pair, so a count of 2 means four
            // words from byte 4 on.
            for (u32 k = 0; k < 2 * MdlGetU32(list); ++k) words.push_back(MdlGetU32(list + 4 + 4 * k));
            r.tracks.push_back(words);
        }
        for (u32 i = 0; i < c.submodels.count; ++i) {
            const ComboGeoset g = ComboGeosetRead(c.submodels.records[i]);
            // The geosets lie in three runs of one pointer per submodel. With two submodels, the
            // second one's are at 1, 3 and 5.
            EXPECT_TRUE(c.submodelGeosets[i] && c.submodelGeosets[c.submodels.count + i] &&
                        c.submodelGeosets[2 * c.submodels.count + i])
                << "three geosets";
            r.materialOf.push_back(g.material);
            r.indexCounts.push_back({g.indexCounts[0], g.indexCounts[1], g.indexCounts[2]});
            std::vector<std::vector<u32>> groups;
            // The bone words of all groups are packed together, so this pointer runs on from group
            // to group: sizes {1, 2} take word 0, then words 1 and 2.
            const u8 *bone = g.bones;
            for (u32 k = 0; k < g.groupCount; ++k) {
                groups.emplace_back();
                for (u32 n = MdlGetU32(g.groups + 4 * k); n; --n, bone += 4) groups.back().push_back(MdlGetU32(bone));
            }
            std::vector<ResultVertex> verts;
            // The uv is read from the last 8 bytes of the vertex, so its place is worked out from
            // the format's size and not fixed.
            const u32 uvOffset = GrFvfGetSize(g.fvf) - 8;
            for (u32 v = 0; v < g.vertexCount; ++v) {
                const u8 *p = g.vertices + (size_t)g.vertexSize * v;
                ResultVertex rv;
                memcpy(rv.position, p, 12);
                memcpy(rv.normal, p + 16, 12);
                memcpy(rv.uv, p + uvOffset, 8);
                // The group number sits between the position (bytes 0 to 11) and the normal (from
                // byte 16).
                const u32 group = MdlGetU32(p + 12);
                EXPECT_LT(group, groups.size());
                // EXPECT_LT reports a bad number but does not stop the function, so the lookup
                // needs its own guard.
                if (group < groups.size()) rv.transforms = groups[group];
                verts.push_back(rv);
            }
            r.vertices.push_back(verts);
        }
        for (u32 i = 0; i < c.cloudCount; ++i) {
            const u8 *cloud = c.clouds + MDL_CLOUD_BYTES * i;
            r.clouds.push_back({MdlGetU32(cloud + MDL_CLOUD_OFS_NODE), MdlGetU32(cloud + MDL_CLOUD_OFS_MATERIAL)});
        }
        // The track records follow the last cloud record directly. The field read holds, after a
        // combination, the index of the action point that the emitter became.
        for (u32 t = 0; t < c.cloudTrackCount; ++t)
            r.emitterPoints.push_back(
                MdlGetU32(c.clouds + MDL_CLOUD_BYTES * c.cloudCount + MDL_CLOUD_TRACK_BYTES * t + MDL_CLOUD_TRACK_OFS_SORT_KEY));
        for (u32 i = 0; i < c.cloths.count; ++i) {
            MdlClothLayout l;
            // The walk gets the bytes from this cloth to the end of the file's data as its bound,
            // as a cloth's length is known only by walking it.
            EXPECT_TRUE(MdlWalkCloth(c.cloths.records[i], (u32)(c.data + c.dataBytes - c.cloths.records[i]), true, &l));
            // The material is the word at byte 8. A cloth without transforms gives 0xFFFFFFFF,
            // which cannot pass for a transform number.
            r.cloths.push_back({MdlGetU32(c.cloths.records[i] + 8), l.b ? MdlGetU32(l.wordsB) : 0xFFFFFFFF});
        }
        for (u32 i = 0; i < skel->m_contents.actionPointCount; ++i) {
            // A point starts with its id and has its transform at byte 16, with the position
            // between them.
            const u8 *point = skel->m_contents.actionPoints + MDL_ACTION_POINT_BYTES * i;
            r.actionPoints.push_back({MdlGetU32(point), MdlGetU32(point + 16)});
        }
        r.log = log.Lines();
        // Everything above was copied by value, so the sources can go now. The release gives back
        // the reference taken on the child skeleton.
        MdlFileDestroy(dst);
        MdlFileRelease(skel, true);
        return r;
    }

    // Incremented before use, so the first file gets 0x101. Parts and skeletons draw from the same
    // counter and cannot collide.
    u32 m_nextId = 0x100;
    std::vector<CModelFile *> m_loaded;
};

u32 VertexCount(const Result &r) {
    u32 n = 0;
    for (const auto &g : r.vertices) n += (u32)g.size();
    return n;
}

bool Logged(const Result &r, const std::string &text) {
    // Looks for the text anywhere in a line, so the file names or numbers around it do not matter.
    return std::any_of(r.log.begin(), r.log.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

// Two result vertices that lie at the same place carry the same position, normal and transforms.
void ExpectNoCracks(const Result &r) {
    // Vertices of all geosets go into one list, because a seam may run between two materials as
    // well as within one.
    std::vector<const ResultVertex *> all;
    for (const auto &g : r.vertices)
        for (const auto &v : g) all.push_back(&v);
    u32 pairs = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        for (size_t j = i + 1; j < all.size(); ++j) {
            const ResultVertex &a = *all[i], &b = *all[j];
            const f32 d = std::fabs(a.position[0] - b.position[0]) + std::fabs(a.position[1] - b.position[1]) +
                          std::fabs(a.position[2] - b.position[2]);
            // The tolerance is much wider than a crack: copies that ended up 0.1 apart still count
            // as one place and then fail the exact comparison below, where a tight limit would
            // pass over them.
            if (d > 0.5f) continue;
            ++pairs;
            // Compared byte for byte, since copies that differ even in the last bit can leave a
            // gap when drawn.
            EXPECT_EQ(memcmp(a.position, b.position, 12), 0) << "position " << i << " " << j;
            EXPECT_EQ(memcmp(a.normal, b.normal, 12), 0) << "normal " << i << " " << j;
            EXPECT_EQ(a.transforms, b.transforms) << "group " << i << " " << j;
        }
    }
    // Without this, parts that share no place at all would pass with nothing compared.
    EXPECT_GT(pairs, 0u) << "the parts meet somewhere";
}

TEST_F(MdlCombineTest, CharacterPartsBecomeOneGeosetPerMaterialWithoutCracks) {
    std::vector<CModelGeom *> parts;
    for (const char *name : {"parts/body", "parts/head", "parts/hands"}) parts.push_back(Load(MdlTestPreset(name)));
    // Uses the preset skeleton unchanged, since these parts are presets too and not made by Part.
    const Result r = Combine(parts, MdlTestPreset("parts/skel"));
    ASSERT_TRUE(r.ok);
    // Every part's texture lies in blit slot 0 (the skin the instance supplies), which takes the path of
    // the first texture met: one material, one geoset.
    ASSERT_EQ(r.geosets, 1u);
    EXPECT_EQ(r.layered, 1u);
    EXPECT_EQ(r.texPaths, (std::vector<std::u16string>{u"parts/body.tga"}));
    // Each part has 45 vertices; the seam copies differ in v (0 against 1), so none merge.
    EXPECT_EQ(r.vertices[0].size(), 135u);
    ExpectNoCracks(r);
    // The root carries no vertex: five transforms.
    EXPECT_EQ(r.transformCount, 5u);
    // Here 0 does not mean that a file was left out: all 3 x 45 vertices are in the geoset, so
    // these presets simply carry no class flags.
    EXPECT_EQ(r.classFlags, (std::vector<u32>{0, 0, 0}));
}

TEST_F(MdlCombineTest, MaterialsAndTracksDecideTheGeosets) {
    const std::vector<std::u16string> tex = {u"skin.tga", u"cloth.tga"};
    MdlGenModel otherSkeleton = Part(tex, {Layered(0)}, {Quad(0, 0, 1)});
    // One changed bit is enough to make the part belong to another skeleton.
    otherSkeleton.geometry.header.value1 ^= 1;
    const struct {
        const char *name;
        std::vector<MdlGenModel> files;
        u32 geosets, layered, vertices;
        // Compared just when not empty, so cases without tracks say nothing about the result's
        // tracks.
        std::vector<std::vector<u32>> tracks;
        // One entry per input file, true where its class flags must come out as 0.
        std::vector<bool> skipped;
    } cases[] = {
        {"one material in two files",
         {Part(tex, {Layered(0)}, {Quad(0, 0, 1)}), Part(tex, {Layered(0)}, {Quad(0, 5, 2)})},
         1, 1, 8, {}, {false, false}},
        {"one material on two tracks",
         {Part(tex, {Layered(0)}, {Quad(0, 0, 1)}, {{}, {}, {0}}), Part(tex, {Layered(0)}, {Quad(0, 5, 2)})},
         2, 2, 8, {{}, {}, {0, 0}}, {false, false}},
        {"two materials",
         {Part(tex, {Layered(0), Layered(1)}, {Quad(0, 0, 1), Quad(1, 5, 2)})},
         2, 2, 8, {}, {false}},
        {"another skeleton's part", {Part(tex, {Layered(0)}, {Quad(0, 0, 1)}), otherSkeleton}, 1, 1, 4, {}, {false, true}},
        {"formats differing in one material",
         {Part(tex, {Layered(0)}, {Quad(0, 0, 1), [] {
               MdlGenSubmodel s = Quad(0, 5, 2);
               // A second uv set gives this quad another vertex format than the first quad, under
               // the same material of the same file. The case expects that whole file to be left
               // out while the other file still combines.
               s.texSets = 2;
               s.uvs.insert(s.uvs.end(), s.uvs.begin(), s.uvs.end());
               return s;
           }()}),
          Part(tex, {Layered(1)}, {Quad(0, 0, 1)})},
         1, 1, 4, {}, {true, false}},
        {"a material past the tables", {Part(tex, {Layered(0)}, {Quad(3, 0, 1)})}, 0, 0, 0, {}, {true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CModelGeom *> files;
        for (const MdlGenModel &m : c.files) files.push_back(Load(m));
        const Result r = Combine(files);
        // Leaving files out is no failure. Even the last case, where nothing remains and there are
        // 0 geosets, returns true.
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.geosets, c.geosets);
        EXPECT_EQ(r.layered, c.layered);
        EXPECT_EQ(VertexCount(r), c.vertices);
        if (!c.tracks.empty()) EXPECT_EQ(r.tracks, c.tracks);
        // Works because Part gives its files the nonzero class flags 0x4.
        for (size_t i = 0; i < c.skipped.size(); ++i) EXPECT_EQ(r.classFlags[i] == 0, c.skipped[i]) << i;
    }
}

TEST_F(MdlCombineTest, ClassFlagsOfTheFilesCombinedComeOut) {
    MdlGenModel a = Part({u"a.tga"}, {Layered(0)}, {Quad(0, 0, 1)});
    a.geometry.header.classFlags = 0x30;
    // Copied after the class flags were set, so b carries 0x30 as well, and the 0 expected for it
    // can only come from its being left out.
    MdlGenModel b = a;
    b.geometry.header.value2 ^= 1; // other visibility tracks
    const Result r = Combine({Load(a), Load(b)});
    EXPECT_EQ(r.classFlags, (std::vector<u32>{0x30, 0}));
}

TEST_F(MdlCombineTest, BlitTexturesShareOnePathAndAnAbsentOneDropsItsGeometry) {
    const MdlGenModel a = Part({u"face1.tga"}, {Layered(0, 2)}, {Quad(0, 0, 1)});
    // The first quad draws from blit slot 2 like the one in part a, under another texture name,
    // and the second has its own texture. The three quads therefore make two geosets.
    const MdlGenModel b = Part({u"face2.tga", u"x.tga"}, {Layered(0, 2), Layered(1)}, {Quad(0, 5, 2), Quad(1, 9, 3)});
    {
        const Result r = Combine({Load(a), Load(b)});
        EXPECT_EQ(r.texPaths, (std::vector<std::u16string>{u"face1.tga", u"x.tga"}));
        EXPECT_EQ(r.geosets, 2u);
    }
    {
        // With flag 0x10 and no texture in slot 2, what needs it is left out.
        CModelGeom *geom = Load(b);
        // Set on the loaded geometry directly, not through the model that is built.
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_CREATE_BIT0;
        const Result r = Combine({geom}, TestSkeleton(), {1, 1, 0, 1, 1, 1});
        EXPECT_EQ(r.geosets, 1u);
        EXPECT_EQ(r.texPaths, (std::vector<std::u16string>{u"x.tga"}));
        // The file lost one of its two quads but still took part, so its class flags come out.
        EXPECT_EQ(r.classFlags[0], 0x4u);
    }
}

TEST_F(MdlCombineTest, RelativePathsResolveAgainstTheirFilesFolder) {
    const MdlGenModel lower = Part({u"skin.tga"}, {Layered(0)}, {Quad(0, 0, 1)});
    // Differs from the other part's texture in case alone. Within one folder the two names count
    // as the same path.
    const MdlGenModel upper = Part({u"SKIN.tga"}, {Layered(0)}, {Quad(0, 5, 2)});
    {
        const Result r = Combine({LoadLoose("a/one.mdl", lower), LoadLoose("a/two.mdl", upper)});
        ASSERT_EQ(r.texPaths.size(), 1u);
        // The path that is kept is the first file's spelling, behind the folder the file was
        // loaded from.
        EXPECT_EQ(r.texPaths[0], std::u16string(m_dir.Path().begin(), m_dir.Path().end()) + u"/a/skin.tga");
    }
    {
        // The same name under two folders means two different textures, so both paths stay.
        const Result r = Combine({LoadLoose("b/one.mdl", lower), LoadLoose("c/two.mdl", lower)});
        EXPECT_EQ(r.texPaths.size(), 2u);
    }
}

TEST_F(MdlCombineTest, SeamsWeldAndTakeOneGroup) {
    const std::vector<std::u16string> tex = {u"skin.tga", u"other.tga"};
    // A triangle whose third vertex is the seam vertex {7, 1}, at (5, 5, 0) in both files but for its uv.
    auto seamed = [](u32 material, f32 dz, f32 u, const std::vector<std::vector<u8>> &groups,
                     const std::vector<u16> &counts, f32 sx) {
        // Moving the other two vertices to z -20 or 20 leaves the seam vertex as the one place
        // where the triangles meet. The sx argument shifts a copy slightly in x, to show that it
        // is pulled into place.
        return Sub(material, {{0, 0, dz, 0, 0}, {10, 0, dz, 1, 0}, {sx, 5, 0, u, 0.5f}}, groups, counts, {{2, 7, 1}});
    };
    const struct {
        const char *name;
        MdlGenModel a, b;
        // Two triangles have 6 vertices. Welding the seam copies leaves 5, while a different uv or
        // material keeps both copies and so all 6.
        u32 vertices;
        std::vector<u32> seamTransforms; // of every copy of the seam vertex (the result's numbers: the used
                                         // geo-anims in order)
        const char *logged;
    } cases[] = {
        {"welded", Part(tex, {Layered(0)}, {seamed(0, -20, 0.5f, {{1}}, {3}, 5)}),
         Part(tex, {Layered(0)}, {seamed(0, 20, 0.5f, {{2}}, {3}, 5.01f)}), 5, {0, 1}, nullptr},
        {"uv apart", Part(tex, {Layered(0)}, {seamed(0, -20, 0.5f, {{1}}, {3}, 5)}),
         Part(tex, {Layered(0)}, {seamed(0, 20, 0.9f, {{1}}, {3}, 5)}), 6, {0}, nullptr},
        {"two materials", Part(tex, {Layered(0)}, {seamed(0, -20, 0.5f, {{1}}, {3}, 5)}),
         Part(tex, {Layered(1)}, {seamed(0, 20, 0.5f, {{2}}, {3}, 5.2f)}), 6, {0, 1}, nullptr},
        {"{3} and {3, 7}", Part(tex, {Layered(0)}, {seamed(0, -20, 0.5f, {{3}}, {3}, 5)}),
         Part(tex, {Layered(0)}, {seamed(0, 20, 0.7f, {{7}, {3, 7}}, {2, 1}, 5)}), 6, {0, 1}, nullptr},
        // Transforms 1-6 used by ordinary vertices; the seam copies name 1, 2, 3 and 4, 5, 6.
        {"five transforms",
         Part(tex, {Layered(0)}, {seamed(0, -20, 0.5f, {{1, 2}, {3}, {1, 2, 3}}, {1, 1, 1}, 5)}),
         Part(tex, {Layered(0)}, {seamed(0, 20, 0.5f, {{4, 5}, {6}, {4, 5, 6}}, {1, 1, 1}, 5)}), 5, {0, 1, 2, 3},
         "too many seam groups for combine"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Combine({Load(c.a), Load(c.b)});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(VertexCount(r), c.vertices);
        u32 copies = 0;
        for (const auto &g : r.vertices) {
            for (const ResultVertex &v : g) {
                // The ordinary vertices lie at y 0, so y 5 picks out the seam copies.
                if (std::fabs(v.position[1] - 5) > 0.001f) continue;
                ++copies;
                // Exact on purpose: a copy that came in at 5.01 or 5.2 must end up with the same x
                // as the first one.
                EXPECT_EQ(v.position[0], 5.0f) << "the first copy's position";
                // In the case with six transforms between the copies, the first four stay and the
                // rest are dropped with a message. In the other cases the copies take the union,
                // so {3} and {3, 7} become {0, 1} in the result's numbers.
                EXPECT_EQ(v.transforms, c.seamTransforms);
            }
        }
        // Each triangle has two ordinary vertices, four in all. What remains is one welded copy (5
        // - 4) or two separate ones (6 - 4).
        EXPECT_EQ(copies, c.vertices - 4);
        EXPECT_EQ(Logged(r, "too many seam groups for combine"), c.logged != nullptr);
    }
}

TEST_F(MdlCombineTest, SeamTransformsUsedNowhereElseStay) {
    // The seam vertices' groups name transforms no ordinary vertex uses: each copy keeps its own group.
    auto seamed = [](f32 dz, u8 seamNode) {
        // The first two vertices use node 1, and the seam vertex alone uses seamNode.
        return Sub(0, {{0, 0, dz, 0, 0}, {10, 0, dz, 1, 0}, {5, 5, 0, 0.5f, 0.5f}}, {{1}, {seamNode}}, {2, 1},
                   {{2, 7, 1}});
    };
    const Result r = Combine({Load(Part({u"s.tga"}, {Layered(0)}, {seamed(-20, 8)})),
                              Load(Part({u"s.tga"}, {Layered(0)}, {seamed(20, 9)}))});
    ASSERT_TRUE(r.ok);
    // The copies weld, 6 vertices becoming 5, although their groups name different nodes.
    ASSERT_EQ(VertexCount(r), 5u);
    EXPECT_EQ(r.vertices[0][4].transforms.size(), 1u);
    // Transforms 1, 8 and 9 survive.
    EXPECT_EQ(r.transformCount, 3u);
}

TEST_F(MdlCombineTest, TooManyGroupsDropTheSetAndLog) {
    // 257 one-vertex groups, each a distinct set of transforms.
    std::vector<std::vector<u8>> groups;
    // 15 single nodes and 105 pairs make 120 sets, and the triples fill in the remaining 137.
    for (u8 a = 1; a < NODES; ++a) groups.push_back({a});
    for (u8 a = 1; a < NODES; ++a)
        for (u8 b = (u8)(a + 1); b < NODES; ++b) groups.push_back({a, b});
    // The size is tested in all three loops, since stopping the innermost alone would let the
    // outer ones go on adding.
    for (u8 a = 1; a < NODES && groups.size() < 257; ++a)
        for (u8 b = (u8)(a + 1); b < NODES && groups.size() < 257; ++b)
            for (u8 c = (u8)(b + 1); c < NODES && groups.size() < 257; ++c) groups.push_back({a, b, c});
    ASSERT_EQ(groups.size(), 257u);
    std::vector<TV> verts;
    // Each vertex has its own x, so no two lie at the same place.
    for (u32 i = 0; i < 257; ++i) verts.push_back({(f32)i, (f32)(i % 7), 0, 0, 0});
    const MdlGenModel many = Part({u"a.tga"}, {Layered(0)}, {Sub(0, verts, groups, std::vector<u16>(257, 1))});
    // Has another texture and so forms a set of its own, which shows that dropping the crowded set
    // leaves the others alone.
    const MdlGenModel few = Part({u"b.tga"}, {Layered(0)}, {Quad(0, 0, 1)});
    const Result r = Combine({Load(many), Load(few)});
    // Too many groups cost the set and a log line, not the whole combination.
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.geosets, 1u);
    EXPECT_EQ(VertexCount(r), 4u);
    EXPECT_TRUE(Logged(r, "Too many groups for"));
}

TEST_F(MdlCombineTest, DetailListsFollowTheirSources) {
    MdlGenModel grid = Part({u"g.tga"}, {Layered(0)}, {});
    MdlGenMesh mesh = MdlGenGrid(24, 100);
    MdlGenSubmodel s = MdlGenSubmodelFromMesh(mesh, 0);
    // The second group takes the remainder, so that an odd count still adds up: 625 vertices would
    // split into 312 and 313.
    s.groupCounts = {(u16)(mesh.VertexCount() / 2), (u16)(mesh.VertexCount() - mesh.VertexCount() / 2)};
    s.groupBytes = {1, 1};
    s.bones = {1, 2};
    grid.submodels = {s};
    grid.geometry.header.reduction1 = 0.5f;
    grid.geometry.header.reduction2 = 0.5f;
    CModelGeom *geom = Load(grid);
    // The expected counts are read from the loaded file, so the test does not depend on how far
    // the grid's lists were reduced.
    const ComboGeoset source = ComboGeosetRead(geom->m_contents.submodels.records[0]);
    const Result r = Combine({geom, Load(Part({u"g.tga"}, {Layered(0)}, {Quad(0, 0, 1)}))});
    ASSERT_EQ(r.geosets, 1u);
    // The quad adds its two triangles, 6 indices, to each of the three lists. A list built from
    // another level of the grid would give a different sum.
    for (u32 l = 0; l < 3; ++l) EXPECT_EQ(r.indexCounts[0][l], source.indexCounts[l] + 6) << l;
}

TEST_F(MdlCombineTest, ContentThatIsNotCombinedLeavesTheFileOut) {
    MdlGenModel lightVis = Part({u"a.tga"}, {Layered(0)}, {Quad(0, 0, 1)}, {{0}});
    // Replaces the record Part wrote, so the track now names light 0 where it named a geoset.
    lightVis.geometry.listRecords[0] = MdlTestWords({MDL_VIS_LIGHT, 0});
    // One zeroed light, so that the index in the track refers to a record that exists.
    lightVis.geometry.lights = MdlBytes(MDL_LIGHT_BYTES, 0);
    lightVis.geometry.header.sectionFlags |= MDL_GEOM_SECTION_LIGHTS;
    MdlGenModel texAnim = Part({u"a.tga"}, {Layered(0, 3)}, {Quad(0, 0, 1)});
    texAnim.geometry.materials[0].textures[0].texTransformHash = 0x1234;
    for (const MdlGenModel &m : {lightVis, texAnim}) {
        const Result r = Combine({Load(Part({u"b.tga"}, {Layered(0)}, {Quad(0, 9, 1)})), Load(m)});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.geosets, 1u);
        // The path list must not hold a.tga: a file left out adds no textures either.
        EXPECT_EQ(r.texPaths, (std::vector<std::u16string>{u"b.tga"}));
        EXPECT_TRUE(Logged(r, "is left out")) << (r.log.empty() ? "" : r.log[0]);
    }
}

// A part whose cloud and cloth draw with the material of its quad, all three on visibility track 1, joins
// a skeleton with an action point on that track: one combo set holds the geoset, the cloth and the cloud;
// the emitter becomes an action point of the skeleton; the track lists the point, the geoset, the cloth and
// the cloud.
TEST_F(MdlCombineTest, CloudsClothsAndActionPointsJoinTheirSets) {
    MdlGenModel part = Part({u"a.tga"}, {Layered(0)}, {Quad(0, 0, 1)});
    MdlGeometry &g = part.geometry;
    // Content counts as present only with its section bit, so the bits for all three kinds are
    // added to those Part set.
    g.header.sectionFlags |= MDL_GEOM_SECTION_CLOUDS | MDL_GEOM_SECTION_CLOTHS | MDL_GEOM_SECTION_LIST_RECORDS;
    g.clouds.cloudCount = 1;
    g.clouds.trackCount = 1;
    g.clouds.valueCount = 1;
    MdlBytes &b = g.clouds.block;
    // The block is one cloud record followed by one track with its values. It is zeroed, so
    // whatever is not set below is 0, including the cloud's material index.
    b.assign(MDL_CLOUD_BYTES + (MDL_CLOUD_TRACK_BYTES + 5 * MDL_CLOUD_VALUE_RECORD_BYTES + 4), 0);
    MdlPutU32(&b[MDL_CLOUD_OFS_NODE], 2);
    MdlPutU32(&b[MDL_CLOUD_OFS_TRACK_COUNT], 1);
    MdlPutU32(&b[MDL_CLOUD_OFS_OBSTACLE_COUNT], 1);
    // The track starts directly behind the single cloud record.
    u8 *track = &b[MDL_CLOUD_BYTES];
    MdlPutF32(track + MDL_CLOUD_TRACK_OFS_POSITION, 5);
    // The emitter sits on node 3, which carries no vertex, cloud or cloth. It is kept as an action
    // point's carrier but gets none of the result's transforms.
    MdlPutU32(track + MDL_CLOUD_TRACK_OFS_TRANSFORM, 3);
    MdlCloth cloth = MdlTestPreset("cape").geometry.cloths[0];
    cloth.value = 0;
    cloth.wordsA = {1};
    cloth.wordsB = {4};
    // Both word lists were cut to one entry, so the per-vertex words go to 0 and do not keep the
    // values they had for the preset's lists.
    std::fill(cloth.perVertex.begin(), cloth.perVertex.end(), 0u);
    g.cloths = {cloth};
    g.listRecords = {MdlTestWords({MDL_VIS_GEOSET, 0, MDL_VIS_CLOTH, 0, MDL_VIS_CLOUD, 0})};
    MdlGenModel skeleton = TestSkeleton();
    skeleton.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_ACTION_POINTS;
    skeleton.skeleton.actionPoints = {{7, {0, 0, 0}, {5, 1}}};
    // The node's flags count the points it carries, so this has to agree with the action point
    // list above.
    skeleton.nodes[5].flags |= 1 << MDL_NODE_FLAG_ACTION_POINT_SHIFT;

    const Result r = Combine({Load(part)}, skeleton);
    ASSERT_TRUE(r.ok);
    // Nothing may be dropped here, so a logged line is a failure.
    for (const std::string &line : r.log) ADD_FAILURE() << line;
    EXPECT_EQ(r.geosets, 1u);
    EXPECT_EQ(r.layered, 1u);
    ASSERT_EQ(r.clouds.size(), 1u);
    EXPECT_EQ(r.clouds[0][1], 0u); // the set's material
    ASSERT_EQ(r.cloths.size(), 1u);
    EXPECT_EQ(r.cloths[0][0], 0u);
    // The emitter's point and the skeleton's sorted by transform: the emitter's (on 3) first.
    ASSERT_EQ(r.actionPoints.size(), 2u);
    // The 3 and 5 in these pairs are node numbers, unlike the cloud's and the cloth's, which are
    // numbers among the result's three transforms (0 to 2). The id is 0 because the point came
    // from an emitter.
    EXPECT_EQ(r.actionPoints[0], (std::array<u32, 2>{0, 3}));
    EXPECT_EQ(r.actionPoints[1], (std::array<u32, 2>{7, 5}));
    EXPECT_EQ(r.emitterPoints, (std::vector<u32>{0}));
    ASSERT_EQ(r.tracks.size(), 1u);
    EXPECT_EQ(r.tracks[0], (std::vector<u32>{MDL_VIS_ACTION_POINT, 0, MDL_VIS_GEOSET, 0, MDL_VIS_CLOTH, 0,
                                             MDL_VIS_CLOUD, 0}));
    // Nodes 1 (the quad), 2 (the cloud) and 4 (the cloth) carry the result's transforms, in node order.
    EXPECT_EQ(r.transformCount, 3u);
    EXPECT_EQ(r.clouds[0][0], 1u);
    EXPECT_EQ(r.cloths[0][1], 2u);
}

TEST_F(MdlCombineTest, ASkeletonThatCannotTakeTheResultFailsTheCombination) {
    // 31 action points on the one transform the part uses.
    MdlGenModel skeleton = TestSkeleton();
    skeleton.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_ACTION_POINTS;
    skeleton.skeleton.actionPoints.assign(31, {1, {0, 0, 0}, {0, 0}});
    // The count in the flags matches the list. A geo-anim can hold 30 points after a combination,
    // so 31 is one too many.
    skeleton.nodes[1].flags |= 31 << MDL_NODE_FLAG_ACTION_POINT_SHIFT;
    const Result r = Combine({Load(Part({u"a.tga"}, {Layered(0)}, {Quad(0, 0, 1)}))}, skeleton);
    // A part with unfit content is merely left out, but a skeleton that goes over a limit fails
    // the whole call and leaves the geometry empty.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.geosets, 0u);
    EXPECT_EQ(r.layered, 0u);
}

} // namespace mdlcomb_test
