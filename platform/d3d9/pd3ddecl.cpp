/*
 * Works out vertex layouts, both from FVF codes and from element lists. The FVF path sums the
 * bytes of each component in a code and serves to check vertex buffers. The element path checks a
 * caller's list entry by entry, then builds a declaration object that keeps the list and sums up
 * which streams it reads and how many bytes of each.
 */
#include "base/core/heap.h"
#include "platform/d3d9/pd3dint.h"

#include <cstring>

// A type past the end of the table gives 0 rather than an error.
u32 Pd3dDeclTypeBytes(u8 type) {
    static const u8 bytes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < sizeof(bytes) ? bytes[type] : 0;
}

// Returns 0 for a malformed code, which callers treat as invalid. Position, normal and one texture
// set with size code 0 give 12 + 12 + 8 = 32.
u32 Pd3dFvfVertexBytes(u32 fvf) {
    const u32 known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                      D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000;
    if (fvf & ~known) return 0;
    u32 bytes;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case 0: bytes = 0; break;
    case D3DFVF_XYZ: bytes = 12; break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW: bytes = 16; break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5: bytes = 12 + 4 * Pd3dFvfBetas(fvf); break;
    default: return 0;
    }
    const u32 lastBeta = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
    const u32 position = fvf & D3DFVF_POSITION_MASK;
    // The two last-beta flags exclude each other and need a position with blend weights. XYZW is
    // tested on its own because its value is above XYZB1 although it has no weights.
    if (lastBeta && (lastBeta == (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR) ||
                     position < D3DFVF_XYZB1 || position == D3DFVF_XYZW))
        return 0;
    if (fvf & D3DFVF_NORMAL) bytes += 12;
    if (fvf & D3DFVF_PSIZE) bytes += 4;
    if (fvf & D3DFVF_DIFFUSE) bytes += 4;
    if (fvf & D3DFVF_SPECULAR) bytes += 4;
    const u32 sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field can hold more than eight, but the upper sixteen bits have two-bit size codes
    // for only eight sets.
    if (sets > 8) return 0;
    for (u32 set = 0; set < sets; ++set) {
        static const u32 setBytes[] = {8, 12, 16, 4}; // by the set's two-bit size code
        bytes += setBytes[(fvf >> (16 + 2 * set)) & 3];
    }
    return bytes;
}

CPd3dDeclaration::CPd3dDeclaration(CPd3dDevice *device, std::vector<D3DVERTEXELEMENT9> elements)
    : CPd3dObject(PD3D_KIND_DECLARATION, device, PD3D_NO_POOL, true), m_elements(std::move(elements)) {
    // For each stream, keeps the furthest byte reached: 12 bytes at offset 0 and 4 at offset 12
    // give 16. The end entry must stop the loop before its stream number 0xFF is used as an index.
    for (const D3DVERTEXELEMENT9 &e : m_elements) {
        if (e.Stream == 0xFF) break;
        const u32 end = e.Offset + Pd3dDeclTypeBytes(e.Type);
        if (end > m_streamBytes[e.Stream]) m_streamBytes[e.Stream] = end;
        m_streamMask |= 1u << e.Stream;
    }
}

HRESULT CPd3dDeclaration::GetDeclaration(D3DVERTEXELEMENT9 *elements, u32 *count) {
    PD3D_ENTER("IDirect3DVertexDeclaration9::GetDeclaration", elements, count);
    if (!count) PD3D_RETURN(D3DERR_INVALIDCALL);
    // A null `elements` asks for the count alone. Otherwise the array must have room for the whole
    // list, end entry included, since `count` is not read as a capacity.
    if (elements) memcpy(elements, m_elements.data(), m_elements.size() * sizeof(D3DVERTEXELEMENT9));
    *count = (u32)m_elements.size();
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements,
                                             IDirect3DVertexDeclaration9 **declaration) {
    if (declaration) *declaration = nullptr;
    PD3D_ENTER("IDirect3DDevice9::CreateVertexDeclaration", elements, declaration);
    if (!elements || !declaration) PD3D_RETURN(D3DERR_INVALIDCALL);
    std::vector<D3DVERTEXELEMENT9> list;
    const u32 streams = Profile().caps.MaxStreams < PD3D_STREAMS ? Profile().caps.MaxStreams : PD3D_STREAMS;
    for (u32 i = 0;; ++i) {
        // Stops a list that has no end entry from being read on and on.
        if (i >= MAXD3DDECLLENGTH) PD3D_RETURN(D3DERR_INVALIDCALL);
        const D3DVERTEXELEMENT9 &e = elements[i];
        list.push_back(e);
        // The end entry is stored before the loop leaves, so GetDeclaration returns it too. It
        // must skip the checks below, which its stream number would fail.
        if (e.Stream == 0xFF) break;
        if (e.Stream >= streams || e.Type >= D3DDECLTYPE_UNUSED || e.Method > D3DDECLMETHOD_LOOKUP ||
            e.Usage > D3DDECLUSAGE_SAMPLE || e.UsageIndex >= 16 || (e.Offset & 3))
            PD3D_RETURN(D3DERR_INVALIDCALL);
        // A usage and index pair may appear once in the whole declaration, even across streams.
        // The bound `j + 1` keeps the new entry from being compared with itself.
        for (u32 j = 0; j + 1 < list.size(); ++j)
            if (list[j].Usage == e.Usage && list[j].UsageIndex == e.UsageIndex)
                PD3D_RETURN(D3DERR_INVALIDCALL);
    }
    auto *made = NEW(CPd3dDeclaration)(this, std::move(list));
    made->AddRefExternal();
    *declaration = made;
    PD3D_RETURN(D3D_OK);
}
