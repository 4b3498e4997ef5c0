// libFuzzer target for the compressed-data codec. The first input byte picks a mode:
// - raw streams: the rest of the input is decoded as a stream (with old data for delta streams), which
//   must fail cleanly or succeed, never crash or assert;
// - round trips: the rest is compressed (against an edited copy as old data in delta mode) and must
//   decode to itself; then one bit of the compressed stream is flipped and decoded again, which reaches
//   deep into the decoder with nearly valid streams;
// - mis-sized streams: the rest is compressed and decoded into an output of another size, as a stream
//   served for other bytes of the same file id arrives with that file's size; a decode that succeeds must
//   hold the source's bytes as far as both reach.
#include "base/compress/cmpapi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Largest output a raw stream may ask for, to keep each run short.
constexpr u32 kMaxRawOutput = 1 << 16;

u32 Read24(const u8 *p) {
    return p[0] | (u32)p[1] << 8 | (u32)p[2] << 16;
}

void DecodeRaw(const u8 *params, const u8 *data, size_t size, bool withOld) {
    u32 outputBytes = Read24(params) % (kMaxRawOutput + 1);
    std::vector<u8> old;
    if (withOld && size) {
        // The old data: the stream's own bytes, repeated to a size the parameters choose.
        size_t oldBytes = 1 + params[0] * 37u;
        for (size_t i = 0; i < oldBytes; ++i) old.push_back(data[i % size]);
    }
    std::vector<u8> out(outputBytes);
    CmpDecompress(out.data(), outputBytes, data, (u32)size, old.empty() ? nullptr : old.data(),
                  (u32)old.size());
}

void RoundTrip(const u8 *params, const u8 *data, size_t size, bool withOld) {
    std::vector<u8> source(data, data + size);
    std::vector<u8> old;
    if (withOld) {
        // An earlier version: the source with a rotated tail and a few changed bytes.
        old = source;
        if (!old.empty()) {
            size_t cut = params[0] % old.size();
            old.insert(old.end(), old.begin(), old.begin() + (long)cut);
            for (size_t i = params[1]; i < old.size(); i += 1 + params[2]) old[i] ^= 0x5A;
        }
    }
    std::vector<u8> packed(source.size() + 1);
    u32 packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, source.data(), (u32)source.size(),
                old.empty() ? nullptr : old.data(), (u32)old.size(), 0);
    if (packedBytes > source.size()) abort();
    std::vector<u8> out(source.size());
    if (!CmpDecompress(out.data(), (u32)out.size(), packed.data(), packedBytes,
                       old.empty() ? nullptr : old.data(), (u32)old.size()) ||
        out != source) {
        fprintf(stderr, "round trip failed: %zu bytes, %u packed\n", source.size(), packedBytes);
        abort();
    }
    if (packedBytes && packedBytes < source.size()) {
        u32 bit = Read24(params) % (packedBytes * 8);
        packed[bit / 8] ^= (u8)(1 << (bit % 8));
        CmpDecompress(out.data(), (u32)out.size(), packed.data(), packedBytes,
                      old.empty() ? nullptr : old.data(), (u32)old.size());
    }
}

void DecodeMisSized(const u8 *params, const u8 *data, size_t size) {
    std::vector<u8> packed(size + 1);
    u32 packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, data, (u32)size, nullptr, 0, 0);
    if (packedBytes >= size) return; // stored: the size is the stream's own
    // From a quarter of the size to twice it and 255 bytes more; never the size itself, nor the stream's
    // (a stream as long as its output is the output stored).
    u32 outputBytes = (u32)(size / 4 + Read24(params) % (size * 7 / 4 + 256));
    while (outputBytes == size || outputBytes == packedBytes) ++outputBytes;
    std::vector<u8> out(outputBytes);
    if (CmpDecompress(out.data(), outputBytes, packed.data(), packedBytes, nullptr, 0) &&
        memcmp(out.data(), data, std::min<size_t>(size, outputBytes)) != 0) {
        fprintf(stderr, "a mis-sized decode of %zu bytes into %u changed them\n", size, outputBytes);
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 4) return 0;
    const u8 *params = data + 1;
    const u8 *rest = data + 4;
    size_t restBytes = size - 4;
    switch (data[0] % 5) {
    case 0: DecodeRaw(params, rest, restBytes, false); break;
    case 1: DecodeRaw(params, rest, restBytes, true); break;
    case 2: RoundTrip(params, rest, restBytes, false); break;
    case 3: RoundTrip(params, rest, restBytes, true); break;
    default: DecodeMisSized(params, rest, restBytes); break;
    }
    return 0;
}
