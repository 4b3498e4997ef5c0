// Inside of the Direct3D stand-in: the object model shared by its files.
//
// Every object is a CPd3dObject with two reference counts: the program's (AddRef and Release) and the
// device's own (bindings such as SetTexture, and the swap chain holding its buffers). An object lives
// while either count is above 0. An object of a device holds one reference to its device while the program
// holds any reference to the object, so the device lives as long as the program can reach one of its
// objects. Each device keeps a list of its objects; a global census counts them per kind and pool.
//
// Every interface method starts with PD3D_ENTER (or PD3D_TRACE for methods without a result), which counts
// the call, logs it with its arguments when the log is on, raises the exception the test control asked for
// and answers an injected result without doing anything else.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dformat.h"
#include "platform/d3d9/pd3dprofile.h"
#include "platform/d3d9/pd3dtest.h"
#include "platform/d3d9/pd3dtoken.h"

#include <memory>
#include <string>
#include <vector>

enum : u32 {
    PD3D_KIND_FACTORY,
    PD3D_KIND_DEVICE,
    PD3D_KIND_SURFACE,
    PD3D_KIND_TEXTURE,
    PD3D_KIND_CUBE_TEXTURE,
    PD3D_KIND_VERTEX_BUFFER,
    PD3D_KIND_INDEX_BUFFER,
    PD3D_KIND_DECLARATION,
    PD3D_KIND_VERTEX_SHADER,
    PD3D_KIND_PIXEL_SHADER,
    PD3D_KIND_DIRECTDRAW,
    PD3D_KIND_DXDIAG,
    PD3D_KINDS,
};
constexpr D3DPOOL PD3D_NO_POOL = 4;

// Limits of the device's state arrays.
constexpr u32 PD3D_RENDER_STATES = 210;
constexpr u32 PD3D_STAGES = 8;
constexpr u32 PD3D_STAGE_STATES = 33;
constexpr u32 PD3D_SAMPLERS = 16;
constexpr u32 PD3D_SAMPLER_STATES = 14;
constexpr u32 PD3D_STREAMS = 16;
constexpr u32 PD3D_RENDER_TARGETS = 4;
constexpr u32 PD3D_CLIP_PLANES = 32;

class CPd3dDevice;

class CPd3dObject {
public:
    // counted: made by the program, so counted per pool in the census.
    CPd3dObject(u32 kind, CPd3dDevice *device, D3DPOOL pool, bool counted);
    virtual ~CPd3dObject();
    CPd3dObject(const CPd3dObject &) = delete;
    CPd3dObject &operator=(const CPd3dObject &) = delete;

    virtual u32 AddRefExternal();
    virtual u32 ReleaseExternal();
    virtual void AddBindRef();
    virtual void ReleaseBindRef();
    // "texture#3": the kind and a serial number counted per process.
    std::string Name() const;
    // Charges default-pool bytes to the device's adapter; false when the video memory is used up.
    bool ChargeVideoMemory(u64 bytes);

    u32 m_kind;
    u32 m_serial;
    D3DPOOL m_pool;
    bool m_counted;
    u32 m_refs = 0;
    u32 m_bindRefs = 0;
    CPd3dDevice *m_device;
    u32 m_adapter = 0;
    u64 m_videoBytes = 0;
    CPd3dObject *m_prev = nullptr;
    CPd3dObject *m_next = nullptr;

protected:
    // Deletes the object once neither count holds it.
    void DestroyIfUnused();
};

// The object behind an interface pointer of this runtime (null for null).
template <typename T> T *Pd3dFrom(IUnknown *object) {
    return object ? dynamic_cast<T *>(object) : nullptr;
}

// Replaces a binding, keeping the device's references right.
template <typename T> void Pd3dBind(T *&slot, T *object) {
    if (object) object->AddBindRef();
    T *old = slot;
    slot = object;
    if (old) old->ReleaseBindRef();
}

#define PD3D_UNKNOWN_METHODS                                                                                 \
    HRESULT QueryInterface(const GUID &iid, void **object) override {                                        \
        if (object) *object = nullptr;                                                                       \
        return E_NOINTERFACE;                                                                                \
    }                                                                                                        \
    u32 AddRef() override {                                                                                  \
        return AddRefExternal();                                                                             \
    }                                                                                                        \
    u32 Release() override {                                                                                 \
        return ReleaseExternal();                                                                            \
    }

// Video memory of the default pool per adapter (bytes in use).
u64 &Pd3dVideoMemoryUsed(u32 adapter);

// Calls.
u32 Pd3dRegisterMethod(const char *name);
class CPd3dTrace {
public:
    explicit CPd3dTrace(u32 method);
    ~CPd3dTrace();
    bool Logging() const { return m_logging; }
    void SetArgs(std::string args) { m_args = std::move(args); }
    bool Injected() const { return m_injected; }
    HRESULT Injection() { return Finish(m_result); }
    HRESULT Finish(HRESULT result);

private:
    u32 m_method;
    bool m_logging;
    bool m_injected = false;
    bool m_finished = false;
    HRESULT m_result = D3D_OK;
    std::string m_args;
};

// Arguments as the log writes them.
void Pd3dArg(std::string &out, u32 value);
void Pd3dArg(std::string &out, i32 value);
void Pd3dArg(std::string &out, f32 value);
void Pd3dArg(std::string &out, IUnknown *object);
void Pd3dArg(std::string &out, const RECT *rect);
void Pd3dArg(std::string &out, const D3DVIEWPORT9 *viewport);
void Pd3dArg(std::string &out, const D3DPRESENT_PARAMETERS *params);
void Pd3dArg(std::string &out, const void *pointer);
inline std::string Pd3dArgs() {
    return std::string();
}
template <typename First, typename... Rest> std::string Pd3dArgs(const First &first, const Rest &...rest) {
    std::string out;
    Pd3dArg(out, first);
    ((out += ", ", Pd3dArg(out, rest)), ...);
    return out;
}

#define PD3D_TRACE(name, ...)                                                                                \
    static const u32 s_pd3dMethod = Pd3dRegisterMethod(name);                                                \
    CPd3dTrace pd3dTrace(s_pd3dMethod);                                                                      \
    if (pd3dTrace.Logging()) pd3dTrace.SetArgs(Pd3dArgs(__VA_ARGS__))
#define PD3D_ENTER(name, ...)                                                                                \
    PD3D_TRACE(name, __VA_ARGS__);                                                                           \
    if (pd3dTrace.Injected()) return pd3dTrace.Injection()
#define PD3D_RETURN(result) return pd3dTrace.Finish(result)

// The exception the test control raises inside a call.
struct CPd3dException {};

// Surfaces: a surface of its own or one level of one face of a texture.
constexpr u32 PD3D_SURFACE_LOCKABLE = 0x1;    // the program may lock it
constexpr u32 PD3D_SURFACE_BACK_BUFFER = 0x2; // a swap chain's back buffer
constexpr u32 PD3D_SURFACE_SWAP_CHAIN = 0x4;  // owned by a swap chain (back buffer or automatic depth)
constexpr u32 PD3D_SURFACE_OFFSCREEN = 0x8;   // an offscreen plain surface

class CPd3dTextureData;

class CPd3dSurface final : public IDirect3DSurface9, public CPd3dObject {
public:
    CPd3dSurface(CPd3dDevice *device, const D3DSURFACE_DESC &desc, u32 flags, CPd3dTextureData *container,
                 u32 face, u32 level, bool counted);
    ~CPd3dSurface() override;

    PD3D_UNKNOWN_METHODS
    u32 SetPriority(u32 priority) override;
    u32 GetPriority() override;
    void PreLoad() override;
    D3DRESOURCETYPE GetType() override;
    HRESULT GetDesc(D3DSURFACE_DESC *desc) override;
    HRESULT LockRect(D3DLOCKED_RECT *locked, const RECT *rect, u32 flags) override;
    HRESULT UnlockRect() override;

    // A surface of a texture counts its references, the device's included, on the texture.
    u32 AddRefExternal() override;
    u32 ReleaseExternal() override;
    void AddBindRef() override;
    void ReleaseBindRef() override;

    // Lock checks shared with the textures' LockRect.
    HRESULT Lock(D3DLOCKED_RECT *locked, const RECT *rect, u32 flags);
    HRESULT Unlock();
    bool IsRenderTarget() const { return m_desc.Usage & D3DUSAGE_RENDERTARGET; }
    bool IsDepthStencil() const { return m_desc.Usage & D3DUSAGE_DEPTHSTENCIL; }
    u8 *Pixel(u32 x, u32 y) { return m_bits.data() + (size_t)y * m_pitch + (size_t)x * (m_info->bits / 8); }
    // Whole rectangle of the surface.
    RECT Bounds() const { return {0, 0, (i32)m_desc.Width, (i32)m_desc.Height}; }

    D3DSURFACE_DESC m_desc;
    const Pd3dFormatInfo *m_info;
    u32 m_flags;
    CPd3dTextureData *m_container;
    u32 m_face;
    u32 m_level;
    std::vector<u8> m_bits;
    u32 m_pitch;
    bool m_locked = false;
    u32 m_lockFlags = 0;
    RECT m_lockRect = {};
    // Counts writes (locks for writing, copies, clears, draws); the sampling shadow is rebuilt when it
    // was made at an older count.
    u64 m_stamp = 1;
    u64 m_shadowStamp = 0;
    std::vector<u32> m_shadow;
    // The shadow's channels as floats (blue, green, red, alpha per texel, each byte / 255) for the drawing's
    // specialised roads, made for small textures when first drawn with, at m_floatStamp.
    u64 m_floatStamp = 0;
    std::vector<f32> m_floatShadow;
    // The shadow's texels as the sampler reads them (red, green, blue, alpha per texel, signed formats
    // signed) for translated pixel programs, made when first sampled by one, at m_sampleFloatStamp.
    u64 m_sampleFloatStamp = 0;
    std::vector<f32> m_sampleFloats;
};

// Textures and cube textures: faces x levels of surfaces.
class CPd3dTextureData : public CPd3dObject {
public:
    CPd3dTextureData(u32 kind, CPd3dDevice *device, u32 faces, u32 width, u32 height, u32 levels, u32 usage,
                     D3DFORMAT format, D3DPOOL pool);
    ~CPd3dTextureData() override;

    CPd3dSurface *Surface(u32 face, u32 level) const { return m_surfaces[face * m_levels + level].get(); }
    u64 Bytes() const;
    bool Lockable() const;
    HRESULT LevelDesc(u32 level, D3DSURFACE_DESC *desc);
    HRESULT GetSurface(u32 face, u32 level, IDirect3DSurface9 **surface);
    HRESULT LockLevel(u32 face, u32 level, D3DLOCKED_RECT *locked, const RECT *rect, u32 flags);
    HRESULT UnlockLevel(u32 face, u32 level);
    HRESULT AddDirty(u32 face, const RECT *rect);
    // A rectangle of a level in level-0 texels, added to the face's dirty region.
    void MarkDirty(u32 face, u32 level, const RECT &rect);
    u32 SetLodValue(u32 lod);
    u32 SetPriorityValue(u32 priority);

    u32 m_faces;
    u32 m_width;
    u32 m_height;
    u32 m_levels;
    u32 m_usage;
    D3DFORMAT m_format;
    u32 m_lod = 0;
    u32 m_priority = 0;
    RECT m_dirty[6] = {};                                  // level-0 texels; empty: nothing dirty
    std::vector<std::unique_ptr<CPd3dSurface>> m_surfaces; // face * levels + level
};

class CPd3dTexture final : public IDirect3DTexture9, public CPd3dTextureData {
public:
    using CPd3dTextureData::CPd3dTextureData;
    PD3D_UNKNOWN_METHODS
    u32 SetPriority(u32 priority) override;
    u32 GetPriority() override;
    void PreLoad() override;
    D3DRESOURCETYPE GetType() override;
    u32 SetLOD(u32 lod) override;
    u32 GetLOD() override;
    u32 GetLevelCount() override;
    HRESULT GetLevelDesc(u32 level, D3DSURFACE_DESC *desc) override;
    HRESULT GetSurfaceLevel(u32 level, IDirect3DSurface9 **surface) override;
    HRESULT LockRect(u32 level, D3DLOCKED_RECT *locked, const RECT *rect, u32 flags) override;
    HRESULT UnlockRect(u32 level) override;
    HRESULT AddDirtyRect(const RECT *rect) override;
};

class CPd3dCubeTexture final : public IDirect3DCubeTexture9, public CPd3dTextureData {
public:
    using CPd3dTextureData::CPd3dTextureData;
    PD3D_UNKNOWN_METHODS
    u32 SetPriority(u32 priority) override;
    u32 GetPriority() override;
    void PreLoad() override;
    D3DRESOURCETYPE GetType() override;
    u32 SetLOD(u32 lod) override;
    u32 GetLOD() override;
    u32 GetLevelCount() override;
    HRESULT GetLevelDesc(u32 level, D3DSURFACE_DESC *desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, u32 level, IDirect3DSurface9 **surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, u32 level, D3DLOCKED_RECT *locked, const RECT *rect,
                     u32 flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, u32 level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT *rect) override;
};

// Vertex and index buffers.
class CPd3dBuffer : public CPd3dObject {
public:
    CPd3dBuffer(u32 kind, CPd3dDevice *device, u32 length, u32 usage, D3DFORMAT format, u32 fvf,
                D3DPOOL pool);
    HRESULT LockBytes(u32 offset, u32 size, void **data, u32 flags);
    HRESULT UnlockBytes();

    std::vector<u8> m_bytes;
    u32 m_usage;
    D3DFORMAT m_format; // D3DFMT_VERTEXDATA, D3DFMT_INDEX16 or D3DFMT_INDEX32
    u32 m_fvf;
    bool m_locked = false;
};

// The two buffer kinds differ only in their interface and description.
template <typename Interface, typename Desc> class TPd3dBuffer final : public Interface, public CPd3dBuffer {
public:
    using CPd3dBuffer::CPd3dBuffer;
    PD3D_UNKNOWN_METHODS
    u32 SetPriority(u32 priority) override;
    u32 GetPriority() override;
    void PreLoad() override;
    D3DRESOURCETYPE GetType() override;
    HRESULT Lock(u32 offset, u32 size, void **data, u32 flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(Desc *desc) override;
};
using CPd3dVertexBuffer = TPd3dBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using CPd3dIndexBuffer = TPd3dBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;
extern template class TPd3dBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
extern template class TPd3dBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// Vertex declarations, and the flexible vertex formats they stand in for.
class CPd3dDeclaration final : public IDirect3DVertexDeclaration9, public CPd3dObject {
public:
    CPd3dDeclaration(CPd3dDevice *device, std::vector<D3DVERTEXELEMENT9> elements);
    PD3D_UNKNOWN_METHODS
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 *elements, u32 *count) override;

    std::vector<D3DVERTEXELEMENT9> m_elements; // with the end marker
    u32 m_streamBytes[PD3D_STREAMS] = {};      // bytes a vertex reads from each stream
    u32 m_streamMask = 0;                      // streams read
};
// Bytes of one vertex of a flexible vertex format; 0 for a malformed one.
u32 Pd3dFvfVertexBytes(u32 fvf);
// The blend values (weights, the last one the indices with a LASTBETA flag) after the position of XYZB1 to
// XYZB5: 1 to 5, the position codes running 6, 8, .. 14.
inline u32 Pd3dFvfBetas(u32 fvf) {
    return ((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZRHW) / 2;
}
// Bytes of an element type; 0 for an unknown one.
u32 Pd3dDeclTypeBytes(u8 type);

// A pixel program translated into operations on four components at once (see pd3dpsprog.cpp); null for the
// programs the translation does not take, which the interpreter runs.
struct Pd3dPsCode;
struct Pd3dPsCodeDeleter {
    void operator()(Pd3dPsCode *code) const;
};
using Pd3dPsCodePtr = std::unique_ptr<Pd3dPsCode, Pd3dPsCodeDeleter>;
Pd3dPsCodePtr Pd3dPsTranslate(const Pd3dProgram &program);

// Shader objects keep their tokens.
class CPd3dShaderData : public CPd3dObject {
public:
    CPd3dShaderData(u32 kind, CPd3dDevice *device, std::vector<u32> tokens);
    HRESULT Function(void *data, u32 *bytes);

    std::vector<u32> m_tokens;
    // Decoded once at creation; programs of later versions (which software vertex processing or the
    // adapter's version accept) are kept but not run.
    Pd3dProgram m_program = {};
    bool m_runnable = false;
    u32 m_texSets = 0;      // pixel programs: the texture coordinate sets they read (Pd3dPixelProgramTexSets)
    Pd3dPsCodePtr m_psCode; // runnable pixel programs: their translation, when they have one
};

class CPd3dVertexShader final : public IDirect3DVertexShader9, public CPd3dShaderData {
public:
    using CPd3dShaderData::CPd3dShaderData;
    PD3D_UNKNOWN_METHODS
    HRESULT GetFunction(void *data, u32 *bytes) override;
};

class CPd3dPixelShader final : public IDirect3DPixelShader9, public CPd3dShaderData {
public:
    using CPd3dShaderData::CPd3dShaderData;
    PD3D_UNKNOWN_METHODS
    HRESULT GetFunction(void *data, u32 *bytes) override;
};

// The factory (IDirect3D9) with its copy of the profile.
class CPd3dFactory final : public IDirect3D9, public CPd3dObject {
public:
    explicit CPd3dFactory(Pd3dProfile profile);
    PD3D_UNKNOWN_METHODS
    u32 GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(u32 adapter, u32 flags, D3DADAPTER_IDENTIFIER9 *identifier) override;
    u32 GetAdapterModeCount(u32 adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(u32 adapter, D3DFORMAT format, u32 mode, D3DDISPLAYMODE *displayMode) override;
    HRESULT GetAdapterDisplayMode(u32 adapter, D3DDISPLAYMODE *displayMode) override;
    HRESULT CheckDeviceFormat(u32 adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, u32 usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(u32 adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, i32 windowed,
                                       D3DMULTISAMPLE_TYPE multiSample, u32 *qualityLevels) override;
    HRESULT CheckDepthStencilMatch(u32 adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(u32 adapter, D3DDEVTYPE type, D3DCAPS9 *caps) override;
    HRESULT CreateDevice(u32 adapter, D3DDEVTYPE type, HWND focusWindow, u32 behaviorFlags,
                         D3DPRESENT_PARAMETERS *params, IDirect3DDevice9 **device) override;

    const Pd3dAdapterProfile *Adapter(u32 adapter) const;
    // Whether a multisample type and quality may be used for surfaces of the format.
    bool MultiSampleUsable(u32 adapter, D3DFORMAT format, D3DMULTISAMPLE_TYPE type, u32 quality) const;
    // Checks presentation parameters and fills in what they leave to the runtime.
    HRESULT CheckPresentParams(u32 adapter, const D3DPRESENT_PARAMETERS &params, HWND focusWindow,
                               D3DPRESENT_PARAMETERS *checked) const;

    Pd3dProfile m_profile;
};

bool Pd3dHasFormat(const std::vector<D3DFORMAT> &formats, D3DFORMAT format);
// The display format of a back-buffer format (alpha dropped); D3DFMT_UNKNOWN for other formats.
D3DFORMAT Pd3dDisplayFormatOf(D3DFORMAT format);

// A swap chain: its back buffers and the automatic depth surface.
class CPd3dSwapChain {
public:
    CPd3dSwapChain(CPd3dDevice *device, const D3DPRESENT_PARAMETERS &params);
    ~CPd3dSwapChain();
    // Makes the buffers: D3D_OK or D3DERR_OUTOFVIDEOMEMORY.
    HRESULT Create();
    // Whether the program holds a reference to one of the buffers.
    bool Referenced() const;

    CPd3dDevice *m_device;
    D3DPRESENT_PARAMETERS m_params;
    std::vector<CPd3dSurface *> m_backBuffers;
    CPd3dSurface *m_depth = nullptr;
};

// What a checked draw hands on.
struct Pd3dDraw {
    D3DPRIMITIVETYPE type;
    u32 primitiveCount;
    u32 vertexCount; // vertices (or indices) the primitives read
    bool indexed;
    i32 baseVertex;  // indexed: added to every index
    u32 startVertex; // not indexed: first vertex
    u32 startIndex;
    u32 minIndex;
    u32 numVertices;
    const u8 *userVertices; // DrawPrimitiveUP: the program's vertices, with their stride
    u32 userStride;
};
// Records a checked draw for the render target: its vertices are processed now, its pixels drawn by
// Pd3dFlushDraws.
void Pd3dRasterize(CPd3dDevice *device, const Pd3dDraw &draw);

// What the pixel stage reads of the device's state. A draw waiting for its tiles keeps a copy of it as it was
// at the draw call (the objects it names cannot change or go before the draw is drawn: every lock, copy and
// destruction of a surface, texture or pixel program draws the waiting draws first).
struct Pd3dPixelState {
    u32 m_renderStates[PD3D_RENDER_STATES];
    u32 m_stageStates[PD3D_STAGES][PD3D_STAGE_STATES];
    u32 m_samplerStates[PD3D_SAMPLERS][PD3D_SAMPLER_STATES];
    CPd3dTextureData *m_textures[PD3D_SAMPLERS] = {};
    CPd3dShaderData *m_pixelShader = nullptr;
    std::vector<f32> m_psConstants;
};

// The draws of a device that wait for their tiles: a draw's vertices are processed at the call, its pixels
// later, all waiting draws at once, each screen tile by one raster thread in the order of the calls.
struct Pd3dPendingDraws;
struct Pd3dPendingDeleter {
    void operator()(Pd3dPendingDraws *pending) const;
};
// Draws every waiting draw of the device and returns when all their tiles are done. Whatever reads or writes
// a surface, a texture or a pixel program outside a draw calls it first (locks, copies, clears, read-backs,
// presents, destruction), so that it sees every earlier draw whole.
void Pd3dFlushDraws(CPd3dDevice *device);
// The same, only when a waiting draw writes the surface or, for a caller that changes the surface (`write`),
// samples the texture it belongs to: reads and writes of what no waiting draw touches leave them waiting.
void Pd3dFlushDrawsFor(CPd3dSurface *surface, bool write);
// Likewise for a texture: when a waiting draw samples it or writes one of its levels.
void Pd3dFlushDrawsFor(CPd3dTextureData *texture);

enum : u32 {
    PD3D_DEVICE_OK,
    PD3D_DEVICE_LOST,
    PD3D_DEVICE_NOT_RESET,
};

struct PwBitmapRec; // the window stand-in's bitmap

class CPd3dDevice final : public IDirect3DDevice9, public CPd3dObject, public Pd3dPixelState {
public:
    CPd3dDevice(CPd3dFactory *factory, u32 adapter, HWND focusWindow, u32 behaviorFlags);
    ~CPd3dDevice() override;
    // Builds the swap chain and the default state.
    HRESULT Init(const D3DPRESENT_PARAMETERS &params);

    PD3D_UNKNOWN_METHODS

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS *params) override;
    HRESULT Present(const RECT *sourceRect, const RECT *destRect, HWND destWindow,
                    const void *dirtyRegion) override;
    HRESULT GetBackBuffer(u32 swapChain, u32 index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9 **surface) override;
    HRESULT GetDisplayMode(u32 swapChain, D3DDISPLAYMODE *mode) override;
    HRESULT SetDialogBoxMode(i32 enable) override;
    void SetGammaRamp(u32 swapChain, u32 flags, const D3DGAMMARAMP *ramp) override;
    void GetGammaRamp(u32 swapChain, D3DGAMMARAMP *ramp) override;
    HRESULT EvictManagedResources() override;

    HRESULT CreateTexture(u32 width, u32 height, u32 levels, u32 usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9 **texture, void **sharedHandle) override;
    HRESULT CreateCubeTexture(u32 edgeLength, u32 levels, u32 usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9 **texture, void **sharedHandle) override;
    HRESULT CreateVertexBuffer(u32 length, u32 usage, u32 fvf, D3DPOOL pool, IDirect3DVertexBuffer9 **buffer,
                               void **sharedHandle) override;
    HRESULT CreateIndexBuffer(u32 length, u32 usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9 **buffer, void **sharedHandle) override;
    HRESULT CreateRenderTarget(u32 width, u32 height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               u32 multiSampleQuality, i32 lockable, IDirect3DSurface9 **surface,
                               void **sharedHandle) override;
    HRESULT CreateDepthStencilSurface(u32 width, u32 height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, u32 multiSampleQuality, i32 discard,
                                      IDirect3DSurface9 **surface, void **sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(u32 width, u32 height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9 **surface, void **sharedHandle) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9 *source, IDirect3DBaseTexture9 *dest) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9 *renderTarget, IDirect3DSurface9 *dest) override;
    HRESULT StretchRect(IDirect3DSurface9 *source, const RECT *sourceRect, IDirect3DSurface9 *dest,
                        const RECT *destRect, D3DTEXTUREFILTERTYPE filter) override;

    HRESULT SetRenderTarget(u32 index, IDirect3DSurface9 *surface) override;
    HRESULT GetRenderTarget(u32 index, IDirect3DSurface9 **surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9 *surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9 **surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(u32 count, const RECT *rects, u32 flags, D3DCOLOR color, f32 z, u32 stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT9 *viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9 *viewport) override;

    HRESULT SetMaterial(const D3DMATERIAL9 *material) override;
    HRESULT GetMaterial(D3DMATERIAL9 *material) override;
    HRESULT SetClipPlane(u32 index, const f32 *plane) override;
    HRESULT GetClipPlane(u32 index, f32 *plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, u32 value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, u32 *value) override;
    HRESULT SetTexture(u32 sampler, IDirect3DBaseTexture9 *texture) override;
    HRESULT GetTexture(u32 sampler, IDirect3DBaseTexture9 **texture) override;
    HRESULT SetTextureStageState(u32 stage, D3DTEXTURESTAGESTATETYPE type, u32 value) override;
    HRESULT GetTextureStageState(u32 stage, D3DTEXTURESTAGESTATETYPE type, u32 *value) override;
    HRESULT SetSamplerState(u32 sampler, D3DSAMPLERSTATETYPE type, u32 value) override;
    HRESULT GetSamplerState(u32 sampler, D3DSAMPLERSTATETYPE type, u32 *value) override;

    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements,
                                    IDirect3DVertexDeclaration9 **declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9 **declaration) override;
    HRESULT SetFVF(u32 fvf) override;
    HRESULT GetFVF(u32 *fvf) override;
    HRESULT SetStreamSource(u32 stream, IDirect3DVertexBuffer9 *buffer, u32 offset, u32 stride) override;
    HRESULT GetStreamSource(u32 stream, IDirect3DVertexBuffer9 **buffer, u32 *offset, u32 *stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9 *buffer) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9 **buffer) override;
    HRESULT CreateVertexShader(const u32 *tokens, IDirect3DVertexShader9 **shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9 *shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9 **shader) override;
    HRESULT SetVertexShaderConstantF(u32 start, const f32 *data, u32 count) override;
    HRESULT GetVertexShaderConstantF(u32 start, f32 *data, u32 count) override;
    HRESULT CreatePixelShader(const u32 *tokens, IDirect3DPixelShader9 **shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9 *shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9 **shader) override;
    HRESULT SetPixelShaderConstantF(u32 start, const f32 *data, u32 count) override;
    HRESULT GetPixelShaderConstantF(u32 start, f32 *data, u32 count) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, u32 startVertex, u32 primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, i32 baseVertexIndex, u32 minVertexIndex,
                                 u32 numVertices, u32 startIndex, u32 primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, u32 primitiveCount, const void *vertices,
                            u32 stride) override;

    // Objects of the device.
    void LinkObject(CPd3dObject *object);
    void UnlinkObject(CPd3dObject *object);
    // Back to the default state: bindings dropped, targets on the swap chain, every state at its default.
    void ResetState();
    // Releases every binding (before the swap chain goes).
    void DropBindings();
    const Pd3dAdapterProfile &Profile() const { return *m_factory->Adapter(m_adapter); }
    bool Lost() const { return m_lostState != PD3D_DEVICE_OK; }
    // Whether default-pool bytes still fit in the adapter's video memory.
    bool VideoMemoryFits(u64 bytes) const {
        return Pd3dVideoMemoryUsed(m_adapter) + bytes <= Profile().videoMemory;
    }
    // Checks the bound vertex input for vertices [first, first + count) of every stream read (the user
    // vertices of DrawPrimitiveUP for stream 0 when given).
    HRESULT CheckVertexInput(i64 first, u64 count, const u8 *userVertices, u32 userStride);
    HRESULT CheckDepthFits(const CPd3dSurface *target) const;
    u32 VertexShaderConstants() const { return (u32)m_vsConstants.size() / 4; }
    u32 PixelShaderConstants() const { return (u32)m_psConstants.size() / 4; }

    CPd3dFactory *m_factory;
    HWND m_focusWindow;
    u32 m_behaviorFlags;
    CPd3dObject *m_objects = nullptr; // the device's list of objects
    std::unique_ptr<CPd3dSwapChain> m_swapChain;
    u32 m_lostState = PD3D_DEVICE_OK;
    bool m_inScene = false;
    bool m_dialogBoxMode = false;
    bool m_destroying = false;
    Pd3dDeviceStats m_stats = {};

    CPd3dSurface *m_renderTargets[PD3D_RENDER_TARGETS] = {};
    CPd3dSurface *m_depthStencil = nullptr;
    struct Stream {
        CPd3dBuffer *buffer;
        u32 offset;
        u32 stride;
    } m_streams[PD3D_STREAMS] = {};
    CPd3dBuffer *m_indices = nullptr;
    CPd3dDeclaration *m_declaration = nullptr;
    u32 m_fvf = 0;
    CPd3dShaderData *m_vertexShader = nullptr;

    D3DVIEWPORT9 m_viewport = {};
    D3DMATERIAL9 m_material = {};
    f32 m_clipPlanes[PD3D_CLIP_PLANES][4] = {};
    std::vector<f32> m_vsConstants;
    D3DGAMMARAMP m_gammaRamp = {};

    // The last presented frame (A8R8G8B8, rows top-down) and when the pacing let it through (ns of the
    // monotonic clock).
    std::vector<u32> m_presented;
    u32 m_presentedWidth = 0;
    u32 m_presentedHeight = 0;
    u64 m_lastPresentNs = 0;
    // The bitmap presents hand the window, kept while the destination's size stays (a new one each frame cost
    // its clearing and page faults), with its bits; and the source column of each destination column (made at
    // each present).
    PwBitmapRec *m_presentBitmap = nullptr;
    u8 *m_presentBits = nullptr;
    i32 m_presentBitmapWidth = 0, m_presentBitmapHeight = 0;
    std::vector<u32> m_presentColumns;

    // Draws recorded but not yet drawn (see Pd3dFlushDraws).
    std::unique_ptr<Pd3dPendingDraws, Pd3dPendingDeleter> m_pending;
};

// Shows the back buffer in the window: the source rectangle scaled to the destination rectangle (the
// client area when none), gamma applied in full screen, paced to the refresh rate for interval ONE.
void Pd3dPresentFrame(CPd3dDevice *device, const RECT *sourceRect, const RECT *destRect, HWND destWindow);

// Render states the runtime knows, with their defaults (ZENABLE follows the automatic depth surface).
bool Pd3dRenderStateDefault(D3DRENDERSTATETYPE state, u32 *value);
bool Pd3dStageStateDefault(u32 stage, D3DTEXTURESTAGESTATETYPE type, u32 *value);
bool Pd3dSamplerStateDefault(D3DSAMPLERSTATETYPE type, u32 *value);

// Copies between surfaces (StretchRect, GetRenderTargetData, UpdateTexture): a rectangle of the source
// into one of the destination, scaled with the filter; false when the formats cannot be converted.
bool Pd3dCopyRect(CPd3dSurface *source, const RECT &sourceRect, CPd3dSurface *dest, const RECT &destRect,
                  D3DTEXTUREFILTERTYPE filter);
// Whether the rectangle is non-empty and inside the surface; for block formats it must also lie on
// block edges (or reach the surface's edge).
bool Pd3dRectValid(const RECT &rect, u32 width, u32 height, const Pd3dFormatInfo *info);
