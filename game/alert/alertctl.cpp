/*
 * Implements a small dialog kit: controls that draw themselves into a 24-bit pixel buffer, and the
 * window that owns them and turns input into focus, presses and activation. AlertAddControls hands
 * the controls over, and AlertPump then repaints and handles messages until the window closes.
 * HandleInput changes control flags and sets m_dirty; ShowIfDirty paints from them on the pump's
 * next pass. The order of the control list serves for drawing, tabbing and hit testing, with later
 * controls on top.
 */
#include "game/alert/alertctl.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/str.h"

#include <cstring>

namespace {

constexpr i32 FONT_HEIGHTS[3] = {15, 18, 22};
constexpr u32 STYLE_NORMAL = 0, STYLE_BOLD = 1, STYLE_UNDERLINE = 2;
// The bevel's edges are the face colour lightened or darkened by this much per channel.
constexpr i32 BEVEL_SHADE = 64;
constexpr u32 BLACK = 0xFF000000;

// Rows hold 3 bytes per pixel, padded to a multiple of 4: a width of 5 needs 15 bytes and takes
// 16.
u32 Stride(u32 width) {
    return (width * 3 + 3) & ~3u;
}

OsWindowColor ColorOf(u32 argb) {
    return {(u8)(argb >> 16), (u8)(argb >> 8), (u8)argb};
}

// Shifts each colour channel by delta, clamped to 0..255, and keeps alpha. 0xFFECE9D8 with -64
// gives 0xFFACA998; with +64 all three channels reach 255.
u32 Shade(u32 argb, i32 delta) {
    u32 out = argb & 0xFF000000;
    for (u32 shift = 0; shift < 24; shift += 8) {
        i32 c = (i32)((argb >> shift) & 0xFF) + delta;
        out |= (u32)(c < 0 ? 0 : c > 255 ? 255 : c) << shift;
    }
    return out;
}

// Drops pixels outside the buffer, so AlertDrawFocusRect needs no clipping of its own. Bytes are
// stored blue, green, red.
void PutPixel(u8 *pixels, u32 width, u32 height, i32 x, i32 y, u32 argb) {
    if (x < 0 || y < 0 || x >= (i32)width || y >= (i32)height) return;
    u8 *p = pixels + (size_t)y * Stride(width) + (size_t)x * 3;
    p[0] = (u8)argb;
    p[1] = (u8)(argb >> 8);
    p[2] = (u8)(argb >> 16);
}

bool Contains(const PwRect &r, i32 x, i32 y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

class FillControl : public AlertControl {
public:
    FillControl(const PwRect &rect, u32 argb) : AlertControl(0, rect, 0), m_color(argb) {}
    void Draw(AlertWindow *window, u8 *pixels) override {
        AlertBlendRect(pixels, window->m_width, window->m_height, m_rect, m_color);
    }
    u32 m_color;
};

class TextControl : public AlertControl {
public:
    TextControl(const PwRect &rect, u32 argb, u32 textFlags, const char *text)
        : AlertControl(0, rect, 0), m_color(argb), m_textFlags(textFlags) {
        // The copy includes the terminator, so callers may pass a buffer that goes away, as
        // IAlertCreate does with its url.
        SetData(text, StrLenA(text) + 1);
    }
    void Draw(AlertWindow *window, u8 *pixels) override {
        window->DrawText(pixels, m_rect, m_color, m_textFlags, Text());
    }
    u32 m_color, m_textFlags;
};

class ButtonControl : public AlertControl {
public:
    ButtonControl(u32 id, const PwRect &rect, u32 face, u32 textColor, u32 flags, const char *label)
        : AlertControl(id, rect, flags), m_face(face), m_textColor(textColor) {
        SetData(label, StrLenA(label) + 1);
    }
    void Draw(AlertWindow *window, u8 *pixels) override {
        if (m_width < 2 || m_height < 2) return;
        u32 w = window->m_width, h = window->m_height;
        bool pressed = (m_flags & ALERT_CTL_PRESSED) != 0;
        bool current = (m_flags & ALERT_CTL_CURRENT_DEFAULT) != 0;
        PwRect r = m_rect;
        // Leaves a one-pixel ring for the black frame that marks the button Enter will press.
        if (current) r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        i32 lightWidth = 1, darkWidth = 2;
        // A pressed button gets the dark shade on all four sides in equal width, which makes it
        // look sunken; otherwise the light edges are 1 wide and the dark ones 2.
        if (pressed) lightWidth = darkWidth = current ? 1 : 2;
        AlertBlendRect(pixels, w, h, r, m_face);
        u32 light = Shade(m_face, pressed ? -BEVEL_SHADE : BEVEL_SHADE), dark = Shade(m_face, -BEVEL_SHADE);
        AlertBlendRect(pixels, w, h, {r.left, r.top, r.right, r.top + lightWidth}, light);
        AlertBlendRect(pixels, w, h, {r.left, r.top, r.left + lightWidth, r.bottom}, light);
        AlertBlendRect(pixels, w, h, {r.left, r.bottom - darkWidth, r.right, r.bottom}, dark);
        AlertBlendRect(pixels, w, h, {r.right - darkWidth, r.top, r.right, r.bottom}, dark);
        if (current) {
            const PwRect &o = m_rect;
            AlertBlendRect(pixels, w, h, {o.left, o.top, o.right, o.top + 1}, BLACK);
            AlertBlendRect(pixels, w, h, {o.left, o.bottom - 1, o.right, o.bottom}, BLACK);
            AlertBlendRect(pixels, w, h, {o.left, o.top, o.left + 1, o.bottom}, BLACK);
            AlertBlendRect(pixels, w, h, {o.right - 1, o.top, o.right, o.bottom}, BLACK);
        }
        // Starts from m_rect and not from r, so the label stays put when the frame appears and
        // moves by one pixel only when pressed.
        PwRect label = m_rect;
        if (pressed) label = {label.left + 1, label.top + 1, label.right + 1, label.bottom + 1};
        window->DrawText(pixels, label, m_textColor, OS_TEXT_CENTER | OS_TEXT_VCENTER, Text());
        if ((m_flags & ALERT_CTL_FOCUSED) && m_width > 8 && m_height > 8)
            AlertDrawFocusRect(window, pixels,
                               {m_rect.left + 4, m_rect.top + 4, m_rect.right - 4, m_rect.bottom - 4});
    }
    u32 m_face, m_textColor;
};

class LinkControl : public AlertControl {
public:
    LinkControl(u32 id, const PwRect &rect, u32 argb, u32 hoverArgb, u32 textFlags, const char *text)
        : AlertControl(id, rect, ALERT_CTL_PRESSABLE | ALERT_CTL_HOVER | ALERT_CTL_TAB_STOP), m_color(argb),
          m_hoverColor(hoverArgb), m_textFlags(textFlags | ALERT_TEXT_UNDERLINE) {
        SetData(text, StrLenA(text) + 1);
    }
    void Draw(AlertWindow *window, u8 *pixels) override {
        window->DrawText(pixels, m_rect, (m_flags & ALERT_CTL_UNDER_MOUSE) ? m_hoverColor : m_color,
                         m_textFlags, Text());
        if (m_flags & ALERT_CTL_FOCUSED)
            AlertDrawFocusRect(window, pixels, window->TextExtent(m_rect, m_textFlags, Text()));
    }
    u32 m_color, m_hoverColor, m_textFlags;
};

} // namespace

AlertControl::AlertControl(u32 id, const PwRect &rect, u32 flags)
    : m_id(id), m_rect(rect), m_width(rect.right - rect.left), m_height(rect.bottom - rect.top),
      m_flags(flags) {}

AlertControl::~AlertControl() {
    if (m_data) FREE(m_data);
}

// Frees the old block first, so data must not point into it. At least one byte is allocated, so
// even empty data gets a block of its own.
void AlertControl::SetData(const void *data, u32 bytes) {
    if (m_data) FREE(m_data);
    m_data = (u8 *)ALLOC(bytes ? bytes : 1);
    if (bytes) memcpy(m_data, data, bytes);
    m_bytes = bytes;
}

AlertWindow::AlertWindow(const char *title, u32 width, u32 height, bool closeBox)
    : m_width(width), m_height(height) {
    m_window = OsWindowCreate(this, title, width, height, closeBox ? 1 : 0);
    // Nine fonts indexed by size * 3 + style, as Font looks them up: medium underlined is 1 * 3 +
    // 2 = 5. If the window could not be created the slots hold 0.
    for (u32 size = 0; size < 3; ++size) {
        for (u32 style = 0; style < 3; ++style) {
            m_fonts[size * 3 + style] = m_window
                                            ? OsWindowAddFont(m_window, -FONT_HEIGHTS[size],
                                                              style == STYLE_BOLD, style == STYLE_UNDERLINE)
                                            : 0;
        }
    }
}

// The hover timer is stopped first, so that no tick is pending while the controls are deleted; the
// window itself goes last.
AlertWindow::~AlertWindow() {
    if (m_window) OsWindowKillTimer(m_window);
    for (u32 i = m_controls.Count(); i-- > 0;) delete m_controls[i];
    m_controls.Clear();
    if (m_window) OsWindowDestroy(m_window);
}

bool AlertWindow::Exists() const {
    return m_window && PwIsWindow(m_window);
}

void AlertWindow::ShowIfDirty() {
    if (!m_dirty) return;
    // Cleared before painting, so a change made while painting asks for another paint.
    m_dirty = false;
    OsWindowPaint(m_window);
}

void AlertWindow::Paint(u8 *pixels, u32 width) {
    DrawControls(pixels);
}

void AlertWindow::DrawControls(u8 *pixels) {
    for (u32 i = 0; i < m_controls.Count(); ++i) m_controls[i]->Draw(this, pixels);
}

// Underline wins over bold and large over medium; there is no font that is both bold and
// underlined.
u32 AlertWindow::Font(u32 textFlags) const {
    u32 style = (textFlags & ALERT_TEXT_UNDERLINE) ? STYLE_UNDERLINE
                : (textFlags & ALERT_TEXT_BOLD)    ? STYLE_BOLD
                                                   : STYLE_NORMAL;
    u32 size = (textFlags & ALERT_TEXT_LARGE) ? 2 : (textFlags & ALERT_TEXT_MEDIUM) ? 1 : 0;
    return m_fonts[size * 3 + style];
}

void AlertWindow::DrawText(u8 *pixels, const PwRect &rect, u32 argb, u32 textFlags, const char *text) {
    u32 font = Font(textFlags);
    u32 align = textFlags & (OS_TEXT_CENTER | OS_TEXT_RIGHT | OS_TEXT_VCENTER | OS_TEXT_BOTTOM);
    if (!(textFlags & OS_TEXT_WRAP)) {
        OsWindowDrawText(m_window, font, ColorOf(argb), &rect, align, text, nullptr);
        return;
    }
    // Line by line; the plain windows' fonts have no line gap. The rows below the rectangle are kept so
    // that the last line is cut at the bottom.
    i32 lineHeight = (i32)OsWindowFontHeight(m_window, font);
    // With a top of 16, a bottom of 128 and lines of 18, the last line starts at 124 and runs to
    // 142; rows 128 to 145 are saved here and put back at the end. A rectangle that ends below the
    // window saves nothing.
    i32 keepTop = rect.bottom < 0 ? 0 : rect.bottom;
    i32 keepBottom = rect.bottom + lineHeight > (i32)m_height ? (i32)m_height : rect.bottom + lineHeight;
    u32 stride = Stride(m_width);
    TArray<u8> kept;
    if (keepBottom > keepTop)
        kept.Copy(pixels + (size_t)keepTop * stride, (u32)(keepBottom - keepTop) * stride);
    const char *line = text;
    // OsWindowDrawText moves line on to the text still to be drawn, and an empty rest ends the
    // loop. A line height of 0 still steps by 1, so y reaches the bottom.
    for (i32 y = rect.top; *line && y < rect.bottom; y += lineHeight ? lineHeight : 1) {
        PwRect lineRect{rect.left, y, rect.right, rect.bottom};
        OsWindowDrawText(m_window, font, ColorOf(argb), &lineRect,
                         OS_TEXT_WRAP | (align & (OS_TEXT_CENTER | OS_TEXT_RIGHT)), line, &line);
    }
    if (kept.Count()) memcpy(pixels + (size_t)keepTop * stride, kept.Ptr(), kept.Count());
}

// Bounds of one unwrapped line, aligned by the same flags as DrawText and one pixel wider on each
// side: left 16 and a text width of 100 give 15 to 117. Text too tall to centre starts at the top.
PwRect AlertWindow::TextExtent(const PwRect &rect, u32 textFlags, const char *text) const {
    u32 font = Font(textFlags);
    i32 width = OsWindowTextWidth(m_window, font, text);
    i32 height = (i32)OsWindowFontHeight(m_window, font);
    i32 x = rect.left, y = rect.top;
    if (textFlags & OS_TEXT_RIGHT) {
        x = rect.right - width;
    } else if (textFlags & OS_TEXT_CENTER) {
        x = (rect.left + rect.right) / 2 - width / 2;
    }
    if (textFlags & OS_TEXT_BOTTOM) {
        y = rect.bottom - height;
    } else if ((textFlags & OS_TEXT_VCENTER) && height <= rect.bottom - rect.top) {
        y = rect.top + (rect.bottom - rect.top - height) / 2;
    }
    return {x - 1, y, x + width + 1, y + height};
}

// Moves the focus by direction through the tab stops in list order, wrapping round; 0 keeps the
// focus if it is on a stop and otherwise picks the first one. Also chooses the control that Enter
// presses.
void AlertWindow::SetFocus(int direction) {
    AlertControl *candidate = nullptr, *focused = nullptr;
    TArray<AlertControl *> stops;
    u32 focusedStop = 0;
    for (u32 i = 0; i < m_controls.Count(); ++i) {
        AlertControl *c = m_controls[i];
        if (!candidate && (c->m_flags & ALERT_CTL_DEFAULT)) candidate = c;
        if (c->m_flags & ALERT_CTL_FOCUSED) focused = c;
        if (c->m_flags & ALERT_CTL_TAB_STOP) {
            if (c == focused) focusedStop = stops.Count();
            stops.Add(c);
        }
    }
    AlertControl *next = focused;
    if (stops.Count()) {
        // focusedStop is 0 both for the first stop and for no stop at all, so the entry itself is
        // compared.
        bool focusedIsStop = focused && stops.Count() > focusedStop && stops[focusedStop] == focused;
        if (!focusedIsStop) {
            next = direction < 0 ? stops.Top() : stops[0];
        } else if (direction > 0) {
            next = stops[(focusedStop + 1) % stops.Count()];
        } else if (direction < 0) {
            // Adding the count keeps the unsigned arithmetic from going below zero: from stop 0 of
            // 3, (0 + 3 - 1) % 3 is 2.
            next = stops[(focusedStop + stops.Count() - 1) % stops.Count()];
        }
    }
    for (u32 i = 0; i < m_controls.Count(); ++i)
        AlertControlSetFlags(m_controls[i], 0, ALERT_CTL_FOCUSED | ALERT_CTL_CURRENT_DEFAULT);
    if (next) AlertControlSetFlags(next, ALERT_CTL_FOCUSED, ALERT_CTL_FOCUSED);
    // A focused control that can be pressed takes over as default; otherwise the first control
    // with ALERT_CTL_DEFAULT has it.
    AlertControl *current = next && (next->m_flags & ALERT_CTL_PRESSABLE) ? next : candidate;
    if (current) AlertControlSetFlags(current, ALERT_CTL_CURRENT_DEFAULT, ALERT_CTL_CURRENT_DEFAULT);
    m_dirty = true;
}

void AlertWindow::Press(AlertControl *control) {
    if (!control) return;
    AlertControlSetFlags(control, ALERT_CTL_PRESSED, ALERT_CTL_PRESSED);
    m_dirty = true;
}

void AlertWindow::ReleaseAll() {
    for (u32 i = 0; i < m_controls.Count(); ++i) AlertControlSetFlags(m_controls[i], 0, ALERT_CTL_PRESSED);
    m_dirty = true;
}

// Pressing only marks a control and the release activates it, so a mouse press can be called off
// by letting go elsewhere.
void AlertWindow::HandleInput(const OsInputMsg *msg) {
    auto key = [msg](u32 vk) { return msg->value == OsInputKeyFromVirtualKey(vk); };
    bool enter = key(PW_VK_RETURN) || key(PW_VK_RETURN | VK_EXTENDED);
    switch (msg->type) {
    case OS_INPUT_KEY_DOWN: {
        AlertControl *focused = AlertFindControlByFlags(this, ALERT_CTL_FOCUSED);
        bool focusedPressable = focused && (focused->m_flags & ALERT_CTL_PRESSABLE);
        if (enter) {
            Press(focusedPressable ? focused : AlertFindControlByFlags(this, ALERT_CTL_CURRENT_DEFAULT));
        } else if (key(PW_VK_SPACE)) {
            if (focusedPressable) Press(focused);
        } else if (!AlertFindControlByFlags(this, ALERT_CTL_PRESSED)) {
            // Focus stays put while a control is held down, so the key release activates the one
            // that was pressed.
            bool shift = (PwGetKeyState(PW_VK_SHIFT) & 0x8000) != 0;
            if (key(PW_VK_TAB)) {
                SetFocus(shift ? -1 : 1);
            } else if (key(PW_VK_DOWN) || key(PW_VK_RIGHT)) {
                SetFocus(1);
            } else if (key(PW_VK_UP) || key(PW_VK_LEFT)) {
                SetFocus(-1);
            }
        }
        break;
    }
    case OS_INPUT_KEY_UP:
        if (enter || key(PW_VK_SPACE)) {
            // Looked up before ReleaseAll, which clears the very flag searched for.
            AlertControl *pressed = AlertFindControlByFlags(this, ALERT_CTL_PRESSED | ALERT_CTL_PRESSABLE);
            ReleaseAll();
            if (pressed && pressed->m_id) Activate(pressed->m_id);
        }
        break;
    case OS_INPUT_BUTTON_DOWN:
        // A pending hover tick would otherwise move the focus in the middle of a click.
        OsWindowKillTimer(m_window);
        Press(AlertFindControlAt(this, msg->x, msg->y));
        break;
    case OS_INPUT_BUTTON_UP: {
        AlertControl *under = AlertFindControlAt(this, msg->x, msg->y);
        bool activate = under && (under->m_flags & ALERT_CTL_PRESSED) && under->m_id;
        ReleaseAll();
        if (activate) Activate(under->m_id);
        break;
    }
    case OS_INPUT_MOUSE_MOVE: {
        AlertControl *under = AlertFindControlAt(this, msg->x, msg->y);
        if (under && !(under->m_flags & ALERT_CTL_HOVER)) under = nullptr;
        if (under == m_hovered) break;
        if (m_hovered) AlertControlSetFlags(m_hovered, 0, ALERT_CTL_UNDER_MOUSE);
        m_hovered = under;
        if (under) {
            AlertControlSetFlags(under, ALERT_CTL_UNDER_MOUSE, ALERT_CTL_UNDER_MOUSE);
            OsWindowSetTimer(m_window, ALERT_HOVER_MS);
        } else {
            OsWindowKillTimer(m_window);
        }
        m_dirty = true;
        break;
    }
    case OS_INPUT_TIMER:
        // One tick per hover: the timer stops itself and the control under the mouse takes the
        // focus. SetFocus(0) then keeps it there if it is a tab stop, updates the default and asks
        // for a repaint.
        OsWindowKillTimer(m_window);
        if (m_hovered && !(m_hovered->m_flags & ALERT_CTL_FOCUSED)) {
            for (u32 i = 0; i < m_controls.Count(); ++i)
                AlertControlSetFlags(m_controls[i], 0, ALERT_CTL_FOCUSED);
            AlertControlSetFlags(m_hovered, ALERT_CTL_FOCUSED, ALERT_CTL_FOCUSED);
            SetFocus(0);
        }
        break;
    default: break;
    }
}

// The list ends with null. The window owns the controls from here on and deletes them. On a fresh
// window the focus goes to the first tab stop added.
void AlertAddControls(AlertWindow *window, AlertControl *const *controls) {
    for (; *controls; ++controls) window->m_controls.Add(*controls);
    window->SetFocus(0);
}

// All of the bits must be set; the first match in list order is returned, or null.
AlertControl *AlertFindControlByFlags(AlertWindow *window, u32 bits) {
    for (u32 i = 0; i < window->m_controls.Count(); ++i) {
        if ((window->m_controls[i]->m_flags & bits) == bits) return window->m_controls[i];
    }
    return nullptr;
}

AlertControl *AlertFindControlAt(AlertWindow *window, i32 x, i32 y) {
    // Searched backwards, so that the control drawn last, on top, is hit first.
    for (u32 i = window->m_controls.Count(); i-- > 0;) {
        if (Contains(window->m_controls[i]->m_rect, x, y)) return window->m_controls[i];
    }
    return nullptr;
}

// Changes only the bits in mask: flags 1100 with value 0001 and mask 0101 (binary) become 1001.
void AlertControlSetFlags(AlertControl *control, u32 value, u32 mask) {
    control->m_flags = (value & mask) | (control->m_flags & ~mask);
}

void AlertBlendRect(u8 *pixels, u32 width, u32 height, const PwRect &rect, u32 argb) {
    u32 a = argb >> 24;
    i32 x0 = rect.left < 0 ? 0 : rect.left, y0 = rect.top < 0 ? 0 : rect.top;
    i32 x1 = rect.right > (i32)width ? (i32)width : rect.right;
    i32 y1 = rect.bottom > (i32)height ? (i32)height : rect.bottom;
    u32 c[3] = {argb & 0xFF, (argb >> 8) & 0xFF, (argb >> 16) & 0xFF}; // blue, green, red
    u32 stride = Stride(width);
    for (i32 y = y0; y < y1; ++y) {
        u8 *p = pixels + (size_t)y * stride + (size_t)x0 * 3;
        for (i32 x = x0; x < x1; ++x, p += 3) {
            // Alpha 255 gives the colour itself and 0 leaves the pixel. The 128 is for rounding:
            // channel 255 at alpha 128 over 0 is (32640 + 128) / 255 = 128.
            for (u32 k = 0; k < 3; ++k) p[k] = (u8)((c[k] * a + p[k] * (255 - a) + 128) / 255);
        }
    }
}

void AlertDrawFocusRect(AlertWindow *window, u8 *pixels, const PwRect &r) {
    u32 w = window->m_width, h = window->m_height;
    for (i32 x = r.left; x < r.right; x += 2) {
        PutPixel(pixels, w, h, x, r.top, BLACK);
        PutPixel(pixels, w, h, x, r.bottom - 1, BLACK);
    }
    for (i32 y = r.top; y < r.bottom; y += 2) {
        PutPixel(pixels, w, h, r.left, y, BLACK);
        PutPixel(pixels, w, h, r.right - 1, y, BLACK);
    }
}

// Ends when the window is marked closed or no longer exists, when done (which may be null) says
// so, or when OsWindowProcessMessages returns false. Deleting the window is left to the caller.
// m_dirty is set first so that the window is painted before the first messages are handled.
void AlertPump(AlertWindow *window, bool (*done)(AlertWindow *window)) {
    window->m_dirty = true;
    while (!window->m_closed && window->Exists() && !(done && done(window))) {
        window->ShowIfDirty();
        if (!OsWindowProcessMessages(1)) break;
    }
}

AlertControl *AlertNewFill(const PwRect &rect, u32 argb) {
    return NEW(FillControl)(rect, argb);
}

AlertControl *AlertNewText(const PwRect &rect, u32 argb, u32 textFlags, const char *text) {
    return NEW(TextControl)(rect, argb, textFlags, text);
}

AlertControl *AlertNewButton(u32 id, const PwRect &rect, u32 faceArgb, u32 textArgb, u32 extraFlags,
                             const char *label) {
    return NEW(ButtonControl)(id, rect, faceArgb, textArgb,
                              extraFlags | ALERT_CTL_PRESSABLE | ALERT_CTL_HOVER | ALERT_CTL_TAB_STOP, label);
}

AlertControl *AlertNewLink(u32 id, const PwRect &rect, u32 argb, u32 hoverArgb, u32 textFlags,
                           const char *text) {
    return NEW(LinkControl)(id, rect, argb, hoverArgb, textFlags, text);
}
