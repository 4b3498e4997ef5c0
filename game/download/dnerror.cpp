/*
 * Reports download failures, either in a modal window of its own or as a panel placed into a
 * window that the caller already runs. The modal window is pumped until OK sets its closed flag or
 * it goes away. A message with paths is completed first and then handed on through the showError
 * entry of the test procedures, not by a direct call.
 */
#include "game/download/dnerror.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/download/dnarchive.h"
#include "game/download/dndlg.h"
#include "platform/window/pwindow.h"

#include <cstring>
#include <string>

namespace {

constexpr u32 ID_OK = 1;
constexpr PwRect PANEL{32, 158, 480, 294};
constexpr u32 PANEL_FILL = 0xF0804040, PANEL_BORDER = 0xFF000000, WHITE = 0xFFFFFFFF, BLACK = 0xFF000000;
constexpr u32 BUTTON_FACE = 0xFFD4D0C8;
constexpr u32 MESSAGE_FLAGS = OS_TEXT_WRAP | ALERT_TEXT_BOLD;

class ErrorWindow : public DownloadWindow {
public:
    ErrorWindow() : DownloadWindow(false) {}
    void Activate(u32 id) override {
        if (id == ID_OK) m_closed = true;
    }
};

} // namespace

void DownloadAddFailureScreen(DownloadWindow *window, u32 text, u32 okId, i32 textRight, bool emblem) {
    // The list ends at its first null, so without the emblem it just ends one entry earlier.
    AlertControl *controls[] = {
        AlertNewFill(PANEL, PANEL_FILL),
        DownloadNewBorder(PANEL, PANEL_BORDER),
        AlertNewText({36, 162, textRight, 290}, WHITE, MESSAGE_FLAGS, DownloadText(text)),
        DownloadNewButton(okId, {388, 258, 468, 282}, BUTTON_FACE, BLACK, 0, DownloadText(DOWNLOAD_TEXT_OK)),
        emblem ? DownloadNewImage({415, 292, 495, 356}, &g_downloadEmblem) : nullptr,
        nullptr,
    };
    window->Add(controls);
}

void DownloadShowError(const char *text) {
    // Said in the log in any case, on one line; without a display nobody could press OK: no window.
    std::string line = text;
    // Joins paragraphs, so "A\n\nB" is logged as "A: B". Of three newlines in a row the third is
    // left over, and the loop below makes it a space.
    for (size_t at = line.find("\n\n"); at != std::string::npos; at = line.find("\n\n", at))
        line.replace(at, 2, ": ");
    for (char &c : line)
        if (c == '\n') c = ' ';
    LogPrintfA(2, "Download: %s", line.c_str());
    if (!PwHasDisplay()) return;
    ErrorWindow window;
    window.AddCommonFrame();
    AlertControl *controls[] = {
        AlertNewFill(PANEL, PANEL_FILL),
        DownloadNewBorder(PANEL, PANEL_BORDER),
        AlertNewText({36, 162, 476, 290}, WHITE, MESSAGE_FLAGS, text),
        DownloadNewButton(ID_OK, {388, 258, 468, 282}, BUTTON_FACE, BLACK, 0, DownloadText(DOWNLOAD_TEXT_OK)),
        nullptr,
    };
    window.Add(controls);
    IDownloadTestProcs()->shown(&window);
    AlertPump(&window, nullptr);
}

void DownloadShowErrorText(u32 text, const wchar *path, const wchar *second) {
    std::string message = DownloadText(text);
    size_t at = 0;
    for (const wchar *insert : {path, second}) {
        // The search goes on behind the inserted text, so a "%S" inside the first path is not
        // taken for the second placeholder. A null insert just removes its placeholder.
        at = message.find("%S", at);
        if (at == std::string::npos) break;
        char narrow[1024] = {};
        if (insert) StrToUtf8(narrow, insert, sizeof(narrow));
        message.replace(at, 2, narrow);
        at += strlen(narrow);
    }
    IDownloadTestProcs()->showError(message.c_str());
}
