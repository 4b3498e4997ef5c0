// The HUD's entry for the program: HudRegister puts the HUD's panel procedures and walking into the game view's
// panel seam (game/ui/game/gmviewseam.h); what it leaves unset keeps the view's placeholder.
#pragma once

void HudRegister();
