// libFuzzer target for the effects as model files and the model system drive them. The first byte picks an
// effect kind from the table below; the kind reads its creation parameters, then the input is a sequence
// of operations (parameter setters, updates, draws), each an operation byte and its arguments. Parameters
// that come from model files are read as raw floats and words (not-a-number, infinities and any count
// included); what the program computes itself (elapsed times, transforms, positions, masks) is read as
// bounded values. Refusals are fine; an assertion, a crash or a sanitizer report is a finding, and so is
// a draw whose indices reach past its vertices.
#include "tests/engine/gr/grfx_fuzz.h"
#include "base/rtl/random.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlightning.h"
#include "tests/engine/gr/grfuzzbytes.h"
#include "tests/engine/gr/streakcloth_fuzz_ops.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Updates and draws per input: emitters may fill a cloud in one update, so a few of each reach every state.
constexpr u32 MAX_UPDATES = 12;
constexpr u32 MAX_DRAWS = 8;

void Check(bool condition, const char *what) {
    GrFuzzCheck(condition, "effect_fuzz", what);
}

struct Reader : GrFuzzBytes {
    u32 updates = 0;
    u32 draws = 0;

    u8 Byte() { return Take<u8>(); }
    u32 Word() { return Take<u32>(); }
    // A file's float: any bits.
    f32 Raw() { return Take<f32>(); }
    GrRange RawRange() {
        const f32 min = Raw();
        return {min, Raw()};
    }
    // A value the program computes: within +-128 in steps of 1/256.
    f32 Small() { return (f32)Take<i16>() / 256; }
    GrVec3 SmallVec() {
        const f32 x = Small(), y = Small();
        return {x, y, Small()};
    }
    // Seconds between frames: 0 to 4 in steps of 1/64.
    f32 Elapsed() { return (f32)Byte() / 64; }
    GrMatrix Transform() {
        GrMatrix m = GrMatrixIdentity();
        const u8 kind = Byte();
        if (kind & 1) {
            const f32 angle = Small();
            m.m[0] = m.m[5] = std::cos(angle);
            m.m[1] = -std::sin(angle);
            m.m[4] = std::sin(angle);
            m.flags |= GR_MATRIX_ROTATION;
        }
        if (kind & 2) {
            const f32 scale = 0.25f + (f32)Byte() / 64;
            for (u32 i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) m.m[i] *= scale;
            m.flags |= GR_MATRIX_SCALE;
        }
        const GrVec3 t = SmallVec();
        m.m[3] = t.x;
        m.m[7] = t.y;
        m.m[11] = t.z;
        return m;
    }
};

// Draws the geometry as the back end would, with the draw flags the input picks.
void Draw(CIGrDynGeometry *geometry, Reader *in) {
    if (in->draws++ >= MAX_DRAWS) return;
    static const u32 s_drawParams[] = {0, GR_CLOUD_DRAW_HALF_COLOR, 0x20000,
                                       0x80000 | GR_CLOUD_DRAW_HALF_COLOR};
    const u32 drawParam = s_drawParams[in->Byte() % 4];
    const GrMatrix transform = in->Transform();
    const u32 vertexCount = geometry->GetVertexCount(), indexCount = geometry->GetIndexCount();
    Check(geometry->GetFvf() == 0x109, "format");
    std::vector<u8> vertices((size_t)vertexCount * 24 + 1);
    std::vector<u16> indices(indexCount + 1);
    u32 pretransformed = 2;
    geometry->OutputVertices(vertexCount, vertices.data(), 0x109, indexCount, indices.data(), &transform,
                             FxFuzzView(), &pretransformed, drawParam);
    Check(pretransformed <= 1, "pre-transformed flag");
    for (u32 i = 0; i < indexCount; ++i) Check(indices[i] < vertexCount, "index past the vertices");
}

// Clouds.
void *CloudCreate(Reader *in) {
    const f32 size = in->Raw();
    const GrVec3 force = in->SmallVec(), acceleration = in->SmallVec();
    const f32 drag = in->Raw();
    const GrRange lifetime = in->RawRange();
    const f32 probability = in->Raw();
    return GrCloudCreate(0, size, force, acceleration, drag, lifetime, probability, nullptr, in->Byte() & 3);
}

void CloudOperate(void *effect, Reader *in) {
    HGrCloud cloud = (HGrCloud)effect;
    CIGrCloud *ptr = IGrCloudGetObject(cloud);
    switch (in->Byte() % 10) {
    case 0: {
        const u32 shape = in->Byte() % (GR_CLOUD_SHAPES + 1);
        const f32 period = in->Raw();
        const GrRange extent = in->RawRange();
        const GrVec3 base = in->SmallVec();
        const GrRange path = in->RawRange(), radial = in->RawRange(), random = in->RawRange();
        GrCloudAddEmitter(cloud, shape, period, extent, base, path, radial, random, in->RawRange());
        break;
    }
    case 1:
        FxFuzzSetWorld(in->Transform());
        GrCloudSetEmitterTransform(cloud, in->Byte() % 4);
        break;
    case 2: {
        if (!ptr->m_emitters.Count()) break;
        const u32 emitter = in->Byte() % ptr->m_emitters.Count();
        const u32 count = in->Byte() % 4;
        u32 submodels[3];
        for (u32 &s : submodels) s = in->Byte() % 4; // the fake model has two submodels
        GrCloudSetEmitterModel(cloud, emitter, in->Byte() & 1 ? FxFuzzModel() : nullptr, count,
                               count ? submodels : nullptr);
        break;
    }
    case 3:
    case 4: {
        const bool color = !(in->Byte() & 1);
        const u32 count = in->Byte() % 5;
        f32 times[4];
        u32 colors[4];
        f32 scales[4];
        for (u32 i = 0; i < 4; ++i) {
            times[i] = in->Raw();
            colors[i] = in->Word();
            scales[i] = in->Raw();
        }
        if (color) {
            GrCloudSetColorRamp(cloud, count, times, colors);
        } else {
            GrCloudSetScaleRamp(cloud, count, times, scales);
        }
        break;
    }
    case 5: {
        const u32 columns = in->Byte(), rows = in->Byte(), start = in->Word(), frames = in->Word() % 70000;
        GrCloudSetTextureAnimation(cloud, columns, rows, start, frames, in->Raw());
        break;
    }
    case 6: {
        const u32 count = in->Byte() % 4;
        GrPlane planes[3];
        u32 types[3];
        f32 damping[3];
        for (u32 i = 0; i < 3; ++i) {
            planes[i] = {in->Raw(), in->Raw(), in->Raw(), in->Raw()};
            types[i] = in->Byte() % (GR_CLOUD_OBSTACLE_TYPES + 1);
            damping[i] = in->Raw();
        }
        GrCloudSetObstacles(cloud, count, planes, types, damping);
        break;
    }
    case 7: {
        if (in->updates++ >= MAX_UPDATES) break;
        const f32 elapsed = in->Elapsed();
        const u32 bits = in->Byte();
        const u32 flags[4] = {bits & 1, bits & 2, bits & 4, bits & 8};
        GrCloudUpdate(cloud, elapsed, nullptr, (bits >> 4) % 5, flags);
        break;
    }
    case 8: GrCloudStop(cloud); break;
    default: Draw(ptr, in); break;
    }
}

CIGrDynGeometry *CloudGeometry(void *effect) {
    return IGrCloudGetObject((HGrCloud)effect);
}

// Lightning.
void *LightningCreate(Reader *in) {
    const GrRange life = in->RawRange();
    const f32 flicker = in->Raw();
    const u32 segments = in->Take<u16>();
    const f32 scroll = in->Raw(), length = in->Raw(), halfWidth = in->Raw(), jag = in->Raw();
    return GrLightningCreate(0, &life, flicker, segments, scroll, length, halfWidth, jag, in->Byte());
}

void LightningOperate(void *effect, Reader *in) {
    HGrLightning lightning = (HGrLightning)effect;
    CIGrLightning *ptr = IGrLightningGetObject(lightning);
    switch (in->Byte() % 7) {
    case 0:
    case 2: {
        const bool add = !ptr->m_sources.Count() || in->Byte() & 1;
        const u32 index = add ? 0 : in->Byte() % ptr->m_sources.Count();
        const u32 shape = in->Byte() % (GR_LIGHTNING_SHAPES + 1);
        const f32 period = in->Raw();
        const GrRange range = in->RawRange();
        const GrVec3 position = in->SmallVec();
        const u32 mask = in->Word();
        if (add) {
            GrLightningAddSource(lightning, shape, period, range, position, mask);
        } else {
            GrLightningSetSource(lightning, index, shape, period, range, position, mask);
        }
        break;
    }
    case 1:
    case 3: {
        const bool add = !ptr->m_targets.Count() || in->Byte() & 1;
        const u32 index = add ? 0 : in->Byte() % ptr->m_targets.Count();
        const u32 shape = in->Byte() % (GR_LIGHTNING_SHAPES + 1);
        const GrRange range = in->RawRange();
        const GrVec3 position = in->SmallVec();
        if (add) {
            GrLightningAddTarget(lightning, shape, range, position);
        } else {
            GrLightningSetTarget(lightning, index, shape, range, position);
        }
        break;
    }
    case 4: {
        const u32 count = in->Byte() % 5;
        f32 times[4];
        u32 colors[4];
        for (u32 i = 0; i < 4; ++i) {
            times[i] = in->Raw();
            colors[i] = in->Word();
        }
        GrLightningSetColors(lightning, count, times, colors);
        break;
    }
    case 5: {
        if (in->updates++ >= MAX_UPDATES) break;
        const f32 elapsed = in->Elapsed();
        const u32 sources = in->Word();
        GrLightningUpdate(lightning, elapsed, sources, in->Word());
        break;
    }
    default: Draw(ptr, in); break;
    }
}

CIGrDynGeometry *LightningGeometry(void *effect) {
    return IGrLightningGetObject((HGrLightning)effect);
}

void CloseHandle(void *effect) {
    HandleClose(effect);
}

// One effect kind: its creation from the input (null when refused), one operation read from the input, its
// dynamic geometry, and its end. Particle streaks and cloth join the table as further rows.
struct FxFuzzKind {
    const char *name;
    void *(*create)(Reader *in);
    void (*operate)(void *effect, Reader *in);
    CIGrDynGeometry *(*geometry)(void *effect);
    void (*destroy)(void *effect);
    // Kinds whose entry consumes the rest of the input itself (streakcloth_fuzz_ops.h) set only this.
    void (*run)(const u8 *data, size_t size);
};

const FxFuzzKind s_kinds[] = {
    {"cloud", CloudCreate, CloudOperate, CloudGeometry, CloseHandle, nullptr},
    {"lightning", LightningCreate, LightningOperate, LightningGeometry, CloseHandle, nullptr},
    {"streak", nullptr, nullptr, nullptr, nullptr, StreakFuzzRun},
    {"cloth", nullptr, nullptr, nullptr, nullptr, ClothFuzzRun},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size) return 0;
    RandCrtSeed(RAND_CRT_DEFAULT_SEED);
    FxFuzzSetWorld(GrMatrixIdentity());
    Reader in = {{data, size}};
    const FxFuzzKind &kind = s_kinds[in.Byte() % (sizeof(s_kinds) / sizeof(s_kinds[0]))];
    if (kind.run) {
        kind.run(in.data, in.size);
        return 0;
    }
    void *effect = kind.create(&in);
    if (!effect) return 0;
    while (in.size) kind.operate(effect, &in);
    in.draws = 0;
    Draw(kind.geometry(effect), &in);
    kind.destroy(effect);
    return 0;
}
