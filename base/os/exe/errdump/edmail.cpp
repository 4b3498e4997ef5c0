/*
 * Sends a crash report by SMTP through a relay, or formats the same mail without sending it.
 * ErrMailSend puts the mail's parameters into the tail of the report's own text area and runs the
 * session on the calling thread or on a new one, where a small state machine waits for each reply
 * before it sends the next command. Sending and formatting share one message writer with
 * exchangeable output. A started thread works in the report's buffer, so that buffer must stay in
 * place until ErrMailThreadWait or ErrMailThreadClose has returned.
 */
#include "base/os/exe/errdump/edmail.h"

#include "base/os/exe/errdump/edreport.h"
#include "base/os/osreg.h"
#include "base/os/osstr.h"
#include "base/rtl/array.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char DEFAULT_RELAY_HOST[] = "crashmail.kestrova.com";
const char DEFAULT_SENDER[] = "noreply@kestrova.com";
const char DEFAULT_RECIPIENTS[] = "crashreports@kestrova.com";
const char DEFAULT_DOMAIN[] = "kestrova.com";

// Lives at the end of the report's text area: the report text, the relay and the mail's own texts.
struct ErrMailParams {
    const char *reportText;
    u32 relayPort;
    char relayHost[128];
    char replyAddress[128];
    char subject[512];
    char notes[1554];
};

// recipients holds a list separated by ';', which SendRecipient takes apart; sender and domain go
// into their commands whole.
struct MailSettings {
    char sender[128];
    char recipients[512];
    char domain[128];
};

// The first source with a non-empty text wins: environment, then registry, then fallback. A
// variable set to "" therefore counts as not set. chars must be at least 1, because the loop at
// the end runs to the terminator.
void ErrMailReadSettingImpl(const char *envName, const wchar *valueName, const char *fallback, char *out,
                            u32 chars) {
    const char *env = getenv(envName);
    if (env && *env) {
        snprintf(out, chars, "%s", env);
    } else {
        // Zeroed, so that a registry key that does not open leaves value[0] at 0 and the fallback
        // is taken.
        wchar value[512] = {};
        if (OsRegKey key = OsRegOpenKey(OS_REG_USER, OS_REG_PROGRAM_KEY, OS_REG_READ)) {
            OsRegGetString(key, valueName, arrsize(value), value);
            OsRegCloseKey(key);
        }
        if (value[0]) {
            OsStrWideToAnsi(out, value, chars);
        } else {
            snprintf(out, chars, "%s", fallback);
        }
    }
    // A setting never adds a line of its own to the mail's commands or headers.
    for (char *p = out; *p; ++p) {
        if (*p == '\r' || *p == '\n') *p = ' ';
    }
}

// Lets a recipient list be written "a; b" without the space ending up inside the address.
void SkipSpaces(const char **p) {
    while (**p == ' ') ++*p;
}

// Plain sends; a peer that went away gives an error, not a signal.
bool SendBytes(int sock, const char *data, size_t bytes) {
    // send may take fewer bytes than it was offered, so the rest is offered again.
    while (bytes) {
        ssize_t n = send(sock, data, bytes, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        bytes -= (size_t)n;
    }
    return true;
}

// The message is written through this: header text as it stands, body text with every line end as
// "\r\n" and, on the wire, a second '.' in front of a line that begins with one, so no text of the report,
// the notes or the address can end the message early.
struct MessageWriter {
    MessageWriter(void (*outProc)(void *, const char *, size_t), void *outContext, bool stuffDots)
        : m_out(outProc), m_context(outContext), m_dotStuffing(stuffDots) {}
    void (*m_out)(void *context, const char *data, size_t bytes);
    void *m_context;
    bool m_dotStuffing;
    // True from the start, because the body follows the blank line that ends the headers: a '.' as
    // the very first character of the report is doubled too.
    bool m_atLineStart = true;
    // Kept between calls of Body, so a "\r\n" split over two texts still counts as one line end.
    bool m_lastWasCr = false;
    char m_buffer[ERR_MAIL_RECEIVE_BYTES];
    u32 m_used = 0;
    void Put(char c) {
        // The buffer is emptied only when the next byte needs the room, so the last bytes stay in
        // it until Flush is called.
        if (m_used == sizeof(m_buffer)) Flush();
        m_buffer[m_used++] = c;
    }
    void Flush() {
        if (m_used) m_out(m_context, m_buffer, m_used);
        m_used = 0;
    }
    void Header(const char *text) {
        for (; *text; ++text) Put(*text);
    }
    // At most maxBytes of the text.
    void Body(const char *text, size_t maxBytes = ~(size_t)0) {
        for (; *text && maxBytes; ++text, --maxBytes) {
            char c = *text;
            // This '\n' belongs to a '\r' that has already written the whole line end. With dots
            // doubled, "a\r\n.b" goes out as "a\r\n..b"; "a\n\nb" keeps its empty line.
            if (c == '\n' && m_lastWasCr) {
                m_lastWasCr = false;
                continue;
            }
            m_lastWasCr = c == '\r';
            if (c == '\r' || c == '\n') {
                Put('\r');
                Put('\n');
                m_atLineStart = true;
                continue;
            }
            if (m_dotStuffing && m_atLineStart && c == '.') Put('.');
            m_atLineStart = false;
            Put(c);
        }
    }
};

// state tells which reply is awaited: 0 the greeting, 1 the answer to helo, 2 the answer to "mail
// from" or to a recipient with more to follow, 3 the answer to the last recipient, 4 the go-ahead
// for the data, 5 the verdict on the message.
struct SmtpSession {
    int sock;
    const ErrMailParams *params;
    const MailSettings *settings;
    u32 state = 0;
    // Set by the relay's reply to the message itself: only then was it accepted.
    bool accepted = false;
    const char *recipient = nullptr;
    char buffer[ERR_MAIL_RECEIVE_BYTES];
    u32 used = 0;
    // Whether buffer[0] begins a line: not after a line too long for the buffer was dropped.
    bool startIsLine = true;
};

bool PatternAt(const char *p, const char *pattern) {
    for (u32 i = 0; i < 4; ++i) {
        if (pattern[i] != '?' && pattern[i] != p[i]) return false;
    }
    return true;
}

// Finds a line that begins with the pattern and drops everything up to the pattern's end; otherwise drops
// what lies before the last line start.
bool FindReply(SmtpSession *s, const char *pattern) {
    u32 lastLine = s->used; // none seen
    for (u32 i = 0; i < s->used; ++i) {
        bool lineStart = i == 0 ? s->startIsLine : s->buffer[i - 1] == '\n';
        if (!lineStart) continue;
        lastLine = i;
        // A reply cut off before its fourth byte is not judged yet; it stays in the buffer and is
        // tried again after the next recv.
        if (s->used - i >= 4 && PatternAt(s->buffer + i, pattern)) {
            u32 drop = i + 4;
            memmove(s->buffer, s->buffer + drop, s->used - drop);
            s->used -= drop;
            // What is left is the tail of the reply's text, not a line. After "250 ok\r\n" the
            // buffer holds "ok\r\n", and only what follows its '\n' is looked at as a new reply.
            s->startIsLine = false;
            return true;
        }
    }
    // The last line may still be incomplete, so it moves to the front, where the next recv
    // continues it.
    if (lastLine < s->used) {
        memmove(s->buffer, s->buffer + lastLine, s->used - lastLine);
        s->used -= lastLine;
        s->startIsLine = true;
    }
    if (s->used == sizeof(s->buffer)) {
        // A line longer than the buffer cannot be a reply: it is dropped and reading goes on behind it.
        s->startIsLine = s->buffer[s->used - 1] == '\n';
        // Emptying the buffer also keeps room for recv: asked for zero bytes it would return 0,
        // which RunSmtp takes for a closed connection.
        s->used = 0;
    }
    return false;
}

// The arguments must end with nullptr, which alone stops the loop. Send errors are not passed on;
// RunSmtp judges the session by what recv returns.
void ErrMailSendStrings(int sock, ...) {
    va_list args;
    va_start(args, sock);
    while (const char *text = va_arg(args, const char *)) SendBytes(sock, text, strlen(text));
    va_end(args);
}

// Sends one address per reply. With "a;b" the first call sends a and stays in state 2; the second
// finds no ';', sends b and moves on to state 3.
void SendRecipient(SmtpSession *s) {
    SkipSpaces(&s->recipient);
    const char *semicolon = strchr(s->recipient, ';');
    if (semicolon) {
        char address[512];
        snprintf(address, sizeof(address), "%.*s", (int)(semicolon - s->recipient), s->recipient);
        ErrMailSendStrings(s->sock, "rcpt to:<", address, ">\r\n", nullptr);
        s->recipient = semicolon + 1;
    } else {
        ErrMailSendStrings(s->sock, "rcpt to:<", s->recipient, ">\r\n", nullptr);
        s->state = 3;
    }
}

// The message from its first header line to the end of the notes.
void WriteMessage(MessageWriter *w, const MailSettings *m, const ErrMailParams *p, size_t reportBytes) {
    w->Header("From: ");
    w->Header(m->sender);
    w->Header(" <");
    w->Header(m->sender);
    w->Header(">\r\nTo: ");
    w->Header(m->recipients);
    w->Header("\r\nSubject: ");
    w->Header(p->subject);
    w->Header("\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n");
    w->Body(p->reportText, reportBytes);
    w->Body("\r\n*--> Email from <--*\r\n");
    w->Body(p->replyAddress);
    w->Body("\r\n\r\n");
    w->Body(p->notes);
    // Without this the end of the mail would stay in the writer's buffer.
    w->Flush();
}

void SendToSocket(void *context, const char *data, size_t bytes) {
    SendBytes(*(int *)context, data, bytes);
}

void SendMessage(SmtpSession *s) {
    MessageWriter writer(SendToSocket, &s->sock, true);
    // No limit is needed here, since ErrMailSend has put a terminator in front of the parameter
    // block.
    WriteMessage(&writer, s->settings, s->params, ~(size_t)0);
    ErrMailSendStrings(s->sock, "\r\n.\r\n", nullptr);
}

// Returns 0 when the relay accepted the message, otherwise 1. A reply that does not fit the
// pattern, such as "550 no", leaves the state as it is and reading goes on, so the loop ends only
// when the relay closes the connection or recv fails.
u32 RunSmtp(SmtpSession *s) {
    for (;;) {
        const char *pattern = s->state == 4 ? "354 " : "2?? ";
        // Replies already in the buffer are used up before recv is called, so two that arrived
        // together are handled one after the other.
        if (!FindReply(s, pattern)) {
            ssize_t n = recv(s->sock, s->buffer + s->used, sizeof(s->buffer) - s->used, 0);
            if (n <= 0) return s->accepted ? 0 : 1;
            s->used += (u32)n;
            continue;
        }
        switch (s->state) {
        case 0:
            ErrMailSendStrings(s->sock, "helo ", s->settings->domain, "\r\n", nullptr);
            s->state = 1;
            break;
        case 1:
            ErrMailSendStrings(s->sock, "mail from:<", s->settings->sender, ">\r\n", nullptr);
            s->recipient = s->settings->recipients;
            s->state = 2;
            break;
        case 2: SendRecipient(s); break;
        case 3:
            ErrMailSendStrings(s->sock, "data\r\n", nullptr);
            s->state = 4;
            break;
        case 4:
            SendMessage(s);
            s->state = 5;
            break;
        default:
            s->accepted = true;
            ErrMailSendStrings(s->sock, "quit\r\n", nullptr);
            break;
        }
    }
}

// Takes the variable's address, not its value: it is registered before a socket exists and must
// see the one that is open when it runs.
void CloseSocket(void *sock) {
    int fd = *(int *)sock;
    if (fd >= 0) close(fd);
}

void ReadMailSettings(MailSettings *settings) {
    ErrMailGetSender(settings->sender, sizeof(settings->sender));
    ErrMailGetRecipients(settings->recipients, sizeof(settings->recipients));
    ErrMailGetDomain(settings->domain, sizeof(settings->domain));
}

u32 ErrMailThread(ErrMailParams *params) {
    MailSettings settings;
    ReadMailSettings(&settings);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(params->relayHost, nullptr, &hints, &list) != 0 || !list) return 1;
    int sock = -1;
    u32 result = 1;
    // ErrMailThreadClose may cancel the thread in the middle of connect or recv; this handler then
    // closes the socket.
    pthread_cleanup_push(CloseSocket, &sock);
    for (addrinfo *ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addrlen != sizeof(sockaddr_in)) continue;
        sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (sock < 0) break;
        // Copied because the port has to be filled in: getaddrinfo was given no service name.
        sockaddr_in address = *(const sockaddr_in *)ai->ai_addr;
        address.sin_port = htons((u16)params->relayPort);
        if (connect(sock, (const sockaddr *)&address, sizeof(address)) == 0) break;
        close(sock);
        // Keeps the cleanup handler from closing the same descriptor a second time.
        sock = -1;
    }
    freeaddrinfo(list);
    if (sock >= 0) {
        // The maker's relay port expects one byte first.
        if (params->relayPort != 25) SendBytes(sock, "\x08", 1);
        SmtpSession session;
        session.sock = sock;
        session.params = params;
        session.settings = &settings;
        result = RunSmtp(&session);
    }
    // Runs CloseSocket on the normal way out too. A return between push and pop is not allowed, so
    // the outcome is carried here in result.
    pthread_cleanup_pop(1);
    return result;
}

void *MailThreadMain(void *param);

// Where the parameter block begins in the report's text area: in its last bytes, 8-byte aligned. The
// report text ends in the byte before it.
u32 ParamsOffset(const char *reportText, u32 textSize) {
    // On x86-64 the block takes 2336 bytes: with an aligned text of 65536 bytes it begins at 63200
    // and the report's terminator is at 63199. Rounding down can move it up to 7 bytes towards the
    // front, which the callers' extra 16 bytes cover.
    auto block = ((unsigned_ptr)reportText + textSize - sizeof(ErrMailParams)) & ~(unsigned_ptr)7;
    return (u32)(block - (unsigned_ptr)reportText);
}

void FillParams(ErrMailParams *params, const char *programName, const char *relay, const char *kind,
                const char *sourceFile, s32 line, const char *notesUtf8, bool includeReplyAddress) {
    // The zeroes also terminate relayHost, which is copied without a terminator, and leave notes
    // empty when there are none.
    memset(params, 0, sizeof(*params));
    const char *colon = strchr(relay, ':');
    // "host:2525" gives port 2525 and a host name of 4 characters; without a colon the port is 25.
    params->relayPort = colon ? (u32)strtoul(colon + 1, nullptr, 10) : 25;
    size_t hostLength = colon ? (size_t)(colon - relay) : strlen(relay);
    if (hostLength >= sizeof(params->relayHost)) hostLength = sizeof(params->relayHost) - 1;
    memcpy(params->relayHost, relay, hostLength);

    const char *reply = ErrGetReplyAddress();
    if (includeReplyAddress && reply[0]) {
        snprintf(params->replyAddress, sizeof(params->replyAddress), "%s", reply);
    } else {
        ErrMailGetSender(params->replyAddress, sizeof(params->replyAddress));
    }

    const char *fileName = sourceFile ? sourceFile : "";
    for (const char *p = fileName; *p; ++p) {
        if (*p == '\\' || *p == '/') fileName = p + 1;
    }
    bool haveNotes = notesUtf8 && notesUtf8[0];
    // For example "Error:Assertion prog (b.cpp:12) (notes)" for the source file "a/b.cpp".
    snprintf(params->subject, sizeof(params->subject), "Error:%s %s (%s:%u)%s", kind, programName, fileName,
             (u32)line, haveNotes ? " (notes)" : "");
    // The subject is sent as a header, where a line end in one of its parts would begin another
    // header line.
    for (char *p = params->subject; *p; ++p) {
        if (*p == '\r' || *p == '\n') *p = ' ';
    }
    // Notes over 1538 bytes lose their end: of the 1554 bytes, 13 go to the title line, 2 to the
    // final line end and 1 to the terminator.
    if (haveNotes) snprintf(params->notes, sizeof(params->notes), "User notes:\r\n%s\r\n", notesUtf8);
}

void AppendToArray(void *context, const char *data, size_t bytes) {
    ((TArray<char> *)context)->AddCount(data, (u32)bytes);
}

} // namespace

// The mail thread writes exitCode and then ended; joined belongs to the side that holds the handle
// and has no protection of its own.
struct ErrMailThreadRec {
    pthread_t thread;
    ErrMailParams *params;
    std::atomic<bool> ended;
    u32 exitCode;
    bool joined;
};

namespace {

void *MailThreadMain(void *param) {
    auto *rec = (ErrMailThreadRec *)param;
    rec->exitCode = ErrMailThread(rec->params);
    // Set after exitCode, so whoever sees ended as true also reads the finished exit code.
    rec->ended = true;
    return nullptr;
}

} // namespace

void ErrMailReadSetting(const char *envName, const wchar *valueName, const char *fallback, char *out,
                        u32 chars) {
    ErrMailReadSettingImpl(envName, valueName, fallback, out, chars);
}

void ErrMailGetRelay(ErrMailRelay *relay) {
    char fallback[160];
    snprintf(fallback, sizeof(fallback), "%s:%u", DEFAULT_RELAY_HOST, ERR_MAIL_RELAY_PORT);
    ErrMailReadSettingImpl("TN_CRASH_MAIL_RELAY", u"CrashMailRelay", fallback, relay->relay,
                           sizeof(relay->relay));
    relay->waitMs = ERR_MAIL_RELAY_WAIT_MS;
}

void ErrMailGetSender(char *out, u32 chars) {
    ErrMailReadSettingImpl("TN_CRASH_MAIL_FROM", u"CrashMailFrom", DEFAULT_SENDER, out, chars);
}

void ErrMailGetRecipients(char *out, u32 chars) {
    ErrMailReadSettingImpl("TN_CRASH_MAIL_TO", u"CrashMailTo", DEFAULT_RECIPIENTS, out, chars);
}

void ErrMailGetDomain(char *out, u32 chars) {
    ErrMailReadSettingImpl("TN_CRASH_MAIL_DOMAIN", u"CrashMailDomain", DEFAULT_DOMAIN, out, chars);
}

// Null is returned after a synchronous send as well as when no thread could be started; only the
// synchronous way and the size check write syncExitCode. A non-null handle has to be given to
// ErrMailThreadClose, which frees its record.
ErrMailThreadHandle ErrMailSend(const char *programName, const char *relay, const char *kind,
                                const char *sourceFile, s32 line, const char *notesUtf8, u32 textSize,
                                char *reportText, bool synchronous, bool includeReplyAddress,
                                u32 *syncExitCode) {
    // The block must fit behind at least a terminator of the report.
    if (!reportText || textSize < sizeof(ErrMailParams) + 16) {
        if (syncExitCode) *syncExitCode = 1;
        return nullptr;
    }
    // The block overwrites the end of the text area, so a report that reaches that far is cut
    // there.
    auto *params = (ErrMailParams *)(reportText + ParamsOffset(reportText, textSize));
    ((char *)params)[-1] = 0;
    FillParams(params, programName, relay, kind, sourceFile, line, notesUtf8, includeReplyAddress);
    params->reportText = reportText;

    if (synchronous) {
        u32 code = ErrMailThread(params);
        if (syncExitCode) *syncExitCode = code;
        return nullptr;
    }
    // From the operating system, not the heap: the heap may be what broke.
    void *memory =
        mmap(nullptr, sizeof(ErrMailThreadRec), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    auto *rec = new (memory) ErrMailThreadRec;
    rec->params = params;
    rec->ended = false;
    // Counts as failed until the thread stores its own result.
    rec->exitCode = 1;
    rec->joined = false;
    if (pthread_create(&rec->thread, nullptr, MailThreadMain, rec) != 0) {
        munmap(memory, sizeof(ErrMailThreadRec));
        return nullptr;
    }
    return rec;
}

// Leaves the report untouched by building the parameters in a local block. Dots are not doubled,
// since that belongs to the transfer only. A null report or one that is too small gives an empty
// string.
void ErrMailFormatMessage(const char *programName, const char *kind, const char *sourceFile, s32 line,
                          const char *notesUtf8, u32 textSize, const char *reportText,
                          bool includeReplyAddress, TArray<char> *out) {
    out->Truncate(0);
    if (reportText && textSize >= sizeof(ErrMailParams) + 16) {
        MailSettings settings;
        ReadMailSettings(&settings);
        ErrMailParams params;
        FillParams(&params, programName, "", kind, sourceFile, line, notesUtf8, includeReplyAddress);
        params.reportText = reportText;
        MessageWriter writer(AppendToArray, out, false);
        // The same limit that ErrMailSend sets with its terminator, so the formatted mail shows
        // just as much of the report as the sent one.
        WriteMessage(&writer, &settings, &params, ParamsOffset(reportText, textSize) - 1);
    }
    out->Add(0);
}

bool ErrMailThreadEnded(ErrMailThreadHandle thread, u32 *exitCode) {
    if (!thread) {
        *exitCode = 0;
        return true;
    }
    if (!thread->ended) return false;
    *exitCode = thread->exitCode;
    return true;
}

// Waits without a time limit. A later call returns the stored code, because a thread may be joined
// only once.
u32 ErrMailThreadWait(ErrMailThreadHandle thread) {
    if (!thread) return 0;
    if (!thread->joined) {
        pthread_join(thread->thread, nullptr);
        thread->joined = true;
    }
    return thread->exitCode;
}

void ErrMailThreadClose(ErrMailThreadHandle thread) {
    if (!thread) return;
    if (!thread->joined) {
        // Cancelling only asks the thread to stop. The join below is still needed, as the thread
        // uses this record and the report's buffer until it has really ended.
        if (!thread->ended) pthread_cancel(thread->thread);
        pthread_join(thread->thread, nullptr);
    }
    // The record was built with placement new in mapped memory, so it is destroyed by hand and
    // unmapped rather than deleted.
    thread->~ErrMailThreadRec();
    munmap(thread, sizeof(ErrMailThreadRec));
}
