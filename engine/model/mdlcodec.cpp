/*
 * Decodes and encodes the compact number formats of model files. A rotation track is read in two
 * passes over one cursor: all key times first, then three angle words per key, which become a
 * matrix and from it a quaternion whose sign is matched to the key before. The encoders run the
 * same path backwards and keep the same running state (the last two times, the last three words),
 * so both sides must predict alike. The track decoders work on local copies of the pointers and
 * move the caller's only on success; normals and texture coordinates stand apart from the tracks.
 */
#include "engine/model/mdlcodec.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/model/mdlbytes.h"

#include <cmath>

namespace {

constexpr f32 ANGLE_STEP = 9.5875264E-05f; // 2 pi / 65535
constexpr f32 ANGLE_OFFSET = 3.1415927f;
constexpr f32 NORMAL_X_STEP = 3.0518044E-05f; // 2 / 65535
constexpr f32 NORMAL_Y_STEP = 6.103702E-05f;  // 2 / 32767
constexpr f32 FRACTION_STEP = 1.5259022E-05f; // 1 / 65535

bool SignedParseError(u32 level) {
    LogPrintfA(2, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", (int)level);
    return false;
}

bool DeltaDeltaParseError(u32 level) {
    LogPrintfA(2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", (int)level);
    return false;
}

// The unit quaternion of the row-major rotation m, in the hemisphere the caller then picks.
void QuatFromMatrix(const f32 m[3][3], f32 q[4]) {
    // Each branch takes the root for a component that cannot be small, since the other three are
    // found by dividing by it. For the identity the trace is 3, s is 2, w becomes 1 and the
    // differences give x, y and z as 0.
    f32 &x = q[0], &y = q[1], &z = q[2], &w = q[3];
    const f32 trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0) {
        f32 s = std::sqrt(trace + 1);
        w = s / 2;
        s = 0.5f / s;
        x = s * (m[1][2] - m[2][1]);
        y = s * (m[2][0] - m[0][2]);
        z = s * (m[0][1] - m[1][0]);
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        f32 s = std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1);
        x = s / 2;
        if (s != 0) s = 0.5f / s;
        w = s * (m[1][2] - m[2][1]);
        y = s * (m[1][0] + m[0][1]);
        z = s * (m[2][0] + m[0][2]);
    } else if (m[1][1] > m[2][2]) {
        // The reciprocal step belongs to these branches as much as to the one above: without it the
        // quaternion is not of unit length.
        f32 s = std::sqrt(m[1][1] - m[0][0] - m[2][2] + 1);
        y = s / 2;
        if (s != 0) s = 0.5f / s;
        w = s * (m[2][0] - m[0][2]);
        z = s * (m[2][1] + m[1][2]);
        x = s * (m[1][0] + m[0][1]);
    } else {
        f32 s = std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1);
        z = s / 2;
        if (s != 0) s = 0.5f / s;
        w = s * (m[0][1] - m[1][0]);
        x = s * (m[2][0] + m[0][2]);
        y = s * (m[2][1] + m[1][2]);
    }
}

void Multiply(const f32 a[3][3], const f32 b[3][3], f32 out[3][3]) {
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c) out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

// The coded amount of a delta-delta value: value bits of byte 0 (6), bytes 1-3 (7 each) and byte 4 (5).
void PutDeltaDelta(std::vector<u8> *out, u32 amount, bool add) {
    // Amount 100 with add gives 0xE4 0x01: the low six bits are 36, bit 6 is set for adding, and
    // the remaining 1 follows in the next byte, announced by bit 7.
    u8 b = (u8)(amount & 0x3F) | (add ? 0x40 : 0);
    u32 rest = amount >> 6;
    out->push_back(b | (rest ? 0x80 : 0));
    for (u32 i = 0; i < 3 && rest; ++i) {
        const u32 bits = rest & 0x7F;
        rest >>= 7;
        out->push_back((u8)bits | (rest ? 0x80 : 0));
    }
    // After six and three times seven bits at most five are left, so this byte is at most 31, the
    // limit the decoder checks.
    if (rest) out->push_back((u8)rest);
}

u32 ToWord(f64 angle) {
    const f64 word = std::round((angle + M_PI) / (2 * M_PI / 65535.0));
    return word < 0 ? 0 : word > 65535 ? 65535 : (u32)word;
}

} // namespace

// *output and *cursor change only when the whole code was read. Bytes 0xC5 0x02 mean minus 5 + (2
// << 6) = 133; with base 100 the result is -33, stored as 65503.
bool ExpandSignedDeltaVLEToWord(const u8 **cursor, const u8 *end, u16 *output, u32 base) {
    const u8 *p = *cursor;
    if (p >= end) return SignedParseError(0);
    const u8 b0 = *p++;
    u32 value = b0 & 0x3F;
    if (b0 & 0x80) {
        if (p >= end) return SignedParseError(1);
        const u8 b1 = *p++;
        value |= (u32)(b1 & 0x7F) << 6;
        if (b1 & 0x80) {
            if (p >= end) return SignedParseError(2);
            const u8 b2 = *p++;
            if (b2 > 7) return SignedParseError(3);
            value |= (u32)b2 << 13;
        }
    }
    *output = (u16)((b0 & 0x40) ? base - value : base + value);
    *cursor = p;
    return true;
}

// The output needs room for 4 x count bytes, as only the input is bounded here. Times 0, 10, 20,
// 25 are coded as 0, +10, 0 and -5: once the spacing is known, evenly spaced keys cost one byte
// each, because the prediction already hits them.
bool ExpandUnsignedDeltaDeltaVLEToDword(u8 **output, const u8 **cursor, const u8 *end, u32 count) {
    const u8 *p = *cursor;
    u8 *out = *output;
    u32 last = 0, before = 0;
    for (u32 i = 0; i < count; ++i) {
        ASSERTMSG(last >= before, "last1>=last2");
        if (p >= end) return false;
        const u8 b0 = *p++;
        u32 value = b0 & 0x3F;
        if (b0 & 0x80) {
            u32 shift = 6;
            u8 b = 0x80;
            for (u32 level = 0; level < 3 && (b & 0x80); ++level, shift += 7) {
                if (p >= end) return DeltaDeltaParseError(level);
                b = *p++;
                value |= (u32)(b & 0x7F) << shift;
            }
            if (b & 0x80) {
                if (p >= end) return DeltaDeltaParseError(3);
                b = *p++;
                if (b > 31) return DeltaDeltaParseError(4);
                value |= (u32)b << 27;
            }
        }
        const u32 predicted = 2 * last - before;
        const u32 next = (b0 & 0x40) ? predicted + value : predicted - value;
        if (next < last) {
            LogPrintfA(2, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", next, last, before,
                       value);
            return DeltaDeltaParseError(5);
        }
        before = last;
        last = next;
        MdlPutU32(out, next);
        out += 4;
    }
    *cursor = p;
    *output = out;
    return true;
}

f32 MdlRotationWordToAngle(u32 word) {
    return (f32)word * ANGLE_STEP - ANGLE_OFFSET;
}

void MdlRotationWordsToQuat(const u16 words[3], f32 q[4]) {
    f32 c[3], s[3];
    for (u32 i = 0; i < 3; ++i) {
        const f32 a = MdlRotationWordToAngle(words[i]);
        c[i] = std::cos(a);
        s[i] = std::sin(a);
    }
    const f32 rx[3][3] = {{1, 0, 0}, {0, c[0], s[0]}, {0, -s[0], c[0]}};
    const f32 ry[3][3] = {{c[1], 0, -s[1]}, {0, 1, 0}, {s[1], 0, c[1]}};
    const f32 rz[3][3] = {{c[2], s[2], 0}, {-s[2], c[2], 0}, {0, 0, 1}};
    f32 rxy[3][3], m[3][3];
    Multiply(rx, ry, rxy);
    Multiply(rxy, rz, m);
    QuatFromMatrix(m, q);
}

// Each key takes 4 bytes of time and 16 of quaternion in the output, 20 x count in all. On failure
// the caller's pointers stay put, though part of the output buffer may already be written.
bool ExpandRotationTrack(u8 **output, const u8 **cursor, const u8 *end, u32 count) {
    u8 *out = *output;
    const u8 *p = *cursor;
    if (!ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, end, count)) return false;
    u16 words[3] = {0, 0, 0};
    f32 previous[4] = {0, 0, 0, 1};
    for (u32 k = 0; k < count; ++k) {
        // The words carry over from key to key, each being the base of its own successor, so keys
        // can only be decoded in order.
        for (u32 i = 0; i < 3; ++i)
            if (!ExpandSignedDeltaVLEToWord(&p, end, &words[i], words[i])) return false;
        f32 q[4];
        MdlRotationWordsToQuat(words, q);
        const f32 magSq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        ASSERTMSG(std::fabs(1.0f - magSq) <= 0.1f, "fabs(1.0f-magSq) <= 0.1f");
        // q and -q are the same rotation, but blending between keys of opposite sign would turn
        // the long way round. The first key has nothing before it and is given w >= 0; previous
        // holds the sign as written, so the choice runs on through the track.
        const bool negate =
            k == 0 ? q[3] < 0
                   : q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] < 0;
        for (u32 i = 0; i < 4; ++i) {
            if (negate) q[i] = -q[i];
            previous[i] = q[i];
            MdlPutF32(out + 4 * i, q[i]);
        }
        out += 16;
    }
    *output = out;
    *cursor = p;
    return true;
}

void MdlUnpackNormals(u32 count, const u8 *packed, f32 *output) {
    for (u32 i = 0; i < count; ++i) {
        const u32 word = MdlGetU32(packed + 4 * i);
        f32 x = (f32)(word & 0xFFFF) * NORMAL_X_STEP - 1;
        f32 y = (f32)((word >> 16) & 0x7FFF) * NORMAL_Y_STEP - 1;
        f32 s = x * x + y * y;
        f32 z = 0;
        if (s > 1) {
            // x and y near their corners square to up to 2: the vector is brought back to unit length
            // rather than left at up to 1.41 (bytes from a file, not an invariant of the program).
            const f32 length = std::sqrt(s);
            x /= length;
            y /= length;
        } else {
            z = std::sqrt(1 - s);
        }
        if (word & 0x80000000u) z = -z;
        output[3 * i] = x;
        output[3 * i + 1] = y;
        output[3 * i + 2] = z;
    }
}

// Takes the shorter way round the 65536 words: from base 65535 to value 2 is +3, one byte, not
// -65533. The amount is at most 0x8000, so a third byte is at most 4.
void CompressSignedDeltaVLEFromWord(std::vector<u8> *out, u32 value, u32 base) {
    const u32 up = (value - base) & 0xFFFF;
    const bool subtract = up > 0x8000;
    const u32 amount = subtract ? 0x10000 - up : up;
    out->push_back((u8)((amount & 0x3F) | (subtract ? 0x40 : 0) | (amount >> 6 ? 0x80 : 0)));
    if (amount >> 6) {
        out->push_back((u8)(((amount >> 6) & 0x7F) | (amount >> 13 ? 0x80 : 0)));
        if (amount >> 13) out->push_back((u8)(amount >> 13));
    }
}

bool CompressUnsignedDeltaDeltaVLEFromDword(std::vector<u8> *out, const u32 *values, u32 count) {
    for (u32 i = 1; i < count; ++i)
        if (values[i] < values[i - 1]) return false;
    u32 last = 0, before = 0;
    for (u32 i = 0; i < count; ++i) {
        const u32 predicted = 2 * last - before;
        // Both distances are taken modulo 2^32 and the smaller is coded. For 15 after 0 and 10 the
        // prediction is 20: up is 2^32 - 5, down is 5, so 5 is subtracted.
        const u32 up = values[i] - predicted, down = predicted - values[i];
        if (up <= down) {
            PutDeltaDelta(out, up, true);
        } else {
            PutDeltaDelta(out, down, false);
        }
        before = last;
        last = values[i];
    }
    return true;
}

void MdlQuatToRotationWords(const f32 quat[4], u16 words[3]) {
    f64 x = quat[0], y = quat[1], z = quat[2], w = quat[3];
    const f64 length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length > 0) {
        x /= length;
        y /= length;
        z /= length;
        w /= length;
    } else {
        w = 1;
    }
    // The rotation as the pose reads a quaternion (row-major, vectors on the left).
    const f64 X = 2 * x, Y = 2 * y, Z = 2 * z;
    const f64 m00 = 1 - (y * Y + z * Z), m01 = x * Y + w * Z, m02 = x * Z - w * Y;
    const f64 m10 = x * Y - w * Z, m11 = 1 - (x * X + z * Z), m12 = y * Z + w * X;
    const f64 m22 = 1 - (y * Y + x * X);
    // Rx(a)·Ry(b)·Rz(c): m02 = -sin b, m12 = sin a cos b, m22 = cos a cos b, m01 = cos b sin c,
    // m00 = cos b cos c.
    const f64 sb = std::fmax(-1.0, std::fmin(1.0, -m02));
    // asin gives -pi/2 to pi/2, where the cosine is not negative; that common factor therefore
    // cancels in atan2 without turning a or c by half a circle.
    const f64 b = std::asin(sb);
    f64 a, c;
    if (std::fabs(std::cos(b)) > 1e-6) {
        a = std::atan2(m12, m22);
        c = std::atan2(m01, m00);
    } else {
        // Gimbal lock: only a - c (or a + c) is fixed; c is taken as 0, where m10 = sin a sin b, m11 = cos a.
        c = 0;
        a = std::atan2(m10 * sb, m11);
    }
    words[0] = (u16)ToWord(a);
    words[1] = (u16)ToWord(b);
    words[2] = (u16)ToWord(c);
}

// The differences are taken between rounded words, as the decoder sees them, so rounding errors do
// not add up along the track. The sign of a quaternion is lost, since q and -q give the same
// words; the decoder chooses it anew.
bool CompressRotationTrack(std::vector<u8> *out, const u32 *times, const f32 *quats, u32 count) {
    if (!CompressUnsignedDeltaDeltaVLEFromDword(out, times, count)) return false;
    u16 previous[3] = {0, 0, 0};
    for (u32 k = 0; k < count; ++k) {
        u16 words[3];
        MdlQuatToRotationWords(quats + 4 * k, words);
        for (u32 i = 0; i < 3; ++i) {
            CompressSignedDeltaVLEFromWord(out, words[i], previous[i]);
            previous[i] = words[i];
        }
    }
    return true;
}

// Only the sign of z is kept; its size follows from x and y, so the input should be of unit
// length. y is clamped to 15 bits to leave bit 31 free.
u32 MdlPackNormal(f32 x, f32 y, f32 z) {
    const f64 a = std::round((x + 1.0) / (f64)NORMAL_X_STEP);
    const f64 h = std::round((y + 1.0) / (f64)NORMAL_Y_STEP);
    const u32 lo = a < 0 ? 0 : a > 65535 ? 65535 : (u32)a;
    const u32 hi = h < 0 ? 0 : h > 32767 ? 32767 : (u32)h;
    return lo | hi << 16 | (z < 0 ? 0x80000000u : 0);
}

bool MdlPackTexCoords(const f32 *uv, u32 pairCount, MdlTexRuns *runs) {
    *runs = {};
    for (u32 axis = 0; axis < 2; ++axis) {
        std::vector<u16> &lengths = axis ? runs->vLengths : runs->uLengths;
        std::vector<i16> &wholes = axis ? runs->vWhole : runs->uWhole;
        for (u32 i = 0; i < pairCount; ++i) {
            const f64 value = uv[2 * i + axis];
            // floor, not truncation, keeps the fraction from 0 up to 1: -0.25 is stored as whole
            // part -1 and fraction 0.75, that is 49151.
            const f64 whole = std::floor(value);
            if (whole < -32768 || whole > 32767) return false;
            // A run also ends at 65535 pairs, the most its 16-bit length can count.
            if (lengths.empty() || wholes.back() != (i16)whole || lengths.back() == 0xFFFF) {
                lengths.push_back(0);
                wholes.push_back((i16)whole);
            }
            ++lengths.back();
        }
    }
    runs->fractions.resize(2 * (size_t)pairCount);
    for (u32 i = 0; i < 2 * pairCount; ++i) {
        const f64 fraction = std::round((uv[i] - std::floor((f64)uv[i])) * 65535.0);
        runs->fractions[i] = (u16)(fraction > 65535 ? 65535 : fraction);
    }
    return true;
}

bool MdlUnpackTexCoords(const u8 *runs, u32 p, u32 q, const u8 *fractions, u32 pairCount, f32 *uv) {
    const u8 *uLengths = runs, *vLengths = runs + 2 * p;
    const u8 *uWhole = vLengths + 2 * q, *vWhole = uWhole + 2 * p;
    u32 uRun = 0, vRun = 0, uCount = 0, vCount = 0;
    for (u32 i = 0; i < pairCount; ++i) {
        // Tested before the tables are read, so running out of either kind of run stops the
        // decoding; pairs already written stay.
        if (uRun >= p || vRun >= q) return false;
        uv[2 * i] = (f32)MdlGetI16(uWhole + 2 * uRun) + (f32)MdlGetU16(fractions + 4 * i) * FRACTION_STEP;
        uv[2 * i + 1] =
            (f32)MdlGetI16(vWhole + 2 * vRun) + (f32)MdlGetU16(fractions + 4 * i + 2) * FRACTION_STEP;
        if (++uCount == MdlGetU16(uLengths + 2 * uRun)) {
            ++uRun;
            uCount = 0;
        }
        if (++vCount == MdlGetU16(vLengths + 2 * vRun)) {
            ++vRun;
            vCount = 0;
        }
    }
    return true;
}
