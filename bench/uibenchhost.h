// The interface benchmarks' shared world: a property context, the graphics core on a hidden software
// device and the frame system with its modules, white text style 0 and the controls' start-up; and the
// end of all of it, so that the executive's end finds no idle work left.
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/benchdevice.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "platform/d3d9/pd3dtest.h"

class UiBenchHost {
public:
    // First the context, so that a benchmark can set its clock and text files before the device exists.
    void CreateContext() {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
    }
    // Or a context someone else owns and ends (an event context's).
    void AdoptContext(PropContext *context) {
        m_context = context;
        m_owned = false;
        PropContextSet(context);
    }
    HGrDevice Start(u32 width, u32 height) {
        BenchDeviceRegister();
        GrFontRegister();
        m_device = BenchDeviceCreate(width, height);
        FrameCacheRegister();
        FrameContentRegister();
        FrameTimerRegister();
        FrameTextRegister();
        FrameCursorRegister();
        FrameCacheSetDevice(m_device);
        FrameCoreStartup((float)width, (float)height, 1);
        FrameInputRegisterHooks();
        const u8 white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        FrameTextStyleSet(0, 0, 0, white, u"normal");
        CtlStartup();
        return m_device;
    }
    // One whole pass of the frame system on the test clock: timers, the tick, then Render.
    void Frame(float dt) {
        TimeAdvance((u32)(dt * 1000));
        FrameTimerAdvanceAll(dt);
        FrameTickData tick = {dt, dt};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
        Render(dt);
    }
    // One update as the frame system's event pass runs it: the per-frame message, positions, content, the
    // cached draw and the present.
    void Render(float dt) {
        FrameMsgBroadcast(FRAME_MSG_RENDER, &dt, nullptr);
        FrameRectUpdatePass();
        GrDeviceValidate(m_device);
        FrameContentUpdate(dt);
        GrDeviceClear(m_device, 3, 0xFF000000);
        FrameCacheRender(dt);
        GrDeviceEndFrame(m_device);
    }
    ~UiBenchHost() {
        FrameCoreShutdown();
        FrameInputReset();
        FrameFontShutdown();
        FrameTextReset();
        FrameModelFlushArt();
        FrameCacheSetDevice(nullptr);
        PropContextSet(nullptr);
        if (m_owned) PropContextDestroy(m_context);
        // Without a context the device's end reads the system clock.
        if (m_device) HandleClose(m_device);
    }

private:
    PropContext *m_context = nullptr;
    HGrDevice m_device = nullptr;
    bool m_owned = true;
};
