// The character channel's receive side on a recorded stream of its chunk messages (chat text, dialogue text,
// merchant lists, score values, each collection closed now and then): messages per second through the
// network client's decode into the character client's handlers, beside the bare decode into handlers that
// only count, and the heap bytes the handlers leave per message once their collections have grown (from the
// C heap's counters: measure in a build without the sanitizers).
#include "base/rtl/prop.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chclicontext.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggame.h"
#include "net/msg/msggamerecv.h"
#include "net/msg/msgutil.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

u32 Accept(void *, u32) {
    return 1;
}

MsgConn *Keyed() {
    const u8 secret[MSG_CONN_SECRET_BYTES] = {};
    MsgConn *conn = MsgConnCreate(nullptr, MsgChannelGame, Accept, 0, nullptr, sizeof(secret), secret);
    u8 record[22] = {1, 22};
    for (u32 k = 0; k < 20; ++k) record[2 + k] = (u8)(k * 7 + 1);
    MsgConnReceive(conn, record, sizeof(record), nullptr);
    return conn;
}

void Put(std::vector<u8> &out, u32 value, u32 bytes) {
    for (u32 i = 0; i < bytes; ++i) out.push_back((u8)(value >> (8 * i)));
}
void Text(std::vector<u8> &out, u32 id, u32 chars) {
    Put(out, id, 2);
    Put(out, chars, 2);
    for (u32 c = 0; c < chars; ++c) Put(out, 'a' + c % 26, 2);
}
void List(std::vector<u8> &out, u32 id, u32 count) {
    Put(out, id, 2);
    Put(out, count, 2);
    for (u32 c = 0; c < count; ++c) Put(out, 1000 + c, 4);
}

// One round: 16 messages, the server's plaintext (the connection's cipher is its own test's concern: the
// receiving connection here is keyed with the plain key, and the bytes are enciphered once up front).
constexpr u32 kRoundMessages = 16;
void Round(std::vector<u8> &out) {
    for (u32 k = 0; k < 6; ++k) Text(out, 92, 60 + k);
    for (u32 k = 0; k < 2; ++k) Text(out, 127, 100);
    for (u32 k = 0; k < 4; ++k) List(out, 131, 16);
    List(out, 215, 4);
    List(out, 248, 16);
    for (u32 k = 0; k < 2; ++k) List(out, 190, 64);
}

constexpr u32 kRounds = 256;

std::vector<u8> Stream() {
    std::vector<u8> plain;
    for (u32 r = 0; r < kRounds; ++r) Round(plain);
    u8 key[MSG_CONN_SECRET_BYTES];
    for (u32 k = 0; k < 20; ++k) key[k] = (u8)(k * 7 + 1);
    MsgRc4State cipher;
    MsgRc4Init(&cipher, sizeof(key), key);
    std::vector<u8> out(plain.size());
    MsgRc4Crypt(&cipher, (u32)plain.size(), plain.data(), out.data());
    return out;
}

void Setup() {
    static bool done = [] {
        PropContextSet(PropContextCreate(0));
        MsgGameTablesRegister();
        return true;
    }();
    (void)done;
}

u64 s_counted;
u32 CountOnly(const void *, void *) {
    ++s_counted;
    return 1;
}

// Empties the collections as the closing messages would.
void EmptyCollections() {
    CharCliContext *ctx = CharCliGetContext();
    CharMsgAccumEmpty(&ctx->chatTextAccum);
    CharMsgAccumEmpty(&ctx->dialogTextAccum);
    CharMsgAccumEmpty(&ctx->accumIntList[0]);
    CharMsgAccumEmpty(&ctx->accumIntList[1]);
    CharMsgAccumEmpty(&ctx->scoreValueAccum);
}

void Run(benchmark::State &state, bool handlers) {
    Setup();
    ChCliApiRecvProcs counting = g_chCliApiRecvSeam.Defaults();
    counting.msg0x5c = counting.msg0x7f = counting.msg0x83_0xd6 = counting.msg0xd7_0xf8 = counting.msg0xbe =
        CountOnly;
    if (handlers) {
        CharMsgRegister();
    } else {
        g_chCliApiRecvSeam.Register(&counting);
    }
    const std::vector<u8> stream = Stream();
    u64 messages = 0;
    double heapBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MsgConn *conn = Keyed();
        EmptyCollections();
        size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        for (size_t at = 0; at < stream.size(); at += 4096) {
            u32 bytes = (u32)std::min<size_t>(4096, stream.size() - at);
            MsgConnReceive(conn, stream.data() + at, bytes, nullptr);
            if (handlers && (at / 4096) % 4 == 3) EmptyCollections();
        }
        state.PauseTiming();
        heapBytes += (double)((long long)mallinfo2().uordblks - (long long)before);
        MsgConnDestroy(conn, 0, 0);
        messages += kRounds * kRoundMessages;
        state.ResumeTiming();
    }
    g_chCliApiRecvSeam.Register(nullptr);
    state.counters["messages/s"] = benchmark::Counter((double)messages, benchmark::Counter::kIsRate);
    state.counters["heap_bytes/msg"] = heapBytes / (double)messages;
}

void BM_DecodeOnly(benchmark::State &state) {
    Run(state, false);
}
BENCHMARK(BM_DecodeOnly);

void BM_DecodeIntoCharacterHandlers(benchmark::State &state) {
    Run(state, true);
}
BENCHMARK(BM_DecodeIntoCharacterHandlers);

} // namespace

BENCHMARK_MAIN();
