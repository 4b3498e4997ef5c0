// Game start and stop, called by the program entry.
#pragma once

void GameStartup();
void GameShutdown();
// Registers GameStartup and GameShutdown with the program entry (g_programGameSeam); main calls it before
// ProgramMain.
void GameRegisterWithProgram();
