// Plain windows: a small kit of fixed-size windows whose client area the owner draws in software into a
// 24-bit buffer, used by the download splash and update windows and the stand-alone alert window.
#pragma once

#include "base/core/types.h"
#include "base/os/osinput.h"
#include "platform/window/pwindow.h"

// The program's object behind a plain window. The base class does nothing.
class OsWindowOwner {
public:
    virtual ~OsWindowOwner() = default;
    // Called while no message waits.
    virtual void Idle() {}
    // Every window message that translates into an input record.
    virtual void Input(const OsInputMsg *msg) {}
    // Draws the client area: 24-bit blue-green-red pixels, top row first, `width` pixels a row.
    virtual void Paint(u8 *pixels, u32 width) {}
    // The close box (or the system) asks the window to close: true lets it be destroyed.
    virtual bool CloseRequested() { return true; }
};

struct OsWindowColor {
    u8 red, green, blue;
};

// Text flags of OsWindowDrawText.
constexpr u32 OS_TEXT_CENTER = 0x1, OS_TEXT_RIGHT = 0x2, OS_TEXT_VCENTER = 0x4, OS_TEXT_BOTTOM = 0x8,
              OS_TEXT_WRAP = 0x10;

// A window centred on the screen with a client area of width x height (each rounded up to a multiple of
// 4), a caption with the title, a minimise box and, with systemMenu, a close box.
PwWindow OsWindowCreate(OsWindowOwner *owner, const char *title, u32 width, u32 height, int systemMenu);
// Frees the buffer, the fonts and the record, and destroys the window when it still exists.
void OsWindowDestroy(PwWindow window);
// Destroys only the system window; the record stays until OsWindowDestroy.
void OsWindowClose(PwWindow window);
// 0 when no plain window exists or a quit was asked for (OsWindowQuitAll). When no message waits: the owners'
// idle steps, then 1 unless wait is set (then it waits for one); otherwise one message is handled and 1
// returned.
int OsWindowProcessMessages(int wait);
// From any thread: every plain-window loop ends (OsWindowProcessMessages answers 0 from now on), for a
// program that is asked to quit while one of its windows runs.
void OsWindowQuitAll();
bool OsWindowIsQuitting();
// Test control: the quit is forgotten.
void OsWindowTestClearQuit();
// Paints at once; true when the window no longer exists.
bool OsWindowPaint(PwWindow window);
void OsWindowSetTimer(PwWindow window, u32 ms);
void OsWindowKillTimer(PwWindow window);
// A font of the window (weight 700 when bold); returns its index.
u32 OsWindowAddFont(PwWindow window, i32 height, int bold, int underline);
// Draws one line of text (up to the first '\n') during the owner's paint; with OS_TEXT_WRAP only what fits
// the rectangle's width, cut back to the last blank. *next (when given) receives the start of the next
// line: blanks and one '\n' skipped.
void OsWindowDrawText(PwWindow window, u32 font, OsWindowColor color, const PwRect *rect, u32 flags,
                      const char *text, const char **next);
i32 OsWindowTextWidth(PwWindow window, u32 font, const char *text);
u32 OsWindowFontHeight(PwWindow window, u32 font);
// 0 without East-Asian locale information, else 1 for heights up to 11, 2 for 12 to 17, 3 above.
u32 OsWindowFontClass(PwWindow window, u32 font);
void OsWindowCenter(PwWindow window);
void OsWindowMinimize(PwWindow window);
void OsWindowRestore(PwWindow window);
// The most recently created plain window still alive.
PwWindow OsWindowGetCurrent();
// Fills a rectangle of the owner's paint buffer (24-bit rows of width pixels, each row padded to 4 bytes),
// clipped to the buffer.
void OsWindowFillRect(u8 *pixels, u32 width, u32 height, const PwRect &rect, OsWindowColor color);
// The character a plain window acts on: typed characters, and Enter (either), Escape and Backspace as 13,
// 27 and 8. The input layer hands control keys over only as key records (it drops typed characters below 32),
// so those three come from the key-down records; 0 for anything else.
u32 OsWindowTypedCharacter(const OsInputMsg *msg);
// A box with the text and one button labelled okText, titled caption; runs until the button, Enter,
// Escape or Space ends it or the window is closed. shown (may be null) is called with the box's window
// once it exists (tests drive the box from it).
void OsWindowMessageBox(const char *caption, const char *text, const char *okText,
                        void (*shown)(PwWindow window, void *param), void *param);

// The system-information module supplies the code-page group and user language (which decide line
// breaking and font classes) by registering this when it starts; until then both read as 0.
using OsWindowLocaleProc = void (*)(u32 *codePageGroup, u32 *userLanguage);
void OsWindowSetLocaleProc(OsWindowLocaleProc proc);
