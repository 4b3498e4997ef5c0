/*
 * Plays a scripted text-services framework in memory: the program's calls and the test control's
 * calls read and change one shared State, reached through S(). The program first creates the
 * thread manager, on which the other managers depend, then makes a document manager, creates a
 * context for its store, pushes that context and sets the focus. Composition from the test control
 * goes to the context on top of the focused document's stack, runs inside a lock granted by the
 * store, and comes back to the program through the edit sink. Candidate lists and readings are
 * kept by id; sinks learn the id and ask for the data with it. Start-up steps can be made to fail
 * one at a time.
 */
#include "platform/ime/ptsf.h"
#include "platform/ime/ptftest.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// The framework runs on the window thread only, as its objects do: no lock.
namespace {

constexpr u32 LOCK_READWRITE = 0x6;

// One type serves both kinds of element, and kind decides which fields count: reading, vertical
// and errorIndex belong to a reading, the others to a candidate list. The program's answers are
// kept in aborted and selected for the test to read back.
struct Element {
    u32 kind = PTF_ELEMENT_NONE;
    PtfGuid guid = PTF_GUID_NULL;
    std::vector<std::u16string> strings;
    u32 selection = 0, currentPage = 0, updatedFlags = 0;
    std::vector<u32> pages;
    bool aborted = false;
    i32 selected = -1;
    std::u16string reading;
    bool vertical = false;
    // Negative means that the reading has no error; PtfReadingErrorIndex then returns false.
    i32 errorIndex = -1;
};

// The framework's side of a context: its sink on the store runs the text service's edit sessions.
struct Context : PtfStoreSink {
    // Borrowed from the program. The store must stay alive until PtfPopAll has unadvised this
    // sink.
    PtfTextStore *m_store = nullptr;
    u32 m_editCookie = 0;
    PtfTextEditSink *m_editSink = nullptr;
    // Set just while RunSession waits in RequestLock. It may capture the caller's locals by
    // reference, so it must not outlive that call.
    std::function<void()> m_session;
    u32 m_layoutChanges = 0;
    bool m_composing = false;
    // The composition's range in the store, start inclusive and end exclusive. It has meaning
    // while m_composing is true.
    u32 m_compStart = 0, m_compEnd = 0;
    i32 OnLockGranted(u32) override {
        // A lock granted outside RunSession finds no session, and nothing runs.
        if (m_session) m_session();
        return 0;
    }
    void OnLayoutChange() override { ++m_layoutChanges; }
};

struct Compartment {
    u32 type = PTF_VT_EMPTY;
    i32 value = 0;
};

// The sinks in here are plain pointers owned by the program, so it has to unadvise them before it
// destroys them.
struct State {
    bool installed = false;
    // Holds a single step, so a new PtfTestFail replaces the one before. Steps count from 1, and 0
    // fails nothing.
    u32 failStep = 0;
    bool threadMgr = false, categoryMgr = false, pump = false, attributes = false, profiles = false;
    bool active = false;
    // The counters start at 1, which leaves 0 free to mean "none". Edit cookies and compartment
    // cookies come from the same counter, so the two kinds do not collide.
    u32 nextClient = 1, nextDoc = 1, nextContext = 1, nextCookie = 1, nextElement = 1;
    std::vector<PtfGuid> atoms; // atom n is atoms[n - 1]
    std::vector<std::pair<PtfGuid, u32>> displayAttributes;
    std::map<u32, std::vector<u32>> documents; // document manager -> its context stack
    // A map and not a vector because the store is given the address of its Context as sink: map
    // nodes stay where they are when other contexts are added or erased.
    std::map<u32, Context> contexts;
    u32 focus = 0;
    PtfUIElementSink *uiSink = nullptr;
    PtfProfileSink *profileSink = nullptr;
    struct Advice {
        PtfGuid id;
        PtfCompartmentSink *sink;
    };
    std::map<u32, Advice> compartmentAdvice;
    std::vector<std::pair<PtfGuid, Compartment>> compartments;
    u32 language = 0;
    std::map<u32, Element> elements;
    std::vector<u32> eaten;
    u32 terminations = 0;
};

State &S() {
    static State state;
    return state;
}

// True when the step may go ahead, false when the test has chosen it to fail.
bool Step(u32 step) {
    return S().failStep != step;
}

// Checks the kind as well as the id, so a candidate call with a reading's id gets null, the same
// as an unknown id.
Element *FindElement(u32 id, u32 kind) {
    auto it = S().elements.find(id);
    return it == S().elements.end() || it->second.kind != kind ? nullptr : &it->second;
}

// The focused document's context is the last one pushed. Null without focus, with an empty stack,
// or when the context on top no longer exists.
Context *FocusedContext() {
    State &s = S();
    auto doc = s.documents.find(s.focus);
    if (doc == s.documents.end() || doc->second.empty()) return nullptr;
    auto it = s.contexts.find(doc->second.back());
    return it == s.contexts.end() ? nullptr : &it->second;
}

// The pointer leads into a vector, so adding a compartment makes it invalid.
Compartment *FindCompartment(const PtfGuid &id) {
    for (auto &entry : S().compartments) {
        if (entry.first == id) return &entry.second;
    }
    return nullptr;
}

// Runs an edit session with a read-write lock; false when the store refused it.
bool RunSession(Context *c, std::function<void()> body) {
    c->m_session = std::move(body);
    // Starts as a failure, so a store that returns 0 but never writes the result still counts as
    // having refused the lock.
    i32 result = -1;
    i32 hr = c->m_store->RequestLock(LOCK_READWRITE, &result);
    // Clears the session even after a refusal; otherwise a later grant would run it with
    // references to locals that are gone.
    c->m_session = nullptr;
    return hr == 0 && result == 0;
}

void EndComposition(Context *c) {
    c->m_store->OwnerEndComposition(true, c->m_compStart, c->m_compEnd);
    // Cleared before the sink is called, so a sink that asks finds the composition already over.
    // The text itself is left in the store.
    c->m_composing = false;
    if (c->m_editSink) c->m_editSink->OnEndEdit(c->m_editCookie, PtfEditRecord{nullptr, 0, nullptr, 0});
}

} // namespace

bool PtfCreateThreadMgr() {
    State &s = S();
    s.threadMgr = s.installed && Step(1);
    return s.threadMgr;
}

bool PtfCreateCategoryMgr() {
    // Like the other managers below, it needs the thread manager. The outcome is stored as well as
    // returned, because later calls test the flag.
    return S().categoryMgr = S().threadMgr && Step(2);
}

bool PtfQueryKeystrokeMgr() {
    return S().threadMgr;
}

bool PtfQueryMessagePump() {
    return S().pump = S().threadMgr && Step(3);
}

bool PtfCreateDisplayAttributeMgr() {
    return S().attributes = S().threadMgr && Step(4);
}

bool PtfCreateProfiles() {
    return S().profiles = S().threadMgr && Step(7);
}

bool PtfActivateEx(u32 flags, u32 *clientId) {
    State &s = S();
    // Activation without the UI-element flag is refused, and *clientId is then left unwritten.
    if (!s.threadMgr || !(flags & PTF_ACTIVATE_UIELEMENTENABLEDONLY) || !Step(9)) return false;
    s.active = true;
    *clientId = s.nextClient++;
    return true;
}

void PtfDeactivate() {
    S().active = false;
}

void PtfRelease() {
    State &s = S();
    // Undoes the start but keeps what the test set up: the installed service, language,
    // compartments, elements and failing step. Atoms and id counters stay too, so an old atom
    // keeps its meaning and ids are not reused.
    s.threadMgr = s.categoryMgr = s.pump = s.attributes = s.profiles = s.active = false;
    s.documents.clear();
    // Stores are unadvised in PtfPopAll and not here, so that call belongs before this one.
    s.contexts.clear();
    s.focus = 0;
    s.uiSink = nullptr;
    s.profileSink = nullptr;
    s.compartmentAdvice.clear();
}

bool PtfRegisterGuid(const PtfGuid &guid, i32 *atom) {
    State &s = S();
    if (!s.categoryMgr) return false;
    // An identity registered twice gets its first atom again. Atoms are positions plus 1: the
    // third distinct identity is stored at index 2 and gets atom 3.
    for (size_t i = 0; i < s.atoms.size(); ++i) {
        if (s.atoms[i] == guid) {
            *atom = (i32)i + 1;
            return true;
        }
    }
    s.atoms.push_back(guid);
    *atom = (i32)s.atoms.size();
    return true;
}

bool PtfGetGuid(i32 atom, PtfGuid *guid) {
    State &s = S();
    if (!s.categoryMgr || atom < 1 || (size_t)atom > s.atoms.size()) return false;
    *guid = s.atoms[(size_t)atom - 1];
    return true;
}

bool PtfGetDisplayAttribute(const PtfGuid &guid, u32 *attribute) {
    State &s = S();
    if (!s.attributes) return false;
    for (auto &entry : s.displayAttributes) {
        if (entry.first == guid) {
            *attribute = entry.second;
            return true;
        }
    }
    return false;
}

u32 PtfCreateDocumentMgr() {
    State &s = S();
    if (!s.threadMgr || !Step(5)) return 0;
    u32 id = s.nextDoc++;
    // Indexing the map is what creates the document, with an empty context stack.
    s.documents[id];
    return id;
}

u32 PtfCreateContext(u32 documentMgr, u32 clientId, PtfTextStore *store, u32 *editCookie) {
    State &s = S();
    // The document is merely checked here. The context joins its stack in PtfPush, and until then
    // composition cannot reach it.
    if (!s.documents.count(documentMgr) || !clientId || !store || !Step(10)) return 0;
    u32 id = s.nextContext++;
    Context &c = s.contexts[id];
    c.m_store = store;
    c.m_editCookie = *editCookie = s.nextCookie++;
    store->AdviseSink(&c, ~0u);
    return id;
}

bool PtfPush(u32 documentMgr, u32 context) {
    State &s = S();
    auto doc = s.documents.find(documentMgr);
    if (doc == s.documents.end() || !s.contexts.count(context)) return false;
    doc->second.push_back(context);
    return true;
}

void PtfPopAll(u32 documentMgr) {
    State &s = S();
    auto doc = s.documents.find(documentMgr);
    if (doc == s.documents.end()) return;
    for (u32 id : doc->second) {
        auto it = s.contexts.find(id);
        if (it == s.contexts.end()) continue;
        // The store has to let go of the sink before the erase below destroys the Context behind
        // that pointer.
        it->second.m_store->UnadviseSink(&it->second);
        s.contexts.erase(it);
    }
    doc->second.clear();
}

void PtfReleaseDocumentMgr(u32 documentMgr) {
    State &s = S();
    if (s.focus == documentMgr) s.focus = 0;
    // Removes the stack but not the contexts named in it. PtfPopAll finds them through this entry,
    // so it must run first.
    s.documents.erase(documentMgr);
}

bool PtfSetFocus(u32 documentMgr) {
    State &s = S();
    if (!s.documents.count(documentMgr)) return false;
    s.focus = documentMgr;
    return true;
}

bool PtfAdviseTextEditSink(u32 context, PtfTextEditSink *sink) {
    auto it = S().contexts.find(context);
    // A context takes one edit sink; a second is refused until the first has been unadvised.
    if (it == S().contexts.end() || it->second.m_editSink) return false;
    it->second.m_editSink = sink;
    return true;
}

void PtfUnadviseTextEditSink(u32 context) {
    auto it = S().contexts.find(context);
    if (it != S().contexts.end()) it->second.m_editSink = nullptr;
}

bool PtfTerminateComposition(u32 context) {
    State &s = S();
    auto it = s.contexts.find(context);
    if (it == s.contexts.end()) return false;
    // Counts each request for a known context, even when nothing is being composed, which also
    // succeeds.
    ++s.terminations;
    Context *c = &it->second;
    if (!c->m_composing) return true;
    return RunSession(c, [c] { EndComposition(c); });
}

bool PtfAdviseUIElementSink(PtfUIElementSink *sink) {
    State &s = S();
    if (!s.threadMgr || !Step(6)) return false;
    s.uiSink = sink;
    return true;
}

void PtfUnadviseUIElementSink() {
    S().uiSink = nullptr;
}

bool PtfAdviseProfileSink(PtfProfileSink *sink) {
    State &s = S();
    if (!s.profiles || !Step(8)) return false;
    s.profileSink = sink;
    return true;
}

void PtfUnadviseProfileSink() {
    S().profileSink = nullptr;
}

bool PtfAdviseCompartment(const PtfGuid &compartment, PtfCompartmentSink *sink, u32 *cookie) {
    State &s = S();
    *cookie = ~0u;
    if (!s.threadMgr) return false;
    *cookie = s.nextCookie++;
    s.compartmentAdvice[*cookie] = {compartment, sink};
    return true;
}

void PtfUnadviseCompartment(u32 cookie) {
    S().compartmentAdvice.erase(cookie);
}

bool PtfGetCompartmentValue(const PtfGuid &compartment, u32 *type, i32 *value) {
    if (!S().threadMgr) return false;
    // A compartment that was never set is no failure: it reads as empty with value 0.
    Compartment *c = FindCompartment(compartment);
    *type = c ? c->type : PTF_VT_EMPTY;
    *value = c ? c->value : 0;
    return true;
}

bool PtfGetCurrentLanguage(u32 *languageId) {
    State &s = S();
    // Language 0 stands for no language, so the call fails until the test has installed a service
    // or activated a profile.
    if (!s.profiles || !s.language) return false;
    *languageId = s.language;
    return true;
}

namespace {
// The result says whether the call worked, which needs an activated framework; the answer about
// the key goes into *eaten. The four key functions share this check, so the test call and the real
// call agree on a key.
bool Eats(uintptr_t wParam, bool *eaten) {
    State &s = S();
    if (!s.active) return false;
    *eaten = false;
    for (u32 vk : s.eaten) *eaten |= vk == (u32)wParam;
    return true;
}
} // namespace

bool PtfTestKeyDown(uintptr_t wParam, intptr_t, bool *eaten) {
    return Eats(wParam, eaten);
}
bool PtfKeyDown(uintptr_t wParam, intptr_t, bool *eaten) {
    return Eats(wParam, eaten);
}
bool PtfTestKeyUp(uintptr_t wParam, intptr_t, bool *eaten) {
    return Eats(wParam, eaten);
}
bool PtfKeyUp(uintptr_t wParam, intptr_t, bool *eaten) {
    return Eats(wParam, eaten);
}

bool PtfGetMessage(PwMsg *msg, i32 *result) {
    if (!S().pump) return false;
    *result = PwGetMessage(msg);
    return true;
}

bool PtfPeekMessage(PwMsg *msg, bool *present) {
    if (!S().pump) return false;
    *present = PwPeekMessage(msg, false);
    return true;
}

u32 PtfElementKind(u32 id) {
    auto it = S().elements.find(id);
    return it == S().elements.end() ? PTF_ELEMENT_NONE : it->second.kind;
}

bool PtfCandidateGuid(u32 id, PtfGuid *guid) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    if (!e) return false;
    *guid = e->guid;
    return true;
}

u32 PtfCandidateUpdatedFlags(u32 id) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    return e ? e->updatedFlags : 0;
}

bool PtfCandidateCount(u32 id, u32 *count) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    if (!e) return false;
    *count = (u32)e->strings.size();
    return true;
}

bool PtfCandidateSelection(u32 id, u32 *selection) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    if (!e) return false;
    *selection = e->selection;
    return true;
}

bool PtfCandidateCurrentPage(u32 id, u32 *page) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    if (!e) return false;
    *page = e->currentPage;
    return true;
}

bool PtfCandidatePageIndex(u32 id, u32 *pages, u32 size, u32 *count) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    if (!e) return false;
    *count = (u32)e->pages.size();
    // A null array asks for the number of pages alone, which is why *count is written before this.
    if (!pages) return true;
    for (u32 i = 0; i < size && i < e->pages.size(); ++i) pages[i] = e->pages[i];
    return true;
}

bool PtfCandidateSetPageIndex(u32 id, const u32 *pages, u32 count) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    if (!e) return false;
    e->pages.assign(pages, pages + count);
    // Keeps the current page inside the new table: page 4 with three pages becomes 2, and an empty
    // table gives 0.
    if (e->currentPage >= count) e->currentPage = count ? count - 1 : 0;
    return true;
}

bool PtfCandidateString(u32 id, u32 index, const wchar **text) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    if (!e || index >= e->strings.size()) return false;
    *text = e->strings[index].c_str();
    return true;
}

bool PtfCandidateAbort(u32 id) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    if (!e) return false;
    // Just a record for PtfTestAborted; the element stays and the UI sink is not told.
    e->aborted = true;
    return true;
}

bool PtfCandidateSelect(u32 id, u32 index) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    if (!e || index >= e->strings.size()) return false;
    // Notes the program's choice apart from the selection scripted by the test, which does not
    // change.
    e->selected = (i32)index;
    return true;
}

bool PtfReadingString(u32 id, const wchar **text, u32 *chars) {
    Element *e = FindElement(id, PTF_ELEMENT_READING);
    if (!e) return false;
    *text = e->reading.c_str();
    *chars = (u32)e->reading.size();
    return true;
}

bool PtfReadingVertical(u32 id, bool *vertical) {
    Element *e = FindElement(id, PTF_ELEMENT_READING);
    if (!e) return false;
    *vertical = e->vertical;
    return true;
}

bool PtfReadingErrorIndex(u32 id, u32 *index) {
    Element *e = FindElement(id, PTF_ELEMENT_READING);
    if (!e || e->errorIndex < 0) return false;
    *index = (u32)e->errorIndex;
    return true;
}

// ---- test control

void PtfTestReset() {
    S() = State{};
}

void PtfTestInstall(u32 languageId) {
    // Nothing starts yet; this lets the program's next PtfCreateThreadMgr succeed.
    S().installed = true;
    S().language = languageId;
}

void PtfTestFail(u32 step) {
    S().failStep = step;
}

void PtfTestSetDisplayAttribute(const PtfGuid &guid, u32 attribute) {
    S().displayAttributes.push_back({guid, attribute});
}

i32 PtfTestAtom(const PtfGuid &guid) {
    // Shares the table and numbering of PtfRegisterGuid but does not need the category manager, so
    // a test can fetch atoms before the program starts the framework.
    State &s = S();
    for (size_t i = 0; i < s.atoms.size(); ++i) {
        if (s.atoms[i] == guid) return (i32)i + 1;
    }
    s.atoms.push_back(guid);
    return (i32)s.atoms.size();
}

bool PtfTestCompose(const std::u16string &text, const std::vector<i32> &atoms) {
    Context *c = FocusedContext();
    if (!c) return false;
    // Capturing the arguments by reference works because RunSession drops the session before it
    // returns.
    return RunSession(c, [c, &text, &atoms] {
        PtfTextStore *store = c->m_store;
        if (!c->m_composing) {
            if (!store->OwnerStartComposition()) return;
            PtfSelection sel[1];
            u32 fetched = 0;
            if (store->GetSelection(0, 1, sel, &fetched) != 0 || !fetched) return;
            c->m_composing = true;
            // Takes the start of the selection alone, so a new composition begins as an empty
            // range there.
            c->m_compStart = c->m_compEnd = sel[0].start;
        }
        PtfSelection range{c->m_compStart, c->m_compEnd, 2, 0};
        // Selecting the old composition makes the insertion replace it. If the last text covered 3
        // to 5, those two characters give way to the new text.
        store->SetSelection(1, &range);
        u32 start, end;
        PtfTextChange change;
        // Leaves before start and end are read, since the store fills them on success; the
        // recorded range stays as it was.
        if (store->InsertTextAtSelection(0, (const wchar *)text.data(), (u32)text.size(), &start, &end,
                                         &change))
            return;
        // Must come before the two assignments below, because it reports the old range together
        // with the new one.
        store->OwnerUpdateComposition(c->m_compStart, c->m_compEnd, start, end);
        c->m_compStart = start;
        c->m_compEnd = end;
        // The caret stays at the composition's end.
        PtfSelection caret{end, end, 2, 0};
        store->SetSelection(1, &caret);
        std::vector<PtfPropertyRange> values;
        // Joins neighbouring characters with equal atoms into one range; characters past the end
        // of atoms count as 0. Four characters at start 3 with atoms 7, 7, 0 give 3 to 5 with
        // value 7 and 5 to 7 empty.
        for (u32 i = 0; i < text.size();) {
            i32 atom = i < atoms.size() ? atoms[i] : 0;
            u32 j = i + 1;
            while (j < text.size() && (j < atoms.size() ? atoms[j] : 0) == atom) ++j;
            values.push_back({{start + i, start + j}, atom ? PTF_VT_I4 : PTF_VT_EMPTY, atom});
            i = j;
        }
        PtfRange updated{start, end};
        // Reported last, still under the lock, when the store and the recorded range already hold
        // the new text.
        if (c->m_editSink)
            c->m_editSink->OnEndEdit(c->m_editCookie,
                                     PtfEditRecord{&updated, 1, values.data(), (u32)values.size()});
    });
}

bool PtfTestEndComposition() {
    Context *c = FocusedContext();
    if (!c || !c->m_composing) return false;
    return RunSession(c, [c] { EndComposition(c); });
}

bool PtfTestComposing() {
    Context *c = FocusedContext();
    return c && c->m_composing;
}

void PtfTestActivateProfile(u32 profileType, u32 languageId, const PtfGuid &profile) {
    State &s = S();
    // Set before the sink is called, so a sink that asks for the current language gets the new
    // one. It changes even when no sink is advised.
    s.language = languageId;
    const PtfGuid keyboard{0x34745C63, 0xB2F0, 0x4784, {0x8B, 0x67, 0x5E, 0x12, 0xC8, 0x70, 0x1A, 0x31}};
    if (s.profileSink)
        s.profileSink->OnActivated(profileType, languageId, keyboard, profile, PTF_PROFILE_ACTIVE);
}

void PtfTestSetCompartment(const PtfGuid &compartment, u32 type, i32 value) {
    State &s = S();
    Compartment *c = FindCompartment(compartment);
    if (!c) {
        s.compartments.push_back({compartment, {}});
        // Looked up after the insertion, which may have moved the vector's entries.
        c = &s.compartments.back().second;
    }
    c->type = type;
    c->value = value;
    // The sinks are collected first because OnChange may advise or unadvise compartments, which
    // would change the map during the loop.
    std::vector<PtfCompartmentSink *> sinks;
    for (auto &entry : s.compartmentAdvice) {
        if (entry.second.id == compartment) sinks.push_back(entry.second.sink);
    }
    for (PtfCompartmentSink *sink : sinks) sink->OnChange(compartment);
}

u32 PtfTestBeginCandidates(const PtfGuid &guid, const std::vector<std::u16string> &strings, u32 selection,
                           const std::vector<u32> &pages, u32 currentPage, bool *shown) {
    State &s = S();
    u32 id = s.nextElement++;
    Element &e = s.elements[id];
    e.kind = PTF_ELEMENT_CANDIDATES;
    e.guid = guid;
    e.strings = strings;
    e.selection = selection;
    e.pages = pages;
    e.currentPage = currentPage;
    // The element is filled in completely before the sink hears of it, since the sink may query it
    // by id from within BeginUIElement.
    e.updatedFlags = PTF_CLUIE_STRING;
    *shown = s.uiSink ? s.uiSink->BeginUIElement(id) : true;
    if (s.uiSink) s.uiSink->UpdateUIElement(id);
    return id;
}

void PtfTestUpdateCandidates(u32 id, u32 selection, u32 currentPage, u32 updatedFlags) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    if (!e) return;
    // The strings and the page table stay as they are; what counts as changed is whatever the test
    // passes in updatedFlags.
    e->selection = selection;
    e->currentPage = currentPage;
    e->updatedFlags = updatedFlags;
    if (S().uiSink) S().uiSink->UpdateUIElement(id);
}

u32 PtfTestBeginReading(const std::u16string &text, bool vertical, i32 errorIndex, bool *shown) {
    State &s = S();
    u32 id = s.nextElement++;
    Element &e = s.elements[id];
    e.kind = PTF_ELEMENT_READING;
    e.reading = text;
    e.vertical = vertical;
    e.errorIndex = errorIndex;
    *shown = s.uiSink ? s.uiSink->BeginUIElement(id) : true;
    if (s.uiSink) s.uiSink->UpdateUIElement(id);
    return id;
}

void PtfTestEndElement(u32 id) {
    State &s = S();
    // The element's data is kept after the end, so the test can still ask what the program
    // aborted, selected or paged.
    if (s.uiSink) s.uiSink->EndUIElement(id);
}

std::vector<u32> PtfTestPages(u32 id) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    return e ? e->pages : std::vector<u32>{};
}

bool PtfTestAborted(u32 id) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    return e && e->aborted;
}

i32 PtfTestSelected(u32 id) {
    Element *e = FindElement(id, PTF_ELEMENT_CANDIDATES);
    return e ? e->selected : -1;
}

void PtfTestEatKeys(const std::vector<u32> &keys) {
    // Replaces the earlier list; an empty one lets all keys through.
    S().eaten = keys;
}

u32 PtfTestFocus() {
    return S().focus;
}

bool PtfTestFocusHasContext() {
    return FocusedContext() != nullptr;
}

bool PtfTestActive() {
    // False again after PtfDeactivate as well as after PtfRelease.
    return S().active;
}

u32 PtfTestAdvisedCompartments() {
    return (u32)S().compartmentAdvice.size();
}

u32 PtfTestLayoutChanges() {
    Context *c = FocusedContext();
    // The count belongs to the context, so a newly created one starts at 0 again.
    return c ? c->m_layoutChanges : 0;
}

u32 PtfTestTerminations() {
    return S().terminations;
}
