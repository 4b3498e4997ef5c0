// The output choice and the WAV file road.
#include "platform/soundout/psointernal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Turns the output text into a PsoOutput record and sends later writes to the WAV functions here
// or to the ALSA ones, by the record's kind. PsoOpen creates the record and PsoClose frees it. In
// between, PsoWrite advances the written frame count, which also tells the WAV code where its next
// block goes. A failed write sets dead, and later writes to that output then return false at once.
constexpr u32 WAV_HEADER_BYTES = 44;

void PutU16(u8 *p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}
void PutU32(u8 *p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = (u8)(v >> (8 * i));
}

// Loops because pwrite may write less than asked or be interrupted. A zero return counts as
// failure, so the loop cannot spin.
bool WriteAll(int fd, const void *data, size_t bytes, off_t at) {
    const u8 *p = (const u8 *)data;
    while (bytes) {
        const ssize_t n = pwrite(fd, p, bytes, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= (size_t)n;
        at += n;
    }
    return true;
}

// The RIFF header of 16-bit stereo PCM at rate holding dataBytes (sizes saturate at 4 GiB).
void MakeHeader(u8 *h, u32 rate, u64 dataBytes) {
    // The RIFF size field holds 36 + data, so the cap keeps that sum within 32 bits: the largest
    // data size gives exactly 0xFFFFFFFF.
    const u32 data = dataBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : (u32)dataBytes;
    memcpy(h, "RIFF", 4);
    PutU32(h + 4, 36 + data);
    memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, 2);
    PutU32(h + 24, rate);
    // A frame is two 16-bit samples, 4 bytes, so 44100 Hz gives 176400 bytes a second.
    PutU32(h + 28, rate * 4);
    PutU16(h + 32, 4);
    PutU16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    PutU32(h + 40, data);
}

bool WavOpen(PsoOutput *output, const char *path, char *error, u32 chars) {
    output->fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output->fd < 0) {
        snprintf(error, chars, "cannot create %s: %s", path, strerror(errno));
        return false;
    }
    u8 header[WAV_HEADER_BYTES];
    MakeHeader(header, output->rate, 0);
    if (!WriteAll(output->fd, header, sizeof(header), 0)) {
        snprintf(error, chars, "cannot write %s", path);
        close(output->fd);
        return false;
    }
    output->kind = PSO_KIND_WAV;
    snprintf(output->name, sizeof(output->name), "%s", path);
    return true;
}

bool WavWrite(PsoOutput *output, const i16 *frames, u32 count) {
    u8 buffer[4096];
    // With 1000 frames already written, the next block starts at byte 44 + 4000 = 4044.
    const u64 start = WAV_HEADER_BYTES + output->written * 4;
    u64 done = 0;
    // Little-endian samples whatever the machine's order.
    while (done < count) {
        const u32 n = (u32)std::min<u64>(count - done, sizeof(buffer) / 4);
        for (u32 i = 0; i < n * 2; ++i) PutU16(buffer + 2 * i, (u16)frames[done * 2 + i]);
        if (!WriteAll(output->fd, buffer, n * 4, (off_t)(start + done * 4))) return false;
        done += n;
    }
    u8 header[WAV_HEADER_BYTES];
    // The header is rewritten after the samples, so its sizes do not count data that failed to
    // reach the file. PsoWrite adds count to written later, hence the sum here.
    MakeHeader(header, output->rate, (output->written + count) * 4);
    return WriteAll(output->fd, header, sizeof(header), 0);
}

} // namespace

PsoOutput *PsoOpen(const char *spec, u32 rate, u32 periodFrames, u32 periods, char *error, u32 chars) {
    if (chars) error[0] = 0;
    PsoOutput *output = new PsoOutput;
    output->rate = rate;
    output->periodFrames = periodFrames;
    output->periods = periods;
    bool opened = false;
    // A bare "wav:" or "alsa:" names nothing and ends in the unknown-output error.
    if (!strncmp(spec, "wav:", 4) && spec[4]) {
        opened = WavOpen(output, spec + 4, error, chars);
    } else if (!strcmp(spec, "alsa")) {
        opened = PsoAlsaOpen(output, "default", error, chars);
    } else if (!strncmp(spec, "alsa:", 5) && spec[5]) {
        opened = PsoAlsaOpen(output, spec + 5, error, chars);
    } else if (!strcmp(spec, "null")) {
        opened = PsoAlsaOpen(output, "null", error, chars);
    } else {
        snprintf(error, chars, "unknown sound output \"%s\"", spec);
    }
    if (!opened) {
        // The open functions close their own handle when they fail, so just the record is left to
        // free.
        delete output;
        return nullptr;
    }
    return output;
}

u32 PsoGetKind(const PsoOutput *output) {
    return output->kind;
}

const char *PsoGetName(const PsoOutput *output) {
    return output->name;
}

namespace {
std::atomic<bool> s_failWrites{false};
} // namespace

void PsoTestFailWrites(bool fail) {
    s_failWrites = fail;
}

bool PsoWrite(PsoOutput *output, const i16 *frames, u32 count) {
    // An output written to while the flag is on stays dead after the flag goes off.
    if (s_failWrites) output->dead = true;
    if (output->dead) return false;
    if (!count) return true;
    const bool ok =
        output->kind == PSO_KIND_WAV ? WavWrite(output, frames, count) : PsoAlsaWrite(output, frames, count);
    if (!ok) {
        output->dead = true;
        return false;
    }
    output->written += count;
    return true;
}

u64 PsoGetFramesWritten(const PsoOutput *output) {
    return output->written;
}

void PsoClose(PsoOutput *output) {
    if (!output) return;
    if (output->kind == PSO_KIND_WAV) {
        close(output->fd);
    } else {
        PsoAlsaClose(output);
    }
    delete output;
}
