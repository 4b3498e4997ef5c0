// Present: the back buffer into the device window of the window stand-in (an X11 window when it has a
// display, else a headless one the tests read), and the frame kept for the test control.
#include "platform/d3d9/pd3draster.h"
#include "platform/window/pwindow.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

u64 NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (u64)now.tv_sec * 1000000000ull + (u64)now.tv_nsec;
}

// Pacing is on unless TN_D3D9_VSYNC is "0": interval ONE waits for the next refresh of the mode.
bool PacingOn() {
    const char *setting = getenv("TN_D3D9_VSYNC");
    return !(setting && strcmp(setting, "0") == 0);
}

u32 IntervalOf(u32 presentationInterval) {
    switch (presentationInterval) {
    case D3DPRESENT_INTERVAL_DEFAULT:
    case D3DPRESENT_INTERVAL_ONE: return 1;
    case D3DPRESENT_INTERVAL_TWO: return 2;
    case D3DPRESENT_INTERVAL_THREE: return 3;
    case D3DPRESENT_INTERVAL_FOUR: return 4;
    default: return 0;
    }
}

void Pace(CPd3dDevice *device) {
    const D3DPRESENT_PARAMETERS &p = device->m_swapChain->m_params;
    const u32 interval = IntervalOf(p.PresentationInterval);
    D3DDISPLAYMODE mode = {};
    device->GetDisplayMode(0, &mode);
    const u64 now = NowNs();
    if (!interval || !mode.RefreshRate || !PacingOn()) {
        device->m_lastPresentNs = now;
        return;
    }
    const u64 period = 1000000000ull * interval / mode.RefreshRate;
    u64 due = device->m_lastPresentNs + period;
    // A frame later than a whole period starts a new cadence rather than catching up.
    if (!device->m_lastPresentNs || due < now) due = now;
    if (due > now) {
        timespec until = {(time_t)(due / 1000000000ull), (long)(due % 1000000000ull)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
        }
    }
    device->m_lastPresentNs = due;
}

} // namespace

void Pd3dPresentFrame(CPd3dDevice *device, const RECT *sourceRect, const RECT *destRect, HWND destWindow) {
    CPd3dSwapChain *chain = device->m_swapChain.get();
    CPd3dSurface *back = chain->m_backBuffers[0];
    const RECT source = sourceRect ? *sourceRect : back->Bounds();
    const u32 width = (u32)(source.right - source.left), height = (u32)(source.bottom - source.top);
    Pd3dFlushDrawsFor(back, false);
    // Back buffers of 8-bit channels are read as they stand; others through their shadow's words.
    const D3DFORMAT format = back->m_info->format;
    const bool words = format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8;
    const u32 *texels = nullptr;
    u32 texelsWidth = 0;
    if (!words) {
        const Pd3dShadow shadow = Pd3dSurfaceShadow(back);
        texels = shadow.texels;
        texelsWidth = shadow.width;
    }
    const bool fullScreen = !chain->m_params.Windowed;
    const D3DGAMMARAMP &ramp = device->m_gammaRamp;
    device->m_presented.resize((size_t)width * height);
    // Rows in blocks shared by the raster threads.
    const u32 blocks = height >= 64 ? Pd3dRasterThreads() : 1;
    Pd3dParallel(blocks, [&](u32 block) {
        const u32 first = (u32)((u64)height * block / blocks),
                  end = (u32)((u64)height * (block + 1) / blocks);
        for (u32 y = first; y < end; ++y) {
            const u32 *row = words ? (const u32 *)back->Pixel((u32)source.left, (u32)source.top + y)
                                   : texels + (size_t)(source.top + y) * texelsWidth + source.left;
            u32 *out = device->m_presented.data() + (size_t)y * width;
            if (!fullScreen) {
                for (u32 x = 0; x < width; ++x) out[x] = row[x] | 0xFF000000;
                continue;
            }
            for (u32 x = 0; x < width; ++x) {
                // The ramp's 16-bit entries, taken to 8 bits.
                const u32 c = row[x];
                out[x] = 0xFF000000 | (u32)(ramp.red[(c >> 16) & 0xFF] >> 8) << 16 |
                         (u32)(ramp.green[(c >> 8) & 0xFF] >> 8) << 8 | (u32)(ramp.blue[c & 0xFF] >> 8);
            }
        }
    });
    device->m_presentedWidth = width;
    device->m_presentedHeight = height;

    HWND target = destWindow                      ? destWindow
                  : chain->m_params.hDeviceWindow ? chain->m_params.hDeviceWindow
                                                  : device->m_focusWindow;
    PwWindow window = (PwWindow)target;
    PwRect client;
    if (window && PwIsWindow(window) && PwGetClientRect(window, &client)) {
        const RECT dest = destRect ? *destRect : RECT{client.left, client.top, client.right, client.bottom};
        const i32 dw = dest.right - dest.left, dh = dest.bottom - dest.top;
        if (dw > 0 && dh > 0 && (dw != device->m_presentBitmapWidth || dh != device->m_presentBitmapHeight)) {
            if (device->m_presentBitmap) PwDeleteBitmap(device->m_presentBitmap);
            device->m_presentBitmap = PwCreateBitmap(dw, dh, &device->m_presentBits);
            device->m_presentBitmapWidth = device->m_presentBitmap ? dw : 0;
            device->m_presentBitmapHeight = device->m_presentBitmap ? dh : 0;
        }
        PwBitmap bitmap = dw > 0 && dh > 0 ? device->m_presentBitmap : nullptr;
        if (bitmap) {
            // Nearest source column of each destination pixel's centre.
            device->m_presentColumns.resize((size_t)dw);
            for (i32 x = 0; x < dw; ++x)
                device->m_presentColumns[(size_t)x] = (u32)(((u64)x * 2 + 1) * width / (2 * (u64)dw));
            // Nearest source row of each destination row's centre; rows of 24-bit blue, green, red (every
            // pixel written each time; the rows' padding stays as the bitmap was made).
            u8 *bits = device->m_presentBits;
            const u32 pitch = ((u32)dw * 3 + 3) & ~3u;
            const u32 *columns = device->m_presentColumns.data();
            const u32 rowBlocks = dh >= 64 ? Pd3dRasterThreads() : 1;
            Pd3dParallel(rowBlocks, [&](u32 block) {
                const i32 first = (i32)((u64)dh * block / rowBlocks),
                          end = (i32)((u64)dh * (block + 1) / rowBlocks);
                for (i32 y = first; y < end; ++y) {
                    const u32 sy = (u32)(((u64)y * 2 + 1) * height / (2 * (u64)dh));
                    const u32 *row = device->m_presented.data() + (size_t)sy * width;
                    u8 *out = bits + (size_t)y * pitch;
                    for (i32 x = 0; x < dw; ++x, out += 3) {
                        const u32 c = row[columns[x]];
                        out[0] = (u8)c;
                        out[1] = (u8)(c >> 8);
                        out[2] = (u8)(c >> 16);
                    }
                }
            });
            PwDc memory = PwCreateMemoryDc();
            PwBitmap previous = PwSelectBitmap(memory, bitmap);
            PwDc dc = PwGetDc(window);
            PwBitBlt(dc, dest.left, dest.top, dw, dh, memory, 0, 0);
            PwReleaseDc(window, dc);
            PwSelectBitmap(memory, previous);
            PwDeleteDc(memory);
        }
    }
    Pace(device);
}
