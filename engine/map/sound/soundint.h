// What the map sound's files share.
#pragma once

#include "engine/map/sound/soundapi.h"

const wchar *MapSoundNameAcquire(const wchar *name);
void MapSoundNameRelease(const wchar *name);
// Closes every entry's sound without a fade and empties the mixer.
void MapSoundMixerClose(MapSoundMixer *mixer);
