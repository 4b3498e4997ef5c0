// Environments from payloads of tools/mapgen, and a hidden device whose haze the tests read back.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/dx9/dxbinary.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgblt.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envimport.h"
#include "tools/mapgen/mapgenenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace envtest {

// Ordered min x, min y, max x, max y: a square of 18432 units centred on the origin, six shore
// cells of 3072 on a side.
inline const f32 MAP_RECT[4] = {-9216, -9216, 9216, 9216};

// The name list of the chunk: each name ended by a NUL, the list by an empty name.
inline std::u16string NameList(const std::vector<std::u16string> &names) {
    // Names "a" and "b" become a, NUL, b, NUL, NUL; with no names the list is a single NUL.
    std::u16string list;
    for (const std::u16string &name : names) list += name + u'\0';
    list += u'\0';
    return list;
}

// The payload and the name list are locals, so the pointers handed over are good only for the
// length of the EnvImport call.
inline Environment *Import(const MapGenEnvironment &e, const std::vector<std::u16string> &names = {}) {
    const MapGenBytes payload = MapGenEnvironmentPayload(e);
    const std::u16string list = NameList(names);
    return EnvImport((u32)payload.size(), payload.data(), list.c_str());
}

inline Environment *Load(const MapGenEnvironment &e, const std::vector<std::u16string> &names = {}) {
    const MapGenBytes payload = MapGenEnvironmentPayload(e);
    const std::u16string list = NameList(names);
    return EnvLoad(MAP_RECT, (u32)payload.size(), payload.data(), list.c_str(), nullptr, nullptr);
}

class HiddenDevice {
public:
    // The image, handler and object types are registered before the device is created, and the
    // mode is set before it is validated.
    HiddenDevice() {
        ImgRegister();
        DxRegisterHandlers();
        GrMaterialRegister();
        GrTextureRegister();
        GrLightRegister();
        GrModelRegister();
        GrTransformInit();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
        GrDeviceValidate(m_device);
    }
    ~HiddenDevice() {
        GrDeviceFlush(m_device);
        HandleClose(m_device);
    }
    // Tells only that a handle was created, not that the mode or the validation took effect.
    bool Ok() const { return m_device != nullptr; }

private:
    HGrDevice m_device = nullptr;
};

} // namespace envtest
