/*
 * Validates draw calls on the device and hands the accepted ones to Pd3dRasterize as a Pd3dDraw
 * record. The entry points turn the primitive count into a vertex or index count, let
 * CheckVertexInput test the bound streams or the caller's own array, and then count the draw in
 * m_stats. Arguments are judged before Lost() is asked, so a bad call fails on a lost device too,
 * while a good one returns D3D_OK without drawing.
 */
#include "platform/d3d9/pd3dint.h"

#include <cstring>

namespace {

// Vertices (or indices) the primitives read; 0 for an unknown type or no primitive.
u64 PrimitiveVertices(D3DPRIMITIVETYPE type, u32 count) {
    if (!count) return 0;
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return 2ull * count;
    case D3DPT_LINESTRIP: return (u64)count + 1;
    case D3DPT_TRIANGLELIST: return 3ull * count;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return (u64)count + 2;
    default: return 0;
    }
}

} // namespace

// Takes first as a signed 64-bit value so that a negative start, from a negative base vertex, is
// caught here instead of wrapping. count must be at least 1, since the range test subtracts 1 from
// it; the callers reject empty draws beforehand.
HRESULT CPd3dDevice::CheckVertexInput(i64 first, u64 count, const u8 *userVertices, u32 userStride) {
    if (!m_renderTargets[0] || first < 0) return D3DERR_INVALIDCALL;
    u32 streamBytes[PD3D_STREAMS] = {};
    u32 mask;
    if (m_declaration) {
        memcpy(streamBytes, m_declaration->m_streamBytes, sizeof(streamBytes));
        mask = m_declaration->m_streamMask;
    } else if (m_fvf) {
        streamBytes[0] = Pd3dFvfVertexBytes(m_fvf);
        mask = 1;
    } else {
        return D3DERR_INVALIDCALL;
    }
    // A caller's array can feed just stream 0, so a declaration that reads another stream is
    // refused.
    if (userVertices) return mask == 1 && userStride >= streamBytes[0] ? D3D_OK : D3DERR_INVALIDCALL;
    for (u32 s = 0; s < PD3D_STREAMS; ++s) {
        if (!(mask & (1u << s))) continue;
        const Stream &stream = m_streams[s];
        if (!stream.buffer || stream.buffer->m_locked || stream.stride < streamBytes[s])
            return D3DERR_INVALIDCALL;
        // The last vertex read must end inside the buffer.
        const u64 end = stream.offset + ((u64)first + count - 1) * stream.stride + streamBytes[s];
        // The last vertex needs the bytes it reads, not a full stride: with offset 0, stride 32,
        // 24 bytes read, first 10 and count 3, end is 12 * 32 + 24 = 408, and a 408-byte buffer
        // passes.
        if (end > stream.buffer->m_bytes.size()) return D3DERR_INVALIDCALL;
    }
    if (m_renderStates[D3DRS_ZENABLE] && FAILED(CheckDepthFits(m_renderTargets[0])))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT CPd3dDevice::DrawPrimitive(D3DPRIMITIVETYPE type, u32 startVertex, u32 primitiveCount) {
    PD3D_ENTER("IDirect3DDevice9::DrawPrimitive", type, startVertex, primitiveCount);
    const u64 vertices = PrimitiveVertices(type, primitiveCount);
    if (!vertices || !m_inScene || primitiveCount > Profile().caps.MaxPrimitiveCount ||
        FAILED(CheckVertexInput(startVertex, vertices, nullptr, 0)))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    if (Lost()) PD3D_RETURN(D3D_OK);
    Pd3dDraw draw = {type, primitiveCount, (u32)vertices, false, 0, startVertex, 0, 0, 0, nullptr, 0};
    ++m_stats.draws;
    m_stats.primitives += primitiveCount;
    Pd3dRasterize(this, draw);
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, i32 baseVertexIndex, u32 minVertexIndex,
                                          u32 numVertices, u32 startIndex, u32 primitiveCount) {
    PD3D_ENTER("IDirect3DDevice9::DrawIndexedPrimitive", type, baseVertexIndex, minVertexIndex, numVertices,
               startIndex, primitiveCount);
    const u64 indices = PrimitiveVertices(type, primitiveCount);
    if (!indices || !numVertices || !m_inScene || primitiveCount > Profile().caps.MaxPrimitiveCount ||
        !m_indices || m_indices->m_locked)
        PD3D_RETURN(D3DERR_INVALIDCALL);
    const u32 indexBytes = m_indices->m_format == D3DFMT_INDEX16 ? 2 : 4;
    // Widened to 64 bits so that a large startIndex cannot wrap past the test. Two listed
    // triangles from index 6 with 16-bit indices need (6 + 6) * 2 = 24 bytes.
    if (((u64)startIndex + indices) * indexBytes > m_indices->m_bytes.size()) PD3D_RETURN(D3DERR_INVALIDCALL);
    // Every vertex an index reaches, and the range the caller declared, must lie in the streams.
    u64 low = minVertexIndex, high = (u64)minVertexIndex + numVertices - 1;
    const u8 *at = m_indices->m_bytes.data() + (size_t)startIndex * indexBytes;
    for (u64 i = 0; i < indices; ++i, at += indexBytes) {
        // Cleared first because a 16-bit index fills just two of the four bytes.
        u32 index = 0;
        memcpy(&index, at, indexBytes);
        if (index < low) low = index;
        if (index > high) high = index;
    }
    // Base -4 with low 4 and high 9 checks 6 vertices from 0; base -4 with low 2 starts at -2 and
    // fails.
    if (FAILED(CheckVertexInput(baseVertexIndex + (i64)low, high - low + 1, nullptr, 0)))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    if (Lost()) PD3D_RETURN(D3D_OK);
    Pd3dDraw draw = {type,           primitiveCount, (u32)indices, true, baseVertexIndex, 0, startIndex,
                     minVertexIndex, numVertices,    nullptr,      0};
    ++m_stats.draws;
    m_stats.primitives += primitiveCount;
    Pd3dRasterize(this, draw);
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, u32 primitiveCount, const void *vertices,
                                     u32 stride) {
    PD3D_ENTER("IDirect3DDevice9::DrawPrimitiveUP", type, primitiveCount, vertices, stride);
    const u64 count = PrimitiveVertices(type, primitiveCount);
    if (!count || !vertices || !stride || !m_inScene || primitiveCount > Profile().caps.MaxPrimitiveCount ||
        FAILED(CheckVertexInput(0, count, (const u8 *)vertices, stride)))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    if (!Lost()) {
        Pd3dDraw draw = {type, primitiveCount,       (u32)count, false, 0, 0, 0, 0,
                         0,    (const u8 *)vertices, stride};
        ++m_stats.draws;
        m_stats.primitives += primitiveCount;
        Pd3dRasterize(this, draw);
    }
    // The program's vertices took stream 0's place; afterwards it is unbound.
    Pd3dBind(m_streams[0].buffer, (CPd3dBuffer *)nullptr);
    m_streams[0].offset = m_streams[0].stride = 0;
    PD3D_RETURN(D3D_OK);
}
