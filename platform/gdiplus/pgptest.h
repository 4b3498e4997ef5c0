// Test control of the imaging-library stand-in: a scripted absence, start-up failure or missing encoder.
#pragma once

#include "platform/gdiplus/pgdiplus.h"

// Whether the build has the encoder (libjpeg-turbo found); without it the library is always absent.
bool PgTestEncoderBuilt();
// Back to the library as built, starting and listing its encoder.
void PgTestReset();
// Absent: the load answers null. Present only when the build has the encoder.
void PgTestSetLibraryPresent(bool present);
// The status the start-up answers (PG_OK by default).
void PgTestSetStartupStatus(PgStatus status);
// Whether the encoder list holds the JPEG encoder (it then lists only a BMP one, which cannot save).
void PgTestSetJpegEncoderListed(bool listed);
// Calls since the reset.
u32 PgTestStartupCount();
u32 PgTestShutdownCount();
// Loads since the process started (the reset keeps it).
u32 PgTestLoadCount();
