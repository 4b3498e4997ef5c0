/*
 * Builds the screens of a download window and updates them in place. A screen starts with
 * ClearControls, then AddCommonFrame, then its own controls through Add; afterwards the SetControl
 * functions find a control by id, replace its data and mark the window dirty.
 */
#include "game/download/dndlg.h"

#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "game/const/consttext.h"

namespace {

const char TITLE[] = "Tarnhollow";
// Two columns of one grey, then two of a slightly lighter one.
constexpr u32 PATTERN[4] = {0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D};
constexpr PwRect LOGO_AREA{28, 50, 488, 186};

} // namespace

const char *DownloadText(u32 text) {
    return ConstTextEmbGet(text);
}

DownloadWindow::DownloadWindow(bool closeBox)
    : AlertWindow(TITLE, DOWNLOAD_WINDOW_WIDTH, DOWNLOAD_WINDOW_HEIGHT, closeBox) {}

void DownloadWindow::ClearControls() {
    for (u32 i = m_controls.Count(); i-- > 0;) delete m_controls[i];
    m_controls.Clear();
    // It may point at a control just deleted.
    m_hovered = nullptr;
    if (m_window) OsWindowKillTimer(m_window);
    m_dirty = true;
}

void DownloadWindow::AddCommonFrame() {
    // The logo centred in its area and kept inside the window.
    const DownloadImage &logo = g_downloadLogo;
    i32 x = (LOGO_AREA.left + LOGO_AREA.right - (i32)logo.width) / 2;
    i32 y = (LOGO_AREA.top + LOGO_AREA.bottom - (i32)logo.height) / 2;
    // Right and bottom are corrected before left and top, so a logo larger than the window would
    // start at 0 and lose its far edges.
    if (x + (i32)logo.width > (i32)m_width) x = (i32)m_width - (i32)logo.width;
    if (y + (i32)logo.height > (i32)m_height) y = (i32)m_height - (i32)logo.height;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    AlertControl *controls[] = {
        DownloadNewPattern({0, 0, (i32)m_width, (i32)m_height}, 4, PATTERN),
        DownloadNewImage({x, y, x + (i32)logo.width, y + (i32)logo.height}, &logo),
        nullptr,
    };
    Add(controls);
}

void DownloadWindow::Add(AlertControl *control) {
    AlertControl *controls[] = {control, nullptr};
    Add(controls);
}

// The first match wins. Borders, images and patterns have id 0, so a control to be updated needs a
// unique id other than 0.
AlertControl *DownloadWindow::FindControl(u32 id) {
    for (u32 i = 0; i < m_controls.Count(); ++i) {
        if (m_controls[i]->m_id == id) return m_controls[i];
    }
    return nullptr;
}

void DownloadWindow::SetControlData(u32 id, const void *data, u32 bytes) {
    AlertControl *control = FindControl(id);
    ASSERTMSG(control, "control");
    control->SetData(data, bytes);
    m_dirty = true;
}

void DownloadWindow::SetControlText(u32 id, const char *text) {
    // The terminator is stored with the text.
    SetControlData(id, text, StrLenA(text) + 1);
}

void DownloadWindow::SetControlValue(u32 id, u32 value) {
    SetControlData(id, &value, sizeof(value));
}
