// What the HUD's tests share: the interface tests' world (the software device, the sample art and English
// texts, the preference store), the sample forms, and the HUD bench's stand-in of the game view with its
// recording stand-ins of the modules the HUD calls (tools/hudbench).
#pragma once

#include "engine/controls/ctledit.h"
#include "engine/frame/frint.h"
#include "tests/game/ui/uitestutil.h"
#include "tools/hudbench/hudfake.h"
#include "tools/hudbench/hudhost.h"
#include "tools/uicontent/uicontent.h"

#include <fstream>
#include <string>
#include <vector>

class HudTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        FrameFormRegisterPart();
        LoadForms();
        m_host.Start();
    }
    void TearDown() override {
        m_host.Stop();
        UiTest::TearDown();
        g_frameFormSeam.Register(nullptr);
    }

    // The sample forms, read from a file written once a process.
    static void LoadForms() {
        static TestTempDir s_dir;
        static const std::string s_path = [] {
            const std::string path = s_dir.File("forms.txt");
            const std::vector<u8> bytes = UiContentFormFile();
            std::ofstream(path, std::ios::binary)
                .write((const char *)bytes.data(), (std::streamsize)bytes.size());
            return path;
        }();
        const std::u16string wide(s_path.begin(), s_path.end());
        FrameLoadFormFile(wide.c_str());
    }

    static HudFakeState &State() { return HudFake::State(); }
    static std::vector<std::string> Calls() { return HudFake::Take(); }
    std::vector<std::string> Heard() {
        std::vector<std::string> heard;
        heard.swap(m_host.Heard());
        return heard;
    }

    // A panel of the bench's table at a rectangle of the test screen.
    u32 Open(const std::string &name, FrameRect rect) {
        const u32 id = m_host.Open(name);
        if (id) {
            FrameSetPosition(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
            FrameUpdatePositions();
        }
        return id;
    }

    static void Inject(const std::string &line) {
        std::string error;
        EXPECT_TRUE(HudHost::Inject(line, &error)) << line << ": " << error;
    }
    static void Tick(float seconds) { HudHost::Tick(seconds); }
    // A frame: ticks and renders reach the frames that follow them, then Tick.
    static void Step(float seconds) { HudHost::Step(seconds); }

    // Keys as the keyboard brings them: a press (with its modifiers) and, for a character, the character.
    static void Press(u32 key, u32 modifiers = 0, wchar character = 0) {
        FrameKeyOnDown(key, 0, modifiers);
        if (character) FrameKeyOnChar(FrameCharMsg{character, 0, modifiers});
        FrameKeyOnUp(key, 0, modifiers);
    }
    static void Type(const wchar *text) {
        for (const wchar *c = text; *c; ++c) Press(65, 0, *c); // a letter key the edits do not act on
    }
    static std::string Narrow(const wchar *text) {
        std::string out;
        for (; text && *text; ++text) out += *text < 128 ? (char)*text : '?';
        return out;
    }
    // A left click in the middle of a frame, the pointer moved there first.
    void ClickFrame(u32 frameId) {
        Render();
        const FrameRect rect = FrameGetClientRect(frameId);
        const FrameVec2 point =
            FrameMapPoint(frameId, {(rect.x1 - rect.x0) / 2, (rect.y1 - rect.y0) / 2}, FrameGetRootId());
        const FrameVec2 screen = FrameGetScreenSize();
        FrameMouseEvent evt{5, 0, point.x / screen.x, point.y / screen.y, 0, 0};
        FrameMouseOnMove(evt);
        FrameMouseOnUpdate();
        evt.button = 0;
        evt.buttonState = 1;
        FrameMouseOnDown(evt);
        evt.buttonState = 0;
        FrameMouseOnUp(evt);
    }
    static std::u16string EditText(u32 edit) {
        wchar buffer[256];
        CtlEditGetText(edit, 256, buffer);
        return buffer;
    }

    HudHost m_host;
};
