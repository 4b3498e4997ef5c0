// Vertex and index buffers on the software device: where allocations land, lock flags, the three creation
// attempts, the geoset caches with processor skinning and sorted indices, dynamic geometry and the upkeep
// that frees, retires and empties buffers.
#include "engine/gr/dx9/dxbuffer.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxfvf.h"
#include "engine/gr/dx9/dxhooks.h"
#include "engine/gr/grfvf.h"
#include "tests/engine/gr/dx9/dxdevtest.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace dxbuffer_test {

namespace {

// The geometry the fake core hands out for every geoset and dynaset id.
struct FakeGeometry {
    // Set this before adding vertices, because AddVertex takes the vertex size from it.
    u32 fvf = GR_FVF_POSITION;
    std::vector<u8> vertices;
    u32 vertexCount = 0;
    std::vector<u16> indices;
    std::vector<GrMatrix> transforms;
    std::vector<GrVec4> depthRows;
    u32 dynPretransformed = 0;
};
FakeGeometry *g_geometry;

// Appends one zero-filled vertex of the current format and writes the position at byte 0. If the
// format has a group, its index goes at byte 12, straight after the position. Other fields, such
// as texture coordinates, stay zero.
void AddVertex(FakeGeometry &g, f32 x, f32 y, f32 z, u32 group = 0) {
    const size_t at = g.vertices.size();
    g.vertices.resize(at + GrFvfGetCountedSize(g.fvf));
    f32 p[3] = {x, y, z};
    memcpy(&g.vertices[at], p, 12);
    if (g.fvf & GR_FVF_GROUP) memcpy(&g.vertices[at + 12], &group, 4);
    ++g.vertexCount;
}

// Three rows of four: ones on the diagonal and the offset in the fourth column, at 3, 7 and 11.
GrMatrix Translation(f32 x, f32 y, f32 z) {
    GrMatrix m = {};
    m.m[0] = m.m[5] = m.m[10] = 1;
    m.m[3] = x;
    m.m[7] = y;
    m.m[11] = z;
    return m;
}

class DxBufferTest : public DxDeviceFixture {
protected:
    // The services ignore the ids they are passed and describe g_geometry as it is at that moment.
    // A test can therefore change the geometry between draws, but has to use a new id when it
    // wants a geoset that is not cached yet.
    void SetUp() override {
        DxDeviceFixture::SetUp();
        g_geometry = &m_geometry;
        auto set = [&](u32 slot, auto proc) { m_services.slot[slot] = (GrDdiServiceProc)proc; };
        set(
            GR_DDI_SVC_GEOSET_GET_VERTICES, +[](u32, u32 *count, const void **vertices, u32 *fvf) {
                *count = g_geometry->vertexCount;
                *vertices = g_geometry->vertices.data();
                *fvf = g_geometry->fvf;
            });
        set(
            GR_DDI_SVC_GEOSET_GET_INDICES, +[](u32, u32 *count, const u16 **indices, u32 *active) {
                *count = (u32)g_geometry->indices.size();
                *indices = g_geometry->indices.data();
                *active = g_geometry->vertexCount;
            });
        set(GR_DDI_SVC_CONVERT_FVF, IGrConvertFvf);
        set(GR_DDI_SVC_VERTICES_PLANE_DISTANCE, IGrVerticesPlaneDistance);
        set(
            GR_DDI_SVC_MODEL_GET_TRANSFORMS, +[](u32, u32, u32 *count, const GrMatrix **transforms) {
                *count = (u32)g_geometry->transforms.size();
                *transforms = g_geometry->transforms.data();
            });
        set(
            GR_DDI_SVC_VIEW_GET_MODEL_MATRICES, +[](u32, u32, u32, u32 *count, const GrVec4 **rows) {
                *count = (u32)g_geometry->depthRows.size();
                *rows = g_geometry->depthRows.data();
            });
        set(
            GR_DDI_SVC_DYN_GET_FVF, +[](u32) { return g_geometry->fvf; });
        set(
            GR_DDI_SVC_DYN_GET_VERTEX_COUNT, +[](u32) { return g_geometry->vertexCount; });
        set(
            GR_DDI_SVC_DYN_GET_INDEX_COUNT, +[](u32) { return (u32)g_geometry->indices.size(); });
        set(
            GR_DDI_SVC_DYN_OUTPUT_VERTICES,
            +[](u32 vertexCount, void *vertices, u32, u32 indexCount, u16 *indices, u32, u32,
                const GrMatrix *, u32 *pretransformed, u32) {
                memcpy(vertices, g_geometry->vertices.data(), g_geometry->vertices.size());
                ASSERT_EQ(vertexCount, g_geometry->vertexCount);
                // indexCount counts 16-bit indices, hence the factor 2. With no indices the
                // pointer is not touched.
                if (indexCount) memcpy(indices, g_geometry->indices.data(), indexCount * 2);
                *pretransformed = g_geometry->dynPretransformed;
            });
        CreateWindowed(64, 64);
    }
    // The base teardown runs while g_geometry is still set, in case a service is called on the way
    // down.
    void TearDown() override {
        DxDeviceFixture::TearDown();
        g_geometry = nullptr;
    }

    // Starts from all zeros, so fields not set here are 0. Model and view are always 1, and a test
    // that draws dynamic geometry changes the type afterwards.
    DdiCmdDrawGeometry Item(u32 id, u32 materialFlags = 0) {
        DdiCmdDrawGeometry item = {};
        item.size = sizeof(item);
        item.type = DDI_CMD_DRAW_GEOSET;
        item.modelId = 1;
        item.geometryId = id;
        item.viewId = 1;
        item.materialFlags = materialFlags;
        return item;
    }
    // A quad of two triangles at depths z0 (first) and z1 (second).
    void TwoTriangles(f32 z0, f32 z1) {
        // The vertices are appended while the indices are fixed at 0 to 5, so this is meant for
        // empty geometry; a second call would leave the indices on the first quad.
        m_geometry.fvf = GR_FVF_POSITION;
        for (f32 z : {z0, z1}) {
            AddVertex(m_geometry, 0, 0, z);
            AddVertex(m_geometry, 1, 0, z);
            AddVertex(m_geometry, 0, 1, z);
        }
        m_geometry.indices = {0, 1, 2, 3, 4, 5};
    }
    // Reads an allocation back by locking the Direct3D buffer itself instead of calling
    // DxBufferLock, so the allocator's state for the frame is not disturbed. The allocation must
    // still have its buffer: an orphaned one has a null pointer here.
    std::vector<u8> Read(const DxBufferAlloc *alloc) {
        void *data = nullptr;
        std::vector<u8> bytes(alloc->used);
        HRESULT result = alloc->buffer->vertex
                             ? alloc->buffer->vertex->Lock(alloc->offset, alloc->used, &data, 0)
                             : alloc->buffer->index->Lock(alloc->offset, alloc->used, &data, 0);
        EXPECT_EQ(result, D3D_OK);
        if (data) memcpy(bytes.data(), data, alloc->used);
        if (alloc->buffer->vertex)
            alloc->buffer->vertex->Unlock();
        else
            alloc->buffer->index->Unlock();
        return bytes;
    }

    FakeGeometry m_geometry;
};

TEST_F(DxBufferTest, AllocationsBelowTwoThirdsOfASharedBufferShareIt) {
    // The limit is 174762 bytes: an allocation of that size gets a buffer of its own, and one byte
    // less still goes into a shared buffer. A dedicated buffer is exactly as large as its
    // allocation.
    struct Case {
        u32 bytes;
        u32 shared, dedicated;
    } cases[] = {{1, 1, 0}, {174761, 1, 0}, {174762, 0, 1}, {400000, 0, 1}};
    for (const Case &c : cases) {
        DxBufferAlloc *alloc = DxBufferAllocate(Context(), true, 1, c.bytes, false);
        ASSERT_NE(alloc, nullptr);
        DxBufferStats stats = DxBufferGetStats(Context());
        EXPECT_EQ(stats.sharedVertex, c.shared) << c.bytes;
        EXPECT_EQ(stats.dedicatedVertex, c.dedicated) << c.bytes;
        EXPECT_EQ(alloc->buffer->capacity, c.shared ? DX_BUFFER_SHARED_CAPACITY : c.bytes);
        // Empties the allocator, so the counts of the next case start from zero.
        DxBufferReleaseAll(Context());
    }
}

TEST_F(DxBufferTest, AnAllocationStartsAtAMultipleOfItsStride) {
    DxBufferAlloc *first = DxBufferAllocate(Context(), true, 4, 25, false); // 100 bytes
    DxBufferAlloc *second = DxBufferAllocate(Context(), true, 36, 3, false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->buffer, first->buffer);
    // The first 100 bytes are taken, and the next multiple of 36 is 108. Starting there lets the
    // draw name the data by a whole vertex number, 108 / 36 = 3, without moving the stream offset.
    EXPECT_EQ(second->offset, 108u);
    EXPECT_EQ(second->reserved, 8u + 108u); // padding and three vertices
    // 100 bytes of the first allocation plus the 116 reserved by the second, padding included.
    EXPECT_EQ(first->buffer->used, 216u);
    u32 firstElement, count;
    DxBufferGetRange(second, &firstElement, &count);
    EXPECT_EQ(firstElement, 3u);
    EXPECT_EQ(count, 3u);
    // Static and dynamic allocations never share a buffer.
    DxBufferAlloc *dynamic = DxBufferAllocate(Context(), true, 4, 1, true);
    EXPECT_NE(dynamic->buffer, first->buffer);
    EXPECT_EQ(DxBufferGetStats(Context()).sharedVertex, 2u);
}

// Each frame makes three locks: two in the dynamic vertex buffer and one in a static index buffer.
// Only the first dynamic lock may discard; the second must keep what the first wrote. The static
// lock keeps the contents even when it is the first on its buffer. With COMPAT_NO_LOCK_HINTS all
// six locks pass 0.
TEST_F(DxBufferTest, DynamicBuffersDiscardOnTheFirstLockOfAFrame) {
    for (bool noHints : {false, true}) {
        Context()->adapterRecord.compatFlags = noHints ? COMPAT_NO_LOCK_HINTS : 0;
        Pd3dTestSetLogging(true);
        Pd3dTestClearLog();
        for (u32 frame = 0; frame < 2; ++frame) {
            for (u32 i = 0; i < 2; ++i) {
                DxBufferAlloc *alloc = DxBufferAllocate(Context(), true, 16, 4, true);
                ASSERT_NE(DxBufferLock(Context(), alloc), nullptr);
                DxBufferUnlock(alloc);
            }
            DxBufferAlloc *still = DxBufferAllocate(Context(), false, 2, 6, false);
            ASSERT_NE(DxBufferLock(Context(), still), nullptr);
            DxBufferUnlock(still);
            // Ends the frame, after which the next dynamic lock discards again.
            DxBufferEndFrame(Context());
        }
        std::vector<std::string> locks = Pd3dTestGetLogOf("Lock");
        ASSERT_EQ(locks.size(), 6u);
        const u32 discard = noHints ? 0 : D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
        const u32 keep = noHints ? 0 : D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
        const u32 expected[] = {discard, keep, keep, discard, keep, keep};
        for (u32 i = 0; i < 6; ++i) {
            // The log prints the flags as the last argument before the equals sign. Discard is
            // 0x2000 + 0x800, so the text looked for is ", 10240 =", and for the keeping locks it
            // is ", 6144 =".
            const std::string flags = ", " + std::to_string(expected[i]) + " =";
            EXPECT_NE(locks[i].find(flags), std::string::npos) << locks[i];
        }
        // The second frame's dynamic allocations start again at offset 0.
        DxBufferReleaseAll(Context());
    }
}

TEST_F(DxBufferTest, ADriverFaultInALockAsksForAReset) {
    DxBufferAlloc *alloc = DxBufferAllocate(Context(), true, 16, 4, true);
    // A driver fault gives a null pointer and raises needsReset, so a caller has to test the
    // pointer before writing.
    Pd3dTestInjectResult("Lock", 1, 1, D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(DxBufferLock(Context(), alloc), nullptr);
    EXPECT_TRUE(Context()->needsReset);
    // The next lock is still the frame's first that succeeds: it discards.
    Pd3dTestSetLogging(true);
    ASSERT_NE(DxBufferLock(Context(), alloc), nullptr);
    DxBufferUnlock(alloc);
    EXPECT_NE(
        Pd3dTestGetLogOf("Lock")[0].find(", " + std::to_string(D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK) + " ="),
        std::string::npos);
    // Lowered by hand, so that no reset is pending when the fixture is torn down.
    Context()->needsReset = false;
}

TEST_F(DxBufferTest, CreationFallsFromTheDefaultPoolToSystemMemory) {
    // The order is the default pool, then the default pool again after evicting managed resources,
    // then system memory. One failure is cured by the eviction, two lead to system memory and
    // three leave no buffer. A driver fault ends the attempts at once, without an eviction, and
    // asks for a reset.
    struct Case {
        u32 failures;
        HRESULT result;
        bool made;
        u32 evictions;
        u32 pool;
        bool needsReset;
    } cases[] = {
        {0, D3D_OK, true, 0, D3DPOOL_DEFAULT, false},
        {1, D3DERR_OUTOFVIDEOMEMORY, true, 1, D3DPOOL_DEFAULT, false},
        {2, D3DERR_OUTOFVIDEOMEMORY, true, 1, D3DPOOL_SYSTEMMEM, false},
        {3, D3DERR_OUTOFVIDEOMEMORY, false, 1, 0, false},
        {1, D3DERR_DRIVERINTERNALERROR, false, 0, 0, true},
    };
    for (const Case &c : cases) {
        // Zeroes the call counts, so the evictions compared below belong to this case alone.
        Pd3dTestReset();
        Context()->needsReset = false;
        if (c.failures) Pd3dTestInjectResult("CreateVertexBuffer", 1, c.failures, c.result);
        const Pd3dLiveCounts before = Pd3dTestGetLive();
        DxBufferAlloc *alloc = DxBufferAllocate(Context(), true, 32, 10, false);
        EXPECT_EQ(alloc != nullptr, c.made) << c.failures;
        EXPECT_EQ(Pd3dTestGetCallCount("EvictManagedResources"), c.evictions) << c.failures;
        EXPECT_EQ(Context()->needsReset, c.needsReset) << c.failures;
        // Checked only when a buffer was made; the pool column means nothing in the failing cases.
        if (c.made) EXPECT_EQ(Pd3dTestGetLive().pool[c.pool], before.pool[c.pool] + 1) << c.failures;
        EXPECT_EQ(DxBufferGetStats(Context()).sharedVertex, c.made ? 1u : 0u);
        DxBufferReleaseAll(Context());
    }
    Context()->needsReset = false;
}

TEST_F(DxBufferTest, AGeosetIsConvertedOnceAndReportedToTheCore) {
    m_geometry.fvf = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
    for (u32 i = 0; i < 4; ++i) AddVertex(m_geometry, (f32)i, 0, 0);
    m_geometry.indices = {0, 1, 2, 2, 1, 3};
    DdiCmdDrawGeometry item = Item(3);
    DxGeometryBuffers out;
    ASSERT_TRUE(DxBufferGetGeoset(Context(), 0, &item, &out));
    EXPECT_EQ(out.fvf, DxFvfFromGr(m_geometry.fvf));
    EXPECT_FALSE(out.pretransformed);
    EXPECT_EQ(out.indexCount, 6u);
    EXPECT_EQ(DxBufferGetGeosetVertices(Context(), 3), out.vertices);
    EXPECT_EQ(DxBufferGetGeosetIndices(Context(), 3), out.indices);
    // The id is reported to the core once, although the geoset has both a vertex entry and an
    // index entry.
    EXPECT_EQ(m_core.addedIds, (std::vector<std::vector<u32>>{{DDI_ID_GEOSET, 3}}));
    EXPECT_EQ(m_core.counters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM], 4u);
    // The formats have the same layout here, so the stored bytes equal the source bytes.
    EXPECT_EQ(Read(out.vertices), m_geometry.vertices);
    // A lit shader adds a normal; the second draw reuses the entry as it was built.
    const u32 creations = Pd3dTestGetCallCount("CreateVertexBuffer");
    DxGeometryBuffers again;
    // The cached entry is found by geoset id alone, so the request for lit vertices still gets the
    // format of the first build, without a normal. The normal appears only after the release below
    // has emptied the entry.
    ASSERT_TRUE(DxBufferGetGeoset(Context(), DX_SHADER_LIT, &item, &again));
    EXPECT_EQ(again.vertices, out.vertices);
    EXPECT_EQ(again.indices, out.indices);
    EXPECT_EQ(Pd3dTestGetCallCount("CreateVertexBuffer"), creations);
    // The core's release of the geoset empties both entries.
    auto release = Cmd<DdiCmdReleaseId>(DDI_CMD_RELEASE_ID);
    release.idType = DDI_ID_GEOSET;
    release.id = 3;
    EXPECT_EQ(Run(release), DDI_OK);
    EXPECT_EQ(DxBufferGetGeosetVertices(Context(), 3), nullptr);
    // The vertex and index allocations are no longer cached but wait in the release list until the
    // frame ends.
    EXPECT_EQ(DxBufferGetStats(Context()).releasing, 2u);
    ASSERT_TRUE(DxBufferGetGeoset(Context(), DX_SHADER_LIT, &item, &again));
    EXPECT_EQ(again.fvf, DxFvfFromGr(m_geometry.fvf | GR_FVF_NORMAL));
}

TEST_F(DxBufferTest, ABufferUnboundFor601FramesGoesAndItsGeosetIsRebuilt) {
    TwoTriangles(1, 2);
    DdiCmdDrawGeometry item = Item(5);
    DxGeometryBuffers out;
    ASSERT_TRUE(DxBufferGetGeoset(Context(), 0, &item, &out));
    DxBufferBindVertices(Context(), out.vertices);
    DxBufferBindIndices(Context(), out.indices);
    // After exactly DX_BUFFER_IDLE_FRAMES unbound frames the buffer is still there; the next end
    // of frame drops it.
    for (u32 frame = 0; frame < DX_BUFFER_IDLE_FRAMES; ++frame) DxBufferEndFrame(Context());
    EXPECT_NE(out.vertices->buffer, nullptr);
    DxBufferEndFrame(Context());
    // The allocation record outlives its buffer, with a null pointer in it. That is how the geoset
    // cache notices that it has to build again.
    EXPECT_EQ(out.vertices->buffer, nullptr); // orphaned
    const u32 creations = Pd3dTestGetCallCount("CreateVertexBuffer");
    DxGeometryBuffers rebuilt;
    ASSERT_TRUE(DxBufferGetGeoset(Context(), 0, &item, &rebuilt));
    EXPECT_EQ(Pd3dTestGetCallCount("CreateVertexBuffer"), creations + 1);
    EXPECT_NE(rebuilt.vertices->buffer, nullptr);
    // A buffer bound every frame stays.
    for (u32 frame = 0; frame < 700; ++frame) {
        DxBufferBindVertices(Context(), rebuilt.vertices);
        DxBufferEndFrame(Context());
    }
    EXPECT_NE(rebuilt.vertices->buffer, nullptr);
}

TEST_F(DxBufferTest, BindingSetsTheDeviceOnlyOnChange) {
    DxBufferAlloc *a = DxBufferAllocate(Context(), true, 12, 3, false);
    DxBufferAlloc *b = DxBufferAllocate(Context(), true, 12, 3, false);
    DxBufferAlloc *c = DxBufferAllocate(Context(), true, 16, 3, false);
    // DxBufferAllocate is not told a vertex format, so the test fills it in before binding.
    a->fvf = b->fvf = c->fvf = D3DFVF_XYZ;
    // Clears the call counts before the binds that are counted.
    Pd3dTestReset();
    DxBufferBindVertices(Context(), a);
    // The two allocations differ only in their offset, which a draw expresses as a first vertex,
    // so the stream need not be set again.
    DxBufferBindVertices(Context(), b); // same buffer and stride
    EXPECT_EQ(Pd3dTestGetCallCount("SetStreamSource"), 1u);
    DxBufferBindVertices(Context(), c); // another stride
    EXPECT_EQ(Pd3dTestGetCallCount("SetStreamSource"), 2u);
}

TEST_F(DxBufferTest, GroupsBeyondTheBoneCapacityAreSkinnedOnTheProcessor) {
    // With a bone capacity of 40, groups 0 to 39 fit the hardware. Group 40 does not, and the
    // whole geoset is skinned on the processor. COMPAT_SOFTWARE_SKINNING forces this even when
    // group 0 is the only one.
    struct Case {
        u32 lastGroup;
        u32 compat;
        bool skinned;
    } cases[] = {{39, 0, false}, {40, 0, true}, {0, COMPAT_SOFTWARE_SKINNING, true}};
    u32 id = 10;
    for (const Case &c : cases) {
        m_geometry = {};
        m_geometry.fvf = GR_FVF_POSITION | GR_FVF_GROUP;
        AddVertex(m_geometry, 1, 2, 3, 0);
        AddVertex(m_geometry, 1, 2, 3, c.lastGroup);
        // 41 transforms, so that group 40 exists; then the last group alone is given an offset.
        m_geometry.transforms.assign(41, Translation(0, 0, 0));
        m_geometry.transforms[c.lastGroup] = Translation(10, 0, 0);
        Context()->boneCapacity = 40;
        Context()->adapterRecord.compatFlags = c.compat;
        m_core.counters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM] = 0;
        m_core.counters[GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM] = 0;
        // A new id for each case, as a cached geoset would hide the changed geometry.
        DdiCmdDrawGeometry item = Item(++id);
        DxGeometryBuffers out;
        ASSERT_TRUE(DxBufferGetGeoset(Context(), 0, &item, &out));
        EXPECT_EQ(out.pretransformed, c.skinned) << c.lastGroup;
        // Skinned vertices depend on the current transforms, so they are not kept in the geoset
        // cache.
        EXPECT_EQ(DxBufferGetGeosetVertices(Context(), id) != nullptr, !c.skinned) << c.lastGroup;
        EXPECT_EQ(m_core.counters[GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM], c.skinned ? 2u : 0u);
        EXPECT_EQ(m_core.counters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM], c.skinned ? 0u : 2u);
        if (c.skinned) {
            EXPECT_EQ(out.fvf, (u32)D3DFVF_XYZ);
            std::vector<u8> bytes = Read(out.vertices);
            f32 x;
            // The skinned format is a bare position of 12 bytes, so byte 12 is the x of the second
            // vertex: 1 + 10 = 11.
            memcpy(&x, &bytes[12], 4);
            EXPECT_EQ(x, 11.0f); // the last vertex moved by its group's transform
        }
    }
    // A model with fewer transforms than the geometry's groups name draws nothing.
    m_geometry = {};
    m_geometry.fvf = GR_FVF_POSITION | GR_FVF_GROUP;
    AddVertex(m_geometry, 1, 2, 3, 0);
    AddVertex(m_geometry, 1, 2, 3, 40);
    // Groups up to 40 need 41 transforms. With 40 the call returns false instead of reading past
    // the end.
    m_geometry.transforms.assign(40, Translation(0, 0, 0));
    Context()->adapterRecord.compatFlags = 0;
    DdiCmdDrawGeometry item = Item(++id);
    DxGeometryBuffers out;
    EXPECT_FALSE(DxBufferGetGeoset(Context(), 0, &item, &out));
}

TEST_F(DxBufferTest, TranslucentIndicesAreSortedFarthestFirstEveryFrame) {
    // The sort key of a triangle is the sum, minimum or maximum of its vertex depths, and the
    // larger key is drawn first. Depths {0, 5, 5} against {1, 1, 1} give 0 against 1 by minimum,
    // so the second triangle leads, but 5 against 1 by maximum, so the first one does.
    struct Case {
        u32 flags;
        f32 z0[3], z1[3]; // depths of the two triangles' vertices
        u16 first;        // first index of the triangle drawn first
    } cases[] = {
        {DX_SORT_SUM, {1, 1, 1}, {2, 2, 2}, 3}, {DX_SORT_SUM, {3, 3, 3}, {2, 2, 2}, 0},
        {DX_SORT_MIN, {0, 5, 5}, {1, 1, 1}, 3}, // minimum 0 against 1
        {DX_SORT_MAX, {0, 5, 5}, {1, 1, 1}, 0}, // maximum 5 against 1
        {DX_SORT_SUM, {1, 1, 1}, {1, 1, 1}, 0}, // ties: by the index values
    };
    // Multiplied with (x, y, z, 1) this row gives z, so the depths in the table are used as they
    // stand.
    m_geometry.depthRows = {{0, 0, 1, 0}};
    u32 id = 20;
    for (const Case &c : cases) {
        // AddVertex appends, so the triangles of the previous case have to go first.
        m_geometry.vertices.clear();
        m_geometry.vertexCount = 0;
        for (f32 z : c.z0) AddVertex(m_geometry, 0, 0, z);
        for (f32 z : c.z1) AddVertex(m_geometry, 0, 0, z);
        m_geometry.indices = {0, 1, 2, 3, 4, 5};
        DdiCmdDrawGeometry item = Item(++id, c.flags);
        for (u32 frame = 0; frame < 2; ++frame) {
            DxGeometryBuffers out;
            ASSERT_TRUE(DxBufferGetGeoset(Context(), 0, &item, &out));
            // Sorted indices depend on the view and are not cached; each frame writes them anew.
            EXPECT_EQ(DxBufferGetGeosetIndices(Context(), id), nullptr);
            ASSERT_NE(out.indices, nullptr);
            std::vector<u8> bytes = Read(out.indices);
            u16 indices[6];
            memcpy(indices, bytes.data(), 12);
            EXPECT_EQ(indices[0], c.first) << c.flags;
            // The other triangle follows: 3 ^ 3 is 0 and 0 ^ 3 is 3.
            EXPECT_EQ(indices[3], c.first ^ 3) << c.flags;
            DxBufferEndFrame(Context());
            // The sorted allocation lasts for one frame, and ending the frame marks its record as
            // freed.
            EXPECT_EQ(out.indices->guardValue, BUFFER_GUARD_FREED);
        }
        EXPECT_NE(DxBufferGetGeosetVertices(Context(), id), nullptr); // the vertices stay cached
    }
}

TEST_F(DxBufferTest, DynamicGeometryIsWrittenForOneFrame) {
    TwoTriangles(1, 2);
    // The output service reports this flag, and it must come back unchanged in out.pretransformed.
    m_geometry.dynPretransformed = 1;
    DdiCmdDrawGeometry item = Item(7);
    item.type = DDI_CMD_DRAW_DYNAMIC;
    DxGeometryBuffers out;
    ASSERT_TRUE(DxBufferGetDynamic(Context(), &item, &out));
    EXPECT_TRUE(out.pretransformed);
    EXPECT_EQ(out.indexCount, 6u);
    EXPECT_EQ(Read(out.vertices), m_geometry.vertices);
    // Fetched before the frame ends, because the allocation that holds the pointer is gone
    // afterwards while the shared buffer stays.
    DxBuffer *buffer = out.vertices->buffer;
    // Dynamic vertices and indices are queued for release as soon as they are written, yet they
    // can be read and drawn until the frame ends.
    EXPECT_EQ(DxBufferGetStats(Context()).releasing, 2u);
    DxBufferEndFrame(Context());
    DxBufferStats stats = DxBufferGetStats(Context());
    EXPECT_EQ(stats.allocations, 0u);
    EXPECT_EQ(stats.sharedVertex, 1u);
    EXPECT_EQ(buffer->used, 0u); // the next frame starts empty
}

TEST_F(DxBufferTest, AStaticBufferOfMostlyHolesIsEmptied) {
    // Together the three allocations use 1,000 + 100,000 + 100,000 = 201,000 bytes of one shared
    // buffer.
    DxBufferAlloc *kept = DxBufferAllocate(Context(), true, 4, 250, false); // 1,000 bytes
    DxBufferAlloc *a = DxBufferAllocate(Context(), true, 4, 25000, false);
    DxBufferAlloc *b = DxBufferAllocate(Context(), true, 4, 25000, false);
    ASSERT_EQ(a->buffer, kept->buffer);
    ASSERT_EQ(b->buffer, kept->buffer);
    DxBuffer *buffer = kept->buffer;
    // A release lowers the allocated bytes but not the used ones: the hole stays and is not handed
    // out again.
    DxBufferRelease(Context(), a);
    DxBufferEndFrame(Context());
    EXPECT_EQ(kept->buffer, buffer); // 201,000 used, 101,000 allocated: not yet
    // Now 1,000 of the 201,000 used bytes are allocated, and the end of the frame empties the
    // buffer. The allocation still living in it loses its buffer and has to be built again by its
    // owner.
    DxBufferRelease(Context(), b);
    Pd3dTestSetLogging(true);
    DxBufferEndFrame(Context());
    EXPECT_EQ(kept->buffer, nullptr);
    EXPECT_EQ(buffer->used, 0u);
    EXPECT_EQ(buffer->allocated, 0u);
    // Emptying takes a single lock of the buffer.
    EXPECT_EQ(Pd3dTestGetLogOf("Lock").size(), 1u);
    EXPECT_EQ(DxBufferGetStats(Context()).allocations, 1u); // the orphan lives until released
}

TEST_F(DxBufferTest, ADedicatedBufferGoesWithItsAllocation) {
    // 100,000 indices of 2 bytes are 200,000 bytes, too many for a shared buffer.
    DxBufferAlloc *big = DxBufferAllocate(Context(), false, 2, 100000, false);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(DxBufferGetStats(Context()).dedicatedIndex, 1u);
    const u32 live = Pd3dTestGetLive().pool[D3DPOOL_DEFAULT];
    DxBufferRelease(Context(), big);
    // The release only queues the allocation; the Direct3D buffer goes when the frame ends.
    DxBufferEndFrame(Context());
    EXPECT_EQ(DxBufferGetStats(Context()).dedicatedIndex, 0u);
    EXPECT_EQ(Pd3dTestGetLive().pool[D3DPOOL_DEFAULT], live - 1);
}

TEST_F(DxBufferTest, AResetReleasesEveryBuffer) {
    TwoTriangles(1, 2);
    DdiCmdDrawGeometry item = Item(2);
    DxGeometryBuffers out;
    ASSERT_TRUE(DxBufferGetGeoset(Context(), 0, &item, &out));
    DxBufferBindVertices(Context(), out.vertices);
    Device()->SetStreamSource(0, nullptr, 0, 0); // the device's own reference, which a reset drops
    const u32 live = Pd3dTestGetLive().pool[D3DPOOL_DEFAULT];
    // Called through the seam, the way other parts of the device reach the buffers. It frees the
    // allocator itself and forgets the bound vertex buffer, so no pointer to a released buffer
    // remains in the context.
    g_dxBufferSeam.Get()->releaseAll(Context());
    EXPECT_EQ(Context()->bufferAllocator, nullptr);
    EXPECT_EQ(Context()->boundVertexBuffer, nullptr);
    // One vertex buffer and one index buffer are gone.
    EXPECT_EQ(Pd3dTestGetLive().pool[D3DPOOL_DEFAULT], live - 2);
    // The next request creates a new allocator and builds the geoset again, with no separate
    // set-up call.
    ASSERT_TRUE(DxBufferGetGeoset(Context(), 0, &item, &out));
    EXPECT_NE(DxBufferGetGeosetVertices(Context(), 2), nullptr);
}

} // namespace

} // namespace dxbuffer_test
