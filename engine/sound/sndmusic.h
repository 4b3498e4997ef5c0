// Music tracks: one streamed file (or one stream of the outside music library) per track, held by an HMusic
// handle. One track plays at a time: a new track stops the current one with a fade-out (unless the current
// one may not be interrupted) and becomes current once the old stream has wound down; tracks asked for in
// between are dropped. Everything runs on the frame step's thread; the decode thread reaches a track only
// through its task's done callback, which the frame step's task clean-up runs.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "engine/sound/sndmain.h"

HANDLE_DECLARE(HMusic);
constexpr u32 SND_MUSIC_HANDLE_KEY = 0x616D7573; // 'amus'
constexpr u32 SND_MUSIC_FADE_MS = 1000;
constexpr u32 SND_MUSIC_FADE_MAX_MS = 3500;
// The track states.
constexpr u32 SND_MUSIC_OPEN = 0, SND_MUSIC_LOADING = 1, SND_MUSIC_PLAYING = 2, SND_MUSIC_STOPPING = 3,
              SND_MUSIC_OVER = 4;

// A handle (closed by HandleClose: the track then stops); without a track while sound is off.
HMusic SndMusicCreate(const wchar *name, const SndPlayInfo &info);
void MusicSetVolume(HMusic handle, float volume);
bool MusicIsActive(HMusic handle);
// Caps the fade at SND_MUSIC_FADE_MAX_MS; drops waiting tracks and fades the current one.
void MusicFadeAll(u32 fadeMs);
void MusicStopAll();
void MusicShutdownAll();
void MusicUpdate();
void MusicApplyTypeVolume(u32 type);
// The three extra operands of a script's MUSIC instruction, handed to the outside music library.
void MusicSetScriptOperands(i32 a, i32 b, i32 c);
// Fills the sound system's music seam with this module.
void MusicRegister();

// For tests: the tracks in the list (the current one first) and the current track's state and fade.
u32 MusicGetTrackCount();
u32 MusicGetCurrentState();
u32 MusicGetCurrentFadeMs();
