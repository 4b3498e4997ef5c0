// Helpers of the game start tests: a fixture with the registry and the user's folders in a fresh
// temporary folder, the event pump driven by the test, and tables of the start's seams that record every
// call into a later module and answer as the test chooses.
#pragma once

#include "base/os/exe/exetime.h"
#include "base/os/install/install.h"
#include "base/os/osfolder.h"
#include "base/os/osreg.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/agent/agapi.h"
#include "engine/event/eventtest.h"
#include "engine/sound/sndmain.h"
#include "game/main/maincli.h"
#include "game/main/mainhooks.h"
#include "game/param/paramtest.h"
#include "game/seam/cpsseam.h"
#include "game/seam/mdlseam.h"
#include "platform/registry/pregistry.h"
#include "platform/shell/pshell.h"
#include "tests/engine/agent/agtest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::string MainNarrow(const wchar *text) {
    std::string out(StrUtf8Bytes(text), '\0');
    out.resize(StrToUtf8(out.data(), text, (u32)out.size()));
    return out;
}
inline std::u16string MainWide(const std::string &s) {
    return std::u16string(s.begin(), s.end());
}

// What the recording hooks answer.
struct MainHookAnswers {
    u32 downloadStartup = 1;
    u32 downloadStartContent = 1;
    void (*startContent)() = nullptr; // what the content start does beside answering, as the real one starts
                                      // the file client
    u32 downloadRunSplash = 1;
    u32 gcInit = 1;
    u32 uiStartup = 1;
    u32 prefOffset = 0; // added to every numeric preference, so that the record shows where a field came from
    const wchar *prefEmail = u"pref@example";
    const wchar *prefCharacter = u"Pref Character";
    // The interface's stop makes agent 7 in the game's context, so that the test sees the agents removed.
    bool agentAtStop = false;
};

struct MainHookRecorder {
    static inline std::vector<std::string> calls;
    static inline MainHookAnswers answers;
    static inline GameStartRecord uiRecord;
    // Whether agent 7 still existed when the authentication client stopped (after the agents' removal).
    static inline bool agentAtGcShutdown = false;

    static void Add(const std::string &call) { calls.push_back(call); }
    static std::string N(u32 value) { return std::to_string(value); }

    static const MainDownloadProcs &Download() {
        static const MainDownloadProcs s_table = {
            [](u32 on) { Add("DownloadSetEnabled(" + N(on) + ")"); },
            [] {
                Add("DownloadStartup");
                return answers.downloadStartup;
            },
            [](u32 invalid, u32 image, u32 update, u32 reserved, u32 fqdn) {
                Add("DownloadStartContent(" + N(invalid) + "," + N(image) + "," + N(update) + "," +
                    N(reserved) + "," + N(fqdn) + ")");
                if (answers.startContent) answers.startContent();
                return answers.downloadStartContent;
            },
            [] { Add("DownloadCloseStartWindow"); },
            [] { Add("DownloadShutdown"); },
            [](const wchar *path, u32 uninstall, u32 patch) {
                Add("DownloadRunSplash(" + MainNarrow(path) + "," + N(uninstall) + "," + N(patch) + ")");
                return answers.downloadRunSplash;
            },
        };
        return s_table;
    }
    static const MainPrefProcs &Pref() {
        static const MainPrefProcs s_table = {
            [] { Add("PrefInit"); },
            [](u32 pref) { return 1000 + pref + answers.prefOffset; },
            [](u32 pref) { return 2000 + pref + answers.prefOffset; },
            [](u32 pref) { return pref == 0 ? answers.prefEmail : answers.prefCharacter; },
            [](u32 pref) { return 3000 + pref + answers.prefOffset; },
            [] { Add("PrefFlushLocalNow"); },
        };
        return s_table;
    }
    static const MainGcProcs &Gc() {
        static const MainGcProcs s_table = {
            [](const wchar *address) { Add("GcSetAuthServer(" + MainNarrow(address) + ")"); },
            [](u32 port) {
                Add("GcInit(" + N(port) + ")");
                return answers.gcInit;
            },
            [] {
                Add("GcShutdown");
                agentAtGcShutdown = AgentExists(7);
            },
        };
        return s_table;
    }
    static const MainUiProcs &Ui() {
        static const MainUiProcs s_table = {
            [](const GameStartRecord *record) {
                Add("UiStartup");
                uiRecord = *record;
                return answers.uiStartup;
            },
            [] { Add("UiCreateRoot"); },
            [] {
                Add("UiShutdown");
                if (!answers.agentAtStop) return;
                AgentRegisterDef(1, agtest::Factory);
                AgentSetWorldDims(-1000, -1000, 1000, 1000);
                agtest::CreateMsg agent;
                agent.agent = 7;
                agtest::Create(agent);
            },
            [](u32 fps) { Add("UiSetFrameRateCap(" + N(fps) + ")"); },
        };
        return s_table;
    }
    static const MainDiagProcs &Diag() {
        static const MainDiagProcs s_table = {
            [] {
                Add("DiagGetLogFileName");
                return (const wchar *)u"Diag.log";
            },
            [](const wchar *path) { Add("DiagRunDialog(" + MainNarrow(path) + ")"); },
        };
        return s_table;
    }
    static const GameModelProcs &Model() {
        static const GameModelProcs s_table = [] {
            GameModelProcs table = g_gameModelSeam.Defaults();
            table.modelSetFileCaching = [](u32 on) { Add("ModelSetFileCaching(" + N(on) + ")"); };
            table.modelDisableImpostors = [](u32 on) { Add("ModelDisableImpostors(" + N(on) + ")"); };
            table.modelForceFullDetail = [](u32 on) { Add("ModelForceFullDetail(" + N(on) + ")"); };
            table.modelSystemFlush = [] { Add("ModelSystemFlush"); };
            return table;
        }();
        return s_table;
    }
    static const GameCompositeProcs &Composite() {
        static const GameCompositeProcs s_table = [] {
            GameCompositeProcs table = g_gameCompositeSeam.Defaults();
            table.compositeInitialize = [] { Add("CompositeInitialize"); };
            table.compositeShutdown = [] { Add("CompositeShutdown"); };
            return table;
        }();
        return s_table;
    }
    // Every module the start brings up records; RegisterAll(false) puts every seam back to its defaults.
    static void RegisterAll(bool on) {
        g_mainDownloadSeam.Register(on ? &Download() : nullptr);
        g_mainPrefSeam.Register(on ? &Pref() : nullptr);
        g_mainGcSeam.Register(on ? &Gc() : nullptr);
        g_mainUiSeam.Register(on ? &Ui() : nullptr);
        g_mainDiagSeam.Register(on ? &Diag() : nullptr);
        g_gameModelSeam.Register(on ? &Model() : nullptr);
        g_gameCompositeSeam.Register(on ? &Composite() : nullptr);
    }
    static std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
};

class MainTest : public testing::Test {
protected:
    static constexpr const wchar *REG_FOLDER = u"Software\\Kestrova\\Tarnhollow";

    void SetUp() override {
        // The base folder is set once per process.
        static TestTempDir s_base;
        OsSetBaseFolder(s_base.WidePath().c_str());
        PrSetHiveFile(PR_ROOT_MACHINE, m_dir.File("machine.hive").c_str());
        PrSetHiveFile(PR_ROOT_USER, m_dir.File("user.hive").c_str());
        // The user's documents folder, where the user data folder goes, lies in the temporary folder.
        setenv("HOME", m_dir.Path().c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        unsetenv("XDG_CONFIG_HOME");
        PsSetFolderRoot(PS_FOLDER_PROGRAMS, m_dir.File("applications").c_str());
        PsSetFolderRoot(PS_FOLDER_DESKTOP, m_dir.File("Desktop").c_str());
        InReset();
        ParamTestReset();
        MainCliTestReset();
        EventTestSetManualPump(true);
        EventTestReset();
        ExeTimeTestClockSet(0x10000);
        MainHookRecorder::calls.clear();
        MainHookRecorder::answers = MainHookAnswers();
        MainHookRecorder::agentAtGcShutdown = false;
        MainHookRecorder::RegisterAll(true);
    }
    void TearDown() override {
        if (EventTestContextCount()) {
            EventQuitAll();
            Pass(0);
        }
        EXPECT_EQ(EventTestContextCount(), 0u);
        MainHookRecorder::RegisterAll(false);
        // The sound system as a fresh process has it.
        SndShutdown();
        SndSetDevicePreference(SND_DEVICE_AUTO);
        SndSetAppActive(1);
        EventTestReset();
        EventTestSetManualPump(false);
        ExeTimeTestClockClear();
        ParamTestReset();
        InReset();
        for (u32 f = 0; f < PS_FOLDERS; ++f) PsSetFolderRoot(f, nullptr);
        PrSetHiveFile(PR_ROOT_MACHINE, nullptr);
        PrSetHiveFile(PR_ROOT_USER, nullptr);
    }
    // One call of the pump as worker 1, after the clock moved on.
    u32 Pass(u32 ms) {
        ExeTimeTestClockAdvance(ms);
        return EventIdleProc(ExeTimeGetMs(), 1);
    }
    // Registers the program at a path in the user hive.
    void Register(const std::string &path) {
        OsRegKey key = OsRegCreateKey(OS_REG_USER, REG_FOLDER, OS_REG_WRITE);
        ASSERT_NE(key, nullptr);
        std::u16string wide = MainWide(path);
        OsRegSetString(key, u"Path", wide.c_str());
        OsRegCloseKey(key);
    }
    void WriteFile(const std::string &path) {
        FILE *file = fopen(path.c_str(), "w");
        ASSERT_TRUE(file);
        fputs("x", file);
        fclose(file);
    }

    TestTempDir m_dir;
};
