// The frame demo's input scene: two slots with an item to drag from one to the other, a field that shows a
// bar per character typed into it, a button that opens a menu (Escape closes it), a window moved by its
// title and resized by its right edge, and two pads' focus frames that light up under the gamepad focus.
// A live run with --input-scene drives it by itself through the window stand-in's and the pad stand-in's
// test controls, one step per drawn frame, so that a recording of it replays the same input;
// --interactive leaves it to the user's mouse, keys and pad in a window on the display.
#include "tools/framedemo/framedemo_input.h"
#include "tools/framedemo/framedemo_scene.h"

#include "base/os/osgamepad.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "platform/window/pwtest.h"
#include "platform/xinput/pxtest.h"

#include <cstring>

namespace {

enum : u32 {
    CODE_SLOT_A = 200,
    CODE_SLOT_B,
    CODE_ITEM,
    CODE_FIELD,
    CODE_MENU_BUTTON,
    CODE_MENU,
    CODE_WINDOW,
    CODE_PAD_LEFT,
    CODE_PAD_RIGHT,
    CODE_BARS,
    CODE_TITLE,
};
constexpr u32 DRAG_KIND_ITEM = 1;
constexpr float TITLE_HEIGHT = 24, EDGE_WIDTH = 8;

bool s_enabled, s_script;
PwWindow s_window; // the device's window, which the scripted user's input goes to
u32 s_typed;       // characters typed into the field
u32 s_padLit;      // the pad frame under the gamepad focus
u32 s_scriptPad;   // packet number of the scripted pad

// Colours (ARGB).
constexpr u32 SLOT = 0xFF505860, ITEM = 0xFFF0A020, FIELD = 0xFF283038, BAR = 0xFFE0E0E0, BUTTON = 0xFF3070C0,
              MENU = 0xFFC03090, WINDOW = 0xFF40A070, TITLE = 0xFF206040, PAD = 0xFF604020,
              PAD_LIT = 0xFFFFE040;

void Fill(u32 frameId, const FrameRect &rect, u32 argb) {
    HGrMaterial material = GrMaterialCreateSolidColorFlags(argb, 0x3e0, 0);
    HGrModel model = FrameModelQuad(rect, {0, 0}, {1, 1}, material);
    HandleClose(material);
    FrameContentAddModels(FrameFromId(frameId), 1, &model, 0, 1);
}

void Paint(u32 frameId, const FramePaintData &paint) {
    const FrameRect &c = paint.client;
    // Quads of one frame's layer may be drawn in any order: what lies on top of another quad is a child
    // frame.
    switch (FrameGetChildCode(frameId)) {
    case CODE_BARS:
        for (u32 i = 0; i < s_typed && i < 16; ++i)
            Fill(frameId, {c.x0 + 6 + 14.0f * i, c.y0 + 8, c.x0 + 16 + 14.0f * i, c.y1 - 8}, BAR);
        break;
    case CODE_PAD_LEFT:
    case CODE_PAD_RIGHT: Fill(frameId, c, frameId == s_padLit ? PAD_LIT : PAD); break;
    default: Fill(frameId, c, FrameGetUserData(frameId)); break;
    }
}

u32 Make(u32 parent, u32 code, const FrameRect &rect, u32 argb, u32 styles = 0);

// The item of a slot: a press starts a drag of it; the slot that takes the drop gets a new item.
void PutItem(u32 slot) {
    Make(slot, CODE_ITEM, {20, 20, 100, 100}, ITEM);
}

i32 InputProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 id = hdr.frameId;
    if (!id) return FrameDefProc(hdr, data, out); // class registration
    const u32 code = FrameGetChildCode(id);
    switch (hdr.msgId) {
    case FRAME_MSG_ADD_CONTENT: return 1; // its own content only
    case FRAME_MSG_PAINT:
        if (((const FramePaintData *)data)->layers & 1) Paint(id, *(const FramePaintData *)data);
        return 1;
    case FRAME_MSG_MOUSE_DOWN:
        if (code == CODE_ITEM) FrameDragBegin(id, 0, 0, DRAG_KIND_ITEM, &id, sizeof(id));
        if (code == CODE_FIELD) FrameSetKeyFocus(id);
        if (code == CODE_MENU_BUTTON && !FrameGetChild(id, CODE_MENU))
            Make(id, CODE_MENU, {0, -130, 100, -10}, MENU, FRAME_STYLE_EPHEMERAL);
        break;
    case FRAME_MSG_DRAG_OVER: {
        auto *drag = (FrameDragTargetMsg *)data;
        if (drag->kind == DRAG_KIND_ITEM && !FrameGetChild(id, CODE_ITEM)) *drag->accept = 1;
        break;
    }
    case FRAME_MSG_DROP: {
        const u32 item = *(const u32 *)((FrameDragTargetMsg *)data)->payload;
        if (FrameIsValid(item)) FrameDestroy(item);
        PutItem(id);
        break;
    }
    case FRAME_MSG_CHAR:
        ++s_typed;
        FrameInvalidate(FrameGetChild(id, CODE_BARS));
        break;
    case FRAME_MSG_NC_HIT_TEST: {
        auto *hit = (FrameMsgHitTest *)data;
        if (code != CODE_WINDOW || *hit->result != 1) break;
        if (hit->point.y >= hit->height - TITLE_HEIGHT)
            *hit->result = FRAME_NC_TITLE;
        else if (hit->point.x >= hit->width - EDGE_WIDTH)
            *hit->result = FRAME_NC_RIGHT;
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        if (code == CODE_PAD_LEFT || code == CODE_PAD_RIGHT) {
            if (data)
                s_padLit = id;
            else if (s_padLit == id)
                s_padLit = 0;
            FrameInvalidate(id);
        }
        break;
    default: break;
    }
    return FrameDefProc(hdr, data, out);
}

u32 Make(u32 parent, u32 code, const FrameRect &rect, u32 argb, u32 styles) {
    u32 id = FrameCreate(parent, styles, code, InputProc, nullptr, nullptr);
    if (!FrameIsValid(id)) return 0;
    FrameSetUserData(id, argb);
    FrameSetPosition(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
    return id;
}

// The scripted user. Positions are UI units, turned into the window's client pixels.
void Pointer(FrameVec2 ui, i32 *x, i32 *y) {
    u32 size[2];
    EventGetWindowSize(size);
    FrameVec2 screen = FrameGetScreenSize();
    *x = (i32)(ui.x * size[0] / screen.x);
    *y = (i32)size[1] - 1 - (i32)(ui.y * size[1] / screen.y);
}
void MouseMove(PwWindow window, FrameVec2 ui) {
    i32 x, y;
    Pointer(ui, &x, &y);
    PwTestMouseMove(window, x, y);
}
void MouseButton(PwWindow window, FrameVec2 ui, bool down) {
    i32 x, y;
    Pointer(ui, &x, &y);
    PwTestMouseButton(window, 0, down, x, y);
}
void Pad(u16 buttons) {
    PxPadState state{};
    state.packet = ++s_scriptPad;
    state.buttons = buttons;
    PxTestSetPad(0, true, state);
}

FrameVec2 Centre(u32 frameId) {
    FrameRect r = FrameGetFrameRect(frameId);
    return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
}

} // namespace

bool FrameDemoInputOption(const char *name) {
    if (!strcmp(name, "--input-scene")) {
        s_enabled = s_script = true;
        return true;
    }
    if (!strcmp(name, "--interactive")) {
        s_enabled = true;
        s_script = false;
        return true;
    }
    return false;
}

bool FrameDemoInputEnabled() {
    return s_enabled;
}

bool FrameDemoInputInteractive() {
    return s_enabled && !s_script;
}

void FrameDemoInputStart(HGrDevice device) {
    s_window = (PwWindow)GrDeviceGetWindow(device);
    s_typed = s_padLit = 0;
    if (s_script && !EventIsPlayback()) {
        PwTestFocus(s_window); // keys go to the window with the focus
        PxTestSetLibraryPresent(true);
        PxTestUseScript(true);
        OsInputGamepadRelease(); // the next poll binds the scripted pads' library
        Pad(0);
    }
}

void FrameDemoBuildInputScene() {
    FrameDemoAddBackground(); // the frame system draws over the last frame: a full-screen backdrop first
    u32 slotA = Make(0, CODE_SLOT_A, {60, 400, 180, 520}, SLOT);
    Make(0, CODE_SLOT_B, {260, 400, 380, 520}, SLOT);
    FrameSetMouseFlags(FrameGetChild(0, CODE_SLOT_B), FRAME_MOUSE_DROP, 0);
    PutItem(slotA);
    u32 field = Make(0, CODE_FIELD, {60, 300, 380, 350}, FIELD);
    FrameSetMouseFlags(Make(field, CODE_BARS, {0, 0, 320, 50}, 0), 0, FRAME_MOUSE_DEFAULT);
    Make(0, CODE_MENU_BUTTON, {440, 300, 540, 350}, BUTTON);
    u32 window = Make(0, CODE_WINDOW, {460, 380, 700, 540}, WINDOW);
    // The title band spans the window's width, whatever it becomes, at its top.
    u32 title = Make(window, CODE_TITLE, {0, 0, 240, TITLE_HEIGHT}, TITLE);
    const FramePlacement band{FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT | FRAME_PLACE_TOP, 0, TITLE_HEIGHT, 0, 0};
    FrameSetPlacement(title, &band); // no margin left, right and above; its height below the top
    FrameSetMouseFlags(title, 0, FRAME_MOUSE_DEFAULT);
    for (u32 code : {CODE_PAD_LEFT, CODE_PAD_RIGHT}) {
        u32 pad = Make(
            0, code,
            {code == CODE_PAD_LEFT ? 60.0f : 260.0f, 60, code == CODE_PAD_LEFT ? 180.0f : 380.0f, 180}, PAD);
        FrameSetGamepadFlags(pad, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
    }
}

void FrameDemoInputOnFrame(u32 drawn) {
    if (!s_script || EventIsPlayback() || !s_window) return;
    PwWindow window = s_window;
    const u32 slotA = FrameGetChild(0, CODE_SLOT_A), slotB = FrameGetChild(0, CODE_SLOT_B);
    const u32 field = FrameGetChild(0, CODE_FIELD), button = FrameGetChild(0, CODE_MENU_BUTTON);
    const u32 win = FrameGetChild(0, CODE_WINDOW);
    FrameRect w = win ? FrameGetFrameRect(win) : FrameRect{};
    const FrameVec2 title{(w.x0 + w.x1) / 2, w.y1 - TITLE_HEIGHT / 2},
        edge{w.x1 - EDGE_WIDTH / 2, (w.y0 + w.y1) / 2};
    switch (drawn) {
    // Drag the item from slot A to slot B.
    case 3: MouseMove(window, Centre(slotA)); break;
    case 4: MouseButton(window, Centre(slotA), true); break;
    case 5: MouseMove(window, Centre(slotB)); break;
    case 6: MouseButton(window, Centre(slotB), false); break;
    // Type three characters into the field.
    case 8: MouseButton(window, Centre(field), true); break;
    case 9: MouseButton(window, Centre(field), false); break;
    case 10: PwTestKey(0x1E, false, true); break; // a
    case 11: PwTestKey(0x1E, false, false); break;
    case 12: PwTestKey(0x30, false, true); break; // b
    case 13: PwTestKey(0x30, false, false); break;
    case 14: PwTestKey(0x2E, false, true); break; // c
    case 15: PwTestKey(0x2E, false, false); break;
    // Open the menu, close it with Escape.
    case 16: MouseButton(window, Centre(button), true); break;
    case 17: MouseButton(window, Centre(button), false); break;
    case 18: PwTestKey(0x01, false, true); break;
    case 19: PwTestKey(0x01, false, false); break;
    // Move the window by its title, then widen it by its right edge.
    case 21: MouseMove(window, title); break;
    case 22: MouseButton(window, title, true); break;
    case 23: MouseMove(window, {title.x + 60, title.y - 40}); break;
    case 24: MouseButton(window, {title.x + 60, title.y - 40}, false); break;
    case 26: MouseMove(window, edge); break;
    case 27: MouseButton(window, edge, true); break;
    case 28: MouseMove(window, {edge.x + 80, edge.y}); break;
    case 29: MouseButton(window, {edge.x + 80, edge.y}, false); break;
    // The pad: Back begins focus mode at the left pad frame, right moves the focus to the right one.
    case 31: Pad(PX_BACK); break;
    case 32: Pad(0); break;
    case 33: Pad(PX_DPAD_RIGHT); break;
    case 34: Pad(0); break;
    default: break;
    }
}
