/*
 * Resolves animation sequences for the agent view: which sequence to try when a model lacks one,
 * which of several variants to play, and how long it or its events take. One static table drives
 * both the fallback lookup, through a hash index built on first use, and the stance pairs handed
 * once to the model system. The rest is geometry help: action points read through a shared scratch
 * array, angle wrapping and a ray test against an upright cylinder.
 */
#include "game/agentview/avseq.h"

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "engine/model/model.h"

#include <cmath>
#include <limits>

namespace {

constexpr u32 N = SEQ_NONE;
// The first word of a row is the sequence looked up, and the other three are its fallbacks in
// order of attempt. The last word also serves as the fallback of the sequence's stance codes.
const u32 s_fallbackTable[SEQ_FALLBACK_ROWS][4] = {
    {0x337C96C1, 0x3712868A, N, 0x9F04883F},          {0x34D2901F, 0x337C96C1, 0x3712868A, 0x9F04883F},
    {0x30213BC4, 0x3001EFF5, N, 0x9F04883F},          {0x3001DCFE, 0x337C96C1, 0x3712868A, 0x9F04883F},
    {0x33E47BF0, N, N, N},                            {0x3001EFF5, 0x338019B5, N, 0x9F04883F},
    {0x37128598, 0x3712868A, 0x33E46F23, N},          {0x33E46E31, 0x33E46F23, N, N},
    {0x370D234D, 0x33E48D3C, N, N},                   {0x372F7BDC, 0x33E48DF5, N, N},
    {0x30022D0D, 0x3001CE8E, N, N},                   {0x3001CE8E, 0x3001EFF5, N, 0x9F04883F},
    {0x3011E7B1, 0x337C96C1, N, 0x9F04883F},          {0x35B1C59C, 0x33E46F23, N, N},
    {0x365BD0E4, 0x365BEA51, 0x365BE353, 0x9F04883F}, {0x37136D6F, 0x371386DC, 0x365BEA51, 0x9F04883F},
    {0x372D0C35, 0x372D25A2, 0x365BEA51, 0x9F04883F}, {0x35A3BF31, 0x365BE353, 0x365BEA51, 0x9F04883F},
    {0x365BEA51, 0x37316AC3, 0x365BE353, 0x9F04883F}, {0x371386DC, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x372D25A2, 0x365BEA51, 0x365BE353, 0x9F04883F}, {0x304ED229, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x304FEF53, 0x365BEA51, 0x365BE353, 0x9F04883F}, {0x37316AC3, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x300025FB, 0x33E46F23, N, N},                   {0x33E48D3C, 0x33E46F23, N, N},
    {0x305EA15B, 0x30321B82, 0x3158BD67, 0x9F04883F}, {0x34249693, 0x35731EB7, 0x305009BE, 0x9F04883F},
    {0x30398267, 0x305009BE, 0x337C96C1, 0x9F04883F}, {0x3160244C, 0x30398267, 0x305009BE, 0x9F04883F},
    {0x305009BE, 0x3176ABA3, 0x337C96C1, 0x9F04883F}, {0x3176ABA3, 0x305009BE, 0x337C96C1, 0x9F04883F},
    {0x3869A0D8, 0x3712868A, N, N},                   {0x37306E37, 0x305009BE, 0x337C96C1, 0x9F04883F},
    {0x30500FF1, 0x37306E37, 0x337C96C1, 0x9F04883F}, {0x35621277, 0x35731EB7, 0x305009BE, 0x9F04883F},
    {0x30321B82, 0x3158BD67, 0x3712868A, 0x9F04883F}, {0x3158BD67, 0x30321B82, 0x3712868A, 0x9F04883F},
    {0x36557AF2, 0x30321B82, 0x3158BD67, 0x9F04883F}, {0x3719E6E0, 0x30321B82, 0x33E46F23, 0x9F04883F},
    {0x300F0B66, 0x3712868A, N, N},                   {0x3712868A, 0x33E46F23, N, N},
    {0x33D7112B, 0x300F0B66, 0x3712868A, N},          {0x33E46F23, 0x3712868A, N, N},
    {0x370D243F, 0x33D7112B, N, N},                   {0x372F7CCE, 0x370D243F, N, N},
    {0x338019B5, N, N, N},                            {0x36FF1A97, 0x304FEF10, 0x33E46F23, 0x9F04883F},
    {0x304FEF10, 0x36FF1A97, 0x33E46F23, 0x9F04883F}, {0x33E48DF5, 0x33E48D3C, 0x33E46F23, N},
    {0x36738A6D, 0x338019B5, N, N},                   {0x31B7057B, 0x300025FB, 0x33E46F23, N},
    {0x33BBD495, 0x300F0B66, 0x305009BE, 0x9F04883F}, {0x337428C9, 0x365BE353, N, 0x9F04883F},
    {0x3712C1C2, 0x365BE353, N, 0x9F04883F},          {0x372C6088, 0x365BE353, N, 0x9F04883F},
    {0x365BE353, 0x365BEA51, 0x337428C9, 0x9F04883F},
};

// Twice the smallest power of two above the row count.
constexpr u32 INDEX_SLOTS = 128;
// Open addressing with linear probing; slots point into the static table. Wrapping by mask needs a
// power of two, and a failed search ends only at an empty slot, so the slots must outnumber the
// rows.
struct FallbackIndex {
    const u32 *slots[INDEX_SLOTS];
    FallbackIndex() {
        for (const u32 *&slot : slots) slot = nullptr;
        for (const u32(&row)[4] : s_fallbackTable) {
            u32 slot = HashU32(row[0]) & (INDEX_SLOTS - 1);
            while (slots[slot]) slot = (slot + 1) & (INDEX_SLOTS - 1);
            slots[slot] = row;
        }
    }
    const u32 *Find(u32 sequence) const {
        for (u32 slot = HashU32(sequence) & (INDEX_SLOTS - 1);; slot = (slot + 1) & (INDEX_SLOTS - 1)) {
            if (!slots[slot]) return nullptr;
            if (slots[slot][0] == sequence) return slots[slot];
        }
    }
};
const FallbackIndex &Index() {
    static const FallbackIndex index;
    return index;
}

// A letter added here also needs a case in AvSeqStanceCode, which otherwise stops with a fatal
// error.
const char STANCE_LETTERS[SEQ_STANCE_LETTERS] = {'b', 'h', 'w', 's', 'u', 't', 'p', 'd'};

TArray<GrVec3> s_actionPoints;

} // namespace

u32 AvSeqStanceCode(u32 sequence, char letter) {
    u32 index = 0;
    switch (letter) {
    case 'b': index = 1; break;
    case 'd': index = 3; break;
    case 'h': index = 7; break;
    case 'p': index = 14; break;
    case 's': index = 17; break;
    case 't': index = 18; break;
    case 'u': index = 19; break;
    case 'w': index = 20; break;
    default: FATAL("letter");
    }
    // Unsigned arithmetic wraps modulo 2^32: 0x30000000 with 'h' gives 0x50000000 + 7 -
    // 0x20000000, which is 0x30000007. The indices are distinct and below 23, so the letters of
    // one sequence get different codes.
    return sequence * 23u + index - 0x20000000u;
}

u32 AvSeqBuildStanceFallbacks(u32 (*pairs)[2], u32 capacity) {
    u32 count = 0;
    for (const u32(&row)[4] : s_fallbackTable) {
        // A row without a last fallback adds no pairs; any other row adds one per stance letter,
        // all leading to the same sequence.
        if (row[3] == SEQ_NONE) continue;
        for (char letter : STANCE_LETTERS) {
            ASSERT(count < capacity);
            pairs[count][0] = AvSeqStanceCode(row[0], letter);
            pairs[count][1] = row[3];
            ++count;
        }
    }
    return count;
}

void AvSeqInitStanceFallbacks() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    // Static storage keeps the pairs valid after this function returns.
    static u32 pairs[SEQ_FALLBACK_ROWS * SEQ_STANCE_LETTERS][2];
    const u32 count = AvSeqBuildStanceFallbacks(pairs, SEQ_FALLBACK_ROWS * SEQ_STANCE_LETTERS);
    ModelSetSequenceFallbacks(count, pairs);
}

u32 AvSeqGetFallback(u32 sequence, u32 attempt) {
    ASSERTMSG(attempt <= SEQ_FALLBACKS, "attempt <= SEQ_FALLBACKS");
    if (attempt == 0) return sequence;
    const u32 *row = Index().Find(sequence);
    // The attempt indexes the row directly, because word 0 is the sequence itself. SEQ_NONE can
    // stand before a usable entry: 0x30213BC4 has 0x3001EFF5 at 1, SEQ_NONE at 2 and 0x9F04883F at
    // 3.
    return row ? row[attempt] : SEQ_NONE;
}

u32 AvSeqChooseIndex(HModel model, u32 sequence, u32 variant) {
    u32 count = 0, first = 0;
    ModelGetSequenceRange(model, sequence, &count, &first);
    if (count == 0) return SEQ_NONE;
    if (count == 1) return first;
    // Variants count from 1 and wrap: with first 10 and count 3, variant 5 gives 11. Variant 0
    // picks at random, and a lone sequence returns earlier without drawing a random number.
    if (variant >= 1) return first + (variant - 1) % count;
    return first + RandNext() % count;
}

f32 AvSeqGetDuration(HModel model, u32 index) {
    if (index == SEQ_NONE) return 1.0f;
    ModelSequenceInfo info{};
    ModelGetSequenceInfo(model, index, &info);
    return info.duration;
}

f32 AvSeqGetEventTime(HModel model, u32 index, u32 eventId) {
    if (index == SEQ_NONE) return std::numeric_limits<f32>::infinity();
    u32 count = 0;
    const MdlMarkerRecord *markers = ModelGetSequenceMarkers(model, index, &count);
    for (u32 i = 0; markers && i < count; ++i)
        if (markers[i].kind == eventId) return markers[i].time;
    // Infinity means the event never comes, so a test of elapsed time against it stays false.
    return std::numeric_limits<f32>::infinity();
}

// Both action point functions share one scratch array, which must be empty on entry and is emptied
// before returning. Only the first point is used; when there is none, out becomes the origin and
// the result is false.
bool AvGetActionPoint(HModel model, u32 actionPoint, GrVec3 *out) {
    ASSERTMSG(!s_actionPoints.Count(), "!s_actionPoints.Count()");
    ModelGetActionPoint(model, actionPoint, &s_actionPoints, nullptr);
    const bool found = s_actionPoints.Count() != 0;
    *out = found ? s_actionPoints[0] : GrVec3{0, 0, 0};
    s_actionPoints.Truncate(0);
    return found;
}

// All or nothing: with fewer than count points, out is left untouched.
bool AvGetActionPoints(HModel model, u32 actionPoint, u32 count, GrVec3 *out) {
    ASSERTMSG(!s_actionPoints.Count(), "!s_actionPoints.Count()");
    ModelGetActionPoint(model, actionPoint, &s_actionPoints, nullptr);
    const bool found = s_actionPoints.Count() >= count;
    for (u32 i = 0; found && i < count; ++i) out[i] = s_actionPoints[i];
    s_actionPoints.Truncate(0);
    return found;
}

void AvSeqShutdown() {
    s_actionPoints.Clear();
}

void AvWrapAngle(f32 *angle) {
    constexpr f32 PI = 3.14159265f;
    // Corrects by a single turn, so the input must lie within three times PI of zero. 4.0 becomes
    // about -2.28, but 10.0 becomes about 3.72, still out of range.
    if (*angle > PI) *angle -= 2 * PI;
    else if (*angle < -PI) *angle += 2 * PI;
}

// On entry distance holds the farthest hit allowed; on success it receives the nearer crossing of
// the circle, and on a miss it is unchanged.
bool AvRayHitsCylinder(const GrVec3 &origin, const GrVec3 &direction, f32 x, f32 y, f32 radius, f32 top,
                       f32 bottom, f32 *distance) {
    f32 t1 = 0, t2 = 0;
    if (!MathLineCircleIntersect({x, y, radius}, {origin.x, origin.y}, {direction.x, direction.y}, &t1, &t2))
        return false;
    if (t1 > *distance && t2 > *distance) return false;
    const f32 z1 = origin.z + t1 * direction.z, z2 = origin.z + t2 * direction.z;
    // Smaller z is higher, so top is the smaller number. With top -100 and bottom 0, crossings at
    // -150 and -120 pass overhead, while -120 and -50 count as a hit because the ray drops through
    // the top.
    if (z1 < top && z2 < top) return false;
    if (z1 > bottom && z2 > bottom) return false;
    *distance = std::fmin(t1, t2);
    return true;
}
