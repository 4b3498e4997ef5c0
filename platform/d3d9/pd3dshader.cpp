/*
 * Validates shader token streams and wraps them in vertex and pixel shader objects. The create
 * calls pass the stream through ReadTokens, then move the token copy and the decoded program into
 * a new object, which GetFunction later reads the tokens back from. A version the device accepts
 * but the decoder cannot read still yields an object, marked as not runnable.
 */
#include "base/core/heap.h"
#include "platform/d3d9/pd3draster.h"

#include <cstring>

namespace {

// Longest token stream the device takes, end token included.
constexpr u32 MAX_SHADER_TOKENS = 1 << 16;
constexpr u32 OPCODE_COMMENT = 0xFFFE;
constexpr u32 OPCODE_DEFB = 0x2F;
constexpr u32 OPCODE_DEFI = 0x30;
constexpr u32 OPCODE_DEF = 0x51;

// The version word and the tokens up to the end token. Later versions than the decoder reads are only
// walked: comments and the constants of definitions are stepped over, so their raw words never read as
// the end.
HRESULT ReadTokens(const u32 *tokens, u32 kindMask, u32 maxVersion, std::vector<u32> *out,
                   Pd3dProgram *program, bool *runnable, u32 vsConstants) {
    *runnable = false;
    // With the kind in the high half already matched, comparing whole words orders versions by
    // major, then minor: 0xFFFF0104 is below 0xFFFF0200. A maximum of zero means that no version
    // is supported.
    if (!tokens || (tokens[0] & 0xFFFF0000) != kindMask || !maxVersion || tokens[0] > maxVersion)
        return D3DERR_INVALIDCALL;
    if (Pd3dDecodableVersion(tokens[0])) {
        // Versions the decoder reads are checked whole, the stream read no further than its end token.
        if (!Pd3dDecodeProgram(tokens, MAX_SHADER_TOKENS, program, nullptr, vsConstants))
            return D3DERR_INVALIDCALL;
        out->assign(tokens, tokens + program->tokens);
        *runnable = true;
        return D3D_OK;
    }
    u32 at = 1;
    while (at < MAX_SHADER_TOKENS) {
        const u32 token = tokens[at];
        if (token == D3DSIO_END) {
            out->assign(tokens, tokens + at + 1);
            return D3D_OK;
        }
        const u32 opcode = token & 0xFFFF;
        // Bits 16 to 30 of a comment token count the words after it, so a comment of 3 words
        // advances by 4. DEF and DEFI skip their token, a destination and four values; DEFB has a
        // single value. Other tokens can be stepped singly, since parameter tokens carry their top
        // bit and so differ from the end token.
        if (opcode == OPCODE_COMMENT)
            at += 1 + ((token >> 16) & 0x7FFF);
        else if (opcode == OPCODE_DEF || opcode == OPCODE_DEFI)
            at += 6;
        else if (opcode == OPCODE_DEFB)
            at += 3;
        else
            ++at;
    }
    // No end token turned up within the limit.
    return D3DERR_INVALIDCALL;
}

} // namespace

CPd3dShaderData::CPd3dShaderData(u32 kind, CPd3dDevice *device, std::vector<u32> tokens)
    : CPd3dObject(kind, device, PD3D_NO_POOL, true), m_tokens(std::move(tokens)) {}

HRESULT CPd3dShaderData::Function(void *data, u32 *bytes) {
    const u32 size = (u32)(m_tokens.size() * sizeof(u32));
    // Null data asks for the size alone. A buffer that is too small fails with *bytes unchanged;
    // on success *bytes becomes the stored size, even if the buffer was larger.
    if (!bytes || (data && *bytes < size)) return D3DERR_INVALIDCALL;
    if (data) memcpy(data, m_tokens.data(), size);
    *bytes = size;
    return D3D_OK;
}

HRESULT CPd3dVertexShader::GetFunction(void *data, u32 *bytes) {
    PD3D_ENTER("IDirect3DVertexShader9::GetFunction", data, bytes);
    PD3D_RETURN(Function(data, bytes));
}

HRESULT CPd3dPixelShader::GetFunction(void *data, u32 *bytes) {
    PD3D_ENTER("IDirect3DPixelShader9::GetFunction", data, bytes);
    PD3D_RETURN(Function(data, bytes));
}

HRESULT CPd3dDevice::CreateVertexShader(const u32 *tokens, IDirect3DVertexShader9 **shader) {
    // Cleared before any check, so that a failed call leaves null behind.
    if (shader) *shader = nullptr;
    PD3D_ENTER("IDirect3DDevice9::CreateVertexShader", tokens, shader);
    // Software vertex processing runs every version up to 3.0.
    const u32 maxVersion = (m_behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
                               ? D3DVS_VERSION(3, 0)
                               : Profile().caps.VertexShaderVersion;
    std::vector<u32> list;
    Pd3dProgram program;
    bool runnable;
    if (!shader || FAILED(ReadTokens(tokens, 0xFFFE0000, maxVersion, &list, &program, &runnable,
                                     VertexShaderConstants())))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    auto *made = NEW(CPd3dVertexShader)(PD3D_KIND_VERTEX_SHADER, this, std::move(list));
    made->m_program = std::move(program);
    made->m_runnable = runnable;
    made->AddRefExternal();
    *shader = made;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::CreatePixelShader(const u32 *tokens, IDirect3DPixelShader9 **shader) {
    if (shader) *shader = nullptr;
    PD3D_ENTER("IDirect3DDevice9::CreatePixelShader", tokens, shader);
    std::vector<u32> list;
    Pd3dProgram program;
    bool runnable;
    if (!shader || FAILED(ReadTokens(tokens, 0xFFFF0000, Profile().caps.PixelShaderVersion, &list, &program,
                                     &runnable, 0)))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    auto *made = NEW(CPd3dPixelShader)(PD3D_KIND_PIXEL_SHADER, this, std::move(list));
    // Must come before the move on the next line, which empties the local program.
    made->m_texSets = Pd3dPixelProgramTexSets(program);
    made->m_program = std::move(program);
    made->m_runnable = runnable;
    // Translates the object's own program, hence after the move. A program that is not runnable is
    // left without a translation.
    if (runnable) made->m_psCode = Pd3dPsTranslate(made->m_program);
    made->AddRefExternal();
    *shader = made;
    PD3D_RETURN(D3D_OK);
}
