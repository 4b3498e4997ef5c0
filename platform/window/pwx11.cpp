// The X11 back end: real windows on the display named by $DISPLAY. Key events become PC scan codes (the
// display's key codes are the kernel's input codes + 8), so keys keep their physical positions whatever
// the user's layout; the layout itself is read from the display's keymap.
#include "platform/window/pwinternal.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <unistd.h>
#include <poll.h>

#ifdef TN_HAVE_XSHM
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

namespace {

// The composition an input method draws into a window, in its own characters (code points).
struct Preedit {
    std::u32string text;
    // Holds one entry for each code point of text. PreeditDraw changes both over the same range,
    // because ReportPreedit indexes them with one position.
    std::vector<u32> feedback;
    // Counted in code points, from 0 to text.size(), where the end means behind the last
    // character. ReportPreedit turns it into a UTF-16 offset.
    u32 caret = 0;
};

// What the connection side knows about a window, keyed by its X window in s_windows. The id is the
// value of the PwWindow handle and leads back to the record through PwFind.
struct XWin {
    u32 id;
    // Follows MapNotify and UnmapNotify, not the requests to show or hide, since the window
    // manager may act on those later. Presents to an unmapped window are dropped.
    bool mapped;
    // Focus was wanted before the window was mapped. The server refuses the focus to a window that
    // is not viewable, so the request waits here for MapNotify.
    bool pendingFocus;
    // Null while no input method serves the window. CreateIc sets it, DestroyIc releases it, and
    // ImDestroyed merely forgets it.
    XIC ic = nullptr;
    Preedit preedit;
};

// XSelectInput replaces a window's whole mask, so CreateIc adds the input method's events to this
// set and DestroyIc goes back to exactly this set.
constexpr long BASE_EVENTS = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                             PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                             StructureNotifyMask | ExposureMask;

Display *s_display;
// One attempt is made to open the display, so a missing display is not tried again for each
// window. PwX11Close clears the flag.
bool s_tried;
Window s_root;
Window s_helper; // unmapped window that owns the selection
Cursor s_invisible;
Cursor s_image; // the cursor image set by the program, 0 for the system's arrow
Atom s_wmProtocols, s_wmDelete, s_clipboard, s_utf8, s_targets, s_textPlain, s_property, s_netWmName,
    s_netActive, s_incr;
std::unordered_map<Window, XWin> s_windows;

// The image presents go through, kept from one present to the next and made anew for a larger one: in a
// shared memory segment (MIT-SHM) when the display offers it (a local server), else sent over the connection.
struct PresentImage {
    XImage *image = nullptr;
    // The capacity of the image, not the size of the last present: a smaller present uses its top
    // left corner.
    int width = 0, height = 0;
    bool shared = false;
#ifdef TN_HAVE_XSHM
    // The shared image points at this record through obdata, so the record has to stay at one
    // address while the image lives. That is why the pointer is set again once the record has been
    // copied into s_present.
    XShmSegmentInfo segment = {};
#endif
};
PresentImage s_present;
// The extension is queried once per connection. A failure in MakeSharedImage clears s_shmUsable,
// which sends later presents over the plain path until PwX11Close resets both flags.
bool s_shmTried, s_shmUsable;
bool s_shmAllowed = true; // a test setting
u32 s_sharedPresents;
// Set by NoteAttachError, which is installed just for the length of one attach request.
bool s_attachFailed;

// The server detaches first and XSync waits until it has done so; then this process lets its
// mapping go and the image is destroyed. For a plain image XDestroyImage also frees the pixels
// that MakePlainImage allocated.
void FreePresentImage() {
    if (!s_present.image) return;
#ifdef TN_HAVE_XSHM
    if (s_present.shared) {
        XShmDetach(s_display, &s_present.segment);
        XSync(s_display, False);
        shmdt(s_present.segment.shmaddr);
        // The pixels were the segment's and the segment record is ours: the image frees neither.
        s_present.image->data = nullptr;
        s_present.image->obdata = nullptr;
    }
#endif
    XDestroyImage(s_present.image);
    s_present = PresentImage{};
}
std::string s_selectionText;
bool s_selectionOwned;
// The desktop's input method: opened once when first wanted; its reports go to the sink, and the
// deliveries that follow them into the outbox being drained (or s_imeOut outside a drain).
XIM s_im;
// Set by the first OpenIm on a connection whether or not it succeeds, so a desktop without an
// input method is asked once.
bool s_imTried;
u32 s_imLanguage;
const PwImeSink *s_imeSink;
// Non-null during PwX11Drain alone. Input method callbacks run inside Xlib calls and cannot be
// handed the outbox, so they find it here and their deliveries keep their order among the other
// input.
PwOutbox *s_drainOut;
// Collects what the callbacks report while PwImeActivate or PwImeReset talks to the input method.
// Those functions empty it before they return, and PwX11Drain takes over whatever is left.
PwOutbox s_imeOut;

// Xlib's default handler ends the program on a protocol error. Errors arrive some time after their
// request, for instance when a window has gone in the meantime, and here they are dropped.
int IgnoreErrors(Display *, XErrorEvent *) {
    return 0;
}

// The display went away (the X server ended or the connection broke). Xlib cannot go on with the
// connection, and its own handler calls exit() on whichever thread noticed, running the program's exit
// procedures there, which may wait for that very thread or for the window lock it holds. The program ends
// at once instead, with one line that says why.
int DisplayLost(Display *) {
    static const char line[] = "Window: the X display was lost, the program ends\n";
    if (write(STDERR_FILENO, line, sizeof(line) - 1) < 0) {
    }
    _exit(1);
}

// The count wraps after about 49.7 days, so readings are to be compared by unsigned subtraction:
// from 0xFFFFFFF0 to 0x10 gives 0x20, which is 32 ms. Setting the system's clock does not disturb
// it.
u32 MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u32)((u64)ts.tv_sec * 1000 + (u64)ts.tv_nsec / 1000000);
}

// The PC scan code of a display key code; false for keys the PC keyboard does not have.
bool ScanFromKeycode(u32 keycode, u32 *scan, bool *extended) {
    // Display key codes start at 8; a smaller value would wrap around in the subtraction.
    if (keycode < 8) return false;
    u32 code = keycode - 8;
    *extended = false;
    // The cases are the keys whose scan code differs from the input code or needs the extended
    // flag. Display key code 104 is input code 96 and gives 0x1C extended, the numeric pad's
    // Enter.
    switch (code) {
    case 69:
        *scan = 0x45;
        *extended = true;
        return true;                    // Num Lock
    case 85: *scan = 0x29; return true; // Zenkaku/Hankaku
    case 89: *scan = 0x73; return true;
    case 92: *scan = 0x79; return true;
    case 93: *scan = 0x70; return true;
    case 94: *scan = 0x7B; return true;
    case 96:
        *scan = 0x1C;
        *extended = true;
        return true; // numeric-pad Enter
    case 97:
        *scan = 0x1D;
        *extended = true;
        return true; // right Ctrl
    case 98:
        *scan = 0x35;
        *extended = true;
        return true; // numeric-pad divide
    case 99:
        *scan = 0x37;
        *extended = true;
        return true; // Print Screen
    case 100:
        *scan = 0x38;
        *extended = true;
        return true; // right Alt
    case 102:
        *scan = 0x47;
        *extended = true;
        return true;
    case 103:
        *scan = 0x48;
        *extended = true;
        return true;
    case 104:
        *scan = 0x49;
        *extended = true;
        return true;
    case 105:
        *scan = 0x4B;
        *extended = true;
        return true;
    case 106:
        *scan = 0x4D;
        *extended = true;
        return true;
    case 107:
        *scan = 0x4F;
        *extended = true;
        return true;
    case 108:
        *scan = 0x50;
        *extended = true;
        return true;
    case 109:
        *scan = 0x51;
        *extended = true;
        return true;
    case 110:
        *scan = 0x52;
        *extended = true;
        return true;
    case 111:
        *scan = 0x53;
        *extended = true;
        return true;
    case 119: *scan = 0x45; return true; // Pause
    case 122: *scan = 0x72; return true; // Hangul
    case 123: *scan = 0x71; return true; // Hanja
    case 124: *scan = 0x7D; return true;
    case 125:
        *scan = 0x5B;
        *extended = true;
        return true;
    case 126:
        *scan = 0x5C;
        *extended = true;
        return true;
    case 127:
        *scan = 0x5D;
        *extended = true;
        return true;
    default: break;
    }
    // In this range the input code is the scan code itself: display key code 38 gives 30, which is
    // 0x1E, the A position. Codes 69 and 85 lie in the range too but were answered above, so the
    // switch has to come first.
    if (code >= 1 && code <= 88 && code != 84) {
        *scan = code;
        return true;
    }
    return false;
}

// The character of a key symbol (Latin-1 and the Unicode symbols of the basic plane); dead keys give
// their spacing form with *dead set.
char16_t KeysymChar(KeySym sym, bool *dead) {
    *dead = false;
    // Latin-1 key symbols have the value of their character.
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return (char16_t)sym;
    // Other characters are encoded as 0x01000000 plus the code point, so 0x010020AC gives 0x20AC.
    // A code point above 0xFFFF does not fit one char16_t and ends as 0, no character.
    if ((sym & 0xFF000000) == 0x01000000 && (sym & 0xFFFFFF) <= 0xFFFF) return (char16_t)(sym & 0xFFFF);
    const struct {
        KeySym sym;
        char16_t ch;
    } deadKeys[] = {{0xFE50, '`'},  {0xFE51, 0xB4}, {0xFE52, '^'},  {0xFE53, '~'},
                    {0xFE54, 0xAF}, {0xFE57, 0xA8}, {0xFE58, 0xB0}, {0xFE5B, 0xB8}};
    for (auto &d : deadKeys) {
        if (d.sym == sym) {
            *dead = true;
            return d.ch;
        }
    }
    // Keys that type a control character. Both Enter keys give a carriage return, and 0 tells the
    // callers that the key has no character.
    switch (sym) {
    case 0xFF08: return 0x08;
    case 0xFF09: return 0x09;
    case 0xFF0D:
    case 0xFF8D: return '\r';
    case 0xFF1B: return 0x1B;
    default: return 0;
    }
}

// The virtual key follows the character the user's layout puts on a key, not the key's place: the
// unshifted character decides first, then a shifted digit, and usVk remains for everything else.
u8 VkForChar(char16_t c, char16_t shifted, u8 usVk) {
    if (c >= 'a' && c <= 'z') return (u8)(c - 32);
    if (c >= 'A' && c <= 'Z') return (u8)c;
    if (c >= '0' && c <= '9') return (u8)c;
    switch (c) {
    case ';': return PW_VK_OEM_1;
    case '=': return PW_VK_OEM_PLUS;
    case ',': return PW_VK_OEM_COMMA;
    case '-': return PW_VK_OEM_MINUS;
    case '.': return PW_VK_OEM_PERIOD;
    case '/': return PW_VK_OEM_2;
    case '`': return PW_VK_OEM_3;
    case '[': return PW_VK_OEM_4;
    case '\\': return PW_VK_OEM_5;
    case ']': return PW_VK_OEM_6;
    case '\'': return PW_VK_OEM_7;
    default: break;
    }
    // Covers layouts that need Shift for the digits: a key with '&' plain and '1' shifted still
    // becomes the '1' key.
    if (shifted >= '0' && shifted <= '9') return (u8)shifted;
    return usVk;
}

// The user's layout from the display's keymap; keys without a character keep the US assignment.
void LoadLayout() {
    PwLayoutKeyDef keys[128];
    // Starting from a copy of the US table means that a key skipped below keeps a complete, usable
    // definition.
    memcpy(keys, PwLayoutKeys(PwLayoutUs()), sizeof(keys));
    // Below 0x59 scan codes and input codes agree, so scan + 8 is the display's key code without a
    // reverse table.
    for (u32 scan = 1; scan < 0x59; ++scan) {
        if (scan >= 0x47 && scan <= 0x53) continue; // the numeric pad is the same everywhere
        PwLayoutKeyDef &key = keys[scan];
        // Keys that type nothing printable in the US table, such as Esc, Tab and Enter, mean the
        // same in each layout and are left alone.
        if (!key.normal || key.normal < 0x20) continue;
        KeySym normalSym = XkbKeycodeToKeysym(s_display, (KeyCode)(scan + 8), 0, 0);
        KeySym shiftedSym = XkbKeycodeToKeysym(s_display, (KeyCode)(scan + 8), 0, 1);
        if (normalSym == NoSymbol) continue;
        bool normalDead, shiftedDead;
        char16_t normal = KeysymChar(normalSym, &normalDead);
        // A key without a second level types the same character with Shift, and is then a dead key
        // in both states or in neither.
        char16_t shifted = shiftedSym == NoSymbol ? normal : KeysymChar(shiftedSym, &shiftedDead);
        if (shiftedSym == NoSymbol) shiftedDead = normalDead;
        if (!normal) continue;
        key.normal = normal;
        key.shifted = shifted;
        key.normalDead = normalDead;
        key.shiftedDead = shiftedDead;
        // True for a pair that differs by case alone, where the capital lies 32 below: 0x61 and
        // 0x41, or 0xE9 and 0xC9. The signs 0xF7 and 0xD7 are 32 apart as well but are not
        // letters, hence the exception.
        key.letter = normal != shifted && !normalDead && !shiftedDead &&
                     ((normal >= 'a' && normal <= 'z' && shifted == normal - 32) ||
                      (normal >= 0xE0 && normal <= 0xFE && normal != 0xF7 && shifted == normal - 32));
        // At this point key.vk still holds the US value, which serves as the fallback.
        key.vk = VkForChar(normal, shifted, key.vk);
    }
    PwGlobal().layout = PwLayoutFromKeys(keys);
}

XWin *Lookup(Window xid) {
    auto it = s_windows.find(xid);
    return it == s_windows.end() ? nullptr : &it->second;
}

// Goes from the X window to its handle and on to the record. Null means the window is not ours or
// is gone already; events for it may still be in the queue, so callers must test the result.
PwWindowRec *RecOf(Window xid) {
    XWin *x = Lookup(xid);
    return x ? PwFind((PwWindow)(uintptr_t)x->id) : nullptr;
}

// The window has to be viewable, or the server refuses the request. Both callers make sure of that
// through the mapped state.
void FocusNow(Window xid) {
    XSetInputFocus(s_display, xid, RevertToParent, CurrentTime);
    XFlush(s_display);
}

// The requestor gets a reply in each case, since it is waiting for one. A reply whose property is
// None says that the request was refused.
void AnswerSelectionRequest(const XSelectionRequestEvent &request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Old clients may leave the property out; the target's name then serves as the property.
    Atom property = request.property == None ? request.target : request.property;
    reply.property = None;
    if (s_selectionOwned && request.selection == s_clipboard) {
        if (request.target == s_targets) {
            // For format 32 Xlib expects an array of longs even where a long has 64 bits, and Atom
            // has that size.
            Atom targets[4] = {s_targets, s_utf8, XA_STRING, s_textPlain};
            XChangeProperty(s_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            (const unsigned char *)targets, 4);
            reply.property = property;
        } else if (request.target == s_utf8 || request.target == XA_STRING || request.target == s_textPlain) {
            XChangeProperty(s_display, request.requestor, property, request.target, 8, PropModeReplace,
                            (const unsigned char *)s_selectionText.data(), (int)s_selectionText.size());
            reply.property = property;
        }
    }
    XSendEvent(s_display, request.requestor, False, 0, (XEvent *)&reply);
    XFlush(s_display);
}

// ---- input method

void AppendUtf16(std::u16string *out, u32 c) {
    // Beyond the basic plane a character becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600,
    // which gives 0xD83D and 0xDE00. A lone surrogate or a value above 0x10FFFF becomes U+FFFD, so
    // the output is well-formed UTF-16.
    if (c >= 0x10000 && c <= 0x10FFFF) {
        c -= 0x10000;
        out->push_back((char16_t)(0xD800 + (c >> 10)));
        out->push_back((char16_t)(0xDC00 + (c & 0x3FF)));
    } else if (c < 0xD800 || (c >= 0xE000 && c < 0x10000)) {
        out->push_back((char16_t)c);
    } else {
        out->push_back(0xFFFD);
    }
}

// UTF-8 from the input method (its locale's text is UTF-8); a malformed sequence gives U+FFFD.
std::u32string DecodeUtf8(const char *s, size_t bytes) {
    std::u32string out;
    size_t i = 0;
    while (i < bytes) {
        // The lead byte gives the first bits and the number of bytes to follow. E2 82 AC starts
        // with 2 and needs two more: 2 becomes 0x82 and then 0x20AC.
        u8 b = (u8)s[i];
        u32 c, need;
        if (b < 0x80) {
            c = b;
            need = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            need = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            need = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            need = 3;
        } else {
            // A continuation byte without a lead, or a byte that cannot lead, costs one
            // replacement character and one byte.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= need && i + j < bytes && ((u8)s[i + j] & 0xC0) == 0x80; ++j)
            c = c << 6 | ((u8)s[i + j] & 0x3F);
        // The loop stopped early, at the end of the text or at a byte that continues nothing. Only
        // the bytes taken so far are skipped, so E2 82 41 gives U+FFFD and then 'A'. At least one
        // byte is consumed, which keeps the outer loop moving.
        if (j <= need) {
            out.push_back(0xFFFD);
            i += j;
            continue;
        }
        out.push_back(c);
        i += j;
    }
    return out;
}

// The characters of an XIMText (multi-byte in the input method's UTF-8 locale, or wide characters).
std::u32string TextOf(const XIMText *text) {
    std::u32string chars;
    if (!text) return chars;
    if (text->encoding_is_wchar) {
        if (text->string.wide_char) {
            for (unsigned short i = 0; i < text->length && text->string.wide_char[i]; ++i)
                chars.push_back((u32)text->string.wide_char[i]);
        }
    } else if (text->string.multi_byte) {
        chars = DecodeUtf8(text->string.multi_byte, strlen(text->string.multi_byte));
    }
    // The input method counts characters; never take more than it says it drew.
    if (chars.size() > text->length) chars.resize(text->length);
    return chars;
}

u32 FeedbackOf(XIMFeedback f) {
    u32 out = 0;
    if (f & XIMReverse) out |= PW_IME_FEEDBACK_REVERSE;
    if (f & XIMUnderline) out |= PW_IME_FEEDBACK_UNDERLINE;
    if (f & XIMHighlight) out |= PW_IME_FEEDBACK_HIGHLIGHT;
    return out;
}

// Callbacks carry the window's id as their data instead of a pointer to its XWin, so a callback
// for a window that has been erased finds null and not freed memory.
XWin *ImeWindowOf(XPointer clientData) {
    u32 id = (u32)(uintptr_t)clientData;
    for (auto &entry : s_windows) {
        if (entry.second.id == id) return &entry.second;
    }
    return nullptr;
}

// The sink's other functions are called at once; this queues its deliver function for the flush of
// the outbox. PwImeActivate and PwImeReset flush after they have released the window lock.
// s_imeSink must be set, which the callers test.
void QueueImeDelivery(u32 id) {
    PwDelivery d{(PwWindow)(uintptr_t)id, 0, 0, 0, false, {0, 0}, 0, {0, 0}};
    d.call = s_imeSink->deliver;
    (s_drainOut ? *s_drainOut : s_imeOut).push_back(d);
}

// Sends the whole composition each time, converted to UTF-16. A character that needs two units has
// its feedback repeated for both, and the caret moves along: with U+1F600 followed by 'a', caret 1
// becomes offset 2.
void ReportPreedit(XWin *x) {
    if (!s_imeSink) return;
    std::u16string text;
    std::vector<u32> feedback;
    u32 caret = 0;
    for (size_t i = 0; i < x->preedit.text.size(); ++i) {
        if (i == x->preedit.caret) caret = (u32)text.size();
        size_t before = text.size();
        AppendUtf16(&text, x->preedit.text[i]);
        feedback.insert(feedback.end(), text.size() - before, x->preedit.feedback[i]);
    }
    // A caret behind the last character is not met in the loop. This also gives 0 for an empty
    // composition.
    if (x->preedit.caret >= x->preedit.text.size()) caret = (u32)text.size();
    s_imeSink->draw((PwWindow)(uintptr_t)x->id, text.data(), feedback.data(), (u32)text.size(), caret);
    QueueImeDelivery(x->id);
}

// Begins with an empty composition, because the positions in the draws that follow count from
// there.
int PreeditStart(XIC, XPointer clientData, XPointer) {
    XWin *x = ImeWindowOf(clientData);
    if (!x) return -1;
    x->preedit = Preedit{};
    if (s_imeSink) {
        s_imeSink->start((PwWindow)(uintptr_t)x->id);
        QueueImeDelivery(x->id);
    }
    return -1; // no limit on the composition's length
}

// Ends the composition without any text of its own: what the user accepted comes separately,
// through HandleCommit.
void PreeditDone(XIC, XPointer clientData, XPointer) {
    XWin *x = ImeWindowOf(clientData);
    if (!x) return;
    x->preedit = Preedit{};
    if (s_imeSink) {
        s_imeSink->done((PwWindow)(uintptr_t)x->id);
        QueueImeDelivery(x->id);
    }
}

void PreeditDraw(XIC, XPointer clientData, XPointer callData) {
    XWin *x = ImeWindowOf(clientData);
    auto *draw = (XIMPreeditDrawCallbackStruct *)callData;
    if (!x || !draw) return;
    Preedit &p = x->preedit;
    // Positions come from the input method: keep them inside the composition.
    size_t size = p.text.size();
    // With five characters present, a change at 3 of length 9 is cut to length 2. Negative values
    // count as 0.
    size_t first = draw->chg_first < 0 ? 0 : std::min((size_t)draw->chg_first, size);
    size_t length = draw->chg_length < 0 ? 0 : std::min((size_t)draw->chg_length, size - first);
    const XIMText *text = draw->text;
    // The two kinds of string pointer share a union, so this one test covers wide text as well.
    if (text && !text->string.multi_byte && text->feedback) {
        // No string: only the look of the characters from chg_first changes.
        for (size_t i = 0; i < text->length && first + i < size; ++i)
            p.feedback[first + i] = FeedbackOf(text->feedback[i]);
        p.caret = draw->caret < 0 ? 0 : std::min((u32)draw->caret, (u32)size);
        ReportPreedit(x);
        return;
    }
    // A null text gives no characters, and the replacement below then simply deletes the range.
    std::u32string chars = TextOf(text);
    std::vector<u32> feedback(chars.size(), 0);
    if (draw->text && draw->text->feedback) {
        // TextOf has cut the characters to the length the input method stated, so this does not
        // read past its feedback array.
        for (size_t i = 0; i < chars.size(); ++i) feedback[i] = FeedbackOf(draw->text->feedback[i]);
    }
    // Text and feedback change over the same range to stay equally long: in "abc", replacing one
    // character at 1 by "XY" gives "aXYc" and four feedback entries.
    p.text.replace(first, length, chars);
    p.feedback.erase(p.feedback.begin() + (long)first, p.feedback.begin() + (long)(first + length));
    p.feedback.insert(p.feedback.begin() + (long)first, feedback.begin(), feedback.end());
    // Limited by the new length, so it has to follow the replacement.
    p.caret = draw->caret < 0 ? 0 : std::min((u32)draw->caret, (u32)p.text.size());
    ReportPreedit(x);
}

void PreeditCaret(XIC, XPointer clientData, XPointer callData) {
    XWin *x = ImeWindowOf(clientData);
    auto *caret = (XIMPreeditCaretCallbackStruct *)callData;
    if (!x || !caret) return;
    Preedit &p = x->preedit;
    u32 size = (u32)p.text.size();
    // The composition is treated as a single line, so line start and line end are its two ends.
    // Directions not listed leave the caret where it is.
    switch (caret->direction) {
    case XIMForwardChar: p.caret = p.caret < size ? p.caret + 1 : size; break;
    case XIMBackwardChar: p.caret = p.caret ? p.caret - 1 : 0; break;
    case XIMAbsolutePosition: p.caret = caret->position < 0 ? 0 : std::min((u32)caret->position, size); break;
    case XIMLineStart: p.caret = 0; break;
    case XIMLineEnd: p.caret = size; break;
    default: break;
    }
    // The position goes back to the input method through the same structure, so it learns where
    // the caret came to stand after the limits were applied.
    caret->position = (int)p.caret;
    ReportPreedit(x);
}

void ImDestroyed(XIM, XPointer, XPointer) {
    // The input method went away: its input contexts went with it.
    s_im = nullptr;
    // The contexts are forgotten, not destroyed, because their input method no longer exists.
    // s_imTried stays set, so OpenIm does not open another one on this connection.
    for (auto &entry : s_windows) {
        entry.second.ic = nullptr;
        entry.second.preedit = Preedit{};
        XSelectInput(s_display, entry.first, BASE_EVENTS);
    }
}

// Just the beginning of the name counts, so "ko_KR.UTF-8" matches "ko". The longer Chinese names
// come before plain "zh", which would match them too.
u32 LanguageOfLocale(const char *name) {
    if (!strncmp(name, "ko", 2)) return 0x0412;
    if (!strncmp(name, "ja", 2)) return 0x0411;
    if (!strncmp(name, "zh_TW", 5) || !strncmp(name, "zh_HK", 5) || !strncmp(name, "zh_MO", 5)) return 0x0404;
    if (!strncmp(name, "zh", 2)) return 0x0804;
    return 0x0409;
}

// Opens the input method the desktop names, in the locale the environment gives, once per display.
// The process's own character-type locale is left as it was: the input method keeps the one it was
// opened in.
bool OpenIm() {
    if (s_im) return true;
    if (s_imTried || !s_display) return false;
    s_imTried = true;
    const char *modifiers = getenv("XMODIFIERS");
    const char *at = modifiers ? strstr(modifiers, "@im=") : nullptr;
    // Without an "@im=" entry, or with an empty one or one that begins with "none", the desktop
    // names no input method and the locale is not touched.
    if (!at || !at[4] || !strncmp(at + 4, "none", 4)) return false;
    const char *current = setlocale(LC_CTYPE, nullptr);
    // Copied because the next setlocale call may overwrite the string that the previous one
    // returned.
    std::string old = current ? current : "C";
    const char *now = setlocale(LC_CTYPE, "");
    // The code set is read from the locale just set, so the old one may not be restored before
    // this. Other code sets are turned down because DecodeUtf8 reads the input method's text as
    // UTF-8.
    if (now && !strcmp(nl_langinfo(CODESET), "UTF-8") && XSupportsLocale() && XSetLocaleModifiers("")) {
        s_im = XOpenIM(s_display, nullptr, nullptr, nullptr);
        if (s_im) {
            s_imLanguage = LanguageOfLocale(now);
            // Without this callback s_im and the windows' contexts would be left pointing at freed
            // memory when the input method ends.
            XIMCallback destroy{nullptr, (XIMProc)ImDestroyed};
            XSetIMValues(s_im, XNDestroyCallback, &destroy, nullptr);
        }
    }
    // Runs on success and on failure alike, since the character-type locale belongs to the whole
    // process.
    setlocale(LC_CTYPE, old.c_str());
    return s_im != nullptr;
}

// Has to run while the X window and the input method still exist, so PwX11DestroyWindow and
// PwX11Close call it before they destroy either. Without a context it does nothing.
void DestroyIc(Window xid, XWin *x) {
    if (!x->ic) return;
    XUnsetICFocus(x->ic);
    XDestroyIC(x->ic);
    x->ic = nullptr;
    x->preedit = Preedit{};
    XSelectInput(s_display, xid, BASE_EVENTS);
}

// The window's input context: the composition drawn through callbacks when the input method offers
// that, else in the input method's own window.
bool CreateIc(Window xid, XWin *x) {
    // Needs an open s_im, so OpenIm has to succeed first. A second call keeps the existing context
    // and its composition.
    if (x->ic) return true;
    XIMStyles *styles = nullptr;
    if (XGetIMValues(s_im, XNQueryInputStyle, &styles, nullptr) || !styles) return false;
    XIMStyle style = 0;
    // The style with callbacks wins wherever it stands in the list; the plain one is taken while
    // nothing has been found yet.
    for (unsigned short i = 0; i < styles->count_styles; ++i) {
        XIMStyle candidate = styles->supported_styles[i];
        if (candidate == (XIMPreeditCallbacks | XIMStatusNothing)) style = candidate;
        if (!style && candidate == (XIMPreeditNothing | XIMStatusNothing)) style = candidate;
    }
    XFree(styles);
    if (!style) return false;
    XPointer data = (XPointer)(uintptr_t)x->id;
    if (style & XIMPreeditCallbacks) {
        XIMCallback start{data, (XIMProc)(void (*)())PreeditStart}, done{data, (XIMProc)PreeditDone},
            draw{data, (XIMProc)PreeditDraw}, caret{data, (XIMProc)PreeditCaret};
        XVaNestedList preedit =
            XVaCreateNestedList(0, XNPreeditStartCallback, &start, XNPreeditDoneCallback, &done,
                                XNPreeditDrawCallback, &draw, XNPreeditCaretCallback, &caret, nullptr);
        x->ic = XCreateIC(s_im, XNInputStyle, style, XNClientWindow, xid, XNFocusWindow, xid,
                          XNPreeditAttributes, preedit, nullptr);
        XFree(preedit);
    } else {
        x->ic = XCreateIC(s_im, XNInputStyle, style, XNClientWindow, xid, XNFocusWindow, xid, nullptr);
    }
    if (!x->ic) return false;
    // The input method may need events that the window does not ask for itself. Both sets are
    // selected together, as selecting the filter alone would silence the window's own input.
    long filter = 0;
    XGetICValues(x->ic, XNFilterEvents, &filter, nullptr);
    XSelectInput(s_display, xid, BASE_EVENTS | filter);
    XSetICFocus(x->ic);
    XFlush(s_display);
    return true;
}

// Text the input method committed: it arrives as a key press without a key code.
bool HandleCommit(XEvent &e, XWin *x) {
    // Real keys have codes from 8 up, so code 0 marks a commit. Once this test is passed the event
    // counts as handled, even if no text comes out of it.
    if (!x->ic || e.type != KeyPress || e.xkey.keycode != 0) return false;
    char buffer[512];
    std::vector<char> big;
    char *text = buffer;
    KeySym sym = NoSymbol;
    Status status = 0;
    // Most commits fit the buffer. On overflow the call returns the number of bytes needed, and
    // the same event is looked up again into a buffer of that size.
    int n = Xutf8LookupString(x->ic, &e.xkey, buffer, sizeof(buffer), &sym, &status);
    if (status == XBufferOverflow && n > 0) {
        big.resize((size_t)n);
        text = big.data();
        n = Xutf8LookupString(x->ic, &e.xkey, text, n, &sym, &status);
    }
    // Under any other status the buffer holds no committed text.
    if ((status == XLookupChars || status == XLookupBoth) && n > 0 && s_imeSink) {
        std::u16string utf16;
        for (u32 c : DecodeUtf8(text, (size_t)n)) AppendUtf16(&utf16, c);
        s_imeSink->commit((PwWindow)(uintptr_t)x->id, utf16.data(), (u32)utf16.size());
        QueueImeDelivery(x->id);
    }
    return true;
}

// Turns one X event into calls of the PwInject functions, which are given the outbox. Selection
// and keymap events come first because they do not belong to a window that RecOf knows, and the
// lookup below would discard them.
void HandleEvent(PwOutbox &out, XEvent &e) {
    PwState &st = PwGlobal();
    if (e.type == SelectionRequest) {
        AnswerSelectionRequest(e.xselectionrequest);
        return;
    }
    if (e.type == SelectionClear) {
        if (e.xselectionclear.selection == s_clipboard) s_selectionOwned = false;
        return;
    }
    if (e.type == MappingNotify) {
        XRefreshKeyboardMapping(&e.xmapping);
        if (e.xmapping.request == MappingKeyboard) LoadLayout();
        return;
    }
    PwWindowRec *w = RecOf(e.xany.window);
    if (!w) return;
    XWin *x = Lookup(e.xany.window);
    // Comes before the switch: a commit has key code 0, which ScanFromKeycode rejects, and its
    // text would be lost.
    if (HandleCommit(e, x)) return;
    switch (e.type) {
    case KeyPress:
    case KeyRelease: {
        u32 scan;
        bool extended;
        if (!ScanFromKeycode(e.xkey.keycode, &scan, &extended)) return;
        // PwInjectKeyLocked takes no window, so the focus has to be on this one before the key
        // goes in.
        if (st.focus != PwHandle(w)) PwInjectFocusLocked(out, w);
        // The lock states come from the event, since the user may have toggled them while another
        // program had the focus.
        st.keyToggle[PW_VK_CAPITAL] = (e.xkey.state & LockMask) ? 1 : 0;
        st.keyToggle[PW_VK_NUMLOCK] = (e.xkey.state & Mod2Mask) ? 1 : 0;
        char16_t chars[2] = {0, 0};
        if (e.type == KeyPress) {
            char buffer[8];
            KeySym sym = NoSymbol;
            int n = XLookupString(&e.xkey, buffer, sizeof(buffer), &sym, nullptr);
            bool dead;
            // A single byte is a Latin-1 character, or a control character when Ctrl is held.
            // Otherwise the key symbol is tried, which covers characters outside Latin-1; a dead
            // key types nothing by itself.
            if (n == 1) {
                chars[0] = (char16_t)(u8)buffer[0];
            } else if (sym != NoSymbol) {
                chars[0] = KeysymChar(sym, &dead);
                if (dead) chars[0] = 0;
            }
            // Xlib gives the Delete key the character 0x7F; here that key types none.
            if (chars[0] == 0x7F) chars[0] = 0;
        }
        PwInjectKeyLocked(out, scan, extended, e.type == KeyPress, (u32)e.xkey.time, chars);
        return;
    }
    case ButtonPress:
    case ButtonRelease: {
        u32 b = e.xbutton.button;
        bool down = e.type == ButtonPress;
        // The wheel arrives as buttons: each notch is a press of 4 (away from the user) or 5,
        // followed by a release that means nothing.
        if (b == 4 || b == 5) {
            if (down)
                PwInjectWheelLocked(out, w, b == 4 ? PW_WHEEL_DELTA : -PW_WHEEL_DELTA, e.xbutton.x,
                                    e.xbutton.y, (u32)e.xbutton.time);
            return;
        }
        // X button 1 becomes 0 and button 8 becomes 3; 4 to 7 are wheel directions and have no
        // place here. The test for 10 guards the index, so it must stand first in the condition
        // below.
        const int map[10] = {-1, 0, 1, 2, -1, -1, -1, -1, 3, 4};
        if (b >= 10 || map[b] < 0) return;
        PwInjectButtonLocked(out, w, (u32)map[b], down, e.xbutton.x, e.xbutton.y, (u32)e.xbutton.time);
        return;
    }
    case MotionNotify: PwInjectMotionLocked(out, w, e.xmotion.x, e.xmotion.y, (u32)e.xmotion.time); return;
    case LeaveNotify:
        // Grabs also produce leave events although the pointer has not moved out; those have
        // another mode.
        if (e.xcrossing.mode == NotifyNormal) PwInjectLeaveLocked(out, w);
        return;
    case FocusIn:
        // A keyboard grab, such as a window manager's shortcut, takes the focus for a moment and
        // gives it back, and is not reported as a change.
        if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab) return;
        if (x->ic) XSetICFocus(x->ic);
        PwInjectFocusLocked(out, w);
        return;
    case FocusOut: {
        if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab || e.xfocus.detail == NotifyInferior)
            return;
        if (x->ic) XUnsetICFocus(x->ic);
        // Focus passing to another of this process's windows is one change, not a deactivation.
        XEvent next;
        // The check does not wait: it finds a FocusIn that has already arrived and takes it from
        // the queue. If that event belongs to no window of ours, the focus counts as lost below.
        if (XCheckTypedEvent(s_display, FocusIn, &next)) {
            if (PwWindowRec *to = RecOf(next.xany.window)) {
                PwInjectFocusLocked(out, to);
                return;
            }
        }
        if (st.focus == PwHandle(w)) PwInjectFocusLocked(out, nullptr);
        return;
    }
    case ConfigureNotify: {
        // Once a window manager has put the window into a frame, the event's own position may be
        // relative to that frame. Translating the client origin gives the position on the screen.
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(s_display, e.xconfigure.window, s_root, 0, 0, &rx, &ry, &child);
        PwInjectConfigureLocked(out, w, rx, ry, e.xconfigure.width, e.xconfigure.height);
        return;
    }
    case Expose:
        // Exposed areas come as a series that counts down to 0. One present of the whole surface
        // at the end covers them all, so the single rectangles need not be collected.
        if (e.xexpose.count == 0) PwX11Present(w, 0, 0, w->width, w->height);
        return;
    case MapNotify:
        // Set before the present below, which would otherwise be dropped. That present shows what
        // was drawn while the window was not visible.
        x->mapped = true;
        if (x->pendingFocus) {
            x->pendingFocus = false;
            FocusNow(e.xany.window);
        }
        PwX11Present(w, 0, 0, w->width, w->height);
        return;
    case UnmapNotify: x->mapped = false; return;
    case ClientMessage:
        // The window manager asks for the window to close. Nothing is destroyed here; the request
        // goes in as input and the program decides.
        if (e.xclient.message_type == s_wmProtocols && (Atom)e.xclient.data.l[0] == s_wmDelete) {
            PwInjectCloseLocked(out, w);
        }
        return;
    default: return;
    }
}

} // namespace

bool PwX11Active() {
    return s_display != nullptr;
}

bool PwX11EnsureOpen() {
    if (s_display) return true;
    if (s_tried) return false;
    s_tried = true;
    const char *name = getenv("DISPLAY");
    if (!name || !*name) return false;
    // Has to precede the other Xlib calls. Being static it runs once per process, though the
    // connection may be closed and opened again.
    static bool threadsReady = XInitThreads() != 0;
    (void)threadsReady;
    s_display = XOpenDisplay(name);
    if (!s_display) return false;
    // Both handlers hold for the whole process, not for this connection alone.
    XSetErrorHandler(IgnoreErrors);
    XSetIOErrorHandler(DisplayLost);
    s_root = DefaultRootWindow(s_display);
    s_wmProtocols = XInternAtom(s_display, "WM_PROTOCOLS", False);
    s_wmDelete = XInternAtom(s_display, "WM_DELETE_WINDOW", False);
    s_clipboard = XInternAtom(s_display, "CLIPBOARD", False);
    s_utf8 = XInternAtom(s_display, "UTF8_STRING", False);
    s_targets = XInternAtom(s_display, "TARGETS", False);
    s_textPlain = XInternAtom(s_display, "text/plain;charset=utf-8", False);
    s_property = XInternAtom(s_display, "TARNHOLLOW_SELECTION", False);
    s_netWmName = XInternAtom(s_display, "_NET_WM_NAME", False);
    s_netActive = XInternAtom(s_display, "_NET_ACTIVE_WINDOW", False);
    s_incr = XInternAtom(s_display, "INCR", False);
    s_image = 0;
    Bool detectable;
    // Without this a held key sends a release and a press for each repeat. With it just the
    // presses repeat, so a release means that the key really came up.
    XkbSetDetectableAutoRepeat(s_display, True, &detectable);
    s_helper = XCreateSimpleWindow(s_display, s_root, 0, 0, 1, 1, 0, 0, 0);
    // The single zero bit serves as shape and as mask; a mask without set bits draws nothing,
    // which makes the cursor invisible.
    char empty[1] = {0};
    Pixmap blank = XCreateBitmapFromData(s_display, s_root, empty, 1, 1);
    XColor black{};
    s_invisible = XCreatePixmapCursor(s_display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(s_display, blank);
    LoadLayout();
    XFlush(s_display);
    return true;
}

// What lives on the connection goes before the connection, and the input contexts go before their
// input method. The resets below run even without a display, so that the next PwX11EnsureOpen
// starts anew.
void PwX11Close() {
    if (s_display) {
        for (auto &entry : s_windows) DestroyIc(entry.first, &entry.second);
        if (s_im) XCloseIM(s_im);
        XFreeCursor(s_display, s_invisible);
        if (s_image) XFreeCursor(s_display, s_image);
        s_image = 0;
        XDestroyWindow(s_display, s_helper);
        FreePresentImage();
        XCloseDisplay(s_display);
    }
    s_shmTried = s_shmUsable = false;
    s_display = nullptr;
    s_tried = false;
    s_windows.clear();
    s_selectionOwned = false;
    s_selectionText.clear();
    s_im = nullptr;
    s_imTried = false;
    s_imLanguage = 0;
    PwGlobal().layout = PwLayoutUs();
}

bool PwX11CreateWindow(PwWindowRec *w) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = BASE_EVENTS;
    attributes.background_pixel = BlackPixel(s_display, DefaultScreen(s_display));
    // The server rejects a window of width or height 0, so an empty window becomes one pixel wide
    // or high.
    Window xid = XCreateWindow(s_display, s_root, w->x, w->y, (unsigned)std::max(1, w->width),
                               (unsigned)std::max(1, w->height), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    if (!xid) return false;
    // Makes the window manager send a message when the user closes the window; without it the
    // manager may cut the whole connection.
    XSetWMProtocols(s_display, xid, &s_wmDelete, 1);
    XClassHint hint;
    hint.res_name = const_cast<char *>(w->className.c_str());
    hint.res_class = const_cast<char *>(w->className.c_str());
    XSetClassHint(s_display, xid, &hint);
    XSizeHints size{};
    // The position is marked as the user's choice too, since many window managers ignore one that
    // comes from the program alone.
    size.flags = PPosition | PSize | USPosition;
    size.x = w->x;
    size.y = w->y;
    size.width = w->width;
    size.height = w->height;
    XSetWMNormalHints(s_display, xid, &size);
    // The X window and its entry in s_windows have to be in place before PwX11SetTitle, which does
    // nothing while xid is 0.
    w->xid = xid;
    s_windows[xid] = XWin{w->id, false, false, nullptr, {}};
    PwX11SetTitle(w);
    // Earlier calls of PwX11UpdateCursor did not reach this window, so it takes over the current
    // cursor state here.
    if (PwGlobal().cursorCounter < 0)
        XDefineCursor(s_display, xid, s_invisible);
    else if (s_image)
        XDefineCursor(s_display, xid, s_image);
    if (w->visible) {
        XMapRaised(s_display, xid);
        // Mapping has merely been requested at this point; the MapNotify branch of HandleEvent
        // gives the focus once the window is there.
        s_windows[xid].pendingFocus = true;
    }
    XFlush(s_display);
    return true;
}

void PwX11DestroyWindow(PwWindowRec *w) {
    if (!s_display || !w->xid) return;
    if (XWin *x = Lookup(w->xid)) DestroyIc(w->xid, x);
    XDestroyWindow(s_display, w->xid);
    s_windows.erase(w->xid);
    // With 0 here, later calls for this record return early instead of naming a window that is
    // gone.
    w->xid = 0;
    XFlush(s_display);
}

void PwX11SetTitle(PwWindowRec *w) {
    if (!s_display || !w->xid) return;
    // The title is stored twice: in the old property, and as UTF-8 in the one that current window
    // managers read first.
    XStoreName(s_display, w->xid, w->title.c_str());
    XChangeProperty(s_display, w->xid, s_netWmName, s_utf8, 8, PropModeReplace,
                    (const unsigned char *)w->title.data(), (int)w->title.size());
    XFlush(s_display);
}

void PwX11Show(PwWindowRec *w, i32 command) {
    if (!s_display || !w->xid) return;
    if (command == PW_SHOW_HIDE) {
        XUnmapWindow(s_display, w->xid);
    } else if (command == PW_SHOW_MINIMIZE) {
        XIconifyWindow(s_display, w->xid, DefaultScreen(s_display));
    } else {
        XMapRaised(s_display, w->xid);
    }
    XFlush(s_display);
}

void PwX11Move(PwWindowRec *w) {
    if (!s_display || !w->xid) return;
    XMoveResizeWindow(s_display, w->xid, w->x, w->y, (unsigned)std::max(1, w->width),
                      (unsigned)std::max(1, w->height));
    XFlush(s_display);
}

namespace {

#ifdef TN_HAVE_XSHM
int NoteAttachError(Display *, XErrorEvent *) {
    s_attachFailed = true;
    return 0;
}

// An image in a segment the display server attaches too; false when the display offers none (a remote
// server refuses the attachment), and then never asked again on this connection.
bool MakeSharedImage(Visual *visual, int depth, int width, int height) {
    if (!s_shmTried) {
        s_shmTried = true;
        s_shmUsable = XShmQueryExtension(s_display);
    }
    // The test setting turns sharing off without marking the extension unusable, so it can be
    // allowed again on the same connection.
    if (!s_shmUsable || !s_shmAllowed) return false;
    PresentImage made;
    made.shared = true;
    made.width = width;
    made.height = height;
    made.image = XShmCreateImage(s_display, visual, (unsigned)depth, ZPixmap, nullptr, &made.segment,
                                 (unsigned)width, (unsigned)height);
    if (!made.image) return s_shmUsable = false;
    // Common way out once an image exists. It keeps XDestroyImage away from pointers it does not
    // own, and turns sharing off for this connection.
    auto drop = [&] {
        made.image->data = nullptr;
        made.image->obdata = nullptr;
        XDestroyImage(made.image);
        s_shmUsable = false;
        return false;
    };
    // The size comes from the image's own row length, which may include padding, and not from the
    // width.
    made.segment.shmid =
        shmget(IPC_PRIVATE, (size_t)made.image->bytes_per_line * made.image->height, IPC_CREAT | 0600);
    if (made.segment.shmid < 0) return drop();
    made.segment.shmaddr = (char *)shmat(made.segment.shmid, nullptr, 0);
    // shmat reports failure as -1, not as null. The segment is removed here because the removal
    // further down is not reached.
    if (made.segment.shmaddr == (char *)-1) {
        shmctl(made.segment.shmid, IPC_RMID, nullptr);
        return drop();
    }
    made.image->data = made.segment.shmaddr;
    made.segment.readOnly = False;
    s_attachFailed = false;
    // A refusal comes back as a protocol error, after XShmAttach has already returned success for
    // sending the request. XSync brings that error in while this handler is still installed.
    XErrorHandler previous = XSetErrorHandler(NoteAttachError);
    const Status attached = XShmAttach(s_display, &made.segment);
    XSync(s_display, False);
    XSetErrorHandler(previous);
    // Marked for removal now: the segment goes when both sides have detached, even if this process dies.
    shmctl(made.segment.shmid, IPC_RMID, nullptr);
    if (!attached || s_attachFailed) {
        shmdt(made.segment.shmaddr);
        return drop();
    }
    s_present = made;
    // The image finds its segment through this pointer: the kept record from now on.
    s_present.image->obdata = (char *)&s_present.segment;
    return true;
}
#endif

bool MakePlainImage(Visual *visual, int depth, int width, int height) {
    // XDestroyImage releases the pixels with free, so they must come from malloc. Four bytes per
    // pixel suffice for the depths that PwX11Present lets through.
    auto *data = (char *)malloc((size_t)width * (size_t)height * 4);
    if (!data) return false;
    XImage *image = XCreateImage(s_display, visual, (unsigned)depth, ZPixmap, 0, data, (unsigned)width,
                                 (unsigned)height, 32, 0);
    if (!image) {
        free(data);
        return false;
    }
    s_present = PresentImage{};
    s_present.image = image;
    s_present.width = width;
    s_present.height = height;
    return true;
}

} // namespace

u32 PwTestSharedPresents() {
    return s_sharedPresents;
}

bool PwTestCanSharePresents() {
#ifdef TN_HAVE_XSHM
    return true;
#else
    return false;
#endif
}

void PwTestAllowSharedPresents(bool allowed) {
    s_shmAllowed = allowed;
    // Drops the kept image, so that the next present makes one of the kind now allowed.
    if (s_display) FreePresentImage();
}

// Copies a rectangle of the window's surface into the top left corner of the kept image and sends
// it to the same place in the window. The rectangle is not clipped here, so the caller has to keep
// it inside the surface.
void PwX11Present(PwWindowRec *w, i32 x, i32 y, i32 width, i32 height) {
    if (!s_display || !w->xid || width <= 0 || height <= 0) return;
    XWin *xw = Lookup(w->xid);
    if (!xw || !xw->mapped) return;
    int screen = DefaultScreen(s_display);
    int depth = DefaultDepth(s_display, screen);
    if (depth != 24 && depth != 32) return;
    if (!s_present.image || s_present.width < width || s_present.height < height) {
        // Each dimension grows by itself: an image of 800 x 100 asked for 200 x 600 becomes 800 x
        // 600. Windows of different shapes that present in turn thus do not force a new image each
        // time.
        const int keepWidth = std::max(width, s_present.width),
                  keepHeight = std::max(height, s_present.height);
        FreePresentImage();
        Visual *visual = DefaultVisual(s_display, screen);
        bool made = false;
#ifdef TN_HAVE_XSHM
        made = MakeSharedImage(visual, depth, keepWidth, keepHeight);
#endif
        if (!made && !MakePlainImage(visual, depth, keepWidth, keepHeight)) return;
    }
    XImage *image = s_present.image;
    // Rows of the window's 24-bit blue, green, red pixels; the usual 32-bit layout of the display is
    // written as words, any other pixel by pixel.
    const bool words = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                       image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    // Rows of the surface are as long as the window is wide, whatever the width of the part
    // presented.
    const u32 stride = PwSurfaceStride(w->width);
    for (i32 row = 0; row < height; ++row) {
        const u8 *src = w->surface.data() + (size_t)(y + row) * stride + (size_t)x * 3;
        if (words) {
            // The image may be wider than this present, so its rows are found through its own row
            // length.
            u32 *out = (u32 *)(image->data + (size_t)row * image->bytes_per_line);
            // The bytes 0x10, 0x20, 0x30 (blue, green, red) become the word 0x00302010.
            for (i32 col = 0; col < width; ++col, src += 3)
                out[col] = (u32)src[2] << 16 | (u32)src[1] << 8 | src[0];
            continue;
        }
        for (i32 col = 0; col < width; ++col, src += 3)
            XPutPixel(image, col, row, ((unsigned long)src[2] << 16) | ((unsigned long)src[1] << 8) | src[0]);
    }
#ifdef TN_HAVE_XSHM
    if (s_present.shared) {
        XShmPutImage(s_display, w->xid, DefaultGC(s_display, screen), image, 0, 0, x, y, (unsigned)width,
                     (unsigned)height, False);
        // The server has read the pixels before the next present writes them.
        XSync(s_display, False);
        ++s_sharedPresents;
        return;
    }
#endif
    // Xlib copies the pixels into its request, so the image can be written again at once and a
    // flush is enough here.
    XPutImage(s_display, w->xid, DefaultGC(s_display, screen), image, 0, 0, x, y, (unsigned)width,
              (unsigned)height);
    XFlush(s_display);
}

void PwX11SetFocus(PwWindowRec *w) {
    if (!s_display || !w || !w->xid) return;
    XWin *x = Lookup(w->xid);
    if (!x) return;
    if (x->mapped) {
        FocusNow(w->xid);
    } else {
        // A later MapNotify carries the request out, for instance when the window is shown right
        // after this call.
        x->pendingFocus = true;
    }
}

void PwX11Capture(PwWindowRec *w) {
    if (!s_display) return;
    if (w && w->xid) {
        // The True lets the program's other windows still get their own pointer events during the
        // grab; events outside them go to the capturing window.
        XGrabPointer(s_display, w->xid, True,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                         LeaveWindowMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    } else {
        XUngrabPointer(s_display, CurrentTime);
    }
    XFlush(s_display);
}

void PwX11WarpPointer(i32 x, i32 y) {
    if (!s_display) return;
    // Warping onto the pointer's own position would only echo a motion event back.
    PwPoint now;
    if (PwX11QueryPointer(&now) && now.x == x && now.y == y) return;
    XWarpPointer(s_display, None, s_root, 0, 0, 0, 0, x, y);
    XFlush(s_display);
}

bool PwX11QueryPointer(PwPoint *point) {
    if (!s_display) return false;
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    // False also when the pointer is on another screen of the display, where the coordinates would
    // mean nothing here.
    if (!XQueryPointer(s_display, s_root, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    *point = {rx, ry};
    return true;
}

// A hidden cursor goes before the program's image, and the image goes before the system's arrow,
// which shows once the window defines no cursor of its own.
void PwX11UpdateCursor() {
    if (!s_display) return;
    bool hidden = PwGlobal().cursorCounter < 0;
    for (auto &entry : s_windows) {
        if (hidden) {
            XDefineCursor(s_display, entry.first, s_invisible);
        } else if (s_image) {
            XDefineCursor(s_display, entry.first, s_image);
        } else {
            XUndefineCursor(s_display, entry.first);
        }
    }
    XFlush(s_display);
}

void PwX11SetCursorImage(PwCursorRec *cursor) {
    if (!s_display) return;
    if (s_image) XFreeCursor(s_display, s_image);
    s_image = 0;
    if (cursor) {
        // The core protocol's cursors have two colours: light pixels show white, dark ones black.
        const u32 pitch = ((u32)cursor->width + 7) / 8;
        // Rows are padded to whole bytes, so a width of 17 takes 3 bytes. Both bitmaps start with
        // no bit set.
        std::vector<char> source((size_t)pitch * cursor->height), mask(source.size());
        for (i32 y = 0; y < cursor->height; ++y) {
            for (i32 x = 0; x < cursor->width; ++x) {
                const u32 c = cursor->argb[(size_t)y * cursor->width + x];
                const u32 light = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
                const char bit = (char)(1 << (x % 8)); // bitmaps from data are least significant bit first
                // The mask knows on and off alone, so a pixel with any alpha at all counts as
                // opaque.
                if (c >> 24) mask[(size_t)y * pitch + x / 8] |= bit;
                // Light means an average above 127: 0x808080 sums to 384 and shows white, 0x7F7F7F
                // sums to 381 and shows black.
                if (light > 3 * 127) source[(size_t)y * pitch + x / 8] |= bit;
            }
        }
        Pixmap s = XCreateBitmapFromData(s_display, s_root, source.data(), (unsigned)cursor->width,
                                         (unsigned)cursor->height);
        Pixmap m = XCreateBitmapFromData(s_display, s_root, mask.data(), (unsigned)cursor->width,
                                         (unsigned)cursor->height);
        XColor white{}, black{};
        white.red = white.green = white.blue = 0xFFFF;
        white.flags = black.flags = DoRed | DoGreen | DoBlue;
        s_image = XCreatePixmapCursor(s_display, s, m, &white, &black, (unsigned)std::max(0, cursor->hotX),
                                      (unsigned)std::max(0, cursor->hotY));
        XFreePixmap(s_display, s);
        XFreePixmap(s_display, m);
    }
    // The windows still show the old cursor until they are given the new one or none.
    PwX11UpdateCursor();
}

void PwX11SetOwner(PwWindowRec *w, PwWindowRec *owner) {
    if (!s_display || !w->xid) return;
    if (owner && owner->xid) {
        XSetTransientForHint(s_display, w->xid, owner->xid);
    } else {
        XDeleteProperty(s_display, w->xid, XA_WM_TRANSIENT_FOR);
    }
    XFlush(s_display);
}

void PwX11SetWindowState(PwWindowRec *w) {
    if (!s_display || !w->xid) return;
    const Atom state = XInternAtom(s_display, "_NET_WM_STATE", False);
    const Atom fullScreen = XInternAtom(s_display, "_NET_WM_STATE_FULLSCREEN", False);
    const Atom above = XInternAtom(s_display, "_NET_WM_STATE_ABOVE", False);
    XWin *x = Lookup(w->xid);
    if (x && x->mapped) {
        // A mapped window asks the window manager (remove 0, add 1).
        const Atom atoms[2] = {fullScreen, above};
        const bool on[2] = {w->fullScreen, w->topmost};
        for (u32 i = 0; i < 2; ++i) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w->xid;
            e.xclient.message_type = state;
            e.xclient.format = 32;
            e.xclient.data.l[0] = on[i] ? 1 : 0;
            e.xclient.data.l[1] = (long)atoms[i];
            e.xclient.data.l[3] = 1;
            // Sent to the root window with these masks because the window manager listens there;
            // the request names the window in its own field.
            XSendEvent(s_display, s_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        }
    } else {
        // An unmapped one carries the state it is to be mapped with.
        Atom atoms[2];
        int count = 0;
        if (w->fullScreen) atoms[count++] = fullScreen;
        if (w->topmost) atoms[count++] = above;
        // With neither state set the count is 0, and the empty list replaces whatever an earlier
        // call left.
        XChangeProperty(s_display, w->xid, state, XA_ATOM, 32, PropModeReplace, (unsigned char *)atoms,
                        count);
    }
    // Without a window manager nobody sizes the window: it is placed where the stand-in put it.
    XMoveResizeWindow(s_display, w->xid, w->x, w->y, (unsigned)std::max(1, w->width),
                      (unsigned)std::max(1, w->height));
    XFlush(s_display);
}

int PwX11Fd() {
    return s_display ? ConnectionNumber(s_display) : -1;
}

void PwX11Drain(PwOutbox &out) {
    if (!s_display) return;
    s_drainOut = &out;
    // Deliveries the input method caused outside a drain keep their place before the new ones.
    out.insert(out.end(), s_imeOut.begin(), s_imeOut.end());
    s_imeOut.clear();
    // XPending also sends waiting requests and reads what has arrived, without blocking;
    // XNextEvent then has an event at hand and returns at once.
    while (XPending(s_display)) {
        XEvent e;
        XNextEvent(s_display, &e);
        // The input method takes the keys it composes with and its own protocol's events.
        if (s_im && XFilterEvent(&e, None)) continue;
        HandleEvent(out, e);
    }
    s_drainOut = nullptr;
}

bool PwX11KeyHeld(u32 vk, bool *held) {
    if (!s_display) return false;
    PwState &st = PwGlobal();
    *held = false;
    // Mouse buttons are asked from the pointer state. Code 0x03 lies within the range but is
    // looked up among the keys.
    if (vk >= PW_VK_LBUTTON && vk <= PW_VK_XBUTTON2 && vk != 0x03) {
        Window root, child;
        int rx, ry, wx, wy;
        unsigned mask = 0;
        XQueryPointer(s_display, s_root, &root, &child, &rx, &ry, &wx, &wy, &mask);
        // The pointer state has no bits for the two extra buttons, so for them the state tracked
        // from the events answers.
        unsigned bit = vk == PW_VK_LBUTTON   ? Button1Mask
                       : vk == PW_VK_MBUTTON ? Button2Mask
                       : vk == PW_VK_RBUTTON ? Button3Mask
                                             : 0;
        *held = bit ? (mask & bit) != 0 : st.keyDown[vk] != 0;
        return true;
    }
    char keys[32];
    XQueryKeymap(s_display, keys);
    // The code of a numeric-pad key depends on Num Lock, so the keys are compared under its last
    // known state.
    bool numLock = st.keyToggle[PW_VK_NUMLOCK] != 0;
    for (u32 keycode = 8; keycode < 256; ++keycode) {
        // The server gives one bit per key code: key code 38 is bit 6 of byte 4.
        if (!(keys[keycode / 8] & (1 << (keycode % 8)))) continue;
        u32 scan;
        bool extended;
        if (!ScanFromKeycode(keycode, &scan, &extended)) continue;
        u32 keyVk = PwLayoutKeyVk(st.layout, scan, extended, numLock);
        // A key on one side of the keyboard answers to its own code as well as to the one the
        // layout gives: scan code 0x1D with the extended flag, the right Ctrl, also matches 0xA3.
        u32 sided = scan == 0x2A   ? 0xA0
                    : scan == 0x36 ? 0xA1
                    : scan == 0x1D ? (extended ? 0xA3 : 0xA2)
                    : scan == 0x38 ? (extended ? 0xA5 : 0xA4)
                                   : 0;
        if (keyVk == vk || (sided && sided == vk)) {
            *held = true;
            break;
        }
    }
    return true;
}

bool PwX11ScreenSize(i32 *width, i32 *height) {
    if (!s_display) return false;
    *width = DisplayWidth(s_display, DefaultScreen(s_display));
    *height = DisplayHeight(s_display, DefaultScreen(s_display));
    return true;
}

namespace {

// The class needs to begin with the prefix while the title has to be equal. Both strings of the
// class hint belong to the caller and are released before the result is judged.
bool Matches(Window xid, const char *classPrefix, const char *title) {
    XClassHint hint{};
    if (!XGetClassHint(s_display, xid, &hint)) return false;
    bool classOk = hint.res_class && strncmp(hint.res_class, classPrefix, strlen(classPrefix)) == 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (!classOk) return false;
    char *name = nullptr;
    bool titleOk = XFetchName(s_display, xid, &name) && name && strcmp(name, title) == 0;
    if (name) XFree(name);
    return titleOk;
}

Window Search(Window parent, const char *classPrefix, const char *title, int depth) {
    Window root, parentOut, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(s_display, parent, &root, &parentOut, &children, &count)) return 0;
    Window found = 0;
    // One level is checked completely before the search goes deeper, so a direct child wins over a
    // window inside a frame.
    for (unsigned i = 0; i < count && !found; ++i) {
        if (Matches(children[i], classPrefix, title)) found = children[i];
    }
    // Window managers put each client window inside a frame of their own.
    for (unsigned i = 0; i < count && !found && depth > 0; ++i)
        found = Search(children[i], classPrefix, title, depth - 1);
    if (children) XFree(children);
    return found;
}

} // namespace

bool PwX11FindWindow(const char *classPrefix, const char *title, bool activate) {
    if (!s_display) return false;
    Window found = Search(s_root, classPrefix, title, 1);
    if (!found) return false;
    if (activate) {
        XMapRaised(s_display, found);
        // The message asks the window manager to activate the window; the direct focus request
        // below also works where no window manager runs.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = found;
        e.xclient.message_type = s_netActive;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;
        XSendEvent(s_display, s_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSetInputFocus(s_display, found, RevertToParent, CurrentTime);
        XFlush(s_display);
    }
    return true;
}

bool PwX11SelectionOwn(const std::string &utf8) {
    if (!s_display) return false;
    s_selectionText = utf8;
    XSetSelectionOwner(s_display, s_clipboard, s_helper, CurrentTime);
    // The server may refuse the change of owner, so the result is taken from asking who the owner
    // is now.
    s_selectionOwned = XGetSelectionOwner(s_display, s_clipboard) == s_helper;
    XFlush(s_display);
    return s_selectionOwned;
}

bool PwX11SelectionRead(std::string *utf8, i32 timeoutMs) {
    if (!s_display) return false;
    // Our own text is returned directly. Asking the server would send the request back to this
    // process, where HandleEvent answers it, and the loop below does not call HandleEvent; the
    // wait would run to its timeout.
    if (s_selectionOwned && XGetSelectionOwner(s_display, s_clipboard) == s_helper) {
        *utf8 = s_selectionText;
        return true;
    }
    // Another program may have taken the selection although its SelectionClear is still waiting in
    // the queue.
    s_selectionOwned = false;
    if (XGetSelectionOwner(s_display, s_clipboard) == None) return false;
    // Removes what an earlier, late answer may have left, so that old text is not taken for the
    // new.
    XDeleteProperty(s_display, s_helper, s_property);
    XConvertSelection(s_display, s_clipboard, s_utf8, s_property, s_helper, CurrentTime);
    XFlush(s_display);
    u32 start = MonotonicMs();
    for (;;) {
        XEvent e;
        // Takes this one kind of event for the helper window and leaves the others in the queue
        // for PwX11Drain.
        if (XCheckTypedWindowEvent(s_display, s_helper, SelectionNotify, &e)) {
            if (e.xselection.property == None) return false;
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char *data = nullptr;
            // The length is counted in units of four bytes, so this limit asks for the whole
            // property without overflowing. The True deletes the property once it has been read.
            if (XGetWindowProperty(s_display, s_helper, s_property, 0, LONG_MAX / 4, True, AnyPropertyType,
                                   &type, &format, &items, &after, &data) != Success) {
                return false;
            }
            // An owner with a large text may announce that it will send it in pieces; that form is
            // not read and counts as failure.
            bool ok = data && format == 8 && type != s_incr;
            if (ok) utf8->assign((const char *)data, items);
            if (data) XFree(data);
            return ok;
        }
        // Computed anew on each round, because poll also wakes for events that are not the answer
        // and the total wait must stay within timeoutMs.
        i32 left = timeoutMs - (i32)(MonotonicMs() - start);
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(s_display), POLLIN, 0};
        poll(&fd, 1, left);
    }
}

bool PwSelectionAvailable() {
    auto lock = PwLock();
    return s_display != nullptr;
}

bool PwSelectionOwn(const char *utf8, u32 bytes) {
    std::string text(utf8, bytes);
    auto lock = PwLock();
    return PwX11SelectionOwn(text);
}

bool PwSelectionRead(PwSelectionTextProc proc, void *context, i32 timeoutMs) {
    std::string text;
    {
        auto lock = PwLock();
        if (!PwX11SelectionRead(&text, timeoutMs)) return false;
    }
    // Called after the lock has been released, so proc may itself use functions that take it. The
    // text is valid during the call alone.
    proc(context, text.data(), (u32)text.size());
    return true;
}

// A record without an X window counts as mapped, so that nobody waits for a display that will not
// show it.
bool PwX11IsMapped(PwWindowRec *w) {
    auto it = w->xid ? s_windows.find(w->xid) : s_windows.end();
    return it == s_windows.end() || it->second.mapped;
}

void PwImeSetSink(const PwImeSink *sink) {
    auto lock = PwLock();
    // The pointer is kept, not the structure, so the sink has to outlive its use. Null stops the
    // reports.
    s_imeSink = sink;
}

// Turns the input method on or off for one window. True means that the window now has an input
// context; turning it off returns false, as does a desktop without an input method.
bool PwImeActivate(PwWindow window, bool on) {
    PwOutbox out;
    bool active = false;
    {
        auto lock = PwLock();
        PwWindowRec *w = PwFind(window);
        XWin *x = w && w->xid && s_display ? Lookup(w->xid) : nullptr;
        if (x) {
            if (!on) {
                DestroyIc(w->xid, x);
            } else if (OpenIm()) {
                active = CreateIc(w->xid, x);
            }
            XFlush(s_display);
        }
        // Taken under the lock and flushed after it, so the deliveries run without the lock held.
        out.swap(s_imeOut);
    }
    PwFlush(out);
    return active;
}

void PwImeReset(PwWindow window, bool commit) {
    PwOutbox out;
    {
        auto lock = PwLock();
        PwWindowRec *w = PwFind(window);
        XWin *x = w && w->xid && s_display ? Lookup(w->xid) : nullptr;
        if (x && x->ic) {
            // The input method answers with what it had composed: committed or dropped as asked.
            char *left = Xutf8ResetIC(x->ic);
            // The reset may have run the callbacks already and emptied the composition; the sink
            // is then not told a second time.
            bool had = !x->preedit.text.empty();
            if (had) {
                x->preedit = Preedit{};
                ReportPreedit(x);
            }
            // Comes after the empty composition has been reported, so the sink sees the composed
            // text vanish before the committed text arrives. There may be nothing left to commit,
            // as null or as an empty string.
            if (commit && left && *left && s_imeSink) {
                std::u16string utf16;
                for (u32 c : DecodeUtf8(left, strlen(left))) AppendUtf16(&utf16, c);
                s_imeSink->commit(window, utf16.data(), (u32)utf16.size());
                QueueImeDelivery(x->id);
            }
            if (left) XFree(left);
            XFlush(s_display);
        }
        out.swap(s_imeOut);
    }
    PwFlush(out);
}

u32 PwImeLanguage() {
    auto lock = PwLock();
    return s_im ? s_imLanguage : 0;
}
