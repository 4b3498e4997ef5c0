// The network diagnostics' dialog: a small window on the window service with a title and a status line
// per test and one button (Cancel, then View results). Its messages come from the test thread.
#include "net/diaglib/diaglib.h"

#include "base/core/assert.h"
#include "base/os/osreg.h"
#include "base/os/ospath.h"
#include "base/rtl/str.h"
#include "net/diaglib/diagint.h"
#include "platform/shell/pshell.h"
#include "platform/window/pwindow.h"

#include <cstdlib>
#include <cstring>

namespace {

// The dialog's layout in pixels: two per dialog unit of its 190 x 100 template.
constexpr i32 UNIT = 2;
constexpr i32 WIDTH = 190 * UNIT, HEIGHT = 100 * UNIT;
// In pixels the button spans x 140 to 240 and y 160 to 184; the hit test leaves out the right and
// bottom edges.
constexpr PwRect BUTTON = {70 * UNIT, 80 * UNIT, 120 * UNIT, 92 * UNIT};

// Any state outside the three is fatal, so this also serves DIAG_MSG_BUTTON as a check.
const char *ButtonText(u32 state) {
    switch (state) {
    case DIAG_BUTTON_RUNNING: return "&Cancel";
    case DIAG_BUTTON_CANCELLING: return "Canceling";
    case DIAG_BUTTON_FINISHED: return "&View results";
    default: FATAL("No valid case for switch variable 'state'");
    }
}

// The session's notify callback, with the dialog's window as param. It only posts, so the dialog's
// state is changed by the thread that runs the message loop and needs no lock.
void PostToDialog(void *param, u32 message, u32 wParam, u32 lParam) {
    PwPostMessage((PwWindow)param, message, wParam, lParam);
}

// Only marks the end: the loop in DiagRunDialog sees the flag once the current message is handled
// and destroys the window there.
void End(DiagDialogState *state, i32 result) {
    state->ended = true;
    state->result = result;
}

// Click, key and close box all come here. While cancelling, further presses do nothing; the dialog
// stays up until DIAG_MSG_BUTTON or DIAG_MSG_END arrives.
void OnButton(PwWindow window, DiagDialogState *state) {
    switch (state->buttonState) {
    case DIAG_BUTTON_RUNNING:
        DiagCancel(state->session);
        state->buttonState = DIAG_BUTTON_CANCELLING;
        PwInvalidate(window);
        break;
    case DIAG_BUTTON_FINISHED: End(state, DIAG_RESULT_VIEW); break;
    default: break;
    }
}

void Paint(PwWindow window, DiagDialogState *state) {
    PwDc dc = PwBeginPaint(window);
    if (!dc) return;
    PwSetTextColor(dc, PwRgb(0, 0, 0));
    for (u32 test = 0; test < DIAG_TESTS; ++test) {
        // Rows are 20 pixels apart: test 0 is drawn at y 20, test 3 at y 80.
        const i32 y = (10 + 10 * (i32)test) * UNIT;
        const char *title = DiagGetTestTitle(test);
        PwTextOut(dc, 10 * UNIT, y, nullptr, title, (u32)strlen(title));
        const char *status = state->status[test] == 1 ? "Testing..." : state->status[test] == 2 ? "Complete" : "";
        PwTextOut(dc, 140 * UNIT, y, nullptr, status, (u32)strlen(status));
    }
    const char *caption = ButtonText(state->buttonState);
    // Centring comes after the rows, which are placed by their left edge; from here x is the
    // middle of the text, 190 for the button.
    PwSetTextAlign(dc, PW_TA_CENTER);
    PwTextOut(dc, (BUTTON.left + BUTTON.right) / 2, BUTTON.top + 4, &BUTTON, caption, (u32)strlen(caption));
    PwEndPaint(window, dc);
}

} // namespace

intptr_t DiagDialogProc(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam) {
    DiagDialogState *state = (DiagDialogState *)PwGetWindowData(window);
    switch (message) {
    case PW_MSG_CREATE: {
        // lParam points to a record that begins with the create parameter, the state passed by
        // DiagRunDialog. It goes into the window data because later messages fetch it from there.
        state = (DiagDialogState *)*(void **)lParam;
        PwSetWindowData(window, (uintptr_t)state);
        DiagSettings settings;
        DiagReadSettings(&settings);
        state->session = DiagStart(state->logPath, settings, PostToDialog, window);
        return 0;
    }
    case DIAG_MSG_STATUS:
        // wParam is the test's index, ignored when out of range; lParam 0 means testing, anything
        // else complete.
        if (wParam < DIAG_TESTS) state->status[wParam] = lParam ? 2 : 1;
        PwInvalidate(window);
        return 0;
    case DIAG_MSG_BUTTON:
        // The text is not used; the call stops on an unknown state before it is stored.
        ButtonText((u32)wParam);
        state->buttonState = (u32)wParam;
        PwInvalidate(window);
        // Without a display nobody can ask for the results: the report is the whole outcome.
        if (state->buttonState == DIAG_BUTTON_FINISHED && !PwHasDisplay()) End(state, DIAG_RESULT_CANCELLED);
        return 0;
    case DIAG_MSG_END: End(state, DIAG_RESULT_CANCELLED); return 0;
    case PW_MSG_LBUTTONDOWN: {
        // The position is packed as two signed 16-bit halves, and the i16 casts keep negative ones
        // negative. 0x00A0008C gives x 140, y 160, the button's first pixel inside.
        const i32 x = (i16)(lParam & 0xFFFF), y = (i16)((lParam >> 16) & 0xFFFF);
        if (x >= BUTTON.left && x < BUTTON.right && y >= BUTTON.top && y < BUTTON.bottom) OnButton(window, state);
        return 0;
    }
    case PW_MSG_KEYDOWN:
        if (wParam == PW_VK_RETURN || wParam == PW_VK_ESCAPE || wParam == PW_VK_SPACE) OnButton(window, state);
        return 0;
    case PW_MSG_CLOSE: OnButton(window, state); return 0;
    case PW_MSG_PAINT: Paint(window, state); return 0;
    case PW_MSG_DESTROY:
        // The state is null if the window goes before PW_MSG_CREATE has stored it.
        if (state) {
            DiagFinish(state->session);
            state->session = nullptr;
        }
        return 0;
    }
    return PwDefWindowProc(window, message, wParam, lParam);
}

namespace {

// The first non-empty source wins: environment variable, the user's registry value, then the
// fallback. An empty variable or value counts as not set.
void ReadSetting(const char *envName, const wchar *valueName, const wchar *fallback, wchar *out, u32 chars) {
    if (const char *env = getenv(envName); env && *env) {
        StrFromUtf8(out, env, chars);
        return;
    }
    // Emptied first so that a key that does not open leads to the fallback below.
    out[0] = 0;
    if (OsRegKey key = OsRegOpenKey(OS_REG_USER, OS_REG_PROGRAM_KEY, OS_REG_READ)) {
        OsRegGetString(key, valueName, chars, out);
        OsRegCloseKey(key);
    }
    if (!out[0]) StrCopy(out, fallback, chars);
}

u32 ReadPort(const char *envName, const wchar *valueName, u32 fallback) {
    wchar text[16];
    ReadSetting(envName, valueName, u"", text, 16);
    u32 port = 0;
    // Reads leading digits only, so "80x" gives 80, and no digits give 0 and thus the fallback.
    // Stopping above 65535 keeps the product from overflowing: "700000" stops at 70000 and is
    // refused.
    for (const wchar *p = text; *p >= '0' && *p <= '9' && port <= 65535; ++p) port = port * 10 + (*p - '0');
    return port >= 1 && port <= 65535 ? port : fallback;
}

} // namespace

const wchar *DiagGetLogFileName() {
    return u"NetworkDiag.log";
}

void DiagReadSettings(DiagSettings *settings) {
    ReadSetting("TN_DIAG_ECHO_HOST", u"DiagEchoHost", u"checkip.tarnhollow.com", settings->echoHost,
                DIAG_HOST_CHARS);
    ReadSetting("TN_DIAG_DIAG_HOST", u"DiagDiagHost", u"diag.tarnhollow.com", settings->connectHosts[0],
                DIAG_HOST_CHARS);
    ReadSetting("TN_DIAG_FILE_HOST", u"DiagFileHost", u"File1.tarnhollow.com", settings->connectHosts[1],
                DIAG_HOST_CHARS);
    ReadSetting("TN_DIAG_AUTH_HOST", u"DiagAuthHost", u"Auth1.tarnhollow.com", settings->connectHosts[2],
                DIAG_HOST_CHARS);
    ReadSetting("TN_DIAG_GATEWAY_HOST", u"DiagGatewayHost", u"gateway.kestrova.net", settings->connectHosts[3],
                DIAG_HOST_CHARS);
    ReadSetting("TN_DIAG_TRACE_HOST", u"DiagTraceHost", u"trace.tarnhollow.com", settings->traceHost,
                DIAG_HOST_CHARS);
    settings->gamePort = ReadPort("TN_DIAG_GAME_PORT", u"DiagGamePort", 6112);
    settings->webPort = ReadPort("TN_DIAG_WEB_PORT", u"DiagWebPort", 80);
}

void DiagRegisterDialogClass() {
    static const PwClass s_class = {DIAG_DIALOG_CLASS, DiagDialogProc, 0, 1};
    PwRegisterClass(&s_class);
}

// Blocks until the dialog ends. The state lives on this stack frame and holds logPath by pointer,
// so both must outlast the window.
void DiagRunDialog(const wchar *logPath) {
    DiagRegisterDialogClass();
    DiagDialogState state;
    state.logPath = logPath;
    char title[64];
    StrToUtf8(title, ProgramGetName(), sizeof(title));
    i32 screenWidth = PwGetSystemMetric(0), screenHeight = PwGetSystemMetric(1);
    PwWindow window = PwCreateWindow(DIAG_DIALOG_CLASS, title, PW_STYLE_CAPTION | PW_STYLE_SYSMENU | PW_STYLE_VISIBLE,
                                     (screenWidth - WIDTH) / 2, (screenHeight - HEIGHT) / 2, WIDTH, HEIGHT, &state);
    ASSERTMSG(window, "dialog");
    PwMsg msg;
    // The flag is tested before waiting, so the loop does not block for another message after End.
    // If the queue ends first, the result is still cancelled and nothing opens.
    while (!state.ended && PwGetMessage(&msg) > 0) {
        PwTranslateMessage(&msg);
        PwDispatchMessage(&msg);
    }
    // Destroying the window finishes the session through PW_MSG_DESTROY, so this comes before the
    // report is opened.
    PwDestroyWindow(window);
    // The results open in the program the desktop chooses for the file the report was written to.
    if (state.result == DIAG_RESULT_VIEW) {
        char path[MAX_PATH * 3];
        if (OsPathToNarrow(logPath, path, sizeof(path))) PsOpenFile(path);
    }
}
