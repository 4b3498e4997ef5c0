/*
 * Allocates model file records, finds them by kind and name, counts their holders and frees what
 * they own. A record starts with a count of zero; MdlFileAddRef and MdlFileRelease move it between
 * being held and waiting in the unused list, and MdlFileDestroy runs the destructors that free its
 * contents. A child skeleton shares its parent's arrays, so freeing compares pointers with the
 * parent's, and the parent must stay held until that is done. The hash table, the unused list, the
 * instance count and the caching flag are state shared by these functions.
 */
#include "engine/model/mdlrecord.h"

#include "engine/model/mdlload.h"
#include "engine/model/mdltex.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"

#include <cstddef>
#include <new>

namespace {

// Records nobody holds, oldest release first (so the head always expires first).
TListDeclare<CModelFile, offsetof(CModelFile, m_unusedLink)> &Unused() {
    static TListDeclare<CModelFile, offsetof(CModelFile, m_unusedLink)> s_unused;
    return s_unused;
}
THashDeclare<CModelFile, HashKeyNone, offsetof(CModelFile, m_tableLink)> &Table() {
    static THashDeclare<CModelFile, HashKeyNone, offsetof(CModelFile, m_tableLink)> s_table;
    return s_table;
}
u32 s_instanceCount;
bool s_caching;

// The two kinds differ in the lowest bit, so one name gives two hashes: a name hash of 0x1234
// stays 0x1234 for the skeleton and becomes 0x1235 for the geometry. The hash ignores case, as the
// comparison in MdlFileTableFind does; the two must agree or lookups would miss.
u32 TableHash(u32 kind, const wchar *fileName) {
    return StrHashI(fileName) ^ kind;
}

// A record of type T with the name behind it in one zeroed allocation.
template <typename T> T *CreateRecord(const wchar *fileName) {
    // Counts the terminator, and a character takes two bytes: a name of 10 characters adds 22
    // bytes behind the record. The name is freed with the record, so a pointer from FileName()
    // must not outlive it.
    const u32 chars = StrLen(fileName) + 1;
    u8 *block = (u8 *)ALLOCZERO(sizeof(T) + 2 * chars);
    wchar *name = (wchar *)(block + sizeof(T));
    StrCopy(name, fileName, chars);
    return new (block) T(name);
}

// Frees an array of the record unless the parent shares it.
template <typename P> void FreeOwn(P *pointer, P parentPointer) {
    // Equal pointers mean the array is shared, so it is left to the parent. A null parent pointer
    // matches no array, so everything present is freed. The pointer is cleared either way, which
    // makes a second call harmless.
    if (*pointer && *pointer != parentPointer) FREE((void *)*pointer);
    *pointer = nullptr;
}
// The block and the pointer array are compared separately, so a list that has replaced just one of
// them frees just that one.
void FreeList(MdlRecordList *list, const MdlRecordList *parent) {
    FreeOwn(&list->block, parent ? parent->block : nullptr);
    FreeOwn(&list->records, parent ? parent->records : nullptr);
    list->count = 0;
}

} // namespace

CModelFile::~CModelFile() {
    ASSERTMSG(!m_unusedLink.IsLinked(), "!s_unused.IsLinked(this)");
    Table().Unlink(this);
}

void MdlFileDestroy(CModelFile *file) {
    ASSERTMSG(file, "node");
    // Must come before the destructor, whose base part asserts that the record is no longer in the
    // unused list.
    file->m_unusedLink.Unlink();
    file->~CModelFile();
    FREE(file);
}

// ---- skeleton -------------------------------------------------------------------------------------------

CModelSkel *MdlSkeletonCreate(const wchar *fileName) {
    CModelSkel *skel = CreateRecord<CModelSkel>(fileName);
    ASSERTMSG(!skel->m_instanceCount, "!m_instanceCount");
    // CModel::SelectDetail divides by a size taken from the first cylinder, which would be 0 with
    // zeroed contents. The default gives max(2 * 36, 72 - 0) = 72.
    for (MdlBoundCylinder &c : skel->m_contents.cylinders) c = MDL_DEFAULT_CYLINDER;
    return skel;
}

CModelSkel *MdlSkeletonCreateChild(CModelSkel *parent) {
    ASSERTMSG(parent, "node");
    CModelSkel *child = CreateRecord<CModelSkel>(parent->FileName());
    child->m_skeletonFlags = parent->m_skeletonFlags;
    // Copies the pointers, not the arrays. The count taken on the parent below keeps those arrays
    // alive as long as the child uses them.
    child->m_contents = parent->m_contents;
    child->m_parent = parent;
    MdlFileAddRef(parent);
    // Each lineage entry holds a count on the parent's record; the array of them is the parent's until the
    // child's own is made.
    const MdlSkelContents &p = parent->m_contents;
    if (p.lineageCount) {
        // The new array's address differs from the parent's, so FreeOwn will free it with the
        // child, while the names in lineageNames stay shared.
        child->m_contents.lineage = (CModelSkel **)ALLOCZERO(sizeof(CModelSkel *) * p.lineageCount);
        for (u32 i = 0; i < p.lineageCount; ++i) {
            child->m_contents.lineage[i] = p.lineage[i];
            if (p.lineage[i]) MdlFileAddRef(p.lineage[i]);
        }
    }
    return child;
}

void CModelSkel::FreeContents() {
    MdlSkelContents &c = m_contents;
    const MdlSkelContents *p = m_parent ? &m_parent->m_contents : nullptr;
    // Gives the parent's pointer for a member, or null for a skeleton without a parent, for which
    // FreeOwn then frees every array.
    auto parentOf = [&](auto MdlSkelContents::*member) { return p ? p->*member : nullptr; };
    // Pointers into data (node keys, sound block, texture animation keys, action points, pairs and the
    // lists' blocks) go with it.
    FreeOwn(&c.data, parentOf(&MdlSkelContents::data));
    FreeOwn(&c.nodes, parentOf(&MdlSkelContents::nodes));
    FreeOwn(&c.sequences, parentOf(&MdlSkelContents::sequences));
    FreeOwn(&c.markers, parentOf(&MdlSkelContents::markers));
    FreeList(&c.spans, p ? &p->spans : nullptr);
    FreeList(&c.indexLists, p ? &p->indexLists : nullptr);
    FreeOwn(&c.soundNames, parentOf(&MdlSkelContents::soundNames));
    FreeOwn(&c.textureAnims, parentOf(&MdlSkelContents::textureAnims));
    for (u32 i = 0; i < MDL_KEYED_TRACK_LISTS; ++i)
        FreeList(&c.keyedTracks[i], p ? &p->keyedTracks[i] : nullptr);
    FreeList(&c.vectorTracks, p ? &p->vectorTracks : nullptr);
    FreeOwn(&c.lineageNames, parentOf(&MdlSkelContents::lineageNames));
    FreeOwn(&c.names2, parentOf(&MdlSkelContents::names2));
    FreeOwn(&c.ownActionPoints, parentOf(&MdlSkelContents::ownActionPoints));
    // The counts are dropped while the array can still be read. Passing false puts a record that
    // loses its last holder into the unused list, so no other record is destroyed from inside this
    // call.
    if (c.lineage) {
        for (u32 i = 0; i < c.lineageCount; ++i)
            if (c.lineage[i]) MdlFileRelease(c.lineage[i], false);
        FreeOwn(&c.lineage, parentOf(&MdlSkelContents::lineage));
    }
    // The parent is released last because p points into its contents up to here. Clearing m_parent
    // and the contents first means that a second call, such as the one from the destructor, finds
    // nothing left to free or release.
    CModelSkel *parent = m_parent;
    m_parent = nullptr;
    c = MdlSkelContents{};
    for (MdlBoundCylinder &cylinder : c.cylinders) cylinder = MDL_DEFAULT_CYLINDER;
    if (parent) MdlFileRelease(parent, false);
}

CModelSkel::~CModelSkel() {
    FreeContents();
}

// ---- geometry -------------------------------------------------------------------------------------------

CModelGeom *MdlGeometryCreate(const wchar *fileName) {
    CModelGeom *geom = CreateRecord<CModelGeom>(fileName);
    ASSERTMSG(!geom->m_instanceCount, "!m_instanceCount");
    return geom;
}

// A geometry has no parent, so everything it points to is its own. Handles are closed before the
// arrays that hold them are freed, and all of it must run before the contents are zeroed.
void CModelGeom::FreeContents() {
    MdlGeomContents &c = m_contents;
    auto close = [](HGrTexture *handles, u32 count) {
        for (u32 i = 0; i < count; ++i)
            if (handles[i]) HandleClose(handles[i]);
    };
    if (c.baseTexs) close(c.baseTexs, c.texPathCount);
    if (c.mipTexs) close(c.mipTexs, c.texPathCount);
    // The blit arrays are part of the contents themselves, so they need no null check and are not
    // freed.
    close(c.blitBaseTexs, MODEL_NUM_TEX_BLITIDS);
    close(c.blitBaseTexs2, MODEL_NUM_TEX_BLITIDS);
    // Three handles per submodel, so 4 submodels have 12 to check; those not built yet are null.
    // The loop needs submodels.count, which FreeList sets to 0 further down, so the two must not
    // be swapped.
    if (c.submodelGeosets)
        for (u32 i = 0; i < 3 * c.submodels.count; ++i)
            if (c.submodelGeosets[i]) HandleClose(c.submodelGeosets[i]);
    if (c.collisionGeosets)
        for (u32 i = 0; i < c.collisionCount; ++i)
            if (c.collisionGeosets[i]) HandleClose(c.collisionGeosets[i]);
    MdlDebugGeosets &d = c.debug;
    auto closeGeosets = [](HGrGeoset *handles, u32 count) {
        for (u32 i = 0; i < count; ++i)
            if (handles[i]) HandleClose(handles[i]);
    };
    if (d.m_collisionHulls.geosets) closeGeosets(d.m_collisionHulls.geosets, d.m_collisionHulls.count);
    if (d.m_normalGeosets) closeGeosets(d.m_normalGeosets, c.submodels.count);
    if (d.m_boneCountGeosets) closeGeosets(d.m_boneCountGeosets, c.submodels.count);
    closeGeosets(d.m_pathGeosets, 2);
    closeGeosets(d.m_pathFlatGeosets, 3);
    for (void *array : {(void *)d.m_collisionHulls.geosets, (void *)d.m_collisionHulls.colors, (void *)d.m_normalGeosets, (void *)d.m_boneCountGeosets})
        if (array) FREE(array);
    // The packed sections (lights, clouds, lightnings, streaks, collision meshes, the lists' blocks) lie in
    // data.
    void *arrays[] = {
        c.data,       c.cloudTrackCloud,  c.cloudTrackPosition, c.submodelGeosets, c.collisionGeosets,
        c.texPaths,   c.baseTexs,         c.textureNames2,      c.mipTexs,         c.materials,
        c.materials2, c.materialTextures, c.materialTextures2,  c.constants,       c.transforms};
    for (void *array : arrays)
        if (array) FREE(array);
    for (MdlRecordList *list : {&c.keyTracks, &c.cloths, &c.submodels, &c.listRecords})
        FreeList(list, nullptr);
    for (u8 *layer : c.materialLayers)
        if (layer) FREE(layer);
    c = MdlGeomContents{};
}

CModelGeom::~CModelGeom() {
    FreeContents();
}

// ---- table, counts, unused list ----------------------------------------------------------------------

void MdlFileTableInsert(CModelFile *file) {
    // Does not look for an existing record of the same kind and name. If there were two,
    // MdlFileTableFind would return only the first it meets in the chain.
    ASSERT(!file->m_tableLink.IsLinked());
    Table().Add(file, TableHash(file->Kind(), file->FileName()));
}

// The result carries no new count. A record that was waiting in the unused list can still be
// purged until the caller takes it with MdlFileAddRef.
CModelFile *MdlFileTableFind(u32 kind, const wchar *fileName) {
    const u32 hash = TableHash(kind, fileName);
    for (CModelFile *file = Table().FindHash(hash); file; file = Table().FindHashNext(file, hash))
        if (file->Kind() == kind && !StrCmpI(file->FileName(), fileName)) return file;
    return nullptr;
}

void MdlFileAddRef(CModelFile *file) {
    ASSERTMSG(file, "node");
    file->m_unusedLink.Unlink();
    ++file->m_instanceCount;
}

void MdlFileRelease(CModelFile *file, bool destroyNow) {
    ASSERTMSG(file, "node");
    ASSERT(file->m_instanceCount);
    if (--file->m_instanceCount) return;
    ASSERTMSG(!file->m_unusedLink.IsLinked(), "!s_unused.IsLinked(this)");
    if (destroyNow) {
        MdlFileDestroy(file);
        return;
    }
    // Each release adds the same delay and links at the tail, which keeps the list sorted by
    // expiry. A record released at 1000 ms gets 1125.
    file->m_expiry = TimeGetMs() + MDL_UNUSED_MS;
    Unused().LinkTail(file);
}

void MdlPurgeUnusedFiles() {
    const u32 now = TimeGetMs();
    while (CModelFile *head = Unused().Head()) {
        // The signed difference keeps working when the millisecond clock wraps: with an expiry of
        // 0xFFFFFFFB and now at 5 it is 10, so the record has expired. A difference of 0 still
        // keeps it. Everything behind the first record kept expires no earlier, so the walk can
        // stop.
        if ((i32)(now - head->m_expiry) <= 0) break;
        // A destroyed skeleton may release its parent into the tail with a fresh expiry, so that
        // one waits for a later purge.
        MdlFileDestroy(head);
    }
}

void MdlFlushUnusedFiles() {
    // A destroyed skeleton may release its parent or lineage into the list: they go too.
    while (CModelFile *head = Unused().Head()) MdlFileDestroy(head);
    // Runs after the loop, when the destroyed geometries have closed their texture handles.
    ModelTexShutdown();
}

u32 MdlUnusedFileCount() {
    u32 count = 0;
    for (CModelFile *file = Unused().Head(); file; file = Unused().Next(file)) ++count;
    return count;
}

void MdlInstanceCountAdd() {
    ++s_instanceCount;
}

void MdlInstanceCountRelease() {
    ASSERT(s_instanceCount);
    // With caching on, the records stay in the list until MdlPurgeUnusedFiles finds them expired.
    if (!--s_instanceCount && !s_caching) MdlFlushUnusedFiles();
}

u32 MdlInstanceCount() {
    return s_instanceCount;
}

// Turning caching off flushes nothing by itself; it takes effect the next time the instance count
// drops to zero.
void ModelSetFileCaching(u32 on) {
    s_caching = on != 0;
}

void ModelSystemFlush() {
    // The preloaded models are closed first, so that any records they let go of are already in the
    // unused list when it is flushed.
    ModelPreloadShutdown();
    MdlFlushUnusedFiles();
}
