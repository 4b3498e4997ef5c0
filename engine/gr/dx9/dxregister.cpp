#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxtexture.h"

void DxRegisterHandlers() {
    DxAdapterRegister();
    DxTextureRegister();
}
