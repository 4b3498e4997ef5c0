#include "base/os/exe/exeaddr.h"

#include "base/core/assert.h"
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exehostmap.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/exethread.h"
#include "base/os/osstr.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

// ---------------------------------------------------------------------------------------------------
// Addresses

namespace {

bool IsSpace(wchar c) {
    return c == ' ' || (c >= 9 && c <= 13);
}
// Where an address ends: the end of the text, a port, or white space.
bool IsAddrEnd(wchar c) {
    return !c || c == ':' || IsSpace(c);
}

u32 DigitValue(wchar c) {
    if (c >= '0' && c <= '9') return (u32)(c - '0');
    if (c >= 'a' && c <= 'f') return (u32)(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return (u32)(c - 'A' + 10);
    return 0xFF;
}

// Reads an unsigned number with automatic base (0x... hexadecimal, a leading 0 octal, else decimal). It
// must start with a decimal digit. Values beyond 32 bits read as 0xFFFFFFFF.
bool ReadNumber(const wchar *&p, u32 *value) {
    if (*p < '0' || *p > '9') return false;
    u32 base = 10;
    if (p[0] == '0') {
        if ((p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
            base = 16;
            p += 2;
        } else {
            base = 8;
        }
    }
    u64 v = 0;
    for (u32 digit; (digit = DigitValue(*p)) < base; ++p) {
        v = v * base + digit;
        if (v > 0xFFFFFFFF) v = 0x100000000;
    }
    *value = v > 0xFFFFFFFF ? 0xFFFFFFFF : (u32)v;
    return true;
}

const char *const s_fmts[] = {"%s", "%s:%u"};

} // namespace

bool ExeAddrFromString(ExeAddr *addr, const wchar *str, u32 defaultPort) {
    ASSERT(addr);
    ASSERT(str);
    memset(addr, 0, sizeof(*addr));

    const wchar *p = str;
    while (IsSpace(*p)) ++p;
    u8 bytes[4] = {};
    for (u32 i = 0; i < 4; ++i) {
        u32 part;
        if (!ReadNumber(p, &part) || part >= 256) return false;
        bytes[i] = (u8)part;
        if (i == 3) break;
        if (*p == '.') {
            ++p;
            continue;
        }
        if (IsAddrEnd(*p)) break;
        return false;
    }
    // "1.2.3.4.5" or "1.2.3.4x" is not an address with something behind it.
    if (!IsAddrEnd(*p)) return false;
    if (!bytes[0] && !bytes[1] && !bytes[2] && !bytes[3]) return false;

    u32 port = defaultPort;
    if (*p == ':') {
        ++p;
        if (!ReadNumber(p, &port)) return false;
        if (*p && !IsSpace(*p)) return false;
    }
    if (port < 1 || port > 65535) return false;

    addr->family = EXE_ADDR_FAMILY_INET;
    addr->port = htons((u16)port);
    memcpy(&addr->address, bytes, sizeof(bytes));
    return true;
}

u32 ExeAddrToString(const ExeAddr &addr, wchar *buffer, u32 chars, u32 format) {
    ASSERT(format < arrsize(s_fmts));
    const u8 *b = (const u8 *)&addr.address;
    char ip[16];
    snprintf(ip, sizeof(ip), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    char text[32];
    snprintf(text, sizeof(text), s_fmts[format], ip, (unsigned)ExeAddrGetPort(addr));
    return OsStrAnsiToWide(buffer, text, chars);
}

s32 ExeAddrCompare(const ExeAddr &a, const ExeAddr &b) {
    if (a.address != b.address) return a.address < b.address ? -1 : 1;
    return (s32)a.port - (s32)b.port;
}

bool ExeAddrEqualIp(const ExeAddr &a, const ExeAddr &b) {
    return a.address == b.address;
}

u16 ExeAddrGetPort(const ExeAddr &addr) {
    return ntohs(addr.port);
}

void ExeAddrSetPort(u16 port, ExeAddr *addr) {
    addr->port = htons(port);
}

// ---------------------------------------------------------------------------------------------------
// Host lookups
//
// The "ExeLookup" thread owns a message queue (its "window"). A lookup posts a resolve request for its
// task; the thread resolves it with getaddrinfo and completes the record. Cancelling clears the record's
// task (so that a request not yet resolved is skipped and a result that arrives later is dropped) and
// posts a completion without a task, which finds the cancelled record. Only the lookup thread completes
// and frees records, so every lookup calls its procedure exactly once.

namespace {

constexpr u32 LOOKUP_NAME_CHARS = 128;
constexpr u32 LOOKUP_ERROR_ALL = 0xFFFFFFFF;

struct ExeLookup {
    TLink link;
    u32 cancelId;
    u32 task; // the outstanding request; 0 once answered or cancelled
    ExeLookupProc lookupProc;
    u32 port;
    unsigned_ptr userKey;
    wchar name[LOOKUP_NAME_CHARS];    // as the caller passed it
    char hostName[LOOKUP_NAME_CHARS]; // narrow, without the port
};

enum LookupMsgCode : u32 {
    LOOKUP_MSG_RESOLVE = 1,
    LOOKUP_MSG_DONE = 0x8001, // a task answered (error 0) or failed; task 0 stands for a cancelled lookup
    LOOKUP_MSG_QUIT = 0x8000,
};

struct LookupMsg {
    u32 code;
    u32 task;
    u32 error;
};

struct LookupWindow {
    std::mutex m_lock; // guards the queue; taken after the lookup lock, never before
    std::condition_variable m_posted;
    std::deque<LookupMsg> m_queue;

    void Post(const LookupMsg &msg) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queue.push_back(msg);
        }
        m_posted.notify_one();
    }
    LookupMsg Get() {
        std::unique_lock<std::mutex> guard(m_lock);
        m_posted.wait(guard, [this] { return !m_queue.empty(); });
        LookupMsg msg = m_queue.front();
        m_queue.pop_front();
        return msg;
    }
};

// The lookup lock guards the lookup list, every record's task, s_lookupWindow and the cancel-id counter.
std::mutex s_lookupLock;
TListDeclare<ExeLookup, offsetof(ExeLookup, link)> s_lookups;
LookupWindow *s_lookupWindow;
ThreadHandle *s_lookupThread;
u32 s_nextLookupCancelId = 1;

// Caller holds the lookup lock.
bool PostLookupMsg(u32 code, u32 task, u32 error) {
    if (!s_lookupWindow) return false;
    s_lookupWindow->Post({code, task, error});
    return true;
}

// Caller holds the lookup lock. Task 0 finds a cancelled record.
ExeLookup *FindLookupByTask(u32 task) {
    for (ExeLookup *lookup = s_lookups.Head(); lookup; lookup = s_lookups.Next(lookup)) {
        if (lookup->task == task) return lookup;
    }
    return nullptr;
}

// Calls the procedure with the distinct addresses (IPv4, network order) and frees the record. Runs on the
// lookup thread with no lock held.
void LookupComplete(ExeLookup *lookup, const TArray<u32> &found) {
    TArray<ExeAddr> addrs;
    for (u32 f = 0; f < found.Count(); ++f) {
        bool seen = false;
        for (u32 i = 0; i < addrs.Count() && !seen; ++i) seen = addrs[i].address == found[f];
        if (seen) continue;
        ExeAddr addr{};
        addr.family = EXE_ADDR_FAMILY_INET;
        addr.port = htons((u16)lookup->port);
        addr.address = found[f];
        addrs.Add(addr);
    }
    lookup->lookupProc(lookup->userKey, lookup->name, addrs.Count(), addrs.Count() ? addrs.Ptr() : nullptr);
    ASSERT(!lookup->link.IsLinked());
    delete lookup;
    ExeIoPerfAdd(EXE_IOPERF_LOOKUPS_PENDING, (u32)-1);
}

// The host map ($TN_HOSTS names its file; base/os/exe/exehostmap.h).
bool HostMapResolve(const char *hostName, TArray<u32> *found) {
    const char *mapPath = getenv("TN_HOSTS");
    if (!mapPath || !*mapPath) return false;
    FILE *file = fopen(mapPath, "re");
    if (!file) return false;
    bool listed = HostMapRead(file, hostName, found);
    fclose(file);
    return listed;
}

void LookupResolve(u32 task) {
    char hostName[LOOKUP_NAME_CHARS];
    ExeLookup *lookup;
    {
        std::lock_guard<std::mutex> lock(s_lookupLock);
        lookup = FindLookupByTask(task);
        if (!lookup) return; // cancelled before it was asked
        memcpy(hostName, lookup->hostName, sizeof(hostName));
    }
    TArray<u32> found;
    if (!HostMapResolve(hostName, &found)) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *result = nullptr;
        if (getaddrinfo(hostName, nullptr, &hints, &result) == 0) {
            for (const addrinfo *ai = result; ai; ai = ai->ai_next) {
                if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in))
                    found.Add(((const sockaddr_in *)ai->ai_addr)->sin_addr.s_addr);
            }
            freeaddrinfo(result);
        }
    }
    bool answered;
    {
        // Only this thread frees records, so the pointer is still good; a cancel meanwhile cleared the task
        // and queued the record's own completion.
        std::lock_guard<std::mutex> lock(s_lookupLock);
        answered = lookup->task == task;
        if (answered) {
            lookup->task = 0;
            s_lookups.Unlink(lookup);
        }
    }
    if (answered) LookupComplete(lookup, found);
}

u32 LookupThreadMain(ThreadRecord *record) {
    auto *started = (CExeEvent *)ThreadRecordGetParam(record);
    LookupWindow window;
    // The starter holds the lookup lock until this event is set.
    s_lookupWindow = &window;
    started->Set();

    for (;;) {
        LookupMsg msg = window.Get();
        if (msg.code == LOOKUP_MSG_QUIT) break;
        if (msg.code == LOOKUP_MSG_RESOLVE) {
            LookupResolve(msg.task);
            continue;
        }
        ExeLookup *lookup;
        {
            std::lock_guard<std::mutex> lock(s_lookupLock);
            lookup = FindLookupByTask(msg.task);
            if (lookup) {
                lookup->task = 0;
                s_lookups.Unlink(lookup);
            }
        }
        if (lookup) LookupComplete(lookup, TArray<u32>());
    }

    // Whatever is still pending completes without addresses.
    TListDeclare<ExeLookup, offsetof(ExeLookup, link)> left;
    {
        std::lock_guard<std::mutex> lock(s_lookupLock);
        s_lookupWindow = nullptr;
        while (ExeLookup *lookup = s_lookups.Head()) {
            lookup->task = 0;
            left.LinkTail(lookup);
        }
    }
    while (ExeLookup *lookup = left.Head()) {
        left.Unlink(lookup);
        LookupComplete(lookup, TArray<u32>());
    }
    return 0;
}

// Caller holds the lookup lock.
void LookupThreadStart() {
    if (s_lookupThread) return;
    CExeEvent started(true);
    s_lookupThread = ThreadCreate(LookupThreadMain, &started, u"ExeLookup");
    started.Wait(EXE_WAIT_INFINITE);
    ASSERT(s_lookupWindow);
}

} // namespace

void ExeLookupStart(u32 *cancelId, ExeLookupProc lookupProc, const wchar *name, u32 defaultPort,
                    unsigned_ptr userKey) {
    ASSERT(lookupProc);
    ASSERT(name);
    ExeEnsureStarted();
    ExeIoPerfAdd(EXE_IOPERF_LOOKUPS_PENDING, 1);
    ExeIoPerfAdd(EXE_IOPERF_LOOKUPS_STARTED, 1);

    auto *lookup = NEW(ExeLookup);
    OsStrWideToAnsi(lookup->hostName, name, arrsize(lookup->hostName));
    u32 port = defaultPort;
    if (char *colon = strchr(lookup->hostName, ':')) {
        u32 named = (u32)strtoul(colon + 1, nullptr, 0);
        if (named) port = named;
        *colon = 0;
    }
    lookup->lookupProc = lookupProc;
    lookup->port = port;
    lookup->userKey = userKey;
    u32 i = 0;
    for (; name[i] && i < LOOKUP_NAME_CHARS - 1; ++i) lookup->name[i] = name[i];
    lookup->name[i] = 0;

    std::lock_guard<std::mutex> lock(s_lookupLock);
    LookupThreadStart();
    s_lookups.LinkTail(lookup);
    ASSERT(s_nextLookupCancelId & 1);
    s_nextLookupCancelId += 2; // odd, so never 0, also after the wrap
    lookup->cancelId = s_nextLookupCancelId;
    lookup->task = lookup->cancelId;
    if (cancelId) *cancelId = lookup->cancelId;
    if (!PostLookupMsg(LOOKUP_MSG_RESOLVE, lookup->task, 0)) {
        lookup->task = 0;
        PostLookupMsg(LOOKUP_MSG_DONE, 0, LOOKUP_ERROR_ALL);
    }
}

void ExeLookupCancel(ExeLookupProc lookupProc, u32 cancelId) {
    std::lock_guard<std::mutex> lock(s_lookupLock);
    for (ExeLookup *lookup = s_lookups.Head(); lookup; lookup = s_lookups.Next(lookup)) {
        if (lookup->lookupProc != lookupProc || !lookup->task) continue;
        if (cancelId && lookup->cancelId != cancelId) continue;
        lookup->task = 0;
        PostLookupMsg(LOOKUP_MSG_DONE, 0, LOOKUP_ERROR_ALL);
    }
}

void ExeLookupShutdown(u32 waitMs) {
    ThreadHandle *thread;
    {
        std::lock_guard<std::mutex> lock(s_lookupLock);
        thread = s_lookupThread;
        if (!thread) return;
        PostLookupMsg(LOOKUP_MSG_QUIT, 0, 0);
    }
    ThreadWait(thread, waitMs);
    ThreadClose(thread);
    std::lock_guard<std::mutex> lock(s_lookupLock);
    s_lookupThread = nullptr;
    ASSERT(!s_lookupWindow);
}
