#include "game/main/maincli.h"

#include "base/os/exe/errdump/edreport.h"
#include "base/os/exe/exeio.h"
#include "base/os/install/install.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapseam.h"
#include "engine/sound/sndmain.h"
#include "game/const/consttext.h"
#include "game/main/maininst.h"
#include "game/main/mainsys.h"
#include "game/param/param.h"
#include "net/filecli/fcapi.h"
#include "net/filecli/fcsrv.h"
#include "platform/window/pwtest.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/game/main/maintestutil.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <mutex>
#include <unistd.h>

namespace maincli_test {

namespace {

using Calls = std::vector<std::string>;

TEST(GameMain, RegistersItsStartAndStopWithTheProgramEntry) {
    ASSERT_FALSE(g_programGameSeam.IsRegistered());
    GameRegisterWithProgram();
    EXPECT_EQ(g_programGameSeam.Get()->startup, &GameStartup);
    EXPECT_EQ(g_programGameSeam.Get()->shutdown, &GameShutdown);
    // The map asks the game's event contexts whether they play recorded events back.
    EXPECT_EQ(g_mapEventSeam.Get()->isPlayback, &EventIsPlayback);
    g_programGameSeam.Register(nullptr);
    g_mapEventSeam.Register(nullptr);
}

TEST(GameMain, TheStartRecordKeepsItsLayout) {
    EXPECT_EQ(sizeof(GameStartRecord), 1136u);
    EXPECT_EQ(offsetof(GameStartRecord, soundOptimizeStereo), 4u);
    EXPECT_EQ(offsetof(GameStartRecord, email), 8u);
    EXPECT_EQ(offsetof(GameStartRecord, keysHeld), 520u);
    EXPECT_EQ(offsetof(GameStartRecord, soundHardware3d), 532u);
    EXPECT_EQ(offsetof(GameStartRecord, password), 536u);
    EXPECT_EQ(offsetof(GameStartRecord, securityCharacterName), 1048u);
    EXPECT_EQ(offsetof(GameStartRecord, reflections), 1088u);
    EXPECT_EQ(offsetof(GameStartRecord, volMaster), 1108u);
    EXPECT_EQ(offsetof(GameStartRecord, soundQuality), 1132u);
}

TEST(GameMain, TheSeedsOfAFixedFileTime) {
    // 2021-03-04 00:05 UTC: lo 0x04A25E00, hi 0x01D7108A; a = ~hi ^ lo, b = (hi << 22 | lo >> 10) ^ ~lo.
    const u32 a = 0xFA8AB175, b = 0xD9DC8968;
    u32 w, z;
    MainCliComputeSeeds(0x01D7108A04A25E00ull, &w, &z);
    EXPECT_EQ(w, HashBytes(&b, 4));
    EXPECT_EQ(z, HashBytes(&a, 4));
}

class MainCliTest : public MainTest {
protected:
    void TearDown() override {
        if (EventTestContextCount()) {
            EventQuitAll();
            Pass(17);
        }
        if (m_started) GameShutdown();
        MainTest::TearDown();
    }
    void Start(const wchar *cmdLine) {
        ParamTestParse(cmdLine);
        m_started = true;
        GameStartup();
    }
    // The calls of the start callback, once the context ran its first pass. The callback limits the
    // passes to 60 a second by the real clock; the test takes the limit away again so that its passes run
    // when it says.
    Calls StartCallback() {
        MainHookRecorder::Take();
        Pass(0);
        EXPECT_EQ(EventTestGetFrameRateLimit(), 60u);
        EventSetFrameRateLimit(0);
        return MainHookRecorder::Take();
    }
    // Ends a start within a test: quit, stop, and everything back for the next one.
    void Finish() {
        if (EventTestContextCount()) {
            EventQuitAll();
            Pass(17);
        }
        GameShutdown();
        m_started = false;
        EventTestReset();
        InReset();
        ParamTestReset();
        MainCliTestReset();
        MainHookRecorder::Take();
    }

    bool m_started = false;
};

std::vector<std::string> s_soundLines;
void SoundLines(u32, const wchar *text) {
    std::string line;
    for (const wchar *p = text; *p; ++p) line += (char)*p;
    if (line.rfind("Sound: ", 0) == 0) s_soundLines.push_back(line);
}

std::vector<std::string> s_displayLines;
void DisplayLines(u32, const wchar *text) {
    std::string line;
    for (const wchar *p = text; *p; ++p) line += (char)*p;
    if (line.find("display") != std::string::npos) s_displayLines.push_back(line);
}

// A display that does not open: the start says once that the program runs headless; without $DISPLAY it
// says nothing (whoever unset it said why).
TEST_F(MainCliTest, ADisplayThatDoesNotOpenIsSaidOnce) {
    const char *saved = getenv("DISPLAY");
    const std::string savedDisplay = saved ? saved : "";
    for (const char *display : {":987654", ""}) {
        s_displayLines.clear();
        PwTestResetBackend();
        setenv("DISPLAY", display, 1);
        LogSinkAdd(DisplayLines);
        Start(u"-exit");
        LogSinkRemove(DisplayLines);
        Finish();
        if (*display)
            EXPECT_EQ(s_displayLines, std::vector<std::string>{
                                          "Game: the display :987654 does not open: no window, the program "
                                          "runs headless"});
        else
            EXPECT_TRUE(s_displayLines.empty());
    }
    if (saved)
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    PwTestResetBackend();
}

// The program's entry as main runs it: the game registers its start and stop, the start makes the
// executable's folder current, and with -exit the run loop ends at once.
TEST_F(MainCliTest, TheProgramEntryRunsTheStartAndStopAndEndsOnExit) {
    ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    std::string exeFolder(exe);
    exeFolder.erase(exeFolder.rfind('/'));

    ParamTestParse(u"-exit");
    GameRegisterWithProgram();
    EXPECT_EQ(ProgramMain(), 0);
    g_programGameSeam.Register(nullptr);
    g_mapEventSeam.Register(nullptr);

    char current[PATH_MAX] = {};
    ASSERT_NE(getcwd(current, sizeof(current)), nullptr);
    EXPECT_EQ(current, exeFolder);
    EXPECT_TRUE(MainHookRecorder::Take().empty());
}

const Calls s_normalStart = {
    "ModelSetFileCaching(1)",
    "DownloadStartContent(1,0,0,0,0)",
    "CompositeInitialize",
    "GcInit(6112)",
    "UiStartup",
    "UiCreateRoot",
    "DownloadCloseStartWindow",
};

TEST_F(MainCliTest, TheNormalStartRoad) {
    u32 requests = EventTestShutdownRequests();
    MainHookRecorder::answers.agentAtStop = true;
    Start(u"-authsrv auth.example:6112 -email cmd@example -password secret -mute");
    EXPECT_EQ(MainHookRecorder::Take(), (Calls{"GcSetAuthServer(auth.example:6112)", "DownloadSetEnabled(1)",
                                               "DownloadStartup", "PrefInit"}));
    EXPECT_EQ(EventTestContextCount(), 1u);
    // The crash dialog and the installation took their texts from the fallback texts.
    for (u32 i = 0; i < ERR_DIALOG_TEXTS; ++i)
        EXPECT_STREQ(ErrGetDialogText(i), ConstTextEmbGet(CONST_TEXTEMB_CRASH_FIRST + i));
    for (u32 i = 0; i < IN_STRINGS; ++i)
        EXPECT_STREQ(InStrGet(i), ConstTextEmbGet(CONST_TEXTEMB_INSTALL_FIRST + i));
    // The password left the parameters for the record.
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_PASSWORD)), u"");

    s_soundLines.clear();
    LogSinkAdd(SoundLines);
    EXPECT_EQ(StartCallback(), s_normalStart);
    LogSinkRemove(SoundLines);
    // The sound system read its categories and reverb presets from their archive files (none here) and
    // started on the device the flags chose.
    EXPECT_EQ(s_soundLines, (Calls{"Sound: Failed to load category init file 0x02ac58",
                                   "Sound: Failed to load eax init file 0x02ac57"}));
    EXPECT_FALSE(SndIsOff());
    EXPECT_EQ(SndGetDeviceCode(), SND_DEVICE_MUTE);
    EXPECT_EQ(std::u16string(MainHookRecorder::uiRecord.password), u"secret");
    EXPECT_EQ(std::u16string(MainHookRecorder::uiRecord.email), u"cmd@example");

    // Each frame tick caps the interface at 60 while it is in the background.
    Pass(16);
    EXPECT_EQ(MainHookRecorder::Take(), (Calls{"UiSetFrameRateCap(60)"}));

    // Quit: the sub-systems stop in order; the context ends and asks the executive to shut down.
    EventQuitAll();
    Pass(17);
    EXPECT_EQ(MainHookRecorder::Take(), (Calls{"PrefFlushLocalNow", "UiShutdown", "GcShutdown",
                                               "CompositeShutdown", "ModelSystemFlush"}));
    // The agents were removed after the interface stopped, before the authentication client did; the sound
    // system stopped last.
    EXPECT_FALSE(MainHookRecorder::agentAtGcShutdown);
    EXPECT_TRUE(SndIsOff());
    EXPECT_EQ(EventTestContextCount(), 0u);
    EXPECT_GT(EventTestShutdownRequests(), requests);
    GameShutdown();
    m_started = false;
    EXPECT_EQ(MainHookRecorder::Take(), (Calls{"DownloadShutdown"}));
}

TEST_F(MainCliTest, ExitEndsRightAfterTheParse) {
    u32 requests = EventTestShutdownRequests();
    Start(u"-exit -authsrv auth.example");
    EXPECT_TRUE(MainHookRecorder::Take().empty());
    EXPECT_EQ(EventTestContextCount(), 0u);
    EXPECT_EQ(EventTestShutdownRequests(), requests + 1);
    EXPECT_EQ(IInStrGetLocalizedGameName()[0], 0); // the installation was never set up
    GameShutdown();
    m_started = false;
    EXPECT_TRUE(MainHookRecorder::Take().empty()); // the download layer never started
}

TEST_F(MainCliTest, DiagRunsTheDiagnosticsAndEnds) {
    Start(u"-diag");
    std::string logPath = m_dir.File("Documents/Tarnhollow/Diag.log");
    EXPECT_EQ(MainHookRecorder::Take(), (Calls{"DiagGetLogFileName", "DiagRunDialog(" + logPath + ")"}));
    EXPECT_EQ(EventTestContextCount(), 0u);
}

TEST_F(MainCliTest, AnInstallCheckThatStopsEndsTheStart) {
    Register(m_dir.File("registered/tarnhollow"));
    InSetRunningProgramPath(MainWide(m_dir.File("elsewhere/tarnhollow")).c_str());
    MainHookRecorder::answers.downloadRunSplash = 3;
    Start(u"");
    EXPECT_EQ(MainHookRecorder::Take(),
              (Calls{"DownloadRunSplash(" + m_dir.File("registered/tarnhollow") + ",0,0)"}));
    EXPECT_EQ(EventTestContextCount(), 0u);
}

TEST_F(MainCliTest, ADownloadStartThatFailsEndsTheStartAndIsStoppedAtTheEnd) {
    MainHookRecorder::answers.downloadStartup = 0;
    Start(u"");
    EXPECT_EQ(MainHookRecorder::Take(), (Calls{"DownloadSetEnabled(1)", "DownloadStartup"}));
    EXPECT_EQ(EventTestContextCount(), 0u);
    GameShutdown();
    m_started = false;
    EXPECT_EQ(MainHookRecorder::Take(), (Calls{"DownloadShutdown"}));
}

TEST_F(MainCliTest, FailuresOfTheStartCallback) {
    struct Case {
        u32 content, gc, ui;
        Calls calls;
        bool quits;
    } cases[] = {
        {0, 1, 1, {"ModelSetFileCaching(1)", "DownloadStartContent(1,0,0,0,0)"}, true},
        {1,
         0,
         1,
         {"ModelSetFileCaching(1)", "DownloadStartContent(1,0,0,0,0)", "CompositeInitialize", "GcInit(6112)"},
         true},
        // A failed interface start ends the context itself.
        {1,
         1,
         0,
         {"ModelSetFileCaching(1)", "DownloadStartContent(1,0,0,0,0)", "CompositeInitialize", "GcInit(6112)",
          "UiStartup"},
         false},
    };
    for (const Case &c : cases) {
        MainHookRecorder::answers.downloadStartContent = c.content;
        MainHookRecorder::answers.gcInit = c.gc;
        MainHookRecorder::answers.uiStartup = c.ui;
        Start(u"");
        EXPECT_EQ(StartCallback(), c.calls);
        Pass(17);
        EXPECT_EQ(EventTestContextCount(), c.quits ? 0u : 1u);
        Finish();
    }
}

// The port the file client took at its start, its saved switch to the other port when the archive holds
// one, is the port the start hands the authentication client (which connects on it).
ExeArchive *s_contentArchive;

TEST_F(MainCliTest, TheFileClientsSavedPortReachesTheAuthenticationClient) {
    // The threads the archive and the file client make inherit the quit signals blocked, as the program's
    // do (its start blocks them before any other thread exists), so that a later test's signal finds its
    // handler.
    sigset_t quitSignals, previousMask;
    sigemptyset(&quitSignals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&quitSignals, signal);
    pthread_sigmask(SIG_BLOCK, &quitSignals, &previousMask);
    // The file client's look-ups answer from a host map that lists no address: nothing leaves the machine.
    const std::string hosts = m_dir.File("hosts");
    FILE *map = fopen(hosts.c_str(), "w");
    ASSERT_TRUE(map);
    for (int i = 1; i <= 12; ++i) fprintf(map, "File%d.files.test -\n", i);
    fclose(map);
    setenv("TN_HOSTS", hosts.c_str(), 1);
    setenv("TN_HOST_DNS_SERVICE", "files.test", 1);
    struct Case {
        bool saved;
        const char *gcInit;
    } cases[] = {{true, "GcInit(80)"}, {false, "GcInit(6112)"}};
    for (const Case &c : cases) {
        const std::u16string path = MainWide(m_dir.File(c.saved ? "saved.dat" : "plain.dat"));
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(archive);
        s_contentArchive = ExeFileObjectGetArchive(FileGetArchiveObject(archive));
        if (c.saved) {
            // The port profile as the file client writes it after switching to its other port.
            HProfile profile = ProfileCreate();
            ProfileSetUnsigned(profile, u"File", u"ClientPort", FILESRV_DEFAULT_PORT_ALT, 0);
            TArray<wchar> text;
            ProfileFormatText(profile, &text);
            HandleClose(profile);
            ArchiveOpenFile *file = nullptr;
            ExeArchiveWriteStream(s_contentArchive, FILESRV_PORT_PROFILE_FILE_ID, 0, text.Ptr(), text.Bytes(),
                                  0, &file);
            ExeArchiveCloseStream(s_contentArchive, &file);
        }
        // The content start starts the file client, as the download layer's does.
        MainHookRecorder::answers.startContent = [] { FileCliStartup(s_contentArchive, false); };
        Start(u"");
        const Calls calls = StartCallback();
        Finish();
        FileCliShutdown();
        HandleClose(archive);
        ExeFileWaitAllClosed();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.gcInit), calls.end()) << c.gcInit;
    }
    unsetenv("TN_HOSTS");
    unsetenv("TN_HOST_DNS_SERVICE");
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

TEST_F(MainCliTest, FlagsReachTheContentStartAndTheModels) {
    Start(u"-image -repair -fqdn -nofqdn -lodfull");
    Calls calls = StartCallback();
    EXPECT_EQ(calls[1], "DownloadStartContent(1,1,1,0,1)");
    Calls tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail,
              (Calls{"ModelForceFullDetail(1)", "ModelDisableImpostors(1)", "DownloadCloseStartWindow"}));
}

// The device preference and the variables the sound system started with. No output device exists here, so
// every choice but the mute device leaves the sound off.
TEST_F(MainCliTest, TheFirstSoundFlagDecides) {
    struct Case {
        const wchar *line;
        u32 device;
        bool asio, winmm, fastBuffer;
    } cases[] = {
        {u"", SND_DEVICE_AUTO, false, false, false},
        {u"-sndfastbuf -dsound -nosound -mute", SND_DEVICE_NONE, false, false, false},
        {u"-dsound -mute", SND_DEVICE_MUTE, false, false, false},
        {u"-sndasio -dsound", SND_DEVICE_DSOUND, false, false, false},
        {u"-sndwinmm -sndasio", SND_DEVICE_FMOD, true, false, false},
        {u"-sndfastbuf -sndwinmm", SND_DEVICE_FMOD, false, true, false},
        {u"-sndfastbuf", SND_DEVICE_AUTO, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(MainNarrow(c.line));
        Start(c.line);
        StartCallback();
        EXPECT_EQ(SndGetDevicePreference(), c.device);
        EXPECT_EQ(SndGetGlobalVariable(SND_VAR_ASIO), c.asio ? 1 : 0);
        EXPECT_EQ(SndGetGlobalVariable(SND_VAR_WINMM), c.winmm ? 1 : 0);
        EXPECT_EQ(SndGetGlobalVariable(SND_VAR_FAST_BUFFER), c.fastBuffer ? 1 : 0);
        EXPECT_EQ(SndIsOff(), c.device != SND_DEVICE_MUTE);
        Finish();
        EXPECT_TRUE(SndIsOff());
        SndSetDevicePreference(SND_DEVICE_AUTO);
    }
}

TEST_F(MainCliTest, TheRecordTakesParametersFirstAndPreferencesElse) {
    MainHookRecorder::answers.prefOffset = 0;
    ParamTestParse(u"-password pw -character \"A Very Long Character Name\"");
    GameStartRecord record;
    memset(&record, 0xCC, sizeof(record));
    MainCliBuildStartRecord(&record);
    EXPECT_EQ(record.soundEax, 2054u);
    EXPECT_EQ(record.soundOptimizeStereo, 2078u);
    EXPECT_EQ(std::u16string(record.email), u"pref@example");
    EXPECT_EQ(record.keysHeld, 0u);
    EXPECT_EQ(record.postProcess, 2044u);
    EXPECT_EQ(record.soundGlobalFocus, 2055u);
    EXPECT_EQ(record.soundHardware3d, 2056u);
    EXPECT_EQ(std::u16string(record.password), u"pw");
    EXPECT_EQ(std::u16string(record.securityCharacterName), u"A Very Long Charact"); // 19 characters
    EXPECT_EQ(record.reflections, 1002u);
    EXPECT_EQ(record.shadowQuality, 1004u);
    EXPECT_EQ(record.terrainQuality, 1005u);
    EXPECT_EQ(record.textureLod, 3022u);
    EXPECT_EQ(record.noLod, 2084u);
    EXPECT_EQ(record.volMaster, 3039u);
    EXPECT_EQ(record.volMusic, 3027u);
    EXPECT_EQ(record.volBackground, 3024u);
    EXPECT_EQ(record.volDialog, 3025u);
    EXPECT_EQ(record.volEffect, 3026u);
    EXPECT_EQ(record.volUi, 3028u);
    EXPECT_EQ(record.soundQuality, 3019u);
    // Unused room is zero, so that no earlier bytes travel with the record.
    EXPECT_EQ(record.password[200], 0);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_PASSWORD)), u"");

    ParamTestReset();
    ParamTestParse(u"-email cmd@example");
    MainCliBuildStartRecord(&record);
    EXPECT_EQ(std::u16string(record.email), u"cmd@example");
    EXPECT_EQ(std::u16string(record.securityCharacterName), u"Pref Character");
}

TEST_F(MainCliTest, WithoutThePreferenceModuleTheRecordHoldsTheDefaults) {
    g_mainPrefSeam.Register(nullptr);
    GameStartRecord record;
    MainCliBuildStartRecord(&record);
    EXPECT_EQ(record.soundEax, 0u);
    EXPECT_EQ(record.postProcess, 0u);
    EXPECT_EQ(std::u16string(record.email), u"");
    EXPECT_EQ(record.reflections, 0u);
    EXPECT_EQ(record.shadowQuality, 1u);
    EXPECT_EQ(record.terrainQuality, 1u);
    EXPECT_EQ(record.textureLod, 2u);
    EXPECT_EQ(record.volMaster, 100u);
    EXPECT_EQ(record.volMusic, 75u);
    EXPECT_EQ(record.volUi, 75u);
    EXPECT_EQ(record.soundQuality, 2u);
}

TEST_F(MainCliTest, AltCtrlShiftHeldAtTheStartAsksForTheSafeMode) {
    PwTestReset();
    for (u32 scan : {0x38u, 0x1Du, 0x2Au}) PwTestKey(scan, false, true);
    GameStartRecord record;
    MainCliBuildStartRecord(&record);
    EXPECT_EQ(record.keysHeld, 1u);
    PwTestKey(0x1D, false, false);
    MainCliBuildStartRecord(&record);
    EXPECT_EQ(record.keysHeld, 0u);
    PwTestReset();
}

TEST_F(MainCliTest, AnInvalidTerritoryIsRewrittenFromThePreference) {
    std::string program = m_dir.File("tarnhollow");
    Register(program);
    InSetRunningProgramPath(MainWide(program).c_str());
    OsRegKey key = OsRegCreateKey(OS_REG_USER, REG_FOLDER, OS_REG_WRITE);
    OsRegSetDword(key, u"Territory", 9);
    OsRegCloseKey(key);
    Start(u"");
    Calls calls = StartCallback();
    EXPECT_EQ(calls[1], "DownloadStartContent(0,0,0,0,0)"); // started from the registered place
    EXPECT_EQ(InGetTerritory(), 3021);                      // the recording hook's Territory
}

TEST_F(MainCliTest, FocusFollowsActivationOnlyInFullScreen) {
    Start(u"");
    StartCallback();
    auto activate = [](u32 active) {
        EventInfo info{0, EVENT_ACTIVATE_APP, 4, nullptr, nullptr};
        MainCliOnActivateApp(&info, &active);
    };
    EventInfo none{0, 0, 0, nullptr, nullptr};

    // No device: no full screen.
    activate(1);
    EXPECT_EQ(MainCliIsFocused(), 0u);

    RecordingBackEnd backEnd;
    GrTransformInit();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(device);
    GrDeviceSetDefault(device);

    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    activate(1);
    EXPECT_EQ(MainCliIsFocused(), 0u);
    EXPECT_TRUE(MainHookRecorder::Take().empty());
    MainCliOnFocusGained(&none, nullptr);
    MainCliOnFocusGained(&none, nullptr); // already focused: nothing
    EXPECT_EQ(MainHookRecorder::Take(), (Calls{"UiSetFrameRateCap(0)"}));
    EXPECT_EQ(SndGetAppActive(), 1u);
    activate(0);
    EXPECT_EQ(MainCliIsFocused(), 1u);
    MainCliOnFrameTick(&none, nullptr);
    EXPECT_EQ(MainHookRecorder::Take(), (Calls{"UiSetFrameRateCap(0)"}));
    MainCliOnFocusLost(&none, nullptr);
    MainCliOnFocusLost(&none, nullptr);
    EXPECT_EQ(MainHookRecorder::Take(), (Calls{"UiSetFrameRateCap(60)"}));
    EXPECT_EQ(SndGetAppActive(), 0u);

    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    // A payload too short for the flag (a played-back stream's) changes nothing.
    EventInfo shortInfo{0, EVENT_ACTIVATE_APP, 2, nullptr, nullptr};
    u32 bits = 1;
    MainCliOnActivateApp(&shortInfo, &bits);
    EXPECT_EQ(MainCliIsFocused(), 0u);
    activate(1);
    activate(1);
    EXPECT_EQ(MainCliIsFocused(), 1u);
    activate(0);
    EXPECT_EQ(MainCliIsFocused(), 0u);
    EXPECT_EQ(MainHookRecorder::Take(), (Calls{"UiSetFrameRateCap(0)", "UiSetFrameRateCap(60)"}));
    EXPECT_EQ(SndGetAppActive(), 0u);

    GrDeviceSetDefault(nullptr);
    HandleClose(device);
    GrTransformInit();
}

// A quit signal ends the game in order: the signal thread asks every context to quit.
std::mutex s_signalLock;
std::condition_variable s_signalled;
int s_signal;

TEST_F(MainCliTest, AQuitSignalQuitsEveryContext) {
    MainSysTestSetSignalProc([](int signal) {
        std::lock_guard<std::mutex> lock(s_signalLock);
        s_signal = signal;
        s_signalled.notify_all();
    });
    Start(u"");
    StartCallback();
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    {
        std::unique_lock<std::mutex> lock(s_signalLock);
        s_signalled.wait(lock, [] { return s_signal != 0; });
    }
    EXPECT_EQ(s_signal, SIGTERM);
    Pass(17);
    EXPECT_EQ(MainHookRecorder::Take(), (Calls{"PrefFlushLocalNow", "UiShutdown", "GcShutdown",
                                               "CompositeShutdown", "ModelSystemFlush"}));
    EXPECT_EQ(EventTestContextCount(), 0u);
    GameShutdown();
    m_started = false;
    MainSysTestSetSignalProc(nullptr);
    // The stop gave the signals back: the calling thread's mask no longer blocks them.
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGTERM));
}

} // namespace

} // namespace maincli_test
