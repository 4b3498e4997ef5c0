// A hidden software device for the terrain tests that draw or make materials.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgblt.h"

// Owns one device for the length of a test. Creation can fail, so a test checks Ok() before it
// draws.
class TrnTestDevice {
public:
    TrnTestDevice(u32 width = 0, u32 height = 0) {
        // The handlers belong to the process, not to a device, so the flag lets later devices skip
        // registering them again.
        static bool s_registered = false;
        if (!s_registered) {
            s_registered = true;
            ImgRegister();
            DxRegisterHandlers();
            GrMaterialRegister();
            GrTextureRegister();
            GrLightRegister();
            GrModelRegister();
            GrTransformInit();
        }
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        if (!m_device) return;
        // A width of 0 keeps the mode's own size, and the height is then ignored. The metrics are
        // set before the mode is switched on.
        if (width) {
            GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, width);
            GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, height);
        }
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
        GrDeviceValidate(m_device);
    }
    ~TrnTestDevice() {
        if (!m_device) return;
        // Flushes the device while its handle is still open.
        GrDeviceFlush(m_device);
        HandleClose(m_device);
    }
    // A copy would close the same handle a second time.
    TrnTestDevice(const TrnTestDevice &) = delete;
    TrnTestDevice &operator=(const TrnTestDevice &) = delete;
    bool Ok() const { return m_device != nullptr; }
    // The handle is only lent; the destructor closes it.
    HGrDevice Get() const { return m_device; }

private:
    HGrDevice m_device = nullptr;
};
