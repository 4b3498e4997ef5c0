// Self-update of the executable. A running program file cannot be replaced in place with its new image,
// so the image is written beside it (X.tmp, else X.000 ... X.999) and started with " -image"; that copy
// writes its own bytes over X (moving a busy X aside to X.000 ... X.099 first), starts X again and ends;
// X finally empties X.tmp and deletes the moved-aside copies. A lock ("KV-Mutex-OsPatch", an advisory
// lock on a file in the user's runtime folder) keeps two instances from doing this at the same time.
//
// The program file here has no extension: X.tmp and X.NNN are the images, and X is the image's name
// without its extension. A process whose own file has one of those extensions is an update image.
#pragma once

#include "base/core/types.h"

// Takes the update lock, waiting without limit. The lock is never inherited by started programs, and
// it falls free when its holder ends, however it ends.
void OsPatchLock();
// Whether this process holds the lock.
bool OsPatchIsLocked();
// Gives the lock back (OsPatchFinish does this itself when the process goes on).
void OsPatchUnlock();

// Writes the image beside the target (an existing file; else the running executable) and starts it with
// this process's arguments, plus " -image" when imageFlag is set. bytes 0 starts the target itself. A
// write or start failure is a fatal report. Keeps the lock until the process ends.
void OsPatchInstall(const void *image, u32 bytes, const wchar *target, int imageFlag);
// The same for a downloaded image, after its integrity checks: the byte count and the CRC-32 the download
// carries. An image that fails them is logged and refused (false); nothing is written or started.
bool OsPatchInstallChecked(const void *image, u32 bytes, u32 expectedBytes, u32 expectedCrc,
                           const wchar *target, int imageFlag);
bool OsPatchCheckImage(const void *image, u32 bytes, u32 expectedBytes, u32 expectedCrc);

// Called early at every start: 0 when this process is an update image that has copied itself over the
// program and started it (the caller must end now; the lock stays held until then), 1 to go on.
int OsPatchFinish();

// Writes a whole file (data may be null for bytes 0: the file is made or emptied), waiting up to waitMs
// for a busy file; a new file gets the user's default permissions, and no file is left writable by
// everyone. False on failure.
int OsPatch(const wchar *path, const void *data, u32 bytes, u32 waitMs);
// Opens a file for reading (read-only, existing) or writing (made when missing, not truncated). A file
// that cannot be opened is moved aside once (to the first of .000 ... .099 that takes it); a busy file is
// retried every 50 ms until waitMs is used up. The descriptor (close-on-exec), or -1.
int OsPatchOpenFile(const wchar *path, bool write, u32 waitMs);
// Starts the program at path with this process's arguments (without secrets: see below), plus
// "-image" when imageFlag is set; no command interpreter is involved. 1 when it started.
int OsPatchRelaunch(const wchar *path, int imageFlag);
// Whether the update images' names: extension ".tmp" or three digits.
bool OsPatchIsImagePath(const wchar *path);

// A password never travels on a relaunched command line (other users can read command lines): options
// whose name begins with "password" are left out with their value. Given this process's arguments
// (argv without the program), the ones a relaunch passes on.
void OsPatchFilterArguments(int count, const char *const *args, int *keptCount, const char **kept);
