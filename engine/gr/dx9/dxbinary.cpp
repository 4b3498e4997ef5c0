/*
 * Turns a shader's DX9S chunk into Direct3D 9 passes and sets device state from them at draw time.
 * DxBinaryValidate checks offsets, counts and indices once, before Build uses the chunk, because
 * the later reads drop their success results. Build then picks a technique by shader quality and
 * device shader version, and BuildTechnique unpacks its passes and takes their shaders from the
 * shader cache. If the device refuses a shader, the passes are released and the choice runs again
 * without that technique. ApplyPass sets the states of one built pass and hands out pointers into
 * that pass, so the outputs depend on the passes staying alive.
 */
#include "engine/gr/dx9/dxbinary.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxdevice.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatdef.h"

namespace {

// Header of the DX9S chunk.
constexpr u32 DX9S_SAMPLER_COUNT = 8, DX9S_SAMPLERS = 12, DX9S_SHADER_COUNT = 16, DX9S_SHADERS = 20,
              DX9S_TECHNIQUE_COUNT = 24, DX9S_TECHNIQUES = 28;
// Records.
constexpr u32 SAMPLER_LAYER = 0, SAMPLER_WORDS = 4, SAMPLER_BLOCK = 8, SAMPLER_RECORD_BYTES = 12;
constexpr u32 SHADER_BYTES = 4, SHADER_TOKEN_COUNT = 8, SHADER_TOKENS = 12, SHADER_CONSTANT_COUNT = 16,
              SHADER_REGISTERS = 20, SHADER_NAMES = 24, SHADER_RECORD_BYTES = 28;
// The two version fields sit two bytes apart and are read with U16; the other technique fields
// named here are read as words or offsets.
constexpr u32 TECHNIQUE_NAME = 8, TECHNIQUE_PASS_COUNT = 16, TECHNIQUE_PASSES = 20, TECHNIQUE_PS_VERSION = 24,
              TECHNIQUE_VS_VERSION = 26, TECHNIQUE_RECORD_BYTES = 28;
constexpr u32 PASS_RS_WORDS = 8, PASS_RS = 12, PASS_SAMPLER_COUNT = 16, PASS_SAMPLERS = 20,
              PASS_PIXEL_SHADER = 24, PASS_VERTEX_SHADER = 28, PASS_COORD_COUNT = 32, PASS_COORDS = 36,
              PASS_TRANSFORMS = 40, PASS_VS_FLAGS = 44, PASS_FLAGS = 48, PASS_RECORD_BYTES = 52;
constexpr u32 MAX_COORDS = 7;

// States that anisotropic filtering forces into a sampler block. BuildTechnique sizes its buffer
// from this same mask, so a state added here also needs its value in DxBinaryApplyAnisotropy.
constexpr u32 ANISOTROPY_STATES =
    1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER | 1u << D3DSAMP_MAXANISOTROPY;

// Drops the result of the read, so a caller cannot tell a failed read from a stored value. Check
// the range first, as the validation code does.
u32 Word(const GrAmatChunk &c, u32 at) {
    u32 value = 0;
    c.U32(at, &value);
    return value;
}

// Follows the offset stored at a position, with the result dropped as in Word. It suits only
// offsets that Rel or RelArray has already accepted.
u32 Target(const GrAmatChunk &c, u32 at) {
    u32 target = 0;
    c.Rel(at, &target);
    return target;
}

u32 BitCount(u32 mask) {
    return (u32)__builtin_popcount(mask);
}

// A state block whose word count matches its masks and which names only states with defaults.
bool CheckBlock(const GrAmatChunk &c, u32 at, u32 words, u32 maskWords, u32 (*defaultOf)(u32)) {
    // Ensures that the masks themselves lie inside the array whose range the caller has checked.
    if (words < maskWords) return false;
    u32 bits = 0;
    for (u32 m = 0; m < maskWords; ++m) {
        const u32 mask = Word(c, at + 4 * m);
        bits += BitCount(mask);
        // Clearing the lowest set bit on each turn visits the set states in ascending order. Bit 3
        // of the second mask is state 32 * 1 + 3 = 35.
        for (u32 set = mask; set; set &= set - 1)
            if (defaultOf(32 * m + (u32)__builtin_ctz(set)) == NODEF) return false;
    }
    // A block is its masks followed by one value per set bit. Two masks with three bits set
    // between them need exactly 5 words; a longer block is refused as well as a shorter one.
    return words == maskWords + bits;
}

// Reads the version token that starts Direct3D 9 shader code: its upper half is 0xFFFF for a pixel
// shader and 0xFFFE for a vertex shader. The record must have passed CheckShader, or the token may
// lie out of range.
bool IsPixelShader(const GrAmatChunk &c, u32 record) {
    return (Word(c, Target(c, record + SHADER_TOKENS)) >> 16) == 0xFFFF;
}

bool CheckShader(const GrAmatChunk &c, u32 record) {
    u32 bytes, tokenCount, constantCount, tokens, registers, names;
    if (!c.Fits(record, SHADER_RECORD_BYTES) || !c.U32(record + SHADER_BYTES, &bytes)) return false;
    // The cache copies the record's 8 + byte count bytes: everything it reaches lies inside them.
    if ((u64)bytes + 8 < SHADER_RECORD_BYTES || !c.Fits(record, (u64)bytes + 8)) return false;
    // Narrows the bounds from the chunk to this record, so an array or name that lies elsewhere in
    // the chunk fails the checks below. The addition cannot wrap, because the 64-bit sum has just
    // been found to fit.
    const GrAmatChunk r{c.base + record, bytes + 8};
    tokenCount = Word(r, SHADER_TOKEN_COUNT);
    constantCount = Word(r, SHADER_CONSTANT_COUNT);
    if (!tokenCount || !r.RelArray(SHADER_TOKENS, tokenCount, &tokens)) return false;
    // Without constants the register and name offsets are not looked at, so they may hold
    // anything.
    if (!constantCount) return true;
    if (!r.RelArray(SHADER_REGISTERS, constantCount, &registers) ||
        !r.RelArray(SHADER_NAMES, constantCount, &names))
        return false;
    for (u32 i = 0; i < constantCount; ++i) {
        u32 name;
        // Each constant needs a register word with a nonzero upper half and a readable name
        // string.
        if (!(Word(r, registers + 4 * i) >> 16) || !r.Rel(names + 4 * i, &name) || !r.String(name))
            return false;
    }
    return true;
}

// Relies on the sampler and shader tables having been checked first, since it follows shader
// offsets to learn their kind.
bool CheckPass(const GrAmatChunk &c, u32 record, u32 samplerCount, u32 shaderCount, u32 shaderTable) {
    if (!c.Fits(record, PASS_RECORD_BYTES) || Word(c, record) != AMAT_DATA_CHUNK_PASS) return false;
    u32 at;
    const u32 rsWords = Word(c, record + PASS_RS_WORDS);
    // Two masks cover render states 0 to 63. A word count of 0 means the pass has no block, and
    // its offset is then ignored.
    if (rsWords && (!c.RelArray(record + PASS_RS, rsWords, &at) || !CheckBlock(c, at, rsWords, 2, [](u32 s) {
            return s < 64 ? DxStateRenderDefaultOrNone(s) : NODEF;
        })))
        return false;
    const u32 samplers = Word(c, record + PASS_SAMPLER_COUNT);
    if (samplers > SHADER_MAX_STAGES) return false;
    if (samplers) {
        if (!c.RelArray(record + PASS_SAMPLERS, samplers, &at)) return false;
        for (u32 i = 0; i < samplers; ++i)
            if (Word(c, at + 4 * i) >= samplerCount) return false;
    }
    const u32 ps = Word(c, record + PASS_PIXEL_SHADER);
    // A pixel shader is mandatory: an index outside the table fails the pass.
    if (ps >= shaderCount || !IsPixelShader(c, Target(c, shaderTable + 4 * ps))) return false;
    const u32 vs = Word(c, record + PASS_VERTEX_SHADER);
    // A vertex shader is optional. An index at or beyond the shader count means none and passes,
    // while one inside the table must not name a pixel shader.
    if (vs < shaderCount && IsPixelShader(c, Target(c, shaderTable + 4 * vs))) return false;
    const u32 coords = Word(c, record + PASS_COORD_COUNT);
    if (coords > MAX_COORDS) return false;
    // Coordinates and transforms are parallel arrays that share one count, so both must hold that
    // many words.
    return !coords || (c.RelArray(record + PASS_COORDS, coords, &at) &&
                       c.RelArray(record + PASS_TRANSFORMS, coords, &at));
}

} // namespace

// Goes through samplers, then shaders, then techniques, because CheckPass needs the first two to
// be sound. One bad record rejects the whole chunk, even if it belongs to a technique that would
// not be chosen.
bool DxBinaryValidate(const GrAmatChunk &c) {
    u32 samplerCount, shaderCount, techniqueCount, samplers, shaders, techniques;
    if (!c.U32(DX9S_SAMPLER_COUNT, &samplerCount) || !c.U32(DX9S_SHADER_COUNT, &shaderCount) ||
        !c.U32(DX9S_TECHNIQUE_COUNT, &techniqueCount))
        return false;
    if (!c.RelArray(DX9S_SAMPLERS, samplerCount, &samplers) ||
        !c.RelArray(DX9S_SHADERS, shaderCount, &shaders) ||
        !c.RelArray(DX9S_TECHNIQUES, techniqueCount, &techniques))
        return false;
    for (u32 i = 0; i < samplerCount; ++i) {
        u32 record, block;
        if (!c.Rel(samplers + 4 * i, &record) || !c.Fits(record, SAMPLER_RECORD_BYTES)) return false;
        const u32 words = Word(c, record + SAMPLER_WORDS);
        // A sampler may have no block, shown by a word count of 0. Otherwise a single mask covers
        // its states.
        if (words && (!c.RelArray(record + SAMPLER_BLOCK, words, &block) ||
                      !CheckBlock(c, block, words, 1,
                                  [](u32 s) { return s < 32 ? DxStateSamplerDefaultOrNone(s) : NODEF; })))
            return false;
    }
    for (u32 i = 0; i < shaderCount; ++i) {
        u32 record;
        if (!c.Rel(shaders + 4 * i, &record) || !CheckShader(c, record)) return false;
    }
    for (u32 t = 0; t < techniqueCount; ++t) {
        u32 record, name, passes;
        if (!c.Rel(techniques + 4 * t, &record) || !c.Fits(record, TECHNIQUE_RECORD_BYTES) ||
            Word(c, record) != AMAT_DATA_CHUNK_TECHNIQUE || !c.Rel(record + TECHNIQUE_NAME, &name) ||
            !c.String(name))
            return false;
        const u32 passCount = Word(c, record + TECHNIQUE_PASS_COUNT);
        if (!c.RelArray(record + TECHNIQUE_PASSES, passCount, &passes)) return false;
        for (u32 p = 0; p < passCount; ++p) {
            u32 pass;
            if (!c.Rel(passes + 4 * p, &pass) || !CheckPass(c, pass, samplerCount, shaderCount, shaders))
                return false;
        }
    }
    return true;
}

// Returns the anisotropy to force on samplers, or 0 to leave their blocks as they are. The highest
// supported level wins: capability bits 0x6 (4 and 8) give 8.
u32 DxBinaryAnisotropy(const DxDeviceContext *context) {
    if (DxSvcMetric(context, GR_METRIC_TEXTURE_FILTER) != 1) return 0;
    const u32 caps = DxSvcMetric(context, GR_METRIC_CAPS);
    return caps & 0x8 ? 16 : caps & 0x4 ? 8 : caps & 0x2 ? 4 : 0;
}

// Writes the block to out, with anisotropic filtering added where the block permits it, and
// returns the words written. The caller must provide room for the block plus one word for each
// forced state it lacks. The buffers must not overlap, since inserted values shift the output
// while the input is still being read.
u32 DxBinaryApplyAnisotropy(u32 anisotropy, const u32 *block, u32 count, u32 *out) {
    const u32 mask = block[0];
    // The value a block gives a state, or none.
    auto valueOf = [&](u32 state, u32 *value) {
        if (!(mask >> state & 1)) return false;
        *value = block[1 + BitCount(mask & ((1u << state) - 1))];
        return true;
    };
    u32 v;
    // The block is kept when there is nothing to force, when it asks for point sampling or for no
    // mipmaps, or when it already asks for a higher anisotropy. A state the block does not name is
    // no obstacle.
    const bool keep = !anisotropy || (valueOf(D3DSAMP_MINFILTER, &v) && v == D3DTEXF_POINT) ||
                      (valueOf(D3DSAMP_MIPFILTER, &v) && (v == D3DTEXF_NONE || v == D3DTEXF_POINT)) ||
                      (valueOf(D3DSAMP_MAXANISOTROPY, &v) && v > anisotropy);
    if (keep) {
        for (u32 i = 0; i < count; ++i) out[i] = block[i];
        return count;
    }
    // Mask 0x60 grows to 0x4E0, which adds the mip filter (7) and maximum anisotropy (10), so 3
    // words become 5. The loop must emit values in ascending bit order to match this mask.
    const u32 newMask = mask | ANISOTROPY_STATES;
    out[0] = newMask;
    u32 n = 1;
    for (u32 set = newMask; set; set &= set - 1) {
        const u32 state = (u32)__builtin_ctz(set);
        if (state == D3DSAMP_MINFILTER)
            out[n++] = D3DTEXF_ANISOTROPIC;
        else if (state == D3DSAMP_MIPFILTER)
            out[n++] = D3DTEXF_LINEAR;
        else if (state == D3DSAMP_MAXANISOTROPY)
            out[n++] = anisotropy;
        else
            valueOf(state, &out[n++]);
    }
    return n;
}

// Construction does not report failure. If no technique can be built, the object has no passes and
// ApplyPass returns 0 for any index.
DxBinaryShader::DxBinaryShader(DxDeviceContext *context, u32 shaderId) : DxShader(context, shaderId) {
    Build();
}

DxBinaryShader::~DxBinaryShader() {
    ReleasePasses();
}

// Gives back the shader records the passes took from the cache. It also copes with a half-built
// pass, whose shaders not yet obtained still hold DX_SHADER_NO_RECORD.
void DxBinaryShader::ReleasePasses() {
    const DxShaderCacheProcs *cache = g_dxShaderCacheSeam.Get();
    for (u32 i = 0; i < m_passes.Count(); ++i) {
        Pass *pass = m_passes[i];
        if (pass->pixelShader != DX_SHADER_NO_RECORD) cache->releaseShader(m_context, pass->pixelShader);
        if (pass->vertexShader != DX_SHADER_NO_RECORD) cache->releaseShader(m_context, pass->vertexShader);
        delete pass;
    }
    m_passes.Clear();
}

void DxBinaryShader::Build() {
    DxDeviceContext *context = m_context;
    u32 shaderFlags = 0, transformCount = 0;
    const u32 *transforms = nullptr;
    const void *chunk =
        GrDdiService<GrDdiSvcShaderGetBinary>(context->services, GR_DDI_SVC_SHADER_GET_BINARY)(
            m_shaderId, AMAT_DATA_CHUNK_DX9S, &shaderFlags, &transformCount, &transforms);
    if (!chunk) return;
    const GrAmatChunk c = GrAmatChunkAt(chunk);
    if (!DxBinaryValidate(c)) {
        LogPrintfA(2, "Invalid shader data for %u.", m_shaderId);
        return;
    }
    m_data = c;
    const u32 quality = context->shaderQuality;
    // Keeps only the version number, so that it compares with the technique's 16-bit fields:
    // 0xFFFE0101 becomes 0x0101.
    const u32 psVersion = context->adapterRecord.pixelShaderVersion & 0xFFFF;
    const u32 vsVersion = context->adapterRecord.vertexShaderVersion & 0xFFFF;
    const u32 techniqueCount = Word(c, DX9S_TECHNIQUE_COUNT);
    const u32 techniques = Target(c, DX9S_TECHNIQUES);
    // A technique whose shaders the device refuses is unusable; the choice runs again without it.
    TArray<u8> unusable;
    unusable.SetCount(techniqueCount);
    // The flags must start at zero, since a nonzero one excludes its technique.
    if (techniqueCount) unusable.ZeroRange(0, techniqueCount);
    // Quality 0 skips the loop and leaves the shader without passes. Otherwise each failed round
    // marks one more technique unusable, so the loop ends at the latest when none is left.
    while (quality) {
        u32 chosen = (u32)-1, lastFitting = (u32)-1;
        for (u32 t = 0; t < techniqueCount && chosen == (u32)-1; ++t) {
            if (unusable[t]) continue;
            const u32 record = Target(c, techniques + 4 * t);
            u32 ps, vs;
            c.U16(record + TECHNIQUE_PS_VERSION, &ps);
            c.U16(record + TECHNIQUE_VS_VERSION, &vs);
            if (ps > psVersion || vs > vsVersion) continue;
            // Remembered before the quality test, so a technique that the device can run but the
            // quality setting excludes remains as a fallback.
            lastFitting = t;
            const char letter = (char)c.base[Target(c, record + TECHNIQUE_NAME)];
            // The first letter of the name sets the least quality: 3 for h, 2 for m, 1 for l. The
            // first match in table order wins, so with h, m and l all fitting, quality 2 skips h
            // and takes m.
            if (letter == 'h') {
                if (quality >= 3) chosen = t;
            } else if (letter == 'm') {
                if (quality >= 2) chosen = t;
            } else if (letter == 'l') {
                if (quality >= 1) chosen = t;
            } else {
                LogPrintfA(2, "Invalid shader technique name for %u.", m_shaderId);
                chosen = t;
            }
        }
        // If the device's versions allow only an h technique, it is used even at quality 1.
        if (chosen == (u32)-1) chosen = lastFitting;
        if (chosen == (u32)-1) break;
        if (BuildTechnique(chosen, shaderFlags, transformCount, transforms)) {
            m_technique = chosen;
            break;
        }
        // Drops the passes built before the refusal; otherwise the next technique's passes would
        // be appended to them.
        ReleasePasses();
        unusable[chosen] = 1;
    }
    // Tests for passes and not for success, so a technique that built correctly but has no passes
    // is treated as none. Only a shader with passes has its id added to the device.
    if (m_passes.Count()) {
        GrDdiService<GrDdiSvcDeviceAddId>(context->services, GR_DDI_SVC_DEVICE_ADD_ID)(
            context->deviceId, DDI_ID_SHADER, m_shaderId);
    } else {
        m_data = {};
        m_technique = (u32)-1;
    }
}

// Appends one Pass for each pass of the technique. On false the passes so far, including the
// incomplete one, stay in m_passes for Build to release.
bool DxBinaryShader::BuildTechnique(u32 technique, u32 shaderFlags, u32 transformCount,
                                    const u32 *transforms) {
    const GrAmatChunk &c = m_data;
    DxDeviceContext *context = m_context;
    const DxShaderCacheProcs *cache = g_dxShaderCacheSeam.Get();
    const u32 record = Target(c, Target(c, DX9S_TECHNIQUES) + 4 * technique);
    ASSERT(Word(c, record) == AMAT_DATA_CHUNK_TECHNIQUE);
    const u32 passCount = Word(c, record + TECHNIQUE_PASS_COUNT);
    const u32 passTable = Target(c, record + TECHNIQUE_PASSES);
    const u32 shaderCount = Word(c, DX9S_SHADER_COUNT);
    const u32 shaderTable = Target(c, DX9S_SHADERS);
    const u32 samplerTable = Target(c, DX9S_SAMPLERS);
    const u32 anisotropy = DxBinaryAnisotropy(context);
    for (u32 p = 0; p < passCount; ++p) {
        const u32 at = Target(c, passTable + 4 * p);
        ASSERT(Word(c, at) == AMAT_DATA_CHUNK_PASS);
        auto *pass = NEW(Pass)();
        pass->record = at;
        pass->pixelShader = pass->vertexShader = DX_SHADER_NO_RECORD;
        // Added before its shaders are requested, so that ReleasePasses finds it on any early
        // return below.
        m_passes.Add(pass);
        const u32 flags = Word(c, at + PASS_FLAGS);
        // A cull flag on the shader overrides the pass's own. If several are set, the order of
        // these tests decides.
        if (shaderFlags & GR_SHADER_CULL_CCW)
            pass->cullMode = D3DCULL_CCW;
        else if (shaderFlags & GR_SHADER_CULL_CW)
            pass->cullMode = D3DCULL_CW;
        else if (shaderFlags & GR_SHADER_NO_CULL)
            pass->cullMode = D3DCULL_NONE;
        else
            pass->cullMode = flags & 0x1 ? D3DCULL_CCW : flags & 0x2 ? D3DCULL_CW : D3DCULL_NONE;
        // Samplers: their layers and packed blocks.
        const u32 samplers = Word(c, at + PASS_SAMPLER_COUNT);
        const u32 samplerIndices = samplers ? Target(c, at + PASS_SAMPLERS) : 0;
        // The buffer holds the sampler count, one offset per sampler, then the blocks. It is sized
        // up front because the blocks are written through a raw pointer.
        u32 size = 1 + samplers;
        for (u32 i = 0; i < samplers; ++i) {
            const u32 sampler = Target(c, samplerTable + 4 * Word(c, samplerIndices + 4 * i));
            const u32 words = Word(c, sampler + SAMPLER_WORDS);
            const u32 mask = words ? Word(c, Target(c, sampler + SAMPLER_BLOCK)) : 0;
            // Reserves for the case where anisotropy is added. A 3-word block with mask 0x60 lacks
            // two of the forced states and gets 5 words; if the block is kept as it is, the spare
            // words stay unused.
            size += (words ? words : 1) + (anisotropy ? BitCount(ANISOTROPY_STATES & ~mask) : 0);
        }
        pass->samplerBlocks.SetCount(size);
        pass->samplerBlocks[0] = samplers;
        u32 offset = 1 + samplers;
        for (u32 i = 0; i < samplers; ++i) {
            const u32 sampler = Target(c, samplerTable + 4 * Word(c, samplerIndices + 4 * i));
            pass->samplerLayers.Add(Word(c, sampler + SAMPLER_LAYER));
            u32 words = Word(c, sampler + SAMPLER_WORDS);
            TArray<u32> block;
            if (words) {
                const u32 from = Target(c, sampler + SAMPLER_BLOCK);
                for (u32 k = 0; k < words; ++k) block.Add(Word(c, from + 4 * k));
            } else {
                // A zero mask stands for a missing block. Anisotropy can still extend it, to a
                // mask and three values.
                block.Add(0);
                words = 1;
            }
            // Offsets count from the start of the buffer: with two samplers the first block begins
            // at 3.
            pass->samplerBlocks[1 + i] = offset;
            offset +=
                DxBinaryApplyAnisotropy(anisotropy, block.Ptr(), words, pass->samplerBlocks.Ptr() + offset);
        }
        // Coordinates and their transform sources.
        const u32 coords = Word(c, at + PASS_COORD_COUNT);
        const u32 coordWords = coords ? Target(c, at + PASS_COORDS) : 0;
        const u32 transformWords = coords ? Target(c, at + PASS_TRANSFORMS) : 0;
        for (u32 i = 0; i < coords; ++i) {
            pass->coordWords.Add(Word(c, coordWords + 4 * i));
            const u32 word = Word(c, transformWords + 4 * i);
            u32 source = (u32)-1;
            // The low byte selects the transform and bit 0x100 is carried over. With transforms[2]
            // equal to 5, word 0x102 gives 0x105. An index past the array, or a word of all ones,
            // leaves the source at (u32)-1.
            if (word != (u32)-1 && (word & 0xFF) < transformCount)
                source = transforms[word & 0xFF] + (word & 0x100 ? 0x100 : 0);
            pass->transformSources.Add(source);
        }
        // The render-state block; a pass without one resets what earlier passes set.
        const u32 rsWords = Word(c, at + PASS_RS_WORDS);
        if (rsWords) {
            const u32 from = Target(c, at + PASS_RS);
            for (u32 k = 0; k < rsWords; ++k) pass->renderBlock.Add(Word(c, from + 4 * k));
        } else {
            // Two zero masks form an empty block, since render blocks carry two masks where
            // sampler blocks carry one.
            pass->renderBlock.Add(0);
            pass->renderBlock.Add(0);
        }
        pass->vsFlags = Word(c, at + PASS_VS_FLAGS) | (shaderFlags & 0x1000 ? 0x10 : 0);
        // Shaders, through the cache; one the device refuses makes the technique unusable.
        const u32 ps = Word(c, at + PASS_PIXEL_SHADER);
        ASSERTMSG(ps < shaderCount, "passData->pixelShader < m_data->shaderCount");
        pass->pixelShader = cache->addShader(context, c.base + Target(c, shaderTable + 4 * ps));
        if (pass->pixelShader == DX_SHADER_NO_RECORD) return false;
        u32 constantCount = 0;
        const u32(*constants)[2] = nullptr;
        // The shader is fetched here only to learn whether the device accepts it, while another
        // technique can still be chosen. The constants are not used; ApplyPass fetches them again.
        if (!cache->getPixelShader(context, pass->pixelShader, &constantCount, &constants)) return false;
        const u32 vs = Word(c, at + PASS_VERTEX_SHADER);
        if (vs < shaderCount) {
            pass->vertexShader = cache->addShader(context, c.base + Target(c, shaderTable + 4 * vs));
            if (pass->vertexShader == DX_SHADER_NO_RECORD) return false;
            u32 vsConstantCount = 0;
            const u32(*vsConstants)[2] = nullptr;
            // The same early test for the vertex shader, made with the context's bone capacity.
            if (!cache->getVertexShader(context, pass->vertexShader, 0, 0, 0, nullptr, context->boneCapacity,
                                        &vsConstantCount, &vsConstants))
                return false;
        }
    }
    return true;
}

// Returns 0 once the index passes the last pass, and 1 otherwise. The output pointers refer to the
// pass's own arrays and must not be used after the passes are released.
u32 DxBinaryShader::ApplyPass(u32 index, DxPassOutputs *outputs) {
    if (index >= m_passes.Count()) return 0;
    ASSERTMSG(m_data.base, "m_data");
    ASSERTMSG(m_technique != (u32)-1, "m_technique != (unsigned)-1");
    DxDeviceContext *context = m_context;
    const Pass &pass = *m_passes[index];
    const GrAmatChunk &c = m_data;
    const u32 samplers = pass.samplerBlocks[0];
    outputs->samplerCount = samplers;
    outputs->samplerLayers = pass.samplerLayers.Ptr();
    outputs->texCoordCount = pass.coordWords.Count();
    outputs->coordWords = pass.coordWords.Ptr();
    outputs->transformSources = pass.transformSources.Ptr();
    outputs->passFlags = Word(c, pass.record + PASS_FLAGS);
    DxStateApplyRenderBlock(context, pass.renderBlock.Count(), pass.renderBlock.Ptr());
    // Must follow the render block, which could otherwise replace the cull mode chosen in
    // BuildTechnique.
    DxStateSetRenderState(context, D3DRS_CULLMODE, pass.cullMode);
    static const u32 projected[2] = {1u << D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED};
    static const u32 empty[1] = {0};
    for (u32 i = 0; i < samplers; ++i) {
        // Stage i takes its projection flag from coordinate i, when there is one: bit 0x100 asks
        // for projected coordinates, and a word of all ones is no coordinate. Other stages get an
        // empty block.
        const bool project =
            i < pass.coordWords.Count() && pass.coordWords[i] != (u32)-1 && (pass.coordWords[i] & 0x100);
        DxStateApplyStageBlock(context, i, project ? 2 : 1, project ? projected : empty);
    }
    for (u32 i = 0; i < samplers; ++i) {
        const u32 *block = pass.samplerBlocks.Ptr() + pass.samplerBlocks[1 + i];
        // The length is not stored. It follows from the mask: 0x4E0 has four bits, so the block is
        // 5 words.
        DxStateApplySamplerBlock(context, i, 1 + BitCount(block[0]), block);
    }
    u32 constantCount = 0;
    const u32(*constants)[2] = nullptr;
    IDirect3DPixelShader9 *shader =
        g_dxShaderCacheSeam.Get()->getPixelShader(context, pass.pixelShader, &constantCount, &constants);
    // The context remembers the shader last set, which saves a device call when passes share one.
    // Both must change together, or a later pass could skip a call it needs.
    if (shader != context->pixelShader) {
        DX_CHECK(context->device->SetPixelShader(shader));
        context->pixelShader = shader;
    }
    if (context->hazeOn) {
        const u32 flags = outputs->passFlags;
        // With haze on, the pass flags pick the fog colour, and the first match wins: 0x80 gives
        // black, 0x100 mid-grey, 0x200 white. Without any of them the haze colour applies.
        const u32 fog = flags & 0x80    ? 0
                        : flags & 0x100 ? 0xFF7F7F7F
                        : flags & 0x200 ? 0xFFFFFFFF
                                        : context->hazeColor;
        if (fog != context->rsValue[D3DRS_FOGCOLOR]) {
            DX_CHECK(context->device->SetRenderState(D3DRS_FOGCOLOR, fog));
            // This call goes straight to the device, so the remembered value has to be updated by
            // hand to keep later comparisons right.
            context->rsValue[D3DRS_FOGCOLOR] = fog;
        }
    }
    // The list as the draw reads it: the pair count, then the pairs.
    TArray<u32> &list = m_passes[index]->pixelConstants;
    // The list belongs to the pass and is refilled on each call, so an earlier pixelConstants
    // pointer for the same pass may no longer hold. Two constants make 5 words.
    list.SetCount(0);
    list.Add(constantCount);
    for (u32 i = 0; i < constantCount; ++i) {
        list.Add(constants[i][0]);
        list.Add(constants[i][1]);
    }
    outputs->pixelConstants = list.Ptr();
    return 1;
}

// Unlike ApplyPass, this requires a valid pass index. The descriptor is DX_SHADER_NO_RECORD when
// the pass has no vertex shader, and the coordinate words are lent from the pass, not copied.
void DxBinaryShader::GetVertexShaderDesc(u32 passIndex, DxVertexShaderDesc *desc) const {
    ASSERT(passIndex < m_passes.Count());
    ASSERT(m_technique != (unsigned)-1);
    const Pass &pass = *m_passes[passIndex];
    desc->descriptor = pass.vertexShader;
    desc->flags = pass.vsFlags;
    desc->first = pass.coordWords.Count();
    desc->second = pass.coordWords.Ptr();
}

namespace {

// Returns an object even when no technique could be built, so a non-null result does not mean that
// the shader has passes.
DxShader *CreateBinary(DxDeviceContext *context, u32 shaderId) {
    return NEW(DxBinaryShader)(context, shaderId);
}

} // namespace

// The table is static because its address is handed to the seam and must remain valid after this
// function returns.
void DxBinaryRegister() {
    static const DxShaderBinaryProcs s_procs = {CreateBinary};
    g_dxShaderBinarySeam.Register(&s_procs);
}
