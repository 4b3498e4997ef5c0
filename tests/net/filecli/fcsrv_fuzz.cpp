// Server packets into the file client's receive path: a current server and a second one, fed the input in
// pieces whose sizes come from the input, with files completing, flushes and refusals.
#include "net/filecli/fcsrv.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Drop(u32, const u8 *, u32) {}

std::vector<u8> Packet(u8 seq, u8 type, u32 length, std::vector<u32> words) {
    std::vector<u8> p(length, 0);
    p[0] = seq;
    p[1] = type;
    p[2] = (u8)length;
    p[3] = (u8)(length >> 8);
    for (size_t i = 0; i < words.size(); ++i) memcpy(&p[4 + 4 * i], &words[i], 4);
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 17) return 0;
    FileSrvTestStart(nullptr, FILESRV_DEFAULT_PORT, Drop);
    u32 current = FileSrvTestAddServer(0, 0x7F000002, FILESRV_DEFAULT_PORT);
    u32 other = FileSrvTestAddServer(1, 0x7F000003, FILESRV_DEFAULT_PORT);
    std::vector<u8> info = Packet(0xF1, FILESRV_PKT_SERVER_INFO, 32, {1, 0x1001, 0x1006, 0, 0, 0, 0});
    FileSrvTestReceive(current, info.data(), (u32)info.size());
    // The owner keeps unconsumed bytes and offers them again with the next arrival, as the socket layer does.
    std::vector<u8> pending[2];
    size_t at = 0;
    while (at < size) {
        u8 control = data[at++];
        u32 server = control & 0x80 ? other : current;
        size_t piece = 1 + (control & 0x7F) * 37;
        if (piece > size - at) piece = size - at;
        std::vector<u8> &buffer = pending[server == other];
        buffer.insert(buffer.end(), data + at, data + at + piece);
        at += piece;
        u32 consumed = FileSrvTestReceive(server, buffer.data(), (u32)buffer.size());
        if (consumed == ~0u)
            buffer.clear();
        else
            buffer.erase(buffer.begin(), buffer.begin() + consumed);
        if (control == 0x7F) FileSrvSetWindowIndex(at & 1);
        if (control == 0x7E) FileSrvSetRequestsOutstanding(at & 1);
    }
    FileSrvShutdown();
    return 0;
}
