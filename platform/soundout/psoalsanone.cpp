// Without libasound: no ALSA PCM opens.
#include "platform/soundout/psointernal.h"

#include <cstdio>

// Every open fails with a message naming the PCM, so no output of the ALSA kind exists to write or
// close.
bool PsoHasAlsa() {
    return false;
}

bool PsoAlsaOpen(PsoOutput *, const char *pcmName, char *error, u32 chars) {
    snprintf(error, chars, "no ALSA in this build (PCM \"%s\")", pcmName);
    return false;
}

bool PsoAlsaWrite(PsoOutput *, const i16 *, u32) {
    return false;
}

void PsoAlsaClose(PsoOutput *) {}
