// The test thread of the network diagnostics and its six tests.
#include "base/os/exe/exeaddr.h"
#include "base/os/ospath.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev.h"
#include "net/diaglib/diagint.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr u32 BUILD_NUMBER = 37392;
constexpr u32 WAIT_MS = 10000;   // a test's network work may take this long before it is cut short
constexpr u32 RETRY_MS = 1000;   // then its lookups or sockets are ended again every second
constexpr u32 MAX_ADAPTERS = 8, MAX_MODES = 16;
// Indexed by test number, so the order must match the cases of RunTest; DiagGetTestTitle and the
// report headings both read from here.
const char *const TITLES[DIAG_TESTS] = {
    "Gathering adapter settings",   "Detecting network connections", "Discovering external address",
    "Checking server connectivity", "Tracing network paths",         "Running DirectX diagnostic",
};

void Rule(DiagReport *report) {
    report->Append(std::string(78, '=').append("\n").c_str());
}

std::string Narrow(const wchar *text) {
    // A UTF-16 unit takes at most three bytes in UTF-8, so a full host name of 127 units and its
    // terminator need 382 of the 384 bytes. AdapterReport's 128-unit name has the same bound.
    char buffer[DIAG_HOST_CHARS * 3];
    StrToUtf8(buffer, text, sizeof(buffer));
    return buffer;
}

std::string AddressText(const ExeAddr &addr) {
    wchar text[32];
    ExeAddrToString(addr, text, 32, EXE_ADDR_FORMAT_IP);
    return Narrow(text);
}

// ---- Host lookups: the executive answers on its lookup thread, which signals the test event.

struct Lookup {
    // The callback gets a pointer to this record as its user key, and the record lives on LookUp's
    // stack. LookUp therefore must not return before the callback has signalled.
    DiagSession *session;
    std::vector<ExeAddr> addrs;
};

void OnLookup(unsigned_ptr userKey, const wchar *, u32 addrCount, const ExeAddr *addrs) {
    Lookup *lookup = (Lookup *)userKey;
    // The addresses are stored before the event is set, because the test thread reads them as soon
    // as it wakes. An answer with no addresses leaves the list empty, which callers report as a
    // failed lookup.
    lookup->addrs.assign(addrs, addrs + addrCount);
    lookup->session->m_testEvent.Set();
}

// The addresses of a host (each with the port), none when the lookup failed or the test was cancelled.
std::vector<ExeAddr> LookUp(DiagSession *session, const wchar *host, u32 port) {
    Lookup lookup{session, {}};
    // Reset before the start, or a signal left from earlier work would end the wait at once, and a
    // reset after the start could wipe out the answer.
    session->m_testEvent.Reset();
    u32 cancelId = 0;
    ExeLookupStart(&cancelId, OnLookup, host, port, (unsigned_ptr)&lookup);
    if (DiagEvent::WaitEither(&session->m_testEvent, &session->m_cancelEvent, WAIT_MS) != 1) {
        // Timed out or cancelled: cancel the lookup until it has answered.
        do {
            ExeLookupCancel(OnLookup, cancelId);
        } while (DiagEvent::WaitEither(&session->m_testEvent, nullptr, RETRY_MS) != 1);
    }
    return lookup.addrs;
}

// ---- Sockets of a test: blocking work on threads of its own; the test thread ends them by shutdown.

struct Sockets {
    // Guards fds, which the worker threads change while the test thread walks it in ShutdownAll.
    std::mutex lock;
    std::vector<int> fds;
    int Open() {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            std::lock_guard<std::mutex> guard(lock);
            // Listed before the caller connects, so that a connect that blocks can already be
            // ended from the test thread.
            fds.push_back(fd);
        }
        return fd;
    }
    // Removing the descriptor and closing it happen under one lock. Otherwise ShutdownAll could
    // hit a number the system has already given to another file or socket.
    void Close(int fd) {
        std::lock_guard<std::mutex> guard(lock);
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i] == fd) {
                fds.erase(fds.begin() + (long)i);
                break;
            }
        }
        close(fd);
    }
    void ShutdownAll() {
        std::lock_guard<std::mutex> guard(lock);
        // Shuts the sockets but leaves them open and listed: the blocked connect or recv returns,
        // and the worker that opened the socket closes it.
        for (int fd : fds) shutdown(fd, SHUT_RDWR);
    }
};

// The port is a parameter of its own, so one looked-up address can be tried on several ports. Only
// the port is converted to network order; the address is used as stored.
bool Connect(int fd, const ExeAddr &addr, u32 port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons((u16)port);
    sa.sin_addr.s_addr = addr.address;
    int r;
    while ((r = connect(fd, (const sockaddr *)&sa, sizeof(sa))) < 0 && errno == EINTR) {
    }
    return r == 0;
}

// Waits for the test event; after a timeout or a cancel the test's sockets are shut every second until
// the work signals it.
void WaitForWork(DiagSession *session, Sockets *sockets) {
    // A result of 1 means the work has signalled. The work must set the event on all its paths,
    // failures included, or the loop below would not end. Shutting down repeatedly also catches a
    // socket that was opened, or began to connect, after the previous round.
    if (DiagEvent::WaitEither(&session->m_testEvent, &session->m_cancelEvent, WAIT_MS) == 1) return;
    do {
        sockets->ShutdownAll();
    } while (DiagEvent::WaitEither(&session->m_testEvent, nullptr, RETRY_MS) != 1);
}

void RunCommandTest(DiagSession *session, std::initializer_list<const char *> args) {
    std::vector<const char *> argv(args);
    // RunCommand finds the end of the arguments by this null entry.
    argv.push_back(nullptr);
    RunCommand(argv.data(), &session->m_report, session);
}

void HttpQuery(DiagSession *session) {
    DiagReport *report = &session->m_report;
    const DiagSettings &settings = session->m_settings;
    const std::vector<ExeAddr> addrs = LookUp(session, settings.echoHost, settings.webPort);
    if (addrs.empty()) {
        report->Printf("%s - address lookup failed\n", Narrow(settings.echoHost).c_str());
        return;
    }
    Sockets sockets;
    session->m_testEvent.Reset();
    // The thread uses the locals of this function by reference, which the join below makes valid.
    // Only the first address of the host is tried.
    std::thread work([&] {
        const int fd = sockets.Open();
        if (fd < 0 || !Connect(fd, addrs[0], ExeAddrGetPort(addrs[0]))) {
            if (fd >= 0) sockets.Close(fd);
            report->Append("Connect failed\n");
            session->m_testEvent.Set();
            return;
        }
        // The host's name as the settings give it, without a port.
        std::string host = Narrow(settings.echoHost);
        // A setting such as "name:8080" gives "name" in the Host header.
        if (size_t colon = host.find(':'); colon != std::string::npos) host.resize(colon);
        const std::string request = "GET /index.html HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
        // MSG_NOSIGNAL turns a connection the peer has closed into an error result instead of a
        // SIGPIPE that would end the process.
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string reply;
        char buffer[4096];
        // Reads until the peer closes, an error occurs or WaitForWork shuts the socket down.
        // Whatever has arrived by then is still searched for a body.
        for (;;) {
            const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            reply.append(buffer, (size_t)n);
        }
        sockets.Close(fd);
        const size_t open = reply.find("<body>");
        // The 6 is the length of "<body>". In "ab<body>hi</body>" open is 2 and end is 10, so
        // substr(8, 2) gives "hi". A missing opening tag makes end npos as well, so one check
        // covers both tags.
        const size_t end = open == std::string::npos ? open : reply.find("</body>", open + 6);
        if (end == std::string::npos)
            report->Append("Invalid http response\n");
        else
            report->Append((reply.substr(open + 6, end - open - 6) + "\n\n").c_str());
        session->m_testEvent.Set();
    });
    WaitForWork(session, &sockets);
    work.join();
}

void ConnectionTest(DiagSession *session) {
    DiagReport *report = &session->m_report;
    const DiagSettings &settings = session->m_settings;
    for (const wchar *host : settings.connectHosts) {
        if (session->m_cancelFlag) break;
        const std::vector<ExeAddr> addrs = LookUp(session, host, settings.gamePort);
        if (addrs.empty()) {
            report->Printf("%s - address lookup failed\n", Narrow(host).c_str());
            continue;
        }
        report->Printf("%s\n", Narrow(host).c_str());
        Sockets sockets;
        std::mutex logLock;
        // Two ports per address, so three addresses give 6. The full count is set before a thread
        // starts; counting up while starting them could reach zero early and signal too soon.
        std::atomic<u32> pending{(u32)addrs.size() * 2};
        session->m_testEvent.Reset();
        std::vector<std::thread> attempts;
        for (const ExeAddr &addr : addrs) {
            // Both entries must have the same type for the braced list to compile, hence the cast
            // to u16.
            for (u32 port : {ExeAddrGetPort(addr), (u16)settings.webPort}) {
                attempts.emplace_back([&, addr, port] {
                    const int fd = sockets.Open();
                    const bool ok = fd >= 0 && Connect(fd, addr, port);
                    if (fd >= 0) sockets.Close(fd);
                    {
                        std::lock_guard<std::mutex> guard(logLock);
                        report->Printf("%20s - connect %s\n", AddressText(addr).c_str(), ok ? "succeeded" : "failed");
                    }
                    // Whoever brings the count to zero is last, and the others have already
                    // written their lines. It can therefore append the blank line without logLock.
                    if (--pending == 0) {
                        report->Append("\n");
                        session->m_testEvent.Set();
                    }
                });
            }
        }
        WaitForWork(session, &sockets);
        // The event may be seen while the last thread is still inside its lambda, so all are
        // joined before the locals they refer to go away.
        for (std::thread &attempt : attempts) attempt.join();
    }
}

void Trace(DiagSession *session) {
    DiagReport *report = &session->m_report;
    const DiagSettings &settings = session->m_settings;
    const std::vector<ExeAddr> addrs = LookUp(session, settings.traceHost, settings.webPort);
    if (addrs.empty()) {
        report->Printf("%s - address lookup failed\n", Narrow(settings.traceHost).c_str());
        return;
    }
    // One trace per address, all at once, each into a report of its own.
    std::vector<DiagReport> traces(addrs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < addrs.size(); ++i) {
        // The address text is moved into the lambda because argv points into it while the command
        // runs. The traces vector has its final size already, so the element a thread writes to
        // does not move.
        threads.emplace_back([session, &traces, i, address = AddressText(addrs[i])] {
            pthread_setname_np(pthread_self(), "Exec");
            const char *argv[] = {"tracepath", "-n", address.c_str(), nullptr};
            RunCommand(argv, &traces[i], session);
        });
    }
    for (size_t i = 0; i < threads.size(); ++i) {
        // Joined in address order, so the report keeps the order of the lookup whichever trace
        // ends first, and a trace's text is read after its thread is done.
        threads[i].join();
        report->Append(traces[i].Text().c_str());
    }
}

// The graphics adapters as the device layer reports them.
void AdapterReport(DiagSession *session) {
    DiagReport *report = &session->m_report;
    report->Append("*--> adapter report <--*\n");
    u32 adapters = 0;
    for (u32 adapter = 0; adapter < MAX_ADAPTERS; ++adapter) {
        wchar name[128];
        u32 caps = 0, memory = 0;
        // Adapters are numbered without gaps here: the first number that gives no information ends
        // the list, as does the limit of eight.
        if (!GrDeviceGetAdapterInfo(0, adapter, 128, name, &caps, &memory)) break;
        ++adapters;
        report->Printf("Adapter %u: %s\nCapabilities: %#x\nVideo memory: %u\n", adapter, Narrow(name).c_str(),
                       caps, memory);
        for (u32 mode = 0; mode < MAX_MODES; ++mode) {
            u32 width, height, bits, refresh;
            // A mode of width zero ends the list just as a failed call does.
            if (!GrDeviceGetDisplayMode(0, adapter, mode, &width, &height, &bits, &refresh) || !width) break;
            report->Printf("Mode %u: %u x %u, %u bits, %u Hz\n", mode, width, height, bits, refresh);
        }
    }
    if (!adapters) report->Append("No graphics adapter reported\n");
}

// A new test needs its case here, its title in TITLES and a larger DIAG_TESTS together; a number
// without a case does nothing.
void RunTest(DiagSession *session, u32 test) {
    switch (test) {
    case 0: RunCommandTest(session, {"ip", "addr"}); break;
    case 1: RunCommandTest(session, {"ss", "-tn"}); break;
    case 2: HttpQuery(session); break;
    case 3: ConnectionTest(session); break;
    case 4: Trace(session); break;
    case 5: AdapterReport(session); break;
    }
}

// Line feeds become carriage return and line feed; the report's own carriage returns and zero bytes go.
bool WriteLog(const std::u16string &logPath, const std::string &text) {
    std::string out;
    // Room for one added carriage return per 16 characters; this is an estimate, and the string
    // grows if there are more lines.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // Dropping the carriage returns already present keeps a "\r\n" from a command's output
        // from becoming "\r\r\n".
        if (c == '\r' || c == 0) continue;
        if (c == '\n') out += '\r';
        out += c;
    }
    // The user data folder may not exist yet on a first run.
    PathCreateDirectory(logPath.c_str(), PATH_CREATE_ALL | PATH_CREATE_FILE_PATH);
    char path[MAX_PATH * 3];
    if (!OsPathToNarrow(logPath.c_str(), path, sizeof(path))) return false;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    // A write may take just part of the data, so the loop goes on from done. A failure leaves done
    // short of the size, which makes the result false.
    while (done < out.size()) {
        const ssize_t n = write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    close(fd);
    return done == out.size();
}

} // namespace

const char *DiagGetTestTitle(u32 test) {
    return test < DIAG_TESTS ? TITLES[test] : "";
}

u32 DiagMsNow() {
    using namespace std::chrono;
    // The count wraps after about 49.7 days. Unsigned subtraction of two readings still gives the
    // right interval across one wrap.
    return (u32)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void DiagTestThread(DiagSession *session) {
    pthread_setname_np(pthread_self(), "Diag");
    DiagReport *report = &session->m_report;
    report->Printf("Kestrova diagnostic utility [%u]\n\n", BUILD_NUMBER);
    // Zeroed first, so a failing uname prints empty strings.
    utsname system{};
    uname(&system);
    report->Printf("%s version: %s\nBuild %s\n%s\n\n", system.sysname, system.release, system.version,
                   system.machine);
    // The flag is looked at between tests; a test that a cancel cuts short still gets its
    // "Completed" line and its closing status message.
    for (u32 test = 0; test < DIAG_TESTS && !session->m_cancelFlag; ++test) {
        session->m_notify(session->m_param, DIAG_MSG_STATUS, test, 0);
        report->Append("\n");
        Rule(report);
        report->Printf("= %s\n", TITLES[test]);
        Rule(report);
        const u32 start = DiagMsNow();
        RunTest(session, test);
        // Milliseconds to seconds: 1534 prints as 1.53.
        report->Printf("Completed in %3.2f seconds\n\n", (DiagMsNow() - start) / 1000.0);
        session->m_notify(session->m_param, DIAG_MSG_STATUS, test, 1);
    }
    // Read once, so the result line and the last message agree even if a cancel comes in between.
    // A cancel during the last test also counts as cancelled.
    const bool cancelled = session->m_cancelFlag != 0;
    report->Append("\n");
    Rule(report);
    report->Printf("= %s\n", "Result");
    Rule(report);
    report->Printf("Test %s\n<EOF>\n", cancelled ? "canceled" : "complete");
    // Written before the last message, since that message lets the dialog end or offer the
    // results.
    WriteLog(session->m_logPath, report->Text());
    if (cancelled)
        session->m_notify(session->m_param, DIAG_MSG_END, 0, 0);
    else
        session->m_notify(session->m_param, DIAG_MSG_BUTTON, DIAG_BUTTON_FINISHED, 0);
}

DiagSession *DiagStart(const wchar *logPath, const DiagSettings &settings, DiagNotifyProc notify, void *param) {
    DiagSession *session = new DiagSession;
    session->m_settings = settings;
    session->m_logPath = logPath;
    session->m_notify = notify;
    session->m_param = param;
    // Started last, because the thread reads the fields set above without a lock. The notify
    // procedure runs on that thread, so param must stay valid until DiagFinish has returned.
    session->m_thread = std::thread(DiagTestThread, session);
    return session;
}

void DiagCancel(DiagSession *session) {
    // The flag goes first, so a wait woken by the event finds it set. The flag stops the loops
    // over tests and hosts, the event ends the waits.
    session->m_cancelFlag = 1;
    session->m_cancelEvent.Set();
}

// Accepts null. It must not be called from the notify procedure, as the test thread would then
// join itself.
void DiagFinish(DiagSession *session) {
    if (!session) return;
    DiagCancel(session);
    // The thread uses the session to its end, and destroying a std::thread that is still joinable
    // terminates the process.
    if (session->m_thread.joinable()) session->m_thread.join();
    delete session;
}
