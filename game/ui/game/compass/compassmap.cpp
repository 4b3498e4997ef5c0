/*
 * Draws the minimap disc and the compass face over it. The disc's DXT1 texture is used as a torus:
 * map texels are stored modulo its size, and a window records which of them are valid. Update
 * works out the window the view needs, fills just the parts the old window lacks, rebuilds the
 * texture if anything was filled, and then moves and turns it with a texture transform. Texels
 * come from the map's own image, from world chunks kept in a small cache, or from a fill image.
 * The face is a quad of three layers, one of which turns with the view.
 */
#include "game/ui/game/compass/compassmap.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constworld.h"
#include "game/const/constworldmap.h"
#include "game/ui/game/compass/compassgr.h"
#include "game/ui/game/map/gmmaphelpers.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr u32 DISC_SEGMENTS = 16;
constexpr u32 MAP_MATERIAL_FLAGS = 3584;
constexpr u32 FACE_TEXTURES[3] = {143016, 143015, 143017};
constexpr u32 FACE_OPS[3] = {GR_TEXOP_BLEND_ALPHA, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_MODULATE_2X};
constexpr u32 FACE_VALUES[3] = {2432, 2432, 1051008};
// The texture-transform slot of each layer, parallel to the arrays above. Slot 0 is the one Rotate
// changes, so the middle layer turns; slot 1 is set once in the constructor and keeps the other
// two still.
constexpr i32 FACE_SLOTS[3] = {1, 0, 1};

// Rounds towards minus infinity, which integer division would not: FloorTo(-5, 4) is -8, where -5
// / 4 * 4 is -4. Windows left of or above the map have negative texels, so this matters.
i32 FloorTo(i32 v, i32 step) {
    return (i32)std::floor((float)v / (float)step) * step;
}
i32 CeilTo(i32 v, i32 step) {
    return (i32)std::ceil((float)v / (float)step) * step;
}
// An outer rectangle without width holds nothing, so the empty window set by FirstUpdate makes the
// first Update fill.
bool Inside(const CompassTexRect &inner, const CompassTexRect &outer) {
    return outer.x1 > outer.x0 && inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
           inner.y1 <= outer.y1;
}
// Decodes an archive image into DXT1 bits; false when the file is missing or not an image.
bool LoadDxt1(u32 fileId, TArray<u8> *bits, u32 *width, u32 *height) {
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    void **levels = nullptr;
    u32 *palette = nullptr;
    u32 format = GR_FORMATS, levelCount = 0;
    ImgDims dims{};
    if (!GrImageLoad(path, &levels, &palette, &format, &dims, &levelCount)) return false;
    if (format != GR_FORMAT_DXT1) LogPrintfA(1, "Converting world minimap texture to DXT1.\n");
    const bool ok = CompassImageToDxt1(levels, palette, format, dims.cx, dims.cy, bits);
    GrImageFree(levels);
    *width = dims.cx;
    *height = dims.cy;
    // The dimensions are written even when the conversion fails, so callers must go by the result
    // or by the bit count, not by the size.
    return ok;
}

} // namespace

bool CompassImageToDxt1(void **levels, const u32 *palette, u32 format, u32 width, u32 height,
                        TArray<u8> *bits) {
    // Emptied first, so that a failure leaves no bits of an earlier image behind.
    bits->Truncate(0);
    if (!levels || !width || !height) return false;
    const ImgDims dims{width, height};
    // Only the top level is kept. DXT1 takes half a byte a texel: 256 x 256 gives 32768 bytes.
    const u32 size = (u32)ImgFmtCalcLevelSize(GR_FORMAT_DXT1, dims, 0);
    if (format == GR_FORMAT_DXT1) {
        bits->SetCount(size);
        memcpy(bits->Ptr(), levels[0], size);
        return true;
    }
    void **dest = GrImageAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
    if (!dest) return false;
    GrImageBlt(dest, nullptr, GR_FORMAT_DXT1, levels, palette, format, dims, 1, 0);
    bits->SetCount(size);
    memcpy(bits->Ptr(), dest[0], size);
    GrImageFree(dest);
    return true;
}

// ---- The minimap

CompassMap::CompassMap(u32 frameId, const FrameRect &rect)
    : m_world(g_missionCliSeam.Get()->missionCliGetMapWorld()), m_rect(rect), m_frameId(frameId) {
    LoadFillImage();
    // The disc stays black until MakeTexture first gives it a map material.
    HGrMaterial black = GrMaterialCreateSolidColor(0xFF000000);
    if (black) {
        m_disc = GrModelCreateDisc(GrVec3{0, 0, 0}, COMPASS_DISC_RADIUS, DISC_SEGMENTS, 0, black);
        if (m_disc) GrModelSetLayer(m_disc, COMPASS_RENDER_LAYER);
    }
    HandleCloseSafe(black);
    SetRect(rect);
}

CompassMap::~CompassMap() {
    CompassRelease(&m_disc);
}

void CompassMap::LoadFillImage() {
    u32 width = 0, height = 0;
    const bool pow2 = [&] {
        if (!LoadDxt1(COMPASS_FILL_IMAGE, &m_fillBits, &width, &height)) return false;
        // A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is 64.
        // An image of another size is replaced just like a missing one.
        return width && height && !(width & (width - 1)) && !(height & (height - 1));
    }();
    if (!pow2) {
        // One white block stands in for a missing fill image.
        m_fillBits.SetCount(COMPASS_DXT1_BLOCK);
        memset(m_fillBits.Ptr(), 0xFF, COMPASS_DXT1_BLOCK);
        width = height = 1;
    }
    // m_fill only points into m_fillBits, so that array must not be resized while m_fill is in
    // use.
    m_fill = {m_fillBits.Ptr(), width, height};
}

void CompassMap::SetRect(const FrameRect &rect) {
    m_rect = rect;
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    // The disc is modelled for a square of side 1, so the shorter side scales it: a 200 x 100
    // rectangle gives a radius of 40.625.
    CompassModelPlace(m_disc, rect.x0 + w / 2, rect.y0 + h / 2, std::min(w, h));
}

void CompassMap::AddModel() {
    if (m_disc) FrameAddModels(m_frameId, 1, &m_disc, 4);
}

// The stored block of a map texel, null before the first Update. Coordinates wrap, so negative
// ones are valid: with an m_size of 256, texel (-4, 8) wraps to (252, 8), which is column 63 of
// block row 2, block 2 * 64 + 63 = 191.
const u8 *CompassMap::BlockAt(i32 x, i32 y) const {
    if (!m_texels.Count()) return nullptr;
    const i32 d = (i32)m_size;
    return m_texels.Ptr() +
           ((size_t)(CompassEuclidMod(y, d) / 4) * (m_size / 4) + CompassEuclidMod(x, d) / 4) *
               COMPASS_DXT1_BLOCK;
}

// Runs from Update while m_size is still 0, and so once. The map rectangle is read here and kept
// from then on.
void CompassMap::FirstUpdate() {
    m_size = COMPASS_MAP_SIZE;
    m_texels.SetCount(m_size * m_size / 2);
    memset(m_texels.Ptr(), 0, m_texels.Count());
    g_uiMapSeam.Get()->mapGetRect(m_mapRect);
    const float w = (m_mapRect[2] - m_mapRect[0]) / COMPASS_MAP_PIXEL,
                h = (m_mapRect[3] - m_mapRect[1]) / COMPASS_MAP_PIXEL;
    // The map's width in texels: 9600 units give 100. A rectangle without extent gives 0, and
    // FillRect then finds no inner part and uses the fill image throughout.
    m_bounds[2] = w > 0 ? (u32)std::lround(w) : 0;
    m_bounds[3] = h > 0 ? (u32)std::lround(h) : 0;
    m_window = {0, 0, 0, 0};
}

CompassDxtImage CompassMap::ChunkGetThunk(void *context, u32 chunkX, u32 chunkY) {
    return ((CompassMap *)context)->ChunkGet(chunkX, chunkY);
}

// Returns one world chunk's bits, loading them on a miss. A failed load is cached too, as a slot
// without bits, so a missing file is not tried again while its slot lasts. The returned pointer
// belongs to the slot and holds until a later miss reuses it.
CompassDxtImage CompassMap::ChunkGet(u32 chunkX, u32 chunkY) {
    ChunkSlot *slot = nullptr;
    for (ChunkSlot &s : m_chunks)
        if (s.x == (i32)chunkX && s.y == (i32)chunkY) slot = &s;
    if (!slot) {
        // A miss replaces the slot loaded longest ago.
        slot = &m_chunks[0];
        // A hit does not renew the stamp, so the order is by load, not by last use. Among equal
        // stamps the first slot wins.
        for (ChunkSlot &s : m_chunks)
            if (s.stamp < slot->stamp) slot = &s;
        slot->x = (i32)chunkX;
        slot->y = (i32)chunkY;
        slot->stamp = m_updateCount;
        slot->bits.Truncate(0);
        slot->width = slot->height = 0;
        // Only the world's chunk grid names files.
        const ConstWorldData *world = m_world < WORLD_MAP_TILED_WORLDS ? ConstWorldGet(m_world) : nullptr;
        // The comparison is unsigned, so a chunk index that wrapped below zero is refused as well.
        const u32 fileId = world && chunkX < world->chunkCX && chunkY < world->chunkCY
                               ? ConstWorldMapGetChunkFile(m_world, {chunkX, chunkY})
                               : 0;
        ++m_chunkLoads;
        if (fileId && LoadDxt1(fileId, &slot->bits, &slot->width, &slot->height)) {
            m_imageDims[0] = slot->width;
            m_imageDims[1] = slot->height;
        }
        // Any other size is treated as a missing chunk.
        if (slot->width != COMPASS_WORLD_CHUNK || slot->height != COMPASS_WORLD_CHUNK) {
            if (slot->bits.Count())
                LogPrintfA(2, "Compass: world chunk %u, %u is %u x %u, not %u square", chunkX, chunkY,
                           slot->width, slot->height, COMPASS_WORLD_CHUNK);
            slot->bits.Truncate(0);
            slot->width = slot->height = 0;
        }
    }
    if (!slot->bits.Count()) return {nullptr, 0, 0};
    return {slot->bits.Ptr(), slot->width, slot->height};
}

// Fills one rectangle of map texels, which may lie partly or wholly off the map. Update passes
// strips that can be empty or inverted; those return at once.
void CompassMap::FillRect(const CompassTexRect &rect) {
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0) return;
    m_filled.Add(rect);
    // Inside the map (its texel bounds rounded out to whole blocks) the map's image; outside, the fill image.
    const CompassTexRect map{0, 0, CeilTo((i32)m_bounds[2], 4), CeilTo((i32)m_bounds[3], 4)};
    const CompassTexRect inner{std::max(rect.x0, map.x0), std::max(rect.y0, map.y0),
                               std::min(rect.x1, map.x1), std::min(rect.y1, map.y1)};
    if (inner.x1 <= inner.x0 || inner.y1 <= inner.y0) {
        CompassMapFillTiled(m_texels.Ptr(), m_size, rect, m_fill, 0, 0);
        return;
    }
    // The four sides around the inner part.
    const CompassTexRect sides[4] = {{rect.x0, rect.y0, rect.x1, inner.y0},
                                     {rect.x0, inner.y1, rect.x1, rect.y1},
                                     {rect.x0, inner.y0, inner.x0, inner.y1},
                                     {inner.x1, inner.y0, rect.x1, inner.y1}};
    for (const CompassTexRect &side : sides) CompassMapFillTiled(m_texels.Ptr(), m_size, side, m_fill, 0, 0);

    const MissionCliProcs &mission = *g_missionCliSeam.Get();
    const u32 mapId = mission.missionCliGetMapId();
    const ConstMissionClientData *row = mapId < MISSIONS ? GmMapGetRow(mapId) : nullptr;
    if (row && row->imageFile) {
        if (!m_ownImageLoaded) {
            // Set before the load, so a failed load is not repeated for each strip.
            m_ownImageLoaded = true;
            u32 width = 0, height = 0;
            if (LoadDxt1(row->imageFile, &m_ownBits, &width, &height))
                m_own = {m_ownBits.Ptr(), width, height};
        }
        CompassMapFillTiled(m_texels.Ptr(), m_size, inner, CompassDxtImageUsable(m_own) ? m_own : m_fill, 0,
                            0);
        return;
    }
    // Without a mission row the area is empty, and the inner part gets the fill image.
    const GmMapRect area = row ? GmMapGetAreaRect(mapId) : GmMapRect{0, 0, 0, 0};
    if (GmMapRectIsEmpty(area)) {
        CompassMapFillTiled(m_texels.Ptr(), m_size, inner, m_fill, 0, 0);
        return;
    }
    // Block copies need the area's corner on a block: it is taken down to a multiple of 4.
    CompassMapFillChunks(m_texels.Ptr(), m_size, inner, area.left & ~3u, area.top & ~3u,
                         CompassChunkSource{this, ChunkGetThunk}, m_fill);
}

void CompassMap::MakeTexture() {
    const void *bits[1] = {m_texels.Ptr()};
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_DXT1, ImgDims{m_size, m_size}, 1, 16);
    // On failure the disc keeps the material it already has.
    if (!texture) return;
    const u32 op = GR_TEXOP_LOAD, value = 0;
    const i32 transform = 0;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &value, nullptr, &transform, MAP_MATERIAL_FLAGS, 0);
    HandleClose(texture);
    if (material && m_disc) GrModelSetMaterial(m_disc, material);
    HandleCloseSafe(material);
}

void CompassMap::Update(const CompassView &view) {
    if (!m_size) FirstUpdate();
    // The view's centre in game units from the map's upper left corner; top grows downwards, as
    // the texel rows do, while world y grows upwards.
    const float left = view.cx - m_mapRect[0], top = m_mapRect[3] - view.cy;
    const i32 step = (i32)COMPASS_STRIP;
    // The texels within COMPASS_RANGE of the centre, rounded out to whole strips so that small
    // moves need no refill. With left = 9600 the columns are 53 to 147, and a strip of 16 would
    // widen them to 48 to 160. The result must not exceed m_size either way, since texels m_size
    // apart share storage.
    const CompassTexRect need{FloorTo((i32)std::floor((left - COMPASS_RANGE) / COMPASS_MAP_PIXEL), step),
                              FloorTo((i32)std::floor((top - COMPASS_RANGE) / COMPASS_MAP_PIXEL), step),
                              CeilTo((i32)std::ceil((left + COMPASS_RANGE) / COMPASS_MAP_PIXEL), step),
                              CeilTo((i32)std::ceil((top + COMPASS_RANGE) / COMPASS_MAP_PIXEL), step)};
    if (!Inside(need, m_window)) {
        // Counted before filling, because ChunkGet stamps the chunks it loads with this number.
        ++m_updateCount;
        const CompassTexRect old = m_window;
        const bool overlap =
            old.x1 > old.x0 && need.x0 < old.x1 && need.x1 > old.x0 && need.y0 < old.y1 && need.y1 > old.y0;
        if (!overlap) {
            FillRect(need);
        } else {
            // The rows above and below the old window at full width, then the columns left and
            // right of it in the shared rows. Moving from {0, 0, 112, 112} to {16, 0, 128, 112}
            // leaves just {112, 0, 128, 112} to fill.
            FillRect({need.x0, need.y0, need.x1, std::min(need.y1, old.y0)});
            FillRect({need.x0, std::max(need.y0, old.y1), need.x1, need.y1});
            const i32 y0 = std::max(need.y0, old.y0), y1 = std::min(need.y1, old.y1);
            FillRect({need.x0, y0, std::min(need.x1, old.x0), y1});
            FillRect({std::max(need.x0, old.x1), y0, need.x1, y1});
        }
        // The window becomes need rather than the union of both: new strips may have overwritten
        // old texels through the wrap.
        m_window = need;
        MakeTexture();
    }
    // Texture coordinates count in whole texture widths, span game units each. For an m_size of
    // 256, span is 24576 and s about 0.183, so a disc coordinate of 1 reaches 4500 units from the
    // centre. The v row is negated because texel rows run down.
    const float span = (float)m_size * COMPASS_MAP_PIXEL, s = COMPASS_RANGE / span;
    const f32 row0[4] = {s * view.ry, s * view.rx, 0, left / span},
              row1[4] = {s * view.rx, -s * view.ry, 0, top / span};
    CompassSetTextureRows(m_disc, 0, row0, row1);
}

// ---- The face

CompassModel::CompassModel(u32 frameId, const FrameRect &rect) : m_rect(rect), m_frameId(frameId) {
    HGrTexture textures[3] = {};
    for (u32 i = 0; i < 3; ++i) textures[i] = CompassTextureLoad(FACE_TEXTURES[i], 16);
    HGrMaterial material = nullptr;
    // All three layers or none: if one texture is missing there is no face, and the later calls on
    // it do nothing.
    if (textures[0] && textures[1] && textures[2])
        material = GrMaterialCreate(3, textures, FACE_OPS, FACE_VALUES, nullptr, FACE_SLOTS,
                                    COMPASS_MATERIAL_FLAGS, 15);
    for (HGrTexture texture : textures) HandleCloseSafe(texture);
    if (material) {
        m_face = GrModelCreateQuad(GrRect{0, 0, 1, 1}, 0, 0, material);
        if (m_face) {
            GrModelSetLayer(m_face, COMPASS_RENDER_LAYER);
            // Slot 1 gets its fixed north-up transform here; slot 0 starts the same way and then
            // follows Rotate.
            CompassSetDialTransform(m_face, 1, 0, 1);
            Rotate(0, 1);
        }
    }
    HandleCloseSafe(material);
    SetRect(rect);
}

CompassModel::~CompassModel() {
    CompassRelease(&m_face);
}

void CompassModel::SetRect(const FrameRect &rect) {
    m_rect = rect;
    // Scaled by the width alone, which relies on the rectangle being square.
    CompassModelPlace(m_face, rect.x0, rect.y0, rect.x1 - rect.x0);
}

void CompassModel::AddModel() {
    if (m_face) FrameAddModels(m_frameId, 1, &m_face, 5);
}

void CompassModel::Rotate(float rx, float ry) {
    CompassSetDialTransform(m_face, 0, rx, ry);
}
