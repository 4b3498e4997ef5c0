// The negative corpus: every payload of the core cut at every length, with its magic and version flipped and
// its counts inflated, through the drivers as a map file. Each either loads or fails cleanly with the chunk
// named; the sanitizers watch the reads.
#include "engine/map/mapdata.h"

#include "tests/engine/map/maptestutil.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace mapcorpus_test {

namespace {

using namespace maptest;

// One damaged variant of a payload; loads is the outcome expected from it, since some damage is
// tolerated.
struct Mutation {
    std::string name;
    MapGenBytes payload;
    bool loads;
};

// One row of the corpus: where the chunk goes in the file, its undamaged bytes, and the ways to
// damage them. The cuts are generated by the test from cutLoads, while mutations lists the ones
// tied to certain bytes.
struct Payload {
    const char *name;
    u32 component;
    u32 stage; // of the chunk in the file: Stripped payloads are bloated first
    u32 chunkType;
    MapGenBytes good;
    std::function<bool(size_t)> cutLoads; // whether a payload cut to this many bytes (> 0) loads
    std::vector<Mutation> mutations;
};

// Takes the bytes by value, so the caller's good payload stays as it was. The index is not checked
// and must lie within the payload.
MapGenBytes With(MapGenBytes bytes, size_t at, u8 value) {
    bytes[at] = value;
    return bytes;
}

// The XOR mask is not zero, so the byte is certain to change whatever it held: 0x00 becomes 0x5A,
// for example.
MapGenBytes Flip(MapGenBytes bytes, size_t at) {
    bytes[at] ^= 0x5A;
    return bytes;
}

// Loads the map holding the payload; Stripped files are bloated first. Whether it loaded, and that a failure
// named the chunk.
bool LoadPayload(const Payload &p, const MapGenBytes &payload, std::string *failure) {
    // Without this the text handed back on failure could hold a chunk named by an earlier attempt,
    // and the caller's search would pass for the wrong reason.
    LogCapture::Lines().clear();
    const bool stripped = p.stage == MAP_STAGE_STRIP;
    const u32 stage = stripped ? MAP_STAGE_STRIP : MAP_STAGE_BLOAT;
    std::vector<Part> parts;
    MapGenBytes file;
    // A map needs both a header and parameters. The payload under test stands in for one of them
    // or is added after two good ones, so a failure can be put down to it.
    if (p.component == MAP_COMPONENT_HEADER) {
        file = MapFile(
            {{MAP_COMPONENT_HEADER, payload, stage}, {MAP_COMPONENT_MAP_PARAMETERS, Params(), stage}});
    } else if (p.component == MAP_COMPONENT_MAP_PARAMETERS) {
        file = MapFile({{MAP_COMPONENT_HEADER, MapGenHeaderPayload(), stage},
                        {MAP_COMPONENT_MAP_PARAMETERS, payload, stage}});
    } else {
        file = MapFile({{MAP_COMPONENT_HEADER, MapGenHeaderPayload(), stage},
                        {MAP_COMPONENT_MAP_PARAMETERS, Params(), stage},
                        {p.component, payload, stage, p.chunkType}});
    }
    if (stripped) {
        MapGenBytes bloated;
        // A stripped payload may already be refused here, which counts as a failed load; the log
        // then holds the message of the bloat.
        if (!Bloat(file, &bloated)) {
            *failure = LogCapture::All();
            return false;
        }
        file = bloated;
    }
    // From here on the file is bloated, either built that way or just produced, so both kinds of
    // row end in the same loader.
    MapData *map = Load(file);
    if (map) {
        MapDataDestroy(map);
        return true;
    }
    *failure = LogCapture::All();
    return false;
}

std::vector<Payload> Corpus() {
    const u32 guid[4] = {1, 2, 3, 4};
    const std::u16string dep = MapGenArchivePath(4242);
    const MapGenBytes header = MapGenHeaderPayload();
    const MapGenBytes params = Params(2, 2, 3, guid);
    const f32 eye[3] = {1, 2, 3}, target[3] = {4, 5, 6};
    // The camera ends within the first 32 bytes: a cut to 31 must fail, while one to 32 or more
    // loads and loses start points at most.
    const MapGenBytes mission =
        MapGenMissionPayload(eye, target, {{0, 1, 2, 3, 4}, {1, 5, 6, 7, 8}, {2, 0, 0, 0, 0}}, true);
    // Two lights, with the low byte of the count at 5 and the high byte at 6. Writing 3 asks for
    // one light too many, and a high byte of 1 makes the count 258.
    const MapGenBytes light =
        MapGenLightPayload({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 20, 30, 40, 50, 60, 70, 80, 90}});
    // Two polygons with 2 and 1 vertices, 3 in total. A stated total of 2 is too small and fails,
    // but one that is too large loads, so the total acts as an upper limit and need not match.
    const MapGenBytes collision = MapGenCollisionPayload({{{0, 0, 1}, {5, 5, 0}}, {{9, 9, 2}}});
    const MapGenBytes locations = MapGenLocationsPayload({{0, 1, 2, 3, 4}, {1, 5, 6, 7, 8}});
    // The bloated row uses the real output of the bloat, so its mutations reach the loader
    // directly. The stripped row, by contrast, has its damage met by the bloat first.
    TArray<u8> bloatedLocations;
    LocationsBloat(MAP_STAGE_BLOAT, MAP_TYPE_CLIENT, (u32)locations.size(), locations.data(),
                   &bloatedLocations);
    const MapGenBytes locationsB(bloatedLocations.Ptr(), bloatedLocations.Ptr() + bloatedLocations.Count());
    // Five bytes of signature and version come before the first name. Byte 6 is the high byte of
    // the first path unit; zeroing it drops the unit below 0x100, where archive paths start.
    const MapGenBytes deps = MapGenDependenciesPayload({dep, dep});
    // For payloads that must be complete: no shortened length loads.
    auto never = [](size_t) { return false; };
    return {
        {"Header",
         MAP_COMPONENT_HEADER,
         MAP_STAGE_BLOAT,
         MAP_CHUNK_DATA,
         header,
         never,
         {{"magic", Flip(header, 0), false}, {"version", Flip(header, 4), false}}},
        {"Map Parameters",
         MAP_COMPONENT_MAP_PARAMETERS,
         MAP_STAGE_BLOAT,
         MAP_CHUNK_DATA,
         params,
         never,
         {{"magic", Flip(params, 1), false},
          {"version", Flip(params, 4), false},
          {"width", Flip(params, 15), false}}},
        // The camera must be there; the start lists are dropped when they do not fit.
        {"Mission",
         MAP_COMPONENT_MISSION,
         MAP_STAGE_BLOAT,
         MAP_CHUNK_DATA,
         mission,
         [](size_t bytes) { return bytes >= 32; },
         {{"magic", Flip(mission, 2), false},
          {"version", Flip(mission, 4), false},
          {"count 0 inflated", With(mission, 33, 0xFF), true},
          {"count 2 inflated", With(mission, mission.size() - 9, 0xFF), true}}},
        {"Light",
         MAP_COMPONENT_LIGHT,
         MAP_STAGE_BLOAT,
         MAP_CHUNK_DATA,
         light,
         never,
         {{"magic", Flip(light, 0), false},
          {"version", Flip(light, 4), false},
          {"count", With(light, 5, 3), false},
          {"count high", With(light, 6, 1), false}}},
        // Bloated from Stripped: the path bloat needs the polygons.
        {"Collision",
         MAP_COMPONENT_COLLISION,
         MAP_STAGE_STRIP,
         MAP_CHUNK_DATA,
         collision,
         never,
         {{"magic", Flip(collision, 3), false},
          {"version", Flip(collision, 4), false},
          {"polygon count", With(collision, 5, 3), false},
          {"vertex total short", With(collision, 7, 2), false},
          {"vertex total large", With(collision, 8, 0xFF), true},
          {"vertex count", With(collision, 9, 9), false}}},
        {"Locations Stripped",
         MAP_COMPONENT_LOCATIONS,
         MAP_STAGE_STRIP,
         MAP_CHUNK_DATA,
         locations,
         never,
         {{"magic", Flip(locations, 0), false},
          {"version", Flip(locations, 4), false},
          {"count", With(locations, 9, 2), false},
          {"tag", With(locations, 8, 7), false}}},
        {"Locations Bloated",
         MAP_COMPONENT_LOCATIONS,
         MAP_STAGE_BLOAT,
         MAP_CHUNK_DATA,
         locationsB,
         never,
         {{"magic", Flip(locationsB, 0), false},
          {"version", Flip(locationsB, 7), false},
          {"count", With(locationsB, 14, 0xFF), false},
          {"length", With(locationsB, 9, 0xFF), false}}},
        // A name cut short is an unterminated tail, which is dropped.
        {"Dependencies",
         MAP_COMPONENT_WATER,
         MAP_STAGE_BLOAT,
         MAP_CHUNK_DEPENDENCIES,
         deps,
         [](size_t bytes) { return bytes >= 5; },
         {{"signature", Flip(deps, 0), false},
          {"version", Flip(deps, 4), false},
          {"a name off the archive", With(deps, 6, 0), false}}},
        {"Dependencies Stripped",
         MAP_COMPONENT_WATER,
         MAP_STAGE_STRIP,
         MAP_CHUNK_DEPENDENCIES,
         deps,
         [](size_t bytes) { return bytes >= 5; },
         {{"signature", Flip(deps, 0), false}, {"version", Flip(deps, 4), false}}},
    };
}

TEST(MapCorpusTest, EveryPayloadLoadsOrFailsNamingItsChunk) {
    ExternRecorder recorder;
    LogCapture log;
    for (const Payload &p : Corpus()) {
        std::string failure;
        // The undamaged payload has to load first, otherwise the expected failures below would
        // prove nothing.
        ASSERT_TRUE(LoadPayload(p, p.good, &failure)) << p.name << ": the good payload\n" << failure;
        std::vector<Mutation> mutations = p.mutations;
        // Starts at 1 because a zero-length chunk counts as absent, which is a different case, and
        // stops short of the full size, already covered by the good payload.
        for (size_t bytes = 1; bytes < p.good.size(); ++bytes)
            mutations.push_back({"cut to " + std::to_string(bytes),
                                 MapGenBytes(p.good.begin(), p.good.begin() + (long)bytes),
                                 p.cutLoads(bytes)});
        for (const Mutation &m : mutations) {
            failure.clear();
            const bool loaded = LoadPayload(p, m.payload, &failure);
            EXPECT_EQ(loaded, m.loads) << p.name << ", " << m.name;
            if (loaded) continue;
            // The failing chunk is named: as corrupt, or as missing when the container dropped it.
            const bool named = failure.find(" chunk '") != std::string::npos;
            EXPECT_TRUE(named) << p.name << ", " << m.name << "\n" << failure;
        }
    }
}

TEST(MapCorpusTest, ContainersThatAreNoMapFailCleanly) {
    LogCapture log;
    const MapGenBytes good = MinimalMap();
    // Here the container itself is cut, not a payload inside it. No shortened length may load. The
    // result of the bloat is not compared; the call is there to run its reads over the same bytes.
    for (size_t bytes = 1; bytes < good.size(); ++bytes) {
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        MapData *map = MapDataLoad(MAP_TYPE_CLIENT, TEST_NAME, nullptr, (u32)bytes, good.data(), &progress);
        EXPECT_EQ(map, nullptr) << bytes;
        TArray<u8> out;
        MapDataBloat(TEST_NAME, (u32)bytes, good.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &out);
    }
    MapGenBytes type = good;
    // Byte 4 belongs to the container's type. The value 9 is refused before any chunk is looked
    // at, hence the message about the riff type and not about a chunk.
    type[4] = 9;
    EXPECT_EQ(Load(type), nullptr);
    EXPECT_GE(LogCapture::Count("is not a valid riff type"), 1u);
}

} // namespace

} // namespace mapcorpus_test
