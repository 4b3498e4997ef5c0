// The edit control's drawing, measuring and hit testing on one line, its content kinds, and its part of
// the input method: switching it on and off, the candidate and reading windows, and the composition.
#include "base/core/assert.h"
#include "base/os/ime/ime.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctleditint.h"
#include "engine/controls/ctlime.h"
#include "engine/controls/ctlscroll.h"
#include "engine/event/event.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grbuild.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Draws, measures and hit-tests the one-line edit and keeps it in step with the input method.
// BuildDisplay turns the edit's state into a text and four clamped indices that painting,
// measuring and hit testing share, so they agree on what is on screen. Painting stores the scroll
// that hit testing later subtracts and the caret position that places the input-method windows. In
// the other direction, input-method messages replace the text, the indices and the clauses, then
// redraw. Drawing and asking for child procs run other code that can end the frame, hence the
// validity checks between steps.
constexpr float UNBOUNDED = 100000;
constexpr u32 SOLID_MATERIAL_FLAGS = 0x3e0;
constexpr u32 IME_WINDOW_STYLES = 0x120;
constexpr float SCROLL_STEP = 80;

// Input-method operations of the graphics device.
enum : u32 {
    IME_OP_OFF = 0,
    IME_OP_ON = 1,
    IME_OP_CLOSE_CANDIDATES = 2,
    IME_OP_CANCEL = 5,
    IME_OP_COMPLETE = 6,
};

// Default colours of the content kinds (0: the kind adds nothing unless a skin draws it).
constexpr u32 KIND_COLORS[14] = {
    0,          // background: chosen by the focus
    0xfff0f0f0, // caret
    0,          // never asked for
    0x80fa3232, // attribute 1
    0,          // attribute 2
    0x80c8c832, 0xff64c864, 0x8064c864, 0xff32c8c8, 0x80fa3232, 0x4032c8c8, 0x40c8c832, // clauses 0-6
    0,          // input-method indicator
    0x60a096dc, // selection
};

void AddQuad(u32 frameId, const FrameRect &rect, u32 color, u32 layer, void **model) {
    HGrMaterial material = GrMaterialCreateSolidColorFlags(color, SOLID_MATERIAL_FLAGS, 0);
    FrameAddTexture(frameId, rect, material, {1, 1}, {0, 0}, layer, (HGrModel *)model);
    HandleClose(material);
}

// Width of the first count characters of a text on one line.
float Width(u32 frameId, const wchar *text, u32 count, float height) {
    if (!count) return 0;
    return FrameMeasureText(frameId, text, count, {0, 0, UNBOUNDED, height}, FRAME_TEXT_SINGLE_LINE, -1, 0,
                            nullptr)
        .x;
}

u32 Clamp(u32 value, u32 limit) {
    return value < limit ? value : limit;
}

} // namespace

// ---- Display text and visual indices ------------------------------------------------------------------

void CtlEdit::BuildDisplay(TArray<wchar> *storage, CtlEditVisual *visual) const {
    // In the password case v.text points into storage, so storage must live as long as the visual
    // is used.
    CtlEditVisual &v = *visual;
    v.hintShown = HintShown();
    if (v.hintShown) {
        v.text = Hint();
        v.length = StrLen(v.text);
    } else if (FrameTestStyles(m_frameId, CTL_EDIT_STYLE_PASSWORD)) {
        // One star per character keeps an index valid for both the real text and the shown one.
        storage->SetCount(Length() + 1);
        for (u32 i = 0; i < Length(); ++i) (*storage)[i] = '*';
        (*storage)[Length()] = 0;
        v.text = storage->Ptr();
        v.length = Length();
    } else {
        v.text = m_text.Ptr();
        v.length = Length();
    }
    v.primary = v.secondary = v.cursor = cursorIndex;
    v.selectionEnd = selectionTermIndex;
    v.blinkSelection = false;
    v.showCaret = !m_readOnly && cursorIndex == selectionTermIndex;
    // A focused hint is drawn as fully selected, from 0 to its length, while primary and secondary
    // stay at 0 so that the line scrolls to its start.
    if (v.hintShown && FrameHasKeyFocus(m_frameId)) {
        v.primary = v.secondary = 0;
        v.cursor = v.length;
        v.selectionEnd = 0;
    } else if (m_composing && m_clauseSelection) {
        v.cursor = selectionTermIndex;
        v.selectionEnd = cursorIndex;
        v.primary = v.cursor;
        v.secondary = v.selectionEnd;
        v.blinkSelection = true;
        v.showCaret = false;
    } else if (m_composing) {
        // The band spans from the first to the last clause with attribute 1 or 3. For clauses 0-2,
        // 2-5 and 5-6 with attributes 2, 1 and 0 it covers 2 to 5; with no such clause the plain
        // indices stay.
        const CtlEditClause *first = nullptr, *last = nullptr;
        for (u32 i = 0; i < m_clauses.Count(); ++i) {
            const u32 a = m_clauses[i].attribute;
            if (a != 1 && a != 3) continue;
            if (!first) first = &m_clauses[i];
            last = &m_clauses[i];
        }
        if (first) {
            v.cursor = first->min;
            v.selectionEnd = last->max;
        }
        v.primary = v.cursor;
        v.secondary = v.selectionEnd;
    }
    v.primary = Clamp(v.primary, v.length);
    v.secondary = Clamp(v.secondary, v.length);
    v.cursor = Clamp(v.cursor, v.length);
    v.selectionEnd = Clamp(v.selectionEnd, v.length);
}

// ---- Ranges, attributes and clauses -------------------------------------------------------------------

bool CtlEditPaintContent(u32 frameId, u32 layers, u32 kind, const FrameRect &rect, u32 layer) {
    // A layer that is not being painted is no failure, so this is true; false means the frame
    // ended while its content was added, and the caller must leave the edit alone.
    if (!(layers & (1u << layer))) return true;
    FrameAddContent(frameId, kind, 0, rect, layer, nullptr);
    return FrameIsValid(frameId);
}

// Takes a half-open range of display indices and cuts it to each line. With min 3, max 8 and a
// line that starts at 5 and draws 10 characters, a is 5 and b is 8, so the rectangle runs from the
// line's start to the width of its first 3 characters.
void CtlEditDrawRange(u32 frameId, const CtlEditLayout &layout, u32 min, u32 max, u32 kind, u32 layer,
                      float narrow, float grow) {
    if (min >= max || !(layout.layers & (1u << layer))) return;
    for (u32 i = 0; i < layout.lines->Count(); ++i) {
        const FrameTextLine &line = (*layout.lines)[i];
        const u32 first = layout.firstIndex + (u32)(line.text - layout.text);
        const u32 a = std::max(min, first), b = std::min(max, first + line.drawn);
        if (a >= b) continue;
        const float h = line.y1 - line.y0;
        const float x0 = layout.originX + line.x0 + Width(frameId, line.text, a - first, h);
        const float x1 = layout.originX + line.x0 + Width(frameId, line.text, b - first, h);
        if (!CtlEditPaintContent(frameId, layout.layers, kind,
                                 {x0 + narrow, line.y0 - grow, x1 - narrow, line.y1 + grow}, layer))
            return;
    }
}

void CtlEditDrawHighlights(CtlEdit *edit, const CtlEditLayout &layout, u32 displayLength) {
    const u32 frameId = edit->m_frameId;
    // Runs of equal character attributes; characters beyond the array are never drawn.
    const u32 attrCount = std::min(edit->m_attributes.Count(), displayLength);
    // A run is drawn at its last element: values 0, 1, 1, 2 give characters 1 to 3 as kind 3 and 3
    // to 4 as kind 4, and the run of 0 is passed over.
    u32 runStart = 0;
    for (u32 i = 0; i < attrCount; ++i) {
        const u32 value = edit->m_attributes[i];
        if (i + 1 < attrCount && edit->m_attributes[i + 1] == value) continue;
        if (value)
            CtlEditDrawRange(frameId, layout, runStart, i + 1, value + 2, CTL_EDIT_LAYER_HIGHLIGHT, 0, 1);
        if (!FrameIsValid(frameId)) return;
        runStart = i + 1;
    }
    for (u32 i = 0; i < edit->m_clauses.Count(); ++i) {
        // A copy, as drawing can run other code that alters the array.
        const CtlEditClause clause = edit->m_clauses[i];
        CtlEditDrawRange(frameId, layout, Clamp(clause.min, displayLength), Clamp(clause.max, displayLength),
                         clause.attribute + CTL_EDIT_CONTENT_CLAUSE_FIRST, CTL_EDIT_LAYER_HIGHLIGHT, 1, 1);
        if (!FrameIsValid(frameId)) return;
    }
}

// ---- Single-line paint, measure and hit test ----------------------------------------------------------

void CtlEditPaintLine(CtlEdit *edit, const FramePaintData &paint) {
    const u32 frameId = edit->m_frameId;
    TArray<wchar> storage;
    CtlEditVisual v;
    edit->BuildDisplay(&storage, &v);
    const float W = paint.width, H = paint.height;
    const float h = FrameGetTextHeight(frameId);
    // Space kept at the left for the indicator, so that text which fits starts to the right of it.
    const float R = edit->m_imeLanguage ? 1.2f * h : 0;

    // The whole text on one line, and the widths up to the four indices (equal indices share a width).
    TArray<FrameTextLine> lines{4};
    FrameTextParams params{FRAME_TEXT_PARAM_LINE_DATA, nullptr, nullptr, &lines, nullptr};
    const float T = v.length ? FrameMeasureText(frameId, v.text, v.length, {0, 0, UNBOUNDED, H},
                                                FRAME_TEXT_SINGLE_LINE, -1, 0, &params)
                                   .x
                             : 0;
    const u32 indices[4] = {v.primary, v.secondary, v.cursor, v.selectionEnd};
    float widths[4];
    for (u32 i = 0; i < 4; ++i) {
        widths[i] = -1;
        for (u32 j = 0; j < i; ++j)
            if (indices[j] == indices[i]) widths[i] = widths[j];
        if (widths[i] < 0) widths[i] = Width(frameId, v.text, indices[i], h);
    }
    const float xP = widths[0], xS = widths[1], xC = widths[2], xE = widths[3];

    // The scroll: steps of 80, no blank space after the text's end, never right of the indicator reserve.
    float s = edit->m_scroll;
    if (W - R > T) {
        s = R;
    } else {
        // a is how far the index lies past the right edge, b how far it lies left of the reserve.
        // With W 200, s 0, xS 230 and T 300, a is 30, one step makes s -80 and the index shows at
        // 150. Whole steps keep the text from shifting with each character typed.
        float a = s + xS - W;
        if (a > 0) {
            s -= std::ceil(a / SCROLL_STEP) * SCROLL_STEP;
        } else {
            const float b = R - (s + xS);
            if (b > 0) s += std::floor(b / SCROLL_STEP) * SCROLL_STEP;
        }
        // primary is handled after secondary, so it has the last word when both cannot be in view.
        a = s + xP - W;
        if (a > 0) {
            s -= std::ceil(a / SCROLL_STEP) * SCROLL_STEP;
        } else {
            const float b = R - (s + xP);
            if (b > 0) s += std::ceil(b / SCROLL_STEP) * SCROLL_STEP;
        }
        // With T 230 and W 200, s cannot go under -30, where the text's end meets the right edge.
        // As the text did not fit, W - T is at most R, so the cap that follows leaves this intact.
        s = std::max(s, W - T);
        if (s >= R) s = R;
    }
    // Kept for the next paint, which starts from it, and for CtlEditHitTestLine.
    edit->m_scroll = s;

    if (paint.layers & (1u << CTL_EDIT_LAYER_TEXT)) {
        FrameSendTextMessage(frameId, CTL_EDIT_MSG_DRAW_TEXT, v.text, (u32)-1, {s, 0, W, H},
                             FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER, 0, 0, nullptr, nullptr);
        if (!FrameIsValid(frameId)) return;
    }

    if (v.cursor != v.selectionEnd) {
        const FrameRect band{std::max(s + std::min(xC, xE), 0.0f), 0, std::min(s + std::max(xC, xE), W), H};
        if (!CtlEditPaintContent(frameId, paint.layers, CTL_EDIT_CONTENT_SELECTION, band,
                                 v.blinkSelection ? CTL_EDIT_LAYER_CARET : CTL_EDIT_LAYER_SELECTION))
            return;
    }
    if (v.showCaret) {
        const float pixel = FrameGetPixelSize();
        // Two pixels wide around xC. At the left edge, with a pixel size of 1, -1 to 1 becomes 0
        // to 2, so neither half is cut off.
        FrameRect caret{s + xC - pixel, 0, s + xC + pixel, H};
        if (caret.x0 < 0) {
            caret.x0 += pixel;
            caret.x1 += pixel;
        } else if (caret.x1 > W) {
            caret.x0 -= pixel;
            caret.x1 -= pixel;
        }
        if (!CtlEditPaintContent(frameId, paint.layers, CTL_EDIT_CONTENT_CARET, caret, CTL_EDIT_LAYER_CARET))
            return;
    }
    if (edit->m_imeLanguage) {
        const float side = std::max(16 * FrameGetPixelSize(), h);
        const float x0 = paint.frame.x0 + 1, y0 = (H - side) / 2;
        if (!CtlEditPaintContent(frameId, paint.layers, CTL_EDIT_CONTENT_IME_INDICATOR,
                                 {x0, y0, x0 + side, y0 + side}, CTL_EDIT_LAYER_INDICATOR))
            return;
        edit->m_caretPos = {s + xC, 0};
        edit->PlaceImeWindows();
    }
    // Attributes and clauses sit on the line as the text draws it: centred vertically.
    if (lines.Count()) {
        // Rounded to whole pixels: H 20, h 14.5 and a pixel size of 1 give 2.75, so y0 is 3 and y1
        // is 17.5.
        lines[0].y0 = std::nearbyint((H - h) / 2 / FrameGetPixelSize()) * FrameGetPixelSize();
        lines[0].y1 = lines[0].y0 + h;
        CtlEditDrawHighlights(edit, {v.text, 0, s, &lines, paint.layers}, v.length);
    }
}

// Maps a point to the nearest character boundary, going by the scroll of the last paint. A shown
// hint gives 0, as its characters are not positions in the edit's own text.
u32 CtlEditHitTestLine(CtlEdit *edit, FrameVec2 point) {
    if (edit->HintShown()) return 0;
    const u32 frameId = edit->m_frameId;
    TArray<wchar> storage;
    CtlEditVisual v;
    edit->BuildDisplay(&storage, &v);
    const float x = point.x - edit->m_scroll;
    if (x <= 0) return 0;
    const FrameRect client = FrameGetClientRect(frameId);
    if (point.x > client.x1 - client.x0) return v.length;
    const float h = FrameGetTextHeight(frameId);
    u32 c = 0;
    FrameTextParams params{FRAME_TEXT_PARAM_CHARS, nullptr, &c, nullptr, nullptr};
    FrameMeasureText(frameId, v.text, v.length, {0, 0, x, h}, FRAME_TEXT_SINGLE_LINE, -1, 0, &params);
    // c characters fit into x. If they end at 20 and the next one at 30, x 26 is nearer to 30 and
    // gives c + 1; x 25 is a tie and stays at c.
    c = Clamp(c, v.length);
    if (c < v.length && Width(frameId, v.text, c + 1, h) - x < x - Width(frameId, v.text, c, h)) ++c;
    return c;
}

FrameVec2 CtlEditMeasure(CtlEdit *edit, const FrameMsgMeasure &measure) {
    TArray<wchar> storage;
    CtlEditVisual v;
    edit->BuildDisplay(&storage, &v);
    if (!v.length) {
        const float h = FrameGetTextHeight(edit->m_frameId);
        return {h, h};
    }
    return FrameMeasureText(edit->m_frameId, v.text, v.length, {0, 0, measure.availWidth, measure.availHeight},
                            FRAME_TEXT_SINGLE_LINE, -1, 0, nullptr);
}

u32 CtlEdit::HitTest(FrameVec2 point) {
    return CtlEditHitTestLine(this, point);
}

void CtlEdit::Paint(const FramePaintData &paint) {
    CtlEditPaintLine(this, paint);
}

void CtlEditAddContent(u32 frameId, const FrameAddContentData &content) {
    ASSERTMSG(content.kind != 2, "kind != 2");
    if (content.kind == CTL_EDIT_CONTENT_BACKGROUND) {
        const bool active = FrameHasKeyFocus(frameId) && !CtlQueryMsg70(frameId);
        const FrameRect &r = content.rect;
        AddQuad(frameId, {r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1}, active ? 0xff555555 : 0xff464646, content.layer,
                content.model);
        return;
    }
    // The range test has to come first: a clause's attribute is added to the kind as it comes, so
    // a kind may lie beyond the table.
    if (content.kind >= sizeof(KIND_COLORS) / sizeof(KIND_COLORS[0]) || !KIND_COLORS[content.kind]) return;
    AddQuad(frameId, content.rect, KIND_COLORS[content.kind], content.layer, content.model);
}

// ---- Input method -------------------------------------------------------------------------------------

bool CtlEdit::IsFocusedEdit() const {
    return CtlEditFocused() == m_frameId;
}

void CtlEdit::TellIme() {
    // Passwords never reach the input method.
    if (!IsFocusedEdit() || !FrameTestStyles(m_frameId, CTL_EDIT_STYLE_ENABLE_IME) ||
        FrameTestStyles(m_frameId, CTL_EDIT_STYLE_PASSWORD))
        return;
    ImeSetText(m_text.Ptr(), m_text.Count());
    ImeSetSelection(cursorIndex, cursorIndex, selectionTermIndex);
}

void CtlEdit::CompleteCompositionIfFocused() {
    if (IsFocusedEdit() && m_imeActive && m_composing) GrDeviceImeCommand(nullptr, IME_OP_COMPLETE, 0, 0);
}

// Switches the input method on once but sends the text and selection on each call, so it also
// refreshes an edit that is already on.
void CtlEdit::ImeOn() {
    if (!m_imeActive) {
        m_imeActive = 1;
        GrDeviceImeCommand(nullptr, IME_OP_ON, 0, 0);
        const u32 record[3] = {0, m_imeState, 5};
        EventSetImeState(record);
    }
    TellIme();
}

// Winds down from the inside out: the composition is cancelled first, then the windows go, then
// the input method is switched off. Calling it while already off does nothing.
void CtlEdit::ImeOff() {
    if (!m_imeActive) return;
    const u32 frameId = m_frameId;
    if (m_composing) {
        m_composing = 0;
        m_clauses.Clear();
        GrDeviceImeCommand(nullptr, IME_OP_CANCEL, 0, 0);
    }
    if (u32 child = FrameGetChild(frameId, CTL_EDIT_CHILD_CANDIDATES)) {
        FrameDestroy(child);
        GrDeviceImeCommand(nullptr, IME_OP_CLOSE_CANDIDATES, 0, 0);
    }
    if (u32 child = FrameGetChild(frameId, CTL_EDIT_CHILD_READING)) FrameDestroy(child);
    m_imeActive = 0;
    GrDeviceImeCommand(nullptr, IME_OP_OFF, 0, 0);
    // Removes the indicator and its reserve at the next paint and makes OnComposition ignore
    // records until a state message sets a language again.
    m_imeLanguage = 0;
    const u32 record[3] = {0, m_imeState, 0};
    EventSetImeState(record);
    Redraw();
    // The parent runs its own code here, so this comes after the last use of the edit.
    FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
}

// Puts the reading window at the caret and the candidates right after it, both under the caret
// position and held to the edit's width. With the caret at 50 and a reading window 60 wide the
// candidates start at 110; in an edit 300 wide with the caret at 270, that reading window moves to
// 240.
void CtlEdit::PlaceImeWindows() {
    const u32 frameId = m_frameId;
    const FrameRect client = FrameGetClientRect(frameId);
    const float width = client.x1 - client.x0;
    float x = m_caretPos.x;
    const u32 codes[2] = {CTL_EDIT_CHILD_READING, CTL_EDIT_CHILD_CANDIDATES};
    for (u32 code : codes) {
        const u32 child = FrameGetChild(frameId, code);
        if (!child) continue;
        const FrameVec2 size = FrameMeasureUnbounded(child);
        const float cx = std::max(std::min(x, width - size.x), 0.0f);
        FrameSetPosition(child, {cx, m_caretPos.y - size.y}, size);
        x = cx + size.x;
    }
    if (!IsFocusedEdit() || !FrameTestStyles(frameId, CTL_EDIT_STYLE_ENABLE_IME)) return;
    // The composition rectangle in window pixels, from the top of the window: one line tall at the caret.
    const float pixel = FrameGetPixelSize();
    const float h = FrameGetTextHeight(frameId);
    const FrameVec2 bottomLeft = FrameMapPoint(frameId, m_caretPos, 0);
    const float rootHeight = FrameGetScreenSize().y;
    const i32 left = (i32)std::lround(bottomLeft.x / pixel);
    // y grows upward in frames but downward in the window: with a height of 600, the caret at 100,
    // h 20 and a pixel size of 1, top is 480 and bottom 500.
    const i32 top = (i32)std::lround((rootHeight - (bottomLeft.y + h)) / pixel);
    const i32 bottom = (i32)std::floor((rootHeight - bottomLeft.y) / pixel + 0.5f);
    ImeSetCaretRect(left, top, left + 1, bottom);
}

CtlEditChildProcs CtlEditAskChildProcs(u32 frameId) {
    // The defaults go in first, so a skin replaces only what it sets. A null candidate or reading
    // proc makes OpenWindow open nothing.
    CtlEditChildProcs procs{CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
    FrameSendMessage(frameId, CTL_EDIT_MSG_CHILD_PROCS, nullptr, &procs);
    return procs;
}

namespace {

// Makes the window when it is missing and hands it the record.
void OpenWindow(u32 frameId, u32 code, bool candidates, void *record) {
    u32 child = FrameGetChild(frameId, code);
    if (!child) {
        const CtlEditChildProcs procs = CtlEditAskChildProcs(frameId);
        if (!FrameIsValid(frameId)) return;
        FrameProc proc = candidates ? procs.candidateProc : procs.readingProc;
        if (!proc) return;
        child = FrameCreate(frameId, IME_WINDOW_STYLES, code, proc, nullptr, nullptr);
    }
    if (child)
        FrameSendMessage(child, candidates ? CTL_IME_CAND_MSG_SET_CANDIDATES : CTL_IME_READING_MSG_SET_DATA,
                         record, nullptr);
}

void OnComposition(CtlEdit *edit, const FrameImeCompositionMsg &msg) {
    if (edit->m_readOnly || !edit->m_imeLanguage) return;
    // The record comes from another program's input method: the text is cut to its count and every index
    // is held inside it.
    u32 length = 0;
    while (length < msg.chars && msg.text && msg.text[length]) ++length;
    // The record carries the whole text, so it replaces m_text outright; the added 0 keeps the
    // rule that m_text ends in a terminator.
    edit->m_text.Copy(msg.text, length);
    edit->m_text.Add(0);
    edit->cursorIndex = Clamp(msg.words[0], length);
    edit->selectionTermIndex = Clamp(msg.words[1], length);
    edit->m_composing = msg.words[3] != 0;
    edit->m_clauseSelection = msg.words[4];
    edit->m_clauses.Clear();
    // The division rounds down, so trailing bytes that do not fill a clause are dropped.
    const u32 clauseCount = msg.attributes ? msg.attributeBytes / (u32)sizeof(CtlEditClause) : 0;
    for (u32 i = 0; i < clauseCount; ++i) {
        CtlEditClause clause;
        // Copied bytewise because the buffer need not be aligned for the struct.
        memcpy(&clause, msg.attributes + i * sizeof(CtlEditClause), sizeof(clause));
        clause.min = Clamp(clause.min, length);
        clause.max = Clamp(clause.max, length);
        // Makes a reversed clause empty, which CtlEditDrawRange skips.
        if (clause.max < clause.min) clause.max = clause.min;
        edit->m_clauses.Add(clause);
    }
    const u32 frameId = edit->m_frameId;
    edit->Normalize(true, false);
    edit->Redraw();
    FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
}

} // namespace

// True means the message was one of the input method's and is dealt with, whether or not anything
// changed; false leaves it to the caller.
bool CtlEditImeMessage(CtlEdit *edit, u32 msgId, void *data) {
    const u32 frameId = edit->m_frameId;
    switch (msgId) {
    case FRAME_MSG_IME_STATE: {
        const FrameImeStateMsg &state = *(const FrameImeStateMsg *)data;
        if (state.kind != edit->m_imeState || state.value != edit->m_imeLanguage) {
            edit->m_imeState = state.kind;
            edit->m_imeLanguage = state.value;
            edit->Redraw();
        }
        return true;
    }
    case FRAME_MSG_IME_CANDIDATES_OPEN: OpenWindow(frameId, CTL_EDIT_CHILD_CANDIDATES, true, data); return true;
    case FRAME_MSG_IME_CANDIDATES:
        if (u32 child = FrameGetChild(frameId, CTL_EDIT_CHILD_CANDIDATES))
            FrameSendMessage(child, CTL_IME_CAND_MSG_SET_CANDIDATES, data, nullptr);
        return true;
    case FRAME_MSG_IME_CANDIDATES_CLOSE:
        if (u32 child = FrameGetChild(frameId, CTL_EDIT_CHILD_CANDIDATES)) FrameDestroy(child);
        return true;
    case FRAME_MSG_IME_READING: OpenWindow(frameId, CTL_EDIT_CHILD_READING, false, data); return true;
    case FRAME_MSG_IME_READING_CLOSE:
        if (u32 child = FrameGetChild(frameId, CTL_EDIT_CHILD_READING)) FrameDestroy(child);
        return true;
    case FRAME_MSG_IME_CURSOR: {
        const FrameImeCursorMsg &cursor = *(const FrameImeCursorMsg *)data;
        const u32 length = edit->Length();
        edit->cursorIndex = Clamp(cursor.words[0], length);
        // Words 1 and 2 are the selection's ends and the cursor sits at one of them, so the other
        // becomes the term index: 5, 2, 5 gives cursor 5 and term 2, while 2, 2, 5 gives 2 and 5.
        edit->selectionTermIndex = Clamp(cursor.words[0] == cursor.words[2] ? cursor.words[1] : cursor.words[2], length);
        edit->Redraw();
        return true;
    }
    case FRAME_MSG_IME_COMPOSITION: OnComposition(edit, *(const FrameImeCompositionMsg *)data); return true;
    default: return false;
    }
}
