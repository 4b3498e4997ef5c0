// A hidden software device for the benchmarks that draw or build graphics objects: the Direct3D stand-in
// with the back end's handlers and the graphics core's modules, then the device itself.
#pragma once

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "platform/d3d9/pd3dtest.h"

// The stand-in, the handlers and the modules; a benchmark registers further modules between this and
// BenchDeviceCreate.
inline void BenchDeviceRegister() {
    Pd3dTestReset();
    DxRegisterHandlers();
    GrTransformInit();
    GrMaterialRegister();
    GrTextureRegister();
    GrModelRegister();
}

// The device with a hidden back buffer of width x height pixels; *valid tells whether it validated.
inline HGrDevice BenchDeviceCreate(u32 width, u32 height, bool *valid = nullptr) {
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    if (!device) return nullptr;
    GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(device, GR_MODE_HIDDEN);
    const bool validated = GrDeviceValidate(device) != 0;
    if (valid) *valid = validated;
    return device;
}
