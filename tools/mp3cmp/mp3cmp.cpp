// Compares the program's MP3 decoder with the mpg123 program on one file, for developers:
//
//   mp3cmp [--portable] FILE
//     Decodes FILE frame by frame (with --portable on the portable kernels) and runs
//     "mpg123 --no-gapless -s -e s16 FILE" for the reference PCM, then prints the frames and the bytes of
//     each, the reference's length, and the peak and RMS difference of the samples both have (16-bit
//     units). Exit status 0 when both have the same length, 1 when not, 2 on a usage or start error.
#include "base/rtl/cpu.h"
#include "engine/sound/mp3/mp3.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

bool ReadFile(const char *path, std::vector<unsigned char> *data) {
    FILE *file = fopen(path, "rb");
    if (!file) return false;
    unsigned char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) data->insert(data->end(), buffer, buffer + n);
    fclose(file);
    return true;
}

// The mpg123 program's 16-bit output, started without a shell so that the file name stays one argument.
bool Reference(const char *path, std::vector<i16> *pcm) {
    int pipeFds[2];
    if (pipe(pipeFds)) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
    char *argv[] = {(char *)"mpg123", (char *)"--no-gapless", (char *)"-q", (char *)"-s",
                    (char *)"-e",     (char *)"s16",          (char *)path, nullptr};
    pid_t pid;
    const int spawned = posix_spawnp(&pid, "mpg123", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned) {
        close(pipeFds[0]);
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status)) return false;
    pcm->resize(bytes.size() / 2);
    memcpy(pcm->data(), bytes.data(), pcm->size() * 2);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    int arg = 1;
    if (arg < argc && !strcmp(argv[arg], "--portable")) {
        CpuForcePortable(true);
        ++arg;
    }
    if (arg + 1 != argc) {
        fprintf(stderr, "usage: mp3cmp [--portable] FILE\n");
        return 2;
    }
    const char *path = argv[arg];
    std::vector<unsigned char> data;
    if (!ReadFile(path, &data)) {
        fprintf(stderr, "mp3cmp: cannot read %s\n", path);
        return 2;
    }
    Mp3Startup();
    static Mp3Decoder decoder;
    Mp3WaveFormat format;
    if (!Mp3Open(&decoder, data.data(), (u32)data.size(), &format)) {
        printf("%s: no frame in the first %u bytes\n", path, MP3_SEARCH_BYTES);
        return 1;
    }
    std::vector<i16> ours;
    u32 frames = 0, empty = 0, sizes[2] = {0, 0};
    for (;;) {
        u8 buffer[MP3_MAX_FRAME_PCM_BYTES];
        u8 *at = buffer;
        u32 left = sizeof(buffer);
        if (Mp3Decode(&decoder, &at, &left) != MP3_DECODE_FRAME) break;
        const u32 written = (u32)(at - buffer);
        ++frames;
        if (!written) ++empty;
        if (written && !sizes[0]) sizes[0] = written;
        if (written && written != sizes[0]) sizes[1] = written;
        ours.insert(ours.end(), (const i16 *)buffer, (const i16 *)at);
    }
    std::vector<i16> reference;
    if (!Reference(path, &reference)) {
        fprintf(stderr, "mp3cmp: mpg123 could not decode %s\n", path);
        return 2;
    }
    const size_t common = ours.size() < reference.size() ? ours.size() : reference.size();
    int peak = 0;
    double sum = 0;
    for (size_t i = 0; i < common; ++i) {
        const int d = ours[i] - reference[i];
        peak = d < 0 ? (-d > peak ? -d : peak) : (d > peak ? d : peak);
        sum += (double)d * d;
    }
    printf("%s: %u Hz, %u channel%s, %u frames of %u bytes", path, format.samplesPerSec, format.channels,
           format.channels == 1 ? "" : "s", frames, sizes[0]);
    if (sizes[1]) printf(" (and of %u)", sizes[1]);
    if (empty) printf(", %u without PCM", empty);
    printf("\n  ours %zu bytes, mpg123 %zu bytes; peak difference %d, RMS %.3f (16-bit units)\n",
           ours.size() * 2, reference.size() * 2, peak, common ? std::sqrt(sum / (double)common) : 0.0);
    return ours.size() == reference.size() ? 0 : 1;
}
