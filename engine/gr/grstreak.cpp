#include "engine/gr/grstreak.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdev.h"

#include <cmath>
#include <limits>

namespace {

constexpr f32 INF = std::numeric_limits<f32>::infinity();

CIGrStreak *StreakOf(HGrStreak streak) {
    // Geosets, dynasets and cloth share the key: the id type is checked before the object is taken.
    auto *ptr = (CIGrIdObject *)HandleGetObject(streak, GR_GEOMETRY_ACCESS_KEY);
    GrIdCheckType(ptr, DDI_ID_DYNAMIC);
    return (CIGrStreak *)ptr;
}

GrStreakEmitter *EmitterOf(CIGrStreak *ptr, u32 emitter) {
    ASSERTMSG(emitter < ptr->m_emitters.Count(), "emitter < m_emitters.Count()");
    return ptr->m_emitters[emitter];
}

GrVec3 Add(const GrVec3 &a, const GrVec3 &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

GrVec3 Scaled(const GrVec3 &v, f32 s) {
    return {v.x * s, v.y * s, v.z * s};
}

void AddToBox(GrStreakEmitter *e, const GrVec3 &p) {
    e->boxMin = {std::fmin(e->boxMin.x, p.x), std::fmin(e->boxMin.y, p.y), std::fmin(e->boxMin.z, p.z)};
    e->boxMax = {std::fmax(e->boxMax.x, p.x), std::fmax(e->boxMax.y, p.y), std::fmax(e->boxMax.z, p.z)};
}

u32 RingNext(const GrStreakEmitter *e, u32 index) {
    return index + 1 == e->ring.Count() ? 0 : index + 1;
}

// Appends a drop at the new end. The ring is sized so that it never overflows while steps are finite and
// not negative; should it fill anyway, the oldest drop gives way.
GrStreakDrop *AppendDrop(GrStreakEmitter *e) {
    const u32 capacity = e->ring.Count();
    if (e->liveCount == capacity) {
        e->oldest = RingNext(e, e->oldest);
        --e->liveCount;
    }
    u32 index = e->oldest + e->liveCount;
    if (index >= capacity) index -= capacity;
    ++e->liveCount;
    return &e->ring[index];
}

// The drop count of a ring for the lifetime and period, or 0 when it is past every limit.
u32 RingCapacity(f32 lifetime, f32 period) {
    const f32 ratio = std::ceil(lifetime / period);
    return ratio <= (f32)(GR_STREAK_MAX_VERTICES / 2) ? (u32)ratio + 3 : 0;
}

void UpdateEmitter(GrStreakEmitter *e, f32 elapsed, const GrVec3 &a, const GrVec3 &velocityA, const GrVec3 &b,
                   const GrVec3 &velocityB) {
    e->boxMax = {-INF, -INF, -INF};
    e->boxMin = {INF, INF, INF};
    if (e->firstUpdate) {
        e->firstUpdate = false;
        e->a1 = e->a2 = a;
        e->b1 = e->b2 = b;
    }
    // The newest drop is the temporary one the last update left at its points.
    if (e->liveCount > 1) --e->liveCount;

    f32 step = elapsed;
    if (e->flags & GR_STREAK_DISTANCE_STEPS) {
        const f32 dx = a.x - e->a1.x, dy = a.y - e->a1.y, dz = a.z - e->a1.z;
        step = std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    // Lives fall from the newest drop to the oldest, so the oldest that remains reaches 0 first and the
    // tail fades out.
    const f32 fade = step / e->lifetime;
    const u32 count = e->liveCount;
    u32 index = e->oldest;
    for (u32 k = 0; k < count; ++k, index = RingNext(e, index)) {
        GrStreakDrop &drop = e->ring[index];
        if (k + 1 == count || e->ring[RingNext(e, index)].life > fade) {
            drop.life -= fade;
            if (drop.life < 0) drop.life = 0;
            drop.a = Add(drop.a, Scaled(drop.velocityA, step));
            drop.b = Add(drop.b, Scaled(drop.velocityB, step));
            AddToBox(e, drop.a);
            AddToBox(e, drop.b);
        } else {
            --e->liveCount;
            e->oldest = RingNext(e, e->oldest);
        }
    }

    // Drops that would already be dead are not emitted.
    e->timeSinceDrop += step;
    if (e->timeSinceDrop > e->lifetime)
        e->timeSinceDrop -= e->dropPeriod * std::nearbyint((e->timeSinceDrop - e->lifetime) / e->dropPeriod);

    // More drops than the ring holds would only push each other out; the bound also keeps a time that
    // float precision cannot bring down from spinning.
    const u32 capacity = e->ring.Count();
    for (u32 emitted = 0; e->timeSinceDrop > e->dropPeriod; ++emitted) {
        if (emitted == capacity) {
            e->timeSinceDrop = e->dropPeriod;
            break;
        }
        e->travelled += e->dropPeriod;
        e->timeSinceDrop -= e->dropPeriod;
        const f32 time = e->timeSinceDrop;
        const f32 x = (step - time) / step;
        GrStreakDrop *drop = AppendDrop(e);
        drop->a = Add(GrStreakCurvePoint(x, e->a2, e->a1, a), Scaled(velocityA, time));
        drop->b = Add(GrStreakCurvePoint(x, e->b2, e->b1, b), Scaled(velocityB, time));
        drop->velocityA = velocityA;
        drop->velocityB = velocityB;
        drop->life = 1 - time / e->lifetime;
        drop->mark = e->travelled;
    }

    e->a2 = e->a1;
    e->b2 = e->b1;
    e->a1 = a;
    e->b1 = b;

    GrStreakDrop *drop = AppendDrop(e);
    *drop = {a, b, velocityA, velocityB, 1, e->travelled + e->timeSinceDrop};
    AddToBox(e, a);
    AddToBox(e, b);
}

u32 DropColor(const GrStreakEmitter *e, const GrStreakDrop &drop, u32 drawParam) {
    u32 alpha = 255;
    if (!(e->flags & GR_STREAK_FULL_ALPHA)) {
        // Lives stay in [0, 1] for steps that are not negative; the clamp keeps the alpha in its byte.
        const f32 scaled = drop.life * (f32)(e->color >> 24);
        alpha = scaled >= 255 ? 255 : scaled > 0 ? (u32)scaled : 0;
    }
    u32 color = (e->color & 0x00FFFFFF) | alpha << 24;
    if (drawParam & GR_STREAK_DRAW_HALF_COLOR) color = (color >> 1) & 0x7F7F7F7F;
    return color;
}

} // namespace

GrVec3 GrStreakCurvePoint(f32 x, const GrVec3 &p0, const GrVec3 &p1, const GrVec3 &p2) {
    const f32 x2 = x * x, x3 = x2 * x;
    const f32 w0 = -x / 2 + 3 * x2 / 4 - x3 / 4;
    const f32 w1 = 1 - 3 * x2 / 2 + x3 / 2;
    const f32 w2 = x / 2 + 3 * x2 / 4 - x3 / 4;
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x, w0 * p0.y + w1 * p1.y + w2 * p2.y,
            w0 * p0.z + w1 * p1.z + w2 * p2.z};
}

CIGrStreak::~CIGrStreak() {
    for (u32 i = 0; i < m_emitters.Count(); ++i) delete m_emitters[i];
}

u32 CIGrStreak::GetIndexCount() const {
    u32 count = 0;
    for (u32 i = 0; i < m_emitters.Count(); ++i)
        if (m_emitters[i]->liveCount) count += (m_emitters[i]->liveCount - 1) * 6;
    return count;
}

void CIGrStreak::OutputVertices(u32 vertexCount, void *vertices, u32 vertexFvf, u32 indexCount, u16 *indices,
                                const GrMatrix *, const CIGrView *, u32 *pretransformed, u32 drawParam) {
    // The back end asks with what slots 10 to 12 told it; anything else is its fault.
    ASSERTMSG(vertexCount == m_totalSegments * 2, "vertexCount == m_totalSegments * 2");
    ASSERTMSG(vertexFvf == GrStreakVertex::Fvf, "vertexFvf == Vertex::Fvf");
    *pretransformed = 0;
    auto *pv = (GrStreakVertex *)vertices;
    GrStreakVertex *const pvTerm = pv + vertexCount;
    u16 *pi = indices;
    u16 *const piTerm = indices + indexCount;
    u32 first = 0;
    for (u32 i = 0; i < m_emitters.Count(); ++i) {
        const GrStreakEmitter *e = m_emitters[i];
        // With the texture fixed to the emitter, the newest drop has u = 1.
        const f32 newest = e->travelled + e->timeSinceDrop;
        u32 index = e->oldest;
        for (u32 k = 0; k < e->liveCount; ++k, index = RingNext(e, index)) {
            const GrStreakDrop &drop = e->ring[index];
            const u32 color = DropColor(e, drop, drawParam);
            const f32 u = e->flags & GR_STREAK_FIXED_TEXTURE
                              ? drop.mark / e->lifetime * e->textureScale
                              : (drop.mark - newest) / e->lifetime * e->textureScale + 1;
            *pv++ = {drop.a.x, drop.a.y, drop.a.z, color, u, 0};
            *pv++ = {drop.b.x, drop.b.y, drop.b.z, color, u, 1};
        }
        for (u32 j = 0; j + 1 < e->liveCount; ++j) {
            const u32 v = first + 2 * j;
            *pi++ = (u16)v;
            *pi++ = (u16)(v + 2);
            *pi++ = (u16)(v + 3);
            *pi++ = (u16)v;
            *pi++ = (u16)(v + 3);
            *pi++ = (u16)(v + 1);
        }
        first += 2 * e->liveCount;
    }
    ASSERTMSG(pv == pvTerm, "pv == pvTerm");
    ASSERTMSG(pi == piTerm, "pi == piTerm");
}

HGrStreak GrStreakCreate(u32 transformIndex) {
    auto *ptr = NEW(CIGrStreak)(transformIndex);
    ASSERT(PropIsInteractive());
    return (HGrStreak)HandleCreate(ptr, "HGrStreak", GR_GEOMETRY_ACCESS_KEY, nullptr, nullptr);
}

i32 GrStreakAddEmitter(HGrStreak streak, f32 lifetime, f32 dropPeriod, f32 textureScale, u32 flags) {
    CIGrStreak *ptr = StreakOf(streak);
    // Written so that a value that is not a number is refused too.
    if (!(lifetime > 0 && lifetime < INF) || !(dropPeriod > 0 && dropPeriod < INF)) {
        LogPrintfA(2, "Streak emitter refused: lifetime %g and drop period %g must be numbers above 0.\n",
                   (double)lifetime, (double)dropPeriod);
        return -1;
    }
    const u32 capacity = RingCapacity(lifetime, dropPeriod);
    u32 drops = capacity;
    for (u32 i = 0; i < ptr->m_emitters.Count() && capacity; ++i) drops += ptr->m_emitters[i]->ring.Count();
    if (!capacity || drops > GR_STREAK_MAX_VERTICES / 2) {
        LogPrintfA(
            2, "Streak emitter refused: lifetime %g over drop period %g takes the strips past %u vertices.\n",
            (double)lifetime, (double)dropPeriod, GR_STREAK_MAX_VERTICES);
        return -1;
    }
    auto *e = NEW(GrStreakEmitter);
    e->dropPeriod = dropPeriod;
    e->lifetime = lifetime;
    e->textureScale = textureScale;
    e->flags = flags;
    e->a1 = e->b1 = e->a2 = e->b2 = {0, 0, 0};
    e->boxMax = {-INF, -INF, -INF};
    e->boxMin = {INF, INF, INF};
    e->ring.SetCount(capacity);
    return (i32)ptr->m_emitters.Add(e);
}

void GrStreakSetColor(HGrStreak streak, u32 emitter, const u32 *color) {
    EmitterOf(StreakOf(streak), emitter)->color = *color;
}

void GrStreakUpdateEmitter(HGrStreak streak, u32 emitter, f32 elapsed, const GrVec3 &positionA,
                           const GrVec3 &velocityA, const GrVec3 &positionB, const GrVec3 &velocityB) {
    CIGrStreak *ptr = StreakOf(streak);
    GrStreakEmitter *e = EmitterOf(ptr, emitter);
    ptr->m_totalSegments -= e->liveCount;
    UpdateEmitter(e, elapsed, positionA, velocityA, positionB, velocityB);
    ptr->m_totalSegments += e->liveCount;
}

void GrStreakUpdateBound(HGrStreak streak) {
    CIGrStreak *ptr = StreakOf(streak);
    if (!ptr->m_emitters.Count()) return;
    GrVec3 lo = {INF, INF, INF}, hi = {-INF, -INF, -INF};
    for (u32 i = 0; i < ptr->m_emitters.Count(); ++i) {
        const GrStreakEmitter *e = ptr->m_emitters[i];
        lo = {std::fmin(lo.x, e->boxMin.x), std::fmin(lo.y, e->boxMin.y), std::fmin(lo.z, e->boxMin.z)};
        hi = {std::fmax(hi.x, e->boxMax.x), std::fmax(hi.y, e->boxMax.y), std::fmax(hi.z, e->boxMax.z)};
    }
    IGrDynSetBoundFromBox(ptr, lo, hi);
}
