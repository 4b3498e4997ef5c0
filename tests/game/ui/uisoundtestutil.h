// The interface's tests see what it asks the sound system to play: the sound system started on the mute
// device, with a data cache that hands each request's archive file id and flags to the test.
#pragma once

#include "base/rtl/file.h"
#include "engine/sound/sndhooks.h"
#include "engine/sound/sndmain.h"

class UiSoundRecorder {
public:
    using PlayProc = void (*)(u32 fileId, u32 flags);

    // Starts the sound system; every play request reaches proc.
    void Start(PlayProc proc) {
        s_proc = proc;
        m_cache = g_sndCacheSeam.Defaults();
        m_cache.play = Play;
        g_sndCacheSeam.Register(&m_cache);
        SndSetDevicePreference(SND_DEVICE_MUTE);
        SndInitialize(1);
    }
    // Stops it and puts the cache and the device preference back.
    void Stop() {
        SndShutdown();
        SndSetDevicePreference(SND_DEVICE_AUTO);
        g_sndCacheSeam.Register(nullptr);
        s_proc = nullptr;
    }

private:
    static void Play(const wchar *name, CSoundHandle *, u32 flags, const SndPlayInfo &) {
        if (s_proc) s_proc(ExtractArchiveFileId(name, nullptr), flags & ~SND_FLAG_NO_HANDLE_REQUEST);
    }

    static inline PlayProc s_proc = nullptr;
    SndCacheProcs m_cache{};
};
