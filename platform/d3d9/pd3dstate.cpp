/*
 * Keeps the pipeline state of a Direct3D 9 device: a setter checks its arguments and stores them
 * in a device member, and its getter reads that member back. Nothing is drawn here. The three
 * default lookups also decide which state numbers exist, so the setters and getters call them
 * before using a state number as an array index. Textures, buffers, shaders and the declaration
 * are swapped through Pd3dBind, and their getters add an external reference before handing the
 * object out. The vertex declaration and the FVF code replace each other, so the one set last
 * wins.
 */
#include "platform/d3d9/pd3dint.h"

#include <cstring>

namespace {

// Float render states travel as the raw bits of the float in a u32. Writing the integer 1 instead
// would give a tiny denormal, not 1.0.
constexpr u32 ONE = 0x3F800000;        // 1.0f
// The exponent field is 0x85 = 133, and 133 - 127 = 6, so the bits stand for 2^6 = 64.
constexpr u32 SIXTY_FOUR = 0x42800000; // 64.0f

// One row of the table below. The lookup compares the state of one row after another, so rows may
// stand in any order, but of two rows with the same state the first would win.
struct StateDefault {
    D3DRENDERSTATETYPE state;
    // Raw 32 bits: an integer, an enum value or the bits of a float, depending on the state.
    u32 value;
};

// The render states of the interface with their documented defaults.
const StateDefault s_renderStates[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, 1},
    {D3DRS_ALPHATESTENABLE, 0},
    {D3DRS_LASTPIXEL, 1},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, 0},
    {D3DRS_ALPHABLENDENABLE, 0},
    {D3DRS_FOGENABLE, 0},
    {D3DRS_SPECULARENABLE, 0},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, 0},
    {D3DRS_FOGSTART, 0},
    {D3DRS_FOGEND, ONE},
    {D3DRS_FOGDENSITY, ONE},
    {D3DRS_RANGEFOGENABLE, 0},
    {D3DRS_STENCILENABLE, 0},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_WRAP0, 0},
    {D3DRS_WRAP0 + 1, 0},
    {D3DRS_WRAP0 + 2, 0},
    {D3DRS_WRAP0 + 3, 0},
    {D3DRS_WRAP0 + 4, 0},
    {D3DRS_WRAP0 + 5, 0},
    {D3DRS_WRAP0 + 6, 0},
    {D3DRS_WRAP0 + 7, 0},
    {D3DRS_CLIPPING, 1},
    {D3DRS_LIGHTING, 1},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, 0},
    {D3DRS_COLORVERTEX, 1},
    {D3DRS_LOCALVIEWER, 1},
    {D3DRS_NORMALIZENORMALS, 0},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, 0},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, ONE},
    {D3DRS_POINTSIZE_MIN, ONE},
    {D3DRS_POINTSPRITEENABLE, 0},
    {D3DRS_POINTSCALEENABLE, 0},
    {D3DRS_POINTSCALE_A, ONE},
    {D3DRS_POINTSCALE_B, 0},
    {D3DRS_POINTSCALE_C, 0},
    {D3DRS_MULTISAMPLEANTIALIAS, 1},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_PATCHEDGESTYLE, 0},
    {D3DRS_DEBUGMONITORTOKEN, 0},
    {D3DRS_POINTSIZE_MAX, SIXTY_FOUR},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, 0},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_TWEENFACTOR, 0},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONDEGREE, D3DDEGREE_CUBIC},
    {D3DRS_NORMALDEGREE, D3DDEGREE_LINEAR},
    {D3DRS_SCISSORTESTENABLE, 0},
    {D3DRS_SLOPESCALEDEPTHBIAS, 0},
    {D3DRS_ANTIALIASEDLINEENABLE, 0},
    {D3DRS_MINTESSELLATIONLEVEL, ONE},
    {D3DRS_MAXTESSELLATIONLEVEL, ONE},
    {D3DRS_ADAPTIVETESS_X, 0},
    {D3DRS_ADAPTIVETESS_Y, 0},
    {D3DRS_ADAPTIVETESS_Z, ONE},
    {D3DRS_ADAPTIVETESS_W, 0},
    {D3DRS_ENABLEADAPTIVETESSELLATION, 0},
    {D3DRS_TWOSIDEDSTENCILMODE, 0},
    {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_COLORWRITEENABLE1, 0xF},
    {D3DRS_COLORWRITEENABLE2, 0xF},
    {D3DRS_COLORWRITEENABLE3, 0xF},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFF},
    {D3DRS_SRGBWRITEENABLE, 0},
    {D3DRS_DEPTHBIAS, 0},
    {D3DRS_WRAP8, 0},
    {D3DRS_WRAP8 + 1, 0},
    {D3DRS_WRAP8 + 2, 0},
    {D3DRS_WRAP8 + 3, 0},
    {D3DRS_WRAP8 + 4, 0},
    {D3DRS_WRAP8 + 5, 0},
    {D3DRS_WRAP8 + 6, 0},
    {D3DRS_WRAP8 + 7, 0},
    {D3DRS_SEPARATEALPHABLENDENABLE, 0},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

// Sampler numbers index m_textures and m_samplerStates without any remapping, so this test has to
// come before either array is touched.
bool SamplerValid(u32 sampler) {
    return sampler < PD3D_SAMPLERS;
}

} // namespace

// Walks the table from the top. On a miss it returns false and leaves *value alone, and
// SetRenderState and GetRenderState take that as "no such state". The pointer is written without a
// null test, so callers must pass a real one.
bool Pd3dRenderStateDefault(D3DRENDERSTATETYPE state, u32 *value) {
    for (const StateDefault &entry : s_renderStates) {
        if (entry.state == state) {
            *value = entry.value;
            return true;
        }
    }
    // A new render state becomes settable by adding a row to the table, and m_renderStates must
    // then be large enough to be indexed by it.
    return false;
}

// Gives the default of a stage state, which for some types depends on the stage number. The stage
// is not range-checked here; SetTextureStageState and GetTextureStageState compare it with
// PD3D_STAGES first.
bool Pd3dStageStateDefault(u32 stage, D3DTEXTURESTAGESTATETYPE type, u32 *value) {
    switch (type) {
    // Stage 0 multiplies its two arguments and the later stages are off, so by default the
    // blending cascade ends after stage 0.
    case D3DTSS_COLOROP: *value = stage ? D3DTOP_DISABLE : D3DTOP_MODULATE; return true;
    // By default stage 0 takes alpha from its first argument alone, which is the texture according
    // to the case below.
    case D3DTSS_ALPHAOP: *value = stage ? D3DTOP_DISABLE : D3DTOP_SELECTARG1; return true;
    case D3DTSS_COLORARG1:
    case D3DTSS_ALPHAARG1: *value = D3DTA_TEXTURE; return true;
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_COLORARG0:
    case D3DTSS_ALPHAARG0:
    case D3DTSS_RESULTARG: *value = D3DTA_CURRENT; return true;
    // Each stage starts with the coordinate set of its own number: stage 3 gives 3.
    case D3DTSS_TEXCOORDINDEX: *value = stage; return true;
    // Some of these are floats and some are integers or flags. One zero serves them all because
    // the bits of 0.0f are all zero.
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET:
    case D3DTSS_TEXTURETRANSFORMFLAGS:
    case D3DTSS_CONSTANT: *value = 0; return true;
    default: return false;
    }
}

// Gives the default of a sampler state, which is the same for each sampler, so no sampler number
// is needed. A type outside the cases returns false with *value unchanged.
bool Pd3dSamplerStateDefault(D3DSAMPLERSTATETYPE type, u32 *value) {
    switch (type) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
    case D3DSAMP_ADDRESSW: *value = D3DTADDRESS_WRAP; return true;
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER: *value = D3DTEXF_POINT; return true;
    case D3DSAMP_MAXANISOTROPY: *value = 1; return true;
    // Zero means no mipmapping for the mip filter, 0.0f for the level bias and transparent black
    // for the border colour.
    case D3DSAMP_BORDERCOLOR:
    case D3DSAMP_MIPFILTER:
    case D3DSAMP_MIPMAPLODBIAS:
    case D3DSAMP_MAXMIPLEVEL:
    case D3DSAMP_SRGBTEXTURE:
    case D3DSAMP_ELEMENTINDEX:
    case D3DSAMP_DMAPOFFSET: *value = 0; return true;
    default: return false;
    }
}

HRESULT CPd3dDevice::SetMaterial(const D3DMATERIAL9 *material) {
    PD3D_ENTER("IDirect3DDevice9::SetMaterial", material);
    if (!material) PD3D_RETURN(D3DERR_INVALIDCALL);
    // The whole structure is copied, so the program may change or free its own afterwards.
    m_material = *material;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetMaterial(D3DMATERIAL9 *material) {
    PD3D_ENTER("IDirect3DDevice9::GetMaterial", material);
    if (!material) PD3D_RETURN(D3DERR_INVALIDCALL);
    *material = m_material;
    PD3D_RETURN(D3D_OK);
}

// Stores one user clip plane. The values are taken as they come, with no normalising.
HRESULT CPd3dDevice::SetClipPlane(u32 index, const f32 *plane) {
    PD3D_ENTER("IDirect3DDevice9::SetClipPlane", index, plane);
    // Two limits apply: what the adapter profile reports and what m_clipPlanes can hold. The
    // smaller one decides; if it were 6, index 5 would be the last accepted.
    if (!plane || index >= Profile().caps.MaxUserClipPlanes || index >= PD3D_CLIP_PLANES)
        PD3D_RETURN(D3DERR_INVALIDCALL);
    // The size is that of one array row, so the caller's pointer must cover a whole plane of four
    // floats.
    memcpy(m_clipPlanes[index], plane, sizeof(m_clipPlanes[index]));
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetClipPlane(u32 index, f32 *plane) {
    PD3D_ENTER("IDirect3DDevice9::GetClipPlane", index, plane);
    // The same limits as in SetClipPlane, so a plane that can't be set can't be read either.
    if (!plane || index >= Profile().caps.MaxUserClipPlanes || index >= PD3D_CLIP_PLANES)
        PD3D_RETURN(D3DERR_INVALIDCALL);
    memcpy(plane, m_clipPlanes[index], sizeof(m_clipPlanes[index]));
    PD3D_RETURN(D3D_OK);
}

// Checks the state number but not the value: any 32 bits are stored for a known state.
HRESULT CPd3dDevice::SetRenderState(D3DRENDERSTATETYPE state, u32 value) {
    PD3D_ENTER("IDirect3DDevice9::SetRenderState", state, value);
    // The lookup needs somewhere to write the default. Only its true or false result matters here.
    u32 unused;
    if (!Pd3dRenderStateDefault(state, &unused)) PD3D_RETURN(D3DERR_INVALIDCALL);
    m_renderStates[state] = value;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetRenderState(D3DRENDERSTATETYPE state, u32 *value) {
    PD3D_ENTER("IDirect3DDevice9::GetRenderState", state, value);
    u32 unused;
    // The null test stands first, and the state is looked up before it indexes the array.
    if (!value || !Pd3dRenderStateDefault(state, &unused)) PD3D_RETURN(D3DERR_INVALIDCALL);
    *value = m_renderStates[state];
    PD3D_RETURN(D3D_OK);
}

// Binds a texture to a sampler. A null data pointer skips the ownership and pool checks and
// empties the slot.
HRESULT CPd3dDevice::SetTexture(u32 sampler, IDirect3DBaseTexture9 *texture) {
    PD3D_ENTER("IDirect3DDevice9::SetTexture", sampler, texture);
    CPd3dTextureData *data = Pd3dFrom<CPd3dTextureData>(texture);
    if (!SamplerValid(sampler)) PD3D_RETURN(D3DERR_INVALIDCALL);
    // A texture must belong to this device, and the system-memory and scratch pools are refused
    // because Direct3D 9 can't sample from them. The check precedes the bind, so a refused call
    // leaves the old texture in place.
    if (data &&
        (data->m_device != this || data->m_pool == D3DPOOL_SYSTEMMEM || data->m_pool == D3DPOOL_SCRATCH))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    Pd3dBind(m_textures[sampler], data);
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetTexture(u32 sampler, IDirect3DBaseTexture9 **texture) {
    // Cleared before any check, so that a failing call or an empty sampler leaves the caller with
    // null and not a stale pointer.
    if (texture) *texture = nullptr;
    PD3D_ENTER("IDirect3DDevice9::GetTexture", sampler, texture);
    if (!texture || !SamplerValid(sampler)) PD3D_RETURN(D3DERR_INVALIDCALL);
    if (CPd3dTextureData *data = m_textures[sampler]) {
        // The caller receives a reference of its own and must release it, as COM requires.
        data->AddRefExternal();
        // The slot holds the base shared by both texture classes. The cast must go through the
        // actual class to reach the right interface pointer, and the kind tells which class it is.
        if (data->m_kind == PD3D_KIND_TEXTURE)
            *texture = static_cast<CPd3dTexture *>(data);
        else
            *texture = static_cast<CPd3dCubeTexture *>(data);
    }
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::SetTextureStageState(u32 stage, D3DTEXTURESTAGESTATETYPE type, u32 value) {
    PD3D_ENTER("IDirect3DDevice9::SetTextureStageState", stage, type, value);
    u32 unused;
    // The stage is tested first, then the type; both index m_stageStates, so neither test can be
    // left out.
    if (stage >= PD3D_STAGES || !Pd3dStageStateDefault(stage, type, &unused)) PD3D_RETURN(D3DERR_INVALIDCALL);
    m_stageStates[stage][type] = value;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetTextureStageState(u32 stage, D3DTEXTURESTAGESTATETYPE type, u32 *value) {
    PD3D_ENTER("IDirect3DDevice9::GetTextureStageState", stage, type, value);
    u32 unused;
    // An unknown type fails here just as it does in the setter, rather than returning an unused
    // array entry.
    if (!value || stage >= PD3D_STAGES || !Pd3dStageStateDefault(stage, type, &unused))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    *value = m_stageStates[stage][type];
    PD3D_RETURN(D3D_OK);
}

// Stores a sampler state without checking the value, so a reader of m_samplerStates has to cope
// with values outside the enums.
HRESULT CPd3dDevice::SetSamplerState(u32 sampler, D3DSAMPLERSTATETYPE type, u32 value) {
    PD3D_ENTER("IDirect3DDevice9::SetSamplerState", sampler, type, value);
    u32 unused;
    if (!SamplerValid(sampler) || !Pd3dSamplerStateDefault(type, &unused)) PD3D_RETURN(D3DERR_INVALIDCALL);
    m_samplerStates[sampler][type] = value;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetSamplerState(u32 sampler, D3DSAMPLERSTATETYPE type, u32 *value) {
    PD3D_ENTER("IDirect3DDevice9::GetSamplerState", sampler, type, value);
    u32 unused;
    // All three conditions must hold before the array is read; on failure *value is not written.
    if (!value || !SamplerValid(sampler) || !Pd3dSamplerStateDefault(type, &unused))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    *value = m_samplerStates[sampler][type];
    PD3D_RETURN(D3D_OK);
}

// Makes a declaration the current vertex layout. One from another device is refused before
// anything changes.
HRESULT CPd3dDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9 *declaration) {
    PD3D_ENTER("IDirect3DDevice9::SetVertexDeclaration", declaration);
    CPd3dDeclaration *decl = Pd3dFrom<CPd3dDeclaration>(declaration);
    if (decl && decl->m_device != this) PD3D_RETURN(D3DERR_INVALIDCALL);
    Pd3dBind(m_declaration, decl);
    // A declaration overrides the FVF code. Clearing it here keeps at most one of the two in
    // force, and this also happens when the declaration is null.
    m_fvf = 0;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9 **declaration) {
    if (declaration) *declaration = nullptr;
    PD3D_ENTER("IDirect3DDevice9::GetVertexDeclaration", declaration);
    if (!declaration) PD3D_RETURN(D3DERR_INVALIDCALL);
    // With no declaration bound, as after SetFVF, the call still succeeds and returns null.
    if (m_declaration) {
        m_declaration->AddRefExternal();
        *declaration = m_declaration;
    }
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::SetFVF(u32 fvf) {
    PD3D_ENTER("IDirect3DDevice9::SetFVF", fvf);
    // A code for which no vertex size can be worked out is refused. Zero skips the test and simply
    // clears the layout.
    if (fvf && !Pd3dFvfVertexBytes(fvf)) PD3D_RETURN(D3DERR_INVALIDCALL);
    // The counterpart of the reset in SetVertexDeclaration: the old declaration must go, or two
    // layouts would be in force at once.
    Pd3dBind(m_declaration, (CPd3dDeclaration *)nullptr);
    m_fvf = fvf;
    PD3D_RETURN(D3D_OK);
}

// Yields 0 while a declaration is in use, since SetVertexDeclaration resets the code.
HRESULT CPd3dDevice::GetFVF(u32 *fvf) {
    PD3D_ENTER("IDirect3DDevice9::GetFVF", fvf);
    if (!fvf) PD3D_RETURN(D3DERR_INVALIDCALL);
    *fvf = m_fvf;
    PD3D_RETURN(D3D_OK);
}

// Binds a vertex buffer with its byte offset and stride to a stream. The stride isn't compared
// with the vertex layout here, as the layout may still change before a draw.
HRESULT CPd3dDevice::SetStreamSource(u32 stream, IDirect3DVertexBuffer9 *buffer, u32 offset, u32 stride) {
    PD3D_ENTER("IDirect3DDevice9::SetStreamSource", stream, buffer, offset, stride);
    CPd3dBuffer *data = Pd3dFrom<CPd3dBuffer>(buffer);
    const D3DCAPS9 &caps = Profile().caps;
    // The offset must be a multiple of 4: 12 & 3 is 0 and passes, 14 & 3 is 2 and fails.
    if (stream >= PD3D_STREAMS || stream >= caps.MaxStreams || stride > caps.MaxStreamStride || (offset & 3))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    // An offset equal to the buffer size is still accepted; it leaves no bytes to read.
    if (data && (data->m_device != this || offset > data->m_bytes.size())) PD3D_RETURN(D3DERR_INVALIDCALL);
    Pd3dBind(m_streams[stream].buffer, data);
    // Without a buffer the offset and stride are stored as 0, whatever was passed, so an empty
    // stream reads back uniformly.
    m_streams[stream].offset = data ? offset : 0;
    m_streams[stream].stride = data ? stride : 0;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetStreamSource(u32 stream, IDirect3DVertexBuffer9 **buffer, u32 *offset, u32 *stride) {
    if (buffer) *buffer = nullptr;
    PD3D_ENTER("IDirect3DDevice9::GetStreamSource", stream, buffer, offset, stride);
    // All three output pointers are required. The stream is tested only against the array size,
    // not against the profile's MaxStreams.
    if (!buffer || !offset || !stride || stream >= PD3D_STREAMS) PD3D_RETURN(D3DERR_INVALIDCALL);
    const Stream &s = m_streams[stream];
    // An empty stream succeeds with a null buffer and the stored offset and stride.
    if (s.buffer) {
        s.buffer->AddRefExternal();
        *buffer = static_cast<CPd3dVertexBuffer *>(s.buffer);
    }
    *offset = s.offset;
    *stride = s.stride;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::SetIndices(IDirect3DIndexBuffer9 *buffer) {
    PD3D_ENTER("IDirect3DDevice9::SetIndices", buffer);
    CPd3dBuffer *data = Pd3dFrom<CPd3dBuffer>(buffer);
    // A buffer of another device is refused; null passes and unbinds the index buffer.
    if (data && data->m_device != this) PD3D_RETURN(D3DERR_INVALIDCALL);
    Pd3dBind(m_indices, data);
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetIndices(IDirect3DIndexBuffer9 **buffer) {
    if (buffer) *buffer = nullptr;
    PD3D_ENTER("IDirect3DDevice9::GetIndices", buffer);
    if (!buffer) PD3D_RETURN(D3DERR_INVALIDCALL);
    // The member has the common buffer type. The cast to the index buffer class holds because
    // SetIndices accepts nothing but index buffer interfaces.
    if (m_indices) {
        m_indices->AddRefExternal();
        *buffer = static_cast<CPd3dIndexBuffer *>(m_indices);
    }
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::SetVertexShader(IDirect3DVertexShader9 *shader) {
    PD3D_ENTER("IDirect3DDevice9::SetVertexShader", shader);
    // The interface is converted through the vertex shader class, then kept as the base that both
    // shader kinds share. GetVertexShader relies on this when it casts back.
    CPd3dShaderData *data = Pd3dFrom<CPd3dVertexShader>(shader);
    if (data && data->m_device != this) PD3D_RETURN(D3DERR_INVALIDCALL);
    // Null selects fixed-function vertex processing, as Direct3D 9 defines it.
    Pd3dBind(m_vertexShader, data);
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetVertexShader(IDirect3DVertexShader9 **shader) {
    if (shader) *shader = nullptr;
    PD3D_ENTER("IDirect3DDevice9::GetVertexShader", shader);
    if (!shader) PD3D_RETURN(D3DERR_INVALIDCALL);
    // No shader bound is a normal result: D3D_OK with a null pointer.
    if (m_vertexShader) {
        m_vertexShader->AddRefExternal();
        *shader = static_cast<CPd3dVertexShader *>(m_vertexShader);
    }
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::SetPixelShader(IDirect3DPixelShader9 *shader) {
    PD3D_ENTER("IDirect3DDevice9::SetPixelShader", shader);
    // Goes through the pixel shader class for the same reason as in SetVertexShader, so that the
    // cast in GetPixelShader is valid.
    CPd3dShaderData *data = Pd3dFrom<CPd3dPixelShader>(shader);
    if (data && data->m_device != this) PD3D_RETURN(D3DERR_INVALIDCALL);
    Pd3dBind(m_pixelShader, data);
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetPixelShader(IDirect3DPixelShader9 **shader) {
    if (shader) *shader = nullptr;
    PD3D_ENTER("IDirect3DDevice9::GetPixelShader", shader);
    if (!shader) PD3D_RETURN(D3DERR_INVALIDCALL);
    // The reference is added only when there is a shader to return.
    if (m_pixelShader) {
        m_pixelShader->AddRefExternal();
        *shader = static_cast<CPd3dPixelShader *>(m_pixelShader);
    }
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::SetVertexShaderConstantF(u32 start, const f32 *data, u32 count) {
    PD3D_ENTER("IDirect3DDevice9::SetVertexShaderConstantF", start, data, count);
    // The sum is made in 64 bits. In 32 bits a start of 0xFFFFFFFF with a count of 2 would wrap to
    // 1 and pass the test.
    if (!data || (u64)start + count > VertexShaderConstants()) PD3D_RETURN(D3DERR_INVALIDCALL);
    // A register is four floats, or 16 bytes: start 2 and count 3 fill floats 8 to 19, 48 bytes in
    // all. A count of 0 succeeds without copying, though the data pointer must still not be null.
    if (count) memcpy(m_vsConstants.data() + (size_t)start * 4, data, (size_t)count * 16);
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetVertexShaderConstantF(u32 start, f32 *data, u32 count) {
    PD3D_ENTER("IDirect3DDevice9::GetVertexShaderConstantF", start, data, count);
    // Uses the same range test as the setter, so a range that runs past the last register is
    // refused whole, not shortened.
    if (!data || (u64)start + count > VertexShaderConstants()) PD3D_RETURN(D3DERR_INVALIDCALL);
    if (count) memcpy(data, m_vsConstants.data() + (size_t)start * 4, (size_t)count * 16);
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::SetPixelShaderConstantF(u32 start, const f32 *data, u32 count) {
    PD3D_ENTER("IDirect3DDevice9::SetPixelShaderConstantF", start, data, count);
    // Pixel shader registers have their own limit and their own array; otherwise the rules are
    // those of the vertex shader constants.
    if (!data || (u64)start + count > PixelShaderConstants()) PD3D_RETURN(D3DERR_INVALIDCALL);
    if (count) memcpy(m_psConstants.data() + (size_t)start * 4, data, (size_t)count * 16);
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetPixelShaderConstantF(u32 start, f32 *data, u32 count) {
    PD3D_ENTER("IDirect3DDevice9::GetPixelShaderConstantF", start, data, count);
    if (!data || (u64)start + count > PixelShaderConstants()) PD3D_RETURN(D3DERR_INVALIDCALL);
    // The caller's array must have room for count * 4 floats.
    if (count) memcpy(data, m_psConstants.data() + (size_t)start * 4, (size_t)count * 16);
    PD3D_RETURN(D3D_OK);
}
