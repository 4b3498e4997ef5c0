// The edit control: the text-entry field of the interface. It keeps a wide text with a caret and a
// selection, filters every character by its styles, enforces a maximum length, masks passwords, shows a
// decoded hint while it is empty, copies, cuts and pastes through the clipboard, warns about Caps Lock in
// password fields and feeds the system input method while it holds the keyboard focus. With
// CTL_EDIT_STYLE_MULTILINE the same class wraps its text into lines and scrolls them with a bar.
//
// Skins subclass it: they answer the hook messages (CTL_EDIT_MSG_DRAW_TEXT, CTL_EDIT_MSG_CAPS_WARNING,
// CTL_EDIT_MSG_CHILD_PROCS) and draw the content kinds below.
#pragma once

#include "engine/controls/ctldef.h"

// Styles (frame style bits, read whenever they are needed).
constexpr u32 CTL_EDIT_STYLE_ALPHA = 0x2000;
constexpr u32 CTL_EDIT_STYLE_LOWERCASE = 0x4000;
constexpr u32 CTL_EDIT_STYLE_UPPERCASE = 0x8000;
constexpr u32 CTL_EDIT_STYLE_NO_PASTE = 0x10000;
constexpr u32 CTL_EDIT_STYLE_ENABLE_IME = 0x20000;
constexpr u32 CTL_EDIT_STYLE_NO_SCROLLBAR = 0x40000;
constexpr u32 CTL_EDIT_STYLE_MULTILINE = 0x80000;
constexpr u32 CTL_EDIT_STYLE_MULTIWORD = 0x100000;
constexpr u32 CTL_EDIT_STYLE_NO_NEWLINE = 0x200000;
constexpr u32 CTL_EDIT_STYLE_NO_WHITESPACE = 0x400000;
constexpr u32 CTL_EDIT_STYLE_NUMERIC = 0x800000;
constexpr u32 CTL_EDIT_STYLE_PASSWORD = 0x1000000;
constexpr u32 CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000;
constexpr u32 CTL_EDIT_STYLE_LIST_ON_FOCUS = 0x4000000; // read by the auto-complete edit

// Class messages (FrameSendMessage data and out as noted).
enum : u32 {
    CTL_EDIT_MSG_IS_READ_ONLY = 70,    // out: u32
    CTL_EDIT_MSG_GET_TEXT = 71,        // data: buffer size in characters; out: wide buffer
    CTL_EDIT_MSG_GET_TEXT_LENGTH = 72, // out: u32
    CTL_EDIT_MSG_SET_ATTRIBUTES = 73,  // data: const CtlEditAttributes *
    CTL_EDIT_MSG_SET_MAX_CHARS = 74,   // data: the maximum count with the terminator (>= 1)
    CTL_EDIT_MSG_SET_READ_ONLY = 75,   // data: flag
    CTL_EDIT_MSG_SET_HINT = 76,        // data: coded hint text or null
    CTL_EDIT_MSG_SET_SELECTION = 77,   // data: const CtlEditSelection *
    CTL_EDIT_MSG_SET_TEXT = 78,        // data: wide text
    // data: flag. A secret edit holds its text in one array reserved for its limit, wipes it when the text
    // is cleared or replaced and when the edit goes, and neither copies nor cuts it.
    CTL_EDIT_MSG_SET_SECRET = 84,
    // Hooks the edit sends to its own top class.
    CTL_EDIT_MSG_DRAW_TEXT = 79,   // data: FrameTextMsgData; the default adds the text on layer 6
    CTL_EDIT_MSG_CAPS_WARNING = 80, // out: CtlEditCapsWarning, empty by default (no warning)
    CTL_EDIT_MSG_CHILD_PROCS = 81,  // out: CtlEditChildProcs, pre-filled with the defaults
};

// Notifications to the parent (no values).
enum : u32 {
    CTL_EDIT_NOTIFY_CHANGE = 6,
    CTL_EDIT_NOTIFY_FOCUS_GAINED = 7,
    CTL_EDIT_NOTIFY_FOCUS_LOST = 8,
    CTL_EDIT_NOTIFY_ENTER = 9,
    CTL_EDIT_NOTIFY_ESCAPE = 10,
    CTL_EDIT_NOTIFY_TAB = 11,
};

// Content kinds the edit asks its class chain for (FrameAddContent); the edit's own answer is a solid
// quad where it has a colour. A character attribute v is drawn as kind v + 2, a composition clause's
// attribute a as kind a + 5.
enum : u32 {
    CTL_EDIT_CONTENT_BACKGROUND = 0,
    CTL_EDIT_CONTENT_CARET = 1,
    CTL_EDIT_CONTENT_ATTRIBUTE_FIRST = 3,
    CTL_EDIT_CONTENT_CLAUSE_FIRST = 5,
    CTL_EDIT_CONTENT_IME_INDICATOR = 12,
    CTL_EDIT_CONTENT_SELECTION = 13,
};

// Child codes of the edit's children.
enum : u32 {
    CTL_EDIT_CHILD_SCROLL = 0,
    CTL_EDIT_CHILD_CANDIDATES = 1,
    CTL_EDIT_CHILD_READING = 2,
    CTL_EDIT_CHILD_CAPS_WARNING = 3,
};

struct CtlEditSelection {
    u32 cursorIndex, selectionTermIndex;
};
struct CtlEditAttributes {
    u32 count;
    const u32 *values; // one per character from the start of the text; 0 is not highlighted
};
// Answer of CTL_EDIT_MSG_CAPS_WARNING: the warning's coded text (null: no warning) and a procedure pushed
// on the text label that shows it (null: none).
struct CtlEditCapsWarning {
    const wchar *codedText;
    FrameProc proc;
};
// Answer of CTL_EDIT_MSG_CHILD_PROCS: the classes of the candidate window, the reading window and the
// multi-line edit's scroll bar.
struct CtlEditChildProcs {
    FrameProc candidateProc, readingProc, scrollProc;
};

i32 CtlEditProc(const FrameMsgHdr &hdr, void *data, void *out);

// The text truncated to the buffer size and terminated (without a trailing blank in a multi-word edit).
void CtlEditGetText(u32 frameId, u32 bufferChars, wchar *buffer);
u32 CtlEditGetTextLength(u32 frameId);
void CtlEditSetSelection(u32 frameId, u32 cursorIndex, u32 selectionTermIndex);
void CtlEditSetText(u32 frameId, const wchar *text);
