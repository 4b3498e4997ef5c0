// Sound scripts: a sound file may be a compiled script (a chunk file of type 8: chunk 1 the table of the
// sound files it names, UTF-16 names each ended by 0; chunk 2 its bytecode) that decides at play time which
// files to play and how, starts and stops music, reads and sets sound variables, fades sound types and picks
// a reverb preset. The data cache compiles a file once into an HSndScriptCode; each sound instance playing it
// runs its own HSndScriptContext (stack of 32, 32 variables, keyed variables, the sounds and the music it
// started). A run executes at most 499 instructions and answers the ms until the next run, 0 when finished.
// Malformed code stops its script without a log; the sounds it started play on.
//
// The file names a script may play: one opened by an archive file id names only archive paths; one read from
// disk names paths relative to its own folder, never absolute ones or ones with a ".." part.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/riff.h"
#include "engine/sound/sndhooks.h"

constexpr u32 SND_SCRIPT_CODE_KEY = 0x73636F64;    // 'scod'
constexpr u32 SND_SCRIPT_CONTEXT_KEY = 0x73637478; // 'sctx'
constexpr u32 SND_SCRIPT_RIFF_TYPE = 8;
constexpr u32 SND_SCRIPT_CHUNK_FILES = 1, SND_SCRIPT_CHUNK_CODE = 2;
constexpr u32 SND_SCRIPT_STACK = 32, SND_SCRIPT_VARIABLES = 32;
constexpr u32 SND_SCRIPT_RUN_LIMIT = 499;
constexpr u32 SND_SCRIPT_WAIT_MAX_MS = 300000;
constexpr u32 SND_SCRIPT_PLAYING_MS = 100, SND_SCRIPT_WAIT_SOUNDS_MS = 500;
constexpr u32 SND_SCRIPT_STOPPED = 0xFFFFFFFF;

// The opcodes.
enum SndScriptOp : u8 {
    SOP_PUSH_VAR, SOP_STORE_VAR, SOP_PUSH, SOP_POP, SOP_ADD, SOP_SUB, SOP_LESS, SOP_JUMP_ZERO, SOP_JUMP_NONZERO,
    SOP_JUMP, SOP_END, SOP_WAIT, SOP_RANDOM, SOP_PLAY, SOP_PAN, SOP_VOLUME, SOP_PITCH, SOP_MODE_3D,
    SOP_PRIORITY, SOP_LOOP, SOP_VOLUME_KEY, SOP_PAN_KEY, SOP_PITCH_KEY, SOP_VOLUME_MB, SOP_CATEGORY,
    SOP_PUSH_MUSIC_STATE, SOP_MUSIC, SOP_WAIT_SOUNDS, SOP_EQUAL, SOP_REVERB, SOP_PUSH_MUSIC_PLAYING,
    SOP_MUSIC_STOP, SOP_SET_MUSIC_STATE, SOP_TEST_PRIORITY, SOP_PUSH_MUSIC_VAR, SOP_TEST_MUSIC_BIT,
    SOP_LIPSYNC, SOP_CALLBACK, SOP_MUSIC_FADE, SOP_RANDOM_OTHER, SOP_NOT_EQUAL, SOP_FADE_TYPE, SOP_FADE_MUFFLE,
    SOP_DISTANCE, SOP_SET_KEY, SOP_GET_KEY, SOP_SET_GLOBAL, SOP_GET_GLOBAL, SOP_COUNT
};
// The bytes of an instruction with the opcode (1 for every opcode without an operand).
u32 SndScriptOpBytes(u32 op);

HSndScriptCode SndScriptCodeCreate(const wchar *path, HRiff riff);
void SndScriptSeedRandom(u32 seed);
HSndScriptContext SndScriptContextCreate(HSndScriptCode code, const MathVec3 &position, float distance, u32 flags);
u32 SndScriptRun(HSndScriptContext context);
void SndScriptStop(HSndScriptContext context, u32 fadeMs);
void SndScriptReset(HSndScriptContext context);
void SndScriptSetPosition(HSndScriptContext context, const MathVec3 &position);
void SndScriptSetVolume(HSndScriptContext context, float volume);
float SndScriptGetFilterLevel(HSndScriptContext context);
i32 SndScriptGetReverb(HSndScriptContext context);
u32 SndScriptTakeReverbChanged(HSndScriptContext context);
void SndScriptSetVariable(HSndScriptContext context, u32 key, i32 value);
// Fills the sound system's script seam with this module.
void SndScriptRegister();

// For tests: the program counter, the stack (bottom first), a variable, the play info the next PLAY uses,
// and the started sounds.
u32 SndScriptGetCounter(HSndScriptContext context);
u32 SndScriptGetStack(HSndScriptContext context, i32 *values, u32 max);
i32 SndScriptGetVariable(HSndScriptContext context, u32 index);
const SndPlayInfo *SndScriptGetPlayInfo(HSndScriptContext context);
u32 SndScriptGetSoundCount(HSndScriptContext context);
