// The agent view's ground rings as the registration fills them in: map overlays of the ring textures
// (0x2480 plain, 0x2482 dashed, loaded without mip levels), one layer per ring taking the overlay's colour,
// art 0 dashed and turning, art 1 two plain rings pulsing out of step, any other art one plain ring; none
// without a map. Colour and placement reach the overlay; the
// last close destroys it (the map's list is empty at its end).
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtex.h"
#include "engine/map/map.h"
#include "engine/map/mapoverlay.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avseam.h"
#include "game/seam/avcharseam.h"
#include "game/seam/avseam.h"
#include "game/world/cinematic/cicliseam.h"
#include "game/world/gadget/gdcliapi.h"

#include <gtest/gtest.h>

#include <cmath>

namespace avrings_test {

CMapOverlay *Overlay(void *ring) {
    return (CMapOverlay *)HandleGetObject(ring, MAP_OVERLAY_ACCESS_KEY);
}

// The texture object the ring file gives with the load flags.
CIGrTexture *RingFile(u16 id, u32 flags) {
    const wchar path[3] = {id, 0x0100, 0};
    HGrTexture texture = GrTextureLoad(path, flags);
    CIGrTexture *object = IGrTextureFromHandle(texture);
    HandleClose(texture);
    return object;
}

TEST(AvRingsTest, RegistrationMakesTheRingsAsMapOverlays) {
    AvRegister();
    const AvMapProcs *map = g_avMapSeam.Get();
    EXPECT_EQ(map->overlayCreateRing(2, 40), nullptr) << "no map, no ring";
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
    struct Case {
        u32 art;
        u16 file;
        u32 layers, flags;
    };
    const Case cases[] = {
        {0, 0x2482, 1, MAP_OVERLAY_LAYER_MODULATE | MAP_OVERLAY_LAYER_ROTATE},
        {1, 0x2480, 2, MAP_OVERLAY_LAYER_MODULATE | MAP_OVERLAY_LAYER_SCALE_PULSE},
        {2, 0x2480, 1, MAP_OVERLAY_LAYER_MODULATE},
        {7, 0x2480, 1, MAP_OVERLAY_LAYER_MODULATE},
    };
    for (const Case &c : cases) {
        void *ring = map->overlayCreateRing(c.art, 40);
        ASSERT_NE(ring, nullptr) << c.art;
        CMapOverlay *overlay = Overlay(ring);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->m_radius, 40) << c.art;
        EXPECT_TRUE(overlay->m_flags & MAP_OVERLAY_FLAG_CIRCLE) << c.art;
        ASSERT_EQ(overlay->m_layerArray.Count(), c.layers) << c.art;
        for (u32 i = 0; i < c.layers; ++i) {
            const MapOverlayLayer &layer = overlay->m_layerArray[i];
            EXPECT_EQ(layer.flags, c.flags) << c.art << " layer " << i;
            // The texture of the ring file loaded without mip levels (flags 32), not another load of it.
            EXPECT_EQ(IGrTextureFromHandle(layer.texture), RingFile(c.file, GR_TEXTURE_NO_MIP_LEVELS)) << c.art;
            EXPECT_NE(IGrTextureFromHandle(layer.texture), RingFile(c.file, 0)) << c.art;
        }
        if (c.art == 0)
            EXPECT_NEAR(overlay->m_layerArray[0].params[MAP_OVERLAY_PARAM_ROTATION_SPEED], 0.7853982f, 1e-6f);
        if (c.art == 1) {
            for (u32 i = 0; i < 2; ++i) {
                EXPECT_FLOAT_EQ(overlay->m_layerArray[i].params[MAP_OVERLAY_PARAM_SCALE_DEPTH], 0.25f);
                EXPECT_FLOAT_EQ(overlay->m_layerArray[i].params[MAP_OVERLAY_PARAM_SCALE_FREQUENCY], 1.0f / 3);
            }
            EXPECT_FLOAT_EQ(overlay->m_layerArray[0].params[MAP_OVERLAY_PARAM_SCALE_PHASE], 0);
            EXPECT_FLOAT_EQ(overlay->m_layerArray[1].params[MAP_OVERLAY_PARAM_SCALE_PHASE], 1.5f);
        }
        // The colour and the placement: the facing (x, y) is the turn's sine and cosine.
        map->overlaySetColor(ring, 0x80FF2010);
        EXPECT_EQ(overlay->m_color, 0x80FF2010u);
        const f32 facing[2] = {0.6f, 0.8f};
        map->overlayUpdate(ring, {100, -200, -5}, 0, facing);
        EXPECT_EQ(overlay->m_position.x, 100);
        EXPECT_EQ(overlay->m_position.y, -200);
        EXPECT_EQ(overlay->m_position.plane, 0u);
        EXPECT_FLOAT_EQ(overlay->m_sin, 0.6f);
        EXPECT_FLOAT_EQ(overlay->m_cos, 0.8f);
        map->overlayClose(ring);
    }
    MapDestroy();
    g_avMapSeam.Register(nullptr);
    g_gameAvSeam.Register(nullptr);
    g_gameAvCharSeam.Register(nullptr);
    g_gadgetAvSeam.Register(nullptr);
    g_cinematicAvSeam.Register(nullptr);
    g_avRecordSeam.Register(nullptr);
    g_avModuleSeam.Register(nullptr);
}

} // namespace avrings_test
