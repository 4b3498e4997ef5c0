// Frame models: quads over textures and parts of art files, nine-part stretchable art and dashed outlines,
// built as graphics models in UI coordinates (y up; texture v down, v = 0 the top row of an image).
#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/frame/frint.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"

#include <cmath>
#include <cstring>

namespace {

constexpr u32 VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_TEXCOORD0; // 0x101
constexpr u32 ART_TEXTURE_FLAGS = 0x30;
constexpr u32 OUTLINE_TEXTURE_FLAGS = 0x30;
constexpr u32 OUTLINE_SIZE = 32;

// The art cache: one texture per art file name, compared without case.
struct ArtRecord {
    wchar *name;
    HGrTexture texture;
    THashLink link;
    const wchar *GetHashName() const { return name; }
};

THash<ArtRecord, HashKeyStrI> *s_artCache;

THash<ArtRecord, HashKeyStrI> &Cache() {
    if (!s_artCache) {
        s_artCache = NEW(THash<ArtRecord, HashKeyStrI>);
        s_artCache->SetLinkOffset((i32)offsetof(ArtRecord, link));
    }
    return *s_artCache;
}

HGrTexture ArtTexture(const wchar *artFile) {
    THash<ArtRecord, HashKeyStrI> &cache = Cache();
    if (ArtRecord *record = cache.Find(artFile)) return record->texture;
    HGrTexture texture = GrTextureLoad(artFile, ART_TEXTURE_FLAGS);
    ASSERTMSG(texture, "texture");
    ArtRecord *record = NEW(ArtRecord);
    u32 chars = StrLen(artFile) + 1;
    record->name = (wchar *)ALLOC(chars * sizeof(wchar));
    StrCopy(record->name, artFile, chars);
    record->texture = texture;
    cache.Add(record, StrHashI(artFile));
    return texture;
}

// One submodel over the geometry, with the frame models' layer, tag and identity transform. Closes the
// geoset; the material stays with the caller.
HGrModel MakeModel(u32 vertexCount, const FrameModelVertex *vertices, u32 indexCount, const u16 *indices,
                   HGrMaterial material) {
    HGrGeoset geoset = GrGeosetCreate(vertexCount, VERTEX_FORMAT, vertices, indexCount, indices, 0);
    ASSERTMSG(geoset, "geoset");
    const void *geometry[1] = {geoset};
    HGrModel model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    ASSERTMSG(model, "model");
    HandleClose(geoset);
    GrModelSetDebugTag(model, FRAME_MODEL_DEBUG_TAG);
    GrModelSetLayer(model, FRAME_MODEL_LAYER);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

// One axis of the nine-part grid: the positions p0, a, b, p1 with a = p0 + m0 and b = p1 - m1 (mirrored
// for p1 < p0); when a and b meet or cross both collapse to one point between the margins' shares.
// Returns whether it collapsed.
bool GridAxis(float p0, float p1, float m0, float m1, float pos[4]) {
    bool mirrored = p1 < p0;
    float a = mirrored ? p0 - m0 : p0 + m0;
    float b = mirrored ? p1 + m1 : p1 - m1;
    pos[0] = p0;
    pos[3] = p1;
    bool collapsed = mirrored ? a <= b : a >= b;
    if (collapsed) a = b = (m0 + m1) > 0 ? p0 + (p1 - p0) * m0 / (m0 + m1) : p0;
    pos[1] = a;
    pos[2] = b;
    return collapsed;
}

} // namespace

const u16 g_frameModelGridIndices[54] = {0, 2,  1, 0, 3,  2,  1,  7,  4,  1,  2,  7,  2,  8,  7, 2,  13, 8,
                                         3, 13, 2, 3, 12, 13, 4,  6,  5,  4,  7,  6,  7,  9,  6, 7,  8,  9,
                                         8, 10, 9, 8, 11, 10, 12, 14, 13, 12, 15, 14, 13, 11, 8, 13, 14, 11};

HGrMaterial FrameModelArtMaterial(const wchar *artFile, u32 texOp, u32 flags) {
    HGrTexture texture = ArtTexture(artFile);
    u32 texFlags = (flags & 0x100000) ? flags : flags | 0x12;
    return GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, FRAME_MODEL_MATERIAL_FLAGS,
                            texOp < 13 ? 0 : 12);
}

HGrModel FrameModelQuad(const FrameRect &r, FrameUv uvTopLeft, FrameUv uvBottomRight, HGrMaterial material) {
    const FrameModelVertex vertices[4] = {
        {r.x0, r.y0, 0, uvTopLeft.u, uvBottomRight.v},
        {r.x1, r.y0, 0, uvBottomRight.u, uvBottomRight.v},
        {r.x0, r.y1, 0, uvTopLeft.u, uvTopLeft.v},
        {r.x1, r.y1, 0, uvBottomRight.u, uvTopLeft.v},
    };
    static const u16 indices[6] = {0, 2, 1, 1, 2, 3};
    return MakeModel(4, vertices, 6, indices, material);
}

HGrModel FrameModelArtQuad(const FrameRect &r, const wchar *artFile, FrameDims artDims, FramePoint pos,
                           FrameDims size, u32 texOp, u32 flags) {
    HGrMaterial material = FrameModelArtMaterial(artFile, texOp, flags | 0x180);
    float u0 = (pos.x + 0.5f) / artDims.w, u1 = (pos.x + size.w - 0.5f) / artDims.w;
    float vTop = (pos.y + 0.5f) / artDims.h, vBottom = (pos.y + size.h - 0.5f) / artDims.h;
    const FrameModelVertex vertices[4] = {
        {r.x0, r.y0, 0, u0, vBottom},
        {r.x1, r.y0, 0, u1, vBottom},
        {r.x1, r.y1, 0, u1, vTop},
        {r.x0, r.y1, 0, u0, vTop},
    };
    static const u16 indices[6] = {0, 2, 1, 0, 3, 2};
    HGrModel model = MakeModel(4, vertices, 6, indices, material);
    HandleClose(material);
    return model;
}

void FrameModelGridVertices(const FrameRect &r, const FrameRect &m, FrameDims artDims,
                            FrameModelVertex out[16]) {
    const float W = (float)artDims.w, H = (float)artDims.h;
    const float hu = 0.5f / W, hv = 0.5f / H;
    float xs[4], ys[4], us[4], vs[4];
    if (GridAxis(r.x0, r.x1, m.x0, m.x1, xs)) {
        us[1] = std::fabs(xs[1] - r.x0) / W;
        us[2] = 1 - std::fabs(r.x1 - xs[2]) / W;
    } else {
        us[1] = hu + (m.x0 / W) * (1 - 2 * hu);
        us[2] = hu + (1 - m.x1 / W) * (1 - 2 * hu);
    }
    us[0] = hu;
    us[3] = 1 - hu;
    // Rows run up from y0; the art's v runs down from its top, so row y0 samples the art's bottom. The
    // bottom border (height m1) pairs with the art's bottom border of m3 texels and the top one (height m3)
    // with m1 texels, which is the same art cut when the two margins are equal.
    if (GridAxis(r.y0, r.y1, m.y0, m.y1, ys)) {
        vs[1] = 1 - std::fabs(r.y1 - ys[1]) / H;
        vs[2] = std::fabs(ys[2] - r.y0) / H;
    } else {
        vs[1] = hv + (1 - m.y1 / H) * (1 - 2 * hv);
        vs[2] = hv + (m.y0 / H) * (1 - 2 * hv);
    }
    vs[0] = 1 - hv;
    vs[3] = hv;
    // Corner blocks of four (column, row) each: bottom-left, bottom-right, top-right, top-left, every block
    // starting at its outer corner's row and going round as the index list expects.
    static const u8 cell[16][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {3, 0}, {3, 1}, {2, 1},
                                   {2, 2}, {3, 2}, {3, 3}, {2, 3}, {0, 2}, {1, 2}, {1, 3}, {0, 3}};
    for (int i = 0; i < 16; ++i) {
        int c = cell[i][0], w = cell[i][1];
        out[i] = {xs[c], ys[w], 0, us[c], vs[w]};
    }
}

HGrModel FrameModelArtGrid(const FrameRect &rect, const FrameRect &margins, const wchar *artFile,
                           FrameDims artDims, u32 texOp, u32 flags) {
    HGrMaterial material = FrameModelArtMaterial(artFile, texOp, flags | 0x180);
    FrameModelVertex vertices[16];
    FrameModelGridVertices(rect, margins, artDims, vertices);
    HGrModel model = MakeModel(16, vertices, 54, g_frameModelGridIndices, material);
    HandleClose(material);
    return model;
}

void FrameModelOutlineRow(u32 argb, u32 pattern, u32 row[32]) {
    for (u32 x = 0; x < OUTLINE_SIZE; ++x) row[x] = (pattern >> x & 1) ? argb : 0;
}

HGrModel FrameModelOutline(const FrameRect &r, u32 argb, u32 pattern) {
    const ImgDims dims = {OUTLINE_SIZE, OUTLINE_SIZE};
    void **image = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    u32 *pixels = (u32 *)image[0];
    for (u32 y = 0; y < OUTLINE_SIZE; ++y) FrameModelOutlineRow(argb, pattern, pixels + y * OUTLINE_SIZE);
    HGrTexture texture = GrTextureCreate(image, GR_FORMAT_ARGB8888, dims, 1, OUTLINE_TEXTURE_FLAGS);
    GrImageFree(image);
    ASSERTMSG(texture, "texture");
    const u32 op = 7, texFlags = 0x400312;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, FRAME_MODEL_MATERIAL_FLAGS, 0);
    HandleClose(texture);
    float uw = (r.x1 - r.x0) / OUTLINE_SIZE, uh = (r.y1 - r.y0) / OUTLINE_SIZE;
    const FrameModelVertex vertices[8] = {
        {r.x0, r.y0, 0, 0, 0}, {r.x1, r.y0, 0, uw, 0}, // bottom
        {r.x0, r.y1, 0, 0, 0}, {r.x1, r.y1, 0, uw, 0}, // top
        {r.x0, r.y0, 0, 0, 0}, {r.x0, r.y1, 0, uh, 0}, // left
        {r.x1, r.y0, 0, 0, 0}, {r.x1, r.y1, 0, uh, 0}, // right
    };
    static const u16 indices[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    HGrModel model = MakeModel(8, vertices, 12, indices, material);
    HandleClose(material);
    return model;
}

void FrameModelFlushArt() {
    if (!s_artCache) return;
    while (ArtRecord *record = s_artCache->Head()) {
        s_artCache->Unlink(record);
        HandleClose(record->texture);
        FREE(record->name);
        delete record;
    }
}

u32 FrameModelArtCount() {
    u32 count = 0;
    if (s_artCache) {
        for (ArtRecord *r = s_artCache->Head(); r; r = s_artCache->Next(r)) ++count;
    }
    return count;
}
