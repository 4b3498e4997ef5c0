// The sound tests' fixture: the stand-in cache and the recording device registered, the executive's test
// clock, the log read back, and the sound system stopped and its options put back after each test.
#pragma once

#include "base/os/exe/exetime.h"
#include "base/rtl/log.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndutility.h"
#include "tests/engine/sound/sndfake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SndTestFixture : public testing::Test {
protected:
    void SetUp() override {
        m_log = LogQueueCreate(0);
        ExeTimeTestClockSet(0x10000000);
        SndFakeCacheRegister();
        SndTestDeviceRegister(&m_device);
        SndSetTypeVolume(SND_TYPE_BACKGROUND, 1.0f);
        SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
        SndSetTypeVolume(SND_TYPE_UI, 1.0f);
        SndSetTypeVolume(SND_TYPE_MUSIC, 1.0f);
        SndSetTypeVolume(SND_TYPE_DIALOG, 1.0f);
        SndFakeResetCounts();
    }
    void TearDown() override {
        SndShutdown();
        // Options back as a fresh process has them (nothing re-starts while sound is off).
        SndResetOptions();
        SndSetMasterVolume(1.0f);
        SndSetAppActive(1);
        SndSetDevicePreference(SND_DEVICE_AUTO);
        SndSetListener({1.0e6f, 0, 0}, {0, 1, 0});
        SndSetListener({0, 0, 0}, {0, 1, 0});
        SndFakeCacheUnregister();
        SndTestDeviceRegister(nullptr);
        ExeTimeTestClockClear();
        LogQueueDestroy(m_log);
        EXPECT_EQ(m_device.m_liveVoices, 0u) << "voices left on the test device";
    }
    // Starts the sound system on a device code, its faders settled.
    void Start(u32 code) {
        SndSetDevicePreference(code);
        SndInitialize(1);
        SndUpdate();
    }
    // Advances the clock by ms in frame steps of at most 200 ms, the listener set before each.
    void Step(u32 ms) {
        do {
            const u32 step = ms < 200 ? ms : 200;
            ExeTimeTestClockAdvance(step);
            const SndListener listener = SndGetListener();
            SndSetListener(listener.position, listener.facing);
            SndUpdate();
            ms -= step;
        } while (ms);
    }
    // The lines the test logged so far that contain text.
    std::vector<std::u16string> Logged(const std::u16string &text) {
        u32 severity;
        while (const wchar *line = LogQueueRead(m_log, &severity)) m_lines.push_back(line);
        std::vector<std::u16string> found;
        for (const std::u16string &line : m_lines)
            if (line.find(text) != std::u16string::npos) found.push_back(line);
        return found;
    }
    // The instance behind a handle (null when it has none).
    static CSound *InstanceOf(HSound handle) {
        auto *object = (CSoundHandle *)HandleGetObject(handle, SND_HANDLE_ACCESS_KEY);
        return object ? object->m_instance : nullptr;
    }

    SndTestDevice m_device;
    LogQueue *m_log = nullptr;
    std::vector<std::u16string> m_lines;
};
