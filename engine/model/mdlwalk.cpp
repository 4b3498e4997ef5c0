/*
 * Checks and measures the geometry and skeleton chunks of a model in two layouts, shipped and
 * bloated, and reports what it finds to a visitor. One cursor moves through the sections in a
 * fixed order; layout structs are filled with counts and with pointers into the chunk, so no
 * record is copied. Shipped chunks mostly announce a section by a flag and a count word in the
 * stream, bloated ones by a count in the header. The first short read, broken rule or visitor
 * refusal ends the walk, and the result names the part and where it began.
 */
#include "engine/model/mdlwalk.h"

#include "base/rtl/array.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlfvf.h"

namespace {

// Indexed by part number, so the order has to follow the part constants. A missing entry would not
// fail to compile: the array's size is fixed, and the rest would be null pointers.
const char *const s_geomPartNames[MDL_GEOM_PARTS] = {"header",
                                                     "lights",
                                                     "key tracks",
                                                     "materials",
                                                     "second-table materials",
                                                     "cloths",
                                                     "lightnings",
                                                     "submodels",
                                                     "collision layers",
                                                     "secondary meshes",
                                                     "streaks",
                                                     "list records",
                                                     "clouds",
                                                     "end"};
// Indexed by part number, not by place in the chunk: the bloated skeleton walk visits the spans
// before the markers, for example, and still reports them by these numbers.
const char *const s_skelPartNames[MDL_SKEL_PARTS] = {"header",
                                                     "bounding cylinders",
                                                     "action points",
                                                     "node tracks",
                                                     "markers",
                                                     "sequences",
                                                     "index lists",
                                                     "sound events",
                                                     "colour tracks",
                                                     "texture animations",
                                                     "float tracks",
                                                     "byte tracks",
                                                     "vector tracks",
                                                     "pair table",
                                                     "span records",
                                                     "value tracks",
                                                     "end"};

// The walk's state: the cursor, the part being walked and where it began.
struct Walk {
    CMdlCursor cursor;
    // Returned untouched when the walk succeeds, so its default values have to mean success.
    MdlWalkResult result;
    u32 part = 0;
    u32 partOffset = 0;

    Walk(const u8 *chunk, u32 bytes) : cursor(chunk, chunk + bytes) {}
    // Has to run before the first byte of a part is taken: both the reported size of the part and
    // the offset of a failure count from here.
    void Begin(u32 p) {
        part = p;
        partOffset = cursor.Offset();
    }
    // The offset is the start of the failing part, not the byte at which the check failed.
    MdlWalkResult Fail() {
        result.ok = false;
        result.part = part;
        result.offset = partOffset;
        return result;
    }
};

// Reads 2 * count bytes without a bounds check of its own, so the indices must have been taken
// from the cursor first. An empty list passes.
bool CheckIndices(const u8 *indices, u32 count, u32 vertexCount) {
    for (u32 i = 0; i < count; ++i)
        if (MdlGetU16(indices + 2 * i) >= vertexCount) return false;
    return true;
}

// An index list of a submodel: a multiple of 3 below 65535 indices, each naming a vertex.
bool TakeIndexList(CMdlCursor *cursor, u32 count, u32 vertexCount, const u8 **indices) {
    // 65535 is itself a multiple of 3, so the second test matters: the longest list that passes
    // has 65532 indices. A count of 0 passes here, and callers that need a list test for it
    // themselves.
    if (count % 3 || count >= 0xFFFF) return false;
    *indices = cursor->Take(count, 2);
    return *indices && CheckIndices(*indices, count, vertexCount);
}

// ---- geometry sections

bool WalkKeyTrack(CMdlCursor *c, MdlKeyTrackLayout *k) {
    // A key track is a head of two words and four counts, followed by four lists. The start is
    // remembered so that the size at the end includes the head.
    k->record = c->At();
    const u8 *head = c->Take(MDL_KEY_TRACK_HEAD_BYTES);
    if (!head) return false;
    k->word0 = MdlGetU32(head);
    k->word1 = MdlGetU32(head + 4);
    for (u32 list = 0; list < 4; ++list) {
        k->counts[list] = MdlGetU32(head + 8 + 4 * list);
        // A null from Take means failure, for an empty list as well. This is how a count read from
        // the chunk is held to the bytes that are left.
        if (!(k->times[list] = c->Take(k->counts[list], 4))) return false;
        // The first list has 3-byte values, the other three 4-byte values. Counts of 2, 1, 0 and 0
        // take 2 * 4 + 2 * 3 + 1 * 4 + 1 * 4 = 22 bytes after the head.
        if (!(k->values[list] = c->Take(k->counts[list], list ? 4 : 3))) return false;
    }
    k->bytes = (u32)(c->At() - k->record);
    return true;
}

// The textures of all materials are stored as parallel columns behind the material records, and a
// material owns a run of them whose length is byte 7 of its record.
bool WalkMaterials(CMdlCursor *c, const MdlGeomHeader &h, MdlMaterialsLayout *m) {
    m->materialCount = h.materialCount;
    m->textureCount = h.textureCount;
    if (!(m->records = c->Take(h.materialCount, MDL_MATERIAL_BYTES))) return false;
    u32 textures = 0;
    for (u32 i = 0; i < h.materialCount; ++i) {
        const u8 *record = m->records + MDL_MATERIAL_BYTES * i;
        if (record[6] == MDL_PIXEL_SHADER_AMAT) return false;
        textures += record[7];
    }
    // The runs must add up to the header's count exactly, or the last materials would reach past
    // the columns or textures would belong to no material. Runs of 2 and 1 need a texture count of
    // 3.
    if (textures != h.textureCount) return false;
    const u32 t = h.textureCount;
    // The column order is fixed by the chunk. Without addressing bytes a texture takes 2 + 1 + 4 +
    // 1 + 1 = 9 bytes, so 3 textures take 27.
    if (!(m->texFlags = c->Take(t, 2)) || !(m->texArray = c->Take(t, 1)) || !(m->texHash = c->Take(t, 4)) ||
        !(m->texStage = c->Take(t, 1)) || !(m->texName = c->Take(t, 1)))
        return false;
    // Stays null when the texture layout is 0, as the column is then not in the chunk; a visitor
    // has to test the pointer.
    m->texAddressing = nullptr;
    if (h.textureLayout && !(m->texAddressing = c->Take(t, 1))) return false;
    // Slots are signed bytes: 0xFF reads as -1 and 0xFD as -3. MdlConvertTexArray only asserts the
    // lower limit, so it has to be enforced here.
    for (u32 i = 0; i < t; ++i)
        if ((i8)m->texArray[i] < MDL_MIN_TEX_ARRAY) return false;
    return true;
}

// A narrow zero-terminated string at the cursor.
bool TakeNarrowString(CMdlCursor *c) {
    // The terminator is looked for inside the chunk before anything is taken, so an unterminated
    // string fails with the cursor unmoved. The cursor passes the zero too: "ab" takes 3 bytes.
    const u8 *at = c->At();
    const u8 *end = c->End();
    for (const u8 *p = at; p < end; ++p) {
        if (!*p) {
            c->Take((u64)(p - at) + 1);
            return true;
        }
    }
    return false;
}

// The second table follows the pattern of WalkMaterials, but here byte 7 of a record counts
// constants, and these must add up to the header's constant count.
bool WalkMaterials2(CMdlCursor *c, const MdlGeomHeader &h, MdlMaterials2Layout *m) {
    m->materialCount = h.material2Count;
    m->textureCount = h.texture2Count;
    m->constCount = h.constCount;
    m->transformCount = h.transformCount;
    if (!(m->records = c->Take(h.material2Count, MDL_MATERIAL2_BYTES))) return false;
    u32 constants = 0;
    for (u32 i = 0; i < h.material2Count; ++i) constants += m->records[MDL_MATERIAL2_BYTES * i + 7];
    if (constants != h.constCount) return false;
    const u32 t = h.texture2Count;
    if (!(m->texFlags = c->Take(t, 2)) || !(m->texBytes = c->Take(t, 1))) return false;
    m->texAddressing = nullptr;
    if (h.textureLayout && !(m->texAddressing = c->Take(t, 1))) return false;
    if (!(m->constWords[0] = c->Take(h.constCount, 4)) || !(m->constWords[1] = c->Take(h.constCount, 4)))
        return false;
    // The names vary in length, so only the start of the first is kept and a reader has to step
    // from zero to zero. The loop must pass them all before the transform words behind them can be
    // found.
    m->constNames = c->At();
    for (u32 i = 0; i < h.constCount; ++i)
        if (!TakeNarrowString(c)) return false;
    return (m->transformWords[0] = c->Take(h.transformCount, 4)) &&
           (m->transformWords[1] = c->Take(h.transformCount, 4));
}

// Bolts and branches lie in two shared arrays behind the records, and a record says how many of
// each it owns. Shipped totals are checked against the records; for a bloated chunk the totals
// passed in are ignored and the sums take their place.
bool WalkLightnings(CMdlCursor *c, u32 count, u32 boltTotal, u32 branchTotal, bool bloated,
                    MdlLightningsLayout *l) {
    if (!count) return false;
    l->count = count;
    if (!(l->records = c->Take(count, MDL_LIGHTNING_BYTES))) return false;
    // 64-bit sums cannot wrap here: two counts of 0x80000000 add up to 0x100000000, which 32 bits
    // would hold as 0 and might match a wrong total.
    u64 bolts = 0, branches = 0;
    for (u32 i = 0; i < count; ++i) {
        bolts += MdlGetU32(l->records + MDL_LIGHTNING_BYTES * i + MDL_LIGHTNING_OFS_BOLT_COUNT);
        branches += MdlGetU32(l->records + MDL_LIGHTNING_BYTES * i + MDL_LIGHTNING_OFS_BRANCH_COUNT);
    }
    if (bloated) {
        if (bolts > 0xFFFFFFFF || branches > 0xFFFFFFFF) return false;
        boltTotal = (u32)bolts;
        branchTotal = (u32)branches;
    } else if (bolts != boltTotal || branches != branchTotal) {
        return false;
    }
    // A lightning section needs at least one bolt and one branch, although a single record may
    // have none of its own.
    if (!boltTotal || !branchTotal) return false;
    l->boltTotal = boltTotal;
    l->branchTotal = branchTotal;
    return (l->bolts = c->Take(boltTotal, MDL_LIGHTNING_BOLT_BYTES)) &&
           (l->branches = c->Take(branchTotal, MDL_LIGHTNING_BRANCH_BYTES));
}

// Reads one shipped submodel: a head of eight words, then its arrays, one attribute after the
// other. Since the sizes of the arrays come from the head alone, the order of the Take calls is
// the format and cannot be changed.
bool WalkSubmodel(CMdlCursor *c, MdlSubmodelLayout *s) {
    s->record = c->At();
    const u8 *head = c->Take(MDL_SUBMODEL_HEAD_BYTES);
    if (!head) return false;
    s->flags = MdlGetU32(head);
    s->value = MdlGetU32(head + 4);
    s->indexCount = MdlGetU32(head + 8);
    s->vertexCount = MdlGetU32(head + 12);
    s->texSets = MdlGetU32(head + 16);
    s->groupCount = MdlGetU32(head + 20);
    s->boneCount = MdlGetU32(head + 24);
    s->lockedCount = MdlGetU32(head + 28);
    const u32 v = s->vertexCount;
    // 0x10000 vertices is the most that 16-bit indices can reach, 0 to 65535.
    if (!s->indexCount || !v || v > 0x10000 || s->texSets > MDL_FVF_MAX_TEXTURE_SETS) return false;
    if (!TakeIndexList(c, s->indexCount, v, &s->indices)) return false;
    if (!(s->positions = c->Take(v, 12)) || !(s->normals = c->Take(v, 4))) return false;
    // The two extra vector columns are in the chunk only when their flags are set, and null tells
    // a visitor that they are not.
    s->secondVectors = s->thirdVectors = nullptr;
    if ((s->flags & MDL_SUBMODEL_FLAG_SECOND_VECTORS) && !(s->secondVectors = c->Take(v, 4))) return false;
    if ((s->flags & MDL_SUBMODEL_FLAG_THIRD_VECTORS) && !(s->thirdVectors = c->Take(v, 4))) return false;
    u16 p, q;
    if (!c->TakeU16(&p) || !c->TakeU16(&q)) return false;
    // U and V runs share one array, two 16-bit words to a run: 3 U runs and 2 V runs take 2 * 5 =
    // 10 words, or 20 bytes.
    s->uRuns = p;
    s->vRuns = q;
    if (!(s->runs = c->Take(2 * ((u64)p + q), 2))) return false;
    // One 4-byte fraction for each texture set of a vertex. With no texture sets the array is
    // empty.
    if (!(s->fractions = c->Take((u64)s->texSets * v, 4))) return false;
    if (!(s->groupCounts = c->Take(s->groupCount, 2)) || !(s->groupBytes = c->Take(s->groupCount, 1)))
        return false;
    // The groups may leave vertices over but may not claim more than there are: of 100 vertices,
    // groups of 60 and 30 pass, while 60 and 50 fail.
    u64 grouped = 0;
    for (u32 i = 0; i < s->groupCount; ++i) grouped += MdlGetU16(s->groupCounts + 2 * i);
    if (grouped > v) return false;
    if (!(s->bones = c->Take(s->boneCount, 1)) ||
        !(s->locked = c->Take(s->lockedCount, MDL_LOCKED_VERTEX_BYTES)))
        return false;
    s->bytes = (u32)(c->At() - s->record);
    return true;
}

// The bloated form holds whole interleaved vertices in place of separate columns, and up to three
// index lists. Its first word is split into two 16-bit fields, where the shipped head has two full
// words.
bool WalkBloatedSubmodel(CMdlCursor *c, MdlBloatedSubmodelLayout *s) {
    s->record = c->At();
    const u8 *head = c->Take(MDL_BLOATED_SUBMODEL_HEAD_BYTES);
    if (!head) return false;
    s->value = MdlGetU16(head);
    s->flags = MdlGetU16(head + 2);
    s->indexCount0 = MdlGetU32(head + 4);
    s->indexCount1 = MdlGetU32(head + 8);
    s->indexCount2 = MdlGetU32(head + 12);
    s->vertexCount = MdlGetU32(head + 16);
    s->format = MdlGetU32(head + 20);
    s->groupCount = MdlGetU32(head + 24);
    s->boneCount = MdlGetU32(head + 28);
    s->lockedCount = MdlGetU32(head + 32);
    // The vertex size is not stored but worked out from the format word, so it has to be known
    // before the vertices can be taken. Below 12 bytes a vertex could not hold three floats for a
    // position.
    s->stride = GrFvfGetSize(MdlFvfToGrFvf(s->format));
    const u32 v = s->vertexCount;
    if (!s->indexCount0 || !v || v > 0x10000 || !s->groupCount || !s->boneCount || s->stride < 12)
        return false;
    if (!TakeIndexList(c, s->indexCount0, v, &s->indices0)) return false;
    s->indices1 = s->indices2 = nullptr;
    // A further list is stored only when its count differs from that of the list just before it; a
    // null pointer says the counts are equal. Counts of 300, 300 and 150 store the first and third
    // lists. Counts of 300, 150 and 300 store all three, as the third is compared with the second
    // and not the first.
    if (s->indexCount1 != s->indexCount0 && !TakeIndexList(c, s->indexCount1, v, &s->indices1)) return false;
    if (s->indexCount2 != s->indexCount1 && !TakeIndexList(c, s->indexCount2, v, &s->indices2)) return false;
    if (!(s->vertices = c->Take(v, s->stride)) || !(s->groups = c->Take(s->groupCount, 4)) ||
        !(s->bones = c->Take(s->boneCount, 4)) ||
        !(s->locked = c->Take(s->lockedCount, MDL_LOCKED_VERTEX_BYTES)))
        return false;
    s->bytes = (u32)(c->At() - s->record);
    return true;
}

// Shared by collision layers and secondary meshes. Only the latter have a leading value word; for
// the former the value is set to 0. A mesh without indices or without vertices is refused.
bool WalkMesh(CMdlCursor *c, bool withValue, MdlMeshLayout *m) {
    m->value = 0;
    if (withValue && !c->TakeU32(&m->value)) return false;
    if (!c->TakeU32(&m->indexCount) || !c->TakeU32(&m->vertexCount)) return false;
    if (!m->indexCount || !m->vertexCount) return false;
    return (m->indices = c->Take(m->indexCount, 2)) && (m->vertices = c->Take(m->vertexCount, 12));
}

// The caller must have filled in the block size and the three counts, from the stream or from the
// header; this adds the pointers.
bool WalkClouds(CMdlCursor *c, MdlCloudsLayout *l) {
    if (!l->cloudCount || !l->trackCount) return false;
    // The stated block size must match the counts exactly. There are four value records for a
    // track and one for a value, so 2 tracks and 5 values give 4 * 2 + 5 = 13 value records,
    // followed by 5 single words. The products are 64-bit so that large counts cannot wrap round
    // to a matching size.
    const u64 expected = (u64)l->cloudCount * MDL_CLOUD_BYTES + (u64)l->trackCount * MDL_CLOUD_TRACK_BYTES +
                         (4 * (u64)l->trackCount + l->valueCount) * MDL_CLOUD_VALUE_RECORD_BYTES +
                         (u64)l->valueCount * 4;
    if (expected != l->blockSize) return false;
    return (l->clouds = c->Take(l->cloudCount, MDL_CLOUD_BYTES)) &&
           (l->tracks = c->Take(l->trackCount, MDL_CLOUD_TRACK_BYTES)) &&
           (l->records20 = c->Take(4 * (u64)l->trackCount + l->valueCount, MDL_CLOUD_VALUE_RECORD_BYTES)) &&
           (l->values = c->Take(l->valueCount, 4));
}

} // namespace

const char *MdlGeomPartName(u32 part) {
    return part < MDL_GEOM_PARTS ? s_geomPartNames[part] : "?";
}

const char *MdlSkelPartName(u32 part) {
    return part < MDL_SKEL_PARTS ? s_skelPartNames[part] : "?";
}

bool MdlReadGeomHeader(const u8 *chunk, u32 bytes, bool bloated, MdlGeomHeader *h) {
    *h = {};
    // The one size test covers the fixed-offset reads below, none of which checks bounds. On
    // failure the header is left zeroed.
    if (bytes < (bloated ? MDL_GEOM_BLOATED_HEADER_BYTES : MDL_GEOM_HEADER_BYTES)) return false;
    h->version = MdlGetU32(chunk + MDL_GEOM_OFS_VERSION);
    h->word4 = MdlGetU32(chunk + MDL_GEOM_OFS_WORD4);
    h->sectionFlags = MdlGetU32(chunk + MDL_GEOM_OFS_SECTION_FLAGS);
    h->value1 = MdlGetU32(chunk + MDL_GEOM_OFS_VALUE1);
    h->value2 = MdlGetU32(chunk + MDL_GEOM_OFS_VALUE2);
    h->word20 = MdlGetU32(chunk + MDL_GEOM_OFS_WORD20);
    h->materialCount = chunk[MDL_GEOM_OFS_MATERIAL_COUNT];
    h->material2Count = chunk[MDL_GEOM_OFS_MATERIAL2_COUNT];
    h->constCount = MdlGetU16(chunk + MDL_GEOM_OFS_CONST_COUNT);
    h->textureCount = chunk[MDL_GEOM_OFS_TEXTURE_COUNT];
    h->texture2Count = chunk[MDL_GEOM_OFS_TEXTURE2_COUNT];
    h->transformCount = MdlGetU16(chunk + MDL_GEOM_OFS_TRANSFORM_COUNT);
    h->textureLayout = MdlGetU32(chunk + MDL_GEOM_OFS_TEXTURE_LAYOUT);
    h->classFlags = MdlGetU32(chunk + MDL_GEOM_OFS_CLASS_FLAGS);
    h->reduction1 = MdlGetF32(chunk + MDL_GEOM_OFS_REDUCTION1);
    h->reduction2 = MdlGetF32(chunk + MDL_GEOM_OFS_REDUCTION2);
    // A shipped header ends here and the remaining counts stay 0. MdlWalkGeometry relies on this:
    // it starts from these counts and replaces them with the count words in the stream.
    if (!bloated) return true;
    h->lightCount = chunk[MDL_GEOM_OFS_LIGHT_COUNT];
    h->streakCount = chunk[MDL_GEOM_OFS_STREAK_COUNT];
    h->streakEmitterCount = chunk[MDL_GEOM_OFS_STREAK_EMITTER_COUNT];
    h->byte51 = chunk[51];
    h->cloudBlockSize = MdlGetU32(chunk + MDL_GEOM_OFS_CLOUD_BLOCK_SIZE);
    h->cloudCount = MdlGetU32(chunk + MDL_GEOM_OFS_CLOUD_COUNT);
    h->cloudTrackCount = MdlGetU32(chunk + MDL_GEOM_OFS_CLOUD_TRACK_COUNT);
    h->cloudValueCount = MdlGetU32(chunk + MDL_GEOM_OFS_CLOUD_VALUE_COUNT);
    h->submodelCount = MdlGetU32(chunk + MDL_GEOM_OFS_SUBMODEL_COUNT);
    h->listRecordCount = MdlGetU32(chunk + MDL_GEOM_OFS_LIST_RECORD_COUNT);
    h->collisionLayerCount = MdlGetU16(chunk + MDL_GEOM_OFS_COLLISION_LAYER_COUNT);
    h->secondaryMeshCount = MdlGetU16(chunk + MDL_GEOM_OFS_SECONDARY_MESH_COUNT);
    h->keyTrackCount = MdlGetU16(chunk + MDL_GEOM_OFS_KEY_TRACK_COUNT);
    h->lightningCount = MdlGetU16(chunk + MDL_GEOM_OFS_LIGHTNING_COUNT);
    return true;
}

// Walks one cloth with a cursor of its own, so the size it reports is that of this record alone,
// and the caller steps to the next cloth by it. The size is set only on success.
bool MdlWalkCloth(const u8 *data, u32 bytes, bool bloated, MdlClothLayout *l) {
    *l = {};
    CMdlCursor c(data, data + bytes);
    l->record = data;
    l->bloated = bloated;
    const u8 *head = c.Take(bloated ? MDL_BLOATED_CLOTH_HEAD_BYTES : MDL_CLOTH_HEAD_BYTES);
    if (!head) return false;
    l->a = MdlGetU32(head);
    l->b = MdlGetU32(head + 4);
    l->value = MdlGetU32(head + 8);
    l->flags = head[12];
    // The head is packed without padding, which puts this float at byte 13; the fields are
    // therefore read by byte offset and not through a struct.
    l->parameter = MdlGetF32(head + 13);
    l->clothByte = head[17];
    l->bend = head[18];
    l->texSets = head[19];
    l->vertexCount = MdlGetU16(head + 20);
    l->indexCount = MdlGetU32(head + 22);
    if (bloated) {
        l->lockCount = MdlGetU32(head + 26);
        l->record36Count = MdlGetU32(head + 30);
        l->weightCount = MdlGetU16(head + 34);
        l->springCount = MdlGetU16(head + 36);
        l->transitionSpringCount = MdlGetU16(head + 38);
        l->transitionVertexCount = MdlGetU16(head + 40);
        l->transitionIndexCount = MdlGetU32(head + 42);
        // Vertices beyond the transition vertices each have a barycentric record: 500 vertices
        // with 120 transition vertices leave 380. The test before the subtraction keeps it from
        // wrapping below 0. With the flag set the count stays 0 and the barycentric arrays are
        // empty.
        if (!(l->flags & MDL_CLOTH_FLAG_NO_TRANSITION)) {
            if (l->transitionVertexCount > l->vertexCount) return false;
            l->transitionCount = l->vertexCount - l->transitionVertexCount;
        }
    } else {
        // The shipped head is shorter: the lock count has 16 bits and the record count 8, and
        // there are no spring or transition counts.
        l->lockCount = MdlGetU16(head + 26);
        l->record36Count = head[28];
        l->weightCount = MdlGetU16(head + 29);
    }
    // Three floats, then two for each texture set: 2 sets give 12 + 16 = 28 bytes.
    l->vertexStride = 12 + 8 * l->texSets;
    // The per-vertex words cover either the whole cloth or just the locked vertices, depending on
    // the flag.
    l->perVertexCount = (l->flags & MDL_CLOTH_FLAG_ALL_VERTICES) ? l->vertexCount : l->lockCount;
    if (!(l->wordsA = c.Take(l->a, 4)) || !(l->wordsB = c.Take(l->b, 4)) ||
        !(l->perVertex = c.Take(l->perVertexCount, 4)) ||
        !(l->vertices = c.Take(l->vertexCount, l->vertexStride)) ||
        !(l->indices = c.Take(l->indexCount, 2)) ||
        !(l->records36 = c.Take(l->record36Count, MDL_CLOTH_RECORD36_BYTES)))
        return false;
    if (!bloated) {
        if (!(l->weights = c.Take(l->weightCount, MDL_CLOTH_WEIGHT_BYTES))) return false;
    } else {
        // Springs and rest lengths are parallel arrays, so both use the same count. The 380
        // barycentric records of the example above take 380 * 12 bytes of weights and then 380 * 6
        // bytes of indices, 6840 in all.
        const u32 t = l->transitionCount;
        if (!(l->weights = c.Take(l->weightCount, 4)) || !(l->springs = c.Take(l->springCount, 4)) ||
            !(l->restLengths = c.Take(l->springCount, 4)) ||
            !(l->transitionSprings = c.Take(l->transitionSpringCount, 4)) ||
            !(l->transitionRestLengths = c.Take(l->transitionSpringCount, 4)) ||
            !(l->transitionIndices = c.Take(l->transitionIndexCount, 2)) ||
            !(l->barycentricWeights = c.Take(t, 12)) || !(l->barycentricIndices = c.Take(t, 6)))
            return false;
    }
    l->bytes = c.Offset();
    return true;
}

// Visitor callbacks run while the chunk is being walked, so a visitor may have seen earlier
// sections when a later one fails. Layout structs are locals of the walk and a visitor must copy
// those it keeps; the pointers in them lead into the chunk and last as long as it does.
MdlWalkResult MdlWalkGeometry(const u8 *chunk, u32 bytes, bool bloated, IMdlGeomVisitor *v) {
    Walk w(chunk, bytes);
    CMdlCursor &c = w.cursor;
    MdlGeomHeader h;
    w.Begin(MDL_GEOM_PART_HEADER);
    if (!MdlReadGeomHeader(chunk, bytes, bloated, &h)) return w.Fail();
    // The header was read from the chunk directly, so the cursor still stands at its start and has
    // to be moved past it.
    c.Take(bloated ? MDL_GEOM_BLOATED_HEADER_BYTES : MDL_GEOM_HEADER_BYTES);
    if (!v->Header(h)) return w.Fail();
    const u32 flags = h.sectionFlags;
    // Section reports come after the items for parts visited item by item (lights, key tracks,
    // cloths, submodels, meshes, list records), but before the single callback of materials,
    // lightnings, streaks and clouds.
    auto section = [&](u32 part, u32 sectionBytes) { return v->Section(part, w.partOffset, sectionBytes); };
    // Counts from the start of the part, so a shipped section's size includes its count words.
    auto since = [&]() { return c.Offset() - w.partOffset; };

    // 1. Lights.
    w.Begin(MDL_GEOM_PART_LIGHTS);
    // The test used for most sections: a shipped section is present when its flag is set, even
    // with a count of 0, a bloated one when its header count is not 0.
    if (bloated ? h.lightCount != 0 : (flags & MDL_GEOM_SECTION_LIGHTS) != 0) {
        u32 n = h.lightCount;
        if (!bloated && !c.TakeU32(&n)) return w.Fail();
        if (n > MDL_MAX_LIGHTS) return w.Fail();
        const u8 *records = c.Take(n, MDL_LIGHT_BYTES);
        if (!records) return w.Fail();
        for (u32 i = 0; i < n; ++i)
            if (!v->Light(i, records + MDL_LIGHT_BYTES * i)) return w.Fail();
        if (!section(w.part, since())) return w.Fail();
    }
    // 2. Key track records.
    w.Begin(MDL_GEOM_PART_KEY_TRACKS);
    if (bloated ? h.keyTrackCount != 0 : (flags & MDL_GEOM_SECTION_KEY_TRACKS) != 0) {
        u32 n = h.keyTrackCount;
        if (!bloated && !c.TakeU32(&n)) return w.Fail();
        // One layout is refilled for each track, so a pointer to it that a visitor kept would show
        // the next track's data.
        MdlKeyTrackLayout k;
        for (u32 i = 0; i < n; ++i)
            if (!WalkKeyTrack(&c, &k) || !v->KeyTrack(i, k)) return w.Fail();
        if (!section(w.part, since())) return w.Fail();
    }
    // 3, 4. Materials.
    w.Begin(MDL_GEOM_PART_MATERIALS);
    // These limits apply even when there are no materials. The texture layout is tested only here,
    // though the second table depends on it as well.
    if (h.materialCount > MDL_MAX_MATERIALS || h.textureCount > MDL_MAX_TEXTURES ||
        h.textureLayout > MDL_MAX_TEXTURE_LAYOUT)
        return w.Fail();
    if (h.materialCount) {
        MdlMaterialsLayout m;
        if (!WalkMaterials(&c, h, &m) || !section(w.part, since()) || !v->Materials(m)) return w.Fail();
    }
    w.Begin(MDL_GEOM_PART_MATERIALS2);
    if (h.material2Count > MDL_MAX_MATERIALS || h.constCount > MDL_MAX_CONSTANTS ||
        h.transformCount > MDL_MAX_TRANSFORMS)
        return w.Fail();
    if (h.material2Count) {
        MdlMaterials2Layout m;
        if (!WalkMaterials2(&c, h, &m) || !section(w.part, since()) || !v->Materials2(m)) return w.Fail();
    }
    // 5. Cloths: the shipped size word bounds the records; bloated records are walked by their own sizes.
    w.Begin(MDL_GEOM_PART_CLOTHS);
    // Cloths go by the section flag in both layouts, and a flagged section must have at least one.
    // The size word is in both streams too, but only the shipped walk uses it as a limit.
    if (flags & MDL_GEOM_SECTION_CLOTHS) {
        u32 size, count;
        if (!c.TakeU32(&size) || !c.TakeU32(&count) || !count) return w.Fail();
        const u8 *records = c.At();
        const u8 *end = c.End();
        if (!bloated) {
            // Takes the records as one block, so the main cursor already stands behind them, and
            // no cloth can read past the block into the next section.
            if (!c.Take(size)) return w.Fail();
            end = c.At();
        }
        if (!v->Cloths(size, count)) return w.Fail();
        const u8 *at = records;
        MdlClothLayout cloth;
        for (u32 i = 0; i < count; ++i) {
            if (!MdlWalkCloth(at, (u32)(end - at), bloated, &cloth) || !v->Cloth(i, cloth)) return w.Fail();
            // The records are stepped through with a pointer of their own, separate from the main
            // cursor.
            at += cloth.bytes;
        }
        // A bloated block was not taken in advance: the cursor still stands at the first record
        // and moves on only now that the sizes are known.
        if (bloated) c.Seek(at);
        if (!section(w.part, since())) return w.Fail();
    }
    // 6. Lightnings.
    w.Begin(MDL_GEOM_PART_LIGHTNINGS);
    if (flags & MDL_GEOM_SECTION_LIGHTNINGS) {
        // Like cloths, lightnings go by the flag in both layouts. A flagged section with a count
        // of 0 is refused by WalkLightnings.
        u32 n = h.lightningCount, bolts = 0, branches = 0;
        if (!bloated && (!c.TakeU32(&n) || !c.TakeU32(&bolts) || !c.TakeU32(&branches))) return w.Fail();
        MdlLightningsLayout l;
        if (!WalkLightnings(&c, n, bolts, branches, bloated, &l) || !section(w.part, since()) ||
            !v->Lightnings(l))
            return w.Fail();
    }
    // 7. Submodels.
    w.Begin(MDL_GEOM_PART_SUBMODELS);
    if (bloated ? h.submodelCount != 0 : (flags & MDL_GEOM_SECTION_SUBMODELS) != 0) {
        u32 n = h.submodelCount;
        if (!bloated && !c.TakeU32(&n)) return w.Fail();
        if (n > MDL_MAX_SUBMODELS) return w.Fail();
        // Both layouts share the loop and the count limit, but they have different record formats
        // and visitor callbacks.
        for (u32 i = 0; i < n; ++i) {
            if (bloated) {
                MdlBloatedSubmodelLayout s;
                if (!WalkBloatedSubmodel(&c, &s) || !v->BloatedSubmodel(i, s)) return w.Fail();
            } else {
                MdlSubmodelLayout s;
                if (!WalkSubmodel(&c, &s) || !v->Submodel(i, s)) return w.Fail();
            }
        }
        if (!section(w.part, since())) return w.Fail();
    }
    // 8, 9. Collision layers and secondary meshes.
    for (u32 kind = 0; kind < 2; ++kind) {
        w.Begin(kind ? MDL_GEOM_PART_SECONDARY_MESHES : MDL_GEOM_PART_COLLISION_LAYERS);
        const u32 flag = kind ? MDL_GEOM_SECTION_SECONDARY_MESHES : MDL_GEOM_SECTION_COLLISION_LAYERS;
        u32 n = kind ? h.secondaryMeshCount : h.collisionLayerCount;
        if (bloated ? n == 0 : (flags & flag) == 0) continue;
        if (!bloated && !c.TakeU32(&n)) return w.Fail();
        for (u32 i = 0; i < n; ++i) {
            MdlMeshLayout m;
            if (!WalkMesh(&c, kind == 1, &m)) return w.Fail();
            if (!(kind ? v->SecondaryMesh(i, m) : v->CollisionLayer(i, m))) return w.Fail();
        }
        if (!section(w.part, since())) return w.Fail();
    }
    // 10. Streaks.
    w.Begin(MDL_GEOM_PART_STREAKS);
    // In a bloated chunk either count brings the section in, yet both must be at least 1 to pass:
    // 3 streaks with 0 emitters fail.
    if (bloated ? (h.streakCount || h.streakEmitterCount) : (flags & MDL_GEOM_SECTION_STREAKS) != 0) {
        MdlStreaksLayout s{h.streakCount, h.streakEmitterCount, nullptr, nullptr};
        if (!bloated && (!c.TakeU32(&s.streakCount) || !c.TakeU32(&s.emitterCount))) return w.Fail();
        if (!s.streakCount || s.streakCount > MDL_MAX_STREAKS || !s.emitterCount ||
            s.emitterCount > MDL_MAX_STREAK_EMITTERS)
            return w.Fail();
        if (!(s.streaks = c.Take(s.streakCount, MDL_STREAK_BYTES)) ||
            !(s.emitters = c.Take(s.emitterCount, MDL_STREAK_EMITTER_BYTES)) || !section(w.part, since()) ||
            !v->Streaks(s))
            return w.Fail();
    }
    // 11. List records.
    w.Begin(MDL_GEOM_PART_LIST_RECORDS);
    if (bloated ? h.listRecordCount != 0 : (flags & MDL_GEOM_SECTION_LIST_RECORDS) != 0) {
        u32 n = h.listRecordCount;
        if (!bloated && !c.TakeU32(&n)) return w.Fail();
        // A list record has no fixed size: each begins with its own entry count, so the next is
        // found only by taking this one.
        for (u32 i = 0; i < n; ++i) {
            MdlListRecordLayout l;
            if (!c.TakeU32(&l.count) || !(l.entries = c.Take(l.count, MDL_LIST_ENTRY_BYTES)) ||
                !v->ListRecord(i, l))
                return w.Fail();
        }
        if (!section(w.part, since())) return w.Fail();
    }
    // 12. Clouds.
    w.Begin(MDL_GEOM_PART_CLOUDS);
    // For a bloated chunk the block size decides, not the cloud count. A non-zero size with no
    // clouds is then refused by WalkClouds.
    if (bloated ? h.cloudBlockSize != 0 : (flags & MDL_GEOM_SECTION_CLOUDS) != 0) {
        MdlCloudsLayout l{h.cloudBlockSize, h.cloudCount, h.cloudTrackCount, h.cloudValueCount,
                          nullptr,          nullptr,      nullptr,           nullptr};
        if (!bloated && (!c.TakeU32(&l.blockSize) || !c.TakeU32(&l.cloudCount) || !c.TakeU32(&l.trackCount) ||
                         !c.TakeU32(&l.valueCount)))
            return w.Fail();
        if (!WalkClouds(&c, &l) || !section(w.part, since()) || !v->Clouds(l)) return w.Fail();
    }
    // Bytes left over are an error in both layouts, and the reported offset is then that of the
    // first of them.
    w.Begin(MDL_GEOM_PART_END);
    if (!c.AtEnd()) return w.Fail();
    return w.result;
}

// ---- Skeleton ---------------------------------------------------------------------------------------------
namespace {

// Shipped key tracks are measured by decoding them into scratch.
struct SkelWalk : Walk {
    // One buffer for all tracks, overwritten by the next. Nothing keeps the decoded times: the
    // layouts point at the coded bytes in the chunk.
    TArray<u8> scratch;
    bool bloated;

    SkelWalk(const u8 *chunk, u32 bytes, bool b) : Walk(chunk, bytes), bloated(b) {}

    // A shipped vector track: coded times, then count x 3 floats.
    bool CodedVectorTrack(u32 count, MdlTrackLayout *t) {
        t->count = count;
        t->times = cursor.At();
        // The callers pass 16-bit counts, so the size cannot overflow: 65535 keys need 262140
        // bytes.
        scratch.SetCount(4 * count);
        u8 *out = scratch.Ptr();
        const u8 *p = cursor.At();
        // Coded times carry no byte length. The decoder leaves p behind the last one, and that is
        // the only way to find where the values start.
        if (!ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, cursor.End(), count)) return false;
        // Must come before the Seek, which moves the cursor that the length is measured from.
        t->timeBytes = (u32)(p - cursor.At());
        cursor.Seek(p);
        t->valueBytes = 12 * count;
        return (t->values = cursor.Take(count, 12)) != nullptr;
    }
    // A shipped rotation track: coded times, then three coded angle words per key.
    bool CodedRotationTrack(u32 count, MdlTrackLayout *t) {
        t->count = count;
        t->times = cursor.At();
        scratch.SetCount(20 * count);
        u8 *out = scratch.Ptr();
        const u8 *p = cursor.At();
        if (!ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, cursor.End(), count)) return false;
        t->timeBytes = (u32)(p - cursor.At());
        t->values = p;
        // The angles only have to be measured, so each decoded word overwrites the last. It also
        // serves as the base of the next delta, which runs on across all 3 * count words without a
        // restart for each key.
        u16 word = 0;
        for (u32 i = 0; i < 3 * count; ++i)
            if (!ExpandSignedDeltaVLEToWord(&p, cursor.End(), &word, word)) return false;
        t->valueBytes = (u32)(p - t->values);
        // Times and angles were both read through p, so the cursor moves past them in one step and
        // stays put when decoding fails.
        cursor.Seek(p);
        return true;
    }
    // A bloated track: count u32 times, then count values of valueBytes.
    bool PlainTrack(u32 count, u32 valueBytes, MdlTrackLayout *t) {
        // No decoding is needed, as the sizes follow from the count: 10 keys with 16-byte values
        // take 40 bytes of times and 160 of values.
        t->count = count;
        t->timeBytes = 4 * count;
        t->valueBytes = valueBytes * count;
        return (t->times = cursor.Take(count, 4)) && (t->values = cursor.Take(count, valueBytes));
    }
};

// {key, m, m times, m values}.
bool TakeValueTrack(CMdlCursor *c, u32 valueBytes, MdlValueTrackLayout *t) {
    // The width of a value is not in the stream; it depends on the part and comes from
    // ValueTrackBytes.
    t->valueBytes = valueBytes;
    return c->TakeU32(&t->key) && c->TakeU32(&t->count) && (t->times = c->Take(t->count, 4)) &&
           (t->values = c->Take(t->count, valueBytes));
}

// {head, count at countOffset in the head, count u32}.
bool TakeCounted(CMdlCursor *c, u32 headBytes, u32 countOffset, MdlCountedLayout *l) {
    // The count is read only after the head has been taken, so countOffset + 4 must not exceed
    // headBytes.
    if (!(l->head = c->Take(headBytes))) return false;
    l->count = MdlGetU32(l->head + countOffset);
    return (l->words = c->Take(l->count, 4)) != nullptr;
}

u32 ValueTrackBytes(u32 part) {
    switch (part) {
    case MDL_SKEL_PART_BYTE_TRACKS: return 1;
    case MDL_SKEL_PART_VECTOR_TRACKS: return MDL_VECTOR_TRACK_VALUE_BYTES;
    // Colour, float and value tracks all have 4-byte values.
    default: return 4;
    }
}

bool WalkValueTracks(SkelWalk *w, IMdlSkelVisitor *v, u32 part, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        MdlValueTrackLayout t;
        if (!TakeValueTrack(&w->cursor, ValueTrackBytes(part), &t) || !v->ValueTrack(part, i, t))
            return false;
    }
    // Reports the section itself, so callers must not report it again.
    return v->Section(part, w->partOffset, w->cursor.Offset() - w->partOffset);
}

// The layouts order the same data differently. A shipped node record is followed at once by its
// three tracks; bloated records all come first, and the tracks of all nodes follow in the same
// order.
bool WalkNodes(SkelWalk *w, IMdlSkelVisitor *v, u32 count, u32 word) {
    CMdlCursor &c = w->cursor;
    if (!v->Nodes(count, word)) return false;
    if (!w->bloated) {
        for (u32 i = 0; i < count; ++i) {
            MdlNodeLayout n;
            n.record = c.Take(MDL_NODE_BYTES);
            if (!n.record) return false;
            for (u32 k = 0; k < 3; ++k) n.pivot[k] = MdlGetF32(n.record + 4 * k);
            n.flags = MdlGetU32(n.record + 12);
            // The key counts are in the record at bytes 16, 18 and 20. The tracks are taken in the
            // order vector, rotation, vector, each from where the one before ended.
            if (!w->CodedVectorTrack(MdlGetU16(n.record + 16), &n.tracks[0]) ||
                !w->CodedRotationTrack(MdlGetU16(n.record + 18), &n.tracks[1]) ||
                !w->CodedVectorTrack(MdlGetU16(n.record + 20), &n.tracks[2]) || !v->Node(i, n))
                return false;
        }
        return true;
    }
    // The block is taken whole, which leaves the cursor at the first node's track counts.
    const u8 *records = c.Take(count, MDL_BLOATED_NODE_BYTES);
    if (!records) return false;
    for (u32 i = 0; i < count; ++i) {
        MdlNodeLayout n;
        n.record = records + MDL_BLOATED_NODE_BYTES * i;
        for (u32 k = 0; k < 3; ++k) n.pivot[k] = MdlGetF32(n.record + 4 * k);
        n.flags = MdlGetU32(n.record + 12);
        // Here the key counts are in the stream, directly before the tracks of the node, and not
        // in the record.
        u16 t, r, s;
        if (!c.TakeU16(&t) || !c.TakeU16(&r) || !c.TakeU16(&s)) return false;
        if (!w->PlainTrack(t, 12, &n.tracks[0]) || !w->PlainTrack(r, 16, &n.tracks[1]) ||
            !w->PlainTrack(s, 12, &n.tracks[2]) || !v->Node(i, n))
            return false;
    }
    return true;
}

// Built like WalkNodes, with two vector tracks for each record in place of three tracks.
bool WalkTextureAnims(SkelWalk *w, IMdlSkelVisitor *v, u32 count, u32 word) {
    CMdlCursor &c = w->cursor;
    if (!v->TextureAnims(count, word)) return false;
    const u32 recordBytes = w->bloated ? MDL_BLOATED_TEXTURE_ANIM_BYTES : MDL_TEXTURE_ANIM_BYTES;
    // Null for a shipped chunk, where the loop takes the records one at a time between their
    // tracks.
    const u8 *records = w->bloated ? c.Take(count, recordBytes) : nullptr;
    if (w->bloated && !records) return false;
    for (u32 i = 0; i < count; ++i) {
        MdlTextureAnimLayout t;
        if (w->bloated) {
            t.record = records + recordBytes * i;
        } else if (!(t.record = c.Take(recordBytes))) {
            return false;
        }
        for (u32 k = 0; k < 3; ++k) t.base[k] = MdlGetF32(t.record + 4 * k);
        t.flags = MdlGetU32(t.record + 12);
        t.hash = MdlGetU32(t.record + 16);
        u16 a, b;
        // The pivot-like base, flags and hash have the same offsets in both layouts; only the
        // place of the key counts and the track coding differ.
        if (w->bloated) {
            if (!c.TakeU16(&a) || !c.TakeU16(&b)) return false;
            if (!w->PlainTrack(a, 12, &t.tracks[0]) || !w->PlainTrack(b, 12, &t.tracks[1])) return false;
        } else {
            a = MdlGetU16(t.record + 20);
            b = MdlGetU16(t.record + 22);
            if (!w->CodedVectorTrack(a, &t.tracks[0]) || !w->CodedVectorTrack(b, &t.tracks[1])) return false;
        }
        if (!v->TextureAnim(i, t)) return false;
    }
    return true;
}

bool WalkSoundEvents(SkelWalk *w, IMdlSkelVisitor *v, const MdlSkelHeader &h) {
    CMdlCursor &c = w->cursor;
    // Cleared because each layout leaves fields unset: a shipped section has no sequence indices,
    // and a bloated one never sets wide.
    MdlSoundEventsLayout s{};
    if (w->bloated) {
        s.eventCount = h.soundEventCount;
        s.itemCount = h.soundItemCount;
        s.eventBytes = MDL_RESOLVED_SOUND_EVENT_BYTES;
        if (!(s.sequenceIndices = c.Take(s.eventCount, 4))) return false;
    } else {
        u32 head;
        if (!c.TakeU32(&head) || !c.TakeU32(&s.itemCount)) return false;
        // The first shipped word holds the event count and, in a separate bit, the choice between
        // two record sizes, so the count has to be masked before use.
        s.eventCount = head & MDL_SOUND_EVENT_COUNT_MASK;
        s.wide = (head & MDL_SOUND_EVENTS_WIDE) != 0;
        s.eventBytes = s.wide ? MDL_SOUND_EVENT_WIDE_BYTES : MDL_SOUND_EVENT_BYTES;
    }
    return (s.events = c.Take(s.eventCount, s.eventBytes)) &&
           (s.items = c.Take(s.itemCount, MDL_SOUND_ITEM_BYTES)) && v->SoundEvents(s);
}

// The shipped form keeps the two halves of a pair as byte columns, 4 + 1 + 1 = 6 bytes a pair. The
// bloated form has 8 bytes for both in first and leaves second null, 12 bytes a pair.
bool WalkPairs(SkelWalk *w, IMdlSkelVisitor *v, u32 n) {
    CMdlCursor &c = w->cursor;
    MdlPairsLayout p{n, nullptr, nullptr, nullptr};
    if (!(p.words = c.Take(n, 4))) return false;
    if (w->bloated) {
        if (!(p.first = c.Take(n, 8))) return false;
    } else if (!(p.first = c.Take(n, 1)) || !(p.second = c.Take(n, 1))) {
        return false;
    }
    return v->Pairs(p);
}

} // namespace

bool MdlReadSkelHeader(const u8 *chunk, u32 bytes, bool bloated, MdlSkelHeader *h) {
    *h = {};
    if (bytes < (bloated ? MDL_SKEL_BLOATED_HEADER_BYTES : MDL_SKEL_HEADER_BYTES)) return false;
    h->version = MdlGetU32(chunk + MDL_SKEL_OFS_VERSION);
    h->word4 = MdlGetU32(chunk + MDL_SKEL_OFS_WORD4);
    h->sectionFlags = MdlGetU32(chunk + MDL_SKEL_OFS_SECTION_FLAGS);
    h->modelSignature = MdlGetU32(chunk + MDL_SKEL_OFS_MODEL_SIGNATURE);
    h->visSignature = MdlGetU32(chunk + MDL_SKEL_OFS_VIS_SIGNATURE);
    h->cylinderCount = MdlGetU32(chunk + MDL_SKEL_OFS_CYLINDER_COUNT);
    h->sequenceCount = MdlGetU32(chunk + MDL_SKEL_OFS_SEQUENCE_COUNT);
    h->classFlags = MdlGetU32(chunk + MDL_SKEL_OFS_CLASS_FLAGS);
    h->impostorDistance = MdlGetF32(chunk + MDL_SKEL_OFS_IMPOSTOR_DISTANCE);
    h->linkActionPoint = MdlGetU32(chunk + MDL_SKEL_OFS_LINK_ACTION_POINT);
    h->baseScale = MdlGetF32(chunk + MDL_SKEL_OFS_BASE_SCALE);
    // The bloated-only counts stay 0 for a shipped chunk, whose walk takes them from the stream.
    if (!bloated) return true;
    h->nodeCount = MdlGetU32(chunk + MDL_SKEL_OFS_NODE_COUNT);
    h->nodeWord = MdlGetU32(chunk + MDL_SKEL_OFS_NODE_WORD);
    h->actionPointCount = MdlGetU32(chunk + MDL_SKEL_OFS_ACTION_POINT_COUNT);
    h->spanCount = MdlGetU32(chunk + MDL_SKEL_OFS_SPAN_COUNT);
    h->markerCount = MdlGetU16(chunk + MDL_SKEL_OFS_MARKER_COUNT);
    h->pairCount = MdlGetU16(chunk + MDL_SKEL_OFS_PAIR_COUNT);
    h->soundEventCount = MdlGetU32(chunk + MDL_SKEL_OFS_SOUND_EVENT_COUNT);
    h->soundItemCount = MdlGetU32(chunk + MDL_SKEL_OFS_SOUND_ITEM_COUNT);
    h->textureAnimCount = MdlGetU32(chunk + MDL_SKEL_OFS_TEXTURE_ANIM_COUNT);
    h->textureAnimWord = MdlGetU32(chunk + MDL_SKEL_OFS_TEXTURE_ANIM_WORD);
    h->colorTrackCount = MdlGetU16(chunk + MDL_SKEL_OFS_COLOR_TRACK_COUNT);
    h->indexListCount = MdlGetU16(chunk + MDL_SKEL_OFS_INDEX_LIST_COUNT);
    h->valueTrackCount = chunk[MDL_SKEL_OFS_VALUE_TRACK_COUNT];
    h->floatTrackCount = chunk[MDL_SKEL_OFS_FLOAT_TRACK_COUNT];
    h->byteTrackCount = chunk[MDL_SKEL_OFS_BYTE_TRACK_COUNT];
    h->vectorTrackCount = chunk[MDL_SKEL_OFS_VECTOR_TRACK_COUNT];
    return true;
}

// Cylinders, action points and nodes come first in both layouts. The later sections differ in
// order, so each is a lambda and two chains at the end call them in the order of the layout.
MdlWalkResult MdlWalkSkeleton(const u8 *chunk, u32 bytes, bool bloated, IMdlSkelVisitor *v) {
    SkelWalk w(chunk, bytes, bloated);
    CMdlCursor &c = w.cursor;
    MdlSkelHeader h;
    w.Begin(MDL_SKEL_PART_HEADER);
    if (!MdlReadSkelHeader(chunk, bytes, bloated, &h)) return w.Fail();
    c.Take(bloated ? MDL_SKEL_BLOATED_HEADER_BYTES : MDL_SKEL_HEADER_BYTES);
    if (!v->Header(h)) return w.Fail();
    const u32 flags = h.sectionFlags;
    auto done = [&]() { return v->Section(w.part, w.partOffset, c.Offset() - w.partOffset); };
    // A section with a shipped count word (when flagged) or a bloated header count (when non-zero).
    auto count = [&](u32 part, u32 flag, u32 bloatedCount, u32 *n) {
        // Starts the part even when it turns out to be absent. The count put in n is final for a
        // bloated chunk; for a shipped one it is a placeholder until the caller reads the count
        // word.
        w.Begin(part);
        *n = bloatedCount;
        if (bloated) return bloatedCount != 0;
        return (flags & flag) != 0;
    };
    // Shared by the lambdas below, which capture it by reference. It holds the count of the
    // section walked last, so it is good only after a call of count in the same section.
    u32 n;

    // Cylinders have neither a flag nor a count word: the header gives their number in both
    // layouts.
    w.Begin(MDL_SKEL_PART_CYLINDERS);
    const u8 *cylinders = c.Take(h.cylinderCount, MDL_CYLINDER_BYTES);
    if (!cylinders || !v->Cylinders(h.cylinderCount, cylinders) || !done()) return w.Fail();

    if (count(MDL_SKEL_PART_ACTION_POINTS, MDL_SKEL_SECTION_ACTION_POINTS, h.actionPointCount, &n)) {
        if (!bloated && !c.TakeU32(&n)) return w.Fail();
        const u8 *records = c.Take(n, MDL_ACTION_POINT_BYTES);
        if (!records || !v->ActionPoints(n, records) || !done()) return w.Fail();
    }
    w.Begin(MDL_SKEL_PART_NODES);
    if (bloated) {
        // A bloated skeleton needs at least one node, while a shipped one may lack the section.
        if (!h.nodeCount || !WalkNodes(&w, v, h.nodeCount, h.nodeWord) || !done()) return w.Fail();
    } else if (flags & MDL_SKEL_SECTION_NODES) {
        u32 word;
        if (!c.TakeU32(&n) || !c.TakeU32(&word) || !WalkNodes(&w, v, n, word) || !done()) return w.Fail();
    }
    // Like the other section lambdas, true means walked or absent, so that the chain goes on;
    // false stops it.
    auto markers = [&]() {
        if (!count(MDL_SKEL_PART_MARKERS, MDL_SKEL_SECTION_MARKERS, h.markerCount, &n)) return true;
        if (!bloated && !c.TakeU32(&n)) return false;
        // Initialisers in braces run from left to right, and kinds is taken only afterwards, so
        // the times are read first, as the chunk has them.
        MdlMarkersLayout m{n, c.Take(n, 4), nullptr};
        return m.times && (m.kinds = c.Take(n, 1)) && v->Markers(m) && done();
    };
    auto spans = [&]() {
        if (!count(MDL_SKEL_PART_SPANS, MDL_SKEL_SECTION_SPANS, h.spanCount, &n)) return true;
        if (!bloated && !c.TakeU32(&n)) return false;
        for (u32 i = 0; i < n; ++i) {
            MdlCountedLayout l;
            if (!TakeCounted(&c, MDL_SPAN_HEAD_BYTES, MDL_SPAN_OFS_COUNT, &l) || !v->Span(i, l)) return false;
        }
        return done();
    };
    // Has no flag and no count word: the header's count is used in both layouts, and 0 is refused.
    auto sequences = [&]() {
        w.Begin(MDL_SKEL_PART_SEQUENCES);
        const u8 *records =
            c.Take(h.sequenceCount, bloated ? MDL_BLOATED_SEQUENCE_BYTES : MDL_SEQUENCE_BYTES);
        return h.sequenceCount && records && v->Sequences(h.sequenceCount, records) && done();
    };
    auto indexLists = [&]() {
        if (!count(MDL_SKEL_PART_INDEX_LISTS, MDL_SKEL_SECTION_INDEX_LISTS, h.indexListCount, &n))
            return true;
        // A shipped section that is flagged but has no lists is refused; in a bloated chunk a
        // count of 0 means that the section is absent.
        if (!bloated && (!c.TakeU32(&n) || !n)) return false;
        for (u32 i = 0; i < n; ++i) {
            MdlCountedLayout l;
            if (!TakeCounted(&c, MDL_INDEX_LIST_HEAD_BYTES, MDL_INDEX_LIST_OFS_COUNT, &l) ||
                !v->IndexList(i, l))
                return false;
        }
        return done();
    };
    auto soundEvents = [&]() {
        // Either count brings a bloated section in, hence the or. The merged number in n has no
        // use as a count: WalkSoundEvents gets the real ones from the header or the stream.
        if (!count(MDL_SKEL_PART_SOUND_EVENTS, MDL_SKEL_SECTION_SOUND_EVENTS,
                   h.soundEventCount | h.soundItemCount, &n))
            return true;
        return WalkSoundEvents(&w, v, h) && done();
    };
    auto textureAnims = [&]() {
        if (!count(MDL_SKEL_PART_TEXTURE_ANIMS, MDL_SKEL_SECTION_TEXTURE_ANIMS, h.textureAnimCount, &n))
            return true;
        // The bloated header holds this word; in a shipped chunk it follows the count in the
        // stream and replaces the value here.
        u32 word = h.textureAnimWord;
        if (!bloated && (!c.TakeU32(&n) || !c.TakeU32(&word))) return false;
        return WalkTextureAnims(&w, v, n, word) && done();
    };
    // Only one of flag and bloatedCount matters in a given layout, so the chains below pass 0 for
    // the other. There is no call of done, as WalkValueTracks reports the section.
    auto valueTracks = [&](u32 part, u32 flag, u32 bloatedCount) {
        if (!count(part, flag, bloatedCount, &n)) return true;
        if (!bloated && !c.TakeU32(&n)) return false;
        return WalkValueTracks(&w, v, part, n);
    };
    auto pairs = [&]() {
        if (!count(MDL_SKEL_PART_PAIRS, MDL_SKEL_SECTION_PAIRS, h.pairCount, &n)) return true;
        if (!bloated && !c.TakeU32(&n)) return false;
        return WalkPairs(&w, v, n) && done();
    };
    bool ok;
    // The order of the calls is the order of the sections in the chunk. The chain stops at the
    // first false, which leaves w.part at the section that failed for Fail to report.
    if (!bloated) {
        ok = markers() && sequences() && indexLists() && soundEvents() &&
             valueTracks(MDL_SKEL_PART_COLOR_TRACKS, MDL_SKEL_SECTION_COLOR_TRACKS, 0) && textureAnims() &&
             valueTracks(MDL_SKEL_PART_FLOAT_TRACKS, MDL_SKEL_SECTION_FLOAT_TRACKS, 0) &&
             valueTracks(MDL_SKEL_PART_BYTE_TRACKS, MDL_SKEL_SECTION_BYTE_TRACKS, 0) &&
             valueTracks(MDL_SKEL_PART_VECTOR_TRACKS, MDL_SKEL_SECTION_VECTOR_TRACKS, 0) && pairs() &&
             spans() && valueTracks(MDL_SKEL_PART_VALUE_TRACKS, MDL_SKEL_SECTION_VALUE_TRACKS, 0);
    } else {
        // Spans come first here and the pairs last; the texture animations precede the colour
        // tracks, and the value tracks follow these directly.
        ok = spans() && markers() && sequences() && indexLists() && soundEvents() && textureAnims() &&
             valueTracks(MDL_SKEL_PART_COLOR_TRACKS, 0, h.colorTrackCount) &&
             valueTracks(MDL_SKEL_PART_VALUE_TRACKS, 0, h.valueTrackCount) &&
             valueTracks(MDL_SKEL_PART_FLOAT_TRACKS, 0, h.floatTrackCount) &&
             valueTracks(MDL_SKEL_PART_BYTE_TRACKS, 0, h.byteTrackCount) &&
             valueTracks(MDL_SKEL_PART_VECTOR_TRACKS, 0, h.vectorTrackCount) && pairs();
    }
    if (!ok) return w.Fail();
    // From here on a failure is reported at the cursor's position, the first byte after the last
    // section.
    w.Begin(MDL_SKEL_PART_END);
    // The loader allows bytes after the bloated pair table; the shipped chunk must end there.
    if ((!bloated && !c.AtEnd()) || !v->End(c.Offset())) return w.Fail();
    return w.result;
}
