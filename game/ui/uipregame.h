// The pregame: the screen from start-up until a character enters the world. A fixed 3-D stage with an
// orbit camera behind one dialog at a time (login, character select, or the PvP/PvM choice before
// character creation), the character slots of the account with one 3-D model each, and the network
// status icon. The "Game" frame creates it as its child 5 and drives it with the class messages below; it
// reports to the "Game" frame with the notifications below.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmatrix.h"
#include "game/ui/uigame.h"

// Create parameter: the e-mail text for the login dialog, or null to go straight to character select.
i32 UiPregameProc(const FrameMsgHdr &hdr, void *data, void *out);

// Class messages (data / out), besides the ones the "Game" frame sends (game/ui/uigame.h).
enum : u32 {
    UI_PREGAME_MSG_GET_HEIGHT = 72,         // out: float height of the model being created
    UI_PREGAME_MSG_GET_SCREEN_RANGE = 73,   // out: float[2] vertical screen range of that model
    UI_PREGAME_MSG_SET_APPEARANCE = 74,     // const UiCharSummary *
    UI_PREGAME_MSG_SET_VALUE = 75,          // const UiPregameCharValue *
    UI_PREGAME_MSG_HIGHLIGHT_CREATION = 76, // flag in the data word
    UI_PREGAME_MSG_GET_CREATION_SLOT = 77,  // out: i32
    UI_PREGAME_MSG_SET_CAMERA = 81,         // camera mode in the data word
};
struct UiPregameCharValue {
    u32 value, index;
};

// The notifications to the "Game" frame (UI_PREGAME_NOTIFY_*, game/ui/uigame.h) pass on the value words
// of the dialog notification behind them: records and texts by pointer in value2, flags in value1.

// Children of the pregame.
enum : u32 {
    UI_PREGAME_CHILD_LOGIN = 0,
    UI_PREGAME_CHILD_CHAR_SELECT = 1,
    UI_PREGAME_CHILD_PVP_PVM = 2,
    UI_PREGAME_CHILD_DNSTAT = 3,
};
// What the pregame sends character select (its class messages; they move to its own header when that
// module lands).
enum : u32 {
    UI_CHAR_SELECT_MSG_GET_SLOT = 70,  // out: i32 the selected slot, preset to -1
    UI_CHAR_SELECT_MSG_HIGHLIGHT = 72, // data: the highlighted character's name, or null
    UI_CHAR_SELECT_MSG_STORE_CLOSED = 73,
};

// Camera modes.
enum : u32 {
    PREGAME_CAMERA_LOGIN = 0,
    PREGAME_CAMERA_WIDE = 1,
    PREGAME_CAMERA_CLOSE = 2,
    PREGAME_CAMERA_SELECT = 3,
};

// The dialogs' stand-ins while their modules are not in this build (the seams' defaults): a game message
// box naming the missing screen.
i32 UiMissingLoginProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiMissingCharSelectProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiMissingCharTypeProc(const FrameMsgHdr &hdr, void *data, void *out);

// The dialog state: 1 login, 2 character select, 3 the PvP/PvM choice, 5 none (or the login dialog going).
void UiPregameGetState(i32 *state);

// Archive files of the pregame.
constexpr u32 UI_PREGAME_FILE_MUSIC = 134812;
constexpr u32 UI_PREGAME_SOUND_AMBIENT = 96693;
constexpr u32 UI_PREGAME_CLEAR_COLOR = 0xFF111523;
constexpr u32 UI_PREGAME_SCENE_MODELS = 9;
extern const u32 g_uiPregameSceneFiles[UI_PREGAME_SCENE_MODELS];

// What the live pregame shows, for tests and tools: the camera's smoothers (value and target each), its
// mode, points and focus, the slots and the highlighted and creation slots. False without a pregame.
struct UiPregameSceneState {
    float pitch[2], distance[2], fieldOfView[2], yaw[2];
    float focus[2], focusTarget[2];
    u32 mode;
    GrVec3 eye, target, centre;
    u32 slotCount;
    i32 highlighted, creation, createSlot;
    u32 deferredCount;
};
bool UiPregameGetSceneState(UiPregameSceneState *state);
// The name of a slot (empty for an empty slot); null past the last slot or without a pregame.
const wchar *UiPregameGetSlotName(u32 slot);
