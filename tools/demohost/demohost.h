// The bring-up the demo tools share: the graphics modules, the software device with its window and the
// frame system on it, inside the program's event loop. The window shows on X11 when a display opens; a
// windowed device without a display shows it to the window stand-in alone, where scripted input reaches
// it; a hidden device has no window input at all.
#pragma once

#include "base/core/types.h"
#include "engine/event/event.h"

#include <string>

struct DemoHostOptions {
    const char *tool;  // the tool's name, for its error lines
    u32 width, height; // the window's client size in pixels
    bool hidden;       // a hidden device in place of the window
};

// Registers the graphics modules, creates the device at the size in the mode asked for and starts the frame
// system on it; a hidden device reports the size the window would have, as live input does. Null (with a
// line on stderr) when no device could be made.
HGrDevice DemoHostStart(const DemoHostOptions &options);
// Stops the frame system and closes the device.
void DemoHostStop();
HGrDevice DemoHostDevice();

// Runs the program's event loop: start creates the event context, stop runs after the loop ends.
int DemoHostRun(void (*start)(), void (*stop)());

// A log sink writing "log <severity>: <text>" lines to stderr.
void DemoHostLogToStderr(u32 severity, const wchar *text);
// ASCII only: other characters become '?'.
std::string DemoHostNarrow(const wchar *text);
std::u16string DemoHostWide(const char *text);
