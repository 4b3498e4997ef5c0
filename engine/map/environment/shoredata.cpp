// The Shore chunk's reading: signature, version 3, the chains and the end record. Every field is checked to lie
// inside the payload before it is read.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/map/environment/shore.h"
#include "engine/map/mapdef.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"

#include <cmath>

namespace {

struct Reader {
    const u8 *p, *end;
    bool Has(u32 bytes) const { return (u64)(end - p) >= bytes; }
    bool U32(u32 *out) {
        if (!Has(4)) return false;
        *out = MsReadU32(p);
        p += 4;
        return true;
    }
    bool F32(f32 *out) {
        if (!Has(4)) return false;
        *out = MsReadF32(p);
        p += 4;
        return true;
    }
};

// The name at index in a block ended by an empty name, or null past its end.
const wchar *NameAt(const wchar *names, u32 index) {
    if (!names) return nullptr;
    for (u32 i = 0; *names; ++i) {
        if (i == index) return names;
        while (*names) ++names;
        ++names;
    }
    return nullptr;
}

// One chain, or null when its fields are malformed.
ShoreChain *ReadChain(Reader *in, const wchar *names) {
    u32 flags, count, texture;
    f32 height, opacity, frequency;
    if (!in->U32(&flags) || !in->F32(&height) || !in->F32(&opacity) || !in->F32(&frequency) || !in->U32(&count))
        return nullptr;
    // An opacity outside 0 ... 1 (or not a number) fails the import; so do values that no strip can use.
    if (!(opacity >= 0 && opacity <= 1) || !std::isfinite(height) || !std::isfinite(frequency) || frequency < 0)
        return nullptr;
    // A strip needs two points; a chain's vertices must stay within 16-bit indices.
    if (count < 2 || count > SHORE_MAX_POINTS || !in->Has(count * 8)) return nullptr;
    ShoreChain *chain = NEW(ShoreChain)();
    chain->frequency = frequency;
    chain->height = height;
    chain->closed = flags & 1;
    chain->opacity = opacity;
    chain->points.SetCount(count);
    bool finite = true;
    for (u32 i = 0; i < count; ++i) {
        ShorePoint &point = chain->points[i];
        in->F32(&point.x);
        in->F32(&point.y);
        finite &= std::isfinite(point.x) && std::isfinite(point.y);
    }
    const wchar *name = in->U32(&texture) ? NameAt(names, texture) : nullptr;
    if (!finite || !name) {
        delete chain;
        return nullptr;
    }
    for (const wchar *c = name; *c; ++c) chain->m_texture.Add(*c);
    chain->m_texture.Add(0);
    chain->box[0] = chain->box[2] = chain->points[0].x;
    chain->box[1] = chain->box[3] = chain->points[0].y;
    for (u32 i = 0; i < count; ++i) {
        const ShorePoint &point = chain->points[i];
        chain->box[0] = std::fmin(chain->box[0], point.x);
        chain->box[1] = std::fmin(chain->box[1], point.y);
        chain->box[2] = std::fmax(chain->box[2], point.x);
        chain->box[3] = std::fmax(chain->box[3], point.y);
    }
    return chain;
}

} // namespace

bool ShoreReadChains(u32 bytes, const void *data, const wchar *textureNames, TArray<ShoreChain *> *chains) {
    Reader in = {(const u8 *)data, (const u8 *)data + (data ? bytes : 0)};
    u32 signature, version, count;
    if (!in.U32(&signature) || signature != SHORE_SIGNATURE || !in.U32(&version) || version != SHORE_VERSION ||
        !in.U32(&count))
        return false;
    TArray<ShoreChain *> read{64};
    bool ok = true;
    for (u32 i = 0; i < count && ok; ++i) {
        ShoreChain *chain = ReadChain(&in, textureNames);
        if (chain) {
            ASSERTMSG(chain->GetPointCount(), "chain->GetPointCount()");
            read.Add(chain);
        }
        ok = chain != nullptr;
    }
    u32 length = 0;
    const u8 *cursor = in.p;
    ok = ok && MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, in.end, MS_CHUNK_TAG_END, &length);
    if (!ok) {
        ShoreFreeChains(&read);
        return false;
    }
    for (u32 i = 0; i < read.Count(); ++i) chains->Add(read[i]);
    return true;
}

void ShoreFreeChains(TArray<ShoreChain *> *chains) {
    for (u32 i = 0; i < chains->Count(); ++i) delete (*chains)[i];
    chains->Clear();
}
