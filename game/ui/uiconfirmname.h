// The type-the-name confirmation dialogs share: a question naming the thing, an edit in which the user types
// its name, OK (enabled exactly when the trimmed text equals the name) and Cancel. The dialog's own
// procedure creates the children (UiConfirmNameCreate), keeps its copy of the name and hands its
// notifications and layout messages to the two calls below.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    UI_CONFIRM_NAME_QUESTION = 0,
    UI_CONFIRM_NAME_EDIT = 1,
    UI_CONFIRM_NAME_OK = 2,
    UI_CONFIRM_NAME_CANCEL = 3,
};
constexpr u32 UI_CONFIRM_NAME_NOTIFY_CONFIRMED = 6; // value2: the name
constexpr u32 UI_CONFIRM_NAME_NOTIFY_CANCELLED = 7;

// Creates the four children: the question is the text with the name as its literal parameter 7.
void UiConfirmNameCreate(u32 frameId, u32 questionText, const wchar *name);
// A child's notification: edit changes enable OK; OK notifies the parent 6 with the name, Cancel 7, and
// either destroys the dialog when it still exists. True when the notification was one of these.
bool UiConfirmNameNotify(u32 frameId, const wchar *name, const FrameNotifyData &note);
// FRAME_MSG_SIZE (places the children) or FRAME_MSG_MEASURE (answers the size); false for other messages.
bool UiConfirmNameLayout(u32 frameId, u32 msgId, void *data);
