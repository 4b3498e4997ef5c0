// What the interface core's tests share: a fresh default archive, a live event context pumped by the test
// thread on the test clock, the frame core with a frame that answers the UI state and records broadcasts,
// the preference store started, a registry of its own (the install territory), and recording hooks for the
// modules the interface calls into.
#pragma once

#include "base/os/exe/exetime.h"
#include "base/os/install/install.h"
#include "base/os/osreg.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "game/main/maincli.h"
#include "game/net/cli/gcint.h"
#include "game/param/paramtest.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "platform/registry/pregistry.h"
#include "tests/game/ui/uiseamtestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace uitest {

// One message StateProc caught. URL messages fill only the address and leave a and b at 0;
// district counts leave the address empty and put the map id in a and the key in b.
struct Broadcast {
    u32 msg;
    std::string url; // UI_MSG_URL_*: the address
    u32 a = 0, b = 0;
};

// Inline variables are one copy for the whole program, shared by all test files that include this
// header, so what one test records stays until SetUp clears it.
inline std::vector<Broadcast> s_broadcasts;
inline std::vector<std::string> s_calls; // the recording hooks' calls, e.g. "MissionCliSetTextLanguage(2)"
inline i32 s_uiState = 10;               // what the state frame answers; 10 answers nothing
inline u32 s_gameMaster;
inline EventContext *s_context;

inline void Call(const std::string &text) {
    s_calls.push_back(text);
}

// Answers 1 for the messages it handles itself and hands the rest to the base procedure.
inline i32 StateProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case UI_MSG_UI_GET_STATE:
        // With 10 nothing is written to out, yet the message still counts as handled, so the asker
        // keeps whatever value it put there beforehand.
        if (s_uiState != 10) *(i32 *)out = s_uiState;
        return 1;
    case UI_MSG_URL_DECLINED:
    case UI_MSG_URL_LAUNCHED:
        s_broadcasts.push_back({hdr.msgId, ((const UiMsgUrl *)data)->url});
        return 1;
    case UI_MSG_DISTRICT_COUNTS: {
        const auto *counts = (const UiMsgDistrictCounts *)data;
        s_broadcasts.push_back({hdr.msgId, "", counts->mapId, counts->key});
        return 1;
    }
    default: return FrameCallBaseProc(hdr, data, out);
    }
}

// Built once, on the first call. The hooks capture nothing and read the globals when called, so a
// test can change s_gameMaster at any time without registering again. A test that needs more hooks
// copies this set and adds its own.
inline const UiSeamFakes &RecordingHooks() {
    static UiSeamFakes s_hooks = [] {
        UiSeamFakes h;
        h.mission.missionCliSetTextLanguage = [](u32 l) {
            Call("MissionCliSetTextLanguage(" + std::to_string(l) + ")");
        };
        h.mission.missionCliSetAudioLanguage = [](u32 l) {
            Call("MissionCliSetAudioLanguage(" + std::to_string(l) + ")");
        };
        h.mission.missionCliIsGameMaster = [] { return s_gameMaster; };
        h.mission.missionCliGetGameType = [](u32 map, u32) {
            Call("MissionCliGetGameType(" + std::to_string(map) + ")");
            return 3u;
        };
        h.gameView.gmContextCreate = [] { Call("GmContextCreate"); };
        h.gameView.gmContextReset = [] { Call("GmContextReset"); };
        h.gameView.gmContextDestroy = [] { Call("GmContextDestroy"); };
        return h;
    }();
    return s_hooks;
}

inline void OnStart(const EventInfo *, const void *) {
    s_context = EventContextGetActive();
}

class UiTest : public testing::Test {
public:
    // Runs f with the test context's properties in the thread's slot and empties the slot
    // afterwards. It does not restore an earlier value, so calls must not be nested: code after an
    // inner call would run with no context.
    static void InContext(const std::function<void()> &f) {
        PropContextSet(s_context->property);
        f();
        PropContextSet(nullptr);
    }
    // The clock moves first, so the single idle pass already sees the new time.
    static void Pump(u32 ms) {
        ExeTimeTestClockAdvance(ms);
        EventIdleProc(ExeTimeGetMs(), 1);
    }

protected:
    static constexpr u32 START_MS = 0x10000;
    static constexpr const wchar *REG_FOLDER = u"Software\\Kestrova\\Tarnhollow";

    void SetUp() override {
        static u32 s_serial;
        // The static serial gives each test of a run its own archive name: ui1.dat, then ui2.dat.
        std::string path = m_dir.File("ui" + std::to_string(++s_serial) + ".dat");
        std::u16string wide(path.begin(), path.end());
        u32 error = 0;
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        PrSetHiveFile(PR_ROOT_MACHINE, m_dir.File("machine.hive").c_str());
        PrSetHiveFile(PR_ROOT_USER, m_dir.File("user.hive").c_str());
        InReset();
        MainCliInitInstall();
        ParamTestReset();
        // Manual pumping and the test clock must be in place before the context is created, since
        // its events are to run only when this thread calls EventIdleProc.
        EventTestSetManualPump(true);
        EventTestReset();
        ExeTimeTestClockSet(START_MS);
        // Cleared so that the assertion below proves OnStart ran in this test; a pointer left by
        // the previous test would pass it too.
        s_context = nullptr;
        EventContextCreate(OnStart, 0, nullptr, nullptr);
        EventIdleProc(ExeTimeGetMs(), 1);
        ASSERT_TRUE(s_context);
        FrameCoreStartup(800, 600, 1);
        const u32 frame = FrameCreate(0, 0, 1, StateProc, nullptr, nullptr);
        // These are the four messages StateProc has a case for; a new case there needs its message
        // here as well.
        for (u32 msg : {UI_MSG_UI_GET_STATE, UI_MSG_URL_DECLINED, UI_MSG_URL_LAUNCHED, UI_MSG_DISTRICT_COUNTS})
            FrameRegisterMessage(frame, msg);
        s_broadcasts.clear();
        s_calls.clear();
        s_uiState = 10;
        s_gameMaster = 0;
        GcAccount().homeTerritory = 0;
        // The hooks are in place before PrefInit runs, and s_calls was emptied earlier, so calls
        // made while the preferences start remain on record.
        RecordingHooks().Register();
        PrefTestReset();
        InContext([] { PrefInit(); });
    }

    void TearDown() override {
        UiSeamFakes::Reset();
        PrefTestReset();
        FrameCoreShutdown();
        // The fonts and text styles a start defined live as long as the program: the next test defines its own.
        FrameTextReset();
        // A test may have ended its contexts already. Otherwise the quit needs one more idle pass
        // to be carried out before the event module is reset.
        if (EventTestContextCount()) {
            EventQuitAll();
            EventIdleProc(ExeTimeGetMs(), 1);
        }
        EventTestReset();
        EventTestSetManualPump(false);
        ExeTimeTestClockClear();
        // The default is taken away before the handle is closed, so it never names a closed
        // archive. The wait that follows lets the file finish closing before m_dir is destroyed
        // with the fixture.
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        ExeFileWaitAllClosed();
        InReset();
        PrSetHiveFile(PR_ROOT_MACHINE, nullptr);
        PrSetHiveFile(PR_ROOT_USER, nullptr);
        GcAccount().homeTerritory = 0;
    }

    // Writes to the user root, which SetUp points at this test's own hive file, so call it only
    // after SetUp. A failed ASSERT leaves just this helper; the test itself goes on, marked as
    // failed.
    static void SetInstallTerritory(u32 territory) {
        OsRegKey key = OsRegCreateKey(OS_REG_USER, REG_FOLDER, OS_REG_WRITE);
        ASSERT_NE(key, nullptr);
        OsRegSetDword(key, u"Territory", territory);
        OsRegCloseKey(key);
    }

    TestTempDir m_dir;
    HArchive m_archive = nullptr;
};

} // namespace uitest
