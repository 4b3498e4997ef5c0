// The game view's windows above the HUD: PanelsRegister puts their procedures into the game view's panel seam
// (game/ui/game/gmviewseam.h); what it leaves unset keeps the view's placeholder.
#pragma once

void PanelsRegister();
