// Reading the unpacked records of the game channel's receive messages: the message id, then the fields in
// the record form of net/msg/msgchannel.h (packed, no alignment): integers as u32, strings at their full
// room of wide characters, fixed byte arrays as they stand, a count as u32 followed by the room of its data.
#pragma once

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
