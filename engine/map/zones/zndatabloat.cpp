// Bloating the Stripped Zones payload: definitions lose their names, zones get their coverage rectangles
// and the coverage cells computed from their polygons (in a temporary zone store), heights are decoded from
// their 16-bit codes. The output is the same for the same input.
#include "base/rtl/log.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/zones/znint.h"

#include <vector>

namespace {

struct Reader {
    const u8 *p;
    const u8 *end;
    bool Has(u64 bytes) const { return (u64)(end - p) >= bytes; }
    bool Skip(u64 bytes) {
        if (!Has(bytes)) return false;
        p += bytes;
        return true;
    }
};

bool Fail(const char *what) {
    LogPrintfA(2, "Zones bloat: %s", what);
    return false;
}

// Opens a record: the tag byte and the length; the stripped readers step over the length.
bool Open(Reader *r, u32 tag, u32 *length) {
    if (!r->Has(5) || r->p[0] != tag) return false;
    *length = MsReadU32(r->p + 1);
    r->p += 5;
    return true;
}

// Appends a record header and returns where its length goes.
u32 Begin(TArray<u8> *out, u32 tag) {
    MsAppendU8(out, tag);
    const u32 at = out->Count();
    MsAppendU32(out, 0);
    return at;
}
void End(TArray<u8> *out, u32 at) {
    MsPutU32(out->Ptr() + at, out->Count() - at - 4);
}

} // namespace

bool ZonesBloat(const f32 mapRect[4], u32, u32 stripDataLength, const void *stripData, TArray<u8> *buffer) {
    ASSERTMSG(!stripDataLength || stripData, "!stripDataLength || stripData");
    ASSERTMSG(buffer, "buffer");
    Reader r{(const u8 *)stripData, (const u8 *)stripData + stripDataLength};
    TArray<u8> out(4096);
    // 1.
    if (!r.Has(5) || MsReadU32(r.p) != ZONES_MAGIC || r.p[4] != ZONES_VERSION) return Fail("bad header");
    r.p += 5;
    MsAppendU32(&out, ZONES_MAGIC);
    MsAppendU32(&out, ZONES_VERSION);
    // 2. Definitions.
    u32 length;
    if (!Open(&r, ZONES_TAG_DEFS, &length) || !r.Has(4)) return Fail("definitions missing");
    const u32 defCount = MsReadU32(r.p);
    r.p += 4;
    u32 at = Begin(&out, ZONES_TAG_DEFS);
    MsAppendU32(&out, defCount);
    for (u32 d = 0; d < defCount; ++d) {
        if (!r.Has(4)) return Fail("short definition");
        const u32 id = MsReadU32(r.p);
        r.p += 4;
        // The name: wide characters up to a zero.
        for (;;) {
            if (!r.Has(2)) return Fail("short definition name");
            const u16 c = MsReadU16(r.p);
            r.p += 2;
            if (!c) break;
        }
        if (!r.Has(8)) return Fail("short definition");
        const u32 n = MsReadU32(r.p), m = MsReadU32(r.p + 4);
        r.p += 8;
        const u64 fields = (u64)ZONES_DEF_MODEL_BYTES * n + (u64)ZONES_DEF_VARIANT_BYTES * m;
        if (!r.Has(fields)) return Fail("short definition");
        MsAppendU32(&out, id);
        MsAppendU32(&out, n);
        MsAppendU32(&out, m);
        MsAppendBytes(&out, r.p, (u32)fields);
        r.p += fields;
    }
    End(&out, at);
    // 3. Textures, unchanged.
    if (!Open(&r, ZONES_TAG_TEXTURES, &length) || !r.Has(length)) return Fail("textures missing");
    at = Begin(&out, ZONES_TAG_TEXTURES);
    MsAppendBytes(&out, r.p, length);
    r.p += length;
    End(&out, at);
    // 4. Zones, through a temporary store that computes their coverage.
    if (!Open(&r, ZONES_TAG_ZONES, &length) || !r.Has(4)) return Fail("zones missing");
    const u32 zoneCount = MsReadU32(r.p);
    r.p += 4;
    ZoneStore store;
    ZoneStoreInit(&store, mapRect);
    struct Entry {
        u32 defId, seed, vertexCount, firstVertex;
        f32 height;
        IZones::Zone *zone;
    };
    std::vector<Entry> entries;
    std::vector<MathVec2> vertices;
    bool ok = true;
    for (u32 z = 0; z < zoneCount && ok; ++z) {
        if (!r.Has(11)) {
            ok = Fail("short zone");
            break;
        }
        Entry entry{};
        entry.defId = MsReadU32(r.p);
        entry.seed = r.p[4];
        entry.height = (f32)MsReadU16(r.p + 5) * ZONES_HEIGHT_SCALE - ZONES_HEIGHT_OFFSET;
        entry.vertexCount = MsReadU32(r.p + 7);
        r.p += 11;
        if (!r.Has((u64)entry.vertexCount * 8)) {
            ok = Fail("short zone");
            break;
        }
        vertices.resize(entry.vertexCount);
        for (u32 i = 0; i < entry.vertexCount; ++i)
            vertices[i] = {MsReadF32(r.p + 8 * i), MsReadF32(r.p + 8 * i + 4)};
        r.p += 8ull * entry.vertexCount;
        // Zones the loader drops (too few or too many vertices) keep no cells; their vertices are kept.
        if (entry.vertexCount >= 3 && entry.vertexCount <= ZONE_VERTICES_MAX)
            entry.zone = ZoneCreate(&store, nullptr, 0, entry.vertexCount, vertices.data(), entry.seed,
                                    entry.height, (u32)-1, nullptr);
        entry.firstVertex = (u32)entries.size();
        entries.push_back(entry);
        // Keep the vertices for writing.
        entries.back().firstVertex = 0;
        if (!entry.zone) {
            // The zone's vertices go into the store's array anyway, so that writing reads them in one place.
            entries.back().firstVertex = store.vertices.Count();
            store.vertices.AddCount(vertices.data(), entry.vertexCount);
        } else {
            entries.back().firstVertex = entry.zone->firstVertex;
        }
    }
    if (ok) {
        at = Begin(&out, ZONES_TAG_ZONES);
        MsAppendU32(&out, zoneCount);
        for (const Entry &entry : entries) {
            MsAppendU32(&out, entry.defId);
            MsAppendU8(&out, entry.seed);
            MsAppendF32(&out, entry.height);
            MsAppendU32(&out, entry.vertexCount);
            for (u32 i = 0; i < entry.vertexCount; ++i) {
                MsAppendF32(&out, store.vertices[entry.firstVertex + i].x);
                MsAppendF32(&out, store.vertices[entry.firstVertex + i].y);
            }
            MsAppendU32(&out, entry.zone ? entry.zone->coverageOffset : 0);
            for (u32 i = 0; i < 4; ++i) MsAppendU32(&out, entry.zone ? (u32)entry.zone->coverage[i] : 0);
        }
        End(&out, at);
        // 5.
        at = Begin(&out, ZONES_TAG_COVERAGE);
        MsAppendBytes(&out, store.coverage.Ptr(), store.coverage.Count());
        End(&out, at);
        // 6. The end record, unchanged.
        if (!Open(&r, ZONES_TAG_END, &length) || !r.Has(length)) {
            ok = Fail("end record missing");
        } else {
            at = Begin(&out, ZONES_TAG_END);
            MsAppendBytes(&out, r.p, length);
            r.p += length;
            End(&out, at);
        }
    }
    ZoneStoreDestroy(&store, nullptr);
    if (!ok) return false;
    MsAppendBytes(buffer, out.Ptr(), out.Count());
    return true;
}
