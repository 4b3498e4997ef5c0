// Stands in for the system clipboard and the movable memory blocks it trades in. The clipboard holds
// UTF-16 text inside this process; while the window stand-in has an X11 display, text put here is offered
// to other programs as the CLIPBOARD selection and text other programs offer is read from it.
#pragma once

#include "base/core/types.h"

struct PcBlockTag;
using PcBlock = PcBlockTag *;

// Movable memory blocks (the size asked for, zero-filled).
PcBlock PcBlockAlloc(u32 bytes);
void *PcBlockLock(PcBlock block);
bool PcBlockUnlock(PcBlock block);
u32 PcBlockSize(PcBlock block);
void PcBlockFree(PcBlock block);

constexpr u32 PC_FORMAT_UNICODE_TEXT = 13;

// One opener at a time in the whole process; false while another holds it.
bool PcOpen();
bool PcClose();
// Only for the opener: drops the content.
bool PcEmpty();
bool PcIsFormatAvailable(u32 format);
// The block stays the clipboard's; valid until the clipboard changes.
PcBlock PcGetData(u32 format);
// The clipboard takes the block; null (the caller keeps it) when not open.
PcBlock PcSetData(u32 format, PcBlock block);
