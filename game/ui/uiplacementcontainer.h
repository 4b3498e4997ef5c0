// The placement container: an invisible, mouse-transparent frame that creates item frames on request and
// aligns each against the edge (or the centre) of the container nearest to where the container itself
// sits in its parent. A panel placed near the right edge grows its items leftwards, one near the edge at
// y = 0 grows them away from it.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Class messages of the container.
enum : u32 {
    UI_PLACEMENT_CONTAINER_MSG_CREATE_ITEM = FRAME_MSG_EX + 0,  // UiPlacementContainerItem, out u32 id
    UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM = FRAME_MSG_EX + 1, // u32 child code
    UI_PLACEMENT_CONTAINER_MSG_GET_ITEM = FRAME_MSG_EX + 2,     // u32 child code, out u32 id (0: none)
    // The container's own: works the anchor bits out again from where it sits now.
    UI_PLACEMENT_CONTAINER_MSG_UPDATE_ANCHOR = 0x7ffffff0,
};

// Anchor bits kept in the container's class parameter: 0x2 left, 0x8 right, neither centred; 0x4 and
// 0x10 the two vertical edges (y = 0 and y = height), neither centred.
constexpr u32 UI_PLACEMENT_ANCHOR_LEFT = 0x2, UI_PLACEMENT_ANCHOR_TOP = 0x4, UI_PLACEMENT_ANCHOR_RIGHT = 0x8,
              UI_PLACEMENT_ANCHOR_BOTTOM = 0x10;

struct UiPlacementContainerItem {
    u32 styles; // the container adds FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_PARENT_UPDATE_NOW
    u32 childCode;
    FrameProc proc;
    void *createParam;
};

// The create parameter is the initial anchor bits (a u32 carried in the pointer).
i32 UiPlacementContainerProc(const FrameMsgHdr &hdr, void *data, void *out);
u32 UiPlacementContainerCreateItem(u32 containerId, u32 styles, u32 childCode, FrameProc proc,
                                   void *createParam);
u32 UiPlacementContainerGetItem(u32 containerId, u32 childCode);
// Works the anchor bits out again from where the container sits now (as a move does).
void UiPlacementContainerUpdateAnchor(u32 containerId);
