/*
 * Turns AMAT blocks, held in memory or read from files, into material-data objects and applies
 * their description to the materials made from them. Both creation paths build an unresolved
 * material around the data object first. A memory block is shared by its contents and resolved at
 * once, while a file is shared by name and read in steps, by polling or when a chunk is first
 * needed. Resolving reads the GRMT chunk into the material, its shader and the data's layer masks.
 * The stage planner later reaches the GRSN layers through the procs registered at the end.
 */
#include "engine/gr/grmatfile.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/gramat.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grshader.h"
#include "engine/gr/grstage.h"

#include <cstdio>
#include <cstring>

// A material file being read, and afterwards the name of its data. Lives in the name cache until its
// material-data object goes.
class CIGrMaterialLoader {
public:
    CIGrMaterialLoader(const wchar *name, CIGrMaterialData *data);
    ~CIGrMaterialLoader();
    CIGrMaterialLoader(const CIGrMaterialLoader &) = delete;
    CIGrMaterialLoader &operator=(const CIGrMaterialLoader &) = delete;
    const wchar *GetName() const { return m_name; }

    // Own copy of the name, freed with the loader, so the caller's string need not outlive
    // GrMaterialLoad.
    wchar *m_name;
    // Open from the step that finds the file until the step that reads it; null before and after.
    HFile m_handle = nullptr;
    CIGrMaterialData *m_data; // no reference: the data owns the loader once attached
    // True exactly while the loader is linked in Pending(); the two must change together.
    bool m_pending = false;
    THashLink m_link;
    TLink m_pendingLink;
};

namespace {

// Made on first use and not deleted, so a loader that goes late in shutdown still finds the table
// it unlinks itself from.
THash<CIGrMaterialLoader> &NameCache() {
    static THash<CIGrMaterialLoader> *s_table = NEW(THash<CIGrMaterialLoader>)();
    return *s_table;
}

// The list runs through m_pendingLink, apart from m_link, so a loader can be in the name cache and
// waiting at the same time.
TList<CIGrMaterialLoader> &Pending() {
    static TListDeclare<CIGrMaterialLoader, offsetof(CIGrMaterialLoader, m_pendingLink)> *s_list =
        NEW((TListDeclare<CIGrMaterialLoader, offsetof(CIGrMaterialLoader, m_pendingLink)>))();
    return *s_list;
}

// Holds only data made from memory blocks, keyed by the hash of their bytes. File data is found
// through its loader's name instead.
THash<CIGrMaterialData> &DataTable() {
    static THash<CIGrMaterialData> *s_table = NEW(THash<CIGrMaterialData>)();
    return *s_table;
}

// May be called again for a loader that has already left the list: the flag makes the second call
// do nothing, which the destructor relies on after a finished load.
void Unpend(CIGrMaterialLoader *loader) {
    if (!loader->m_pending) return;
    Pending().Unlink(loader);
    loader->m_pending = false;
}

// The name as it may be shown: an archive path by its file id, else the name in UTF-8.
struct PrintableName {
    char text[512];
    explicit PrintableName(const CIGrMaterialLoader *loader) {
        // Embedded data has no loader, so the null test comes before the name is touched. A file
        // id of 0x1234 prints as 0x001234, since the width of 8 includes the prefix.
        const u32 fileId = loader ? ExtractArchiveFileId(loader->GetName(), nullptr) : 0;
        if (!loader)
            snprintf(text, sizeof(text), "(embedded)");
        else if (fileId)
            snprintf(text, sizeof(text), "%#08x", fileId);
        else
            StrToUtf8(text, loader->GetName(), sizeof(text));
    }
};

// Replaces the data's bytes with a new description object and drops the reference to the old one.
// Zero bytes leave an empty description, which GrMaterialDataGetBytes reports as no data; that is
// how a failed load is recorded.
void SetBytes(CIGrMaterialData *data, u32 bytes, const void *block) {
    auto *desc = NEW(CIGrShaderDesc)(GR_SHADER_DESC_BYTES);
    if (bytes) desc->m_bytes.Copy((const u8 *)block, bytes);
    desc->AddRef();
    if (data->m_data) data->m_data->Release();
    data->m_data = desc;
}

// The reason an AMAT block is refused, or null.
const char *CheckHeader(u32 bytes, const void *block) {
    // The length is tested before the header is viewed as a chunk, so the reads below stay within
    // the bytes the caller passed.
    if (!block || bytes < AMAT_HEADER_BYTES) return "No or insufficient data";
    GrAmatChunk header{(const u8 *)block, AMAT_HEADER_BYTES};
    u32 signature, version;
    header.U32(0, &signature);
    header.U32(4, &version);
    if (signature != AMAT_SIGNATURE) return "Incorrect signature";
    if (version != AMAT_VERSION) return "Incorrect version";
    return nullptr;
}

// 1 when finished or still waiting, 0 when the file cannot be found.
u32 LoadStep(CIGrMaterialLoader *loader, bool blocking) {
    // A finished loader has nothing left to do, so repeated steps cost nothing and do not read the
    // file again.
    if (!loader->m_pending) return 1;
    if (!loader->m_handle) {
        loader->m_handle = FileOpen(loader->GetName(), FILE_OPEN_READ, nullptr);
        // For an archive path this returns 1 even on a blocking step and the loader stays pending,
        // so a caller must not take 1 to mean that bytes have arrived.
        if (!loader->m_handle) {
            // An archive file may still arrive by download; a plain file will not.
            if (ExtractArchiveFileId(loader->GetName(), nullptr)) return 1;
            LogPrintfA(2, "Material '%s' file not found", PrintableName(loader).text);
            // Not polled again: a file that is not there now is not looked for every frame.
            Unpend(loader);
            return 0;
        }
    }
    // A polling step leaves the handle open and tries again next time; a blocking step goes
    // straight on to lock the data.
    if (!blocking && !FileIsReady(loader->m_handle)) return 1;
    u32 bytes = 0;
    const void *block = FileLockData(loader->m_handle, &bytes);
    // A refused header also counts as finished: the data becomes empty and the step returns 1, so
    // the loader keeps its place in the name cache and later loads of the name share the empty
    // data.
    if (const char *reason = CheckHeader(bytes, block)) {
        LogPrintfA(2, "Failed to load material from '%s': %s", PrintableName(loader).text, reason);
        SetBytes(loader->m_data, 0, nullptr);
    } else {
        SetBytes(loader->m_data, bytes, block);
    }
    // The block is unlocked only after SetBytes has taken its contents. The handle is then cleared
    // so that the destructor does not close it a second time.
    FileUnlockData(loader->m_handle, block);
    HandleClose(loader->m_handle);
    loader->m_handle = nullptr;
    Unpend(loader);
    return 1;
}

// A blocking step for a pending loader; a failure leaves empty data.
void CompleteLoad(CIGrMaterialData *data) {
    // The file is null for embedded data, and also during the first step inside GrMaterialLoad,
    // before the loader is attached.
    CIGrMaterialLoader *loader = data->m_file;
    if (!loader || !loader->m_pending) return;
    if (!LoadStep(loader, true)) SetBytes(data, 0, nullptr);
}

// Asking for a chunk first completes a pending load, so this can block on file reading. Empty data
// simply has no chunks.
bool FindChunk(CIGrMaterialData *data, u32 chunkId, GrAmatChunk *chunk) {
    CompleteLoad(data);
    u32 bytes;
    const u8 *block = GrMaterialDataGetBytes(data, &bytes);
    return block && GrAmatFindChunk(block, bytes, chunkId, chunk);
}

// The GRMT chunk's fields, every one read inside the chunk.
struct Grmt {
    u32 texArrayRange, textureCount, texTransformRange, sortCode, flags, cubeMask;
    u32 layerMask[4];
};
bool ReadGrmt(const GrAmatChunk &c, Grmt *g) {
    // The fields lie at bytes 8 to 31 of the chunk, so a valid one spans at least 32 bytes.
    // Reading stops at the first field that falls outside, which leaves later fields unset: use *g
    // only when this returns true.
    bool ok = c.U8(8, &g->texArrayRange) && c.U8(9, &g->textureCount) && c.U8(10, &g->texTransformRange) &&
              c.U8(11, &g->sortCode) && c.U16(12, &g->flags) && c.U16(14, &g->cubeMask);
    for (u32 i = 0; ok && i < 4; ++i) ok = c.U32(16 + 4 * i, &g->layerMask[i]);
    return ok;
}

// The GRSN chunk's layers, each array checked to lie inside the chunk.
struct Grsn {
    u32 count;
    TArray<u32> ops, flags;
    TArray<i32> sources, transforms, slots;
};
// The count at byte 8 is followed by five relative offsets at 12, 16, 20, 24 and 28, for
// operations, sources, transforms, flags and slots in that order. The layers are appended, so *g
// must start out empty.
bool ReadGrsn(const GrAmatChunk &c, Grsn *g) {
    u32 at[5];
    if (!c.U32(8, &g->count) || !g->count) return false;
    for (u32 i = 0; i < 5; ++i)
        if (!c.RelArray(12 + 4 * i, g->count, &at[i])) return false;
    for (u32 layer = 0; layer < g->count; ++layer) {
        u32 words[5];
        // RelArray has already checked each array for the full count, so the result is not tested
        // here. Layer 2, for example, is read 8 bytes into each array.
        for (u32 i = 0; i < 5; ++i) c.U32(at[i] + 4 * layer, &words[i]);
        g->ops.Add(GrMaterialFileTexOp(words[0]));
        g->sources.Add((i32)words[1]);
        g->transforms.Add((i32)words[2]);
        g->flags.Add(GrMaterialFileTexFlags(words[3]));
        g->slots.Add((i32)words[4]);
    }
    // What layered materials assert of their texture flags, the planner relies on: a file's are checked.
    bool anyDxtl = false, anyConstant = false;
    // These tests use the engine's flag values, so they run after GrMaterialFileTexFlags has
    // translated the file's. The last rule spans layers: a DXTL flag in layer 0 and a factor
    // argument in layer 3 refuse the whole chunk.
    for (u32 layer = 0; layer < g->count; ++layer) {
        const u32 flags = g->flags[layer];
        if ((flags & GR_TEXFLAG_TEXTURE_IDENTITY) && !(flags & GR_TEXFLAG_OP_ARG_MASK)) return false;
        if ((flags & GR_TEXFLAG_DXTL) && (flags & GR_TEXFLAG_OP_ARG_MASK)) return false;
        anyDxtl = anyDxtl || (flags & GR_TEXFLAG_DXTL);
        anyConstant = anyConstant || (flags & GR_TEXFLAG_ARG_FACTOR_MASK);
    }
    return !anyDxtl || !anyConstant;
}

// The GRSN layers of the shader's data with their sources and transforms as the stages use them: sources
// other than the generated ones (-1 to -3) that are negative become -2, transforms go through the shader's
// texture-transform index list, whose count the file's slot must stay below. False, logged, when the chunk
// is there but does not hold valid layers; *present tells whether it is there.
bool ReadLayers(CIGrBinaryShader *shader, Grsn *layers, TArray<i32> *sources, TArray<i32> *transforms,
                bool *present) {
    auto *data = (CIGrMaterialData *)shader->m_data;
    GrAmatChunk chunk;
    *present = FindChunk(data, AMAT_DATA_CHUNK_GRSN, &chunk);
    if (!*present) return false;
    bool ok = ReadGrsn(chunk, layers);
    for (u32 layer = 0; ok && layer < layers->count; ++layer) {
        const i32 source = layers->sources[layer];
        // A source of -7 becomes -2, while -3, -1 and 4 pass unchanged.
        sources->Add(source < -3 ? -2 : source);
        const i32 transform = layers->transforms[layer];
        // Only the low byte selects the entry. With an index list of {5, 3}, a transform of 1
        // gives 3, a transform of 2 is refused, and -1 stays -1, meaning no lookup.
        const u32 index = (u32)transform & 0xFF;
        if (transform != -1 && index >= shader->m_texTransform.Count())
            ok = false;
        else
            transforms->Add(transform == -1 ? -1 : (i32)shader->m_texTransform[index]);
        if (layers->slots[layer] < 0) ok = false;
    }
    if (!ok) LogPrintfA(2, "Material '%s' has invalid layers.", PrintableName(data->m_file).text);
    return ok;
}

bool DataPassStages(CIGrBinaryShader *shader, u32 pass, u32 *counts, GrStageDef *definitions, u32 *lastPass) {
    Grsn layers;
    TArray<i32> sources, transforms;
    bool present;
    if (!ReadLayers(shader, &layers, &sources, &transforms, &present)) return false;
    if (!GrStagePlanPass(layers.count, layers.ops.Ptr(), layers.flags.Ptr(), pass, counts, definitions,
                         lastPass))
        return false;
    // The sources and transforms are per file layer, so this runs while texLayer still counts the
    // file's layers, before the remapping below.
    GrShaderCompletePlannedStages(counts[pass], definitions, layers.count, sources.Ptr(), transforms.Ptr());
    // The stage samples the texture-set layer the file names for it.
    for (u32 i = 0; i < counts[pass]; ++i) {
        GrStageDef &def = definitions[i];
        // With slots {2, 0}, a stage planned for layer 1 samples texture 0 of the set. Negative
        // layers are left alone, as they index no slot.
        if (def.texLayer >= 0) def.texLayer = layers.slots[def.texLayer];
    }
    return true;
}

const void *DataChunk(CIGrBinaryShader *shader, u32 chunkId) {
    u32 bytes;
    return GrMaterialDataGetChunk((CIGrMaterialData *)shader->m_data, chunkId, &bytes);
}

u32 DataLayerMask(CIGrBinaryShader *shader, u32 usage) {
    // The masks are filled in by IGrMaterialResolve from the GRMT chunk. The usage wraps to the
    // four entries, so 5 reads entry 1.
    return ((CIGrMaterialData *)shader->m_data)->m_layerMask[usage & 3];
}

const GrMaterialDataProcs s_dataProcs = {DataPassStages, DataChunk, DataLayerMask};

} // namespace

CIGrMaterialLoader::CIGrMaterialLoader(const wchar *name, CIGrMaterialData *data) : m_data(data) {
    // The length leaves out the terminator, so one more character is allocated and copied: a name
    // of 3 characters takes 4.
    const u32 length = StrLen(name);
    m_name = (wchar *)ALLOC((length + 1) * sizeof(wchar));
    memcpy(m_name, name, (length + 1) * sizeof(wchar));
}

CIGrMaterialLoader::~CIGrMaterialLoader() {
    // Taking the name out of the cache here keeps GrMaterialLoad from finding a loader whose data
    // has gone. Going while still pending abandons the load and closes the open file.
    NameCache().Unlink(this);
    Unpend(this);
    if (m_handle) HandleClose(m_handle);
    FREE(m_name);
}

CIGrMaterialData::~CIGrMaterialData() {
    // Data read from a file is in no table.
    m_link.m_linkToFull.Unlink();
    m_link.m_linkToSlot.Unlink();
    // The loader goes with its data, which is why its plain back pointer cannot outlive the object
    // it points to.
    delete m_file;
    if (m_data) m_data->Release();
}

const u8 *GrMaterialDataGetBytes(const CIGrMaterialData *data, u32 *bytes) {
    // Data that is still loading, failed to load or was refused looks the same here: null and a
    // count of 0.
    if (!data->m_data || !data->m_data->m_bytes.Count()) {
        *bytes = 0;
        return nullptr;
    }
    *bytes = data->m_data->m_bytes.Count();
    return data->m_data->m_bytes.Ptr();
}

const void *GrMaterialDataGetChunk(CIGrMaterialData *data, u32 chunkId, u32 *bytes) {
    GrAmatChunk chunk;
    if (!FindChunk(data, chunkId, &chunk)) {
        *bytes = 0;
        return nullptr;
    }
    *bytes = chunk.end;
    // Points into the data's own bytes, so it is good only while the data lives and its bytes are
    // not replaced.
    return chunk.base;
}

u32 GrMaterialDataShaderFlags(u32 materialFlags) {
    // Pairs of material flag and shader flag; a material flag with no pair has no effect. For
    // example, 0x21 gives 0x2 | 0x80 = 0x82.
    static const u32 map[][2] = {{0x1, 0x2}, {0x20, 0x80}, {0x40, 0x100}, {0x80, 0x10}, {0x4000, 0x1000}};
    u32 flags = 0;
    for (const auto &entry : map)
        if (materialFlags & entry[0]) flags |= entry[1];
    return flags;
}

u32 GrMaterialFileShaderFlags(u32 grmtFlags) {
    u32 flags = 0;
    if (grmtFlags & 0x1) flags |= 0x4000;
    if (grmtFlags & (0x2 | 0x4)) flags |= 0x80000;
    // This sets two bits, one of which flag 0x40 also sets, so 0x48 gives the same 0x300000 as 0x8
    // alone.
    if (grmtFlags & 0x8) flags |= 0x300000;
    if (grmtFlags & 0x10) flags |= 0x40000000;
    if (grmtFlags & 0x20) flags |= 0x20000;
    if (grmtFlags & 0x40) flags |= 0x100000;
    if (grmtFlags & 0x80) flags |= GR_SHADER_TRANSLUCENT;
    if (grmtFlags & 0x100) flags |= 0x400000;
    return flags;
}

u32 GrMaterialFileSortOrder(u32 sortCode) {
    // Indexed by the file's code, and not in rising order: code 4 gives 7 and code 5 gives 5.
    // Codes from 12 up fall back to the opaque order.
    static const u8 orders[] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};
    return sortCode < sizeof(orders) ? orders[sortCode] : GR_SORT_OPAQUE;
}

u32 GrMaterialFileTexOp(u32 code) {
    // Codes 0 to 5 keep their value, 6 to 14 move up by one, and 15 becomes 6. Codes from 16 up
    // fall back to GR_TEXOP_LOAD.
    static const u8 ops[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};
    return code < sizeof(ops) ? ops[code] : GR_TEXOP_LOAD;
}

u32 GrMaterialFileTexFlags(u32 fileFlags) {
    // Pairs of file bit and engine bit. File bits with no pair, such as 0x8000, are dropped.
    static const u32 map[][2] = {
        {0x1, 0x1},       {0x2, 0x2},         {0x200000, 0x4},    {0x4, 0x8},          {0x8, 0x10},
        {0x10, 0x20},     {0x20, 0x40},       {0x40, 0x80},       {0x80, 0x100},       {0x100, 0x200},
        {0x200, 0x400},   {0x400, 0x800},     {0x800, 0x1000},    {0x1000, 0x2000},    {0x2000, 0x4000},
        {0x4000, 0x8000}, {0x10000, 0x20000}, {0x20000, 0x40000}, {0x100000, 0x200000}};
    u32 flags = 0;
    for (const auto &entry : map)
        if (fileFlags & entry[0]) flags |= entry[1];
    // One operation argument at most, one colour and one alpha argument, and arguments only with an
    // operation.
    const u32 ops = flags & 0x7;
    // ops & (ops - 1) is nonzero when more than one bit is set: 4 & 3 is 0 and stays, 6 & 5 is 4
    // and clears the whole group.
    if (ops & (ops - 1)) flags &= ~0x7u;
    if ((flags & 0x8) && (flags & 0x20)) flags &= ~0x28u;
    if ((flags & 0x10) && (flags & 0x40)) flags &= ~0x50u;
    // Runs last because the steps above may have removed one side. File flags 0x7 map to 0xB, lose
    // both operations and then the argument left over, ending at 0. File flags 0x15 map to 0x29,
    // lose both arguments and then the operation, also ending at 0.
    if (!(flags & 0x7))
        flags &= ~0x7Fu;
    else if (!(flags & 0x78))
        flags &= ~0x7u;
    return flags;
}

HGrMaterial GrMaterialCreateFromData(u32 bytes, const void *data, u32 textureCount, const HGrTexture *texture,
                                     u32 texTransformCount, const u32 *texTransform, u32 materialFlags) {
    if (!bytes || !data) {
        ASSERTMSG(bytes && data, "bytes && data");
        return nullptr;
    }
    if (textureCount && !texture) {
        ASSERTMSG(!textureCount || texture, "!textureCount || texture");
        return nullptr;
    }
    if (texTransformCount && !texTransform) {
        ASSERTMSG(!texTransformCount || texTransform, "!texTransformCount || texTransform");
        return nullptr;
    }
    // Equal bytes share one object.
    const u32 hash = HashBytes(data, bytes);
    THash<CIGrMaterialData> &table = DataTable();
    CIGrMaterialData *object = nullptr;
    // The hash only narrows the search; the bytes decide.
    for (CIGrMaterialData *d = table.FindHash(hash); d; d = table.FindHashNext(d, hash)) {
        u32 held;
        const u8 *heldBytes = GrMaterialDataGetBytes(d, &held);
        // The sizes are compared first, so memcmp is not reached with the null pointer of empty
        // data: bytes is nonzero here. For the same reason an object whose block was refused is
        // never matched.
        if (held == bytes && !memcmp(heldBytes, data, bytes)) {
            object = d;
            break;
        }
    }
    const bool made = !object;
    if (made) {
        object = NEW(CIGrMaterialData)();
        if (const char *reason = CheckHeader(bytes, data)) {
            LogPrintfA(2, "Failed to load material from '%s': %s", PrintableName(nullptr).text, reason);
            SetBytes(object, 0, nullptr);
        } else {
            SetBytes(object, bytes, data);
        }
        GrInternAdd(table, object, &object->m_link, hash);
    }
    object->AddRef(); // held while the material is made
    HGrMaterial handle = IGrMaterialCreateFromDataObject(object, textureCount, texture, texTransformCount,
                                                         texTransform, materialFlags);
    // When no material could be made and nothing else holds the object, this lets it go, and its
    // destructor takes it out of the table.
    object->Release();
    // The bytes are already here, so the description can be applied at once. GrMaterialLoad leaves
    // its materials unresolved because the file may still be on its way.
    if (handle) IGrMaterialResolve(GrMaterialGetObject(handle));
    return handle;
}

HGrMaterial GrMaterialLoad(const wchar *filename, u32 textureCount, const HGrTexture *texture,
                           u32 texTransformCount, const u32 *texTransform, u32 materialFlags) {
    if (!filename) {
        ASSERTMSG(filename, "filename");
        return nullptr;
    }
    if (textureCount && !texture) {
        ASSERTMSG(!textureCount || texture, "!textureCount || texture");
        return nullptr;
    }
    if (texTransformCount && !texTransform) {
        ASSERTMSG(!texTransformCount || texTransform, "!texTransformCount || texTransform");
        return nullptr;
    }
    THash<CIGrMaterialLoader> &cache = NameCache();
    const u32 hash = StrHash(filename);
    CIGrMaterialLoader *loader = nullptr;
    for (CIGrMaterialLoader *l = cache.FindHash(hash); l; l = cache.FindHashNext(l, hash)) {
        if (!StrCmp(l->GetName(), filename)) {
            loader = l;
            break;
        }
    }
    const bool fresh = !loader;
    CIGrMaterialData *data;
    if (fresh) {
        data = NEW(CIGrMaterialData)();
        loader = NEW(CIGrMaterialLoader)(filename, data);
        GrInternAdd(cache, loader, &loader->m_link, hash);
        Pending().LinkTail(loader);
        loader->m_pending = true;
    } else {
        // A loader found in the cache always has live data, since the data deletes its loader when
        // it goes. The load may still be pending; the new material then shares its outcome.
        data = loader->m_data;
    }
    data->AddRef(); // held while the material is made
    HGrMaterial handle = IGrMaterialCreateFromDataObject(data, textureCount, texture, texTransformCount,
                                                         texTransform, materialFlags);
    if (fresh) {
        // The first step is taken without blocking. On success the data takes over the loader;
        // until then this function owns it.
        if (LoadStep(loader, false)) {
            ASSERTMSG(!data->m_file, "!m_file");
            data->m_file = loader;
        } else {
            // Deleting the loader also forgets the name, so a later call looks for the file again.
            // The handle made above is still returned, but its data has no bytes and the material
            // becomes invalid when resolved.
            delete loader;
        }
    }
    data->Release();
    return handle;
}

void GrMaterialPollLoads() {
    TList<CIGrMaterialLoader> &pending = Pending();
    CIGrMaterialLoader *loader = pending.Head();
    while (loader) {
        // Fetched before the step, because a step that finishes unlinks the loader from this list.
        CIGrMaterialLoader *next = pending.Next(loader);
        if (!LoadStep(loader, false)) SetBytes(loader->m_data, 0, nullptr);
        loader = next;
    }
}

void IGrMaterialResolve(CIGrMaterial *material) {
    if (material->m_resolved) return;
    CIGrMaterialShader *shader = material->m_shader;
    ASSERTMSG(shader->IsBinary(), "m_shader->IsBinary()");
    auto *binary = (CIGrBinaryShader *)shader;
    auto *data = (CIGrMaterialData *)binary->m_data;
    const PrintableName name(data->m_file);
    GrAmatChunk chunk;
    Grmt grmt;
    // Set before anything is read, so a material that fails below is not tried again; m_valid
    // carries the result.
    material->m_resolved = true;
    // Completes a pending load first, so resolving may block on the file.
    if (!FindChunk(data, AMAT_DATA_CHUNK_GRMT, &chunk)) {
        material->m_valid = false;
        return;
    }
    if (!ReadGrmt(chunk, &grmt)) {
        LogPrintfA(2, "Material '%s' has a short description.", name.text);
        material->m_valid = false;
        return;
    }
    if (grmt.texArrayRange > 8) {
        LogPrintfA(0, "Material texArrayRange %u invalid.", grmt.texArrayRange);
        material->m_valid = false;
        return;
    }
    if (grmt.texTransformRange > 8) {
        LogPrintfA(0, "Material texTransformRange %u invalid.", grmt.texTransformRange);
        material->m_valid = false;
        return;
    }
    const u32 fileFlags = GrMaterialFileShaderFlags(grmt.flags);
    // The shader can be shared by several materials of the same data. Or-ing in the same file
    // flags again changes nothing, so each of them may resolve in turn.
    shader->m_shaderFlags |= fileFlags;
    shader->m_texArrayRange = grmt.texArrayRange;
    memcpy(data->m_layerMask, grmt.layerMask, sizeof(data->m_layerMask));

    CIGrTextureSet *set = material->m_textureSet;
    const u32 textures = set->m_texture.Count();
    if (grmt.textureCount != textures) {
        LogPrintfA(0, "Material expected %u textures but got %u.", grmt.textureCount, textures);
        // Too few textures make the material invalid, too many are only logged: with 3 expected, 2
        // fails and 4 passes. The transform indices below follow the same rule, while a cube mask
        // mismatch is only logged.
        if (textures < grmt.textureCount) material->m_valid = false;
    }
    if (grmt.cubeMask != set->m_cubeMask) {
        if (data->m_file)
            LogPrintfA(2, "Material '%s' texture types 0x%x don't match collage 0x%x!", name.text,
                       grmt.cubeMask, set->m_cubeMask);
        else
            LogPrintfA(2, "Embedded material texture types 0x%x don't match collage 0x%x!", grmt.cubeMask,
                       set->m_cubeMask);
    }
    const u32 transforms = binary->m_texTransform.Count();
    if (transforms != grmt.texTransformRange) {
        LogPrintfA(0, "Material %s expected %u texture transform indices but got %u.", name.text,
                   grmt.texTransformRange, transforms);
        if (transforms < grmt.texTransformRange) material->m_valid = false;
    }
    // The file's order replaces the one the material was created with.
    material->m_sortOrder = GrMaterialFileSortOrder(grmt.sortCode);
    // Layers that are there must be valid: the fixed-function path draws with them.
    {
        Grsn layers;
        TArray<i32> sources, transformList;
        bool present;
        // ReadLayers sets present, so it must be called before present is tested. A missing GRSN
        // chunk is accepted; one that is there but broken is not.
        if (!ReadLayers(binary, &layers, &sources, &transformList, &present) && present)
            material->m_valid = false;
    }

    const u32 materialFlags = material->m_materialFlags;
    const u32 invalidFlags = GR_MATERIAL_DATA_INVALID_FLAGS;
    ASSERT(!(materialFlags & invalidFlags));
    const u32 wanted = GrMaterialDataShaderFlags(materialFlags);
    // A shared shader may carry flags this material did not ask for. It then gets a shader with
    // its own flags, and the shared one stays as it is for its other users.
    if (shader->m_shaderFlags != (wanted | fileFlags)) {
        CIGrMaterialShader *own = GrShaderMakeBinary(data, transforms, binary->m_texTransform.Ptr(), wanted);
        // The same data: its description applies to this shader too.
        own->m_shaderFlags |= fileFlags;
        own->m_texArrayRange = grmt.texArrayRange;
        own->AddRef();
        material->m_shader = own;
        // Released last, since the old shader's transform list and data went into making the new
        // one.
        shader->Release();
    }
}

u32 GrMaterialFileGetPendingCount() {
    // Includes archive files that cannot be opened yet as well as open files waiting for their
    // data.
    u32 count = 0;
    for (CIGrMaterialLoader *l = Pending().Head(); l; l = Pending().Next(l)) ++count;
    return count;
}

u32 GrMaterialFileGetCacheCount() {
    // Counts finished loaders too, as each stays in the cache for as long as its data lives.
    u32 count = 0;
    for (CIGrMaterialLoader *l = NameCache().Head(); l; l = NameCache().Next(l)) ++count;
    return count;
}

void GrMaterialFileRegister() {
    // The table has static lifetime, so the registered pointer stays good. It is the route by
    // which other code reaches the stage, chunk and layer-mask functions above.
    g_grMaterialDataSeam.Register(&s_dataProcs);
}
