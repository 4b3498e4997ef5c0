#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxddi.h"

void DxRegisterHandlers() {
    DxAdapterRegister();
}
