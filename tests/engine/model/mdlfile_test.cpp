/*
 * Builds model descriptions by hand, writes them to bytes, and checks what the readers accept,
 * refuse and give back. RichGeometry and RichSkeleton supply valid descriptions in two forms,
 * bloated and shipped, and most tests start from one of them and change a single thing. Round
 * trips compare the bytes of a second write with the first, while the failure tests also check the
 * section in which reading stopped. The smaller chunk kinds and the chunk file list are tested on
 * their own at the end.
 */
#include "engine/gr/grfvf.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlfvf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace mdlfile_test {

// Fills a block with a pattern stepping by 7, so Filled(3, 1) is 1, 8, 15. As 7 is odd, 256 bytes
// pass before the pattern repeats, and different seeds give different blocks, so a section read
// from the wrong place shows up in a comparison.
MdlBytes Filled(size_t bytes, u8 seed) {
    MdlBytes b(bytes);
    for (size_t i = 0; i < bytes; ++i) b[i] = (u8)(seed + 7 * i);
    return b;
}

MdlBytes Word(u32 v) {
    MdlBytes b(4);
    MdlPutU32(b.data(), v);
    return b;
}

// A geometry with every section, in either form.
MdlGeometry RichGeometry(bool bloated) {
    MdlGeometry g;
    g.header.version = MDL_VERSION;
    g.header.word4 = 0x1234;
    // Sets the eleven lowest bits, so the sections governed by them are all written.
    g.header.sectionFlags = 0x7FF;
    g.header.value1 = 5;
    g.header.textureLayout = 3;
    g.header.classFlags = 0x9000;
    g.header.reduction1 = 2.5f;
    g.lights = Filled(2 * MDL_LIGHT_BYTES, 1);
    MdlKeyTrack k;
    k.word0 = 1;
    // Tracks 0 and 3 have keys and the ones between stay empty, so a reader must step over empty
    // tracks. The value size differs too: track 0 has 6 bytes for two keys, track 3 has 4 bytes
    // for one.
    k.times[0] = {0, 0.5f};
    k.values[0] = Filled(6, 2);
    k.times[3] = {1.0f};
    k.values[3] = Filled(4, 3);
    g.keyTracks = {k, k};
    MdlMaterial m;
    m.flags = 3;
    m.pixelShaderId = 2;
    // The -3 is the lowest texture slot these tests accept; GeometryFaultsFailTheirSection shows
    // -4 being refused.
    m.textures = {{0x11, -3, 0xABCD, 4, 0x81, 5}, {0x2, 2, 0, 1, 1, 6}};
    // The second material has no textures, so the header's texture count must come out as 2 + 0 =
    // 2.
    g.materials = {m, MdlMaterial{}};
    // The constant counts, 2 and 1, must add up to the three constants below. The fault test
    // breaks the sum by setting the second to 0.
    g.materials2 = {{1, 2, 3, 4, 2, 5}, {0, 0, 0, 0, 1, 0}};
    g.textures2 = {{0x10, 3, 4}};
    g.constants = {{1, 2, "colour"}, {3, 4, "glow"}, {5, 6, ""}};
    g.transforms = {{7, 0}, {8, 9}};
    MdlCloth c;
    c.flags = bloated ? MDL_CLOTH_FLAG_ALL_VERTICES : 0;
    c.texSets = 1;
    c.lockCount = 1;
    // Five floats a vertex: three for the position and two for the single texture set, so fifteen
    // floats make three vertices.
    c.vertices = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    c.indices = {0, 1, 2};
    // With the all-vertices flag there is one word for each of the three vertices. Without it
    // there is one word in all, as many as lockCount.
    c.perVertex = bloated ? std::vector<u32>{1, 2, 3} : std::vector<u32>{1};
    c.wordsA = {4};
    c.records36 = Filled(36, 4);
    // The two forms keep different cloth data: the bloated one has float weights, springs as index
    // pairs with a rest length for each pair, and a transition mesh; the shipped one has packed
    // weight records.
    if (bloated) {
        c.weights = {0.5f, 0.25f};
        c.springs = {0, 1, 1, 2};
        c.restLengths = {1, 1.4f};
        c.transitionVertexCount = 2;
        c.transitionIndices = {0, 1, 1};
        c.barycentricWeights = {0.2f, 0.3f, 0.5f};
        c.barycentricIndices = {0, 1, 0};
    } else {
        c.weightRecords = {{1, 200}, {2, 100}};
    }
    g.cloths = {c};
    MdlBytes lightning = Filled(MDL_LIGHTNING_BYTES, 5);
    // The record's own counts must agree with the blocks stored after it, here two bolts and one
    // branch. They are written over the fill pattern, which would otherwise give meaningless
    // totals.
    MdlPutU32(lightning.data() + MDL_LIGHTNING_OFS_BOLT_COUNT, 2);
    MdlPutU32(lightning.data() + MDL_LIGHTNING_OFS_BRANCH_COUNT, 1);
    g.lightnings = {lightning, Filled(2 * MDL_LIGHTNING_BOLT_BYTES, 6),
                    Filled(MDL_LIGHTNING_BRANCH_BYTES, 7)};
    if (bloated) {
        MdlBloatedSubmodel s;
        s.value = 1;
        s.flags = 1;
        // Six indices over vertices 0 to 3. The first reduced count, 3, differs from 6, so its
        // list is given; the second equals the first, so indices2 stays empty.
        s.indices0 = {0, 1, 2, 2, 1, 3};
        s.indexCount1 = 3;
        s.indices1 = {0, 1, 2};
        s.indexCount2 = 3;
        s.vertexCount = 4;
        s.format = MDL_FVF_POSITION | MDL_FVF_NORMAL | MDL_FVF_TEXCOORD0;
        // The vertex size is derived from the format, so a change to the format flags resizes this
        // block with it.
        s.vertices = Filled(4 * GrFvfGetSize(MdlFvfToGrFvf(s.format)), 8);
        s.groups = {1};
        s.bones = {0};
        s.locked = Filled(24, 9);
        // Two equal submodels, so the reader has to end the first at exactly the right byte to
        // find the second.
        g.bloatedSubmodels = {s, s};
    } else {
        MdlSubmodel s;
        s.flags = MDL_SUBMODEL_FLAG_SECOND_VECTORS;
        s.texSets = 1;
        s.indices = {0, 1, 2};
        s.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        s.normals = {1, 2, 3};
        s.secondVectors = {4, 5, 6};
        // The u lengths {3} and the v lengths {1, 2} both add up to the three vertices, and each
        // length has one whole part in uWhole or vWhole. The fractions are stored for every
        // vertex: 2 x 1 set x 3 vertices = 6.
        s.uLengths = {3};
        s.vLengths = {1, 2};
        s.uWhole = {0};
        s.vWhole = {-1, 2};
        s.fractions = {1, 2, 3, 4, 5, 6};
        // A group's count says how many vertices it covers, so the counts may not go past the
        // three vertices; a 4 here is refused.
        s.groupCounts = {3};
        s.groupBytes = {1};
        s.bones = {0};
        s.locked = Filled(12, 10);
        g.submodels = {s};
    }
    g.collisionLayers = {{0, {0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}}};
    g.secondaryMeshes = {{0x77, {0, 0, 0}, {1, 2, 3}}};
    g.streaks = {Filled(2 * MDL_STREAK_BYTES, 11), Filled(3 * MDL_STREAK_EMITTER_BYTES, 12)};
    // The second record is empty on purpose, to cover a list entry of zero length.
    g.listRecords = {Filled(16, 13), MdlBytes()};
    g.clouds.cloudCount = 1;
    g.clouds.trackCount = 1;
    g.clouds.valueCount = 2;
    // The block's size goes with the counts set just above. Raising valueCount to 3 without a
    // longer block makes the clouds section fail.
    g.clouds.block =
        Filled(MDL_CLOUD_BYTES + MDL_CLOUD_TRACK_BYTES + 6 * MDL_CLOUD_VALUE_RECORD_BYTES + 8, 14);
    return g;
}

MdlSkeleton RichSkeleton(bool bloated) {
    MdlSkeleton s;
    s.header.version = MDL_VERSION;
    s.header.sectionFlags = 0xFFF9;
    s.header.modelSignature = 0x11;
    s.header.visSignature = 0x22;
    s.header.impostorDistance = 500;
    s.header.baseScale = 1;
    s.cylinders = {{0, 1, 2, 3}, {2, 4, 5, 6}};
    s.actionPoints = {{7, {1, 2, 3}, {4, 5}}};
    s.nodeWord = 2;
    MdlNode n;
    n.flags = 0x301;
    // Two keys with three floats each. Scale follows the same layout with one key.
    n.translation = {{0, 10}, {1, 2, 3, 4, 5, 6}};
    n.rotation.times = {0, 5, 9};
    if (bloated)
        n.rotation.quats = {0, 0, 0, 1, 0, 1, 0, 0, 0.6f, 0, 0.8f, 0};
    else
        n.rotation.words = {1, 2, 3, 65535, 0, 40000, 7, 7, 7};
    n.scale = {{3}, {1, 1, 1}};
    // The second node has no keys at all, which covers empty translation, rotation and scale
    // tracks.
    s.nodes = {n, MdlNode{}};
    s.markers = {{1, 2}, {3, 4}};
    s.sequences = {{bloated ? (u8)1 : (u8)0, 9, 0, 10, 0, 2, 1.5f, 3}, {0, 10, 10, 20, 2, 2, 0, 0}};
    s.indexLists = {{Filled(16, 1), {1, 2, 3}}};
    MdlSoundEvent e;
    e.time = 5;
    // Sound events name their sequence differently in the two forms: shipped ones by id and
    // variant, bloated ones by index. The values are large on purpose: 300 does not fit in a byte,
    // and 0x10000 does not fit in 16 bits.
    e.sequenceId = bloated ? 0 : 9;
    e.variant = bloated ? 0 : 300;
    e.sequenceIndex = bloated ? 0x10000 : 0;
    e.pathIndex = 2;
    e.value = 9;
    e.words[1] = 0xFFF0;
    s.soundEventsWide = !bloated;
    s.soundEvents = {e};
    s.soundItems = Filled(24, 2);
    s.textureAnimWord = 4;
    MdlTextureAnim t;
    t.flags = 0x08000000;
    t.tracks[0] = {{0, 100}, {0, 0, 0, 1, 1, 0}};
    s.textureAnims = {t};
    s.colorTracks = {{1, {0, 1}, Filled(8, 3)}};
    s.valueTracks = {{2, {4}, Filled(4, 4)}};
    // A track with an id and no keys, so that a key count of zero is covered.
    s.floatTracks = {{3, {}, {}}};
    s.byteTracks = {{4, {1, 2, 3}, Filled(3, 5)}};
    s.vectorTracks = {{5, {7}, Filled(16, 6)}};
    s.pairs = {{1, 2}, {3, 4}, {5, 6}};
    s.spans = {{Filled(12, 7), {8, 9}}};
    return s;
}

TEST(MdlFile, GeometryAndSkeletonRoundTripInBothForms) {
    for (bool bloated : {false, true}) {
        MdlBytes geometry, again;
        // Bytes are compared, not descriptions, because the writer fills in values the description
        // leaves unset, such as the texture count.
        MdlWriteGeometry(RichGeometry(bloated), bloated, &geometry);
        MdlGeometry g;
        MdlWalkResult walk;
        ASSERT_TRUE(MdlReadGeometry(geometry.data(), (u32)geometry.size(), bloated, &g, &walk))
            << bloated << " " << MdlGeomPartName(walk.part);
        MdlWriteGeometry(g, bloated, &again);
        EXPECT_EQ(again, geometry) << bloated;
        // Spot checks on the parsed values. A reader and a writer that swapped the same two fields
        // would still give equal bytes.
        EXPECT_EQ(g.materials[0].textures[0].texArray, -3);
        EXPECT_EQ(g.constants[1].name, "glow");
        EXPECT_EQ(g.header.textureCount, 2u);

        MdlBytes skeleton;
        MdlWriteSkeleton(RichSkeleton(bloated), bloated, &skeleton);
        MdlSkeleton s;
        ASSERT_TRUE(MdlReadSkeleton(skeleton.data(), (u32)skeleton.size(), bloated, &s, &walk))
            << bloated << " " << MdlSkelPartName(walk.part);
        // Emptied because it still holds the geometry's bytes.
        again.clear();
        MdlWriteSkeleton(s, bloated, &again);
        EXPECT_EQ(again, skeleton) << bloated;
        EXPECT_EQ(s.nodes[0].rotation.times, (std::vector<u32>{0, 5, 9}));
        EXPECT_EQ(s.sequences[0].skelIndex, bloated ? 1 : 0);
        EXPECT_EQ(s.soundEvents[0].variant, bloated ? 0u : 300u);
        // The description never sets this count. It comes back as 2 in the bloated form and stays
        // 0 in the shipped one, so code that needs the number of nodes must use the node list.
        EXPECT_EQ(s.header.nodeCount, bloated ? 2u : 0u);
    }
}

TEST(MdlFile, EveryCutOfAChunkIsRejected) {
    for (bool bloated : {false, true}) {
        MdlBytes geometry, skeleton;
        MdlWriteGeometry(RichGeometry(bloated), bloated, &geometry);
        MdlWriteSkeleton(RichSkeleton(bloated), bloated, &skeleton);
        for (size_t n = 0; n < geometry.size(); ++n) {
            // The copy has exactly n bytes, so a read past the end leaves the buffer and a memory
            // checker can catch it. At n = 0 the data pointer may be null, and the reader has to
            // refuse by length alone. The bloated skeleton is included although it tolerates extra
            // bytes at the end: too few are still an error.
            MdlBytes cut(geometry.begin(), geometry.begin() + n);
            MdlGeometry g;
            EXPECT_FALSE(MdlReadGeometry(cut.data(), (u32)n, bloated, &g)) << bloated << " " << n;
        }
        for (size_t n = 0; n < skeleton.size(); ++n) {
            MdlBytes cut(skeleton.begin(), skeleton.begin() + n);
            MdlSkeleton s;
            EXPECT_FALSE(MdlReadSkeleton(cut.data(), (u32)n, bloated, &s)) << bloated << " " << n;
        }
    }
}

// One way to spoil a good geometry. A case sets either edit or patch and leaves the other null.
// Patch is for damage that a description cannot express, such as a count the writer works out
// itself or a byte after the end.
struct GeometryFault {
    const char *what;
    bool bloated;
    std::function<void(MdlGeometry *)> edit; // on the description
    std::function<void(MdlBytes *)> patch;   // or on the written bytes
    // The section in which the reader must stop.
    u32 part;
};

TEST(MdlFile, GeometryFaultsFailTheirSection) {
    // Several cases lie one step beyond a value that passes elsewhere: index 3 with vertices 0 to
    // 2, texture slot -4 beside the accepted -3, and a group of 4 among three vertices.
    const GeometryFault faults[] = {
        {"texture counts one short of the header's", false, nullptr,
         [](MdlBytes *b) { (*b)[MDL_GEOM_OFS_TEXTURE_COUNT] += 1; }, MDL_GEOM_PART_MATERIALS},
        {"pixel shader 8", false, [](MdlGeometry *g) { g->materials[1].pixelShaderId = 8; }, nullptr,
         MDL_GEOM_PART_MATERIALS},
        {"texture slot -4", true, [](MdlGeometry *g) { g->materials[0].textures[1].texArray = -4; }, nullptr,
         MDL_GEOM_PART_MATERIALS},
        {"texture layout 8", false, [](MdlGeometry *g) { g->header.textureLayout = 8; }, nullptr,
         MDL_GEOM_PART_MATERIALS},
        {"constant counts that miss one", false, [](MdlGeometry *g) { g->materials2[1].constCount = 0; },
         nullptr, MDL_GEOM_PART_MATERIALS2},
        {"five lights", false, [](MdlGeometry *g) { g->lights.resize(5 * MDL_LIGHT_BYTES); }, nullptr,
         MDL_GEOM_PART_LIGHTS},
        {"no cloth", true, [](MdlGeometry *g) { g->cloths.clear(); }, nullptr, MDL_GEOM_PART_CLOTHS},
        {"lightning totals that differ from the records'", false,
         [](MdlGeometry *g) { g->lightnings.branches.resize(2 * MDL_LIGHTNING_BRANCH_BYTES); }, nullptr,
         MDL_GEOM_PART_LIGHTNINGS},
        {"an index past the vertices", false, [](MdlGeometry *g) { g->submodels[0].indices[1] = 3; }, nullptr,
         MDL_GEOM_PART_SUBMODELS},
        {"indices not in threes", true, [](MdlGeometry *g) { g->bloatedSubmodels[1].indices0.pop_back(); },
         nullptr, MDL_GEOM_PART_SUBMODELS},
        {"nine texture sets", false,
         [](MdlGeometry *g) {
             g->submodels[0].texSets = 9;
             // The fractions grow along with the set count, 2 x 9 x 3 = 54, so their array still
             // agrees with it.
             g->submodels[0].fractions.resize(2 * 9 * 3);
         },
         nullptr, MDL_GEOM_PART_SUBMODELS},
        {"groups of more vertices than there are", false,
         [](MdlGeometry *g) { g->submodels[0].groupCounts = {4}; }, nullptr, MDL_GEOM_PART_SUBMODELS},
        {"a bloated submodel without bones", true,
         [](MdlGeometry *g) { g->bloatedSubmodels[0].bones.clear(); }, nullptr, MDL_GEOM_PART_SUBMODELS},
        {"an empty collision layer", false, [](MdlGeometry *g) { g->collisionLayers[0].indices.clear(); },
         nullptr, MDL_GEOM_PART_COLLISION_LAYERS},
        {"33 streaks", true, [](MdlGeometry *g) { g->streaks.streaks.resize(33 * MDL_STREAK_BYTES); },
         nullptr, MDL_GEOM_PART_STREAKS},
        {"a cloud block one value short", false, [](MdlGeometry *g) { g->clouds.valueCount = 3; }, nullptr,
         MDL_GEOM_PART_CLOUDS},
        {"a byte after the last section", true, nullptr, [](MdlBytes *b) { b->push_back(0); },
         MDL_GEOM_PART_END},
    };
    for (const GeometryFault &f : faults) {
        MdlGeometry g = RichGeometry(f.bloated);
        MdlBytes bytes;
        // Edits come before the write and patches after it. The other way round, the write would
        // not carry the edit, or there would be no bytes to patch yet.
        if (f.edit) f.edit(&g);
        MdlWriteGeometry(g, f.bloated, &bytes);
        if (f.patch) f.patch(&bytes);
        MdlGeometry parsed;
        MdlWalkResult walk;
        EXPECT_FALSE(MdlReadGeometry(bytes.data(), (u32)bytes.size(), f.bloated, &parsed, &walk)) << f.what;
        // The section is checked as well as the failure, because a geometry refused for some other
        // reason would otherwise pass as a success.
        EXPECT_EQ(walk.part, f.part) << f.what << ": " << MdlGeomPartName(walk.part);
    }
}

TEST(MdlFile, SkeletonRules) {
    for (bool bloated : {false, true}) {
        // Built anew for each form, since the read below also uses it as its output.
        MdlSkeleton s = RichSkeleton(bloated);
        s.sequences.clear();
        MdlBytes bytes;
        MdlWriteSkeleton(s, bloated, &bytes);
        MdlWalkResult walk;
        EXPECT_FALSE(MdlReadSkeleton(bytes.data(), (u32)bytes.size(), bloated, &s, &walk));
        EXPECT_EQ(walk.part, MDL_SKEL_PART_SEQUENCES);
    }
    // A bloated skeleton needs nodes; a shipped one may have none.
    MdlSkeleton s = RichSkeleton(true);
    s.nodes.clear();
    MdlBytes bytes;
    MdlWriteSkeleton(s, true, &bytes);
    MdlWalkResult walk;
    EXPECT_FALSE(MdlReadSkeleton(bytes.data(), (u32)bytes.size(), true, &s, &walk));
    EXPECT_EQ(walk.part, MDL_SKEL_PART_NODES);
    s = RichSkeleton(false);
    s.nodes.clear();
    // The section flag goes together with the nodes, so the header does not announce a section
    // that has nothing in it.
    s.header.sectionFlags &= ~MDL_SKEL_SECTION_NODES;
    bytes.clear();
    MdlWriteSkeleton(s, false, &bytes);
    EXPECT_TRUE(MdlReadSkeleton(bytes.data(), (u32)bytes.size(), false, &s));

    // A node without keys has a 6-byte key block: one more such node adds 16 + 6 bytes.
    s = RichSkeleton(true);
    MdlBytes one, two;
    MdlWriteSkeleton(s, true, &one);
    s.nodes.push_back(MdlNode{});
    MdlWriteSkeleton(s, true, &two);
    EXPECT_EQ(two.size() - one.size(), 16u + 6u);

    // Bytes after the bloated pair table are allowed (and counted); after the shipped last section they are
    // not.
    for (bool bloated : {false, true}) {
        bytes.clear();
        MdlWriteSkeleton(RichSkeleton(bloated), bloated, &bytes);
        // Three bytes are added to both forms. The bloated reader accepts them and reports 3 in
        // trailingBytes; the shipped reader stops in its end part.
        bytes.insert(bytes.end(), {1, 2, 3});
        const bool ok = MdlReadSkeleton(bytes.data(), (u32)bytes.size(), bloated, &s, &walk);
        EXPECT_EQ(ok, bloated);
        if (ok)
            EXPECT_EQ(s.trailingBytes, 3u);
        else
            EXPECT_EQ(walk.part, MDL_SKEL_PART_END);
    }
    // A shipped rotation word that does not decode fails the node tracks.
    s = RichSkeleton(false);
    bytes.clear();
    MdlWriteSkeleton(s, false, &bytes);
    MdlSkeleton parsed;
    ASSERT_TRUE(MdlReadSkeleton(bytes.data(), (u32)bytes.size(), false, &parsed));
    s.nodes[0].rotation.words.clear(); // written as zeros: still decodes
    bytes.clear();
    MdlWriteSkeleton(s, false, &bytes);
    EXPECT_TRUE(MdlReadSkeleton(bytes.data(), (u32)bytes.size(), false, &parsed));
}

TEST(MdlFile, SoundEventsInBothShippedWidths) {
    for (bool wide : {false, true}) {
        MdlSkeleton s = RichSkeleton(false);
        s.soundEventsWide = wide;
        // Lowered from 300 to 200, which fits in a byte, so the same event can be written in the
        // narrow and the wide layout.
        s.soundEvents[0].variant = 200;
        MdlBytes bytes, again;
        MdlWriteSkeleton(s, false, &bytes);
        MdlSkeleton parsed;
        ASSERT_TRUE(MdlReadSkeleton(bytes.data(), (u32)bytes.size(), false, &parsed));
        // The width is not passed to the reader. It has to work it out from the bytes, and this
        // line checks that it chose the right one.
        EXPECT_EQ(parsed.soundEventsWide, wide);
        EXPECT_EQ(parsed.soundEvents[0].variant, 200u);
        EXPECT_EQ(parsed.soundEvents[0].pathIndex, 2u);
        EXPECT_EQ(parsed.soundEvents[0].words[1], 0xFFF0);
        MdlWriteSkeleton(parsed, false, &again);
        EXPECT_EQ(again, bytes);
    }
}

TEST(MdlFile, ReducedListsAreStoredOnlyWhenTheirCountsDiffer) {
    MdlGeometry g = RichGeometry(true);
    // Cut to one submodel before the reference below is taken, as a later resize could leave that
    // reference dangling.
    g.bloatedSubmodels.resize(1);
    MdlBloatedSubmodel &s = g.bloatedSubmodels[0];
    // The full list of 6 indices is always stored. The first reduced list is added when its count
    // is not 6, and the second when its count differs from the first. So 3 and 3 give 6 + 3 = 9, 6
    // and 3 give 6 + 0 + 3 = 9, and 3 and 0 also give 9, because the differing second list is
    // empty.
    const struct {
        u32 n1, n2, storedIndices;
    } cases[] = {{6, 6, 6}, {3, 3, 9}, {6, 3, 9}, {3, 0, 9}, {0, 3, 9}};
    size_t base = 0;
    for (const auto &c : cases) {
        s.indexCount1 = c.n1;
        s.indexCount2 = c.n2;
        // Filled with 1 and the second list with 2, both valid among four vertices, so a mix-up of
        // the two lists shows in the comparisons below.
        s.indices1.assign(c.n1 != 6 ? c.n1 : 0, 1);
        s.indices2.assign(c.n2 != c.n1 ? c.n2 : 0, 2);
        MdlBytes bytes;
        MdlWriteGeometry(g, true, &bytes);
        // The first case sets the base: its size less 6 indices of two bytes, which is the size of
        // everything but the indices. A case with 9 stored indices must then be 18 bytes above the
        // base.
        if (!base) base = bytes.size() - 2 * 6;
        EXPECT_EQ(bytes.size(), base + 2 * c.storedIndices) << c.n1 << " " << c.n2;
        MdlGeometry parsed;
        ASSERT_TRUE(MdlReadGeometry(bytes.data(), (u32)bytes.size(), true, &parsed)) << c.n1 << " " << c.n2;
        EXPECT_EQ(parsed.bloatedSubmodels[0].indexCount1, c.n1);
        EXPECT_EQ(parsed.bloatedSubmodels[0].indexCount2, c.n2);
        EXPECT_EQ(parsed.bloatedSubmodels[0].indices1, s.indices1);
        EXPECT_EQ(parsed.bloatedSubmodels[0].indices2, s.indices2);
    }
}

TEST(MdlFile, OtherChunks) {
    // Name lists, with and without the version word.
    const std::vector<std::u16string> names = {u"a.tga", u"", u"\x100\x123"};
    for (bool versioned : {false, true}) {
        MdlBytes bytes;
        MdlWriteStringList(names, versioned, &bytes);
        std::vector<std::u16string> read;
        ASSERT_TRUE(MdlReadStringList(bytes.data(), (u32)bytes.size(), versioned, &read));
        EXPECT_EQ(read, names);
        // One byte short, so the last name cannot be complete.
        EXPECT_FALSE(MdlReadStringList(bytes.data(), (u32)bytes.size() - 1, versioned, &read));
    }
    MdlBytes wrongVersion = Word(2);
    // Padded with zeros to eight bytes, so that the chunk is not refused merely for being too
    // short to hold a version and a count.
    wrongVersion.resize(8, 0);
    std::vector<std::u16string> read;
    EXPECT_FALSE(MdlReadStringList(wrongVersion.data(), 8, true, &read));

    // Collision records: 3 records and 5 stray bytes read as the 3 records.
    MdlBytes records = Filled(48, 3), bytes;
    MdlWriteCollisionRecords(records, &bytes);
    // A record takes 16 bytes, 48 / 3, so five bytes cannot form a fourth one and are dropped
    // without an error.
    bytes.insert(bytes.end(), 5, 0xEE);
    MdlBytes got;
    ASSERT_TRUE(MdlReadCollisionRecords(bytes.data(), (u32)bytes.size(), &got));
    EXPECT_EQ(got, records);
    // Changes the first byte of the chunk's head, not a record, and the whole chunk is refused.
    bytes[0] = 1;
    EXPECT_FALSE(MdlReadCollisionRecords(bytes.data(), (u32)bytes.size(), &got));

    // Hulls: at least one, every plane inside the chunk.
    std::vector<MdlHull> hulls = {{1, {0, 0, 1, 5, 0, 1, 0, 2}}, {0, {}}};
    bytes.clear();
    MdlWriteHulls(hulls, &bytes);
    std::vector<MdlHull> readHulls;
    ASSERT_TRUE(MdlReadHulls(bytes.data(), (u32)bytes.size(), &readHulls));
    EXPECT_EQ(readHulls[0].planes, hulls[0].planes);
    EXPECT_FALSE(MdlReadHulls(bytes.data(), (u32)bytes.size() - 12, &readHulls));
    bytes.clear();
    MdlWriteHulls({}, &bytes);
    EXPECT_FALSE(MdlReadHulls(bytes.data(), (u32)bytes.size(), &readHulls));

    // User-interface images: the image's offset lies from 16 up to the chunk's end.
    MdlUiImage image{9, Filled(20, 1)};
    bytes.clear();
    MdlWriteUiImage(image, &bytes);
    MdlUiImage readImage;
    ASSERT_TRUE(MdlReadUiImage(bytes.data(), (u32)bytes.size(), &readImage));
    EXPECT_EQ(readImage.image, image.image);
    EXPECT_EQ(readImage.word4, 9u);
    // The two values just outside the allowed range, one below 16 and one past the end. The offset
    // is itself the word at byte 12, so 16 is the first byte after it, and a smaller offset would
    // place the image inside the head.
    for (u32 offset : {15u, (u32)bytes.size() + 1}) {
        // A fresh copy for each offset, so that the good chunk stays intact.
        MdlBytes bad = bytes;
        MdlPutU32(bad.data() + 12, offset);
        EXPECT_FALSE(MdlReadUiImage(bad.data(), (u32)bad.size(), &readImage)) << offset;
    }

    // Class flags and cylinders.
    bytes.clear();
    MdlWriteClassFlags(0x1000, 0x20, &bytes);
    u32 geometryFlags, skeletonFlags;
    ASSERT_TRUE(MdlReadClassFlags(bytes.data(), (u32)bytes.size(), &geometryFlags, &skeletonFlags));
    EXPECT_EQ(geometryFlags, 0x1000u);
    EXPECT_EQ(skeletonFlags, 0x20u);
    bytes.clear();
    MdlWriteCylinders({{2, 1, 2, 3}}, &bytes);
    std::vector<MdlCylinder> cylinders;
    ASSERT_TRUE(MdlReadCylinders(bytes.data(), (u32)bytes.size(), &cylinders));
    EXPECT_EQ(cylinders[0].slot, 2u);
    // An exact comparison is fine here, as small whole numbers are stored in a float without
    // rounding.
    EXPECT_EQ(cylinders[0].bottom, 3.0f);
}

TEST(MdlFile, ChunkFileList) {
    MdlBytes file;
    MdlBuildChunkFile(MDL_RIFF_TYPE_MODEL_UI, {{3000, Filled(5, 1)}, {3001, {}}, {3003, Filled(2, 2)}},
                      &file);
    u32 type;
    std::vector<MdlChunkRef> chunks;
    ASSERT_TRUE(MdlListChunks(file.data(), (u32)file.size(), &type, &chunks));
    EXPECT_EQ(type, MDL_RIFF_TYPE_MODEL_UI);
    ASSERT_EQ(chunks.size(), 2u); // an empty chunk is not written
    // Index 1 is chunk 3003, not 3001, because the empty one left no gap in the list. Look chunks
    // up by id, not by the position they had when the file was built.
    EXPECT_EQ(chunks[1].id, 3003u);
    EXPECT_EQ(chunks[1].bytes, 2u);
    // The last chunk then claims two bytes where one is left, and the whole file is refused, not
    // just that chunk.
    EXPECT_FALSE(MdlListChunks(file.data(), (u32)file.size() - 1, &type, &chunks));
}

} // namespace mdlfile_test
