/*
 * Expands a Stripped terrain payload into a Bloated one by running a fixed table of steps over one
 * shared Bloat record. Each step reads at the cursor, moves it past what it used and appends to
 * the output, so the table's order is both the order of reading and of writing. The header comes
 * early because its dimensions give the sizes of the later records, which carry no lengths of
 * their own. Light intensity has no Stripped record and is computed from the decoded heights and
 * the sun elevation. The first step that fails ends the run.
 */
#include "base/core/assert.h"
#include "engine/map/mapdef.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/trnbitstore.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnterrain.h"

#include <cmath>
#include <cstring>

namespace {

// State handed from step to step. The context, input and output belong to the caller. dims and
// elevation are zero until Header sets them, and heightsAt until Heights does.
struct Bloat {
    const TrnMapContext *context;
    const u8 *cursor, *end;
    TArray<u8> *out;
    TrnDims dims;
    f32 elevation;
    // An offset rather than a pointer, because the output can move in memory as it grows.
    u32 heightsAt; // where the decoded heights begin in the output
};

// Needs cursor <= end: a negative difference would turn into a huge unsigned number and pass.
bool Fits(const Bloat &b, u64 bytes) {
    return (u64)(b.end - b.cursor) >= bytes;
}

// The next Stripped record's tag, when there is one and it is the expected one.
bool NextIs(const Bloat &b, u32 tag) {
    return b.cursor < b.end && *b.cursor == tag;
}

bool Signature(Bloat &b) {
    if (!Fits(b, 8) || MsReadU32(b.cursor) != TRN_CHUNK_MAGIC || MsReadU32(b.cursor + 4) != TRN_CHUNK_VERSION)
        return false;
    b.cursor += 8;
    MsAppendU32(b.out, TRN_CHUNK_MAGIC);
    MsAppendU32(b.out, TRN_CHUNK_VERSION);
    return true;
}

// The first word packs five fields: bits 0-5 the view radius in steps of 3072, bits 6-7 a value
// that must be 2, bits 8-15 the point spacing, bits 16-23 and 24-31 the chunk counts in y and x,
// less one. A top byte of 3 thus gives (3 + 1) * 32 = 128 points in x. A side is at most 8192, so
// four bytes a point come to at most 2^28, which fits 32 bits.
bool Header(Bloat &b) {
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &b.cursor, b.end, TRN_TAG_HEADER, nullptr) ||
        !Fits(b, TRN_STRIPPED_HEADER_BYTES))
        return false;
    const u32 packed = MsReadU32(b.cursor);
    const u32 elevation = b.cursor[4];
    const u32 shadowColor = MsReadU16(b.cursor + 5);
    const u32 ambient = b.cursor[7], diffuse = b.cursor[8];
    // The record is 10 bytes; its fields take the first 9.
    b.cursor += TRN_STRIPPED_HEADER_BYTES;
    if ((packed >> 6 & 3) != 2 || (packed >> 8 & 0xFF) != XY_DIST) return false;
    b.dims = {((packed >> 24) + 1) * CHUNK_SIZE, ((packed >> 16 & 0xFF) + 1) * CHUNK_SIZE};
    const TrnWorldRect &rect = b.context->mapRect;
    // "dims.x * XY_DIST == context->mapRect.x1 - context->mapRect.x0" and its y twin: content, so a failure.
    if ((f32)(b.dims.x * XY_DIST) != rect.x1 - rect.x0 || (f32)(b.dims.y * XY_DIST) != rect.y1 - rect.y0)
        return false;
    // Turns the byte into radians: 127 gives pi/4 and 254 gives pi/2. 255 lands above pi/2, which
    // the import's header check refuses.
    b.elevation = (f32)elevation * 282.74335f / 45720.0f;
    // The length is written before the fields and must equal their sum: 4 + 4 + 4 + 4 + 2 + 4 + 4
    // = 26.
    MsChunkWriteTag(MAP_STAGE_BLOAT, TRN_TAG_HEADER, TRN_BLOATED_HEADER_BYTES, nullptr, b.out);
    MsAppendU32(b.out, b.dims.x);
    MsAppendU32(b.out, b.dims.y);
    MsAppendF32(b.out, (f32)(packed & 63) * 3072.0f);
    MsAppendF32(b.out, b.elevation);
    MsAppendU16(b.out, shadowColor);
    // Ambient and diffuse map bytes 0 to 255 onto 0 to 2.
    MsAppendF32(b.out, (f32)ambient * 2 / 255);
    MsAppendF32(b.out, (f32)diffuse * 2 / 255);
    return true;
}

bool Heights(Bloat &b) {
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &b.cursor, b.end, TRN_TAG_HEIGHTS, nullptr)) return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, TRN_TAG_HEIGHTS, b.dims.x * b.dims.y * 4, nullptr, b.out);
    // Taken after the tag and before the decoding, so it marks the first height; Intensity reads
    // them back from there.
    b.heightsAt = b.out->Count();
    return TrnHeightDecode(b.dims, &b.cursor, b.end, b.out);
}

// Copies a Stripped record of known size; the Stripped stage has no lengths, so the size is checked against
// the end of the chunk.
bool Copy(Bloat &b, u32 tag, u32 bytes) {
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &b.cursor, b.end, tag, nullptr) || !Fits(b, bytes)) return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, tag, bytes, nullptr, b.out);
    MsAppendBytes(b.out, b.cursor, bytes);
    b.cursor += bytes;
    return true;
}

// A bit-packed list: 8 bits n; when n > 0, 3 bits of value width w (1..7) and n values of w bits, then the
// next byte. An empty list writes no record.
bool List(Bloat &b, u32 tag) {
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &b.cursor, b.end, tag, nullptr) || !Fits(b, 1)) return false;
    TrnBitReader reader;
    TrnBitReaderInit(&reader, b.cursor, (u32)(b.end - b.cursor));
    const u32 n = TrnBitReaderRead(&reader, 8);
    if (!n) {
        // An empty list takes its count byte alone; the width bits are absent.
        b.cursor += 1;
        return true;
    }
    const u32 w = TrnBitReaderRead(&reader, 3);
    // The list takes 8 + 3 + w * n bits, and adding 7 to round up gives the 18. With n = 5 and w =
    // 3 that is 26 bits, and (15 + 18) / 8 = 4 bytes.
    if (!w || !Fits(b, (w * n + 18) / 8)) return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, tag, n + 1, nullptr, b.out);
    MsAppendU8(b.out, n);
    for (u32 i = 0; i < n; ++i) MsAppendU8(b.out, TrnBitReaderRead(&reader, w));
    TrnBitReaderAlign(&reader);
    b.cursor += TrnBitReaderBytesUsed(&reader);
    return true;
}

// The heights are copied out of the output first: appending may move that buffer, and their offset
// in it need not be aligned for floats. The sun direction is a unit vector in the x-z plane, from
// (1, 0, 0) at elevation 0 to about (0, 0, 1) at pi/2.
bool Intensity(Bloat &b) {
    const u32 n = b.dims.x * b.dims.y;
    TArray<f32> heights(4096);
    heights.SetCount(n);
    memcpy(heights.Ptr(), b.out->Ptr() + b.heightsAt, (size_t)n * 4);
    MsChunkWriteTag(MAP_STAGE_BLOAT, TRN_TAG_INTENSITY, n, nullptr, b.out);
    TrnIntensityMap(b.dims, {std::cos(b.elevation), 0, std::sin(b.elevation)}, heights.Ptr(), b.out);
    return true;
}

// The Stripped record is optional but the Bloated one is not: without input the freshly
// initialised store is written, since the import requires the record.
bool Shadows(Bloat &b) {
    TrnShadowStore store;
    TrnShadowStoreInit(&store, {b.dims.x / CHUNK_SIZE, b.dims.y / CHUNK_SIZE});
    if (NextIs(b, TRN_TAG_SHADOWS)) {
        b.cursor += 1;
        if (!TrnShadowStoreRead(&store, &b.cursor, b.end)) return false;
    }
    u32 lengthAt = 0;
    // The record's size is unknown until the store is written, so the length goes in as 0 and
    // lengthAt keeps its place for MsChunkEndTag.
    MsChunkWriteTag(MAP_STAGE_BLOAT, TRN_TAG_SHADOWS, 0, &lengthAt, b.out);
    TrnShadowStoreWrite(&store, b.out);
    MsChunkEndTag(MAP_STAGE_BLOAT, lengthAt, b.out);
    return true;
}

// This tag has the same value as the variation's; only its place after the shadows tells them
// apart. A missing record is no failure.
bool Shine(Bloat &b) {
    if (!NextIs(b, TRN_TAG_SHINE)) return true;
    return Copy(b, TRN_TAG_SHINE, TRN_SHINE_BYTES);
}

bool End(Bloat &b) {
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &b.cursor, b.end, TRN_TAG_END, nullptr)) return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, TRN_TAG_END, 0, nullptr, b.out);
    return true;
}

} // namespace

bool TrnChunkBloat(const TrnMapContext *context, const void *data, u32 bytes, MsProgress *progress,
                   TArray<u8> *output) {
    Bloat b{context, (const u8 *)data, (const u8 *)data + bytes, output, {0, 0}, 0, 0};
    struct Step {
        f32 weight;
        bool (*run)(Bloat &);
    };
    // Tiles take one byte a point and variation a quarter of that: 1024 and 256 bytes for a chunk
    // of 32 x 32 points.
    static const Step steps[] = {
        {0.04f, Signature},
        {0.1f, Header},
        {0.1f, Heights},
        {0.1f, [](Bloat &b) { return Copy(b, TRN_TAG_TILES, b.dims.x * b.dims.y); }},
        {0.1f, [](Bloat &b) { return List(b, TRN_TAG_TILE_TYPES); }},
        {0.1f, [](Bloat &b) { return List(b, TRN_TAG_TILE_FLAGS); }},
        {0.1f, [](Bloat &b) { return Copy(b, TRN_TAG_VARIATION, b.dims.x * b.dims.y / 4); }},
        {0.1f, Intensity},
        {0.1f, Shadows},
        {0.04f, Shine},
        {0.04f, End},
    };
    for (const Step &step : steps) {
        MsProgressPushTask(progress, step.weight);
        const bool ok = step.run(b);
        MsProgressPopTask(progress);
        if (!ok) return false;
    }
    return true;
}
