// The game's message boxes as the interface core makes them: the engine's message box with the game's
// dialog frame pushed on it, its body, button texts and check box set through the message box's class
// messages.
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"

// Class messages of the message box that set a text (a coded text by pointer).
constexpr u32 UI_BOX_TEXT_BODY = 72, UI_BOX_TEXT_BUTTON_2 = 73, UI_BOX_TEXT_CHECK_LABEL = 75,
              UI_BOX_TEXT_BUTTON_5 = 77;

// A message box child of parent with the child code, styles and body.
u32 UiBoxCreate(u32 parentId, u32 childCode, u32 styles, const TextCoded *body);
void UiBoxSetText(u32 boxId, u32 textMsg, const TextCoded *text);
void UiBoxSetCheck(u32 boxId, u32 checked);
u32 UiBoxGetCheck(u32 boxId);
