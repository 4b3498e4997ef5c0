// Shared fixture of the input-layer tests: an 800 x 600 UI screen, the input hooks and the render cache's
// draw order registered, a recording frame procedure with per-frame behaviour, and the input events handed
// to the frame system's handlers as the event system would.
#pragma once

#include "base/os/exe/exetime.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "engine/event/evint.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace frinput {

struct Msg {
    u32 frameId;
    u32 msgId;
    FrameMouseMsg mouse;     // for mouse messages
    FrameKeyMsg key;         // for key messages
    unsigned_ptr value;      // small-value messages (hover, focus, drag enter)
    FrameNonclientMsg nc;    // FRAME_MSG_NONCLIENT
    FrameDragSourceMsg drag; // drag source messages
};

inline std::vector<Msg> g_msgs;
inline std::map<u32, std::function<i32(const FrameMsgHdr &, void *, void *)>> g_behaviour;
inline std::vector<std::string> g_logLines;

inline i32 Proc(const FrameMsgHdr &hdr, void *data, void *out) {
    Msg m{};
    m.frameId = hdr.frameId;
    m.msgId = hdr.msgId;
    switch (hdr.msgId) {
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_UP:
    case FRAME_MSG_MOUSE_WHEEL:
    case FRAME_MSG_MOUSE_DELTA: m.mouse = *(FrameMouseMsg *)data; break;
    case FRAME_MSG_KEY_DOWN:
    case FRAME_MSG_KEY_UP: m.key = *(FrameKeyMsg *)data; break;
    case FRAME_MSG_CHAR: m.value = ((FrameCharMsg *)data)->character; break;
    case FRAME_MSG_MOUSE_HOVER:
    case FRAME_MSG_KEY_FOCUS:
    case FRAME_MSG_DRAG_ENTER: m.value = (unsigned_ptr)data; break;
    case FRAME_MSG_NONCLIENT: m.nc = *(FrameNonclientMsg *)data; break;
    case FRAME_MSG_DRAG_END:
    case FRAME_MSG_DRAG_MOVE: m.drag = *(FrameDragSourceMsg *)data; break;
    default: break;
    }
    bool record = hdr.msgId != FRAME_MSG_HIT_TEST && hdr.msgId != FRAME_MSG_NC_HIT_TEST &&
                  hdr.msgId != FRAME_MSG_GAMEPAD_FOCUS && hdr.msgId != FRAME_MSG_NOTIFY_SELF &&
                  hdr.msgId != FRAME_MSG_NOTIFY && hdr.msgId < FRAME_MSG_EX;
    if (record) g_msgs.push_back(m);
    auto it = g_behaviour.find(hdr.frameId);
    if (it != g_behaviour.end()) {
        if (i32 r = it->second(hdr, data, out)) return r;
    }
    if (hdr.msgId == FRAME_MSG_ADD_CONTENT) return 1; // no default content: nothing to draw
    return FrameDefProc(hdr, data, out);
}

// Shuts down the frame system started on the event context given, ends the contexts and lets one pass of
// 20 ms run their ends: the start of the teardown of a test that started the frame system on a context of
// its own (ResetFrameSystemSeams follows).
inline void StopFrameSystem(EventContext *context) {
    PropContextSet(context->property);
    FrameSystemShutdown();
    PropContextSet(nullptr);
    EventQuitAll();
    ExeTimeTestClockAdvance(20);
    EventIdleProc(ExeTimeGetMs(), 1);
}

// Puts back the defaults of every seam FrameSystemInit registers, and the input layers' state: the end of a
// test that started the frame system on an event context of its own.
inline void ResetFrameSystemSeams() {
    FrameInputReset();
    g_frameCacheSeam.Register(nullptr);
    g_frameContentSeam.Register(nullptr);
    g_frameTimerSeam.Register(nullptr);
    g_frameInputSeam.Register(nullptr);
    g_frameMouseSeam.Register(nullptr);
    g_frameKeySeam.Register(nullptr);
    g_frameGamepadSeam.Register(nullptr);
    g_frameNonClientSeam.Register(nullptr);
    g_frameCursorSeam.Register(nullptr);
    g_frameCursorPartSeam.Register(nullptr);
    g_frameFormSeam.Register(nullptr);
    g_frameTextStyleSeam.Register(nullptr);
    g_frameFontSeam.Register(nullptr);
}

inline void LogSink(u32, const wchar *text) {
    std::string line;
    for (const wchar *p = text; *p; ++p) line += (char)*p;
    g_logLines.push_back(line);
}

class InputTest : public testing::Test {
protected:
    void SetUp() override {
        g_msgs.clear();
        g_behaviour.clear();
        g_logLines.clear();
        FrameCacheRegister(); // the draw order the hit tests walk
        FrameInputRegisterHooks();
        FrameCoreStartup(800, 600, 1);
        LogSinkAdd(LogSink);
    }
    void TearDown() override {
        LogSinkRemove(LogSink);
        FrameCoreShutdown();
        FrameInputReset();
        g_frameCacheSeam.Register(nullptr);
        g_frameInputSeam.Register(nullptr);
        g_frameMouseSeam.Register(nullptr);
        g_frameKeySeam.Register(nullptr);
        g_frameGamepadSeam.Register(nullptr);
        g_frameNonClientSeam.Register(nullptr);
        g_behaviour.clear();
    }

    // A frame at (x, y) of size (w, h) under the parent (0: the root), positioned at once.
    u32 Make(u32 parent, float x, float y, float w, float h, u32 styles = 0) {
        u32 id = FrameCreate(parent, styles, 0, Proc, nullptr, nullptr);
        FrameSetPosition(id, {x, y}, {w, h});
        FrameUpdatePositions();
        return id;
    }

    static void Event(u32 id, const void *data, u32 bytes) {
        int handled = 0;
        EventInfo info{0, id, bytes, &handled, nullptr};
        switch (id) {
        case EVENT_MOUSE_DOWN: FrameMouseOnDown(&info, data); break;
        case EVENT_MOUSE_UP: FrameMouseOnUp(&info, data); break;
        case EVENT_MOUSE_MOVE: FrameMouseOnMove(&info, data); break;
        case EVENT_MOUSE_WHEEL: FrameMouseOnWheel(&info, data); break;
        case EVENT_MOUSE_DELTA: FrameMouseOnDelta(&info, data); break;
        case EVENT_MOUSE_LEAVE: FrameMouseOnLeave(&info, data); break;
        case EVENT_KEY_DOWN: FrameKeyOnDown(&info, data); break;
        case EVENT_KEY_UP: FrameKeyOnUp(&info, data); break;
        case EVENT_CHAR: FrameKeyOnChar(&info, data); break;
        case EVENT_GAMEPAD_DOWN: FrameGamepadOnButtonDown(&info, data); break;
        case EVENT_GAMEPAD_UP: FrameGamepadOnButtonUp(&info, data); break;
        case EVENT_GAMEPAD_STATE: FrameGamepadOnState(&info, data); break;
        case EVENT_IME_CANDIDATES: FrameKeyOnImeCandidates(&info, data); break;
        case EVENT_IME_CANDIDATES_OPEN: FrameKeyOnImeCandidatesOpen(&info, data); break;
        case EVENT_IME_READING: FrameKeyOnImeReading(&info, data); break;
        case EVENT_IME_COMPOSITION: FrameKeyOnImeComposition(&info, data); break;
        case EVENT_IME_STATE: FrameOnImeState(&info, data); break;
        default: FAIL() << "event " << id;
        }
    }
    // Mouse events at a UI position (x, y); buttons: held after the event.
    static void Mouse(u32 id, u32 button, float x, float y, u32 buttons, u32 doubleClick = 0) {
        FrameMouseEvent evt{button, doubleClick, x / 800.0f, y / 600.0f, buttons, 0};
        Event(id, &evt, sizeof(evt));
    }
    static void Down(u32 button, float x, float y, u32 buttons) {
        Mouse(EVENT_MOUSE_DOWN, button, x, y, buttons);
    }
    static void Up(u32 button, float x, float y, u32 buttons) {
        Mouse(EVENT_MOUSE_UP, button, x, y, buttons);
    }
    static void Move(float x, float y, u32 buttons = 0) { Mouse(EVENT_MOUSE_MOVE, 5, x, y, buttons); }
    static void Key(u32 id, u32 key, u32 flags = 0, u32 modifiers = 0) {
        u32 words[3] = {key, flags, modifiers};
        Event(id, words, sizeof(words));
    }
    static void KeyDown(u32 key, u32 modifiers = 0, u32 repeat = 0) {
        Key(EVENT_KEY_DOWN, key, repeat, modifiers);
    }
    static void KeyUp(u32 key, u32 modifiers = 0) { Key(EVENT_KEY_UP, key, 0, modifiers); }
    static void Pad(u32 id, u32 button) {
        u32 words[2] = {0, button};
        Event(id, words, sizeof(words));
    }

    static std::vector<Msg> Of(u32 msgId) {
        std::vector<Msg> out;
        for (const Msg &m : g_msgs)
            if (m.msgId == msgId) out.push_back(m);
        return out;
    }
    static std::vector<Msg> Of(u32 msgId, u32 frameId) {
        std::vector<Msg> out;
        for (const Msg &m : g_msgs)
            if (m.msgId == msgId && m.frameId == frameId) out.push_back(m);
        return out;
    }
    static constexpr float OUT = std::numeric_limits<float>::infinity();
};

} // namespace frinput
