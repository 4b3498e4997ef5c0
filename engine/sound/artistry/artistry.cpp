/*
 * Connects the game to an external music library that is loaded at run time and called through a
 * table of entry points. ArtistryLoad finds, resolves and initializes it, ArtistryBegin starts a
 * playing instance and returns its id, and that id must accompany each later stop, format, data or
 * volume call. A call with an id that is zero or no longer current does nothing and reports zero
 * or false. The public functions share one Bridge and hold its mutex for their whole run, calls
 * into the library included, so a long library call delays the others.
 */
#include "engine/sound/artistry/artistry.h"

#include "base/core/assert.h"
#include "base/os/osreg.h"
#include "base/os/osstr.h"
#include "platform/directsong/pdirectsong.h"

#include <cstring>
#include <mutex>

namespace {

// The order is part of the contract: the resolved addresses are copied by position into
// ArtistryEntryPoints, and ArtistryLoad takes index 1 to be the destroy function. The size check
// below catches a differing count but not a swapped order.
constexpr const char *s_entryNames[] = {"ArtistryInitialize", "ArtistryDestroy",  "ArtistrySetLogging",
                                        "ArtistryStart",      "ArtistryStop",     "ArtistryGetFormat",
                                        "ArtistryGetData",    "ArtistryGetVolume"};
static_assert(sizeof(ArtistryEntryPoints) == sizeof(s_entryNames), "one entry point a name");

struct Bridge {
    std::mutex lock;
    PdsLibrary *library = nullptr;
    ArtistryEntryPoints instance{};
    u32 id = 0;     // the running instance, 0 none
    u32 lastId = 0; // each start gives the previous id + 1
    u32 state = ARTISTRY_NOT_INSTALLED;
};

Bridge &State() {
    static Bridge s_bridge;
    return s_bridge;
}

// Destroys and frees what is loaded; the caller holds the lock.
void Drop(Bridge &bridge) {
    // Destroy must run before the library is freed, since its code lives there. Clearing the table
    // and the id then makes ids handed out earlier stop matching.
    if (bridge.instance.destroy) bridge.instance.destroy();
    bridge.instance = {};
    bridge.id = 0;
    if (bridge.library) PdsFreeLibrary(bridge.library);
    bridge.library = nullptr;
}

} // namespace

bool ArtistryLoad() {
    Bridge &bridge = State();
    std::lock_guard<std::mutex> lock(bridge.lock);
    bridge.state = ARTISTRY_NOT_INSTALLED;
    wchar folder[ARTISTRY_PATH_CHARS];
    OsRegGetProgramValue(u"DirectSong", u"MusicPath", folder, ARTISTRY_PATH_CHARS);
    if (!folder[0]) return false;
    // From here on a folder is configured, so any failure leaves ARTISTRY_UNUSABLE rather than
    // ARTISTRY_NOT_INSTALLED.
    bridge.state = ARTISTRY_UNUSABLE;
    char path[ARTISTRY_PATH_CHARS * 3 + sizeof(ARTISTRY_LIBRARY_NAME)];
    OsStrWideToAnsi(path, folder, ARTISTRY_PATH_CHARS * 3);
    // No separator is added, so it has to come from the folder value or the library name.
    strcat(path, ARTISTRY_LIBRARY_NAME);
    bridge.library = PdsLoadLibrary(path);
    if (bridge.library) {
        void *procs[arrsize(s_entryNames)] = {};
        u32 found = 0;
        while (found < arrsize(s_entryNames) &&
               (procs[found] = PdsGetEntryPoint(bridge.library, s_entryNames[found])))
            ++found;
        if (found == arrsize(s_entryNames)) {
            memcpy(&bridge.instance, procs, sizeof(procs));
            if (bridge.instance.initialize()) {
                bridge.state = ARTISTRY_READY;
                return true;
            }
        } else if (found > 1) {
            // The first missing one ends the attempt; destroy is called when it was found.
            bridge.instance.destroy = (void (*)())procs[1];
        }
    }
    Drop(bridge);
    return false;
}

void ArtistryUnload() {
    Bridge &bridge = State();
    std::lock_guard<std::mutex> lock(bridge.lock);
    Drop(bridge);
    // An unusable library stays reported as such after unloading.
    if (bridge.state != ARTISTRY_UNUSABLE) bridge.state = ARTISTRY_NOT_INSTALLED;
}

u32 ArtistryGetState() {
    Bridge &bridge = State();
    std::lock_guard<std::mutex> lock(bridge.lock);
    return bridge.state;
}

u32 ArtistryBegin(const ArtistryContext *context) {
    Bridge &bridge = State();
    std::lock_guard<std::mutex> lock(bridge.lock);
    if (!bridge.instance.start || !bridge.instance.start(context)) return 0;
    bridge.id = ++bridge.lastId;
    // After 0xFFFFFFFF the increment wraps to 0, and the second increment gives 1.
    if (!bridge.id) bridge.id = ++bridge.lastId; // 0 names no instance
    bridge.state = ARTISTRY_PLAYING;
    return bridge.id;
}

void ArtistryEnd(u32 id) {
    Bridge &bridge = State();
    std::lock_guard<std::mutex> lock(bridge.lock);
    // An outdated id is ignored, so a former owner cannot stop an instance started after its own.
    if (!id || id != bridge.id) return;
    ASSERTMSG(bridge.instance.stop, "s_instance.stop");
    bridge.instance.stop();
    bridge.id = 0;
    bridge.state = ARTISTRY_READY;
}

bool ArtistryFormat(u32 id, void *format) {
    Bridge &bridge = State();
    std::lock_guard<std::mutex> lock(bridge.lock);
    if (!id || id != bridge.id) return false;
    ASSERTMSG(bridge.instance.getFormat, "s_instance.getFormat");
    return bridge.instance.getFormat(format) != 0;
}

u32 ArtistryRead(u32 id, void *buffer, u32 bytes) {
    Bridge &bridge = State();
    std::lock_guard<std::mutex> lock(bridge.lock);
    if (!id || id != bridge.id) return 0;
    ASSERTMSG(bridge.instance.getData, "s_instance.getData");
    u32 delivered = 0;
    // Short reads are repeated until the buffer is full or the library returns 0. With 4096 bytes
    // asked and reads of 1000 and 0, the result is 1000 and the rest of the buffer is left as it
    // was.
    while (delivered < bytes) {
        const u32 got = bridge.instance.getData((u8 *)buffer + delivered, bytes - delivered);
        if (!got) break;
        // A library that claims more than it was asked for delivered no more than that.
        delivered += got < bytes - delivered ? got : bytes - delivered;
    }
    return delivered;
}

i32 ArtistryVolume(u32 id) {
    Bridge &bridge = State();
    std::lock_guard<std::mutex> lock(bridge.lock);
    if (!id || id != bridge.id) return 0;
    ASSERTMSG(bridge.instance.getVolume, "s_instance.getVolume");
    return bridge.instance.getVolume(id);
}
