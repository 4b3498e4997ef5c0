// A receive record of the game channel for the character client's tests: the id, then 32-bit words, text
// rooms padded with zeros, counted lists and byte fields, handed to a handler in the receive form.
#pragma once

#include "base/core/types.h"
#include "net/msg/msgchannel.h"

#include <string>
#include <vector>

namespace chartest {

class Rec {
public:
    explicit Rec(u32 id) { U32(id); }
    Rec &U32(u32 v) {
        Put(&v, 4);
        return *this;
    }
    Rec &F32(float v) {
        Put(&v, 4);
        return *this;
    }
    Rec &Text(const std::u16string &text, u32 room) {
        std::u16string padded = text;
        padded.resize(room, 0);
        Put(padded.data(), room * 2);
        return *this;
    }
    Rec &List(std::vector<u32> values, u32 room) {
        U32((u32)values.size());
        values.resize(room);
        Put(values.data(), room * 4);
        return *this;
    }
    Rec &Bytes(const std::vector<u8> &bytes, u32 room) {
        std::vector<u8> padded = bytes;
        padded.resize(room);
        U32((u32)bytes.size());
        Put(padded.data(), room);
        return *this;
    }
    u32 To(MsgHandler handler) const { return handler(m_bytes.data(), nullptr); }

private:
    void Put(const void *p, size_t n) { m_bytes.insert(m_bytes.end(), (const u8 *)p, (const u8 *)p + n); }
    std::vector<u8> m_bytes;
};

} // namespace chartest
