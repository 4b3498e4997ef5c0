/*
 * Pulls position, direction and velocity of one simulated agent into its visual record and pushes
 * the results on to a model, a ground marker and the label messages. Update runs the chain for a
 * frame: turn, move, find the ground, orient and place the model, then test nearness. The flag
 * word is the shared state: AvAgentSetFlags compares old and new bits and from them derives
 * marker, highlight and label, so bits that affect those must go through it. Fading and picking
 * work from the opacity and cylinder kept in the record. World z grows downward here, so "up" is
 * (0, 0, -1) and a head lies at a smaller z than the feet.
 */
#include "game/agentview/avagent.h"

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avselect.h"
#include "game/agentview/avseam.h"
#include "game/agentview/avseq.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constcolor.h"
#include "game/gamemsg.h"

#include <cmath>
#include <limits>

namespace {

constexpr f32 ONE_DEGREE = 0.017453292f;
constexpr f32 TURN_RATE = 6.3661976f; // 20 / pi per second
// Radians per second. It takes over from TURN_RATE once less than 5 / 6.366 = 0.785 rad (45
// degrees) remains; a purely proportional rate would creep toward the target ever more slowly.
constexpr f32 MIN_TURN_RATE = 5.0f;
// The bits that show a label at any distance: HOVER_CANDIDATE 0x8, HOVER 0x10, TARGET 0x80,
// SECOND_TARGET 0x100 and FILTER_A 0x400.
constexpr u32 LABEL_FLAGS = 0x598;

GrVec3 Cross(const GrVec3 &a, const GrVec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged, which avoids a division by zero.
GrVec3 Normalized(const GrVec3 &v) {
    const f32 length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? GrVec3{v.x / length, v.y / length, v.z / length} : v;
}

// Derives m_forward and m_up from the facing and the cached ground normal; it needs no model. Call
// it before Place, which reads both. The facing must not be (0, 0), because the slope case divides
// by its squared length; the constructor and AvAgentTurn replace such a direction with (1, 0).
void Orient(AvAgent *agent) {
    GrVec3 forward{agent->m_facing[0], agent->m_facing[1], 0};
    GrVec3 up{0, 0, -1};
    const bool alignFile = agent->m_model && (ModelGetClassFlags(agent->m_model) & 0x8);
    if (alignFile || (agent->m_flags & AV_AGENT_FLAG_ALIGN_NORMAL)) {
        const GrVec3 &n = agent->m_groundNormal;
        if (agent->m_flags & AV_AGENT_FLAG_ALIGN_NORMAL) {
            up = n;
        } else {
            // Keeps just the part of the normal that lies along the facing, so the model pitches
            // with a slope but does not roll. With n = (0.6, 0, -0.8), facing (1, 0) gives up =
            // (0.6, 0, -0.8), while facing (0, 1) gives the upright (0, 0, -1).
            const f32 lengthSq = forward.x * forward.x + forward.y * forward.y;
            const f32 along = (forward.x * n.x + forward.y * n.y + forward.z * n.z) / lengthSq;
            up = {along * forward.x, along * forward.y, 0};
            const f32 horizontal = up.x * up.x + up.y * up.y;
            // Restores unit length with the sign that points upward; fmax keeps rounding from
            // putting a negative number under the root.
            up.z = -std::sqrt(std::fmax(0.0f, 1 - horizontal));
        }
    }
    const GrVec3 side{forward.y, -forward.x, 0};
    // Crossing with the side vector makes forward perpendicular to up. For up = (0.6, 0, -0.8) and
    // facing (1, 0) the result is (0.8, 0, 0.6), which runs downhill.
    agent->m_forward = Normalized(Cross(side, up));
    agent->m_up = up;
}

void Place(AvAgent *agent) {
    if (!agent->m_model) return;
    const GrVec3 &f = agent->m_forward, &u = agent->m_up;
    const GrVec3 s = Normalized(Cross(f, u));
    // The two vectors are not axes: they collect the y and the z components of side, forward and
    // up. A level model facing (1, 0) passes (1, 0, 0) and (0, 0, -1).
    ModelSetPositionUp(agent->m_model, agent->m_position, GrVec3{s.y, f.y, u.y}, GrVec3{s.z, f.z, u.z});
}

// Clearing the pointer makes a repeated close harmless, which ApplyMarks relies on when both marks
// go at once.
void MarkerClose(AvAgent *agent) {
    if (!agent->m_marker) return;
    g_avMapSeam.Get()->overlayClose(agent->m_marker);
    agent->m_marker = nullptr;
}

// Closes the old marker first, since the record owns one at most and the new state may ask for
// another style. The new one is positioned at once instead of waiting for the next Update.
void MarkerMake(AvAgent *agent, u32 state) {
    MarkerClose(agent);
    AvMarkerStyle style{0, 2};
    agent->GetMarkerStyle(state, &style);
    agent->m_marker = AvSelectCreateMarker(agent->Radius(), style.art);
    if (!agent->m_marker) return;
    g_avMapSeam.Get()->overlaySetColor(agent->m_marker, style.color);
    g_avMapSeam.Get()->overlayUpdate(agent->m_marker, agent->m_position, agent->m_plane, agent->m_facing);
}

// The marker and highlight changes of the hover and target marks.
void ApplyMarks(AvAgent *agent, u32 oldFlags, u32 newFlags) {
    const u32 changed = oldFlags ^ newFlags;
    // The target marker outranks the hover marker. Losing the target mark while still hovered
    // therefore brings the hover marker back instead of leaving none.
    if (changed & AV_AGENT_FLAG_TARGET) {
        if (newFlags & AV_AGENT_FLAG_TARGET) MarkerMake(agent, 1);
        else if (newFlags & AV_AGENT_FLAG_HOVER) MarkerMake(agent, 0);
        else MarkerClose(agent);
    }
    if (changed & AV_AGENT_FLAG_HOVER) {
        const bool on = newFlags & AV_AGENT_FLAG_HOVER;
        // While the target mark is set, hovering leaves the marker alone and changes the highlight
        // only.
        if (!(newFlags & AV_AGENT_FLAG_TARGET)) {
            if (on) MarkerMake(agent, 0);
            else MarkerClose(agent);
        }
        // The record of the agent being viewed gets a marker but no highlight.
        if (agent->m_model && agent->m_agentId != ManagerGetViewAgent()) {
            if (on) ModelEffectAdd(agent->m_model, 5);
            else ModelEffectRemove(agent->m_model, 5);
        }
    }
}

bool FloatAllowed(const AvAgent *agent) {
    if (!ManagerIsActive() || agent->m_baseOpacity < 2) return false;
    const GrVec3 &eye = ManagerGetCameraEye();
    const f32 dx = agent->m_position.x - eye.x, dy = agent->m_position.y - eye.y,
              dz = agent->m_position.z - eye.z;
    // Compares squares to save a root; a distance of exactly AV_FADE_END still passes.
    return dx * dx + dy * dy + dz * dz <= AV_FADE_END * AV_FADE_END;
}

} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The class has virtual functions and so is not standard-layout, for which offsetof is only
// conditionally supported; hence the silenced warning around these three functions.
i32 AvAgent::PartitionOffset() {
    return (i32)offsetof(AvAgent, m_partition);
}
i32 AvAgent::KindLinkOffset() {
    return (i32)offsetof(AvAgent, m_kindLink);
}
i32 AvAgent::SelectLinkOffset() {
    return (i32)offsetof(AvAgent, m_selectLink);
}
#pragma GCC diagnostic pop

// Tested in order of strength: suspension hides everything, then any LABEL_FLAGS bit shows the
// label, then nearness may. 0x1020 (FILTER_B and NEAR) gives {true, true}, adding HOVER (0x1030)
// gives {true, false}, and adding NO_NEAR_LABEL instead (0x1820) gives {false, false}.
AvLabelState AvAgentLabelRule(u32 flags) {
    if (flags & AV_AGENT_FLAG_SUSPENDED) return {false, false};
    if (flags & LABEL_FLAGS) return {true, false};
    const bool nearOnly = (flags & AV_AGENT_FLAG_FILTER_B) && (flags & AV_AGENT_FLAG_NEAR) &&
                          !(flags & AV_AGENT_FLAG_NO_NEAR_LABEL);
    return {nearOnly, nearOnly};
}

// Hover wins over target here, the reverse of the marker's precedence in ApplyMarks.
i32 AvAgentLabelStyle(u32 flags) {
    if (flags & AV_AGENT_FLAG_HOVER) return -4;
    if (flags & AV_AGENT_FLAG_TARGET) return -5;
    return -6;
}

// The infinite ground key and plane -1 match no real place, so the first AvAgentGroundZ call asks
// the map. The cylinder stays zero until AvAgentSetModel measures a model.
AvAgent::AvAgent(u32 agentId, u32 kind)
    : m_visibleStamp{(u32)-1, (u32)-1}, m_agentId(agentId), m_groundZ(0), m_cylinder{}, m_facingAngle(0),
      m_facing{1, 0}, m_flags(0), m_plane(0), m_model(nullptr), m_groundNormal{0, 0, -1}, m_opacity(255),
      m_baseOpacity(255), m_groundKeyX(std::numeric_limits<f32>::infinity()),
      m_groundKeyY(std::numeric_limits<f32>::infinity()), m_groundKeyPlane((u32)-1), m_position{0, 0, 0},
      m_captureCount(0), m_captureFirst(0), m_scale(1.0f), m_marker(nullptr), m_kind(kind), m_velocity{0, 0, 0},
      m_forward{1, 0, 0}, m_up{0, 0, -1} {
    // A record whose agent the simulation does not hold (not yet or no longer) keeps its own place.
    if (agentId && AgentExists(agentId)) {
        MapPoint point{};
        AgentGetPosition(&point, agentId);
        f32 velocity[2] = {0, 0}, direction[2] = {0, 0};
        AgentGetVelocity(velocity, agentId);
        AgentGetDirection(direction, agentId);
        // Height is left at 0 here; Update or AvAgentSetModel fills it in from the ground.
        if (std::isfinite(point.x) && std::isfinite(point.y)) m_position = {point.x, point.y, 0};
        m_plane = point.plane;
        m_velocity = {velocity[0], velocity[1], 0};
        if (direction[0] == 0 && direction[1] == 0) direction[0] = 1;
        m_facing[0] = direction[0];
        m_facing[1] = direction[1];
        m_facingAngle = std::atan2(direction[1], direction[0]);
        m_forward = {direction[0], direction[1], 0};
    }
    // Set directly, not through AvAgentSetFlags: there is no marker or label to change yet, and a
    // virtual call during base construction would not reach a derived override.
    if (!ManagerIsActive()) m_flags |= AV_AGENT_FLAG_SUSPENDED;
}

// The record must have left the selection list before it is destroyed. The removal message is sent
// here because no later flag change can send it.
AvAgent::~AvAgent() {
    ASSERTMSG(!m_selectLink.IsLinked(), "!m_selectLink.IsLinked()");
    if (m_model) HandleClose(m_model);
    MarkerClose(this);
    if (AvAgentLabelRule(m_flags).shown) FrameBroadcastMessage(UI_MSG_AGENT_LABEL_REMOVED, (void *)(uintptr_t)m_agentId, nullptr);
    m_kindLink.Unlink();
    m_selectLink.Unlink();
    m_dependents.UnlinkAll();
}

void AvAgent::GetMarkerStyle(u32, AvMarkerStyle *style) {
    style->color = 0;
    style->art = 2;
}

void AvAgent::GetLabel(AvLabel *label, u32 extra[5]) {
    *label = {};
    if (extra)
        for (u32 i = 0; i < 5; ++i) extra[i] = 0;
}

u32 AvAgent::MatchFilter(u32 mask, f32 *score) {
    if (score) *score = 0.0f;
    return mask & m_kind;
}

// Turns by a share of the remaining angle. With 1 rad left and 0.05 s the step is 0.05 * 6.366 =
// 0.318 rad; with 0.2 rad left the minimum rate would give 0.25, which is cut to 0.2 so that the
// turn does not overshoot.
bool AvAgentTurn(AvAgent *agent, f32 targetX, f32 targetY, f32 elapsedSeconds) {
    if (targetX == 0 && targetY == 0) targetX = 1;
    if (targetX == agent->m_facing[0] && targetY == agent->m_facing[1]) {
        agent->m_flags &= ~(AV_AGENT_FLAG_TURN_POSITIVE | AV_AGENT_FLAG_TURN_NEGATIVE);
        return false;
    }
    const f32 target = std::atan2(targetY, targetX);
    f32 d = target - agent->m_facingAngle;
    // Wrapping picks the short way round when the two angles lie on either side of the atan2 seam.
    AvWrapAngle(&d);
    if (std::fabs(d) < ONE_DEGREE) {
        // Copies the target exactly. Values rebuilt from cos and sin seldom equal it bit for bit,
        // and the equality test above needs that to end the turn.
        agent->m_facing[0] = targetX;
        agent->m_facing[1] = targetY;
        agent->m_facingAngle = target;
    } else {
        f32 rate = d * TURN_RATE, step;
        if (d > 0) {
            rate = std::fmax(rate, MIN_TURN_RATE);
            step = std::fmin(d, elapsedSeconds * rate);
        } else {
            rate = std::fmin(rate, -MIN_TURN_RATE);
            step = std::fmax(d, elapsedSeconds * rate);
        }
        f32 angle = agent->m_facingAngle + step;
        AvWrapAngle(&angle);
        agent->m_facingAngle = angle;
        agent->m_facing[0] = std::cos(angle);
        agent->m_facing[1] = std::sin(angle);
    }
    agent->m_flags |= d > 0 ? AV_AGENT_FLAG_TURN_POSITIVE : AV_AGENT_FLAG_TURN_NEGATIVE;
    return true;
}

// Position and plane form the cache key, stored on success only, so a failed query at a new place
// is repeated on the next call. On failure the last height and normal stay in use.
f32 AvAgentGroundZ(AvAgent *agent) {
    const bool keyDiffers = agent->m_position.x != agent->m_groundKeyX ||
                            agent->m_position.y != agent->m_groundKeyY || agent->m_plane != agent->m_groundKeyPlane;
    // Off plane 0 a matching key is not enough after a failure: the record may have returned to
    // its old key with NO_GROUND still set.
    if (keyDiffers || (agent->m_plane != 0 && (agent->m_flags & AV_AGENT_FLAG_NO_GROUND))) {
        f32 altitude = 0;
        MathVec3 normal{0, 0, -1};
        const MapPoint point{agent->m_position.x, agent->m_position.y, agent->m_plane, nullptr};
        if (MapIsCreated() && MapQueryAltitude(point, agent->Radius() * 0.25f, &altitude, &normal)) {
            agent->m_groundKeyX = agent->m_position.x;
            agent->m_groundKeyY = agent->m_position.y;
            agent->m_groundKeyPlane = agent->m_plane;
            agent->m_groundNormal = {normal.x, normal.y, normal.z};
            // Lifts the record one unit above the surface, as smaller z is higher: an altitude of
            // -120 gives -121.
            agent->m_groundZ = altitude - 1;
            agent->m_flags &= ~AV_AGENT_FLAG_NO_GROUND;
        } else {
            agent->m_flags |= AV_AGENT_FLAG_NO_GROUND;
        }
    }
    return agent->m_groundZ;
}

// A record whose agent does not exist keeps its place: its own facing serves as the target, which
// also clears the turn bits, and neither movement branch runs.
void AvAgent::Update(f32 elapsedSeconds) {
    const u32 id = m_agentId;
    const bool live = id && AgentExists(id);
    f32 direction[2] = {m_facing[0], m_facing[1]};
    if (live) AgentGetDirection(direction, id);
    const bool turned = AvAgentTurn(this, direction[0], direction[1], elapsedSeconds);
    MapPoint point{m_position.x, m_position.y, m_plane, nullptr};
    if (live) AgentGetPosition(&point, id);
    bool moved = false;
    if (live && std::isfinite(point.x) && std::isfinite(point.y) && (point.x != m_position.x || point.y != m_position.y)) {
        f32 velocity[2] = {0, 0};
        AgentGetVelocity(velocity, id);
        // Averages with the previous value to smooth jumps: from rest, a reported 100 gives 50,
        // then 75.
        m_velocity.x = (m_velocity.x + velocity[0]) * 0.5f;
        m_velocity.y = (m_velocity.y + velocity[1]) * 0.5f;
        m_plane = point.plane;
        m_position.x = point.x;
        m_position.y = point.y;
        moved = true;
    } else if (live && (m_velocity.x != 0 || m_velocity.y != 0 || m_velocity.z != 0 || point.plane != 0)) {
        m_velocity = {0, 0, 0};
        m_plane = point.plane;
        moved = true;
    }
    if (moved) m_position.z = AvAgentGroundZ(this);
    if ((turned || moved) && m_model) {
        Orient(this);
        Place(this);
    }
    const GrVec3 &view = ManagerGetViewPoint();
    const f32 dx = m_position.x - view.x, dy = m_position.y - view.y, dz = m_position.z - view.z;
    const bool isNear = dx * dx + dy * dy + dz * dz < AV_NEAR_DISTANCE * AV_NEAR_DISTANCE;
    // Called on a crossing only; the flag change may show or remove a near-only label.
    if (isNear != ((m_flags & AV_AGENT_FLAG_NEAR) != 0)) AvAgentSetFlags(this, AV_AGENT_FLAG_NEAR, isNear);
    // Comes last so that the marker gets this frame's position, plane and facing.
    if (m_marker) g_avMapSeam.Get()->overlayUpdate(m_marker, m_position, m_plane, m_facing);
}

// A fully faded record cannot be hit. The cylinder runs from the head at z - Height() to the feet
// at z.
bool AvAgent::HitTest(const GrVec3 &origin, const GrVec3 &direction, f32 *distance) {
    if (m_opacity == 0) return false;
    return AvRayHitsCylinder(origin, direction, m_position.x, m_position.y, Radius(), m_position.z - Height(),
                             m_position.z, distance);
}

// Compares the label rule for both flag words and sends one message at most. Going from 0x1000 to
// 0x1020 sends SHOWN with the near colour; going on to 0x1030 sends CHANGED with the normal colour
// and hover style. force skips the no-change test, for content that changed while the flags did
// not.
void AvAgentRefreshLabel(AvAgent *agent, u32 oldFlags, u32 newFlags, bool force) {
    const AvLabelState before = AvAgentLabelRule(oldFlags), after = AvAgentLabelRule(newFlags);
    if (before.shown && !after.shown) {
        FrameBroadcastMessage(UI_MSG_AGENT_LABEL_REMOVED, (void *)(uintptr_t)agent->m_agentId, nullptr);
        return;
    }
    const i32 style = AvAgentLabelStyle(newFlags);
    if (!force && style == AvAgentLabelStyle(oldFlags) && before.shown == after.shown &&
        before.nearOnly == after.nearOnly)
        return;
    AvLabel label{};
    u32 extra[5] = {0, 0, 0, 0, 0};
    // The extra words are requested for a hovered label only; otherwise they are sent as zero.
    agent->GetLabel(&label, (newFlags & AV_AGENT_FLAG_HOVER) ? extra : nullptr);
    if (!label.caption) return;
    const u32 always = (label.always || !after.nearOnly || (newFlags & AV_AGENT_FLAG_TARGET)) ? 1u : 0u;
    GameMsgAgentLabel msg{agent->m_agentId,
                          {always, always},
                          label.caption,
                          style,
                          (after.nearOnly && !(newFlags & AV_AGENT_FLAG_TARGET)) ? label.nearColor : label.color,
                          label.further,
                          (newFlags & AV_AGENT_FLAG_HOVER) ? 0x100u : 0u,
                          {extra[0], extra[2], extra[4]}};
    // msg is a local, so a receiver must copy whatever it keeps.
    FrameBroadcastMessage(!before.shown && after.shown ? UI_MSG_AGENT_LABEL_SHOWN : UI_MSG_AGENT_LABEL_CHANGED, &msg,
                          nullptr);
}

// An unchanged word returns early, which avoids rebuilding the marker and resending the label. The
// new word is stored before the marks and label are refreshed, so overrides called from there see
// the current flags.
void AvAgentSetFlags(AvAgent *agent, u32 bits, bool on) {
    const u32 oldFlags = agent->m_flags;
    const u32 newFlags = on ? oldFlags | bits : oldFlags & ~bits;
    if (newFlags == oldFlags) return;
    agent->m_flags = newFlags;
    ApplyMarks(agent, oldFlags, newFlags);
    AvAgentRefreshLabel(agent, oldFlags, newFlags, false);
}

bool AvAgentIsLabelShown(const AvAgent *agent) {
    return AvAgentLabelRule(agent->m_flags).shown;
}

// Stores a duplicate, so the caller still owns and closes its own handle. Null drops the model but
// leaves the last measured cylinder in place.
void AvAgentSetModel(AvAgent *agent, HModel model) {
    if (agent->m_model) HandleClose(agent->m_model);
    agent->m_model = model ? (HModel)HandleDuplicate(model) : nullptr;
    if (!agent->m_model) return;
    for (u32 i = 0; i < 3; ++i) {
        f32 radius = 0, top = 0, bottom = 0;
        ModelGetBoundingCylinder(agent->m_model, i, &radius, &top, &bottom);
        // Stored already scaled; AvAgentSetScale depends on this when it applies only a ratio.
        agent->m_cylinder[i][0] = radius * agent->m_scale;
        agent->m_cylinder[i][1] = (top - bottom) * agent->m_scale;
    }
    // Radius() sets the size of the ground query, so a new cylinder makes the cached height stale
    // even at the same place.
    agent->m_groundKeyPlane = (u32)-1;
    agent->m_position.z = AvAgentGroundZ(agent);
    Orient(agent);
    Place(agent);
    // AvAgentUpdateFade sends opacity only when the level changes, so a new model must be given
    // the current level here.
    if (agent->m_opacity != 255) ModelSetOpacity(agent->m_model, agent->m_opacity);
}

// Hands the handle to the manager to close later; the record must not close it too. Requires a
// model.
void AvAgentReleaseModel(AvAgent *agent) {
    ASSERTMSG(agent->m_model, "m_model");
    ManagerDeferClose(agent->m_model);
    agent->m_model = nullptr;
}

// Rescales from the current scale, which must therefore never be 0. A radius of 20 at scale 1
// becomes 40 at scale 2, then 10 at scale 0.5 (ratio 0.25).
void AvAgentSetScale(AvAgent *agent, f32 scale, bool applyToModel) {
    if (scale == 0) scale = 1;
    const f32 ratio = scale / agent->m_scale;
    for (auto &pair : agent->m_cylinder) {
        pair[0] *= ratio;
        pair[1] *= ratio;
    }
    agent->m_scale = scale;
    if (applyToModel && agent->m_model) ModelSetScale(agent->m_model, scale);
}

void AvAgentSetBaseOpacity(AvAgent *agent, u32 level) {
    // Clamps before narrowing, as 300 would otherwise wrap to 44. The level reaches the model at
    // the next AvAgentUpdateFade.
    agent->m_baseOpacity = (u8)(level > 255 ? 255 : level);
}
void AvAgentSetKeepOpacity(AvAgent *agent, bool on) {
    // Written directly because neither the marks nor the label depend on this bit.
    agent->m_flags = on ? agent->m_flags | AV_AGENT_FLAG_KEEP_OPACITY : agent->m_flags & ~AV_AGENT_FLAG_KEEP_OPACITY;
}
void AvAgentSetAlignToNormal(AvAgent *agent, bool on) {
    AvAgentSetFlags(agent, AV_AGENT_FLAG_ALIGN_NORMAL, on);
    Orient(agent);
    Place(agent);
}
void AvAgentSetHover(AvAgent *agent, bool on) {
    AvAgentSetFlags(agent, AV_AGENT_FLAG_HOVER, on);
}
void AvAgentSetTargetMark(AvAgent *agent, bool on) {
    AvAgentSetFlags(agent, AV_AGENT_FLAG_TARGET, on);
}
void AvAgentSetSecondTargetMark(AvAgent *agent, bool on) {
    AvAgentSetFlags(agent, AV_AGENT_FLAG_SECOND_TARGET, on);
}

// The z part is not the stored velocity but the gap to the ground divided by 0.1: position -150
// over ground -100 gives -500, which is upward.
void AvAgentGetVelocity(const AvAgent *agent, GrVec3 *out) {
    *out = {agent->m_velocity.x, agent->m_velocity.y, (agent->m_position.z - agent->m_groundZ) / 0.1f};
}

// Without a usable action point the result is the middle of the cylinder, half a height above the
// feet.
void AvAgentGetAttachPoint(const AvAgent *agent, u32 actionPoint, GrVec3 *out) {
    if ((agent->m_flags & AV_AGENT_FLAG_MODEL_PICK) && agent->m_model &&
        AvGetActionPoint(agent->m_model, actionPoint, out))
        return;
    *out = {agent->m_position.x, agent->m_position.y, agent->m_position.z - agent->Height() * 0.5f};
}

// Fades linearly between AV_FADE_START and AV_FADE_END. With a base of 200 at distance 4875 it
// subtracts 125 * 200 / 250 = 100, leaving 100. The model is told only when the level changes.
void AvAgentUpdateFade(AvAgent *agent) {
    const GrVec3 &eye = ManagerGetCameraEye();
    const f32 dx = agent->m_position.x - eye.x, dy = agent->m_position.y - eye.y,
              dz = agent->m_position.z - eye.z;
    const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d > AV_FADE_END) {
        if (agent->m_opacity != 0 && agent->m_model) ModelSetOpacity(agent->m_model, 0);
        agent->m_opacity = 0;
        return;
    }
    i32 level = agent->m_baseOpacity;
    // The cinematic flag replaces the base opacity, not the distance fade, which still applies
    // below.
    if ((ManagerTestFlags(AV_MANAGER_FLAG_CINEMATIC)) && !(agent->m_flags & AV_AGENT_FLAG_KEEP_OPACITY))
        level = 255;
    if (d > AV_FADE_START) {
        level -= (i32)std::lround((d - AV_FADE_START) * (f32)level / (AV_FADE_END - AV_FADE_START));
        if (level < 0) level = 0;
    }
    if ((u32)level != agent->m_opacity) {
        agent->m_opacity = (u8)level;
        if (agent->m_model) ModelSetOpacity(agent->m_model, (u32)level);
    }
}

// Finds where the ray passes closest to the axis in plan, then allows a margin of s * t that
// widens with distance. For origin (0, 0, -50), direction (1, 0, 0), an agent at (100, 30, 0) and
// radius 20, s is 100 and the lateral distance 30: t = 0.2 allows 40 and passes, t = 0.05 allows
// 25 and fails.
bool AvAgentRayNearCylinder(const AvAgent *agent, const GrVec3 &o, const GrVec3 &d, f32 maxS, f32 t) {
    if (agent->m_opacity == 0) return false;
    const f32 denom = -(d.x * d.x + d.y * d.y);
    // A vertical ray has no horizontal course: it passes no cylinder closely.
    if (denom == 0) return false;
    const f32 x = agent->m_position.x, y = agent->m_position.y, z = agent->m_position.z;
    const f32 s = (d.x * (o.x - x) + d.y * (o.y - y)) / denom;
    if (s > maxS) return false;
    const f32 lateral = std::fabs(d.x * (o.y - y) - d.y * (o.x - x)) / -denom;
    if (lateral > agent->Radius() + s * t) return false;
    const f32 height = o.z + s * d.z;
    return height >= z - agent->Height() - s * t && height <= z + s * t;
}

bool AvAgentRayHitsModel(const AvAgent *agent, const TArray<HGrModel> &frameModels, const GrVec3 &origin,
                         const GrVec3 &direction, f32 *distance) {
    if (agent->m_opacity == 0 || !(agent->m_flags & AV_AGENT_FLAG_MODEL_PICK)) return false;
    bool hit = false;
    // The range indexes the frame's shared model list, so frameModels must be the list it was
    // recorded against; the Count check guards the end. The loop goes on after a hit because all
    // the models share *distance.
    for (u32 i = agent->m_captureFirst; i < (u32)agent->m_captureFirst + agent->m_captureCount; ++i)
        if (i < frameModels.Count() && GrModelIntersectRay(frameModels[i], origin, direction, 0.01f, distance, 0))
            hit = true;
    return hit;
}

void AvAgentFloatNumber(AvAgent *agent, u32 kind, const void *text, u32 color, u32 size, u32 further) {
    ASSERTMSG(text, "text");
    if (!FloatAllowed(agent)) return;
    GameMsgAgentFloatNumber msg{agent->m_agentId, kind, text, color, size, further};
    FrameBroadcastMessage(UI_MSG_AGENT_FLOAT_NUMBER, &msg, nullptr);
}

// Sends the same message as AvAgentFloatSkillValue, but with no text and no skill.
void AvAgentFloatValue(AvAgent *agent, i32 number, u32 source, u32 further) {
    if (!FloatAllowed(agent)) return;
    GameMsgAgentFloat msg{agent->m_agentId, further, nullptr, 0, 0, 0, 0, 0, source, number};
    FrameBroadcastMessage(UI_MSG_AGENT_FLOAT_TEXT, &msg, nullptr);
}

void AvAgentFloatSkillValue(AvAgent *agent, u32 skill, i32 number, u32 source, u32 further) {
    if (!FloatAllowed(agent)) return;
    const ConstSkill *row = ConstSkillGet(skill);
    // An unknown skill still sends its number, with null text.
    const void *text = row ? TextEncodeId(row->nameText) : nullptr;
    GameMsgAgentFloat msg{agent->m_agentId, further, text, 0, 7, 0, skill, AvGetSkillTextPref() ? 2u : 1u,
                          source, number};
    FrameBroadcastMessage(UI_MSG_AGENT_FLOAT_TEXT, &msg, nullptr);
}

// Goes out as UI_MSG_AGENT_FLOAT_IMAGE, unlike the two value functions, and carries no number or
// source.
void AvAgentFloatText(AvAgent *agent, const void *text, u32 color, u32 size, u32 further) {
    if (!FloatAllowed(agent)) return;
    GameMsgAgentFloat msg{agent->m_agentId, further, text, color, size, 0, 0, 0, 0, 0};
    FrameBroadcastMessage(UI_MSG_AGENT_FLOAT_IMAGE, &msg, nullptr);
}

// ---- model textures
// ---------------------------------------------------------------------------------------------

bool AvModelShiftTexture(HModel model, u32 blitId, const ConstColorShift *shift) {
    if (!model) return false;
    HGrTexture texture = nullptr;
    ModelGetTexture(model, blitId, &texture, nullptr);
    if (!texture) return false;
    ModelRestoreBlitTexture(model, blitId);
    if (shift) GrTextureAdjustColor(texture, shift->v[0], shift->v[1], shift->v[2], shift->v[3], shift->v[4]);
    ModelSetBlitTexture(model, blitId, texture);
    HandleClose(texture);
    return true;
}

// The null for no team can go straight to AvModelShiftTexture, which then shows the unshifted
// colours.
const ConstColorShift *AvTeamColorShift(u32 teamColor) {
    return teamColor != 0 && teamColor <= COLOR_TEAMS ? ConstColorGetTeamShift(teamColor) : nullptr;
}
