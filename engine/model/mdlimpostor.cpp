// Impostors (mdlimpostor.h): the manager's impostors, target sets with their eight pictures, the sheets the
// pictures are drawn into, the per-frame choice, fade and placement of an instance's quad, and the pass that
// gives the most wanted pictures their rectangles.
#include "engine/model/mdlimpostor.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws distant model instances as quads textured with pictures rendered beforehand into shared
// sheets. Each impostor points to a counted target set, which instances with the same geometry,
// skeleton, facing sector and value share. ModelImpostorUpdate picks a picture by viewing
// direction, steps the fade and records a request. ModelImpostorFrame then finds sheet room for
// requested pictures, and a later update draws a picture that has room but no material yet.
// MdlImpostorDraw ties these steps to the render step. The tables, sheets and counters are plain
// file-level state without locks.
constexpr u32 W = GR_TRANSFORM_WORLD;
// The eye directions of the eight angles, multipliers of the impostor distance.
const f32 s_eyeDir[MODEL_IMPOSTOR_ANGLES][2] = {
    {0.892399f, -0.369644f}, {0.369644f, -0.892399f}, {-0.369644f, -0.892399f}, {-0.892399f, -0.369644f},
    {-0.892399f, 0.369644f}, {-0.369644f, 0.892399f}, {0.369644f, 0.892399f},   {0.892399f, 0.369644f}};
// The model's centre lies this far above its position; the eyes a further EYE_RISE above it.
constexpr f32 CENTRE_RISE = 76;
constexpr f32 EYE_RISE = 129.4f;
// This equals the horizontal length of each s_eyeDir entry, so Bound views the model from the same
// horizontal distance as the eight picture eyes. Changing one without the other makes the
// rectangle disagree with the pictures.
constexpr f32 RECT_DISTANCE = 0.9659258f;
// The picture's rectangle in the sheet is inset by this fraction on each side.
constexpr f32 INSET = 0.006f;
// The quad's picture: texture and alpha from the picture, alpha modulated by the quad's colour.
constexpr u32 QUAD_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;

// A picture moves from no rectangle to allocated to rendered, and mtl is set only in the last
// state. The stamp, count and priority describe the requests of one frame and mean nothing under
// another stamp. The eye and size are fixed when the set is created, so a freed picture can be
// allocated again.
struct Picture {
    GrVec3 eye;
    u32 width, height;
    u32 stamp, count;
    i32 priority;
    HGrTexture renderTarget; // a cell of a sheet
    u32 sheet;               // index into s_sheets
    ImgRect rect;
    HGrMaterial mtl;
    u32 status;
};

// One set serves every impostor with the same key, and count is the number of those impostors. The
// set holds a reference on both geom and skel until DropTargetSet removes the last user.
struct TargetSet {
    u32 key;
    CModelGeom *geom;
    CModelSkel *skel;
    u32 sector, value, count, index, numAngles, flag;
    bool noFirstTableMaterials;
    GrVec3 position, direction;
    GrRect rect; // the projected bounding rectangle at the reference depth
    f32 refDepth;
    Picture targets[MODEL_IMPOSTOR_ANGLES];
};

// The shown handle is borrowed, kept only to compare with the wanted material, and must not be
// closed through this struct. A fade of -1 means no update has run yet; afterwards it stays
// between 0 and MDL_IMPOSTOR_FADE_TICKS. The alpha is the last value applied to the quad.
struct Impostor {
    HGrModel grImpostor;
    HGrMaterial shown;
    u32 numAngles;
    u32 targetId;
    GrVec3 position;
    u32 lastStamp;
    i32 fade;
    u32 alpha;
};

TArray<Impostor *> s_impostors{16};   // [0] reserved
TArray<TargetSet *> s_targetSets{16}; // [0] reserved
// Released ids are reused, last freed first, so an id held after its release may come to name
// another impostor or set.
TArray<u32> s_freeImpostors{16};
TArray<u32> s_freeTargetSets{16};
TArray<HGrTextureSheet> s_sheets{MDL_IMPOSTOR_SHEETS};
u32 s_freeSheetCount = 0, s_fullSheetCount = 0;
HGrMaterial s_quadMaterial = nullptr;
// s_pending is raised by an update that wants a picture without a rectangle and lowered by the
// allocation pass. s_releasedAfterCreation records that a device reset took the sheets away, which
// is what permits a later reset to create them again.
bool s_available = false, s_releasedAfterCreation = false, s_pending = false;
u32 s_resetCount = 0, s_lastAllocation = 0, s_lastFrame = 0;
bool s_allocatedOnce = false;
u32 s_rendered = 0;

// Fills slot 0 of both tables so that real ids start at 1 and 0 can mean none. Both
// ModelImpostorsInit and ModelImpostorCreate call it, so either may come first.
void EnsureReserved() {
    if (!s_impostors.Count()) s_impostors.Add(nullptr);
    if (!s_targetSets.Count()) s_targetSets.Add(nullptr);
}

Impostor *ImpostorOf(u32 id) {
    ASSERTMSG(id, "impostorId");
    ASSERTMSG(id < s_impostors.Count(), "impostorId < m_impostors.Count()");
    Impostor *imp = s_impostors[id];
    ASSERTMSG(imp && imp->numAngles, "m_impostors[impostorId]->numAngles");
    return imp;
}

TargetSet *TargetOf(u32 id) {
    ASSERTMSG(id, "targetId");
    ASSERTMSG(id < s_targetSets.Count(), "targetId < m_targetSetRef.Count()");
    return s_targetSets[id];
}

// Without a device this yields 0, so every capability test fails and no sheets are created.
u32 Caps() {
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

u32 Mix(u32 h, const void *data, u32 bytes) {
    const u8 *p = (const u8 *)data;
    for (u32 i = 0; i < bytes; ++i) h += g_hashByteTable[h >> 24] ^ g_hashByteTable[p[i]] ^ (h >> 6);
    return h;
}

// Hashes the pointer values themselves, not the data they point to, so a key has meaning only
// within the running process.
u32 Key(const CModelGeom *geom, const CModelSkel *skel, u32 sector, u32 value) {
    u32 h = 0;
    h = Mix(h, &geom, sizeof geom);
    h = Mix(h, &skel, sizeof skel);
    h = Mix(h, &sector, sizeof sector);
    return Mix(h, &value, sizeof value);
}

// Works on a picture in any state. Closing the render target is what the eviction loop in
// AllocationPass relies on to make room in a sheet.
void FreePicture(Picture &p) {
    HandleCloseSafe(p.mtl);
    HandleCloseSafe(p.renderTarget);
    p.mtl = nullptr;
    p.renderTarget = nullptr;
    p.status = IMP_STATUS_NOT_AVAILABLE;
}

// The bounding rectangle and reference depth of a set: the box of the first cylinder seen from the side.
void Bound(TargetSet *t) {
    const MdlBoundCylinder &c = t->skel->m_contents.cylinders[0];
    const f32 d = t->skel->m_contents.impostorDistance;
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // World up is negative z here, so subtracting the rises lifts both the eye and the point
    // looked at. RenderPicture uses the same offsets relative to the set's position.
    GrTransformLookAt(GR_TRANSFORM_VIEW, {d * RECT_DISTANCE, 0, -(CENTRE_RISE + EYE_RISE)},
                      {0, 0, -CENTRE_RISE}, {0, 0, -1});
    GrVec3 corners[8];
    for (u32 i = 0; i < 8; ++i)
        corners[i] = {(i & 1) ? c.radius : -c.radius, (i & 2) ? c.radius : -c.radius,
                      (i & 4) ? -c.bottom : -c.top};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 8, corners);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    // Corner 0 has negative x while the eye stands at positive x, so the reference depth is
    // measured at the far side of the box.
    t->refDepth = corners[0].z;
    GrRect r = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const GrVec3 &p : corners) {
        // Projects the corner onto the plane at the reference depth: a corner at half that depth
        // has its x and y doubled. A corner level with or behind the eye keeps its own x and y,
        // which avoids a division by zero or a mirrored point.
        const f32 s = p.z > 0 ? t->refDepth / p.z : 1;
        r.x0 = std::fmin(r.x0, p.x * s);
        r.y0 = std::fmin(r.y0, p.y * s);
        r.x1 = std::fmax(r.x1, p.x * s);
        r.y1 = std::fmax(r.y1, p.y * s);
    }
    t->rect = r;
}

// The quad: the bounding rectangle scaled to the model's distance, in the plane the camera rotation faces
// the viewer with (x to the right, z down the screen); v runs down the picture.
HGrModel CreateQuad(const TargetSet *t) {
    const f32 d = t->skel->m_contents.impostorDistance;
    // Rescales the rectangle from the reference depth to the horizontal eye distance. With an
    // impostor distance of 1000 and a reference depth of 1200 the factor is 965.9 / 1200, about
    // 0.805.
    const f32 s = t->refDepth > 0 ? d * RECT_DISTANCE / t->refDepth : 1;
    const GrRect &r = t->rect;
    struct V {
        f32 x, y, z, u, v;
    };
    const V vertices[4] = {{r.x0 * s, 0, -r.y1 * s, 0, 0},
                           {r.x1 * s, 0, -r.y1 * s, 1, 0},
                           {r.x0 * s, 0, -r.y0 * s, 0, 1},
                           {r.x1 * s, 0, -r.y0 * s, 1, 1}};
    static const u16 indices[6] = {0, 2, 1, 2, 3, 1};
    HGrGeoset g = GrGeosetCreate(4, QUAD_FVF, vertices, 6, indices, 0);
    const void *geometry[1] = {g};
    HGrModel model = GrModelCreate(1, geometry, &s_quadMaterial, nullptr, nullptr);
    // Only the local geoset handle is closed here; the returned model belongs to the caller, which
    // must close it.
    HandleClose(g);
    return model;
}

HGrMaterial PictureMaterial(HGrTexture texture) {
    // The cell's texture maps the picture's coordinates into the sheet through its transform.
    const u32 op = GR_TEXOP_BLEND_ALPHA, texFlags = GR_TEXFLAG_TRANSFORM;
    // The same index 0 is passed to GrModelSetTextureTransform in ModelImpostorUpdate, which
    // supplies the mapping into the sheet.
    const i32 transform = 0;
    return GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, &transform, 0, GR_SORT_DEFAULT);
}

// Takes the first sheet that accepts the size. An allocation can still fail after the fit test, in
// which case the search goes on. The sheet index must be stored because RenderPicture needs it for
// the viewport.
bool AllocatePicture(Picture &p) {
    for (u32 s = 0; s < s_sheets.Count(); ++s) {
        if (!GrTextureSheetCanFit(s_sheets[s], {p.width, p.height})) continue;
        p.renderTarget = GrTextureSheetAllocate(s_sheets[s], {p.width, p.height}, &p.rect);
        if (!p.renderTarget) continue;
        p.sheet = s;
        p.status = IMP_STATUS_ALLOCATED;
        return true;
    }
    return false;
}

// Draws the picture of one angle of a set into its rectangle (between frames only: false when the device
// is inside a frame's drawing, and the picture waits).
bool RenderPicture(u32 targetId, u32 angle) {
    TargetSet *t = TargetOf(targetId);
    ASSERTMSG(angle < t->numAngles, "angle < m_targetSetRef[targetId]->numAngles");
    Picture &p = t->targets[angle];
    ASSERTMSG(p.status != IMP_STATUS_NOT_AVAILABLE, "tex");
    // Nothing has changed at this point, so the picture stays allocated without a material and a
    // later update tries again.
    if (GrDeviceInSubFrame(nullptr)) return false;
    // The two values differ only in bit 0x40.
    const u32 flags = t->flag ? 0x76 : 0x36;
    // The temporary model takes the placement of the instance that created the set, so all
    // impostors sharing the set show the model as it faced there.
    CModel *m = NEW(CModel)(t->geom, t->skel, flags, t->position);
    m->AddRef();
    m->Build();
    m->SetPlacement(t->position, t->direction, {0, 0, -1}, 0x4020000);
    m->PlaySequenceById(MDL_IMPOSTOR_SEQUENCE, MODEL_PLAY_NO_TRANSITION);

    // Every transform stack is pushed because drawing overwrites several of them; the matching
    // pops below must cover the same range.
    for (u32 k = 0; k < GR_TRANSFORMS; ++k) GrTransformPush(k);
    const GrVec3 centre = {t->position.x, t->position.y, t->position.z - CENTRE_RISE};
    // The rectangle lies at the reference depth; the frustum's far plane lies four times as deep.
    const f32 far = 4 * t->refDepth;
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // Scaling the rectangle and the depth by the same factor keeps the viewing angles: an edge at
    // 50 for depth 1000 becomes 200 at depth 4000.
    GrTransformFrustum(GR_TRANSFORM_PROJECTION,
                       {4 * t->rect.x0, 4 * t->rect.y0, 4 * t->rect.x1, 4 * t->rect.y1}, far);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, p.eye, centre, {0, 0, -1});
    // Debug mode and haze are switched off so that they do not end up in the stored picture, and
    // both are restored after the last pass.
    const u32 debug = GrDeviceGetDebugMode(nullptr);
    GrDeviceSetDebugMode(nullptr, 0);
    GrDeviceHazePush(nullptr);
    GrDeviceSetHaze(nullptr, 0, 0, 0);
    TArray<HGrModel> queue{8};
    // One pass into the picture; the render target goes back to the back buffer after each, which lets
    // the drawn models go before the instance changes its materials.
    auto draw = [&](bool clear) {
        GrDeviceSetRenderTarget(nullptr, p.renderTarget, true);
        GrDeviceSetViewport(nullptr, GrTextureSheetViewport(s_sheets[p.sheet], p.rect));
        // Only the first pass clears; a second pass must keep the colour and depth of the first to
        // draw over it.
        if (clear) GrDeviceClear(nullptr, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0);
        queue.SetCount(0);
        GrTransformIdentity(W);
        m->Render(0, &queue, MODEL_RENDER_NO_DETAIL | MODEL_RENDER_IMPOSTOR_NO_FADE);
        if (queue.Count()) {
            GrModelCaptureViewArray(queue.Count(), queue.Ptr());
            GrDeviceRenderModels(nullptr, queue.Count(), queue.Ptr(), 0);
        }
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
    };
    ModelForceMaterialsReady(1);
    // Without the shader capability one plain pass is enough. With it, geometry whose
    // materialCount is 0 gets one pass with effect 2 added, and other geometry gets a plain pass
    // followed by an uncleared pass with the effect.
    if (!(Caps() & MDL_IMPOSTOR_CAPS_PIXEL_SHADER_11)) {
        draw(true);
    } else if (t->noFirstTableMaterials) {
        m->AddEffect(2);
        draw(true);
    } else {
        draw(true);
        m->AddEffect(2);
        draw(false);
    }
    ModelForceMaterialsReady(0);
    GrDeviceSetViewport(nullptr, {0, 0, 1, 1});
    GrDeviceHazePop(nullptr);
    GrDeviceSetDebugMode(nullptr, debug);
    for (u32 k = 0; k < GR_TRANSFORMS; ++k) GrTransformPop(k, 1);
    ++s_rendered;
    m->Release();
    // Both callers guarantee this: ModelImpostorUpdate draws only when there is no material, and
    // the reset path closes the old one first. Otherwise the assignment below would lose a handle.
    ASSERTMSG(!p.mtl, "!m_targetSetRef[targetId]->targets[angle].mtl");
    p.mtl = PictureMaterial(p.renderTarget);
    p.status = IMP_STATUS_RENDERED;
    return true;
}

// Returns the id of a set with one more user counted, which the caller must give back through
// DropTargetSet. For an existing set the position, forward and flag arguments are ignored; they
// shape only a new set.
u32 FindOrCreateTargetSet(CModelGeom *geom, CModelSkel *skel, u32 sector, u32 value, u32 flag,
                          const GrVec3 &position, const GrVec3 &forward) {
    const u32 key = Key(geom, skel, sector, value);
    for (u32 i = 1; i < s_targetSets.Count(); ++i) {
        TargetSet *t = s_targetSets[i];
        if (!t || t->key != key || t->geom != geom || t->sector != sector || t->value != value) continue;
        ASSERTMSG(t->count, "existing->count");
        ASSERTMSG(t->skel == skel, "existing->skel == skel");
        ++t->count;
        return i;
    }
    TargetSet *t = NEW(TargetSet)();
    *t = TargetSet{};
    t->key = key;
    t->geom = geom;
    t->skel = skel;
    MdlFileAddRef(geom);
    MdlFileAddRef(skel);
    t->sector = sector;
    t->value = value;
    t->flag = flag;
    t->count = 1;
    t->numAngles = MODEL_IMPOSTOR_ANGLES;
    // RenderPicture reads this to choose its passes.
    t->noFirstTableMaterials = geom->m_contents.materialCount == 0;
    t->position = position;
    // The set faces as its first instance does, horizontally.
    const f32 len = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    // A forward of (3, 4, z) becomes (0.6, 0.8, 0). A purely vertical or zero forward has no
    // horizontal part to divide by and falls back to positive y.
    t->direction = len > 0 ? GrVec3{forward.x / len, forward.y / len, 0} : GrVec3{0, 1, 0};
    u32 width, height;
    MdlImpostorPictureSize(skel->m_contents.cylinders[0], &width, &height);
    const f32 d = skel->m_contents.impostorDistance;
    for (u32 a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
        Picture &p = t->targets[a];
        // With the set at the origin and a distance of 1000, angle 0 has its eye at about (892.4,
        // -369.6, -205.4). The direction from there to the model lies in sector 0, and the other
        // angles match their sector numbers in the same way.
        p.eye = {position.x + d * s_eyeDir[a][0], position.y + d * s_eyeDir[a][1],
                 position.z - CENTRE_RISE - EYE_RISE};
        p.width = width;
        p.height = height;
    }
    Bound(t);
    u32 id;
    if (s_freeTargetSets.Count()) {
        id = s_freeTargetSets.Pop();
        s_targetSets[id] = t;
    } else {
        id = s_targetSets.Add(t);
    }
    t->index = id;
    return id;
}

// Other users keep the set alive. When the last one goes, the pictures and file references are
// released before the memory, and the id becomes reusable.
void DropTargetSet(u32 id) {
    ASSERTMSG(id < s_targetSets.Count(), "id < m_targetSetRef.Count()");
    TargetSet *t = TargetOf(id);
    if (--t->count) return;
    for (Picture &p : t->targets) FreePicture(p);
    MdlFileRelease(t->geom, false);
    MdlFileRelease(t->skel, false);
    delete t;
    s_targetSets[id] = nullptr;
    s_freeTargetSets.Add(id);
}

// The sector of the direction the instance faces.
u32 SectorOf(const GrVec3 &forward) {
    return MdlImpostorSector(forward.x, forward.y);
}

// Appends to s_sheets, so the array must be empty beforehand. A 256 sheet holds at most sixteen 64
// x 64 pictures, so 14 sheets hold at most 224, or 28 complete sets of that size.
void CreateSheets() {
    for (u32 i = 0; i < MDL_IMPOSTOR_SHEETS; ++i)
        s_sheets.Add(GrTextureSheetCreate({MDL_IMPOSTOR_SHEET_SIDE, MDL_IMPOSTOR_SHEET_SIDE}));
    s_freeSheetCount = MDL_IMPOSTOR_SHEETS;
    s_fullSheetCount = 0;
}

void CountSheets() {
    s_freeSheetCount = s_fullSheetCount = 0;
    for (u32 i = 0; i < s_sheets.Count(); ++i)
        ++(GrTextureSheetIsFull(s_sheets[i]) ? s_fullSheetCount : s_freeSheetCount);
}

// Frees the graphics objects but keeps the impostors, sets and their ids. Pictures go before the
// sheets they are cells of, and shown is cleared because the material it borrowed is closed here.
void ReleaseSheetsAndPictures() {
    for (u32 i = 1; i < s_targetSets.Count(); ++i)
        if (s_targetSets[i])
            for (Picture &p : s_targetSets[i]->targets) FreePicture(p);
    for (u32 i = 1; i < s_impostors.Count(); ++i) {
        Impostor *imp = s_impostors[i];
        if (!imp) continue;
        HandleCloseSafe(imp->grImpostor);
        imp->grImpostor = nullptr;
        imp->shown = nullptr;
    }
    for (u32 i = 0; i < s_sheets.Count(); ++i) HandleClose(s_sheets[i]);
    s_sheets.Clear();
    HandleCloseSafe(s_quadMaterial);
    s_quadMaterial = nullptr;
    s_freeSheetCount = s_fullSheetCount = 0;
    s_available = false;
}

// Gives the most wanted pictures rectangles: pictures without requests this frame count 0, the others
// their highest fade; the lowest go first when the sheets are full.
void AllocationPass(u32 stamp) {
    struct Pair {
        i32 priority;
        u32 target, angle;
    };
    TArray<Pair> pairs{64};
    for (u32 i = 1; i < s_targetSets.Count(); ++i) {
        TargetSet *t = s_targetSets[i];
        if (!t) continue;
        for (u32 a = 0; a < t->numAngles; ++a) {
            const Picture &p = t->targets[a];
            const i32 priority = (t->count && p.stamp == stamp && p.count) ? p.priority : 0;
            pairs.Add({priority, i, a});
        }
    }
    // The stable sort keeps equal priorities in set and angle order, so ties are settled the same
    // way each time.
    std::stable_sort(pairs.Ptr(), pairs.Ptr() + pairs.Count(),
                     [](const Pair &a, const Pair &b) { return a.priority > b.priority; });
    u32 evict = pairs.Count(); // the lowest-priority pairs are taken from the end
    for (u32 i = 0; i < pairs.Count(); ++i) {
        const Pair &want = pairs[i];
        Picture &p = s_targetSets[want.target]->targets[want.angle];
        // A genuine request can have priority 0, because an impostor still waiting for its first
        // picture has fade 0. The stamp, not the priority, therefore tells a request from an idle
        // picture.
        if (p.status != IMP_STATUS_NOT_AVAILABLE || (want.priority <= 0 && p.stamp != stamp)) continue;
        if (p.stamp != stamp) continue; // not asked for this frame
        while (!AllocatePicture(p)) {
            // Free the lowest-priority picture below this one's.
            while (evict > i + 1) {
                const Pair &low = pairs[--evict];
                Picture &q = s_targetSets[low.target]->targets[low.angle];
                if (q.status != IMP_STATUS_NOT_AVAILABLE) {
                    FreePicture(q);
                    break;
                }
            }
            if (evict <= i + 1) break;
        }
    }
    CountSheets();
}

} // namespace

void MdlImpostorPictureSize(const MdlBoundCylinder &c, u32 *width, u32 *height) {
    // The absolute value makes the order of top and bottom irrelevant.
    const f32 h = std::fabs(c.top - c.bottom);
    if (c.radius <= 45 && h <= 90) {
        *width = *height = 32;
        return;
    }
    *width = *height = 64;
    // The tests use the radius, not the diameter. Radius 100 with height 40 gives 64 x 32, radius
    // 20 with height 100 gives 32 x 64, and radius 50 with height 100 stays 64 x 64.
    if (c.radius > 2 * h)
        *height = 32;
    else if (h > 4 * c.radius)
        *width = 32;
}

// Splits the circle at the axes and diagonals into eight parts numbered consecutively from
// negative x through positive y, positive x and negative y. So (-3, 1) gives 0, (1, 3) gives 2 and
// (1, 0) gives 4. Length does not matter, an exact diagonal goes to the y side, and the zero
// vector gives 5.
u32 MdlImpostorSector(f32 x, f32 y) {
    if (std::fabs(x) <= std::fabs(y)) return y > 0 ? (x >= 0 ? 2 : 1) : (x >= 0 ? 5 : 6);
    return y > 0 ? (x >= 0 ? 3 : 0) : (x >= 0 ? 4 : 7);
}

void ModelImpostorsInit() {
    ASSERTMSG(!s_freeSheetCount, "!m_freeSheetCount");
    EnsureReserved();
    // Recorded even if the capability is missing, so ModelImpostorFrame reacts only to resets
    // after this point.
    s_resetCount = GrDeviceExists() ? GrDeviceGetResetCount(nullptr) : 0;
    if (!(Caps() & MDL_IMPOSTOR_CAPS_RENDER_TARGET_ALPHA)) return;
    CreateSheets();
    // White with zero alpha, so a quad is invisible until it gets a picture's material.
    s_quadMaterial = GrMaterialCreateSolidColor(0x00FFFFFF);
    s_available = true;
    s_allocatedOnce = false;
}

void ModelImpostorsRelease() {
    ReleaseSheetsAndPictures();
    s_pending = false;
}

bool ModelImpostorsAvailable() {
    return s_available;
}

// Returns a non-zero id even when no sheets exist; the impostor then simply has no quad. The up
// vector is not used.
u32 ModelImpostorCreate(CModelGeom *geom, CModelSkel *skel, const GrVec3 &position, const GrVec3 &forward,
                        const GrVec3 &up, u32 value, u32 flags) {
    EnsureReserved();
    u32 id;
    Impostor *imp = NEW(Impostor)();
    if (s_freeImpostors.Count()) {
        id = s_freeImpostors.Pop();
        s_impostors[id] = imp;
    } else {
        id = s_impostors.Add(imp);
    }
    ASSERTMSG(id, "newIndex");
    imp->numAngles = MODEL_IMPOSTOR_ANGLES;
    imp->position = position;
    // Makes the first update settle on one side at once instead of fading in from nothing.
    imp->fade = -1;
    imp->targetId = FindOrCreateTargetSet(geom, skel, SectorOf(forward), value, flags, position, forward);
    if (s_quadMaterial) imp->grImpostor = CreateQuad(TargetOf(imp->targetId));
    imp->shown = s_quadMaterial;
    return id;
}

// Id 0 is accepted and ignored. The set is dropped first because its id is read from the impostor
// deleted below.
void ModelImpostorRelease(u32 impostorId) {
    if (!impostorId) return;
    Impostor *imp = ImpostorOf(impostorId);
    DropTargetSet(imp->targetId);
    HandleCloseSafe(imp->grImpostor);
    delete imp;
    s_impostors[impostorId] = nullptr;
    s_freeImpostors.Add(impostorId);
}

void ModelImpostorMove(u32 impostorId, const GrVec3 &position, const GrVec3 &forward) {
    Impostor *imp = ImpostorOf(impostorId);
    imp->position = position;
    TargetSet *t = TargetOf(imp->targetId);
    const u32 sector = SectorOf(forward);
    // Within one sector the set, its pictures and the quad all stay valid, so only the position
    // changes.
    if (sector == t->sector) return;
    // The new set is acquired before the old one is dropped, because the old one may hold the last
    // references to the geometry and skeleton passed here.
    const u32 next = FindOrCreateTargetSet(t->geom, t->skel, sector, t->value, t->flag, position, forward);
    DropTargetSet(imp->targetId);
    imp->targetId = next;
    HandleCloseSafe(imp->grImpostor);
    imp->grImpostor = s_quadMaterial ? CreateQuad(TargetOf(next)) : nullptr;
    imp->shown = s_quadMaterial;
    // The new quad has had no colour applied yet; resetting this makes ModelImpostorFade apply any
    // non-zero alpha.
    imp->alpha = 0;
}

u32 ModelImpostorUpdate(u32 impostorId, const GrVec3 &eye, f32 switchDistSq, u32 frameStamp, u32 flags,
                        u32 *inUse) {
    Impostor *imp = ImpostorOf(impostorId);
    ASSERTMSG(imp->numAngles == MODEL_IMPOSTOR_ANGLES, "(*imp)->numAngles == MODEL_IMPOSTOR_ANGLES");
    TargetSet *t = TargetOf(imp->targetId);
    const f32 dx = imp->position.x - eye.x, dy = imp->position.y - eye.y, dz = imp->position.z - eye.z;
    const f32 distSq = dx * dx + dy * dy + dz * dz;
    // The picture of the angle was taken by an eye in the sector of the direction from the eye to the model.
    const u32 angle = MdlImpostorSector(dx, dy);
    Picture &p = t->targets[angle];
    const bool far = distSq >= switchDistSq;
    const bool wanted = far && p.status != IMP_STATUS_NOT_AVAILABLE;
    // On the first update the fade jumps straight to full if a picture is ready at this distance,
    // else to 0.
    if (imp->fade < 0) {
        imp->fade = wanted ? MDL_IMPOSTOR_FADE_TICKS : 0;
    } else if (!(flags & MDL_IMPOSTOR_UPDATE_NO_FADE)) {
        // The signed difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ticks.
        // A stamp older than the last one gives no step.
        const i32 elapsed = (i32)(frameStamp - imp->lastStamp);
        const i32 step = elapsed > 0 ? elapsed : 0;
        imp->fade =
            wanted ? std::min(MDL_IMPOSTOR_FADE_TICKS, imp->fade + step) : std::max(0, imp->fade - step);
    }
    imp->lastStamp = frameStamp;
    // This return leaves *inUse untouched, so the caller must have set it to 0.
    if ((flags & MDL_IMPOSTOR_UPDATE_NEAR_RETURNS) && !far) return 0;
    // A near impostor that is still fading out keeps requesting its picture, so the picture keeps
    // its priority until the fade ends.
    if (!(flags & MDL_IMPOSTOR_UPDATE_NO_FADE) && (far || imp->fade > 0)) {
        // The first request under a new stamp discards the old totals; later ones from impostors
        // sharing the picture raise the count and keep the highest fade as priority.
        if (p.stamp != frameStamp) {
            p.stamp = frameStamp;
            p.count = 1;
            p.priority = 0;
        } else {
            ++p.count;
        }
        p.priority = std::max(p.priority, imp->fade);
        if (p.status == IMP_STATUS_NOT_AVAILABLE) s_pending = true;
    }
    *inUse = 1;
    if (p.status == IMP_STATUS_NOT_AVAILABLE) return 0;
    // Pictures are drawn on first use rather than when they get their rectangle.
    if (!p.mtl && !RenderPicture(imp->targetId, angle)) return 0;
    ASSERTMSG(p.mtl, "mtl");
    if (!imp->grImpostor) return 0;
    if (imp->shown != p.mtl) {
        GrModelSetMaterial(imp->grImpostor, p.mtl);
        imp->shown = p.mtl;
    }
    // The picture's rectangle in its sheet, inset on each side; v runs up the render target.
    const f32 side = (f32)MDL_IMPOSTOR_SHEET_SIDE;
    const f32 u0 = (f32)p.rect.x0 / side, v0 = (f32)p.rect.y0 / side;
    const f32 su = (f32)(p.rect.x1 - p.rect.x0) / side, sv = (f32)(p.rect.y1 - p.rect.y0) / side;
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    // The negative v scale flips the picture. For a 64 x 64 cell at (64, 0), u runs from 0.2515 to
    // 0.4985 and v from 0.2485 down to 0.0015.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, {u0 + INSET * su, v0 + (1 - INSET) * sv, 0});
    GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, {su * (1 - 2 * INSET), -sv * (1 - 2 * INSET), 1});
    GrModelSetTextureTransform(imp->grImpostor, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    return 1;
}

u32 ModelImpostorFade(u32 impostorId, u32 opacity, u32 *fullOpacity) {
    Impostor *imp = ImpostorOf(impostorId);
    const f32 f = (f32)std::max(imp->fade, 0) / (f32)MDL_IMPOSTOR_FADE_TICKS;
    // Truncates, and the remainder goes to the full model so the two parts add up to the opacity:
    // 255 at fade 75000 gives 127 and 128. The opacity must fit in 8 bits because alpha is shifted
    // into the top byte.
    const u32 alpha = (u32)((f32)opacity * f);
    *fullOpacity = opacity - alpha;
    if (alpha != imp->alpha && imp->grImpostor) {
        GrModelSetColor(imp->grImpostor, alpha << 24 | 0xFFFFFF);
        imp->alpha = alpha;
    }
    return imp->fade > MDL_IMPOSTOR_FADE_TICKS - 1 ? 1 : 0;
}

void ModelImpostorPlace(u32 impostorId, const f32 (*camera)[4], f32 dirX, f32 dirY, f32 scale) {
    Impostor *imp = ImpostorOf(impostorId);
    if (!imp->grImpostor && s_quadMaterial) {
        imp->grImpostor = CreateQuad(TargetOf(imp->targetId));
        imp->shown = s_quadMaterial;
    }
    ASSERTMSG(imp->grImpostor, "grImpostor");
    (void)dirX;
    (void)dirY;
    // The camera's rotation turns the quad to the viewer, and the fourth column puts it at the
    // model's centre, 76 above its position.
    const f32 r0[4] = {camera[0][0], camera[0][1], camera[0][2], imp->position.x};
    const f32 r1[4] = {camera[1][0], camera[1][1], camera[1][2], imp->position.y};
    const f32 r2[4] = {camera[2][0], camera[2][1], camera[2][2], imp->position.z - CENTRE_RISE};
    GrTransformPush(W);
    GrTransformIdentity(W);
    GrTransformMultiply(W, r0, r1, r2);
    if (scale != 1.0f) GrTransformScale(W, scale);
    GrModelSetTransform(imp->grImpostor, 0);
    GrTransformPop(W, 1);
}

void ModelImpostorFrame(u32 modelClock) {
    if (GrDeviceExists()) {
        const u32 resets = GrDeviceGetResetCount(nullptr);
        if (resets != s_resetCount) {
            s_resetCount = resets;
            if (!(Caps() & MDL_IMPOSTOR_CAPS_RENDER_TARGET_ALPHA)) {
                if (s_available) {
                    ReleaseSheetsAndPictures();
                    s_releasedAfterCreation = true;
                }
            } else {
                // Sheets come back only if an earlier reset removed them here; a device that
                // lacked the capability at initialisation does not gain them through this path.
                if (!s_available && s_releasedAfterCreation) {
                    CreateSheets();
                    s_quadMaterial = GrMaterialCreateSolidColor(0x00FFFFFF);
                    s_available = true;
                    s_releasedAfterCreation = false;
                }
                // The device lost what its targets held: every drawn picture is drawn again.
                for (u32 i = 1; i < s_targetSets.Count(); ++i) {
                    TargetSet *t = s_targetSets[i];
                    if (!t) continue;
                    for (u32 a = 0; a < t->numAngles; ++a) {
                        Picture &p = t->targets[a];
                        if (p.status != IMP_STATUS_RENDERED) continue;
                        HandleCloseSafe(p.mtl);
                        p.mtl = nullptr;
                        // Set before drawing, so if RenderPicture refuses, the picture is left
                        // allocated without a material and a later update draws it.
                        p.status = IMP_STATUS_ALLOCATED;
                        RenderPicture(i, a);
                    }
                }
                // Clearing shown makes the next update set the redrawn picture's material on the
                // quad, whatever handle value it has.
                for (u32 i = 1; i < s_impostors.Count(); ++i)
                    if (s_impostors[i]) s_impostors[i]->shown = nullptr;
            }
        }
    }
    s_lastFrame = modelClock;
    if (!s_available || !s_pending) return;
    // Requests that come too soon stay pending for a later frame. The flag lets the first pass run
    // at once, since there is no earlier pass to measure from.
    if (s_allocatedOnce && (i32)(modelClock - s_lastAllocation) < MDL_IMPOSTOR_ALLOC_TICKS) return;
    CountSheets();
    s_allocatedOnce = true;
    s_lastAllocation = modelClock;
    AllocationPass(modelClock);
    // Cleared even if some pictures found no room; an impostor that still wants one raises it
    // again on its next update.
    s_pending = false;
}

i32 ModelImpostorGetFade(u32 impostorId) {
    return ImpostorOf(impostorId)->fade;
}

HGrModel ModelImpostorGetModel(u32 impostorId) {
    return ImpostorOf(impostorId)->grImpostor;
}

u32 ModelImpostorGetTargetSet(u32 impostorId) {
    return ImpostorOf(impostorId)->targetId;
}

u32 ModelImpostorTargetSetCount() {
    u32 n = 0;
    for (u32 i = 1; i < s_targetSets.Count(); ++i) n += s_targetSets[i] != nullptr;
    return n;
}

// The angle indexes the array directly and must be below MODEL_IMPOSTOR_ANGLES.
u32 ModelImpostorPictureStatus(u32 impostorId, u32 angle) {
    return TargetOf(ImpostorOf(impostorId)->targetId)->targets[angle].status;
}

// Redraws after a device reset count too, and releasing the impostors does not set the total back.
u32 ModelImpostorPicturesRendered() {
    return s_rendered;
}

bool MdlImpostorDraw(CModel *m, TArray<HGrModel> *queue, u32 renderFlags) {
    const ModelView &view = ModelGetView();
    f32 dx = m->m_position.x - view.eye.x, dy = m->m_position.y - view.eye.y;
    const f32 len = std::sqrt(dx * dx + dy * dy);
    if (len > 0) {
        dx /= len;
        dy /= len;
    }
    u32 inUse = 0;
    // The render flags are passed on unchanged, so their bits 0 and 1 act as the
    // MDL_IMPOSTOR_UPDATE flags.
    const u32 draw = ModelImpostorUpdate(m->m_impostorId, view.eye, m->m_impostorDistSq, s_modelClock,
                                         renderFlags, &inUse);
    // The full model stands alone here, so it gets back the opacity that an earlier cross-fade may
    // have lowered.
    if (inUse && ModelImpostorGetFade(m->m_impostorId) == 0) {
        if (m->m_opacityTarget != m->m_opacity) m->SetAppliedOpacity(m->m_opacityTarget);
        return false;
    }
    if (!draw) return false;
    if (!(m->m_flags2 & FLAGS2_MATERIALS_READY) && !m->CheckMaterialsReady()) return false;
    // Without a queue the caller only learns whether the impostor can be drawn; the fade step and
    // the request have still taken place.
    if (!queue) return true;
    HGrModel quad = ModelImpostorGetModel(m->m_impostorId);
    ASSERTMSG(quad, "impostor");
    queue->Add(quad);
    ModelImpostorPlace(m->m_impostorId, view.camera, dx, dy, m->m_scale);
    if (!(renderFlags & MODEL_RENDER_IMPOSTOR_NO_FADE)) {
        u32 full = 0;
        // During a cross-fade the quad is already queued, and returning false has the full model
        // drawn as well with the remaining opacity.
        if (!ModelImpostorFade(m->m_impostorId, m->m_opacityTarget, &full)) {
            m->SetAppliedOpacity(full);
            return false;
        }
    }
    return true;
}

namespace {

u32 Create(CModelGeom *geom, CModelSkel *skel, const GrVec3 &position, const GrVec3 &forward,
           const GrVec3 &up, u32 value, u32 flags) {
    return ModelImpostorCreate(geom, skel, position, forward, up, value, flags);
}
void Move(u32 id, const GrVec3 &position, const GrVec3 &forward, const GrVec3 &) {
    ModelImpostorMove(id, position, forward);
}
i32 Fade(u32 id) {
    return ModelImpostorGetFade(id);
}

// The entries are matched by position, so their order must follow the fields of the struct. Both
// tables have static lifetime, so the registered pointers stay valid.
const MdlImpostorProcs s_impostorProcs = {Create, Move, ModelImpostorRelease};
const MdlImpostorRenderProcs s_renderProcs = {ModelImpostorFrame, ModelImpostorsAvailable, MdlImpostorDraw,
                                              Fade};

} // namespace

void MdlImpostorRegister() {
    g_mdlImpostorSeam.Register(&s_impostorProcs);
    g_mdlImpostorFrameSeam.Register(&s_renderProcs);
}
