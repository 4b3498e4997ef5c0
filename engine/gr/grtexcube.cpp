// Cube textures: six square faces with one mip chain each, created from caller memory or loaded from DDS
// cube files through a name cache of their own. Cube data is never modifiable and never drops its bits.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/prop.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

#include <cstring>

namespace {

// Counts live cube data objects, not handles: the constructor adds one and the destructor takes
// one away, so handles that share a cached file's data count once.
u32 s_textureCubeCount;

// Fills levels provided to count - 1 of one face from the levels already there: with 1 provided
// and 3 wanted on a 4 x 4 face it makes the 2 x 2 and 1 x 1 levels. Does nothing when no level was
// provided, as there is no source, or when the chain is already complete.
void BuildFaceMips(void **levels, u32 format, const ImgDims &dims, u32 provided, u32 count) {
    if (!provided || provided >= count) return;
    if (ImgMipFind(format))
        ImgBuildMips(levels, format, dims, nullptr, provided, count);
    else
        GrImageBuildMips(levels, nullptr, format, dims, provided, count, 0);
}

} // namespace

CIGrTextureCubeData::CIGrTextureCubeData(u32 flags) : CIGrTextureData(flags) {
    ++s_textureCubeCount;
}

CIGrTextureCubeData::~CIGrTextureCubeData() {
    if (m_bits) MemFree(m_bits);
    // The file entry must go while the data still exists, because its destructor asks the data for
    // its type to find the cache it is pending or listed in.
    delete m_file;
    ASSERT(s_textureCubeCount);
    --s_textureCubeCount;
}

u32 GrTextureCubeGetCount() {
    return s_textureCubeCount;
}

// Creation and loading both assert against GR_TEXTURE_ENABLE_MODIFICATION, so a request to clone
// cube data is a program error and stops here.
CIGrTextureData *CIGrTextureCubeData::Clone(u32) {
    FATAL("0");
    return nullptr;
}

// A file that is open but not yet decoded is decoded at once, so the real size can be reported.
// Data without bits is described as one 4 x 4 level; GetFormat tests the same condition and
// answers DXT1, and the two must stay in step.
void CIGrTextureCubeData::GetDesc(u32 *width, u32 *height, u32 *levels, u32 *flags) {
    if (!m_ready && m_file && GrTextureFileIsOpen(m_file)) {
        u32 bytes = 0;
        GrTextureFileLoadStep(m_file, true, &bytes);
    }
    // Cleared only after the forced load, which itself ends in SetBits or FailureReport and so
    // marks the data stale again.
    m_deviceStale = false;
    if (m_bits || IsRenderTarget()) {
        *width = m_dims.cx;
        *height = m_dims.cy;
        *levels = m_levels;
    } else {
        *width = 4;
        *height = 4;
        *levels = 1;
    }
    *flags = m_flags;
}

u32 CIGrTextureCubeData::GetFormat() {
    return m_bits || IsRenderTarget() ? m_format : GR_FORMAT_DXT1;
}

// With transfer set the caller's block is consumed either way: adopted when its layout validates
// for the full level count, otherwise copied and freed. Without transfer it is only read.
void CIGrTextureCubeData::SetBits(void ***faces, u32 format, const ImgDims &dims, u32 levelsProvided,
                                  u32 levelsRequested, bool transfer, bool *rejected) {
    ASSERT(!m_bits);
    u32 count = CalcLevels(dims, levelsRequested);
    bool adoptable = transfer && faces && ImgValidateCube(faces, format, dims, count);
    *rejected = transfer && faces && !adoptable;
    m_format = format;
    m_dims = dims;
    m_levels = count;
    if (adoptable) {
        m_bits = faces;
    } else if (faces && !IsRenderTarget()) {
        m_bits = ImgAllocCube(format, dims, count);
        u32 copied = levelsProvided < count ? levelsProvided : count;
        for (u32 face = 0; face < IMG_CUBE_FACES; ++face)
            ImgBlt(m_bits[face], nullptr, format, nullptr, faces[face], nullptr, format, nullptr, dims,
                   copied, 0, nullptr);
    }
    // Freed only after the copy above has read from it. One MemFree releases the whole cube block,
    // faces and levels together.
    if (transfer && faces && !adoptable) MemFree(faces);
    if (faces && m_bits)
        for (u32 face = 0; face < IMG_CUBE_FACES; ++face)
            BuildFaceMips(m_bits[face], format, dims, levelsProvided, count);
    m_ready = true;
    MarkDeviceStale();
}

// Replaces the contents with a small placeholder cube and still marks the data ready, so a failed
// load counts as finished and GetDesc does not force it again.
void CIGrTextureCubeData::FailureReport(const char *message, const CIGrTextureFile *file) {
    GrTextureLogFileMessage(message, file);
    m_contentValid = false;
    if (m_bits) MemFree(m_bits);
    m_bits = nullptr;
    m_format = GR_FORMAT_DXT1;
    m_dims = {4, 4};
    // A full chain from 4 x 4 is three levels: 4, 2 and 1.
    m_levels = (m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : 3;
    if (!IsRenderTarget()) {
        m_bits = ImgAllocCube(GR_FORMAT_DXT1, m_dims, m_levels);
        for (u32 face = 0; face < IMG_CUBE_FACES; ++face) {
            // One 8-byte DXT1 block covers 4 x 4 texels, which is all of level 0; the smaller
            // levels are built from it.
            memcpy(m_bits[face][0], g_grTexturePlaceholder, sizeof(g_grTexturePlaceholder));
            BuildFaceMips(m_bits[face], GR_FORMAT_DXT1, m_dims, 1, m_levels);
        }
    }
    m_ready = true;
    MarkDeviceStale();
}

HGrTextureCube GrTextureCubeCreate(const void *const *const *faceBits, u32 format, const ImgDims &dims,
                                   u32 levels, u32 flags) {
    ASSERTMSG(faceBits, "bits");
    ASSERT(format < GR_FORMATS);
    if (format < GR_FORMATS)
        ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED),
                  "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERTMSG(!CIGrTextureData::CheckDimsError(dims), "!CIGrTextureCubeData::CheckDimsError(dims)");
    ASSERT(levels);
    ASSERT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    auto *data = NEW(CIGrTextureCubeData)(flags);
    auto *texture = NEW(CIGrTexture)(data, true);
    bool rejected;
    // The cast drops const because SetBits may adopt the block. The level count is passed as both
    // provided and requested, so the caller must supply that many levels per face.
    data->SetBits((void ***)faceBits, format, dims, levels, levels, flags & GR_TEXTURE_TRANSFER_OWNERSHIP,
                  &rejected);
    if (rejected)
        GrTextureTrace(
            "GrTextureCubeCreate(): Transfer of cube texture ownership rejected (%ux%u, %u levels)", dims.cx,
            dims.cy, levels);
    ASSERT(PropIsInteractive());
    return (HGrTextureCube)HandleCreate(texture, "HGrTextureCube", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
}

void DdiTextureCubeBlt(u32 id, u32 face, void *destBits, u32 destFormat, u32 destPitch, u32 level) {
    auto *data = (CIGrTextureData *)GrIdDeref(DDI_ID_TEXTURE, id);
    ASSERTMSG(data->GetType() == DDI_TEXTURE_CUBE, "data.GetType() == DDI_TEXTURE_CUBE");
    auto *cube = (CIGrTextureCubeData *)data;
    ASSERT(!(cube->m_flags & DDI_TEXTURE_RENDER_TARGET));
    // An out-of-range face leaves the destination untouched.
    if (face >= IMG_CUBE_FACES) return;
    GrTextureBltLevel(cube->m_bits ? cube->m_bits[face] : nullptr, cube->m_levels, cube->m_format,
                      cube->m_dims, level, destBits, destFormat, destPitch, "DdiTextureCubeBlt()");
}
