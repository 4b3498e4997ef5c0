// libFuzzer target of the frame system's input layers. Input records replayed from a record file are
// outside bytes: the input is the body of a record file (the records after the 8-byte header), replayed
// through the frame system's input handlers into a tree that has all three input layers at work: a window
// with a title, close button and edges, a drag source and a drop target, a menu, a modal dialog, key
// registrations, an any-key frame, a key remap and gamepad-registered and focusable frames. Between
// records the per-frame steps run (position updates, the mouse's re-evaluation). Nothing may crash,
// assert, leak or read past a record.
#include "engine/event/event.h"
#include "engine/event/evqueue.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"

#include "base/core/types.h"

#include <cstring>
#include <vector>

namespace {

u32 s_source, s_menuOpener;

i32 Proc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_NC_HIT_TEST: {
        auto *hit = (FrameMsgHitTest *)data;
        if (*hit->result != 1 || hit->width < 100) break;
        FrameVec2 p = hit->point;
        if (p.y >= hit->height - 20 && p.x >= hit->width - 20)
            *hit->result = FRAME_NC_CLOSE;
        else if (p.y >= hit->height - 20)
            *hit->result = FRAME_NC_TITLE;
        else if (p.x < 5)
            *hit->result = FRAME_NC_LEFT;
        else if (p.x >= hit->width - 5)
            *hit->result = FRAME_NC_RIGHT;
        else if (p.y < 5)
            *hit->result = FRAME_NC_BOTTOM_LEFT;
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (hdr.frameId == s_source) {
            static const u32 payload[2] = {1, 2};
            FrameDragBegin(s_source, ((FrameMouseMsg *)data)->button, ((FrameMouseMsg *)data)->doubleClick, 3,
                           payload, sizeof(payload));
        } else if (hdr.frameId == s_menuOpener) {
            FrameCreate(s_menuOpener, FRAME_STYLE_EPHEMERAL, 0, Proc, nullptr, nullptr);
        }
        break;
    case FRAME_MSG_DRAG_OVER: *((FrameDragTargetMsg *)data)->accept = 1; break;
    case FRAME_MSG_KEY_DOWN:
        // Enter opens a modal dialog, Delete closes the frame that hears it.
        if (((FrameKeyMsg *)data)->key == 13) {
            u32 dialog = FrameCreate(0, FRAME_STYLE_MODAL, 0, Proc, nullptr, nullptr);
            FrameSetPosition(dialog, {200, 200}, {300, 200});
            FrameSetKeyFocus(FrameCreate(dialog, 0, 0, Proc, nullptr, nullptr));
        } else if (((FrameKeyMsg *)data)->key == 46 && hdr.frameId != FrameGetRootId()) {
            FrameDestroy(hdr.frameId);
            return 1;
        }
        break;
    case FRAME_MSG_GAMEPAD_BUTTON_DOWN:
        if (((FrameGamepadButtonMsg *)data)->button == 4) *(i32 *)out = 1;
        break;
    default: break;
    }
    return FrameDefProc(hdr, data, out);
}

i32 ImageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameDefProc(hdr, data, out);
}
void SetImage(u32, HGrMaterial, FrameVec2, FrameVec2, FrameVec2) {}
const FrameMarkerImageProcs s_image{ImageProc, SetImage};

u32 Make(u32 parent, float x, float y, float w, float h, u32 styles = 0) {
    u32 id = FrameCreate(parent, styles, 0, Proc, nullptr, nullptr);
    FrameSetPosition(id, {x, y}, {w, h});
    return id;
}

void BuildTree() {
    u32 window = Make(0, 100, 100, 300, 250);
    FrameSetMouseFlags(window, FRAME_MOUSE_RIGHT | FRAME_MOUSE_WHEEL | FRAME_MOUSE_DROP, 0);
    FrameSetDefSize(window, 120, 80);
    FrameSetMinSize(window, 600, 500);
    u32 field = Make(window, 10, 10, 100, 30);
    FrameSetKeyFocus(field);
    FrameRegisterAnyKey(Make(window, 150, 10, 100, 30), FRAME_KEY_REPEAT);
    s_source = Make(0, 450, 100, 80, 80);
    u32 target = Make(0, 600, 100, 80, 80);
    FrameSetMouseFlags(target, FRAME_MOUSE_DROP, 0);
    s_menuOpener = Make(0, 450, 400, 100, 40);
    u32 hidden = Make(0, 0, 0, 50, 50, FRAME_STYLE_HIDDEN);
    FrameRegisterKey(hidden, 20, FRAME_KEY_PRIORITY);
    FrameRegisterKey(s_source, 30, FRAME_KEY_PRIORITY | FRAME_KEY_REPEAT);
    FrameRegisterKey(target, 36, 0);
    FrameRegisterKey(target, 60, FRAME_KEY_CTRL);
    FrameRegisterKey(window, 60, FRAME_KEY_IGNORE_MODIFIERS);
    u32 remap[FRAME_KEY_COUNT];
    FrameKeyGetRemapTable(FRAME_KEY_COUNT, remap);
    remap[5] = 30;
    FrameKeySetRemapTable(FRAME_KEY_COUNT, remap);
    // Gamepad: a focusable panel holding a grid, registered frames on two layers.
    u32 panel = Make(0, 50, 300, 350, 250);
    FrameSetGamepadFlags(panel, FRAME_GAMEPAD_ENABLE_FOCUS | FRAME_GAMEPAD_FOCUS_BUTTONS, 0);
    for (u32 i = 0; i < 6; ++i) {
        u32 cell = Make(panel, 10 + 110.0f * (i % 3), 10 + 110.0f * (i / 3), 100, 100);
        FrameSetGamepadFlags(cell, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
        if (i == 4) FrameSetGamepadPoint(cell, {5, 5});
    }
    for (u32 id : {panel, target, window}) {
        FrameSetGamepadFlags(id, FRAME_GAMEPAD_BUTTONS | FRAME_GAMEPAD_STATE, 0);
        FrameGamepadRegister(id);
    }
    FrameSetLayer(target, 3);
    u32 mapping[GAMEPAD_BUTTON_COUNT];
    for (u32 i = 0; i < GAMEPAD_BUTTON_COUNT; ++i) mapping[i] = 13 + i;
    FrameSetGamepadMapping(0, GAMEPAD_BUTTON_COUNT, mapping);
    mapping[3] = 9;
    FrameSetGamepadMapping(9, GAMEPAD_BUTTON_COUNT, mapping);
    mapping[3] = 46;
    FrameSetGamepadMapping(10, GAMEPAD_BUTTON_COUNT, mapping);
    FrameSetGamepadFocusArt(u"marker.tga", {32, 32}, {4, 4});
    FrameUpdatePositions();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    FrameInputRegisterHooks();
    FrameCoreStartup(800, 600, 1);
    FrameRegisterMarkerImage(&s_image);
    const FrameInputProcs *input = g_frameInputSeam.Get();
    BuildTree();
    const u8 *cursor = data, *term = data + size;
    for (u32 records = 0; records < 512; ++records) {
        u32 id, bytes;
        int source;
        const void *payload = EventRecordNext(&cursor, term, &id, &bytes, &source);
        if (!payload) break;
        // The record's own copy, exactly its size, so a read past it is caught.
        std::vector<u8> copy((const u8 *)payload, (const u8 *)payload + bytes);
        int handled = 0;
        EventInfo info{EVENT_INFO_FROM_STREAM, id, bytes, &handled, nullptr};
        // The frame system's start registers these handlers; its own handler of event 19 calls onImeState.
        if (id == EVENT_IME_STATE)
            input->onImeState(&info, copy.data());
        else if (id < arrsize(input->handlers) && input->handlers[id])
            input->handlers[id](&info, copy.data());
        FrameUpdatePositions();
        FrameMouseOnUpdate();
    }
    FrameSetGamepadFocusArt(nullptr, {0, 0}, {0, 0});
    FrameCoreShutdown();
    FrameInputReset();
    FrameRegisterMarkerImage(nullptr);
    return 0;
}
