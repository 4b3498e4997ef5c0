// tnlogin: the client's account client run by hand against the test peers: it logs in through the login
// library's stand-in (tnpeer_portal), plays the account's first character on the authentication server
// (tnpeer_auth) and joins the game server the play hands out (tnpeer_game), printing every event of the
// account client; after the join it waits a few seconds for the game server's messages, leaves and ends.
//
//   tnlogin --authsrv 127.0.0.1:PORT --portal 127.0.0.1:PORT --email ADDRESS [--stay SECONDS]
//           [--timeout SECONDS]
//
// The password comes from the environment variable TN_LOGIN_PASSWORD (a command line is readable by other
// users, a process's environment only by its own); it is never printed. A scratch archive in the
// temporary folder holds what the client keeps between runs, and is removed at the end.
#include "base/os/exe/exetime.h"
#include "base/os/osstr.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcint.h"
#include "game/param/param.h"
#include "tools/toolargs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

enum class Step { kHello, kLogin, kPlay, kJoin, kStay, kDone };

EventContext *s_context;
Step s_step = Step::kHello;
bool s_failed;
std::u16string s_email, s_password;
u32 s_joinedAtMs;
u32 s_stayMs = 3000;

std::u16string Wide(const char *text) {
    return std::u16string(text, text + strlen(text));
}

std::string Narrow(const wchar *text) {
    std::string out;
    for (; *text; ++text) out += *text < 0x80 ? (char)*text : '?';
    return out;
}

void Fail(const char *what, u32 error) {
    fprintf(stderr, "tnlogin: %s failed with error %u\n", what, error);
    s_failed = true;
    s_step = Step::kDone;
}

void OnStart(const EventInfo *, const void *) {
    s_context = EventContextGetActive();
}

// Every event of the account client, and the next step of the road.
void OnApp(const EventInfo *, const void *data) {
    u32 head[3];
    memcpy(head, data, sizeof(head));
    u32 code = head[0], bytes = head[2];
    const u8 *payload = (const u8 *)data + sizeof(head);
    u32 first = 0;
    if (bytes >= 4) memcpy(&first, payload, 4);
    if (code >= GC_EVENT_CONN_FAILED && code <= GC_EVENT_CONN_LOOKUP_DONE) return; // the client's own
    if (bytes >= 4)
        printf("tnlogin: event %u (%u bytes, first word %u)\n", code, bytes, first);
    else
        printf("tnlogin: event %u (%u bytes)\n", code, bytes);
    fflush(stdout);
    switch (code) {
    case GC_EVENT_HELLO:
        if (s_step != Step::kHello) break;
        s_step = Step::kLogin;
        GcLogin(s_email.c_str(), s_password.c_str(), nullptr);
        std::fill(s_password.begin(), s_password.end(), u'\0');
        break;
    case GC_EVENT_LOGIN: {
        if (s_step != Step::kLogin) break;
        if (first) return Fail("the login", first);
        GcCharacterInfo character;
        if (!GcGetCharacter(0, &character)) return Fail("the login (no character)", 0);
        printf("tnlogin: logged in with %u characters; playing \"%s\"\n", GcGetCharacterCount(),
               Narrow(character.name).c_str());
        s_step = Step::kPlay;
        GcRequestPlayCharacter(character.name);
        break;
    }
    case GC_EVENT_PLAY_CHARACTER: {
        if (s_step != Step::kPlay) break;
        if (first) return Fail("the play", first);
        GcPlayResult play;
        memcpy(&play, payload, sizeof(play));
        wchar address[32];
        ExeAddrToString(play.gameServer, address, 32, EXE_ADDR_FORMAT_IP_PORT);
        printf("tnlogin: joining the game server at %s\n", Narrow(address).c_str());
        s_step = Step::kJoin;
        GcRequestJoinGame(0, 0, play.gameServer, 0, 0, 0);
        break;
    }
    case GC_EVENT_JOIN_GAME:
        if (s_step != Step::kJoin) break;
        if (first) return Fail("the join", first);
        printf("tnlogin: joined\n");
        s_step = Step::kStay;
        s_joinedAtMs = ExeTimeGetMs();
        break;
    case GC_EVENT_PING: {
        u32 latest, average;
        GcGetPing(&latest, &average);
        printf("tnlogin: ping %u ms, mean %u ms\n", latest, average);
        break;
    }
    case GC_EVENT_GAME_LOST:
        if (s_step == Step::kStay) Fail("the game connection", first);
        break;
    default: break;
    }
    fflush(stdout);
}

int Usage() {
    fprintf(stderr, "usage: tnlogin --authsrv ADDRESS:PORT --portal ADDRESS:PORT --email ADDRESS "
                    "[--stay SECONDS] [--timeout SECONDS]\n"
                    "       (the password in the environment variable TN_LOGIN_PASSWORD)\n");
    return 2;
}

// Runs f in the event context's thread state.
template <typename F> void InContext(F f) {
    PropContextSet(s_context->property);
    f();
    PropContextSet(nullptr);
}

} // namespace

int main(int argc, char **argv) {
    const char *authsrv = nullptr, *portal = nullptr, *email = nullptr;
    u32 timeout = 60, stay = 3;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) return Usage();
        ++i;
        if (arg == "--authsrv")
            authsrv = value;
        else if (arg == "--portal")
            portal = value;
        else if (arg == "--email")
            email = value;
        else if (!(arg == "--timeout" && ToolParseNumber(value, 1, 3600, &timeout)) &&
                 !(arg == "--stay" && ToolParseNumber(value, 0, 3600, &stay)))
            return Usage();
    }
    const char *password = getenv("TN_LOGIN_PASSWORD");
    if (!authsrv || !portal || !email || !password) return Usage();
    s_email = Wide(email);
    s_password = Wide(password);
    s_stayMs = stay * 1000;

    std::string archivePath = "/tmp/tnlogin-" + std::to_string(getpid()) + ".dat";
    std::u16string archiveWide = Wide(archivePath.c_str());
    u32 error = 0;
    HArchive archive = ArchiveOpen(archiveWide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        fprintf(stderr, "tnlogin: cannot make the scratch archive %s (error %u)\n", archivePath.c_str(),
                error);
        return 1;
    }
    ArchiveSetDefault(archive);
    ParamSetString(PARAM_STRING_PORTAL, Wide(portal).c_str());
    GcConnSetAuthServer(Wide(authsrv).c_str());

    // The tool pumps the event loop itself on its main thread.
    EventTestSetManualPump(true);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    EventIdleProc(ExeTimeGetMs(), 1);
    bool started = false;
    if (s_context) {
        InContext([&] {
            EventRegisterHandler(EVENT_APP, OnApp, 0);
            started = GcInit(0) != 0;
        });
    }
    if (!started) {
        fprintf(stderr, "tnlogin: the account client did not start\n");
        s_failed = true;
        s_step = Step::kDone;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    while (s_step != Step::kDone) {
        EventIdleProc(ExeTimeGetMs(), 1);
        InContext([] { GcSetMsgQueueFlushMs(16); });
        if (s_step == Step::kStay && ExeTimeGetMs() - s_joinedAtMs >= s_stayMs) {
            InContext([] { GcGameLeave(); });
            printf("tnlogin: left the game server\n");
            s_step = Step::kDone;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            fprintf(stderr, "tnlogin: timed out\n");
            s_failed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (started) InContext([] { GcShutdown(); });
    if (s_context) {
        EventQuitAll();
        EventIdleProc(ExeTimeGetMs(), 1);
    }
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    ExeFileWaitAllClosed();
    unlink(archivePath.c_str());
    fflush(stdout);
    return s_failed ? 1 : 0;
}
