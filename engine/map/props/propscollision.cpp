// The props' walking geometry for the path build: each prop's model collision points placed in the world once
// at bloat time (the ground polylines around props and the outlines of the props' own walkable planes), the
// table from path map to prop and the portal edges between the ground and the planes.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/hash.h"
#include "base/rtl/str.h"
#include "engine/map/props/props.h"
#include "engine/map/props/propsint.h"
#include "engine/map/services/msbytes.h"

#include <cmath>
#include <cstring>

// The points travel as raw memory: PropsBloat writes them with sizeof and PropsImport reads them
// back with a literal 24.
static_assert(sizeof(PropsCollisionPoint) == 24, "the chunk's world collision point");
// PropsGetCollisionData copies the bytes straight across. This checks only the size, so the field
// order has to be kept in step by hand.
static_assert(sizeof(PathSourceRecord) == sizeof(PropsCollisionPoint), "the path build's source record");

namespace {

// A model's collision points and radius, read once per bloat.
struct ModelCollisionEntry {
    wchar *fileName;
    // A range in CollisionBuild::points, kept as an index because that array grows with each new
    // model.
    u32 count, first;
    f32 radius;
    THashLink link;
    const wchar *GetHashName() const { return fileName; }
};

// The model collision cache of one bloat.
struct CollisionBuild {
    THashDeclare<ModelCollisionEntry, HashKeyStrI, offsetof(ModelCollisionEntry, link)> models;
    TArray<PropsModelPoint> points{64};
    TArray<PropsModelPoint> m_tmpPointArray{64};
    // Kept apart until the end so that the output lists all ground points before any plane points.
    TArray<PropsCollisionPoint> ground{256}, planes{256};
    TArray<u16> *planeProps = nullptr;
    // The path maps and portal pair ids already handed out; each prop's own numbers are added on
    // top, which keeps them unique across the map.
    u32 planeBase = 0, portalBase = 0;

    ~CollisionBuild() {
        while (ModelCollisionEntry *entry = models.Head()) {
            // The link lives inside the entry, so it has to leave the table before the entry is
            // deleted.
            models.Unlink(entry);
            FREE(entry->fileName);
            delete entry;
        }
    }
};

// Collision radius and points of the model, read on first use. Null when the archive does not hold the model.
const ModelCollisionEntry *LookupModel(CollisionBuild *build, const wchar *fileName) {
    // Names match without regard to case, so spellings differing only in case share one entry.
    if (ModelCollisionEntry *entry = build->models.Find(fileName)) return entry;
    TArray<PropsModelPoint> points(64);
    TArray<PropsModelBound> bounds(4);
    if (!PropsReadModelCollision(fileName, &points, &bounds)) return nullptr;
    // The first index is taken before the points are appended below.
    ModelCollisionEntry *entry =
        NEW(ModelCollisionEntry){StrDup(fileName), points.Count(), build->points.Count(), 0, {}};
    for (u32 i = 0; i < points.Count(); ++i) build->points.Add(points[i]);
    for (u32 i = 0; i < bounds.Count(); ++i) {
        // The entry with id 0, the whole model, wins; without one the last radius stays, and
        // without any bounds it is 0. Radii 80 for id 5 and then 120 for id 0 give 120.
        entry->radius = bounds[i].radius;
        if (bounds[i].id == 0) break;
    }
    build->models.Add(entry, StrHashI(fileName));
    return entry;
}

// Distance of p from the line through a and n, in x and y.
f32 LineDistance(const PropsModelPoint &a, const PropsModelPoint &n, const PropsModelPoint &p) {
    const f32 dx = n.x - a.x, dy = n.y - a.y;
    const f32 length = std::sqrt(dx * dx + dy * dy);
    // When a and n coincide there is no line to measure from, so the plain distance to a is used,
    // which also avoids dividing by zero.
    if (length == 0) return std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
    // The cross product over the length: a (0, 0), n (10, 0) and p (5, 1) give 10 / 10 = 1.
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
}

// In model units, applied before the prop's scale.
constexpr f32 COLLINEAR_TOLERANCE = 2.0f;

// c and s are the x and y of the prop's forward vector, so an unrotated prop passes 0 and 1.
void AddPropPoints(CollisionBuild *build, const ModelCollisionEntry &model, u32 propIndex, f32 x, f32 y,
                   f32 z, f32 c, f32 s, f32 scale) {
    TArray<PropsModelPoint> &tmp = build->m_tmpPointArray;
    ASSERTMSG(!tmp.Count(), "!m_tmpPointArray.Count()");
    // 1. The model's points, runs of nearly collinear points merged.
    const PropsModelPoint *points = build->points.Ptr() + model.first;
    for (u32 i = 0; i < model.count;) {
        const PropsModelPoint &a = points[i];
        tmp.Add(a);
        ++i;
        // Points that open or close a polyline are kept and never begin a merge.
        if (a.flags & (PATH_SOURCE_START | PATH_SOURCE_LAST)) continue;
        while (i + 1 < model.count) {
            const PropsModelPoint &p = points[i];
            // Equal flags also mean that p does not close its polyline, so points[i + 1] still
            // belongs to the same one.
            if (p.flags != a.flags || p.map != a.map || p.pair != a.pair) break;
            // Drops p when it lies near the line from a to its successor: between (0, 0) and (20,
            // 0), the point (10, 1) is 1 away and goes.
            if (LineDistance(a, points[i + 1], p) > COLLINEAR_TOLERANCE) break;
            ++i;
        }
    }
    // 2.-4. Placed in the world; repeated points dropped.
    u32 greatestPlane = 0, greatestPair = 0;
    const PropsCollisionPoint *previous = nullptr;
    for (u32 i = 0; i < tmp.Count(); ++i) {
        const PropsModelPoint &m = tmp[i];
        PropsCollisionPoint w;
        // With forward (1, 0) a model point (0, 10) at scale 1 lands 10 along world x. Rounding x
        // and y makes the exact comparison below catch points that fall on the same unit.
        w.x = std::nearbyint(x + scale * (s * m.x + c * m.y));
        w.y = std::nearbyint(y + scale * (s * m.y - c * m.x));
        w.z = z + scale * m.z;
        // Plane 2 of a prop placed when planeBase is 4 becomes path map 6; the ground stays 0.
        w.map = m.map ? m.map + build->planeBase : 0;
        // A point is kept if the previous one closed a polyline, since it then starts another one
        // that happens to begin at the same spot.
        if (previous && previous->x == w.x && previous->y == w.y && previous->z == w.z &&
            previous->map == w.map && !(previous->flags & PATH_SOURCE_LAST))
            continue;
        w.flags = m.flags;
        w.pair = 0;
        w.otherMap = 0;
        if (m.pair) {
            w.flags |= PATH_SOURCE_PORTAL;
            w.pair = (u16)(m.pair + build->portalBase);
            w.otherMap = m.other ? (u16)(m.other + build->planeBase) : 0;
        }
        TArray<PropsCollisionPoint> &list = m.map ? build->planes : build->ground;
        // Adding may move the list, but previous is renewed with each addition and so never points
        // at old storage.
        previous = &list[list.Add(w)];
        if (m.map > greatestPlane) greatestPlane = m.map;
        if (m.pair > greatestPair) greatestPair = m.pair;
    }
    // 5.
    tmp.SetCount(0);
    // Advances by the greatest id rather than the number of ids, so gaps in a model's numbering
    // cannot cause clashes.
    build->portalBase += greatestPair;
    if (greatestPlane) {
        TArray<u16> &table = *build->planeProps;
        // Path maps start at 1, so entry 0 is filler for the ground. If prop 7 comes first and has
        // two planes, the table becomes 0, 7, 7.
        const u32 end = build->planeBase + greatestPlane + 1;
        while (table.Count() < end) table.Add(0);
        for (u32 n = build->planeBase + 1; n < end; ++n) table[n] = (u16)propIndex;
        build->planeBase += greatestPlane;
    }
}

} // namespace

bool PropsBuildCollision(u32 count, u8 *const *records, const wchar *pathList, MsProgress *progress,
                         TArray<PropsCollisionPoint> *collisionPoints, TArray<u16> *planeProps,
                         TArray<MathVec2> *portalSegments) {
    // Comes before the path list check: a map without props needs no list.
    if (!count) return true;
    if (!pathList) return false;
    TArray<u32> starts(32);
    for (u32 at = 0; pathList[at]; at += StrLen(pathList + at) + 1) starts.Add(at);
    CollisionBuild build;
    build.planeProps = planeProps;
    for (u32 i = 0; i < count; ++i) {
        u8 *record = records[i];
        // 1., 2.
        const u32 modelIndex = MsReadU16(record);
        if (modelIndex >= starts.Count()) return false;
        const wchar *fileName = pathList + starts[modelIndex];
        const ModelCollisionEntry *model = LookupModel(&build, fileName);
        // A model not downloaded yet fails the bloat, which runs again at the next load.
        if (!model) return false;
        const f32 x = MsReadF32(record + 2), y = MsReadF32(record + 6), z = MsReadF32(record + 10);
        const f32 fx = MsReadF32(record + 26), fy = MsReadF32(record + 30), scale = MsReadF32(record + 38);
        const u32 flags = record[46], extra = record[47];
        // 3. The extra points, one ground polyline.
        for (u32 k = 0; k < extra; ++k) {
            const u8 *p = record + PROPS_BLOATED_RECORD_BYTES + 8 * k;
            // Already in world coordinates from BloatProps, and added even for props flagged as
            // having no collision.
            build.ground.Add(
                {MsReadF32(p), MsReadF32(p + 4), 0, 0, k + 1 == extra ? PATH_SOURCE_LAST : 0u, 0, 0});
        }
        // 4., 5.
        const f32 radius = scale * model->radius;
        // Fills the placeholder left by BloatProps, also for props without collision. Offset 42
        // need not be aligned for a float, hence memcpy.
        memcpy(record + 42, &radius, 4);
        if (model->count && !(flags & PROP_FLAG_NO_COLLISION))
            AddPropPoints(&build, *model, i, x, y, z, fx, fy, scale);
        // 6.
        if (progress) MsProgressSet(progress, (f32)(i + 1) / (f32)count);
    }
    for (u32 i = 0; i < build.ground.Count(); ++i) collisionPoints->Add(build.ground[i]);
    for (u32 i = 0; i < build.planes.Count(); ++i) collisionPoints->Add(build.planes[i]);
    // A portal edge runs from its flagged point to the next ground point, so the last point cannot
    // start one. Plane points add no segments.
    for (u32 i = 0; i + 1 < build.ground.Count(); ++i) {
        if (!(build.ground[i].flags & PATH_SOURCE_PORTAL)) continue;
        portalSegments->Add({build.ground[i].x, build.ground[i].y});
        portalSegments->Add({build.ground[i + 1].x, build.ground[i + 1].y});
    }
    return true;
}

// The pointer refers to the record's own array and is valid only while that array lives unchanged;
// the count is 0 if the import did not retain collision data.
const u16 *PropsGetPolygonProps(const Props *props, u32 *count) {
    ASSERTMSG(props, "props");
    ASSERTMSG(count, "count");
    *count = props->planeProps.Count();
    return props->planeProps.Ptr();
}

void PropsGetCollisionData(const Props *props, TArray<PathSourceRecord> *collisionPoints,
                           TArray<MathVec2> *portalPoints) {
    ASSERTMSG(props, "props");
    ASSERTMSG(collisionPoints, "collisionPoints");
    ASSERTMSG(portalPoints, "portalPoints");
    // The points are held as bytes: 72 bytes are three records.
    const u32 count = props->collisionPoints.Count() / (u32)sizeof(PathSourceRecord);
    const u32 first = collisionPoints->Count();
    // Appends after whatever the caller's list already holds.
    collisionPoints->SetCount(first + count);
    if (count)
        memcpy(collisionPoints->Ptr() + first, props->collisionPoints.Ptr(),
               count * sizeof(PathSourceRecord));
    for (u32 i = 0; i < props->portalPoints.Count(); ++i) portalPoints->Add(props->portalPoints[i]);
}
