/*
 * Fixed-function vertex stage: reads vertices from streams or user memory and produces the
 * positions, colours, texture coordinates and fog factors of Pd3dVertexOut. Pd3dInputElements
 * works out the layout from the vertex declaration or the flexible vertex format, Pd3dFetchElement
 * locates and decodes one element, and Pd3dProcessVertices uses both for each index before
 * computing colour and fog. With a vertex shader set, Pd3dProcessVertices passes the whole job to
 * Pd3dRunVertexShader.
 */
#include "platform/d3d9/pd3draster.h"

#include <cmath>
#include <cstring>

namespace {

using Element = Pd3dElement;

// The elements a flexible vertex format stands for, all in stream 0, in the format's byte order.
u32 FvfElements(u32 fvf, Element *out) {
    // The offset grows with each add, so the order of the calls below is the memory layout.
    // Position, diffuse and one 2D texture set land at offsets 0, 12 and 16.
    u32 count = 0, offset = 0;
    auto add = [&](u8 type, u8 usage, u8 index) {
        out[count++] = {0, offset, type, usage, index};
        offset += Pd3dDeclTypeBytes(type);
    };
    const u32 position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZRHW)
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
    else if (position == D3DFVF_XYZW)
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0);
    else if (position)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    // The blended position codes are contiguous, and D3DFVF_XYZW lies above them, so a range test
    // is enough.
    if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) {
        const u32 betas = Pd3dFvfBetas(fvf);
        const bool lastIndices = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
        // The last beta may hold packed blend indices instead of a weight. Four betas with
        // D3DFVF_LASTBETA_UBYTE4 become a FLOAT3 weight element followed by a UBYTE4 index
        // element.
        const u32 weights = lastIndices ? betas - 1 : betas;
        if (weights) add((u8)(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
        if (lastIndices)
            add((fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR,
                D3DDECLUSAGE_BLENDINDICES, 0);
    }
    if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    const u32 sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field can hold values above 8; stopping at 8 keeps the shift below at 30 or less.
    for (u32 set = 0; set < sets && set < 8; ++set) {
        static const u8 types[] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                   D3DDECLTYPE_FLOAT1};
        // Two bits per set, from bit 16 up, choose the size: 0 is two floats, 1 three, 2 four and
        // 3 one. A format that leaves these bits clear therefore gets 2D coordinates.
        add(types[(fvf >> (16 + 2 * set)) & 3], D3DDECLUSAGE_TEXCOORD, (u8)set);
    }
    return count;
}

// Expands a 16-bit float. 0x3C00 has exponent 15 and mantissa 0, giving 1024 * 2^-10 = 1. A zero
// exponent means a denormal without the implied 1024 bit, and exponent 31 means infinity or NaN.
f32 Half(u16 bits) {
    const u32 sign = (bits >> 15) & 1, exponent = (bits >> 10) & 31, mantissa = bits & 1023;
    f32 value;
    if (!exponent)
        value = ldexpf((f32)mantissa, -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = ldexpf((f32)(mantissa | 1024), (i32)exponent - 25);
    return sign ? -value : value;
}

// One element's bytes as four floats; what the type does not give reads (0, 0, 0, 1).
void Decode(u8 type, const u8 *p, f32 out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    auto s16 = [p](u32 i) {
        ::i16 v;
        // Copied rather than cast, since vertex data need not be aligned for the type.
        memcpy(&v, p + 2 * i, 2);
        return v;
    };
    auto u16v = [p](u32 i) {
        u16 v;
        memcpy(&v, p + 2 * i, 2);
        return v;
    };
    // -32768 and -32767 both map to -1, which keeps the range symmetric.
    auto snorm16 = [](::i16 v) { return v < -32767 ? -1.0f : (f32)v / 32767.0f; };
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    // Relies on FLOAT1 to FLOAT4 being numbered 0 to 3: FLOAT3 copies 12 bytes and leaves w at 1.
    case D3DDECLTYPE_FLOAT4: memcpy(out, p, 4 * (type + 1)); return;
    case D3DDECLTYPE_D3DCOLOR:
        // Bytes B, G, R, A in memory.
        out[0] = p[2] / 255.0f;
        out[1] = p[1] / 255.0f;
        out[2] = p[0] / 255.0f;
        out[3] = p[3] / 255.0f;
        return;
    case D3DDECLTYPE_UBYTE4:
        // Not scaled, so a byte of 255 reads as 255.0; the N variant below maps it to 1.0.
        for (u32 i = 0; i < 4; ++i) out[i] = p[i];
        return;
    case D3DDECLTYPE_UBYTE4N:
        for (u32 i = 0; i < 4; ++i) out[i] = p[i] / 255.0f;
        return;
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT4:
        for (u32 i = 0; i < (type == D3DDECLTYPE_SHORT2 ? 2u : 4u); ++i) out[i] = s16(i);
        return;
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_SHORT4N:
        for (u32 i = 0; i < (type == D3DDECLTYPE_SHORT2N ? 2u : 4u); ++i) out[i] = snorm16(s16(i));
        return;
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_USHORT4N:
        for (u32 i = 0; i < (type == D3DDECLTYPE_USHORT2N ? 2u : 4u); ++i) out[i] = u16v(i) / 65535.0f;
        return;
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N: {
        u32 v;
        memcpy(&v, p, 4);
        for (u32 i = 0; i < 3; ++i) {
            // x sits in the low ten bits, then y and z; the top two bits are ignored and w stays
            // 1.
            const u32 field = (v >> (10 * i)) & 1023;
            if (type == D3DDECLTYPE_UDEC3) {
                out[i] = (f32)field;
            } else {
                // Sign-extends the ten-bit field: 1023 becomes -1, and 512 becomes -512, which the
                // next line clamps to -1.0.
                const i32 s = field & 512 ? (i32)field - 1024 : (i32)field;
                out[i] = s < -511 ? -1.0f : (f32)s / 511.0f;
            }
        }
        return;
    }
    case D3DDECLTYPE_FLOAT16_2:
    case D3DDECLTYPE_FLOAT16_4:
        for (u32 i = 0; i < (type == D3DDECLTYPE_FLOAT16_2 ? 2u : 4u); ++i) out[i] = Half(u16v(i));
        return;
    default: return;
    }
}

// Returns the share of the unfogged colour: 1 means no fog and 0 full fog.
f32 FogFactor(u32 mode, f32 distance, const u32 *rs) {
    const f32 start = Pd3dStateFloat(rs[D3DRS_FOGSTART]), end = Pd3dStateFloat(rs[D3DRS_FOGEND]);
    const f32 density = Pd3dStateFloat(rs[D3DRS_FOGDENSITY]);
    switch (mode) {
    // With start 10 and end 20, distance 15 gives 0.5. Equal start and end would divide by zero,
    // so that case counts as unfogged.
    case D3DFOG_LINEAR: return end != start ? Pd3dSaturate((end - distance) / (end - start)) : 1.0f;
    case D3DFOG_EXP: return Pd3dSaturate(expf(-density * distance));
    case D3DFOG_EXP2: return Pd3dSaturate(expf(-(density * distance) * (density * distance)));
    default: return 1.0f;
    }
}

} // namespace

u32 Pd3dInputElements(const CPd3dDevice *device, Pd3dElement *out) {
    // A declaration, when set, takes precedence over the flexible vertex format.
    if (!device->m_declaration) return FvfElements(device->m_fvf, out);
    u32 count = 0;
    for (const D3DVERTEXELEMENT9 &e : device->m_declaration->m_elements) {
        // Stream 0xFF is the declaration's end marker. The count test limits the output to
        // MAXD3DDECLLENGTH entries, the size callers must provide.
        if (e.Stream == 0xFF || count == MAXD3DDECLLENGTH) break;
        out[count++] = {e.Stream, e.Offset, e.Type, e.Usage, e.UsageIndex};
    }
    return count;
}

bool Pd3dFetchElement(const CPd3dDevice *device, const Pd3dVertexSource &source, const Pd3dElement &el,
                      u32 vertex, f32 out[4]) {
    const u8 *base;
    u32 stride;
    size_t size;
    // User memory stands in for stream 0 alone; elements of other streams still come from the
    // bound buffers. It carries no length, so the caller has to supply enough vertices for the
    // indices it passes.
    if (source.userVertices && el.stream == 0) {
        base = source.userVertices;
        stride = source.userStride;
        size = SIZE_MAX;
    } else {
        const CPd3dDevice::Stream &s = device->m_streams[el.stream];
        // On false, out is left unwritten, and Pd3dProcessVertices relies on that to keep its
        // defaults.
        if (!s.buffer) return false;
        base = s.buffer->m_bytes.data() + s.offset;
        stride = s.stride;
        size = s.buffer->m_bytes.size() - s.offset;
    }
    // The draw's checks keep every vertex inside its buffer; this guards the arithmetic anyway.
    const u64 at = (u64)vertex * stride + el.offset;
    if (at + Pd3dDeclTypeBytes(el.type) > size) return false;
    Decode(el.type, base + at, out);
    return true;
}

f32 Pd3dFogFactor(u32 mode, f32 distance, const u32 *renderStates) {
    return FogFactor(mode, distance, renderStates);
}

bool Pd3dProcessVertices(CPd3dDevice *device, const Pd3dVertexSource &source, const u32 *indices, u32 count,
                         Pd3dVertexOut *out, bool *transformed) {
    if (device->m_vertexShader) return Pd3dRunVertexShader(device, source, indices, count, out, transformed);
    Element elements[MAXD3DDECLLENGTH];
    const u32 elementCount = Pd3dInputElements(device, elements);
    const u32 *rs = device->m_renderStates;
    *transformed = false;
    // One POSITIONT element marks the whole draw as pre-transformed, which turns off lighting and
    // vertex fog for it. This must be settled before the flags below are computed.
    for (u32 e = 0; e < elementCount; ++e)
        if (elements[e].usage == D3DDECLUSAGE_POSITIONT) *transformed = true;
    const D3DMATERIAL9 &material = device->m_material;
    f32 ambient[4];
    Pd3dColorToFloats(rs[D3DRS_AMBIENT], ambient);
    const bool lighting = !*transformed && rs[D3DRS_LIGHTING];
    // Table fog wins over vertex fog: the vertex factor is computed only while the table mode is
    // none.
    const bool vertexFog = rs[D3DRS_FOGENABLE] && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE &&
                           rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE;

    for (u32 v = 0; v < count; ++v) {
        // Output v belongs to indices[v], so a repeated index is processed again into its own
        // slot.
        Pd3dVertexOut &o = out[v];
        f32 position[4] = {0, 0, 0, 1}, normal[4] = {0, 0, 0, 1};
        // Values for vertices without colours: opaque white diffuse and black specular. The
        // specular alpha of 1 also means no fog when it serves as the fog factor.
        f32 color[2][4] = {{1, 1, 1, 1}, {0, 0, 0, 1}};
        bool hasColor[2] = {false, false};
        o.psize = 0.0f;
        for (u32 t = 0; t < PD3D_TEXCOORDS; ++t) {
            o.tex[t][0] = o.tex[t][1] = o.tex[t][2] = 0.0f;
            o.tex[t][3] = 1.0f;
        }
        for (u32 e = 0; e < elementCount; ++e) {
            const Element &el = elements[e];
            f32 value[4];
            // An element that cannot be fetched keeps the defaults set above instead of failing
            // the draw.
            if (!Pd3dFetchElement(device, source, el, indices[v], value)) continue;
            switch (el.usage) {
            case D3DDECLUSAGE_POSITION:
            case D3DDECLUSAGE_POSITIONT:
                if (el.usageIndex == 0) memcpy(position, value, sizeof(position));
                break;
            case D3DDECLUSAGE_NORMAL:
                if (el.usageIndex == 0) memcpy(normal, value, sizeof(normal));
                break;
            case D3DDECLUSAGE_PSIZE: o.psize = value[0]; break;
            case D3DDECLUSAGE_COLOR:
                if (el.usageIndex < 2) {
                    memcpy(color[el.usageIndex], value, sizeof(value));
                    hasColor[el.usageIndex] = true;
                }
                break;
            case D3DDECLUSAGE_TEXCOORD:
                if (el.usageIndex < PD3D_TEXCOORDS) memcpy(o.tex[el.usageIndex], value, sizeof(value));
                break;
            default: break;
            }
        }
        (void)normal;
        memcpy(o.pos, position, sizeof(position));
        if (lighting) {
            // The interface offers no lights and no transforms beyond the identity, so lighting is the
            // material's emissive colour plus the global ambient light on its ambient colour. Colour
            // sources pick the vertex colours in place of material colours.
            auto pick = [&](u32 sourceState, const D3DCOLORVALUE &materialColor, f32 c[4]) {
                const u32 which = rs[sourceState];
                // D3DMCS_COLOR1 and D3DMCS_COLOR2 are 1 and 2, hence the index which - 1. A source
                // naming a colour the vertex lacks falls back to the material.
                if (rs[D3DRS_COLORVERTEX] && which >= D3DMCS_COLOR1 && which <= D3DMCS_COLOR2 &&
                    hasColor[which - 1]) {
                    memcpy(c, color[which - 1], 4 * sizeof(f32));
                } else {
                    c[0] = materialColor.r;
                    c[1] = materialColor.g;
                    c[2] = materialColor.b;
                    c[3] = materialColor.a;
                }
            };
            f32 diffuse[4], amb[4], emissive[4];
            pick(D3DRS_DIFFUSEMATERIALSOURCE, material.Diffuse, diffuse);
            pick(D3DRS_AMBIENTMATERIALSOURCE, material.Ambient, amb);
            pick(D3DRS_EMISSIVEMATERIALSOURCE, material.Emissive, emissive);
            for (u32 c = 0; c < 3; ++c) {
                // Emissive 0.1, ambient light 0.5 and ambient material 0.4 give 0.1 + 0.5 * 0.4 =
                // 0.3.
                o.color[0][c] = Pd3dSaturate(emissive[c] + ambient[c] * amb[c]);
                o.color[1][c] = 0.0f;
            }
            // Alpha comes from the diffuse source alone; without lights its red, green and blue
            // have no effect.
            o.color[0][3] = Pd3dSaturate(diffuse[3]);
            // The vertex's specular alpha is kept through lighting because it may become the fog
            // factor below.
            o.color[1][3] = color[1][3];
        } else {
            for (u32 i = 0; i < 2; ++i)
                for (u32 c = 0; c < 4; ++c) o.color[i][c] = Pd3dSaturate(color[i][c]);
        }
        if (vertexFog && !*transformed) {
            // Eye space is the input space: the distance is the depth, or the range when asked for.
            const f32 distance =
                rs[D3DRS_RANGEFOGENABLE]
                    ? sqrtf(position[0] * position[0] + position[1] * position[1] + position[2] * position[2])
                    : position[2];
            o.fog = FogFactor(rs[D3DRS_FOGVERTEXMODE], distance, rs);
        } else {
            // Pre-transformed vertices (and vertex fog off) carry the factor in the specular alpha.
            o.fog = o.color[1][3];
        }
    }
    return true;
}
