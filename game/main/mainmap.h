// The map's members of the game's map seam (g_gameMapSeam, game/seam/mapseam.h): whether a map exists,
// whether its path data is in step with the server's, the environment's fades and the end of its
// fireworks. Server messages reach them at any time, so each answers as without a map (in step, nothing
// faded or stopped) while no map is created. The program's start-up calls MainMapRegister.
#pragma once

void MainMapRegister();
