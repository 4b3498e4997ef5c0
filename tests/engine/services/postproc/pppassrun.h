// The pass materials of post-processing on the Direct3D stand-in, for the picture tests and the benchmark:
// the shaders, sampler and render states of a material's pass as its AMAT data carries them, and a draw of
// the pass over a target with the vertex shaders' unit quad or grid.
#pragma once

#include "engine/gr/gramat.h"
#include "engine/services/postproc/postproc.h"
#include "platform/d3d9/d3d9.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// The parts of a pass material the device needs.
struct Shader {
    std::vector<u32> tokens;
    std::map<std::string, u32> constants; // name -> register
};
struct PassData {
    Shader vs, ps;
    std::vector<u32> samplerLayer;                 // per stage: the texture it reads
    std::vector<std::map<u32, u32>> samplerStates; // per stage
    std::map<u32, u32> renderStates;
    u32 passFlags = 0;
};

// A state block: maskWords words of bits naming the states, then their values in ascending order.
inline std::map<u32, u32> Block(const GrAmatChunk &c, u32 at, u32 words, u32 maskWords) {
    std::map<u32, u32> states;
    u32 k = maskWords;
    for (u32 bit = 0; bit < 32 * maskWords && k < words; ++bit) {
        u32 mask = 0, value = 0;
        c.U32(at + 4 * (bit / 32), &mask);
        if (!(mask & (1u << (bit % 32)))) continue;
        c.U32(at + 4 * k++, &value);
        states[bit] = value;
    }
    return states;
}

// The first technique's pass of a pass material; its chunk was checked when the material was made.
inline PassData ReadPass(u32 pass) {
    u32 bytes = 0;
    const u8 *data = PostProcGetPassData(pass, &bytes);
    GrAmatChunk c;
    PassData out;
    if (!GrAmatFindChunk(data, bytes, AMAT_DATA_CHUNK_DX9S, &c)) return out;
    u32 samplerCount, samplerTable, shaderCount, shaderTable, techniqueTable, at;
    c.U32(8, &samplerCount);
    c.Rel(12, &samplerTable);
    c.U32(16, &shaderCount);
    c.Rel(20, &shaderTable);
    c.Rel(28, &techniqueTable);
    std::vector<u32> layers;
    std::vector<std::map<u32, u32>> states;
    for (u32 i = 0; i < samplerCount; ++i) {
        u32 layer, words, block;
        c.Rel(samplerTable + 4 * i, &at);
        c.U32(at, &layer);
        c.U32(at + 4, &words);
        c.Rel(at + 8, &block);
        layers.push_back(layer);
        states.push_back(Block(c, block, words, 1));
    }
    std::vector<Shader> shaders;
    for (u32 i = 0; i < shaderCount; ++i) {
        Shader shader;
        u32 count, tokens, constCount, regs, names, word;
        c.Rel(shaderTable + 4 * i, &at);
        c.U32(at + 8, &count);
        c.Rel(at + 12, &tokens);
        c.U32(at + 16, &constCount);
        for (u32 t = 0; t < count; ++t) {
            c.U32(tokens + 4 * t, &word);
            shader.tokens.push_back(word);
        }
        if (constCount) {
            c.Rel(at + 20, &regs);
            c.Rel(at + 24, &names);
        }
        for (u32 k = 0; k < constCount; ++k) {
            u32 name, reg;
            c.Rel(names + 4 * k, &name);
            c.U32(regs + 4 * k, &reg);
            shader.constants[(const char *)c.base + name] = reg & 0xFFFF;
        }
        shaders.push_back(shader);
    }
    u32 technique, passTable, passAt, rsCount, rs, stageCount, stages, ps, vs;
    c.Rel(techniqueTable, &technique);
    c.Rel(technique + 20, &passTable);
    c.Rel(passTable, &passAt);
    c.U32(passAt + 8, &rsCount);
    c.U32(passAt + 16, &stageCount);
    c.U32(passAt + 24, &ps);
    c.U32(passAt + 28, &vs);
    c.U32(passAt + 48, &out.passFlags);
    if (rsCount) {
        c.Rel(passAt + 12, &rs);
        out.renderStates = Block(c, rs, rsCount, 2);
    }
    c.Rel(passAt + 20, &stages);
    for (u32 k = 0; k < stageCount; ++k) {
        u32 index;
        c.U32(stages + 4 * k, &index);
        out.samplerLayer.push_back(layers[index]);
        out.samplerStates.push_back(states[index]);
    }
    out.vs = shaders[vs];
    out.ps = shaders[ps];
    return out;
}

// Draws the pass into the target with the textures (by layer) and the constants by name; the grid is the
// distortion's 40 x 40. False when the device refuses a shader or the draw.
inline bool DrawPassOnDevice(IDirect3DDevice9 *device, u32 pass, const PassData &data,
                             const std::vector<IDirect3DTexture9 *> &textures, IDirect3DSurface9 *target,
                             const std::function<const f32 *(const std::string &)> &constant) {
    IDirect3DVertexShader9 *vs = nullptr;
    IDirect3DPixelShader9 *ps = nullptr;
    bool ok = device->CreateVertexShader(data.vs.tokens.data(), &vs) == D3D_OK &&
              device->CreatePixelShader(data.ps.tokens.data(), &ps) == D3D_OK &&
              device->SetRenderTarget(0, target) == D3D_OK;
    device->SetDepthStencilSurface(nullptr);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    for (auto &state : data.renderStates)
        device->SetRenderState((D3DRENDERSTATETYPE)state.first, state.second);
    for (u32 stage = 0; stage < data.samplerLayer.size(); ++stage) {
        device->SetTexture(stage, textures.at(data.samplerLayer[stage]));
        for (auto &state : data.samplerStates[stage])
            device->SetSamplerState(stage, (D3DSAMPLERSTATETYPE)state.first, state.second);
    }
    for (auto &c : data.vs.constants) device->SetVertexShaderConstantF(c.second, constant(c.first), 1);
    for (auto &c : data.ps.constants) device->SetPixelShaderConstantF(c.second, constant(c.first), 1);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetFVF(D3DFVF_XYZ);
    const u32 side = pass == POSTPROC_PASS_DISTORT ? 40 : 2;
    std::vector<f32> list;
    for (u32 j = 0; j + 1 < side; ++j)
        for (u32 i = 0; i + 1 < side; ++i) {
            const u32 c = j * side + i;
            for (u32 v : {c, c + 1, c + side, c + side, c + 1, c + side + 1})
                list.insert(list.end(), {(f32)(v % side) / (side - 1), (f32)(v / side) / (side - 1), 0.0f});
        }
    ok = ok && device->BeginScene() == D3D_OK &&
         device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (u32)list.size() / 9, list.data(), 12) == D3D_OK &&
         device->EndScene() == D3D_OK;
    for (u32 stage = 0; stage < data.samplerLayer.size(); ++stage) device->SetTexture(stage, nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    if (vs) vs->Release();
    if (ps) ps->Release();
    return ok;
}
