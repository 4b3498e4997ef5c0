// The model system's members of the game's model seam (g_gameModelSeam, game/seam/mdlseam.h) that exist so
// far: file caching and the shutdown flush. The program's start-up calls MainModelRegister.
#pragma once

void MainModelRegister();
