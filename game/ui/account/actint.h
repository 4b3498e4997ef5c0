// What the login screens' files share: a child's destruction when it is still alive, and the wipe of
// credentials once they are used.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

inline bool ActAlive(u32 id) {
    return id && FrameIsValid(id) && !FrameIsDestroying(id);
}

// Destroys the child of the code unless it is gone or already going.
inline void ActDestroyChild(u32 frameId, u32 code) {
    const u32 child = FrameGetChild(frameId, code);
    if (ActAlive(child)) FrameDestroy(child);
}

// Zeroes a password's bytes; volatile, so the stores are not dropped as dead.
inline void ActWipe(void *data, u32 bytes) {
    volatile u8 *p = (volatile u8 *)data;
    while (bytes--) *p++ = 0;
}
