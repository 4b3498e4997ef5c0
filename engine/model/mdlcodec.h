// The codes of shipped model files and their inverses: signed delta words, delta-delta coded key times,
// rotation tracks as three angle words per key, packed normals, and texture coordinates as runs of whole
// parts with 16-bit fractions. The decoders log what they reject at severity 2 and answer false; the
// encoders write what the decoders read back (within the codes' quantisation).
#pragma once

#include "base/core/types.h"

#include <vector>

// One word of 1 to 3 bytes relative to base, at *cursor (advanced past it). Byte 0: bit 7 continues, bit 6
// subtracts, bits 0-5 are value bits 0-5; byte 1: bit 7 continues, value bits 6-12; byte 2: value bits 13-15.
// The result is base plus or minus the value, modulo 65536. False (logged with its level) when a byte is
// missing (levels 0, 1, 2) or byte 2 is above 7 (level 3).
bool ExpandSignedDeltaVLEToWord(const u8 **cursor, const u8 *end, u16 *output, u32 base);
// count u32 values written at *output (advanced by 4 x count bytes, any alignment), each coded as its second
// difference: value = 2 x last - before, plus (bit 6 of byte 0 set) or minus the coded amount of 1 to 5
// bytes. Values must not decrease. False when a byte is missing, byte 4 is above 31, or a value decreases.
bool ExpandUnsignedDeltaDeltaVLEToDword(u8 **output, const u8 **cursor, const u8 *end, u32 count);
// A rotation track of count keys: the delta-delta key times, then three signed-delta angle words per key
// (each relative to the same word of the key before, 0 for the first). Writes count u32 times, then count
// unit quaternions (x, y, z, w floats) of Rx·Ry·Rz, each in the hemisphere of the one before.
bool ExpandRotationTrack(u8 **output, const u8 **cursor, const u8 *end, u32 count);
// count packed normals into 3 x count floats: x from the low half, y from the high half's low 15 bits, z
// from the unit length with the sign of bit 31.
void MdlUnpackNormals(u32 count, const u8 *packed, f32 *output);

// The angle of a rotation word, in radians (-pi up to pi).
f32 MdlRotationWordToAngle(u32 word);
// The quaternion (x, y, z, w) of Rx·Ry·Rz for three angle words, before the track's hemisphere choice.
void MdlRotationWordsToQuat(const u16 words[3], f32 quat[4]);

// Encoders.
void CompressSignedDeltaVLEFromWord(std::vector<u8> *out, u32 value, u32 base);
// Values must not decrease; false (nothing written) otherwise.
bool CompressUnsignedDeltaDeltaVLEFromDword(std::vector<u8> *out, const u32 *values, u32 count);
// The three angle words of a unit quaternion (x, y, z, w) such that Rx·Ry·Rz is its rotation.
void MdlQuatToRotationWords(const f32 quat[4], u16 words[3]);
// A rotation track of count keys: times (non-decreasing), then quaternions; false for decreasing times.
bool CompressRotationTrack(std::vector<u8> *out, const u32 *times, const f32 *quats, u32 count);
u32 MdlPackNormal(f32 x, f32 y, f32 z);

// Texture coordinates of a shipped submodel: setCount x vertexCount (u, v) pairs, set after set. Each
// coordinate is the whole part of its current run plus a fraction of 1/65535 steps; the runs of u and of v
// are counted over all pairs in order.
struct MdlTexRuns {
    std::vector<u16> uLengths, vLengths;
    std::vector<i16> uWhole, vWhole;
    std::vector<u16> fractions; // u, v per pair
};
// False when a coordinate's whole part does not fit in 16 bits.
bool MdlPackTexCoords(const f32 *uv, u32 pairCount, MdlTexRuns *runs);
// The runs (p u lengths, q v lengths, p u whole parts, q v whole parts, as stored) and the fractions into
// pairCount pairs; false when the pairs outrun the runs.
bool MdlUnpackTexCoords(const u8 *runs, u32 p, u32 q, const u8 *fractions, u32 pairCount, f32 *uv);
