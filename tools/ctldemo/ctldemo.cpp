// ctldemo: the engine's controls in a window, or walked through by a scripted user headless.
//   ctldemo MODE [--headless] [--size WxH]     (the option table below)
// Modes (the table below):
//   msgbox    a message dialog with a check box and two buttons; headless it prints the dialog's children
//             and, after a scripted Escape, the notification its parent got
//   list      a page control whose pages hold a sorted list and a drop list; headless it prints the
//             notifications of a scripted walk (select rows, change the page, pick from the drop list)
//   edit      an e-mail field with its hint, a password field with its Caps Lock warning and a multi-line
//             field; headless it prints what scripted typing left in them
//   skins     the game's skins of the controls (also "ctldemo --skin game"); headless it prints the layout
//             and the notifications of two clicks
//   skills    a skill list of the skill table with its menus, groups and card; headless it prints the groups,
//             regroups by cost from the sort menu, selects a skill and starts a drag
//   model     mdlgen's strip animating in the model view; headless it prints what was built and whether
//             the sequence advances
// The window shows on X11 when a display opens; --headless (or no display) runs the scripted user on the
// window stand-in. Log lines go to stderr.
#include "tools/ctldemo/ctldemo.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/event/event.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/text/text.h"
#include "engine/text/txfile.h"
#include "platform/window/pwindow.h"
#include "platform/window/pwtest.h"
#include "tools/demohost/demohost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One line per mode.
const CtlDemoMode *const s_modes[] = {
    &g_ctlDemoMsgBox,
    &g_ctlDemoList,
    &g_ctlDemoEdit,
    &g_ctlDemoGameSkins,
    &g_ctlDemoItems,
    &g_ctlDemoSkills,
    &g_ctlDemoModel,
};

// Headless runs end here at the latest, whatever the script does.
constexpr u32 MAX_SCRIPTED_FRAMES = 600;
constexpr u32 DEMO_FPS = 60;

struct Options {
    const CtlDemoMode *mode = nullptr;
    bool headless = false;
    u32 width = 800, height = 600;
} s_options;

HGrDevice s_device;
PwWindow s_window;
u32 s_drawn;
int s_result;

// ---- The demo's string file, held in memory: STRINGS_PER_FILE records back to back, each a header {byte
// count u16, base u16, bits u8, 0} and its data. The demo's texts are plain records (base 0, 16 bits: the
// UTF-16 characters); the unused ids are empty records (base 0x20, 8 bits, no data).
constexpr u32 STRINGS_PER_FILE = 1024;
std::vector<u8> s_stringFile;
u32 s_textCount;

void AddRecord(u32 base, u32 bits, const char16_t *text) {
    const u32 chars = text ? StrLen(text) : 0;
    const u32 bytes = 6 + 2 * chars;
    const u8 header[6] = {(u8)bytes, (u8)(bytes >> 8), (u8)base, (u8)(base >> 8), (u8)bits, 0};
    s_stringFile.insert(s_stringFile.end(), header, header + 6);
    for (u32 i = 0; i < chars; ++i) {
        s_stringFile.push_back((u8)text[i]);
        s_stringFile.push_back((u8)(text[i] >> 8));
    }
}

void *StringsOpen(const wchar *) {
    return &s_stringFile;
}
bool StringsIsReady(void *) {
    return true;
}
const void *StringsLock(void *, u32 *bytes) {
    // The texts are all added before the first decoding reads the file.
    for (; s_textCount < STRINGS_PER_FILE; ++s_textCount) AddRecord(0x20, 8, nullptr);
    *bytes = (u32)s_stringFile.size();
    return s_stringFile.data();
}
void StringsUnlock(void *, const void *) {}
void StringsClose(void *) {}
u32 StringsArchiveId(const wchar *) {
    return 0;
}
const TextFileAccess s_stringsAccess = {StringsOpen,   StringsIsReady, StringsLock,
                                        StringsUnlock, StringsClose,   StringsArchiveId};

void StartTexts() {
    s_stringFile.clear();
    s_textCount = 0;
    TextFileAccessSet(&s_stringsAccess);
    TextSetDownloadProc([](u32) {}, STRINGS_PER_FILE);
    const wchar *names[1] = {u"ctldemo"};
    TextSetLanguageFiles(0, 1, names);
}

// ---- The run.

i32 CounterProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_RENDER_END) {
        ++s_drawn;
        TextCacheUpdate(1000 / DEMO_FPS);
        if (CtlDemoHeadless()) {
            if (!s_options.mode->step(s_drawn)) {
                EventContextQuit();
            } else if (s_drawn >= MAX_SCRIPTED_FRAMES) {
                fprintf(stderr, "ctldemo: the scripted walk did not end\n");
                s_result = 1;
                EventContextQuit();
            }
        } else if (s_options.mode->finished && s_options.mode->finished()) {
            EventContextQuit();
        }
    }
    return FrameDefProc(hdr, data, out);
}

void OnQuit(const EventInfo *, const void *) {
    DemoHostStop();
    TextFileAccessSet(nullptr);
    s_device = nullptr;
    s_window = nullptr;
}

void OnStart(const EventInfo *, const void *) {
    // Headless the window is shown to the window stand-in alone, where the scripted input reaches it.
    s_device = DemoHostStart({"ctldemo", s_options.width, s_options.height, false});
    if (!s_device) {
        s_result = 1;
        EventContextQuit();
        return;
    }
    s_window = (PwWindow)GrDeviceGetWindow(s_device);
    if (CtlDemoHeadless()) PwTestFocus(s_window); // keys go to the window with the focus
    if (s_options.mode->texts)
        s_options.mode->texts();
    else
        StartTexts();
    const u8 white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    FrameTextStyleSet(0, 0, 0, white, u"normal");
    CtlStartup();
    s_options.mode->build();
    const u32 counter = FrameCreate(0, FRAME_STYLE_HIDDEN, 0x7fff, CounterProc, nullptr, nullptr);
    FrameMsgSubscribe(FrameFromId(counter), FRAME_MSG_RENDER_END);
    EventRegisterHandler(EVENT_QUIT, OnQuit, 0);
}

void DemoStartup() {
    if (s_options.mode->start) s_options.mode->start();
    EventSetFrameRateLimit(DEMO_FPS);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
}

void DemoShutdown() {
    if (s_options.mode->stop) s_options.mode->stop();
}

// Options: one line per option (a value name when it takes a value; apply answers false for a bad value).
struct CtlDemoOption {
    const char *name;
    const char *valueName;
    bool (*apply)(const char *value);
};

bool ApplySize(const char *value) {
    return sscanf(value, "%ux%u", &s_options.width, &s_options.height) == 2 && s_options.width &&
           s_options.height && s_options.width <= 4096 && s_options.height <= 4096;
}

// "--skin game" shows the game's skins (the skins mode); "--skin engine" leaves the mode as it is.
bool ApplySkin(const char *value) {
    if (!strcmp(value, "game")) {
        if (s_options.mode && s_options.mode != &g_ctlDemoGameSkins) return false;
        s_options.mode = &g_ctlDemoGameSkins;
        return true;
    }
    return !strcmp(value, "engine");
}

const CtlDemoOption s_optionTable[] = {
    {"--headless", nullptr, [](const char *) { return s_options.headless = true; }},
    {"--size", "WIDTHxHEIGHT", ApplySize},
    {"--skin", "engine|game", ApplySkin},
};

int Usage() {
    fprintf(stderr, "usage: ctldemo MODE [options]\nmodes:\n");
    for (const CtlDemoMode *mode : s_modes) fprintf(stderr, "  %-9s %s\n", mode->name, mode->summary);
    fprintf(stderr, "options:\n");
    for (const CtlDemoOption &option : s_optionTable)
        fprintf(stderr, "  %s%s%s\n", option.name, option.valueName ? " " : "",
                option.valueName ? option.valueName : "");
    return 2;
}

} // namespace

bool CtlDemoHeadless() {
    return s_options.headless;
}

u32 CtlDemoAddText(const char16_t *text) {
    ASSERTMSG(s_textCount < STRINGS_PER_FILE, "s_textCount < STRINGS_PER_FILE"); // before the file was read
    AddRecord(0, 16, text);
    return s_textCount++;
}

const wchar *CtlDemoCoded(u32 textId) {
    return TextEncodeId(textId);
}

u32 CtlDemoScene(u32 code, FrameProc proc) {
    const u32 scene = FrameCreate(0, 0, code, proc, nullptr, nullptr);
    const FramePlacement fill{FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM | FRAME_PLACE_RIGHT | FRAME_PLACE_TOP, 0,
                              0, 0, 0};
    FrameSetPlacement(scene, &fill);
    return scene;
}

std::string CtlDemoRect(u32 frameId) {
    const FrameRect r = FrameGetFrameRect(frameId);
    const FrameRect p = FrameGetFrameRect(FrameGetParent(frameId));
    char text[96];
    snprintf(text, sizeof(text), "%g,%g %gx%g", r.x0 - p.x0, r.y0 - p.y0, r.x1 - r.x0, r.y1 - r.y0);
    return text;
}

FrameVec2 CtlDemoCentre(u32 frameId) {
    const FrameRect r = FrameGetFrameRect(frameId);
    return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
}

namespace {
// UI units to the window's client pixels (rows downward).
void Pointer(FrameVec2 ui, i32 *x, i32 *y) {
    u32 size[2];
    EventGetWindowSize(size);
    const FrameVec2 screen = FrameGetScreenSize();
    *x = (i32)(ui.x * (float)size[0] / screen.x);
    *y = (i32)size[1] - 1 - (i32)(ui.y * (float)size[1] / screen.y);
}
} // namespace

void CtlDemoMouseMove(FrameVec2 ui) {
    i32 x, y;
    Pointer(ui, &x, &y);
    PwTestMouseMove(s_window, x, y);
}

void CtlDemoMouseButton(FrameVec2 ui, bool down) {
    i32 x, y;
    Pointer(ui, &x, &y);
    PwTestMouseButton(s_window, 0, down, x, y);
}

void CtlDemoKey(u32 scan, bool down) {
    PwTestKey(scan, scan == CTLDEMO_SCAN_DOWN, down);
}

int main(int argc, char **argv) {
    if (argc < 2) return Usage();
    // The mode comes first, unless an option names it (--skin game).
    int first = 1;
    if (argv[1][0] != '-') {
        for (const CtlDemoMode *mode : s_modes) {
            if (!strcmp(argv[1], mode->name)) s_options.mode = mode;
        }
        if (!s_options.mode) return Usage();
        first = 2;
    }
    for (int i = first; i < argc; ++i) {
        const CtlDemoOption *option = nullptr;
        for (const CtlDemoOption &o : s_optionTable) {
            if (!strcmp(argv[i], o.name)) option = &o;
        }
        if (!option) return Usage();
        const char *value = nullptr;
        if (option->valueName) {
            if (i + 1 >= argc) return Usage();
            value = argv[++i];
        }
        if (!option->apply(value)) return Usage();
    }
    if (!s_options.mode) return Usage();
    // Headless means as without a display: the window goes to the window stand-in alone.
    if (s_options.headless) unsetenv("DISPLAY");
    s_options.headless = s_options.headless || !PwHasDisplay();
    LogSinkAdd(DemoHostLogToStderr);
    const int result = DemoHostRun(DemoStartup, DemoShutdown);
    return result ? result : s_result;
}
