// The map's background sound: a default ambient sound and music track for the whole map and circular sources
// on the ground, each with an ambient sound, a music track or both. Every frame the listener's distance to
// the sources turns into weights; two small mixers (ambient, music) keep the four heaviest sounds of the
// frame playing with volumes that follow the weights. Only volumes reach the sound system, no positions.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/sound/sndmain.h"

struct MapSoundSource {
    const wchar *ambient; // interned, or null
    const wchar *music;   // interned, or null
    f32 x, y;
    f32 innerSq, middleSq, outerSq;
};

struct MapSoundMixerEntry {
    u32 failed;
    u32 stamp;
    s32 key; // a source index, or -1 for the map's default
    const wchar *name;
    HSound sound;
    f32 weight;
};

struct MapSoundMixer {
    u32 enabled = 1;
    u32 stamp = 0;
    TArray<MapSoundMixerEntry> entries{10};
};

struct MapSoundData {
    MapSoundSource defaults{};
    TArray<MapSoundSource> sources{9};
    MapSoundMixer ambient;
    MapSoundMixer music;
};

// "dnsm", version 2.
constexpr u32 MAP_SOUND_MAGIC = 0x6D736E64;
constexpr u32 MAP_SOUND_VERSION = 2;
// At most this many sounds of a mixer play; the rest stop with MAP_SOUND_DROP_FADE_MS.
constexpr u32 MAP_SOUND_MIXER_VOICES = 4;
constexpr u32 MAP_SOUND_DROP_FADE_MS = 1000;
constexpr u32 MAP_SOUND_DISABLE_FADE_MS = 500;

MapSoundData *MapSoundCreateDefault();
// The Sound chunk's payload; names: the component's dependency names (each ended by a NUL, the list by an
// empty one; may be null). Null when the payload is malformed (nothing stays interned).
MapSoundData *MapSoundLoad(u32 payloadBytes, const void *payload, const wchar *names);
void MapSoundDestroy(MapSoundData *record);
// The listener's ground point (z unused).
void MapSoundUpdate(MapSoundData *record, const MathVec3 &listener);
void MapSoundEnable(MapSoundData *record, u32 ambientEnabled, u32 musicEnabled);
// The reference count of an interned sound name, 0 when it is not interned (tests).
u32 MapSoundNameRefCount(const wchar *name);

// The Sound row of the map's component table and the map's sound calls; once per process.
void MapSoundRegister();
