// A stand-in of the game view for the customisation tests: a frame filling the screen that holds movable
// windows, places each from its window preference (at its home rectangle while the preference keeps its
// default placement), places it again when the preference changes, and answers the customize query with
// its windows.
#pragma once

#include "engine/frame/frame.h"
#include "game/pref/prapi.h"
#include "game/ui/uimsg.h"

#include <vector>

struct FakeViewWindow {
    u32 code, pref, flags;
    FrameRect home; // x0, y0, x1, y1 in the view
    const wchar *title;
    u32 styles = 0;
};

class FakeView {
public:
    static constexpr u32 FIRST_PLACE_CODE = 100;

    // The view with its windows, positioned.
    static u32 Create(const std::vector<FakeViewWindow> &windows) {
        s_windows = windows;
        s_codes.clear();
        s_flags.clear();
        s_prefs.clear();
        for (const FakeViewWindow &w : windows) {
            s_codes.push_back(w.code);
            s_flags.push_back(w.flags);
            s_prefs.push_back(w.pref);
        }
        const FrameVec2 screen = FrameGetScreenSize();
        s_view = FrameCreate(0, 0, 0, Proc, nullptr, nullptr);
        FrameSetPosition(s_view, {0, 0}, screen);
        FrameUpdatePositions();
        return s_view;
    }
    static u32 Window(u32 code) { return FrameGetChild(s_view, code); }
    static FrameRect Rect(u32 code) {
        FrameVec2 position{}, size{};
        FrameGetLayout(Window(code), &position, &size, nullptr, nullptr);
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }

private:
    static void Place(const FakeViewWindow &w) {
        const u32 window = FrameGetChild(s_view, w.code);
        if (!window) return;
        PrefWindow pref{};
        PrefGetWindow(w.pref, &pref);
        if (pref.flags & PREF_WINDOW_DEFAULT_PLACEMENT) {
            FrameSetPosition(window, {w.home.x0, w.home.y0}, {w.home.x1 - w.home.x0, w.home.y1 - w.home.y0});
            return;
        }
        FramePlacement placement{};
        PrefWindowToPosition(pref, &placement);
        FrameSetPlacement(window, &placement);
    }

    // A window takes any size it is offered; it draws nothing of its own.
    static i32 WindowProc(const FrameMsgHdr &hdr, void *data, void *out) {
        switch (hdr.msgId) {
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
            *measure.size = {measure.availWidth, measure.availHeight};
            return 1;
        }
        }
        return FrameDefProc(hdr, data, out);
    }

    static i32 Proc(const FrameMsgHdr &hdr, void *data, void *out) {
        switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            s_view = hdr.frameId;
            FrameRegisterMessage(hdr.frameId, UI_MSG_CUSTOMIZE_QUERY);
            FrameRegisterMessage(hdr.frameId, UI_MSG_PREF_WINDOW_CHANGED);
            for (const FakeViewWindow &w : s_windows) {
                const u32 window = FrameCreate(hdr.frameId, w.styles, w.code, WindowProc, nullptr, nullptr);
                FrameSetTitle(window, TextEncode(8, {TextParamText(7, w.title)}));
                Place(w);
            }
            break;
        case UI_MSG_CUSTOMIZE_QUERY: {
            UiMsgCustomizeQuery &query = *(UiMsgCustomizeQuery *)out;
            query = {hdr.frameId,    (u32)s_windows.size(), s_codes.data(),
                     s_flags.data(), s_prefs.data(),        FIRST_PLACE_CODE};
            return 0;
        }
        case UI_MSG_PREF_WINDOW_CHANGED: {
            const PrefWindowChanged &changed = *(const PrefWindowChanged *)data;
            for (const FakeViewWindow &w : s_windows)
                if (w.pref == changed.pref) Place(w);
            return 0;
        }
        }
        return FrameDefProc(hdr, data, out);
    }

    static inline u32 s_view;
    static inline std::vector<FakeViewWindow> s_windows;
    static inline std::vector<u32> s_codes, s_flags, s_prefs;
};
