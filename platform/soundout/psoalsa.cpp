// The ALSA road: S16_LE interleaved stereo through the PCM's own plugins (resampled when the card needs it),
// a buffer of the given periods. A write waits for room; an underrun or a suspend is recovered; an error
// recovery cannot clear kills the output. A PCM that never waits (ALSA's null PCM) is paced to the clock, so
// its writer does not spin.
#include "platform/soundout/psointernal.h"

#include <alsa/asoundlib.h>
#include <cstdio>
#include <ctime>

namespace {

u64 NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000000000ull + (u64)ts.tv_nsec;
}

void Pace(PsoOutput *output, u32 count) {
    const u64 now = NowNs();
    if (!output->startNs) output->startNs = now;
    const u64 playedNs = (output->written + count) * 1000000000ull / output->rate;
    const u64 bufferNs = (u64)output->periodFrames * output->periods * 1000000000ull / output->rate;
    const u64 elapsed = now - output->startNs;
    if (playedNs <= elapsed + bufferNs) return;
    const u64 ahead = playedNs - elapsed - bufferNs;
    timespec ts = {(time_t)(ahead / 1000000000ull), (long)(ahead % 1000000000ull)};
    nanosleep(&ts, nullptr);
}

} // namespace

bool PsoHasAlsa() {
    return true;
}

bool PsoAlsaOpen(PsoOutput *output, const char *pcmName, char *error, u32 chars) {
    snd_pcm_t *pcm = nullptr;
    int err = snd_pcm_open(&pcm, pcmName, SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) {
        snprintf(error, chars, "ALSA PCM \"%s\": %s", pcmName, snd_strerror(err));
        return false;
    }
    const u32 latencyUs = (u32)((u64)output->periodFrames * output->periods * 1000000ull / output->rate);
    err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, output->rate, 1,
                             latencyUs);
    if (err < 0) {
        snprintf(error, chars, "ALSA PCM \"%s\" refuses 16-bit stereo at %u Hz: %s", pcmName, output->rate,
                 snd_strerror(err));
        snd_pcm_close(pcm);
        return false;
    }
    output->pcm = pcm;
    output->kind = PSO_KIND_ALSA;
    // The card's name when the PCM sits on one; the PCM's own name otherwise.
    snd_pcm_info_t *info;
    snd_pcm_info_alloca(&info);
    const char *cardName = nullptr;
    char *longName = nullptr;
    if (snd_pcm_info(pcm, info) >= 0) {
        const int card = snd_pcm_info_get_card(info);
        if (card >= 0 && snd_card_get_name(card, &longName) >= 0) cardName = longName;
    }
    snprintf(output->name, sizeof(output->name), "%s", cardName ? cardName : snd_pcm_name(pcm));
    free(longName);
    return true;
}

bool PsoAlsaWrite(PsoOutput *output, const i16 *frames, u32 count) {
    snd_pcm_t *pcm = (snd_pcm_t *)output->pcm;
    u32 done = 0;
    while (done < count) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm, frames + 2 * done, count - done);
        if (n < 0) {
            if (snd_pcm_recover(pcm, (int)n, 1) < 0) return false;
            continue;
        }
        done += (u32)n;
    }
    Pace(output, count);
    return true;
}

void PsoAlsaClose(PsoOutput *output) {
    snd_pcm_t *pcm = (snd_pcm_t *)output->pcm;
    if (!pcm) return;
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
}
