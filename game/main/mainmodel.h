// The model system's members of the game's model seam (g_gameModelSeam, game/seam/mdlseam.h) that exist so
// far: file caching, the shutdown flush, the effects table, synchronous material loads and the
// alternative-material mode (also the map's, g_mapExternSeam); the material sets' procedures of the
// model textures' seam; and the sound system behind the instances' sounds (g_mdlSoundSeam). The program's
// start-up calls MainModelRegister.
#pragma once

void MainModelRegister();
