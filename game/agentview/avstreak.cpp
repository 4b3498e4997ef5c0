// Weapon streaks. Each streak is a reference-counted record with one dynaset of segment slots (six vertices,
// two triangles each) drawn as one model; dead slots are reused before the dynaset grows.
#include "game/agentview/avstreak.h"

#include "base/core/assert.h"
#include "base/rtl/list.h"
#include "base/rtl/math.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "game/agentview/avseq.h"
#include "game/agentview/avsound.h"
#include "game/const/programmer/constcolor.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Draws fading ribbons from pairs of points sampled on a carrier model. AvStreakCreate takes a
// first sample and links a record into a module list that holds its own reference.
// AvStreakUpdateAll then runs Update on each record, which first fades the existing quads and
// notes dead slots, then lays the segments that have come due, joining each to the one before.
// Finished records are unlinked and released, while the others add a duplicated model handle to
// the render list. The list of free slots is shared by all streaks and is only meaningful within
// one Update.
constexpr const char *STREAK_TYPE_NAME = "HStreak";
constexpr u32 STREAK_ACCESS_KEY = 0x6B727473; // 'strk'
constexpr u32 STREAK_FVF = 0x109;             // position, diffuse, one texture set
constexpr u32 STREAK_TEXTURE_FLAGS = 64;
constexpr u32 STREAK_SOLID_COLOR = 0xFFC04040;
constexpr u32 STREAK_TEXTURE_OP = 7, STREAK_LAYER_ARG = 66, STREAK_MATERIAL_FLAGS = 194;
constexpr u32 STREAK_RENDER_LAYER = 2;
// Serves as the sampler's mark for no usable point, as the start value of the bounds, and as the
// fade rate of classes without a fade time.
constexpr f32 INF = std::numeric_limits<f32>::infinity();

bool ModelSample(HModel carrier, GrVec3 points[2]) {
    return AvGetActionPoints(carrier, AV_ACTION_POINT_STREAK, 2, points);
}
// Both creation and update sample through this pointer, which is never null: AvStreakSetSampler
// replaces null with ModelSample.
AvStreakSampleProc s_sample = ModelSample;

struct Vertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};
// AvStreakGetState exposes these vertices as raw bytes, so the struct must match the published
// stride: six 4-byte fields, 24 bytes.
static_assert(sizeof(Vertex) == AV_STREAK_VERTEX_BYTES);

u8 Alpha(const Vertex &v) {
    return (u8)(v.color >> 24);
}
// Keeps the colour bits. The alpha must fit in 0 to 255, as higher bits are shifted out.
void SetAlpha(Vertex *v, u32 alpha) {
    v->color = (v->color & 0x00FFFFFF) | (alpha << 24);
}

} // namespace

// Reference counted: the module list holds one reference and an optional handle can keep the
// record beyond it. The record owns its carrier, dynaset and model handles until destruction.
class AvStreak : public CRefObject {
public:
    AvStreak(u32 streakClass, HModel carrier, f32 duration, const GrVec3 sampled[2]);
    ~AvStreak() override;
    bool Update(f32 dt);

    f32 m_age = 0;
    AvStreakClassInfo m_class;
    u8 m_alpha;
    // Segments per second, the class's segment count spread over the duration: 30 segments over
    // 0.5 s give 60.
    f32 m_createRate;
    HGrDynaset m_dynaset = nullptr;
    // Alpha steps lost per second: alpha 200 over 0.5 s gives 400.
    f32 m_fadeRate;
    f32 m_fadeTime;
    HGrModel m_model = nullptr;
    // The two latest samples before the current one. The spline runs through them, so they move on
    // only after an update has laid all its segments.
    GrVec3 m_older[2], m_last[2];
    // Slot of the newest segment, whose leading edge the next one continues; -1 when there is none
    // or it has faded out.
    i32 m_lastSegment = -1;
    // Starts inside out so that the first point sets both corners. It only grows, even after old
    // segments fade.
    GrVec3 m_boundMax{-INF, -INF, -INF}, m_boundMin{INF, INF, INF};
    u32 m_slots = 0;
    HModel m_carrier;
    // Segments ever laid, which can exceed m_slots because dead slots are reused. It is compared
    // with the number due and also sets the texture position.
    u32 m_created = 0;
    TLink m_link;

private:
    void AddSegment(const GrVec3 sample[2], f32 t, i32 previous, u32 slot, Vertex *vertices);
    void ExtendBounds(const GrVec3 &position);
};

namespace {

struct Module {
    TListDeclare<AvStreak, offsetof(AvStreak, m_link)> list;
    TArray<u32> scratchFree{64};
};
Module &Mod() {
    static Module module;
    return module;
}

AvStreak *FromHandle(HStreak streak) {
    return (AvStreak *)HandleGetObject(streak, STREAK_ACCESS_KEY);
}

} // namespace

// The second value packs three signed shifts and the alpha, lowest byte first: 0xC0F60A05 gives
// shifts 5, 10 and -10 and alpha 192.
AvStreakClassInfo AvStreakGetClassInfo(u32 streakClass) {
    const ConstStreakClass *row = ConstStreakGet(streakClass);
    AvStreakClassInfo info;
    info.maxSegments = row->flags;
    info.fadeTime = row->value;
    info.textureFile = row->values[0];
    info.hueShift[0] = (i8)(row->values[1] & 0xFF);
    info.hueShift[1] = (i8)((row->values[1] >> 8) & 0xFF);
    info.hueShift[2] = (i8)((row->values[1] >> 16) & 0xFF);
    info.alpha = (u8)(row->values[1] >> 24);
    return info;
}

// The duration must be above zero for the division below, which AvStreakCreate checks. Duplicating
// the carrier handle lets later updates sample it whatever the caller does with its own.
AvStreak::AvStreak(u32 streakClass, HModel carrier, f32 duration, const GrVec3 sampled[2])
    : m_class(AvStreakGetClassInfo(streakClass)), m_carrier((HModel)HandleDuplicate(carrier)) {
    m_alpha = m_class.alpha;
    m_createRate = (f32)m_class.maxSegments / duration;
    m_fadeTime = m_class.fadeTime;
    // A class without a fade time drops its quads at once.
    m_fadeRate = m_fadeTime > 0 ? (f32)m_alpha / m_fadeTime : INF;
    // With both history samples equal, the first spline starts without any earlier motion.
    for (u32 i = 0; i < 2; ++i) m_older[i] = m_last[i] = sampled[i];

    HGrTexture texture;
    if (m_class.textureFile) {
        wchar path[3];
        texture = GrTextureLoad(AvArchivePath(m_class.textureFile, path), STREAK_TEXTURE_FLAGS);
    } else {
        texture = GrTextureCreateSolidColorFlags(STREAK_SOLID_COLOR, STREAK_TEXTURE_FLAGS);
    }
    if (texture) {
        f32 hsv[3];
        ConstColorUnpackHueShift(m_class.hueShift[0], m_class.hueShift[1], m_class.hueShift[2], hsv);
        GrTextureAdjustColor(texture, 0, 1, hsv[0], hsv[1], hsv[2]);
    }
    const u32 op = STREAK_TEXTURE_OP, arg = STREAK_LAYER_ARG;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, STREAK_MATERIAL_FLAGS, 0);
    m_dynaset = GrDynasetCreate(STREAK_FVF, 0);
    const void *geometry[1] = {m_dynaset};
    m_model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    // The points are stored as sampled, without a model offset, so the model's transform is set
    // while the world transform is identity. The pop puts the caller's transform back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m_model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetLayer(m_model, STREAK_RENDER_LAYER);
    if (texture) HandleClose(texture);
    HandleClose(material);
}

AvStreak::~AvStreak() {
    ASSERTMSG(!GetRefCount(), "!m_refCount");
    HandleClose(m_carrier);
    HandleClose(m_dynaset);
    HandleClose(m_model);
}

void AvStreak::ExtendBounds(const GrVec3 &p) {
    // The bounds never shrink, so a single infinite point would spoil them for the rest of the
    // streak's life.
    ASSERTMSG(p.x != (float)HUGE_VAL, "position.x != (float)HUGE_VAL");
    m_boundMax = {std::fmax(m_boundMax.x, p.x), std::fmax(m_boundMax.y, p.y), std::fmax(m_boundMax.z, p.z)};
    m_boundMin = {std::fmin(m_boundMin.x, p.x), std::fmin(m_boundMin.y, p.y), std::fmin(m_boundMin.z, p.z)};
}

// Writes one quad from the previous leading edge to a new edge at fraction t between the last and
// the current sample.
void AvStreak::AddSegment(const GrVec3 sample[2], f32 t, i32 previous, u32 slot, Vertex *vertices) {
    GrVec3 o[2];
    u32 oldAlpha[2];
    if (previous >= 0) {
        const Vertex *p = vertices + AV_STREAK_VERTICES_PER_SEGMENT * (u32)previous;
        // Vertices 4 and 5 are the previous quad's leading edge. Taking over their positions and
        // already faded alphas joins the two quads without a gap or a jump in brightness.
        o[0] = {p[4].x, p[4].y, p[4].z};
        o[1] = {p[5].x, p[5].y, p[5].z};
        oldAlpha[0] = Alpha(p[4]);
        oldAlpha[1] = Alpha(p[5]);
    } else {
        o[0] = m_last[0];
        o[1] = m_last[1];
        oldAlpha[0] = oldAlpha[1] = m_alpha;
    }
    GrVec3 n[2];
    u32 newAlpha[2];
    for (u32 i = 0; i < 2; ++i) {
        // The sample is copied directly at the end, so rounding in the spline cannot shift the
        // edge away from the carrier.
        if (t == 1.0f) {
            n[i] = sample[i];
        } else {
            MathVec3 out;
            MathVec3Spline(t, {m_older[i].x, m_older[i].y, m_older[i].z},
                           {m_last[i].x, m_last[i].y, m_last[i].z}, {sample[i].x, sample[i].y, sample[i].z},
                           &out);
            n[i] = {out.x, out.y, out.z};
        }
        // Blends from the faded old edge towards full alpha: old 100, full 200 and t 0.5 give 150,
        // and t 1 gives the full value.
        newAlpha[i] = (u32)std::lround((f32)oldAlpha[i] + t * ((f32)m_alpha - (f32)oldAlpha[i]));
    }
    // Each segment covers a tenth of the texture, so the fourth spans 0.3 to 0.4. This relies on
    // m_created being raised only after the call.
    const f32 u = (f32)m_created * 0.1f;
    Vertex *v = vertices + AV_STREAK_VERTICES_PER_SEGMENT * slot;
    const auto put = [](Vertex *out, const GrVec3 &p, u32 alpha, f32 uu, f32 vv) {
        *out = {p.x, p.y, p.z, 0x00FFFFFFu | (alpha << 24), uu, vv};
    };
    // Two triangles share the diagonal from the old point 1 to the new point 0. The order is
    // fixed: Update treats 3 and 4 as copies of 0 and 2, and the next segment reads 4 and 5.
    put(&v[0], o[1], oldAlpha[1], u, 0);
    put(&v[1], o[0], oldAlpha[0], u, 1);
    put(&v[2], n[0], newAlpha[0], u + 0.1f, 1);
    put(&v[3], o[1], oldAlpha[1], u, 0);
    put(&v[4], n[0], newAlpha[0], u + 0.1f, 1);
    put(&v[5], n[1], newAlpha[1], u + 0.1f, 0);
    ExtendBounds(n[0]);
    ExtendBounds(n[1]);
}

// Returns true when the streak can leave the list. Fading comes before laying, so slots that die
// now can be reused at once and new segments are not faded in the update that makes them.
bool AvStreak::Update(f32 dt) {
    Module &m = Mod();
    bool finished = true;
    m.scratchFree.Truncate(0);
    Vertex *vertices = nullptr;
    if (m_slots) {
        const f32 scaled = dt * m_fadeRate;
        // The negated comparison also catches an infinite or not-a-number product, such as zero
        // time with an infinite rate, and clears the quad fully. A rate of 400 over 0.016 s gives
        // 6.4, rounded to 6.
        const u32 step = !(scaled < 255.0f) ? 255u : scaled > 0 ? (u32)std::lround(scaled) : 0u;
        vertices = (Vertex *)GrDynasetLockVertices(m_dynaset, m_slots * AV_STREAK_VERTICES_PER_SEGMENT);
        for (u32 s = 0; s < m_slots; ++s) {
            Vertex *v = vertices + AV_STREAK_VERTICES_PER_SEGMENT * s;
            // The duplicated corners are left out of the subtraction and copied afterwards, so
            // both triangles keep matching alphas.
            for (u32 k : {0u, 1u, 2u, 5u}) SetAlpha(&v[k], Alpha(v[k]) > step ? Alpha(v[k]) - step : 0);
            SetAlpha(&v[3], Alpha(v[0]));
            SetAlpha(&v[4], Alpha(v[2]));
            // A slot lives while its leading edge is visible, since that edge was laid with at
            // least the alpha of the trailing one.
            if (Alpha(v[2]) > 0 || Alpha(v[5]) > 0) {
                finished = false;
            } else {
                m.scratchFree.Add(s);
                // A dead slot may be overwritten below, so the next segment must not continue from
                // it; it starts at the last sample with full alpha.
                if (m_lastSegment == (i32)s) m_lastSegment = -1;
            }
        }
    }
    // A class that draws segments is kept until its first one exists; one that draws none (no segment
    // count) has nothing to wait for and leaves at once.
    if (m_created == 0 && m_class.maxSegments) finished = false;
    m_age += dt;
    ASSERTMSG(m_age >= 0.0f, "m_age >= 0.0f");
    ASSERTMSG(m_createRate >= 0.0f, "m_createRate >= 0.0f");
    // The target is a total by age, not an amount per frame, so uneven frame times do not change
    // the rate. With 30 segments at 60 a second, age 0.25 gives 15 and anything from 0.5 on stays
    // at 30.
    const u32 due = (u32)std::floor(std::fmin(m_age * m_createRate, (f32)m_class.maxSegments));
    if (m_created < due) {
        GrVec3 sample[2];
        const bool result = s_sample(m_carrier, sample);
        ASSERTMSG(result, "result");
        // A carrier that no longer offers the points ends the streak at once, even if older quads
        // are still visible.
        if (sample[1].x == INF) {
            finished = true;
        } else {
            if (m_created == 0)
                for (const GrVec3 &p : sample) ExtendBounds(p);
            finished = false;
            // Spreads the segments evenly between the two samples: four due use t 0.25, 0.5, 0.75
            // and 1.
            const f32 e = 1.0f / (f32)(due - m_created);
            f32 t = 0;
            u32 freeAt = 0;
            for (u32 k = 1, count = due - m_created; k <= count; ++k) {
                t += e;
                if (k == count) t = 1.0f; // the last one lands exactly on the sampled points
                u32 slot;
                if (freeAt < m.scratchFree.Count()) {
                    slot = m.scratchFree[freeAt++];
                } else {
                    slot = m_slots++;
                    // The current pointer covers only the old slot count, so the dynaset is
                    // unlocked and locked again one segment larger. AddSegment must use the new
                    // pointer.
                    if (vertices) GrDynasetUnlockVertices(m_dynaset, m_boundMin, m_boundMax);
                    vertices =
                        (Vertex *)GrDynasetLockVertices(m_dynaset, m_slots * AV_STREAK_VERTICES_PER_SEGMENT);
                }
                AddSegment(sample, t, m_lastSegment, slot, vertices);
                ++m_created;
                m_lastSegment = (i32)slot;
            }
            // Done after the loop because all segments of this update interpolate between the same
            // samples.
            for (u32 i = 0; i < 2; ++i) {
                m_older[i] = m_last[i];
                m_last[i] = sample[i];
            }
        }
    }
    if (vertices) GrDynasetUnlockVertices(m_dynaset, m_boundMin, m_boundMax);
    return finished;
}

HStreak AvStreakCreate(u32 streakClass, HModel carrier, f32 duration, u32 flags) {
    ASSERTMSG(streakClass < STREAK_CLASSES, "streakClass < STREAK_CLASSES");
    // A duration from a late or broken report (a minute or more, or not a number) draws nothing.
    if (!carrier || !(duration > 0) || !(duration < 60.0f)) return nullptr;
    GrVec3 sampled[2];
    if (!s_sample(carrier, sampled) || sampled[1].x == INF) return nullptr;
    auto *streak = new AvStreak(streakClass, carrier, duration, sampled);
    streak->AddRef(); // the list's reference
    Mod().list.LinkTail(streak);
    // Null is also the answer for a refused streak, so with this flag the caller cannot tell the
    // two apart.
    if (flags & AV_STREAK_FLAG_NO_HANDLE) return nullptr;
    return (HStreak)HandleCreate(streak, STREAK_TYPE_NAME, STREAK_ACCESS_KEY, nullptr, nullptr);
}

bool AvStreakUpdateAll(f32 elapsedSeconds, TArray<HGrModel> *renderList) {
    Module &m = Mod();
    // Remembered as an index, not a pointer, because adding to the list may move its storage.
    const u32 first = renderList->Count();
    for (AvStreak *s = m.list.Head(); s;) {
        // Fetched before the update, since releasing a finished streak can destroy it along with
        // its link.
        AvStreak *next = m.list.Next(s);
        if (s->Update(elapsedSeconds)) {
            s->m_link.Unlink();
            s->Release();
        } else {
            // The list receives its own duplicate of the handle, so the entry does not depend on
            // the streak staying alive.
            renderList->Add((HGrModel)HandleDuplicate(s->m_model));
        }
        s = next;
    }
    const u32 added = renderList->Count() - first;
    // Only the models appended here are passed on; entries the caller already had are left out.
    if (added) GrModelCaptureViewArray(added, renderList->Ptr() + first);
    return added != 0;
}

void AvStreakShutdown() {
    Module &m = Mod();
    // Drops just the list's references. A streak with an open handle stays until that handle lets
    // go.
    while (AvStreak *s = m.list.Head()) {
        s->m_link.Unlink();
        s->Release();
    }
    m.scratchFree.Clear();
}

u32 AvStreakListCount() {
    u32 n = 0;
    for (AvStreak *s = Mod().list.Head(); s; s = Mod().list.Next(s)) ++n;
    return n;
}

bool AvStreakGetState(HStreak streak, AvStreakState *out) {
    AvStreak *s = FromHandle(streak);
    if (!s) return false;
    auto *dyn = (CIGrDynaset *)HandleGetObject(s->m_dynaset, GR_GEOMETRY_ACCESS_KEY);
    out->slots = s->m_slots;
    out->created = s->m_created;
    out->lastSegment = s->m_lastSegment;
    out->age = s->m_age;
    // Null until a first slot exists. The pointer leads into the dynaset's own storage and the
    // model handle is not duplicated, so neither is the caller's to release.
    out->vertices = dyn && s->m_slots ? dyn->m_vertex.Ptr() : nullptr;
    out->model = s->m_model;
    return true;
}

void AvStreakSetSampler(AvStreakSampleProc proc) {
    s_sample = proc ? proc : ModelSample;
}
