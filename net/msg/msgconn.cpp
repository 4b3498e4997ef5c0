/*
 * Runs a message connection over a socket: first a key handshake, then RC4 in both directions.
 * MsgConnCreate sends the client's public value, and MsgConnReceive handles handshake records
 * until the server's key arrives. From then on arrivals are deciphered in chunks, and Parse
 * follows the message definitions to build packed records and call their handlers. The send calls
 * serialise fields into a buffer, which MsgConnFlush enciphers when it is full or when a caller or
 * the queue asks. All parser progress is kept in MsgConn, so messages may be cut anywhere.
 */
#include "net/msg/msgconn.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/exe/exeio.h"
#include "base/rtl/list.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "net/gamelib/gmrandom.h"
#include "net/msg/msgperf.h"
#include "net/msg/msgprop.h"
#include "net/msg/msgutil.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

// Bytes counted per packet on top of its payload (headers), for the rate counters.
constexpr u32 MSG_PACKET_OVERHEAD = 52;
// Arrivals are deciphered and parsed in chunks of this size.
constexpr u32 MSG_DECIPHER_CHUNK = 2048;
constexpr u32 HANDSHAKE_HEADER_BYTES = 2;
constexpr u32 HANDSHAKE_KEY_RECORD_BYTES = HANDSHAKE_HEADER_BYTES + MSG_CONN_SECRET_BYTES;
constexpr u32 HANDSHAKE_ERROR_RECORD_MIN_BYTES = HANDSHAKE_HEADER_BYTES + 4;
// The record length is a single byte that includes the header, so a buffer of this size holds
// whatever length a peer can announce.
constexpr u32 HANDSHAKE_MAX_RECORD_BYTES = 255;

} // namespace

// Lives at the front of a zeroed block with its receive record behind it, so only MsgConnDestroy
// may free it. The functions here take no lock on a connection; its calls must not overlap.
struct MsgConn {
    ExeSocket *socket;
    u32 channelKey;
    MsgChannel *channel;
    TLink queueLink;
    MsgQueue *queue;

    // Receive parser: the current message (null between messages), the field word at the cursor, the
    // first repeated field word (0 without a struct), the items still to read after the current one, the
    // progress inside the current multi-part field and the write offset into the receive record.
    const MsgRecvDef *recvMsg;
    u32 recvCmd;
    u32 recvStructCmd;
    u32 recvStructCount;
    u32 recvFieldOffset;
    u32 recvFieldBytes;
    u32 recvFieldMaxBytes;
    u32 recvWrite;
    bool receiving; // cleared for good when a receive fails

    u32 sendBytes; // bytes in the send buffer

    // Stream reader over the deciphered bytes of the current chunk; a value may stay partly read in the
    // accumulator from one arrival to the next.
    const u8 *readCur;
    const u8 *readEnd;
    // Bytes not yet handed out, lowest first; readBitCount is a multiple of 8 and returns to 0
    // with each completed value.
    u32 readBits;
    u32 readBitCount;

    // Moves once from handshake to encrypted and never back; the send calls do nothing before
    // that.
    u32 mode;
    MsgConnEventProc eventProc;
    u8 secret[MSG_CONN_SECRET_BYTES];
    MsgRc4State recvRc4;
    MsgRc4State sendRc4;
    u8 sendBuffer[MSG_SEND_BUFFER_BYTES];
    // A handshake record cut across arrivals waits here until it is whole.
    u8 handshake[HANDSHAKE_MAX_RECORD_BYTES];
    // Zero when no partial record is waiting, which lets MsgConnReceive read a whole record in
    // place.
    u32 handshakeBytes;

    u32 recvRecordBytes;
    u8 *recvRecord; // follows the connection in its block; not cleared between messages
};

// The connection and its receive record share one block.
constexpr u32 CONN_HEAD_BYTES = (sizeof(MsgConn) + 7) & ~7u;

// Lists connections that have had messages written since the last queue flush. It does not own
// them.
struct MsgQueue {
    TListDeclare<MsgConn, offsetof(MsgConn, queueLink)> conns;
    u32 lastFlushMs;
    u32 flushMs;
};

namespace {

u16 LoadLe16(const u8 *p) {
    return (u16)(p[0] | (p[1] << 8));
}
u32 LoadLe32(const u8 *p) {
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}
// Records are packed, so a field may sit at an odd address; memcpy avoids an unaligned access.
// Values are stored in host order.
void StoreU32(u8 *p, u32 value) {
    memcpy(p, &value, sizeof(value));
}
u32 LoadU32(const u8 *p) {
    u32 value;
    memcpy(&value, p, sizeof(value));
    return value;
}

// Reports that a record or word list does not fit its definition. It does not return, so the code
// after each check may rely on the size.
[[noreturn]] void DefError(u32 messageId) {
    char text[32];
    snprintf(text, sizeof(text), "MsgDefErr: %u", messageId);
    ErrReportAssertion(text, __FILE__, __LINE__);
}

// ------------------------------------------------------------------------------------------------
// Receiving

bool Fail(MsgConn *mc) {
    mc->receiving = false;
    return false;
}

// Reads a little-endian value of 1 to 4 bytes; false when the bytes ran out (what was read is kept).
bool ReadValue(MsgConn *mc, u32 bytes, u32 *value) {
    u32 bits = bytes * 8;
    // The direct path needs an empty accumulator and the whole value in this chunk; otherwise the
    // loop below gathers single bytes.
    if (!mc->readBitCount && (u32)(mc->readEnd - mc->readCur) >= bytes) {
        const u8 *p = mc->readCur;
        u32 v = p[0];
        if (bytes > 1) v |= (u32)p[1] << 8;
        if (bytes > 2) v |= (u32)p[2] << 16;
        if (bytes > 3) v |= (u32)p[3] << 24;
        mc->readCur += bytes;
        *value = v;
        return true;
    }
    // A 4-byte value cut after one byte leaves readBitCount at 8, and the next arrival continues
    // with shift 8. The retry must ask for the same width, which holds because the parser stays on
    // the field.
    while (mc->readBitCount < bits) {
        if (mc->readCur == mc->readEnd) return false;
        mc->readBits |= (u32)*mc->readCur++ << mc->readBitCount;
        mc->readBitCount += 8;
    }
    *value = mc->readBits;
    mc->readBits = 0;
    mc->readBitCount = 0;
    return true;
}

// Copies the run of total bytes to dst, continuing at recvFieldOffset; true once it is whole.
bool ReadRun(MsgConn *mc, u8 *dst, u32 total) {
    // dst is the start of the run, not the resume point, and total must stay the same until the
    // run is whole. Bytes come straight from the chunk, which is right only because a finished
    // ReadValue leaves the accumulator empty. A total of 0 is complete at once.
    u32 need = total - mc->recvFieldOffset;
    u32 avail = (u32)(mc->readEnd - mc->readCur);
    u32 take = need < avail ? need : avail;
    if (take) memcpy(dst + mc->recvFieldOffset, mc->readCur, take);
    mc->readCur += take;
    mc->recvFieldOffset += take;
    if (mc->recvFieldOffset < total) return false;
    mc->recvFieldOffset = 0;
    return true;
}

// FIELD_MORE leaves the cursor on the field so the next arrival repeats the call;
// FIELD_END_MESSAGE comes from a struct without items.
enum FieldResult { FIELD_MORE, FIELD_DONE, FIELD_FAIL, FIELD_END_MESSAGE };

FieldResult ReadField(MsgConn *mc, MsgDef cmd) {
    // recvWrite moves only when a field is finished, so a resumed field finds the same address
    // again.
    u8 *rec = mc->recvRecord + mc->recvWrite;
    u32 count = MSG_FIELD_COUNT_GET(cmd);
    switch (MSG_FIELD_TYPE_GET(cmd)) {
    case MSG_FIELD_DWORD:
    case MSG_FIELD_VECTOR1:
    case MSG_FIELD_VECTOR2:
    case MSG_FIELD_VECTOR3: {
        // The vector type numbers 1 to 3 are also their word counts.
        u32 words = MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_DWORD ? 1 : MSG_FIELD_TYPE_GET(cmd);
        // Here recvFieldOffset counts words, not bytes: a VECTOR3 cut after 8 bytes resumes at
        // word 2.
        while (mc->recvFieldOffset < words) {
            u32 value;
            if (!ReadValue(mc, 4, &value)) return FIELD_MORE;
            StoreU32(rec + 4 * mc->recvFieldOffset, value);
            ++mc->recvFieldOffset;
        }
        mc->recvFieldOffset = 0;
        mc->recvWrite += 4 * words;
        return FIELD_DONE;
    }
    case MSG_FIELD_INTEGER:
    case MSG_FIELD_INTEGER_ALT: {
        u32 value;
        // Narrow values are zero-extended: the single byte 0xFF is stored as 255.
        if (!ReadValue(mc, count, &value)) return FIELD_MORE;
        StoreU32(rec, value);
        mc->recvWrite += 4;
        return FIELD_DONE;
    }
    case MSG_FIELD_BYTES:
    case MSG_FIELD_BYTES_ALT:
        if (!ReadRun(mc, rec, count)) return FIELD_MORE;
        mc->recvWrite += count;
        return FIELD_DONE;
    case MSG_FIELD_COUNT: {
        u32 value;
        if (!ReadValue(mc, 2, &value)) return FIELD_MORE;
        // The record has room for count elements only; this test is what bounds the copy of the
        // array that follows.
        if (value > count) return FIELD_FAIL;
        StoreU32(rec, value);
        mc->recvWrite += 4;
        return FIELD_DONE;
    }
    case MSG_FIELD_VAR_BYTES:
    case MSG_FIELD_VAR_BYTES_ALT: {
        // A maximum of 0 means the field has not been started; after a cut the sizes are already
        // set and must not be worked out again.
        if (!mc->recvFieldMaxBytes) {
            // The count field right before gives the element count, its element size and its room.
            MsgDef countCmd = mc->recvMsg->msg[mc->recvCmd - 1];
            u32 shift = MSG_FIELD_INDEX_GET(countCmd);
            // Packing puts the count just stored 4 bytes before this field. With 3 elements, shift
            // 2 and a maximum of 16, 12 bytes are read and 64 are reserved.
            mc->recvFieldBytes = LoadU32(rec - 4) << shift;
            mc->recvFieldMaxBytes = MSG_FIELD_COUNT_GET(countCmd) << shift;
        }
        if (!ReadRun(mc, rec, mc->recvFieldBytes)) return FIELD_MORE;
        // The cursor skips the full room, so later fields keep fixed offsets. The unused part is
        // not written, so a handler must go by the count.
        mc->recvWrite += mc->recvFieldMaxBytes;
        mc->recvFieldBytes = mc->recvFieldMaxBytes = 0;
        return FIELD_DONE;
    }
    case MSG_FIELD_STRING: {
        // Once the length has been read the maximum is non-zero, so a resumed string does not take
        // text for a second length.
        if (!mc->recvFieldMaxBytes) {
            u32 chars;
            if (!ReadValue(mc, 2, &chars)) return FIELD_MORE;
            // Equality is refused too, since the terminator needs a place: room for 20 characters
            // accepts at most 19.
            if (chars >= count) return FIELD_FAIL;
            mc->recvFieldBytes = chars * (u32)sizeof(wchar);
            mc->recvFieldMaxBytes = count * (u32)sizeof(wchar);
        }
        if (!ReadRun(mc, rec, mc->recvFieldBytes)) return FIELD_MORE;
        // The record is reused, so without this the text could run on into characters of an
        // earlier message.
        memset(rec + mc->recvFieldBytes, 0, sizeof(wchar));
        mc->recvWrite += mc->recvFieldMaxBytes;
        mc->recvFieldBytes = mc->recvFieldMaxBytes = 0;
        return FIELD_DONE;
    }
    case MSG_FIELD_STRUCT: {
        u32 items;
        if (!ReadValue(mc, 1, &items)) return FIELD_MORE;
        if (items > count) return FIELD_FAIL;
        StoreU32(rec, items);
        mc->recvWrite += 4;
        // The rest of the definition describes the item, so with no items nothing is left to read.
        if (!items) return FIELD_END_MESSAGE;
        // Counts the items after the current one; Parse returns to recvStructCmd that many times.
        mc->recvStructCount = items - 1;
        mc->recvStructCmd = mc->recvCmd + 1;
        return FIELD_DONE;
    }
    default: FATAL("No valid case for switch variable 'MsgField'");
    }
}

// Parses the reader's bytes; false when the stream is refused.
bool Parse(MsgConn *mc, void *userParam) {
    for (;;) {
        if (!mc->recvMsg) {
            if (mc->readCur == mc->readEnd) return true;
            u32 id;
            // A cut id leaves its first byte in the accumulator and recvMsg null, so the next
            // arrival completes it here.
            if (!ReadValue(mc, 2, &id)) return true;
            const MsgRecvDef *recvMsg = MsgChannelGetRecvDef(mc->channel, id);
            // Without a definition the message's length is unknown, and the next message could not
            // be found.
            if (!recvMsg) return false;
            ASSERT(!mc->recvFieldOffset);
            ASSERT(!mc->recvFieldBytes);
            ASSERT(!mc->recvFieldMaxBytes);
            ASSERT(!mc->recvStructCount);
            mc->recvMsg = recvMsg;
            StoreU32(mc->recvRecord, id);
            mc->recvWrite = sizeof(u32);
            mc->recvCmd = 1;
            mc->recvStructCmd = 0;
        }
        const MsgRecvDef *recvMsg = mc->recvMsg;
        bool endMessage = false;
        while (!endMessage) {
            // At the end of the definition either the message is complete or the next item starts
            // at the first repeated field. Three items set recvStructCount to 2, so the cursor
            // goes back twice, and recvWrite runs on to place the items back to back.
            if (mc->recvCmd == recvMsg->count) {
                if (!mc->recvStructCount) break;
                --mc->recvStructCount;
                mc->recvCmd = mc->recvStructCmd;
            }
            switch (ReadField(mc, recvMsg->msg[mc->recvCmd])) {
            case FIELD_MORE: return true;
            case FIELD_FAIL: return false;
            case FIELD_END_MESSAGE: endMessage = true; break;
            case FIELD_DONE: ++mc->recvCmd; break;
            }
        }
        // Cleared before the handler runs, so the parser already stands between messages.
        mc->recvMsg = nullptr;
        // The record is overwritten by the next message, so a handler must copy what it keeps. It
        // must not destroy the connection, which is still used after the call whatever it returns.
        if (!recvMsg->dispatch(mc->recvRecord, userParam)) return false;
    }
}

// Handles one whole handshake record; false ends the connection.
bool HandleHandshakeRecord(MsgConn *mc, const u8 *record, void *userParam) {
    u32 length = record[1];
    switch (record[0]) {
    case MSG_HANDSHAKE_SERVER_KEY: {
        if (mc->mode != MSGCONN_MODE_HANDSHAKE || length != HANDSHAKE_KEY_RECORD_BYTES) return false;
        u8 key[MSG_CONN_SECRET_BYTES];
        // The session key is the server's bytes XORed with the connection's secret, which has no
        // use after this and is wiped.
        for (u32 k = 0; k < MSG_CONN_SECRET_BYTES; ++k)
            key[k] = record[HANDSHAKE_HEADER_BYTES + k] ^ mc->secret[k];
        explicit_bzero(mc->secret, sizeof(mc->secret));
        mc->mode = MSGCONN_MODE_ENCRYPTED;
        MsgRc4Init(&mc->recvRc4, sizeof(key), key);
        // Both directions start from the same state and then advance separately, each by the bytes
        // it has processed.
        mc->sendRc4 = mc->recvRc4;
        explicit_bzero(key, sizeof(key));
        // Event 0 reports acceptance. Mode and ciphers are set before it, so the callback can
        // already send; a zero result ends the connection.
        return mc->eventProc(userParam, 0) != 0;
    }
    case MSG_HANDSHAKE_ERROR:
        if (mc->mode == MSGCONN_MODE_HANDSHAKE && length >= HANDSHAKE_ERROR_RECORD_MIN_BYTES) {
            // Code 0 would read as the key's acceptance: such a record only ends the connection.
            u32 code = LoadLe32(record + HANDSHAKE_HEADER_BYTES);
            if (code) mc->eventProc(userParam, code);
        }
        return false;
    default: return false;
    }
}

// Whether a record header can never lead to an accepted record (checked as soon as it is known).
bool HandshakeHeaderRefused(const u8 *header) {
    u8 type = header[0];
    // The length byte counts the header itself, so anything below 2 cannot describe a record. The
    // client key type is the one this side sends.
    return header[1] < HANDSHAKE_HEADER_BYTES || type == MSG_HANDSHAKE_CLIENT_KEY ||
           type > MSG_HANDSHAKE_ERROR;
}

// ------------------------------------------------------------------------------------------------
// Sending

void Write(MsgConn *mc, u32 bytes, const void *data) {
    // A full buffer is flushed at once, so there is room on every entry. With 10 bytes free, a
    // 25-byte write stores 10, flushes, and goes on with the other 15 at the front. The start of a
    // message can thus leave before its end is serialised.
    auto src = (const u8 *)data;
    while (bytes) {
        u32 room = MSG_SEND_BUFFER_BYTES - mc->sendBytes;
        u32 take = bytes < room ? bytes : room;
        memcpy(mc->sendBuffer + mc->sendBytes, src, take);
        mc->sendBytes += take;
        src += take;
        bytes -= take;
        if (mc->sendBytes == MSG_SEND_BUFFER_BYTES) MsgConnFlush(mc);
    }
}

void WriteLow(MsgConn *mc, u32 value, u32 bytes) {
    // Bytes above the requested width are dropped unchecked: 0x1234 with 2 bytes goes out as 34
    // 12.
    u8 le[4] = {(u8)value, (u8)(value >> 8), (u8)(value >> 16), (u8)(value >> 24)};
    Write(mc, bytes, le);
}

u32 VectorWords(u32 type) {
    return type == MSG_FIELD_DWORD ? 1 : type;
}

// Writes the fields first..last-1 from a record; returns the record cursor after them.
const u8 *SendRecordFields(MsgConn *mc, u32 id, const MsgDef *cmds, u32 first, u32 last, const u8 *cur,
                           const u8 *end) {
    for (u32 i = first; i < last; ++i) {
        MsgDef cmd = cmds[i];
        u32 count = MSG_FIELD_COUNT_GET(cmd);
        // Catches a record that ends before its definition; the cases then check the full size of
        // their field before reading it.
        if (cur >= end) DefError(id);
        switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_VECTOR1:
        case MSG_FIELD_VECTOR2:
        case MSG_FIELD_VECTOR3: {
            u32 bytes = 4 * VectorWords(MSG_FIELD_TYPE_GET(cmd));
            if (bytes > (u32)(end - cur)) DefError(id);
            // The words go out as they lie in memory, which gives the wire's little-endian form on
            // a little-endian host.
            Write(mc, bytes, cur);
            cur += bytes;
            break;
        }
        case MSG_FIELD_INTEGER:
        case MSG_FIELD_INTEGER_ALT:
            if (4 > end - cur) DefError(id);
            WriteLow(mc, LoadU32(cur), count);
            cur += 4;
            break;
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_ALT:
            if (count > (u32)(end - cur)) DefError(id);
            Write(mc, count, cur);
            cur += count;
            break;
        case MSG_FIELD_COUNT: {
            if (4 > end - cur || i + 1 >= last) DefError(id);
            u32 shift = MSG_FIELD_INDEX_GET(cmd);
            u32 elements = LoadU32(cur);
            // In 32 bits 0x40000001 elements of 4 bytes would wrap to 4 and pass the assertion; 64
            // bits keep the true size.
            u64 varBytes = (u64)elements << shift;
            u32 maxVarBytes = count << shift;
            ASSERT(varBytes <= maxVarBytes);
            WriteLow(mc, elements, 2);
            cur += 4;
            // The variable array that must follow.
            ++i;
            // The record must hold the array's full room even though only the used elements are
            // sent.
            if (cur >= end || maxVarBytes > (u32)(end - cur)) DefError(id);
            Write(mc, (u32)varBytes, cur);
            cur += maxVarBytes;
            break;
        }
        case MSG_FIELD_STRING: {
            u32 roomBytes = count * (u32)sizeof(wchar);
            if (roomBytes > (u32)(end - cur)) DefError(id);
            u32 strLen = 0;
            while (strLen < count && LoadLe16(cur + strLen * sizeof(wchar))) ++strLen;
            // Reaching count means no terminator was found within the field's room.
            ASSERTMSG(strLen < MSG_FIELD_COUNT_GET(cmd), "strLen < MSG_FIELD_COUNT_GET(*cmd)");
            WriteLow(mc, strLen, 2);
            Write(mc, strLen * (u32)sizeof(wchar), cur);
            cur += roomBytes;
            break;
        }
        default: DefError(id);
        }
    }
    return cur;
}

// Writes the fields first..last-1 from words; returns the word index after them.
u32 SendWordFields(MsgConn *mc, u32 id, const MsgDef *cmds, u32 first, u32 last, const unsigned_ptr *msg,
                   u32 at, u32 wordCount) {
    // Takes one word per field, or one per vector component. Byte blocks, arrays and strings are
    // passed as pointers in their word, so they need no padding to a maximum.
    for (u32 i = first; i < last; ++i) {
        MsgDef cmd = cmds[i];
        u32 count = MSG_FIELD_COUNT_GET(cmd);
        if (at >= wordCount) DefError(id);
        switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_VECTOR1:
        case MSG_FIELD_VECTOR2:
        case MSG_FIELD_VECTOR3: {
            u32 words = VectorWords(MSG_FIELD_TYPE_GET(cmd));
            if (words > wordCount - at) DefError(id);
            for (u32 w = 0; w < words; ++w) WriteLow(mc, (u32)msg[at + w], 4);
            at += words;
            break;
        }
        case MSG_FIELD_INTEGER:
        case MSG_FIELD_INTEGER_ALT: WriteLow(mc, (u32)msg[at++], count); break;
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_ALT: {
            auto bytes = (const void *)msg[at++];
            ASSERT(bytes);
            Write(mc, count, bytes);
            break;
        }
        case MSG_FIELD_COUNT: {
            // This field uses two words, the element count and the array pointer, and both must be
            // present.
            if (i + 1 >= last || at + 1 >= wordCount) DefError(id);
            // The full-width word is compared before it is narrowed, so high bits cannot slip past
            // the limit.
            ASSERTMSG(msg[at] <= MSG_FIELD_COUNT_GET(cmd), "*msg <= MSG_FIELD_COUNT_GET(*cmd)");
            u32 elements = (u32)msg[at++];
            u32 varBytes = elements << MSG_FIELD_INDEX_GET(cmd);
            WriteLow(mc, elements, 2);
            ++i; // the variable array
            auto bytes = (const void *)msg[at++];
            // Null is accepted for an empty array, because Write does not touch its data for 0
            // bytes.
            ASSERT(bytes || !varBytes);
            Write(mc, varBytes, bytes);
            break;
        }
        case MSG_FIELD_STRING: {
            auto str = (const wchar *)msg[at++];
            ASSERT(str);
            u32 strLen = StrLen(str);
            ASSERTMSG(strLen < MSG_FIELD_COUNT_GET(cmd), "strLen < MSG_FIELD_COUNT_GET(*cmd)");
            WriteLow(mc, strLen, 2);
            Write(mc, strLen * (u32)sizeof(wchar), str);
            break;
        }
        default: DefError(id);
        }
    }
    return at;
}

// Index of the definition's struct field word, or 0.
u32 FindStruct(const MsgSendDef *def) {
    // Index 0 holds the id and is never a field, which frees 0 to mean "no struct".
    for (u32 i = 1; i < def->count; ++i) {
        if (MSG_FIELD_TYPE_GET(def->msg[i]) == MSG_FIELD_STRUCT) return i;
    }
    return 0;
}

void Queued(MsgConn *mc) {
    // Without a queue the bytes wait until the buffer fills or the caller flushes.
    if (mc->queue) mc->queue->conns.LinkTail(mc);
}

void AddPerf(u32 counter, u32 bytes) {
    // The overhead is added once per arrival or flush: 100 bytes count as 152.
    if (PropIsInteractive()) MsgPerfAdd(counter, bytes + MSG_PACKET_OVERHEAD);
}

} // namespace

MsgConn *MsgConnCreate(ExeSocket *socket, u32 channelKey, MsgConnEventProc eventProc, u32 paramBytes,
                       const void *params, u32 secretBytes, const void *secret) {
    ASSERT(eventProc);
    ASSERT(secret || !secretBytes);
    u32 largestRecv;
    MsgChannel *channel = MsgChannelAcquire(channelKey, nullptr, &largestRecv);
    // Fails before anything is allocated, so the channel must be registered first.
    if (!channel) return nullptr;

    u32 recordBytes = largestRecv + 3;
    void *block = ALLOCZERO(CONN_HEAD_BYTES + recordBytes);
    auto *mc = new (block) MsgConn{};
    mc->socket = socket;
    mc->channelKey = channelKey;
    mc->channel = channel;
    mc->receiving = true;
    mc->mode = MSGCONN_MODE_HANDSHAKE;
    mc->eventProc = eventProc;
    mc->recvRecordBytes = recordBytes;
    mc->recvRecord = (u8 *)block + CONN_HEAD_BYTES;

    if (secretBytes) {
        // A longer secret is cut; a shorter one is followed by zeros from the cleared block.
        memcpy(mc->secret, secret, secretBytes < MSG_CONN_SECRET_BYTES ? secretBytes : MSG_CONN_SECRET_BYTES);
    } else {
        RandomPoolGet(MSG_CONN_SECRET_BYTES, mc->secret);
    }

    u8 record[HANDSHAKE_HEADER_BYTES + MSG_KEY_VALUE_BYTES];
    u32 publicBytes;
    MsgKeyAgree(paramBytes, params, mc->secret, record + HANDSHAKE_HEADER_BYTES, &publicBytes);
    // Without a socket nothing is sent, but the connection is still set up.
    if (socket) {
        ASSERT(publicBytes <= MSG_KEY_VALUE_BYTES);
        record[0] = MSG_HANDSHAKE_CLIENT_KEY;
        record[1] = (u8)(HANDSHAKE_HEADER_BYTES + publicBytes);
        ExeSocketSend(socket, record, HANDSHAKE_HEADER_BYTES + publicBytes);
    }
    return mc;
}

// Bytes still in the send buffer are dropped, so a caller that wants them sent calls
// MsgConnFlushPending first.
void MsgConnDestroy(MsgConn *conn, u32 disconnect, u32 playerId) {
    ASSERT(conn);
    MsgChannelRelease(conn->channel);
    if (disconnect && conn->socket) ExeSocketDisconnect(conn->socket);
    if (playerId) MsgPropRemoveConn(conn, playerId);
    // A queue would otherwise meet the freed connection at its next flush.
    conn->queueLink.Unlink();
    // Read now, because the field is gone after the destructor and the wipe needs the size of the
    // whole block.
    u32 blockBytes = CONN_HEAD_BYTES + conn->recvRecordBytes;
    conn->~MsgConn();
    // Keys, secret and the last plaintext go with the connection.
    explicit_bzero((void *)conn, blockBytes);
    MemFree(conn);
}

bool MsgConnReceive(MsgConn *conn, const void *data, u32 byteCount, void *userParam) {
    ASSERT(conn);
    ASSERT(data || !byteCount);
    AddPerf(MSG_PERF_RECV, byteCount);
    if (!conn->receiving) return false;

    auto src = (const u8 *)data;
    u32 left = byteCount;
    // One arrival may carry the server's key and the first enciphered bytes; once the mode
    // changes, the remainder goes on to the cipher loop.
    while (conn->mode == MSGCONN_MODE_HANDSHAKE) {
        if (!left) return true;
        const u8 *record;
        if (!conn->handshakeBytes && left >= HANDSHAKE_HEADER_BYTES && src[1] <= left) {
            if (HandshakeHeaderRefused(src)) return Fail(conn);
            record = src;
            src += src[1];
            // src has already moved on, so the length is read through record.
            left -= record[1];
        } else {
            // Keep the start of a record cut across arrivals until it is whole.
            u32 have = conn->handshakeBytes;
            // First the header is gathered, then the length it announces: a 22-byte record cut
            // after 1 byte takes 1 more, then 20.
            u32 want = have < HANDSHAKE_HEADER_BYTES ? HANDSHAKE_HEADER_BYTES : conn->handshake[1];
            u32 take = want - have < left ? want - have : left;
            memcpy(conn->handshake + have, src, take);
            conn->handshakeBytes += take;
            src += take;
            left -= take;
            // Checked as soon as both header bytes are present, so a bad record is refused without
            // waiting for its body.
            if (conn->handshakeBytes >= HANDSHAKE_HEADER_BYTES && HandshakeHeaderRefused(conn->handshake))
                return Fail(conn);
            if (conn->handshakeBytes < HANDSHAKE_HEADER_BYTES || conn->handshakeBytes < conn->handshake[1])
                continue;
            record = conn->handshake;
            conn->handshakeBytes = 0;
        }
        if (!HandleHandshakeRecord(conn, record, userParam)) return Fail(conn);
    }

    // The rest is enciphered.
    while (left) {
        u8 plain[MSG_DECIPHER_CHUNK];
        // 5000 bytes are handled as 2048, 2048 and 904; a message crossing a boundary continues
        // from the saved parser state.
        u32 bytes = left < MSG_DECIPHER_CHUNK ? left : MSG_DECIPHER_CHUNK;
        MsgRc4Crypt(&conn->recvRc4, bytes, src, plain);
        src += bytes;
        left -= bytes;
        conn->readCur = plain;
        conn->readEnd = plain + bytes;
        bool ok = Parse(conn, userParam);
        // plain ends with this iteration, so the reader must not keep pointers into it.
        conn->readCur = conn->readEnd = nullptr;
        if (!ok) return Fail(conn);
    }
    return true;
}

void MsgConnSend(MsgConn *conn, u32 byteCount, const void *record) {
    ASSERTMSG(conn, "mc");
    ASSERTMSG(record, "data");
    ASSERTMSG(byteCount >= sizeof(u32), "bytes >= sizeof(dword)");
    if (conn->mode != MSGCONN_MODE_ENCRYPTED) return;
    auto rec = (const u8 *)record;
    u32 id = LoadU32(rec);
    const MsgSendDef *def = MsgChannelGetSendDef(conn->channel, id);
    WriteLow(conn, id, 2);
    const u8 *end = rec + byteCount;
    u32 structCmd = FindStruct(def);
    // Fields before the struct are written once; those after its word repeat for each item.
    u32 last = structCmd ? structCmd : def->count;
    const u8 *cur = SendRecordFields(conn, id, def->msg, 1, last, rec + 4, end);
    if (structCmd) {
        if (cur >= end || 4 > end - cur) DefError(id);
        u32 structCount = LoadU32(cur);
        ASSERTMSG(structCount <= MSG_FIELD_COUNT_GET(def->msg[structCmd]),
                  "structCount <= MSG_FIELD_COUNT_GET(*cmd)");
        WriteLow(conn, structCount, 1);
        cur += 4;
        // The definition has nothing left to write, and the rest of the record is not compared
        // with its end.
        if (!structCount) {
            Queued(conn);
            return;
        }
        const u8 *items = cur;
        for (u32 item = 0; item < structCount; ++item)
            cur = SendRecordFields(conn, id, def->msg, structCmd + 1, def->count, cur, end);
        // The record holds the maximum number of items, whatever was sent.
        u32 itemBytes = (u32)(cur - items) / structCount;
        cur = items + (size_t)itemBytes * MSG_FIELD_COUNT_GET(def->msg[structCmd]);
    }
    if (cur != end) DefError(id);
    Queued(conn);
}

void MsgConnSendArgs(MsgConn *conn, u32 wordCount, const unsigned_ptr *words) {
    ASSERTMSG(conn, "mc");
    ASSERTMSG(words, "msg");
    ASSERTMSG(wordCount, "count");
    if (conn->mode != MSGCONN_MODE_ENCRYPTED) return;
    u32 id = (u32)words[0];
    const MsgSendDef *def = MsgChannelGetSendDef(conn->channel, id);
    WriteLow(conn, id, 2);
    u32 structCmd = FindStruct(def);
    u32 last = structCmd ? structCmd : def->count;
    u32 at = SendWordFields(conn, id, def->msg, 1, last, words, 1, wordCount);
    if (structCmd) {
        if (at >= wordCount) DefError(id);
        ASSERTMSG(words[at] <= MSG_FIELD_COUNT_GET(def->msg[structCmd]),
                  "structCount <= MSG_FIELD_COUNT_GET(*cmd)");
        u32 structCount = (u32)words[at++];
        WriteLow(conn, structCount, 1);
        // Unlike a record, the word list holds just the items that are sent, so no unused ones are
        // skipped afterwards.
        for (u32 item = 0; item < structCount; ++item)
            at = SendWordFields(conn, id, def->msg, structCmd + 1, def->count, words, at, wordCount);
    }
    // Surplus words are as fatal as missing ones.
    if (at != wordCount) DefError(id);
    Queued(conn);
}

void MsgConnFlushPending(MsgConn *conn) {
    ASSERT(conn);
    // Also keeps a connection still in its handshake, whose buffer is empty, away from the mode
    // assertion in MsgConnFlush.
    if (conn->sendBytes) MsgConnFlush(conn);
}

void MsgConnFlush(MsgConn *conn) {
    ASSERT(conn);
    ASSERTMSG(conn->mode == MSGCONN_MODE_ENCRYPTED, "mc->mode == MSGCONN_MODE_ENCRYPTED");
    u8 cipher[MSG_SEND_BUFFER_BYTES];
    u32 bytes = conn->sendBytes;
    // Enciphering advances the key stream, so each buffer is enciphered once and sent in this
    // order.
    MsgRc4Crypt(&conn->sendRc4, bytes, conn->sendBuffer, cipher);
    if (conn->socket) ExeSocketSend(conn->socket, cipher, bytes);
    conn->sendBytes = 0;
    AddPerf(MSG_PERF_SEND, bytes);
}

void MsgConnSetNagle(MsgConn *conn, u32 enable) {
    ASSERT(conn);
    if (conn->socket) ExeSocketSetNoDelay(conn->socket, enable != 0);
}

void MsgConnSetQueue(MsgConn *conn, MsgQueue *queue) {
    ASSERT(conn);
    // Only the pointer is stored. It must be replaced or set to null before the queue is
    // destroyed, because later sends link through it.
    conn->queue = queue;
}

MsgQueue *MsgQueueCreate(u32 flushMs) {
    auto *queue = NEW(MsgQueue);
    queue->flushMs = flushMs;
    // Makes the first flush due at once: with flushMs 50 at time 1000 this is 949, and the time
    // left is -1 ms.
    queue->lastFlushMs = TimeGetMs() - flushMs - 1;
    return queue;
}

void MsgQueueDestroy(MsgQueue *queue) {
    if (!queue) return;
    queue->conns.UnlinkAll();
    delete queue;
}

void MsgQueueFlush(MsgQueue *queue) {
    ASSERTMSG(queue, "msgQ");
    if (!queue->conns.Head()) return;
    queue->lastFlushMs = TimeGetMs();
    // Each turn removes the head, so the loop ends. A connection whose buffer was already flushed
    // when it filled is simply unlinked.
    while (MsgConn *conn = queue->conns.Head()) {
        MsgConnFlushPending(conn);
        queue->conns.Unlink(conn);
    }
}

float MsgQueueGetTimeToFlush(const MsgQueue *queue) {
    ASSERT(queue);
    // With nothing queued there is no deadline to wait for.
    if (!queue->conns.Head()) return INFINITY;
    // The unsigned sum read as signed stays right when the millisecond counter wraps. An interval
    // of 50 with the last flush at 1000 leaves 30 ms at 1020, returned as 0.03; an overdue flush
    // is negative.
    i32 ms = (i32)(queue->flushMs + queue->lastFlushMs - TimeGetMs());
    return (float)ms * 0.001f;
}

void MsgQueueSetFlushMs(MsgQueue *queue, u32 flushMs) {
    ASSERT(queue);
    queue->flushMs = flushMs;
}
