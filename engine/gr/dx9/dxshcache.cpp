/*
 * Interns shader records and makes Direct3D shaders from them on demand. A record enters through
 * AddShader, which finds an equal one by hash and full comparison or copies it, and hands out an
 * id that indexes m_shaderData. GetPixelShader and GetVertexShader later turn an id into a device
 * shader with its sorted constant list; a vertex request without an id goes to the generator
 * instead. Both write their programs to the shared m_scratch, so its contents last only until the
 * next creation. The Cache functions at the end adapt the class to the states' procedure table.
 */
#include "engine/gr/dx9/dxshcache.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxfvf.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/dx9/dxvsgen.h"
#include "engine/gr/grmatprog.h"

#include <cstring>

namespace {

constexpr u32 NONE = 0xFFFFFFFF;

// The fixed fields of a record, read by copy (records need not be aligned).
struct DxShaderRecordHead {
    u32 unused;
    u32 bytes; // after the first 8
    u32 tokenCount;
    i32 tokens;
    u32 constantCount;
    i32 registers;
    i32 names;
};
// The parts are read at offsetof positions in this struct, so a change of its size would break the
// record layout; this stops the build instead.
static_assert(sizeof(DxShaderRecordHead) == DX_SHADER_RECORD_HEADER);

u32 ReadWord(const u8 *p) {
    u32 value;
    memcpy(&value, p, sizeof(value));
    return value;
}
// The target of the rel field at p.
const u8 *ReadRel(const u8 *p) {
    // The offset counts from the field itself, so a record can be copied to another address
    // without patching: a field at +12 that holds 16 leads to +28 in either copy.
    return p + (i32)ReadWord(p);
}

// A record's parts, located once.
struct RecordView {
    // The pointers lead into the record given to the constructor and own nothing, so a view must
    // not outlive that memory.
    u32 tokenCount;
    const u8 *tokens;
    u32 constantCount;
    const u8 *registers;
    const u8 *nameOffsets; // one rel per constant

    explicit RecordView(const u8 *record) {
        tokenCount = ReadWord(record + offsetof(DxShaderRecordHead, tokenCount));
        tokens = ReadRel(record + offsetof(DxShaderRecordHead, tokens));
        constantCount = ReadWord(record + offsetof(DxShaderRecordHead, constantCount));
        registers = ReadRel(record + offsetof(DxShaderRecordHead, registers));
        nameOffsets = ReadRel(record + offsetof(DxShaderRecordHead, names));
    }
    const char *Name(u32 i) const { return (const char *)ReadRel(nameOffsets + 4 * i); }
    u32 Register(u32 i) const { return ReadWord(registers + 4 * i); }
    // Looks at the first token, so the record must have one. In Direct3D 9 a pixel shader 2.0
    // starts with 0xFFFF0200 and a vertex shader 2.0 with 0xFFFE0200.
    bool IsPixel() const { return (ReadWord(tokens) >> 16) == 0xFFFF; }
};

// The record's tokens, closed by the end token: the device reads a program up to its end token, and a
// record from a material file need not hold one within its token count.
const u32 *TerminatedTokens(const RecordView &view, TArray<u32> *scratch) {
    constexpr u32 END_TOKEN = 0x0000FFFF;
    // One word more than the record holds. If the tokens already end properly, the second end
    // token is never reached. The result points into scratch and is lost when that is filled
    // again.
    scratch->SetCount(view.tokenCount + 1);
    memcpy(scratch->Ptr(), view.tokens, 4 * (size_t)view.tokenCount);
    (*scratch)[view.tokenCount] = END_TOKEN;
    return scratch->Ptr();
}

// Chains tokens, registers and names into one hash. Names go in without their terminators, so the
// names "ab", "c" and "a", "bc" feed in the same characters; RecordEqual is what tells such
// records apart.
u32 RecordHash(const RecordView &view) {
    u32 hash = HashBytes(view.tokens, 4 * view.tokenCount);
    if (view.constantCount) hash = HashBytes(view.registers, 4 * view.constantCount, hash);
    for (u32 i = 0; i < view.constantCount; ++i) {
        const char *name = view.Name(i);
        hash = HashBytes(name, (u32)strlen(name), hash);
    }
    return hash;
}

// The counts are compared first because the later lengths are taken from a alone. Byte count,
// padding and the placing of the parts are not compared, so records laid out differently can still
// be equal.
bool RecordEqual(const RecordView &a, const RecordView &b) {
    if (a.tokenCount != b.tokenCount || a.constantCount != b.constantCount) return false;
    if (memcmp(a.tokens, b.tokens, 4 * (size_t)a.tokenCount)) return false;
    if (a.constantCount && memcmp(a.registers, b.registers, 4 * (size_t)a.constantCount)) return false;
    for (u32 i = 0; i < a.constantCount; ++i) {
        if (strcmp(a.Name(i), b.Name(i))) return false;
    }
    return true;
}

} // namespace

// One interned record, shared by the callers that added an equal one. It is reached by hash
// through its table and by id through m_shaderData, and both must be cleared before it is deleted.
struct DxShaderCache::Entry {
    u32 refs = 0;
    u32 id = 0;
    bool isPixelShader = false;
    u8 *record = nullptr; // own copy
    // Pixel shaders: made on first use.
    bool created = false;
    // Null with created set means the device refused the record; null without it means nobody has
    // asked yet.
    IDirect3DPixelShader9 *pixelShader = nullptr;
    TArray<u32> constants{64};
    // Vertex shaders: the variants made from this one.
    TArray<Variant *> variants{8};
    THashLink link;
};

// One vertex shader together with the request it answers. The fields from key to texGen are what a
// lookup compares; a variant made from a record sets just base and leaves the others 0.
struct DxShaderCache::Variant {
    u32 key = 0;
    u32 fvf = 0;
    u32 base = NONE;
    u32 texGenCount = 0;
    u32 texGen[8] = {};
    TArray<u32> constants{64};
    IDirect3DVertexShader9 *shader = nullptr;
    THashLink link;
};

DxShaderCache::DxShaderCache(IDirect3DDevice9 *device, const GrDdiServices *services)
    : m_device(device), m_services(services) {}

DxShaderCache::~DxShaderCache() {
    while (Variant *variant = m_variants.Head()) DestroyVariant(variant);
    // The variants were destroyed through their own table above, so deleting an entry here merely
    // drops its list of pointers to them.
    for (THash<Entry> *table : {&m_pixelShaders, &m_vertexShaders}) {
        while (Entry *entry = table->Head()) {
            table->Unlink(entry);
            if (entry->pixelShader) entry->pixelShader->Release();
            FREE(entry->record);
            delete entry;
        }
    }
}

// Does not touch the list in the owning entry, which still holds the pointer afterwards; the
// caller has to empty or delete that list.
void DxShaderCache::DestroyVariant(Variant *variant) {
    m_variants.Unlink(variant);
    if (variant->shader) variant->shader->Release();
    delete variant;
}

// Walks the tables rather than taking the size of m_shaderData, which also counts the empty slots
// of released ids.
u32 DxShaderCache::GetShaderCount() const {
    u32 count = 0;
    for (const THash<Entry> *table : {&m_pixelShaders, &m_vertexShaders}) {
        for (Entry *entry = table->Head(); entry; entry = table->Next(entry)) ++count;
    }
    return count;
}

u32 DxShaderCache::GetVariantCount() const {
    u32 count = 0;
    for (Variant *variant = m_variants.Head(); variant; variant = m_variants.Next(variant)) ++count;
    return count;
}

u32 DxShaderCache::AddShader(const void *record) {
    DxShaderRecordHead head = {};
    if (record) memcpy(&head, record, sizeof(head));
    const DxShaderRecordHead *shader = record ? &head : nullptr;
    ASSERT(shader && shader->tokenCount);
    const RecordView view((const u8 *)record);
    const bool pixel = view.IsPixel();
    // Pixel and vertex shaders live in separate tables but draw their ids from the same
    // m_shaderData, so an id alone identifies an entry of either kind.
    THash<Entry> &table = pixel ? m_pixelShaders : m_vertexShaders;
    const u32 hash = RecordHash(view);
    for (Entry *entry = table.FindHash(hash); entry; entry = table.FindHashNext(entry, hash)) {
        if (RecordEqual(view, RecordView(entry->record))) {
            ++entry->refs;
            return entry->id;
        }
    }
    Entry *entry = NEW(Entry)();
    // The stored count leaves out the first 8 bytes: a record of 72 bytes says 64, and 72 are
    // copied. The caller may drop its record afterwards.
    const u32 bytes = head.bytes + 8;
    entry->record = (u8 *)ALLOC(bytes);
    memcpy(entry->record, record, bytes);
    entry->isPixelShader = pixel;
    if (m_freeIds.Count()) {
        entry->id = m_freeIds.Pop();
    } else {
        // With no released id to reuse, the next free index is taken: with 3 slots the new id is
        // 3, and the loop adds the fourth slot.
        entry->id = m_shaderData.Count();
        while (m_shaderData.Count() <= entry->id) m_shaderData.Add(nullptr);
    }
    m_shaderData[entry->id] = entry;
    GrInternAdd(table, entry, &entry->link, hash);
    ++entry->refs;
    return entry->id;
}

void DxShaderCache::ReleaseShader(u32 id) {
    Entry *ptr = id < m_shaderData.Count() ? m_shaderData[id] : nullptr;
    ASSERT(ptr);
    if (!ptr) return;
    // The last reference is going: the slot is emptied and the id offered to the next AddShader
    // before the entry itself is freed.
    if (ptr->refs == 1) {
        m_shaderData[id] = nullptr;
        m_freeIds.Add(id);
        // Variants are looked up by the id of their record. One left behind would be found again
        // once the id is reused, and a new record would be drawn with the old shader.
        for (u32 i = 0; i < ptr->variants.Count(); ++i) DestroyVariant(ptr->variants[i]);
        ptr->variants.SetCount(0);
    }
    if (--ptr->refs) return;
    (ptr->isPixelShader ? m_pixelShaders : m_vertexShaders).Unlink(ptr);
    if (ptr->pixelShader) ptr->pixelShader->Release();
    FREE(ptr->record);
    delete ptr;
}

// Each constant's kind: a built-in name's, else 54 + the material constant's index.
void DxShaderCache::BuildConstantList(const u8 *record, TArray<u32> *list) {
    const RecordView view(record);
    auto registerConstant =
        GrDdiService<GrDdiSvcMaterialConstantRegister>(m_services, GR_DDI_SVC_MATERIAL_CONSTANT_REGISTER);
    list->SetCount(0);
    for (u32 i = 0; i < view.constantCount; ++i) {
        const char *name = view.Name(i);
        const u32 word = view.Register(i);
        u32 kind = DxShaderConstantLookup(name);
        // A name that is not built in is registered as a material constant, with its register
        // count from the high half of the word. Index 3 gives kind 54 + 3 = 57.
        if (kind == DX_SHADER_CONSTANT_BUILTINS) kind += registerConstant(name, word >> 16);
        list->Add(kind);
        list->Add(word);
    }
    // Sorted by kind (insertion, so equal kinds keep their order).
    u32 *pairs = list->Ptr();
    const u32 count = list->Count() / 2;
    // Kind and register word move together. Kinds 57, 3, 54 become 3, 57, 54 in the first round
    // and 3, 54, 57 in the second.
    for (u32 i = 1; i < count; ++i) {
        const u32 kind = pairs[2 * i], word = pairs[2 * i + 1];
        u32 j = i;
        for (; j && pairs[2 * (j - 1)] > kind; --j) {
            pairs[2 * j] = pairs[2 * (j - 1)];
            pairs[2 * j + 1] = pairs[2 * (j - 1) + 1];
        }
        pairs[2 * j] = kind;
        pairs[2 * j + 1] = word;
    }
}

// The constant list is filled in even when the shader is null. It points into the entry, so it is
// good until the id's last reference is released.
IDirect3DPixelShader9 *DxShaderCache::GetPixelShader(u32 pixelShaderId, u32 *constantCount,
                                                     const u32 (**constants)[2]) {
    ASSERT(pixelShaderId < m_shaderData.Count());
    Entry *ptr = m_shaderData[pixelShaderId];
    ASSERT(ptr);
    ASSERT(ptr->id == pixelShaderId);
    ASSERT(ptr->isPixelShader);
    if (!ptr->created) {
        // Set before the attempt, so a refused record is neither tried nor logged again on later
        // draws.
        ptr->created = true;
        const RecordView view(ptr->record);
        // A record the device refuses leaves the shader out (its material falls back) rather than ending
        // the program: records come from material files.
        if (FAILED(m_device->CreatePixelShader(TerminatedTokens(view, &m_scratch), &ptr->pixelShader))) {
            LogPrintfA(2, "Failed to create pixel shader %u.", pixelShaderId);
            ptr->pixelShader = nullptr;
        }
        BuildConstantList(ptr->record, &ptr->constants);
    }
    *constantCount = ptr->constants.Count() / 2;
    *constants = (const u32(*)[2])ptr->constants.Ptr();
    return ptr->pixelShader;
}

IDirect3DVertexShader9 *DxShaderCache::GetVertexShader(u32 *constantCount, const u32 (**constants)[2],
                                                       u32 vertexShaderId, u32 keyWord, u32 fvf,
                                                       u32 texGenCount, const u32 *texGen,
                                                       u32 groupCapacity) {
    Variant key;
    key.base = vertexShaderId;
    // For a record's own shader the key word, vertex format and coordinate words are ignored,
    // which leaves one variant per record.
    if (vertexShaderId == NONE) {
        ASSERT(texGenCount < arrsize(key.texGen));
        if (texGenCount >= arrsize(key.texGen)) texGenCount = DX_VS_MAX_TEXGEN;
        key.key = keyWord;
        key.fvf = fvf;
        key.texGenCount = texGenCount;
        for (u32 i = 0; i < texGenCount; ++i) key.texGen[i] = texGen[i];
    }
    // The exclusive or ignores order: coordinate words 1, 2 and 2, 1 both contribute 3. The
    // comparison in the loop below keeps such requests apart.
    u32 hash = key.key ^ key.fvf ^ key.base;
    for (u32 i = 0; i < key.texGenCount; ++i) hash ^= key.texGen[i];
    for (Variant *found = m_variants.FindHash(hash); found; found = m_variants.FindHashNext(found, hash)) {
        if (found->key == key.key && found->fvf == key.fvf && found->base == key.base &&
            found->texGenCount == key.texGenCount &&
            !memcmp(found->texGen, key.texGen, 4 * (size_t)key.texGenCount)) {
            *constantCount = found->constants.Count() / 2;
            *constants = (const u32(*)[2])found->constants.Ptr();
            // May be null: a request that failed before is answered from here without another
            // attempt.
            return found->shader;
        }
    }
    Variant *variant = NEW(Variant)();
    variant->key = key.key;
    variant->fvf = key.fvf;
    variant->base = key.base;
    variant->texGenCount = key.texGenCount;
    memcpy(variant->texGen, key.texGen, sizeof(variant->texGen));
    // Entered before the shader is made, so a failure is remembered under the same key.
    GrInternAdd(m_variants, variant, &variant->link, hash);
    if (vertexShaderId != NONE) {
        Entry *data = vertexShaderId < m_shaderData.Count() ? m_shaderData[vertexShaderId] : nullptr;
        ASSERT(data);
        ASSERT(data->id == vertexShaderId);
        const Entry *vsData = data;
        ASSERT(!vsData->isPixelShader);
        // Lets ReleaseShader find and destroy the variant when the record goes.
        data->variants.Add(variant);
        BuildConstantList(data->record, &variant->constants);
        const RecordView view(data->record);
        if (FAILED(m_device->CreateVertexShader(TerminatedTokens(view, &m_scratch), &variant->shader))) {
            LogPrintfA(2, "Failed to create vertex shader %u.", vertexShaderId);
            variant->shader = nullptr;
        }
    } else {
        // Only this copy is reduced on failure. The variant keeps the key as asked, so the next
        // equal request finds the simpler shader at once.
        u32 working = keyWord;
        for (;;) {
            const bool fits = DxVsGenerate(&m_scratch, &variant->constants, working, fvf, texGenCount, texGen,
                                           groupCapacity);
            if (fits &&
                SUCCEEDED(m_device->CreateVertexShader((const u32 *)m_scratch.Ptr(), &variant->shader)))
                break;
            variant->shader = nullptr;
            LogPrintfA(2, "Failed to create vertex shader, reducing complexity.\n");
            // The omni count is stepped in units of 8 and the directional count in units of 1.
            // With 3 omni and 2 directional lights that part of the key runs 26, 18, 10, 2, 1, 0.
            if (working & DX_VS_KEY_OMNI) {
                working -= 1u << 3;
            } else if (working & DX_VS_KEY_DIRECTIONAL) {
                working -= 1;
            } else if ((working & DX_VS_KEY_HAZE) >> DX_VS_KEY_HAZE_SHIFT == DX_VS_HAZE_NONE) {
                // Lights and haze are already gone, so nothing is left to give up and the shader
                // stays null.
                break;
            } else {
                // Clears the low byte and puts the no-haze value in; the higher bits stay as
                // asked. The next failure then ends the loop.
                working = (working & ~0xFFu) | DX_VS_HAZE_NONE << DX_VS_KEY_HAZE_SHIFT;
            }
        }
    }
    *constantCount = variant->constants.Count() / 2;
    *constants = (const u32(*)[2])variant->constants.Ptr();
    return variant->shader;
}

void DxShaderRecordBuild(const u32 *tokens, u32 tokenCount, u32 constantCount, const u32 *registerWords,
                         const char *const *names, TArray<u8> *record) {
    // Header, tokens, register words, name offsets, then the names.
    u32 bytes = DX_SHADER_RECORD_HEADER + 4 * tokenCount + 8 * constantCount;
    // The 8 bytes per constant are its register word and its name offset. With 5 tokens and 2
    // constants the names begin at 28 + 20 + 16 = 64; "a" and "bc" take 5 bytes more, and 69 is
    // rounded up to 72.
    const u32 namesAt = bytes;
    for (u32 i = 0; i < constantCount; ++i) bytes += (u32)strlen(names[i]) + 1;
    bytes = (bytes + 3) & ~3u;
    record->SetCount(bytes);
    u8 *p = record->Ptr();
    // Gives the unused word and the padding after the names a fixed value.
    memset(p, 0, bytes);
    auto put = [p](u32 at, u32 value) { memcpy(p + at, &value, 4); };
    const u32 tokensAt = DX_SHADER_RECORD_HEADER;
    const u32 registersAt = tokensAt + 4 * tokenCount;
    const u32 offsetsAt = registersAt + 4 * constantCount;
    put(offsetof(DxShaderRecordHead, bytes), bytes - 8);
    put(offsetof(DxShaderRecordHead, tokenCount), tokenCount);
    put(offsetof(DxShaderRecordHead, tokens), tokensAt - (u32)offsetof(DxShaderRecordHead, tokens));
    put(offsetof(DxShaderRecordHead, constantCount), constantCount);
    put(offsetof(DxShaderRecordHead, registers), registersAt - (u32)offsetof(DxShaderRecordHead, registers));
    put(offsetof(DxShaderRecordHead, names), offsetsAt - (u32)offsetof(DxShaderRecordHead, names));
    memcpy(p + tokensAt, tokens, 4 * (size_t)tokenCount);
    u32 nameAt = namesAt;
    for (u32 i = 0; i < constantCount; ++i) {
        put(registersAt + 4 * i, registerWords[i]);
        // Relative to its own slot, as RecordView::Name reads it: in the example above the slots
        // are at 56 and 60 and the names at 64 and 66, so the offsets are 8 and 6.
        put(offsetsAt + 4 * i, nameAt - (offsetsAt + 4 * i));
        const u32 length = (u32)strlen(names[i]) + 1;
        memcpy(p + nameAt, names[i], length);
        nameAt += length;
    }
}

// Despite the field's name, the object behind it serves pixel shaders too. The cast relies on
// CacheCreate having made it.
DxShaderCache *DxShaderCacheOf(DxDeviceContext *context) {
    return (DxShaderCache *)context->vertexShaderCache;
}

namespace {

void *CacheCreate(DxDeviceContext *context) {
    return NEW(DxShaderCache)(context->device, context->services);
}

u32 CacheDestroy(DxDeviceContext *, void *cache) {
    // The cast back is needed for the destructor to run; deleting through a void pointer would not
    // release the shaders.
    delete (DxShaderCache *)cache;
    return DDI_OK;
}

IDirect3DVertexShader9 *CacheGetVertexShader(DxDeviceContext *context, u32 descriptor, u32 key, u32 fvf,
                                             u32 first, const u32 *second, u32 boneCapacity,
                                             u32 *constantCount, const u32 (**constants)[2]) {
    DxShaderCache *cache = DxShaderCacheOf(context);
    // The names differ across the seam: descriptor is the record id or -1, first the number of
    // coordinate words and second the words themselves.
    ASSERT(cache);
    // The set-up of a draw hands over the GR vertex format.
    return cache->GetVertexShader(constantCount, constants, descriptor, key, DxFvfFromGr(fvf), first, second,
                                  boneCapacity);
}

u32 CacheAddShader(DxDeviceContext *context, const void *record) {
    DxShaderCache *cache = DxShaderCacheOf(context);
    ASSERT(cache);
    return cache->AddShader(record);
}

void CacheReleaseShader(DxDeviceContext *context, u32 id) {
    DxShaderCache *cache = DxShaderCacheOf(context);
    ASSERT(cache);
    cache->ReleaseShader(id);
}

IDirect3DPixelShader9 *CacheGetPixelShader(DxDeviceContext *context, u32 id, u32 *constantCount,
                                           const u32 (**constants)[2]) {
    DxShaderCache *cache = DxShaderCacheOf(context);
    ASSERT(cache);
    return cache->GetPixelShader(id, constantCount, constants);
}

// Filled by position, so the order must follow the members of DxShaderCacheProcs.
const DxShaderCacheProcs s_cacheProcs = {CacheCreate,    CacheDestroy,       CacheGetVertexShader,
                                         CacheAddShader, CacheReleaseShader, CacheGetPixelShader};

} // namespace

void DxShaderCacheRegister() {
    g_dxShaderCacheSeam.Register(&s_cacheProcs);
}
