// Lists what the graphics back end knows about the display adapters: for each adapter its name,
// capability bits and video memory (the adapter-information command) and its display modes (the
// display-mode command), as the graphics core would ask for them.
//
//   grinfo --adapters [--profile NAME]
//
// NAME is an adapter profile of the Direct3D stand-in (a built-in name or a profile file), as
// $TN_D3D9_PROFILE takes it.
#include "base/rtl/str.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grdev.h"
#include "platform/d3d9/pd3dsys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Usage() {
    fprintf(stderr,
            "usage: grinfo --adapters [--profile NAME]\n"
            "  Lists each display adapter of the graphics back end with its capability bits, video\n"
            "  memory and display modes. NAME is a built-in adapter profile (soft, nvidia, ati, intel,\n"
            "  trident, nohwrast, nonmaskable, win98) or a profile file; the default is\n"
            "  $TN_D3D9_PROFILE, else soft.\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    bool adapters = false;
    const char *profile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--adapters")) {
            adapters = true;
        } else if (!strcmp(argv[i], "--profile") && i + 1 < argc) {
            profile = argv[++i];
        } else {
            return Usage();
        }
    }
    if (!adapters) return Usage();
    if (profile && setenv("TN_D3D9_PROFILE", profile, 1)) return Usage();

    DxRegisterHandlers();
    u32 adapter = 0;
    for (;; ++adapter) {
        wchar name[256];
        u32 caps = 0, videoMemory = 0;
        if (!GrDeviceGetAdapterInfo(GR_INTERFACE_DX9, adapter, arrsize(name), name, &caps, &videoMemory))
            break;
        char text[3 * arrsize(name)];
        StrToUtf8(text, name, sizeof(text));
        printf("Adapter %u: %s\n", adapter, text);
        printf("  capability bits 0x%08x\n", caps);
        printf("  video memory %u bytes (%u MB)\n", videoMemory, videoMemory / (1024 * 1024));
        u32 mode = 0, width, height, bits, refresh;
        for (; GrDeviceGetDisplayMode(GR_INTERFACE_DX9, adapter, mode, &width, &height, &bits, &refresh);
             ++mode)
            printf("  mode %u: %u x %u, %u bits, %u Hz\n", mode, width, height, bits, refresh);
        printf("  %u display modes\n", mode);
    }
    if (!DxDirect3DGet())
        printf("Direct3D 9 is not available\n");
    else
        printf("%u adapters\n", adapter);
    // The query bound the runtime without counting a user; one acquire and release lets it go.
    if (DxDirect3DAcquire()) DxDirect3DRelease();
    if (const char *error = Pd3dGetProfileError(); *error) {
        fprintf(stderr, "grinfo: %s\n", error);
        return 1;
    }
    return 0;
}
