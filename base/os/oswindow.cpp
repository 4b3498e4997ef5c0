/*
 * Runs the program's dialog windows: a table of records ties each system window to an owner object
 * that paints into a 24-bit bitmap and receives translated input. OsWindowCreate fills a slot and
 * passes its index to WindowProc, which enters the handle when the create message arrives.
 * OsWindowProcessMessages then drives everything, dispatching messages to the owners and giving
 * them idle calls while the queue is empty. Text can be drawn just while PaintRecord is calling
 * the owner, because the memory DC is lent for that time. A record outlives its system window
 * until OsWindowDestroy frees it. The message box at the end is such an owner itself.
 */
#include "base/os/oswindow.h"

#include "base/core/assert.h"
#include "base/os/osutil.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace {

const char WINDOW_CLASS[] = "Kestrova_Dialog_Class";
constexpr u32 ICON_RESOURCE = 1;
// Fonts below this height use the dialog face.
constexpr i32 DIALOG_FACE_MAX_HEIGHT = 21;

struct FontEntry {
    PwFont font;
    u32 height; // positive
};

// One slot of the table. The sizes are those of the client area, and the bitmap is made at the
// first paint and reused by later ones.
struct WindowRecord {
    PwBitmap dib = nullptr;
    u8 *pixels = nullptr;
    TArray<FontEntry> fonts{32};
    // Set while the owner's Paint runs. It stops a nested paint, lets OsWindowDrawText draw, and
    // must be null when the window is destroyed.
    PwDc memDc = nullptr;
    OsWindowOwner *owner = nullptr;
    u32 width = 0, height = 0;
    PwWindow window = nullptr;    // null once the system window is gone
    PwWindow createdAs = nullptr; // the handle it was created with, to find the record afterwards
    bool used = false;
};

TArray<WindowRecord> s_windows{5};
// Indexes of unused slots in s_windows. Slots are reused, not removed, so the index of a live
// window stays the same.
TArray<u32> s_free{64};
// The window created last; null once that one is destroyed, even if older windows remain.
PwWindow s_current;
OsWindowLocaleProc s_localeProc;
// The quit asked for from another thread, and the live windows it must wake (their handles only: the
// records belong to the thread that made them).
std::atomic<bool> s_quitting;
std::mutex s_liveLock;
std::vector<PwWindow> s_live;

// Compares createdAs, not window, so the record can still be found after the system window is
// gone. The null test keeps a slot whose create message has not come yet from matching.
WindowRecord *RecordOf(PwWindow window) {
    if (!window) return nullptr;
    for (u32 i = 0; i < s_windows.Count(); ++i) {
        if (s_windows[i].used && s_windows[i].createdAs == window) return &s_windows[i];
    }
    return nullptr;
}

// Both stay 0 without a callback: text then wraps at spaces and OsWindowFontClass returns 0.
void Locale(u32 *group, u32 *language) {
    *group = *language = 0;
    if (s_localeProc) s_localeProc(group, language);
}

void PaintRecord(PwWindow window, bool fromPaintMessage) {
    WindowRecord *rec = RecordOf(window);
    // Leaves when there is no record, when a paint of this window is already running, or when the
    // system window is gone.
    if (!rec || rec->memDc || !rec->window) return;
    PwDc dc = fromPaintMessage ? PwBeginPaint(window) : PwGetDc(window);
    if (!dc) return;
    PwDc memDc = PwCreateMemoryDc();
    if (!rec->dib) rec->dib = PwCreateBitmap((i32)rec->width, (i32)rec->height, &rec->pixels);
    if (rec->dib) {
        PwColor face = PwGetSysColor(PW_COLOR_BTNFACE);
        // Rows are padded to 4 bytes: a width of 5 takes 15 bytes, padded to 16. Each pixel is
        // stored blue, green, red, while PwColor has red in its lowest byte.
        u32 stride = (rec->width * 3 + 3) & ~3u;
        for (u32 y = 0; y < rec->height; ++y) {
            u8 *p = rec->pixels + (size_t)y * stride;
            for (u32 x = 0; x < rec->width; ++x, p += 3) {
                p[0] = (u8)(face >> 16);
                p[1] = (u8)(face >> 8);
                p[2] = (u8)face;
            }
        }
        PwBitmap old = PwSelectBitmap(memDc, rec->dib);
        rec->memDc = memDc;
        // The owner's code may create windows and so change the table. What is needed after Paint
        // is therefore copied first, and the record is looked up again before it is touched.
        OsWindowOwner *owner = rec->owner;
        u8 *pixels = rec->pixels;
        u32 width = rec->width, height = rec->height;
        if (owner) owner->Paint(pixels, width);
        rec = RecordOf(window);
        PwBitBlt(dc, 0, 0, (i32)width, (i32)height, memDc, 0, 0);
        // The bitmap is taken out of the DC before the DC is deleted, since the record keeps it
        // for the next paint.
        PwSelectBitmap(memDc, old);
        if (rec) rec->memDc = nullptr;
    }
    PwDeleteDc(memDc);
    if (fromPaintMessage) {
        PwEndPaint(window, dc);
    } else {
        PwReleaseDc(window, dc);
    }
}

intptr_t WindowProc(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam) {
    if (message == PW_MSG_CREATE) {
        // lParam points at the creation data, which begins with the last argument of
        // PwCreateWindow, the slot index. The '*' is a dereference of the cast pointer, not a
        // multiplication.
        u32 index = (u32)(uintptr_t) * (void **)lParam;
        PwSetWindowData(window, index);
        // Entered here, not after PwCreateWindow returns, so that messages sent during creation
        // already find their record.
        s_windows[index].window = window;
        s_windows[index].createdAs = window;
        s_current = window;
        {
            std::lock_guard<std::mutex> lock(s_liveLock);
            s_live.push_back(window);
        }
        return 0;
    }
    // Translated first: the capture this procedure releases below must not read as lost while the
    // button's own release is being handled.
    OsInputRawRecord record{window, message, (u32)wParam, (u32)lParam, nullptr};
    OsInputMsg msg;
    if (OsInputTranslate(&record, &msg)) {
        // The owner sees the input first, then the message goes on through the switch. The cases
        // below look the record up again, because the owner may have changed the table.
        if (WindowRecord *rec = RecordOf(window); rec && rec->owner) rec->owner->Input(&msg);
    }
    switch (message) {
    case PW_MSG_DESTROY: {
        // createdAs is kept: OsWindowDestroy needs it to find the record and free its slot.
        if (WindowRecord *rec = RecordOf(window)) rec->window = nullptr;
        if (s_current == window) s_current = nullptr;
        std::lock_guard<std::mutex> lock(s_liveLock);
        for (size_t i = 0; i < s_live.size(); ++i) {
            if (s_live[i] == window) {
                s_live.erase(s_live.begin() + (long)i);
                break;
            }
        }
        break;
    }
    case PW_MSG_CLOSE:
        // An owner that answers false keeps its window open; otherwise the default procedure
        // handles the close.
        if (WindowRecord *rec = RecordOf(window); rec && rec->owner && !rec->owner->CloseRequested())
            return 0;
        break;
    case PW_MSG_PAINT: PaintRecord(window, true); return 0;
    // The whole process drops to idle priority while another application is active.
    case PW_MSG_ACTIVATEAPP: OsSetPriorityClass(wParam ? OS_PRIORITY_NORMAL : OS_PRIORITY_IDLE); break;
    case PW_MSG_SYSCOMMAND:
        // Swallowed so that the Alt key does not start the window menu. The low four bits are
        // masked off before the comparison.
        if ((wParam & 0xFFF0) == PW_SC_KEYMENU) return 0;
        break;
    // With the capture, the button's release arrives here even when the pointer has left the
    // window.
    case PW_MSG_LBUTTONDOWN: PwSetCapture(window); break;
    case PW_MSG_LBUTTONUP: PwReleaseCapture(); break;
    default: break;
    }
    return PwDefWindowProc(window, message, wParam, lParam);
}

// Records whose system window is gone do not count, so the message loop ends even before they are
// freed.
bool AnyWindow() {
    for (u32 i = 0; i < s_windows.Count(); ++i) {
        if (s_windows[i].used && s_windows[i].window) return true;
    }
    return false;
}

} // namespace

PwWindow OsWindowCreate(OsWindowOwner *owner, const char *title, u32 width, u32 height, int systemMenu) {
    u32 index;
    if (s_free.Count()) {
        index = s_free.Pop();
    } else {
        index = s_windows.Add(WindowRecord());
    }
    WindowRecord &rec = s_windows[index];
    rec.used = true;
    rec.owner = owner;
    // Rounded up to a multiple of 4, 461 to 464 for example, so that rows of 3-byte pixels need no
    // padding.
    rec.width = (width + 3) & ~3u;
    rec.height = (height + 3) & ~3u;
    PwClass windowClass{WINDOW_CLASS, WindowProc, 0, ICON_RESOURCE};
    PwRegisterClass(&windowClass);
    u32 style =
        PW_STYLE_VISIBLE | PW_STYLE_CAPTION | PW_STYLE_MINIMIZEBOX | (systemMenu ? PW_STYLE_SYSMENU : 0);
    // The caller gives the client size; the frame is added here, and the outer size is what gets
    // centred.
    PwRect frame{0, 0, (i32)rec.width, (i32)rec.height};
    PwAdjustWindowRect(&frame, style);
    i32 outerWidth = frame.right - frame.left, outerHeight = frame.bottom - frame.top;
    i32 x = (PwGetSystemMetric(PW_SM_CXSCREEN) - outerWidth) / 2;
    i32 y = (PwGetSystemMetric(PW_SM_CYSCREEN) - outerHeight) / 2;
    return PwCreateWindow(WINDOW_CLASS, title, style, x, y, outerWidth, outerHeight,
                          (void *)(uintptr_t)index);
}

void OsWindowDestroy(PwWindow window) {
    WindowRecord *rec = RecordOf(window);
    if (!rec) return;
    // Must not be called from the owner's Paint, which still draws into the bitmap deleted below.
    ASSERTMSG(!rec->memDc, "!data->memDc");
    PwDeleteBitmap(rec->dib);
    for (u32 i = 0; i < rec->fonts.Count(); ++i) PwDeleteFont(rec->fonts[i].font);
    // Skipped when the window was closed earlier. Otherwise the destroy message runs through
    // WindowProc, which still needs the record, so the slot is cleared afterwards and looked up
    // anew.
    if (rec->window) PwDestroyWindow(rec->window);
    rec = RecordOf(window);
    if (!rec) return;
    u32 index = (u32)(rec - s_windows.Ptr());
    *rec = WindowRecord();
    s_free.Add(index);
    // Equal counts mean that no slot is in use, so both tables start again from empty.
    if (s_free.Count() == s_windows.Count()) {
        s_windows.Clear();
        s_free.Clear();
    }
}

// Destroys the system window and leaves the record, fonts and bitmap for OsWindowDestroy.
void OsWindowClose(PwWindow window) {
    PwDestroyWindow(window);
}

void OsWindowQuitAll() {
    // Set before the messages are posted, so a loop woken by one finds the flag on its next call
    // and returns 0.
    s_quitting = true;
    // Wakes a loop waiting for a message; the message itself does nothing.
    std::lock_guard<std::mutex> lock(s_liveLock);
    for (PwWindow window : s_live) PwPostMessage(window, PW_MSG_APP, 0, 0);
}

bool OsWindowIsQuitting() {
    return s_quitting;
}

void OsWindowTestClearQuit() {
    s_quitting = false;
}

// Handles at most one message per call. Returns 0 when the program is quitting or no window is
// left, else 1.
int OsWindowProcessMessages(int wait) {
    if (s_quitting || !AnyWindow()) return 0;
    PwMsg msg;
    if (!PwPeekMessage(&msg, false)) {
        // Reached with an empty queue. The count and the slots are read anew on each pass, since
        // an owner's Idle may destroy windows. With wait set, the call then blocks for the next
        // message.
        for (u32 i = 0; i < s_windows.Count(); ++i) {
            if (s_windows[i].used && s_windows[i].owner && s_windows[i].window) s_windows[i].owner->Idle();
        }
        if (!wait) return 1;
    }
    PwGetMessage(&msg);
    PwTranslateMessage(&msg);
    PwDispatchMessage(&msg);
    return 1;
}

// True means there was no window left to paint; false means a paint was attempted.
bool OsWindowPaint(PwWindow window) {
    WindowRecord *rec = RecordOf(window);
    if (!rec || !rec->window || !PwIsWindow(window)) return true;
    PaintRecord(window, false);
    return false;
}

// The timer number is fixed at 1, so a window has a single timer and OsWindowKillTimer needs no
// number.
void OsWindowSetTimer(PwWindow window, u32 ms) {
    PwSetTimer(window, 1, ms);
}

void OsWindowKillTimer(PwWindow window) {
    PwKillTimer(window, 1);
}

// The returned index belongs to this window alone. The sign of height is passed on to the font
// creation, but the record keeps the positive value: -12 is stored as 12 and uses the dialog face.
u32 OsWindowAddFont(PwWindow window, i32 height, int bold, int underline) {
    WindowRecord *rec = RecordOf(window);
    ASSERT(rec);
    i32 absolute = height < 0 ? -height : height;
    PwFont font = PwCreateFont(height, bold ? 700 : 400, underline != 0,
                               absolute < DIALOG_FACE_MAX_HEIGHT ? "MS Shell Dlg" : nullptr);
    return rec->fonts.Add({font, (u32)absolute});
}

// Draws one line per call and sets next to where the following line starts. Outside a paint, or
// with an unknown font, nothing is drawn and next still moves past the line up to its newline.
void OsWindowDrawText(PwWindow window, u32 font, OsWindowColor color, const PwRect *rect, u32 flags,
                      const char *text, const char **next) {
    WindowRecord *rec = RecordOf(window);
    const char *end = text + StrLenA(text);
    if (const char *newline = StrChrA(text, '\n')) end = newline;
    u32 length = (u32)(end - text);
    if (rec && rec->memDc && font < rec->fonts.Count()) {
        PwSelectFont(rec->memDc, rec->fonts[font].font);
        if (flags & OS_TEXT_WRAP) {
            u32 fit = length;
            PwGetTextExtent(rec->memDc, text, length, rect->right - rect->left, &fit, nullptr);
            if (fit < length) {
                u32 group, language;
                Locale(&group, &language);
                // When group and language name the same East Asian language, the line may break
                // between any two characters, as such text need not have spaces between words.
                bool eastAsian = (group == 5 && language == 8) || (group == 2 && language == 1) ||
                                 (group == 3 && language == 6) || (group == 4 && language == 7);
                if (!eastAsian) {
                    // Looks back for a space, starting with the first character that did not fit:
                    // "hello world" with fit 7 goes back to 5 and draws "hello". A word without a
                    // space is split at the edge. Stopping at 1 keeps the line from becoming empty
                    // and i from wrapping.
                    for (u32 i = fit; i >= 1; --i) {
                        if (text[i] == ' ') {
                            fit = i;
                            break;
                        }
                    }
                }
                // A first character wider than the rectangle still goes on its line, so the text advances.
                if (!fit) fit = 1;
                length = fit;
            }
        }
        u32 align = PW_TA_LEFT;
        i32 x = rect->left, y = rect->top;
        if (flags & OS_TEXT_RIGHT) {
            align = PW_TA_RIGHT;
            x = rect->right;
        } else if (flags & OS_TEXT_CENTER) {
            align = PW_TA_CENTER;
            x = (rect->left + rect->right) / 2;
        }
        i32 fontHeight = (i32)rec->fonts[font].height;
        if (flags & OS_TEXT_BOTTOM) {
            align |= PW_TA_BOTTOM;
            y = rect->bottom;
        } else if ((flags & OS_TEXT_VCENTER) && fontHeight <= rect->bottom - rect->top) {
            y = rect->top + (rect->bottom - rect->top - fontHeight) / 2;
        }
        PwSetTextAlign(rec->memDc, align);
        PwSetTextColor(rec->memDc, PwRgb(color.red, color.green, color.blue));
        // Wrapped text is drawn without a clipping rectangle, since its length was already fitted
        // to the width.
        PwTextOut(rec->memDc, x, y, (flags & OS_TEXT_WRAP) ? nullptr : rect, text, length);
    }
    if (next) {
        const char *p = text + length;
        while (*p == ' ') ++p;
        // Takes a single newline, so of "a\n\nb" the second call draws an empty line and the third
        // draws "b".
        if (*p == '\n') ++p;
        *next = p;
    }
}

i32 OsWindowTextWidth(PwWindow window, u32 font, const char *text) {
    WindowRecord *rec = RecordOf(window);
    if (!rec || font >= rec->fonts.Count()) return 0;
    // Uses a DC of its own, so text can be measured outside a paint.
    PwDc dc = PwCreateMemoryDc();
    PwSelectFont(dc, rec->fonts[font].font);
    i32 width = 0;
    PwGetTextExtent(dc, text, StrLenA(text), 0, nullptr, &width);
    PwDeleteDc(dc);
    return width;
}

u32 OsWindowFontHeight(PwWindow window, u32 font) {
    WindowRecord *rec = RecordOf(window);
    return rec && font < rec->fonts.Count() ? rec->fonts[font].height : 0;
}

u32 OsWindowFontClass(PwWindow window, u32 font) {
    u32 group, language;
    Locale(&group, &language);
    if (!group || !language) return 0;
    u32 height = OsWindowFontHeight(window, font);
    // Heights up to 11 are class 1, 12 to 17 class 2, larger ones class 3. An unknown font has
    // height 0 and falls into class 1.
    return height <= 11 ? 1 : height <= 17 ? 2 : 3;
}

void OsWindowCenter(PwWindow window) {
    PwRect rect;
    if (!PwGetWindowRect(window, &rect)) return;
    i32 width = rect.right - rect.left, height = rect.bottom - rect.top;
    i32 screenWidth = PwGetSystemMetric(PW_SM_CXSCREEN), screenHeight = PwGetSystemMetric(PW_SM_CYSCREEN);
    i32 x = (screenWidth - width) / 2, y = (screenHeight - height) / 2;
    if (x + width > screenWidth) x = screenWidth - width;
    if (y + height > screenHeight) y = screenHeight - height;
    // The top left corner is clamped last and wins: a 1000-wide window on an 800-wide screen goes
    // from x -100 to -200 and then to 0.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    PwMoveWindow(window, x, y, width, height);
}

void OsWindowMinimize(PwWindow window) {
    if (!PwIsIconic(window)) PwShowWindow(window, PW_SHOW_MINIMIZE);
}

void OsWindowRestore(PwWindow window) {
    PwShowWindow(window, PW_SHOW_RESTORE);
}

PwWindow OsWindowGetCurrent() {
    return s_current;
}

void OsWindowSetLocaleProc(OsWindowLocaleProc proc) {
    s_localeProc = proc;
}

// Right and bottom are exclusive. The rectangle is clipped to the bitmap, and one lying wholly
// outside fills nothing. The row size must follow the same formula as in PaintRecord.
void OsWindowFillRect(u8 *pixels, u32 width, u32 height, const PwRect &rect, OsWindowColor color) {
    u32 stride = (width * 3 + 3) & ~3u;
    i32 x0 = rect.left < 0 ? 0 : rect.left, y0 = rect.top < 0 ? 0 : rect.top;
    i32 x1 = rect.right > (i32)width ? (i32)width : rect.right;
    i32 y1 = rect.bottom > (i32)height ? (i32)height : rect.bottom;
    for (i32 y = y0; y < y1; ++y) {
        u8 *p = pixels + (size_t)y * stride + (size_t)x0 * 3;
        for (i32 x = x0; x < x1; ++x, p += 3) {
            p[0] = color.blue;
            p[1] = color.green;
            p[2] = color.red;
        }
    }
}

u32 OsWindowTypedCharacter(const OsInputMsg *msg) {
    if (msg->type == OS_INPUT_CHAR) return msg->value;
    if (msg->type != OS_INPUT_KEY_DOWN) return 0;
    // These virtual keys are the characters; the keypad's Enter is Enter too.
    for (u32 vk : {PW_VK_RETURN, PW_VK_ESCAPE, PW_VK_BACK})
        if (msg->value == OsInputKeyFromVirtualKey(vk)) return vk;
    if (msg->value == OsInputKeyFromVirtualKey(PW_VK_RETURN | VK_EXTENDED)) return PW_VK_RETURN;
    return 0;
}

namespace {

// A modal box that serves as its own window's owner. It keeps the text pointers without copying,
// so the strings must live until Run returns.
class MessageBoxWindow : public OsWindowOwner {
public:
    MessageBoxWindow(const char *caption, const char *text, const char *okText)
        : m_text(text), m_okText(okText) {
        m_window = OsWindowCreate(this, caption, WIDTH, HEIGHT, 1);
        if (m_window) m_font = OsWindowAddFont(m_window, -12, 0, 0);
    }
    void Run(void (*shown)(PwWindow window, void *param), void *param) {
        if (m_window && shown) shown(m_window, param);
        // Ends on a click or key, when the window has been closed, or when the program quits. The
        // record outlives a closed window, so OsWindowDestroy is still called to free it.
        while (m_window && !m_done && PwIsWindow(m_window) && OsWindowProcessMessages(1)) {
        }
        if (m_window) OsWindowDestroy(m_window);
    }
    void Input(const OsInputMsg *msg) override {
        if (msg->type == OS_INPUT_BUTTON_DOWN && msg->value == 0 && msg->x >= OK.left && msg->x < OK.right &&
            msg->y >= OK.top && msg->y < OK.bottom)
            m_done = true;
        u32 ch = OsWindowTypedCharacter(msg);
        if (ch == 13 || ch == 27 || ch == ' ') m_done = true;
    }
    void Paint(u8 *pixels, u32 width) override {
        const OsWindowColor black{0, 0, 0}, grey{128, 128, 128}, face{212, 208, 200};
        PwRect rect{12, 12, (i32)WIDTH - 12, 28};
        const char *line = m_text;
        // Lines start at 12 and follow every 16 pixels while the top is below 148, which makes
        // room for nine; further text is not drawn. Each call moves line forward, so the loop
        // ends.
        while (*line && rect.top < OK.top - 16) {
            OsWindowDrawText(m_window, m_font, black, &rect, OS_TEXT_WRAP, line, &line);
            rect.top += 16;
            rect.bottom += 16;
        }
        OsWindowFillRect(pixels, width, HEIGHT, OK, grey);
        // Filled one pixel smaller on each side, which leaves the grey as a border.
        OsWindowFillRect(pixels, width, HEIGHT, {OK.left + 1, OK.top + 1, OK.right - 1, OK.bottom - 1}, face);
        OsWindowDrawText(m_window, m_font, black, &OK, OS_TEXT_CENTER | OS_TEXT_VCENTER, m_okText, nullptr);
    }

private:
    // Both are multiples of 4, so OsWindowCreate does not round them and HEIGHT is the true bitmap
    // height in Paint.
    static constexpr u32 WIDTH = 460, HEIGHT = 200;
    static constexpr PwRect OK{190, 164, 270, 188};
    const char *m_text;
    const char *m_okText;
    PwWindow m_window = nullptr;
    u32 m_font = 0;
    bool m_done = false;
};

} // namespace

// Blocks until the box is gone, running the message loop for all of this thread's windows
// meanwhile.
void OsWindowMessageBox(const char *caption, const char *text, const char *okText,
                        void (*shown)(PwWindow window, void *param), void *param) {
    MessageBoxWindow box(caption, text, okText);
    box.Run(shown, param);
}
