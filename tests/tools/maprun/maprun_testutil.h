// What the maprun tests share: the archive of a world's map with the map kit's files.
#pragma once

#include "tests/testutil.h"
#include "tools/mapgen/mapgen.h"

#include <functional>
#include <string>

namespace maprun_test {

// An archive holding the world's map under its file id and the kit's tile textures and prop models under
// theirs (environment: with the kit's sky, cloud and firework textures; keep, when given, chooses the kit's
// files by id); its path.
std::string WriteKitArchive(const TestTempDir &dir, const MapGenWorld &world, bool environment = false,
                            const std::function<bool(u32 fileId)> &keep = nullptr);

} // namespace maprun_test
