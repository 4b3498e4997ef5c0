// The model system's members of the game start's hooks (g_mainHookSeam): file caching and the shutdown
// flush. The program's start-up calls MainModelRegister.
#pragma once

void MainModelRegister();
