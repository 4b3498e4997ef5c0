/*
 * Brings the game up, reacts to system events while it runs and takes it down again. GameStartup
 * prepares the process, packs settings and account into a GameStartRecord and creates the event
 * context; MainCliOnStart then receives that record, registers the handlers and has
 * StartSubsystems start the modules in order. Outside modules are mostly reached through seams.
 * The focus handlers share s_focused, which drives both sound activity and the frame-rate cap.
 * MainCliOnQuit closes the running modules, and GameShutdown later releases what GameStartup set
 * up.
 */
#include "game/main/maincli.h"

#include "base/core/assert.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/os/exe/exeio.h"
#include "base/os/install/install.h"
#include "base/os/osinput.h"
#include "base/os/ospath.h"
#include "base/os/ossysinfo.h"
#include "base/os/osutil.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/services/url.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "engine/map/mapseam.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/const/consttext.h"
#include "game/const/programmer/constpref.h"
#include "game/main/mainhooks.h"
#include "game/main/maininst.h"
#include "game/main/mainsys.h"
#include "game/param/param.h"
#include "game/seam/cpsseam.h"
#include "game/seam/mdlseam.h"
#include "net/filecli/fcapi.h"
#include "platform/window/pwindow.h"

#include <cstdlib>
#include <cstring>

namespace {

// The start event's payload begins with {u64 system time, u32 ms, u32 payload bytes}.
constexpr u32 START_EVENT_HEADER_BYTES = 16;
// The frame-rate cap while the client is in the background; 0 asks for the highest.
constexpr u32 BACKGROUND_FPS = 60;
constexpr u32 FRAME_RATE_LIMIT = 60;
// Territories 0 to 6 are accepted as registered; MainCliOnStart registers the preferred one in
// place of anything else.
constexpr u32 TERRITORY_LAST = 6;

// Archive files of the sound categories and the reverb presets.
constexpr u32 FILE_ID_SOUND_CATEGORIES = 175192, FILE_ID_REVERB_PRESETS = 175191;

// The program's install identifier (a GUID), registered with its uninstall entry.
const u8 s_installId[16] = {0x5B, 0x6E, 0x1F, 0x3A, 0x92, 0x4C, 0xD1, 0x47,
                            0xA8, 0x3E, 0x70, 0x2D, 0xC4, 0x19, 0x8B, 0xF6};
// Static because InInit is given the array itself, which must not vanish with the stack frame that
// filled it.
const char *s_installTexts[IN_STRINGS];

// Open from start to stop, so that everything logged meanwhile reaches the crash report.
LogQueue *s_logQueue;
// Tells GameShutdown whether the download needs closing; it stays false when the start is
// abandoned before the download step.
bool s_downloadStarted;
// Holds exactly 0 or 1, which MainCliSetFocused relies on when it compares. It starts at 0, so the
// client counts as being in the background until a focus or activation event arrives.
u32 s_focused;
bool s_running; // the first frame tick was logged

// Step 12 of the start: nothing is left to run, so the run loop that follows ends at once.
void AbandonStart(const char *why) {
    // The callers return straight after this, so no event context is created and the log line is
    // the record of why.
    LogPrintfA(1, "Game: %s; the program ends", why);
    EventQuitAll();
}

void FocusGained() {
    // State, sound and cap change together. Callers test s_focused first, so a repeated event does
    // not switch the sound again.
    s_focused = 1;
    SndSetAppActive(1);
    g_mainUiSeam.Get()->uiSetFrameRateCap(0);
}

void FocusLost() {
    s_focused = 0;
    SndSetAppActive(0);
    g_mainUiSeam.Get()->uiSetFrameRateCap(BACKGROUND_FPS);
}

// The first sound flag in this order decides.
void ChooseSoundOutput() {
    // With both the no-sound and the mute flag given, no-sound wins. With no flag at all the
    // device preference is left untouched.
    if (ParamGetFlag(PARAM_FLAG_NOSOUND)) {
        SndSetDevicePreference(SND_DEVICE_NONE);
    } else if (ParamGetFlag(PARAM_FLAG_MUTE)) {
        SndSetDevicePreference(SND_DEVICE_MUTE);
    } else if (ParamGetFlag(PARAM_FLAG_DSOUND)) {
        SndSetDevicePreference(SND_DEVICE_DSOUND);
    } else if (ParamGetFlag(PARAM_FLAG_SNDASIO)) {
        // ASIO and WinMM both select the FMOD device; the global variable is what tells the two
        // apart.
        SndSetGlobalVariable(SND_VAR_ASIO, 1);
        SndSetDevicePreference(SND_DEVICE_FMOD);
    } else if (ParamGetFlag(PARAM_FLAG_SNDWINMM)) {
        SndSetGlobalVariable(SND_VAR_WINMM, 1);
        SndSetDevicePreference(SND_DEVICE_FMOD);
    } else if (ParamGetFlag(PARAM_FLAG_SNDFASTBUF)) {
        // Only sets the buffer variable, so the device preference stays as it was.
        SndSetGlobalVariable(SND_VAR_FAST_BUFFER, 1);
    }
}

// Steps 7 to 12 of the start callback; false when the event context must end.
bool StartSubsystems(const GameStartRecord *record) {
    // The conditional operator binds more loosely than ||, so this is 1 when either flag is set.
    u32 updateOrRepair = ParamGetFlag(PARAM_FLAG_UPDATE) || ParamGetFlag(PARAM_FLAG_REPAIR) ? 1 : 0;
    // The first argument is inverted: it is 1 when the install location is not valid.
    if (!g_mainDownloadSeam.Get()->downloadStartContent(MainInstIsLocationValid() ? 0 : 1,
                                                        ParamGetFlag(PARAM_FLAG_IMAGE), updateOrRepair, 0,
                                                        ParamGetFlag(PARAM_FLAG_FQDN))) {
        LogPrintfA(1, "Game: the content did not start");
        return false;
    }
    g_gameCompositeSeam.Get()->compositeInitialize();
    // A false return here or above makes MainCliOnStart end every event context; the steps further
    // down are then not reached.
    if (!g_mainGcSeam.Get()->gcInit(FileCliGetPort())) {
        LogPrintfA(1, "Game: the authentication client did not start");
        return false;
    }
    // A failed interface start has shown its own alert and ended the context.
    if (!g_mainUiSeam.Get()->uiStartup(record)) return true;
    // The output choice, the sound categories and the reverb presets are all given to the sound
    // system before SndInitialize.
    ChooseSoundOutput();
    wchar path[3];
    MakeArchiveFilePath(FILE_ID_SOUND_CATEGORIES, path);
    SndLoadCategories(path);
    MakeArchiveFilePath(FILE_ID_REVERB_PRESETS, path);
    SndLoadReverbPresets(path);
    SndInitialize(0);
    g_mainUiSeam.Get()->uiCreateRoot();
    if (ParamGetFlag(PARAM_FLAG_LODFULL)) {
        g_gameModelSeam.Get()->modelForceFullDetail(1);
        g_gameModelSeam.Get()->modelDisableImpostors(1);
    }
    // Closed only now, after the interface has started and its root exists.
    g_mainDownloadSeam.Get()->downloadCloseStartWindow();
    LogPrintfA(1, "Game: started, %u passes a second at most", FRAME_RATE_LIMIT);
    return true;
}

} // namespace

void MainCliInitInstall() {
    // The embedded install texts must have consecutive ids in the order of the install module's
    // string indexes, because entry i is simply the first id plus i.
    for (u32 i = 0; i < IN_STRINGS; ++i) s_installTexts[i] = ConstTextEmbGet(CONST_TEXTEMB_INSTALL_FIRST + i);
    InInit(s_installTexts, s_installId);
}

void GameStartup() {
    // Before any other thread exists, so that every thread inherits the blocked quit signals.
    MainSysStart();
    OsSetCurrentDirToExe();
    UrlSetLanguage((i32)OsGetUserLanguage());
    for (u32 i = 0; i < ERR_DIALOG_TEXTS; ++i)
        ErrSetDialogText(i, ConstTextEmbGet(CONST_TEXTEMB_CRASH_FIRST + i));
    s_logQueue = LogQueueCreate(0);
    ErrThreadMonitorSetFlags(1, 0);
    // Has to precede every ParamGetFlag and ParamGetString below, which read what it parsed.
    ParamParseCommandLine();
    LogPrintfA(1, "Game: start");
    // Windows need the display $DISPLAY names; when it does not open they are headless, said once here.
    if (const char *display = getenv("DISPLAY"); display && *display && !PwHasDisplay())
        LogPrintfA(1, "Game: the display %s does not open: no window, the program runs headless", display);
    if (ParamGetFlag(PARAM_FLAG_EXIT)) return AbandonStart("-exit given");

    MainCliInitInstall();
    wchar userData[MAX_PATH];
    if (InGetUserDataPath(userData, arrsize(userData))) OsSetBaseFolder(userData);
    if (ParamGetFlag(PARAM_FLAG_DIAG)) {
        wchar logPath[MAX_PATH];
        PathCombine(logPath, userData, g_mainDiagSeam.Get()->diagGetLogFileName(), arrsize(logPath));
        g_mainDiagSeam.Get()->diagRunDialog(logPath);
        return AbandonStart("the network diagnostics ran");
    }
    if (!MainInstCheck(0)) return AbandonStart("the install check stopped the start");

    const wchar *authServer = ParamGetString(PARAM_STRING_AUTHSRV);
    // An empty string means no server was given. The address is set here because the
    // authentication client starts later, in StartSubsystems.
    if (authServer[0]) g_mainGcSeam.Get()->gcSetAuthServer(authServer);
    // Set before downloadStartup is tried, so GameShutdown also calls downloadShutdown after a
    // startup that failed.
    s_downloadStarted = true;
    g_mainDownloadSeam.Get()->downloadSetEnabled(1);
    if (!g_mainDownloadSeam.Get()->downloadStartup())
        return AbandonStart("the content download did not start");
    // Comes before the record is built, since MainCliBuildStartRecord reads its settings from the
    // preferences.
    g_mainPrefSeam.Get()->prefInit();
    GameStartRecord record;
    MainCliBuildStartRecord(&record);
    EventContextCreate(MainCliOnStart, sizeof(record), &record, nullptr);
    // The event payload has its own copy by now. explicit_bzero is used because a plain memset of
    // a local about to go out of scope may be optimized away, leaving the password on the stack.
    explicit_bzero(&record, sizeof(record));
    LogPrintfA(1, "Game: event context created");
}

void GameShutdown() {
    // Clearing the flag first keeps a second call from shutting the download down twice.
    if (s_downloadStarted) {
        s_downloadStarted = false;
        g_mainDownloadSeam.Get()->downloadShutdown();
    }
    LogPrintfA(1, "Game: stop");
    if (s_logQueue) LogQueueDestroy(s_logQueue);
    s_logQueue = nullptr;
    if (ParamGetFlag(PARAM_FLAG_MCE)) OsLaunchMediaCenter();
    InRelaunchElevated();
    // Last, mirroring MainSysStart, which is the first step of GameStartup.
    MainSysStop();
}

void GameRegisterWithProgram() {
    static const ProgramGameProcs s_game{GameStartup, GameShutdown};
    g_programGameSeam.Register(&s_game);
    // The map's warnings are not written while the game's recorded events play back.
    static const MapEventProcs s_mapEvents{EventIsPlayback};
    g_mapEventSeam.Register(&s_mapEvents);
}

void MainCliBuildStartRecord(GameStartRecord *record) {
    // The record travels as raw bytes, so it is zeroed first to keep old stack contents out of any
    // part that the string copies do not write.
    memset(record, 0, sizeof(*record));
    record->soundEax = g_mainPrefSeam.Get()->prefGetFlag(PrefFlag::SoundEax);
    record->soundOptimizeStereo = g_mainPrefSeam.Get()->prefGetFlag(PrefFlag::SoundOptimizeStereo);
    const wchar *email = ParamGetString(PARAM_STRING_EMAIL);
    // An address from the command line takes precedence over the saved one; the character name
    // below follows the same rule.
    StrCopy(record->email, email[0] ? email : g_mainPrefSeam.Get()->prefGetString(PrefString::Email),
            arrsize(record->email));
    record->keysHeld = OsInputIsKeyHeld(0) && OsInputIsKeyHeld(1) && OsInputIsKeyHeld(2) ? 1 : 0;
    record->postProcess = g_mainPrefSeam.Get()->prefGetFlag(PrefFlag::PostProcess);
    record->soundGlobalFocus = g_mainPrefSeam.Get()->prefGetFlag(PrefFlag::SoundGlobalFocus);
    record->soundHardware3d = g_mainPrefSeam.Get()->prefGetFlag(PrefFlag::SoundHardware3d);
    // The password lives on in the record only.
    StrCopy(record->password, ParamGetString(PARAM_STRING_PASSWORD), arrsize(record->password));
    // Must follow the copy above. As a consequence the password can be taken from the parameters
    // only once, so a second record would not get it.
    ParamWipeString(PARAM_STRING_PASSWORD);
    const wchar *character = ParamGetString(PARAM_STRING_CHARACTER);
    StrCopy(record->securityCharacterName,
            character[0] ? character : g_mainPrefSeam.Get()->prefGetString(PrefString::SecurityCharacterName),
            arrsize(record->securityCharacterName));
    record->reflections = g_mainPrefSeam.Get()->prefGetEnum(PrefEnum::Reflections);
    record->shadowQuality = g_mainPrefSeam.Get()->prefGetEnum(PrefEnum::ShadowQuality);
    record->terrainQuality = g_mainPrefSeam.Get()->prefGetEnum(PrefEnum::TerrainQuality);
    record->textureLod = g_mainPrefSeam.Get()->prefGetValue(PrefValue::TextureLod);
    record->noLod = g_mainPrefSeam.Get()->prefGetFlag(PrefFlag::NoLod);
    record->volMaster = g_mainPrefSeam.Get()->prefGetValue(PrefValue::VolMaster);
    record->volMusic = g_mainPrefSeam.Get()->prefGetValue(PrefValue::VolMusic);
    record->volBackground = g_mainPrefSeam.Get()->prefGetValue(PrefValue::VolBackground);
    record->volDialog = g_mainPrefSeam.Get()->prefGetValue(PrefValue::VolDialog);
    record->volEffect = g_mainPrefSeam.Get()->prefGetValue(PrefValue::VolEffect);
    record->volUi = g_mainPrefSeam.Get()->prefGetValue(PrefValue::VolUi);
    record->soundQuality = g_mainPrefSeam.Get()->prefGetValue(PrefValue::SoundQuality);
}

void MainCliComputeSeeds(u64 fileTime, u32 *w, u32 *z) {
    u32 lo = (u32)fileTime, hi = (u32)(fileTime >> 32);
    // For file time 0x100000400, lo is 0x400 and hi is 1, which gives a = 0xFFFFFBFE.
    u32 a = ~hi ^ lo;
    // The bracket is the low 32 bits of the file time shifted right by 10. In the same example it
    // is 0x400001, and b becomes 0xFFBFFBFE. The outputs are crossed: w is hashed from b and z
    // from a.
    u32 b = ((hi << 22) | (lo >> 10)) ^ ~lo;
    *w = HashBytes(&b, sizeof(b));
    *z = HashBytes(&a, sizeof(a));
}

void MainCliOnStart(const EventInfo *info, const void *data) {
    // The expected payload is 16 + 1136 = 1152 bytes; the copy below reads exactly that far.
    ASSERT(info->bytes == START_EVENT_HEADER_BYTES + sizeof(GameStartRecord));
    GameStartRecord record;
    memcpy(&record, (const u8 *)data + START_EVENT_HEADER_BYTES, sizeof(record));

    // The handlers are registered before StartSubsystems runs, so they are already in place while
    // the modules come up.
    EventRegisterHandler(EVENT_QUIT, MainCliOnQuit, 0);
    EventRegisterHandler(EVENT_ACTIVATE_APP, MainCliOnActivateApp, 0);
    EventRegisterHandler(EVENT_FOCUS_GAINED, MainCliOnFocusGained, 0);
    EventRegisterHandler(EVENT_FOCUS_LOST, MainCliOnFocusLost, 0);
    EventRegisterHandler(EVENT_TICK, MainCliOnFrameTick, 0);
    EventSetFrameRateLimit(FRAME_RATE_LIMIT);
    // A still screen is not drawn again; without a display no pass draws but for a frame file.
    FrameSetDrawPolicy(PwHasDisplay() ? FRAME_DRAW_ON_CHANGE : FRAME_DRAW_ON_ASK);
    u32 w, z;
    MainCliComputeSeeds(TimeGetFileTime(), &w, &z);
    RandSeed(w, z);
    TextSetEncryptedStrings(CONST_TEXT_STRINGS, ConstTextGetSecurityBits());
    g_gameModelSeam.Get()->modelSetFileCaching(1);
    if (EventIsPlayback()) g_gameModelSeam.Get()->modelDisableImpostors(1);
    int territory = InGetTerritory();
    // The cast keeps the comparison signed. A result of -1 or 7 leads to a new registration, while
    // 0 and 6 are kept.
    if (territory < 0 || territory > (int)TERRITORY_LAST)
        InUpdateRegistration(g_mainPrefSeam.Get()->prefGetValue(PrefValue::Territory));
    // True does not prove that the game started: a failed interface start also returns true,
    // because it has already ended the context.
    if (!StartSubsystems(&record)) EventQuitAll();
    // Wiped only here because uiStartup reads the record, password included, inside
    // StartSubsystems.
    explicit_bzero(&record, sizeof(record));
}

void MainCliOnQuit(const EventInfo *, const void *) {
    LogPrintfA(1, "Game: quit");
    // Preferences are written out first, before any module is taken down. The interface goes next,
    // then agents, the authentication client, composites and models, with sound last. The content
    // download is left to GameShutdown.
    g_mainPrefSeam.Get()->prefFlushLocalNow();
    g_mainUiSeam.Get()->uiShutdown();
    AgentRemoveAll(true);
    g_mainGcSeam.Get()->gcShutdown();
    g_gameCompositeSeam.Get()->compositeShutdown();
    g_gameModelSeam.Get()->modelSystemFlush();
    SndShutdown();
}

void MainCliOnActivateApp(const EventInfo *info, const void *data) {
    // Only a full-screen device follows the activation; a window follows its focus events. Without a
    // device there is no full-screen window.
    if (!GrDeviceExists() || GrDeviceGetMode(nullptr) != GR_MODE_FULLSCREEN) return;
    // A played-back stream may carry a short payload.
    if (info->bytes < sizeof(u32)) return;
    u32 active;
    // Copied out rather than read through a cast, so the payload needs no particular alignment.
    // Any non-zero value counts as active.
    memcpy(&active, data, sizeof(active));
    MainCliSetFocused(active);
}

void MainCliOnFocusGained(const EventInfo *, const void *) {
    if (!s_focused) FocusGained();
}

void MainCliOnFocusLost(const EventInfo *, const void *) {
    if (s_focused) FocusLost();
}

void MainCliOnFrameTick(const EventInfo *, const void *) {
    if (!s_running) {
        s_running = true;
        LogPrintfA(1, "Game: running");
    }
    // Repeated on every tick, not just on a change, so the cap of 60 also applies before the first
    // focus event, when FocusLost has never run.
    g_mainUiSeam.Get()->uiSetFrameRateCap(s_focused ? 0 : BACKGROUND_FPS);
}

void MainCliSetFocused(u32 focused) {
    // Reduces the argument to 0 or 1 before comparing, so a value of 5 while already focused
    // changes nothing.
    if (s_focused == (focused ? 1u : 0u)) return;
    if (focused)
        FocusGained();
    else
        FocusLost();
}

u32 MainCliIsFocused() {
    return s_focused;
}

void MainCliTestReset() {
    // Resets the flags directly without calling any module, and leaves s_logQueue and the install
    // texts as they are.
    s_downloadStarted = false;
    s_focused = 0;
    s_running = false;
    MainInstTestReset();
}
