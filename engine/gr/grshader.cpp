/*
 * Builds material shaders from layers, passes, programs or binary data and gives their stages to
 * the back end by id. Each maker brings its input into a uniform form, hashes it and hands the new
 * object to Intern, which returns a live shader with an equal key or registers and analyses the
 * new one. A pass consists of its texture stages followed by one frame definition whose colorOp is
 * the frame-buffer operation, so pass counts include that entry. Layer shaders plan this form on
 * request, pass and program shaders store it, and binary shaders ask the material data seam.
 */
#include "engine/gr/grshader.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grstage.h"

#include <cstddef>
#include <cstring>

namespace {

// Marks a stage that has no pixel or vertex program.
constexpr u32 NO_ID = 0xFFFFFFFF;

bool NoPassStages(CIGrBinaryShader *, u32, u32 *, GrStageDef *, u32 *) {
    return false;
}
const void *NoChunk(CIGrBinaryShader *, u32) {
    return nullptr;
}
u32 EveryLayer(CIGrBinaryShader *, u32) {
    return 0xFFFFFFFF;
}

// One table per kind, so KeyEquals may cast the other shader to its own class. The static array
// holds pointers, so the tables are not destroyed at exit and a shader released late can still
// unlink itself.
THash<CIGrMaterialShader> &Table(u32 kind) {
    static THash<CIGrMaterialShader> *s_tables[GR_SHADER_KINDS] = {
        NEW(THash<CIGrMaterialShader>)(), NEW(THash<CIGrMaterialShader>)(), NEW(THash<CIGrMaterialShader>)(),
        NEW(THash<CIGrMaterialShader>)()};
    ASSERT(kind < GR_SHADER_KINDS);
    return *s_tables[kind];
}

// Interns a new shader: the equal live one when there is one (the new one is destroyed), else the new one
// with a DDI id and its analysis.
template <typename Analyse>
CIGrMaterialShader *Intern(CIGrMaterialShader *shader, u32 hash, Analyse analyse) {
    THash<CIGrMaterialShader> &table = Table(shader->m_kind);
    // Different keys can share a hash, so each candidate is compared in full before it is taken.
    for (CIGrMaterialShader *live = table.FindHash(hash); live; live = table.FindHashNext(live, hash)) {
        if (live->KeyEquals(shader)) {
            delete shader;
            return live;
        }
    }
    GrInternAdd(table, shader, &shader->m_link, hash);
    // Reached for new shaders only, so a duplicate uses up no id and a live shader is not analysed
    // again.
    shader->IdAlloc(DDI_ID_SHADER);
    analyse(shader);
    return shader;
}

// Compares raw bytes, so arrays of program pointers are equal only when they name the same
// objects. Empty arrays skip memcmp, whose pointers must be valid even for a size of zero.
template <typename T> bool ArraysEqual(const TArray<T> &a, const TArray<T> &b) {
    return a.Count() == b.Count() && (!a.Count() || !memcmp(a.Ptr(), b.Ptr(), a.Bytes()));
}
// The seed chains several arrays into one hash. An empty array leaves it unchanged, so keys that
// differ only in which array is empty can collide; KeyEquals settles that.
template <typename T> u32 HashArray(const TArray<T> &array, u32 seed) {
    return array.Count() ? HashBytes(array.Ptr(), array.Bytes(), seed) : seed;
}

bool IsGeneratedSource(i32 source) {
    return source == GR_TEXARRAY_GENERATED_2 || source == GR_TEXARRAY_GENERATED_3;
}

// The texture flag rules every kind applies to a stage's source.
u32 SourceFlags(u32 flags, i32 source) {
    // The sign of the source decides the procedural flag, whatever the caller passed: a negative
    // source sets it, any other clears it together with the projected flag.
    if (source < 0) return flags | DDI_TEXFLAG_PROCEDURAL_3D;
    return flags & ~(GR_TEXFLAG_PROJECTED | DDI_TEXFLAG_PROCEDURAL_3D);
}

// The same six operations that PassBufferOp substitutes for 17 to 22. In a layer with any other
// operation, GrShaderMakeLayers removes the high alpha reference flag.
bool KeepsHighAlphaRef(u32 op) {
    return op == 1 || op == 2 || op == 4 || op == 5 || op == 7 || op == 8;
}

// Frame-buffer operations 17-22 as a pass's operation.
u32 PassBufferOp(u32 op) {
    // Indexed by op - 17: 17 becomes 1, 19 becomes 4 and 22 becomes 8, while operations outside 17
    // to 22 pass through unchanged.
    static const u32 substitute[6] = {1, 2, 4, 5, 7, 8};
    return op >= 17 && op <= 22 ? substitute[op - 17] : op;
}

// Needs at least one layer, which GrShaderMakeLayers asserts, because the first and last
// operations are read without a check.
void AnalyseLayers(CIGrMaterialShader *shader) {
    const CIGrShaderDesc &d = *shader->m_desc;
    const u32 count = d.m_texOp.Count();
    u32 flags = 0;
    // Starting at -1 makes both ranges 0 when no layer has a source or transform, since a range is
    // the highest index plus one.
    i32 highSource = -1, highTransform = -1;
    bool lacksHighRef = false, newPass = false;
    for (u32 i = 0; i < count; ++i) {
        const u32 texFlags = d.m_texFlags[i];
        if (d.m_texArray[i] > highSource) highSource = d.m_texArray[i];
        if ((texFlags & GR_TEXFLAG_TRANSFORM) && d.m_texTransform[i] > highTransform)
            highTransform = d.m_texTransform[i];
        if (IsGeneratedSource(d.m_texArray[i])) flags |= GR_SHADER_GENERATED_COORDS;
        // The DXTL flag takes precedence: a layer that has it does not count as using the texture
        // factor.
        if (texFlags & GR_TEXFLAG_DXTL)
            flags |= GR_SHADER_DXTL;
        else if (texFlags & GR_TEXFLAG_ARG_FACTOR_MASK)
            flags |= GR_SHADER_TEXTURE_FACTOR;
        if (texFlags & GR_TEXFLAG_ARG_VERTEX_MASK) flags |= GR_SHADER_VERTEX_COLOR;
        if (!(texFlags & GR_TEXFLAG_HIGH_ALPHA_REF)) lacksHighRef = true;
        if (texFlags & GR_TEXFLAG_NEW_PASS) newPass = true;
    }
    const u32 first = d.m_texOp[0], last = d.m_texOp[count - 1];
    if (first != GR_TEXOP_LOAD) flags |= GR_SHADER_ALL_BLEND;
    // Translucent takes three things together: the first layer does not load, the last operation
    // is neither 1 nor 2, and at least one layer lacks the high alpha reference.
    if (!CheckLoadOp(first) && last != 1 && last != 2 && lacksHighRef) {
        flags |= GR_SHADER_TRANSLUCENT;
        // Blends are uniform only if every layer adds or every layer modulates: ADD, ADD is not
        // mixed, while ADD, MODULATE is.
        bool mixed = first != GR_TEXOP_ADD && first != GR_TEXOP_MODULATE;
        for (u32 i = 1; i < count; ++i) mixed = mixed || d.m_texOp[i] != first;
        if (mixed) flags |= GR_SHADER_MIXED_BLENDS;
    }
    if (newPass) flags |= GR_SHADER_OWN_PASS;
    shader->m_texArrayRange = (u32)(highSource + 1);
    shader->m_texTransformRange = (u32)(highTransform + 1);
    shader->m_shaderFlags |= flags;
}

// Ranges and flags of stored definitions; frame definitions are skipped.
void AnalyseStages(CIGrMaterialShader *shader, const TArray<u32> &passCount, const TArray<GrStageDef> &stages,
                   bool programs) {
    u32 flags = 0, texArrayBits = 0;
    i32 highSource = -1, highTransform = -1;
    u32 at = 0;
    for (u32 pass = 0; pass < passCount.Count(); ++pass) {
        // Stops one short of the count because the last definition of a pass is its frame
        // definition; at still moves on by the full count.
        for (u32 i = 0; i + 1 < passCount[pass]; ++i) {
            const GrStageDef &def = stages[at + i];
            if (def.texArray >= 0 && def.texArray != GR_TEXARRAY_NONE) {
                if (def.texArray > highSource) highSource = def.texArray;
                // The test keeps the shift inside the 32 bits of the mask.
                if (def.texArray < 32) texArrayBits |= 1u << def.texArray;
            }
            if (def.texTransform >= 0 && def.texTransform > highTransform) highTransform = def.texTransform;
            if (IsGeneratedSource(def.texArray)) flags |= GR_SHADER_GENERATED_COORDS;
            // In program shaders the operations are placeholders set by GrShaderMakePrograms, so
            // only the texture flags say anything about bump mapping.
            if (programs) {
                if (def.texFlags & GR_TEXFLAG_BUMP_MATRIX) flags |= GR_SHADER_BUMP;
                continue;
            }
            if (def.colorOp == GR_TEXOP_BUMP || def.alphaOp == GR_TEXOP_BUMP) flags |= GR_SHADER_BUMP;
            // 0x30c joins the factor bits 0x4, 0x8, 0x100 and 0x200 that
            // GrShaderCompletePlannedStages uses, and 0xc30 the vertex-colour bits 0x10, 0x20,
            // 0x400 and 0x800.
            if (def.argFlags & 0x30c) flags |= GR_SHADER_TEXTURE_FACTOR;
            if (def.argFlags & 0xc30) flags |= GR_SHADER_VERTEX_COLOR;
            if (def.texFlags & GR_TEXFLAG_NEW_PASS) flags |= GR_SHADER_OWN_PASS;
        }
        at += passCount[pass];
    }
    shader->m_texArrayRange = (u32)(highSource + 1);
    shader->m_texTransformRange = (u32)(highTransform + 1);
    if (!programs) {
        const u32 m_texArrayRange = shader->m_texArrayRange;
        // Sources must be numbered from 0 without gaps. Sources 0, 1 and 2 give range 3 and bits
        // 7, which match; 0 and 2 alone give range 3 but bits 5, which fail.
        ASSERTMSG(m_texArrayRange < 32 && (1u << m_texArrayRange) - 1 == texArrayBits,
                  "(1u << m_texArrayRange) - 1 == texArrayBits");
    }
    shader->m_shaderFlags |= flags;
}

// The frame-buffer operation of every pass.
void FrameOps(const TArray<u32> &passCount, const TArray<GrStageDef> &stages, TArray<u32> *ops) {
    u32 at = 0;
    for (u32 pass = 0; pass < passCount.Count(); ++pass) {
        // After the addition at points past the pass, so at - 1 is its frame definition. A pass
        // count is at least 1 because that entry is included.
        at += passCount[pass];
        ops->Add(stages[at - 1].colorOp);
    }
}

void AnalysePasses(CIGrMaterialShader *shader) {
    const CIGrShaderDesc &d = *shader->m_desc;
    AnalyseStages(shader, d.m_passCount, d.m_stages, false);
    TArray<u32> frameOps;
    FrameOps(d.m_passCount, d.m_stages, &frameOps);
    bool replaces = false;
    for (u32 i = 0; i < frameOps.Count(); ++i) replaces = replaces || frameOps[i] == GR_TEXOP_LOAD;
    if (!replaces) shader->m_shaderFlags |= GR_SHADER_ALL_BLEND;
    // Translucency: the first pass that replaces the frame buffer makes the shader opaque; a blending pass
    // before it makes it translucent unless its alpha stage asks for the high alpha reference.
    bool translucent = false;
    u32 at = 0;
    for (u32 pass = 0; pass < d.m_passCount.Count(); ++pass) {
        // Holds the high alpha reference flag of the last stage so far that has an alpha
        // operation; a later such stage without the flag clears it again.
        u32 noted = 0;
        for (u32 i = 0; i + 1 < d.m_passCount[pass]; ++i) {
            const GrStageDef &def = d.m_stages[at + i];
            if (def.alphaOp != GR_TEXOP_CURRENT) noted = def.texFlags & GR_TEXFLAG_HIGH_ALPHA_REF;
        }
        const u32 op = frameOps[pass];
        at += d.m_passCount[pass];
        // A load discards what earlier passes decided and ends the search: ADD followed by LOAD
        // comes out opaque, while ADD alone is translucent unless noted is set.
        if (op == GR_TEXOP_LOAD) {
            translucent = false;
            break;
        }
        // These three operations leave the answer as the other passes make it.
        if (op == GR_TEXOP_CUTOUT || op == GR_TEXOP_CUTOUT_INVERSE || op == GR_TEXOP_CURRENT) continue;
        if (!noted) translucent = true;
    }
    if (translucent) {
        shader->m_shaderFlags |= GR_SHADER_TRANSLUCENT;
        bool mixed = false;
        for (u32 i = 0; i < frameOps.Count(); ++i) {
            mixed = mixed || (frameOps[i] != GR_TEXOP_ADD && frameOps[i] != GR_TEXOP_MODULATE) ||
                    frameOps[i] != frameOps[0];
        }
        if (mixed) shader->m_shaderFlags |= GR_SHADER_MIXED_BLENDS;
    }
}

// counts[pass] is both input and output: on entry the room in definitions, on success the number
// copied. A pass out of range or too little room returns false with all outputs untouched.
bool CopyPass(const TArray<u32> &passCount, const TArray<GrStageDef> &stages, u32 pass, u32 *counts,
              GrStageDef *definitions, u32 *lastPass) {
    if (pass >= passCount.Count()) return false;
    u32 at = 0;
    for (u32 p = 0; p < pass; ++p) at += passCount[p];
    const u32 count = passCount[pass];
    if (counts[pass] < count) return false;
    counts[pass] = count;
    memcpy(definitions, stages.Ptr() + at, count * sizeof(GrStageDef));
    *lastPass = pass + 1 == passCount.Count();
    return true;
}

CIGrMaterialShader *DerefShader(u32 shaderId) {
    return (CIGrMaterialShader *)GrIdDeref(DDI_ID_SHADER, shaderId);
}

} // namespace

// constinit makes the defaults part of static initialisation, so the seam is usable before any
// dynamic initialiser runs.
constinit TSeam<GrMaterialDataProcs> g_grMaterialDataSeam{{NoPassStages, NoChunk, EveryLayer}};

CIGrShaderDesc::~CIGrShaderDesc() {
    if (m_type > GR_SHADER_DESC_LAYERS) FATAL("No valid case for switch variable 'type'");
}

CIGrMaterialShader::~CIGrMaterialShader() {
    // A duplicate that Intern deletes was never linked, so there is nothing to take out of the
    // table.
    if (m_link.IsLinked()) Table(m_kind).Unlink(this);
    // Only the layer and pass kinds have a description; program and binary shaders leave it null.
    if (m_desc) m_desc->Release();
}

u32 CIGrMaterialShader::GetLayerMask(u32) {
    return 0xFFFFFFFF;
}

// Plans the pass anew on each request, in the caller's buffer. The planner picks operations and
// layer numbers, and the completion step then fills in arguments, sources and transforms from the
// description, which stays unchanged.
bool CIGrLayerShader::GetPassStages(u32 pass, u32 *counts, GrStageDef *definitions, u32 *lastPass) {
    const CIGrShaderDesc &d = *m_desc;
    if (!GrStagePlanPass(d.m_texOp.Count(), d.m_texOp.Ptr(), d.m_texFlags.Ptr(), pass, counts, definitions,
                         lastPass))
        return false;
    for (u32 i = 0; i + 1 < counts[pass]; ++i) {
        const GrStageDef *curr = &definitions[i];
        // A stage without a layer samples no texture, so there is no index to check.
        if (curr->texLayer < 0) continue;
        ASSERT((u32)curr->texLayer < m_desc->m_texArray.Count());
        ASSERT((u32)curr->texLayer < m_desc->m_texTransform.Count());
    }
    GrShaderCompletePlannedStages(counts[pass], definitions, d.m_texOp.Count(), d.m_texArray.Ptr(),
                                  d.m_texTransform.Ptr());
    return true;
}

bool CIGrLayerShader::KeyEquals(const CIGrMaterialShader *other) const {
    const CIGrShaderDesc &a = *m_desc, &b = *other->m_desc;
    return m_shaderFlags == other->m_shaderFlags && ArraysEqual(a.m_texOp, b.m_texOp) &&
           ArraysEqual(a.m_texArray, b.m_texArray) && ArraysEqual(a.m_texTransform, b.m_texTransform) &&
           ArraysEqual(a.m_texFlags, b.m_texFlags);
}

CIGrPassShader::~CIGrPassShader() {
    for (u32 i = 0; i < m_pixelPrograms.Count(); ++i) m_pixelPrograms[i]->Release();
    for (u32 i = 0; i < m_vertexPrograms.Count(); ++i) {
        // A pass may go without a vertex program and then holds null here, whereas pixel programs
        // are required.
        if (m_vertexPrograms[i]) m_vertexPrograms[i]->Release();
    }
}

bool CIGrPassShader::GetPassStages(u32 pass, u32 *counts, GrStageDef *definitions, u32 *lastPass) {
    // The pass kind keeps its stages in the shared description, the program kind in the shader
    // itself.
    if (m_desc) return CopyPass(m_desc->m_passCount, m_desc->m_stages, pass, counts, definitions, lastPass);
    return CopyPass(m_passCount, m_stages, pass, counts, definitions, lastPass);
}

bool CIGrPassShader::KeyEquals(const CIGrMaterialShader *other) const {
    auto *o = (const CIGrPassShader *)other;
    if (m_kind == GR_SHADER_KIND_PASSES) {
        return m_shaderFlags == o->m_shaderFlags &&
               ArraysEqual(m_desc->m_passCount, o->m_desc->m_passCount) &&
               ArraysEqual(m_desc->m_stages, o->m_desc->m_stages);
    }
    if ((m_shaderFlags & GR_SHADER_CREATE_MASK) != (o->m_shaderFlags & GR_SHADER_CREATE_MASK) ||
        !ArraysEqual(m_textureCount, o->m_textureCount) ||
        !ArraysEqual(m_pixelPrograms, o->m_pixelPrograms) ||
        !ArraysEqual(m_vertexPrograms, o->m_vertexPrograms) || m_stages.Count() != o->m_stages.Count())
        return false;
    // Compares only the stage fields a caller can vary. Argument flags and alpha operation are
    // constants for this kind, the layer is a running number, and the program ids follow from the
    // program arrays compared above.
    for (u32 i = 0; i < m_stages.Count(); ++i) {
        const GrStageDef &a = m_stages[i], &b = o->m_stages[i];
        if (a.colorOp != b.colorOp || a.texArray != b.texArray || a.texFlags != b.texFlags ||
            a.texTransform != b.texTransform)
            return false;
    }
    return true;
}

CIGrBinaryShader::~CIGrBinaryShader() {
    if (m_data) m_data->Release();
}

// What the stages are depends on the registered data module; the shader only passes the request
// on.
bool CIGrBinaryShader::GetPassStages(u32 pass, u32 *counts, GrStageDef *definitions, u32 *lastPass) {
    return g_grMaterialDataSeam.Get()->getPassStages(this, pass, counts, definitions, lastPass);
}

u32 CIGrBinaryShader::GetLayerMask(u32 usage) {
    return g_grMaterialDataSeam.Get()->getLayerMask(this, usage);
}

// Data is matched by object, not by content: two data objects holding the same bytes give two
// shaders.
bool CIGrBinaryShader::KeyEquals(const CIGrMaterialShader *other) const {
    auto *o = (const CIGrBinaryShader *)other;
    // Masked: resolution adds the data's own bits, which lie outside the mask.
    return m_data == o->m_data && ArraysEqual(m_texTransform, o->m_texTransform) &&
           (m_shaderFlags & GR_SHADER_CREATE_MASK) == (o->m_shaderFlags & GR_SHADER_CREATE_MASK);
}

// Expects count to include the frame definition at the end, which gets its source and program
// fields here but no arguments. Colour argument bits are 0x1 for the texture, 0x4 for the factor
// and 0x10 for the vertex colour; 0x100 and 0x400 name factor and vertex colour as a first stage's
// second operand.
void GrShaderCompletePlannedStages(u32 count, GrStageDef *definitions, u32 layerCount, const i32 *texArray,
                                   const i32 *texTransform) {
    for (u32 i = 0; i < count; ++i) {
        GrStageDef &def = definitions[i];
        const u32 flags = def.texFlags;
        const bool first = i == 0;
        if (i + 1 < count) {
            u32 args = 0;
            // Without a texture the stage needs the vertex colour or the factor as its argument,
            // the vertex colour winning if both are asked for. With neither it has nothing to
            // apply and passes the current colour on.
            if (def.texLayer < 0) {
                if (flags & GR_TEXFLAG_ARG_COLOR_VERTEX)
                    args |= 0x10;
                else if (flags & GR_TEXFLAG_ARG_COLOR_FACTOR)
                    args |= 0x4;
                else
                    def.colorOp = GR_TEXOP_CURRENT;
            } else {
                args |= 0x1;
                // A first stage has no earlier result to combine with, so a second operand must be
                // named. A textured one that asks for the vertex colour gets 0x1 | 0x400 = 0x401;
                // one that names none turns into a plain load.
                if (first) {
                    if (flags & GR_TEXFLAG_ARG_COLOR_VERTEX)
                        args |= 0x400;
                    else if (flags & (GR_TEXFLAG_ARG_COLOR_FACTOR | GR_TEXFLAG_DXTL))
                        args |= 0x100;
                    else
                        def.colorOp = GR_TEXOP_LOAD;
                }
            }
            // The alpha side mirrors the colour side with every bit shifted up by one, except that
            // the DXTL flag does not select the factor here. A stage whose alpha passes through
            // gets no alpha bits.
            if (def.alphaOp != GR_TEXOP_CURRENT) {
                if (def.texLayer < 0) {
                    if (flags & GR_TEXFLAG_ARG_ALPHA_VERTEX)
                        args |= 0x20;
                    else if (flags & GR_TEXFLAG_ARG_ALPHA_FACTOR)
                        args |= 0x8;
                    else
                        def.alphaOp = GR_TEXOP_CURRENT;
                } else {
                    args |= 0x2;
                    if (first) {
                        if (flags & GR_TEXFLAG_ARG_ALPHA_VERTEX)
                            args |= 0x800;
                        else if (flags & GR_TEXFLAG_ARG_ALPHA_FACTOR)
                            args |= 0x200;
                        else
                            def.alphaOp = GR_TEXOP_LOAD;
                    }
                }
            }
            def.argFlags = args;
        }
        if (def.texLayer >= 0) {
            ASSERT((u32)def.texLayer < layerCount);
            def.texArray = texArray[def.texLayer];
            def.texTransform = texTransform[def.texLayer];
        } else {
            // Fixed values replace whatever the planner left, so a stage without a layer cannot
            // point at a texture.
            def.texArray = GR_TEXARRAY_NONE;
            def.texTransform = -1;
        }
        def.pixelProgram = NO_ID;
        def.vertexProgram = NO_ID;
    }
}

// Each optional array may be null: sources and flags then count as 0, transforms as -1. Input is
// normalised before hashing, so callers that differ only in ignored flags or unused transforms
// arrive at the same description.
CIGrMaterialShader *GrShaderMakeLayers(u32 layerCount, const u32 *texOp, const u32 *texFlags,
                                       const i32 *texArray, const i32 *texTransform, u32 shaderFlags) {
    ASSERT(layerCount && texOp);
    auto *desc = NEW(CIGrShaderDesc)(GR_SHADER_DESC_LAYERS);
    desc->m_texOp.Copy(texOp, layerCount);
    desc->m_texArray.SetCount(layerCount);
    desc->m_texTransform.SetCount(layerCount);
    desc->m_texFlags.SetCount(layerCount);
    for (u32 i = 0; i < layerCount; ++i) {
        const i32 source = texArray ? texArray[i] : 0;
        u32 flags = texFlags ? texFlags[i] : 0;
        if (!KeepsHighAlphaRef(texOp[i])) flags &= ~GR_TEXFLAG_HIGH_ALPHA_REF;
        flags = SourceFlags(flags, source);
        desc->m_texArray[i] = source;
        desc->m_texFlags[i] = flags;
        // A transform index counts only when the layer's flag asks for one; otherwise it is
        // dropped so that it cannot influence the key.
        desc->m_texTransform[i] = (flags & GR_TEXFLAG_TRANSFORM) && texTransform ? texTransform[i] : -1;
    }
    // This is the shader's own reference, released in ~CIGrMaterialShader, also for a duplicate
    // that Intern deletes.
    desc->AddRef();
    auto *shader = NEW(CIGrLayerShader)();
    shader->m_desc = desc;
    shader->m_shaderFlags = shaderFlags & GR_SHADER_CREATE_MASK;
    // Each array is hashed with the previous result as seed, so both contents and order matter.
    u32 hash = HashU32(shader->m_shaderFlags);
    hash = HashArray(desc->m_texOp, hash);
    hash = HashArray(desc->m_texArray, hash);
    hash = HashArray(desc->m_texTransform, hash);
    hash = HashArray(desc->m_texFlags, hash);
    return Intern(shader, hash, AnalyseLayers);
}

// bufferOp and stageCount have one entry per pass; the other arrays run through the stages of all
// passes in one sequence, up to stageTotalCount.
CIGrMaterialShader *GrShaderMakePasses(u32 passCount, const u32 *bufferOp, const u32 *stageCount,
                                       u32 stageTotalCount, const u32 *argFlags, const i32 *stageLayer,
                                       const u32 *texColorOp, const u32 *texAlphaOp, const u32 *texFlags,
                                       const i32 *texArray, const i32 *texTransform, u32 shaderFlags) {
    auto *desc = NEW(CIGrShaderDesc)(GR_SHADER_DESC_PASSES);
    u32 stage = 0;
    for (u32 pass = 0; pass < passCount; ++pass) {
        // Collects the new-pass and no-first-depth flags within one pass. Set on the second of
        // three stages, such a flag reaches the second, the third and the frame definition, but
        // not the first stage.
        u32 passFlags = 0;
        for (u32 i = 0; i < stageCount[pass]; ++i, ++stage) {
            ASSERT(stage < stageTotalCount);
            ASSERT(texColorOp[stage] < GR_TEXOPS);
            ASSERT(texAlphaOp[stage] < GR_TEXOPS);
            // Stages are hashed and compared as raw bytes, so every field must be given a value;
            // one left unset would keep equal shaders apart.
            GrStageDef def;
            def.argFlags = argFlags ? argFlags[stage] : 0;
            def.colorOp = texColorOp[stage];
            def.alphaOp = texAlphaOp[stage];
            def.texArray = texArray ? texArray[stage] : 0;
            u32 flags = SourceFlags((texFlags ? texFlags[stage] : 0) | passFlags, def.texArray);
            if (def.colorOp == GR_TEXOP_BUMP || def.alphaOp == GR_TEXOP_BUMP) flags |= GR_TEXFLAG_BUMP_MATRIX;
            passFlags |= flags & (GR_TEXFLAG_NEW_PASS | GR_TEXFLAG_NO_FIRST_DEPTH);
            def.texFlags = flags;
            def.texLayer = stageLayer[stage];
            def.texTransform = (flags & GR_TEXFLAG_TRANSFORM) && texTransform ? texTransform[stage] : -1;
            def.pixelProgram = NO_ID;
            def.vertexProgram = NO_ID;
            desc->m_stages.Add(def);
        }
        // Closes the pass: colorOp carries the frame-buffer operation, alphaOp marks the end and
        // the flags are those the stages collected. The unused fields hold constants so that the
        // byte-wise key stays stable.
        GrStageDef frame = {0x7fffffff,
                            PassBufferOp(bufferOp[pass]),
                            GR_TEXOP_PASS_END,
                            passFlags,
                            -1,
                            0x7fffffff,
                            0x7fffffff,
                            NO_ID,
                            NO_ID};
        desc->m_stages.Add(frame);
        desc->m_passCount.Add(stageCount[pass] + 1);
    }
    desc->AddRef();
    auto *shader = NEW(CIGrPassShader)();
    shader->m_desc = desc;
    shader->m_shaderFlags = shaderFlags & GR_SHADER_CREATE_MASK;
    u32 hash = HashU32(shader->m_shaderFlags);
    hash = HashArray(desc->m_passCount, hash);
    hash = HashArray(desc->m_stages, hash);
    return Intern(shader, hash, AnalysePasses);
}

// Texture arrays run through all passes in one sequence, while programs, texture counts and blends
// have one entry per pass. Every pass needs a pixel program; the vertex program array, or any
// entry in it, may be null.
CIGrMaterialShader *GrShaderMakePrograms(u32 passCount, CIGrMaterialProgram *const *pixelPrograms,
                                         CIGrMaterialProgram *const *vertexPrograms, const u32 *textureCount,
                                         const u32 *texFlags, const i32 *texArray, const i32 *texTransform,
                                         const u32 *frameBlend, u32 shaderFlags) {
    auto *shader = NEW(CIGrPassShader)(GR_SHADER_KIND_PROGRAMS);
    u32 layer = 0;
    for (u32 pass = 0; pass < passCount; ++pass) {
        for (u32 i = 0; i < textureCount[pass]; ++i, ++layer) {
            GrStageDef def;
            // Texture for both colour and alpha, bits 0x1 and 0x2 as in
            // GrShaderCompletePlannedStages.
            def.argFlags = 3;
            def.colorOp = GR_TEXOP_LOAD;
            def.alphaOp = GR_TEXOP_CURRENT;
            def.texArray = texArray ? texArray[layer] : 0;
            u32 flags = texFlags ? texFlags[layer] : 0;
            // SourceFlags is not used here, so a program's stage keeps its projected flag.
            if (def.texArray < 0) flags |= DDI_TEXFLAG_PROCEDURAL_3D;
            def.texFlags = flags;
            def.texLayer = (i32)layer;
            // With the flag set but no array the index is 0, not -1 as in the layer and pass
            // makers.
            def.texTransform = !(flags & GR_TEXFLAG_TRANSFORM) ? -1 : texTransform ? texTransform[layer] : 0;
            def.pixelProgram = NO_ID;
            def.vertexProgram = NO_ID;
            shader->m_stages.Add(def);
        }
        CIGrMaterialProgram *vertex = vertexPrograms ? vertexPrograms[pass] : nullptr;
        GrStageDef frame = {0x7fffffff,
                            frameBlend[pass],
                            GR_TEXOP_PASS_END,
                            0,
                            -1,
                            0x7fffffff,
                            0x7fffffff,
                            pixelPrograms[pass]->GetId(),
                            vertex ? vertex->GetId() : NO_ID};
        const GrStageDef *stage = &frame;
        ASSERT(stage->colorOp < GR_TEXOPS);
        shader->m_stages.Add(frame);
        shader->m_passCount.Add(textureCount[pass] + 1);
        shader->m_textureCount.Add(textureCount[pass]);
        pixelPrograms[pass]->AddRef();
        shader->m_pixelPrograms.Add(pixelPrograms[pass]);
        // The null is stored as well, so that an index into the vertex programs remains the pass
        // number.
        if (vertex) vertex->AddRef();
        shader->m_vertexPrograms.Add(vertex);
    }
    shader->m_shaderFlags = (shaderFlags & 0x2381b9fe) | GR_SHADER_PROGRAMS;
    if (vertexPrograms) shader->m_shaderFlags |= GR_SHADER_VERTEX_PROGRAMS;
    // The stages are left out of the hash, so shaders that differ only in texture flags, sources
    // or blends share one; KeyEquals tells them apart.
    u32 hash = HashU32(shader->m_shaderFlags & GR_SHADER_CREATE_MASK);
    hash = HashArray(shader->m_textureCount, hash);
    hash = HashArray(shader->m_pixelPrograms, hash);
    hash = HashArray(shader->m_vertexPrograms, hash);
    return Intern(shader, hash, [shaderFlags](CIGrMaterialShader *created) {
        auto *s = (CIGrPassShader *)created;
        created->m_shaderFlags |= shaderFlags;
        const u32 stageCount = s->m_stages.Count();
        ASSERT(stageCount);
        AnalyseStages(created, s->m_passCount, s->m_stages, true);
        TArray<u32> frameOps;
        FrameOps(s->m_passCount, s->m_stages, &frameOps);
        // The first pass alone decides translucency here. Blends count as mixed once any pass
        // neither adds nor modulates, so ADD followed by MODULATE is not mixed, unlike in
        // AnalysePasses.
        if (!CheckLoadOp(frameOps[0])) {
            created->m_shaderFlags |= GR_SHADER_TRANSLUCENT;
            for (u32 i = 0; i < frameOps.Count(); ++i) {
                if (frameOps[i] != GR_TEXOP_ADD && frameOps[i] != GR_TEXOP_MODULATE)
                    created->m_shaderFlags |= GR_SHADER_MIXED_BLENDS;
            }
        }
    });
}

// The shader takes its own reference to the data and copies the transform list, so the caller may
// release or reuse both afterwards.
CIGrMaterialShader *GrShaderMakeBinary(CRefObject *data, u32 transformCount, const u32 *transforms,
                                       u32 shaderFlags) {
    ASSERT(data);
    auto *shader = NEW(CIGrBinaryShader)();
    data->AddRef();
    shader->m_data = data;
    if (transformCount) shader->m_texTransform.Copy(transforms, transformCount);
    shader->m_shaderFlags = shaderFlags & GR_SHADER_CREATE_MASK;
    // The range is the highest index plus one: transforms 0, 3 and 1 give 4. An index of
    // 0xFFFFFFFF wraps to 0 and so does not raise it.
    u32 highest = 0;
    for (u32 i = 0; i < transformCount; ++i) {
        if (transforms[i] + 1 > highest) highest = transforms[i] + 1;
    }
    shader->m_texTransformRange = highest;
    // Hashes the data's address, in keeping with KeyEquals, which compares the pointers.
    u32 hash = HashFixed((unsigned_ptr)data);
    hash = HashArray(shader->m_texTransform, hash ^ shader->m_shaderFlags);
    // Ranges and flags come from the data when the first material using it is resolved.
    return Intern(shader, hash, [](CIGrMaterialShader *) {});
}

u32 IGrShaderGetPassStages(u32 shaderId, u32 pass, u32 *counts, u32 *definitions, u32 *shaderFlags,
                           u32 *lastPass) {
    CIGrMaterialShader *shader = DerefShader(shaderId);
    auto *defs = (GrStageDef *)definitions;
    *shaderFlags = shader->m_shaderFlags;
    if (shader->GetPassStages(pass, counts, defs, lastPass)) return 1;
    // The vertex colour, opaque: what a material draws as when its pass cannot be had.
    counts[pass] = 2;
    // 0x10 is the vertex-colour argument. The second entry is the frame definition that ends the
    // pass, with a load so that the colour replaces what is there.
    defs[0] = {0x10, GR_TEXOP_LOAD, GR_TEXOP_CURRENT, 0, -1, -1, -1, NO_ID, NO_ID};
    defs[1] = {0, GR_TEXOP_LOAD, GR_TEXOP_PASS_END, 0, -1, -1, -1, NO_ID, NO_ID};
    return 0;
}

// For binary shaders only. The transform pointer leads into the shader's own array and lasts as
// long as the shader; the chunk comes from the data module, and the seam's default returns null.
const void *IGrShaderGetBinary(u32 shaderId, u32 chunkId, u32 *shaderFlags, u32 *transformCount,
                               const u32 **transforms) {
    CIGrMaterialShader *shader = DerefShader(shaderId);
    ASSERT(shader->IsBinary());
    auto *binary = (CIGrBinaryShader *)shader;
    *shaderFlags = binary->m_shaderFlags;
    *transformCount = binary->m_texTransform.Count();
    *transforms = binary->m_texTransform.Ptr();
    return g_grMaterialDataSeam.Get()->getChunk(binary, chunkId);
}

u32 IGrShaderIsBinary(u32 shaderId) {
    return DerefShader(shaderId)->IsBinary() ? 1 : 0;
}
