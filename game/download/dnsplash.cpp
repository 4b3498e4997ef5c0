/*
 * Takes the program from launch to the point where the game can go on. A polling loop asks the
 * file server for the program's file id, then fetches either a new image or the start-up manifest.
 * Each pass advances the step, gives the connection state to the window's Update, then paints and
 * handles messages. The window is one of two state machines, for progress or for installing, and
 * it decides when a downloaded image may be written. DownloadRunStartup sets the install folder
 * and mode that DownloadWriteProgram reads. A separate chooser asks what to do with an installed
 * copy.
 */
#include "game/download/dnsplash.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/install/infolder.h"
#include "base/os/install/install.h"
#include "base/os/install/ospatch.h"
#include "base/os/ospath.h"
#include "base/os/osutil.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "game/const/constmanifest.h"
#include "game/download/dnapi.h"
#include "game/download/dnarchive.h"
#include "game/download/dndlg.h"
#include "game/download/dnerror.h"
#include "game/download/dntrack.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/fcsign.h"

#include <cstring>

#include <initializer_list>

namespace {

constexpr u32 STEP_MS = 10;
// Ids of the progress screen.
constexpr u32 ID_PERCENT = 2, ID_STATUS = 3, ID_REMAINING = 4, ID_FAILURE_OK = 6;
constexpr u32 FRAME = 0xFF464646, LIGHT = 0xFFE0E0E0;
constexpr u32 REFRESH_MS = 200;
// A megabyte is shown as 1000 KB, so the KB text ends at 999 and the MB text starts at 1.0. For
// 1536000 bytes the whole part is 1 and the tenth is 15 % 10 = 5, shown as 1 and 5.
constexpr u32 KB = 1024, MB_SHOWN = 1024000, TENTH_MB = 102400;
// Steps of the start-up loop.
enum Step : u32 {
    STEP_WAIT_SERVER,
    STEP_PROGRAM,
    STEP_PROGRAM_SIGNATURE,
    STEP_PROGRAM_READY,
    STEP_MANIFEST,
    STEP_DONE,
    STEP_FAILED
};
// States of the progress window.
enum : u32 { PROGRESS_BUILD, PROGRESS_RUNNING, PROGRESS_FAILED, PROGRESS_STOP };

// The start-up window: its update says whether to go on; it is ready for the program image once it shows
// the progress.
class StartWindow : public DownloadWindow {
public:
    StartWindow() : DownloadWindow(true) {}
    virtual bool Update(u32 state) = 0;
    virtual bool ReadyForImage() const = 0;
    // Whether the loop waits for messages (only while the user chooses).
    virtual bool WaitsForUser() const { return false; }
};

class ProgressWindow : public StartWindow {
public:
    // Called once per pass of the start-up loop; false ends the start. After a failure it keeps
    // returning true, so the panel stays up until its OK button moves the state to PROGRESS_STOP.
    bool Update(u32 state) override {
        switch (m_state) {
        case PROGRESS_BUILD:
            BuildProgress();
            m_state = PROGRESS_RUNNING;
            [[fallthrough]];
        case PROGRESS_RUNNING:
            // States above FILECLI_STATE_COMPLETE count as failures, and the assertion admits just
            // one of them. The test relies on the order of the state values.
            if (state > FILECLI_STATE_COMPLETE) {
                ASSERTMSG(state == FILECLI_STATE_CONNECT_FAILURE, "state == FILECLI_STATE_CONNECT_FAILURE");
                BuildFailure();
                m_state = PROGRESS_FAILED;
            } else {
                Refresh();
            }
            break;
        case PROGRESS_FAILED: break;
        default: return false;
        }
        return true;
    }
    bool ReadyForImage() const override { return m_state == PROGRESS_RUNNING; }
    void Activate(u32 id) override {
        if (id == ID_FAILURE_OK && m_state == PROGRESS_FAILED) m_state = PROGRESS_STOP;
    }

private:
    void BuildProgress() {
        ClearControls();
        AddCommonFrame();
        AlertControl *controls[] = {
            DownloadNewPercentBar(ID_PERCENT, {28, 254, 484, 278}, FRAME, LIGHT, 0),
            AlertNewText({28, 234, 484, 254}, LIGHT, ALERT_TEXT_BOLD, DownloadText(DOWNLOAD_TEXT_CONNECTING)),
            AlertNewText({28, 234, 484, 254}, LIGHT, ALERT_TEXT_BOLD | OS_TEXT_RIGHT, ""),
            nullptr,
        };
        // AlertNewText takes no id, so the two texts get theirs here, by their index in the list.
        // Refresh finds them by these ids; reordering the list means changing the indexes too.
        controls[1]->m_id = ID_STATUS;
        controls[2]->m_id = ID_REMAINING;
        Add(controls);
    }
    void BuildFailure() {
        ClearControls();
        AddCommonFrame();
        AlertControl *controls[] = {
            AlertNewFill({20, 180, 492, 340}, 0xC0C02040),
            DownloadNewBorder({20, 180, 492, 340}, 0xFFC02040),
            AlertNewText({24, 184, 470, 334}, 0xFFFFFFE0, OS_TEXT_WRAP | ALERT_TEXT_BOLD,
                         DownloadText(DOWNLOAD_TEXT_CANNOT_CONNECT)),
            DownloadNewButton(ID_FAILURE_OK, {400, 308, 484, 332}, 0xE0E0E0C0, 0x20202020, ALERT_CTL_DEFAULT,
                              DownloadText(DOWNLOAD_TEXT_OK)),
            nullptr,
        };
        Add(controls);
    }
    void Refresh() {
        DownloadTrackStatus status;
        DownloadTrackGetStatus(&status);
        u32 now = TimeGetMs();
        // Redraws at most every 200 ms, and only when the change key differs from the last one
        // shown. At 100 percent the wait is dropped, so the final state appears at once. The
        // unsigned difference stays right when the millisecond clock wraps.
        if ((now - m_lastRefresh < REFRESH_MS && status.percent != 100) || status.changeKey == m_lastKey)
            return;
        m_lastRefresh = now;
        m_lastKey = status.changeKey;
        SetControlValue(ID_PERCENT, status.percent);
        char text[128];
        const char *shown = nullptr;
        // Rounds to the nearest KB: 1536 bytes a second give (1536 + 512) / 1024 = 2.
        u32 rateKb = (status.rate + KB / 2) / KB;
        switch (status.phase) {
        case DOWNLOAD_PHASE_CONNECTING: shown = DownloadText(DOWNLOAD_TEXT_CONNECTING); break;
        case DOWNLOAD_PHASE_DOWNLOADING:
            if (status.bytes < MB_SHOWN) {
                StrPrintfA(text, sizeof(text), DownloadText(DOWNLOAD_TEXT_DOWNLOADING_KB), status.bytes / KB,
                           rateKb);
            } else {
                StrPrintfA(text, sizeof(text), DownloadText(DOWNLOAD_TEXT_DOWNLOADING_MB),
                           status.bytes / MB_SHOWN, (status.bytes / TENTH_MB) % 10, rateKb);
            }
            shown = text;
            break;
        case DOWNLOAD_PHASE_DECOMPRESSING: shown = DownloadText(DOWNLOAD_TEXT_DECOMPRESSING); break;
        case DOWNLOAD_PHASE_LOADING: shown = DownloadText(DOWNLOAD_TEXT_LOADING); break;
        case DOWNLOAD_PHASE_FAILED: shown = DownloadText(DOWNLOAD_TEXT_FAILED); break;
        default: break;
        }
        // A phase without a text of its own leaves the previous status line standing.
        if (shown) SetControlText(ID_STATUS, shown);
        // Stays empty when the count is (u32)-1, which means it is not known; the text control is
        // then blanked. Zero files use the plural text.
        char remaining[64] = "";
        if (status.remaining == 1) {
            StrPrintfA(remaining, sizeof(remaining), DownloadText(DOWNLOAD_TEXT_FILE_REMAINING),
                       status.remaining);
        } else if (status.remaining != (u32)-1) {
            StrPrintfA(remaining, sizeof(remaining), DownloadText(DOWNLOAD_TEXT_FILES_REMAINING),
                       status.remaining);
        }
        SetControlText(ID_REMAINING, remaining);
    }

    u32 m_lastRefresh = 0;
    u32 m_lastKey = (u32)-1;
};

// Ids and states of the install window.
constexpr u32 ID_SWEEP = 1, ID_CHANGE = 2, ID_FOLDER_OK = 3, ID_INSTALL_FAILURE_OK = 4, ID_BAR = 5;
enum : u32 {
    INSTALL_BUILD,
    INSTALL_CONNECTING,
    INSTALL_FOLDER,
    INSTALL_PREPARE,
    INSTALL_RUNNING,
    INSTALL_FAILED,
    INSTALL_STOP = 7,
};
constexpr u32 DARK = 0xFF464646, BUTTON_FACE = 0xFFD4D0C8, BLACK = 0xFF000000;
constexpr u32 SWEEP_A = 0xFFE0E0E0, SWEEP_B = 0xFF6A6A6A, SWEEP_C = 0xFF404040;
constexpr PwRect EMBLEM{415, 292, 495, 356};
constexpr u32 CONNECT_MIN_MS = 750, SWEEP_MS = 500, ANIMATION_MS = 4000;

// The chosen install folder. DownloadRunStartup fills it, the folder page shows and changes it,
// INSTALL_PREPARE validates it, and DownloadWriteProgram builds the target path from it.
wchar s_installDir[MAX_PATH];

} // namespace

// Spends the elapsed time on single steps of the bar. A step costs c / 4096 ms, and c grows by
// about a thousandth with each one, so later steps cost more. While c is below 4096 a step costs
// nothing: for 1 ms, c climbs from 4000 by 3 a step, reaches 4096 after 32 steps, and step 33
// takes the one millisecond, giving 33.
u32 IDownloadConnectingValue(u32 elapsed) {
    u64 b = elapsed, c = ANIMATION_MS;
    u32 i = 0;
    // Without this test the first step could be taken without time to pay for it. The check at the
    // end of the loop does the same for later steps, so the unsigned b never drops below zero.
    if (b * DOWNLOAD_PROGRESS_FULL < c) return 0;
    for (u32 n = 0; n < DOWNLOAD_PROGRESS_FULL; ++n) {
        b -= c / DOWNLOAD_PROGRESS_FULL;
        ++i;
        c += c / 1024;
        if (b * DOWNLOAD_PROGRESS_FULL / c == 0) break;
    }
    return i;
}

namespace {

class InstallWindow : public StartWindow {
public:
    // Moves from connecting to the folder page or straight to preparing, then to running. Failures
    // end in INSTALL_FAILED, which waits for OK; INSTALL_STOP is the one state that returns false.
    bool Update(u32 state) override {
        switch (m_state) {
        case INSTALL_BUILD:
            BuildConnecting();
            m_state = INSTALL_CONNECTING;
            [[fallthrough]];
        case INSTALL_CONNECTING:
            if (state > FILECLI_STATE_COMPLETE) {
                ShowFailure(DOWNLOAD_TEXT_CANNOT_CONNECT, false);
            } else if (Animate(state)) {
                wchar registered[MAX_PATH];
                // Only whether a path is registered matters here: if so, the folder page is
                // skipped. The path itself is not used, since the next state validates
                // s_installDir.
                if (InGetInstallPath(arrsize(registered), registered)) {
                    BuildInstalling();
                    m_state = INSTALL_PREPARE;
                } else {
                    BuildFolder();
                    m_state = INSTALL_FOLDER;
                }
            }
            break;
        case INSTALL_FOLDER: break;
        // A state of its own, so that the loop paints the installing page once before the folder
        // is validated. A folder that does not pass brings the user back to the folder page.
        case INSTALL_PREPARE:
            if (InFolderValidate(m_window, arrsize(s_installDir), s_installDir)) {
                BuildInstalling();
                m_state = INSTALL_RUNNING;
            } else {
                BuildFolder();
                m_state = INSTALL_FOLDER;
            }
            break;
        case INSTALL_RUNNING:
            if (state > FILECLI_STATE_COMPLETE) {
                ShowFailure(DOWNLOAD_TEXT_CANNOT_CONNECT, false);
            } else {
                DownloadTrackStatus status;
                DownloadTrackGetStatus(&status);
                // The bar is touched only when its value moved. BuildInstalling resets m_lastValue
                // to (u32)-1, which no progress value equals, so a newly built bar gets its first
                // value.
                if (status.progress != m_lastValue) {
                    m_lastValue = status.progress;
                    SetControlValue(ID_BAR, status.progress);
                }
            }
            break;
        case INSTALL_STOP: return false;
        default: break;
        }
        return true;
    }
    // The image can arrive while the user is still choosing a folder. The loop holds it back until
    // the folder has been validated, as the target path depends on it.
    bool ReadyForImage() const override { return m_state == INSTALL_RUNNING; }
    bool WaitsForUser() const override { return m_state == INSTALL_FOLDER; }
    // Public because the start-up loop also calls it, when a downloaded image could not be
    // installed. It sets the failed state itself, and Activate accepts the OK button only in that
    // state.
    void ShowFailure(u32 text, bool emblem) {
        ClearControls();
        AddCommonFrame();
        DownloadAddFailureScreen(this, text, ID_INSTALL_FAILURE_OK, 458, emblem);
        m_state = INSTALL_FAILED;
    }
    void Activate(u32 id) override {
        if (m_state == INSTALL_FOLDER && id == ID_CHANGE) {
            InFolderBrowseDialog(arrsize(s_installDir), s_installDir);
            // The page holds the folder as text, so it is built anew to show what the dialog left
            // in s_installDir.
            BuildFolder();
        } else if (m_state == INSTALL_FOLDER && id == ID_FOLDER_OK) {
            BuildInstalling();
            m_state = INSTALL_PREPARE;
        } else if (m_state == INSTALL_FAILED && id == ID_INSTALL_FAILURE_OK) {
            m_state = INSTALL_STOP;
        }
    }

private:
    void BuildConnecting() {
        ClearControls();
        AddCommonFrame();
        AlertControl *controls[] = {
            DownloadNewBar(ID_BAR, {80, 330, 404, 334}, DARK, 0),
            AlertNewText({60, 298, 502, 326}, DARK, ALERT_TEXT_LARGE,
                         DownloadText(DOWNLOAD_TEXT_CONNECTING_DOTS)),
            nullptr,
        };
        Add(controls);
    }
    void BuildFolder() {
        // Three bytes for each UTF-16 unit are enough for UTF-8: a surrogate pair is two units and
        // takes four bytes.
        char folder[MAX_PATH * 3];
        StrToUtf8(folder, s_installDir, sizeof(folder));
        ClearControls();
        AddCommonFrame();
        AlertControl *controls[] = {
            DownloadNewModulatingImage({0, 214, 512, 298}, &g_downloadBanner),
            AlertNewFill({15, 230, 404, 254}, BUTTON_FACE),
            DownloadNewBorder({15, 230, 404, 254}, 0xFF404040),
            DownloadNewImage({22, 234, 38, 252}, &g_downloadFolder),
            AlertNewText({42, 234, 402, 252}, BLACK, 0, folder),
            DownloadNewButton(ID_CHANGE, {417, 230, 496, 254}, BUTTON_FACE, BLACK, 0,
                              DownloadText(DOWNLOAD_TEXT_CHANGE)),
            DownloadNewButton(ID_FOLDER_OK, {417, 258, 496, 282}, BUTTON_FACE, BLACK, ALERT_CTL_DEFAULT,
                              DownloadText(DOWNLOAD_TEXT_OK)),
            DownloadNewImage(EMBLEM, &g_downloadEmblem),
            nullptr,
        };
        Add(controls);
    }
    void BuildInstalling() {
        ClearControls();
        AddCommonFrame();
        AlertControl *controls[] = {
            DownloadNewBar(ID_BAR, {80, 330, 404, 334}, DARK, 0),
            AlertNewText({60, 298, 502, 326}, DARK, ALERT_TEXT_LARGE,
                         DownloadText(DOWNLOAD_TEXT_DOWNLOADING_DOTS)),
            DownloadNewImage(EMBLEM, &g_downloadEmblem),
            nullptr,
        };
        m_lastValue = (u32)-1;
        Add(controls);
    }
    // The connecting animation; true once it is done.
    bool Animate(u32 state) {
        u32 now = TimeGetMs();
        // The clock starts with the first call and not with the constructor, so time spent before
        // the window is updated does not move the bar.
        if (!m_started) {
            m_started = true;
            m_t0 = now;
        }
        bool connected = state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_COMPLETE;
        if (!connected || now - m_t0 < CONNECT_MIN_MS) {
            SetControlValue(ID_BAR, IDownloadConnectingValue(now - m_t0));
            return false;
        }
        // The sweep is added once; later calls only move it. Its value is half the milliseconds
        // since it began, so it reaches 250 as the stage ends.
        if (!m_sweeping) {
            m_sweeping = true;
            m_t1 = now;
            Add(DownloadNewSweep(ID_SWEEP, EMBLEM, SWEEP_A, SWEEP_B, SWEEP_C, 0));
        }
        SetControlValue(ID_SWEEP, (now - m_t1) / 2);
        SetControlValue(ID_BAR, DOWNLOAD_PROGRESS_FULL);
        return now - m_t1 >= SWEEP_MS;
    }

    bool m_started = false, m_sweeping = false;
    u32 m_t0 = 0, m_t1 = 0;
};

// The start-up window, owned here. It outlives a successful DownloadRunStartup and is deleted
// later through IDownloadDestroyStartWindow.
StartWindow *s_dlg;

void DestroyWindow() {
    delete s_dlg;
    s_dlg = nullptr;
}

// Whether a new image can be written beside the executable: false only for an access error while the
// process may not write machine-wide settings.
bool CanWriteBesideExecutable() {
    wchar exe[MAX_PATH], path[MAX_PATH];
    PathGetExecutable(exe, arrsize(exe));
    for (const wchar *ext : {u".tmp", u".000"}) {
        PathSetExt(path, exe, ext, arrsize(path));
        u32 error = 0;
        HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
        if (file) {
            HandleClose(file);
            OsFileAllowEveryone(path);
            return true;
        }
        // No file and no error code counts as writable. With an error, a process lacking
        // machine-wide rights stops at this name; one that has them tries the second name too and
        // gets true in the end.
        if (!error) return true;
        if (!InCanWriteMachineSettings()) return false;
    }
    return true;
}

// The program image's size and CRC as the archive writer stored them beside it; false when there are none.
bool ProgramCheck(u32 programFileId, FcProgramCheck *check) {
    HFile file = FileOpenInArchive(nullptr, programFileId, FC_STREAM_PROGRAM_CHECK, FILE_OPEN_READ, nullptr);
    if (!file) return false;
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    // The size must match exactly before the bytes are copied into the struct, so a shorter or
    // longer record is treated like a missing one.
    bool ok = bytes == sizeof(*check);
    if (ok) memcpy(check, data, sizeof(*check));
    FileUnlockData(file, data);
    HandleClose(file);
    return ok;
}

// Chooses the route in DownloadWriteProgram, which has no parameter for it: the mode is that of
// the last DownloadRunStartup call, and false before the first.
bool s_installMode;

// Chooser.
constexpr u32 ID_OPTION_RUN = 1, ID_OPTION_REINSTALL = 2, ID_OPTION_UNINSTALL = 3;
constexpr u32 OPTION_COLOR = 0xFF464646, OPTION_FOCUS = 0xFFE0E0E0, CAFE_RED = 0xFFCF0000;

class SplashWindow : public DownloadWindow {
public:
    SplashWindow() : DownloadWindow(true) {}
    void Activate(u32 id) override {
        // Ids 1 to 3 become choices 0 to 2, the values DownloadRunSplash returns; -1 means nothing
        // was chosen yet.
        if (id >= ID_OPTION_RUN && id <= ID_OPTION_UNINSTALL) m_choice = (i32)id - 1;
    }
    i32 m_choice = -1;
};

} // namespace

void IDownloadDestroyStartWindow() {
    DestroyWindow();
}

// The image must already be in the archive, since a failed open is an assertion. The data stays
// locked until the installation or patch call has returned, because both work straight from it.
u32 DownloadWriteProgram(u32 programFileId, u32 restart) {
    u32 error = 0;
    HFile file = FileOpenById(programFileId, FILE_OPEN_READ, &error);
    ASSERTMSG(file, "file");
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    FcProgramCheck check{};
    // From here known means that the image may be used: it needs both a stored check and a valid
    // signature. If either is missing, both branches below are skipped and the result is 0.
    bool known = ProgramCheck(programFileId, &check);
    if (!known)
        LogPrintfA(1, "Download: the program file %#x carries no check; it is not started", programFileId);
    // Downloaded code runs only when it is signed by the program key; otherwise the installed program stays.
    if (known && FcCheckProgramSignature(nullptr, bytes, data) != FC_SIGNATURE_VALID) known = false;
    u32 handled = 0;
    if (known && s_installMode) {
        // The target: the install folder and this program's own file name.
        wchar exe[MAX_PATH], name[MAX_PATH], target[MAX_PATH];
        PathGetExecutable(exe, arrsize(exe));
        PathGetFileNameExt(name, exe, arrsize(name));
        PathCombine(target, s_installDir, name, arrsize(target));
        // The order counts: InInstall is reached only when the image matches its stored size and
        // CRC, so a damaged download leaves the target folder alone.
        handled = OsPatchCheckImage(data, bytes, check.bytes, check.crc) &&
                          InInstall(data, bytes, target, (int)restart)
                      ? 1
                      : 0;
    } else if (known) {
        // The running executable is replaced; OsPatchInstallChecked starts the new image.
        OsPatchInstallChecked(data, bytes, check.bytes, check.crc, nullptr, (int)restart);
        handled = 1;
    }
    FileUnlockData(file, data);
    HandleClose(file);
    return handled;
}

// Returns 1 only when the manifest is complete and imageFlag is zero; other ways out give 0. The
// calling thread stays in the loop all the while, and it also services the window.
u32 DownloadRunStartup(u32 installMode, u32 imageFlag, u32 updateOrRepair, u32 restart) {
    // Tested before any state is set or any window made, so an install without the rights ends
    // without a trace.
    if (installMode && !InCanWriteMachineSettings()) return 0;
    s_installMode = installMode != 0;
    InFolderGetInstallDir(arrsize(s_installDir), s_installDir);
    const DownloadFileCliProcs *fc = DownloadFileCli();
    u32 step = STEP_WAIT_SERVER;
    u32 programFileId = 0;
    bool programAsked = false, manifestAsked = false;
    u32 task = 0;
    for (;;) {
        FileCliProgress progress{};
        u32 state = fc->getProgress(&progress);
        // The program and manifest steps are tested again below and not in an else, so a step
        // chosen here sends its request in the same pass.
        if (step == STEP_WAIT_SERVER) {
            fc->pump();
            u32 s = fc->getProgramFileId(&programFileId);
            if (s == FILECLI_STATE_CONNECT_FAILURE) {
                step = STEP_FAILED;
            } else if (s == FILECLI_STATE_COMPLETE) {
                // Install mode fetches the image even when the ids are equal, as it needs the file
                // to write. Otherwise only a differing id leads to the program step, and an equal
                // one goes on to the manifest.
                bool differs = programFileId != ConstManifestGetExeFileId();
                if (differs && !CanWriteBesideExecutable()) return 0;
                if (installMode || differs) {
                    step = STEP_PROGRAM;
                } else {
                    if (updateOrRepair) {
                        // The window is taken down while the disc installation runs. As s_dlg is
                        // null again, the code below makes a new one in this same pass.
                        DestroyWindow();
                        if (!DownloadInstallFromDiscs()) return 0;
                    }
                    step = STEP_MANIFEST;
                }
            }
        }
        if (step == STEP_PROGRAM) {
            // The request goes out once; later passes only poll its task. The variable task is
            // reused by the signature request, so the program's handle is gone after that.
            if (!programAsked) task = fc->requestProgram();
            programAsked = true;
            fc->pump();
            u32 s = fc->getTaskState(task);
            if (s == FILECLI_STATE_COMPLETE) {
                // Then the image's signature, a file of its own (a server without one completes at once).
                u32 base = FILECLI_BASE_PROGRAM_SIGNATURE;
                task = fc->request(&base, 1, FILECLI_REQUEST_NO_DEPENDS | 2);
                step = STEP_PROGRAM_SIGNATURE;
            }
            if (s == FILECLI_STATE_CONNECT_FAILURE) step = STEP_FAILED;
        } else if (step == STEP_PROGRAM_SIGNATURE) {
            fc->pump();
            u32 s = fc->getTaskState(task);
            if (s == FILECLI_STATE_COMPLETE) step = STEP_PROGRAM_READY;
            if (s == FILECLI_STATE_CONNECT_FAILURE) step = STEP_FAILED;
        } else if (step == STEP_MANIFEST) {
            // As with the program, the flag keeps the request to one. A nonzero imageFlag adds
            // FILECLI_REQUEST_ALL, and the same flag later turns the result of a finished start
            // into 0.
            if (!manifestAsked) {
                u32 count = 0;
                const u32 *ids = ConstManifestGetFileIds(0, &count);
                task = fc->request(ids, count, 2 | (imageFlag ? FILECLI_REQUEST_ALL : 0));
            }
            manifestAsked = true;
            fc->pump();
            u32 s = fc->getTaskState(task);
            if (s == FILECLI_STATE_COMPLETE) step = STEP_DONE;
            if (s == FILECLI_STATE_CONNECT_FAILURE) step = STEP_FAILED;
        }
        // Made after the server step, so a return from that step in the first pass shows no
        // window. Tracking has to begin before the first Update, because the progress window reads
        // the tracked status there.
        if (!s_dlg) {
            s_dlg = installMode ? (StartWindow *)NEW(InstallWindow)() : NEW(ProgressWindow)();
            DownloadTrackBegin(0, 0);
            IDownloadTestProcs()->shown(s_dlg);
        }
        ASSERTMSG(state != (u32)-1, "state != (EFileCliState)-1");
        ASSERTMSG(s_dlg, "s_dlg");
        // Ends the start when the window's state machine has stopped, after OK on a failure, or
        // when the window itself is gone.
        if (!s_dlg->Update(state) || !s_dlg->Exists()) {
            DestroyWindow();
            return 0;
        }
        // Two things must meet: image and signature are finished, and the window is ready. Until
        // then the step stays as it is and the loop goes on.
        if (step == STEP_PROGRAM_READY && s_dlg->ReadyForImage()) {
            // Without install mode the start ends here whether or not the image was accepted. In
            // install mode a refused image shows the failure panel instead.
            if (DownloadWriteProgram(programFileId, restart) || !installMode) {
                DestroyWindow();
                return 0;
            }
            ((InstallWindow *)s_dlg)->ShowFailure(DOWNLOAD_TEXT_CANNOT_INSTALL, true);
            // No branch handles this step, so nothing more is requested; the loop only keeps the
            // window alive until the user presses OK or closes it.
            step = STEP_FAILED;
        }
        if (step == STEP_DONE) {
            // Paints once more before leaving, since this loop no longer services the window,
            // which stays on the screen.
            s_dlg->SetDirty();
            s_dlg->ShowIfDirty();
            return imageFlag ? 0 : 1;
        }
        s_dlg->ShowIfDirty();
        // While the user chooses a folder the call may wait for a message, as nothing needs
        // animating. In other states it must return at once, and the sleep below paces the loop at
        // about 10 ms a pass.
        if (!OsWindowProcessMessages(s_dlg->WaitsForUser() ? 1 : 0)) {
            DestroyWindow();
            return 0;
        }
        if (!s_dlg->WaitsForUser()) IDownloadTestProcs()->sleep(STEP_MS);
    }
}

u32 DownloadRunSplash(const wchar *installPath, u32 uninstall, u32 patch) {
    SplashWindow window;
    char path[MAX_PATH * 3];
    // A null path is shown as an empty one.
    StrToUtf8(path, installPath ? installPath : u"", sizeof(path));
    window.AddCommonFrame();
    AlertControl *frame[] = {
        AlertNewFill({54, 204, 466, 228}, 0xFF949088),
        DownloadNewBorder({54, 204, 466, 228}, 0xFF404040),
        DownloadNewImage({61, 208, 77, 224}, &g_downloadFolder),
        AlertNewText({81, 208, 464, 226}, BLACK, 0, path),
        AlertNewText({54, 180, 502, 204}, OPTION_COLOR, ALERT_TEXT_MEDIUM,
                     DownloadText(DOWNLOAD_TEXT_INSTALLED_AT)),
        nullptr,
    };
    window.Add(frame);
    // With uninstall set there is no run or patch option, so 0 cannot be returned. The question
    // then takes the row where that option would be.
    if (uninstall) {
        window.Add(AlertNewText({54, 264, 502, 288}, OPTION_COLOR, ALERT_TEXT_MEDIUM,
                                DownloadText(DOWNLOAD_TEXT_WHAT_TO_DO)));
    } else {
        window.Add(AlertNewText({54, 240, 502, 264}, patch ? CAFE_RED : OPTION_COLOR, ALERT_TEXT_MEDIUM,
                                DownloadText(patch ? DOWNLOAD_TEXT_CAFE_SETUP : DOWNLOAD_TEXT_WHAT_TO_DO)));
        window.Add(DownloadNewOption(ID_OPTION_RUN, {54, 264, 502, 288}, OPTION_COLOR, OPTION_FOCUS,
                                     ALERT_TEXT_MEDIUM, 0,
                                     DownloadText(patch ? DOWNLOAD_TEXT_PATCH : DOWNLOAD_TEXT_RUN)));
    }
    // These two are offered in each mode, on the same rows.
    AlertControl *options[] = {
        DownloadNewOption(ID_OPTION_REINSTALL, {54, 288, 502, 312}, OPTION_COLOR, OPTION_FOCUS,
                          ALERT_TEXT_MEDIUM, 0, DownloadText(DOWNLOAD_TEXT_REINSTALL)),
        DownloadNewOption(ID_OPTION_UNINSTALL, {54, 312, 502, 336}, OPTION_COLOR, OPTION_FOCUS,
                          ALERT_TEXT_MEDIUM, 0, DownloadText(DOWNLOAD_TEXT_UNINSTALL)),
        nullptr,
    };
    window.Add(options);
    IDownloadTestProcs()->shown(&window);
    // The pump runs until this test sees a choice or the window goes away. Without a choice
    // m_choice is still -1, and the result is 3.
    AlertPump(&window, [](AlertWindow *w) { return ((SplashWindow *)w)->m_choice >= 0; });
    return window.m_choice >= 0 ? (u32)window.m_choice : 3;
}
