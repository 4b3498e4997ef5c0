// Keyed tracks: n key times (signed ticks, not decreasing) followed by n values of the track's kind, read at
// a time by binary search and linear interpolation, and the quaternion helpers of the pose. Tracks lie packed
// in the records' bytes (mdlbytes.h), so every field is read through the byte readers.
//
// A track with one key is a constant; two equal key times make a step (the value jumps at that time).
#pragma once

#include "base/core/types.h"
#include "engine/gr/grmatrix.h"

struct MdlQuat {
    f32 x, y, z, w;
};

// The fraction between keys *lower and *lower + 1 at the time: 0 before the first key, 1 at or after the
// last (lower n - 2). A one-key track answers lower 0, fraction 0.
f32 KeyFind(const u8 *keyTimes, u32 keyCount, i32 time, u32 *lower);
// The index of the last key at or before the time (0 before the first key).
u32 KeyIndex(const u8 *keyTimes, u32 keyCount, i32 time);

// Readers of a track (times, then values) at a time.
GrVec3 TrackVec3(const u8 *track, u32 count, i32 time);
GrVec4 TrackVec4(const u8 *track, u32 count, i32 time);
MdlQuat TrackQuat(const u8 *track, u32 count, i32 time);
f32 TrackFloat(const u8 *track, u32 count, i32 time);
u8 TrackByte(const u8 *track, u32 count, i32 time);
// Keys of bytes B, G, R, A, answered as 0xAARRGGBB; alpha is multiplied by the factor.
u32 TrackColor(const u8 *track, u32 count, i32 time, f32 factor);
// Keys of three colour bytes, answered in the low three bytes in the keys' order.
u32 TrackLightColor(const u8 *track, u32 count, i32 time);

// Normalised linear interpolation from a to b (b negated when the two lie in opposite hemispheres).
MdlQuat QuatNlerp(const MdlQuat &a, const MdlQuat &b, f32 t);
// The rotation of q with the translation t, as three rows of four.
void QuatToMatrix(const MdlQuat &q, const GrVec3 &t, f32 out[3][4]);
void QuatNlerpToMatrix(const MdlQuat &a, const MdlQuat &b, f32 t, f32 out[3][4]);
