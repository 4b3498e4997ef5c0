// mdltool combine: the character parts (shipped model files) combined for the skeleton of a shipped model
// file, as an instance that supplies all its blit textures combines them; prints each part's class flags
// and each geoset and material of the result.
#pragma once

#include <vector>

// 0 when the combination ran, 1 when a file did not read, bloat or load, or the skeleton could not take it.
int MdlToolCombine(const char *skeletonPath, const std::vector<const char *> &parts);
