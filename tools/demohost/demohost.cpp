// The demo tools' shared bring-up.
#include "tools/demohost/demohost.h"

#include "base/os/exe/exeio.h"
#include "base/os/osinput.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgblt.h"
#include "platform/window/pwindow.h"

#include <cstdio>

namespace {

// Null before a successful DemoHostStart and again after DemoHostStop, which closes it; callers of
// DemoHostDevice must expect null at those times.
HGrDevice s_device;

} // namespace

HGrDevice DemoHostStart(const DemoHostOptions &options) {
    GrTransformInit();
    ImgRegister();
    DxRegisterHandlers();
    GrMaterialRegister();
    GrTextureRegister();
    GrModelRegister();
    GrFontRegister();
    s_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    if (!s_device) {
        fprintf(stderr, "%s: no graphics device\n", options.tool);
        return nullptr;
    }
    // Both modes get the size before GrDeviceSetMode picks one, so the choice of mode does not
    // affect the dimensions.
    for (u32 mode : {GR_MODE_WINDOWED, GR_MODE_HIDDEN}) {
        GrDeviceSetModeMetric(s_device, mode, GR_METRIC_WIDTH, options.width);
        GrDeviceSetModeMetric(s_device, mode, GR_METRIC_HEIGHT, options.height);
    }
    GrDeviceSetMode(s_device, options.hidden ? GR_MODE_HIDDEN : GR_MODE_WINDOWED);
    FrameSystemInit(s_device);
    // A hidden window reports no size of its own: report the size the window would have, as live input.
    if (options.hidden && !EventIsPlayback())
        OsInputQueueMessage((PwWindow)GrDeviceGetWindow(s_device), PW_MSG_SIZE, 0,
                            (intptr_t)(options.width | options.height << 16));
    return s_device;
}

// Undoes DemoHostStart in reverse: the frame system runs on the device, so it goes down before the
// handle is closed. Clearing the handle keeps DemoHostDevice from returning a closed one.
void DemoHostStop() {
    FrameSystemShutdown();
    if (s_device) HandleClose(s_device);
    s_device = nullptr;
}

HGrDevice DemoHostDevice() {
    return s_device;
}

int DemoHostRun(void (*start)(), void (*stop)()) {
    // Static because Register is given its address, which must not point into a finished call's
    // stack. The separate assignment takes the current arguments on each call, where a static
    // initializer would run only once.
    static ProgramGameProcs procs;
    procs = {start, stop};
    g_programGameSeam.Register(&procs);
    return ProgramMain();
}

void DemoHostLogToStderr(u32 severity, const wchar *text) {
    // Only the low two bits of severity are printed, so 6 shows as 2. The temporary string lives
    // until fprintf returns, which keeps c_str() valid.
    fprintf(stderr, "log %u: %s\n", severity & 3, DemoHostNarrow(text).c_str());
}

std::string DemoHostNarrow(const wchar *text) {
    std::string narrow;
    // Works unit by unit up to the terminating zero, so the text must not be null; 0x41 stays 'A'
    // and 0xE9 becomes '?'.
    for (; *text; ++text) narrow += *text < 128 ? (char)*text : '?';
    return narrow;
}

std::u16string DemoHostWide(const char *text) {
    std::string narrow(text);
    // Each char becomes one UTF-16 unit with no decoding, so only ASCII text keeps its meaning.
    return std::u16string(narrow.begin(), narrow.end());
}
