/*
 * Simulates clouds of short-lived particles in steps of any length and writes them out as
 * triangles or quads. An update first moves, collides and ages the particles already there, then
 * lets the enabled emitters add new ones, which are carried through what is left of the step, and
 * finally rebuilds the bound from the positions seen on the way. Drawing reads the same particle
 * array, which it reorders by depth for blended draws, and looks up colour and size by age in
 * tables the ramp setters filled. The setters check their input so that the stepping and drawing
 * code can index and divide without testing again.
 */
#include "engine/gr/grcloud.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/random.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grvec.h"

#include <cmath>
#include <limits>

namespace {

constexpr f32 PI = 3.1415927f;
constexpr f32 INF = std::numeric_limits<f32>::infinity();
// A box reaching this far (or not finite) is not published as the bound.
constexpr f32 MAX_BOUND_COORD = 1000000.0f;
constexpr f32 RAMP_SAMPLE_RATE = 60.0f;

// Turns a handle into the object behind it, for the public functions below. The type check is made
// on the base class before the cast down to the cloud.
CIGrCloud *CloudOf(HGrCloud cloud) {
    auto *ptr = (CIGrIdObject *)HandleGetObject(cloud, GR_GEOMETRY_ACCESS_KEY);
    GrIdCheckType(ptr, DDI_ID_DYNAMIC);
    return (CIGrCloud *)ptr;
}

// Parameters from model files are refused with one log line, never asserted.
bool Refuse(const char *caller, const char *condition) {
    // Returns false, so a check can be written as "condition || Refuse(...)" and its result passed
    // straight on.
    LogPrintfA(2, "%s: refused, %s\n", caller, condition);
    return false;
}

// A range with a not-a-number end is refused too, because the comparison is then false. An empty
// range such as 2 to 2 is accepted.
bool RangeAccepted(const char *caller, const GrRange &range) {
    return range.min <= range.max || Refuse(caller, "range.min <= range.max");
}

// Ranges are kept as start and width, the form the random helpers take: 2 to 5 becomes min 2, span
// 3. The upper end has to be rebuilt as min + span where it is needed.
GrSpan SpanOf(const GrRange &range) {
    return {range.min, range.max - range.min};
}

// A range of exactly 0 to 0 switches the emitter property off: Emit then skips the random draw for
// it.
bool IsZero(const GrSpan &range) {
    return range.min == 0 && range.span == 0;
}

GrVec3 Row(const GrMatrix &m, u32 row) {
    return {m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]};
}

// Translation sits in the fourth element of the three rows, so points are transformed as column
// vectors.
GrVec3 Translation(const GrMatrix &m) {
    return {m.m[3], m.m[7], m.m[11]};
}

f32 PlaneDistance(const GrPlane &plane, const GrVec3 &p) {
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// X minus its component along n.
GrVec3 WithoutNormal(const GrVec3 &x, const GrVec3 &n) {
    // Correct only for an n of length 1; a longer one would take away too much.
    return x - n * GrVec3Dot(x, n);
}

// Runs the particle against the obstacles after a step of t from (p0, v0); false when it dies.
bool Collide(GrCloudParticle *particle, const GrVec3 &p0, GrVec3 v0, f32 t,
             const TArray<GrCloudObstacle> &list) {
    // Obstacles are taken in list order, not in order of contact. A later one is tested against
    // the position the earlier ones left, but still from the same starting point p0.
    for (u32 i = 0; i < list.Count(); ++i) {
        const GrCloudObstacle *obstacle = &list[i];
        const f32 before = PlaneDistance(obstacle->plane, p0);
        const f32 after = PlaneDistance(obstacle->plane, particle->position);
        // Planes are one-sided: a hit needs a start strictly in front and an end on or behind the
        // plane. A particle that begins the step on or behind it passes freely.
        if (!(before > 0 && after <= 0)) continue;
        if (obstacle->type == GR_CLOUD_KILL) return false;
        const GrVec3 n = {obstacle->plane.x, obstacle->plane.y, obstacle->plane.z};
        // Fraction of the step at which the plane is met, taking the path as straight. With before
        // = 1 and after = -3, f = 1 / 4. The divisor cannot be zero, since before is positive and
        // after is not.
        const f32 f = before / (before - after);
        GrVec3 &p = particle->position;
        GrVec3 &v = particle->velocity;
        // Position and velocity are taken back to the moment of contact; the response below starts
        // from there.
        p = p0 * (1 - f) + p * f;
        v = v0 * (1 - f) + v * f;
        if (PlaneDistance(obstacle->plane, p + v) > 0) {
            v = WithoutNormal(v, n);
            v0 = WithoutNormal(v0, n);
            particle->acceleration = WithoutNormal(particle->acceleration, n);
        }
        switch (obstacle->type) {
        case GR_CLOUD_BOUNCE:
            // Mirrors the velocity in the plane: with n = (0, 1, 0), (1, -4, 0) becomes (1, 4, 0).
            // v0 gets the same treatment because a later obstacle in the list blends from it.
            v = v - n * (2 * GrVec3Dot(v, n));
            v0 = v0 - n * (2 * GrVec3Dot(v0, n));
            break;
        case GR_CLOUD_SLIDE: break;
        case GR_CLOUD_STICK:
            v = {0, 0, 0};
            v0 = {0, 0, 0};
            // With velocity and acceleration both zero the next steps leave the particle where it
            // touched. The continue skips damping and the rest of the movement, which would have
            // nothing to act on.
            particle->acceleration = {0, 0, 0};
            continue;
        default: FATAL("No valid case for switch variable 'obstacle->type'"); return false;
        }
        // Damping is the share of velocity lost at the hit, in all directions: 0.25 turns (1, 4,
        // 0) into (0.75, 3, 0).
        v = v - v * obstacle->damping;
        v0 = v0 - v0 * obstacle->damping;
        // Spends the time left after the contact at the new velocity. For f = 0.25 that is three
        // quarters of t.
        p = p + v * (t * (1 - f));
    }
    return true;
}

// Corner j of the flat quads: 0.5 (cos(-j 22.5 degrees), sin(-j 22.5 degrees)).
const GrVec2 *FlatCorners() {
    // Built on the first call and shared by all clouds afterwards. The corners lie 0.5 from the
    // centre, so a flat quad has a diagonal of one particle size, while the view-facing quad has a
    // side of one.
    static const struct Table {
        GrVec2 corner[16];
        Table() {
            for (u32 j = 0; j < 16; ++j) {
                const f32 angle = -(f32)j * (PI / 8);
                corner[j] = {0.5f * std::cos(angle), 0.5f * std::sin(angle)};
            }
        }
    } s_table;
    return s_table.corner;
}

// (round(x) + add) mod count for any x: not-a-number and infinities read frame 0.
u32 WrapFrame(f32 x, u32 add, u32 count) {
    // Negative input wraps upwards: x = -1.2, add = 2, count = 8 rounds to -1, becomes 7 and gives
    // (7 + 2) mod 8 = 1. The value is made finite and reduced before the cast, because converting
    // a float outside the range of u32 is undefined.
    f32 r = std::round(x);
    if (!std::isfinite(r)) r = 0;
    f32 m = std::fmod(r, (f32)count);
    if (m < 0) m += (f32)count;
    u32 base = (u32)m;
    // Float rounding of a large count could leave the base equal to count or above it. The sum
    // below is done in 64 bits so that a large add cannot wrap around before the modulo.
    if (base >= count) base = 0;
    return (u32)(((u64)base + add) % count);
}

} // namespace

CIGrCloud::CIGrCloud(u32 transformIndex, f32 particleSize, const GrVec3 &force, const GrVec3 &acceleration,
                     f32 drag, const GrRange &particleLifetime, u32 rebirthProbability,
                     CIGrCloud *rebirthCloud, u32 flags)
    : CIGrDynGeometry(transformIndex), m_force(force), m_acceleration(acceleration), m_drag(drag),
      m_particleLifetime(SpanOf(particleLifetime)), m_rebirthProbability(rebirthProbability),
      m_rebirthCloud(rebirthCloud), m_flags(flags), m_particleSize(particleSize) {
    // The flat corners are only used by the quad path of OutputVertices, so this flag brings the
    // other with it.
    if (m_flags & GR_CLOUD_FLAT_ROTATED) m_flags |= GR_CLOUD_QUAD_GEOMETRY;
    // The reference keeps the other cloud alive for as long as this one points to it; the
    // destructor gives it back.
    if (m_rebirthCloud) m_rebirthCloud->AddRef();
    // One white entry, so the colour lookup has something to read before a ramp is set.
    m_colors.Add(0xFFFFFFFF);
}

CIGrCloud::~CIGrCloud() {
    ClearEmitters();
    delete m_textureAnimation;
    if (m_rebirthCloud) m_rebirthCloud->Release();
}

// Drops the emitters with their references to models. Particles already born stay and live out
// their time.
void CIGrCloud::ClearEmitters() {
    for (u32 i = 0; i < m_emitters.Count(); ++i) {
        GrCloudEmitter *emitter = m_emitters[i];
        if (emitter->model) emitter->model->Release();
        delete emitter;
    }
    m_emitters.Clear();
}

void CIGrCloud::RampSize(u32 *count, f32 *rate) const {
    // The rate is fitted so that the last sample falls on the longest lifetime. For 0.125 s,
    // floor(7.5) + 1 = 8 samples at 7 / 0.125 = 56 per second, and sample 7 is at 0.125 s. A table
    // of one sample gets rate 0, which also avoids dividing by a zero lifetime.
    const f32 longest = LongestLifetime();
    // Counted in floats, so that an infinite lifetime gives the largest table.
    const f32 wanted = std::floor(longest * RAMP_SAMPLE_RATE) + 1;
    *count = wanted >= (f32)GR_CLOUD_MAX_RAMP_SAMPLES ? GR_CLOUD_MAX_RAMP_SAMPLES
             : wanted >= 1                            ? (u32)wanted
                                                      : 1;
    *rate = *count > 1 ? (f32)(*count - 1) / longest : 0;
}

// Moves the particles from index first to the end by t, removes those that die and grows the box
// by the survivors. Update passes 0 for the whole cloud; Emit passes the index of a newborn, which
// is the last element, so that just this one moves.
void CIGrCloud::Advance(u32 first, f32 t, GrVec3 *boxMin, GrVec3 *boxMax) {
    if (!m_particleArray.Count()) return;
    // Starts the box at the first particle's position before the move. It therefore holds that
    // point even if the particle dies in this step.
    if (first == 0) *boxMin = *boxMax = m_particleArray[0].position;
    // Runs backwards because a removal fills the gap from the end of the array, and what lies
    // there has already been advanced. Going forwards would skip the particle moved into the gap.
    for (u32 i = m_particleArray.Count(); i-- > first;) {
        GrCloudParticle &particle = m_particleArray[i];
        particle.age += t;
        bool alive = !(particle.lifetime < particle.age);
        if (alive) {
            const GrVec3 p0 = particle.position;
            const GrVec3 v0 = particle.velocity;
            // Drag is a rate per second applied to the starting velocity. With v0 = 10, drag 0.5,
            // no acceleration and t = 0.1, dv is -0.5: the particle moves (10 - 0.25) x 0.1 =
            // 0.975 and ends at speed 9.5.
            const GrVec3 dv = (particle.acceleration - v0 * m_drag) * t;
            particle.position = p0 + (v0 + dv / 2) * t;
            particle.velocity = v0 + dv;
            if (m_obstacles.Count()) alive = Collide(&particle, p0, v0, t, m_obstacles);
        }
        if (!alive) {
            m_particleArray.DeleteUnordered(i);
            continue;
        }
        IGrGrowBox(boxMin, boxMax, particle.position);
    }
}

// Emits the births that fall within a step of dt. The accumulator a holds the time since the last
// birth and is reduced by one period per birth, so what remains after the subtraction is the time
// from that birth to the end of the step. Divides by dt, hence Update's early return for an
// elapsed time of 0.
void CIGrCloud::Emit(GrCloudEmitter *emitter, f32 dt, GrVec3 *boxMin, GrVec3 *boxMax) {
    f32 a = emitter->time + dt;
    if (a < emitter->period) {
        emitter->time = a;
        return;
    }
    const f32 period = emitter->period;
    const GrVec3 p1 = Translation(emitter->transform);
    const GrVec3 p0 = emitter->prevPosition;
    const GrVec3 v0 = emitter->prevVelocity;
    const GrVec3 v1 = (p1 - p0) / dt;
    // The cubic Hermite curve from p0 to p1 with end tangents v0 dt and v1 dt: ((A s + B) s + C) s + D.
    const GrVec3 t0 = v0 * dt, t1 = v1 * dt;
    // For p0 = 0, p1 = 1, t0 = 0 and t1 = 1 the coefficients are A = -1, B = 2, C = 0, D = 0:
    // halfway through the step the emitter is at 0.375, still speeding up, and at s = 1 it is at
    // 1.
    const GrVec3 ca = p0 * 2 - p1 * 2 + t0 + t1;
    const GrVec3 cb = p1 * 3 - p0 * 3 - t0 * 2 - t1;
    const GrVec3 cc = t0, cd = p0;
    const GrVec3 axis0 = Row(emitter->transform, 0), axis1 = Row(emitter->transform, 1);

    // Model surface: the positions and normals of one random submodel's geoset, in world space.
    TArray<f32> points{6 * 64};
    // Stays 0 when there is no usable geometry; the model-surface shape then emits from the
    // emitter's own path.
    u32 pointCount = 0;
    if (emitter->shape == GR_CLOUD_MODEL_SURFACE && emitter->model) {
        CIGrModel *model = emitter->model;
        // The modulo needs a list that is not empty, which GrCloudSetEmitterModel ensures before
        // it stores a model.
        const u32 submodel = emitter->submodels[RandCrtNext() % emitter->submodels.Count()];
        // The list comes from a model file: a submodel the model lacks gives no points.
        if (submodel < model->m_submodel.Count()) {
            CIGrIdObject *geometry = IGrModelGetSubmodelGeometry(model, submodel);
            if (geometry && geometry->GetType() == DDI_ID_GEOSET) {
                const CIGrGeoset *geoset = (const CIGrGeoset *)geometry;
                u32 transformCount;
                const GrMatrix *transforms = IGrModelGetSubmodelTransforms(model, submodel, &transformCount);
                pointCount = IGrGeosetGetVertexCount(geoset);
                // Six floats per vertex, position then normal, as the conversion writes them and
                // the birth loop reads them.
                points.SetCount(pointCount * 6);
                if (pointCount)
                    ConvertFvf(points.Ptr(), 0, GR_FVF_POSITION | GR_FVF_NORMAL,
                               geoset->m_data->m_vertex.Ptr(), geoset->m_data->m_vertexFvf, pointCount,
                               transforms, true);
            }
        }
    }

    const f32 longest = LongestLifetime();
    // Whole periods whose particles cannot outlive the step are skipped.
    if (a > longest) a -= period * std::round((a - longest) / period);
    // Counts periods, including those a full cloud lets pass, so it limits the loop even when
    // subtracting the period no longer changes a.
    u32 births = 0;
    while (a >= period) {
        // A period too small for the accumulator's precision, or births beyond a full cloud: the rest of
        // this step's births are dropped.
        if (births == GR_CLOUD_MAX_PARTICLES) {
            // Keeps the phase below one period, so the dropped births do not return as a backlog
            // in the next step.
            a = std::fmod(a, period);
            break;
        }
        ++births;
        a -= period;
        // The period is already paid for here, so a full cloud loses the birth instead of
        // postponing it.
        if (m_particleArray.Count() >= GR_CLOUD_MAX_PARTICLES) continue;
        // With dt = 0.1, period 0.04 and 0.01 carried over, a starts at 0.11. The births leave a =
        // 0.07 and 0.03, so s = 0.3 and 0.7, and 0.03 is carried to the next step.
        const f32 s = (dt - a) / dt; // the birth instant within the step
        GrVec3 position = ((ca * s + cb) * s + cc) * s + cd;
        GrVec3 offset = {0, 0, 0};
        const bool extent = !IsZero(emitter->extent);
        switch (emitter->shape) {
        case GR_CLOUD_RING:
            if (extent) {
                const f32 e = IGrRandInRange(emitter->extent);
                const f32 angle = IGrRandUnit() * 2 * PI;
                offset = axis0 * (std::cos(angle) * e) + axis1 * (std::sin(angle) * e);
            }
            break;
        case GR_CLOUD_SEGMENT:
            if (extent) offset = axis0 * IGrRandInRange(emitter->extent);
            break;
        case GR_CLOUD_MODEL_SURFACE:
            if (pointCount) {
                const f32 *point = points.Ptr() + 6 * (RandCrtNext() % pointCount);
                // The surface point replaces the position on the path. It is already in world
                // space, so the emitter's transform plays no part in it.
                position = {point[0], point[1], point[2]};
                if (extent) offset = IGrRandShellPointFacing(emitter->extent, {point[3], point[4], point[5]});
            }
            break;
        case GR_CLOUD_RECTANGLE:
            if (extent) {
                const f32 x = IGrRandSigned();
                const f32 y = IGrRandSigned();
                // Here the extent is not a range to draw from but two half-sizes: 1 to 3 scales
                // axis0 by 3 and axis1 by 1. The upper end is min + span, as stored by SpanOf.
                const f32 extentMax = emitter->extent.min + emitter->extent.span;
                offset = axis0 * (extentMax * x) + axis1 * (emitter->extent.min * y);
            }
            break;
        case GR_CLOUD_BALL:
            if (extent) offset = IGrRandShellPoint(emitter->extent);
            break;
        default: FATAL("No valid case for switch variable 'emitter->shape'"); break;
        }
        GrCloudParticle particle;
        particle.position = position + offset;
        GrVec3 velocity = emitter->baseVelocity;
        if (!IsZero(emitter->pathSpeed)) {
            // Derivative of the curve, 3 A s² + 2 B s + C, per unit of s. Dividing by dt makes it
            // a velocity per second, of which the particle inherits a random multiple.
            const GrVec3 tangent = (ca * (3 * s) + cb * 2) * s + cc;
            velocity = velocity + tangent / dt * IGrRandInRange(emitter->pathSpeed);
        }
        // The offset is not normalised, so outward speed grows with distance from the birth
        // centre: an offset of length 2 with a factor of 3 gives speed 6. A particle without
        // offset gets none.
        if (!IsZero(emitter->radialSpeed))
            velocity = velocity + offset * IGrRandInRange(emitter->radialSpeed);
        if (!IsZero(emitter->randomVelocity))
            velocity = velocity + IGrRandShellPoint(emitter->randomVelocity);
        particle.velocity = velocity;
        const f32 mass = IGrRandInRange(emitter->particleMass);
        // Mass cannot be zero, as GrCloudAddEmitter refuses a minimum that is not positive.
        particle.inverseMass = 1 / mass;
        particle.age = 0;
        particle.lifetime = IGrRandInRange(m_particleLifetime);
        // Fixed for the particle's life unless an obstacle alters it. The force is divided by the
        // mass, the acceleration is not: force 4 and mass 2 contribute 2 for this particle.
        particle.acceleration = m_force / mass + m_acceleration;
        // One of 16 turns of 22.5 degrees, read back as an index into the flat corners.
        particle.rotation = RandCrtNext() & 15;
        const u32 index = m_particleArray.Add(particle);
        // Carries the newborn from its birth instant to the end of the step, obstacles included.
        // It can be removed again right here if its lifetime is shorter than a.
        Advance(index, a, boxMin, boxMax);
    }
    emitter->time = a;
    emitter->prevPosition = p1;
    emitter->prevVelocity = v1;
}

bool CIGrCloud::Update(f32 elapsed, u32 flagCount, const u32 *flags) {
    // From now on GrCloudSetEmitterTransform no longer resets the previous position. This is set
    // even when no time passes.
    m_started = true;
    g_grCounter[GR_COUNTER_CULL] += m_particleArray.Count();
    if (elapsed == 0) return m_particleArray.Count() != 0;
    GrVec3 boxMin = {INF, INF, INF}, boxMax = {-INF, -INF, -INF};
    // Existing particles go before the emitters run; in the other order newborns would be moved a
    // second time for the same step.
    Advance(0, elapsed, &boxMin, &boxMax);
    // Emitters without a flag stay silent. A switched-off emitter's accumulator does not run, so
    // it has no births to catch up on when it is switched on again.
    const u32 emitters = flagCount < m_emitters.Count() ? flagCount : m_emitters.Count();
    for (u32 k = emitters; k-- > 0;)
        if (flags[k]) Emit(m_emitters[k], elapsed, &boxMin, &boxMax);

    const auto within = [](const GrVec3 &v, f32 limit) {
        return std::fabs(v.x) < limit && std::fabs(v.y) < limit && std::fabs(v.z) < limit;
    };
    m_bound = GrBound{};
    // Comparisons with not-a-number are false, and an untouched box still has its infinities, so
    // both cases keep the default bound set above.
    if (within(boxMin, MAX_BOUND_COORD) && within(boxMax, MAX_BOUND_COORD)) {
        // The farthest corner drawn at size 1 is the triangle's top, 1.5 from the centre; a
        // view-facing quad's corner is about 0.71 away.
        const f32 grow = 1.5f * m_particleSize;
        const GrVec3 lo = boxMin - GrVec3{grow, grow, grow};
        const GrVec3 hi = boxMax + GrVec3{grow, grow, grow};
        // A particle size that is not finite would publish a bound that is not either.
        if (within(lo, INF) && within(hi, INF)) m_bound = GrBoundFromBox(lo, hi);
    }
    return m_particleArray.Count() != 0;
}

// Reorders the particle array itself by position along the axis, largest first, so particle
// indices do not survive a blended draw. For keys 1, 3, 2 the first pass with pivot 3 gives 3, 1,
// 2 and the second gives 3, 2, 1.
void CIGrCloud::SortByDepth(const GrVec3 &axis) {
    const u32 count = m_particleArray.Count();
    if (count < 2) return;
    m_sortKeys.SetCount(count);
    f32 *key = m_sortKeys.Ptr();
    GrCloudParticle *particle = m_particleArray.Ptr();
    for (u32 i = 0; i < count; ++i) key[i] = GrVec3Dot(particle[i].position, axis);
    // Quicksort on the middle element with an explicit stack: the larger part is stacked and the smaller
    // one sorted first, so 64 entries hold any count. Each scan stops at the element the previous swap left
    // behind, so keys that are not numbers cannot run it out of its range.
    struct Part {
        i32 lo, hi;
    } stack[64];
    u32 depth = 0;
    stack[depth++] = {0, (i32)count - 1};
    while (depth) {
        Part part = stack[--depth];
        while (part.lo < part.hi) {
            const f32 pivot = key[part.lo + (part.hi - part.lo) / 2];
            i32 i = part.lo, j = part.hi;
            while (i <= j) {
                while (key[i] > pivot) ++i;
                while (key[j] < pivot) --j;
                if (i <= j) {
                    // Key and particle are swapped together; the keys are not computed again
                    // during the sort.
                    const f32 k = key[i];
                    key[i] = key[j];
                    key[j] = k;
                    const GrCloudParticle p = particle[i];
                    particle[i] = particle[j];
                    particle[j] = p;
                    ++i;
                    --j;
                }
            }
            if (j - part.lo < part.hi - i) {
                stack[depth++] = {i, part.hi};
                part.hi = j;
            } else {
                stack[depth++] = {part.lo, j};
                part.lo = i;
            }
        }
    }
}

void CIGrCloud::OutputVertices(u32 vertexCount, void *vertices, u32 vertexFvf, u32 indexCount, u16 *indices,
                               const GrMatrix *transforms, const CIGrView *view, u32 *pretransformed,
                               u32 drawParam) {
    const u32 count = m_particleArray.Count();
    const bool quads = m_flags & GR_CLOUD_QUAD_GEOMETRY;
    ASSERTMSG(vertexFvf == CloudVertex::Fvf, "vertexFvf == CloudVertex::Fvf");
    ASSERTMSG(vertexCount == (quads ? 4 * count : 3 * count),
              "vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() : 3 * "
              "m_particleArray.Count())");
    ASSERTMSG(indexCount == (quads ? 6 * count : 0),
              "indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0)");
    *pretransformed = 1;
    // Output is in world space, as the flag just set tells the caller, so the transform is applied
    // to the particles here.
    const GrMatrix &m = transforms[0];

    if (drawParam & GR_CLOUD_DRAW_BLENDED) {
        // The view's depth axis carried into the cloud's space: dot(M p, z) = dot(p, transpose(M) z) + c.
        const GrVec3 z = Row(view->m_view, 2);
        SortByDepth({m.m[0] * z.x + m.m[4] * z.y + m.m[8] * z.z, m.m[1] * z.x + m.m[5] * z.y + m.m[9] * z.z,
                     m.m[2] * z.x + m.m[6] * z.y + m.m[10] * z.z});
    }

    const GrVec3 firstRow = Row(m, 0);
    // The length of one row stands for the whole matrix's scale, which presumes the same scale
    // along all axes. Corners are built apart from the transform, so they have to be scaled by
    // hand.
    const f32 k = std::sqrt(GrVec3Dot(firstRow, firstRow));
    // Corners in the view plane carried to world space.
    const auto viewCorner = [&](f32 x, f32 y) {
        return GrMatrixInverseTransformVector(view->m_view, {x, y, 0});
    };
    const bool flat = m_flags & GR_CLOUD_FLAT_ROTATED;
    // Shared by all particles for the view-facing shapes. The flat shape leaves it unset here and
    // fills it per particle, since there the rotation differs.
    GrVec3 corner[4];
    if (!quads) {
        corner[0] = viewCorner(0, 1.5f * k);
        corner[1] = viewCorner(k, -0.5f * k);
        corner[2] = viewCorner(-k, -0.5f * k);
    } else if (!flat) {
        corner[0] = viewCorner(-0.5f * k, 0.5f * k);
        corner[1] = viewCorner(0.5f * k, 0.5f * k);
        corner[2] = viewCorner(0.5f * k, -0.5f * k);
        corner[3] = viewCorner(-0.5f * k, -0.5f * k);
    }
    // These coordinates follow u = x + 0.5 and v = 0.5 - y, so the 0 to 1 part of the texture
    // covers the same unit square as a quad. The triangle just encloses that square: at y = 0.5 it
    // is exactly 1 wide.
    static const GrVec2 TRIANGLE_UV[3] = {{0.5f, -1}, {1.5f, 1}, {-0.5f, 1}};
    static const GrVec2 QUAD_UV[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const GrVec2 *flatCorners = FlatCorners();

    CloudVertex *pv = (CloudVertex *)vertices;
    u16 *pi = indices;
    for (u32 i = 0; i < count; ++i) {
        const GrCloudParticle &particle = m_particleArray[i];
        const GrVec3 w = GrMatrixTransformPoint(m, particle.position);
        const u32 sample = IGrSampleIndex(particle.age * m_sampleRate, m_colors.Count());
        // Colour and scale tables share one sample index, so a shorter scale table holds its last
        // value. Without a table the constant size applies.
        const f32 size = m_scales.Count()
                             ? m_scales[sample < m_scales.Count() ? sample : m_scales.Count() - 1]
                             : m_particleSize;
        u32 color = m_colors[sample];
        // Halves the four channels at once; the mask clears the bit that each channel shifts into
        // its neighbour. 0xFF804020 becomes 0x7F402010.
        if (drawParam & GR_CLOUD_DRAW_HALF_COLOR) color = (color >> 1) & 0x7F7F7F7F;
        if (!quads) {
            for (u32 c = 0; c < 3; ++c) {
                const GrVec3 p = w + corner[c] * size;
                *pv++ = {p.x, p.y, p.z, color, TRIANGLE_UV[c].x, TRIANGLE_UV[c].y};
            }
            continue;
        }
        if (flat) {
            for (u32 c = 0; c < 4; ++c) {
                // Corners are four entries, a quarter turn, apart: rotation 14 uses entries 14, 2,
                // 6 and 10. They have no z and are not turned by the view, so the quad lies in the
                // world's xy plane.
                const GrVec2 &turn = flatCorners[(particle.rotation + 4 * c) & 15];
                corner[c] = {turn.x * k, turn.y * k, 0};
            }
        }
        const GrVec2 *uv = QUAD_UV;
        if (m_textureAnimation) {
            const GrCloudTextureAnimation &anim = *m_textureAnimation;
            const u32 frame = WrapFrame(anim.framesPerSecond * particle.age, anim.startCell, anim.frameCount);
            uv = anim.frames.Ptr() + 4 * frame;
        }
        for (u32 c = 0; c < 4; ++c) {
            const GrVec3 p = w + corner[c] * size;
            *pv++ = {p.x, p.y, p.z, color, uv[c].x, uv[c].y};
        }
        // Two triangles per quad, 0 1 3 and 3 1 2. Indices have 16 bits, so 16384 particles are
        // the most that quads can address: 4 x 16383 + 3 = 65535.
        const u16 v = (u16)(4 * i);
        *pi++ = v;
        *pi++ = (u16)(v + 1);
        *pi++ = (u16)(v + 3);
        *pi++ = (u16)(v + 3);
        *pi++ = (u16)(v + 1);
        *pi++ = (u16)(v + 2);
    }
}

CIGrCloud *IGrCloudGetObject(HGrCloud cloud) {
    return CloudOf(cloud);
}

HGrCloud GrCloudCreate(u32 transformIndex, f32 particleSize, const GrVec3 &force, const GrVec3 &acceleration,
                       f32 drag, const GrRange &particleLifetime, f32 rebirthProbability,
                       HGrCloud rebirthCloud, u32 flags) {
    ASSERT(PropIsInteractive());
    CIGrCloud *rebirthCloudPtr = rebirthCloud ? CloudOf(rebirthCloud) : nullptr;
    // Written as a negation so that a not-a-number lifetime is refused as well.
    if (!(particleLifetime.min > 0)) {
        Refuse("GrCloudCreate()", "particleLifetime.min > 0");
        return nullptr;
    }
    if (!RangeAccepted("GrCloudCreate()", particleLifetime)) return nullptr;
    // Stored as round(probability x 32767), saturated.
    const f32 scaled = std::round(rebirthProbability * (f32)RAND_CRT_MAX);
    // 4294967040 is the largest float below 2^32; from there on the cast could overflow, so the
    // value saturates. Negative and not-a-number input gives 0, and a probability of 0.5 is stored
    // as 16384.
    const u32 probability = scaled > 0 ? (scaled < 4294967040.0f ? (u32)scaled : 0xFFFFFFFF) : 0;
    if (!rebirthCloudPtr && probability) {
        Refuse("GrCloudCreate()", "rebirthCloudPtr || !rebirthProbability");
        return nullptr;
    }
    auto *ptr = NEW(CIGrCloud)(transformIndex, particleSize, force, acceleration, drag, particleLifetime,
                               probability, rebirthCloudPtr, flags);
    return (HGrCloud)HandleCreate(ptr, "HGrCloud", GR_GEOMETRY_ACCESS_KEY, nullptr, nullptr);
}

// Returns the emitter's index for the other setters, or -1 when refused, in which case the cloud
// is unchanged.
i32 GrCloudAddEmitter(HGrCloud cloud, u32 shape, f32 period, const GrRange &extent,
                      const GrVec3 &baseVelocity, const GrRange &pathSpeed, const GrRange &radialSpeed,
                      const GrRange &randomVelocity, const GrRange &particleMass) {
    CIGrCloud *ptr = CloudOf(cloud);
    const char *caller = "GrCloudAddEmitter()";
    if (shape >= GR_CLOUD_SHAPES) return Refuse(caller, "emitter shape above 4"), -1;
    if (!(period > 0)) return Refuse(caller, "period > 0"), -1;
    if (!(particleMass.min > 0)) return Refuse(caller, "particleMass.min > 0"), -1;
    if (!RangeAccepted(caller, extent) || !RangeAccepted(caller, pathSpeed) ||
        !RangeAccepted(caller, radialSpeed) || !RangeAccepted(caller, randomVelocity) ||
        !RangeAccepted(caller, particleMass))
        return -1;
    auto *emitter = NEW(GrCloudEmitter)();
    emitter->shape = shape;
    // A full period on the clock makes the first birth fall at the very start of the first step:
    // with dt = 0.1, a is period + 0.1, the birth leaves 0.1, and s = 0.
    emitter->time = period;
    emitter->period = period;
    emitter->extent = SpanOf(extent);
    emitter->baseVelocity = baseVelocity;
    emitter->pathSpeed = SpanOf(pathSpeed);
    emitter->radialSpeed = SpanOf(radialSpeed);
    emitter->randomVelocity = SpanOf(randomVelocity);
    emitter->particleMass = SpanOf(particleMass);
    emitter->prevPosition = {0, 0, 0};
    emitter->prevVelocity = {0, 0, 0};
    emitter->model = nullptr;
    emitter->transform = GrMatrixIdentity();
    const i32 index = (i32)ptr->m_emitters.Add(emitter);

    // Room for every emitter's particles of one longest lifetime, at most 128 each.
    u32 room = ptr->m_particleArray.Count();
    // A reservation to avoid regrowing the array during emission, not a limit. Lifetime 2 and
    // period 0.5 ask for floor(4) + 1 = 5 places; an infinite lifetime asks for the full reserve.
    for (u32 i = 0; i < ptr->m_emitters.Count(); ++i) {
        const f32 wanted = std::floor(ptr->LongestLifetime() / ptr->m_emitters[i]->period) + 1;
        room += wanted < (f32)GR_CLOUD_EMITTER_RESERVE ? (u32)wanted : GR_CLOUD_EMITTER_RESERVE;
    }
    if (room > GR_CLOUD_MAX_PARTICLES) room = GR_CLOUD_MAX_PARTICLES;
    if (room > ptr->m_particleArray.m_alloc)
        ptr->m_particleArray.SetAlloc(room, ptr->m_particleArray.Count());
    return index;
}

void GrCloudSetEmitterTransform(HGrCloud cloud, u32 emitter) {
    CIGrCloud *ptr = CloudOf(cloud);
    // Also catches the -1 of a refused emitter, which arrives here as the largest u32.
    if (emitter >= ptr->m_emitters.Count()) return;
    GrCloudEmitter *e = ptr->m_emitters[emitter];
    e->transform = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    // Before the first update the previous position follows along, so the first births do not
    // trail from the origin to the emitter. Later it is left alone, and the step sweeps the path
    // between the two.
    if (!ptr->m_started) e->prevPosition = Translation(e->transform);
}

// Returns 0 once the model and list are stored, and the given submodelCount when they are not. A
// null model is allowed and takes the current one away.
u32 GrCloudSetEmitterModel(HGrCloud cloud, u32 emitter, HGrModel model, u32 submodelCount,
                           const u32 *submodels) {
    CIGrCloud *ptr = CloudOf(cloud);
    CIGrModel *modelPtr = model ? GrModelGetObject(model) : nullptr;
    if (!(!model || modelPtr)) {
        FATAL("!model || modelPtr");
        return submodelCount;
    }
    if (emitter == (u32)-1 || emitter >= ptr->m_emitters.Count()) {
        FATAL("emitter != (unsigned)-1");
        return submodelCount;
    }
    // The submodel list comes from the model file.
    if (!(submodelCount && submodels)) {
        Refuse("GrCloudSetEmitterModel()", "submodelCount && submodel");
        return submodelCount;
    }
    GrCloudEmitter *e = ptr->m_emitters[emitter];
    // The new reference is taken before the old one is released; setting the same model again
    // could otherwise destroy it in between.
    if (modelPtr) modelPtr->AddRef();
    if (e->model) e->model->Release();
    e->model = modelPtr;
    e->submodels.SetCount(submodelCount);
    for (u32 i = 0; i < submodelCount; ++i) e->submodels[i] = submodels[i];
    return 0;
}

void GrCloudSetColorRamp(HGrCloud cloud, u32 keyCount, const f32 *keyTimes, const u32 *keyColors) {
    CIGrCloud *ptr = CloudOf(cloud);
    const char *caller = "GrCloudSetColorRamp()";
    if (!keyCount) return (void)Refuse(caller, "rampKeyCount");
    if (!keyTimes) return (void)Refuse(caller, "rampTime");
    if (!keyColors) return (void)Refuse(caller, "rampColor");
    // A single colour needs no table as long as no scale table exists. With one, both are read
    // through the same index and rate, so the colour is spread over a full table instead.
    if (keyCount == 1 && !ptr->m_scales.Count()) {
        ptr->m_colors.SetCount(1);
        ptr->m_colors[0] = keyColors[0];
        ptr->m_sampleRate = 0;
        return;
    }
    u32 n;
    f32 rate;
    ptr->RampSize(&n, &rate);
    ptr->m_sampleRate = rate;
    ptr->m_colors.SetCount(n);
    // Sample j stands for age j / rate. The first is given as 0 outright, because with a rate of 0
    // the division would be 0 / 0.
    for (u32 j = 0; j < n; ++j)
        ptr->m_colors[j] = IGrKeyColorAt(keyCount, keyTimes, keyColors, j ? (f32)j / rate : 0, false);
}

void GrCloudSetScaleRamp(HGrCloud cloud, u32 keyCount, const f32 *keyTimes, const f32 *keyScales) {
    CIGrCloud *ptr = CloudOf(cloud);
    const char *caller = "GrCloudSetScaleRamp()";
    if (!keyCount) return (void)Refuse(caller, "rampKeyCount");
    if (!keyTimes) return (void)Refuse(caller, "rampTime");
    if (!keyScales) return (void)Refuse(caller, "rampScale");
    u32 n;
    f32 rate;
    ptr->RampSize(&n, &rate);
    // A single key gives a constant size, so the rate that the colour table may depend on is left
    // as it is.
    if (keyCount > 1) ptr->m_sampleRate = rate;
    ptr->m_particleSize =
        IGrResampleKeys(keyCount, keyTimes, keyScales, rate, n, &ptr->m_scales, &ptr->m_colors);
}

void GrCloudSetTextureAnimation(HGrCloud cloud, u32 columns, u32 rows, u32 startCell, u32 frameCount,
                                f32 framesPerSecond) {
    CIGrCloud *ptr = CloudOf(cloud);
    // Zero columns or rows would divide by zero below, and zero frames would leave WrapFrame with
    // a modulo by zero.
    if (!columns || !rows || !frameCount || frameCount > GR_CLOUD_MAX_FRAMES) {
        LogPrintfA(2, "GrCloudSetTextureAnimation(): refused, %u columns, %u rows, %u frames\n", columns,
                   rows, frameCount);
        return;
    }
    if (!ptr->m_textureAnimation) ptr->m_textureAnimation = NEW(GrCloudTextureAnimation)();
    GrCloudTextureAnimation &anim = *ptr->m_textureAnimation;
    anim.columns = columns;
    anim.rows = rows;
    anim.startCell = startCell;
    anim.frameCount = frameCount;
    anim.framesPerSecond = framesPerSecond;
    anim.frames.SetCount(4 * frameCount);
    const f32 w = 1 / (f32)columns, h = 1 / (f32)rows;
    for (u32 i = 0; i < frameCount; ++i) {
        // Cells run along the rows: with 4 columns and 2 rows, cell 5 is column 1 of row 1, so its
        // corner is at u = 0.25, v = 0.5.
        const u32 cell = startCell + i;
        const f32 u = (f32)(cell % columns) * w, v = (f32)(cell / columns) * h;
        GrVec2 *pair = anim.frames.Ptr() + 4 * i;
        pair[0] = {u, v};
        pair[1] = {u + w, v};
        pair[2] = {u + w, v + h};
        pair[3] = {u, v + h};
    }
    // Triangles do not look at the animation's frames, so the cloud is switched to quads.
    ptr->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
}

void GrCloudSetObstacles(HGrCloud cloud, u32 count, const GrPlane *planes, const u32 *types,
                         const f32 *dampingFactors) {
    CIGrCloud *ptr = CloudOf(cloud);
    // Types are checked before anything is stored, so a refusal keeps the previous list whole, and
    // Collide does not meet a type its switch lacks. A count of 0 removes the obstacles.
    for (u32 i = 0; i < count; ++i) {
        if (types[i] >= GR_CLOUD_OBSTACLE_TYPES) {
            LogPrintfA(2, "GrCloudSetObstacles(): refused, obstacle %u has type %u\n", i, types[i]);
            return;
        }
    }
    ptr->m_obstacles.SetCount(count);
    for (u32 i = 0; i < count; ++i) ptr->m_obstacles[i] = {planes[i], types[i], dampingFactors[i]};
}

u32 GrCloudUpdate(HGrCloud cloud, f32 elapsed, const GrVec3 *, u32 flagCount, const u32 *enableFlags) {
    return CloudOf(cloud)->Update(elapsed, flagCount, enableFlags) ? 1 : 0;
}

// Ends emission for good, as the emitters are deleted, and returns how long the remaining
// particles still need. The caller goes on updating the cloud for that time to let them fade out.
f32 GrCloudStop(HGrCloud cloud) {
    CloudOf(cloud)->ClearEmitters();
    return GrCloudGetTimeLeft(cloud);
}

f32 GrCloudGetTimeLeft(HGrCloud cloud) {
    CIGrCloud *ptr = CloudOf(cloud);
    // An empty cloud gives 0, and a particle with an infinite lifetime gives infinity. Obstacles
    // may kill particles earlier, so the result is an upper limit when nothing more is emitted.
    f32 longest = 0;
    for (u32 i = 0; i < ptr->m_particleArray.Count(); ++i) {
        const f32 left = ptr->m_particleArray[i].lifetime - ptr->m_particleArray[i].age;
        if (left > longest) longest = left;
    }
    return longest;
}
