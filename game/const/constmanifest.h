// Download manifests: sorted lists of archive file ids, and the program's own file.
#pragma once

#include "base/core/types.h"

constexpr u32 MANIFESTS = 3;

const u32 *ConstManifestGetFileIds(u32 manifest, u32 *count);
u32 ConstManifestGetExeFileId();
