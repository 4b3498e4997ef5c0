#include "game/download/dnsplash.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/install/install.h"
#include "base/os/install/ospatch.h"
#include "base/os/ospath.h"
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

#include <initializer_list>

namespace {

constexpr u32 STEP_MS = 10;
// Ids of the progress screen.
constexpr u32 ID_PERCENT = 2, ID_STATUS = 3, ID_REMAINING = 4, ID_FAILURE_OK = 6;
constexpr u32 FRAME = 0xFF464646, LIGHT = 0xFFE0E0E0;
constexpr u32 REFRESH_MS = 200;
constexpr u32 KB = 1024, MB_SHOWN = 1024000, TENTH_MB = 102400;
// Steps of the start-up loop.
enum Step : u32 { STEP_WAIT_SERVER, STEP_PROGRAM, STEP_PROGRAM_READY, STEP_MANIFEST, STEP_DONE, STEP_FAILED };
// States of the progress window.
enum : u32 { PROGRESS_BUILD, PROGRESS_RUNNING, PROGRESS_FAILED, PROGRESS_STOP };

// The start-up window: its update says whether to go on; it is ready for the program image once it shows
// the progress.
class StartWindow : public DownloadWindow {
public:
    StartWindow() : DownloadWindow(true) {}
    virtual bool Update(u32 state) = 0;
    virtual bool ReadyForImage() const = 0;
};

class ProgressWindow : public StartWindow {
public:
    bool Update(u32 state) override {
        switch (m_state) {
        case PROGRESS_BUILD:
            BuildProgress();
            m_state = PROGRESS_RUNNING;
            [[fallthrough]];
        case PROGRESS_RUNNING:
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
        if ((now - m_lastRefresh < REFRESH_MS && status.percent != 100) || status.changeKey == m_lastKey) return;
        m_lastRefresh = now;
        m_lastKey = status.changeKey;
        SetControlValue(ID_PERCENT, status.percent);
        char text[128];
        const char *shown = nullptr;
        u32 rateKb = (status.rate + KB / 2) / KB;
        switch (status.phase) {
        case DOWNLOAD_PHASE_CONNECTING: shown = DownloadText(DOWNLOAD_TEXT_CONNECTING); break;
        case DOWNLOAD_PHASE_DOWNLOADING:
            if (status.bytes < MB_SHOWN) {
                StrPrintfA(text, sizeof(text), DownloadText(DOWNLOAD_TEXT_DOWNLOADING_KB), status.bytes / KB, rateKb);
            } else {
                StrPrintfA(text, sizeof(text), DownloadText(DOWNLOAD_TEXT_DOWNLOADING_MB), status.bytes / MB_SHOWN,
                           (status.bytes / TENTH_MB) % 10, rateKb);
            }
            shown = text;
            break;
        case DOWNLOAD_PHASE_DECOMPRESSING: shown = DownloadText(DOWNLOAD_TEXT_DECOMPRESSING); break;
        case DOWNLOAD_PHASE_LOADING: shown = DownloadText(DOWNLOAD_TEXT_LOADING); break;
        case DOWNLOAD_PHASE_FAILED: shown = DownloadText(DOWNLOAD_TEXT_FAILED); break;
        default: break;
        }
        if (shown) SetControlText(ID_STATUS, shown);
        char remaining[64] = "";
        if (status.remaining == 1) {
            StrPrintfA(remaining, sizeof(remaining), DownloadText(DOWNLOAD_TEXT_FILE_REMAINING), status.remaining);
        } else if (status.remaining != (u32)-1) {
            StrPrintfA(remaining, sizeof(remaining), DownloadText(DOWNLOAD_TEXT_FILES_REMAINING), status.remaining);
        }
        SetControlText(ID_REMAINING, remaining);
    }

    u32 m_lastRefresh = 0;
    u32 m_lastKey = (u32)-1;
};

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
        if (file) HandleClose(file);
        if (file || !error) return true;
        if (!InCanWriteMachineSettings()) return false;
    }
    return true;
}

} // namespace

void IDownloadDestroyStartWindow() {
    DestroyWindow();
}

u32 DownloadRunStartup(u32 installMode, u32 imageFlag, u32 updateOrRepair, u32 restart) {
    if (installMode && !InCanWriteMachineSettings()) return 0;
    if (installMode) {
        LogPrintfA(1, "Download: installation from the start-up download is not available yet");
        return 0;
    }
    const DownloadFileCliProcs *fc = DownloadFileCli();
    u32 step = STEP_WAIT_SERVER;
    u32 programFileId = 0;
    bool programAsked = false, manifestAsked = false;
    u32 task = 0;
    for (;; IDownloadTestProcs()->sleep(STEP_MS)) {
        FileCliProgress progress{};
        u32 state = fc->getProgress(&progress);
        if (step == STEP_WAIT_SERVER) {
            fc->pump();
            u32 s = fc->getProgramFileId(&programFileId);
            if (s == FILECLI_STATE_CONNECT_FAILURE) {
                step = STEP_FAILED;
            } else if (s == FILECLI_STATE_COMPLETE) {
                bool differs = programFileId != ConstManifestGetExeFileId();
                if (differs && !CanWriteBesideExecutable()) return 0;
                step = differs ? STEP_PROGRAM : STEP_MANIFEST;
                if (step == STEP_MANIFEST && updateOrRepair) {
                    LogPrintfA(1, "Download: installation from discs is not available yet");
                    DestroyWindow();
                    return 0;
                }
            }
        }
        if (step == STEP_PROGRAM) {
            if (!programAsked) task = fc->requestProgram();
            programAsked = true;
            fc->pump();
            u32 s = fc->getTaskState(task);
            if (s == FILECLI_STATE_COMPLETE) step = STEP_PROGRAM_READY;
            if (s == FILECLI_STATE_CONNECT_FAILURE) step = STEP_FAILED;
        } else if (step == STEP_MANIFEST) {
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
        if (!s_dlg) {
            s_dlg = NEW(ProgressWindow)();
            DownloadTrackBegin(0, 0);
            IDownloadTestProcs()->shown(s_dlg);
        }
        ASSERTMSG(state != (u32)-1, "state != (EFileCliState)-1");
        ASSERTMSG(s_dlg, "s_dlg");
        if (!s_dlg->Update(state) || !s_dlg->Exists()) {
            DestroyWindow();
            return 0;
        }
        s_dlg->ShowIfDirty();
        if (!OsWindowProcessMessages(0)) {
            DestroyWindow();
            return 0;
        }
        if (step == STEP_PROGRAM_READY && s_dlg->ReadyForImage()) {
            // The image's own size and CRC are not kept with its archive stream yet, and an image is
            // never started unchecked.
            LogPrintfA(1, "Download: program file %#x is newer; the self-update is not available yet", programFileId);
            DestroyWindow();
            return 0;
        }
        if (step == STEP_DONE) {
            s_dlg->SetDirty();
            s_dlg->ShowIfDirty();
            return imageFlag ? 0 : 1;
        }
    }
}
