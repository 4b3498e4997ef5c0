// What the map's core asks of modules it cannot include. The model system and the sound system lie below the
// map in the layers but are not built yet: their calls go through g_mapExternSeam, whose defaults do nothing,
// until those modules register (or the map calls them directly). Whether recorded events are being played
// back is the event system's, which lies above the map: g_mapEventSeam, filled by the game start.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/math.h"

struct MapExternProcs {
    // ModelSetMaterialMode: the model system's alternative-material mode on (1) or off (0). Default: nothing.
    void (*modelSetMaterialMode)(u32 on);
    // SndStopAll: stops every sound, script and music track with a fade. Default: nothing.
    void (*sndStopAll)(u32 fadeMs);
    // SndSetListener: the listener's position and facing. Default: nothing.
    void (*sndSetListener)(const MathVec3 &position, const MathVec3 &facing);
    // SndUpdate: the sound system's step of this frame. Default: nothing.
    void (*sndUpdate)();
};
extern TSeam<MapExternProcs> g_mapExternSeam;

struct MapEventProcs {
    // EventIsPlayback: whether the calling thread's event context plays recorded events back (the map's
    // warnings are not written then). Default: 0.
    int (*isPlayback)();
};
extern TSeam<MapEventProcs> g_mapEventSeam;

inline bool MapIsPlayback() {
    return g_mapEventSeam.Get()->isPlayback() != 0;
}
