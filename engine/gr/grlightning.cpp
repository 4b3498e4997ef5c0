/*
 * Simulates and draws jagged lightning bolts that jump from source points to target points.
 * Sources and targets are added through the handle functions; each update ages the live bolts,
 * refits the bound to their ends, redraws their shapes when the flicker timer runs out, then
 * advances the source timers and fires new bolts. A bolt keeps its two end points and a path of 2D
 * offsets from the straight line between them, and drawing turns that into a ribbon facing the
 * eye. The random, key curve and box helpers outside the anonymous namespace hold no state of
 * their own beyond the shared random sequence, so the order of draws affects the results that
 * follow.
 */
#include "engine/gr/grlightning.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "base/rtl/random.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grvec.h"

#include <cmath>
#include <limits>

namespace {

constexpr f32 PI = 3.1415927f;
constexpr f32 INF = std::numeric_limits<f32>::infinity();
// The colour curve's samples per second of age.
constexpr f32 COLOR_SAMPLE_RATE = 60.0f;
// 16-bit indices reach this many vertices.
constexpr u32 INDEXABLE_VERTICES = 65536;

// The access key and the id check establish that the object is dynamic geometry; the cast itself
// relies on the handle having come from GrLightningCreate.
CIGrLightning *LightningOf(HGrLightning lightning) {
    auto *ptr = (CIGrIdObject *)HandleGetObject(lightning, GR_GEOMETRY_ACCESS_KEY);
    GrIdCheckType(ptr, DDI_ID_DYNAMIC);
    return (CIGrLightning *)ptr;
}

// Ranges come from model files: a refused one is logged, never asserted. Shell points of ranges beyond the
// coordinates a bound can hold would overflow into infinite bolt ends.
bool RangeAccepted(const char *caller, const GrRange &range) {
    // The finite tests come first because a NaN or infinity would otherwise reach the random point
    // code. Negative bounds pass as long as they are ordered.
    if (std::isfinite(range.min) && std::isfinite(range.max) && range.min <= range.max &&
        std::fabs(range.min) <= GR_DYNASET_MAX_COORD && std::fabs(range.max) <= GR_DYNASET_MAX_COORD)
        return true;
    LogPrintfA(2, "%s: refused, range.min <= range.max (%g, %g)\n", caller, (double)range.min,
               (double)range.max);
    return false;
}

// EndpointPoint handles an unknown shape as a plain shell, so bad values have to be stopped here,
// before they are stored.
bool ShapeAccepted(const char *caller, u32 shape) {
    if (shape < GR_LIGHTNING_SHAPES) return true;
    LogPrintfA(2, "%s: refused, endpoint shape %u\n", caller, shape);
    return false;
}

// Endpoints store the minimum and the width, the form the random helpers take: (2, 5) becomes {2,
// 3}, and a width of 0 marks a fixed value.
GrSpan SpanOf(const GrRange &range) {
    return {range.min, range.max - range.min};
}

// A point of the endpoint's shape around its position, facing direction for the hemisphere.
GrVec3 EndpointPoint(const GrLightningEndpoint &ep, const GrVec3 &direction) {
    switch (ep.shape) {
    case GR_LIGHTNING_RING: {
        // The ring lies in the plane of constant z through the position. The radius is drawn
        // evenly between its limits, so points crowd towards the inner edge of a wide ring.
        const f32 angle = IGrRandUnit() * 2 * PI;
        const f32 radius = IGrRandInRange(ep.range);
        return {ep.position.x + std::cos(angle) * radius, ep.position.y + std::sin(angle) * radius,
                ep.position.z};
    }
    case GR_LIGHTNING_HEMISPHERE: return ep.position + IGrRandShellPointFacing(ep.range, direction);
    default: return ep.position + IGrRandShellPoint(ep.range);
    }
}

// Midpoint displacement of the run [a, b]: the middle point is the mean of the ends plus a random offset
// scaled by the run's share of the bolt.
void Displace(GrVec2 *path, u32 a, u32 b, u32 segmentCount, f32 jagAmplitude) {
    // The middle point must be written before the two halves are visited, since it is an end of
    // both. With 4 segments the first run is [0, 5]: point 2 moves by up to 5/4 of the amplitude
    // on each axis, then point 1 by 2/4 (run [0, 2]), point 3 by 3/4 (run [2, 5]) and point 4 by
    // 2/4 (run [3, 5]). A run of length 1 has no inner point and ends the recursion.
    const u32 n = b - a;
    if (n <= 1) return;
    const u32 m = a + n / 2;
    const f32 scale = ((f32)n / (f32)segmentCount) * jagAmplitude;
    const f32 rx = IGrRandSigned();
    const f32 ry = IGrRandSigned();
    path[m].x = rx * scale + (path[a].x + path[b].x) / 2;
    path[m].y = ry * scale + (path[a].y + path[b].y) / 2;
    Displace(path, a, m, segmentCount, jagAmplitude);
    Displace(path, m, b, segmentCount, jagAmplitude);
}

void GrowByPoint(GrVec3 *boxMin, GrVec3 *boxMax, const GrVec3 &point) {
    ASSERTMSG(point.x != (f32)HUGE_VAL, "position.x != (float)HUGE_VAL");
    IGrGrowBox(boxMin, boxMax, point);
}

// Index of the first key whose time lies after t (keyCount when none). Every earlier key's time is at or
// before t, so the segment ending there is read with a fraction in [0, 1).
u32 KeyAfter(u32 keyCount, const f32 *times, f32 t) {
    // The negated test sends a NaN t to the end, so it reads the last key. Where two keys share a
    // time the later one wins: times 0, 1, 1, 2 with t = 1 give 3, and the segment from the second
    // 1 to 2 is read at fraction 0, never the one of zero width.
    u32 k = 0;
    while (k < keyCount && !(t < times[k])) ++k;
    return k;
}

// The fraction of t between two key times, kept within [0, 1] when the times are not numbers.
f32 KeyFraction(f32 t0, f32 t1, f32 t) {
    const f32 f = (t - t0) / (t1 - t0);
    // Written as a negation so that a NaN fraction also returns 0.
    if (!(f >= 0)) return 0;
    return f > 1 ? 1 : f;
}

} // namespace

f32 IGrRandUnit() {
    return (f32)RandCrtNext() / (f32)RAND_CRT_MAX;
}

f32 IGrRandSigned() {
    return (f32)RandCrtNext() * 2 / (f32)RAND_CRT_MAX - 1;
}

f32 IGrRandInRange(const GrSpan &range) {
    // A fixed range takes nothing from the random sequence.
    if (range.span == 0) return range.min;
    return range.min + (f32)RandCrtNext() * range.span / (f32)RAND_CRT_MAX;
}

GrVec3 IGrRandShellPoint(const GrSpan &range) {
    GrVec3 v;
    // A shell away from the centre: a direction is picked by drawing points in the cube until one
    // falls inside the unit ball, which avoids favouring the cube's corners. The zero vector is
    // rejected too, because the direction is divided by its length. The radius is then drawn
    // separately, evenly over the range.
    if (range.min != 0) {
        f32 lengthSq;
        do {
            v.x = IGrRandSigned();
            v.y = IGrRandSigned();
            v.z = IGrRandSigned();
            lengthSq = GrVec3Dot(v, v);
        } while (!(lengthSq > 0 && lengthSq <= 1));
        // The root is taken in place: from here lengthSq holds the length itself.
        MathSqrt(&lengthSq);
        v = v / lengthSq;
        return v * IGrRandInRange(range);
    }
    // A range starting at 0 is a full ball, so the point is sampled directly in the cube of
    // half-width span and kept if it lies in the ball. This spreads points evenly through the
    // volume, unlike the branch above, which spreads them evenly along the radius.
    if (range.span != 0) {
        const f32 span = range.span;
        // Retried while outside the ball; a span that is not a number ends the loop at once.
        do {
            v.x = (f32)RandCrtNext() * 2 * span / (f32)RAND_CRT_MAX - span;
            v.y = (f32)RandCrtNext() * 2 * span / (f32)RAND_CRT_MAX - span;
            v.z = (f32)RandCrtNext() * 2 * span / (f32)RAND_CRT_MAX - span;
        } while (GrVec3Dot(v, v) > span * span);
        return v;
    }
    return {0, 0, 0};
}

GrVec3 IGrRandShellPointFacing(const GrSpan &range, const GrVec3 &direction) {
    const GrVec3 v = IGrRandShellPoint(range);
    // Mirroring a point on the wrong side keeps its distance from the centre, so the range still
    // holds. A zero direction leaves the point as drawn.
    return GrVec3Dot(v, direction) < 0 ? -v : v;
}

f32 IGrKeyValueAt(u32 keyCount, const f32 *times, const f32 *values, f32 t) {
    // At least one key is required, as values[0] is read even for a count of 0. Times outside the
    // keys hold the nearest end value. With times 0, 2 and values 10, 20, t = 0.5 finds k = 1 and
    // fraction 0.25, giving 12.5.
    const u32 k = KeyAfter(keyCount, times, t);
    if (k == 0) return values[0];
    if (k == keyCount) return values[keyCount - 1];
    const f32 f = KeyFraction(times[k - 1], times[k], t);
    return values[k - 1] + (values[k] - values[k - 1]) * f;
}

u32 IGrKeyColorAt(u32 keyCount, const f32 *times, const u32 *colors, f32 t, bool roundNearest) {
    const u32 k = KeyAfter(keyCount, times, t);
    if (k == 0) return colors[0];
    if (k == keyCount) return colors[keyCount - 1];
    const f32 f = KeyFraction(times[k - 1], times[k], t);
    u32 color = 0;
    // The four bytes are blended separately so that no channel carries into its neighbour. Halfway
    // from 0 to 255 is 127.5, which becomes 128 with roundNearest and 127 without.
    for (u32 shift = 0; shift < 32; shift += 8) {
        const f32 c0 = (f32)((colors[k - 1] >> shift) & 0xFF);
        const f32 c1 = (f32)((colors[k] >> shift) & 0xFF);
        f32 c = c0 + (c1 - c0) * f; // between c0 and c1
        if (roundNearest) c = std::floor(c + 0.5f);
        color |= ((u32)c & 0xFF) << shift;
    }
    return color;
}

f32 IGrResampleKeys(u32 keyCount, const f32 *times, const f32 *values, f32 rate, u32 sampleCount,
                    TArray<f32> *samples, TArray<u32> *companion) {
    // A single key is a constant: the samples are emptied, the value itself is the result, and the
    // companion is left untouched.
    if (keyCount <= 1) {
        samples->Clear();
        return values[0];
    }
    samples->SetCount(sampleCount);
    // The companion is kept as long as the samples. Its first entry is saved before resizing and
    // then fills the whole array, so a constant stays the same constant at the new length; an
    // empty companion is filled with 0.
    if (companion && companion->Count() != sampleCount) {
        const u32 first = companion->Count() ? (*companion)[0] : 0;
        companion->SetCount(sampleCount);
        for (u32 j = 0; j < sampleCount; ++j) (*companion)[j] = first;
    }
    for (u32 j = 0; j < sampleCount; ++j) {
        // Sample j stands for the time j / rate: at a rate of 60, sample 3 is read at 0.05
        // seconds.
        const f32 t = j ? (f32)j / rate : 0;
        (*samples)[j] = IGrKeyValueAt(keyCount, times, values, t);
    }
    // The maximum is taken over the keys, not the samples, so a peak falling between two samples
    // still counts. It starts at 0, so curves with only negative keys return 0.
    f32 largest = 0;
    for (u32 i = 0; i < keyCount; ++i)
        if (values[i] > largest) largest = values[i];
    return largest;
}

void IGrGrowBox(GrVec3 *boxMin, GrVec3 *boxMax, const GrVec3 &point) {
    // Both sides are tested: a box that starts empty (+infinity / -infinity) takes its first point as both
    // its minimum and its maximum.
    if (point.x < boxMin->x) boxMin->x = point.x;
    if (point.x > boxMax->x) boxMax->x = point.x;
    if (point.y < boxMin->y) boxMin->y = point.y;
    if (point.y > boxMax->y) boxMax->y = point.y;
    if (point.z < boxMin->z) boxMin->z = point.z;
    if (point.z > boxMax->z) boxMax->z = point.z;
}

u32 IGrSampleIndex(f32 x, u32 count) {
    // The comparison is made in floats before the conversion, so a huge or infinite x cannot
    // overflow the integer. The negated test turns NaN and negative values into 0. With a count of
    // 16, 7.5 gives 8 and 40 gives 15. The count must be at least 1.
    const f32 r = std::round(x);
    if (!(r > 0)) return 0;
    return r < (f32)(count - 1) ? (u32)r : count - 1;
}

CIGrLightning::CIGrLightning(u32 transformIndex, const GrRange &life, f32 flickerRate, u32 segmentCount,
                             f32 scrollRate, f32 textureLength, f32 halfWidth, f32 jagAmplitude, u32 flags)
    : CIGrDynGeometry(transformIndex), m_flickerTimer(1 / flickerRate), m_lifeMin(life.min),
      m_lifeMax(life.max), m_flags(flags), m_flickerRate(flickerRate), m_segmentCount(segmentCount),
      m_scrollRate(scrollRate), m_textureLength(textureLength), m_halfWidth(halfWidth),
      m_jagAmplitude(jagAmplitude) {
    // One white entry keeps the colour array from being empty, as OutputVertices indexes it even
    // if no colours were set.
    m_colors.Add(0xFFFFFFFF);
}

// A path belongs to exactly one list at a time, either to its live bolt or to the spares, so
// freeing both lists releases each path once.
CIGrLightning::~CIGrLightning() {
    for (u32 i = 0; i < m_bolts.Count(); ++i) FREE(m_bolts[i].path);
    for (u32 i = 0; i < m_sparePaths.Count(); ++i) FREE(m_sparePaths[i]);
}

// The path has m_segmentCount + 2 points. Both ends are pinned to zero offset, so the drawn bolt
// meets its start and end whatever the jag. Flickering calls this again on the same memory, which
// also draws a new texture phase.
void CIGrLightning::GeneratePath(GrLightningBolt *bolt) {
    GrVec2 *path = bolt->path;
    path[0] = {0, 0};
    path[m_segmentCount + 1] = {0, 0};
    bolt->phase = IGrRandUnit();
    Displace(path, 0, m_segmentCount + 1, m_segmentCount, m_jagAmplitude);
}

void CIGrLightning::Fire(u32 source, u32 targetMask) {
    if (!targetMask) return;
    const GrLightningSource &src = m_sources[source];
    const u32 origBits = src.targetMask & targetMask;
    // No target common to the source and the allowed ones: nothing to pick.
    if (!origBits) return;
    // More bolts would pass the 16-bit vertex indices of one draw.
    if ((m_bolts.Count() + 1) * (m_segmentCount + 1) * 2 > INDEXABLE_VERTICES) return;
    u32 bits = origBits;
    // Picks one of the set bits with equal weight by clearing a random number of the lowest ones.
    // With bits 0, 1 and 3 set (1011) and a skip of 2, the mask goes 1010, then 1000, and target 3
    // is chosen. The mask is not zero here, so the remainder is defined and one bit is always
    // left.
    u32 skip = RandCrtNext() % (u32)__builtin_popcount(bits);
    while (skip--) bits &= bits - 1;
    const u32 index = MathLowBitPos(bits);
    ASSERTMSG((1u << index) & origBits, "(1 << index) & origBits");
    const GrLightningTarget &target = m_targets[index];

    GrLightningBolt bolt;
    bolt.age = 0;
    // Each end is given the direction towards the other endpoint, so hemisphere shapes open
    // towards each other.
    bolt.end = EndpointPoint(target.ep, src.ep.position - target.ep.position);
    bolt.lifetime = m_lifeMin;
    if (m_lifeMax - m_lifeMin != 0)
        bolt.lifetime += (f32)RandCrtNext() * (m_lifeMax - m_lifeMin) / RAND_CRT_MAX;
    bolt.start = EndpointPoint(src.ep, target.ep.position - src.ep.position);
    // The indices let GrLightningSetSource and GrLightningSetTarget find the bolts to move along
    // with an endpoint.
    bolt.source = source;
    bolt.target = index;
    // Paths of expired bolts are reused without resizing, since they all hold m_segmentCount + 2
    // points.
    if (m_sparePaths.Count()) {
        bolt.path = m_sparePaths.Pop();
    } else {
        bolt.path = (GrVec2 *)ALLOC((size_t)(m_segmentCount + 2) * sizeof(GrVec2));
    }
    GeneratePath(&bolt);
    m_bolts.Add(bolt);
}

bool CIGrLightning::Update(f32 elapsed, u32 sourceMask, u32 targetMask) {
    // The clamp limits how far one long frame can advance the timers and therefore how many bolts
    // it can fire.
    const f32 t = elapsed <= GR_LIGHTNING_MAX_STEP ? elapsed : GR_LIGHTNING_MAX_STEP;
    // Drops mask bits that have no source behind them: 3 sources leave 0x7. With 32 or more every
    // bit is valid, and the shift must be skipped because shifting a 32-bit value by 32 is
    // undefined.
    if (m_sources.Count() < 32) sourceMask &= (1u << m_sources.Count()) - 1;
    if (m_targets.Count() < 32) targetMask &= (1u << m_targets.Count()) - 1;

    GrVec3 boxMin = {INF, INF, INF}, boxMax = {-INF, -INF, -INF};
    // Walking from the end means a removal only disturbs indices already visited, so no bolt is
    // skipped or aged twice.
    for (u32 i = m_bolts.Count(); i-- > 0;) {
        GrLightningBolt &bolt = m_bolts[i];
        bolt.age += t;
        if (bolt.age > bolt.lifetime) {
            // The path has to be handed to the spares before its bolt is deleted, or its memory
            // would be lost.
            m_sparePaths.Add(bolt.path);
            m_bolts.DeleteUnordered(i);
            continue;
        }
    }
    for (u32 i = 0; i < m_bolts.Count(); ++i) {
        GrowByPoint(&boxMin, &boxMax, m_bolts[i].start);
        GrowByPoint(&boxMin, &boxMax, m_bolts[i].end);
    }
    // Without bolts the box is still inverted, from +infinity to -infinity, so the bound is left
    // as it was.
    if (m_bolts.Count()) IGrDynSetBoundFromBox(this, boxMin, boxMax);

    // At most one redraw happens per update: the timer restarts at a full interval instead of
    // carrying the remainder over. The rate test keeps a rate of 0 from redrawing. The texture
    // offset is shared by all bolts, while each gets its own path and phase.
    m_flickerTimer -= t;
    if (m_flickerTimer <= 0 && m_flickerRate > 0) {
        m_textureOffset = IGrRandSigned();
        m_flickerTimer = 1 / m_flickerRate;
        for (u32 i = 0; i < m_bolts.Count(); ++i) GeneratePath(&m_bolts[i]);
    }

    // The mask has 32 bits, so only the first 32 sources can fire. A source masked out keeps its
    // timer where it stood and resumes from there.
    const u32 sources = m_sources.Count() < 32 ? m_sources.Count() : 32;
    for (u32 s = sources; s-- > 0;) {
        if (!(sourceMask & (1u << s))) continue;
        m_sources[s].timer += t;
        // Fires once for each full period that has passed and keeps the remainder: a timer at 0.25
        // with a period of 0.1 fires twice and goes on from about 0.05. The minimum period applied
        // when a source is stored bounds the number of turns. Time is used up even if Fire finds
        // no target.
        while (m_sources[s].timer > m_sources[s].period) {
            m_sources[s].timer -= m_sources[s].period;
            Fire(s, targetMask);
        }
    }
    return m_bolts.Count() != 0;
}

void CIGrLightning::OutputVertices(u32 vertexCount, void *vertices, u32 vertexFvf, u32 indexCount,
                                   u16 *indices, const GrMatrix *transforms, const CIGrView *view,
                                   u32 *pretransformed, u32 drawParam) {
    const u32 n = m_segmentCount;
    ASSERTMSG(vertexFvf == Vertex::Fvf, "vertexFvf == Vertex::Fvf");
    // Each bolt has one vertex at its start, a left and right pair at each of its n inner points,
    // and one at its end.
    ASSERT(vertexCount == m_bolts.Count() * (n * 2 + 2));
    ASSERT(indexCount == m_bolts.Count() * ((n - 1) * 6 + 6));
    *pretransformed = 0;
    // The eye is the origin of view space, taken to world space and then into the space of the
    // model, where the bolt ends are stored.
    const GrVec3 eyeWorld = GrMatrixInverseTransformPoint(view->m_view, {0, 0, 0});
    const GrVec3 eye = GrMatrixInverseTransformPoint(transforms[0], eyeWorld);

    Vertex *pv = (Vertex *)vertices;
    u16 *pi = indices;
    u32 k = 0;
    for (u32 b = 0; b < m_bolts.Count(); ++b) {
        const GrLightningBolt &bolt = m_bolts[b];
        const GrVec3 d = bolt.end - bolt.start;
        f32 length = GrVec3Dot(d, d);
        length = std::sqrt(length);
        const GrVec3 u = d / length;
        // The side direction is at right angles to both the line of sight and the bolt, which
        // turns the flat ribbon towards the eye. It is worked out once from the bolt's start and
        // used along its whole length.
        GrVec3 w = GrVec3Cross(eye - bolt.start, u);
        f32 inverse = GrVec3Dot(w, w);
        MathRsqrt(&inverse);
        w = w * inverse;
        // These two axes carry the path's y and x offsets. Both are perpendicular to the bolt, and
        // their length is that of the x, y part of u, not 1.
        const GrVec3 a = {u.y, -u.x, 0}; // (0, 0, -1) x u
        const GrVec3 c = GrVec3Cross(u, a);

        f32 u0 = m_textureOffset;
        if (m_flags & GR_LIGHTNING_RANDOM_PHASE) u0 += bolt.phase;
        // The remainder keeps the scroll within one texture repeat, so precision does not suffer
        // as the bolt ages. At a rate of 2 and an age of 0.75 the remainder of -0.75 by 0.5 is
        // -0.25, giving -0.5, a whole repeat away from the full -1.5.
        if (m_scrollRate != 0) u0 += std::fmod(-bolt.age, 1 / m_scrollRate) * m_scrollRate;

        const u32 colorIndex = IGrSampleIndex(bolt.age * m_colorScale, m_colors.Count());
        ASSERT(colorIndex < m_colors.Count());
        u32 color = m_colors[colorIndex];
        // Halves all four channels at once; the mask clears the bit that each byte's shift pushes
        // into the top of the byte below.
        if (drawParam & 0x2000) color = (color >> 1) & 0x7F7F7F7F;

        // The texture advance per segment, for n + 1 segments. A bolt 6 long with n = 2 and a
        // texture length of 3 advances 2/3 each, so its end lies 2 repeats after its start.
        const f32 du = (length / (f32)(n + 1)) / m_textureLength;
        const GrVec3 sideOffset = w * m_halfWidth;
        *pv++ = {bolt.start.x, bolt.start.y, bolt.start.z, color, u0, 0.5f};
        for (u32 i = 1; i <= n; ++i) {
            const f32 t = (f32)i / (f32)(n + 1);
            const GrVec2 &p = bolt.path[i];
            // Path offsets are fractions of the bolt's length, so a long bolt swings wider than a
            // short one with the same path.
            const GrVec3 centre = bolt.start + u * (t * length) + (c * p.x + a * p.y) * length;
            const f32 tu = u0 + (f32)i * du;
            const GrVec3 left = centre + sideOffset;
            const GrVec3 right = centre - sideOffset;
            *pv++ = {left.x, left.y, left.z, color, tu, 0};
            *pv++ = {right.x, right.y, right.z, color, tu, 1};
        }
        *pv++ = {bolt.end.x, bolt.end.y, bolt.end.z, color, u0 + (f32)(n + 1) * du, 0.5f};

        *pi++ = (u16)k;
        *pi++ = (u16)(k + 2);
        *pi++ = (u16)(k + 1);
        // Joins neighbouring pairs with two triangles each; the tips before and after use one
        // triangle apiece, for 6n indices in total. With n = 2 and k = 0 the triangles are (0, 2,
        // 1), (1, 2, 3), (2, 4, 3) and (3, 4, 5).
        for (u32 j = 0; j + 2 <= n; ++j) {
            *pi++ = (u16)(k + 2 * j + 1);
            *pi++ = (u16)(k + 2 * j + 2);
            *pi++ = (u16)(k + 2 * j + 3);
            *pi++ = (u16)(k + 2 * j + 2);
            *pi++ = (u16)(k + 2 * j + 4);
            *pi++ = (u16)(k + 2 * j + 3);
        }
        *pi++ = (u16)(k + 2 * n - 1);
        *pi++ = (u16)(k + 2 * n);
        *pi++ = (u16)(k + 2 * n + 1);
        // The next bolt's first vertex. The limit in Fire keeps the largest index at 65535 or
        // less, so the 16-bit casts lose nothing.
        k += 2 * n + 2;
    }
    ASSERTMSG(pv == (Vertex *)vertices + vertexCount, "pv == (Vertex *)vertices + vertexCount");
    ASSERTMSG(pi == indices + indexCount, "pi == indices + indexCount");
}

HGrLightning GrLightningCreate(u32 transformIndex, const GrRange *life, f32 flickerRate, u32 segmentCount,
                               f32 scrollRate, f32 textureLength, f32 halfWidth, f32 jagAmplitude,
                               u32 flags) {
    ASSERT(PropIsInteractive());
    // Zero is refused because the last triangles index the vertex at 2n - 1, which needs at least
    // one inner point.
    if (!segmentCount || segmentCount > GR_LIGHTNING_MAX_SEGMENTS) {
        LogPrintfA(2, "GrLightningCreate(): refused, segment count %u\n", segmentCount);
        return nullptr;
    }
    // A bolt outliving the life maximum would read its colour beyond the curve.
    if (!(life->min <= life->max)) {
        LogPrintfA(2, "GrLightningCreate(): refused, range.min <= range.max (%g, %g)\n", (double)life->min,
                   (double)life->max);
        return nullptr;
    }
    auto *ptr = NEW(CIGrLightning)(transformIndex, *life, flickerRate, segmentCount, scrollRate,
                                   textureLength, halfWidth, jagAmplitude, flags);
    return (HGrLightning)HandleCreate(ptr, "HGrLightning", GR_GEOMETRY_ACCESS_KEY, nullptr, nullptr);
}

CIGrLightning *IGrLightningGetObject(HGrLightning lightning) {
    return LightningOf(lightning);
}

i32 GrLightningAddSource(HGrLightning lightning, u32 shape, f32 period, const GrRange &range,
                         const GrVec3 &position, u32 targetMask) {
    CIGrLightning *ptr = LightningOf(lightning);
    // The returned index is also the source's bit in the sourceMask of an update; -1 means nothing
    // was added.
    if (!ShapeAccepted("GrLightningAddSource()", shape) || !RangeAccepted("GrLightningAddSource()", range))
        return -1;
    GrLightningSource source;
    source.ep = {position, shape, SpanOf(range)};
    // The comparison is arranged so that a NaN period also becomes the minimum.
    source.period = period > GR_LIGHTNING_MIN_PERIOD ? period : GR_LIGHTNING_MIN_PERIOD;
    // Starting at a random point within the period keeps sources added together from firing in
    // step.
    source.timer = (f32)RandCrtNext() / (f32)RAND_CRT_MAX * source.period;
    source.targetMask = targetMask;
    return (i32)ptr->m_sources.Add(source);
}

i32 GrLightningAddTarget(HGrLightning lightning, u32 shape, const GrRange &range, const GrVec3 &position) {
    CIGrLightning *ptr = LightningOf(lightning);
    // Each target needs its own bit in the 32-bit target masks.
    if (ptr->m_targets.Count() >= GR_LIGHTNING_MAX_TARGETS) {
        LogPrintfA(2, "GrLightningAddTarget(): refused, m_targets.Count() < 32\n");
        return -1;
    }
    if (!ShapeAccepted("GrLightningAddTarget()", shape) || !RangeAccepted("GrLightningAddTarget()", range))
        return -1;
    GrLightningTarget target;
    target.ep = {position, shape, SpanOf(range)};
    return (i32)ptr->m_targets.Add(target);
}

void GrLightningSetSource(HGrLightning lightning, u32 index, u32 shape, f32 period, const GrRange &range,
                          const GrVec3 &position, u32 targetMask) {
    CIGrLightning *ptr = LightningOf(lightning);
    ASSERTMSG(index < ptr->m_sources.Count(), "index < m_sources.Count()");
    if (!ShapeAccepted("GrLightningSetSource()", shape) || !RangeAccepted("GrLightningSetSource()", range))
        return;
    GrLightningSource &source = ptr->m_sources[index];
    // The offset has to be taken before the endpoint is overwritten.
    const GrVec3 offset = position - source.ep.position;
    source.ep = {position, shape, SpanOf(range)};
    source.period = period > GR_LIGHTNING_MIN_PERIOD ? period : GR_LIGHTNING_MIN_PERIOD;
    // A shorter period keeps at most one period pending, so that a source does not fire a burst of every
    // period its old timer held.
    if (source.timer > source.period) source.timer = source.period;
    source.targetMask = targetMask;
    // Live bolts are shifted rather than fired again, so they keep the random point chosen within
    // the old shape. A new shape or range only shows in bolts fired later.
    for (u32 i = 0; i < ptr->m_bolts.Count(); ++i)
        if (ptr->m_bolts[i].source == index) ptr->m_bolts[i].start = ptr->m_bolts[i].start + offset;
}

void GrLightningSetTarget(HGrLightning lightning, u32 index, u32 shape, const GrRange &range,
                          const GrVec3 &position) {
    CIGrLightning *ptr = LightningOf(lightning);
    ASSERTMSG(index < ptr->m_targets.Count(), "index < m_targets.Count()");
    if (!ShapeAccepted("GrLightningSetTarget()", shape) || !RangeAccepted("GrLightningSetTarget()", range))
        return;
    GrLightningTarget &target = ptr->m_targets[index];
    const GrVec3 offset = position - target.ep.position;
    target.ep = {position, shape, SpanOf(range)};
    // Only the end follows the target; the start stays with its source.
    for (u32 i = 0; i < ptr->m_bolts.Count(); ++i)
        if (ptr->m_bolts[i].target == index) ptr->m_bolts[i].end = ptr->m_bolts[i].end + offset;
}

void GrLightningSetColors(HGrLightning lightning, u32 keyCount, const f32 *keyTimes, const u32 *keyColors) {
    CIGrLightning *ptr = LightningOf(lightning);
    if (!keyCount || !keyColors || (keyCount > 1 && !keyTimes)) {
        LogPrintfA(2, "GrLightningSetColors(): refused, %u keys\n", keyCount);
        return;
    }
    // One key needs no times. A scale of 0 makes any age read entry 0.
    if (keyCount < 2) {
        ptr->m_colors.SetCount(1);
        ptr->m_colors[0] = keyColors[0];
        ptr->m_colorScale = 0;
        return;
    }
    // min(16, floor(life maximum x 60) + 1) samples, counted in floats so that any maximum is safe.
    const f32 wanted = std::floor(ptr->m_lifeMax * COLOR_SAMPLE_RATE) + 1;
    const u32 n = wanted >= (f32)GR_LIGHTNING_MAX_COLORS ? GR_LIGHTNING_MAX_COLORS
                  : wanted >= 1                          ? (u32)wanted
                                                         : 1;
    // Places the last sample exactly at the life maximum. A maximum of 0.5 asks for 31 samples and
    // is capped at 16, so the scale is 15 / 0.5 = 30 samples per second; 0.125 gives 8 samples and
    // a scale of 56. OutputVertices multiplies a bolt's age by this same scale.
    ptr->m_colorScale = n > 1 ? (f32)(n - 1) / ptr->m_lifeMax : 0;
    ptr->m_colors.SetCount(n);
    for (u32 j = 0; j < n; ++j) {
        // Sample 0 is handled apart because the scale is 0 when there is a single sample.
        const f32 t = j ? (f32)j / ptr->m_colorScale : 0;
        ptr->m_colors[j] = IGrKeyColorAt(keyCount, keyTimes, keyColors, t, true);
    }
}

bool GrLightningUpdate(HGrLightning lightning, f32 elapsed, u32 sourceMask, u32 targetMask) {
    return LightningOf(lightning)->Update(elapsed, sourceMask, targetMask);
}
