// Reading the unpacked records of the game channel's receive messages, and writing the records of its send
// messages: the message id, then the fields in the record form of net/msg/msgchannel.h (packed, no
// alignment): integers as u32, strings at their full room of wide characters, fixed byte arrays as they
// stand, a count as u32 followed by the room of its data.
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"

#include <cstring>

class MsRecord {
public:
    explicit MsRecord(const void *record) : m_at((const u8 *)record) { m_id = U32(); }
    u32 Id() const { return m_id; }
    u32 U32() {
        u32 value;
        memcpy(&value, m_at, 4);
        m_at += 4;
        return value;
    }
    float F32() {
        float value;
        memcpy(&value, m_at, 4);
        m_at += 4;
        return value;
    }
    // A string field of `room` characters; the record guarantees its terminator.
    const wchar *Str(u32 room) {
        const wchar *text = (const wchar *)m_at;
        m_at += room * sizeof(wchar);
        return text;
    }
    const u8 *Bytes(u32 bytes) {
        const u8 *data = m_at;
        m_at += bytes;
        return data;
    }

private:
    const u8 *m_at;
    u32 m_id;
};

// A send record built field by field; a string is cut to one character less than its room and terminated.
class MsRecordWriter {
public:
    explicit MsRecordWriter(u32 id) { U32(id); }
    MsRecordWriter &U32(u32 value) { return Put(&value, 4); }
    MsRecordWriter &Str(u32 room, const wchar *text) {
        u32 n = 0;
        while (text && n + 1 < room && text[n]) ++n;
        Put(text, n * sizeof(wchar));
        for (; n < room; ++n) {
            const wchar zero = 0;
            Put(&zero, sizeof(zero));
        }
        return *this;
    }
    MsRecordWriter &Bytes(const void *data, u32 bytes) { return Put(data, bytes); }
    const void *Data() const { return m_bytes; }
    u32 Size() const { return m_size; }

private:
    MsRecordWriter &Put(const void *data, u32 bytes) {
        ASSERT(m_size + bytes <= sizeof(m_bytes));
        if (bytes) memcpy(m_bytes + m_size, data, bytes);
        m_size += bytes;
        return *this;
    }
    // The largest send record of the party and guild tables: an id, a request id and 256 characters.
    u8 m_bytes[4 + 4 + 256 * sizeof(wchar)];
    u32 m_size = 0;
};
