/*
 * Supplies the default table, which creates no model and ignores closing.
 */
#include "engine/model/mdlinstseam.h"

namespace {

HModel NoModel(const wchar *) {
    return nullptr;
}
void NoClose(HModel) {}

} // namespace

TSeam<MdlInstanceProcs> g_mdlInstanceSeam({NoModel, NoClose});
