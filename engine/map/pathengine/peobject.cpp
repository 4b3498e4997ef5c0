// The error handler the bridge gives the library: the library reports its errors through it, and they are
// logged and otherwise ignored.
#include "base/rtl/log.h"
#include "engine/map/pathengine/peapi.h"

struct PathEngineErrorHandler {
    PlObject object;
};

namespace {

void HandlerDelete(PlObject *self, i32) {
    delete (PathEngineErrorHandler *)self;
}

i32 HandlerHandle(PlObject *, const wchar *type, const wchar *description, void *) {
    LogPrintf(2, u"Path error (%s): %s", type ? type : u"", description ? description : u"");
    return 0;
}

void *const s_slots[] = {(void *)HandlerDelete, (void *)HandlerHandle};

} // namespace

PathEngineErrorHandler *PathEngineErrorHandlerCreate() {
    return NEW(PathEngineErrorHandler){{s_slots}};
}
