// Makes MP3 test vectors out of others, for tools/sndkit/vectors.sh.
//
//   mp3vec intensity IN OUT
//     Copies IN, setting the intensity-stereo bit of the mode extension on every joint-stereo frame (the
//     encoder never sets it; decoders then take the right channel's scale factors above its last non-zero
//     line as intensity positions). Frames are walked by their headers' lengths from the first sync.
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The length of the Layer III frame whose header starts at p, or 0.
size_t FrameLength(const unsigned char *p) {
    static const unsigned kbps[2][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    static const unsigned rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    const unsigned version = (p[1] >> 3) & 3, layer = (p[1] >> 1) & 3, rate = (p[2] >> 2) & 3,
                   bitrate = p[2] >> 4;
    if (version == 1 || layer != 1 || rate == 3 || bitrate == 0 || bitrate == 15) return 0;
    const unsigned v = version == 3 ? 0 : version == 2 ? 1 : 2;
    return (size_t)kbps[v ? 1 : 0][bitrate] * 1000 * (v ? 72 : 144) / rates[v][rate] + ((p[2] >> 1) & 1);
}

int Intensity(const char *in, const char *out) {
    FILE *file = fopen(in, "rb");
    if (!file) {
        fprintf(stderr, "mp3vec: cannot read %s\n", in);
        return 1;
    }
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) data.insert(data.end(), buffer, buffer + n);
    fclose(file);
    size_t frames = 0, changed = 0;
    for (size_t at = 0; at + 4 <= data.size();) {
        const size_t length = FrameLength(&data[at]);
        if (!length) {
            ++at;
            continue;
        }
        ++frames;
        if ((data[at + 3] >> 6) == 1) {
            data[at + 3] |= 0x10;
            ++changed;
        }
        at += length;
    }
    file = fopen(out, "wb");
    if (!file || fwrite(data.data(), 1, data.size(), file) != data.size() || fclose(file)) {
        fprintf(stderr, "mp3vec: cannot write %s\n", out);
        return 1;
    }
    if (!changed) {
        fprintf(stderr, "mp3vec: %s has no joint-stereo frame among %zu\n", in, frames);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && !strcmp(argv[1], "intensity")) return Intensity(argv[2], argv[3]);
    fprintf(stderr, "usage: mp3vec intensity IN OUT\n");
    return 2;
}
