/*
 * Checks how a Direct3D 9 device validates and carries out work on textures, buffers, surfaces,
 * shaders, states and draws. The tests run on the fixture's device, compare return codes with what
 * the call should accept or refuse, and read memory back through locks where the contents matter.
 * Pixels of render targets reach the processor by GetRenderTargetData into a system-memory surface
 * that is then locked. The draw tests share a small vertex buffer and index buffer made by their
 * own fixture, and count accepted draws through the device statistics. COM references are released
 * by hand, and render targets or streams are unbound first where the device still holds them.
 */
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dtest.h"
#include "tests/platform/d3d9/pd3dtestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace pd3dresource_test {

namespace {

using Pd3dResourceTest = Pd3dDeviceTest;

// Writes one 32-bit value to the texels of a level, so it suits four-byte formats only. Rows are
// reached through Pitch, which may be larger than the width times four. The flags go straight to
// LockRect, so a caller can change the contents without marking them dirty. A failed lock ends
// this helper but not the test that called it.
void Fill(IDirect3DTexture9 *texture, u32 level, u32 value, u32 flags = 0) {
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(level, &locked, nullptr, flags), D3D_OK);
    for (u32 y = 0; y < desc.Height; ++y)
        for (u32 x = 0; x < desc.Width; ++x) ((u32 *)((u8 *)locked.pBits + y * locked.Pitch))[x] = value;
    texture->UnlockRect(level);
}

// Reads one 32-bit texel under a read-only lock, which leaves the dirty region as it was. The
// texture has to be lockable, which is why destinations in the default pool are created dynamic.
// EXPECT_EQ is used because the fatal ASSERT macros cannot stand in a function that returns a
// value.
u32 Texel(IDirect3DTexture9 *texture, u32 level, u32 x, u32 y) {
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    u32 value = ((const u32 *)((const u8 *)locked.pBits + y * locked.Pitch))[x];
    texture->UnlockRect(level);
    return value;
}

TEST_F(Pd3dResourceTest, LocksCheckTheirArguments) {
    IDirect3DTexture9 *texture = Texture(64, 64, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT whole, part;
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), D3D_OK);
    // The pitch is in bytes: 64 texels of 4 bytes make 256.
    EXPECT_EQ(whole.Pitch, 256);
    EXPECT_EQ(texture->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL); // already locked
    texture->UnlockRect(0);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    const RECT inside = {4, 2, 8, 6};
    ASSERT_EQ(texture->LockRect(0, &part, &inside, 0), D3D_OK);
    // The rectangle starts at row 2, column 4, so its pointer lies 2 * 256 + 4 * 4 = 528 bytes
    // into the level. The comparison uses the pointer of the earlier, already ended lock, so it
    // also expects the level to stay at the same address from one lock to the next.
    EXPECT_EQ((u8 *)part.pBits, (u8 *)whole.pBits + 2 * 256 + 4 * 4);
    texture->UnlockRect(0);

    // In order: a right edge one past the 64 texels, a negative left edge, a rectangle of no
    // width, and a bottom edge above the top one.
    const RECT bad[] = {{0, 0, 65, 1}, {-1, 0, 1, 1}, {3, 0, 3, 1}, {0, 5, 1, 4}};
    for (const RECT &rect : bad) EXPECT_EQ(texture->LockRect(0, &part, &rect, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(1, &part, nullptr, 0), D3DERR_INVALIDCALL);               // no such level
    EXPECT_EQ(texture->LockRect(0, &part, nullptr, D3DLOCK_DISCARD), D3DERR_INVALIDCALL); // not dynamic
    EXPECT_EQ(texture->LockRect(0, &part, nullptr, D3DLOCK_NOOVERWRITE), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(0, nullptr, nullptr, 0), D3DERR_INVALIDCALL);
    texture->Release();

    // Default-pool textures lock only when dynamic, render targets never.
    IDirect3DTexture9 *target = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    IDirect3DTexture9 *fixed = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DTexture9 *dynamic = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
    EXPECT_EQ(target->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(fixed->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dynamic->LockRect(0, &part, nullptr, D3DLOCK_DISCARD), D3D_OK);
    dynamic->UnlockRect(0);
    IDirect3DSurface9 *level = nullptr;
    // The surface of a level follows the rule of its texture, so going through GetSurfaceLevel
    // does not make a render target lockable.
    target->GetSurfaceLevel(0, &level);
    EXPECT_EQ(level->LockRect(&part, nullptr, 0), D3DERR_INVALIDCALL);
    level->Release();
    target->Release();
    fixed->Release();
    dynamic->Release();

    // The back buffer locks only when asked for at creation.
    IDirect3DSurface9 *back = nullptr;
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(back->LockRect(&part, nullptr, 0), D3DERR_INVALIDCALL);
    back->Release();
}

TEST_F(Pd3dResourceTest, CompressedLevelsLockInWholeBlocks) {
    // Zero levels asks for the full chain: 8, 4, 2 and 1 texels wide, hence four levels.
    IDirect3DTexture9 *texture = Texture(8, 8, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    D3DLOCKED_RECT whole, part;
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), D3D_OK);
    EXPECT_EQ(whole.Pitch, 16); // two blocks of 8 bytes
    texture->UnlockRect(0);
    const RECT block = {4, 4, 8, 8};
    ASSERT_EQ(texture->LockRect(0, &part, &block, 0), D3D_OK);
    // Texel (4, 4) begins the second block of the second block row. That is one row of 16 bytes
    // plus one block of 8, so 24 bytes in.
    EXPECT_EQ((u8 *)part.pBits, (u8 *)whole.pBits + 16 + 8);
    texture->UnlockRect(0);
    // Both the left edge 2 and the right edge 6 cut through a 4 x 4 block, which cannot be
    // addressed in part.
    const RECT unaligned = {2, 0, 6, 4};
    EXPECT_EQ(texture->LockRect(0, &part, &unaligned, 0), D3DERR_INVALIDCALL);
    // A level smaller than a block is one block.
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(3, &desc);
    EXPECT_EQ(desc.Width, 1u);
    ASSERT_EQ(texture->LockRect(3, &part, nullptr, 0), D3D_OK);
    // The 1 x 1 level still stores a whole block, so its pitch is 8 bytes.
    EXPECT_EQ(part.Pitch, 8);
    texture->UnlockRect(3);
    texture->Release();

    IDirect3DTexture9 *odd = nullptr;
    // The top level has to be made of whole blocks: the height 8 is, the width 6 is not. Only
    // smaller levels further down a chain may fall below the block size.
    EXPECT_EQ(m_device->CreateTexture(6, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &odd, nullptr),
              D3DERR_INVALIDCALL);
}

TEST_F(Pd3dResourceTest, TextureCreationChecksItsArguments) {
    // Each row is meant to be refused. For an 8 x 8 texture the chain is 8, 4, 2, 1, so the row
    // asking for five levels goes one past it. The render target and dynamic rows pair a usage
    // with a pool or format that cannot carry it.
    struct Case {
        u32 width, height, levels, usage;
        D3DFORMAT format;
        D3DPOOL pool;
    } bad[] = {
        {0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {8192, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED}, // beyond the largest texture
        {8, 8, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},    // more levels than the chain has
        {8, 8, 1, 0, 12345, D3DPOOL_MANAGED},              // unknown format
        {8, 8, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED},      // not a texture format of the adapter
        {8, 8, 1, 0, D3DFMT_D24S8, D3DPOOL_DEFAULT},       // depth
        {8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT},
        {8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {8, 8, 1, 0x80000, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED}, // unknown usage
        {8, 8, 1, 0, D3DFMT_A8R8G8B8, 9},                     // unknown pool
    };
    for (const Case &c : bad) {
        // The pointer starts as a non-null value that is never dereferenced. The null check after
        // the call therefore passes only if the refused creation cleared the output itself.
        IDirect3DTexture9 *texture = (IDirect3DTexture9 *)&c;
        EXPECT_EQ(m_device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &texture,
                                          nullptr),
                  D3DERR_INVALIDCALL)
            << c.width << " " << c.format << " " << c.pool;
        EXPECT_EQ(texture, nullptr);
    }
    // Textures of any size on this adapter, and shared handles nowhere.
    IDirect3DTexture9 *texture = Texture(24, 10, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // Sizes halve and round down, never below 1: 24 x 10, 12 x 5, 6 x 2, 3 x 1, 1 x 1, which makes
    // five levels.
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    texture->Release();
    void *shared = nullptr;
    EXPECT_EQ(m_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, &shared),
              D3DERR_INVALIDCALL);
}

TEST_F(Pd3dResourceTest, PowerOfTwoAdaptersTakeOtherSizesOnlyConditionally) {
    Pd3dProfile profile;
    Pd3dProfileBuiltIn("soft", &profile);
    // The capability bits are changed in the profile before Start, because the device under test
    // is opened on that profile. With both bits set, a size that is not a power of two is allowed
    // under conditions only.
    profile.adapters[0].caps.TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    Start(profile);
    IDirect3DTexture9 *texture = nullptr;
    // The width 24 is not a power of two, so a second level breaks the condition. The same size
    // with a single level is accepted just below.
    EXPECT_EQ(m_device->CreateTexture(24, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->CreateTexture(24, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    texture->Release();
    // With the conditional bit gone and the power-of-two bit left, even the single level that was
    // just accepted has to be refused.
    profile.adapters[0].caps.TextureCaps &= ~D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    Start(profile);
    EXPECT_EQ(m_device->CreateTexture(24, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
}

TEST_F(Pd3dResourceTest, BufferLocksCheckRangeAndFlags) {
    IDirect3DVertexBuffer9 *buffer = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer, nullptr),
              D3D_OK);
    void *whole = nullptr, *part = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &whole, 0), D3D_OK);
    EXPECT_EQ(buffer->Lock(0, 0, &part, 0), D3DERR_INVALIDCALL); // a second lock
    // A refused lock must not hand out a pointer; part was null before the call and is still null.
    EXPECT_EQ(part, nullptr);
    buffer->Unlock();
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    // A size of zero means the rest of the buffer, here the 16 bytes from 48 to 64.
    ASSERT_EQ(buffer->Lock(48, 0, &part, 0), D3D_OK); // to the end
    EXPECT_EQ((u8 *)part, (u8 *)whole + 48);
    buffer->Unlock();
    // 60 + 8 = 68 runs past the 64 bytes. An offset of 64 with size zero is refused as well, since
    // nothing is left to lock there.
    EXPECT_EQ(buffer->Lock(60, 8, &part, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Lock(64, 0, &part, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Lock(0, 8, &part, D3DLOCK_DISCARD), D3DERR_INVALIDCALL); // not dynamic
    EXPECT_EQ(buffer->Lock(0, 8, &part, 0x1), D3DERR_INVALIDCALL);             // unknown flag
    buffer->Release();

    ASSERT_EQ(m_device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                                           &buffer, nullptr),
              D3D_OK);
    // On a dynamic buffer discard and no-overwrite are each accepted alone. Together they
    // contradict each other, as one gives up the old contents and the other promises to keep them,
    // and discarding makes no sense for a lock that only reads.
    EXPECT_EQ(buffer->Lock(0, 8, &part, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK), D3D_OK);
    buffer->Unlock();
    EXPECT_EQ(buffer->Lock(8, 8, &part, D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK), D3D_OK);
    buffer->Unlock();
    EXPECT_EQ(buffer->Lock(0, 8, &part, D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Lock(0, 8, &part, D3DLOCK_DISCARD | D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    D3DVERTEXBUFFER_DESC desc;
    buffer->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 64u);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    buffer->Release();

    IDirect3DIndexBuffer9 *indices = nullptr;
    // Index buffers take index formats only, need a length above zero, and cannot be both dynamic
    // and managed.
    EXPECT_EQ(m_device->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &indices, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->CreateIndexBuffer(0, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        m_device->CreateIndexBuffer(64, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
        D3DERR_INVALIDCALL);
    // A D3DFVF_XYZ vertex is three floats, 12 bytes, so 8 bytes cannot hold one.
    EXPECT_EQ(m_device->CreateVertexBuffer(8, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &buffer, nullptr),
              D3DERR_INVALIDCALL); // shorter than one vertex
}

TEST_F(Pd3dResourceTest, UpdateTextureCopiesTheDirtyRegion) {
    IDirect3DTexture9 *source = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    IDirect3DTexture9 *dest = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
    Fill(source, 0, 0x11111111);
    // The copy also empties the source's dirty region, which the next step depends on.
    ASSERT_EQ(m_device->UpdateTexture(source, dest), D3D_OK); // a new texture is dirty everywhere
    EXPECT_EQ(Texel(dest, 0, 7, 7), 0x11111111u);

    // The system-memory copy now holds the new value everywhere, but the flag keeps the change out
    // of the dirty region. Without the flag the update below would copy the whole level and the
    // old value expected there would be gone.
    Fill(source, 0, 0x22222222, D3DLOCK_NO_DIRTY_UPDATE);
    ASSERT_EQ(m_device->UpdateTexture(source, dest), D3D_OK); // nothing dirty: nothing copied
    EXPECT_EQ(Texel(dest, 0, 0, 0), 0x11111111u);
    const RECT corner = {0, 0, 2, 2};
    // Marks texels 0 and 1 in both directions, as the right and bottom edges are exclusive. After
    // the update (1, 1) has the new value, while (2, 2), just outside, keeps the old one although
    // the source differs there.
    ASSERT_EQ(source->AddDirtyRect(&corner), D3D_OK);
    ASSERT_EQ(m_device->UpdateTexture(source, dest), D3D_OK);
    EXPECT_EQ(Texel(dest, 0, 1, 1), 0x22222222u);
    EXPECT_EQ(Texel(dest, 0, 2, 2), 0x11111111u);

    // The right edge 9 lies beyond the 8 texels of the level.
    const RECT outside = {0, 0, 9, 1};
    EXPECT_EQ(source->AddDirtyRect(&outside), D3DERR_INVALIDCALL);
    // Only system memory into the default pool, same format.
    IDirect3DTexture9 *managed = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9 *other = Texture(8, 8, 1, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
    EXPECT_EQ(m_device->UpdateTexture(managed, dest), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->UpdateTexture(source, managed), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->UpdateTexture(source, other), D3DERR_INVALIDCALL);
    managed->Release();
    other->Release();
    source->Release();
    dest->Release();
}

TEST_F(Pd3dResourceTest, UpdateTextureSkipsExtraSourceLevels) {
    IDirect3DTexture9 *source = Texture(16, 16, 3, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    IDirect3DTexture9 *dest = Texture(8, 8, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
    // Each level gets its own value, 0x100, 0x101 and 0x102, so a texel read from the destination
    // tells which source level it came from.
    for (u32 level = 0; level < 3; ++level) Fill(source, level, 0x100 + level);
    ASSERT_EQ(m_device->UpdateTexture(source, dest), D3D_OK);
    // The source chain is 16, 8, 4 and the destination's is 8, 4. The 16 x 16 level has no partner
    // and is skipped, so destination level 0 shows source level 1 and destination level 1 shows
    // source level 2.
    EXPECT_EQ(Texel(dest, 0, 7, 7), 0x101u);
    EXPECT_EQ(Texel(dest, 1, 3, 3), 0x102u);
    // Here the last two source levels, 8 x 8 and 4 x 4, would meet 4 x 4 and 2 x 2.
    IDirect3DTexture9 *wrong = Texture(4, 4, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
    EXPECT_EQ(m_device->UpdateTexture(source, wrong), D3DERR_INVALIDCALL); // level sizes differ
    wrong->Release();
    source->Release();
    dest->Release();
}

TEST_F(Pd3dResourceTest, StretchRectScalesAndConverts) {
    IDirect3DSurface9 *small = nullptr, *large = nullptr, *narrow = nullptr, *copy = nullptr;
    m_device->CreateRenderTarget(2, 2, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &small, nullptr);
    m_device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &large, nullptr);
    m_device->CreateRenderTarget(4, 4, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, 0, &narrow, nullptr);
    // The render targets are created without the lockable flag, so their pixels are read through
    // this system-memory surface. It matches the large target in size and format, as
    // GetRenderTargetData demands.
    m_device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    m_device->SetRenderTarget(0, small);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    // One white pixel at (1, 0) on a dark background shows where each source pixel lands after
    // scaling.
    const RECT pixel = {1, 0, 2, 1};
    m_device->Clear(1, &pixel, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);

    ASSERT_EQ(m_device->StretchRect(small, nullptr, large, nullptr, D3DTEXF_POINT), D3D_OK);
    ASSERT_EQ(m_device->GetRenderTargetData(large, copy), D3D_OK);
    D3DLOCKED_RECT locked;
    copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    auto at = [&](u32 x, u32 y) { return ((const u32 *)((const u8 *)locked.pBits + y * locked.Pitch))[x]; };
    // Scaling 2 x 2 to 4 x 4 turns a source pixel into a 2 x 2 block. The white one covers columns
    // 2 and 3 of rows 0 and 1, so (2, 0) and (3, 1) are white, while (3, 2) comes from source
    // pixel (1, 1) and has the background colour.
    EXPECT_EQ(at(0, 0), 0xFF102030u);
    EXPECT_EQ(at(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(at(3, 1), 0xFFFFFFFFu);
    EXPECT_EQ(at(3, 2), 0xFF102030u);
    copy->UnlockRect();

    // Both surfaces are 4 x 4, so this copy exercises the format conversion alone.
    ASSERT_EQ(m_device->StretchRect(large, nullptr, narrow, nullptr, D3DTEXF_NONE), D3D_OK);
    IDirect3DSurface9 *narrowCopy = nullptr;
    m_device->CreateOffscreenPlainSurface(4, 4, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &narrowCopy, nullptr);
    m_device->GetRenderTargetData(narrow, narrowCopy);
    narrowCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    EXPECT_EQ(((const u16 *)locked.pBits)[3], 0xFFFF);
    // Five bits scale by 31 / 255 and six by 63 / 255: 16 gives 1.9, so 2; 32 gives 7.9, so 8; 48
    // gives 5.8, so 6.
    EXPECT_EQ(((const u16 *)locked.pBits)[0], (2 << 11) | (8 << 5) | 6); // 0x10, 0x20, 0x30 rounded
    narrowCopy->UnlockRect();

    // What StretchRect refuses.
    IDirect3DSurface9 *depth = nullptr;
    m_device->GetDepthStencilSurface(&depth);
    const RECT beyond = {0, 0, 5, 4};
    // Refused in turn: a surface onto itself, a source in system memory, depth into colour, a
    // rectangle wider than the 4-pixel target, and a filter other than none, point or linear.
    EXPECT_EQ(m_device->StretchRect(small, nullptr, small, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->StretchRect(copy, nullptr, large, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->StretchRect(depth, nullptr, large, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->StretchRect(small, nullptr, large, &beyond, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->StretchRect(small, nullptr, large, nullptr, D3DTEXF_ANISOTROPIC), D3DERR_INVALIDCALL);
    // GetRenderTargetData wants a system-memory copy of the same size and format.
    EXPECT_EQ(m_device->GetRenderTargetData(small, copy), D3DERR_INVALIDCALL);
    // The size matches here but the format does not. The next call has the direction reversed,
    // from system memory to a render target.
    EXPECT_EQ(m_device->GetRenderTargetData(large, narrowCopy), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->GetRenderTargetData(copy, large), D3DERR_INVALIDCALL);

    IDirect3DSurface9 *back = nullptr;
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // The small surface is still the device's render target, so the back buffer is put back before
    // the surfaces are released. The getters for the depth surface and the back buffer each added
    // a reference, hence their place in the release loop.
    m_device->SetRenderTarget(0, back);
    for (IDirect3DSurface9 *surface : {small, large, narrow, copy, narrowCopy, depth, back})
        surface->Release();
}

TEST_F(Pd3dResourceTest, LinearStretchBlendsNeighbours) {
    IDirect3DSurface9 *source = nullptr, *dest = nullptr, *copy = nullptr;
    m_device->CreateRenderTarget(2, 1, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &source, nullptr);
    m_device->CreateRenderTarget(4, 1, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &dest, nullptr);
    m_device->CreateOffscreenPlainSurface(4, 1, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    m_device->SetRenderTarget(0, source);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000, 1.0f, 0);
    const RECT right = {1, 0, 2, 1};
    m_device->Clear(1, &right, D3DCLEAR_TARGET, 0x0000FF, 1.0f, 0);
    ASSERT_EQ(m_device->StretchRect(source, nullptr, dest, nullptr, D3DTEXF_LINEAR), D3D_OK);
    m_device->GetRenderTargetData(dest, copy);
    D3DLOCKED_RECT locked;
    copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    const u32 *row = (const u32 *)locked.pBits;
    // A destination pixel centre x maps to (x + 0.5) * 2 / 4 - 0.5 in the source: -0.25, 0.25,
    // 0.75 and 1.25. The outer two clamp to the edge pixels, 0 and 255. The inner two blend to 255
    // * 0.25 = 63.75, rounded to 64, and 255 * 0.75 = 191.25, rounded to 191.
    EXPECT_EQ(row[0] & 0xFF, 0u);
    EXPECT_EQ(row[1] & 0xFF, 64u);  // a quarter of the way
    EXPECT_EQ(row[2] & 0xFF, 191u); // three quarters
    EXPECT_EQ(row[3] & 0xFF, 255u);
    copy->UnlockRect();
    IDirect3DSurface9 *back = nullptr;
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    m_device->SetRenderTarget(0, back);
    for (IDirect3DSurface9 *surface : {source, dest, copy, back}) surface->Release();
}

TEST_F(Pd3dResourceTest, CubeFacesAndLevels) {
    IDirect3DCubeTexture9 *cube = nullptr;
    ASSERT_EQ(m_device->CreateCubeTexture(16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr),
              D3D_OK);
    // An edge of 16 gives levels of 16, 8, 4, 2 and 1, so level 4 is a single texel and one 32-bit
    // write fills it.
    EXPECT_EQ(cube->GetLevelCount(), 5u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 4, &locked, nullptr, 0), D3D_OK);
    *(u32 *)locked.pBits = 0xABCDEF;
    cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 4);
    // Faces are numbered 0 to 5.
    EXPECT_EQ(cube->LockRect(6, 0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface9 *face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 4, &face), D3D_OK);
    EXPECT_EQ(cube->Release(), 1u); // the face holds the cube
    ASSERT_EQ(face->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The value written through the cube's own lock is read through the face surface, so both
    // reach the same memory. The cube pointer has been released by now and lives only through the
    // face, whose release below drops the last reference.
    EXPECT_EQ(*(u32 *)locked.pBits, 0xABCDEFu);
    face->UnlockRect();
    EXPECT_EQ(face->Release(), 0u);
    EXPECT_EQ(m_device->CreateCubeTexture(16, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube,
                                          nullptr),
              D3DERR_INVALIDCALL);
}

TEST_F(Pd3dResourceTest, ManagedTexturesKeepLodAndPriority) {
    IDirect3DTexture9 *managed = Texture(16, 16, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // SetLOD returns the previous value, so the second call reports the 2 set here. That call asks
    // for 9 and is held to 4, the last of the five levels of a 16 x 16 chain.
    EXPECT_EQ(managed->SetLOD(2), 0u);
    EXPECT_EQ(managed->SetLOD(9), 2u);
    EXPECT_EQ(managed->GetLOD(), 4u); // at most the last level
    EXPECT_EQ(managed->SetPriority(1), 0u);
    EXPECT_EQ(managed->GetPriority(), 1u);
    managed->PreLoad();
    EXPECT_EQ(managed->GetType(), D3DRTYPE_TEXTURE);
    IDirect3DTexture9 *system = Texture(16, 16, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    // Level of detail applies to managed textures only; elsewhere the call is ignored and returns
    // 0.
    EXPECT_EQ(system->SetLOD(2), 0u);
    EXPECT_EQ(system->GetLOD(), 0u);
    managed->Release();
    system->Release();
}

// Draws.

struct Vertex {
    // Three floats and a packed colour, 16 bytes, in the layout of D3DFVF_XYZ | D3DFVF_DIFFUSE.
    // The draw tests use sizeof(Vertex) as the stride, so the fields have to stay in step with
    // that format.
    f32 x, y, z;
    u32 color;
};

// Fixture with room for six vertices and six 16-bit indices, just enough for two triangles. The
// tests probe these limits, so changing the counts changes which draws are in range. The vertex
// contents are never written, because only ranges and bindings are checked.
class Pd3dDrawTest : public Pd3dDeviceTest {
protected:
    void SetUp() override {
        Pd3dDeviceTest::SetUp();
        ASSERT_EQ(
            m_device->CreateVertexBuffer(6 * sizeof(Vertex), 0, 0, D3DPOOL_MANAGED, &m_vertices, nullptr),
            D3D_OK);
        ASSERT_EQ(m_device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &m_indices, nullptr),
                  D3D_OK);
        SetIndices({0, 1, 2, 3, 4, 5});
    }
    // The device holds references to bound buffers, so they are unbound before the fixture
    // releases its own. The base TearDown comes last, since the device is still needed here.
    void TearDown() override {
        m_device->SetStreamSource(0, nullptr, 0, 0);
        m_device->SetIndices(nullptr);
        m_vertices->Release();
        m_indices->Release();
        Pd3dDeviceTest::TearDown();
    }
    // Overwrites the start of the index buffer, which has room for at most six values. The buffer
    // must not be locked at the time, but it may be bound to the device, and one test relies on
    // that.
    void SetIndices(std::vector<u16> values) {
        void *data;
        ASSERT_EQ(m_indices->Lock(0, 0, &data, 0), D3D_OK);
        memcpy(data, values.data(), values.size() * 2);
        m_indices->Unlock();
    }

    IDirect3DVertexBuffer9 *m_vertices = nullptr;
    IDirect3DIndexBuffer9 *m_indices = nullptr;
};

TEST_F(Pd3dDrawTest, DrawsAreCheckedAgainstTheBoundStreams) {
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL); // outside a scene
    m_device->BeginScene();
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL); // no vertex format
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL); // no stream
    m_device->SetStreamSource(0, m_vertices, 0, sizeof(Vertex));
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // Two triangles from vertex 1 need vertices 1 to 6, and the last one is 5. The strip below
    // needs only 2 + 2 = 4 vertices, so from vertex 2 it ends exactly at vertex 5.
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 2), D3DERR_INVALIDCALL); // one vertex too far
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 2), D3D_OK);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->DrawPrimitive(9, 0, 1), D3DERR_INVALIDCALL);
    m_device->SetStreamSource(0, m_vertices, 16, sizeof(Vertex));
    // The stream starts 16 bytes in, so vertices 3 to 5 occupy bytes 64 to 112 of a 96-byte
    // buffer.
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1),
              D3DERR_INVALIDCALL); // the offset pushes it out
    m_device->SetStreamSource(0, m_vertices, 0, 12);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL); // stride below the vertex
    m_device->SetStreamSource(0, m_vertices, 0, sizeof(Vertex));
    void *data;
    m_vertices->Lock(0, 0, &data, 0);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL); // still locked
    m_vertices->Unlock();
    m_device->EndScene();
    Pd3dDeviceStats stats = Pd3dTestGetStats(m_device);
    // Refused draws are not counted. The list and the strip were the accepted ones, with two
    // primitives each.
    EXPECT_EQ(stats.draws, 2u);
    EXPECT_EQ(stats.primitives, 4u);
}

TEST_F(Pd3dDrawTest, IndexedDrawsCheckEveryIndex) {
    m_device->BeginScene();
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_device->SetStreamSource(0, m_vertices, 0, sizeof(Vertex));
    m_device->SetIndices(m_indices);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2), D3D_OK);
    // Six indices from position 3 would end at 9, but the buffer holds six.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 3, 2),
              D3DERR_INVALIDCALL); // indices end
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 5, 0, 2),
              D3DERR_INVALIDCALL); // base + 5
    // The base is added to each index: 3, 4 and 5 become vertices 2, 3 and 4. The declared range 1
    // to 5 becomes 0 to 4, so nothing falls below zero. With a range starting at 0, as in the next
    // call, the first vertex would be -1.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 1, 5, 3, 1), D3D_OK);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 6, 0, 1),
              D3DERR_INVALIDCALL); // below 0
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 0, 0, 1), D3DERR_INVALIDCALL);
    SetIndices({0, 1, 6, 3, 4, 5}); // 6 lies past the buffer's vertices
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    // Only the indices a draw reads are checked. This one reads 3, 4 and 5 and passes, although
    // the buffer still holds the bad 6 that made the first triangle fail.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 3, 3, 1), D3D_OK);
    m_device->SetIndices(nullptr);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    m_device->EndScene();
    EXPECT_EQ(Pd3dTestGetStats(m_device).draws, 3u);
}

TEST_F(Pd3dDrawTest, UserPointerDrawsUnbindStreamZero) {
    const Vertex vertices[3] = {};
    m_device->BeginScene();
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_device->SetStreamSource(0, m_vertices, 0, sizeof(Vertex));
    // A stride of 12 is shorter than the 16-byte vertex that the format describes.
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 12), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(Vertex)), D3D_OK);
    // The variables start with values other than the expected ones, so the checks pass only if
    // GetStreamSource wrote them.
    IDirect3DVertexBuffer9 *bound = m_vertices;
    u32 offset = 1, stride = 1;
    m_device->GetStreamSource(0, &bound, &offset, &stride);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(stride, 0u);
    // While the device is lost draws succeed and do nothing.
    Pd3dTestLoseDevice(m_device);
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(Vertex)), D3D_OK);
    m_device->EndScene();
    // The draw made while the device was lost returned success but is not in the count.
    EXPECT_EQ(Pd3dTestGetStats(m_device).draws, 1u);
    Pd3dTestRegainDevice(m_device);
    D3DPRESENT_PARAMETERS params = TestWindowedParams();
    // A regained device has to be reset before it can be used again. The fixture's buffers are in
    // the managed pool, so they may stay alive across the reset.
    EXPECT_EQ(m_device->Reset(&params), D3D_OK);
}

TEST_F(Pd3dDrawTest, DeclarationsNameTheStreamsADrawReads) {
    // Position comes from stream 0 and colour from stream 1, so a draw needs both streams bound.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END};
    IDirect3DVertexDeclaration9 *declaration = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    D3DVERTEXELEMENT9 read[4];
    u32 count = 0;
    ASSERT_EQ(declaration->GetDeclaration(read, &count), D3D_OK);
    // The count includes the end marker, whose stream number is 0xFF.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(read[1].Usage, D3DDECLUSAGE_COLOR);
    EXPECT_EQ(read[2].Stream, 0xFF);
    m_device->BeginScene();
    m_device->SetVertexDeclaration(declaration);
    m_device->SetStreamSource(0, m_vertices, 0, 12);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL); // stream 1 unbound
    // The same buffer may feed two streams. The strides 12 and 4 are the sizes of the single
    // element each stream supplies.
    m_device->SetStreamSource(1, m_vertices, 0, 4);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    u32 fvf = 1;
    m_device->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0u); // a declaration replaces the FVF
    m_device->SetStreamSource(1, nullptr, 0, 0);
    m_device->EndScene();
    m_device->SetVertexDeclaration(nullptr);
    declaration->Release();

    // Three faulty declarations: the same usage and usage index twice, an element type outside the
    // known ones, and an offset that is not a multiple of four.
    const D3DVERTEXELEMENT9 duplicate[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                           {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                           D3DDECL_END};
    const D3DVERTEXELEMENT9 badType[] = {{0, 0, 40, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END};
    const D3DVERTEXELEMENT9 unaligned[] = {{0, 2, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                           D3DDECL_END};
    for (const D3DVERTEXELEMENT9 *bad : {duplicate, badType, unaligned})
        EXPECT_EQ(m_device->CreateVertexDeclaration(bad, &declaration), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetFVF(0x4004), D3DERR_INVALIDCALL);                              // no such position
    EXPECT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_LASTBETA_UBYTE4), D3DERR_INVALIDCALL); // no betas to end
}

TEST_F(Pd3dResourceTest, ShadersKeepTheirTokens) {
    // The upper half of a comment token gives its length, here two tokens. Both have to be skipped
    // unread, as the first equals the end token. A scan that stopped there would find 3 tokens
    // instead of 8, so 12 bytes instead of 32.
    const u32 vs11[] = {D3DVS_VERSION(1, 1), 0x0000FFFE | (2 << 16),
                        0x0000FFFF,          0x12345678,
                        0x00000001,          0xC00F0000,
                        0x90E40000,          D3DSIO_END}; // a comment holding an end token, then mov oPos, v0
    IDirect3DVertexShader9 *vs = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(vs11, &vs), D3D_OK);
    u32 bytes = 0;
    ASSERT_EQ(vs->GetFunction(nullptr, &bytes), D3D_OK);
    EXPECT_EQ(bytes, sizeof(vs11)); // the end token inside the comment is not the end
    u32 read[8];
    ASSERT_EQ(vs->GetFunction(read, &bytes), D3D_OK);
    EXPECT_EQ(memcmp(read, vs11, sizeof(vs11)), 0);
    ASSERT_EQ(m_device->SetVertexShader(vs), D3D_OK);
    // The device keeps the bound shader alive after this release, so the pointer read back below
    // is still the same object. GetVertexShader adds a reference of its own, which is released
    // again.
    vs->Release();
    IDirect3DVertexShader9 *bound = nullptr;
    m_device->GetVertexShader(&bound);
    EXPECT_EQ(bound, vs);
    bound->Release();
    m_device->SetVertexShader(nullptr);

    const u32 vs20[] = {D3DVS_VERSION(2, 0), D3DSIO_END};
    // The smallest streams the device takes, a version and an end token, so acceptance depends on
    // the version alone. The pixel shader 1.4 is refused as a vertex shader but accepted as a
    // pixel shader.
    const u32 ps14[] = {D3DPS_VERSION(1, 4), D3DSIO_END};
    const u32 ps20[] = {D3DPS_VERSION(2, 0), D3DSIO_END};
    EXPECT_EQ(m_device->CreateVertexShader(vs20, &vs), D3DERR_INVALIDCALL); // beyond the adapter's version
    EXPECT_EQ(m_device->CreateVertexShader(ps14, &vs), D3DERR_INVALIDCALL); // not a vertex shader
    IDirect3DPixelShader9 *ps = nullptr;
    EXPECT_EQ(m_device->CreatePixelShader(ps20, &ps), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->CreatePixelShader(ps14, &ps), D3D_OK);
    EXPECT_EQ(Pd3dTestGetLive().pixelShaders, 1u);
    ps->Release();

    // Software vertex processing runs later versions.
    IDirect3DDevice9 *software = nullptr;
    D3DPRESENT_PARAMETERS params = TestWindowedParams();
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &params, &software),
              D3D_OK);
    ASSERT_EQ(software->CreateVertexShader(vs20, &vs), D3D_OK);
    EXPECT_EQ(m_device->SetVertexShader(vs), D3DERR_INVALIDCALL); // another device's
    vs->Release();
    // A count of zero shows that nothing keeps the second device alive; its shader was released
    // just before.
    EXPECT_EQ(software->Release(), 0u);
}

TEST_F(Pd3dResourceTest, StateSettersRefuseWhatDoesNotExist) {
    EXPECT_EQ(m_device->SetRenderState(1, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetRenderState(210, 0), D3DERR_INVALIDCALL);
    // Samplers and streams are numbered 0 to 15 and texture stages 0 to 7, so 16 and 8 are the
    // first indices refused.
    EXPECT_EQ(m_device->SetSamplerState(16, D3DSAMP_MAGFILTER, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetSamplerState(0, 14, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetTextureStageState(8, D3DTSS_COLOROP, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetTextureStageState(0, 12, 0), D3DERR_INVALIDCALL);
    const f32 plane[4] = {};
    EXPECT_EQ(m_device->SetClipPlane(5, plane), D3D_OK);
    EXPECT_EQ(m_device->SetClipPlane(6, plane), D3DERR_INVALIDCALL); // six on this adapter
    f32 constants[8] = {};
    EXPECT_EQ(m_device->SetVertexShaderConstantF(255, constants, 1), D3D_OK);
    // Register 255 is the last of 256, so two registers from there would reach 256.
    EXPECT_EQ(m_device->SetVertexShaderConstantF(255, constants, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetPixelShaderConstantF(7, constants, 1), D3D_OK);
    EXPECT_EQ(m_device->SetPixelShaderConstantF(8, constants, 1), D3DERR_INVALIDCALL); // eight for 1.x
    EXPECT_EQ(m_device->SetStreamSource(16, nullptr, 0, 0), D3DERR_INVALIDCALL);
    IDirect3DTexture9 *system = Texture(4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    // System-memory textures are only a source for copies and cannot be bound for drawing.
    EXPECT_EQ(m_device->SetTexture(0, system), D3DERR_INVALIDCALL);
    system->Release();
    D3DMATERIAL9 material = {{1, 1, 1, 1}, {1, 1, 1, 1}, {}, {}, 0};
    EXPECT_EQ(m_device->SetMaterial(&material), D3D_OK);
    D3DMATERIAL9 read = {};
    m_device->GetMaterial(&read);
    // Ambient is the second group of the initializer, after diffuse.
    EXPECT_EQ(read.Ambient.g, 1.0f);
    u32 value;
    m_device->GetSamplerState(3, D3DSAMP_MAXANISOTROPY, &value);
    // This state was never set here, so the default of 1 comes back; the same holds for the alpha
    // operation of stage 0 below.
    EXPECT_EQ(value, 1u);
    m_device->GetTextureStageState(0, D3DTSS_ALPHAOP, &value);
    EXPECT_EQ(value, D3DTOP_SELECTARG1);
}

} // namespace

} // namespace pd3dresource_test
