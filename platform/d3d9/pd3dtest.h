// Test control of the Direct3D stand-in: the profile, injected results, device loss, a call log with
// arguments, live objects per pool, video memory and device counters, and the runtime's presence.
//
// Calls are named "Interface::Method" ("IDirect3DDevice9::Present"); wherever a name is asked for, the
// method alone ("Present") names it on every interface. Every call except AddRef, Release and
// QueryInterface is counted and logged.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dprofile.h"

#include <string>
#include <vector>

// Back to the start: the environment's profile, no injected results or exceptions, the log off and empty,
// call counts 0, both libraries present. Objects that still live are kept.
void Pd3dTestReset();

// The profile the next Direct3DCreate9, DirectDraw and DxDiag use (instead of $TN_D3D9_PROFILE).
void Pd3dTestSetProfile(const Pd3dProfile &profile);

// Injected results: calls of the method from the nth one on (1 = the next call), for count calls (0: all
// later ones), answer result and do nothing else. Later rules for the same call win.
void Pd3dTestInjectResult(const char *method, u32 nth, u32 count, HRESULT result);
// Calls of the method since the reset.
u32 Pd3dTestGetCallCount(const char *method);

// An exception raised when the method is entered (null: none), as a faulty driver would. Run under
// Pd3dRunGuarded it makes the guard fail; elsewhere it ends the process.
void Pd3dTestRaiseIn(const char *method);

// Presence of "d3d9.dll" or "ddraw.dll".
enum : u32 {
    PD3D_LIBRARY_PRESENT,
    PD3D_LIBRARY_MISSING,     // the load fails
    PD3D_LIBRARY_NO_ENTRY,    // it loads but has no entry
    PD3D_LIBRARY_NULL_OBJECT, // the entry makes no object
};
void Pd3dTestSetLibrary(const char *name, u32 state);

// Device loss: Lose makes TestCooperativeLevel answer D3DERR_DEVICELOST and Present fail; Regain makes
// it answer D3DERR_DEVICENOTRESET, after which Reset brings it back to D3D_OK.
void Pd3dTestLoseDevice(IDirect3DDevice9 *device);
void Pd3dTestRegainDevice(IDirect3DDevice9 *device);

// The call log: off after the reset. Arguments are written as numbers, objects by kind and serial
// ("texture#3"), rectangles and viewports by their fields, other pointers as "ptr" or "null".
struct Pd3dCallRecord {
    std::string method; // "IDirect3DDevice9::SetRenderState"
    std::string args;   // "27, 1"
    HRESULT result;     // 0 for calls without a result
};
void Pd3dTestSetLogging(bool on);
const std::vector<Pd3dCallRecord> &Pd3dTestGetLog();
void Pd3dTestClearLog();
// The log's records of one method, each as "args = result" with the result in hexadecimal.
std::vector<std::string> Pd3dTestGetLogOf(const char *method);

// Live objects. Per pool: textures, cube textures, buffers and surfaces the program made (a swap chain's
// own buffers are not counted).
struct Pd3dLiveCounts {
    u32 pool[4]; // by D3DPOOL
    u32 declarations;
    u32 vertexShaders;
    u32 pixelShaders;
    u32 devices;
    u32 factories;
};
Pd3dLiveCounts Pd3dTestGetLive();

// Bytes of the default pool (resources, back buffers and depth surfaces) in use on an adapter.
u64 Pd3dTestGetVideoMemoryUsed(u32 adapter);

// What a device did.
struct Pd3dDeviceStats {
    u32 scenes;     // EndScene calls that closed a scene
    u32 draws;      // draw calls that passed their checks
    u32 primitives; // primitives of those draws
    u32 clears;
    u32 presents; // presents that succeeded
    u32 resets;   // resets that succeeded
    u32 flushes;  // times the waiting draws were drawn
    u32 specialised; // draws whose state has a specialised road (see Pd3dTestSetSpecialised)
};
Pd3dDeviceStats Pd3dTestGetStats(IDirect3DDevice9 *device);

// Pixels of any surface as A8R8G8B8 words, rows top-down (block formats decoded, formats without alpha
// read alpha 0xFF); false for a surface of another runtime or a format that holds no colour.
bool Pd3dTestReadSurface(IDirect3DSurface9 *surface, u32 *width, u32 *height, std::vector<u32> *pixels);
// Depth (0..1) and stencil of one pixel of a depth surface; false outside it or for other surfaces.
bool Pd3dTestReadDepth(IDirect3DSurface9 *surface, u32 x, u32 y, f32 *depth, u32 *stencil);
// The last frame the device presented, as the window was sent it before scaling (gamma applied in full
// screen); false before the first present.
bool Pd3dTestReadPresented(IDirect3DDevice9 *device, u32 *width, u32 *height, std::vector<u32> *pixels);
// Threads that draw, the caller included, in place of the setting TN_D3D9_THREADS (0: the setting again).
void Pd3dTestSetRasterThreads(u32 threads);
// Whether draws may take the specialised road of their state (on after the reset); off, every draw takes the
// general one and finds the covered pixels of each row by walking the edges, never by solving them. Both
// give the same pixels.
void Pd3dTestSetSpecialised(bool on);
// Whether draws wait for their tiles until something reads or writes what they draw (on after the reset);
// off, every draw is drawn whole before its call returns. Both give the same pixels.
void Pd3dTestSetDeferred(bool on);
