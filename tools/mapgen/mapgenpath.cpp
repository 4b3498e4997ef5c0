// Path payloads written from their format: the Stripped payload of a world (start points and the expected
// check value) and Bloated payloads of hand-made path maps (the fixtures), whose planes are given as
// trapezoids. The writer finds the neighbours across horizontal edges itself and gives every plane a search
// structure of its own making (SearchBuilder).
#include "tools/mapgen/mapgen.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr u32 PATH_MAGIC = 0xEEFE704C;
constexpr u32 PATH_VERSION = 12;
constexpr u32 NONE = 0xFFFFFFFF;
constexpr u32 FIRST_Y = 0x40000000;
constexpr u32 FIRST_SINK = 0x80000000;

constexpr auto Put8 = MapGenPut8;
constexpr auto Put16 = MapGenPut16;
constexpr auto Put32 = MapGenPut32;
constexpr auto PutF32 = MapGenPutF32;
void Append(MapGenBytes *out, const MapGenBytes &more) {
    out->insert(out->end(), more.begin(), more.end());
}
// A Bloated record: tag, length, payload.
void Record(MapGenBytes *out, u32 tag, const MapGenBytes &payload, u32 lengthField = NONE) {
    Put8(out, tag);
    Put32(out, lengthField == NONE ? (u32)payload.size() : lengthField);
    Append(out, payload);
}

// Neighbours across the top (upper) or bottom edge: trapezoids whose opposite edge lies on the same line and
// overlaps this edge, left to right; at most two.
void Neighbours(const std::vector<MapGenTrapezoid> &all, u32 index, bool upper, u32 out[2]) {
    const MapGenTrapezoid &t = all[index];
    std::vector<std::pair<f32, u32>> found;
    for (u32 j = 0; j < all.size(); ++j) {
        const MapGenTrapezoid &n = all[j];
        const f32 y = upper ? t.topY : t.bottomY, ny = upper ? n.bottomY : n.topY;
        if (j == index || ny != y) continue;
        const f32 lo = std::max(upper ? t.topLeftX : t.bottomLeftX, upper ? n.bottomLeftX : n.topLeftX);
        const f32 hi = std::min(upper ? t.topRightX : t.bottomRightX, upper ? n.bottomRightX : n.topRightX);
        if (hi > lo) found.push_back({lo, j});
    }
    std::sort(found.begin(), found.end());
    out[0] = found.size() > 0 ? found[0].second : NONE;
    out[1] = found.size() > 1 ? found[1].second : NONE;
}

// The search structure of a plane: Y nodes split the trapezoids at the median bottom line (a trapezoid that
// crosses the line goes to both sides), down to a few trapezoids, which a chain tests one after the other
// (bottom, top, left edge, right edge; "outside" leads to the next trapezoid's tests).
struct SearchBuilder {
    const std::vector<MapGenTrapezoid> &trapezoids;
    std::vector<std::pair<f32, f32>> &vertices;
    u32 xCount = 0, yCount = 0;

    u32 Vertex(f32 x, f32 y) {
        vertices.push_back({x, y});
        return (u32)vertices.size() - 1;
    }
    // Y and X node records are written in index order: a node's index is taken before its children are
    // built, and its record is put in place afterwards.
    struct Pending {
        u32 index;
        u32 words[4];
    };
    std::vector<Pending> ys = {}, xs = {};

    u32 NewY() {
        ys.push_back({yCount, {}});
        return yCount++;
    }
    u32 NewX() {
        xs.push_back({xCount, {}});
        return xCount++;
    }

    u32 Chain(const std::vector<u32> &set) {
        const u32 k = (u32)set.size();
        std::vector<u32> bottom(k), top(k), left(k), right(k);
        for (u32 i = 0; i < k; ++i) bottom[i] = NewY(), top[i] = NewY(), left[i] = NewX(), right[i] = NewX();
        for (u32 i = 0; i < k; ++i) {
            const u32 t = set[i];
            const u32 next = i + 1 < k ? FIRST_Y + bottom[i + 1] : NONE;
            // Corners: 4t top-left, 4t + 1 top-right, 4t + 2 bottom-right, 4t + 3 bottom-left.
            ys[bottom[i]].words[0] = 4 * t + 3, ys[bottom[i]].words[1] = FIRST_Y + top[i],
            ys[bottom[i]].words[2] = next;
            ys[top[i]].words[0] = 4 * t, ys[top[i]].words[1] = next, ys[top[i]].words[2] = left[i];
            // The left edge from its top corner down: inside lies on its right.
            xs[left[i]].words[0] = 4 * t, xs[left[i]].words[1] = 4 * t + 3, xs[left[i]].words[2] = next,
            xs[left[i]].words[3] = right[i];
            // The right edge from its top corner down: inside lies on its left.
            xs[right[i]].words[0] = 4 * t + 1, xs[right[i]].words[1] = 4 * t + 2,
            xs[right[i]].words[2] = FIRST_SINK + t, xs[right[i]].words[3] = next;
        }
        return k ? FIRST_Y + bottom[0] : NONE;
    }

    u32 Build(const std::vector<u32> &set) {
        if (set.size() > 3) {
            std::vector<f32> lines;
            for (u32 t : set) lines.push_back(trapezoids[t].bottomY);
            std::sort(lines.begin(), lines.end());
            const f32 y = lines[lines.size() / 2];
            std::vector<u32> upper, lower;
            for (u32 t : set) {
                if (trapezoids[t].topY > y) upper.push_back(t);
                if (trapezoids[t].bottomY < y) lower.push_back(t);
            }
            if (upper.size() < set.size() && lower.size() < set.size()) {
                const u32 node = NewY();
                const u32 vertex = Vertex(-1e6f, y);
                const u32 up = Build(upper), down = Build(lower);
                ys[node].words[0] = vertex, ys[node].words[1] = up, ys[node].words[2] = down;
                return FIRST_Y + node;
            }
        }
        return Chain(set);
    }

    static MapGenBytes Sorted(std::vector<Pending> &nodes, u32 words) {
        std::sort(nodes.begin(), nodes.end(),
                  [](const Pending &a, const Pending &b) { return a.index < b.index; });
        MapGenBytes out;
        for (const Pending &n : nodes)
            for (u32 w = 0; w < words; ++w) Put32(&out, n.words[w]);
        return out;
    }
};

MapGenBytes PlaneRecords(const MapGenPathPlane &plane) {
    MapGenBytes out;
    const u32 t = (u32)plane.trapezoids.size();
    // Vertices: four corners per trapezoid, then the split lines.
    std::vector<std::pair<f32, f32>> vertices;
    for (const MapGenTrapezoid &z : plane.trapezoids) {
        vertices.push_back({z.topLeftX, z.topY});
        vertices.push_back({z.topRightX, z.topY});
        vertices.push_back({z.bottomRightX, z.bottomY});
        vertices.push_back({z.bottomLeftX, z.bottomY});
    }
    SearchBuilder search{plane.trapezoids, vertices, 0, 0, {}, {}};
    std::vector<u32> all(t);
    for (u32 i = 0; i < t; ++i) all[i] = i;
    search.Build(all); // the root comes first: Y node 0
    MapGenBytes counts;
    for (u32 v : {(u32)plane.startPoints.size(), (u32)vertices.size(), t, search.xCount, search.yCount, t,
                  (u32)plane.portals.size(), (u32)plane.references.size()})
        Put32(&counts, v);
    Record(&out, 0, counts);
    MapGenBytes starts;
    for (const auto &p : plane.startPoints) PutF32(&starts, p.first), PutF32(&starts, p.second);
    Record(&out, 11, starts, (u32)(16 * plane.startPoints.size()));
    MapGenBytes vertexBytes;
    for (const auto &v : vertices) PutF32(&vertexBytes, v.first), PutF32(&vertexBytes, v.second);
    Record(&out, 1, vertexBytes);
    MapGenBytes trapezoids;
    for (u32 i = 0; i < t; ++i) {
        const MapGenTrapezoid &z = plane.trapezoids[i];
        u32 up[2], down[2];
        Neighbours(plane.trapezoids, i, true, up);
        Neighbours(plane.trapezoids, i, false, down);
        Put32(&trapezoids, up[0]);
        Put32(&trapezoids, up[1]);
        Put32(&trapezoids, down[0]);
        Put32(&trapezoids, down[1]);
        Put16(&trapezoids, z.portalLeft);
        Put16(&trapezoids, z.portalRight);
        for (f32 f : {z.topY, z.bottomY, z.topLeftX, z.topRightX, z.bottomLeftX, z.bottomRightX})
            PutF32(&trapezoids, f);
    }
    Record(&out, 2, trapezoids);
    Record(&out, 3, {1}); // the root is Y node 0
    Record(&out, 4, SearchBuilder::Sorted(search.xs, 4));
    Record(&out, 5, SearchBuilder::Sorted(search.ys, 3));
    MapGenBytes sinks;
    for (u32 i = 0; i < t; ++i) Put32(&sinks, i);
    Record(&out, 6, sinks);
    MapGenBytes references;
    for (u32 r : plane.references) Put32(&references, r);
    Record(&out, 10, references);
    MapGenBytes portals;
    for (const MapGenPathPortal &p : plane.portals) {
        Put16(&portals, p.count);
        Put16(&portals, p.first);
        Put16(&portals, p.other);
        Put16(&portals, p.pairId);
        Put8(&portals, p.openSides);
    }
    Record(&out, 9, portals);
    return out;
}

MapGenTrapezoid Rect(f32 x0, f32 y0, f32 x1, f32 y1, u16 left = 0xFFFF, u16 right = 0xFFFF) {
    return {y1, y0, x0, x1, x0, x1, left, right};
}

// Two banks joined by a deck (plane 1) over the gap between x 400 and 600, from y 400 to 600.
MapGenPathFixture Bridge(u8 openSides) {
    MapGenPathFixture f;
    MapGenPathPlane ground;
    ground.trapezoids = {Rect(0, 0, 400, 400),         Rect(0, 400, 400, 600, 0xFFFF, 0),
                         Rect(0, 600, 400, 1000),      Rect(600, 0, 1000, 400),
                         Rect(600, 400, 1000, 600, 1), Rect(600, 600, 1000, 1000)};
    ground.references = {1, 4};
    ground.portals = {{1, 0, 1, 1, openSides}, {1, 1, 1, 2, 0}};
    ground.startPoints = {{100, 500}};
    MapGenPathPlane deck;
    deck.trapezoids = {Rect(400, 400, 600, 600, 0, 1)};
    deck.references = {0, 0};
    deck.portals = {{1, 0, 0, 1, openSides}, {1, 1, 0, 2, 0}};
    f.planes = {ground, deck};
    f.props = {0, 5};
    return f;
}

} // namespace

MapGenPathFixture MapGenPathSerpentine(u32 connectors) {
    MapGenPathPlane plane;
    f32 y = 0;
    for (u32 i = 0; i <= connectors; ++i) {
        plane.trapezoids.push_back(Rect(0, y, 1000, y + 100));
        y += 100;
        if (i == connectors) break;
        const bool east = i % 2 == 0;
        plane.trapezoids.push_back(Rect(east ? 900.0f : 0.0f, y, east ? 1000.0f : 100.0f, y + 10));
        y += 10;
    }
    MapGenPathFixture fixture;
    fixture.planes = {plane};
    fixture.props = {0};
    return fixture;
}

MapGenBytes MapGenPathStrippedPayload(const std::vector<std::pair<f32, f32>> &startPoints, u32 expected,
                                      u32 sequence) {
    MapGenBytes out;
    Put32(&out, PATH_MAGIC);
    Put8(&out, PATH_VERSION);
    Put32(&out, sequence);
    Put8(&out, 7);
    Put16(&out, (u32)startPoints.size());
    for (const auto &p : startPoints) PutF32(&out, p.first), PutF32(&out, p.second);
    Put8(&out, 14);
    Put32(&out, expected);
    Put8(&out, 0);
    Put8(&out, 255);
    return out;
}

MapGenBytes MapGenPathPlanesPayload(const std::vector<MapGenPathPlane> &planes) {
    MapGenBytes out;
    Put32(&out, (u32)planes.size());
    for (const MapGenPathPlane &plane : planes) Append(&out, PlaneRecords(plane));
    return out;
}

MapGenBytes MapGenPathGridPayload(u32 width, u32 height,
                                  const std::vector<std::vector<MapGenObstacle>> &cells) {
    MapGenBytes out;
    Put16(&out, width);
    Put16(&out, height);
    u32 total = 0;
    for (const auto &cell : cells) total += (u32)cell.size();
    Put16(&out, total);
    u32 first = 0;
    for (u32 i = 0; i < width * height; ++i) {
        const u32 count = i < cells.size() ? (u32)cells[i].size() : 0;
        Put8(&out, count);
        Put16(&out, first);
        first += count;
    }
    for (const auto &cell : cells)
        for (const MapGenObstacle &o : cell) PutF32(&out, o.x), PutF32(&out, o.y), PutF32(&out, o.radius);
    return out;
}

MapGenBytes MapGenPathBloatedPayload(const MapGenPathFixture &fixture, u32 sequence) {
    MapGenBytes out;
    Put32(&out, PATH_MAGIC);
    Put32(&out, PATH_VERSION);
    Put32(&out, sequence);
    MapGenBytes starts;
    Put16(&starts, 0);
    Record(&out, 7, starts);
    Record(&out, 8, MapGenPathPlanesPayload(fixture.planes));
    MapGenBytes props;
    Put16(&props, (u32)fixture.props.size());
    for (u32 p : fixture.props) Put16(&props, p);
    Record(&out, 12, props);
    Record(&out, 13,
           fixture.grid.empty()
               ? MapGenPathGridPayload(MAPGEN_PATH_FIXTURE_CELLS, MAPGEN_PATH_FIXTURE_CELLS, {})
               : fixture.grid);
    MapGenBytes check;
    Put32(&check, 0);
    Put8(&check, fixture.mismatch);
    Record(&out, 14, check);
    Record(&out, 255, {});
    return out;
}

const std::vector<std::string> &MapGenPathFixtureNames() {
    static const std::vector<std::string> names = {"square", "corridor", "L",          "strip",
                                                   "maze",   "bridge",   "closed-deck"};
    return names;
}

bool MapGenPathFixtureByName(const std::string &name, MapGenPathFixture *fixture) {
    MapGenPathFixture f;
    MapGenPathPlane ground;
    if (name == "square") {
        ground.trapezoids = {Rect(0, 0, 1000, 1000)};
    } else if (name == "corridor") {
        // A corridor 200 wide running north, cut into four pieces.
        for (u32 i = 0; i < 4; ++i) ground.trapezoids.push_back(Rect(400, 250.0f * i, 600, 250.0f * (i + 1)));
    } else if (name == "L") {
        // A leg 200 wide up the west side over a foot 200 high along the south.
        ground.trapezoids = {Rect(0, 0, 1000, 200), Rect(0, 200, 200, 1000)};
    } else if (name == "strip") {
        // 600 trapezoids one unit high in a column.
        for (u32 i = 0; i < 600; ++i) ground.trapezoids.push_back(Rect(0, (f32)i, 100, (f32)(i + 1)));
    } else if (name == "maze") {
        *fixture = MapGenPathSerpentine(12);
        return true;
    } else if (name == "bridge") {
        *fixture = Bridge(0);
        return true;
    } else if (name == "closed-deck") {
        // The bridge with its west portal closed to the search.
        *fixture = Bridge(4);
        return true;
    } else {
        return false;
    }
    f.planes = {ground};
    f.props = {0};
    *fixture = f;
    return true;
}

MapGenBytes MapGenPathFixtureMap(const MapGenPathFixture &fixture, const std::u16string &keyName) {
    constexpr u32 BLOATED = 2;
    const u32 guid[4] = {0x70617468, 0, 0, 1};
    std::vector<MapGenChunk> chunks;
    chunks.push_back({MapGenChunkId(0, 0, BLOATED), MapGenHeaderPayload()});
    // Two by two chunks around the origin: the fixtures lie from 0 to 1000.
    chunks.push_back({MapGenChunkId(12, 0, BLOATED),
                      MapGenParamsPayload(-MAPGEN_PATH_FIXTURE_EXTENT, -MAPGEN_PATH_FIXTURE_EXTENT,
                                          MAPGEN_PATH_FIXTURE_EXTENT, MAPGEN_PATH_FIXTURE_EXTENT, 3u << 24,
                                          guid, keyName)});
    chunks.push_back({MapGenChunkId(8, 0, BLOATED), MapGenPathBloatedPayload(fixture, 1)});
    return MapGenChunkFile(3, chunks);
}

MapGenBytes MapGenPathEngineMesh(const std::vector<MapGenMeshVertex> &vertices,
                                 const std::vector<std::vector<u16>> &polygons) {
    MapGenBytes out = {'T', 'O', 'K', '1'};
    Put32(&out, (u32)vertices.size());
    Put32(&out, (u32)polygons.size());
    for (const MapGenMeshVertex &v : vertices)
        Put32(&out, (u32)v.x), Put32(&out, (u32)v.y), Put32(&out, (u32)v.height);
    for (const std::vector<u16> &polygon : polygons) {
        Put8(&out, (u32)polygon.size());
        for (u16 index : polygon) Put16(&out, index);
    }
    return out;
}
