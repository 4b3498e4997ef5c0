// The card carousel: a row of selectable cards drawn as 3-D objects along a curved path. Cards fade and
// flip in one after another, grow under the mouse or when selected, scroll when the mouse nears an edge,
// and are chosen with the mouse or the arrow keys. Each card shows its owner's material inside a shared
// glowing frame, with an optional text.
//
// The frame draws itself (it takes FRAME_STYLE_NORMALIZED from its class), so its mouse positions are
// -1..1 across the frame.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmatrix.h"
#include "engine/text/text.h"

// Create parameter (a pointer to it): the card size in card units, the near and far depth of the path,
// the text scale, and how many cards the path shows at once (at least 2).
struct UiCardSelectParams {
    float width, height;
    float pathNear, pathFar;
    float textScale;
    u32 visibleCards;
};

// Class messages. For 72, 73, 75 and 77 the data pointer is the card index itself.
enum : u32 {
    UI_CARD_MSG_ADD = 70,           // UiCardSelectAdd *
    UI_CARD_MSG_CLEAR = 71,         //
    UI_CARD_MSG_DISABLE = 72,       // index
    UI_CARD_MSG_ENABLE = 73,        // index
    UI_CARD_MSG_GET_SELECTED = 74,  // out: i32 selected card, -1 none
    UI_CARD_MSG_IS_IN_VIEW = 75,    // index; out: u32 1 when the card lies on the visible path
    UI_CARD_MSG_RESTART_FADE = 76,  //
    UI_CARD_MSG_SELECT = 77,        // index
    UI_CARD_MSG_SET_TRANSFORM = 78, // UiCardSelectTransform *
    UI_CARD_MSG_SET_TEXT = 79,      // UiCardSelectText *
    UI_CARD_MSG_SET_MATERIAL = 80,  // UiCardSelectMaterial *: the card's face shows another material
};
struct UiCardSelectMaterial {
    u32 index;
    HGrMaterial material;
};
struct UiCardSelectAdd {
    u32 enabled;
    HGrMaterial material;
    float uMin, vMin, uMax, vMax;
};
struct UiCardSelectTransform {
    u32 index;
    const GrMatrix *world; // given to the card's face model as its world transform
};
constexpr u32 UI_CARD_TEXT_VERTICAL = 0x1;
struct UiCardSelectText {
    u32 index;
    u32 flags; // UI_CARD_TEXT_VERTICAL
    u32 reserved;
    const TextCoded *text;
};

// Notifications to the parent: 6 value1 = 1 when the card is under the mouse, value2 = the card index,
// whenever a card's highlight changes; 7 value2 = a pointer to UiCardSelectChosen when a card is chosen;
// 8 value2 = the index of a disabled card that was clicked.
enum : u32 {
    UI_CARD_NOTIFY_HIGHLIGHT = 6,
    UI_CARD_NOTIFY_CHOSEN = 7,
    UI_CARD_NOTIFY_DISABLED_CLICK = 8,
};
struct UiCardSelectChosen {
    u32 flag; // bit 0 of the mouse buttons of the click, 0 for keys and messages
    u32 index;
};

// Archive files of the carousel: the frame texture, the shine texture and its sounds.
constexpr u32 UI_CARD_FILE_FRAME_TEXTURE = 164307;
constexpr u32 UI_CARD_FILE_SHINE_TEXTURE = 164397;
constexpr u32 UI_CARD_SOUND_FADE_IN = 175326;
constexpr u32 UI_CARD_SOUND_HIGHLIGHT = 175324;
constexpr u32 UI_CARD_SOUND_CHOOSE = 175330;

i32 UiCardSelectProc(const FrameMsgHdr &hdr, void *data, void *out);

// The shared frame mesh: a closed four-cornered frame modelled around a card of half size
// UI_CARD_FRAME_CORNER, each vertex in the group of its corner (0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right). Vertices: position, group, normal, texture u, v.
struct UiCardFrameVertex {
    float x, y, z;
    u32 group;
    float nx, ny, nz;
    float u, v;
};
constexpr float UI_CARD_FRAME_CORNER = 0.18036f;
constexpr u32 UI_CARD_FRAME_VERTICES = 184;
constexpr u32 UI_CARD_FRAME_INDICES = 552;
const UiCardFrameVertex *UiCardFrameMeshVertices();
const u16 *UiCardFrameMeshIndices();
// The glow layer's picture: 32 x 32 ARGB, grey 200 * max(0, 1 - r)^2 at distance r from the centre.
void UiCardGlowPixels(u32 pixels[32 * 32]);
// The path point and tangent at t in [0, 1] of a Catmull-Rom curve through the points.
void UiCardSelectPathEval(const GrVec3 *points, u32 count, float t, GrVec3 *position, GrVec3 *tangent);

// What a carousel frame shows now, for tests and tools: the scroll smoother, the start-up phase, and per
// card (up to maxCards) its flags (1 faded in, 2 enabled, 4 highlighted, 8 selected, 0x10 vertical text,
// 0x20 drawn), fade value and count of text models. Each array may be null. False when the frame is not a
// carousel.
struct UiCardSelectState {
    float scrollValue, scrollTarget;
    u32 phase;
    float total;
    u32 cardCount;
};
bool UiCardSelectGetState(u32 frameId, UiCardSelectState *state, u32 maxCards, u32 *cardFlags, float *fade,
                          u32 *textModels = nullptr);
