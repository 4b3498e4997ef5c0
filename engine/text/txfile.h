// How the text cache reaches string files. The cache reads them through the program's file layer
// (file handles by file id or path); tests and the fuzzer put their own table in its place to serve
// prepared bytes and to hold data back as a download would.
#pragma once

#include "base/core/types.h"

struct TextFileAccess {
    // Opens the name for reading; null when it cannot be opened now (tried again later).
    void *(*open)(const wchar *name);
    // Whether the file's data has arrived.
    bool (*isReady)(void *file);
    // The whole file data in memory (may be null), matched by unlock.
    const void *(*lockData)(void *file, u32 *bytes);
    void (*unlockData)(void *file, const void *data);
    void (*close)(void *file);
    // The archive file id a name encodes, 0 for any other name.
    u32 (*archiveFileId)(const wchar *name);
};

// The table in use; TextFileAccessSet(null) restores the file layer's.
const TextFileAccess *TextFileAccessGet();
void TextFileAccessSet(const TextFileAccess *access);
// The table over the program's file layer.
const TextFileAccess *TextFileAccessDefault();
