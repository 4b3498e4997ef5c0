/*
 * Runs material shaders whose passes bring their own pixel program and optionally a vertex
 * program. Build reads the passes from the core, enters the programs in the shader cache and
 * appends each pass's stage words to one shared array. ApplyPass then replays those words and sets
 * the pixel shader, while GetVertexShaderDesc describes the vertex side of the same pass.
 * DxProgramShaderRegister makes the factory reachable through a seam.
 */
#include "engine/gr/dx9/dxprogshader.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxshcache.h"
#include "engine/gr/dx9/dxstate.h"

namespace {

// Marks both a definition without a program and a pass without a cache entry.
constexpr u32 NONE = 0xFFFFFFFF;

// Room for a pass's definitions, as the stage shaders ask.
constexpr u32 PASS_ROOM = SHADER_MAX_STAGES;

// Reads a pass of the material shader; false when the core has none.
bool GetPass(DxDeviceContext *context, u32 shaderId, u32 pass, u32 *count, GrStageDef *definitions,
             u32 *shaderFlags, u32 *lastPass) {
    // The service takes an array indexed by pass: the entry asked for carries the room in and the
    // number of definitions out.
    u32 counts[SHADER_MAX_PASSES] = {};
    counts[pass] = PASS_ROOM;
    auto getPass =
        GrDdiService<GrDdiSvcShaderGetPassStages>(context->services, GR_DDI_SVC_SHADER_GET_PASS_STAGES);
    if (!getPass(shaderId, pass, counts, (u32 *)definitions, shaderFlags, lastPass)) return false;
    *count = counts[pass];
    return *count >= 1 && *count <= PASS_ROOM;
}

// Enters a program in the cache as a record: constant i at register ci. NONE for a program that is no
// token stream of the expected kind.
u32 AddProgram(DxShaderCache *cache, GrDdiSvcProgramGetInfo getInfo, u32 programId, bool pixel) {
    u32 bytes = 0, constantCount = 0;
    const void *code = nullptr;
    const char *const *names = nullptr;
    getInfo(programId, &bytes, &code, &constantCount, &names);
    // The code must be whole 32-bit tokens, at least two of them.
    if (!code || bytes < 8 || bytes % 4) return NONE;
    TArray<u32> tokens;
    tokens.SetCount(bytes / 4);
    memcpy(tokens.Ptr(), code, bytes);
    // In Direct3D 9 the first token's upper half is 0xFFFF for a pixel shader and 0xFFFE for a
    // vertex shader.
    if (((tokens[0] >> 16) == 0xFFFF) != pixel) return NONE;
    TArray<u32> registers;
    for (u32 i = 0; i < constantCount; ++i) registers.Add(i | 1u << 16);
    TArray<u8> record;
    DxShaderRecordBuild(tokens.Ptr(), tokens.Count(), constantCount, registers.Ptr(), names, &record);
    return cache->AddShader(record.Ptr());
}

} // namespace

DxProgramShader::DxProgramShader(DxDeviceContext *context, u32 shaderId) : DxShader(context, shaderId) {
    // A failed build leaves an object with no passes, for which ApplyPass returns 0. Cache ids
    // already taken stay in m_passes for the destructor.
    if (!Build()) {
        m_passCount = 0;
        m_words.SetCount(0);
    }
    GrDdiService<GrDdiSvcDeviceAddId>(context->services, GR_DDI_SVC_DEVICE_ADD_ID)(context->deviceId,
                                                                                   DDI_ID_SHADER, shaderId);
}

DxProgramShader::~DxProgramShader() {
    DxShaderCache *cache = DxShaderCacheOf(m_context);
    // Goes through all passes and not just m_passCount, because a failed build may hold programs
    // in passes it did not count. Passes that were not reached must therefore hold NONE.
    for (Pass &pass : m_passes) {
        if (cache && pass.pixelShaderId != NONE) cache->ReleaseShader(pass.pixelShaderId);
        if (cache && pass.vertexShaderId != NONE) cache->ReleaseShader(pass.vertexShaderId);
        pass.pixelShaderId = pass.vertexShaderId = NONE;
    }
}

// Succeeds only when the core flags a pass as the last within SHADER_MAX_PASSES; a failure in one
// pass fails the whole shader.
bool DxProgramShader::Build() {
    DxShaderCache *cache = DxShaderCacheOf(m_context);
    if (!cache) return false;
    DxStageDevice device;
    DxStageGetDevice(m_context, &device);
    auto pixelInfo =
        GrDdiService<GrDdiSvcProgramGetInfo>(m_context->services, GR_DDI_SVC_PIXEL_PROGRAM_GET_INFO);
    auto vertexInfo =
        GrDdiService<GrDdiSvcProgramGetInfo>(m_context->services, GR_DDI_SVC_VERTEX_PROGRAM_GET_INFO);
    for (u32 index = 0; index < SHADER_MAX_PASSES; ++index) {
        GrStageDef definitions[PASS_ROOM];
        u32 count = 0, shaderFlags = 0, last = 0;
        if (!GetPass(m_context, m_shaderId, index, &count, definitions, &shaderFlags, &last)) return false;
        // The last definition is the frame-buffer one and names the programs; at least one other
        // must come before it.
        GrStageDef &frame = definitions[count - 1];
        if (count < 2 || frame.pixelProgram == NONE) return false;
        Pass &pass = m_passes[index];
        // The id is stored before it is checked or used, so the destructor can release it
        // whichever later step fails.
        pass.pixelShaderId = AddProgram(cache, pixelInfo, frame.pixelProgram, true);
        if (pass.pixelShaderId == NONE) return false;
        if (frame.vertexProgram != NONE) {
            pass.vertexShaderId = AddProgram(cache, vertexInfo, frame.vertexProgram, false);
            if (pass.vertexShaderId == NONE) return false;
        }
        // The programs must be ones the device takes.
        u32 constantCount = 0;
        const u32(*constants)[2] = nullptr;
        if (!cache->GetPixelShader(pass.pixelShaderId, &constantCount, &constants)) return false;
        // Flat list of the count followed by pairs: two constants take five words.
        pass.pixelConstants.SetCount(0);
        pass.pixelConstants.Add(constantCount);
        for (u32 i = 0; i < constantCount; ++i) {
            pass.pixelConstants.Add(constants[i][0]);
            pass.pixelConstants.Add(constants[i][1]);
        }
        if (pass.vertexShaderId != NONE &&
            !cache->GetVertexShader(&constantCount, &constants, pass.vertexShaderId, 0, 0, 0, nullptr, 0))
            return false;
        // The textures' samplers and the frame-buffer blend as the stage shader builds them.
        frame.pixelProgram = frame.vertexProgram = NONE;
        // An offset and not a pointer, since m_words may move as later passes are appended.
        pass.offset = m_words.Count();
        if (!DxStageBuildPass(device, index, count, definitions, shaderFlags, &m_words)) return false;
        pass.count = count;
        // Counted only once its words are complete, so an index below m_passCount has valid words.
        m_passCount = index + 1;
        if (last) return true;
    }
    return false;
}

// Returns 1 when the pass was applied and 0 past the last pass. The stage words go first; the
// program's shader and constant list are set after them, so they are what remains.
u32 DxProgramShader::ApplyPass(u32 index, DxPassOutputs *outputs) {
    if (index >= m_passCount) return 0;
    Pass &pass = m_passes[index];
    DxStageApplyPassWords(m_context, m_words.Ptr() + pass.offset, pass.count, outputs);
    u32 constantCount = 0;
    const u32(*constants)[2] = nullptr;
    IDirect3DPixelShader9 *shader =
        DxShaderCacheOf(m_context)->GetPixelShader(pass.pixelShaderId, &constantCount, &constants);
    // The context remembers the shader last set, which saves a device call when passes share one.
    if (shader != m_context->pixelShader) {
        DX_CHECK(m_context->device->SetPixelShader(shader));
        m_context->pixelShader = shader;
    }
    outputs->pixelConstants = pass.pixelConstants.Ptr();
    return 1;
}

// The descriptor is NONE for a pass without a vertex program. The coordinate words are not copied:
// they point into m_words and live only as long as this shader.
void DxProgramShader::GetVertexShaderDesc(u32 index, DxVertexShaderDesc *desc) const {
    ASSERT(index < m_passCount);
    const Pass &pass = m_passes[index];
    const u32 *words = m_words.Ptr() + pass.offset;
    desc->descriptor = pass.vertexShaderId;
    desc->flags = words[DX_PASS_WORD_VERTEX_COLOR];
    desc->first = pass.count - 1;
    desc->second = words + DX_PASS_WORD_COORDS;
}

// Returns null when the core has no first pass or that pass names no pixel program. Only pass 0 is
// looked at here; the constructor's Build reads the rest.
DxShader *DxProgramShaderCreate(DxDeviceContext *context, u32 shaderId) {
    GrStageDef definitions[PASS_ROOM];
    u32 count = 0, shaderFlags = 0, last = 0;
    if (!GetPass(context, shaderId, 0, &count, definitions, &shaderFlags, &last)) return nullptr;
    if (definitions[count - 1].pixelProgram == NONE) return nullptr;
    return NEW(DxProgramShader)(context, shaderId);
}

void DxProgramShaderRegister() {
    // Static because the seam is given its address, which must stay valid after this function
    // returns.
    static const DxShaderProgramProcs s_procs = {DxProgramShaderCreate};
    g_dxShaderProgramSeam.Register(&s_procs);
}
