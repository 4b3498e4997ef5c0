/*
 * Defines the material-set seam; both default procedures do nothing when called.
 */
#include "engine/model/mdlmtlseam.h"

namespace {

void Nothing() {}

} // namespace

TSeam<MdlMaterialSetProcs> g_mdlMaterialSetSeam({Nothing, Nothing});
