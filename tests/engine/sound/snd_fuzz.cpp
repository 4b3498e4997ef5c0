// libFuzzer target for the sound system's configuration files and what follows them: a category file and a
// reverb preset file made of the input (tokens heavy in the files' keys), then a run of requests and frame
// steps on the mute device or a recording device, through the stand-in data cache: plays of mono, stereo,
// waiting, missing and scripted sounds, positional and looping ones with envelopes, listener moves, volumes,
// fades, detail levels, options that re-start the device, handle operations and stops. Every run must end in
// a clean shutdown: no voice left on the device, no playing count below zero.
#include "engine/sound/snddevice.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndreverb.h"
#include "engine/sound/sndsound.h"
#include "engine/sound/sndutility.h"
#include "tests/engine/sound/sndfake.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The input is read front to back by one Reader: device limits first, then two generated texts
// parsed as profiles, then the start options, then operations until the bytes or the limit of 400
// run out. Operations act on the running sound system and share a list of kept handles, so later
// ones can reach sounds started earlier. Playing counts are checked after each operation, and live
// voices after the shutdown. Device, caches, options and listener outlive a call, so each run sets
// up or puts back what it changes.
extern u32 g_sndFuzzClock;

namespace {

// The single characters could also come from raw input bytes; listing them here raises their
// share. The numbers sit at the limits of a signed 32-bit integer or are not plain integers at
// all.
const char16_t *const s_categoryTokens[] = {
    u"[",          u"]",          u"=",           u"\n",        u"-",         u",",
    u"Volume",     u"Effects",    u"MinSounds",   u"MaxSounds", u"SoundType", u"3DMode",
    u"Solo",       u"Mute",       u"default",     u"music",     u"fires",     u"toolongname",
    u"2147483647", u"0x7fffffff", u"-2147483648", u"1e9",       u"nan"};
const char16_t *const s_presetTokens[] = {u"[",
                                          u"]",
                                          u"=",
                                          u"\n",
                                          u"-",
                                          u",",
                                          u".",
                                          u"RoomEffect",
                                          u"RoomEffectHF",
                                          u"DecayTime",
                                          u"ReflectionsPan",
                                          u"EchoTime",
                                          u"Reverb",
                                          u"ReverbPan",
                                          u"AirAbsorptionHF",
                                          u"EnvironmentDiffusion",
                                          u"nan",
                                          u"inf",
                                          u"1e30",
                                          u"-2147483648",
                                          u"cave"};

// Reading past the end gives zeros instead of failing, so an operation that starts on the last
// byte still finishes with zero arguments. Loops must test More themselves, since a read never
// reports the end.
struct Reader {
    const u8 *data;
    size_t size;
    size_t at = 0;

    bool More() const { return at < size; }
    u8 Byte() { return at < size ? data[at++] : 0; }
    u16 Word() { return (u16)(Byte() | Byte() << 8); }
    u32 Dword() { return Word() | (u32)Word() << 16; }
    // Covers -262144 to 262136 in steps of 8; callers multiply x and y by another 32, which
    // reaches about 8.4 million either way.
    float Coord() { return (float)(i16)Word() * 8.0f; }
    // Both ends are reachable: byte 0 gives 0 and byte 255 gives exactly 1.
    float Unit() { return Byte() / 255.0f; }
};

// The length counts input bytes, not characters, as one byte may add a whole token. Bytes below
// 0x80 stand for themselves; the others pick a token by remainder: with the 23 category tokens,
// 0x80 is 128 % 23 = 13, "Mute".
template <size_t N> std::u16string Text(Reader *r, u32 length, const char16_t *const (&tokens)[N]) {
    std::u16string text;
    for (u32 i = 0; i < length && r->More(); ++i) {
        const u8 b = r->Byte();
        if (b >= 0x80)
            text += tokens[b % N];
        else
            text += (char16_t)b;
    }
    return text;
}

// The caller owns the returned handle and closes it. The size goes along with the pointer because
// a zero byte of the input becomes a zero character inside the text.
HProfile Profile(const std::u16string &text) {
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, text.c_str(), (u32)text.size());
    return profile;
}

// Aborting is what makes libFuzzer report the input as a failure and keep it.
[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "sound fuzz: %s\n", what);
    abort();
}

const char16_t *const s_names[] = {u"mono", u"stereo", u"waiting", u"missing", u"zone"};

// Flags a caller may pass with a file request (the no-handle bit is chosen apart: never with looping).
constexpr u32 REQUEST_FLAGS = 0x003FFFFF & ~SND_FLAG_NO_HANDLE;

void CheckCategories() {
    for (CSndCategory *category = SndFirstCategory(); category; category = SndNextCategory(category))
        if (category->GetNumPlaying() < 0) Fail("a playing count below zero");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *input, size_t size) {
    static SndTestDevice s_device;
    Reader r{input, size};
    s_device.Reset();
    // The device is static and the option operation may have left this set at the end of the
    // previous input.
    s_device.m_failed = 0;
    s_device.m_hardware2d = r.Byte() & 0x3F;
    s_device.m_hardware3d = r.Byte() & 0x3F;
    s_device.m_eaxLevel = r.Byte() % 6;
    SndFakeCacheRegister();
    SndFakeSetFile(u"stereo", 2, 176400);
    SndFakeSetPending(u"waiting");
    SndFakeSetMissing(u"missing");
    SndFakeSetScript(u"zone");
    SndFakeScriptsRegister({(i32)(i8)r.Byte(), (i32)(i8)r.Byte(), 0, 1, 2});
    SndTestDeviceRegister(&s_device);

    // At most 1023 bytes go to each text, so a long input still has bytes left for the operations.
    HProfile categories = Profile(Text(&r, r.Word() % 1024, s_categoryTokens));
    SndSetNoCategoryFile(false);
    SndReadCategories(categories);
    HandleClose(categories);
    HProfile presets = Profile(Text(&r, r.Word() % 1024, s_presetTokens));
    SndReadReverbPresets(presets);
    HandleClose(presets);

    const u8 options = r.Byte();
    SndSetHardware3d(options & 1);
    SndSetOptimizeStereo(options & 2);
    SndSetEaxEnabled(options & 4);
    // The mute device's start makes its 4.4 MB scratch buffer, most of an input's time: one input in eight.
    SndSetDevicePreference((options & 0x38) == 0x38 ? SND_DEVICE_MUTE : SND_DEVICE_FMOD);
    SndInitialize(1);
    // A separate bit from the one used before the start, so the setting can change on a running
    // system: 0x40 alone starts with it off and then turns it on, 0x04 alone does the reverse.
    SndSetEaxEnabled(options & 0x40);

    std::vector<HSound> handles;
    // Every operation takes at least its own byte, so the loop ends with the input; the limit
    // bounds the time of long ones.
    for (u32 ops = 0; r.More() && ops < 400; ++ops) {
        const u8 op = r.Byte();
        switch (op % 12) {
        case 0:
        case 1: { // a request
            SndPlayInfo info;
            info.flags = r.Dword() & REQUEST_FLAGS;
            // The type field is folded below SND_NUM_TYPES and the other flag bits stay as drawn.
            info.flags = (info.flags & ~SND_TYPE_MASK) | (info.flags & SND_TYPE_MASK) % SND_NUM_TYPES;
            // The byte is read before the looping test, so it is consumed for looping requests
            // too. A looping sound keeps its handle, through which it can be stopped on its own.
            if ((r.Byte() & 1) && !(info.flags & SND_FLAG_LOOPING)) info.flags |= SND_FLAG_NO_HANDLE;
            info.position = {r.Coord() * 32, r.Coord() * 32, r.Coord()};
            info.distance = r.Byte();
            info.loopTime = r.Word();
            info.pan = r.Unit() * 2 - 1;
            info.pitch = r.Unit() * 2;
            info.volumeEnvelopeLevel = -(i32)(r.Word() % 10001);
            // "fires" is also a token of the category text, so the id may or may not match a
            // category that was read.
            info.category = r.Byte() & 1 ? SND_CATEGORY_DEFAULT_ID : SndMakeCategoryId("fires");
            if (info.flags & SND_FLAG_VOLUME_ENVELOPE) {
                info.volumeEnvelope.AddKey(0, 0);
                // The drawn second argument can be 0, the same as in the first key, so envelopes
                // with two coinciding keys occur as well.
                info.volumeEnvelope.AddKey(-(i32)(r.Word() % 10001), r.Word());
            }
            if (info.flags & SND_FLAG_PITCH_ENVELOPE) info.pitchEnvelope.AddKey(r.Unit() * 2, 0);
            if (info.flags & SND_FLAG_PAN_ENVELOPE) {
                info.panEnvelope.AddKey(-1, 0);
                info.panEnvelope.AddKey(r.Unit() * 2 - 1, r.Word());
            }
            HSound handle = SndPlayFile(s_names[r.Byte() % 5], info);
            // Up to 64 handles are kept; beyond that a new one is closed at once, while its sound
            // may still be playing, so that none leaks.
            if (handle && handles.size() < 64)
                handles.push_back(handle);
            else if (handle)
                HandleClose(handle);
            break;
        }
        case 2: // a frame step
            // Advances by 0 to 1199, and nowhere else in the run. The clock is not set back
            // between inputs.
            g_sndFuzzClock += r.Word() % 1200;
            // Hands the listener its own position and facing again, a call that changes nothing.
            if (r.Byte() & 1) SndSetListener(SndGetListener().position, SndGetListener().facing);
            SndUpdate();
            break;
        case 3: {
            const MathVec3 position = {r.Coord() * 32, r.Coord() * 32, r.Coord()};
            // The facing is not normalised but is never the zero vector: no byte gives exactly
            // 0.5, the nearest being 127 / 255 = 0.498, so each component stays off zero.
            const MathVec3 facing = {r.Unit() - 0.5f, r.Unit() - 0.5f, r.Unit() - 0.5f};
            SndSetListener(position, facing);
            break;
        }
        case 4: {
            const u8 which = r.Byte();
            const u32 type = which % SND_NUM_TYPES;
            const float scale = r.Unit();
            // The fade bit is tested first, so a byte with both bits set, such as 0x30, fades.
            // Type volumes go up to 1.5, beyond full volume.
            if (which & 0x10)
                SndFadeTypeVolume(type, scale, r.Word());
            else if (which & 0x20)
                SndSetMasterVolume(scale);
            else
                SndSetTypeVolume(type, scale * 1.5f);
            break;
        }
        case 5: SndSetDetailLevel((i8)r.Byte()); break;
        case 6: { // an option that may re-start the device
            const u8 which = r.Byte();
            // The remainder picks the option and bit 3 its new value: 1 and 8 both pick the stereo
            // option, 1 turning it off and 8 turning it on. The last arm changes the test device
            // instead of an option.
            switch (which % 7) {
            case 0: SndSetHardware3d(which & 8); break;
            case 1: SndSetOptimizeStereo(which & 8); break;
            case 2: SndSetEaxEnabled(which & 8); break;
            case 3: SndSetAppActive(which & 8); break;
            case 4: SndSetGlobalFocus(which & 8); break;
            case 5: SndResetOptions(); break;
            default: s_device.m_failed = which & 8; break;
            }
            break;
        }
        case 7: { // an operation on a handle
            // Must come before the remainder below, which would divide by zero on an empty list.
            if (handles.empty()) break;
            const u8 which = r.Byte();
            const size_t index = r.Byte() % handles.size();
            HSound handle = handles[index];
            switch (which % 7) {
            // The handle stays in the list after a stop, so later operations also meet sounds that
            // are stopping or have ended.
            case 0: SndStop(handle, r.Word() % 2000); break;
            case 1: SndDetach(handle); break;
            case 2: SndSetVolume(handle, r.Unit()); break;
            case 3: SndSetPosition(handle, {r.Coord() * 32, r.Coord() * 32, r.Coord()}); break;
            case 4: SndGetLevel(handle); break;
            case 5: SndSetScriptVariable(handle, r.Dword(), (i32)r.Dword()); break;
            default:
                HandleClose(handle);
                // The last handle fills the gap, as order does not matter here. A closed handle
                // must leave the list, or the clean-up after the loop would close it a second
                // time.
                handles[index] = handles.back();
                handles.pop_back();
                break;
            }
            break;
        }
        case 8: SndStopAll(r.Word() % 2000); break;
        case 9: SndOcclusionFade(r.Unit(), r.Word()); break;
        // The last argument runs from 1 to 65536 and is never zero.
        case 10: SndSetRolloff(r.Unit() * 10, r.Unit(), r.Unit() * 200, 1 + r.Word()); break;
        default: {
            // A random 32-bit key would hardly ever hit the music state, so half the draws name it
            // outright.
            const u32 key = r.Byte() & 1 ? SND_VAR_MUSIC_STATE : r.Dword();
            SndSetGlobalVariable(key, (i32)r.Dword());
            SndGetStatistic(r.Byte() % 6);
            break;
        }
        }
        // Checking here rather than once at the end ties a bad count to the operation that caused
        // it.
        CheckCategories();
    }

    SndShutdown();
    // Closed only after the shutdown, so handles that outlive the sound system are exercised in
    // every run that kept one.
    for (HSound handle : handles) HandleClose(handle);
    if (s_device.m_liveVoices) Fail("voices left on the device after the shutdown");
    // libFuzzer runs many inputs in one process, so settings are put back; otherwise a failure
    // could depend on the inputs before it.
    SndResetOptions();
    SndSetMasterVolume(1);
    SndSetAppActive(1);
    // Going by way of a distant point makes the next call a move of a million units, wherever the
    // run left the listener.
    SndSetListener({1.0e6f, 0, 0}, {0, 1, 0});
    SndSetListener({0, 0, 0}, {0, 1, 0});
    for (u32 type = 0; type < SND_NUM_TYPES; ++type) SndSetTypeVolume(type, 0.8f);
    SndFakeScriptsUnregister();
    SndFakeCacheUnregister();
    // Comes last because the shutdown and the voice check above still need the device.
    SndTestDeviceRegister(nullptr);
    return 0;
}
