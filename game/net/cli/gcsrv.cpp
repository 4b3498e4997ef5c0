// The server connection records of the event loop: the connection events of the manager handed to the
// channel procedure of each connection's protocol.
#include "base/core/assert.h"
#include "base/os/exe/exeio.h"
#include "engine/event/event.h"
#include "game/net/cli/gcint.h"

#include <cstring>
#include <unordered_map>

namespace {

using GcProc = u32 (*)(u32 code, ExeSocket *socket, u32 bytes, const void *data, void **slot);

// One live connection. s_records owns it from the connected event on, and Close is the one place
// that frees it.
struct GcSrvRecord {
    ExeSocket *socket;
    u32 connId;
    GcConnectedRecord connected;
    // Belongs to the protocol's procedure: each call passes its address, so the procedure can keep
    // a pointer from one call to the next.
    void *slot = nullptr;
    GcProc proc;
};

std::unordered_map<u32, GcSrvRecord *> s_records;

GcProc ProcOf(u32 protocol) {
    switch (protocol) {
    case GC_PROTOCOL_AUTH: return GcAuthProc;
    case GC_PROTOCOL_GAME: return GcGameProc;
    default: FATAL("No valid case for switch variable 'protocol'");
    }
}

GcSrvRecord *Find(u32 connId) {
    auto it = s_records.find(connId);
    return it == s_records.end() ? nullptr : it->second;
}

// Code 3 is the procedure's last call and comes while the socket is still held. The map entry goes
// before the record, because the erase reads the record's id.
void Close(GcSrvRecord *record) {
    record->proc(3, record->socket, 0, nullptr, &record->slot);
    GcConnReleaseSocket(record->connected.record);
    s_records.erase(record->connId);
    delete record;
}

void OnConnEvent(const EventInfo *info, const void *data) {
    u32 head[3];
    memcpy(head, data, sizeof(head));
    // For the disconnected, close and data events the source word is the connection id that Find
    // looks up.
    u32 code = head[0], source = head[1], bytes = head[2];
    const u8 *payload = (const u8 *)data + sizeof(head);
    if (code < GC_EVENT_CONN_FAILED || code > GC_EVENT_CONN_LOOKUP_DONE) return;
    *info->handled = 1;
    switch (code) {
    case GC_EVENT_CONN_FAILED: {
        u32 protocol;
        memcpy(&protocol, payload, sizeof(protocol));
        // A failed connection never gets a record, so the procedure is called with a null socket
        // and a slot that ends with this case.
        void *slot = nullptr;
        ProcOf(protocol)(0, nullptr, 0, nullptr, &slot);
        break;
    }
    case GC_EVENT_CONN_CONNECTED: {
        auto *record = new GcSrvRecord;
        memcpy(&record->connected, payload, sizeof(record->connected));
        // Pointers in a replayed event come from the recorded run and mean nothing in this
        // process. The socket calls below are skipped for a null socket.
        if (EventIsPlayback()) {
            record->connected.socket = nullptr;
            record->connected.record = nullptr;
        }
        GcConnTakeConnected(record->connected.record);
        record->socket = record->connected.socket;
        record->connId = record->connected.connId;
        record->proc = ProcOf(record->connected.protocol);
        // An older record with the same id is closed first; overwriting its map entry would lose
        // the only pointer to it.
        if (GcSrvRecord *old = Find(record->connId)) Close(old);
        s_records[record->connId] = record;
        // A zero answer refuses the connection. The socket is shut down, but the record stays in
        // the map until it is closed.
        if (!record->proc(1, record->socket, sizeof(record->connected), &record->connected, &record->slot) &&
            record->socket)
            ExeSocketShutdown(record->socket, true);
        // Cleared once the procedure has been given the bytes.
        memset(record->connected.random, 0, sizeof(record->connected.random));
        break;
    }
    case GC_EVENT_CONN_DISCONNECTED:
        if (GcSrvRecord *record = Find(source)) {
            record->proc(2, record->socket, 0, nullptr, &record->slot);
            // The record outlives this event: until the posted close event arrives, Find still
            // returns it.
            EventPost(EventContextGetActive(), source, GC_EVENT_CONN_CLOSE, nullptr, 0);
        }
        break;
    case GC_EVENT_CONN_CLOSE:
        if (GcSrvRecord *record = Find(source)) Close(record);
        break;
    case GC_EVENT_CONN_DATA:
        if (GcSrvRecord *record = Find(source)) {
            if (!record->proc(4, record->socket, bytes, payload, &record->slot) && record->socket)
                ExeSocketShutdown(record->socket, true);
        }
        break;
    default: break;
    }
    GcProcessRequests();
}

} // namespace

void GcSrvRegister() {
    EventRegisterHandler(EVENT_APP, OnConnEvent, 1);
}

void GcSrvUnregister() {
    EventUnregisterHandler(EVENT_APP, OnConnEvent);
}

// Close erases the entry it is given, so the first one is looked up again on each pass instead of
// advancing an iterator that is no longer valid.
void GcSrvCloseAll() {
    while (!s_records.empty()) Close(s_records.begin()->second);
}

void GcSrvShutdownSocket(ExeSocket *socket) {
    if (socket) ExeSocketShutdown(socket, true);
}
