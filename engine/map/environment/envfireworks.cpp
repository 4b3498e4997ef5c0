/*
 * Runs a fireworks show whose particles are simulated on the CPU and drawn as quads facing the
 * viewer. Launcher timers create shells, shells add particles to rows, and each update ages and
 * moves the particles and rewrites every row's geometry, which one model draws with a material per
 * row. A single directional light serves the whole show: one particle at a time carries it and
 * gives it back when it expires. The row texture names and the count of live shells are shared by
 * all shows, not kept per show.
 */
#include "engine/map/environment/envfireworks.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr f32 PI = 3.14159265358979323846f;
constexpr u32 VERTEX_FORMAT = 0x109; // position, colour, one texture coordinate
constexpr u32 LAYER_FLAGS = 482;     // clamped, modulated by the vertex colour and alpha
constexpr u32 MATERIAL_FLAGS = 448;
constexpr f32 LIGHT_FACTOR = 2.0f;
// Spaces the smoke puffs at a fortieth of the flight, so a rising shell leaves at most about 40.
constexpr f32 PUFF_INTERVAL = ENV_FIREWORKS_FLIGHT_TIME / 40;

// The bounds from which EnvFireworksUpdate draws a launcher's interval, in seconds.
struct Launcher {
    f32 longest, shortest;
};
constexpr Launcher LAUNCHERS[ENV_FIREWORKS_LAUNCHERS] = {{5.0f, 1.0f}, {3.0f, 0.25f}, {3.0f, 0.5f}};

// Opaque ARGB colours; any nonzero palette value picks the second set. PaletteColor draws with %
// 6, which must match the row length.
constexpr u32 PALETTES[2][6] = {
    {0xFF10F7FF, 0xFF0096E9, 0xFF00D3FF, 0xFFEE4500, 0xFFC82900, 0xFFF79E00},
    {0xFF21875A, 0xFF07FFE6, 0xFF4CC83F, 0xFF298906, 0xFF2CB983, 0xFFA36990},
};

constexpr u32 ROW_NAME_CHARS = 260;
struct RowInfo {
    u32 op;
    wchar texture[ROW_NAME_CHARS];
};
// The op of each row is fixed. The texture name is overwritten by every EnvFireworksCreate, so it
// tells of the latest show only.
RowInfo s_rows[ENV_FIREWORKS_ROWS] = {{4, {}}, {4, {}}, {7, {}}, {4, {}}};
// Counted by the shell base class from construction to destruction, so it also includes a shell
// that EnvFireworksLaunch is about to drop.
u32 s_liveShells = 0;

// Written straight into the locked vertex memory, so the order and size of the fields must agree
// with VERTEX_FORMAT.
struct Vertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

MathVec3 Add(const MathVec3 &a, const MathVec3 &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
MathVec3 Scale(const MathVec3 &a, f32 s) {
    return {a.x * s, a.y * s, a.z * s};
}
f32 Dot(const MathVec3 &a, const MathVec3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
MathVec3 Normalized(const MathVec3 &v) {
    MathVec3 out;
    MathNormalize3d(&out, v);
    return out;
}

u32 PaletteColor(const EnvFireworks *fireworks) {
    return PALETTES[fireworks->palette ? 1 : 0][RandCrtNext() % 6];
}

// Velocity, acceleration and age start at zero, and the caller sets a velocity afterwards if it
// wants one. fadeIn and hold are fractions of the lifetime, not seconds: 0.1 of a 2 second star is
// 0.2 seconds.
EnvFireworksParticle Particle(const MathVec3 &at, f32 lifetime, f32 startSize, f32 endSize, u32 color,
                              f32 fadeIn, f32 hold) {
    EnvFireworksParticle p{};
    p.position = at;
    p.lifetime = lifetime;
    p.startSize = startSize;
    p.endSize = endSize;
    p.color = color;
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

// Adds one large white particle that may carry the light, then returns false, so the shell is gone
// after its first update while the particle lives on.
class SkyFlash : public EnvFireworksShell {
public:
    explicit SkyFlash(EnvFireworks *owner) : EnvFireworksShell(owner) {}
    bool Update(f32) override {
        EnvFireworksAddParticle(m_owner, 0,
                                Particle(EnvFireworksSkyPoint(), 0.6f, 250, 5000, 0xFFFFFFFF, 0.1f, 0), true);
        return false;
    }
};

// Climbs in a straight line from height 0 to a point in the sky, leaving puffs, then bursts once
// as a ring or a sphere. Up is negative z, so z falls during the climb.
class Shell : public EnvFireworksShell {
public:
    Shell(EnvFireworks *owner, bool ring) : EnvFireworksShell(owner), m_ring(ring) {
        m_burst = EnvFireworksSkyPoint();
        m_start = {m_burst.x, m_burst.y, 0};
    }
    bool Update(f32 elapsedSeconds) override {
        m_elapsed += elapsedSeconds;
        const f32 t = std::min(m_elapsed / ENV_FIREWORKS_FLIGHT_TIME, 1.0f);
        // start + (burst - start) * t, with t held at 1 so that a long frame does not carry the
        // shell past its burst point.
        const MathVec3 position = Add(m_start, Scale(Add(m_burst, Scale(m_start, -1)), t));
        m_puffTimer += elapsedSeconds;
        if (m_puffTimer > PUFF_INTERVAL) {
            // Reset to zero instead of reduced by the interval, so an update adds at most one puff
            // however long the frame was.
            m_puffTimer = 0;
            EnvFireworksAddParticle(m_owner, 2, Particle(position, 2.0f, 100, 2000, 0x30FFFFFF, 0.1f, 0.4f),
                                    false);
        }
        if (m_elapsed < ENV_FIREWORKS_FLIGHT_TIME) return true;
        if (m_ring)
            RingBurst();
        else
            SphereBurst();
        return false;
    }

private:
    void RingBurst() {
        // One random number drives both the speed of the stars and the size of the flash, so a
        // faster ring has a bigger flash. For 0.5 the speed is 1850 and the flash grows to 5000 *
        // 1.15 = 5750.
        const f32 r = RandFloat();
        const f32 speed = 1200 + (2500 - 1200) * r;
        const MathVec3 axis = Normalized(EnvFireworksRandomVector());
        EnvFireworksAddParticle(m_owner, 0,
                                Particle(m_burst, 0.6f, 250, 5000 * (0.8f + 0.7f * r), 0xFFFFFFFF,
                                         RandFloatRange(0.05f, 0.15f), RandFloatRange(0, 0.6f)),
                                false);
        const u32 color = PaletteColor(m_owner);
        for (u32 i = 0; i < ENV_FIREWORKS_RING_STARS; ++i) {
            EnvFireworksParticle star = Particle(m_burst, 2.0f, 100, 500, color, 0.1f, 0.3f);
            // The last star has no size and no velocity. It stays unseen at the burst point and is
            // the only one offered the light, so the glow comes from the centre and lasts as long
            // as the star does.
            if (i + 1 == ENV_FIREWORKS_RING_STARS) {
                star.startSize = star.endSize = 0;
                EnvFireworksAddParticle(m_owner, 0, star, true);
                break;
            }
            MathVec3 d = Normalized(EnvFireworksRandomVector());
            // A direction close to the axis would leave almost nothing once its part along the
            // axis is removed, so it is drawn again.
            if (Dot(d, axis) >= 0.95f) d = Normalized(EnvFireworksRandomVector());
            // Removing the part along the axis puts every direction into one plane, which makes
            // the ring. With a dot product of 0.6 a length of 0.8 remains; normalising restores 1,
            // so all stars get the same speed.
            star.velocity = Scale(Normalized(Add(d, Scale(axis, -Dot(d, axis)))), speed);
            EnvFireworksAddParticle(m_owner, 0, star, false);
        }
    }
    // Works like the ring but uses row 1, and without the projection: equal speeds in random
    // directions form a growing sphere. The last star is again the unseen light carrier.
    void SphereBurst() {
        const u32 color = PaletteColor(m_owner);
        for (u32 i = 0; i < ENV_FIREWORKS_SPHERE_STARS; ++i) {
            EnvFireworksParticle star = Particle(m_burst, 2.0f, 100, 1000, color, 0.1f, 0.3f);
            if (i + 1 == ENV_FIREWORKS_SPHERE_STARS) {
                star.startSize = star.endSize = 0;
                EnvFireworksAddParticle(m_owner, 1, star, true);
                break;
            }
            star.velocity = Scale(Normalized(EnvFireworksRandomVector()), 2000);
            EnvFireworksAddParticle(m_owner, 1, star, false);
        }
    }

    bool m_ring;
    MathVec3 m_start{}, m_burst{};
    f32 m_elapsed = 0, m_puffTimer = 0;
};

// Darkens the light and clears the mark, so that the next willing particle can take it.
void DropLight(EnvFireworks *fireworks) {
    GrLightSetDiffuse(fireworks->light, 0xFF000000, 0);
    fireworks->lightCarried = 0;
}

// Ages and moves every particle, removes the expired ones and recomputes the bounding box that
// Fill passes on with the vertices.
void Simulate(EnvFireworks *fireworks, f32 elapsed) {
    bool any = false;
    MathVec3 lo{}, hi{};
    for (EnvFireworksRow &row : fireworks->rows) {
        // Runs backwards so that a removal cannot make the loop skip a particle: whatever moves
        // into the gap has already been handled.
        for (u32 i = row.particles.Count(); i-- > 0;) {
            EnvFireworksParticle &p = row.particles[i];
            p.age += elapsed;
            if (p.age > p.lifetime) {
                // Must come before the removal, because p refers to the array slot that is about
                // to be given up.
                if (p.lightCarrier) DropLight(fireworks);
                row.particles.DeleteUnordered(i);
                continue;
            }
            // Uses the velocity from before this step plus half the acceleration, which is exact
            // for constant acceleration. Updating the velocity first would count the acceleration
            // too much.
            p.position = Add(p.position, Scale(Add(p.velocity, Scale(p.acceleration, 0.5f * elapsed)), elapsed));
            p.velocity = Add(p.velocity, Scale(p.acceleration, elapsed));
            // The first live particle seeds the box; starting from the zero values would always
            // stretch it to the origin. With no particles the box stays zero.
            if (!any) {
                lo = hi = p.position;
                any = true;
            }
            lo = {std::min(lo.x, p.position.x), std::min(lo.y, p.position.y), std::min(lo.z, p.position.z)};
            hi = {std::max(hi.x, p.position.x), std::max(hi.y, p.position.y), std::max(hi.z, p.position.z)};
        }
    }
    fireworks->boxMin = lo;
    fireworks->boxMax = hi;
}

// Writes four vertices and six indices per particle. right and up arrive at half length, so a size
// n gives a quad n wide and n high.
void Fill(EnvFireworks *fireworks, const MathVec3 &right, const MathVec3 &up) {
    for (EnvFireworksRow &row : fireworks->rows) {
        const u32 count = row.particles.Count();
        auto *vertices = (Vertex *)GrDynasetLockVertices(row.dynaset, count * 4);
        for (u32 i = 0; i < count; ++i) {
            const EnvFireworksParticle &p = row.particles[i];
            const f32 j = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
            // Size runs linearly over the lifetime: a puff from 100 to 2000 is 1050 at half its
            // life.
            const f32 n = p.startSize + j * (p.endSize - p.startSize);
            const f32 a = EnvFireworksOpacity(j, p.fadeIn, p.hold);
            // Scales the colour's own alpha by the opacity in whole numbers. For alpha 0x30 (48)
            // and opacity 0.5: floor(127.5) = 127, and 48 * 127 / 255 gives 23.
            const u32 alpha = (p.color >> 24) * (u32)std::floor(std::clamp(a, 0.0f, 1.0f) * 255) / 255;
            const u32 color = alpha << 24 | (p.color & 0x00FFFFFF);
            const MathVec3 r = Scale(right, n), u = Scale(up, n);
            const f32 corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            const f32 uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (u32 c = 0; c < 4; ++c) {
                const MathVec3 at = Add(p.position, Add(Scale(r, corner[c][0]), Scale(u, corner[c][1])));
                vertices[i * 4 + c] = {at.x, at.y, at.z, color, uv[c][0], uv[c][1]};
            }
            if (p.lightCarrier) {
                // The light shines from the particle towards the origin. Its strength follows the
                // particle's opacity, up to LIGHT_FACTOR, so it fades along with it.
                MathVec3 direction = Normalized(Scale(p.position, -1));
                GrLightSetDirection(fireworks->light, {direction.x, direction.y, direction.z}, false);
                GrLightSetDiffuse(fireworks->light, 0xFF000000 | (p.color & 0x00FFFFFF), LIGHT_FACTOR * a);
            }
        }
        const MathVec3 &lo = fireworks->boxMin, &hi = fireworks->boxMax;
        GrDynasetUnlockVertices(row.dynaset, {lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z});
        u16 *indices = GrDynasetLockIndices(row.dynaset, count * 6);
        for (u32 i = 0; i < count; ++i) {
            // The indices are 16 bits wide and each particle takes four vertices, so this
            // numbering holds for up to 16384 particles in a row.
            const u16 o = (u16)(i * 4);
            // Two triangles, 0-1-3 and 3-1-2, which share the diagonal from corner 1 to corner 3.
            const u16 quad[6] = {o, (u16)(o + 1), (u16)(o + 3), (u16)(o + 3), (u16)(o + 1), (u16)(o + 2)};
            for (u32 k = 0; k < 6; ++k) indices[i * 6 + k] = quad[k];
        }
        GrDynasetUnlockIndices(row.dynaset);
    }
}

} // namespace

EnvFireworksShell::EnvFireworksShell(EnvFireworks *owner) : m_owner(owner) {
    ++s_liveShells;
}

EnvFireworksShell::~EnvFireworksShell() {
    --s_liveShells;
}

// Builds the light, then geometry and a material for each row, then the model that joins them. The
// caller owns the result and ends it with EnvFireworksDestroy.
EnvFireworks *EnvFireworksCreate(const wchar *texture0, const wchar *texture1, const wchar *texture2,
                                 const wchar *texture3, const wchar *soundName, u32 alternatePalette) {
    auto *fireworks = new EnvFireworks;
    fireworks->palette = alternatePalette;
    const wchar *names[ENV_FIREWORKS_ROWS] = {texture0, texture1, texture2, texture3};
    fireworks->light = GrLightCreate(GR_LIGHT_DIRECTIONAL, 0xFF000000, 0);
    GrLightSetDirection(fireworks->light, {0, 0, 1}, false);
    HGrMaterial materials[ENV_FIREWORKS_ROWS];
    HGrDynaset geometry[ENV_FIREWORKS_ROWS];
    for (u32 row = 0; row < ENV_FIREWORKS_ROWS; ++row) {
        StrCopy(s_rows[row].texture, names[row] ? names[row] : u"", ROW_NAME_CHARS);
        fireworks->rows[row].dynaset = GrDynasetCreate(VERTEX_FORMAT, 0);
        geometry[row] = fireworks->rows[row].dynaset;
        HGrTexture texture = names[row] && names[row][0] ? GrTextureLoad(names[row], 0) : nullptr;
        // A row without a usable texture gets plain white, so its quads take their look from the
        // vertex colour alone.
        if (!texture) texture = GrTextureCreateSolidColor(0xFFFFFFFF);
        const u32 op = s_rows[row].op, flags = LAYER_FLAGS;
        const i32 transform = -1;
        materials[row] = GrMaterialCreate(1, &texture, &op, &flags, nullptr, &transform, MATERIAL_FLAGS,
                                          op == 7 ? 9 : 10);
        // Closes this function's own handle once the material has been built from the texture. The
        // materials are treated the same way after the model is built.
        HandleClose(texture);
    }
    fireworks->model = GrModelCreate(ENV_FIREWORKS_ROWS, (const void *const *)geometry, materials, nullptr,
                                      nullptr);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(fireworks->model, 0);
    for (HGrMaterial material : materials) HandleClose(material);
    if (soundName && soundName[0]) fireworks->sound = SndPlay(soundName, 1);
    return fireworks;
}

// Accepts null. The shells go first, since each points back to its owner and is included in the
// shared count until it is deleted.
void EnvFireworksDestroy(EnvFireworks *fireworks) {
    if (!fireworks) return;
    for (u32 i = 0; i < fireworks->shells.Count(); ++i) delete fireworks->shells[i];
    fireworks->shells.Clear();
    if (fireworks->model) HandleClose(fireworks->model);
    for (EnvFireworksRow &row : fireworks->rows)
        if (row.dynaset) HandleClose(row.dynaset);
    if (fireworks->light) HandleClose(fireworks->light);
    if (fireworks->sound) HandleClose(fireworks->sound);
    delete fireworks;
}

// Stores a copy and decides the carrier mark itself, ignoring what the caller put there. The light
// goes to the first willing particle while it is free, so there is never more than one carrier in
// a show.
void EnvFireworksAddParticle(EnvFireworks *fireworks, u32 row, const EnvFireworksParticle &particle,
                             bool possibleCarrier) {
    ASSERT(row < ENV_FIREWORKS_ROWS);
    EnvFireworksParticle copy = particle;
    copy.lightCarrier = 0;
    if (possibleCarrier && !fireworks->lightCarried) {
        copy.lightCarrier = 1;
        fireworks->lightCarried = 1;
    }
    fireworks->rows[row].particles.Add(copy);
}

void EnvFireworksLaunch(EnvFireworks *fireworks, u32 launcher) {
    // Launcher 0 is the flash, 1 the ring and any other the sphere. The shell is built before the
    // limit is tested and has already been counted: with a limit of 10, the tenth live shell makes
    // the count 10 and is deleted again.
    EnvFireworksShell *shell = launcher == 0 ? (EnvFireworksShell *)new SkyFlash(fireworks)
                                             : (EnvFireworksShell *)new Shell(fireworks, launcher == 1);
    if (s_liveShells < ENV_FIREWORKS_MAX_SHELLS)
        fireworks->shells.Add(shell);
    else
        delete shell;
}

// Starts due launchers, then simulates, then updates the shells, then fills the geometry.
// Particles added by a shell in this update are therefore drawn at age 0 and first move in the
// next one.
void EnvFireworksUpdate(EnvFireworks *fireworks, f32 elapsedSeconds, const MathVec3 &, const MathVec3 &viewDir) {
    for (u32 i = 0; i < ENV_FIREWORKS_LAUNCHERS; ++i) {
        fireworks->timers[i] -= elapsedSeconds;
        if (fireworks->timers[i] > 0) continue;
        const Launcher &l = LAUNCHERS[i];
        const f32 interval = l.longest + (l.shortest - l.longest) * RandFloat();
        // The interval is scaled by a second random number, so the wait can be anything from 0 up
        // to the longest. For the first launcher, 0.5 gives an interval of 3 seconds and another
        // 0.5 a wait of 1.5.
        fireworks->timers[i] = RandFloat() * interval;
        EnvFireworksLaunch(fireworks, i);
    }
    // Builds a horizontal right vector and takes up as view direction cross right. Looking along
    // (1, 0, 0), right is (0, -1, 0) and up is (0, 0, -1), in keeping with negative z being up.
    MathVec3 right = Normalized({viewDir.y, -viewDir.x, 0});
    const MathVec3 &d = viewDir;
    MathVec3 up = {d.y * right.z - d.z * right.y, d.z * right.x - d.x * right.z, d.x * right.y - d.y * right.x};
    right = Scale(right, 0.5f);
    up = Scale(up, 0.5f);
    Simulate(fireworks, elapsedSeconds);
    // The index moves on only when the shell stays, because an ordered removal brings the next
    // shell into the same slot.
    for (u32 i = 0; i < fireworks->shells.Count();) {
        EnvFireworksShell *shell = fireworks->shells[i];
        if (shell->Update(elapsedSeconds)) {
            ++i;
            continue;
        }
        fireworks->shells.DeleteOrdered(i);
        delete shell;
    }
    Fill(fireworks, right, up);
}

void EnvFireworksAddRenderModel(EnvFireworks *fireworks, TArray<HGrModel> *models) {
    models->Add(fireworks->model);
}

u32 EnvFireworksLiveShells() {
    return s_liveShells;
}

// Picks a direction on the side of negative y and an elevation from 11.25 to 72 degrees. The
// horizontal distance is the full sky distance whatever the elevation; only the height changes, as
// at 30 degrees, where z is -0.5 times the distance.
MathVec3 EnvFireworksSkyPoint() {
    const f32 a = RandFloatRange(-PI, 0);
    const f32 e = RandFloatRange(PI / 16, 2 * PI / 5);
    const f32 d = ENV_FIREWORKS_SKY_DISTANCE;
    return {d * std::cos(a), d * std::sin(a), -d * std::sin(e)};
}

// Returns a point in the cube from -1 to 1, not a unit vector, so callers normalise it. Points
// less than 0.1 from the centre are replaced by straight up, as they have hardly any direction to
// normalise.
MathVec3 EnvFireworksRandomVector() {
    MathVec3 v;
    v.x = (f32)RandCrtNext() * 2 / RAND_CRT_MAX - 1;
    v.y = (f32)RandCrtNext() * 2 / RAND_CRT_MAX - 1;
    v.z = (f32)RandCrtNext() * 2 / RAND_CRT_MAX - 1;
    if (v.x * v.x + v.y * v.y + v.z * v.z < 0.01f) return {0, 0, -1};
    return v;
}

f32 EnvFireworksOpacity(f32 j, f32 fadeIn, f32 hold) {
    if (fadeIn != 0 && j < fadeIn) return j / fadeIn;
    if (j < fadeIn + hold) return 1;
    return 1 - (j - (fadeIn + hold)) / (1 - (fadeIn + hold));
}

// Returns the shared buffer itself, so the text changes when another show is created.
const wchar *EnvFireworksRowTexture(u32 row) {
    ASSERT(row < ENV_FIREWORKS_ROWS);
    return s_rows[row].texture;
}
