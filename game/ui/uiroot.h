// The root frame's web-address question and promotion question: message boxes that are its children 8
// and 9.
#pragma once

#include "base/core/types.h"

// Notifications of a message box to its parent: 3 it goes, 7 button 2, 10 button 5.
constexpr u32 UI_BOX_NOTIFY_GONE = 3, UI_BOX_NOTIFY_BUTTON_2 = 7, UI_BOX_NOTIFY_BUTTON_5 = 10;

// UI_MSG_URL_OPEN: opens the address at once, or asks first when its warning flag is on.
void UiRootOnUrlOpen(u32 rootId, const char *url);
void UiRootOnUrlBoxNotify(u32 rootId, u32 notifyId);
void UiRootShowPromotionBox(u32 rootId);
// Frees the address waiting for an answer (the root goes).
void UiRootUrlBoxReset();
