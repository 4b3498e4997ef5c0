// Tooltip content: two procedures that fill the game's tooltip window (their base is UiCtlTipProc).
// UiTipTextProc shows a fixed coded text (the create parameter); UiTipCustomProc shows the text of a
// content object built by the caller's factory and keeps it current from the broadcast messages the
// content asks for. Panels attach them with FrameSetTip.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// What a custom tip shows. Destroyed through its own class when the tip frame goes.
class UiTipContent {
public:
    virtual ~UiTipContent();
    // The coded text to show.
    virtual const TextCoded *GetText() = 0;
    // Offered every frame message the tip does not handle itself; non-zero when the text changed.
    virtual u32 OnMessage(const FrameMsgHdr &hdr, void *data, void *out) = 0;
    // The broadcast message ids the tip must receive.
    virtual void GetMessages(TArray<u32> *messages) = 0;
};

// The custom tip's create parameter begins with this; the rest belongs to the factory.
struct UiTipCustomCreateParam {
    UiTipContent *(*factory)(const void *createParam);
};

// Styles of the tip frame that narrow or widen its text.
constexpr u32 UI_TIP_STYLE_NARROW = 0x1000; // 200 wide at most
constexpr u32 UI_TIP_STYLE_WIDE = 0x2000;   // 600 wide at most (else 400)

i32 UiTipTextProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiTipCustomProc(const FrameMsgHdr &hdr, void *data, void *out);
