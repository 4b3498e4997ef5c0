// Stands in for the system's input method manager (imm32) and the input method behind it: input
// contexts associated with windows, their open and conversion state, the composition and result strings
// with their attributes and clauses, the candidate lists, the input method's reading string, its file
// name and version, and the notifications the program sends to it. The input method itself is scripted
// through the test control (pimtest.h), which also delivers its messages to the window procedure the way
// the system does (synchronously, so that the context holds the data while the procedure runs).
//
// On an X11 display whose desktop names an input method ($XMODIFIERS), a window with a context
// associated types through that input method: what it composes and commits reaches the context and the
// window procedure as the same messages (start, composition with string, cursor, attributes and clauses,
// result, end), one report at a time. Its language gives the keyboard layout; candidate lists and
// readings stay in the input method's own windows.
#pragma once

#include "base/core/types.h"
#include "platform/window/pwindow.h"

using PimContext = u32; // 0: none

// Composition string parts (the system's numbering).
constexpr u32 PIM_GCS_COMPSTR = 0x0008, PIM_GCS_COMPATTR = 0x0010, PIM_GCS_COMPCLAUSE = 0x0020;
constexpr u32 PIM_GCS_CURSORPOS = 0x0080, PIM_GCS_RESULTSTR = 0x0800;
// Notifications carried by PW_MSG_IME_NOTIFY.
constexpr u32 PIM_IMN_CLOSESTATUSWINDOW = 1, PIM_IMN_OPENSTATUSWINDOW = 2, PIM_IMN_CHANGECANDIDATE = 3;
constexpr u32 PIM_IMN_CLOSECANDIDATE = 4, PIM_IMN_OPENCANDIDATE = 5, PIM_IMN_SETCONVERSIONMODE = 6;
constexpr u32 PIM_IMN_SETOPENSTATUS = 8, PIM_IMN_PRIVATE = 0x0E;
// Requests of PimNotify.
constexpr u32 PIM_NI_CLOSECANDIDATE = 0x11, PIM_NI_SELECTCANDIDATESTR = 0x12, PIM_NI_COMPOSITIONSTR = 0x15;
constexpr u32 PIM_NI_SETCANDIDATE_PAGESTART = 0x16;
constexpr u32 PIM_CPS_COMPLETE = 1, PIM_CPS_CANCEL = 4;
constexpr u32 PIM_CMODE_NATIVE = 1;

// The active keyboard layout: language id in bits 0-15, the input method's device number above; an
// old-style input method has bits 29-31 set.
u32 PimGetKeyboardLayout();
// The context associated with the window (a window starts with the system's default context).
PimContext PimGetContext(PwWindow window);
void PimReleaseContext(PwWindow window, PimContext context);
// Associates a context (0: none, typing through the input method is off); returns the previous one.
PimContext PimAssociateContext(PwWindow window, PimContext context);
PimContext PimCreateContext();
bool PimDestroyContext(PimContext context);
bool PimGetOpenStatus(PimContext context);
bool PimGetConversionStatus(PimContext context, u32 *conversion, u32 *sentence);
// One part of the composition: with bytes 0 the size the part needs, else the bytes copied (never more
// than bytes); -1 for an unknown context. Strings are UTF-16 without terminator, attributes one byte per
// character, clauses u32 offsets, the cursor position is the result itself.
i32 PimGetCompositionString(PimContext context, u32 part, void *buffer, u32 bytes);
// A candidate list; the strings stay valid until the input method changes the list.
struct PimCandidateList {
    u32 count;
    u32 selection;
    u32 pageStart;
    u32 pageSize;
    const wchar *const *strings; // count terminated strings
};
bool PimGetCandidateList(PimContext context, u32 list, PimCandidateList *out);
// File name of the layout's input method (0 characters when the layout has none); the result is the
// characters written without terminator.
u32 PimGetImeFileName(u32 layout, char *buffer, u32 chars);
// The input method's file version (high and low double words); false when it has none.
bool PimGetImeVersion(u32 layout, u32 *versionMs, u32 *versionLs);
// The key the input method took when it reported PW_VK_PROCESSKEY.
u32 PimGetVirtualKey(PwWindow window);
bool PimNotify(PimContext context, u32 action, u32 index, u32 value);
// The input method's own reading service: whether the layout's input method has one, and the reading
// (characters copied, at most chars; with chars 0 the length), its error index and direction.
bool PimHasReadingString(u32 layout);
u32 PimGetReadingString(PimContext context, wchar *buffer, u32 chars, i32 *errorIndex, bool *vertical);
// Default ANSI code page of a language id.
u32 PimGetLocaleCodePage(u32 languageId);
// Whether a byte starts a two-byte character in a code page.
bool PimIsLeadByte(u32 codePage, u8 byte);
// One character of a code page (one byte, or a lead byte and the next) as UTF-16; false when the bytes
// are not a character of the code page or the code page is unknown.
bool PimCodePageChar(u32 codePage, const u8 *bytes, u32 count, wchar *out);
// The context's private data, as some input methods keep their reading there: its size (0: none), and
// reads from it (address PIM_PRIVATE_DATA) or from the blocks it points to (32-bit addresses stored in
// the data). A read copies what lies between offset and the block's end, at most bytes; the result is
// the bytes copied (0 for an unknown address).
constexpr u32 PIM_PRIVATE_DATA = 0;
u32 PimGetPrivateSize(PimContext context);
u32 PimReadPrivate(PimContext context, u32 address, u32 offset, void *buffer, u32 bytes);
