/*
 * Turns the listener's distance to each sound source into weights and plays the heaviest sounds at
 * volumes that follow them. MapSoundUpdate raises the stamp of both mixers, feeds weights in
 * through MixerAdd, then lets MixerUpdate start, stop and level the sounds. The stamp ties these
 * steps together: an entry that was not fed since the last raise counts as stale and is dropped.
 * The handlers at the end make, load and destroy the map's record, and MapSoundRegister puts them
 * in the component table.
 */
#include "engine/map/sound/soundapi.h"

#include "base/rtl/handle.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/sound/soundint.h"

#include <algorithm>

namespace {

// The entry stays in its list with a null sound, so a second call does nothing; removing it is up
// to the caller.
void StopEntry(MapSoundMixerEntry *entry, u32 fadeMs) {
    if (!entry->sound) return;
    SndStop(entry->sound, fadeMs);
    HandleClose(entry->sound);
    entry->sound = nullptr;
}

// Feeds one weight for this frame. A known key keeps its entry and so its running sound. The first
// feed of a frame replaces the old weight, and further ones add to it.
void MixerAdd(MapSoundMixer *mixer, s32 key, const wchar *name, f32 weight) {
    if (!mixer->enabled) return;
    for (u32 i = 0; i < mixer->entries.Count(); ++i) {
        MapSoundMixerEntry &entry = mixer->entries[i];
        if (entry.key != key) continue;
        if (entry.stamp == mixer->stamp) {
            entry.weight += weight;
        } else {
            entry.stamp = mixer->stamp;
            entry.weight = weight;
        }
        return;
    }
    mixer->entries.Add({0, mixer->stamp, key, name, nullptr, weight});
}

void MixerUpdate(MapSoundMixer *mixer, u32 playFlags) {
    if (!mixer->enabled || !mixer->entries.Count()) return;
    // The entries of this frame first, each group heaviest first.
    const u32 stamp = mixer->stamp;
    MapSoundMixerEntry *first = mixer->entries.Ptr();
    // The sort is stable, so sounds of equal weight keep their order and do not push each other
    // out from frame to frame.
    std::stable_sort(first, first + mixer->entries.Count(),
                     [stamp](const MapSoundMixerEntry &a, const MapSoundMixerEntry &b) {
                         const bool fedA = a.stamp == stamp, fedB = b.stamp == stamp;
                         if (fedA != fedB) return fedA;
                         return a.weight > b.weight;
                     });
    // Running backwards keeps the indices still to be visited valid after a deletion. With six
    // entries fed this frame, 5 and 4 go and 0 to 3 stay; a stale entry goes even when its index
    // is below the limit.
    for (u32 i = mixer->entries.Count(); i-- > 0;) {
        MapSoundMixerEntry &entry = mixer->entries[i];
        if (i < MAP_SOUND_MIXER_VOICES && entry.stamp == stamp) continue;
        StopEntry(&entry, MAP_SOUND_DROP_FADE_MS);
        mixer->entries.DeleteOrdered(i);
    }
    f32 total = 0;
    for (u32 i = 0; i < mixer->entries.Count(); ++i) {
        MapSoundMixerEntry &entry = mixer->entries[i];
        total += entry.weight;
        if (entry.sound || entry.failed) continue;
        entry.sound = SndPlay(entry.name, playFlags);
        // A name that would not play is not tried again while its entry lives. Once dropped and
        // fed anew, it gets another try.
        if (!entry.sound) entry.failed = 1;
    }
    // Weights are scaled down only when they sum above 1: 1, 0.5 and 0.5 play at 0.5, 0.25 and
    // 0.25, while a lone 0.4 stays 0.4.
    const f32 divisor = total < 1 ? 1 : total;
    for (u32 i = 0; i < mixer->entries.Count(); ++i)
        if (mixer->entries[i].sound)
            SndSetVolume(mixer->entries[i].sound, mixer->entries[i].weight / divisor);
}

void MixerEnable(MapSoundMixer *mixer, u32 enabled) {
    mixer->enabled = enabled;
    if (enabled) return;
    for (u32 i = 0; i < mixer->entries.Count(); ++i) StopEntry(&mixer->entries[i], MAP_SOUND_DISABLE_FADE_MS);
    mixer->entries.Clear();
}

// The fade across a band between two squared radii; a band of no width weighs 1 on its edge.
f32 Band(f32 from, f32 to, f32 distSq) {
    // The fade is linear in the squared distance: between radii 10 and 20, distance 15 gives (400
    // - 225) / 300 = 0.58, not 0.5.
    return to > from ? (to - distSq) / (to - from) : 1;
}

} // namespace

void MapSoundUpdate(MapSoundData *record, const MathVec3 &listener) {
    // 1.
    record->ambient.stamp += 1;
    // Both stamps rise before any feeding; otherwise new weights would add to those of the last
    // frame.
    record->music.stamp += 1;
    // 2.
    f32 ambientSum = 0;
    s32 choice = -1;
    u32 choiceBand = 0;
    f32 choiceDist = 0;
    for (u32 i = 0; i < record->sources.Count(); ++i) {
        const MapSoundSource &source = record->sources[i];
        const f32 dx = source.x - listener.x, dy = source.y - listener.y;
        const f32 distSq = dx * dx + dy * dy;
        if (distSq > source.outerSq) continue;
        const f32 w = distSq < source.innerSq ? 1 : Band(source.innerSq, source.outerSq, distSq);
        if (source.ambient) {
            MixerAdd(&record->ambient, (s32)i, source.ambient, w);
            // The default ambient later fills what is missing to 1: a sum of 0.3 leaves it 0.7, a
            // sum of 1 or more leaves it out.
            ambientSum += w;
        }
        if (source.music) {
            const u32 band = distSq <= source.innerSq ? 0 : distSq <= source.middleSq ? 1 : 2;
            // The lower band wins before distance counts: a source holding the listener within its
            // inner radius beats a nearer one whose inner radius is already passed. Within a band
            // the nearer wins, and on a tie the later one.
            if (choice < 0 || band < choiceBand || (band == choiceBand && distSq <= choiceDist)) {
                choice = (s32)i;
                choiceBand = band;
                choiceDist = distSq;
            }
        }
    }
    // 3.
    if (ambientSum < 1 && record->defaults.ambient)
        MixerAdd(&record->ambient, -1, record->defaults.ambient, 1 - ambientSum);
    // 4.
    const wchar *defaultMusic = record->defaults.music;
    if (choice < 0) {
        if (defaultMusic) MixerAdd(&record->music, -1, defaultMusic, 1);
    } else {
        const MapSoundSource &c = record->sources[(u32)choice];
        // The two tracks take turns and are not mixed: the source's fades to 0 at the middle
        // radius, then the default rises to 1 at the outer. With radii 10, 20 and 30, distance 25
        // gives the default (625 - 400) / 500 = 0.45.
        if (choiceDist > c.middleSq) {
            if (defaultMusic)
                MixerAdd(&record->music, -1, defaultMusic,
                         c.outerSq > c.middleSq ? (choiceDist - c.middleSq) / (c.outerSq - c.middleSq) : 1);
        } else {
            MixerAdd(&record->music, choice, c.music,
                     choiceDist <= c.innerSq ? 1 : Band(c.innerSq, c.middleSq, choiceDist));
        }
    }
    // 5. Ambient sounds play as the background type, music as the music type.
    MixerUpdate(&record->ambient, SND_TYPE_BACKGROUND);
    MixerUpdate(&record->music, SND_TYPE_MUSIC);
}

void MapSoundEnable(MapSoundData *record, u32 ambientEnabled, u32 musicEnabled) {
    MixerEnable(&record->ambient, ambientEnabled);
    MixerEnable(&record->music, musicEnabled);
}

// ---- the Sound row of the component table
// -------------------------------------------------------------------

namespace {

void CreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    map->sound = MapSoundCreateDefault();
}

void DestroyHandler(u32, MapData *map) {
    MapSoundDestroy(map->sound);
    map->sound = nullptr;
}

// A malformed payload leaves map->sound null, which DestroyHandler can still pass on, since
// MapSoundDestroy accepts null.
bool LoadHandler(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data,
                 const wchar *dependencyNames, MsProgress *, MapData *map) {
    if (stage != MAP_STAGE_BLOAT || !data) return false;
    map->sound = MapSoundLoad(dataBytes, data, dependencyNames);
    return map->sound != nullptr;
}

// The payload is the same at every stage: the driver copies it.
bool BloatHandler(u32, u32, u32, const void *, const wchar *, MapBloatState *, MsProgress *, TArray<u8> *) {
    return true;
}

constexpr MapComponentHandlers SOUND{CreateHandler, DestroyHandler, LoadHandler,
                                     nullptr,       BloatHandler,   nullptr};

} // namespace

void MapSoundRegister() {
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_SOUND))
        MapDataRegisterComponent(MAP_COMPONENT_SOUND, &SOUND);
}
