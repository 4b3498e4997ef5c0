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
#include "engine/event/eventtest.h"
#include "game/main/maincli.h"
#include "game/main/mainhooks.h"
#include "game/param/paramtest.h"
#include "game/seam/agentseam.h"
#include "game/seam/cpsseam.h"
#include "game/seam/mdlseam.h"
#include "game/seam/sndseam.h"
#include "platform/registry/pregistry.h"
#include "platform/shell/pshell.h"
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
};

struct MainHookRecorder {
    static inline std::vector<std::string> calls;
    static inline MainHookAnswers answers;
    static inline GameStartRecord uiRecord;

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
            [] { Add("GcShutdown"); },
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
            [] { Add("UiShutdown"); },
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
    static const GameAgentProcs &Agent() {
        static const GameAgentProcs s_table = [] {
            GameAgentProcs table = g_gameAgentSeam.Defaults();
            table.agentRemoveAll = [](bool all) { Add("AgentRemoveAll(" + N(all) + ")"); };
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
    static const GameSoundProcs &Sound() {
        static const GameSoundProcs s_table = [] {
            GameSoundProcs table = g_gameSoundSeam.Defaults();
            table.sndSetDevicePreference = [](u32 device) {
                Add("SndSetDevicePreference(" + N(device) + ")");
            };
            table.sndSetGlobalVariable = [](u32 variable, u32 value) {
                char text[64];
                snprintf(text, sizeof(text), "SndSetGlobalVariable(0x%08X,%u)", variable, value);
                Add(text);
            };
            table.sndLoadCategories = [](const wchar *path) {
                Add("SndLoadCategories(" + N(ExtractArchiveFileId(path, nullptr)) + ")");
            };
            table.sndLoadReverbPresets = [](const wchar *path) {
                Add("SndLoadReverbPresets(" + N(ExtractArchiveFileId(path, nullptr)) + ")");
            };
            table.sndInitialize = [](u32 flags) { Add("SndInitialize(" + N(flags) + ")"); };
            table.sndSetAppActive = [](u32 active) { Add("SndSetAppActive(" + N(active) + ")"); };
            table.sndShutdown = [] { Add("SndShutdown"); };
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
        g_gameAgentSeam.Register(on ? &Agent() : nullptr);
        g_gameCompositeSeam.Register(on ? &Composite() : nullptr);
        g_gameSoundSeam.Register(on ? &Sound() : nullptr);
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
        MainHookRecorder::RegisterAll(true);
    }
    void TearDown() override {
        if (EventTestContextCount()) {
            EventQuitAll();
            Pass(0);
        }
        EXPECT_EQ(EventTestContextCount(), 0u);
        MainHookRecorder::RegisterAll(false);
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
