// The crash dialog: the report's texts, a notes field and Send / Don't send, drawn as a plain window of
// the window stand-in; its details show the mail exactly as it will be sent. Without a display the
// settings decide: "TN_CRASH_SEND" / "CrashSend" = "send" mails the report with the notes of the file
// named by "TN_CRASH_NOTES" / "CrashNotesFile" and prints the mail sent on the standard error; anything
// else sends nothing. Nothing is mailed without the user's consent given in one of these two ways.
//
// After a fatal error the dialog runs in a fresh process of the program: the failing process may hold
// locks and have a broken heap, while the dialog, the settings and the mail need both. The failing thread
// hands the new process the report and what the dialog shows through a memory file, starts it with
// posix_spawn (the child runs on a stack of its own until exec, nothing else) and waits for it.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/errdump/edmail.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/os/osinput.h"
#include "base/os/osstr.h"
#include "base/os/oswindow.h"
#include "base/rtl/array.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr u32 ERR_NOTES_CHARS = 512;
constexpr u32 ERR_NOTES_BYTES = 1536;
constexpr u32 ERR_TIMER_MS = 50;

enum : u32 {
    ID_SEND = 1,
    ID_DONT_SEND = 2,
    ID_LABEL1 = 1000,
    ID_LABEL2 = 1001,
    ID_NOTES_LABEL = 1002,
    ID_DETAILS = 1003,
    ID_NOTES = 1004,
    ID_CHECK = 1005,
    ID_SHOW_DETAILS = 1006,
};

// Dialog units to pixels for the 8-point dialog face.
i32 DluX(i32 d) {
    return d * 7 / 4;
}
i32 DluY(i32 d) {
    return d * 13 / 8;
}

struct Control {
    u32 id;
    i32 x, y, cx, cy; // dialog units
    bool visible;
    bool enabled;
};

// The text with its mnemonic markers removed.
void StripMnemonic(const char *text, char *out, u32 bytes) {
    u32 n = 0;
    for (; *text && n + 1 < bytes; ++text) {
        if (*text != '&') out[n++] = *text;
    }
    out[n] = 0;
}

u32 Utf8Chars(const char *text) {
    u32 n = 0;
    for (; *text; ++text) n += ((u8)*text & 0xC0) != 0x80;
    return n;
}

bool s_forceWindow;
ErrDialogTestProc s_testProc;
void *s_testParam;

void TestStep(PwWindow window, u32 step, const char *text) {
    if (s_testProc) s_testProc(window, step, text, s_testParam);
}

const OsWindowColor BLACK{0, 0, 0}, WHITE{255, 255, 255}, GREY{128, 128, 128}, FACE{212, 208, 200};

class CrashDialog : public OsWindowOwner {
public:
    // The crash-dialog record.
    u32 m_attempts = 0;
    ErrMailThreadHandle m_mailThread = nullptr;
    u32 m_deadline = 0;
    u32 m_shownSeconds = ~0u;
    const char *m_kind;
    const char *m_sourceFile;
    s32 m_line;
    u32 m_textSize;
    char *m_reportText;
    const char *m_programName;

    CrashDialog(const char *program, const char *kindText, const char *source, s32 sourceLine, u32 size,
                char *text)
        : m_kind(kindText), m_sourceFile(source), m_line(sourceLine), m_textSize(size), m_reportText(text),
          m_programName(program) {
        StripMnemonic(ErrGetDialogText(0), m_sendText, sizeof(m_sendText));
        UpdateMail();
    }

    void Run(PwWindow owner) {
        PwShowCursor(true);
        Create(122);
        if (m_window && owner) PwSetWindowOwner(m_window, owner);
        TestStep(m_window, ERR_DIALOG_STEP_SHOWN, nullptr);
        while (!m_ended && m_window && PwIsWindow(m_window) && OsWindowProcessMessages(1)) {
        }
        if (m_window) OsWindowKillTimer(m_window);
        // Closing the dialog ends a running mail thread.
        ErrMailThreadClose(m_mailThread);
        m_mailThread = nullptr;
        if (m_window) OsWindowDestroy(m_window);
        TestStep(m_window, ERR_DIALOG_STEP_ENDED, nullptr);
        m_window = nullptr;
    }

    void Input(const OsInputMsg *msg) override {
        if (m_modal) return;
        switch (msg->type) {
        case OS_INPUT_BUTTON_DOWN:
            if (msg->value == 0) Click(msg->x, msg->y);
            break;
        case OS_INPUT_CHAR:
        case OS_INPUT_KEY_DOWN:
            if (u32 ch = OsWindowTypedCharacter(msg)) Typed(ch);
            break;
        case OS_INPUT_WHEEL: Scroll((i32)msg->value); break;
        case OS_INPUT_TIMER: OnTimer(); break;
        default: break;
        }
    }

    void Paint(u8 *pixels, u32 width) override {
        for (Control &c : m_controls) {
            if (c.visible) PaintControl(pixels, width, c);
        }
    }

private:
    Control m_controls[9] = {
        {ID_LABEL1, 10, 3, 399, 24, true, true},       {ID_LABEL2, 10, 30, 399, 16, true, true},
        {ID_SHOW_DETAILS, 10, 49, 66, 14, true, true}, {ID_SEND, 212, 49, 120, 14, true, true},
        {ID_DONT_SEND, 339, 49, 70, 14, true, true},   {ID_CHECK, 212, 64, 185, 10, true, true},
        {ID_NOTES_LABEL, 10, 73, 399, 8, true, true},  {ID_NOTES, 10, 84, 399, 33, true, true},
        {ID_DETAILS, 10, 121, 399, 126, false, true},
    };
    PwWindow m_window = nullptr;
    u32 m_font = 0;
    u32 m_height = 0; // client height in pixels
    bool m_checked = true;
    bool m_ended = false;
    bool m_modal = false;
    char m_notes[ERR_NOTES_BYTES] = {};
    u32 m_detailsTop = 0; // first line of the mail shown in the details field
    char m_sendText[128];
    TArray<char> m_mail; // the mail as Send would send it now

    // The notes and the check box change what is sent.
    void UpdateMail() {
        ErrMailFormatMessage(m_programName, m_kind, m_sourceFile, m_line, m_notes, m_textSize, m_reportText,
                             m_checked, &m_mail);
    }

    Control *Find(u32 id) {
        for (Control &c : m_controls) {
            if (c.id == id) return &c;
        }
        return nullptr;
    }

    void Create(i32 heightDlu) {
        m_height = (u32)DluY(heightDlu);
        m_window = OsWindowCreate(this, m_programName, (u32)DluX(420), m_height, 1);
        if (!m_window) return;
        m_font = OsWindowAddFont(m_window, -11, 0, 0);
        if (m_attempts) OsWindowSetTimer(m_window, ERR_TIMER_MS);
    }

    PwRect RectOf(const Control &c) const {
        return PwRect{DluX(c.x), DluY(c.y), DluX(c.x + c.cx), DluY(c.y + c.cy)};
    }

    static const char *SkipLines(const char *text, u32 lines) {
        for (; lines && *text; --lines) {
            while (*text && *text != '\n') ++text;
            if (*text) ++text;
        }
        return text;
    }

    void Scroll(i32 delta) {
        if (!Find(ID_DETAILS)->visible) return;
        // Three lines per wheel notch, as the system's edit fields scroll.
        i32 lines = -delta / PW_WHEEL_DELTA * 3;
        if (lines < 0 && (u32)-lines > m_detailsTop) lines = -(i32)m_detailsTop;
        if (lines > 0 && !*SkipLines(m_mail.Ptr(), m_detailsTop + (u32)lines)) return;
        m_detailsTop += (u32)lines;
        Redraw();
    }

    void DrawLines(const PwRect &area, const char *text, bool wrap) {
        PwRect rect{area.left + 2, area.top + 1, area.right - 2, area.top + 15};
        char line[512];
        while (*text && rect.top + 12 <= area.bottom) {
            // One line of the text: up to "\r\n" or "\n".
            u32 n = 0;
            while (text[n] && text[n] != '\n' && text[n] != '\r' && n + 1 < sizeof(line)) {
                line[n] = text[n];
                ++n;
            }
            line[n] = 0;
            const char *rest = line;
            do {
                OsWindowDrawText(m_window, m_font, BLACK, &rect, wrap ? OS_TEXT_WRAP : 0, rest, &rest);
                rect.top += 13;
                rect.bottom += 13;
            } while (wrap && *rest && rect.top + 12 <= area.bottom);
            text += n;
            if (*text == '\r') ++text;
            if (*text == '\n') ++text;
        }
    }

    void PaintControl(u8 *pixels, u32 width, const Control &c) {
        PwRect r = RectOf(c);
        char text[1024];
        switch (c.id) {
        case ID_LABEL1:
        case ID_LABEL2:
        case ID_NOTES_LABEL:
            StripMnemonic(ErrGetDialogText(c.id == ID_LABEL1   ? 2
                                           : c.id == ID_LABEL2 ? 3
                                                               : 4),
                          text, sizeof(text));
            DrawLines(r, text, true);
            break;
        case ID_SEND:
        case ID_DONT_SEND:
        case ID_SHOW_DETAILS:
            OsWindowFillRect(pixels, width, m_height, {r.left, r.top, r.right, r.bottom},
                             c.id == ID_SEND ? BLACK : GREY);
            OsWindowFillRect(pixels, width, m_height, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                             FACE);
            if (c.id == ID_SEND) {
                snprintf(text, sizeof(text), "%s", m_sendText);
            } else {
                StripMnemonic(ErrGetDialogText(c.id == ID_DONT_SEND ? 1 : 9), text, sizeof(text));
            }
            OsWindowDrawText(m_window, m_font, c.enabled ? BLACK : GREY, &r, OS_TEXT_CENTER | OS_TEXT_VCENTER,
                             text, nullptr);
            break;
        case ID_CHECK: {
            i32 box = r.bottom - r.top;
            OsWindowFillRect(pixels, width, m_height, {r.left, r.top, r.left + box, r.bottom}, GREY);
            OsWindowFillRect(pixels, width, m_height, {r.left + 1, r.top + 1, r.left + box - 1, r.bottom - 1},
                             WHITE);
            if (m_checked)
                OsWindowFillRect(pixels, width, m_height,
                                 {r.left + 4, r.top + 4, r.left + box - 4, r.bottom - 4},
                                 c.enabled ? BLACK : GREY);
            StripMnemonic(ErrGetDialogText(5), text, sizeof(text));
            PwRect label{r.left + box + 4, r.top, r.right, r.bottom};
            OsWindowDrawText(m_window, m_font, c.enabled ? BLACK : GREY, &label, OS_TEXT_VCENTER, text,
                             nullptr);
            break;
        }
        case ID_NOTES:
        case ID_DETAILS:
            OsWindowFillRect(pixels, width, m_height, {r.left, r.top, r.right, r.bottom}, GREY);
            OsWindowFillRect(pixels, width, m_height, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                             c.enabled ? WHITE : FACE);
            DrawLines(r, c.id == ID_NOTES ? m_notes : SkipLines(m_mail.Ptr(), m_detailsTop),
                      c.id == ID_NOTES);
            break;
        default: break;
        }
    }

    void Click(i32 x, i32 y) {
        for (Control &c : m_controls) {
            PwRect r = RectOf(c);
            if (!c.visible || !c.enabled || x < r.left || x >= r.right || y < r.top || y >= r.bottom)
                continue;
            Command(c.id);
            return;
        }
    }

    void Command(u32 id) {
        switch (id) {
        case ID_SEND:
            if (!m_mailThread) {
                StartSending();
            } else {
                m_ended = true;
            }
            break;
        case ID_DONT_SEND: m_ended = true; break;
        case ID_CHECK:
            m_checked = !m_checked;
            UpdateMail();
            Redraw();
            break;
        case ID_SHOW_DETAILS: ShowDetails(); break;
        default: break;
        }
    }

    void Typed(u32 ch) {
        if (ch == 27) {
            if (Find(ID_DONT_SEND)->visible) Command(ID_DONT_SEND);
            return;
        }
        if (!Find(ID_NOTES)->enabled) return;
        size_t used = strlen(m_notes);
        if (ch == 8) {
            while (used && ((u8)m_notes[used - 1] & 0xC0) == 0x80) --used;
            if (used) --used;
            if (used && m_notes[used] == '\n' && m_notes[used - 1] == '\r') --used;
            m_notes[used] = 0;
        } else if (Utf8Chars(m_notes) < ERR_NOTES_CHARS && used + 5 < sizeof(m_notes)) {
            char *p = m_notes + used;
            if (ch == 13) {
                *p++ = '\r';
                *p++ = '\n';
            } else if (ch >= 32 && ch < 0x80) {
                *p++ = (char)ch;
            } else if (ch >= 0x80 && ch < 0x800) {
                *p++ = (char)(0xC0 | (ch >> 6));
                *p++ = (char)(0x80 | (ch & 0x3F));
            } else if (ch >= 0x800 && ch < 0x10000 && (ch < 0xD800 || ch > 0xDFFF)) {
                *p++ = (char)(0xE0 | (ch >> 12));
                *p++ = (char)(0x80 | ((ch >> 6) & 0x3F));
                *p++ = (char)(0x80 | (ch & 0x3F));
            }
            *p = 0;
        }
        UpdateMail();
        Redraw();
    }

    void Redraw() {
        if (m_window) OsWindowPaint(m_window);
    }

    void ShowDetails() {
        Control *details = Find(ID_DETAILS);
        Control *notes = Find(ID_NOTES);
        i32 grow = (details->y + details->cy) - (notes->y + notes->cy);
        Find(ID_SHOW_DETAILS)->visible = false;
        details->visible = true;
        // The plain window keeps its size: a taller one replaces it, centred where it was.
        OsWindowKillTimer(m_window);
        OsWindowDestroy(m_window);
        Create(122 + grow);
        TestStep(m_window, ERR_DIALOG_STEP_DETAILS, m_mail.Ptr());
    }

    void UpdateCountdown() {
        i32 left = (i32)(m_deadline - PwGetTickCount());
        u32 seconds = left > 0 ? (u32)left / 1000 : 0;
        if (seconds == m_shownSeconds) return;
        m_shownSeconds = seconds;
        snprintf(m_sendText, sizeof(m_sendText), ErrGetDialogText(8), seconds);
        Redraw();
    }

    bool StartSending() {
        if (m_attempts >= 1) return false;
        ErrMailThreadClose(m_mailThread);
        m_mailThread = nullptr;
        ++m_attempts;
        if (m_attempts == 1) OsWindowSetTimer(m_window, ERR_TIMER_MS);
        Find(ID_CHECK)->visible = false;
        Find(ID_DONT_SEND)->visible = false;
        bool include = m_checked;
        Find(ID_CHECK)->enabled = false;
        Find(ID_NOTES)->enabled = false;
        ErrMailRelay relay;
        ErrMailGetRelay(&relay);
        m_mailThread = ErrMailSend(m_programName, relay.relay, m_kind, m_sourceFile, m_line, m_notes,
                                   m_textSize, m_reportText, false, include);
        m_deadline = PwGetTickCount() + relay.waitMs;
        UpdateCountdown();
        Redraw();
        TestStep(m_window, ERR_DIALOG_STEP_SENDING, m_notes);
        return true;
    }

    void OnTimer() {
        UpdateCountdown();
        u32 code = 0;
        bool ended = !m_mailThread || ErrMailThreadEnded(m_mailThread, &code);
        if (ended && code == 0) {
            OsWindowKillTimer(m_window);
            Find(ID_SEND)->visible = false;
            Redraw();
            ShowBox(ErrGetDialogText(6));
            m_ended = true;
        } else if (ended || (i32)(PwGetTickCount() - m_deadline) >= 0) {
            if (!StartSending()) {
                OsWindowKillTimer(m_window);
                Find(ID_SEND)->visible = false;
                Redraw();
                ShowBox(ErrGetDialogText(7));
            }
        }
    }

    void ShowBox(const char *text) {
        m_modal = true;
        // A message box of the program file name's title with one OK button.
        OsWindowMessageBox(
            m_programName, text, "OK",
            [](PwWindow window, void *param) { TestStep(window, ERR_DIALOG_STEP_BOX, (const char *)param); },
            (void *)text);
        m_modal = false;
    }
};

// Reads the notes file named by the setting, cut to the notes field's size at a character boundary.
void ReadNotesFile(char *notes, u32 bytes) {
    notes[0] = 0;
    char path[1024];
    ErrMailReadSetting("TN_CRASH_NOTES", u"CrashNotesFile", "", path, sizeof(path));
    if (!path[0]) return;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    u32 used = 0;
    ssize_t n;
    while (used + 1 < bytes && (n = read(fd, notes + used, bytes - 1 - used)) > 0) used += (u32)n;
    close(fd);
    notes[used] = 0;
    u32 chars = 0;
    for (u32 i = 0; i < used; ++i) {
        if (((u8)notes[i] & 0xC0) != 0x80 && ++chars > ERR_NOTES_CHARS) {
            notes[i] = 0;
            break;
        }
    }
    // A character cut by the size limit is dropped whole.
    u32 end = (u32)strlen(notes);
    u32 start = end;
    while (start && ((u8)notes[start - 1] & 0xC0) == 0x80) --start;
    if (start && (u8)notes[start - 1] >= 0xC0) {
        u8 lead = (u8)notes[start - 1];
        u32 need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        if (end - start < need) notes[start - 1] = 0;
    }
}

int HeadlessDialog(const char *programName, const char *kind, const char *sourceFile, s32 line, u32 textSize,
                   char *reportText) {
    char send[32];
    ErrMailReadSetting("TN_CRASH_SEND", u"CrashSend", "", send, sizeof(send));
    if (strcmp(send, "send") != 0) return 0;
    char notes[ERR_NOTES_BYTES];
    ReadNotesFile(notes, sizeof(notes));
    ErrMailRelay relay;
    ErrMailGetRelay(&relay);
    TArray<char> message;
    ErrMailFormatMessage(programName, kind, sourceFile, line, notes, textSize, reportText, true, &message);
    ErrMailThreadHandle mail = ErrMailSend(programName, relay.relay, kind, sourceFile, line, notes, textSize,
                                           reportText, false, true);
    u32 deadline = PwGetTickCount() + relay.waitMs;
    u32 code = 1;
    bool ended = false;
    while (mail && !(ended = ErrMailThreadEnded(mail, &code)) && (i32)(PwGetTickCount() - deadline) < 0) {
        timespec step{0, ERR_TIMER_MS * 1000000L};
        nanosleep(&step, nullptr);
    }
    ErrMailThreadClose(mail);
    // The user consented through a setting and sees no dialog: what was sent is shown here.
    fprintf(stderr, "%s through %s:\n%s\n",
            ended && code == 0 ? "The crash report was mailed" : "The crash report could not be mailed",
            relay.relay, message.Ptr());
    return 0;
}

const char ERR_DIALOG_PROCESS_ARG[] = "--tn-crash-dialog";
// Set on a normal start through ErrRunCrashDialogProcess: only a program that does so answers the
// argument above, so only such a program starts itself for a dialog.
bool s_dialogProcessAvailable;
// Cleared by a test that ends processes through the fatal-error handler on purpose.
bool s_dialogProcessAllowed = true;
// What the dialog process receives, as terminated texts in this order: the kind, the source file, the
// line, the program name, the reply address, the dialog texts and the report.
constexpr u32 ERR_DIALOG_PROCESS_TEXTS = 5 + ERR_DIALOG_TEXTS + 1;

bool WriteText(int fd, const char *text) {
    size_t bytes = strlen(text) + 1;
    while (bytes) {
        ssize_t n = write(fd, text, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        bytes -= (size_t)n;
    }
    return true;
}

} // namespace

int ErrShowCrashDialog(const char *programName, const char *kind, const char *sourceFile, s32 line,
                       u32 textSize, char *reportText) {
    if (!s_forceWindow && !PwHasDisplay())
        return HeadlessDialog(programName, kind, sourceFile, line, textSize, reportText);
    // The game's window, when this process has one, owns the dialog; a topmost (full-screen) one steps
    // aside so that the dialog can be seen. Windows of other programs are never touched.
    PwWindow game = PwFindWindowOfClass(ERR_GAME_WINDOW_CLASS);
    if (game && PwIsWindowTopmost(game)) PwShowWindow(game, PW_SHOW_HIDE);
    CrashDialog dialog(programName, kind, sourceFile, line, textSize, reportText);
    dialog.Run(game);
    return 0;
}

void ErrShowCrashDialogProcess(const char *programName, const char *kind, const char *sourceFile, s32 line,
                               const char *reportText) {
    if (!s_dialogProcessAvailable || !s_dialogProcessAllowed) return;
    int fd = (int)syscall(SYS_memfd_create, "tn-crash-report", 0u);
    if (fd < 0) return;
    char lineText[16], fdText[16];
    snprintf(lineText, sizeof(lineText), "%d", line);
    snprintf(fdText, sizeof(fdText), "%d", fd);
    bool written = WriteText(fd, kind) && WriteText(fd, sourceFile ? sourceFile : "") &&
                   WriteText(fd, lineText) && WriteText(fd, programName) &&
                   WriteText(fd, ErrGetReplyAddress());
    for (u32 i = 0; i < ERR_DIALOG_TEXTS; ++i) written = written && WriteText(fd, ErrGetDialogText(i));
    written = written && WriteText(fd, reportText);
    pid_t child = -1;
    if (written) {
        char *argv[] = {const_cast<char *>(programName), const_cast<char *>(ERR_DIALOG_PROCESS_ARG), fdText,
                        nullptr};
        // The failing thread's signal mask is not handed on.
        posix_spawnattr_t attributes;
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        if (posix_spawn(&child, "/proc/self/exe", nullptr, &attributes, argv, environ) != 0) child = -1;
        posix_spawnattr_destroy(&attributes);
    }
    close(fd);
    if (child < 0) return;
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

void ErrRunCrashDialogProcess(int argc, char **argv) {
    if (argc != 3 || strcmp(argv[1], ERR_DIALOG_PROCESS_ARG) != 0) {
        s_dialogProcessAvailable = true;
        return;
    }
    int fd = atoi(argv[2]);
    TArray<char> content;
    char buffer[65536];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd, buffer, sizeof(buffer), at)) > 0; at += n)
        content.AddCount(buffer, (u32)n);
    close(fd);
    const char *texts[ERR_DIALOG_PROCESS_TEXTS];
    u32 count = 0;
    for (u32 at = 0; at < content.Count() && count < ERR_DIALOG_PROCESS_TEXTS; ++count) {
        texts[count] = content.Ptr() + at;
        const char *end = (const char *)memchr(texts[count], 0, content.Count() - at);
        if (!end) break;
        at = (u32)(end - content.Ptr()) + 1;
    }
    if (count == ERR_DIALOG_PROCESS_TEXTS && !content.Ptr()[content.Count() - 1]) {
        wchar reply[128];
        OsStrAnsiToWide(reply, texts[4], arrsize(reply));
        ErrSetReplyAddress(reply);
        for (u32 i = 0; i < ERR_DIALOG_TEXTS; ++i) ErrSetDialogText(i, texts[5 + i]);
        // The report in a text area of its full size: the mail's parameter block goes at its end.
        TArray<char> report;
        report.SetCount(ERR_REPORT_TEXT_BYTES + 1);
        memset(report.Ptr(), 0, report.Count());
        snprintf(report.Ptr(), ERR_REPORT_TEXT_BYTES, "%s", texts[ERR_DIALOG_PROCESS_TEXTS - 1]);
        ErrShowCrashDialog(texts[3], texts[0], texts[1], atoi(texts[2]), ERR_REPORT_TEXT_BYTES, report.Ptr());
    }
    fflush(stderr);
    // No exit handlers, no leak report: this process only showed the dialog.
    _exit(0);
}

void ExeHideTopmostWindow() {
    PwWindow active = PwGetFocus();
    if (active && (PwGetWindowStyle(active) & PW_STYLE_POPUP)) PwShowWindow(active, PW_SHOW_HIDE);
}

void ErrDialogProcessSetTestControl(bool allowed) {
    s_dialogProcessAllowed = allowed;
}

void ErrDialogSetTestControl(bool forceWindow, ErrDialogTestProc proc, void *param) {
    s_forceWindow = forceWindow;
    s_testProc = proc;
    s_testParam = param;
}
