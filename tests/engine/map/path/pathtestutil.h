// Shared pieces of the path tests: path maps loaded from the payloads tools/mapgen writes, and the current
// map made of a path fixture.
#pragma once

#include "base/rtl/prop.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/terrain/trndata.h"
#include "tests/engine/map/maptestutil.h"
#include "tools/mapgen/mapgen.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pathtest {

inline const u32 GUID[4] = {1, 2, 3, 4};

// The fixtures' map rectangle.
inline constexpr MapRect FIXTURE_RECT = {-MAPGEN_PATH_FIXTURE_EXTENT, -MAPGEN_PATH_FIXTURE_EXTENT,
                                         MAPGEN_PATH_FIXTURE_EXTENT, MAPGEN_PATH_FIXTURE_EXTENT};

inline PathState *LoadPayload(const MapGenBytes &bytes) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    return PathLoad(GUID, FIXTURE_RECT, (u32)bytes.size(), bytes.data(), &progress);
}

inline MapGenPathFixture Fixture(const std::string &name) {
    MapGenPathFixture fixture;
    EXPECT_TRUE(MapGenPathFixtureByName(name, &fixture)) << name;
    return fixture;
}

// A path map that frees itself.
class LoadedPath {
public:
    explicit LoadedPath(const MapGenBytes &bytes) : m_path(LoadPayload(bytes)) {}
    explicit LoadedPath(const MapGenPathFixture &fixture) : LoadedPath(MapGenPathBloatedPayload(fixture)) {}
    explicit LoadedPath(const std::string &fixture) : LoadedPath(Fixture(fixture)) {}
    ~LoadedPath() {
        if (m_path) PathDestroy(m_path);
    }
    LoadedPath(const LoadedPath &) = delete;
    LoadedPath &operator=(const LoadedPath &) = delete;
    PathState *operator->() const { return m_path; }
    PathState *Get() const { return m_path; }
    PathState *Release() {
        PathState *path = m_path;
        m_path = nullptr;
        return path;
    }

private:
    PathState *m_path;
};

inline void EnsurePathRegistered() {
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_PATH)) PathRegister();
    // The path build reads the terrain's heights.
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_TERRAIN)) TerrainRegister();
}

// The current map, loaded from a Bloated map file.
class CurrentFixtureMap {
public:
    explicit CurrentFixtureMap(const MapGenBytes &bloatedFile) {
        EnsurePathRegistered();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        m_map = MapDataLoad(MAP_TYPE_CLIENT, u"fixture.map", nullptr, (u32)bloatedFile.size(),
                            bloatedFile.data(), &progress);
        EXPECT_TRUE(m_map);
        PropSet(PROP_SLOT_MAP, m_map);
    }
    // A map of 2 x 2 chunks around the origin holding the path fixture.
    explicit CurrentFixtureMap(const std::string &fixture)
        : CurrentFixtureMap(MapGenPathFixtureMap(Fixture(fixture), u"fixture.map")) {}
    ~CurrentFixtureMap() {
        PropSet(PROP_SLOT_MAP, nullptr);
        if (m_map) MapDataDestroy(m_map);
    }
    CurrentFixtureMap(const CurrentFixtureMap &) = delete;
    CurrentFixtureMap &operator=(const CurrentFixtureMap &) = delete;
    MapData *Map() const { return m_map; }

private:
    MapData *m_map = nullptr;
};

// A world of tools/mapgen/worlds bloated by the client's code (with the path rows installed).
inline MapGenBytes BloatedWorld(const char *name) {
    EnsurePathRegistered();
    MapGenBytes bloated;
    EXPECT_TRUE(maptest::Bloat(maptest::WorldMap(name, u"fixture.map"), &bloated)) << name;
    return bloated;
}

inline MapGenTrapezoid Rect(f32 x0, f32 y0, f32 x1, f32 y1) {
    return {y1, y0, x0, x1, x0, x1};
}

} // namespace pathtest
