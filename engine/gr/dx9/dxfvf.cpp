/*
 * Translates vertex formats between the GR flag set and an extended Direct3D FVF code, and makes
 * such a code current on the device. One table of flag pairs serves both directions of the
 * translation. A code with none of the declaration-only bits goes straight to SetFVF; any other is
 * expanded into a vertex declaration, which is created on first use and then kept in a hash table
 * hanging off the device context. The declarations hold device references until the release
 * function drops them and the table together.
 */
#include "engine/gr/dx9/dxfvf.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/hash.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grfvf.h"

#include <cstddef>

// A cached declaration, keyed by its extended code.
struct DxVertexDecl {
    u32 code;
    IDirect3DVertexDeclaration9 *declaration;
    THashLink link;
};
struct DxVertexDeclCache {
    THashDeclare<DxVertexDecl, HashKeyU32, offsetof(DxVertexDecl, link)> table;
    u32 count = 0;
};

namespace {

// A row matches only when all bits of its source side are present, and the matched bits are then
// removed. The blended position must therefore come before the plain one, which would otherwise
// take the position bit and leave the group bit unmatched.
struct FvfRow {
    u32 gr;
    u32 d3d;
};

// Searched in this order while GR bits remain.
const FvfRow s_fvfMap[] = {
    {GR_FVF_POSITION | GR_FVF_GROUP, D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR},
    {GR_FVF_POSITION, D3DFVF_XYZ},
    {GR_FVF_NORMAL, D3DFVF_NORMAL},
    {GR_FVF_TANGENT, D3DFVF_TANGENT},
    {GR_FVF_BITANGENT, D3DFVF_BITANGENT},
    {GR_FVF_DIFFUSE, D3DFVF_DIFFUSE},
    {GR_FVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME},
};

} // namespace

// Position, normal, diffuse and one texture set give 0x002 | 0x010 | 0x040 | 0x100 = 0x152.
u32 DxFvfFromGr(u32 grFvf) {
    ASSERTMSG(!(grFvf & GR_FVF_TANGENT_FRAME) ||
                  !(grFvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)),
              "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
    u32 fvf = GR_FVF_TEXCOORD_COUNT(grFvf) << 8;
    u32 remaining = grFvf & ~GR_FVF_TEXCOORD_MASK;
    for (const FvfRow &row : s_fvfMap) {
        if (!remaining) break;
        if ((remaining & row.gr) != row.gr) continue;
        fvf |= row.d3d;
        remaining &= ~row.gr;
    }
    ASSERTMSG(!remaining, "currFlag");
    return fvf;
}

u32 DxFvfToGr(u32 fvf) {
    u32 grFvf = GR_FVF_TEXCOORDS((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    u32 remaining = fvf & ~D3DFVF_TEXCOUNT_MASK;
    for (const FvfRow &row : s_fvfMap) {
        // D3DFVF_XYZB1 (0x006) contains the bit of D3DFVF_XYZ (0x002), so a bit test alone cannot
        // tell the two positions apart.
        if ((remaining & row.d3d) != row.d3d) continue;
        // The position row must not claim the blended one's bits.
        if (row.d3d == D3DFVF_XYZ && (remaining & D3DFVF_POSITION_MASK) != D3DFVF_XYZ) continue;
        grFvf |= row.gr;
        remaining &= ~row.d3d;
    }
    ASSERTMSG(!remaining, "currFlag");
    return grFvf;
}

// Fills one stream-0 element per component and returns the count including the end marker. Offsets
// accumulate in the order of the add calls, so that order is the vertex's memory layout: position,
// normal and one texture set land at 0, 12 and 24, and the result is 4.
u32 DxFvfBuildDeclaration(u32 fvf, D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH]) {
    u32 count = 0, offset = 0;
    auto add = [&](u8 type, u8 bytes, u8 usage, u8 usageIndex) {
        elements[count++] = {0, (u16)offset, type, D3DDECLMETHOD_DEFAULT, usage, usageIndex};
        offset += bytes;
    };
    add(D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_POSITION, 0);
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1)
        add(D3DDECLTYPE_D3DCOLOR, 4, D3DDECLUSAGE_BLENDINDICES, 0);
    if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_NORMAL, 0);
    // The colour comes before the tangent and bitangent, where the GR layout has it.
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, 4, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_TANGENT) add(D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_TANGENT, 0);
    if (fvf & D3DFVF_BITANGENT) add(D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_BINORMAL, 0);
    // The packed frame takes 12 bytes instead of 36 but uses the same three usages as the float
    // vectors, hence the asserts that keep the two forms apart.
    if (fvf & D3DFVF_TANGENT_FRAME) {
        add(D3DDECLTYPE_D3DCOLOR, 4, D3DDECLUSAGE_NORMAL, 0);
        add(D3DDECLTYPE_D3DCOLOR, 4, D3DDECLUSAGE_TANGENT, 0);
        add(D3DDECLTYPE_D3DCOLOR, 4, D3DDECLUSAGE_BINORMAL, 0);
    }
    const u32 sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (u32 set = 0; set < sets; ++set) add(D3DDECLTYPE_FLOAT2, 8, D3DDECLUSAGE_TEXCOORD, (u8)set);
    elements[count++] = D3DDECL_END;
    return count;
}

void DxFvfSet(DxDeviceContext *context, u32 fvf) {
    IDirect3DDevice9 *device = context->device;
    if (!(fvf & DX_FVF_DECLARATION_ONLY)) {
        DX_CHECK(device->SetFVF(fvf));
        return;
    }
    ASSERTMSG(
        !(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT)),
        "!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT))");
    if (!context->vertexDeclarations) context->vertexDeclarations = NEW(DxVertexDeclCache);
    DxVertexDeclCache *cache = context->vertexDeclarations;
    DxVertexDecl *entry = cache->table.Find(fvf);
    if (!entry) {
        D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH];
        DxFvfBuildDeclaration(fvf, elements);
        IDirect3DVertexDeclaration9 *declaration = nullptr;
        // A failed creation adds nothing to the table, so the next call with this code tries
        // again.
        if (FAILED(device->CreateVertexDeclaration(elements, &declaration)) || !declaration) return;
        entry = NEW(DxVertexDecl){fvf, declaration, {}};
        cache->table.Add(entry, HashU32(fvf));
        ++cache->count;
    }
    DX_CHECK(device->SetVertexDeclaration(entry->declaration));
}

void DxFvfReleaseDeclarations(DxDeviceContext *context) {
    DxVertexDeclCache *cache = context->vertexDeclarations;
    if (!cache) return;
    while (DxVertexDecl *entry = cache->table.Head()) {
        // The link lives inside the entry, so it must leave the table before it is deleted.
        cache->table.Unlink(entry);
        entry->declaration->Release();
        delete entry;
    }
    delete cache;
    // With the pointer null, the count reads 0 and the next declaration-only format starts a new
    // table.
    context->vertexDeclarations = nullptr;
}

u32 DxFvfGetDeclarationCount(const DxDeviceContext *context) {
    return context->vertexDeclarations ? context->vertexDeclarations->count : 0;
}
