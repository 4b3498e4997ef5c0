// The frame demo's scene: a small tree of frames built on the frame system, one function per part so that
// more parts can be added beside them.
#pragma once

#include "base/core/types.h"

// Application event that opens the modal dialog (posted by the live run, replayed from a recording).
constexpr u32 FRAMEDEMO_APP_DIALOG = 0x44454D4F;

// Writes the art file the scene's nine-part panel uses into the folder (a path ending in '/'); false when
// it cannot be written.
bool FrameDemoWriteArt(const char *folder);
// Builds the whole scene under the root.
void FrameDemoBuildScene();
// The parts of the scene.
void FrameDemoAddBackground();
void FrameDemoAddQuads();
void FrameDemoAddArtPanel();
void FrameDemoAddEdit();
void FrameDemoAddTipButton();
// Subscribes to application events: FRAMEDEMO_APP_DIALOG opens the modal dialog, fading in.
void FrameDemoListenForDialog();
void FrameDemoFreeArt();
