#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxdevice.h"

void DxRegisterHandlers() {
    DxAdapterRegister();
    DxDeviceRegister();
}
