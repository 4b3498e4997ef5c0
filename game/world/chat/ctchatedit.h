// The state behind the chat window's two edit fields: the history of sent lines with its recall cursor, the
// most recent whisper partners, the fields' texts and focus kept while the chat window is closed, and the
// names offered for completion in the whisper-name field.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/event/event.h"

constexpr u32 CHAT_EDIT_HISTORY_MAX = 50;
constexpr u32 CHAT_EDIT_WHISPER_NAMES_MAX = 8;

// The game view's life: while active the name set and the whisper partners change.
void ChatEditActivate();
void ChatEditDeactivate();
// Empties the history, partners and fragments, rebuilds the name set and follows the friend list's events
// (start), or stops following them (shutdown).
void ChatEditInit();
void ChatEditShutdown();

// A sent line (not empty); a recalled line sent again unchanged is not added twice.
void ChatEditAddHistory(const wchar *text);
// Older and newer lines from the recall cursor; null when there is none.
const wchar *ChatEditHistoryPrev();
const wchar *ChatEditHistoryNext();
void ChatEditHistoryReset();
// The newest line of the history (the recall cursor stays), null when the history is empty.
const wchar *ChatEditGetLastEntry();

void ChatEditAddWhisperName(const wchar *name);
const wchar *ChatEditGetLastWhisperName();

void ChatEditGetMessageFragment(TArray<wchar> *text, u32 *hadFocus);
void ChatEditSetMessageFragment(const wchar *text, u32 hadFocus);
void ChatEditGetWhisperFragment(TArray<wchar> *text, u32 *hadFocus);
void ChatEditSetWhisperFragment(const wchar *text, u32 hadFocus);

// The completion set: coded names one after another, each with its terminator.
void ChatEditGetNameSet(TArray<wchar> *names);
void ChatEditRefreshNames();
// Rebuilds the name set on the friend list's codes 38 and 44.
void ChatEditOnAppEvent(const EventInfo *info, const void *data);

// A character name without its suffixes (a word in parentheses or brackets and what follows).
void ChatCopyCharacterName(wchar *dest, const wchar *source, u32 destChars);
