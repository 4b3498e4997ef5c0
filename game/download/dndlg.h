// The download windows: 512 x 360 dialog windows of the plain-window kit titled "Tarnhollow", whose every
// screen starts with the common frame (a grey pattern and the logo). Controls are found by id to replace
// their text or value.
#pragma once

#include "base/core/types.h"
#include "game/download/dnctl.h"

constexpr u32 DOWNLOAD_WINDOW_WIDTH = 512, DOWNLOAD_WINDOW_HEIGHT = 360;

// Fallback texts of the download windows.
enum : u32 {
    DOWNLOAD_TEXT_INSTALLED_AT = 0,
    DOWNLOAD_TEXT_WHAT_TO_DO = 1,
    DOWNLOAD_TEXT_CAFE_SETUP = 2,
    DOWNLOAD_TEXT_RUN = 3,
    DOWNLOAD_TEXT_REINSTALL = 4,
    DOWNLOAD_TEXT_UNINSTALL = 5,
    DOWNLOAD_TEXT_PATCH = 6,
    DOWNLOAD_TEXT_REPAIRING = 7,
    DOWNLOAD_TEXT_CANNOT_CONNECT = 8,
    DOWNLOAD_TEXT_CANNOT_INSTALL = 9,
    DOWNLOAD_TEXT_CANNOT_OPEN_ARCHIVE = 10,
    DOWNLOAD_TEXT_ALREADY_RUNNING = 11,
    DOWNLOAD_TEXT_CHANGE = 12,
    DOWNLOAD_TEXT_OK = 13,
    DOWNLOAD_TEXT_CONNECTING = 14,
    DOWNLOAD_TEXT_CONNECTING_DOTS = 15,
    DOWNLOAD_TEXT_DOWNLOADING_DOTS = 16,
    DOWNLOAD_TEXT_DOWNLOADING_MB = 17,
    DOWNLOAD_TEXT_DOWNLOADING_KB = 18,
    DOWNLOAD_TEXT_DECOMPRESSING = 19,
    DOWNLOAD_TEXT_LOADING = 20,
    DOWNLOAD_TEXT_FAILED = 21,
    DOWNLOAD_TEXT_FILE_REMAINING = 22,
    DOWNLOAD_TEXT_FILES_REMAINING = 23,
    DOWNLOAD_TEXT_INSTALLING_ARCHIVE = 24,
    DOWNLOAD_TEXT_INSERT_DISC = 25,
    DOWNLOAD_TEXT_VIRUS_SCANNER = 26,
    // What opening the archive cost: the file replaced (its name, then the name it was kept under), or
    // damage repaired by dropping content (its name).
    DOWNLOAD_TEXT_ARCHIVE_REPLACED = 60,
    DOWNLOAD_TEXT_ARCHIVE_REPAIRED = 61,
};

class DownloadWindow : public AlertWindow {
public:
    explicit DownloadWindow(bool closeBox);
    // Slot before the activation: the close box was used; true lets the window be destroyed.
    virtual bool OnCloseRequested() { return true; }
    bool CloseRequested() override { return OnCloseRequested(); }

    // Removes every control (in reverse order) and the hover.
    void ClearControls();
    // The pattern and the logo.
    void AddCommonFrame();
    // Appends a null-terminated list and sets the focus.
    void Add(AlertControl *const *controls) { AlertAddControls(this, controls); }
    void Add(AlertControl *control);
    // Replaces a control's data by id (an id no control has asserts); the window is then dirty.
    void SetControlData(u32 id, const void *data, u32 bytes);
    void SetControlText(u32 id, const char *text);
    void SetControlValue(u32 id, u32 value);
    AlertControl *FindControl(u32 id);

    u32 m_state = 0;
    u32 m_lastValue = 0;
};

// The fallback text (in the system's language).
const char *DownloadText(u32 text);
