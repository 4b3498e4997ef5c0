/*
 * Keeps flag icons, pings and drawn strokes in world coordinates and projects them onto the
 * compass disc at each Update. Pointer input goes through CompassUnproject to the world, then out
 * as a flag order or into a stroke, whose points wait in m_pending for UpdateSend. SetFlagIcon,
 * AddReceivedKnots and ShowLine bring in flags, knots and lines from outside. Update advances the
 * shared clock m_nowMs first, then ages and places everything and refills the one stroke mesh;
 * AddModels hands the models to the frame. A stroke needs StrokeBegin, StrokeExtend and StrokeEnd
 * in that order.
 */
#include "game/ui/game/compass/compasscanvas.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtrans.h"
#include "engine/sound/sndmain.h"
#include "game/agentview/avmannequin.h"
#include "game/char/charmsg.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/game/compass/compassai.h"
#include "game/ui/game/compass/compassgr.h"
#include "game/ui/game/compass/gmcompass.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float UNPROJECT_SCALE = COMPASS_RANGE / COMPASS_DISC_RADIUS; // 11076.923 game units a side
constexpr u32 STROKE_FVF = 0x109;                                      // position, colour, one pair
constexpr u32 STROKE_TEXTURE = 50465, PING_MARKER_TEXTURE = 50468, PING_RIPPLE_TEXTURE = 49225;
constexpr u32 PING_SOUND = 63533, FLAG_SOUND = 50466;
constexpr float STROKE_HALF_WIDTH = 1.92f;
constexpr float PING_MARKER_SCALE = 19.2f;
constexpr float BOUNDS = 256.0f;

struct StrokeVertex {
    float x, y, z;
    u32 color;
    float u, v;
};
// Three floats, a colour and two floats make 12 + 4 + 8 bytes. BuildMesh writes this struct
// straight into the locked buffer, so its layout must agree with STROKE_FVF.
static_assert(sizeof(StrokeVertex) == 24);

u32 WithAlpha(u32 color, float alpha) {
    // The clamp comes before the cast, since converting a negative float to unsigned is undefined
    // and a value above 255 would lose its high bits in the shift. The fraction is cut off: 127.5
    // becomes 127.
    const float a = std::clamp(alpha, 0.0f, 255.0f);
    return (color & 0xFFFFFF) | (u32)a << 24;
}

float AlphaOf(u32 color) {
    return (float)(color >> 24);
}

// Map pixels of a world point, each to the nearest integer.
i32 MapPixel(float v) {
    return (i32)std::lround(v / COMPASS_MAP_PIXEL);
}

} // namespace

// Scales the offset from the view centre so that COMPASS_RANGE becomes COMPASS_DISC_RADIUS, turns
// it by the view direction and moves it to the middle of the rect. The distance test uses e and f
// before the turn, which keeps lengths for a unit direction. out is written even when the result
// is false, and callers rely on that to clamp it. It is relative to the rect's top, so callers add
// y0 where they need it.
bool CompassProject(const CompassView &view, const FrameRect &rect, float px, float py, float r,
                    float out[2]) {
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    const float e = (px - view.cx) * COMPASS_DISC_RADIUS / COMPASS_RANGE;
    const float f = (py - view.cy) * COMPASS_DISC_RADIUS / COMPASS_RANGE;
    out[0] = (e * view.ry - f * view.rx + 0.5f) * w;
    out[1] = (e * view.rx + f * view.ry + 0.5f) * h;
    return e * e + f * f <= r * r;
}

// Moves the point, in place, along its ray from the centre to radius r. With a 200 x 200 rect and
// r 0.4, (190, 100) has the offset (0.45, 0), which normalizes to (1, 0) and gives (180, 100). A
// point without a direction, such as the centre, stays as it is.
void CompassClampToRing(const FrameRect &rect, float r, float point[2]) {
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    float d[2] = {point[0] / w - 0.5f, point[1] / h - 0.5f};
    if (!CompassNormalize(d)) return;
    point[0] = (d[0] * r + 0.5f) * w;
    point[1] = (d[1] * r + 0.5f) * h;
}

CompassView CompassCurrentView() {
    CompassView view{0, 0, 0, 1};
    if (!PrefGetFlag(GM_COMPASS_PREF_LOCK)) {
        f32 direction[3] = {0, 0, 0};
        g_uiGameViewSeam.Get()->gmCamGetViewDirection(direction, 0);
        float v[2] = {direction[0], direction[1]};
        if (CompassNormalize(v)) {
            view.rx = v[0];
            view.ry = v[1];
        } else {
            // With a zero direction CompassProject sends each finite point to the centre of the
            // disc.
            view.rx = 0;
            view.ry = 0;
        }
    }
    const UiAvProcs &av = *g_uiAvSeam.Get();
    const u32 agent = av.avGetViewAgent();
    f32 p[3];
    if (agent && av.avValidate(agent) && av.avGetAgentPosition(agent, p)) {
        view.cx = p[0];
        view.cy = p[1];
    } else {
        // Without a valid view agent the whole view is replaced, so the direction found above is
        // dropped as well.
        view = {0, 0, 1, 0};
    }
    return view;
}

// Undoes CompassProject with the transposed rotation, which is the inverse only while the view
// direction has unit length. The middle of the rect, where e and f are 0, gives the view's own
// position. world is written even when the point is outside the disc and the result is false; the
// stroke methods use it that way, while PlaceArmedFlag gives up. The view is read afresh here, not
// taken from the last Update.
bool CompassUnproject(const FrameRect &rect, float x, float y, float world[2]) {
    const CompassView view = CompassCurrentView();
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    const float e = x / w - 0.5f, f = (y - rect.y0) / h - 0.5f;
    world[0] = (view.ry * e + view.rx * f) * UNPROJECT_SCALE + view.cx;
    world[1] = (f * view.ry - view.rx * e) * UNPROJECT_SCALE + view.cy;
    return e * e + f * f < COMPASS_DISC_RADIUS_SQ;
}

// Keeps flagIcons without duplicating it, and the destructor does not close it, so the list must
// outlive the canvas.
CompassCanvas::CompassCanvas(u32 frameId, const FrameRect &rect, HFrameImageList flagIcons)
    : m_frameId(frameId), m_rect(rect), m_flagIcons(flagIcons) {
    // Pushed from 7 down to 0, so that StrokeBegin pops 0 first.
    for (u32 id = 8; id-- > 0;) m_freeIds.Push(id);
    // The link's place in a stroke, measured (a stroke holds an array: offsetof does not apply).
    const CompassStroke probe{};
    m_strokes.SetLinkOffset((i32)((const u8 *)&probe.link - (const u8 *)&probe));
    m_strokeDyn = GrDynasetCreate(STROKE_FVF, 0);
    HGrTexture texture = CompassTextureLoad(STROKE_TEXTURE, 16);
    HGrMaterial material = CompassMaterial(texture, GR_TEXOP_ADD_ALPHA, 482, 4);
    HandleCloseSafe(texture);
    if (material && m_strokeDyn) {
        // The model draws from m_strokeDyn, so it is made once and BuildMesh only refills the
        // dynaset.
        const void *geometry[1] = {m_strokeDyn};
        m_strokeModel = GrModelCreate(1, geometry, &material, nullptr, nullptr);
        GrModelSetLayer(m_strokeModel, COMPASS_RENDER_LAYER);
    }
    HandleCloseSafe(material);
    SetRect(rect);
}

// Pings go through RemovePing so that their sounds stop too; this still invalidates m_frameId.
// Strokes are unlinked before they are deleted, and their ids need no return to m_freeIds any
// more.
CompassCanvas::~CompassCanvas() {
    while (m_pings.Count()) RemovePing(m_pings.Count() - 1);
    while (CompassStroke *stroke = m_strokes.Head()) {
        m_strokes.Unlink(stroke);
        delete stroke;
    }
    for (CompassFlagIcon &icon : m_flags) CompassRelease(&icon.model);
    CompassRelease(&m_strokeModel);
    HandleCloseSafe(m_strokeDyn);
}

void CompassCanvas::SetRect(const FrameRect &rect) {
    m_rect = rect;
    // The mesh is built from projected points, which leave out the rect's top, so the model is
    // moved down by y0 here.
    CompassModelPlace(m_strokeModel, 0, rect.y0, 1);
}

// Each handle is tested because an entry can exist without its model: a flag set while m_flagIcons
// is null, for one, has only its position.
void CompassCanvas::AddModels() {
    if (m_strokeModel) FrameAddModels(m_frameId, 1, &m_strokeModel, 4);
    for (u32 i = 0; i < m_pings.Count(); ++i) {
        CompassPing &ping = m_pings[i];
        if (ping.ripple) FrameAddModels(m_frameId, 1, &ping.ripple, 8);
        if (ping.marker) FrameAddModels(m_frameId, 1, &ping.marker, 8);
    }
    for (CompassFlagIcon &icon : m_flags)
        if (icon.model) FrameAddModels(m_frameId, 1, &icon.model, 8);
}

// ---- Flags

void CompassCanvas::SendFlag(u32 flag, float x, float y) {
    const CharCliPoint point{x, y, 0, 0};
    const GameCharCliProcs &chars = *g_gameCharCliSeam.Get();
    if (flag == 0)
        chars.charCliSendCompassPing(&point);
    else
        chars.charCliSendCompassMarker(CompassGetHeroAgent(flag), &point);
}

void CompassCanvas::PlaceArmedFlag(float x, float y) {
    u32 armed = COMPASS_FLAG_NONE;
    FrameSendMessage(m_frameId, COMPASS_MSG_GET_ARMED_FLAG, nullptr, &armed);
    // Covers the case where no flag is armed, and keeps the slot in range for SendFlag.
    if (armed >= AI_COMMAND_FLAGS) return;
    float world[2];
    if (!CompassUnproject(m_rect, x, y, world)) return;
    SendFlag(armed, world[0], world[1]);
}

// COMPASS_FLAG_NONE stands for all slots. Only placed flags get an order, so with flag 2 given and
// not placed nothing is sent.
void CompassCanvas::ClearFlags(u32 flag) {
    for (u32 n = 0; n < AI_COMMAND_FLAGS; ++n) {
        if (flag != COMPASS_FLAG_NONE && n != flag) continue;
        i32 placed = 0;
        FrameSendMessage(m_frameId, COMPASS_MSG_IS_FLAG_PLACED, (void *)(unsigned_ptr)n, &placed);
        if (placed) SendFlag(n, INF, INF);
    }
}

// Agent 0 means the party's slot 0; a hero's slot is its place in the enumeration plus one, so the
// third hero has slot 3. This is the same numbering that CompassGetHeroAgent reads backwards.
// Heroes past the last slot are ignored.
void CompassCanvas::SetFlagIcon(u32 heroAgent, float x, float y, u32 plane, bool onMarker) {
    u32 slot = 0;
    if (heroAgent) {
        TArray<u32> heroes;
        g_gameCharCliSeam.Get()->charCliHeroEnum(&heroes);
        u32 index = 0;
        while (index < heroes.Count() && heroes[index] != heroAgent) ++index;
        if (index == heroes.Count()) {
            LogPrintfA(2, "Compass flag (agent %d): not an activated hero", (i32)heroAgent);
            return;
        }
        slot = index + 1;
        if (slot >= AI_COMMAND_FLAGS) return;
    }
    CompassFlagIcon &icon = m_flags[slot];
    // A flag counts as cleared only when both coordinates are non-finite and plane is 0, which
    // matches the infinite point that ClearFlags sends.
    const bool set = std::isfinite(x) || std::isfinite(y) || plane;
    if (set) {
        // The model is built and the sound played only when the slot goes from clear to set; a
        // later move keeps the model and its image.
        if (!icon.set && m_flagIcons) {
            FrameVec2 size{}, pos{};
            // Slots 0..3 have their own image and higher slots share image 1; a marker adds 4.
            // Slot 2 on a marker uses image 6, slot 5 uses 5.
            const u32 image = (slot < 4 ? slot : 1) + (onMarker ? 4 : 0);
            HGrMaterial material = FrameImageListGetImage(m_flagIcons, image, &size, &pos);
            // The quad runs from -0.5 to 0.5 so that placing it at a point centres the icon there.
            // Its texture coordinates cut one image out of the shared list texture.
            icon.model = CompassQuadModel(-0.5f, -0.5f, 0.5f, 0.5f, pos.x, pos.y, pos.x + size.x,
                                          pos.y + size.y, material);
            HandleCloseSafe(material);
            UiSoundCreate(FLAG_SOUND, nullptr);
        }
        icon.set = true;
        icon.x = x;
        icon.y = y;
        AvFlagSet(slot, x, y, plane);
    } else {
        AvFlagClear(slot);
        CompassRelease(&icon.model);
        icon.set = false;
    }
    CompassInvalidate(m_frameId);
}

void CompassCanvas::UpdateFlags(const CompassView &view) {
    const float w = m_rect.x1 - m_rect.x0, h = m_rect.y1 - m_rect.y0;
    for (CompassFlagIcon &icon : m_flags) {
        if (!icon.set) continue;
        float p[2];
        // A flag beyond the disc's range is drawn on the rim in its true direction. The icon is an
        // eighth of the rect's shorter side, 32 at 256.
        if (!CompassProject(view, m_rect, icon.x, icon.y, COMPASS_DISC_RADIUS, p))
            CompassClampToRing(m_rect, COMPASS_DISC_RADIUS, p);
        icon.px = p[0];
        icon.py = m_rect.y0 + p[1];
        CompassModelPlace(icon.model, icon.px, icon.py, std::min(w, h) * 32 / 256);
    }
}

// ---- Pings

void CompassCanvas::AddPing(float x, float y, u32 color) {
    if (m_pings.Count() >= COMPASS_MAX_PINGS) return;
    CompassPing ping{};
    ping.color = color;
    ping.x = x;
    ping.y = y;
    ping.marker = CompassQuadOfFile(PING_MARKER_TEXTURE, 32, GR_TEXOP_ADD_ALPHA, 410, 0);
    const float w = m_rect.x1 - m_rect.x0, h = m_rect.y1 - m_rect.y0;
    HGrTexture texture = CompassTextureLoad(PING_RIPPLE_TEXTURE, 32);
    HGrMaterial material = CompassMaterial(texture, GR_TEXOP_ADD_ALPHA, 2458, 0, 0);
    HandleCloseSafe(texture);
    if (material) {
        ping.ripple = GrModelCreateDisc(GrVec3{w / 2, h / 2, 0}, COMPASS_DISC_RADIUS * std::min(w, h), 16,
                                        GR_BUILD_TEXCOORDS_UNIT, material);
        if (ping.ripple) {
            GrModelSetLayer(ping.ripple, COMPASS_RENDER_LAYER);
            CompassModelPlace(ping.ripple, 0, m_rect.y0, 1);
        }
    }
    HandleCloseSafe(material);
    if (FrameIsVisible(m_frameId)) {
        wchar path[3];
        MakeArchiveFilePath(PING_SOUND, path);
        ping.sound = SndPlay(path, SND_FLAG_PRIORITY);
    }
    m_pings.Add(ping);
    CompassInvalidate(m_frameId);
}

void CompassCanvas::AddFollowPing(u32 agent) {
    f32 p[3] = {0, 0, 0};
    g_uiAvSeam.Get()->avGetAgentPosition(agent, p);
    const u32 before = m_pings.Count();
    AddPing(p[0], p[1], COMPASS_COLOR_PING);
    // AddPing may have dropped the ping. Without this test the agent would be written to an older
    // ping, or to the top of an empty list.
    if (m_pings.Count() == before) return;
    m_pings.Top().agent = agent;
    m_pings.Top().follow = 1;
}

// Later pings move down by one, so the reference is stale after the delete, and UpdatePings stays
// at the same index.
void CompassCanvas::RemovePing(u32 index) {
    CompassPing &ping = m_pings[index];
    CompassRelease(&ping.marker);
    CompassRelease(&ping.ripple);
    if (ping.sound) SndStop((HSound)ping.sound, 0);
    m_pings.DeleteOrdered(index);
    CompassInvalidate(m_frameId);
}

void CompassCanvas::UpdatePings(const CompassView &view, float elapsed) {
    const UiAvProcs &av = *g_uiAvSeam.Get();
    for (u32 i = 0; i < m_pings.Count();) {
        CompassPing &ping = m_pings[i];
        ping.age += elapsed;
        if (ping.age > COMPASS_PING_LIFE || (ping.agent && !av.avValidate(ping.agent))) {
            RemovePing(i);
            continue;
        }
        if (ping.follow) {
            f32 p[3];
            // If the position can't be read the ping keeps its last one.
            if (av.avGetAgentPosition(ping.agent, p)) {
                ping.x = p[0];
                ping.y = p[1];
            }
        }
        // The phase of a pulse that repeats each second. The ripple's alpha falls with 1 - f * f,
        // which is 0.75 halfway through.
        const float f = std::fmod(ping.age, 1.0f);
        const float alpha = AlphaOf(ping.color);
        if (ping.ripple) {
            GrModelSetColor(ping.ripple, WithAlpha(ping.color, alpha * (1 - f * f)));
            // The first pulse grows to full size, later ones to 0.4 of it: s is 0.5 at age 0.5 and
            // 0.2 at age 1.5.
            const float s = ping.age > 1 ? f * 0.4f : f;
            const float k = ping.follow ? 2.0f : 1.0f;
            const float dx = (ping.x - view.cx) / COMPASS_RANGE, dy = (ping.y - view.cy) / COMPASS_RANGE;
            // The ping's offset in units of COMPASS_RANGE, turned by the view like the map. It is
            // halved below because the disc's radius covers half the texture.
            const float u = dy * view.rx - dx * view.ry, v = dy * view.ry + dx * view.rx;
            GrTransformPush(GR_TRANSFORM_TEXTURE);
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{0.5f, 0.5f, 0});
            // Larger texture coordinates make a smaller picture, hence 1 / s, and k halves the
            // ripple of a following ping. The floor of 0.001 avoids a division by zero at the
            // start of a pulse. The half-unit shifts around the scale keep it centred on the
            // texture.
            GrTransformScale(GR_TRANSFORM_TEXTURE, 1 / std::max(s, 0.001f) * k);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{-0.5f, -0.5f, 0});
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{u / 2, v / 2, 0});
            GrModelSetTextureTransform(ping.ripple, 0);
            GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        }
        if (ping.marker) {
            float p[2];
            if (!CompassProject(view, m_rect, ping.x, ping.y, COMPASS_PING_RING, p))
                CompassClampToRing(m_rect, COMPASS_PING_RING, p);
            CompassModelPlace(ping.marker, p[0], m_rect.y0 + p[1], PING_MARKER_SCALE);
            // The marker is steady for its first two seconds and then pulses with the ripple's
            // curve.
            GrModelSetColor(ping.marker, WithAlpha(ping.color, alpha * (ping.age > 2 ? 1 - f * f : 1)));
        }
        ++i;
    }
}

// ---- Strokes

CompassStroke *CompassCanvas::NewStroke(u32 owner, u32 id, u32 color) {
    CompassStroke *stroke = new CompassStroke;
    stroke->owner = owner;
    stroke->id = id;
    stroke->color = color;
    m_strokes.Add(stroke, HashU64(CompassStrokeKey(owner, id)));
    return stroke;
}

void CompassCanvas::RemoveStroke(CompassStroke *stroke) {
    // Only owner 0, the local player, draws ids from m_freeIds; the ids of other strokes were
    // chosen elsewhere and must not enter the pool.
    if (stroke->owner == 0) m_freeIds.Push(stroke->id);
    m_strokes.Unlink(stroke);
    delete stroke;
}

const CompassStroke *CompassCanvas::FindStroke(u32 owner, u32 id) const {
    return m_strokes.Find(CompassStrokeKey(owner, id));
}

u32 CompassCanvas::StrokeCount() const {
    u32 count = 0;
    for (const CompassStroke *s = m_strokes.Head(); s; s = m_strokes.Next(s)) ++count;
    return count;
}

// A point takes two entries, x then y, so m_pending.Count() is twice the number of points.
void CompassCanvas::AddPendingPoint(float x, float y) {
    m_pending.Add(MapPixel(x));
    m_pending.Add(MapPixel(y));
}

void CompassCanvas::StrokeBegin(float x, float y) {
    // Unsent points carry no stroke id, and UpdateSend labels them with the current m_strokeId. A
    // new stroke before they are gone would send them under the wrong id.
    if (m_pending.Count()) return;
    u32 id;
    if (m_freeIds.Count()) {
        id = m_freeIds.Pop();
    } else {
        id = m_nextNewId++;
    }
    m_strokeId = id;
    CompassStroke *stroke = NewStroke(0, id, COMPASS_COLOR_STROKE);
    float world[2];
    CompassUnproject(m_rect, x, y, world);
    // The first knot marks the start and the second follows the pointer, so there are two knots to
    // draw from the beginning. Neither is queued yet.
    stroke->knots.Add({0, 0, world[0], world[1]});
    stroke->knots.Add({0, 0, world[0], world[1]});
    m_lastKnotMs = m_nowMs;
    m_drawing = 1;
}

void CompassCanvas::StrokeExtend(float x, float y) {
    if (!m_drawing) return;
    CompassStroke *stroke = m_strokes.Find(CompassStrokeKey(0, m_strokeId));
    if (!stroke || !stroke->knots.Count()) return;
    float world[2];
    CompassUnproject(m_rect, x, y, world);
    // The clock moves only in Update. Past the interval the point becomes a new knot and is
    // queued; before that it only moves the last knot.
    if (m_nowMs - m_lastKnotMs > COMPASS_KNOT_INTERVAL) {
        m_lastKnotMs = m_nowMs;
        // The start is queued only now, when the stroke is known to be a drag. A stroke begun at A
        // that adds its first knot at C queues A, then C.
        if (!m_pending.Count() && stroke->knots.Count() == 2)
            AddPendingPoint(stroke->knots[0].x, stroke->knots[0].y);
        stroke->knots.Add({0, 0, world[0], world[1]});
        AddPendingPoint(world[0], world[1]);
    } else {
        stroke->knots.Top().x = world[0];
        stroke->knots.Top().y = world[1];
    }
}

void CompassCanvas::StrokeEnd(float x, float y) {
    if (!m_drawing) return;
    m_drawing = 0;
    CompassStroke *stroke = m_strokes.Find(CompassStrokeKey(0, m_strokeId));
    if (!stroke || !stroke->knots.Count()) return;
    float world[2];
    CompassUnproject(m_rect, x, y, world);
    stroke->knots.Top().x = world[0];
    stroke->knots.Top().y = world[1];
    AddPendingPoint(world[0], world[1]);
    // Two knots and one queued point mean that no interval passed, so a very short drag ends here
    // too. The queued point stays and is still sent under m_strokeId; AddReceivedKnots turns a
    // lone point without a stroke into a ping. The freed id can't be reused before then, as
    // StrokeBegin waits for an empty queue.
    if (stroke->knots.Count() <= 2 && m_pending.Count() == 2) {
        // A click without a drag: a ping, not a stroke.
        AddPing(world[0], world[1], COMPASS_COLOR_PING);
        RemoveStroke(stroke);
    }
}

// Knots arrive in a batch but are stamped one interval apart, so BuildMesh fades them in one after
// another as if drawn live. A single knot is a ping only if its stroke is not known; otherwise it
// extends the stroke. Multiplying by COMPASS_MAP_PIXEL undoes MapPixel, apart from its rounding.
void CompassCanvas::AddReceivedKnots(u32 player, u32 strokeId, u32 count, const i32 *knots) {
    if (!count) return;
    CompassStroke *stroke = m_strokes.Find(CompassStrokeKey(player, strokeId));
    if (!stroke && count == 1) {
        AddPing((float)knots[0] * COMPASS_MAP_PIXEL, (float)knots[1] * COMPASS_MAP_PIXEL, COMPASS_COLOR_PING);
        return;
    }
    if (!stroke) stroke = NewStroke(player, strokeId, COMPASS_COLOR_STROKE);
    for (u32 i = 0; i < count; ++i)
        stroke->knots.Add({m_nowMs + COMPASS_KNOT_INTERVAL * (i + 1), 0,
                           (float)knots[2 * i] * COMPASS_MAP_PIXEL,
                           (float)knots[2 * i + 1] * COMPASS_MAP_PIXEL});
}

// There is one such line at a time, under a fixed key, so a new call replaces the old line. The
// stamps are the current time, so it shows at full strength without fading in. With a count of 0
// the empty stroke goes at the next BuildMesh.
void CompassCanvas::ShowLine(u32 count, const float *points) {
    if (CompassStroke *old =
            m_strokes.Find(CompassStrokeKey(COMPASS_STROKE_OWNER_LINE, COMPASS_STROKE_OWNER_LINE)))
        RemoveStroke(old);
    CompassStroke *stroke =
        NewStroke(COMPASS_STROKE_OWNER_LINE, COMPASS_STROKE_OWNER_LINE, COMPASS_COLOR_LINE);
    for (u32 i = 0; i < count; ++i) stroke->knots.Add({m_nowMs, 0, points[2 * i], points[2 * i + 1]});
}

bool CompassCanvas::IsInsideDisc(float x, float y) const {
    const float w = m_rect.x1 - m_rect.x0, h = m_rect.y1 - m_rect.y0;
    const float e = x / w - 0.5f, f = (y - m_rect.y0) / h - 0.5f;
    return e * e + f * f < COMPASS_DISC_RADIUS_SQ;
}

void CompassCanvas::UpdateSend(u32 elapsedMs) {
    if (elapsedMs < m_countdown) {
        m_countdown -= elapsedMs;
        return;
    }
    // The overshoot is taken off the next wait to keep the average rate: with 10 ms left and 30 ms
    // passed, the next wait is 20 ms shorter. The min stops the unsigned subtraction from wrapping
    // after a long frame.
    m_countdown = COMPASS_SEND_INTERVAL - std::min(elapsedMs - m_countdown, COMPASS_SEND_INTERVAL);
    if (!m_pending.Count()) return;
    const u32 total = m_pending.Count() / 2;
    // One message holds a limited number of knots, so a longer queue goes out in several, all with
    // the same stroke id and in drawing order.
    for (u32 first = 0; first < total; first += CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT) {
        const u32 count = std::min(total - first, CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT);
        g_gameCharCliSeam.Get()->charCliSendMinimapDraw(m_strokeId, count, m_pending.Ptr() + 2 * first);
    }
    m_pending.Truncate(0);
}

void CompassCanvas::Update(const CompassView &view, float elapsed) {
    // The part below a millisecond is carried over so that the clock does not fall behind: two
    // frames of 16.6 ms count 16, then 17.
    const float ms = elapsed * 1000 + m_elapsedCarry;
    const u32 elapsedMs = ms > 0 ? (u32)ms : 0;
    m_elapsedCarry = ms > 0 ? ms - (float)elapsedMs : 0;
    m_nowMs += elapsedMs;
    UpdatePings(view, elapsed);
    UpdateFlags(view);
    UpdateSend(elapsedMs);
    BuildMesh(view, elapsed);
}

// Works in two passes. The first ages the knots, drops expired ones and gathers projected points,
// intensities and a knot count per stroke; the second turns each stroke into a ribbon. The arrays
// are flat, so the counts are what separates one stroke from the next.
void CompassCanvas::BuildMesh(const CompassView &view, float elapsed) {
    m_points.Truncate(0);
    m_intensities.Truncate(0);
    m_strokeColors.Truncate(0);
    m_strokeKnotCounts.Truncate(0);
    for (CompassStroke *stroke = m_strokes.Head(); stroke;) {
        // Read first, because RemoveStroke below may delete the current stroke.
        CompassStroke *next = m_strokes.Next(stroke);
        u32 n = 0;
        for (u32 index = 0; index < stroke->knots.Count();) {
            CompassKnot &knot = stroke->knots[index];
            knot.age += elapsed;
            if (knot.age > COMPASS_KNOT_LIFE) {
                // Knots are added at the end and age together, so the oldest is in front and only
                // the front can expire. The index stays put as the rest move down.
                ASSERTMSG(!index, "!index");
                stroke->knots.DeleteOrdered(index);
                continue;
            }
            float p[2];
            if (!CompassProject(view, m_rect, knot.x, knot.y, COMPASS_PING_RING, p))
                CompassClampToRing(m_rect, COMPASS_PING_RING, p);
            float intensity;
            // A knot of another owner with its stamp ahead fades in over one interval, and is
            // below 0, later raised to 0, before that. After it the knot fades by the square of
            // its age: 0.75 at half its life.
            if (stroke->owner != 0 && m_nowMs < knot.stamp)
                intensity = 1 - (float)(knot.stamp - m_nowMs) / COMPASS_KNOT_INTERVAL;
            else
                intensity = 1 - (knot.age / COMPASS_KNOT_LIFE) * (knot.age / COMPASS_KNOT_LIFE);
            m_points.Add(p[0]);
            m_points.Add(p[1]);
            m_intensities.Add(std::max(intensity, 0.0f));
            ++n;
            ++index;
        }
        // One knot makes no line, so its point is taken back; otherwise the arrays and the counts
        // would disagree.
        if (n == 1) {
            m_points.Truncate(m_points.Count() - 2);
            m_intensities.Pop();
        } else if (n >= 2) {
            m_strokeColors.Add(stroke->color);
            m_strokeKnotCounts.Add(n);
        }
        if (!stroke->knots.Count()) RemoveStroke(stroke);
        stroke = next;
    }

    const u32 points = m_intensities.Count(), strokes = m_strokeColors.Count();
    ASSERTMSG(m_intensities.Count() * 2 == m_points.Count(), "m_intensities.Count() == m_points.Count()");
    // A stroke of k points has 4 cross-sections for each of its k - 1 segments plus a last one, so
    // 4k - 3, with two vertices each. Each segment gives 4 quads of 6 indices. Three points make
    // 18 vertices and 48 indices. The steps in the loop below must agree with this.
    m_vertexCount = 2 * (4 * points - 3 * strokes);
    m_indexCount = 24 * (points - strokes);
    // Tested after the first pass, so strokes still age and expire without a dynaset.
    if (!m_strokeDyn) return;
    if (!points) {
        GrDynasetLockVertices(m_strokeDyn, 0);
        GrDynasetUnlockVertices(m_strokeDyn, GrVec3{INF, INF, INF}, GrVec3{INF, INF, INF});
        GrDynasetSetIndices(m_strokeDyn, 0, nullptr);
        return;
    }
    StrokeVertex *vb = (StrokeVertex *)GrDynasetLockVertices(m_strokeDyn, m_vertexCount);
    StrokeVertex *const vbTerm = vb + m_vertexCount;
    u16 *ib = GrDynasetLockIndices(m_strokeDyn, m_indexCount);
    u16 *const ibTerm = ib + m_indexCount;
    u32 vertex = 0, first = 0;
    for (u32 s = 0; s < strokes; ++s) {
        const u32 count = m_strokeKnotCounts[s];
        ASSERTMSG(count >= 2, "knotCount >= 2");
        const float *pts = m_points.Ptr() + 2 * first;
        const float *intensity = m_intensities.Ptr() + first;
        // Carried from one cross-section to the next. Where the curve has no direction, as with
        // the two equal knots of a new stroke, the last normal is used again, or this one at the
        // start.
        float normal[2] = {0, 1};
        bool started = false;
        for (u32 i = 0; i < count; ++i) {
            // Neighbours past either end are replaced by the end point itself. The last point gets
            // a single step, which closes the ribbon.
            const u32 i0 = i ? i - 1 : 0, i2 = std::min(i + 1, count - 1), i3 = std::min(i + 2, count - 1);
            const u32 steps = i + 1 < count ? 4 : 1;
            for (u32 step = 0; step < steps; ++step) {
                const float t = 0.25f * (float)step;
                float q[2], d[2];
                for (u32 c = 0; c < 2; ++c) {
                    const float p0 = pts[2 * i0 + c], p1 = pts[2 * i + c], p2 = pts[2 * i2 + c],
                                p3 = pts[2 * i3 + c];
                    // A Catmull-Rom spline, which passes through the knots themselves: t 0 gives
                    // p1 and t 1 would give p2. d is its derivative and serves for the normal.
                    const float a = 2 * p0 - 5 * p1 + 4 * p2 - p3, b = -p0 + 3 * p1 - 3 * p2 + p3;
                    q[c] = 0.5f * (2 * p1 + (p2 - p0) * t + a * t * t + b * t * t * t);
                    d[c] = 0.5f * ((p2 - p0) + 2 * a * t + 3 * b * t * t);
                }
                float n[2] = {-d[1], d[0]};
                if (CompassNormalize(n)) {
                    // A normal that points against the previous one is turned round, so the
                    // ribbon's two edges don't cross.
                    if (started && n[0] * normal[0] + n[1] * normal[1] < 0) {
                        n[0] = -n[0];
                        n[1] = -n[1];
                    }
                    normal[0] = n[0];
                    normal[1] = n[1];
                }
                started = true;
                const u32 color = WithAlpha(m_strokeColors[s], intensity[i] * 255);
                // The texture's v is 0 at the first cross-section, 0.5 at the last and 0.25
                // between them, so the ends have their own part of the texture.
                const float v = step ? 0.25f : (i == 0 ? 0.0f : (i + 1 == count ? 0.5f : 0.25f));
                ASSERTMSG(vb + 2 <= vbTerm, "vb < vbTerm");
                *vb++ = {q[0] - normal[0] * STROKE_HALF_WIDTH,
                         q[1] - normal[1] * STROKE_HALF_WIDTH,
                         0,
                         color,
                         0,
                         v};
                *vb++ = {q[0] + normal[0] * STROKE_HALF_WIDTH,
                         q[1] + normal[1] * STROKE_HALF_WIDTH,
                         0,
                         color,
                         0.5f,
                         v};
                // The first cross-section has nothing before it, which also keeps separate strokes
                // unconnected. Each later one joins the pair before it: the second gives a = 0 and
                // the triangles 0, 2, 1 and 1, 2, 3.
                if (i || step) {
                    ASSERTMSG(ib + 6 <= ibTerm, "ib < ibTerm");
                    const u16 a = (u16)(vertex - 2);
                    *ib++ = a;
                    *ib++ = (u16)(a + 2);
                    *ib++ = (u16)(a + 1);
                    *ib++ = (u16)(a + 1);
                    *ib++ = (u16)(a + 2);
                    *ib++ = (u16)(a + 3);
                }
                vertex += 2;
            }
        }
        first += count;
    }
    ASSERTMSG(vb == vbTerm, "vb < vbTerm");
    ASSERTMSG(ib == ibTerm, "ib < ibTerm");
    const float w = m_rect.x1 - m_rect.x0, h = m_rect.y1 - m_rect.y0;
    // The bounds cover the whole rect, and at least 256 a side, rather than the ribbon's true
    // extent.
    GrDynasetUnlockVertices(m_strokeDyn, GrVec3{0, 0, 0},
                            GrVec3{std::max(BOUNDS, w), std::max(BOUNDS, h), BOUNDS});
    GrDynasetUnlockIndices(m_strokeDyn);
}
