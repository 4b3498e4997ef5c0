// Material shaders: the part of a material that says how its textures combine, per pass a list of
// texture-stage definitions and one frame-buffer operation, with the shader flags and ranges the render
// queue and the back end need. Four kinds: layers (planned into passes on demand), explicit passes,
// material programs and binary material data. Shaders are interned per kind; only a new shader takes a DDI
// id (type DDI_ID_SHADER) and runs the analysis that derives its flags and ranges.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatdef.h"

class CIGrMaterialProgram;

// The shared description of a layer or pass shader.
enum : u32 {
    GR_SHADER_DESC_BYTES = 0,  // material file data
    GR_SHADER_DESC_PASSES = 1, // per-pass definition counts and all definitions
    GR_SHADER_DESC_LAYERS = 2, // per-layer operation, source, transform and texture flags
};
class CIGrShaderDesc : public CRefObject {
public:
    explicit CIGrShaderDesc(u32 type) : m_type(type) {}
    ~CIGrShaderDesc() override;

    u32 m_type;
    // Layers.
    TArray<u32> m_texOp;
    TArray<i32> m_texArray;
    TArray<i32> m_texTransform;
    TArray<u32> m_texFlags;
    // Passes.
    TArray<u32> m_passCount; // definitions per pass, the frame definition included
    TArray<GrStageDef> m_stages;
    // Bytes.
    TArray<u8> m_bytes;
};

enum : u32 {
    GR_SHADER_KIND_LAYERS,
    GR_SHADER_KIND_PASSES,
    GR_SHADER_KIND_PROGRAMS,
    GR_SHADER_KIND_BINARY,
    GR_SHADER_KINDS,
};

class CIGrMaterialShader : public CIGrIdObject {
public:
    explicit CIGrMaterialShader(u32 kind) : CIGrIdObject(DDI_IDS), m_kind(kind) {}
    ~CIGrMaterialShader() override;

    // Writes pass `pass` into definitions (room for counts[pass] of them) and its count into counts[pass];
    // false when the shader has no such pass or it does not fit.
    virtual bool GetPassStages(u32 pass, u32 *counts, GrStageDef *definitions, u32 *lastPass) = 0;
    // The texture-set layers a usage (0-3) samples: every layer, but for binary shaders.
    virtual u32 GetLayerMask(u32 usage);
    virtual bool IsBinary() const { return false; }
    // Equality of the interning key (the other shader is of the same kind).
    virtual bool KeyEquals(const CIGrMaterialShader *other) const = 0;

    u32 m_kind;
    u32 m_shaderFlags = 0;
    u32 m_texArrayRange = 0;          // texture sources used: highest source + 1
    u32 m_texTransformRange = 0;      // highest texture-transform index + 1
    CIGrShaderDesc *m_desc = nullptr; // with a reference; none for programs and binary data
    THashLink m_link;
};

// Planned from its layers on demand.
class CIGrLayerShader : public CIGrMaterialShader {
public:
    CIGrLayerShader() : CIGrMaterialShader(GR_SHADER_KIND_LAYERS) {}
    bool GetPassStages(u32 pass, u32 *counts, GrStageDef *definitions, u32 *lastPass) override;
    bool KeyEquals(const CIGrMaterialShader *other) const override;
};

// Stored passes: explicit passes and programs.
class CIGrPassShader : public CIGrMaterialShader {
public:
    explicit CIGrPassShader(u32 kind = GR_SHADER_KIND_PASSES) : CIGrMaterialShader(kind) {}
    ~CIGrPassShader() override;
    bool GetPassStages(u32 pass, u32 *counts, GrStageDef *definitions, u32 *lastPass) override;
    bool KeyEquals(const CIGrMaterialShader *other) const override;

    // Programs only: per pass the texture count and the programs, with references (vertex ones may be null).
    TArray<u32> m_textureCount;
    TArray<CIGrMaterialProgram *> m_pixelPrograms;
    TArray<CIGrMaterialProgram *> m_vertexPrograms;
    // Programs keep their definitions here (passes in the description).
    TArray<u32> m_passCount;
    TArray<GrStageDef> m_stages;
};

// Binary material data, whose passes and chunks the material-file module reads.
class CIGrBinaryShader : public CIGrMaterialShader {
public:
    CIGrBinaryShader() : CIGrMaterialShader(GR_SHADER_KIND_BINARY) {}
    ~CIGrBinaryShader() override;
    bool GetPassStages(u32 pass, u32 *counts, GrStageDef *definitions, u32 *lastPass) override;
    u32 GetLayerMask(u32 usage) override;
    bool IsBinary() const override { return true; }
    bool KeyEquals(const CIGrMaterialShader *other) const override;

    CRefObject *m_data = nullptr; // the material-data object, with a reference
    TArray<u32> m_texTransform;   // the caller's texture-transform index list
};

// Calls of binary shaders into the material-file module, which owns the material data.
struct GrMaterialDataProcs {
    // Plans and completes a pass of the data's layers. Default: no pass (the back end then draws the
    // fallback pass).
    bool (*getPassStages)(CIGrBinaryShader *shader, u32 pass, u32 *counts, GrStageDef *definitions,
                          u32 *lastPass);
    // The header of a chunk within the data, or null. Default: null.
    const void *(*getChunk)(CIGrBinaryShader *shader, u32 chunkId);
    // The texture-set layers of a usage. Default: every layer.
    u32 (*getLayerMask)(CIGrBinaryShader *shader, u32 usage);
};
extern TSeam<GrMaterialDataProcs> g_grMaterialDataSeam;

// Building operations; each returns the interned shader (with no reference added for the caller).
CIGrMaterialShader *GrShaderMakeLayers(u32 layerCount, const u32 *texOp, const u32 *texFlags,
                                       const i32 *texArray, const i32 *texTransform, u32 shaderFlags);
// stageLayer gives each stage's texture-set layer (-1 none); the per-stage arrays hold stageTotalCount.
CIGrMaterialShader *GrShaderMakePasses(u32 passCount, const u32 *bufferOp, const u32 *stageCount,
                                       u32 stageTotalCount, const u32 *argFlags, const i32 *stageLayer,
                                       const u32 *texColorOp, const u32 *texAlphaOp, const u32 *texFlags,
                                       const i32 *texArray, const i32 *texTransform, u32 shaderFlags);
// vertexPrograms may be null, as may its entries; the per-texture arrays hold the sum of textureCount.
CIGrMaterialShader *GrShaderMakePrograms(u32 passCount, CIGrMaterialProgram *const *pixelPrograms,
                                         CIGrMaterialProgram *const *vertexPrograms, const u32 *textureCount,
                                         const u32 *texFlags, const i32 *texArray, const i32 *texTransform,
                                         const u32 *frameBlend, u32 shaderFlags);
CIGrMaterialShader *GrShaderMakeBinary(CRefObject *data, u32 transformCount, const u32 *transforms,
                                       u32 shaderFlags);
// Completes the definitions a planner wrote for a pass of `count` definitions from the layers' sources and
// transforms (arguments, sources, transforms, program ids).
void GrShaderCompletePlannedStages(u32 count, GrStageDef *definitions, u32 layerCount, const i32 *texArray,
                                   const i32 *texTransform);

// Services 23, 26 and 29. The pass service writes the fallback pass (the vertex colour, opaque: two
// definitions, so definitions has room for at least two) and returns 0 when the shader cannot give the pass.
u32 IGrShaderGetPassStages(u32 shaderId, u32 pass, u32 *counts, u32 *definitions, u32 *shaderFlags,
                           u32 *lastPass);
const void *IGrShaderGetBinary(u32 shaderId, u32 chunkId, u32 *shaderFlags, u32 *transformCount,
                               const u32 **transforms);
u32 IGrShaderIsBinary(u32 shaderId);
