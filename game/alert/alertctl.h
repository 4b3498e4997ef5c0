// The plain-window dialog kit: a plain window (base/os/oswindow.h) whose client area a list of controls
// draws in software, with keyboard focus, a default button, mouse hover and pressing. It works before and
// after the renderer exists. The alert window uses it with four control kinds; the download windows add
// theirs (game/download/dnctl.h).
#pragma once

#include "base/core/types.h"
#include "base/os/oswindow.h"
#include "base/rtl/array.h"

// Control flags.
constexpr u32 ALERT_CTL_PRESSABLE = 0x1;
constexpr u32 ALERT_CTL_CANCEL = 0x2; // no behaviour of its own
constexpr u32 ALERT_CTL_DEFAULT = 0x4;
constexpr u32 ALERT_CTL_HOVER = 0x8; // follows the mouse
constexpr u32 ALERT_CTL_TAB_STOP = 0x10;
constexpr u32 ALERT_CTL_CURRENT_DEFAULT = 0x20;
constexpr u32 ALERT_CTL_PRESSED = 0x40;
constexpr u32 ALERT_CTL_FOCUSED = 0x80;
constexpr u32 ALERT_CTL_UNDER_MOUSE = 0x100;

// Text flags: alignment as OS_TEXT_* (centre 0x1, right 0x2, vertical centre 0x4, bottom 0x8, wrap 0x10);
// style 0x40 underlined, else 0x20 bold, else normal; size 0x100 22 px, else 0x80 18 px, else 15 px.
constexpr u32 ALERT_TEXT_BOLD = 0x20, ALERT_TEXT_UNDERLINE = 0x40, ALERT_TEXT_MEDIUM = 0x80,
              ALERT_TEXT_LARGE = 0x100;
constexpr u32 ALERT_FONTS = 9;

// How long the mouse rests on a control before it takes the focus.
constexpr u32 ALERT_HOVER_MS = 500;

class AlertWindow;

// A control of the list. Rectangles are client pixels: left and top inclusive, right and bottom exclusive.
class AlertControl {
public:
    AlertControl(u32 id, const PwRect &rect, u32 flags);
    virtual ~AlertControl();
    virtual void Draw(AlertWindow *window, u8 *pixels) = 0;
    // Replaces the text or data (a heap copy of bytes).
    void SetData(const void *data, u32 bytes);
    const char *Text() const { return m_data ? (const char *)m_data : ""; }

    u32 m_id;
    PwRect m_rect;
    i32 m_width, m_height;
    u32 m_flags;
    u8 *m_data = nullptr; // text with its terminator, or the kind's data
    u32 m_bytes = 0;
};

// A dialog window. The operations in slot order: show the buffer when dirty; handle an input event; draw
// all controls; activation of a control by id. The download kit adds a close request before activation.
class AlertWindow : public OsWindowOwner {
public:
    AlertWindow(const char *title, u32 width, u32 height, bool closeBox);
    ~AlertWindow() override;

    virtual void ShowIfDirty();
    virtual void HandleInput(const OsInputMsg *msg);
    virtual void DrawControls(u8 *pixels);
    virtual void Activate(u32 id) {}

    void Idle() override { ShowIfDirty(); }
    void Input(const OsInputMsg *msg) override { HandleInput(msg); }
    void Paint(u8 *pixels, u32 width) override;

    // Whether the system window still exists.
    bool Exists() const;
    void SetDirty() { m_dirty = true; }
    // The font of text flags.
    u32 Font(u32 textFlags) const;
    // Draws text within the rectangle as the text flags say (a wrapped text line by line, no line starting
    // at or below the bottom, and nothing drawn below it).
    void DrawText(u8 *pixels, const PwRect &rect, u32 argb, u32 textFlags, const char *text);
    // The text's extent as DrawText places it (its first line).
    PwRect TextExtent(const PwRect &rect, u32 textFlags, const char *text) const;
    // Moves the focus forwards (1), backwards (-1) or keeps it (0) and resets the current default.
    void SetFocus(int direction);
    void Press(AlertControl *control);
    void ReleaseAll();

    PwWindow m_window = nullptr;
    u32 m_width, m_height;
    u32 m_fonts[ALERT_FONTS];
    TArray<AlertControl *> m_controls{64};
    AlertControl *m_hovered = nullptr;
    bool m_dirty = false;
    bool m_closed = false;
    u32 m_answer = 0;
    u32 m_urlId = 0;
};

// Appends the controls of a null-terminated list (the window takes them) and sets the initial focus.
void AlertAddControls(AlertWindow *window, AlertControl *const *controls);
AlertControl *AlertFindControlByFlags(AlertWindow *window, u32 bits);
AlertControl *AlertFindControlAt(AlertWindow *window, i32 x, i32 y);
void AlertControlSetFlags(AlertControl *control, u32 value, u32 mask);
// Blends the ARGB colour into the rectangle of a window's buffer: (c * a + p * (255 - a) + 128) / 255.
void AlertBlendRect(u8 *pixels, u32 width, u32 height, const PwRect &rect, u32 argb);
// Runs the window's loop: the plain-window pump, waiting for messages, until no window is left, the
// window is closed, done (may be null) says so or a quit was asked for.
void AlertPump(AlertWindow *window, bool (*done)(AlertWindow *window));

// The alert's control kinds.
AlertControl *AlertNewFill(const PwRect &rect, u32 argb);
AlertControl *AlertNewText(const PwRect &rect, u32 argb, u32 textFlags, const char *text);
AlertControl *AlertNewButton(u32 id, const PwRect &rect, u32 faceArgb, u32 textArgb, u32 extraFlags,
                             const char *label);
AlertControl *AlertNewLink(u32 id, const PwRect &rect, u32 argb, u32 hoverArgb, u32 textFlags,
                           const char *text);
// A dotted rectangle (every other pixel) in black, as the focus is shown.
void AlertDrawFocusRect(AlertWindow *window, u8 *pixels, const PwRect &rect);
