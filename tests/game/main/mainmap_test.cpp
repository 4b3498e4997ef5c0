// The map's registration with the game's map seam: server messages that arrive without a map do nothing.
#include "engine/map/map.h"
#include "game/main/mainmap.h"
#include "game/seam/mapseam.h"

#include <gtest/gtest.h>

namespace mainmap_test {

TEST(MainMap, WithoutAMapTheSeamAnswersAsNoMap) {
    MainMapRegister();
    ASSERT_FALSE(MapIsCreated());
    const GameMapProcs *map = g_gameMapSeam.Get();
    EXPECT_FALSE(map->mapIsCreated());
    EXPECT_TRUE(map->mapPathIsInSync());
    // A fade and the fireworks' start and end from the server reach no map and change nothing.
    map->mapFadeEnvironment(1, 2, 0.5f);
    map->mapStartFireworks(0);
    map->mapStartFireworks(1);
    map->mapStopFireworks();
    g_gameMapSeam.Register(nullptr);
}

} // namespace mainmap_test
