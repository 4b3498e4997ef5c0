/*
 * Drives the account client step by step from its hello event to a joined game server. Start
 * builds the scratch archive, the event context and the client. Each Pass then pumps the event
 * loop, which brings the client's events through OnApp to Handle. Handle acts on an answer only
 * when m_step is the step that awaits it, then sends the next request. The static callbacks find
 * their object through s_road, so one road runs at a time.
 */
#include "tools/peers/login/tnroad.h"

#include "base/os/exe/exetime.h"
#include "base/os/osstr.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcint.h"
#include "game/param/param.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

ToolRoad *s_road; // the road whose events the handler takes (one a process)

// Widens byte by byte with no UTF-8 decoding, so the text is expected to be ASCII.
std::u16string Wide(const char *text) {
    return std::u16string(text, text + strlen(text));
}

std::string Narrow(const wchar *text) {
    std::string out;
    for (; *text; ++text) out += *text < 0x80 ? (char)*text : '?';
    return out;
}

// Overwrites before clearing, because clear alone sets the length to zero and leaves the old
// characters in the buffer.
void Wipe(std::u16string *text) {
    std::fill(text->begin(), text->end(), u'\0');
    text->clear();
}

} // namespace

// Takes things down in the reverse of Start's order: the client while its context still exists,
// then the context, then the archive.
ToolRoad::~ToolRoad() {
    if (m_started) InContext([] { GcShutdown(); });
    if (m_context) {
        EventQuitAll();
        // One more pass gives the loop a chance to act on the quit, since nobody calls Pass any
        // more.
        EventIdleProc(ExeTimeGetMs(), 1);
    }
    if (m_archive) {
        // The default is withdrawn before the handle closes, so it never names a closed archive.
        // The wait then puts the unlink after the file's closing.
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        ExeFileWaitAllClosed();
        unlink(m_archivePath.c_str());
    }
    if (s_road == this) s_road = nullptr;
    fflush(stdout);
}

void ToolRoad::Fail(const char *what, u32 error) {
    fprintf(stderr, "%s: %s failed with error %u\n", m_name, what, error);
    m_failed = true;
    // kDone ends the owner's loop, and since no case in Handle awaits it, later answers are
    // ignored.
    m_step = Step::kDone;
}

// Uses s_road untested because Start sets it before it creates the context.
void ToolRoad::OnStart(const EventInfo *, const void *) {
    s_road->m_context = EventContextGetActive();
}

// The event data is a head of three words, then the payload: word 0 is the event code, word 2 the
// payload's size in bytes. Word 1 is not used here.
void ToolRoad::OnApp(const EventInfo *, const void *data) {
    u32 head[3];
    memcpy(head, data, sizeof(head));
    if (s_road) s_road->Handle(head[0], head[2], (const u8 *)data + sizeof(head));
}

// Every event of the account client, and the next step of the road.
void ToolRoad::Handle(u32 code, u32 bytes, const u8 *payload) {
    // The answers carry their error code in the first payload word, with 0 for success.
    u32 first = 0;
    if (bytes >= 4) memcpy(&first, payload, 4);
    if (code >= GC_EVENT_CONN_FAILED && code <= GC_EVENT_CONN_LOOKUP_DONE) return; // the client's own
    if (m_printEvents) {
        if (bytes >= 4)
            printf("%s: event %u (%u bytes, first word %u)\n", m_name, code, bytes, first);
        else
            printf("%s: event %u (%u bytes)\n", m_name, code, bytes);
    }
    switch (code) {
    case GC_EVENT_HELLO:
        if (m_step != Step::kHello) break;
        m_step = Step::kLogin;
        // Kept only when a change is pending: m_password is zeroed just below, and the change
        // request needs the old password after the login.
        if (m_changePassword) m_oldPassword = m_password;
        GcLogin(m_email.c_str(), m_password.c_str(), nullptr);
        std::fill(m_password.begin(), m_password.end(), u'\0');
        break;
    case GC_EVENT_LOGIN:
        if (m_step != Step::kLogin) break;
        if (first) return Fail("the login", first);
        printf("%s: logged in with %u characters\n", m_name, GcGetCharacterCount());
        // Must come before NextCommand, which may itself move the step on to kPlay.
        m_step = Step::kCommands;
        NextCommand();
        break;
    case GC_EVENT_CHANGE_PASSWORD:
        // The step stays kCommands while commands remain; each success calls NextCommand again to
        // pick the next one.
        if (m_step != Step::kCommands) break;
        if (first) return Fail("the password change", first);
        printf("%s: password changed\n", m_name);
        NextCommand();
        break;
    case GC_EVENT_STORE_PURCHASE:
        if (m_step != Step::kCommands) break;
        if (first) return Fail("the card purchase", first);
        printf("%s: card purchase done\n", m_name);
        NextCommand();
        break;
    case GC_EVENT_PLAY_CHARACTER: {
        if (m_step != Step::kPlay) break;
        if (first) return Fail("the play", first);
        GcPlayResult play;
        memcpy(&play, payload, sizeof(play));
        wchar address[32];
        ExeAddrToString(play.gameServer, address, 32, EXE_ADDR_FORMAT_IP_PORT);
        printf("%s: joining the game server at %s\n", m_name, Narrow(address).c_str());
        // Set ahead of the request, so the answer finds the right step however soon it comes.
        m_step = Step::kJoin;
        GcRequestJoinGame(0, 0, play.gameServer, 0, 0, 0);
        break;
    }
    case GC_EVENT_JOIN_GAME:
        if (m_step != Step::kJoin) break;
        if (first) return Fail("the join", first);
        printf("%s: joined\n", m_name);
        m_step = Step::kJoined;
        break;
    case GC_EVENT_PING: {
        if (!m_printEvents) break;
        u32 latest, average;
        GcGetPing(&latest, &average);
        printf("%s: ping %u ms, mean %u ms\n", m_name, latest, average);
        break;
    }
    case GC_EVENT_GAME_LOST:
        // Losing the connection is a failure only while joined. After Leave the step is kDone, so
        // the expected close is not reported.
        if (m_step == Step::kJoined) Fail("the game connection", first);
        break;
    default: break;
    }
    fflush(stdout);
}

// Must be called before the hello event, as that is when Handle decides whether to keep the old
// password.
void ToolRoad::AddPasswordChange(const char *newPassword) {
    m_changePassword = true;
    m_newPassword = Wide(newPassword);
}

void ToolRoad::AddCardPurchase(u32 product, const char *number, const char *code) {
    m_cardPurchase = true;
    m_cardProduct = product;
    m_cardNumber = Wide(number);
    m_cardCode = Wide(code);
}

// Each flag is cleared as its request goes out, so a command is sent once. With both pending, the
// login sends the password change, its success sends the purchase, and the purchase's success
// sends the play.
void ToolRoad::NextCommand() {
    if (m_changePassword) {
        m_changePassword = false;
        printf("%s: changing the password\n", m_name);
        GcRequestChangePassword(m_oldPassword.c_str(), m_newPassword.c_str());
        Wipe(&m_oldPassword);
        Wipe(&m_newPassword);
        return;
    }
    if (m_cardPurchase) {
        m_cardPurchase = false;
        printf("%s: buying product %u by card\n", m_name, m_cardProduct);
        // The payment form of a sample buyer; the card's number and security code are the command's.
        const wchar *strings[14] = {u"Sample",
                                    u"Buyer",
                                    u"1 Sample Street",
                                    u"US",
                                    u"CA",
                                    m_cardNumber.c_str(),
                                    u"Visa",
                                    u"01/30",
                                    u"Sample City",
                                    u"90000",
                                    m_email.c_str(),
                                    u"",
                                    u"5550100",
                                    m_cardCode.c_str()};
        const u32 quantity = 1;
        static const u32 values[5] = {};
        GcRequestStorePurchase(1, &m_cardProduct, &quantity, values, strings);
        // Only after the request: strings points into these buffers, so wiping earlier would send
        // blanks.
        Wipe(&m_cardNumber);
        Wipe(&m_cardCode);
        return;
    }
    GcCharacterInfo character;
    // Plays the character at index 0. An account without one ends the road here, with 0 as there
    // is no error code to give.
    if (!GcGetCharacter(0, &character)) return Fail("the login (no character)", 0);
    printf("%s: playing \"%s\"\n", m_name, Narrow(character.name).c_str());
    m_step = Step::kPlay;
    GcRequestPlayCharacter(character.name);
}

bool ToolRoad::Start(const char *authsrv, const char *portal, const char *email, const char *password,
                     bool printEvents) {
    s_road = this;
    m_printEvents = printEvents;
    m_email = Wide(email);
    m_password = Wide(password);
    // The process id keeps runs side by side apart: process 4242 of tnworld uses
    // /tmp/tnworld-4242.dat. The destructor deletes the file.
    m_archivePath = "/tmp/" + std::string(m_name) + "-" + std::to_string(getpid()) + ".dat";
    std::u16string archiveWide = Wide(m_archivePath.c_str());
    u32 error = 0;
    m_archive = ArchiveOpen(archiveWide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!m_archive) {
        fprintf(stderr, "%s: cannot make the scratch archive %s (error %u)\n", m_name, m_archivePath.c_str(),
                error);
        return false;
    }
    ArchiveSetDefault(m_archive);
    ParamSetString(PARAM_STRING_PORTAL, Wide(portal).c_str());
    GcConnSetAuthServer(Wide(authsrv).c_str());
    // The tool pumps the event loop itself on its main thread.
    EventTestSetManualPump(true);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    // OnStart must have run by the end of this pass. If m_context is still null, the client is not
    // started and the failure is reported below.
    EventIdleProc(ExeTimeGetMs(), 1);
    if (m_context) {
        InContext([&] {
            // Registered before GcInit so that the client's first events already have a handler.
            EventRegisterHandler(EVENT_APP, OnApp, 0);
            m_started = GcInit(0) != 0;
        });
    }
    if (!m_started) {
        fprintf(stderr, "%s: the account client did not start\n", m_name);
        m_failed = true;
        m_step = Step::kDone;
    }
    return m_started;
}

// Handle runs inside this call, so the step may differ afterwards and callers should read GetStep
// again.
void ToolRoad::Pass() {
    EventIdleProc(ExeTimeGetMs(), 1);
    InContext([] { GcSetMsgQueueFlushMs(16); });
}

void ToolRoad::Leave() {
    InContext([] { GcGameLeave(); });
    printf("%s: left the game server\n", m_name);
    fflush(stdout);
    // Ends the owner's loop without marking the road failed.
    m_step = Step::kDone;
}

// Does nothing when there is no context, so f may never run. The property context is set to null
// afterwards, not put back to what it was, so calls must not be nested: the rest of the outer f
// would run without one.
void ToolRoad::InContext(const std::function<void()> &f) {
    if (!m_context) return;
    PropContextSet(m_context->property);
    f();
    PropContextSet(nullptr);
}
