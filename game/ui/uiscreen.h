// Screenshots: the screenshot key raises the scene to full detail (and, with its modifier, hides the
// interface) for the next rendered frame, which is then saved as "Screens/tnNNN.jpg" in the user data
// folder; a chat line names the file or reports that no name was free. Everything is restored after the
// frame has been saved, whether the write succeeded or not.
#pragma once

#include "base/core/types.h"

// On the key press: showUi 0 hides the interface and suspends the agents for the shot. A second press
// before the frame is drawn is ignored.
void UiScreenPrepare(u32 showUi);
// After the next rendered frame: saves it and restores what Prepare changed.
void UiScreenCapture();
// The next free "tn%03u.jpg" in the "Screens" folder of the user data folder, which it creates. 0 when
// the folder cannot be made or every number 1..999 is taken.
u32 UiScreenMakePath(u32 chars, wchar *path);
// Writes the default device's back buffer to path as JPEG; with the "bmp" flag, or when the JPEG cannot
// be written, as 24-bit BMP with the extension changed to ".bmp" in path. 1 on success.
u32 UiScreenSave(u32 chars, wchar *path);
// Whether a shot waits for its frame.
bool UiScreenIsPending();
