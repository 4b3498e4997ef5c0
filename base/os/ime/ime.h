// Input-method typing for the game window: the game draws the composition, the candidate list and the
// reading window itself, so this module keeps a copy of the edit text with the composition spliced in,
// reads candidate lists and reading strings from the input method and hands them to the event layer as
// OsInputMsg records through the raw input buffer (osinput.h). The filter and the commands run on the
// window thread, the translation and the text, selection and focus calls on the event thread.
#pragma once

#include "base/core/types.h"
#include "base/os/osinput.h"

// Input-method language, reported with the status record.
enum : u32 {
    IME_LANG_NONE = 0,
    IME_LANG_KOR = 1,
    IME_LANG_CHT = 2,
    IME_LANG_CHS = 3,
    IME_LANG_JPN = 4,
};
u32 ImeLanguageOf(u32 languageId);

// Private records the layer appends to the raw buffer.
constexpr u32 IME_MSG_READING = 0x8002;
constexpr u32 IME_MSG_CHS_CHAR = OS_INPUT_MSG_IME_CHAR;
constexpr u32 IME_MSG_CTF_RECORD = 0x8004;      // data: a ready record, six u32
constexpr u32 IME_MSG_CTF_COMPOSITION = 0x8005; // data: composition block
constexpr u32 IME_MSG_CTF_CANDIDATE_OPEN = 0x8006;
constexpr u32 IME_MSG_CTF_CANDIDATE_CHANGE = 0x8007;
constexpr u32 IME_MSG_CTF_CANDIDATE_CLOSE = 0x8008;
constexpr u32 IME_MSG_CTF_READING = 0x8009;
constexpr u32 IME_MSG_CTF_READING_CLOSE = 0x800A;

// Data blocks (heap blocks owned by the receiver), all fields u32.
struct ImeCompositionHeader {
    u32 compStart, compEnd, cursor, composing, singleChar, clauseCount, textBytes, clauseBytes;
};
struct ImeClause {
    u32 start, end, attribute;
};
constexpr u32 IME_CLAUSES = 256;
constexpr u32 IME_CANDIDATE_BLOCK_BYTES = 5152;
constexpr u32 IME_CANDIDATE_TEXT_BYTES = 5120;
constexpr u32 IME_CANDIDATES_PER_PAGE = 10;
struct ImeCandidateHeader {
    u32 vertical, total, layoutFlag, selection, pageStart, pageSize, shown, textBytes;
};
static_assert(sizeof(ImeCandidateHeader) + IME_CANDIDATE_TEXT_BYTES == IME_CANDIDATE_BLOCK_BYTES);
struct ImeReadingHeader {
    u32 horizontal, characters, errorIndex, entryBytes;
};

// Copies a candidate up to its first control character or space, at most 255 characters, and a
// terminator, never more than room characters; returns the characters written (0 when none fit).
u32 IImeCopyCandidateText(wchar *dst, u32 room, const wchar *src);

// Lifecycle (window thread).
void ImeInit();
void ImeAttachWindow(PwWindow window);
void ImeShutdown(PwWindow window);
void ImeEnable(PwWindow window);
void ImeDisable(PwWindow window);

// Commands of the interface (window thread).
void ImeCloseCandidates(PwWindow window, u32 listIndex);
void ImeSelectCandidate(PwWindow window, u32 listIndex, u32 candidate);
void ImeSelectCandidatePage(PwWindow window, u32 listIndex, u32 candidate);
void ImeCancelComposition(PwWindow window);
void ImeCompleteComposition(PwWindow window);

// The raw buffer's side (registered with g_osInputImeSeam by ImeInit, withdrawn by ImeShutdown).
int ImeFilterMessage(OsInputRawRecord *record);
int ImeTranslateMessage(const OsInputRawRecord *record, OsInputMsg *msg);
int ImeTranslatePrivateMessage(const OsInputRawRecord *record, OsInputMsg *msg);
int ImeGetMessage(PwMsg *msg, int *swallow);
int ImePeekMessage(PwMsg *msg);

// The edit text and selection of the control being typed into (event thread). chars counts the
// terminator.
void ImeSetText(const wchar *text, u32 chars);
u32 ImeSetSelection(u32 cursor, u32 start, u32 end);
void ImeSetCaretRect(i32 left, i32 top, i32 right, i32 bottom);
void ImeOnSetFocus(PwWindow window);
void ImeOnKillFocus(PwWindow window);
void ImeSetFullScreen(int fullScreen);
void ImePageDown();
void ImePageUp();

// State for the interface and tests.
u32 ImeGetLanguage();
int ImeIsEnabled();
