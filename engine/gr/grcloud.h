// Particle clouds: dynamic geometry whose vertices are camera-facing triangles or quads, one per particle.
// Model effects create clouds, add emitters, move the emitters with the model, advance the cloud every
// frame and stop it when the effect ends; the render queue draws a cloud like any dynamic geometry of a
// model, asking it for vertices at each draw. Emitters lay their particles along the Hermite path between
// the emitter's previous and current positions, so a fast-moving emitter leaves an even trail.
//
// All randomness comes from RandCrtNext (0..32767), so a replay reproduces every particle. Parameters come
// from model files: creation and setters refuse bad ones with a log line instead of asserting.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmatrix.h"

HANDLE_DECLARE(HGrCloud);

class CIGrModel;

// Flags.
constexpr u32 GR_CLOUD_QUAD_GEOMETRY = 0x1; // quads instead of triangles
constexpr u32 GR_CLOUD_FLAT_ROTATED = 0x2;  // quads flat in the world x-y plane, in one of 16 turns

// Emitter shapes.
constexpr u32 GR_CLOUD_RING = 0;
constexpr u32 GR_CLOUD_SEGMENT = 1;
constexpr u32 GR_CLOUD_MODEL_SURFACE = 2;
constexpr u32 GR_CLOUD_RECTANGLE = 3;
constexpr u32 GR_CLOUD_BALL = 4;
constexpr u32 GR_CLOUD_SHAPES = 5;

// Obstacle types.
constexpr u32 GR_CLOUD_BOUNCE = 0;
constexpr u32 GR_CLOUD_SLIDE = 1;
constexpr u32 GR_CLOUD_STICK = 2;
constexpr u32 GR_CLOUD_KILL = 3;
constexpr u32 GR_CLOUD_OBSTACLE_TYPES = 4;

// Four vertices a quad under 16-bit indices: no cloud holds more particles. Births beyond are dropped.
constexpr u32 GR_CLOUD_MAX_PARTICLES = 16384;
// Particles an emitter may reserve room for.
constexpr u32 GR_CLOUD_EMITTER_RESERVE = 128;
// The ramp tables: 60 samples a second of the longest lifetime, at most 256.
constexpr u32 GR_CLOUD_MAX_RAMP_SAMPLES = 256;
// Frames of a texture animation (the cells of a 256 x 256 sheet).
constexpr u32 GR_CLOUD_MAX_FRAMES = 65536;
// Draw flags: any of these is a blended draw, whose particles are sorted far to near; the other halves
// the colours.
constexpr u32 GR_CLOUD_DRAW_BLENDED = 0xe0000;
constexpr u32 GR_CLOUD_DRAW_HALF_COLOR = 0x2000;

struct CloudVertex {
    static constexpr u32 Fvf = 265; // position, diffuse, one texture set
    f32 x, y, z;
    u32 color; // ARGB
    f32 u, v;
};

struct GrCloudEmitter {
    u32 shape;
    f32 time;   // accumulated seconds; starts at the period, so the first update emits
    f32 period; // seconds between particles, above 0
    GrSpan extent;
    GrVec3 baseVelocity;
    GrSpan pathSpeed;
    GrSpan radialSpeed;
    GrSpan randomVelocity;
    GrSpan particleMass; // minimum above 0
    GrVec3 prevPosition;
    GrVec3 prevVelocity;
    CIGrModel *model; // with a reference, or null
    TArray<u32> submodels{4};
    // Its translation is the emitter's position; its first two rows are the axes the shapes use.
    GrMatrix transform;
};

// 13 words.
struct GrCloudParticle {
    GrVec3 position;
    GrVec3 velocity;
    GrVec3 acceleration;
    f32 inverseMass;
    f32 age;      // seconds
    f32 lifetime; // seconds
    u32 rotation; // 0..15, the turn of a flat quad
};

// 24 bytes. Points with a x + b y + c z + d > 0 are in front.
struct GrCloudObstacle {
    GrPlane plane;
    u32 type;
    f32 damping;
};

struct GrCloudTextureAnimation {
    u32 columns;
    u32 rows;
    u32 startCell;
    u32 frameCount;
    f32 framesPerSecond;
    TArray<GrVec2> frames{64}; // four (u, v) pairs per frame
};

class CIGrCloud : public CIGrDynGeometry {
public:
    CIGrCloud(u32 transformIndex, f32 particleSize, const GrVec3 &force, const GrVec3 &acceleration, f32 drag,
              const GrRange &particleLifetime, u32 rebirthProbability, CIGrCloud *rebirthCloud, u32 flags);
    ~CIGrCloud() override;

    u32 GetFvf() const override { return CloudVertex::Fvf; }
    void OutputVertices(u32 vertexCount, void *vertices, u32 vertexFvf, u32 indexCount, u16 *indices,
                        const GrMatrix *transforms, const CIGrView *view, u32 *pretransformed,
                        u32 drawParam) override;
    u32 GetIndexCount() const override {
        return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0;
    }
    u32 GetVertexCount() const override {
        return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() : 3 * m_particleArray.Count();
    }

    bool Update(f32 elapsed, u32 flagCount, const u32 *flags);
    // Advances particles from index first by t seconds, extending the box by the survivors.
    void Advance(u32 first, f32 t, GrVec3 *boxMin, GrVec3 *boxMax);
    void Emit(GrCloudEmitter *emitter, f32 dt, GrVec3 *boxMin, GrVec3 *boxMax);
    // Sorts the particles far to near along the axis (cloud space).
    void SortByDepth(const GrVec3 &axis);
    void ClearEmitters();
    // The longest lifetime of the cloud's particles.
    f32 LongestLifetime() const { return m_particleLifetime.min + m_particleLifetime.span; }
    // Ramp table size and rate for the longest lifetime.
    void RampSize(u32 *count, f32 *rate) const;

    bool m_started = false;
    GrVec3 m_force;        // divided by each particle's mass
    GrVec3 m_acceleration; // applied as it is
    f32 m_drag;
    GrSpan m_particleLifetime;
    u32 m_rebirthProbability;  // round(probability x 32767); kept, not simulated
    CIGrCloud *m_rebirthCloud; // with a reference, or null
    u32 m_flags;
    GrCloudTextureAnimation *m_textureAnimation = nullptr;
    TArray<GrCloudEmitter *> m_emitters{4};
    TArray<GrCloudParticle> m_particleArray{64};
    TArray<GrCloudObstacle> m_obstacles{4};
    TArray<u32> m_colors{16}; // ARGB; one entry, or one per ramp sample
    TArray<f32> m_scales{16}; // empty, or one per ramp sample
    f32 m_particleSize;       // the size without a scale table, else the largest scale key
    f32 m_sampleRate = 0;     // ramp samples per second of age
    TArray<f32> m_sortKeys{64};
};

// Null (one log line) when the lifetime minimum is not above 0 or above the maximum, or a probability
// comes without a rebirth cloud.
HGrCloud GrCloudCreate(u32 transformIndex, f32 particleSize, const GrVec3 &force, const GrVec3 &acceleration,
                       f32 drag, const GrRange &particleLifetime, f32 rebirthProbability,
                       HGrCloud rebirthCloud, u32 flags);
// The emitter's index, or -1 (one log line) for a shape above 4, a period not above 0, a mass minimum not
// above 0 or a range whose minimum is above its maximum. Reserves particle room for it.
i32 GrCloudAddEmitter(HGrCloud cloud, u32 shape, f32 period, const GrRange &extent,
                      const GrVec3 &baseVelocity, const GrRange &pathSpeed, const GrRange &radialSpeed,
                      const GrRange &randomVelocity, const GrRange &particleMass);
// Copies the top of the world transform stack into the emitter; out-of-range indices are ignored.
void GrCloudSetEmitterTransform(HGrCloud cloud, u32 emitter);
// The model whose surface a model-surface emitter emits from, and the submodels to choose among. 0, or
// submodelCount when refused.
u32 GrCloudSetEmitterModel(HGrCloud cloud, u32 emitter, HGrModel model, u32 submodelCount,
                           const u32 *submodels);
void GrCloudSetColorRamp(HGrCloud cloud, u32 keyCount, const f32 *keyTimes, const u32 *keyColors);
void GrCloudSetScaleRamp(HGrCloud cloud, u32 keyCount, const f32 *keyTimes, const f32 *keyScales);
// Refused (one log line) with 0 columns, rows or frames, or more than GR_CLOUD_MAX_FRAMES frames. Sets
// GR_CLOUD_QUAD_GEOMETRY.
void GrCloudSetTextureAnimation(HGrCloud cloud, u32 columns, u32 rows, u32 startCell, u32 frameCount,
                                f32 framesPerSecond);
// Replaces the obstacles; refused (one log line) when a type is above 3.
void GrCloudSetObstacles(HGrCloud cloud, u32 count, const GrPlane *planes, const u32 *types,
                         const f32 *dampingFactors);
// Advances the cloud; 1 while particles exist, else 0. The wind is not used.
u32 GrCloudUpdate(HGrCloud cloud, f32 elapsed, const GrVec3 *wind, u32 flagCount, const u32 *enableFlags);
// Removes every emitter and returns the longest remaining particle life in seconds (0 without particles).
f32 GrCloudStop(HGrCloud cloud);
// The longest remaining particle life in seconds (0 without particles); the emitters stay.
f32 GrCloudGetTimeLeft(HGrCloud cloud);

CIGrCloud *IGrCloudGetObject(HGrCloud cloud);
