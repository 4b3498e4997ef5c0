/*
 * Connects the back end by calling one registration function per module, from the adapter and
 * device down to drawing. No result is looked at, so a failure would pass unnoticed here.
 */
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxbinary.h"
#include "engine/gr/dx9/dxbuffer.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxdevice.h"
#include "engine/gr/dx9/dxdraw.h"
#include "engine/gr/dx9/dxprogshader.h"
#include "engine/gr/dx9/dxshcache.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/dx9/dxtexture.h"

void DxRegisterHandlers() {
    DxAdapterRegister();
    DxDeviceRegister();
    DxStateRegister();
    DxShaderCacheRegister();
    DxProgramShaderRegister();
    DxTextureRegister();
    DxBufferRegister();
    DxBinaryRegister();
    DxDrawRegister();
}
