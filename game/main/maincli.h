// Game start and stop: the two steps the program entry runs around the executive's run loop, the start
// record that carries the account and the sound, graphics and volume settings to the interface, and the
// start callback of the game's event context with the handlers of the system events.
#pragma once

#include "base/core/types.h"
#include "engine/event/event.h"

// Built on the main thread, copied whole into the start event's payload. Its bytes are observable (the
// payload), so its size and field order are fixed.
struct GameStartRecord {
    u32 soundEax;
    u32 soundOptimizeStereo;
    wchar email[256];
    u32 keysHeld; // Alt, Ctrl and Shift all held at start: the interface starts in 800 x 600
    u32 postProcess;
    u32 soundGlobalFocus;
    u32 soundHardware3d;
    wchar password[256];
    wchar securityCharacterName[20];
    u32 reflections;
    u32 shadowQuality;
    u32 terrainQuality;
    u32 textureLod;
    u32 noLod;
    u32 volMaster; // 0..100
    u32 volMusic;
    u32 volBackground;
    u32 volDialog;
    u32 volEffect;
    u32 volUi;
    u32 soundQuality;
};
static_assert(sizeof(GameStartRecord) == 1136);

// The start sequence. Returns once the game's event context exists, or after the start was abandoned
// (EventQuitAll, so the run loop that follows ends at once).
void GameStartup();
// The stop sequence after the run loop.
void GameShutdown();
// Registers GameStartup and GameShutdown with the program entry (g_programGameSeam); main calls it before
// ProgramMain.
void GameRegisterWithProgram();

// InInit with the install texts and the program's install identifier.
void MainCliInitInstall();
// Fills the record from the parameters and the preferences; the password then leaves the parameters.
void MainCliBuildStartRecord(GameStartRecord *record);

// The create handler of the game's event context: its data holds the start record after the event
// header.
void MainCliOnStart(const EventInfo *info, const void *data);
// System events: quit (6), activation {u32 active} (0), focus gained (36) and lost (27), frame tick (1).
void MainCliOnQuit(const EventInfo *info, const void *data);
void MainCliOnActivateApp(const EventInfo *info, const void *data);
void MainCliOnFocusGained(const EventInfo *info, const void *data);
void MainCliOnFocusLost(const EventInfo *info, const void *data);
void MainCliOnFrameTick(const EventInfo *info, const void *data);
// Follows the focus as events 36 (flag non-zero) and 27 (flag 0) do, unless it is already so.
void MainCliSetFocused(u32 focused);
u32 MainCliIsFocused();

// The context's random seeds from a file time, as the start callback takes them.
void MainCliComputeSeeds(u64 fileTime, u32 *w, u32 *z);

// Test control: the process-wide state of start and stop back to its start values.
void MainCliTestReset();
