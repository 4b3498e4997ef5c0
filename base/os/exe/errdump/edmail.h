// Mails a crash report to the maker over a plain SMTP dialogue with the crash-report relay, on a thread
// of its own so that the crash dialog can count down and cancel. The thread's exit code (0 sent,
// 1 failed) is all the caller learns.
#pragma once

#include "base/core/types.h"

template <typename T> class TArray;

// The relay entry of a send attempt: "host:port" and how long the dialog waits for it.
struct ErrMailRelay {
    char relay[256];
    u32 waitMs;
};
// Defaults of the settings below.
constexpr u32 ERR_MAIL_RELAY_PORT = 6112;
constexpr u32 ERR_MAIL_RELAY_WAIT_MS = 60000;
constexpr u32 ERR_MAIL_RECEIVE_BYTES = 1460;

// Settings, each from the environment variable, else the user's registry value under the program's key,
// else the default: relay "TN_CRASH_MAIL_RELAY" / "CrashMailRelay" (host:port), sender
// "TN_CRASH_MAIL_FROM" / "CrashMailFrom", recipients "TN_CRASH_MAIL_TO" / "CrashMailTo" (';'-separated),
// mail domain of the HELO line "TN_CRASH_MAIL_DOMAIN" / "CrashMailDomain".
void ErrMailGetRelay(ErrMailRelay *relay);
// One setting of the crash reporter: the environment variable, else the user's registry value, else the
// fallback; line ends become spaces.
void ErrMailReadSetting(const char *envName, const wchar *valueName, const char *fallback, char *out,
                        u32 chars);
void ErrMailGetSender(char *out, u32 chars);
void ErrMailGetRecipients(char *out, u32 chars);
void ErrMailGetDomain(char *out, u32 chars);

struct ErrMailThreadRec;
using ErrMailThreadHandle = ErrMailThreadRec *;

// Fills the parameter block at the end of the report's text area (which cuts the report text where the
// block begins) and mails it. Asynchronous: starts the mail thread (outside the program's thread list)
// and returns its handle; synchronous: mails on the calling thread and returns null, with the exit code
// in *syncExitCode when given.
ErrMailThreadHandle ErrMailSend(const char *programName, const char *relay, const char *kind,
                                const char *sourceFile, s32 line, const char *notesUtf8, u32 textSize,
                                char *reportText, bool synchronous, bool includeReplyAddress,
                                u32 *syncExitCode = nullptr);
// The mail as it would go out now, less the transport's escaping: its header lines, the report text as
// far as it is mailed, the reply address and the notes (terminated). The crash dialog shows it, and the
// headless road prints it, so the user sees what is sent.
void ErrMailFormatMessage(const char *programName, const char *kind, const char *sourceFile, s32 line,
                          const char *notesUtf8, u32 textSize, const char *reportText,
                          bool includeReplyAddress, TArray<char> *out);
// True with the exit code once the thread has ended.
bool ErrMailThreadEnded(ErrMailThreadHandle thread, u32 *exitCode);
// Waits for the thread to end; returns its exit code.
u32 ErrMailThreadWait(ErrMailThreadHandle thread);
// Ends a running thread forcibly (its socket is closed) and frees the handle.
void ErrMailThreadClose(ErrMailThreadHandle thread);
