// The chat log: the recent history of every line the chat shows (a ring of 512), the channels the user has
// hidden, the whispers and chat notices of the authentication server, and the history written to a
// numbered text file under "ChatDumps" of the user data folder on request.
#pragma once

#include "base/core/types.h"
#include "engine/event/event.h"

constexpr u32 CHAT_LOG_LINES = 512;
constexpr u32 CHAT_CHANNEL_UNRECORDED = 7; // shown, never recorded
constexpr u32 CHAT_WHISPER_SOUND_QUIET_MS = 180000;
constexpr u32 CHAT_DUMP_PATH_CHARS = 260;

// The game screens start (the log made when missing, the edit line reset) and end (the log, its whisper
// queue and recent whisperers freed, the edit line cleared).
void ChatInit();
void ChatShutdown();
// Whispers wait while the log is not ready and are shown, in arrival order, once it is.
void ChatLogSetReady();
void ChatLogSetNotReady();

// Records a line (nothing without a log or on the unrecorded channel).
void ChatLogAddLine(const wchar *codedText, u32 channel);
// The line at *index (counted from the oldest slot) or the next one after it, and *index past it; null
// with channel COMM_TYPES and time 0 at the end or without a log.
const wchar *ChatLogEnumLines(u32 *index, u32 *channel, u64 *time);

// The flag preference that hides a channel (PREF_FLAGS when none does) and whether it is set.
u32 ChatChannelGetPref(u32 channel);
u32 ChatChannelIsHidden(u32 channel);

// The authentication server's whispers and chat notices (application event codes 45-50).
void ChatOnAppEvent(const EventInfo *info, const void *data);
void ChatLogReceiveWhisper(const wchar *name, const wchar *text);

// Writes the shown history to the next dump file (decoded first; nothing without lines).
void ChatLogDump();
// The decoded history into the dump file: line feeds as CR LF, one terminating zero, UTF-16LE.
void ChatDumpWrite(void *param, const wchar *text);
// The next dump file's path: 0 made, 1 the folder cannot be made, 2 every number is used (the path is the
// folder's).
u32 ChatDumpMakePath(wchar path[CHAT_DUMP_PATH_CHARS]);
