// Lightning: jagged, flickering bolts between source points and target points. Each source fires bolts at
// its own rate towards a randomly chosen allowed target; a bolt lives a random time, its path is a
// midpoint-displacement zigzag regenerated at the flicker rate, and it is drawn as a camera-facing textured
// ribbon whose colour follows a colour curve over the bolt's age. The model system creates one effect per
// lightning path of a model, moves the sources and targets with the model's animation and updates it
// every frame; the back end reads the bolts as dynamic geometry.
//
// The random point generators, keyframe resampling and box growth here are shared with particle clouds.
// All randomness comes from RandCrtNext (0..32767), so a replay reproduces every bolt.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmatrix.h"

HANDLE_DECLARE(HGrLightning);

// A value range as callers give it. Effects store it as {min, span = max - min}.
struct GrRange {
    f32 min;
    f32 max;
};
struct GrSpan {
    f32 min;
    f32 span;
};

// Endpoint shapes of sources and targets.
constexpr u32 GR_LIGHTNING_RING = 0;       // on a circle around the position in its horizontal plane
constexpr u32 GR_LIGHTNING_HEMISPHERE = 1; // in the shell, on the half facing the bolt's other end
constexpr u32 GR_LIGHTNING_SPHERE = 2;     // in the shell
constexpr u32 GR_LIGHTNING_SHAPES = 3;

// Flags: add each bolt's random phase to its texture offset.
constexpr u32 GR_LIGHTNING_RANDOM_PHASE = 0x1;
// Only 32 targets can be addressed by the 32-bit target masks.
constexpr u32 GR_LIGHTNING_MAX_TARGETS = 32;
// A source fires at most every 10 ms.
constexpr f32 GR_LIGHTNING_MIN_PERIOD = 0.01f;
// Elapsed times above a second count as one second.
constexpr f32 GR_LIGHTNING_MAX_STEP = 1.0f;
// The colour curve is sampled 60 times a second of age, into at most 16 samples.
constexpr u32 GR_LIGHTNING_MAX_COLORS = 16;
// A bolt has 2 x segments + 2 vertices under 16-bit indices: at most this many segments.
constexpr u32 GR_LIGHTNING_MAX_SEGMENTS = 32767;

struct GrLightningEndpoint {
    GrVec3 position;
    u32 shape;
    GrSpan range;
};
struct GrLightningSource {
    GrLightningEndpoint ep;
    f32 timer;      // seconds towards the next bolt
    f32 period;     // seconds between bolts, at least GR_LIGHTNING_MIN_PERIOD
    u32 targetMask; // bit i allows target i
};
struct GrLightningTarget {
    GrLightningEndpoint ep;
};
struct GrLightningBolt {
    GrVec3 start;
    GrVec3 end;
    f32 age;      // seconds
    f32 lifetime; // seconds
    GrVec2 *path; // segment count + 2 lateral offsets along the bolt; the first and last are (0, 0)
    f32 phase;    // random, in [0, 1]
    u32 source;
    u32 target;
};

class CIGrLightning : public CIGrDynGeometry {
public:
    struct Vertex {
        static constexpr u32 Fvf = 0x109; // position, diffuse, one texture set
        f32 x, y, z;
        u32 color;
        f32 u, v;
    };

    CIGrLightning(u32 transformIndex, const GrRange &life, f32 flickerRate, u32 segmentCount, f32 scrollRate,
                  f32 textureLength, f32 halfWidth, f32 jagAmplitude, u32 flags);
    ~CIGrLightning() override;

    u32 GetFvf() const override { return Vertex::Fvf; }
    void OutputVertices(u32 vertexCount, void *vertices, u32 vertexFvf, u32 indexCount, u16 *indices,
                        const GrMatrix *transforms, const CIGrView *view, u32 *pretransformed,
                        u32 drawParam) override;
    u32 GetIndexCount() const override { return m_segmentCount * m_bolts.Count() * 6; }
    u32 GetVertexCount() const override { return (m_segmentCount + 1) * m_bolts.Count() * 2; }

    bool Update(f32 elapsed, u32 sourceMask, u32 targetMask);
    void Fire(u32 source, u32 targetMask);
    void GeneratePath(GrLightningBolt *bolt);

    TArray<GrLightningBolt> m_bolts{5};
    TArray<u32> m_colors{GR_LIGHTNING_MAX_COLORS}; // ARGB
    f32 m_colorScale = 0;                          // colour samples per second of age
    f32 m_flickerTimer;                            // seconds
    TArray<GrVec2 *> m_sparePaths{64};
    // Parameters, fixed at creation.
    f32 m_lifeMin;
    f32 m_lifeMax;
    u32 m_flags;
    f32 m_flickerRate;   // per second
    u32 m_segmentCount;  // 1 .. GR_LIGHTNING_MAX_SEGMENTS
    f32 m_scrollRate;    // texture repetitions per second, 0 for none
    f32 m_textureLength; // world units per texture repetition
    f32 m_halfWidth;
    f32 m_jagAmplitude;
    TArray<GrLightningSource> m_sources{7};
    TArray<GrLightningTarget> m_targets{10};
    f32 m_textureOffset = 0; // in [-1, 1], drawn at each flicker
};

// Null when refused: a segment count of 0 or above GR_LIGHTNING_MAX_SEGMENTS, or a life range whose
// minimum is not at most its maximum (one log line each).
HGrLightning GrLightningCreate(u32 transformIndex, const GrRange *life, f32 flickerRate, u32 segmentCount,
                               f32 scrollRate, f32 textureLength, f32 halfWidth, f32 jagAmplitude, u32 flags);
// The source's index, or -1 when its shape or range is refused (logged). Its timer starts at a random
// fraction of the period.
i32 GrLightningAddSource(HGrLightning lightning, u32 shape, f32 period, const GrRange &range,
                         const GrVec3 &position, u32 targetMask);
// The target's index, or -1 when refused (a 33rd target, a bad shape or range; logged).
i32 GrLightningAddTarget(HGrLightning lightning, u32 shape, const GrRange &range, const GrVec3 &position);
// Replaces the source's parameters and moves it; its live bolts' start points move with it. A refused shape
// or range leaves the source as it was (logged).
void GrLightningSetSource(HGrLightning lightning, u32 index, u32 shape, f32 period, const GrRange &range,
                          const GrVec3 &position, u32 targetMask);
void GrLightningSetTarget(HGrLightning lightning, u32 index, u32 shape, const GrRange &range,
                          const GrVec3 &position);
// The colour curve over a bolt's age; keyCount 0 is refused (logged).
void GrLightningSetColors(HGrLightning lightning, u32 keyCount, const f32 *keyTimes, const u32 *keyColors);
// Ages, flickers and fires; true while any bolt is alive.
bool GrLightningUpdate(HGrLightning lightning, f32 elapsed, u32 sourceMask, u32 targetMask);

CIGrLightning *IGrLightningGetObject(HGrLightning lightning);

// Random numbers of the effects, from RandCrtNext.
// r / 32767: in [0, 1].
f32 IGrRandUnit();
// r x 2 / 32767 - 1: in [-1, 1].
f32 IGrRandSigned();
// min + r x span / 32767; min without drawing when the span is 0.
f32 IGrRandInRange(const GrSpan &range);
// A point of the spherical shell {min, span} around the origin: with min 0 a point of the ball of radius
// span; with both 0 the origin.
GrVec3 IGrRandShellPoint(const GrSpan &range);
// The same point, negated when it points away from direction.
GrVec3 IGrRandShellPointFacing(const GrSpan &range, const GrVec3 &direction);

// Keys (times in seconds) read at time t: before the first key the first value, after the last the last,
// linear between; an unordered or not-a-number time never reads outside the keys.
f32 IGrKeyValueAt(u32 keyCount, const f32 *times, const f32 *values, f32 t);
// The same per 8-bit channel of ARGB colours, rounded to nearest or truncated.
u32 IGrKeyColorAt(u32 keyCount, const f32 *times, const u32 *colors, f32 t, bool roundNearest);
// Resamples keys into sampleCount samples, sample j at time j / rate, and returns the largest key value,
// not below 0. With one key the samples are emptied and that key's value returned. A second per-sample
// array of the owner whose count differs is resized to sampleCount and filled with its first element.
f32 IGrResampleKeys(u32 keyCount, const f32 *times, const f32 *values, f32 rate, u32 sampleCount,
                    TArray<f32> *samples, TArray<u32> *companion);
// Lowers the box minimum or raises the box maximum on each axis where the point lies outside. A box that
// starts at +infinity / -infinity takes the first point on both sides.
void IGrGrowBox(GrVec3 *boxMin, GrVec3 *boxMax, const GrVec3 &point);
// The nearest sample index for x = age x rate, at most count - 1 (0 for not-a-number or negative x).
u32 IGrSampleIndex(f32 x, u32 count);
