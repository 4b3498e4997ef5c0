// libFuzzer target of material data: the input as an AMAT block made into a material from memory (its
// resolution and the planning of its fixed-function passes), and its DX9S chunk built into a binary shader
// object on the software device, whose passes are applied. Inputs are also laid behind a valid header and
// chunk header so that most runs reach the chunk readers. No byte may reach an assertion or a read outside
// the block.
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "engine/gr/dx9/dxbinary.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/gramat.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grshader.h"
#include "platform/d3d9/d3d9.h"
#include "tools/amattool/amatbuild.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

const std::vector<u8> *s_block; // the block the binary service answers from
const u32 s_transforms[2] = {3, 1};

const void *GetBinary(u32, u32 chunkId, u32 *flags, u32 *count, const u32 **transforms) {
    *flags = 0x1000;
    *count = 2;
    *transforms = s_transforms;
    GrAmatChunk chunk;
    return GrAmatFindChunk(s_block->data(), (u32)s_block->size(), chunkId, &chunk) ? chunk.base : nullptr;
}
bool GetMetric(u32, u32 metric, u32 *value) {
    *value = metric == GR_METRIC_TEXTURE_FILTER ? 1 : 0x8;
    return metric == GR_METRIC_TEXTURE_FILTER || metric == GR_METRIC_CAPS;
}
void AddId(u32, u32, u32) {}

// A shader cache of the fuzzer's own: records by address; the tokens go to the device behind an end token,
// as the device reads until it finds one.
struct Entry {
    std::vector<u32> tokens;
    IDirect3DPixelShader9 *pixel = nullptr;
    IDirect3DVertexShader9 *vertex = nullptr;
};
std::map<u32, Entry> s_entries;

u32 AddShader(DxDeviceContext *, const void *record) {
    u32 bytes, count, at;
    memcpy(&bytes, (const u8 *)record + 4, 4);
    GrAmatChunk r{(const u8 *)record, 8 + bytes};
    r.U32(8, &count);
    r.Rel(12, &at);
    Entry entry;
    for (u32 i = 0; i < count; ++i) {
        u32 token;
        r.U32(at + 4 * i, &token);
        entry.tokens.push_back(token);
    }
    entry.tokens.resize(entry.tokens.size() + 64, 0x0000FFFF);
    const u32 id = (u32)s_entries.size() + 1;
    s_entries[id] = entry;
    return id;
}
void ReleaseShader(DxDeviceContext *, u32) {}
IDirect3DPixelShader9 *GetPixelShader(DxDeviceContext *context, u32 id, u32 *count,
                                      const u32 (**constants)[2]) {
    static const u32 pairs[1][2] = {{6, 0x10000}};
    Entry &e = s_entries[id];
    if (!e.pixel) context->device->CreatePixelShader(e.tokens.data(), &e.pixel);
    *count = 1;
    *constants = pairs;
    return e.pixel;
}
IDirect3DVertexShader9 *GetVertexShader(DxDeviceContext *context, u32 id, u32, u32, u32, const u32 *, u32,
                                        u32 *count, const u32 (**constants)[2]) {
    *count = 0;
    *constants = nullptr;
    Entry &e = s_entries[id];
    if (!e.vertex) context->device->CreateVertexShader(e.tokens.data(), &e.vertex);
    return e.vertex;
}
void ClearEntries(DxDeviceContext *context) {
    if (context->device) context->device->SetPixelShader(nullptr);
    context->pixelShader = nullptr;
    for (auto &e : s_entries) {
        if (e.second.pixel) e.second.pixel->Release();
        if (e.second.vertex) e.second.vertex->Release();
    }
    s_entries.clear();
}

struct Device {
    DxDeviceContext *context;
    GrDdiServices services = {};
    DxShaderCacheProcs cache;
    Device() {
        static int window;
        IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferWidth = 8;
        params.BackBufferHeight = 8;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = &window;
        params.Windowed = 1;
        context = NEWZERO(DxDeviceContext);
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                          &context->device);
        services.slot[GR_DDI_SVC_SHADER_GET_BINARY] = (GrDdiServiceProc)GetBinary;
        services.slot[GR_DDI_SVC_DEVICE_GET_METRIC] = (GrDdiServiceProc)GetMetric;
        services.slot[GR_DDI_SVC_DEVICE_ADD_ID] = (GrDdiServiceProc)AddId;
        context->services = &services;
        context->shaderQuality = 3;
        context->boneCapacity = 20;
        context->adapterRecord.pixelShaderVersion = 0xFFFF0104;
        context->adapterRecord.vertexShaderVersion = 0xFFFE0101;
        cache = g_dxShaderCacheSeam.Defaults();
        cache.addShader = AddShader;
        cache.releaseShader = ReleaseShader;
        cache.getPixelShader = GetPixelShader;
        cache.getVertexShader = GetVertexShader;
        g_dxShaderCacheSeam.Register(&cache);
        DxStateReset(context);
    }
};

HGrTexture MakeTexture() {
    auto *texture = NEW(CIGrIdObject)(DDI_ID_TEXTURE);
    return (HGrTexture)HandleCreate(texture, "HGrTexture", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
}

void Run(const std::vector<u8> &block) {
    static bool s_registered = (GrMaterialRegister(), true);
    (void)s_registered;
    static Device s_device;
    static HGrTexture s_textures[2] = {MakeTexture(), MakeTexture()};
    static const u32 transforms[2] = {0, 1};
    // The core: resolution and the fixed-function passes.
    // (No bytes at all is the caller's mistake, asserted.)
    HGrMaterial material = block.empty() ? nullptr
                                         : GrMaterialCreateFromData((u32)block.size(), block.data(), 2,
                                                                    s_textures, 2, transforms, 0);
    if (material) {
        CIGrMaterial *object = GrMaterialGetObject(material);
        IGrMaterialIsValid(object);
        // Each pass's call sees the counts the earlier ones returned, as the back end's calls do.
        u32 counts[4];
        for (u32 pass = 0; pass < 4; ++pass) {
            u32 last = 0;
            GrStageDef definitions[16];
            counts[pass] = 16;
            if (!object->m_shader->GetPassStages(pass, counts, definitions, &last) || last) break;
        }
        HandleClose(material);
    }
    // The back end: the binary shader object and its passes.
    s_block = &block;
    DxDeviceContext *context = s_device.context;
    DxBinaryShader *shader = NEW(DxBinaryShader)(context, 1);
    for (u32 pass = 0; pass < shader->GetPassCount(); ++pass) {
        DxPassOutputs outputs;
        shader->ApplyPass(pass, &outputs);
        DxVertexShaderDesc desc;
        shader->GetVertexShaderDesc(pass, &desc);
    }
    delete shader;
    ClearEntries(context);
}

// A whole material: description, layers and two techniques of shaders, samplers and passes. Inputs change
// its bytes by exclusive or, so that mutations land in every structure the readers check.
const std::vector<u8> &Template() {
    static const std::vector<u8> s_template = [] {
        std::vector<u8> bytes;
        std::string error;
        AmatBuild("grmt range=2 textures=2 transforms=2 sort=4 flags=0x81 masks=1,2,3,3\n"
                  "grsn\nlayer op=0 source=0 transform=0x100 flags=0x5 slot=1\n"
                  "layer op=12 source=-2 flags=0x200004 slot=0\nend\n"
                  "dx9s\nsampler layer=0 states=6:2,1:3\nsampler layer=1 states=7:1\n"
                  "shader\nps_1_1\ntex t0\nmov r0, t0\nconst grAmbient 0 1\nconst tint 1 1\nend\n"
                  "shader\nvs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\nend\n"
                  "technique name=high ps=0x101 vs=0x101\n"
                  "pass ps=0 vs=1 samplers=0,1 coords=0,0x100 transforms=1,0x100 flags=0x101 rs=7:1,27:0\n"
                  "pass ps=0 vs=2 samplers=1 coords=-1 transforms=-1 flags=0x2\nend\n"
                  "technique name=low\npass ps=0\nend\nend\n",
                  &bytes, &error);
        return bytes;
    }();
    return s_template;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0x100000) return 0;
    Run(std::vector<u8>(data, data + size));
    // Behind a header and one chunk header of the id the first byte picks, with the count of the rest.
    static const u32 ids[4] = {AMAT_DATA_CHUNK_GRMT, AMAT_DATA_CHUNK_GRSN, AMAT_DATA_CHUNK_DX9S,
                               AMAT_DATA_CHUNK_DX9S};
    std::vector<u8> block(16);
    const u32 header[4] = {AMAT_SIGNATURE, AMAT_VERSION, ids[size ? data[0] & 3 : 0],
                           (u32)(size ? size - 1 : 0)};
    memcpy(block.data(), header, 16);
    if (size) block.insert(block.end(), data + 1, data + size);
    Run(block);
    std::vector<u8> over = Template();
    for (size_t i = 0; i < size && i < over.size(); ++i) over[i] ^= data[i];
    Run(over);
    return 0;
}
