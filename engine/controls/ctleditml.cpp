// The multi-line edit: the text wrapped into lines at the text area's width, a view of whole lines moved
// by the scroll bar, the wheel and the line keys, and Up and Down that keep their horizontal position.
#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctleditint.h"
#include "engine/controls/ctlscroll.h"

#include <algorithm>

namespace {

// Wraps the display text into lines and shows a window of whole lines of it. Paint is the centre:
// it lays the text out, picks the first shown line and stores the character ranges that a line or
// page up or down would show, along with the caret's line and its neighbours. The key, wheel and
// scroll bar handlers pick from these stored ranges, set the view and ask for a redraw. The ranges
// describe the last paint, so they go stale until the next one.
constexpr float UNBOUNDED = 100000;
// Tall enough for a line per character of the longest text, yet laid out line by line.
constexpr float LAYOUT_HEIGHT = 4000000;
constexpr u32 KEY_END = 23;
constexpr u32 KEY_HOME = 24;
constexpr u32 KEY_PAGE_DOWN = 26;
constexpr u32 KEY_PAGE_UP = 27;
constexpr u32 SCROLL_ANCHOR_FLAGS = 0xa00;

// One laid-out line of the display text: its first character, the characters drawn, where the next line
// starts, and its left edge.
struct Line {
    u32 first, drawn, end;
    float x0;
};

// The display text laid out in the text area, with an empty last line after a closing line feed.
void LayOut(u32 frameId, const CtlEditVisual &v, const FrameRect &area, TArray<Line> *out) {
    // The result has at least one line, which LineOf and Paint rely on when they subtract one from
    // the count. For "ab" and a line feed, the measured line {0, 2, 3} is followed by an added
    // empty {3, 0, 3}, which gives the caret a place after the feed.
    out->Truncate(0);
    TArray<FrameTextLine> lines{64};
    FrameTextParams params{FRAME_TEXT_PARAM_LINE_DATA, nullptr, nullptr, &lines, nullptr};
    if (v.length)
        FrameMeasureText(frameId, v.text, v.length, {area.x0, -LAYOUT_HEIGHT, std::max(area.x1, area.x0), 0}, 0,
                         -1, 0, &params);
    for (u32 i = 0; i < lines.Count(); ++i) {
        const u32 first = (u32)(lines[i].text - v.text);
        out->Add({first, lines[i].drawn, first + lines[i].consumed, lines[i].x0});
    }
    const u32 end = out->Count() ? (*out)[out->Count() - 1].end : 0;
    if (!out->Count() || end < v.length || (v.length && v.text[v.length - 1] == 10))
        out->Add({end, 0, v.length, area.x0});
    (*out)[out->Count() - 1].end = v.length;
}

// The line that holds an index (the last line for the end of the text).
u32 LineOf(const TArray<Line> &lines, u32 index) {
    for (u32 i = 0; i + 1 < lines.Count(); ++i)
        if (index < lines[i].end) return i;
    return lines.Count() - 1;
}

float Width(u32 frameId, const wchar *text, u32 count, float height) {
    if (!count) return 0;
    return FrameMeasureText(frameId, text, count, {0, 0, UNBOUNDED, height}, FRAME_TEXT_SINGLE_LINE, -1, 0,
                            nullptr)
        .x;
}

// How many of count characters fit within width.
u32 Fitted(u32 frameId, const wchar *text, u32 count, float width, float height) {
    if (!count || width <= 0) return 0;
    u32 chars = 0;
    FrameTextParams params{FRAME_TEXT_PARAM_CHARS, nullptr, &chars, nullptr, nullptr};
    FrameMeasureText(frameId, text, count, {0, 0, width, height}, FRAME_TEXT_SINGLE_LINE, -1, 0, &params);
    return std::min(chars, count);
}

// Whether a view shows the caret at an index: its end belongs to the next line, unless it ends the text.
bool Inside(const CtlEditRange &range, u32 index, u32 length) {
    // For the range 5 to 9, index 9 is inside only when the text has 9 characters.
    return index >= range.min && (index < range.max || (index == range.max && index == length));
}

bool Same(const CtlEditRange &a, const CtlEditRange &b) {
    return a.min == b.min && a.max == b.max;
}

} // namespace

void CtlEditMultiLine::ResetView() {
    m_displayedChars = m_lineUp = m_lineDown = m_pageUp = m_pageDown = m_caretView = {0, 0};
    m_caretLine = m_lineAbove = m_lineBelow = {0, 0};
    m_requestedLine = -1;
    m_desiredX = 0;
}

// The caret and the view are reset before the new text comes in, so no stored index can point past
// a shorter text. The copy includes the terminator because Length() is the array's count less one.
void CtlEditMultiLine::SetText(const wchar *text) {
    m_desiredX = 0;
    cursorIndex = selectionTermIndex = 0;
    ResetView();
    m_text.Copy(text, StrLen(text) + 1);
    CompleteCompositionIfFocused();
    Normalize(false, true);
    Redraw();
}

void CtlEditMultiLine::AfterCreate() {
    // Kept in a local because asking for the child classes can destroy the edit, after which no
    // member may be read.
    const u32 frameId = m_frameId;
    const CtlEditChildProcs procs = CtlEditAskChildProcs(frameId);
    if (!FrameIsValid(frameId)) return;
    const u32 bar = FrameCreate(frameId, 0, CTL_EDIT_CHILD_SCROLL, procs.scrollProc, nullptr, nullptr);
    // The bar is created even when the style forbids it and is then hidden, since Paint expects
    // the child to exist.
    if (bar && FrameTestStyles(frameId, CTL_EDIT_STYLE_NO_SCROLLBAR)) FrameShow(bar, 0);
    FrameAddAnchor(frameId, CTL_EDIT_CHILD_SCROLL, SCROLL_ANCHOR_FLAGS, -1);
    FrameSetMouseFlags(frameId, FRAME_MOUSE_WHEEL, 0);
    FrameSetScrollOffset(frameId, {0, 0});
}

// Works from the display text, not m_text, in a fixed order: area, lines, first shown line, stored
// ranges, then content. Adding content can destroy the edit, so the frame is checked before
// members are used again.
void CtlEditMultiLine::Paint(const FramePaintData &paint) {
    const u32 frameId = m_frameId;
    TArray<wchar> storage;
    CtlEditVisual v;
    BuildDisplay(&storage, &v);
    const float W = paint.width, H = paint.height;
    const float h = FrameGetTextHeight(frameId);
    const float pixel = FrameGetPixelSize();
    const float pitch = h + 2 * pixel;
    const float R = m_imeLanguage ? 1.2f * h : 0;

    const u32 bar = FrameGetChild(frameId, CTL_EDIT_CHILD_SCROLL);
    ASSERTMSG(bar, "scrollFrameId");
    FrameRect area{std::min(R, W), 0, W, H};
    // With a width of 200, a bar of 16 and a text height of 16, x1 is 184 and then 180. The clamps
    // keep a narrow edit's area from turning inside out.
    if (bar && FrameIsShown(bar)) {
        area.x1 = std::max(area.x0, W - FrameMeasure(bar, {W, H}).x);
        area.x1 = std::max(area.x0, area.x1 - 0.25f * h);
    }
    m_textArea = area;

    TArray<Line> lines{64};
    LayOut(frameId, v, area, &lines);
    const u32 count = lines.Count();
    // Whole lines that fit; a line whose bottom lies exactly on the area's bottom fits.
    const u32 fit = H >= h ? (u32)((H - h) / pitch + 1e-4f) + 1 : 1;
    auto view = [&](u32 first) -> CtlEditRange {
        return {lines[first].first, lines[std::min(first + fit, count) - 1].end};
    };

    u32 first = 0;
    if (count <= fit) {
        if (bar) {
            CtlScrollSetPageSize(bar, count);
            CtlScrollSetRange(bar, {0, (i32)std::max(count, 1u) - 1});
        }
        m_displayedChars = m_lineUp = m_lineDown = m_pageUp = m_pageDown = {0, v.length};
    } else {
        // Scroll positions are first-line numbers: 12 lines with 5 fitting allow 0 to 7, so the
        // last position still fills the view.
        const u32 lastPage = count - fit;
        if (bar) {
            CtlScrollSetPageSize(bar, 1);
            CtlScrollSetRange(bar, {0, (i32)lastPage});
        }
        // A scroll bar position is used once. Otherwise the view is found again from its first
        // character, so it stays on the same text when the wrapping has changed.
        if (m_requestedLine >= 0) {
            first = std::min((u32)m_requestedLine, count - 1);
            m_requestedLine = -1;
        } else {
            first = LineOf(lines, std::min(m_displayedChars.min, v.length));
        }
        // After the caret left the view, the view centres the caret's line.
        const u32 caretLine = LineOf(lines, v.cursor);
        if (m_followCaret && (caretLine < first || caretLine >= first + fit))
            first = caretLine > fit / 2 ? caretLine - fit / 2 : 0;
        if (first > lastPage) first = lastPage;
        if (bar) CtlScrollSetPos(bar, (i32)first);
        m_displayedChars = view(first);
        const u32 lastShown = first + fit - 1;
        // At either end of the text the neighbour range equals the current view, which makes
        // SetView do nothing.
        m_lineUp = first ? view(first - 1) : m_displayedChars;
        m_lineDown = lastShown + 1 < count ? view(first + 1) : m_displayedChars;
        if (first) {
            const u32 top = first >= fit ? first - fit : 0;
            m_pageUp = {lines[top].first, lines[first - 1].end};
        } else {
            m_pageUp = m_displayedChars;
        }
        m_pageDown = lastShown + 1 < count ? view(lastShown + 1) : m_displayedChars;
    }
    ASSERTMSG(m_displayedChars.min <= v.length, "m_displayedChars.min <= displayText.Count()");
    ASSERTMSG(m_displayedChars.max <= v.length, "m_displayedChars.max <= displayText.Count()");
    ASSERTMSG(m_displayedChars.min <= m_displayedChars.max, "m_displayedChars.min <= m_displayedChars.max");
    m_followCaret = 0;
    const u32 lastShown = std::min(first + fit, count) - 1;

    // The caret's line and its neighbours; the view that centres it.
    const u32 caretLineIndex = LineOf(lines, v.cursor);
    const bool caretInView = caretLineIndex >= first && caretLineIndex <= lastShown;
    // With the caret out of view the last shown line stands in for its line, so Home, End, Up and
    // Down act on visible text.
    const u32 k = caretInView ? caretLineIndex : lastShown;
    m_caretLine = {lines[k].first, lines[k].end};
    // The range above already leaves out its last character, which is why KeyDown passes it to
    // VerticalTarget as closed; the range below keeps it. For a line from 0 to 6 above the
    // caret's, this gives {0, 5}. With no neighbour the range equals the caret's line, which
    // KeyDown tests for.
    m_lineAbove = k ? CtlEditRange{lines[k - 1].first, lines[k - 1].end ? lines[k - 1].end - 1 : 0} : m_caretLine;
    m_lineBelow = k + 1 < count ? CtlEditRange{lines[k + 1].first, lines[k + 1].end} : m_caretLine;
    {
        u32 lo = caretLineIndex, hi = caretLineIndex;
        bool above = true;
        while (hi - lo + 1 < fit && lo > 0 && hi + 1 < count) {
            if (above) {
                --lo;
            } else {
                ++hi;
            }
            above = !above;
        }
        m_caretView = {lines[lo].first, lines[hi].end};
    }

    // The visible lines as the text draws them, top line first.
    TArray<FrameTextLine> shown{16};
    for (u32 i = first; i <= lastShown; ++i) {
        const float top = H - (float)(i - first) * pitch;
        shown.Add({v.text + lines[i].first, lines[i].drawn, lines[i].end - lines[i].first, lines[i].x0, top - h,
                   lines[i].x0, top});
    }

    FrameSendTextMessage(frameId, CTL_EDIT_MSG_DRAW_TEXT, v.text + m_displayedChars.min,
                         m_displayedChars.max - m_displayedChars.min, area, 0, 0, 0, nullptr, nullptr);
    if (!FrameIsValid(frameId)) return;
    const CtlEditLayout layout{v.text, 0, 0, &shown};
    if (v.cursor != v.selectionEnd) {
        CtlEditDrawRange(frameId, layout, std::min(v.cursor, v.selectionEnd), std::max(v.cursor, v.selectionEnd),
                         CTL_EDIT_CONTENT_SELECTION, v.blinkSelection ? CTL_EDIT_LAYER_CARET : CTL_EDIT_LAYER_SELECTION,
                         0, 0);
        if (!FrameIsValid(frameId)) return;
    }
    const FrameTextLine &caretLine = shown[k - first];
    const float caretX = caretLine.x0 + Width(frameId, caretLine.text, v.cursor - lines[k].first, h);
    if (v.showCaret && caretInView) {
        FrameAddContent(frameId, CTL_EDIT_CONTENT_CARET, 0, {caretX - 1, caretLine.y0, caretX + 1, caretLine.y1},
                        CTL_EDIT_LAYER_CARET, nullptr);
        if (!FrameIsValid(frameId)) return;
    }
    if (m_imeLanguage) {
        const float side = std::max(16 * pixel, h);
        FrameAddContent(frameId, CTL_EDIT_CONTENT_IME_INDICATOR, 0,
                        {paint.frame.x0, paint.frame.y1 - side, paint.frame.x0 + side, paint.frame.y1},
                        CTL_EDIT_LAYER_INDICATOR, nullptr);
        if (!FrameIsValid(frameId)) return;
        m_caretPos = {caretX, caretLine.y0};
        PlaceImeWindows();
    }
    CtlEditDrawHighlights(this, layout, v.length);
    if (!FrameIsValid(frameId)) return;
    // The caret's x is known only here, so the handlers ask for it with a flag. It is kept
    // relative to the line's left edge.
    if (m_desiredXRefresh) {
        m_desiredX = caretInView ? caretX - caretLine.x0 : 0;
        m_desiredXRefresh = 0;
    }
}

// Lays out only the displayed characters, in the area of the last paint, so line i is the i-th row
// from the top and indices need min added back. A point above the rows lands on the first one; a
// point below them all leaves the caret where it is.
u32 CtlEditMultiLine::HitTest(FrameVec2 point) {
    m_desiredXRefresh = 1;
    if (HintShown()) return 0;
    const u32 frameId = m_frameId;
    TArray<wchar> storage;
    CtlEditVisual v;
    BuildDisplay(&storage, &v);
    const u32 min = std::min(m_displayedChars.min, v.length), max = std::min(m_displayedChars.max, v.length);
    CtlEditVisual part = v;
    part.text = v.text + min;
    part.length = max - min;
    TArray<Line> lines{16};
    LayOut(frameId, part, m_textArea, &lines);
    const float h = FrameGetTextHeight(frameId);
    const float pitch = h + 2 * FrameGetPixelSize();
    const float H = m_textArea.y1;
    for (u32 i = 0; i < lines.Count(); ++i) {
        const float bottom = H - (float)i * pitch - h;
        if (!(bottom < point.y)) continue;
        const Line &line = lines[i];
        const float x = point.x - line.x0;
        u32 c = Fitted(frameId, part.text + line.first, line.drawn, x, h);
        // Picks the nearer side of the character under the point: if 2 characters are 20 wide, 3
        // are 30 and x is 26, the caret goes after the third. A tie stays on the left.
        if (c < line.drawn &&
            Width(frameId, part.text + line.first, c + 1, h) - x < x - Width(frameId, part.text + line.first, c, h))
            ++c;
        return min + line.first + c;
    }
    return cursorIndex;
}

void CtlEditMultiLine::SetView(const CtlEditRange &range) {
    if (Same(range, m_displayedChars)) return;
    m_displayedChars = range;
    Redraw();
}

// The caret's new place on a neighbouring line: as many characters as fit within the desired x, never past
// the line's last character.
u32 CtlEditMultiLine::VerticalTarget(const CtlEditRange &line, bool closed) {
    TArray<wchar> storage;
    CtlEditVisual v;
    BuildDisplay(&storage, &v);
    // The line ranges come from the last paint, so both ends are clamped to the text as it is now.
    const u32 max = std::min(line.max, v.length), min = std::min(line.min, max);
    u32 limit = max - min;
    if (!closed && max < v.length && limit) --limit; // the character that breaks the line
    const u32 c = Fitted(m_frameId, v.text + min, limit, m_desiredX, FrameGetTextHeight(m_frameId));
    return min + std::min(c, limit);
}

// Prefers the smallest scroll: none if the caret is in view, then one line (up for the Up key,
// down for others), and last the view around the caret. That view was built for the caret of the
// last paint, so CaretMoved has the next paint check the new position.
void CtlEditMultiLine::FollowCaret(u32 key) {
    if (Inside(m_displayedChars, cursorIndex, Length())) {
        // Up and Down keep the desired x, so crossing a short line does not lose the column; other
        // keys take it anew from the caret.
        if (key != CTL_KEY_DOWN && key != CTL_KEY_UP) m_desiredXRefresh = 1;
        return;
    }
    const CtlEditRange &next = key == CTL_KEY_UP ? m_lineUp : m_lineDown;
    if (Inside(next, cursorIndex, Length())) {
        SetView(next);
    } else {
        SetView(m_caretView);
        CaretMoved();
    }
}

void CtlEditMultiLine::KeyDown(const FrameKeyMsg &key) {
    if (key.modifiers & FRAME_MODIFIER_ALT) return;
    const u32 frameId = m_frameId;
    const bool shift = key.modifiers & FRAME_MODIFIER_SHIFT;
    const bool ctrl = key.modifiers & FRAME_MODIFIER_CTRL;
    switch (key.key) {
    case CTL_KEY_ENTER:
    case CTL_KEY_PAD_ENTER:
        TypeChar(10);
        if (!FrameIsValid(frameId)) return;
        FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_ENTER, 0, 0);
        if (!FrameIsValid(frameId)) return;
        FollowCaret(key.key);
        Redraw();
        return;
    case KEY_END:
        m_desiredX = m_textArea.x1 - m_textArea.x0;
        if (ctrl) break;
        // Stops before the line's last character, because the index at its end belongs to the next
        // line; on a line that ends the text it goes to the very end.
        Move(m_caretLine.max < Length() && m_caretLine.max > m_caretLine.min ? m_caretLine.max - 1 : m_caretLine.max,
             shift);
        FollowCaret(0);
        Redraw();
        TellIme();
        return;
    case KEY_HOME:
        m_desiredX = 0;
        if (ctrl) break;
        Move(m_caretLine.min, shift);
        FollowCaret(0);
        Redraw();
        TellIme();
        return;
    case KEY_PAGE_DOWN:
        SetView(m_pageDown);
        Move(m_pageDown.min, shift);
        Redraw();
        TellIme();
        return;
    case KEY_PAGE_UP:
        if (!cursorIndex) return;
        SetView(m_pageUp);
        Move(m_pageUp.min, shift);
        Redraw();
        TellIme();
        return;
    case CTL_KEY_DOWN:
        // Equal ranges mean that there is no line below; the caret then moves to the desired x on
        // its own line, unless it already ends the text.
        if (!Same(m_lineBelow, m_caretLine)) {
            Move(VerticalTarget(m_lineBelow, false), shift);
        } else if (cursorIndex != Length()) {
            Move(VerticalTarget(m_caretLine, false), shift);
        }
        FollowCaret(key.key);
        Redraw();
        TellIme();
        return;
    case CTL_KEY_UP:
        if (!Same(m_lineAbove, m_caretLine)) {
            Move(VerticalTarget(m_lineAbove, true), shift);
        } else if (cursorIndex) {
            Move(VerticalTarget(m_caretLine, false), shift);
        }
        FollowCaret(key.key);
        Redraw();
        TellIme();
        return;
    default: break;
    }
    CtlEdit::KeyDown(key);
    if (!FrameIsValid(frameId)) return;
    FollowCaret(key.key);
}

void CtlEditMultiLine::CaretMoved() {
    m_followCaret = 1;
    Redraw();
}

void CtlEditMultiLine::MouseWheel(const FrameMouseMsg &mouse) {
    // The signed wheel movement arrives in the button field; one message scrolls one line,
    // whatever its size.
    SetView((i32)mouse.button < 0 ? m_lineDown : m_lineUp);
}

void CtlEditMultiLine::ChildNotify(const FrameNotifyData &note) {
    if (note.childCode != CTL_EDIT_CHILD_SCROLL) return;
    switch (note.notifyId) {
    case CTL_SCROLL_NOTIFY_STEP_FORWARD: SetView(m_lineDown); break;
    case CTL_SCROLL_NOTIFY_STEP_BACK: SetView(m_lineUp); break;
    case CTL_SCROLL_NOTIFY_PAGE_FORWARD: SetView(m_pageDown); break;
    case CTL_SCROLL_NOTIFY_PAGE_BACK: SetView(m_pageUp); break;
    case CTL_SCROLL_NOTIFY_POSITION:
        ASSERTMSG(0 <= (i32)note.value1, "0<=(int)msg.notifyData");
        if ((i32)note.value1 < 0) break;
        // A line number needs a layout to mean anything, so Paint turns it into a view.
        m_requestedLine = (i32)note.value1;
        Redraw();
        break;
    default: break;
    }
}
