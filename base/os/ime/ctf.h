// The text store and the user-interface rules of text-services typing, as plain classes: the edit text a
// text service composes in, its lock protocol, selection, insertion and query rules, attribute slots, the
// composition-owner callbacks, composition blocks built from attribute runs, candidate re-paging and the
// candidate and reading blocks. Records reach the raw input buffer as the private input-method records.
#pragma once

#include "base/core/types.h"
#include "base/os/ime/ime.h"
#include "base/rtl/array.h"
#include "platform/ime/ptsf.h"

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

// The text service's side of the store, selections and text changes: the text services' own types.
using CtfStoreSink = PtfStoreSink;
using CtfSelection = PtfSelection;
using CtfTextChange = PtfTextChange;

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

class CCtfDataObject;

class CCtfTextStore : public PtfTextStore {
public:
    // window: where the private records go; nullAtom: the category manager's atom of the null identity.
    CCtfTextStore(PwWindow window, i32 nullAtom);

    i32 AdviseSink(CtfStoreSink *sink, u32 mask) override;
    i32 UnadviseSink(CtfStoreSink *sink) override;
    i32 RequestLock(u32 flags, i32 *result) override;
    i32 QueryInsert(u32 start, u32 end, u32 count, u32 *resultStart, u32 *resultEnd) const;
    i32 GetSelection(u32 index, u32 count, CtfSelection *selections, u32 *fetched) const override;
    i32 SetSelection(u32 count, const CtfSelection *selection) override;
    i32 GetText(u32 start, u32 end, wchar *buffer, u32 bufferChars, u32 *returned, u32 *next) const override;
    i32 SetText(u32 flags, u32 start, u32 end, const wchar *text, u32 count, CtfTextChange *change);
    i32 InsertTextAtSelection(u32 flags, const wchar *text, u32 count, u32 *start, u32 *end,
                              CtfTextChange *change) override;
    i32 RequestSupportedAttrs(u32 flags, u32 count, const u32 *ids);
    i32 RequestAttrsAtPosition(u32 position, u32 count, const u32 *ids, u32 flags);
    i32 RetrieveRequestedAttrs(u32 count, u32 *ids, CtfAttrValue *values, u32 *fetched);
    i32 GetEndACP(u32 *end) const;
    // The text of [start, end) (end CTF_TEXT_END: up to the text end) as a data object with one
    // reference, which the caller releases.
    i32 GetFormattedText(u32 start, u32 end, CCtfDataObject **object) const;
    // The caret rectangle on the screen; clipped when it leaves the window's client area. Only view 0.
    i32 GetTextExt(u32 view, u32 start, u32 end, PwRect *rect, bool *clipped) const;
    i32 GetScreenExt(u32 view, PwRect *rect) const;

    // Composition owner, as text services reach it.
    bool OwnerStartComposition() override {
        OnStartComposition();
        return true; // always accepted
    }
    void OwnerUpdateComposition(u32 oldStart, u32 oldEnd, u32 newStart, u32 newEnd) override {
        OnUpdateComposition(oldStart, oldEnd, newStart, newEnd);
    }
    void OwnerEndComposition(bool haveRange, u32 finalStart, u32 finalEnd) override {
        OnEndComposition(haveRange, finalStart, finalEnd);
    }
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
    bool CandidateShown() const { return m_candidateShown; }
    bool ReadingShown() const { return m_readingShown; }

    bool m_windowed = false;
    bool m_shuttingDown = false;

private:
    PwWindow m_window;
    bool m_candidateShown = false;
    u32 m_candidateElements = 0;
    u32 m_vertical = 0;
    bool m_readingShown = false;
};

// The text of a range handed out by the store: one format (UTF-16 text in a heap block), aspect content,
// medium heap block. Reference counted; the last release frees it.
constexpr u32 CTF_CF_UNICODETEXT = 13, CTF_DVASPECT_CONTENT = 1, CTF_TYMED_HGLOBAL = 1;
constexpr i32 CTF_E_NOTIMPL = (i32)0x80004001, CTF_E_OUTOFMEMORY = (i32)0x8007000E;
constexpr i32 CTF_DV_E_CLIPFORMAT = (i32)0x8004006A, CTF_DV_E_TYMED = (i32)0x80040069;
constexpr i32 CTF_DV_E_DVASPECT = (i32)0x8004006B, CTF_STG_E_MEDIUMFULL = (i32)0x80030070;
constexpr i32 CTF_DATA_S_SAMEFORMATETC = 0x00040130;
struct CtfMedium {
    u32 tymed;
    void *block; // heap block; the receiver frees it with CtfReleaseMedium
    u32 bytes;
};
void CtfReleaseMedium(CtfMedium *medium);
class CCtfDataObject {
public:
    CCtfDataObject(const wchar *text, u32 chars);
    u32 AddRef() { return ++m_refs; }
    u32 Release();
    i32 GetData(u32 format, CtfMedium *medium) const;
    i32 GetDataHere(u32 format, CtfMedium *medium) const;
    i32 QueryGetData(u32 format, u32 aspect, u32 tymed) const;
    i32 GetCanonicalFormatEtc() const { return CTF_DATA_S_SAMEFORMATETC; }
    i32 SetData() { return CTF_E_NOTIMPL; }
    i32 EnumFormatEtc() const { return CTF_E_NOTIMPL; }
    i32 DAdvise() { return CTF_E_NOTIMPL; }
    i32 DUnadvise() { return CTF_E_NOTIMPL; }
    i32 EnumDAdvise() const { return CTF_E_NOTIMPL; }
    u32 Bytes() const { return m_bytes; }

private:
    ~CCtfDataObject();
    u32 m_refs = 1;
    wchar *m_text = nullptr; // terminated; none for an empty text
    u32 m_bytes = 0;
};

// Identities the text services report by.
constexpr PtfGuid CTF_GUID_PROP_ATTRIBUTE{
    0x34B45670, 0x7526, 0x11D2, {0xA1, 0x47, 0x00, 0x10, 0x5A, 0x27, 0x99, 0xB5}};
constexpr PtfGuid CTF_GUID_COMPARTMENT_OPENCLOSE{
    0x58273AAD, 0x01BB, 0x4164, {0x95, 0xC6, 0x75, 0x5B, 0xA0, 0xB5, 0x16, 0x2D}};
constexpr PtfGuid CTF_GUID_COMPARTMENT_KOREAN{
    0x91656349, 0x4BA9, 0x4143, {0xA1, 0xAE, 0x7F, 0xBC, 0x20, 0xB6, 0x31, 0xBC}};
constexpr PtfGuid CTF_GUID_TIP_KEYBOARD{
    0x34745C63, 0xB2F0, 0x4784, {0x8B, 0x67, 0x5E, 0x12, 0xC8, 0x70, 0x1A, 0x31}};
// The profile whose candidate blocks carry layout flag 0.
constexpr PtfGuid CTF_GUID_PROFILE_FLAT{
    0x037B2C25, 0x480C, 0x4D7F, {0xB0, 0x27, 0xD6, 0xCA, 0x6B, 0x69, 0x78, 0x8A}};
// A Simplified Chinese candidate list shown horizontally.
constexpr PtfGuid CTF_GUID_CANDIDATES_HORIZONTAL{
    0x414AC301, 0x8D95, 0x43C8, {0x99, 0xD0, 0x3F, 0x25, 0xE4, 0x07, 0x69, 0x45}};

// The text-services road of the input-method layer (window thread): start, attach, focus, shutdown, the
// message pump and keystroke wrappers, the edits of the game, the candidate commands.
bool CtfInit();
void CtfAttach(PwWindow window);
void CtfShutdown();
void CtfFocusStore();
void CtfFocusEmpty();
bool CtfGetMessage(PwMsg *msg, i32 *result);
bool CtfPeekMessage(PwMsg *msg, bool *present);
bool CtfKeyDown(const PwMsg *msg);
bool CtfKeyUp(const PwMsg *msg);
void CtfSetText(const wchar *text, u32 chars);
void CtfSetSelection(u32 cursor, u32 start, u32 end);
void CtfSetCaretRect(i32 left, i32 top, i32 right, i32 bottom);
void CtfCloseCandidates();
void CtfSelectCandidate(u32 index);
// Ends the composition of the store's context (the game cancelled or completed it).
void CtfTerminateComposition();
void CtfSetWindowed(bool windowed);
// Status of the open state for a language (0: the plain keyboard layout) and the compartment callback.
void CtfUpdateStatus(u32 languageId);
void CtfOnCompartmentChange(const PtfGuid &compartment);
// After each edit session of a text service: the attributes of the changed ranges, then the block.
void CtfOnEndEdit(CCtfTextStore *store, const PtfEditRecord &record);
// Re-pages a candidate element through its page index; the text services' result on failure.
i32 CtfFixCandidatePages(u32 element);
bool CtfIsEnabled();
CCtfTextStore *CtfGetStore();
u32 CtfGetLayoutFlag();
