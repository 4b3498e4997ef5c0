// libFuzzer target of the sound script interpreter: the input is a script file (a chunk file of type 8) or,
// when it is none, the bytecode of one whose file table names a few files (some a script may not play). The
// script runs on a recording device through the stand-in data cache, its runs stepped by the clock it asks
// for, until it finishes or a run limit; then the context is stopped and closed and sound shuts down with no
// voice left. Music tracks are stand-ins here that count their handles.
#include "base/rtl/path.h"
#include "base/rtl/random.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtlos.h"
#include "base/rtl/str.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndscript.h"
#include "tests/engine/sound/sndfake.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern u32 g_sndFuzzClock;

namespace {

class CFakeMusic : public CRefObject {};
i32 s_musicHandles = 0;

void CloseMusic(HandleRec *) {
    --s_musicHandles;
}

// Path splitting and joining with '/' for the script's folder (the operating-system layer is not linked).
void Split(const wchar *path, wchar *drive, wchar *dir, wchar *fname, wchar *ext) {
    const wchar *slash = nullptr, *dot = nullptr;
    for (const wchar *p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') slash = p, dot = nullptr;
        if (*p == '.') dot = p;
    }
    const wchar *name = slash ? slash + 1 : path;
    if (drive) drive[0] = 0;
    if (dir) StrCopy(dir, path, (u32)std::min<size_t>(name - path + 1, PATH_PART_CHARS));
    if (fname)
        StrCopy(fname, name,
                (u32)std::min<size_t>((dot ? dot : name + StrLen(name)) - name + 1, PATH_PART_CHARS));
    if (ext) StrCopy(ext, dot ? dot : u"", PATH_PART_CHARS);
}
void Make(wchar *dst, u32 chars, const wchar *drive, const wchar *dir, const wchar *fname, const wchar *ext) {
    std::u16string out;
    if (drive) out += drive;
    if (dir) out += dir;
    if (!out.empty() && out.back() != '/' && fname && fname[0]) out += u'/';
    if (fname) out += fname;
    if (ext) out += ext;
    StrCopy(dst, out.c_str(), chars);
}

} // namespace

// Music stand-ins: a handle with no track.
HMusic SndMusicCreate(const wchar *, const SndPlayInfo &) {
    ++s_musicHandles;
    return (HMusic)HandleCreate(new CFakeMusic, "HMusic", SND_MUSIC_HANDLE_KEY, CloseMusic, nullptr);
}
void MusicSetVolume(HMusic, float) {}
bool MusicIsActive(HMusic handle) {
    return handle && (g_sndFuzzClock & 0x100);
}
void MusicFadeAll(u32) {}
void MusicStopAll() {}
void MusicSetScriptOperands(i32, i32, i32) {}

// The script generator without the runtime library's other generators.
void CRandom::Seed(u32 seed) {
    m_seed = seed ? seed : 123459876;
    m_state = m_seed;
}
u32 CRandom::Next() {
    m_state = m_state * 1103515245u + 12345u;
    return (m_state >> 1) | 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static RtlOsProcs s_os = [] {
        RtlOsProcs procs = *g_rtlOsSeam.Get();
        procs.pathSplit = Split;
        procs.pathMake = Make;
        return procs;
    }();
    g_rtlOsSeam.Register(&s_os);
    SndFakeCacheRegister();
    SndFakeSetFile(u"/s/a.mp3", 2, 44100 * 4);
    SndFakeSetFile(u"/s/b.mp3", 1, 1000);
    SndFakeSetMissing(u"/s/gone.mp3");
    // A recording device as the kit's: the mute device's start makes a 4.4 MB scratch buffer, which would be
    // most of an input's time.
    static SndTestDevice s_device;
    s_device.Reset();
    SndTestDeviceRegister(&s_device);
    SndSetDevicePreference(SND_DEVICE_FMOD);
    SndInitialize(1);
    HRiff riff =
        RiffGetType((u32)size, data) == SND_SCRIPT_RIFF_TYPE ? RiffOpen(0, (u32)size, data) : nullptr;
    if (!riff) {
        riff = RiffCreate(SND_SCRIPT_RIFF_TYPE);
        static const char16_t names[] = u"a.mp3\0b.mp3\0gone.mp3\0../up.mp3\0/abs.mp3";
        TArray<u8> *table = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_FILES);
        for (char16_t c : names) {
            table->Add((u8)c);
            table->Add((u8)(c >> 8));
        }
        RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_FILES);
        TArray<u8> *code = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_CODE);
        for (size_t i = 0; i < size; ++i) code->Add(data[i]);
        RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_CODE);
    }
    HSndScriptCode code = SndScriptCodeCreate(u"/s/script.snd", riff);
    HandleClose(riff);
    HSndScriptContext context = SndScriptContextCreate(code, {0, 0, 0}, 100.0f, size ? data[0] << 24 : 0);
    for (u32 run = 0; run < 64; ++run) {
        const u32 wait = SndScriptRun(context);
        if (!wait) break;
        if (wait > SND_SCRIPT_WAIT_MAX_MS) abort();
        g_sndFuzzClock += wait;
        SndUpdate();
        SndScriptSetVolume(context, 0.5f);
        SndScriptGetFilterLevel(context);
        SndScriptTakeReverbChanged(context);
    }
    SndScriptStop(context, 100);
    HandleClose(context);
    HandleClose(code);
    SndShutdown();
    SndResetOptions();
    SndFakeCacheUnregister();
    SndTestDeviceRegister(nullptr);
    if (s_musicHandles) abort();
    if (s_device.m_liveVoices) abort(); // voices left on the device after the shutdown
    return 0;
}
