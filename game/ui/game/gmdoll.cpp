/*
 * Draws a character model that can be turned and zoomed inside a UI frame, with its own lights,
 * camera and optional scrolling background. GmDollProc receives the frame's messages, keeps one
 * GmDoll in the frame's parameter slot and hands requests to helpers that change it. The composite
 * on show is either created here or borrowed from another owner, and several requests are ignored
 * or merely stored while it is borrowed. Camera changes mostly set damped targets that
 * GmDollRender advances. A preset requested before the model has geometry waits until a draw finds
 * the model ready.
 */
#include "game/ui/game/gmdoll.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/model.h"
#include "game/char/cli/chcliapi.h"
#include "game/composite/cpsapi.h"
#include "game/composite/cpsplayer.h"
#include "game/item/cli/itcliapi.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/uicharmodel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr f32 PI = 3.14159265f;
constexpr f32 DEFAULT_FOV = 0.90757126f; // 52 degrees
constexpr f32 MIN_FOV = 0.17453294f;     // 10 degrees
constexpr f32 FIT_HEIGHT = 72;
constexpr f32 FAR_DISTANCE = 40.12f, FAR_DISTANCE_FIT = 34;
// The rise is 110 * sin(7 degrees) = 13.4056, negative because up is -z. Changing the distance
// means recomputing it.
constexpr f32 CAMERA_DISTANCE = 110, CAMERA_COS = 0.99254614f, CAMERA_RISE = -13.405627f; // 7 degrees up
constexpr f32 FAR_PLANE = 250;
constexpr f32 MOUSE_YAW = 0.002f, MOUSE_ZOOM = 0.001f;
// In both pairs the disabled value is the enabled one without bit 0x4, and the zoom values add
// 0x22 to the plain ones.
constexpr u32 MOUSE_FLAGS_DEFAULT = 21, MOUSE_FLAGS_DISABLED = 17;
constexpr u32 MOUSE_FLAGS_ZOOM = 55, MOUSE_FLAGS_ZOOM_DISABLED = 51;
constexpr u32 CLEAR_COLOR = 0xFF000000;
constexpr u32 CLEAR_COLOR_AND_DEPTH = 3;
constexpr u32 MOUSE_DELTA_LOCKED = 0x2; // the frame's state bit that stops turning
// One past the last preset index, so the range test in GmDollSetCameraPreset rejects it and
// OnMouse can clamp larger values to it.
constexpr u32 NO_PRESET = DOLL_PRESETS;
constexpr u32 CREATE_FLAGS = COMPOSITE_CREATE_MODEL_FLAG | COMPOSITE_CREATE_REQUIRE_GEOMETRY;
constexpr u32 APPEARANCE_FIELD_DEFAULT = 3, APPEARANCE_FIELD_REFRESH = 5;
// The doll's own query of its instance (GmDollGetState), above the class messages its owners send.
constexpr u32 DOLL_MSG_INSTANCE = DOLL_MSG_COMPOSITE_ITEM + 0x40;

// Marks a field of view that has no fixed value. GmDollGetPresetView finds it with isinf and
// computes one from the model's size.
constexpr f32 FIT = std::numeric_limits<f32>::infinity();
constexpr GmDollPreset s_presets[DOLL_PRESETS] = {
    {0x8EBF, 8.7f, 0.22f, 0, false},     {0x8EBF, -13.5f, 0.51f, 0, true},
    {0x9A20, -9.5f, 0.53f, 0, false},    {0x9A20, 0.1f, FIT, 0, false},
    {0x9A20, 0, 0.09f, 0, false},        {0x9A20, 0.1f, 0.18f, -27.7f, false},
    {0x2483CC, 34, 0.907571f, 0, false}, {0x5F19EA9B, 3.7f, 0.42f, 0, false},
    {0x932B878, 3.7f, 0.42f, 0, false},  {0x8EBF, 0, 0.33f, 0, false},
    {0x8EBF, -20, 0.5f, 0, false},       {0x9A20, 0, 0.22f, 0, false},
    {0x932A411, 12, 0.4f, 0, false},     {0x932B878, 0, 0.25f, 0, false},
};
// PRESET_FIT is the index of the row that uses FIT, so the two must move together. PRESET_KEEP
// leaves the current view alone while a zoom preset is set.
constexpr u32 PRESET_FIT = 3, PRESET_KEEP = 6;

// Angles are in radians and relative to the camera's horizontal view direction, not to the world;
// PlaceLights applies them at each draw.
struct DollLight {
    u32 diffuse;
    f32 diffuseIntensity;
    u32 ambient;
    f32 ambientIntensity, turn, tilt;
};
constexpr DollLight s_lights[2] = {
    {0xFFD1A486, 0.347f, 0xFF626270, 1.0f, 0.253866f, 0.507732f},
    {0xFF7DCDFF, 0.323232f, 0, 0, 0, 0},
};

// The background: a quad seen from its own camera, its two texture layers scrolling at their own speeds.
constexpr f32 QUAD_WIDTH = 184.36874f, QUAD_HEIGHT = 131.26253f;
constexpr GrVec3 BACKGROUND_EYE{0, 220.22021f, 0};
constexpr f32 BACKGROUND_FAR = 48000;
constexpr f32 STAGE0_SPEED = 0.4f, STAGE0_SCALE = 6.141414f, STAGE1_SPEED = -0.6f, STAGE1_SCALE = 3.878788f;
// The offset grows by 0.1 per second and wraps at 4096, that is after 40960 seconds, which keeps
// the float from growing without limit.
constexpr f32 SCROLL_PERIOD = 4096, SCROLL_RATE = 0.1f;

// Colour channels run from 0 to 255 and opacity from 0 to 1; BackgroundUpdate packs them into one
// colour for the quad.
struct Background {
    SmoothDamp color[4];
    HGrModel quad = nullptr;
    f32 opacity = 1;
    f32 offset = 0;
    bool multiPass = false;
};

// A framing worked out by GmDollGetPresetView but not yet applied. The caller decides whether it
// becomes a target or takes effect at once.
struct View {
    GrVec3 target;
    f32 fieldOfView;
    bool face;
    f32 yaw;
    f32 farHeight;
};

// Created in OnCreate and freed in OnDestroy, together with the handles, the background and the
// tabard copy it holds.
struct GmDoll {
    bool hasAppearance = false;
    u32 appearance = 0;
    Background *background = nullptr;
    SmoothDamp3 lookAt{0.25f, {0, 0, -FAR_DISTANCE_FIT}, {0, 0, -FAR_DISTANCE_FIT}, {0, 0, 0}};
    // The composite on show, own or borrowed. It is a duplicated handle in both cases, so
    // CloseComposites can close it without asking which case applies.
    const void *m_compositeBasic = nullptr;
    // A set bit hides a component. With all bits set, GmDollRender does not render the model at
    // all.
    u32 hiddenMask = 0;
    // Set just when the doll created the composite itself. Null here with m_compositeBasic set is
    // what Borrowing tests.
    HCompositePlayer m_compositePlayer = nullptr;
    f32 width = 0, height = 0;
    SmoothDamp fieldOfView{0.25f, DEFAULT_FOV, DEFAULT_FOV, 0};
    u32 m_frame = 0;
    // Kept while there is no composite too, so a composite that arrives later can be dressed from
    // these.
    u32 items[DOLL_SLOTS] = {};
    u32 colours[DOLL_SLOTS] = {};
    HGrLight lights[2] = {};
    HGrLightZone lightZone = nullptr;
    HModel m_model = nullptr;
    // Set by the first draw that finds geometry and an animated pose, and cleared with the
    // composites, so each new model gets its turn at a pending preset.
    bool geometryReady = false;
    bool mouseEnabled = true;
    SmoothDamp zoom{0.5f, 0, 0, 0};
    u32 zoomPreset = NO_PRESET;
    // The draw list. It is rebuilt by each draw of a model, and emptied again after the extra
    // renders that merely pose the model.
    TArray<HGrModel> models{64};
    SmoothDamp yaw{0.25f, PI / 2, PI / 2, 0};
    // Seconds for which the pose is still held; GmDollRender counts it down.
    f32 freeze = 0;
    u8 *tabard = nullptr;
    u32 teamColor = 0;
    u32 options = 0;
    // Height of the eye over the look-at point at zoom 1, taken from the last preset that could be
    // framed.
    f32 presetHeight = 0;
    u32 activePreset = NO_PRESET, pendingPreset = NO_PRESET;
    bool pendingApply = false;
    bool minimumFieldOfView = false;
};

// Asserts that the instance exists, so messages handled through it must arrive between OnCreate
// and OnDestroy.
GmDoll *Get(const FrameMsgHdr &hdr) {
    GmDoll *d = (GmDoll *)*hdr.param;
    ASSERTMSG(d, "doll");
    return d;
}

bool Borrowing(const GmDoll *d) {
    return d->m_compositeBasic && !d->m_compositePlayer;
}

// Until an appearance is given, and after a null one, the doll uses an encoded default with field
// 3 set to 1.
u32 Appearance(const GmDoll *d) {
    return d->hasAppearance ? d->appearance : CharCliAppearanceEncode(APPEARANCE_FIELD_DEFAULT, 1);
}

GrVec3 Vec(const MathVec3 &v) {
    return {v.x, v.y, v.z};
}
MathVec3 Math(const GrVec3 &v) {
    return {v.x, v.y, v.z};
}

// ---- the background
// -----------------------------------------------------------------------------------------

HGrTexture LoadArchiveTexture(u32 fileId) {
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    return GrTextureLoad(path, 0);
}

Background *BackgroundCreate(bool multiPass) {
    Background *b = new Background;
    for (SmoothDamp &c : b->color) c = {0.25f, 0, 0, 0};
    b->multiPass = multiPass;
    struct Vertex {
        f32 x, y, z, u, v;
    };
    // The quad lies in the ground plane facing the background camera above it.
    const f32 w = QUAD_WIDTH / 2, h = QUAD_HEIGHT / 2;
    const Vertex vertices[4] = {{-w, 0, -h, 0, 0}, {w, 0, -h, 1, 0}, {w, 0, h, 1, 1}, {-w, 0, h, 0, 1}};
    // Each triangle is listed twice with opposite winding, so the quad has a face on both sides: 4
    // triangles, 12 indices.
    const u16 indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 12, indices, 0);
    HGrTexture textures[2] = {LoadArchiveTexture(DOLL_FILE_BACKGROUND0),
                              LoadArchiveTexture(DOLL_FILE_BACKGROUND1)};
    // Drawn behind everything in its own projection, it neither tests nor writes depth. The second layer
    // darkens the first: in one pass, or added in a pass of its own over a cleared view.
    const u32 ops[2] = {GR_TEXOP_LOAD, multiPass ? GR_TEXOP_MODULATE_2X : GR_TEXOP_MODULATE};
    // The first layer takes the model's colour: the background's tint and opacity.
    const u32 flags[2] = {GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_FACTOR |
                              GR_TEXFLAG_ARG_ALPHA_FACTOR,
                          GR_TEXFLAG_TRANSFORM};
    // Both layers read the same texture coordinates but use separate transforms, which is what
    // lets BackgroundUpdate scroll them independently.
    const i32 arrays[2] = {0, 0};
    const i32 transforms[2] = {0, 1};
    HGrMaterial material = GrMaterialCreate(
        2, textures, ops, flags, arrays, transforms,
        GR_MATERIAL_DISABLE_CULLING | GR_MATERIAL_NO_DEPTH_TEST | GR_MATERIAL_NO_DEPTH_WRITE, GR_SORT_OPAQUE);
    const void *geometry[1] = {geoset};
    b->quad = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    // The quad's transform is taken from the current world matrix, so an identity is pushed first
    // and the caller's matrix is restored afterwards.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(b->quad, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // The model goes on drawing with these after the local handles are closed, so b->quad is the
    // one handle that BackgroundDestroy has to release.
    HandleCloseSafe(material);
    HandleCloseSafe(textures[0]);
    HandleCloseSafe(textures[1]);
    HandleCloseSafe(geoset);
    return b;
}

void BackgroundDestroy(Background *b) {
    if (!b) return;
    HandleCloseSafe(b->quad);
    delete b;
}

void BackgroundUpdate(Background *b, f32 elapsed) {
    for (SmoothDamp &c : b->color) SmoothDampUpdate(&c, elapsed);
    b->offset = std::fmod(b->offset + elapsed * SCROLL_RATE, SCROLL_PERIOD);
    if (!b->quad) return;
    const struct {
        f32 speed, scale;
    } stages[2] = {{STAGE0_SPEED, STAGE0_SCALE}, {STAGE1_SPEED, STAGE1_SCALE}};
    for (u32 i = 0; i < 2; ++i) {
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // After 10 seconds the offset is 1, so the first layer has moved by 0.4 and the second by
        // -0.6: they slide in opposite directions.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {stages[i].speed * b->offset, 0, 0});
        GrTransformScale(GR_TRANSFORM_TEXTURE, stages[i].scale);
        GrModelSetTextureTransform(b->quad, i);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    // Clamping comes before packing, since a damped value outside 0 to 255 would spill into the
    // neighbouring channel. Channels 255, 128, 0 at full opacity give 0xFFFF8000.
    auto channel = [&](u32 i) { return (u32)std::clamp(b->color[i].value, 0.0f, 255.0f); };
    const u32 alpha = (u32)std::clamp(b->opacity * 255, 0.0f, 255.0f);
    GrModelSetColor(b->quad, alpha << 24 | channel(0) << 16 | channel(1) << 8 | channel(2));
}

// Captures the quad with the background's own camera.
void BackgroundCapture(Background *b) {
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // The eye looks straight down the y axis, so the up vector has to lie in the ground plane; one
    // along y would be parallel to the view.
    GrTransformLookAt(GR_TRANSFORM_VIEW, BACKGROUND_EYE, {0, 0, 0}, {0, 0, -1});
    GrTransformPerspectiveScreen(GR_TRANSFORM_PROJECTION, DEFAULT_FOV, BACKGROUND_FAR, 0);
    GrModelCaptureView(b->quad);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// ---- composites
// ---------------------------------------------------------------------------------------------

void CloseComposites(GmDoll *d) {
    // Leaves the doll as if no composite had been made. The items, appearance, tabard, masks and
    // options stay, and GmDollCreateComposite builds from them again.
    HandleCloseSafe(d->m_compositeBasic);
    HandleCloseSafe(d->m_compositePlayer);
    HandleCloseSafe(d->m_model);
    d->m_compositeBasic = nullptr;
    d->m_compositePlayer = nullptr;
    d->m_model = nullptr;
    d->geometryReady = false;
    d->models.Truncate(0);
}

// Stores the item first and equips it if there is a composite, so items may be set in any order
// relative to the composite. Frames with fixed items and slots out of range store nothing.
void GmDollSetItem(GmDoll *d, u32 slot, u32 itemId, u32 colour, bool final) {
    if (FrameTestStyles(d->m_frame, DOLL_STYLE_FIXED_ITEMS) || slot >= DOLL_SLOTS) return;
    d->items[slot] = itemId;
    d->colours[slot] = colour;
    if (!d->m_compositeBasic) return;
    ASSERTMSG(d->m_model, "m_model");
    // A borrowed composite shows only what its own owner does not: the weapons. Its other slots stay as the
    // owner dressed them (emptying them would strip the copy's armour).
    if (Borrowing(d) && !GmItemMaskHasWeapon(1u << slot)) return;
    // The equip call receives the whole item list, so for a borrowed composite the slots without
    // weapons are emptied in a copy. d->items keeps the full list for a composite of the doll's
    // own.
    u32 items[DOLL_SLOTS];
    memcpy(items, d->items, sizeof(items));
    if (Borrowing(d))
        for (u32 i = 0; i < DOLL_SLOTS; ++i)
            if (!GmItemMaskHasWeapon(1u << i)) items[i] = 0;
    u32 flags = 0;
    if (d->options & DOLL_OPTION_HIDE_SLOT4) flags |= UI_CHAR_EQUIP_HIDE_SLOT4;
    if (final) flags |= UI_CHAR_EQUIP_IDLE_FLAGS;
    if (d->options & DOLL_OPTION_HIDE_SLOT7) flags |= UI_CHAR_EQUIP_HIDE_SLOT7;
    if (d->options & DOLL_OPTION_HIDE_SLOT8) flags |= UI_CHAR_EQUIP_HIDE_SLOT8;
    UiCharModelEquipSlot((HComposite)d->m_compositeBasic, d->m_model, items, d->colours, slot, flags);
}

// Dresses the composite from the stored items. It also works without a composite, in which case it
// just drops the items that are no longer valid.
void GmDollApplyItems(GmDoll *d) {
    // An item id that fails validation is cleared in the stored list as well, so it does not come
    // back at the next pass.
    for (u32 &item : d->items)
        if (item && !ItemCliValidate(item)) item = 0;
    for (u32 slot = 0; slot < DOLL_SLOTS; ++slot)
        GmDollSetItem(d, slot, d->items[slot], d->colours[slot], false);
    // Measured after the slots are equipped. A model 60 high gets the scale 72 / 60 = 1.2, and a
    // height of zero is skipped to avoid dividing by it.
    if (FrameTestStyles(d->m_frame, DOLL_STYLE_FIT_HEIGHT) && d->m_model) {
        f32 radius = 0, top = 0, bottom = 0;
        ModelGetBoundingCylinder(d->m_model, 0, &radius, &top, &bottom);
        if (top - bottom != 0) ModelSetScale(d->m_model, FIT_HEIGHT / (top - bottom));
    }
    // Slot 0 is sent a second time with final set, so the idle flags go out once, after the other
    // slots have their items.
    GmDollSetItem(d, 0, d->items[0], d->colours[0], true);
}

// The plain option wins over the tabard, and the tabard over a bare team colour; with none of them
// the emblem is cleared. A borrowed composite must not get here, as the assert requires an own
// one.
void GmDollApplyAppearance(GmDoll *d) {
    ASSERTMSG(d->m_compositePlayer, "m_compositePlayer");
    if (d->options & DOLL_OPTION_PLAIN)
        CompositeClearEmblem(d->m_compositePlayer);
    else if (d->tabard)
        CompositeSetTabard(d->m_compositePlayer, (const CompositeTabard *)d->tabard, d->teamColor);
    else if (d->teamColor)
        CompositeSetTeamColor(d->m_compositePlayer, d->teamColor);
    else
        CompositeClearEmblem(d->m_compositePlayer);
}

void SetMasks(GmDoll *d) {
    // The composite takes masks of what to show, hence the complement: a hidden mask of 0x3 is
    // passed as 0xFFFFFFFC.
    CompositeSetComponentMasks(d->m_compositePlayer, ~d->hiddenMask, (u32)-1, ~d->hiddenMask, (u32)-1);
}

// Callers close the previous composites first; the asserts hold them to that, since overwriting
// the handles would lose them.
void GmDollCreateComposite(GmDoll *d) {
    ASSERTMSG(!d->m_compositeBasic, "!m_compositeBasic");
    ASSERTMSG(!d->m_compositePlayer, "!m_compositePlayer");
    ASSERTMSG(!d->m_model, "!m_model");
    const u32 flags =
        CREATE_FLAGS | (FrameTestStyles(d->m_frame, DOLL_STYLE_MONSTER) ? COMPOSITE_CREATE_SKELETON_ALT : 0);
    const u32 resolution = FrameTestStyles(d->m_frame, DOLL_STYLE_SMALL_COMPOSITE) ? 1 : 0;
    d->m_compositePlayer =
        CompositePlayerCreate(flags, resolution, Appearance(d), {0, 0, 0}, &d->m_model, nullptr);
    GmDollApplyAppearance(d);
    if (d->hiddenMask) SetMasks(d);
    // Must come before GmDollApplyItems: GmDollSetItem stops before equipping while
    // m_compositeBasic is null.
    d->m_compositeBasic = HandleDuplicate(d->m_compositePlayer);
    GmDollApplyItems(d);
}

// Borrows the given composite, or ends a borrow when it is null. A null source rebuilds the doll's
// own composite if it had one; after a borrow nothing is shown until a later message, such as an
// appearance, creates one.
void GmDollSetSource(GmDoll *d, const void *composite, bool plain) {
    // Read before CloseComposites, which clears the pointer this depends on.
    const bool hadOwn = d->m_compositePlayer != nullptr;
    CloseComposites(d);
    if (plain) d->options |= DOLL_OPTION_PLAIN;
    if (composite) {
        d->m_compositeBasic = HandleDuplicate(composite);
        d->m_model = CompositeGetModel(composite);
        GmDollApplyItems(d);
    } else if (hadOwn) {
        GmDollCreateComposite(d);
    }
}

// ---- framing --------------------------------------------------------------------------------------------

f32 NearestAngle(f32 angle, f32 current) {
    // Picks the equivalent angle that needs the shortest turn. For angle 3.0 and current -3.0 the
    // candidates are -3.28, 3.0 and 9.28, and -3.28 wins at a distance of 0.28.
    f32 best = angle;
    for (f32 candidate : {angle - 2 * PI, angle, angle + 2 * PI})
        if (std::fabs(candidate - current) < std::fabs(best - current)) best = candidate;
    return best;
}

// Works out a preset's framing without moving the camera. It returns false and leaves the view
// unwritten while the model is missing or has no geometry; the preset must be a valid index.
bool GmDollGetPresetView(GmDoll *d, u32 preset, View *view) {
    if (!d->m_model || !ModelHasGeometry(d->m_model)) return false;
    // A model that has not been animated yet has no pose to measure, so it is rendered once with
    // zero time and the collected draw list is thrown away.
    if (!ModelHasBeenAnimated(d->m_model)) {
        ModelRender(d->m_model, 0, &d->models, 0);
        d->models.Truncate(0);
    }
    const GmDollPreset &row = s_presets[preset];
    GrVec3 reference{0, 0, 0};
    f32 bound = 0;
    const bool hasReference = ModelGetFocusPoint(d->m_model, 2, &reference, &bound) != 0;
    GrVec3 first{0, 0, 0}, second{0, 1, 0};
    // The action point is needed for a preset that sets the facing, or as the target when the
    // model has no focus point. If it yields nothing, the origin and the +y direction stand in.
    if (!hasReference || row.face) {
        TArray<GrVec3> positions, directions;
        ModelGetActionPoint(d->m_model, row.actionPoint, &positions, &directions);
        if (positions.Count()) first = positions[0];
        if (directions.Count()) second = directions[0];
    }
    view->target = hasReference ? reference : first;
    // Up is -z, so a positive offset raises the target.
    view->target.z -= row.targetOffset;
    view->face = row.face;
    view->yaw = d->yaw.value;
    // The yaw says on which side of the target the eye stands, so the direction is negated: the
    // camera ends up looking along it.
    if (row.face) view->yaw = NearestAngle(std::atan2(-second.y, -second.x), std::fmod(d->yaw.value, 2 * PI));
    view->fieldOfView = row.fieldOfView;
    if (std::isinf(row.fieldOfView)) {
        const f32 scale = ModelGetScale(d->m_model);
        f32 extent = 0;
        if (hasReference) {
            extent = scale * bound;
        } else {
            f32 radius = 0, top = 0, bottom = 0;
            ModelGetBoundingCylinder(d->m_model, 0, &radius, &top, &bottom);
            // Without a focus point the extent is 0.7 of the distance between the target's z and
            // the cylinder's bottom, negated because up is -z.
            extent = 0.7f * std::fabs(-(scale * bottom) - first.z);
        }
        // An extent of 20 at distance 110 gives 2 * atan(20 / 110) = 0.36 radians. An extent of 5
        // would give 0.09 and is raised to MIN_FOV.
        view->fieldOfView = std::max(2 * std::atan2(extent, CAMERA_DISTANCE), MIN_FOV);
    }
    view->farHeight = row.farHeight;
    return true;
}

void SetLookAt(GmDoll *d, const GrVec3 &target) {
    d->lookAt.target = Math(target);
}

// Selects a preset and sets the camera's targets; with apply the camera jumps there, otherwise
// GmDollRender glides to it. An index out of range is ignored.
void GmDollSetCameraPreset(GmDoll *d, u32 preset, bool apply) {
    if (preset >= DOLL_PRESETS) return;
    View view;
    // The model cannot be framed yet, so the request and its apply flag are kept for GmDollRender.
    // A later request replaces an earlier one.
    if (!GmDollGetPresetView(d, preset, &view)) {
        d->pendingPreset = preset;
        d->pendingApply = apply;
        return;
    }
    d->pendingPreset = NO_PRESET;
    d->activePreset = preset;
    d->presetHeight = view.farHeight;
    if (d->minimumFieldOfView) view.fieldOfView = MIN_FOV;
    f32 c = 0;
    auto takeView = [&] {
        SetLookAt(d, view.target);
        d->fieldOfView.target = view.fieldOfView;
        if (view.face) d->yaw.target = view.yaw;
    };
    // The zoom preset itself means fully zoomed in (1), and another preset means zoomed out (0).
    // PRESET_KEEP with a zoom preset set takes no new view.
    if (preset == d->zoomPreset) {
        takeView();
        c = 1;
    } else if (preset != PRESET_KEEP || d->zoomPreset == NO_PRESET) {
        takeView();
        c = 0;
    } else {
        // The zoom is kept unless it is nearly complete: 0.5 stays 0.5, while 0.95 goes back to 0.
        c = d->zoom.target;
        if (c > 0.9f) c = 0;
    }
    d->zoom.target = c;
    if (apply) {
        d->fieldOfView.value = d->fieldOfView.target;
        d->lookAt.value = d->lookAt.target;
        d->yaw.value = d->yaw.target;
        d->zoom.value = c;
    }
}

// The framing between far (zoom 0) and the zoom preset's view (zoom 1).
void GmDollUpdateFraming(GmDoll *d) {
    if (d->zoomPreset == NO_PRESET) return;
    View view;
    // While the preset cannot be framed, the current values stand in for its view, so the blend
    // below still has an end point.
    if (!GmDollGetPresetView(d, d->zoomPreset, &view)) {
        view.fieldOfView = d->fieldOfView.value;
        view.target = Vec(d->lookAt.value);
    }
    if (d->minimumFieldOfView) view.fieldOfView = MIN_FOV;
    const f32 z = d->zoom.value;
    // At zoom 0.5 a preset of 0.25 gives (0.25 - 0.9076) * 0.5 + 0.9076 = 0.579. Likewise a target
    // z of -60 blends with -40.12 to -50.06.
    const f32 fov = (view.fieldOfView - DEFAULT_FOV) * z + DEFAULT_FOV;
    const f32 far = FrameTestStyles(d->m_frame, DOLL_STYLE_FIT_HEIGHT) ? FAR_DISTANCE_FIT : FAR_DISTANCE;
    const GrVec3 target{view.target.x * z, view.target.y * z, -far + (view.target.z + far) * z};
    // Value and target are written together, because the zoom is already damped and damping the
    // result again would make the camera lag behind it.
    d->fieldOfView.value = d->fieldOfView.target = fov;
    d->lookAt.value = d->lookAt.target = Math(target);
}

// Does nothing without a zoom preset. The delta is doubled and the result clamped to 0..1; writing
// the target too stops a zoom glide in progress.
void GmDollZoom(GmDoll *d, f32 delta) {
    if (d->zoomPreset == NO_PRESET) return;
    d->zoom.value = d->zoom.target = std::clamp(d->zoom.value + 2 * delta, 0.0f, 1.0f);
    GmDollUpdateFraming(d);
}

// ---- rendering ------------------------------------------------------------------------------------------

GrVec3 Turn(const GrVec3 &v, f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// The lights are placed from the camera's yaw, so the doll is lit the same way from whichever side
// it is seen.
void PlaceLights(GmDoll *d, f32 yaw) {
    // Both intensities are halved while ModelGetMaterialMode returns non-zero.
    const f32 scale = ModelGetMaterialMode() ? 0.5f : 1.0f;
    const GrVec3 forward{-std::cos(yaw), -std::sin(yaw), 0};
    for (u32 i = 0; i < 2; ++i) {
        const DollLight &row = s_lights[i];
        GrLightSetDiffuse(d->lights[i], row.diffuse, 1.5f * scale * row.diffuseIntensity);
        GrLightSetAmbient(d->lights[i], row.ambient, scale * row.ambientIntensity);
        // Turned about the vertical, then tilted about the horizontal axis across it (up is -z).
        const GrVec3 h = Turn(forward, row.turn);
        const f32 c = std::cos(row.tilt), s = std::sin(row.tilt);
        // The result has length 1, as h is a unit vector in the ground plane. The first light's
        // tilt of 0.507732 gives a z of 0.486, which points down.
        GrLightSetDirection(d->lights[i], {h.x * c, h.y * c, s}, false);
    }
}

// Advances the damped values, settles the framing, then captures and draws the models. Without a
// model it returns at once, so the background is neither advanced nor drawn either.
void GmDollRender(GmDoll *d, f32 elapsed) {
    if (!d->m_model) return;
    // Advanced before the framing below, which reads this frame's zoom and may overwrite the field
    // of view and look-at point.
    SmoothDampUpdate(&d->fieldOfView, elapsed);
    SmoothDampUpdate(&d->yaw, elapsed);
    SmoothDampUpdate(&d->zoom, elapsed);
    MathSmoothDampVec3(&d->lookAt, elapsed);
    const bool debug = GrDeviceGetDebugMode(nullptr) != 0;
    if (d->background) BackgroundUpdate(d->background, elapsed);

    // Runs once for each model. Both conditions matter: the preset's points are read from the
    // pose, so geometry alone is not enough.
    if (!d->geometryReady && ModelHasGeometry(d->m_model) && ModelHasBeenAnimated(d->m_model)) {
        d->geometryReady = true;
        if (d->pendingPreset != NO_PRESET) GmDollSetCameraPreset(d, d->pendingPreset, d->pendingApply);
    }
    // With a zoom preset the framing is recomputed at each draw, so it follows the model's
    // reference point as it animates. PRESET_FIT does the same for the look-at point alone.
    if (d->zoomPreset != NO_PRESET) {
        GmDollUpdateFraming(d);
    } else if (d->activePreset == PRESET_FIT) {
        View view;
        if (GmDollGetPresetView(d, PRESET_FIT, &view)) d->lookAt.value = d->lookAt.target = Math(view.target);
    }

    const f32 y = d->yaw.value, z = d->zoom.value;
    const GrVec3 t = Vec(d->lookAt.value);
    // The eye is nearPoint at zoom 0 and farPoint at zoom 1. With yaw PI / 2, zoom 0 and a target
    // of (0, 0, -40) it stands at (0, 109.18, -53.41).
    const GrVec3 nearPoint{t.x + CAMERA_DISTANCE * CAMERA_COS * std::cos(y),
                           t.y + CAMERA_DISTANCE * CAMERA_COS * std::sin(y), t.z + CAMERA_RISE};
    const GrVec3 farPoint{t.x + CAMERA_DISTANCE * std::cos(y), t.y + CAMERA_DISTANCE * std::sin(y),
                          t.z + d->presetHeight};
    const GrVec3 eye{nearPoint.x + (farPoint.x - nearPoint.x) * z,
                     nearPoint.y + (farPoint.y - nearPoint.y) * z,
                     nearPoint.z + (farPoint.z - nearPoint.z) * z};
    PlaceLights(d, y);

    d->models.Truncate(0);
    if (d->background && !FrameTestStyles(d->m_frame, DOLL_STYLE_CLEAR) && !debug) {
        BackgroundCapture(d->background);
        d->models.Add(d->background->quad);
    }
    // Index where the doll's own parts begin. The background quad before it was captured with a
    // different camera and must be kept out of the capture and light zone calls below.
    const u32 first = d->models.Count();

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, t, {0, 0, -1});
    FrameSetPerspective(d->m_frame, d->fieldOfView.value, FAR_PLANE, 0);
    ModelPushView();
    // Depends on the view and projection just set, so it has to follow FrameSetPerspective.
    const GrVec3 centre = GrTransformScreenToWorldDir(0, 0);
    ModelSetView(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z);
    f32 advance = elapsed;
    // The model is still rendered while frozen, but with no time passing. The draw in which the
    // counter runs out is held as well.
    if (d->freeze > 0) {
        d->freeze -= elapsed;
        advance = 0;
    }
    if (d->hiddenMask != (u32)-1) ModelRender(d->m_model, advance, &d->models, 0);
    ModelPopView();
    const u32 count = d->models.Count() - first;
    GrModelCaptureViewArray(count, d->models.Ptr() + first);
    GrModelSetLightZone(count, d->models.Ptr() + first, d->lightZone);

    // The haze is switched off for this draw alone; the pop below restores what the rest of the
    // scene uses.
    GrDeviceHazePush(nullptr);
    GrDeviceSetHaze(nullptr, 0, 0, 0);
    GrDeviceSetHazeHeight(nullptr, 0, 0);
    // The lights are global just while the doll is drawn and are made local again afterwards, so
    // they do not light what other code draws.
    for (HGrLight light : d->lights) GrLightMakeGlobal(light);
    if (FrameTestStyles(d->m_frame, DOLL_STYLE_CLEAR)) {
        GrDeviceClear(nullptr, CLEAR_COLOR_AND_DEPTH, CLEAR_COLOR);
        // A cleared view draws the background in a call of its own before the model, which goes
        // with the multi-pass material that OnCreate chooses for this style.
        if (d->background && !debug) {
            BackgroundCapture(d->background);
            GrDeviceRenderModels(nullptr, 1, &d->background->quad, 0);
        }
        if (count) GrDeviceRenderModels(nullptr, count, d->models.Ptr() + first, 0);
    } else {
        GrDeviceClear(nullptr, CLEAR_COLOR_AND_DEPTH, CLEAR_COLOR);
        if (d->models.Count()) GrDeviceRenderModels(nullptr, d->models.Count(), d->models.Ptr(), 0);
    }
    for (HGrLight light : d->lights) GrLightMakeLocal(light);
    GrDeviceHazePop(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// ---- messages -------------------------------------------------------------------------------------------

void OnCreate(const FrameMsgHdr &hdr) {
    // The slot must be empty, as a second instance would lose the first. Composites are not
    // created here but by the first message that needs one.
    ASSERTMSG(!*hdr.param, "!obj");
    GmDoll *d = new GmDoll;
    *hdr.param = d;
    d->m_frame = hdr.frameId;
    d->lightZone = GrLightZoneCreate(GR_LIGHT_ZONE_SELF_CONTAINED);
    for (u32 i = 0; i < 2; ++i) {
        d->lights[i] = GrLightCreateInZone(d->lightZone, GR_LIGHT_DIRECTIONAL, s_lights[i].diffuse,
                                           s_lights[i].diffuseIntensity);
        GrLightMakeLocal(d->lights[i]);
    }
    if (FrameTestStyles(hdr.frameId, DOLL_STYLE_BACKGROUND))
        d->background = BackgroundCreate(FrameTestStyles(hdr.frameId, DOLL_STYLE_CLEAR) != 0);
    FrameSetMouseFlags(hdr.frameId, MOUSE_FLAGS_DEFAULT, (u32)-1);
    FrameRegisterMessage(hdr.frameId, FRAME_MSG_DRAW);
}

void OnDestroy(const FrameMsgHdr &hdr) {
    // Reads the slot directly and not through Get, because a frame without an instance is accepted
    // here.
    GmDoll *d = (GmDoll *)*hdr.param;
    if (!d) return;
    for (HGrLight &light : d->lights) HandleCloseSafe(light);
    HandleCloseSafe(d->lightZone);
    CloseComposites(d);
    BackgroundDestroy(d->background);
    delete[] d->tabard;
    delete d;
    *hdr.param = nullptr;
}

void OnAppearance(GmDoll *d, const u32 *appearance) {
    // Taken before the fields change, since the comparison at the end needs the old value.
    const u32 before = Appearance(d);
    d->hasAppearance = appearance != nullptr;
    if (appearance) d->appearance = *appearance;
    // A borrowed composite belongs to its owner, so the new appearance is just stored until the
    // doll creates its own.
    if (Borrowing(d)) return;
    if (!d->m_compositePlayer) {
        GmDollCreateComposite(d);
        return;
    }
    const u32 now = Appearance(d);
    // When the composite cannot take the appearance in place, it is closed and built anew; the
    // create asserts that nothing is left open.
    if (!CompositeSetAppearance(d->m_compositePlayer, now, nullptr)) {
        CloseComposites(d);
        GmDollCreateComposite(d);
        return;
    }
    const bool sameDefault = CharCliAppearanceDecode(APPEARANCE_FIELD_DEFAULT, before) ==
                             CharCliAppearanceDecode(APPEARANCE_FIELD_DEFAULT, now);
    const bool refreshed = CharCliAppearanceDecode(APPEARANCE_FIELD_REFRESH, before) !=
                           CharCliAppearanceDecode(APPEARANCE_FIELD_REFRESH, now);
    // With field 3 unchanged and field 5 changed, the model is posed at once and the camera jumps
    // to the new framing without gliding.
    if (sameDefault && refreshed && d->m_model && ModelHasGeometry(d->m_model)) {
        ModelRender(d->m_model, 0, &d->models, 0);
        d->models.Truncate(0);
        GmDollUpdateFraming(d);
        d->lookAt.value = d->lookAt.target;
        d->fieldOfView.value = d->fieldOfView.target;
    }
}

void Reapply(GmDoll *d) {
    // Puts the emblem on again and then the items. A doll without its own composite needs nothing
    // now, since GmDollCreateComposite reads the stored tabard and team colour.
    if (Borrowing(d)) return;
    if (!d->m_compositePlayer) return;
    GmDollApplyAppearance(d);
    GmDollApplyItems(d);
}

void OnOptions(GmDoll *d, const GmDollMsgOptions &msg) {
    const u32 before = d->options;
    // Bits are cleared before others are set, so a bit named in both masks ends up set.
    d->options = (d->options & ~msg.clearBits) | msg.setBits;
    const u32 changed = before ^ d->options;
    if (!changed) return;
    if ((changed & DOLL_OPTION_PLAIN) && d->m_compositePlayer) GmDollApplyAppearance(d);
    if (!d->m_compositeBasic) return;
    // The slot gets the item it already has; sending it again is what makes GmDollSetItem pass on
    // the changed hide flag.
    if (changed & DOLL_OPTION_HIDE_SLOT4) GmDollSetItem(d, 4, d->items[4], d->colours[4], false);
    if (changed & DOLL_OPTION_HIDE_SLOT7) GmDollSetItem(d, 7, d->items[7], d->colours[7], false);
    if (changed & DOLL_OPTION_HIDE_SLOT8) GmDollSetItem(d, 8, d->items[8], d->colours[8], false);
}

void OnMouse(GmDoll *d, const GmDollMsgMouse &msg) {
    d->mouseEnabled = msg.mouseEnabled != 0;
    // Values beyond the table are clamped to NO_PRESET, which switches zooming off and selects the
    // plain mouse flags.
    d->zoomPreset = std::min(msg.zoomPreset, NO_PRESET);
    const u32 flags = d->zoomPreset == NO_PRESET
                          ? (d->mouseEnabled ? MOUSE_FLAGS_DEFAULT : MOUSE_FLAGS_DISABLED)
                          : (d->mouseEnabled ? MOUSE_FLAGS_ZOOM : MOUSE_FLAGS_ZOOM_DISABLED);
    FrameSetMouseFlags(d->m_frame, flags, (u32)-1);
    if (msg.cursorFlag) {
        wchar path[3];
        MakeArchiveFilePath(DOLL_FILE_ROTATE_CURSOR, path);
        FrameSetCursorArt(d->m_frame, path, FrameCursorHotSpot{16, 16});
    } else {
        FrameClearCursor(d->m_frame);
    }
}

} // namespace

// The reference points into the static table and stays valid; the index must be below
// DOLL_PRESETS.
const GmDollPreset &GmDollGetPreset(u32 preset) {
    ASSERTMSG(preset < DOLL_PRESETS, "preset < DOLL_PRESETS");
    return s_presets[preset];
}

// The frame class procedure. Messages go on to the base class after their case, except the
// instance query, which returns straight away.
i32 GmDollProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->styles |= FRAME_STYLE_NORMALIZED; break;
    case FRAME_MSG_CREATE: OnCreate(hdr); break;
    case FRAME_MSG_DESTROY: OnDestroy(hdr); break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // The capture depends on mouseEnabled, but the parent is notified of the press in either
        // case.
        if (mouse.button <= 2 && Get(hdr)->mouseEnabled) FrameCaptureMouse(mouse.button);
        FrameNotifyParent(frameId, DOLL_NOTIFY_MOUSE_DOWN, 0, (unsigned_ptr)data);
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        FrameNotifyParent(frameId, DOLL_NOTIFY_MOUSE_HOVER, 0, (unsigned_ptr)data);
        break;
    case FRAME_MSG_MOUSE_DELTA: {
        GmDoll *d = Get(hdr);
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // The locked state stops zooming by drag as well as turning.
        if (FrameGetState(frameId) & MOUSE_DELTA_LOCKED) break;
        // Value and target move by the same amount, so a glide in progress keeps the distance it
        // still has to go. A drag of 100 units turns the doll by 0.2 radians.
        d->yaw.value -= mouse.x * MOUSE_YAW;
        d->yaw.target -= mouse.x * MOUSE_YAW;
        GmDollZoom(d, mouse.y * MOUSE_ZOOM);
        break;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        GmDoll *d = Get(hdr);
        // The wheel message carries its signed amount in the button field: 120 gives 0.12, which
        // GmDollZoom doubles to a zoom step of 0.24.
        GmDollZoom(d, (f32)(i32)((const FrameMouseMsg *)data)->button * MOUSE_ZOOM);
        break;
    }
    case FRAME_MSG_DRAW: GmDollRender(Get(hdr), ((const FrameMsgDraw *)data)->elapsed); break;
    case FRAME_MSG_SIZE: {
        GmDoll *d = Get(hdr);
        d->width = ((const FrameMsgSize *)data)->clientWidth;
        d->height = ((const FrameMsgSize *)data)->clientHeight;
        break;
    }
    case DOLL_MSG_INSTANCE: *(GmDoll **)out = Get(hdr); return 0;
    case DOLL_MSG_FREEZE: Get(hdr)->freeze = *(const f32 *)data; break;
    case DOLL_MSG_APPEARANCE: OnAppearance(Get(hdr), (const u32 *)data); break;
    case DOLL_MSG_BACKGROUND: {
        GmDoll *d = Get(hdr);
        ASSERTMSG(FrameTestStyles(frameId, DOLL_STYLE_BACKGROUND) && d->background,
                  "FrameTestStyles(m_frame, DOLL_STYLE_BACKGROUND)");
        const GmDollMsgBackground &msg = *(const GmDollMsgBackground *)data;
        for (u32 i = 0; i < 4; ++i) {
            d->background->color[i].target = msg.color[i];
            // Without jump just the targets change, and the colour fades over the following draws.
            if (msg.jump) d->background->color[i].value = msg.color[i];
        }
        break;
    }
    case DOLL_MSG_HIDE: {
        GmDoll *d = Get(hdr);
        // The mask is the data pointer's own value, not something it points to.
        const u32 mask = (u32)(uintptr_t)data;
        // While a composite is borrowed the mask is not even stored, so the sender has to send it
        // again later.
        if (mask == d->hiddenMask || Borrowing(d)) break;
        d->hiddenMask = mask;
        if (!d->m_compositePlayer) GmDollCreateComposite(d);
        SetMasks(d);
        break;
    }
    case DOLL_MSG_SOURCE:
    case DOLL_MSG_SOURCE_PLAIN: GmDollSetSource(Get(hdr), data, hdr.msgId == DOLL_MSG_SOURCE_PLAIN); break;
    case DOLL_MSG_ITEM: {
        const GmDollMsgItem &msg = *(const GmDollMsgItem *)data;
        GmDollSetItem(Get(hdr), msg.slot, msg.itemId, msg.colour, false);
        break;
    }
    case DOLL_MSG_MOUSE: OnMouse(Get(hdr), *(const GmDollMsgMouse *)data); break;
    case DOLL_MSG_OPACITY: {
        GmDoll *d = Get(hdr);
        const f32 value = std::clamp(*(const f32 *)data, 0.0f, 1.0f);
        // The model takes whole steps of 0 to 255, rounded down: 0.5 becomes 127. The background
        // keeps the fraction.
        if (d->m_model) ModelSetOpacity(d->m_model, (u32)std::floor(255 * value));
        if (d->background) d->background->opacity = value;
        break;
    }
    case DOLL_MSG_TABARD: {
        GmDoll *d = Get(hdr);
        // The old copy is freed before the new one is made. The data must hold a whole
        // CompositeTabard, and null removes the tabard.
        delete[] d->tabard;
        d->tabard = nullptr;
        if (data) {
            d->tabard = new u8[sizeof(CompositeTabard)];
            memcpy(d->tabard, data, sizeof(CompositeTabard));
        }
        Reapply(d);
        break;
    }
    case DOLL_MSG_TEAM_COLOR: {
        GmDoll *d = Get(hdr);
        const u32 color = (u32)(uintptr_t)data;
        if (color == d->teamColor) break;
        d->teamColor = color;
        Reapply(d);
        break;
    }
    case DOLL_MSG_OPTIONS: OnOptions(Get(hdr), *(const GmDollMsgOptions *)data); break;
    case DOLL_MSG_PRESET: {
        const GmDollMsgPreset &msg = *(const GmDollMsgPreset *)data;
        GmDollSetCameraPreset(Get(hdr), msg.preset, msg.apply != 0);
        break;
    }
    case DOLL_MSG_COMPOSITE_ITEM: {
        GmDoll *d = Get(hdr);
        if (Borrowing(d)) break;
        if (!d->m_compositePlayer) GmDollCreateComposite(d);
        const GmDollMsgCompositeItem &msg = *(const GmDollMsgCompositeItem *)data;
        if (msg.value < DOLL_COMPOSITE_ITEMS)
            CompositeSetItem(d->m_compositePlayer, msg.value, msg.dye, msg.colour);
        break;
    }
    }
    // The parent may have destroyed the frame while it handled a notification, so the frame is
    // checked again before the base class sees the message.
    if (!FrameIsValid(frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

// Copies the doll's state for a caller outside the class. It returns false, leaving the state
// unwritten, if the frame is invalid, is not a doll or has no instance.
bool GmDollGetState(u32 frameId, GmDollState *state) {
    if (!FrameIsValid(frameId) || !FrameHasClass(frameId, GmDollProc)) return false;
    // The doll's instance is the one the frame's doll class keeps: read it through a query message.
    GmDoll *d = nullptr;
    FrameSendMessage(frameId, DOLL_MSG_INSTANCE, nullptr, &d);
    if (!d) return false;
    *state = {};
    state->hasComposite = d->m_compositeBasic != nullptr;
    state->borrowed = Borrowing(d);
    state->hasModel = d->m_model != nullptr;
    state->geometryReady = d->geometryReady;
    state->hiddenMask = d->hiddenMask;
    state->options = d->options;
    state->activePreset = d->activePreset;
    state->pendingPreset = d->pendingPreset;
    state->zoomPreset = d->zoomPreset;
    state->teamColor = d->teamColor;
    state->zoom = d->zoom.value;
    state->zoomTarget = d->zoom.target;
    state->fieldOfView = d->fieldOfView.value;
    state->fieldOfViewTarget = d->fieldOfView.target;
    state->yaw = d->yaw.value;
    state->yawTarget = d->yaw.target;
    state->freeze = d->freeze;
    state->lookAt[0] = d->lookAt.value.x;
    state->lookAt[1] = d->lookAt.value.y;
    state->lookAt[2] = d->lookAt.value.z;
    state->lookAtTarget[0] = d->lookAt.target.x;
    state->lookAtTarget[1] = d->lookAt.target.y;
    state->lookAtTarget[2] = d->lookAt.target.z;
    memcpy(state->items, d->items, sizeof(d->items));
    memcpy(state->colours, d->colours, sizeof(d->colours));
    state->hasBackground = d->background != nullptr;
    // Without a background these fields keep the defaults from the reset above.
    if (d->background) {
        for (u32 i = 0; i < 4; ++i) {
            state->backgroundColor[i] = d->background->color[i].value;
            state->backgroundTarget[i] = d->background->color[i].target;
        }
        state->backgroundOpacity = d->background->opacity;
        state->backgroundOffset = d->background->offset;
    }
    return true;
}
