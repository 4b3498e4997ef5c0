// Test controls of the back end's process-wide state.
#pragma once

#include "base/core/types.h"

// Drops the Direct3D binding whatever its user count (the adapter list goes with it).
void DxTestUnbindDirect3D();
// Forgets the measured video memory, so that the next probe measures again.
void DxTestResetVideoMemory();
