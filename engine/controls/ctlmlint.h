// Internals of the markup shared by the walk and the image loading.
#pragma once

#include "engine/controls/ctltextml.h"

// The bullet drawn for list items; replaced whole by CtlTextMlSetBullet.
struct CtlTextMlBullet {
    HGrMaterial material; // own reference, or null
    FrameVec2 artSize;
    FrameVec2 viewPos;
    FrameVec2 viewSize; // also the default bullet size
    FrameVec2 offset;
};
CtlTextMlBullet &CtlTextMlGetBullet();
