// Tells what the sound system makes of its content and its devices, for developers:
//
//   sndplay [--device KIND] [--content FOLDER] --categories
//     Starts the sound system on a device and prints the categories of the content's category init file
//     (archive file 175192 in FOLDER, the build's content folder by default): name, id, sound type, 3-D
//     mode, voices (minimum..maximum and the limit now), volume and reverb send in millibels, solo and mute.
//   sndplay [--device KIND] [--content FOLDER] --presets
//     The same start, then the reverb presets of the preset init file (archive file 175191), one per line.
//
// KIND is auto, kit, ds, mute or none (the device-choice codes; mute by default). Before anything the
// device that became current is printed with its name, vendor, voices and EAX level.
#include "base/rtl/log.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndreverb.h"
#include "engine/sound/sndutility.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr u32 CATEGORY_FILE_ID = 175192, PRESET_FILE_ID = 175191;

const struct {
    const char *name;
    u32 code;
} s_devices[] = {{"auto", SND_DEVICE_AUTO},
                 {"kit", SND_DEVICE_FMOD},
                 {"ds", SND_DEVICE_DSOUND},
                 {"mute", SND_DEVICE_MUTE},
                 {"none", SND_DEVICE_NONE}};

const char *DeviceName(u32 code) {
    for (const auto &device : s_devices)
        if (device.code == code) return device.name;
    return "?";
}

int Usage() {
    fprintf(stderr,
            "usage: sndplay [--device auto|kit|ds|mute|none] [--content FOLDER] --categories|--presets\n");
    return 2;
}

std::u16string Widen(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

// Log lines of the sound system go to standard error, so that a file it cannot read is told.
void LogToStderr(u32 severity, const wchar *text) {
    if ((severity & 0xFF) < 1) return;
    std::string narrow;
    for (const wchar *c = text; *c; ++c) narrow += *c < 0x80 ? (char)*c : '?';
    fprintf(stderr, "%s\n", narrow.c_str());
}

void PrintCategories() {
    printf("%-8s %-10s %4s %4s %9s %5s %7s %7s %s\n", "category", "id", "type", "3-D", "voices", "limit",
           "volume", "effects", "");
    for (CSndCategory *category = SndFirstCategory(); category; category = SndNextCategory(category)) {
        printf("%-8s 0x%08x %4u %4u %4d..%-3d %5d %7d %7d%s%s\n", category->GetName(), category->m_id,
               category->GetSoundType(), category->Get3dMode(), category->m_minSounds, category->m_maxSounds,
               category->GetLimit(), category->GetVolume(), category->GetEffects(),
               category->GetSolo() ? " solo" : "", category->GetMute() ? " mute" : "");
    }
}

void PrintPresets() {
    for (u32 i = 0; i < SndReverbGetPresetCount(); ++i) {
        const SndReverbProperties &p = SndReverbGetPreset(i);
        printf(
            "%u: room %d hf %d lf %d decay %.2f s (hf %.2f, lf %.2f) reflections %d after %.3f s, reverb %d "
            "after %.3f s, diffusion %.2f, air %.1f\n",
            i, p.room, p.roomHF, p.roomLF, p.decayTime, p.decayHFRatio, p.decayLFRatio, p.reflections,
            p.reflectionsDelay, p.reverb, p.reverbDelay, p.environmentDiffusion, p.airAbsorptionHF);
    }
}

} // namespace

int main(int argc, char **argv) {
    u32 device = SND_DEVICE_MUTE;
    std::string content = TN_SOUND_CONTENT_DIR;
    bool categories = false, presets = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--device") && i + 1 < argc) {
            const char *name = argv[++i];
            bool found = false;
            for (const auto &known : s_devices) {
                if (strcmp(known.name, name)) continue;
                device = known.code;
                found = true;
            }
            if (!found) return Usage();
        } else if (!strcmp(argv[i], "--content") && i + 1 < argc) {
            content = argv[++i];
        } else if (!strcmp(argv[i], "--categories")) {
            categories = true;
        } else if (!strcmp(argv[i], "--presets")) {
            presets = true;
        } else {
            return Usage();
        }
    }
    if (!categories && !presets) return Usage();

    LogSinkAdd(LogToStderr);
    SndLoadCategories(Widen(content + "/" + std::to_string(CATEGORY_FILE_ID)).c_str());
    SndLoadReverbPresets(Widen(content + "/" + std::to_string(PRESET_FILE_ID)).c_str());
    // The sound system as the program runs it: its data cache and decode thread.
    SndCacheRegister();
    DecodeRegister();
    SndSetDevicePreference(device);
    SndInitialize(0);
    SndUpdate();
    SndDevice *current = SndGetDevice();
    printf("device: %s (%s, %s), %u 2-D and %u 3-D hardware voices, EAX %u\n", DeviceName(SndGetDeviceCode()),
           current->GetName(), current->GetVendor(), current->GetHardware2dChannels(),
           current->GetHardware3dChannels(), current->GetEaxLevel());
    if (categories) PrintCategories();
    if (presets) PrintPresets();
    SndShutdown();
    LogSinkRemove(LogToStderr);
    return 0;
}
