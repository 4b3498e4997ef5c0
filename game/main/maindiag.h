// Registers the network diagnostics (net/diaglib) as the game start's diagnostics seam (g_mainDiagSeam).
#pragma once

void MainDiagRegister();
