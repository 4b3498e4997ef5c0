// The animated effects of an instance, stepped each frame after the pose: submodel colours and material
// constants driven by keyed tracks, visibility tracks, clouds, cloths, lightnings, streaks and key-track
// lights. The graphics objects are the instance's own (built with it); this file only feeds them.
#include "base/core/assert.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlkeys.h"
#include "engine/model/mdlload.h"
#include "engine/model/model.h"

namespace {

constexpr u32 W = GR_TRANSFORM_WORLD;
// Clouds step once this many ticks have gathered.
constexpr i32 CLOUD_STEP_TICKS = 500;
// One tick is 10 microseconds, so a cloud step covers at least 5 milliseconds.
constexpr f32 SECONDS_PER_TICK = 0.00001f;
constexpr f32 CLOTH_GRAVITY = 980.0f;
// Material flags: texture-animated (clouds and lightnings animate their own colour); the colour track
// follows the first channel's time.
constexpr u32 MATERIAL_FLAG_CHANNEL_TIME = 0x4;
// Animated constant flags: follow the first channel's time.
constexpr u32 CONSTANT_FLAG_CHANNEL_TIME = 0x1;
// Indices into the skeleton's keyedTracks. AnimateConstants reads tracks from lists other than
// these three as four-component vectors.
constexpr u32 KEYED_COLOR = 0, KEYED_FLOAT = 2, KEYED_BYTE = 3;
// One bit of m_visMask per track, so a larger limit would need a wider mask.
constexpr u32 MAX_VISIBILITY_TRACKS = 32;
constexpr u32 MAX_CLOUD_TRACKS = 256;

// Shared by all instances: clouds and cloths of each model read it as they step.
GrVec3 s_wind = {0, 0, 0};

// Keyed track records: {key, key count, key times, values}.
u32 KeyCount(const u8 *record) {
    return MdlGetU32(record + 4);
}
const u8 *KeyTrack(const u8 *record) {
    return record + 8;
}

// The time of a track that loops on the model clock: the clock modulo the track's span (0 without one).
i32 LoopTime(const u8 *record) {
    const u32 n = KeyCount(record);
    if (!n) return 0;
    const i32 first = (i32)MdlGetU32(record + 8), last = (i32)MdlGetU32(record + 8 + 4 * (n - 1));
    const i32 span = last - first;
    // With key times 100 to 600 and the clock at 1250, the span is 500 and the result 250. A
    // single key has span 0, and the test keeps that from becoming a modulo by zero.
    return span > 0 ? (i32)(s_modelClock % (u32)span) : 0;
}

i32 TrackTime(const u8 *record, bool channelTime, i32 time) {
    return channelTime ? time : LoopTime(record);
}

// A material's flags word and colour track index (1-based, 0 none).
void MaterialInfo(const MdlGeomContents &c, u32 index, u32 *flags, u32 *colorTrack) {
    // Material indices run through both tables in turn: with 5 records in the first, index 7 is
    // entry 2 of the second.
    if (index < c.materialCount) {
        const MdlMaterialRecord &r = ((const MdlMaterialRecord *)c.materials)[index];
        *flags = r.blendState;
        *colorTrack = r.colorTrack;
    } else {
        ASSERTMSG(index - c.materialCount < c.materialCount2, "mtlIndex < mtlCount");
        const MdlMaterial2Record &r = ((const MdlMaterial2Record *)c.materials2)[index - c.materialCount];
        *flags = r.blendState;
        *colorTrack = r.colorTrack;
    }
}

// Scratch arrays of the frame (game-logic thread only): no allocation once they have grown.
TArray<u32> s_materials{32};
TArray<GrVec4> s_constantValues{16};

} // namespace

// Wind counts less the heavier the cloth, while the gravity term grows with mass: wind (10, 0, 0)
// and mass 2 give (5, 0, 1960). Mass is a divisor and must not be zero.
GrVec3 MdlClothForce(const GrVec3 &wind, f32 mass) {
    return {wind.x / mass, wind.y / mass, wind.z / mass + CLOTH_GRAVITY * mass};
}

void ModelSetWind(const GrVec3 &wind) {
    s_wind = wind;
}

// Hands out a reference to the shared value, so a caller that keeps it sees later ModelSetWind
// calls.
const GrVec3 &MdlGetWind() {
    return s_wind;
}

// The colour of a colour track of the skeleton as 0xAARRGGBB; without colour tracks white with the alpha
// factor.
u32 SkelEvalColorTrack(const CModelSkel *skel, u32 track, u32 mtlFlags, i32 time, f32 alpha) {
    const MdlRecordList &list = skel->m_contents.keyedTracks[KEYED_COLOR];
    // The alpha factor is cut, not rounded: 0.5 gives 127 and so 0x7FFFFFFF.
    if (!list.count) return ((u32)(alpha * 255.0f) << 24) | 0xFFFFFF;
    // Track numbers are 1-based and 0 means none, so callers must sort out 0 first, as
    // AnimateColors does. Only a skeleton without colour tracks accepts any number.
    ASSERTMSG(track && track <= list.count, "track <= colorTrackCount");
    const u8 *record = list.records[track - 1];
    const i32 t = TrackTime(record, mtlFlags & MATERIAL_FLAG_CHANNEL_TIME, time);
    return TrackColor(KeyTrack(record), KeyCount(record), t, alpha);
}

// Visibility has to come before clouds and lightnings: it sets m_cloudsHidden and the valid marks
// of action points, which they read in the same frame.
void CModel::AnimateEffects(i32 ticks, bool switchAllowed) {
    AnimateColors();
    AnimateConstants();
    AnimateVisibility();
    if (m_clouds.Count()) {
        if (AnimateClouds(ticks))
            m_flags |= MODEL_FLAG_CLOUDS_ALIVE;
        else
            m_flags &= ~MODEL_FLAG_CLOUDS_ALIVE;
    }
    AnimateCloths(ticks, switchAllowed);
    AnimateLightnings(ticks);
    AnimateStreaks(ticks);
    AnimateLights();
}

void CModel::AnimateColors() {
    if (!(m_flags & (MODEL_FLAG_KEYED_TRACKS | MODEL_FLAG_RESEND_COLORS))) return;
    const f32 alpha = (f32)m_opacity * 0.003921569f;
    // Packs opacity and the fourth instance parameter as 0xAARRGGBB: opacity 128 with (1, 0.5, 0)
    // gives 0x80FF7F00. The components must stay within 0..1, or they spill into the neighbouring
    // bytes.
    const u32 color = (m_opacity << 24) | ((u32)(m_params[3].x * 255.0f) << 16) |
                      ((u32)(m_params[3].y * 255.0f) << 8) | (u32)(m_params[3].z * 255.0f);
    // Latched before the flag is cleared because the loop still needs it. The clearing precedes
    // the opaque view's return, so a request is used up in that view too.
    const bool resend = (m_flags & MODEL_FLAG_RESEND_COLORS) != 0;
    m_flags &= ~MODEL_FLAG_RESEND_COLORS;
    if (m_flags & MODEL_FLAG_OPAQUE_VIEW) return;
    const MdlGeomContents &c = m_geom->m_contents;
    const CModelSkel *skel = SequenceSkeleton(m_channels[0].sequence);
    s_materials.SetCount(0);
    MdlComponentMaterials(this, &s_materials);
    // Components are numbered submodels, clouds, cloths, lightnings. With 3 submodels, 2 clouds, 1
    // cloth and 1 lightning, the clouds are 3 and 4, the cloth 5, the lightning 6 and the end 7.
    // s_materials is indexed by the same numbers.
    const u32 clouds = SubmodelCount(), effectsEnd = clouds + m_clouds.Count() + m_iCloths.Count() +
                                                     m_lightnings.Count();
    const u32 cloths = clouds + m_clouds.Count(), lightnings = cloths + m_iCloths.Count();
    for (u32 i = 0; i < effectsEnd; ++i) {
        u32 flags, track;
        MaterialInfo(c, s_materials[i], &flags, &track);
        const bool ownColor = (i >= clouds && i < cloths) || i >= lightnings;
        // Without its track such a component still gets the plain instance colour, but only on a
        // resend.
        if (ownColor && (flags & MDL_MATERIAL_TEXTURE_ANIMATED)) track = 0;
        // Tracked colours change with time and are sent on each pass; the plain colour goes out
        // only when asked for.
        if (track)
            GrModelSetSubmodelColor(m_grModel, i,
                                    SkelEvalColorTrack(skel, track, flags, (i32)m_channels[0].time, alpha));
        else if (resend)
            GrModelSetSubmodelColor(m_grModel, i, color);
    }
}

// Works in two passes: each constant is evaluated once into s_constantValues, then the values go
// to the components whose material lists them. A material shared by several components thus costs
// one evaluation.
void CModel::AnimateConstants() {
    if (!(m_flags & MODEL_FLAG_SECOND_MATERIALS)) return;
    const MdlGeomContents &c = m_geom->m_contents;
    const MdlSkelContents &s = m_skel->m_contents;
    const auto *constants = (const MdlMaterialConstant *)c.constants;
    const i32 channelTime = (i32)m_channels[0].time;
    s_constantValues.SetCount(c.constCount);
    for (u32 i = 0; i < c.constCount; ++i) {
        const MdlMaterialConstant &k = constants[i];
        GrVec4 v = {0, 0, 0, 0};
        // A constant without a track keeps the zero vector, which is still sent below.
        if (k.track) {
            const MdlRecordList &list = MdlConstantTrackList(s, k.word0);
            ASSERTMSG(k.track <= list.count, "track <= trackCount");
            const u8 *record = list.records[k.track - 1];
            const i32 t = TrackTime(record, k.word0 & CONSTANT_FLAG_CHANNEL_TIME, channelTime);
            const u8 *track = KeyTrack(record);
            const u32 n = KeyCount(record);
            // The list's address tells the value type, so MdlConstantTrackList must return a
            // reference to the skeleton's own list; a copy would match none of these and be read
            // as vectors.
            if (&list == &s.keyedTracks[KEYED_COLOR]) {
                // The alpha factor is 1 so that instance opacity stays out of the constant. The
                // bytes become x red, y green, z blue, w alpha: 0xFF804000 gives about (0.5, 0.25,
                // 0, 1).
                const u32 argb = TrackColor(track, n, t, 1.0f);
                v = {(f32)((argb >> 16) & 0xFF) / 255.0f, (f32)((argb >> 8) & 0xFF) / 255.0f,
                     (f32)(argb & 0xFF) / 255.0f, (f32)(argb >> 24) / 255.0f};
            } else if (&list == &s.keyedTracks[KEYED_FLOAT]) {
                // Scalars fill all four components, so it does not matter which one is read.
                const f32 f = TrackFloat(track, n, t);
                v = {f, f, f, f};
            } else if (&list == &s.keyedTracks[KEYED_BYTE]) {
                const f32 b = (f32)TrackByte(track, n, t) / 255.0f;
                v = {b, b, b, b};
            } else {
                v = TrackVec4(track, n, t);
            }
        }
        s_constantValues[i] = v;
    }
    // The fade set serves only a translucent instance outside the opaque view; if it was never
    // made, the opaque set stands in.
    const CModelMtls *set =
        (!(m_flags & MODEL_FLAG_OPAQUE_VIEW) && m_opacity < 255 && m_iFadeMtls) ? m_iFadeMtls : m_iOpaqueMtls;
    if (!set) return;
    s_materials.SetCount(0);
    MdlComponentMaterials(this, &s_materials);
    for (u32 i = 0; i < s_materials.Count(); ++i) {
        const u32 mtl = s_materials[i];
        if (mtl >= set->m_count) continue;
        const MdlMtlSlot &slot = set->m_mtls[mtl];
        // The slot is a half-open range of m_animConsts, whose entries index the constants
        // evaluated above. Its end is also held to the array's size.
        for (u32 b = slot.start; b < slot.end && b < set->m_animConsts.Count(); ++b) {
            const u32 k = set->m_animConsts[b];
            if (k < c.constCount) GrModelSetSubmodelConstant(m_grModel, i, constants[k].reg, s_constantValues[k]);
        }
    }
}

// Applies one list of the geometry to its components. A list is an entry count followed by
// fixed-size entries that start with type and index; the index counts within its own type.
void CModel::ShowVisibilityList(u32 list, bool shown) {
    const MdlGeomContents &c = m_geom->m_contents;
    if (list >= c.listRecords.count) return;
    const u8 *record = c.listRecords.records[list];
    const u32 count = MdlGetU32(record);
    const u32 geosets = SubmodelCount(), clothBase = geosets + m_clouds.Count();
    for (u32 e = 0; e < count; ++e) {
        const u8 *entry = record + 4 + MDL_LIST_ENTRY_BYTES * e;
        const u32 type = MdlGetU32(entry), index = MdlGetU32(entry + 4);
        switch (type) {
        case MDL_VIS_GEOSET:
        case MDL_VIS_GEOSET2:
        case MDL_VIS_CLOTH: {
            // Cloth components follow submodels and clouds: with 3 submodels and 2 clouds, cloth 1
            // is component 6.
            const u32 component = type == MDL_VIS_CLOTH ? clothBase + index : index;
            GrModelSetSubmodelVisible(m_grModel, component, shown);
            // The effect model gets the same component numbers, so both models hide and show the
            // same parts.
            if (m_grEffectModel && (m_flags & MODEL_FLAG_EFFECT_MODEL_BONES))
                GrModelSetSubmodelVisible(m_grEffectModel, component, shown);
            break;
        }
        case MDL_VIS_LIGHT:
            // Hiding a light only makes it local; its handle stays in m_lights, ready to be made
            // global again.
            if (index < m_lights.Count()) {
                if (shown)
                    GrLightMakeGlobal(m_lights[index]);
                else
                    GrLightMakeLocal(m_lights[index]);
            }
            break;
        case MDL_VIS_CLOUD:
            // One bit per cloud. The bound keeps the shift defined, and AnimateClouds accordingly
            // treats clouds from 32 on as never hidden.
            if (index < 32) m_cloudsHidden = shown ? (m_cloudsHidden & ~(1u << index)) : (m_cloudsHidden | (1u << index));
            break;
        case MDL_VIS_ACTION_POINT:
            if (index < m_actionPointCount) m_actionPoints[index].valid = shown;
            break;
        default: ASSERTMSG(false, "No valid case for switch variable 'vo->type'");
        }
    }
}

void CModel::AnimateVisibility() {
    const CModelSkel *skel = SequenceSkeleton(m_channels[0].sequence);
    const MdlRecordList &tracks = skel->m_contents.spans;
    const i32 time = (i32)m_channels[0].time;
    for (u32 k = 0; k < tracks.count && k < MAX_VISIBILITY_TRACKS; ++k) {
        const u8 *track = tracks.records[k];
        // A track record holds the mask bit it depends on, its key count and its phase, with the
        // keys from byte 12 on.
        const u32 maskBit = MdlGetU32(track) & 31, n = MdlGetU32(track + 4), phase = MdlGetU32(track + 8);
        bool shown = false;
        // The bit belongs to another track's state when maskBit differs from k, so a hidden track
        // also hides those that depend on it. Tracks run in order and update the mask as they go:
        // a dependent track later in the list follows in the same call.
        if (m_visMask & (1u << maskBit)) {
            // The parity of the key index switches the state: with phase 0 odd indices show, with
            // phase 1 even ones. Without keys the value equals the phase, which means hidden.
            const u32 value = n ? (KeyIndex(track + 12, n, time) & 1) : phase;
            shown = value != phase;
        }
        const bool isShown = (m_visMask & (1u << k)) != 0;
        if (shown == isShown) continue;
        // The states are known to differ here, so the xor stores the new one. Lists are thus
        // applied only on a change, not each frame.
        m_visMask ^= 1u << k;
        ShowVisibilityList(k, shown);
    }
}

bool CModel::AnimateClouds(i32 ticks) {
    m_cloudTicks += ticks;
    // No cloud has been asked yet, so the answer stays true and the alive flag remains set while
    // ticks gather.
    if (m_cloudTicks < CLOUD_STEP_TICKS) return true;
    const MdlGeomContents &c = m_geom->m_contents;
    // The cloud track records follow directly after the cloud records.
    const u8 *tracks = c.clouds + MDL_CLOUD_BYTES * c.cloudCount;
    bool any = false;
    u32 enabled[MAX_CLOUD_TRACKS];
    for (u32 i = 0; i < m_clouds.Count(); ++i) {
        const bool active = i >= 32 || !(m_cloudsHidden & (1u << i));
        u32 n = 0;
        // The cloud's emitters in the order the build added them: its tracks in track order.
        for (u32 t = 0; t < c.cloudTrackCount && n < MAX_CLOUD_TRACKS; ++t) {
            if (c.cloudTrackCloud[t] != i) continue;
            const u32 point = tracks[MDL_CLOUD_TRACK_BYTES * t + MDL_CLOUD_TRACK_OFS_SORT_KEY];
            const bool valid = point < m_actionPointCount && m_actionPoints[point].valid;
            // A disabled emitter still takes its place in the array; leaving it out would shift
            // the switches of the emitters after it.
            enabled[n] = (active && valid) ? 1 : 0;
            any |= enabled[n++] != 0;
        }
        // The or-assignment calls the update for each cloud, where a short-circuit || would skip
        // those after the first live one. A hidden cloud is still stepped, with its emitters off.
        // The step covers all gathered ticks: at 200 a frame, the third frame passes 600, so no
        // time is lost.
        any |= GrCloudUpdate(m_clouds[i], (f32)m_cloudTicks * SECONDS_PER_TICK, &s_wind, n, enabled) != 0;
    }
    m_cloudTicks = 0;
    return any;
}

void CModel::AnimateCloths(i32 ticks, bool switchAllowed) {
    if (!m_iCloths.Count()) return;
    const MdlGeomContents &c = m_geom->m_contents;
    const u32 level = m_flags2 & FLAGS2_DETAIL_MASK;
    const bool reduced = level == 2 || level == 4;
    // True only when the wanted detail differs from the one recorded in m_flags2, so the cloths
    // are not told again each frame. While switching is not allowed the difference persists and is
    // acted on later.
    const bool switching = switchAllowed && ((m_flags2 & FLAGS2_CLOTHS_REDUCED) != 0) != reduced;
    const u32 first = SubmodelCount() + m_clouds.Count();
    for (u32 i = 0; i < m_iCloths.Count(); ++i) {
        const u8 *record = c.cloths.records[i];
        const u32 rigidness = record[17];
        ASSERTMSG(rigidness > 0 && rigidness < 32, "pCloth->rigidness > 0 && pCloth->rigidness < 32");
        if (switching) GrClothSetLod(m_iCloths[i], reduced ? 1 : 0);
        const f32 mass = MdlGetF32(record + 13);
        const GrVec3 force = MdlClothForce(s_wind, mass);
        GrClothUpdate(m_iCloths[i], (f32)ticks * SECONDS_PER_TICK, rigidness, m_grModel, first + i, force, mass);
    }
    // Recorded after the loop, once all cloths have been switched.
    if (switching) m_flags2 = reduced ? (m_flags2 | FLAGS2_CLOTHS_REDUCED) : (m_flags2 & ~FLAGS2_CLOTHS_REDUCED);
}

void CModel::AnimateLightnings(i32 ticks) {
    if (!m_lightnings.Count()) return;
    const MdlGeomContents &c = m_geom->m_contents;
    // The inverse of the current world transform brings the instance parameters into model space.
    auto fromParam = [&](u32 param) {
        GrVec3 p = {m_params[param].x, m_params[param].y, m_params[param].z};
        GrTransformPoints(W, true, 1, &p);
        return p;
    };
    // Gives the position of an action point and marks it in the mask if valid. An invalid point
    // still yields its position, and an index out of range yields the origin; both leave the bit
    // clear.
    auto pointOf = [&](u32 point, u32 *mask, u32 bit) {
        if (point >= m_actionPointCount) return GrVec3{0, 0, 0};
        if (m_actionPoints[point].valid) *mask |= 1u << bit;
        return m_actionPoints[point].position;
    };
    // Bolts and branches of all lightnings lie in two shared tables, and these are the starts for
    // the current lightning: if the first has 2 bolts, the second begins at bolt 2.
    u32 bolt = 0, branch = 0;
    for (u32 i = 0; i < m_lightnings.Count(); ++i) {
        ASSERTMSG(m_lightnings[i], "m_iLightnings[i]");
        const u8 *record = c.lightnings + MDL_LIGHTNING_BYTES * i;
        const u32 flags = record[0];
        const u32 bolts = MdlGetU32(record + MDL_LIGHTNING_OFS_BOLT_COUNT);
        const u32 branches = MdlGetU32(record + MDL_LIGHTNING_OFS_BRANCH_COUNT);
        u32 sources = 0, targets = 0;
        // The limit of 32 is the width of the source and target masks.
        for (u32 j = 0; j < bolts && j < 32; ++j) {
            const u8 *b = c.bolts + MDL_LIGHTNING_BOLT_BYTES * (bolt + j);
            // Called even if the parameter replaces the position, because it also sets the mask
            // bit that GrLightningUpdate receives.
            GrVec3 p = pointOf(MdlGetU32(b), &sources, j);
            if (flags & MDL_LIGHTNING_FLAG_FROM_PARAMETERS) p = fromParam(1);
            const u32 kind = MdlGetU32(b + MDL_LIGHTNING_END_OFS_KIND);
            GrRange range;
            memcpy(&range, b + MDL_LIGHTNING_BOLT_OFS_RANGE, sizeof range);
            // Kinds above 2 from the file fall back to 0.
            GrLightningSetSource(m_lightnings[i], j, kind <= 2 ? kind : 0,
                                 MdlGetF32(b + MDL_LIGHTNING_BOLT_OFS_PERIOD), range, p,
                                 MdlGetU32(b + MDL_LIGHTNING_BOLT_OFS_TARGET_MASK));
        }
        for (u32 j = 0; j < branches && j < 32; ++j) {
            const u8 *r = c.branches + MDL_LIGHTNING_BRANCH_BYTES * (branch + j);
            GrVec3 p = pointOf(MdlGetU32(r), &targets, j);
            if (flags & MDL_LIGHTNING_FLAG_FROM_PARAMETERS)
                p = fromParam(2);
            else if (flags & MDL_LIGHTNING_FLAG_TARGET_HEIGHTS)
                p.z = fromParam(2).z;
            const u32 kind = MdlGetU32(r + MDL_LIGHTNING_END_OFS_KIND);
            GrRange range;
            memcpy(&range, r + MDL_LIGHTNING_BRANCH_OFS_RANGE, sizeof range);
            GrLightningSetTarget(m_lightnings[i], j, kind <= 2 ? kind : 0, range, p);
        }
        // Advances by the full count, not the capped one, or the next lightning would start within
        // this one's records.
        bolt += bolts;
        branch += branches;
        // Comes last, when the sources and targets of this frame are set and both masks are
        // complete.
        GrLightningUpdate(m_lightnings[i], (f32)ticks * SECONDS_PER_TICK, sources, targets);
    }
}

void CModel::AnimateStreaks(i32 ticks) {
    const MdlGeomContents &c = m_geom->m_contents;
    if (!m_streaks.Count() || !c.streakEmitterCount) return;
    const f32 alpha = (f32)m_opacity * 0.003921569f;
    const MdlRecordList &colors = m_skel->m_contents.keyedTracks[KEYED_COLOR];
    const i32 channelTime = (i32)m_channels[0].time;
    for (u32 e = 0; e < c.streakEmitterCount && e < m_streakEmitters.Count(); ++e) {
        const u8 *record = c.streakEmitters + MDL_STREAK_EMITTER_BYTES * e;
        const u32 streak = MdlGetU32(record + MDL_STREAK_EMITTER_OFS_STREAK);
        // An emitter that names a streak the instance lacks is passed over; its neighbours still
        // run.
        if (streak >= m_streaks.Count()) continue;
        const u32 number = MdlGetU32(record + MDL_STREAK_EMITTER_OFS_NUMBER);
        const u32 node = MdlGetU32(c.streaks + MDL_STREAK_BYTES * streak + MDL_STREAK_OFS_NODE);
        const MdlStreakEmitterState &state = m_streakEmitters[e];
        // The node's transform is loaded over the world transform, so the push and the pop below
        // protect the caller's matrix. Points and vectors then go through its inverse.
        GrTransformPush(W);
        // Node 0xFFFFFFFF means none, and the geometry's root node is used.
        GrModelLoadTransform(m_grModel, node == 0xFFFFFFFF ? c.rootNode : node);
        GrVec3 points[2] = {};
        for (u32 k = 0; k < 2; ++k) {
            const u32 ap = MdlGetU32(record + MDL_STREAK_EMITTER_OFS_ACTION_POINT + 4 * k);
            // A missing action point leaves the origin, which is transformed like a real one.
            if (ap < m_actionPointCount) points[k] = m_actionPoints[ap].position;
        }
        GrTransformPoints(W, true, 2, points);
        GrVec3 vectors[2] = {state.offset, state.direction};
        GrTransformVectors(W, true, 2, vectors);
        GrStreakUpdateEmitter(m_streaks[streak], number, (f32)ticks * SECONDS_PER_TICK, points[0], vectors[0],
                              points[1], vectors[1]);
        GrTransformPop(W, 1);
        // Track numbers are 1-based; with 0 or one past the list, no colour is sent and the
        // emitter keeps what it had.
        if (state.colorTrack && state.colorTrack <= colors.count) {
            const u8 *track = colors.records[state.colorTrack - 1];
            const bool channel = (record[0] & MDL_STREAK_EMITTER_FLAG_CHANNEL_COLOR) != 0;
            const u32 color = TrackColor(KeyTrack(track), KeyCount(track), TrackTime(track, channel, channelTime), alpha);
            GrStreakSetColor(m_streaks[streak], number, &color);
        }
    }
    // Done once per streak after all emitters have moved, since several emitters may feed the same
    // streak.
    for (u32 i = 0; i < m_streaks.Count(); ++i) GrStreakUpdateBound(m_streaks[i]);
}

void CModel::AnimateLights() {
    const MdlGeomContents &c = m_geom->m_contents;
    const i32 time = (i32)m_channels[0].time;
    for (u32 i = 0; i < c.keyTracks.count; ++i) {
        const u8 *record = c.keyTracks.records[i];
        const u32 lightId = MdlGetU32(record);
        ASSERTMSG(lightId, "anim->lightId");
        // Light numbers in the record are 1-based, and 0 is not allowed.
        const u32 light = lightId - 1;
        ASSERTMSG(light < c.lightCount && light < m_lights.Count(), "lightIndex<m_geom->m_lightCount");
        const u8 *base = c.lights + MDL_LIGHT_BYTES * light;
        u32 counts[4];
        for (u32 k = 0; k < 4; ++k) counts[k] = MdlGetU32(record + 8 + 4 * k);
        const u8 *track = record + MDL_KEY_TRACK_HEAD_BYTES;
        u32 rgb = (u32)base[1] << 16 | (u32)base[2] << 8 | base[3];
        if (counts[0]) {
            const u32 keys = TrackLightColor(track, counts[0], time);
            // The keyed colour has red in its low byte, so red and blue change places: 0x332211
            // becomes 0x112233.
            rgb = (keys & 0xFF) << 16 | (keys & 0xFF00) | ((keys >> 16) & 0xFF);
        }
        // The tracks are packed without gaps, colour keys taking 7 bytes and float keys 8. Counts
        // 2, 1, 0, 3 put the three float tracks 14, 22 and 22 bytes after the colour track's
        // start.
        track += 7 * counts[0];
        f32 values[3];
        for (u32 k = 0; k < 3; ++k) {
            // A value without keys comes from the light's own record, so a record may animate just
            // some of them.
            values[k] = counts[k + 1] ? TrackFloat(track, counts[k + 1], time) : MdlGetF32(base + 4 + 4 * k);
            track += 8 * counts[k + 1];
        }
        const u32 color = 0xFF000000 | rgb;
        GrLightSetDiffuse(m_lights[light], color, values[0]);
        // A zero last value leaves the light's range as it was.
        if (values[2] != 0) GrLightSetRange(m_lights[light], values[1], values[2]);
    }
}
