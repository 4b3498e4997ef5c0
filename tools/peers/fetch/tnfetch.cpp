// tnfetch: runs the client's file client against the file servers the environment names (TN_HOSTS,
// TN_HOST_DNS_SERVICE, TN_FILE_PORT; tnpeer_file prints them) and fills a local archive. It pumps an event
// context of its own, as the game does, so that downloaded maps are bloated into their stream 1 and models
// into their streams 2 and 11 (the archive is the default one meanwhile).
//
//   tnfetch --archive PATH (--all | --base ID...) [--program] [--timeout SECONDS]
#include "base/os/exe/exetime.h"
#include "base/os/osfolder.h"
#include "base/os/ospath.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/zones/zones.h"
#include "net/filecli/fcapi.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/fcbloat.h"
#include "tools/toolargs.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

EventContext *s_context;

void OnStart(const EventInfo *, const void *) {
    s_context = EventContextGetActive();
}

// Files that need the event thread (maps) are stored here.
void OnTick(const EventInfo *, const void *) {
    FcArchivePump();
}

template <typename F> void InContext(F f) {
    PropContextSet(s_context->property);
    f();
    PropContextSet(nullptr);
}

// Log lines go to standard error (a model that does not bloat names its chunk there).
void LogToStderr(u32 severity, const wchar *text) {
    char narrow[LOG_TEXT_CHARS * 3];
    StrToUtf8(narrow, text, sizeof(narrow));
    fprintf(stderr, "tnfetch: log %u: %s\n", severity & 0xFF, narrow);
}

int Usage() {
    fprintf(stderr, "usage: tnfetch --archive PATH (--all | --base ID...) [--program] [--timeout SECONDS]\n");
    return 2;
}

// Waits until the state is reached or the time is up, printing progress once a second.
bool Wait(u32 seconds, const char *what, bool (*done)(u32), u32 value) {
    auto start = std::chrono::steady_clock::now();
    auto next = start;
    while (!done(value)) {
        auto now = std::chrono::steady_clock::now();
        if (now - start > std::chrono::seconds(seconds)) {
            fprintf(stderr, "tnfetch: timed out waiting for %s\n", what);
            return false;
        }
        if (now >= next) {
            FileCliProgress progress{};
            u32 state = FileCliGetProgress(&progress);
            fprintf(stderr, "tnfetch: state %u, %u of %u files, %u bytes received\n", state,
                    progress.bloatIndex, progress.totalFileCount, progress.receivedBytes);
            next = now + std::chrono::seconds(1);
        }
        if (FileCliGetTaskState(0) == FILECLI_STATE_CONNECT_FAILURE) {
            fprintf(stderr, "tnfetch: no file server reachable\n");
            return false;
        }
        EventIdleProc(ExeTimeGetMs(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool TaskDone(u32 task) {
    return FileCliGetTaskState(task) == FILECLI_STATE_COMPLETE;
}

bool ProgramKnown(u32) {
    u32 id = 0;
    return FileCliGetProgramFileId(&id) == FILECLI_STATE_COMPLETE;
}

} // namespace

int main(int argc, char **argv) {
    const char *archivePath = nullptr;
    bool all = false, program = false;
    u32 timeout = 120;
    std::vector<u32> bases;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        u32 number = 0;
        if (arg == "--archive" && value) {
            archivePath = value, ++i;
        } else if (arg == "--all") {
            all = true;
        } else if (arg == "--program") {
            program = true;
        } else if (arg == "--base" && value && ToolParseNumber(value, 1, 0x7FFFFFFF, &number)) {
            bases.push_back(number), ++i;
        } else if (arg == "--timeout" && value && ToolParseNumber(value, 1, 86400, &number)) {
            timeout = number, ++i;
        } else {
            return Usage();
        }
    }
    if (!archivePath || (!all && bases.empty() && !program)) return Usage();
    wchar wide[MAX_PATH];
    if (!OsPathFromNarrow(archivePath, wide, MAX_PATH)) return Usage();
    u32 error = 0;
    HArchive archive = ArchiveOpen(wide, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        fprintf(stderr, "tnfetch: cannot open %s (error %u)\n", archivePath, error);
        return 1;
    }
    LogSinkAdd(LogToStderr);
    ArchiveSetDefault(archive);
    FcBloatRegisterMap();
    MdlBloatRegister();
    TerrainRegister();
    ZonesRegister();
    EventTestSetManualPump(true);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    EventIdleProc(ExeTimeGetMs(), 1);
    if (!s_context) {
        fprintf(stderr, "tnfetch: the event context did not start\n");
        return 1;
    }
    InContext([&] {
        FileCliStartup(ExeFileObjectGetArchive(FileGetArchiveObject(archive)), false);
        EventRegisterHandler(EVENT_TICK, OnTick, 0);
    });
    bool ok = true;
    if (all || !bases.empty()) {
        u32 none = 0;
        u32 task = all ? FileCliRequest(&none, 0, FILECLI_REQUEST_ALL | 2)
                       : FileCliRequest(bases.data(), (u32)bases.size(), 2);
        ok = Wait(timeout, "the files", TaskDone, task);
    }
    if (ok && program) {
        ok = Wait(timeout, "the server", ProgramKnown, 0);
        if (ok) ok = Wait(timeout, "the program image", TaskDone, FileCliRequestProgram());
    }
    FileCliProgress progress{};
    FileCliGetProgress(&progress);
    fprintf(stderr, "tnfetch: %u files stored, %u bytes received\n", progress.bloatIndex,
            progress.receivedBytes);
    // The quit stores what still waits for the event thread.
    EventQuitAll();
    EventIdleProc(ExeTimeGetMs(), 1);
    FileCliShutdown();
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    ExeFileWaitAllClosed();
    LogSinkRemove(LogToStderr);
    return ok ? 0 : 1;
}
