// Stands in for the output side of the sound libraries (the FMOD kit's and DirectSound's own output to the
// sound card): 16-bit stereo frames the mixer made go to an ALSA PCM (the sound card, or ALSA's null PCM), or
// to a WAV file, or nowhere. The output is chosen by a text:
//   "alsa" or "alsa:PCM"  an ALSA PCM ("default" when none is named), written in periods by a thread of the
//                         caller's; each write waits for room on the card
//   "null"                ALSA's null PCM: the same road to no card
//   "wav:PATH"            a 16-bit stereo WAV file; its sizes are right after every write
// Without libasound at build time only the WAV output exists.
#pragma once

#include "base/core/types.h"

struct PsoOutput;

constexpr u32 PSO_KIND_ALSA = 1, PSO_KIND_WAV = 2;

// True when this build can open ALSA PCMs.
bool PsoHasAlsa();
// Opens the output the text names, 16-bit stereo at rate, with periods of periodFrames frames (ALSA's
// buffer holds periods of them). Null on failure, with the reason in error (chars characters).
PsoOutput *PsoOpen(const char *spec, u32 rate, u32 periodFrames, u32 periods, char *error, u32 chars);
u32 PsoGetKind(const PsoOutput *output);
// The card's name (ALSA), or the file's path (WAV).
const char *PsoGetName(const PsoOutput *output);
// Writes interleaved stereo frames. ALSA waits for room and recovers from an underrun or a suspend; false
// when the PCM failed in a way recovery could not clear (the output is dead from then on).
bool PsoWrite(PsoOutput *output, const i16 *frames, u32 count);
// Frames written so far.
u64 PsoGetFramesWritten(const PsoOutput *output);
void PsoClose(PsoOutput *output);

// Test control: while on, every write kills its output, as an ALSA error that recovery cannot clear does.
void PsoTestFailWrites(bool fail);
