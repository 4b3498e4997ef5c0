// What the effect fuzzer's support gives its entry: the camera draws are made under, the world transform
// emitters copy, and a model with a geoset submodel and a dynaset submodel for model-surface emitters.
#pragma once

#include "engine/gr/grdev.h"
#include "engine/gr/grmatrix.h"

class CIGrView;

CIGrView *FxFuzzView();
void FxFuzzSetWorld(const GrMatrix &world);
HGrModel FxFuzzModel();
