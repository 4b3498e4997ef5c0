// The model loader over files mdlgen writes, bloated in memory and stored in an archive (or bloated by the
// loader itself): the records it fills, every reason a crafted chunk is rejected with, the rebloat of a
// skeleton that does not parse, joined animation skeletons, the impostor decision, the per-frame update
// flag and the preload.
#include "base/rtl/log.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlinstseam.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdltex.h"
#include "engine/model/mdlwalk.h"
#include "tests/engine/model/mdlbloattest.h"

#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <sys/stat.h>

namespace mdlload_test {

// Everything the log sink receives during a test, in order. The fixture empties it in SetUp, and
// tests that load several files empty it again before a load whose reasons they check on their
// own.
std::vector<std::u16string> s_log;
// Keeps a copy of the text and ignores the first argument, so failures, rebloat notices and
// refusals all land in one list and each check has to pick its own lines by their wording.
void Sink(u32, const wchar *text) {
    s_log.push_back(text);
}

// The reasons of the load failures logged, in order.
std::vector<u32> Reasons() {
    std::vector<u32> reasons;
    for (const std::u16string &line : s_log) {
        // Cutting each UTF-16 unit down to a char is enough here, because the pattern looks only
        // for ASCII text and digits; other characters in a file name may come out garbled but
        // still match the wildcard.
        const std::string narrow(line.begin(), line.end());
        std::smatch m;
        // regex_match needs the whole line to fit, so a message with text before or after this
        // form is not counted. A line ending in "(6)" yields 6. The pattern is static, so it is
        // compiled once.
        static const std::regex failed("Model: load failed on '.*' \\((\\d+)\\)");
        if (std::regex_match(narrow, m, failed)) reasons.push_back((u32)std::stoul(m[1]));
    }
    return reasons;
}

// Where each section of a chunk begins.
struct GeomSections : IMdlGeomVisitor {
    std::map<u32, u32> at;
    bool Section(u32 part, u32 offset, u32) override {
        at[part] = offset;
        return true;
    }
};
struct SkelSections : IMdlSkelVisitor {
    std::map<u32, u32> at;
    bool Section(u32 part, u32 offset, u32) override {
        at[part] = offset;
        return true;
    }
};

// Builds a new file of the same type with one chunk exchanged. A chunk with the id keeps its
// position; if there is none, the new chunk goes at the end, so the same call can also add a chunk
// the preset does not have. All other chunks are copied byte for byte, which limits a crafted
// fault to the chunk under test.
MdlBytes Replace(const MdlBytes &file, u32 id, const MdlBytes &chunk) {
    u32 type;
    std::vector<MdlChunkRef> chunks;
    EXPECT_TRUE(MdlListChunks(file.data(), (u32)file.size(), &type, &chunks));
    std::vector<std::pair<u32, MdlBytes>> out;
    bool replaced = false;
    for (const MdlChunkRef &c : chunks) {
        if (c.id == id) {
            out.emplace_back(id, chunk);
            replaced = true;
        } else {
            out.emplace_back(c.id, MdlBytes(c.data, c.data + c.bytes));
        }
    }
    if (!replaced) out.emplace_back(id, chunk);
    return MdlTestFile(type, out);
}

// The bloated model stream of a preset (made once per run).
MdlBytes Bloated(const std::string &preset) {
    // Shared by the tests of this file and keyed by preset name. Callers get a copy, so a test may
    // change its bytes without spoiling the preset for the next one.
    static std::map<std::string, MdlBytes> s_made;
    auto found = s_made.find(preset);
    if (found == s_made.end())
        found = s_made.emplace(preset, MdlTestBloatInMemory(MdlTestBuild(MdlTestPreset(preset))).model).first;
    return found->second;
}

// Parses the bloated geometry chunk into an editable structure. Together with WithGeometry it
// makes the round trip behind the edited cases: read, change one field, write back. ReadSkeleton
// and WithSkeleton do the same for the skeleton.
MdlGeometry ReadGeometry(const MdlBytes &model) {
    const MdlBytes chunk = MdlTestChunk(model, MDL_CHUNK_BLOATED_GEOMETRY);
    MdlGeometry g;
    EXPECT_TRUE(MdlReadGeometry(chunk.data(), (u32)chunk.size(), true, &g));
    return g;
}
MdlSkeleton ReadSkeleton(const MdlBytes &model) {
    const MdlBytes chunk = MdlTestChunk(model, MDL_CHUNK_BLOATED_SKELETON);
    MdlSkeleton s;
    EXPECT_TRUE(MdlReadSkeleton(chunk.data(), (u32)chunk.size(), true, &s));
    return s;
}
MdlBytes WithGeometry(const MdlBytes &model, const MdlGeometry &g) {
    MdlBytes chunk;
    MdlWriteGeometry(g, true, &chunk);
    return Replace(model, MDL_CHUNK_BLOATED_GEOMETRY, chunk);
}
MdlBytes WithSkeleton(const MdlBytes &model, const MdlSkeleton &s) {
    MdlBytes chunk;
    MdlWriteSkeleton(s, true, &chunk);
    return Replace(model, MDL_CHUNK_BLOATED_SKELETON, chunk);
}

// A skeleton with one record in every section the bloated layout has.
MdlSkeleton FullSkeleton() {
    // Starts from strip and adds records, because a section can only be cut or corrupted usefully
    // when it has content. Tests rely on the exact counts: one span, one index list, one texture
    // animation, one pair and one track in each list.
    MdlSkeleton s = ReadSkeleton(Bloated("strip"));
    s.actionPoints.push_back({7, {0, 0, -5}, {0, 0}});
    s.markers.push_back({500, 1});
    // Gives sequence 0 the marker range from 0 up to but not including 1, which is the marker
    // pushed just above. The range has to stay within the marker list, or the loader rejects the
    // sequence.
    s.sequences[0].firstMarker = 0;
    s.sequences[0].markerEnd = 1;
    s.spans.push_back({MdlBytes(MDL_SPAN_HEAD_BYTES, 0), {1, 2}});
    s.indexLists.push_back({MdlBytes(MDL_INDEX_LIST_HEAD_BYTES, 0), {3}});
    MdlTextureAnim anim;
    // Two key times need two values of three floats each, so six numbers go with the times 0 and
    // 100.
    anim.tracks[0].times = {0, 100};
    anim.tracks[0].values = {0, 0, 0, 1, 1, 1};
    s.textureAnims.push_back(anim);
    // Makes a track of two keys whose value block is sized to match: 4 bytes per value gives 8
    // bytes, 1 byte per value gives 2. A block of another size would no longer fit the two times.
    auto track = [](u32 valueBytes) {
        MdlValueTrack t;
        t.key = 1;
        t.times = {0, 50};
        t.values.assign(2 * valueBytes, 0);
        return t;
    };
    s.colorTracks.push_back(track(4));
    s.valueTracks.push_back(track(4));
    s.floatTracks.push_back(track(4));
    s.byteTracks.push_back(track(1));
    s.vectorTracks.push_back(track(MDL_VECTOR_TRACK_VALUE_BYTES));
    s.pairs.words = {9};
    s.pairs.first = {1};
    s.pairs.second = {2};
    return s;
}

// Fixture for the loader tests. It captures the log, stores crafted streams under archive ids and
// remembers the records that Load and LoadName hand out, so that TearDown can give them all back
// before the archive goes away.
class MdlLoadTest : public MdlArchiveTest {
protected:
    void SetUp() override {
        MdlArchiveTest::SetUp();
        s_log.clear();
        LogSinkAdd(Sink);
    }
    void TearDown() override {
        // The sink goes first, so nothing logged while the records are torn down reaches s_log.
        // The preload is shut down before the files are flushed, and the archive of the base
        // fixture is removed last.
        LogSinkRemove(Sink);
        ModelPreloadShutdown();
        // Every record loaded goes through the unused list.
        for (CModelFile *file : m_loaded) {
            // A record fresh from the loader has no holder and has not been released yet. Taking
            // one reference and dropping it brings the count back to 0 by way of a release, which
            // puts the record where the flush below finds it.
            MdlFileAddRef(file);
            MdlFileRelease(file, false);
        }
        MdlFlushUnusedFiles();
        MdlArchiveTest::TearDown();
    }
    // Stores the model stream and loads both records of the file.
    void Load(u32 fileId, const MdlBytes &model, CModelGeom **geom, CModelSkel **skel) {
        // Putting a stream under an id that already has one replaces it; the test of already
        // loaded geometry depends on that.
        Put(fileId, MDL_STREAM_MODEL, model);
        LoadName(ArchiveName(fileId), geom, skel);
    }
    void LoadName(const std::u16string &name, CModelGeom **geom, CModelSkel **skel) {
        // A null geom or skel pointer means that record is not asked for. The loader then does not
        // create it, as the test that loads only the geometry of 0x510 checks.
        MdlLoadFile(name.c_str(), geom, skel, nullptr);
        if (geom) Keep(*geom);
        if (skel) Keep(*skel);
    }
    void Keep(CModelFile *file) {
        // Loading a name twice returns the same record, so it is noted once and TearDown takes and
        // drops its reference once.
        if (std::find(m_loaded.begin(), m_loaded.end(), file) == m_loaded.end()) m_loaded.push_back(file);
    }
    std::vector<CModelFile *> m_loaded;
};

TEST_F(MdlLoadTest, PresetsLoadIntoRecordsThatMatchTheirChunks) {
    // Only the shipped stream is stored: the loader bloats it.
    u32 id = 0x100;
    for (const char *preset : {"box", "strip", "cape", "fx", "collide", "lod_grid", "grass"}) {
        SCOPED_TRACE(preset);
        const MdlBytes shipped = MdlTestBuild(MdlTestPreset(preset));
        // The id is raised before use, so the presets get 0x101 to 0x107 and no preset finds the
        // records of the one before it.
        Put(++id, MDL_STREAM_SHIPPED, shipped);
        CModelGeom *geom;
        CModelSkel *skel;
        LoadName(ArchiveName(id), &geom, &skel);
        // Only the shipped stream was put there, so a model stream at this point was written by
        // the loader. The expected values below are read from that stream, which compares the
        // records with the very chunks they were made from.
        EXPECT_TRUE(ArchiveHasStream(nullptr, id, MDL_STREAM_MODEL));
        EXPECT_EQ(Reasons(), std::vector<u32>{});
        const MdlBytes model = Stream(id, MDL_STREAM_MODEL);
        const MdlGeometry g = ReadGeometry(model);
        const MdlSkeleton s = ReadSkeleton(model);
        const MdlGeomContents &gc = geom->m_contents;
        const MdlSkelContents &sc = skel->m_contents;
        EXPECT_EQ(gc.submodels.count, g.bloatedSubmodels.size());
        EXPECT_EQ(gc.materialCount, g.materials.size());
        EXPECT_EQ(gc.cloths.count, g.cloths.size());
        EXPECT_EQ(gc.cloudCount, g.clouds.cloudCount);
        // The structure keeps lights as one run of bytes, so the count is its size divided by the
        // size of one light.
        EXPECT_EQ(gc.lightCount, g.lights.size() / MDL_LIGHT_BYTES);
        EXPECT_EQ(gc.keyTracks.count, g.keyTracks.size());
        EXPECT_EQ(gc.texPathCount, MdlTestPreset(preset).textureNames.size());
        EXPECT_EQ(geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE_FILE, 0u);
        // An assertion rather than an expectation, because the loops below read through the
        // skeleton's node and sequence pointers.
        ASSERT_TRUE(skel->IsValid());
        EXPECT_EQ(sc.sequenceCount, s.sequences.size());
        EXPECT_EQ(sc.nodeCount, s.nodes.size());
        for (u32 i = 0; i < sc.nodeCount; ++i) {
            EXPECT_EQ(sc.nodes[i].flags, s.nodes[i].flags);
            // The key block: the three counts, then the tracks.
            EXPECT_EQ(MdlGetU16(sc.nodes[i].keys), s.nodes[i].translation.times.size());
            // The counts at the start of the key block are 16 bits wide: translation at byte 0,
            // rotation at byte 2.
            EXPECT_EQ(MdlGetU16(sc.nodes[i].keys + 2), s.nodes[i].rotation.times.size());
        }
        for (u32 i = 0; i < sc.sequenceCount; ++i) {
            EXPECT_EQ(sc.sequences[i].id, s.sequences[i].id);
            EXPECT_EQ(sc.sequences[i].end, s.sequences[i].end);
        }
        // Submodel formats are the renderer's; the geometry spans at least the bones' nodes.
        for (u32 i = 0; i < gc.submodels.count; ++i) {
            // The word at byte 20 of a loaded submodel record is the vertex format. It must hold
            // the converted value, not the one in the file, so the expectation runs the file's
            // value through the same conversion.
            EXPECT_EQ(MdlGetU32(gc.submodels.records[i] + 20), MdlFvfToGrFvf(g.bloatedSubmodels[i].format));
            for (u32 bone : g.bloatedSubmodels[i].bones) EXPECT_LT(bone, gc.nodeCount);
        }
        // Asking again finds the same records.
        CModelGeom *geom2;
        CModelSkel *skel2;
        MdlLoadFile(ArchiveName(id).c_str(), &geom2, &skel2, nullptr);
        EXPECT_EQ(geom2, geom);
        EXPECT_EQ(skel2, skel);
    }
}

TEST_F(MdlLoadTest, EffectsAreConvertedInPlace) {
    CModelGeom *geom;
    CModelSkel *skel;
    // Loads the fx preset, whose effects need their file values changed on load, and then checks
    // the changed values directly in the loaded data.
    Load(0x120, Bloated("fx"), &geom, &skel);
    ASSERT_EQ(Reasons(), std::vector<u32>{});
    const MdlGeomContents &c = geom->m_contents;
    // Key times 0, 0.5, 1 s are ticks.
    ASSERT_EQ(c.keyTracks.count, 1u);
    const u8 *track = c.keyTracks.records[0];
    // The times follow the track head as 32-bit words, so +4 is the second key and +8 the third.
    // At 100000 ticks to the second, 0.5 s becomes 50000 and 1 s becomes 100000.
    EXPECT_EQ(MdlGetU32(track + MDL_KEY_TRACK_HEAD_BYTES + 4), 50000u);
    EXPECT_EQ(MdlGetU32(track + MDL_KEY_TRACK_HEAD_BYTES + 8), 100000u);
    // A cloud on node -1: the root slot is reset, and clouds need an update; its material is drawn as one.
    EXPECT_NE(geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESET_ROOT, 0u);
    EXPECT_NE(geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_UPDATE, 0u);
    const MdlMaterialRecord *m = (const MdlMaterialRecord *)c.materials;
    // Material 0 belongs to the cloud and gets blend code 15 and state bit 0x8. Material 1 must
    // lack that bit, which shows that the cloud changes its own material and not the whole table.
    EXPECT_EQ(m[0].blendCode, 15u);
    EXPECT_NE(m[0].blendState & 0x8, 0u);
    EXPECT_EQ(m[1].blendState & 0x8, 0u);
    // The cloud's value words 1 and 3 stay, its track belongs to cloud 0 at position 0.
    EXPECT_EQ(c.cloudTrackCloud[0], 0);
    EXPECT_EQ(c.cloudTrackPosition[0], 0);
    EXPECT_GE(c.nodeCount, 1u);
}

TEST(MdlLoadConvert, FileCodesBecomeTheRenderersCodes) {
    // 0x88 is 136; without the top bit it is 8, and code 8 maps to 11.
    EXPECT_EQ(MdlConvertBlendCode(0x88), 11u); // the low 7 bits
    EXPECT_EQ(MdlConvertBlendCode(10), 15u);
    // 10 above still has a code of its own, while 11 falls back to 0.
    EXPECT_EQ(MdlConvertBlendCode(11), 0u);
    EXPECT_EQ(MdlConvertAddressing(0), 6u);
    EXPECT_EQ(MdlConvertAddressing(0x21), 0x20u); // bit 0x20 is added
    EXPECT_EQ(MdlConvertAddressing(0x27), 6u);    // but not to the 6 of an index of 7 or more
    u32 render, blend;
    MdlConvertMaterialFlags(0x3F, &render, &blend);
    // 0x3F sets file bits 0 to 5 at once, so this checks the combined result: 0xE00C0 for the
    // render flags and 0xE for the blend state. It does not show which file bit produces which
    // code.
    EXPECT_EQ(render, 0x20000u + 0x80000 + 0x40000 + 0x80 + 0x40);
    EXPECT_EQ(blend, 0xCu | 0x2);
}

// Each case damages one thing in a good model, loads it under its own id and expects exactly one
// logged reason. The damage is confined to the geometry chunk, so the skeleton from the same
// stream must still load.
TEST_F(MdlLoadTest, CraftedGeometryChunksAreRejectedWithTheirReason) {
    const MdlBytes fx = Bloated("fx"), cape = Bloated("cape"), box = Bloated("box");
    // A chunk cut one byte into a section fails in that section.
    auto cut = [](const MdlBytes &model, u32 part) {
        MdlBytes chunk = MdlTestChunk(model, MDL_CHUNK_BLOATED_GEOMETRY);
        // The intact chunk is walked first to learn where the section begins, and then cut to that
        // offset plus one. A section at offset 200 leaves 201 bytes: everything before it still
        // parses, and the section itself has one byte, too few to be read.
        GeomSections sections;
        EXPECT_TRUE(MdlWalkGeometry(chunk.data(), (u32)chunk.size(), true, &sections).ok);
        EXPECT_TRUE(sections.at.count(part)) << MdlGeomPartName(part);
        chunk.resize(sections.at[part] + 1);
        return Replace(model, MDL_CHUNK_BLOATED_GEOMETRY, chunk);
    };
    // Works on a parsed copy and returns a new stream, so the shared box, cape and fx models stay
    // good for the other cases.
    auto edit = [&](const MdlBytes &model, const std::function<void(MdlGeometry *)> &change) {
        MdlGeometry g = ReadGeometry(model);
        change(&g);
        return WithGeometry(model, g);
    };
    // A complete triangle, with three indices and nine floats for three vertices. Nothing in the
    // mesh is malformed; the case expects the loader to reject its mere presence with the trailing
    // reason.
    MdlBytes withSecondary = edit(box, [](MdlGeometry *g) {
        MdlMesh mesh;
        mesh.indices = {0, 1, 2};
        mesh.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        g->secondaryMeshes.push_back(mesh);
    });
    // The content of this record does not matter. It only gives the list record section something
    // to be cut in.
    MdlBytes withLists = edit(box, [](MdlGeometry *g) { g->listRecords.push_back(MdlBytes(8, 1)); });
    // A visibility object (list record entry) of a type and index.
    auto visibility = [&](u32 type, u32 index) {
        return edit(box, [&](MdlGeometry *g) { g->listRecords.push_back(MdlTestWords({type, index})); });
    };
    auto cloth = [&](const std::function<void(MdlCloth *)> &change) {
        return edit(cape, [&](MdlGeometry *g) { change(&g->cloths[0]); });
    };
    // Adds a second-table material so that the section exists and cut can shorten it.
    MdlBytes withMaterials2 = edit(box, [](MdlGeometry *g) {
        g->materials2.push_back({0, 0, 0, 0, 1, 0});
        g->constants.push_back({1, 2, "glow"});
    });
    MdlBytes trailing = MdlTestChunk(box, MDL_CHUNK_BLOATED_GEOMETRY);
    trailing.push_back(0);
    MdlBytes oldVersion = MdlTestChunk(box, MDL_CHUNK_BLOATED_GEOMETRY);
    // Only the lowest byte of the version changes, to 37. The header case uses 38 instead, so that
    // it fails for its length and not for its version.
    oldVersion[0] = 37;
    // Several cases sit at the edge of a range. A light animation names its light counting from 1,
    // so both 0 and the light count plus 1 fail. Cloth rigidness fails at 0 and at 32. The soft
    // lock case gives one weight fewer than the vertices left after the locked ones. A cut key
    // track section and bad key tracks share the reason of the lights.
    const struct {
        const char *what;
        MdlBytes model;
        u32 reason;
    } cases[] = {
        {"header", Replace(box, MDL_CHUNK_BLOATED_GEOMETRY, MdlTestWords({38, 0, 0, 0})), MDL_LOAD_HEADER},
        {"version", Replace(box, MDL_CHUNK_BLOATED_GEOMETRY, oldVersion), MDL_LOAD_VERSION},
        {"trailing byte", Replace(box, MDL_CHUNK_BLOATED_GEOMETRY, trailing), MDL_LOAD_TRAILING},
        {"secondary meshes", withSecondary, MDL_LOAD_TRAILING},
        {"lights", cut(fx, MDL_GEOM_PART_LIGHTS), MDL_LOAD_LIGHTS},
        {"key tracks", cut(fx, MDL_GEOM_PART_KEY_TRACKS), MDL_LOAD_LIGHTS},
        {"key time not a number", edit(fx, [](MdlGeometry *g) { g->keyTracks[0].times[0][1] = NAN; }),
         MDL_LOAD_LIGHTS},
        {"key times going back", edit(fx, [](MdlGeometry *g) { g->keyTracks[0].times[0][2] = 0.25f; }),
         MDL_LOAD_LIGHTS},
        {"light animation without its light", edit(fx, [](MdlGeometry *g) { g->keyTracks[0].word0 = 0; }),
         MDL_LOAD_LIGHTS},
        {"light animation beyond the lights",
         edit(fx,
              [](MdlGeometry *g) { g->keyTracks[0].word0 = (u32)(g->lights.size() / MDL_LIGHT_BYTES + 1); }),
         MDL_LOAD_LIGHTS},
        {"materials", cut(fx, MDL_GEOM_PART_MATERIALS), MDL_LOAD_MATERIALS},
        {"texture name beyond the names",
         edit(box, [](MdlGeometry *g) { g->materials[0].textures[0].name = 5; }), MDL_LOAD_MATERIALS},
        {"a material of 16 layers",
         edit(box, [](MdlGeometry *g) { g->materials[0].textures.resize(16, g->materials[0].textures[0]); }),
         MDL_LOAD_MATERIALS},
        {"projected texture with a hash",
         edit(box,
              [](MdlGeometry *g) {
                  g->materials[0].textures[0].texArray = -1;
                  g->materials[0].textures[0].texTransformHash = 0x1234;
              }),
         MDL_LOAD_MATERIALS},
        {"second-table materials", cut(withMaterials2, MDL_GEOM_PART_MATERIALS2), MDL_LOAD_MATERIALS},
        {"cloths", cut(cape, MDL_GEOM_PART_CLOTHS), MDL_LOAD_CLOTHS},
        {"cloth rigidness 0", cloth([](MdlCloth *c) { c->clothByte = 0; }), MDL_LOAD_CLOTHS},
        {"cloth rigidness 32", cloth([](MdlCloth *c) { c->clothByte = 32; }), MDL_LOAD_CLOTHS},
        {"cloth without mass", cloth([](MdlCloth *c) { c->parameter = 0; }), MDL_LOAD_CLOTHS},
        {"cloth mass not a number", cloth([](MdlCloth *c) { c->parameter = NAN; }), MDL_LOAD_CLOTHS},
        {"soft locks that miss a vertex",
         cloth([](MdlCloth *c) { c->weights.assign(c->VertexCount() - c->lockCount - 1, 0.5f); }),
         MDL_LOAD_CLOTHS},
        {"lightnings", cut(fx, MDL_GEOM_PART_LIGHTNINGS), MDL_LOAD_LIGHTNINGS},
        {"submodels", cut(box, MDL_GEOM_PART_SUBMODELS), MDL_LOAD_SUBMODELS},
        {"bone beyond the nodes a file can have",
         edit(box, [](MdlGeometry *g) { g->bloatedSubmodels[0].bones[0] = 0x10000; }), MDL_LOAD_SUBMODELS},
        {"streaks", cut(fx, MDL_GEOM_PART_STREAKS), MDL_LOAD_STREAKS},
        {"streaks without emitters", edit(fx, [](MdlGeometry *g) { g->streaks.emitters.clear(); }),
         MDL_LOAD_STREAKS},
        {"list records", cut(withLists, MDL_GEOM_PART_LIST_RECORDS), MDL_LOAD_LIST_RECORDS},
        {"visibility object of no type", visibility(6, 0), MDL_LOAD_LIST_RECORDS},
        {"visibility of a geoset beyond the submodels", visibility(MDL_VIS_GEOSET2, 1),
         MDL_LOAD_LIST_RECORDS},
        {"visibility of a light that is not there", visibility(MDL_VIS_LIGHT, 0), MDL_LOAD_LIST_RECORDS},
        {"visibility of a cloth that is not there", visibility(MDL_VIS_CLOTH, 0), MDL_LOAD_LIST_RECORDS},
        {"visibility of a cloud that is not there", visibility(MDL_VIS_CLOUD, 0), MDL_LOAD_LIST_RECORDS},
        {"clouds", cut(fx, MDL_GEOM_PART_CLOUDS), MDL_LOAD_CLOUDS},
        {"cloud material beyond both tables",
         edit(fx, [](MdlGeometry *g) { MdlPutU32(g->clouds.block.data() + MDL_CLOUD_OFS_MATERIAL, 40); }),
         MDL_LOAD_CLOUDS},
        {"cloud scale below 0",
         edit(fx, [](MdlGeometry *g) { MdlPutF32(g->clouds.block.data() + MDL_CLOUD_OFS_SCALE, -1.0f); }),
         MDL_LOAD_CLOUDS},
        {"cloud track counts",
         edit(fx, [](MdlGeometry *g) { MdlPutU32(g->clouds.block.data() + MDL_CLOUD_OFS_TRACK_COUNT, 2); }),
         MDL_LOAD_CLOUDS},
    };
    // Each case needs a fresh id, because a rejected geometry stays in the file table and a second
    // load of its name would find that record and not parse the new stream.
    u32 id = 0x200;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        s_log.clear();
        CModelGeom *geom;
        CModelSkel *skel;
        Load(++id, c.model, &geom, &skel);
        // One reason, not two: unlike a broken skeleton, a broken geometry does not lead to a
        // rebloat and a second attempt.
        EXPECT_EQ(Reasons(), std::vector<u32>{c.reason});
        // The geometry stays in the table, empty; the skeleton is whole.
        EXPECT_EQ(geom->m_contents.submodels.count, 0u);
        EXPECT_EQ(geom->m_contents.data, nullptr);
        EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_GEOMETRY, ArchiveName(id).c_str()), geom);
        EXPECT_TRUE(skel->IsValid());
    }
    // Visibility objects of geosets and of the skeleton's action points (which the instance matches) load.
    s_log.clear();
    CModelGeom *geom;
    MdlBytes visible = edit(box, [](MdlGeometry *g) {
        // One list record with two type and index pairs. Geoset 0 exists in box and is checked on
        // load; action point 99 belongs to the skeleton, so the geometry loads without an answer
        // on whether it exists. The count below is 1 because it counts records, not pairs.
        g->listRecords.push_back(MdlTestWords({MDL_VIS_GEOSET, 0, MDL_VIS_ACTION_POINT, 99}));
    });
    Load(++id, visible, &geom, nullptr);
    EXPECT_EQ(Reasons(), std::vector<u32>{});
    EXPECT_EQ(geom->m_contents.listRecords.count, 1u);
}

// Works like the geometry test, with one difference: a skeleton that fails is bloated again and
// parsed again. No shipped stream is stored, so the second attempt reads the same broken bytes and
// every reason appears twice.
TEST_F(MdlLoadTest, CraftedSkeletonChunksAreRejectedWithTheirReason) {
    const MdlBytes strip = Bloated("strip");
    const MdlBytes full = WithSkeleton(strip, FullSkeleton());
    // A cut skeleton stays cut after the rebloat: stream 0 is not stored, so only the stream 2 is read.
    auto cut = [&](u32 part) {
        // Cuts are made in the full skeleton, because strip alone does not have a record in every
        // section.
        MdlBytes chunk = MdlTestChunk(full, MDL_CHUNK_BLOATED_SKELETON);
        SkelSections sections;
        EXPECT_TRUE(MdlWalkSkeleton(chunk.data(), (u32)chunk.size(), true, &sections).ok);
        EXPECT_TRUE(sections.at.count(part)) << MdlSkelPartName(part);
        chunk.resize(sections.at[part] + 1);
        return Replace(full, MDL_CHUNK_BLOATED_SKELETON, chunk);
    };
    auto edit = [&](const std::function<void(MdlSkeleton *)> &change) {
        // Each edit begins with a newly built full skeleton, so changes do not add up from case to
        // case.
        MdlSkeleton s = FullSkeleton();
        change(&s);
        return WithSkeleton(strip, s);
    };
    MdlBytes oldVersion = MdlTestChunk(strip, MDL_CHUNK_BLOATED_SKELETON);
    oldVersion[0] = 39;
    // The limits tested here: deformer nodes count from 1, so 0 and the node count plus 1 both
    // fail, and with the reason of the nodes, not of the index lists. A joined skeleton index of 1
    // fails when no file is joined. Sound path 2 fails because there are two names, 0 and 1. A cut
    // value track section reports the reason of the clouds.
    const struct {
        const char *what;
        MdlBytes model;
        u32 reason;
    } cases[] = {
        {"header", Replace(strip, MDL_CHUNK_BLOATED_SKELETON, MdlTestWords({38, 0, 0})), MDL_LOAD_HEADER},
        {"version", Replace(strip, MDL_CHUNK_BLOATED_SKELETON, oldVersion), MDL_LOAD_VERSION},
        {"cylinders", cut(MDL_SKEL_PART_CYLINDERS), MDL_LOAD_CYLINDERS},
        {"action points", cut(MDL_SKEL_PART_ACTION_POINTS), MDL_LOAD_ACTION_POINTS},
        {"nodes", cut(MDL_SKEL_PART_NODES), MDL_LOAD_NODES},
        {"a node popping past the start", edit([](MdlSkeleton *s) { s->nodes[0].flags |= 2; }),
         MDL_LOAD_NODES},
        {"nodes deeper than the stack", edit([](MdlSkeleton *s) {
             // With flags 0 no node pops, so every node nests below the one before it. One node
             // more than the stack depth is therefore the shortest chain that overflows.
             s->nodes.resize(MDL_NODE_STACK_DEPTH + 1);
             for (MdlNode &n : s->nodes) n.flags = 0;
         }),
         MDL_LOAD_NODES},
        {"spans", cut(MDL_SKEL_PART_SPANS), MDL_LOAD_SPANS},
        {"markers", cut(MDL_SKEL_PART_MARKERS), MDL_LOAD_MARKERS},
        {"sequences", cut(MDL_SKEL_PART_SEQUENCES), MDL_LOAD_SEQUENCES},
        {"no sequences", edit([](MdlSkeleton *s) { s->sequences.clear(); }), MDL_LOAD_SEQUENCES},
        {"markers beyond the list",
         edit([](MdlSkeleton *s) { s->sequences[0].markerEnd = (u8)(s->markers.size() + 1); }),
         MDL_LOAD_SEQUENCES},
        {"a joined skeleton that is not there", edit([](MdlSkeleton *s) { s->sequences[0].skelIndex = 1; }),
         MDL_LOAD_SEQUENCES},
        {"index lists", cut(MDL_SKEL_PART_INDEX_LISTS), MDL_LOAD_INDEX_LISTS},
        {"a deformer node beyond the nodes",
         edit([](MdlSkeleton *s) { s->indexLists[0].words = {(u32)s->nodes.size() + 1}; }), MDL_LOAD_NODES},
        {"deformer node 0", edit([](MdlSkeleton *s) { s->indexLists[0].words = {0}; }), MDL_LOAD_NODES},
        {"nodes placing more action points than there are",
         edit([](MdlSkeleton *s) { s->nodes[0].flags |= MDL_NODE_FLAG_ACTION_POINT_MASK; }), MDL_LOAD_NODES},
        {"sound events", cut(MDL_SKEL_PART_SOUND_EVENTS), MDL_LOAD_SOUND_EVENTS},
        {"sound beyond the names", edit([](MdlSkeleton *s) { s->soundEvents[0].pathIndex = 2; }),
         MDL_LOAD_SOUND_EVENTS},
        {"texture animations", cut(MDL_SKEL_PART_TEXTURE_ANIMS), MDL_LOAD_TEXTURE_ANIMS},
        {"colour tracks", cut(MDL_SKEL_PART_COLOR_TRACKS), MDL_LOAD_COLOR_TRACKS},
        {"value tracks", cut(MDL_SKEL_PART_VALUE_TRACKS), MDL_LOAD_CLOUDS},
        {"float tracks", cut(MDL_SKEL_PART_FLOAT_TRACKS), MDL_LOAD_FLOAT_TRACKS},
        {"byte tracks", cut(MDL_SKEL_PART_BYTE_TRACKS), MDL_LOAD_BYTE_TRACKS},
        {"vector tracks", cut(MDL_SKEL_PART_VECTOR_TRACKS), MDL_LOAD_VECTOR_TRACKS},
        {"pairs", cut(MDL_SKEL_PART_PAIRS), MDL_LOAD_PAIRS},
    };
    u32 id = 0x300;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        s_log.clear();
        CModelGeom *geom;
        CModelSkel *skel;
        Load(++id, c.model, &geom, &skel);
        // Rejected, then rejected again after the rebloat (which finds no shipped stream).
        EXPECT_EQ(Reasons(), (std::vector<u32>{c.reason, c.reason}));
        EXPECT_FALSE(skel->IsValid());
        EXPECT_EQ(skel->m_contents.data, nullptr);
        // A rejected skeleton still has bounds: every cylinder is set to radius 36 and top 72, so
        // code that reads them gets usable numbers although the record is invalid and has no data.
        for (const MdlBoundCylinder &cylinder : skel->m_contents.cylinders) {
            EXPECT_EQ(cylinder.radius, 36);
            EXPECT_EQ(cylinder.top, 72);
        }
        // The geometry of the same stream must not suffer from the skeleton's failure.
        EXPECT_GT(geom->m_contents.submodels.count, 0u);
    }
    // The whole skeleton loads, with every list, and bytes after the pair table are allowed.
    s_log.clear();
    MdlBytes chunk = MdlTestChunk(full, MDL_CHUNK_BLOATED_SKELETON);
    chunk.push_back(0);
    CModelSkel *skel;
    // This id lies beyond those the cases used, so no rejected record answers for it.
    Load(0x3FF, Replace(full, MDL_CHUNK_BLOATED_SKELETON, chunk), nullptr, &skel);
    EXPECT_EQ(Reasons(), std::vector<u32>{});
    const MdlSkelContents &c = skel->m_contents;
    EXPECT_EQ(c.spans.count, 1u);
    EXPECT_EQ(c.indexLists.count, 1u);
    EXPECT_EQ(c.textureAnimCount, 1u);
    EXPECT_EQ(c.pairCount, 1u);
    EXPECT_EQ(c.vectorTracks.count, 1u);
    for (u32 i = 0; i < MDL_KEYED_TRACK_LISTS; ++i) EXPECT_EQ(c.keyedTracks[i].count, 1u) << i;
    ASSERT_EQ(c.sequences[0].markerCount, 1u);
    // Marker times become seconds on load: 500 ticks times 0.00001 is 0.005.
    EXPECT_FLOAT_EQ(c.sequences[0].markers[0].time, FullSkeleton().markers[0].time * 0.00001f);
    EXPECT_EQ(c.soundNameCount, 2u);
}

TEST_F(MdlLoadTest, LoopOffsetsOutsideTheirSequenceBecomeZero) {
    const MdlBytes strip = Bloated("strip");
    // A loop offset is kept only if it is less than the sequence length. 400 in a length of 1000
    // stays; 1000 in 1000 is already the end and becomes 0. From 500 to 400 the end lies before
    // the start, where a plain unsigned subtraction would wrap to a huge length, so 10 must also
    // become 0. The last case has length 0.
    const struct {
        u32 start, end, loop, expected;
    } cases[] = {{0, 1000, 400, 400}, {0, 1000, 1000, 0}, {500, 400, 10, 0}, {100, 100, 0, 0}};
    u32 id = 0x400;
    for (const auto &c : cases) {
        // The skeleton is read anew for each case, and only sequence 0 is changed. The sequence
        // itself must stay valid; a bad loop offset is corrected, not rejected.
        MdlSkeleton s = ReadSkeleton(strip);
        s.sequences[0].start = c.start;
        s.sequences[0].end = c.end;
        s.sequences[0].loopOffset = c.loop;
        CModelSkel *skel;
        Load(++id, WithSkeleton(strip, s), nullptr, &skel);
        ASSERT_TRUE(skel->IsValid());
        EXPECT_EQ(skel->m_contents.sequences[0].loopOffset, c.expected)
            << c.start << " " << c.end << " " << c.loop;
    }
}

TEST_F(MdlLoadTest, ASkeletonThatDoesNotParseIsBloatedOnceMore) {
    // Stream 0 is whole, stream 2 holds a broken skeleton: one rebloat mends it.
    const MdlBytes shipped = MdlTestBuild(MdlTestPreset("strip"));
    const MdlBytes good = MdlTestBloatInMemory(shipped).model;
    MdlBytes chunk = MdlTestChunk(good, MDL_CHUNK_BLOATED_SKELETON);
    // Keeps the header and drops everything after it. The cylinders are the first thing missing,
    // which is why the one failure logged below carries their reason.
    chunk.resize(MDL_SKEL_BLOATED_HEADER_BYTES);
    Put(0x500, MDL_STREAM_SHIPPED, shipped);
    CModelGeom *geom;
    CModelSkel *skel;
    Load(0x500, Replace(good, MDL_CHUNK_BLOATED_SKELETON, chunk), &geom, &skel);
    EXPECT_TRUE(skel->IsValid());
    // One reason means the first parse failed and the second, after the rebloat, succeeded. A
    // repeat of the failure would have logged it twice.
    EXPECT_EQ(Reasons(), std::vector<u32>{MDL_LOAD_CYLINDERS});
    u32 rebloats = 0;
    // Adds 1 for each line that starts with this text; find returns 0 only for a match at the very
    // beginning.
    for (const std::u16string &line : s_log) rebloats += line.find(u"Model: rebloating") == 0;
    EXPECT_EQ(rebloats, 1u);
    // The loader has overwritten the broken stream, and the result equals the bloat made in
    // memory, byte for byte.
    EXPECT_EQ(Stream(0x500, MDL_STREAM_MODEL), good);
    EXPECT_GT(geom->m_contents.submodels.count, 0u);
}

TEST_F(MdlLoadTest, GeometryAlreadyLoadedParsesOnlyTheSkeleton) {
    CModelGeom *geom;
    // Asks for the geometry only, so the table has no skeleton record for this file yet.
    Load(0x510, Bloated("box"), &geom, nullptr);
    EXPECT_FALSE(MdlIsFileLoaded(MDL_FILE_KIND_SKELETON, ArchiveName(0x510).c_str()));
    // The stream now holds a geometry that would fail: it is not read again.
    MdlBytes model = Bloated("box");
    // A header of two words would fail with the header reason. The empty reason list below thus
    // proves that the chunk was not parsed, while the skeleton from the same stream was.
    model = Replace(model, MDL_CHUNK_BLOATED_GEOMETRY, MdlTestWords({38, 1}));
    CModelGeom *again;
    CModelSkel *skel;
    Load(0x510, model, &again, &skel);
    EXPECT_EQ(again, geom);
    EXPECT_EQ(Reasons(), std::vector<u32>{});
    EXPECT_TRUE(skel->IsValid());
    EXPECT_TRUE(MdlIsFileLoaded(MDL_FILE_KIND_SKELETON, ArchiveName(0x510).c_str()));
}

TEST_F(MdlLoadTest, SmallModelsNeverUseImpostors) {
    // One submodel whose most reduced list has n indices; impostors allowed by the file.
    const MdlBytes grid = Bloated("lod_grid");
    // One part with 297 indices, 99 triangles, is too small for an impostor, and 300 is enough.
    // Two parts of 141 make 282 in total, fewer than the rejected 297, and still qualify, so the
    // limit for a single part does not apply to their sum. The last case has enough indices but a
    // cylinder only 1.5 high.
    const struct {
        u32 indices;
        f32 top;
        bool second;
        bool impostor;
    } cases[] = {
        {297, 72, false, false}, // few indices, one part
        {300, 72, false, true},
        {141, 72, true, true},     // two parts
        {300, 1.5f, false, false}, // too flat
    };
    u32 id = 0x600;
    for (const auto &c : cases) {
        MdlGeometry g = ReadGeometry(grid);
        MdlBloatedSubmodel &sub = g.bloatedSubmodels[0];
        // Guards the copy below, which takes up to 300 indices from the front of the full list and
        // would otherwise run past its end.
        ASSERT_GE(sub.indices0.size(), 300u);
        sub.indices2.assign(sub.indices0.begin(), sub.indices0.begin() + c.indices);
        sub.indices1 = sub.indices2;
        // The stored counts have to agree with the shortened lists, so both change together.
        sub.indexCount1 = sub.indexCount2 = c.indices;
        // sub refers to an element of this same vector. Pushing may move the elements, so sub must
        // not be used after this line.
        if (c.second) g.bloatedSubmodels.push_back(sub);
        MdlSkeleton s = ReadSkeleton(grid);
        // The file has to allow impostors, or the flag would be missing in every case and the size
        // checks would go untested.
        s.header.sectionFlags |= MDL_SKEL_SECTION_IMPOSTOR_A;
        // Replaces all cylinders by one of radius 30 and the height under test. The default
        // impostor distance is worked out from these two numbers, and it is expected even where no
        // impostor is used.
        s.cylinders = {{0, 30, c.top, 0}};
        CModelGeom *geom;
        CModelSkel *skel;
        Load(++id, WithSkeleton(WithGeometry(grid, g), s), &geom, &skel);
        ASSERT_EQ(Reasons(), std::vector<u32>{});
        EXPECT_EQ((skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) != 0, c.impostor) << c.indices;
        // The distance comes from the first cylinder when the file gives none.
        EXPECT_EQ(skel->m_contents.impostorDistance, MdlImpostorDefaultDistance(30, c.top));
    }
}

TEST_F(MdlLoadTest, OnlyAnimatedSkeletonsNeedAPerFrameUpdate) {
    const MdlBytes box = Bloated("box");
    // Each case adds a single reason for an update to a skeleton that has none, so a wrong flag
    // points at one condition. 0xFFFFFFFF in the node word is -1 when read as signed.
    const struct {
        const char *what;
        std::function<void(MdlSkeleton *)> change;
        bool update;
    } cases[] = {
        {"one keyless node, one sequence", [](MdlSkeleton *) {}, false},
        {"a key",
         [](MdlSkeleton *s) {
             // One key is enough: a time and its three floats. The update does not depend on a
             // track having two keys to move between.
             s->nodes[0].translation.times = {0};
             s->nodes[0].translation.values = {0, 0, 1};
         },
         true},
        {"two sequences", [](MdlSkeleton *s) { s->sequences.push_back(s->sequences[0]); }, true},
        {"a negative node word", [](MdlSkeleton *s) { s->nodeWord = 0xFFFFFFFF; }, true},
        {"a span",
         [](MdlSkeleton *s) {
             // The span has a zeroed head and an empty list, so its mere presence must set the
             // flag.
             s->spans.push_back({MdlBytes(MDL_SPAN_HEAD_BYTES, 0), {}});
         },
         true},
    };
    u32 id = 0x700;
    for (const auto &c : cases) {
        MdlSkeleton s = ReadSkeleton(box);
        // The first case expects no update only because box has a single node; a preset with more
        // nodes would test something else.
        ASSERT_EQ(s.nodes.size(), 1u);
        c.change(&s);
        CModelSkel *skel;
        Load(++id, WithSkeleton(box, s), nullptr, &skel);
        ASSERT_TRUE(skel->IsValid()) << c.what;
        EXPECT_EQ((skel->m_skeletonFlags & MODEL_SKELETON_FLAG_UPDATE) != 0, c.update) << c.what;
    }
}

TEST_F(MdlLoadTest, JoinedSkeletonsAreHeldAndAFailedOneFailsTheModel) {
    // Animation file 0x801 is whole; 0x802 has a skeleton that does not parse.
    Put(0x801, MDL_STREAM_MODEL, Bloated("anim_ok"));
    Put(0x802, MDL_STREAM_MODEL,
        Replace(Bloated("strip"), MDL_CHUNK_BLOATED_SKELETON, MdlTestWords({38, 0, 0, 0})));
    // Builds a strip model that lists the given files as joined and lets sequence 0 use the last
    // of them. The index counts from 1, so with two files it is 2. The lineage chunk is put in
    // after the skeleton has been written back.
    auto withLineage = [&](std::initializer_list<u32> ids) {
        std::vector<std::u16string> names;
        for (u32 id : ids) names.push_back(ArchiveName(id));
        MdlBytes list;
        MdlWriteStringList(names, false, &list);
        MdlSkeleton s = ReadSkeleton(Bloated("strip"));
        s.sequences[0].skelIndex = (u8)ids.size();
        return Replace(WithSkeleton(Bloated("strip"), s), MDL_CHUNK_BLOATED_LINEAGE, list);
    };
    CModelSkel *skel;
    Load(0x810, withLineage({0x801}), nullptr, &skel);
    ASSERT_TRUE(skel->IsValid());
    EXPECT_EQ(Reasons(), std::vector<u32>{});
    ASSERT_EQ(skel->m_contents.lineageCount, 1u);
    CModelSkel *anim = skel->m_contents.lineage[0];
    ASSERT_NE(anim, nullptr);
    EXPECT_TRUE(anim->IsValid());
    // The one reference is the model's own, taken when it joined the file. The test holds none, so
    // a joined record lives as long as the models that use it.
    EXPECT_EQ(anim->m_instanceCount, 1u);
    EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_SKELETON, ArchiveName(0x801).c_str()), anim);

    // The failed file: its reason (twice: the rebloat finds no shipped stream), then 2 and 4 for the model,
    // twice for the same cause.
    s_log.clear();
    Load(0x811, withLineage({0x801, 0x802}), nullptr, &skel);
    EXPECT_FALSE(skel->IsValid());
    // The first two entries come from 0x802 itself, the pairs from the model 0x811 that needs it.
    // The file is not tried again on the model's second attempt, or its reason would appear more
    // than twice.
    EXPECT_EQ(Reasons(), (std::vector<u32>{MDL_LOAD_HEADER, MDL_LOAD_HEADER, 2, 4, 2, 4}));
    // The whole file is held by the first model alone; the failed record, held by nobody, waits unused.
    EXPECT_EQ(anim->m_instanceCount, 1u);
    // Looked up in the table because the test never received this record: it was created only on
    // behalf of the model that failed.
    CModelFile *failed = MdlFileTableFind(MDL_FILE_KIND_SKELETON, ArchiveName(0x802).c_str());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->m_instanceCount, 0u);
    EXPECT_EQ(MdlUnusedFileCount(), 1u);

    // A joined file of fewer nodes than the model fails it the same way.
    ASSERT_LT(ReadSkeleton(Bloated("box")).nodes.size(), ReadSkeleton(Bloated("strip")).nodes.size());
    Put(0x803, MDL_STREAM_MODEL, Bloated("box"));
    s_log.clear();
    Load(0x813, withLineage({0x803}), nullptr, &skel);
    EXPECT_FALSE(skel->IsValid());
    // No header reason comes first this time, because the joined file parses well by itself. Only
    // the model fails, on its node count, once before and once after the rebloat.
    EXPECT_EQ(Reasons(), (std::vector<u32>{2, 4, 2, 4}));

    // A failed file that another holder has stays theirs.
    MdlFlushUnusedFiles();
    CModelSkel *held;
    LoadName(ArchiveName(0x802), nullptr, &held);
    // Makes the test a holder of the failed record, which the preceding flush and load have
    // created anew.
    MdlFileAddRef(held);
    s_log.clear();
    Load(0x812, withLineage({0x802}), nullptr, &skel);
    EXPECT_FALSE(skel->IsValid());
    EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_SKELETON, ArchiveName(0x802).c_str()), held);
    // Still the one reference of the test: the failing model has given back whatever it took and
    // nothing more.
    EXPECT_EQ(held->m_instanceCount, 1u);
    // The test returns its reference, so that the pair of calls in TearDown can bring the count
    // down to 0.
    MdlFileRelease(held, false);
}

TEST_F(MdlLoadTest, LooseFilesLoadFromTheirPathAndKeepTheirJoinsInTheirFolder) {
    const std::string dir = m_dir.File("loose");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    auto write = [&](const std::string &name, const MdlBytes &bytes) {
        FILE *f = fopen((dir + "/" + name).c_str(), "wb");
        // Inside a lambda this assertion leaves only the lambda. The test itself goes on and fails
        // later, when the file is not found.
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    };
    write("anim.mdl", Bloated("anim_ok"));
    // This file sits next to the loose folder, exists and holds a good model. If escape.mdl fails,
    // the reason is therefore where the file lies, not that it is absent or broken.
    write("../outside.mdl", Bloated("anim_ok"));
    auto withLineage = [&](const std::u16string &name) {
        MdlBytes list;
        MdlWriteStringList({name}, false, &list);
        MdlSkeleton s = ReadSkeleton(Bloated("strip"));
        s.sequences[0].skelIndex = 1;
        return Replace(WithSkeleton(Bloated("strip"), s), MDL_CHUNK_BLOATED_LINEAGE, list);
    };
    // The join is named without a folder, so it loads only if the name is resolved against the
    // folder of inside.mdl.
    write("inside.mdl", withLineage(u"anim.mdl"));
    write("escape.mdl", withLineage(u"../outside.mdl"));
    const std::u16string wide(dir.begin(), dir.end());
    CModelGeom *geom;
    CModelSkel *skel;
    LoadName(wide + u"/inside.mdl", &geom, &skel);
    EXPECT_TRUE(skel->IsValid());
    EXPECT_NE(geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE_FILE, 0u);
    EXPECT_EQ(Reasons(), std::vector<u32>{});
    s_log.clear();
    LoadName(wide + u"/escape.mdl", &geom, &skel);
    EXPECT_FALSE(skel->IsValid());
    bool refused = false;
    // An invalid skeleton could have other causes, so the test also looks for the message that
    // names the folder rule.
    for (const std::u16string &line : s_log) refused |= line.find(u"lies outside the folder") != line.npos;
    EXPECT_TRUE(refused);
}

TEST_F(MdlLoadTest, InstancesGetTheirOwnBlitHandlesOnTheGeometrysTextures) {
    // Texture 0 of the box in blit slot 2; a second material's texture in no slot (6).
    MdlGeometry g = ReadGeometry(Bloated("box"));
    g.materials[0].textures[0].texArray = 2;
    // The second material is a copy and uses the same texture name. It differs only in the slot
    // set below, so one texture is reached once through a blit slot and once without one.
    g.materials.push_back(g.materials[0]);
    g.materials[1].textures[0].texArray = 6;
    CModelGeom *geom;
    Load(0xC00, WithGeometry(Bloated("box"), g), &geom, nullptr);
    ASSERT_EQ(Reasons(), std::vector<u32>{});
    // The handle arrays must start as null, because a slot that already has a handle is not
    // filled.
    HGrTexture first[MODEL_NUM_TEX_BLITIDS] = {}, second[MODEL_NUM_TEX_BLITIDS] = {};
    ModelGeomLoadTextures(geom, false, first, 0);
    ModelGeomLoadTextures(geom, true, second, 0);
    const MdlGeomContents &c = geom->m_contents;
    ASSERT_NE(c.blitBaseTexs[2], nullptr);
    ASSERT_NE(first[2], nullptr);
    ASSERT_NE(second[2], nullptr);
    EXPECT_NE(first[2], second[2]);
    EXPECT_NE(first[2], c.blitBaseTexs[2]);
    for (u32 slot : {0u, 1u, 3u, 4u, 5u}) EXPECT_EQ(first[slot], nullptr) << slot;
    ASSERT_NE(c.baseTexs[0], nullptr); // the slot-6 texture
    // The lookup picks its source by slot: 2 is a blit slot and gives this instance's own handle,
    // while 6 is none and gives the texture the geometry shares among its instances.
    EXPECT_EQ(ModelTexRefLookup(0, 2, c.baseTexs, c.texPathCount, first), first[2]);
    EXPECT_EQ(ModelTexRefLookup(0, 6, c.baseTexs, c.texPathCount, first), c.baseTexs[0]);
    // A slot the instance already fills is left alone; without blit loads the slot stays empty.
    HGrTexture third[MODEL_NUM_TEX_BLITIDS] = {};
    third[2] = first[2];
    ModelGeomLoadTextures(geom, false, third, 0);
    EXPECT_EQ(third[2], first[2]);
    CModelGeom *other;
    // A second file gives a geometry whose textures no earlier call has loaded, so the empty slot
    // below is due to the flag and not to the state left by the first one.
    Load(0xC01, WithGeometry(Bloated("box"), g), &other, nullptr);
    HGrTexture none[MODEL_NUM_TEX_BLITIDS] = {};
    ModelGeomLoadTextures(other, false, none, MDL_TEX_INSTANCE_NO_BLIT_LOAD);
    EXPECT_EQ(none[2], nullptr);
    // The instance handles belong to the caller, which closes them. third[2] is the same handle as
    // first[2] and must not be closed a second time.
    for (HGrTexture t : {first[2], second[2]}) HandleClose(t);
}

// ---- the preload ----------------------------------------------------------------------------------------

std::vector<std::u16string> s_created, s_closed;
// Stands in for the creation of a model instance. The handle is 0x1000 plus the number of models
// made so far, so the first is 0x1001: never null, and telling the order of creation. It is no
// real pointer and must not be followed.
HModel RecordCreate(const wchar *name) {
    s_created.push_back(name);
    return (HModel)(uintptr_t)(0x1000 + s_created.size());
}
// Turns the handle back into its number and stores it as a string of one character: closing 0x1002
// records the character with value 2.
void RecordClose(HModel model) {
    s_closed.push_back(std::u16string(1, (wchar)((uintptr_t)model - 0x1000)));
}
const MdlInstanceProcs s_recording = {RecordCreate, RecordClose};

class MdlPreloadTest : public MdlLoadTest {
protected:
    void SetUp() override {
        MdlLoadTest::SetUp();
        s_created.clear();
        s_closed.clear();
        g_mdlInstanceSeam.Register(&s_recording);
    }
    void TearDown() override {
        // The base TearDown shuts the preload down, and that closes the models still held through
        // the registered procedures. Taking them away first would leave those models without a
        // close.
        MdlLoadTest::TearDown();
        g_mdlInstanceSeam.Register(nullptr);
    }
    // Asks until the entry's data has arrived (the file layer reads in the background).
    static bool PreloadReady(const std::u16string &name) {
        // Waiting helps only if a read is already under way, so the caller must have asked for the
        // name once before.
        ModelPreloadTestWait();
        return ModelPreload(name.c_str());
    }
};

TEST_F(MdlPreloadTest, NamesThatNeedNoPreloadAreReadyAtOnce) {
    EXPECT_TRUE(ModelPreload(u"models/loose.mdl"));
    EXPECT_TRUE(ModelPreload(ArchiveName(0x900).c_str())); // no model stream
    CModelGeom *geom;
    Load(0x901, Bloated("box"), &geom, nullptr);
    EXPECT_TRUE(ModelPreload(ArchiveName(0x901).c_str())); // geometry loaded
    // None of the three names may leave an entry behind: a path outside the archive, a file
    // without a model stream and a file whose geometry is loaded all answer true without any work.
    EXPECT_EQ(ModelPreloadCount(), 0u);
    EXPECT_EQ(s_created.size(), 0u);
}

TEST_F(MdlPreloadTest, EntriesAreBuiltOnceTheirDataIsThereAndTheOldestGoAbove32) {
    const MdlBytes box = Bloated("box");
    for (u32 i = 0; i < 34; ++i) Put(0xA00 + i, MDL_STREAM_MODEL, box);
    for (u32 i = 0; i < 33; ++i) {
        // The first request only starts the read and its answer is ignored. The second one, after
        // the wait, finds the data and builds the model.
        ModelPreload(ArchiveName(0xA00 + i).c_str());
        EXPECT_TRUE(PreloadReady(ArchiveName(0xA00 + i)));
    }
    // All 33 entries are still there, one above the limit. Asking never drops an entry; that
    // happens in ModelPreloadUpdate.
    EXPECT_EQ(ModelPreloadCount(), 33u);
    EXPECT_EQ(ModelPreloadPendingCount(), 0u);
    ASSERT_EQ(s_created.size(), 33u);
    EXPECT_EQ(s_created[0], ArchiveName(0xA00));
    // Asking for the first one makes it the most recent: the second goes.
    EXPECT_TRUE(ModelPreload(ArchiveName(0xA00).c_str()));
    // The request just before has moved 0xA00 to the recent end, which leaves 0xA01 as the oldest.
    // It was the second model made, so its handle 0x1002 is the one closed.
    ModelPreloadUpdate();
    EXPECT_EQ(ModelPreloadCount(), 32u);
    ASSERT_EQ(s_closed.size(), 1u);
    EXPECT_EQ((u32)s_closed[0][0], 2u); // the second model made
    ModelPreloadUpdate();
    EXPECT_EQ(ModelPreloadCount(), 32u);
    // Shutdown closes the rest.
    ModelPreloadShutdown();
    EXPECT_EQ(ModelPreloadCount(), 0u);
    // One closed by the update and 32 by the shutdown make 33, so each model made was closed once.
    EXPECT_EQ(s_closed.size(), 33u);
}

TEST_F(MdlPreloadTest, WithoutModelInstancesNothingCountsAsBuilt) {
    // Undoes the registration from SetUp, so there is nothing that could create a model.
    g_mdlInstanceSeam.Register(nullptr);
    Put(0xB00, MDL_STREAM_MODEL, Bloated("box"));
    ModelPreload(ArchiveName(0xB00).c_str());
    EXPECT_FALSE(PreloadReady(ArchiveName(0xB00)));
    // The read has finished, so nothing is pending, yet the answer above stays false: arrived data
    // alone does not make an entry ready.
    EXPECT_EQ(ModelPreloadPendingCount(), 0u);
}

} // namespace mdlload_test
