// Stands in for DirectDraw 7, only as far as the program asks it: how much local video memory the
// default display driver has (GetAvailableVidMem). The answers come from the adapter profile's first
// adapter. Found at run time through pd3dsys.h ("ddraw.dll", "DirectDrawCreate").
#pragma once

#include "platform/d3d9/d3d9.h"

struct DDSCAPS2 {
    u32 dwCaps;
    u32 dwCaps2;
    u32 dwCaps3;
    u32 dwCaps4;
};
constexpr u32 DDSCAPS_TEXTURE = 0x1000;
constexpr u32 DDSCAPS_3DDEVICE = 0x2000;
constexpr u32 DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr u32 DDSCAPS_LOCALVIDMEM = 0x10000000;

constexpr GUID IID_IDirectDraw7 = {
    0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};

// The object DirectDrawCreate makes; it offers IDirectDraw7 through QueryInterface.
struct IDirectDraw : IUnknown {};

struct IDirectDraw7 : IUnknown {
    // Local video memory of the 3-D device: the profile's size, and what the default pool leaves free.
    virtual HRESULT GetAvailableVidMem(DDSCAPS2 *caps, u32 *total, u32 *free) = 0;
};

// driver null: the default display driver; outer must be null.
HRESULT DirectDrawCreate(GUID *driver, IDirectDraw **directDraw, IUnknown *outer);
using PFN_DirectDrawCreate = HRESULT (*)(GUID *driver, IDirectDraw **directDraw, IUnknown *outer);
