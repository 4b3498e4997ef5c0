// The text store and the user-interface rules of text-services typing, as plain classes: the edit text a
// text service composes in, its lock protocol, selection, insertion and query rules, attribute slots, the
// composition-owner callbacks, composition blocks built from attribute runs, candidate re-paging and the
// candidate and reading blocks. Records reach the raw input buffer as the private input-method records.
#pragma once

#include "base/os/ime/ime.h"
#include "base/rtl/array.h"
#include "base/rtl/types.h"

// Result codes (the system's numbering, so that a text-service bridge passes them through).
constexpr i32 CTF_OK = 0;
constexpr i32 CTF_S_ASYNC = 0x00040300;
constexpr i32 CTF_E_FAIL = (i32)0x80004005;
constexpr i32 CTF_E_INVALIDARG = (i32)0x80070057;
constexpr i32 CTF_E_UNEXPECTED = (i32)0x8000FFFF;
constexpr i32 CTF_E_NOLOCK = (i32)0x80040201;
constexpr i32 CTF_E_SYNCHRONOUS = (i32)0x80040205;
constexpr i32 CTF_E_INVALIDPOS = (i32)0x80040200;
constexpr i32 CTF_E_ADVISELIMIT = (i32)0x80040201;
constexpr i32 CTF_E_NOCONNECTION = (i32)0x80040200;
constexpr i32 CTF_E_NOLAYOUT = (i32)0x80040206;

// Lock request bits.
constexpr u32 CTF_LF_SYNC = 0x1, CTF_LF_READ = 0x2, CTF_LF_READWRITE = 0x6;
// Active end of a selection.
constexpr u32 CTF_AE_NONE = 0, CTF_AE_START = 1, CTF_AE_END = 2;
// Insertion flags.
constexpr u32 CTF_IAS_NOQUERY = 1, CTF_IAS_QUERYONLY = 2;
constexpr u32 CTF_DEFAULT_SELECTION = 0xFFFFFFFF;
constexpr u32 CTF_TEXT_END = 0xFFFFFFFF;
constexpr u32 CTF_COMPOSITION_CHARS = 255;
constexpr u32 CTF_ATTRIBUTE_POSITIONS = 256;

// The text service's side of the store.
class CtfStoreSink {
public:
    virtual ~CtfStoreSink() = default;
    virtual i32 OnLockGranted(u32 flags) = 0;
    virtual void OnLayoutChange() = 0;
};

struct CtfSelection {
    u32 start, end;
    u32 activeEnd;
    u32 interim;
};

struct CtfTextChange {
    u32 start, oldEnd, newEnd;
};

// Attribute values: VT_I4 (3) or VT_BOOL (11).
struct CtfAttrValue {
    u32 type;
    i32 value;
};
struct CtfAttrSlot {
    u32 state; // 0 none, 1 requested, 5 requested with value
    u32 id;    // index into the store's attribute identities
    CtfAttrValue returned;
    CtfAttrValue stored;
};
constexpr u32 CTF_ATTR_SLOTS = 3;
constexpr u32 CTF_ATTR_WANT_VALUE = 1; // request flag: the stored value is wanted

class CCtfTextStore {
public:
    // window: where the private records go; nullAtom: the category manager's atom of the null identity.
    CCtfTextStore(PwWindow window, i32 nullAtom);

    i32 AdviseSink(CtfStoreSink *sink, u32 mask);
    i32 UnadviseSink(CtfStoreSink *sink);
    i32 RequestLock(u32 flags, i32 *result);
    i32 QueryInsert(u32 start, u32 end, u32 count, u32 *resultStart, u32 *resultEnd) const;
    i32 GetSelection(u32 index, u32 count, CtfSelection *selections, u32 *fetched) const;
    i32 SetSelection(u32 count, const CtfSelection *selection);
    i32 GetText(u32 start, u32 end, wchar *buffer, u32 bufferChars, u32 *returned, u32 *next) const;
    i32 SetText(u32 flags, u32 start, u32 end, const wchar *text, u32 count, CtfTextChange *change);
    i32 InsertTextAtSelection(u32 flags, const wchar *text, u32 count, u32 *start, u32 *end,
                              CtfTextChange *change);
    i32 RequestSupportedAttrs(u32 flags, u32 count, const u32 *ids);
    i32 RequestAttrsAtPosition(u32 position, u32 count, const u32 *ids, u32 flags);
    i32 RetrieveRequestedAttrs(u32 count, u32 *ids, CtfAttrValue *values, u32 *fetched);
    i32 GetEndACP(u32 *end) const;
    // The caret rectangle on the screen; clipped when it leaves the window's client area. Only view 0.
    i32 GetTextExt(u32 view, u32 start, u32 end, PwRect *rect, bool *clipped) const;
    i32 GetScreenExt(u32 view, PwRect *rect) const;

    // Composition owner.
    void OnStartComposition();
    void OnUpdateComposition(u32 oldStart, u32 oldEnd, u32 newStart, u32 newEnd);
    void OnEndComposition(bool haveRange, u32 finalStart, u32 finalEnd);
    // The display attribute of [start, end) read after an edit (0 to 5 kept, else 6).
    void SetRangeAttribute(u32 start, u32 end, u32 attribute);
    // After each edit: a composition block in the input-method layout, queued unless shutting down.
    void *BuildCompositionBlock() const;
    void OnEndEdit();

    // Edits from the game: nothing while a text service holds the lock.
    void GameSetText(const wchar *text, u32 chars);
    void GameSetSelection(u32 cursor, u32 start, u32 end);
    void SetCaretRect(i32 left, i32 top, i32 right, i32 bottom);

    bool m_enabled = false;
    bool m_shuttingDown = false;
    bool m_composing = false;
    u32 Length() const { return m_text.Count() - 1; }
    const wchar *Text() const { return m_text.Ptr(); }
    u32 Cursor() const { return m_cursor; }
    bool Locked() const { return m_locked; }

private:
    bool HasLock() const { return m_locked; }
    void ReleaseLock();
    void Replace(u32 start, u32 end, const wchar *text, u32 count);
    void ClearSlots();
    void MarkSlots(u32 count, const u32 *ids, u32 flags);

    PwWindow m_window;
    CtfStoreSink *m_sink = nullptr;
    u32 m_mask = 0;
    bool m_locked = false;
    u32 m_lockType = 0;
    bool m_pendingWrite = false;
    bool m_layoutChanged = false;
    CtfAttrSlot m_slots[CTF_ATTR_SLOTS];
    TArray<wchar> m_text{256};
    u32 m_selStart = 0, m_selEnd = 0, m_cursor = 0;
    bool m_interim = false;
    i32 m_caret[4] = {0, 0, 0, 0};
    wchar m_copy[CTF_COMPOSITION_CHARS + 1];
    u32 m_copyLength = 0, m_copyStart = 0, m_copyEnd = 0;
    bool m_attributesCollected = false;
    u32 m_attributes[CTF_ATTRIBUTE_POSITIONS];
};

// Open state a text service reports: Korean through its conversion-mode compartment (open when it reads
// 1), other languages through the open-close compartment; an unreadable compartment counts as closed.
u32 CtfStatusOpen(u32 languageId, bool koreanReadable, i32 koreanValue, bool openCloseReadable,
                  i32 openCloseValue);
// Queues the status record (type 8, x 1) while input is enabled and not shutting down.
void CtfPostStatus(PwWindow window, u32 open, u32 languageId, bool enabled, bool shuttingDown);

// Re-pages a candidate list: pages of 10 when any page holds more than 9 candidates, else of 9.
// pages: the first index of each page. Returns the new page starts (0, size, 2 x size, ... below count).
u32 CtfFixCandidatePages(u32 count, const u32 *pages, u32 pageCount, TArray<u32> *newPages);
// A candidate block in the input-method layout for the current page (at most 10 candidates).
void *CtfBuildCandidateBlock(u32 vertical, u32 layoutFlag, const wchar *const *strings, u32 count,
                             u32 selection, const u32 *pages, u32 pageCount, u32 currentPage);
// The UI-element rules: candidate and reading elements are drawn by the game unless windowed.
class CCtfUIElementSink {
public:
    explicit CCtfUIElementSink(PwWindow window) : m_window(window) {}
    // Returns whether the text service shows the element itself.
    bool BeginCandidates(u32 vertical);
    bool BeginReading();
    void UpdateCandidates(u32 layoutFlag, const wchar *const *strings, u32 count, u32 selection,
                          const u32 *pages, u32 pageCount, u32 currentPage);
    void UpdateReading(const wchar *text, u32 chars, bool vertical, i32 errorIndex);
    void EndCandidates();
    void EndReading();

    bool m_windowed = false;
    bool m_shuttingDown = false;

private:
    PwWindow m_window;
    bool m_candidateShown = false;
    u32 m_candidateElements = 0;
    u32 m_vertical = 0;
    bool m_readingShown = false;
};
