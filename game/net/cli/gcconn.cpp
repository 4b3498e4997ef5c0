// The connection manager of the account client: the authentication server's addresses (command line,
// remembered from the last run, or a host lookup), connection attempts with retries, and the executive's
// socket notifications turned into application events for the event loop.
#include "base/core/assert.h"
#include "base/os/exe/exeio.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/services/url.h"
#include "engine/event/event.h"
#include "game/net/cli/gcint.h"
#include "game/param/param.h"
#include "net/gamelib/gmrandom.h"

#include <atomic>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

// One connection attempt; shared by the socket thread and the event loop through its reference count.
struct GcConnRecord {
    // Starts at 1 for the socket side, which gives it up on the final connect failure or on
    // disconnect. A posted connected event adds a second one for the event loop.
    std::atomic<u32> refs{1};
    u32 connId = 0;
    u32 protocol = GC_PROTOCOL_AUTH;
    u32 lookupIndex = 0;
    u32 connectId = 0;           // while connecting
    ExeSocket *socket = nullptr; // once connected
    bool disconnected = false;
    bool closing = false; // the manager ended the attempt itself: no retry
    // The connected event is posted and holds a reference that the event loop has not taken yet.
    bool announced = false;
    // Attempts still allowed after a failure: 1 means at most two connects in all, 2 at most
    // three.
    u32 retries = 0;
    ExeAddr address{};
    // An owned copy, because every retry hands the same bytes to the socket layer again, long
    // after the caller's buffer may be gone.
    std::vector<u8> preamble;
};

namespace {

constexpr u32 AUTH_PORT_DEFAULT = 6112;
constexpr u32 REMEMBERED_MAX_AGE_SECONDS = 43199;
constexpr u32 REMEMBERED_FILE_ID = 2;
constexpr u8 REMEMBERED_STREAM = 2;
constexpr u32 PROGRAM_ID = 1;
constexpr u32 AUTH_BUILD = 37392;
// The largest data event: what one queue record of the event context holds.
constexpr u32 DATA_EVENT_MAX_BYTES = 0xF000;

std::mutex s_lock; // the manager's state below
// Null once the manager is shut down; the callbacks then post no events and start no retries.
EventContext *s_context;
u32 s_port = AUTH_PORT_DEFAULT;
CRandom s_random;
u32 s_lookupIndex = 1;
// Indexes are used as shift counts, so they must stay below 32.
u32 s_lookupBusy; // bit per lookup index with a lookup under way
u32 s_lookupCancelId;
// The authentication record that blocks a second one. It stays set after the connect succeeds and
// is cleared by disconnect, failure, protocol shutdown, manager shutdown or a change of lookup
// index.
GcConnRecord *s_pending;
std::vector<ExeAddr> s_addresses;
// Chosen over the random pick when it is in s_addresses; a final connect failure zeroes it, so
// that the next attempt is not tied to an address that did not answer.
ExeAddr s_preferred;
bool s_fromCommandLine;
// Live records plus lookups under way. Each is counted before its work starts and uncounted as its
// last act, which is what lets GcConnWait rely on 0.
std::atomic<u32> s_outstanding;
u32 s_nextConnId = 1;
std::list<GcConnRecord *> s_records; // every live record

// The remembered address, as written earlier in this run.
bool s_rememberedWritten;
ExeAddr s_rememberedAddress;

bool IdInUse(u32 id) {
    for (GcConnRecord *record : s_records)
        if (record->connId == id) return true;
    return false;
}

// Ids start at 1 and skip 0, since events that belong to no single connection are posted under 0.
// After 0xFFFFFFFF is handed out the counter wraps to 0 and is set to 1, so the scan of live
// records is needed to avoid a duplicate. Call under the lock.
u32 NewConnId() {
    for (;;) {
        u32 id = s_nextConnId++;
        if (!s_nextConnId) s_nextConnId = 1;
        if (!IdInUse(id)) return id;
    }
}

// Drops one reference and, with the last one, destroys the record. It takes s_lock itself, and the
// mutex is not recursive, so a caller must have let go of the lock first.
void Release(GcConnRecord *record) {
    if (record->refs.fetch_sub(1) != 1) return;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_records.remove(record);
    }
    if (record->socket && record->disconnected) ExeSocketDisconnect(record->socket);
    delete record;
    // Must stay last: GcConnWait may return as soon as this reaches 0, so nothing of the record
    // may be left by then.
    --s_outstanding;
}

u32 Notify(ExeSocket *socket, u32 code, void *info, unsigned_ptr *userSlot);

// Shuts a connected socket down, or ends an attempt still connecting, which then fails without a retry
// (a closed attempt that connected again would undo the close). Under the lock.
void CloseLocked(GcConnRecord *record) {
    if (record->socket) {
        ExeSocketShutdown(record->socket, true);
        return;
    }
    record->closing = true;
    ExeSocketClose(Notify, record->connectId);
}

// The record travels as the connect's user value, from which Notify gets it back. Each call
// overwrites connectId, so CloseLocked ends the latest attempt. Under the lock.
void ConnectLocked(GcConnRecord *record) {
    ExeSocketConnect(&record->connectId, record->address, Notify, (unsigned_ptr)record,
                     record->preamble.data(), (u32)record->preamble.size(), 0xFFFF, 0xFFFF);
}

// Connects to the authentication server unless an attempt is under way. Under the lock.
void ConnectAuthLocked() {
    if (s_pending || s_addresses.empty()) return;
    auto *record = new GcConnRecord;
    record->connId = NewConnId();
    record->protocol = GC_PROTOCOL_AUTH;
    record->lookupIndex = s_lookupIndex;
    record->retries = 1;
    const u32 preamble[4] = {0x000C0400, AUTH_BUILD, PROGRAM_ID, 4};
    record->preamble.assign((const u8 *)preamble, (const u8 *)preamble + sizeof(preamble));
    // A random choice spreads clients over the known servers; the loop below overrides it if the
    // preferred address is still among them.
    record->address = s_addresses[s_random.Next() % s_addresses.size()];
    for (const ExeAddr &address : s_addresses)
        if (!memcmp(&address, &s_preferred, sizeof(address))) record->address = address;
    s_records.push_back(record);
    ++s_outstanding;
    s_pending = record;
    ConnectLocked(record);
}

// Ends a lookup. The user key is the index it was started for; if GcConnStart has moved to another
// index meanwhile, the result is dropped and only the busy bit and the count are settled. An empty
// result still posts the event, but starts no connection.
void LookupProc(unsigned_ptr userKey, const wchar *, u32 addrCount, const ExeAddr *addrs) {
    u32 index = (u32)userKey;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_lookupBusy &= ~(1u << index);
        if (index == s_lookupIndex && s_context) {
            s_addresses.assign(addrs, addrs + addrCount);
            ConnectAuthLocked();
            EventPost(s_context, 0, GC_EVENT_CONN_LOOKUP_DONE, nullptr, 0);
        }
    }
    --s_outstanding;
}

// The socket callback. Until the connect succeeds the record comes from the connect info's user
// value; from then on it comes from the socket's user slot, which the connected case fills. The
// lock is held throughout, except around Release.
u32 Notify(ExeSocket *socket, u32 code, void *info, unsigned_ptr *userSlot) {
    std::unique_lock<std::mutex> lock(s_lock);
    switch (code) {
    case EXE_SOCKET_NOTIFY_CONNECT_FAILED: {
        auto *record = (GcConnRecord *)((ExeSocketConnectInfo *)info)->userValue;
        if (s_pending == record) s_pending = nullptr;
        // A retry reuses the record with its id and its reference, so nothing is released here.
        // With retries at 1, the first failure lowers it to 0 and connects again; the second falls
        // through to the failed event.
        if (s_context && record->retries && !record->closing) {
            --record->retries;
            LogPrintfA(1, "Retrying %s server connection",
                       record->protocol == GC_PROTOCOL_AUTH ? "auth" : "game");
            // Takes the pending place back only if it is free.
            if (record->protocol == GC_PROTOCOL_AUTH && !s_pending) s_pending = record;
            ConnectLocked(record);
            return 0;
        }
        if (s_context)
            EventPost(s_context, 0, GC_EVENT_CONN_FAILED, &record->protocol, sizeof(record->protocol));
        s_preferred = ExeAddr{};
        lock.unlock();
        Release(record);
        return 0;
    }
    case EXE_SOCKET_NOTIFY_CONNECTED: {
        auto *record = (GcConnRecord *)((ExeSocketConnectInfo *)info)->userValue;
        record->socket = socket;
        *userSlot = (unsigned_ptr)record;
        GcConnectedRecord connected{};
        connected.socket = socket;
        connected.record = record;
        connected.address = record->address;
        connected.protocol = record->protocol;
        connected.connId = record->connId;
        RandomPoolGet(sizeof(connected.random), connected.random);
        int posted =
            s_context && EventPost(s_context, 0, GC_EVENT_CONN_CONNECTED, &connected, sizeof(connected));
        memset(connected.random, 0, sizeof(connected.random));
        if (!posted) return 0;
        // The event's own reference. It keeps the record alive if the socket disconnects before
        // the event loop gets to the event; GcConnShutdown drops it if the event is never taken.
        ++record->refs;
        record->announced = true;
        return 1;
    }
    case EXE_SOCKET_NOTIFY_DISCONNECTED: {
        auto *record = (GcConnRecord *)*userSlot;
        if (!record) return 1;
        if (s_pending == record) s_pending = nullptr;
        // Set before Release, which disconnects the socket only for a record marked this way. If
        // the event loop still holds a reference, that happens at its later release.
        record->disconnected = true;
        if (s_context) EventPost(s_context, record->connId, GC_EVENT_CONN_DISCONNECTED, nullptr, 0);
        lock.unlock();
        Release(record);
        return 1;
    }
    case EXE_SOCKET_NOTIFY_DATA: {
        auto *record = (GcConnRecord *)*userSlot;
        auto *data = (ExeSocketDataInfo *)info;
        // A larger block is taken in part: of 70000 bytes, 61440 are posted and reported as
        // consumed. If the post fails, consumed stays 0.
        u32 bytes = data->bytes < DATA_EVENT_MAX_BYTES ? data->bytes : DATA_EVENT_MAX_BYTES;
        data->consumed = 0;
        if (record && s_context &&
            EventPost(s_context, record->connId, GC_EVENT_CONN_DATA, data->data, bytes))
            data->consumed = bytes;
        return 1;
    }
    default: return 1;
    }
}

} // namespace

// Port 0 selects the default. Addresses are left alone, so one set from the command line before
// this call survives it.
void GcConnInit(u32 port) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_context = GcGetEventContext();
    s_port = port ? port : AUTH_PORT_DEFAULT;
    u8 seed[4] = {};
    RandomPoolGet(sizeof(seed), seed);
    u32 value;
    memcpy(&value, seed, sizeof(value));
    s_random.Seed(value);
    s_lookupIndex = 1;
}

// A readable address replaces the whole list and makes GcConnStart skip the remembered address and
// keep the list when the index changes. Null or unreadable text only clears that mark.
void GcConnSetAuthServer(const wchar *text) {
    ExeAddr address;
    std::lock_guard<std::mutex> lock(s_lock);
    if (!text || !ExeAddrFromString(&address, text, AUTH_PORT_DEFAULT)) {
        s_fromCommandLine = false;
        return;
    }
    LogPrintf(1, u"AuthSrv (%s)", text);
    s_addresses.assign(1, address);
    s_fromCommandLine = true;
}

// Index 1 means "keep the current one". Any other new index abandons the authentication
// connections of the old one and returns true, so that the caller can drop what depended on them.
// It then connects at once if addresses are known, or else starts a lookup unless one is already
// running for this index.
bool GcConnStart(u32 index, const ExeAddr &remembered) {
    std::vector<GcConnRecord *> shut;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        if (index != s_lookupIndex && index != 1) {
            s_lookupIndex = index;
            // Cleared so that ConnectAuthLocked can start a new attempt below while the old
            // records are still closing.
            s_pending = nullptr;
            changed = true;
            for (GcConnRecord *record : s_records)
                if (record->protocol == GC_PROTOCOL_AUTH) shut.push_back(record);
            if (!s_fromCommandLine) s_addresses.clear();
        }
        if (!s_fromCommandLine) s_preferred = remembered;
        for (GcConnRecord *record : shut) CloseLocked(record);
        if (!s_addresses.empty()) {
            ConnectAuthLocked();
        } else if (!(s_lookupBusy & (1u << s_lookupIndex))) {
            ASSERTMSG(s_lookupIndex == 0, "No valid case for switch variable 'dns'");
            s_lookupBusy |= 1u << s_lookupIndex;
            wchar name[128];
            DnsNameFormat(0, u"Auth", PROGRAM_ID, 1, 128, name,
                          ParamGetFlag(PARAM_FLAG_FQDN) ? DNS_NAME_FQDN : 0);
            // Counted, like the busy bit, before the start, because LookupProc undoes both when it
            // runs.
            ++s_outstanding;
            ExeLookupStart(&s_lookupCancelId, LookupProc, name, s_port, s_lookupIndex);
        }
    }
    return changed;
}

// GcAuthDropCurrent runs after GcConnStart has returned, so s_lock is not held during it.
void GcConnRestart(u32 index) {
    ExeAddr remembered;
    GcConnGetRemembered(&remembered);
    if (GcConnStart(index, remembered) && GcAuthGetCurrent()) GcAuthDropCurrent();
}

// Explains why there is no connection: still pending, no address known, or addresses known but
// none being tried. A lookup for an abandoned index also counts as pending until it reports.
u32 GcConnState() {
    std::lock_guard<std::mutex> lock(s_lock);
    if (s_lookupBusy || s_pending) return NET_PENDING;
    return s_addresses.empty() ? GC_ERROR_NO_ADDRESS : GC_ERROR_UNREACHABLE;
}

// Game connections do not use s_pending, so several can exist side by side and next to the
// authentication one. The outcome arrives as an event.
void GcConnConnectGame(const ExeAddr &address, const void *preamble, u32 bytes) {
    std::lock_guard<std::mutex> lock(s_lock);
    auto *record = new GcConnRecord;
    record->connId = NewConnId();
    record->protocol = GC_PROTOCOL_GAME;
    record->lookupIndex = s_lookupIndex;
    record->retries = 2;
    record->address = address;
    record->preamble.assign((const u8 *)preamble, (const u8 *)preamble + bytes);
    s_records.push_back(record);
    ++s_outstanding;
    ConnectLocked(record);
}

void GcConnShutdownProtocol(u32 protocol) {
    std::lock_guard<std::mutex> lock(s_lock);
    if (protocol == GC_PROTOCOL_AUTH) s_pending = nullptr;
    for (GcConnRecord *record : s_records)
        if (record->protocol == protocol) CloseLocked(record);
}

// Stops new events and retries, but does not wait; GcConnWait does that afterwards.
void GcConnShutdown() {
    ExeSocketClose(Notify, 0);
    ExeLookupCancel(LookupProc, 0);
    // A connected event still in the queue will not be handled any more: its reference goes with it, or
    // the outstanding count would never reach 0.
    std::vector<GcConnRecord *> unannounced;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_context = nullptr;
        s_pending = nullptr;
        for (GcConnRecord *record : s_records) {
            if (record->socket) ExeSocketShutdown(record->socket, true);
            if (record->announced) {
                record->announced = false;
                unannounced.push_back(record);
            }
        }
    }
    // Released outside the lock, and from a separate list, because Release locks and removes the
    // record from s_records, which the loop above is walking.
    for (GcConnRecord *record : unannounced) Release(record);
}

// Called when the event loop takes up a connected event: the event's reference passes to the
// caller, who gives it back through GcConnReleaseSocket. Without this, GcConnShutdown would
// release it a second time.
void GcConnTakeConnected(GcConnRecord *record) {
    if (!record) return;
    std::lock_guard<std::mutex> lock(s_lock);
    record->announced = false;
}

// Needs GcConnShutdown first. It polls until every record is freed and every lookup has reported,
// so a reference the event loop keeps would hold it here forever.
void GcConnWait() {
    {
        std::lock_guard<std::mutex> lock(s_lock);
        ASSERTMSG(!s_context, "!s_context");
    }
    while (s_outstanding.load()) ExeSleep(10);
}

void GcConnReleaseSocket(GcConnRecord *record) {
    if (record) Release(record);
}

// Yields a zeroed address if nothing usable is stored. An address set during this run wins over
// the file and has no age limit.
void GcConnGetRemembered(ExeAddr *address) {
    *address = ExeAddr{};
    if (s_rememberedWritten) {
        *address = s_rememberedAddress;
        return;
    }
    HFile file = FileOpenInArchive(nullptr, REMEMBERED_FILE_ID, REMEMBERED_STREAM, FILE_OPEN_READ, nullptr);
    if (!file) return;
    u32 bytes = 0;
    const u8 *data = (const u8 *)FileLockData(file, &bytes);
    if (bytes == sizeof(ExeAddr) + 4) {
        u32 written;
        memcpy(&written, data + sizeof(ExeAddr), 4);
        // An age of 43199 seconds passes, 43200 (12 hours) does not. The subtraction is unsigned,
        // so a time stamp in the future wraps to a huge age and is refused too.
        if (TimeGetSeconds() - written <= REMEMBERED_MAX_AGE_SECONDS) memcpy(address, data, sizeof(ExeAddr));
    }
    FileUnlockData(file, data);
    HandleClose(file);
}

// The file holds the raw address followed by a 4-byte time, the layout and exact size
// GcConnGetRemembered checks for. Setting the same address again in one run returns early and does
// not renew the time. If the file cannot be opened, the copy in memory still serves this run.
void GcConnSetRemembered(const ExeAddr &address) {
    if (s_rememberedWritten && !memcmp(&address, &s_rememberedAddress, sizeof(address))) return;
    s_rememberedWritten = true;
    s_rememberedAddress = address;
    u8 record[sizeof(ExeAddr) + 4];
    memcpy(record, &address, sizeof(address));
    u32 now = TimeGetSeconds();
    memcpy(record + sizeof(address), &now, 4);
    if (HFile file =
            FileOpenInArchive(nullptr, REMEMBERED_FILE_ID, REMEMBERED_STREAM, FILE_OPEN_WRITE, nullptr)) {
        FileWrite(file, record, sizeof(record));
        HandleClose(file);
    }
}

bool GcConnTestConnectedWaiting() {
    std::lock_guard<std::mutex> lock(s_lock);
    for (GcConnRecord *record : s_records)
        if (record->announced) return true;
    return false;
}

// Resets addresses and the lookup index only; live records, the pending attempt, busy lookups and
// the outstanding count stay as they are.
void GcConnTestReset() {
    std::lock_guard<std::mutex> lock(s_lock);
    s_addresses.clear();
    s_preferred = ExeAddr{};
    s_fromCommandLine = false;
    s_rememberedWritten = false;
    s_rememberedAddress = ExeAddr{};
    s_lookupIndex = 1;
}
