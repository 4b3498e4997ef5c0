/*
 * Draws what lies over the compass map: agent dots with a ring on the target, a wedge for the
 * viewed agent, the quest marker and the map marker icons, plus a short effect frame for a newly
 * set quest. CompassTargets and CompassMarkers turn world positions into canvas points through a
 * CompassView, then either place a model there or append quads that FillDynaset writes into a
 * dynaset. Their AddModels methods hand the models to the frame. CompassMarkers::Draw also stores
 * each drawn icon's point in its record, and PickAtCanvas relies on those points.
 */
#include "game/ui/game/compass/compasstargets.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtrans.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constdefs.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constcolor.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/game/compass/compassgr.h"
#include "game/ui/game/compass/gmcompass.h"
#include "game/ui/game/map/gmmaphelpers.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float PI = 3.14159265358979f;
constexpr u32 DOT_FVF = 0x109;
constexpr u32 DOT_TEXTURE = 50465, RING_TEXTURE = 50466, QUEST_TEXTURE = 111829, EFFECT_TEXTURE = 111831;
constexpr u32 WEDGE_TEXTURE = 23867, WEDGE_OBSERVER_TEXTURE = 158487;
constexpr u32 QUEST_SOUND = 122702;
constexpr float NEAR_CENTRE = 0.1015625f;
constexpr float MARKER_FADE_START = 0.328125f, MARKER_FADE_SPAN = 0.078125f;

// AppendQuad copies four of these as 24 floats and FillDynaset divides by 24 to count quads, so a
// change of layout has to be carried through both. The colour travels through the float array as
// raw bits.
struct Vertex {
    float x, y, z;
    u32 color;
    float u, v;
};
static_assert(sizeof(Vertex) == 24);

bool Observing() {
    return g_missionCliSeam.Get()->missionCliIsObserver() != 0;
}

// The texture transform slot 0 of a model: u scaled by su and shifted by du, v scaled by sv.
void TexScale(HGrModel model, float su, float sv, float du) {
    // With su and du both 0.5, u from 0 to 1 becomes 0.5 to 1, the right half of the texture.
    const f32 row0[4] = {su, 0, 0, du}, row1[4] = {0, sv, 0, 0};
    CompassSetTextureRows(model, 0, row0, row1);
}

// The texture and material handles are closed as soon as the next object has been built from them,
// which leaves the caller only the model to release.
HGrModel QuadWithTransform(u32 fileId, u32 textureFlags, u32 op, u32 value, u32 sort, float x0, float y0,
                           float x1, float y1, float t0, float t1) {
    HGrTexture texture = CompassTextureLoad(fileId, textureFlags);
    HGrMaterial material = CompassMaterial(texture, op, value, sort, 0);
    HandleCloseSafe(texture);
    HGrModel model = CompassQuadModel(x0, y0, x1, y1, t0, t0, t1, t1, material);
    HandleCloseSafe(material);
    return model;
}

void AppendQuad(TArray<float> *quads, float x, float y, float half, u32 color, float u0, float v0, float u1,
                float v1) {
    // The smaller y takes v1 and the larger y takes v0. FillDynaset's indices depend on this
    // corner order.
    const Vertex corners[4] = {{x - half, y - half, 0, color, u0, v1},
                               {x + half, y - half, 0, color, u1, v1},
                               {x - half, y + half, 0, color, u0, v0},
                               {x + half, y + half, 0, color, u1, v0}};
    quads->AddCount((const float *)corners, 24); // four vertices of six words
}

// Puts quads (24 floats each) into a dynaset with two triangles a quad.
void FillDynaset(HGrDynaset dynaset, const TArray<float> &quads) {
    if (!dynaset) return;
    const u32 count = quads.Count() / 24;
    // An empty list still has to be written, or the dynaset would keep the quads of the previous
    // update.
    if (!count) {
        GrDynasetLockVertices(dynaset, 0);
        GrDynasetUnlockVertices(dynaset, GrVec3{INF, INF, INF}, GrVec3{INF, INF, INF});
        GrDynasetSetIndices(dynaset, 0, nullptr);
        return;
    }
    void *vertices = GrDynasetLockVertices(dynaset, 4 * count);
    memcpy(vertices, quads.Ptr(), quads.Count() * sizeof(float));
    GrDynasetUnlockVertices(dynaset, GrVec3{0, 0, 0}, GrVec3{256, 256, 256});
    u16 *indices = GrDynasetLockIndices(dynaset, 6 * count);
    for (u32 q = 0; q < count; ++q) {
        // Corners 0, 1, 2 and 2, 1, 3 form the two triangles, so quad 1 gets 4, 5, 6, 6, 5, 7.
        // Indices are 16 bits wide, which limits one dynaset to 16384 quads.
        const u16 base = (u16)(4 * q);
        const u16 six[6] = {
            base, (u16)(base + 1), (u16)(base + 2), (u16)(base + 2), (u16)(base + 1), (u16)(base + 3)};
        memcpy(indices + 6 * q, six, sizeof(six));
    }
    GrDynasetUnlockIndices(dynaset);
}

// The caller keeps its own handle to the dynaset and goes on writing to it after the model is
// made. The model is placed at the origin with scale 1, so quads are given directly in canvas
// units.
HGrModel ModelOfDynaset(HGrDynaset dynaset, HGrMaterial material) {
    if (!dynaset || !material) return nullptr;
    const void *geometry[1] = {dynaset};
    HGrModel model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    if (!model) return nullptr;
    GrModelSetLayer(model, COMPASS_RENDER_LAYER);
    CompassModelPlace(model, 0, 0, 1);
    return model;
}

// Sizes are taken from the shorter side, so dots and icons stay square in a rectangle that is not.
float Side(const FrameRect &r) {
    return std::min(r.x1 - r.x0, r.y1 - r.y0);
}

} // namespace

// ---- Agents and the quest marker

CompassTargets::CompassTargets(u32 frameId, const FrameRect &rect)
    : m_frameId(frameId), m_questX(INF), m_questY(INF), m_rect(rect) {
    m_dotDyn = GrDynasetCreate(DOT_FVF, 0);
    HGrTexture texture = CompassTextureLoad(DOT_TEXTURE, 32);
    HGrMaterial material = CompassMaterial(texture, GR_TEXOP_BLEND_ALPHA, 482, 10);
    HandleCloseSafe(texture);
    m_dotModel = ModelOfDynaset(m_dotDyn, material);
    HandleCloseSafe(material);

    m_questModel =
        QuadWithTransform(QUEST_TEXTURE, 16, GR_TEXOP_BLEND_ALPHA, 2458, 11, -0.5f, -0.5f, 0.5f, 0.5f, 0, 1);
    if (m_questModel) GrModelSetVisible(m_questModel, 0);
    m_targetRing =
        QuadWithTransform(RING_TEXTURE, 32, GR_TEXOP_ADD_ALPHA, 2458, 11, -0.5f, -0.5f, 0.5f, 0.5f, 0, 1);
    if (m_targetRing) {
        GrModelSetColor(m_targetRing, 0xFFFFFF00);
        TexScale(m_targetRing, 0.5f, 0.5f, 0);
        GrModelSetVisible(m_targetRing, 0);
    }
    m_wedge = QuadWithTransform(Observing() ? WEDGE_OBSERVER_TEXTURE : WEDGE_TEXTURE, 0, GR_TEXOP_BLEND_ALPHA,
                                402, 0, -16, -11.5f, 16, 20.5f, 0.015625f, 0.984375f);
    if (m_wedge) GrModelSetVisible(m_wedge, 0);
    SetRect(rect);

    u32 quest = 0;
    // Starts at infinity so that a position left unset fails the finite test below. The marker is
    // set without the effect, and only after m_questModel exists, because SetQuestMarker is what
    // makes that model visible.
    float position[4] = {INF, INF, 0, 0};
    if (g_gameCharCliSeam.Get()->charCliQuestGetActive(&quest, position, nullptr) &&
        (std::isfinite(position[0]) || std::isfinite(position[1])))
        SetQuestMarker((i32)quest, position[0], position[1], false);
}

CompassTargets::~CompassTargets() {
    CompassRelease(&m_dotModel);
    HandleCloseSafe(m_dotDyn);
    CompassRelease(&m_questModel);
    CompassRelease(&m_targetRing);
    CompassRelease(&m_wedge);
}

void CompassTargets::SetRect(const FrameRect &rect) {
    m_rect = rect;
}

void CompassTargets::AddModels() {
    if (m_dotModel) FrameAddModels(m_frameId, 1, &m_dotModel, 4);
    if (m_questModel) FrameAddModels(m_frameId, 1, &m_questModel, 8);
    if (m_targetRing) FrameAddModels(m_frameId, 1, &m_targetRing, 4);
    if (m_wedge) FrameAddModels(m_frameId, 1, &m_wedge, 8);
}

void CompassTargets::Update(const CompassView &view, float elapsed) {
    m_view = view;
    const UiAvProcs &av = *g_uiAvSeam.Get();
    const bool locked = PrefGetFlag(GM_COMPASS_PREF_LOCK) != 0;
    const u32 viewAgent = av.avGetViewAgent();
    // For an observer the ring marks the agent being watched. It is hidden first and shown again
    // only if that agent is among the dots, so a target that is out of range or gone leaves no
    // ring behind.
    m_target = Observing() ? viewAgent : av.avGetTarget();
    m_targetShown = false;
    if (m_targetRing) GrModelSetVisible(m_targetRing, 0);

    // These three arrays run in parallel. An agent enters them only after both its position and
    // its projection have succeeded, so index i means the same agent in each.
    m_agents.Truncate(0);
    m_dots.Truncate(0);
    m_dotStyles.Truncate(0);
    for (const CompassDotQuery &query : COMPASS_DOT_QUERIES) {
        m_query.Truncate(0);
        av.avQueryAgents(query.mask, &m_query);
        for (u32 n = 0; n < m_query.Count(); ++n) {
            const u32 agent = m_query[n];
            // With the compass locked, the viewed agent is drawn as the wedge further down instead
            // of as a dot.
            if (locked && agent == viewAgent) continue;
            f32 p[3];
            if (!av.avGetAgentPosition(agent, p)) continue;
            float q[2];
            if (!CompassProject(view, m_rect, p[0], p[1], COMPASS_DISC_RADIUS, q)) continue;
            m_agents.Add(agent);
            m_dots.Add(FrameVec2{q[0], m_rect.y0 + q[1]});
            m_dotStyles.Add((u8)query.style);
        }
    }

    // Half a dot's width: on a side of 256 it is 6, which makes the dot 12 wide and the ring, a
    // unit quad scaled by 3 * d, 18 wide.
    const float d = Side(m_rect) * 6 / 256;
    TArray<float> quads(24 * 16);
    for (u32 i = 0; i < m_agents.Count(); ++i) {
        u32 color = av.avGetCharColor(m_agents[i], 0);
        // Halves red, green and blue and keeps alpha. The mask drops the bit each byte receives
        // from its neighbour: 0xFF804020 becomes 0xFF402010.
        if (m_dotStyles[i] == COMPASS_DOT_DIMMED) color = (color & 0xFF000000) | (color >> 1 & 0x7F7F7F);
        const bool second = m_dotStyles[i] == COMPASS_DOT_SECOND;
        // The second style uses the right half of the dot texture, and the ring's texture is
        // shifted by the same half so that the two match.
        const float u0 = second ? 0.5f : 0, u1 = second ? 1 : 0.5f;
        AppendQuad(&quads, m_dots[i].x, m_dots[i].y, d, color, u0, 0, u1, 0.484375f);
        if (m_agents[i] == m_target) {
            m_targetShown = true;
            if (!m_targetRing) continue;
            CompassModelPlace(m_targetRing, m_dots[i].x, m_dots[i].y, 3 * d);
            TexScale(m_targetRing, 0.5f, 0.5f, second ? 0.5f : 0);
            GrModelSetVisible(m_targetRing, 1);
        }
    }
    ASSERTMSG(quads.Count() == m_agents.Count() * 24, "v == vertex + targetCount * 4");
    FillDynaset(m_dotDyn, quads);

    m_wedgeShown = false;
    f32 p[3];
    if (locked && viewAgent && av.avGetAgentPosition(viewAgent, p)) {
        float q[2];
        CompassProject(view, m_rect, p[0], p[1], COMPASS_DISC_RADIUS, q);
        // The quad is 32 units wide, so on a side of 256 the wedge is 19.2 wide. Its angle is 0
        // for rx = 0, ry = 1 and a quarter turn for rx = 1, ry = 0.
        CompassModelPlace(m_wedge, q[0], m_rect.y0 + q[1], Side(m_rect) * 0.6f / 256,
                          std::atan2(view.rx, view.ry));
        m_wedgeShown = true;
    }
    if (m_wedge) GrModelSetVisible(m_wedge, m_wedgeShown ? 1 : 0);
    UpdateQuest(view, elapsed);
}

void CompassTargets::UpdateQuest(const CompassView &view, float elapsed) {
    if (!QuestShown()) return;
    // The phase runs down one full turn in 16 units of elapsed time. A single addition wraps it as
    // long as elapsed stays below 16. The pulses below use whole multiples of the phase, 12 and 8,
    // so they do not jump at the wrap.
    m_phase -= elapsed * 2 * PI / 16;
    if (m_phase < 0) m_phase += 2 * PI;
    float e = (m_questX - view.cx) * COMPASS_DISC_RADIUS / COMPASS_RANGE;
    float f = (m_questY - view.cy) * COMPASS_DISC_RADIUS / COMPASS_RANGE;
    // Both arguments are the offset after the view's rotation, the same terms that give x and y
    // below, so this is the marker's direction as seen on the canvas. With rx = 0 and ry = 1 it is
    // simply atan2(f, e).
    const float angle = std::atan2(f * view.ry + e * view.rx, e * view.ry - f * view.rx);
    const float d2 = e * e + f * f, d = std::sqrt(d2);
    float pulse, turn;
    u32 color = 0xFFFFFFFF;
    m_questArrow = d2 > COMPASS_DISC_RADIUS_SQ;
    // Beyond the disc the offset is shortened to the radius, so the marker sits on the rim, shows
    // the right half of its texture and points outwards. The divisor d cannot be zero here, as it
    // exceeds the radius.
    if (m_questArrow) {
        TexScale(m_questModel, 0.5f, 1, 0.5f);
        e *= COMPASS_DISC_RADIUS / d;
        f *= COMPASS_DISC_RADIUS / d;
        turn = angle;
        pulse = 1.5f + 0.1f * std::sin(12 * m_phase);
    } else {
        TexScale(m_questModel, 0.5f, 1, 0);
        // Fades the marker out as it nears the centre: half of NEAR_CENTRE gives an alpha of 127.
        if (d < NEAR_CENTRE) color = (u32)(d * 255 / NEAR_CENTRE) << 24 | 0xFFFFFF;
        turn = angle + m_phase;
        pulse = 1 + 0.2f * std::sin(8 * m_phase);
    }
    const float w = m_rect.x1 - m_rect.x0, h = m_rect.y1 - m_rect.y0;
    const float x = (e * view.ry - f * view.rx + 0.5f) * w,
                y = m_rect.y0 + (e * view.rx + f * view.ry + 0.5f) * h;
    m_questPoint = {x, y};
    if (m_questModel) {
        GrModelSetColor(m_questModel, color);
        CompassModelPlace(m_questModel, x, y, pulse * Side(m_rect) * 16 / 256, turn);
    }
    // Looked up afresh on each update because the effect frame destroys itself when its time is
    // up.
    const u32 effect = FrameGetChild(m_frameId, COMPASS_QUEST_EFFECT_CODE);
    if (effect) FrameMoveTo(effect, FrameVec2{x - 32.5f, y - 32.5f});
}

void CompassTargets::SetQuestMarker(i32 questId, float x, float y, bool effect) {
    // Two positive infinities mean that there is no marker. One finite coordinate is enough to
    // keep it.
    if (!std::isfinite(x) && !std::isfinite(y) && x > 0 && y > 0) {
        ClearQuestMarker();
        return;
    }
    m_questId = questId;
    m_questX = x;
    m_questY = y;
    if (m_questModel) GrModelSetVisible(m_questModel, 1);
    if (!effect) return;
    // The previous effect goes first, so that this child code refers to one frame at a time.
    if (u32 old = FrameGetChild(m_frameId, COMPASS_QUEST_EFFECT_CODE)) FrameDestroy(old);
    // The effect's create handler copies the value, so the frame does not hold on to this local.
    float size = COMPASS_QUEST_EFFECT_SIZE;
    const u32 frame =
        FrameCreate(m_frameId, 0, COMPASS_QUEST_EFFECT_CODE, CompassQuestEffectProc, &size, nullptr);
    if (frame) {
        FrameSetLayer(frame, 1);
        FrameSetPosition(frame, FrameVec2{0, 0},
                         FrameVec2{COMPASS_QUEST_EFFECT_SIZE, COMPASS_QUEST_EFFECT_SIZE});
    }
    UiSoundCreate(QUEST_SOUND, nullptr);
}

void CompassTargets::ClearQuestMarker() {
    m_questX = m_questY = INF;
    m_questArrow = false;
    if (m_questModel) GrModelSetVisible(m_questModel, 0);
    if (u32 old = FrameGetChild(m_frameId, COMPASS_QUEST_EFFECT_CODE)) FrameDestroy(old);
}

// ---- Map markers

CompassMarkers::CompassMarkers(u32 frameId, const FrameRect &rect) : m_rect(rect), m_frameId(frameId) {
    // Needed before the first Add, because the table links records through this member.
    m_records.SetLinkOffset((i32)offsetof(CompassMarkerRecord, link));
    const u32 mapId = g_missionCliSeam.Get()->missionCliGetMapId();
    if (GmMapWindowUsesLocalImage()) {
        float r[4] = {};
        g_uiMapSeam.Get()->mapGetRect(r);
        // The map's size in map pixels: at 96 units a pixel, 12288 units give 128. The comparison
        // turns an empty or inverted rectangle into 0 instead of converting a negative number to
        // unsigned.
        m_area[2] = r[2] > r[0] ? (u32)std::floor((r[2] - r[0]) / COMPASS_MAP_PIXEL) : 0;
        m_area[3] = r[3] > r[1] ? (u32)std::floor((r[3] - r[1]) / COMPASS_MAP_PIXEL) : 0;
    } else if (mapId < MISSIONS) {
        const GmMapRect area = GmMapGetAreaRect(mapId);
        m_area[0] = area.left;
        m_area[1] = area.top;
        m_area[2] = area.right;
        m_area[3] = area.bottom;
    }
    // Comes after m_area is set, since AddOrRefresh calls TestVisible, which reads it.
    u32 cursor = 0;
    CharMarker marker{};
    while (g_gameCharCliSeam.Get()->charCliMarkerEnum(&cursor, &marker)) AddOrRefresh(marker.id);
}

CompassMarkers::~CompassMarkers() {
    // A record holds its own table link, so it is unlinked before it is deleted.
    while (CompassMarkerRecord *record = m_records.Head()) {
        m_records.Unlink(record);
        delete record;
    }
    for (u32 i = 0; i < m_pages.Count(); ++i) {
        Page *page = m_pages[i];
        CompassRelease(&page->model);
        HandleCloseSafe(page->dynaset);
        HandleCloseSafe(page->texture);
        delete page;
    }
}

void CompassMarkers::SetRect(const FrameRect &rect) {
    m_rect = rect;
}

void CompassMarkers::AddModels() {
    for (u32 i = 0; i < m_pages.Count(); ++i)
        if (m_pages[i]->model) FrameAddModels(m_frameId, 1, &m_pages[i]->model, 9);
}

bool CompassMarkers::TestVisible(const CharMarker &marker) const {
    // Bit 2 is required for a marker to show at all, and bit 1 lets it skip the exploration test.
    // A map drawn from its own image or without grid dimensions has nothing to test against, so
    // its markers show.
    if (!(marker.valueB & 2)) return false;
    if ((marker.valueB & 1) || GmMapWindowUsesLocalImage()) return true;
    u32 columns = 0, rows = 0;
    g_gameCharCliSeam.Get()->charCliMapGetDims(&columns, &rows);
    if (!columns || !rows) return true;
    float r[4] = {};
    g_uiMapSeam.Get()->mapGetRect(r);
    GmMapPoint p{(float)m_area[0], (float)m_area[1]};
    // World y grows upwards while map rows count down from the top edge r[3]: a marker 960 units
    // below that edge is 10 rows down, at row 210 when m_area[1] is 200.
    if (m_area[2] > m_area[0] || m_area[3] > m_area[1])
        p = {(marker.x - r[0]) / COMPASS_MAP_PIXEL + (float)m_area[0],
             (r[3] - marker.y) / COMPASS_MAP_PIXEL + (float)m_area[1]};
    // A marker beyond the explored map counts as unexplored.
    return GmMapWindowIsExplored(p);
}

bool CompassMarkers::IsVisible(u32 markerId) const {
    const CompassMarkerRecord *record = m_records.Find(markerId);
    return record && record->visible;
}

// Records store the slot plus one so that zero can mean none. The result here is the plain slot,
// or (u32)-1 for an unknown marker or one without an icon.
u32 CompassMarkers::SlotOf(u32 markerId) const {
    const CompassMarkerRecord *record = m_records.Find(markerId);
    return record && record->slot ? record->slot - 1 : (u32)-1;
}

void CompassMarkers::CopyIcon(const CharMarker &marker, u32 slot) {
    Page *page = m_pages[slot / COMPASS_MARKER_PAGE_ICONS];
    if (!page->texture) return;
    HGrTexture icon = CompassTextureLoad(marker.valueC, 112);
    if (!icon) return;
    if (marker.valueA)
        if (const ConstColorShift *shift = ConstColorGetTeamShift(marker.valueA))
            GrTextureAdjustColor(icon, shift->v[0], shift->v[1], shift->v[2], shift->v[3], shift->v[4]);
    // Icons lie four to a row: slot 22 goes to column 2, row 1 of its page. Draw computes its
    // texture coordinates from the same layout, so the two must change together.
    GrTextureBlt(page->texture,
                 ImgPoint{(slot % 4) * COMPASS_MARKER_ICON, (slot / 4 % 4) * COMPASS_MARKER_ICON}, icon, 0);
    HandleClose(icon);
}

void CompassMarkers::AddOrRefresh(u32 markerId) {
    CharMarker marker{};
    if (!markerId || !g_gameCharCliSeam.Get()->charCliMarkerGet(markerId, &marker)) return;
    CompassMarkerRecord *record = m_records.Find(markerId);
    if (!record) {
        // The infinite position marks a record that has not been drawn yet, which PickAtCanvas
        // skips.
        record = new CompassMarkerRecord{markerId, 0, 0, INF, INF, {}};
        m_records.Add(record, HashU32(markerId));
    }
    record->visible = TestVisible(marker) ? 1 : 0;
    // Visibility is updated before this return, so clearing the bit hides a marker that already
    // has a slot, while one that never had the bit uses up no slot.
    if (!(marker.valueB & 2)) return;
    if (!record->slot) {
        const u32 slot = m_nextSlot++;
        record->slot = slot + 1;
        // Slots are handed out one by one in rising order, so one new page is always enough. The
        // page keeps its texture handle because later icons are copied into it, and it has to be
        // in m_pages before CopyIcon runs.
        if (slot / COMPASS_MARKER_PAGE_ICONS >= m_pages.Count()) {
            Page *page = new Page;
            page->texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, ImgDims{128, 128}, 0, 112);
            HGrMaterial material = CompassMaterial(page->texture, GR_TEXOP_BLEND_ALPHA, 482, 11);
            page->dynaset = GrDynasetCreate(DOT_FVF, 0);
            page->model = ModelOfDynaset(page->dynaset, material);
            HandleCloseSafe(material);
            m_pages.Add(page);
            CompassInvalidate(m_frameId);
        }
    }
    // Copied on every refresh, not just the first, so a changed icon or team colour replaces the
    // old one in the same slot.
    CopyIcon(marker, record->slot - 1);
}

void CompassMarkers::RetestVisibility() {
    for (CompassMarkerRecord *record = m_records.Head(); record; record = m_records.Next(record)) {
        CharMarker marker{};
        // A marker that can no longer be read keeps its previous flag; Draw and both pick methods
        // leave it out because they read the marker again.
        if (g_gameCharCliSeam.Get()->charCliMarkerGet(record->id, &marker))
            record->visible = TestVisible(marker) ? 1 : 0;
    }
}

void CompassMarkers::Draw(const CompassView &view) {
    ASSERTMSG(m_rect.x1 > m_rect.x0 && m_rect.y1 > m_rect.y0, "MathRectIsValid(rect)");
    const float s = Side(m_rect), half = s * 16 / 256;
    for (u32 i = 0; i < m_pages.Count(); ++i) m_pages[i]->quads.Truncate(0);
    for (CompassMarkerRecord *record = m_records.Head(); record; record = m_records.Next(record)) {
        CharMarker marker{};
        if (!record->visible || !record->slot ||
            !g_gameCharCliSeam.Get()->charCliMarkerGet(record->id, &marker))
            continue;
        float e = (marker.x - view.cx) * COMPASS_DISC_RADIUS / COMPASS_RANGE;
        float f = (marker.y - view.cy) * COMPASS_DISC_RADIUS / COMPASS_RANGE;
        const float g = std::sqrt(e * e + f * f);
        float alpha;
        // The hovered marker is opaque. Others rise from 0 at the centre to 158, hold that, then
        // climb towards 191 near the rim: at g = 0.3671875, halfway through the fade span, alpha
        // is 174 after rounding down.
        if (record->id == m_hovered)
            alpha = 255;
        else if (g > COMPASS_DISC_RADIUS)
            alpha = 191;
        else if (g > MARKER_FADE_START)
            alpha = 158.1f + (g - MARKER_FADE_START) / MARKER_FADE_SPAN * 33.15f;
        else if (g < NEAR_CENTRE)
            alpha = g * 158.1f / NEAR_CENTRE;
        else
            alpha = 158;
        // Pulls a distant marker in to the rim along its own direction, so it still shows which
        // way to go.
        if (g > COMPASS_DISC_RADIUS) {
            e *= COMPASS_DISC_RADIUS / g;
            f *= COMPASS_DISC_RADIUS / g;
        }
        const float x = (e * view.ry - f * view.rx + 0.5f) * s;
        const float y = m_rect.y0 + (e * view.rx + f * view.ry + 0.5f) * s;
        record->x = x;
        record->y = y;
        const u32 slot = record->slot - 1, cell = slot % COMPASS_MARKER_PAGE_ICONS;
        const float u0 = (float)(cell % 4) / 4, v0 = (float)(cell / 4) / 4;
        AppendQuad(&m_pages[slot / COMPASS_MARKER_PAGE_ICONS]->quads, x, y, half,
                   (u32)std::floor(alpha) << 24 | 0xFFFFFF, u0, v0, u0 + 0.25f, v0 + 0.25f);
    }
    // Pages without quads go through FillDynaset too, which clears icons left from the last draw.
    for (u32 i = 0; i < m_pages.Count(); ++i) {
        Page *page = m_pages[i];
        page->drawn = page->quads.Count() / 24;
        FillDynaset(page->dynaset, page->quads);
        page->quads.Truncate(0);
    }
}

u32 CompassMarkers::PickAtCanvas(float x, float y, FrameVec2 *position) const {
    const float h = m_rect.y1 - m_rect.y0;
    u32 best = 0;
    // Starting at the limit means that a marker must be nearer than it to be picked. If none is,
    // the result is 0 and position is left untouched.
    float bestD = COMPASS_MARKER_PICK_SQ;
    for (const CompassMarkerRecord *r = m_records.Head(); r; r = m_records.Next(r)) {
        CharMarker marker{};
        if (!r->visible || !std::isfinite(r->x) || !g_gameCharCliSeam.Get()->charCliMarkerGet(r->id, &marker))
            continue;
        // Dividing by the squared height makes the distance a fraction of the compass, so the
        // limit does not depend on its size on screen.
        const float d = ((x - r->x) * (x - r->x) + (y - r->y) * (y - r->y)) / (h * h);
        if (d < bestD) {
            bestD = d;
            best = r->id;
            if (position) *position = {r->x, r->y};
        }
    }
    return best;
}

// Measures from the markers' world positions, so it needs no earlier Draw, and an icon held at the
// rim counts at its true distance. The view's rotation is left out because it does not change
// distances. Unlike PickAtCanvas, a marker exactly at the limit counts, and the later of two
// equals wins.
u32 CompassMarkers::PickAtWorld(float x, float y) const {
    u32 best = 0;
    float bestD = COMPASS_MARKER_PICK_SQ;
    for (const CompassMarkerRecord *r = m_records.Head(); r; r = m_records.Next(r)) {
        CharMarker marker{};
        if (!r->visible || !g_gameCharCliSeam.Get()->charCliMarkerGet(r->id, &marker)) continue;
        const float e = (marker.x - x) * COMPASS_DISC_RADIUS / COMPASS_RANGE;
        const float f = (marker.y - y) * COMPASS_DISC_RADIUS / COMPASS_RANGE;
        const float d = e * e + f * f;
        if (d <= bestD) {
            bestD = d;
            best = r->id;
        }
    }
    return best;
}

// ---- The quest effect

namespace {

// One effect's state, owned by its frame through the message parameter. The value is the current
// scale, which chases target, and velocity carries its motion from one render to the next.
struct QuestEffect {
    float size;
    u32 frameId;
    HGrModel models[2];
    float time;
    float smoothTime, value, target, velocity;
};

QuestEffect *EffectOf(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (QuestEffect *)*hdr.param;
}

void EffectRender(const FrameMsgHdr &hdr, float t) {
    QuestEffect *fx = EffectOf(hdr);
    fx->time += t;
    const float c = std::min(fx->time, 1.0f);
    fx->target = c < 0.5f ? 1 : 0.0001f;
    // A critically damped spring step, with k approximating exp(-x), so the scale eases towards
    // its target for varying t. With smoothTime 0.5 and t = 0.1, omega is 4 and k about 0.671;
    // from rest at 0 towards 1, r is -0.4 and the value becomes about 0.061.
    const float omega = 2 / fx->smoothTime, x = omega * t;
    const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float r = t * (fx->velocity + omega * (fx->value - fx->target));
    fx->value = k * (fx->value - fx->target + r) + fx->target;
    fx->velocity = k * (fx->velocity - omega * r);
    // Fades in over the first tenth of the effect's life and out over the last: c = 0.05 gives 0.5
    // and an alpha of 108.
    const float envelope = std::clamp(c < 0.1f ? c / 0.1f : c < 0.9f ? 1 : 1 - (c - 0.9f) / 0.1f, 0.0f, 1.0f);
    const u32 color = (u32)(0.85f * 255 * envelope) << 24 | 0xFF8019;
    const float centre = fx->size / 2;
    const float scales[2] = {fx->size * fx->value, fx->size * fx->value * 1.65f};
    const float angles[2] = {-0.9f * PI * c, 1.5f * PI * c};
    for (u32 i = 0; i < 2; ++i) {
        if (!fx->models[i]) continue;
        GrModelSetColor(fx->models[i], color);
        CompassModelPlace(fx->models[i], centre, centre, scales[i], angles[i]);
    }
    // Must stay last, because the destroy handler deletes fx.
    if (fx->time > 1) FrameDestroy(hdr.frameId);
}

} // namespace

i32 CompassQuestEffectProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!obj");
        // The data points to the creation parameter, itself a pointer to the size; a null one
        // selects the default size.
        const float *size = *(const float **)data;
        // The spring starts at zero scale and at rest, so the effect grows from nothing.
        QuestEffect *fx =
            new QuestEffect{size ? *size : COMPASS_QUEST_EFFECT_SIZE, hdr.frameId, {}, 0, 0.5f, 0, 0, 0};
        for (HGrModel &model : fx->models)
            model = QuadWithTransform(EFFECT_TEXTURE, 0, GR_TEXOP_ADD_ALPHA, 410, 0, -1, -1, 1, 1, 0, 1);
        *hdr.param = fx;
        // EffectRender is driven by render messages, so without this the effect would neither move
        // nor end.
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_RENDER);
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        QuestEffect *fx = EffectOf(hdr);
        for (HGrModel &model : fx->models) CompassRelease(&model);
        delete fx;
        *hdr.param = nullptr;
        // Unlike the other handled messages, destroy goes on to FrameDefProc after the effect's
        // own state has been released.
        break;
    }
    case FRAME_MSG_PAINT: {
        QuestEffect *fx = EffectOf(hdr);
        for (HGrModel &model : fx->models)
            if (model) FrameAddModels(hdr.frameId, 1, &model, 4);
        return 0;
    }
    case FRAME_MSG_RENDER: EffectRender(hdr, *(const float *)data); return 0;
    }
    return FrameDefProc(hdr, data, out);
}
