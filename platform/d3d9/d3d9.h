// Stands in for the Direct3D 9 runtime: the interface calls the graphics back end makes, under the
// interface's public names and numbers (declared here from the public documentation), answered by a
// software device of our own. What the device can do (ids, capabilities, formats, multisampling, display
// modes, video memory) comes from an adapter profile (pd3dprofile.h); pd3dtest.h is its test control.
//
// Objects are reference counted: every Create and Get that hands out an object adds a reference, which
// Release gives back. Failures are results, never out-of-bounds accesses: bad arguments (an unknown
// format, a second lock, a lock or draw out of range) answer D3DERR_INVALIDCALL. Out-pointers of a
// failed Create are set to null. The runtime is used by one thread at a time, as the back end does.
#pragma once

#include "platform/d3d9/d3d9types.h"

struct IDirect3DDevice9;

struct IUnknown {
    // Answers E_NOINTERFACE for interfaces the object does not have.
    virtual HRESULT QueryInterface(const GUID &iid, void **object) = 0;
    virtual u32 AddRef() = 0;
    virtual u32 Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IDirect3DResource9 : IUnknown {
    // Managed resources only: other pools keep priority 0. Returns the previous priority.
    virtual u32 SetPriority(u32 priority) = 0;
    virtual u32 GetPriority() = 0;
    virtual void PreLoad() = 0;
    virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
    virtual HRESULT GetDesc(D3DSURFACE_DESC *desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT *locked, const RECT *rect, u32 flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    // Managed textures only: the number of top levels left out; returns the previous value.
    virtual u32 SetLOD(u32 lod) = 0;
    virtual u32 GetLOD() = 0;
    virtual u32 GetLevelCount() = 0;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(u32 level, D3DSURFACE_DESC *desc) = 0;
    virtual HRESULT GetSurfaceLevel(u32 level, IDirect3DSurface9 **surface) = 0;
    virtual HRESULT LockRect(u32 level, D3DLOCKED_RECT *locked, const RECT *rect, u32 flags) = 0;
    virtual HRESULT UnlockRect(u32 level) = 0;
    // Level-0 texels; null marks the whole texture.
    virtual HRESULT AddDirtyRect(const RECT *rect) = 0;
};

struct IDirect3DCubeTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(u32 level, D3DSURFACE_DESC *desc) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, u32 level, IDirect3DSurface9 **surface) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, u32 level, D3DLOCKED_RECT *locked, const RECT *rect,
                             u32 flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, u32 level) = 0;
    virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT *rect) = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    // size 0 locks from offset to the end.
    virtual HRESULT Lock(u32 offset, u32 size, void **data, u32 flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC *desc) = 0;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
    virtual HRESULT Lock(u32 offset, u32 size, void **data, u32 flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC *desc) = 0;
};

struct IDirect3DVertexDeclaration9 : IUnknown {
    // Elements including the end marker; with null elements only the count is given.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9 *elements, u32 *count) = 0;
};

// Shader objects keep the token stream they were made from (up to and including the end token).
struct IDirect3DVertexShader9 : IUnknown {
    // With null data only the byte count is given.
    virtual HRESULT GetFunction(void *data, u32 *bytes) = 0;
};
struct IDirect3DPixelShader9 : IUnknown {
    virtual HRESULT GetFunction(void *data, u32 *bytes) = 0;
};

struct IDirect3DDevice9 : IUnknown {
    // D3D_OK, D3DERR_DEVICELOST while the device is lost, D3DERR_DEVICENOTRESET once it can be reset.
    virtual HRESULT TestCooperativeLevel() = 0;
    // Fails with D3DERR_INVALIDCALL while a resource of the default pool or a reference to a back buffer
    // or the automatic depth surface lives; afterwards every state is at its default.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS *params) = 0;
    virtual HRESULT Present(const RECT *sourceRect, const RECT *destRect, HWND destWindow,
                            const void *dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(u32 swapChain, u32 index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9 **surface) = 0;
    virtual HRESULT GetDisplayMode(u32 swapChain, D3DDISPLAYMODE *mode) = 0;
    virtual HRESULT SetDialogBoxMode(i32 enable) = 0;
    virtual void SetGammaRamp(u32 swapChain, u32 flags, const D3DGAMMARAMP *ramp) = 0;
    virtual void GetGammaRamp(u32 swapChain, D3DGAMMARAMP *ramp) = 0;
    virtual HRESULT EvictManagedResources() = 0;

    // Resources. The shared handle must be null.
    virtual HRESULT CreateTexture(u32 width, u32 height, u32 levels, u32 usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9 **texture, void **sharedHandle) = 0;
    virtual HRESULT CreateCubeTexture(u32 edgeLength, u32 levels, u32 usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9 **texture, void **sharedHandle) = 0;
    virtual HRESULT CreateVertexBuffer(u32 length, u32 usage, u32 fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9 **buffer, void **sharedHandle) = 0;
    virtual HRESULT CreateIndexBuffer(u32 length, u32 usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9 **buffer, void **sharedHandle) = 0;
    virtual HRESULT CreateRenderTarget(u32 width, u32 height, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE multiSample, u32 multiSampleQuality, i32 lockable,
                                       IDirect3DSurface9 **surface, void **sharedHandle) = 0;
    virtual HRESULT CreateDepthStencilSurface(u32 width, u32 height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, u32 multiSampleQuality,
                                              i32 discard, IDirect3DSurface9 **surface,
                                              void **sharedHandle) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(u32 width, u32 height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9 **surface, void **sharedHandle) = 0;
    // System-memory texture into a default-pool texture of the same kind and format; copies the
    // source's dirty region of each level.
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture9 *source, IDirect3DBaseTexture9 *dest) = 0;
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9 *renderTarget, IDirect3DSurface9 *dest) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9 *source, const RECT *sourceRect, IDirect3DSurface9 *dest,
                                const RECT *destRect, D3DTEXTUREFILTERTYPE filter) = 0;

    // Targets and the frame.
    virtual HRESULT SetRenderTarget(u32 index, IDirect3DSurface9 *surface) = 0;
    virtual HRESULT GetRenderTarget(u32 index, IDirect3DSurface9 **surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9 *surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9 **surface) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(u32 count, const RECT *rects, u32 flags, D3DCOLOR color, f32 z, u32 stencil) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9 *viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9 *viewport) = 0;

    // States.
    virtual HRESULT SetMaterial(const D3DMATERIAL9 *material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9 *material) = 0;
    virtual HRESULT SetClipPlane(u32 index, const f32 *plane) = 0;
    virtual HRESULT GetClipPlane(u32 index, f32 *plane) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, u32 value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, u32 *value) = 0;
    virtual HRESULT SetTexture(u32 sampler, IDirect3DBaseTexture9 *texture) = 0;
    virtual HRESULT GetTexture(u32 sampler, IDirect3DBaseTexture9 **texture) = 0;
    virtual HRESULT SetTextureStageState(u32 stage, D3DTEXTURESTAGESTATETYPE type, u32 value) = 0;
    virtual HRESULT GetTextureStageState(u32 stage, D3DTEXTURESTAGESTATETYPE type, u32 *value) = 0;
    virtual HRESULT SetSamplerState(u32 sampler, D3DSAMPLERSTATETYPE type, u32 value) = 0;
    virtual HRESULT GetSamplerState(u32 sampler, D3DSAMPLERSTATETYPE type, u32 *value) = 0;

    // Vertex input and shaders.
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements,
                                            IDirect3DVertexDeclaration9 **declaration) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *declaration) = 0;
    virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9 **declaration) = 0;
    virtual HRESULT SetFVF(u32 fvf) = 0;
    virtual HRESULT GetFVF(u32 *fvf) = 0;
    virtual HRESULT SetStreamSource(u32 stream, IDirect3DVertexBuffer9 *buffer, u32 offset, u32 stride) = 0;
    virtual HRESULT GetStreamSource(u32 stream, IDirect3DVertexBuffer9 **buffer, u32 *offset,
                                    u32 *stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9 *buffer) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer9 **buffer) = 0;
    virtual HRESULT CreateVertexShader(const u32 *tokens, IDirect3DVertexShader9 **shader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9 *shader) = 0;
    virtual HRESULT GetVertexShader(IDirect3DVertexShader9 **shader) = 0;
    virtual HRESULT SetVertexShaderConstantF(u32 start, const f32 *data, u32 count) = 0;
    virtual HRESULT GetVertexShaderConstantF(u32 start, f32 *data, u32 count) = 0;
    virtual HRESULT CreatePixelShader(const u32 *tokens, IDirect3DPixelShader9 **shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9 *shader) = 0;
    virtual HRESULT GetPixelShader(IDirect3DPixelShader9 **shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(u32 start, const f32 *data, u32 count) = 0;
    virtual HRESULT GetPixelShaderConstantF(u32 start, f32 *data, u32 count) = 0;

    // Draws, inside BeginScene and EndScene, checked against the bound streams and indices.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, u32 startVertex, u32 primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, i32 baseVertexIndex, u32 minVertexIndex,
                                         u32 numVertices, u32 startIndex, u32 primitiveCount) = 0;
    // Leaves stream 0 unbound afterwards.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, u32 primitiveCount, const void *vertices,
                                    u32 stride) = 0;
};

struct IDirect3D9 : IUnknown {
    virtual u32 GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(u32 adapter, u32 flags, D3DADAPTER_IDENTIFIER9 *identifier) = 0;
    virtual u32 GetAdapterModeCount(u32 adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(u32 adapter, D3DFORMAT format, u32 mode,
                                     D3DDISPLAYMODE *displayMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(u32 adapter, D3DDISPLAYMODE *displayMode) = 0;
    // D3D_OK or D3DERR_NOTAVAILABLE for a well-formed question.
    virtual HRESULT CheckDeviceFormat(u32 adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, u32 usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(u32 adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                               i32 windowed, D3DMULTISAMPLE_TYPE multiSample,
                                               u32 *qualityLevels) = 0;
    virtual HRESULT CheckDepthStencilMatch(u32 adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(u32 adapter, D3DDEVTYPE type, D3DCAPS9 *caps) = 0;
    virtual HRESULT CreateDevice(u32 adapter, D3DDEVTYPE type, HWND focusWindow, u32 behaviorFlags,
                                 D3DPRESENT_PARAMETERS *params, IDirect3DDevice9 **device) = 0;
};

// The runtime's entry: null unless sdkVersion is D3D_SDK_VERSION. Callers bind it by name through
// pd3dsys.h, as the program finds the runtime at run time.
IDirect3D9 *Direct3DCreate9(u32 sdkVersion);
using PFN_Direct3DCreate9 = IDirect3D9 *(*)(u32 sdkVersion);
