// Stands in for the system shell: opening a web page in the user's browser, shortcut files and the
// folders they live in, and the registrations that cannot exist here (Game Explorer, Media Center).
//
// Pages open through "xdg-open" started with posix_spawnp and the address as its one argument, never
// through a command interpreter; nothing waits for the browser. Shortcuts are freedesktop .desktop files
// (mode 0644). The folders follow the XDG layout: the user's menu folder is $XDG_DATA_HOME/applications
// (~/.local/share/applications), the machine's /usr/share/applications, the desktop the XDG desktop
// folder (~/Desktop). There is no all-users desktop and no application-data folder for game registrations:
// those folders are not found. Every root can be set, so that tests work under a temporary prefix. All
// text here is UTF-8.
#pragma once

#include "base/core/types.h"

// Folders the installation asks for.
enum PsFolder : u32 {
    PS_FOLDER_COMMON_PROGRAMS, // the machine's menu entries
    PS_FOLDER_PROGRAMS,        // the user's menu entries
    PS_FOLDER_COMMON_DESKTOP,  // none here
    PS_FOLDER_DESKTOP,         // the user's desktop
    PS_FOLDER_COMMON_APPDATA,  // none here: game registrations cannot exist
    PS_FOLDER_LOCAL_APPDATA,   // none here
    PS_FOLDER_PROGRAM_FILES,   // where programs for every user go: /opt
    PS_FOLDER_PERSONAL,        // the user's documents folder
    PS_FOLDERS
};

// The folder's path without a trailing '/'; with create it is made (0755) when missing. False and an
// empty dst when the folder does not exist here, cannot be made, or does not fit.
bool PsGetFolderPath(u32 folder, bool create, char *dst, u32 bytes);
// Where the folder is or would be made, without looking; false when it does not exist here.
bool PsGetFolderPlace(u32 folder, char *dst, u32 bytes);
// Replaces a folder's place (null or "" goes back to the default; for a folder that does not exist here a
// path makes it exist).
void PsSetFolderRoot(u32 folder, const char *path);

// A menu or desktop entry that starts target with the arguments (null or empty: none). The file is written
// whole to a temporary name and renamed; false when it cannot be written.
bool PsWriteShortcut(const char *path, const char *name, const char *target, const char *arguments);
// An entry that opens a web address.
bool PsWriteUrlShortcut(const char *path, const char *name, const char *url);
// The desktop is told that a folder's entries changed. Desktops watch their folders, so there is nothing
// to send; kept for the callers' sake.
void PsNotifyFolderChanged(const char *folder);

// Whether the text is a web address the shell may open: "http://" or "https://" (either case) followed by
// a host, no blanks and no control characters.
bool PsIsWebAddress(const char *url);
// Opens a web address in the user's browser. False when it is not a web address (see above) or the
// opener cannot be started.
bool PsOpenUrl(const char *url);
// Opens a file the program wrote in the program the desktop chooses for it. Only an absolute path without
// control characters that names a regular file is opened (the opener gets it as its one argument); false
// otherwise or when the opener cannot be started. The test recorder receives the path.
bool PsOpenFile(const char *path);

constexpr u32 PS_OK = 0;
constexpr u32 PS_NOT_FOUND = 2;
// Removes a game's Game Explorer entry: there are none here, so the answer is always PS_NOT_FOUND.
u32 PsRemoveGameExplorerEntry(const char *gameId);

// Test control.
// The program that opens pages (null: "xdg-open"), found through $PATH when it has no '/'.
void PsTestSetOpener(const char *program);
// With a recorder, pages are handed to it instead of being opened.
using PsOpenRecorder = void (*)(const char *url, void *param);
void PsTestSetOpenRecorder(PsOpenRecorder recorder, void *param);
