// Particle streaks: ribbons trailing behind moving pairs of points, such as the edge of a swung weapon.
// Each emitter follows two points A and B and, every drop period, leaves a cross-section (a drop) behind
// that keeps the velocity its points had, fades over the emitter's lifetime and dies; consecutive drops
// are joined into a textured quad strip whose alpha falls from the newest drop to the oldest. Streaks
// belong to models, which create them from model files and feed each emitter its points every frame; the
// back end reads the strips as dynamic geometry.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmatrix.h"

HANDLE_DECLARE(HGrStreak);

// Emitter flags (the model file's flags, masked to these bits by the model system).
constexpr u32 GR_STREAK_FULL_ALPHA = 0x1;     // no fading: every drop is drawn with alpha 255
constexpr u32 GR_STREAK_FIXED_TEXTURE = 0x2;  // the texture sticks to the drops instead of to the emitter
constexpr u32 GR_STREAK_DISTANCE_STEPS = 0x4; // steps are the distance point A moved, not seconds
// Draw-parameter bit: every channel of the strip's colour is halved.
constexpr u32 GR_STREAK_DRAW_HALF_COLOR = 0x2000;
// The strip's 16-bit indices reach at most this many vertices, two per drop of all emitters' rings.
constexpr u32 GR_STREAK_MAX_VERTICES = 65536;

// A vertex of the strips: GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, 24 bytes.
struct GrStreakVertex {
    static constexpr u32 Fvf = 0x109;
    f32 x, y, z;
    u32 color; // ARGB
    f32 u, v;
};

struct GrStreakDrop {
    GrVec3 a, b;
    GrVec3 velocityA, velocityB;
    f32 life; // 1 when left, falling to 0
    f32 mark; // the emitter's travelled value when it was left
};

// Times, periods and lifetimes are in step units: seconds, or distance with GR_STREAK_DISTANCE_STEPS.
struct GrStreakEmitter {
    u32 color = 0xFFFFFFFF; // its alpha is the strip's full alpha
    f32 timeSinceDrop = 0;
    f32 dropPeriod;
    bool firstUpdate = true;
    u32 flags;
    GrVec3 a1, b1; // the points one update ago
    GrVec3 a2, b2; // two updates ago
    f32 lifetime;
    GrVec3 boxMax, boxMin;        // of the live drops, reset at every update
    TArray<GrStreakDrop> ring{8}; // fixed capacity: ceil(lifetime / period) + 3
    u32 liveCount = 0;
    u32 oldest = 0;    // ring index of the oldest live drop
    f32 textureScale;  // texture repetitions per lifetime
    f32 travelled = 0; // step units emitted so far, one drop period per drop
};

class CIGrStreak : public CIGrDynGeometry {
public:
    explicit CIGrStreak(u32 transformIndex) : CIGrDynGeometry(transformIndex) {}
    ~CIGrStreak() override;

    u32 GetFvf() const override { return GrStreakVertex::Fvf; }
    void OutputVertices(u32 vertexCount, void *vertices, u32 vertexFvf, u32 indexCount, u16 *indices,
                        const GrMatrix *transforms, const CIGrView *view, u32 *pretransformed,
                        u32 drawParam) override;
    u32 GetIndexCount() const override;
    u32 GetVertexCount() const override { return m_totalSegments * 2; }

    TArray<GrStreakEmitter *> m_emitters{64};
    u32 m_totalSegments = 0; // live drops of all emitters
};

HGrStreak GrStreakCreate(u32 transformIndex);
// The new emitter's index. Lifetimes and periods come from model files: one that is not a finite number
// above 0, or a ring that would take the strips past GR_STREAK_MAX_VERTICES, is refused with a log line
// and -1.
i32 GrStreakAddEmitter(HGrStreak streak, f32 lifetime, f32 dropPeriod, f32 textureScale, u32 flags);
void GrStreakSetColor(HGrStreak streak, u32 emitter, const u32 *color);
// Advances the emitter by elapsed seconds to its points' new positions and velocities.
void GrStreakUpdateEmitter(HGrStreak streak, u32 emitter, f32 elapsed, const GrVec3 &positionA,
                           const GrVec3 &velocityA, const GrVec3 &positionB, const GrVec3 &velocityB);
// The bound from the union of the emitters' boxes; an effect without emitters keeps its bound.
void GrStreakUpdateBound(HGrStreak streak);
// The curve point at x in [0, 1] from p1 (x = 0) to p2 (x = 1), its tangent bent by p0.
GrVec3 GrStreakCurvePoint(f32 x, const GrVec3 &p0, const GrVec3 &p1, const GrVec3 &p2);
