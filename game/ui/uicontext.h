// The UI context: one per running interface, made by the UI start and gone with the UI stop. It holds the
// account context the screens set after login, the minutes of the play-time notices, the district-count
// cache and the game view's context.
#pragma once

#include "base/core/types.h"

struct UiContext {
    u32 startMinute;      // TimeGetMinutes when the account context last changed
    u32 lastNoticeMinute; // the last play-time notice
    u32 account[4];
};

void UiContextCreate();
void UiContextDestroy();
void UiContextSet(const u32 account[4]);
UiContext *UiContextGet();
bool UiContextExists();
