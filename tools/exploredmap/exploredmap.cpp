// exploredmap: turns a recorded stream of the explored map's messages into a picture.
//
//   exploredmap STREAM OUT.pgm
//
// STREAM holds receive records one after another, as the character channel's handlers take them: the start
// {138, width, height, byte size} (four 32-bit words) and the chunks {137, word count, 64 words}. The client's
// own handlers collect and decode them; the explored cells are written white, the others black, one byte per
// cell (binary PGM, the first row at the top).
#include "base/rtl/prop.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chcliquest.h"
#include "net/msg/msggamerecv.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr u32 START_WORDS = 4, CHUNK_WORDS = 2 + 64;

int Usage() {
    fprintf(stderr, "usage: exploredmap STREAM OUT.pgm\n");
    return 2;
}

bool ReadFile(const char *path, std::vector<u8> *bytes) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    u8 buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), f)) > 0;) bytes->insert(bytes->end(), buffer, buffer + n);
    fclose(f);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) return Usage();
    std::vector<u8> stream;
    if (!ReadFile(argv[1], &stream)) {
        fprintf(stderr, "exploredmap: cannot read %s\n", argv[1]);
        return 1;
    }
    PropContext *context = PropContextCreate(0);
    PropContextSet(context);
    CharMsgRegister();
    const ChCliApiRecvProcs *procs = g_chCliApiRecvSeam.Get();
    for (size_t at = 0; at + 4 <= stream.size();) {
        u32 id;
        memcpy(&id, stream.data() + at, 4);
        const u32 words = id == 138 ? START_WORDS : id == 137 ? CHUNK_WORDS : 0;
        if (!words || at + words * 4 > stream.size()) {
            fprintf(stderr, "exploredmap: record %u at byte %zu is not a whole start or chunk\n", id, at);
            return 1;
        }
        std::vector<u32> record(words);
        memcpy(record.data(), stream.data() + at, words * 4);
        if (id == 137 && record[1] > 64) {
            fprintf(stderr, "exploredmap: chunk at byte %zu holds %u words\n", at, record[1]);
            return 1;
        }
        (id == 138 ? procs->msg0x8a : procs->msg0x89)(record.data(), nullptr);
        at += words * 4;
    }
    const u32 width = CharCliMapGetDims()[0], height = CharCliMapGetDims()[1];
    const TArray<u32> &bits = *CharCliMapGetBits();
    if (!width || bits.Count() != (u64)width * height / 32) {
        fprintf(stderr, "exploredmap: the stream built no explored map\n");
        return 1;
    }
    FILE *out = fopen(argv[2], "wb");
    if (!out) {
        fprintf(stderr, "exploredmap: cannot write %s\n", argv[2]);
        return 1;
    }
    fprintf(out, "P5\n%u %u\n255\n", width, height);
    std::vector<u8> row(width);
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            u64 i = x + (u64)y * width;
            row[x] = (bits[(u32)(i / 32)] >> (i % 32) & 1) ? 255 : 0;
        }
        fwrite(row.data(), 1, width, out);
    }
    fclose(out);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    printf("%u x %u cells\n", width, height);
    return 0;
}
