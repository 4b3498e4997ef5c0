// The install check: whether the client may run from where it was started, or whether the
// install-location chooser must decide first.
#pragma once

#include "base/core/types.h"

// 1 go on, 0 stop the start.
u32 MainInstCheck(u32 patch);
// 1 when the last check found the program running from its registered place (or beside its archive).
u32 MainInstIsLocationValid();
// Test control: the location result back to 0.
void MainInstTestReset();
