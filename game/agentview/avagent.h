// The base of every agent-view record: the visual counterpart of one simulated agent. It follows the agent's
// position, plane and facing every frame, stands its model on the ground, turns it smoothly, fades it with
// the distance to the camera and keeps the flags that decide whether a name label shows over the agent;
// each change of that label reaches the interface as one UI message. Records are owned by the manager's
// agent table (avmanager.h); derived records (characters, gadgets, items, mannequins, flags) extend the
// virtual operations.
#pragma once

#include "base/core/types.h"

#include <cstddef>
#include "base/rtl/list.h"
#include "engine/gr/grmatrix.h"
#include "engine/model/model.h"
#include "engine/services/partition/partition.h"

// Record kinds (bit masks the default filter tests).
constexpr u32 AV_KIND_CHAR = 219;
constexpr u32 AV_KIND_GADGET = 512;
constexpr u32 AV_KIND_ITEM = 1024;

constexpr u32 AV_AGENT_FLAG_NO_GROUND = 0x1;
constexpr u32 AV_AGENT_FLAG_MODEL_PICK = 0x2;
constexpr u32 AV_AGENT_FLAG_KEEP_OPACITY = 0x4;
constexpr u32 AV_AGENT_FLAG_HOVER_CANDIDATE = 0x8;
constexpr u32 AV_AGENT_FLAG_HOVER = 0x10;
constexpr u32 AV_AGENT_FLAG_NEAR = 0x20;
constexpr u32 AV_AGENT_FLAG_ALIGN_NORMAL = 0x40;
constexpr u32 AV_AGENT_FLAG_TARGET = 0x80;
constexpr u32 AV_AGENT_FLAG_SECOND_TARGET = 0x100;
constexpr u32 AV_AGENT_FLAG_SUSPENDED = 0x200;
constexpr u32 AV_AGENT_FLAG_FILTER_A = 0x400;
constexpr u32 AV_AGENT_FLAG_NO_NEAR_LABEL = 0x800;
constexpr u32 AV_AGENT_FLAG_FILTER_B = 0x1000;
constexpr u32 AV_AGENT_FLAG_TURN_POSITIVE = 0x2000;
constexpr u32 AV_AGENT_FLAG_TURN_NEGATIVE = 0x4000;

// Distances of the label, the fade and the floating messages (world units).
constexpr f32 AV_NEAR_DISTANCE = 1500.0f;
constexpr f32 AV_FADE_START = 4750.0f;
constexpr f32 AV_FADE_END = 5000.0f;

// A selection ring under an agent (a map overlay; null: none).
using HAvMarker = void *;

// What the label rule says for a set of flags.
struct AvLabelState {
    bool shown;
    bool nearOnly;
};
AvLabelState AvAgentLabelRule(u32 flags);
i32 AvAgentLabelStyle(u32 flags);

// The label a record shows: caption (a coded text; null: no label), always flag, colour, colour while shown
// only for being near, one further word; the extra record's first, third and fifth words travel with it.
struct AvLabel {
    const void *caption;
    u32 always;
    u32 color;
    u32 nearColor;
    u32 further;
};
struct AvMarkerStyle {
    u32 color;
    u32 art;
};

// Something that hangs on an agent's record; the record only unlinks it when it goes.
struct AvDependent {
    TLink link;
};

class AvAgent {
public:
    AvAgent(u32 agentId, u32 kind);
    virtual ~AvAgent();
    AvAgent(const AvAgent &) = delete;
    AvAgent &operator=(const AvAgent &) = delete;

    // 0: hover marker, 1: target marker. The base draws a plain ring of colour 0.
    virtual void GetMarkerStyle(u32 state, AvMarkerStyle *style);
    // The base has no label (everything zero); extra may be null.
    virtual void GetLabel(AvLabel *label, u32 extra[5]);
    virtual void Update(f32 elapsedSeconds);
    virtual void FlushPending() {}
    // The ray against the record's cylinder; a hit shortens *distance.
    virtual bool HitTest(const GrVec3 &origin, const GrVec3 &direction, f32 *distance);
    // Appends this frame's models; culled when the partition did not report the record visible.
    virtual bool Render(bool culled, f32 elapsedSeconds, TArray<HGrModel> *models) = 0;
    // The mask and-ed with the kind; the score (a pick penalty) 0.
    virtual u32 MatchFilter(u32 mask, f32 *score);
    virtual void OnTrigger(void *trigger) {}

    // Offsets of the members that lists and the partition link through.
    static i32 PartitionOffset();
    static i32 KindLinkOffset();
    static i32 SelectLinkOffset();

    PartitionEntry m_partition; // the record's place in the manager's partition
    TListDeclare<AvDependent, offsetof(AvDependent, link)> m_dependents;
    u32 m_visibleStamp[2];
    TLink m_kindLink;
    TLink m_selectLink;
    u32 m_agentId;
    f32 m_groundZ;
    f32 m_cylinder[3][2];
    f32 m_facingAngle;
    f32 m_facing[2];
    u32 m_flags;
    u32 m_plane;
    HModel m_model;
    GrVec3 m_groundNormal;
    u8 m_opacity;
    u8 m_baseOpacity;
    f32 m_groundKeyX, m_groundKeyY;
    u32 m_groundKeyPlane;
    GrVec3 m_position;
    u16 m_captureCount, m_captureFirst;
    f32 m_scale;
    HAvMarker m_marker;
    u32 m_kind;
    GrVec3 m_velocity;
    GrVec3 m_forward;
    GrVec3 m_up;

    f32 Radius() const { return m_cylinder[1][0]; }
    f32 Height() const { return m_cylinder[1][1]; }
};

void AvAgentSetFlags(AvAgent *agent, u32 bits, bool on);
void AvAgentRefreshLabel(AvAgent *agent, u32 oldFlags, u32 newFlags, bool force);
bool AvAgentIsLabelShown(const AvAgent *agent);
void AvAgentSetModel(AvAgent *agent, HModel model);
void AvAgentReleaseModel(AvAgent *agent);
void AvAgentSetScale(AvAgent *agent, f32 scale, bool applyToModel);
void AvAgentSetBaseOpacity(AvAgent *agent, u32 level);
void AvAgentSetKeepOpacity(AvAgent *agent, bool on);
void AvAgentSetAlignToNormal(AvAgent *agent, bool on);
void AvAgentSetHover(AvAgent *agent, bool on);
void AvAgentSetTargetMark(AvAgent *agent, bool on);
void AvAgentSetSecondTargetMark(AvAgent *agent, bool on);
void AvAgentGetVelocity(const AvAgent *agent, GrVec3 *out);
void AvAgentGetAttachPoint(const AvAgent *agent, u32 actionPoint, GrVec3 *out);
void AvAgentUpdateFade(AvAgent *agent);
// The turning step toward the simulation's facing (x, y); true when the facing changed.
bool AvAgentTurn(AvAgent *agent, f32 targetX, f32 targetY, f32 elapsedSeconds);
// The cached ground altitude under the record (the map is asked again only when needed).
f32 AvAgentGroundZ(AvAgent *agent);
// Picking's proximity test against the record's cylinder with tolerance factor t.
bool AvAgentRayNearCylinder(const AvAgent *agent, const GrVec3 &origin, const GrVec3 &direction, f32 maxS,
                            f32 t);
// The ray against the models this record added in the last render pass (needs 0x2 and opacity).
bool AvAgentRayHitsModel(const AvAgent *agent, const TArray<HGrModel> &frameModels, const GrVec3 &origin,
                         const GrVec3 &direction, f32 *distance);

// Floating messages over the agent (sent only while active, within 5000 units of the eye and with a base
// opacity of at least 2).
void AvAgentFloatNumber(AvAgent *agent, u32 kind, const void *text, u32 color, u32 size, u32 further);
void AvAgentFloatValue(AvAgent *agent, i32 number, u32 source, u32 further);
void AvAgentFloatSkillValue(AvAgent *agent, u32 skill, i32 number, u32 source, u32 further);
void AvAgentFloatText(AvAgent *agent, const void *text, u32 color, u32 size, u32 further);

// Model textures: the instance's texture of the blit id shows the file's colours shifted by the colour
// shift (null: the file's own), and the model takes it back so that its materials show the change. False
// when the model has no texture of that blit id.
struct ConstColorShift;
bool AvModelShiftTexture(HModel model, u32 blitId, const ConstColorShift *shift);
// The shift of a team colour (1 to 7), or null for any other value (no team).
const ConstColorShift *AvTeamColorShift(u32 teamColor);
