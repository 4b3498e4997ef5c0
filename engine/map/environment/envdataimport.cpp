// The Environment chunk: a header, tables of quantised component rows (tags 0..7), the global record (8), the
// local records (9), the tags (11), the polygons (12, optional) and the end tag. Records name one row of each
// table; row 0 stands for "left to the global record".
#include "base/core/heap.h"
#include "base/rtl/str.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envimport.h"
#include "engine/map/mapdef.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"
#include "engine/services/grid/polygon.h"

namespace {

constexpr u32 TABLE_COUNT = 8;
// Bytes in one row of each table, in tag order. The sky entry, index 5, is not used for stepping:
// ReadTables and FillFromIndexSet take the width from Reader::skyRowBytes, since it depends on the
// header.
constexpr u32 ROW_BYTES[TABLE_COUNT] = {10, 6, 19, 8, 2, 15, 57, 4};
constexpr u32 TAG_GLOBAL = 8, TAG_LOCALS = 9, TAG_TAGS = 11, TAG_POLYGONS = 12;
// One u16 row index for each of the eight tables: 8 * 2 = 16.
constexpr u32 INDEX_SET_BYTES = 16;
// The index set (16 bytes), then x, y, inner radius and outer radius at 4 bytes each: 16 + 16 =
// 32.
constexpr u32 LOCAL_BYTES = 32;
// A u16 tag id, a u16 record index and one byte of flags.
constexpr u32 TAG_ENTRY_BYTES = 5;
constexpr u16 NO_NAME = 0xFFFF;
constexpr f32 BYTE_ANGLE = 0.024543693f; // 2 pi / 256
constexpr f32 TWO_PI = 6.2831855f;

// The rows point into the payload and are not copied, so a table is usable only while the payload
// is.
struct Table {
    u32 count;
    const u8 *rows;
};

// The state shared by the reading steps. The cursor only moves forward, apart from the optional
// polygon chunk, and must not pass end, because Has turns the difference into an unsigned number.
struct Reader {
    const u8 *cursor;
    const u8 *end;
    Table tables[TABLE_COUNT];
    TArray<const wchar *> names{64};
    Environment *environment;
    u32 skyRowBytes;

    bool Has(u32 bytes) const { return (u32)(end - cursor) >= bytes; }
    bool Tag(u32 tag) { return MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, tag, nullptr); }
    // Reads and steps past the value. On false neither the cursor nor the value has changed.
    bool U16(u32 *value) {
        if (!Has(2)) return false;
        *value = MsReadU16(cursor);
        cursor += 2;
        return true;
    }
    // An index into the name list; 0xFFFF is no name. False past the list.
    bool Name(const u8 *p, const wchar **name) const {
        const u32 index = MsReadU16(p);
        if (index == NO_NAME) {
            *name = nullptr;
            return true;
        }
        if (index >= names.Count()) return false;
        *name = names[index];
        return true;
    }
};

// Maps 0..255 to 0..0.996, so 128 gives 0.5 and exactly 1 is out of reach.
f32 Byte256(u8 b) {
    return b / 256.0f;
}

void Bgr(const u8 *p, u8 out[3]) {
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
}

// Expands the row of each table that the index set names into the record, then sets its component flags.
bool FillFromIndexSet(Reader *reader, const u8 *set, EnvRecordData *record) {
    const u32 flagOf[TABLE_COUNT] = {ENV_FLAG_CLOUDS, ENV_FLAG_POSTPROCESS, ENV_FLAG_HAZE,
                                     ENV_FLAG_LIGHT,  ENV_FLAG_COMPONENT4,  ENV_FLAG_SKY,
                                     ENV_FLAG_WATER,  ENV_FLAG_WIND};
    u32 flags = 0;
    // Checks every index before any row pointer is formed below. A table with 3 rows accepts 0 to
    // 2; an empty table fails the record even for index 0. Row 0 is expanded like any other row,
    // and only its missing flag marks the component as left to the global record.
    for (u32 t = 0; t < TABLE_COUNT; ++t) {
        const u32 index = MsReadU16(set + 2 * t);
        if (index >= reader->tables[t].count) return false;
        if (index) flags |= flagOf[t];
    }
    const u8 *p = reader->tables[0].rows + ROW_BYTES[0] * MsReadU16(set + 0);
    EnvCloudComponent &cloud = record->cloud;
    cloud.opacity = Byte256(p[0]);
    cloud.fadeBand = Byte256(p[1]);
    cloud.altitude = (f32)MsReadU32(p + 2);
    // Spreads the byte over 1 to just under 16: 0 gives 1 and 128 gives 8.5.
    cloud.tiling = p[6] * 15 / 256.0f + 1;
    cloud.scrollSpeed = Byte256(p[7]);
    // A failure here or below leaves the record partly overwritten with names that are merely
    // borrowed from the list. The caller must discard or reset it and must not acquire its names.
    if (!reader->Name(p + 8, &cloud.texture)) return false;

    p = reader->tables[1].rows + ROW_BYTES[1] * MsReadU16(set + 2);
    record->post.bloom = Byte256(p[0]);
    record->post.tintAmount = Byte256(p[1]);
    record->post.saturation = Byte256(p[2]);
    Bgr(p + 3, record->post.tint);

    p = reader->tables[2].rows + ROW_BYTES[2] * MsReadU16(set + 4);
    Bgr(p, record->haze.color);
    record->haze.start = (f32)MsReadU32(p + 3);
    record->haze.end = (f32)MsReadU32(p + 7);
    record->haze.rampStart = (f32)MsReadI32(p + 11);
    record->haze.rampEnd = (f32)MsReadI32(p + 15);

    p = reader->tables[3].rows + ROW_BYTES[3] * MsReadU16(set + 6);
    Bgr(p, record->light.ambient);
    record->light.ambientIntensity = Byte256(p[3]);
    Bgr(p + 4, record->light.diffuse);
    record->light.diffuseIntensity = Byte256(p[7]);

    p = reader->tables[4].rows + ROW_BYTES[4] * MsReadU16(set + 8);
    if (!reader->Name(p, &record->component4)) return false;

    const u32 skyRow = reader->skyRowBytes;
    p = reader->tables[5].rows + skyRow * MsReadU16(set + 10);
    EnvSkyComponent &sky = record->sky;
    sky.valueA = Byte256(p[0]);
    for (u32 i = 0; i < 3; ++i)
        if (!reader->Name(p + 1 + 2 * i, &sky.layers[i])) return false;
    if (!reader->Name(p + 7, &sky.celestial)) return false;
    sky.valueC = Byte256(p[9]);
    // Maps the u16 to -1 up to just under 1: 0 gives -1 and 32768 gives 0.
    sky.rotation1 = MsReadU16(p + 10) / 32768.0f - 1;
    sky.rotation2 = MsReadU16(p + 12) / 32768.0f - 1;
    sky.celestialSize = Byte256(p[14]);
    // Byte 15 exists only in the 16-byte row. In a 15-byte row it would belong to the next row or
    // the next chunk.
    sky.valueB = skyRow == 16 ? Byte256(p[15]) : 0;

    p = reader->tables[6].rows + ROW_BYTES[6] * MsReadU16(set + 12);
    EnvWaterComponent &water = record->water;
    if (p[0] > 3) return false;
    water.kind = p[0];
    water.flags = p[1] & 0x7;
    // The order of these pointers is the order of the floats in the row. Ten floats from offset 5
    // end at 45, where absorption starts.
    f32 *floats[] = {&water.level,         &water.amplitude,    &water.noiseDetail,   &water.perturbStrength,
                     &water.perturbScroll, &water.patternScale, &water.patternScroll, &water.fresnel,
                     &water.specular,      &water.glintSize};
    for (u32 i = 0; i < arrsize(floats); ++i) *floats[i] = MsReadF32(p + 5 + 4 * i);
    water.absorption = MsReadU32(p + 45);
    water.surface = MsReadU32(p + 49);
    if (!reader->Name(p + 53, &water.pattern) || !reader->Name(p + 55, &water.perturbation)) return false;

    p = reader->tables[7].rows + ROW_BYTES[7] * MsReadU16(set + 14);
    EnvWindComponent &wind = record->wind;
    wind.azimuth = p[0] * BYTE_ANGLE;
    wind.elevation = p[1] * BYTE_ANGLE;
    // Turns the upper part of the circle into negative angles: byte 192 is 4.712 and becomes about
    // -1.571, while byte 32 stays 0.785.
    if (wind.elevation > 1.5707964f) wind.elevation -= TWO_PI;
    wind.gust = Byte256(p[2]);
    // Byte 64 gives 250; the largest value is about 996.
    wind.speed = p[3] * 1000 / 256.0f;

    record->flags = flags;
    return true;
}

// Records where each table lies and steps over its rows; nothing is expanded until a record names
// a row. All eight tables must be present in tag order, even when empty.
bool ReadTables(Reader *reader, u32 skyRowBytes) {
    for (u32 t = 0; t < TABLE_COUNT; ++t) {
        u32 count;
        if (!reader->Tag(t) || !reader->U16(&count)) return false;
        const u32 rowBytes = t == 5 ? skyRowBytes : ROW_BYTES[t];
        // The count comes from a u16, so the product stays far below the range of u32 and the
        // bounds check cannot wrap.
        if (!reader->Has(count * rowBytes)) return false;
        reader->tables[t] = {count, reader->cursor};
        reader->cursor += count * rowBytes;
    }
    return true;
}

bool ReadGlobal(Reader *reader) {
    if (!reader->Tag(TAG_GLOBAL) || !reader->Has(INDEX_SET_BYTES + 1)) return false;
    EnvRecordData &global = reader->environment->envGlobal;
    // The old names must be released before the expansion writes over their pointers.
    EnvRecordReleaseNames(&global);
    // The sun angle follows the index set as one byte, with 256 steps to the circle.
    // FillFromIndexSet does not touch it.
    global.light.sunAngle = reader->cursor[INDEX_SET_BYTES] * BYTE_ANGLE;
    // Names are acquired only once the row expanded whole, so a failing row leaves none half-taken.
    const bool filled = FillFromIndexSet(reader, reader->cursor, &global);
    // Replaces the half-expanded record, whose names may still point into the name list, with the
    // default one before EnvImport passes the environment to EnvFree.
    if (!filled) {
        const f32 angle = global.light.sunAngle;
        global = EnvGetDefaultRecord();
        global.light.sunAngle = angle;
        return false;
    }
    EnvRecordAcquireNames(&global);
    // Overrides the flags from the expansion: the global record has nothing to defer to, so its
    // row 0 components count as set too.
    global.flags = ENV_FLAG_ALL;
    reader->cursor += INDEX_SET_BYTES + 1;
    return true;
}

bool ReadLocals(Reader *reader) {
    u32 count;
    if (!reader->Tag(TAG_LOCALS) || !reader->U16(&count) || !reader->Has(count * LOCAL_BYTES)) return false;
    Environment *environment = reader->environment;
    for (u32 i = 0; i < count; ++i, reader->cursor += LOCAL_BYTES) {
        const u8 *p = reader->cursor;
        // Starts from the global record, so ReadGlobal must have run. What the index set does not
        // cover, such as the sun angle, keeps the global value.
        EnvRecordData data = environment->envGlobal;
        data.x = (f32)MsReadI32(p + 16);
        data.y = (f32)MsReadI32(p + 20);
        const f32 inner = (f32)MsReadU32(p + 24), outer = (f32)MsReadU32(p + 28);
        // Stored squared. The radii are already floats here, so a radius of 100000 gives 1e10,
        // which a u32 product could not hold.
        data.innerSq = inner * inner;
        data.outerSq = outer * outer;
        // The row is expanded into a local copy, so a bad row is dropped before any name is
        // acquired or any record allocated.
        if (!FillFromIndexSet(reader, p, &data)) return false;
        EnvRecordAcquireNames(&data);
        EnvRecord *record = NEW(EnvRecord)();
        record->data = data;
        environment->envArray.Add(record);
    }
    return true;
}

// Must run after ReadLocals, because the indices are checked against envArray and the records get
// a pointer back to their tag.
bool ReadTags(Reader *reader) {
    u32 count;
    if (!reader->Tag(TAG_TAGS) || !reader->U16(&count) || !reader->Has(count * TAG_ENTRY_BYTES)) return false;
    Environment *environment = reader->environment;
    for (u32 i = 0; i < count; ++i, reader->cursor += TAG_ENTRY_BYTES) {
        const u8 *p = reader->cursor;
        const u32 index = MsReadU16(p + 2);
        // A tag naming a record the chunk does not hold is corrupt content, not an invariant of ours.
        if (index != 0xFFFF && index >= environment->envArray.Count()) return false;
        EnvTagNode *tag = NEW(EnvTagNode){};
        tag->tagId = MsReadU16(p);
        tag->index = index == 0xFFFF ? ENV_INDEX_NONE : index;
        tag->flags = p[4] & ENV_TAG_NO_BLEND;
        environment->tags.Add(tag, HashU32(tag->tagId));
        // When several tags name the same record, all of them are in the tag table but the record
        // points to the last one read.
        if (index != 0xFFFF) environment->envArray[index]->tag = tag;
    }
    return true;
}

bool ReadPolygons(Reader *reader) {
    // The chunk is optional, so the cursor is put back when the tag does not match, and the end
    // tag is then looked for at the same place.
    const u8 *mark = reader->cursor;
    if (!reader->Tag(TAG_POLYGONS)) {
        reader->cursor = mark;
        return true;
    }
    u32 count;
    if (!reader->U16(&count)) return false;
    Environment *environment = reader->environment;
    for (u32 i = 0; i < count; ++i) {
        if (!reader->Has(3)) return false;
        const u32 points = reader->cursor[0];
        const u32 index = MsReadU16(reader->cursor + 1);
        reader->cursor += 3;
        if (!reader->Has(points * 8)) return false;
        // Checked before envArray is indexed. Fewer than three points enclose no area, so such a
        // polygon is refused.
        if (index >= environment->envArray.Count() || points < 3) return false;
        EnvRecord *record = environment->envArray[index];
        for (u32 k = 0; k < points; ++k, reader->cursor += 8)
            record->polygon.Add({MsReadF32(reader->cursor), MsReadF32(reader->cursor + 4)});
        MathVec2 centre;
        // The circle computed from the polygon replaces the position and outerSq that ReadLocals
        // stored; innerSq stays as read.
        PolygonCenterRadius(record->polygon, &centre, &record->data.outerSq);
        record->data.x = centre.x;
        record->data.y = centre.y;
    }
    return true;
}

} // namespace

// Builds an environment from the payload, or returns null if any part is malformed. The caller
// owns the result and still has to run EnvSetup, as EnvLoad does.
Environment *EnvImport(u32 payloadBytes, const void *payload, const wchar *names) {
    Reader reader{};
    reader.cursor = (const u8 *)payload;
    reader.end = reader.cursor + payloadBytes;
    // The names lie one after another, each with its terminator, and an empty one ends the list. A
    // null list gives no names, so only the no-name index is then accepted.
    for (const wchar *name = names; name && *name; name += StrLen(name) + 1) reader.names.Add(name);
    reader.environment = EnvAlloc();
    // The size test comes first, so an empty or null payload is not read.
    bool ok = payloadBytes >= 8 && MsReadU32(reader.cursor) == ENV_CHUNK_MAGIC &&
              MsReadU16(reader.cursor + 4) == ENV_CHUNK_VERSION;
    if (ok) {
        reader.skyRowBytes = MsReadU16(reader.cursor + 6) == 0 ? 15 : 16;
        reader.cursor += 8;
        // Each step starts where the one before stopped and uses what it stored, so the order is
        // fixed and the first failure ends the chain.
        ok = ReadTables(&reader, reader.skyRowBytes) && ReadGlobal(&reader) && ReadLocals(&reader) &&
             ReadTags(&reader) && ReadPolygons(&reader) && reader.Tag(MS_CHUNK_TAG_END);
    }
    if (ok) return reader.environment;
    // The one exit for every failure, including a wrong header, so the reading steps simply return
    // false and leave the freeing to this line.
    EnvFree(reader.environment);
    return nullptr;
}
