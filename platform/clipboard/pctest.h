// Test control of the clipboard stand-in.
#pragma once

#include "platform/clipboard/pclipboard.h"

// Empty, not open, opening allowed.
void PcTestReset();
// Puts raw bytes as text data, as another program might (for example without a terminator).
void PcTestSetRaw(const void *bytes, u32 size);
// Makes every open fail.
void PcTestFailOpen(bool fail);
// How many times text was placed with PcSetData since the reset.
u32 PcTestSetCount();
