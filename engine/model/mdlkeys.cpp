// Keyed tracks and quaternions.
#include "engine/model/mdlkeys.h"

#include "base/core/assert.h"
#include "engine/model/mdlbytes.h"

#include <cmath>

namespace {

// Times are read as signed values, so keys before zero compare correctly.
i32 KeyTime(const u8 *keyTimes, u32 index) {
    return (i32)MdlGetU32(keyTimes + 4 * index);
}

// lo with keyTimes[lo] <= time < keyTimes[lo + 1], for a time strictly inside the track.
u32 KeySearch(const u8 *keyTimes, u32 keyCount, i32 time) {
    // Throughout, key lo is not after time and key hi is. For keys 0, 10, 20, 30 and time 25, lo
    // moves to 1, then 2, and stops next to hi at 3.
    u32 lo = 0, hi = keyCount - 1;
    while (hi - lo >= 2) {
        const u32 mid = lo + (hi - lo) / 2;
        if (KeyTime(keyTimes, mid) > time)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

// The keys a reader mixes: lower and upper (the same key for a one-key track) and the fraction.
struct KeyPair {
    u32 lower, upper;
    f32 f;
};
KeyPair FindPair(const u8 *track, u32 count, i32 time) {
    KeyPair k;
    k.f = KeyFind(track, count, time, &k.lower);
    // With several keys KeyFind never returns the last as lower, so lower + 1 stays inside the
    // track.
    k.upper = count > 1 ? k.lower + 1 : k.lower;
    return k;
}

f32 Mix(f32 a, f32 b, f32 f) {
    return a + (b - a) * f;
}
// The result is truncated, not rounded: 10 and 20 at 0.25 give 12.
u32 MixByte(u32 a, u32 b, f32 f) {
    return (u32)(i32)((f32)a + ((f32)b - (f32)a) * f) & 0xFF;
}

} // namespace

// Times outside the track are clamped to its ends. For keys 0, 10, 30, time 15 gives lower 1 and
// 0.25; time 40 gives lower 1 and 1.0, so that lower + 1 is still a key.
f32 KeyFind(const u8 *keyTimes, u32 keyCount, i32 time, u32 *lower) {
    ASSERTMSG(keyCount >= 1, "keyCount >= 1");
    if (keyCount == 1 || time <= KeyTime(keyTimes, 0)) {
        *lower = 0;
        return 0.0f;
    }
    if (time >= KeyTime(keyTimes, keyCount - 1)) {
        *lower = keyCount - 2;
        return 1.0f;
    }
    const u32 lo = KeySearch(keyTimes, keyCount, time);
    const i32 t0 = KeyTime(keyTimes, lo), t1 = KeyTime(keyTimes, lo + 1);
    // Two keys with the same time would make the division below divide by zero.
    ASSERTMSG(t1 > t0, "keyTimes[lo+1]>keyTimes[lo]");
    *lower = lo;
    return (f32)(time - t0) / (f32)(t1 - t0);
}

// Gives the key in force without mixing. From the last key on it returns that key itself, where
// KeyFind returns the one before.
u32 KeyIndex(const u8 *keyTimes, u32 keyCount, i32 time) {
    ASSERTMSG(keyCount >= 1, "keyCount >= 1");
    if (time >= KeyTime(keyTimes, keyCount - 1)) return keyCount - 1;
    if (time < KeyTime(keyTimes, 0)) return 0;
    return KeySearch(keyTimes, keyCount, time);
}

GrVec3 TrackVec3(const u8 *track, u32 count, i32 time) {
    const KeyPair k = FindPair(track, count, time);
    // A track holds all its times first, then its values. With three keys, the vector of key 1
    // starts at byte 12 + 12 = 24.
    const u8 *a = track + 4 * count + 12 * k.lower, *b = track + 4 * count + 12 * k.upper;
    return {Mix(MdlGetF32(a), MdlGetF32(b), k.f), Mix(MdlGetF32(a + 4), MdlGetF32(b + 4), k.f),
            Mix(MdlGetF32(a + 8), MdlGetF32(b + 8), k.f)};
}

GrVec4 TrackVec4(const u8 *track, u32 count, i32 time) {
    const KeyPair k = FindPair(track, count, time);
    const u8 *a = track + 4 * count + 16 * k.lower, *b = track + 4 * count + 16 * k.upper;
    return {Mix(MdlGetF32(a), MdlGetF32(b), k.f), Mix(MdlGetF32(a + 4), MdlGetF32(b + 4), k.f),
            Mix(MdlGetF32(a + 8), MdlGetF32(b + 8), k.f), Mix(MdlGetF32(a + 12), MdlGetF32(b + 12), k.f)};
}

MdlQuat TrackQuat(const u8 *track, u32 count, i32 time) {
    const KeyPair k = FindPair(track, count, time);
    const u8 *a = track + 4 * count + 16 * k.lower, *b = track + 4 * count + 16 * k.upper;
    const MdlQuat qa = {MdlGetF32(a), MdlGetF32(a + 4), MdlGetF32(a + 8), MdlGetF32(a + 12)};
    const MdlQuat qb = {MdlGetF32(b), MdlGetF32(b + 4), MdlGetF32(b + 8), MdlGetF32(b + 12)};
    // Mixing the components alone would shorten the quaternion, so this goes through QuatNlerp,
    // which restores unit length.
    return QuatNlerp(qa, qb, k.f);
}

f32 TrackFloat(const u8 *track, u32 count, i32 time) {
    const KeyPair k = FindPair(track, count, time);
    return Mix(MdlGetF32(track + 4 * count + 4 * k.lower), MdlGetF32(track + 4 * count + 4 * k.upper), k.f);
}

u8 TrackByte(const u8 *track, u32 count, i32 time) {
    const KeyPair k = FindPair(track, count, time);
    // Byte values are packed one after another, without padding to four bytes.
    return (u8)MixByte(track[4 * count + k.lower], track[4 * count + k.upper], k.f);
}

u32 TrackColor(const u8 *track, u32 count, i32 time, f32 factor) {
    const KeyPair k = FindPair(track, count, time);
    const u8 *a = track + 4 * count + 4 * k.lower, *b = track + 4 * count + 4 * k.upper;
    u32 color = 0;
    for (u32 i = 0; i < 3; ++i) color |= MixByte(a[i], b[i], k.f) << (8 * i);
    // Only alpha takes the factor: 200 at factor 0.5 gives 100. It is truncated and masked to a
    // byte, not clamped.
    const f32 alpha = Mix((f32)a[3], (f32)b[3], k.f) * factor;
    return color | ((u32)(i32)alpha & 0xFF) << 24;
}

u32 TrackLightColor(const u8 *track, u32 count, i32 time) {
    const KeyPair k = FindPair(track, count, time);
    // These keys are three bytes each, and the top byte of the result stays 0.
    const u8 *a = track + 4 * count + 3 * k.lower, *b = track + 4 * count + 3 * k.upper;
    u32 color = 0;
    for (u32 i = 0; i < 3; ++i) color |= MixByte(a[i], b[i], k.f) << (8 * i);
    return color;
}

MdlQuat QuatNlerp(const MdlQuat &a, const MdlQuat &b, f32 t) {
    const f32 dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so a negative dot product flips b and the blend takes the
    // shorter way.
    const f32 s = dot < 0 ? -t : t, r = 1.0f - t;
    MdlQuat q = {r * a.x + s * b.x, r * a.y + s * b.y, r * a.z + s * b.z, r * a.w + s * b.w};
    const f32 len = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    f32 g;
    // len is the squared length. The approximation below is used only close to 1, where it is
    // accurate; at exactly 1 it gives 2 * (12 - 4) / 16 = 1.
    if (len > 1.1f || len < 0.9f) {
        g = 1.0f / std::sqrt(len);
    } else {
        // Two Newton steps of the reciprocal square root, starting from 1.
        const f32 h = 3.0f - len;
        g = h * (12.0f - h * h * len) * 0.0625f;
    }
    return {q.x * g, q.y * g, q.z * g, q.w * g};
}

void QuatToMatrix(const MdlQuat &q, const GrVec3 &t, f32 out[3][4]) {
    // Expects a unit quaternion, as nothing is normalised here; 0, 0, 0, 1 gives the identity. The
    // translation fills the fourth column.
    const f32 X = 2 * q.x, Y = 2 * q.y, Z = 2 * q.z;
    out[0][0] = 1 - (q.y * Y + q.z * Z), out[0][1] = q.x * Y + q.w * Z, out[0][2] = q.x * Z - q.w * Y;
    out[1][0] = q.x * Y - q.w * Z, out[1][1] = 1 - (q.x * X + q.z * Z), out[1][2] = q.y * Z + q.w * X;
    out[2][0] = q.x * Z + q.w * Y, out[2][1] = q.y * Z - q.w * X, out[2][2] = 1 - (q.y * Y + q.x * X);
    out[0][3] = t.x, out[1][3] = t.y, out[2][3] = t.z;
}

void QuatNlerpToMatrix(const MdlQuat &a, const MdlQuat &b, f32 t, f32 out[3][4]) {
    QuatToMatrix(QuatNlerp(a, b, t), {0, 0, 0}, out);
}
