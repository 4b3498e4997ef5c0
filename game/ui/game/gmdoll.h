// The character doll: one character model in 3-D inside a panel (the equipment window's figure, character
// creation, the stylist). It builds a player composite from appearance bits and nine equipment items, or
// borrows an agent's composite, lights it with two fixed lights in a light zone of its own, frames it with a
// small camera the user turns and zooms, and can draw a scrolling two-texture background behind it. Its
// owner drives it with the class messages below.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Frame styles of the doll.
constexpr u32 DOLL_STYLE_BACKGROUND = 0x1000;       // a scrolling background behind the model
constexpr u32 DOLL_STYLE_MONSTER = 0x2000;          // the player composite takes the alternative skeleton
constexpr u32 DOLL_STYLE_FIT_HEIGHT = 0x4000;       // the model is scaled to 72 units of height
constexpr u32 DOLL_STYLE_CLEAR = 0x8000;            // the view is cleared to opaque black first
constexpr u32 DOLL_STYLE_SMALL_COMPOSITE = 0x10000; // the composite's half-size textures
constexpr u32 DOLL_STYLE_FIXED_ITEMS = 0x20000;     // message 76 changes nothing

// Class messages of the doll.
enum : u32 {
    DOLL_MSG_FREEZE = 70,       // const f32 *: seconds the animation stands still
    DOLL_MSG_APPEARANCE = 71,   // const u32 *: the packed appearance word first (a summary will do), or null
    DOLL_MSG_BACKGROUND = 72,   // const GmDollMsgBackground *; needs DOLL_STYLE_BACKGROUND
    DOLL_MSG_HIDE = 73,         // the hidden-components mask as the pointer's value (-1: the whole model)
    DOLL_MSG_SOURCE = 74,       // a composite handle to borrow, or null for the doll's own
    DOLL_MSG_SOURCE_PLAIN = 75, // the same, and the emblem is left off
    DOLL_MSG_ITEM = 76,         // const GmDollMsgItem *
    DOLL_MSG_MOUSE = 77,        // const GmDollMsgMouse *
    DOLL_MSG_OPACITY = 78,      // const f32 *: 0..1
    DOLL_MSG_TABARD = 79,       // a 28-byte tabard description, or null
    DOLL_MSG_TEAM_COLOR = 80,   // the team colour as the pointer's value
    DOLL_MSG_OPTIONS = 81,      // const GmDollMsgOptions *
    DOLL_MSG_PRESET = 82,       // const GmDollMsgPreset *
    DOLL_MSG_COMPOSITE_ITEM = 83, // const GmDollMsgCompositeItem *
};
// Notifications to the parent: a mouse press (the message data as value 2) and a hover.
constexpr u32 DOLL_NOTIFY_MOUSE_DOWN = 6;
constexpr u32 DOLL_NOTIFY_MOUSE_HOVER = 7;

struct GmDollMsgBackground {
    u8 color[4]; // target colour channels 0..3 (0..255)
    u32 jump;    // non-zero: the current colour jumps there too
};
struct GmDollMsgItem {
    u32 itemId, slot, colour;
};
struct GmDollMsgMouse {
    u32 mouseEnabled, cursorFlag, zoomPreset; // zoom preset 14: no mouse zoom
};
struct GmDollMsgOptions {
    u32 clearBits, setBits;
};
struct GmDollMsgPreset {
    u32 preset, apply;
};
struct GmDollMsgCompositeItem {
    u32 value, colour, dye; // values of 3803 and up are not composite items
};

// Options (message 81).
constexpr u32 DOLL_OPTION_PLAIN = 0x1; // no emblem
constexpr u32 DOLL_OPTION_HIDE_SLOT4 = 0x2;
constexpr u32 DOLL_OPTION_HIDE_SLOT7 = 0x4;
constexpr u32 DOLL_OPTION_HIDE_SLOT8 = 0x8;

constexpr u32 DOLL_SLOTS = 9;
constexpr u32 DOLL_PRESETS = 14; // also "none"
constexpr u32 DOLL_COMPOSITE_ITEMS = 3803;
// Archive files: the background's two textures and the rotation cursor.
constexpr u32 DOLL_FILE_BACKGROUND0 = 122669, DOLL_FILE_BACKGROUND1 = 122670;
constexpr u32 DOLL_FILE_ROTATE_CURSOR = 122693;

i32 GmDollProc(const FrameMsgHdr &hdr, void *data, void *out);

// The camera preset rows: the action point, the target's height offset, the field of view (infinite: fit
// to the model), the far camera point's height and whether the camera faces the action point.
struct GmDollPreset {
    u32 actionPoint;
    f32 targetOffset, fieldOfView, farHeight;
    bool face;
};
const GmDollPreset &GmDollGetPreset(u32 preset);

// The doll's state as its tests read it.
struct GmDollState {
    bool hasComposite, borrowed, hasModel, geometryReady;
    u32 hiddenMask, options, activePreset, pendingPreset, zoomPreset, teamColor;
    f32 zoom, zoomTarget, fieldOfView, fieldOfViewTarget, yaw, yawTarget, freeze;
    f32 lookAt[3], lookAtTarget[3];
    u32 items[DOLL_SLOTS], colours[DOLL_SLOTS];
    bool hasBackground;
    f32 backgroundColor[4], backgroundTarget[4], backgroundOpacity, backgroundOffset;
};
bool GmDollGetState(u32 frameId, GmDollState *state);
