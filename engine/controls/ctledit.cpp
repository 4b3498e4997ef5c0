// The edit control: text, character filter, selection, keys, mouse, clipboard, hint, Caps Lock warning and
// keyboard focus. Drawing and the input method are in ctleditdraw.cpp, the multi-line variant in
// ctleditml.cpp.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/osgamepad.h"
#include "base/rtl/str.h"
#include "base/services/charclass.h"
#include "engine/controls/ctleditint.h"
#include "engine/controls/ctltext.h"

#include <cstring>

namespace {

constexpr u32 KEY_CAPS_LOCK = 5;
constexpr u32 KEY_BACKSPACE = 18;
constexpr u32 KEY_DELETE = 19;
constexpr u32 KEY_END = 23;
constexpr u32 KEY_HOME = 24;
constexpr u32 KEY_A = 65;
constexpr u32 KEY_C = 67;
constexpr u32 KEY_V = 86;
constexpr u32 KEY_X = 88;

// Both bits together are a third mode of their own: Filter then capitalises the first letter of
// each word and lowers the rest.
constexpr u32 CASE_STYLES = CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE;
// With these styles the right form of a character depends on its neighbours, so Normalize filters
// the whole text again even after a local edit.
constexpr u32 REFILTER_STYLES = CTL_EDIT_STYLE_MULTIWORD | CASE_STYLES; // 0x10c000
// Styles that can make Filter refuse a character. When none of them is set, Filter returns
// straight after the control-character and case steps.
constexpr u32 RESTRICTING_STYLES = CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NO_NEWLINE |
                                   CTL_EDIT_STYLE_NO_WHITESPACE | CTL_EDIT_STYLE_NUMERIC;
constexpr float CAPS_FADE_SECONDS = 0.15f;
constexpr float CAPS_WARNING_WIDTH = 200;
constexpr float CAPS_WARNING_MARGIN = 16;
constexpr u32 WARNING_STYLES = 0x120;
// Compared with the squared distance from the press, so practically any real movement counts as a
// drag and just a move message at the same point is ignored.
constexpr float DRAG_THRESHOLD = 1.1920929e-7f;

// Frame id of the edit that holds the keyboard focus, 0 for none. OnFocus sets and clears it, and
// destroying the edit clears it too, so CtlEditFocused does not hand out the id of a destroyed
// edit.
u32 s_focusedEdit;

CtlEdit *Edit(const FrameMsgHdr &hdr) {
    ASSERTMSG(hdr.param, "param");
    ASSERTMSG(*hdr.param, "obj");
    return (CtlEdit *)*hdr.param;
}

// Converts ASCII letters and nothing else; an accented letter passes through unchanged. ToLower
// has the same limit.
wchar ToUpper(wchar c) {
    return c >= 'a' && c <= 'z' ? (wchar)(c - 'a' + 'A') : c;
}
wchar ToLower(wchar c) {
    return c >= 'A' && c <= 'Z' ? (wchar)(c - 'A' + 'a') : c;
}

// Word end from i: past the non-blank characters, then past the blanks.
u32 WordEnd(const CtlEdit &edit, u32 i) {
    const u32 length = edit.Length();
    const wchar *text = edit.m_text.Ptr();
    while (i < length && !CtlEditIsWhite(text[i])) ++i;
    while (i < length && CtlEditIsWhite(text[i])) ++i;
    // In "ab cd" index 0 gives 3: the first loop stops at the blank at 2, the second steps over
    // it. The blanks after a word therefore belong to it.
    return i < length ? i : length;
}

// Word start from i: back over blanks, then back to the first character of the word.
u32 WordStart(const CtlEdit &edit, u32 i) {
    if (!i) return 0;
    const wchar *text = edit.m_text.Ptr();
    if (i > edit.Length()) i = edit.Length();
    while (i > 0 && CtlEditIsWhite(text[i])) --i;
    while (i > 0 && !CtlEditIsWhite(text[i - 1])) --i;
    // In "ab cd" index 4 gives 3, the start of "cd". Index 2 is the blank, so the first loop steps
    // back to 1 and the second ends at 0.
    return i;
}

void CapsHide(u32 frameId) {
    if (u32 child = FrameGetChild(frameId, CTL_EDIT_CHILD_CAPS_WARNING))
        FrameFadeOpacity(child, 1, 0, CAPS_FADE_SECONDS, 1);
}

// Finds the warning label or creates it, then fades it in. The text comes from whoever answers
// CTL_EDIT_MSG_CAPS_WARNING; without an answer the struct stays null and no label is made.
void CapsShow(u32 frameId) {
    u32 child = FrameGetChild(frameId, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!child) {
        CtlEditCapsWarning warning{nullptr, nullptr};
        FrameSendMessage(frameId, CTL_EDIT_MSG_CAPS_WARNING, nullptr, &warning);
        // The hook runs outside code that may destroy the edit, so the frame is checked before a
        // child is created in it.
        if (!FrameIsValid(frameId) || !warning.codedText || !*warning.codedText) return;
        child = FrameCreate(frameId, WARNING_STYLES, CTL_EDIT_CHILD_CAPS_WARNING, CtlTextProc,
                            (void *)warning.codedText, nullptr);
        if (warning.proc) FrameSubclass(child, warning.proc, 0);
        // Starts a new label at zero, so that it does not flash at full opacity before the fade
        // below begins.
        FrameSetOpacity(child, 0);
    }
    FrameFadeOpacity(child, 0, 1, CAPS_FADE_SECONDS, 0);
}

// The warning follows the Caps Lock toggle (password edits only).
void CapsFollow(u32 frameId) {
    if (!FrameTestStyles(frameId, CTL_EDIT_STYLE_PASSWORD)) return;
    if (FrameIsKeyDownAsync(KEY_CAPS_LOCK)) {
        CapsShow(frameId);
    } else {
        CapsHide(frameId);
    }
}

// Puts the label at the far end of the client area. With a client of 300 by 30 and a label
// measured at 120 by 20, the position is 300 - 120 - 16 = 164 and 30 - 20 = 10.
void CapsPlace(u32 frameId, const FrameMsgSize &size) {
    u32 child = FrameGetChild(frameId, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!child) return;
    FrameVec2 measured = FrameMeasure(child, {CAPS_WARNING_WIDTH, 0});
    FrameSetPosition(child, {size.clientWidth - measured.x - CAPS_WARNING_MARGIN, size.clientHeight - measured.y},
                     measured);
}

// Notifies the parent; false when the edit did not survive it.
bool Notify(u32 frameId, u32 code) {
    FrameNotifyParent(frameId, code, 0, 0);
    return FrameIsValid(frameId);
}

// Gaining focus selects the whole text with the caret at its end, unless the edit is read-only or
// keeps its selection. Losing focus collapses the selection onto the caret. The parent is told
// after the state is settled, because it may destroy the edit in its handler.
void OnFocus(u32 frameId, CtlEdit *edit, bool gained) {
    if (gained) {
        s_focusedEdit = frameId;
        CapsFollow(frameId);
        // Showing the warning sends a hook message that may end the edit; the edit pointer must
        // not be used after that.
        if (!FrameIsValid(frameId)) return;
        if (!edit->m_readOnly && !FrameTestStyles(frameId, CTL_EDIT_STYLE_KEEP_SELECTION)) {
            edit->selectionTermIndex = 0;
            edit->cursorIndex = edit->Length();
        }
        edit->Redraw();
        // The input method is switched on after the notification and just for an edit that
        // survived it.
        if (!Notify(frameId, CTL_EDIT_NOTIFY_FOCUS_GAINED)) return;
        if (FrameTestStyles(frameId, CTL_EDIT_STYLE_ENABLE_IME)) edit->ImeOn();
        return;
    }
    // Another edit may have recorded itself as focused already, so the id is cleared only while it
    // is still this one's.
    if (s_focusedEdit == frameId) s_focusedEdit = 0;
    CapsHide(frameId);
    edit->ImeOff();
    if (!FrameIsValid(frameId)) return;
    if (!FrameTestStyles(frameId, CTL_EDIT_STYLE_KEEP_SELECTION)) edit->selectionTermIndex = edit->cursorIndex;
    edit->Redraw();
    Notify(frameId, CTL_EDIT_NOTIFY_FOCUS_LOST);
}

// Starts a new hint. m_hint holds the coded text with its NUL and, once decoded, the plain text
// behind it; m_hintDecodedStart is the offset of the plain part, or -1 while there is none. The
// decoded text arrives later through OnHintDecoded, which does the redraw.
void SetHint(u32 frameId, CtlEdit *edit, const wchar *coded) {
    if (coded && *coded) {
        edit->m_hint.Copy(coded, StrLen(coded) + 1);
        edit->m_hintDecodedStart = -1;
        // The decoded text depends on the language, so the edit asks for language changes and
        // OnLanguage decodes the hint again.
        FrameRegisterMessage(frameId, FRAME_MSG_LANGUAGE);
        FrameDecodeString(frameId, coded, 0);
        return;
    }
    edit->m_hint.Clear();
    edit->m_hintDecodedStart = -1;
    edit->Redraw();
}

void OnHintDecoded(CtlEdit *edit, const FrameStringMsgData &string) {
    // The hint is decoded with param 0, so other strings are not taken for it. An empty m_hint
    // means that the hint was cleared while its text was still being decoded.
    if (string.param != 0 || !edit->m_hint.Count()) return;
    // Drops the previous decoded text and keeps the coded one. A coded text of 3 characters takes
    // 4 places with its NUL, so the decoded part starts at 4 each time.
    if (edit->m_hintDecodedStart >= 0) edit->m_hint.Truncate((u32)edit->m_hintDecodedStart);
    edit->m_hintDecodedStart = (i32)edit->m_hint.Count();
    edit->m_hint.AddCount(string.text, StrLen(string.text) + 1);
    if (!edit->Length()) edit->Redraw();
}

// Cuts m_hint back to its coded part and decodes that again. With the start at -1 HintShown is
// false, so the old language's text is not shown in the meantime.
void OnLanguage(u32 frameId, CtlEdit *edit) {
    if (!edit->m_hint.Count()) return;
    if (edit->m_hintDecodedStart >= 0) edit->m_hint.Truncate((u32)edit->m_hintDecodedStart);
    edit->m_hintDecodedStart = -1;
    FrameDecodeString(frameId, edit->m_hint.Ptr(), 0);
}

void OnGetText(u32 frameId, CtlEdit *edit, u32 bufferChars, wchar *buffer) {
    ASSERTMSG(buffer, "text");
    if (!buffer || !bufferChars) return;
    // Cut to leave room for the terminator. The trailing blank is tested after the cut: a
    // multi-word "ab cd" read into 4 characters first becomes "ab " and is returned as "ab".
    u32 n = edit->Length();
    if (n > bufferChars - 1) n = bufferChars - 1;
    memcpy(buffer, edit->m_text.Ptr(), n * sizeof(wchar));
    if (n && FrameTestStyles(frameId, CTL_EDIT_STYLE_MULTIWORD) && CtlEditIsWhite(buffer[n - 1])) --n;
    buffer[n] = 0;
}

u32 OnGetLength(u32 frameId, const CtlEdit *edit) {
    u32 n = edit->Length();
    // Leaves out the trailing blank just as OnGetText does, so the length matches the text a large
    // enough buffer receives.
    if (n && FrameTestStyles(frameId, CTL_EDIT_STYLE_MULTIWORD) && CtlEditIsWhite(edit->m_text[n - 1])) --n;
    return n;
}

void OnSetAttributes(CtlEdit *edit, const CtlEditAttributes *attributes) {
    const u32 count = attributes ? attributes->count : 0;
    // Setting the same values again returns early and causes no redraw, so a caller may repeat
    // them freely.
    if (count == edit->m_attributes.Count() &&
        (!count || !memcmp(attributes->values, edit->m_attributes.Ptr(), count * sizeof(u32))))
        return;
    if (count) {
        edit->m_attributes.Copy(attributes->values, count);
    } else {
        edit->m_attributes.Clear();
    }
    edit->Redraw();
}

// The limit counts the terminator, so 11 allows 10 characters. A text that is now too long is cut
// by Normalize, which also pulls the caret and the selection end back.
void OnSetMaxChars(CtlEdit *edit, u32 charCount) {
    ASSERTMSG(charCount >= 1, "charCount >= 1");
    if (charCount < 1) charCount = 1;
    edit->m_maxCharCount = charCount;
    if (edit->m_text.Count() > charCount) {
        edit->Normalize(true, false);
        edit->Redraw();
    }
}

void OnSetSelection(CtlEdit *edit, const CtlEditSelection &selection) {
    const u32 count = edit->m_text.Count();
    ASSERTMSG(selection.cursorIndex < count, "selection.cursorIndex < m_text.Count()");
    ASSERTMSG(selection.selectionTermIndex < count, "selection.selectionTermIndex < m_text.Count()");
    // An index may equal the text length, which is the place of the terminator, so count - 1 is
    // the last valid position. Out-of-range values are pulled back to it.
    edit->cursorIndex = selection.cursorIndex < count ? selection.cursorIndex : count - 1;
    edit->selectionTermIndex = selection.selectionTermIndex < count ? selection.selectionTermIndex : count - 1;
    edit->Redraw();
    edit->TellIme();
}

// Extends the selection while the button is held: the caret follows the mouse and
// selectionTermIndex stays where MouseDown left it. Without the distance test a move message at
// the same point would undo the word selection of a double click.
void OnMouseMove(CtlEdit *edit, const FrameMouseMsg &mouse) {
    if (!(mouse.buttonState & 1) || edit->m_composing) return;
    const float dx = mouse.x - edit->m_mouseDownPos.x, dy = mouse.y - edit->m_mouseDownPos.y;
    if (dx * dx + dy * dy <= DRAG_THRESHOLD) return;
    edit->cursorIndex = edit->HitTest({mouse.x, mouse.y});
    edit->Redraw();
    edit->TellIme();
}

} // namespace

bool CtlEditIsWhite(wchar c) {
    return c == 32 || (c >= 9 && c <= 13);
}

u32 CtlEditFocused() {
    return s_focusedEdit;
}

// The text holds its terminator from the start, so it has at least one element. Room, Normalize
// and the reads of the character at the caret rely on this.
CtlEdit::CtlEdit(u32 frameId) : m_frameId(frameId) {
    m_text.Add(0);
}

u32 CtlEdit::Styles() const {
    return FrameTestStyles(m_frameId, 0xFFFFFFFF);
}

// Returns the character to store, possibly changed, or 0 to refuse it. prev and next are its
// neighbours, 0 at either end of the text. Control characters are turned into blanks first, so the
// whitespace rules below see them as blanks.
wchar CtlEdit::Filter(wchar c, wchar prev, wchar next) const {
    const u32 styles = Styles();
    if (c < 32 || c == 127) {
        // A newline survives in a multi-line edit alone; elsewhere it is a blank by the time the
        // newline test below runs.
        if (!(c == 10 && (styles & CTL_EDIT_STYLE_MULTILINE))) c = 32;
    }
    switch (styles & CASE_STYLES) {
    case CTL_EDIT_STYLE_LOWERCASE: c = ToLower(c); break;
    case CTL_EDIT_STYLE_UPPERCASE: c = ToUpper(c); break;
    case CASE_STYLES: c = (!prev || CtlEditIsWhite(prev)) ? ToUpper(c) : ToLower(c); break;
    default: break;
    }
    if (!(styles & RESTRICTING_STYLES)) return c;
    if ((styles & CTL_EDIT_STYLE_NO_NEWLINE) && c == 10) return 0;
    if ((styles & CTL_EDIT_STYLE_NO_WHITESPACE) && CtlEditIsWhite(c)) return 0;
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && CtlEditIsWhite(c)) {
        // Keeps one blank between words. In "ab  cd" the first blank has a blank after it and is
        // dropped, the second stands between b and c and stays. A blank at the end has next 0 and
        // is kept, so the user can go on to type another word; OnGetText hides it.
        return prev && !CtlEditIsWhite(prev) && !CtlEditIsWhite(next) ? (wchar)32 : (wchar)0;
    }
    if (styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)) {
        const bool letter = (styles & CTL_EDIT_STYLE_ALPHA) && CharIsLetter(c);
        const bool digit = (styles & CTL_EDIT_STYLE_NUMERIC) && c >= '0' && c <= '9';
        return letter || digit ? c : (wchar)0;
    }
    return c;
}

// Number of characters that can still be inserted, counting the selection as free because it will
// be replaced. With a limit of 11, "hello" (count 6) and 2 characters selected, it is 11 - 6 + 2 =
// 7.
u32 CtlEdit::Room() const {
    const u32 lo = cursorIndex < selectionTermIndex ? cursorIndex : selectionTermIndex;
    const u32 hi = cursorIndex < selectionTermIndex ? selectionTermIndex : cursorIndex;
    const u32 selLength = hi - lo;
    ASSERTMSG(selLength < m_text.Count(), "selLength < m_text.Count()");
    // While composing the composition's selected range may hold the text above the maximum.
    ASSERTMSG(m_composing || m_text.Count() <= m_maxCharCount, "m_text.Count() <= m_maxCharCount");
    // Signed 64-bit arithmetic, because a text above the limit during composition would wrap
    // around in unsigned arithmetic and look like a huge room.
    const i64 room = (i64)m_maxCharCount - m_text.Count() + selLength;
    return room > 0 ? (u32)room : 0;
}

// Brings the text back within its rules after a change. localEdit says that the inserted
// characters were filtered already, so the text is filtered again only under REFILTER_STYLES; text
// from outside needs the full pass. The length limit is applied either way. tellIme informs the
// input method even if nothing had to be corrected.
void CtlEdit::Normalize(bool localEdit, bool tellIme) {
    bool changed = false;
    if (!m_composing && (!localEdit || (Styles() & REFILTER_STYLES))) {
        const u32 length = Length();
        TArray<wchar> kept;
        kept.Reserve(length + 1);
        u32 cursorBack = 0, selectionBack = 0;
        wchar prev = 0;
        for (u32 i = 0; i < length; ++i) {
            const wchar c = m_text[i];
            // prev is the last character kept, not the last one read, so the blank and case rules
            // judge the text as it will end up. For the last character next is the terminator.
            const wchar r = Filter(c, prev, m_text[i + 1]);
            if (r) {
                kept.Add(r);
                prev = r;
                if (r != c) changed = true;
                continue;
            }
            changed = true;
            // Counts the dropped characters in front of each index so that both stay at the same
            // place in the text. In a letters-only edit "a1b2" with the caret at 4 becomes "ab"
            // with the caret at 2.
            if (i < cursorIndex) ++cursorBack;
            if (i < selectionTermIndex) ++selectionBack;
        }
        if (changed) {
            kept.Add(0);
            m_text.Copy(kept.Ptr(), kept.Count());
            cursorIndex -= cursorBack;
            selectionTermIndex -= selectionBack;
        }
        // The working copy holds the secret as well, so it is overwritten before its array is
        // released; the volatile pointer keeps the compiler from dropping writes to memory that is
        // about to be freed.
        if (m_secret) {
            volatile wchar *p = kept.Ptr();
            for (u32 i = 0; i < kept.Count(); ++i) p[i] = 0;
        }
    }
    const u32 lo = cursorIndex < selectionTermIndex ? cursorIndex : selectionTermIndex;
    const u32 hi = cursorIndex < selectionTermIndex ? selectionTermIndex : cursorIndex;
    // During composition the selected range does not count towards the limit, in line with the
    // allowance made in Room.
    const u32 need = m_text.Count() - (m_composing ? hi - lo : 0);
    if (need > m_maxCharCount) {
        // One place is kept for the terminator. With a limit of 6, "abcdefgh" is cut to "abcde"
        // and a caret at 8 moves to 5.
        const u32 length = m_maxCharCount - 1;
        m_text.Truncate(length);
        m_text.Add(0);
        if (cursorIndex > length) cursorIndex = length;
        if (selectionTermIndex > length) selectionTermIndex = length;
        changed = true;
    }
    if (changed || tellIme) TellIme();
}

void CtlEdit::DeleteSelection() {
    if (cursorIndex == selectionTermIndex) return;
    const u32 lo = cursorIndex < selectionTermIndex ? cursorIndex : selectionTermIndex;
    const u32 hi = cursorIndex < selectionTermIndex ? selectionTermIndex : cursorIndex;
    // The moved tail includes the terminator. Removing 1 to 3 from "hello" moves the 3 elements
    // "lo" and NUL to index 1, and the count drops from 6 to 4, giving "hlo".
    m_text.Move(lo, hi, m_text.Count() - hi);
    m_text.Truncate(m_text.Count() - (hi - lo));
    cursorIndex = selectionTermIndex = lo;
    // Joining the two sides can bring blanks together or change which letter starts a word, so the
    // text is normalised again. The parent is not notified here; the callers do that once their
    // whole edit is done.
    Normalize(true, true);
    Redraw();
}

// Inserts one typed character in place of the selection. Room and Filter are asked before anything
// is changed, so a refused character leaves both the selection and a running composition alone.
void CtlEdit::TypeChar(wchar c) {
    if (m_readOnly) return;
    const u32 frameId = m_frameId;
    if (FrameTestStyles(frameId, CTL_EDIT_STYLE_PASSWORD)) CapsHide(frameId);
    if (!Room()) return;
    const wchar prev = cursorIndex ? m_text[cursorIndex - 1] : 0;
    const wchar r = Filter(c, prev, m_text[cursorIndex]);
    if (!r) return;
    CompleteCompositionIfFocused();
    DeleteSelection();
    m_text.Insert(r, cursorIndex);
    ++cursorIndex;
    selectionTermIndex = cursorIndex;
    Normalize(true, true);
    Redraw();
    // Comes last because the parent may destroy the edit in its handler; no member is used
    // afterwards.
    Notify(frameId, CTL_EDIT_NOTIFY_CHANGE);
}

bool CtlEdit::HintShown() const {
    return !Length() && !m_composing && m_hintDecodedStart >= 0;
}

const wchar *CtlEdit::Hint() const {
    return m_hintDecodedStart >= 0 ? m_hint.Ptr() + m_hintDecodedStart : nullptr;
}

// Returns whether something went to the clipboard. KeyDown relies on this for cutting: where
// copying is refused, as in a password or secret edit, the text is not deleted either.
bool CtlEdit::Copy() {
    if (m_secret || FrameTestStyles(m_frameId, CTL_EDIT_STYLE_PASSWORD)) return false;
    if (HintShown()) {
        OsClipboardSetText(Hint());
        return true;
    }
    if (cursorIndex == selectionTermIndex) return false;
    const u32 lo = cursorIndex < selectionTermIndex ? cursorIndex : selectionTermIndex;
    const u32 hi = cursorIndex < selectionTermIndex ? selectionTermIndex : cursorIndex;
    TArray<wchar> copy{hi - lo + 1};
    copy.AddCount(m_text.Ptr() + lo, hi - lo);
    copy.Add(0);
    OsClipboardSetText(copy.Ptr());
    return true;
}

// Replaces the selection with the clipboard text and returns whether the text was touched. It does
// not notify the parent; KeyDown does so on a true result.
bool CtlEdit::Paste() {
    if (m_readOnly || FrameTestStyles(m_frameId, CTL_EDIT_STYLE_NO_PASTE)) return false;
    CompleteCompositionIfFocused();
    const u32 room = Room();
    if (!room) return false;
    TArray<wchar> clip{64};
    OsClipboardGetText(room + 1, &clip);
    const u32 n = clip.Count() ? StrLen(clip.Ptr()) : 0;
    // Checked before the selection is deleted, so an empty clipboard does not cost the user the
    // selected text.
    if (!n) return false;
    DeleteSelection();
    const u32 count = m_text.Count();
    // Opens a gap and fills it. Pasting "cd" at 2 into "abef" grows the count from 5 to 7, moves
    // "ef" and the terminator from 2 to 4, then copies "cd" to 2; the caret ends at 4.
    m_text.SetCount(count + n);
    m_text.Move(cursorIndex + n, cursorIndex, count - cursorIndex);
    memcpy(m_text.Ptr() + cursorIndex, clip.Ptr(), n * sizeof(wchar));
    cursorIndex += n;
    selectionTermIndex = cursorIndex;
    // The pasted characters have not been through Filter, hence false: the whole text is filtered,
    // then cut to the limit.
    Normalize(false, true);
    Redraw();
    return true;
}

void CtlEdit::Redraw() {
    FrameInvalidate(m_frameId);
    FrameUpdatePosition(m_frameId);
}

// Sets the caret. With shift selectionTermIndex stays put and the selection grows or shrinks;
// without it both ends meet and nothing is selected.
void CtlEdit::Move(u32 index, bool shift) {
    cursorIndex = index;
    if (!shift) selectionTermIndex = index;
}

void CtlEdit::SetSecret(bool on) {
    m_secret = on ? 1 : 0;
    if (!on) return;
    // Room for the limit and a composition beyond it, so that typing never moves the text.
    const u32 room = (m_maxCharCount < 0xffff ? m_maxCharCount : 256) + 64;
    if (m_text.m_alloc < room) {
        TArray<wchar> text{1};
        text.SetAlloc(room, 0);
        text.AddCount(m_text.Ptr(), m_text.Count());
        // The old array is wiped after its content has been copied and before Clear lets go of it.
        WipeText();
        m_text.Clear();
        // m_text takes over the new array as it is. The local one must then be emptied, or its
        // destructor would free the memory m_text now uses.
        m_text.m_data = text.m_data;
        m_text.m_alloc = text.m_alloc;
        m_text.m_count = text.m_count;
        text.m_data = nullptr;
        text.m_alloc = text.m_count = 0;
    }
}

// Covers the whole allocation, not just the current count, because deletions leave old characters
// behind the terminator. The count is unchanged, so the caller has to rebuild or drop the text.
void CtlEdit::WipeText() {
    volatile wchar *p = m_text.Ptr();
    for (u32 i = 0; i < m_text.m_alloc; ++i) p[i] = 0;
}

// Replaces the text, puts the caret at its end and filters it like pasted text. It sends no change
// notification itself. For a secret edit the argument must not point into m_text, which is wiped
// before the argument is read.
void CtlEdit::SetText(const wchar *text) {
    if (m_secret) {
        // Replaced in place: the old text is wiped and the new one kept within the reserved array.
        WipeText();
        const u32 room = m_text.m_alloc ? m_text.m_alloc - 1 : 0;
        // One element is held back for the terminator, so the new text fits the existing array and
        // does not make it grow.
        const u32 length = StrLen(text) < room ? StrLen(text) : room;
        m_text.Truncate(0);
        m_text.AddCount(text, length);
        m_text.Add(0);
    } else {
        m_text.Copy(text, StrLen(text) + 1);
    }
    cursorIndex = selectionTermIndex = Length();
    CompleteCompositionIfFocused();
    Normalize(false, true);
    Redraw();
}

void CtlEdit::AfterCreate() {
    FrameSetScrollOffset(m_frameId, {0, 0});
}

// Handles editing and navigation keys. The cases record what happened in change, moved and notify;
// redrawing and notifying wait until the end, because the parent may destroy the edit while it is
// being notified.
void CtlEdit::KeyDown(const FrameKeyMsg &key) {
    if (key.modifiers & FRAME_MODIFIER_ALT) return;
    const u32 frameId = m_frameId;
    const bool shift = key.modifiers & FRAME_MODIFIER_SHIFT;
    const bool ctrl = key.modifiers & FRAME_MODIFIER_CTRL;
    bool change = false, moved = false;
    u32 notify = 0;
    switch (key.key) {
    case KEY_CAPS_LOCK: CapsFollow(frameId); break;
    case CTL_KEY_ESCAPE: notify = CTL_EDIT_NOTIFY_ESCAPE; break;
    case KEY_BACKSPACE:
        if (m_readOnly) break;
        if (cursorIndex != selectionTermIndex) {
            DeleteSelection();
            change = true;
        } else if (cursorIndex) {
            // Without a selection one character goes. The caret moves back here but stays in place
            // for the Delete key, which removes the character behind it.
            m_text.DeleteOrdered(cursorIndex - 1);
            selectionTermIndex = --cursorIndex;
            Normalize(true, true);
            change = true;
        }
        break;
    case KEY_DELETE:
        if (m_readOnly) break;
        if (cursorIndex != selectionTermIndex) {
            DeleteSelection();
            change = true;
        } else if (cursorIndex < Length()) {
            m_text.DeleteOrdered(cursorIndex);
            Normalize(true, true);
            change = true;
        }
        break;
    case CTL_KEY_ENTER:
    case CTL_KEY_PAD_ENTER: notify = CTL_EDIT_NOTIFY_ENTER; break;
    case CTL_KEY_TAB: notify = CTL_EDIT_NOTIFY_TAB; break;
    case KEY_END:
        Move(Length(), shift);
        moved = true;
        break;
    case KEY_HOME:
        Move(0, shift);
        moved = true;
        break;
    case CTL_KEY_LEFT:
        if (ctrl) {
            // Starts one character before the caret, otherwise a caret already at a word start
            // would stay there. In "ab cd" it goes from 5 to 3 and then from 3 to 0.
            if (cursorIndex) Move(WordStart(*this, cursorIndex - 1), shift);
        } else if (cursorIndex == selectionTermIndex || shift) {
            Move(cursorIndex ? cursorIndex - 1 : 0, shift);
        } else {
            const u32 lo = cursorIndex < selectionTermIndex ? cursorIndex : selectionTermIndex;
            // Without shift an existing selection collapses to its near edge instead of moving by
            // one: with 1 to 4 selected, Left goes to 1 and Right goes to 4.
            cursorIndex = selectionTermIndex = lo;
        }
        moved = true;
        break;
    case CTL_KEY_RIGHT:
        if (ctrl) {
            if (cursorIndex < Length()) Move(WordEnd(*this, cursorIndex + 1), shift);
        } else if (cursorIndex == selectionTermIndex || shift) {
            Move(cursorIndex < Length() ? cursorIndex + 1 : Length(), shift);
        } else {
            const u32 hi = cursorIndex < selectionTermIndex ? selectionTermIndex : cursorIndex;
            cursorIndex = selectionTermIndex = hi;
        }
        moved = true;
        break;
    case KEY_A:
        if (!ctrl) break;
        cursorIndex = Length();
        selectionTermIndex = 0;
        moved = true;
        break;
    case KEY_C:
        if (ctrl) Copy();
        break;
    case KEY_V:
        if (ctrl) change = Paste();
        break;
    case KEY_X:
        if (ctrl && !m_readOnly && Copy()) {
            DeleteSelection();
            change = true;
        }
        break;
    default: break;
    }
    if (change || moved) Redraw();
    // Plain caret moves have to tell the input method here; the paths that change text have
    // already done so through Normalize.
    if (moved) TellIme();
    // The frame id was copied to a local because this object may be gone after the notification;
    // nothing more is done then.
    if (notify && !Notify(frameId, notify)) return;
    if (change) Notify(frameId, CTL_EDIT_NOTIFY_CHANGE);
}

void CtlEdit::MouseDown(const FrameMouseMsg &mouse) {
    if (mouse.button != 0) return;
    // A click during composition at most completes it; it does not move the caret or the
    // selection.
    if (m_composing) {
        if (IsFocusedEdit() && m_imeActive) CompleteCompositionIfFocused();
        return;
    }
    m_mouseDownPos = {mouse.x, mouse.y};
    if (mouse.doubleClick) {
        // Uses the caret left by the first click of the pair rather than a new hit test. With "ab
        // cd" and the caret at 1 it selects 0 to 3, the word and the blank after it.
        const u32 old = cursorIndex;
        selectionTermIndex = WordStart(*this, old);
        cursorIndex = WordEnd(*this, old);
    } else {
        cursorIndex = HitTest({mouse.x, mouse.y});
        if (!(mouse.modifiers & FRAME_MODIFIER_SHIFT)) selectionTermIndex = cursorIndex;
    }
    Redraw();
    TellIme();
}

// Message procedure of the edit. Cases that break go on to the base class at the end, while those
// that return 0 end the message here. The CtlEdit object lives in *hdr.param from FRAME_MSG_CREATE
// to FRAME_MSG_DESTROY.
i32 CtlEditProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_ADD_CONTENT: CtlEditAddContent(frameId, *(const FrameAddContentData *)data); return 0;
    case FRAME_MSG_CHAR: {
        CtlEdit *edit = Edit(hdr);
        const u32 before = edit->cursorIndex;
        edit->TypeChar((wchar)(((const FrameCharMsg *)data)->character & 0xFFFF));
        // TypeChar notifies the parent, so the frame is checked before the edit pointer is read
        // again.
        if (FrameIsValid(frameId) && edit->cursorIndex != before) edit->CaretMoved();
        break;
    }
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &msg = *(FrameBaseClassData *)data;
        ASSERTMSG(!((*msg.styles & CTL_EDIT_STYLE_ENABLE_IME) && (*msg.styles & CTL_EDIT_STYLE_PASSWORD)),
                  "!( (*msg.styles & CTL_EDIT_STYLE_ENABLE_IME) && (*msg.styles & CTL_EDIT_STYLE_PASSWORD) )");
        ASSERTMSG(!((*msg.styles & CTL_EDIT_STYLE_MULTIWORD) &&
                    !(*msg.styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC))),
                  "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && !(*msg.styles & (CTL_EDIT_STYLE_ALPHA | "
                  "CTL_EDIT_STYLE_NUMERIC)) )");
        ASSERTMSG(!((*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & CTL_EDIT_STYLE_NO_WHITESPACE)),
                  "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & CTL_EDIT_STYLE_NO_WHITESPACE) )");
        *msg.styles |= CTL_STYLE_TAB_STOP;
        *msg.baseProc = CtlDefProc;
        return 0;
    }
    case FRAME_MSG_PAINT: Edit(hdr)->Paint(*(const FramePaintData *)data); break;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(hdr.param, "param");
        ASSERTMSG(!*hdr.param, "!obj");
        // The style is read once here to choose the class; changing the multi-line bit later does
        // not replace the object.
        if (FrameTestStyles(frameId, CTL_EDIT_STYLE_MULTILINE)) {
            *hdr.param = NEW(CtlEditMultiLine)(frameId);
        } else {
            *hdr.param = NEW(CtlEdit)(frameId);
        }
        break;
    }
    case FRAME_MSG_POST_CREATE: Edit(hdr)->AfterCreate(); break;
    case FRAME_MSG_DESTROY: {
        CtlEdit *edit = Edit(hdr);
        if (s_focusedEdit == frameId) s_focusedEdit = 0;
        if (edit->m_secret) edit->WipeText();
        delete edit;
        *hdr.param = nullptr;
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {4, 4, 4, 4}; return 0;
    case FRAME_MSG_IME_CANDIDATES:
    case FRAME_MSG_IME_CANDIDATES_CLOSE:
    case FRAME_MSG_IME_CANDIDATES_OPEN:
    case FRAME_MSG_IME_STATE:
    case FRAME_MSG_IME_READING_CLOSE:
    case FRAME_MSG_IME_READING:
    case FRAME_MSG_IME_CURSOR:
    case FRAME_MSG_IME_COMPOSITION: CtlEditImeMessage(Edit(hdr), hdr.msgId, data); break;
    case FRAME_MSG_KEY_DOWN: Edit(hdr)->KeyDown(*(const FrameKeyMsg *)data); break;
    case FRAME_MSG_KEY_FOCUS: OnFocus(frameId, Edit(hdr), (unsigned_ptr)data != 0); break;
    case FRAME_MSG_MOUSE_DOWN: Edit(hdr)->MouseDown(*(const FrameMouseMsg *)data); break;
    case FRAME_MSG_MOUSE_MOVE: OnMouseMove(Edit(hdr), *(const FrameMouseMsg *)data); break;
    case FRAME_MSG_MOUSE_WHEEL: Edit(hdr)->MouseWheel(*(const FrameMouseMsg *)data); break;
    case FRAME_MSG_NOTIFY: Edit(hdr)->ChildNotify(*(const FrameNotifyData *)data); break;
    case FRAME_MSG_SIZE:
        CapsPlace(frameId, *(const FrameMsgSize *)data);
        Edit(hdr)->PlaceImeWindows();
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = CtlEditMeasure(Edit(hdr), measure);
        break;
    }
    case FRAME_MSG_TEXT_STYLE: Edit(hdr)->Redraw(); break;
    case FRAME_MSG_STRING: OnHintDecoded(Edit(hdr), *(const FrameStringMsgData *)data); break;
    case FRAME_MSG_LANGUAGE: OnLanguage(frameId, Edit(hdr)); break;
    case CTL_EDIT_MSG_IS_READ_ONLY:
        ASSERTMSG(out, "readOnly");
        if (out) *(u32 *)out = Edit(hdr)->m_readOnly;
        break;
    case CTL_EDIT_MSG_SET_SECRET: Edit(hdr)->SetSecret((unsigned_ptr)data != 0); break;
    case CTL_EDIT_MSG_GET_TEXT: OnGetText(frameId, Edit(hdr), (u32)(unsigned_ptr)data, (wchar *)out); break;
    case CTL_EDIT_MSG_GET_TEXT_LENGTH:
        ASSERTMSG(out, "textLen");
        if (out) *(u32 *)out = OnGetLength(frameId, Edit(hdr));
        break;
    case CTL_EDIT_MSG_SET_ATTRIBUTES: OnSetAttributes(Edit(hdr), (const CtlEditAttributes *)data); break;
    case CTL_EDIT_MSG_SET_MAX_CHARS: OnSetMaxChars(Edit(hdr), (u32)(unsigned_ptr)data); break;
    case CTL_EDIT_MSG_SET_READ_ONLY: {
        CtlEdit *edit = Edit(hdr);
        // A running composition is finished while the edit still accepts text, before the flag
        // changes.
        edit->CompleteCompositionIfFocused();
        edit->m_readOnly = (u32)(unsigned_ptr)data != 0;
        edit->Redraw();
        break;
    }
    case CTL_EDIT_MSG_SET_HINT: SetHint(frameId, Edit(hdr), (const wchar *)data); break;
    case CTL_EDIT_MSG_SET_SELECTION:
        ASSERTMSG(data, "param");
        if (data) OnSetSelection(Edit(hdr), *(const CtlEditSelection *)data);
        break;
    case CTL_EDIT_MSG_SET_TEXT:
        ASSERTMSG(data, "text");
        if (data) Edit(hdr)->SetText((const wchar *)data);
        break;
    case CTL_EDIT_MSG_DRAW_TEXT: {
        const FrameTextMsgData &text = *(const FrameTextMsgData *)data;
        // Default drawing, reached when a skin passes the message on: the text goes to the frame
        // with the rectangle and style it came with.
        FrameAddTextExData record{text.text,  text.textStyle, text.rect, text.value1, text.value2,
                                  (FrameTextParams *)text.data, (TArray<HGrModel> *)text.models};
        FrameAddTextEx(frameId, record);
        break;
    }
    case CTL_EDIT_MSG_CAPS_WARNING:
    case CTL_EDIT_MSG_CHILD_PROCS: break; // the defaults stand
    default: break;
    }
    // A handler above may have led to the destruction of the frame, in which case the message must
    // not travel on to the base class.
    if (!FrameIsValid(frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

void CtlEditGetText(u32 frameId, u32 bufferChars, wchar *buffer) {
    ASSERTMSG(buffer, "text");
    // The buffer size travels by value in the data pointer, not as an address; it counts
    // characters including the terminator.
    FrameSendMessage(frameId, CTL_EDIT_MSG_GET_TEXT, (void *)(unsigned_ptr)bufferChars, buffer);
}

u32 CtlEditGetTextLength(u32 frameId) {
    // Stays 0 if the message is not answered.
    u32 length = 0;
    FrameSendMessage(frameId, CTL_EDIT_MSG_GET_TEXT_LENGTH, nullptr, &length);
    return length;
}

void CtlEditSetSelection(u32 frameId, u32 cursorIndex, u32 selectionTermIndex) {
    // The caret comes first: 5, 0 selects the first five characters with the caret at their end,
    // while 0, 5 selects the same text with the caret at the start.
    CtlEditSelection selection{cursorIndex, selectionTermIndex};
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_SELECTION, &selection, nullptr);
}

void CtlEditSetText(u32 frameId, const wchar *text) {
    ASSERTMSG(text, "text");
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_TEXT, (void *)text, nullptr);
}
