// Stands in for the system's text services (the thread manager and its category, keystroke, display
// attribute and document managers, input-processor profiles, compartments, the UI-element manager and
// the message pump) as plain calls without COM. A document's text store is the program's own object
// (PtfTextStore); the framework and its text services reach it only through that interface, and report
// to the program through the sink interfaces below. Which text service runs, what it composes and which
// candidate lists and readings it shows is scripted through the test control (ptftest.h); without an
// installed text service the thread manager cannot be created, so the program uses the context-based
// input method road.
#pragma once

#include "base/core/types.h"
#include "platform/window/pwindow.h"

struct PtfGuid {
    u32 d1;
    u16 d2, d3;
    u8 d4[8];
    bool operator==(const PtfGuid &o) const {
        if (d1 != o.d1 || d2 != o.d2 || d3 != o.d3) return false;
        for (int i = 0; i < 8; ++i)
            if (d4[i] != o.d4[i]) return false;
        return true;
    }
    bool operator!=(const PtfGuid &o) const { return !(*this == o); }
};
constexpr PtfGuid PTF_GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Variant types of compartment and property values.
constexpr u32 PTF_VT_EMPTY = 0, PTF_VT_I4 = 3, PTF_VT_BOOL = 11;

// A text service's side of the store: it is granted the locks it asked for and told of layout changes.
class PtfStoreSink {
public:
    virtual ~PtfStoreSink() = default;
    virtual i32 OnLockGranted(u32 flags) = 0;
    virtual void OnLayoutChange() = 0;
};

struct PtfSelection {
    u32 start, end;
    u32 activeEnd;
    u32 interim;
};

struct PtfTextChange {
    u32 start, oldEnd, newEnd;
};

// The program's text store as text services use it (results in the system's numbering).
class PtfTextStore {
public:
    virtual ~PtfTextStore() = default;
    virtual i32 AdviseSink(PtfStoreSink *sink, u32 mask) = 0;
    virtual i32 UnadviseSink(PtfStoreSink *sink) = 0;
    virtual i32 RequestLock(u32 flags, i32 *result) = 0;
    virtual i32 GetSelection(u32 index, u32 count, PtfSelection *selections, u32 *fetched) const = 0;
    virtual i32 SetSelection(u32 count, const PtfSelection *selection) = 0;
    virtual i32 GetText(u32 start, u32 end, wchar *buffer, u32 bufferChars, u32 *returned,
                        u32 *next) const = 0;
    virtual i32 InsertTextAtSelection(u32 flags, const wchar *text, u32 count, u32 *start, u32 *end,
                                      PtfTextChange *change) = 0;
    // Composition owner: a text service starts, moves and ends its composition.
    virtual bool OwnerStartComposition() = 0;
    virtual void OwnerUpdateComposition(u32 oldStart, u32 oldEnd, u32 newStart, u32 newEnd) = 0;
    virtual void OwnerEndComposition(bool haveRange, u32 finalStart, u32 finalEnd) = 0;
};

// What changed in one edit session: the ranges whose attribute property was updated, and the property's
// ranges with their values (an atom of the category manager, or empty).
struct PtfRange {
    u32 start, end;
};
struct PtfPropertyRange {
    PtfRange range;
    u32 type; // PTF_VT_I4 or PTF_VT_EMPTY
    i32 value;
};
struct PtfEditRecord {
    const PtfRange *updated;
    u32 updatedCount;
    const PtfPropertyRange *values;
    u32 valueCount;
};

class PtfTextEditSink {
public:
    virtual ~PtfTextEditSink() = default;
    virtual void OnEndEdit(u32 editCookie, const PtfEditRecord &record) = 0;
};
class PtfUIElementSink {
public:
    virtual ~PtfUIElementSink() = default;
    // Returns whether the text service shows the element itself.
    virtual bool BeginUIElement(u32 id) = 0;
    virtual void UpdateUIElement(u32 id) = 0;
    virtual void EndUIElement(u32 id) = 0;
};
constexpr u32 PTF_PROFILE_KEYBOARD_LAYOUT = 2, PTF_PROFILE_INPUT_PROCESSOR = 1;
constexpr u32 PTF_PROFILE_ACTIVE = 1;
class PtfProfileSink {
public:
    virtual ~PtfProfileSink() = default;
    virtual void OnActivated(u32 profileType, u32 languageId, const PtfGuid &category, const PtfGuid &profile,
                             u32 flags) = 0;
};
class PtfCompartmentSink {
public:
    virtual ~PtfCompartmentSink() = default;
    virtual void OnChange(const PtfGuid &compartment) = 0;
};

// Thread manager. Create fails while no text service is installed; ActivateEx hands out the client id.
constexpr u32 PTF_ACTIVATE_UIELEMENTENABLEDONLY = 4;
bool PtfCreateThreadMgr();
bool PtfCreateCategoryMgr();
bool PtfQueryKeystrokeMgr();
bool PtfQueryMessagePump();
bool PtfCreateDisplayAttributeMgr();
bool PtfCreateProfiles();
bool PtfActivateEx(u32 flags, u32 *clientId);
void PtfDeactivate();
void PtfRelease(); // releases every manager; the next start creates them again
// Category manager: atoms of identities.
bool PtfRegisterGuid(const PtfGuid &guid, i32 *atom);
bool PtfGetGuid(i32 atom, PtfGuid *guid);
// Display-attribute manager: the attribute (0 input ... 5 fixed converted) of a display attribute.
bool PtfGetDisplayAttribute(const PtfGuid &guid, u32 *attribute);
// Documents and contexts (ids, 0 none). CreateContext advises the framework's own sink on the store.
u32 PtfCreateDocumentMgr();
u32 PtfCreateContext(u32 documentMgr, u32 clientId, PtfTextStore *store, u32 *editCookie);
bool PtfPush(u32 documentMgr, u32 context);
void PtfPopAll(u32 documentMgr);
void PtfReleaseDocumentMgr(u32 documentMgr);
bool PtfSetFocus(u32 documentMgr);
bool PtfAdviseTextEditSink(u32 context, PtfTextEditSink *sink);
void PtfUnadviseTextEditSink(u32 context);
// Ends every composition of the context.
bool PtfTerminateComposition(u32 context);
// Sinks of the thread manager and the profiles.
bool PtfAdviseUIElementSink(PtfUIElementSink *sink);
void PtfUnadviseUIElementSink();
bool PtfAdviseProfileSink(PtfProfileSink *sink);
void PtfUnadviseProfileSink();
// Compartments of the thread manager; the cookie is ~0u when the advice failed.
bool PtfAdviseCompartment(const PtfGuid &compartment, PtfCompartmentSink *sink, u32 *cookie);
void PtfUnadviseCompartment(u32 cookie);
bool PtfGetCompartmentValue(const PtfGuid &compartment, u32 *type, i32 *value);
bool PtfGetCurrentLanguage(u32 *languageId);
// Keystroke manager: whether the active text service eats a key (call succeeded, *eaten).
bool PtfTestKeyDown(uintptr_t wParam, intptr_t lParam, bool *eaten);
bool PtfKeyDown(uintptr_t wParam, intptr_t lParam, bool *eaten);
bool PtfTestKeyUp(uintptr_t wParam, intptr_t lParam, bool *eaten);
bool PtfKeyUp(uintptr_t wParam, intptr_t lParam, bool *eaten);
// Message pump: the window service's retrieval with the text services' own messages handled first.
bool PtfGetMessage(PwMsg *msg, i32 *result);
bool PtfPeekMessage(PwMsg *msg, bool *present);

// UI elements by id.
constexpr u32 PTF_ELEMENT_NONE = 0, PTF_ELEMENT_CANDIDATES = 1, PTF_ELEMENT_READING = 2;
constexpr u32 PTF_CLUIE_STRING = 8;
u32 PtfElementKind(u32 id);
bool PtfCandidateGuid(u32 id, PtfGuid *guid);
u32 PtfCandidateUpdatedFlags(u32 id);
bool PtfCandidateCount(u32 id, u32 *count);
bool PtfCandidateSelection(u32 id, u32 *selection);
bool PtfCandidateCurrentPage(u32 id, u32 *page);
// The first index of each page: with pages null (or size too small) only *count, the number of pages.
bool PtfCandidatePageIndex(u32 id, u32 *pages, u32 size, u32 *count);
bool PtfCandidateSetPageIndex(u32 id, const u32 *pages, u32 count);
// The candidate's string, valid until the element changes.
bool PtfCandidateString(u32 id, u32 index, const wchar **text);
bool PtfCandidateAbort(u32 id);
bool PtfCandidateSelect(u32 id, u32 index);
bool PtfReadingString(u32 id, const wchar **text, u32 *chars);
bool PtfReadingVertical(u32 id, bool *vertical);
bool PtfReadingErrorIndex(u32 id, u32 *index);
