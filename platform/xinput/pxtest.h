// Test control of the pad stand-in: scripted pads in place of the devices, and a device folder of the
// test's own (files of joystick event records read as if they were devices).
#pragma once

#include "platform/xinput/pxinput.h"

// Back to the devices, the real device folder and the library present when the interface is.
void PxTestReset();
// With a script, pads come only from PxTestSetPad.
void PxTestUseScript(bool on);
void PxTestSetPad(u32 index, bool connected, const PxPadState &state);
// Forces whether the library loads.
void PxTestSetLibraryPresent(bool present);
// How many times a load was attempted since the reset.
u32 PxTestLoadAttempts();
// Devices are named "<folder>/js<n>"; closes every open device.
void PxTestSetDeviceFolder(const char *folder);
