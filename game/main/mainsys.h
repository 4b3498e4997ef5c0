// What the program needs of its process while the game runs: its log lines copied to standard error, and
// the quit signals (SIGINT, SIGTERM, SIGHUP) turned into an orderly quit of every event context and the end
// of every plain-window loop. SIGUSR1 asks the frame system to write the next frame it draws to the BMP
// file the environment variable TN_FRAME_FILE names (a picture of what the device presents).
#pragma once

// Blocks the quit signals in the calling thread, which every thread started later inherits, starts the
// thread that waits for them, and adds the standard-error log sink. Call it before any other thread
// exists.
void MainSysStart();
// Removes the sink, ends the signal thread and gives the calling thread its signal mask back.
void MainSysStop();

// Test control: called on the signal thread after each quit signal or frame-file request was handled.
void MainSysTestSetSignalProc(void (*proc)(int signal));
