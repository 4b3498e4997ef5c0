// What the options window's tests share: the game interface fixture on a 1024 x 768 software device, a
// frame that answers the UI state and records the broadcasts the window and its pages send, the string
// files of every interface language (each holding its own name), and the sound system started on recording
// devices of the test's making.
#pragma once

#include "base/os/install/install.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frint.h"
#include "engine/sound/sndmain.h"
#include "game/main/maincli.h"
#include "game/net/cli/gcint.h"
#include "game/ui/options/dlgoptions.h"
#include "game/ui/uigame.h"
#include "game/ui/uilanguage.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "platform/registry/pregistry.h"
#include "tests/engine/sound/sndfake.h"
#include "tests/game/ui/uiseamtestutil.h"
#include "tests/game/ui/uitestutil.h"

#include <string>
#include <vector>

namespace optionstest {

struct Broadcast {
    u32 msg, a, b;
    bool operator==(const Broadcast &) const = default;
};

// The output devices the sound system starts on: recording devices standing for the kit's output and for
// DirectSound's, each with 32 hardware 3-D voices and EAX unless a test says otherwise.
inline SndTestDevice s_kitDevice, s_directDevice;
inline const SndDeviceProcs s_testDevices = {[]() -> SndDevice * { return &s_kitDevice; },
                                             []() -> SndDevice * { return &s_directDevice; }};
// The outside music library's state the page shows.
inline u32 s_libraryState = 0;

// (Re)starts the sound system on the device of a code, whose devices offer voices hardware 3-D voices and
// the EAX level eax.
inline void StartSound(u32 code, u32 voices = 32, u32 eax = 1) {
    SndShutdown();
    for (SndTestDevice *device : {&s_kitDevice, &s_directDevice}) {
        device->Reset();
        device->m_hardware3d = voices;
        device->m_eaxLevel = eax;
    }
    g_sndDeviceSeam.Register(&s_testDevices);
    SndSetDevicePreference(code);
    SndInitialize(1);
}
// The sound system stopped, its options as a fresh process has them.
inline void StopSound() {
    SndShutdown();
    SndResetOptions();
    SndSetMasterVolume(1.0f);
    SndSetDevicePreference(SND_DEVICE_AUTO);
    g_sndDeviceSeam.Register(nullptr);
}

inline std::vector<Broadcast> s_broadcasts;
inline std::vector<std::string> s_calls;
inline i32 s_uiState = UI_STATE_GAME;

inline void Call(const std::string &text) {
    s_calls.push_back(text);
}

inline std::string Num(float value) {
    char text[32];
    snprintf(text, sizeof(text), "%g", value);
    return text;
}

inline i32 StateProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case UI_MSG_UI_GET_STATE: *(i32 *)out = s_uiState; return 1;
    case UI_MSG_GAME_SESSION_RESET: {
        const UiMsgSessionReset &reset = *(const UiMsgSessionReset *)data;
        s_broadcasts.push_back({hdr.msgId, reset.a, reset.b});
        return 1;
    }
    case UI_MSG_CUSTOMIZE_MODE:
    case UI_MSG_CUSTOMIZE_CHANGED: s_broadcasts.push_back({hdr.msgId, *(const u32 *)data, 0}); return 1;
    case UI_MSG_PREF_FLAG_CHANGED: {
        const PrefFlagChanged &change = *(const PrefFlagChanged *)data;
        s_broadcasts.push_back({hdr.msgId, change.pref, change.value});
        return 1;
    }
    default: return FrameCallBaseProc(hdr, data, out);
    }
}

inline const UiSeamFakes &SoundHooks() {
    static UiSeamFakes s_hooks = [] {
        UiSeamFakes h;
        h.sound.artistryGetState = [] { return s_libraryState; };
        h.gameView.gmApiSetCameraFov = [](u32 degrees) {
            Call("GmApiSetCameraFov(" + std::to_string(degrees) + ")");
        };
        h.gameView.gmApiSetCameraRotationSpeed = [](float f) {
            Call("GmApiSetCameraRotationSpeed(" + Num(f) + ")");
        };
        h.mission.missionCliSetAudioLanguage = [](u32 l) {
            Call("MissionCliSetAudioLanguage(" + std::to_string(l) + ")");
        };
        h.mission.missionCliSetTextLanguage = [](u32 l) {
            Call("MissionCliSetTextLanguage(" + std::to_string(l) + ")");
        };
        return h;
    }();
    return s_hooks;
}

class OptionsTest : public UiTest {
protected:
    static constexpr u32 SCREEN_W = 1024, SCREEN_H = 768;

    void SetUp() override {
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, SCREEN_W);
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, SCREEN_H);
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        FrameSetScreenSize(SCREEN_W, SCREEN_H);
        // The install's registry (its territory decides the languages offered).
        PrSetHiveFile(PR_ROOT_MACHINE, m_dir.File("machine.hive").c_str());
        PrSetHiveFile(PR_ROOT_USER, m_dir.File("user.hive").c_str());
        InReset();
        MainCliInitInstall();
        LanguageFiles();
        s_broadcasts.clear();
        s_calls.clear();
        s_uiState = UI_STATE_GAME;
        s_libraryState = 0;
        StartSound(SND_DEVICE_FMOD);
        GcAccount().homeTerritory = 0;
        UiLanguageReset();
        UiLanguageSet(0, LANGUAGE_USE_TEXT, nullptr);
        UiLanguageSet(0, LANGUAGE_USE_AUDIO, nullptr);
        SoundHooks().Register();
        DlgOptionsTestReset();
        m_state = FrameCreate(0, 0, 90, StateProc, nullptr, nullptr);
        for (u32 msg : {UI_MSG_UI_GET_STATE, UI_MSG_GAME_SESSION_RESET, UI_MSG_CUSTOMIZE_MODE,
                        UI_MSG_CUSTOMIZE_CHANGED, UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterMessage(m_state, msg);
        // A stand-in of the root frame "Root", filling the screen.
        // The sample content's forms, which place the window.
        FrameFormRegisterPart();
        const std::vector<u8> forms = UiContentFormFile();
        std::ofstream(m_dir.File("forms.txt"), std::ios::binary)
            .write((const char *)forms.data(), forms.size());
        ASSERT_TRUE(FrameFormReadFile((m_dir.WidePath() + u"forms.txt").c_str()));
        m_root = FrameCreate(0, 0, 91, RootProc, nullptr, u"Root");
        FrameSetPosition(m_root, {0, 0}, {(float)SCREEN_W, (float)SCREEN_H});
        FrameUpdatePositions();
    }
    void TearDown() override {
        DlgOptionsTestReset();
        StopSound();
        UiSeamFakes::Reset();
        UiLanguageReset();
        GcAccount().homeTerritory = 0;
        UiTest::TearDown();
        FrameFormReset();
        g_frameFormSeam.Register(nullptr);
        InReset();
        PrSetHiveFile(PR_ROOT_MACHINE, nullptr);
        PrSetHiveFile(PR_ROOT_USER, nullptr);
    }

    static i32 RootProc(const FrameMsgHdr &hdr, void *data, void *out) {
        return FrameCallBaseProc(hdr, data, out);
    }

    // String files of languages 1..10, each holding its own name.
    void LanguageFiles() {
        for (const UiContentNativeName &native : UiContentNativeNames()) {
            if (!native.language) continue;
            const u32 block = native.textId / kStringsPerFile;
            SetFiles(native.language, block + 1);
            std::vector<std::vector<u8>> records;
            for (u32 i = 0; i <= native.textId % kStringsPerFile; ++i) records.push_back(TestEmptyRecord());
            records.back() = TestPlainRecord(native.name);
            PutFile(native.language, block, records);
        }
    }
    // Whether the language's string file has arrived.
    void SetLanguageReady(u32 language, bool ready) {
        for (const UiContentNativeName &native : UiContentNativeNames())
            if (native.language == language)
                m_files.files[FileName(language, native.textId / kStringsPerFile)].ready = ready;
    }

    // Opens the window as the root's key would: the styles of the variant.
    u32 Open(u32 styles) {
        const u32 window = FrameCreate(m_root, styles, 0, DlgOptionsProc, nullptr, u"Options");
        FrameApplyForm(m_root, u"UiOptions");
        Settle();
        return window;
    }
    // Positions, pending decodes and timers of a pass.
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            Decode();
            FrameUpdatePositions();
            FrameTimerAdvanceAll(0.02f);
        }
    }
    static u32 Pages(u32 window) { return FrameGetChild(window, DLG_OPTIONS_CHILD_PAGES); }

    // The whole screen after one pass.
    std::vector<u32> Picture(const std::string &name) {
        Render();
        std::vector<u32> pixels = ReadPixels(SCREEN_W, SCREEN_H);
        Keep(pixels, name, SCREEN_W, SCREEN_H);
        return pixels;
    }
    static u32 ScreenPixel(const std::vector<u32> &pixels, u32 x, u32 y) {
        return pixels[(SCREEN_H - 1 - y) * SCREEN_W + x] | 0xFF000000;
    }
    // A page of the window alone, under the root at the height of the screen.
    u32 MakePage(FrameProc proc, void *param = nullptr) {
        m_page = FrameCreate(m_root, 0, 5, proc, param, nullptr);
        FrameSetPosition(m_page, {100, 0}, {500, 760});
        Settle();
        return m_page;
    }
    u32 Child(u32 code) const { return FrameGetChild(m_page, code); }
    bool Enabled(u32 code) const { return FrameIsEnabled(Child(code)); }

    // A child's notification to its parent, as the control would send it.
    static void Notify(u32 child, u32 notifyId, u32 value1 = 0) {
        FrameNotifyParent(child, notifyId, value1, 0);
    }

    TestTempDir m_dir;
    u32 m_state = 0, m_root = 0, m_page = 0;
};

} // namespace optionstest
