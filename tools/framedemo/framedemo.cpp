// framedemo: the frame system on a live or replayed event context, drawing a small tree of frames (quads,
// nine-part art with an outline, an edit with a blinking caret, a button whose tooltip shows after a
// frame timer, and a modal dialog that fades in over a dimming backdrop when an application event
// arrives) on the software device.
//   framedemo [--frames N] [--record FILE] [--size WxH]
//                                              live: N drawn frames (120 by default) in a window of
//                                              W x H pixels (800 x 600 by default), recorded to FILE
//   framedemo --playback FILE                  replays FILE; with a "Capture" folder in the current
//                                              folder every drawn frame is saved as Capture/%08u.bmp
//   framedemo --form FILE --print-layout WxH   reads the form file and prints where each form places its
//                                              controls in a parent of W x H units: one line per control,
//                                              "form.control x,y wxh" with x, y from the top-left corner
//   --input-scene                              the input scene in place of the drawing scene; a live run
//                                              drives it with a scripted user (framedemo_input.cpp)
//   framedemo --interactive                    the input scene in a window, to try mouse, keys and pad
// The window shows on X11; it is hidden when there is no display or while capturing. At the end it prints
// the UI screen size, the frames drawn and the draw calls of the last frame. Log lines go to stderr.
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "platform/window/pwindow.h"
#include "tools/demohost/demohost.h"
#include "tools/framedemo/framedemo_input.h"
#include "tools/framedemo/framedemo_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr u32 DEMO_FPS = 60;
constexpr u32 DIALOG_FRAME = 8; // the live run asks for the dialog after this many drawn frames

struct Options {
    u32 frames = 120;
    u32 width = 800, height = 600;
    std::u16string record, playback;
    std::u16string form;
    u32 layoutWidth = 0, layoutHeight = 0;
} s_options;
char s_artFolder[] = "/tmp/framedemo-XXXXXX";

HGrDevice s_device;
u32 s_drawn;
u32 s_drawCalls;
FrameVec2 s_uiSize;
u32 s_captures;

// Counts drawn frames; the live run asks for the dialog, then ends after the frames asked for.
i32 CounterProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_RENDER_END) {
        ++s_drawn;
        u32 count = 0;
        const FrameCacheCommand *commands = FrameCacheGetCommands(&count);
        s_drawCalls = 0;
        for (u32 i = 0; i < count; ++i) s_drawCalls += commands[i].type == 0;
        s_uiSize = FrameGetScreenSize();
        s_captures = FrameSystemGetState().captureCount;
        FrameDemoInputOnFrame(s_drawn);
        if (!EventIsPlayback()) {
            if (s_drawn == DIALOG_FRAME && !FrameDemoInputEnabled()) {
                const u32 payload = 1;
                EventPost(EventContextGetActive(), 0, FRAMEDEMO_APP_DIALOG, &payload, sizeof(payload));
            }
            if (s_drawn == s_options.frames && !FrameDemoInputInteractive()) EventContextQuit();
        }
    }
    return FrameDefProc(hdr, data, out);
}

void OnQuit(const EventInfo *, const void *) {
    DemoHostStop();
    FrameDemoFreeArt();
    rmdir(s_artFolder);
    s_device = nullptr;
}

void OnStart(const EventInfo *, const void *) {
    // The scripted user's input reaches a shown window only (a windowed device without a display shows its
    // window to the window stand-in alone).
    const bool hidden = !PwHasDisplay() && !(FrameDemoInputEnabled() && !EventIsPlayback());
    if (EventIsPlayback()) EventPlaybackSetUnpaced();
    s_device = DemoHostStart({"framedemo", s_options.width, s_options.height, hidden});
    if (!s_device) {
        EventContextQuit();
        return;
    }
    if (!mkdtemp(s_artFolder) || !FrameDemoWriteArt((std::string(s_artFolder) + "/").c_str()))
        fprintf(stderr, "framedemo: cannot write the art file\n");
    FrameDemoInputStart(s_device);
    if (FrameDemoInputEnabled())
        FrameDemoBuildInputScene();
    else
        FrameDemoBuildScene();
    u32 counter = FrameCreate(0, FRAME_STYLE_HIDDEN, 100, CounterProc, nullptr, nullptr);
    FrameMsgSubscribe(FrameFromId(counter), FRAME_MSG_RENDER_END);
    EventRegisterHandler(EVENT_QUIT, OnQuit, 0);
}

void DemoStartup() {
    if (!s_options.playback.empty()) {
        EventContextCreatePlayback(OnStart, s_options.playback.c_str());
    } else {
        EventSetFrameRateLimit(DEMO_FPS);
        EventContextCreate(OnStart, 0, nullptr,
                           s_options.record.empty() ? nullptr : s_options.record.c_str());
    }
}

void DemoShutdown() {}

int Usage() {
    fprintf(stderr, "usage: framedemo [--frames N] [--record FILE] [--size WIDTHxHEIGHT] [--input-scene]\n"
                    "       framedemo --playback FILE [--input-scene]\n"
                    "       framedemo --interactive\n"
                    "       framedemo --form FILE --print-layout WIDTHxHEIGHT\n");
    return 2;
}

// The forms of the file, each applied to a frame of the layout size whose children carry the control
// names (the form table keeps only their hashes, so the names come from the file itself).
int PrintLayout() {
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, s_options.form.c_str())) {
        fprintf(stderr, "framedemo: cannot read %s\n", DemoHostNarrow(s_options.form.c_str()).c_str());
        HandleClose(profile);
        return 1;
    }
    FrameFormRegisterPart();
    const float width = (float)s_options.layoutWidth, height = (float)s_options.layoutHeight;
    FrameCoreStartup(width, height, 1);
    FrameLoadFormFile(s_options.form.c_str());
    struct Control {
        std::string name;
        u32 id;
    };
    std::vector<Control> controls;
    u32 code = 0;
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar *section = ProfileSectionEnumNext(sections)) {
        const u32 parent = FrameCreate(0, 0, ++code, nullptr, nullptr, nullptr);
        FrameSetPosition(parent, {0, 0}, {width, height});
        HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
        while (const wchar *key = ProfileKeyEnumNext(keys)) {
            if (StrCmpI(key, u"DefSize") == 0) continue;
            controls.push_back({DemoHostNarrow(section) + "." + DemoHostNarrow(key),
                                FrameCreate(parent, 0, ++code, nullptr, nullptr, key)});
        }
        HandleClose(keys);
        FrameApplyForm(parent, section);
    }
    HandleClose(sections);
    HandleClose(profile);
    FrameUpdatePositions();
    for (const Control &c : controls) {
        const FrameRect r = FrameGetFrameRect(c.id);
        printf("%s %g,%g %gx%g\n", c.name.c_str(), r.x0, height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
    }
    FrameCoreShutdown();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i += 2) {
        if (FrameDemoInputOption(argv[i])) {
            --i; // an option without a value
            continue;
        }
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) return Usage();
        if (!strcmp(argv[i], "--frames")) {
            s_options.frames = (u32)strtoul(value, nullptr, 10);
            if (!s_options.frames) return Usage();
        } else if (!strcmp(argv[i], "--size")) {
            if (sscanf(value, "%ux%u", &s_options.width, &s_options.height) != 2 || !s_options.width ||
                !s_options.height || s_options.width > 4096 || s_options.height > 4096)
                return Usage();
        } else if (!strcmp(argv[i], "--record")) {
            s_options.record = DemoHostWide(value);
        } else if (!strcmp(argv[i], "--playback")) {
            s_options.playback = DemoHostWide(value);
        } else if (!strcmp(argv[i], "--form")) {
            s_options.form = DemoHostWide(value);
        } else if (!strcmp(argv[i], "--print-layout")) {
            if (sscanf(value, "%ux%u", &s_options.layoutWidth, &s_options.layoutHeight) != 2 ||
                !s_options.layoutWidth || !s_options.layoutHeight || s_options.layoutWidth > 65535 ||
                s_options.layoutHeight > 65535)
                return Usage();
        } else {
            return Usage();
        }
    }
    LogSinkAdd(DemoHostLogToStderr);
    if (!s_options.form.empty() || s_options.layoutWidth) {
        if (s_options.form.empty() || !s_options.layoutWidth) return Usage();
        return PrintLayout();
    }
    int result = DemoHostRun(DemoStartup, DemoShutdown);
    printf("UI size: %.1f x %.1f\n", s_uiSize.x, s_uiSize.y);
    printf("frames drawn: %u\n", s_drawn);
    printf("draw calls: %u\n", s_drawCalls);
    if (s_captures) printf("captures: %u\n", s_captures);
    return result;
}
