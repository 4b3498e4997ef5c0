// The shader cache of a device context: every Direct3D shader the back end makes for materials, so that
// equal programs are created once however many material shaders use them.
//
// It keeps shader records (material binaries' and material programs' shaders, interned by their tokens and
// constant tables and numbered by small ids reused after release) and vertex-shader variants (one per
// request: a record's own vertex shader, or a program of the generator, dxvsgen.h, for a lighting and haze
// key). Beside each shader it keeps the constant list the draw reads: (kind, first register | count << 16)
// pairs, kinds 0-53 the built-in constants and 54 + i material constant i.
//
// Shader record (the layout of the material data's shader records; "rel" is a signed offset from the
// field's own position): +0 unused; +4 byte count of the record after its first 8 bytes; +8 token count;
// +12 rel -> tokens (a first token with 0xFFFF in its high half is a pixel shader's); +16 constant count;
// +20 rel -> one register word per constant (low 16 bits the first register, high 16 bits the count);
// +24 rel -> one rel per constant to its zero-terminated name. Everything lies within the 8 + byte count
// bytes, which the cache copies; callers hand over checked records.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "engine/gr/grddi.h"
#include "platform/d3d9/d3d9.h"

struct DxDeviceContext;

constexpr u32 DX_SHADER_RECORD_HEADER = 28; // bytes of a record's fixed fields

class DxShaderCache {
public:
    // Empty; material constants are registered through the services' slot 24.
    DxShaderCache(IDirect3DDevice9 *device, const GrDdiServices *services);
    DxShaderCache(const DxShaderCache &) = delete;
    DxShaderCache &operator=(const DxShaderCache &) = delete;
    // Destroys every variant and entry with their Direct3D shaders.
    ~DxShaderCache();

    // The id of a record equal to this one, with a reference added; a new entry (copy of the record) when
    // there is none. Assertion "shader && shader->tokenCount".
    u32 AddShader(const void *shader);
    // Drops a reference; the last one frees the id and, for a vertex shader, its variants.
    void ReleaseShader(u32 id);
    // The Direct3D pixel shader of an id, made on first use, and its constant list; null when the device
    // refused the record (logged once).
    IDirect3DPixelShader9 *GetPixelShader(u32 pixelShaderId, u32 *constantCount, const u32 (**constants)[2]);
    // The vertex shader of a request: vertexShaderId is a record's id, or -1 for a generated program of
    // (keyWord, fvf, texGenCount, texGen, groupCapacity). A generated program the device refuses is made
    // again with fewer omni lights, then fewer directional lights, then without lights and haze; null when
    // even that fails. Variants are kept under the key as asked.
    IDirect3DVertexShader9 *GetVertexShader(u32 *constantCount, const u32 (**constants)[2],
                                            u32 vertexShaderId, u32 keyWord, u32 fvf, u32 texGenCount,
                                            const u32 *texGen, u32 groupCapacity);

    // Diagnostics and tests: live records and variants.
    u32 GetShaderCount() const;
    u32 GetVariantCount() const;

private:
    struct Entry;
    struct Variant;
    void DestroyVariant(Variant *variant);
    void BuildConstantList(const u8 *record, TArray<u32> *list);

    IDirect3DDevice9 *m_device;
    const GrDdiServices *m_services;
    TArray<u32> m_scratch{64};
    THash<Variant> m_variants;
    TArray<Entry *> m_shaderData{64};
    TArray<u32> m_freeIds{64};
    THash<Entry> m_pixelShaders;
    THash<Entry> m_vertexShaders;
};

// Builds a shader record from tokens and constants (register word and name each) into record.
void DxShaderRecordBuild(const u32 *tokens, u32 tokenCount, u32 constantCount, const u32 *registerWords,
                         const char *const *names, TArray<u8> *record);

// The context's cache (made by the reset of states); null before.
DxShaderCache *DxShaderCacheOf(DxDeviceContext *context);

// Fills the states' cache seam (g_dxShaderCacheSeam) with this cache.
void DxShaderCacheRegister();
