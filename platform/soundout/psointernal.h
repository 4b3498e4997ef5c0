// The sound output's record and its ALSA road (psoalsa.cpp, or psoalsanone.cpp without libasound).
#pragma once

#include "platform/soundout/psoundout.h"

struct PsoOutput {
    u32 kind = 0;
    char name[256] = {};
    u64 written = 0; // frames
    u32 rate = 0;
    u32 periodFrames = 0, periods = 0;
    bool dead = false;
    int fd = -1;         // WAV
    void *pcm = nullptr; // ALSA
    u64 startNs = 0;     // ALSA: when the first frames went out (pacing of PCMs that never wait)
};

bool PsoAlsaOpen(PsoOutput *output, const char *pcmName, char *error, u32 chars);
bool PsoAlsaWrite(PsoOutput *output, const i16 *frames, u32 count);
void PsoAlsaClose(PsoOutput *output);
