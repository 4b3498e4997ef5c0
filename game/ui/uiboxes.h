// The game's message boxes as the interface core makes them: the engine's message box in the game's skin
// with the game's dialog frame pushed on it.
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"

// Captions by the box's child codes: button 2, the check box, button 5.
constexpr u32 UI_BOX_BUTTON_2 = 2, UI_BOX_CHECK = 3, UI_BOX_BUTTON_5 = 5;

// A message box child of parent with the child code, styles and body.
u32 UiBoxCreate(u32 parentId, u32 childCode, u32 styles, const TextCoded *body);
void UiBoxSetText(u32 boxId, u32 childCode, const TextCoded *text);
void UiBoxSetCheck(u32 boxId, u32 checked);
u32 UiBoxGetCheck(u32 boxId);
