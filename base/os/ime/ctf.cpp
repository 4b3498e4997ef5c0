/*
 * Connects a window to the text services framework, so that input methods can edit a text kept
 * here and their results reach the window as queued records. The store holds the text, selection
 * and composition state behind a lock that it grants through its sink. After an edit, CtfOnEndEdit
 * collects display attributes from the edit record and then has the store queue a snapshot block.
 * Candidate lists and reading strings go through the UI element sink into blocks of their own,
 * unless windowed mode leaves their display to the text service. The shared state is in s_ctf:
 * CtfInit must come first, CtfAttach then creates the store for a window, and CtfShutdown takes
 * both down.
 */
#include "base/os/ime/ctf.h"

#include "base/core/assert.h"
#include "base/core/heap.h"

#include <cstring>
#include <new>

namespace {

constexpr u32 VT_I4 = 3, VT_BOOL = 11;

// The data pointer travels inside the record and is not freed here, so a caller gives its block
// away by queueing it. Close messages carry no block and pass null.
void Queue(PwWindow window, u32 message, void *data) {
    OsInputRawRecord record{window, message, 0, 0, data};
    OsInputQueueRecord(&record);
}

// The ready record of 0x8004: six u32 zero-filled.
void QueueReadyRecord(PwWindow window, u32 type, u32 x, u32 value, u32 flag) {
    // words[2] and words[5] are not assigned below; they are zero because of ALLOCZERO.
    u32 *words = (u32 *)ALLOCZERO(6 * sizeof(u32));
    words[0] = type;
    words[1] = x;
    words[3] = value;
    words[4] = flag;
    Queue(window, IME_MSG_CTF_RECORD, words);
}

u32 Min(u32 a, u32 b) {
    return a < b ? a : b;
}

} // namespace

CCtfTextStore::CCtfTextStore(PwWindow window, i32 nullAtom) : m_window(window) {
    // An empty text is still one element, the terminating zero. Replace moves that zero along with
    // the tail, and BuildCompositionBlock copies it as the last of Length() + 1 characters.
    m_text.Add(0);
    memset(m_slots, 0, sizeof(m_slots));
    m_slots[0].stored = {VT_I4, nullAtom};
    m_slots[1].stored = {VT_I4, 0};   // text orientation
    m_slots[2].stored = {VT_BOOL, 0}; // vertical writing
    // The id of a slot is its index, and MarkSlots finds a slot by comparing this id with the
    // requested ones.
    for (u32 i = 0; i < CTF_ATTR_SLOTS; ++i) m_slots[i].id = i;
    memset(m_attributes, 0, sizeof(m_attributes));
    m_copy[0] = 0;
}

// The store serves one sink at a time. Advising the same sink again just replaces its mask, while
// a different sink is refused until UnadviseSink has been called.
i32 CCtfTextStore::AdviseSink(CtfStoreSink *sink, u32 mask) {
    if (!sink) return CTF_E_INVALIDARG;
    if (sink == m_sink) {
        m_mask = mask;
        return CTF_OK;
    }
    if (m_sink) return CTF_E_ADVISELIMIT;
    m_sink = sink;
    m_mask = mask;
    return CTF_OK;
}

i32 CCtfTextStore::UnadviseSink(CtfStoreSink *sink) {
    if (sink != m_sink) return CTF_E_NOCONNECTION;
    m_sink = nullptr;
    m_mask = 0;
    return CTF_OK;
}

// The lock lasts exactly as long as the OnLockGranted call. The return value says whether the
// request was handled, while *result carries the outcome of the callback or the reason why the
// lock was not granted.
i32 CCtfTextStore::RequestLock(u32 flags, i32 *result) {
    if (!m_sink) return CTF_E_UNEXPECTED;
    if (!result) return CTF_E_INVALIDARG;
    if (!m_locked) {
        m_locked = true;
        m_lockType = flags & (CTF_LF_SYNC | CTF_LF_READWRITE);
        *result = m_sink->OnLockGranted(flags);
        // Must follow the callback directly: it frees the lock and serves a write request that
        // came in while the callback ran.
        ReleaseLock();
        return CTF_OK;
    }
    // We are inside the callback of the current holder, so a synchronous request cannot wait for
    // the lock. The refusal goes into *result and the call itself succeeds.
    if (flags & CTF_LF_SYNC) {
        *result = CTF_E_SYNCHRONOUS;
        return CTF_OK;
    }
    // The one request that is deferred is the upgrade from a read lock to a write lock. It is a
    // single flag, so several such requests during one lock lead to one grant.
    if ((flags & CTF_LF_READWRITE) == CTF_LF_READWRITE && (m_lockType & CTF_LF_READWRITE) == CTF_LF_READ) {
        m_pendingWrite = true;
        *result = CTF_S_ASYNC;
        return CTF_OK;
    }
    return CTF_E_FAIL;
}

// Frees the lock before anything else, because RequestLock would otherwise take its branch for a
// lock already held. A pending write is granted from here, which runs this method once more,
// nested.
void CCtfTextStore::ReleaseLock() {
    m_locked = false;
    m_lockType = 0;
    if (m_pendingWrite) {
        // Cleared before the request, or the nested ReleaseLock would find it set and request the
        // lock again without end.
        m_pendingWrite = false;
        i32 result;
        RequestLock(CTF_LF_READWRITE, &result);
    }
    // Reported with the lock already free, so the sink can ask for a lock from inside
    // OnLayoutChange. If a pending write ran above, its nested release has already reported the
    // change and cleared the flag.
    if (m_layoutChanged) {
        m_layoutChanged = false;
        if (m_sink) m_sink->OnLayoutChange();
    }
}

// Accepts a valid range as it is. The unnamed argument has no influence on the result, and no lock
// is needed.
i32 CCtfTextStore::QueryInsert(u32 start, u32 end, u32, u32 *resultStart, u32 *resultEnd) const {
    if (end < start || end > Length()) return CTF_E_INVALIDARG;
    *resultStart = start;
    *resultEnd = end;
    return CTF_OK;
}

// There is one selection, so every accepted index yields the same entry. *fetched is zeroed before
// the lock check and thus is also valid when CTF_E_NOLOCK is returned.
i32 CCtfTextStore::GetSelection(u32 index, u32 count, CtfSelection *selections, u32 *fetched) const {
    if (!selections || !fetched) return CTF_E_INVALIDARG;
    if (index != 0 && index != 1 && index != CTF_DEFAULT_SELECTION) return CTF_E_INVALIDARG;
    *fetched = 0;
    if (!HasLock()) return CTF_E_NOLOCK;
    if (!count) return CTF_OK;
    // With a selection of 3 to 7, a cursor at 3 gives CTF_AE_START and any other cursor gives
    // CTF_AE_END. An empty selection with the cursor on it reports the start.
    u32 active = m_interim ? CTF_AE_NONE : m_cursor == m_selStart ? CTF_AE_START : CTF_AE_END;
    selections[0] = {m_selStart, m_selEnd, active, m_interim};
    *fetched = 1;
    return CTF_OK;
}

i32 CCtfTextStore::SetSelection(u32 count, const CtfSelection *selection) {
    if (count > 1) return CTF_E_INVALIDARG;
    if (!HasLock()) return CTF_E_NOLOCK;
    if (!count) return CTF_OK;
    // Positions past the text are pulled back to its end: with a length of 5, a selection of 3 to
    // 9 becomes 3 to 5.
    m_selStart = Min(selection->start, Length());
    m_selEnd = Min(selection->end, Length());
    m_interim = selection->interim != 0;
    m_cursor = !m_interim && selection->activeEnd == CTF_AE_START ? m_selStart : m_selEnd;
    // Outside a composition the new cursor is queued right away. During one it reaches the window
    // with the composition block, whose header contains the cursor and both selection ends.
    if (!m_composing && m_enabled && !m_shuttingDown)
        QueueReadyRecord(m_window, OS_INPUT_IME_COMPOSITION_CURSOR, m_cursor, m_selStart, m_selEnd);
    return CTF_OK;
}

i32 CCtfTextStore::GetText(u32 start, u32 end, wchar *buffer, u32 bufferChars, u32 *returned,
                           u32 *next) const {
    if (!HasLock()) return CTF_E_NOLOCK;
    *returned = 0;
    // A start past the text is an error, but a start exactly at its end succeeds with nothing
    // returned. GetFormattedText relies on that to end its loop.
    if (start > Length()) return CTF_E_INVALIDPOS;
    *next = start;
    if (start == Length()) return CTF_OK;
    if (end == CTF_TEXT_END || end > Length()) end = Length();
    if (end < start) end = start;
    // A buffer that is too small gives a partial result, and the caller goes on from *next.
    u32 n = Min(end - start, bufferChars);
    if (n) memcpy(buffer, m_text.Ptr() + start, n * sizeof(wchar));
    *returned = n;
    *next = start + n;
    return CTF_OK;
}

// Replaces the characters from start to end with count new ones. The caller must pass start <= end
// <= Length(), as the subtractions are unsigned. The text must not point into m_text, whose
// contents are shifted before the copy.
void CCtfTextStore::Replace(u32 start, u32 end, const wchar *text, u32 count) {
    // The tail includes the terminating zero. Replacing 2 to 4 of "abcdef" by "X" gives a tail of
    // 3 and a new count of 2 + 1 + 3 = 6, down from 7.
    u32 tail = m_text.Count() - end;
    u32 newCount = start + count + tail;
    // Growing comes before the move and shrinking after it. The other way round, the tail would be
    // moved past the end of the array or cut off before it was moved.
    if (newCount > m_text.Count()) m_text.SetCount(newCount);
    m_text.Move(start + count, end, tail);
    if (newCount < m_text.Count()) m_text.Truncate(newCount);
    if (count) memcpy(m_text.Ptr() + start, text, count * sizeof(wchar));
}

// Selects the range and lets InsertTextAtSelection replace it, so the selection covers the new
// text afterwards. CTF_IAS_NOQUERY makes the insert refuse a null text with a count above zero.
i32 CCtfTextStore::SetText(u32, u32 start, u32 end, const wchar *text, u32 count, CtfTextChange *change) {
    if (!HasLock()) return CTF_E_NOLOCK;
    m_selStart = Min(start, Length());
    m_selEnd = Min(end, Length());
    // A reversed range becomes an empty one at start, which turns the call into a plain insertion.
    if (m_selEnd < m_selStart) m_selEnd = m_selStart;
    m_interim = false;
    u32 s, e;
    return InsertTextAtSelection(CTF_IAS_NOQUERY, text, count, &s, &e, change);
}

i32 CCtfTextStore::InsertTextAtSelection(u32 flags, const wchar *text, u32 count, u32 *start, u32 *end,
                                         CtfTextChange *change) {
    if (((flags & CTF_IAS_NOQUERY) && !text && count) ||
        ((flags & CTF_IAS_NOQUERY) && (flags & CTF_IAS_QUERYONLY)))
        return CTF_E_INVALIDARG;
    if (!HasLock()) return CTF_E_NOLOCK;
    // Clamped again because GameSetText can shorten the text without touching the selection, and
    // GameSetSelection stores its positions unchecked.
    u32 selStart = Min(m_selStart, Length()), selEnd = Min(m_selEnd, Length());
    if (selEnd < selStart) selEnd = selStart;
    // A query reports the range that an insertion would replace and changes nothing.
    if (flags & CTF_IAS_QUERYONLY) {
        *start = selStart;
        *end = selEnd;
        return CTF_OK;
    }
    // A null text that got past the checks counts as zero characters, so the selected text is
    // removed.
    Replace(selStart, selEnd, text, text ? count : 0);
    u32 newEnd = selStart + (text ? count : 0);
    // Old start, old end and new end: putting 3 characters over the selection 2 to 4 gives 2, 4
    // and 5.
    if (change) *change = {selStart, selEnd, newEnd};
    *start = selStart;
    *end = newEnd;
    m_selStart = selStart;
    m_selEnd = newEnd;
    // The sink is told later, by ReleaseLock, since the lock is still held here.
    m_layoutChanged = true;
    return CTF_OK;
}

void CCtfTextStore::ClearSlots() {
    for (CtfAttrSlot &slot : m_slots) {
        slot.state = 0;
        slot.returned = {0, 0};
    }
}

// State 5 makes RetrieveRequestedAttrs read the stored value at the time of retrieval, while state
// 1 hands out the copy taken here. Ids that match no slot are skipped.
void CCtfTextStore::MarkSlots(u32 count, const u32 *ids, u32 flags) {
    for (u32 i = 0; i < count; ++i) {
        for (CtfAttrSlot &slot : m_slots) {
            if (slot.id != ids[i]) continue;
            if (flags & CTF_ATTR_WANT_VALUE) {
                slot.state = 5;
            } else {
                slot.state = 1;
                slot.returned = slot.stored;
            }
        }
    }
}

// A new request discards what is left of the previous one, because ClearSlots resets every slot
// first.
i32 CCtfTextStore::RequestSupportedAttrs(u32 flags, u32 count, const u32 *ids) {
    ClearSlots();
    MarkSlots(count, ids, flags);
    return CTF_OK;
}

// The position is just checked against the text length; the values do not depend on it.
i32 CCtfTextStore::RequestAttrsAtPosition(u32 position, u32 count, const u32 *ids, u32 flags) {
    if (position > Length()) return CTF_E_INVALIDARG;
    ClearSlots();
    MarkSlots(count, ids, flags);
    return CTF_OK;
}

// Answers in slot order, not in the order of the request. Each delivered slot is reset, while
// slots that did not fit into count stay marked for the next call.
i32 CCtfTextStore::RetrieveRequestedAttrs(u32 count, u32 *ids, CtfAttrValue *values, u32 *fetched) {
    u32 n = 0;
    for (CtfAttrSlot &slot : m_slots) {
        if (n >= count) break;
        if (!slot.state) continue;
        ids[n] = slot.id;
        values[n] = slot.state == 5 ? slot.stored : slot.returned;
        slot.state = 0;
        ++n;
    }
    *fetched = n;
    return CTF_OK;
}

i32 CCtfTextStore::GetEndACP(u32 *end) const {
    if (!HasLock()) return CTF_E_NOLOCK;
    *end = m_selEnd;
    return CTF_OK;
}

// Gives the caret rectangle for whatever range is asked, as the two unnamed positions are not
// used.
i32 CCtfTextStore::GetTextExt(u32 view, u32, u32, PwRect *rect, bool *clipped) const {
    if (view) return CTF_E_INVALIDARG;
    if (!HasLock()) return CTF_E_NOLOCK;
    if (!m_window || !PwIsWindow(m_window)) return CTF_E_NOLAYOUT;
    // m_caret is in client coordinates and the caller expects screen coordinates, so both corners
    // are converted.
    PwPoint topLeft{m_caret[0], m_caret[1]}, bottomRight{m_caret[2], m_caret[3]};
    PwClientToScreen(m_window, &topLeft);
    PwClientToScreen(m_window, &bottomRight);
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    // GetScreenExt has already converted this rectangle to the screen, so the comparison below
    // works in one coordinate space. One edge outside the client area is enough to report
    // clipping.
    PwRect client;
    if (GetScreenExt(0, &client) != CTF_OK) return CTF_E_NOLAYOUT;
    *clipped = rect->left < client.left || rect->top < client.top || rect->right > client.right ||
               rect->bottom > client.bottom;
    return CTF_OK;
}

i32 CCtfTextStore::GetScreenExt(u32 view, PwRect *rect) const {
    if (view) return CTF_E_INVALIDARG;
    PwRect client;
    if (!m_window || !PwGetClientRect(m_window, &client)) return CTF_E_NOLAYOUT;
    PwPoint topLeft{client.left, client.top}, bottomRight{client.right, client.bottom};
    PwClientToScreen(m_window, &topLeft);
    PwClientToScreen(m_window, &bottomRight);
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return CTF_OK;
}

// A second start during a composition is ignored, so attributes already collected for it are kept.
void CCtfTextStore::OnStartComposition() {
    if (m_composing) return;
    m_composing = true;
    m_attributesCollected = false;
    m_interim = false;
}

void CCtfTextStore::OnUpdateComposition(u32 oldStart, u32 oldEnd, u32 newStart, u32 newEnd) {
    u32 oldLength = oldEnd > oldStart ? oldEnd - oldStart : 0;
    u32 newLength = newEnd > newStart ? newEnd - newStart : 0;
    // When the front of a composition has been settled, its start moves right and it gets shorter.
    // A cursor left behind is then pulled along: going from 0..6 to 4..6 moves a cursor at 2 to 4.
    if (oldStart < newStart && oldLength > newLength && m_cursor < newStart) m_cursor = newStart;
    u32 start = Min(newStart, Length());
    // Limited by the text and by the copy buffer. With a text length of 10 and a new range of 8 to
    // 14, the start is 8 and the length is min(6, 2) = 2.
    u32 length = Min(Min(newLength, Length() - start), CTF_COMPOSITION_CHARS);
    // Nothing is copied when the composed text is the same as before.
    if (length == m_copyLength && !memcmp(m_copy, m_text.Ptr() + start, length * sizeof(wchar))) return;
    memcpy(m_copy, m_text.Ptr() + start, length * sizeof(wchar));
    m_copy[length] = 0;
    m_copyLength = length;
    m_copyStart = start;
    m_copyEnd = start + length;
}

void CCtfTextStore::OnEndComposition(bool haveRange, u32 finalStart, u32 finalEnd) {
    // A composition that left text behind puts the cursor at the end of the selection.
    if (haveRange && finalEnd > finalStart) m_cursor = m_selEnd;
    m_composing = false;
    // The composed range collapses to an empty one, so that BuildCompositionBlock finds no clauses
    // in it. Without a final range it collapses at its old end.
    m_copyStart = m_copyEnd = haveRange ? finalEnd : m_copyEnd;
    m_copyLength = 0;
    m_copy[0] = 0;
    m_attributesCollected = false;
    m_interim = false;
}

void CCtfTextStore::SetRangeAttribute(u32 start, u32 end, u32 attribute) {
    // A range that reaches past the known composition is dropped as a whole, so
    // OnUpdateComposition must have set m_copyEnd before the attributes come in.
    if (end > m_copyEnd) return;
    // Attributes are kept for the first 256 text positions; a composition beyond them has no clauses.
    for (u32 i = start; i < end && i < CTF_ATTRIBUTE_POSITIONS; ++i)
        m_attributes[i] = attribute <= 5 ? attribute : 6;
    m_attributesCollected = true;
}

// Packs a snapshot into one block: the header, the whole text with its terminating zero, then the
// clauses. The header holds both byte sizes, which a reader needs to find the clauses behind the
// text.
void *CCtfTextStore::BuildCompositionBlock() const {
    ImeClause clauses[IME_CLAUSES];
    u32 clauseCount = 0;
    if (m_attributesCollected) {
        u32 end = Min(m_copyEnd, CTF_ATTRIBUTE_POSITIONS);
        // Neighbouring positions with equal attributes form one clause. Attributes 2, 2, 1, 1, 1
        // from position 0 on give {0, 2, 2} and {2, 5, 1}. Runs beyond IME_CLAUSES are left out.
        for (u32 i = m_copyStart; i < end && clauseCount < IME_CLAUSES;) {
            u32 j = i + 1;
            while (j < end && m_attributes[j] == m_attributes[i]) ++j;
            clauses[clauseCount++] = {i, j, m_attributes[i]};
            i = j;
        }
    }
    u32 textBytes = (Length() + 1) * (u32)sizeof(wchar);
    u32 clauseBytes = clauseCount * (u32)sizeof(ImeClause);
    u8 *block = (u8 *)ALLOC(sizeof(ImeCompositionHeader) + textBytes + clauseBytes);
    ImeCompositionHeader head{m_selStart, m_selEnd,    m_cursor,  m_composing,
                              m_interim,  clauseCount, textBytes, clauseBytes};
    memcpy(block, &head, sizeof(head));
    memcpy(block + sizeof(head), m_text.Ptr(), textBytes);
    if (clauseBytes) memcpy(block + sizeof(head) + textBytes, clauses, clauseBytes);
    return block;
}

// Sends the complete state after each edit, so the receiver does not have to apply differences.
void CCtfTextStore::OnEndEdit() {
    if (m_shuttingDown) return;
    Queue(m_window, IME_MSG_CTF_COMPOSITION, BuildCompositionBlock());
}

// Silently ignored while a lock is held, since the positions used by the holder would no longer
// fit the text.
void CCtfTextStore::GameSetText(const wchar *text, u32 chars) {
    if (m_locked) return;
    m_locked = true;
    m_lockType = CTF_LF_READWRITE;
    m_text.SetCount(0);
    if (chars) m_text.AddCount(text, chars);
    // Adds the terminating zero if the caller did not include one. "ab" passed as 2 characters or
    // as 3 with its zero both end up as three elements, and an empty text becomes a single zero.
    if (!m_text.Count() || m_text[m_text.Count() - 1]) m_text.Add(0);
    ReleaseLock();
}

// Accepts the two ends in either order. They are stored without a check against the text length,
// and unlike SetSelection this queues no record.
void CCtfTextStore::GameSetSelection(u32 cursor, u32 start, u32 end) {
    if (m_locked) return;
    m_locked = true;
    m_lockType = CTF_LF_READWRITE;
    m_selStart = Min(start, end);
    m_selEnd = start < end ? end : start;
    m_cursor = cursor;
    ReleaseLock();
}

// Expects client coordinates, which GetTextExt converts on each request, so a window that moves
// needs no new call.
void CCtfTextStore::SetCaretRect(i32 left, i32 top, i32 right, i32 bottom) {
    m_caret[0] = left;
    m_caret[1] = top;
    m_caret[2] = right;
    m_caret[3] = bottom;
}

u32 CtfStatusOpen(u32 languageId, bool koreanReadable, i32 koreanValue, bool openCloseReadable,
                  i32 openCloseValue) {
    // The low ten bits of a language id are the primary language, and 0x12 is Korean: 0x0412 &
    // 0x3FF = 0x12. Korean is open for the value 1 alone, while other languages pass their value
    // through.
    if ((languageId & 0x3FF) == 0x12) return koreanReadable && koreanValue == 1;
    return openCloseReadable ? (u32)openCloseValue : 0;
}

void CtfPostStatus(PwWindow window, u32 open, u32 languageId, bool enabled, bool shuttingDown) {
    if (!enabled || shuttingDown) return;
    QueueReadyRecord(window, OS_INPUT_IME_STATE, 1, open, ImeLanguageOf(languageId & 0xFFFF));
}

// Rebuilds the page index with equal pages of 9, or of 10 if any page examined holds more than 9.
// A count of 20 with pages at 0, 5 and 12 gives 0, 9, 18; a count of 25 with pages at 0, 10 and 20
// keeps its index and returns 10.
u32 CtfFixCandidatePages(u32 count, const u32 *pages, u32 pageCount, TArray<u32> *newPages) {
    u32 size = 9;
    for (u32 i = 0; i < pageCount; ++i) {
        u32 next = i + 1 < pageCount ? pages[i + 1] : count;
        // The first comparison keeps the unsigned difference from wrapping when the page starts do
        // not ascend.
        if (next >= pages[i] && next - pages[i] > 9) {
            size = 10;
            break;
        }
        if (next >= count) break;
    }
    newPages->SetCount(0);
    for (u32 start = 0; start < count; start += size) newPages->Add(start);
    return size;
}

// Builds a block of fixed size with the strings of the current page. The strings array is indexed
// by absolute candidate number, so it needs valid entries for the current page.
void *CtfBuildCandidateBlock(u32 vertical, u32 layoutFlag, const wchar *const *strings, u32 count,
                             u32 selection, const u32 *pages, u32 pageCount, u32 currentPage) {
    u32 first = 0, last = count;
    // An unknown current page makes the whole list count as one page. With a count of 25, pages at
    // 0, 10 and 20 and current page 2, the range is 20 to 25.
    if (currentPage < pageCount) {
        first = Min(pages[currentPage], count);
        last = currentPage + 1 < pageCount ? Min(pages[currentPage + 1], count) : count;
    }
    if (last < first) last = first;
    u32 shownMax = Min(last - first, IME_CANDIDATES_PER_PAGE);
    u8 *block = (u8 *)ALLOCZERO(IME_CANDIDATE_BLOCK_BYTES);
    wchar *area = (wchar *)(block + sizeof(ImeCandidateHeader));
    u32 room = IME_CANDIDATE_TEXT_BYTES / sizeof(wchar), used = 0, shown = 0;
    for (u32 k = 0; k < shownMax; ++k) {
        u32 n = IImeCopyCandidateText(area + used, room - used, strings[first + k]);
        // Zero copied ends the loop, so shown is the number of strings really in the block and may
        // be below shownMax.
        if (!n) break;
        used += n;
        ++shown;
    }
    // The page size is reported as at least 9: a last page of 5 strings gives 9, a page of 10
    // gives 10. The real number follows in its own field.
    ImeCandidateHeader head{vertical,   count,
                            layoutFlag, selection,
                            first,      shown < 9 ? 9 : shown,
                            shown,      used * (u32)sizeof(wchar)};
    memcpy(block, &head, sizeof(head));
    return block;
}

// Returns true when the text service is to show its own list. Otherwise the element is counted,
// because several can be open at once and the close message waits for the last.
bool CCtfUIElementSink::BeginCandidates(u32 vertical) {
    if (m_windowed) return true;
    ++m_candidateElements;
    m_vertical = vertical;
    return false;
}

bool CCtfUIElementSink::BeginReading() {
    return m_windowed;
}

void CCtfUIElementSink::UpdateCandidates(u32 layoutFlag, const wchar *const *strings, u32 count,
                                         u32 selection, const u32 *pages, u32 pageCount, u32 currentPage) {
    if (m_windowed || m_shuttingDown) return;
    void *block = CtfBuildCandidateBlock(m_vertical, layoutFlag, strings, count, selection, pages, pageCount,
                                         currentPage);
    // The first update after opening sends the open message and later ones send changes. Beginning
    // an element queues nothing, as there are no strings yet.
    Queue(m_window, m_candidateShown ? IME_MSG_CTF_CANDIDATE_CHANGE : IME_MSG_CTF_CANDIDATE_OPEN, block);
    m_candidateShown = true;
}

void CCtfUIElementSink::UpdateReading(const wchar *text, u32 chars, bool vertical, i32 errorIndex) {
    if (m_windowed || m_shuttingDown) return;
    u32 bytes = sizeof(ImeReadingHeader) + chars * 4;
    u8 *block = (u8 *)ALLOCZERO(bytes);
    ImeReadingHeader head{!vertical, chars, (u32)errorIndex, chars * 4};
    memcpy(block, &head, sizeof(head));
    // Each character gets a slot of 4 bytes, with any bytes left over zero from ALLOCZERO. Three
    // characters take 12 bytes after the header.
    for (u32 i = 0; i < chars; ++i) memcpy(block + sizeof(head) + i * 4, text + i, sizeof(wchar));
    m_readingShown = true;
    Queue(m_window, IME_MSG_CTF_READING, block);
}

void CCtfUIElementSink::EndCandidates() {
    // An end without a counted begin is ignored, which keeps the counter from going below zero.
    if (m_windowed || !m_candidateElements) return;
    // With two elements open, the first end leaves 1 and returns here; the second one queues the
    // close message.
    if (--m_candidateElements) return;
    m_candidateShown = false;
    if (!m_shuttingDown) Queue(m_window, IME_MSG_CTF_CANDIDATE_CLOSE, nullptr);
}

void CCtfUIElementSink::EndReading() {
    if (m_windowed) return;
    m_readingShown = false;
    if (!m_shuttingDown) Queue(m_window, IME_MSG_CTF_READING_CLOSE, nullptr);
}

// ---- text of a range handed out as a data object

void CtfReleaseMedium(CtfMedium *medium) {
    if (medium->block) FREE(medium->block);
    // Reset so that a second release of the same medium does nothing.
    medium->block = nullptr;
    medium->bytes = 0;
}

CCtfDataObject::CCtfDataObject(const wchar *text, u32 chars) {
    // An empty text allocates nothing. GetData then hands out a null block of zero bytes, and the
    // destructor has nothing to free.
    if (!chars) return;
    m_bytes = (chars + 1) * (u32)sizeof(wchar);
    m_text = (wchar *)ALLOC(m_bytes);
    memcpy(m_text, text, chars * sizeof(wchar));
    m_text[chars] = 0;
}

CCtfDataObject::~CCtfDataObject() {
    if (m_text) FREE(m_text);
}

// The object deletes itself with the last reference, so the count is returned from a local copy
// and not from the member.
u32 CCtfDataObject::Release() {
    u32 refs = --m_refs;
    if (!refs) delete this;
    return refs;
}

// Allocates a block that the caller gives back through CtfReleaseMedium. The size and the medium
// type are set before GetDataHere is called, because it checks both.
i32 CCtfDataObject::GetData(u32 format, CtfMedium *medium) const {
    if (format != CTF_CF_UNICODETEXT) return CTF_E_INVALIDARG;
    medium->block = m_bytes ? ALLOCZERO(m_bytes) : nullptr;
    if (m_bytes && !medium->block) return CTF_E_OUTOFMEMORY;
    medium->bytes = m_bytes;
    medium->tymed = CTF_TYMED_HGLOBAL;
    return GetDataHere(format, medium);
}

i32 CCtfDataObject::GetDataHere(u32 format, CtfMedium *medium) const {
    if (format != CTF_CF_UNICODETEXT) return CTF_DV_E_CLIPFORMAT;
    if (!(medium->tymed & CTF_TYMED_HGLOBAL)) return CTF_DV_E_TYMED;
    // The size includes the terminating zero, so a block for the bare characters is refused.
    if (medium->bytes < m_bytes) return CTF_STG_E_MEDIUMFULL;
    if (m_bytes) memcpy(medium->block, m_text, m_bytes);
    return CTF_OK;
}

i32 CCtfDataObject::QueryGetData(u32 format, u32 aspect, u32 tymed) const {
    if (!(aspect & CTF_DVASPECT_CONTENT)) return CTF_DV_E_DVASPECT;
    return format == CTF_CF_UNICODETEXT && (tymed & CTF_TYMED_HGLOBAL) ? CTF_OK : CTF_DV_E_TYMED;
}

i32 CCtfTextStore::GetFormattedText(u32 start, u32 end, CCtfDataObject **object) const {
    *object = nullptr;
    if (!HasLock()) return CTF_E_NOLOCK;
    if (start > Length()) return CTF_E_INVALIDPOS;
    if (end == CTF_TEXT_END) {
        // Measured through GetText: the text from start to its end.
        end = start;
        // A text of 100 characters is measured in steps of 64, 36 and 0. The final zero ends the
        // loop with end at 100.
        wchar buffer[64];
        u32 returned = 0, next = start;
        do {
            if (GetText(next, CTF_TEXT_END, buffer, arrsize(buffer), &returned, &next) != CTF_OK) break;
            end += returned;
        } while (returned);
    }
    if (end > Length()) end = Length();
    if (end < start) end = start;
    *object = NEW(CCtfDataObject)(m_text.Ptr() + start, end - start);
    return CTF_OK;
}

// ---- the text-services road at run time

namespace {

class CCtfTextEditSink : public PtfTextEditSink {
public:
    void OnEndEdit(u32, const PtfEditRecord &record) override {
        if (m_store) CtfOnEndEdit(m_store, record);
    }
    // A sink is advised on one context only.
    void AssertUnused() const { ASSERT(!m_pic); }
    u32 m_pic = 0; // the context it is advised on
    // Not owned. CtfShutdown clears it before deleting the store, and OnEndEdit ignores edits
    // while it is null.
    CCtfTextStore *m_store = nullptr;
};

// Translates element ids of the framework into calls on m_rules, which decides what is queued.
// Without m_rules, the text service shows its own elements.
class CtfUIElementSinkImpl : public PtfUIElementSink {
public:
    bool BeginUIElement(u32 id) override;
    void UpdateUIElement(u32 id) override;
    void EndUIElement(u32 id) override;
    CCtfUIElementSink *m_rules = nullptr;
    // The element begun last, which CtfCloseCandidates and CtfSelectCandidate act on.
    u32 m_current = 0;
};

class CCtfProfileSink : public PtfProfileSink {
public:
    void OnActivated(u32 profileType, u32 languageId, const PtfGuid &category, const PtfGuid &profile,
                     u32 flags) override;
};

class CCtfCompartmentSink : public PtfCompartmentSink {
public:
    void OnChange(const PtfGuid &compartment) override { CtfOnCompartmentChange(compartment); }
    struct Entry {
        PtfGuid id;
        u32 cookie; // ~0u: not advised
    };
    TArray<Entry> m_entries{10};
    // Keeps one entry per compartment: an earlier subscription is replaced, so a change is not
    // reported twice.
    void Advise(const PtfGuid &id) {
        for (u32 i = 0; i < m_entries.Count(); ++i) {
            if (m_entries[i].id != id) continue;
            // Advised again on the compartment as it is now.
            if (m_entries[i].cookie != ~0u) PtfUnadviseCompartment(m_entries[i].cookie);
            PtfAdviseCompartment(id, this, &m_entries[i].cookie);
            return;
        }
        Entry entry{id, ~0u};
        PtfAdviseCompartment(id, this, &entry.cookie);
        // Added whether or not the subscription succeeded, so that a later Advise for the same id
        // finds the entry and tries again.
        m_entries.Add(entry);
    }
    void UnadviseAll() {
        for (u32 i = 0; i < m_entries.Count(); ++i) {
            if (m_entries[i].cookie != ~0u) PtfUnadviseCompartment(m_entries[i].cookie);
        }
        m_entries.SetCount(0);
    }
};

// The state of the whole module, in one instance. CtfShutdown rebuilds it in place, so the initial
// values here are also the state after a shutdown, except for windowed and shuttingDown.
struct CtfModule {
    bool threadMgr = false; // the framework's managers exist
    bool activated = false;
    bool shuttingDown = false;
    bool enabled = false;
    bool windowed = false;
    u32 layoutFlag = 1;
    u32 clientId = 0;
    // docStore gets the context with the text store. docEmpty gets none and takes the focus while
    // input is disabled.
    u32 docEmpty = 0, docStore = 0;
    u32 context = 0, editCookie = 0;
    PwWindow window = nullptr;
    CCtfTextStore *store = nullptr;
    CCtfUIElementSink *rules = nullptr;
    CCtfTextEditSink textEditSink;
    CtfUIElementSinkImpl uiSink;
    bool uiAdvised = false;
    CCtfProfileSink profileSink;
    bool profileAdvised = false;
    CCtfCompartmentSink compartments;
};
CtfModule s_ctf;

// Compartment values come from text services: a value of another type counts as unreadable.
bool ReadCompartment(const PtfGuid &id, i32 *value) {
    u32 type = PTF_VT_EMPTY;
    if (!PtfGetCompartmentValue(id, &type, value)) return false;
    return type == PTF_VT_I4;
}

bool IsKorean(u32 languageId) {
    return (languageId & 0x3FF) == 0x12;
}

// Returns 1 for a vertical list. Simplified Chinese is horizontal just for one known candidate
// GUID, and a GUID that cannot be read counts as vertical.
u32 CandidateVertical(u32 element) {
    u32 languageId;
    if (!PtfGetCurrentLanguage(&languageId)) return 0;
    switch (ImeLanguageOf(languageId & 0xFFFF)) {
    case IME_LANG_JPN: return 1;
    case IME_LANG_CHT: return 1;
    case IME_LANG_CHS: {
        PtfGuid guid;
        return PtfCandidateGuid(element, &guid) && guid == CTF_GUID_CANDIDATES_HORIZONTAL ? 0 : 1;
    }
    default: return (languageId & 0x3FF) == 0x04 ? 1 : 0; // other Chinese
    }
}

bool CtfUIElementSinkImpl::BeginUIElement(u32 id) {
    if (!m_rules) return true;
    m_current = id;
    switch (PtfElementKind(id)) {
    case PTF_ELEMENT_CANDIDATES:
        // Windowed mode is tested first, which saves asking the framework for the language and the
        // GUID.
        return m_rules->m_windowed ? true : m_rules->BeginCandidates(CandidateVertical(id));
    case PTF_ELEMENT_READING: return m_rules->BeginReading();
    default: return true;
    }
}

void CtfUIElementSinkImpl::UpdateUIElement(u32 id) {
    if (!m_rules || m_rules->m_windowed) return;
    switch (PtfElementKind(id)) {
    case PTF_ELEMENT_CANDIDATES: {
        // When the strings have changed, the page index is rewritten first. The queries below then
        // read the new pages, so this step cannot move down.
        if ((PtfCandidateUpdatedFlags(id) & PTF_CLUIE_STRING) && CtfFixCandidatePages(id) != CTF_OK) return;
        u32 count, selection, page, pageCount;
        if (!PtfCandidateCount(id, &count)) return;
        // A missing selection does not stop the update; it is passed on as 0xFFFFFFFF.
        if (!PtfCandidateSelection(id, &selection)) selection = 0xFFFFFFFF;
        if (!PtfCandidateCurrentPage(id, &page)) return;
        // The null buffer asks for the number of pages, and the second call fills an array of that
        // size.
        if (!PtfCandidatePageIndex(id, nullptr, 0, &pageCount)) return;
        TArray<u32> pages;
        pages.SetCount(pageCount);
        if (pageCount && !PtfCandidatePageIndex(id, pages.Ptr(), pageCount, &pageCount)) return;
        // Only the current page's strings are read; the others stay empty.
        static const wchar empty[1] = {0};
        TArray<const wchar *> strings;
        strings.SetCount(count);
        for (u32 i = 0; i < count; ++i) strings[i] = empty;
        if (page < pageCount) {
            u32 first = pages[page] < count ? pages[page] : count;
            u32 last = page + 1 < pageCount && pages[page + 1] < count ? pages[page + 1] : count;
            // Strings stay at their absolute index, since CtfBuildCandidateBlock computes the same
            // page range and reads from there. The limit matches the number it can show.
            for (u32 i = first; i < last && i < first + IME_CANDIDATES_PER_PAGE; ++i) {
                const wchar *text;
                if (PtfCandidateString(id, i, &text) && text) strings[i] = text;
            }
        }
        m_rules->UpdateCandidates(s_ctf.layoutFlag, strings.Ptr(), count, selection, pages.Ptr(), pageCount,
                                  page);
        return;
    }
    case PTF_ELEMENT_READING: {
        const wchar *text;
        u32 chars;
        bool vertical = false;
        u32 error;
        if (!PtfReadingString(id, &text, &chars)) return;
        PtfReadingVertical(id, &vertical);
        i32 errorIndex = PtfReadingErrorIndex(id, &error) ? (i32)error : -1;
        m_rules->UpdateReading(text, chars, vertical, errorIndex);
        return;
    }
    default: return;
    }
}

void CtfUIElementSinkImpl::EndUIElement(u32 id) {
    if (!m_rules) return;
    switch (PtfElementKind(id)) {
    case PTF_ELEMENT_CANDIDATES: m_rules->EndCandidates(); return;
    case PTF_ELEMENT_READING: m_rules->EndReading(); return;
    default: return;
    }
}

void CCtfProfileSink::OnActivated(u32 profileType, u32 languageId, const PtfGuid &category,
                                  const PtfGuid &profile, u32 flags) {
    // Deactivations and profiles outside the keyboard category change nothing here.
    if (!(flags & PTF_PROFILE_ACTIVE) || category != CTF_GUID_TIP_KEYBOARD) return;
    // Without an input processor, the status is posted for language 0.
    if (profileType != PTF_PROFILE_INPUT_PROCESSOR) {
        CtfUpdateStatus(0);
        return;
    }
    CtfUpdateStatus(languageId);
    s_ctf.layoutFlag = profile == CTF_GUID_PROFILE_FLAT ? 0 : 1;
    s_ctf.compartments.Advise(CTF_GUID_COMPARTMENT_OPENCLOSE);
    s_ctf.compartments.Advise(CTF_GUID_COMPARTMENT_KOREAN);
}

} // namespace

// Each flag is set right after its step succeeds, so after a failure part of the way CtfShutdown
// undoes just the steps that were done.
bool CtfInit() {
    s_ctf.shuttingDown = false;
    if (!PtfCreateThreadMgr()) return false;
    s_ctf.threadMgr = true;
    if (!PtfCreateCategoryMgr()) return false;
    PtfQueryKeystrokeMgr(); // unchecked
    if (!PtfQueryMessagePump() || !PtfCreateDisplayAttributeMgr()) return false;
    s_ctf.docEmpty = PtfCreateDocumentMgr();
    if (!s_ctf.docEmpty) return false;
    s_ctf.docStore = PtfCreateDocumentMgr();
    if (!s_ctf.docStore) return false;
    // No window is known yet. The object already has to exist when the UI element sink is advised,
    // and CtfAttach replaces it by one with the window.
    s_ctf.rules = NEW(CCtfUIElementSink)(nullptr);
    s_ctf.rules->m_windowed = s_ctf.windowed;
    s_ctf.uiSink.m_rules = s_ctf.rules;
    if (!PtfAdviseUIElementSink(&s_ctf.uiSink)) return false;
    s_ctf.uiAdvised = true;
    if (!PtfCreateProfiles()) return false;
    if (!PtfAdviseProfileSink(&s_ctf.profileSink)) return false;
    s_ctf.profileAdvised = true;
    return true;
}

// Does nothing unless CtfInit created the thread manager. If activation fails the store stays
// null, which the functions that forward to it check for.
void CtfAttach(PwWindow window) {
    if (!s_ctf.threadMgr) return;
    s_ctf.window = window;
    if (!PtfActivateEx(PTF_ACTIVATE_UIELEMENTENABLEDONLY, &s_ctf.clientId)) return;
    s_ctf.activated = true;
    i32 nullAtom = 0;
    PtfRegisterGuid(PTF_GUID_NULL, &nullAtom);
    s_ctf.store = NEW(CCtfTextStore)(window, nullAtom);
    // CtfFocusStore may have enabled input before there was a store to tell.
    s_ctf.store->m_enabled = s_ctf.enabled;
    if (s_ctf.rules) {
        delete s_ctf.rules;
        s_ctf.rules = NEW(CCtfUIElementSink)(window);
        s_ctf.rules->m_windowed = s_ctf.windowed;
        // The sink still points to the deleted object until here, so no framework call may come in
        // between.
        s_ctf.uiSink.m_rules = s_ctf.rules;
    }
    s_ctf.context = PtfCreateContext(s_ctf.docStore, s_ctf.clientId, s_ctf.store, &s_ctf.editCookie);
    if (s_ctf.context && PtfPush(s_ctf.docStore, s_ctf.context)) {
        s_ctf.textEditSink.AssertUnused();
        s_ctf.textEditSink.m_store = s_ctf.store;
        if (PtfAdviseTextEditSink(s_ctf.context, &s_ctf.textEditSink))
            s_ctf.textEditSink.m_pic = s_ctf.context;
    }
    s_ctf.compartments.Advise(CTF_GUID_COMPARTMENT_OPENCLOSE);
    s_ctf.compartments.Advise(CTF_GUID_COMPARTMENT_KOREAN);
}

void CtfShutdown() {
    // The flags are set before anything is released, so that callbacks set off by the teardown
    // queue no more records.
    s_ctf.shuttingDown = true;
    if (s_ctf.store) s_ctf.store->m_shuttingDown = true;
    if (s_ctf.rules) s_ctf.rules->m_shuttingDown = true;
    if (s_ctf.textEditSink.m_pic) {
        PtfUnadviseTextEditSink(s_ctf.textEditSink.m_pic);
        s_ctf.textEditSink.m_pic = 0;
    }
    s_ctf.textEditSink.m_store = nullptr;
    if (s_ctf.docEmpty) PtfReleaseDocumentMgr(s_ctf.docEmpty);
    if (s_ctf.docStore) {
        // The context refers to the store, so it is popped before the store is deleted below.
        PtfPopAll(s_ctf.docStore);
        PtfReleaseDocumentMgr(s_ctf.docStore);
    }
    delete s_ctf.store;
    s_ctf.store = nullptr;
    if (s_ctf.uiAdvised) PtfUnadviseUIElementSink();
    if (s_ctf.profileAdvised) PtfUnadviseProfileSink();
    s_ctf.compartments.UnadviseAll();
    if (s_ctf.activated) PtfDeactivate();
    PtfRelease();
    // Comes after the UI element sink has been unadvised, because its callbacks use this object.
    delete s_ctf.rules;
    s_ctf.uiSink.m_rules = nullptr;
    bool windowed = s_ctf.windowed;
    // Destroying and rebuilding the object in place resets every field, including the compartment
    // array, without a list of members to maintain.
    s_ctf.~CtfModule();
    new (&s_ctf) CtfModule;
    s_ctf.windowed = windowed;
    // Stays set until the next CtfInit, so CtfPostStatus queues nothing in between.
    s_ctf.shuttingDown = true;
}

void CtfFocusStore() {
    PtfSetFocus(s_ctf.docStore);
    // Set before CtfUpdateStatus, because CtfPostStatus drops a status while input is disabled.
    s_ctf.enabled = true;
    if (s_ctf.store) s_ctf.store->m_enabled = true;
    u32 languageId;
    if (PtfGetCurrentLanguage(&languageId)) CtfUpdateStatus(languageId);
}

void CtfFocusEmpty() {
    PtfSetFocus(s_ctf.docEmpty);
    s_ctf.enabled = false;
    if (s_ctf.store) s_ctf.store->m_enabled = false;
}

// Reads the compartment that counts for the language. An unreadable value counts as closed, as
// CtfStatusOpen returns 0 for it.
void CtfUpdateStatus(u32 languageId) {
    i32 value = 0;
    u32 open;
    if (IsKorean(languageId)) {
        bool readable = ReadCompartment(CTF_GUID_COMPARTMENT_KOREAN, &value);
        open = CtfStatusOpen(languageId, readable, value, false, 0);
    } else {
        bool readable = ReadCompartment(CTF_GUID_COMPARTMENT_OPENCLOSE, &value);
        open = CtfStatusOpen(languageId, false, 0, readable, value);
    }
    CtfPostStatus(s_ctf.window, open, languageId, s_ctf.enabled, s_ctf.shuttingDown);
}

void CtfOnCompartmentChange(const PtfGuid &compartment) {
    u32 languageId;
    if (!PtfGetCurrentLanguage(&languageId)) return;
    // For Korean the other compartments say nothing about the status. In any other language, a
    // change of either watched compartment posts it again.
    if (IsKorean(languageId) && compartment != CTF_GUID_COMPARTMENT_KOREAN) return;
    CtfUpdateStatus(languageId);
}

// The attributes must be stored before the block is queued, because BuildCompositionBlock derives
// the clauses from them.
void CtfOnEndEdit(CCtfTextStore *store, const PtfEditRecord &record) {
    // Step 1: the display attributes of the updated ranges, from the attribute property's values.
    u32 previous = 6;
    for (u32 u = 0; u < record.updatedCount; ++u) {
        const PtfRange &updated = record.updated[u];
        for (u32 v = 0; v < record.valueCount; ++v) {
            const PtfPropertyRange &p = record.values[v];
            // Takes property ranges that are not empty and lie fully inside the updated range. For
            // an update of 2 to 8, a property at 4 to 6 is used and one at 0 to 4 is skipped.
            if (p.range.start < updated.start || p.range.end > updated.end || p.range.end <= p.range.start)
                continue;
            // A range whose attribute cannot be read takes that of the range before it. For the
            // first one this is 6, the value that also stands for anything above 5.
            u32 attribute = previous;
            PtfGuid guid;
            u32 display;
            if (p.type == PTF_VT_I4 && PtfGetGuid(p.value, &guid) && PtfGetDisplayAttribute(guid, &display))
                attribute = display <= 5 ? display : 6;
            previous = attribute;
            store->SetRangeAttribute(p.range.start, p.range.end, attribute);
        }
    }
    // Step 2: the composition block.
    store->OnEndEdit();
}

// Reads the element's page index, has the overload compute equal pages and writes them back. An
// element without pages still gets an index if it has candidates.
i32 CtfFixCandidatePages(u32 element) {
    u32 count, pageCount;
    if (!PtfCandidateCount(element, &count)) return CTF_E_FAIL;
    if (!PtfCandidatePageIndex(element, nullptr, 0, &pageCount)) return CTF_E_FAIL;
    TArray<u32> pages;
    pages.SetCount(pageCount);
    if (pageCount && !PtfCandidatePageIndex(element, pages.Ptr(), pageCount, &pageCount)) return CTF_E_FAIL;
    TArray<u32> newPages;
    CtfFixCandidatePages(count, pages.Ptr(), pageCount, &newPages);
    return PtfCandidateSetPageIndex(element, newPages.Ptr(), newPages.Count()) ? CTF_OK : CTF_E_FAIL;
}

bool CtfGetMessage(PwMsg *msg, i32 *result) {
    return PtfGetMessage(msg, result);
}

bool CtfPeekMessage(PwMsg *msg, bool *present) {
    return PtfPeekMessage(msg, present);
}

// True means that the text service consumed the key. The key is first offered as a test and
// delivered only if the service wants it.
bool CtfKeyDown(const PwMsg *msg) {
    bool eaten = false;
    if (!PtfTestKeyDown(msg->wParam, msg->lParam, &eaten) || !eaten) return false;
    // Reset so that the answer to the test is not taken for the answer to the real key.
    eaten = false;
    return PtfKeyDown(msg->wParam, msg->lParam, &eaten) && eaten;
}

bool CtfKeyUp(const PwMsg *msg) {
    bool eaten = false;
    if (!PtfTestKeyUp(msg->wParam, msg->lParam, &eaten) || !eaten) return false;
    eaten = false;
    return PtfKeyUp(msg->wParam, msg->lParam, &eaten) && eaten;
}

void CtfSetText(const wchar *text, u32 chars) {
    if (s_ctf.store) s_ctf.store->GameSetText(text, chars);
}

void CtfSetSelection(u32 cursor, u32 start, u32 end) {
    if (s_ctf.store) s_ctf.store->GameSetSelection(cursor, start, end);
}

void CtfSetCaretRect(i32 left, i32 top, i32 right, i32 bottom) {
    if (s_ctf.store) s_ctf.store->SetCaretRect(left, top, right, bottom);
}

void CtfCloseCandidates() {
    if (s_ctf.rules && s_ctf.rules->CandidateShown()) PtfCandidateAbort(s_ctf.uiSink.m_current);
}

void CtfSelectCandidate(u32 index) {
    if (s_ctf.rules && s_ctf.rules->CandidateShown()) PtfCandidateSelect(s_ctf.uiSink.m_current, index);
}

void CtfTerminateComposition() {
    // Cleared before the call, so that a block built while the framework ends the composition
    // already reports none.
    if (s_ctf.store) s_ctf.store->m_composing = false;
    if (s_ctf.context) PtfTerminateComposition(s_ctf.context);
}

// The mode is kept in s_ctf as well, since CtfInit and CtfAttach copy it into each rules object
// they create. A real change ends the running composition, which was begun under the other mode.
void CtfSetWindowed(bool windowed) {
    if (windowed == s_ctf.windowed) return;
    s_ctf.windowed = windowed;
    if (s_ctf.rules) s_ctf.rules->m_windowed = windowed;
    CtfTerminateComposition();
}

bool CtfIsEnabled() {
    return s_ctf.enabled;
}

// Null before a successful CtfAttach and after CtfShutdown. The module keeps ownership, so the
// pointer must not be used past a shutdown.
CCtfTextStore *CtfGetStore() {
    return s_ctf.store;
}

u32 CtfGetLayoutFlag() {
    return s_ctf.layoutFlag;
}
