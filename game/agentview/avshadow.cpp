/*
 * Lends a pool of render-target textures to the shadows nearest a given point, while the rest show
 * one blob texture in common. AvShadowInitialize builds the pool from the table of the current
 * level, AvShadowCreate registers a shadow, and AvShadowUpdate tones it and redraws its silhouette
 * when it holds a texture. A texture travels as an index that sits either in a free list or in one
 * shadow. Changes of holder take two steps: AvShadowBeginTransition picks the shadows and starts
 * their fade, and AvShadowFinishTransition moves the indices once AvShadowTone has seen the fade
 * end. The state lives in the one Module object that M() returns.
 */
#include "game/agentview/avshadow.h"

#include "base/core/assert.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/model/model.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 SHADOW_ACCESS_KEY = 0x73686477; // "shdw"
constexpr f32 SUN_MIN = 0.69813174f;          // 40 degrees
constexpr f32 SUN_MAX = 1.4835298f;           // 85 degrees
// Far enough away that the sun's rays are almost parallel: a half-height of 100 against 12500
// changes the scale by less than one percent.
constexpr f32 CAMERA_BACK = 12500.0f;
constexpr f32 CAMERA_FAR = 25000.0f;
// The blob texture (archive reference).
const wchar BLOB_TEXTURE[3] = {0x247E, 0x0100, 0};
constexpr u32 BLOB_TEXTURE_FLAGS = 32;
// Render-target textures need this capability of the device.
constexpr u32 CAPS_RENDER_TARGET_TEXTURES = 0x80000;
// The model's render flags for shadows: no distance detail, no clouds.
constexpr u32 SHADOW_RENDER_FLAGS = 6;
// Sizes the per-group arrays of Module. The rows of LEVELS use one group at most, but the loops
// are written for several, nearest group first.
constexpr u32 MAX_GROUPS = 2;

struct Group {
    u32 count, width, height;
};
// Groups are filled in order, so group 0 goes to the nearest shadows. With a groupCount of 0 every
// shadow stays a blob.
struct LevelTable {
    u32 groupCount;
    Group groups[MAX_GROUPS];
};
// Levels 0 and 1 have blobs only.
const LevelTable LEVELS[AV_SHADOW_LEVELS] = {
    {0, {}}, {0, {}}, {1, {{1, 128, 128}}}, {1, {{9, 128, 128}}}, {1, {{32, 256, 256}}},
};

// Before AvShadowInitialize the table is empty and the sun values describe no stretch (cotangent
// 0), so shadows made that early become blobs.
struct Module {
    bool initialized = false;
    u32 level = 1;
    LevelTable table = {0, {}};
    // Shadows refer to entries by position (m_textureIndex), so entries must not move while a
    // shadow holds one. The array is only filled and cleared as a whole.
    TArray<HGrTexture> texture{32};
    TArray<i32> freeIndices[MAX_GROUPS];
    // How many free textures of a group are promised to shadows in a running transition.
    // AvShadowCreate may take one only from what is left beyond this number.
    u32 reserved[MAX_GROUPS] = {};
    // Plain pointers without ownership: the destructor of a shadow takes it out of this list and
    // of the transition list. Sort reorders this list in place.
    TArray<AvShadow *> list{32};
    TArray<AvShadow *> transition{32};
    f32 sunElevation = 0, sunCos = 1, sunSin = 0, sunCot = 0;
    HGrTexture blob = nullptr;
    HGrTexture shared = nullptr;
    HGrMaterial copyMaterial = nullptr;
    HGrModel copyQuad = nullptr;
    TArray<HGrModel> scratch{16};
    u32 renders = 0;
};
Module &M() {
    static Module m;
    return m;
}

bool RenderTargetsSupported() {
    return GrDeviceExists() && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TARGET_TEXTURES);
}

// Without a map or its environment the sun stands at 85 degrees. The lower limit of 40 degrees
// keeps the sine well above zero and the cotangent at about 1.19 or less, which bounds how far
// FitBox stretches a shadow: a box 210 high adds at most about 250.
void ComputeSun() {
    Module &m = M();
    f32 e = SUN_MAX;
    MapEnvironmentInfo info{};
    if (MapIsCreated() && MapGetEnvironmentInfo(MAP_ENV_INFO_GLOBAL, &info)) e = info.sunAngle;
    if (!(e >= SUN_MIN)) e = SUN_MIN; // not a number too
    if (e > SUN_MAX) e = SUN_MAX;
    m.sunElevation = e;
    m.sunCos = std::cos(e);
    m.sunSin = std::sin(e);
    m.sunCot = m.sunCos / m.sunSin;
}

// The shared 256 x 256 target and the quad that copies it into a shadow's own texture (identity transforms
// captured: the quad covers the whole target).
void CreateShared() {
    // Does nothing when the target is already there, so both AvShadowInitialize and
    // AvShadowSetLevel may call it.
    Module &m = M();
    if (m.shared || !RenderTargetsSupported()) return;
    m.shared = GrTextureCreateRenderTarget(ImgDims{AV_SHADOW_SHARED_SIZE, AV_SHADOW_SHARED_SIZE}, 0);
    if (!m.shared) return;
    const u32 op = GR_TEXOP_LOAD, flags = 0;
    m.copyMaterial = GrMaterialCreate(1, &m.shared, &op, &flags, nullptr, nullptr, GR_MATERIAL_NO_FOG, 0);
    m.copyQuad = GrModelCreateQuad(GrRect{-0.5f, -0.5f, 0.5f, 0.5f}, 0.5f, 1, m.copyMaterial);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m.copyQuad, 0);
    GrModelCaptureView(m.copyQuad);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}
void ReleaseShared() {
    Module &m = M();
    HandleCloseSafe(m.copyQuad);
    HandleCloseSafe(m.copyMaterial);
    HandleCloseSafe(m.shared);
    m.copyQuad = nullptr;
    m.copyMaterial = nullptr;
    m.shared = nullptr;
}

// Closes the pool and forgets the free lists. Shadows must have given up their indices before or
// right around this call, because an index kept past it would point into an empty or rebuilt
// array.
void ReleaseTextures() {
    Module &m = M();
    for (u32 i = 0; i < m.texture.Count(); ++i) HandleCloseSafe(m.texture[i]);
    m.texture.Clear();
    for (u32 g = 0; g < MAX_GROUPS; ++g) {
        m.freeIndices[g].Clear();
        m.reserved[g] = 0;
    }
}

// One render target per texture of each group, free lists in increasing order, every texture promised (new
// shadows get none until the next transition start).
void BuildTextures() {
    // Reads m.table, which therefore has to be set first. Without render targets the group count
    // drops to 0, and the assignment loops then treat each shadow as a blob.
    Module &m = M();
    ReleaseTextures();
    if (!RenderTargetsSupported()) {
        m.table.groupCount = 0;
        return;
    }
    for (u32 g = 0; g < m.table.groupCount; ++g) {
        const Group &group = m.table.groups[g];
        for (u32 i = 0; i < group.count; ++i) {
            HGrTexture t = GrTextureCreateRenderTarget(ImgDims{group.width, group.height}, 0);
            ASSERTMSG(t, "texture");
            m.freeIndices[g].Add((i32)m.texture.Count());
            m.texture.Add(t);
        }
        // With reserved equal to the number of free entries, the test in AvShadowCreate (reserved
        // less than free) fails until AvShadowBeginTransition counts afresh.
        m.reserved[g] = group.count;
    }
    if (m.texture.Count()) GrDevicePreloadTextures(nullptr, m.texture.Count(), m.texture.Ptr());
}

// A group of -1 gives index -1, so shadows that turn into blobs pass through the same swap code as
// those that gain a texture. For a real group the caller must have made sure that an index is
// free.
i32 TakeIndex(i32 group) {
    Module &m = M();
    if (group < 0) return -1;
    ASSERTMSG((u32)group < MAX_GROUPS && (u32)group < m.table.groupCount, "group < m_freeIndices.Count()");
    ASSERTMSG(m.freeIndices[group].Count(), "m_freeIndices[group].Count()");
    return m.freeIndices[group].Pop();
}
// Must run while m_group still names the group the texture came from, since that selects the free
// list. Calling it for a shadow without a texture is harmless.
void ReturnIndex(AvShadow *s) {
    Module &m = M();
    if (s->m_textureIndex >= 0) {
        ASSERTMSG((u32)s->m_textureIndex < m.texture.Count(), "index < m_texture.Count()");
        ASSERTMSG(s->m_group >= 0 && (u32)s->m_group < MAX_GROUPS, "group < m_freeIndices.Count()");
        m.freeIndices[s->m_group].Add(s->m_textureIndex);
    }
    s->m_textureIndex = -1;
}
HGrTexture LayerTexture(const AvShadow *s) {
    Module &m = M();
    return s->m_textureIndex >= 0 ? m.texture[s->m_textureIndex] : m.blob;
}
void ShowLayer(AvShadow *s) {
    if (s->m_overlay && MapIsCreated()) MapOverlaySetLayer(s->m_overlay, 0, LayerTexture(s));
}

// A shadow that is not in the list is no error: the destructor calls this for the transition list
// without knowing whether the shadow is in it.
void RemoveFrom(TArray<AvShadow *> &list, AvShadow *s) {
    for (u32 i = 0; i < list.Count(); ++i)
        if (list[i] == s) {
            list.DeleteUnordered(i);
            return;
        }
}

// The radius is three quarters of the scaled bounding radius, at most 150: a radius of 40 at scale
// 1 gives 30. An existing overlay is reused, also one that carried a fitted rectangle before; a
// new one gets at least radius 1, so that a missing model does not ask for an empty overlay.
void FitBlob(AvShadow *s, HModel model) {
    f32 r = 0, top = 0, bottom = 0;
    if (model) ModelGetBoundingCylinder(model, 1, &r, &top, &bottom);
    const f32 scale = model ? ModelGetScale(model) : 1.0f;
    const f32 b = std::min(0.75f * scale * r, AV_SHADOW_MAX_RADIUS);
    if (!MapIsCreated()) return;
    if (s->m_overlay) {
        MapOverlaySetRadius(s->m_overlay, b);
    } else {
        const u32 flags = AV_SHADOW_LAYER_FLAGS;
        s->m_overlay = MapOverlayCreate(std::max(b, 1.0f), 1, &M().blob, &flags);
        MapOverlaySetColor(s->m_overlay, s->m_color);
    }
}

// The box from the rendered items: the widest horizontal reach around the position (at most 150) and the
// height above the feet (at most 200). It grows at once and shrinks only after 500 calls without growth.
void FitBox(AvShadow *s, const TArray<HGrModel> &items, const GrVec3 &position) {
    f32 w = 0, range[2];
    GrBoundModelsCylinder(items.Count(), items.Ptr(), GrVec2{position.x, position.y}, &w, range);
    // Smaller z is higher up, so the height is the feet's z minus the lowest z found. A range that
    // is not finite counts as height 0.
    f32 h = std::isfinite(range[0]) ? position.z - range[0] : 0;
    w = std::min(w, AV_SHADOW_MAX_RADIUS);
    h = std::clamp(h, 0.0f, AV_SHADOW_MAX_HEIGHT);
    // After a change between blob and texture the old box means nothing; from zero, the next
    // measurement with any extent counts as growth and sets the rectangle anew.
    if (s->m_refit) {
        s->m_boxWidth = s->m_boxHeight = 0;
        s->m_refit = false;
    }
    bool grew = false;
    // The margin of 10 keeps an animation from resizing the overlay at each small step: a width of
    // 40 makes the box 50, and 45 then leaves it alone.
    if (w > s->m_boxWidth) {
        s->m_boxWidth = w + 10;
        grew = true;
    }
    if (h > s->m_boxHeight) {
        s->m_boxHeight = h + 10;
        grew = true;
    }
    // The maxima are gathered only over calls without growth. If the largest width in 500 such
    // calls was 45, a box of 50 becomes 45, without a margin; a growth in between restarts the
    // count.
    if (!grew) {
        s->m_widest = std::max(s->m_widest, w);
        s->m_tallest = std::max(s->m_tallest, h);
        if (++s->m_fitCount < AV_SHADOW_SHRINK_CALLS) return;
        s->m_boxWidth = s->m_widest;
        s->m_boxHeight = s->m_tallest;
    }
    s->m_widest = s->m_tallest = 0;
    s->m_fitCount = 0;
    const f32 bw = s->m_boxWidth, bh = s->m_boxHeight;
    // The shadow falls towards positive x, so only that side is lengthened, by the height times
    // the cotangent. For a width of 50, a height of 80 and a sun at 45 degrees x runs from -50 to
    // 130 and y from -50 to 50.
    const MapRect rect = {-bw, -bw, bw + bh * M().sunCot, bw};
    if (!MapIsCreated()) return;
    if (s->m_overlay) {
        // An overlay that already exists is only resized. A new one needs a rectangle with an area
        // and a texture held by the shadow, and starts with the colour last set.
        MapOverlaySetRect(s->m_overlay, rect);
    } else if (rect.maxX > rect.minX && rect.maxY > rect.minY && s->m_textureIndex >= 0) {
        const u32 flags = AV_SHADOW_LAYER_FLAGS;
        const HGrTexture texture = M().texture[s->m_textureIndex];
        s->m_overlay = MapOverlayCreateRect(rect, 1, &texture, &flags);
        MapOverlaySetColor(s->m_overlay, s->m_color);
    }
}

// Orders the list by squared distance. No transition may be pending, because its targets were
// chosen from the earlier order.
void Sort(const GrVec3 &point) {
    Module &m = M();
    ASSERTMSG(m.list.Count() != 0, "count != 0");
    ASSERTMSG(m.transition.Count() == 0, "s_transitionArray.Count() == 0");
    for (u32 i = 0; i < m.list.Count(); ++i) {
        AvShadow *s = m.list[i];
        const f32 dx = s->m_position.x - point.x, dy = s->m_position.y - point.y,
                  dz = s->m_position.z - point.z;
        // The small addend keeps an ordinary shadow standing exactly on the point behind a
        // priority shadow, whose key is 0.
        s->m_distanceKey = s->m_priority ? 0.0f : dx * dx + dy * dy + dz * dz + 0.0001f;
    }
    std::sort(m.list.Ptr(), m.list.Ptr() + m.list.Count(),
              [](const AvShadow *a, const AvShadow *b) { return a->m_distanceKey < b->m_distanceKey; });
}

// Textures change hands only in AvShadowFinishTransition, so dropping a pending transition needs
// no index moved back; the shadows just return to full strength with what they hold.
void CancelTransitions() {
    Module &m = M();
    for (u32 i = 0; i < m.transition.Count(); ++i) {
        AvShadow *s = m.transition[i];
        s->m_transitionTarget = -1;
        s->m_inProximityTransition = false;
        s->m_fade = 1;
        s->m_fadeRate = 0;
    }
    m.transition.Clear();
}

// Immediate reassignment by distance (a priority shadow was made): no fades.
void Assign(const GrVec3 &point) {
    Module &m = M();
    // Comes first because Sort asserts that no transition is pending.
    CancelTransitions();
    if (!m.list.Count()) return;
    Sort(point);
    TArray<AvShadow *> changed(16);
    u32 next = 0;
    for (u32 g = 0; g < m.table.groupCount; ++g)
        for (u32 k = 0; k < m.table.groups[g].count && next < m.list.Count(); ++k, ++next) {
            AvShadow *s = m.list[next];
            if (s->m_group == (i32)g) continue;
            // Indices are only returned here and taken in the last loop. With a single texture,
            // the shadow that loses it may come later in the list than the one that gains it, and
            // taking at once would find the free list empty.
            ReturnIndex(s);
            if (s->m_group < 0) s->m_refit = true;
            s->m_group = (i32)g;
            changed.Add(s);
        }
    for (; next < m.list.Count(); ++next) {
        AvShadow *s = m.list[next];
        if (s->m_group < 0) continue;
        ReturnIndex(s);
        s->m_group = -1;
        s->m_refit = true;
        changed.Add(s);
    }
    for (u32 i = 0; i < changed.Count(); ++i) {
        AvShadow *s = changed[i];
        s->m_textureIndex = TakeIndex(s->m_group);
        ShowLayer(s);
    }
}

// Nothing to do here: the overlay, the texture index and the list entries are released in the
// destructor.
void CloseShadow(HandleRec *) {}

} // namespace

// The index goes back to the pool and both lists forget the shadow, so that neither keeps a
// dangling pointer.
AvShadow::~AvShadow() {
    Module &m = M();
    if (m_overlay) HandleClose(m_overlay);
    m_overlay = nullptr;
    ReturnIndex(this);
    if (m_listed) RemoveFrom(m.list, this);
    RemoveFrom(m.transition, this);
    ASSERTMSG(!GetRefCount(), "!m_refCount");
}

// The level chosen earlier through AvShadowSetLevel takes effect here. The table has to be set
// before BuildTextures, which creates the pool from it.
void AvShadowInitialize() {
    Module &m = M();
    ComputeSun();
    if (!m.blob) m.blob = GrDeviceExists() ? GrTextureLoad(BLOB_TEXTURE, BLOB_TEXTURE_FLAGS) : nullptr;
    if (m.level >= 2) CreateShared();
    m.table = RenderTargetsSupported() ? LEVELS[m.level] : LevelTable{0, {}};
    BuildTextures();
    m.initialized = true;
}

// Clearing the indices before the pool is released matters for shadows destroyed later: their
// destructor would otherwise return an index to a pool that is gone.
void AvShadowShutdown() {
    Module &m = M();
    CancelTransitions();
    // Shadows still held by records become blobs without textures.
    for (u32 i = 0; i < m.list.Count(); ++i) {
        m.list[i]->m_textureIndex = -1;
        m.list[i]->m_group = -1;
    }
    ReleaseTextures();
    ReleaseShared();
    HandleCloseSafe(m.blob);
    m.blob = nullptr;
    m.scratch.Clear();
    m.initialized = false;
}

bool AvShadowIsInitialized() {
    return M().initialized;
}

u32 AvShadowGetLevel() {
    return M().level;
}

// May be called before AvShadowInitialize; then only the level and the table are stored, and the
// textures follow at initialization. An unchanged table ends the call early and leaves the shadows
// with their textures.
void AvShadowSetLevel(u32 level) {
    Module &m = M();
    if (level >= AV_SHADOW_LEVELS) FATAL("No valid case for switch variable 'value'");
    m.level = level;
    if (level < 2)
        ReleaseShared();
    else if (m.initialized)
        CreateShared();
    // The groups change only on a device that draws into textures.
    if (!RenderTargetsSupported()) return;
    const LevelTable &table = LEVELS[level];
    // Comparing the first group is enough for the rows of LEVELS, which have one group at most and
    // square textures.
    if (table.groupCount == m.table.groupCount &&
        (table.groupCount == 0 || (table.groups[0].count == m.table.groups[0].count &&
                                   table.groups[0].width == m.table.groups[0].width)))
        return;
    m.table = table;
    if (!m.initialized) return;
    // The shadows let go of their indices and show the blob before BuildTextures closes the old
    // pool. They regain textures through later transitions.
    for (u32 i = 0; i < m.list.Count(); ++i) {
        AvShadow *s = m.list[i];
        ReturnIndex(s);
        s->m_group = -1;
        s->m_refit = true;
        ShowLayer(s);
    }
    CancelTransitions();
    BuildTextures();
}

// A new shadow takes a texture only if one is free beyond those promised; otherwise it begins as a
// blob and waits for a transition. Its overlay colour is still 0, which leaves the ground as it is
// until AvShadowTone sets one.
HShadow AvShadowCreate(HModel model, const GrVec3 &position, bool priority) {
    Module &m = M();
    AvShadow *s = new AvShadow;
    s->m_position = position;
    s->m_priority = priority;
    f32 r = 0, top = 0, bottom = 0;
    if (model) ModelGetBoundingCylinder(model, 0, &r, &top, &bottom);
    const f32 scale = model ? ModelGetScale(model) : 1.0f;
    const f32 h = std::fabs(top - bottom);
    // Such a shadow is never listed, so no transition or Assign can give it a texture. A radius of
    // 100 at scale 1.5 reaches 150 and already counts as too large.
    if (scale * r >= AV_SHADOW_MAX_RADIUS || scale * h >= AV_SHADOW_MAX_HEIGHT) {
        s->m_group = s->m_textureIndex = -1;
    } else {
        s->m_group = -1;
        for (u32 g = 0; g < m.table.groupCount; ++g)
            if (m.reserved[g] < m.freeIndices[g].Count()) {
                s->m_group = (i32)g;
                s->m_textureIndex = m.freeIndices[g].Pop();
                break;
            }
        s->m_listed = true;
        m.list.Add(s);
    }
    if (s->m_group < 0) {
        FitBlob(s, model);
    } else if (model) {
        m.scratch.Clear();
        // Zero seconds collect the model's items for measuring without moving its animation on.
        ModelRender(model, 0, &m.scratch, SHADOW_RENDER_FLAGS);
        FitBox(s, m.scratch, position);
    }
    // A priority shadow sorts first, so it gets a texture at once if the level has any, measured
    // from its own position.
    if (priority && s->m_listed) Assign(position);
    return (HShadow)HandleCreate(s, "HShadow", SHADOW_ACCESS_KEY, CloseShadow, nullptr);
}

AvShadow *AvShadowGet(HShadow shadow) {
    return (AvShadow *)HandleGetObject(shadow, SHADOW_ACCESS_KEY);
}

// Starts a fade-out from full strength: 0.5 seconds give a rate of 2 per second. A time of zero or
// less sets no rate, so the shadow stays fully visible.
void AvShadowSetFadeTime(HShadow shadow, f32 seconds) {
    AvShadow *s = AvShadowGet(shadow);
    if (!s) return;
    s->m_fade = 1;
    s->m_fadeRate = seconds > 0 ? 1.0f / seconds : 0.0f;
}

f32 AvShadowMaxDistance() {
    return M().level == 4 ? 2500.0f : 1500.0f;
}

namespace {

// The silhouette from the sun into the shared target, then copied into the shadow's own texture.
void Render(AvShadow *s, HModel model, const GrVec3 &p, u32 plane, f32 dt, f32 speed) {
    Module &m = M();
    if (s->m_overlay && MapIsCreated())
        MapOverlayUpdate(s->m_overlay, MapPoint{p.x, p.y, plane, nullptr}, 0, 1);
    GrDeviceHazePush(nullptr);
    // The haze begins and ends at about one unit while the model is 12500 away, so everything
    // drawn takes the white haze colour: that makes the silhouette.
    GrDeviceSetHaze(nullptr, 0xFFFFFFFF, 1.0f / 1024, 1.0009766f);
    m.scratch.Clear();
    ModelRender(model, dt * speed, &m.scratch, SHADOW_RENDER_FLAGS);
    // Has to precede the lookup of the target, because it can create the overlay that holds the
    // texture, and the camera below uses the box it sets.
    FitBox(s, m.scratch, p);
    HGrTexture target = nullptr;
    if (s->m_overlay && MapIsCreated()) target = MapOverlayGetLayerTexture(s->m_overlay, 0);
    if (m.shared && m.scratch.Count() && target) {
        const f32 hh = s->m_boxHeight / 2;
        // Half the extent of the box as seen from the sun. With a width of 50, a height of 80 and
        // 45 degrees it is about 63.6; twice that equals the 180 long ground rectangle of FitBox
        // seen at the same angle, so the picture fits the overlay.
        const f32 f = s->m_boxWidth * m.sunSin + hh * m.sunCos;
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        // The rectangle lies at the far distance, twice as far as the model: twice the box there.
        const f32 scale = CAMERA_FAR / CAMERA_BACK;
        GrTransformFrustum(GR_TRANSFORM_PROJECTION,
                           GrRect{-f * scale, -s->m_boxWidth * scale, f * scale, s->m_boxWidth * scale},
                           CAMERA_FAR);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        // The camera aims at half the box height. Its line of sight meets the ground at half the
        // stretch of the rectangle, which is the rectangle's middle.
        const GrVec3 eye = {p.x - CAMERA_BACK * m.sunCos, p.y, (p.z - hh) - CAMERA_BACK * m.sunSin};
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, GrVec3{p.x, p.y, p.z - hh}, GrVec3{0, 1, 0});
        // The items keep this camera, so the transforms can be restored before anything is drawn.
        GrModelCaptureViewArray(m.scratch.Count(), m.scratch.Ptr());
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrDeviceFlush(nullptr); // a target is set outside a sub-frame
        GrDeviceSetRenderTarget(nullptr, m.shared, true);
        GrDeviceClear(nullptr, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0);
        // Leaves about 2.6 of the 256 pixels at each edge cleared, so the silhouette does not
        // touch the border of the texture.
        GrDeviceSetViewport(nullptr, GrViewport{0.01015625f, 0.01015625f, 0.9898437f, 0.9898437f});
        GrDeviceRenderModels(nullptr, m.scratch.Count(), m.scratch.Ptr(), 0);
        GrDeviceFlush(nullptr);
        // The copy runs without a depth buffer of its own and over the full viewport; it also
        // scales the picture to 128 pixels where the level uses that size.
        GrDeviceSetRenderTarget(nullptr, target, false);
        GrDeviceSetViewport(nullptr, GrViewport{0, 0, 1, 1});
        GrDeviceRenderModels(nullptr, 1, &m.copyQuad, 0);
        GrDeviceFlush(nullptr);
        ++m.renders;
    }
    // The lookup hands out a reference that is released here, also when nothing was drawn.
    HandleCloseSafe(target);
    GrDeviceHazePop(nullptr);
}

} // namespace

// The fade runs on plain elapsed seconds, while the animation runs on seconds times speed.
bool AvShadowUpdate(HShadow shadow, HModel model, const GrVec3 &position, u32 plane, f32 elapsedSeconds,
                    f32 speed, f32 cameraDistance) {
    AvShadow *s = AvShadowGet(shadow);
    if (!s) return false;
    s->m_position = position;
    // Toning comes first: a shadow that has faded out entirely is neither rendered nor moved, and
    // false leaves the animation to the caller.
    if (!AvShadowTone(s, elapsedSeconds, cameraDistance)) return false;
    if (s->m_textureIndex >= 0 && model) {
        // True even if no picture could be drawn, since collecting the items has already advanced
        // the animation.
        Render(s, model, position, plane, elapsedSeconds, speed);
        return true;
    }
    if (s->m_refit) {
        FitBlob(s, model);
        s->m_refit = false;
    }
    if (s->m_overlay && MapIsCreated())
        MapOverlayUpdate(s->m_overlay, MapPoint{position.x, position.y, plane, nullptr}, 0, 1);
    return false;
}

// Only shadows whose group changes join; the others keep their texture and do not fade. A call
// during a pending transition does nothing, so the chosen targets stay valid until the swap.
void AvShadowBeginTransition(const GrVec3 &point) {
    Module &m = M();
    if (!m.list.Count() || m.transition.Count()) return;
    Sort(point);
    const auto begin = [&](AvShadow *s, i32 target) {
        ASSERTMSG(!s->m_inProximityTransition, "m_inProximityTransition == false");
        m.transition.Add(s);
        s->m_fade = 1;
        s->m_fadeRate = AV_SHADOW_TRANSITION_RATE;
        s->m_transitionTarget = target;
        s->m_inProximityTransition = true;
    };
    u32 next = 0;
    for (u32 g = 0; g < m.table.groupCount; ++g) {
        m.reserved[g] = 0;
        for (u32 k = 0; k < m.table.groups[g].count && next < m.list.Count(); ++k, ++next) {
            AvShadow *s = m.list[next];
            if (s->m_group == (i32)g) continue;
            // Counts the textures this group will need at the swap. AvShadowCreate leaves that
            // many alone, so TakeIndex cannot run dry.
            ++m.reserved[g];
            begin(s, (i32)g);
        }
    }
    // Shadows past the last place give up their texture. With 9 places and 12 shadows, those
    // ranked tenth to twelfth are sent to the blob if they hold one.
    for (; next < m.list.Count(); ++next)
        if (m.list[next]->m_group >= 0) begin(m.list[next], -1);
}

void AvShadowFinishTransition() {
    Module &m = M();
    // The first entry stands for the rest, as they began in the same call with the same rate.
    // AvShadowTone clears the flag when the fade has ended.
    if (!m.transition.Count() || m.transition[0]->m_inProximityTransition) return;
    // All indices go back before any is taken, since a shadow may be waiting for the very texture
    // another one is giving up.
    for (u32 i = 0; i < m.transition.Count(); ++i) {
        ReturnIndex(m.transition[i]);
        m.transition[i]->m_refit = true;
    }
    for (u32 i = 0; i < m.transition.Count(); ++i) {
        AvShadow *s = m.transition[i];
        s->m_textureIndex = TakeIndex(s->m_transitionTarget);
        s->m_group = s->m_transitionTarget;
        s->m_transitionTarget = -1;
        // The new picture starts invisible and the negative rate raises it to full strength in
        // 0.25 seconds.
        s->m_fade = 0;
        s->m_fadeRate = -AV_SHADOW_TRANSITION_RATE;
        s->m_inProximityTransition = false;
        ShowLayer(s);
    }
    m.transition.Clear();
}

u32 AvShadowListCount() {
    return M().list.Count();
}
// Gives null past the end. An index is good only for the moment, since sorting and removal change
// the order.
AvShadow *AvShadowListAt(u32 index) {
    return index < M().list.Count() ? M().list[index] : nullptr;
}
u32 AvShadowTransitionCount() {
    return M().transition.Count();
}
u32 AvShadowTextureCount() {
    return M().texture.Count();
}
u32 AvShadowFreeCount(u32 group) {
    return group < MAX_GROUPS ? M().freeIndices[group].Count() : 0;
}
f32 AvShadowGetSunElevation() {
    return M().sunElevation;
}
u32 AvShadowRenderCount() {
    return M().renders;
}
