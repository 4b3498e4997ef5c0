// libFuzzer target for the chunk-file reader. The first input byte picks the open flags and whether the
// rest is taken as it is or behind a valid signature (so that most inputs reach the chunk scan). Every
// opened file is checked against an independent model of the format: the chunks found, what each read
// gives, and the bytes saved; the saved file must open and save again unchanged. Then a chunk is written
// (in write mode) or refused (in append mode for an existing id) and the result checked again.
#include "base/rtl/riff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

struct Model {
    std::vector<u32> order;                // ids in the order first seen
    std::map<u32, std::pair<u32, u32>> at; // id -> offset and size of its data (the last one wins)
};

u32 Read32(const u8 *p) {
    return p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

void Put32(Bytes *out, u32 value) {
    for (u32 i = 0; i < 4; ++i) out->push_back((u8)(value >> (8 * i)));
}

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "chunk file mismatch: %s\n", what);
    abort();
}

Model Scan(const Bytes &data) {
    Model model;
    size_t at = RIFF_HEADER_BYTES;
    while (data.size() - at >= 8) {
        u32 id = Read32(&data[at]);
        u32 size = Read32(&data[at + 4]);
        if (size > data.size() - at - 8) break;
        if (size) {
            if (!model.at.count(id)) model.order.push_back(id);
            model.at[id] = {(u32)(at + 8), size};
        }
        at += 8 + (size_t)size;
    }
    return model;
}

Bytes Serialize(const Bytes &data, const Model &model) {
    Bytes out(data.begin(), data.begin() + RIFF_HEADER_BYTES);
    for (u32 id : model.order) {
        auto [offset, size] = model.at.at(id);
        Put32(&out, id);
        Put32(&out, size);
        out.insert(out.end(), data.begin() + offset, data.begin() + offset + size);
    }
    return out;
}

Bytes Save(HRiff riff) {
    TArray<u8> out;
    RiffSave(riff, &out);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

void CheckChunks(HRiff riff, const Bytes &data, const Model &model) {
    for (u32 id : model.order) {
        u32 bytes = 0;
        auto *chunk = (const u8 *)RiffChunkReadLock(riff, id, &bytes);
        auto [offset, size] = model.at.at(id);
        if (!chunk || bytes != size || memcmp(chunk, data.data() + offset, size)) Fail("chunk data");
        RiffChunkReadUnlock(riff, id);
    }
}

void CheckSaveReopens(const Bytes &saved) {
    HRiff again = RiffOpen(0, (u32)saved.size(), saved.data());
    if (!again) Fail("saved file does not open");
    if (Save(again) != saved) Fail("second save differs");
    HandleClose(again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *input, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    u8 mode = input[0];
    Bytes data;
    if (mode & 8) data = {'f', 'f', 'v', 'k'};
    data.insert(data.end(), input + 1, input + size);

    u32 flags = mode & (RIFF_OPEN_IN_PLACE | RIFF_CREATE_WRITE | RIFF_CREATE_APPEND);
    bool valid =
        data.size() >= RIFF_HEADER_BYTES && Read32(data.data()) == RIFF_SIGNATURE && data[4] < RIFF_TYPES;
    u32 type = RiffGetType((u32)data.size(), data.data());
    if (type != (valid ? data[4] : 0u)) Fail("RiffGetType");
    if (data.empty()) return 0;
    HRiff riff = RiffOpen(flags, (u32)data.size(), data.data());
    if (!valid) {
        if (riff) Fail("bad header opened");
        return 0;
    }
    if (!riff) Fail("good header refused");

    Model model = Scan(data);
    CheckChunks(riff, data, model);
    Bytes expected = Serialize(data, model);
    if (Save(riff) != expected) Fail("saved bytes");
    CheckSaveReopens(expected);

    // One write: the id and contents come from the input's tail.
    if (flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)) {
        u32 id = data.size() >= 9 ? Read32(&data[data.size() - 4]) : 0;
        if (!model.order.empty() && (mode & 16)) id = model.order[mode % model.order.size()];
        TArray<u8> *buffer = RiffChunkWriteLock(riff, id);
        bool exists = model.at.count(id) != 0;
        bool refused = exists && (flags & RIFF_CREATE_APPEND);
        if (refused != !buffer) Fail("write lock");
        if (buffer) {
            u32 bytes = (mode >> 5) * 3;
            for (u32 i = 0; i < bytes; ++i) buffer->Add((u8)(i + id));
            RiffChunkWriteUnlock(riff, id);
            Bytes saved = Save(riff);
            CheckSaveReopens(saved);
            HRiff reread = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)saved.size(), saved.data());
            u32 got = 0;
            const void *chunk = RiffChunkReadLock(reread, id, &got);
            if (bytes ? !chunk || got != bytes : chunk != nullptr) Fail("written chunk");
            if (chunk) RiffChunkReadUnlock(reread, id);
            HandleClose(reread);
        }
    }
    HandleClose(riff);
    return 0;
}
