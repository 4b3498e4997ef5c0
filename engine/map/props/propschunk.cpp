// The Props chunk: importing a loaded payload into a props record, and bloating the transport form (20-byte
// records with rotation bytes and a scale code) into the loaded form (48-byte records with vectors).
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/str.h"
#include "engine/map/mapdef.h"
#include "engine/map/props/props.h"
#include "engine/map/props/propsint.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"

#include <cmath>
#include <cstring>

namespace {

// The map's list of file names, with the start of each name.
struct PathList {
    // Borrowed, not copied: the caller's list has to outlive this object, and the names handed out
    // point into it.
    const wchar *names = nullptr;
    // Offsets count characters, not bytes: the names "ab" and "c" start at 0 and 3.
    TArray<u32> m_charIndex{32};

    explicit PathList(const wchar *list) : names(list) {
        // A null list leaves Count() at 0, so ImportProps refuses any model index instead of
        // reading through null.
        if (!list) return;
        u32 at = 0;
        while (list[at]) {
            m_charIndex.Add(at);
            at += StrLen(list + at) + 1;
        }
    }
    u32 Count() const { return m_charIndex.Count(); }
    // Does no range check itself; callers compare the index with Count() first.
    const wchar *Name(u32 index) const { return names + m_charIndex[index]; }
};

// A reader over one record's payload.
struct Reader {
    const u8 *at, *end;
    // Takes 64 bits so that a count read from the data times an element size cannot wrap to a
    // small number and pass.
    bool Has(u64 bytes) const { return (u64)(end - at) >= bytes; }
};

bool ReadHeader(const u8 **cursor, const u8 *end) {
    if (end - *cursor < (ptrdiff_t)PROPS_HEADER_BYTES) return false;
    const u32 magic = MsReadU32(*cursor);
    const u32 version = (*cursor)[4];
    *cursor += PROPS_HEADER_BYTES;
    // The cursor has moved past the header even when the magic or version is refused, so callers
    // give up on false rather than read on.
    return magic == PROPS_MAGIC && (version == PROPS_VERSION || version == PROPS_VERSION_MAX);
}

// Steps the cursor over the whole payload at once. The importer works on its own Reader, so the
// next record is found even if it leaves bytes unread.
bool ReadRecord(const u8 **cursor, const u8 *end, u32 tag, Reader *record) {
    u32 length = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, cursor, end, tag, &length)) return false;
    *record = {*cursor, *cursor + length};
    *cursor += length;
    return true;
}

MathVec3 ReadVec3(const u8 *p) {
    return {MsReadF32(p), MsReadF32(p + 4), MsReadF32(p + 8)};
}

// PropsPlace numbers props by arrival, so record i becomes prop i of a fresh Props. The key and
// texture records refer to those numbers, which is why this has to run before them.
bool ImportProps(Props *props, Reader r, const PathList &paths) {
    if (!r.Has(2)) return false;
    const u32 count = MsReadU16(r.at);
    r.at += 2;
    for (u32 i = 0; i < count; ++i) {
        if (!r.Has(PROPS_BLOATED_RECORD_BYTES)) return false;
        const u8 *p = r.at;
        const u32 modelIndex = MsReadU16(p);
        if (modelIndex >= paths.Count()) return false;
        // Up is stored before forward, at 14 and 26, and the initialisers follow the field order
        // of PropsPlacement; swapping either pair would tilt the props without failing any check.
        PropsPlacement placement{paths.Name(modelIndex),
                                 ReadVec3(p + 2),
                                 ReadVec3(p + 14),
                                 ReadVec3(p + 26),
                                 MsReadF32(p + 38),
                                 MsReadF32(p + 42),
                                 p[46]};
        const u32 extra = p[47];
        r.at += PROPS_BLOATED_RECORD_BYTES;
        Prop *prop = PropsPlace(props, placement);
        if (!extra) continue;
        // The extra points follow their own record, so the next record starts 48 + 8 * extra bytes
        // after this one: 64 bytes on for two points.
        if (!r.Has((u64)extra * 8)) return false;
        prop->extraCount = extra;
        // An index into the shared extraPoints array, not a pointer, so it stays meaningful if
        // that array moves.
        prop->extraFirst = PropsAllocExtraPoints(props, extra);
        for (u32 k = 0; k < extra; ++k, r.at += 8)
            props->extraPoints[prop->extraFirst + k] = {MsReadF32(r.at), MsReadF32(r.at + 4)};
    }
    return true;
}

// Checks the array's size even when it is not retained, so a malformed payload fails either way;
// without retain the output is left untouched.
template <typename T> bool ImportArray(Reader r, u32 elementBytes, bool retain, TArray<T> *out) {
    if (!r.Has(4)) return false;
    const u32 count = MsReadU32(r.at);
    r.at += 4;
    if (!r.Has((u64)count * elementBytes)) return false;
    if (retain) {
        // Converts file elements into elements of T: three 24-byte collision points become 72
        // units of u8, while plane entries and portal points map one to one. The 32-bit product
        // cannot overflow, since it was just checked against a payload whose length is itself 32
        // bits.
        const u32 units = count * elementBytes / (u32)sizeof(T);
        out->SetCount(units);
        if (units) memcpy(out->Ptr(), r.at, (size_t)units * sizeof(T));
    }
    return true;
}

bool ImportKeys(Props *props, Reader r) {
    if (!r.Has(2)) return false;
    const u32 count = MsReadU16(r.at);
    r.at += 2;
    if (!count) return true;
    if (!r.Has((u64)count * 4)) return false;
    // Sized once, so that the records stay where the hash links them.
    props->keyRecords.SetCount(count);
    for (u32 i = 0; i < count; ++i, r.at += 4) {
        const u32 key = MsReadU16(r.at), index = MsReadU16(r.at + 2);
        // Needs the props already placed. False here leaves earlier keys linked; PropsImport then
        // destroys the whole record.
        if (index >= props->propArray.Count()) return false;
        PropKeyRecord *record = &props->keyRecords[i];
        new (record) PropKeyRecord{key, index, {}};
        props->keyHash.Add(record, HashU32(key));
        Prop *prop = props->propArray[index];
        // Points into keyRecords. If several keys name one prop, each can be found in the hash,
        // but the prop keeps the last one.
        prop->keyRecord = record;
        // A keyed prop counts as far unless its chunk flags opt out: flags 0x02 become 0x12, while
        // 0x04 stays 0x04.
        if (!(prop->flags & PROP_FLAG_KEY_NOT_FAR)) prop->flags |= PROP_FLAG_FAR;
    }
    return true;
}

bool ImportTextures(Props *props, const u8 **cursor, const u8 *end, const PathList &paths) {
    // The record is optional: a failed tag read has moved the cursor, so it goes back.
    const u8 *saved = *cursor;
    Reader r;
    if (!ReadRecord(cursor, end, PROPS_TAG_TEXTURES, &r)) {
        *cursor = saved;
        return true;
    }
    // The payload is a zero byte, a 16-bit count, then pairs of prop index and path index; another
    // leading byte is refused.
    if (!r.Has(3) || r.at[0] != 0) return false;
    const u32 count = MsReadU16(r.at + 1);
    r.at += 3;
    for (u32 i = 0; i < count; ++i, r.at += 4) {
        if (!r.Has(4)) return false;
        const u32 index = MsReadU16(r.at), path = MsReadU16(r.at + 2);
        if (index >= props->propArray.Count()) return false;
        Prop *prop = props->propArray[index];
        // A prop listed twice keeps the later name, so the earlier copy is released first.
        FREE(prop->textureName);
        // Unlike a bad prop index, a path index beyond the list does not fail the import; the prop
        // just ends up without a texture name. The name is copied because the path list belongs to
        // the caller.
        prop->textureName = path < paths.Count() ? StrDup(paths.Name(path)) : nullptr;
    }
    return true;
}

// Bloat: the Stripped record's payload is read up to the given end; its length is not stored. The offsets of
// the written prop records are kept for the collision step.
bool BloatProps(const u8 **cursor, const u8 *end, TArray<u8> *out, u32 *lengthOffset,
                TArray<u32> *recordOffsets) {
    if (!MsChunkReadTag(MAP_STAGE_STRIP, cursor, end, PROPS_TAG_PROPS, nullptr)) return false;
    Reader r{*cursor, end};
    // The length is not known until the records are written, so only its place is noted here and
    // PropsBloat closes the tag later.
    MsChunkWriteTag(MAP_STAGE_BLOAT, PROPS_TAG_PROPS, 0, lengthOffset, out);
    if (!r.Has(2)) return false;
    const u32 count = MsReadU16(r.at);
    r.at += 2;
    MsAppendU16(out, count);
    for (u32 i = 0; i < count; ++i) {
        if (!r.Has(PROPS_STRIPPED_RECORD_BYTES)) return false;
        const u8 *p = r.at;
        MathVec3 forward, up;
        PropsRotationVectors(p[14], p[15], p[16], &forward, &up);
        const f32 x = MsReadF32(p + 2), y = MsReadF32(p + 6);
        const u32 extra = p[19];
        // An offset rather than a pointer, because the buffer may move while later records are
        // appended.
        recordOffsets->Add(out->Count());
        MsAppendBytes(out, p, 14); // model index and position
        // Appends in the order ImportProps reads: up at 14, forward at 26, scale at 38.
        for (f32 v : {up.x, up.y, up.z, forward.x, forward.y, forward.z, PropsScaleOfCode(p[17])})
            MsAppendF32(out, v);
        // The radius: written by the collision step.
        MsAppendF32(out, 0);
        MsAppendU8(out, p[18]);
        MsAppendU8(out, extra);
        r.at += PROPS_STRIPPED_RECORD_BYTES;
        if (!r.Has((u64)extra * 4)) return false;
        for (u32 k = 0; k < extra; ++k, r.at += 4) {
            // Extra points are stored as signed 16-bit offsets from the prop and written as world
            // coordinates. With x = 1000, a stored 0xFFFE is -2 and gives 998; without the i16
            // cast it would give 66534.
            MsAppendF32(out, x + (f32)(i16)MsReadU16(r.at));
            MsAppendF32(out, y + (f32)(i16)MsReadU16(r.at + 2));
        }
    }
    *cursor = r.at;
    return true;
}

// Writes the layout ImportArray expects, a 32-bit count and then raw elements. Three plane entries
// give a length of 4 + 6 = 10.
void WriteCountRecord(u32 tag, u32 count, const void *data, u32 bytes, TArray<u8> *out) {
    MsChunkWriteTag(MAP_STAGE_BLOAT, tag, 4 + bytes, nullptr, out);
    MsAppendU32(out, count);
    MsAppendBytes(out, data, bytes);
}

// Both forms share this layout, so the bytes are copied as they are. Prop indices are not checked
// until ImportKeys.
bool BloatKeys(const u8 **cursor, const u8 *end, TArray<u8> *out) {
    if (!MsChunkReadTag(MAP_STAGE_STRIP, cursor, end, PROPS_TAG_KEYS, nullptr)) return false;
    if (end - *cursor < 2) return false;
    const u32 count = MsReadU16(*cursor);
    if ((u64)(end - *cursor) < 2 + (u64)count * 4) return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, PROPS_TAG_KEYS, 2 + count * 4, nullptr, out);
    MsAppendBytes(out, *cursor, 2 + count * 4);
    *cursor += 2 + count * 4;
    return true;
}

bool BloatTextures(const u8 **cursor, const u8 *end, TArray<u8> *out) {
    const u8 *saved = *cursor;
    // No texture record in means none out, which ImportTextures accepts; the cursor goes back so
    // that the end tag can still be read.
    if (!MsChunkReadTag(MAP_STAGE_STRIP, cursor, end, PROPS_TAG_TEXTURES, nullptr)) {
        *cursor = saved;
        return true;
    }
    if (end - *cursor < 3 || (*cursor)[0] != 0) return false;
    const u32 count = MsReadU16(*cursor + 1);
    if ((u64)(end - *cursor) < 3 + (u64)count * 4) return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, PROPS_TAG_TEXTURES, 3 + count * 4, nullptr, out);
    MsAppendBytes(out, *cursor, 3 + count * 4);
    *cursor += 3 + count * 4;
    return true;
}

} // namespace

// The results are perpendicular unit vectors. Bytes 0, 0, 0 give forward (0, 1, 0) and up (0, 0,
// -1); bz = 64, a quarter turn, swings forward to (1, 0, 0) and leaves up alone.
void PropsRotationVectors(u8 bx, u8 by, u8 bz, MathVec3 *forward, MathVec3 *up) {
    constexpr f32 STEP = 0.024543693f; // a 256th of a turn
    const f32 ax = bx * STEP, ay = by * STEP, az = bz * STEP;
    const f32 sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay);
    const f32 sz = std::sin(az), cz = std::cos(az);
    *forward = {sz * cy - cz * sx * sy, cz * cx, -sz * sy - cz * sx * cy};
    *up = {-sy * cx, -sx, -cy * cx};
}

// Linear and never zero: code 0 gives 0.0078125, code 128 gives 1.00390625 and code 255 about
// 1.992.
f32 PropsScaleOfCode(u8 code) {
    return (f32)code * 0.007781982421875f + 0.0078125f;
}

Props *PropsImport(const f32 mapRect[4], u32 dataBytes, const void *data, const wchar *pathList,
                   bool retainCollision) {
    ASSERTMSG(dataBytes, "dataBytes");
    ASSERTMSG(data, "data");
    const u8 *cursor = (const u8 *)data, *end = cursor + dataBytes;
    const PathList paths(pathList);
    Props *props = PropsCreate(mapRect);
    Reader r;
    // The chain stops at the first failure and fixes the record order. The props come before the
    // keys and textures that index them, and the end tag is required.
    const bool ok =
        ReadHeader(&cursor, end) && ReadRecord(&cursor, end, PROPS_TAG_PROPS, &r) &&
        ImportProps(props, r, paths) && ReadRecord(&cursor, end, PROPS_TAG_COLLISION_POINTS, &r) &&
        ImportArray(r, 24, retainCollision, &props->collisionPoints) &&
        ReadRecord(&cursor, end, PROPS_TAG_PLANE_PROPS, &r) &&
        ImportArray(r, 2, retainCollision, &props->planeProps) &&
        ReadRecord(&cursor, end, PROPS_TAG_PORTAL_POINTS, &r) &&
        ImportArray(r, 8, retainCollision, &props->portalPoints) &&
        ReadRecord(&cursor, end, PROPS_TAG_KEYS, &r) && ImportKeys(props, r) &&
        ImportTextures(props, &cursor, end, paths) && ReadRecord(&cursor, end, MS_CHUNK_TAG_END, &r);
    if (ok) return props;
    PropsDestroy(props);
    return nullptr;
}

bool PropsBloat(u32 dataBytes, const void *data, const wchar *pathList, TArray<u8> *buffer,
                MsProgress *progress) {
    ASSERTMSG(dataBytes, "dataBytes");
    ASSERTMSG(data, "data");
    ASSERTMSG(buffer, "buffer");
    const u8 *cursor = (const u8 *)data, *end = cursor + dataBytes;
    if (!ReadHeader(&cursor, end)) return false;
    MsAppendU32(buffer, PROPS_MAGIC);
    // A version 18 payload also comes out as version 17.
    MsAppendU8(buffer, PROPS_VERSION);
    // Tag 0, then the props' collision points, plane-to-prop table and portal points for the path build.
    TArray<u32> recordOffsets(64);
    u32 lengthOffset = 0;
    // From here on a false result leaves a partly written chunk in the buffer, which the caller
    // has to discard.
    if (!BloatProps(&cursor, end, buffer, &lengthOffset, &recordOffsets)) return false;
    TArray<u8 *> records(64);
    // Pointers are taken only now that all the props are appended. They hold through
    // PropsBuildCollision, which writes radii in place and does not grow the buffer.
    for (u32 i = 0; i < recordOffsets.Count(); ++i) records.Add(buffer->Ptr() + recordOffsets[i]);
    TArray<PropsCollisionPoint> points(256);
    TArray<u16> planeProps(64);
    TArray<MathVec2> portals(64);
    if (!PropsBuildCollision(records.Count(), records.Ptr(), pathList, progress, &points, &planeProps,
                             &portals))
        return false;
    // Closes the props record before the next tag is appended.
    MsChunkEndTag(MAP_STAGE_BLOAT, lengthOffset, buffer);
    WriteCountRecord(PROPS_TAG_COLLISION_POINTS, points.Count(), points.Ptr(),
                     points.Count() * (u32)sizeof(PropsCollisionPoint), buffer);
    WriteCountRecord(PROPS_TAG_PLANE_PROPS, planeProps.Count(), planeProps.Ptr(), planeProps.Count() * 2,
                     buffer);
    WriteCountRecord(PROPS_TAG_PORTAL_POINTS, portals.Count(), portals.Ptr(),
                     portals.Count() * (u32)sizeof(MathVec2), buffer);
    if (!BloatKeys(&cursor, end, buffer) || !BloatTextures(&cursor, end, buffer)) return false;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, MS_CHUNK_TAG_END, nullptr)) return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, buffer);
    // PropsBuildCollision reports nothing for a map without props, so completion is set here.
    if (progress) MsProgressSet(progress, 1.0f);
    return true;
}
