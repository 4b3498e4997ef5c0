// The compass minimap and face. CompassMap draws a disc over the compass whose texture is a 128 x 128 DXT1
// window of the ground around the view centre, one texel a map pixel (96 game units), cut block by block
// out of the world-map chunks (or the map's own minimap image) and refilled in 32-texel strips as the centre
// moves. CompassModel draws the face: a quad over the compass square with three layers, the middle one
// turning with the view.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"
#include "game/ui/game/compass/compasscanvas.h"
#include "game/ui/game/compass/compassmapfill.h"

constexpr u32 COMPASS_FILL_IMAGE = 9153;
constexpr u32 COMPASS_CHUNK_SLOTS = 4;
constexpr u32 COMPASS_STRIP = 32; // texels: the window moves in steps of this

class CompassMap {
public:
    CompassMap(u32 frameId, const FrameRect &rect);
    ~CompassMap();
    CompassMap(const CompassMap &) = delete;
    CompassMap &operator=(const CompassMap &) = delete;

    void SetRect(const FrameRect &rect);
    void AddModel();
    void Update(const CompassView &view);

    // What tests and the benchmark read.
    u32 UpdateCount() const { return m_updateCount; }
    const CompassTexRect &Window() const { return m_window; }
    const u8 *Texels() const { return m_texels.Ptr(); }
    const CompassDxtImage &FillImage() const { return m_fill; }
    // The window block holding texel (x, y).
    const u8 *BlockAt(i32 x, i32 y) const;
    // Rectangles filled since the last call (tests).
    TArray<CompassTexRect> &FilledRects() { return m_filled; }
    u32 ChunkLoads() const { return m_chunkLoads; }
    HGrModel DiscModel() const { return m_disc; }
    // Fills a rectangle of the window (public for the benchmark).
    void FillRect(const CompassTexRect &rect);

private:
    struct ChunkSlot {
        i32 x = -1, y = -1;
        TArray<u8> bits; // DXT1 blocks, empty when the chunk has no usable image
        u32 width = 0, height = 0;
        u32 stamp = 0;
    };
    void FirstUpdate();
    CompassDxtImage ChunkGet(u32 chunkX, u32 chunkY);
    static CompassDxtImage ChunkGetThunk(void *context, u32 chunkX, u32 chunkY);
    void LoadFillImage();
    void MakeTexture();

    TArray<u8> m_texels;
    u32 m_size = 0;
    ChunkSlot m_chunks[COMPASS_CHUNK_SLOTS];
    u32 m_imageDims[2] = {COMPASS_WORLD_CHUNK, COMPASS_WORLD_CHUNK};
    u32 m_bounds[4] = {0, 0, 0, 0};
    float m_mapRect[4] = {0, 0, 0, 0};
    CompassTexRect m_window = {0, 0, 0, 0};
    u32 m_updateCount = 0;
    u32 m_world;
    TArray<u8> m_fillBits;
    CompassDxtImage m_fill{nullptr, 0, 0};
    HGrModel m_disc = nullptr;
    FrameRect m_rect;
    u32 m_frameId;
    // The map's own minimap image, loaded once when the mission row names one.
    bool m_ownImageLoaded = false;
    TArray<u8> m_ownBits;
    CompassDxtImage m_own{nullptr, 0, 0};
    TArray<CompassTexRect> m_filled;
    u32 m_chunkLoads = 0;
};

class CompassModel {
public:
    CompassModel(u32 frameId, const FrameRect &rect);
    ~CompassModel();
    CompassModel(const CompassModel &) = delete;
    CompassModel &operator=(const CompassModel &) = delete;
    void SetRect(const FrameRect &rect);
    void AddModel();
    void Rotate(float rx, float ry);
    HGrModel Face() const { return m_face; }

private:
    HGrModel m_face = nullptr;
    FrameRect m_rect;
    u32 m_frameId;
};

// Converts a decoded image to DXT1 (its first level) into bits; false for an image that cannot be.
bool CompassImageToDxt1(void **levels, const u32 *palette, u32 format, u32 width, u32 height,
                        TArray<u8> *bits);
