// The pet commander: a small floating dialog per pet (the player's, "PetCommanderPlayer", and the heroes',
// "PetCommanderHero0" to 6) with the pet's figure, health bar and effects and three buttons that set its
// behaviour; the first also locks the pet onto the current target.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    PET_COMMANDER_CHILD_MODE_FIRST = 0, // 0..2
    PET_COMMANDER_CHILD_FIGURE = 4,
    PET_COMMANDER_CHILD_EFFECTS = 5,
    PET_COMMANDER_CHILD_HEALTH = 6,
    PET_COMMANDER_CHILD_UPKEEP = 7,
};
// The dialog's class message 70 answers the pet (out: u32); the buttons' 70 presses them.
constexpr u32 PET_COMMANDER_MSG_GET_PET = 70;
constexpr u32 PET_MODE_MSG_PRESS = 70;
constexpr u32 PET_MODE_MSG_GET_IMAGE = 99; // out: u32 (tests and pictures)
// Button to dialog notifications, each with an out value.
enum : u32 {
    PET_NOTIFY_GET_PET = 6,
    PET_NOTIFY_GET_MODE = 7, // value1: 1 shows mode 0 while a target is locked
    PET_NOTIFY_GET_TARGET = 8,
    PET_NOTIFY_SET_TARGET = 9,
};
// Art: six 32 x 32 images of a 128 x 64 art (2 m, 2 m + 1 active) and the highlight.
constexpr u32 PET_MODE_ART = 283999, PET_MODE_HIGHLIGHT_ART = 152636;

// Create parameter: {pet agent id}.
i32 PetCommanderProc(const FrameMsgHdr &hdr, void *data, void *out);
// Create parameter: the mode (< 3).
i32 PetModeButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
