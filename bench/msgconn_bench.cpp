// The message connection's throughput on a mixed stream: packing and enciphering (sends), deciphering and
// parsing (receives), beside a plain copy of the same bytes; and one login's key agreement (two 512-bit
// modular powers and the RC4 key set-up) beside the same work through OpenSSL's libcrypto when present.
#include "base/os/exe/exeio.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgutil.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#ifdef TN_BENCH_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED
#include "bench/benchdh.h"

#include <openssl/bn.h>
#include <openssl/rc4.h>
#endif

namespace {

constexpr MsgDef W(u32 type, u32 index, u32 count) {
    return MsgFieldWord(type, index, count);
}

// The same definitions both ways, shaped like the game's messages: small fixed records, a chat line, a
// list of items.
constexpr MsgDef kMove[] = {1, W(MSG_FIELD_INTEGER, 0, 4), W(MSG_FIELD_VECTOR2, 0, 0),
                            W(MSG_FIELD_INTEGER, 0, 2), W(MSG_FIELD_INTEGER, 0, 1)};
constexpr MsgDef kChat[] = {2, W(MSG_FIELD_DWORD, 1, 0), W(MSG_FIELD_STRING, 1, 138)};
// The two integers after the struct field repeat for each element, which is why SendRound passes a
// count and then pairs.
constexpr MsgDef kList[] = {3, W(MSG_FIELD_INTEGER, 0, 2), W(MSG_FIELD_STRUCT, 0, 16),
                            W(MSG_FIELD_INTEGER, 0, 4), W(MSG_FIELD_INTEGER, 0, 2)};
constexpr MsgDef kBlob[] = {4, W(MSG_FIELD_COUNT, 0, 256), W(MSG_FIELD_VAR_BYTES, 0, 0)};

// Bumped by the one handler that all four receive definitions share; the parsing benchmark zeroes
// it before its loop so that its rate covers that run only.
u64 s_handled;
u32 Count(const void *, void *) {
    ++s_handled;
    return 1;
}
u32 Accept(void *, u32) {
    return 1;
}

const MsgSendDef kSend[] = {
    {kMove, arrsize(kMove)}, {kChat, arrsize(kChat)}, {kList, arrsize(kList)}, {kBlob, arrsize(kBlob)}};
const MsgRecvDef kRecv[] = {{kMove, arrsize(kMove), Count},
                            {kChat, arrsize(kChat), Count},
                            {kList, arrsize(kList), Count},
                            {kBlob, arrsize(kBlob), Count}};

// Every benchmark that needs the channel calls this, because a filter may run any of them alone;
// the static initialiser makes the registration happen once.
void Register() {
    static bool done = [] {
        MsgChannelRegister(MsgChannelGame, nullptr, kSend, arrsize(kSend), kRecv, arrsize(kRecv));
        return true;
    }();
    (void)done;
}

// A connection keyed with a fixed key (no key block: the key material is the key itself).
MsgConn *Keyed(ExeSocket *socket) {
    const u8 secret[MSG_CONN_SECRET_BYTES] = {};
    MsgConn *conn = MsgConnCreate(socket, MsgChannelGame, Accept, 0, nullptr, sizeof(secret), secret);
    u8 record[22] = {1, 22};
    // Values run from 1 to 134, so none wraps in a byte. With the 2-byte head they fill the 22
    // bytes that the head states. Secret and record are the same on every call, which lets one
    // connection decipher what another enciphered.
    for (u32 k = 0; k < 20; ++k) record[2 + k] = (u8)(k * 7 + 1);
    MsgConnReceive(conn, record, sizeof(record), nullptr);
    return conn;
}

const std::u16string kLine = u"Selling a few things near the merchant, whisper me";
const u8 kBlobBytes[200] = {1, 2, 3};

// One round of the mixed stream: 16 messages.
u32 SendRound(MsgConn *conn) {
    for (u32 k = 0; k < 10; ++k) {
        // After the message number come the fields in kMove's order; the vector takes two words,
        // the float bits of 1.0 and 2.0.
        unsigned_ptr move[] = {1, 1000 + k, 0x3F800000, 0x40000000, k, 1};
        MsgConnSendArgs(conn, arrsize(move), move);
    }
    for (u32 k = 0; k < 4; ++k) {
        unsigned_ptr chat[] = {2, k, (unsigned_ptr)kLine.c_str()};
        MsgConnSendArgs(conn, arrsize(chat), chat);
    }
    // Holds 19 words: number, integer, element count, then 8 pairs. Pair 0 sits in slots 3 and 4,
    // pair 7 in 17 and 18.
    unsigned_ptr list[2 + 1 + 2 * 8] = {3, 9, 8};
    for (u32 k = 0; k < 8; ++k) {
        list[3 + 2 * k] = 5000 + k;
        list[4 + 2 * k] = k;
    }
    MsgConnSendArgs(conn, arrsize(list), list);
    unsigned_ptr blob[] = {4, sizeof(kBlobBytes), (unsigned_ptr)kBlobBytes};
    MsgConnSendArgs(conn, arrsize(blob), blob);
    // Counted by hand as 10 moves, 4 chat lines, a list and a blob; the messages/s figure relies
    // on it, so change it along with the loops.
    return 16;
}

std::vector<u8> *s_captured;
bool Capture(ExeSocket *, const void *data, u32 bytes) {
    if (s_captured) s_captured->insert(s_captured->end(), (const u8 *)data, (const u8 *)data + bytes);
    return true;
}

// The enciphered bytes of `rounds` rounds, as a keyed connection sends them.
std::vector<u8> CapturedStream(u32 rounds) {
    std::vector<u8> bytes;
    // The send hook is global, so it is swapped only for this capture and put back before
    // returning.
    auto saved = ExeApiGet().socketSend;
    ExeApiGet().socketSend = Capture;
    s_captured = &bytes;
    int fake;
    MsgConn *conn = Keyed((ExeSocket *)&fake);
    // The receiving side keys itself through Keyed, so a key record left at the front would be
    // taken for enciphered messages.
    bytes.clear(); // the client's key record
    for (u32 r = 0; r < rounds; ++r) SendRound(conn);
    // Messages may still be waiting in the connection, and without the flush the stream could lack
    // its tail.
    MsgConnFlushPending(conn);
    MsgConnDestroy(conn, 0, 0);
    // `bytes` is local, so the global pointer must not outlive this call.
    s_captured = nullptr;
    ExeApiGet().socketSend = saved;
    return bytes;
}

constexpr u32 kRounds = 512;

void BM_PackAndEncipher(benchmark::State &state) {
    Register();
    // The size comes from a separate capture of the same rounds, taken before timing starts.
    u64 bytes = CapturedStream(kRounds).size();
    MsgConn *conn = Keyed(nullptr);
    u64 messages = 0;
    for (auto _ : state) {
        // 512 rounds make 8192 messages an iteration. The connection is kept between iterations,
        // so its cipher simply runs on.
        for (u32 r = 0; r < kRounds; ++r) messages += SendRound(conn);
        MsgConnFlushPending(conn);
    }
    MsgConnDestroy(conn, 0, 0);
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
    state.counters["messages/s"] = benchmark::Counter((double)messages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PackAndEncipher);

void BM_DecipherAndParse(benchmark::State &state) {
    Register();
    std::vector<u8> stream = CapturedStream(kRounds);
    s_handled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The captured stream starts at the beginning of the key stream, so each pass needs a
        // newly keyed connection; a used one would decipher from the wrong position. Its set-up
        // and teardown stay outside the timing.
        MsgConn *conn = Keyed(nullptr);
        state.ResumeTiming();
        // Arrivals of the size the socket layer hands over.
        for (size_t at = 0; at < stream.size(); at += 2920) {
            // The last piece is shorter: 7000 bytes would arrive as 2920, 2920 and 1160. Pieces
            // ignore message boundaries, so a message may be split over two calls.
            u32 bytes = (u32)std::min<size_t>(2920, stream.size() - at);
            if (!MsgConnReceive(conn, stream.data() + at, bytes, nullptr)) {
                state.SkipWithError("refused");
                break;
            }
        }
        state.PauseTiming();
        MsgConnDestroy(conn, 0, 0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)(stream.size() * state.iterations()));
    state.counters["messages/s"] = benchmark::Counter((double)s_handled, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecipherAndParse);

void BM_CopySameBytes(benchmark::State &state) {
    Register();
    std::vector<u8> stream = CapturedStream(kRounds), copy(stream.size());
    for (auto _ : state) {
        memcpy(copy.data(), stream.data(), stream.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copy as observed, so that memcpy is not dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)(stream.size() * state.iterations()));
}
BENCHMARK(BM_CopySameBytes);

void BM_KeyAgreement(benchmark::State &state) {
    u32 paramBytes;
    // Parameters are fetched once, outside the timing; the loop pays for the agreement and the RC4
    // set-up.
    const void *params = MsgGetKeyParams(&paramBytes);
    for (auto _ : state) {
        u8 secret[20];
        for (u32 k = 0; k < 20; ++k) secret[k] = (u8)(k + state.iterations());
        u8 publicValue[MSG_KEY_VALUE_BYTES];
        u32 publicBytes;
        MsgKeyAgree(paramBytes, params, secret, publicValue, &publicBytes);
        MsgRc4State rc4;
        MsgRc4Init(&rc4, sizeof(secret), secret);
        benchmark::DoNotOptimize(rc4.s);
    }
}
BENCHMARK(BM_KeyAgreement)->Unit(benchmark::kMicrosecond);

#ifdef TN_BENCH_OPENSSL
void BM_KeyAgreementLibcrypto(benchmark::State &state) {
    BenchLibcryptoDh dh;
    for (auto _ : state) {
        u8 secret[64];
        dh.Agree(secret);
        RC4_KEY rc4;
        // Only the first 20 of the 64 bytes become the key, the same key length as in
        // BM_KeyAgreement.
        RC4_set_key(&rc4, 20, secret);
        benchmark::DoNotOptimize(rc4);
    }
}
BENCHMARK(BM_KeyAgreementLibcrypto)->Unit(benchmark::kMicrosecond);

// Times the cipher alone, without packing or parsing. RC4 costs the same whatever the bytes are,
// so the key need not match the one that produced the stream.
void BM_Rc4Libcrypto(benchmark::State &state) {
    Register();
    std::vector<u8> stream = CapturedStream(kRounds), out(stream.size());
    u8 key[20] = {1};
    RC4_KEY rc4;
    RC4_set_key(&rc4, 20, key);
    for (auto _ : state) {
        RC4(&rc4, stream.size(), stream.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)(stream.size() * state.iterations()));
}
BENCHMARK(BM_Rc4Libcrypto);
#endif

} // namespace

BENCHMARK_MAIN();
