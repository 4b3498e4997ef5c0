// Reading the Bloated Zones payload: definitions without names (their variants' model files come from the
// component's dependency names, in order), the level-0 texture list, the zones with their coverage
// rectangles and the coverage bytes. Anything short or out of range fails the load; a zone naming a missing
// definition, with fewer than 3 or more than 100 vertices, or with vertices that are not numbers is skipped.
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/zones/znint.h"

#include <cmath>
#include <vector>

namespace {

// Turns a bloated payload into definitions, textures and zones inside an existing zones record.
// ZonesImport takes the records in a fixed order, and each section parser gets a reader confined
// to its own record. The order matters: definitions consume the dependency names and collect them
// in variantNames, textures index that list, and zones look up the definitions. Coverage bytes
// come after the zones that refer to them, so their bounds are checked last. On failure the parts
// already read stay in the record, and the caller destroys it.
struct Reader {
    const u8 *p;
    const u8 *end;
    bool Has(u64 bytes) const { return (u64)(end - p) >= bytes; }
    bool U8(u32 *v) {
        if (!Has(1)) return false;
        *v = *p++;
        return true;
    }
    bool U32(u32 *v) {
        if (!Has(4)) return false;
        *v = MsReadU32(p);
        p += 4;
        return true;
    }
    bool F32(f32 *v) {
        if (!Has(4)) return false;
        *v = MsReadF32(p);
        p += 4;
        return true;
    }
    // A record header: the tag must match; the payload is what follows, up to the length.
    bool Record(u32 tag, Reader *payload) {
        u32 t, length;
        if (!U8(&t) || t != tag || !U32(&length) || !Has(length)) return false;
        *payload = {p, p + length};
        p += length;
        return true;
    }
};

bool Fail(const char *what) {
    LogPrintfA(2, "Zones: %s", what);
    return false;
}

// Reads each definition's fields as parallel arrays, one value per model or per variant, and hands
// them to ZoneDefCreate. The name cursor belongs to the caller and keeps moving from one
// definition to the next, so names are matched to variants purely by order.
bool ReadDefinitions(ZonesData *zones, Reader r, const wchar **nameCursor) {
    u32 count;
    if (!r.U32(&count)) return Fail("short definition record");
    for (u32 d = 0; d < count; ++d) {
        u32 id, n, m;
        if (!r.U32(&id) || !r.U32(&n) || !r.U32(&m)) return Fail("short definition");
        // The 64-bit sum cannot wrap on huge counts, and it is checked before the vectors below
        // are sized from n and m. The reads that follow take 25 bytes per model and 8 per variant,
        // and their results are not tested.
        if (!r.Has((u64)ZONES_DEF_MODEL_BYTES * n + (u64)ZONES_DEF_VARIANT_BYTES * m))
            return Fail("short definition");
        if (id > ZONE_DEF_ID_MAX) return Fail("definition id out of range");
        if (ZoneDefFind(&zones->defs, id)) return Fail("definition id defined twice");
        std::vector<u32> fade(n), counts(n), flags(m);
        std::vector<f32> radius(n), clearance(n), density(n), scale(n), probability(m);
        std::vector<u8> pattern(n);
        for (u32 j = 0; j < n; ++j) r.U32(&fade[j]);
        for (u32 j = 0; j < n; ++j) r.F32(&radius[j]);
        for (u32 j = 0; j < n; ++j) r.F32(&clearance[j]);
        for (u32 j = 0; j < n; ++j) r.F32(&density[j]);
        for (u32 j = 0; j < n; ++j) r.F32(&scale[j]);
        for (u32 j = 0; j < n; ++j) {
            u32 value;
            r.U8(&value);
            pattern[j] = (u8)value;
        }
        // Summed in 64 bits so that counts which would wrap a u32 cannot pass as equal to m.
        // ZoneDefCreate adds up the same counts in 32 bits and copies that many variants from
        // these arrays.
        u64 sum = 0;
        for (u32 j = 0; j < n; ++j) {
            r.U32(&counts[j]);
            sum += counts[j];
        }
        for (u32 v = 0; v < m; ++v) r.F32(&probability[v]);
        for (u32 v = 0; v < m; ++v) r.U32(&flags[v]);
        if (sum != m) return Fail("definition variant counts do not add up");
        for (u32 j = 0; j < n; ++j) {
            // Written as a negated range so that a NaN fails too. ZoneDefCreate asserts the same
            // range.
            if (!(scale[j] >= 0 && scale[j] <= 0.5f)) return Fail("scale variance out of range");
            if (pattern[j] > 4) return Fail("unknown pattern");
            if (counts[j] > ZONE_VARIANTS_MAX) return Fail("too many variants");
        }
        // The variants' names from the dependency names.
        std::vector<const wchar *> names(m);
        for (u32 v = 0; v < m; ++v) {
            // An empty string ends the name list, so the cursor never moves past the final zero.
            if (!*nameCursor || !**nameCursor) return Fail("variant name past the dependency names");
            names[v] = *nameCursor;
            zones->variantNames.Add(*nameCursor);
            *nameCursor += StrLen(*nameCursor) + 1;
        }
        // The source points into local vectors, so ZoneDefCreate copies the numbers. The names are
        // kept as pointers, which stay valid because they lead into zones->nameBlock.
        const ZoneDefSource source{n,
                                   fade.data(),
                                   radius.data(),
                                   clearance.data(),
                                   density.data(),
                                   scale.data(),
                                   pattern.data(),
                                   counts.data(),
                                   probability.data(),
                                   flags.data(),
                                   names.data()};
        ZoneDefCreate(&zones->defs, id, nullptr, source, zones->map.detailScale);
    }
    return true;
}

bool ReadTextures(ZonesData *zones, Reader r) {
    u32 k;
    if (!r.U8(&k)) return Fail("short texture record");
    // Each texture takes a 4-byte index and half a byte of size code, rounded up: 3 textures need
    // 12 + 2 = 14 bytes.
    if (!r.Has(4u * k + (k + 1) / 2)) return Fail("short texture record");
    std::vector<const wchar *> names(k);
    std::vector<u8> codes(k);
    for (u32 i = 0; i < k; ++i) {
        u32 index;
        r.U32(&index);
        if (index >= zones->variantNames.Count()) return Fail("texture index past the variant names");
        names[i] = zones->variantNames[index];
    }
    for (u32 i = 0; i < k; i += 2) {
        u32 byte;
        r.U8(&byte);
        // Two size codes share a byte, the lower four bits first. With an odd count the upper half
        // of the last byte is ignored.
        codes[i] = (u8)(byte & 15);
        if (i + 1 < k) codes[i + 1] = (u8)(byte >> 4);
    }
    ZoneTexturesRegister(&zones->tables, k, names.data(), codes.data());
    return true;
}

bool Finite(const MathVec2 *v, u32 count) {
    for (u32 i = 0; i < count; ++i)
        if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y)) return false;
    return true;
}

// Every field of a zone is read before the zone can be skipped, so the reader already stands at
// the next zone when a skip happens. A malformed rectangle fails the load even for a zone that
// would have been skipped.
bool ReadZones(ZonesData *zones, Reader r) {
    u32 count;
    if (!r.U32(&count)) return Fail("short zone record");
    std::vector<MathVec2> vertices;
    for (u32 z = 0; z < count; ++z) {
        u32 defId, seed, vertexCount, offset;
        f32 height;
        if (!r.U32(&defId) || !r.U8(&seed) || !r.F32(&height) || !r.U32(&vertexCount))
            return Fail("short zone");
        // The 20 bytes are the coverage offset and the four rectangle words that follow the
        // vertices.
        if (!r.Has((u64)vertexCount * 8 + 20)) return Fail("short zone");
        vertices.resize(vertexCount);
        for (u32 i = 0; i < vertexCount; ++i) r.F32(&vertices[i].x), r.F32(&vertices[i].y);
        i32 rect[4];
        r.U32(&offset);
        for (i32 &value : rect) {
            u32 word;
            r.U32(&word);
            value = (i32)word;
        }
        // The width must be a multiple of 4 because a coverage byte serves four columns. An
        // all-zero rectangle passes, which is what ZonesBloat writes for zones it gives no cells.
        // The subtraction is done in 64 bits since the corners may be any i32.
        if (rect[2] < rect[0] || rect[3] < rect[1] || ((i64)rect[2] - rect[0]) % 4)
            return Fail("coverage rectangle malformed");
        if (vertexCount > ZONE_VERTICES_MAX) {
            LogPrintfA(2, "Zone vertex count exceeded 100");
            continue;
        }
        if (vertexCount < 3) {
            LogPrintfA(2, "Zones: zone %u has %u vertices, skipped", z, vertexCount);
            continue;
        }
        // Definition id 0 means a zone without a definition and is accepted.
        if (defId && !ZoneDefFind(&zones->defs, defId)) {
            LogPrintfA(2, "Zones: zone %u names the missing definition %u, skipped", z, defId);
            continue;
        }
        if (!Finite(vertices.data(), vertexCount)) {
            LogPrintfA(2, "Zones: zone %u has a vertex that is not a number, skipped", z);
            continue;
        }
        IZones::Zone *zone = ZoneCreate(&zones->store, &zones->defs, defId, vertexCount, vertices.data(),
                                        seed, std::round(height), offset, rect);
        // Starting from the first vertex relies on the vertex count check above. The resulting box
        // is what the partition files the zone under.
        PartitionRect bounds{vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
        for (const MathVec2 &v : vertices) {
            bounds.minX = std::fmin(bounds.minX, v.x), bounds.maxX = std::fmax(bounds.maxX, v.x);
            bounds.minY = std::fmin(bounds.minY, v.y), bounds.maxY = std::fmax(bounds.maxY, v.y);
        }
        PartitionSetObjectRect(&zones->store.partition, zone, bounds);
    }
    return true;
}

} // namespace

bool ZonesImport(ZonesData *zones, u32 bytes, const u8 *data, const wchar *dependencyNames) {
    // The dependency names, copied: the variants point into them.
    if (dependencyNames) {
        // Counts the names with their zeros up to the empty string that ends the list; the copy
        // adds one for that last zero. For "a" and "bc" chars goes 2, then 5, and 6 characters are
        // copied.
        u32 chars = 0;
        while (dependencyNames[chars]) chars += StrLen(dependencyNames + chars) + 1;
        zones->nameBlock.Copy(dependencyNames, chars + 1);
    } else {
        zones->nameBlock.Copy(u"", 1);
    }
    const wchar *nameCursor = zones->nameBlock.Ptr();
    // The name block must not be copied into again after this point, since definitions and
    // variantNames hold pointers into it.
    Reader r{data, data + bytes};
    u32 magic, version;
    if (!r.U32(&magic) || magic != ZONES_MAGIC || !r.U32(&version) || version != ZONES_VERSION)
        return Fail("bad header");
    Reader record{};
    if (!r.Record(ZONES_TAG_DEFS, &record) || !ReadDefinitions(zones, record, &nameCursor))
        return Fail("definitions not read");
    if (!r.Record(ZONES_TAG_TEXTURES, &record) || !ReadTextures(zones, record))
        return Fail("textures not read");
    if (!r.Record(ZONES_TAG_ZONES, &record) || !ReadZones(zones, record)) return Fail("zones not read");
    if (!r.Record(ZONES_TAG_COVERAGE, &record)) return Fail("coverage not read");
    zones->store.coverage.Copy(record.p, (u32)(record.end - record.p));
    if (!r.Record(ZONES_TAG_END, &record)) return Fail("end record missing");
    // Every zone's cells must lie in the coverage bytes.
    for (u32 i = 0; i < zones->store.zones.Count(); ++i) {
        const IZones::Zone *zone = zones->store.zones[i];
        // One byte per four columns and per row: a rectangle from (4, 10) to (12, 13) takes 8 / 4
        // * 3 = 6 bytes, so with offset 100 the coverage must hold at least 106.
        const u64 cells = (u64)((i64)zone->coverage[2] - zone->coverage[0]) / 4 *
                          (u64)((i64)zone->coverage[3] - zone->coverage[1]);
        if ((u64)zone->coverageOffset + cells > zones->store.coverage.Count())
            return Fail("coverage rectangle past the coverage bytes");
    }
    return true;
}
