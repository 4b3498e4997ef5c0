// TEMPORARY until the frame system's text part is merged: its declarations as that part publishes them.
#pragma once
#include "engine/frame/frame.h"
// Content calls of the frame API (frame, rect, ..., layer, out model or null).
void FrameAddTexture(u32 frameId, const FrameRect &rect, HGrMaterial material, FrameVec2 size, FrameVec2 pos,
                     u32 layer, HGrModel *modelOut);
void FrameAddImage(u32 frameId, const FrameRect &rect, HFrameImageList imgList, u32 index, u32 layer,
                   HGrModel *modelOut);
i32 FrameAddContent(u32 frameId, u32 kind, u32 value, const FrameRect &rect, u32 layer, HGrModel *model);
void FrameInvalidate(u32 frameId);
void FrameInvalidateLayers(u32 frameId, u32 layerMask);
