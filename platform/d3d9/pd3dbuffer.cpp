/*
 * Vertex and index buffers are arrays of bytes in ordinary memory, whatever pool they are created
 * in. The device's create calls check the arguments, test default-pool sizes against the video
 * memory budget, build the object, charge it and hand the caller one reference. After that a lock
 * gives out a pointer straight into the array, and an unlock only clears the flag that bars a
 * second lock. One template serves both COM interfaces and leaves the real work to the shared base
 * class.
 */
#include "base/core/heap.h"
#include "platform/d3d9/pd3dint.h"

#include <string>
#include <type_traits>

namespace {

constexpr u32 BUFFER_USAGE = D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DONOTCLIP |
                             D3DUSAGE_POINTS | D3DUSAGE_DYNAMIC;

// Shared by both buffer kinds: the arguments of a creation.
HRESULT CheckBuffer(u32 length, u32 usage, D3DPOOL pool) {
    // Any usage bit outside BUFFER_USAGE is refused, and so is the scratch pool, whose value lies
    // above D3DPOOL_SYSTEMMEM.
    if (!length || (usage & ~BUFFER_USAGE) || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

} // namespace

// The bytes start as zeros, so a buffer read before it is filled has defined contents. An index
// buffer passes 0 for `fvf`.
CPd3dBuffer::CPd3dBuffer(u32 kind, CPd3dDevice *device, u32 length, u32 usage, D3DFORMAT format, u32 fvf,
                         D3DPOOL pool)
    : CPd3dObject(kind, device, pool, true), m_bytes(length, 0), m_usage(usage), m_format(format),
      m_fvf(fvf) {}

// One lock at a time covers the whole buffer, even if two ranges would not overlap. The caller's
// pointer is nulled before any check, so a failed lock leaves no stale address behind.
HRESULT CPd3dBuffer::LockBytes(u32 offset, u32 size, void **data, u32 flags) {
    const u32 known =
        D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NOOVERWRITE | D3DLOCK_DISCARD | D3DLOCK_DONOTWAIT;
    if (data) *data = nullptr;
    if (!data || m_locked || (flags & ~known)) return D3DERR_INVALIDCALL;
    const u32 renaming = flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE);
    // Discarding and not overwriting are promises only dynamic buffers take, and never together or when
    // reading.
    if (renaming && (!(m_usage & D3DUSAGE_DYNAMIC) || renaming == (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE) ||
                     (flags & D3DLOCK_READONLY)))
        return D3DERR_INVALIDCALL;
    const u64 length = m_bytes.size();
    // Size 0 means the rest of the buffer: length 100 with offset 40 gives 60. An offset at or
    // past the end gives 0 here and is refused by the next check.
    if (!size) size = offset < length ? (u32)(length - offset) : 0;
    // The sum is taken in 64 bits. In 32 bits, offset 16 with size 0xFFFFFFF8 would wrap to 8 and
    // pass.
    if (offset >= length || (u64)offset + size > length) return D3DERR_INVALIDCALL;
    m_locked = true;
    *data = m_bytes.data() + offset;
    return D3D_OK;
}

HRESULT CPd3dBuffer::UnlockBytes() {
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

// Declared without a general body, so a trace from a template over some other interface fails to
// build until its name is added.
template <typename Interface> const char *BufferInterfaceName();
template <> const char *BufferInterfaceName<IDirect3DVertexBuffer9>() {
    return "IDirect3DVertexBuffer9";
}
template <> const char *BufferInterfaceName<IDirect3DIndexBuffer9>() {
    return "IDirect3DIndexBuffer9";
}
// Takes the name `Interface` from the enclosing template and needs a string literal for `method`,
// since it is joined to "::" at compile time.
#define BUFFER_METHOD(method) (std::string(BufferInterfaceName<Interface>()) + "::" method).c_str()

// The priority is traced and then dropped. The returned old priority is 0, in step with
// GetPriority.
template <typename Interface, typename Desc> u32 TPd3dBuffer<Interface, Desc>::SetPriority(u32 priority) {
    PD3D_TRACE(BUFFER_METHOD("SetPriority"), priority);
    return 0;
}

template <typename Interface, typename Desc> u32 TPd3dBuffer<Interface, Desc>::GetPriority() {
    PD3D_TRACE(BUFFER_METHOD("GetPriority"));
    return 0;
}

template <typename Interface, typename Desc> void TPd3dBuffer<Interface, Desc>::PreLoad() {
    PD3D_TRACE(BUFFER_METHOD("PreLoad"));
}

template <typename Interface, typename Desc> D3DRESOURCETYPE TPd3dBuffer<Interface, Desc>::GetType() {
    return m_kind == PD3D_KIND_VERTEX_BUFFER ? D3DRTYPE_VERTEXBUFFER : D3DRTYPE_INDEXBUFFER;
}

template <typename Interface, typename Desc>
HRESULT TPd3dBuffer<Interface, Desc>::Lock(u32 offset, u32 size, void **data, u32 flags) {
    PD3D_ENTER(BUFFER_METHOD("Lock"), offset, size, data, flags);
    PD3D_RETURN(LockBytes(offset, size, data, flags));
}

template <typename Interface, typename Desc> HRESULT TPd3dBuffer<Interface, Desc>::Unlock() {
    PD3D_ENTER(BUFFER_METHOD("Unlock"));
    PD3D_RETURN(UnlockBytes());
}

template <typename Interface, typename Desc> HRESULT TPd3dBuffer<Interface, Desc>::GetDesc(Desc *desc) {
    PD3D_ENTER(BUFFER_METHOD("GetDesc"), desc);
    if (!desc) PD3D_RETURN(D3DERR_INVALIDCALL);
    *desc = {};
    desc->Format = m_format;
    desc->Type = GetType();
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    desc->Size = (u32)m_bytes.size();
    // Only the vertex description has an FVF member. `if constexpr` discards this statement in the
    // index version, which would not compile with it.
    if constexpr (std::is_same_v<Desc, D3DVERTEXBUFFER_DESC>) desc->FVF = m_fvf;
    PD3D_RETURN(D3D_OK);
}

// The template's bodies are in this file, so both versions are instantiated here for the rest of
// the program to link to.
template class TPd3dBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class TPd3dBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

HRESULT CPd3dDevice::CreateVertexBuffer(u32 length, u32 usage, u32 fvf, D3DPOOL pool,
                                        IDirect3DVertexBuffer9 **buffer, void **sharedHandle) {
    if (buffer) *buffer = nullptr;
    PD3D_ENTER("IDirect3DDevice9::CreateVertexBuffer", length, usage, fvf, pool, buffer, sharedHandle);
    if (!buffer || sharedHandle || FAILED(CheckBuffer(length, usage, pool))) PD3D_RETURN(D3DERR_INVALIDCALL);
    // An FVF of 0 skips this check. Any other must be well formed and the buffer must hold at
    // least one vertex: position plus diffuse takes 12 + 4 = 16 bytes, so a length of 12 is
    // refused.
    if (fvf && (!Pd3dFvfVertexBytes(fvf) || length < Pd3dFvfVertexBytes(fvf)))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    // The budget is tested before the object exists, so a refusal has nothing to undo. Only
    // default-pool buffers are tested and charged.
    if (pool == D3DPOOL_DEFAULT && !VideoMemoryFits(length)) PD3D_RETURN(D3DERR_OUTOFVIDEOMEMORY);
    auto *made =
        NEW(CPd3dVertexBuffer)(PD3D_KIND_VERTEX_BUFFER, this, length, usage, D3DFMT_VERTEXDATA, fvf, pool);
    if (pool == D3DPOOL_DEFAULT) made->ChargeVideoMemory(length);
    made->AddRefExternal();
    *buffer = made;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::CreateIndexBuffer(u32 length, u32 usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DIndexBuffer9 **buffer, void **sharedHandle) {
    if (buffer) *buffer = nullptr;
    PD3D_ENTER("IDirect3DDevice9::CreateIndexBuffer", length, usage, format, pool, buffer, sharedHandle);
    if (!buffer || sharedHandle || FAILED(CheckBuffer(length, usage, pool))) PD3D_RETURN(D3DERR_INVALIDCALL);
    // 32-bit indices are accepted only when the profile's device can address vertices beyond
    // 0xFFFF.
    if (format != D3DFMT_INDEX16 && (format != D3DFMT_INDEX32 || Profile().caps.MaxVertexIndex <= 0xFFFF))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    // There must be room for at least one index, two or four bytes by format.
    if (length < (format == D3DFMT_INDEX16 ? 2u : 4u)) PD3D_RETURN(D3DERR_INVALIDCALL);
    if (pool == D3DPOOL_DEFAULT && !VideoMemoryFits(length)) PD3D_RETURN(D3DERR_OUTOFVIDEOMEMORY);
    auto *made = NEW(CPd3dIndexBuffer)(PD3D_KIND_INDEX_BUFFER, this, length, usage, format, 0, pool);
    if (pool == D3DPOOL_DEFAULT) made->ChargeVideoMemory(length);
    made->AddRefExternal();
    *buffer = made;
    PD3D_RETURN(D3D_OK);
}
