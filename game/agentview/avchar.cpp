// The character record: creation and destruction, its record operations, the per-frame update and render,
// the status bar's geometry, fades, water, filters and picking, its timers, and the module's start and stop
// with the world record (agent 0) that carries what belongs to no character.
#include "game/agentview/avchar.h"

#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/frame/frame.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/model/mdlanim.h"
#include "engine/model/model.h"
#include "engine/sound/sndmain.h"
#include "game/agentview/avfootprint.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avproj.h"
#include "game/agentview/avseq.h"
#include "game/agentview/avshadow.h"
#include "game/agentview/avsound.h"
#include "game/agentview/avstreak.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/composite/cpsapi.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/seam/charseam.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

namespace {

// State shared by all character records. The graphics handles stay null when the module starts
// without a device, so a null material is what BarCreate and StopGraphics test for. The world
// record is created after the handles and deleted before them, because its status bar takes its
// material and pointer model from here.
struct Module {
    bool started = false;
    AvChar *world = nullptr;
    // The phase of the pointer's bobbing, in radians. AvCharAdvanceBob wraps it at 2 * PI, and one
    // value serves the pointers of all records, so they move in step.
    f32 bobPhase = 0;
    HGrMaterial material = nullptr; // the status bar's atlas
    HGrMaterial pointerMaterial = nullptr;
    HGrGeoset pointerGeoset = nullptr; // the selection pointer's quad
    HGrModel modelPointer = nullptr;   // made once, cloned for every record
};
// A function-local static is built on first call, so using it does not depend on the order in
// which static objects of different sources are initialised.
Module &Mod() {
    static Module module;
    return module;
}

constexpr f32 PI = 3.14159265358979f;
// Seven floats to a vertex: three of position and two texture coordinate pairs. BarRebuild writes
// raw floats in this order, so the format and that loop must change together.
constexpr u32 BAR_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0 | (GR_FVF_TEXCOORD0 << 1);
constexpr u32 POINTER_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr u32 BAR_TEXTURE_WIDTH = 256, BAR_TEXTURE_HEIGHT = 128;
constexpr u32 MATERIAL_OP = 7, MATERIAL_LAYER_FLAGS = 0x180, MATERIAL_FLAGS = 992;

// The atlas: rows of 32 texels, 28 used from texel 2; row 0 the plain style, 1 the emphasised one, 2 the
// health that is left, 3 the health that is gone.
HGrTexture MakeBarTexture() {
    // The health rows are grey: the bar's colour (the marker colour) paints them.
    static constexpr u32 ROW_COLORS[4] = {0xFF404040, 0xFFE0E0E0, 0xFFFFFFFF, 0xFF383838};
    TArray<u32> texels(BAR_TEXTURE_WIDTH * BAR_TEXTURE_HEIGHT);
    texels.SetCount(BAR_TEXTURE_WIDTH * BAR_TEXTURE_HEIGHT);
    for (u32 y = 0; y < BAR_TEXTURE_HEIGHT; ++y)
        for (u32 x = 0; x < BAR_TEXTURE_WIDTH; ++x) {
            const u32 row = y / 32, inRow = y % 32;
            // The two-texel margin of zero keeps neighbouring rows apart. Texel (10, 70) has row 2
            // and inRow 6, so it gets the colour of the health that is left, while (10, 64) has
            // inRow 0 and stays 0. The coordinates in AvCharBuildStatusBar start and end on this
            // same margin.
            const bool inside = inRow >= 2 && inRow < 30 && x >= 2 && x < 254;
            texels[y * BAR_TEXTURE_WIDTH + x] = inside ? ROW_COLORS[row] : 0;
        }
    const void *levels[1] = {texels.Ptr()};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, ImgDims{BAR_TEXTURE_WIDTH, BAR_TEXTURE_HEIGHT}, 1, 0);
}

// Takes over the caller's texture handle: it is closed here once the material has been made, so
// the argument must not be used or closed again by the caller.
HGrMaterial MakeMaterial(HGrTexture texture) {
    // The texture modulated by the texture factor: the model's colour (the marker colour) paints it.
    const u32 op = MATERIAL_OP,
              flags = MATERIAL_LAYER_FLAGS | GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_FACTOR;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, MATERIAL_FLAGS, 0);
    HandleClose(texture);
    return material;
}

void StartGraphics(Module &m) {
    ASSERTMSG(!m.material, "!s_material");
    m.material = MakeMaterial(MakeBarTexture());
    m.pointerMaterial = MakeMaterial(GrTextureCreateSolidColor(0xFFFFFFFF));
    // A downward pointer: a quad narrowing to its tip (the lower edge almost closed), 8 wide and 8 high.
    const f32 quad[4][5] = {{0, -4, -4, 0, 0}, {0, 4, -4, 1, 0}, {0, -0.5f, 4, 0, 1}, {0, 0.5f, 4, 1, 1}};
    // Two triangles that share the edge between vertices 1 and 2, the same pattern
    // AvCharBuildStatusBar uses for its quads.
    const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    m.pointerGeoset = GrGeosetCreate(4, POINTER_FVF, quad, 6, indices, 0);
    const void *geometry[1] = {m.pointerGeoset};
    m.modelPointer = GrModelCreate(1, geometry, &m.pointerMaterial, nullptr, nullptr);
}

void StopGraphics(Module &m) {
    // A module started without a graphics device has nothing to release. After a release the
    // handles are nulled, which the assertion in StartGraphics needs if the module is started
    // again.
    if (!m.material) return;
    ASSERTMSG(m.modelPointer, "s_modelPointer");
    HandleClose(m.modelPointer);
    HandleClose(m.pointerGeoset);
    HandleClose(m.pointerMaterial);
    HandleClose(m.material);
    m.material = m.pointerMaterial = nullptr;
    m.modelPointer = nullptr;
    m.pointerGeoset = nullptr;
}

// Regenerates the whole geometry from bar.fill and bar.style, so a caller must store both before
// calling. Without a dynaset, as when there is no device, it does nothing.
void BarRebuild(AvChar *c) {
    AvStatusBar &bar = c->m_statusBar;
    if (!bar.dynaset) return;
    AvStatusBarVertex v[AV_STATUS_BAR_VERTICES];
    u16 indices[AV_STATUS_BAR_INDICES];
    AvCharBuildStatusBar(bar.fill, bar.style, v, indices);
    auto *out = (f32 *)GrDynasetLockVertices((HGrDynaset)bar.dynaset, AV_STATUS_BAR_VERTICES);
    for (const AvStatusBarVertex &vertex : v) {
        *out++ = vertex.position.x, *out++ = vertex.position.y, *out++ = vertex.position.z;
        *out++ = vertex.uv0[0], *out++ = vertex.uv0[1], *out++ = vertex.uv1[0], *out++ = vertex.uv1[1];
    }
    // The two corners enclose the full bar of 27 by 3 units. They do not depend on the fill,
    // because the quad for lost health always completes the bar to its full length.
    GrDynasetUnlockVertices((HGrDynaset)bar.dynaset, GrVec3{0, -13.5f, -1.5f}, GrVec3{0, 13.5f, 1.5f});
    GrDynasetSetIndices((HGrDynaset)bar.dynaset, AV_STATUS_BAR_INDICES, indices);
}

void BarCreate(AvChar *c) {
    Module &m = Mod();
    if (!m.material) return; // no graphics device (tools and tests): no bar to draw
    ASSERTMSG(m.modelPointer, "s_modelPointer");
    AvStatusBar &bar = c->m_statusBar;
    bar.dynaset = GrDynasetCreate(BAR_FVF, 0);
    const void *geometry[1] = {bar.dynaset};
    bar.bar = GrModelCreate(1, geometry, &m.material, nullptr, nullptr);
    bar.pointer = GrModelClone(m.modelPointer);
    // The fill must be set before BarRebuild reads it: a new bar starts full, and Update brings it
    // to the real health later.
    bar.fill = 1.0f;
    BarRebuild(c);
    AvCharRefreshBarColor(c);
}

void BarRelease(AvChar *c) {
    AvStatusBar &bar = c->m_statusBar;
    if (bar.bar) HandleClose(bar.bar);
    if (bar.pointer) HandleClose(bar.pointer);
    if (bar.dynaset) HandleClose(bar.dynaset);
    // Clearing the whole struct makes BarRebuild, BarDraw and AvCharRefreshBarColor skip this bar
    // from now on instead of using closed handles.
    bar = {};
}

// The bar 16 units over the head, turned to the camera (scaled when emphasised); the pointer 29 units over
// it, bobbing, while the character is the target.
void BarDraw(AvChar *c, TArray<HGrModel> *models) {
    AvStatusBar &bar = c->m_statusBar;
    if (!bar.bar) return;
    f32 d[2];
    AvGetCameraDirection2d(d);
    // Heights are subtracted because z grows downward. With the position at z 100 and a height of
    // 80 the head is at 20, and the bar, 16 above it, is placed at 4.
    const f32 top = c->m_position.z - c->Height();
    const auto place = [&](HGrModel model, f32 above, f32 scale) {
        GrMatrix world = GrMatrixIdentity();
        // A rotation about the vertical axis that turns local x along the camera's ground
        // direction and local y across it. The bar and the pointer are flat in x, so this shows
        // their broad side to the camera.
        const f32 rows[3][4] = {{d[0] * scale, -d[1] * scale, 0, c->m_position.x},
                                {d[1] * scale, d[0] * scale, 0, c->m_position.y},
                                {0, 0, scale, top - above}};
        for (u32 r = 0; r < 3; ++r)
            for (u32 k = 0; k < 4; ++k) world.m[4 * r + k] = rows[r][k];
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoad(GR_TRANSFORM_WORLD, world);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        // Each list entry carries its own reference, as it does for the models added in Render, so
        // the bar's own handles stay valid whatever happens to the list.
        models->Add((HGrModel)HandleDuplicate(model));
    };
    place(bar.bar, 16, bar.style ? 2.25f : 1.0f);
    // The sine moves the pointer between 26.5 and 31.5 units above the head: at a phase of PI / 2
    // it stands at 29 + 2.5.
    if (c->m_flags & AV_AGENT_FLAG_TARGET)
        place(bar.pointer, 29 + 2.5f * std::sin(AvCharGetBobPhase()), 1.5f);
}

const u32 *ClassRecord(u32 classWord) {
    return CharCliClassGetData(classWord);
}

// Reads the view flag and not the status word. The two are separate: the constructor sets this
// flag when the visible status has CHAR_STATUS_DEAD.
bool Dead(const AvChar *c) {
    return (c->m_viewFlags & AV_CHAR_VIEW_DEAD) != 0;
}

void ApplyFadeOpacity(AvChar *c) {
    // The fade is clamped before it is rounded, so an out-of-range value cannot wrap when it
    // becomes unsigned. A fade of 0.5 gives 127.5 and rounds to 128; the opacity is marked to be
    // kept unless the level is exactly 255.
    const u32 level = (u32)std::lround(std::fmin(std::fmax(c->m_fade, 0.0f), 1.0f) * 255.0f);
    AvAgentSetBaseOpacity(c, level);
    AvAgentSetKeepOpacity(c, level != 255);
}

} // namespace

// The mission-type mark of player characters (missions of types 3 and 19).
constexpr u32 FILE_MISSION_MARK = 14930;

namespace {

// A character the character client keeps a display record for: a player composite of the record's
// appearance dressed in its five display parts (low 16 bits the part, high 16 bits its value, 43 when 0,
// with the part's second value). The third part may be a model of its own, linked to the composite's model.
void *CreateDisplayComposite(u32 agentId, const void *record, u32 flags, u32 detail, const GrVec3 &position,
                             HModel *model, f32 *scale) {
    u32 appearance = 0;
    // The appearance is the first four bytes of the display record. Copying them avoids assuming
    // an alignment for the untyped pointer.
    memcpy(&appearance, record, sizeof(appearance));
    void *composite = CompositePlayerCreate(flags, detail, appearance, position, model, scale);
    if (!composite) return nullptr;
    const GameCharCliProcs &chars = *g_gameCharCliSeam.Get();
    for (u32 part = 0; part < 5; ++part) {
        u32 entry = 0, second = 0;
        if (!chars.charCliAgentGetCostumePart(agentId, part, &entry, &second) || !(entry & 0xFFFF)) continue;
        // An entry of 0x00050123 means part 0x123 with value 5. An entry of 0x00000123 has no
        // value of its own and takes 43.
        const u32 value = entry >> 16 ? entry >> 16 : 43;
        if (part == 2 && *model) {
            wchar path[3];
            HModel own = ModelCreate(AvArchivePath(entry & 0xFFFF, path), position, 0, nullptr);
            const bool linked = own && ModelHasGeometry(own);
            if (linked) ModelLink(*model, ModelGetLinkActionPoint(own), own, 0);
            // Our handle is closed whether or not the model was linked. When it could not be
            // loaded or has no geometry, the part falls through to CompositeSetItem like the other
            // parts.
            HandleCloseSafe(own);
            if (linked) continue;
        }
        CompositeSetItem(composite, entry & 0xFFFF, second, value);
    }
    return composite;
}

} // namespace

// Replaces the character's composite. A display record kept by the character client wins, then the
// player composite, then the monster one. Each builder hands back a model and a scale, which go to
// the agent unless a morph is showing. The appearance word overrides the class record's appearance
// in the player case alone.
void AvCharBuildComposite(AvChar *c, u32 classWord, const u32 *appearanceWord) {
    // Without a graphics device (tools and tests of the queues) a character has no model to show.
    if (!c->m_agentId || !GrDeviceExists()) return;
    AvCharDetachAllBut(c, true, -1);
    if (c->m_animTable) CharAnimTableRelease(c->m_animTable);
    c->m_animTable = nullptr;
    if (c->m_composite) {
        // The composite module is told to forget the controlled player before the handle is
        // closed, so that it does not keep a composite that is being released.
        if (c->m_viewFlags & AV_CHAR_VIEW_OWN) CompositeSetControlledPlayer(nullptr);
        HandleClose(c->m_composite);
        c->m_composite = nullptr;
    }
    HModel model = nullptr;
    f32 scale = 1;
    const GrVec3 position = c->m_position;
    const u32 flags = (c->m_viewFlags & AV_CHAR_VIEW_OWN) ? 2 : 0;
    // The conditional covers the whole chain of conditions: detail is 0 for the own character, on
    // maps of kind 1 or with the full detail preference, and 1 otherwise.
    const u32 detail =
        (c->m_viewFlags & AV_CHAR_VIEW_OWN) || AvMapGetKind() == 1 || AvGetFullDetailPref() ? 0 : 1;
    if (const void *display = g_gameCharCliSeam.Get()->charCliAgentGetTabard(c->m_agentId)) {
        c->m_composite = CreateDisplayComposite(c->m_agentId, display, flags, detail, position, &model, &scale);
    } else if (c->m_player) {
        const u32 *record = ClassRecord(classWord);
        const u32 appearance = appearanceWord ? *appearanceWord : record ? record[CHAR_DATA_APPEARANCE] : 0;
        c->m_composite = CompositePlayerCreate(flags, detail, appearance, position, &model, &scale);
    } else {
        c->m_composite = CompositeMonsterCreateForAgent(c->m_agentId, classWord, position, &model, &scale);
    }
    if (model) {
        // A morphed character keeps showing its morph; the composite's model waits for the unmorph.
        if (!c->m_morphComposite) AvAgentSetModel(c, model);
        c->m_animTable = CharAnimTableGet(model, (c->m_classFlags & 0x200) != 0);
        // Closes the reference the builder handed out. This comes after the agent and the
        // animation table have been given the model.
        HandleClose(model);
    }
    if (c->m_player && AvMapHasMission() && (AvMapGetMissionType() == 3 || AvMapGetMissionType() == 19))
        AvCharAttach(c, 2, 0, FILE_MISSION_MARK, 1, 0);
    if (c->m_composite && (c->m_viewFlags & AV_CHAR_VIEW_OWN)) CompositeSetControlledPlayer(c->m_composite);
    // The scale belongs to the composite's model, so a morphed character keeps the scale of its
    // morph, just as it keeps its model.
    if (!c->m_morphComposite) AvAgentSetScale(c, AvCharCheckScale(c, scale), false);
}

// Builds the composite anew for another appearance while keeping what the character wears. A
// character without a composite has nothing to carry over and is left alone.
void AvCharRebuildComposite(AvChar *c, u32 appearance) {
    if (!c->m_composite) return;
    u32 items[9];
    // The nine slot items are read first, because AvCharBuildComposite closes the composite that
    // holds them.
    for (u32 slot = 0; slot < 9; ++slot) items[slot] = CompositeGetSlotItem(c->m_composite, slot);
    // While morphed, the agent shows the morph's model and not the one about to be replaced, so it
    // is not released.
    if (!c->m_morphComposite) AvAgentReleaseModel(c);
    AvCharBuildComposite(c, (u32)c->m_charClass, &appearance);
    for (u32 slot = 0; slot < 9; ++slot) {
        if (!items[slot]) continue;
        if (c->m_composite) CompositeSetSlotItem(c->m_composite, slot, items[slot], 0);
        // Slots 0 and 1 are also set on the morph composite, which was not rebuilt, so both
        // composites agree on them.
        if (slot < 2 && c->m_morphComposite) CompositeSetSlotItem(c->m_morphComposite, slot, items[slot], 0);
    }
    // The model may be a new one, so the tint and the animation are applied again after the items
    // are in place.
    AvCharRefreshTint(c);
    AvCharPlayKind(c, 6);
}

namespace {

// The feet's action points (where prints go).
constexpr u32 FOOT_LEFT = 0x932A411, FOOT_RIGHT = 0x5F19F6F2;

// A footstep: the surface under the foot picks the step sound by profession; the armour of the legs and
// the body adds its gear, and the foot leaves a print; the local player's steps splash or raise dust.
void Footstep(AvChar *c, u32 foot) {
    u32 surface = 0;
    // Water overrides the ground, with 36 for deep and 32 for other water. On map 677 the water
    // flag is ignored and the step uses the map's own surface. A result of 0 means that no surface
    // is known yet.
    if ((c->m_viewFlags & AV_CHAR_VIEW_IN_WATER) && MissionCliGetMapId() != 677) {
        surface = (c->m_viewFlags & AV_CHAR_VIEW_DEEP_WATER) ? 36 : 32;
    } else if (MapIsCreated()) {
        surface = MapGetSurfaceType(MapPoint{c->m_position.x, c->m_position.y, c->m_plane, nullptr});
    }
    const bool loud = (c->m_viewFlags & AV_CHAR_VIEW_LOCAL_CONTROLLED) != 0;
    if (loud) {
        static constexpr struct {
            u32 surface, file;
        } STEP_EFFECTS[] = {{4, 9167}, {44, 51367}, {24, 74041}, {48, 153614}};
        for (const auto &e : STEP_EFFECTS) {
            if (e.surface != surface) continue;
            // Starts as zero, so the effect stays at the character's position if no velocity is
            // written. Otherwise it is placed ahead of the movement: a velocity of 300 along x
            // moves it 18 units.
            GrVec3 velocity{};
            AvAgentGetVelocity(c, &velocity);
            AvPendingGhost *effect = AvCharQueueGhost(c, e.file, 0, 0, AV_GHOST_MODE_AT_POINT);
            effect->position = {c->m_position.x + 0.06f * velocity.x, c->m_position.y + 0.06f * velocity.y,
                                c->m_position.z + 0.06f * velocity.z};
            AvCharSubmitGhost(effect);
        }
    }
    // The fallback comes after the effect search on purpose of order: an unknown surface on plane
    // 0 becomes 4 for the sound, but does not trigger the effect listed for surface 4.
    if (surface == 0) surface = c->m_plane == 0 ? 4 : 12;
    u32 profession = c->m_dataVisible.primary;
    // Characters whose visible data carry no primary profession use the one in their class record,
    // or 0 when there is no record.
    if (!profession) {
        const u32 *record = ClassRecord((u32)c->m_charClass);
        profession = record ? record[CHAR_DATA_PROFESSION] : 0;
    }
    // Surface codes are multiples of four here, and the sound takes the quotient: deep water 36
    // becomes 9, other water 32 becomes 8, and the fallbacks 4 and 12 become 1 and 3.
    AvPlayTileSound(c->m_model, foot, profession, surface / 4, c->m_position, loud);
    AvPlayGearSound(0, AvCharGetArmorFlags(c, 3), c->m_position, loud);
    AvPlayGearSound(1, AvCharGetArmorFlags(c, 2), c->m_position, loud);
    // The print goes under the foot's action point when the model was drawn last pass.
    GrVec3 print = c->m_position;
    GrVec3 point;
    if (c->m_model && c->m_captureCount &&
        AvGetActionPoint(c->m_model, foot ? FOOT_RIGHT : FOOT_LEFT, &point))
        print = point;
    // The foot is 0 for left and 1 for right, so the prints are of kinds 0 and 1 with the
    // appearance flag, and 2 and 3 without it.
    const u32 kind = (c->m_viewFlags & AV_CHAR_VIEW_APPEARANCE6) ? foot : 2 + foot;
    AvFootprintAdd(c->m_position, c->m_plane, print, c->m_facing,
                   c->m_model ? ModelGetScale(c->m_model) : 1.0f, kind);
}

} // namespace

void AvCharReleaseShadow(AvChar *c) {
    if (c->m_shadow) HandleClose(c->m_shadow);
    // The null lets Render create a new shadow when the character qualifies for one again.
    c->m_shadow = nullptr;
}

// A model's scale outside 0.05..20 (content or a server's appearance byte) is logged and clamped.
f32 AvCharCheckScale(const AvChar *c, f32 scale) {
    // A NaN fails both comparisons, so it reaches the log as well. There 0.01 becomes 0.05 and 50
    // becomes 20, while NaN and the infinities become 1.
    if (scale > 0.05f && scale < 20.0f) return scale;
    AvLogAgent(2, c->m_agentId, u"model scale %g clamped", (double)scale);
    return std::isfinite(scale) ? std::clamp(scale, 0.05f, 20.0f) : 1.0f;
}

// ---- lookups ----------------------------------------------------------------------------------------------

AvChar *AvCharFromAgent(AvAgent *agent) {
    // The null and kind tests come first, so callers may pass the result of a failed lookup or a
    // record of another kind and get null back.
    return agent && agent->m_kind == AV_KIND_CHAR ? dynamic_cast<AvChar *>(agent) : nullptr;
}

// Id 0 names the world record, which does not go through the manager's lookup. It is null while
// the module is stopped, so callers need to test the result in both cases.
AvChar *AvCharFind(u32 agentId) {
    if (agentId == 0) return Mod().world;
    return AvCharFromAgent(ManagerFindCharAgent(agentId));
}

AvChar *AvCharGetWorld() {
    return Mod().world;
}

// ---- creation and destruction -----------------------------------------------------------------------------

AvChar::AvChar(u32 agentId, u32 classWord, u32 allegiance, u32 player)
    : AvAgent(agentId, AV_KIND_CHAR), m_charClass((i32)classWord), m_player(player),
      m_allegiance((u8)allegiance) {
    // The world record keeps these defaults for its visible data. Records with an agent id
    // overwrite them below with a copy of their stored data.
    AvCharDataSetDefaults(&m_dataVisible, false);
    BarCreate(this);
    const u32 *classRecord = agentId ? ClassRecord(classWord) : nullptr;
    m_classFlags = classRecord ? classRecord[CHAR_DATA_FLAGS] : 0;
    if (agentId) {
        // Both view flags must be set before AvCharBuildComposite runs, since it reads the own
        // flag to choose the composite's flags and detail and to name the controlled player. Own
        // follows the player id; local controlled follows the agent the character client gives for
        // that player.
        if (player && player == MissionCliGetPlayerId()) m_viewFlags |= AV_CHAR_VIEW_OWN;
        if (player && CharCliPlayerGetAgent(MissionCliGetPlayerId()) == agentId)
            m_viewFlags |= AV_CHAR_VIEW_LOCAL_CONTROLLED;
        AvCharBuildComposite(this, classWord, nullptr);
        if (classRecord && CharCliAppearanceDecode(6, classRecord[CHAR_DATA_APPEARANCE]) == 1)
            m_viewFlags |= AV_CHAR_VIEW_APPEARANCE6;
        m_data = AvCharDataGet(agentId);
        // Level 255 stands for not yet known. The class level is written to the stored data before
        // the copy below, so the stored and the visible data agree.
        if (m_data->level == 255 && classRecord) m_data->level = (u8)classRecord[CHAR_DATA_LEVEL];
        m_dataVisible = *m_data;
    }
    if (agentId) {
        AvCharArmFidget(this);
        if (m_model && (m_dataVisible.status & 0x4)) ModelEffectAdd(m_model, 3);
        // Death takes precedence over the held pose of status 0x1000, and both over idling, so a
        // character that is first seen as a corpse does not start upright.
        if (m_dataVisible.status & CHAR_STATUS_DEAD) {
            m_viewFlags |= AV_CHAR_VIEW_DEAD;
            AvAgentSetAlignToNormal(this, true);
            AvCharPlayKind(this, 61);
        } else if (m_dataVisible.status & 0x1000) {
            AvCharHoldPose(this, true);
        } else {
            AvCharPlayKind(this, AvCharChooseIdleKind(this));
        }
        if (m_dataVisible.status & 0x200) AvCharAttach(this, 6, 0, 195371, 1, 2);
        // Runs last in the constructor and needs m_classFlags. No combat has begun at this point,
        // so setting the flag does not touch the manager's alert count.
        AvCharRefreshPartyFlag(this);
    }
}

AvChar::~AvChar() {
    // Destruction runs while the record is still in the manager's table (triggers may look it up).
    AvCharReleaseShadow(this);
    // Takes the head until the list is empty. Each sound is stopped, its handle closed and its
    // link removed before the entry is deleted, so the list does not point at freed memory.
    while (AvAttachedSound *sound = m_attachedSounds.Head()) {
        SndStop((HSound)sound->sound, 250);
        HandleClose(sound->sound);
        sound->link.Unlink();
        delete sound;
    }
    AvCharStopLipSync(this);
    if (m_charSound) HandleClose(m_charSound);
    m_charSound = nullptr;
    // Stored data outlive the record. For a party character they are kept as they are; for others
    // they go back to the defaults.
    if (m_data && !(m_viewFlags & AV_CHAR_VIEW_PARTY)) AvCharDataSetDefaults(m_data, true);
    // An effect can sit in two lists, the character's queue and that of an action, so it leaves
    // both before it is freed.
    while (AvEffectChar *effect = m_effectQueue.Head()) {
        effect->queueLink.Unlink();
        effect->effectLink.Unlink();
        AvEffectCharFree(effect);
    }
    while (AvActionChar *action = m_actionQueue.Head()) AvCharFreeAction(action);
    while (AvActionChar *action = m_actionSidelineQueue.Head()) AvCharFreeAction(action);
    AvCharDropPendingGhosts(this);
    // Gives back the alert reference a party member in combat holds with the manager. Destroying
    // its timer alone would leave that count raised.
    AvCharLeaveCombat(this);
    if (m_dataVisible.status & CHAR_STATUS_DEAD) AvCharStartPendingDrops(this);
    while (AvTrigger *trigger = m_triggerList.Head()) AvTriggerDestroy(trigger);
    AvCharReleaseLinkObjects(this);
    if (m_animTable) CharAnimTableRelease(m_animTable);
    if (m_morphAnimTable) CharAnimTableRelease(m_morphAnimTable);
    if (m_morphComposite) HandleClose(m_morphComposite);
    if (m_composite) {
        if (m_viewFlags & AV_CHAR_VIEW_OWN) CompositeSetControlledPlayer(nullptr);
        HandleClose(m_composite);
    }
    BarRelease(this);
}

// ---- record operations ------------------------------------------------------------------------------------

void AvChar::GetMarkerStyle(u32 state, AvMarkerStyle *style) {
    // The marker colour keeps its lower 24 bits and gets a new alpha: 0xFF00FF00 becomes
    // 0xC000FF00 when a state is given and 0x6000FF00 when it is 0.
    style->color = (AvCharGetMarkerColor(this) & 0x00FFFFFF) | ((state ? 192u : 96u) << 24);
    const bool dashed = AvMapHasMission() && (AvMapGetMissionFlags() & 0x40000) && m_allegiance == 3;
    style->art = dashed ? 0 : 1;
}

void AvChar::GetLabel(AvLabel *label, u32 extra[5]) {
    AvAgent::GetLabel(label, extra);
    // The base call above still fills its part when no label is wanted, so the test for null comes
    // after it.
    if (!label) return;
    const u32 color = AvCharGetMarkerColorLight(this, true);
    label->caption = AvCharGetName(this);
    label->always = 0;
    label->color = color;
    label->nearColor = (color & 0x00FFFFFF) | 0xC0000000;
    label->further = 0;
}

bool AvChar::HitTest(const GrVec3 &origin, const GrVec3 &direction, f32 *distance) {
    if (m_opacity == 0) return false;
    const f32 h = Height();
    // The fractions are measured up from the feet. With z 0 and a height of 100, a living
    // character is hit between -80 and -20, a dead one between -20 and 0.
    const f32 low = Dead(this) ? 0.0f : 0.2f, high = Dead(this) ? 0.2f : 0.8f;
    return AvRayHitsCylinder(origin, direction, m_position.x, m_position.y, Radius(), m_position.z - h * high,
                             m_position.z - h * low, distance);
}

// Returns 0 for no match, otherwise the matched kind bits. The mask holds bits that admit a
// character and bits that exclude one. The score starts at 0 and is raised to 1 for preferred
// candidates, and it may be left out.
u32 AvChar::MatchFilter(u32 m, f32 *score) {
    if (score) *score = 0;
    if (m_classFlags & 0x10000) return 0;
    // These three pairs admit a character without looking at its kind bit or allegiance. The
    // exclusions further down still apply to it.
    const bool direct = ((m & 0x100) && m_player) || ((m & 0x20) && (m_classFlags & 0x10)) ||
                        ((m & 0x4) && (m_viewFlags & AV_CHAR_VIEW_NPC_MARKER));
    if (!direct) {
        if (!(m & m_kind)) return 0;
        // Indexed by allegiance 1 to 6. Allegiance 3, for example, needs bit 0x8 in the mask,
        // together with the bit for the record's kind.
        static constexpr u32 ALLEGIANCE_BITS[7] = {0, 0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
        if (m_allegiance < 1 || m_allegiance > 6 || !(m & ALLEGIANCE_BITS[m_allegiance])) return 0;
    }
    // Makes the allegiance zero-based for the shifts below. The value 32 stands for one outside 1
    // to 6, and the tests for a < 6 keep it from being used as a shift.
    const u32 a = m_allegiance >= 1 && m_allegiance <= 6 ? m_allegiance - 1u : 32u;
    if (Dead(this)) {
        if (!(m_classFlags & 0x8)) return 0;
        // The dead and the living have separate exclusion bits. Allegiance 3 gives a = 2, so a
        // corpse is refused by 0x2000 and a living character by 0x100000.
        if (a < 6 && (m & (0x800u << a))) return 0;
        if ((m_dataVisible.status & 0x4) && (m & 0x20000)) return 0;
        if ((m & 0x4000000) && score) *score = 1.0f;
    } else if (a < 6 && (m & (0x40000u << a))) {
        return 0;
    }
    if ((m & 0x2000000) && (m_viewFlags & AV_CHAR_VIEW_LOCAL_CONTROLLED)) return 0;
    if ((m & 0x8000000) && m_allegiance == 6 && score) *score = 1.0f;
    // A character admitted directly may share no kind bit with the mask. It then returns
    // AV_KIND_CHAR, so that an accepted character does not look like a refusal.
    return m & m_kind ? m & m_kind : AV_KIND_CHAR;
}

void AvChar::FlushPending() {
    // Every effect first, bound or not; then the actions and their timers until nothing is left.
    while (AvEffectChar *effect = m_effectQueue.Head()) {
        // Freed from its action, the effect at the head no longer waits for that action to run and
        // can be applied at once.
        effect->effectLink.Unlink();
        effect->action = nullptr;
        AvCharApplyEffects(this);
        // The same effect still at the head means nothing was consumed, and going on would loop
        // forever.
        if (m_effectQueue.Head() == effect) break;
    }
    if (!(m_animState & AV_CHAR_STATE_BUSY)) AvCharRunActions(this);
    u32 loop = 0;
    while (m_triggerList.Head() || m_actionQueue.Head()) {
        // A flush of a long backlog stops after its rounds: what is left is dropped below (its effects
        // have been applied already).
        if (loop++ >= AV_FLUSH_ROUNDS) {
            AvLogAgent(2, m_agentId, u"ActionChar flush stopped after %u rounds", AV_FLUSH_ROUNDS);
            break;
        }
        AvCharFireTriggers(this, true);
        // An animation end re-arms its follow-up: only queued work keeps the flush going.
        if (!m_actionQueue.Head() && !m_actionSidelineQueue.Head()) {
            while (AvTrigger *t = m_triggerList.Head()) AvTriggerDestroy(t);
            break;
        }
        // The busy state is cleared by force, since the animation that would have ended it is not
        // waited for during a flush.
        m_animState &= ~AV_CHAR_STATE_BUSY;
        AvCharRunActions(this);
    }
    // Actions on the sideline still owe their effects, so these are applied before the action is
    // freed.
    while (AvActionChar *action = m_actionSidelineQueue.Head()) {
        AvCharApplyActionEffects(action);
        AvCharFreeAction(action);
    }
    while (AvActionChar *action = m_actionQueue.Head()) AvCharFreeAction(action);
    // With the timers gone, what they would have ended ends now.
    AvCharEndHitFlash(this);
    AvCharLeaveCombat(this);
    while (AvTrigger *t = m_triggerList.Head()) AvTriggerDestroy(t);
    // These bits record a busy animation and pending timers. Left set after the timers are
    // destroyed, they would describe timers that no longer exist.
    m_animState &= ~(AV_CHAR_STATE_BUSY | AV_CHAR_STATE_TRIGGER_END | AV_CHAR_STATE_TRIGGER_FOOT);
    ASSERTMSG(!m_actionQueue.Head(), "!m_actionQueue.Head()");
    ASSERTMSG(!m_actionSidelineQueue.Head(), "!m_actionSidelineQueue.Head()");
    ASSERTMSG(!m_triggerList.Head(), "!m_triggerList.Head()");
}

void AvChar::OnTrigger(void *value) {
    auto *trigger = (AvTrigger *)value;
    // Combat and status handlers see the timer first, and the first one that returns true ends the
    // handling here.
    if (AvCharOnCombatTrigger(this, trigger) || AvCharOnStatusTrigger(this, trigger)) return;
    switch (trigger->type) {
    case AV_CHAR_TRIGGER_ANIM_END:
        // Cleared before AvCharAnimEnded, which can arm the next end timer. Clearing it afterwards
        // would wipe the bit that AvCharArmTrigger had just set.
        m_animState &= ~AV_CHAR_STATE_TRIGGER_END;
        AvCharAnimEnded(this, (i32)(uintptr_t)trigger->value);
        break;
    case AV_CHAR_TRIGGER_FOOTSTEP:
        // Several footsteps can be waiting at once, so the bit goes when no unfired one is left.
        if (!AvCharFindTrigger(this, AV_CHAR_TRIGGER_FOOTSTEP)) m_animState &= ~AV_CHAR_STATE_TRIGGER_FOOT;
        Footstep(this, (u32)(uintptr_t)trigger->value);
        break;
    case AV_CHAR_TRIGGER_FIDGET:
        if (!AvIsCinematic()) {
            if (m_animation == 1)
                AvCharPlayKind(this, 5);
            else if (m_animation == 0)
                AvCharPlayKind(this, 4);
            else if (m_animation == 2) {
                const i32 emote = (m_classFlags & 0x200) && AvCharAnimTable(this)
                                      ? CharAnimRandomEmote(AvCharAnimTable(this))
                                      : -1;
                u32 first = 0, count = 0;
                if (emote != -1 && CharAnimHasId(AvCharAnimTable(this), (u32)emote, &first, &count)) {
                    // One of the variants is picked at random. With first 40 and count 3 the index
                    // is 40, 41 or 42; with a count of 0 or 1 it is first, which also avoids a
                    // remainder by zero.
                    const i32 seq = (i32)(first + (count < 2 ? 0 : RandNext() % count));
                    ASSERTMSG(seq != SEQ_INDEX_UNDEFINED, "seqIndex != SEQ_INDEX_UNDEFINED");
                    AvCharPlay(this, 12, emote, seq, std::numeric_limits<f32>::infinity());
                } else {
                    AvCharPlayKind(this, 6);
                }
            }
        }
        // Arms the next fidget whichever branch ran. During a cinematic the call cancels the old
        // timer and arms none.
        AvCharArmFidget(this);
        break;
    case AV_CHAR_TRIGGER_LINK_FADED: AvCharLinkFaded(this, (AvLinkObject *)trigger->value); break;
    default: break;
    }
}

// ---- timers -----------------------------------------------------------------------------------------------

AvTrigger *AvCharFindTrigger(AvChar *c, i32 type) {
    for (AvTrigger *t = c->m_triggerList.Head(); t; t = c->m_triggerList.Next(t))
        if (t->type == type && !t->fired) return t;
    return nullptr;
}

// Creates the timer, adds it at the tail of the character's list and sets the state bit that goes
// with four of the types. Code that only tests m_animState relies on timers being armed through
// here.
AvTrigger *AvCharArmTrigger(AvChar *c, i32 type, f32 delay, void *value) {
    AvTrigger *trigger = AvTriggerCreateForAgent(type, delay, value, c, c->m_agentId);
    c->m_triggerList.LinkTail(trigger);
    if (type == AV_CHAR_TRIGGER_ANIM_END) c->m_animState |= AV_CHAR_STATE_TRIGGER_END;
    if (type == AV_CHAR_TRIGGER_FOOTSTEP) c->m_animState |= AV_CHAR_STATE_TRIGGER_FOOT;
    if (type == AV_CHAR_TRIGGER_WAITED_ATTACK) c->m_animState |= AV_CHAR_STATE_TRIGGER_4;
    if (type == AV_CHAR_TRIGGER_CAST_ONE_SHOT) c->m_animState |= AV_CHAR_STATE_TRIGGER_5;
    return trigger;
}

namespace {
bool InBatch(const TArray<AvTrigger *> &batch, const AvTrigger *t) {
    for (u32 i = 0; i < batch.Count(); ++i)
        if (batch[i] == t) return true;
    return false;
}
} // namespace

// Fires a snapshot of the pending timers at once, because handlers can add and destroy timers
// while the list is being walked. Timers armed meanwhile wait, except for those with actions that
// the last loop picks up.
void AvCharFireTriggers(AvChar *c, bool flushing) {
    TArray<AvTrigger *> present(8);
    for (AvTrigger *t = c->m_triggerList.Head(); t; t = c->m_triggerList.Next(t)) present.Add(t);
    for (u32 i = 0; i < present.Count(); ++i) {
        AvTrigger *t = present[i];
        // A handler may have cancelled a later one of the batch: only those still pending fire.
        bool pending = false;
        // Compares addresses alone, since the snapshot may hold a timer that a handler has already
        // destroyed. Reading t->fired is allowed only after this search has found it in the list.
        for (AvTrigger *p = c->m_triggerList.Head(); p && !pending; p = c->m_triggerList.Next(p))
            pending = p == t;
        if (!pending || t->fired) continue;
        // Fidgets and footsteps make no sense when shown at once: a flush cancels them, a catch-up skips
        // them.
        if (t->type == AV_CHAR_TRIGGER_FIDGET || t->type == AV_CHAR_TRIGGER_FOOTSTEP) {
            if (flushing) AvTriggerDestroy(t);
            continue;
        }
        AvTriggerFire(t);
    }
    // A fired hit may hand its actions to a timer it arms at once (the hit moment): those fire too.
    for (u32 round = 0; round < 4; ++round) {
        AvTrigger *next = nullptr;
        for (AvTrigger *t = c->m_triggerList.Head(); t && !next; t = c->m_triggerList.Next(t))
            if (!t->fired && t->actions.Head() && !InBatch(present, t)) next = t;
        if (!next) break;
        // Adding it to the batch keeps the next round from choosing it again if it is still in the
        // list. One timer fires per round, so a chain of handlers that arm new ones ends after
        // four.
        present.Add(next);
        AvTriggerFire(next);
    }
}

void AvCharCancelTriggers(AvChar *c, i32 type) {
    for (AvTrigger *t = c->m_triggerList.Head(); t;) {
        // The successor is fetched before the timer is destroyed, because the link goes with it.
        AvTrigger *next = c->m_triggerList.Next(t);
        if (t->type == type) AvTriggerDestroy(t);
        t = next;
    }
    if (type == AV_CHAR_TRIGGER_ANIM_END) c->m_animState &= ~AV_CHAR_STATE_TRIGGER_END;
    if (type == AV_CHAR_TRIGGER_FOOTSTEP) c->m_animState &= ~AV_CHAR_STATE_TRIGGER_FOOT;
}

void AvCharArmFidget(AvChar *c) {
    // Any earlier fidget is cancelled first, so repeated calls restart the wait instead of
    // stacking timers.
    AvCharCancelTriggers(c, AV_CHAR_TRIGGER_FIDGET);
    if (AvIsCinematic()) return;
    // The wait is in seconds and depends on who fidgets. A value of 0.5 gives 12.5 for a player,
    // 230 for a class with flag 0x200 and 10 for the rest.
    const f32 r = RandFloat();
    f32 delay;
    if (c->m_player)
        delay = r * 15 + 5;
    else if (c->m_classFlags & 0x200)
        delay = r * 340 + 60;
    else
        delay = r * 10 + 5;
    AvCharArmTrigger(c, AV_CHAR_TRIGGER_FIDGET, delay, nullptr);
}

// The combat stance lasts 4 s after the last blow, swing or hit.
void AvCharEnterCombat(AvChar *c) {
    if (!c->m_agentId) return;
    // A character already in combat just gets its timer restarted. The alert reference is taken on
    // entry alone, which keeps it paired with the single release in AvCharLeaveCombat.
    if (c->m_viewFlags & AV_CHAR_VIEW_COMBAT) {
        AvCharCancelTrigger(c, AV_CHAR_TRIGGER_COMBAT_END);
    } else {
        if (c->m_viewFlags & AV_CHAR_VIEW_PARTY) ManagerAlertAddRef();
        if (c->m_animation == 2 || c->m_animation == 6) AvCharPlayKind(c, 3);
    }
    c->m_viewFlags |= AV_CHAR_VIEW_COMBAT;
    AvCharArmTrigger(c, AV_CHAR_TRIGGER_COMBAT_END, 4.0f, nullptr);
}

void AvCharLeaveCombat(AvChar *c) {
    // Makes repeated calls harmless to the alert count: without the combat flag there is no
    // reference to give back.
    if (!(c->m_viewFlags & AV_CHAR_VIEW_COMBAT)) return;
    AvCharCancelTrigger(c, AV_CHAR_TRIGGER_COMBAT_END);
    c->m_viewFlags &= ~AV_CHAR_VIEW_COMBAT;
    if (c->m_viewFlags & AV_CHAR_VIEW_PARTY) ManagerAlertRelease();
    // Undoes the change of stance made on entry. Other animations, such as a blow still playing,
    // are left to finish.
    if (c->m_animation == 3 || c->m_animation == 7) AvCharPlayKind(c, 2);
}

// Decides whether the character counts for the manager's alert. Players do, and so do classes with
// flag 0x10; on maps of kind 1 flag 0x20 is enough as well.
void AvCharRefreshPartyFlag(AvChar *c) {
    bool party;
    if (AvMapGetKind() == 1)
        party = c->m_player || (c->m_classFlags & 0x30);
    else
        party = c->m_player || (c->m_classFlags & 0x10);
    const bool was = (c->m_viewFlags & AV_CHAR_VIEW_PARTY) != 0;
    if (party == was) return;
    c->m_viewFlags ^= AV_CHAR_VIEW_PARTY;
    // A change in the middle of combat moves the alert count too, because AvCharLeaveCombat looks
    // at the new flag when it decides whether to release.
    if (c->m_viewFlags & AV_CHAR_VIEW_COMBAT) {
        if (party)
            ManagerAlertAddRef();
        else
            ManagerAlertRelease();
    }
}

void AvCharRefreshBarColor(AvChar *c) {
    const AvStatusBar &bar = c->m_statusBar;
    const u32 color = AvCharGetMarkerColor(c);
    if (bar.bar) GrModelSetColor(bar.bar, color);
    if (bar.pointer) GrModelSetColor(bar.pointer, color);
}

// ---- update -----------------------------------------------------------------------------------------------

void AvCharSetFade(AvChar *c, f32 target, u32 milliseconds) {
    c->m_fadeTarget = target;
    if (milliseconds) {
        // The rate is in fade units per second and carries its sign. Going from 1 to 0 in 500
        // milliseconds gives -2, which Update then applies frame by frame. With 0 milliseconds the
        // target is taken at once.
        c->m_fadeRate = (target - c->m_fade) / ((f32)milliseconds / 1000.0f);
    } else {
        c->m_fade = target;
        c->m_fadeRate = 0;
    }
    ApplyFadeOpacity(c);
}

void AvCharUpdateWater(AvChar *c) {
    // As z grows downward, a position greater than the water level is below the surface. A
    // position exactly at the level counts as out of the water.
    const f32 w = g_avMapSeam.Get()->mapGetWaterLevel(c->m_position.x, c->m_position.y);
    const f32 z = c->m_position.z;
    if (z > w + AV_WATER_DEEP)
        c->m_viewFlags |= AV_CHAR_VIEW_DEEP_WATER;
    else
        c->m_viewFlags &= ~AV_CHAR_VIEW_DEEP_WATER;
    // The flag remembers the last state, so the effects below start and stop on a crossing and not
    // on each frame.
    if (z <= w && (c->m_viewFlags & AV_CHAR_VIEW_IN_WATER)) {
        c->m_viewFlags &= ~AV_CHAR_VIEW_IN_WATER;
        if (AvGhost *ghost = AvGhostFindWaterEffect(c->m_agentId)) AvGhostDestroyAfter(ghost, 0);
    } else if (z > w && !(c->m_viewFlags & AV_CHAR_VIEW_IN_WATER)) {
        c->m_viewFlags |= AV_CHAR_VIEW_IN_WATER;
        // Other characters still get the water flag, which Footstep uses, but no splash or wake.
        if (!(c->m_viewFlags & AV_CHAR_VIEW_LOCAL_CONTROLLED)) return;
        // The splash on the character and the wake that follows it at the surface, by the kind of water.
        static constexpr u32 SPLASH[4] = {0, 43043, 74047, 0}, WAKE[4] = {0, 42631, 74046, 143790};
        const u32 kind = g_avMapSeam.Get()->mapGetWaterKind();
        // Guards the two tables, which have four entries. A 0 in them means that this kind of
        // water has no such effect.
        if (kind >= 4) return;
        if (SPLASH[kind]) AvCharSpawnEffect(c, SPLASH[kind], 0);
        if (!WAKE[kind]) return;
        // This picks just the opening sequence. Update switches the wake as the character starts
        // to move or comes to rest.
        const u32 sequence = (c->m_animState & AV_CHAR_STATE_MOVING) ? AV_WAKE_SEQ_MOVING : AV_WAKE_SEQ_STILL;
        AvPendingGhost *wake = AvCharQueueGhost(c, WAKE[kind], sequence, INFINITY, 0);
        wake->modelFlags = 10;
        wake->ghostFlags = GHOST_FLAG_WATER_EFFECT;
        wake->concerned = c->m_agentId;
        AvCharSubmitGhost(wake);
    }
}

void AvCharUpdateSounds(AvChar *c) {
    // Sounds that still play follow the character; finished ones are let go.
    const GrVec3 &p = c->m_position;
    for (AvAttachedSound *sound = c->m_attachedSounds.Head(); sound;) {
        // Fetched first, because a finished sound is deleted in this pass.
        AvAttachedSound *next = c->m_attachedSounds.Next(sound);
        if (SndIsPlaying((HSound)sound->sound)) {
            SndSetPosition((HSound)sound->sound, MathVec3{p.x, p.y, p.z});
        } else {
            HandleClose(sound->sound);
            sound->link.Unlink();
            delete sound;
        }
        sound = next;
    }
    if (c->m_charSound) {
        if (SndIsPlaying((HSound)c->m_charSound)) {
            SndSetPosition((HSound)c->m_charSound, MathVec3{p.x, p.y, p.z});
        } else {
            HandleClose(c->m_charSound);
            c->m_charSound = nullptr;
        }
    }
    // The talk deformer opens the mouth as far as the voice is loud (its time within the deformer's span).
    if (c->m_lipSyncSound) {
        if (SndIsPlaying((HSound)c->m_lipSyncSound)) {
            if (c->m_model)
                ModelSetDeformerPosition(c->m_model, AV_TALK_DEFORMER,
                                         std::fmin(SndGetLevel((HSound)c->m_lipSyncSound), 1.0f));
        } else {
            AvCharStopLipSync(c);
        }
    }
}

void AvChar::Update(f32 t) {
    AvAgent::Update(t);
    // The world record has no position, animation or health to update, so it stops after the base
    // update.
    if (!m_agentId) return;
    if (m_viewFlags & AV_CHAR_VIEW_LOCAL_CONTROLLED) ManagerSetViewPoint(m_position);
    // The water state comes first, as the wake handling below reads it. Effects and actions follow
    // before the movement is chosen, so the choice is made from the state they leave behind.
    AvCharUpdateWater(this);
    AvCharApplyEffects(this);
    AvCharPumpActions(this);
    // Movement: a new movement kind starts only when it weighs at least as much as what plays.
    const i32 k = AvCharChooseMoveKind(this);
    // CHAR_ANIMATIONS is the answer for no movement. The character idles if it was moving before,
    // and a player's fidget wait starts afresh from the moment it stops.
    if (k == CHAR_ANIMATIONS) {
        if (m_animState & AV_CHAR_STATE_MOVING) {
            if (m_player) AvCharArmFidget(this);
            AvCharPlayKind(this, AvCharChooseIdleKind(this));
        }
        if (m_viewFlags & AV_CHAR_VIEW_IN_WATER)
            if (AvGhost *ghost = AvGhostFindWaterEffect(m_agentId))
                AvGhostPlaySequence(ghost, AV_WAKE_SEQ_STILL);
    } else if (k != m_animation && AvCharKindPriority(m_animation) <= AvCharKindPriority(k)) {
        AvCharPlayKind(this, k);
        if (m_viewFlags & AV_CHAR_VIEW_IN_WATER)
            if (AvGhost *ghost = AvGhostFindWaterEffect(m_agentId))
                AvGhostPlaySequence(ghost, AV_WAKE_SEQ_MOVING);
        if ((m_viewFlags & AV_CHAR_VIEW_OWN) && !AvIsObserving())
            AvFootprintMarkVisited(m_position.x, m_position.y);
    }
    AvCharUpdateSounds(this);
    if (m_fade != m_fadeTarget) {
        const f32 next = m_fade + m_fadeRate * t;
        // The sign of the rate decides which side to clamp. From 1 with target 0, rate -2 and t
        // 0.1 the fade becomes 0.8, and the last step lands exactly on the target, which is what
        // ends the fade.
        m_fade = m_fadeRate >= 0 ? std::fmin(next, m_fadeTarget) : std::fmax(next, m_fadeTarget);
        ApplyFadeOpacity(this);
    }
    // Kinds 12 and 13 are the animations that may keep an emote's prop or dance going. When
    // anything else plays, the emote is ended.
    if ((m_viewFlags & (AV_CHAR_VIEW_EMOTE_PROP | AV_CHAR_VIEW_DANCER)) && m_animation != 12 &&
        m_animation != 13)
        AvCharEndEmote(this);
    if (!Dead(this)) {
        for (AvCharStat &stat : m_dataVisible.stats) AvCharStatAdvance(&stat, t);
        const f32 shown = AvCharStatShown(m_dataVisible.stats[AV_CHAR_STAT_HEALTH]);
        const bool marked =
            (m_flags & (AV_AGENT_FLAG_HOVER | AV_AGENT_FLAG_TARGET | AV_AGENT_FLAG_SECOND_TARGET)) != 0;
        // An unmarked character in full health has its bar left stale. Render applies the same two
        // conditions before drawing, so the stale bar is not seen.
        if (marked || shown < 1.0f) {
            const f32 fill = std::fmin(std::fmax(shown, 0.0f), 1.0f);
            const i32 style = marked ? 1 : 0;
            // Changes below half a percent are not worth new vertices: from 0.500 to 0.503 nothing
            // is rebuilt. Reaching zero is excepted, so that no sliver of health remains, and so
            // is a change of style.
            if (std::fabs(fill - m_statusBar.fill) >= 0.005f || (fill == 0 && m_statusBar.fill != 0) ||
                style != m_statusBar.style) {
                m_statusBar.fill = fill;
                m_statusBar.style = style;
                BarRebuild(this);
            }
        }
    }
}

// ---- render -----------------------------------------------------------------------------------------------

bool AvChar::Render(bool culled, f32 t, TArray<HGrModel> *models) {
    if (!m_agentId) return false;
    AvAgentUpdateFade(this);
    // A rate of 0 means none was set and plays at normal speed. It does not freeze the model.
    const f32 r = m_animRate != 0 ? m_animRate : 1.0f;
    f32 advance = t * r;
    // A frame time that would move the model by a negative, a huge or no number of seconds (a clock
    // jump) moves it not at all this frame.
    if (!(advance >= 0) || !(advance <= 10000)) {
        LogPrintf(2, u"scale=%g elapsed=%g", (double)r, (double)t);
        advance = 0;
    }
    // Done before the culled test, so a character off screen also takes up its new sequence.
    AvCharApplySequence(this);
    // Off screen the model still advances (its sequence keeps time) but nothing is drawn and the shadow goes.
    if (culled) {
        AvCharReleaseShadow(this);
        if (m_model) ModelRender(m_model, advance, nullptr, 0);
        return false;
    }
    const GrVec3 &eye = ManagerGetCameraEye();
    const f32 dx = m_position.x - eye.x, dy = m_position.y - eye.y, dz = m_position.z - eye.z;
    const f32 distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A shadow needs a model that has been captured at least once and is near enough. Written as a
    // negation, the distance test also refuses a NaN. Status 0x1000, the held pose, goes without a
    // shadow.
    if (!m_model || (ModelGetClassFlags(m_model) & 0x20) || !m_captureCount ||
        !(distance <= AvShadowMaxDistance()) || (m_dataVisible.status & 0x1000)) {
        AvCharReleaseShadow(this);
    } else {
        if (!m_shadow) m_shadow = AvShadowCreate(m_model, m_position, m_agentId == ManagerGetViewAgent());
        // A model the shadow advanced is drawn without advancing it again.
        if (AvShadowUpdate((HShadow)m_shadow, m_model, m_position, m_plane, t, r, distance)) advance = 0;
    }
    if (m_model) {
        // The manager's frame list holds a reference to each model handed to it.
        const u32 before = models->Count();
        ModelRender(m_model, advance, models, 0);
        // Starts at the old count: entries before it came from earlier records and already hold
        // their own references.
        for (u32 i = before; i < models->Count(); ++i) (*models)[i] = (HGrModel)HandleDuplicate((*models)[i]);
    }
    const bool marked =
        (m_flags & (AV_AGENT_FLAG_HOVER | AV_AGENT_FLAG_TARGET | AV_AGENT_FLAG_SECOND_TARGET)) != 0;
    const bool hurt = AvCharStatShown(m_dataVisible.stats[AV_CHAR_STAT_HEALTH]) < 1.0f;
    // The own character and the dead show no bar here, and neither does a map of kind 0. For the
    // others the camera must be 100 to 3000 units away, and the character must be marked or hurt.
    if (!(m_viewFlags & (AV_CHAR_VIEW_OWN | AV_CHAR_VIEW_DEAD)) && AvMapGetKind() != 0 && distance >= 100 &&
        distance <= 3000 && (marked || hurt) && AvIsActive())
        BarDraw(this, models);
    // The tint is refreshed on the first visible frame, and again after the flag has been cleared
    // elsewhere.
    if (!(m_flags & AV_AGENT_FLAG_MODEL_PICK)) {
        m_flags |= AV_AGENT_FLAG_MODEL_PICK;
        AvCharRefreshTint(this);
    }
    return true;
}

// The bar: four quads along the second coordinate, rows of a 256 x 128 atlas (columns 2..254, rows 32 high
// with 28 texels used).
void AvCharBuildStatusBar(f32 f, i32 style, AvStatusBarVertex out[AV_STATUS_BAR_VERTICES],
                          u16 indices[AV_STATUS_BAR_INDICES]) {
    // The width of each end cap, 1/63 of the bar. A short fill splits into two halves instead:
    // 0.02 is below 2/63, so each cap is 0.01 wide and the middle has no width. The fill must lie
    // in 0 to 1, which Update ensures by clamping.
    const f32 c = f >= 2.0f / 63.0f ? 1.0f / 63.0f : f / 2;
    // Left cap, middle, right cap and lost health. At a fill of 0.5 the right cap covers about
    // 0.484 to 0.5 of the bar but takes its texels from the end of the atlas row, so the filled
    // part keeps its own right edge.
    const struct {
        f32 start, u, width;
        u32 row;
    } quads[4] = {{0, 0, c, 2}, {c, c, f - 2 * c, 2}, {f - c, 1 - c, c, 2}, {f, f, 1 - f, 3}};
    const u32 styleRow = style ? 1 : 0;
    // Maps 0 to 1 onto texels 2 to 254, the used part of an atlas row, so 0 gives 2/256 and 1
    // gives 254/256.
    const auto column = [](f32 x) { return (252.0f * x + 2.0f) / 256.0f; };
    const auto rowTop = [](u32 row) { return (32.0f * (f32)row + 2.0f) / 128.0f; };
    for (u32 q = 0; q < 4; ++q) {
        const f32 p0 = quads[q].start, p1 = p0 + quads[q].width;
        const f32 u0 = column(quads[q].u), u1 = column(quads[q].u + quads[q].width);
        // The second pair follows the position along the bar, so the style row runs unbroken
        // across all four quads. The first pair follows each quad's own place in the health rows.
        const f32 s0 = column(p0), s1 = column(p1);
        const f32 v0 = rowTop(quads[q].row), v1 = v0 + 28.0f / 128.0f;
        const f32 w0 = rowTop(styleRow), w1 = w0 + 28.0f / 128.0f;
        AvStatusBarVertex *v = out + 4 * q;
        v[0] = {{0, 27 * p0 - 13.5f, 1.5f}, {u0, v0}, {s0, w0}};
        v[1] = {{0, 27 * p1 - 13.5f, 1.5f}, {u1, v0}, {s1, w0}};
        v[2] = {{0, 27 * p0 - 13.5f, -1.5f}, {u0, v1}, {s0, w1}};
        v[3] = {{0, 27 * p1 - 13.5f, -1.5f}, {u1, v1}, {s1, w1}};
        // Each quad has its own four vertices: the third one, q = 2, starts at 8 and has the
        // indices 8, 9, 10, 10, 9, 11.
        const u16 b = (u16)(4 * q);
        const u16 quad[6] = {b, (u16)(b + 1), (u16)(b + 2), (u16)(b + 2), (u16)(b + 1), (u16)(b + 3)};
        for (u32 i = 0; i < 6; ++i) indices[6 * q + i] = quad[i];
    }
}

void AvCharAdvanceBob(f32 t) {
    Module &m = Mod();
    // Eight radians a second make one full swing in about 0.79 seconds. Wrapping keeps the phase
    // small, where a float still resolves a frame's step.
    m.bobPhase = std::fmod(m.bobPhase + 8 * t, 2 * PI);
}

f32 AvCharGetBobPhase() {
    return Mod().bobPhase;
}

// ---- module -----------------------------------------------------------------------------------------------

void AvCharModuleStart() {
    Module &m = Mod();
    ASSERTMSG(!m.started, "!s_material");
    m.started = true;
    m.bobPhase = 0;
    // Must precede the world record, because the constructor builds a status bar from these
    // materials and asserts that the pointer model exists.
    if (GrDeviceExists()) StartGraphics(m);
    m.world = new AvChar(0, 0, 1, 0);
}

void AvCharModuleStop() {
    Module &m = Mod();
    if (!m.started) return;
    // The world record goes first: its destructor frees queued actions, ghosts, links and its bar,
    // so the queues, pools, data and graphics it draws on must still be there. A second stop
    // returns above.
    delete m.world;
    m.world = nullptr;
    StopGraphics(m);
    AvCharQueueStop();
    AvCharReleaseDancers();
    AvCharFreePendingDrops();
    AvCharPendingGhostsRelease();
    AvCharLinkPoolRelease();
    CharAnimTableClear();
    AvCharDataRelease();
    m.started = false;
}

bool AvCharModuleIsStarted() {
    return Mod().started;
}

// ---- registration -----------------------------------------------------------------------------------------

namespace {

AvAgent *CreateChar(u32 agentId, u32 classWord, u32 allegiance, u32 player) {
    return new AvChar(agentId, classWord, allegiance, player);
}
void QueueActionWords(AvAgent *record, u32 code, const u32 words[6]) {
    AvChar *c = AvCharFromAgent(record);
    if (!c) return;
    // The action is queued first and its words are filled in afterwards. The caller's word 3 is
    // skipped for codes 3 and 21 alone.
    AvActionChar *action = AvCharQueueAction(c, code);
    // The second-hand word of attacks and skill activations is the queue's own.
    for (u32 i = 0; i < 6; ++i)
        if (!((code == 3 || code == 21) && i == 3)) action->words[i] = words[i];
}
void QueueEffectWords(AvAgent *record, u32 code, const u32 words[6]) {
    AvChar *c = AvCharFromAgent(record);
    // Records that are not characters are ignored, and so are null ones, since AvCharFromAgent
    // accepts both.
    if (!c) return;
    AvEffectChar *effect = AvCharQueueEffect(c, code);
    for (u32 i = 0; i < 6; ++i) effect->words[i] = words[i];
}
void ArmPending(AvAgent *) {
    AvCharArmSecondHand();
}
// Leaving a cinematic, the props the character client keeps for the agent go back in hand.
void EndCinematic(AvAgent *record) {
    if (AvCharFromAgent(record)) AvApplyCharPropItems(record->m_agentId, 0);
}
void FlushWorld() {
    // There is no world record while the module is stopped, and the flush then does nothing.
    if (AvChar *world = Mod().world) world->FlushPending();
}
// After the agents: the projectiles in flight, then the streaks (a projectile's streak starts on its
// first update).
void CollectExtra(u32 stage, f32 elapsedSeconds, TArray<HGrModel> *models) {
    // The collector is called with a stage number, and this one acts at stage 1, so projectiles
    // and streaks advance once for each time that stage is run.
    if (stage == 1) {
        AvProjUpdateAll(elapsedSeconds, models);
        AvStreakUpdateAll(elapsedSeconds, models);
    }
}

} // namespace

const AvRecordProcs &AvCharRecordProcs() {
    static const AvRecordProcs procs = [] {
        // Starting from the seam's defaults leaves each entry that is not set here with its
        // default procedure. The table is built on the first call and then shared, so the returned
        // reference stays valid.
        AvRecordProcs p = g_avRecordSeam.Defaults();
        p.createChar = CreateChar;
        p.charQueueAction = QueueActionWords;
        p.charQueueEffect = QueueEffectWords;
        p.charArmPending = ArmPending;
        p.charRunAfterActions = AvCharRunAfterActions;
        return p;
    }();
    return procs;
}

const AvModuleProcs &AvCharModuleProcs() {
    static const AvModuleProcs procs = [] {
        // Built in the same way as the record table: defaults first, then the entries this module
        // provides.
        AvModuleProcs p = g_avModuleSeam.Defaults();
        p.charAdvanceAllData = AvCharAdvanceAllData;
        p.charSequenceStalled = AvCharSequenceStalled;
        p.charFlushWorld = FlushWorld;
        p.charAdvanceBob = AvCharAdvanceBob;
        p.charRetryPendingGhosts = AvCharRetryPendingGhosts;
        p.musicUpdate = AvMusicUpdate;
        p.charEndCinematic = EndCinematic;
        p.collectExtra = CollectExtra;
        p.projCreate = [](const wchar *modelFile, const GrVec3 &start, const GrVec3 &target, f32 flightTime,
                          u32 flags) { AvProjCreate(modelFile, start, target, flightTime, flags); };
        return p;
    }();
    return procs;
}
