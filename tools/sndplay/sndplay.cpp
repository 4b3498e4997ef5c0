// Tells what the sound system makes of its content and its devices, and plays it, for developers:
//
//   sndplay [--device KIND] [--content FOLDER] --categories
//     Starts the sound system on a device and prints the categories of the content's category init file
//     (archive file 175192 in FOLDER, the build's content folder by default): name, id, sound type, 3-D
//     mode, voices (minimum..maximum and the limit now), volume and reverb send in millibels, solo and mute.
//   sndplay [--device KIND] [--content FOLDER] --presets
//     The same start, then the reverb presets of the preset init file (archive file 175191), one per line.
//   sndplay [--device KIND] [--content FOLDER] [--output SPEC] [--seconds N] [--state S[@MS]]... SOUND
//     Plays SOUND until it ends (at most N seconds, 60 by default): "kit:NAME" names a sound of the kit by
//     the names of FOLDER/sndkit.txt (the kit's files are put into a temporary archive, as the game holds
//     them, so that its scripts find the files they name), anything else is a file path. SPEC is the sound
//     output (alsa, alsa:PCM, null or wav:PATH; TN_SOUND_OUTPUT, else the registry, by default); a WAV
//     output is mixed on a clock of the tool's own, as fast as it goes, and holds the same samples each
//     run. --state sets the music state S at MS milliseconds (at the start without @MS).
//
// KIND is auto, kit, ds, mute or none (the device-choice codes; mute by default, kit when playing). Before
// anything the device that became current is printed with its name, vendor, voices and EAX level.
#include "base/os/exe/exetime.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/sound/mixdev/mixdev.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndreverb.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndutility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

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
            "usage: sndplay [--device auto|kit|ds|mute|none] [--content FOLDER] --categories|--presets\n"
            "       sndplay [--device KIND] [--content FOLDER] [--output alsa[:PCM]|null|wav:PATH] "
            "[--seconds N]\n"
            "               [--state S[@MS]]... kit:NAME|FILE\n");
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

// A music state to set at a time of the play.
struct StateChange {
    u32 atMs;
    i32 state;
};

// The kit's names and file ids (FOLDER/sndkit.txt).
std::map<std::string, u32> ReadKitNames(const std::string &content) {
    std::map<std::string, u32> names;
    std::ifstream in(content + "/sndkit.txt");
    std::string name;
    u32 id;
    while (in >> name >> id) names[name] = id;
    return names;
}

// The kit in a temporary archive, the default one while the tool plays: every file the kit names, stored
// under its id.
struct KitArchive {
    std::string folder;
    HArchive archive = nullptr;

    bool Open(const std::string &content, const std::map<std::string, u32> &names) {
        char temp[] = "/tmp/sndplay-XXXXXX";
        if (!mkdtemp(temp)) return false;
        folder = temp;
        const std::u16string path = Widen(folder + "/kit.dat");
        archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!archive) return false;
        for (const auto &[name, id] : names) {
            std::ifstream in(content + "/" + std::to_string(id), std::ios::binary);
            if (!in) continue; // a kit written without sox and lame has no MP3 files
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
            HFile file = FileOpenInArchive(archive, id, 0, FILE_OPEN_WRITE, nullptr);
            if (!file) return false;
            FileWrite(file, bytes.data(), (u32)bytes.size());
            HandleClose(file);
        }
        ArchiveSetDefault(archive);
        return true;
    }
    ~KitArchive() {
        ArchiveSetDefault(nullptr);
        HandleCloseSafe(archive);
        ExeFileWaitAllClosed();
        if (!folder.empty()) {
            unlink((folder + "/kit.dat").c_str());
            rmdir(folder.c_str());
        }
    }
};

// Plays a sound until it ends or the time is up; the exit code.
int Play(const std::string &content, const std::string &sound, u32 seconds, std::vector<StateChange> states,
         bool ownClock) {
    KitArchive kit;
    std::u16string path;
    if (sound.compare(0, 4, "kit:") == 0) {
        const std::map<std::string, u32> names = ReadKitNames(content);
        const auto found = names.find(sound.substr(4));
        if (found == names.end()) {
            fprintf(stderr, "sndplay: the kit (%s/sndkit.txt) has no sound %s\n", content.c_str(),
                    sound.c_str() + 4);
            return 1;
        }
        if (!kit.Open(content, names)) {
            fprintf(stderr, "sndplay: cannot write the kit's archive\n");
            return 1;
        }
        wchar archivePath[3];
        MakeArchiveFilePath(found->second, archivePath);
        path = archivePath;
    } else {
        if (access(sound.c_str(), R_OK)) {
            fprintf(stderr, "sndplay: cannot read %s\n", sound.c_str());
            return 1;
        }
        path = Widen(sound);
    }

    SndUpdate();
    HSound handle = SndPlay(path.c_str(), SND_TYPE_MUSIC);
    constexpr u32 STEP_MS = 20;
    u32 elapsed = 0;
    bool ended = false;
    while (elapsed < seconds * 1000) {
        for (auto change = states.begin(); change != states.end();) {
            if (change->atMs > elapsed) {
                ++change;
                continue;
            }
            SndSetMusicState(change->state, 0);
            change = states.erase(change);
        }
        if (ownClock) {
            ExeTimeTestClockAdvance(STEP_MS);
        } else {
            const timespec pause{0, STEP_MS * 1000000L};
            nanosleep(&pause, nullptr);
        }
        SndUpdate();
        if (ownClock) DecodeThreadPass();
        elapsed += STEP_MS;
        if (!SndIsPlaying(handle)) {
            ended = true;
            break;
        }
    }
    printf("%s %s after %u ms\n", sound.c_str(), ended ? "ended" : "stopped", elapsed);
    HandleClose(handle);
    // The kit's archive closes behind the sound system, which may still hold its files.
    SndShutdown();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    u32 device = SND_DEVICE_MUTE;
    bool deviceGiven = false;
    std::string content = TN_SOUND_CONTENT_DIR, sound, output;
    bool categories = false, presets = false;
    u32 seconds = 60;
    std::vector<StateChange> states;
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
            deviceGiven = true;
        } else if (!strcmp(argv[i], "--content") && i + 1 < argc) {
            content = argv[++i];
        } else if (!strcmp(argv[i], "--output") && i + 1 < argc) {
            output = argv[++i];
        } else if (!strcmp(argv[i], "--seconds") && i + 1 < argc) {
            char *end;
            const unsigned long value = strtoul(argv[++i], &end, 10);
            if (*end || !value || value > 3600) return Usage();
            seconds = (u32)value;
        } else if (!strcmp(argv[i], "--state") && i + 1 < argc) {
            char *end;
            StateChange change{0, (i32)strtol(argv[++i], &end, 10)};
            if (*end == '@') change.atMs = (u32)strtoul(end + 1, &end, 10);
            if (*end) return Usage();
            states.push_back(change);
        } else if (!strcmp(argv[i], "--categories")) {
            categories = true;
        } else if (!strcmp(argv[i], "--presets")) {
            presets = true;
        } else if (argv[i][0] != '-' && sound.empty()) {
            sound = argv[i];
        } else {
            return Usage();
        }
    }
    if (categories + presets + !sound.empty() != 1) return Usage();
    if (!output.empty()) setenv(MIX_OUTPUT_ENV, output.c_str(), 1);
    if (!sound.empty() && !deviceGiven) device = SND_DEVICE_FMOD;
    // A WAV output mixes the frames of the clock's elapsed time at each frame step: played on a clock of our
    // own with the decode passes run here, the file comes out the same on every run and as fast as it mixes.
    const char *chosen = getenv(MIX_OUTPUT_ENV);
    const bool ownClock = !sound.empty() && chosen && !strncmp(chosen, "wav:", 4);
    if (ownClock) {
        ExeTimeTestClockSet(0x10000000);
        DecodeThreadSetManual(true);
    }

    LogSinkAdd(LogToStderr);
    SndLoadCategories(Widen(content + "/" + std::to_string(CATEGORY_FILE_ID)).c_str());
    SndLoadReverbPresets(Widen(content + "/" + std::to_string(PRESET_FILE_ID)).c_str());
    // The sound system as the program runs it: its data cache, decode thread, devices, music and scripts.
    SndCacheRegister();
    DecodeRegister();
    MixDevRegister();
    MusicRegister();
    SndScriptRegister();
    SndSetDevicePreference(device);
    SndInitialize(0);
    SndUpdate();
    SndDevice *current = SndGetDevice();
    printf("device: %s (%s, %s), %u 2-D and %u 3-D hardware voices, EAX %u\n", DeviceName(SndGetDeviceCode()),
           current->GetName(), current->GetVendor(), current->GetHardware2dChannels(),
           current->GetHardware3dChannels(), current->GetEaxLevel());
    int result = 0;
    if (categories) PrintCategories();
    if (presets) PrintPresets();
    if (!sound.empty()) {
        if (SndIsOff()) {
            fprintf(stderr, "sndplay: sound is off (no output device)\n");
            result = 1;
        } else {
            result = Play(content, sound, seconds, states, ownClock);
        }
    }
    SndShutdown();
    LogSinkRemove(LogToStderr);
    if (ownClock) {
        DecodeThreadSetManual(false);
        ExeTimeTestClockClear();
    }
    return result;
}
