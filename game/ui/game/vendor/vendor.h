// The merchants of the game view: VendorRegister puts their procedures into the game view's panel seam
// (game/ui/game/gmviewseam.h); what it leaves unset keeps the view's placeholder.
#pragma once

void VendorRegister();
