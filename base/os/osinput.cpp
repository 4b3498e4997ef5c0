/*
 * Turns the raw messages of the game window into input records that do not depend on the keyboard
 * layout. OsInputPumpWindows dispatches one message, the window procedure appends it to a byte
 * buffer, OsInputGetNext walks that buffer and OsInputTranslate makes at most one record from each
 * entry. OsInputCompact drops old entries once per frame and shifts the stored offsets with them.
 * Translation also carries state from one message to the next (held buttons, leave tracking,
 * relative motion), so entries have to be translated in arrival order. Key codes come from one
 * table kept in two sorted copies. The input-method layer and the graphics device join in through
 * two seams, whose defaults let messages pass.
 */
#include "base/os/osinput.h"

#include "base/core/assert.h"
#include "base/os/osutil.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"

#include <cmath>
#include <cstring>

namespace {

// Zero cannot mean "no close", because a close message may be the first record, at offset 0.
constexpr u32 CLOSE_MARK_NONE = 0xFFFFFFFF;

// Raw messages in arrival order. The window procedure appends, the event layer reads and the graphics
// back end compacts, all on the thread that owns the game window: no lock.
struct RawBuffer {
    TArray<u8> bytes{4096};
    // Byte offset of the last queued close record; it has to be shifted whenever bytes are removed
    // in front of it.
    u32 closeMark = CLOSE_MARK_NONE;
    // Byte offset of the next record to translate; moves on by whole records.
    u32 readIndex = 0;
    // Set by the first Append and kept by ResetBuffer; 0 means nothing was ever queued.
    u32 recordSize = 0;
    // End of the buffer at the last two compactions, measured from the present start of the
    // buffer.
    u32 saved[2] = {0, 0};
    // Index of the slot in saved that the latest compaction used; flips each time.
    u32 toggle = 0;
};
RawBuffer s_raw;

u32 s_heldButtons; // buttons held as translation saw them; decides capture
// True from the first mouse move until the leave message, so the leave notice is requested once
// per visit.
bool s_trackingLeave;
// While set, mouse moves are reported as distances from s_basis instead of client positions.
bool s_relative;
// Screen position to which OsInputShowCursor returns the pointer.
PwPoint s_savedCursor;
// Screen point to which the pointer is put back after each relative move.
PwPoint s_basis;

struct KeyEntry {
    u32 key; // the sort key: the virtual key in one copy, the key code in the other
    u32 value;
};
// Virtual key to key code; each virtual key occurs once.
TFArray<KeyEntry> s_byVk;
// Key code to virtual key; codes such as 92 occur twice, and the order among equals matters (see
// SortByKey).
TFArray<KeyEntry> s_byKey;
bool s_tablesBuilt;

PwLayout s_usLayout;

void Append(const void *record, u32 size) {
    ASSERT(size);
    // The reader steps through the buffer by this one size, so records of different sizes cannot
    // be mixed.
    ASSERTMSG(!s_raw.recordSize || (size == s_raw.recordSize), "!m_size || (size == m_size)");
    s_raw.recordSize = size;
    s_raw.bytes.AddCount((const u8 *)record, size);
}

// Called when all records have been read. The saved marks must go too: a mark left at 96, say,
// would make a later compaction throw away up to 96 bytes of fresh, unread records.
void ResetBuffer() {
    s_raw.bytes.SetCount(0);
    s_raw.closeMark = CLOSE_MARK_NONE;
    s_raw.readIndex = 0;
    s_raw.saved[0] = s_raw.saved[1] = 0;
}

void AddKey(TArray<KeyEntry> &table, u32 vk, u32 key) {
    table.Add({vk, key});
}

// The key table: {virtual key, key code}.
void FillKeyTable(TArray<KeyEntry> &t) {
    AddKey(t, PW_VK_MENU, 0);
    AddKey(t, PW_VK_CONTROL, 1);
    AddKey(t, PW_VK_SHIFT, 2);
    AddKey(t, PW_VK_OEM_7, 3);
    AddKey(t, PW_VK_OEM_5, 4);
    AddKey(t, PW_VK_CAPITAL, 5);
    AddKey(t, PW_VK_OEM_COMMA, 6);
    AddKey(t, PW_VK_OEM_MINUS, 7);
    AddKey(t, PW_VK_OEM_PLUS, 8);
    AddKey(t, PW_VK_ESCAPE, 9);
    AddKey(t, PW_VK_OEM_4, 10);
    AddKey(t, PW_VK_NUMLOCK | VK_EXTENDED, 11);
    AddKey(t, PW_VK_OEM_PERIOD, 12);
    AddKey(t, PW_VK_OEM_6, 13);
    AddKey(t, PW_VK_OEM_1, 14);
    AddKey(t, PW_VK_OEM_2, 15);
    // Code 16 is left out on purpose: Print Screen is recognised in TranslateKey before the table
    // is consulted.
    AddKey(t, PW_VK_OEM_3, 17);
    AddKey(t, PW_VK_BACK, 18);
    AddKey(t, PW_VK_DELETE | VK_EXTENDED, 19);
    AddKey(t, PW_VK_RETURN, 20);
    AddKey(t, PW_VK_SPACE, 21);
    AddKey(t, PW_VK_TAB, 22);
    AddKey(t, PW_VK_END | VK_EXTENDED, 23);
    AddKey(t, PW_VK_HOME | VK_EXTENDED, 24);
    AddKey(t, PW_VK_INSERT | VK_EXTENDED, 25);
    AddKey(t, PW_VK_NEXT | VK_EXTENDED, 26);
    AddKey(t, PW_VK_PRIOR | VK_EXTENDED, 27);
    AddKey(t, PW_VK_DOWN | VK_EXTENDED, 28);
    AddKey(t, PW_VK_LEFT | VK_EXTENDED, 29);
    AddKey(t, PW_VK_RIGHT | VK_EXTENDED, 30);
    AddKey(t, PW_VK_UP | VK_EXTENDED, 31);
    // F1 to F12 become 32 to 43, so F4 is 35, the number TranslateKey tests for.
    for (u32 i = 0; i < 12; ++i) AddKey(t, PW_VK_F1 + i, 32 + i);
    // Digits and letters keep their ASCII values as key codes: '0' is 48 and 'A' is 65.
    for (u32 i = 0; i < 10; ++i) AddKey(t, '0' + i, 48 + i);
    for (u32 i = 0; i < 26; ++i) AddKey(t, 'A' + i, 65 + i);
    AddKey(t, PW_VK_ADD, 91);
    AddKey(t, PW_VK_DECIMAL, 92);
    // Delete without the extended bit is the numeric pad's decimal key with Num Lock off, hence
    // the same code as PW_VK_DECIMAL. The separate Delete key has the bit and is code 19.
    AddKey(t, PW_VK_DELETE, 92);
    AddKey(t, PW_VK_DIVIDE, 93);
    // The pad's divide key shares its scan code with the main slash key. TranslateKey therefore
    // arrives at PW_VK_OEM_2 plus the extended bit, which must give the same code as PW_VK_DIVIDE.
    AddKey(t, PW_VK_OEM_2 | VK_EXTENDED, 93);
    AddKey(t, PW_VK_MULTIPLY, 94);
    // The numeric pad's digits, and the same keys with Num Lock off.
    const u32 padNavigation[10] = {PW_VK_INSERT, PW_VK_END,   PW_VK_DOWN, PW_VK_NEXT, PW_VK_LEFT,
                                   PW_VK_CLEAR,  PW_VK_RIGHT, PW_VK_HOME, PW_VK_UP,   PW_VK_PRIOR};
    // Both names of a pad key get one code: PW_VK_NUMPAD7 and the plain PW_VK_HOME are both 95 + 7
    // = 102. The numeric name is added first, which makes it the one found when looking up by
    // code.
    for (u32 i = 0; i < 10; ++i) {
        AddKey(t, PW_VK_NUMPAD0 + i, 95 + i);
        AddKey(t, padNavigation[i], 95 + i);
    }
    AddKey(t, PW_VK_RETURN | VK_EXTENDED, 105);
    AddKey(t, PW_VK_SUBTRACT, 106);
    AddKey(t, PW_VK_KANA, 112);
    AddKey(t, PW_VK_KANJI, 113);
    AddKey(t, PW_VK_MENU | VK_EXTENDED, 114);
    AddKey(t, PW_VK_CONTROL | VK_EXTENDED, 115);
}

// Equal keys keep their order because only strictly greater entries are moved. LowerBound then
// finds the entry added first: code 92 leads back to PW_VK_DECIMAL, not to PW_VK_DELETE.
void SortByKey(TFArray<KeyEntry> &t) {
    // Insertion sort: 111 entries, once.
    for (u32 i = 1; i < t.Count(); ++i) {
        KeyEntry e = t[i];
        u32 j = i;
        for (; j > 0 && t[j - 1].key > e.key; --j) t[j] = t[j - 1];
        t[j] = e;
    }
}

// Covers a lookup made before the initialiser at the end of this file has run.
void EnsureTables() {
    if (!s_tablesBuilt) OsInputBuildKeyTables();
}

// The first entry whose key is not below `key`.
const KeyEntry *LowerBound(const TFArray<KeyEntry> &t, u32 key) {
    // Entries before lo are below key and entries from hi on are not; the range halves until both
    // meet.
    u32 lo = 0, hi = t.Count();
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (t[mid].key < key) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // Only an exact match counts. lo equals Count() when every key is smaller, so the bound is
    // tested before the entry is read.
    return lo < t.Count() && t[lo].key == key ? &t[lo] : nullptr;
}

PwLayout UsLayout() {
    // Loaded on first use and kept; a load that gives null is tried again at the next call.
    if (!s_usLayout) s_usLayout = PwLoadKeyboardLayout("00000409");
    return s_usLayout;
}

int TranslateKey(const OsInputRawRecord &r, OsInputMsg *msg) {
    // The input method has already taken this key press, and its text arrives by other messages.
    if (r.wParam == PW_VK_PROCESSKEY) return 0;
    bool down = r.message == PW_MSG_KEYDOWN || r.message == PW_MSG_SYSKEYDOWN;
    u32 key;
    if (r.wParam == PW_VK_SNAPSHOT) {
        key = KEY_PRINT_SCREEN;
    } else {
        // The physical key, whatever the user's layout: its scan code read through the US layout.
        u32 vKey = PwMapVirtualKey((r.lParam >> 16) & 0xFF, PW_MAP_VSC_TO_VK, UsLayout());
        ASSERTMSG(!(vKey & VK_EXTENDED), "!(vKey & VK_EXTENDED)");
        // The scan code alone does not tell right Control from left or the pad's Enter from the
        // main one; the message's extended bit does.
        if (r.lParam & PW_KEY_EXTENDED) vKey |= VK_EXTENDED;
        key = OsInputKeyFromVirtualKey(vKey);
    }
    // Alt+Enter and Alt+F4 belong to the window manager's side of the game.
    if (r.message == PW_MSG_SYSKEYDOWN && (key == 20 || key == 35)) return 0;
    msg->type = down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP;
    msg->value = key;
    msg->flag = (r.lParam & PW_KEY_WAS_DOWN) ? OS_INPUT_FLAG_REPEAT : 0;
    return 1;
}

int TranslateButton(const OsInputRawRecord &r, OsInputMsg *msg, i32 x, i32 y) {
    u32 button, kind; // kind 0 down, 1 up, 2 double click
    switch (r.message) {
    case PW_MSG_LBUTTONDOWN: button = 0, kind = 0; break;
    case PW_MSG_LBUTTONUP: button = 0, kind = 1; break;
    case PW_MSG_LBUTTONDBLCLK: button = 0, kind = 2; break;
    case PW_MSG_MBUTTONDOWN: button = 1, kind = 0; break;
    case PW_MSG_MBUTTONUP: button = 1, kind = 1; break;
    case PW_MSG_MBUTTONDBLCLK: button = 1, kind = 2; break;
    case PW_MSG_RBUTTONDOWN: button = 2, kind = 0; break;
    case PW_MSG_RBUTTONUP: button = 2, kind = 1; break;
    case PW_MSG_RBUTTONDBLCLK: button = 2, kind = 2; break;
    default:
        // The two extra buttons share their messages; the high word of wParam tells which one it
        // was.
        button = ((r.wParam >> 16) & 0xFFFF) == PW_XBUTTON1 ? 3 : 4;
        kind = r.message == PW_MSG_XBUTTONDOWN ? 0 : r.message == PW_MSG_XBUTTONUP ? 1 : 2;
        break;
    }
    if (kind != 1) {
        // The first button held takes the mouse capture, so that its release is seen even outside
        // the window. Left then right down gives the mask 1, then 5; left up leaves 4 and keeps
        // the capture, right up leaves 0 and ends it.
        if (!s_heldButtons) PwSetCapture(r.window);
        s_heldButtons |= 1u << button;
        msg->type = OS_INPUT_BUTTON_DOWN;
        msg->flag = kind == 2 ? OS_INPUT_FLAG_DOUBLE_CLICK : 0;
    } else {
        // Clear the bit before releasing the capture: the capture-changed message that follows
        // then finds no button held and is not reported as a lost capture.
        s_heldButtons &= ~(1u << button);
        if (!s_heldButtons) PwReleaseCapture();
        msg->type = OS_INPUT_BUTTON_UP;
        msg->flag = 0;
    }
    msg->x = x;
    msg->y = y;
    msg->value = button;
    return 1;
}

// Defaults of the seams below.
int ImeFilterNone(OsInputRawRecord *) {
    return 0;
}
int ImeTranslateNone(const OsInputRawRecord *, OsInputMsg *) {
    return 0;
}
// Leaves the swallow flag at the caller's 0, so the pump dispatches the message.
int ImeGetMessagePlain(PwMsg *msg, int *) {
    return PwGetMessage(msg);
}
int ImePeekMessagePlain(PwMsg *msg) {
    return PwPeekMessage(msg, false);
}
void ImeFocusNothing(PwWindow) {}
void ImeSetTextNothing(const wchar *, u32) {}
u32 ImeSetSelectionNothing(u32, u32, u32 end) {
    return end;
}
void ImeSetCaretRectNothing(i32, i32, i32, i32) {}

bool GameWindowTakeNothing(PwWindow, u32, uintptr_t, intptr_t, intptr_t *) {
    return false;
}
bool GameWindowNotHidden(PwWindow) {
    return false;
}

} // namespace

// Constant initialisation puts the defaults in place before any run-time initialiser, so a layer
// may register at any point of start-up.
constinit TSeam<OsInputImeProcs> g_osInputImeSeam{
    {ImeFilterNone, ImeTranslateNone, ImeTranslateNone, ImeGetMessagePlain, ImePeekMessagePlain,
     ImeFocusNothing, ImeFocusNothing, ImeSetTextNothing, ImeSetSelectionNothing, ImeSetCaretRectNothing}};
constinit TSeam<OsInputGameWindowProcs> g_osInputGameWindowSeam{{GameWindowTakeNothing, GameWindowNotHidden}};

void OsInputBuildKeyTables() {
    TArray<KeyEntry> table(128);
    FillKeyTable(table);
    // A new line in FillKeyTable needs this number raised as well.
    ASSERT(table.Count() == 111);
    s_byVk.Copy(table.Ptr(), table.Count());
    SortByKey(s_byVk);
    s_byKey.SetCount(table.Count(), 0);
    // The same pairs with their members swapped, in table order, which the sort keeps for equal
    // codes.
    for (u32 i = 0; i < table.Count(); ++i) s_byKey.Add({table[i].value, table[i].key});
    SortByKey(s_byKey);
    s_tablesBuilt = true;
}

u32 OsInputKeyFromVirtualKey(u32 vk) {
    EnsureTables();
    const KeyEntry *entry = LowerBound(s_byVk, vk);
    return entry ? entry->value : KEY_UNKNOWN;
}

int OsInputQueueMessage(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam) {
    OsInputRawRecord record{window, message, (u32)wParam, (u32)lParam, nullptr};
    // The filter gets a writable record and runs before it is stored, so changes it makes are what
    // translation later sees.
    int consumed = g_osInputImeSeam.Get()->filterMessage(&record);
    // Taken after the filter, which may itself queue records; taken earlier, the close mark could
    // point at one of those.
    u32 at = s_raw.bytes.Count();
    Append(&record, sizeof(record));
    if (message == PW_MSG_CLOSE) s_raw.closeMark = at;
    return consumed;
}

intptr_t OsInputGameWindowProc(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam) {
    const OsInputGameWindowProcs *device = g_osInputGameWindowSeam.Get();
    intptr_t result = 0;
    // The device call stands first so that it also runs for a close. Counting the close as taken
    // keeps it from the default handling, and the window lives on until the input buffer has dealt
    // with it.
    bool taken = device->handleMessage(window, message, wParam, lParam, &result) || message == PW_MSG_CLOSE;
    // Asked after the device has acted, since its action may hide or show the window. A hidden
    // window's messages are not queued at all.
    bool consumed = !device->isHidden(window) && OsInputQueueMessage(window, message, wParam, lParam);
    if (taken || consumed) return result;
    return PwDefWindowProc(window, message, wParam, lParam);
}

void OsInputQueueRecord(const OsInputRawRecord *record) {
    Append(record, sizeof(*record));
}

void OsInputCompact(PwWindow window) {
    s_raw.toggle ^= 1;
    u32 &slot = s_raw.saved[s_raw.toggle];
    // The slot used now was written two compactions ago. Example with nothing read: the buffer
    // ends at 64 in frame 1 and at 96 in frame 2; frame 3 finds 64 in its slot and drops those 64
    // bytes, while the 32 from frame 2 stay.
    u32 c = s_raw.readIndex > slot ? s_raw.readIndex : slot;
    slot = s_raw.bytes.Count();
    if (!c) return;
    if (c > s_raw.bytes.Count()) c = s_raw.bytes.Count();
    u32 rest = s_raw.bytes.Count() - c;
    if (rest) s_raw.bytes.Move(0, c, rest);
    s_raw.bytes.Truncate(rest);
    // Only noted here and acted on at the end: destroying the window may call the window
    // procedure, which appends to this buffer, so all offsets must be consistent first.
    bool closeRemoved = false;
    if (s_raw.closeMark != CLOSE_MARK_NONE) {
        if (s_raw.closeMark <= c) {
            s_raw.closeMark = CLOSE_MARK_NONE;
            closeRemoved = true;
        } else {
            s_raw.closeMark -= c;
        }
    }
    // Offsets count from the start of the buffer, so each moves down by the bytes removed and
    // stops at 0.
    s_raw.readIndex = s_raw.readIndex <= c ? 0 : s_raw.readIndex - c;
    for (u32 &saved : s_raw.saved) saved = saved <= c ? 0 : saved - c;
    if (closeRemoved) PwDestroyWindow(window);
}

int OsInputPumpWindows(int *quit) {
    PwMsg msg;
    const OsInputImeProcs *ime = g_osInputImeSeam.Get();
    // Looking first keeps getMessage from waiting when the queue is empty. In that case *quit is
    // left untouched.
    if (!ime->peekMessage(&msg)) return 0;
    int swallow = 0;
    int result = ime->getMessage(&msg, &swallow);
    if (quit) *quit = result == 0;
    // A message taken by the input method is not dispatched but still counts as a step, so the
    // caller keeps pumping.
    if (swallow) return 1;
    // Window procedures and drivers may change the x87 precision; the game relies on its own setting.
    u32 precision = OsFpuGetPrecision();
    PwTranslateMessage(&msg);
    PwDispatchMessage(&msg);
    OsFpuSetPrecision(precision);
    return 1;
}

int OsInputGetNext(OsInputMsg *msg) {
    ASSERTMSG(msg, "osMsg");
    // Entries that translate to nothing are passed over here, so a result of 0 means the buffer is
    // used up. The test of recordSize also keeps the loop from running on a step of zero.
    while (s_raw.recordSize && s_raw.readIndex + s_raw.recordSize <= s_raw.bytes.Count()) {
        // Translating may append (capture changes reach the window procedure): work on a copy.
        OsInputRawRecord record;
        memcpy(&record, s_raw.bytes.Ptr() + s_raw.readIndex, sizeof(record));
        s_raw.readIndex += s_raw.recordSize;
        if (OsInputTranslate(&record, msg)) return 1;
    }
    if (s_raw.readIndex >= s_raw.bytes.Count()) ResetBuffer();
    return 0;
}

int OsInputTranslate(const OsInputRawRecord *record, OsInputMsg *msg) {
    const OsInputRawRecord &r = *record;
    // Fields a message does not set are 0. Type 0 is a valid type (OS_INPUT_CHAR), so callers must
    // go by the return value, not by the type.
    memset(msg, 0, sizeof(*msg));
    // Both halves are signed: with the mouse captured, a point 10 pixels left of the client area
    // arrives as 0xFFF6 and must become -10.
    i32 x = (i16)(r.lParam & 0xFFFF);
    i32 y = (i16)(r.lParam >> 16);
    switch (r.message) {
    case PW_MSG_KEYDOWN:
    case PW_MSG_SYSKEYDOWN:
    case PW_MSG_KEYUP:
    case PW_MSG_SYSKEYUP: return TranslateKey(r, msg);
    case PW_MSG_CHAR:
    case OS_INPUT_MSG_IME_CHAR: {
        u32 c = r.wParam & 0xFFFF;
        // Control characters such as Enter, Tab and Backspace are left to the key records, which
        // report them already.
        if (c < 32 || c == 127) return 0;
        msg->type = r.message == PW_MSG_CHAR ? OS_INPUT_CHAR : OS_INPUT_IME_CHAR;
        msg->value = c;
        msg->flag = (r.lParam & PW_KEY_WAS_DOWN) ? OS_INPUT_FLAG_REPEAT : 0;
        return 1;
    }
    case PW_MSG_LBUTTONDOWN:
    case PW_MSG_LBUTTONUP:
    case PW_MSG_LBUTTONDBLCLK:
    case PW_MSG_RBUTTONDOWN:
    case PW_MSG_RBUTTONUP:
    case PW_MSG_RBUTTONDBLCLK:
    case PW_MSG_MBUTTONDOWN:
    case PW_MSG_MBUTTONUP:
    case PW_MSG_MBUTTONDBLCLK:
    case PW_MSG_XBUTTONDOWN:
    case PW_MSG_XBUTTONUP:
    case PW_MSG_XBUTTONDBLCLK: return TranslateButton(r, msg, x, y);
    case PW_MSG_MOUSEMOVE:
        if (!s_trackingLeave) {
            PwTrackMouseLeave(r.window);
            s_trackingLeave = true;
        }
        msg->type = OS_INPUT_MOUSE_MOVE;
        if (s_relative) {
            PwPoint screen{x, y};
            PwClientToScreen(r.window, &screen);
            msg->x = screen.x - s_basis.x;
            msg->y = screen.y - s_basis.y;
            // Back to the base point, so that the next distance starts from there. With the base
            // at 400, 300 a move to 412, 295 gives 12, -5. If the pointer cannot be put back the
            // record is dropped, as the next one would contain the same distance again.
            if (!PwSetCursorPos(s_basis.x, s_basis.y)) return 0;
        } else {
            msg->x = x;
            msg->y = y;
        }
        return 1;
    case PW_MSG_MOUSELEAVE:
        s_trackingLeave = false;
        msg->type = OS_INPUT_MOUSE_LEAVE;
        return 1;
    case PW_MSG_CAPTURECHANGED:
        // No button held means the capture was given up by TranslateButton itself. Otherwise
        // another window took it, the releases may never arrive here, and all buttons count as up.
        if (!s_heldButtons) return 0;
        s_heldButtons = 0;
        msg->type = OS_INPUT_CAPTURE_LOST;
        return 1;
    case PW_MSG_MOUSEWHEEL: {
        PwPoint point{x, y};
        // Wheel messages carry screen coordinates, unlike the other mouse messages.
        if (!PwScreenToClient(r.window, &point)) return 0;
        msg->type = OS_INPUT_WHEEL;
        msg->x = point.x;
        msg->y = point.y;
        // The high word is a signed step: 0xFF88 becomes -120, stored as 0xFFFFFF88; the receiver
        // has to read value as signed.
        msg->value = (u32)(i32)(i16)(r.wParam >> 16);
        return 1;
    }
    case PW_MSG_MOVE:
        msg->type = OS_INPUT_WINDOW_MOVE;
        msg->x = x;
        msg->y = y;
        return 1;
    case PW_MSG_SIZE:
        msg->type = OS_INPUT_SIZE;
        // Sizes are never negative, so the halves are taken unsigned here, not from x and y.
        msg->x = (i32)(r.lParam & 0xFFFF);
        msg->y = (i32)(r.lParam >> 16);
        return 1;
    case PW_MSG_ACTIVATE:
        msg->type = OS_INPUT_WINDOW_ACTIVATE;
        // Only the low word is the activation state; the high word tells whether the window is
        // minimised.
        msg->value = (r.wParam & 0xFFFF) != 0;
        return 1;
    case PW_MSG_ACTIVATEAPP:
        msg->type = OS_INPUT_APP_ACTIVATE;
        msg->value = r.wParam;
        return 1;
    case PW_MSG_SETFOCUS:
        // Runs when the record is translated, not when the message arrived, so the layer sees
        // focus changes in order with the other input.
        g_osInputImeSeam.Get()->onSetFocus(r.window);
        msg->type = OS_INPUT_FOCUS_GAINED;
        return 1;
    case PW_MSG_KILLFOCUS:
        g_osInputImeSeam.Get()->onKillFocus(r.window);
        msg->type = OS_INPUT_FOCUS_LOST;
        return 1;
    case PW_MSG_DEVICECHANGE:
        if (r.wParam != PW_DEVICE_ARRIVAL && r.wParam != PW_DEVICE_REMOVE_COMPLETE) return 0;
        msg->type = OS_INPUT_DEVICE_CHANGE;
        msg->value = r.wParam == PW_DEVICE_ARRIVAL;
        return 1;
    case PW_MSG_TIMER: msg->type = OS_INPUT_TIMER; return 1;
    case PW_MSG_CLOSE: PwDestroyWindow(r.window); return 0;
    case PW_MSG_APP: msg->type = OS_INPUT_APP_MESSAGE_0; return 1;
    case PW_MSG_APP + 1: msg->type = OS_INPUT_APP_MESSAGE_1; return 1;
    case PW_MSG_INPUTLANGCHANGE:
    case PW_MSG_IME_SETCONTEXT:
    case PW_MSG_IME_NOTIFY:
    case PW_MSG_IME_STARTCOMPOSITION:
    case PW_MSG_IME_ENDCOMPOSITION:
    case PW_MSG_IME_COMPOSITION:
    case PW_MSG_APP + 2: return g_osInputImeSeam.Get()->translateMessage(record, msg);
    default:
        // PW_MSG_APP + 3 is missing from this range because it is the input method's character
        // message, handled above with PW_MSG_CHAR.
        if (r.message >= PW_MSG_APP + 4 && r.message <= PW_MSG_APP + 10) {
            return g_osInputImeSeam.Get()->translatePrivateMessage(record, msg);
        }
        return 0;
    }
}

int OsInputHideCursor() {
    // A second call must not get further: it would save the base point as the position to return
    // to.
    if (s_relative) return 1;
    PwPoint cursor;
    if (!PwGetCursorPos(&cursor)) return 0;
    PwRect client;
    if (!PwGetClientRect(PwGetFocus(), &client)) return 0;
    // State changes only from here on, after both queries have succeeded, so a failed call leaves
    // the cursor as it was.
    s_savedCursor = cursor;
    // The centre of the client area, taken as a screen point: the pointer only needs room to move.
    s_basis = {(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    PwSetCursorPos(s_basis.x, s_basis.y);
    PwShowCursor(false);
    s_relative = true;
    return 1;
}

void OsInputShowCursor() {
    // Keeps hide and show calls in pairs, and a show without a hide from moving the pointer.
    if (!s_relative) return;
    PwSetCursorPos(s_savedCursor.x, s_savedCursor.y);
    s_relative = false;
    PwShowCursor(true);
}

// Reads the key's state at the moment of the call, ahead of messages still waiting. Only the five
// listed codes are accepted. PW_VK_CONTROL covers both Control keys here, while code 1 in the key
// table is the left one alone.
int OsInputIsKeyHeld(u32 key) {
    u32 vk;
    switch (key) {
    case 0: vk = PW_VK_MENU; break;
    case 1: vk = PW_VK_CONTROL; break;
    case 2: vk = PW_VK_SHIFT; break;
    case 21: vk = PW_VK_SPACE; break;
    case 30: vk = PW_VK_RIGHT; break;
    default: FATAL("No valid case for switch variable 'key'");
    }
    return (PwGetAsyncKeyState(vk) & 0x8000) != 0;
}

int OsInputIsShiftDown(u32 key) {
    if (key != 2) FATAL("No valid case for switch variable 'key'");
    // Unlike OsInputIsKeyHeld, this state goes with the messages already retrieved, so it fits the
    // input being processed.
    return (PwGetKeyState(PW_VK_SHIFT) & 0x8000) != 0;
}

int OsInputIsCapsLockOn(u32 key) {
    if (key != 5) FATAL("No valid case for switch variable 'key'");
    // Bit 0 is the toggle state; the high bit would tell whether the key is pressed.
    return (PwGetKeyState(PW_VK_CAPITAL) & 1) != 0;
}

u32 OsInputKeyToChar(u32 key) {
    EnsureTables();
    const KeyEntry *entry = LowerBound(s_byKey, key);
    if (!entry) return 0;
    // Goes from the code to the physical key by the US layout, then from that key to the user's
    // own character. On a French layout code 81 gives scan code 0x10 and from there 'A'. The
    // extended bit is this module's own mark and must not reach the mapping call.
    u32 scan = PwMapVirtualKey(entry->value & ~VK_EXTENDED, PW_MAP_VK_TO_VSC, UsLayout());
    u32 vk = PwMapVirtualKey(scan, PW_MAP_VSC_TO_VK, PwGetKeyboardLayout());
    return PwMapVirtualKey(vk, PW_MAP_VK_TO_CHAR, PwGetKeyboardLayout());
}

void OsInputSendPageDown() {
    PwSendKeyInput(PW_VK_NEXT, false);
}
void OsInputSendPageUp() {
    PwSendKeyInput(PW_VK_PRIOR, false);
}

OsInputStick OsInputStickNormalize(i16 x, i16 y) {
    // The constants are single-precision values computed with in double precision.
    const double deadZone2 = (double)0.0576f, deadZone = (double)0.24f, span = (double)0.76f;
    // The half step makes the uneven range even: -32768 becomes exactly -1 and 32767 exactly 1.
    double fx = (x + 0.5) / 32767.5, fy = (y + 0.5) / 32767.5;
    double m2 = fx * fx + fy * fy;
    // Compares squares (0.24 * 0.24 = 0.0576), which saves the root for a resting stick and also
    // keeps m away from 0 in the divisions below.
    if (m2 > -deadZone2 && m2 < deadZone2) return {0.0f, 0.0f};
    float root = (float)m2;
    MathSqrt(&root); // the fast table root: stick positions need no more
    double m = root;
    // Rescales the length so that output starts at 0 on the edge of the dead zone instead of
    // jumping: a length of 0.62 gives (0.62 - 0.24) / 0.76 = 0.5. Lengths above 1, as in the
    // corners, count as 1; dividing by m then keeps only the direction.
    double s = ((m < 1.0 ? m : 1.0) - deadZone) / span;
    double rx = s * fx / m, ry = s * fy / m;
    // The approximate root can leave a component slightly beyond 1.
    rx = rx < -1.0 ? -1.0 : rx > 1.0 ? 1.0 : rx;
    ry = ry < -1.0 ? -1.0 : ry > 1.0 ? 1.0 : ry;
    return {(float)rx, (float)ry};
}

void OsInputImeSetText(const wchar *text, u32 chars) {
    g_osInputImeSeam.Get()->setText(text, chars);
}

u32 OsInputImeSetSelection(u32 cursor, u32 start, u32 end) {
    return g_osInputImeSeam.Get()->setSelection(cursor, start, end);
}

void OsInputImeSetCaretRect(i32 left, i32 top, i32 right, i32 bottom) {
    g_osInputImeSeam.Get()->setCaretRect(left, top, right, bottom);
}

namespace {

// Start-up initialiser: the key tables exist before any input arrives.
const bool s_keyTablesReady = (OsInputBuildKeyTables(), true);

} // namespace
