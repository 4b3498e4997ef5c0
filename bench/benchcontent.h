// A benchmark's content archive in a temporary folder of its own: its end.
#pragma once

#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"

#include <cstdlib>
#include <string>

// Takes the archive out of the default place outside every context (where the benchmark set it), closes it
// once its files are closed and removes the folder with everything in it.
inline void BenchContentClose(HArchive archive, const std::string &folder) {
    PropContext *context = PropContextGet();
    PropContextSet(nullptr);
    ArchiveSetDefault(nullptr);
    PropContextSet(context);
    HandleClose(archive);
    ExeFileWaitAllClosed();
    const std::string command = "rm -rf '" + folder + "'";
    if (system(command.c_str())) {
    }
}
