// Projectiles. The arc is fitted from the two points, the flight time and the terrain under the line:
// constant acceleration down, steepened (up to a cap) wherever the flat arc would pass under the ground.
#include "game/agentview/avproj.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/map/map.h"
#include "engine/model/mdlload.h"
#include "engine/model/model.h"
#include "game/agentview/avsound.h"
#include "game/agentview/avstreak.h"

#include <cmath>

namespace {

// Launches, moves and retires projectile models along a parabola fitted to the terrain between two
// points. AvProjCreate checks the input, samples the ground into a shared profile and lets
// AvProjFitPath set the speeds; AvProjUpdateAll then ages the active records, renders them and
// retires those whose flight time is over. Retired records wait on a free list for the next launch
// until AvProjShutdown deletes them. The module state sits in one static record, so launches share
// the profile buffer and must not overlap.
bool MapTerrainLine(const MathVec3 &from, const MathVec3 &to, TArray<MathVec3> *vertices) {
    return MapIsCreated() && MapQueryTerrainLine(from, to, vertices);
}

// Both lists use the same link, so a record can be in one of them at a time. The profile is
// scratch space for a single launch.
struct Module {
    TListDeclare<AvProj, offsetof(AvProj, link)> active;
    TListDeclare<AvProj, offsetof(AvProj, link)> free;
    TArray<MathVec3> profile{64};
    AvProjTerrainProc terrain = MapTerrainLine;
    u32 impacts = 0;
};
Module &Mod() {
    static Module module;
    return module;
}

bool Finite(const GrVec3 &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

GrVec3 Normalize(const GrVec3 &v) {
    const f32 sq = v.x * v.x + v.y * v.y + v.z * v.z;
    // Written as a negation so that NaN is caught along with zero length; both give the zero
    // vector.
    if (!(sq > 0)) return {0, 0, 0};
    const f32 r = 1.0f / std::sqrt(sq);
    return {v.x * r, v.y * r, v.z * r};
}

void LogForward(const GrVec3 &f) {
    LogPrintf(2, u"Projectile forward: (%g,%g,%g)", (double)f.x, (double)f.y, (double)f.z);
}

// Also used for a launch that failed halfway, when the record is in neither list and may have no
// model.
void Retire(Module &m, AvProj *p) {
    p->link.Unlink();
    if (p->model) HandleClose(p->model);
    p->model = nullptr;
    m.free.LinkTail(p);
}

// Returns false once the flight is over; the caller then retires the record.
bool Update(AvProj *p, f32 dt, TArray<HGrModel> *renderList) {
    const f32 before = p->age;
    const f32 age = before + dt;
    p->age = age;
    if (age > p->flightTime) {
        // An arrival noticed more than a second late (a stalled frame) is not heard.
        if (age - p->flightTime < 1.0f) {
            GrVec3 at, forward;
            // The sound is placed at the exact end of the flight, not at the overshot age.
            AvProjPlace(p, p->flightTime, &at, &forward);
            ++Mod().impacts;
            AvPlayModelSound(p->model, 0, at, false);
        }
        return false;
    }
    GrVec3 position, f;
    AvProjPlace(p, age, &position, &f);
    ASSERTMSG((float)std::fabs(f.x) < (float)HUGE_VAL, "(float)fabs(forward.x) < (float)HUGE_VAL");
    ASSERTMSG((float)std::fabs(f.y) < (float)HUGE_VAL, "(float)fabs(forward.y) < (float)HUGE_VAL");
    ASSERTMSG((float)std::fabs(f.z) < (float)HUGE_VAL, "(float)fabs(forward.z) < (float)HUGE_VAL");
    if (f.x == 0 && f.y == 0 && f.z == 0) {
        LogForward(f);
        f = {0.57735f, 0.57735f, 0.57735f};
    }
    // Perpendicular to forward and pointing up: level flight along (1, 0, 0) gives (0, 0, -1),
    // which is up because z grows downward.
    const GrVec3 up = Normalize({f.x * f.z, f.y * f.z, -(f.x * f.x + f.y * f.y)});
    const GrVec3 norm =
        Normalize({f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x});
    ASSERTMSG((float)std::fabs(norm.y) < (float)HUGE_VAL, "(float)fabs(norm.y) < (float)HUGE_VAL");
    ASSERTMSG((float)std::fabs(norm.z) < (float)HUGE_VAL, "(float)fabs(norm.z) < (float)HUGE_VAL");
    ASSERTMSG((float)std::fabs(up.y) < (float)HUGE_VAL, "(float)fabs(up.y) < (float)HUGE_VAL");
    ASSERTMSG((float)std::fabs(up.z) < (float)HUGE_VAL, "(float)fabs(up.z) < (float)HUGE_VAL");
    if (norm.y == 0 && f.y == 0 && up.y == 0) LogForward(f);
    // The second and third rows of the matrix whose columns are norm, forward and up.
    ModelSetPositionUp(p->model, position, {norm.y, f.y, up.y}, {norm.z, f.z, up.z});
    // Marks where this model's entries start, so that handles added by earlier renders are not
    // duplicated again.
    const u32 first = renderList->Count();
    ModelRender(p->model, dt, renderList, 0);
    for (u32 i = first; i < renderList->Count(); ++i)
        (*renderList)[i] = (HGrModel)HandleDuplicate((*renderList)[i]);
    // A streak starts on the first update, so its class must be set between creation and that
    // update. It lasts for the remaining flight.
    if (before == 0 && p->streakClass != 0)
        AvStreakCreate((u32)p->streakClass, p->model, std::fmax(0.0f, p->flightTime - age),
                       AV_STREAK_FLAG_NO_HANDLE);
    return true;
}

} // namespace

bool AvProjFitPath(AvProj *p, const TArray<MathVec3> &profile) {
    if (!profile.Count()) return false;
    const f32 T = p->flightTime;
    const MathVec3 &last = profile[profile.Count() - 1];
    // With z growing downward the minimum is the higher of the two ends, so the arc does not
    // finish below the sampled ground.
    const f32 L = std::fmin(p->end.z - p->start.z, last.z);
    const f32 D = last.x;
    const f32 v = D / T;
    if (v == 0 || !std::isfinite(v)) return false;
    f32 a = AV_PROJ_GRAVITY;
    // Chosen so that the arc reaches L at time T. For L = 0, T = 1 and a = 720, vz is -720 and the
    // top lies 180 units up at half time.
    f32 vz = L / T - T * a;
    if (T > AV_PROJ_STEEPEN_TIME) {
        for (u32 i = 1; i + 1 < profile.Count(); ++i) {
            const f32 e = profile[i].x, d = profile[i].z;
            const f32 t = e / v;
            // The left side is the arc's height over this point; a value no greater than d is at
            // or above the ground, so the point needs nothing.
            if (t * (t * a + vz) <= d) continue;
            const f32 k = (e - v * T) * e * T;
            if (k == 0) continue;
            // Solves for the arc through this point and the end. With v = 1000, T = 1, L = 0 and a
            // 300 unit hill at e = 500, k is -250000 and a becomes 1200, giving -300 at half time.
            a = std::fmin(v * (T * v * d - e * L) / k, AV_PROJ_MAX_GRAVITY);
            // The launch speed must follow the new acceleration, or the arc would miss its end.
            vz = L / T - T * a;
        }
    }
    const f32 heading = std::atan2(p->end.y - p->start.y, p->end.x - p->start.x);
    p->vx = v * std::cos(heading);
    p->vy = v * std::sin(heading);
    p->a = a;
    p->vz = vz;
    // Long flights fail on the speed limit: a level one of 7 seconds needs vz = -5040. The
    // record's arc fields are already written by then.
    return (p->vx != 0 || p->vy != 0) && std::fabs(a) <= AV_PROJ_MAX_GRAVITY &&
           std::fabs(vz) <= AV_PROJ_MAX_VERTICAL_SPEED;
}

void AvProjPlace(const AvProj *p, f32 t, GrVec3 *position, GrVec3 *forward) {
    *position = {p->start.x + p->vx * t, p->start.y + p->vy * t, p->start.z + t * (p->vz + p->a * t)};
    // The direction is the derivative of the position, hence the factor 2; the backwards flag
    // turns the axis but not the path.
    GrVec3 f = Normalize({p->vx, p->vy, p->vz + 2 * p->a * t});
    if (p->flags & AV_PROJ_FLAG_BACKWARDS) f = {-f.x, -f.y, -f.z};
    *forward = f;
}

AvProj *AvProjCreate(const wchar *modelFile, const GrVec3 &start, const GrVec3 &end, f32 flightTime,
                     u32 flags) {
    Module &m = Mod();
    // The negated test rejects NaN as well as zero and negative times.
    if (!(flightTime > 0) || !std::isfinite(flightTime) || !Finite(start) || !Finite(end)) return nullptr;
    const f32 dx = end.x - start.x, dy = end.y - start.y;
    const f32 distanceSq = dx * dx + dy * dy;
    if (distanceSq > AV_PROJ_MAX_DISTANCE_SQ || distanceSq < AV_PROJ_MIN_DISTANCE_SQ) return nullptr;
    // Without a graphics device (tools, tests of the queues) there is nothing to fly.
    if (!modelFile || !GrDeviceExists() || !ModelPreload(modelFile)) return nullptr;
    // Profile from the terrain under the line, heights relative to the start.
    m.profile.Truncate(0);
    if (!m.terrain({start.x, start.y, start.z}, {end.x, end.y, end.z}, &m.profile) || !m.profile.Count())
        return nullptr;
    for (u32 i = 0; i < m.profile.Count(); ++i) {
        MathVec3 &q = m.profile[i];
        const f32 ex = q.x - start.x, ey = q.y - start.y;
        // Turns a world point into the form AvProjFitPath expects: horizontal distance from the
        // start, and height relative to it.
        q = {std::sqrt(ex * ex + ey * ey), 0, q.z - start.z};
    }
    // A recycled record still holds its last flight, so the fields below are all set again before
    // the fit reads them.
    AvProj *p = m.free.Head();
    if (p)
        p->link.Unlink();
    else
        p = new AvProj{};
    p->model = ModelCreate(modelFile, start, 2, nullptr);
    p->start = start;
    p->end = end;
    p->flightTime = flightTime;
    p->flags = flags;
    p->age = 0;
    p->streakClass = 0;
    if (!p->model || !AvProjFitPath(p, m.profile)) {
        Retire(m, p);
        return nullptr;
    }
    ModelPlaySequence(p->model, AV_PROJ_FLIGHT_SEQUENCE, 6);
    m.active.LinkTail(p);
    return p;
}

void AvProjSetStreakClass(AvProj *p, u32 streakClass) {
    // Class 0 passes the check and means no streak.
    ASSERTMSG(streakClass < STREAK_CLASSES, "streakClass < STREAK_CLASSES");
    p->streakClass = (i32)streakClass;
}

bool AvProjUpdateAll(f32 elapsedSeconds, TArray<HGrModel> *renderList) {
    Module &m = Mod();
    for (AvProj *p = m.active.Head(); p;) {
        // Read before the update, because Retire moves the record to the free list.
        AvProj *next = m.active.Next(p);
        if (!Update(p, elapsedSeconds, renderList)) Retire(m, p);
        p = next;
    }
    return true;
}

void AvProjShutdown() {
    Module &m = Mod();
    while (AvProj *p = m.active.Head()) Retire(m, p);
    while (AvProj *p = m.free.Head()) {
        p->link.Unlink();
        delete p;
    }
    m.profile.Clear();
}

u32 AvProjActiveCount() {
    u32 n = 0;
    for (AvProj *p = Mod().active.Head(); p; p = Mod().active.Next(p)) ++n;
    return n;
}
u32 AvProjFreeCount() {
    u32 n = 0;
    for (AvProj *p = Mod().free.Head(); p; p = Mod().free.Next(p)) ++n;
    return n;
}
u32 AvProjImpactCount() {
    return Mod().impacts;
}
AvProj *AvProjFirstActive() {
    return Mod().active.Head();
}
void AvProjSetTerrainQuery(AvProjTerrainProc proc) {
    Mod().terrain = proc ? proc : MapTerrainLine;
}
