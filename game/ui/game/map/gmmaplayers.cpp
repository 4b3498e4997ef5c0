// The mission map's layers: the world-map atlas or the map's own image, the party and hero flags, the map
// markers packed sixteen to a texture page, and for an observer every agent as a dot.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/arc/filedefs.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chcliquest.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constworld.h"
#include "game/const/programmer/constcolor.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/map/gmmapfog.h"
#include "game/ui/game/map/gmmapview.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

// Infinity stands for "no point" in flag and quest coordinates. It also seeds the inverted bounds
// that the min and max loops below start from.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr u32 RENDER_LAYER_TOP = 6;
constexpr u32 MATERIAL_FLAGS = 0x3e0;
constexpr u32 COLOR_FVF = 0x109; // position, colour, one texture-coordinate set
constexpr u32 FLAG_ART = 256682;
constexpr u32 HIGHLIGHT_ART = 191421;
constexpr u32 DOTS_ART = 50465, RING_ART = 50466;
constexpr u32 MARKER_PAGE_IMAGE_COUNT = 16;
constexpr u32 MARKER_PAGE_TEXELS = 128, MARKER_IMAGE = 32;
// A squared distance in world units, so NearMarker needs no square root. A marker 300 by 200 units
// away gives 130000, which is below 147456 and counts as near.
constexpr float FLAG_NEAR2 = 384.0f * 384.0f;
constexpr u32 BORDER_WIDTH = 32;

struct ColorVertex {
    float x, y, z;
    u32 color;
    float u, v;
};
// Vertices go to the device as raw memory described only by COLOR_FVF, so a padding byte or an
// extra field here would shift every vertex after the first.
static_assert(sizeof(ColorVertex) == 24);
// Two triangles sharing the edge 1-2. Every quad in these layers must therefore list its corners
// as top left, top right, bottom left, bottom right.
const u16 QUAD_INDICES[6] = {0, 1, 2, 2, 1, 3};

// The seam's table is dereferenced without a test, so it has to be filled before a layer is
// created or asked to update.
const MissionCliProcs &Mission() {
    return *g_missionCliSeam.Get();
}
const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}

// File id 0 means there is no art and yields null. That null is passed on through OneLayer and
// ModelOf and finally dropped by Render, so a layer without its art simply draws less.
HGrTexture LoadArt(u32 fileId, u32 flags) {
    if (!fileId) return nullptr;
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    return GrTextureLoad(path, flags);
}

// Builds a material with a single texture layer. A null texture gives a null material, which lets
// callers chain the creation calls and test only the final model.
HGrMaterial OneLayer(HGrTexture texture, u32 op, u32 argument, u32 sort = 0) {
    if (!texture) return nullptr;
    const i32 transform = -1;
    return GrMaterialCreate(1, &texture, &op, &argument, nullptr, &transform, MATERIAL_FLAGS, sort);
}

// Accepts a geoset or a dynaset, since both are passed on as untyped geometry.
HGrModel ModelOf(const void *geometry, HGrMaterial material) {
    if (!geometry || !material) return nullptr;
    const void *list[1] = {geometry};
    HGrModel model = GrModelCreate(1, list, &material, nullptr, nullptr);
    if (!model) return nullptr;
    // The model takes its transform from the current world matrix, so the matrix is set to
    // identity first and restored afterwards. Otherwise the model would inherit whatever the
    // caller had on the stack.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

// A white quad of half-size h around the origin over a texture region.
HGrGeoset QuadGeoset(float h, float u0, float v0, float u1, float v1, u32 color = 0xFFFFFFFF) {
    // The corners follow the order QUAD_INDICES expects. The top edge, at positive y, gets v0, so
    // the texture stands upright in a space where y grows upward.
    const ColorVertex v[4] = {
        {-h, h, 0, color, u0, v0}, {h, h, 0, color, u1, v0}, {-h, -h, 0, color, u0, v1}, {h, -h, 0, color, u1, v1}};
    return GrGeosetCreate(4, COLOR_FVF, v, 6, QUAD_INDICES, 0);
}

// Moves a model to an atlas point and sets its size. Scaling is set after the translation, so it
// resizes the quad around its own centre and leaves the offset in plain atlas units.
void Place(HGrModel model, GmMapPoint p, float scale) {
    if (!model) return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // Atlas y grows downward while the drawn scene's y grows upward, hence the sign change. The
    // geometry built in the layers below negates y in the same way.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {p.x, -p.y, 0});
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Packs the non-null models to the front of the caller's own array, so the array is altered on
// return. With {null, border} the border moves to index 0 and one model is drawn.
void Render(u32 count, HGrModel *models) {
    u32 n = 0;
    // The write index never passes the read index, so packing in place loses no model.
    for (u32 i = 0; i < count; ++i)
        if (models[i]) models[n++] = models[i];
    if (!n) return;
    GrModelCaptureViewArray(n, models);
    GrDeviceRenderModels(nullptr, n, models, 0);
}

// The quest marker of a position: another map's marker points toward it from its map's point.
GmMapPoint QuestPoint(const float position[4], const GmMapRect &area) {
    // An infinite x means the position is unknown. It is handed on unconverted so that the map
    // view still receives the infinity and not the result of arithmetic on it.
    return position[0] == INF ? GmMapPoint{position[0], position[1]} : GmMapWorldToAtlas(position[0], position[1], area);
}

// The mouse's map point.
GmMapPoint MousePoint(const GmMapWindowView *view, const FrameMouseMsg &m) {
    return view->MouseToMap(m.x, m.y);
}

FrameVec2 MouseInFrame(const GmMapWindowView *view, const FrameMouseMsg &m) {
    // Mouse coordinates run from -1 to 1 across the frame. In a frame 800 wide, x = 0.5 becomes
    // 800 * 1.5 / 2 = 600.
    return {view->m_frameSize[0] * (m.x + 1) / 2, view->m_frameSize[1] * (m.y + 1) / 2};
}

// ---- The world layer: the world map's view of the atlas around the area.

class WorldLayer final : public GmMapWindowLayer {
public:
    explicit WorldLayer(GmMapWindowView *view) : GmMapWindowLayer(view) {
        // A world number outside the table falls back to world 0.
        m_map = GmMapViewCreate(view->m_world < WORLDS ? view->m_world : 0, 0);
        // The area rectangle is also what SetQuest uses to convert positions, so the view must
        // already have its area when this layer is constructed.
        GmMapViewSetAreaRect(m_map, view->m_area);
        const float bounds[4] = {(float)view->m_bounds.left, (float)view->m_bounds.top, (float)view->m_bounds.right,
                                 (float)view->m_bounds.bottom};
        GmMapViewSetWorldRect(m_map, bounds);
        const u32 mapId = Mission().missionCliGetMapId();
        // The row is only read for an id inside the mission table; other ids count as having no
        // flags.
        const u32 flags = mapId < MISSIONS ? GmMapGetRow(mapId)->flags : 0;
        GmMapViewSetTrailEnabled(m_map, GmMapShowsTrail(Mission().missionCliGetMap(), flags));
        GmMapViewSetZoomBlend(m_map, 1);
        GmMapViewSetTransparency(m_map, 1);
        u32 quest = 0;
        float position[4];
        // Quest messages report only later changes, so a quest that is already active has to be
        // picked up here.
        if (Char().charCliQuestGetActive(&quest, position, nullptr)) SetQuest(quest, position);
    }
    ~WorldLayer() override { GmMapViewDestroy(m_map); }
    void Update(float elapsed) override {
        float size[2], centre[2] = {m_view->m_centre.x, m_view->m_centre.y};
        m_view->VisibleSize(size);
        // Size and centre both go through the clip before the rectangle is formed, so the
        // rectangle below has to be computed from the clipped pair and not from the view's own
        // centre.
        m_view->ClipToScreen(size, centre);
        const float rect[4] = {centre[0] - size[0] / 2, centre[1] - size[1] / 2, centre[0] + size[0] / 2,
                               centre[1] + size[1] / 2};
        // The same rectangle serves as the visible and the drawn part, and both are set before the
        // map view updates so that the update works with this frame's position.
        GmMapViewSetVisibleRect(m_map, rect);
        GmMapViewSetDrawRect(m_map, rect);
        GmMapViewSetPlayerPosition(m_map, m_view->m_followPoint);
        GmMapViewUpdate(m_map, elapsed);
    }
    void GameMessage(u32 msgId, void *data) override {
        switch (msgId) {
        case UI_MSG_EXPLORED_MAP_CHANGED: {
            const GmMapPoint p = m_view->m_followPoint;
            // Only a square around the followed point is refreshed, reaching 5000 world units to
            // each side and converted to atlas pixels. This avoids rebuilding the fog of the whole
            // map for each explored step.
            const float d = 5000.0f / GM_MAP_WORLD_UNITS_PER_PIXEL;
            const float rect[4] = {p.x - d, p.y - d, p.x + d, p.y + d};
            GmMapViewUpdateExplored(m_map, rect);
            break;
        }
        case UI_MSG_GUILD_TERRITORIES_READY: GmMapViewRefreshFrontiers(m_map); break;
        case UI_MSG_QUEST_ADDED:
        case UI_MSG_QUEST_POSITION_CHANGED:
        case UI_MSG_QUEST_CHANGED:
        case UI_MSG_QUEST_SELECTED: {
            if (!data) break;
            const GameMsgQuest &q = *(const GameMsgQuest *)data;
            u32 active = 0;
            // While a quest is active, messages about other quests are ignored. With no active
            // quest, the quest named in the message takes the marker.
            if (Char().charCliQuestGetActive(&active, nullptr, nullptr) && active != q.id) break;
            // Builds the same four-float layout that the active-quest query fills in the
            // constructor, so both paths can share SetQuest.
            const float position[4] = {q.x, q.y, 0, (float)q.plane};
            SetQuest(q.id, position);
            break;
        }
        case UI_MSG_QUEST_REMOVED:
            // The marker is cleared only if it belongs to the removed quest; removing another
            // quest from the log must not hide it.
            if (data && (i32) * (const u32 *)data == m_map->questId) GmMapViewClearQuestMarker(m_map);
            break;
        case UI_MSG_QUEST_MARKER_CHANGED: GmMapViewClearQuestMarker(m_map); break;
        }
    }
    void Draw() override { GmMapViewDraw(m_map); }
    void DrawSecond() override { GmMapViewDrawQuestMarker(m_map); }

private:
    void SetQuest(u32 quest, const float position[4]) {
        // The first point is left unset and only the second carries the converted quest position,
        // which may itself be infinite when the position is unknown.
        GmMapViewSetQuestMarker(m_map, (i32)quest, {INF, INF}, QuestPoint(position, m_view->m_area));
    }
    GmMapView *m_map;
};

// ---- The local image layer: the map's own DXT1 image in 256 x 256 tiles, framed by the border.

class LocalImageLayer final : public GmMapWindowLayer {
public:
    explicit LocalImageLayer(GmMapWindowView *view) : GmMapWindowLayer(view) {
        const u32 mapId = Mission().missionCliGetMapId();
        // A map without an image file, or an id outside the table, leaves m_image null, and Draw
        // then skips the border as well.
        const u32 fileId = mapId < MISSIONS ? GmMapGetRow(mapId)->imageFile : 0;
        if (fileId) LoadImage(fileId);
        // Builds the border at once, so it exists before the first frame is drawn.
        Update(0);
    }
    ~LocalImageLayer() override {
        HandleCloseSafe(m_image);
        HandleCloseSafe(m_border);
        HandleCloseSafe(m_borderMaterial);
        HandleCloseSafe(m_borderRamp);
    }
    // Keeps the border large enough to cover everything seen so far. The geometry is rebuilt only
    // when the view reaches past the largest extent recorded, so panning and zooming inside that
    // extent costs nothing.
    void Update(float) override {
        float size[2];
        m_view->VisibleSize(size);
        const GmMapPoint c = m_view->m_centre;
        // The rectangle is in drawing space, so the centre's y is negated before half the height
        // is subtracted and added.
        const GmMapViewRect r{c.x - size[0] / 2, -c.y - size[1] / 2, c.x + size[0] / 2, -c.y + size[1] / 2};
        // m_largest starts inverted with infinities, so this test fails on the first call and the
        // border gets built.
        if (m_largest.x0 <= r.x0 && m_largest.ya <= r.ya && m_largest.x1 >= r.x1 && m_largest.yb >= r.yb) return;
        // The extent only grows. It becomes the union of the old extent and the current view,
        // which may be larger than either.
        m_largest = {std::min(m_largest.x0, r.x0), std::min(m_largest.ya, r.ya), std::max(m_largest.x1, r.x1),
                     std::max(m_largest.yb, r.yb)};
        BuildBorder();
    }
    void Draw() override {
        if (!m_image) return;
        SetCamera();
        HGrModel models[2] = {m_image, m_border};
        Render(2, models);
    }

    u32 m_tilesX = 0, m_tilesY = 0;
    HGrModel m_image = nullptr, m_border = nullptr;

private:
    // Loads the map image, cuts its top level into square DXT1 tiles and gives each tile a texture
    // and material of its own, which GmMapBuildTileGrid joins into one model. On a failed load or
    // cut m_image stays null.
    void LoadImage(u32 fileId) {
        wchar path[3];
        MakeArchiveFilePath(fileId, path);
        void **levels = nullptr;
        u32 format = GR_FORMATS, levelCount = 0;
        ImgDims dims{};
        if (!GrImageLoad(path, &levels, nullptr, &format, &dims, &levelCount)) return;
        TArray<u8> tiles;
        const bool cut = GmMapLocalImageCutTiles(format, dims.cx, dims.cy, levels[0], &m_tilesX, &m_tilesY, &tiles);
        // The tile array holds its own bytes, so the decoded levels can be released here, before
        // the result of the cut is tested, and both outcomes free them.
        GrImageFree(levels);
        if (!cut) return;
        const u32 count = m_tilesX * m_tilesY;
        TArray<HGrMaterial> materials;
        for (u32 i = 0; i < count; ++i) {
            // Tiles lie one after another, GM_MAP_LOCAL_TILE_BYTES apart, and the tile number is
            // also the material's index in the grid.
            const void *bits[1] = {tiles.Ptr() + (size_t)i * GM_MAP_LOCAL_TILE_BYTES};
            HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_DXT1, ImgDims{GM_MAP_LOCAL_TILE, GM_MAP_LOCAL_TILE}, 1,
                                                 GR_TEXTURE_NO_MIP_LEVELS);
            // A material is added even when it is null. Skipping one would shift all later tiles
            // by a place in the grid.
            materials.Add(OneLayer(texture, GR_TEXOP_BLEND_ALPHA, 410));
            HandleCloseSafe(texture);
        }
        // The image's top left corner is the origin and the rows extend toward negative y. A 3 by
        // 2 grid of 256-texel tiles spans x 0 to 768 and y -512 to 0.
        const GmMapViewRect rect{0, -(float)(m_tilesY * GM_MAP_LOCAL_TILE), (float)(m_tilesX * GM_MAP_LOCAL_TILE), 0};
        m_image = GmMapBuildTileGrid(rect, m_tilesX, m_tilesY, GM_MAP_LOCAL_TILE, GM_MAP_LOCAL_TILE, false,
                                     materials.Ptr());
        // These are the local handles; from here on the layer keeps only the finished model.
        for (u32 i = 0; i < materials.Count(); ++i) HandleCloseSafe(materials[i]);
    }
    // Builds the frame between the map bounds and m_largest. The first call also creates the ramp
    // texture, the material and the model, while later calls only swap the geometry.
    void BuildBorder() {
        const GmMapRect &b = m_view->m_bounds;
        // Negating y reverses the order of the edges, so the bottom becomes the lower value and
        // the top the higher one.
        const GmMapViewRect inner{(float)b.left, -(float)b.bottom, (float)b.right, -(float)b.top};
        GmMapBorderVertex vertices[GM_MAP_BORDER_VERTICES];
        u16 indices[GM_MAP_BORDER_INDICES];
        GmMapBuildGradientFrameGeometry(inner, BORDER_WIDTH, m_largest, vertices, indices);
        HGrGeoset geoset = GrGeosetCreate(GM_MAP_BORDER_VERTICES, 0x101, vertices, GM_MAP_BORDER_INDICES, indices, 0);
        // Without a new geoset, a border that already exists keeps its old geometry.
        if (!geoset) return;
        if (m_border) {
            GrModelSetSubmodelGeometry(m_border, 0, geoset);
        } else {
            u8 ramp[GM_MAP_BORDER_RAMP * GM_MAP_BORDER_RAMP];
            // The texel value depends only on the row, so the ramp is constant across and fades
            // along v.
            for (u32 i = 0; i < GM_MAP_BORDER_RAMP; ++i)
                for (u32 j = 0; j < GM_MAP_BORDER_RAMP; ++j) ramp[i * GM_MAP_BORDER_RAMP + j] = GmMapBorderRampTexel(i);
            const void *bits[1] = {ramp};
            m_borderRamp = GrTextureCreate(bits, GR_FORMAT_L8, ImgDims{GM_MAP_BORDER_RAMP, GM_MAP_BORDER_RAMP}, 1, 32);
            m_borderMaterial = OneLayer(m_borderRamp, GR_TEXOP_MODULATE_INV, 154, 15);
            m_border = ModelOf(geoset, m_borderMaterial);
        }
        HandleClose(geoset);
    }
    // An empty extent: its minimum lies above its maximum, so the first view rectangle replaces it
    // completely.
    GmMapViewRect m_largest{INF, INF, -INF, -INF};
    HGrTexture m_borderRamp = nullptr;
    HGrMaterial m_borderMaterial = nullptr;
};

// ---- The party flag layer: the party's flag and the first three active heroes' flags.

bool MarkerShown(const CharMarker &marker, const GmMapRect &area) {
    // Bit 0 of valueB shows a marker regardless of exploration. Local-image maps also show all
    // their markers; on the atlas, the marker's cell must be explored.
    return (marker.valueB & 1) || GmMapWindowUsesLocalImage() ||
           GmMapWindowIsExplored(GmMapWorldToAtlas(marker.x, marker.y, area));
}

class PartyFlagLayer final : public GmMapWindowLayer {
public:
    explicit PartyFlagLayer(GmMapWindowView *view) : GmMapWindowLayer(view) {
        HGrTexture texture = LoadArt(FLAG_ART, GR_TEXTURE_FULL_DETAIL);
        // The four flags share this material and differ only in their texture coordinates, so it
        // has to exist before the models are made.
        m_material = OneLayer(texture, GR_TEXOP_BLEND_ALPHA, 410);
        HandleCloseSafe(texture);
        for (u32 i = 0; i < 4; ++i) {
            m_flags[i].model = ModelOf(Geoset(i, false), m_material);
            if (m_flags[i].model) GrModelSetLayer(m_flags[i].model, RENDER_LAYER_TOP);
        }
        f32 ping[2];
        Char().charCliGetMapPingPos(ping);
        // Flag 0 is the party's flag, and flags 1 to 3 belong to the first three heroes in
        // enumeration order.
        SetFlag(0, {ping[0], ping[1]});
        TArray<u32> heroes;
        Char().charCliHeroEnum(&heroes);
        for (u32 i = 1; i < 4; ++i) {
            f32 point[2] = {INF, INF};
            // If the query fails, the point is reset, so nothing the call may have written is
            // taken for a position. SetFlag then hides the flag.
            if (i - 1 < heroes.Count() && !Char().charCliHeroGetCommandPoint(heroes[i - 1], point))
                point[0] = point[1] = INF;
            SetFlag(i, {point[0], point[1]});
        }
    }
    ~PartyFlagLayer() override {
        for (Flag &f : m_flags) HandleCloseSafe(f.model);
        HandleCloseSafe(m_material);
    }
    void GameMessage(u32 msgId, void *data) override {
        if (!data) return;
        if (msgId == UI_MSG_HERO_MOVE_TO_POINT) {
            const GameMsgHeroMoveToPoint &msg = *(const GameMsgHeroMoveToPoint *)data;
            // The hero list is read again for each message, because a flag's number is the hero's
            // current place in that list and not a stored id.
            TArray<u32> heroes;
            Char().charCliHeroEnum(&heroes);
            for (u32 i = 0; i < heroes.Count() && i < 3; ++i)
                if (heroes[i] == msg.agentId) SetFlag(i + 1, {msg.x, msg.y});
        } else if (msgId == UI_MSG_MAP_PING_POSITION) {
            // The message data is a bare pair of floats, world x and y.
            const float *p = (const float *)data;
            SetFlag(0, {p[0], p[1]});
        }
    }
    void ZoomChanged() override {
        // The scale set by PlaceFlag depends on the zoom, so flags in use must be placed again.
        // Unset flags are skipped because infinity has no place on the map.
        for (u32 i = 0; i < 4; ++i)
            if (GmMapPointIsSet(m_flags[i].point)) PlaceFlag(i);
    }
    void Draw() override {
        SetCamera();
        HGrModel models[4];
        for (u32 i = 0; i < 4; ++i) models[i] = GmMapPointIsSet(m_flags[i].point) ? m_flags[i].model : nullptr;
        Render(4, models);
    }
    // Single entry point for changing a flag: it stores the point, shows or hides the model, picks
    // the artwork and places it. The point is kept even when the model failed to load, so the
    // reported state stays correct.
    void SetFlag(u32 i, GmMapPoint point) {
        Flag &f = m_flags[i];
        f.point = point;
        const bool visible = GmMapPointIsSet(point);
        if (f.model) GrModelSetVisible(f.model, visible ? 1 : 0);
        if (!visible) return;
        // Nearness is sampled when the flag is set. The choice decides which row of the flag
        // texture the new geoset uses.
        f.nearMarker = NearMarker(point);
        if (f.model) {
            HGrGeoset geoset = Geoset(i, f.nearMarker);
            if (geoset) {
                GrModelSetSubmodelGeometry(f.model, 0, geoset);
                HandleClose(geoset);
            }
        }
        PlaceFlag(i);
    }

    struct Flag {
        HGrModel model = nullptr;
        GmMapPoint point{INF, INF};
        bool nearMarker = false;
    } m_flags[4];

private:
    static HGrGeoset Geoset(u32 i, bool nearMarker) {
        // The texture holds four flags across and two variants down, the lower row for a flag near
        // a marker. Flag 2 near a marker uses u 0.5 to 0.75 and v 0.5 to 1.
        const float u0 = (float)i / 4, v0 = nearMarker ? 0.5f : 0.0f;
        return QuadGeoset(16, u0, v0, u0 + 0.25f, v0 + 0.5f);
    }
    // Compares in world units against the markers the player can currently see; a hidden marker
    // must not influence the flag and so reveal itself.
    bool NearMarker(GmMapPoint point) const {
        u32 cursor = 0;
        CharMarker marker{};
        while (Char().charCliMarkerEnum(&cursor, &marker)) {
            const float dx = marker.x - point.x, dy = marker.y - point.y;
            if (dx * dx + dy * dy < FLAG_NEAR2 && MarkerShown(marker, m_view->m_area)) return true;
        }
        return false;
    }
    void PlaceFlag(u32 i) {
        const GmMapPoint p = GmMapWorldToAtlas(m_flags[i].point.x, m_flags[i].point.y, m_view->m_area);
        // With a quad of half-size 16 this gives 16 / zoom atlas units, so the flag keeps its size
        // on screen at any zoom.
        Place(m_flags[i].model, p, 1 / m_view->Zoom());
    }
    HGrMaterial m_material = nullptr;
};

// ---- The marker layer: every map marker's icon, sixteen to a 128 x 128 page.

class MarkerLayer final : public GmMapWindowLayer {
public:
    explicit MarkerLayer(GmMapWindowView *view) : GmMapWindowLayer(view) {
        HGrTexture texture = LoadArt(HIGHLIGHT_ART, GR_TEXTURE_NO_MIP_LEVELS);
        HGrMaterial material = OneLayer(texture, GR_TEXOP_ADD_ALPHA, 410);
        HandleCloseSafe(texture);
        m_highlight = ModelOf(QuadGeoset(0.5f, 0, 0, 1, 1), material);
        HandleCloseSafe(material);
        if (m_highlight) GrModelSetLayer(m_highlight, RENDER_LAYER_TOP);
        // Runs last because it fills the pages and entries; the geosets and the combined model
        // follow in the next Update.
        ReloadAll();
    }
    ~MarkerLayer() override {
        // The tip belongs to the window's frame, not to this layer, so it would outlive the layer
        // if it were not cleared.
        FrameClearTip(m_view->m_frameId);
        HandleCloseSafe(m_highlight);
        HandleCloseSafe(m_combined);
        for (u32 i = 0; i < m_pages.Count(); ++i) {
            HandleCloseSafe(m_pages[i].geoset);
            HandleCloseSafe(m_pages[i].material);
            HandleCloseSafe(m_pages[i].texture);
        }
    }
    void GameMessage(u32 msgId, void *data) override {
        if (msgId == UI_MSG_MAP_MARKER_CHANGED)
            Add((u32)(unsigned_ptr)data);
        else if (msgId == UI_MSG_EXPLORED_MAP_CHANGED)
            ReloadAll();
    }
    void ZoomChanged() override {
        // Vertex positions include the icon size divided by the zoom, so every page must be
        // rebuilt. Textures and materials are unaffected.
        for (u32 i = 0; i < m_pages.Count(); ++i) DropGeoset(i);
    }
    // Work postponed by the message handlers is done here in a fixed order: missing geosets first,
    // then the combined model, which needs a geoset for each page, then the highlight.
    void Update(float) override {
        bool missing = false;
        for (u32 i = 0; i < m_pages.Count(); ++i) missing = missing || !m_pages[i].geoset;
        if (missing) BuildGeosets();
        if (m_pagesChanged) {
            // A new page adds a submodel, which swapping geometry cannot do, so the whole model is
            // created again. Submodel i is page i, and BuildGeosets relies on that.
            HandleCloseSafe(m_combined);
            m_combined = nullptr;
            TArray<const void *> geometry;
            TArray<HGrMaterial> materials;
            for (u32 i = 0; i < m_pages.Count(); ++i) {
                ASSERTMSG(m_pages[i].geoset, "page->geoset");
                ASSERTMSG(m_pages[i].material, "page->material");
                geometry.Add(m_pages[i].geoset);
                materials.Add(m_pages[i].material);
            }
            if (geometry.Count()) m_combined = GrModelCreate(geometry.Count(), geometry.Ptr(), materials.Ptr(), nullptr, nullptr);
            if (m_combined) {
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformIdentity(GR_TRANSFORM_WORLD);
                GrModelSetTransform(m_combined, 0);
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
                GrModelSetLayer(m_combined, RENDER_LAYER_TOP);
            }
            m_pagesChanged = false;
        }
        // The view may follow a marker the server has since removed: no highlight then.
        m_viewMarker = 0;
        CharMarker marker{};
        if (const u32 id = g_uiAvSeam.Get()->avGetViewMarker(); id && Char().charCliMarkerGet(id, &marker)) {
            m_viewMarker = id;
            // The highlight quad has half-size 0.5, so this scale gives 16 / zoom, exactly the
            // half-size of an icon.
            Place(m_highlight, GmMapWorldToAtlas(marker.x, marker.y, m_view->m_area), 32 / m_view->Zoom());
        }
    }
    bool MouseDown(const FrameMouseMsg &m) override {
        const u32 found = Find(m);
        if (!found) return false;
        // Only an observer moves the view to the marker, but the click counts as handled for
        // everyone, so it does not pass through the icon.
        if (Mission().missionCliIsObserver()) Char().charCliSendViewMarker(found);
        return true;
    }
    void MouseMove(const FrameMouseMsg &m) override {
        const u32 found = Find(m);
        // Nothing is done while the mouse stays on the same marker, which keeps the tip from being
        // set again on each movement.
        if (found == m_tooltipMarker) return;
        CharMarker marker{};
        if (found && Char().charCliMarkerGet(found, &marker) && marker.label) {
            m_tooltipMarker = found;
            const FrameVec2 at = MouseInFrame(m_view, m);
            FrameSetTip(m_view->m_frameId, 0, UiTipTextProc, marker.label, StrBytes(marker.label));
            FrameSetTipPlacement(m_view->m_frameId, 10, 10, {at.x + 32, at.y - 32});
        } else {
            // A marker without a label is treated like empty ground, so a tip from the previous
            // marker does not linger.
            m_tooltipMarker = 0;
            FrameClearTip(m_view->m_frameId);
        }
    }
    void Draw() override {
        if (!m_combined && !m_viewMarker) return;
        SetCamera();
        // The highlight stays placed where it last was, so it is left out here when no marker is
        // being viewed.
        HGrModel models[2] = {m_viewMarker ? m_highlight : nullptr, m_combined};
        Render(2, models);
    }

    struct Page {
        HGrGeoset geoset = nullptr;
        HGrMaterial material = nullptr;
        HGrTexture texture = nullptr;
    };
    TArray<GmMapMarkerEntry> m_entries; // in slot order: a slot is never reused while the layer lives
    TArray<Page> m_pages;
    // Filled in BuildGeosets along with m_slotColors; in this code both are read only by
    // GmMapWindowLayerGetState.
    TArray<u32> m_pageVertexCount;
    TArray<u32> m_slotColors;

private:
    // Enumeration yields only markers that still exist. The second loop visits the known entries
    // as well, so those that have vanished get hidden; it adds no entries, since each id is
    // already indexed.
    void ReloadAll() {
        u32 cursor = 0;
        CharMarker marker{};
        while (Char().charCliMarkerEnum(&cursor, &marker)) Add(marker.id);
        for (u32 i = 0; i < m_entries.Count(); ++i) Add(m_entries[i].markerId); // removed ones too
    }
    // A null geoset is the sign that a page needs rebuilding, and Update looks for it. The
    // combined model is left alone until the replacement is ready.
    void DropGeoset(u32 page) {
        HandleCloseSafe(m_pages[page].geoset);
        m_pages[page].geoset = nullptr;
    }
    // Brings one marker up to date whether it is new, changed or gone. New markers take the next
    // slot, known ones keep theirs, and the page is marked for rebuilding only when an icon
    // appears, shows or hides.
    void Add(u32 markerId) {
        CharMarker marker{};
        const bool exists = markerId && Char().charCliMarkerGet(markerId, &marker);
        auto found = m_index.find(markerId);
        if (!exists) {
            if (found != m_index.end()) {
                GmMapMarkerEntry &e = m_entries[found->second];
                // The entry stays in place, so the slots of the other markers do not move. If the
                // id comes back, it finds its old slot again.
                e.shown = 0;
                DropGeoset(e.slot / MARKER_PAGE_IMAGE_COUNT);
            }
            return;
        }
        const u32 shown = MarkerShown(marker, m_view->m_area) ? 1 : 0;
        bool changed = false;
        if (found == m_index.end()) {
            const u32 slot = m_nextSlot++;
            // Every sixteenth slot opens a page: slot 16 makes page 1, while slot 17 shares it. A
            // page therefore has at least one entry from the start, which the vertex assertion in
            // BuildGeosets depends on.
            if (slot % MARKER_PAGE_IMAGE_COUNT == 0) AddPage();
            found = m_index.emplace(markerId, m_entries.Count()).first;
            m_entries.Add({markerId, slot, shown});
            changed = true;
        } else if (m_entries[found->second].shown != shown) {
            m_entries[found->second].shown = shown;
            changed = true;
        }
        const u32 slot = m_entries[found->second].slot;
        // This reference is taken after AddPage, which can grow the array and move its elements.
        Page &page = m_pages[slot / MARKER_PAGE_IMAGE_COUNT];
        if (changed) DropGeoset(slot / MARKER_PAGE_IMAGE_COUNT);
        // The icon is loaded even when the visibility is unchanged, since the marker may have been
        // given other art or another team colour.
        HGrTexture icon = LoadArt(marker.valueC, 0x70);
        if (!icon || !page.texture) {
            HandleCloseSafe(icon);
            return;
        }
        // The tint must be applied before the copy: once on the shared page, the icon could not be
        // recoloured apart from its neighbours.
        if (marker.valueA)
            if (const ConstColorShift *shift = ConstColorGetTeamShift(marker.valueA))
                GrTextureAdjustColor(icon, shift->v[0], shift->v[1], shift->v[2], shift->v[3], shift->v[4]);
        // The low two bits of the slot give the column and the next two the row. Slot 21 lies on
        // page 1 at column 1, row 1, so its icon goes to texel (32, 32).
        GrTextureBlt(page.texture, ImgPoint{(slot & 3) * MARKER_IMAGE, (slot >> 2 & 3) * MARKER_IMAGE}, icon, 0);
        HandleClose(icon);
    }
    void AddPage() {
        Page page;
        page.texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, ImgDims{MARKER_PAGE_TEXELS, MARKER_PAGE_TEXELS}, 0, 0x70);
        page.material = OneLayer(page.texture, GR_TEXOP_BLEND_ALPHA, 66);
        m_pages.Add(page);
        m_pageVertexCount.Add(0);
        // The combined model no longer matches the page list, so Update has to create it again.
        m_pagesChanged = true;
    }
    // Gathers the vertices of every page but creates geosets only for pages that lack one. Counts
    // and colours are refreshed for all pages along the way.
    void BuildGeosets() {
        const float zoom = m_view->Zoom(), h = 16 / zoom;
        std::vector<std::vector<ColorVertex>> vertices(m_pages.Count());
        m_slotColors.SetCount(m_nextSlot);
        for (u32 i = 0; i < m_entries.Count(); ++i) {
            const GmMapMarkerEntry &e = m_entries[i];
            CharMarker marker{};
            const bool exists = Char().charCliMarkerGet(e.markerId, &marker);
            // A vanished marker is put at the origin; its colour has zero alpha, so the position
            // is not seen.
            GmMapPoint p = exists ? GmMapWorldToAtlas(marker.x, marker.y, m_view->m_area) : GmMapPoint{0, 0};
            // Hidden markers keep their four vertices and turn transparent, so each entry
            // contributes a quad. With 18 entries, page 0 has 64 vertices and page 1 has 8.
            const u32 color = e.shown && exists ? 0xFFFFFFFF : 0x00FFFFFF;
            m_slotColors[e.slot] = color;
            const float u0 = (float)((e.slot & 3) * MARKER_IMAGE) / MARKER_PAGE_TEXELS;
            const float v0 = (float)((e.slot >> 2 & 3) * MARKER_IMAGE) / MARKER_PAGE_TEXELS;
            const float u1 = u0 + 0.25f, v1 = v0 + 0.25f;
            std::vector<ColorVertex> &v = vertices[e.slot / MARKER_PAGE_IMAGE_COUNT];
            v.push_back({p.x - h, -p.y + h, 0, color, u0, v0});
            v.push_back({p.x + h, -p.y + h, 0, color, u1, v0});
            v.push_back({p.x - h, -p.y - h, 0, color, u0, v1});
            v.push_back({p.x + h, -p.y - h, 0, color, u1, v1});
        }
        for (u32 i = 0; i < m_pages.Count(); ++i) {
            const std::vector<ColorVertex> &v = vertices[i];
            const u32 count = (u32)v.size();
            ASSERTMSG(count <= 4 * MARKER_PAGE_IMAGE_COUNT, "vertices->Count() <= (4 * MARKER_PAGE_IMAGE_COUNT)");
            m_pageVertexCount[i] = count;
            if (m_pages[i].geoset) continue;
            ASSERTMSG(count, "vertices->Count()");
            ASSERTMSG(count % 4 == 0, "0 == (vertices->Count() % 4)");
            std::vector<u16> indices;
            for (u32 q = 0; q < count / 4; ++q)
                for (u16 k : QUAD_INDICES) indices.push_back((u16)(4 * q + k));
            // Indices restart at 0 for each page, so quad 1 uses 4, 5, 6, 6, 5, 7. With at most 64
            // vertices they fit easily in 16 bits.
            m_pages[i].geoset = GrGeosetCreate(count, COLOR_FVF, v.data(), (u32)indices.size(), indices.data(), 0);
            // An existing combined model receives the new geometry directly. A page added since
            // that model was made is covered by the full rebuild that follows in Update.
            if (m_combined && m_pages[i].geoset) GrModelSetSubmodelGeometry(m_combined, i, m_pages[i].geoset);
        }
    }
    // Returns the id of the nearest shown marker within reach of the mouse, or 0 for none. The
    // reach is 13 / zoom, slightly less than the icon's half-size of 16 / zoom.
    u32 Find(const FrameMouseMsg &m) const {
        const GmMapPoint at = MousePoint(m_view, m);
        const float reach = 13 / m_view->Zoom();
        // Starting from the squared reach lets one comparison enforce both the limit and the
        // nearest match. On a tie the later entry wins.
        float best = reach * reach;
        u32 found = 0;
        for (u32 i = 0; i < m_entries.Count(); ++i) {
            CharMarker marker{};
            if (!m_entries[i].shown || !Char().charCliMarkerGet(m_entries[i].markerId, &marker)) continue;
            const GmMapPoint p = GmMapWorldToAtlas(marker.x, marker.y, m_view->m_area);
            const float d2 = (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y);
            if (d2 <= best) {
                best = d2;
                found = marker.id;
            }
        }
        return found;
    }
    // The value is an index into m_entries, from which the slot is then read.
    std::unordered_map<u32, u32> m_index; // marker id -> entry
    u32 m_nextSlot = 0;
    bool m_pagesChanged = false;
    HGrModel m_combined = nullptr, m_highlight = nullptr;
    u32 m_tooltipMarker = 0, m_viewMarker = 0;
};

// ---- The agent layer (observers): every agent as a dot, the view agent ringed.

struct AgentCategory {
    // The mask is passed to the agent query. In the style, bit 0 halves the dot's colour and bit 1
    // selects the right half of the dot texture.
    u32 mask, style;
};
const AgentCategory AGENT_CATEGORIES[7] = {{0xfc0008, 1}, {0x140900, 1}, {0x40001, 1}, {0x1f8d0, 2},
                                           {0x1f808, 0},  {0x5f900, 0},  {0x801, 0}};

class AgentLayer final : public GmMapWindowLayer {
public:
    explicit AgentLayer(GmMapWindowView *view) : GmMapWindowLayer(view) {
        HGrTexture dots = LoadArt(DOTS_ART, 0);
        HGrMaterial dotsMaterial = OneLayer(dots, GR_TEXOP_BLEND_ALPHA, 482, 10);
        HandleCloseSafe(dots);
        // The dots move constantly, so they use a dynaset that Update refills, unlike the ring,
        // whose fixed quad is only moved and scaled.
        m_dynaset = GrDynasetCreate(COLOR_FVF, 0);
        m_dots = ModelOf(m_dynaset, dotsMaterial);
        HandleCloseSafe(dotsMaterial);
        HGrTexture ring = LoadArt(RING_ART, 0);
        HGrMaterial ringMaterial = OneLayer(ring, GR_TEXOP_ADD_ALPHA, 2458, 11);
        HandleCloseSafe(ring);
        HGrGeoset ringGeoset = QuadGeoset(0.5f, 0, 0, 1, 1);
        m_ring = ModelOf(ringGeoset, ringMaterial);
        HandleCloseSafe(ringGeoset);
        HandleCloseSafe(ringMaterial);
        for (HGrModel model : {m_dots, m_ring})
            if (model) GrModelSetLayer(model, RENDER_LAYER_TOP);
        // Colour 0 is the ring's resting state; Update gives it a colour only once it has found
        // the viewed agent among the dots.
        if (m_ring) GrModelSetColor(m_ring, 0);
        // Asks for this message on the window's frame, so that GameMessage can follow changes of
        // the viewed agent.
        FrameRegisterMessage(view->m_frameId, UI_MSG_VIEW_AGENT_SET);
    }
    ~AgentLayer() override {
        HandleCloseSafe(m_dots);
        HandleCloseSafe(m_ring);
        HandleCloseSafe(m_dynaset);
    }
    // Rebuilds the dots from scratch on each update. It collects agents by category, writes one
    // quad for each into the dynaset and moves the ring to the viewed agent. Find uses the same
    // lists until the next update.
    void Update(float) override {
        const UiAvProcs &av = *g_uiAvSeam.Get();
        m_viewAgent = av.avGetViewAgent();
        // The ring is switched off first and on again only if the viewed agent turns up below, so
        // it cannot stay behind at an old place.
        if (m_ring) GrModelSetColor(m_ring, 0);
        m_agents.Truncate(0);
        m_points.Truncate(0);
        TArray<u32> styles;
        for (const AgentCategory &c : AGENT_CATEGORIES) {
            TArray<u32> ids;
            av.avQueryAgents(c.mask, &ids);
            for (u32 i = 0; i < ids.Count(); ++i) {
                f32 position[3];
                // An agent without a position is left out of all three lists, which must stay
                // parallel because they share one index.
                if (!av.avGetAgentPosition(ids[i], position)) continue;
                m_agents.Add(ids[i]);
                m_points.Add(GmMapWorldToAtlas(position[0], position[1], m_view->m_area));
                styles.Add(c.style);
            }
        }
        const u32 count = m_agents.Count();
        if (!m_dynaset || !count) {
            // The dynaset still holds the quads of an earlier update, so the dots have to be
            // hidden when there is nothing to write.
            if (m_dots) GrModelSetVisible(m_dots, 0);
            return;
        }
        GrModelSetVisible(m_dots, 1);
        const float h = 7 / m_view->Zoom();
        ColorVertex *v = (ColorVertex *)GrDynasetLockVertices(m_dynaset, 4 * count);
        if (!v) return;
        // Starts as an empty box that grows to enclose all the quads; the unlock call takes it as
        // the bounds of the new vertices.
        GrVec3 lo{INF, INF, 0}, hi{-INF, -INF, 0};
        for (u32 i = 0; i < count; ++i) {
            const GmMapPoint p{m_points[i].x, -m_points[i].y};
            u32 color = av.avGetCharColor(m_agents[i], 0);
            // Shifting right halves each colour channel, and the mask removes bits that spilled
            // over from the channel above. Alpha is kept: 0xFFFFC080 becomes 0xFF7F6040.
            if (styles[i] & 1) color = (color & 0xFF000000) | (color >> 1 & 0x7F7F7F);
            const float u0 = styles[i] & 2 ? 0.5f : 0.0f, u1 = u0 + 0.5f, v1 = 0.484375f;
            v[4 * i + 0] = {p.x - h, p.y + h, 0, color, u0, 0};
            v[4 * i + 1] = {p.x + h, p.y + h, 0, color, u1, 0};
            v[4 * i + 2] = {p.x - h, p.y - h, 0, color, u0, v1};
            v[4 * i + 3] = {p.x + h, p.y - h, 0, color, u1, v1};
            lo = {std::min(lo.x, p.x - h), std::min(lo.y, p.y - h), 0};
            hi = {std::max(hi.x, p.x + h), std::max(hi.y, p.y + h), 0};
            if (m_agents[i] == m_viewAgent && m_ring) {
                // The ring's quad has half-size 0.5, so scale 3 * h gives 1.5 * h, half as large
                // again as the dot it surrounds.
                Place(m_ring, m_points[i], 3 * h);
                GrTransformPush(GR_TRANSFORM_TEXTURE);
                GrTransformIdentity(GR_TRANSFORM_TEXTURE);
                // The ring texture has the same two halves as the dots. Style bit 1 shifts the
                // quad's 0 to 1 range to u 0.5 to 1, and the scale below shrinks it to that half.
                GrTransformTranslate(GR_TRANSFORM_TEXTURE, {styles[i] & 2 ? 0.5f : 0.0f, 0, 0});
                GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, {0.5f, 0.5f, 1});
                GrModelSetTextureTransform(m_ring, 0);
                GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
                GrModelSetColor(m_ring, 0xffffff00);
            }
        }
        GrDynasetUnlockVertices(m_dynaset, lo, hi);
        u16 *indices = GrDynasetLockIndices(m_dynaset, 6 * count);
        // Each quad's indices are offset by its four vertices, using the same corner order as the
        // static quads.
        for (u32 i = 0; i < count && indices; ++i)
            for (u32 k = 0; k < 6; ++k) indices[6 * i + k] = (u16)(4 * i + QUAD_INDICES[k]);
        GrDynasetUnlockIndices(m_dynaset);
    }
    bool MouseDown(const FrameMouseMsg &m) override {
        const u32 agent = Find(m);
        if (!agent) return false;
        // Set before the broadcast, because the resulting change of view agent may be reported
        // while the broadcast is still running.
        m_ownSelection = 1;
        // The record holds a mode and the agent id; a double click sends mode 3 and a single click
        // mode 6.
        u32 record[2] = {m.doubleClick & 1 ? 3u : 6u, agent};
        FrameBroadcastMessage(UI_MSG_VIEW_TARGET_AGENT, record, nullptr);
        return true;
    }
    void MouseMove(const FrameMouseMsg &m) override {
        const u32 agent = Find(m);
        if (agent == m_tooltipAgent) return;
        // Stored even if the agent turns out to have no name, so the lookup is not repeated while
        // the mouse stays on it.
        m_tooltipAgent = agent;
        const wchar *name = agent ? Char().charCliAgentGetName(agent) : nullptr;
        if (!name) {
            FrameClearTip(m_view->m_frameId);
            return;
        }
        const FrameVec2 at = MouseInFrame(m_view, m);
        FrameSetTip(m_view->m_frameId, 0, UiTipTextProc, name, StrBytes(name));
        FrameSetTipPlacement(m_view->m_frameId, 10, 10, {at.x + 32, at.y - 32});
    }
    void GameMessage(u32 msgId, void *) override {
        if (msgId != UI_MSG_VIEW_AGENT_SET) return;
        // A view agent chosen by clicking on this map is already in sight, so the map stays where
        // it is. Any other change recentres it on the followed point.
        if (!m_ownSelection) m_view->SetCentre(m_view->GetFollowPoint(), false);
        // The mark covers a single change; the next one recentres the map unless it too came from
        // a click here.
        m_ownSelection = 0;
    }
    void Draw() override {
        SetCamera();
        HGrModel models[2] = {m_dots, m_ring};
        Render(2, models);
    }

private:
    u32 Find(const FrameMouseMsg &m) const {
        const GmMapPoint at = MousePoint(m_view, m);
        const float reach = 7 / m_view->Zoom();
        float best = reach * reach;
        u32 found = 0;
        for (u32 i = 0; i < m_agents.Count(); ++i) {
            const float dx = m_points[i].x - at.x, dy = m_points[i].y - at.y;
            // The ids date from the last update, so an agent that has since disappeared is checked
            // for here before it can be picked.
            if (dx * dx + dy * dy <= best && g_uiAvSeam.Get()->avValidate(m_agents[i])) {
                best = dx * dx + dy * dy;
                found = m_agents[i];
            }
        }
        return found;
    }
    HGrDynaset m_dynaset = nullptr;
    HGrModel m_dots = nullptr, m_ring = nullptr;
    TArray<u32> m_agents;
    TArray<GmMapPoint> m_points;
    u32 m_viewAgent = 0, m_ownSelection = 0, m_tooltipAgent = 0;
};

} // namespace

// Looks up the point's cell in the explored bitmap. A map without a grid counts as fully explored,
// while points outside the grid or missing bitmap data count as unexplored.
bool GmMapWindowIsExplored(GmMapPoint p) {
    u32 columns = 0, rows = 0;
    Char().charCliMapGetDims(&columns, &rows);
    if (!columns) return true;
    // Written as a negated test so that a NaN coordinate fails it too.
    if (!(p.x >= 0 && p.y >= 0)) return false; // west or north of the grid, or no point
    const float cx = std::floor(p.x / GM_MAP_CELL_PIXELS), cy = std::floor(p.y / GM_MAP_CELL_PIXELS);
    // Compared as floats before any cast, because converting infinity or a huge value to an
    // integer is undefined.
    if (cx >= (float)columns || cy >= (float)rows) return false; // beyond the grid: unexplored
    const u32 *words = nullptr;
    u32 wordCount = 0;
    Char().charCliMapGetBits(&words, &wordCount);
    // Cells are numbered row by row, 32 to a word from the lowest bit. With 40 columns, cell (5,
    // 2) is number 85, which is bit 21 of word 2.
    const u64 n = (u64)cx + (u64)cy * columns;
    return words && n / 32 < wordCount && (words[n / 32] >> (n % 32) & 1);
}

// Like the other create functions below, this returns a plain new object that the caller must
// delete. The view has to outlive it, as the layer keeps a pointer to it.
GmMapWindowLayer *GmMapWindowWorldLayerCreate(GmMapWindowView *view) {
    return new WorldLayer(view);
}
GmMapWindowLayer *GmMapWindowLocalImageLayerCreate(GmMapWindowView *view) {
    return new LocalImageLayer(view);
}
GmMapWindowLayer *GmMapWindowPartyFlagLayerCreate(GmMapWindowView *view) {
    return new PartyFlagLayer(view);
}
GmMapWindowLayer *GmMapWindowMarkerLayerCreate(GmMapWindowView *view) {
    return new MarkerLayer(view);
}
GmMapWindowLayer *GmMapWindowAgentLayerCreate(GmMapWindowView *view) {
    return new AgentLayer(view);
}

// Copies out a layer's state according to its actual type. For a null layer or one of another type
// nothing is written, so the caller must initialise the state first.
void GmMapWindowLayerGetState(const GmMapWindowLayer *layer, GmMapWindowLayerState *state) {
    if (const auto *markers = dynamic_cast<const MarkerLayer *>(layer)) {
        // This points into the live layer and is not a copy, so it must not be used once the layer
        // is gone.
        state->markers = &markers->m_entries;
        state->markerPages = markers->m_pages.Count();
        // The state has room for eight pages. Further pages are left out of the arrays, although
        // markerPages still gives the full count.
        for (u32 i = 0; i < markers->m_pages.Count() && i < 8; ++i) state->pageVertices[i] = markers->m_pageVertexCount[i];
        for (u32 s = 0; s < markers->m_slotColors.Count() && s < 8 * MARKER_PAGE_IMAGE_COUNT; ++s)
            state->pageColors[s / MARKER_PAGE_IMAGE_COUNT][s % MARKER_PAGE_IMAGE_COUNT] = markers->m_slotColors[s];
    } else if (const auto *flags = dynamic_cast<const PartyFlagLayer *>(layer)) {
        for (u32 i = 0; i < 4; ++i) {
            state->flags[i] = flags->m_flags[i].point;
            state->flagVisible[i] = GmMapPointIsSet(flags->m_flags[i].point) ? 1 : 0;
            state->flagNear[i] = flags->m_flags[i].nearMarker ? 1 : 0;
        }
    } else if (const auto *local = dynamic_cast<const LocalImageLayer *>(layer)) {
        state->localImage = local->m_image != nullptr;
        state->localBorder = local->m_border != nullptr;
        state->localTilesX = local->m_tilesX;
        state->localTilesY = local->m_tilesY;
    }
}
