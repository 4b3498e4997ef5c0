// The software device in hidden mode, for tests that draw through the graphics core and read the pixels
// back: the Direct3D stand-in reset, the back end's command handlers, a fresh transform stack, the material,
// texture and model modules (and the others a test names) registered, and a device of the test's size made
// and validated. Stop undoes it all, so that the next test starts with no module registered.
#pragma once

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grdebug.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "platform/d3d9/pd3dtest.h"

#include <gtest/gtest.h>

// Modules registered besides materials, textures and models.
enum : u32 {
    TEST_DEVICE_FONT = 0x1,
    TEST_DEVICE_LIGHT = 0x2,
    TEST_DEVICE_DEBUG = 0x4,
};

class CTestDevice {
public:
    explicit CTestDevice(u32 modules = 0) : m_modules(modules) {}

    // The stand-in, the handlers and the modules; a test that replaces a handler does it between this and
    // Create.
    void Register() {
        Pd3dTestReset();
        DxRegisterHandlers();
        GrTransformInit();
        GrMaterialRegister();
        GrTextureRegister();
        GrModelRegister();
        if (m_modules & TEST_DEVICE_FONT) GrFontRegister();
        if (m_modules & TEST_DEVICE_LIGHT) GrLightRegister();
        if (m_modules & TEST_DEVICE_DEBUG) GrDebugRegister();
    }
    // The device with a hidden back buffer of width x height pixels, validated; nullptr (and a test failure)
    // when it can't be made.
    HGrDevice Create(u32 width, u32 height) {
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        if (!m_device) {
            ADD_FAILURE() << "the software device was not created";
            return nullptr;
        }
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, width);
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, height);
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
        if (!GrDeviceValidate(m_device)) {
            ADD_FAILURE() << "the software device did not validate at " << width << " x " << height;
            Close();
            return nullptr;
        }
        return m_device;
    }
    HGrDevice Start(u32 width, u32 height) {
        Register();
        return Create(width, height);
    }

    // The device alone; a test that must close handles of its own between the device and the modules does
    // it between this and Unregister.
    void Close() {
        if (m_device) HandleClose(m_device);
        m_device = nullptr;
    }
    void Unregister() {
        if (m_modules & TEST_DEVICE_DEBUG) g_grDebugSeam.Register(nullptr);
        if (m_modules & TEST_DEVICE_LIGHT) g_grLightSeam.Register(nullptr);
        if (m_modules & TEST_DEVICE_FONT) g_grFontSeam.Register(nullptr);
        g_grModelSeam.Register(nullptr);
        g_grTextureSeam.Register(nullptr);
        g_grMaterialSeam.Register(nullptr);
        GrTransformInit();
        // Without the back end's handlers the process is as before Register: no adapter answers, so a later
        // test without a device does not take the hardware cursor's road.
        for (u32 type = 0; type < DDI_CMDS; ++type) DxDdiSetHandler(type, nullptr);
    }
    void Stop() {
        Close();
        Unregister();
    }

    HGrDevice Get() const { return m_device; }

private:
    u32 m_modules;
    HGrDevice m_device = nullptr;
};
