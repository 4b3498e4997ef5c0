// The pose: once a frame the skeleton's nodes are walked in file order on the world transform stack, each
// node's transform taken from one channel, from two blended channels or from its node overrides, and
// written to the instance's transform slots. On the way the action points are placed with the models
// linked there, the geometry's lights and its cloud and streak emitters; last the texture animations write
// the texture transforms.
#include "base/core/assert.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlkeys.h"
#include "engine/model/model.h"

#include <cstring>

u32 s_modelClock = 0;

namespace {

constexpr u32 W = GR_TRANSFORM_WORLD;
constexpr u32 TEXTURE_ANIM_FLAG_CLOCK = 0x08000000;     // loops on the model clock
constexpr u32 TEXTURE_ANIM_FLAG_RECENTRED = 0x20000000; // re-centred for texture space by the build

// A node's key block: three u16 counts, then the translation (vectors), rotation (quaternions) and scale
// (vectors) tracks, each its times and then its values.
struct NodeTracks {
    u32 count[3];
    const u8 *track[3];
};
NodeTracks Tracks(const MdlNodeRecord &node) {
    NodeTracks t;
    const u8 *p = node.keys;
    for (u32 i = 0; i < 3; ++i) t.count[i] = MdlGetU16(p + 2 * i);
    t.track[0] = p + 6;
    t.track[1] = t.track[0] + 16 * t.count[0];
    t.track[2] = t.track[1] + 20 * t.count[1];
    return t;
}
// A texture animation's key block: two u16 counts, the translation and the scale tracks.
struct TextureTracks {
    u32 count[2];
    const u8 *track[2];
};
TextureTracks Tracks(const MdlTextureAnimRecord &anim) {
    TextureTracks t;
    t.count[0] = MdlGetU16(anim.keys);
    t.count[1] = MdlGetU16(anim.keys + 2);
    t.track[0] = anim.keys + 4;
    t.track[1] = t.track[0] + 16 * t.count[0];
    return t;
}

GrVec3 Add(const GrVec3 &a, const GrVec3 &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
GrVec3 Scaled(const GrVec3 &a, f32 s) {
    return {a.x * s, a.y * s, a.z * s};
}
GrVec3 Pivot(const MdlNodeRecord &node) {
    return {node.pivot[0], node.pivot[1], node.pivot[2]};
}

// The rotation a billboard node faces with: the rotation of the world matrix is dropped (its axis scales
// and translation stay) and the top view's rotation put in its place.
void Billboard(u32 flags) {
    if (!(flags & (MDL_NODE_FLAG_BILLBOARD | MDL_NODE_FLAG_BILLBOARD_VERTICAL))) return;
    GrTransformStrip(W, GR_STRIP_ROTATION);
    const ModelView &view = ModelGetView();
    const f32(*rows)[4] = (flags & MDL_NODE_FLAG_BILLBOARD_VERTICAL) ? view.vertical : view.camera;
    GrTransformMultiply(W, rows[0], rows[1], rows[2]);
}

void Rotate(const MdlQuat &q, const GrVec3 &p) {
    f32 m[3][4];
    QuatToMatrix(q, p, m);
    GrTransformMultiply(W, m[0], m[1], m[2]);
}

GrVec3 WorldPoint(const GrVec3 &p) {
    GrVec3 out = p;
    GrTransformPoints(W, false, 1, &out);
    return out;
}
GrVec3 WorldVector(const GrVec3 &v) {
    GrVec3 out = v;
    GrTransformVectors(W, false, 1, &out);
    return out;
}

} // namespace

CModelSkel *CModel::SequenceSkeleton(u32 sequence) const {
    const MdlSkelContents &c = m_skel->m_contents;
    if (sequence >= c.sequenceCount) return nullptr;
    const u32 lineage = c.sequences[sequence].skelIndex;
    if (!lineage) return m_skel;
    return lineage <= c.lineageCount ? c.lineage[lineage - 1] : nullptr;
}

void CModel::EvalNode(i32 time, const MdlNodeRecord &node) {
    const NodeTracks t = Tracks(node);
    GrVec3 p = Pivot(node);
    if (t.count[0]) p = Add(p, TrackVec3(t.track[0], t.count[0], time));
    if (t.count[1])
        Rotate(TrackQuat(t.track[1], t.count[1], time), p);
    else
        GrTransformTranslate(W, p);
    Billboard(node.flags);
    if (t.count[2]) GrTransformScaleXyz(W, TrackVec3(t.track[2], t.count[2], time));
}

void CModel::EvalNodeBlended(i32 timeA, i32 timeB, f32 weight, const MdlNodeRecord &a,
                             const MdlNodeRecord &b) {
    const NodeTracks ta = Tracks(a), tb = Tracks(b);
    GrVec3 p = Pivot(a);
    if (ta.count[0]) p = Add(p, Scaled(TrackVec3(ta.track[0], ta.count[0], timeA), 1.0f - weight));
    if (tb.count[0]) p = Add(p, Scaled(TrackVec3(tb.track[0], tb.count[0], timeB), weight));
    if (ta.count[1] || tb.count[1]) {
        MdlQuat qa = {0, 0, 0, 1}, qb = {0, 0, 0, 1};
        if (ta.count[1]) qa = TrackQuat(ta.track[1], ta.count[1], timeA);
        if (tb.count[1]) qb = TrackQuat(tb.track[1], tb.count[1], timeB);
        Rotate(QuatNlerp(qa, qb, weight), p);
    } else {
        GrTransformTranslate(W, p);
    }
    Billboard(a.flags);
    if (ta.count[2] || tb.count[2]) {
        GrVec3 sa = {1, 1, 1}, sb = {1, 1, 1};
        if (ta.count[2]) sa = TrackVec3(ta.track[2], ta.count[2], timeA);
        if (tb.count[2]) sb = TrackVec3(tb.track[2], tb.count[2], timeB);
        GrTransformScaleXyz(W, Add(Scaled(sa, 1.0f - weight), Scaled(sb, weight)));
    }
}

void CModel::EvalNodeOverrides(u32 node, u32 *cursor) {
    const CModelSkel *skel1 = SequenceSkeleton(m_channels[0].sequence);
    const MdlNodeRecord &a = skel1->m_contents.nodes[node];
    for (; *cursor < m_nodeOverrides.Count() && m_nodeOverrides[*cursor].node == node; ++*cursor) {
        const MdlNodeOverride &o = m_nodeOverrides[*cursor];
        const CModelSkel *skel = SequenceSkeleton(o.channel.sequence);
        ASSERTMSG(skel, "skel1&&skel2");
        EvalNodeBlended((i32)m_channels[0].time, (i32)o.channel.time, o.weight, a,
                        skel->m_contents.nodes[node]);
    }
}

void CModel::UpdateActionPoints(u32 count, u32 *point, u32 *emitter, u32 *streakEmitter) {
    const MdlSkelContents &s = m_skel->m_contents;
    const MdlGeomContents &g = m_geom->m_contents;
    for (u32 k = 0; k < count; ++k, ++*point) {
        const u32 a = *point;
        const u8 *record = s.actionPoints + MDL_ACTION_POINT_BYTES * a;
        const GrVec3 local = {MdlGetF32(record + 4), MdlGetF32(record + 8), MdlGetF32(record + 12)};
        MdlActionPointState &state = m_actionPoints[a];
        // Linked models: drawn through this instance, or placed in the world.
        for (u32 i = 0; state.links && i < state.links->Count(); ++i) {
            CModel *linked = (*state.links)[i];
            if (!(linked->m_flags & MODEL_FLAG_IMPOSTOR_PLACED)) {
                GrTransformPush(W);
                GrTransformTranslate(W, local);
                if (linked->m_grModel) GrModelSetTransform(linked->m_grModel, 0);
                GrTransformPop(W, 1);
                linked->m_position = local;
            } else {
                linked->m_position = WorldPoint(local);
                linked->m_forward = WorldVector({0, 1, 0});
                linked->m_up = WorldVector({0, 0, -1});
                linked->m_flags |= MODEL_FLAG_MOVED | MODEL_FLAG_AXES;
                g_mdlImpostorSeam.Get()->move(linked->m_impostorId, linked->m_position, linked->m_forward,
                                              linked->m_up);
            }
        }
        state.position = WorldPoint(local);
        // Cloud emitters on this point, in the frame of the transform slot their cloud is drawn with.
        for (; *emitter < g.cloudTrackCount; ++*emitter) {
            const u8 *track = g.clouds + MDL_CLOUD_BYTES * g.cloudCount + MDL_CLOUD_TRACK_BYTES * *emitter;
            if (track[MDL_CLOUD_TRACK_OFS_SORT_KEY] != a) break;
            const u32 cloud = g.cloudTrackCloud[*emitter];
            const i32 node = (i32)MdlGetU32(g.clouds + MDL_CLOUD_BYTES * cloud + MDL_CLOUD_OFS_NODE);
            GrTransformPush(W);
            GrTransformTranslate(W, local);
            GrTransformPush(W);
            const u32 slot = node < 0 ? g.rootNode : 0;
            if (slot < GrModelGetObject(m_grModel)->m_combiner.m_worldToCombined.Count())
                GrModelLoadTransform(m_grModel, slot);
            else
                GrTransformIdentity(W);
            GrTransformPopRelative(W);
            if (cloud < m_clouds.Count())
                GrCloudSetEmitterTransform(m_clouds[cloud], g.cloudTrackPosition[*emitter]);
            GrTransformPop(W, 1);
        }
        // Streak emitters on this point: their offset and direction in the world.
        for (; *streakEmitter < g.streakEmitterCount; ++*streakEmitter) {
            const u8 *r = g.streakEmitters + MDL_STREAK_EMITTER_BYTES * *streakEmitter;
            if (MdlGetU32(r + MDL_STREAK_EMITTER_OFS_ACTION_POINT) != a) break;
            GrVec3 v[2] = {{MdlGetF32(r + 44), MdlGetF32(r + 48), MdlGetF32(r + 52)},
                           {MdlGetF32(r + 56), MdlGetF32(r + 60), MdlGetF32(r + 64)}};
            GrTransformVectors(W, false, 2, v);
            if (*streakEmitter < m_streakEmitterSlots.Count()) {
                m_streakEmitterSlots[*streakEmitter].offset = v[0];
                m_streakEmitterSlots[*streakEmitter].direction = v[1];
            }
        }
        state.direction = WorldVector({0, 1, 0});
    }
}

void CModel::EvalTextureAnimBlended(const MdlTextureAnimRecord &anim, i32 timeA, i32 timeB, f32 weight) {
    const TextureTracks t = Tracks(anim);
    GrVec3 p = {MdlGetF32(anim.record), MdlGetF32(anim.record + 4), MdlGetF32(anim.record + 8)};
    if (t.count[0]) {
        p = Add(p, Scaled(TrackVec3(t.track[0], t.count[0], timeA), 1.0f - weight));
        p = Add(p, Scaled(TrackVec3(t.track[0], t.count[0], timeB), weight));
    }
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, p);
    if (t.count[1]) {
        const GrVec3 sa = TrackVec3(t.track[1], t.count[1], timeA),
                     sb = TrackVec3(t.track[1], t.count[1], timeB);
        GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, Add(Scaled(sa, 1.0f - weight), Scaled(sb, weight)));
    }
}

void CModel::AnimateSkeleton(f32 weight) {
    const MdlSkelContents &own = m_skel->m_contents;
    CModelSkel *skel1 = SequenceSkeleton(m_channels[0].sequence);
    CModelSkel *skel2 = weight != 0 ? SequenceSkeleton(m_channels[1].sequence) : skel1;
    ASSERTMSG(skel1 && skel2, "skel1&&skel2");
    if (m_streakEmitterSlots.Count() < m_geom->m_contents.streakEmitterCount) {
        const u32 old = m_streakEmitterSlots.Count(), count = m_geom->m_contents.streakEmitterCount;
        m_streakEmitterSlots.SetCount(count);
        memset(m_streakEmitterSlots.Ptr() + old, 0, sizeof(MdlStreakEmitterSlot) * (count - old));
    }

    const u32 slots = GrModelGetObject(m_grModel)->m_combiner.m_worldToCombined.Count();
    const u32 effectSlots =
        m_grEffectModel ? GrModelGetObject(m_grEffectModel)->m_combiner.m_worldToCombined.Count() : 0;
    const i32 timeA = (i32)m_channels[0].time, timeB = (i32)m_channels[1].time;
    u32 slot = 0, point = 0, emitter = 0, streakEmitter = 0, light = 0, cursor = 0;
    // The walk's own depth on the stack: a level count never pops below the walk's start.
    u32 depth = 0;
    for (u32 i = 0; i < own.nodeCount; ++i) {
        const MdlNodeRecord &n1 = skel1->m_contents.nodes[i];
        const MdlNodeRecord &n2 = skel2->m_contents.nodes[i];
        u32 up = n1.flags & MDL_NODE_FLAG_LEVEL_MASK;
        if (up > depth + 1) up = depth + 1;
        GrTransformPushPop(W, up);
        depth = depth + 1 - up;

        if (cursor < m_nodeOverrides.Count() && m_nodeOverrides[cursor].node == i)
            EvalNodeOverrides(i, &cursor);
        else if (weight == 0)
            EvalNode(timeA, n1);
        else
            EvalNodeBlended(timeA, timeB, weight, n1, n2);

        if ((n1.flags & MDL_NODE_FLAG_LIGHT) && light < m_lights.Count()) {
            // Lights are placed in the node's pivot frame: a directional one turns, any other moves.
            const u8 *r = m_geom->m_contents.lights + MDL_LIGHT_BYTES * light;
            const GrVec3 v = {MdlGetF32(r + 16), MdlGetF32(r + 20), MdlGetF32(r + 24)};
            if (r[0] == 1)
                GrLightSetDirection(m_lights[light], v, true);
            else
                GrLightSetPosition(m_lights[light], v, true);
        }
        if (n1.flags & MDL_NODE_FLAG_LIGHT) ++light;
        if (const u32 points =
                (n1.flags & MDL_NODE_FLAG_ACTION_POINT_MASK) >> MDL_NODE_FLAG_ACTION_POINT_SHIFT)
            UpdateActionPoints(points, &point, &emitter, &streakEmitter);

        const GrVec3 pivot = Pivot(n1);
        GrTransformTranslate(W, {-pivot.x, -pivot.y, -pivot.z});
        if (!(n1.flags & MDL_NODE_FLAG_SLOTLESS)) {
            // Nodes past the geometry's last transform move nothing drawn.
            if (slot < slots) GrModelSetTransform(m_grModel, slot);
            if (m_grEffectModel && (m_flags & MODEL_FLAG_EFFECT_MODEL_BONES) && slot < effectSlots)
                GrModelSetTransform(m_grEffectModel, slot);
            ++slot;
        }
    }
    // Every emitter on a point the nodes carry was met; emitters on points no node carries (the build lets
    // them through: they name points that exist) are not placed.
    const MdlGeomContents &g = m_geom->m_contents;
    ASSERTMSG(emitter == g.cloudTrackCount ||
                  g.clouds[MDL_CLOUD_BYTES * g.cloudCount + MDL_CLOUD_TRACK_BYTES * emitter +
                           MDL_CLOUD_TRACK_OFS_SORT_KEY] >= point,
              "emitterIndex == m_geom->m_emitterCount");
    ASSERTMSG(streakEmitter == g.streakEmitterCount ||
                  MdlGetU32(g.streakEmitters + MDL_STREAK_EMITTER_BYTES * streakEmitter +
                            MDL_STREAK_EMITTER_OFS_ACTION_POINT) >= point,
              "streakEmitterIndex == m_geom->m_streakCount");
    // Back to where the walk started (for consistent content this is the skeleton's final depth byte).
    GrTransformPop(W, depth);

    for (u32 k = 0; k < own.textureAnimCount; ++k) {
        const MdlTextureAnimRecord &anim = own.textureAnims[k];
        const TextureTracks t = Tracks(anim);
        const u32 flags = MdlGetU32(anim.record + 12);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        i32 time = timeA;
        if (flags & TEXTURE_ANIM_FLAG_CLOCK) {
            i32 period = 0;
            for (u32 i = 0; i < 2; ++i)
                if (t.count[i]) {
                    const i32 lastKey = (i32)MdlGetU32(t.track[i] + 4 * (t.count[i] - 1));
                    if (lastKey > period) period = lastKey;
                }
            time = period > 0 ? (i32)(s_modelClock % (u32)period) : 0;
        }
        if (!(flags & TEXTURE_ANIM_FLAG_CLOCK) && (i32)weight != 0) {
            EvalTextureAnimBlended(anim, timeA, timeB, weight);
        } else {
            GrVec3 p = {MdlGetF32(anim.record), MdlGetF32(anim.record + 4), MdlGetF32(anim.record + 8)};
            if (t.count[0]) p = Add(p, TrackVec3(t.track[0], t.count[0], time));
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, p);
            if (t.count[1])
                GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, TrackVec3(t.track[1], t.count[1], time));
        }
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {-0.5f, -0.5f, 0});
        if (flags & TEXTURE_ANIM_FLAG_RECENTRED) {
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, {0.5f, 0.5f, 0});
            GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, {0.5f, -0.5f, 1.0f});
        }
        GrModelSetTextureTransform(m_grModel, k);
    }
}
