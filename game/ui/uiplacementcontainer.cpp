#include "game/ui/uiplacementcontainer.h"

#include "base/core/assert.h"
#include "game/ui/uiapi.h"

namespace {

u32 AnchorOf(const FrameMsgHdr &hdr) {
    return (u32)(unsigned_ptr)*hdr.param;
}

// Every child, first to last, gets its measured size at the edge or centre the anchor bits name.
void PlaceChildren(u32 frameId, u32 anchor, float width, float height) {
    for (u32 child = FrameGetRelative(frameId, 1, 0); child; child = FrameGetRelative(frameId, 5, child)) {
        const FrameVec2 size = FrameMeasure(child, {width, height});
        float x, y;
        if (anchor & UI_PLACEMENT_ANCHOR_LEFT)
            x = 0;
        else if (anchor & UI_PLACEMENT_ANCHOR_RIGHT)
            x = width - size.x;
        else
            x = width / 2 - size.x / 2;
        if (anchor & UI_PLACEMENT_ANCHOR_TOP)
            y = 0;
        else if (anchor & UI_PLACEMENT_ANCHOR_BOTTOM)
            y = height - size.y;
        else
            y = height / 2 - size.y / 2;
        FrameSetPosition(child, {x, y}, size);
    }
}

// The nearest edges of the parent, centring allowed; a change lays the items out again.
void UpdateAnchor(const FrameMsgHdr &hdr, const FrameMsgMoved &moved) {
    const u32 anchor = UiGetNearestAnchor({moved.x0, moved.y0}, {moved.width, moved.height},
                                          {moved.parentWidth, moved.parentHeight}, 0);
    if (anchor != AnchorOf(hdr)) {
        *hdr.param = (void *)(unsigned_ptr)anchor;
        FrameInvalidatePosition(hdr.frameId);
    }
}

} // namespace

i32 UiPlacementContainerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        *hdr.param = *(void **)data;
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFF);
        break;
    // Invisible: only its items draw, so no default quad covers what lies below it.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_MOVED: {
        const FrameMsgMoved &moved = *(const FrameMsgMoved *)data;
        UpdateAnchor(hdr, moved);
        break;
    }
    case UI_PLACEMENT_CONTAINER_MSG_UPDATE_ANCHOR: {
        FrameVec2 position{}, size{}, parentSize{};
        FrameGetLayout(frameId, &position, &size, &parentSize, nullptr);
        UpdateAnchor(hdr, {position.x, position.y, size.x, size.y, parentSize.x, parentSize.y});
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        PlaceChildren(frameId, AnchorOf(hdr), size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, measure.availHeight};
        return 1;
    }
    case UI_PLACEMENT_CONTAINER_MSG_CREATE_ITEM: {
        const UiPlacementContainerItem &item = *(const UiPlacementContainerItem *)data;
        const u32 itemId = FrameCreate(frameId, item.styles | FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_PARENT_UPDATE_NOW,
                                       item.childCode, item.proc, item.createParam, nullptr);
        // The frame core updates a parent for such a child without asking it to lay out its children
        // again: ask for that here, so the new item is placed on the next pass.
        FrameInvalidatePosition(frameId);
        if (out) *(u32 *)out = itemId;
        return 1;
    }
    case UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM: {
        const u32 itemFrame = FrameGetChild(frameId, *(const u32 *)data);
        ASSERTMSG(itemFrame, "itemFrame");
        FrameDestroy(itemFrame);
        return 1;
    }
    case UI_PLACEMENT_CONTAINER_MSG_GET_ITEM: {
        u32 *itemFrame = (u32 *)out;
        ASSERTMSG(itemFrame, "itemFrame");
        *itemFrame = FrameGetChild(frameId, *(const u32 *)data);
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

u32 UiPlacementContainerCreateItem(u32 containerId, u32 styles, u32 childCode, FrameProc proc,
                                   void *createParam) {
    UiPlacementContainerItem item{styles, childCode, proc, createParam};
    u32 itemId = 0;
    FrameSendMessage(containerId, UI_PLACEMENT_CONTAINER_MSG_CREATE_ITEM, &item, &itemId);
    return itemId;
}

u32 UiPlacementContainerGetItem(u32 containerId, u32 childCode) {
    u32 itemId = 0;
    FrameSendMessage(containerId, UI_PLACEMENT_CONTAINER_MSG_GET_ITEM, &childCode, &itemId);
    return itemId;
}

void UiPlacementContainerUpdateAnchor(u32 containerId) {
    FrameSendMessage(containerId, UI_PLACEMENT_CONTAINER_MSG_UPDATE_ANCHOR, nullptr, nullptr);
}
