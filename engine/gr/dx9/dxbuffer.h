// Vertex and index buffers of a device context. Allocations are carved out of shared 256 KB Direct3D
// buffers (one list per kind and per dynamic flag) or get a dedicated buffer when they are large. Geosets
// keep their converted vertices and indices in allocations that live until the geoset dies or their buffer
// goes away (which orphans them: the owner rebuilds on next use); dynamic geometry and sorted indices are
// written every frame into allocations that are freed at the end of it.
//
// The end-of-frame upkeep frees released allocations, destroys buffers no draw bound for 601 frames,
// starts dynamic buffers empty and empties static buffers that are mostly holes.
#pragma once

#include "base/core/types.h"
#include "base/rtl/list.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grperf.h" // the counters the buffers add to (services slot 20)
#include "platform/d3d9/d3d9.h"

struct DxDeviceContext;
struct DxBuffer;

constexpr u32 BUFFER_GUARD_VALUE = 0xBFFBB0F0;    // a live allocation
constexpr u32 BUFFER_GUARD_FREED = 0xDEADBEEF;    // an allocation given back to the pool
constexpr u32 DX_BUFFER_SHARED_CAPACITY = 262144; // bytes of a shared buffer
constexpr u32 DX_BUFFER_SHARED_LIMIT = 174762;    // allocations of this size and more get their own buffer
constexpr u32 DX_BUFFER_IDLE_FRAMES = 601;        // frames without a bind after which a buffer goes

// Material flags asking for the indices sorted back to front by the minimum, sum or maximum of the
// triangle's vertex distances.
constexpr u32 DX_SORT_MIN = 0x20000;
constexpr u32 DX_SORT_SUM = 0x40000;
constexpr u32 DX_SORT_MAX = 0x80000;
constexpr u32 DX_SORT_MASK = DX_SORT_MIN | DX_SORT_SUM | DX_SORT_MAX;

// Shader flags that change the vertex format a geoset is converted to.
constexpr u32 DX_SHADER_LIT = 0x80000;            // lit: a normal unless the vertices carry colour
constexpr u32 DX_SHADER_NORMAL = 0x100000;        // always a normal
constexpr u32 DX_SHADER_TANGENT_FRAME = 0x200000; // normal, tangent and bitangent packed

// One allocation inside a buffer.
struct DxBufferAlloc {
    TLink ringLink;    // in its buffer's ring
    TLink listLink;    // in the allocator's list of allocations
    TLink releaseLink; // on the release list
    DxBuffer *buffer;  // null once orphaned
    u32 fvf;           // Direct3D vertex format; 0 for indices
    u32 guardValue;    // BUFFER_GUARD_VALUE while live
    u32 offset;        // bytes from the buffer's start
    u32 reserved;      // bytes taken from the buffer, alignment padding included
    u32 stride;        // bytes per element
    u32 used;          // element count x stride
};

// One Direct3D buffer.
struct DxBuffer {
    TLink kindLink; // in its list by kind, shared or dedicated
    TLink lruLink;  // in the allocator's list, least recently bound first
    IDirect3DIndexBuffer9 *index;
    IDirect3DVertexBuffer9 *vertex;
    u32 used;      // high-water mark of sub-allocation, bytes
    u32 allocated; // sum of the live allocations' reserved sizes, bytes
    bool dynamic;
    bool shared;
    u32 lastUsedFrame; // allocator frame of the last bind (of the creation before one)
    u32 lastLockFrame; // allocator frame of the last successful lock, 0 never
    u32 capacity;      // bytes
    TListDeclare<DxBufferAlloc, offsetof(DxBufferAlloc, ringLink)> allocs;
};

// What a draw needs of its geometry's buffers.
struct DxGeometryBuffers {
    DxBufferAlloc *vertices; // null: nothing to draw
    u32 fvf;                 // Direct3D vertex format
    bool pretransformed;     // the vertices are already in world space
    DxBufferAlloc *indices;  // null: no indices
    u32 indexCount;
    u32 vertexCount;
};

// Null when no buffer could be made.
DxBufferAlloc *DxBufferAllocate(DxDeviceContext *context, bool vertex, u32 stride, u32 count, bool dynamic);
// Locks the allocation's bytes; null on failure.
void *DxBufferLock(DxDeviceContext *context, DxBufferAlloc *alloc);
void DxBufferUnlock(DxBufferAlloc *alloc);
// First element and element count of the allocation in its buffer.
void DxBufferGetRange(const DxBufferAlloc *alloc, u32 *first, u32 *count);
u32 DxBufferGetFvf(const DxBufferAlloc *alloc);
// Frees the allocation at the end of the frame.
void DxBufferRelease(DxDeviceContext *context, DxBufferAlloc *alloc);
// Bind for a draw: marks the buffer used, sets it on the device when the draw state holds another.
void DxBufferBindIndices(DxDeviceContext *context, DxBufferAlloc *indexAlloc);
void DxBufferBindVertices(DxDeviceContext *context, DxBufferAlloc *alloc);
// The buffers of a geoset draw item under the shader flags of its shader item; false when there is
// nothing to draw.
bool DxBufferGetGeoset(DxDeviceContext *context, u32 shaderFlags, const DdiCmdDrawGeometry *item,
                       DxGeometryBuffers *out);
// The buffers of a dynamic-geometry draw item, written for this frame.
bool DxBufferGetDynamic(DxDeviceContext *context, const DdiCmdDrawGeometry *item, DxGeometryBuffers *out);
// Releases and clears both table entries of a geoset id.
void DxBufferReleaseGeoset(DxDeviceContext *context, u32 geosetId);
void DxBufferEndFrame(DxDeviceContext *context);
// Destroys the allocator with every buffer and allocation and forgets the bound buffers.
void DxBufferReleaseAll(DxDeviceContext *context);

// What the context's allocator holds, for tests and the overlay.
struct DxBufferStats {
    u32 sharedVertex, dedicatedVertex, sharedIndex, dedicatedIndex; // buffers
    u32 allocations;                                                // live records
    u32 releasing;                                                  // on the release list
    u32 frame;                                                      // the allocator's frame counter
};
DxBufferStats DxBufferGetStats(const DxDeviceContext *context);
// The geoset's stored entries, null when empty.
DxBufferAlloc *DxBufferGetGeosetVertices(const DxDeviceContext *context, u32 geosetId);
DxBufferAlloc *DxBufferGetGeosetIndices(const DxDeviceContext *context, u32 geosetId);

// Registers the buffer seam (g_dxBufferSeam) and the geoset release handler.
void DxBufferRegister();
