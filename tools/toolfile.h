// Whole-file reads and writes of the developer tools.
#pragma once

#include <cstdio>
#include <string>

// Appends the file's bytes to bytes; false when it cannot be opened or read.
inline bool ToolReadFile(const char *path, std::string *bytes) {
    FILE *file = fopen(path, "rb");
    if (!file) return false;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) bytes->append(buffer, got);
    const bool ok = !ferror(file);
    fclose(file);
    return ok;
}

// Writes the bytes as the whole file; false when any of it could not be written.
inline bool ToolWriteFile(const char *path, const void *data, size_t bytes) {
    FILE *file = fopen(path, "wb");
    if (!file) return false;
    const bool written = fwrite(data, 1, bytes, file) == bytes;
    return fclose(file) == 0 && written;
}
