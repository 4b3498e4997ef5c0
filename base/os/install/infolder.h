// The install folder: the proposal, the check that a chosen folder can be made, written and has room, and
// the folder dialog. Texts come from the install strings; errors are the system's error numbers, "path
// not found" being ENOENT.
#pragma once

#include "base/core/types.h"
#include "platform/window/pwindow.h"

// Room an installation needs, in millions of bytes.
constexpr u32 IN_FOLDER_REQUIRED_MB = 3600;

// The proposed install folder: the recorded installation's, else the running program's own (unless it
// is the setup program), else the first of the program-files and documents folders (joined with the
// game name) that can be prepared, else the machine's "ProgramFilesDir", else "/" and the game name.
void InFolderGetInstallDir(u32 chars, wchar *dst);
// The folder dialog with path as its start: true with the chosen, checked folder in path after OK.
// Without a display the dialog is not shown: the folder named by TN_INSTALL_DIR (else the start path) is
// checked and taken when it passes.
bool InFolderBrowseDialog(u32 chars, wchar *path);
// The folder check with its message; true when the folder is acceptable (path is then normalised). The
// check leaves no folder of its own making behind.
bool InFolderValidate(PwWindow owner, u32 chars, wchar *path);
// Normalises path into scratch, makes the folder and proves it writable; 0 or the error. On success path
// holds the normalised form. top (may be null) receives the highest folder this call made ("" none).
u32 IInFolderPrepare(u32 chars, wchar *path, wchar *scratch, wchar *top = nullptr);
// Joins the candidate with the game name (in place) and accepts it when it can be prepared; the folders
// made for the test are removed again.
bool IInFolderTryDefault(u32 chars, wchar *folder);

// Test controls: the free bytes of a folder's file system (null: the real figure), and the dialog
// shown even without a display with a procedure called once it shows.
using InFreeSpaceProc = u64 (*)(const wchar *path);
void InFolderSetFreeSpaceProc(InFreeSpaceProc proc);
using InFolderDialogTestProc = void (*)(PwWindow window, void *param);
void InFolderSetDialogTestControl(bool forceWindow, InFolderDialogTestProc proc, void *param);
