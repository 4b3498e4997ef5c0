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

u32 GetAdapterInfo(u32 adapter, wchar *name, u32 capacity, u32 *caps, u32 *videoMemory) {
    DdiCmdGetAdapterInfo cmd = {};
    cmd.size = sizeof(cmd);
    cmd.type = DDI_CMD_GET_ADAPTER_INFO;
    cmd.adapter = adapter;
    cmd.nameCapacity = capacity;
    cmd.name = name;
    cmd.outCaps = caps;
    cmd.outVideoMemory = videoMemory;
    return DxDdiExecute(0, sizeof(cmd), &cmd);
}

u32 GetDisplayMode(u32 adapter, u32 mode, u32 *width, u32 *height, u32 *bits, u32 *refresh) {
    DdiCmdGetDisplayMode cmd = {};
    cmd.size = sizeof(cmd);
    cmd.type = DDI_CMD_GET_DISPLAY_MODE;
    cmd.adapter = adapter;
    cmd.modeIndex = mode;
    cmd.outWidth = width;
    cmd.outHeight = height;
    cmd.outColorBits = bits;
    cmd.outRefreshRate = refresh;
    return DxDdiExecute(0, sizeof(cmd), &cmd);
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
    u32 adapter = 0, result = DDI_OK;
    for (;; ++adapter) {
        wchar name[256];
        u32 caps = 0, videoMemory = 0;
        result = GetAdapterInfo(adapter, name, arrsize(name), &caps, &videoMemory);
        if (result != DDI_OK) break;
        char text[3 * arrsize(name)];
        StrToUtf8(text, name, sizeof(text));
        printf("Adapter %u: %s\n", adapter, text);
        printf("  capability bits 0x%08x\n", caps);
        printf("  video memory %u bytes (%u MB)\n", videoMemory, videoMemory / (1024 * 1024));
        u32 mode = 0, width, height, bits, refresh;
        while (GetDisplayMode(adapter, mode, &width, &height, &bits, &refresh) == DDI_OK) {
            printf("  mode %u: %u x %u, %u bits, %u Hz\n", mode, width, height, bits, refresh);
            ++mode;
        }
        printf("  %u display modes\n", mode);
    }
    if (result == DDI_NO_API)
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
