// What the map's core asks of modules it cannot include. The model system lies below the map in the layers
// but is not built yet: its calls go through g_mapExternSeam, whose defaults do nothing, until it registers
// (or the map calls it directly). Whether recorded events are being played back is the event system's, which
// lies above the map: g_mapEventSeam, filled by the game start. The sound system is called directly.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct MapExternProcs {
    // ModelSetMaterialMode: the model system's alternative-material mode on (1) or off (0). Default: nothing.
    void (*modelSetMaterialMode)(u32 on);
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
