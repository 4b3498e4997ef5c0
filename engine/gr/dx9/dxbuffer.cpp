/*
 * Hands out ranges of Direct3D vertex and index buffers to geosets and to geometry generated per
 * frame. Small requests are packed into shared buffers by advancing a fill mark, and large ones
 * get a buffer of their own. Static geoset data stays in tables by geoset id until it is released
 * or its buffer is dropped, while dynamic data lives until the end of the frame. A caller
 * allocates, locks, fills and unlocks, then binds. DxBufferEndFrame frees the queued records,
 * destroys idle buffers and resets fill marks; a cached allocation that loses its buffer is
 * noticed and rebuilt by the next DxBufferGetGeoset.
 */
#include "engine/gr/dx9/dxbuffer.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/pool.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxdevice.h"
#include "engine/gr/dx9/dxfvf.h"
#include "engine/gr/dx9/dxhooks.h"
#include "engine/gr/grfvf.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr const char *ALLOC_TAG = "IDx9::DxBufferAlloc";

struct DxGeosetVb {
    DxBufferAlloc *vertex;
    u32 fvf; // Direct3D format
    bool pretransformed;
};
struct DxGeosetIb {
    DxBufferAlloc *index;
    u32 count;
};

using AllocList = TListDeclare<DxBufferAlloc, offsetof(DxBufferAlloc, listLink)>;
using ReleaseList = TListDeclare<DxBufferAlloc, offsetof(DxBufferAlloc, releaseLink)>;
using KindList = TListDeclare<DxBuffer, offsetof(DxBuffer, kindLink)>;
using LruList = TListDeclare<DxBuffer, offsetof(DxBuffer, lruLink)>;

// Lists by kind: shared index, dedicated index, shared vertex, dedicated vertex.
enum : u32 { LIST_SHARED_INDEX, LIST_DEDICATED_INDEX, LIST_SHARED_VERTEX, LIST_DEDICATED_VERTEX, LISTS };

} // namespace

// One per device context. allocs holds the records, including those whose buffer is gone, and
// releasing holds the ones to free at the end of the frame. frame starts at 1 because a new
// buffer's lastLockFrame of 0 must not match it. The two tables are indexed by geoset id and hold
// static allocations only.
struct DxBufferAllocator {
    KindList lists[LISTS];
    LruList lru;
    AllocList allocs;
    ReleaseList releasing;
    u32 frame = 1;
    CPool pool;
    TArray<DxGeosetVb> geosetVb{64};
    TArray<DxGeosetIb> geosetIb{64};
};

namespace {

u32 ListOf(bool vertex, bool shared) {
    return vertex ? (shared ? LIST_SHARED_VERTEX : LIST_DEDICATED_VERTEX)
                  : (shared ? LIST_SHARED_INDEX : LIST_DEDICATED_INDEX);
}

// Made on first need, so drawing can start again after DxBufferReleaseAll has deleted the
// allocator.
DxBufferAllocator *GetAllocator(DxDeviceContext *context) {
    if (!context->bufferAllocator) context->bufferAllocator = NEW(DxBufferAllocator)();
    return context->bufferAllocator;
}

IDirect3DResource9 *ResourceOf(DxBuffer *buffer) {
    return buffer->vertex ? (IDirect3DResource9 *)buffer->vertex : (IDirect3DResource9 *)buffer->index;
}

// Three attempts: the default pool, the default pool after evicting managed resources, system memory.
DxBuffer *CreateBuffer(DxDeviceContext *context, DxBufferAllocator *allocator, bool vertex, u32 size,
                       bool dynamic, bool shared) {
    IDirect3DDevice9 *device = context->device;
    if (!device) return nullptr;
    // D3DUSAGE_DYNAMIC is set for static buffers too, because Direct3D accepts the DISCARD and
    // NOOVERWRITE locks used here only on dynamic resources. The dynamic argument just decides
    // lifetime and which requests may share the buffer.
    const u32 usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC |
                      (context->softwareProcessing ? D3DUSAGE_SOFTWAREPROCESSING : 0);
    IDirect3DVertexBuffer9 *vb = nullptr;
    IDirect3DIndexBuffer9 *ib = nullptr;
    HRESULT result = D3D_OK;
    for (u32 attempt = 0; attempt < 3; ++attempt) {
        if (attempt == 1) device->EvictManagedResources();
        const D3DPOOL pool = attempt == 2 ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT;
        // Format 0 ties the vertex buffer to no vertex format, so allocations of different layouts
        // can share it.
        result = vertex ? device->CreateVertexBuffer(size, usage, 0, pool, &vb, nullptr)
                        : device->CreateIndexBuffer(size, usage, D3DFMT_INDEX16, pool, &ib, nullptr);
        if (SUCCEEDED(result)) break;
        // No further attempt follows this error: the device is marked for a reset and the caller
        // gets null.
        if (result == D3DERR_DRIVERINTERNALERROR) {
            DxDeviceMarkNeedsReset(context);
            return nullptr;
        }
    }
    if (FAILED(result)) {
        if (result == E_OUTOFMEMORY) MemOutOfMemory(__FILE__, __LINE__);
        return nullptr;
    }
    DxBuffer *buffer = NEW(DxBuffer)();
    buffer->vertex = vb;
    buffer->index = ib;
    buffer->used = buffer->allocated = 0;
    buffer->dynamic = dynamic;
    buffer->shared = shared;
    buffer->lastUsedFrame = allocator->frame;
    buffer->lastLockFrame = 0;
    buffer->capacity = size;
    allocator->lists[ListOf(vertex, shared)].LinkTail(buffer);
    allocator->lru.LinkTail(buffer);
    return buffer;
}

// Every allocation of the buffer loses it; their owners rebuild on next use.
void OrphanAll(DxBuffer *buffer) {
    // Only the link to the buffer is cut. The records stay in the allocator's list, and a null
    // buffer is what tells DxBufferGetGeoset to rebuild.
    while (DxBufferAlloc *alloc = buffer->allocs.Head()) {
        alloc->buffer = nullptr;
        buffer->allocs.Unlink(alloc);
    }
    buffer->used = buffer->allocated = 0;
}

void DestroyBuffer(DxBuffer *buffer) {
    OrphanAll(buffer);
    ResourceOf(buffer)->Release();
    delete buffer; // its links leave the lists
}

// Counterpart of the placement new in DxBufferAllocate, so the destructor is called by hand before
// the memory goes back to the pool.
void FreeRecord(DxBufferAllocator *allocator, DxBufferAlloc *alloc) {
    alloc->guardValue = BUFFER_GUARD_FREED;
    alloc->~DxBufferAlloc();
    allocator->pool.Free(alloc);
}

// Whether every vertex's group index names one of count transforms (the group index follows the position).
bool GroupsBelow(const void *vertices, u32 fvf, u32 vertexCount, u32 count) {
    const u32 stride = GrFvfGetCountedSize(fvf);
    for (u32 i = 0; i < vertexCount; ++i) {
        u32 group;
        // The position's three floats take 12 bytes, so the group index starts at byte 12; with a
        // stride of 32, that of vertex 2 is read at byte 76. The format must have a group, or
        // other data would be read here.
        memcpy(&group, (const u8 *)vertices + (size_t)i * stride + 12, 4);
        if (group >= count) return false;
    }
    return true;
}

// Builds the signed depth of every vertex and sorts the triangles farthest first.
struct SortedTriangle {
    f32 key;
    u16 index[3];
};

// std::sort needs a strict order and does not keep equal elements in place, so equal keys are
// settled by the indices. The result is then repeatable, and identical triangles compare false
// both ways.
bool FartherFirst(const SortedTriangle &a, const SortedTriangle &b) {
    if (a.key != b.key) return a.key > b.key;
    for (u32 i = 0; i < 3; ++i)
        if (a.index[i] != b.index[i]) return a.index[i] < b.index[i];
    return false;
}

// Reorders the triangles in place, with the rows returned for the view and model read as planes to
// measure from. An early return leaves the index order as it was. The scratch arrays are static
// and reused, so calls must not overlap.
void SortTriangles(DxDeviceContext *context, const DdiCmdDrawGeometry *item, const void *vertices, u32 fvf,
                   u32 vertexCount, u16 *indices, u32 indexCount) {
    const GrDdiServices *services = context->services;
    u32 rowCount = 0;
    const GrVec4 *rows = nullptr;
    GrDdiService<GrDdiSvcViewGetModelMatrices>(services, GR_DDI_SVC_VIEW_GET_MODEL_MATRICES)(
        item->viewId, item->modelId, item->submodel, &rowCount, &rows);
    // A submodel without transforms has no depth to sort by, nor one whose model has fewer transforms than
    // the geometry's groups name.
    if (!rowCount || ((fvf & GR_FVF_GROUP) && !GroupsBelow(vertices, fvf, vertexCount, rowCount))) return;
    static TArray<f32> s_distances{256};
    static TArray<SortedTriangle> s_triangles{256};
    s_distances.SetCount(vertexCount);
    GrDdiService<GrDdiSvcVerticesPlaneDistance>(services, GR_DDI_SVC_VERTICES_PLANE_DISTANCE)(
        s_distances.Ptr(), vertices, fvf, vertexCount, (const GrPlane *)rows);
    // The mode picks the key of a triangle: distances 1, 4 and 7 give 1 for MIN, 12 for SUM and 7
    // for MAX. SUM orders like the average without the division.
    const u32 func = item->materialFlags & DX_SORT_MASK;
    ASSERT(func == DX_SORT_MIN || func == DX_SORT_SUM || func == DX_SORT_MAX);
    // Indices beyond the last whole triangle keep their place: 8 indices sort as two triangles and
    // leave the last two untouched.
    const u32 triangleCount = indexCount / 3;
    s_triangles.SetCount(triangleCount);
    for (u32 t = 0; t < triangleCount; ++t) {
        SortedTriangle &tri = s_triangles[t];
        f32 d[3];
        for (u32 i = 0; i < 3; ++i) {
            tri.index[i] = indices[t * 3 + i];
            d[i] = s_distances[tri.index[i]];
        }
        if (func == DX_SORT_MIN)
            tri.key = std::min(d[0], std::min(d[1], d[2]));
        else if (func == DX_SORT_SUM)
            tri.key = d[0] + d[1] + d[2];
        else
            tri.key = std::max(d[0], std::max(d[1], d[2]));
        // A key that is not a number would break the order; such triangles go last.
        if (std::isnan(tri.key)) tri.key = -INFINITY;
    }
    std::sort(s_triangles.Ptr(), s_triangles.Ptr() + triangleCount, FartherFirst);
    for (u32 t = 0; t < triangleCount; ++t)
        for (u32 i = 0; i < 3; ++i) indices[t * 3 + i] = s_triangles[t].index[i];
}

// The destination GR format of a geoset's vertices under the shader flags.
u32 DestinationFormat(u32 sourceFvf, u32 shaderFlags) {
    u32 fvf = sourceFvf;
    // Lighting adds a normal only where the source brings no diffuse colour.
    if ((shaderFlags & DX_SHADER_LIT) && !(fvf & GR_FVF_DIFFUSE)) fvf |= GR_FVF_NORMAL;
    if (shaderFlags & DX_SHADER_NORMAL) fvf |= GR_FVF_NORMAL;
    if (shaderFlags & DX_SHADER_TANGENT_FRAME) {
        constexpr u32 three = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
        // A format that already has a tangent frame and not all three separate vectors is kept.
        // Otherwise the three bits are replaced, so a source with just a normal has that bit
        // exchanged for GR_FVF_TANGENT_FRAME.
        const bool keep = (fvf & GR_FVF_TANGENT_FRAME) && (fvf & three) != three;
        if (!keep) fvf = (fvf & ~three) | GR_FVF_TANGENT_FRAME;
    }
    return fvf;
}

// With a count of 0 the pointer is forced to null, so callers can test the pointer alone.
u32 ModelTransforms(DxDeviceContext *context, const DdiCmdDrawGeometry *item, const GrMatrix **transforms) {
    u32 count = 0;
    *transforms = nullptr;
    GrDdiService<GrDdiSvcModelGetTransforms>(context->services, GR_DDI_SVC_MODEL_GET_TRANSFORMS)(
        item->modelId, item->submodel, &count, transforms);
    if (!count) *transforms = nullptr;
    return count;
}

void AddCounter(DxDeviceContext *context, u32 counter, u32 amount) {
    GrDdiService<GrDdiSvcPerfAddCounter>(context->services, GR_DDI_SVC_PERF_ADD_COUNTER)(counter, amount);
}

// The entry is cleared at once, but the record is only queued and stays valid until the end of the
// frame for draws already prepared.
void ReleaseEntryVb(DxDeviceContext *context, DxGeosetVb *entry) {
    if (entry->vertex) DxBufferRelease(context, entry->vertex);
    *entry = {};
}
void ReleaseEntryIb(DxDeviceContext *context, DxGeosetIb *entry) {
    if (entry->index) DxBufferRelease(context, entry->index);
    *entry = {};
}

} // namespace

// Returns a record whose range holds count elements of stride bytes, or null when the size passes
// 32 bits or no buffer can be made. For vertices the caller must set fvf afterwards, since
// DxBufferBindVertices insists on it.
DxBufferAlloc *DxBufferAllocate(DxDeviceContext *context, bool vertex, u32 stride, u32 count, bool dynamic) {
    ASSERT(stride);
    DxBufferAllocator *allocator = GetAllocator(context);
    auto *alloc = new (allocator->pool.Alloc(sizeof(DxBufferAlloc), ALLOC_TAG)) DxBufferAlloc();
    alloc->buffer = nullptr;
    alloc->fvf = 0;
    alloc->guardValue = BUFFER_GUARD_VALUE;
    alloc->offset = alloc->reserved = 0;
    alloc->stride = stride;
    const u64 bytes = (u64)count * stride;
    // The product is taken in 64 bits so that it cannot wrap. A size above 0xFFFFFFFF is clamped
    // here and matches neither branch below, which leaves target null.
    alloc->used = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)bytes;
    DxBuffer *target = nullptr;
    if (bytes < DX_BUFFER_SHARED_LIMIT) {
        const u32 need = alloc->used;
        for (DxBuffer *b = allocator->lists[ListOf(vertex, true)].Head(); b;
             b = allocator->lists[ListOf(vertex, true)].Next(b)) {
            // Dynamic and static data stay apart, because a dynamic buffer is emptied whole at the
            // end of each frame.
            if (b->dynamic != dynamic) continue;
            // The offset must be a multiple of the stride, since DxBufferGetRange turns it into an
            // element number. With 100 bytes used and a stride of 32, the padding is 28 and the
            // offset 128; ten elements then reserve 348 bytes and bring used to 448.
            const u32 padding = (stride - b->used % stride) % stride;
            if (b->capacity - b->used >= need + padding) {
                target = b;
                alloc->offset = b->used + padding;
                alloc->reserved = need + padding;
                break;
            }
        }
        if (!target) {
            // A fresh buffer is taken without comparing sizes, so DX_BUFFER_SHARED_CAPACITY must
            // not be below DX_BUFFER_SHARED_LIMIT.
            target = CreateBuffer(context, allocator, vertex, DX_BUFFER_SHARED_CAPACITY, dynamic, true);
            alloc->offset = 0;
            alloc->reserved = need;
        }
    } else if (bytes <= 0xFFFFFFFFu) {
        target = CreateBuffer(context, allocator, vertex, alloc->used, dynamic, false);
        alloc->offset = 0;
        alloc->reserved = alloc->used;
    }
    if (!target) {
        // The record is in no list yet, so it can be freed directly instead of being queued.
        FreeRecord(allocator, alloc);
        return nullptr;
    }
    // used is the fill mark and falls only when the whole buffer is emptied, while allocated drops
    // as allocations are freed. The gap between them is space lost to released ranges.
    target->used += alloc->reserved;
    target->allocated += alloc->reserved;
    alloc->buffer = target;
    target->allocs.LinkTail(alloc);
    allocator->allocs.LinkTail(alloc);
    // A dynamic allocation lives one frame.
    if (dynamic) allocator->releasing.LinkTail(alloc);
    return alloc;
}

void *DxBufferLock(DxDeviceContext *context, DxBufferAlloc *alloc) {
    ASSERT(alloc);
    ASSERT(alloc->buffer);
    DxBuffer *buffer = alloc->buffer;
    const u32 frame = context->bufferAllocator->frame;
    // The first lock of a dynamic buffer in a frame discards the old contents, which nothing needs
    // since DxBufferEndFrame emptied the buffer. Later locks promise not to touch data in use;
    // this holds because new ranges lie past the fill mark, as long as a range is not written
    // again after it was drawn.
    u32 flags = buffer->dynamic && buffer->lastLockFrame != frame ? D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK
                                                                  : D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    // Flags of 0 ask for a plain lock, which can wait until the device is done with the buffer.
    if (context->adapterRecord.compatFlags & COMPAT_NO_LOCK_HINTS) flags = 0;
    void *data = nullptr;
    const HRESULT result = buffer->vertex ? buffer->vertex->Lock(alloc->offset, alloc->used, &data, flags)
                                          : buffer->index->Lock(alloc->offset, alloc->used, &data, flags);
    if (FAILED(result)) {
        if (result == D3DERR_DRIVERINTERNALERROR) DxDeviceMarkNeedsReset(context);
        return nullptr;
    }
    // Set only on success, so a failed first lock leaves the discard to the next one.
    buffer->lastLockFrame = frame;
    return data;
}

void DxBufferUnlock(DxBufferAlloc *alloc) {
    ASSERT(alloc);
    ASSERT(alloc->buffer);
    if (alloc->buffer->vertex)
        alloc->buffer->vertex->Unlock();
    else
        alloc->buffer->index->Unlock();
}

// Converts bytes to elements: offset 128 and 320 used bytes at a stride of 32 give first 4 and
// count 10.
void DxBufferGetRange(const DxBufferAlloc *alloc, u32 *first, u32 *count) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT((alloc->offset % alloc->stride) == 0);
    ASSERT((alloc->used % alloc->stride) == 0);
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

u32 DxBufferGetFvf(const DxBufferAlloc *alloc) {
    return alloc->fvf;
}

// Only queues the record. Draws of this frame may still name its range, so the freeing is left to
// DxBufferEndFrame.
void DxBufferRelease(DxDeviceContext *context, DxBufferAlloc *alloc) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    DxBufferAllocator *allocator = context->bufferAllocator;
    ASSERT(allocator);
    allocator->releasing.LinkTail(alloc);
}

void DxBufferBindIndices(DxDeviceContext *context, DxBufferAlloc *indexAlloc) {
    ASSERT(indexAlloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT(context->bufferAllocator);
    DxBuffer *indexBuffer = indexAlloc->buffer;
    ASSERT(indexBuffer);
    // Stamped on every bind, even when the device call is skipped, because DxBufferEndFrame judges
    // idleness by this number.
    indexBuffer->lastUsedFrame = context->bufferAllocator->frame;
    context->bufferAllocator->lru.LinkTail(indexBuffer);
    if (context->boundIndexBuffer != indexBuffer->index) {
        context->device->SetIndices(indexBuffer->index);
        context->boundIndexBuffer = indexBuffer->index;
    }
}

void DxBufferBindVertices(DxDeviceContext *context, DxBufferAlloc *alloc) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT(context->bufferAllocator);
    DxBuffer *vertexBuffer = alloc->buffer;
    ASSERT(vertexBuffer);
    ASSERT(vertexBuffer->vertex);
    ASSERT(alloc->fvf);
    vertexBuffer->lastUsedFrame = context->bufferAllocator->frame;
    context->bufferAllocator->lru.LinkTail(vertexBuffer);
    // The stride belongs to the stream setting, so a shared buffer is set again when the next
    // allocation has another one. The stream offset stays 0, since DxBufferGetRange gives the
    // allocation's start as an element number.
    if (context->boundVertexBuffer != vertexBuffer->vertex || context->boundStride != alloc->stride) {
        context->device->SetStreamSource(0, vertexBuffer->vertex, 0, alloc->stride);
        context->boundVertexBuffer = vertexBuffer->vertex;
        context->boundStride = alloc->stride;
    }
}

// Looks the geoset up in both tables, then builds the halves that are missing, vertices before
// indices. On false, out may be partly filled and must not be drawn from.
bool DxBufferGetGeoset(DxDeviceContext *context, u32 shaderFlags, const DdiCmdDrawGeometry *item,
                       DxGeometryBuffers *out) {
    *out = {};
    DxBufferAllocator *allocator = GetAllocator(context);
    const u32 id = item->geometryId;
    if (allocator->geosetVb.Count() <= id) {
        const u32 old = allocator->geosetVb.Count();
        allocator->geosetVb.SetCount(id + 1);
        // New entries must read as empty, since the lookups below take a non-null pointer for a
        // live record.
        allocator->geosetVb.ZeroRange(old, id + 1 - old);
    }
    if (allocator->geosetIb.Count() <= id) {
        const u32 old = allocator->geosetIb.Count();
        allocator->geosetIb.SetCount(id + 1);
        allocator->geosetIb.ZeroRange(old, id + 1 - old);
    }
    const u32 sortFlags = item->materialFlags & DX_SORT_MASK;

    // Reuse what is still in a live buffer.
    DxGeosetVb &geosetVb = allocator->geosetVb[id];
    if (DxBufferAlloc *vbAlloc = geosetVb.vertex) {
        ASSERT(vbAlloc->guardValue == BUFFER_GUARD_VALUE);
        ASSERT(vbAlloc->fvf != 0);
        // A null buffer means the buffer was emptied or destroyed at the end of a frame; the stale
        // record is released and the vertices are built again below.
        if (vbAlloc->buffer) {
            out->vertices = vbAlloc;
            out->fvf = geosetVb.fvf;
            out->pretransformed = geosetVb.pretransformed;
        } else {
            ReleaseEntryVb(context, &geosetVb);
        }
    }
    DxGeosetIb &geosetIb = allocator->geosetIb[id];
    if (DxBufferAlloc *ibAlloc = geosetIb.index) {
        ASSERT(ibAlloc->guardValue == BUFFER_GUARD_VALUE);
        ASSERT(ibAlloc->fvf == 0);
        // A sorted order depends on the view, so a sorted draw does not use the cached indices and
        // drops them.
        if (ibAlloc->buffer && !sortFlags) {
            out->indices = ibAlloc;
            out->indexCount = geosetIb.count;
        } else {
            ReleaseEntryIb(context, &geosetIb);
        }
    }

    const GrDdiServices *services = context->services;
    u32 vertexCount = 0, sourceFvf = 0;
    const void *vertices = nullptr;
    GrDdiService<GrDdiSvcGeosetGetVertices>(services, GR_DDI_SVC_GEOSET_GET_VERTICES)(id, &vertexCount,
                                                                                      &vertices, &sourceFvf);
    out->vertexCount = vertexCount;
    bool stored = false;

    if (!out->vertices && vertexCount) {
        u32 destFvf = DestinationFormat(sourceFvf, shaderFlags);
        bool dynamicVertices = false;
        if (sourceFvf & GR_FVF_GROUP) {
            const u32 stride = GrFvfGetCountedSize(sourceFvf);
            u32 lastGroup;
            memcpy(&lastGroup, (const u8 *)vertices + (size_t)(vertexCount - 1) * stride + 12, 4);
            // Only the last vertex's group is compared, which relies on groups rising through the
            // geoset. With a bone capacity of 50, a last group of 49 keeps the group index in the
            // vertices and 50 moves the skinning to the processor.
            if (lastGroup >= context->boneCapacity ||
                (context->adapterRecord.compatFlags & COMPAT_SOFTWARE_SKINNING)) {
                // Without the group bit the conversion gets the transforms and applies them
                // itself. The result fits one pose only, so it goes into dynamic memory and is not
                // cached.
                destFvf &= ~GR_FVF_GROUP;
                dynamicVertices = true;
            }
        }
        const GrMatrix *transforms = nullptr;
        if ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP)) {
            ASSERT(dynamicVertices);
            const u32 count = ModelTransforms(context, item, &transforms);
            // Skinning on the processor needs a transform for every group the geometry names; a model
            // without them draws nothing.
            if (!transforms || !GroupsBelow(vertices, sourceFvf, vertexCount, count)) return false;
        }
        const u32 d3dFvf = DxFvfFromGr(destFvf);
        ASSERT(d3dFvf);
        const u32 stride = GrFvfGetCountedSize(destFvf);
        DxBufferAlloc *alloc = DxBufferAllocate(context, true, stride, vertexCount, dynamicVertices);
        if (!alloc) return false;
        alloc->fvf = d3dFvf;
        void *dest = DxBufferLock(context, alloc);
        if (!dest) {
            // A dynamic record was already queued by DxBufferAllocate; a static one has to be
            // queued here or it would stay allocated.
            if (!dynamicVertices) DxBufferRelease(context, alloc);
            return false;
        }
        GrDdiService<GrDdiSvcConvertFvf>(services, GR_DDI_SVC_CONVERT_FVF)(dest, destFvf, vertices, sourceFvf,
                                                                           vertexCount, transforms);
        DxBufferUnlock(alloc);
        out->vertices = alloc;
        out->fvf = d3dFvf;
        out->pretransformed = (sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP);
        if (!dynamicVertices) {
            geosetVb.vertex = alloc;
            geosetVb.fvf = d3dFvf;
            geosetVb.pretransformed = out->pretransformed;
            stored = true;
        } else {
            ASSERT(!geosetVb.vertex);
        }
    }

    if (!out->indices) {
        u32 indexCount = 0, activeVertexCount = 0;
        const u16 *indices = nullptr;
        GrDdiService<GrDdiSvcGeosetGetIndices>(services, GR_DDI_SVC_GEOSET_GET_INDICES)(
            id, &indexCount, &indices, &activeVertexCount);
        if (indexCount) {
            const bool sorted = sortFlags != 0;
            static TArray<u16> s_scratch{256};
            // A single triangle needs no sorting. The indices are copied first because the sort
            // works in place and the source order belongs to the geoset.
            if (sorted && indexCount >= 6) {
                s_scratch.Copy(indices, indexCount);
                SortTriangles(context, item, vertices, sourceFvf, vertexCount, s_scratch.Ptr(), indexCount);
                indices = s_scratch.Ptr();
            }
            DxBufferAlloc *alloc = DxBufferAllocate(context, false, 2, indexCount, sorted);
            if (!alloc) return false;
            void *dest = DxBufferLock(context, alloc);
            if (!dest) {
                if (!sorted) DxBufferRelease(context, alloc);
                return false;
            }
            memcpy(dest, indices, (size_t)indexCount * sizeof(u16));
            DxBufferUnlock(alloc);
            out->indices = alloc;
            out->indexCount = indexCount;
            if (!sorted) {
                geosetIb.index = alloc;
                geosetIb.count = indexCount;
                ASSERT(geosetIb.index->fvf == 0);
                stored = true;
            } else {
                ASSERT(!geosetIb.index);
            }
        }
    }

    // Reported only when a table entry was newly filled. ReleaseGeosetHandler, registered for the
    // same id kind, empties the entries when it is called with this id.
    if (stored)
        GrDdiService<GrDdiSvcDeviceAddId>(services, GR_DDI_SVC_DEVICE_ADD_ID)(context->deviceId,
                                                                              DDI_ID_GEOSET, id);
    // The whole geoset is counted on each draw that gets here, also when its buffers were reused.
    AddCounter(context,
               out->pretransformed ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM
                                   : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM,
               vertexCount);
    return out->vertices != nullptr;
}

// Asks the services for the format and the counts, then has them write vertices and indices
// straight into locked memory. Nothing is cached, so the geometry is produced again on each call.
bool DxBufferGetDynamic(DxDeviceContext *context, const DdiCmdDrawGeometry *item, DxGeometryBuffers *out) {
    *out = {};
    const GrDdiServices *services = context->services;
    const u32 id = item->geometryId;
    const u32 grFvf = GrDdiService<GrDdiSvcDynGetFvf>(services, GR_DDI_SVC_DYN_GET_FVF)(id);
    const u32 fvf = DxFvfFromGr(grFvf);
    ASSERT(fvf);
    const u32 vertexCount =
        GrDdiService<GrDdiSvcDynGetVertexCount>(services, GR_DDI_SVC_DYN_GET_VERTEX_COUNT)(id);
    const u32 indexCount =
        GrDdiService<GrDdiSvcDynGetIndexCount>(services, GR_DDI_SVC_DYN_GET_INDEX_COUNT)(id);
    if (!vertexCount) return false;
    DxBufferAlloc *vertexAlloc =
        DxBufferAllocate(context, true, GrFvfGetCountedSize(grFvf), vertexCount, true);
    if (!vertexAlloc) return false;
    vertexAlloc->fvf = fvf;
    DxBufferAlloc *indexAlloc = nullptr;
    if (indexCount) {
        // Both allocations are made before either is locked, so a failure here leaves nothing to
        // unlock.
        indexAlloc = DxBufferAllocate(context, false, 2, indexCount, true);
        if (!indexAlloc) return false;
    }
    void *vertices = DxBufferLock(context, vertexAlloc);
    if (!vertices) return false;
    void *indices = nullptr;
    if (indexAlloc) {
        indices = DxBufferLock(context, indexAlloc);
        if (!indices) {
            DxBufferUnlock(vertexAlloc);
            return false;
        }
    }
    const GrMatrix *transforms = nullptr;
    ModelTransforms(context, item, &transforms);
    u32 pretransformed = 0;
    GrDdiService<GrDdiSvcDynOutputVertices>(services, GR_DDI_SVC_DYN_OUTPUT_VERTICES)(
        vertexCount, vertices, grFvf, indexCount, (u16 *)indices, id, item->viewId, transforms,
        &pretransformed, item->materialFlags);
    DxBufferUnlock(vertexAlloc);
    if (indexAlloc) DxBufferUnlock(indexAlloc);
    out->vertices = vertexAlloc;
    out->fvf = fvf;
    out->pretransformed = pretransformed != 0;
    out->indices = indexAlloc;
    out->indexCount = indexCount;
    out->vertexCount = vertexCount;
    return true;
}

// A null context, a context without an allocator and an id the tables never reached are all
// accepted and mean there is nothing to release.
void DxBufferReleaseGeoset(DxDeviceContext *context, u32 geosetId) {
    DxBufferAllocator *allocator = context ? context->bufferAllocator : nullptr;
    if (!allocator) return;
    if (geosetId < allocator->geosetVb.Count()) ReleaseEntryVb(context, &allocator->geosetVb[geosetId]);
    if (geosetId < allocator->geosetIb.Count()) ReleaseEntryIb(context, &allocator->geosetIb[geosetId]);
}

// The order matters: queued records are freed first, so that the walk over the buffers sees
// up-to-date allocated counts, and the frame number advances last.
void DxBufferEndFrame(DxDeviceContext *context) {
    DxBufferAllocator *allocator = context->bufferAllocator;
    if (!allocator) return;
    while (DxBufferAlloc *alloc = allocator->releasing.Head()) {
        ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
        allocator->releasing.Unlink(alloc);
        if (DxBuffer *buffer = alloc->buffer) {
            buffer->allocs.Unlink(alloc);
            alloc->buffer = nullptr;
            // A dedicated buffer holds one allocation and goes with it. In a shared buffer only
            // allocated falls; the hole is not handed out again until the buffer is emptied.
            if (alloc->reserved == buffer->capacity && !buffer->shared)
                DestroyBuffer(buffer);
            else
                buffer->allocated -= alloc->reserved;
        }
        allocator->allocs.Unlink(alloc);
        FreeRecord(allocator, alloc);
    }
    const u32 frame = allocator->frame;
    for (u32 list = 0; list < LISTS; ++list) {
        DxBuffer *buffer = allocator->lists[list].Head();
        while (buffer) {
            // Fetched first, because the buffer may be deleted below.
            DxBuffer *next = allocator->lists[list].Next(buffer);
            // The unsigned difference survives the wrap of the frame number: frame 2 and a last
            // use at 0xFFFFFFFF give 3.
            if (frame - buffer->lastUsedFrame >= DX_BUFFER_IDLE_FRAMES) {
                DestroyBuffer(buffer);
            } else if (buffer->dynamic) {
                // The loop above already freed the frame's dynamic allocations, so what counts
                // here is that the fill mark returns to 0.
                OrphanAll(buffer);
            } else if (buffer->used > buffer->capacity / 4 * 3 && buffer->allocated < buffer->capacity / 4) {
                OrphanAll(buffer);
                void *data = nullptr;
                // The discard obtains fresh memory, because ranges from offset 0 will be written
                // again under NOOVERWRITE while the device may still read the old ones. A size of
                // 0 locks the whole buffer.
                const HRESULT result = buffer->vertex ? buffer->vertex->Lock(0, 0, &data, D3DLOCK_DISCARD)
                                                      : buffer->index->Lock(0, 0, &data, D3DLOCK_DISCARD);
                if (SUCCEEDED(result)) {
                    if (buffer->vertex)
                        buffer->vertex->Unlock();
                    else
                        buffer->index->Unlock();
                }
            }
            buffer = next;
        }
    }
    // Skips 0, which stands for a buffer that was not locked yet.
    allocator->frame = frame == 0xFFFFFFFF ? 1 : frame + 1;
}

// Frees everything, including what cached geosets still use; the tables go with the allocator, so
// later draws build from nothing. Must not be called inside a batch.
void DxBufferReleaseAll(DxDeviceContext *context) {
    ASSERT(!context->drawInBatch);
    if (DxBufferAllocator *allocator = context->bufferAllocator) {
        for (u32 list = 0; list < LISTS; ++list)
            while (DxBuffer *buffer = allocator->lists[list].Head()) DestroyBuffer(buffer);
        // Queued records are in allocs too, so one walk reaches them all. They come after the
        // buffers, whose destruction still writes to the records.
        while (DxBufferAlloc *alloc = allocator->allocs.Head()) {
            allocator->allocs.Unlink(alloc);
            allocator->releasing.Unlink(alloc);
            FreeRecord(allocator, alloc);
        }
        allocator->pool.FreeAll(ALLOC_TAG);
        delete allocator;
        context->bufferAllocator = nullptr;
    }
    // Forgetting the bound pointers makes the next bind call the device again, even if a new
    // buffer happens to get the address of an old one.
    context->boundIndexBuffer = nullptr;
    context->boundVertexBuffer = nullptr;
    context->boundStride = 0;
}

DxBufferStats DxBufferGetStats(const DxDeviceContext *context) {
    DxBufferStats stats = {};
    const DxBufferAllocator *allocator = context->bufferAllocator;
    if (!allocator) return stats;
    // The order must match the LIST_ values, which index this array.
    u32 *counts[LISTS] = {&stats.sharedIndex, &stats.dedicatedIndex, &stats.sharedVertex,
                          &stats.dedicatedVertex};
    for (u32 list = 0; list < LISTS; ++list)
        for (DxBuffer *b = allocator->lists[list].Head(); b; b = allocator->lists[list].Next(b))
            ++*counts[list];
    for (DxBufferAlloc *a = allocator->allocs.Head(); a; a = allocator->allocs.Next(a)) ++stats.allocations;
    for (DxBufferAlloc *a = allocator->releasing.Head(); a; a = allocator->releasing.Next(a))
        ++stats.releasing;
    stats.frame = allocator->frame;
    return stats;
}

// Looks into the table without building anything, so the record returned may have lost its buffer.
// Null when the table has not reached the id or its entry is empty.
DxBufferAlloc *DxBufferGetGeosetVertices(const DxDeviceContext *context, u32 geosetId) {
    const DxBufferAllocator *allocator = context->bufferAllocator;
    return allocator && geosetId < allocator->geosetVb.Count() ? allocator->geosetVb[geosetId].vertex
                                                               : nullptr;
}

DxBufferAlloc *DxBufferGetGeosetIndices(const DxDeviceContext *context, u32 geosetId) {
    const DxBufferAllocator *allocator = context->bufferAllocator;
    return allocator && geosetId < allocator->geosetIb.Count() ? allocator->geosetIb[geosetId].index
                                                               : nullptr;
}

namespace {

// Filled by position, so the order must follow the fields of DxBufferProcs.
const DxBufferProcs s_bufferProcs = {DxBufferReleaseAll, DxBufferEndFrame};

void ReleaseGeosetHandler(DxDeviceContext *context, u32 id) {
    DxBufferReleaseGeoset(context, id);
}

} // namespace

// The seam brings in the full release and the end of the frame, the handler the release of single
// geosets.
void DxBufferRegister() {
    g_dxBufferSeam.Register(&s_bufferProcs);
    DxDdiSetReleaseHandler(DDI_ID_GEOSET, ReleaseGeosetHandler);
}
