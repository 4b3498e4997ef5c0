// Test control of the preference store.
#pragma once

#include "base/core/types.h"

// Back to the uninitialised store: everything 0, no override, nothing dirty. Timers of the store belong
// to the event context, which the test ends on its own.
void PrefTestReset();
// The override list as {key, stored} pairs, in key order; returns the entry count.
u32 PrefTestGetOverrides(u32 *pairs, u32 capacity);
bool PrefTestIsDirty(u32 location);
