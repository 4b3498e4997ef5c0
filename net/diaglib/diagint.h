// What the diagnostics' modules share: the report buffer, the events and the session.
#pragma once

#include "base/rtl/array.h"
#include "net/diaglib/diaglib.h"
#include "platform/window/pwindow.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// A growable narrow-character buffer shared by the test thread and the readers, under its lock.
struct DiagReport {
    DiagReport() { m_text.Reserve(64 * 1024); }
    void Append(const char *text, u32 bytes);
    void Append(const char *text);
    void Printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    std::string Text();

    std::mutex m_lock;
    TArray<char> m_text;
};

// A Windows-style event: manual reset stays set until Reset, auto reset is consumed by the wait it ends.
class DiagEvent {
public:
    explicit DiagEvent(bool manualReset) : m_manualReset(manualReset) {}
    void Set();
    void Reset();
    bool IsSet();
    // For a caller that holds DiagEventMutex.
    bool IsSetLocked() const { return m_set; }
    // Waits for this event or other (either may be null) for at most ms; which one ended it: 1 this,
    // 2 other, 0 the time ran out. An auto-reset event that ends the wait is reset.
    static u32 WaitEither(DiagEvent *one, DiagEvent *other, u32 ms);

private:
    bool m_manualReset;
    bool m_set = false;
};

struct DiagSession {
    DiagSettings m_settings;
    std::u16string m_logPath;
    DiagNotifyProc m_notify;
    void *m_param;
    std::atomic<u32> m_cancelFlag{0};
    DiagEvent m_cancelEvent{true};
    DiagEvent m_testEvent{false};
    DiagReport m_report;
    std::thread m_thread;
};

// The one lock and condition the events of all sessions wait on.
std::mutex &DiagEventMutex();
std::condition_variable &DiagEventCondition();

void DiagTestThread(DiagSession *session);
u32 DiagMsNow();

// The dialog (diaglib.cpp): its window class, its state (the window's data, given as the create
// parameter) and its procedure; DiagRunDialog runs it modally.
constexpr const char *DIAG_DIALOG_CLASS = "TnNetworkDiag";
constexpr i32 DIAG_RESULT_CANCELLED = 0, DIAG_RESULT_VIEW = 1;
struct DiagDialogState {
    DiagSession *session = nullptr;
    const wchar *logPath = nullptr;
    u32 buttonState = DIAG_BUTTON_RUNNING;
    u32 status[DIAG_TESTS] = {}; // 0 empty, 1 testing, 2 complete
    bool ended = false;
    i32 result = DIAG_RESULT_CANCELLED;
};
void DiagRegisterDialogClass();
intptr_t DiagDialogProc(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam);
