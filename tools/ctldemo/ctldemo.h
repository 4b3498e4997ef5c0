// ctldemo: the engine's controls on the frame system and the software device. Each mode builds one scene;
// in a window (when a display opens) the user plays with it, headless a scripted user walks through it and
// the mode prints what the controls reported. A mode lives in a file of its own (ctldemo_<mode>.cpp, which
// the build picks up) that defines one CtlDemoMode; adding a mode is that file, its declaration below and
// one line of the mode table in ctldemo.cpp. Options are one line each of the option table there.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

#include <string>

struct CtlDemoMode {
    const char *name;    // the command word
    const char *summary; // one line of the usage text
    // Builds the scene under the root once the frame system runs. Texts are added first (CtlDemoAddText),
    // before the first control asks for a decoding.
    void (*build)();
    // Headless: the scripted user's step after the drawn frame; answers false once the walk is over.
    bool (*step)(u32 drawn);
    // In a window: answers true when the scene is done (the window stays until closed otherwise); may be
    // null.
    bool (*finished)();
    // Before the event loop starts and after it ends (content the scene needs); may be null.
    void (*start)() = nullptr;
    void (*stop)() = nullptr;
    // The mode's own string files in place of the demo's one (then CtlDemoAddText is not used); may be null.
    void (*texts)() = nullptr;
};

extern const CtlDemoMode g_ctlDemoMsgBox;
extern const CtlDemoMode g_ctlDemoList;
extern const CtlDemoMode g_ctlDemoEdit;
extern const CtlDemoMode g_ctlDemoGameSkins;
extern const CtlDemoMode g_ctlDemoItems;
extern const CtlDemoMode g_ctlDemoSkills;
extern const CtlDemoMode g_ctlDemoModel;

// The interface's sample art (tools/uicontent) in a temporary archive that is the default one while a
// mode of the game's controls runs: a mode's start and stop.
void CtlDemoArtStart();
void CtlDemoArtStop();

// Whether the run is headless (scripted) rather than in a window.
bool CtlDemoHeadless();

// The demo's texts: string n of the in-memory string file; answers the coded string of the text (a buffer
// of the text engine, valid until the next encoding).
u32 CtlDemoAddText(const char16_t *text);
const wchar *CtlDemoCoded(u32 textId);

// A frame of the procedure covering the root whatever the screen size becomes: the parent of a mode's
// controls, which hears their notifications.
u32 CtlDemoScene(u32 code, FrameProc proc);
// "x,y wxh" of a frame in its parent's coordinates.
std::string CtlDemoRect(u32 frameId);

// The scripted user, through the window stand-in as live input (UI positions).
FrameVec2 CtlDemoCentre(u32 frameId);
void CtlDemoMouseMove(FrameVec2 ui);
void CtlDemoMouseButton(FrameVec2 ui, bool down);
// A key by PC scan code, down then up in two calls.
void CtlDemoKey(u32 scan, bool down);
constexpr u32 CTLDEMO_SCAN_ESCAPE = 0x01;
constexpr u32 CTLDEMO_SCAN_ENTER = 0x1C;
constexpr u32 CTLDEMO_SCAN_DOWN = 0x50; // extended
