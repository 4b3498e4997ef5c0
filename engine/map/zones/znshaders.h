// The ground-cover clusters' shader materials and programs (data built into the program from znshaders.txt).
#pragma once

#include "base/core/types.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatprog.h"

// A cluster material of the stored data over the atlas and the light map (the variant of maps of revision 3
// and later when newMap), its light-map stage reading the model's texture transform 0; null when the data
// does not make a material.
HGrMaterial ZoneShaderMaterialCreate(bool newMap, HGrTexture atlas, HGrTexture lightMap);
// The cluster material of programs: the pixel program, and the vertex program when asked for; null when a
// program cannot be made.
HGrMaterial ZoneProgramMaterialCreate(bool vertexProgram, HGrTexture atlas, HGrTexture lightMap);
