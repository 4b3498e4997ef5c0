/*
 * Keeps input-method contexts for windows and answers queries about their composition, candidates,
 * reading and private data. State reaches a context in two ways: the PimTest functions write it
 * directly, and the desktop's input method reports through XIM_SINK, whose callbacks queue steps
 * that XimDeliver later applies one at a time. Both change the context first and then send the
 * window its messages, so a window procedure that queries back sees the new state. Everything
 * shared lives in one State behind one mutex that is not recursive, so the lock is dropped before
 * a message is sent. PimTestReset creates the default context; before it has run, windows without
 * an association resolve to no context.
 */
#include "platform/ime/pime.h"
#include "platform/ime/pimtest.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iconv.h>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

// Id 0 means "no context", so real ids start at 1, and PimCreateContext hands out ids from 2.
constexpr PimContext DEFAULT_CONTEXT = 1;

// What one context holds. Texts are UTF-16, attributes has one byte per UTF-16 unit of the
// composition, and clauses holds start offsets followed by the total length.
struct Context {
    bool open = false;
    u32 conversion = 0;
    std::u16string composition;
    std::u16string result;
    std::string attributes;
    std::vector<u32> clauses;
    u32 cursor = 0;
    // Whether the window has been told that a composition started; it decides if a start message
    // is still due.
    bool composing = false;
    bool candidatesOpen = false;
    std::vector<std::u16string> candidates;
    // Points into the strings of candidates, so it has to be rebuilt whenever that vector changes.
    std::vector<const wchar *> candidatePtrs;
    u32 selection = 0, pageStart = 0, pageSize = 0;
    std::u16string reading;
    i32 readingError = -1;
    bool readingVertical = false;
    std::vector<u8> privateData;
    // Further blocks that PimReadPrivate finds by address, next to the main privateData.
    std::map<u32, std::vector<u8>> privateBlocks;
};

// One report of the desktop's input method, kept until it is delivered to the window procedure: the
// composition as it stood after the report.
enum class XimKind { START, DRAW, DONE, COMMIT };
struct XimStep {
    XimKind kind;
    PwWindow window;
    std::u16string text;
    std::string attributes;
    u32 caret;
};

// All state shared by the functions here, guarded by lock. A window missing from associations uses
// the default context, while one mapped to 0 has none.
struct State {
    std::mutex lock;
    std::map<PimContext, Context> contexts;
    std::map<PwWindow, PimContext> associations;
    PimContext next = DEFAULT_CONTEXT + 1;
    u32 layout = 0x04090409;
    std::string fileName;
    u32 versionMs = 0, versionLs = 0;
    bool hasVersion = false;
    bool hasReading = false;
    u32 processedKey = 0;
    std::vector<PimTestNotification> notifications;
    std::set<PwWindow> ximWindows; // windows typing through the desktop's input method
    // One queue for all windows, in the order the reports came.
    std::deque<XimStep> ximSteps;
};

// Returns the state without locking it; the caller takes the lock before it touches the members.
State &S() {
    static State state;
    return state;
}

// Null for 0 and for destroyed ids. The pointer holds only while the lock is held, since another
// thread could erase the context after that.
Context *Find(State &s, PimContext context) {
    auto it = s.contexts.find(context);
    return it == s.contexts.end() ? nullptr : &it->second;
}

// The id may name a context that no longer exists, because destroying one leaves its associations
// in place; callers pass it through Find.
PimContext Associated(State &s, PwWindow window) {
    auto it = s.associations.find(window);
    if (it == s.associations.end()) return DEFAULT_CONTEXT;
    return it->second;
}

// Sizes are in bytes. A buffer size of 0 asks for the full size; otherwise as much as fits is
// copied, without a terminator, and the copied size is returned. For "abc" in UTF-16 a query gives
// 6, and a 4-byte buffer receives "ab" and gives 4.
i32 CopyOut(const void *source, u32 size, void *buffer, u32 bytes) {
    if (!bytes) return (i32)size;
    u32 n = size < bytes ? size : bytes;
    if (n) memcpy(buffer, source, n);
    return (i32)n;
}

// Runs f on the window's context; false when the window has none.
template <class F> bool WithContext(PwWindow window, F f) {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Context *c = Find(s, Associated(s, window));
    if (!c) return false;
    // Runs with the lock held, so f must not send messages or call a Pim function that locks;
    // callers send their messages after this returns.
    f(*c);
    return true;
}

// Display attribute of a composed character from how the input method draws it: reversed marks the
// clause being converted, highlighted a target not yet converted, anything else plain input.
char AttributeOf(u32 feedback) {
    // Tested first, so a character drawn both reversed and highlighted gets 1.
    if (feedback & PW_IME_FEEDBACK_REVERSE) return 1;
    if (feedback & PW_IME_FEEDBACK_HIGHLIGHT) return 3;
    return 0;
}

// Only stores the report; contexts and windows stay unchanged until XimDeliver takes the step.
void XimRecord(XimStep step) {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.ximSteps.push_back(std::move(step));
}

void XimStart(PwWindow window) {
    XimRecord({XimKind::START, window, {}, {}, 0});
}

void XimDraw(PwWindow window, const char16_t *text, const u32 *feedback, u32 chars, u32 caret) {
    // The text is copied because the step outlives this call. feedback must hold one entry for
    // each of the chars characters.
    XimStep step{XimKind::DRAW, window, std::u16string(text, chars), std::string(chars, '\0'), caret};
    for (u32 i = 0; i < chars; ++i) step.attributes[i] = AttributeOf(feedback[i]);
    XimRecord(std::move(step));
}

void XimDone(PwWindow window) {
    XimRecord({XimKind::DONE, window, {}, {}, 0});
}

void XimCommit(PwWindow window, const char16_t *text, u32 chars) {
    XimRecord({XimKind::COMMIT, window, std::u16string(text, chars), {}, 0});
}

// Replaces text, attributes, cursor and clauses together so that they always describe the same
// text; empty text leaves no clauses.
void SetComposition(Context &c, const std::u16string &text, const std::string &attributes, u32 caret) {
    c.composition = text;
    c.attributes = attributes;
    c.cursor = caret;
    // Clauses are the runs of equal attribute.
    c.clauses.clear();
    for (u32 i = 0; i < attributes.size(); ++i) {
        // Attributes 0 0 1 1 0 start runs at 0, 2 and 4; with the closing length below, the
        // clauses become 0 2 4 5.
        if (i == 0 || attributes[i] != attributes[i - 1]) c.clauses.push_back(i);
    }
    if (!text.empty()) c.clauses.push_back((u32)text.size());
}

// Carries out the oldest report: the window's context takes the composition it describes and the window
// procedure gets the messages the system sends for it.
void XimDeliver(PwWindow) {
    State &s = S();
    // Moved out of the queue so that the messages below can be built from it after the lock is
    // released.
    XimStep step;
    bool composing = false, hadComposition = false, known = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.ximSteps.empty()) return;
        step = std::move(s.ximSteps.front());
        s.ximSteps.pop_front();
        Context *c = Find(s, Associated(s, step.window));
        // Judged at delivery, not when the report came: a step for a window that has since been
        // detached or lost its context is dropped.
        if (!c || !s.ximWindows.count(step.window)) return;
        known = true;
        // Both are read before the switch changes the context, because the messages depend on what
        // the window knew before this step.
        composing = c->composing;
        hadComposition = !c->composition.empty();
        switch (step.kind) {
        case XimKind::START: c->composing = true; break;
        case XimKind::DRAW:
            c->composing = true;
            // A new draw makes an earlier committed text out of date, so a later query does not
            // return it again.
            c->result.clear();
            SetComposition(*c, step.text, step.attributes, step.caret);
            break;
        case XimKind::DONE:
            c->composing = false;
            SetComposition(*c, {}, {}, 0);
            break;
        case XimKind::COMMIT:
            c->result = step.text;
            // A commit in the middle of a composition keeps the composed text; a later draw or
            // done report replaces or clears it.
            if (!c->composing) SetComposition(*c, {}, {}, 0);
            break;
        }
    }
    if (!known) return;
    // From here the lock is free: the window procedure may call back into functions that take it,
    // which would deadlock otherwise.
    PwWindow w = step.window;
    constexpr u32 COMPOSITION_PARTS =
        PIM_GCS_COMPSTR | PIM_GCS_CURSORPOS | PIM_GCS_COMPATTR | PIM_GCS_COMPCLAUSE;
    switch (step.kind) {
    case XimKind::START:
        // Skipped if a draw or an earlier start already began the composition, so the window gets
        // one start message for it.
        if (!composing) PwSendMessage(w, PW_MSG_IME_STARTCOMPOSITION, 0, 0);
        break;
    case XimKind::DRAW:
        // A draw may arrive without a start report, and the window must still see the start first.
        if (!composing) PwSendMessage(w, PW_MSG_IME_STARTCOMPOSITION, 0, 0);
        PwSendMessage(
            w, PW_MSG_IME_COMPOSITION, 0,
            (intptr_t)(step.text.empty() ? PIM_GCS_COMPSTR | PIM_GCS_CURSORPOS : COMPOSITION_PARTS));
        break;
    case XimKind::DONE:
        // Text still shown is reported as emptied before the end, so the window can remove it; if
        // the last draw was already empty, only the end follows.
        if (hadComposition)
            PwSendMessage(w, PW_MSG_IME_COMPOSITION, 0, (intptr_t)(PIM_GCS_COMPSTR | PIM_GCS_CURSORPOS));
        if (composing) PwSendMessage(w, PW_MSG_IME_ENDCOMPOSITION, 0, 0);
        break;
    case XimKind::COMMIT:
        // Text committed outside a composition still comes as one: start, result, end.
        if (!composing) PwSendMessage(w, PW_MSG_IME_STARTCOMPOSITION, 0, 0);
        PwSendMessage(w, PW_MSG_IME_COMPOSITION, 0,
                      (intptr_t)(PIM_GCS_RESULTSTR | (composing && hadComposition ? COMPOSITION_PARTS : 0)));
        if (!composing) PwSendMessage(w, PW_MSG_IME_ENDCOMPOSITION, 0, 0);
        break;
    }
}

const PwImeSink XIM_SINK{XimStart, XimDraw, XimDone, XimCommit, XimDeliver};

// The layout reported while the desktop's input method types: an input method's layout (bits 29-31) of
// the input method's language.
u32 XimLayout(u32 language) {
    // Language 0x0411 gives 0xE0010411.
    return 0xE0010000 | (language & 0xFFFF);
}

// Typing through the desktop's input method follows the window's context: on while it has one.
void XimFollowAssociation(PwWindow window, PimContext context) {
    // Called without the lock, which is taken only afterwards to record the outcome.
    PwImeSetSink(&XIM_SINK);
    bool active = PwImeActivate(window, context != 0);
    State &s = S();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!active) {
            // Steps still queued for this window will now be dropped by XimDeliver.
            s.ximWindows.erase(window);
            return;
        }
        // True only on the first attachment, so associating an already attached window again does
        // not post another activation message.
        bool fresh = s.ximWindows.insert(window).second;
        s.layout = XimLayout(PwImeLanguage());
        // The desktop's input method keeps its own open state; while it is attached the context reports
        // itself open in native mode.
        if (Context *c = Find(s, context)) {
            c->open = true;
            c->conversion = PIM_CMODE_NATIVE;
        }
        if (!fresh) return;
    }
    // As on activation: the window learns the input method's language and state.
    PwPostMessage(window, PW_MSG_IME_SETCONTEXT, 1, 0);
}

// The window through which a context types, or null. Only windows with an entry in associations
// are looked at, and the first match in map order is taken.
PwWindow XimWindowOf(State &s, PimContext context) {
    for (auto &entry : s.associations) {
        if (entry.second == context && s.ximWindows.count(entry.first)) return entry.first;
    }
    return nullptr;
}

} // namespace

u32 PimGetKeyboardLayout() {
    std::lock_guard<std::mutex> guard(S().lock);
    return S().layout;
}

PimContext PimGetContext(PwWindow window) {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    PimContext c = Associated(s, window);
    // An association with a destroyed or unknown context answers 0, so callers do not receive a
    // dead id.
    return Find(s, c) ? c : 0;
}

// PimGetContext takes no reference, so there is nothing to give back.
void PimReleaseContext(PwWindow, PimContext) {}

// Returns the id associated before, so a caller can turn input off with 0 and restore it later.
// For a window without an entry that is the default id.
PimContext PimAssociateContext(PwWindow window, PimContext context) {
    State &s = S();
    PimContext previous;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        previous = Associated(s, window);
        s.associations[window] = context;
        // The id is stored as given, but an unknown one counts as none when the desktop's input
        // method is switched on or off.
        if (context && !Find(s, context)) context = 0;
    }
    // Takes the lock itself, so the block above has to end first.
    XimFollowAssociation(window, context);
    return previous;
}

PimContext PimCreateContext() {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    // Ids are not reused before a reset, so an old id does not come to name a newer context.
    PimContext c = s.next++;
    s.contexts[c] = Context{};
    return c;
}

bool PimDestroyContext(PimContext context) {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    // The default context cannot be destroyed, since windows without an association rely on it.
    if (context == DEFAULT_CONTEXT) return false;
    return s.contexts.erase(context) != 0;
}

bool PimGetOpenStatus(PimContext context) {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Context *c = Find(s, context);
    return c && c->open;
}

bool PimGetConversionStatus(PimContext context, u32 *conversion, u32 *sentence) {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Context *c = Find(s, context);
    if (!c) return false;
    if (conversion) *conversion = c->conversion;
    // No sentence mode is kept, so 0 is reported; either pointer may be null.
    if (sentence) *sentence = 0;
    return true;
}

i32 PimGetCompositionString(PimContext context, u32 part, void *buffer, u32 bytes) {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Context *c = Find(s, context);
    // Tells a missing context from an empty string, which gives 0.
    if (!c) return -1;
    // Takes one part per call; a combination of flags matches no case and gives 0.
    switch (part) {
    case PIM_GCS_COMPSTR:
        return CopyOut(c->composition.data(), (u32)c->composition.size() * 2, buffer, bytes);
    case PIM_GCS_RESULTSTR: return CopyOut(c->result.data(), (u32)c->result.size() * 2, buffer, bytes);
    case PIM_GCS_COMPATTR: return CopyOut(c->attributes.data(), (u32)c->attributes.size(), buffer, bytes);
    case PIM_GCS_COMPCLAUSE: return CopyOut(c->clauses.data(), (u32)c->clauses.size() * 4, buffer, bytes);
    // The position is the return value itself, in characters; buffer and bytes are not used.
    case PIM_GCS_CURSORPOS: return (i32)c->cursor;
    default: return 0;
    }
}

bool PimGetCandidateList(PimContext context, u32 list, PimCandidateList *out) {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Context *c = Find(s, context);
    // There is one list, number 0, and it can be read only between its opening and closing.
    if (!c || list != 0 || !c->candidatesOpen) return false;
    out->count = (u32)c->candidates.size();
    out->selection = c->selection;
    out->pageStart = c->pageStart;
    out->pageSize = c->pageSize;
    // Points into the context: the strings last until the candidates are next set or the context
    // goes away, and the caller must not free them.
    out->strings = c->candidatePtrs.data();
    return true;
}

u32 PimGetImeFileName(u32 layout, char *buffer, u32 chars) {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    // Only the current layout has a file name. A size of 0 is refused because the code below needs
    // room for the terminator.
    if (layout != s.layout || !chars) return 0;
    u32 n = (u32)s.fileName.size();
    // Cuts the name to leave room for the terminator: 12 characters into a buffer of 8 store 7 and
    // return 7.
    if (n >= chars) n = chars - 1;
    memcpy(buffer, s.fileName.data(), n);
    buffer[n] = 0;
    return n;
}

bool PimGetImeVersion(u32 layout, u32 *versionMs, u32 *versionLs) {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (layout != s.layout || !s.hasVersion) return false;
    *versionMs = s.versionMs;
    *versionLs = s.versionLs;
    return true;
}

u32 PimGetVirtualKey(PwWindow) {
    std::lock_guard<std::mutex> guard(S().lock);
    return S().processedKey;
}

// Records the request for tests and acts only on requests about the composition. A window typing
// through the desktop's input method has its composition reset there; otherwise a cancel clears it
// here at once, without a message, and other requests are just recorded.
bool PimNotify(PimContext context, u32 action, u32 index, u32 value) {
    State &s = S();
    PwWindow xim = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        Context *c = Find(s, context);
        if (!c) return false;
        s.notifications.push_back({context, action, index, value});
        xim = XimWindowOf(s, context);
        if (!xim && action == PIM_NI_COMPOSITIONSTR && index == PIM_CPS_CANCEL) {
            c->composition.clear();
            c->composing = false;
        }
    }
    // The desktop's input method ends its composition itself and reports it like any other change.
    if (xim && action == PIM_NI_COMPOSITIONSTR) PwImeReset(xim, index == PIM_CPS_COMPLETE);
    return true;
}

bool PimHasReadingString(u32 layout) {
    std::lock_guard<std::mutex> guard(S().lock);
    return layout == S().layout && S().hasReading;
}

u32 PimGetReadingString(PimContext context, wchar *buffer, u32 chars, i32 *errorIndex, bool *vertical) {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Context *c = Find(s, context);
    if (!c || !s.hasReading) return 0;
    if (errorIndex) *errorIndex = c->readingError;
    if (vertical) *vertical = c->readingVertical;
    u32 n = (u32)c->reading.size();
    // A size of 0 asks for the length. Sizes here are in characters, unlike in
    // PimGetCompositionString, and no terminator is written.
    if (!chars) return n;
    if (n > chars) n = chars;
    memcpy(buffer, c->reading.data(), n * 2);
    return n;
}

u32 PimGetLocaleCodePage(u32 languageId) {
    // The low 10 bits are the primary language and the bits above them the sublanguage. 0x0804
    // gives 0x04 and 2, so code page 936; 0x0404 gives 0x04 and 1, so 950. The argument must be
    // the bare 16-bit language id, as the upper half of a layout would spoil the comparison with
    // 2.
    switch (languageId & 0x3FF) {
    case 0x11: return 932;
    case 0x12: return 949;
    case 0x04: return (languageId >> 10) == 2 ? 936 : 950;
    default: return 1252;
    }
}

// Whether the byte begins a two-byte character in the code page; for code pages not listed the
// answer is false.
bool PimIsLeadByte(u32 codePage, u8 byte) {
    switch (codePage) {
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    default: return false;
    }
}

// Converts one character of one or two bytes to a single UTF-16 unit. On failure it returns false
// and leaves out unchanged.
bool PimCodePageChar(u32 codePage, const u8 *bytes, u32 count, wchar *out) {
    const char *name = codePage == 932    ? "CP932"
                       : codePage == 936  ? "GBK"
                       : codePage == 949  ? "CP949"
                       : codePage == 950  ? "BIG5"
                       : codePage == 1252 ? "CP1252"
                                          : nullptr;
    if (!name || !count || count > 2) return false;
    // The byte order is named so that iconv writes no byte order mark, which would take up the
    // space for the character.
    iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == (iconv_t)-1) return false;
    char in[2];
    memcpy(in, bytes, count);
    char *inPtr = in;
    size_t inLeft = count;
    u8 utf16[4];
    char *outPtr = (char *)utf16;
    size_t outLeft = sizeof(utf16);
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // Exactly one unit must come out, leaving 2 of the 4 bytes free. A lone lead byte makes iconv
    // fail, and two single-byte characters such as "ab" leave 0, so both are refused. In code page
    // 932 the bytes 0x82 0xA0 give 0x42 0x30, which is 0x3042.
    if (rc == (size_t)-1 || inLeft || outLeft != 2) return false;
    *out = (wchar)(utf16[0] | utf16[1] << 8);
    return true;
}

u32 PimGetPrivateSize(PimContext context) {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Context *c = Find(s, context);
    return c ? (u32)c->privateData.size() : 0;
}

u32 PimReadPrivate(PimContext context, u32 address, u32 offset, void *buffer, u32 bytes) {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Context *c = Find(s, context);
    if (!c) return 0;
    const std::vector<u8> *block = &c->privateData;
    // PIM_PRIVATE_DATA selects the main block; another address must match the start of a stored
    // block exactly, as addresses inside a block are not resolved.
    if (address != PIM_PRIVATE_DATA) {
        auto it = c->privateBlocks.find(address);
        if (it == c->privateBlocks.end()) return 0;
        block = &it->second;
    }
    // Also keeps the subtraction below from wrapping. Reading 4 bytes at offset 8 of a 10-byte
    // block returns 2.
    if (offset >= block->size()) return 0;
    u32 n = (u32)std::min<size_t>(bytes, block->size() - offset);
    if (n) memcpy(buffer, block->data() + offset, n);
    return n;
}

// Tests call this first, because it is what creates the default context. Windows count as detached
// afterwards and queued steps are gone, so a late XimDeliver finds nothing to do.
void PimTestReset() {
    State &s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.contexts.clear();
    s.contexts[DEFAULT_CONTEXT] = Context{};
    s.associations.clear();
    s.next = DEFAULT_CONTEXT + 1;
    s.layout = 0x04090409;
    s.fileName.clear();
    s.hasVersion = s.hasReading = false;
    s.versionMs = s.versionLs = 0;
    s.processedKey = 0;
    s.notifications.clear();
    s.ximWindows.clear();
    s.ximSteps.clear();
}

void PimTestSetLayout(PwWindow window, u32 layout, const char *fileName, u32 versionMs, u32 versionLs,
                      bool hasReadingString) {
    {
        State &s = S();
        std::lock_guard<std::mutex> guard(s.lock);
        s.layout = layout;
        s.fileName = fileName ? fileName : "";
        // A version of 0.0 stands for none, and PimGetImeVersion then fails.
        s.hasVersion = versionMs || versionLs;
        s.versionMs = versionMs;
        s.versionLs = versionLs;
        s.hasReading = hasReadingString;
    }
    // Sent after the block has released the lock, so the window can ask for the new layout while
    // handling it.
    PwSendMessage(window, PW_MSG_INPUTLANGCHANGE, 0, (intptr_t)layout);
}

void PimTestSetOpen(PwWindow window, bool open, u32 conversion) {
    if (!WithContext(window, [&](Context &c) {
            c.open = open;
            c.conversion = conversion;
        }))
        return;
    PwSendMessage(window, PW_MSG_IME_NOTIFY, PIM_IMN_SETOPENSTATUS, 0);
}

// Sets a composition as an input method would and sends its messages; false if the window has no
// context. attributes, when given, needs one byte for each character of text, and clauses needs
// clauseCount entries.
bool PimTestCompose(PwWindow window, const wchar *text, u32 cursor, const u8 *attributes, const u32 *clauses,
                    u32 clauseCount) {
    bool started = false;
    if (!WithContext(window, [&](Context &c) {
            // Read before composing is set, so only the first call of a composition sends the
            // start message.
            started = !c.composing;
            c.composing = true;
            c.composition = text;
            c.result.clear();
            c.cursor = cursor;
            c.attributes.assign(attributes ? (const char *)attributes : "",
                                attributes ? c.composition.size() : 0);
            // A null clauses gives an empty range, whatever clauseCount says.
            c.clauses.assign(clauses, clauses + (clauses ? clauseCount : 0));
        }))
        return false;
    if (started) PwSendMessage(window, PW_MSG_IME_STARTCOMPOSITION, 0, 0);
    // The flags name only the parts that were supplied, so the window is not sent to read
    // attributes or clauses that are empty.
    u32 parts = PIM_GCS_COMPSTR | PIM_GCS_CURSORPOS;
    if (attributes) parts |= PIM_GCS_COMPATTR;
    if (clauses) parts |= PIM_GCS_COMPCLAUSE;
    PwSendMessage(window, PW_MSG_IME_COMPOSITION, 0, (intptr_t)parts);
    return true;
}

bool PimTestResult(PwWindow window, const wchar *text) {
    if (!WithContext(window, [&](Context &c) {
            c.result = text;
            c.composition.clear();
            c.attributes.clear();
            c.clauses.clear();
            c.cursor = 0;
            // Cleared before the messages go out, so while handling them the window finds the
            // result set and the composition empty.
            c.composing = false;
        }))
        return false;
    PwSendMessage(window, PW_MSG_IME_COMPOSITION, 0, (intptr_t)PIM_GCS_RESULTSTR);
    PwSendMessage(window, PW_MSG_IME_ENDCOMPOSITION, 0, 0);
    return true;
}

bool PimTestCandidates(PwWindow window, const std::vector<std::u16string> &strings, u32 selection,
                       u32 pageStart, u32 pageSize) {
    bool opened = false;
    if (!WithContext(window, [&](Context &c) {
            opened = !c.candidatesOpen;
            c.candidatesOpen = true;
            c.candidates = strings;
            c.candidatePtrs.clear();
            // The pointers are taken from the context's own copies, not from the caller's strings,
            // which may be gone by the time the list is read.
            for (const std::u16string &str : c.candidates) c.candidatePtrs.push_back(str.c_str());
            c.selection = selection;
            c.pageStart = pageStart;
            c.pageSize = pageSize;
        }))
        return false;
    // The first call opens the list; later calls report a change until PimTestCloseCandidates is
    // called.
    PwSendMessage(window, PW_MSG_IME_NOTIFY, opened ? PIM_IMN_OPENCANDIDATE : PIM_IMN_CHANGECANDIDATE, 1);
    return true;
}

bool PimTestCloseCandidates(PwWindow window) {
    // Only the flag changes: the strings stay stored, but PimGetCandidateList refuses them.
    if (!WithContext(window, [&](Context &c) { c.candidatesOpen = false; })) return false;
    PwSendMessage(window, PW_MSG_IME_NOTIFY, PIM_IMN_CLOSECANDIDATE, 1);
    return true;
}

// Stores the reading text and announces it with a private notification. PimGetReadingString
// returns it only if the layout was set with hasReadingString.
bool PimTestReading(PwWindow window, const wchar *text, i32 errorIndex, bool vertical) {
    if (!WithContext(window, [&](Context &c) {
            c.reading = text;
            c.readingError = errorIndex;
            c.readingVertical = vertical;
        }))
        return false;
    PwSendMessage(window, PW_MSG_IME_NOTIFY, PIM_IMN_PRIVATE, 1);
    return true;
}

void PimTestSetProcessedKey(u32 vk) {
    std::lock_guard<std::mutex> guard(S().lock);
    S().processedKey = vk;
}

const std::vector<PimTestNotification> &PimTestNotifications() {
    return S().notifications;
}

// Replaces the main block and all addressed blocks, then sends a private notification with lParam
// passed on unchanged.
bool PimTestSetPrivateData(PwWindow window, const std::vector<u8> &data,
                           const std::map<u32, std::vector<u8>> &blocks, u32 lParam) {
    if (!WithContext(window, [&](Context &c) {
            c.privateData = data;
            c.privateBlocks = blocks;
        }))
        return false;
    PwSendMessage(window, PW_MSG_IME_NOTIFY, PIM_IMN_PRIVATE, (intptr_t)lParam);
    return true;
}

// Attaches the window as XimFollowAssociation does, but without asking the desktop for an input
// method. The returned sink lets a test make the reports itself and deliver them one by one.
const PwImeSink *PimTestXimAttach(PwWindow window, u32 language) {
    State &s = S();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.ximWindows.insert(window);
        s.layout = XimLayout(language);
        if (Context *c = Find(s, Associated(s, window))) {
            c->open = true;
            c->conversion = PIM_CMODE_NATIVE;
        }
    }
    PwPostMessage(window, PW_MSG_IME_SETCONTEXT, 1, 0);
    return &XIM_SINK;
}
