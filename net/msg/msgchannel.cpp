/*
 * Keeps a registry of channels, each with a send and a receive table indexed directly by message
 * id. Registration finds or creates the channel, grows its tables, copies the entries in and has
 * MsgDefGetRecordBytes check and measure each definition. Connections acquire a channel by key and
 * owner, then look entries up without the lock; this works because tables may change only while
 * the registry alone holds the channel. One mutex covers the registry and the reference counts.
 */
#include "net/msg/msgchannel.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"

#include <cstdlib>
#include <mutex>

class MsgChannel : public CRefObject {
public:
    MsgChannel(u32 key, const void *owner) : m_key(key), m_owner(owner) {}
    // Drops a reference; true for the last one.
    bool DropRef() {
        // fetch_sub returns the count before the subtraction, so 1 means this call dropped the
        // last reference.
        u32 previous = m_refCount.fetch_sub(1);
        ASSERT(previous);
        return previous == 1;
    }

    u32 m_key;
    const void *m_owner;
    // The maximum over all receive definitions registered so far; MsgConnCreate sizes its receive
    // record from it.
    u32 m_largestRecv = 0;
    // The index is the message id, so gaps between ids are zeroed slots whose count of 0 marks
    // them as undefined.
    TArray<MsgSendDef> m_sendMsgs{32};
    TArray<MsgRecvDef> m_recvMsgs{21};
};

namespace {

constexpr u32 MSG_FIELD_BYTES_SEND = 512;
constexpr u32 MSG_FIELD_BYTES_RECV = 4096;
constexpr u32 MSG_CHANNEL_KEY_WIDE = 1 << 7; // a key with this bit allows wide fields both ways

// The message lock guards the registry and every channel's reference count changes; constant-initialised,
// so registrations need no start-up order.
std::mutex s_msgLock;
// Null until the first registration and again after shutdown; lookups treat null as an empty
// registry.
TArray<MsgChannel *> *s_channels;
bool s_atExitRegistered;

MsgChannel *FindLocked(u32 key, const void *owner, u32 *index) {
    if (!s_channels) return nullptr;
    for (u32 i = 0; i < s_channels->Count(); ++i) {
        MsgChannel *channel = (*s_channels)[i];
        if (channel->m_key == key && channel->m_owner == owner) {
            if (index) *index = i;
            return channel;
        }
    }
    return nullptr;
}

// Frees the tables and the channel once no reference is left (the destructor asserts "!m_refCount").
void MsgChannelDestroy(MsgChannel *channel) {
    delete channel;
}

// Caller holds the message lock.
void ReleaseLocked(MsgChannel *channel) {
    if (channel->DropRef()) MsgChannelDestroy(channel);
}

void ShutdownAtExit() {
    MsgChannelShutdown();
}

// Field limits of a channel: {send, receive}.
void FieldLimits(u32 key, const void *owner, u32 *sendBytes, u32 *recvBytes) {
    // The wide bit wins over the owner. Key 3 without an owner has bit 7 clear and gets 512 bytes
    // for sending and 4096 for receiving.
    if (key & MSG_CHANNEL_KEY_WIDE) {
        *sendBytes = *recvBytes = MSG_FIELD_BYTES_RECV;
    } else if (owner) {
        *sendBytes = MSG_FIELD_BYTES_RECV;
        *recvBytes = MSG_FIELD_BYTES_SEND;
    } else {
        *sendBytes = MSG_FIELD_BYTES_SEND;
        *recvBytes = MSG_FIELD_BYTES_RECV;
    }
}

// Makes room for the largest id before any entry is copied. Only the new tail is zeroed, so
// earlier registrations survive: a table of 10 slots that meets id 25 grows to 26, with slots 10
// to 25 cleared. The test of count keeps an empty registration from creating a slot for id 0.
template <typename Def> void GrowTable(TArray<Def> *table, const Def *defs, u32 count) {
    u32 largestId = 0;
    for (u32 i = 0; i < count; ++i) {
        ASSERTMSG(defs[i].count, "msgs[i].count");
        ASSERT(defs[i].msg);
        if (defs[i].msg[0] > largestId) largestId = defs[i].msg[0];
    }
    u32 oldCount = table->Count();
    if (count && largestId + 1 > oldCount) {
        table->SetCount(largestId + 1);
        table->ZeroRange(oldCount, largestId + 1 - oldCount);
    }
}

} // namespace

u32 MsgDefGetRecordBytes(const MsgDef *cmds, u32 count, u32 maxFieldBytes) {
    ASSERT(count);
    ASSERT(cmds);
    // Sums are kept in 64 bits so that the limit checks see the true size. The id takes 4 bytes in
    // a record, though only 2 on the wire.
    u64 bytes = sizeof(u32); // the id
    u64 lastFieldMaxVarBytes = 0;
    u64 structCmdStartBytes = 0;
    u32 structMaxCount = 0;
    for (u32 i = 1; i < count; ++i) {
        MsgDef cmd = cmds[i];
        u32 type = MSG_FIELD_TYPE_GET(cmd);
        // A pending maximum means the previous word was a COUNT, and then only its variable array
        // may follow.
        if (type != MSG_FIELD_VAR_BYTES && type != MSG_FIELD_VAR_BYTES_ALT) ASSERT(!lastFieldMaxVarBytes);
        switch (type) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_VECTOR1: bytes += 4; break;
        case MSG_FIELD_VECTOR2: bytes += 8; break;
        case MSG_FIELD_VECTOR3: bytes += 12; break;
        case MSG_FIELD_INTEGER:
        case MSG_FIELD_INTEGER_ALT: {
            u32 cmdBytes = MSG_FIELD_COUNT_GET(cmd);
            ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
            ASSERTMSG(cmdBytes <= sizeof(u32), "cmdBytes <= sizeof(dword)");
            bytes += 4;
            break;
        }
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_ALT: {
            u32 cmdBytes = MSG_FIELD_COUNT_GET(cmd);
            ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
            bytes += cmdBytes;
            break;
        }
        case MSG_FIELD_COUNT: {
            // The room is the maximum count times the element size: count 16 with index 2 gives 16
            // << 2 = 64 bytes.
            u64 currFieldMaxVarBytes = (u64)MSG_FIELD_COUNT_GET(cmd) << MSG_FIELD_INDEX_GET(cmd);
            ASSERT(currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes));
            bytes += 4;
            lastFieldMaxVarBytes = currFieldMaxVarBytes;
            break;
        }
        case MSG_FIELD_VAR_BYTES:
        case MSG_FIELD_VAR_BYTES_ALT:
            ASSERT(lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes));
            bytes += lastFieldMaxVarBytes;
            lastFieldMaxVarBytes = 0;
            break;
        case MSG_FIELD_STRING: {
            u32 strChars = MSG_FIELD_COUNT_GET(cmd);
            ASSERT(strChars && (strChars <= maxFieldBytes / sizeof(wchar)));
            // With a two-byte wchar the mask is 1, so the character count must be even and the
            // string fills whole 32-bit words.
            ASSERTMSG(!(strChars & (sizeof(u32) / sizeof(wchar) - 1)),
                      "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))");
            ASSERTMSG(1u << MSG_FIELD_INDEX_GET(cmd) == sizeof(wchar),
                      "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar)");
            bytes += (u64)strChars * sizeof(wchar);
            break;
        }
        case MSG_FIELD_STRUCT:
            // A start of 0 can stand for "no struct yet" because the id and the item count put any
            // real start at 8 or more. A second or nested struct is refused here.
            ASSERT(!structCmdStartBytes);
            structMaxCount = MSG_FIELD_COUNT_GET(cmd);
            ASSERT(structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT));
            bytes += 4;
            structCmdStartBytes = bytes;
            break;
        default: FATAL("No valid case for switch variable 'cmds[i]'");
        }
    }
    ASSERT(!lastFieldMaxVarBytes);
    if (structCmdStartBytes) {
        // All fields after the STRUCT word belong to the item. With the start at 12, an 8-byte
        // item and a maximum of 10, bytes is 20 here and becomes 20 + 80 = 100.
        u64 structItemBytes = bytes - structCmdStartBytes;
        ASSERT(structItemBytes);
        bytes += structItemBytes * structMaxCount;
    }
    // Clamping instead of wrapping keeps an oversized definition above MSG_MAX_BUFFER_SIZE, so the
    // caller's assertion still catches it.
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)bytes;
}

void MsgChannelRegister(u32 channelKey, const void *owner, const MsgSendDef *sendDefs, u32 sendCount,
                        const MsgRecvDef *recvDefs, u32 recvCount) {
    ASSERT(sendDefs || !sendCount);
    ASSERT(recvDefs || !recvCount);
    std::lock_guard<std::mutex> lock(s_msgLock);
    MsgChannel *channel = FindLocked(channelKey, owner, nullptr);
    if (!channel) {
        if (!s_channels) s_channels = NEW(TArray<MsgChannel *>);
        if (!s_atExitRegistered) {
            s_atExitRegistered = true;
            atexit(ShutdownAtExit);
        }
        channel = NEW(MsgChannel)(channelKey, owner);
        s_channels->Add(channel);
        // This reference belongs to the registry; MsgChannelUnregister or MsgChannelShutdown gives
        // it back.
        channel->AddRef();
    }
    // A count of 1 means no connection holds the channel. One that did would have sized its record
    // from the old m_largestRecv and could be reading a table while it is resized.
    ASSERT(channel->GetRefCount() == 1);

    u32 sendFieldBytes, recvFieldBytes;
    FieldLimits(channelKey, owner, &sendFieldBytes, &recvFieldBytes);

    GrowTable(&channel->m_sendMsgs, sendDefs, sendCount);
    for (u32 i = 0; i < sendCount; ++i) {
        const MsgSendDef *src = &sendDefs[i];
        MsgSendDef *dst = &channel->m_sendMsgs[src->msg[0]];
        // Entries are copied one at a time, so this catches an id repeated within one table as
        // well as across registrations.
        ASSERT(!dst->count);
        *dst = *src;
        u32 bytes = MsgDefGetRecordBytes(src->msg, src->count, sendFieldBytes);
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    }

    GrowTable(&channel->m_recvMsgs, recvDefs, recvCount);
    for (u32 i = 0; i < recvCount; ++i) {
        const MsgRecvDef *src = &recvDefs[i];
        ASSERT(src->dispatch);
        MsgRecvDef *dst = &channel->m_recvMsgs[src->msg[0]];
        ASSERT(!dst->count);
        *dst = *src;
        u32 bytes = MsgDefGetRecordBytes(src->msg, src->count, recvFieldBytes);
        if (bytes > channel->m_largestRecv) channel->m_largestRecv = bytes;
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    }
}

void MsgChannelUnregister(u32 channelKey, const void *owner) {
    std::lock_guard<std::mutex> lock(s_msgLock);
    u32 index;
    MsgChannel *channel = FindLocked(channelKey, owner, &index);
    if (!channel) return;
    // The channel leaves the list before its reference goes, so a later lookup cannot find a
    // destroyed channel.
    s_channels->DeleteOrdered(index);
    ReleaseLocked(channel);
}

MsgChannel *MsgChannelAcquire(u32 channelKey, const void *owner, u32 *largestRecv) {
    ASSERT(largestRecv);
    std::lock_guard<std::mutex> lock(s_msgLock);
    MsgChannel *channel = FindLocked(channelKey, owner, nullptr);
    if (!channel) {
        *largestRecv = 0;
        return nullptr;
    }
    // Taken under the same lock as the lookup; otherwise an unregister in between could free the
    // channel.
    channel->AddRef();
    *largestRecv = channel->m_largestRecv;
    return channel;
}

void MsgChannelRelease(MsgChannel *channel) {
    ASSERT(channel);
    std::lock_guard<std::mutex> lock(s_msgLock);
    ReleaseLocked(channel);
}

const MsgSendDef *MsgChannelGetSendDef(const MsgChannel *channel, u32 messageId) {
    ASSERT(channel);
    ASSERT(messageId < channel->m_sendMsgs.Count());
    const MsgSendDef *sendMsg = &channel->m_sendMsgs[messageId];
    ASSERT(sendMsg->count);
    return sendMsg;
}

const MsgRecvDef *MsgChannelGetRecvDef(const MsgChannel *channel, u32 messageId) {
    ASSERT(channel);
    // Parse passes ids straight from the stream, so an unknown one is an ordinary result here and
    // not an assertion as for sending.
    if (messageId >= channel->m_recvMsgs.Count()) return nullptr;
    const MsgRecvDef *recvMsg = &channel->m_recvMsgs[messageId];
    return recvMsg->count ? recvMsg : nullptr;
}

void MsgChannelShutdown() {
    std::lock_guard<std::mutex> lock(s_msgLock);
    if (!s_channels) return;
    // Only the registry's references are dropped. A channel still held by a connection lives on
    // until its MsgChannelRelease, which needs the mutex but not the list.
    while (s_channels->Count()) {
        MsgChannel *channel = s_channels->Pop();
        ReleaseLocked(channel);
    }
    delete s_channels;
    s_channels = nullptr;
}
