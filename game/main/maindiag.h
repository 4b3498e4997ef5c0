// Fills the game start's diagnostics hooks with the network diagnostics (net/diaglib).
#pragma once

void MainDiagRegister();
