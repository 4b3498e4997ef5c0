// libmpg123 as the reference the MP3 decoder's tests and benchmark compare with, through its public
// interface only: the bytes of a file fed whole, decoded frame by frame to floats (gapless trimming off),
// each frame rounded to 16-bit values here.
#pragma once

#include <mpg123.h>

#include <cmath>
#include <cstdint>
#include <vector>

struct Mp3ReferenceFrame {
    std::vector<int16_t> pcm;
};

// Every frame libmpg123 decodes from the bytes; false when it cannot start.
inline bool Mp3ReferenceDecode(const void *data, size_t bytes, std::vector<Mp3ReferenceFrame> *frames,
                               long *rate = nullptr, int *channels = nullptr) {
    static const bool s_initialised = mpg123_init() == MPG123_OK;
    if (!s_initialised) return false;
    int error = 0;
    mpg123_handle *handle = mpg123_new(nullptr, &error);
    if (!handle) return false;
    mpg123_param(handle, MPG123_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0);
    bool ok = mpg123_open_feed(handle) == MPG123_OK &&
              mpg123_feed(handle, (const unsigned char *)data, bytes) == MPG123_OK;
    long frameRate = 0;
    int frameChannels = 0, encoding = 0;
    while (ok) {
        off_t number = 0;
        unsigned char *audio = nullptr;
        size_t audioBytes = 0;
        const int result = mpg123_decode_frame(handle, &number, &audio, &audioBytes);
        if (result == MPG123_NEW_FORMAT) {
            mpg123_getformat(handle, &frameRate, &frameChannels, &encoding);
            continue;
        }
        if (result != MPG123_OK) break;
        Mp3ReferenceFrame frame;
        const float *samples = (const float *)audio;
        const size_t count = audioBytes / sizeof(float);
        frame.pcm.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const double v = std::nearbyint((double)samples[i] * 32768.0);
            frame.pcm[i] = (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
        frames->push_back(std::move(frame));
    }
    if (rate) *rate = frameRate;
    if (channels) *channels = frameChannels;
    mpg123_delete(handle);
    return ok;
}
