// Sequences of an instance: the sequence table and its queries, the two channels and how their time
// advances (looping, playing once, freezing), the blend weight between them (transitions, loop seam
// smoothing, timed blends), the fallback ids, the propagation to linked models, the deformers' node
// overrides, and the sound events and attachments that fire while time passes.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The old pose of a restarted sequence fades out over this many ticks.
constexpr i32 TRANSITION_TICKS = 20000;
// Loop seams of sequences longer than this are smoothed over half of it on each side.
constexpr i32 SEAM_TICKS = 20000;
// Models linked at the action point with this id are told to keep their time, so PropagateSequence
// does not restart one that already plays the wanted sequence.
constexpr u32 ACTION_POINT_FOLLOW_KEEP_TIME = 0x8EBF;
constexpr u32 SOUND_FLAGS = 0x801;
constexpr u32 SOUND_FLAG_INSTANCE_8 = 0x2000;
constexpr u32 MODEL_CREATE_FLAG_8 = 0x8;
// The largest signed 32-bit time. SpawnAttachments tests time < to, which this value can't meet,
// so such an entry is not created by passing time; CreateAttachments handles it.
constexpr u32 ATTACHMENT_ALWAYS = 0x7FFFFFFF;

// One substitution of a sequence id. A fallback of 0xFFFFFFFF counts as none, and PlaySequenceById
// follows a single step, so pairs that form a chain or a cycle are not walked further.
struct Fallback {
    u32 id, fallback;
};
// The fallback ids, sorted by id; set once per run.
TArray<Fallback> *s_fallback = nullptr;
// Attachments being created inside attachments.
u32 s_spawnDepth = 0;

// Runs at exit, registered by ModelSetSequenceFallbacks. The pointer goes back to null because
// PlaySequenceById takes null to mean that there are no fallbacks.
void FreeFallbacks() {
    delete s_fallback;
    s_fallback = nullptr;
}

// The index isn't checked here: callers must have ruled out an empty table and an index at or past
// sequenceCount.
const MdlSequenceRecord &Sequence(const CModel *m, u32 index) {
    return m->m_skel->m_contents.sequences[index];
}

// 1 inside the blend, ramping linearly from 0 over the ramp-in and back to 0 over the ramp-out.
f32 BlendRamp(i32 elapsed, i32 blendTime, i32 rampIn, i32 rampOut) {
    // With a ramp-in of 20000, elapsed 5000 gives 1 - 15000/20000 = 0.25. A zero ramp-in skips
    // this branch for elapsed times from 0 up, so there is no division by zero. The ramp-in is
    // tested first and wins where the two ramps overlap.
    if (elapsed < rampIn) return 1.0f - (f32)(rampIn - elapsed) / (f32)rampIn;
    // A plain transition has blendTime and rampOut both 20000, so it fades from its first tick:
    // elapsed 5000 gives 1 - 5000/20000 = 0.75.
    if (elapsed > blendTime - rampOut) return 1.0f - (f32)(elapsed - (blendTime - rampOut)) / (f32)rampOut;
    return 1.0f;
}

// The first sequence whose id is not below the id (unsigned order).
u32 LowerBound(const MdlSkelContents &s, u32 id) {
    // Needs the table sorted by id. An equal id moves hi down, so the first of several equal ids
    // is found; the result is sequenceCount when every id is below the wanted one.
    u32 lo = 0, hi = s.sequenceCount;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (s.sequences[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// A file named by a skeleton: a loose skeleton file's relative names lie in its folder.
void SkeletonRelativeName(const CModelSkel *skel, const wchar *name, wchar *out) {
    u8 stream;
    // The folder is put in front only when the skeleton's own name is no archive id and the name
    // doesn't start with a slash. Otherwise the name is copied as it stands.
    if (!ExtractArchiveFileId(skel->FileName(), &stream) && name[0] != '/') {
        wchar dir[MAX_PATH];
        PathGetDir(dir, skel->FileName(), MAX_PATH);
        PathCombine(out, dir, name, MAX_PATH);
    } else {
        StrCopy(out, name, MAX_PATH);
    }
}

// The position of a model-space point in the world under the placement, through a pushed world transform.
MathVec3 PlacedPoint(const CModel *m, f32 x, f32 y, f32 z) {
    // The push and the pop must stay paired: the pop gives the caller back the world transform
    // that the load replaces.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoad(GR_TRANSFORM_WORLD, m->Placement(false));
    GrVec3 p = {x, y, z};
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, &p);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return {p.x, p.y, p.z};
}

// By node index; records of one node keep no particular order.
void SortNodeOverrides(TArray<MdlNodeOverride> *overrides) {
    std::sort(overrides->Ptr(), overrides->Ptr() + overrides->Count(),
              [](const MdlNodeOverride &a, const MdlNodeOverride &b) { return a.node < b.node; });
}

} // namespace

// ---- the sequence table ---------------------------------------------------------------------------------

u32 CModel::FindSequenceRange(u32 id, u32 *count) const {
    const MdlSkelContents &s = m_skel->m_contents;
    // Equal ids lie side by side, so counting on from the lower bound finds them all. With ids 3,
    // 7, 7, 9 the id 7 gives first 1 and count 2, while 8 gives first 3 and count 0. Without a
    // match the returned index can equal sequenceCount, so callers must test the count before
    // using it.
    const u32 first = LowerBound(s, id);
    u32 n = 0;
    while (first + n < s.sequenceCount && s.sequences[first + n].id == id) ++n;
    *count = n;
    return first;
}

// Decides what becomes of the pose being replaced, then puts the new sequence into channel 0 and
// passes its id to the linked models. Channel 1 holds the pose that fades out. The sequence must
// be a valid index.
void CModel::StartSequence(u32 sequence, u32 flags) {
    MdlChannel &first = m_channels[0];
    // The same sequence with its time kept takes only the new flags. The early return leaves a
    // running blend as it is and doesn't propagate to linked models.
    if ((flags & MODEL_PLAY_KEEP_TIME) && first.sequence == sequence) {
        m_flags |= MODEL_FLAG_MOVED;
        first.flags = flags;
        return;
    }
    // Clearing the blend time and the timed flag together ends any running blend, so the new
    // sequence shows at full weight at once.
    if (flags & MODEL_PLAY_NO_TRANSITION) {
        m_blendRatio = 0;
        m_blendElapsed = 0;
        m_blendTime = 0;
        m_flags &= ~MODEL_FLAG_TIMED_BLEND;
    } else if (m_flags & MODEL_FLAG_TIMED_BLEND) {
        // v is the present weight of channel 1. From one half up, channel 1 dominates the visible
        // pose, so it stays with its blend and only channel 0 is replaced.
        const f32 v = m_blendRatio * BlendRamp(m_blendElapsed, m_blendTime, m_rampIn, m_rampOut);
        if (v < 0.5f) {
            // The pose being replaced becomes the blend's second channel, fading out.
            m_channels[1] = first;
            // The old channel 0 had weight 1 - v and goes on from there, so the pose doesn't jump.
            // With v = 0.25 it starts at 0.75 and fades over 0.25 * 0.2 * 100000 = 5000 ticks.
            m_blendRatio = 1.0f - v;
            m_blendTime = m_rampOut = (i32)(v * 0.2f * 100000.0f);
            m_rampIn = 0;
            m_blendElapsed = 0;
        }
    } else if (m_blendElapsed >= m_blendTime ||
               m_blendRatio * BlendRamp(m_blendElapsed, m_blendTime, m_rampIn, m_rampOut) < 0.5f) {
        // Reached when no blend is running (both times are then 0) or channel 1 has sunk below one
        // half. A restart 5000 ticks into a transition finds weight 0.75 and keeps the older pose
        // in channel 1; at 12000 ticks the weight is 0.4 and channel 0 moves over instead.
        m_channels[1] = first;
        m_blendRatio = 1.0f;
        m_blendTime = TRANSITION_TICKS;
        m_rampIn = 0;
        m_rampOut = TRANSITION_TICKS;
        m_blendElapsed = 0;
    }
    const MdlSequenceRecord &s = Sequence(this, sequence);
    // Must come after the copies into channel 1 above, which still need the old contents of
    // channel 0.
    first = {flags, (flags & MODEL_PLAY_AT_END) ? s.end : s.start, sequence};
    m_flags |= MODEL_FLAG_MOVED;
    // The id of the sequence really started is passed on, not the one first asked for, and each
    // linked model looks it up in its own table.
    PropagateSequence(s.id);
}

// Tries the id, then at most one fallback for it, and at last sequence 0, so a model that has
// sequences always starts one. Where several sequences share the id, the first is played.
void CModel::PlaySequenceById(u32 id, u32 flags) {
    const MdlSkelContents &s = m_skel->m_contents;
    if (!s.sequenceCount) return;
    bool fellBack = false;
    for (;;) {
        const u32 index = LowerBound(s, id);
        if (index < s.sequenceCount && s.sequences[index].id == id) {
            StartSequence(index, flags);
            return;
        }
        if (fellBack || !s_fallback) break;
        // Set before the second round, so a fallback that is missing too ends the loop instead of
        // being looked up again.
        fellBack = true;
        // The binary search relies on the sort in ModelSetSequenceFallbacks. An id without a pair
        // gives the end or a neighbour's entry, hence the tests on the next line.
        const Fallback *f = std::lower_bound(s_fallback->Ptr(), s_fallback->Ptr() + s_fallback->Count(), id,
                                             [](const Fallback &a, u32 key) { return a.id < key; });
        if (f == s_fallback->Ptr() + s_fallback->Count() || f->id != id || f->fallback == 0xFFFFFFFF) break;
        id = f->fallback;
    }
    StartSequence(0, flags);
}

// Recursive: PlaySequenceById on a linked model ends in StartSequence, which propagates to that
// model's own links. A sequence thus runs down the tree of models that follow the animation, and
// links must not form a ring of followers.
void CModel::PropagateSequence(u32 id) {
    for (u32 a = 0; a < m_actionPointCount; ++a) {
        TArray<CModel *> *links = m_actionPoints[a].links;
        if (!links) continue;
        const u32 pointId = MdlGetU32(m_skel->m_contents.actionPoints + MDL_ACTION_POINT_BYTES * a);
        for (u32 i = 0; i < links->Count(); ++i) {
            CModel *linked = (*links)[i];
            if (!(linked->m_flags & MODEL_FLAG_ANIMATION_FOLLOWS) ||
                !linked->m_skel->m_contents.sequenceCount)
                continue;
            // The linked model goes on with its own play flags; the parent's flags are not handed
            // down.
            u32 flags = linked->m_channels[0].flags;
            if (pointId == ACTION_POINT_FOLLOW_KEEP_TIME || (linked->m_flags & MODEL_FLAG_LINK_GEOMETRY))
                flags |= MODEL_PLAY_KEEP_TIME;
            linked->PlaySequenceById(id, flags);
        }
    }
}

// ---- time ---------------------------------------------------------------------------------------------

bool CModel::AdvanceChannel(MdlChannel *channel, i32 dt) {
    // Moves one channel by dt and fires the sounds and attachments passed on the way. The result
    // tells whether the channel is still live: AdvanceAnimation marks the model as moved on true
    // and drops a node override on false.
    const MdlSequenceRecord &s = Sequence(this, channel->sequence);
    const i32 start = (i32)s.start, end = (i32)s.end;
    // A frozen channel keeps its time and fires nothing, yet counts as live when the sequence has
    // a length, so a frozen node override stays in the list.
    if (channel->flags & MODEL_PLAY_FROZEN) return start != end;
    const i32 old = (i32)channel->time, now = old + dt;
    channel->time = (u32)now;
    if (start <= now && now < end) {
        // Sound events count from the sequence's start, while attachment times are on the same
        // absolute scale as the channel, so only the sounds have start subtracted.
        PlaySoundEvents(old - start, now - start, *channel);
        SpawnAttachments(old, now, *channel);
        return true;
    }
    if (start == end) return false;
    if (channel->flags & MODEL_PLAY_ONCE) {
        // The step that crosses the end still returns true, so the final pose is shown and the
        // last events fire. Later steps find old at the end and return false.
        channel->time = (u32)end;
        if (old >= end) return false;
        PlaySoundEvents(old - start, end - start, *channel);
        SpawnAttachments(old, end, *channel);
        return true;
    }
    // With start 0, end 100000 and loopOffset 40000, time 110000 becomes 40000 + 70000 % 60000 =
    // 50000: later rounds skip the part before the loop point. The modulo needs a loopOffset
    // smaller than the sequence's length.
    const i32 loop = start + (i32)s.loopOffset;
    i32 time;
    if (now >= end)
        time = loop + (now - loop) % (end - loop);
    else
        time = end - (end - now) % (end - loop);
    channel->time = (u32)time;
    // A wrap covers two spans. Going from 90000 to 110000 in the example fires what lies in 90000
    // to 100000, then in 40000 to 50000. A step longer than the loop does not repeat the rounds in
    // between.
    PlaySoundEvents(old - start, end - start, *channel);
    PlaySoundEvents((i32)s.loopOffset, time - start, *channel);
    SpawnAttachments(old, end, *channel);
    SpawnAttachments(loop, time, *channel);
    return true;
}

// Returns the weight of channel 1 in the pose; 0 means that channel 0 alone counts. Channel 0
// moves first, because the seam smoothing below reads its new time.
f32 CModel::AdvanceAnimation(i32 dt) {
    if (AdvanceChannel(&m_channels[0], dt)) m_flags |= MODEL_FLAG_MOVED;
    f32 w = 0;
    const auto blend = [&] {
        m_blendElapsed += dt;
        // Channel 1 runs on while it fades and can fire its own events. It is left alone once the
        // blend is over.
        if (0 < m_blendElapsed && m_blendElapsed < m_blendTime) {
            w = BlendRamp(m_blendElapsed, m_blendTime, m_rampIn, m_rampOut) * m_blendRatio;
            if (AdvanceChannel(&m_channels[1], dt)) m_flags |= MODEL_FLAG_MOVED;
            return true;
        }
        // A blend time of 0 marks that no blend is running, which lets the seam smoothing take
        // over from the next call.
        m_blendElapsed = 0;
        m_blendTime = 0;
        return false;
    };
    if (m_flags & MODEL_FLAG_TIMED_BLEND) {
        // Only when this flag is gone does ModelBlendSequence accept another blend.
        if (!blend()) m_flags &= ~MODEL_FLAG_TIMED_BLEND;
    } else if (!m_blendTime) {
        const MdlChannel &first = m_channels[0];
        const MdlSequenceRecord &s = Sequence(this, first.sequence);
        const i32 start = (i32)s.start, end = (i32)s.end, time = (i32)first.time;
        // Smoothing mixes end and start, so it applies only to sequences that loop back to their
        // very start. The length must exceed 20000 ticks, or the two windows of 10000 would
        // overlap.
        if (!(first.flags & (MODEL_PLAY_NO_TRANSITION | MODEL_PLAY_ONCE)) && !s.loopOffset &&
            end - start > SEAM_TICKS) {
            const i32 a = time - start, b = end - time;
            if (a < SEAM_TICKS / 2) {
                m_channels[1] = first;
                m_channels[1].time = (u32)end;
                // 4000 ticks after the start the end pose still has weight 0.5 - 4000/20000 = 0.3.
                // Just before the end the start pose rises to 0.5 in the same way, so both sides
                // of the seam show an even mix and the jump vanishes.
                w = 0.5f - (f32)a / (f32)SEAM_TICKS;
                m_blendRatio = 0;
            } else if (b < SEAM_TICKS / 2) {
                m_channels[1] = first;
                // The copy is placed by hand and not advanced, so it holds one edge pose and fires
                // no events.
                m_channels[1].time = (u32)start;
                w = 0.5f - (f32)b / (f32)SEAM_TICKS;
                m_blendRatio = 0;
            }
        }
    } else {
        // The result isn't needed: a plain transition has no flag to clear.
        blend();
    }
    for (u32 i = 0; i < m_nodeOverrides.Count();) {
        if (AdvanceChannel(&m_nodeOverrides[i].channel, dt)) {
            m_flags |= MODEL_FLAG_MOVED;
            ++i;
        } else {
            // Ordered deletion keeps the list sorted by node, and the index stays put because the
            // next entry moves into this place.
            m_nodeOverrides.DeleteOrdered(i);
        }
    }
    return w;
}

// ---- sounds and attachments -------------------------------------------------------------------------

void CModel::PlaySoundEvents(i32 from, i32 to, const MdlChannel &channel) {
    // Times here are relative to the sequence's start, and the span includes from but not to, so
    // an event on the border of two steps fires once.
    const MdlSkelContents &s = m_skel->m_contents;
    if (!s.soundEventCount || (m_flags & MODEL_CREATE_NO_AMBIENT_SOUNDS)) return;
    // The block begins with one 4-byte sequence index per event, in rising order, and the event
    // records follow in the same order. The search finds the first event of the channel's
    // sequence.
    const u8 *indices = s.soundBlock;
    const u8 *events = s.soundBlock + 4 * s.soundEventCount;
    const u32 k = channel.sequence;
    u32 lo = 0, hi = s.soundEventCount;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (MdlGetU32(indices + 4 * mid) < k)
            lo = mid + 1;
        else
            hi = mid;
    }
    const MdlSoundProcs *snd = g_mdlSoundSeam.Get();
    for (u32 i = lo; i < s.soundEventCount && MdlGetU32(indices + 4 * i) == k; ++i) {
        // A record holds the time at byte 0, the name index at 4, a float for the player at 8 and
        // the position as three 16-bit numbers from 12.
        const u8 *e = events + MDL_RESOLVED_SOUND_EVENT_BYTES * i;
        const i32 time = (i32)MdlGetU32(e);
        // Stopping at the first event past the span relies on the events of one sequence being
        // sorted by time.
        if (time >= to) break;
        if (time < from) continue;
        const u32 pathIndex = MdlGetU32(e + 4);
        ASSERTMSG(pathIndex < s.soundNameCount, "pathIndex<m_skel->m_soundPathCount");
        wchar file[MAX_PATH];
        SkeletonRelativeName(m_skel, s.soundNames[pathIndex], file);
        const f32 x = (f32)MdlGetI16(e + 12), y = (f32)MdlGetI16(e + 14), z = (f32)MdlGetI16(e + 16);
        const u32 flags = SOUND_FLAGS | ((m_flags & MODEL_CREATE_FLAG_8) ? SOUND_FLAG_INSTANCE_8 : 0);
        HSound sound = snd->SndPlayAt(file, flags, PlacedPoint(this, x, y, z), MdlGetF32(e + 8));
        if (!sound) continue;
        // The point is kept in model space, so UpdateSounds can place the sound anew when the
        // model moves.
        m_oneShotSounds.Add({sound, x, y, z});
        // Variables set before the sound began exist only in m_soundVars, so each new sound has to
        // be given them here.
        for (u32 v = 0; v < m_soundVars.Count(); ++v)
            snd->SndSetScriptVariable(sound, m_soundVars[v].id, m_soundVars[v].value);
        m_flags |= MODEL_FLAG_MOVING_SOUNDS;
    }
}

// Moves the live sounds along with the model and drops those that have no handle or refuse the new
// position. The flag is cleared first and set again only if any sound is left.
void CModel::UpdateSounds() {
    m_flags &= ~MODEL_FLAG_MOVING_SOUNDS;
    const MdlSoundProcs *snd = g_mdlSoundSeam.Get();
    for (TArray<MdlInstSound> *list : {&m_oneShotSounds, &m_ambientSounds}) {
        for (u32 i = 0; i < list->Count();) {
            const MdlInstSound &sound = (*list)[i];
            if (sound.sound &&
                snd->SndSetPosition(sound.sound, PlacedPoint(this, sound.x, sound.y, sound.z))) {
                ++i;
                continue;
            }
            // Must come before the deletion: the reference points into the list slot that is about
            // to go.
            HandleCloseSafe(sound.sound);
            list->DeleteOrdered(i);
        }
    }
    if (m_oneShotSounds.Count() || m_ambientSounds.Count()) m_flags |= MODEL_FLAG_MOVING_SOUNDS;
}

void CModel::SpawnAttachment(const CModelSkel *skel, u32 key) {
    const MdlSkelContents &c = skel->m_contents;
    // The pairs block holds pairCount times of 4 bytes each, then 8-byte records of a kind and a
    // name index. Key picks the same entry in both parts.
    const u8 *pair = c.pairs + 4 * c.pairCount + 8 * key;
    if (MdlGetU32(pair) != 0) return; // only kind 0 creates a model
    const u32 nameIndex = MdlGetU32(pair + 4);
    const MdlSkelContents &own = m_skel->m_contents;
    // The name index comes from the skeleton that holds the sequence but is looked up in the
    // instance's own name table, so the range must be checked against that table.
    if (nameIndex >= own.names2Count) {
        LogPrintf(2, u"Model %s: attachment names model %u of %u", m_skel->FileName(), nameIndex,
                  own.names2Count);
        return;
    }
    // Bounds the recursion when a created model brings attachments of its own, such as a model
    // that names itself. The counter goes up only around the creation call, so it measures nesting
    // and not the number of attachments.
    if (s_spawnDepth >= MODEL_MAX_ATTACH_DEPTH) {
        LogPrintf(2, u"Model: attachments nest deeper than %u", MODEL_MAX_ATTACH_DEPTH);
        return;
    }
    wchar file[MAX_PATH];
    SkeletonRelativeName(m_skel, own.names2[nameIndex], file);
    ++s_spawnDepth;
    HModel created = ModelCreateBasic(file, {0, 0, 0});
    --s_spawnDepth;
    if (!created) return;
    CModel *child = ModelGetInstance(created);
    child->m_attachDepth = m_attachDepth + 1;
    const u32 point = child->m_skel->m_contents.linkActionPoint;
    // Without a link action point no link is made, and closing the handle below gives up the only
    // reference taken here.
    if (point) {
        const bool always = MdlGetU32(c.pairs + 4 * key) == ATTACHMENT_ALWAYS;
        MdlInstanceLink(this, point, child, always ? 0 : MODEL_LINK_NEEDS_GEOMETRY);
    }
    HandleClose(created); // the link holds the model
}

void CModel::SpawnAttachments(i32 from, i32 to, const MdlChannel &channel) {
    // The times belong to the skeleton that holds the sequence, which may differ from the
    // instance's own; without one there is nothing to spawn.
    const CModelSkel *skel = SequenceSkeleton(channel.sequence);
    if (!skel || !skel->m_contents.pairCount) return;
    const MdlSkelContents &c = skel->m_contents;
    for (u32 k = 0; k < c.pairCount; ++k) {
        const i32 time = (i32)MdlGetU32(c.pairs + 4 * k);
        if (from <= time && time < to) SpawnAttachment(skel, k);
    }
}

// ---- deformers ----------------------------------------------------------------------------------------

void CModel::PlayDeformer(u32 sequence, u32 variant, f32 weight, u32 flags) {
    if (!m_skel->m_contents.sequenceCount) return;
    weight = std::clamp(weight, 0.0f, 1.0f);
    const MdlSequenceRecord &s = Sequence(this, sequence);
    bool found = false;
    for (u32 i = 0; i < m_nodeOverrides.Count(); ++i) {
        MdlChannel &c = m_nodeOverrides[i].channel;
        if (c.sequence != sequence) continue;
        found = true;
        c.flags = flags;
        if (!(flags & MODEL_PLAY_KEEP_TIME)) c.time = s.start;
    }
    if (found) {
        m_flags |= MODEL_FLAG_MOVED;
        return;
    }
    const CModelSkel *skel = SequenceSkeleton(sequence);
    const MdlRecordList &lists = skel->m_contents.indexLists;
    // Lower bound on (sequence id, variant).
    u32 lo = 0, hi = lists.count;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        const u8 *r = lists.records[mid];
        const u32 id = MdlGetU32(r + 4), v = MdlGetU32(r + 8);
        if (id < s.id || (id == s.id && v < variant))
            lo = mid + 1;
        else
            hi = mid;
    }
    // Only the id is compared, so a missing variant takes the next higher one: with variants 0 and
    // 2, asking for 1 gives 2, while asking for 3 finds nothing and is logged.
    if (lo == lists.count || MdlGetU32(lists.records[lo] + 4) != s.id) {
        LogPrintf(0, u"model %s has no deformers for sequence 0x%x:%d", m_skel->FileName(), s.id, variant);
        return;
    }
    const u8 *r = lists.records[lo];
    const u32 nodes = MdlGetU32(r + MDL_INDEX_LIST_OFS_COUNT);
    for (u32 i = 0; i < nodes; ++i) {
        // Node numbers in the file count from 1, with 0 for none; the override stores them counted
        // from 0.
        const u32 node = MdlGetU32(r + MDL_INDEX_LIST_HEAD_BYTES + 4 * i);
        // The loader checks each number against the skeleton's nodes; the pose walks the instance's.
        if (node && node <= m_skel->m_contents.nodeCount)
            m_nodeOverrides.Add({{flags, s.start, sequence}, node - 1, weight});
    }
    // New entries went to the end, so the order by node has to be restored.
    SortNodeOverrides(&m_nodeOverrides);
}

void CModel::SetDeformerTime(u32 sequence, f32 fraction) {
    if (!m_skel->m_contents.sequenceCount) return;
    // Positions are fractions of the length: a sequence from 50000 to 150000 at 0.25 is set to
    // 75000. The jump fires no events, and a channel that isn't frozen runs on from there.
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    const MdlSequenceRecord &s = Sequence(this, sequence);
    for (u32 i = 0; i < m_nodeOverrides.Count(); ++i)
        if (m_nodeOverrides[i].channel.sequence == sequence)
            m_nodeOverrides[i].channel.time =
                (u32)((i32)s.start + (i32)(fraction * (f32)((i32)s.end - (i32)s.start)));
}

void CModel::StopDeformer(u32 sequence) {
    for (u32 i = 0; i < m_nodeOverrides.Count();) {
        if (m_nodeOverrides[i].channel.sequence == sequence)
            m_nodeOverrides.DeleteOrdered(i);
        else
            ++i;
    }
}

// ---- the interface ------------------------------------------------------------------------------------

void ModelPlaySequence(HModel iModel, u32 sequenceId, u32 flags) {
    CModel *m = ModelGetInstance(iModel);
    if (m->m_skel->m_contents.sequenceCount) m->PlaySequenceById(sequenceId, flags);
}

// Takes a table index, so no fallback applies and a bad index is an error of the caller. Indexes
// come from ModelGetSequenceRange.
void ModelPlaySequenceIndex(HModel iModel, u32 seqIndex, u32 flags) {
    CModel *m = ModelGetInstance(iModel);
    if (!m->m_skel->m_contents.sequenceCount) return;
    ASSERTMSG(seqIndex < m->m_skel->m_contents.sequenceCount, "seqIndex < m_skel->m_seqCount");
    m->StartSequence(seqIndex, flags);
}

// Lays a second sequence over the current one for a limited time. With a blend time of 2 seconds,
// ramps of 0.5 and a ratio of 0.6, its weight climbs to 0.6 by 0.5 s, holds until 1.5 s and is
// back at 0 at 2 s.
void ModelBlendSequence(HModel iModel, u32 seqIndex, f32 offset, f32 blendTime, f32 rampInTime,
                        f32 rampOutTime, f32 blendRatio) {
    CModel *m = ModelGetInstance(iModel);
    ASSERTMSG(blendRatio > 0 && blendRatio <= 1.0f, "blendRatio > 0 && blendRatio <= 1.0f");
    const i32 offsetTicks = MdlTicksFromSeconds(offset), blendTicks = MdlTicksFromSeconds(blendTime);
    const i32 rampIn = MdlTicksFromSeconds(rampInTime), rampOut = MdlTicksFromSeconds(rampOutTime);
    const MdlSkelContents &s = m->m_skel->m_contents;
    if (!s.sequenceCount) return;
    ASSERTMSG(rampIn + rampOut <= blendTicks, "rampInTime+rampOutTime<=blendTime");
    // A running timed blend is not replaced; the call is then ignored. A plain transition is
    // overwritten.
    if (m->m_flags & MODEL_FLAG_TIMED_BLEND) return;
    ASSERTMSG(seqIndex < s.sequenceCount, "seqIndex < m_skel->m_seqCount");
    const MdlSequenceRecord &r = s.sequences[seqIndex];
    m->m_blendTime = blendTicks;
    m->m_blendRatio = blendRatio;
    m->m_blendElapsed = 0;
    m->m_rampIn = rampIn;
    m->m_rampOut = rampOut;
    // An offset past the sequence's length starts at its end.
    const i32 time = std::min((i32)r.start + offsetTicks, (i32)r.end);
    m->m_channels[1] = {0, (u32)time, seqIndex};
    m->m_flags |= MODEL_FLAG_MOVED | MODEL_FLAG_TIMED_BLEND;
    m->PropagateSequence(r.id);
}

void ModelGetSequenceRange(HModel iModel, u32 sequenceId, u32 *seqCount, u32 *seqStartIndex) {
    CModel *m = ModelGetInstance(iModel);
    ASSERTMSG(seqCount, "seqCount");
    ASSERTMSG(seqStartIndex, "seqStartIndex");
    *seqStartIndex = m->FindSequenceRange(sequenceId, seqCount);
}

void ModelGetSequenceInfo(HModel iModel, u32 index, ModelSequenceInfo *data) {
    CModel *m = ModelGetInstance(iModel);
    ASSERTMSG(data, "data");
    const MdlSkelContents &s = m->m_skel->m_contents;
    if (!s.sequenceCount) {
        *data = {};
        return;
    }
    // A bad index is logged and answered with sequence 0, whereas ModelGetSequenceMarkers answers
    // with null and a count of 0.
    if (index >= s.sequenceCount) {
        LogPrintf(2, u"Attempt to query invalid sequence %d on model %S", index, m->m_skel->FileName());
        index = 0;
    }
    const MdlSequenceRecord &r = s.sequences[index];
    data->id = r.id;
    // A second has 100000 ticks, so 250000 ticks give 2.5.
    data->duration = (f32)((i32)r.end - (i32)r.start) * 0.00001f;
    data->value = r.value;
}

const MdlMarkerRecord *ModelGetSequenceMarkers(HModel iModel, u32 index, u32 *count) {
    CModel *m = ModelGetInstance(iModel);
    ASSERTMSG(count, "count");
    const MdlSkelContents &s = m->m_skel->m_contents;
    if (index >= s.sequenceCount) {
        *count = 0;
        return nullptr;
    }
    *count = s.sequences[index].markerCount;
    // Points into the skeleton's table: the caller doesn't own the markers and must not free them.
    return s.sequences[index].markers;
}

// Appends in table order without clearing the array first. An id shared by several sequences
// appears once for each.
void ModelGetSequenceIds(HModel iModel, TArray<u32> *sequenceArray) {
    CModel *m = ModelGetInstance(iModel);
    ASSERTMSG(sequenceArray, "sequenceArray");
    const MdlSkelContents &s = m->m_skel->m_contents;
    sequenceArray->Reserve(s.sequenceCount);
    for (u32 i = 0; i < s.sequenceCount; ++i) sequenceArray->Add(s.sequences[i].id);
}

void ModelSetSequenceFallbacks(u32 pairCount, const u32 (*pairs)[2]) {
    ASSERTMSG(!s_fallback, "!s_fallback");
    s_fallback = NEW(TArray<Fallback>)(pairCount ? pairCount : 1);
    atexit(FreeFallbacks);
    for (u32 i = 0; i < pairCount; ++i) s_fallback->Add({pairs[i][0], pairs[i][1]});
    // The stable sort keeps pairs with equal ids in the order given, so the lookup finds the first
    // one passed in.
    std::stable_sort(s_fallback->Ptr(), s_fallback->Ptr() + s_fallback->Count(),
                     [](const Fallback &a, const Fallback &b) { return a.id < b.id; });
}

// Uses the first sequence with this id and variant 0. Unlike PlaySequenceById it tries no fallback
// and only logs a missing id.
void ModelPlayDeformers(HModel iModel, u32 sequenceId, f32 weight, u32 flags) {
    CModel *m = ModelGetInstance(iModel);
    u32 count;
    const u32 first = m->FindSequenceRange(sequenceId, &count);
    if (count)
        m->PlayDeformer(first, 0, weight, flags);
    else
        LogPrintf(0, u"model %s has no deformers for sequence 0x%x", m->m_skel->FileName(), sequenceId);
}

void ModelSetDeformerPosition(HModel iModel, u32 sequenceId, f32 fraction) {
    CModel *m = ModelGetInstance(iModel);
    u32 count;
    const u32 first = m->FindSequenceRange(sequenceId, &count);
    if (count) m->SetDeformerTime(first, fraction);
}

void ModelStopDeformers(HModel iModel, u32 sequenceId) {
    CModel *m = ModelGetInstance(iModel);
    if (!m->m_skel->m_contents.sequenceCount) return;
    u32 count;
    const u32 first = m->FindSequenceRange(sequenceId, &count);
    if (count) m->StopDeformer(first);
}

// Stores the variable for sounds still to come and passes a changed value to those now playing. An
// unchanged value returns early, without calls to the sound system.
void ModelSetSoundVariable(HModel iModel, u32 variableId, i32 value) {
    CModel *m = ModelGetInstance(iModel);
    TArray<MdlSoundVariable> &vars = m->m_soundVars;
    u32 i = 0;
    while (i < vars.Count() && vars[i].id < variableId) ++i;
    if (i < vars.Count() && vars[i].id == variableId) {
        if (vars[i].value == value) return;
        vars[i].value = value;
    } else {
        // Inserting at i keeps the list sorted by id, which the search above needs: 3 goes between
        // 2 and 5.
        vars.Insert({variableId, value}, i);
    }
    const MdlSoundProcs *snd = g_mdlSoundSeam.Get();
    for (const TArray<MdlInstSound> *list : {&m->m_oneShotSounds, &m->m_ambientSounds})
        for (u32 k = 0; k < list->Count(); ++k)
            if ((*list)[k].sound) snd->SndSetScriptVariable((*list)[k].sound, variableId, value);
}

// ---- the seam the instances call ------------------------------------------------------------------------

namespace {

// Brings a child onto the parent's current sequence by id, since the two tables may number their
// sequences differently. The child's own flags are kept.
void FollowParent(CModel *child, CModel *parent) {
    if (!child->m_skel->m_contents.sequenceCount || !parent->m_skel->m_contents.sequenceCount) return;
    child->PlaySequenceById(Sequence(parent, parent->m_channels[0].sequence).id, child->m_channels[0].flags);
}

void CreateAttachments(CModel *model) {
    const MdlSkelContents &c = model->m_skel->m_contents;
    // Only the last pair is tested: in a table ordered by time the largest value stands at the
    // end.
    if (!c.pairCount || MdlGetU32(c.pairs + 4 * (c.pairCount - 1)) != ATTACHMENT_ALWAYS) return;
    model->SpawnAttachment(model->m_skel, c.pairCount - 1);
}

} // namespace

void MdlAnimationUpdate(CModel *model);

const MdlAnimationProcs g_mdlAnimationProcs = {FollowParent, CreateAttachments, MdlAnimationUpdate};
