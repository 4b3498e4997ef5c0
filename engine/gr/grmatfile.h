// Material files: AMAT material data (gramat.h) as a shared material-data object, from memory (interned by
// its bytes) or from a file read asynchronously through the file layer (shared per file name through a
// name cache), and the resolution that applies the data's GRMT chunk to a material made of it.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatdef.h"

class CIGrMaterial;
class CIGrMaterialLoader;
class CIGrShaderDesc;

class CIGrMaterialData : public CRefObject {
public:
    ~CIGrMaterialData() override;

    // The bytes (a description of kind GR_SHADER_DESC_BYTES), empty when the file failed; none while a
    // file has not been read yet.
    CIGrShaderDesc *m_data = nullptr;
    // The file's loader; it keeps the name after the read, for messages. None for data from memory.
    CIGrMaterialLoader *m_file = nullptr;
    u32 m_layerMask[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    THashLink m_link; // in the intern table of data from memory
};

// The header of the chunk in the object's data, or null; completes a pending read first.
const void *GrMaterialDataGetChunk(CIGrMaterialData *data, u32 chunkId, u32 *bytes);
// The bytes held (null and 0 when none).
const u8 *GrMaterialDataGetBytes(const CIGrMaterialData *data, u32 *bytes);

// A material of AMAT data in memory, resolved at once; null when a required argument is missing.
HGrMaterial GrMaterialCreateFromData(u32 bytes, const void *data, u32 textureCount, const HGrTexture *texture,
                                     u32 texTransformCount, const u32 *texTransform, u32 materialFlags);
// A material of an AMAT file, read asynchronously and resolved on the first query that needs it.
HGrMaterial GrMaterialLoad(const wchar *filename, u32 textureCount, const HGrTexture *texture,
                           u32 texTransformCount, const u32 *texTransform, u32 materialFlags);
// A non-blocking load step for every pending material file (once per frame).
void GrMaterialPollLoads();
// Applies the data to a binary material that is not resolved yet.
void IGrMaterialResolve(CIGrMaterial *material);

// The shader flags of a material-data material: from material flags 0x1, 0x20, 0x40, 0x80 and 0x4000 only.
u32 GrMaterialDataShaderFlags(u32 materialFlags);
// The GRMT chunk's flag word as shader flags, and its sort code as a sort order.
u32 GrMaterialFileShaderFlags(u32 grmtFlags);
u32 GrMaterialFileSortOrder(u32 sortCode);
// A GRSN file operation code as a texture operation, and file texture flags as normalised texture flags.
u32 GrMaterialFileTexOp(u32 code);
u32 GrMaterialFileTexFlags(u32 fileFlags);

// Loaders pending and names in the cache (tests).
u32 GrMaterialFileGetPendingCount();
u32 GrMaterialFileGetCacheCount();

// Fills the material-data seam of binary shaders.
void GrMaterialFileRegister();
