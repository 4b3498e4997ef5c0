// The network diagnostics: six tests run one after another on a thread of their own ("Diag"), their
// progress shown in a small window, a plain-text report written to a log file ("NetworkDiag.log") that the
// user may then open. On Linux the adapter settings come from `ip addr`, the connections from `ss -tn`,
// the path traces from `tracepath -n` and the graphics report from the device's adapter information.
// The hosts the tests probe are settings (environment, else the user's registry, else built-in names),
// looked up through the executive, so the host map can point them at local peers.
#pragma once

#include "base/core/types.h"

const wchar *DiagGetLogFileName();

// Runs the tests under the dialog and writes the report to logPath. With a display the dialog stays until
// the user closes it or views the results (the log opens in its default program); without one it ends
// when the report is written.
void DiagRunDialog(const wchar *logPath);

// The hosts of the tests and the two ports the connection test tries. Settings TN_DIAG_ECHO_HOST,
// TN_DIAG_DIAG_HOST, TN_DIAG_FILE_HOST, TN_DIAG_AUTH_HOST, TN_DIAG_GATEWAY_HOST, TN_DIAG_TRACE_HOST,
// TN_DIAG_GAME_PORT and TN_DIAG_WEB_PORT (registry values "DiagEchoHost" ... "DiagWebPort").
constexpr u32 DIAG_HOST_CHARS = 128;
struct DiagSettings {
    wchar echoHost[DIAG_HOST_CHARS];     // the address-echo web service (the HTTP query)
    wchar connectHosts[4][DIAG_HOST_CHARS]; // diagnostics, file and authentication servers, gateway
    wchar traceHost[DIAG_HOST_CHARS];
    u32 gamePort; // 6112
    u32 webPort;  // 80
};
void DiagReadSettings(DiagSettings *settings);

// The dialog's messages, which the test thread posts: a test's status (wParam the test, lParam 0 testing,
// 1 complete), the button's state (wParam), the end of the dialog.
constexpr u32 DIAG_MSG_END = 0x8000;
constexpr u32 DIAG_MSG_STATUS = 0x8001;
constexpr u32 DIAG_MSG_BUTTON = 0x8002;
constexpr u32 DIAG_BUTTON_RUNNING = 0, DIAG_BUTTON_CANCELLING = 1, DIAG_BUTTON_FINISHED = 2;
constexpr u32 DIAG_TESTS = 6;
const char *DiagGetTestTitle(u32 test);

// One run of the tests: started with a procedure that receives the dialog's messages on the test thread.
using DiagNotifyProc = void (*)(void *param, u32 message, u32 wParam, u32 lParam);
struct DiagSession;
DiagSession *DiagStart(const wchar *logPath, const DiagSettings &settings, DiagNotifyProc notify, void *param);
// Sets the cancel flag and event: the running test stops (its commands are ended, its waits give up).
void DiagCancel(DiagSession *session);
// Cancels, waits for the test thread and frees the session.
void DiagFinish(DiagSession *session);

// Runs a program (argv[0] through $PATH, never a shell) with its output and errors appended to report line
// by line; a cancel ends it. Appends "*--> command <--*" first and any failure after.
struct DiagReport;
void RunCommand(const char *const *argv, DiagReport *report, DiagSession *cancel);
